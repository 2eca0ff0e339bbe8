/*
 * Runs one drag at a time as a small state machine. buttonDown arms a source and opens the
 * platform drag, dragMotion starts it once the pointer has travelled far enough and then tracks
 * the sites, and drop or buttonUp delivers and ends it. Sources and sites are held as plain
 * pointers that the manager does not own, so they must be removed before they are destroyed.
 * endCycle is the common way back to rest.
 */
#include "drag/dnd.h"

#include <algorithm>
#include <cstdlib>

#include "kit/exception.h"

namespace drag {

namespace {
DndManager* g_manager = nullptr;
}

DndManager* dndGetManager() { return g_manager; }

void DragNotify::removeNotification() { throw kit::Unimplemented("Drag remove notification not implemented."); }

DndManager::DndManager(std::unique_ptr<DndPlatform> platform, bool registerInstance) : platform_(std::move(platform)) {
  if (registerInstance) {
    g_manager = this;
    registered_ = true;
  }
}

DndManager::~DndManager() {
  if (dragOpen_) platform_->endDrag();
  // A newer manager may have registered itself since, and its registration must survive.
  if (registered_ && g_manager == this) g_manager = nullptr;
}

void DndManager::addDragItem(DragItem* item) {
  if (item && std::find(items_.begin(), items_.end(), item) == items_.end()) items_.push_back(item);
}

void DndManager::addDropSite(DropSite* site) {
  if (site && std::find(sites_.begin(), sites_.end(), site) == sites_.end()) sites_.push_back(site);
}

void DndManager::removeDragItem(DragItem* item) {
  std::erase(items_, item);
  // An item going away in the middle of its own drag: drop the drag, but never call back into the dying item.
  if (item && item == current_) {
    begun_ = false;
    endCycle();
  }
}

void DndManager::removeDropSite(DropSite* site) {
  std::erase(sites_, site);
  if (site && site == site_) site_ = nullptr;
}

bool DndManager::buttonDown(DndTarget pressed, const DndEvent& ev) {
  // Presses of every binding are counted, not just drags, and buttonUp counts them down again.
  ++pressCount_;
  if (ev.binding != "Drag") return false;
  // A drag whose release never came is over once a new one is pressed.
  if (dragOpen_ || armed_) {
    endCycle();
    armed_ = false;
  }
  press_ = ev.pos;
  const std::vector<DragItem*> items = items_;  // beginDrag may register or remove items
  for (DragItem* item : items) {
    if (item->item() != pressed || !item->bounds().contains(ev.pos)) continue;
    if (std::find(items_.begin(), items_.end(), item) == items_.end()) continue;
    if (!item->beginDrag()) continue;
    current_ = item;
    begun_ = true;
    dragOpen_ = true;
    armed_ = true;
    enabled_ = true;
    platform_->startDrag(*item, ev.modifiers, ev.pos);
    return true;
  }
  return false;
}

bool DndManager::isDragging(DndTarget, const DndEvent&) const { return pressCount_ != 0 && (armed_ || running_); }

bool DndManager::buttonUp(DndTarget, const DndEvent& ev) {
  if (pressCount_ > 0) --pressCount_;
  if (!armed_) return false;
  if (dragOpen_) drop(ev);
  armed_ = false;
  return true;
}

void DndManager::dragMotion(const DndEvent& ev) {
  if (!dragOpen_ || !enabled_ || !current_) return;
  if (!running_) {
    const int threshold = std::max(0, platform_->dragDistance());
    // The larger of the two axis distances counts: with a threshold of 5, a move from (10,10) to
    // (13,14) travels 4 and does not start, while (15,12) travels 5 and does.
    const int travel = std::max(std::abs(ev.pos.x - press_.x), std::abs(ev.pos.y - press_.y));
    if (travel < threshold) return;
    // The source is asked a second time, since it may have lost its content between the press and
    // this move.
    if (!current_->beginDrag()) {
      enabled_ = false;  // nothing to drag any more: the rest of this press shows and delivers nothing
      return;
    }
    if (!current_) return;
    running_ = true;
  }
  image_ = trackSites(ev);
  platform_->showImage(image_, ev.pos);
}

const kit::Image* DndManager::trackSites(const DndEvent& ev) {
  site_ = nullptr;
  bool matched = false;
  bool accepted = false;
  const std::vector<DropSite*> sites = sites_;
  for (DropSite* site : sites) {
    if (site->item() != ev.item || !site->bounds().contains(ev.pos)) continue;
    if (std::find(sites_.begin(), sites_.end(), site) == sites_.end()) continue;
    matched = true;
    // Overlapping sites are tried until one accepts. If none does, site_ stays at the last match,
    // and a release there still calls that site's drop.
    site_ = site;
    if (site->accepts(*current_, ev)) {
      accepted = true;
      break;
    }
    if (!current_) return nullptr;  // the site removed the item
  }
  if (!current_) return nullptr;
  if (accepted) return current_->acceptImage(ev.modifiers);
  if (matched) return current_->rejectImage(ev.modifiers);
  return current_->dragImage(ev.modifiers);
}

void DndManager::drop(const DndEvent& ev) {
  if (!dragOpen_) return;
  const bool deliver = enabled_ && running_ && current_;
  enabled_ = true;
  if (deliver) {
    DragItem* item = current_;
    // Cleared before the call so that endCycle does not call endDrag on the item again; dragOpen_
    // does the same for the platform.
    begun_ = false;
    item->endDrag();
    dragOpen_ = false;
    platform_->endDrag();
    if (DropSite* site = site_) {
      if (site->item() == ev.item || site->item() == ev.window) {
        if (!site->drop(*item, ev)) platform_->beep();
      }
      // The site may have removed the item while dropping.
      if (item == current_) item->afterDrop();
    }
  }
  endCycle();
}

void DndManager::endCycle() {
  // Each half runs only if its flag says it is still owed, so this can follow a finished drop or a
  // removed item without ending anything twice.
  if (begun_ && current_) current_->endDrag();
  begun_ = false;
  if (dragOpen_) platform_->endDrag();
  dragOpen_ = false;
  current_ = nullptr;
  site_ = nullptr;
  image_ = nullptr;
  running_ = false;
}

}  // namespace drag
