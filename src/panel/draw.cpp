#include "panel/draw.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "general/plotsym.h"

pnlAxisMap drawAreaAxisMap(double start, double length, double min, double max, int type) {
  pnlAxisMap m;
  double span = max - min;
  if (span == 0 || !std::isfinite(span)) span = 1;
  m.scale = length / span;
  m.offset = start - min * m.scale;
  m.type = type;
  return m;
}

bool drawAreaPointInRect(const pnlWorldRect& r, double x, double y) {
  return r.left <= x && x <= r.left + r.width && r.bottom <= y && y <= r.bottom + r.height;
}

bool drawAreaSegmentVisible(const pnlWorldRect& r, double x0, double y0, double x1, double y1) {
  if (drawAreaPointInRect(r, x0, y0) || drawAreaPointInRect(r, x1, y1)) return true;
  const double right = r.left + r.width, top = r.bottom + r.height;
  if (x0 < r.left && x1 < r.left) return false;
  if (x0 > right && x1 > right) return false;
  if (y0 < r.bottom && y1 < r.bottom) return false;
  if (y0 > top && y1 > top) return false;
  return true;
}

void drawAreaGridLines(kit::Port& port, const std::vector<double>& positions, const pnlAxisMap& map,
                       const kit::Rect& area, bool vertical) {
  for (double p : positions) {
    double v = p * map.scale + map.offset;
    if (!std::isfinite(v)) continue;
    port.newPath();
    if (vertical) {
      port.moveTo(v, area.y);
      port.lineTo(v, area.top());
    } else {
      port.moveTo(area.x, v);
      port.lineTo(area.right(), v);
    }
    port.stroke();
  }
}

