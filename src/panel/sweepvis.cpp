/*
 * Keeps the per-analysis sweep flags of a pane in step with the data set. A record subscribes to
 * the node it was made from and to that node's data set; a change from either ends in resizeFrom,
 * while the loss of the data set clears the stored pointer. The list owns the records and looks
 * them up by analysis and design number.
 */
#include "panel/sweepvis.h"

#include <algorithm>

#include "gdm/dataset.h"
#include "gdm/node.h"

pnlAnalysisSel::pnlAnalysisSel(gdmNode* node) {
  GdmDataSet* ds = node ? node->dataSet() : nullptr;
  if (!ds) return;
  ds_ = ds;
  analysis_ = ds->analysisNumber();
  design_ = ds->designNumber();
  flags_.assign(static_cast<size_t>(std::max(ds->sweepCount(), 0)), 1);
  subscribeTo(node, gdmEventNodeSweeps);
  // The data set too: the first node may leave (re-read without it) while others stay.
  subscribeTo(ds, gdmEventDataSetReread | gdmEventDataSetGone);
}

pnlAnalysisSel::~pnlAnalysisSel() { subscriberDestroy(); }

int pnlAnalysisSel::setFlag(int sweep, int value) {
  if (sweep >= 0 && sweep < count()) flags_[static_cast<size_t>(sweep)] = value;
  return sweep;
}

int pnlAnalysisSel::flagAt(int sweep) const {
  if (flags_.empty()) return 1;
  if (sweep < 0 || sweep >= count()) sweep = 0;
  return flags_[static_cast<size_t>(sweep)];
}

// Flags change at the end only: 1,0,1 taken to five sweeps becomes 1,0,1,1,1, and to two 1,0. The
// numbers are read again too, because find matches on them.
void pnlAnalysisSel::resizeFrom(const GdmDataSet* ds) {
  if (!ds) return;
  size_t n = static_cast<size_t>(std::max(ds->sweepCount(), 0));
  design_ = ds->designNumber();
  analysis_ = ds->analysisNumber();
  if (n != flags_.size()) flags_.resize(n, 1);
}

void pnlAnalysisSel::notify(Subscriber* publisher, int bits) {
  if (publisher == ds_ && (bits & (gdmEventDataSetGone | kPublisherGone))) {
    ds_ = nullptr;
    return;
  }
  if (bits & gdmEventNodeSweeps) {
    auto* node = dynamic_cast<gdmNode*>(publisher);
    if (node && node->dataSet()) resizeFrom(node->dataSet());
  } else if ((bits & gdmEventDataSetReread) && publisher == ds_) {
    resizeFrom(ds_);
  }
}

pnlAnalysisSel* pnlAnalysisSelList::find(const gdmNode* node) const {
  const GdmDataSet* ds = node ? node->dataSet() : nullptr;
  if (!ds) return nullptr;
  for (const auto& s : sels_)
    if (s->analysis() == ds->analysisNumber() && s->design() == ds->designNumber()) return s.get();
  return nullptr;
}

// Does not look for an existing record; call find first, since a second record with the same
// numbers stays hidden behind the first.
pnlAnalysisSel* pnlAnalysisSelList::add(gdmNode* node) {
  sels_.push_back(std::make_unique<pnlAnalysisSel>(node));
  return sels_.back().get();
}

void pnlAnalysisSelList::remove(pnlAnalysisSel* sel) {
  auto it = std::find_if(sels_.begin(), sels_.end(), [&](const auto& p) { return p.get() == sel; });
  if (it != sels_.end()) sels_.erase(it);
}
