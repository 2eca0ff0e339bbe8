// Curve drawing rules on a recording port: segments, pen lifts, clipping, symbols and
// end symbols, monotonic mode, grids and the point-to-pixel mapping.
#include "panel/draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kit/recording_port.h"
#include "panel/summary.h"

namespace {

struct Capture : kit::RecordingPort {
  std::vector<std::vector<kit::PointF>> runs;
  int symbolStrokes = 0;
  using kit::RecordingPort::polyline;
  void polyline(const kit::PointF* p, std::size_t n) override {
    runs.emplace_back(p, p + n);
    kit::RecordingPort::polyline(p, n);
  }
  int segments() const {
    int n = 0;
    for (auto& r : runs) n += static_cast<int>(r.size()) - 1;
    return n;
  }
};

struct Curve {
  std::vector<double> x;
  std::vector<float> y;
  gdmValues xs() const { return gdmValues{nullptr, x.data(), static_cast<int64_t>(x.size())}; }
  gdmValues ys() const { return gdmValues{y.data(), nullptr, static_cast<int64_t>(y.size())}; }
};

// Data units = pixels: x 0..100 onto 0..100, y likewise.
pnlPolylineParams pixels() {
  pnlPolylineParams p;
  p.clip = kit::Rect{0, 0, 100, 100};
  p.x = drawAreaAxisMap(0, 100, 0, 100, 0);
  p.y = drawAreaAxisMap(0, 100, 0, 100, 0);
  p.everySegment = true;
  return p;
}

pnlCurveStyle withSymbols(int freq, bool cont = true) {
  pnlCurveStyle s;
  s.symbol = 3;  // square
  s.freq = freq;
  s.cont = cont;
  return s;
}

}  // namespace

TEST(DrawMapping, LinearLogAndDegenerate) {
  pnlAxisMap m = drawAreaAxisMap(10, 200, 0, 4, 0);
  EXPECT_DOUBLE_EQ(m.pixel(0), 10);
  EXPECT_DOUBLE_EQ(m.pixel(4), 210);
  pnlAxisMap l = drawAreaAxisMap(0, 300, -3, 3, 1);
  EXPECT_DOUBLE_EQ(l.pixel(1), 150);
  EXPECT_DOUBLE_EQ(l.pixel(-1000), 300);            // the sign is lost on a log axis
  EXPECT_DOUBLE_EQ(l.mapped(0), -16);               // zero sits at the floor exponent
  pnlAxisMap d = drawAreaAxisMap(5, 100, 2, 2, 0);  // a degenerate range spans 1
  EXPECT_DOUBLE_EQ(d.scale, 100);
}

TEST(DrawClip, SegmentVisibility) {
  pnlWorldRect r{0, 0, 10, 10};
  EXPECT_TRUE(drawAreaSegmentVisible(r, 5, 5, 50, 50));    // one end inside
  EXPECT_FALSE(drawAreaSegmentVisible(r, -5, 1, -1, 9));   // both left
  EXPECT_FALSE(drawAreaSegmentVisible(r, 1, 11, 9, 30));   // both above
  EXPECT_TRUE(drawAreaSegmentVisible(r, -5, 5, 15, 5));    // across
  EXPECT_TRUE(drawAreaSegmentVisible(r, -1, 12, 12, -1));  // past a corner counts as visible
  EXPECT_TRUE(drawAreaPointInRect(r, 10, 10));             // inclusive
}

TEST(DrawPolyline, OnePointDrawsOnlyItsSymbol) {
  Curve c{{50}, {50}};
  Capture port;
  pnlPolylineStats st = drawAreaPolyline(port, c.xs(), c.ys(), pixels(), withSymbols(1));
  EXPECT_TRUE(port.runs.empty());
  EXPECT_EQ(st.symbols, 1);
  Capture plain;
  drawAreaPolyline(plain, c.xs(), c.ys(), pixels(), pnlCurveStyle{});
  EXPECT_TRUE(plain.runs.empty());
  EXPECT_EQ(plain.strokes(), 0);
}

TEST(DrawPolyline, NoPointsAndMismatchedLengthsReadOnlyWhatExists) {
  Curve none;
  Capture port;
  EXPECT_EQ(drawAreaPolyline(port, none.xs(), none.ys(), pixels(), pnlCurveStyle{}).pointsRead, 0);
  // x shorter than y: only the pairs that exist are drawn.
  Curve c{{10, 20, 30}, {10, 20, 30, 40, 50, 60}};
  drawAreaPolyline(port, c.xs(), c.ys(), pixels(), pnlCurveStyle{});
  ASSERT_EQ(port.runs.size(), 1u);
  EXPECT_EQ(port.runs[0].size(), 3u);
}

