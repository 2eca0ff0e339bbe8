// Ranges, zoom and pan of the XY plot. Axis ranges are in axis units: data values on a
// linear axis, decimal exponents on a log one. Each step changes the tops of the axes'
// stacks; a push before the step keeps what was shown, so a pop brings it back exactly.
#include "panel/zoom.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "error/error.h"
#include "kit/port.h"
#include "panel/panelist.h"
#include "panel/xyplot.h"

namespace {

constexpr double kSmallest = 2.2250738585072014e-308;

double spanOf(const pnlAxis* a) { return a->axisCurMax() - a->axisCurMin(); }

// Moves an axis by an amount in its units, keeping its zoom factor.
void moveAxis(pnlAxis* a, double amount) {
  if (!a || !std::isfinite(amount) || amount == 0) return;
  a->axisSetRange(a->axisCurMin() + amount, a->axisCurMax() + amount);
}

// The zoom factor first, then the exact bounds: deriving the maximum from the factor could
// move it by an ulp.
void setAxis(pnlAxis* a, double lo, double hi, double factor) {
  a->axisZoomBy(factor);
  a->axisSetRange(lo, hi);
}

// A log axis takes its full range from the magnitudes, so negative data counts by its size:
// magnitudes of 10 and 1000, both above pnlLogFloor, give 1 to 3. Bounds that are infinite or
// equal leave the axis as it is.
void fullAxis(pnlAxis* a) {
  double lo = a->dataMin(), hi = a->dataMax();
  if (a->axisGetScaleType() == pnlScaleLog) {
    lo = std::log10(std::max(a->magnitudeMin(), pnlLogFloor));
    hi = std::log10(std::max(a->magnitudeMax(), pnlLogFloor));
    if (lo > hi) std::swap(lo, hi);
  }
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return;
  setAxis(a, lo, hi, 1.0);
}

bool firstIsLog(const pnlAxesList* l) {
  if (!l) return false;
  if (l->overlayCount() > 0 && l->overlayAxis(0)->axisGetScaleType() == pnlScaleLog) return true;
  return l->stackedCount() > 0 && l->stackedAxis(0)->axisGetScaleType() == pnlScaleLog;
}

template <typename F>
void eachOverlay(const pnlAxesList& l, F f) {
  for (int i = 0; i < l.overlayCount(); ++i) f(l.overlayAxis(i));
}
template <typename F>
void eachStacked(const pnlAxesList& l, F f) {
  for (int i = 0; i < l.stackedCount(); ++i) f(l.stackedAxis(i));
}

}  // namespace

// lo and hi are both input and result, and they may already be rewritten when the answer is false.
// On a linear axis with data 0 to 10, the limits are -10 and 20, so a request of -50 to 15 comes
// out as -10 to 15.
bool pnlRequestedRange(double dmin, double dmax, bool log, double& lo, double& hi) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) return false;
  if (log) {
    // Bounds and data both become exponents, so the clamp below compares like with like;
    // 0 is the floor of the axis' own log mapping, where data 0 is drawn.
    auto ex = [](double v) {
      double e = std::log10(std::max(std::fabs(v), pnlLogFloor));
      return e == 0 ? kSmallest : e;
    };
    lo = ex(lo);
    hi = ex(hi);
    if (std::isfinite(dmin) && std::isfinite(dmax)) {
      double a = std::log10(std::max(std::fabs(dmin), pnlLogFloor));
      double b = std::log10(std::max(std::fabs(dmax), pnlLogFloor));
      dmin = std::min(a, b);
      dmax = std::max(a, b);
    }
  }
  // A single data value has no span, and the clamp below would be skipped for it. A constant 5
  // becomes 0 to 5 and allows -5 to 10; a constant -3 becomes -3 to 0.
  if (dmin == dmax) {
    if (dmax > 0)
      dmin = 0;
    else if (dmax == 0)
      dmin = -1, dmax = 1;
    else
      dmax = 0;
  }
  if (std::isfinite(dmin) && std::isfinite(dmax) && dmax > dmin) {
    double span = dmax - dmin;
    // A request wholly outside these limits collapses onto one edge: 30 to 40 over data 0 to 10
    // becomes 20 to 20, and the final test then reports no range.
    lo = std::clamp(lo, dmin - span, dmax + span);
    hi = std::clamp(hi, dmin - span, dmax + span);
  }
  if (hi < lo) std::swap(lo, hi);
  return hi - lo > 0;
}

