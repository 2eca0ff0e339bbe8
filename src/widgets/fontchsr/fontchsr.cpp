/*
 * A chosen font goes from the modal kit chooser through apply(), which keeps it as the starting
 * font for the next show() before passing it to the item and the callback.
 */
#include "widgets/fontchsr/fontchsr.h"

#include "kit/window.h"

namespace sondrx::widgets {

FontChooser::FontChooser() = default;

void FontChooser::attach(kit::Item* item) {
  item_ = item;
  if (item) font_ = item->determinedFont();
}

std::optional<kit::Font> FontChooser::show() {
  shown_ = true;
  std::optional<kit::Font> chosen = kit::chooseFont(font_, title_);
  shown_ = false;
  if (chosen) {
    apply(*chosen);
  } else if (onClose_) {
    onClose_();
  }
  return chosen;
}

void FontChooser::apply(const kit::Font& f) {
  font_ = f;
  if (item_) item_->setFont(f);
  if (onApply_) onApply_(f);
}

}  // namespace sondrx::widgets
