// Menus, their entries and menu bars.
#include <QAction>
#include <QMenuBar>

#include "kit/app.h"
#include "kit/app_private.h"
#include "kit/exception.h"
#include "kit/window.h"
#include "kit/window_private.h"

namespace kit {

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
  // This does not emit triggered, so setting the mark from code runs neither the handler nor the
  // command.
  if (d_->action) d_->action->setChecked(on);
}

void MenuEntry::setEnabled(bool on) {
  enabled_ = on;
  // The action is enabled only if both the entry and its command are, while enabled_ keeps the
  // entry's own wish. Without a command, or before the app has started, the command part counts as
  // enabled.
  bool cmd = command_.empty() || !App::started() || App::instance().commandEnabled(command_);
  if (d_->action) d_->action->setEnabled(on && cmd);
}

// Chooses the entry from code, without going through the QAction. It therefore repeats the enabled
// checks, asks for the command's current state and toggles a check entry itself before dispatch().
void MenuEntry::choose() {
  if (!enabled_ || kind_ == Kind::Separator || kind_ == Kind::Submenu) return;
  if (!command_.empty() && App::started() && !App::instance().commandEnabled(command_)) return;
  if (kind_ == Kind::Check) setChecked(!checked_);
  dispatch();
}

// Both choose() and the actions' triggered signals end here. A handler takes precedence over the
// command, which goes to the menu's window or, without one, to the app.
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
  // Entries and submenus go while this QMenu still exists. Each submenu deletes its own QMenu,
  // since QMenu::addMenu() does not take ownership.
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
      // Looks redundant, but it applies the state of the command that was set just before to the
      // action.
      e->setEnabled(e->enabled());
    } else if (c.kind == "entry") {
      MenuEntry* e = m->addEntry(c.name, c.title, static_cast<int>(c.integer("index", index)));
      e->setCommand(c.text("command"));
      e->setEnabled(e->enabled());
    } else {
      throw ResourceError("menu \"" + spec.name + "\": unknown entry kind \"" + c.kind + "\"");
    }
    // Separators and submenus count as well: an entry, a separator and another entry get 0, 1 and
    // 2, unless the spec gives an index of its own.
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
  // Goes to dispatch() and not choose(), as Qt does not trigger disabled actions. The raw pointer
  // survives growth of entries_, which moves only the unique_ptrs.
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
    // Stored before dispatch(), so the handler reads the new state. Calling choose() here would
    // toggle it a second time.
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
  // Passes on the window known so far; a later setWindow() on this menu reaches the submenu
  // through submenus_.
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
        // A submenu's action belongs to its QMenu and goes with it, so it is only taken out of
        // this menu here.
        if (e->kind() != MenuEntry::Kind::Submenu) delete e->impl()->action.data();
      }
      // Read before the erase, which destroys e. The submenu is owned by submenus_ and has to be
      // dropped separately.
      Menu* sub = e->submenu();
      entries_.erase(it);
      if (sub) std::erase_if(submenus_, [sub](const std::unique_ptr<Menu>& m) { return m.get() == sub; });
      return;
    }
}

// Looks through this menu's own entries before any submenu, so the outer one wins when a name
// occurs twice. Separators have empty names and are skipped.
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

namespace test {
std::function<MenuEntry*(Menu&, Point)>& popupAnswerer() {
  static std::function<MenuEntry*(Menu&, Point)> f;
  return f;
}
}  // namespace test

MenuEntry* Menu::popup(Point screen) {
  if (!App::started() || App::instance().background()) return nullptr;
  // The answerer replaces the menu on screen, so choose() has to run the entry. The entry is
  // returned even if it is disabled and nothing ran.
  if (auto& answer = test::popupAnswerer()) {
    MenuEntry* e = answer(*this, screen);
    if (e && e->enabled()) e->choose();
    return e;
  }
  QPoint at(screen.x, Flip{screenHeight()}.pixel(screen.y));
  // Blocks until the menu closes. The chosen action has already run dispatch() through its signal,
  // so the entry is only looked up here. Only this menu's own entries are searched, so a choice
  // made in a submenu returns null.
  QAction* a = d_->menu->exec(at);
  if (!a) return nullptr;
  for (const auto& e : entries_)
    if (e->impl()->action == a) return e.get();
  return nullptr;
}

MenuBar::MenuBar(std::unique_ptr<Impl> d) : Item(Kind::MenuBar, std::move(d)) {}

// Drops the menus before the Item base is destroyed.
MenuBar::~MenuBar() { menus_.clear(); }

Menu* MenuBar::addMenu(std::unique_ptr<Menu> m) {
  Menu* raw = m.get();
  if (auto* bar = qobject_cast<QMenuBar*>(impl()->w.data())) bar->addMenu(raw->impl()->menu);
  // Gives the entries the bar's window, where dispatch() issues their commands.
  raw->setWindow(dialog());
  menus_.push_back(std::move(m));
  return raw;
}

Menu* MenuBar::findMenu(const std::string& name) const {
  for (const auto& m : menus_)
    if (Menu* f = m->findMenu(name)) return f;
  return nullptr;
}

}  // namespace kit
