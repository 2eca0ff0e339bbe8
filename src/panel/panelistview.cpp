#include "panel/panelistview.h"

#include "drag/dnd.h"
#include "drag/dndkit.h"
#include "error/error.h"
#include "kit/app.h"
#include "kit/event.h"
#include "kit/port.h"
#include "kit/resource.h"
#include "kit/window.h"
#include "panel/label.h"
#include "panel/measure.h"
#include "panel/mode.h"
#include "panel/pane.h"
#include "panel/panelist.h"
#include "panel/plotcmd.h"
#include "panel/xyplot.h"

class pnlPaneListView::DropSite : public drag::DropSite {
 public:
  explicit DropSite(pnlPaneListView& v) : view_(v) {}
  kit::Rect bounds() const override { return view_.item_->rectInWindow(true); }
  bool accepts(drag::DragItem& item, const drag::DndEvent& ev) override {
    return pnlPlotAcceptsDrag(item.kind()) && plotAt(ev.pos);
  }
  bool drop(drag::DragItem& item, const drag::DndEvent& ev) override {
    XYPlot* p = pnlPlotAcceptsDrag(item.kind()) ? plotAt(ev.pos) : nullptr;
    return p && pnlPlotDrop(*p, item) > 0;
  }

 private:
  // The plot whose drawing area holds a screen point.
  XYPlot* plotAt(kit::Point screen) const {
    kit::Point q = view_.item_->fromWindow(screen, true);
    XYPlot* p = view_.list_.plotAt(view_.paneIndexAt(q));
    return p && p->drawingArea().contains(kit::Point{q.x - p->rect().x, q.y - p->rect().y}) ? p : nullptr;
  }
  pnlPaneListView& view_;
};

pnlPaneListView::pnlPaneListView(pnlPaneList& list, kit::Container& container, const std::string& name)
    : list_(list), container_(container), alive_(std::make_shared<bool>(true)) {
  auto item = kit::DrawingItem::create(name, kit::Size{600, 400});
  item_ = static_cast<kit::DrawingItem*>(container.add(std::move(item)));
  item_->setData(&list_);
  list_.setLook(item_->determinedForeground(), item_->determinedBackground(), item_->determinedFont());
  list_.setTitleMeasurer(
      [f = item_->determinedFont()](const std::string& t) { return static_cast<int>(f.textWidth(t) + 0.5); });
  item_->setDrawHandler([this](kit::DrawingItem&, kit::Port&) { draw(); });
  item_->setResizeHandler([this](kit::DrawingItem& it) {
    const kit::Image& img = it.image();
    list_.layout(kit::Rect{0, 0, img.width(), img.height()});
  });
  item_->setInputHandler([this](kit::DrawingItem&, const kit::Event& e) { return input(e); });
  list_.setRepaintHandler([this](pnlPane*, int) { requestRepaint(); });
  // Titles and wave lists drag from this window; their rectangles are the list's.
  list_.setDragWindow(static_cast<kit::Window*>(item_->dialog()), [this](const kit::Rect& r) {
    kit::Point o = item_->toWindow(kit::Point{r.x, r.y}, true);
    return kit::Rect{o.x, o.y, r.width, r.height};
  });
  // The anchor cursor reads the pointer over this view and draws its cross-hair into the
  // panes' images between repaints.
  pnlModeHooks& hooks = list_.modeHooks();
  hooks.pointer = [this](kit::Point* p) {
    if (!kit::App::started() || !item_->dialog() || !item_->dialog()->isOpen()) return false;
    *p = item_->fromWindow(kit::App::instance().pointerPosition(), true);
    return true;
  };
  hooks.drawOnPane = [this](pnlPane* pane, const std::function<void(kit::Port&)>& f) {
    if (!pane || !pane->visible() || pane->rect().empty()) return;
    kit::Port& port = item_->port();
    port.save();
    port.translate(pane->rect().x, pane->rect().y);
    f(port);
    port.restore();
    item_->update();
  };
  const kit::Image& img = item_->image();
  list_.layout(kit::Rect{0, 0, img.width(), img.height()});
  if (drag::DndManager* m = drag::dndGetManager()) {
    dropSite_ = std::make_unique<DropSite>(*this);
    dropSite_->setItem(item_->dialog());
    m->addDropSite(dropSite_.get());
  }
}

pnlPaneListView::~pnlPaneListView() {
  *alive_ = false;
  if (dropSite_)
    if (drag::DndManager* m = drag::dndGetManager()) m->removeDropSite(dropSite_.get());
  list_.modeHooks().pointer = nullptr;
  list_.modeHooks().drawOnPane = nullptr;
  list_.setRepaintHandler(nullptr);
  list_.setTitleMeasurer(nullptr);
  list_.setDragWindow(nullptr, nullptr);
  container_.remove(item_);
}

