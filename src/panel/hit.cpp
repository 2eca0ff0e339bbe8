#include "panel/hit.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// A candidate is better when strictly nearer, or as near and earlier (the earlier point
// wins a tie whichever way the search walked).
void offer(pnlHit& best, double d, int64_t i, double mx, double my, int64_t prev, int64_t next) {
  if (d < best.dist || (d == best.dist && best.index >= 0 && i < best.index)) {
    best.dist = d;
    best.index = i;
    best.mx = mx;
    best.my = my;
    best.prev = prev;
    best.next = next;
  }
}

struct Ctx {
  const gdmValues& x;
  const gdmValues& y;
  const pnlAxisMap& xm;
  const pnlAxisMap& ym;
  const pnlHitQuery& q;
  int64_t n;

  double mxAt(int64_t i) const { return xm.mapped(x[i]); }
  double myAt(int64_t i) const { return ym.mapped(y[i]); }

  // Snap 0: point i.
  void point(pnlHit& best, int64_t i) const {
    double mx = mxAt(i), my = myAt(i);
    if (!std::isfinite(mx) || !std::isfinite(my)) return;
    double dx = (q.px - (mx * xm.scale + xm.offset)), dy = (q.py - (my * ym.scale + ym.offset));
    double d = std::trunc(dx * dx + dy * dy);
    offer(best, d, i, mx, my, i > 0 ? i - 1 : 0, i + 1 < n ? i + 1 : i);
  }

  // Snap 1: the segment from i - 1 to i.
  void segment(pnlHit& best, int64_t i) const {
    double x0 = mxAt(i - 1), y0 = myAt(i - 1), x1 = mxAt(i), y1 = myAt(i);
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    double cx, cy, d;
    double pxm = (q.px - xm.offset) / xm.scale, pym = (q.py - ym.offset) / ym.scale;
    if (q.xConstraint) {
      double v = *q.xConstraint;
      if (v < std::min(x0, x1) || v > std::max(x0, x1)) return;
      cx = v;
      cy = x1 == x0 ? std::clamp(pym, std::min(y0, y1), std::max(y0, y1)) : y0 + (y1 - y0) * (v - x0) / (x1 - x0);
      d = std::fabs(pym - cy);
    } else if (q.yConstraint) {
      double v = *q.yConstraint;
      if (v < std::min(y0, y1) || v > std::max(y0, y1)) return;
      cy = v;
      cx = y1 == y0 ? std::clamp(pxm, std::min(x0, x1), std::max(x0, x1)) : x0 + (x1 - x0) * (v - y0) / (y1 - y0);
      d = std::fabs(pxm - cx);
    } else {
      // Projection in pixels, clamped to the segment.
      double ax = x0 * xm.scale + xm.offset, ay = y0 * ym.scale + ym.offset;
      double bx = x1 * xm.scale + xm.offset, by = y1 * ym.scale + ym.offset;
      double vx = bx - ax, vy = by - ay, len = vx * vx + vy * vy;
      double t = len > 0 ? std::clamp(((q.px - ax) * vx + (q.py - ay) * vy) / len, 0.0, 1.0) : 0.0;
      cx = x0 + (x1 - x0) * t;
      cy = y0 + (y1 - y0) * t;
      double dx = q.px - (ax + vx * t), dy = q.py - (ay + vy * t);
      d = dx * dx + dy * dy;
    }
    offer(best, d, i, cx, cy, i - 1, i);
  }

  void at(pnlHit& best, int64_t i) const {
    if (q.snap == 1 && n >= 2) {
      if (i >= 1) segment(best, i);
    } else {
      point(best, i);
    }
  }
};

// Lower bound, in the search's distance, of anything in points [a, b) (segments reaching
// back to a - 1 in snap 1): from the x distance of the stretch and the y extent of its block.
double bound(const Ctx& c, const pnlSweepSummary& s, int level, int64_t k, int64_t a, int64_t b) {
  if (c.q.xConstraint || c.q.yConstraint) return 0;  // distances in data units: no pixel bound
  int64_t lo = c.q.snap == 1 ? std::max<int64_t>(a - 1, 0) : a;
  double xa = c.x[lo] * 1.0, xb = c.x[b - 1] * 1.0;
  double pa = c.xm.pixel(xa), pb = c.xm.pixel(xb);
  if (!std::isfinite(pa) || !std::isfinite(pb)) return 0;
  double dx = c.q.px < std::min(pa, pb)   ? std::min(pa, pb) - c.q.px
              : c.q.px > std::max(pa, pb) ? c.q.px - std::max(pa, pb)
                                          : 0;
  double dy = 0;
  if (c.ym.type == 0) {
    float ylo, yhi;
    // Nothing finite: no point, and no segment (each needs a finite end in the stretch).
    if (!s.storedRange(level, k, ylo, yhi)) return std::numeric_limits<double>::infinity();
    double dlo = ylo, dhi = yhi;
    if (lo < a && std::isfinite(c.y[lo])) {
      dlo = std::min(dlo, c.y[lo]);
      dhi = std::max(dhi, c.y[lo]);
    }
    // Double values are summarised as floats: widen by a float's rounding.
    if (c.y.d) {
      double w = 1e-7 * std::max(std::fabs(dlo), std::fabs(dhi));
      dlo -= w;
      dhi += w;
    }
    double qa = c.ym.pixel(dlo), qb = c.ym.pixel(dhi);
    double y0 = std::min(qa, qb), y1 = std::max(qa, qb);
    dy = c.q.py < y0 ? y0 - c.q.py : c.q.py > y1 ? c.q.py - y1 : 0;
  }
  // The extents are the very floats the scan maps, so the bound is exact but for rounding.
  double r = std::max(0.0, std::sqrt(dx * dx + dy * dy) - 1e-6);
  return r * r;
}

