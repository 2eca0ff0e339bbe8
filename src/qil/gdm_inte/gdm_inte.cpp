/*
 * Lets scripts name, hold and read signals. A lookup by design, analysis and name, reached from
 * the node built-in or by decoding a reference text, yields a value that owns counted references
 * to a signal node and its x node and subscribes to their destruction. The built-ins that return
 * numbers share one entry check, which rejects a gone signal, loads the data and validates the
 * sweep before a value is read. A failed lookup or read sets the current error text and answers
 * null or nil. Failed lookups are also listed in file-wide state while that list is switched on.
 */
#include "qil/gdm_inte/gdm_inte.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iostream>
#include <optional>
#include <vector>

#include "gdm/dataset.h"
#include "qil/journal/journal.h"

namespace {

struct UnreachableRow {
  std::string design, analysis, name;
};
// Engaged only between reset and clear. An empty list and no list both count as 0, but only an
// engaged one takes new rows.
std::optional<std::vector<UnreachableRow>> gUnreachable;

constexpr int kGone = gdmEventNodeDestroyed;

// Installed as the journal's hook. An empty answer makes QILCommand::addNode mark the command as
// refused, so it is not run.
std::string journalReference(const gdmNode* node) {
  // The cache is the node's own; writing it does not change what the node is.
  return node ? gdmReferenceText(const_cast<gdmNode*>(node)) : std::string();
}

}  // namespace

// ---- the value classes ---------------------------------------------------------------------

QILgdmNode::QILgdmNode(gdmNode* node, gdmNode* independent) {
  // The signal goes first: when both arguments are the same node, the second hold finds it in the
  // other slot and does not subscribe again.
  hold(node_, node);
  hold(indep_, independent);
}

QILgdmNode::~QILgdmNode() {
  // Leave both publishers before giving the references back: a last release deletes the
  // node, whose destruction broadcast must not reach a half-destroyed value.
  drop(node_);
  drop(indep_);
}

// The slot must be empty on entry, because a node already in it would be overwritten without being
// unsubscribed; the setters call drop first. A null or orphaned node leaves the slot empty.
void QILgdmNode::hold(gdmNodePtr& slot, gdmNode* node) {
  if (!node || node->orphaned()) return;
  // One subscription per distinct node: a node used as its own x axis is heard once.
  const gdmNode* other = &slot == &node_ ? indep_.get() : node_.get();
  if (other != node) subscribeTo(node, kGone);
  slot = gdmNodePtr(node);
}

void QILgdmNode::drop(gdmNodePtr& slot) {
  if (!slot) return;
  const gdmNode* other = &slot == &node_ ? indep_.get() : node_.get();
  // The mirror of hold: while the other slot still has this node, the shared subscription must
  // stay.
  if (other != slot.get()) unsubscribe(slot.get());
  // The slot is emptied before the reference is released, so anything the release sets off no
  // longer finds the node here.
  gdmNodePtr old = std::move(slot);
  slot.reset();
  old.reset();
}

void QILgdmNode::nodeGone(Subscriber* publisher, int bits) {
  if (!(bits & kGone)) return;
  // Both flags are taken before either slot changes, since one node may sit in both.
  const bool isNode = node_ && publisher == node_.get();
  const bool isIndep = indep_ && publisher == indep_.get();
  if (!isNode && !isIndep) {
    std::cerr << "Error in QILgdmNode: contact Quorvel Software.\n";
    return;
  }
  // The node stays allocated while the broadcast runs (it holds itself), so dropping our
  // reference here is safe; the holder stays as an empty value.
  unsubscribe(publisher);
  // Keeps the reference until the function returns, so that its release comes after the
  // unsubscribe.
  gdmNodePtr gone;
  if (isNode) gone = std::move(node_);
  if (isIndep) gone = std::move(indep_);  // the same node when it is its own x axis
}

void QILgdmNode::setNode(gdmNode* node) {
  // More than a shortcut: dropping first could release the last reference to the very node that is
  // to be held again.
  if (node == node_.get()) return;
  drop(node_);
  hold(node_, node);
}

void QILgdmNode::setIndependent(gdmNode* node) {
  if (node == indep_.get()) return;
  drop(indep_);
  hold(indep_, node);
}

