// Whole actions as a user runs them: `sondrx` on a script, timed as a whole process, each
// run paired with its reference (cat, wc -l, vcd2fst of the same file) and the pairs
// alternated; each figure is the median ratio of its pairs with their range, measured in this
// run. The files are made on the fly in SONDRX_BENCH_DIR (or a fresh folder under /tmp) and
// removed at the end; the page cache is warmed first.
//
//   SONDRX_BENCH_WHOLE_MB      size of the binary post-processing file (default 1024)
//   SONDRX_BENCH_VCD_CHANGES   value changes of the VCD file (default 10^7, about 1 GB)
//   SONDRX_BENCH_PAIRS         pairs per figure (default 7)
//   SONDRX_BENCH_DERIVED       derived signals held when a design closes (default 160000)
//   SONDRX_BENCH_KEEP          keep the files and scripts (for profiling)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/benchfiles.h"
#include "support/paired.h"

namespace fs = std::filesystem;

namespace {

std::string gDir, gSondrx;
int gPairs = 7;

int64_t envInt(const char* name, int64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::max<int64_t>(1, std::atoll(v)) : fallback;
}

std::string writeScript(const std::string& name, const std::string& text) {
  std::string p = gDir + "/" + name;
  FILE* f = std::fopen(p.c_str(), "w");
  if (!f) std::exit(2);
  std::fputs(text.c_str(), f);
  std::fclose(f);
  return p;
}

// A script that opens the file, names the signals and then reads one value of each: the
// values must be there when the script reads them.
std::string loadScript(const std::string& file, const std::vector<std::string>& names) {
  std::string s = "designOpen(\"" + file + "\");\n";
  for (size_t k = 0; k < names.size(); ++k)
    s += "s" + std::to_string(k) + " = node(D0, \"A0\", \"" + names[k] + "\");\n";
  s += "sum = 0.0;\n";
  for (size_t k = 0; k < names.size(); ++k) s += "sum = sum + gdmNodeValue(s" + std::to_string(k) + ", 1000);\n";
  s += "cprintf(\"%g\\n\", sum);\n";
  return s;
}

paired::Run sondrx(const std::string& script, int cpu = -1) { return paired::command({gSondrx, "-b", script}, cpu); }

struct Row {
  std::string what, reference;
  paired::Figure f;
  double limit;  // NaN: shown for comparison
};
std::vector<Row> gRows;

void report(const Row& r) {
  std::printf("%-46s %-24s %7.3f s %7.3f s  ", r.what.c_str(), r.reference.c_str(), r.f.medianSeconds(),
              r.f.medianReference());
  std::printf("%-22s", paired::ratioText(r.f).c_str());
  if (std::isnan(r.limit))
    std::printf("    -\n");
  else
    std::printf(" %5.2fx %s\n", r.limit, !r.f.failed && r.f.median() <= r.limit ? "ok" : "MISSED");
  std::fflush(stdout);
}

void add(const std::string& what, const std::string& reference, paired::Figure f, double limit) {
  gRows.push_back({what, reference, std::move(f), limit});
  report(gRows.back());
}

// The peak resident size of a program, in kB: started from a fresh small process, since a
// child's high-water mark counts the pages of the process it was spawned from.
int peakOf(char** argv) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    execv(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  rusage use{};
  if (pid < 0 || wait4(pid, &status, 0, &use) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  std::printf("%ld\n", use.ru_maxrss);
  return 0;
}

double peakMb(const std::string& script) {
  std::string out;
  std::string self = fs::read_symlink("/proc/self/exe").string();
  paired::Run r = paired::command({self, "--peak-of", gSondrx, "-b", script}, -1, &out);
  return r.seconds < 0 ? -1 : std::atof(out.c_str()) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "--peak-of") == 0) return peakOf(argv + 2);
  const char* dir = std::getenv("SONDRX_BENCH_DIR");
  bool own = false;
  if (dir && *dir) {
    gDir = dir;
  } else {
    char tmpl[] = "/tmp/whole-bench.XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    gDir = tmpl;
    own = true;
  }
  gSondrx = (fs::read_symlink("/proc/self/exe").parent_path() / "sondrx").string();
  if (!fs::exists(gSondrx)) {
    std::fprintf(stderr, "no %s\n", gSondrx.c_str());
    return 2;
  }
  // The scripts run in the bench folder: their logs land there, not in the checkout.
  fs::create_directories(gDir);
  fs::current_path(gDir);
  gPairs = static_cast<int>(envInt("SONDRX_BENCH_PAIRS", 7));
  int64_t mb = envInt("SONDRX_BENCH_WHOLE_MB", 1024);
  int64_t changes = envInt("SONDRX_BENCH_VCD_CHANGES", 10'000'000);
  int64_t derived = envInt("SONDRX_BENCH_DERIVED", 160000);

