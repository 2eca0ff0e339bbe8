// Numerics on plain arrays: interpolation, derivative, integral, FFT, windows, Bessel I0.
#include "expr/numeric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

struct InterpCase {
  const char* what;
  std::vector<double> x;
  std::vector<float> y;
  double q, want;
};

const InterpCase kInterp[] = {
    {"exact point", {0, 1, 2, 3}, {0, 1, 4, 9}, 2, 4},
    {"two points: straight line", {0, 2}, {0, 4}, 0.5, 1},
    {"quadratic between points", {0, 1, 2, 3}, {0, 1, 4, 9}, 1.5, 2.25},
    {"quadratic at the first pair", {0, 1, 2, 3}, {0, 1, 4, 9}, 0.5, 0.25},
    {"extrapolated above", {0, 1, 2, 3}, {0, 1, 4, 9}, 4, 16},
    {"extrapolated below", {0, 1, 2, 3}, {0, 1, 4, 9}, -1, 1},
    {"one point", {5}, {7}, 100, 7},
    {"duplicate x: the value at that x (the later point)", {0, 1, 1, 2}, {0, 1, 5, 6}, 1, 5},
    {"duplicate x beside the bracket: the straight line", {0, 1, 1, 2}, {0, 1, 5, 6}, 1.5, 5.5},
    {"all x equal", {1, 1}, {3, 8}, 2, 3},
    {"descending x: exact", {3, 2, 1, 0}, {9, 4, 1, 0}, 2, 4},
    {"descending x: quadratic", {3, 2, 1, 0}, {9, 4, 1, 0}, 1.5, 2.25},
    {"descending x: extrapolated", {3, 2, 1, 0}, {9, 4, 1, 0}, -1, 1},
    {"descending two points", {2, 0}, {4, 0}, 0.5, 1},
};

TEST(ExprInterp, Table) {
  for (const auto& c : kInterp) {
    SCOPED_TRACE(c.what);
    size_t n = c.x.size();
    bool asc = exprAscending(c.x.data(), n);
    EXPECT_NEAR(exprInterpValue(c.x.data(), c.y.data(), n, c.q, asc), c.want, 1e-9);
    // float x values give the same
    std::vector<float> xf(c.x.begin(), c.x.end());
    EXPECT_NEAR(exprInterpValue(xf.data(), c.y.data(), n, c.q, asc), c.want, 1e-6);
  }
}

// The cursor keeps the search position from one call to the next. Results are compared exactly, so
// it may shorten the search but must not change the arithmetic.
TEST(ExprInterp, CursorWalkMatchesFreshSearches) {
  std::mt19937 rng(7);
  std::vector<double> x(500);
  std::vector<float> y(500);
  double t = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    t += std::uniform_real_distribution<double>(0.01, 1)(rng);
    x[i] = t;
    y[i] = float(std::sin(t));
  }
  size_t cursor = 0;
  // Starts below the first x and ends past the last, so the cursor is also tested where values are
  // extrapolated.
  for (double q = -1; q < t + 1; q += 0.037) {
    double walked = exprInterpValue(x.data(), y.data(), x.size(), q, true, &cursor);
    double fresh = exprInterpValue(x.data(), y.data(), x.size(), q, true);
    ASSERT_EQ(walked, fresh) << q;
  }
}

TEST(ExprInterp, WalkMatchesPointQueries) {
  std::mt19937 rng(11);
  // Ascending x with duplicate points (breakpoints), and a descending sweep.
  std::vector<double> x;
  std::vector<float> y;
  double t = 0;
  for (int i = 0; i < 300; ++i) {
    // Points 5, 42, 79 and so on leave t alone and so repeat the x before them.
    if (i % 37 != 5) t += std::uniform_real_distribution<double>(0.01, 1)(rng);
    x.push_back(t);
    y.push_back(float(std::cos(t)));
  }
  std::vector<double> down(x.rbegin(), x.rend());
  for (const auto* xs : {&x, &down}) {
    bool asc = exprAscending(xs->data(), xs->size());
    // Ascending queries hitting points exactly, between them and outside; then a jumble.
    std::vector<double> q;
    for (double v = -2; v < t + 2; v += 0.013) q.push_back(v);
    for (double v : *xs) q.push_back(v);
    std::sort(q.begin(), q.end());
    // These are added after the sort, so the walk must also answer queries that jump backwards.
    for (int i = 0; i < 50; ++i) q.push_back(std::uniform_real_distribution<double>(-1, t + 1)(rng));
    // The filler -999 stays in a slot the walk fails to report, and the comparison below then
    // shows it.
    std::vector<double> walked(q.size(), -999);
    exprInterpWalk(
        xs->data(), y.data(), xs->size(), [&](size_t i) { return q[i]; }, q.size(),
        [&](size_t i, double v) { walked[i] = v; });
    for (size_t i = 0; i < q.size(); ++i)
      ASSERT_EQ(walked[i], exprInterpValue(xs->data(), y.data(), xs->size(), q[i], asc)) << i << " " << q[i];
  }
}

