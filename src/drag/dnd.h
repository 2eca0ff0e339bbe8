// Drag and drop between the windows of one process: one manager, drag sources that a press in an item can start,
// and drop sites that receive what is dragged. All points and rectangles are screen coordinates (y up).
#pragma once

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "kit/geometry.h"

namespace kit {
class Image;
}

namespace drag {

// Identity of a kit item (usually a window) that holds sources or sites; the manager only compares it.
using DndTarget = const void*;

// A pointer event as the manager sees it: its position already converted to screen coordinates.
struct DndEvent {
  kit::Point pos;
  std::string binding;         // the kit's mouse binding ("Drag", "Select", ...)
  unsigned modifiers = 0;      // the kit's modifier word
  DndTarget item = nullptr;    // the item that received the event, or the one under the pointer during a drag
  DndTarget window = nullptr;  // the window of the event
};

// What a drag carries: rows of cells; the layout of a row belongs to the drag kind.
using DragCell = std::any;
using DragRow = std::vector<DragCell>;
using DragPayload = std::vector<DragRow>;

enum DragKind : int {
  kDragPostIcon = 4,
  kDragPrefIcon = 5,
  kDragSignals = 7,
  kDragExprEntry = 8,
  kDragPane = 9,
  kDragPanelPanes = 10,
  kDragExprText = 12,
  kDragLegendColumn = 13,
  kDragCurves = 14,
};

class DragItem {
 public:
  DragItem(int kind, DndTarget item) : kind_(kind), item_(item) {}
  virtual ~DragItem() = default;
  DragItem(const DragItem&) = delete;
  DragItem& operator=(const DragItem&) = delete;

  int kind() const { return kind_; }
  DndTarget item() const { return item_; }
  virtual void setItem(DndTarget item) { item_ = item; }

  virtual kit::Rect bounds() const = 0;
  virtual const kit::Image* dragImage(unsigned modifiers) const = 0;
  virtual const kit::Image* acceptImage(unsigned modifiers) const = 0;
  virtual const kit::Image* rejectImage(unsigned modifiers) const = 0;
  virtual bool beginDrag() = 0;  // false: nothing to drag now
  virtual void endDrag() = 0;    // releases what beginDrag made
  virtual void afterDrop() = 0;
  virtual const DragPayload* payload() = 0;  // null: the kind carries nothing

 protected:
  int kind_;

 private:
  DndTarget item_;
};

class DropSite {
 public:
  DropSite() = default;
  explicit DropSite(DndTarget item) : item_(item) {}
  virtual ~DropSite() = default;
  DropSite(const DropSite&) = delete;
  DropSite& operator=(const DropSite&) = delete;

  virtual DndTarget item() const { return item_; }
  virtual void setItem(DndTarget item) { item_ = item; }
  virtual kit::Rect bounds() const = 0;
  virtual bool accepts(DragItem& item, const DndEvent& ev) = 0;
  virtual bool drop(DragItem& item, const DndEvent& ev) = 0;  // false: refused (the manager beeps)

 private:
  DndTarget item_ = nullptr;
};

// What the manager needs of the platform: the travel threshold, a beep, and the moving image.
class DndPlatform {
 public:
  virtual ~DndPlatform() = default;
  virtual int dragDistance() = 0;
  virtual void beep() = 0;
  // A drag of this item starts: show its images at the pointer from now on.
  virtual void startDrag(DragItem& item, unsigned modifiers, kit::Point at) = 0;
  virtual void showImage(const kit::Image* image, kit::Point at) = 0;
  virtual void endDrag() = 0;
};

class DndManager {
 public:
  // With registerInstance the manager becomes the one dndGetManager answers.
  explicit DndManager(std::unique_ptr<DndPlatform> platform, bool registerInstance = true);
  virtual ~DndManager();
  DndManager(const DndManager&) = delete;
  DndManager& operator=(const DndManager&) = delete;

  virtual void addDragItem(DragItem* item);
  virtual void addDropSite(DropSite* site);
  virtual void removeDragItem(DragItem* item);
  virtual void removeDropSite(DropSite* site);

  // The window's press handler calls this first; true: a drag was armed and the window skips its own handling.
  virtual bool buttonDown(DndTarget pressed, const DndEvent& ev);
  virtual bool isDragging(DndTarget item, const DndEvent& ev) const;
  // The window's release handler; true: the release belonged to a drag.
  virtual bool buttonUp(DndTarget item, const DndEvent& ev);

  // The moving pointer (ev.item is the item under it) and the release that ends the drag.
  void dragMotion(const DndEvent& ev);
  void drop(const DndEvent& ev);

  bool armed() const { return armed_; }
  bool running() const { return running_; }
  bool enabled() const { return enabled_; }
  int pressCount() const { return pressCount_; }
  DragItem* currentItem() const { return current_; }
  DropSite* currentSite() const { return site_; }
  const kit::Image* currentImage() const { return image_; }
  DndPlatform& platform() { return *platform_; }

 private:
  const kit::Image* trackSites(const DndEvent& ev);
  void endCycle();

  std::vector<DragItem*> items_;
  std::vector<DropSite*> sites_;
  bool running_ = false;
  bool enabled_ = true;
  bool armed_ = false;
  bool begun_ = false;     // current_ agreed to begin and is owed an endDrag
  bool dragOpen_ = false;  // the platform drag is up, from the arming press to the drop
  int pressCount_ = 0;
  DragItem* current_ = nullptr;
  DropSite* site_ = nullptr;
  kit::Point press_;
  const kit::Image* image_ = nullptr;
  std::unique_ptr<DndPlatform> platform_;
  bool registered_ = false;
};

// A drag-notification interface nothing creates; removing a notification is not supported.
class DragNotify {
 public:
  virtual ~DragNotify() = default;
  virtual void removeNotification();  // raises kit::Unimplemented
  int value = 0;
};

// The program's one manager, or null before start-up made it and after shut-down.
DndManager* dndGetManager();

// Travel threshold used when the preference is missing.
inline constexpr int kDefaultDragDistance = 5;

}  // namespace drag
