/*
 * Turns a mouse button and its modifier bits into a binding name; with the left button, Shift wins
 * over Control.
 */
#include "kit/event.h"

namespace kit {

std::string bindingFor(int button, unsigned modifiers) {
  switch (button) {
    case 1:
      if (modifiers & mod::Shift) return "Extend";
      if (modifiers & mod::Control) return "Adjust";
      return "Select";
    case 2:
      return "Drag";
    case 3:
      return "Menu";
    default:
      return "";
  }
}

}  // namespace kit
