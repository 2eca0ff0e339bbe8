/*
 * Applies the placement texts to real windows, stores them in the preferences, and ties a window's
 * visibility to the controls that open it. A WinToggle is bound to a window it either loads and
 * owns or merely borrows, then looks up a menu entry and an item in the owner's dialog by the same
 * name. After that, show, close and toggle act on the window and set both marks to match, and the
 * window's close box is routed through the toggle for the same reason. Binding again releases the
 * previous window first.
 */
#include "widgets/wintog/wintog.h"

#include "general/dialogs/dlgutil.h"
#include "kit/app.h"
#include "kit/prefs.h"

namespace {

PlaceRect toPlace(const kit::Rect& r) { return PlaceRect{r.x, r.y, r.width, r.height}; }
kit::Rect toKit(const PlaceRect& r) { return kit::Rect{r.x, r.y, r.width, r.height}; }

// The order matters: the instance is asked only once the application has started. Before that it
// counts as background.
bool background() { return !kit::App::started() || kit::App::instance().background(); }

// A placement text preference; empty when missing or not a text.
std::string placementText(const std::string& key) {
  const kit::Value* v = kit::Prefs::global().find(key);
  if (v == nullptr) return {};
  if (v->isText() || v->isAtom()) return v->asText();
  // A number is written in the same form as saved texts, so a width stored as a number works like
  // one stored as text.
  if (v->isNumber()) return placeFormatReal(v->asReal());
  return {};
}

}  // namespace

// Returns 1 when the window was moved, and 0 when a text was malformed and the window left alone.
int winPlace(kit::Window& window, const kit::Rect& screen, const std::string& horizontal, const std::string& vertical) {
  auto r = placeWindow(toPlace(window.rect()), toPlace(screen), horizontal, vertical);
  if (!r) return 0;
  window.setRect(toKit(*r));
  return 1;
}

void winPlaceSize(kit::Window& window, const kit::Rect& screen, const std::string& width, const std::string& height) {
  PlaceRect r = placeWindowSize(toPlace(window.rect()), toPlace(screen), width, height);
  window.resize(kit::Size{r.width, r.height});
}

PlaceTexts winPlaceSave(const kit::Window& window, const kit::Rect& screen) {
  return placeWindowSave(toPlace(window.rect()), toPlace(screen));
}

SizeTexts winPlaceSaveSize(const kit::Window& window, const kit::Rect& screen) {
  return placeWindowSaveSize(toPlace(window.rect()), toPlace(screen));
}

bool winPlaceFromPrefs(kit::Window& window, const std::string& name, bool withSize) {
  kit::Rect screen = kit::App::instance().screenRect();
  // The size must be set before the position, since RIGHT, TOP and CENTER are computed from the
  // window's current extent. On a screen 1920 wide, width 50 with RIGHT 10 gives 960 and then x =
  // 1920 - 960 - 192 = 768.
  if (withSize) winPlaceSize(window, screen, placementText(name + "Width"), placementText(name + "Height"));
  return winPlace(window, screen, placementText(name + "Edge"), placementText(name + "Extent")) == 1;
}

void winPlaceSaveToPrefs(const kit::Window& window, const std::string& name, bool withSize) {
  kit::Rect screen = kit::App::instance().screenRect();
  kit::Prefs& prefs = kit::Prefs::global();
  PlaceTexts t = winPlaceSave(window, screen);
  prefs.set(name + "Edge", kit::Value(t.horizontal));
  prefs.set(name + "Extent", kit::Value(t.vertical));
  if (withSize) {
    SizeTexts s = winPlaceSaveSize(window, screen);
    prefs.set(name + "Width", kit::Value(s.width));
    prefs.set(name + "Height", kit::Value(s.height));
  }
}

// Returns 1 in every case, also in background mode where nothing is opened, so the result does not
// tell whether a window is showing.
int windowOpenOrRaise(kit::Window& window) {
  if (background()) return 1;
  if (window.iconified()) window.deiconify();
  if (window.isOpen()) {
    window.raise();
  } else {
    window.open();
  }
  return 1;
}

WinToggle::WinToggle(WinToggleOwner* owner) : owner_(owner) {}

WinToggle::~WinToggle() {
  *alive_ = nullptr;
  // A borrowed window is left as it is. Its close handler finds the shared pointer cleared and
  // just closes the window.
  if (owned_) destroyWindow();
}

void WinToggle::attach(const kit::ResourceFile& res, const std::string& dialogName, kit::Window* ownerWindow,
                       const std::string& entryName) {
  take(kit::Dialog::load(res, dialogName), false, ownerWindow, entryName);
}

void WinToggle::attachDialog(const kit::ResourceFile& res, const std::string& dialogName, kit::Window* ownerWindow,
                             const std::string& entryName) {
  take(kit::Dialog::load(res, dialogName), true, ownerWindow, entryName);
}