struct SlopeCase {
  const char* what;
  std::vector<double> x;
  std::vector<float> y;
  bool central;
  std::vector<float> want;
};

// With x = 0, 1, 3 and y = 0, 1, 9 the two segment slopes are 1 and 4. Without central, the
// expected middle value weights each slope by the other segment's width, (1 * 2 + 4 * 1) / 3 = 2,
// the true slope of the parabola; central expects (9 - 0) / (3 - 0) = 3. Even spacing makes both
// agree, the ends take the slope of their one segment, and a single point gives 0.
const SlopeCase kDerivative[] = {
    {"parabola slopes", {0, 1, 2, 3}, {0, 1, 4, 9}, false, {1, 2, 4, 5}},
    {"central differences", {0, 1, 2, 3}, {0, 1, 4, 9}, true, {1, 2, 4, 5}},
    {"uneven x, parabola", {0, 1, 3}, {0, 1, 9}, false, {1, 2, 4}},
    {"uneven x, central", {0, 1, 3}, {0, 1, 9}, true, {1, 3, 4}},
    {"two points", {0, 2}, {1, 5}, false, {2, 2}},
    {"one point", {0}, {3}, false, {0}},
};

TEST(ExprDerivative, Table) {
  for (const auto& c : kDerivative) {
    SCOPED_TRACE(c.what);
    std::vector<float> out(c.y.size(), -1);
    exprDerivativeArray(c.x.data(), c.y.data(), c.y.size(), out.data(), c.central);
    EXPECT_EQ(out, c.want);
  }
}

struct IntegralCase {
  const char* what;
  std::vector<double> x;
  std::vector<float> y;
  std::vector<float> want;
};

// Running trapezoid sums that start at 0: the ramp adds (0 + 2) / 2 = 1 and then (2 + 4) / 2 = 3,
// giving 0, 1, 4.
const IntegralCase kIntegral[] = {
    {"constant over uneven x", {0, 1, 3}, {1, 1, 1}, {0, 1, 3}},
    {"ramp", {0, 1, 2}, {0, 2, 4}, {0, 1, 4}},
    {"one point", {5}, {9}, {0}},
};

TEST(ExprIntegral, Table) {
  for (const auto& c : kIntegral) {
    SCOPED_TRACE(c.what);
    std::vector<float> out(c.y.size(), -1);
    exprIntegralArray(c.x.data(), c.y.data(), c.y.size(), out.data());
    EXPECT_EQ(out, c.want);
  }
}

TEST(ExprIntegral, SumsInDouble) {
  // After a large first step, unit steps are below a float sum's resolution.
  const size_t n = 1001;
  std::vector<double> x(n);
  std::vector<float> y(n, 1.0f), out(n);
  for (size_t i = 0; i < n; ++i) x[i] = double(i);
  // The first area is 1e8 and the second half of 1e8 + 1, after which n - 3 = 998 areas of 1
  // follow. Near 1.5e8 neighbouring floats are 16 apart, so a float running sum would drop each 1,
  // while a double keeps them.
  y[0] = y[1] = 1e8f;
  exprIntegralArray(x.data(), y.data(), n, out.data());
  double want = 1e8 + 0.5 * (1e8 + 1) + double(n - 3);
  EXPECT_EQ(out[n - 1], float(want));
}

// A repeated x makes a segment of zero width, whose slope would be a division by zero. Both
// derivative modes and the integral must throw instead of returning numbers.
TEST(ExprSlopes, NotAscendingIsRefused) {
  std::vector<double> x = {0, 1, 1, 2};
  std::vector<float> y = {0, 1, 2, 3}, out(4);
  for (bool central : {false, true}) {
    try {
      exprDerivativeArray(x.data(), y.data(), 4, out.data(), central);
      ADD_FAILURE();
    } catch (const ExprFault& e) {
      EXPECT_STREQ(e.what(), "Independent vector not ascending");
    }
  }
  EXPECT_THROW(exprIntegralArray(x.data(), y.data(), 4, out.data()), ExprFault);
}