void pnlPaneListView::requestRepaint() {
  if (dirty_) return;
  dirty_ = true;
  if (!kit::App::started()) return;
  std::weak_ptr<bool> alive = alive_;
  kit::App::instance().postDeferred([this, alive]() {
    if (auto a = alive.lock(); a && *a) flush();
  });
}

void pnlPaneListView::flush() {
  dirty_ = false;
  item_->redraw();
}

void pnlPaneListView::draw() {
  dirty_ = false;
  drag_.bandErased();
  list_.modes().forgetCursor();
  kit::Port& port = item_->port();
  const kit::Image& img = item_->image();
  port.save();
  port.setColor(item_->determinedBackground());
  port.fillRect(0, 0, img.width(), img.height());
  for (int i = 1; i < list_.paneCount(); ++i) {
    pnlPane* p = list_.paneAt(i);
    if (!p || !p->visible() || p->rect().empty()) continue;
    port.save();
    port.translate(p->rect().x, p->rect().y);
    port.clipRect(0, 0, p->rect().width, p->rect().height);
    p->drawFrame(port);
    port.restore();
  }
  port.restore();
}

int pnlPaneListView::paneIndexAt(kit::Point pt) const {
  for (int i = 1; i < list_.paneCount(); ++i)
    if (pnlPane* p = list_.paneAt(i); p && p->visible() && p->rect().contains(pt)) return i;
  return 0;
}

bool pnlPaneListView::zoomInput(const kit::Event& e) {
  auto paneport = [&](int i, auto f) {
    pnlPane* p = list_.paneAt(i);
    if (!p) return;
    kit::Port& port = item_->port();
    port.save();
    port.translate(p->rect().x, p->rect().y);
    f(port, kit::Point{e.pos.x - p->rect().x, e.pos.y - p->rect().y});
    port.restore();
    item_->update();
  };
  if (e.isPress() && e.button == 1 && !drag_.active()) {
    int i = paneIndexAt(e.pos);
    pnlPane* p = list_.paneAt(i);
    if (!p || !drag_.press(list_, i, list_.interactionMode(), kit::Point{e.pos.x - p->rect().x, e.pos.y - p->rect().y}))
      kit::App::instance().beep();
    return true;
  }
  if (!drag_.active()) return e.isPress() || e.isRelease();
  if (e.isMotion()) {
    paneport(drag_.pane(), [&](kit::Port& port, kit::Point pt) { drag_.motion(list_, port, pt); });
    return true;
  }
  if (e.isRelease() && e.button == 1) {
    bool ok = true;
    paneport(drag_.pane(), [&](kit::Port& port, kit::Point pt) { ok = drag_.release(list_, port, pt); });
    if (drag_.active()) drag_.cancel(list_, item_->port());
    if (!ok) kit::App::instance().beep();
    return true;
  }
  return false;
}

bool pnlPaneListView::partsInput(const kit::Event& e) {
  // A title being edited takes the keys; a press elsewhere ends the editing.
  for (int i = 1; i < list_.paneCount(); ++i) {
    XYPlot* p = list_.plotAt(i);
    if (!p || !p->title().editing()) continue;
    const kit::Point local{e.pos.x - p->rect().x, e.pos.y - p->rect().y};
    if (e.isKey() || (e.isPress() && p->title().rect().contains(local))) return p->partsInput(e, local);
    if (e.isPress()) p->title().commitEdit();
  }
  if (!e.isPress() && e.kind != kit::event::Wheel) return false;
  for (int i = 1; i < list_.paneCount(); ++i) {
    XYPlot* p = list_.plotAt(i);
    if (!p || !p->visible() || !p->rect().contains(e.pos)) continue;
    return p->partsInput(e, kit::Point{e.pos.x - p->rect().x, e.pos.y - p->rect().y});
  }
  return false;
}

