// Windows and dialogs: input translated into kit events and dispatched through the filters,
// window operations, and image windows.
#include "kit/window.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>
#include <QWindow>
#include <set>

#include "kit/app.h"
#include "kit/app_private.h"
#include "kit/exception.h"
#include "kit/window_private.h"

namespace kit {

namespace {

unsigned kitModifiers(Qt::KeyboardModifiers m) {
  unsigned out = 0;
  if (m & Qt::ShiftModifier) out |= mod::Shift;
  if (m & Qt::ControlModifier) out |= mod::Control;
  if (m & Qt::AltModifier) out |= mod::Alt;
  if (m & Qt::MetaModifier) out |= mod::Meta;
  return out;
}

// Gives 0 for no button and for extra ones; makeEvent() relies on that 0 to spot moves that need
// their button worked out.
int kitButton(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton:
      return 1;
    case Qt::MiddleButton:
      return 2;
    case Qt::RightButton:
      return 3;
    default:
      return 0;
  }
}

// Named keys are matched before the text is looked at, since keys such as Return and Escape carry
// control characters as text.
int kitKey(int qtKey, const QString& text) {
  switch (qtKey) {
    case Qt::Key_Escape:
      return key::Escape;
    case Qt::Key_Return:
      return key::Return;
    case Qt::Key_Enter:
      return key::Enter;
    case Qt::Key_Tab:
      return key::Tab;
    case Qt::Key_Backspace:
      return key::Backspace;
    case Qt::Key_Delete:
      return key::Delete;
    case Qt::Key_Left:
      return key::Left;
    case Qt::Key_Up:
      return key::Up;
    case Qt::Key_Right:
      return key::Right;
    case Qt::Key_Down:
      return key::Down;
    case Qt::Key_PageUp:
      return key::PageUp;
    case Qt::Key_PageDown:
      return key::PageDown;
    case Qt::Key_Home:
      return key::Home;
    case Qt::Key_End:
      return key::End;
    default:
      break;
  }
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return key::F1 + (qtKey - Qt::Key_F1);
  // Printable text wins over the key number, which keeps the case: the A key gives 97 with text
  // "a" and 65 with "A". Ctrl+C usually carries the unprintable character 3, so it falls through
  // to Qt's key number 67.
  if (!text.isEmpty() && text[0].isPrint()) return static_cast<int>(text.toUcs4().value(0));
  return qtKey;
}

}  // namespace

// Registry of the windows that exist now. Code holding a raw Window pointer across a callback
// looks it up here before using it again; the lookup compares addresses and does not touch the
// object.
std::set<Window*>& liveWindows() {
  static std::set<Window*> s;
  return s;
}

// Before the App has started there is no screen to ask, so a fixed height stands in.
int screenHeight() { return App::started() ? App::instance().screenRect().height : 768; }

Window* kitWindowOf(const QWidget* w) {
  if (!w) return nullptr;
  // The property sits on the top-level widget, so any widget inside a window leads to the same
  // Window.
  QVariant v = w->window()->property(kWindowProp);
  if (!v.isValid()) return nullptr;
  auto* win = reinterpret_cast<Window*>(v.value<quintptr>());
  // The property is just a number and may outlive its Window, so it counts only if the registry
  // still has it.
  return liveWindows().count(win) ? win : nullptr;
}

// Climbs from the widget to the nearest one tagged with an item, so input on an inner part of a
// composite widget is credited to the item around it. The search ends at the window's own widget,
// which is still checked.
Item* kitItemOf(const QWidget* w) {
  for (; w; w = w->parentWidget()) {
    QVariant v = w->property(kItemProp);
    if (v.isValid()) return reinterpret_cast<Item*>(v.value<quintptr>());
    if (w->isWindow()) break;
  }
  return nullptr;
}

