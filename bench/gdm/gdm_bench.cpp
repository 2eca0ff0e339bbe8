// Loading a signal through the data manager against the library's own load of it.
//
// Makes a binary post-processing file (50 signals, one sweep, about SONDRX_BENCH_GDM_MB
// megabytes, default 200) in SONDRX_BENCH_DIR (or a fresh temporary folder), warms the
// page cache, then times in one run, from a closed file each time:
//   library:      gdlOpen, gdlLoadSignalByIndex (with its sweep table), gdlClose
//   data manager: a data set, openFile, gdmFindNode (header, sweep table, load, ranges)
// and the same for a batch of 10 signals, alternating; the ratios of the fastest runs are
// printed at the end (target <= 1.1). Then the cost of a file's names: re-reads and first
// reads of files of 10k and 100k signals, each in a fresh process, in alternating pairs
// ("gdm_bench wide" runs only these; SONDRX_BENCH_PAIRS pairs, default 7; SONDRX_BENCH_KEEP
// keeps their files).
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "gdl/gdl.h"
#include "gdm/gdm.h"
#include "support/gdlframing.h"
#include "support/gdlpostwriter.h"
#include "support/paired.h"

namespace {

constexpr int kSignals = 50;
std::string gDir, gPath;
int64_t gPoints = 0;
std::map<std::string, double> gBest;
std::map<std::string, std::vector<double>> gRatios;  // data manager / library, pair by pair

// Process CPU time (user and system): on a shared machine it varies far less than wall time.
double now() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

void keepBest(const std::string& name, double s) {
  auto it = gBest.find(name);
  if (it == gBest.end() || s < it->second) gBest[name] = s;
}

std::string signalName(int k) { return "v(n" + std::to_string(k); }

void writeFile() {
  gdltest::PostSpec s;
  s.version = "9601";
  s.a = kSignals + 1;
  s.codes.assign(kSignals + 1, 1);
  s.names.push_back("TIME");
  for (int k = 0; k < kSignals; ++k) s.names.push_back(signalName(k));
  gdltest::RecordWriter header(gdltest::Framing::PlainLE, 4);
  header.record(gdltest::postHeader(s));
  std::ofstream out(gPath, std::ios::binary);
  out << header.bytes();
  // Data records of 8 KB, written as they are made.
  std::vector<float> body;
  auto flush = [&]() {
    if (body.empty()) return;
    int32_t bytes = static_cast<int32_t>(body.size() * 4);
    int32_t head[4] = {4, bytes / 4, 4, bytes};
    out.write(reinterpret_cast<const char*>(head), 16);
    out.write(reinterpret_cast<const char*>(body.data()), bytes);
    out.write(reinterpret_cast<const char*>(&bytes), 4);
    body.clear();
  };
  for (int64_t p = 0; p < gPoints; ++p) {
    body.push_back(static_cast<float>(p * 1e-12));
    for (int k = 0; k < kSignals; ++k) body.push_back(static_cast<float>((p % 1000) * 0.001 + k));
    if (body.size() >= 2048) flush();
  }
  body.push_back(1e31f);
  flush();
}

void warm() {
  std::ifstream in(gPath, std::ios::binary);
  std::vector<char> buf(1 << 20);
  while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
  }
}

double libraryOne() {
  double t0 = now();
  int status = 0;
  GdlObject* obj = gdlOpen(gPath.c_str(), -1, 0, &status);
  GdlSignalValues v;
  bool ok = obj && gdlLoadSignalByIndex(obj, 1 + kSignals / 2, v);
  benchmark::DoNotOptimize(v.values.data());
  gdlClose(obj);
  return ok ? now() - t0 : -1;
}

double managerOne() {
  double t0 = now();
  GdmDataSet ds(9, 0);
  ds.openFile(gPath, false);
  gdmNode* n = gdmFindNode("D9", "A0", signalName(kSignals / 2));
  bool ok = n && n->loaded();
  benchmark::DoNotOptimize(n);
  return ok ? now() - t0 : -1;
}

std::vector<int> batchItems() {
  std::vector<int> items;
  for (int k = 0; k < 10; ++k) items.push_back(1 + k * 5);
  return items;
}

double libraryBatch() {
  double t0 = now();
  int status = 0;
  GdlObject* obj = gdlOpen(gPath.c_str(), -1, 0, &status);
  std::vector<int> items = batchItems();
  std::vector<GdlSignalValues> v(items.size());
  bool ok = obj && gdlLoadSignalsByIndex(obj, items.data(), v.data(), static_cast<int>(items.size()));
  gdlClose(obj);
  return ok ? now() - t0 : -1;
}

