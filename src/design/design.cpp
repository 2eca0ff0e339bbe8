/*
 * Keeps the set of open designs, finds the data files belonging to each and exposes opening,
 * closing and selecting to scripts. A Design gathers the files in its folder that share its base
 * path and pairs result files with their measure files in rows, one data set per row. The manager
 * owns the designs and tracks the current one; selecting a design loads its data and then runs the
 * hooks. Opening and closing both pass through designMgrSelect, so hooks hear of those changes
 * too. Scripts know a design by its number, as in D0, and designFind ties such names back to
 * paths.
 */
#include "design/design.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <system_error>

#include "error/error.h"
#include "gdl/gdl.h"
#include "general/pref.h"
#include "kit/value.h"
#include "qil/qil.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoData = "No data in design.  Select \"Run CORVASIM\" to create data files.";
// Used when the shipped defaults were not loaded (the console without its resources).
constexpr const char* kDefaultInput = "sp";
constexpr const char* kDefaultListing = "lis";

// Only order owns the designs; byNumber holds plain pointers and must be nulled when a design
// closes. The two differ once a number is reused.
struct Manager {
  std::vector<std::unique_ptr<Design>> order;  // opening order
  std::vector<Design*> byNumber;               // slot n: design n, or null
  int current = -1;
  DesignHook selection[2];
  DesignHook closing;
  std::function<void()> lists;
  std::optional<std::vector<std::string>> missing;
  std::optional<std::string> input, listing;
};

Manager& mgr() {
  static Manager m;
  return m;
}

void listsChanged() {
  if (mgr().lists) mgr().lists();
}

std::string prefText(const char* name, const char* fallback) {
  kit::Value v;
  // A lookup that throws, finds nothing or yields another type of value ends in the fallback, so
  // callers get a text in each case.
  try {
    if (prefLookup(name, v) && (v.isText() || v.isAtom())) return v.asText();
  } catch (...) {
  }
  return fallback;
}

std::string lastComponent(std::string_view path) {
  size_t cut = path.find_last_of('/');
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// The name with its two code letters replaced: amp.tr0 -> amp.mt0. Empty when the name does
// not end in '.', two letters and exactly one character.
std::string companion(const std::string& path, const char* code) {
  if (path.size() < 4 || path[path.size() - 4] != '.') return {};
  std::string out = path;
  out[out.size() - 3] = code[0];
  out[out.size() - 2] = code[1];
  return out;
}

std::string upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The companion code of a result or measure code (lower case); null when none.
const char* companionCode(std::string_view code) {
  // Each pair is read in both directions, so tr gives mt and mt gives tr.
  static const char* const pairs[][2] = {{"tr", "mt"}, {"ac", "ma"}, {"sw", "ms"}, {"ft", "mf"}};
  std::string c;
  for (char ch : code) c += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (auto& p : pairs) {
    if (c == p[0]) return p[1];
    if (c == p[1]) return p[0];
  }
  return nullptr;
}

}  // namespace

// ---- Design ---------------------------------------------------------------------------------

DesignRecord::~DesignRecord() {
  // Newest rows first, so data sets go in the reverse of their making.
  while (!rows.empty()) rows.pop_back();
}

std::string designStatusMessage(int status) {
  switch (status) {
    case 0:
      return {};
    case GDL_STATUS_EMPTY_FILE:
      return "Empty data files in design.";
    case GDL_STATUS_STALE_HANDLE:
      return "Stale NFS handle.";
    case GDL_STATUS_OPEN_ERROR:
      return "Error opening files.";
    case GDL_STATUS_CLOSE_ERROR:
      return "Error closing file.";
    case GDL_STATUS_UNKNOWN:
      return "Unknown file error.";
    case GDL_STATUS_FATAL:
      return "Fatal error.";
    default:  // GDL_STATUS_BAD_DATA, GDL_STATUS_NO_MEMORY, and files failing in different ways
      return "Bad data files in design.";
  }
}