bool pnlPaneListView::input(const kit::Event& e) {
  if (e.window && !list_.dragWindow()) setDragWindowFrom(*e.window);
  // The Drag binding on a title or on wave-list rows starts a drag of the pane or the rows.
  if (e.window && drag::dndRouteEvent(*e.window, e)) return true;
  int mode = list_.interactionMode();
  // Escape ends any mode (in mode 0 it is the labels'); zoom modes own the pointer.
  if (e.isKey() && e.keyCode == kit::key::Escape && (mode != 0 || drag_.active())) {
    if (drag_.active()) {
      int i = drag_.pane();
      if (pnlPane* p = list_.paneAt(i)) {
        kit::Port& port = item_->port();
        port.save();
        port.translate(p->rect().x, p->rect().y);
        drag_.cancel(list_, port);
        port.restore();
        item_->update();
      } else {
        drag_.cancel(list_, item_->port());
      }
    }
    return list_.modes().escape();
  }
  if ((mode >= 1 && mode <= 18) || drag_.active()) return zoomInput(e);
  if (e.isMotion()) pnlMeasurePointerAt(e.pos);
  if (mode == 26) return measureInput(e);
  if (e.isPress() && list_.modes().press(e.button, e.pos.x, e.pos.y)) return true;
  if (e.isRelease() && list_.modes().release()) return true;
  if (mode == 0 && !pnlLabelPlacing() && !pnlLabelDragging() && partsInput(e)) return true;
  if (e.isPress() && e.binding == "Menu" && popup(e)) {
    menuPressed_ = true;
    return true;
  }
  // The release of the button that opened the menu belongs to the menu.
  if (e.isRelease() && menuPressed_ && e.button == 3) {
    menuPressed_ = false;
    return true;
  }
  // Then labels: a placement or drag takes its press, release or key wherever it is,
  // and a press on a label selects or drags it instead of selecting the pane.
  if (e.isMotion()) pnlLabelPointerAt(e.pos.x, e.pos.y);
  if (pnlLabelPlacing() || pnlLabelDragging() || e.isPress()) {
    for (int i = 1; i < list_.paneCount(); ++i) {
      XYPlot* p = list_.plotAt(i);
      if (!p || !p->visible()) continue;
      if (e.isPress() && !p->rect().contains(e.pos)) continue;
      if (p->labels().handle(e)) return true;
      if (!e.isPress()) break;
    }
  }
  if (!e.isPress() || e.button != 1) return false;
  // A press on a measurement selects it instead of the pane.
  for (int i = 1; i < list_.paneCount(); ++i)
    if (XYPlot* p = list_.plotAt(i); p && p->visible() && p->rect().contains(e.pos) && p->measure().handleEvent(e))
      return true;
  for (int i = 1; i < list_.paneCount(); ++i) {
    pnlPane* p = list_.paneAt(i);
    if (!p || !p->visible() || !p->rect().contains(e.pos)) continue;
    // Select makes this the only selected pane; Adjust toggles it.
    if (e.binding == "Adjust") {
      if (p->selected())
        pnlJournalUnselectPane(i, 1);
      else
        pnlJournalSelectPane(i);
    } else {
      for (int k = 1; k < list_.paneCount(); ++k)
        if (k != i && list_.paneAt(k) && list_.paneAt(k)->selected()) pnlJournalUnselectPane(k, 0);
      if (!p->selected()) pnlJournalSelectPane(i);
    }
    return true;
  }
  return false;
}

void pnlPaneListView::setDragWindowFrom(kit::Window& w) {
  list_.setDragWindow(&w, [this](const kit::Rect& r) {
    kit::Point o = item_->toWindow(kit::Point{r.x, r.y}, true);
    return kit::Rect{o.x, o.y, r.width, r.height};
  });
}

bool pnlPaneListView::popup(const kit::Event& e) {
  int i = paneIndexAt(e.pos);
  XYPlot* p = list_.plotAt(i);
  if (!p) return false;
  kit::Point q{e.pos.x - p->rect().x, e.pos.y - p->rect().y};
  if (!p->drawingArea().contains(q)) return false;
  // Nothing of the plot is used after the menu returns: what it ran may have changed it.
  // What fails in it (a resource that does not load) is told, not thrown through the kit.
  try {
    p->popupMenu().popup(item_->toWindow(e.pos, true));
  } catch (const std::exception& ex) {
    errPostMessage(ex.what(), ErrSeverity::Refusal);
  }
  return true;
}

bool pnlPaneListView::measureInput(const kit::Event& e) {
  if (e.isPress()) {
    // The pane under the pointer places; a press elsewhere does nothing.
    for (int i = 1; i < list_.paneCount(); ++i)
      if (XYPlot* p = list_.plotAt(i); p && p->visible() && p->rect().contains(e.pos)) {
        p->measure().handleEvent(e);
        break;
      }
    return true;
  }
  if (e.isMotion() || e.isRelease() || e.isKey()) {
    // A pair's rubber band follows the pointer out of its pane, and its release may come
    // from anywhere.
    bool took = false;
    for (int i = 1; i < list_.paneCount(); ++i)
      if (XYPlot* p = list_.plotAt(i); p && p->visible() && list_.interactionMode() == 26)
        took = p->measure().handleEvent(e) != 0 || took;
    return took || e.isRelease();
  }
  return false;
}

std::unique_ptr<kit::Dialog> pnlPaneListView::makeWindow(int width, int height, const std::string& title) {
  kit::DialogSpec spec;
  spec.name = "PaneListWindow";
  spec.title = title;
  spec.size = kit::Size{width, height};
  spec.layout = "vbox";
  return kit::Dialog::fromSpec(spec);
}
