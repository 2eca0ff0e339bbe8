// Expression engine speed, each figure beside its reference measured in the same run:
//   - a binary operation on two 10^7-point signals of one grid, against one std::transform over
//     the same float arrays (target: at most 3x);
//   - the same on two different grids, interpolating (target: at most 10x the transform);
//   - fftMag of a 2^20-point request, against a plain iterative radix-2 complex FFT of 2^20
//     points (target: no slower).
// The counter "x_ref" is the engine's best time over the reference's best (both of 5 runs);
// "alloc_ms" is what a fresh zeroed array of the result's size costs, the floor of any
// operation that makes a new signal.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <vector>

#include "expr/engine.h"
#include "expr/memfile.h"

using namespace exprtest;

namespace {

constexpr size_t kPoints = 10'000'000;

double seconds(const std::function<void()>& f, int reps = 5) {
  double best = 1e30;
  for (int r = 0; r < reps; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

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

double transformSeconds() {
  Signals& s = signals();
  std::vector<float> out(kPoints);
  return seconds([&] {
    std::transform(s.pv.begin(), s.pv.end(), s.qv.begin(), out.begin(), std::plus<float>());
    benchmark::DoNotOptimize(out.data());
  });
}

double allocSeconds() {
  return seconds([] {
    std::vector<float> v(kPoints);
    benchmark::DoNotOptimize(v.data());
  });
}

void BM_BinarySameGrid(benchmark::State& state) {
  Signals& s = signals();
  double ref = transformSeconds();
  double best = 1e30;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    gdmNodePtr r = exprApplyBinaryNodes(exprRowAdd, s.p, s.q);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (!r) state.SkipWithError("no result");
    benchmark::DoNotOptimize(r.get());
  }
  state.counters["transform_ms"] = ref * 1e3;
  state.counters["alloc_ms"] = allocSeconds() * 1e3;
  state.counters["x_ref"] = best / ref;
}
BENCHMARK(BM_BinarySameGrid)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BinaryOtherGrid(benchmark::State& state) {
  Signals& s = signals();
  double ref = transformSeconds();
  double best = 1e30;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    gdmNodePtr r = exprApplyBinaryNodes(exprRowAdd, s.p, s.r);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (!r) state.SkipWithError("no result");
    benchmark::DoNotOptimize(r.get());
  }
  state.counters["transform_ms"] = ref * 1e3;
  state.counters["alloc_ms"] = allocSeconds() * 1e3;
  state.counters["x_ref"] = best / ref;
}
BENCHMARK(BM_BinaryOtherGrid)->Unit(benchmark::kMillisecond)->Iterations(5);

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

// fftMag: the spectrum, its magnitude and its frequency axis.
gdmNodePtr fftMag(gdmNode* node, double from, double to, long points) {
  ExprFftNodes f = exprNodeFft(node, nullptr, "rect", 3, from, to, points);
  if (!f.re) return {};
  for (int s = 0; s < f.re->sweepCount(); ++s) {
    float* re = f.re->writableValues(s);
    const float* im = f.im->writableValues(s);
    for (int64_t k = 0; k < f.re->values(s).n; ++k)
      re[k] = float(std::sqrt(double(re[k]) * re[k] + double(im[k]) * im[k]));
  }
  f.re->computeRanges();
  gdmNodePtr axis = exprFourierIndependent(node, from, to, points);
  benchmark::DoNotOptimize(axis.get());
  return f.re;
}

void BM_FftMag(benchmark::State& state) {
  const long points = 1L << 20;
  static auto ds = [] {
    auto x = ramp(size_t(points), 1e-9);
    std::vector<float> y(static_cast<size_t>(points));
    for (size_t i = 0; i < y.size(); ++i) y[i] = float(std::sin(0.01 * double(i)) + 0.1 * std::cos(0.3 * double(i)));
    return memDataSet(2, {{x}, {{"s", {y}}}, {}});
  }();
  gdmNode* node = memNode(*ds, "s");
  std::vector<std::complex<double>> src(static_cast<size_t>(points)), buf;
  for (size_t i = 0; i < src.size(); ++i) src[i] = std::sin(0.01 * double(i));
  double ref = seconds([&] {
    buf = src;
    plainFft(buf);
    benchmark::DoNotOptimize(buf.data());
  });
  double best = 1e30;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    gdmNodePtr r = fftMag(node, 0, double(points) * 1e-9, points);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (!r) state.SkipWithError("no result");
  }
  state.counters["plain_fft_ms"] = ref * 1e3;
  state.counters["x_ref"] = best / ref;
}
BENCHMARK(BM_FftMag)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // As the sondrx main: large freed arrays stay in the heap for reuse instead of being
  // unmapped and faulted in again, page by page, for the next signal of that size.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