double managerBatch() {
  double t0 = now();
  GdmDataSet ds(9, 0);
  ds.openFile(gPath, false);
  ds.readPending();
  std::vector<int> items = batchItems();
  std::vector<gdmNode*> nodes;
  for (const gdmNodePtr& n : ds.signalNodes())
    if (std::find(items.begin(), items.end(), n->itemIndex()) != items.end()) nodes.push_back(n.get());
  bool ok = nodes.size() == items.size() && ds.loadNodes(nodes);
  return ok ? now() - t0 : -1;
}

// The two loads alternate within each iteration, so both see the same machine load.
void pair(benchmark::State& state, const char* name, double (*lib)(), double (*gdm)()) {
  bool libFirst = true;
  for (auto _ : state) {
    // Which goes first alternates too: the second of a pair finds the caches warmer.
    double a, b;
    if (libFirst) {
      a = lib();
      b = gdm();
    } else {
      b = gdm();
      a = lib();
    }
    libFirst = !libFirst;
    if (a < 0 || b < 0) {
      state.SkipWithError("load failed");
      break;
    }
    keepBest(name, a);
    keepBest(std::string(name) + " gdm", b);
    gRatios[name].push_back(b / a);
    state.SetIterationTime(a + b);
  }
}

void BM_LoadOne(benchmark::State& state) { pair(state, "one", libraryOne, managerOne); }
void BM_LoadBatch(benchmark::State& state) { pair(state, "batch", libraryBatch, managerBatch); }

BENCHMARK(BM_LoadOne)->Iterations(20)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_LoadBatch)->Iterations(14)->Unit(benchmark::kMillisecond)->UseManualTime();

// A file of n signals and three points, for the cost of reading and re-reading its names;
// `reversed` lists them in the opposite order (a re-read then finds no node where it was).
std::string wideFile(int n, bool reversed = false) {
  gdltest::PostSpec s;
  s.version = "9601";
  s.a = n + 1;
  // Counts past 9999 go in the extension field: A + 10000 x D.
  char field[8];
  std::snprintf(field, sizeof field, "%04d", (n + 1) % 10000);
  s.countA = field;
  std::snprintf(field, sizeof field, "%04d", (n + 1) / 10000);
  s.countD = field;
  s.codes.assign(static_cast<size_t>(n) + 1, 1);
  s.names.push_back("TIME");
  for (int k = 0; k < n; ++k) s.names.push_back(signalName(reversed ? n - 1 - k : k));
  s.params.resize(1);
  s.sweeps.resize(1);
  for (int p = 0; p < 3; ++p) {
    std::vector<double> point(static_cast<size_t>(n) + 1, p * 0.5);
    s.sweeps[0].push_back(point);
  }
  std::string path = gDir + "/wide" + std::to_string(n) + (reversed ? "r" : "") + ".tr0";
  std::ofstream(path, std::ios::binary) << gdltest::postBinary(s, gdltest::Framing::PlainLE);
  return path;
}

// In a fresh process, as a user's: the first read of `first` (open and names) with three
// signals loaded, then, when `second` is given, a re-read of the same entry after its file
// became `second` (the entry reads through a link that is re-pointed). Prints the CPU
// seconds of the first read, or of the re-read.
int readWideChild(const std::string& first, const std::string& second) {
  std::string link =
      (std::filesystem::path(first).parent_path() / ("wide-link-" + std::to_string(::getpid()) + ".tr0")).string();
  std::filesystem::remove(link);
  std::filesystem::create_symlink(first, link);
  double seconds = -1;
  {
    GdmDataSet ds(9, 0);
    double t0 = now();
    ds.openFile(link, false);
    ds.readPending();
    double firstRead = now() - t0;
    std::vector<gdmNode*> some;
    if (ds.signalNodes().size() >= 3) {
      for (int k = 0; k < 3; ++k) some.push_back(ds.signalNodes()[static_cast<size_t>(k)].get());
      if (ds.loadNodes(some)) seconds = firstRead;
    }
    if (seconds >= 0 && !second.empty()) {
      std::string next = link + ".new";
      std::filesystem::create_symlink(second, next);
      std::filesystem::rename(next, link);
      t0 = now();
      bool ok = ds.readFile(ds.entries()[0]);
      seconds = ok ? now() - t0 : -1;
      for (gdmNode* n : some)
        if (n->orphaned() || !n->loaded()) seconds = -1;  // the loaded ones keep their nodes and reload
    }
  }
  std::filesystem::remove(link);
  if (seconds < 0) return 1;
  std::printf("%.9f\n", seconds);
  return 0;
}

paired::Run wideRun(const std::string& first, const std::string& second) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string out;
  // Every run on the same CPU: a process moved between CPUs finds its caches cold, which costs
  // the short runs more than the long ones.
  paired::Run r =
      paired::command({self, "--wide-cpu=" + first, second.empty() ? "-" : second}, paired::lastAllowedCpu(), &out);
  r.cpu = r.seconds >= 0 ? std::atof(out.c_str()) : -1;
  return r;
}