// The unscaled forward transform straight from its definition, with a minus sign in the exponent;
// its N * N terms suit small sizes.
std::vector<std::complex<double>> naiveDft(const std::vector<double>& x) {
  size_t N = x.size();
  std::vector<std::complex<double>> X(N);
  for (size_t k = 0; k < N; ++k)
    for (size_t j = 0; j < N; ++j) X[k] += x[j] * std::polar(1.0, -2 * kPi * double(j * k) / double(N));
  return X;
}

TEST(ExprFft, RealTransformMatchesNaiveDft) {
  std::mt19937 rng(3);
  for (size_t N : {2u, 4u, 8u, 16u, 64u}) {
    SCOPED_TRACE(N);
    std::vector<double> x(N);
    for (auto& v : x) v = std::uniform_real_distribution<double>(-1, 1)(rng);
    std::vector<double> re, im;
    exprFftReal(x, re, im);
    auto want = naiveDft(x);
    // Real input makes the upper bins conjugates of the lower ones, so N / 2 + 1 bins hold the
    // whole spectrum. The size is asserted before the loop indexes re.
    ASSERT_EQ(re.size(), N / 2 + 1);
    for (size_t k = 0; k <= N / 2; ++k) {
      EXPECT_NEAR(re[k], want[k].real(), 1e-12) << k;
      EXPECT_NEAR(im[k], want[k].imag(), 1e-12) << k;
    }
  }
}

TEST(ExprFft, ComplexTransformMatchesNaiveDft) {
  std::vector<std::complex<double>> z(16);
  std::vector<double> x(16);
  for (size_t j = 0; j < 16; ++j) z[j] = x[j] = std::cos(0.3 * double(j * j));
  exprFftComplex(z);
  auto want = naiveDft(x);
  for (size_t k = 0; k < 16; ++k) EXPECT_NEAR(std::abs(z[k] - want[k]), 0, 1e-12) << k;
}

TEST(ExprFft, CosineAtBinThree) {
  const size_t N = 32;
  std::vector<double> x(N), re, im;
  for (size_t j = 0; j < N; ++j) x[j] = std::cos(2 * kPi * 3 * double(j) / double(N));
  exprFftReal(x, re, im);
  for (size_t k = 0; k <= N / 2; ++k) {
    // A cosine of amplitude 1 splits evenly between bins 3 and 29, N / 2 = 16 in each, so bin 3
    // divided by N is 0.5. Bin 29 lies above N / 2 and is not in the output.
    double mag = std::hypot(re[k], im[k]) / double(N);
    EXPECT_NEAR(mag, k == 3 ? 0.5 : 0.0, 1e-12) << k;
  }
}

TEST(ExprFft, HalfSize) {
  EXPECT_EQ(exprFftHalfSize(1), 2);
  EXPECT_EQ(exprFftHalfSize(2), 2);
  EXPECT_EQ(exprFftHalfSize(1000), 1024);
  EXPECT_EQ(exprFftHalfSize(1024), 1024);
  EXPECT_EQ(exprFftHalfSize(1025), 2048);
}

struct WindowCase {
  const char* name;
  double w0, wMid, wLast;  // j = 0, n/2, n-1 for n = 8, extra 3
};

