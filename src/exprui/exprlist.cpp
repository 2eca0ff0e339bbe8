/*
 * Keeps the rows of named expressions in step with the signals they read. Evaluating a row's text
 * gives a value, from which updateRow sets the row's signals; walkTree then finds the data sets
 * behind the result's tree, and the entry subscribes to them. When one of those goes, notify leads
 * to entryGone, which removes the row. Recomputation runs from top to bottom, since dependents
 * looks only at later rows, and broadcasts once the last row is done.
 */
#include "exprui/exprlist.h"

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "error/error.h"
#include "expr/builtins.h"
#include "expr/tree.h"
#include "exprui/text.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/journal/journal.h"
#include "qil/qil.h"

namespace {

// The signal a reference leaf names, without loading it; null when it cannot be found.
gdmNode* leafNode(const ExprTreeNodeRef& ref) {
  const std::string d = "D" + std::to_string(ref.design()), a = "A" + std::to_string(ref.analysis());
  if (ref.sweep() < 0) return gdmFindNode(d, a, ref.name(), false);
  return gdmFindNodeRef(d, a, ref.name(), "S" + std::to_string(ref.sweep()), false);
}

// Walks the tree and the trees of the computed signals its leaves name, each once. visit is
// given each leaf with the node found (maybe null); answering true stops the walk.
template <class Visit>
bool walkTree(const ExprTree* root, Visit visit) {
  std::vector<const ExprTree*> stack;
  std::unordered_set<const ExprTree*> seenTrees;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    const ExprTree* t = stack.back();
    stack.pop_back();
    if (!seenTrees.insert(t).second) continue;
    switch (t->treeType()) {
      case ExprTree::NodeRef: {
        const auto& ref = static_cast<const ExprTreeNodeRef&>(*t);
        gdmNode* n = leafNode(ref);
        if (visit(ref, n)) return true;
        // The signal's own tree is pushed only after the visit, so a visitor that answers true
        // ends the walk before that tree is entered.
        if (n && n->expression()) stack.push_back(n->expression());
        break;
      }
      case ExprTree::Binary: {
        const auto& b = static_cast<const ExprTreeBinary&>(*t);
        if (b.left()) stack.push_back(b.left());
        if (b.right()) stack.push_back(b.right());
        break;
      }
      case ExprTree::Unary:
        if (const ExprTree* c = static_cast<const ExprTreeUnary&>(*t).child()) stack.push_back(c);
        break;
      default:
        break;
    }
  }
  return false;
}

void defaultReport(const std::string& text) { errPostMessage(text, ErrSeverity::Refusal); }

}  // namespace

QILgdmNode* exprEvalNamed(const std::string& name, const std::string& text) {
  // The old error goes first, so that an error text found afterwards, as in recompute, belongs to
  // this evaluation. With both arguments empty, the missing expression is the one reported.
  QILclearError();
  if (text.empty()) {
    QILsetError("No expression entered.");
    return nullptr;
  }
  if (name.empty()) {
    QILsetError("No result name entered.");
    return nullptr;
  }
  if (!exprCheckResultName(name)) {
    QILsetError("Illegal result name.");
    return nullptr;
  }
  try {
    return exprAssign(text, name);
  } catch (const std::exception&) {
    QILsetError("Error evaluating expression.");
    return nullptr;
  }
}

std::vector<GdmDataSet*> exprTreeDataSets(const ExprTree* tree) {
  std::vector<GdmDataSet*> out;
  walkTree(tree, [&](const ExprTreeNodeRef& ref, gdmNode* n) {
    if (n && n->expression()) return false;  // its own tree is walked instead
    GdmDataSet* ds = n ? n->dataSet() : gdmFindDataSet(ref.design(), ref.analysis());
    if (n && ds && std::find(out.begin(), out.end(), ds) == out.end()) out.push_back(ds);
    return false;
  });
  return out;
}

bool exprTreeReaches(const ExprTree* tree, const gdmNode* node) {
  // A null node is refused before the walk, since leaves that cannot be found are visited with a
  // null n and would match it.
  return node && walkTree(tree, [&](const ExprTreeNodeRef&, gdmNode* n) { return n == node; });
}

// ---- entries ---------------------------------------------------------------------------------

ExprEntry::ExprEntry(ExprExprList* list, std::string name, std::string text)
    : list_(list), name_(std::move(name)), text_(std::move(text)) {}

ExprEntry::~ExprEntry() { subscriberDestroy(); }

void ExprEntry::unsubscribeAll() {
  for (GdmDataSet* ds : deps_) unsubscribe(ds);
  deps_.clear();
}

