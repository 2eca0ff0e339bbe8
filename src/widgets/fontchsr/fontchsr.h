// FontChooser: the font chooser of the preferences, attached to an item whose
// font it shows and sets. Applying sets the attached item's font, then runs
// the apply callback; closing without a choice runs the close callback.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "kit/font.h"

namespace kit {
class Item;
}

namespace sondrx::widgets {

class FontChooser {
 public:
  FontChooser();
  // The chooser starts from the item's font; null detaches.
  void attach(kit::Item* item);
  kit::Item* attached() const { return item_; }
  // Shows the chooser (modal); answers the chosen font, or nothing when cancelled.
  std::optional<kit::Font> show();
  bool isShown() const { return shown_; }
  void setTitle(std::string t) { title_ = std::move(t); }
  const std::string& title() const { return title_; }
  const kit::Font& font() const { return font_; }
  void setFont(const kit::Font& f) { font_ = f; }
  void setApplyCallback(std::function<void(const kit::Font&)> f) { onApply_ = std::move(f); }
  void setCloseCallback(std::function<void()> f) { onClose_ = std::move(f); }
  void apply(const kit::Font& f);

 private:
  kit::Item* item_ = nullptr;
  kit::Font font_;
  std::string title_ = "Font Preference Chooser";
  bool shown_ = false;
  std::function<void(const kit::Font&)> onApply_;
  std::function<void()> onClose_;
};

}  // namespace sondrx::widgets