// The base path must be computed before path is moved from. Members are initialised in declaration
// order, so base_ has to stay declared ahead of path_.
Design::Design(std::string path, int number) : base_(designBasePath(path)), path_(std::move(path)), number_(number) {}

std::string Design::label() const { return "D" + std::to_string(number_) + ": " + base_; }
std::string Design::shortLabel() const { return "D" + std::to_string(number_) + ": " + lastComponent(base_); }

bool Design::ownsFile(std::string_view path) const { return designBasePath(designAbsolutePath(path)) == base_; }

bool Design::isDataFile(std::string_view path) const {
  return ownsFile(path) && designIsDataSuffix(designFileSuffix(lastComponent(path)));
}

int Design::fileKind(std::string_view path) const {
  if (!ownsFile(path)) return designKindNone;
  return designSuffixKind(designFileSuffix(lastComponent(path)));
}

// Accepts the code alone or with one letter or digit after it, in either case: for code tr the
// suffixes tr, tr0 and TRa match, while tr10 is too long.
bool Design::isFileOfKind(std::string_view code, std::string_view path) const {
  if (!ownsFile(path)) return false;
  const std::string s = designFileSuffix(lastComponent(path));
  if (s.size() < code.size() || s.size() > code.size() + 1) return false;
  for (size_t i = 0; i < code.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(code[i])))
      return false;
  return s.size() == code.size() || std::isalnum(static_cast<unsigned char>(s.back()));
}

std::string Design::replaceExt(std::string_view text) const { return base_ + std::string(text); }

// Answers 0 for a file that is already listed, is no data file or opens well, so a repeated scan
// adds only new files.
int Design::addDataFile(const std::string& given) {
  if (!record_) record_ = std::make_unique<DesignRecord>();
  const std::string path = designAbsolutePath(given);
  for (const DesignDataRow& r : record_->rows)
    if (r.resultPath == path || r.measurePath == path) return 0;
  const std::string name = lastComponent(path);
  const bool wave = designIsWaveFile(name);
  const bool measure = !wave && designIsMeasureFile(name);
  if (!wave && !measure) return 0;

  // The companion's row, looked for in lower case first, then in upper case.
  DesignDataRow* row = nullptr;
  const bool coded = path.size() >= 4 && path[path.size() - 4] == '.';
  if (const char* code = coded ? companionCode(std::string_view(path).substr(path.size() - 3, 2)) : nullptr) {
    // For amp.tr0 this tries amp.mt0 and then amp.MT0; only the two code letters change, so the
    // last character must agree.
    for (const std::string& c : {companion(path, code), companion(path, upper(code).c_str())}) {
      if (c.empty()) continue;
      for (DesignDataRow& r : record_->rows)
        if ((wave ? r.measurePath : r.resultPath) == c) row = &r;
      if (row) break;
    }
  }
  const bool fresh = row == nullptr;
  if (fresh) {
    DesignDataRow r;
    // The row count before the insertion serves as the data set's index, so the first row gets 0.
    r.dataSet = std::make_unique<GdmDataSet>(number_, static_cast<int>(record_->rows.size()));
    r.dataSet->setHierarchy(record_->hierarchy);
    record_->rows.push_back(std::move(r));
    record_->labels.push_back("A" + std::to_string(record_->rows.back().dataSet->analysisNumber()));
    // Taken only after the push, since r has been moved from and the stored row is the one to
    // fill.
    row = &record_->rows.back();
  }
  (wave ? row->resultPath : row->measurePath) = path;
  int status = GDL_STATUS_OK;
  const int ok = row->dataSet->openFile(path, measure, &status);
  // Only a failure is written, so a partner that opens well does not wipe the status left by the
  // other file of the row.
  if (!ok && status != GDL_STATUS_OK) row->status = status;
  // A measure file that fails leaves its row's status, but counts as no failure of the scan.
  return wave && !ok && status != GDL_STATUS_OK ? status : 0;
}