int QILgdmNode::setName(const std::string& name) {
  // Both nodes are checked before the first registration, so a value that has lost one of them
  // registers neither name.
  if (!whole() || node_->orphaned() || indep_->orphaned()) return 0;
  node_->registerName(name);
  indep_->registerName(name + "_ind");
  return 1;
}

void QILgdmNode::print(std::string& out) const {
  std::string ref = node_ ? gdmReferenceText(node_.get(), indep_.get()) : std::string();
  out += ref.empty() ? "node(nil)" : ref;
}

bool QILgdmNode::equalTo(const QILobject* other) const {
  // Equality is by node and x node, not by class or text: a QILgdmNodeRef and a QILgdmNodeExpr
  // holding the same pair are equal.
  auto* o = dynamic_cast<const QILgdmNode*>(other);
  return o && o->node_ == node_ && o->indep_ == indep_;
}

QILgdmNode* gdmNodeValueOf(QILobject* v) {
  if (QILtypeOf(v) != QIL_DBOBJECT) return nullptr;
  // The type code alone does not prove the class; the cast turns any other kind of object with
  // that code into null.
  return dynamic_cast<QILgdmNode*>(v);
}

// The node returned is borrowed: the value's reference keeps it alive, so the caller must not use
// it after the value lets go. The caller's name leads the error text, as in "gdmNodeX: argument is
// not a signal".
gdmNode* gdmNodeOrError(QILobject* v, std::string_view who) {
  QILgdmNode* n = gdmNodeValueOf(v);
  if (!n) {
    QILsetError(std::string(who) + ": argument is not a signal");
    return nullptr;
  }
  if (!n->node() || n->node()->orphaned()) {
    QILsetError(std::string(who) + ": the signal is gone (its design was closed or its file re-read)");
    return nullptr;
  }
  return n->node();
}

// ---- reference texts -----------------------------------------------------------------------

std::string gdmReferenceText(gdmNode* node, gdmNode* xNode) {
  // Callers rely on the empty text: print turns it into node(nil), and the journal refuses the
  // call.
  if (!node || node->orphaned() || !node->dataSet()) return {};
  if (!xNode || xNode == node->dataSet()->independentNode()) return node->referenceText();
  return node->referenceTextWith(xNode);
}

QILgdmNodeRef* gdmMakeNodeRef(const std::string& design, const std::string& analysis, const std::string& name,
                              const std::string* sweep, const std::string* xName) {
  gdmNode* node = nullptr;
  // Only the first letter decides, in either case: "S2" looks up that sweep, while a null, empty
  // or "A..." text takes the whole signal. The cast is needed because toupper is undefined for
  // negative char values.
  if (sweep && !sweep->empty() && std::toupper(static_cast<unsigned char>((*sweep)[0])) != 'A')
    node = gdmFindNodeRef(design, analysis, name, *sweep, false);
  else
    node = gdmFindNode(design, analysis, name, false);
  // A node that is neither loaded nor readable counts as not found; one already loaded stays
  // usable even if it can no longer be read.
  if (node && (node->orphaned() || (!node->loaded() && !node->isReadable()))) node = nullptr;
  gdmNode* x = nullptr;
  // The x name is searched in the same design and analysis. If it is not found the whole reference
  // fails, and the error text and the row carry the signal's name, not the x name.
  if (node) x = xName ? gdmFindNode(design, analysis, *xName, false) : node->independentNode();
  if (node && x && !x->orphaned()) {
    // Read when the script first needs values, together with the others it named.
    if (GdmDataSet* ds = node->dataSet()) ds->requestLoad(node);
    if (GdmDataSet* ds = x->dataSet()) ds->requestLoad(x);
    return QILnew<QILgdmNodeRef>(node, x);
  }
  if (gUnreachable) gUnreachable->push_back({design, analysis, name});
  QILsetError("Cannot find node " + analysis + ":" + name);
  return nullptr;
}

