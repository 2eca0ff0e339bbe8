// Window placement from the preferences, and tool windows tied to a check entry of the post
// window's utilities menu (checked exactly while the window is shown).
#pragma once

#include <memory>
#include <string>

#include "kit/geometry.h"
#include "kit/resource.h"
#include "kit/window.h"
#include "widgets/wintog/placement.h"

// Moves the window by the placement texts relative to the screen; 1 when both texts were well
// formed and the window moved, else 0 (the window stays).
int winPlace(kit::Window& window, const kit::Rect& screen, const std::string& horizontal, const std::string& vertical);
void winPlaceSize(kit::Window& window, const kit::Rect& screen, const std::string& width, const std::string& height);
PlaceTexts winPlaceSave(const kit::Window& window, const kit::Rect& screen);
SizeTexts winPlaceSaveSize(const kit::Window& window, const kit::Rect& screen);

// The same with the preferences named window + "Edge", "Extent" (position) and "Width",
// "Height" (size, when asked for) on the application's screen. Missing preferences leave the
// window where the kit put it. Answers whether the window was moved.
bool winPlaceFromPrefs(kit::Window& window, const std::string& windowName, bool withSize);
// Stores where the window is under the same preference names (for the session; the caller saves).
void winPlaceSaveToPrefs(const kit::Window& window, const std::string& windowName, bool withSize);

// Opens the window or brings it forward (de-iconified); nothing in background mode. Answers 1.
int windowOpenOrRaise(kit::Window& window);

// What a tool window needs of the window that owns it (the post window).
class WinToggleOwner {
 public:
  virtual ~WinToggleOwner() = default;
  virtual kit::Dialog* winToggleOwnerDialog() = 0;
};

class WinToggle {
 public:
  explicit WinToggle(WinToggleOwner* owner);
  // Destroys the window when this toggle loaded it; a window bound with attachWindow is left
  // alone (it may already be gone), and its close box then simply closes it.
  virtual ~WinToggle();
  WinToggle(const WinToggle&) = delete;
  WinToggle& operator=(const WinToggle&) = delete;

  // Loads the dialog `dialogName` of the resource as the tool window and binds it to the entry.
  void attach(const kit::ResourceFile& res, const std::string& dialogName, kit::Window* ownerWindow,
              const std::string& entryName);
  // The same, keeping it as the dialog too.
  void attachDialog(const kit::ResourceFile& res, const std::string& dialogName, kit::Window* ownerWindow,
                    const std::string& entryName);
  // Binds a window made elsewhere (not owned; it may be destroyed before or after the toggle).
  void attachWindow(kit::Window* window, kit::Window* ownerWindow, const std::string& entryName);
  // Finds the check entry under "Menu Bar" / "postUtilitiesMenu" of the owner's dialog and takes
  // over the window's close request.
  void bindMenuItem(kit::Window* ownerWindow, const std::string& entryName);

  // Opens or raises the window and checks the entry (subclasses refresh after calling this).
  virtual void show();
  // Closes the window and unchecks the entry.
  void close();
  // Closes an open window, else shows it (the menu commands call this).
  void toggle();
  WinToggleOwner* owner() const { return owner_; }
  // Destroys a window the toggle loaded; forgets one bound with attachWindow.
  void destroyWindow();

  kit::Window* window() const { return window_; }
  kit::Dialog* dialog() const { return dialog_; }
  kit::MenuEntry* menuEntry() const { return entry_; }
  kit::Item* ownerItem() const { return ownerItem_; }

 private:
  void take(std::unique_ptr<kit::Dialog> d, bool asDialog, kit::Window* ownerWindow, const std::string& entryName);
  void findOwnerItem(const std::string& entryName);
  void setOwnerItem(bool on);

  kit::MenuEntry* entry_ = nullptr;
  kit::Item* ownerItem_ = nullptr;
  kit::Window* window_ = nullptr;
  kit::Dialog* dialog_ = nullptr;
  WinToggleOwner* owner_ = nullptr;
  std::unique_ptr<kit::Dialog> owned_;
  // Cleared when the toggle goes, so a close handler left on a window it did not own finds out.
  std::shared_ptr<WinToggle*> alive_ = std::make_shared<WinToggle*>(this);
};

// The close request of a tool window: closes it through its toggle.
void winToggleCloseHook(WinToggle& toggle);
