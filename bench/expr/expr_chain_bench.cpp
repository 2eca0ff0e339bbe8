// Chained expressions (x = x + w, n times, each step keeping only the last result, as a script
// loop does) must cost the same per step however long the chain: the result shares its
// operand's expression tree instead of copying it. Each figure is shown beside its reference
// from the same run: the same number of operations on a fresh operand each time (no history).
//   - "ns_step" / "ref_ns_step": time per operation, chained and not (target: ratio near 1,
//     the same at every length);
//   - "heap_per_step": heap bytes the final result holds per step of its history, after the
//     chain (target: a constant, one tree node's worth; copying trees made it grow with n).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>

#include "expr/engine.h"
#include "expr/memfile.h"
#include "expr/ops.h"

using namespace exprtest;

namespace {

struct Fixture {
  std::unique_ptr<GdmDataSet> ds;
  gdmNode *v = nullptr, *w = nullptr;
};

Fixture& fixture() {
  static Fixture f = [] {
    Fixture f;
    f.ds = memDataSet(0, {{ramp(8)}, {{"v", {{0, 1, 2, 3, 4, 5, 6, 7}}}, {"w", {{1, 1, 1, 1, 1, 1, 1, 1}}}}, {}});
    f.v = memNode(*f.ds, "v");
    f.w = memNode(*f.ds, "w");
    return f;
  }();
  return f;
}

size_t heapInUse() { return mallinfo2().uordblks; }

void BM_ChainedAdds(benchmark::State& state) {
  Fixture& f = fixture();
  const int n = static_cast<int>(state.range(0));
  double chained = 0, plain = 0, heapPerStep = 0;
  for (auto _ : state) {
    size_t before = heapInUse();
    auto t0 = std::chrono::steady_clock::now();
    gdmNodePtr x = exprApplyBinaryNodes(exprRowAdd, f.v, f.w);
    for (int i = 1; i < n; ++i) x = exprApplyBinaryNodes(exprRowAdd, x.get(), f.w);
    auto t1 = std::chrono::steady_clock::now();
    heapPerStep = (static_cast<double>(heapInUse()) - static_cast<double>(before)) / n;
    benchmark::DoNotOptimize(x);
    x.reset();  // the whole history goes at once, without recursion
    auto t2 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      gdmNodePtr y = exprApplyBinaryNodes(exprRowAdd, f.v, f.w);
      benchmark::DoNotOptimize(y);
    }
    auto t3 = std::chrono::steady_clock::now();
    chained = std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
    plain = std::chrono::duration<double, std::nano>(t3 - t2).count() / n;
  }
  state.counters["ns_step"] = chained;
  state.counters["ref_ns_step"] = plain;
  state.counters["x_ref"] = chained / plain;
  state.counters["heap_per_step"] = heapPerStep;
}
BENCHMARK(BM_ChainedAdds)->Arg(25'000)->Arg(50'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
