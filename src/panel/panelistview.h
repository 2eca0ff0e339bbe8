// The pane list on screen: one kit drawing item that shows the visible panes of a pane list,
// each in its own rectangle. It can live in any kit container (the post window's, or a plain
// window of its own), follows the container's size, and repaints a pane when the pane asks.
// Repaints are gathered and made at the next event; flush() makes them at once.
#pragma once

#include <memory>
#include <string>

#include "kit/geometry.h"
#include "panel/zoom.h"

namespace kit {
class Container;
class Dialog;
class DrawingItem;
class Window;
struct Event;
}  // namespace kit

class pnlPaneList;
class pnlPane;
namespace drag {
class DropSite;
}

class pnlPaneListView {
 public:
  // Adds the view's item (named `name`) to the container.
  pnlPaneListView(pnlPaneList& list, kit::Container& container, const std::string& name = "PaneList");
  ~pnlPaneListView();
  pnlPaneListView(const pnlPaneListView&) = delete;
  pnlPaneListView& operator=(const pnlPaneListView&) = delete;

  kit::DrawingItem* item() const { return item_; }
  pnlPaneList& list() const { return list_; }
  // Draws whatever is waiting now.
  void flush();
  bool pending() const { return dirty_; }

  // A plain window holding one pane list (until the post window holds it), w by h pixels.
  static std::unique_ptr<kit::Dialog> makeWindow(int width, int height, const std::string& title = "Panes");

 private:
  void requestRepaint();
  void draw();
  bool input(const kit::Event& e);
  // Presses, motion and releases in the zoom and pan modes.
  bool zoomInput(const kit::Event& e);
  // Presses, motion and releases while measuring (mode 26).
  bool measureInput(const kit::Event& e);
  int paneIndexAt(kit::Point p) const;
  // The panes' titles and short legends (editing, rows, scrolling); true when taken.
  bool partsInput(const kit::Event& e);
  void setDragWindowFrom(kit::Window& w);
  // A Menu press over a plot's drawing area: its popup menu of local commands.
  bool popup(const kit::Event& e);

  pnlPaneList& list_;
  kit::Container& container_;
  kit::DrawingItem* item_ = nullptr;
  bool dirty_ = false;
  bool menuPressed_ = false;
  pnlZoomDrag drag_;
  std::shared_ptr<bool> alive_;
  // Signals dropped on a plot's drawing area become its curves.
  class DropSite;
  std::unique_ptr<DropSite> dropSite_;
};
