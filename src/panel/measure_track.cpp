// Tracking the pointer while measuring: the point it designates by the lock mode, the
// readouts, the tracking mark and the rubber band of a pair. The mark and the band are
// drawn exclusive-or over the pane, and the full redraw draws them again from their state,
// so drawing either a second time always takes it away.
#include <algorithm>
#include <cmath>

#include "kit/app.h"
#include "kit/port.h"
#include "kit/window.h"
#include "panel/curve.h"
#include "panel/measure.h"
#include "panel/panelist.h"
#include "panel/pnlnode.h"
#include "panel/xyplot.h"

namespace {

kit::Point gPointer{-1, -1};

// The pen that shows the pane's foreground over its background when drawn exclusive-or.
kit::Color xorPen(const XYPlot* p) {
  kit::Color bg = p->background(), fg = p->foreground();
  kit::Color pen{static_cast<std::uint8_t>(bg.r ^ fg.r), static_cast<std::uint8_t>(bg.g ^ fg.g),
                 static_cast<std::uint8_t>(bg.b ^ fg.b), 255};
  if (pen.r == 0 && pen.g == 0 && pen.b == 0) pen = kit::colors::white;
  return pen;
}

constexpr int kMarkRadius = 5;

}  // namespace

void pnlMeasurePointerAt(kit::Point p) { gPointer = p; }
kit::Point pnlMeasurePointer() { return gPointer; }

// ---- the readouts ----

namespace {
kit::Item* readoutItem(pnlPaneList* list, const char* name) {
  kit::Dialog* d = list ? list->modeHooks().readoutWindow : nullptr;
  return d ? kit::findItemByName(d, name) : nullptr;
}
}  // namespace

bool pnlSetReadout(pnlPaneList* list, const char* name, const std::string& text) {
  kit::Item* it = readoutItem(list, name);
  if (!it) return false;
  // The whole text is compared: a long node name cut short would differ on every tick.
  const std::string old = it->title();
  if (old == text) return true;
  const kit::Font f = it->determinedFont();
  const long wide = std::lround(f.textWidth(text)), was = std::lround(f.textWidth(old));
  it->setTitle(text);
  if (wide != was) it->relayout();
  return true;
}

std::string pnlReadoutText(pnlPaneList* list, const char* name) {
  kit::Item* it = readoutItem(list, name);
  return it ? it->title() : std::string();
}

void pnlMeasure::startTracking() {
  tracking_ = true;
  // Without a running kit (scripts, tests) tracking steps run on request only.
  if (!kit::App::started()) return;
  if (!timer_) {
    timer_ = std::make_unique<kit::Timer>(
        [this](kit::Timer&) {
          int m = mode();
          if (m == 1 || m == 2 || (m == 3 && startEvent_)) trackPointer();
        },
        0.1, true);
    timer_->setData(this);
  }
  timer_->start();
}

void pnlMeasure::stopTracking() {
  tracking_ = false;
  if (timer_) timer_->stop();
  moveMark(false, {});
}

bool pnlMeasure::overlay(const std::function<void(kit::Port&)>& f) const {
  XYPlot* p = pane();
  pnlPaneList* l = p ? p->paneList() : nullptr;
  if (!l || !l->modeHooks().drawOnPane || !p->visible() || p->rect().empty()) return false;
  l->modeHooks().drawOnPane(p, f);
  return true;
}