// ---------------------------------------------------------------- explicit ranges

bool XYPlot::checkLogZoom(double factor, const pnlAxesList* a, const pnlAxesList* b) const {
  // The factor is the old span over the new one, so below 0.25 the view would grow more than
  // fourfold. The message is posted here, so callers just stop.
  if (factor < 0.25 && (firstIsLog(a) || firstIsLog(b))) {
    errPostMessage("Zoom factor too small with Log value!", ErrSeverity::Refusal);
    return false;
  }
  return true;
}

// Equal bounds ask nothing of their group, which is how the zoom dialog leaves a row out by
// passing 0, 0. The groups are judged separately: X can move while Y1 is refused, and the result
// is 1 as soon as one has moved.
int XYPlot::setRanges(double x0, double x1, double y10, double y11, double y20, double y21) {
  // Y1 and Y2 clamp against the data of both.
  double ymin = HUGE_VAL, ymax = -HUGE_VAL, ymagMin = HUGE_VAL, ymagMax = -HUGE_VAL;
  for (const pnlAxesList* l : {static_cast<const pnlAxesList*>(&left_), static_cast<const pnlAxesList*>(&right_)})
    if (l->overlayCount() > 0) {
      const pnlAxis* a = l->overlayAxis(0);
      ymin = std::min(ymin, a->dataMin());
      ymax = std::max(ymax, a->dataMax());
      ymagMin = std::min(ymagMin, a->magnitudeMin());
      ymagMax = std::max(ymagMax, a->magnitudeMax());
    }
  auto apply = [&](pnlAxesList& l, double lo, double hi, bool shared) {
    if (l.overlayCount() == 0 || lo == hi) return false;
    pnlAxis* first = l.overlayAxis(0);
    bool log = first->axisGetScaleType() == pnlScaleLog;
    double dmin = log ? (shared ? ymagMin : first->magnitudeMin()) : (shared ? ymin : first->dataMin());
    double dmax = log ? (shared ? ymagMax : first->magnitudeMax()) : (shared ? ymax : first->dataMax());
    if (!pnlRequestedRange(dmin, dmax, log, lo, hi)) return false;
    double span = spanOf(first);
    double factor = span / (hi - lo);
    // Written as a negation so that a NaN span is refused too. A span of 10 asked to become 2
    // gives factor 5; 2 decades asked to become 10 give 0.2, which checkLogZoom turns down.
    if (!(span > 0) || !std::isfinite(factor) || !checkLogZoom(factor, &l, nullptr)) return false;
    eachOverlay(l, [&](pnlAxis* a) {
      if (a == first) {
        setAxis(a, lo, hi, factor);
      } else {
        // A further axis starts at the same minimum with its own span and then takes the same
        // factor, which keeps its ratio to the first. With 0 to 10 first and 0 to 100 second, a
        // request of 2 to 4 has factor 5, and the second goes from 2..102 to 2..22.
        double s = spanOf(a);
        a->axisSetRange(lo, lo + s);
        a->axisZoomBy(factor);
      }
    });
    return true;
  };
  bool x = apply(bottom_, x0, x1, false);
  bool y1 = apply(left_, y10, y11, true);
  bool y2 = apply(right_, y20, y21, true);
  if (!(x || y1 || y2)) return 0;
  if (y1 || y2)
    refresh();
  else
    redraw(0);
  pushAll();
  return 1;
}

