// Curves drawn from the min/max summary give the same pixels as every segment drawn
// through the port: random, sawtooth, NaN-holed, log-axis, falling and zoomed curves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/app.h"
#include "kit/image.h"
#include "kit/image_port.h"
#include "kit/testing.h"
#include "panel/draw.h"
#include "panel/summary.h"

namespace {

// The views returned by xs and ys point into the vectors, so they are valid only while the Data
// lives and nothing more is pushed. x is handed over as doubles and y as floats, each in its own
// pointer with the other one null.
struct Data {
  std::vector<double> x;
  std::vector<float> y;
  gdmValues xs() const { return gdmValues{nullptr, x.data(), static_cast<int64_t>(x.size())}; }
  gdmValues ys() const { return gdmValues{y.data(), nullptr, static_cast<int64_t>(y.size())}; }
};

// A shift-and-xor generator with a fixed start gives the same curve on every run, so a failure can
// be repeated. The state must not be zero, since it would then stay zero. The upper 53 bits
// divided by 2^53 give a value from 0 up to but not including 1.
struct Rng {
  std::uint64_t s = 0x9e3779b97f4a7c15ull;
  double next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<double>(s >> 11) / 9007199254740992.0;
  }
};

struct ExactCase {
  const char* name;
  int points;
  std::function<void(Data&, int)> make;
  double x0 = 0, x1 = 1;  // the x range shown, as a share of the data's
  double y0 = -1.2, y1 = 1.2;
  int ytype = 0;
  bool monotonic = false;
  double width = 0;  // line width
  int fewer = 20;    // the summary reads at least this many times fewer values
  int xtype = 0;
};

class CurveExactness : public testing::TestWithParam<ExactCase> {
 protected:
  void SetUp() override { kit::test::app(); }
};

constexpr int kW = 400, kH = 200;

// Both pictures come from this one function and differ only in whether the summary is used, so a
// differing pixel can come only from that choice.
kit::Image draw(const Data& d, const ExactCase& c, bool summary, pnlPolylineStats* stats = nullptr) {
  kit::Image img(kW, kH, false);
  img.fill(kit::colors::white);
  kit::ImagePort port(img);
  kit::Rect area{5, 5, kW - 10, kH - 10};
  port.clipRect(area);
  port.setLineWidth(c.width);
  double lo = d.x.front(), hi = d.x.back();
  // The falling curve has its largest x first, and the shares x0 and x1 are counted from the lower
  // end.
  if (lo > hi) std::swap(lo, hi);
  double span = hi - lo;
  pnlPolylineParams p;
  if (c.xtype == 1) {
    // On a logarithmic x axis the range is made of exponents of magnitudes. For x from -1e9 to -1
    // these run from 9 down to 0, so they are swapped as well.
    double a = std::log10(std::fabs(d.x.front())), b = std::log10(std::fabs(d.x.back()));
    if (a > b) std::swap(a, b);
    p.x = drawAreaAxisMap(area.x, area.width, a + c.x0 * (b - a), a + c.x1 * (b - a), 1);
  } else {
    p.x = drawAreaAxisMap(area.x, area.width, lo + c.x0 * span, lo + c.x1 * span, 0);
  }
  // With a logarithmic y axis y0 and y1 are exponents, such as -7 to 4.
  p.y = drawAreaAxisMap(area.y, area.height, c.y0, c.y1, c.ytype);
  p.clip = area;
  p.monotonic = c.monotonic;
  p.everySegment = !summary;
  pnlCurveStyle style;
  pnlSweepSummary sum(d.xs(), d.ys());
  pnlPolylineStats st = drawAreaPolyline(port, d.xs(), d.ys(), p, style, summary ? &sum : nullptr);
  if (stats) *stats = st;
  port.end();
  return img;
}

int differing(const kit::Image& a, const kit::Image& b) {
  int n = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      n += !(a.pixel(x, y) == b.pixel(x, y));
    }
  return n;
}

int inked(const kit::Image& a) {
  int n = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) n += !(a.pixel(x, y) == kit::colors::white);
  return n;
}

}  // namespace

TEST_P(CurveExactness, SummaryDrawsTheSamePixelsAsEverySegment) {
  const ExactCase& c = GetParam();
  Data d;
  c.make(d, c.points);
  pnlPolylineStats fast, slow;
  kit::Image every = draw(d, c, false, &slow), merged = draw(d, c, true, &fast);
  EXPECT_EQ(differing(every, merged), 0);
  // Two blank images would also be equal, so the curve must have left some ink.
  EXPECT_GT(inked(every), 100);
  if (differing(every, merged) != 0) {
    every.savePng(std::string("exact_") + c.name + "_every.png");
    merged.savePng(std::string("exact_") + c.name + "_merged.png");
  }
  // The summary reads far fewer values than the walk once points outnumber the pixels.
  if (c.points >= 100000) {
    // With a factor of 20, a walk that read 1,000,000 values would allow the summary fewer than
    // 50,000.
    EXPECT_LT(fast.pointsRead * c.fewer, slow.pointsRead) << fast.pointsRead << " vs " << slow.pointsRead;
  }
}

