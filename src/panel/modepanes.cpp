// The pane list's interaction mode and the steps it applies to every selected pane. The
// machine (mode.h) is the model; this is its host over the real panes, with the window's
// hooks for cursors and readouts and a kit timer for the anchor cursor.
#include <memory>

#include "kit/app.h"
#include "panel/mode.h"
#include "panel/panelist.h"
#include "panel/xyplot.h"
#include "panel/zoom.h"

struct pnlPaneList::ModeState : pnlModeHost {
  explicit ModeState(pnlPaneList* l) : list(l), machine(*this) {}

  bool anySelected() const override { return list->anySelected(); }
  bool selectedHaveCurves() const override {
    for (int i = 1; i < list->paneCount(); ++i)
      if (pnlPane* p = list->paneAt(i); p && p->selected() && p->curves().count() > 0) return true;
    return false;
  }
  bool currentHasCurves() const override {
    pnlPane* p = list->currentPane();
    return p && list->indexOf(p) > 0 && p->curves().count() > 0;
  }
  int paneCount() const override { return list->paneCount() - 1; }
  void setCursor(const std::string& name) override {
    if (hooks.setCursor) hooks.setCursor(name);
  }
  // Measuring comes with the measure managers; until a pane can take one, none starts.
  bool startMeasure(bool) override { return false; }
  void cancelMeasures() override {}
  void measureEscape() override {}
  void startMeasureTracking() override {}
  void stopMeasureTracking() override {}
  void showReadouts() override {
    if (hooks.showReadouts) hooks.showReadouts();
  }
  void hideReadouts() override {
    if (hooks.hideReadouts) hooks.hideReadouts();
  }
  void startAnchorTimer() override {
    if (!timer) {
      timer = std::make_unique<kit::Timer>([this](kit::Timer&) {
        kit::Point p;
        if (hooks.pointer && hooks.pointer(&p)) machine.tick(p.x, p.y);
      });
    }
    timer->start();
  }
  void stopAnchorTimer() override {
    if (timer) timer->stop();
  }
  void refreshAll() override { list->refreshAll(); }
  void beep() override { kit::App::instance().beep(); }
  bool nearAnchor(int, int, int, double) const override { return false; }
  void drawCursor(int, int, int, double) override {}
  void moveCursor(int, double, int, double, int, double) override {}

  pnlPaneList* list;
  pnlModeMachine machine;
  pnlModeHooks hooks;
  std::unique_ptr<kit::Timer> timer;
};

void pnlPaneList::ModeStateDeleter::operator()(ModeState* s) const { delete s; }

pnlModeMachine& pnlPaneList::modes() {
  if (!modeState_) modeState_.reset(new ModeState(this));
  return modeState_->machine;
}

int pnlPaneList::interactionMode() const { return modeState_ ? modeState_->machine.mode() : 0; }

void pnlPaneList::zoomSelected(int mode) { modes().zoomSelected(mode); }

void pnlPaneList::setModeHooks(pnlModeHooks hooks) {
  modes();
  modeState_->hooks = std::move(hooks);
}

namespace {
template <typename F>
void eachSelected(const pnlPaneList& l, F f) {
  for (int i = 1; i < l.paneCount(); ++i)
    if (XYPlot* p = l.plotAt(i); p && p->selected()) f(p);
}
}  // namespace

void pnlPaneList::panAllX(double fraction, bool pushY, bool push) {
  eachSelected(*this, [&](XYPlot* p) { p->panXFraction(fraction, pushY, push); });
}
void pnlPaneList::panAllY(double fraction, bool pushX, bool push) {
  eachSelected(*this, [&](XYPlot* p) { p->panYFraction(fraction, pushX, push); });
}
void pnlPaneList::zoomAllByX(double factor) {
  eachSelected(*this, [&](XYPlot* p) { p->zoomXBy(factor); });
}
void pnlPaneList::zoomAllByY(double factor) {
  eachSelected(*this, [&](XYPlot* p) { p->zoomYBy(factor); });
}
void pnlPaneList::zoomFullXSelected() {
  eachSelected(*this, [](XYPlot* p) { p->zoomFullX(); });
}
void pnlPaneList::zoomFullYSelected() {
  eachSelected(*this, [](XYPlot* p) { p->zoomFullY(); });
}
void pnlPaneList::popZoomSelected() {
  eachSelected(*this, [](XYPlot* p) { p->popZoom(); });
}
void pnlPaneList::setYScaleTypeSelected(int log) {
  eachSelected(*this, [&](XYPlot* p) {
    p->setY1ScaleType(log ? 1 : 0);
    p->setY2ScaleType(log ? 1 : 0);
  });
}
void pnlPaneList::toggleStackedSelected() {
  eachSelected(*this, [](XYPlot* p) { p->toggleStacked(); });
}
void pnlPaneList::refreshSelected() {
  eachSelected(*this, [](XYPlot* p) { p->refresh(); });
}
void pnlPaneList::refreshAll() {
  for (int i = 1; i < paneCount(); ++i)
    if (pnlPane* p = paneAt(i)) p->refresh();
}

bool pnlPaneList::setRangesSelected(double x0, double x1, double y10, double y11, double y20, double y21) {
  bool all = true;
  eachSelected(*this, [&](XYPlot* p) {
    if (!p->setRanges(x0, x1, y10, y11, y20, y21)) all = false;
    p->redraw(2);
  });
  return all;
}

void pnlPaneList::applyGlobalStep(int mode, const pnlZoomStep& s) {
  eachSelected(*this, [&](XYPlot* p) { p->applyGlobalStep(mode, s); });
}
