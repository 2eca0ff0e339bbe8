/*
 * Drives kit windows and items as a user would, for tests. Pointer calls go through sendMouse(),
 * which picks the widget under the point, while key() and requestClose() build their own Qt
 * events. All of these use QApplication::sendEvent, which returns after the handlers have run, so
 * a test can check the outcome on its next line. The answerers and the notice log are shared state
 * reached by reference through the accessors declared below; what one test installs or logs is
 * still there for the next until it is replaced or cleared.
 */
#include "kit/testing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>

#include "kit/window_private.h"

namespace kit {
namespace test {

std::function<int(const std::string&)>& noticeAnswerer();
std::vector<std::string>& noticeLog();

std::function<std::optional<Color>(const Color&)>& colorAnswerer();
std::function<MenuEntry*(Menu&, Point)>& popupAnswerer();
std::function<std::optional<Font>(const Font&)>& fontAnswerer();

App& app() { return App::ensureStarted(); }

void answerColorChooser(std::function<std::optional<Color>(const Color&)> f) { colorAnswerer() = std::move(f); }
void answerFontChooser(std::function<std::optional<Font>(const Font&)> f) { fontAnswerer() = std::move(f); }

void answerNotices(std::function<int(const std::string&)> f) { noticeAnswerer() = std::move(f); }
void answerPopupMenus(std::function<MenuEntry*(Menu&, Point)> f) { popupAnswerer() = std::move(f); }

Image renderMenu(Menu& m) {
  // Without a Qt menu behind it, the result is an empty Image rather than an error.
  QMenu* q = m.impl()->menu;
  if (!q) return Image{};
  // Style and size must be settled before sizeHint() is read, since the hint sets both the
  // picture's size and the menu's.
  q->ensurePolished();
  q->adjustSize();
  QImage img(q->sizeHint(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so areas the menu leaves unpainted would show garbage
  // without this fill.
  img.fill(Qt::transparent);
  q->resize(q->sizeHint());
  q->render(&img);
  return fromQImage(img);
}
const std::vector<std::string>& noticesSeen() { return noticeLog(); }
void clearNoticesSeen() { noticeLog().clear(); }

namespace {

Qt::MouseButton qtButton(int b) {
  switch (b) {
    case 1:
      return Qt::LeftButton;
    case 2:
      return Qt::MiddleButton;
    case 3:
      return Qt::RightButton;
    default:
      return Qt::NoButton;
  }
}

Qt::KeyboardModifiers qtMods(unsigned m) {
  Qt::KeyboardModifiers out;
  if (m & mod::Shift) out |= Qt::ShiftModifier;
  if (m & mod::Control) out |= Qt::ControlModifier;
  if (m & mod::Alt) out |= Qt::AltModifier;
  if (m & mod::Meta) out |= Qt::MetaModifier;
  return out;
}

// Sends a mouse event to the deepest widget under a point of `w` (kit coordinates of w).
void sendMouse(QWidget* w, Point p, QEvent::Type type, int button, unsigned modifiers, bool buttonDown) {
  // An item or window with no widget swallows the input silently; the test gets no error.
  if (!w) return;
  // The y axis is flipped with the height of `w`, not of the child found next, because `p` is
  // given in the coordinates of `w`.
  QPoint q(p.x, Flip{w->height()}.pixel(p.y));
  // childAt() gives null when no child lies there, also for points outside `w`; the event then
  // goes to `w` itself.
  QWidget* target = w->childAt(q);
  if (!target) target = w;
  QPoint local = target->mapFrom(w, q);
  QPoint global = target->mapToGlobal(local);
  Qt::MouseButton b = qtButton(button);
  Qt::MouseButtons held;
  // Qt's buttons() is the state after the event: a press includes its own button, a release does
  // not. So `held` stays empty for a release and for a move with no button down.
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
      (type == QEvent::MouseMove && buttonDown))
    held = b == Qt::NoButton ? Qt::LeftButton : b;
  // In Qt a move has no causing button, so button() is NoButton and a drag shows up through `held`
  // alone.
  QMouseEvent e(type, QPointF(local), QPointF(local), QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : b,
                held, qtMods(modifiers));
  QApplication::sendEvent(target, &e);
}

QWidget* widgetOf(Item& item) { return item.impl()->w; }
QWidget* widgetOf(Window& w) { return w.impl()->w; }

}  // namespace

void press(Item& item, Point p, int button, unsigned modifiers, int clickCount) {
  // Any count from 2 up becomes one double-click event, so 3 acts like 2.
  sendMouse(widgetOf(item), p, clickCount >= 2 ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, button,
            modifiers, true);
}
void release(Item& item, Point p, int button, unsigned modifiers) {
  sendMouse(widgetOf(item), p, QEvent::MouseButtonRelease, button, modifiers, false);
}
void move(Item& item, Point p, bool buttonDown) {
  sendMouse(widgetOf(item), p, QEvent::MouseMove, buttonDown ? 1 : 0, 0, buttonDown);
}
void click(Item& item, Point p, int button, unsigned modifiers) {
  press(item, p, button, modifiers, 1);
  release(item, p, button, modifiers);
}
void doubleClick(Item& item, Point p, int button) {
  // Follows the order Qt delivers: press, release, double-click, release. The second press is
  // replaced by the double-click event.
  click(item, p, button, 0);
  press(item, p, button, 0, 2);
  release(item, p, button, 0);
}
void press(Window& w, Point p, int button, unsigned modifiers, int clickCount) {
  sendMouse(widgetOf(w), p, clickCount >= 2 ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, button, modifiers,
            true);
}
void release(Window& w, Point p, int button, unsigned modifiers) {
  sendMouse(widgetOf(w), p, QEvent::MouseButtonRelease, button, modifiers, false);
}
void move(Window& w, Point p, bool buttonDown) {
  sendMouse(widgetOf(w), p, QEvent::MouseMove, buttonDown ? 1 : 0, 0, buttonDown);
}

namespace {
int qtKey(int code) {
  switch (code) {
    case key::Escape:
      return Qt::Key_Escape;
    case key::Return:
      return Qt::Key_Return;
    case key::Enter:
      return Qt::Key_Enter;
    case key::Tab:
      return Qt::Key_Tab;
    case key::Backspace:
      return Qt::Key_Backspace;
    case key::Delete:
      return Qt::Key_Delete;
    case key::Left:
      return Qt::Key_Left;
    case key::Up:
      return Qt::Key_Up;
    case key::Right:
      return Qt::Key_Right;
    case key::Down:
      return Qt::Key_Down;
    case key::PageUp:
      return Qt::Key_PageUp;
    case key::PageDown:
      return Qt::Key_PageDown;
    case key::Home:
      return Qt::Key_Home;
    case key::End:
      return Qt::Key_End;
    default:
      break;
  }
  // Twelve function keys map by offset: key::F1 + 4 becomes Qt::Key_F5.
  if (code >= key::F1 && code < key::F1 + 12) return Qt::Key_F1 + (code - key::F1);
  // Qt numbers letter keys by their capitals, so 'c' (99) becomes 67, Qt::Key_C. The case survives
  // in the event's text.
  if (code >= 'a' && code <= 'z') return code - 'a' + 'A';
  return code;
}
}  // namespace

void key(Item& item, int keyCode, unsigned modifiers) {
  QWidget* w = widgetOf(item);
  if (!w) return;
  // sendEvent() skips Qt's focus handling, so a widget that hands its focus to a proxy must be
  // resolved here or the wrong widget gets the key.
  QWidget* target = w->focusProxy() ? w->focusProxy() : w;
  QString text;
  // Positive codes below 0xFC00 are sent as their own character. Return, Enter and Escape get
  // their control character below when their codes lie outside that range; other keys carry empty
  // text.
  if (keyCode < 0xFC00 && keyCode > 0)
    text = QString::fromUcs4(reinterpret_cast<const char32_t*>(&keyCode), 1);
  else if (keyCode == key::Return || keyCode == key::Enter)
    text = "\r";
  else if (keyCode == key::Escape)
    text = QString(QChar(27));
  QKeyEvent down(QEvent::KeyPress, qtKey(keyCode), qtMods(modifiers), text);
  QApplication::sendEvent(target, &down);
  QKeyEvent up(QEvent::KeyRelease, qtKey(keyCode), qtMods(modifiers), text);
  QApplication::sendEvent(target, &up);
}

void type(Item& item, const std::string& text) {
  // Goes by code point, not by byte: "é" takes two bytes in UTF-8 but makes one key press and
  // release.
  for (char32_t c : QString::fromStdString(text).toStdU32String()) key(item, static_cast<int>(c));
}

bool renderToPng(Window& w, const std::string& path) { return w.renderToPng(path); }

bool pressNoticeButton(int answer) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box || !box->isVisible()) continue;
    // Answers other than 0 and 1 all look for an action button.
    QMessageBox::ButtonRole role = answer == 0   ? QMessageBox::AcceptRole
                                   : answer == 1 ? QMessageBox::RejectRole
                                                 : QMessageBox::ActionRole;
    for (QAbstractButton* b : box->buttons())
      if (box->buttonRole(b) == role) {
        // click() runs the button's handlers before it returns. A visible box without a button of
        // the wanted role is passed over and the search goes on.
        b->click();
        return true;
      }
  }
  return false;
}

void requestClose(Window& w) {
  if (QWidget* top = w.impl()->w) {
    // A QCloseEvent starts out accepted, so the window is hidden unless a handler calls ignore()
    // on it.
    QCloseEvent e;
    QApplication::sendEvent(top, &e);
    if (e.isAccepted()) top->hide();
  }
}

}  // namespace test
}  // namespace kit
