// The pane list's interaction mode and the steps it applies to every selected pane. The
// machine (mode.h) is the model; this is its host over the real panes, with the window's
// hooks for cursors and readouts and a kit timer for the anchor cursor.
#include <cmath>
#include <memory>
#include <optional>

#include "error/error.h"
#include "gdm/kinds.h"
#include "kit/app.h"
#include "kit/window.h"
#include "panel/measure.h"
#include "panel/mode.h"
#include "panel/panelist.h"
#include "panel/xyplot.h"
#include "panel/zoom.h"
#include "panel/zoomdlg.h"

// Host and state of the pane list's modes in one object: the machine calls back into it through
// pnlModeHost, and each override turns that call into a walk over the panes or a call of a hook.
// The walks start at 1 because row 0 of the list is a placeholder without a pane.
struct pnlPaneList::ModeState : pnlModeHost {
  explicit ModeState(pnlPaneList* l) : list(l), machine(*this) {}

  bool anySelected() const override { return list->anySelected(); }
  bool selectedHaveCurves() const override {
    for (int i = 1; i < list->paneCount(); ++i)
      if (pnlPane* p = list->paneAt(i); p && p->selected() && p->curves().count() > 0) return true;
    return false;
  }
  // A current pane that is no longer in the list counts as having no curves: indexOf gives -1 for
  // it.
  bool currentHasCurves() const override {
    pnlPane* p = list->currentPane();
    return p && list->indexOf(p) > 0 && p->curves().count() > 0;
  }
  // The list's count includes the placeholder row, so a list of two panes counts 3 and the machine
  // is told 2.
  int paneCount() const override { return list->paneCount() - 1; }
  void setCursor(const std::string& name) override {
    if (hooks.setCursor) hooks.setCursor(name);
  }
  // Every selected pane with curves that can measure takes the request.
  bool startMeasure(bool twoPoints) override {
    bool any = false;
    for (int i = 1; i < list->paneCount(); ++i)
      if (XYPlot* p = list->plotAt(i); p && p->selected() && p->curves().count() > 0 && p->canMeasure()) {
        // A request carries no event; the second argument alone tells two points (1) from one (0).
        // A pane that can't measure is passed over, and the result is false only when no pane took
        // the request.
        p->measure().modeEvent(nullptr, twoPoints ? 1 : 0);
        any = true;
      }
    return any;
  }
  // Visits every plot, selected or not, so a measurement started on a pane that was unselected
  // since is still reached by cancel, Escape and tracking.
  template <typename F>
  void eachMeasure(F f) {
    for (int i = 1; i < list->paneCount(); ++i)
      if (XYPlot* p = list->plotAt(i)) f(p->measure());
  }
  void cancelMeasures() override {
    eachMeasure([](pnlMeasure& m) { m.cancel(1); });
  }
  void measureEscape() override {
    // The measurements take Escape as a key event, so one is built here. Panes whose measurement
    // is idle (mode 0) don't get it.
    kit::Event esc;
    esc.kind = kit::event::KeyDown;
    esc.keyCode = kit::key::Escape;
    eachMeasure([&](pnlMeasure& m) {
      if (m.mode() != 0) m.modeEvent(&esc, 0);
    });
  }
  void startMeasureTracking() override {
    eachMeasure([](pnlMeasure& m) { m.startTracking(); });
  }
  void stopMeasureTracking() override {
    eachMeasure([](pnlMeasure& m) { m.stopTracking(); });
  }
  void showReadouts() override { pnlShowReadouts(list); }
  void hideReadouts() override { pnlHideReadouts(list); }
  void startAnchorTimer() override {
    // The timer is made on the first start and kept; stopAnchorTimer only halts it. A tick reaches
    // the machine only when the pointer hook is set and reports a position, so without the hook
    // the anchor cursor stays where it is.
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
  // The anchors are shared by all panes, so being near the line on one visible plot is enough.
  bool nearAnchor(int x, int y, int kind, double value) const override {
    for (int i = 1; i < list->paneCount(); ++i)
      if (XYPlot* p = list->plotAt(i); p && p->visible() && p->nearAnchor(kit::Point{x, y}, kind, value)) return true;
    return false;
  }
  void drawCursor(int x, int y, int otherKind, double otherValue) override {
    for (int i = 1; i < list->paneCount(); ++i)
      if (XYPlot* p = list->plotAt(i); p && p->visible()) p->drawCursor(kit::Point{x, y}, otherKind, otherValue);
  }
  void moveCursor(int fromKind, double from, int kind, double value, int otherKind, double otherValue) override {
    for (int i = 1; i < list->paneCount(); ++i) {
      XYPlot* p = list->plotAt(i);
      if (!p || !p->visible()) continue;
      // The lambda refers to this call's arguments and to the loop's p, so the hook has to run it
      // before returning and must not store it. Without the hook nothing is drawn.
      auto draw = [&](kit::Port& port) { p->moveCursor(port, fromKind, from, kind, value, otherKind, otherValue); };
      if (hooks.drawOnPane) hooks.drawOnPane(p, draw);
    }
  }

  pnlPaneList* list;
  // Built with a reference to this object before the members below exist; that works because the
  // machine's constructor only stores the reference.
  pnlModeMachine machine;
  pnlModeHooks hooks;
  // Declared after the machine and the hooks, so it is destroyed before them: its callback uses
  // both.
  std::unique_ptr<kit::Timer> timer;
  std::unique_ptr<pnlZoomDialog> zoom;
};

// Deleting needs the complete ModeState, which is defined in this file, so the deleter's body
// stands here.
void pnlPaneList::ModeStateDeleter::operator()(ModeState* s) const { delete s; }

namespace {
// Show and hide both walk this list, so a readout added here is handled by both.
constexpr const char* kReadoutOrder[] = {pnlReadoutXData, pnlReadoutY1Data, pnlReadoutXLabel, pnlReadoutY1Label};
}

// Does nothing without a list or a readout window, and skips a readout the window doesn't have.
void pnlShowReadouts(pnlPaneList* list) {
  kit::Dialog* d = list ? list->modeHooks().readoutWindow : nullptr;
  if (!d) return;
  for (const char* name : kReadoutOrder)
    if (kit::Item* it = kit::findItemByName(d, name)) it->show();
}

void pnlHideReadouts(pnlPaneList* list) {
  kit::Dialog* d = list ? list->modeHooks().readoutWindow : nullptr;
  if (!d) return;
  for (const char* name : kReadoutOrder)
    if (kit::Item* it = kit::findItemByName(d, name)) {
      // The title is emptied too, so the next show starts blank instead of with the last reading.
      it->hide();
      it->setTitle("");
    }
}

// The mode state is made on first use; the other members that need it call this first.
pnlModeMachine& pnlPaneList::modes() {
  if (!modeState_) modeState_.reset(new ModeState(this));
  return modeState_->machine;
}

// Only asking for the mode doesn't create the state: without one the mode is 0, none.
int pnlPaneList::interactionMode() const { return modeState_ ? modeState_->machine.mode() : 0; }

void pnlPaneList::zoomSelected(int mode) { modes().zoomSelected(mode); }

void pnlPaneList::setModeHooks(pnlModeHooks hooks) {
  // Called for its effect: it makes the state that the next line dereferences.
  modes();
  modeState_->hooks = std::move(hooks);
}

pnlModeHooks& pnlPaneList::modeHooks() {
  modes();
  return modeState_->hooks;
}

pnlZoomDialog* pnlPaneList::zoomDialog() const { return modeState_ ? modeState_->zoom.get() : nullptr; }

// Fills the zoom dialog from the selected plots in two passes: the first finds, for each axis
// side, whether the plots agree on the quantity shown; the second fills the sides that agree and
// blanks the others. If two plots share the bottom quantity but differ on the left, the dialog
// opens with X filled and Y1 blank.
void pnlPaneList::setZoomSelected() {
  // Per list (bottom, left, right): the quantity every selected pane shows there, and the
  // label made from the first pane that shows one.
  struct Row {
    const pnlAxis* ref = nullptr;
    bool consistent = true;
    std::optional<std::string> label;
  } rows[3];
  bool any = false;
  for (int i = 1; i < paneCount(); ++i) {
    XYPlot* p = plotAt(i);
    if (!p || !p->selected()) continue;
    any = true;
    const pnlAxesList* lists[3] = {&p->bottomAxes(), &p->leftAxes(), &p->rightAxes()};
    for (int k = 0; k < 3; ++k) {
      // A plot with no axis on this side has no say, so one plot with a right axis is enough to
      // fill Y2.
      if (lists[k]->overlayCount() == 0) continue;
      const pnlAxis* a = lists[k]->overlayAxis(0);
      Row& r = rows[k];
      if (!r.ref) {
        r.ref = a;
        // The bottom row is labelled with the kind's name, a Y row with its keyword, or the name
        // when the keyword is empty. A Y axis whose kind is 0 or less gets no label, and fill then
        // blanks its row even though the plots agree.
        const char* name = k == 0 ? gdmKindName(a->axisGetKind()) : gdmKindKeyword(a->axisGetKind());
        if ((!name || !*name) && (k == 0 || a->axisGetKind() > 0)) name = gdmKindName(a->axisGetKind());
        if (name && (k == 0 || a->axisGetKind() > 0)) r.label = std::string(name);
      } else if (r.ref->axisGetKind() != a->axisGetKind()) {
        r.consistent = false;
      }
    }
  }
  bool someConsistent = false;
  for (Row& r : rows) {
    // A side that no plot shows counts as inconsistent. After this loop a non-null ref means that
    // the side can be filled.
    if (!r.ref) r.consistent = false;
    if (!r.consistent) r.ref = nullptr;
    someConsistent |= r.consistent;
  }
  if (!someConsistent) {
    // The flag separates the two refusals: plots were selected but share no axis, or none was
    // selected.
    errPostMessage(any ? "Panels are empty or have incompatible axes." : "No selected panels.", ErrSeverity::Refusal);
    return;
  }
  modes();
  if (!modeState_->zoom) modeState_->zoom = std::make_unique<pnlZoomDialog>(nullptr, this);
  pnlZoomDialog& d = *modeState_->zoom;
  auto fill = [&](int k, auto setLabels, auto setRange) {
    const Row& r = rows[k];
    if (!r.ref || !r.label) return (d.*setLabels)(std::nullopt, std::nullopt);
    (d.*setLabels)(r.label, r.ref->kindName());
    // A log axis keeps its bounds as exponents, while the dialog takes values: bounds of 0 and 3
    // are filled in as 1 and 1000.
    bool log = r.ref->axisGetScaleType() == pnlScaleLog;
    auto v = [&](double e) { return log ? std::pow(10.0, e) : e; };
    (d.*setRange)(v(r.ref->axisCurMin()), v(r.ref->axisCurMax()));
  };
  fill(0, &pnlZoomDialog::setXLabels, &pnlZoomDialog::setXRange);
  fill(1, &pnlZoomDialog::setY1Labels, &pnlZoomDialog::setY1Range);
  fill(2, &pnlZoomDialog::setY2Labels, &pnlZoomDialog::setY2Range);
  d.open(nullptr, false, nullptr);
}

namespace {
// The selected-pane commands below go through this walk; with nothing selected they do nothing.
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
// Unlike refreshSelected, takes every pane, whether selected or not.
void pnlPaneList::refreshAll() {
  for (int i = 1; i < paneCount(); ++i)
    if (pnlPane* p = paneAt(i)) p->refresh();
}

// One plot refusing its ranges doesn't stop the others: each selected plot is tried and redrawn,
// and the result is false if at least one refused. With nothing selected it is true.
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
