/*
 * Turns curves and their sweeps into numbered rows and keeps a selection of those rows. Each entry
 * owns a curve cell; recount() derives the entries' first rows, and locate() turns a row number
 * back into an entry and a sweep. Because the selection is stored as row numbers, a change that
 * moves rows saves it with selectedCells() as curve and sweep pairs, changes the entries, calls
 * recount() and then reselect(). Drawing, presses and the drag payload go through cellAt(), so
 * they all rely on recount() having run after the last change.
 */
#include "panel/wavelist.h"

#include <algorithm>

#include "gdm/node.h"
#include "panel/curve.h"
#include "panel/panelist.h"
#include "panel/pnlnode.h"
#include "panel/ticks.h"
#include "panel/xyplot.h"

WaveList::WaveList(XYPlot* pane) : pnlTextDragSource(drag::kDragCurves, nullptr), pane_(pane) {}
WaveList::~WaveList() = default;

void WaveList::setMetrics(const pnlTextMetrics* m) {
  // The plot hands its metrics over again before each drawing, so an unchanged pointer returns
  // here without measuring all the texts again.
  if (m == metrics_) return;
  metrics_ = m;
  rewiden();
}

int WaveList::find(const pnlCurve* c) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].cell->curve() == c) return static_cast<int>(i);
  return -1;
}

// Without metrics the text counts as 0 wide, leaving just the margin of 30; a text 50 wide gives
// 80.
int WaveList::cellWidth(const pnlCurveCell& c) const { return (metrics_ ? metrics_->textWidth(c.text()) : 0) + 30; }

// Running totals: an expanded curve with 3 sweeps followed by a collapsed one gives first rows 0
// and 4 and a total of 5 rows.
void WaveList::recount() {
  firstRow_.resize(entries_.size());
  int r = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    firstRow_[i] = r;
    r += 1 + (entries_[i].expanded ? entries_[i].cell->childCount() : 0);
  }
  rows_ = r;
}

// A full pass, needed after a removal or a collapse because the cell that set the maximum may be
// gone. Where cells are only added, the callers raise width_ directly instead.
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
  // Rows after the insertion point move down by one, so the selection is taken as pairs before the
  // insert and turned back into row numbers after recount().
  auto keep = selectedCells();
  entries_.insert(entries_.begin() + at, std::move(e));
  recount();
  reselect(keep);
}

void WaveList::removeCurve(const pnlCurve* c) {
  int i = find(c);
  if (i < 0) return;
  auto keep = selectedCells();
  std::erase_if(keep, [c](const auto& k) { return k.first == c; });
  selected_.clear();
  entries_.erase(entries_.begin() + i);
  recount();
  rewiden();
  reselect(keep);
}

void WaveList::clear() {
  while (!entries_.empty()) removeCurve(entries_.front().cell->curve());
}

void WaveList::updateCurve(const pnlCurve* c) {
  int i = find(c);
  if (i < 0) return;
  Entry& e = entries_[size_t(i)];
  auto keep = selectedCells();
  // Sweep cells are about to be replaced, so selected sweeps of this curve are dropped from the
  // pairs and unselected below while the old rows can still be looked up. A selected curve row
  // stays selected.
  std::erase_if(keep, [c](const auto& k) { return k.first == c && k.second >= 0; });
  for (int r : selected_)
    if (pnlCurveCell* cell = cellAt(r); cell && cell->curve() == c && cell->sweep() >= 0) cell->unselect();
  selected_.clear();
  e.cell->rebuildChildren();
  if (e.cell->childCount() <= 1) e.expanded = false;
  recount();
  rewiden();
  reselect(keep);
}

// With first rows 0 and 4, row 2 gives entry 0 and sweep 1, while row 4 gives entry 1 and sweep
// -1, the curve row itself. The outputs are left unwritten when the row is out of range.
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

// Sweep cells are built on the first expansion and kept through a collapse, so expanding again
// only renumbers rows. The early returns come before any row has moved, so the selection needs no
// repair there.
bool WaveList::doubleClick(int row) {
  int e = 0, s = 0;
  if (!locate(row, &e, &s) || s >= 0) return false;
  Entry& en = entries_[size_t(e)];
  auto keep = selectedCells();
  if (en.expanded) {
    en.expanded = false;
  } else {
    if (en.cell->childCount() == 0) en.cell->rebuildChildren();
    // A single sweep has nothing to show under its curve.
    if (en.cell->childCount() <= 1) return false;
    en.expanded = true;
    for (int k = 0; k < en.cell->childCount(); ++k) width_ = std::max(width_, cellWidth(*en.cell->child(k)));
  }
  recount();
  if (!en.expanded) rewiden();
  reselect(keep);
  return true;
}

std::vector<std::pair<pnlCurve*, int>> WaveList::selectedCells() const {
  std::vector<std::pair<pnlCurve*, int>> out;
  out.reserve(selected_.size());
  for (int r : selected_)
    if (pnlCurveCell* c = cellAt(r)) out.emplace_back(c->curve(), c->sweep());
  return out;
}

// Needs first rows that are up to date, so recount() must come first. A pair whose curve is no
// longer listed is skipped; a sweep that is now hidden is unselected through its cell, or through
// the curve when that cell no longer exists.
void WaveList::reselect(const std::vector<std::pair<pnlCurve*, int>>& cells) {
  selected_.clear();
  for (const auto& [curve, sweep] : cells) {
    int i = find(curve);
    if (i < 0) continue;
    const Entry& e = entries_[size_t(i)];
    if (sweep < 0) {
      selected_.push_back(firstRow_[size_t(i)]);
    } else if (e.expanded && sweep < e.cell->childCount()) {
      selected_.push_back(firstRow_[size_t(i)] + 1 + sweep);
    } else if (pnlCurveCell* c = e.cell->child(sweep)) {
      // A sweep row that went out of sight leaves the selection.
      c->unselect();
    } else if (curve) {
      curve->clearSelected(sweep, false);
    }
  }
}

