// Dialogs built from their resource specs: a table of item kinds with their factories,
// the built-in kinds and those registered by libraries above the kit.
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <map>

#include "kit/app_private.h"
#include "kit/exception.h"
#include "kit/window.h"
#include "kit/window_private.h"

namespace kit {

namespace {

// The top-level widget of a window.
class TopWidget : public QWidget {
 public:
  explicit TopWidget(Window* w) : QWidget(nullptr, Qt::Window), win(w) {
    setProperty(kWindowProp, QVariant::fromValue(reinterpret_cast<quintptr>(w)));
  }
  Window* win;

 protected:
  // Keys arrive here when the focused child leaves them unhandled, so a text box that takes Return
  // for a new line doesn't press the default button.
  void keyPressEvent(QKeyEvent* e) override {
    auto& d = *win->impl();
    QWidget* target = nullptr;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
      target = d.defaultButton;
    else if (e->key() == Qt::Key_Escape)
      target = d.cancelButton;
    // If the button is missing, disabled or hidden, the key goes on to QWidget instead of being
    // swallowed.
    if (auto* b = qobject_cast<QAbstractButton*>(target); b && b->isEnabled() && b->isVisible()) {
      b->click();
      return;
    }
    QWidget::keyPressEvent(e);
  }
  // Once the first frame after a show is painted (and, at the end of this pass, flushed to the
  // screen), the window hears that it is on the screen: event 12, detail 0.
  void paintEvent(QPaintEvent* e) override {
    QWidget::paintEvent(e);
    if (drawnSent_) return;
    drawnSent_ = true;
    // The zero delay runs the call after the current event is handled. With this widget as
    // context, Qt drops the call if the widget is destroyed first; the lookup skips a window that
    // is no longer live.
    QTimer::singleShot(0, this, [w = win] {
      if (liveWindows().count(w)) windowDrawn(*w);
    });
  }
  void hideEvent(QHideEvent* e) override {
    // The next show counts as a new appearance, so its first paint reports again.
    drawnSent_ = false;
    QWidget::hideEvent(e);
  }
  // Asks the filter first, where a true result refuses the close. Then onClose, if set, takes
  // over: the event is ignored and the widget stays up unless that handler closes it. With neither
  // in the way, Qt closes the widget.
  void closeEvent(QCloseEvent* e) override {
    auto& d = *win->impl();
    if (d.filter) {
      Event ce;
      ce.kind = event::Close;
      ce.window = win;
      // Called through a copy, so a handler that replaces or clears itself doesn't destroy the
      // function that is running.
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

 private:
  bool drawnSent_ = false;
};

// The bounding box of a container's hand-placed children.
QSize placedExtent(const Container* c) {
  // Kit rectangles start at the bottom left with y up, so the largest right and top edges give the
  // size. Right edges 90 and 130 with top edges 30 and 65 give 130 by 65; no placed children give
  // 0 by 0.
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
  // The widget is this object's Qt parent and deletes it, which is why callers create a Placer
  // without keeping the pointer.
  Placer(Container* c, QWidget* w) : QObject(w), c_(c) { w->installEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    // Qt measures from the top, so when the container grows from 100 to 150 high, a child must
    // move down by 50 to keep its distance from the bottom.
    if (e->type() == QEvent::Resize) {
      int h = static_cast<QWidget*>(o)->height();
      for (Item* it : c_->children())
        if (it->impl()->placed && it->impl()->w && it->impl()->w->parentWidget() == o)
          it->impl()->w->setGeometry(toDevice(*it->impl()->placed, h));
    }
    // False lets the widget handle the resize itself as well.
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
    // Measured anew on each call, so children added later count. An empty container still asks for
    // 10 by 10.
    QSize s = placedExtent(c_);
    return QSize(std::max(s.width(), 10), std::max(s.height(), 10));
  }

 private:
  Container* c_;
};

}  // namespace

// ---------------------------------------------------------------- dialogs

struct DialogBuilder {
  Dialog& dlg;

