/*
 * Keeps the simulation results of one design and analysis pair as nodes, and finds them by name.
 * Every data set enters itself in one process-wide list, which the global lookups at the end
 * search by number or by text. Signals, measures, outer values and the independent variable have
 * their own containers, while results sit in lists chosen by kind. A registry also records the
 * nodes made for the set, listed or not, so that the destructor can detach them all. Lookups by
 * reference first read pending files, then try the name in several spellings and places.
 */
#include "gdm/dataset.h"

#include <algorithm>
#include <charconv>

#include "error/error.h"

namespace {

// A function-local static is built at its first use, so the list exists even for a data set
// constructed during static initialization.
std::vector<GdmDataSet*>& globalList() {
  static std::vector<GdmDataSet*> list;
  return list;
}

std::function<int()>& currentDesignHook() {
  static std::function<int()> hook;
  return hook;
}

}  // namespace

// ---- hierarchy -------------------------------------------------------------------------

GdmHierNode::~GdmHierNode() {
  // Unlinked iteratively: a recursive chain of unique_ptrs would recurse once per sibling.
  std::vector<std::unique_ptr<GdmHierNode>> stack;
  if (firstChild) stack.push_back(std::move(firstChild));
  if (nextSibling) stack.push_back(std::move(nextSibling));
  while (!stack.empty()) {
    // Both links are moved out before n goes out of scope, so its own destructor finds nothing
    // left to unlink and the nesting stays shallow.
    std::unique_ptr<GdmHierNode> n = std::move(stack.back());
    stack.pop_back();
    if (n->firstChild) stack.push_back(std::move(n->firstChild));
    if (n->nextSibling) stack.push_back(std::move(n->nextSibling));
  }
}

// An existing child wins: the one passed in is then destroyed, so callers must go on with the
// returned pointer.
GdmHierNode* GdmHierNode::setFirstChild(std::unique_ptr<GdmHierNode> child) {
  if (!firstChild) firstChild = std::move(child);
  return firstChild.get();
}

GdmHierNode* GdmHierNode::setNextSibling(std::unique_ptr<GdmHierNode> sibling) {
  if (!nextSibling) nextSibling = std::move(sibling);
  return nextSibling.get();
}

// The start node's own name is not compared. For "x1.x2", x1 is sought among the children of node,
// then x2 among the children of x1; one missing part gives null.
const GdmHierNode* GdmHierNode::findPath(const GdmHierNode* node, std::string_view path) {
  if (!node) return nullptr;
  const GdmHierNode* at = node;
  size_t start = 0;
  while (true) {
    size_t dot = path.find('.', start);
    std::string_view comp = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    const GdmHierNode* c = at->firstChild.get();
    while (c && c->name != comp) c = c->nextSibling.get();
    if (!c) return nullptr;
    at = c;
    if (dot == std::string_view::npos) return at;
    start = dot + 1;
  }
}

// ---- data set --------------------------------------------------------------------------

GdmDataSet::GdmDataSet(int design, int analysis) : design_(design), analysis_(analysis) {
  // Inserted at the front, so of two sets with the same numbers the lookups return the newer one.
  globalList().insert(globalList().begin(), this);
}

GdmDataSet::~GdmDataSet() {
  dying_ = true;
  pending_.clear();
  // Sent while the set is still in the global list and its nodes are intact, so subscribers can
  // still look things up.
  broadcast(gdmEventDataSetGone);
  auto& list = globalList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  freeFiles();
  // Every node made for this data set is orphaned, listed or not: holders keep an
  // empty node, never a dangling one.
  while (!registry_.empty()) {
    gdmNode* n = registry_.back();
    n->orphan();
    // If orphan() leaves the node at the back, the loop would never end, so the node is taken out
    // here and its link to this set cut.
    if (!registry_.empty() && registry_.back() == n) {  // already orphaning itself further up the stack
      unregisterNode(n);
      n->ds_ = nullptr;
    }
  }
  for (auto& l : lists_) l.clear();
  signals_.clear();
  measures_.clear();
  outer_.clear();
  indep_.reset();
  subscriberDestroy();
}

void GdmDataSet::registerNode(gdmNode* n) {
  n->registryAt_ = registry_.size();
  registry_.push_back(n);
}

