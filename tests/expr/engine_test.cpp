// The engine on signal nodes: grid choice, shapes, faults, slopes, spectra, the conditional.
#include "expr/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "expr/memfile.h"
#include "expr/numeric.h"
#include "expr/tree.h"

using namespace exprtest;

namespace {

std::vector<float> col(const gdmNode& n, int sweep = 0) {
  gdmValues v = n.values(sweep);
  std::vector<float> out;
  for (int64_t i = 0; i < v.n; ++i) out.push_back(float(v[i]));
  return out;
}

// The reference a tree writes for a whole node of design 0.
std::string ref(const gdmNode* n) {
  return "node(\"D0\",\"A" + std::to_string(n->dataSet()->analysisNumber()) + "\",\"" + n->displayName() + "\")";
}

std::vector<float> fn(const std::vector<double>& x, double (*f)(double)) {
  std::vector<float> v;
  for (double t : x) v.push_back(float(f(t)));
  return v;
}

class ExprEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    exprErrorTake();
    // A0: 100 points, x = 0..99; A1: 200 points, x = 0..99.5 (another data set, finer grid).
    auto x0 = ramp(100), x1 = ramp(200, 0.5);
    a0 = memDataSet(0, {{x0},
                        {{"lin", {fn(x0, [](double t) { return t; })}},
                         {"two", {fn(x0, [](double t) { return 2 * t + 1; })}},
                         {"zeroAt5", {fn(x0, [](double t) { return t - 5; })}}},
                        {}});
    a1 = memDataSet(1, {{x1}, {{"sq", {fn(x1, [](double t) { return t * t; })}}}, {}});
    // A2: two sweeps with an outer parameter R = 10, 20.
    auto xs = ramp(4);
    a2 = memDataSet(2, {{xs, xs}, {{"w", {{0, 1, 2, 3}, {10, 11, 12, 13}}}}, {10, 20}});
    lin = memNode(*a0, "lin");
    two = memNode(*a0, "two");
    sq = memNode(*a1, "sq");
    ASSERT_TRUE(lin && two && sq);
  }
  void TearDown() override { exprErrorTake(); }

  std::unique_ptr<GdmDataSet> a0, a1, a2;
  gdmNode *lin = nullptr, *two = nullptr, *sq = nullptr;
};

TEST_F(ExprEngine, SameGridIsPointByPoint) {
  ExprLayout layout = ExprLayout::B;
  gdmNodePtr r = exprApplyBinaryNodes(exprRowAdd, lin, two, &layout);
  ASSERT_TRUE(r);
  EXPECT_EQ(layout, ExprLayout::A);
  EXPECT_EQ(r->values(0).n, 100);
  EXPECT_EQ(r->xSource(), lin->xSource());
  for (int i = 0; i < 100; ++i) EXPECT_EQ(col(*r)[size_t(i)], float(3 * i + 1));
  EXPECT_EQ(r->name().rfind("computed", 0), 0u);
  EXPECT_EQ(r->shape(), gdmShapeCurves);
  EXPECT_DOUBLE_EQ(r->maxValue(), 298);
}

TEST_F(ExprEngine, DifferentGridsTakeTheOperandWithMorePoints) {
  for (bool sqFirst : {false, true}) {
    SCOPED_TRACE(sqFirst);
    ExprLayout layout;
    gdmNodePtr r = sqFirst ? exprApplyBinaryNodes(exprRowSub, sq, lin, &layout)
                           : exprApplyBinaryNodes(exprRowSub, lin, sq, &layout);
    ASSERT_TRUE(r);
    EXPECT_EQ(layout, sqFirst ? ExprLayout::A : ExprLayout::B);
    EXPECT_EQ(r->dataSet(), a1.get());
    EXPECT_EQ(r->xSource(), sq->xSource());  // drawn against the grid it was computed on
    ASSERT_EQ(r->values(0).n, 200);
    for (int i = 0; i < 200; ++i) {
      double t = 0.5 * i, want = sqFirst ? t * t - t : t - t * t;
      EXPECT_NEAR(col(*r)[size_t(i)], want, 1e-3 * (1 + std::fabs(want))) << i;
    }
  }
}

