// Curves: one signal drawn against another in a pane, the pair of a dependent (Y) and an
// independent (X) panel node with a style, a curve index and selection flags for the whole
// curve and for each sweep. A curve follows the data nodes under it: it announces
// pnlCurveGone and deletes itself when one of them goes away, and resizes its per-sweep
// flags when the sweep count changes. Curve lists (a pane's, its legend's...) share the
// curve objects and own none of them.
#pragma once

#include <memory>
#include <vector>

#include "brdcast/subscriber.h"
#include "panel/pnlnode.h"

class pnlAnalysisSel;

constexpr int pnlCurveSelection = 0x1000;  // selection changed
constexpr int pnlCurveGone = 0x2000;       // the curve deletes itself

class pnlCurve : public Subscriber {
 public:
  // Holds one reference on each node; the style is that of index modulo 8.
  pnlCurve(pnlNode* dependent, pnlNode* independent, int index);
  // From data nodes: their panel nodes are found or made first.
  pnlCurve(gdmNode* dependent, gdmNode* independent, int index);
  ~pnlCurve() override;

  void notify(Subscriber* publisher, int bits) override;
  // The per-sweep selected flags (one per sweep of the data set, kept in step with it).
  const std::vector<int>& flags() const { return flags_; }
  int index() const { return index_; }

  pnlNode* dependent() const { return dep_.get(); }
  pnlNode* independent() const { return indep_.get(); }
  bool hasNodes(const pnlNode* d, const pnlNode* x) const { return dep_.get() == d && indep_.get() == x; }
  bool usesNode(const pnlNode* n) const { return n && (dep_.get() == n || indep_.get() == n); }
  // Either node wraps the data node.
  bool usesData(const gdmNode* data) const;
  pnlNodePref& style() { return *style_; }
  pnlAnalysisSel* source() const { return source_; }
  void setSource(pnlAnalysisSel* s) { source_ = s; }

  // The sweep count of the dependent node's data set (0 without one), computed each time.
  int sweepCount() const;
  // sweep < 0: the whole-curve flag; else that sweep's (ignored outside the flags).
  void setSelected(int sweep, bool broadcastChange = false);
  void clearSelected(int sweep, bool broadcastChange = false);
  bool isSelected(int sweep) const;
  // The whole-curve flag when set (1), else the number of selected sweeps.
  int selectedCount() const;
  // Whether the pane shows that sweep (its sweep visibility record; shown without one).
  bool sweepShown(int sweep) const;
  void changed() { broadcast(pnlCurveSelection); }
  int flagAt(int i) const { return i >= 0 && i < static_cast<int>(flags_.size()) ? flags_[size_t(i)] : 0; }

 private:
  void resizeFlags();

  pnlNodeRef dep_, indep_;
  int whole_ = 0;
  std::vector<int> flags_;
  std::unique_ptr<pnlNodePref> style_;
  pnlAnalysisSel* source_ = nullptr;
  int index_ = 0;
  bool gone_ = false;
};

// Under the names the rest of the panels use.
inline pnlNode* curveGetDependent(const pnlCurve* c) { return c->dependent(); }
inline pnlNode* curveGetIndependent(const pnlCurve* c) { return c->independent(); }
inline bool curveHasNodes(const pnlCurve* c, const pnlNode* d, const pnlNode* x) { return c->hasNodes(d, x); }
inline bool curveUsesNode(const pnlCurve* c, const pnlNode* n) { return c->usesNode(n); }
inline pnlNodePref& curveGetStyle(pnlCurve* c) { return c->style(); }
inline int curveSweepCount(const pnlCurve* c) { return c->sweepCount(); }
inline bool curveSweepShown(const pnlCurve* c, int sweep) { return c->sweepShown(sweep); }

class pnlCurveList {
 public:
  int count() const { return static_cast<int>(curves_.size()); }
  pnlCurve* at(int i) const { return i >= 0 && i < count() ? curves_[static_cast<size_t>(i)] : nullptr; }
  // True and the first row holding the pair.
  bool indexOf(const pnlNode* d, const pnlNode* x, int* index = nullptr) const;
  bool find(const pnlCurve* c, int* index = nullptr) const;
  // Appends unless the pair is listed already.
  void add(pnlCurve* c);
  void removeAt(int i);
  bool remove(const pnlCurve* c);
  void selectAt(int i);
  void unselectAt(int i);
  bool isSelectedAt(int i) const;
  void unselectAll();
  int selectedCount() const;
  bool usesNode(const pnlNode* n) const;
  const std::vector<pnlCurve*>& curves() const { return curves_; }

 private:
  std::vector<pnlCurve*> curves_;
};
