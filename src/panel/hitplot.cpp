// The plot's side of hit testing: which curves and sweeps take part, each in its band and
// with its mapping; the search itself is hit.cpp's.
#include <cmath>

#include "panel/curve.h"
#include "panel/hit.h"
#include "panel/pnlnode.h"
#include "panel/xyplot.h"

bool XYPlot::nearestPoint(kit::Point pointer, int snap, bool restrict, Nearest* out) {
  bool anySelected = false;
  for (pnlCurve* c : curves().curves()) anySelected |= c->selectedCount() > 0;
  restrict = restrict || anySelected;
  pnlHit best;
  Nearest found;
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
    q.snap = snap;
    for (int sw = 0; sw < gy.sweepCount(); ++sw) {
      if (!c->sweepShown(sw)) continue;
      gdmValues xs = gx.values(gx.sweepCount() == 1 ? 0 : sw);
      gdmValues ys = gy.values(sw);
      if (xs.empty() || ys.empty()) continue;
      pnlHit h = pnlNearestInSweep(xs, ys, &sum.sweep(sw, xs, ys), xm, ym, q);
      if (h.found() && h.dist < best.dist) {
        best = h;
        found.curve = c;
        found.sweep = sw;
        found.x = xm.type == 1 ? std::pow(10.0, h.mx) : h.mx;
        found.y = ym.type == 1 ? std::pow(10.0, h.my) : h.my;
        found.px = static_cast<int>(h.mx * xm.scale + xm.offset);
        found.py = static_cast<int>(h.my * ym.scale + ym.offset);
        found.dist = h.dist;
      }
    }
  }
  if (!found.curve) return false;
  if (out) *out = found;
  return true;
}