// Results take their extremes while they are made, block by block: they must equal one pass
// over the finished values, NaN skipped and the first of equal extremes (-0 before 0) kept.
TEST_F(ExprEngine, RangesTakenWithTheValuesEqualOnePass) {
  const size_t n = 7000;  // several blocks; the first all NaN
  auto x = ramp(n), xShift = ramp(n, 1.0, 0.25);
  std::vector<float> y(n), zero(n, 0.0f);
  for (size_t i = 0; i < n; ++i) y[i] = i < 2100 ? NAN : float(std::sin(0.01 * double(i)) * 3);
  y[2500] = -0.0f;
  y[4100] = -7.5f;  // the minimum, in a later block
  y[6999] = NAN;
  auto ds = memDataSet(10, {{x}, {{"y", {y}}, {"z", {zero}}}, {}});
  auto other = memDataSet(11, {{xShift}, {{"z", {zero}}}, {}});
  auto small = memDataSet(12, {{ramp(5)}, {{"z", {std::vector<float>(5, 0.0f)}}}, {}});
  gdmNode* yn = memNode(*ds, "y");
  for (gdmNode* b : {memNode(*ds, "z"), memNode(*other, "z"), memNode(*small, "z")}) {
    for (int row : {exprRowAdd, exprRowMul, exprRowMax}) {
      SCOPED_TRACE(row);
      gdmNodePtr r = exprApplyBinaryNodes(row, yn, b);
      ASSERT_TRUE(r);
      gdmRange got = r->range(0), want = gdmComputeRange(r->values(0));
      EXPECT_EQ(got.valid, want.valid);
      EXPECT_EQ(got.min, want.min);
      EXPECT_EQ(std::signbit(got.min), std::signbit(want.min));
      EXPECT_EQ(got.max, want.max);
      EXPECT_EQ(got.minMag, want.minMag);
      EXPECT_EQ(got.maxMag, want.maxMag);
    }
  }
}

// Long arrays are computed in chunks over the CPUs: every value must be the one a single walk
// gives (exprInterpValue at the point's x), and the ranges those of one pass.
TEST_F(ExprEngine, ChunkedInterpolationEqualsOneWalk) {
  const size_t n = 700'000, on = 400'000;  // several chunks, each starting mid-sweep
  auto x = ramp(n, 1e-3);
  std::vector<double> ox(on);
  for (size_t i = 0; i < on; ++i) ox[i] = 700.0 * std::pow(double(i) / double(on - 1), 1.5) - 0.01;
  ox[1000] = ox[999];  // a repeated x: the line through its bracket
  std::vector<float> y(n), oy(on);
  for (size_t i = 0; i < n; ++i) y[i] = i > 600'000 && i < 620'000 ? NAN : float(std::cos(1e-4 * double(i)));
  for (size_t i = 0; i < on; ++i) oy[i] = float(std::sin(3e-5 * double(i)) * 2);
  auto ds = memDataSet(13, {{x}, {{"y", {y}}}, {}});
  auto other = memDataSet(14, {{ox}, {{"o", {oy}}}, {}});
  gdmNodePtr r = exprApplyBinaryNodes(exprRowSub, memNode(*ds, "y"), memNode(*other, "o"));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->values(0).n, int64_t(n));
  const float* got = r->values(0).f;
  size_t wrong = 0;
  for (size_t i = 0; i < n; ++i) {
    float want = float(double(y[i]) - exprInterpValue(ox.data(), oy.data(), on, x[i], true));
    if (!(got[i] == want || (std::isnan(got[i]) && std::isnan(want))) && wrong++ < 5)
      ADD_FAILURE() << "point " << i << ": " << got[i] << " against " << want;
  }
  EXPECT_EQ(wrong, 0u);
  gdmRange range = r->range(0), once = gdmComputeRange(r->values(0));
  EXPECT_EQ(range.valid, once.valid);
  EXPECT_EQ(range.min, once.min);
  EXPECT_EQ(range.max, once.max);
  EXPECT_EQ(range.minMag, once.minMag);
  EXPECT_EQ(range.maxMag, once.maxMag);
}