int pnlMeasure::findPoint(kit::Point at, pnlMeasurePoint* out) const {
  XYPlot* p = pane();
  if (!p || !p->visible() || !p->selected() || p->curves().count() == 0) return 0;
  if (!p->drawingArea().contains(at)) return 0;
  double v = 0;
  const double* xOn = nullptr;
  const double* yOn = nullptr;
  if (startEvent_ && start_) {
    // The second point of a pair: on the line through the first one.
    if (lockMode_ == 21 || lockMode_ == 24) {
      v = start_->x();
      xOn = &v;
    } else if (lockMode_ == 22 || lockMode_ == 25) {
      v = start_->y();
      yOn = &v;
    }
  } else if (lockMode_ == 24) {
    v = lockX_;
    xOn = &v;
  } else if (lockMode_ == 25) {
    v = lockY_;
    yOn = &v;
  }
  XYPlot::Nearest n;
  if (!p->nearestPoint(at, p->snapMode(), false, &n, xOn, yOn)) return -1;
  out->x = static_cast<float>(n.x);
  out->y = static_cast<float>(n.y);
  out->xa = static_cast<float>(n.xa);
  out->ya = static_cast<float>(n.ya);
  out->xb = static_cast<float>(n.xb);
  out->yb = static_cast<float>(n.yb);
  out->curve = n.curve;
  if (xOn) out->x = static_cast<float>(*xOn);
  if (yOn) out->y = static_cast<float>(*yOn);
  return 1;
}

void pnlMeasure::trackStep(kit::Point listPoint) {
  XYPlot* p = pane();
  if (!p) return;
  kit::Point at{listPoint.x - p->rect().x, listPoint.y - p->rect().y};
  pnlMeasurePoint found;
  int r = findPoint(at, &found);
  if (r != 1) {
    // A held line that meets no curve: the next placement is refused.
    if ((lockMode_ == 24 || lockMode_ == 25) && r == -1) lockOut_ = true;
    return;
  }
  pnlCurve* c = found.curve;
  std::array<std::string, 4> texts = {c->independent()->name(), pnlMeasureFormat(found.x, precision_),
                                      c->dependent()->name(), pnlMeasureFormat(found.y, precision_)};
  readouts_ = texts;
  // Each item is set only when what it shows differs (another pane may have written it).
  pnlPaneList* l = p->paneList();
  pnlSetReadout(l, pnlReadoutXData, texts[1]);
  pnlSetReadout(l, pnlReadoutXLabel, texts[0]);
  pnlSetReadout(l, pnlReadoutY1Data, texts[3]);
  pnlSetReadout(l, pnlReadoutY1Label, texts[2]);
  pending_ = found;
  lockOut_ = false;
  pnlAxisMap xm, ym;
  if (p->curveMapping(c, &xm, &ym, nullptr)) {
    double fx = xm.pixel(found.x), fy = ym.pixel(found.y);
    if (std::isfinite(fx) && std::isfinite(fy) && std::fabs(fx) < 1e8 && std::fabs(fy) < 1e8)
      moveMark(true, {static_cast<int>(std::floor(fx)), static_cast<int>(std::floor(fy))});
  }
}

void pnlMeasure::trackPointer() { trackStep(pnlMeasurePointer()); }

void pnlMeasure::trackAt(kit::Point listPoint) { trackStep(listPoint); }

// ---- the tracking mark ----

void pnlMeasure::drawMark(kit::Port& port) const {
  XYPlot* p = pane();
  if (!markDrawn_ || !p) return;
  kit::Rect a = p->drawingArea();
  port.save();
  port.clipRect(a.x + 2, a.y + 2, a.width - 4, a.height - 4);
  port.setFunction(kit::DrawFunction::Xor);
  port.setColor(xorPen(p));
  port.setLineWidth(0);
  port.setSolid();
  double cx = mark_.x + 0.5, cy = mark_.y + 0.5;
  port.newPath();
  port.arc(cx, cy, kMarkRadius, 0, 360);
  port.stroke();
  port.newPath();
  port.moveTo(cx + 2, cy);
  port.lineTo(cx + 2 + kMarkRadius, cy);
  port.moveTo(cx - 2, cy);
  port.lineTo(cx - 2 - kMarkRadius, cy);
  port.moveTo(cx, cy + 2);
  port.lineTo(cx, cy + 2 + kMarkRadius);
  port.moveTo(cx, cy - 2);
  port.lineTo(cx, cy - 2 - kMarkRadius);
  port.stroke();
  port.restore();
}

