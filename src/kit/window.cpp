#include "kit/window.h"

#include <QApplication>
#include <QBitmap>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWheelEvent>
#include <QWindow>
#include <set>

#include "kit/app.h"
#include "kit/app_private.h"
#include "kit/console.h"
#include "kit/exception.h"
#include "kit/window_private.h"

namespace kit {

namespace {

const char* kWindowProp = "kit.window";
const char* kItemProp = "kit.item";

std::set<Window*>& liveWindows() {
  static std::set<Window*> s;
  return s;
}

int screenHeight() { return App::started() ? App::instance().screenRect().height : 768; }

unsigned kitModifiers(Qt::KeyboardModifiers m) {
  unsigned out = 0;
  if (m & Qt::ShiftModifier) out |= mod::Shift;
  if (m & Qt::ControlModifier) out |= mod::Control;
  if (m & Qt::AltModifier) out |= mod::Alt;
  if (m & Qt::MetaModifier) out |= mod::Meta;
  return out;
}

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
  if (!text.isEmpty() && text[0].isPrint()) return static_cast<int>(text.toUcs4().value(0));
  return qtKey;
}

QWidget* topWidgetOf(const Window* w) { return w ? w->impl()->w.data() : nullptr; }

// The widget an item's coordinates are measured in: its owner's widget, or
// the window's for a top-level item.
QWidget* referenceWidget(const Item& it) {
  if (it.owner() && it.owner()->impl()->w) return it.owner()->impl()->w;
  if (it.dialog()) return topWidgetOf(it.dialog());
  return it.impl()->w ? it.impl()->w->parentWidget() : nullptr;
}

}  // namespace

Window* kitWindowOf(const QWidget* w) {
  if (!w) return nullptr;
  QVariant v = w->window()->property(kWindowProp);
  if (!v.isValid()) return nullptr;
  auto* win = reinterpret_cast<Window*>(v.value<quintptr>());
  return liveWindows().count(win) ? win : nullptr;
}

Item* kitItemOf(const QWidget* w) {
  for (; w; w = w->parentWidget()) {
    QVariant v = w->property(kItemProp);
    if (v.isValid()) return reinterpret_cast<Item*>(v.value<quintptr>());
    if (w->isWindow()) break;
  }
  return nullptr;
}

Event makeEvent(QObject* receiver, QEvent* e, QWidget* ref) {
  Event out;
  auto* rw = qobject_cast<QWidget*>(receiver);
  auto toRef = [&](QPointF local) -> Point {
    QPoint p = local.toPoint();
    if (rw && ref && rw != ref && ref->isAncestorOf(rw)) p = rw->mapTo(ref, p);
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
      if (out.kind == event::Motion && out.button == 0) {
        if (me->buttons() & Qt::LeftButton)
          out.button = 1;
        else if (me->buttons() & Qt::MiddleButton)
          out.button = 2;
        else if (me->buttons() & Qt::RightButton)
          out.button = 3;
      }
      out.binding = bindingFor(out.button, out.modifiers);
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
      out.wheelDelta = we->angleDelta().y() / 120.0;
      out.modifiers = kitModifiers(we->modifiers());
      break;
    }
    default:
      break;
  }
  return out;
}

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
    EventFilter f = win->impl()->filter;
    if (f(we)) return true;
    if (!liveWindows().count(win)) return true;
  }
  // Item filters from the outermost container down to the item itself:
  // a container sees its children's input before they do.
  std::vector<Item*> chain;
  for (Item* it = item; it; it = it->owner()) chain.push_back(it);
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    Item* it = *at;
    if (!it->impl()->filter || !it->impl()->w) continue;
    Event ie = makeEvent(receiver, e, it->impl()->w);
    ie.window = win;
    ie.item = item;
    EventFilter f = it->impl()->filter;
    if (f(ie)) return true;
    if (!liveWindows().count(win)) return true;
  }
  return false;
}

// ---------------------------------------------------------------- widgets

namespace {

// The top-level widget of a window.
class TopWidget : public QWidget {
 public:
  explicit TopWidget(Window* w) : QWidget(nullptr, Qt::Window), win(w) {
    setProperty(kWindowProp, QVariant::fromValue(reinterpret_cast<quintptr>(w)));
  }
  Window* win;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    auto& d = *win->impl();
    QWidget* target = nullptr;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
      target = d.defaultButton;
    else if (e->key() == Qt::Key_Escape)
      target = d.cancelButton;
    if (auto* b = qobject_cast<QAbstractButton*>(target); b && b->isEnabled() && b->isVisible()) {
      b->click();
      return;
    }
    QWidget::keyPressEvent(e);
  }
  void closeEvent(QCloseEvent* e) override {
    auto& d = *win->impl();
    if (d.filter) {
      Event ce;
      ce.kind = event::Close;
      ce.window = win;
      auto f = d.filter;
      if (f(ce)) {
        e->ignore();
        return;
      }
    }
    if (d.onClose) {
      e->ignore();
      auto f = d.onClose;
      f(*win);
      return;
    }
    e->accept();
  }
};

// The bounding box of a container's hand-placed children.
QSize placedExtent(const Container* c) {
  int w = 0, h = 0;
  for (Item* it : c->children()) {
    if (!it->impl()->placed) continue;
    const Rect& r = *it->impl()->placed;
    w = std::max(w, r.right());
    h = std::max(h, r.top());
  }
  return QSize(w, h);
}

// Keeps the hand-placed children of a container where their kit rectangles
// say: measured from the bottom, they move when the container's height changes.
class Placer : public QObject {
 public:
  Placer(Container* c, QWidget* w) : QObject(w), c_(c) { w->installEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Resize) {
      int h = static_cast<QWidget*>(o)->height();
      for (Item* it : c_->children())
        if (it->impl()->placed && it->impl()->w && it->impl()->w->parentWidget() == o)
          it->impl()->w->setGeometry(toDevice(*it->impl()->placed, h));
    }
    return false;
  }

 private:
  Container* c_;
};

// A container without a layout: sized to hold its placed children.
class FixedBox : public QFrame {
 public:
  explicit FixedBox(Container* c) : c_(c) {}
  QSize sizeHint() const override {
    QSize s = placedExtent(c_);
    return QSize(std::max(s.width(), 10), std::max(s.height(), 10));
  }

 private:
  Container* c_;
};

// The widget of a drawing item: shows its backing image.
class Canvas : public QWidget {
 public:
  explicit Canvas(DrawingItem* it) : item(it) {
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  DrawingItem* item;
  QSize sizeHint() const override {
    Size n = item->impl()->natural;
    return QSize(n.width, n.height);
  }
  QSize minimumSizeHint() const override { return QSize(1, 1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QImage& img = item->impl()->image.impl()->img;
    p.drawImage(0, 0, img);
    if (img.width() < width() || img.height() < height()) {
      p.fillRect(img.width(), 0, width() - img.width(), height(), palette().window());
      p.fillRect(0, img.height(), img.width(), height() - img.height(), palette().window());
    }
    if (item->impl()->border) {
      p.setPen(palette().color(QPalette::Mid));
      p.drawRect(0, 0, width() - 1, height() - 1);
    }
  }
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    item->redraw();
  }
  bool input(QEvent* e) {
    auto& d = *item->impl();
    if (!d.onInput) return false;
    Event ev = makeEvent(this, e, this);
    ev.item = item;
    ev.window = item->dialog();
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

class CellModel : public QAbstractTableModel {
 public:
  explicit CellModel(Item::Impl* d) : d_(d) {}
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : d_->cells.rows(); }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : std::max(d_->cells.columns(), static_cast<int>(headers.size()));
  }
  QVariant data(const QModelIndex& i, int role) const override {
    if (role == Qt::DisplayRole) return qs(d_->cells.text(i.row(), i.column()));
    return QVariant();
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section < static_cast<int>(headers.size()))
      return qs(headers[static_cast<std::size_t>(section)]);
    return QAbstractTableModel::headerData(section, o, role);
  }
  void reload() {
    beginResetModel();
    endResetModel();
  }
  std::vector<std::string> headers;