namespace {

void randomWalk(Data& d, int n) {
  Rng r;
  for (int i = 0; i < n; ++i) {
    d.x.push_back(i * 1e-6);
    d.y.push_back(static_cast<float>(std::sin(i * 6e-5) * 0.6 + (r.next() - 0.5) * 0.8));
  }
}

// The period of 997 points does not line up with the pixel columns, which hold about 769 of the
// 300,000 points each, so the extremes and the drop fall at a different place from column to
// column.
void sawtooth(Data& d, int n) {
  for (int i = 0; i < n; ++i) {
    d.x.push_back(i);
    d.y.push_back(static_cast<float>((i % 997) / 997.0 * 2 - 1));
  }
}

void holes(Data& d, int n) {
  Rng r;
  const float nan = std::nanf("");
  for (int i = 0; i < n; ++i) {
    d.x.push_back(i);
    // Blocks of 5000 points, the first from 15,000 to 19,999 and then one in every seven, leave
    // wide gaps. The random part adds single missing points that fall inside a pixel column.
    bool hole = (i / 5000) % 7 == 3 || r.next() < 0.001;
    d.y.push_back(hole ? nan : static_cast<float>(std::cos(i * 1e-4) + (r.next() - 0.5) * 0.2));
  }
}

void logValues(Data& d, int n) {
  Rng r;
  for (int i = 0; i < n; ++i) {
    d.x.push_back(i);
    // The magnitudes spread evenly over the decades from 1e-6 to 1e3, and about half the values
    // are negative.
    double v = std::pow(10.0, -6 + 9 * r.next()) * (r.next() < 0.5 ? -1 : 1);
    if (i % 1000 == 0) v = 0;  // zeros sit at the floor exponent
    d.y.push_back(static_cast<float>(v));
  }
}

void falling(Data& d, int n) {
  Rng r;
  for (int i = 0; i < n; ++i) {
    d.x.push_back(n - i);
    d.y.push_back(static_cast<float>(std::sin(i * 1e-4) + (r.next() - 0.5) * 0.3));
  }
}

void outliers(Data& d, int n) {
  Rng r;
  for (int i = 0; i < n; ++i) {
    d.x.push_back(i);
    double v = (r.next() - 0.5);
    if (i % 777 == 0) v = 1e9;  // far beyond ten heights
    // At i = 0 both conditions hold and the later one wins, so the curve starts at -1e7.
    if (i % 1333 == 0) v = -1e7;
    d.y.push_back(static_cast<float>(v));
  }
}

// With 150 points on 390 pixels there are fewer points than columns, so there is little for a
// summary to merge.
void sparse(Data& d, int n) {
  Rng r;
  for (int i = 0; i < n; ++i) {
    d.x.push_back(i * 3.7);
    d.y.push_back(static_cast<float>(r.next() * 2 - 1));
  }
}

void steps(Data& d, int n) {
  // Digital: long flat runs and vertical edges at equal x.
  for (int i = 0; i < n; ++i) {
    // The integer division gives each x to two neighbouring points. At x = 4999 the first is still
    // at level 0 and the second already at 1, which draws the vertical edge.
    double t = i / 2;
    d.x.push_back(t);
    d.y.push_back(static_cast<float>(((i + 1) / 2 / 5000) % 2));
  }
}

void logFrequency(Data& d, int n) {
  Rng r;
  for (int i = 0; i < n; ++i) {
    d.x.push_back(std::pow(10.0, 9.0 * i / n));
    d.y.push_back(static_cast<float>(std::sin(i * 1e-4) + (r.next() - 0.5) * 0.3));
  }
}

void negativeLogX(Data& d, int n) {
  logFrequency(d, n);
  // Reversing before negating keeps x rising while the magnitudes fall, and the y values stay in
  // their order.
  std::reverse(d.x.begin(), d.x.end());
  for (double& x : d.x) x = -x;  // -1e9 .. -1, rising
}

}  // namespace

// Arguments are positional, so cases that need a late field spell out the defaults before it, as
// the 20 before the final xtype of 1. The curve with holes asks for only a threefold saving.
INSTANTIATE_TEST_SUITE_P(
    Curves, CurveExactness,
    testing::Values(ExactCase{"Random", 1000000, randomWalk}, ExactCase{"Sawtooth", 300000, sawtooth},
                    ExactCase{"NaNHoles", 200000, holes, 0, 1, -1.2, 1.2, 0, false, 0, 3},
                    ExactCase{"LogAxis", 200000, logValues, 0, 1, -7, 4, 1}, ExactCase{"Falling", 200000, falling},
                    ExactCase{"ZoomedToOnePercent", 1000000, randomWalk, 0.4, 0.41},
                    ExactCase{"ZoomedMonotonic", 300000, sawtooth, 0.2, 0.3, -1.2, 1.2, 0, true},
                    ExactCase{"Outliers", 200000, outliers}, ExactCase{"Sparse", 150, sparse},
                    ExactCase{"DigitalSteps", 200000, steps, 0, 1, -0.2, 1.2},
                    ExactCase{"WideLine", 200000, randomWalk, 0, 1, -1.2, 1.2, 0, false, 2},
                    ExactCase{"LogFrequency", 300000, logFrequency, 0, 1, -1.6, 1.6, 0, false, 0, 20, 1},
                    ExactCase{"NegativeXOnALogAxis", 300000, negativeLogX, 0, 1, -1.6, 1.6, 0, false, 0, 20, 1}),
    [](const testing::TestParamInfo<ExactCase>& i) { return std::string(i.param.name); });