// Removes in constant time by moving the last node into the gap. With five nodes and n at 1, the
// node from 4 moves to 1, has its index updated, and the tail is popped. A stored index that no
// longer points at n means it was already removed, and nothing happens.
void GdmDataSet::unregisterNode(gdmNode* n) {
  const size_t at = n->registryAt_;
  if (at >= registry_.size() || registry_[at] != n) return;
  gdmNode* last = registry_.back();
  registry_[at] = last;
  last->registryAt_ = at;
  registry_.pop_back();
}

std::string GdmDataSet::designText() const { return "D" + std::to_string(design_); }
std::string GdmDataSet::analysisText() const { return "A" + std::to_string(analysis_); }

int64_t GdmDataSet::pointCount(int sweep) const {
  if (!x_ || sweep < 0 || static_cast<size_t>(sweep) >= x_->counts.size()) return 0;
  return x_->counts[static_cast<size_t>(sweep)];
}

// Without a table the reference is to a shared empty vector, so it stays valid either way.
const std::vector<int64_t>& GdmDataSet::pointCounts() const {
  static const std::vector<int64_t> none;
  return x_ ? x_->counts : none;
}

int GdmDataSet::circuitNumber(std::string_view path) const {
  const GdmHierNode* n = hier_ ? GdmHierNode::findPath(hier_.get(), path) : nullptr;
  return n ? n->circuit : -1;
}

// Replaces the instance path by its circuit number. If x1.x2 is circuit 7, "v(x1.x2.out)" splits
// at the last dot into "v(", "x1.x2" and "out)", giving "v(7:out)". A name with no dot, a leading
// dot only, or an unknown path comes back unchanged.
std::string GdmDataSet::alternateName(std::string_view name) const {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  std::string_view cut = name.substr(0, dot);
  size_t paren = cut.find('(');
  std::string_view inst = paren == std::string_view::npos ? cut : cut.substr(paren + 1);
  std::string_view before = paren == std::string_view::npos ? std::string_view() : cut.substr(0, paren + 1);
  int c = circuitNumber(inst);
  if (c < 0) return std::string(name);
  return std::string(before) + std::to_string(c) + ":" + std::string(name.substr(dot + 1));
}

// ---- lookups ---------------------------------------------------------------------------

void GdmDataSet::buildNames() {
  // The map holds positions in signals_, not pointers, so it must be rebuilt whenever that vector
  // is reordered or refilled.
  names_.clear();
  for (size_t i = 0; i < signals_.size(); ++i) {
    if (!signals_[i]) continue;
    names_.emplace(signals_[i]->displayName(), i);
    names_.emplace(signals_[i]->name(), i);
  }
  namesBuilt_ = true;
}

// Searches the independent variable, the signals through the name map, then measures and outer
// values. Result lists are left to findAnyResult.
gdmNode* GdmDataSet::findByName(std::string_view name, bool load) {
  gdmNode* found = nullptr;
  if (indep_ && indep_->name() == name) found = indep_.get();
  if (!found) {
    if (!namesBuilt_) buildNames();
    auto it = names_.find(std::string(name));
    if (it != names_.end() && it->second < signals_.size()) found = signals_[it->second].get();
  }
  for (auto* arr : {&measures_, &outer_}) {
    if (found) break;
    for (const gdmNodePtr& n : *arr)
      if (n && (n->displayName() == name || n->name() == name)) {
        found = n.get();
        break;
      }
  }
  if (found && load) found->load();
  return found;
}

// Unlike findByName, this scans one group and loads what it finds. Group 4 ignores the name, and
// group 6 returns a result without loading it here.
gdmNode* GdmDataSet::findInGroup(std::string_view name, int group) {
  const std::vector<gdmNodePtr>* arr = nullptr;
  gdmNode* found = nullptr;
  switch (group) {
    case 0:
      arr = &signals_;
      break;
    case 3:
      arr = &measures_;
      break;
    case 4:
      found = indep_.get();
      break;
    case 5:
      arr = &outer_;
      break;
    case 6:
      return findAnyResult(name);
    default:
      return nullptr;
  }
  if (arr)
    for (const gdmNodePtr& n : *arr)
      if (n && (n->displayName() == name || n->name() == name)) {
        found = n.get();
        break;
      }
  if (found) found->load();
  return found;
}