TEST(DrawPolyline, NaNLiftsThePen) {
  const float nan = std::nanf("");
  Curve c{{10, 20, 30, 40, 50, 60}, {10, 20, nan, 40, 50, INFINITY}};
  Capture port;
  drawAreaPolyline(port, c.xs(), c.ys(), pixels(), pnlCurveStyle{});
  ASSERT_EQ(port.runs.size(), 2u);
  EXPECT_EQ(port.runs[0].size(), 2u);
  EXPECT_EQ(port.runs[1].size(), 2u);
  EXPECT_EQ(port.runs[1][0].x, 40);
}

TEST(DrawPolyline, FarPointsAreClippedAlongTheSegment) {
  // From the centre to a point a million heights up and 100 to the right: the part drawn
  // keeps the segment's direction instead of bending at the clamp.
  Curve c{{50, 150}, {50, 1e8}};
  Capture port;
  drawAreaPolyline(port, c.xs(), c.ys(), pixels(), pnlCurveStyle{});
  ASSERT_EQ(port.runs.size(), 1u);
  kit::PointF end = port.runs[0][1];
  EXPECT_NEAR(end.y, 1100, 1e-6);  // ten heights above the top
  double slope = (1e8 - 50) / 100.0;
  EXPECT_NEAR(end.x, 50 + (end.y - 50) / slope, 1e-9);
}

TEST(DrawPolyline, SegmentsOutsideAreSkipped) {
  Curve c{{-50, -40, -30, 50, 60}, {50, 50, 50, 50, 50}};
  Capture port;
  drawAreaPolyline(port, c.xs(), c.ys(), pixels(), pnlCurveStyle{});
  // Two left of the area are dropped; the crossing one and the inner one stay.
  EXPECT_EQ(port.segments(), 2);
}

TEST(DrawPolyline, MonotonicModeDropsBackwardSegmentsButKeepsTheirSymbols) {
  // A hysteresis loop: out along the top, back along the bottom.
  Curve c{{10, 30, 50, 70, 50, 30, 10}, {60, 60, 60, 60, 40, 40, 40}};
  pnlPolylineParams p = pixels();
  p.monotonic = true;
  Capture port;
  pnlPolylineStats st = drawAreaPolyline(port, c.xs(), c.ys(), p, withSymbols(1));
  EXPECT_EQ(port.segments(), 3);
  EXPECT_EQ(st.symbols, 7);  // six frequency symbols and the end symbol at the start
  Capture all;
  drawAreaPolyline(all, c.xs(), c.ys(), pixels(), pnlCurveStyle{});
  EXPECT_EQ(all.segments(), 6);
}

TEST(DrawPolyline, SymbolsWithoutContinuityDrawNoLine) {
  Curve c{{10, 20, 30, 40}, {10, 20, 30, 40}};
  Capture port;
  pnlPolylineStats st = drawAreaPolyline(port, c.xs(), c.ys(), pixels(), withSymbols(2, false));
  EXPECT_TRUE(port.runs.empty());
  EXPECT_EQ(st.symbols, 1);  // every second point after the first: index 2
}

namespace {

// The first corner of each square symbol drawn (its size off the centre).
std::vector<kit::PointF> squares(const kit::RecordingPort& port) {
  std::vector<kit::PointF> out;
  const auto& calls = port.calls();
  for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
    if (calls[i] != "newpath" || calls[i + 1].rfind("moveto ", 0) != 0) continue;
    double x, y;
    if (std::sscanf(calls[i + 1].c_str(), "moveto %lf %lf", &x, &y) == 2) out.push_back({x, y});
  }
  return out;
}

}  // namespace

TEST(DrawPolyline, EndSymbolSitsOnTheSideOfTheCurvesAxis) {
  // Entering from the left of the area and leaving on its right.
  Curve c{{-20, 20, 80, 120}, {50, 50, 50, 50}};
  pnlPolylineParams p = pixels();
  Capture left;
  drawAreaPolyline(left, c.xs(), c.ys(), p, withSymbols(0));
  Capture right;
  p.ySide = 1;
  drawAreaPolyline(right, c.xs(), c.ys(), p, withSymbols(0));
  std::vector<kit::PointF> l = squares(left), r = squares(right);
  ASSERT_EQ(l.size(), 1u);
  ASSERT_EQ(r.size(), 1u);
  // Moved onto the edges: x 0 on the left, 100 on the right (a square's corner is its
  // size off the centre).
  EXPECT_NEAR(l[0].x, 0 - 5, 0.6);
  EXPECT_NEAR(r[0].x, 100 - 5, 0.6);
}