namespace {

using kit::PointF;

// The pixel column the port puts a point in (rounded half away from zero, as the image
// port rounds); runs of points of one column are merged to their first, lowest, highest
// and last.
inline int64_t columnOf(double x) {
  constexpr double kLimit = 4.0e6;
  x = std::clamp(x, -kLimit, kLimit);
  return static_cast<int64_t>(x >= 0 ? x + 0.5 : x - 0.5);
}

inline bool finite(const PointF& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Clips a segment to a rectangle (Liang-Barsky); false when nothing of it is inside.
bool clipSegment(double l, double b, double r, double t, PointF& p, PointF& q) {
  double t0 = 0, t1 = 1;
  const double dx = q.x - p.x, dy = q.y - p.y;
  // Edge k: pk * t <= qk keeps the point at t.
  auto edge = [&](double pk, double qk) {
    if (pk == 0) return qk >= 0;
    double u = qk / pk;
    if (pk < 0) {
      if (u > t1) return false;
      if (u > t0) t0 = u;
    } else {
      if (u < t0) return false;
      if (u < t1) t1 = u;
    }
    return true;
  };
  if (!edge(-dx, p.x - l) || !edge(dx, r - p.x) || !edge(-dy, p.y - b) || !edge(dy, t - p.y)) return false;
  PointF a = p, c = q;
  if (t1 < 1) c = PointF{a.x + t1 * dx, a.y + t1 * dy};
  if (t0 > 0) a = PointF{p.x + t0 * dx, p.y + t0 * dy};
  p = a;
  q = c;
  return true;
}

// Collects drawn segments into runs, each handed to the port as one polyline (the port
// merges a long run per pixel column itself, and a run cut in the middle of a column would
// end in a pixel the uncut run draws differently), or kept in `out` to be drawn later.
class Sink {
 public:
  Sink(kit::Port* port, pnlPolylineRuns* out, const kit::Rect& clip, pnlPolylineStats& stats)
      : port_(port), out_(out), stats_(stats) {
    // Segments are cut at ten widths and heights around the area: the port never sees
    // huge coordinates, and a cut segment keeps its direction.
    const double w = std::max(1, clip.width), h = std::max(1, clip.height);
    l_ = clip.x - 10 * w;
    r_ = clip.right() + 10 * w;
    b_ = clip.y - 10 * h;
    t_ = clip.top() + 10 * h;
  }
  ~Sink() { flush(); }

  void segment(PointF p, PointF q) {
    if (!clipSegment(l_, b_, r_, t_, p, q)) return;
    if (run_.empty() || !(run_.back() == p)) {
      flush();
      run_.push_back(p);
    }
    run_.push_back(q);
  }
  void flush() {
    if (run_.size() >= 2) {
      if (out_) {
        out_->points.insert(out_->points.end(), run_.begin(), run_.end());
        out_->ends.push_back(out_->points.size());
      } else {
        port_->polyline(run_.data(), run_.size());
      }
      stats_.pointsSent += static_cast<int64_t>(run_.size());
      ++stats_.strokes;
    }
    run_.clear();
  }

 private:
  kit::Port* port_;
  pnlPolylineRuns* out_;
  pnlPolylineStats& stats_;
  double l_, r_, b_, t_;
  std::vector<PointF> run_;
};

struct Curve {
  const gdmValues& xs;
  const gdmValues& ys;
  const pnlPolylineParams& p;
  int64_t n;
  pnlWorldRect world;  // the clip area, widened by a pixel: nothing that can touch it is skipped

  PointF at(int64_t i) const { return PointF{p.x.pixel(xs[i]), p.y.pixel(ys[i])}; }
  // A segment the curve draws (continuity aside).
  bool drawn(const PointF& a, const PointF& c) const {
    if (!finite(a) || !finite(c)) return false;
    if (p.monotonic && !(a.x <= c.x)) return false;
    return drawAreaSegmentVisible(world, a.x, a.y, c.x, c.y);
  }
};

// Symbols: snapped to whole pixels, and one per pixel (a dense curve would stamp the same
// pixels over and over).
class Symbols {
 public:
  Symbols(kit::Port& port, const pnlCurveStyle& s, const kit::Rect& clip, pnlPolylineStats& stats)
      : port_(port), style_(s), clip_(clip), stats_(stats) {
    if (s.symbol >= 0 && clip.width > 0 && clip.height > 0 && clip.width < 100000 && clip.height < 100000)
      seen_.assign(static_cast<std::size_t>(clip.width + 2) * static_cast<std::size_t>(clip.height + 2), false);
  }
  void at(PointF q) {
    if (!finite(q)) return;
    double x = std::round(q.x), y = std::round(q.y);
    int64_t cx = static_cast<int64_t>(x) - clip_.x + 1, cy = static_cast<int64_t>(y) - clip_.y + 1;
    if (!seen_.empty() && cx >= 0 && cy >= 0 && cx < clip_.width + 2 && cy < clip_.height + 2) {
      std::size_t k =
          static_cast<std::size_t>(cy) * static_cast<std::size_t>(clip_.width + 2) + static_cast<std::size_t>(cx);
      if (seen_[k]) return;
      seen_[k] = true;
    }
    port_.newPath();
    plotSymbolDrawKind(port_, style_.symbol, style_.symbolSize, x, y);
    port_.stroke();
    ++stats_.symbols;
  }

 private:
  kit::Port& port_;
  const pnlCurveStyle& style_;
  kit::Rect clip_;
  pnlPolylineStats& stats_;
  std::vector<bool> seen_;
};

// The point of a segment where it crosses x = edge (the segment's end when it does not).
PointF onEdge(const PointF& a, const PointF& c, double edge) {
  if (c.x == a.x) return PointF{edge, a.y};
  double t = (edge - a.x) / (c.x - a.x);
  return PointF{edge, a.y + t * (c.y - a.y)};
}

// The end symbol: at the start of the first drawn segment (left axes) or the end of the
// last (right axes), moved onto the area's edge when beyond it; the last point when no
// segment is drawn. [from, to] bounds the points that can hold a drawn segment.
void endSymbol(const Curve& c, Symbols& sym, int64_t from, int64_t to) {
  const double left = c.p.clip.x, right = c.p.clip.right();
  if (c.p.ySide == 1) {
    for (int64_t i = to; i > from; --i) {
      PointF a = c.at(i - 1), b = c.at(i);
      if (!c.drawn(a, b)) continue;
      sym.at(b.x > right && a.x <= right ? onEdge(a, b, right) : b);
      return;
    }
  } else {
    for (int64_t i = from + 1; i <= to; ++i) {
      PointF a = c.at(i - 1), b = c.at(i);
      if (!c.drawn(a, b)) continue;
      sym.at(a.x < left && b.x >= left ? onEdge(a, b, left) : a);
      return;
    }
  }
  sym.at(c.at(c.n - 1));
}

// Every segment, in order.
void walk(const Curve& c, const pnlCurveStyle& style, Sink& sink, Symbols* sym, int64_t from, int64_t to,
          pnlPolylineStats& st) {
  if (to < from) return;
  PointF prev = c.at(from);
  const int freq = style.freq;
  for (int64_t i = from + 1; i <= to; ++i) {
    PointF cur = c.at(i);
    bool visible = finite(prev) && finite(cur) && drawAreaSegmentVisible(c.world, prev.x, prev.y, cur.x, cur.y);
    if (visible && style.cont && (!c.p.monotonic || prev.x <= cur.x)) sink.segment(prev, cur);
    if (visible && sym && freq > 0 && i % freq == 0) sym->at(cur);
    prev = cur;
  }
  st.pointsRead += to - from + 1;
}

// The lines from the summary: binary search of the visible points on a monotonic x, then
// per pixel column its first, lowest, highest and last point. The segments handed on are
// those of the full walk within each column's merge, so the pixels are the same.
void fromSummary(const Curve& c, const pnlSweepSummary& sum, int dir, Sink& sink, int64_t from, int64_t to,
                 pnlPolylineStats& st) {
  // Column of point i along the direction of travel (rising for either order).
  auto col = [&](int64_t i) { return columnOf(c.p.x.pixel(c.xs[i])); };
  auto key = [&](int64_t i) { return dir > 0 ? col(i) : -col(i); };
  // The blocks' first x values: a column's end is found among them first (a few cached
  // values), then within one block, instead of probing the long x array at large strides,
  // each probe a cache miss.
  const std::vector<double>& starts = sum.blockStartX();
  const int64_t nStarts = static_cast<int64_t>(starts.size());
  const int64_t kB = pnlSweepSummary::kBlock;
  auto keyOfX = [&](double x) {
    int64_t k = columnOf(c.p.x.pixel(x));
    return dir > 0 ? k : -k;
  };
  // First index in [lo, hi] whose key is > k (hi + 1 when none); key(lo) <= k.
  auto after = [&](int64_t lo, int64_t hi, int64_t k) {
    if (nStarts > 0 && hi - lo > 2 * kB) {
      // The first block past lo's own whose first point's key is > k: walked in order, as
      // the values lie one after the other in memory (a stream the processor fetches ahead)
      // where a gallop's probes would each wait for memory.
      int64_t a = lo / kB + 1;
      const int64_t last = std::min(nStarts - 1, hi / kB);
      while (a <= last && keyOfX(starts[static_cast<std::size_t>(a)]) <= k) ++a;
      // Block a - 1 starts at or before the column's end; block a starts after it.
      lo = std::max(lo, (a - 1) * kB);
      hi = std::min(hi, a * kB - 1);
      // The block's x values are fetched at once rather than probe by probe.
      if (c.xs.d)
        for (int64_t m = lo; m <= hi; m += 8) __builtin_prefetch(c.xs.d + m);
      if (key(hi) <= k) return hi + 1;
    }
    // Gallop first: most columns hold few points.
    int64_t step = 1, base = lo;
    while (base + step <= hi && key(base + step) <= k) {
      base += step;
      step *= 2;
    }
    int64_t a = base, b = std::min(hi + 1, base + step);
    while (a < b) {
      int64_t m = a + (b - a) / 2;
      if (key(m) <= k)
        a = m + 1;
      else
        b = m;
    }
    return a;
  };
  const bool log = c.p.y.type == 1;
  bool havePrev = false;
  PointF prev{};
  auto feed = [&](PointF q) {
    if (havePrev && c.drawn(prev, q)) sink.segment(prev, q);
    prev = q;
    havePrev = true;
  };
  // A run of finite points in one column: its first, its extremes in their order, its
  // last (what the port's own merge keeps of every point).
  auto emitRun = [&](int64_t first, int64_t last, const pnlSweepSummary::Extent& e) {
    int64_t lo = log ? e.minAbsAt : e.minAt, hi = log ? e.maxAbsAt() : e.maxAt;
    int64_t a = std::min(lo, hi), b = std::max(lo, hi);
    feed(c.at(first));
    if (a != first && a != last) feed(c.at(a));
    if (b != first && b != last && b != a) feed(c.at(b));
    if (last != first) feed(c.at(last));
    st.pointsRead += 4;
  };
  const PointF lift{0, std::numeric_limits<double>::quiet_NaN()};
  // A column: its points [i, j) and, when it holds more than four, their extremes.
  struct Column {
    int64_t i = 0, j = 0;
    pnlSweepSummary::Extent e;
  };
  // The next column is found and summed up before the current one is handed on, and the
  // points it will read are fetched meanwhile: each lies far from the others in memory.
  auto fetch = [&](int64_t k) {
    if (c.xs.d) __builtin_prefetch(c.xs.d + k);
    if (c.ys.f) __builtin_prefetch(c.ys.f + k);
  };
  auto columnAt = [&](int64_t i) {
    Column col;
    col.i = i;
    col.j = after(i, to, key(i));
    if (col.j - col.i > 4) {
      col.e = sum.extent(col.i, col.j);
      if (!col.e.nan) {
        fetch(col.i);
        fetch(col.j - 1);
        fetch(log ? col.e.minAbsAt : col.e.minAt);
        fetch(log ? col.e.maxAbsAt() : col.e.maxAt);
      }
    }
    return col;
  };
  auto emitColumn = [&](const Column& col) {
    const int64_t i = col.i, j = col.j;
    if (j - i <= 4) {
      for (int64_t m = i; m < j; ++m) feed(c.at(m));
      st.pointsRead += j - i;
      return;
    }
    const pnlSweepSummary::Extent& e = col.e;
    if (!e.nan) {
      emitRun(i, j - 1, e);
      return;
    }
    // Holes: the runs between them, whole clean blocks taken from the summary.
    pnlSweepSummary::Extent run;
    int64_t first = -1, last = -1;
    auto flush = [&] {
      if (first >= 0) emitRun(first, last, run);
      run = pnlSweepSummary::Extent{};
      first = -1;
    };
    const float* y = c.ys.f;
    int64_t m = i;
    while (m < j) {
      if (m % pnlSweepSummary::kBlock == 0 && m + pnlSweepSummary::kBlock <= j) {
        pnlSweepSummary::Extent blk = sum.blockExtent(m / pnlSweepSummary::kBlock);
        if (!blk.nan && blk.any) {
          run.merge(blk);
          if (first < 0) first = m;
          last = m + pnlSweepSummary::kBlock - 1;
          m += pnlSweepSummary::kBlock;
          continue;
        }
      }
      float v = y[m];
      ++st.pointsRead;
      if (std::isfinite(v)) {
        run.add(v, m);
        if (first < 0) first = m;
        last = m;
      } else {
        flush();
        feed(lift);
      }
      ++m;
    }
    flush();
  };
  if (from > to) return;
  Column cur = columnAt(from);
  for (;;) {
    const bool more = cur.j <= to;
    Column next = more ? columnAt(cur.j) : Column{};
    emitColumn(cur);
    if (!more) break;
    cur = next;
  }
}

}  // namespace

namespace {

// What a sweep's drawing needs before any point is drawn: the points that can hold a
// visible segment, the direction x runs in, and whether the line comes from the summary.
struct Plan {
  int64_t n = 0;
  int64_t from = 0, to = -1;
  int dir = 0;         // +1 the pixels run right, -1 left, 0 neither
  bool merge = false;  // the line from the summary, column by column
};

Plan planOf(const gdmValues& xs, const gdmValues& ys, const pnlPolylineParams& params, const pnlCurveStyle& style,
            const pnlSweepSummary* summary) {
  Plan pl;
  pl.n = std::min(xs.n, ys.n);
  if (pl.n <= 0 || (!xs.f && !xs.d) || (!ys.f && !ys.d)) {
    pl.n = 0;
    return pl;
  }
  const int64_t n = pl.n;
  const kit::Rect& clip = params.clip;
  // The points that can hold a visible segment: all of them, or on a monotonic x the run
  // from the last point before the area to the first after it.
  pl.from = 0;
  pl.to = n - 1;
  // The direction the pixels run in: x in order, and on a log axis all of one sign (|x|
  // falls where negative x rises).
  if (summary && summary->matches(xs, ys) && summary->xOrder() != 0 && ys.f) {
    pl.dir = summary->xOrder();
    if (params.x.type == 1) {
      double a = xs[0], b = xs[n - 1];
      if ((a < 0 && b > 0) || (a > 0 && b < 0))
        pl.dir = 0;
      else if (a < 0 || b < 0)
        pl.dir = -pl.dir;
    }
  }
  const bool usable = pl.dir != 0;
  if (usable && !params.everySegment) {
    auto px = [&](int64_t i) { return params.x.pixel(xs[i]); };
    const double lo = clip.x - 1.0, hi = clip.right() + 1.0;
    // Rising: first index with px >= lo; falling: first with px <= hi.
    auto firstAt = [&](auto pred) {
      int64_t a = 0, b = n;
      while (a < b) {
        int64_t m = a + (b - a) / 2;
        if (pred(m))
          b = m;
        else
          a = m + 1;
      }
      return a;
    };
    if (pl.dir > 0) {
      pl.from = firstAt([&](int64_t i) { return px(i) >= lo; }) - 1;
      pl.to = firstAt([&](int64_t i) { return px(i) > hi; });
    } else {
      pl.from = firstAt([&](int64_t i) { return px(i) <= hi; }) - 1;
      pl.to = firstAt([&](int64_t i) { return px(i) < lo; });
    }
    pl.from = std::max<int64_t>(pl.from, 0);
    pl.to = std::min<int64_t>(pl.to, n - 1);
  }
  const bool dashed = !style.dash.solid();
  // A dashed curve keeps its dash phase through every segment unless its points are so
  // dense that no dash could show.
  pl.merge = usable && !params.everySegment && !(params.monotonic && pl.dir < 0) &&
             (!dashed || (pl.to - pl.from) > 4 * std::max(1, clip.width));
  return pl;
}

Curve curveOf(const gdmValues& xs, const gdmValues& ys, const pnlPolylineParams& params, int64_t n) {
  const kit::Rect& clip = params.clip;
  return Curve{xs, ys, params, n, pnlWorldRect{clip.x - 1.0, clip.y - 1.0, clip.width + 2.0, clip.height + 2.0}};
}

void lines(const Curve& c, const Plan& pl, const pnlCurveStyle& style, const pnlSweepSummary* summary, Sink& sink,
           pnlPolylineStats& st) {
  if (!style.cont || pl.n < 2) return;
  if (pl.merge)
    fromSummary(c, *summary, pl.dir, sink, pl.from, pl.to, st);
  else
    walk(c, pnlCurveStyle{style.color, style.lineWidth, style.dash, -1, 0, 0, true}, sink, nullptr, pl.from, pl.to, st);
}

}  // namespace

pnlPolylineRuns drawAreaPolylineRuns(const gdmValues& xs, const gdmValues& ys, const pnlPolylineParams& params,
                                     const pnlCurveStyle& style, const pnlSweepSummary* summary) {
  pnlPolylineRuns runs;
  Plan pl = planOf(xs, ys, params, style, summary);
  // Only a line from the summary is kept: its points are bounded by the pixel columns,
  // where every segment of a long sweep would be a copy of the sweep.
  if (!pl.merge || !style.cont || pl.n < 2) return runs;
  runs.computed = true;
  Curve c = curveOf(xs, ys, params, pl.n);
  Sink sink(nullptr, &runs, params.clip, runs.stats);
  lines(c, pl, style, summary, sink, runs.stats);
  sink.flush();
  return runs;
}

pnlPolylineStats drawAreaPolyline(kit::Port& port, const gdmValues& xs, const gdmValues& ys,
                                  const pnlPolylineParams& params, const pnlCurveStyle& style,
                                  const pnlSweepSummary* summary, const pnlPolylineRuns* runs) {
  pnlPolylineStats st;
  Plan pl = planOf(xs, ys, params, style, summary);
  const int64_t n = pl.n;
  if (n <= 0) return st;
  const kit::Rect& clip = params.clip;
  Curve c = curveOf(xs, ys, params, n);
  const bool symbols = style.symbol >= 0;
  port.save();
  port.setColor(style.color);
  port.setLineWidth(style.lineWidth);
  port.setDash(style.dash);
  struct Restore {
    kit::Port& p;
    ~Restore() { p.restore(); }
  } restore{port};
  Symbols sym(port, style, clip, st);
  if (n == 1) {
    if (symbols) sym.at(c.at(0));
    return st;
  }
  const int64_t from = pl.from, to = pl.to;
  if (runs && runs->computed) {
    std::size_t begin = 0;
    for (std::size_t end : runs->ends) {
      port.polyline(runs->points.data() + begin, end - begin);
      begin = end;
    }
    st.pointsRead += runs->stats.pointsRead;
    st.pointsSent += runs->stats.pointsSent;
    st.strokes += runs->stats.strokes;
  } else {
    Sink sink(&port, nullptr, clip, st);
    lines(c, pl, style, summary, sink, st);
  }
  if (symbols && style.freq > 0) {
    const int f = style.freq;
    int64_t start = std::max<int64_t>(1, (from + 1 + f - 1) / f * f);
    for (int64_t i = start; i <= to; i += f) {
      PointF a = c.at(i - 1), b = c.at(i);
      if (finite(a) && finite(b) && drawAreaSegmentVisible(c.world, a.x, a.y, b.x, b.y)) sym.at(b);
    }
  }
  if (symbols && style.cont) endSymbol(c, sym, from, to);
  return st;
}
