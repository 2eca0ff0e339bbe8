/*
 * Measures work against a reference in pairs and summarises the ratios. A Run comes either from
 * command(), which starts a program and waits for it, or from call(), which runs a function in
 * this process. On failure both return their Run unfilled, and measure() takes negative seconds as
 * the sign of that. It collects the usable pairs in a Figure, whose methods and ratioText()
 * condense them.
 */
#include "support/paired.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

extern char** environ;

namespace paired {

namespace {
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
}  // namespace

Run command(const std::vector<std::string>& args, int cpu, std::string* out) {
  Run r;
  // argv needs writable character pointers, so they point into this copy, which must live until
  // the spawn is done. args must name at least the program.
  std::vector<std::string> a = args;
  std::vector<char*> argv;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  // -1 marks an end that was never opened; the closes below test for it.
  int fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out && pipe(fds) == 0) {
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child inherits the affinity it is started with: pin this thread for the spawn.
  cpu_set_t old, one;
  bool pinned = false;
  if (cpu >= 0 && sched_getaffinity(0, sizeof old, &old) == 0) {
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pinned = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  double t = now();
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  // Restored right after the spawn, so only the child stays on the chosen processor.
  if (pinned) sched_setaffinity(0, sizeof old, &old);
  // The parent's copy of the write end must be closed before reading; otherwise read would never
  // report the end of the output.
  if (fds[1] >= 0) close(fds[1]);
  if (rc == 0 && fds[0] >= 0) {
    // The output is drained before waiting, because a child that fills the pipe would block and
    // never exit.
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(n));
  }
  if (fds[0] >= 0) close(fds[0]);
  int status = 0;
  rusage use{};
  // wait4 returns the resource use of just this child; an interrupted wait is repeated.
  if (rc == 0)
    while (wait4(pid, &status, 0, &use) < 0 && errno == EINTR) {
    }
  double s = now() - t;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // A child ended by a signal counts as failed too, like a non-zero exit status.
  if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "command failed: %s\n", args[0].c_str());
    return r;
  }
  r.seconds = s;
  r.peakMb = static_cast<double>(use.ru_maxrss) / 1024.0;  // kB
  r.cpu = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
          static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
  return r;
}

// The whole process's CPU time: work the call hands to reader threads counts too, so a small
// input read on one thread is not made to look cheaper than a large one read by several.
double processCpu() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Run call(const std::function<bool()>& f) {
  Run r;
  // The CPU readings enclose the wall-clock ones, so the wall time does not include reading the
  // CPU clock.
  double c = processCpu();
  double t = now();
  bool ok = f();
  double s = now() - t;
  if (ok) {
    r.seconds = s;
    r.cpu = processCpu() - c;
  }
  return r;
}

// An even count averages the two middle values: 1, 2, 3, 10 gives 2.5. An empty list gives -1.
double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Figure::median() const { return paired::median(ratios); }
double Figure::lowest() const { return ratios.empty() ? -1 : *std::min_element(ratios.begin(), ratios.end()); }
double Figure::highest() const { return ratios.empty() ? -1 : *std::max_element(ratios.begin(), ratios.end()); }
double Figure::medianSeconds() const { return paired::median(measured); }
double Figure::medianReference() const { return paired::median(references); }
double Figure::peakMb() const { return peaksMb.empty() ? 0 : *std::max_element(peaksMb.begin(), peaksMb.end()); }

Figure measure(int pairs, const std::function<Run()>& measured, const std::function<Run()>& reference, bool byCpu) {
  Figure f;
  for (int i = 0; i < pairs; ++i) {
    Run m, r;
    // Every other pair runs the reference first, so that a drift in machine speed or warm caches
    // does not always favour the same side.
    if (i % 2) {
      r = reference();
      m = measured();
    } else {
      m = measured();
      r = reference();
    }
    // A zero reference is refused as well, since it is the divisor. The pair is dropped and
    // flagged, and the remaining pairs still count.
    if (m.seconds < 0 || r.seconds <= 0) {
      f.failed = true;
      continue;
    }
    if (byCpu) {
      if (m.cpu < 0 || r.cpu <= 0) {
        f.failed = true;
        continue;
      }
      // From here on seconds means CPU time, so the Figure's medians are CPU seconds as well.
      m.seconds = m.cpu;
      r.seconds = r.cpu;
    }
    f.ratios.push_back(m.seconds / r.seconds);
    f.measured.push_back(m.seconds);
    f.references.push_back(r.seconds);
    // call() sets no peak, so only runs that report one enter the list.
    if (m.peakMb > 0) f.peaksMb.push_back(m.peakMb);
  }
  return f;
}

std::string ratioText(const Figure& f) {
  if (f.ratios.empty()) return "failed";
  char b[96];
  std::snprintf(b, sizeof b, "%.2fx (%.2f-%.2f)", f.median(), f.lowest(), f.highest());
  return b;
}

// The highest-numbered processor this thread may use, or 0 when the set cannot be read.
int lastAllowedCpu() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  int last = 0;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) last = c;
  return last;
}

}  // namespace paired
