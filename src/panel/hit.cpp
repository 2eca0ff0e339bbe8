#include "panel/hit.h"

#include <algorithm>
#include <cmath>
#include <queue>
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

  // Points [a, b). Data points on linear axes are taken a block at a time: the squared
  // distances first (a loop without branches), then point() only for those that can reach
  // the best so far, so the answer is the one point by point gives. Ties are common (whole
  // squared pixels of dense data), so every point at the block's nearest distance is offered.
  void run(pnlHit& best, int64_t a, int64_t b) const {
    constexpr int64_t kMost = 256;
    if ((q.snap == 1 && n >= 2) || xm.type != 0 || ym.type != 0 || !x.d || !y.f || b - a > kMost) {
      for (int64_t i = a; i < b; ++i) at(best, i);
      return;
    }
    double d[kMost];
    const double* xs = x.d + a;
    const float* ys = y.f + a;
    const int m = static_cast<int>(b - a);
    double lo = std::numeric_limits<double>::infinity();
    for (int i = 0; i < m; ++i) {
      double dx = q.px - (xs[i] * xm.scale + xm.offset), dy = q.py - (ys[i] * ym.scale + ym.offset);
      double v = dx * dx + dy * dy;
      d[i] = v;
      lo = v < lo ? v : lo;
    }
    // A margin for rounding: the candidates are decided by point() itself.
    const double tol = 1e-9 * (1 + lo);
    if (!(lo <= best.dist + 1 + tol)) return;
    const double cut = std::trunc(lo) + 1 + tol;
    for (int i = 0; i < m; ++i)
      if (d[i] < cut) point(best, a + i);
  }
};

// The pixel x range that holds points [lo, last] of an ordered x: taken from the summary's
// block starts (one cached value per block, where the x array itself lies far apart in
// memory), widened to the whole blocks around them.
void xSpan(const Ctx& c, const pnlSweepSummary& s, int64_t lo, int64_t last, double& pa, double& pb) {
  const std::vector<double>& starts = s.blockStartX();
  const int64_t B = pnlSweepSummary::kBlock;
  const int64_t k0 = lo / B, k1 = last / B + 1;
  if (starts.empty() || k0 >= static_cast<int64_t>(starts.size())) {
    pa = c.xm.pixel(c.x[lo]);
    pb = c.xm.pixel(c.x[last]);
    return;
  }
  pa = c.xm.pixel(starts[static_cast<std::size_t>(k0)]);
  pb = c.xm.pixel(k1 < static_cast<int64_t>(starts.size()) ? starts[static_cast<std::size_t>(k1)] : c.x[c.n - 1]);
}