// noPush tells that setRanges has already moved X and pushed for the same request. The view is
// then not pushed twice, and the result is 1 even if this axis stays put, because the request as a
// whole did change something.
int XYPlot::setStackedRange(pnlNode* node, double lo, double hi, bool noPush) {
  pnlAxis* a = left_.axesListFindStackedByNode(node);
  bool changed = false;
  bool log = a && a->axisGetScaleType() == pnlScaleLog;
  if (a && lo != hi &&
      pnlRequestedRange(log ? a->magnitudeMin() : a->dataMin(), log ? a->magnitudeMax() : a->dataMax(), log, lo, hi)) {
    double span = spanOf(a);
    double factor = span / (hi - lo);
    if (span > 0 && std::isfinite(factor)) {
      setAxis(a, lo, hi, factor);
      changed = true;
    }
  }
  if (changed) {
    refresh();
    if (!noPush) pushAll();
  }
  return changed || noPush ? 1 : 0;
}

// ---------------------------------------------------------------- relative steps

void XYPlot::pushAll() {
  bottom_.axesListPushAll();
  left_.axesListPushAll();
  right_.axesListPushAll();
}

// A positive fraction moves the view towards higher values, by each axis' own span: 0.25 on 0 to 8
// gives 2 to 10. The push has to come before the move to keep the old range.
void XYPlot::panXFraction(double fraction, bool pushY, bool push) {
  if (push) {
    bottom_.axesListPushAll();
    if (pushY) {
      left_.axesListPushAll();
      right_.axesListPushAll();
    }
  }
  eachOverlay(bottom_, [&](pnlAxis* a) { moveAxis(a, fraction * spanOf(a)); });
  redraw(0);
}

void XYPlot::panYFraction(double fraction, bool pushX, bool push) {
  if (push) {
    left_.axesListPushAll();
    right_.axesListPushAll();
    if (pushX) bottom_.axesListPushAll();
  }
  auto move = [&](pnlAxis* a) { moveAxis(a, fraction * spanOf(a)); };
  if (stacked_) {
    eachStacked(left_, move);
  } else {
    eachOverlay(left_, move);
    eachOverlay(right_, move);
  }
  redraw(0);
}

void XYPlot::zoomXBy(double factor) {
  eachOverlay(bottom_, [&](pnlAxis* a) { a->axisZoomBy(factor); });
  redraw(0);
}

void XYPlot::zoomYBy(double factor) {
  auto zoom = [&](pnlAxis* a) { a->axisZoomBy(factor); };
  if (stacked_) {
    eachStacked(left_, zoom);
  } else {
    eachOverlay(left_, zoom);
    eachOverlay(right_, zoom);
  }
  redraw(0);
}

void XYPlot::zoomStackedBy(int index, double factor) {
  if (pnlAxis* a = left_.stackedAxis(index)) a->axisZoomBy(factor);
  redraw(0);
}

void XYPlot::moveStacked(int index, double amount) {
  if (pnlAxis* a = left_.stackedAxis(index)) moveAxis(a, amount);
  redraw(0);
}

void XYPlot::zoomFullX() {
  eachOverlay(bottom_, fullAxis);
  redraw(0);
}

void XYPlot::zoomFullY() {
  eachOverlay(left_, fullAxis);
  eachOverlay(right_, fullAxis);
  refresh();
}

void XYPlot::zoomFullStacked(int index) {
  if (pnlAxis* a = left_.stackedAxis(index)) fullAxis(a);
  refresh();
}

void XYPlot::popZoom() {
  bottom_.axesListZoomBackAll();
  left_.axesListZoomBackAll();
  right_.axesListZoomBackAll();
  refresh();
}

// The amounts say how far the curves travel, so the ranges move the opposite way: a dx of 2 turns
// 0 to 10 into -2 to 8. On a log axis the amount counts decades.
void XYPlot::panUnits(double dx, double dy1, double dy2) {
  eachOverlay(bottom_, [&](pnlAxis* a) { moveAxis(a, -dx); });
  eachOverlay(left_, [&](pnlAxis* a) { moveAxis(a, -dy1); });
  eachOverlay(right_, [&](pnlAxis* a) { moveAxis(a, -dy2); });
  redraw(0);
}

void XYPlot::panBy(pnlNode* node, double dx, double dy) {
  eachOverlay(bottom_, [&](pnlAxis* a) { moveAxis(a, -dx); });
  moveAxis(left_.axesListFindStackedByNode(node), -dy);
  redraw(0);
}