// Long curves on one grid are computed in chunks too: each value is the operation on its two
// points, and the ranges those of one pass (a NaN stretch, -0 and the extremes in late chunks).
TEST_F(ExprEngine, ChunkedPointwiseEqualsOnePass) {
  const size_t n = 700'000;
  auto x = ramp(n, 1e-3);
  std::vector<float> y(n), z(n);
  for (size_t i = 0; i < n; ++i) {
    y[i] = i < 90'000 ? NAN : float(std::sin(1e-4 * double(i)));
    z[i] = float(std::cos(3e-5 * double(i)) * 0.5);
  }
  y[300'000] = -0.0f;
  z[300'000] = 0.0f;
  y[650'001] = -9.0f;  // the minimum, in the last chunk
  y[650'002] = 9.0f;   // the maximum next to it
  auto ds = memDataSet(15, {{x}, {{"y", {y}}, {"z", {z}}}, {}});
  for (int row : {exprRowAdd, exprRowMul}) {
    SCOPED_TRACE(row);
    gdmNodePtr r = exprApplyBinaryNodes(row, memNode(*ds, "y"), memNode(*ds, "z"));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->values(0).n, int64_t(n));
    const float* got = r->values(0).f;
    size_t wrong = 0;
    for (size_t i = 0; i < n; ++i) {
      double a = y[i], b = z[i];
      float want = float(row == exprRowAdd ? a + b : a * b);
      if (!(got[i] == want || (std::isnan(got[i]) && std::isnan(want))) && wrong++ < 5)
        ADD_FAILURE() << "point " << i << ": " << got[i] << " against " << want;
    }
    EXPECT_EQ(wrong, 0u);
    gdmRange range = r->range(0), pass = gdmComputeRange(r->values(0));
    EXPECT_EQ(range.valid, pass.valid);
    EXPECT_EQ(range.min, pass.min);
    EXPECT_EQ(std::signbit(range.min), std::signbit(pass.min));
    EXPECT_EQ(range.max, pass.max);
    EXPECT_EQ(range.minMag, pass.minMag);
    EXPECT_EQ(range.maxMag, pass.maxMag);
  }
}

TEST_F(ExprEngine, TakeValuesRangedRefusesArraysOfOtherCounts) {
  gdmNodePtr r = gdmNode::makeNamed(a0.get(), gdmShapeCurves, "ranged");
  gdmRange given;
  given.min = -1;
  given.max = 2;
  given.valid = 100;
  EXPECT_FALSE(r->takeValuesRanged({std::vector<float>(99)}, {given}));              // a point short
  EXPECT_FALSE(r->takeValuesRanged({std::vector<float>(100)}, {}));                  // no range
  EXPECT_FALSE(r->takeValuesRanged({std::vector<float>(100), {}}, {given, given}));  // a sweep too many
  EXPECT_FALSE(r->loaded());
  ASSERT_TRUE(r->takeValuesRanged({std::vector<float>(100, 1.0f)}, {given}));
  EXPECT_TRUE(r->loaded());
  EXPECT_EQ(r->values(0).n, 100);
  EXPECT_EQ(r->range(0).min, -1);  // as given, not recomputed
  EXPECT_EQ(r->maxValue(), 2);
}

TEST_F(ExprEngine, DivisionByANodeHoldingZeroLeavesNoNode) {
  int64_t before = gdmNode::liveCount();
  gdmNodePtr r = exprApplyBinaryNodes(exprRowDivide, lin, memNode(*a0, "zeroAt5"));
  EXPECT_FALSE(r);
  EXPECT_EQ(exprErrorMessage(), "Trying to divide by zero.");
  EXPECT_EQ(gdmNode::liveCount(), before);
  exprErrorTake();
  // The same with a fault in a unary loop.
  EXPECT_FALSE(exprApplyUnaryNode(exprRowSqrt, memNode(*a0, "zeroAt5")));
  EXPECT_EQ(exprErrorMessage(), "Negative value in square root function.");
  EXPECT_EQ(gdmNode::liveCount(), before);
}

TEST_F(ExprEngine, EveryOperatorOnNodes) {
  for (int row = 0; row < exprBinaryRowCount; ++row) {
    SCOPED_TRACE(exprBinaryOps[row].name);
    gdmNodePtr r = exprApplyBinaryNodes(row, lin, two);  // two > 0 everywhere: no faults
    ASSERT_TRUE(r) << exprErrorMessage();
    auto got = col(*r), a = col(*lin), b = col(*two);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], float(exprBinaryFunction(row)(a[i], b[i]))) << i;
    auto* tree = dynamic_cast<const ExprTreeBinary*>(r->expression());
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->name(), exprBinaryOps[row].name);
  }
  for (int row = 0; row < exprUnaryRowCount; ++row) {
    SCOPED_TRACE(exprUnaryOps[row].name);
    gdmNodePtr r = exprApplyUnaryNode(row, two);
    ASSERT_TRUE(r) << exprErrorMessage();
    auto got = col(*r), a = col(*two);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], float(exprUnaryFunction(row)(a[i]))) << i;
    EXPECT_EQ(exprHistoryText(*r->expression()), std::string(exprUnaryOps[row].name) + "(" + ref(two) + ")");
  }
}

