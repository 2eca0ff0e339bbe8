// VCD reading speed on a large file made on the fly: 1,000 signals and 10^7 changes in about
// 1 GB. Each figure is printed beside its reference, measured in the same run, in pairs whose
// order alternates (SONDRX_BENCH_PAIRS, default 7), as the median ratio with its range:
//   open + sweep table + loading 10 signals   vs  converting the file with vcd2fst, and 4 x wc -l
//   opening (header only)                     vs  50 ms
//   a header of 300k signals                  vs  one of 30k (linear: 10x)
//   peak memory while loading one signal      vs  100 MB plus the signal's values
// The file goes to SONDRX_BENCH_DIR (or a fresh folder under /tmp) and is removed afterwards.
// Set SONDRX_VCD_BENCH_CHANGES to make a smaller file, SONDRX_VCD_BENCH_KEEP to keep it (and
// reuse it in a later run with the same SONDRX_BENCH_DIR).
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "gdl/gdl.h"
#include "support/benchfiles.h"
#include "support/paired.h"

namespace {

constexpr int kSignals = benchfiles::kVcdSignals;

std::string g_dir, g_path;
int64_t g_changes = 10'000'000;

double seconds(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// Open, sweep table and a batch of n signals spread over the file's kinds.
bool openSweepLoad(int n, int64_t* points) {
  int status;
  GdlObject* o = gdlOpen(g_path.c_str(), -1, 0, &status);
  if (!o) return false;
  GdlSweepTable t;
  bool ok = gdlGetSweepTable(o, t) == 1;
  std::vector<int> items;
  for (int k = 0; k < n; ++k) items.push_back(1 + (k * 97 + 250) % kSignals);
  std::vector<GdlSignalValues> v(items.size());
  ok = ok && gdlLoadSignalsByIndex(o, items.data(), v.data(), n) == 1;
  if (points) *points = t.counts.empty() ? 0 : t.counts[0];
  gdlClose(o);
  return ok;
}

double g_ours = -1, g_open = -1;
double g_rssMb = -1, g_valuesMb = 0;
int64_t g_points = 0;

void BM_OpenHeader(benchmark::State& state) {
  std::vector<double> runs;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    int status;
    GdlObject* o = gdlOpen(g_path.c_str(), -1, 0, &status);
    if (!o) state.SkipWithError(gdlGetErrorMessage());
    runs.push_back(seconds(t0));
    if (o) gdlClose(o);
  }
  std::sort(runs.begin(), runs.end());
  if (!runs.empty()) g_open = runs[runs.size() / 2];
  state.counters["limit_ms"] = 50;
}
BENCHMARK(BM_OpenHeader)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenSweepLoad10(benchmark::State& state) {
  std::vector<double> runs;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!openSweepLoad(10, &g_points)) state.SkipWithError(gdlGetErrorMessage());
    runs.push_back(seconds(t0));
  }
  std::sort(runs.begin(), runs.end());
  if (!runs.empty()) g_ours = runs[runs.size() / 2];  // the median run
}
BENCHMARK(BM_OpenSweepLoad10)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string fixed(int v, int digits) {
  std::string s = std::to_string(v);
  return std::string(static_cast<size_t>(std::max(0, digits - static_cast<int>(s.size()))), '0') + s;
}

// A header of n one-bit signals in scopes of 100, and no changes. Scopes and signals are
// numbered with a fixed count of digits, so a header of a tenth of the signals is a tenth of
// the bytes too, and the figure compares the cost of a signal alone.
std::string headerFile(int n) {
  std::string p = g_dir + "/header" + std::to_string(n) + ".vcd";
  std::string out = "$timescale 1ps $end\n$scope module top $end\n";
  for (int i = 0; i < n; ++i) {
    if (i % 100 == 0)
      out += (i ? "$upscope $end\n" : "") + std::string("$scope module m") + fixed(i / 100, 4) + " $end\n";
    std::string code;
    for (int k = i;; k /= 94) {
      code += static_cast<char>('!' + k % 94);
      if (k < 94) break;
    }
    out += "$var wire 1 " + code + " s" + fixed(i, 6) + " $end\n";
  }
  out += "$upscope $end\n$upscope $end\n$enddefinitions $end\n#0\n";
  FILE* f = std::fopen(p.c_str(), "wb");
  if (!f) return {};
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
  return p;
}

// One open of the file in a fresh process: a process that opened a larger file before would
// find its heap grown already and skip the page faults a user's first open pays.
paired::Run openOnce(const std::string& path) {
  std::string out;
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  paired::Run r = paired::command({self, "--open-cpu=" + path}, -1, &out);
  if (r.seconds >= 0) r.cpu = std::atof(out.c_str());
  return r;
}

// Peak memory of a fresh process that opens the file and loads one signal: its own high-water
// mark (VmHWM), which a spawned process's rusage would mix with its parent's.
double childPeakMb() {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string cmd = "'" + self + "' '--load-one=" + g_path + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  double kb = -1;
  if (std::fscanf(p, "%lf", &kb) != 1) kb = -1;
  return pclose(p) == 0 && kb >= 0 ? kb / 1024.0 : -1;
}

