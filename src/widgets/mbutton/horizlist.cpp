/*
 * Puts a one-row list between two arrow buttons in a container and keeps the three arranged as the
 * container changes size. The wrapper holds no state beyond pointers that its constructor looks up
 * by child name, so a short-lived one can be made from the container wherever it is needed. A
 * container without these children yields null pointers, which the scrolling, cell and layout
 * methods check before acting.
 */
#include "widgets/mbutton/horizlist.h"

#include <algorithm>
#include <cmath>

namespace sondrx::widgets {

namespace {
const char* const kList = "horizList";
const char* const kLeft = "buttonLeft";
const char* const kRight = "buttonRight";
}  // namespace

void HorizListView::build(kit::Container& box) {
  auto list = kit::ListView::create(kList);
  list->setSelectionMode(kit::ListView::Selection::Single);
  list->setRowSelection(false);
  list->setScrollBarsShown(false);  // the arrows scroll it
  box.add(std::move(list));
  box.add(std::make_unique<ArrowButton>(kLeft, ArrowButton::Direction::Left));
  box.add(std::make_unique<ArrowButton>(kRight, ArrowButton::Direction::Right));
  HorizListView view(box);
  // Captures the container and not the local view, which is gone when build returns; each click
  // makes a new wrapper.
  view.left_->setHandler([&box](DrawnButton&) { HorizListView(box).scrollLeft(); });
  view.right_->setHandler([&box](DrawnButton&) { HorizListView(box).scrollRight(); });
  box.onResize([](kit::Container& c) { HorizListView(c).layout(); });
  view.layout();
}

HorizListView::HorizListView(kit::Container& box) : box_(box) {
  list_ = dynamic_cast<kit::ListView*>(box.findChild(kList));
  left_ = dynamic_cast<ArrowButton*>(box.findChild(kLeft));
  right_ = dynamic_cast<ArrowButton*>(box.findChild(kRight));
}

void HorizListView::setCell(int column, const std::string& text, std::any value) {
  if (!list_ || column < 0) return;
  kit::Cell& c = list_->editCells().at(0, column);
  c.text = text;
  c.value = std::move(value);
  list_->refresh();
  layout();
}

void HorizListView::scrollLeft() {
  if (list_) list_->scrollToColumn(std::max(0, list_->firstVisibleColumn() - 1));
}

void HorizListView::scrollRight() {
  // A list of one column has nowhere to go.
  if (list_ && list_->cells().columns() != 1) list_->scrollToColumn(list_->firstVisibleColumn() + 1);
}

// Works in the container's own coordinates. A box of 200 by 22 gives a list 154 wide and 20 high
// at x 23, with arrows 17 wide at x 6 and x 177.
void HorizListView::layout() {
  if (!list_ || !left_ || !right_) return;
  kit::Rect r = box_.rect();
  // The list: the container's width less twice its height, inset by 1, centred.
  int lw = std::max(1, r.width - 2 * r.height - 2), lh = std::max(1, r.height - 2);
  int lx = (r.width - lw) / 2;
  list_->setRect(kit::Rect{lx, 1, lw, lh});
  list_->setRowHeight(lh);
  int column = static_cast<int>(std::ceil(list_->determinedFont().lineHeight())) * 3;
  // An empty list still gets a width for column 0.
  for (int c = 0; c < std::max(1, list_->cells().columns()); ++c) list_->setColumnWidth(c, column);
  int aw = static_cast<int>(std::lround(0.85 * lh));
  left_->setRect(kit::Rect{lx - aw, 1, aw, lh});
  right_->setRect(kit::Rect{lx + lw, 1, aw, lh});
}

}  // namespace sondrx::widgets
