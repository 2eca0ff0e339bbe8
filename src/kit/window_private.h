// Private parts of windows and items (the layer's own sources only).
#pragma once

#include <QAbstractTableModel>
#include <QButtonGroup>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "kit/qt_private.h"
#include "kit/window.h"

class QAction;
class QTableView;

namespace kit {

class CellModel;

struct Item::Impl {
  QPointer<QWidget> w;
  Item* self = nullptr;
  EventFilter filter;
  std::optional<Color> fg, bg;
  std::optional<Font> font;
  std::optional<Rect> placed;  // set by hand (kit coordinates in the owner)
  Size natural{0, 0};
  // Containers: the layout's kind and radio groups by name.
  std::string layout;
  std::map<std::string, QButtonGroup*> radioGroups;
  int gridColumns = 2;
  int gridCount = 0;
  // Kind-specific handlers.
  std::function<void(Button&)> onButton;
  std::function<void(TextItem&)> onTextChange, onTextEnter;
  std::function<void(CheckItem&)> onCheck;
  std::function<void(RadioItem&)> onRadio;
  std::function<void(ChoiceItem&)> onChoice;
  std::function<void(ListView&, const ListView::SelectEvent&)> onSelect;
  std::function<void(ListView&)> onListResize;
  std::function<void(Container&)> onContainerResize;
  // Lists.
  QTableView* table = nullptr;
  CellModel* model = nullptr;
  CellList cells;
  ListView::CellDrawer drawer;
  ListView::Selection selection = ListView::Selection::Single;
  bool rowSelection = true;
  bool inMouse = false;
  // Drawing items.
  Image image;
  QImage canvas;  // over the image's pixels, while the painter draws into them
  QPainter painter;
  std::unique_ptr<PainterPort> port;
  std::function<void(DrawingItem&, Port&)> onDraw;
  std::function<void(DrawingItem&)> onResize;
  std::function<bool(DrawingItem&, const Event&)> onInput;
  bool border = false;
  bool drawing = false;  // inside the draw handler
};

struct Window::Impl {
  QPointer<QWidget> w;
  Window* self = nullptr;
  std::function<void(Window&)> onClose;
  EventFilter filter;
  std::shared_ptr<CommandSpace> commands;
  Window* owner = nullptr;
  int listener = 0;
  // Return presses the default button, Escape the cancel button, when the
  // item with the focus leaves the key alone.
  QPointer<QWidget> defaultButton, cancelButton;
  bool modal = false;
  bool gone = false;
};

struct MenuEntry::Impl {
  QPointer<QAction> action;
};

struct Menu::Impl {
  QPointer<QMenu> menu;
};

// Widget properties that lead from a widget back to its kit object.
inline constexpr const char* kWindowProp = "kit.window";
inline constexpr const char* kItemProp = "kit.item";

// Windows not yet destroyed: a handler that may have destroyed its window
// checks here before touching it again.
std::set<Window*>& liveWindows();
int screenHeight();  // of the screen, pixels (768 before the App starts)

inline QWidget* topWidgetOf(const Window* w) { return w ? w->impl()->w.data() : nullptr; }
// The widget an item's coordinates are measured in: its owner's widget, or
// the window's for a top-level item.
QWidget* referenceWidget(const Item& it);

// Items whose widgets are private to their own section, built for the
// dialog builder (the widget parented to `parent`).
std::unique_ptr<Item> buildList(const ItemSpec& s, QWidget* parent);
std::unique_ptr<Item> buildDrawing(const ItemSpec& s, QWidget* parent);

// The kit objects behind a widget (null when none).
Window* kitWindowOf(const QWidget* w);
Item* kitItemOf(const QWidget* w);
// A kit event from a Qt input event to `receiver`, positions relative to
// `ref` (an item's or window's widget).
Event makeEvent(QObject* receiver, QEvent* e, QWidget* ref);

}  // namespace kit
