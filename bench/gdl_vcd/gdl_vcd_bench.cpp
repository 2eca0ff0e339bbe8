// VCD reading speed on a large file made on the fly: 1,000 signals and 10^7 changes in about
// 1 GB. Each figure is printed beside its reference, measured in the same run:
//   open + sweep table + loading 10 signals   vs  converting the file with vcd2fst, and 4 x wc -l
//   opening (header only)                     vs  50 ms
//   peak memory while loading one signal      vs  100 MB plus the signal's values
// The file goes to SONDRX_BENCH_DIR (or a fresh folder under /tmp) and is removed afterwards.
// Set SONDRX_VCD_BENCH_CHANGES to make a smaller file, SONDRX_VCD_BENCH_KEEP to keep it (and
// reuse it in a later run with the same SONDRX_BENCH_DIR).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gdl/gdl.h"

namespace {

constexpr int kSignals = 1000;
constexpr int kBits = 300;  // one-bit signals; then 128-bit buses, then reals
constexpr int kBuses = 600;
constexpr int kBusWidth = 136;

std::string g_dir, g_path;
int64_t g_changes = 10'000'000;

std::string code(int i) {
  // Identifier codes of one to three printable characters.
  std::string s;
  do {
    s += static_cast<char>('!' + i % 94);
    i /= 94;
  } while (i > 0);
  return s;
}

uint64_t rng(uint64_t& s) {
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  return s;
}

bool makeFile(const std::string& path, int64_t changes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::string out;
  out.reserve(1 << 24);
  out += "$date today $end\n$version sondrx bench $end\n$timescale 1ps $end\n$scope module top $end\n";
  for (int i = 0; i < kSignals; ++i) {
    out += "$scope module m" + std::to_string(i / 100) + " $end\n";
    if (i < kBits)
      out += "$var wire 1 " + code(i) + " s" + std::to_string(i) + " $end\n";
    else if (i < kBits + kBuses)
      out += "$var reg " + std::to_string(kBusWidth) + " " + code(i) + " b" + std::to_string(i) + " [" +
             std::to_string(kBusWidth - 1) + ":0] $end\n";
    else
      out += "$var real 64 " + code(i) + " r" + std::to_string(i) + " $end\n";
    out += "$upscope $end\n";
  }
  out += "$upscope $end\n$enddefinitions $end\n";
  // Bus values drawn from a pool of random patterns.
  uint64_t seed = 88172645463325252ull;
  std::vector<std::string> patterns(256);
  for (auto& p : patterns)
    for (int k = 0; k < kBusWidth; ++k) p += static_cast<char>('0' + (rng(seed) & 1));
  uint64_t t = 0;
  for (int64_t c = 0; c < changes; ++c) {
    if (c % 10 == 0) {
      t += 1 + rng(seed) % 1000;
      out += "#" + std::to_string(t) + "\n";
    }
    uint64_t r = rng(seed);
    int kind = static_cast<int>(r % 10);
    if (kind < 7) {
      int s = kBits + static_cast<int>((r >> 8) % kBuses);
      out += "b" + patterns[(r >> 20) & 255] + " " + code(s) + "\n";
    } else if (kind < 9) {
      int s = static_cast<int>((r >> 8) % kBits);
      out += static_cast<char>('0' + ((r >> 30) & 1));
      out += code(s) + "\n";
    } else {
      int s = kBits + kBuses + static_cast<int>((r >> 8) % (kSignals - kBits - kBuses));
      out += "r" + std::to_string(static_cast<double>(r % 100000) / 997.0) + " " + code(s) + "\n";
    }
    if (out.size() > (1 << 24) - 4096) {
      if (std::fwrite(out.data(), 1, out.size(), f) != out.size()) {
        std::fclose(f);
        return false;
      }
      out.clear();
    }
  }
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok;
}

double seconds(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// Runs a command line (a fixed text of ours, no outside input) and times it.
double timeCommand(const std::string& cmd) {
  auto t0 = std::chrono::steady_clock::now();
  int rc = std::system(cmd.c_str());
  double s = seconds(t0);
  return rc == 0 ? s : -1.0;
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

double g_wc = -1, g_fst = -1, g_ours = -1, g_open = -1;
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
  state.counters["vcd2fst_s"] = g_fst;
  state.counters["4x_wc_l_s"] = 4 * g_wc;
}
BENCHMARK(BM_OpenSweepLoad10)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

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
  if (!(keep && stat(g_path.c_str(), &old) == 0) && !makeFile(g_path, g_changes)) {
    std::fprintf(stderr, "cannot write %s\n", g_path.c_str());
    return 1;
  }
  struct stat st;
  stat(g_path.c_str(), &st);
  std::printf("made %s: %.0f MB, %d signals, %lld changes in %.1f s\n", g_path.c_str(), st.st_size / 1e6, kSignals,
              static_cast<long long>(g_changes), seconds(t0));
  timeCommand("wc -l '" + g_path + "' > /dev/null");  // the file is in the page cache from here on
  g_wc = timeCommand("wc -l '" + g_path + "' > /dev/null");
  g_fst = timeCommand("vcd2fst '" + g_path + "' '" + g_dir + "/bench.fst' > /dev/null 2>&1");
  std::remove((g_dir + "/bench.fst").c_str());

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  g_rssMb = childPeakMb();
  g_valuesMb = static_cast<double>(g_points) * (sizeof(float) + sizeof(double)) / (1024.0 * 1024.0);
  std::printf("\n%-44s %10s   %s\n", "figure", "measured", "reference (same run)");
  std::printf("%-44s %9.3f s   vcd2fst %.3f s; 4 x wc -l %.3f s (wc -l %.3f s)  %s\n",
              "open + sweep table + load 10 signals (median)", g_ours, g_fst, 4 * g_wc, g_wc,
              (g_ours < g_fst || g_fst < 0) && g_ours <= 4 * g_wc ? "ok" : "MISSED");
  std::printf("%-44s %8.2f ms   50 ms  %s\n", "open (header only, median)", g_open * 1e3,
              g_open < 0.05 ? "ok" : "MISSED");
  std::printf("%-44s %8.1f MB   100 MB + values and x (%.1f MB for %lld points)  %s\n",
              "peak memory loading one signal", g_rssMb, g_valuesMb, static_cast<long long>(g_points),
              g_rssMb >= 0 && g_rssMb < 100 + g_valuesMb ? "ok" : "MISSED");
  if (!keep) {
    std::remove(g_path.c_str());
    if (own) rmdir(g_dir.c_str());
  }
  return 0;
}
