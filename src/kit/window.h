// Windows, dialogs and their items. Every window of the system is a Dialog
// loaded from a resource by name; its items are found by name. Geometry is in
// kit coordinates: a window's rectangle is on the screen (y = its bottom
// edge), an item's rectangle is in its owner's coordinates.
//
// Ownership: the caller owns a Dialog (std::unique_ptr); the dialog owns its
// items and menus. Item pointers stay valid until the item is removed
// (Container::remove, Dialog::remove) or the dialog is destroyed.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/command.h"
#include "kit/event.h"
#include "kit/font.h"
#include "kit/geometry.h"
#include "kit/image.h"
#include "kit/port.h"
#include "kit/resource.h"

namespace kit {

class Window;
class Dialog;
class Container;
class Menu;
class MenuBar;

// Answers true when it handled the event (the item or window then ignores it).
using EventFilter = std::function<bool(const Event&)>;

// ---------------------------------------------------------------- items

class Item {
 public:
  enum class Kind { Button, Label, Text, Check, Radio, Container, List, Choice, MenuBar, Drawing, Separator, Spacer };
  virtual ~Item();
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;

  Kind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  bool isContainer() const { return kind_ == Kind::Container; }

  Container* owner() const { return owner_; }  // null for a dialog's top-level item
  Dialog* dialog() const { return dialog_; }

  std::string title() const;
  void setTitle(const std::string& t);

  // Rectangle in the owner's coordinates (y up). Setting it places the item
  // by hand (it leaves its owner's layout).
  Rect rect() const;
  void setRect(const Rect& r);
  Size naturalSize() const;
  void setMinimumSize(Size s);
  // Its natural size changed (a longer text): the owner's layout places it again.
  void relayout();
  // The rectangle in window coordinates, or on the screen with the window's origin.
  Rect rectInWindow(bool screen = false) const;
  Point toWindow(Point p, bool screen = false) const;
  Point fromWindow(Point p, bool screen = false) const;

  void show();
  void hide();
  bool shown() const;
  void setEnabled(bool on);
  bool enabled() const;
  void focus();
  bool hasFocus() const;

  void setForeground(std::optional<Color> c);  // none: the inherited colour
  void setBackground(std::optional<Color> c);
  std::optional<Color> foreground() const;  // its own, when set
  std::optional<Color> background() const;
  Color determinedForeground() const;  // in effect
  Color determinedBackground() const;
  void setFont(std::optional<Font> f);
  std::optional<Font> ownFont() const;
  Font determinedFont() const;

  // The command a button or entry issues to its window's command space.
  void setCommand(const std::string& name);
  const std::string& command() const { return command_; }

  void setData(void* d) { data_ = d; }
  void* data() const { return data_; }
  // Input events to this item, or to an item inside it, pass the filter
  // first (positions in this item's coordinates; Event::item is the item
  // that received the input). Filters run after the window's, from the
  // outermost container inward; the first that answers true consumes it.
  void setEventFilter(EventFilter f);
  void invalidate();  // repaint (a drawing item redraws its image first)

  struct Impl;
  Impl* impl() const { return d_.get(); }

 protected:
  Item(Kind k, std::unique_ptr<Impl> d);

 private:
  friend class Container;
  friend class Dialog;
  friend struct DialogBuilder;
  Kind kind_;
  std::string name_;
  std::string command_;
  Container* owner_ = nullptr;
  Dialog* dialog_ = nullptr;
  void* data_ = nullptr;
  std::unique_ptr<Impl> d_;
};

class Container : public Item {
 public:
  const std::vector<Item*>& children() const { return children_; }
  // Takes the item out of its owner and destroys it.
  void remove(Item* child);
  // Adds an item made by the caller (e.g. a DrawingItem) at the end.
  Item* add(std::unique_ptr<Item> child);
  Item* current() const { return current_; }
  void setCurrent(Item* child) { current_ = child; }
  Item* findChild(const std::string& name) const;  // depth first, see findItemByName

  // Builds the items of a dialog's spec into a new container (named `name`) at the end:
  // pages of a folder kept as dialogs of a resource file.
  Container* addFromSpec(const DialogSpec& spec, const std::string& name);
  // Runs after the container's size changed and its own placing ran.
  void onResize(std::function<void(Container&)> f);

  explicit Container(std::unique_ptr<Impl> d);
  ~Container() override;

