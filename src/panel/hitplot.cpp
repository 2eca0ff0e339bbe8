// The plot's side of hit testing: which curves and sweeps take part, each in its band and
// with its mapping; the search itself is hit.cpp's.
#include <cmath>
#include <limits>

#include "panel/curve.h"
#include "panel/hit.h"
#include "panel/pnlnode.h"
#include "panel/xyplot.h"

namespace {

// A mapped value back in data units; on a log axis the sign is that of the nearer of the
// two data values around it (the axis shows magnitudes).
double unmapped(double m, int type, double a, double b) {
  if (type != 1) return m;
  double v = std::pow(10.0, m);
  auto dist = [&](double d) { return d == 0 ? std::fabs(m + 16) : std::fabs(std::log10(std::fabs(d)) - m); };
  double nearer = dist(a) <= dist(b) ? a : b;
  return nearer < 0 ? -v : v;
}

}  // namespace

bool XYPlot::nearestPoint(kit::Point pointer, int snap, bool restrict, Nearest* out, const double* xOn,
                          const double* yOn) {
  bool anySelected = false;
  for (pnlCurve* c : curves().curves()) anySelected |= c->selectedCount() > 0;
  restrict = restrict || anySelected;
  const bool constrained = xOn || yOn;
  Nearest found;
  double bestDist = std::numeric_limits<double>::infinity();
  for (pnlCurve* c : curves().curves()) {
    pnlAxisMap xm, ym;
    kit::Rect band;
    if (!curveMapping(c, &xm, &ym, &band)) continue;
    if (stacked_ && !(pointer.y > band.y && pointer.y < band.top())) continue;
    if (restrict && c->selectedCount() == 0) continue;
    pnlNodeDataGenerator gy(c->dependent()), gx(c->independent());
    if (!gx.ready() || !gy.ready()) continue;
    pnlNodeSummary& sum = summaryOf(c);
    pnlHitQuery q;
    q.px = pointer.x;
    q.py = pointer.y;
    q.snap = constrained ? 1 : snap;
    // The line in this curve's mapped units.
    double xc = xOn ? xm.mapped(*xOn) : 0, yc = yOn ? ym.mapped(*yOn) : 0;
    if (xOn) q.xConstraint = &xc;
    if (yOn) q.yConstraint = &yc;
    if ((xOn && !std::isfinite(xc)) || (yOn && !std::isfinite(yc))) continue;
    for (int sw = 0; sw < gy.sweepCount(); ++sw) {
      if (!c->sweepShown(sw)) continue;
      gdmValues xs = gx.values(gx.sweepCount() == 1 ? 0 : sw);
      gdmValues ys = gy.values(sw);
      if (xs.empty() || ys.empty()) continue;
      pnlHit h = pnlNearestInSweep(xs, ys, &sum.sweep(sw, xs, ys), xm, ym, q);
      if (!h.found()) continue;
      // Constrained distances are in the curve's own units along one axis: in pixels they
      // compare across curves of different axes.
      double d = xOn ? h.dist * std::fabs(ym.scale) : yOn ? h.dist * std::fabs(xm.scale) : h.dist;
      if (!(d < bestDist)) continue;
      bestDist = d;
      found.curve = c;
      found.sweep = sw;
      found.xa = xs[h.prev];
      found.ya = ys[h.prev];
      found.xb = xs[h.next];
      found.yb = ys[h.next];
      if (q.snap == 0) {
        found.x = xs[h.index];
        found.y = ys[h.index];
      } else {
        found.x = xOn ? *xOn : unmapped(h.mx, xm.type, found.xa, found.xb);
        found.y = yOn ? *yOn : unmapped(h.my, ym.type, found.ya, found.yb);
      }
      found.px = static_cast<int>(h.mx * xm.scale + xm.offset);
      found.py = static_cast<int>(h.my * ym.scale + ym.offset);
      found.dist = d;
    }
  }
  if (!found.curve) return false;
  if (out) *out = found;
  return true;
}
