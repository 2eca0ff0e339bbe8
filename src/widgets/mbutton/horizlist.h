// "vcontainerHorizListview": a container holding a one-row list view between a left and a
// right arrow button. The arrows scroll the list a column at a time; the container lays the
// three out whenever its size changes.
#pragma once

#include <any>
#include <string>

#include "kit/window.h"
#include "widgets/mbutton/mbutton.h"

namespace sondrx::widgets {

class HorizListView {
 public:
  // Builds the list and the arrows into the container (done by the kind's set-up).
  static void build(kit::Container& container);
  // The wrapper over a container so built (null items when it is not one).
  explicit HorizListView(kit::Container& container);

  kit::ListView* list() const { return list_; }
  ArrowButton* left() const { return left_; }
  ArrowButton* right() const { return right_; }
  // Puts a value into column n of the single row.
  void setCell(int column, const std::string& text, std::any value = {});
  void scrollLeft();
  void scrollRight();
  // Lays the list and the arrows out in the container's current size.
  void layout();

 private:
  kit::Container& box_;
  kit::ListView* list_ = nullptr;
  ArrowButton* left_ = nullptr;
  ArrowButton* right_ = nullptr;
};

}  // namespace sondrx::widgets