  static QBoxLayout* box(bool vertical) {
    auto* l = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout) : new QHBoxLayout;
    return l;
  }

  // A layout for a container widget from its kind ("" = fixed rectangles).
  static void setLayout(QWidget* w, const std::string& kind, const Dict& opts, Item::Impl* d, bool inner) {
    // Remembered because addToLayout treats labels in a form differently from those in a grid.
    d->layout = kind;
    QLayout* l = nullptr;
    if (kind == "vbox" || kind == "hbox")
      l = box(kind == "vbox");
    else if (kind == "grid" || kind == "form") {
      auto* g = new QGridLayout;
      // Column 1, the second, takes the spare width, so the label column stays narrow.
      if (kind == "form") g->setColumnStretch(1, 1);
      const Value* c = find(opts, "columns");
      // A missing, non-integer or non-positive count becomes 2. The column count is therefore at
      // least 1 here, which the division and the clamp in addToLayout rely on.
      d->gridColumns = c && c->isInt() && c->asInt() > 0 ? static_cast<int>(c->asInt()) : 2;
      l = g;
    } else if (!kind.empty()) {
      throw ResourceError("unknown layout \"" + kind + "\"");
    }
    if (!l) return;
    // Nested containers without a frame lose Qt's default margins, so nesting doesn't indent the
    // contents. This comes before the "margin" option, which may set them again.
    if (inner) l->setContentsMargins(0, 0, 0, 0);
    if (const Value* m = find(opts, "margin"); m && m->isInt()) {
      int v = static_cast<int>(m->asInt());
      l->setContentsMargins(v, v, v, v);
    }
    if (const Value* s = find(opts, "spacing"); s && s->isInt()) l->setSpacing(static_cast<int>(s->asInt()));
    w->setLayout(l);
  }

  // Does nothing when the parent has no layout. The "stretch" option counts in boxes only; grids
  // go by the running cell number in gridCount and by "span".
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
      // Cells are numbered row by row: n / cols is the row and n % cols the column. With 2 columns
      // and three cells used, an item of span 2 gets n = 3, moves on to 4 and lands in row 2,
      // column 0; gridCount ends at 6.
      int n = parent->gridCount++;
      int cols = parent->gridColumns;
      // A span wider than the grid is cut to a full row, and zero or a negative one counts as 1.
      int span = static_cast<int>(std::clamp<std::int64_t>(s.integer("span", 1), 1, cols));
      if (span > 1 && n % cols) {
        n += cols - n % cols;  // a spanning item starts a new row
        parent->gridCount = n + 1;
      }
      // In a form, labels in the first column sit against their fields unless the spec gives an
      // alignment of its own.
      if (parent->layout == "form" && n % cols == 0 && s.kind == "label" && align == Qt::Alignment())
        align = Qt::AlignRight | Qt::AlignVCenter;
      g->addWidget(child, n / cols, n % cols, 1, span, align);
      parent->gridCount = n + span;
    }
  }

  // One factory per built-in kind: the item's widget is parented to the
  // owner's widget; the builder places it afterwards (addChild).
  using Factory = std::unique_ptr<Item> (*)(DialogBuilder&, const ItemSpec&, Container* owner, Item::Impl* ownerImpl);

  static std::unique_ptr<Item> makeButton(DialogBuilder&, const ItemSpec& s, Container*, Item::Impl* o) {
    auto d = std::make_unique<Item::Impl>();
    auto* b = new QPushButton(qs(s.title), o->w);
    // Without this a focused button could take Return for itself; the key is meant for the
    // dialog's default button, handled in TopWidget.
    b->setAutoDefault(false);
    if (s.flag("default")) b->setDefault(true);
    if (s.flag("toggle")) b->setCheckable(true);
    if (const Value* im = find(s.options, "image"); im && im->isImage()) {
      QPixmap pm = QPixmap::fromImage(qimageView(im->asImage()));
      b->setIcon(QIcon(pm));
      // Qt would otherwise shrink a larger image to the style's icon size.
      b->setIconSize(pm.size());
    }
    d->w = b;
    return std::make_unique<Button>(std::move(d));
  }