// Translates a Qt event into a kit Event with positions relative to `ref`, y up. Event types not
// listed in the switch return with their default kind.
Event makeEvent(QObject* receiver, QEvent* e, QWidget* ref) {
  Event out;
  auto* rw = qobject_cast<QWidget*>(receiver);
  auto toRef = [&](QPointF local) -> Point {
    QPoint p = local.toPoint();
    // mapTo() needs an ancestor as its target; when `ref` is not one, the point stays in the
    // receiver's coordinates.
    if (rw && ref && rw != ref && ref->isAncestorOf(rw)) p = rw->mapTo(ref, p);
    // The flip uses the height of `ref`, so it has to follow the mapping into that widget.
    int h = ref ? ref->height() : 0;
    return Point{p.x(), Flip{h}.pixel(p.y())};
  };
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(e);
      out.kind = e->type() == QEvent::MouseMove            ? event::Motion
                 : e->type() == QEvent::MouseButtonRelease ? event::ButtonUp
                                                           : event::ButtonDown;
      out.pos = toRef(me->position());
      QPoint g = me->globalPosition().toPoint();
      out.screen = Point{g.x(), Flip{screenHeight()}.pixel(g.y())};
      out.modifiers = kitModifiers(me->modifiers());
      out.button = kitButton(me->button());
      out.buttonsDown = me->buttons() != Qt::NoButton;
      // Qt reports no button for a move, so it is taken from the buttons held, left before middle
      // before right: a drag with left and right down reports 1. This must come before
      // bindingFor(), which takes the button as input.
      if (out.kind == event::Motion && out.button == 0) {
        if (me->buttons() & Qt::LeftButton)
          out.button = 1;
        else if (me->buttons() & Qt::MiddleButton)
          out.button = 2;
        else if (me->buttons() & Qt::RightButton)
          out.button = 3;
      }
      out.binding = bindingFor(out.button, out.modifiers);
      // A press and any release count 1, also the release that ends a double click; the
      // double-click event counts 2 and motion 0.
      out.clickCount = e->type() == QEvent::MouseButtonDblClick ? 2 : (out.kind == event::Motion ? 0 : 1);
      break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* ke = static_cast<QKeyEvent*>(e);
      out.kind = e->type() == QEvent::KeyPress ? event::KeyDown : event::KeyUp;
      out.keyCode = kitKey(ke->key(), ke->text());
      out.text = ss(ke->text());
      out.modifiers = kitModifiers(ke->modifiers());
      break;
    }
    case QEvent::Wheel: {
      auto* we = static_cast<QWheelEvent*>(e);
      out.kind = event::Wheel;
      out.pos = toRef(we->position());
      // Qt gives 120 units per step of an ordinary wheel: 240 becomes 2.0, and a fine-grained
      // device sending 30 gives 0.25.
      out.wheelDelta = we->angleDelta().y() / 120.0;
      out.modifiers = kitModifiers(we->modifiers());
      break;
    }
    default:
      break;
  }
  return out;
}

// Offers one input event to the App's hook, then the window's filter, then the item filters. True
// means the event is finished, either because a filter took it or because the window is gone;
// false means no filter claimed it.
bool dispatchInput(QObject* receiver, QEvent* e) {
  auto* w = qobject_cast<QWidget*>(receiver);
  if (!w || !App::started()) return false;
  Window* win = kitWindowOf(w);
  if (!win) return false;
  Item* item = kitItemOf(w);
  Event we = makeEvent(receiver, e, topWidgetOf(win));
  we.window = win;
  we.item = item;
  App::instance().runEventHook(we);
  // The hook may have run a notice and destroyed the window.
  if (!liveWindows().count(win)) return true;
  if (win->impl()->filter) {
    // The filter is copied before the call because it may replace itself or destroy the window,
    // which would destroy the function while it is running.
    EventFilter f = win->impl()->filter;
    if (f(we)) return true;
    if (!liveWindows().count(win)) return true;
  }
  // Item filters from the outermost container down to the item itself:
  // a container sees its children's input before they do.
  std::vector<Item*> chain;
  // Collected from the item outward and then walked in reverse: for a button in a box in the root,
  // the order is root, box, button.
  for (Item* it = item; it; it = it->owner()) chain.push_back(it);
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    Item* it = *at;
    if (!it->impl()->filter || !it->impl()->w) continue;
    // The event is built anew for each filter so that its position is relative to that item's
    // widget. `item` still names the innermost item hit, which lets a container tell which child
    // the input is meant for.
    Event ie = makeEvent(receiver, e, it->impl()->w);
    ie.window = win;
    ie.item = item;
    EventFilter f = it->impl()->filter;
    if (f(ie)) return true;
    if (!liveWindows().count(win)) return true;
  }
  return false;
}

// ---------------------------------------------------------------- windows

