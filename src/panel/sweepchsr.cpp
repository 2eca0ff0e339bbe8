#include "panel/sweepchsr.h"

#include <algorithm>

#include "panel/sweepvis.h"
#include "panel/title.h"
#include "panel/xyplot.h"

namespace {
constexpr const char* kPrefix = "Sweep Filter: ";
constexpr size_t kTitleLimit = 255;

std::string cut(const std::string& t) {
  if (t.size() <= kTitleLimit) return t;
  size_t n = kTitleLimit;
  // Never half a UTF-8 character.
  while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) --n;
  return t.substr(0, n);
}
}  // namespace

SweepChooser::SweepChooser(XYPlot* pane) : pane_(pane) {
  if (pane_) {
    title_ = kPrefix + cut(pane_->title().text());
    subscribeTo(&pane_->title(), pnlTitleChanged);
  }
}

SweepChooser::~SweepChooser() { subscriberDestroy(); }

void SweepChooser::setPane(XYPlot* pane) {
  if (pane && pane != pane_) {
    if (pane_) unsubscribe(&pane_->title());
    pane_ = pane;
    subscribeTo(&pane_->title(), pnlTitleChanged);
  }
  title_ = kPrefix + (pane_ ? cut(pane_->title().text()) : std::string());
  open_ = true;
}

void SweepChooser::notify(Subscriber* publisher, int bits) {
  // A renamed pane keeps the chooser's prefix (the title says what the dialog is for).
  if ((bits & pnlTitleChanged) && pane_ && publisher == &pane_->title()) title_ = kPrefix + cut(pane_->title().text());
  if (bits & 0x1) {
    auto it = std::find(rows_.begin(), rows_.end(), publisher);
    if (it != rows_.end()) {
      int row = static_cast<int>(it - rows_.begin());
      std::set<Cell> kept;
      for (const Cell& c : selection_)
        if (c.first != row) kept.insert(c.first > row ? Cell{c.first - 1, c.second} : c);
      selection_ = std::move(kept);
      rows_.erase(it);
    }
    if (pane_ && publisher == &pane_->title()) pane_ = nullptr;
  }
}

int SweepChooser::columnCount(int row) const {
  return row >= 0 && row < rowCount() ? 1 + rows_[size_t(row)]->count() : 0;
}

std::string SweepChooser::cellText(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount(row)) return {};
  const pnlAnalysisSel* s = rows_[size_t(row)];
  if (column == 0) return "D" + std::to_string(s->design()) + ":A" + std::to_string(s->analysis());
  return std::to_string(column - 1);
}

int SweepChooser::rowOf(const pnlAnalysisSel* sel) const {
  auto it = std::find(rows_.begin(), rows_.end(), sel);
  return it == rows_.end() ? 0 : static_cast<int>(it - rows_.begin()) + 1;
}

void SweepChooser::check(int row, int column) {
  if (row < 0 || row >= rowCount()) return;
  pnlAnalysisSel* s = rows_[size_t(row)];
  if (column == 0) {
    for (int c = 1; c < columnCount(row); ++c) check(row, c);
    return;
  }
  if (column >= columnCount(row)) return;
  selection_.insert({row, column});
  s->setFlag(column - 1, 1);
}

void SweepChooser::uncheck(int row, int column) {
  if (row < 0 || row >= rowCount()) return;
  pnlAnalysisSel* s = rows_[size_t(row)];
  if (column < 0) {
    for (int c = 0; c < columnCount(row); ++c) {
      selection_.erase({row, c});
      if (c > 0) s->setFlag(c - 1, 0);
    }
    return;
  }
  selection_.erase({row, column});
  if (column > 0) s->setFlag(column - 1, 0);
}

void SweepChooser::fillRow(int row) {
  for (int c = 1; c < columnCount(row); ++c)
    if (rows_[size_t(row)]->flagAt(c - 1)) check(row, c);
}

void SweepChooser::addAnalysis(pnlAnalysisSel* sel) {
  if (!sel || rowOf(sel)) return;
  rows_.push_back(sel);
  subscribeTo(sel, 0x1);
  // Every sweep starts shown.
  check(rowCount() - 1, 0);
}

void SweepChooser::shiftRowsAfter(int row, int by) {
  std::set<Cell> moved;
  for (const Cell& c : selection_) moved.insert(c.first > row ? Cell{c.first + by, c.second} : c);
  selection_ = std::move(moved);
}

void SweepChooser::removeAnalysis(pnlAnalysisSel* sel) {
  int r = rowOf(sel) - 1;
  if (r < 0) return;
  for (int c = 0; c < columnCount(r); ++c) selection_.erase({r, c});
  rows_.erase(rows_.begin() + r);
  shiftRowsAfter(r, -1);
  unsubscribe(sel);
}

int SweepChooser::refreshAnalysis(pnlAnalysisSel* sel) {
  int r = rowOf(sel) - 1;
  if (r < 0) return 0;
  // The old row's cells go; the new one checks what the selection shows.
  for (auto it = selection_.begin(); it != selection_.end();)
    it = it->first == r ? selection_.erase(it) : std::next(it);
  fillRow(r);
  return sel->count();
}

void SweepChooser::selectionChanged(const std::set<Cell>& cells) {
  std::set<Cell> before = selection_;
  std::vector<Cell> changed;
  std::set_symmetric_difference(cells.begin(), cells.end(), before.begin(), before.end(), std::back_inserter(changed));
  if (cells.size() < before.size()) {
    for (const Cell& c : changed) {
      if (!cells.count(c)) uncheck(c.first, c.second);
      if (c.second == 0 || cells.size() == 1)
        uncheck(c.first, -1);
      else if (before.count({c.first, 0}))
        uncheck(c.first, 0);
    }
  } else {
    for (const Cell& c : changed) {
      if (!cells.count(c))
        uncheck(c.first, c.second);
      else if (c.second == 0)
        check(c.first, 0);
      else
        check(c.first, c.second);
    }
  }
  // Selected sweep cells the view holds are shown, the label cell stays marked as given.
  for (const Cell& c : cells)
    if (c.second == 0 && c.first < rowCount() && cells.size() >= before.size()) selection_.insert(c);
}

void SweepChooser::ok() {
  broadcast(pnlSweepsChosen);
  open_ = false;
}

void SweepChooser::apply() { broadcast(pnlSweepsChosen); }
