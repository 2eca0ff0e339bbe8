// Test seams: answered notices, synthesised input, pictures of windows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kit/app.h"
#include "kit/geometry.h"
#include "kit/window.h"

namespace kit::test {

// Starts the App (foreground, offscreen) when not yet started; answers it.
App& app();

// Notices are answered by `f` (given the text; answers 0, 1 or 2) instead of
// being shown; an empty function restores real notices.
void answerNotices(std::function<int(const std::string&)> f);
// Texts of the notices shown or answered so far.
const std::vector<std::string>& noticesSeen();
void clearNoticesSeen();

// The colour and font choosers are answered by these (given the initial
// value; nothing means cancelled); empty functions restore the real dialogs.
void answerColorChooser(std::function<std::optional<Color>(const Color&)> f);
void answerFontChooser(std::function<std::optional<Font>(const Font&)> f);

// Synthesised pointer input at a point of an item (item coordinates, y up)
// or of a window (window coordinates). Delivered through the real event path.
void press(Item& item, Point p, int button = 1, unsigned modifiers = 0, int clickCount = 1);
void release(Item& item, Point p, int button = 1, unsigned modifiers = 0);
void move(Item& item, Point p, bool buttonDown = false);
void click(Item& item, Point p, int button = 1, unsigned modifiers = 0);
void doubleClick(Item& item, Point p, int button = 1);
void press(Window& w, Point p, int button = 1, unsigned modifiers = 0, int clickCount = 1);
void release(Window& w, Point p, int button = 1, unsigned modifiers = 0);
void move(Window& w, Point p, bool buttonDown = false);
// A key press and release (kit key code, or a character) to an item.
void key(Item& item, int keyCode, unsigned modifiers = 0);
void type(Item& item, const std::string& text);

// As if the user pressed the button of the notice on screen that answers
// `answer` (0 OK, 1 Cancel, 2 third); false when no notice is shown.
bool pressNoticeButton(int answer = 0);
// As if the user pressed the window frame's close box.
void requestClose(Window& w);

// Renders a window to a PNG file; false on failure.
bool renderToPng(Window& w, const std::string& path);

// Popup menus are answered by `f` (given the menu and the screen point; answers the entry
// to choose, which then runs, or null for none) instead of being shown; an empty function
// restores real popups.
void answerPopupMenus(std::function<MenuEntry*(Menu&, Point)> f);
// A picture of a menu as it shows when popped up (its entries' current titles and states).
Image renderMenu(Menu& m);

}  // namespace kit::test