void printFigure(const char* what, const char* against, const paired::Figure& f, const char* note) {
  std::printf("%-44s %8.1f ms, %-28s %8.1f ms: %s%s\n", what, f.medianSeconds() * 1e3, against,
              f.medianReference() * 1e3, paired::ratioText(f).c_str(), note);
}

// Re-reading 100k signals against 10k (linear: 10x), and against the first read of the same
// file: each run in a fresh process, CPU time of the read alone, pairs alternating.
void wideFigures() {
  std::string w10 = wideFile(10000), w100 = wideFile(100000);
  std::string r10 = wideFile(10000, true), r100 = wideFile(100000, true);
  int pairs = 7;
  if (const char* p = std::getenv("SONDRX_BENCH_PAIRS")) pairs = std::max(1, std::atoi(p));
  double load[3] = {0, 0, 0};
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = -1;
    std::fclose(f);
  }
  std::printf("\nre-reads, each in a fresh process, CPU time, median of %d alternating pairs (load %.1f):\n", pairs,
              load[0]);
  printFigure("re-read of 100k signals", "of 10k",
              paired::measure(
                  pairs, [&] { return wideRun(w100, w100); }, [&] { return wideRun(w10, w10); }, true),
              " (linear: 10x)");
  {
    // Past the caches too: 100k nodes no longer fit them, 10k do, so the step from 10k to 100k
    // also pays for memory; from 100k to 1M it pays for the count alone.
    std::string w1m = wideFile(1000000);
    printFigure("re-read of 1M signals", "of 100k",
                paired::measure(
                    std::min(pairs, 5), [&] { return wideRun(w1m, w1m); }, [&] { return wideRun(w100, w100); }, true),
                " (linear: 10x)");
    std::filesystem::remove(w1m);
  }
  printFigure("re-read of 100k signals, order reversed", "of 10k",
              paired::measure(
                  pairs, [&] { return wideRun(w100, r100); }, [&] { return wideRun(w10, r10); }, true),
              " (linear: 10x)");
  printFigure("first read of 100k signals", "of 10k",
              paired::measure(
                  pairs, [&] { return wideRun(w100, ""); }, [&] { return wideRun(w10, ""); }, true),
              " (linear: 10x)");
  printFigure("re-read of 100k signals", "first read",
              paired::measure(
                  pairs, [&] { return wideRun(w100, w100); }, [&] { return wideRun(w100, ""); }, true),
              "");
  if (std::getenv("SONDRX_BENCH_KEEP")) return;  // kept for profiling: gdm_bench --wide-cpu=<first> <second>
  for (const std::string& f : {w10, w100, r10, r100}) std::filesystem::remove(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strncmp(argv[1], "--wide-cpu=", 11) == 0)
    return readWideChild(argv[1] + 11, std::string(argv[2]) == "-" ? std::string() : argv[2]);
  const char* dir = std::getenv("SONDRX_BENCH_DIR");
  bool own = !dir || !*dir;
  gDir = own ? (std::filesystem::temp_directory_path() / ("gdm-bench-" + std::to_string(::getpid()))).string() : dir;
  std::filesystem::create_directories(gDir);
  const char* mb = std::getenv("SONDRX_BENCH_GDM_MB");
  int64_t bytes = (mb ? std::atoll(mb) : 200) * 1000000;
  gPoints = bytes / ((kSignals + 1) * 4);
  gPath = gDir + "/gdm_bench.tr0";
  // "wide": only the re-read figures.
  const bool wideOnly = argc > 1 && std::string(argv[1]) == "wide";
  if (!wideOnly) {
    writeFile();
    warm();
  }
  benchmark::Initialize(&argc, argv);
  if (!wideOnly) benchmark::RunSpecifiedBenchmarks();
  if (!wideOnly)
    std::printf("\n%lld points x %d signals, %.0f MB\n", static_cast<long long>(gPoints), kSignals,
                std::filesystem::file_size(gPath) / 1e6);
  for (const char* k : {"one", "batch"}) {
    if (wideOnly) break;
    double lib = gBest[k], gdm = gBest[std::string(k) + " gdm"];
    std::vector<double> r = gRatios[k];
    std::sort(r.begin(), r.end());
    double median = r.empty() ? 0.0 : r[r.size() / 2];
    std::printf(
        "load %-6s library %8.1f ms   data manager %8.1f ms (fastest, CPU)   ratio %.3f, median of pairs %.3f"
        " (target <= 1.1)\n",
        k, lib * 1e3, gdm * 1e3, lib > 0 ? gdm / lib : 0.0, median);
  }
  wideFigures();
  std::filesystem::remove(gPath);
  if (own && !std::getenv("SONDRX_BENCH_KEEP")) std::filesystem::remove_all(gDir);
  benchmark::Shutdown();
  return 0;
}