void XYPlot::panStepX(int x) {
  double sign = x == area_.x + 2 ? -0.5 : 0.5;
  eachOverlay(bottom_, [&](pnlAxis* a) { moveAxis(a, sign * spanOf(a)); });
  redraw(0);
}

void XYPlot::panStepY(int y) {
  double sign = y == area_.y + 2 ? -0.5 : 0.5;
  for (pnlAxesList* l : {static_cast<pnlAxesList*>(&left_), static_cast<pnlAxesList*>(&right_)}) {
    if (l->overlayCount() == 0) continue;
    // The first axis sets the step for its side, so the others move by the same number of units
    // rather than by half of their own span.
    double step = sign * spanOf(l->overlayAxis(0));
    eachOverlay(*l, [&](pnlAxis* a) { moveAxis(a, step); });
  }
  redraw(0);
}

// ---------------------------------------------------------------- mouse steps

pnlZoomGroup pnlZoomGroupOf(int mode) {
  if (mode < 1 || mode > 18) return pnlZoomGroup::None;
  // Mode 14, for instance, gives k = 4 and so zooms out; pnlZoomAxesOf gives 13 % 3 = 1 for it,
  // which makes it the local Y zoom out.
  int k = (mode - 1) % 9;
  return k < 3 ? pnlZoomGroup::ZoomIn : k < 6 ? pnlZoomGroup::ZoomOut : pnlZoomGroup::Pan;
}

int pnlZoomAxesOf(int mode) { return mode < 1 || mode > 18 ? 0 : (mode - 1) % 3; }

bool pnlZoomIsLocal(int mode) { return mode >= 10 && mode <= 18; }

pnlZoomStep pnlZoomStepOf(int mode, const kit::Rect& a, kit::Point p0, kit::Point p1) {
  pnlZoomStep s;
  if (a.width <= 0 || a.height <= 0) return s;
  int bx = std::min(p0.x, p1.x), by = std::min(p0.y, p1.y);
  int bw = std::abs(p1.x - p0.x), bh = std::abs(p1.y - p0.y);
  double aw = a.width, ah = a.height;
  switch (pnlZoomGroupOf(mode)) {
    case pnlZoomGroup::ZoomIn:
      // A band 200 wide that starts 100 into a 400 wide area gives fx = 2 and px = 0.25. On a
      // range of 0 to 8 the pan comes first and gives 2 to 10, then the zoom gives 2 to 6, just
      // what the band covered.
      s.fx = bw ? aw / bw : 1;
      s.fy = bh ? ah / bh : 1;
      s.px = (bx - a.x) / aw;
      s.py = (by - a.y) / ah;
      break;
    case pnlZoomGroup::ZoomOut:
      // The inverse ratio widens the view: 200 of 400 gives 0.5. A local step zooms first, so 0 to
      // 8 becomes 0 to 16, and px = -0.25 of that new span moves it to -4 to 12, still centred on
      // 4.
      s.fx = bw ? bw / aw : 1;
      s.fy = bh ? bh / ah : 1;
      if (pnlZoomIsLocal(mode)) {
        // The middle of the view stays where it is.
        s.px = (s.fx - 1) * 0.5;
        s.py = (s.fy - 1) * 0.5;
      } else {
        s.px = (bx - a.x) / aw;
        s.py = (by - a.y) / ah;
      }
      break;
    case pnlZoomGroup::Pan:
      // The range moves against the drag, so the curves follow the pointer: 100 to the right in a
      // 400 wide area gives -0.25, and 0 to 8 becomes -2 to 6.
      s.px = -(p1.x - p0.x) / aw;
      s.py = -(p1.y - p0.y) / ah;
      break;
    case pnlZoomGroup::None:
      break;
  }
  return s;
}

// A plain pan pushes nothing. A zoom pushes inside its pan calls, before those axes first change;
// the zoom calls that follow must not push again, or one pop would undo only half of the step.
void XYPlot::applyGlobalStep(int mode, const pnlZoomStep& s) {
  int axes = pnlZoomAxesOf(mode);
  if (pnlZoomGroupOf(mode) == pnlZoomGroup::Pan) {
    if (axes != 1) panXFraction(s.px, false, false);
    if (axes != 0) panYFraction(s.py, false, false);
    return;
  }
  if (axes != 1) panXFraction(s.px, false, true);
  if (axes != 0) panYFraction(s.py, false, true);
  if (axes != 1) zoomXBy(s.fx);
  if (axes != 0) zoomYBy(s.fy);
}