  static std::unique_ptr<Item> makeLabel(DialogBuilder&, const ItemSpec& s, Container*, Item::Impl* o) {
    auto d = std::make_unique<Item::Impl>();
    auto* l = new QLabel(qs(s.title), o->w);
    if (s.flag("wrap")) l->setWordWrap(true);
    std::string a = s.text("textalign");
    if (a == "right")
      l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    else if (a == "center")
      l->setAlignment(Qt::AlignCenter);
    if (s.flag("selectable")) l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A QLabel shows text or a picture, so a given image replaces the title.
    if (const Value* im = find(s.options, "image"); im && im->isImage())
      l->setPixmap(QPixmap::fromImage(qimageView(im->asImage())));
    d->w = l;
    return std::make_unique<Label>(std::move(d));
  }

  static std::unique_ptr<Item> makeText(DialogBuilder&, const ItemSpec& s, Container*, Item::Impl* o) {
    auto d = std::make_unique<Item::Impl>();
    auto* e = new QLineEdit(qs(s.text("text")), o->w);
    if (s.flag("readonly")) e->setReadOnly(true);
    // The width counts average characters plus 12 pixels: 20 columns at 7 pixels each give 152.
    // Zero or a negative count leaves Qt's own width.
    if (int cols = static_cast<int>(s.integer("columns", 0)); cols > 0)
      e->setMinimumWidth(QFontMetrics(e->font()).averageCharWidth() * cols + 12);
    d->w = e;
    return std::make_unique<TextItem>(std::move(d));
  }

  static std::unique_ptr<Item> makeTextBox(DialogBuilder&, const ItemSpec& s, Container*, Item::Impl* o) {
    auto d = std::make_unique<Item::Impl>();
    auto* e = new QPlainTextEdit(qs(s.text("text")), o->w);
    if (s.flag("readonly")) e->setReadOnly(true);
    if (s.flag("fixed")) e->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    if (!s.flag("wrap", true)) e->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Taken after the font is chosen, so "lines" and "columns" are measured in the fixed font when
    // that is asked for. Ten lines at a spacing of 16 with a frame of 1 give 160 + 2 + 8 = 170.
    QFontMetrics fm(e->font());
    if (int lines = static_cast<int>(s.integer("lines", 0)); lines > 0)
      e->setMinimumHeight(fm.lineSpacing() * lines + 2 * e->frameWidth() + 8);
    if (int cols = static_cast<int>(s.integer("columns", 0)); cols > 0)
      e->setMinimumWidth(fm.averageCharWidth() * cols + 24);
    // Tab moves the focus on, as in the other fields, instead of inserting a tab character.
    e->setTabChangesFocus(true);
    d->w = e;
    return std::make_unique<TextItem>(std::move(d));
  }

  static std::unique_ptr<Item> makeCheck(DialogBuilder&, const ItemSpec& s, Container*, Item::Impl* o) {
    auto d = std::make_unique<Item::Impl>();
    auto* c = new QCheckBox(qs(s.title), o->w);
    c->setChecked(s.flag("checked"));
    d->w = c;
    return std::make_unique<CheckItem>(std::move(d));
  }

  static std::unique_ptr<Item> makeRadio(DialogBuilder&, const ItemSpec& s, Container*, Item::Impl* o) {
    auto d = std::make_unique<Item::Impl>();
    auto* r = new QRadioButton(qs(s.title), o->w);
    r->setChecked(s.flag("checked"));
    std::string g = s.text("group");
    if (!g.empty()) {
      // Groups are kept per container, so the same group name in two containers makes two
      // independent groups. Buttons without a group name fall back on Qt's rule that radio buttons
      // under one parent exclude each other.
      QButtonGroup*& bg = o->radioGroups[g];
      // Parented to the owner's widget, which deletes it; the map merely refers to it.
      if (!bg) bg = new QButtonGroup(o->w);
      bg->addButton(r);
    }
    d->w = r;
    return std::make_unique<RadioItem>(std::move(d));
  }