void ExprEntry::subscribeAll() {
  // The old subscriptions end first, so the call can be repeated and deps_ holds just the sets now
  // listened to. A row without a signal is left listening to nothing.
  unsubscribeAll();
  if (!result_) return;
  // A result made without a tree (a copy of a signal) depends on its own data set.
  if (result_->expression()) {
    deps_ = exprTreeDataSets(result_->expression());
  } else if (result_->dataSet()) {
    deps_.push_back(result_->dataSet());
  }
  for (GdmDataSet* ds : deps_) subscribeTo(ds, ~0);
}

// subscribeAll asks for every event with ~0, so others arrive here too, such as the reread that
// announce broadcasts; they must leave the row alone.
void ExprEntry::notify(Subscriber* publisher, int bits) {
  if (bits & (gdmEventDataSetGone | kPublisherGone)) list_->entryGone(this, publisher);  // destroys this
}

// ---- the list --------------------------------------------------------------------------------

ExprExprList::ExprExprList() : report_(defaultReport) {}

ExprExprList::~ExprExprList() { entries_.clear(); }

std::vector<std::string> ExprExprList::names() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e->name());
  return out;
}

int ExprExprList::addExpression(const std::string& name, const std::string& text, QILgdmNode* value) {
  auto e = std::make_unique<ExprEntry>(this, name, text);
  if (value && value->whole()) {
    e->result_ = value->node();
    e->indep_ = value->independent();
  }
  e->subscribeAll();
  entries_.push_back(std::move(e));
  touched();
  return rows() - 1;
}

void ExprExprList::deleteExpression(int row) {
  if (row < 0 || row >= rows()) return;
  // The entry leaves the list before its result is removed: should that removal reach notify,
  // entryGone no longer finds the entry and returns, and e stays valid here.
  std::unique_ptr<ExprEntry> e = std::move(entries_[static_cast<size_t>(row)]);
  entries_.erase(entries_.begin() + row);
  if (gdmNode* r = e->result(); r && r->dataSet()) r->dataSet()->removeResult(r);
  const std::string name = e->name();
  e.reset();
  QILcmdApply(QILcmdString(QILcommand(), name + "=nil;"), QILcmdRun);
  QILgcCollect();
  touched();
}

void ExprExprList::entryGone(ExprEntry* e, Subscriber* dataSet) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [e](const auto& p) { return p.get() == e; });
  if (it == entries_.end()) return;
  // The entry is kept alive locally, because this call comes from its own notify and its result
  // and name are still needed below.
  std::unique_ptr<ExprEntry> gone = std::move(*it);
  entries_.erase(it);
  // The same clean-up as a deletion, where it still applies: a result kept in a data set that
  // survives would name signals that are gone.
  gdmNode* r = gone->result();
  if (r && r->dataSet() && r->dataSet() != dataSet) r->dataSet()->removeResult(r);
  QILsymbol* sym = QILsymbolIntern(gone->name());
  // The variable is cleared only while it holds this row's signal or a value that is not whole; a
  // name since bound to another whole signal keeps its value.
  if (QILgdmNode* v = gdmNodeValueOf(QILlookupVar(sym)); v && (v->node() == r || !v->whole())) {
    QILsetGlobal(sym, QILnil());
  }
  gone.reset();
  touched();
}

std::vector<int> ExprExprList::findByName(const std::string& name) const {
  std::vector<int> out;
  for (int i = 0; i < rows(); ++i)
    if (entries_[static_cast<size_t>(i)]->name() == name) out.push_back(i);
  return out;
}

std::vector<int> ExprExprList::dependents(int row) const {
  std::vector<int> out;
  if (row < 0 || row >= rows()) return out;
  // With a, b = f(a) and c = g(b) in rows 0 to 2, dependents(0) starts as {0}; row 1 refers to row
  // 0 and is added, and row 2 then matches through row 1, giving {0, 1, 2}.
  out.push_back(row);
  for (int r = row + 1; r < rows(); ++r) {
    const ExprTree* tree =
        entries_[static_cast<size_t>(r)]->result() ? entries_[static_cast<size_t>(r)]->result()->expression() : nullptr;
    if (!tree) continue;
    for (int listed : out) {
      const gdmNode* n = entries_[static_cast<size_t>(listed)]->result();
      if (n && tree->dependsOn(n)) {
        out.push_back(r);
        // The break keeps r from being listed twice and leaves the loop over out, whose iterators
        // push_back may have invalidated.
        break;
      }
    }
  }
  return out;
}