TEST_F(ExprEngine, ConstantsKeepTheOperandOrder) {
  gdmNodePtr c = exprConstantNode(a0.get(), 100);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->shape(), gdmShapeSingle);
  EXPECT_EQ(c->kind(), gdmKindScalarResult);
  ExprLayout layout;
  gdmNodePtr left = exprApplyBinaryNodes(exprRowSub, c.get(), lin, &layout);
  ASSERT_TRUE(left);
  EXPECT_EQ(layout, ExprLayout::B);
  EXPECT_EQ(col(*left)[3], 97);
  gdmNodePtr right = exprApplyBinaryNodes(exprRowSub, lin, c.get());
  EXPECT_EQ(col(*right)[3], -97);
  EXPECT_EQ(exprHistoryText(*left->expression()), "100-" + ref(lin));
  EXPECT_EQ(exprHistoryText(*right->expression()), ref(lin) + "-100");
  // Constant with constant: a one-value result.
  gdmNodePtr cc = exprApplyBinaryNodes(exprRowMul, c.get(), c.get());
  ASSERT_TRUE(cc);
  EXPECT_EQ(col(*cc), std::vector<float>{10000});
}

TEST_F(ExprEngine, ShapeRules) {
  gdmNode* w = memNode(*a2, "w");
  ASSERT_TRUE(w);
  gdmNode* slice = w->sweepNode(1);
  ASSERT_TRUE(slice);
  // A one-sweep node with a whole node, and whole nodes of different sweep counts.
  EXPECT_FALSE(exprApplyBinaryNodes(exprRowAdd, slice, w));
  EXPECT_EQ(exprErrorMessage(), "No interpolation available");
  exprErrorTake();
  EXPECT_FALSE(exprApplyBinaryNodes(exprRowAdd, lin, w));
  EXPECT_EQ(exprErrorMessage(), "No interpolation available");
  exprErrorTake();
  // A slice with a slice of another sweep: on the first one's points.
  gdmNodePtr ss = exprApplyBinaryNodes(exprRowSub, slice, w->sweepNode(0));
  ASSERT_TRUE(ss) << exprErrorMessage();
  EXPECT_EQ(ss->shape(), gdmShapeSweepSlice);
  EXPECT_EQ(ss->sweepIndex(), 1);
  EXPECT_EQ(col(*ss), (std::vector<float>{10, 10, 10, 10}));
  // A whole node with its outer-sweep parameter (one value per sweep).
  gdmNode* r = memNode(*a2, "R");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->shape(), gdmShapePerSweep);
  gdmNodePtr wr = exprApplyBinaryNodes(exprRowAdd, w, r);
  ASSERT_TRUE(wr) << exprErrorMessage();
  EXPECT_EQ(col(*wr, 0), (std::vector<float>{10, 11, 12, 13}));
  EXPECT_EQ(col(*wr, 1), (std::vector<float>{30, 31, 32, 33}));
  // Per-sweep values with per-sweep values: value by value.
  gdmNodePtr rr = exprApplyBinaryNodes(exprRowMul, r, r);
  ASSERT_TRUE(rr);
  EXPECT_EQ(rr->shape(), gdmShapePerSweep);
  EXPECT_EQ(col(*rr, 1), std::vector<float>{400});
}