  static std::unique_ptr<Item> makeChoice(DialogBuilder&, const ItemSpec& s, Container*, Item::Impl* o) {
    auto d = std::make_unique<Item::Impl>();
    auto* c = new QComboBox(o->w);
    if (const Value* v = find(s.options, "choices"); v && v->isArray())
      for (const auto& e : v->asArray())
        if (e.isText()) c->addItem(qs(e.asText()));
    // Entries that aren't text were skipped above, so "selected" counts from 0 among the entries
    // kept. The default is the first entry, or -1 for an empty list.
    c->setCurrentIndex(static_cast<int>(s.integer("selected", c->count() ? 0 : -1)));
    d->w = c;
    return std::make_unique<ChoiceItem>(std::move(d));
  }

  static std::unique_ptr<Item> makeList(DialogBuilder&, const ItemSpec& s, Container*, Item::Impl* o) {
    return buildList(s, o->w);
  }

  static std::unique_ptr<Item> makeMenuBar(DialogBuilder&, const ItemSpec&, Container*, Item::Impl* o) {
    auto d = std::make_unique<Item::Impl>();
    // Starts empty; addChild adds the menus from the spec's children.
    d->w = new QMenuBar(o->w);
    return std::make_unique<MenuBar>(std::move(d));
  }

  static std::unique_ptr<Item> makeDrawing(DialogBuilder&, const ItemSpec& s, Container*, Item::Impl* o) {
    return buildDrawing(s, o->w);
  }