 private:
  Item::Impl* d_;
};

namespace {

class CellDelegate : public QStyledItemDelegate {
 public:
  explicit CellDelegate(Item::Impl* d, QObject* parent) : QStyledItemDelegate(parent), d_(d) {}
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& i) const override {
    if (!d_->drawer) {
      QStyledItemDelegate::paint(p, opt, i);
      return;
    }
    bool selected = opt.state & QStyle::State_Selected;
    p->save();
    p->setClipRect(opt.rect);
    p->fillRect(opt.rect, selected ? opt.palette.highlight() : opt.palette.base());
    PainterPort port(p, opt.rect.width(), opt.rect.height());
    port.setBase(QTransform::fromTranslate(opt.rect.x(), opt.rect.y()) * p->transform());
    port.reset();
    port.setColor(kc(selected ? opt.palette.color(QPalette::HighlightedText) : opt.palette.color(QPalette::Text)));
    port.setFont(fromQFont(opt.font));
    d_->drawer(port, Rect{0, 0, opt.rect.width(), opt.rect.height()}, CellIndex{i.row(), i.column()}, selected);
    p->restore();
  }

 private:
  Item::Impl* d_;
};

class ListTable : public QTableView {
 public:
  ListTable(ListView* view, Item::Impl* d) : lv(view), d_(d) {
    setShowGrid(false);
    setWordWrap(false);
    setAlternatingRowColors(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setHighlightSections(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    int rowH = QFontMetrics(font()).height() + 4;
    verticalHeader()->setDefaultSectionSize(rowH);
    verticalHeader()->setMinimumSectionSize(4);
  }
  void fire(QPoint pos, int clicks) {
    if (!d_->onSelect) return;
    QModelIndex i = indexAt(pos);
    ListView::SelectEvent ev;
    ev.cell = i.isValid() ? CellIndex{i.row(), i.column()} : CellIndex{};
    ev.clickCount = clicks;
    auto f = d_->onSelect;
    if (lv) f(*lv, ev);
  }
  ListView* lv;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    d_->inMouse = true;
    QTableView::mousePressEvent(e);
    d_->inMouse = false;
    if (e->button() == Qt::LeftButton) fire(e->position().toPoint(), 1);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    d_->inMouse = true;
    QTableView::mouseDoubleClickEvent(e);
    d_->inMouse = false;
    if (e->button() == Qt::LeftButton) fire(e->position().toPoint(), 2);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    d_->inMouse = true;
    QTableView::mouseMoveEvent(e);
    d_->inMouse = false;
  }

 private:
  Item::Impl* d_;
};

}  // namespace

// ---------------------------------------------------------------- items