  const std::string bin = gDir + "/whole.tr0", text = gDir + "/wholetext.tr0", vcd = gDir + "/wholevcd.tr0",
                    small = gDir + "/small.tr0";
  std::fprintf(stderr, "making %lld MB binary, its text and a VCD of %lld changes in %s ...\n",
               static_cast<long long>(mb), static_cast<long long>(changes), gDir.c_str());
  int64_t points = benchfiles::postBinary(bin, mb);
  if (!points || !benchfiles::postText(text, points) || !benchfiles::vcd(vcd, changes) ||
      !benchfiles::postBinaryPoints(small, 10))
    return 2;
  paired::command({"cat", bin, text, vcd});  // into the page cache

  std::vector<std::string> one = {"v(n50)"}, twenty;
  for (int k = 0; k < 20; ++k) twenty.push_back("v(n" + std::to_string(1 + (k * 37 + 100) % 200) + ")");
  std::vector<std::string> vcd10;
  for (int k = 0; k < 10; ++k) vcd10.push_back(benchfiles::vcdName((k * 97 + 250) % benchfiles::kVcdSignals));
  std::string s1 = writeScript("one.qil", loadScript(bin, one));
  std::string s20 = writeScript("twenty.qil", loadScript(bin, twenty));
  std::string st = writeScript("text.qil", loadScript(text, one));
  std::string sv = writeScript("vcd.qil", loadScript(vcd, vcd10));
  std::string empty = writeScript("empty.qil", "cprintf(\"%d\\n\", 1);\n");
  int cpu = paired::lastAllowedCpu();

  std::printf("\n%-46s %-24s %9s %9s  %-22s %6s\n", "figure (sondrx script)", "reference", "sondrx", "ref",
              "median ratio (range)", "limit");
  auto cat = [&](const std::string& f, int c = -1) { return [f, c] { return paired::command({"cat", f}, c); }; };
  auto wc = [&](const std::string& f) { return [f] { return paired::command({"wc", "-l", f}); }; };
  add("1 signal, binary", "cat",
      paired::measure(
          gPairs, [&] { return sondrx(s1); }, cat(bin)),
      1.2);
  add("20 signals named, then read, binary", "cat",
      paired::measure(
          gPairs, [&] { return sondrx(s20); }, cat(bin)),
      2.0);
  add("1 signal, text", "wc -l",
      paired::measure(
          gPairs, [&] { return sondrx(st); }, wc(text)),
      1.2);
  add("10 signals of the VCD", "wc -l",
      paired::measure(
          gPairs, [&] { return sondrx(sv); }, wc(vcd)),
      4.0);
  if (!std::system("command -v vcd2fst > /dev/null 2>&1")) {
    std::string fst = gDir + "/whole.fst";
    add("10 signals of the VCD", "vcd2fst",
        paired::measure(
            std::min(gPairs, 3), [&] { return sondrx(sv); },
            [&] {
              return paired::command({"vcd2fst", "-v", vcd, "-f", fst});
            }),
        NAN);
    fs::remove(fst);
  }
  add("1 signal, binary, one core", "cat, the same core",
      paired::measure(
          gPairs, [&] { return sondrx(s1, cpu); }, cat(bin, cpu)),
      2.0);

  // Peak memory: the signal's values (floats) and x values (doubles) plus the rest.
  double base = 0, load = 0;
  for (int k = 0; k < 3; ++k) {
    base = std::max(base, peakMb(empty));
    load = std::max(load, peakMb(s1));
  }
  double data = static_cast<double>(points) * (4 + 8) / (1024.0 * 1024.0);
  std::printf("\n%-46s %8.1f MB (values and x %.1f MB + %.1f MB; limit + 30 MB) %s\n", "peak memory, 1 signal, binary",
              load, data, load - data, load > 0 && load - data <= 30 ? "ok" : "MISSED");
  std::printf("%-46s %8.1f MB\n", "peak memory of a script that loads nothing", base);

  // Closing a design held by n derived signals (each made from a signal of a 10-point file):
  // the process makes them, then closes the design; linear when n costs ten times n/10.
  auto closeScript = [&](int64_t n) {
    return writeScript("close" + std::to_string(n) + ".qil",
                       "designOpen(\"" + small + "\");\nv = node(D0, \"A0\", \"v(n1)\");\nkeep = nil;\ni = 0;\n" +
                           "while (i < " + std::to_string(n) + ") { keep = cons(v * 2, keep); i = i + 1; }\n" +
                           "designClose(0);\ncprintf(\"%d\\n\", length(keep));\n");
  };
  std::string big = closeScript(derived), tenth = closeScript(derived / 10);
  // Both sides on the same CPU: a process moved between CPUs finds its caches cold, which
  // costs the short run more than the long one.
  paired::Figure close = paired::measure(
      gPairs, [&] { return sondrx(big, cpu); }, [&] { return sondrx(tenth, cpu); }, true);
  std::printf("%-46s %7.3f s at %lld, %7.3f s at %lld (CPU): %s (linear: 10x)\n",
              "closing a design held by derived signals", close.medianSeconds(), static_cast<long long>(derived),
              close.medianReference(), static_cast<long long>(derived / 10), paired::ratioText(close).c_str());

  if (std::getenv("SONDRX_BENCH_KEEP")) return 0;  // kept for profiling when asked
  for (const std::string& f : {bin, text, vcd, small}) fs::remove(f);
  if (own) fs::remove_all(gDir);
  return 0;
}