Window::Window(std::string name, std::unique_ptr<Impl> d) : name_(std::move(name)), d_(std::move(d)) {
  d_->self = this;
  // Registered from construction on, whether or not the window is open. A window made before the
  // App has started gets no command listener.
  liveWindows().insert(this);
  if (App::started())
    d_->listener = App::instance().addCommandStateListener([this](const std::string& cmd, bool on) {
      // Grey or restore every button and entry that issues the command.
      if (auto* dlg = dynamic_cast<Dialog*>(this)) {
        // Held in a std::function so that the lambda can call itself for nested containers; the
        // menu walk below does the same for submenus.
        std::function<void(Container&)> walk = [&](Container& c) {
          for (Item* it : c.children()) {
            if (it->command() == cmd && it->impl()->w) it->impl()->w->setEnabled(on);
            if (auto* sub = dynamic_cast<Container*>(it)) walk(*sub);
            if (auto* mb = dynamic_cast<MenuBar*>(it)) {
              std::function<void(Menu&)> wm = [&](Menu& m) {
                for (const auto& e : m.entries()) {
                  if (e->command() == cmd) e->setEnabled(e->enabled());
                  if (e->submenu()) wm(*e->submenu());
                }
              };
              for (const auto& m : mb->menus()) wm(*m);
            }
          }
        };
        walk(dlg->root());
      }
    });
}

Window::~Window() {
  // The flag makes sure the filter hears WindowGone once. ~Dialog runs before this destructor and
  // sets it, so for dialogs this block is skipped.
  if (!d_->gone) {
    d_->gone = true;
    if (d_->filter) {
      Event e;
      e.kind = event::WindowGone;
      e.detail = 1;
      e.window = this;
      auto f = d_->filter;
      f(e);
    }
  }
  // The listener captured `this`, so it must not outlive the window.
  if (d_->listener && App::started()) App::instance().removeCommandStateListener(d_->listener);
  // Leaves the modal stack while the widget still exists; it is deleted in the last step.
  popModal(d_->w);
  liveWindows().erase(this);
  // Windows owned by this one stay alive but lose their owner, so that open() does not follow a
  // dangling pointer.
  for (Window* w : liveWindows())
    if (w->d_->owner == this) w->d_->owner = nullptr;
  delete d_->w.data();
}

std::string Window::title() const { return d_->w ? ss(d_->w->windowTitle()) : ""; }
void Window::setTitle(const std::string& t) {
  if (d_->w) d_->w->setWindowTitle(qs(t));
}

Rect Window::rect() const {
  if (!d_->w) return Rect{};
  QRect g = d_->w->geometry();
  // The same Flip call serves both directions: here from Qt's y-down geometry to kit's y-up
  // rectangle, in setRect() back again.
  return Flip{screenHeight()}.rect(Rect{g.x(), g.y(), g.width(), g.height()});
}

void Window::setRect(const Rect& r) {
  if (!d_->w) return;
  Rect d = Flip{screenHeight()}.rect(r);
  // Width and height are raised to at least 1, so an empty rectangle still gives a valid widget
  // size.
  d_->w->setGeometry(d.x, d.y, std::max(1, d.width), std::max(1, d.height));
}

void Window::resize(Size s) {
  if (!d_->w) return;
  // Keep the bottom edge: kit rectangles grow upward.
  Rect r = rect();
  r.width = s.width;
  r.height = s.height;
  setRect(r);
}

void Window::center() {
  if (!d_->w) return;
  Rect s = App::instance().screenRect();
  Size z = size();
  // A size of 1 or less means the window has not been given a real size yet; adjustSize() takes it
  // from the contents, so there is something to centre.
  if (z.width <= 1 || z.height <= 1) {
    d_->w->adjustSize();
    z = size();
  }
  // On a 1000x800 screen at the origin, a 400x300 window lands at x = 300, y = 250.
  setRect(Rect{s.x + (s.width - z.width) / 2, s.y + (s.height - z.height) / 2, z.width, z.height});
}

void Window::open() {
  if (!d_->w) return;
  if (d_->owner && d_->owner->d_->w) {
    // winId() forces the native window into being; before that windowHandle() is null and the
    // owner could not be linked. If the owner has no native window yet, the link is skipped.
    d_->w->winId();
    if (d_->w->windowHandle() && d_->owner->d_->w->windowHandle())
      d_->w->windowHandle()->setTransientParent(d_->owner->d_->w->windowHandle());
  }
  // Noted before show() so that opening a window that is already visible does not push it on the
  // modal stack again.
  bool was = d_->w->isVisible();
  d_->w->show();
  if (d_->modal && !was) pushModal(d_->w);
}

void Window::close() {
  if (!d_->w) return;
  // The widget is hidden, not destroyed, so open() can show it again. The close handler is not
  // called from here.
  d_->w->hide();
  popModal(d_->w);
}
bool Window::isOpen() const { return d_->w && d_->w->isVisible(); }
bool Window::iconified() const { return d_->w && d_->w->isMinimized(); }
void Window::deiconify() {
  if (d_->w && d_->w->isMinimized()) d_->w->showNormal();
}
void Window::raise() {
  if (!d_->w) return;
  d_->w->raise();
  d_->w->activateWindow();
}