bool monotonicMapped(const gdmValues& x, const pnlAxisMap& xm, const pnlSweepSummary& s) {
  if (s.xOrder() == 0) return false;
  if (xm.type == 0) return true;
  // On a log axis the mapping keeps the order only on one side of zero.
  double a = x[0], b = x[x.n - 1];
  return (a > 0 && b > 0) || (a < 0 && b < 0);
}

}  // namespace

pnlHit pnlNearestInSweepNaive(const gdmValues& x, const gdmValues& y, const pnlAxisMap& xm, const pnlAxisMap& ym,
                              const pnlHitQuery& q) {
  pnlHit best;
  int64_t n = std::min(x.n, y.n);
  Ctx c{x, y, xm, ym, q, n};
  for (int64_t i = 0; i < n; ++i) c.at(best, i);
  return best;
}

pnlHit pnlNearestInSweep(const gdmValues& x, const gdmValues& y, const pnlSweepSummary* s, const pnlAxisMap& xm,
                         const pnlAxisMap& ym, const pnlHitQuery& q) {
  int64_t n = std::min(x.n, y.n);
  if (!s || s->size() != n || n < 2 * pnlSweepSummary::kBlock || !monotonicMapped(x, xm, *s) || xm.scale == 0 ||
      ym.scale == 0)
    return pnlNearestInSweepNaive(x, y, xm, ym, q);
  Ctx c{x, y, xm, ym, q, n};
  pnlHit best;
  // The pointer's position along x: the first point at or past it in the order of x.
  double target = q.xConstraint ? *q.xConstraint : (q.px - xm.offset) / xm.scale;
  bool rising = (xm.mapped(x[n - 1]) > xm.mapped(x[0]));
  int64_t lo = 0, hi = n;
  while (lo < hi) {
    int64_t mid = lo + (hi - lo) / 2;
    double v = xm.mapped(x[mid]);
    if (rising ? v < target : v > target)
      lo = mid + 1;
    else
      hi = mid;
  }
  const int64_t B = pnlSweepSummary::kBlock;
  int64_t blocks = (n + B - 1) / B;
  const int64_t S = pnlSweepSummary::kSuper / B;
  if (q.xConstraint) {
    // Only the segments that enclose v: around the bisection point (runs of equal x too).
    int64_t a = std::max<int64_t>(lo - 1, 1);
    while (a > 1 && xm.mapped(x[a - 1]) == target) --a;
    for (int64_t i = a; i < n; ++i) {
      c.at(best, i);
      double v = xm.mapped(x[i]);
      if (rising ? v > target : v < target) break;
    }
    return best;
  }
  if (q.yConstraint) return pnlNearestInSweepNaive(x, y, xm, ym, q);
  // Best first: super blocks (64 blocks) in the order of their lower bounds, and in each the
  // blocks in theirs, until a bound exceeds the best distance found.
  // The pointer's own block gives a first best; only super blocks whose x distance alone
  // stays within it are ranked, walking outward from the pointer.
  int64_t supers = (blocks + S - 1) / S;
  int64_t k0 = std::clamp<int64_t>(lo / B, 0, blocks - 1);
  for (int64_t i = std::max<int64_t>(k0 * B - 1, 0); i < std::min(n, (k0 + 1) * B); ++i) c.at(best, i);
  auto dxOnly = [&](int64_t a, int64_t b) {
    int64_t first = q.snap == 1 ? std::max<int64_t>(a - 1, 0) : a;
    double pa = xm.pixel(x[first]), pb = xm.pixel(x[b - 1]);
    double dx = q.px < std::min(pa, pb)   ? std::min(pa, pb) - q.px
                : q.px > std::max(pa, pb) ? q.px - std::max(pa, pb)
                                          : 0;
    double r = std::max(0.0, dx - 1e-6);
    return r * r;
  };
  std::vector<std::pair<double, int64_t>> order;
  int64_t s0 = k0 / S;
  auto rank = [&](int64_t sk) {
    int64_t a = sk * S * B, b = std::min(n, (sk + 1) * S * B);
    if (best.found() && dxOnly(a, b) > best.dist + 1) return false;
    order.emplace_back(bound(c, *s, 1, sk, a, b), sk);
    return true;
  };
  rank(s0);
  for (int64_t sk = s0 + 1; sk < supers && rank(sk); ++sk) {
  }
  for (int64_t sk = s0 - 1; sk >= 0 && rank(sk); --sk) {
  }
  std::sort(order.begin(), order.end());
  std::vector<std::pair<double, int64_t>> inner;
  for (const auto& [bd, sk] : order) {
    if (best.found() && bd > best.dist + 1) break;
    inner.clear();
    for (int64_t k = sk * S; k < std::min(blocks, (sk + 1) * S); ++k) {
      int64_t a = k * B, b = std::min(n, a + B);
      inner.emplace_back(bound(c, *s, 0, k, a, b), k);
    }
    std::sort(inner.begin(), inner.end());
    for (const auto& [bk, k] : inner) {
      if (best.found() && bk > best.dist + 1) break;
      for (int64_t i = k * B; i < std::min(n, (k + 1) * B); ++i) c.at(best, i);
    }
  }
  return best;
}