// Scans the folder once and afterwards returns 0 at once until rescan_ is set. Earlier rows are
// kept on a rescan.
int Design::initData() {
  if (record_ && !rescan_) return 0;
  rescan_ = false;
  // Made before the folder is listed, so a failed listing also counts as done and is not tried
  // again on each selection.
  if (!record_) record_ = std::make_unique<DesignRecord>();
  const fs::path dir = fs::path(path_).parent_path();
  std::vector<std::string> files;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) {
    errPostMessage("Cannot list the folder of design " + label() + ": " + ec.message(), ErrSeverity::Refusal);
    return 0;
  }
  // An error while stepping ends the loop; the files gathered up to then are still added.
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code fe;
    if (it->is_directory(fe)) continue;
    const std::string p = it->path().string();
    if (isDataFile(p)) files.push_back(designAbsolutePath(p));
  }
  // Directory order is unspecified, and the order of adding decides the row numbers, so the files
  // are sorted first.
  std::stable_sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    const int c = designFileCompare(a, b);
    return c != 0 ? c < 0 : a < b;  // equal keys (amp.tra, amp.trA) in a fixed order
  });
  // Equal failures keep their own status: two open errors report an open error, but an open error
  // and a stale handle together become GDL_STATUS_BAD_DATA.
  int combined = 0;
  for (const std::string& f : files) {
    const int s = addDataFile(f);
    if (s == 0) continue;
    if (combined == 0)
      combined = s;
    else if (s != combined)
      combined = GDL_STATUS_BAD_DATA;  // files failing in different ways
  }
  if (combined != 0) errPostMessage(designStatusMessage(combined), ErrSeverity::Refusal);
  return combined;
}

// ---- the manager ----------------------------------------------------------------------------

const std::string& designMgrInputExtension() {
  Manager& m = mgr();
  // Read from the preferences on first use and then cached, until the setter replaces it or
  // designMgrReset drops it.
  if (!m.input) m.input = prefText("inputExtension", kDefaultInput);
  return *m.input;
}

const std::string& designMgrListingExtension() {
  Manager& m = mgr();
  if (!m.listing) m.listing = prefText("listingExtension", kDefaultListing);
  return *m.listing;
}

void designMgrSetInputExtension(const std::string& text) {
  mgr().input = text;
  prefSetString("inputExtension", text);
}

void designMgrSetListingExtension(const std::string& text) {
  mgr().listing = text;
  prefSetString("listingExtension", text);
}

Design* designMgrDesign(int number) {
  Manager& m = mgr();
  // The check for negative numbers also covers -1, the value of current when no design is
  // selected.
  if (number < 0 || static_cast<size_t>(number) >= m.byNumber.size()) return nullptr;
  return m.byNumber[static_cast<size_t>(number)];
}

Design* designMgrCurrent() { return designMgrDesign(mgr().current); }
int designMgrCurrentNumber() { return mgr().current; }

std::vector<Design*> designMgrDesigns() {
  std::vector<Design*> out;
  for (auto& d : mgr().order) out.push_back(d.get());
  return out;
}

// The result is a position in opening order, not a design number. If D0 is closed and D1 remains,
// D1 is found at position 0.
int designMgrFind(const std::string& path) {
  const std::string base = designBasePath(designAbsolutePath(path));
  auto& order = mgr().order;
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i]->basePath() == base) return static_cast<int>(i);
  return -1;
}

// Passing -1 deselects, and the hooks then receive null. Any other number without an open design
// changes nothing and answers 0.
int designMgrSelect(int number) {
  Manager& m = mgr();
  Design* d = designMgrDesign(number);
  if (number != -1 && !d) return 0;
  m.current = number;
  // Data is loaded before the hooks run, so they can use the rows of the new current design.
  if (d) d->initData();
  for (const DesignHook& h : m.selection)
    if (h) h(d);
  listsChanged();
  return 1;
}

