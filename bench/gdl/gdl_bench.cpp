// Loading speed of post-processing files against plain reads of the same file.
//
// Makes a binary post-processing file (200 signals, one sweep, about SONDRX_BENCH_GDL_MB
// megabytes, default 1024) and the same data as text in SONDRX_BENCH_DIR (or a fresh
// temporary folder), warms the page cache, and measures in one run:
//   cat file > /dev/null          against  loading one signal, and 20 in one batch
//   wc -l text                    against  loading one signal of the text file
//   opening (header only)         limit 50 ms
//   peak memory loading one signal (a fresh process)  limit 100 MB plus the values
// Each figure is printed beside its reference at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gdl/gdl.h"

extern char** environ;

namespace {

constexpr int kSignals = 200;
constexpr int kValues = kSignals + 1;

std::string gDir, gBinary, gText;
int64_t gPoints = 0;
std::map<std::string, double> gBest;  // fastest seconds per figure

void keepBest(const std::string& name, double s) {
  auto it = gBest.find(name);
  if (it == gBest.end() || s < it->second) gBest[name] = s;
}

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

std::string left(const std::string& s, size_t w) {
  std::string t = s.substr(0, w);
  t.resize(w, ' ');
  return t;
}

std::string header() {
  char counts[32];
  std::snprintf(counts, sizeof counts, "%04d000000000000", kValues);
  std::string h = counts;
  h += "9601    " + left("bench", 64) + left("2026-01-01 00:00", 24) + std::string(72, ' ') + "   0" +
       std::string(76, ' ');
  for (int k = 0; k < kValues; ++k) h += left(k == 0 ? "  1" : "  1", 8);
  h += "TIME ";
  for (int k = 1; k < kValues; ++k) h += "v(n" + std::to_string(k) + ") ";
  h += "$&%#    ";
  return h;
}

float value(int64_t point, int signal) { return static_cast<float>((point * signal + signal) % 1000) * 0.001f; }

void put32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

void makeBinary(int64_t megabytes) {
  FILE* f = std::fopen(gBinary.c_str(), "wb");
  if (!f) std::exit(2);
  std::string rec;
  std::string h = header();
  put32(rec, 4), put32(rec, 0), put32(rec, 4), put32(rec, static_cast<uint32_t>(h.size()));
  rec += h;
  put32(rec, static_cast<uint32_t>(h.size()));
  std::fwrite(rec.data(), 1, rec.size(), f);
  gPoints = megabytes * 1024 * 1024 / (kValues * 4);
  // Records of 8192 bytes, as simulators write them.
  std::vector<float> body;
  body.reserve(2048);
  std::string out;
  auto flush = [&]() {
    out.clear();
    uint32_t n = static_cast<uint32_t>(body.size() * 4);
    put32(out, 4), put32(out, n / 4), put32(out, 4), put32(out, n);
    out.append(reinterpret_cast<const char*>(body.data()), n);
    put32(out, n);
    std::fwrite(out.data(), 1, out.size(), f);
    body.clear();
  };
  for (int64_t p = 0; p <= gPoints; ++p) {
    for (int s = 0; s < kValues; ++s) {
      float v = p == gPoints ? (s == 0 ? 1e31f : 0) : s == 0 ? static_cast<float>(p * 1e-9) : value(p, s);
      body.push_back(v);
      if (body.size() == 2048) flush();
      if (p == gPoints) break;
    }
  }
  if (!body.empty()) flush();
  std::fclose(f);
}

void makeText() {
  FILE* f = std::fopen(gText.c_str(), "wb");
  if (!f) std::exit(2);
  std::string h = header();
  std::string out;
  for (size_t at = 0; at < h.size(); at += 80) out += h.substr(at, 80) + "\n";
  std::fwrite(out.data(), 1, out.size(), f);
  std::vector<std::string> table(1000);
  char b[32];
  for (int k = 0; k < 1000; ++k) {
    std::snprintf(b, sizeof b, "%11.4E", k * 0.001);
    table[k] = b;
  }
  out.clear();
  int col = 0;
  auto field = [&](const char* s) {
    out.append(s, 11);
    if (++col == 7) {
      out += '\n';
      col = 0;
    }
  };
  for (int64_t p = 0; p < gPoints; ++p) {
    std::snprintf(b, sizeof b, "%11.4E", p * 1e-9);
    field(b);
    for (int s = 1; s < kValues; ++s) field(table[(p * s + s) % 1000].c_str());
    if (out.size() > (1 << 22)) {
      std::fwrite(out.data(), 1, out.size(), f);
      out.clear();
    }
  }
  field(" 1.0000E+31");
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
}

// Runs a program with its arguments (no shell), its output to /dev/null; its wall time.
double runCommand(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  double t = now();
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  int status = 0;
  if (rc == 0)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  double s = now() - t;
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    std::fprintf(stderr, "command failed: %s\n", args[0].c_str());
  return s;
}

GdlObject* openOrDie(const std::string& path) {
  int status;
  GdlObject* obj = gdlOpen(path.c_str(), -1, 0, &status);
  if (!obj) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), gdlGetErrorMessage());
    std::exit(2);
  }
  return obj;
}