 private:
  friend class Dialog;
  friend struct DialogBuilder;
  std::vector<Item*> children_;
  std::vector<std::unique_ptr<Item>> owned_;
  Item* current_ = nullptr;
};

class Button : public Item {
 public:
  explicit Button(std::unique_ptr<Impl> d);
  // Runs on a press; when none is set, the button issues its command.
  void setHandler(std::function<void(Button&)> h);
  void press();  // as if the user pressed it
  void setDefault(bool on);
  // A two-state button mirrors an on/off state (a tool window's button).
  void setOn(bool on);
  bool on() const;
};

class Label : public Item {
 public:
  explicit Label(std::unique_ptr<Impl> d);
  std::string text() const { return title(); }
  void setText(const std::string& t) { setTitle(t); }
  // Shows a picture instead of the text (an icon); a null image shows the text again.
  void setImage(const Image& img);
};

// One-line or multi-line text. Positions are character offsets (UTF-8 text).
class TextItem : public Item {
 public:
  explicit TextItem(std::unique_ptr<Impl> d);
  bool multiLine() const;
  std::string text() const;
  void setText(const std::string& t);
  void clear();
  // Inserts at the insertion point (replacing the selection) and moves it after.
  void insert(const std::string& t);
  void append(const std::string& t);  // at the end, the insertion point follows
  int caret() const;
  void setCaret(int pos);
  void select(int from, int to);
  std::string selectedText() const;
  // Selection moves: 18 puts the insertion point at the end and scrolls to it.
  void moveSelection(int code);
  void setReadOnly(bool on);
  bool readOnly() const;
  // Runs the enter handler as a typed Return does; false when there is none.
  bool enter();
  // Runs when the user changes the text; `onEnter` when Return is typed in
  // a one-line text (which then takes the key: the window's default button
  // is not pressed).
  void onChange(std::function<void(TextItem&)> f);
  void onEnter(std::function<void(TextItem&)> f);
};

class CheckItem : public Item {
 public:
  explicit CheckItem(std::unique_ptr<Impl> d);
  bool checked() const;
  void setChecked(bool on);  // does not run the handler
  void onToggle(std::function<void(CheckItem&)> f);
};

// Radio items with the same "group" option in one owner exclude each other.
class RadioItem : public Item {
 public:
  explicit RadioItem(std::unique_ptr<Impl> d);
  bool checked() const;
  void setChecked(bool on);
  void onToggle(std::function<void(RadioItem&)> f);
};

// A popup choice of texts (an option menu).
class ChoiceItem : public Item {
 public:
  explicit ChoiceItem(std::unique_ptr<Impl> d);
  void setChoices(const std::vector<std::string>& texts);
  std::vector<std::string> choices() const;
  int selected() const;  // -1 when none
  void setSelected(int i);
  void onSelect(std::function<void(ChoiceItem&)> f);
};

// ---------------------------------------------------------------- lists

struct Cell {
  std::string text;
  std::any value;  // what the cell stands for (a node, a pane, an inner list)
};

// A two-dimensional list of cells (rows by columns), grown on demand.
class CellList {
 public:
  int rows() const { return static_cast<int>(rows_.size()); }
  int columns() const { return columns_; }
  void resize(int rows, int columns);
  // Access grows the list to hold (row, column).
  Cell& at(int row, int column);
  const Cell* get(int row, int column) const;   // null outside
  std::string text(int row, int column) const;  // "" outside
  void setText(int row, int column, std::string t) { at(row, column).text = std::move(t); }
  void insertRow(int row);
  void removeRow(int row);
  void appendRow(std::vector<std::string> texts);
  void clear() {
    rows_.clear();
    columns_ = 0;
  }

 private:
  std::vector<std::vector<Cell>> rows_;
  int columns_ = 0;
};

struct CellIndex {
  int row = -1;
  int column = -1;
  friend bool operator==(const CellIndex&, const CellIndex&) = default;
};

// A list view over a CellList.
class ListView : public Item {
 public:
  enum class Selection { None, Single, Multiple, Extended };
  // The selection changed or a cell was clicked: the cell and the click count
  // (2 for a double click) of the press that did it (0 when set by code).
  struct SelectEvent {
    CellIndex cell;
    int clickCount = 0;
  };
  // Draws one cell into `area` (port coordinates of the cell, y up, origin 0, 0).
  using CellDrawer = std::function<void(Port& port, const Rect& area, CellIndex cell, bool selected)>;

