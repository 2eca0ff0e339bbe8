// Interpreter speed: a counting loop with arithmetic and a global assignment, and building and
// walking lists at two sizes (the times should grow linearly with the size).
#include <benchmark/benchmark.h>

#include <string>

#include "qil/qil.h"

namespace {

// Called first by each benchmark, so that none starts from variables or stream settings left by
// the one before.
void setUpMachine() {
  QILresetMachine();
  QILsetOutputStream(nullptr);
  QILsetLogStream(nullptr);
}

// Clears the error before evaluating, so a text found afterwards belongs to this script; it then
// marks the benchmark as failed.
QILobject* eval(benchmark::State& state, const std::string& text) {
  QILclearError();
  QILobject* v = QILevalString(text);
  if (const char* e = QILerrorText()) state.SkipWithError(e);
  return v;
}

void BM_Loop(benchmark::State& state) {
  setUpMachine();
  const long n = state.range(0);
  const std::string script = "i = 0; s = 0; while (i < " + std::to_string(n) + ") { s = s + i * 3 - 1; i = i + 1; }";
  for (auto _ : state) benchmark::DoNotOptimize(eval(state, script));
  // The library multiplies n by the iterations, divides by the time and inverts the rate, which
  // leaves seconds per pass of the script's own loop.
  state.counters["ns_per_iteration"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Loop)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// cons puts each number in front, so the list runs from N - 1 down to 0.
const char* kBuild = "l = nil; i = 0; while (i < N) { l = cons(i, l); i = i + 1; }";
const char* kWalk = "s = 0; p = l; while (p) { s = s + car(p); p = cdr(p); }";

std::string withN(const char* text, long n) {
  std::string s = text;
  // Replaces only the first capital N, so a template must contain one and no other before it.
  s.replace(s.find('N'), 1, std::to_string(n));
  return s;
}

void BM_ListBuild(benchmark::State& state) {
  setUpMachine();
  const long n = state.range(0);
  const std::string script = withN(kBuild, n);
  for (auto _ : state) benchmark::DoNotOptimize(eval(state, script));
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ListBuild)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_ListWalk(benchmark::State& state) {
  setUpMachine();
  const long n = state.range(0);
  // The list is built once, untimed. The walk moves p and leaves l alone, so each iteration sees
  // the whole list.
  eval(state, withN(kBuild, n));
  const std::string script = kWalk;
  for (auto _ : state) benchmark::DoNotOptimize(eval(state, script));
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ListWalk)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
