// Where a chooser opens: beside the window of the item it serves, on its
// right, vertically centred on it and kept on the screen; on the left when the
// right side would still cover that window.
#pragma once

#include "kit/geometry.h"

namespace kit {
class Item;
class Window;
}  // namespace kit

namespace sondrx::widgets {

// The chooser's screen rectangle for a chooser of `size` beside `window`.
kit::Rect chooserPlacement(kit::Size size, const kit::Rect& window, const kit::Rect& screen);

// Shows a chooser for an item: de-iconified or raised when it is open, else
// placed beside the item's window (centred on the screen without one) and opened.
void chooserShow(kit::Window& chooser, const kit::Item* item);

}  // namespace sondrx::widgets
