// A colour chooser that stays open beside the window it serves: the user
// picks a colour and presses Apply (the window stays), OK (applies and
// closes) or Cancel (closes, nothing applied). Escape and the frame's close
// box count as Cancel. Like every window it can be placed, raised and
// rendered; the caller owns it.
#pragma once

#include <functional>
#include <string>

#include "kit/geometry.h"
#include "kit/window.h"

namespace kit {

class ColorChooserWindow : public Window {
 public:
  explicit ColorChooserWindow(const std::string& title = "Color");
  ~ColorChooserWindow() override;

  Color color() const;  // the colour shown
  void setColor(const Color& c);
  // Runs on Apply and on OK (before the window closes) with the colour shown.
  void onApply(std::function<void(const Color&)> f);
  // Runs after Cancel, Escape or the close box closed the window.
  void onCancel(std::function<void()> f);

  enum class Choice { Ok, Cancel, Apply };
  // As if the user pressed that button of the window.
  void press(Choice c);
};

}  // namespace kit