TEST(DrawPolyline, ACurveOutsideGetsItsEndSymbolAtTheLastPoint) {
  Curve c{{200, 210, 220}, {50, 60, 70}};
  Capture port;
  pnlPolylineStats st = drawAreaPolyline(port, c.xs(), c.ys(), pixels(), withSymbols(0));
  EXPECT_TRUE(port.runs.empty());
  EXPECT_EQ(st.symbols, 1);
  std::vector<kit::PointF> s = squares(port);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_NEAR(s[0].x, 220 - 5, 0.6);
}

TEST(DrawPolyline, DenseSymbolsStampEachPixelOnce) {
  Curve c;
  for (int i = 0; i < 100000; ++i) {
    c.x.push_back(i / 1000.0);
    c.y.push_back(50);
  }
  Capture port;
  pnlPolylineStats st = drawAreaPolyline(port, c.xs(), c.ys(), pixels(), withSymbols(1));
  EXPECT_LE(st.symbols, 102);
}

TEST(DrawPolyline, SummaryReadsOnlyTheVisibleWindow) {
  Curve c;
  for (int i = 0; i < 1000000; ++i) {
    c.x.push_back(i / 10000.0);  // 0..100
    c.y.push_back(static_cast<float>(50 + 40 * std::sin(i * 0.001)));
  }
  pnlSweepSummary sum(c.xs(), c.ys());
  EXPECT_EQ(sum.xOrder(), 1);
  EXPECT_LT(sum.bytes() * 8, c.y.size() * sizeof(float));  // under an eighth of the values
  pnlPolylineParams p = pixels();
  p.everySegment = false;
  p.x = drawAreaAxisMap(0, 100, 40, 41, 0);  // 1 % of the range
  Capture port;
  pnlPolylineStats st = drawAreaPolyline(port, c.xs(), c.ys(), p, pnlCurveStyle{}, &sum);
  EXPECT_LT(st.pointsRead, 2000);
  EXPECT_GT(port.segments(), 50);
  // A summary of other arrays is not used.
  Curve other = c;
  Capture walk;
  pnlPolylineStats ws = drawAreaPolyline(walk, other.xs(), other.ys(), p, pnlCurveStyle{}, &sum);
  EXPECT_EQ(ws.pointsRead, 1000000);
}

TEST(DrawSummary, ExtentsFindTheFirstExtremes) {
  std::vector<float> y(10000, 1.0f);
  y[123] = -5;
  y[4000] = 7;
  y[4001] = 7;
  y[9000] = -5;
  y[77] = 0;
  std::vector<double> x(y.size());
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i);
  pnlSweepSummary s(gdmValues{nullptr, x.data(), 10000}, gdmValues{y.data(), nullptr, 10000});
  pnlSweepSummary::Extent e = s.extent(0, 10000);
  EXPECT_EQ(e.min, -5);
  EXPECT_EQ(e.minAt, 123);
  EXPECT_EQ(e.max, 7);
  EXPECT_EQ(e.maxAt, 4000);
  EXPECT_EQ(e.minAbs, 0);
  EXPECT_EQ(e.minAbsAt, 77);
  EXPECT_EQ(e.maxAbsAt(), 4000);
  pnlSweepSummary::Extent part = s.extent(130, 3999);
  EXPECT_EQ(part.min, 1);
  EXPECT_EQ(part.minAt, 130);
  EXPECT_FALSE(part.nan);
  y[5000] = std::nanf("");
  pnlSweepSummary h(gdmValues{nullptr, x.data(), 10000}, gdmValues{y.data(), nullptr, 10000});
  EXPECT_TRUE(h.extent(4500, 5500).nan);
  EXPECT_FALSE(h.extent(5001, 9000).nan);
  // Falling and unordered x.
  std::vector<double> down(x.rbegin(), x.rend());
  EXPECT_EQ(pnlSweepSummary(gdmValues{nullptr, down.data(), 10000}, gdmValues{y.data(), nullptr, 10000}).xOrder(), -1);
  down[10] = 1e9;
  EXPECT_EQ(pnlSweepSummary(gdmValues{nullptr, down.data(), 10000}, gdmValues{y.data(), nullptr, 10000}).xOrder(), 0);
}