TEST(ExprWindow, ValuesAtEdgesAndCentre) {
  const size_t n = 8;
  // m = n - 1 is the period of the cosine windows, so j = 0 and j = 7 both fall on a cosine of 1
  // and the two ends agree. Sample c = n / 2 = 4 lies just past the middle at 3.5, so bart is 2 -
  // 8 / 7 = 6 / 7 there, not 1.
  const double m = 7, c = 4;
  auto cosAt = [&](double k, double j) { return std::cos(2 * kPi * k * j / m); };
  auto gauss = [&](double t) { return std::exp(-0.5 * (3 * t / 8) * (3 * t / 8)); };
  auto kaiser = [&](double t) {
    double r = 2 * t / 8;
    return exprBesselI0(kPi * 3 * std::sqrt(1 - r * r)) / exprBesselI0(kPi * 3);
  };
  const WindowCase cases[] = {
      {"rect", 1, 1, 1},
      {"bart", 0, 2 - 8.0 / 7, 0},
      {"hann", 0, 0.5 - 0.5 * cosAt(1, 4), 0},
      {"hamm", 0.08, 0.54 - 0.46 * cosAt(1, 4), 0.08},
      {"black", 0.42323 - 0.49755 + 0.07922, 0.42323 - 0.49755 * cosAt(1, 4) + 0.07922 * cosAt(2, 4),
       0.42323 - 0.49755 + 0.07922},
      {"harris", 0.35875 - 0.48829 + 0.14128 - 0.01168,
       0.35875 - 0.48829 * cosAt(1, 4) + 0.14128 * cosAt(2, 4) - 0.01168 * cosAt(3, 4),
       0.35875 - 0.48829 + 0.14128 - 0.01168},
      {"gauss", gauss(c - 1), gauss(0), gauss(7 - c)},
      {"kaiser", kaiser(c - 1), kaiser(0), kaiser(7 - c)},
  };
  for (const auto& w : cases) {
    SCOPED_TRACE(w.name);
    // Starting from 2 instead of 1 shows that the window is multiplied into the data, not written
    // over it.
    std::vector<double> v(n, 2.0);
    ASSERT_TRUE(exprFftWindow(n, v.data(), w.name, 3.0));
    EXPECT_NEAR(v[0], 2 * w.w0, 1e-12);
    EXPECT_NEAR(v[n / 2], 2 * w.wMid, 1e-12);
    EXPECT_NEAR(v[n - 1], 2 * w.wLast, 1e-12);
  }
  std::vector<double> v(n, 1.0);
  EXPECT_FALSE(exprFftWindow(n, v.data(), "Hann", 3.0));  // names are case-sensitive
  EXPECT_FALSE(exprFftWindow(n, v.data(), "", 3.0));
  EXPECT_EQ(v, std::vector<double>(n, 1.0));
}

TEST(ExprBessel, KnownValues) {
  // Tables of I0; the approximations hold to about 1e-7 relative.
  const struct {
    double x, i0;
  } cases[] = {
      {0, 1},
      {1, 1.2660658777520082},
      {-1, 1.2660658777520082},
      {3.7, 8.738617524169396},
      {3.75, 9.118945860844565},
      {5, 27.239871823604442},
      {10, 2815.716628466254},
  };
  // Dividing by the table value makes the tolerance relative, so I0(10), about 2816, is judged
  // like I0(0) = 1.
  for (const auto& c : cases) EXPECT_NEAR(exprBesselI0(c.x) / c.i0, 1.0, 2e-7) << c.x;
}

}  // namespace

namespace {
TEST(ExprFft, LargeTransformsMatchTheDftAtSampledBins) {
  // Sizes past the tiled reordering and the cache blocks (paired wide stages, a lone last
  // one), odd and even stage counts; the repeated size after others checks the kept twiddles;
  std::mt19937 rng(5);
  // 2^19 and 2^20 are shared out over the CPUs (reordering, blocks and wide stages).
  for (size_t n : {size_t(1) << 11, size_t(1) << 13, size_t(1) << 14, size_t(1) << 15, size_t(1) << 16, size_t(1) << 17,
                   size_t(1) << 13, size_t(1) << 19, size_t(1) << 20}) {
    SCOPED_TRACE(n);
    std::vector<std::complex<double>> z(n);
    for (auto& v : z)
      v = {std::uniform_real_distribution<double>(-1, 1)(rng), std::uniform_real_distribution<double>(-1, 1)(rng)};
    auto orig = z;
    exprFftComplex(z);
    for (size_t k : {size_t(0), size_t(1), size_t(7), n / 3, n / 2, n - 1}) {
      std::complex<double> want = 0;
      // The product is reduced mod n in whole numbers first. At n = 2^20 the unreduced angle could
      // reach almost 2^20 turns, and rounding it to a double would cost digits of the twiddle.
      for (size_t j = 0; j < n; ++j) want += orig[j] * std::polar(1.0, -2 * kPi * double((j * k) % n) / double(n));
      EXPECT_NEAR(std::abs(z[k] - want), 0, 1e-9) << k;
    }
  }
}
}  // namespace