  explicit ListView(std::unique_ptr<Impl> d);

  void setCells(CellList cells);
  const CellList& cells() const;
  CellList& editCells();  // call refresh() after changing it
  void refresh();

  void setSelectionMode(Selection s);
  Selection selectionMode() const;
  // Whole rows are selected (the default) or single cells.
  void setRowSelection(bool rows);
  std::vector<CellIndex> selection() const;  // in list order
  std::vector<int> selectedRows() const;
  void select(CellIndex c, bool extend = false);
  void selectRows(const std::vector<int>& rows);
  void clearSelection();
  void onSelect(std::function<void(ListView&, const SelectEvent&)> f);

  void setHeaders(const std::vector<std::string>& titles);  // empty: no header
  void setColumnWidth(int column, int width);
  int columnWidth(int column) const;
  void setRowHeight(int height);
  int rowHeight() const;
  void setCellDrawer(CellDrawer d);
  void scrollTo(int row);
  // Scrolls so that the column stands at the left edge (as far as the list reaches).
  void scrollToColumn(int column);
  // The leftmost column in view.
  int firstVisibleColumn() const;
  // Scroll bars shown when the cells do not fit (the default), or never (a list scrolled by
  // buttons of its own).
  void setScrollBarsShown(bool on);
  // A list view made by code (add it to a container).
  static std::unique_ptr<ListView> create(const std::string& name);
  CellIndex cellAt(Point p) const;   // item coordinates; {-1, -1} outside
  Rect cellRect(CellIndex c) const;  // item coordinates
  // The width the cells have (inside the frame and the vertical scroll bar).
  int viewportWidth() const;
  // Runs after the list's size changed (a list that lays its cells out by its width).
  void onResize(std::function<void(ListView&)> f);
};

// ---------------------------------------------------------------- menus

class MenuEntry {
 public:
  enum class Kind { Plain, Check, Separator, Submenu };
  Kind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  std::string title() const { return title_; }
  void setTitle(const std::string& t);
  const std::string& command() const { return command_; }
  void setCommand(const std::string& c) { command_ = c; }
  bool checked() const { return checked_; }
  void setChecked(bool on);  // does not run the handler
  void setEnabled(bool on);
  bool enabled() const { return enabled_; }
  void setData(void* d) { data_ = d; }
  void* data() const { return data_; }
  int index() const { return index_; }  // a number the creator gave (filters use it)
  Menu* submenu() const { return submenu_; }
  Menu* menu() const { return menu_; }
  // Runs when chosen (after the check state changed); when none is set the
  // entry issues its command.
  void onChoose(std::function<void(MenuEntry&)> f) { handler_ = std::move(f); }
  void choose();  // as if the user chose it

  struct Impl;
  Impl* impl() const { return d_.get(); }
  MenuEntry(Kind k, std::string name, std::string title, Menu* menu, int index);
  ~MenuEntry();

 private:
  friend class Menu;
  void dispatch();  // runs the handler or issues the command
  Kind kind_;
  std::string name_;
  std::string title_;
  std::string command_;
  bool checked_ = false;
  bool enabled_ = true;
  void* data_ = nullptr;
  int index_ = 0;
  Menu* menu_ = nullptr;
  Menu* submenu_ = nullptr;
  std::function<void(MenuEntry&)> handler_;
  std::unique_ptr<Impl> d_;
};

class Menu {
 public:
  Menu(std::string name, std::string title);
  ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;
  // Builds a menu and its entries from a "menu" spec.
  static std::unique_ptr<Menu> fromSpec(const ItemSpec& spec);

  const std::string& name() const { return name_; }
  std::string title() const { return title_; }
  void setTitle(const std::string& t);
  MenuEntry* addEntry(const std::string& name, const std::string& title, int index = 0);
  MenuEntry* addCheckEntry(const std::string& name, const std::string& title, bool checked, int index = 0);
  void addSeparator();
  Menu* addSubmenu(std::unique_ptr<Menu> m);
  void removeEntry(MenuEntry* e);
  const std::vector<std::unique_ptr<MenuEntry>>& entries() const { return entries_; }
  MenuEntry* findEntry(const std::string& name) const;  // searches submenus too
  Menu* findMenu(const std::string& name) const;        // this or a submenu
  void setData(void* d) { data_ = d; }
  void* data() const { return data_; }
  // The window whose command space the entries issue to.
  void setWindow(Window* w);
  Window* window() const { return window_; }
  // Shows the menu at a screen point and runs the chosen entry; answers it (or null).
  MenuEntry* popup(Point screen);

