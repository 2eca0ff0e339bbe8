/*
 * Ties one kit colour window to one item at a time: attach loads the item's colour into the
 * window, and apply writes the chosen colour back.
 */
#include "widgets/colrchsr/colrchsr.h"

#include "kit/window.h"
#include "widgets/colrchsr/placement.h"

namespace sondrx::widgets {

ColorChooser::ColorChooser() = default;

ColorChooser::~ColorChooser() = default;

kit::ColorChooserWindow& ColorChooser::window() {
  if (!window_) {
    window_ = std::make_unique<kit::ColorChooserWindow>(title_);
    window_->onApply([this](const kit::Color& c) { apply(c); });
    // The callback is looked up when Cancel happens, so one set after the window was made still
    // runs.
    window_->onCancel([this] {
      if (onClose_) onClose_();
    });
  }
  return *window_;
}

void ColorChooser::attach(kit::Item* item) {
  item_ = item;
  // Detaching returns before window(), so it never makes a window just to drop an item.
  if (!item) return;
  kit::ColorChooserWindow& w = window();
  w.setOwner(item->dialog());
  w.setColor(item->determinedBackground());
}

void ColorChooser::run() { chooserShow(window(), item_); }

void ColorChooser::hide() {
  if (window_) window_->close();
}

bool ColorChooser::isShown() const { return window_ && window_->isOpen(); }

void ColorChooser::setTitle(const std::string& t) {
  title_ = t;
  if (window_) window_->setTitle(t);
}

void ColorChooser::apply(const kit::Color& c) {
  if (!item_) return;
  kit::Item& item = *item_;
  // The colour is set before the callback runs, so the callback finds it already on the item.
  item.setBackground(c);
  if (onApply_) onApply_(item, c);
}

}  // namespace sondrx::widgets
