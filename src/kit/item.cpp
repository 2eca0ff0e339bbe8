// Items: the common item operations, containers, the simple items and drawing items.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include "kit/app.h"
#include "kit/exception.h"
#include "kit/window.h"
#include "kit/window_private.h"

namespace kit {

// The widget an item's coordinates are measured in: its owner's widget, or
// the window's for a top-level item.
QWidget* referenceWidget(const Item& it) {
  if (it.owner() && it.owner()->impl()->w) return it.owner()->impl()->w;
  // Container::add() leaves the owner null for children of a dialog's root, so those items are
  // measured against the window here.
  if (it.dialog()) return topWidgetOf(it.dialog());
  return it.impl()->w ? it.impl()->w->parentWidget() : nullptr;
}

namespace {

// The widget of a drawing item: shows its backing image.
class Canvas : public QWidget {
 public:
  explicit Canvas(DrawingItem* it) : item(it) {
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // Promises Qt that paintEvent() covers the whole widget, so Qt does not erase the background
    // first. This is why paintEvent() also fills the area beyond the image.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  // Null while the canvas is being built, because the widget is made before its item. It must be
  // set before the canvas is asked for a size hint or gets an event, since those read it
  // unchecked.
  DrawingItem* item;
  QSize sizeHint() const override {
    Size n = item->impl()->natural;
    return QSize(n.width, n.height);
  }
  QSize minimumSizeHint() const override { return QSize(1, 1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QImage img = qimageView(item->impl()->image);
    p.drawImage(0, 0, img);
    // The image can be smaller than the widget, for example when a resize arrives while a draw
    // handler runs and redraw() returns early. For a 120x90 widget and a 100x80 image, the first
    // strip is 20 wide and 90 high at the right, the second 100 wide and 10 high below the image.
    if (img.width() < width() || img.height() < height()) {
      p.fillRect(img.width(), 0, width() - img.width(), height(), palette().window());
      p.fillRect(0, img.height(), img.width(), height() - img.height(), palette().window());
    }
    if (item->impl()->border) {
      p.setPen(palette().color(QPalette::Mid));
      // A one-pixel outline is drawn one pixel beyond the given width and height, hence the minus
      // one to keep the right and bottom edges inside.
      p.drawRect(0, 0, width() - 1, height() - 1);
    }
  }
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    // redraw() compares the widget's size with the image's and replaces the image when they
    // differ.
    item->redraw();
  }
  // Returns whether the item's handler consumed the event. On false the event methods below pass
  // it to QWidget, whose default handling may let it reach the parent.
  bool input(QEvent* e) {
    auto& d = *item->impl();
    if (!d.onInput) return false;
    Event ev = makeEvent(this, e, this);
    ev.item = item;
    ev.window = item->dialog();
    // Called through a copy, so a handler that replaces itself with setInputHandler() does not
    // destroy the function that is still running.
    auto f = d.onInput;
    return f(*item, ev);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (!input(e)) QWidget::mousePressEvent(e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (!input(e)) QWidget::mouseDoubleClickEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!input(e)) QWidget::mouseReleaseEvent(e);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!input(e)) QWidget::mouseMoveEvent(e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (!input(e)) QWidget::keyPressEvent(e);
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    if (!input(e)) QWidget::keyReleaseEvent(e);
  }
  void wheelEvent(QWheelEvent* e) override {
    if (!input(e)) QWidget::wheelEvent(e);
  }
};

}  // namespace

// ---------------------------------------------------------------- items

Item::Item(Kind k, std::unique_ptr<Impl> d) : kind_(k), d_(std::move(d)) {
  d_->self = this;
  // Stores the item's address on the widget, so that code holding just the widget can get back to
  // its item.
  if (d_->w) d_->w->setProperty(kItemProp, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
}

Item::~Item() {
  if (d_->w) {
    // Cleared before the delete, so nothing that runs during the widget's destruction can reach
    // the dying item through the property.
    d_->w->setProperty(kItemProp, QVariant());
    delete d_->w.data();
  }
}

std::string Item::title() const {
  QWidget* w = d_->w;
  if (!w) return "";
  // Push buttons, check boxes and radio buttons all derive from QAbstractButton, so this one test
  // covers them. Widgets of other kinds fall through to the window title, which a child widget
  // stores but does not display.
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return ss(b->text());
  if (auto* l = qobject_cast<QLabel*>(w)) return ss(l->text());
  if (auto* g = qobject_cast<QGroupBox*>(w)) return ss(g->title());
  return ss(w->windowTitle());
}

void Item::setTitle(const std::string& t) {
  QWidget* w = d_->w;
  if (!w) return;
  if (auto* b = qobject_cast<QAbstractButton*>(w))
    b->setText(qs(t));
  else if (auto* l = qobject_cast<QLabel*>(w))
    l->setText(qs(t));
  else if (auto* g = qobject_cast<QGroupBox*>(w))
    g->setTitle(qs(t));
  else
    w->setWindowTitle(qs(t));
}

Rect Item::rect() const {
  QWidget* w = d_->w;
  if (!w) return Rect{};
  QWidget* ref = referenceWidget(*this);
  if (!ref) return Rect{0, 0, w->width(), w->height()};
  // A direct child's pos() is already in the reference widget's coordinates. A widget nested
  // deeper has to be mapped through the widgets in between.
  QPoint tl = w->parentWidget() == ref ? w->pos() : w->mapTo(ref, QPoint(0, 0));
  return fromDevice(QRect(tl, w->size()), ref->height());
}

void Item::setRect(const Rect& r) {
  QWidget* w = d_->w;
  if (!w) return;
  // Remembered because Container::add() checks it: an item placed by hand before it is added gets
  // this rectangle instead of a slot in the container's layout.
  d_->placed = r;
  QWidget* parent = w->parentWidget();
  // A layout that still managed the widget would overwrite the geometry set below the next time it
  // ran.
  if (parent && parent->layout()) parent->layout()->removeWidget(w);
  // The height is needed to turn the upward y axis into Qt's downward one. Without a parent there
  // is none to measure, so the rectangle's own top stands in.
  int h = parent ? parent->height() : r.top();
  w->setGeometry(toDevice(r, h));
  w->show();
}

Size Item::naturalSize() const {
  if (!d_->w) return Size{};
  QSize s = d_->w->sizeHint();
  return Size{s.width(), s.height()};
}

void Item::setMinimumSize(Size s) {
  if (d_->w) d_->w->setMinimumSize(s.width, s.height);
}

void Item::relayout() {
  QWidget* w = d_->w;
  if (!w) return;
  // Tells Qt that the size hint may have changed; invalidating the parent's layout then drops the
  // sizes it has cached.
  w->updateGeometry();
  if (QWidget* parent = w->parentWidget())
    if (QLayout* l = parent->layout()) l->invalidate();
}

// Flips y into Qt's direction using the item's height, maps the point to the top widget, and flips
// it back using that widget's height. With `screen`, the window's origin is added last. A point
// that cannot be mapped comes back unchanged.
Point Item::toWindow(Point p, bool screen) const {
  QWidget* w = d_->w;
  Window* win = dialog();
  QWidget* top = topWidgetOf(win);
  if (!w || !top) return p;
  QPoint q(p.x, Flip{w->height()}.pixel(p.y));
  QPoint t = w->mapTo(top, q);
  Point out{t.x(), Flip{top->height()}.pixel(t.y())};
  if (screen) {
    Rect wr = win->rect();
    out.x += wr.x;
    out.y += wr.y;
  }
  return out;
}

Point Item::fromWindow(Point p, bool screen) const {
  QWidget* w = d_->w;
  Window* win = dialog();
  QWidget* top = topWidgetOf(win);
  if (!w || !top) return p;
  // Undoes toWindow() in the opposite order: the window's origin comes off first, then the point
  // is flipped, mapped down and flipped again.
  if (screen) {
    Rect wr = win->rect();
    p.x -= wr.x;
    p.y -= wr.y;
  }
  QPoint q(p.x, Flip{top->height()}.pixel(p.y));
  QPoint t = w->mapFrom(top, q);
  return Point{t.x(), Flip{w->height()}.pixel(t.y())};
}

Rect Item::rectInWindow(bool screen) const {
  Rect r = rect();
  // The lower-left corner of the item is (0, 0) in its own coordinates.
  Point ll = toWindow(Point{0, 0}, screen);
  return Rect{ll.x, ll.y, r.width, r.height};
}

void Item::show() {
  if (d_->w) d_->w->show();
}
void Item::hide() {
  if (d_->w) d_->w->hide();
}
// isHidden() tells whether the widget itself is hidden. An item inside a window that is not open
// yet can therefore count as shown, where isVisible() would say no.
bool Item::shown() const { return d_->w && !d_->w->isHidden(); }
void Item::setEnabled(bool on) {
  if (d_->w) d_->w->setEnabled(on);
}
bool Item::enabled() const { return d_->w && d_->w->isEnabled(); }
void Item::focus() {
  if (!d_->w) return;
  d_->w->setFocus(Qt::OtherFocusReason);
  // Recorded even if Qt does not move the keyboard focus at once, as happens while the window is
  // inactive.
  if (dialog()) dialog()->current_ = this;
}
bool Item::hasFocus() const { return d_->w && d_->w->hasFocus(); }

void Item::setForeground(std::optional<Color> c) {
  d_->fg = c;
  if (!d_->w) return;
  QPalette p = d_->w->palette();
  // Without a colour of its own the item goes back to its parent's palette, or the application's
  // when there is no parent.
  QPalette def = d_->w->parentWidget() ? d_->w->parentWidget()->palette() : QApplication::palette();
  QColor q = c ? qc(*c) : def.color(QPalette::WindowText);
  p.setColor(QPalette::WindowText, q);
  // Widgets take their text colour from different roles: labels use WindowText, text fields Text
  // and push buttons ButtonText. Setting the three together lets one call serve them.
  p.setColor(QPalette::Text, c ? q : def.color(QPalette::Text));
  p.setColor(QPalette::ButtonText, c ? q : def.color(QPalette::ButtonText));
  d_->w->setPalette(p);
  invalidate();
}

void Item::setBackground(std::optional<Color> c) {
  d_->bg = c;
  if (!d_->w) return;
  QPalette p = d_->w->palette();
  QPalette def = d_->w->parentWidget() ? d_->w->parentWidget()->palette() : QApplication::palette();
  p.setColor(QPalette::Window, c ? qc(*c) : def.color(QPalette::Window));
  // Text fields and lists paint their background with Base, plain widgets with Window.
  p.setColor(QPalette::Base, c ? qc(*c) : def.color(QPalette::Base));
  d_->w->setPalette(p);
  // A child widget normally lets its parent's background show through, so filling is turned on
  // just while the item has its own colour.
  d_->w->setAutoFillBackground(c.has_value());
  invalidate();
}

std::optional<Color> Item::foreground() const { return d_->fg; }
std::optional<Color> Item::background() const { return d_->bg; }

// Looks for a colour on the item, then on the nearest owner that has one, and finally in the
// palette. The walk follows owner(), so it ends at a child of a dialog's root, which has none.
Color Item::determinedForeground() const {
  if (d_->fg) return *d_->fg;
  for (Container* o = owner(); o; o = o->owner())
    if (o->impl()->fg) return *o->impl()->fg;
  QWidget* w = d_->w;
  return kc((w ? w->palette() : QApplication::palette()).color(QPalette::WindowText));
}

Color Item::determinedBackground() const {
  if (d_->bg) return *d_->bg;
  for (Container* o = owner(); o; o = o->owner())
    if (o->impl()->bg) return *o->impl()->bg;
  QWidget* w = d_->w;
  QPalette p = w ? w->palette() : QApplication::palette();
  // The fallback role follows the kind of item: drawings, lists and text sit on the Base colour,
  // the rest on Window.
  return kc(kind() == Kind::Drawing || kind() == Kind::List || kind() == Kind::Text ? p.color(QPalette::Base)
                                                                                    : p.color(QPalette::Window));
}

void Item::setFont(std::optional<Font> f) {
  d_->font = f;
  if (!d_->w) return;
  d_->w->setFont(f ? toQFont(*f) : (d_->w->parentWidget() ? d_->w->parentWidget()->font() : QApplication::font()));
  invalidate();
}

std::optional<Font> Item::ownFont() const { return d_->font; }

Font Item::determinedFont() const {
  if (d_->font) return *d_->font;
  for (Container* o = owner(); o; o = o->owner())
    if (o->impl()->font) return *o->impl()->font;
  return d_->w ? fromQFont(d_->w->font()) : Font::application();
}

void Item::setCommand(const std::string& name) {
  command_ = name;
  // Takes over the command's present state straight away. Before the application has started there
  // is no state to ask for, so the name alone is stored.
  if (d_->w && App::started()) d_->w->setEnabled(App::instance().commandEnabled(name));
}

void Item::setEventFilter(EventFilter f) { d_->filter = std::move(f); }

void Item::invalidate() {
  // A drawing item shows a stored image, so a plain update() would paint the old pixels again.
  // redraw() runs its draw handler to renew them.
  if (auto* di = dynamic_cast<DrawingItem*>(this)) {
    di->redraw();
    return;
  }
  if (d_->w) d_->w->update();
}

// ---------------------------------------------------------------- containers

Container::Container(std::unique_ptr<Impl> d) : Item(Kind::Container, std::move(d)) {}

Container::~Container() {
  // Children first, while the container's widget still exists.
  children_.clear();
  // The list of raw pointers is already empty here, so a lookup made while a child is being
  // destroyed does not find it. The loop then destroys children from the back, in reverse order of
  // adding.
  current_ = nullptr;
  while (!owned_.empty()) owned_.pop_back();
}

// Removes the child from the lookup list and from both current-item pointers before destroying it,
// since those are raw pointers. A child this container does not own is forgotten but not
// destroyed.
void Container::remove(Item* child) {
  if (!child) return;
  std::erase(children_, child);
  if (current_ == child) current_ = nullptr;
  if (child->dialog() && child->dialog()->current_ == child) child->dialog()->current_ = nullptr;
  for (auto it = owned_.begin(); it != owned_.end(); ++it)
    if (it->get() == child) {
      // Destroys the child and invalidates the iterator, so the loop must be left at once.
      owned_.erase(it);
      return;
    }
}

Item* Container::add(std::unique_ptr<Item> child) {
  if (!child) throw ArgNull("Container::add of a null item");
  Item* c = child.get();
  // Children of the dialog's root count as top-level and get a null owner, which makes
  // referenceWidget() measure them against the window.
  c->owner_ = (dialog() && &dialog()->root() == this) ? nullptr : this;
  c->dialog_ = dialog();
  QWidget* cw = c->impl()->w;
  QWidget* me = impl()->w;
  if (cw && me) {
    cw->setParent(me);
    // An item with no rectangle of its own goes into the layout, if there is one; one placed by
    // hand gets that rectangle, converted with this container's current height.
    if (me->layout() && !c->impl()->placed)
      me->layout()->addWidget(cw);
    else if (c->impl()->placed)
      cw->setGeometry(toDevice(*c->impl()->placed, me->height()));
    // setParent() hides a widget, so it has to be shown again.
    cw->show();
  }
  children_.push_back(c);
  owned_.push_back(std::move(child));
  return c;
}

void Container::onResize(std::function<void(Container&)> f) {
  // Read before the new function is stored. When a function is already set its event filter exists
  // too, and replacing the stored function is enough, because the filter looks it up at each
  // resize.
  bool first = !impl()->onContainerResize;
  impl()->onContainerResize = std::move(f);
  QWidget* w = impl()->w;
  if (!first || !w) return;
  // Installed after the container's own placer, so it runs first: it places by hand
  // (setRect), which the placer then keeps.
  class ResizeWatch : public QObject {
   public:
    ResizeWatch(Container* c, QObject* parent) : QObject(parent), c_(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Resize && c_->impl()->onContainerResize) {
        // The copy keeps the function alive if it calls onResize() and so replaces itself.
        auto f = c_->impl()->onContainerResize;
        f(*c_);
      }
      // Lets the resize go on to the other filters and to the widget itself.
      return false;
    }

   private:
    Container* c_;
  };
  // The widget is the filter's parent and deletes it along with itself.
  w->installEventFilter(new ResizeWatch(this, w));
}

// Searches depth first in the order of adding: a child's own name, then everything below it, then
// the next child. With duplicate names, an item nested in the first child is found before a direct
// second child.
Item* Container::findChild(const std::string& name) const {
  for (Item* it : children_) {
    if (it->name() == name) return it;
    if (auto* c = dynamic_cast<Container*>(it))
      if (Item* f = c->findChild(name)) return f;
    if (auto* mb = dynamic_cast<MenuBar*>(it)) (void)mb;
  }
  return nullptr;
}

Item* findItemByName(const Container* container, const std::string& name) {
  if (!container) throw ArgNull("findItemByName: null container");
  if (name.empty()) throw ArgNull("findItemByName: null name");
  // The container itself is a candidate and is tried before its contents.
  if (container->name() == name) return const_cast<Container*>(container);
  return container->findChild(name);
}

Item* findItemByName(const Dialog* dialog, const std::string& name) {
  if (!dialog) throw ArgNull("findItemByName: null dialog");
  if (name.empty()) throw ArgNull("findItemByName: null name");
  return dialog->findItem(name);
}

// ---------------------------------------------------------------- simple items

Button::Button(std::unique_ptr<Impl> d) : Item(Kind::Button, std::move(d)) {
  auto* b = qobject_cast<QPushButton*>(impl()->w.data());
  QObject::connect(b, &QPushButton::clicked, [this]() {
    // A handler takes precedence: the command is issued only when no handler is set.
    if (impl()->onButton) {
      auto f = impl()->onButton;
      f(*this);
    } else if (!command().empty() && dialog()) {
      dialog()->issue(command());
    }
  });
}
void Button::setHandler(std::function<void(Button&)> h) { impl()->onButton = std::move(h); }
void Button::press() {
  // click() goes through the same signal as the mouse, so the handler or command runs, and a
  // disabled button does nothing.
  if (auto* b = qobject_cast<QPushButton*>(impl()->w.data())) b->click();
}
void Button::setDefault(bool on) {
  if (auto* b = qobject_cast<QPushButton*>(impl()->w.data())) b->setDefault(on);
}
void Button::setOn(bool on) {
  if (auto* b = qobject_cast<QPushButton*>(impl()->w.data())) {
    // Qt ignores setChecked() on a button that is not checkable, so this must come first. The
    // button stays checkable afterwards, and later clicks toggle it.
    b->setCheckable(true);
    b->setChecked(on);
  }
}
bool Button::on() const {
  auto* b = qobject_cast<QPushButton*>(impl()->w.data());
  return b && b->isChecked();
}

Label::Label(std::unique_ptr<Impl> d) : Item(Kind::Label, std::move(d)) {}

void Label::setImage(const Image& img) {
  auto* l = qobject_cast<QLabel*>(impl()->w.data());
  if (!l) return;
  if (img.isNull())
    l->setPixmap(QPixmap());
  else
    l->setPixmap(QPixmap::fromImage(qimageView(img)));
}

namespace {
// These two casts tell a multi-line text item from a one-line one: the one that does not match
// gives null. The methods below try both, and with neither widget they do nothing or return an
// empty value.
QPlainTextEdit* plainOf(const Item* it) { return qobject_cast<QPlainTextEdit*>(it->impl()->w.data()); }
QLineEdit* lineOf(const Item* it) { return qobject_cast<QLineEdit*>(it->impl()->w.data()); }
}  // namespace

TextItem::TextItem(std::unique_ptr<Impl> d) : Item(Kind::Text, std::move(d)) {
  if (auto* l = lineOf(this)) {
    // textEdited is not emitted by setText(), so setting a one-line text from code does not call
    // the change handler.
    QObject::connect(l, &QLineEdit::textEdited, [this]() {
      if (impl()->onTextChange) impl()->onTextChange(*this);
    });
    // Return goes to the enter handler when there is one, and then not
    // on to the window's default button.
    class EnterFilter : public QObject {
     public:
      EnterFilter(TextItem* t, QObject* parent) : QObject(parent), t_(t) {}
      bool eventFilter(QObject*, QEvent* e) override {
        // Key releases pass through, so the handler runs on the press and not a second time on the
        // release.
        if (e->type() != QEvent::KeyPress) return false;
        int k = static_cast<QKeyEvent*>(e)->key();
        if ((k != Qt::Key_Return && k != Qt::Key_Enter) || !t_->impl()->onTextEnter) return false;
        auto f = t_->impl()->onTextEnter;
        f(*t_);
        return true;
      }

     private:
      TextItem* t_;
    };
    l->installEventFilter(new EnterFilter(this, l));
  } else if (auto* p = plainOf(this)) {
    // Unlike textEdited above, textChanged is also emitted for changes made from code, so
    // setText() on a multi-line item does call the change handler.
    QObject::connect(p, &QPlainTextEdit::textChanged, [this]() {
      if (impl()->onTextChange) impl()->onTextChange(*this);
    });
  }
}
bool TextItem::multiLine() const { return plainOf(this) != nullptr; }
std::string TextItem::text() const {
  if (auto* l = lineOf(this)) return ss(l->text());
  if (auto* p = plainOf(this)) return ss(p->toPlainText());
  return "";
}
void TextItem::setText(const std::string& t) {
  if (auto* l = lineOf(this))
    l->setText(qs(t));
  else if (auto* p = plainOf(this))
    p->setPlainText(qs(t));
}
void TextItem::clear() { setText(""); }
void TextItem::insert(const std::string& t) {
  if (auto* l = lineOf(this))
    l->insert(qs(t));
  else if (auto* p = plainOf(this))
    p->insertPlainText(qs(t));
}
void TextItem::append(const std::string& t) {
  // Caret positions count UTF-16 units, not the bytes of a std::string, so the length is taken
  // from the QString. Moving the caret also drops a selection, which insert() would otherwise
  // replace.
  setCaret(static_cast<int>(qs(text()).size()));
  insert(t);
}
int TextItem::caret() const {
  if (auto* l = lineOf(this)) return l->cursorPosition();
  if (auto* p = plainOf(this)) return p->textCursor().position();
  return 0;
}
void TextItem::setCaret(int pos) {
  if (auto* l = lineOf(this)) {
    l->setCursorPosition(pos);
  } else if (auto* p = plainOf(this)) {
    QTextCursor c = p->textCursor();
    // QTextCursor refuses a position outside the text, so it is brought into range: with five
    // characters, 9 becomes 5 and -1 becomes 0.
    c.setPosition(std::clamp(pos, 0, static_cast<int>(p->toPlainText().size())));
    p->setTextCursor(c);
  }
}
void TextItem::select(int from, int to) {
  if (auto* l = lineOf(this)) {
    // QLineEdit wants a start and a length, not two ends: select(2, 5) passes 2 and 3 and marks
    // the characters at 2, 3 and 4.
    l->setSelection(from, to - from);
  } else if (auto* p = plainOf(this)) {
    int n = static_cast<int>(p->toPlainText().size());
    QTextCursor c = p->textCursor();
    c.setPosition(std::clamp(from, 0, n));
    // KeepAnchor leaves the anchor at `from`, so the text between the two positions is selected
    // and the caret ends at `to`.
    c.setPosition(std::clamp(to, 0, n), QTextCursor::KeepAnchor);
    p->setTextCursor(c);
  }
}
std::string TextItem::selectedText() const {
  if (auto* l = lineOf(this)) return ss(l->selectedText());
  // QTextCursor separates paragraphs with U+2029 instead of a newline, so it is turned back into
  // one.
  if (auto* p = plainOf(this)) return ss(p->textCursor().selectedText().replace(QChar(0x2029), '\n'));
  return "";
}
void TextItem::moveSelection(int code) {
  // Other codes are ignored. Code 18 puts the caret at the end of the text without selecting, and
  // a multi-line box also scrolls to its bottom.
  if (code != 18) return;
  if (auto* l = lineOf(this)) {
    l->end(false);
  } else if (auto* p = plainOf(this)) {
    p->moveCursor(QTextCursor::End);
    p->ensureCursorVisible();
    p->verticalScrollBar()->setValue(p->verticalScrollBar()->maximum());
  }
}
void TextItem::setReadOnly(bool on) {
  if (auto* l = lineOf(this))
    l->setReadOnly(on);
  else if (auto* p = plainOf(this))
    p->setReadOnly(on);
}
bool TextItem::readOnly() const {
  if (auto* l = lineOf(this)) return l->isReadOnly();
  if (auto* p = plainOf(this)) return p->isReadOnly();
  return false;
}
// Runs the same handler as the Return key does in EnterFilter. The result is false when no handler
// is set.
bool TextItem::enter() {
  if (!impl()->onTextEnter) return false;
  auto f = impl()->onTextEnter;
  f(*this);
  return true;
}
void TextItem::onChange(std::function<void(TextItem&)> f) { impl()->onTextChange = std::move(f); }
void TextItem::onEnter(std::function<void(TextItem&)> f) { impl()->onTextEnter = std::move(f); }

CheckItem::CheckItem(std::unique_ptr<Impl> d) : Item(Kind::Check, std::move(d)) {
  auto* b = qobject_cast<QCheckBox*>(impl()->w.data());
  // clicked comes from a click and not from setChecked(), so code can set the state, even inside
  // the handler, without calling the handler again.
  QObject::connect(b, &QCheckBox::clicked, [this]() {
    if (impl()->onCheck) impl()->onCheck(*this);
  });
}
bool CheckItem::checked() const {
  auto* b = qobject_cast<QCheckBox*>(impl()->w.data());
  return b && b->isChecked();
}
void CheckItem::setChecked(bool on) {
  if (auto* b = qobject_cast<QCheckBox*>(impl()->w.data())) b->setChecked(on);
}
void CheckItem::onToggle(std::function<void(CheckItem&)> f) { impl()->onCheck = std::move(f); }

RadioItem::RadioItem(std::unique_ptr<Impl> d) : Item(Kind::Radio, std::move(d)) {
  auto* b = qobject_cast<QRadioButton*>(impl()->w.data());
  // A radio button that goes off because another was chosen emits no clicked, so the handler runs
  // for the button pressed and not for the one released.
  QObject::connect(b, &QRadioButton::clicked, [this]() {
    if (impl()->onRadio) impl()->onRadio(*this);
  });
}
bool RadioItem::checked() const {
  auto* b = qobject_cast<QRadioButton*>(impl()->w.data());
  return b && b->isChecked();
}
void RadioItem::setChecked(bool on) {
  if (auto* b = qobject_cast<QRadioButton*>(impl()->w.data())) b->setChecked(on);
}
void RadioItem::onToggle(std::function<void(RadioItem&)> f) { impl()->onRadio = std::move(f); }

ChoiceItem::ChoiceItem(std::unique_ptr<Impl> d) : Item(Kind::Choice, std::move(d)) {
  auto* c = qobject_cast<QComboBox*>(impl()->w.data());
  // activated reports a choice made by the user, even of the entry already selected; setSelected()
  // does not trigger it.
  QObject::connect(c, QOverload<int>::of(&QComboBox::activated), [this](int) {
    if (impl()->onChoice) impl()->onChoice(*this);
  });
}
void ChoiceItem::setChoices(const std::vector<std::string>& texts) {
  auto* c = qobject_cast<QComboBox*>(impl()->w.data());
  if (!c) return;
  // Clearing drops the selection too, so a caller that wants to keep it has to set it again
  // afterwards.
  c->clear();
  for (const auto& t : texts) c->addItem(qs(t));
}
std::vector<std::string> ChoiceItem::choices() const {
  std::vector<std::string> out;
  if (auto* c = qobject_cast<QComboBox*>(impl()->w.data()))
    for (int i = 0; i < c->count(); ++i) out.push_back(ss(c->itemText(i)));
  return out;
}
int ChoiceItem::selected() const {
  auto* c = qobject_cast<QComboBox*>(impl()->w.data());
  // The result is also -1 when the box has no current entry.
  return c ? c->currentIndex() : -1;
}
void ChoiceItem::setSelected(int i) {
  if (auto* c = qobject_cast<QComboBox*>(impl()->w.data())) c->setCurrentIndex(i);
}
void ChoiceItem::onSelect(std::function<void(ChoiceItem&)> f) { impl()->onChoice = std::move(f); }

// ---------------------------------------------------------------- drawing items

DrawingItem::DrawingItem(std::unique_ptr<Impl> d) : Item(Kind::Drawing, std::move(d)) {
  Impl* im = impl();
  // The width alone decides: a natural size of 0x50 becomes 100x100, not 100x50.
  Size n = im->natural.width > 0 ? im->natural : Size{100, 100};
  im->natural = n;
  im->image = Image(n.width, n.height, false);
  im->image.fill(determinedBackground());
  // The view and painter stay open for as long as the item keeps this image, so port() can be
  // drawn on outside a draw handler as well.
  im->canvas = beginPaint(im->image);
  im->painter.begin(&im->canvas);
  im->port = std::make_unique<PainterPort>(&im->painter, n.width, n.height);
  QWidget* w = im->w;
  // Drawing changes just the backing image; the update asks the canvas to copy it to the screen.
  im->port->setDirtyCallback([w]() {
    if (w) w->update();
  });
}

namespace {
std::unique_ptr<Item::Impl> canvasImpl(Size natural) {
  // Qt needs its application object before a widget can be created.
  ensureGui();
  auto d = std::make_unique<Item::Impl>();
  d->natural = natural;
  d->w = new Canvas(nullptr);
  return d;
}
}  // namespace

DrawingItem::DrawingItem(const std::string& name, Size natural) : DrawingItem(canvasImpl(natural)) {
  // The canvas was created without an item because this object did not exist yet. The link is made
  // before the resize below, which can lead to events that use it.
  static_cast<Canvas*>(impl()->w.data())->item = this;
  setName(name);
  impl()->w->resize(natural.width, natural.height);
}

std::unique_ptr<DrawingItem> DrawingItem::create(const std::string& name, Size natural) {
  return std::unique_ptr<DrawingItem>(new DrawingItem(name, natural));
}

DrawingItem::~DrawingItem() {
  // The order matters: the port lets go of the painter, the painter stops using the view, and then
  // the image is closed. The base class deletes the widget after this.
  impl()->port->rebind(nullptr, 0, 0);
  if (impl()->painter.isActive()) impl()->painter.end();
  endPaint(impl()->image);
}

Port& DrawingItem::port() { return *impl()->port; }
const Image& DrawingItem::image() const { return impl()->image; }
void DrawingItem::update() {
  if (impl()->w) impl()->w->update();
}
void DrawingItem::setDrawHandler(std::function<void(DrawingItem&, Port&)> f) {
  impl()->onDraw = std::move(f);
  // A visible item gets its new picture at once; a hidden one waits for a later redraw().
  if (impl()->w && impl()->w->isVisible()) redraw();
}
void DrawingItem::setResizeHandler(std::function<void(DrawingItem&)> f) { impl()->onResize = std::move(f); }
void DrawingItem::setInputHandler(std::function<bool(DrawingItem&, const Event&)> f) { impl()->onInput = std::move(f); }
void DrawingItem::setBorder(bool on) {
  impl()->border = on;
  update();
}
bool DrawingItem::border() const { return impl()->border; }

void DrawingItem::setNaturalSize(Size s) {
  // Changes the size hint only. The backing image follows when the canvas is really resized.
  impl()->natural = s;
  if (impl()->w) impl()->w->updateGeometry();
}

std::unique_ptr<Item> buildDrawing(const ItemSpec& s, QWidget* parent) {
  auto d = std::make_unique<Item::Impl>();
  Size n{static_cast<int>(s.integer("width", 100)), static_cast<int>(s.integer("height", 100))};
  // Sizes below one are raised to one, so a width of 0 in the spec gives a one-pixel image and not
  // the constructor's 100x100 fallback.
  d->natural = Size{std::max(1, n.width), std::max(1, n.height)};
  auto* c = new Canvas(nullptr);
  c->setParent(parent);
  d->w = c;
  auto di = std::make_unique<DrawingItem>(std::move(d));
  c->item = di.get();
  di->setBorder(s.flag("border"));
  return di;
}

void DrawingItem::redraw() {
  Impl* im = impl();
  if (im->drawing) return;  // a draw handler that invalidates its own item
  QWidget* w = im->w;
  int wd = w ? w->width() : im->image.width();
  int ht = w ? w->height() : im->image.height();
  if (wd <= 0 || ht <= 0) return;
  if (wd != im->image.width() || ht != im->image.height()) {
    // The old image may be replaced only after the port, the painter and the view have let go of
    // it, in that order. The new one is then opened in the same steps as in the constructor.
    im->port->rebind(nullptr, 0, 0);
    im->painter.end();
    endPaint(im->image);
    im->image = Image(wd, ht, false);
    im->canvas = beginPaint(im->image);
    im->painter.begin(&im->canvas);
    im->port->rebind(&im->painter, wd, ht);
    // Runs with the port already bound to the new size but before the background fill, so whatever
    // it draws is painted over.
    if (im->onResize) im->onResize(*this);
  }
  im->port->reset();
  // Clipping left over from earlier drawing would keep parts of the old picture. Source mode makes
  // the fill replace pixels instead of combining with them.
  im->painter.setClipping(false);
  im->painter.setCompositionMode(QPainter::CompositionMode_Source);
  im->painter.fillRect(0, 0, wd, ht, qc(determinedBackground()));
  // The fill changed the painter directly, so the port is reset again to give the handler its
  // starting state.
  im->port->reset();
  if (im->onDraw) {
    im->drawing = true;
    try {
      // The copy stays alive if the handler calls setDrawHandler(). While it runs, a nested
      // redraw() returns at the top because of the flag.
      auto f = im->onDraw;
      f(*this, *im->port);
    } catch (...) {
      // If the flag stayed set, each later redraw() would return at once and the item would never
      // be drawn again.
      im->drawing = false;
      im->port->reset();
      update();
      throw;
    }
    im->drawing = false;
  }
  // Keeps the handler's colours, clipping and transforms from carrying over into later drawing
  // through port().
  im->port->reset();
  update();
}

}  // namespace kit
