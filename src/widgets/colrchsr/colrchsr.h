// ColorChooser: the colour chooser of the preferences, attached to an item
// whose background colour it shows and sets. Apply (and OK) in the chooser
// set the attached item's background colour, then run the apply callback;
// Cancel and the close box run the close callback. The kit's chooser window
// is made on first use and opens beside the attached item's window.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kit/colorchooser.h"

namespace sondrx::widgets {

class ColorChooser {
 public:
  ColorChooser();
  ~ColorChooser();
  ColorChooser(const ColorChooser&) = delete;
  ColorChooser& operator=(const ColorChooser&) = delete;

  // The chooser serves this item from now on: it stays in front of the
  // item's window and starts from the item's background colour. Null detaches.
  void attach(kit::Item* item);
  kit::Item* attached() const { return item_; }
  // Shows the chooser: raised when open, else placed beside the item's window and opened.
  void run();
  void hide();
  bool isShown() const;
  void setTitle(const std::string& t);
  const std::string& title() const { return title_; }
  void setApplyCallback(std::function<void(kit::Item&, const kit::Color&)> f) { onApply_ = std::move(f); }
  void setCloseCallback(std::function<void()> f) { onClose_ = std::move(f); }
  // Applies a colour as the chooser's Apply does.
  void apply(const kit::Color& c);

  // The kit's window (made now when it was not yet).
  kit::ColorChooserWindow& window();

 private:
  std::unique_ptr<kit::ColorChooserWindow> window_;
  kit::Item* item_ = nullptr;
  std::string title_ = "Color Preference Chooser";
  std::function<void(kit::Item&, const kit::Color&)> onApply_;
  std::function<void()> onClose_;
};

}  // namespace sondrx::widgets