TEST_F(ExprEngine, InterpolationAtANodesX) {
  EXPECT_NEAR(exprInterpValueAt(*sq, nullptr, 0, 3.25), 3.25 * 3.25, 1e-9);
  gdmNode* r = memNode(*a2, "R");
  EXPECT_EQ(exprInterpValueAt(*r, nullptr, 1, 123), 20);
}

TEST_F(ExprEngine, DerivativeAndIntegral) {
  auto x = ramp(4);
  auto ds =
      memDataSet(5, {{x, x}, {{"p", {{0, 1, 4, 9}, {0, 1, 4, 9}}}, {"one", {{1, 1, 1, 1}, {1, 1, 1, 1}}}}, {1, 2}});
  gdmNode* p = memNode(*ds, "p");
  gdmNodePtr d = exprDerivative(p, ds->independentNode());
  ASSERT_TRUE(d) << exprErrorMessage();
  EXPECT_EQ(col(*d, 1), (std::vector<float>{1, 2, 4, 5}));
  EXPECT_EQ(exprHistoryText(*d->expression()), "derivative(" + ref(p) + ")");
  gdmNodePtr ds1 = exprDerivative(p->sweepNode(1), ds->independentNode());
  ASSERT_TRUE(ds1);
  EXPECT_EQ(col(*ds1), (std::vector<float>{1, 2, 4, 5}));  // central differences of x^2 are exact
  gdmNodePtr i = exprIntegral(memNode(*ds, "one"), ds->independentNode());
  ASSERT_TRUE(i);
  EXPECT_EQ(col(*i, 0), (std::vector<float>{0, 1, 2, 3}));
  EXPECT_EQ(exprHistoryText(*i->expression()), "integral(" + ref(memNode(*ds, "one")) + ")");

  EXPECT_FALSE(exprDerivative(memNode(*ds, "R"), ds->independentNode()));
  EXPECT_EQ(exprErrorMessage(), "Cannot take the derivative of a constant node.");
  EXPECT_FALSE(exprIntegral(memNode(*ds, "R"), ds->independentNode()));
  EXPECT_EQ(exprErrorMessage(), "Cannot take the integral of a constant node.");
  EXPECT_FALSE(exprDerivative(p, a0->independentNode()));
  EXPECT_EQ(exprErrorMessage(), "Derivative internal error.");
  EXPECT_FALSE(exprIntegral(p, nullptr));
  EXPECT_EQ(exprErrorMessage(), "Integral internal error.");
  // Descending x is refused for slopes.
  auto down = memDataSet(6, {{{3, 2, 1, 0}}, {{"q", {{0, 1, 2, 3}}}}, {}});
  EXPECT_FALSE(exprDerivative(memNode(*down, "q"), down->independentNode()));
  EXPECT_EQ(exprErrorMessage(), "Independent vector not ascending");
}