// Naming a window as its own owner clears the owner instead, as a window cannot be its own
// transient parent.
void Window::setOwner(Window* owner) { d_->owner = owner == this ? nullptr : owner; }
Window* Window::owner() const { return d_->owner; }
void Window::setModal(bool on) {
  // Keeps pushes and pops paired: an unchanged flag does nothing, an open window is pushed at
  // once, and a closed one waits for open().
  if (d_->modal == on) return;
  d_->modal = on;
  if (!on)
    popModal(d_->w);
  else if (isOpen())
    pushModal(d_->w);
}
int Window::runModal() {
  App& app = App::instance();
  // There is nobody to answer a window in the background, so the caller gets -1 without blocking.
  if (app.background() || !d_->w) return -1;
  // Set before open(), which pushes a modal window as it becomes visible. If the window is open
  // already, setModal() does the push and open() adds none.
  setModal(true);
  open();
  int code = app.runLoop();
  // The window may have been destroyed during the loop. `this` is only compared by address here,
  // and the result is in a local, so nothing of the object is touched unless it is still
  // registered.
  if (liveWindows().count(this)) {
    close();
    setModal(false);
  }
  return code;
}

void Window::setCloseHandler(std::function<void(Window&)> f) { d_->onClose = std::move(f); }
void Window::setEventFilter(EventFilter f) { d_->filter = std::move(f); }
void Window::setCommandSpace(std::shared_ptr<CommandSpace> s) { d_->commands = std::move(s); }
std::shared_ptr<CommandSpace> Window::commandSpace() const { return d_->commands; }

// A context whose State is Enabled or Disabled goes to the App, even for a disabled command.
// Anything else runs this window's own handler, or returns -1 if the command is disabled, has no
// handler or the window has no command space.
int Window::issue(const std::string& command, Context context) {
  std::string state = context.text("State");
  if (state == "Disabled" || state == "Enabled") return App::instance().issue(command, std::move(context));
  if (!App::instance().commandEnabled(command) || !d_->commands) return -1;
  const Command* c = d_->commands->find(command);
  if (!c || !c->handler) return -1;
  context.dialog = this;
  Command copy = *c;  // the handler may replace the command space
  return copy.handler(copy, context);
}

Image Window::render() {
  Image out;
  QWidget* w = d_->w;
  if (!w) return out;
  // A window that was not shown yet may have pending style and layout work; both are forced here
  // so that the picture has its children in place.
  w->ensurePolished();
  if (QLayout* l = w->layout()) l->activate();
  QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  w->render(&img);
  out = fromQImage(img);
  return out;
}

bool Window::renderToPng(const std::string& path) { return render().savePng(path); }

void redrawAllWindows() {
  std::function<void(Container&)> walk = [&](Container& c) {
    for (Item* it : c.children()) {
      if (auto* d = dynamic_cast<DrawingItem*>(it)) d->redraw();
      if (auto* sub = dynamic_cast<Container*>(it)) walk(*sub);
    }
  };
  // A draw handler may open or close windows: walk a copy, checking each is still there.
  std::vector<Window*> windows(liveWindows().begin(), liveWindows().end());
  for (Window* w : windows) {
    if (!liveWindows().count(w)) continue;
    if (auto* dlg = dynamic_cast<Dialog*>(w)) walk(dlg->root());
    // Checked a second time because a draw handler run by walk() may have destroyed this window.
    if (!liveWindows().count(w)) continue;
    if (QWidget* top = w->impl()->w) {
      // update() schedules a repaint, so the painting happens later, in the event loop.
      top->update();
      for (QWidget* c : top->findChildren<QWidget*>()) c->update();
    }
  }
}

// ---------------------------------------------------------------- dialogs

Dialog::~Dialog() {
  // Tell the window's filter first, while the items still exist.
  if (!impl()->gone) {
    // Set before the call so that ~Window does not tell the filter again.
    impl()->gone = true;
    if (impl()->filter) {
      Event e;
      e.kind = event::WindowGone;
      e.detail = 1;
      e.window = this;
      auto f = impl()->filter;
      f(e);
    }
  }
  // The items go while the window's widget still exists, since ~Window deletes that widget
  // afterwards.
  current_ = nullptr;
  rootOwned_.reset();
  root_ = nullptr;
}