namespace {

// Design and analysis arguments: a text as it is, an integer as prefix and number.
bool refText(QILobject* v, const char* prefix, std::string& out) {
  // With prefix "D" the integer 0 becomes "D0"; with "A" the integer 1 becomes "A1". Other types
  // are refused and leave out untouched.
  switch (QILtypeOf(v)) {
    case QIL_STRING:
      out = static_cast<QILstring*>(v)->text;
      return true;
    case QIL_FIXNUM:
      out = prefix + std::to_string(static_cast<QILfixnum*>(v)->value);
      return true;
    default:
      return false;
  }
}

QILobject* nodeFromValues(const std::vector<QILobject*>& a) {
  std::string design, analysis, name, sweep, xName;
  if (a.size() < 3 || !refText(a[0], "D", design) || !refText(a[1], "A", analysis)) return QILnil();
  if (!QILstringP(a[2])) return QILnil();
  name = static_cast<QILstring*>(a[2])->text;
  // An optional argument that is not a string counts as absent: an integer in fourth place selects
  // no sweep.
  const bool hasSweep = a.size() > 3 && QILstringP(a[3]);
  const bool hasX = a.size() > 4 && QILstringP(a[4]);
  if (hasSweep) sweep = static_cast<QILstring*>(a[3])->text;
  if (hasX) xName = static_cast<QILstring*>(a[4])->text;
  // Absence is passed as a null pointer, because an empty x name would be looked up as a name
  // rather than replaced by the default axis.
  QILgdmNodeRef* r = gdmMakeNodeRef(design, analysis, name, hasSweep ? &sweep : nullptr, hasX ? &xName : nullptr);
  return r ? static_cast<QILobject*>(r) : QILnil();
}

}  // namespace

QILgdmNodeRef* gdmDecodeReferenceText(std::string_view text) {
  auto refuse = [] {
    QILsetError("gdmDecodeReference: not a single node(...) reference");
    return nullptr;
  };
  // A reference is one call; the statement's ';' is optional.
  std::string call(text);
  while (!call.empty() && std::isspace(static_cast<unsigned char>(call.back()))) call.pop_back();
  if (call.empty()) return refuse();
  if (call.back() != ';') call += ';';
  QILobject* form = QILparseString(call);
  if (!form) return refuse();
  // The argument list below holds bare pointers into the form, so the form is rooted against the
  // collector until the lookup is done.
  QILroot keep(form);
  // Symbols are interned, so comparing pointers compares names. A bare word or a call of another
  // function ends here.
  if (!QILconsP(form) || QILcar(form) != QILsymbolIntern("node")) return refuse();
  std::vector<QILobject*> args;
  for (QILobject* p = QILcdr(form); QILconsP(p); p = QILcdr(p)) {
    QILobject* v = QILcar(p);
    // A variable (the design symbol D<n>) is read, never evaluated as code.
    if (QILsymbolP(v) && !QILisNil(v)) {
      // An unbound variable is refused. The symbol nil skips this lookup and fails the type test
      // below, as does a nested call, which is a list.
      v = QILlookupVar(static_cast<QILsymbol*>(v));
      if (!v) return refuse();
    }
    const int t = QILtypeOf(v);
    if (t != QIL_STRING && t != QIL_FIXNUM) return refuse();
    args.push_back(v);
  }
  if (args.size() < 3 || args.size() > 5) return refuse();
  QILobject* r = nodeFromValues(args);
  // The cast holds because nodeFromValues returns either nil or a QILgdmNodeRef. After a failed
  // lookup the text set there, "Cannot find node ...", is left in place.
  return QILisNil(r) ? nullptr : static_cast<QILgdmNodeRef*>(r);
}

// ---- unresolved references -----------------------------------------------------------------

void gdmUnreachableReset() { gUnreachable.emplace(); }
// Also ends the collecting: later failed lookups set only the error text.
void gdmUnreachableClear() { gUnreachable.reset(); }
int gdmUnreachableCount() { return gUnreachable ? static_cast<int>(gUnreachable->size()) : 0; }

// The pointer is valid only until the list grows or is cleared, so the accessors copy the text out
// at once. An index outside the list gives them an empty string.
static const UnreachableRow* unreachableRow(int i) {
  if (!gUnreachable || i < 0 || static_cast<size_t>(i) >= gUnreachable->size()) return nullptr;
  return &(*gUnreachable)[static_cast<size_t>(i)];
}
std::string gdmUnreachableDesign(int i) {
  auto* r = unreachableRow(i);
  return r ? r->design : std::string();
}
std::string gdmUnreachableAnalysis(int i) {
  auto* r = unreachableRow(i);
  return r ? r->analysis : std::string();
}
std::string gdmUnreachableName(int i) {
  auto* r = unreachableRow(i);
  return r ? r->name : std::string();
}

// ---- built-ins -----------------------------------------------------------------------------