TEST_F(ExprEngine, FftOfACosineAndItsFrequencyAxis) {
  // 64 points over 1 ms: a cosine at 3 kHz is bin 3 of a 1 ms span.
  const double T = 1e-3;
  auto x = ramp(65, T / 64);
  std::vector<float> y;
  for (double t : x) y.push_back(float(std::cos(2 * std::numbers::pi * 3000 * t)));
  auto ds = memDataSet(7, {{x}, {{"c", {y}}}, {}});
  gdmNode* c = memNode(*ds, "c");
  ExprFftNodes f = exprNodeFft(c, ds->independentNode(), "rect", 3, 0, T, 32);  // f = 32, N = 64
  ASSERT_TRUE(f.re && f.im) << exprErrorMessage();
  auto re = col(*f.re), im = col(*f.im);
  ASSERT_EQ(re.size(), 65u);
  for (size_t k = 0; k < 32; ++k) EXPECT_NEAR(std::hypot(re[k], im[k]), k == 3 ? 0.5 : 0, 2e-3) << k;
  for (size_t k = 32; k < 65; ++k) EXPECT_EQ(re[k], re[31]);  // past the last bin: the last bin again
  EXPECT_EQ(exprHistoryText(*f.re->expression()), "rfft(" + ref(c) + ")");
  EXPECT_EQ(exprHistoryText(*f.im->expression()), "ifft(" + ref(c) + ")");

  gdmNodePtr axis = exprFourierIndependent(c, 0, T, 32);
  ASSERT_TRUE(axis);
  auto fx = col(*axis);
  for (size_t k = 0; k < 32; ++k) EXPECT_FLOAT_EQ(fx[k], float(1000.0 * double(k)));
  EXPECT_FLOAT_EQ(fx[32], float(31000 + 1));  // just past the last bin, still ascending
  for (size_t k = 33; k < 65; ++k) EXPECT_GT(fx[k], fx[k - 1]);
}

// A long spectrum is sampled, transformed and split in chunks over the CPUs: it must be the
// serial transform of the same samples, bin for bin.
TEST_F(ExprEngine, ChunkedFftEqualsTheSerialTransform) {
  const size_t N = size_t(1) << 20, f = N / 2;
  auto x = ramp(N, 1e-9);
  std::vector<float> y(N);
  for (size_t i = 0; i < N; ++i) y[i] = float(std::sin(0.002 * double(i)) + 0.25 * std::cos(0.7 * double(i)));
  auto ds = memDataSet(15, {{x}, {{"s", {y}}}, {}});
  gdmNode* s = memNode(*ds, "s");
  ExprFftNodes got = exprNodeFft(s, nullptr, "hann", 3, 0, double(N) * 1e-9, long(f));
  ASSERT_TRUE(got.re && got.im);
  std::vector<double> samples(y.begin(), y.end()), re, im;
  exprFftWindow(N, samples.data(), "hann", 3);
  exprFftReal(samples, re, im);
  ASSERT_EQ(got.re->values(0).n, int64_t(N));
  size_t wrong = 0;
  for (size_t k = 0; k < N; ++k) {
    size_t bin = std::min(k, f - 1);  // points past the last bin repeat it
    float wr = float(re[bin] / double(N)), wi = float(im[bin] / double(N));
    if ((got.re->values(0).f[k] != wr || got.im->values(0).f[k] != wi) && wrong++ < 5)
      ADD_FAILURE() << "point " << k << ": " << got.re->values(0).f[k] << " " << got.im->values(0).f[k] << " against "
                    << wr << " " << wi;
  }
  EXPECT_EQ(wrong, 0u);
}

// The spectrum of a node against the plain path: the node sampled point by point at its x,
// windowed, the real transform of the samples, scaled and stored as float; the magnitude and
// the single parts are those parts as stored, with the ranges one pass takes over them.
struct SpectrumCase {
  const char* what;
  size_t nodePoints;
  long points;
  const char* window;
  bool unevenX;
};

class ExprSpectrum : public ::testing::TestWithParam<SpectrumCase> {};

