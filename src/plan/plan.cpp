/*
 * Opens, saves and deletes plan files, and turns the unreachable nodes a load left into display
 * rows. planSavePlan writes the designs, the early sections, the panes and then the late sections;
 * planOpenPlan runs the same file as a script, so the order of writing is the order of rebuilding.
 * Both walk one shared list of sections, filled through planAddSection. Script code reaches the
 * three operations through byName, which turns their 1 or 0 into t or nil.
 */
#include "plan/plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "design/design.h"
#include "gdm/planwriter.h"
#include "panel/panelist.h"
#include "panel/planout.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/journal/journal.h"
#include "qil/qil.h"

namespace fs = std::filesystem;

namespace {

std::string planPath(const std::string& dir, const std::string& name) { return dir + "/" + name + ".cfg"; }

// True means refused, with the error text set, so the caller returns at once. For planOpen and the
// name a/b the text reads: planOpen: "a/b" is not a plan name.
bool refuseName(const std::string& name, const char* who) {
  if (planNameValid(name)) return false;
  QILsetError(std::string(who) + ": \"" + name + "\" is not a plan name");
  return true;
}

// The list is built on the first call, so a section can be added even while static objects are
// still being constructed. Sections run in the order they were added.
std::vector<PlanSection>& sections() {
  static std::vector<PlanSection> all;
  return all;
}

bool isDirectory(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void planAddSection(PlanSection section) { sections().push_back(std::move(section)); }

std::string planDirectory() {
  Design* d = designMgrCurrent();
  return d ? d->basePath() + ".SAV" : std::string();
}

bool planNameValid(std::string_view name) {
  // A ".." is refused anywhere, so "a..b" fails while "a.b" passes. A NUL would end the path early
  // at c_str() and so reach a different file.
  return !name.empty() && name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         name.find("..") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::vector<std::string> planList(const std::string& directory) {
  std::vector<std::string> out;
  std::error_code ec;
  // The error code overloads do not throw: a folder that cannot be opened gives an empty list, and
  // an error on the way ends the walk with the names found so far.
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    // Only the last dot counts: "a.b.cfg" is listed as "a.b", and ".cfg" alone is skipped because
    // no name would be left.
    const auto dot = file.rfind('.');
    if (dot == std::string::npos || dot == 0) continue;
    const std::string ext = file.substr(dot);
    if (ext == ".cfg" || ext == ".CFG") out.push_back(file.substr(0, dot));
  }
  return out;
}

int planOpenPlan(const std::string& name) {
  if (!designMgrCurrent()) return 0;
  if (refuseName(name, "planOpen")) return 0;
  const std::string path = planPath(planDirectory(), name);
  // Opened before anything is deleted: a plan that is missing or unreadable changes nothing.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    QILsetError("Cannot read plan " + path + ": " + std::strerror(errno));
    return 0;
  }
  // Counting down keeps the indices still to be visited right while panes go. With three panes
  // this deletes 2, then 1; pane 0 stays.
  for (int i = pnlPaneCount() - 1; i >= 1; --i)
    QILcmdApply(QILcmdInt(QILcmdInt(QILcmdString(QILcommand(), "pnlDeletePane"), i), 1), QILcmdEnd);
  for (const PlanSection& s : sections())
    if (s.clear) s.clear();
  QILcmdApply(QILcmdString(QILcommand(), "base=0;"), QILcmdRun);
  QILloadFile(f);
  std::fclose(f);
  for (const PlanSection& s : sections())
    if (s.opened) s.opened();
  // Comes last because deleting panes and running the file are display changes themselves. Cleared
  // earlier, a freshly opened plan could count as changed.
  QILcmdClearDisplayChanged();
  designMgrDefineVariables();
  return 1;
}

int planSavePlan(const std::string& name) {
  if (!designMgrCurrent()) return 0;
  if (refuseName(name, "planSave")) return 0;
  const std::string dir = planDirectory();
  // Only the last folder level is made, for its owner alone. A plain file of that name also ends
  // here, since mkdir fails on it.
  if (!isDirectory(dir) && ::mkdir(dir.c_str(), 0700) != 0) {
    QILsetError("Cannot create configuration directory.");
    return 0;
  }
  PlanFileWriter w(planPath(dir, name));
  if (!w.isOpen()) return 0;
  designMgrWritePlan(w);
  for (const PlanSection& s : sections())
    if (s.write && !s.afterPanes) s.write(w);
  if (pnlPaneList* list = pnlPaneListGlobal()) pnlPaneListSavePlan(*list, w);
  for (const PlanSection& s : sections())
    if (s.write && s.afterPanes) s.write(w);
  if (!w.ok()) {
    w.abandon();
    return 0;
  }
  if (!w.close()) return 0;
  // Reached only after a successful close, so a failed save leaves the display marked as changed.
  QILcmdClearDisplayChanged();
  return 1;
}

int planDeleteConfiguration(const std::string& name) {
  if (!designMgrCurrent()) return 0;
  if (refuseName(name, "planDelete")) return 0;
  const std::string dir = planDirectory();
  // Removing a file needs write permission on its folder, not on the file itself.
  if (!isDirectory(dir) || ::access(dir.c_str(), W_OK) != 0) {
    QILsetError("Permission denied.  Cannot delete configuration.");
    return 0;
  }
  const std::string path = planPath(dir, name);
  if (::unlink(path.c_str()) != 0) {
    QILsetError(errno == ENOENT ? "Configuration not present." : "Permission denied.  Cannot delete configuration.");
    return 0;
  }
  return 1;
}

// Each unmarked node opens a group for its design, and the inner loop collects and marks the rest
// of that design. Nodes D1 tran:a, D2 ac:b, D1 tran:a give the rows D1, tran:a, D2, ac:b.
std::vector<std::string> planCheckNodes(bool echo) {
  std::vector<std::string> rows;
  const int n = gdmUnreachableCount();
  if (echo) std::cerr << "The following nodes cannot be accessed from the plan:\n";
  std::vector<bool> marked(static_cast<std::size_t>(std::max(n, 0)), false);
  for (int i = 0; i < n; ++i) {
    if (marked[i]) continue;
    const std::string design = gdmUnreachableDesign(i);
    rows.push_back("Design: " + design);
    for (int k = i; k < n; ++k) {
      if (marked[k] || gdmUnreachableDesign(k) != design) continue;
      marked[k] = true;
      // Of equal nodes only the last one makes a row, so a node is left out while a twin still
      // follows.
      bool later = false;
      for (int j = k + 1; j < n && !later; ++j)
        later = gdmUnreachableDesign(j) == design && gdmUnreachableAnalysis(j) == gdmUnreachableAnalysis(k) &&
                gdmUnreachableName(j) == gdmUnreachableName(k);
      if (!later) rows.push_back("     " + gdmUnreachableAnalysis(k) + ":" + gdmUnreachableName(k));
    }
  }
  if (echo)
    for (const std::string& r : rows) std::cerr << r << '\n';
  return rows;
}

namespace {

// An argument that gives no text answers nil without calling the operation.
QILobject* byName(QILobject* a, int (*op)(const std::string&)) {
  std::string name;
  if (!QILtextOf(QILarg(a, 0), name)) return QILnil();
  return op(name) == 1 ? QILt() : QILnil();
}

QILobject* biOpen(QILobject* a) { return byName(a, planOpenPlan); }
QILobject* biSave(QILobject* a) { return byName(a, planSavePlan); }
QILobject* biDelete(QILobject* a) { return byName(a, planDeleteConfiguration); }

const QILbuiltinDef kPlanBuiltins[] = {
    {"planOpen", biOpen, "t", 1, 1, 1},
    {"planSave", biSave, "t", 1, 1, 1},
    {"planDelete", biDelete, "t", 1, 1, 1},
};

}  // namespace

void planDefineBuiltins() { QILdefBuiltins(kPlanBuiltins); }
