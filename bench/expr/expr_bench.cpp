// Expression engine speed, each figure beside its reference measured in the same run, in
// pairs whose order alternates (SONDRX_BENCH_PAIRS, default 7), as the median ratio with its
// range:
//   - a binary operation on two 10^7-point signals of one grid, against one std::transform over
//     the same float arrays (target: at most 2.5x);
//   - the same on two different grids, interpolating (target: at most 6x the transform);
//   - fftMag of a 2^20-point request, against FFTW's real-input transform of 2^20 points plus
//     the magnitudes (one thread, FFTW_MEASURE; target: at most 3x), shown beside FFTW's complex
//     transform and a plain radix-2 FFT; then all of it again with the process on one CPU.
//     FFTW is linked into this benchmark only.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <vector>

#include "expr/engine.h"
#include "expr/memfile.h"
#include "expr/numeric.h"
#include "support/paired.h"

using namespace exprtest;

namespace {

constexpr size_t kPoints = 10'000'000;

struct Signals {
  std::unique_ptr<GdmDataSet> a, b;
  gdmNode *p = nullptr, *q = nullptr, *r = nullptr;
  std::vector<float> pv, qv;
};

Signals& signals() {
  static Signals s = [] {
    Signals s;
    auto x = ramp(kPoints, 1e-9);
    auto xb = ramp(kPoints, 1e-9, 0.37e-9);  // another grid, shifted by a fraction of a step
    s.pv.resize(kPoints);
    s.qv.resize(kPoints);
    for (size_t i = 0; i < kPoints; ++i) {
      s.pv[i] = float(std::sin(1e-5 * double(i)));
      s.qv[i] = float(std::cos(3e-6 * double(i)));
    }
    s.a = memDataSet(0, {{x}, {{"p", {s.pv}}, {"q", {s.qv}}}, {}});
    s.b = memDataSet(1, {{xb}, {{"r", {s.qv}}}, {}});
    s.p = memNode(*s.a, "p");
    s.q = memNode(*s.a, "q");
    s.r = memNode(*s.b, "r");
    return s;
  }();
  return s;
}

// One engine run against one reference run, pair by pair, the order alternating; the
// figure is the median ratio with its range (a shared machine's load hits both sides).
paired::Figure pairs(int n, const std::function<bool()>& engine, const std::function<bool()>& reference) {
  return paired::measure(
      n, [&] { return paired::call(engine); }, [&] { return paired::call(reference); });
}

void row(const char* what, const char* ref, const paired::Figure& f, double limit) {
  std::printf("%-40s %-34s %8.2f ms %8.2f ms  %-22s %5.1fx %s\n", what, ref, f.medianSeconds() * 1e3,
              f.medianReference() * 1e3, paired::ratioText(f).c_str(), limit,
              !f.failed && f.median() <= limit ? "ok" : "MISSED");
}

void binaryFigures(int n) {
  Signals& s = signals();
  std::vector<float> out(kPoints);
  auto transform = [&] {
    std::transform(s.pv.begin(), s.pv.end(), s.qv.begin(), out.begin(), std::plus<float>());
    benchmark::DoNotOptimize(out.data());
    return true;
  };
  auto same = [&] {
    gdmNodePtr r = exprApplyBinaryNodes(exprRowAdd, s.p, s.q);
    benchmark::DoNotOptimize(r.get());
    return static_cast<bool>(r);
  };
  auto other = [&] {
    gdmNodePtr r = exprApplyBinaryNodes(exprRowAdd, s.p, s.r);
    benchmark::DoNotOptimize(r.get());
    return static_cast<bool>(r);
  };
  row("p + q, 10^7 points, one grid", "std::transform of the floats", pairs(n, same, transform), 2.5);
  row("p + r, 10^7 points, interpolating", "std::transform of the floats", pairs(n, other, transform), 6.0);
}

// The reference: textbook iterative radix-2 FFT, twiddles by recurrence per stage.
void plainFft(std::vector<std::complex<double>>& a) {
  size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    std::complex<double> wlen = std::polar(1.0, -2 * std::numbers::pi / double(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (size_t k = 0; k < len / 2; ++k) {
        std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= wlen;
      }
    }
  }
}

// fftMag: the spectrum's magnitude and its frequency axis, as the built-in has them.
gdmNodePtr fftMag(gdmNode* node, double from, double to, long points) {
  ExprFftNodes f = exprNodeFft(node, nullptr, "rect", 3, from, to, points, ExprFftKeep::Magnitude);
  if (!f.re) return {};
  gdmNodePtr axis = exprFourierIndependent(node, from, to, points);
  benchmark::DoNotOptimize(axis.get());
  return f.re;
}

void fftFigures(int n, const char* what) {
  const long points = 1L << 20;
  static auto ds = [] {
    auto x = ramp(size_t(points), 1e-9);
    std::vector<float> y(static_cast<size_t>(points));
    for (size_t i = 0; i < y.size(); ++i) y[i] = float(std::sin(0.01 * double(i)) + 0.1 * std::cos(0.3 * double(i)));
    return memDataSet(2, {{x}, {{"s", {y}}}, {}});
  }();
  gdmNode* node = memNode(*ds, "s");
  // FFTW, one thread, planned with FFTW_MEASURE: a real-input transform of the points plus
  // the magnitudes, the same for the transform fftMag itself takes (a request of 2^20 points
  // samples 2f = 2^21 values: f is the power of two at or above the request), and a complex
  // transform of the points.
  struct RealRef {
    long n;
    double* in;
    fftw_complex* out;
    fftw_plan plan;
    std::vector<float> mag;
  };
  auto realRef = [](long n) {
    RealRef r{n, fftw_alloc_real(size_t(n)), fftw_alloc_complex(size_t(n) / 2 + 1), nullptr, {}};
    r.plan = fftw_plan_dft_r2c_1d(int(n), r.in, r.out, FFTW_MEASURE);
    r.mag.resize(size_t(n) / 2 + 1);
    return r;
  };
  RealRef half = realRef(points), same = realRef(2 * exprFftHalfSize(points));
  fftw_complex* cin = fftw_alloc_complex(size_t(points));
  fftw_complex* cout = fftw_alloc_complex(size_t(points));
  fftw_plan cplx = fftw_plan_dft_1d(int(points), cin, cout, FFTW_FORWARD, FFTW_MEASURE);
  gdmValues y = node->values(0);
  auto runReal = [&](RealRef& r) {
    for (long i = 0; i < r.n; ++i) r.in[i] = y[i % points];
    fftw_execute(r.plan);
    for (size_t k = 0; k < r.mag.size(); ++k) r.mag[k] = float(std::hypot(r.out[k][0], r.out[k][1]));
    benchmark::DoNotOptimize(r.mag.data());
    return true;
  };
  auto fftwReal = [&] { return runReal(half); };
  auto fftwSame = [&] { return runReal(same); };
  auto fftwComplex = [&] {
    for (long i = 0; i < points; ++i) cin[i][0] = y[i], cin[i][1] = 0;
    fftw_execute(cplx);
    benchmark::DoNotOptimize(cout);
    return true;
  };
  auto ours = [&] { return static_cast<bool>(fftMag(node, 0, double(points) * 1e-9, points)); };
  std::vector<std::complex<double>> src(static_cast<size_t>(points)), buf;
  for (size_t i = 0; i < src.size(); ++i) src[i] = y[int64_t(i)];
  auto plain = [&] {
    buf = src;
    plainFft(buf);
    benchmark::DoNotOptimize(buf.data());
    return true;
  };
  row(what, "FFTW real 2^21 (same transform), mag", pairs(n, ours, fftwSame), 3.0);
  row(what, "FFTW real 2^20, plus magnitudes", pairs(n, ours, fftwReal), 3.0);
  row(what, "FFTW complex", pairs(n, ours, fftwComplex), 3.0);
  row(what, "plain radix-2 complex FFT", pairs(n, ours, plain), 1.0);
  for (RealRef* r : {&half, &same}) {
    fftw_destroy_plan(r->plan);
    fftw_free(r->in);
    fftw_free(r->out);
  }
  fftw_destroy_plan(cplx);
  fftw_free(cin);
  fftw_free(cout);
}

}  // namespace

int main(int argc, char** argv) {
  // As the sondrx main: large freed arrays stay in the heap for reuse instead of being
  // unmapped and faulted in again, page by page, for the next signal of that size.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  (void)argc;
  (void)argv;
  int n = 7;
  if (const char* p = std::getenv("SONDRX_BENCH_PAIRS")) n = std::max(1, std::atoi(p));
  std::printf("%-40s %-34s %11s %11s  %-22s %6s\n", "figure (pairs alternated)", "reference", "engine", "ref",
              "median ratio (range)", "limit");
  binaryFigures(n);
  fftFigures(n, "fftMag, 2^20 points");
  // The same on one CPU of the affinity mask: the engine then cuts nothing into chunks, and
  // FFTW (one thread either way) runs on that CPU too.
  cpu_set_t all, one;
  if (sched_getaffinity(0, sizeof all, &all) == 0) {
    CPU_ZERO(&one);
    CPU_SET(paired::lastAllowedCpu(), &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0) {
      fftFigures(n, "fftMag, 2^20 points, one core");
      sched_setaffinity(0, sizeof all, &all);
    }
  }
  return 0;
}