void WinToggle::take(std::unique_ptr<kit::Dialog> d, bool asDialog, kit::Window* ownerWindow,
                     const std::string& entryName) {
  // The new dialog has already been loaded by the caller when the old one is destroyed here.
  destroyWindow();
  owned_ = std::move(d);
  window_ = owned_.get();
  // Only attachDialog records the window as a dialog too; attach leaves this null although the
  // loaded object is one.
  dialog_ = asDialog ? owned_.get() : nullptr;
  bindMenuItem(ownerWindow, entryName);
  findOwnerItem(entryName);
}

// The caller keeps ownership, and the window must stay alive for as long as show, close or toggle
// may be called on it.
void WinToggle::attachWindow(kit::Window* window, kit::Window* ownerWindow, const std::string& entryName) {
  destroyWindow();
  window_ = window;
  dialog_ = dynamic_cast<kit::Dialog*>(window);
  bindMenuItem(ownerWindow, entryName);
  findOwnerItem(entryName);
}

void WinToggle::bindMenuItem(kit::Window* ownerWindow, const std::string& entryName) {
  // Nothing can be bound without a window, and destroyWindow has already cleared the entry.
  if (window_ == nullptr) return;
  window_->setOwner(ownerWindow);
  entry_ = nullptr;
  kit::Dialog* od = owner_ != nullptr ? owner_->winToggleOwnerDialog() : nullptr;
  if (od != nullptr && !entryName.empty()) {
    // An item named "Menu Bar" is preferred over the dialog's own bar. If the bar, menu or entry
    // is not found, the entry stays null and the toggle works without a check mark.
    auto* bar = dynamic_cast<kit::MenuBar*>(findItemByName(od, "Menu Bar"));
    if (bar == nullptr) bar = od->menuBar();
    kit::Menu* menu = bar != nullptr ? bar->findMenu("postUtilitiesMenu") : nullptr;
    if (menu != nullptr) entry_ = menu->findEntry(entryName);
  }
  // The close box closes through the toggle, so the entry follows; once the toggle is gone or
  // bound to another window it just closes the window.
  std::weak_ptr<WinToggle*> alive = alive_;
  window_->setCloseHandler([alive](kit::Window& w) {
    auto t = alive.lock();
    if (t && *t != nullptr && (*t)->window_ == &w) {
      winToggleCloseHook(**t);
    } else {
      w.close();
    }
  });
  // Data that is already set on the window is left alone, so it need not point to this toggle.
  if (window_->data() == nullptr) window_->setData(this);
}

// Looks for a control with the same name as the menu entry; the two are independent, and either
// may be absent.
void WinToggle::findOwnerItem(const std::string& entryName) {
  ownerItem_ = nullptr;
  kit::Dialog* od = owner_ != nullptr ? owner_->winToggleOwnerDialog() : nullptr;
  if (od != nullptr && !entryName.empty()) ownerItem_ = findItemByName(od, entryName);
}

// Buttons and check items are the only kinds updated; other items are left unchanged.
void WinToggle::setOwnerItem(bool on) {
  if (ownerItem_ == nullptr) return;
  if (auto* b = dynamic_cast<kit::Button*>(ownerItem_)) {
    b->setOn(on);
  } else if (auto* c = dynamic_cast<kit::CheckItem*>(ownerItem_)) {
    c->setChecked(on);
  }
}

void WinToggle::show() {
  // Returning before the marks are set keeps them from claiming that a window is showing in
  // background mode.
  if (window_ == nullptr || background()) return;
  windowOpenOrRaise(*window_);
  if (entry_ != nullptr) entry_->setChecked(true);
  setOwnerItem(true);
}

void WinToggle::close() {
  // The marks below are cleared even when the window is not open, so calling close again or late
  // still brings them into line.
  if (window_ != nullptr && window_->isOpen()) window_->close();
  if (entry_ != nullptr) entry_->setChecked(false);
  setOwnerItem(false);
}

void WinToggle::toggle() {
  // Asks the window itself and keeps no flag, so the decision stays right when something else
  // opened or closed it.
  if (window_ != nullptr && window_->isOpen()) {
    close();
  } else {
    show();
  }
}

void WinToggle::destroyWindow() {
  // A window bound from elsewhere is only forgotten: it may be gone already, and its close
  // handler falls back to a plain close once it is no longer ours.
  window_ = nullptr;
  dialog_ = nullptr;
  entry_ = nullptr;
  // Comes last so that window_ is already null while an owned dialog is destroyed, and a close
  // handler run at that point does not call back into the toggle.
  owned_.reset();
}

void winToggleCloseHook(WinToggle& toggle) { toggle.close(); }
