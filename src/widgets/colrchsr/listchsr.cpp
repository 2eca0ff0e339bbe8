/*
 * Runs a dialog around a single-selection list and hands the selected row to the attached swatch
 * button. The constructor loads the dialog, sizes it and wires its controls, which lead to apply
 * or hide. Subclasses supply the row texts, the row drawing and what a row does to a button. The
 * selection lives in the list itself, and apply reads it at the moment it is needed.
 */
#include "widgets/colrchsr/listchsr.h"

#include <algorithm>

#include "kit/exception.h"
#include "widgets/colrchsr/placement.h"
#include "widgets/colrchsr/swatch.h"

namespace sondrx::widgets {

namespace {
template <class T>
T& need(kit::Dialog& d, const std::string& name) {
  T* t = d.find<T>(name);
  // A missing item stops construction here, so the pointers and references taken from the dialog
  // need no null checks later.
  if (!t) throw kit::ResourceError("Dialog \"" + d.name() + "\" has no item \"" + name + "\".");
  return *t;
}
}  // namespace

ListChooser::ListChooser(const std::string& resourceFile, int rows) : rows_(rows) {
  dialog_ = kit::Dialog::load(resourceFile, "SymbolEditor");
  list_ = &need<kit::ListView>(*dialog_, "Symbol List");
  list_->setSelectionMode(kit::ListView::Selection::Single);
  list_->setColumnWidth(0, kColumnWidth);
  list_->setRowHeight(kRowHeight);
  // Every row in sight, no empty space below them.
  list_->setMinimumSize(kit::Size{kColumnWidth * 2, kRowHeight * rows + 4});
  list_->setCellDrawer([this](kit::Port& port, const kit::Rect& area, kit::CellIndex cell, bool) {
    // Cells outside the known rows are skipped, so a subclass's drawRow gets an index from 0 to
    // rows_ - 1 only.
    if (cell.row >= 0 && cell.row < rows_) drawRow(port, area, cell.row);
  });
  list_->onSelect([this](kit::ListView&, const kit::ListView::SelectEvent& e) {
    // The event only triggers the apply; the row given to the button is the list's selection, not
    // e.cell.row.
    if (e.clickCount >= 2 && e.cell.row >= 0) apply(true);
  });
  need<kit::Button>(*dialog_, "OK").setHandler([this](kit::Button&) { apply(true); });
  need<kit::Button>(*dialog_, "Apply").setHandler([this](kit::Button&) { apply(false); });
  need<kit::Button>(*dialog_, "Cancel").setHandler([this](kit::Button&) { hide(); });
  dialog_->setCloseHandler([this](kit::Window&) { hide(); });
  // As tall as its rows and buttons: the list's own preferred height would leave blank rows.
  kit::Size button = need<kit::Button>(*dialog_, "OK").naturalSize();
  kit::Size natural = dialog_->root().naturalSize();
  // With 8 rows and a button 24 high the height is 136 + 4 + 24 + 16 + 6 = 186; the width is at
  // least 200.
  dialog_->resize(
      kit::Size{std::max(natural.width, kColumnWidth * 4), kRowHeight * rows + 4 + button.height + 2 * 8 + 6});
}

ListChooser::~ListChooser() = default;

// Calls the pure virtual rowText, which cannot be reached from this class's own constructor, so
// the subclass has to start it.
void ListChooser::build() {
  kit::CellList cells;
  for (int r = 0; r < rows_; ++r) cells.appendRow({rowText(r)});
  list_->setCells(std::move(cells));
}

void ListChooser::attach(SwatchButton* item) {
  item_ = item;
  dialog_->setOwner(item ? item->dialog() : nullptr);
}

void ListChooser::show() { chooserShow(*dialog_, item_); }

void ListChooser::hide() { dialog_->close(); }

bool ListChooser::isShown() const { return dialog_->isOpen(); }

int ListChooser::selectedRow() const {
  auto rows = list_->selectedRows();
  return rows.empty() ? -1 : rows.front();
}

void ListChooser::selectRow(int row) {
  if (row < 0 || row >= rows_) {
    list_->clearSelection();
  } else {
    list_->selectRows({row});
    list_->scrollTo(row);
  }
}

void ListChooser::apply(bool close) {
  int row = selectedRow();
  if (item_ && row >= 0) {
    applyRow(*item_, row);
    if (onApply_) onApply_(*item_);
  }
  if (close) hide();
}

}  // namespace sondrx::widgets