  static std::unique_ptr<Item> makeSeparator(DialogBuilder&, const ItemSpec& s, Container*, Item::Impl* o) {
    auto d = std::make_unique<Item::Impl>();
    auto* f = new QFrame(o->w);
    f->setFrameShape(s.flag("vertical") ? QFrame::VLine : QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    d->w = f;
    return std::unique_ptr<Item>(new Container(std::move(d)));
  }

  static std::unique_ptr<Item> makeSpacer(DialogBuilder&, const ItemSpec&, Container*, Item::Impl* o) {
    auto d = std::make_unique<Item::Impl>();
    auto* f = new QWidget(o->w);
    // Claims spare room in both directions and so pushes its neighbours apart.
    f->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    d->w = f;
    return std::unique_ptr<Item>(new Container(std::move(d)));
  }

  // Builds a container and, through addChild, its children, which may be containers in turn. The
  // item comes before its widget because FixedBox needs the container's address; name, owner and
  // dialog are set before the children are built.
  static std::unique_ptr<Item> makeContainer(DialogBuilder& b, const ItemSpec& s, Container* owner, Item::Impl* o) {
    auto d = std::make_unique<Item::Impl>();
    QWidget* pw = o->w;
    bool group = s.kind == "group";
    // Kept because the container takes ownership of d in the next step, while the widget and
    // layout must still be filled in.
    Item::Impl* raw = d.get();
    auto c = std::unique_ptr<Container>(new Container(std::move(d)));
    QWidget* w;
    if (group) {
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
    // Must come before the children: addChild looks at this widget's layout to decide between a
    // layout cell and a hand-placed rectangle.
    setLayout(w, s.layout, s.options, raw, !group && !s.flag("border"));
    c->setName(s.name);
    c->owner_ = owner;
    c->dialog_ = &b.dlg;
    for (const auto& ch : s.children) b.addChild(ch, c.get(), raw);
    if (s.layout.empty()) {
      new Placer(c.get(), w);
      if (group) {
        QSize e = placedExtent(c.get());
        // A QGroupBox takes no account of hand-placed children, unlike FixedBox with its own size
        // hint, so the room is reserved here. An extent of 130 by 65 gives a minimum of 138 by 89.
        w->setMinimumSize(e.width() + 8, e.height() + 24);
      }
    }
    return c;
  }

  // A kind registered from above the kit: its factory makes the item
  // unparented; it joins the owner's widget here.
  static std::unique_ptr<Item> makeRegistered(const ItemFactory& f, const ItemSpec& s, Item::Impl* o) {
    std::unique_ptr<Item> item = f(s);
    // Both checks come before the item is used, since addChild works with the item and its widget
    // without testing them.
    if (!item) throw ResourceError("item \"" + s.name + "\": the factory of kind \"" + s.kind + "\" made no item");
    if (!item->impl()->w) throw ResourceError("item \"" + s.name + "\" of kind \"" + s.kind + "\" has no widget");
    QWidget* w = item->impl()->w;
    if (w->parentWidget() != o->w) w->setParent(o->w);
    return item;
  }

  // Defined after the tables of kinds, which it reads.
  std::unique_ptr<Item> make(const ItemSpec& s, Container* owner, Item::Impl* ownerImpl);

  // Makes one item, ties it to its owner and dialog, places it, applies the common options and
  // finally hands it to the owner. Top-level items get a null owner, as the root container isn't
  // presented as one.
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
        // This is the outer layout made in Dialog::fromSpec, not the root container's, so the bar
        // spans the window whatever layout the items use.
        dlg.impl()->w->layout()->setMenuBar(w);
      } else {
        addToLayout(ownerImpl, w, s);
      }
    } else if (s.rect && !(ownerImpl->w && ownerImpl->w->layout())) {
      // Recording the rectangle is what makes placedExtent count the item and Placer move it
      // later.
      raw->impl()->placed = *s.rect;
      QWidget* pw = ownerImpl->w;
      // A provisional position, as the container may not have its final height yet; Placer
      // corrects it on resize. Using at least the item's top edge keeps it from starting above the
      // container: with height 30 and top 65, 65 is used.
      w->setGeometry(toDevice(*s.rect, pw ? std::max(pw->height(), s.rect->top()) : s.rect->top()));
    } else {
      // Inside a layout the rectangle's position is dropped and its size serves as a minimum.
      if (s.rect) w->setMinimumSize(s.rect->width, s.rect->height);
      addToLayout(ownerImpl, w, s);
    }
    // Applied after the rectangle, so an explicit width or height replaces the minimum set from
    // it.
    if (int mw = static_cast<int>(s.integer("width", 0)); mw > 0 && s.kind != "drawing") w->setMinimumWidth(mw);
    if (int mh = static_cast<int>(s.integer("height", 0)); mh > 0 && s.kind != "drawing") w->setMinimumHeight(mh);
    if (s.flag("disabled")) w->setEnabled(false);
    // An explicit hide holds when the window is shown; Qt then shows just the children that
    // weren't hidden.
    if (s.flag("hidden")) w->hide();
    std::string cmd = s.text("command");
    if (!cmd.empty()) raw->setCommand(cmd);
    if (s.flag("default")) {
      if (auto* b = dynamic_cast<Button*>(raw)) dlg.setDefaultButton(b);
    }
    if (s.flag("cancel")) {
      if (auto* b = dynamic_cast<Button*>(raw)) dlg.setCancelButton(b);
    }
    // The plain pointer goes into the list of children and the owning one into owned_. This
    // happens last, so an item that fails to build is in neither list, and Container::addFromSpec
    // can find its new container at the back.
    owner->children_.push_back(raw);
    owner->owned_.push_back(std::move(item));
  }
};

