// The nearest-point search: the pruned search over monotonic x answers exactly what a scan
// of every point answers, in both snap modes, on rising and falling x, across gaps of NaN,
// on a log axis, and with a vertical constraint; ties go to the earlier point.
#include "panel/hit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct Sweep {
  std::vector<double> x;
  std::vector<float> y;
  pnlSweepSummary s;
  gdmValues xv() const { return gdmValues{nullptr, x.data(), static_cast<int64_t>(x.size())}; }
  gdmValues yv() const { return gdmValues{y.data(), nullptr, static_cast<int64_t>(y.size())}; }
  // Call this once x and y are filled: the summary describes the arrays as they stand, and later
  // growth may move their storage.
  void summarise() { s.build(xv(), yv()); }
};

struct HitCase {
  const char* name;
  int snap;
  bool falling, nans, logX;
  int points = 20000;
};
struct Nearest : ::testing::TestWithParam<HitCase> {};

TEST_P(Nearest, PrunedSearchMatchesTheFullScan) {
  const HitCase& c = GetParam();
  // A fixed seed gives the same noise and pointers on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  Sweep w;
  const int n = c.points;
  for (int i = 0; i < n; ++i) {
    // t runs from 1 to n or from n down to 1 and never reaches 0, so x keeps a finite logarithm
    // for the log axis. With 20000 points x spans 0.001 to 20, which is why that axis starts at
    // exponent -3.
    double t = c.falling ? n - i : i + 1;
    w.x.push_back(t * 1e-3);
    float v = static_cast<float>(std::sin(i * 0.01) + 0.3 * u(rng));
    // The first 40 of every 997 points are NaN, so the sweep also begins with a gap at index 0.
    if (c.nans && i % 997 < 40) v = NAN;
    w.y.push_back(v);
  }
  w.summarise();
  // Zero means unordered x, which would leave the search without the monotonic order its pruning
  // relies on.
  ASSERT_NE(w.s.xOrder(), 0);
  pnlAxisMap xm =
      c.logX ? drawAreaAxisMap(10, 600, -3, std::log10(n * 1e-3), 1) : drawAreaAxisMap(10, 600, 0, n * 1e-3, 0);
  pnlAxisMap ym = drawAreaAxisMap(5, 300, -1.5, 1.5, 0);
  for (int k = 0; k < 200; ++k) {
    pnlHitQuery q;
    q.px = 10 + 600 * u(rng);
    q.py = 5 + 300 * u(rng);
    q.snap = c.snap;
    pnlHit fast = pnlNearestInSweep(w.xv(), w.yv(), &w.s, xm, ym, q);
    pnlHit slow = pnlNearestInSweepNaive(w.xv(), w.yv(), xm, ym, q);
    ASSERT_EQ(fast.index, slow.index) << "pointer " << q.px << ", " << q.py;
    // Compared without a tolerance: both searches must reach the same values, not merely close
    // ones.
    EXPECT_EQ(fast.dist, slow.dist);
    EXPECT_EQ(fast.mx, slow.mx);
    EXPECT_EQ(fast.my, slow.my);
  }
}

INSTANTIATE_TEST_SUITE_P(Sweeps, Nearest,
                         ::testing::Values(HitCase{"DataPoints", 0, false, false, false},
                                           HitCase{"AlongSegments", 1, false, false, false},
                                           HitCase{"FallingX", 0, true, false, false},
                                           HitCase{"FallingXAlongSegments", 1, true, false, false},
                                           HitCase{"GapsOfNaN", 0, false, true, false},
                                           HitCase{"GapsOfNaNAlongSegments", 1, false, true, false},
                                           HitCase{"LogX", 0, false, false, true},
                                           // Several groups of super blocks, and dense noise whose
                                           // whole squared pixels tie often.
                                           HitCase{"DenseAcrossGroups", 0, false, false, false, 700000},
                                           HitCase{"DenseAcrossGroupsAlongSegments", 1, false, false, false, 700000},
                                           HitCase{"DenseFallingWithGaps", 0, true, true, false, 700000}),
                         [](const auto& info) { return std::string(info.param.name); });