double ownPeakKb() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  double kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %lf", &kb) == 1) break;
  std::fclose(f);
  return kb;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--open-cpu=", 11) == 0) {
      // The CPU time (every thread) of one open and close, in a fresh process as a user's,
      // held to one CPU, the same for both sides of a pair: moved between CPUs, a run of
      // 20 ms spent a third of its time on cold caches.
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(paired::lastAllowedCpu(), &one);
      sched_setaffinity(0, sizeof one, &one);
      timespec a{}, b{};
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
      int status;
      GdlObject* o = gdlOpen(argv[i] + 11, -1, 0, &status);
      if (!o) return 1;
      gdlClose(o);
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
      std::printf("%.9f\n",
                  static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_nsec - a.tv_nsec) * 1e-9);
      return 0;
    }
    if (std::strncmp(argv[i], "--load-one=", 11) == 0) {
      g_path = argv[i] + 11;
      if (!openSweepLoad(1, nullptr)) return 1;
      std::printf("%.0f\n", ownPeakKb());
      return 0;
    }
  }
  if (const char* c = std::getenv("SONDRX_VCD_BENCH_CHANGES")) g_changes = std::max<int64_t>(std::atoll(c), 10);
  bool own = false;
  if (const char* d = std::getenv("SONDRX_BENCH_DIR")) {
    g_dir = d;
  } else {
    char tmpl[] = "/tmp/sondrx-vcd-bench.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    g_dir = tmpl;
    own = true;
  }
  g_path = g_dir + "/bench.vcd";
  if (g_path.find('\'') != std::string::npos) {
    std::fprintf(stderr, "the bench folder's name must not hold a quote: %s\n", g_dir.c_str());
    return 1;
  }
  auto t0 = std::chrono::steady_clock::now();
  bool keep = std::getenv("SONDRX_VCD_BENCH_KEEP") != nullptr;
  struct stat old;
  if (!(keep && stat(g_path.c_str(), &old) == 0) && !benchfiles::vcd(g_path, g_changes)) {
    std::fprintf(stderr, "cannot write %s\n", g_path.c_str());
    return 1;
  }
  struct stat st;
  stat(g_path.c_str(), &st);
  std::printf("made %s: %.0f MB, %d signals, %lld changes in %.1f s\n", g_path.c_str(), st.st_size / 1e6, kSignals,
              static_cast<long long>(g_changes), seconds(t0));
  paired::command({"wc", "-l", g_path});  // the file is in the page cache from here on
  int pairs = 7;
  if (const char* p = std::getenv("SONDRX_BENCH_PAIRS")) pairs = std::max(1, std::atoi(p));
  // Each load paired with a wc -l of the file, the order alternating: medians of the ratios.
  paired::Figure vsWc = paired::measure(
      pairs, [] { return paired::call([] { return openSweepLoad(10, &g_points); }); },
      [] {
        return paired::command({"wc", "-l", g_path});
      });
  std::string fst = g_dir + "/bench.fst";
  paired::Figure vsFst = paired::measure(
      std::min(pairs, 3), [] { return paired::call([] { return openSweepLoad(10, &g_points); }); },
      [&] {
        return paired::command({"vcd2fst", "-v", g_path, "-f", fst});
      });
  std::remove(fst.c_str());
  // The header's cost a signal must not grow with the count: 300k signals against 30k.
  std::string h30 = headerFile(30000), h300 = headerFile(300000);
  // Short runs in fresh processes: three times the pairs, for a steady median.
  paired::Figure header = paired::measure(
      3 * pairs, [&] { return openOnce(h300); }, [&] { return openOnce(h30); }, true);
  std::remove(h30.c_str());
  std::remove(h300.c_str());

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  g_rssMb = childPeakMb();
  g_valuesMb = static_cast<double>(g_points) * (sizeof(float) + sizeof(double)) / (1024.0 * 1024.0);
  std::printf("\n%-44s %10s   %s\n", "figure", "measured", "reference (same run, pairs alternated)");
  std::printf("%-44s %9.3f s   wc -l %.3f s: %s, limit 4x  %s\n", "open + sweep table + load 10 signals",
              vsWc.medianSeconds(), vsWc.medianReference(), paired::ratioText(vsWc).c_str(),
              !vsWc.failed && vsWc.median() <= 4 ? "ok" : "MISSED");
  std::printf("%-44s %9.3f s   vcd2fst %.3f s: %s\n", "open + sweep table + load 10 signals", vsFst.medianSeconds(),
              vsFst.medianReference(), paired::ratioText(vsFst).c_str());
  std::printf("%-44s %8.2f ms   50 ms  %s\n", "open (header only, median)", g_open * 1e3,
              g_open < 0.05 ? "ok" : "MISSED");
  std::printf("%-44s %8.2f us a signal at 300k, %.2f us at 30k (CPU): %s (linear: 10x)\n", "header of many signals",
              header.medianSeconds() / 300000 * 1e6, header.medianReference() / 30000 * 1e6,
              paired::ratioText(header).c_str());
  std::printf("%-44s %8.1f MB   100 MB + values and x (%.1f MB for %lld points)  %s\n",
              "peak memory loading one signal", g_rssMb, g_valuesMb, static_cast<long long>(g_points),
              g_rssMb >= 0 && g_rssMb < 100 + g_valuesMb ? "ok" : "MISSED");
  if (!keep) {
    std::remove(g_path.c_str());
    if (own) rmdir(g_dir.c_str());
  }
  return 0;
}