void ExprExprList::updateRow(int row, const std::string& text, QILgdmNode* value) {
  if (row < 0 || row >= rows()) return;
  ExprEntry& e = *entries_[static_cast<size_t>(row)];
  e.unsubscribeAll();
  e.text_ = text;
  gdmNode* fresh = value && value->whole() ? value->node() : nullptr;
  gdmNode* freshX = fresh ? value->independent() : nullptr;
  gdmNode* old = e.result();
  // Copying into the old signal keeps its address, so whatever holds it sees the new values. If a
  // condition or the copy fails, the row takes the fresh signal, or none when value is null or not
  // whole.
  if (fresh && old && old != fresh && old->origin() == gdmOriginResult && old->dataSet() &&
      old->dataSet() == fresh->dataSet() && old->shape() == fresh->shape() && old->copyValues(*fresh)) {
    // The tree is taken from fresh before the value is pointed at old, since that may let go of
    // fresh.
    old->setExpression(fresh->expressionTree());
    value->setNode(old);
  } else {
    e.result_ = fresh;
  }
  gdmNode* oldX = e.independent();
  // The x signal is decided separately, so a row can keep its old result and still get a new x
  // signal.
  if (freshX && oldX && oldX != freshX && oldX->origin() == gdmOriginResult && oldX->dataSet() &&
      oldX->dataSet() == freshX->dataSet() && oldX->shape() == freshX->shape() && oldX->copyValues(*freshX)) {
    value->setIndependent(oldX);
  } else {
    e.indep_ = freshX;
  }
  if (value && value->whole()) value->setName(e.name());
  e.subscribeAll();
  touched();
}

void ExprExprList::recompute(int row) {
  if (row < 0 || row >= rows()) return;
  const std::string name = entries_[static_cast<size_t>(row)]->name();
  const std::string text = entries_[static_cast<size_t>(row)]->text();
  QILgdmNode* v = exprEvalNamed(name, text);
  if (const char* err = QILerrorText(); err && report_) report_(err);
  // The evaluation may have closed data sets (and so removed rows): find the row again.
  if (row >= rows() || entries_[static_cast<size_t>(row)]->name() != name) return;
  // A failed evaluation gives a null v, which leaves the row its text but no signals.
  updateRow(row, text, v);
}

void ExprExprList::announce(const std::vector<Subscriber*>& publishers) {
  for (Subscriber* p : publishers) p->broadcast(gdmEventDataSetReread);
}

void ExprExprList::recomputeAll() {
  // Going from top to bottom lets a row read the new values of earlier ones. The broadcasts wait
  // until the end, and a data set holding several results is told once.
  for (int r = 0; r < rows(); ++r) recompute(r);
  std::vector<Subscriber*> sets;
  for (const auto& e : entries_) {
    GdmDataSet* ds = e->result() ? e->result()->dataSet() : nullptr;
    if (ds && std::find(sets.begin(), sets.end(), ds) == sets.end()) sets.push_back(ds);
  }
  announce(sets);
}

void ExprExprList::recomputeDependents(int row) {
  const std::vector<int> deps = dependents(row);
  if (deps.empty()) return;
  // Entry 0 is the row itself, which is not evaluated again; it only takes part in the telling
  // below.
  for (size_t i = 1; i < deps.size(); ++i) recompute(deps[i]);
  std::vector<Subscriber*> tell;
  if (row < rows())
    if (gdmNode* r = entries_[static_cast<size_t>(row)]->result()) tell.push_back(r);
  for (int d : deps) {
    if (d >= rows()) continue;
    GdmDataSet* ds =
        entries_[static_cast<size_t>(d)]->result() ? entries_[static_cast<size_t>(d)]->result()->dataSet() : nullptr;
    if (ds && std::find(tell.begin(), tell.end(), ds) == tell.end()) tell.push_back(ds);
  }
  announce(tell);
}

void ExprExprList::rewriteNodeRefs() {
  auto map = [](int n) -> std::optional<int> {
    // Read directly, not through the journal: looking a variable up is no user action.
    QILobject* v = QILlookupVar(QILsymbolIntern("D" + std::to_string(n)));
    std::string text;
    if (!v || !QILstringP(v) || !QILtextOf(v, text) || text.size() < 2 || text[0] != 'D') return std::nullopt;
    int m = 0;
    for (size_t i = 1; i < text.size(); ++i) {
      // The bound is tested before the next digit goes in, so m reaches at most 100000000 * 10 + 9
      // = 1000000009 and fits a 32-bit int. "D12" gives 1, then 12; "D1x" gives no number.
      if (text[i] < '0' || text[i] > '9' || m > 100000000) return std::nullopt;
      m = m * 10 + (text[i] - '0');
    }
    return m;
  };
  for (auto& e : entries_) e->text_ = exprRewriteDesignRefs(e->text_, map);
  touched();
}

void ExprExprList::writePlan(PlanWriter& w) const {
  for (const auto& e : entries_) {
    w.beginCall("exprAdd");
    w.string(e->name());
    w.string(e->text());
    w.endCall();
  }
}

// Works from the last row up, so that a row goes before the earlier ones it may read. The list is
// tested again each time, since a deletion may take other rows with it.
void ExprExprList::clear() {
  while (!entries_.empty()) deleteExpression(rows() - 1);
}
