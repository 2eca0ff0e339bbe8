/*
 * Keeps a table of analyses against their sweeps and writes each choice straight into the
 * analysis's own flags, with a dialog as its view. A cell is a row and a column: column 0 is the
 * row's label and column c stands for sweep c - 1. Clicks reach the chooser through the dialog's
 * viewSelected(), which compares the view with the chooser's selection, applies the differences
 * and then redraws the marks from the result. Rows come and go through add, remove and publisher
 * notices, each ending in a reload of the dialog. OK and Apply only broadcast that sweeps were
 * chosen, since the flags are already set by then.
 */
#include "panel/sweepchsr.h"

#include <algorithm>
#include <cmath>

#include "kit/app.h"
#include "kit/window.h"
#include "panel/sweepvis.h"
#include "panel/title.h"
#include "panel/xyplot.h"

namespace {
constexpr const char* kPrefix = "Sweep Filter: ";
constexpr size_t kTitleLimit = 255;

// Limits the pane title to 255 bytes; the prefix is added afterwards and not counted. If byte 254
// starts a two-byte character and byte 255 continues it, n steps back to 254 and the whole
// character is dropped.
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

SweepChooser::~SweepChooser() {
  // The dialog's handlers hold a reference to this chooser, so it goes before the rest is torn
  // down.
  dialog_.reset();
  subscriberDestroy();
}

void SweepChooser::changedRows() {
  if (dialog_) dialog_->reload();
}

void SweepChooser::close() {
  open_ = false;
  if (dialog_) dialog_->close();
}

// A null pane keeps the current one, and the same pane is not subscribed to twice; either way the
// chooser is marked open and shown.
void SweepChooser::setPane(XYPlot* pane) {
  if (pane && pane != pane_) {
    if (pane_) unsubscribe(&pane_->title());
    pane_ = pane;
    subscribeTo(&pane_->title(), pnlTitleChanged);
  }
  title_ = kPrefix + (pane_ ? cut(pane_->title().text()) : std::string());
  open_ = true;
  // Without a running application only the state is updated; the dialog is made the first time it
  // can be shown.
  if (!kit::App::started()) return;
  if (!dialog_) dialog_ = std::make_unique<SweepChooserDialog>(*this);
  dialog_->reload();
  dialog_->open();
}

void SweepChooser::toggle(XYPlot* pane) {
  if (dialog_ && dialog_->isOpen())
    close();
  else
    setPane(pane);
}

void SweepChooser::notify(Subscriber* publisher, int bits) {
  // A renamed pane keeps the chooser's prefix (the title says what the dialog is for).
  if ((bits & pnlTitleChanged) && pane_ && publisher == &pane_->title()) title_ = kPrefix + cut(pane_->title().text());
  // On this bit the chooser forgets the publisher, be it a row or the pane's title. The title text
  // above is read first, while pane_ is still set.
  if (bits & 0x1) {
    auto it = std::find(rows_.begin(), rows_.end(), publisher);
    if (it != rows_.end()) {
      int row = static_cast<int>(it - rows_.begin());
      std::set<Cell> kept;
      // Later rows move up by one, so their cells must follow: when row 1 goes, cell {2, 3}
      // becomes {1, 3} and the cells of row 1 are dropped.
      for (const Cell& c : selection_)
        if (c.first != row) kept.insert(c.first > row ? Cell{c.first - 1, c.second} : c);
      selection_ = std::move(kept);
      rows_.erase(it);
    }
    if (pane_ && publisher == &pane_->title()) pane_ = nullptr;
  }
  changedRows();
}

int SweepChooser::columnCount(int row) const {
  return row >= 0 && row < rowCount() ? 1 + rows_[size_t(row)]->count() : 0;
}

// An empty text means the cell does not exist, which the dialog's drawer relies on to leave it
// blank. Sweeps are numbered from 0, so column 1 reads "0".
std::string SweepChooser::cellText(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount(row)) return {};
  const pnlAnalysisSel* s = rows_[size_t(row)];
  if (column == 0) return "D" + std::to_string(s->design()) + ":A" + std::to_string(s->analysis());
  return std::to_string(column - 1);
}

// Counts from 1 so that 0 can mean absent; callers subtract 1 and test for a negative row.
int SweepChooser::rowOf(const pnlAnalysisSel* sel) const {
  auto it = std::find(rows_.begin(), rows_.end(), sel);
  return it == rows_.end() ? 0 : static_cast<int>(it - rows_.begin()) + 1;
}