TEST_P(ExprSpectrum, EqualsThePlainPathAndItsParts) {
  const SpectrumCase& c = GetParam();
  std::vector<double> x(c.nodePoints);
  std::vector<float> y(c.nodePoints);
  for (size_t i = 0; i < x.size(); ++i) {
    x[i] = double(i) + (c.unevenX ? 0.3 * std::sin(double(i)) : 0.0);
    y[i] = float(std::sin(0.05 * double(i)) + 0.2 * std::cos(0.9 * double(i)));
  }
  auto ds = memDataSet(16, {{x}, {{"s", {y}}}, {}});
  gdmNode* s = memNode(*ds, "s");
  const double from = 0.5, to = x.back() - 0.25;
  ExprFftNodes both = exprNodeFft(s, nullptr, c.window, 3, from, to, c.points);
  ASSERT_TRUE(both.re && both.im) << exprErrorMessage();

  size_t f = size_t(exprFftHalfSize(c.points)), N = 2 * f;
  std::vector<double> samples(N), re, im;
  for (size_t j = 0; j < N; ++j)
    samples[j] = exprInterpValueAt(*s, nullptr, 0, from + double(j) * ((to - from) / double(N)));
  exprFftWindow(N, samples.data(), c.window, 3);
  exprFftReal(samples, re, im);
  auto gotRe = col(*both.re), gotIm = col(*both.im);
  ASSERT_EQ(gotRe.size(), c.nodePoints);
  for (size_t k = 0; k < gotRe.size(); ++k) {
    size_t bin = std::min(k, f - 1);
    ASSERT_EQ(gotRe[k], float(re[bin] / double(N))) << k;
    ASSERT_EQ(gotIm[k], float(im[bin] / double(N))) << k;
  }

  auto sameRange = [](const gdmNode& n) {
    gdmNodePtr copy = exprNewComputed(n);
    std::copy_n(n.values(0).f, n.values(0).n, copy->writableValues(0));
    copy->computeRanges();
    gdmRange a = n.range(0), b = copy->range(0);
    EXPECT_EQ(a.valid, b.valid);
    EXPECT_EQ(a.min, b.min);
    EXPECT_EQ(a.max, b.max);
    EXPECT_EQ(a.minMag, b.minMag);
    EXPECT_EQ(a.maxMag, b.maxMag);
  };
  sameRange(*both.re);
  sameRange(*both.im);

  ExprFftNodes mag = exprNodeFft(s, nullptr, c.window, 3, from, to, c.points, ExprFftKeep::Magnitude);
  ExprFftNodes real = exprNodeFft(s, nullptr, c.window, 3, from, to, c.points, ExprFftKeep::Real);
  ExprFftNodes imag = exprNodeFft(s, nullptr, c.window, 3, from, to, c.points, ExprFftKeep::Imag);
  ASSERT_TRUE(mag.re && real.re && imag.im);
  EXPECT_FALSE(mag.im || real.im || imag.re);
  EXPECT_EQ(col(*real.re), gotRe);
  EXPECT_EQ(col(*imag.im), gotIm);
  auto m = col(*mag.re);
  ASSERT_EQ(m.size(), gotRe.size());
  for (size_t k = 0; k < m.size(); ++k)
    ASSERT_EQ(m[k], float(std::sqrt(double(gotRe[k]) * gotRe[k] + double(gotIm[k]) * gotIm[k]))) << k;
  sameRange(*mag.re);
  EXPECT_EQ(exprHistoryText(*mag.re->expression()), "rfft(" + ref(s) + ")");
}