int designMgrOpen(const std::string& given) {
  Manager& m = mgr();
  const std::string path = designAbsolutePath(given);
  // A path without data files is refused unless it is an existing file; such a design opens all
  // the same, with kNoData left as the message.
  if (!designHasDataFiles(path)) {
    if (!designPathIsFile(path)) {
      QILsetError("Illegal design path.");
      return 0;
    }
    QILsetError(kNoData);
  }
  if (designMgrFind(path) >= 0) {
    QILsetError("Design already open.");
    return 0;
  }
  // The lowest free number is taken: with D0 and D2 open after D1 was closed, the next design
  // becomes D1.
  size_t n = 0;
  while (n < m.byNumber.size() && m.byNumber[n]) ++n;
  if (n == m.byNumber.size()) m.byNumber.push_back(nullptr);
  auto d = std::make_unique<Design>(path, static_cast<int>(n));
  m.byNumber[n] = d.get();
  m.order.push_back(std::move(d));
  designMgrSelect(static_cast<int>(n));
  // The script variable holds its own name as text, so D0 evaluates to "D0".
  const std::string var = "D" + std::to_string(n);
  QILsetVarString(var, var);
  listsChanged();
  return 1;
}

int designMgrClose(int number) {
  Manager& m = mgr();
  Design* d = designMgrDesign(number);
  if (!d) return 0;
  // The closing hook runs while the design is still registered and its data not yet freed.
  if (m.closing) m.closing(d);
  // The data sets go first: their nodes tell every holder (panes, script values) now.
  d->freeData();
  auto it = std::find_if(m.order.begin(), m.order.end(), [d](auto& p) { return p.get() == d; });
  // Ownership moves to a local, so the design is off both lists when the selection hooks run but
  // stays alive until they are done.
  std::unique_ptr<Design> gone = std::move(*it);
  m.order.erase(it);
  m.byNumber[static_cast<size_t>(number)] = nullptr;
  if (m.current == number) {
    // The nearest lower number takes over, else the lowest one left. With 0, 2 and 5 open, closing
    // 2 selects 0 and closing 0 selects 2; closing the last design selects -1.
    int next = -1;
    for (int k = number - 1; k >= 0 && next < 0; --k)
      if (designMgrDesign(k)) next = k;
    for (size_t k = 0; next < 0 && k < m.byNumber.size(); ++k)
      if (m.byNumber[k]) next = static_cast<int>(k);
    designMgrSelect(next);
  }
  gone.reset();
  listsChanged();
  return 1;
}

void designMgrCloseAll() {
  while (!mgr().order.empty()) designMgrClose(mgr().order.back()->number());
}

// All designs are marked, but only the current one is read again here; another is rescanned when
// its initData next runs.
void designMgrRefresh() {
  for (auto& d : mgr().order) d->markChanged();
  designMgrSelect(mgr().current);
}

void designMgrDefineVariables() {
  for (auto& d : mgr().order) {
    const std::string var = "D" + std::to_string(d->number());
    QILsetVarString(var, var);
  }
}

// An engaged but empty list means that missing paths are being collected; without it designFind
// records nothing.
void designMgrBeginMissing() { mgr().missing.emplace(); }
void designMgrFreeMissing() { mgr().missing.reset(); }

const std::vector<std::string>& designMgrMissing() {
  static const std::vector<std::string> none;
  return mgr().missing ? *mgr().missing : none;
}

void designMgrOpenMissing() {
  Manager& m = mgr();
  if (!m.missing) return;
  const int before = m.current;
  // Opening runs hooks, which could begin or free the list, so the loop goes over a copy.
  const std::vector<std::string> paths = *m.missing;
  for (const std::string& p : paths) designMgrOpen(p);
  // Each successful open changes the current design, so the earlier one is selected again. If
  // there was none, the last one opened stays current.
  if (designMgrDesign(before)) designMgrSelect(before);
}

void designMgrWritePlan(PlanWriter& w) {
  for (auto& d : mgr().order) {
    w.beginCall("designFind");
    w.symbol("D" + std::to_string(d->number()));
    // The current design is written with an empty path, which designFind resolves to whatever
    // design is current when the plan is run. The others are tied to their files.
    w.string(d->number() != mgr().current ? d->path() : std::string());
    w.endCall();
  }
}

std::string designMgrPlanText() {
  PlanStringWriter w;
  designMgrWritePlan(w);
  return w.take();
}