void SweepChooser::check(int row, int column) {
  if (row < 0 || row >= rowCount()) return;
  pnlAnalysisSel* s = rows_[size_t(row)];
  // Column 0 stands for the whole row here, but the label cell itself is not put in the selection.
  if (column == 0) {
    for (int c = 1; c < columnCount(row); ++c) check(row, c);
    return;
  }
  if (column >= columnCount(row)) return;
  selection_.insert({row, column});
  s->setFlag(column - 1, 1);
}

// A negative column clears the whole row, label included. Column 0 removes only the label's mark
// and leaves the sweep flags alone, unlike in check().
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
  changedRows();
}

void SweepChooser::shiftRowsAfter(int row, int by) {
  std::set<Cell> moved;
  for (const Cell& c : selection_) moved.insert(c.first > row ? Cell{c.first + by, c.second} : c);
  selection_ = std::move(moved);
}

void SweepChooser::removeAnalysis(pnlAnalysisSel* sel) {
  int r = rowOf(sel) - 1;
  if (r < 0) return;
  // columnCount() reads the row, so its cells are erased while it is still in rows_. They must
  // also be gone before the shift, or they would mix with those of the row moving into its place.
  for (int c = 0; c < columnCount(r); ++c) selection_.erase({r, c});
  rows_.erase(rows_.begin() + r);
  shiftRowsAfter(r, -1);
  unsubscribe(sel);
  changedRows();
}

// Rebuilds the row's cells from the analysis's flags, whatever its sweep count was before. Answers
// the sweep count, or 0 for an analysis not in the table.
int SweepChooser::refreshAnalysis(pnlAnalysisSel* sel) {
  int r = rowOf(sel) - 1;
  if (r < 0) return 0;
  // The old row's cells go; the new one checks what the selection shows.
  for (auto it = selection_.begin(); it != selection_.end();)
    it = it->first == r ? selection_.erase(it) : std::next(it);
  fillRow(r);
  changedRows();
  return sel->count();
}

bool SweepChooser::rowFull(int row) const {
  // A row without sweeps is never full, so its label is not marked as selected.
  if (row < 0 || row >= rowCount() || columnCount(row) < 2) return false;
  for (int c = 1; c < columnCount(row); ++c)
    if (!isSelected(row, c)) return false;
  return true;
}

void SweepChooser::toggleRow(int row) {
  if (rowFull(row))
    uncheck(row, -1);
  else
    check(row, 0);
}

void SweepChooser::setCell(int row, int column, bool on) {
  if (column < 1 || column >= columnCount(row)) return;
  if (on)
    check(row, column);
  else
    uncheck(row, column);
}

void SweepChooser::selectionChanged(const std::set<Cell>& cells) {
  // A copy, because check() and uncheck() alter selection_ while the differences are worked
  // through.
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
    // Equal counts come here too: if {1, 2} is swapped for {1, 3}, both are in the difference, the
    // first is unchecked and the second checked.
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
  close();
}

void SweepChooser::apply() { broadcast(pnlSweepsChosen); }

// ---- the dialog ----

SweepChooserDialog::SweepChooserDialog(SweepChooser& chooser) : chooser_(chooser) {
  dialog_ = kit::Dialog::load("panel.vr", "SweepChooserDialog");
  dialog_->setData(&chooser_);
  view_ = dynamic_cast<kit::ListView*>(kit::findItemByName(dialog_.get(), "SweepView"));
  if (view_) {
    view_->setData(&chooser_);
    view_->setRowSelection(false);
    view_->setSelectionMode(kit::ListView::Selection::Multiple);
    view_->onSelect([this](kit::ListView&, const kit::ListView::SelectEvent&) { viewSelected(); });
    // Each sweep a framed box as wide as its column, filled while shown; cells past a
    // row's sweeps stay blank.
    view_->setCellDrawer([this](kit::Port& port, const kit::Rect& area, kit::CellIndex cell, bool selected) {
      port.save();
      port.setColor(kit::Color::rgb(0xFF, 0xFF, 0xFF));
      port.fillRect(area);
      const std::string t = chooser_.cellText(cell.row, cell.column);
      if (t.empty()) {
        port.restore();
        return;
      }
      const size_t col = static_cast<size_t>(cell.column);
      // The box keeps to the width set in reload(): a column of 30 gives a box of 28, with the
      // text starting 5 in from the cell's left edge.
      const int w = std::min(area.width, col < widths_.size() ? widths_[col] : area.width);
      const kit::Rect box{area.x + 1, area.y + 1, std::max(w - 2, 0), std::max(area.height - 2, 0)};
      port.setColor(selected ? kit::Color::rgb(0x3C, 0x78, 0xC8) : kit::Color::rgb(0xFF, 0xFF, 0xFF));
      port.fillRect(box);
      port.setColor(kit::Color::rgb(0x80, 0x80, 0x80));
      port.setLineWidth(1);
      port.strokeRect(box);
      port.setColor(selected ? kit::Color::rgb(0xFF, 0xFF, 0xFF) : kit::Color::rgb(0, 0, 0));
      port.setFont(view_->determinedFont());
      port.drawTextInRect(kit::Rect{box.x + 4, box.y, std::max(box.width - 4, 0), box.height}, t,
                          kit::Align::Left | kit::Align::VCenter);
      port.restore();
    });
  }
  auto wire = [this](const char* name, std::function<void()> f) {
    if (auto* b = dynamic_cast<kit::Button*>(kit::findItemByName(dialog_.get(), name)))
      b->setHandler([f](kit::Button&) { f(); });
  };
  wire("OK", [this] { chooser_.ok(); });
  wire("Apply", [this] { chooser_.apply(); });
  wire("Cancel", [this] { chooser_.close(); });
}

