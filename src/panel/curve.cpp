/*
 * Ties a dependent and an independent node into one curve and keeps its selection, a flag for the
 * whole curve beside one flag per sweep. The curve subscribes to the data behind its nodes: a
 * change in sweeps resizes the flags, and the end of a source makes the curve announce that it is
 * gone and delete itself. The curve list uses the pair of nodes as the key of an entry and selects
 * whole curves only.
 */
#include "panel/curve.h"

#include <algorithm>

#include "gdm/dataset.h"
#include "general/pref.h"
#include "panel/sweepvis.h"

pnlCurve::pnlCurve(pnlNode* dependent, pnlNode* independent, int index)
    : dep_(dependent), indep_(independent), style_(std::make_unique<pnlNodePref>(prefCurveSlot(index))), index_(index) {
  flags_.assign(static_cast<size_t>(sweepCount()), 0);
  if (gdmNode* d = pnlNodeSource(dependent)) {
    subscribeTo(d, gdmEventNodeDestroyed);
    subscribeTo(d, gdmEventNodeSweeps);
  }
  // Sweep changes are followed on the dependent side only, because sweepCount reads that side's
  // data set.
  if (gdmNode* x = pnlNodeSource(independent)) subscribeTo(x, gdmEventNodeDestroyed);
}

pnlCurve::pnlCurve(gdmNode* dependent, gdmNode* independent, int index)
    : pnlCurve(pnlNodeFind(dependent), pnlNodeFind(independent), index) {}

pnlCurve::~pnlCurve() { subscriberDestroy(); }

void pnlCurve::notify(Subscriber* publisher, int bits) {
  (void)publisher;
  if (bits & gdmEventNodeDestroyed) {
    // Both sources may be destroyed, or the broadcast may lead back here; the flag keeps the curve
    // from being deleted twice.
    if (gone_) return;
    gone_ = true;
    broadcast(pnlCurveGone);
    // Comes after the broadcast, so receivers still meet a complete curve. The curve must have
    // been made with new, and nothing may touch it from here on.
    delete this;
  } else if (bits & gdmEventNodeSweeps) {
    resizeFlags();
  }
}

bool pnlCurve::usesData(const gdmNode* data) const {
  return data && (pnlNodeIsFor(dep_.get(), data) || pnlNodeIsFor(indep_.get(), data));
}

int pnlCurve::sweepCount() const {
  gdmNode* d = pnlNodeSource(dep_.get());
  GdmDataSet* ds = d ? d->dataSet() : nullptr;
  return ds ? std::max(ds->sweepCount(), 0) : 0;
}

void pnlCurve::resizeFlags() {
  size_t n = static_cast<size_t>(sweepCount());
  // Flags of surviving sweeps are kept: 1, 0, 1 grown to five becomes 1, 0, 1, 0, 0, and cut to
  // two becomes 1, 0.
  if (n != flags_.size()) flags_.resize(n, 0);
}

void pnlCurve::setSelected(int sweep, bool broadcastChange) {
  if (sweep < 0)
    whole_ = 1;
  else if (sweep < static_cast<int>(flags_.size()))
    flags_[static_cast<size_t>(sweep)] = 1;
  if (broadcastChange) broadcast(pnlCurveSelection);
}

void pnlCurve::clearSelected(int sweep, bool broadcastChange) {
  if (sweep < 0)
    whole_ = 0;
  else if (sweep < static_cast<int>(flags_.size()))
    flags_[static_cast<size_t>(sweep)] = 0;
  if (broadcastChange) broadcast(pnlCurveSelection);
}

bool pnlCurve::isSelected(int sweep) const { return sweep < 0 ? whole_ != 0 : flagAt(sweep) != 0; }

int pnlCurve::selectedCount() const {
  // A whole selection counts as one and hides the sweep flags: 1, 0, 1 gives 2, but 1 once whole_
  // is set.
  if (whole_) return 1;
  int n = std::min(sweepCount(), static_cast<int>(flags_.size()));
  int sum = 0;
  for (int i = 0; i < n; ++i) sum += flags_[static_cast<size_t>(i)];
  return sum;
}

bool pnlCurve::sweepShown(int sweep) const { return pnlAnalysisSelFlagAt(source_, sweep) != 0; }

// ---- curve lists ----

bool pnlCurveList::indexOf(const pnlNode* d, const pnlNode* x, int* index) const {
  for (size_t i = 0; i < curves_.size(); ++i)
    if (curves_[i]->hasNodes(d, x)) {
      if (index) *index = static_cast<int>(i);
      return true;
    }
  return false;
}

bool pnlCurveList::find(const pnlCurve* c, int* index) const {
  // Goes by node pair, so it can find another curve object with the same nodes. This makes add
  // keep one curve per pair, while remove compares pointers.
  return c && indexOf(c->dependent(), c->independent(), index);
}

void pnlCurveList::add(pnlCurve* c) {
  if (c && !find(c)) curves_.push_back(c);
}

void pnlCurveList::removeAt(int i) {
  if (i >= 0 && i < count()) curves_.erase(curves_.begin() + i);
}

bool pnlCurveList::remove(const pnlCurve* c) {
  auto it = std::find(curves_.begin(), curves_.end(), c);
  if (it == curves_.end()) return false;
  curves_.erase(it);
  return true;
}

void pnlCurveList::selectAt(int i) {
  if (pnlCurve* c = at(i)) c->setSelected(-1);
}

void pnlCurveList::unselectAt(int i) {
  if (pnlCurve* c = at(i)) c->clearSelected(-1);
}

bool pnlCurveList::isSelectedAt(int i) const {
  pnlCurve* c = at(i);
  return c && c->isSelected(-1);
}

void pnlCurveList::unselectAll() {
  // Clears the whole-curve flags only; flags of single sweeps stay set.
  for (pnlCurve* c : curves_) c->clearSelected(-1);
}

int pnlCurveList::selectedCount() const {
  int n = 0;
  for (pnlCurve* c : curves_) n += c->isSelected(-1) ? 1 : 0;
  return n;
}

bool pnlCurveList::usesNode(const pnlNode* n) const {
  return std::any_of(curves_.begin(), curves_.end(), [&](pnlCurve* c) { return c->usesNode(n); });
}