// With remove set, the answer is null whether or not a node was taken out, so it cannot tell the
// caller if there was a match.
gdmNode* GdmDataSet::findResult(std::string_view name, int resultType, bool remove) {
  int idx = gdmKindIndex(gdmResultKind(resultType));
  if (idx < 0) return nullptr;
  auto& list = lists_[static_cast<size_t>(idx)];
  for (auto it = list.begin(); it != list.end(); ++it) {
    if ((*it)->name() != name) continue;
    if (!remove) return it->get();
    // Holding the node here keeps it alive through the erase and the setListed call.
    gdmNodePtr n = std::move(*it);
    list.erase(it);
    n->setListed(false);
    return nullptr;
  }
  return nullptr;
}

gdmNode* GdmDataSet::findAnyResult(std::string_view name) {
  for (int t = 0; t < 4; ++t)
    if (gdmNode* n = findResult(name, t, false)) return n;
  return nullptr;
}

// New nodes go to the front, so a search by name meets the latest result first. Returns 0 for null
// or for a kind that has no list.
int GdmDataSet::addNode(gdmNode* node) {
  if (!node) return 0;
  ++nodeCount_;
  int idx = gdmKindIndex(node->kind());
  if (idx < 0) return 0;
  lists_[static_cast<size_t>(idx)].push_front(gdmNodePtr(node));
  broadcast(gdmEventNodeList);
  return 1;
}

// Returns 1 even when the node is not in its list; only a bad kind or null gives 0.
int GdmDataSet::removeResult(gdmNode* node) {
  if (!node) return 0;
  int idx = gdmKindIndex(gdmResultKind(node->shape()));
  if (idx < 0) return 0;
  auto& list = lists_[static_cast<size_t>(idx)];
  auto it = std::find(list.begin(), list.end(), node);
  if (it != list.end()) {
    gdmNodePtr keep = std::move(*it);
    list.erase(it);
    keep->setListed(false);
    --nodeCount_;
    broadcast(gdmEventNodeList);
  }
  return 1;
}

// The pointers do not keep the nodes alive, so use them before anything can drop a node.
std::vector<gdmNode*> GdmDataSet::nodesOfKind(int kind) const {
  std::vector<gdmNode*> out;
  int idx = gdmKindIndex(kind);
  if (idx < 0) return out;
  for (const gdmNodePtr& n : lists_[static_cast<size_t>(idx)]) out.push_back(n.get());
  return out;
}

// Lists a node quietly: unlike addNode it neither counts nor broadcasts.
void GdmDataSet::listNode(const gdmNodePtr& n) {
  int idx = n ? gdmKindIndex(n->kind()) : -1;
  if (idx >= 0) lists_[static_cast<size_t>(idx)].push_front(n);
}

// Orphaned before the release, because other holders may keep the node alive after the reset.
void GdmDataSet::dropNode(gdmNodePtr& n) {
  if (n) n->orphan();
  n.reset();
}

// ---- state -----------------------------------------------------------------------------

std::string GdmDataSet::title() const {
  for (const GdmFileEntry& e : entries_)
    if (e.file) {
      std::string t = e.file->title();
      if (!t.empty()) return t;
    }
  return {};
}

// Merges the finished entries that are not OK; with none the result is 1. The first such status is
// taken, and a different later one turns it into GDL_STATUS_UNKNOWN, unless the first was BAD_DATA
// or FATAL, which stay.
int GdmDataSet::status() const {
  int r = 1;
  bool first = true;
  for (const GdmFileEntry& e : entries_) {
    if (!e.done || e.status == GDL_STATUS_OK) continue;
    if (first) {
      r = e.status;
      first = false;
    } else if (r != GDL_STATUS_BAD_DATA && r != GDL_STATUS_FATAL && e.status != r) {
      r = GDL_STATUS_UNKNOWN;
    }
  }
  return r;
}

// Measure entries need no open file, and a set without entries counts as available.
bool GdmDataSet::filesAvailable() const {
  for (const GdmFileEntry& e : entries_)
    if (!e.file && !e.measure) return false;
  return true;
}

bool GdmDataSet::hasFile(const WaveFile* file) const {
  // Entries without a file hold null, so a null argument would otherwise match them.
  if (!file) return false;
  for (const GdmFileEntry& e : entries_)
    if (e.file.get() == file) return true;
  return false;
}

// Stops at the first failure, leaving the later files as they were.
int GdmDataSet::reopenFiles() {
  for (GdmFileEntry& e : entries_)
    if (e.file && !e.file->reopen()) return 0;
  return 1;
}

