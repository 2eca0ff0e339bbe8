#include "panel/wavelist.h"

#include <algorithm>

#include "panel/curve.h"
#include "panel/ticks.h"

WaveList::WaveList(XYPlot* pane) : pane_(pane) {}
WaveList::~WaveList() = default;

void WaveList::setMetrics(const pnlTextMetrics* m) {
  if (m == metrics_) return;
  metrics_ = m;
  rewiden();
}

int WaveList::find(const pnlCurve* c) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].cell->curve() == c) return static_cast<int>(i);
  return -1;
}

int WaveList::cellWidth(const pnlCurveCell& c) const { return (metrics_ ? metrics_->textWidth(c.text()) : 0) + 30; }

void WaveList::recount() {
  firstRow_.resize(entries_.size());
  int r = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    firstRow_[i] = r;
    r += 1 + (entries_[i].expanded ? entries_[i].cell->childCount() : 0);
  }
  rows_ = r;
}

void WaveList::rewiden() {
  int w = 30;
  for (const Entry& e : entries_) {
    w = std::max(w, cellWidth(*e.cell));
    // Sweep texts only count while shown.
    if (e.expanded)
      for (int s = 0; s < e.cell->childCount(); ++s) w = std::max(w, cellWidth(*e.cell->child(s)));
  }
  width_ = w;
}

void WaveList::addCurve(pnlCurve* c, int position) {
  if (!c) return;
  int limit = position < 0 ? curveCount() : std::min(position, curveCount());
  for (int i = 0; i < limit; ++i)
    if (entries_[size_t(i)].cell->curve() == c) return;
  if (position < 0 && find(c) >= 0) return;
  Entry e;
  e.cell = std::make_unique<pnlCurveCell>(c, 0);
  width_ = std::max(width_, cellWidth(*e.cell));
  int at = position < 0 ? curveCount() : std::min(position, curveCount());
  entries_.insert(entries_.begin() + at, std::move(e));
  selected_.clear();
  recount();
}

void WaveList::removeCurve(const pnlCurve* c) {
  int i = find(c);
  if (i < 0) return;
  entries_.erase(entries_.begin() + i);
  selected_.clear();
  recount();
  rewiden();
}

void WaveList::clear() {
  while (!entries_.empty()) removeCurve(entries_.front().cell->curve());
}

void WaveList::updateCurve(const pnlCurve* c) {
  int i = find(c);
  if (i < 0) return;
  Entry& e = entries_[size_t(i)];
  e.cell->rebuildChildren();
  if (e.cell->childCount() <= 1) e.expanded = false;
  selected_.clear();
  recount();
  rewiden();
}

bool WaveList::locate(int row, int* entry, int* sweep) const {
  if (row < 0 || row >= rows_) return false;
  // The last entry whose first row is at or before the row.
  auto it = std::upper_bound(firstRow_.begin(), firstRow_.end(), row);
  int i = static_cast<int>(it - firstRow_.begin()) - 1;
  *entry = i;
  *sweep = row - firstRow_[size_t(i)] - 1;
  return true;
}

pnlCurveCell* WaveList::cellAt(int row) const {
  int e = 0, s = 0;
  if (!locate(row, &e, &s)) return nullptr;
  const Entry& en = entries_[size_t(e)];
  return s < 0 ? en.cell.get() : en.cell->child(s);
}

bool WaveList::isSweepRow(int row) const {
  int e = 0, s = 0;
  return locate(row, &e, &s) && s >= 0;
}

bool WaveList::expanded(const pnlCurve* c) const {
  int i = find(c);
  return i >= 0 && entries_[size_t(i)].expanded;
}

bool WaveList::doubleClick(int row) {
  int e = 0, s = 0;
  if (!locate(row, &e, &s) || s >= 0) return false;
  Entry& en = entries_[size_t(e)];
  if (en.expanded) {
    en.expanded = false;
  } else {
    if (en.cell->childCount() == 0) en.cell->rebuildChildren();
    // A single sweep has nothing to show under its curve.
    if (en.cell->childCount() <= 1) return false;
    en.expanded = true;
    for (int k = 0; k < en.cell->childCount(); ++k) width_ = std::max(width_, cellWidth(*en.cell->child(k)));
  }
  selected_.clear();
  recount();
  if (!en.expanded) rewiden();
  return true;
}

void WaveList::setSelection(const std::vector<int>& rows) {
  for (int r : selected_)
    if (pnlCurveCell* c = cellAt(r)) c->unselect();
  selected_.clear();
  for (int r : rows)
    if (pnlCurveCell* c = cellAt(r)) {
      c->select();
      selected_.push_back(r);
    }
}

std::vector<gdmNode*> WaveList::payloadNodes() const {
  std::vector<gdmNode*> nodes;
  for (int r : selected_) {
    pnlCurveCell* c = cellAt(r);
    if (c && c->curve() && c->curve()->dependent() && c->curve()->dependent()->source())
      nodes.push_back(c->curve()->dependent()->source());
  }
  return nodes;
}

int WaveList::preferredWidth(int charWidth, int insets) const {
  int c = std::max(1, charWidth);
  return std::clamp(width_ + insets, 6 * c, 22 * c);
}

void WaveList::draw(kit::Port& port, const kit::Rect& r, const kit::Font& font, int lineHeight, int firstRow) {
  int lh = std::max(1, lineHeight);
  int y = r.y + r.height - lh;
  for (int row = std::max(0, firstRow); row < rows_ && y + lh > r.y; ++row, y -= lh) {
    pnlCurveCell* c = cellAt(row);
    if (!c) break;
    c->draw(port, kit::Rect{r.x, y, r.width, lh}, font, std::nullopt);
  }
}