bool WaveList::isSelectedRow(int row) const {
  return std::find(selected_.begin(), selected_.end(), row) != selected_.end();
}

bool WaveList::press(const std::string& binding, int row) {
  if (!cellAt(row)) return false;
  // Works on a copy because setSelection() still needs the old rows to unselect their cells. A
  // binding other than Adjust or Extend selects just this row.
  std::vector<int> rows = selected_;
  if (binding == "Adjust") {
    auto it = std::find(rows.begin(), rows.end(), row);
    if (it != rows.end())
      rows.erase(it);
    else
      rows.push_back(row);
  } else if (binding == "Extend") {
    if (!isSelectedRow(row)) rows.push_back(row);
  } else {
    rows.assign(1, row);
  }
  setSelection(rows);
  // The pressed row's cell announces the change, even when Adjust has just taken that row out of
  // the selection.
  if (pnlCurveCell* c = cellAt(row)) c->announce();
  return true;
}

// Old cells are unselected before new ones are selected, so a row in both sets ends up selected.
// Rows out of range and repeats are skipped: 2, 2, 9 in a list of 5 rows selects row 2 once. The
// argument must not be selected_ itself, which is cleared before it is read.
void WaveList::setSelection(const std::vector<int>& rows) {
  for (int r : selected_)
    if (pnlCurveCell* c = cellAt(r)) c->unselect();
  selected_.clear();
  for (int r : rows)
    if (pnlCurveCell* c = cellAt(r); c && !isSelectedRow(r)) {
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

// A character width of 8 gives limits of 48 and 176, so a column of 200 is cut to 176. Raising the
// character width to at least 1 keeps the lower limit below the upper one, as std::clamp requires.
int WaveList::preferredWidth(int charWidth, int insets) const {
  int c = std::max(1, charWidth);
  return std::clamp(width_ + insets, 6 * c, 22 * c);
}

void WaveList::draw(kit::Port& port, const kit::Rect& r, const kit::Font& font, int lineHeight, int firstRow) {
  int lh = std::max(1, lineHeight);
  int y = r.y + r.height - lh;
  // Rows run downwards while y grows upwards. With height 50 and line height 20 they start at y
  // 30, 10 and -10; the last one is partly outside and relies on the caller's clipping.
  for (int row = std::max(0, firstRow); row < rows_ && y + lh > r.y; ++row, y -= lh) {
    pnlCurveCell* c = cellAt(row);
    if (!c) break;
    const kit::Rect cr{r.x, y, r.width, lh};
    if (isSelectedRow(row)) {
      // A sunken frame marks a selected row.
      port.save();
      port.setColor(kit::Color::rgb(0xC8, 0xD8, 0xF0));
      port.fillRect(cr);
      port.setLineWidth(1);
      port.setColor(kit::Color::rgb(0x70, 0x70, 0x70));
      port.newPath();
      port.moveTo(cr.x + 0.5, cr.y);
      port.lineTo(cr.x + 0.5, cr.top() - 0.5);
      port.lineTo(cr.right(), cr.top() - 0.5);
      port.stroke();
      port.setColor(kit::Color::rgb(0xFF, 0xFF, 0xFF));
      port.newPath();
      port.moveTo(cr.x, cr.y + 0.5);
      port.lineTo(cr.right() - 0.5, cr.y + 0.5);
      port.lineTo(cr.right() - 0.5, cr.top());
      port.stroke();
      port.restore();
    }
    c->draw(port, cr, font, std::nullopt);
  }
}

// ---- drag ----

kit::Rect WaveList::bounds() const {
  if (!pane_) return kit::Rect{};
  kit::Rect r = pane_->waveListRect();
  if (r.empty()) return r;
  r.x += pane_->rect().x;
  r.y += pane_->rect().y;
  pnlPaneList* l = pane_->paneList();
  return l ? l->toScreen(r) : r;
}

bool WaveList::beginDrag() {
  if (selected_.empty()) return false;
  pnlCurveCell* c = cellAt(selected_.front());
  imageText_ = selected_.size() == 1 && c ? c->text() : "Multiple";
  setDragText(imageText_);
  return true;
}

void WaveList::afterDrop() { payload_.reset(); }

// Built anew on each call; the pointer belongs to this object and is good until the next call or
// afterDrop(). Rows without a dependent data node are left out, but the pane's row is always
// there.
const drag::DragPayload* WaveList::payload() {
  payload_ = std::make_unique<drag::DragPayload>();
  payload_->push_back(drag::DragRow{drag::DragCell(static_cast<pnlPane*>(pane_))});
  for (int r : selected_) {
    pnlCurveCell* c = cellAt(r);
    if (!c || !c->curve()) continue;
    gdmNode* d = pnlNodeSource(c->curve()->dependent());
    gdmNode* x = pnlNodeSource(c->curve()->independent());
    if (!d) continue;
    payload_->push_back(drag::DragRow{drag::DragCell(d), drag::DragCell(c->sweep()), drag::DragCell(x)});
  }
  return payload_.get();
}

void WaveList::attach() { attachToPane(pane_); }