SweepChooserDialog::~SweepChooserDialog() = default;

void SweepChooserDialog::open() {
  if (dialog_->isOpen())
    dialog_->raise();
  else
    dialog_->open();
}

void SweepChooserDialog::close() {
  if (dialog_->isOpen()) dialog_->close();
}

bool SweepChooserDialog::isOpen() const { return dialog_->isOpen(); }

void SweepChooserDialog::reload() {
  dialog_->setTitle(chooser_.title());
  if (!view_) return;
  // Keeps viewSelected() from taking the refill of the view for a click by the user.
  syncing_ = true;
  kit::CellList cells;
  int columns = 1;
  for (int r = 0; r < chooser_.rowCount(); ++r) columns = std::max(columns, chooser_.columnCount(r));
  cells.resize(chooser_.rowCount(), columns);
  // Least widths, 30 for a sweep and 60 for the label. A text 41.6 wide rounds to 42 and gives 52,
  // while one 12 wide gives 22 and stays at 30.
  std::vector<int> widths(static_cast<size_t>(columns), 30);
  widths[0] = 60;
  const kit::Font font = view_->determinedFont();
  for (int r = 0; r < chooser_.rowCount(); ++r)
    for (int c = 0; c < chooser_.columnCount(r); ++c) {
      std::string t = chooser_.cellText(r, c);
      // A column is as wide as its widest text and a margin.
      widths[static_cast<size_t>(c)] =
          std::max(widths[static_cast<size_t>(c)], static_cast<int>(std::lround(font.textWidth(t))) + 10);
      cells.setText(r, c, std::move(t));
    }
  view_->setCells(std::move(cells));
  for (int c = 0; c < columns; ++c) view_->setColumnWidth(c, widths[static_cast<size_t>(c)]);
  widths_ = std::move(widths);
  syncing_ = false;
  select();
}

// Label marks are worked out from rowFull() and not from the chooser's selection, so they cannot
// lag behind the sweeps. Callers make sure that view_ is set.
void SweepChooserDialog::select() {
  syncing_ = true;
  view_->clearSelection();
  for (const SweepChooser::Cell& c : chooser_.selection())
    if (c.second > 0) view_->select(kit::CellIndex{c.first, c.second}, true);
  // A row's label reads as selected while the whole row is shown.
  for (int r = 0; r < chooser_.rowCount(); ++r)
    if (chooser_.rowFull(r)) view_->select(kit::CellIndex{r, 0}, true);
  syncing_ = false;
}

void SweepChooserDialog::viewSelected() {
  if (syncing_ || !view_) return;
  std::set<SweepChooser::Cell> cells;
  for (const kit::CellIndex& c : view_->selection()) cells.insert({c.row, c.column});
  for (int r = 0; r < chooser_.rowCount(); ++r) {
    // A label clicked into the other state shows or hides the whole row; else each sweep
    // cell follows the view.
    if ((cells.count({r, 0}) != 0) != chooser_.rowFull(r)) {
      // The row's sweep cells in the view still show the state before the label click; comparing
      // them as well would undo the toggle, hence the continue.
      chooser_.toggleRow(r);
      continue;
    }
    for (int c = 1; c < chooser_.columnCount(r); ++c) {
      const bool on = cells.count({r, c}) != 0;
      if (on != chooser_.isSelected(r, c)) chooser_.setCell(r, c, on);
    }
  }
  // Brings the labels into line: with one sweep of a full row switched off, the view still has the
  // label selected until this redraw clears it.
  select();
}