void GdmDataSet::freeFiles() {
  for (GdmFileEntry& e : entries_) {
    e.file.reset();
    e.path.clear();
  }
}

GdmFileEntry* GdmDataSet::entryFor(const std::string& path) {
  for (GdmFileEntry& e : entries_)
    if (e.path == path) return &e;
  return nullptr;
}

GdmFileEntry* GdmDataSet::entryOf(const WaveFile* file) {
  for (GdmFileEntry& e : entries_)
    if (file && e.file.get() == file) return &e;
  return nullptr;
}

// ---- global ----------------------------------------------------------------------------

const std::vector<GdmDataSet*>& gdmDataSets() { return globalList(); }

GdmDataSet* gdmFindDataSetByRef(std::string_view designText, std::string_view analysisText) {
  for (GdmDataSet* ds : globalList())
    if (ds->designText() == designText && ds->analysisText() == analysisText) return ds;
  return nullptr;
}

GdmDataSet* gdmFindDataSet(int design, int analysis) {
  for (GdmDataSet* ds : globalList())
    if (ds->designNumber() == design && ds->analysisNumber() == analysis) return ds;
  return nullptr;
}

void gdmSetCurrentDesignHook(std::function<int()> hook) { currentDesignHook() = std::move(hook); }

// Gives null when no hook is installed or the hook reports a negative design.
GdmDataSet* gdmFindInCurrentDesign(int analysis) {
  int d = currentDesignHook() ? currentDesignHook()() : -1;
  return d < 0 ? nullptr : gdmFindDataSet(d, analysis);
}

gdmNode* gdmFindNode(std::string_view designText, std::string_view analysisText, std::string_view name, bool load) {
  GdmDataSet* ds = gdmFindDataSetByRef(designText, analysisText);
  if (!ds || ds->entries().empty()) return nullptr;
  // Pending files must be read before the search, or their signals would not be found.
  ds->readPending();
  bool alt = ds->hierarchy() && name.find('.') != std::string_view::npos;
  gdmNode* n = ds->findByName(name, load);
  // The circuit-number spelling is tried only after the plain one fails, and signals come before
  // results in both spellings.
  if (!n && alt) n = ds->findByName(ds->alternateName(name), load);
  if (!n) n = ds->findAnyResult(name);
  if (!n && alt) n = ds->findAnyResult(ds->alternateName(name));
  return n;
}

// The first character of sweepText is skipped whatever it is; blanks and one plus sign may follow,
// since from_chars accepts neither. So "@ +2" selects sweep 2, and text after the digits is
// ignored. No number, or one too large for int, gives null.
gdmNode* gdmFindNodeRef(std::string_view designText, std::string_view analysisText, std::string_view name,
                        std::string_view sweepText, bool load) {
  gdmNode* n = gdmFindNode(designText, analysisText, name, load);
  if (!n || sweepText.empty()) return n;
  std::string_view num = sweepText.substr(1);
  size_t lead = 0;
  while (lead < num.size() && (num[lead] == ' ' || num[lead] == '\t')) ++lead;
  num = num.substr(lead);
  if (!num.empty() && num[0] == '+') num = num.substr(1);
  int k = 0;
  auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), k);
  if (ec != std::errc() || p == num.data()) return nullptr;
  // Sweep -1 stands for the whole node, as does an empty sweepText.
  if (k == -1) return n;
  if (!n->loaded()) n->load();  // a sweep is a part of the loaded values
  return n->sweepNode(k);
}

// Cuts at the last slash of either kind, so a path ending in one gives an empty name.
std::string gdmBaseName(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

int gdmUpdateAll(int* status) {
  if (status) *status = GDL_STATUS_OK;
  int ok = 1;
  // A copy: a re-read's broadcasts may make or drop data sets.
  std::vector<GdmDataSet*> sets = globalList();
  for (GdmDataSet* ds : sets) {
    const auto& live = globalList();
    // The copied pointer may belong to a set destroyed by an earlier update, so it is only
    // compared with the live list before any use.
    if (std::find(live.begin(), live.end(), ds) == live.end()) continue;
    // One failure makes the result 0 but does not keep the remaining sets from being updated.
    if (!ds->updateChanged(status)) ok = 0;
  }
  return ok;
}