namespace {

struct BuiltinKind {
  const char* kind;
  DialogBuilder::Factory make;
};

// Every kind a dialog's items may have without registering it (the resource
// parser's own list of them is checked against this one by the tests).
// Menus' entries are built by Menu::fromSpec.
constexpr BuiltinKind kBuiltinKinds[] = {
    {"button", &DialogBuilder::makeButton},       {"label", &DialogBuilder::makeLabel},
    {"text", &DialogBuilder::makeText},           {"textbox", &DialogBuilder::makeTextBox},
    {"check", &DialogBuilder::makeCheck},         {"radio", &DialogBuilder::makeRadio},
    {"choice", &DialogBuilder::makeChoice},       {"list", &DialogBuilder::makeList},
    {"menubar", &DialogBuilder::makeMenuBar},     {"drawing", &DialogBuilder::makeDrawing},
    {"separator", &DialogBuilder::makeSeparator}, {"spacer", &DialogBuilder::makeSpacer},
    {"container", &DialogBuilder::makeContainer}, {"group", &DialogBuilder::makeContainer},
};

// Names must match exactly, including case. Null means the kind isn't built in, and
// DialogBuilder::make then tries the registered ones.
const BuiltinKind* builtinKind(const std::string& kind) {
  for (const auto& b : kBuiltinKinds)
    if (kind == b.kind) return &b;
  return nullptr;
}

// A local static is built at the first call, so libraries can register kinds from their static
// initialisers in any order.
std::map<std::string, ItemFactory>& registeredKinds() {
  static std::map<std::string, ItemFactory> m;
  return m;
}

// These functions receive a container that is already built, whereas an ItemFactory has to make
// the item itself.
std::map<std::string, ContainerSetup>& containerKinds() {
  static std::map<std::string, ContainerSetup> m;
  return m;
}

std::map<std::string, DialogSetup>& dialogClasses() {
  static std::map<std::string, DialogSetup> m;
  return m;
}

}  // namespace

// Looks among the built-in kinds first, then the registered items, then the container kinds, and
// throws when none matches.
std::unique_ptr<Item> DialogBuilder::make(const ItemSpec& s, Container* owner, Item::Impl* ownerImpl) {
  if (const BuiltinKind* b = builtinKind(s.kind)) return b->make(*this, s, owner, ownerImpl);
  auto& reg = registeredKinds();
  if (auto it = reg.find(s.kind); it != reg.end()) return makeRegistered(it->second, s, ownerImpl);
  if (auto it = containerKinds().find(s.kind); it != containerKinds().end()) {
    // A container like any other, its children from the resource's item description; then the kind's own set-up.
    ContainerSetup setup = it->second;
    // The copy is built as a plain container, while the set-up below still gets the original spec
    // with its own kind name.
    ItemSpec plain = s;
    plain.kind = "container";
    std::unique_ptr<Item> c = makeContainer(*this, plain, owner, ownerImpl);
    // The children exist by now, but addChild hasn't yet placed the container or added it to its
    // owner.
    setup(static_cast<Container&>(*c), s);
    return c;
  }
  throw ResourceError("item \"" + s.name + "\": unknown kind \"" + s.kind + "\"");
}

void registerItemKind(const std::string& kind, ItemFactory factory) {
  if (kind.empty()) throw ArgNull("registerItemKind: no kind name");
  if (!factory) throw ArgNull("registerItemKind: no factory for kind \"" + kind + "\"");
  // Registering the same kind again replaces its factory. The check refuses a name that is known
  // but didn't come from this table.
  if (!registeredKinds().count(kind) && isItemKind(kind))
    throw State("registerItemKind: \"" + kind + "\" is a built-in kind");
  registeredKinds()[kind] = std::move(factory);
  declareItemKind(kind);
}

void registerContainerKind(const std::string& kind, ContainerSetup setup) {
  if (kind.empty()) throw ArgNull("registerContainerKind: no kind name");
  if (!setup) throw ArgNull("registerContainerKind: no set-up for kind \"" + kind + "\"");
  // As for items: a repeated registration replaces the set-up, while a name taken by another sort
  // of kind is refused.
  if (!containerKinds().count(kind) && isItemKind(kind))
    throw State("registerContainerKind: \"" + kind + "\" is already a kind");
  containerKinds()[kind] = std::move(setup);
  declareItemKind(kind);
}

void registerDialogClass(const std::string& name, DialogSetup setup) {
  if (name.empty()) throw ArgNull("registerDialogClass: no class name");
  if (!setup) throw ArgNull("registerDialogClass: no set-up for class \"" + name + "\"");
  // No check for duplicates here: a second registration of a class replaces the first, and dialogs
  // already built keep what the earlier one did.
  dialogClasses()[name] = std::move(setup);
}