namespace {

std::vector<QILobject*> argVector(QILobject* args) {
  std::vector<QILobject*> v;
  for (QILobject* p = args; QILconsP(p); p = QILcdr(p)) v.push_back(QILcar(p));
  return v;
}

QILobject* biNode(QILobject* args) { return nodeFromValues(argVector(args)); }

QILobject* biPrintResults(QILobject*) { return QILnil(); }

QILobject* biNodeReference(QILobject* args) {
  QILgdmNode* n = gdmNodeValueOf(QILarg(args, 0));
  // A value that is not a signal gives plain nil; only a signal that is gone sets the error text.
  if (!n) return QILnil();
  gdmNode* node = gdmNodeOrError(n, "gdmNodeReference");
  if (!node) return QILnil();
  return QILmakeString(node->referenceText());
}

QILobject* biDecodeReference(QILobject* args) {
  QILobject* t = QILarg(args, 0);
  if (!QILstringP(t)) return QILnil();
  QILgdmNodeRef* r = gdmDecodeReferenceText(static_cast<QILstring*>(t)->text);
  return r ? static_cast<QILobject*>(r) : QILnil();
}

// ---- value readers: what a script needs to print a signal's numbers ----

// The node, loaded, and the sweep argument (default 0) checked against its sweeps.
gdmNode* readable(QILobject* args, int sweepArg, int* sweep, const char* who) {
  gdmNode* n = gdmNodeOrError(QILarg(args, 0), who);
  if (!n) return nullptr;
  // Lookup merely requested the load; a node still without values is read here, on first use.
  if (!n->loaded() && !n->load()) {
    QILsetError(std::string(who) + ": the signal's values cannot be read");
    return nullptr;
  }
  *sweep = 0;
  // A sweepArg of -1 marks a built-in without a sweep argument. An argument that is not a number
  // leaves sweep 0.
  if (sweepArg >= 0 && QILnumberP(QILarg(args, sweepArg))) *sweep = QILintValue(QILarg(args, sweepArg));
  // Only gdmShapeCurves has sweeps to choose from: with 3 of them 0 to 2 pass and 3 gives "no
  // sweep 3". For other shapes only 0 passes.
  const int sweeps = (n->shape() == gdmShapeCurves) ? n->sweepCount() : 1;
  if (*sweep < 0 || *sweep >= sweeps) {
    QILsetError(std::string(who) + ": no sweep " + std::to_string(*sweep));
    return nullptr;
  }
  return n;
}

// x values of a node value's sweep: its x node's, which is the data set's (or the node's
// own) x axis unless another signal was named.
gdmValues xView(QILgdmNode* v, gdmNode* n, int sweep) {
  gdmNode* x = v->independent();
  // With no x node the view is empty, which the callers then report as a missing point or an x out
  // of range.
  if (!x || x->orphaned()) return {};
  if (x == n->independentNode()) return n->xValues(sweep);
  // The entry check loaded only the signal, so a separately named x node has to be loaded here.
  if (!x->loaded()) x->load();
  // A slice is read at index 0 whichever sweep was asked for.
  return x->values(x->shape() == gdmShapeSweepSlice ? 0 : sweep);
}

QILobject* biNodeSweeps(QILobject* args) {
  int s = 0;
  gdmNode* n = readable(args, -1, &s, "gdmNodeSweeps");
  return n ? static_cast<QILobject*>(QILmakeFixnum(n->shape() == gdmShapeCurves ? n->sweepCount() : 1)) : QILnil();
}

QILobject* biNodePoints(QILobject* args) {
  int s = 0;
  gdmNode* n = readable(args, 1, &s, "gdmNodePoints");
  if (!n) return QILnil();
  // For gdmShapePerSweep the points run across the sweeps: 5 sweeps with one value each answer 5,
  // although gdmNodeSweeps answers 1.
  const int64_t points = n->shape() == gdmShapePerSweep ? n->sweepCount() : n->values(s).size();
  return QILmakeFixnum(static_cast<int32_t>(points));
}

QILobject* indexed(QILobject* args, bool wantX, const char* who) {
  int s = 0;
  gdmNode* n = readable(args, 2, &s, who);
  if (!n) return QILnil();
  int64_t i = QILintValue(QILarg(args, 1));
  gdmValues v;
  // Point 2 is therefore element 0 of values(2), which is why the index is set to 0 afterwards.
  // The x values take the ordinary path.
  if (n->shape() == gdmShapePerSweep && !wantX) {
    // One value per sweep: point i is sweep i.
    v = i >= 0 && i < n->sweepCount() ? n->values(static_cast<int>(i)) : gdmValues{};
    i = 0;
  } else {
    v = wantX ? xView(gdmNodeValueOf(QILarg(args, 0)), n, s) : n->values(s);
  }
  if (i < 0 || i >= v.size()) {
    QILsetError(std::string(who) + ": no point " + std::to_string(i));
    return QILnil();
  }
  return QILmakeFlonum(v[i]);
}

QILobject* biNodeValue(QILobject* args) { return indexed(args, false, "gdmNodeValue"); }
QILobject* biNodeX(QILobject* args) { return indexed(args, true, "gdmNodeX"); }

// Linear interpolation at x over the sweep, in whichever direction x runs.
QILobject* biNodeValueAt(QILobject* args) {
  int s = 0;
  gdmNode* n = readable(args, 2, &s, "gdmNodeValueAt");
  if (!n) return QILnil();
  const double at = QILrealValue(QILarg(args, 1));
  gdmValues y = n->values(s);
  // A single value answers for any x, and the x axis is not consulted.
  if (y.size() == 1) return QILmakeFlonum(y[0]);
  gdmValues x = xView(gdmNodeValueOf(QILarg(args, 0)), n, s);
  // The shorter of the two arrays sets the limit, so i + 1 stays inside both; with fewer than two
  // common points the loop does not run and the error below is set.
  const int64_t count = std::min(x.size(), y.size());
  for (int64_t i = 0; i + 1 < count; ++i) {
    const double x0 = x[i], x1 = x[i + 1];
    // The first test fits a rising segment, the second a falling one. Ends are included, and if x
    // passes the same place several times the first segment wins.
    if ((at >= x0 && at <= x1) || (at <= x0 && at >= x1)) {
      // A vertical step would divide zero by zero below; the value at its start is taken instead.
      if (x1 == x0) return QILmakeFlonum(y[i]);
      // With x from 2 to 4 and y from 10 to 20, x = 2.5 gives 10 + 10 * 0.5 / 2 = 12.5.
      return QILmakeFlonum(y[i] + (y[i + 1] - y[i]) * (at - x0) / (x1 - x0));
    }
  }
  QILsetError("gdmNodeValueAt: x outside the signal's range");
  return QILnil();
}

QILobject* extreme(QILobject* args, bool wantMax, const char* who) {
  int s = 0;
  gdmNode* n = readable(args, -1, &s, who);
  if (!n) return QILnil();
  // Tested before asking for an extreme; the signal is refused only if its point total is zero and
  // its first sweep is empty too.
  if (n->totalPoints() == 0 && n->values(0).empty()) {
    QILsetError(std::string(who) + ": the signal has no values");
    return QILnil();
  }
  return QILmakeFlonum(wantMax ? n->maxValue() : n->minValue());
}

QILobject* biNodeMin(QILobject* args) { return extreme(args, false, "gdmNodeMin"); }
QILobject* biNodeMax(QILobject* args) { return extreme(args, true, "gdmNodeMax"); }

// The type text has one letter for each possible argument and the two counts are the fewest and
// the most accepted, so they change together, along with the argument positions the functions
// read.
const QILbuiltinDef kBuiltins[] = {
    {"node", biNode, "ggttt", 3, 5, 1},
    {"gdmPrintResults", biPrintResults, "", 0, 0, 1},
    {"gdmNodeReference", biNodeReference, "g", 1, 1, 1},
    {"gdmDecodeReference", biDecodeReference, "t", 1, 1, 1},
    {"gdmNodeSweeps", biNodeSweeps, "g", 1, 1, 1},
    {"gdmNodePoints", biNodePoints, "gi", 1, 2, 1},
    {"gdmNodeValue", biNodeValue, "gii", 2, 3, 1},
    {"gdmNodeX", biNodeX, "gii", 2, 3, 1},
    {"gdmNodeValueAt", biNodeValueAt, "gni", 2, 3, 1},
    {"gdmNodeMin", biNodeMin, "g", 1, 1, 1},
    {"gdmNodeMax", biNodeMax, "g", 1, 1, 1},
};

}  // namespace

void gdmRegisterBuiltins() {
  QILdefBuiltins(kBuiltins);
  // Until this hook is set, the journal has no reference text for a signal and refuses every
  // command that names one.
  QILcmdSetNodeRefHook(journalReference);
}