// One pixel per data unit from the origin, so pixel distances can be read straight off the data.
pnlAxisMap unit() { return drawAreaAxisMap(0, 100, 0, 100, 0); }

TEST(NearestPoint, TheEarlierOfTwoEquallyNearPointsWins) {
  Sweep w;
  w.x = {0, 10, 20, 30};
  w.y = {0, 5, 5, 0};
  pnlHitQuery q;
  q.px = 15;
  q.py = 5;
  pnlHit h = pnlNearestInSweepNaive(w.xv(), w.yv(), unit(), unit(), q);
  // Points 1 and 2, at (10, 5) and (20, 5), both lie 5 pixels from the pointer at (15, 5); the
  // lower index wins, and its neighbours are 0 and 2.
  EXPECT_EQ(h.index, 1);
  EXPECT_EQ(h.prev, 0);
  EXPECT_EQ(h.next, 2);
}

TEST(NearestPoint, AlongASegmentTheProjectionIsAnswered) {
  Sweep w;
  w.x = {0, 10};
  w.y = {0, 10};
  pnlHitQuery q;
  q.px = 10;
  q.py = 0;
  q.snap = 1;
  pnlHit h = pnlNearestInSweepNaive(w.xv(), w.yv(), unit(), unit(), q);
  ASSERT_TRUE(h.found());
  EXPECT_DOUBLE_EQ(h.mx, 5);
  EXPECT_DOUBLE_EQ(h.my, 5);
  // The distance is in squared pixels: from (10, 0) to (5, 5) it is 25 + 25.
  EXPECT_DOUBLE_EQ(h.dist, 50);
}

TEST(NearestPoint, AVerticalConstraintInterpolatesOnTheLine) {
  Sweep w;
  for (int i = 0; i < 1000; ++i) {
    w.x.push_back(i);
    w.y.push_back(static_cast<float>(i % 2 ? 10 : 0));
  }
  w.summarise();
  pnlHitQuery q;
  q.px = 3;
  q.py = 2;
  q.snap = 1;
  // The held x lies a quarter of the way from point 500 (y 0) to point 501 (y 10), so the line
  // gives 2.5. The pointer at pixel 3 is far away, yet the constraint decides the segment.
  double v = 500.25;
  q.xConstraint = &v;
  pnlHit h = pnlNearestInSweep(w.xv(), w.yv(), &w.s, drawAreaAxisMap(0, 1000, 0, 1000, 0), unit(), q);
  ASSERT_TRUE(h.found());
  EXPECT_EQ(h.mx, v);
  EXPECT_FLOAT_EQ(h.my, 2.5);
  EXPECT_EQ(h.prev, 500);
  // A horizontal segment on the held level answers its point nearest to the pointer.
  Sweep flat;
  flat.x = {0, 100};
  flat.y = {4, 4};
  double level = 4;
  pnlHitQuery qy;
  qy.px = 30;
  qy.py = 0;
  qy.snap = 1;
  qy.yConstraint = &level;
  // Both ends have y 4, so the level alone cannot single out an x; the pointer's x of 30 settles
  // it.
  pnlHit f = pnlNearestInSweepNaive(flat.xv(), flat.yv(), unit(), unit(), qy);
  EXPECT_EQ(f.mx, 30);
  EXPECT_EQ(f.my, 4);
}

TEST(NearestPoint, NothingToFindInAnEmptyOrAllNaNSweep) {
  Sweep w;
  pnlHitQuery q;
  EXPECT_FALSE(pnlNearestInSweepNaive(w.xv(), w.yv(), unit(), unit(), q).found());
  w.x = {1, 2};
  w.y = {NAN, NAN};
  // Snapping along segments must find nothing either, since the only segment has NaN at both ends.
  q.snap = 1;
  EXPECT_FALSE(pnlNearestInSweepNaive(w.xv(), w.yv(), unit(), unit(), q).found());
}

}  // namespace