// Wraps the spec's items in a container spec and adds it like any other child, so it also works on
// a dialog that is already built. The spec's title and size aren't used.
Container* Container::addFromSpec(const DialogSpec& spec, const std::string& name) {
  // The builder holds a reference to the dialog, so there has to be one.
  if (!dialog()) throw State("Container::addFromSpec: the container is in no dialog");
  ItemSpec c;
  c.kind = "container";
  c.name = name;
  c.layout = spec.layout;
  c.options = spec.options;
  c.children = spec.items;
  DialogBuilder b{*dialog()};
  b.addChild(c, this, impl());
  // addChild has just appended the new container, so it is the last child.
  return static_cast<Container*>(children_.back());
}

Dialog::Dialog(std::string name, std::unique_ptr<Impl> d) : Window(std::move(name), std::move(d)) {}

std::unique_ptr<Dialog> Dialog::load(const ResourceFile& res, const std::string& name) {
  return fromSpec(res.requireDialog(name));
}

std::unique_ptr<Dialog> Dialog::load(const std::string& resourceFile, const std::string& name) {
  return load(ResourceFile::open(resourceFile), name);
}

// Builds the window from the outside in: top widget, outer layout, root container, then the items.
// The size follows once the contents are known, and the class set-up comes last. An exception on
// the way discards the unfinished dialog.
std::unique_ptr<Dialog> Dialog::fromSpec(const DialogSpec& spec) {
  // Comes first because Qt can't create widgets before its application object exists.
  ensureGui();
  auto wd = std::make_unique<Window::Impl>();
  std::unique_ptr<Dialog> dlg(new Dialog(spec.name, std::move(wd)));
  auto* top = new TopWidget(dlg.get());
  dlg->impl()->w = top;
  top->setWindowTitle(qs(spec.title.empty() ? spec.name : spec.title));
  auto* outer = new QVBoxLayout(top);
  // Without margins the root container reaches the window's edges. This layout also gives the menu
  // bar a place when the root itself has none.
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // The root container holds the dialog's top-level items.
  auto rd = std::make_unique<Item::Impl>();
  Item::Impl* raw = rd.get();
  dlg->rootOwned_ = std::unique_ptr<Container>(new Container(std::move(rd)));
  Container* root = dlg->rootOwned_.get();
  // Must be set before the items are added, as addChild compares each owner with the dialog's
  // root.
  dlg->root_ = root;
  root->dialog_ = dlg.get();
  QWidget* rw = spec.layout.empty() ? static_cast<QWidget*>(new FixedBox(root)) : new QWidget;
  if (spec.layout.empty()) new Placer(root, rw);
  raw->w = rw;
  // An invalid value leaves the property unset, so the root's widget carries no item address,
  // unlike those from makeContainer.
  rw->setProperty(kItemProp, QVariant());
  outer->addWidget(rw, 1);
  DialogBuilder b{*dlg};
  // Not treated as nested, so a root with a layout keeps Qt's default margins unless "margin" says
  // otherwise.
  DialogBuilder::setLayout(rw, spec.layout, spec.options, raw, false);
  for (const auto& it : spec.items) b.addChild(it, root, raw);
  // Hand-placed items need their room.
  if (spec.layout.empty()) rw->setMinimumSize(rw->sizeHint());
  // Both sides must be positive; a size of 400 by 0 counts as none, and the window then fits its
  // contents.
  if (spec.size.width > 0 && spec.size.height > 0)
    top->resize(spec.size.width, spec.size.height);
  else
    top->adjustSize();
  if (const Value* c = kit::find(spec.options, "class"); c && c->isText()) {
    auto it = dialogClasses().find(c->asText());
    if (it == dialogClasses().end())
      throw ResourceError("dialog \"" + spec.name + "\": unknown class \"" + c->asText() + "\"");
    // Runs on the finished dialog, so the set-up can rely on its items being there.
    it->second(*dlg);
  }
  return dlg;
}

}  // namespace kit
