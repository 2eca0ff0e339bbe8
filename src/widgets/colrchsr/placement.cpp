/*
 * Works out where a chooser window goes and shows it there. chooserShow leaves an open window in
 * its place and asks chooserPlacement for a position only when the window is about to open.
 */
#include "widgets/colrchsr/placement.h"

#include <algorithm>

#include "kit/app.h"
#include "kit/window.h"

namespace sondrx::widgets {

namespace {

// Moved (never cut) onto the screen; only what is larger than the screen shrinks.
kit::Rect keepOnScreen(kit::Rect r, const kit::Rect& screen) {
  // Shrinking comes first: std::clamp needs its lower bound no greater than its upper one, which
  // fails for a rectangle larger than the screen.
  r.width = std::min(r.width, screen.width);
  r.height = std::min(r.height, screen.height);
  r.x = std::clamp(r.x, screen.x, screen.right() - r.width);
  r.y = std::clamp(r.y, screen.y, screen.top() - r.height);
  return r;
}

bool overlaps(const kit::Rect& a, const kit::Rect& b) { return !a.intersected(b).empty(); }

}  // namespace

kit::Rect chooserPlacement(kit::Size size, const kit::Rect& window, const kit::Rect& screen) {
  int y = window.y + (window.height - size.height) / 2;
  // On a screen 1000 wide, a chooser 300 wide beside a window from 400 to 900 is pushed back from
  // 900 to 700 and overlaps it, so it goes left to 100. If the left has no room either, the
  // overlap is accepted.
  kit::Rect right = keepOnScreen(kit::Rect{window.right(), y, size.width, size.height}, screen);
  if (!overlaps(right, window)) return right;
  return keepOnScreen(kit::Rect{window.x - size.width, y, size.width, size.height}, screen);
}

void chooserShow(kit::Window& chooser, const kit::Item* item) {
  if (chooser.isOpen()) {
    chooser.deiconify();
    chooser.raise();
    return;
  }
  const kit::Window* beside = item ? item->dialog() : nullptr;
  kit::Size size = chooser.size();
  // A size of 1 or less gives nothing useful to place, so such a window is centred instead.
  if (beside && size.width > 1 && size.height > 1) {
    chooser.setRect(chooserPlacement(size, beside->rect(), kit::App::instance().screenRect()));
  } else {
    chooser.center();
  }
  chooser.open();
}

}  // namespace sondrx::widgets
