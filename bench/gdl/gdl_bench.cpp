// Loading speed of post-processing files against plain reads of the same file.
//
// Makes a binary post-processing file (200 signals, one sweep, about SONDRX_BENCH_GDL_MB
// megabytes, default 1024) and the same data as text in SONDRX_BENCH_DIR (or a fresh
// temporary folder), warms the page cache, and measures in one run:
//   cat file > /dev/null          against  loading one signal, and 20 in one batch
//   wc -l text                    against  loading one signal of the text file
//   opening (header only)         limit 50 ms
//   peak memory loading one signal (a fresh process)  limit 100 MB plus the values
// Each load is paired with a cat (or wc -l) run, the order alternating pair by pair
// (SONDRX_BENCH_PAIRS pairs, default 7); a figure is the median ratio with its range.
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
#include "support/benchfiles.h"
#include "support/paired.h"

extern char** environ;

namespace {

constexpr int kSignals = benchfiles::kPostSignals;

std::string gDir, gBinary, gText;
int64_t gPoints = 0;
int gPairs = 7;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

GdlObject* openOrDie(const std::string& path) {
  int status;
  GdlObject* obj = gdlOpen(path.c_str(), -1, 0, &status);
  if (!obj) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), gdlGetErrorMessage());
    std::exit(2);
  }
  return obj;
}

// Loads the signals from a closed file (its sweep table read before), as a user's second
// look at the file does; the sweep table and the signals together when table is set.
double gLast = 0;  // seconds of the last load, without the open

bool load(const std::string& path, int count, bool table) {
  GdlObject* obj = openOrDie(path);
  GdlSweepTable t;
  if (!table && !gdlGetSweepTable(obj, t)) return false;
  gdlCloseFile(obj);
  std::vector<int> items;
  for (int k = 0; k < count; ++k) items.push_back(1 + (k * 37 + 100) % kSignals);
  std::vector<GdlSignalValues> out(items.size());
  double t0 = now();
  int ok = table ? gdlLoadSignalsWithTable(obj, t, items.data(), out.data(), count)
                 : gdlLoadSignalsByIndex(obj, items.data(), out.data(), count);
  gdlCloseFile(obj);
  double s = now() - t0;
  bool good = ok && out[0].values[0].size() == static_cast<size_t>(gPoints);
  gdlClose(obj);
  gLast = s;
  return good;
}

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
  GdlSignalValues v;
  int item = 50;
  gdlLoadSignalsWithTable(obj, table, &item, &v, 1);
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
  if (const char* p = std::getenv("SONDRX_BENCH_PAIRS")) gPairs = std::max(1, std::atoi(p));
  std::fprintf(stderr, "making %lld MB binary file and its text in %s ...\n", static_cast<long long>(megabytes),
               gDir.c_str());
  gPoints = benchfiles::postBinary(gBinary, megabytes);
  if (!gPoints || !benchfiles::postText(gText, gPoints)) return 2;
  paired::command({"cat", gBinary, gText});  // into the page cache

  auto timed = [](const std::string& path, int count, bool table) {
    return [=] {
      paired::Run r;
      if (load(path, count, table)) r.seconds = gLast;
      return r;
    };
  };
  auto cat = [] { return paired::command({"cat", gBinary}); };
  auto wc = [] { return paired::command({"wc", "-l", gText}); };
  std::printf("\n%-44s %-8s %9s %9s  %-22s %6s\n", "figure (pairs alternated)", "ref", "measured", "ref",
              "median ratio (range)", "limit");
  auto row = [](const char* what, const char* ref, const paired::Figure& f, double limit) {
    std::printf("%-44s %-8s %7.3f s %7.3f s  %-22s", what, ref, f.medianSeconds(), f.medianReference(),
                paired::ratioText(f).c_str());
    if (std::isnan(limit))
      std::printf("    -\n");
    else
      std::printf(" %5.2fx %s\n", limit, !f.failed && f.median() <= limit ? "ok" : "MISSED");
    std::fflush(stdout);
  };
  row("load 1 signal, binary", "cat", paired::measure(gPairs, timed(gBinary, 1, false), cat), 1.5);
  row("load 20 signals in a batch, binary", "cat", paired::measure(gPairs, timed(gBinary, 20, false), cat), 2.0);
  row("sweep table and 1 signal in one pass, binary", "cat", paired::measure(gPairs, timed(gBinary, 1, true), cat),
      1.5);
  row("sweep table and 20 signals, binary", "cat", paired::measure(gPairs, timed(gBinary, 20, true), cat), 2.0);
  row("load 1 signal, text", "wc -l", paired::measure(gPairs, timed(gText, 1, false), wc), 3.0);
  row("sweep table and 1 signal, text", "wc -l", paired::measure(gPairs, timed(gText, 1, true), wc), 3.0);
  std::vector<double> opens, openText;
  for (int k = 0; k < 5; ++k) {
    double t = now();
    gdlClose(openOrDie(gBinary));
    opens.push_back(now() - t);
    t = now();
    gdlClose(openOrDie(gText));
    openText.push_back(now() - t);
  }
  double peakBin = peakMegabytes("/proc/self/exe", gBinary);
  double peakText = peakMegabytes("/proc/self/exe", gText);
  double valuesMb = gPoints * (4.0 + 8.0) / (1024 * 1024);
  std::printf("%-44s %8.1f ms   (limit 50 ms)\n", "open binary (header only, median)", paired::median(opens) * 1000);
  std::printf("%-44s %8.1f ms   (limit 50 ms)\n", "open text (header only, median)", paired::median(openText) * 1000);
  std::printf("%-44s %8.1f MB   (limit 100 MB + %.1f MB of values and x)\n", "peak memory, load 1 signal binary",
              peakBin, valuesMb);
  std::printf("%-44s %8.1f MB   (limit 100 MB + %.1f MB of values and x)\n", "peak memory, load 1 signal text",
              peakText, valuesMb);
  std::printf("files: binary %.0f MB, text %.0f MB, %lld points of %d values\n",
              std::filesystem::file_size(gBinary) / 1048576.0, std::filesystem::file_size(gText) / 1048576.0,
              static_cast<long long>(gPoints), kSignals + 1);
  if (!std::getenv("SONDRX_BENCH_KEEP")) {  // kept for profiling when asked
    std::filesystem::remove(gBinary);
    std::filesystem::remove(gText);
    if (own) std::filesystem::remove_all(gDir);
  }
  return 0;
}