// False means that there is no stacked axis at stackIndex. A zoom refused by checkLogZoom still
// returns true, since its message has been posted already.
bool XYPlot::applyLocalStep(int mode, const pnlZoomStep& s, int stackIndex) {
  int axes = pnlZoomAxesOf(mode);
  pnlZoomGroup g = pnlZoomGroupOf(mode);
  bool doX = axes != 1, doY = axes != 0;
  bool stackedY = stacked_ && doY;
  if (stackedY && !left_.stackedAxis(stackIndex)) return false;
  if (g == pnlZoomGroup::Pan) {
    if (doX) panXFraction(s.px, false, false);
    if (doY) {
      if (stackedY)
        moveStacked(stackIndex, s.py * spanOf(left_.stackedAxis(stackIndex)));
      else
        panYFraction(s.py, false, false);
    }
    return true;
  }
  if (doX && !checkLogZoom(s.fx, &bottom_, nullptr)) return true;
  if (doY && !stackedY && !checkLogZoom(s.fy, &left_, &right_)) return true;
  // Everything is pushed before anything moves, so a pop restores the view from before
  // the step, whichever order the step takes.
  if (stackedY)
    bottom_.axesListPushAll();
  else
    pushAll();
  // The span is read when the lambda runs, not when it is defined, so a pan after a zoom is
  // measured in the new span.
  auto pans = [&] {
    if (doX) panXFraction(s.px, false, false);
    if (doY) {
      if (stackedY)
        moveStacked(stackIndex, s.py * spanOf(left_.stackedAxis(stackIndex)));
      else
        panYFraction(s.py, false, false);
    }
  };
  auto zooms = [&] {
    if (doX) zoomXBy(s.fx);
    if (doY) {
      if (stackedY)
        zoomStackedBy(stackIndex, s.fy);
      else
        zoomYBy(s.fy);
    }
  };
  // The fractions of a zoom in refer to the span shown before the step, those of a zoom out to the
  // widened one, so the two orders cannot be exchanged.
  if (g == pnlZoomGroup::ZoomIn) {
    pans();
    zooms();
  } else {
    zooms();
    pans();
  }
  return true;
}

// ---------------------------------------------------------------- rubber band and drag

namespace {
kit::Point clampInto(kit::Point p, const kit::Rect& a) {
  return kit::Point{std::clamp(p.x, a.x, std::max(a.x, a.right() - 1)),
                    std::clamp(p.y, a.y, std::max(a.y, a.top() - 1))};
}
}  // namespace

void pnlDrawRubberBand(kit::Port& port, int mode, const kit::Rect& a, kit::Point p0, kit::Point p1, kit::Color band) {
  if (pnlZoomGroupOf(mode) == pnlZoomGroup::None || a.empty()) return;
  p0 = clampInto(p0, a);
  p1 = clampInto(p1, a);
  port.save();
  port.setFunction(kit::DrawFunction::Xor);
  port.setColor(band);
  port.setLineWidth(0);
  port.setSolid();
  int axes = pnlZoomAxesOf(mode);
  bool box = axes == 2 && pnlZoomGroupOf(mode) != pnlZoomGroup::Pan;
  // Pixel centres, so that a hairline covers whole pixels and a second pass restores them.
  auto c = [](int v) { return v + 0.5; };
  if (box) {
    int x = std::min(p0.x, p1.x), y = std::min(p0.y, p1.y);
    port.strokeRect(c(x), c(y), std::abs(p1.x - p0.x), std::abs(p1.y - p0.y));
  } else {
    kit::Point q = axes == 0 ? kit::Point{p1.x, p0.y} : axes == 1 ? kit::Point{p0.x, p1.y} : p1;
    port.newPath();
    port.moveTo(c(p0.x), c(p0.y));
    port.lineTo(c(q.x), c(q.y));
    port.stroke();
  }
  port.restore();
}