void BM_CatBinary(benchmark::State& state) {
  for (auto _ : state) {
    double s = runCommand({"cat", gBinary});
    state.SetIterationTime(s);
    keepBest("cat binary", s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * std::filesystem::file_size(gBinary));
}

void BM_WcText(benchmark::State& state) {
  for (auto _ : state) {
    double s = runCommand({"wc", "-l", gText});
    state.SetIterationTime(s);
    keepBest("wc -l text", s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * std::filesystem::file_size(gText));
}

void loadBench(benchmark::State& state, const std::string& path, int count, const std::string& figure) {
  GdlObject* obj = openOrDie(path);
  GdlSweepTable table;
  if (!gdlGetSweepTable(obj, table)) std::exit(2);
  gdlCloseFile(obj);
  std::vector<int> items;
  for (int k = 0; k < count; ++k) items.push_back(1 + (k * 37 + 100) % kSignals);
  for (auto _ : state) {
    std::vector<GdlSignalValues> out(items.size());
    double t = now();
    int ok = gdlLoadSignalsByIndex(obj, items.data(), out.data(), count);
    gdlCloseFile(obj);
    double s = now() - t;
    if (!ok || out[0].values[0].size() != static_cast<size_t>(gPoints)) {
      state.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(out);
    state.SetIterationTime(s);
    keepBest(figure, s);
  }
  gdlClose(obj);
}

void BM_LoadOneBinary(benchmark::State& state) { loadBench(state, gBinary, 1, "load 1 signal binary"); }
void BM_Load20Binary(benchmark::State& state) { loadBench(state, gBinary, 20, "load 20 signals binary"); }
void BM_LoadOneText(benchmark::State& state) { loadBench(state, gText, 1, "load 1 signal text"); }

void BM_SweepTableBinary(benchmark::State& state) {
  GdlObject* obj = openOrDie(gBinary);
  for (auto _ : state) {
    GdlSweepTable table;
    double t = now();
    gdlGetSweepTable(obj, table);
    double s = now() - t;
    state.SetIterationTime(s);
    keepBest("sweep table binary", s);
  }
  gdlClose(obj);
}

void openBench(benchmark::State& state, const std::string& path, const std::string& figure) {
  for (auto _ : state) {
    double t = now();
    GdlObject* obj = openOrDie(path);
    double s = now() - t;
    gdlClose(obj);
    state.SetIterationTime(s);
    keepBest(figure, s);
  }
}
void BM_OpenBinary(benchmark::State& state) { openBench(state, gBinary, "open binary"); }
void BM_OpenText(benchmark::State& state) { openBench(state, gText, "open text"); }

// Peak memory of a fresh process that opens the file and loads one signal: its own
// high-water mark after the exec (the spawning parent's pages do not count).
double peakMegabytes(const std::string& self, const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> args = {self, "--gdl-peak", path};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status;
  waitpid(pid, &status, 0);
  return std::atof(out.c_str()) / 1024.0;
}

int peakChild(const char* path) {
  GdlObject* obj = openOrDie(path);
  GdlSweepTable table;
  gdlGetSweepTable(obj, table);
  GdlSignalValues v;
  gdlLoadSignalByIndex(obj, 50, v);
  gdlClose(obj);
  // VmHWM: the peak resident size of this process, in kB.
  FILE* f = std::fopen("/proc/self/status", "r");
  char line[256];
  long kb = -1;
  while (f && std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
  if (f) std::fclose(f);
  std::printf("%ld\n", kb);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--gdl-peak") == 0) return peakChild(argv[2]);
  const char* dir = std::getenv("SONDRX_BENCH_DIR");
  bool own = false;
  if (dir && *dir) {
    gDir = dir;
  } else {
    char tmpl[] = "/tmp/gdl-bench.XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    gDir = tmpl;
    own = true;
  }
  const char* mb = std::getenv("SONDRX_BENCH_GDL_MB");
  int64_t megabytes = mb ? std::max<int64_t>(1, std::atoll(mb)) : 1024;
  gBinary = gDir + "/gdl-bench.tr0";
  gText = gDir + "/gdl-bench-text.tr0";
  std::fprintf(stderr, "making %lld MB binary file and its text in %s ...\n", static_cast<long long>(megabytes),
               gDir.c_str());
  makeBinary(megabytes);
  makeText();
  runCommand({"cat", gBinary, gText});  // into the page cache

  benchmark::RegisterBenchmark("cat_binary", BM_CatBinary)
      ->UseManualTime()
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("load_1_signal_binary", BM_LoadOneBinary)
      ->UseManualTime()
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("load_20_signals_binary", BM_Load20Binary)
      ->UseManualTime()
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("sweep_table_binary", BM_SweepTableBinary)
      ->UseManualTime()
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("wc_l_text", BM_WcText)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("load_1_signal_text", BM_LoadOneText)
      ->UseManualTime()
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("open_binary", BM_OpenBinary)
      ->UseManualTime()
      ->Iterations(5)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("open_text", BM_OpenText)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  double peakBin = peakMegabytes("/proc/self/exe", gBinary);
  double peakText = peakMegabytes("/proc/self/exe", gText);
  double valuesMb = gPoints * 4.0 / (1024 * 1024);
  auto best = [](const char* k) { return gBest.count(k) ? gBest[k] : NAN; };
  std::printf("\n%-34s %10s %12s %10s %8s\n", "figure", "measured", "reference", "ratio", "limit");
  auto row = [&](const char* what, double v, const char* refName, double ref, double limit) {
    if (std::isnan(limit))  // shown for comparison only
      std::printf("%-34s %8.3f s %10.3f s %9.2fx %8s  (%s)\n", what, v, ref, v / ref, "-", refName);
    else
      std::printf("%-34s %8.3f s %10.3f s %9.2fx %7.1fx  (%s)\n", what, v, ref, v / ref, limit, refName);
  };
  row("load 1 signal, binary", best("load 1 signal binary"), "cat", best("cat binary"), 1.5);
  row("load 20 signals in a batch, binary", best("load 20 signals binary"), "cat", best("cat binary"), 2.0);
  row("sweep table, binary", best("sweep table binary"), "cat", best("cat binary"), NAN);
  row("load 1 signal, text", best("load 1 signal text"), "wc -l", best("wc -l text"), 3.0);
  std::printf("%-34s %8.1f ms   (limit 50 ms)\n", "open binary (header only)", best("open binary") * 1000);
  std::printf("%-34s %8.1f ms   (limit 50 ms)\n", "open text (header only)", best("open text") * 1000);
  std::printf("%-34s %8.1f MB   (limit 100 MB + %.1f MB of values)\n", "peak memory, load 1 signal binary", peakBin,
              valuesMb);
  std::printf("%-34s %8.1f MB   (limit 100 MB + %.1f MB of values)\n", "peak memory, load 1 signal text", peakText,
              valuesMb);
  std::printf("files: binary %.0f MB, text %.0f MB, %lld points of %d values\n",
              std::filesystem::file_size(gBinary) / 1048576.0, std::filesystem::file_size(gText) / 1048576.0,
              static_cast<long long>(gPoints), kValues);
  if (!std::getenv("SONDRX_BENCH_KEEP")) {  // kept for profiling when asked
    std::filesystem::remove(gBinary);
    std::filesystem::remove(gText);
    if (own) std::filesystem::remove_all(gDir);
  }
  return 0;
}
