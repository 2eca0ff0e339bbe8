// Sweep visibility records: for each analysis whose curves a pane shows, which of its sweeps
// are drawn. The curves of one analysis in a pane share the record; the sweep chooser edits
// it, the drawing reads it. It follows the data set's sweep count after a re-read: new sweeps
// are shown, the user's choice for the old ones stays.
#pragma once

#include <memory>
#include <vector>

#include "brdcast/subscriber.h"

class gdmNode;
class GdmDataSet;

class pnlAnalysisSel : public Subscriber {
 public:
  // Every sweep of the node's data set shown; no sweeps when the node has no data set.
  explicit pnlAnalysisSel(gdmNode* node);
  ~pnlAnalysisSel() override;

  int analysis() const { return analysis_; }
  int design() const { return design_; }
  int count() const { return static_cast<int>(flags_.size()); }
  const std::vector<int>& flags() const { return flags_; }
  // Stores the value for 0 <= sweep < count; answers the sweep.
  int setFlag(int sweep, int value);
  // The flag of a sweep; an index at or beyond the count reads sweep 0's; 1 without sweeps.
  int flagAt(int sweep) const;
  int addUser() { return ++users_; }
  int removeUser() { return users_ > 0 ? --users_ : 0; }
  int users() const { return users_; }
  // Takes the data set's sweep count: kept flags stay, new ones are 1.
  void resizeFrom(const GdmDataSet* ds);

  void notify(Subscriber* publisher, int bits) override;

 private:
  int analysis_ = 0;
  int design_ = 0;
  std::vector<int> flags_;
  int users_ = 0;
  GdmDataSet* ds_ = nullptr;  // cleared when it goes
};

// A pane's records, in the order they were added; owned.
class pnlAnalysisSelList {
 public:
  // The first record of the node's data set (its analysis and design); null when none.
  pnlAnalysisSel* find(const gdmNode* node) const;
  pnlAnalysisSel* add(gdmNode* node);
  // Deletes the record when it is in the list.
  void remove(pnlAnalysisSel* sel);
  int count() const { return static_cast<int>(sels_.size()); }
  pnlAnalysisSel* at(int i) const { return i >= 0 && i < count() ? sels_[static_cast<size_t>(i)].get() : nullptr; }

 private:
  std::vector<std::unique_ptr<pnlAnalysisSel>> sels_;
};

inline pnlAnalysisSel* pnlAnalysisSelFind(const pnlAnalysisSelList& l, const gdmNode* node) { return l.find(node); }
inline pnlAnalysisSel* pnlAnalysisSelAdd(pnlAnalysisSelList& l, gdmNode* node) { return l.add(node); }
inline void pnlAnalysisSelRemove(pnlAnalysisSelList& l, pnlAnalysisSel* s) { l.remove(s); }
inline int pnlAnalysisSelFlagAt(const pnlAnalysisSel* s, int sweep) { return s ? s->flagAt(sweep) : 1; }
inline int pnlAnalysisSelSetFlag(pnlAnalysisSel* s, int sweep, int v) { return s ? s->setFlag(sweep, v) : sweep; }