// The number and the pointer must both match, since another plot may have taken the pane's place.
// plot_ is only compared, never followed, as its plot may be gone.
XYPlot* pnlZoomDrag::plot(pnlPaneList& list) const {
  XYPlot* p = list.plotAt(pane_);
  return p && p == plot_ ? p : nullptr;
}

bool pnlZoomDrag::press(pnlPaneList& list, int pane, int mode, kit::Point p) {
  pane_ = 0;
  XYPlot* plot = list.plotAt(pane);
  if (!plot || pnlZoomGroupOf(mode) == pnlZoomGroup::None) return false;
  if (pnlZoomIsLocal(mode) ? list.currentPane() != plot : !plot->selected()) return false;
  pane_ = pane;
  plot_ = plot;
  mode_ = mode;
  p0_ = last_ = p;
  drawn_ = false;
  stackIndex_ = plot->stacked() ? plot->leftAxes().axesListStackedIndexAtY(p.y) : -1;
  plot->setStackedAxisIndex(stackIndex_);
  return true;
}

namespace {
// The band shows black over the pane's background: the pen is black XOR the background.
kit::Color bandColour(const XYPlot* p) {
  kit::Color bg = p->background(), band{0, 0, 0, 255};
  kit::Color pen{static_cast<std::uint8_t>(bg.r ^ band.r), static_cast<std::uint8_t>(bg.g ^ band.g),
                 static_cast<std::uint8_t>(bg.b ^ band.b), 255};
  // On a black background the band would vanish: it shows white there.
  if (pen.r == 0 && pen.g == 0 && pen.b == 0) pen = kit::Color{255, 255, 255, 255};
  return pen;
}
}  // namespace

// The mode, points and colour must be those of the last drawing, since a second exclusive-or pass
// is what removes the band. drawn_ prevents a pass with no band on screen, which would paint one
// instead.
void pnlZoomDrag::erase(pnlPaneList& list, kit::Port& port) {
  XYPlot* p = plot(list);
  if (p && drawn_) pnlDrawRubberBand(port, mode_, p->drawingArea(), p0_, last_, bandColour(p));
  drawn_ = false;
}

void pnlZoomDrag::motion(pnlPaneList& list, kit::Port& port, kit::Point pt) {
  XYPlot* p = plot(list);
  if (!p) return;
  erase(list, port);
  last_ = pt;
  pnlDrawRubberBand(port, mode_, p->drawingArea(), p0_, last_, bandColour(p));
  drawn_ = true;
}

void pnlZoomDrag::cancel(pnlPaneList& list, kit::Port& port) {
  erase(list, port);
  pane_ = 0;
}

bool pnlZoomDrag::release(pnlPaneList& list, kit::Port& port, kit::Point pt) {
  XYPlot* p = plot(list);
  // Must come before pane_ is cleared, because erase finds the plot through it.
  erase(list, port);
  pane_ = 0;
  if (!p) return false;
  bool local = pnlZoomIsLocal(mode_);
  if (local && list.currentPane() != p) return false;
  kit::Rect a = p->drawingArea();
  if (p->stacked() && stackIndex_ >= 0) {
    // The Y part measures against the band of the stacked axis under the press.
    if (pnlAxis* s = p->leftAxes().stackedAxis(stackIndex_)) {
      kit::Rect g = s->geometry();
      // The axis' geometry counts from the rectangle of its list, hence the added y. X still
      // measures against the full width.
      if (g.height > 0) a = kit::Rect{a.x, p->leftAxes().rect().y + g.y, a.width, g.height};
    }
  }
  pnlZoomStep s = pnlZoomStepOf(mode_, a, p0_, pt);
  bool ok = true;
  if (local) {
    ok = p->applyLocalStep(mode_, s, stackIndex_);
    p->refresh();
  } else if (p->stacked() && pnlZoomAxesOf(mode_) != 0 && stackIndex_ < 0) {
    // A global Y step on a stacked plot needs an axis under the press; without one nothing is
    // applied, yet the mode is still reset below.
    ok = false;
  } else {
    list.applyGlobalStep(mode_, s);
    list.refreshSelected();
  }
  list.zoomSelected(0);
  return ok;
}