Item* Dialog::findItem(const std::string& name) const {
  // An empty name finds nothing, so it cannot match an unnamed item.
  if (!root_ || name.empty()) return nullptr;
  return root_->findChild(name);
}

MenuBar* Dialog::menuBar() const {
  if (!root_) return nullptr;
  // Looks at the root's direct children and takes the first menu bar; one nested in an inner
  // container is not found.
  for (Item* it : root_->children())
    if (auto* mb = dynamic_cast<MenuBar*>(it)) return mb;
  return nullptr;
}

void Dialog::remove(Item* item) {
  if (!item || !root_) return;
  // Cleared before the removal so that current_ does not go on pointing at an item that has left
  // the dialog.
  if (current_ == item) current_ = nullptr;
  if (item->owner())
    item->owner()->remove(item);
  else
    root_->remove(item);
}

void Dialog::setCurrent(Item* item) {
  // Null clears the current item but leaves the keyboard focus where it is.
  current_ = item;
  if (item && item->impl()->w) item->impl()->w->setFocus(Qt::OtherFocusReason);
}

void Dialog::setDefaultButton(Button* b) {
  // The old button loses its mark first. Setting the same button again therefore still ends with
  // it marked.
  if (auto* old = qobject_cast<QPushButton*>(impl()->defaultButton.data())) old->setDefault(false);
  impl()->defaultButton = b ? b->impl()->w.data() : nullptr;
  if (b) b->setDefault(true);
}

void Dialog::setCancelButton(Button* b) { impl()->cancelButton = b ? b->impl()->w.data() : nullptr; }

// ---------------------------------------------------------------- image windows

namespace {
// Shows a bare image above other windows, passing the mouse through and taking no focus when
// shown.
class ImageWidget : public QWidget {
 public:
  ImageWidget() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
  }
  QImage img;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Source mode replaces the pixels together with their alpha. Blending would mix translucent
    // parts with what is already there.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, img);
  }
};
}  // namespace

struct ImageWindow::Impl {
  ImageWidget* w = nullptr;
  Point hot;
};

ImageWindow::ImageWindow() : d_(std::make_unique<Impl>()) {
  // Has to come first: Qt cannot construct a QWidget before its application object exists.
  ensureGui();
  d_->w = new ImageWidget();
}

// The widget has no Qt parent to delete it, so this class owns it.
ImageWindow::~ImageWindow() { delete d_->w; }

// Call this before moveTo(), which works from the widget's height and the hot spot stored here.
void ImageWindow::setImage(const Image& img, Point hotSpot) {
  d_->w->img = toQImage(img);
  d_->hot = hotSpot;
  // A null image still leaves a 1x1 widget.
  d_->w->resize(std::max(1, img.width()), std::max(1, img.height()));
  // With a mask, the window itself is cut to the image's shape. Otherwise any mask left by an
  // earlier image has to be removed.
  if (!img.isNull() && img.hasMask()) {
    QImage a = d_->w->img.convertToFormat(QImage::Format_ARGB32);
    d_->w->setMask(QBitmap::fromImage(a.createAlphaMask()));
  } else {
    d_->w->clearMask();
  }
  d_->w->update();
}

void ImageWindow::moveTo(Point screen) {
  int h = d_->w->height();
  // The hot spot is measured from the image's bottom, the widget is placed by its top. With height
  // 32 and hot.y 10 the hot spot lies 32 - 1 - 10 = 21 rows below the top, so the top goes 21
  // above the flipped screen point.
  int top = Flip{screenHeight()}.pixel(screen.y) - (h - 1 - d_->hot.y);
  d_->w->move(screen.x - d_->hot.x, top);
}

void ImageWindow::show() { d_->w->show(); }
void ImageWindow::hide() { d_->w->hide(); }
bool ImageWindow::shown() const { return d_->w->isVisible(); }

}  // namespace kit

namespace kit {

Window* App::windowAt(Point screen) const {
  // Qt wants y down, hence the flip. The result is null over empty screen and over windows that
  // are not live kit windows.
  QWidget* w = QApplication::topLevelAt(QPoint(screen.x, Flip{screenRect().height}.pixel(screen.y)));
  return kitWindowOf(w);
}

Window* App::activeWindow() const {
  // An active Qt window without a live kit Window behind it, such as a plain message box, does not
  // count and the search goes on below.
  if (Window* w = kitWindowOf(QApplication::activeWindow())) return w;
  // Offscreen there is no window manager to activate windows: take the last opened.
  Window* last = nullptr;
  for (Window* w : liveWindows())
    if (w->isOpen()) last = w;
  return last;
}

}  // namespace kit