// Lower bound, in the search's distance, of anything in points [a, b) (segments reaching
// back to a - 1 in snap 1): from the x distance of the stretch and the y extent of its block.
double bound(const Ctx& c, const pnlSweepSummary& s, int level, int64_t k, int64_t a, int64_t b) {
  if (c.q.xConstraint || c.q.yConstraint) return 0;  // distances in data units: no pixel bound
  int64_t lo = c.q.snap == 1 ? std::max<int64_t>(a - 1, 0) : a;
  double pa, pb;
  xSpan(c, s, lo, b - 1, pa, pb);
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
  const int64_t B = pnlSweepSummary::kBlock;
  if (const std::vector<double>& starts = s->blockStartX(); !starts.empty()) {
    // Among the cached block starts first: the first block starting at or past the pointer.
    int64_t a = 0, b = static_cast<int64_t>(starts.size());
    while (a < b) {
      int64_t mid = a + (b - a) / 2;
      double v = xm.mapped(starts[static_cast<std::size_t>(mid)]);
      if (rising ? v < target : v > target)
        a = mid + 1;
      else
        b = mid;
    }
    lo = std::max<int64_t>(a - 1, 0) * B;
    hi = std::min(n, a * B);
  }
  while (lo < hi) {
    int64_t mid = lo + (hi - lo) / 2;
    double v = xm.mapped(x[mid]);
    if (rising ? v < target : v > target)
      lo = mid + 1;
    else
      hi = mid;
  }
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
  // Best first over the summary's three levels (blocks of 64 points, super blocks of 64
  // blocks, groups of 64 super blocks), by their lower bounds, until no bound reaches the
  // best distance found. The pointer's own block gives a first best. Groups enter the queue
  // as the walk outward from the pointer reaches them: the x distance alone bounds
  // everything further out, so the walk ends as soon as nothing further can beat the best.
  const int64_t k0 = std::clamp<int64_t>(lo / B, 0, blocks - 1);
  c.run(best, std::max<int64_t>(k0 * B - 1, 0), std::min(n, (k0 + 1) * B));
  const int64_t size[3] = {B, B * S, B * S * S};  // points per node of each level
  auto ends = [&](int lvl, int64_t k) {
    return std::pair<int64_t, int64_t>{k * size[lvl], std::min(n, (k + 1) * size[lvl])};
  };
  auto dxOnly = [&](int lvl, int64_t k) {
    auto [a, b] = ends(lvl, k);
    int64_t first = q.snap == 1 ? std::max<int64_t>(a - 1, 0) : a;
    double pa, pb;
    xSpan(c, *s, first, b - 1, pa, pb);
    double dx = q.px < std::min(pa, pb)   ? std::min(pa, pb) - q.px
                : q.px > std::max(pa, pb) ? q.px - std::max(pa, pb)
                                          : 0;
    double r = std::max(0.0, dx - 1e-6);
    return r * r;
  };
  auto boundOf = [&](int lvl, int64_t k) {
    auto [a, b] = ends(lvl, k);
    return bound(c, *s, lvl, k, a, b);
  };
  constexpr double kNone = std::numeric_limits<double>::infinity();
  auto beyond = [&](double bd) { return bd == kNone || (best.found() && bd > best.dist + 1); };
  // A node's children nearest first, each expanded (down to the blocks' points) only while
  // its bound can still reach the best: going deep first finds a near point early, and the
  // siblings after it are then cut by it.
  auto expand = [&](auto& self, int lvl, int64_t k) -> void {
    if (lvl == 0) {
      auto [a, b] = ends(0, k);
      c.run(best, a, b);
      return;
    }
    const int child = lvl - 1;
    const int64_t count = (n + size[child] - 1) / size[child];
    const int64_t first = k * S, m = std::min(count, first + S) - first;
    double bk[pnlSweepSummary::kSuper / pnlSweepSummary::kBlock];
    for (int64_t j = 0; j < m; ++j) bk[j] = boundOf(child, first + j);
    for (;;) {
      int64_t at = 0;
      for (int64_t j = 1; j < m; ++j)
        if (bk[j] < bk[at]) at = j;
      if (m == 0 || beyond(bk[at])) break;
      bk[at] = kNone;
      self(self, child, first + at);
    }
  };
  using Entry = std::pair<double, int64_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
  const int64_t groups = (n + size[2] - 1) / size[2];
  const int64_t g0 = std::min(k0 * B / size[2], groups - 1);
  int64_t right = g0, left = g0 - 1;  // the next groups the walk reaches
  double fr = dxOnly(2, right), fl = left >= 0 ? dxOnly(2, left) : kNone;
  for (;;) {
    const double f = std::min(fr, fl);
    const bool fromQueue = !queue.empty() && queue.top().first <= f;
    const double next = fromQueue ? queue.top().first : f;
    if (beyond(next)) break;
    if (fromQueue) {
      int64_t g = queue.top().second;
      queue.pop();
      expand(expand, 2, g);
    } else if (fr <= fl) {
      if (double bd = boundOf(2, right); !beyond(bd)) queue.emplace(bd, right);
      ++right;
      fr = right < groups ? dxOnly(2, right) : kNone;
    } else {
      if (double bd = boundOf(2, left); !beyond(bd)) queue.emplace(bd, left);
      --left;
      fl = left >= 0 ? dxOnly(2, left) : kNone;
    }
  }
  return best;
}