// Any stretch's extremes, with the first point of each, are those of a scan of every point:
// on values with many ties (a few levels), a NaN now and then, stretches of every length.
TEST(DrawSummary, ExtentsAreThoseOfEveryPoint) {
  std::mt19937 rng(11);
  const int n = 300000;
  std::vector<float> y(n);
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) {
    x[static_cast<std::size_t>(i)] = i;
    y[static_cast<std::size_t>(i)] = static_cast<float>(static_cast<int>(rng() % 7) - 3) +
                                     (i % 50000 < 20000 ? 0.0f : 0.25f * static_cast<float>(i / 50000));
    if (rng() % 20011 == 0) y[static_cast<std::size_t>(i)] = NAN;
  }
  pnlSweepSummary s(gdmValues{nullptr, x.data(), n}, gdmValues{y.data(), nullptr, n});
  for (int k = 0; k < 400; ++k) {
    int64_t a = rng() % n, len = k % 4 == 0 ? rng() % 200 : k % 4 == 1 ? rng() % 5000 : rng() % 100000;
    int64_t b = std::min<int64_t>(n, a + len + 1);
    pnlSweepSummary::Extent want;
    for (int64_t i = a; i < b; ++i) want.add(y[static_cast<std::size_t>(i)], i);
    pnlSweepSummary::Extent got = s.extent(a, b);
    ASSERT_EQ(got.any, want.any) << a << " " << b;
    EXPECT_EQ(got.nan, want.nan) << a << " " << b;
    if (!want.any) continue;
    EXPECT_EQ(got.min, want.min);
    EXPECT_EQ(got.minAt, want.minAt) << a << " " << b;
    EXPECT_EQ(got.max, want.max);
    EXPECT_EQ(got.maxAt, want.maxAt) << a << " " << b;
    EXPECT_EQ(got.minAbs, want.minAbs);
    EXPECT_EQ(got.minAbsAt, want.minAbsAt) << a << " " << b;
  }
}

TEST(DrawGrid, LinesAtTickPositions) {
  kit::RecordingPort port;
  pnlAxisMap m = drawAreaAxisMap(0, 100, 0, 10, 0);
  drawAreaGridLines(port, {0, 5, 10}, m, kit::Rect{0, 0, 100, 50}, true);
  EXPECT_EQ(port.strokes(), 3);
  EXPECT_NE(port.text().find("moveto 50 0\nlineto 50 50"), std::string::npos);
  port.clear();
  drawAreaGridLines(port, {2.5}, drawAreaAxisMap(0, 50, 0, 5, 0), kit::Rect{0, 0, 100, 50}, false);
  EXPECT_NE(port.text().find("moveto 0 25\nlineto 100 25"), std::string::npos);
}

// The line worked out ahead (as the plot does on other threads) draws exactly what the
// direct drawing draws, symbols and end symbol included; where the line is not taken from
// the summary nothing is worked out ahead, and the direct drawing stands.
TEST(DrawRunsAhead, DrawTheSameAsTheDirectDrawing) {
  Curve c;
  for (int i = 0; i < 200000; ++i) {
    c.x.push_back(i / 2000.0);  // 0..100
    c.y.push_back(static_cast<float>(50 + 40 * std::sin(i * 0.0007) + 3 * std::sin(i * 0.9)));
  }
  for (int i = 70000; i < 70010; ++i) c.y[static_cast<std::size_t>(i)] = NAN;  // a hole lifts the pen
  pnlSweepSummary sum(c.xs(), c.ys());
  struct Case {
    double lo, hi;
    pnlCurveStyle style;
    bool everySegment;
  };
  pnlCurveStyle sym = withSymbols(5000);
  pnlCurveStyle dashed;
  dashed.dash = kit::Dash{{2, 3}, 0};
  for (const Case& k : {Case{0, 100, pnlCurveStyle{}, false}, Case{30, 40, sym, false}, Case{34.9, 35.1, {}, false},
                        Case{0, 100, dashed, false}, Case{10, 20, {}, true}}) {
    pnlPolylineParams p = pixels();
    p.everySegment = k.everySegment;
    p.x = drawAreaAxisMap(0, 100, k.lo, k.hi, 0);
    Capture direct, ahead;
    pnlPolylineStats ds = drawAreaPolyline(direct, c.xs(), c.ys(), p, k.style, &sum);
    pnlPolylineRuns runs = drawAreaPolylineRuns(c.xs(), c.ys(), p, k.style, &sum);
    EXPECT_EQ(runs.computed, !k.everySegment) << k.lo;
    pnlPolylineStats as = drawAreaPolyline(ahead, c.xs(), c.ys(), p, k.style, &sum, &runs);
    EXPECT_EQ(direct.runs, ahead.runs) << k.lo;
    EXPECT_EQ(direct.text(), ahead.text()) << k.lo;
    EXPECT_EQ(ds.strokes, as.strokes);
    EXPECT_EQ(ds.symbols, as.symbols);
    EXPECT_GT(ds.strokes, 0);
  }
}