void designMgrSetSelectionHook(int which, DesignHook hook) {
  if (which == 0 || which == 1) mgr().selection[which] = std::move(hook);
}

void designMgrSetClosingHook(DesignHook hook) { mgr().closing = std::move(hook); }
void designMgrSetListHook(std::function<void()> hook) { mgr().lists = std::move(hook); }

void designMgrReset() {
  Manager& m = mgr();
  // Hooks are dropped before the designs are closed, so none of them is called during the
  // teardown.
  m.selection[0] = m.selection[1] = nullptr;
  m.closing = nullptr;
  m.lists = nullptr;
  designMgrCloseAll();
  m.byNumber.clear();
  m.current = -1;
  m.missing.reset();
  // Forgetting both extensions makes the next request read the preferences again.
  m.input.reset();
  m.listing.reset();
}

// ---- built-ins ------------------------------------------------------------------------------

namespace {

QILobject* biOpen(QILobject* args) {
  std::string path;
  if (!QILtextOf(QILarg(args, 0), path)) return QILnil();
  return QILmakeBool(designMgrOpen(path) != 0);
}

QILobject* biClose(QILobject* args) { return QILmakeBool(designMgrClose(QILintValue(QILarg(args, 0))) != 0); }

QILobject* biSelect(QILobject* args) {
  const int n = QILintValue(QILarg(args, 0));
  if (!designMgrSelect(n)) {
    QILsetError("No open design D" + std::to_string(n) + ".");
    return QILnil();
  }
  return QILt();
}

QILobject* biGetCurrent(QILobject*) {
  const int n = designMgrCurrentNumber();
  // Number 0 is a valid design, so the absence of one is reported as nil.
  return n < 0 ? static_cast<QILobject*>(QILnil()) : QILmakeFixnum(n);
}

// designFind(symbol, path): binds the symbol to the design of the path ("" the current one),
// or to " path" (a reference to no data set) when it is not open.
QILobject* biFind(QILobject* args) {
  QILobject* sym = QILarg(args, 0);
  if (!QILsymbolP(sym) || QILisNil(sym)) {
    QILsetError("designFind: the first argument must be a symbol");
    return QILnil();
  }
  QILroot keepArgs(args);
  // The symbol is used as it stands, while the path is evaluated here and may be an expression
  // that yields a string.
  QILobject* p = QILeval(QILarg(args, 1));
  std::string path;
  if (!QILstringP(p)) {
    QILsetError("designFind: the path must be a string");
    return QILnil();
  }
  path = static_cast<QILstring*>(p)->text;
  Design* d = nullptr;
  if (path.empty()) {
    d = designMgrCurrent();
  } else {
    int pos = designMgrFind(path);
    // The position fits this vector because designMgrDesigns copies the same opening order that
    // designMgrFind searches.
    if (pos >= 0) d = designMgrDesigns()[static_cast<size_t>(pos)];
  }
  std::string bound;
  if (d) {
    bound = "D" + std::to_string(d->number());
  } else {
    bound = " " + path;
    // A path may be noted more than once; designMgrOpenMissing then has its second opening refused
    // as already open.
    if (mgr().missing && !path.empty()) mgr().missing->push_back(path);
  }
  QILstring* text = QILmakeString(bound);
  QILsetGlobal(static_cast<QILsymbol*>(sym), text);
  return text;
}

const QILbuiltinDef kBuiltins[] = {
    {"designOpen", biOpen, "t", 1, 1, 1},     {"designClose", biClose, "n", 1, 1, 1},
    {"designSelect", biSelect, "n", 1, 1, 1}, {"designGetCurrent", biGetCurrent, "", 0, 0, 1},
    {"designFind", biFind, "st", 2, 2, 0},
};

}  // namespace

void designRegisterBuiltins() {
  QILdefBuiltins(kBuiltins);
  // Gives the data layer a way to ask for the current number, which is -1 when no design is
  // selected.
  gdmSetCurrentDesignHook([] { return designMgrCurrentNumber(); });
}