Item::Item(Kind k, std::unique_ptr<Impl> d) : kind_(k), d_(std::move(d)) {
  d_->self = this;
  if (d_->w) d_->w->setProperty(kItemProp, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
}

Item::~Item() {
  if (d_->w) {
    d_->w->setProperty(kItemProp, QVariant());
    delete d_->w.data();
  }
}

std::string Item::title() const {
  QWidget* w = d_->w;
  if (!w) return "";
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
  QPoint tl = w->parentWidget() == ref ? w->pos() : w->mapTo(ref, QPoint(0, 0));
  return fromDevice(QRect(tl, w->size()), ref->height());
}

void Item::setRect(const Rect& r) {
  QWidget* w = d_->w;
  if (!w) return;
  d_->placed = r;
  QWidget* parent = w->parentWidget();
  if (parent && parent->layout()) parent->layout()->removeWidget(w);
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
bool Item::shown() const { return d_->w && !d_->w->isHidden(); }
void Item::setEnabled(bool on) {
  if (d_->w) d_->w->setEnabled(on);
}
bool Item::enabled() const { return d_->w && d_->w->isEnabled(); }
void Item::focus() {
  if (!d_->w) return;
  d_->w->setFocus(Qt::OtherFocusReason);
  if (dialog()) dialog()->current_ = this;
}
bool Item::hasFocus() const { return d_->w && d_->w->hasFocus(); }

void Item::setForeground(std::optional<Color> c) {
  d_->fg = c;
  if (!d_->w) return;
  QPalette p = d_->w->palette();
  QPalette def = d_->w->parentWidget() ? d_->w->parentWidget()->palette() : QApplication::palette();
  QColor q = c ? qc(*c) : def.color(QPalette::WindowText);
  p.setColor(QPalette::WindowText, q);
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
  p.setColor(QPalette::Base, c ? qc(*c) : def.color(QPalette::Base));
  d_->w->setPalette(p);
  d_->w->setAutoFillBackground(c.has_value());
  invalidate();
}

std::optional<Color> Item::foreground() const { return d_->fg; }
std::optional<Color> Item::background() const { return d_->bg; }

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
  if (d_->w && App::started()) d_->w->setEnabled(App::instance().commandEnabled(name));
}

void Item::setEventFilter(EventFilter f) { d_->filter = std::move(f); }

void Item::invalidate() {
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
  current_ = nullptr;
  while (!owned_.empty()) owned_.pop_back();
}

void Container::remove(Item* child) {
  if (!child) return;
  std::erase(children_, child);
  if (current_ == child) current_ = nullptr;
  if (child->dialog() && child->dialog()->current_ == child) child->dialog()->current_ = nullptr;
  for (auto it = owned_.begin(); it != owned_.end(); ++it)
    if (it->get() == child) {
      owned_.erase(it);
      return;
    }
}

Item* Container::add(std::unique_ptr<Item> child) {
  if (!child) throw ArgNull("Container::add of a null item");
  Item* c = child.get();
  c->owner_ = (dialog() && &dialog()->root() == this) ? nullptr : this;
  c->dialog_ = dialog();
  QWidget* cw = c->impl()->w;
  QWidget* me = impl()->w;
  if (cw && me) {
    cw->setParent(me);
    if (me->layout() && !c->impl()->placed)
      me->layout()->addWidget(cw);
    else if (c->impl()->placed)
      cw->setGeometry(toDevice(*c->impl()->placed, me->height()));
    cw->show();
  }
  children_.push_back(c);
  owned_.push_back(std::move(child));
  return c;
}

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
  if (auto* b = qobject_cast<QPushButton*>(impl()->w.data())) b->click();
}
void Button::setDefault(bool on) {
  if (auto* b = qobject_cast<QPushButton*>(impl()->w.data())) b->setDefault(on);
}
void Button::setOn(bool on) {
  if (auto* b = qobject_cast<QPushButton*>(impl()->w.data())) {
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
    l->setPixmap(QPixmap::fromImage(img.impl()->img));
}

namespace {
QPlainTextEdit* plainOf(const Item* it) { return qobject_cast<QPlainTextEdit*>(it->impl()->w.data()); }
QLineEdit* lineOf(const Item* it) { return qobject_cast<QLineEdit*>(it->impl()->w.data()); }
}  // namespace

TextItem::TextItem(std::unique_ptr<Impl> d) : Item(Kind::Text, std::move(d)) {
  if (auto* l = lineOf(this)) {
    QObject::connect(l, &QLineEdit::textEdited, [this]() {
      if (impl()->onTextChange) impl()->onTextChange(*this);
    });
    // Return goes to the enter handler when there is one, and then not
    // on to the window's default button.
    class EnterFilter : public QObject {
     public:
      EnterFilter(TextItem* t, QObject* parent) : QObject(parent), t_(t) {}
      bool eventFilter(QObject*, QEvent* e) override {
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
    c.setPosition(std::clamp(pos, 0, static_cast<int>(p->toPlainText().size())));
    p->setTextCursor(c);
  }
}
void TextItem::select(int from, int to) {
  if (auto* l = lineOf(this)) {
    l->setSelection(from, to - from);
  } else if (auto* p = plainOf(this)) {
    int n = static_cast<int>(p->toPlainText().size());
    QTextCursor c = p->textCursor();
    c.setPosition(std::clamp(from, 0, n));
    c.setPosition(std::clamp(to, 0, n), QTextCursor::KeepAnchor);
    p->setTextCursor(c);
  }
}
std::string TextItem::selectedText() const {
  if (auto* l = lineOf(this)) return ss(l->selectedText());
  if (auto* p = plainOf(this)) return ss(p->textCursor().selectedText().replace(QChar(0x2029), '\n'));
  return "";
}
void TextItem::moveSelection(int code) {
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
void TextItem::onChange(std::function<void(TextItem&)> f) { impl()->onTextChange = std::move(f); }
void TextItem::onEnter(std::function<void(TextItem&)> f) { impl()->onTextEnter = std::move(f); }

CheckItem::CheckItem(std::unique_ptr<Impl> d) : Item(Kind::Check, std::move(d)) {
  auto* b = qobject_cast<QCheckBox*>(impl()->w.data());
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
  QObject::connect(c, QOverload<int>::of(&QComboBox::activated), [this](int) {
    if (impl()->onChoice) impl()->onChoice(*this);
  });
}
void ChoiceItem::setChoices(const std::vector<std::string>& texts) {
  auto* c = qobject_cast<QComboBox*>(impl()->w.data());
  if (!c) return;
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
  return c ? c->currentIndex() : -1;
}
void ChoiceItem::setSelected(int i) {
  if (auto* c = qobject_cast<QComboBox*>(impl()->w.data())) c->setCurrentIndex(i);
}
void ChoiceItem::onSelect(std::function<void(ChoiceItem&)> f) { impl()->onChoice = std::move(f); }

// ---------------------------------------------------------------- cell lists

void CellList::resize(int rows, int columns) {
  rows = std::max(0, rows);
  columns = std::max(0, columns);
  rows_.resize(static_cast<std::size_t>(rows));
  for (auto& r : rows_) r.resize(static_cast<std::size_t>(columns));
  columns_ = columns;
}

Cell& CellList::at(int row, int column) {
  if (row < 0 || column < 0) throw Range("cell index out of range");
  if (row >= rows() || column >= columns_) resize(std::max(rows(), row + 1), std::max(columns_, column + 1));
  return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

const Cell* CellList::get(int row, int column) const {
  if (row < 0 || column < 0 || row >= rows() || column >= columns_) return nullptr;
  return &rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

std::string CellList::text(int row, int column) const {
  const Cell* c = get(row, column);
  return c ? c->text : std::string();
}

void CellList::insertRow(int row) {
  row = std::clamp(row, 0, rows());
  rows_.insert(rows_.begin() + row, std::vector<Cell>(static_cast<std::size_t>(columns_)));
}

void CellList::removeRow(int row) {
  if (row >= 0 && row < rows()) rows_.erase(rows_.begin() + row);
}

void CellList::appendRow(std::vector<std::string> texts) {
  int r = rows();
  if (static_cast<int>(texts.size()) > columns_) resize(r, static_cast<int>(texts.size()));
  rows_.emplace_back(static_cast<std::size_t>(columns_));
  for (std::size_t c = 0; c < texts.size(); ++c) rows_.back()[c].text = std::move(texts[c]);
}

// ---------------------------------------------------------------- list views

ListView::ListView(std::unique_ptr<Impl> d) : Item(Kind::List, std::move(d)) {
  Impl* im = impl();
  QObject::connect(im->table->selectionModel(), &QItemSelectionModel::selectionChanged, [this, im]() {
    if (im->inMouse || !im->onSelect) return;
    SelectEvent ev;
    QModelIndex c = im->table->currentIndex();
    ev.cell = c.isValid() ? CellIndex{c.row(), c.column()} : CellIndex{};
    auto f = im->onSelect;
    f(*this, ev);
  });
}

void ListView::setCells(CellList cells) {
  impl()->cells = std::move(cells);
  refresh();
}
const CellList& ListView::cells() const { return impl()->cells; }
CellList& ListView::editCells() { return impl()->cells; }

void ListView::refresh() {
  // Keep the selection across a reload when the rows still exist.
  std::vector<CellIndex> sel = selection();
  bool was = impl()->inMouse;
  impl()->inMouse = true;
  impl()->model->reload();
  for (const auto& c : sel)
    if (c.row < impl()->cells.rows()) select(c, true);
  impl()->inMouse = was;
}

void ListView::setSelectionMode(Selection s) {
  impl()->selection = s;
  QAbstractItemView::SelectionMode m = QAbstractItemView::SingleSelection;
  switch (s) {
    case Selection::None:
      m = QAbstractItemView::NoSelection;
      break;
    case Selection::Single:
      m = QAbstractItemView::SingleSelection;
      break;
    case Selection::Multiple:
      m = QAbstractItemView::MultiSelection;
      break;
    case Selection::Extended:
      m = QAbstractItemView::ExtendedSelection;
      break;
  }
  impl()->table->setSelectionMode(m);
}
ListView::Selection ListView::selectionMode() const { return impl()->selection; }

void ListView::setRowSelection(bool rows) {
  impl()->rowSelection = rows;
  impl()->table->setSelectionBehavior(rows ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

std::vector<CellIndex> ListView::selection() const {
  std::vector<CellIndex> out;
  auto* sm = impl()->table->selectionModel();
  if (!sm) return out;
  if (impl()->rowSelection) {
    for (const QModelIndex& i : sm->selectedRows()) out.push_back(CellIndex{i.row(), 0});
  } else {
    for (const QModelIndex& i : sm->selectedIndexes()) out.push_back(CellIndex{i.row(), i.column()});
  }
  std::sort(out.begin(), out.end(), [](const CellIndex& a, const CellIndex& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  return out;
}

std::vector<int> ListView::selectedRows() const {
  std::vector<int> out;
  for (const auto& c : selection())
    if (out.empty() || out.back() != c.row) out.push_back(c.row);
  return out;
}

void ListView::select(CellIndex c, bool extend) {
  auto* t = impl()->table;
  QModelIndex i = impl()->model->index(c.row, std::max(0, c.column));
  if (!i.isValid()) return;
  auto flags =
      QItemSelectionModel::Select | (impl()->rowSelection ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate);
  if (!extend || impl()->selection == Selection::Single) flags |= QItemSelectionModel::Clear;
  t->selectionModel()->setCurrentIndex(i, flags);
}

void ListView::selectRows(const std::vector<int>& rows) {
  clearSelection();
  for (int r : rows) select(CellIndex{r, 0}, true);
}

void ListView::clearSelection() { impl()->table->clearSelection(); }

void ListView::onSelect(std::function<void(ListView&, const SelectEvent&)> f) { impl()->onSelect = std::move(f); }

void ListView::setHeaders(const std::vector<std::string>& titles) {
  impl()->model->headers = titles;
  impl()->model->reload();
  if (titles.empty())
    impl()->table->horizontalHeader()->hide();
  else
    impl()->table->horizontalHeader()->show();
}

void ListView::setColumnWidth(int column, int width) { impl()->table->setColumnWidth(column, width); }
int ListView::columnWidth(int column) const { return impl()->table->columnWidth(column); }
void ListView::setRowHeight(int height) { impl()->table->verticalHeader()->setDefaultSectionSize(height); }
int ListView::rowHeight() const { return impl()->table->verticalHeader()->defaultSectionSize(); }
void ListView::setCellDrawer(CellDrawer d) {
  impl()->drawer = std::move(d);
  impl()->table->viewport()->update();
}
void ListView::scrollTo(int row) { impl()->table->scrollTo(impl()->model->index(row, 0)); }

CellIndex ListView::cellAt(Point p) const {
  QWidget* w = impl()->w;
  QWidget* vp = impl()->table->viewport();
  QPoint q = vp->mapFrom(w, QPoint(p.x, Flip{w->height()}.pixel(p.y)));
  QModelIndex i = impl()->table->indexAt(q);
  return i.isValid() ? CellIndex{i.row(), i.column()} : CellIndex{};
}

Rect ListView::cellRect(CellIndex c) const {
  QWidget* w = impl()->w;
  QRect r = impl()->table->visualRect(impl()->model->index(c.row, c.column));
  if (!r.isValid()) return Rect{};
  r.moveTopLeft(impl()->table->viewport()->mapTo(w, r.topLeft()));
  return fromDevice(r, w->height());
}

// ---------------------------------------------------------------- menus

MenuEntry::MenuEntry(Kind k, std::string name, std::string title, Menu* menu, int index)
    : kind_(k),
      name_(std::move(name)),
      title_(std::move(title)),
      index_(index),
      menu_(menu),
      d_(std::make_unique<Impl>()) {}

MenuEntry::~MenuEntry() = default;

void MenuEntry::setTitle(const std::string& t) {
  title_ = t;
  if (d_->action) d_->action->setText(qs(t));
}

void MenuEntry::setChecked(bool on) {
  checked_ = on;
  if (d_->action) d_->action->setChecked(on);
}

void MenuEntry::setEnabled(bool on) {
  enabled_ = on;
  bool cmd = command_.empty() || !App::started() || App::instance().commandEnabled(command_);
  if (d_->action) d_->action->setEnabled(on && cmd);
}

void MenuEntry::choose() {
  if (!enabled_ || kind_ == Kind::Separator || kind_ == Kind::Submenu) return;
  if (!command_.empty() && App::started() && !App::instance().commandEnabled(command_)) return;
  if (kind_ == Kind::Check) setChecked(!checked_);
  dispatch();
}

void MenuEntry::dispatch() {
  if (handler_) {
    auto f = handler_;
    f(*this);
    return;
  }
  if (!command_.empty()) {
    Window* w = nullptr;
    for (Menu* m = menu_; m && !w; m = nullptr) w = m->window();
    if (w)
      w->issue(command_);
    else if (App::started())
      App::instance().issue(command_, Context());
  }
}

Menu::Menu(std::string name, std::string title)
    : name_(std::move(name)), title_(std::move(title)), d_(std::make_unique<Impl>()) {
  ensureGui();
  d_->menu = new QMenu(qs(title_));
}

Menu::~Menu() {
  entries_.clear();
  submenus_.clear();
  delete d_->menu.data();
}

std::unique_ptr<Menu> Menu::fromSpec(const ItemSpec& spec) {
  auto m = std::make_unique<Menu>(spec.name, spec.title);
  int index = 0;
  for (const auto& c : spec.children) {
    if (c.kind == "separator") {
      m->addSeparator();
    } else if (c.kind == "menu") {
      m->addSubmenu(fromSpec(c));
    } else if (c.kind == "checkentry") {
      MenuEntry* e = m->addCheckEntry(c.name, c.title, c.flag("checked"), static_cast<int>(c.integer("index", index)));
      e->setCommand(c.text("command"));
      e->setEnabled(e->enabled());
    } else if (c.kind == "entry") {
      MenuEntry* e = m->addEntry(c.name, c.title, static_cast<int>(c.integer("index", index)));
      e->setCommand(c.text("command"));
      e->setEnabled(e->enabled());
    } else {
      throw ResourceError("menu \"" + spec.name + "\": unknown entry kind \"" + c.kind + "\"");
    }
    ++index;
  }
  return m;
}

void Menu::setTitle(const std::string& t) {
  title_ = t;
  if (d_->menu) d_->menu->setTitle(qs(t));
}

MenuEntry* Menu::addEntry(const std::string& name, const std::string& title, int index) {
  auto e = std::make_unique<MenuEntry>(MenuEntry::Kind::Plain, name, title, this, index);
  MenuEntry* raw = e.get();
  QAction* a = d_->menu->addAction(qs(title));
  raw->impl()->action = a;
  QObject::connect(a, &QAction::triggered, [raw]() { raw->dispatch(); });
  entries_.push_back(std::move(e));
  return raw;
}

MenuEntry* Menu::addCheckEntry(const std::string& name, const std::string& title, bool checked, int index) {
  auto e = std::make_unique<MenuEntry>(MenuEntry::Kind::Check, name, title, this, index);
  MenuEntry* raw = e.get();
  QAction* a = d_->menu->addAction(qs(title));
  a->setCheckable(true);
  a->setChecked(checked);
  raw->checked_ = checked;
  raw->impl()->action = a;
  // The action has toggled itself when the user chose it.
  QObject::connect(a, &QAction::triggered, [raw](bool on) {
    raw->checked_ = on;
    raw->dispatch();
  });
  entries_.push_back(std::move(e));
  return raw;
}

void Menu::addSeparator() {
  auto e = std::make_unique<MenuEntry>(MenuEntry::Kind::Separator, "", "", this, -1);
  e->impl()->action = d_->menu->addSeparator();
  entries_.push_back(std::move(e));
}

Menu* Menu::addSubmenu(std::unique_ptr<Menu> m) {
  Menu* raw = m.get();
  auto e = std::make_unique<MenuEntry>(MenuEntry::Kind::Submenu, m->name(), m->title(), this, -1);
  e->submenu_ = raw;
  e->impl()->action = d_->menu->addMenu(raw->impl()->menu);
  raw->setWindow(window_);
  entries_.push_back(std::move(e));
  submenus_.push_back(std::move(m));
  return raw;
}

void Menu::removeEntry(MenuEntry* e) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->get() == e) {
      if (e->impl()->action) {
        d_->menu->removeAction(e->impl()->action);
        if (e->kind() != MenuEntry::Kind::Submenu) delete e->impl()->action.data();
      }
      Menu* sub = e->submenu();
      entries_.erase(it);
      if (sub) std::erase_if(submenus_, [sub](const std::unique_ptr<Menu>& m) { return m.get() == sub; });
      return;
    }
}

MenuEntry* Menu::findEntry(const std::string& name) const {
  for (const auto& e : entries_)
    if (e->kind() != MenuEntry::Kind::Separator && e->name() == name) return e.get();
  for (const auto& m : submenus_)
    if (MenuEntry* e = m->findEntry(name)) return e;
  return nullptr;
}

Menu* Menu::findMenu(const std::string& name) const {
  if (name_ == name) return const_cast<Menu*>(this);
  for (const auto& m : submenus_)
    if (Menu* f = m->findMenu(name)) return f;
  return nullptr;
}

void Menu::setWindow(Window* w) {
  window_ = w;
  for (auto& m : submenus_) m->setWindow(w);
}

MenuEntry* Menu::popup(Point screen) {
  if (!App::started() || App::instance().background()) return nullptr;
  QPoint at(screen.x, Flip{screenHeight()}.pixel(screen.y));
  QAction* a = d_->menu->exec(at);
  if (!a) return nullptr;
  for (const auto& e : entries_)
    if (e->impl()->action == a) return e.get();
  return nullptr;
}

MenuBar::MenuBar(std::unique_ptr<Impl> d) : Item(Kind::MenuBar, std::move(d)) {}

MenuBar::~MenuBar() { menus_.clear(); }

Menu* MenuBar::addMenu(std::unique_ptr<Menu> m) {
  Menu* raw = m.get();
  if (auto* bar = qobject_cast<QMenuBar*>(impl()->w.data())) bar->addMenu(raw->impl()->menu);
  raw->setWindow(dialog());
  menus_.push_back(std::move(m));
  return raw;
}

Menu* MenuBar::findMenu(const std::string& name) const {
  for (const auto& m : menus_)
    if (Menu* f = m->findMenu(name)) return f;
  return nullptr;
}

// ---------------------------------------------------------------- drawing items

DrawingItem::DrawingItem(std::unique_ptr<Impl> d) : Item(Kind::Drawing, std::move(d)) {
  Impl* im = impl();
  Size n = im->natural.width > 0 ? im->natural : Size{100, 100};
  im->natural = n;
  im->image = Image(n.width, n.height, false);
  im->image.fill(determinedBackground());
  im->painter.begin(&im->image.impl()->img);
  im->port = std::make_unique<PainterPort>(&im->painter, n.width, n.height);
  QWidget* w = im->w;
  im->port->setDirtyCallback([w]() {
    if (w) w->update();
  });
}

std::unique_ptr<DrawingItem> DrawingItem::create(const std::string& name, Size natural) {
  ensureGui();
  auto d = std::make_unique<Impl>();
  d->natural = natural;
  auto* c = new Canvas(nullptr);
  d->w = c;
  auto item = std::make_unique<DrawingItem>(std::move(d));
  c->item = item.get();
  item->setName(name);
  c->resize(natural.width, natural.height);
  return item;
}

DrawingItem::~DrawingItem() {
  impl()->port->rebind(nullptr, 0, 0);
  if (impl()->painter.isActive()) impl()->painter.end();
}

Port& DrawingItem::port() { return *impl()->port; }
const Image& DrawingItem::image() const { return impl()->image; }
void DrawingItem::update() {
  if (impl()->w) impl()->w->update();
}
void DrawingItem::setDrawHandler(std::function<void(DrawingItem&, Port&)> f) {
  impl()->onDraw = std::move(f);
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
  impl()->natural = s;
  if (impl()->w) impl()->w->updateGeometry();
}

void DrawingItem::redraw() {
  Impl* im = impl();
  if (im->drawing) return;  // a draw handler that invalidates its own item
  QWidget* w = im->w;
  int wd = w ? w->width() : im->image.width();
  int ht = w ? w->height() : im->image.height();
  if (wd <= 0 || ht <= 0) return;
  if (wd != im->image.width() || ht != im->image.height()) {
    im->port->rebind(nullptr, 0, 0);
    im->painter.end();
    im->image = Image(wd, ht, false);
    im->painter.begin(&im->image.impl()->img);
    im->port->rebind(&im->painter, wd, ht);
    if (im->onResize) im->onResize(*this);
  }
  im->port->reset();
  im->painter.setClipping(false);
  im->painter.setCompositionMode(QPainter::CompositionMode_Source);
  im->painter.fillRect(0, 0, wd, ht, qc(determinedBackground()));
  im->port->reset();
  if (im->onDraw) {
    im->drawing = true;
    try {
      auto f = im->onDraw;
      f(*this, *im->port);
    } catch (...) {
      im->drawing = false;
      im->port->reset();
      update();
      throw;
    }
    im->drawing = false;
  }
  im->port->reset();
  update();
}

// ---------------------------------------------------------------- windows

Window::Window(std::string name, std::unique_ptr<Impl> d) : name_(std::move(name)), d_(std::move(d)) {
  d_->self = this;
  liveWindows().insert(this);
  if (App::started())
    d_->listener = App::instance().addCommandStateListener([this](const std::string& cmd, bool on) {
      // Grey or restore every button and entry that issues the command.
      if (auto* dlg = dynamic_cast<Dialog*>(this)) {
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
  if (d_->listener && App::started()) App::instance().removeCommandStateListener(d_->listener);
  popModal(d_->w);
  liveWindows().erase(this);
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
  return Flip{screenHeight()}.rect(Rect{g.x(), g.y(), g.width(), g.height()});
}

void Window::setRect(const Rect& r) {
  if (!d_->w) return;
  Rect d = Flip{screenHeight()}.rect(r);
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
  if (z.width <= 1 || z.height <= 1) {
    d_->w->adjustSize();
    z = size();
  }
  setRect(Rect{s.x + (s.width - z.width) / 2, s.y + (s.height - z.height) / 2, z.width, z.height});
}

void Window::open() {
  if (!d_->w) return;
  if (d_->owner && d_->owner->d_->w) {
    d_->w->winId();
    if (d_->w->windowHandle() && d_->owner->d_->w->windowHandle())
      d_->w->windowHandle()->setTransientParent(d_->owner->d_->w->windowHandle());
  }
  bool was = d_->w->isVisible();
  d_->w->show();
  if (d_->modal && !was) pushModal(d_->w);
}

void Window::close() {
  if (!d_->w) return;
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

void Window::setOwner(Window* owner) { d_->owner = owner == this ? nullptr : owner; }
Window* Window::owner() const { return d_->owner; }
void Window::setModal(bool on) {
  if (d_->modal == on) return;
  d_->modal = on;
  if (!on)
    popModal(d_->w);
  else if (isOpen())
    pushModal(d_->w);
}
int Window::runModal() {
  App& app = App::instance();
  if (app.background() || !d_->w) return -1;
  setModal(true);
  open();
  int code = app.runLoop();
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
  w->ensurePolished();
  if (QLayout* l = w->layout()) l->activate();
  QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  w->render(&img);
  out.impl()->img = img;
  return out;
}

bool Window::renderToPng(const std::string& path) { return render().savePng(path); }

// ---------------------------------------------------------------- dialogs

struct DialogBuilder {
  Dialog& dlg;

  static QBoxLayout* box(bool vertical) {
    auto* l = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout) : new QHBoxLayout;
    return l;
  }

  // A layout for a container widget from its kind ("" = fixed rectangles).
  static void setLayout(QWidget* w, const std::string& kind, const Dict& opts, Item::Impl* d, bool inner) {
    d->layout = kind;
    QLayout* l = nullptr;
    if (kind == "vbox" || kind == "hbox")
      l = box(kind == "vbox");
    else if (kind == "grid" || kind == "form") {
      auto* g = new QGridLayout;
      if (kind == "form") g->setColumnStretch(1, 1);
      const Value* c = find(opts, "columns");
      d->gridColumns = c && c->isInt() && c->asInt() > 0 ? static_cast<int>(c->asInt()) : 2;
      l = g;
    } else if (!kind.empty()) {
      throw ResourceError("unknown layout \"" + kind + "\"");
    }
    if (!l) return;
    if (inner) l->setContentsMargins(0, 0, 0, 0);
    if (const Value* m = find(opts, "margin"); m && m->isInt()) {
      int v = static_cast<int>(m->asInt());
      l->setContentsMargins(v, v, v, v);
    }
    if (const Value* s = find(opts, "spacing"); s && s->isInt()) l->setSpacing(static_cast<int>(s->asInt()));
    w->setLayout(l);
  }

  static void addToLayout(Item::Impl* parent, QWidget* child, const ItemSpec& s) {
    QWidget* pw = parent->w;
    QLayout* l = pw ? pw->layout() : nullptr;
    if (!l) return;
    int stretch = static_cast<int>(s.integer("stretch", 0));
    Qt::Alignment align;
    std::string a = s.text("align");
    if (a == "right")
      align = Qt::AlignRight;
    else if (a == "center")
      align = Qt::AlignHCenter;
    else if (a == "left")
      align = Qt::AlignLeft;
    if (auto* b = qobject_cast<QBoxLayout*>(l)) {
      b->addWidget(child, stretch, align);
    } else if (auto* g = qobject_cast<QGridLayout*>(l)) {
      int n = parent->gridCount++;
      int cols = parent->gridColumns;
      int span = static_cast<int>(std::clamp<std::int64_t>(s.integer("span", 1), 1, cols));
      if (span > 1 && n % cols) {
        n += cols - n % cols;  // a spanning item starts a new row
        parent->gridCount = n + 1;
      }
      if (parent->layout == "form" && n % cols == 0 && s.kind == "label" && align == Qt::Alignment())
        align = Qt::AlignRight | Qt::AlignVCenter;
      g->addWidget(child, n / cols, n % cols, 1, span, align);
      parent->gridCount = n + span;
    }
  }

  std::unique_ptr<Item> make(const ItemSpec& s, Container* owner, Item::Impl* ownerImpl) {
    auto d = std::make_unique<Item::Impl>();
    QWidget* pw = ownerImpl->w;
    std::unique_ptr<Item> item;
    const std::string& k = s.kind;
    if (k == "button") {
      auto* b = new QPushButton(qs(s.title), pw);
      b->setAutoDefault(false);
      if (s.flag("default")) b->setDefault(true);
      if (s.flag("toggle")) b->setCheckable(true);
      if (const Value* im = find(s.options, "image"); im && im->isImage()) {
        QPixmap pm = QPixmap::fromImage(im->asImage().impl()->img);
        b->setIcon(QIcon(pm));
        b->setIconSize(pm.size());
      }
      d->w = b;
      item = std::make_unique<Button>(std::move(d));
    } else if (k == "label") {
      auto* l = new QLabel(qs(s.title), pw);
      if (s.flag("wrap")) l->setWordWrap(true);
      std::string a = s.text("textalign");
      if (a == "right")
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      else if (a == "center")
        l->setAlignment(Qt::AlignCenter);
      if (s.flag("selectable")) l->setTextInteractionFlags(Qt::TextSelectableByMouse);
      if (const Value* im = find(s.options, "image"); im && im->isImage())
        l->setPixmap(QPixmap::fromImage(im->asImage().impl()->img));
      d->w = l;
      item = std::make_unique<Label>(std::move(d));
    } else if (k == "text") {
      auto* e = new QLineEdit(qs(s.text("text")), pw);
      if (s.flag("readonly")) e->setReadOnly(true);
      if (int cols = static_cast<int>(s.integer("columns", 0)); cols > 0)
        e->setMinimumWidth(QFontMetrics(e->font()).averageCharWidth() * cols + 12);
      d->w = e;
      item = std::make_unique<TextItem>(std::move(d));
    } else if (k == "textbox") {
      auto* e = new QPlainTextEdit(qs(s.text("text")), pw);
      if (s.flag("readonly")) e->setReadOnly(true);
      if (s.flag("fixed")) e->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
      if (!s.flag("wrap", true)) e->setLineWrapMode(QPlainTextEdit::NoWrap);
      QFontMetrics fm(e->font());
      if (int lines = static_cast<int>(s.integer("lines", 0)); lines > 0)
        e->setMinimumHeight(fm.lineSpacing() * lines + 2 * e->frameWidth() + 8);
      if (int cols = static_cast<int>(s.integer("columns", 0)); cols > 0)
        e->setMinimumWidth(fm.averageCharWidth() * cols + 24);
      e->setTabChangesFocus(true);
      d->w = e;
      item = std::make_unique<TextItem>(std::move(d));
    } else if (k == "check") {
      auto* c = new QCheckBox(qs(s.title), pw);
      c->setChecked(s.flag("checked"));
      d->w = c;
      item = std::make_unique<CheckItem>(std::move(d));
    } else if (k == "radio") {
      auto* r = new QRadioButton(qs(s.title), pw);
      r->setChecked(s.flag("checked"));
      std::string g = s.text("group");
      if (!g.empty()) {
        QButtonGroup*& bg = ownerImpl->radioGroups[g];
        if (!bg) bg = new QButtonGroup(pw);
        bg->addButton(r);
      }
      d->w = r;
      item = std::make_unique<RadioItem>(std::move(d));
    } else if (k == "choice") {
      auto* c = new QComboBox(pw);
      if (const Value* v = find(s.options, "choices"); v && v->isArray())
        for (const auto& e : v->asArray())
          if (e.isText()) c->addItem(qs(e.asText()));
      c->setCurrentIndex(static_cast<int>(s.integer("selected", c->count() ? 0 : -1)));
      d->w = c;
      item = std::make_unique<ChoiceItem>(std::move(d));
    } else if (k == "list") {
      Item::Impl* raw = d.get();
      auto* t = new ListTable(nullptr, raw);
      t->setParent(pw);
      raw->table = t;
      raw->model = new CellModel(raw);
      raw->model->setParent(t);
      t->setModel(raw->model);
      t->setItemDelegate(new CellDelegate(raw, t));
      if (const Value* v = find(s.options, "rows"); v && v->isArray()) {
        for (const auto& row : v->asArray()) {
          std::vector<std::string> texts;
          if (row.isArray()) {
            for (const auto& c : row.asArray()) texts.push_back(c.isText() ? c.asText() : c.describe());
          } else {
            texts.push_back(row.isText() ? row.asText() : row.describe());
          }
          raw->cells.appendRow(std::move(texts));
        }
      }
      if (int vis = static_cast<int>(s.integer("visibleRows", 0)); vis > 0)
        t->setMinimumHeight(t->verticalHeader()->defaultSectionSize() * vis + 2 * t->frameWidth() +
                            (find(s.options, "headers") ? t->horizontalHeader()->sizeHint().height() : 0));
      d->w = t;
      auto lv = std::make_unique<ListView>(std::move(d));
      t->lv = lv.get();
      if (const Value* v = find(s.options, "headers"); v && v->isArray()) {
        std::vector<std::string> hs;
        for (const auto& h : v->asArray()) hs.push_back(h.isText() ? h.asText() : h.describe());
        lv->setHeaders(hs);
      }
      std::string sel = s.text("selection", "single");
      lv->setSelectionMode(sel == "none"       ? ListView::Selection::None
                           : sel == "multiple" ? ListView::Selection::Multiple
                           : sel == "extended" ? ListView::Selection::Extended
                                               : ListView::Selection::Single);
      if (s.text("select") == "cells") lv->setRowSelection(false);
      if (const Value* v = find(s.options, "columnWidths"); v && v->isArray()) {
        int i = 0;
        for (const auto& cw : v->asArray()) {
          if (cw.isInt()) lv->setColumnWidth(i, static_cast<int>(cw.asInt()));
          ++i;
        }
      }
      item = std::move(lv);
    } else if (k == "menubar") {
      auto* bar = new QMenuBar(pw);
      d->w = bar;
      item = std::make_unique<MenuBar>(std::move(d));
    } else if (k == "drawing") {
      Size n{static_cast<int>(s.integer("width", 100)), static_cast<int>(s.integer("height", 100))};
      d->natural = Size{std::max(1, n.width), std::max(1, n.height)};
      auto* c = new Canvas(nullptr);
      c->setParent(pw);
      d->w = c;
      auto di = std::make_unique<DrawingItem>(std::move(d));
      c->item = di.get();
      di->setBorder(s.flag("border"));
      item = std::move(di);
    } else if (k == "separator") {
      auto* f = new QFrame(pw);
      f->setFrameShape(s.flag("vertical") ? QFrame::VLine : QFrame::HLine);
      f->setFrameShadow(QFrame::Sunken);
      d->w = f;
      item = std::unique_ptr<Item>(new Container(std::move(d)));
    } else if (k == "spacer") {
      auto* f = new QWidget(pw);
      f->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
      d->w = f;
      item = std::unique_ptr<Item>(new Container(std::move(d)));
    } else if (k == "container" || k == "group") {
      Item::Impl* raw = d.get();
      auto c = std::unique_ptr<Container>(new Container(std::move(d)));
      QWidget* w;
      if (k == "group") {
        w = new QGroupBox(qs(s.title), pw);
      } else if (s.layout.empty()) {
        auto* f = new FixedBox(c.get());
        f->setParent(pw);
        if (s.flag("border")) f->setFrameShape(QFrame::StyledPanel);
        w = f;
      } else {
        auto* f = new QFrame(pw);
        if (s.flag("border")) f->setFrameShape(QFrame::StyledPanel);
        w = f;
      }
      raw->w = w;
      w->setProperty(kItemProp, QVariant::fromValue(reinterpret_cast<quintptr>(c.get())));
      setLayout(w, s.layout, s.options, raw, k == "container" && !s.flag("border"));
      c->setName(s.name);
      c->owner_ = owner;
      c->dialog_ = &dlg;
      for (const auto& ch : s.children) addChild(ch, c.get(), raw);
      if (s.layout.empty()) {
        new Placer(c.get(), w);
        if (k == "group") {
          QSize e = placedExtent(c.get());
          w->setMinimumSize(e.width() + 8, e.height() + 24);
        }
      }
      item = std::move(c);
    } else {
      throw ResourceError("item \"" + s.name + "\": unknown kind \"" + k + "\"");
    }
    return item;
  }

  void addChild(const ItemSpec& s, Container* owner, Item::Impl* ownerImpl) {
    std::unique_ptr<Item> item = make(s, owner == &dlg.root() ? nullptr : owner, ownerImpl);
    Item* raw = item.get();
    raw->setName(s.name);
    raw->owner_ = owner == &dlg.root() ? nullptr : owner;
    raw->dialog_ = &dlg;
    QWidget* w = raw->impl()->w;
    if (auto* mb = dynamic_cast<MenuBar*>(raw)) {
      for (const auto& m : s.children) {
        if (m.kind != "menu") throw ResourceError("menu bar \"" + s.name + "\": holds menus only");
        mb->addMenu(Menu::fromSpec(m));
      }
      // A window's menu bar sits at its top edge.
      if (owner == &dlg.root() && dlg.impl()->w && dlg.impl()->w->layout()) {
        dlg.impl()->w->layout()->setMenuBar(w);
      } else {
        addToLayout(ownerImpl, w, s);
      }
    } else if (s.rect && !(ownerImpl->w && ownerImpl->w->layout())) {
      raw->impl()->placed = *s.rect;
      QWidget* pw = ownerImpl->w;
      w->setGeometry(toDevice(*s.rect, pw ? std::max(pw->height(), s.rect->top()) : s.rect->top()));
    } else {
      if (s.rect) w->setMinimumSize(s.rect->width, s.rect->height);
      addToLayout(ownerImpl, w, s);
    }
    if (int mw = static_cast<int>(s.integer("width", 0)); mw > 0 && s.kind != "drawing") w->setMinimumWidth(mw);
    if (int mh = static_cast<int>(s.integer("height", 0)); mh > 0 && s.kind != "drawing") w->setMinimumHeight(mh);
    if (s.flag("disabled")) w->setEnabled(false);
    if (s.flag("hidden")) w->hide();
    std::string cmd = s.text("command");
    if (!cmd.empty()) raw->setCommand(cmd);
    if (s.flag("default")) {
      if (auto* b = dynamic_cast<Button*>(raw)) dlg.setDefaultButton(b);
    }
    if (s.flag("cancel")) {
      if (auto* b = dynamic_cast<Button*>(raw)) dlg.setCancelButton(b);
    }
    owner->children_.push_back(raw);
    owner->owned_.push_back(std::move(item));
  }
};

Dialog::Dialog(std::string name, std::unique_ptr<Impl> d) : Window(std::move(name), std::move(d)) {}

std::unique_ptr<Dialog> Dialog::load(const ResourceFile& res, const std::string& name) {
  return fromSpec(res.requireDialog(name));
}

std::unique_ptr<Dialog> Dialog::load(const std::string& resourceFile, const std::string& name) {
  return load(ResourceFile::open(resourceFile), name);
}

std::unique_ptr<Dialog> Dialog::fromSpec(const DialogSpec& spec) {
  ensureGui();
  auto wd = std::make_unique<Window::Impl>();
  std::unique_ptr<Dialog> dlg(new Dialog(spec.name, std::move(wd)));
  auto* top = new TopWidget(dlg.get());
  dlg->impl()->w = top;
  top->setWindowTitle(qs(spec.title.empty() ? spec.name : spec.title));
  auto* outer = new QVBoxLayout(top);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // The root container holds the dialog's top-level items.
  auto rd = std::make_unique<Item::Impl>();
  Item::Impl* raw = rd.get();
  dlg->rootOwned_ = std::unique_ptr<Container>(new Container(std::move(rd)));
  Container* root = dlg->rootOwned_.get();
  dlg->root_ = root;
  root->dialog_ = dlg.get();
  QWidget* rw = spec.layout.empty() ? static_cast<QWidget*>(new FixedBox(root)) : new QWidget;
  if (spec.layout.empty()) new Placer(root, rw);
  raw->w = rw;
  rw->setProperty(kItemProp, QVariant());
  outer->addWidget(rw, 1);
  DialogBuilder b{*dlg};
  DialogBuilder::setLayout(rw, spec.layout, spec.options, raw, false);
  for (const auto& it : spec.items) b.addChild(it, root, raw);
  // Hand-placed items need their room.
  if (spec.layout.empty()) rw->setMinimumSize(rw->sizeHint());
  if (spec.size.width > 0 && spec.size.height > 0)
    top->resize(spec.size.width, spec.size.height);
  else
    top->adjustSize();
  return dlg;
}

Dialog::~Dialog() {
  // Tell the window's filter first, while the items still exist.
  if (!impl()->gone) {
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
  current_ = nullptr;
  rootOwned_.reset();
  root_ = nullptr;
}

Item* Dialog::findItem(const std::string& name) const {
  if (!root_ || name.empty()) return nullptr;
  return root_->findChild(name);
}

MenuBar* Dialog::menuBar() const {
  if (!root_) return nullptr;
  for (Item* it : root_->children())
    if (auto* mb = dynamic_cast<MenuBar*>(it)) return mb;
  return nullptr;
}

void Dialog::remove(Item* item) {
  if (!item || !root_) return;
  if (current_ == item) current_ = nullptr;
  if (item->owner())
    item->owner()->remove(item);
  else
    root_->remove(item);
}

void Dialog::setCurrent(Item* item) {
  current_ = item;
  if (item && item->impl()->w) item->impl()->w->setFocus(Qt::OtherFocusReason);
}

void Dialog::setDefaultButton(Button* b) {
  if (auto* old = qobject_cast<QPushButton*>(impl()->defaultButton.data())) old->setDefault(false);
  impl()->defaultButton = b ? b->impl()->w.data() : nullptr;
  if (b) b->setDefault(true);
}

void Dialog::setCancelButton(Button* b) { impl()->cancelButton = b ? b->impl()->w.data() : nullptr; }

// ---------------------------------------------------------------- notices

namespace test {
std::function<int(const std::string&)>& noticeAnswerer() {
  static std::function<int(const std::string&)> f;
  return f;
}
std::vector<std::string>& noticeLog() {
  static std::vector<std::string> v;
  return v;
}
}  // namespace test

namespace {
class NoticeBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  // The frame's close box (and Escape) do not dismiss a blocking notice.
  void closeEvent(QCloseEvent* e) override { e->ignore(); }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape) return;
    QMessageBox::keyPressEvent(e);
  }
};
}  // namespace

int noticeBlock(const std::string& text, const std::string& cancel, const std::string& third) {
  test::noticeLog().push_back(text);
  if (auto& f = test::noticeAnswerer()) {
    auto copy = f;
    return copy(text);
  }
  App& app = App::instance();
  if (app.background()) return 0;
  auto* box = new NoticeBox();
  box->setIcon(QMessageBox::NoIcon);
  box->setWindowTitle(QStringLiteral("Notice"));
  box->setText(qs(text));
  box->setWindowFlags((box->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                      ~Qt::WindowCloseButtonHint);
  QPushButton* ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  QPushButton* cb = cancel.empty() ? nullptr : box->addButton(qs(cancel), QMessageBox::RejectRole);
  QPushButton* tb = third.empty() ? nullptr : box->addButton(qs(third), QMessageBox::ActionRole);
  box->setDefaultButton(ok);
  QObject::connect(box, &QMessageBox::buttonClicked, [&app, ok, cb, tb](QAbstractButton* b) {
    app.exitLoop(b == ok ? 0 : b == cb ? 1 : b == tb ? 2 : 0);
  });
  box->adjustSize();
  QScreen* scr = QGuiApplication::primaryScreen();
  if (scr) {
    QRect g = scr->geometry();
    box->move(g.x() + (g.width() - box->width()) / 2, g.y() + (g.height() - box->height()) / 2);
  }
  box->show();
  pushModal(box);
  int answer = app.runLoop();
  popModal(box);
  box->hide();
  QPointer<NoticeBox> guard(box);
  // Destroyed later from a posted event, after the caller has carried on.
  app.postDeferred([guard]() { delete guard.data(); });
  return answer < 0 ? 0 : answer;
}

// ---------------------------------------------------------------- choosers

namespace test {
std::function<std::optional<Color>(const Color&)>& colorAnswerer() {
  static std::function<std::optional<Color>(const Color&)> f;
  return f;
}
std::function<std::optional<Font>(const Font&)>& fontAnswerer() {
  static std::function<std::optional<Font>(const Font&)> f;
  return f;
}
}  // namespace test

std::optional<Color> chooseColor(const Color& initial, const std::string& title) {
  if (auto f = test::colorAnswerer()) return f(initial);
  if (App::instance().background()) return std::nullopt;
  QColorDialog dlg(qc(initial));
  dlg.setWindowTitle(qs(title.empty() ? std::string("Color") : title));
  pushModal(&dlg);
  int r = dlg.exec();
  popModal(&dlg);
  if (r != QDialog::Accepted || !dlg.selectedColor().isValid()) return std::nullopt;
  return kc(dlg.selectedColor());
}

std::optional<Font> chooseFont(const Font& initial, const std::string& title) {
  if (auto f = test::fontAnswerer()) return f(initial);
  if (App::instance().background()) return std::nullopt;
  QFontDialog dlg(toQFont(initial));
  dlg.setWindowTitle(qs(title.empty() ? std::string("Font") : title));
  pushModal(&dlg);
  int r = dlg.exec();
  popModal(&dlg);
  if (r != QDialog::Accepted) return std::nullopt;
  return fromQFont(dlg.selectedFont());
}

// ---------------------------------------------------------------- image windows

namespace {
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
  ensureGui();
  d_->w = new ImageWidget();
}

ImageWindow::~ImageWindow() { delete d_->w; }

void ImageWindow::setImage(const Image& img, Point hotSpot) {
  d_->w->img = img.impl()->img;
  d_->hot = hotSpot;
  d_->w->resize(std::max(1, img.width()), std::max(1, img.height()));
  if (!img.isNull() && img.hasMask()) {
    QImage a = img.impl()->img.convertToFormat(QImage::Format_ARGB32);
    d_->w->setMask(QBitmap::fromImage(a.createAlphaMask()));
  } else {
    d_->w->clearMask();
  }
  d_->w->update();
}

void ImageWindow::moveTo(Point screen) {
  int h = d_->w->height();
  int top = Flip{screenHeight()}.pixel(screen.y) - (h - 1 - d_->hot.y);
  d_->w->move(screen.x - d_->hot.x, top);
}

void ImageWindow::show() { d_->w->show(); }
void ImageWindow::hide() { d_->w->hide(); }
bool ImageWindow::shown() const { return d_->w->isVisible(); }

}  // namespace kit

namespace kit {

Window* App::windowAt(Point screen) const {
  QWidget* w = QApplication::topLevelAt(QPoint(screen.x, Flip{screenRect().height}.pixel(screen.y)));
  return kitWindowOf(w);
}

Window* App::activeWindow() const {
  if (Window* w = kitWindowOf(QApplication::activeWindow())) return w;
  // Offscreen there is no window manager to activate windows: take the last opened.
  Window* last = nullptr;
  for (Window* w : liveWindows())
    if (w->isOpen()) last = w;
  return last;
}

}  // namespace kit