  struct Impl;
  Impl* impl() const { return d_.get(); }

 private:
  std::string name_;
  std::string title_;
  void* data_ = nullptr;
  Window* window_ = nullptr;
  std::vector<std::unique_ptr<MenuEntry>> entries_;
  std::vector<std::unique_ptr<Menu>> submenus_;
  std::unique_ptr<Impl> d_;
};

class MenuBar : public Item {
 public:
  explicit MenuBar(std::unique_ptr<Impl> d);
  ~MenuBar() override;
  Menu* addMenu(std::unique_ptr<Menu> m);
  Menu* findMenu(const std::string& name) const;
  const std::vector<std::unique_ptr<Menu>>& menus() const { return menus_; }

 private:
  std::vector<std::unique_ptr<Menu>> menus_;
};

// ---------------------------------------------------------------- drawing items

// A custom item that keeps a backing image. Every drawing call on its port()
// draws into the image, inside or outside a draw request; the screen only
// copies the image. A resize or invalidate() calls the draw handler to
// redraw the whole image first.
class DrawingItem : public Item {
 public:
  explicit DrawingItem(std::unique_ptr<Impl> d);
  // A drawing item not made from a resource (add it to a container or dialog).
  static std::unique_ptr<DrawingItem> create(const std::string& name, Size natural = Size{100, 100});
  ~DrawingItem() override;

  // The port over the backing image (kit coordinates of the item, y up).
  Port& port();
  const Image& image() const;
  // Copies the image to the screen at the next paint (after drawing from a timer).
  void update();
  void setDrawHandler(std::function<void(DrawingItem&, Port&)> f);
  // Runs after the size changed, before the redraw.
  void setResizeHandler(std::function<void(DrawingItem&)> f);
  // Draws the whole image again now (the draw handler on a cleared image).
  void redraw();
  void setNaturalSize(Size s);
  // Pointer and key events of the item (positions in item coordinates).
  void setInputHandler(std::function<bool(DrawingItem&, const Event&)> f);
  // A thin frame drawn around the item on screen (not into the image); off by default.
  void setBorder(bool on);
  bool border() const;

 protected:
  // For item classes of their own (registered with registerItemKind): a
  // drawing item not yet placed, as create() makes it.
  DrawingItem(const std::string& name, Size natural);
};

// ---------------------------------------------------------------- windows

class Window {
 public:
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& name() const { return name_; }
  std::string title() const;
  void setTitle(const std::string& t);

  // Screen rectangle: (x, y) is the frame's lower-left corner.
  Rect rect() const;
  void setRect(const Rect& r);
  void resize(Size s);
  Size size() const {
    Rect r = rect();
    return Size{r.width, r.height};
  }
  // Place it centred on the screen.
  void center();

  void open();
  void close();  // hides it (the object stays)
  bool isOpen() const;
  bool iconified() const;
  void deiconify();
  void raise();

  // Owner: the window stays in front of its owner. Cleared when the owner goes.
  void setOwner(Window* owner);
  Window* owner() const;
  // Modal: while open, input to other windows is refused; a press in one beeps.
  void setModal(bool on);
  // Opens the window modal and runs a nested loop until App::exitLoop(code);
  // then closes it and answers the code (-1 in background mode or when the
  // application quits).
  int runModal();

  // The user asked to close (frame close box). Without a handler the window
  // closes; with one, the handler decides (it closes the window itself).
  void setCloseHandler(std::function<void(Window&)> f);
  // Events of the window itself (WindowGone; Close, before the close
  // handler: true keeps the window open) and every input event that
  // reaches the window or its items (window coordinates): answering true
  // consumes an input event before the item sees it.
  void setEventFilter(EventFilter f);

  void setData(void* d) { data_ = d; }
  void* data() const { return data_; }

  // Commands issued by its entries and buttons.
  void setCommandSpace(std::shared_ptr<CommandSpace> s);
  std::shared_ptr<CommandSpace> commandSpace() const;
  // Runs the named command (when enabled) with the context; -1 when not found
  // or disabled.
  int issue(const std::string& command, Context context = {});

  // Writes a picture of the window (frame excluded) to a PNG file.
  bool renderToPng(const std::string& path);
  Image render();

  struct Impl;
  Impl* impl() const { return d_.get(); }