INSTANTIATE_TEST_SUITE_P(Cases, ExprSpectrum,
                         ::testing::Values(SpectrumCase{"one_point_requested", 40, 1, "rect", false},
                                           SpectrumCase{"three_points_hann", 40, 3, "hann", true},
                                           SpectrumCase{"bins_past_the_node", 50, 1000, "kaiser", true},
                                           SpectrumCase{"last_bin_repeated", 3000, 600, "black", false},
                                           SpectrumCase{"first_tiled_size", 2500, 1024, "rect", true},
                                           SpectrumCase{"odd_request_gauss", 9000, 4097, "gauss", true},
                                           SpectrumCase{"chunked_over_cpus", 600000, 1 << 18, "hamm", true}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(ExprEngine, FftRefusals) {
  int64_t before = gdmNode::liveCount();
  struct {
    const char* what;
    gdmNode* node;
    const char* window;
    double from, to;
    long points;
    const char* text;
  } cases[] = {
      {"constant node", memNode(*a2, "R"), "rect", 0, 1, 8, "Cannot perform FFT on constant value nodes"},
      {"capital letter", lin, "Hann", 0, 1, 8, exprFftWindowError},
      {"empty range", lin, "rect", 1, 1, 8, "Empty range for fft: the end must lie above the start."},
      {"reversed range", lin, "rect", 2, 1, 8, "Empty range for fft: the end must lie above the start."},
      {"too many points", lin, "rect", 0, 1, (1L << 24) + 1, "Too many points for fft: at most 16777216."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exprErrorTake();
    ExprFftNodes f = exprNodeFft(c.node, nullptr, c.window, 3, c.from, c.to, c.points);
    EXPECT_FALSE(f.re || f.im);
    EXPECT_EQ(exprErrorMessage(), c.text);
  }
  EXPECT_EQ(gdmNode::liveCount(), before);
  EXPECT_FALSE(exprFourierIndependent(memNode(*a2, "R"), 0, 1, 8));
  EXPECT_EQ(exprErrorMessage(), "Cannot generate Fourier independent of a constant node.");
  // A shorter node keeps its own point count: bins 0 .. 99 of 1024.
  ExprFftNodes f = exprNodeFft(lin, nullptr, "hann", 3, 0, 99, 1000);
  ASSERT_TRUE(f.re);
  EXPECT_EQ(f.re->values(0).n, 100);
}

TEST_F(ExprEngine, Conditional) {
  gdmNodePtr cond = exprApplyBinaryNodes(exprRowGt, lin, exprConstantNode(a0.get(), 49.5).get());
  ASSERT_TRUE(cond);
  gdmNodePtr hundred = exprConstantNode(a0.get(), 100);
  // then a node of the same data set, else a one-value node.
  gdmNodePtr r = exprIfNodes(cond.get(), two, hundred.get());
  ASSERT_TRUE(r) << exprErrorMessage();
  auto v = col(*r);
  EXPECT_EQ(v[10], 100);
  EXPECT_EQ(v[60], 121);
  EXPECT_EQ(r->expression(), nullptr);
  // A branch of another data set is interpolated at the condition's x.
  gdmNodePtr r2 = exprIfNodes(cond.get(), sq, lin);
  ASSERT_TRUE(r2);
  EXPECT_NEAR(col(*r2)[60], 3600, 1e-2);
  EXPECT_EQ(col(*r2)[10], 10);
  // A one-value condition picks a branch itself.
  gdmNodePtr one = exprConstantNode(a0.get(), 1);
  gdmNodePtr pick = exprIfNodes(one.get(), lin, two);
  EXPECT_EQ(pick.get(), lin);
  // Mixing curves with per-sweep values, and whole nodes of other sweep counts.
  gdmNode* w = memNode(*a2, "w");
  EXPECT_FALSE(exprIfNodes(cond.get(), memNode(*a2, "R"), lin));
  EXPECT_EQ(exprErrorMessage(), "Cannot mix single sweep and multiple sweep nodes");
  EXPECT_FALSE(exprIfNodes(cond.get(), w, lin));
  EXPECT_EQ(exprErrorMessage(), "Nodes must have the same number of sweeps.");
}

TEST_F(ExprEngine, TreesNameTheirNodes) {
  gdmNodePtr r = exprApplyBinaryNodes(exprRowAdd, lin, sq);
  gdmNodePtr r2 = exprApplyBinaryNodes(exprRowMax, r.get(), two);
  ASSERT_TRUE(r2);
  EXPECT_EQ(exprHistoryText(*r2->expression()), "max(" + ref(lin) + "+" + ref(sq) + "," + ref(two) + ")");
  EXPECT_TRUE(r2->expression()->dependsOn(sq));
  EXPECT_TRUE(r2->expression()->dependsOn(two));
  EXPECT_FALSE(r2->expression()->dependsOn(memNode(*a0, "zeroAt5")));
  auto copy = r2->expression()->clone();
  EXPECT_EQ(exprHistoryText(*copy), exprHistoryText(*r2->expression()));
  gdmNode* w = memNode(*a2, "w");
  auto slice = exprHistoryNodeRef(*w->sweepNode(1));
  EXPECT_EQ(exprHistoryText(*slice), "node(\"D0\",\"A2\",\"w\",\"S1\")");
  EXPECT_TRUE(slice->dependsOn(w->sweepNode(1)));
}

}  // namespace
