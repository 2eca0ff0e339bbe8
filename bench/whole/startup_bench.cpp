// Start-up on a real X server (Xvfb): sondrx from its start to its window mapped and drawn,
// against `sondrx -b` of an empty script, in pairs that alternate; then a 1 GB design opened from
// the command line with a plan that shows one of its signals, to that window drawn. The program
// reports the first window drawn through SONDRX_DRAWN_PROBE and ends there.
//
// Environment: SONDRX_BENCH_DIR (work folder), SONDRX_BENCH_PAIRS (default 7),
// SONDRX_BENCH_STARTUP_MB (default 1024).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/benchfiles.h"
#include "support/paired.h"

namespace fs = std::filesystem;

namespace {

std::string gDir, gSondrx;

long envInt(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atol(v) : fallback;
}

pid_t startXvfb(std::string& display) {
  for (int n = 240 + ::getpid() % 300; n < 1000; ++n) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    if (fs::exists(socket)) continue;
    display = ":" + std::to_string(n);
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      ::execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 200 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (fs::exists(socket)) return pid;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  return -1;
}

// One run to its first window drawn: the wall time of the whole process (it ends there), and
// the time from main to that frame as the program measured it.
double gLastInside = -1;
paired::Run toDrawn(const std::vector<std::string>& args) {
  const std::string probe = gDir + "/drawn.txt";
  fs::remove(probe);
  ::setenv("SONDRX_DRAWN_PROBE", probe.c_str(), 1);
  paired::Run r = paired::command(args);
  ::unsetenv("SONDRX_DRAWN_PROBE");
  std::ifstream in(probe);
  double inside = -1;
  if (!(in >> inside)) r.seconds = -1;  // it never drew a window
  gLastInside = inside;
  return r;
}

void report(const char* what, const paired::Figure& f, double limitMs, const std::vector<double>& inside) {
  std::vector<double> in = inside;
  std::printf("%-44s %7.0f ms   sondrx -b of an empty script %5.0f ms   ratio %s   limit %.0f ms%s\n", what,
              f.medianSeconds() * 1000, f.medianReference() * 1000, paired::ratioText(f).c_str(), limitMs,
              f.failed ? "   FAILED" : (f.medianSeconds() * 1000 <= limitMs ? "   (met)" : "   (not met)"));
  if (!in.empty()) std::printf("%-44s %7.0f ms from main to the frame\n", "", paired::median(in));
}

}  // namespace

int main() {
  const char* dir = std::getenv("SONDRX_BENCH_DIR");
  bool own = false;
  if (dir && *dir) {
    gDir = dir;
  } else {
    char tmpl[] = "/tmp/startup-bench.XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    gDir = tmpl;
    own = true;
  }
  gDir += "/startup";
  fs::create_directories(gDir);
  fs::current_path(gDir);
  gSondrx = (fs::read_symlink("/proc/self/exe").parent_path() / "sondrx").string();
  if (!fs::exists(gSondrx)) {
    std::fprintf(stderr, "no %s\n", gSondrx.c_str());
    return 2;
  }
  std::string display;
  const pid_t xvfb = startXvfb(display);
  if (xvfb < 0) {
    std::fprintf(stderr, "Xvfb cannot start: start-up not measured\n");
    return 0;
  }
  ::setenv("DISPLAY", display.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  const int pairs = static_cast<int>(envInt("SONDRX_BENCH_PAIRS", 7));
  std::ofstream(gDir + "/empty.qil") << "";
  auto background = [] { return paired::command({gSondrx, "-b", "empty.qil"}); };

  std::vector<double> inside;
  auto collect = [&](std::vector<std::string> args) {
    return [&inside, args] {
      paired::Run r = toDrawn(args);
      if (r.seconds >= 0) inside.push_back(gLastInside);
      return r;
    };
  };
  toDrawn({gSondrx});  // the libraries and fonts into the page cache
  paired::Figure plain = paired::measure(pairs, collect({gSondrx}), background);
  report("sondrx to its window mapped and drawn", plain, 300, inside);

  // A 1 GB design with a plan that shows one of its signals.
  const long mb = envInt("SONDRX_BENCH_STARTUP_MB", 1024);
  const std::string design = gDir + "/big.tr0";
  std::fprintf(stderr, "making a %ld MB design in %s ...\n", mb, gDir.c_str());
  int status = 0;
  if (benchfiles::postBinary(design, mb) > 0) {
    fs::create_directories(gDir + "/big.SAV");
    std::ofstream(gDir + "/big.SAV/one.cfg") << "designFind(D0, \"\");\n"
                                                "pnlAddPane();\n"
                                                "pnlAddCurve(base+1, node(D0,\"A0\",\"v(n1)\"), "
                                                "node(D0,\"A0\",\"TIME\"), 0);\n";
    paired::command({"cat", design});  // into the page cache, as a file just written is
    // The plan shows the signal: in the background it opens without an error and leaves one pane.
    std::ofstream(gDir + "/check.qil") << "cprintf(\"next pane %d\\n\", pnlAddPane());\n";
    std::string out;
    const paired::Run check = paired::command({gSondrx, design, "-c", "one", "-b", "check.qil"}, -1, &out);
    if (check.seconds < 0 || out.find("next pane 2") == std::string::npos ||
        out.find("cannot be accessed") != std::string::npos) {
      std::fprintf(stderr, "the plan did not show its signal: %s\n", out.c_str());
      status = 2;
    }
    inside.clear();
    paired::Figure big = paired::measure(pairs, collect({gSondrx, design, "-c", "one"}), background);
    report("1 GB design with a plan of one signal, drawn", big, 1000, inside);
  } else {
    std::fprintf(stderr, "cannot write %s\n", design.c_str());
    status = 2;
  }
  ::kill(xvfb, SIGTERM);
  ::waitpid(xvfb, nullptr, 0);
  fs::current_path("/");
  fs::remove_all(gDir);
  if (own) fs::remove_all(fs::path(gDir).parent_path());
  return status;
}