 protected:
  Window(std::string name, std::unique_ptr<Impl> d);

 private:
  std::string name_;
  void* data_ = nullptr;
  std::unique_ptr<Impl> d_;
};

class Dialog : public Window {
 public:
  // Loads the dialog `name` of the resource (ResourceError when absent).
  static std::unique_ptr<Dialog> load(const ResourceFile& res, const std::string& name);
  static std::unique_ptr<Dialog> load(const std::string& resourceFile, const std::string& name);
  static std::unique_ptr<Dialog> fromSpec(const DialogSpec& spec);
  ~Dialog() override;

  const std::vector<Item*>& items() const { return root_->children(); }
  Container& root() { return *root_; }
  // Depth first in item order: a container is searched before the items after it.
  Item* findItem(const std::string& name) const;
  template <class T>
  T* find(const std::string& name) const {
    return dynamic_cast<T*>(findItem(name));
  }
  MenuBar* menuBar() const;
  void remove(Item* item);
  Item* current() const { return current_; }
  void setCurrent(Item* item);  // gives it the keyboard focus
  // The default button runs on Return; the cancel button on Escape.
  void setDefaultButton(Button* b);
  void setCancelButton(Button* b);

 private:
  explicit Dialog(std::string name, std::unique_ptr<Impl> d);
  friend struct DialogBuilder;
  friend class Item;
  friend class Container;
  Container* root_ = nullptr;
  std::unique_ptr<Container> rootOwned_;
  Item* current_ = nullptr;
};

// ---------------------------------------------------------------- item kinds

// Makes an item of a kind that a library above the kit adds to the resource
// format, from the item's spec: an item not yet placed, made with the public
// constructors (DrawingItem::create, or a class derived from DrawingItem).
// The dialog builder then puts it in its container, names it and applies the
// options common to every item, as for a built-in kind.
using ItemFactory = std::function<std::unique_ptr<Item>(const ItemSpec& spec)>;
// Lets resource files use `kind` (see resources/README.md). Register before
// loading a resource that names it: the parser refuses unknown kinds.
// Registering the same kind again replaces its factory; a built-in kind
// raises State, an empty kind or factory ArgNull.
void registerItemKind(const std::string& kind, ItemFactory factory);

// Draws every window again, drawing items from their draw handlers:
// after a change of preferences that they draw with (colours, curve styles).
void redrawAllWindows();

// Lets resource files use `kind` for a container: the builder makes it as a "container" of
// the item's description (layout, children) and then calls the set-up, which may add items and handlers.
using ContainerSetup = std::function<void(Container& container, const ItemSpec& spec)>;
void registerContainerKind(const std::string& kind, ContainerSetup setup);

// A dialog whose spec has the option "class": the set-up of that class runs once the dialog
// is built (an unknown class is a ResourceError). Registering a class again replaces it.
using DialogSetup = std::function<void(Dialog& dialog)>;
void registerDialogClass(const std::string& name, DialogSetup setup);

// findItemByName on a dialog or a container: null when absent; a null
// dialog/container or an empty name raises ArgNull.
Item* findItemByName(const Dialog* dialog, const std::string& name);
Item* findItemByName(const Container* container, const std::string& name);

// ---------------------------------------------------------------- notices

// A blocking notice: the text, an OK button (and Cancel / a third button when
// given), centred, a nested loop until answered. Answers 0 for OK, 1 for
// Cancel, 2 for the third button. The frame's close box does nothing.
// In background mode, and when a test answers notices, no window is shown.
int noticeBlock(const std::string& text, const std::string& cancel = "", const std::string& third = "");

// Modal colour and font choosers: the choice, or nothing when cancelled (and
// in background mode). Tests answer them through kit/testing.h.
std::optional<Color> chooseColor(const Color& initial, const std::string& title = "");
std::optional<Font> chooseFont(const Font& initial, const std::string& title = "");

// An image window that follows the pointer (drag images); the hot spot sits
// under the pointer. Not a Window: it takes no input.
class ImageWindow {
 public:
  ImageWindow();
  ~ImageWindow();
  ImageWindow(const ImageWindow&) = delete;
  ImageWindow& operator=(const ImageWindow&) = delete;
  void setImage(const Image& img, Point hotSpot);
  void moveTo(Point screen);
  void show();
  void hide();
  bool shown() const;
  struct Impl;

 private:
  std::unique_ptr<Impl> d_;
};

}  // namespace kit