namespace {

// The O(N^2) sum, its twiddles from one exact table (jk taken mod N).
std::vector<std::complex<double>> plainDft(const std::vector<double>& x) {
  size_t N = x.size();
  std::vector<std::complex<double>> w(N), X(N);
  for (size_t m = 0; m < N; ++m) w[m] = std::polar(1.0, -2 * kPi * double(m) / double(N));
  for (size_t k = 0; k < N; ++k) {
    std::complex<double> sum = 0;
    // m follows j * k mod N by addition, so it stays inside the table: with N = 8 and k = 3 it
    // runs 0, 3, 6, 1, 4, 7, 2, 5.
    for (size_t j = 0, m = 0; j < N; ++j, m = (m + k) % N) sum += x[j] * w[m];
    X[k] = sum;
  }
  return X;
}

// The textbook in-place radix-2 transform: swaps for the reordering, twiddles by recurrence.
void textbookFft(std::vector<std::complex<double>>& a) {
  size_t n = a.size();
  // j is i with its bits reversed. Swapping only when i < j exchanges each pair once; a second
  // swap would put the values back. For n = 8, 1 swaps with 4 and 3 with 6.
  for (size_t i = 1, j = 0; i < n; ++i) {
    j = exprBitReverseNext(j, n);
    if (i < j) std::swap(a[i], a[j]);
  }
  // Each pass joins neighbouring transforms of len / 2 into one of len, so n must be a power of
  // two.
  for (size_t len = 2; len <= n; len <<= 1)
    for (size_t i = 0; i < n; i += len)
      for (size_t k = 0; k < len / 2; ++k) {
        // Computed afresh from its angle for each k, so rounding does not build up along the
        // stage.
        std::complex<double> w = std::polar(1.0, -2 * kPi * double(k) / double(len));
        std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
}

double largest(const std::vector<std::complex<double>>& v) {
  double m = 0;
  for (auto& c : v) m = std::max(m, std::abs(c));
  return m;
}

struct SizeCase {
  const char* what;
  size_t samples;  // N = 2f real samples
};

class ExprFftSizes : public ::testing::TestWithParam<SizeCase> {};

// Every bin of the real transform against the plain sum, for the smallest sizes the built-ins
// make (a request of 1 or 2 points: f = 2), sizes with an odd and an even number of stages, and
// sizes where the butterflies pair up with a lone last stage.
TEST_P(ExprFftSizes, RealTransformEqualsThePlainSum) {
  const size_t N = GetParam().samples;
  // Seeded by size, so a case gets the same samples whether it runs alone or with the others.
  std::mt19937 rng(static_cast<unsigned>(N));
  std::vector<double> x(N);
  for (auto& v : x) v = std::uniform_real_distribution<double>(-1, 1)(rng);
  auto want = plainDft(x);
  // Rounding error grows with the largest bin and the number of stages, so the tolerance does too;
  // the floor of 1.0 stops it shrinking when the bins are small.
  double tol = 1e-13 * std::max(1.0, largest(want)) * std::log2(double(N) + 1);
  for (bool base : {false, true}) {
    SCOPED_TRACE(base ? "base instructions" : "widest instructions");
    // The setting outlasts the call, so it is put back to false after the loop for the tests that
    // follow.
    exprFftBaseInstructionsOnly(base);
    std::vector<double> re, im;
    exprFftReal(x, re, im);
    ASSERT_EQ(re.size(), N / 2 + 1);
    ASSERT_EQ(im.size(), N / 2 + 1);
    double worst = 0;
    for (size_t k = 0; k <= N / 2; ++k) worst = std::max(worst, std::abs(std::complex<double>(re[k], im[k]) - want[k]));
    EXPECT_LE(worst, tol);
    // Bins 0 and N / 2 of a real signal have no imaginary part; exactly zero is demanded here, not
    // a rounding remainder.
    EXPECT_EQ(im[0], 0.0);
    EXPECT_EQ(im[N / 2], 0.0);
  }
  exprFftBaseInstructionsOnly(false);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ExprFftSizes,
                         ::testing::Values(SizeCase{"f1", 2}, SizeCase{"f2_smallest_request", 4},
                                           SizeCase{"f4_three_points_requested", 8}, SizeCase{"f8", 16},
                                           SizeCase{"f16_first_pair", 32}, SizeCase{"f32_lone_last_stage", 64},
                                           SizeCase{"f64", 128}, SizeCase{"f512", 1024}, SizeCase{"f1024", 2048},
                                           SizeCase{"f2048", 4096}, SizeCase{"f4096", 8192}),
                         [](const auto& info) { return std::string(info.param.what); });

// Past one cache block the wide stages run column by column: the whole spectrum against the
// textbook transform, on both instruction sets, which must agree bit for bit.
TEST(ExprFft, LargeTransformsMatchTheTextbookFft) {
  std::mt19937 rng(11);
  for (size_t n : {size_t(1) << 15, size_t(1) << 16, size_t(1) << 17, size_t(1) << 20}) {
    SCOPED_TRACE(n);
    std::vector<std::complex<double>> z(n);
    for (auto& v : z)
      v = {std::uniform_real_distribution<double>(-1, 1)(rng), std::uniform_real_distribution<double>(-1, 1)(rng)};
    auto want = z;
    textbookFft(want);
    auto wide = z;
    exprFftComplex(wide);
    exprFftBaseInstructionsOnly(true);
    exprFftComplex(z);
    exprFftBaseInstructionsOnly(false);
    double tol = 1e-13 * largest(want) * std::log2(double(n));
    double worst = 0;
    size_t differ = 0;
    for (size_t k = 0; k < n; ++k) {
      worst = std::max(worst, std::abs(wide[k] - want[k]));
      // An exact comparison between the two instruction sets. A NaN counts as a difference, since
      // it is unequal to itself.
      differ += wide[k] != z[k];
    }
    EXPECT_LE(worst, tol);
    EXPECT_EQ(differ, 0u);
  }
}

// Producers fill the reordered array: every pair lands at its bit-reversed place, for the
// small sizes done in one run and the tiled ones (from 2^10 pairs) whose 32 producers per
// chunk each walk their own part in order.
class ExprBitReverseFill : public ::testing::TestWithParam<size_t> {};

TEST_P(ExprBitReverseFill, EveryPairAtItsReversedPlace) {
  const size_t n = GetParam();
  // No pair has index -1, so a place that was not filled counts as wrong.
  std::vector<std::complex<double>> out(n, {-1, -1});
  exprBitReverseFill(out.data(), n, [&](size_t begin) {
    // The producer owns i and is mutable, so a later call on it carries on where the last one
    // stopped. begin is the index of the first pair it has to supply.
    return [i = begin](std::complex<double>* dst, size_t count) mutable {
      for (size_t k = 0; k < count; ++k, ++i) dst[k] = {double(i), 0};
    };
  });
  size_t wrong = 0;
  // wrong counts each mismatch but only the first five are reported, which keeps a failure at 2^20
  // pairs readable.
  for (size_t i = 0, j = 0; i < n; ++i, j = exprBitReverseNext(j, n))
    if (out[j].real() != double(i) && wrong++ < 5) ADD_FAILURE() << "pair " << i << " at " << j << ": " << out[j];
  EXPECT_EQ(wrong, 0u);
  // The same through the copy the transforms use.
  std::vector<std::complex<double>> in(n), copy(n);
  for (size_t i = 0; i < n; ++i) in[i] = {double(i), -double(i)};
  exprBitReverseCopy(in.data(), copy.data(), n);
  for (size_t i = 0, j = 0; i < n; ++i, j = exprBitReverseNext(j, n)) ASSERT_EQ(copy[j], in[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ExprBitReverseFill,
                         ::testing::Values(size_t(1), size_t(2), size_t(4), size_t(512), size_t(1) << 10,
                                           size_t(1) << 11, size_t(1) << 16, size_t(1) << 19, size_t(1) << 20),
                         [](const auto& info) { return "n" + std::to_string(info.param); });

// A walker resumed run after run, as the reordered sampling uses it, gives the point queries'
// values, on an ascending sweep with coincident points, a descending one and a short one.
TEST(ExprInterp, ResumedWalkerMatchesPointQueries) {
  std::vector<double> up{0, 1, 1, 2, 3.5, 4, 4, 4, 6, 9}, down(up.rbegin(), up.rend()), shortX{0, 2};
  std::vector<float> y{1, -2, 3, 5, 0.5f, 7, 7, 8, -1, 2};
  for (const auto* xs : {&up, &down, &shortX}) {
    size_t n = xs->size();
    bool asc = exprAscending(xs->data(), n);
    ExprInterpWalker<double, float> walker(xs->data(), y.data(), n);
    for (int run = 0; run < 40; ++run) {
      auto copy = walker;  // runs go through copies, as in the sampling
      for (int k = 0; k < 7; ++k) {
        // The 280 queries rise from -1.5 to 12.45, so they begin before x = 0 and end past x = 9.
        // On the descending sweep the walker therefore moves backwards through the array.
        double q = -1.5 + 0.05 * double(run * 7 + k);
        ASSERT_EQ(copy.at(q), exprInterpValue(xs->data(), y.data(), n, q, asc)) << q;
      }
      // Copying back carries the position into the next run; without it each run would start again
      // from the walker's first state.
      walker = copy;
    }
  }
}

}  // namespace