void pnlMeasure::moveMark(bool on, kit::Point at) {
  if (on && markDrawn_ && at.x == mark_.x && at.y == mark_.y) return;
  if (!on && !markDrawn_) return;
  overlay([&](kit::Port& port) {
    drawMark(port);  // the old one goes
    markDrawn_ = on;
    mark_ = at;
    drawMark(port);
  });
  markDrawn_ = on;
  mark_ = at;
}

// ---- the rubber band ----

bool pnlMeasure::band(kit::Point* from, kit::Point* to) const {
  if (!bandDrawn_) return false;
  if (from) *from = bandFrom_;
  if (to) *to = bandTo_;
  return true;
}

void pnlMeasure::drawBand(kit::Port& port) const {
  XYPlot* p = pane();
  if (!bandDrawn_ || !p) return;
  port.save();
  port.clipRect(p->drawingArea());
  port.setFunction(kit::DrawFunction::Xor);
  port.setColor(xorPen(p));
  port.setLineWidth(0);
  port.setDash(kit::Dash{{2}, 1});
  port.newPath();
  port.moveTo(bandFrom_.x + 0.5, bandFrom_.y + 0.5);
  port.lineTo(bandTo_.x + 0.5, bandTo_.y + 0.5);
  port.stroke();
  port.restore();
}

void pnlMeasure::clearBand() {
  if (!bandDrawn_) return;
  overlay([&](kit::Port& port) { drawBand(port); });
  bandDrawn_ = false;
}

int pnlMeasure::dragPoint(const kit::Event* e) {
  if (!startEvent_ || !start_) return 0;
  if (!e) {
    clearBand();
    return 1;
  }
  XYPlot* p = pane();
  if (!p) return 0;
  kit::Rect a = p->drawingArea();
  kit::Rect in{a.x + 2, a.y + 2, a.width - 4, a.height - 4};
  if (in.width <= 0 || in.height <= 0) return 1;
  auto clampIn = [&](kit::Point q) {
    return kit::Point{std::clamp(q.x, in.x, in.right() - 1), std::clamp(q.y, in.y, in.top() - 1)};
  };
  kit::Point ptr = clampIn(kit::Point{e->pos.x - p->rect().x, e->pos.y - p->rect().y});
  // Reaching an edge pans by half a span towards it, once per arrival there (the pointer
  // is not moved for the user, so staying at the edge must not keep panning).
  bool atX = ptr.x == in.x || ptr.x == in.right() - 1;
  bool atY = ptr.y == in.y || ptr.y == in.top() - 1;
  bool wasX = bandDrawn_ && (bandTo_.x == in.x || bandTo_.x == in.right() - 1);
  bool wasY = bandDrawn_ && (bandTo_.y == in.y || bandTo_.y == in.top() - 1);
  bool panned = false;
  if (atX && !wasX && (lockMode_ != 21 && lockMode_ != 24)) {
    clearBand();
    p->panStepX(ptr.x);
    panned = true;
  } else if (atY && !wasY && (lockMode_ != 22 && lockMode_ != 25)) {
    clearBand();
    p->panStepY(ptr.y);
    panned = true;
  }
  if (panned) p->redraw(0);
  int fx, fy;
  start_->devicePoint(&fx, &fy);
  kit::Point from = clampIn({fx, fy});
  kit::Point to = ptr;
  if (lockMode_ == 21 || lockMode_ == 24)
    to = {from.x, ptr.y};
  else if (lockMode_ == 22 || lockMode_ == 25)
    to = {ptr.x, from.y};
  overlay([&](kit::Port& port) {
    drawBand(port);
    bandDrawn_ = true;
    bandFrom_ = from;
    bandTo_ = to;
    drawBand(port);
  });
  bandDrawn_ = true;
  bandFrom_ = from;
  bandTo_ = to;
  return 1;
}
