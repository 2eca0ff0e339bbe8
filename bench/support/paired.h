// Paired timing for a shared machine: each measured run is paired with a run of its
// reference, the order alternating pair by pair, and the figure is the median of the
// pairs' ratios with their range. Load from other work then hits both sides of a pair.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace paired {

struct Run {
  double seconds = -1;  // wall time; negative when it failed
  double peakMb = 0;    // peak resident size of a child process (MB), 0 when not one
  double cpu = -1;      // CPU time (user and system) of the child, or of the calling process
};

// Runs a program (no shell: the arguments as given), standard output to /dev/null (or to
// `out` when given). CPU pinning: `cpu` >= 0 runs the child on that CPU only.
Run command(const std::vector<std::string>& args, int cpu = -1, std::string* out = nullptr);

// Times a function in this process (wall time, and the process's CPU time).
Run call(const std::function<bool()>& f);

struct Figure {
  std::vector<double> ratios;      // measured / reference, per pair
  std::vector<double> measured;    // seconds
  std::vector<double> references;  // seconds
  std::vector<double> peaksMb;     // the measured side's peaks, when it is a process
  bool failed = false;
  double median() const;
  double lowest() const;
  double highest() const;
  double medianSeconds() const;
  double medianReference() const;
  double peakMb() const;  // the highest
};

// pairs alternating pairs: odd ones run the reference first. With byCpu the ratios are of CPU
// time, which a loaded machine distorts less than wall time (for work of one thread, or
// scaling figures of the same program).
Figure measure(int pairs, const std::function<Run()>& measured, const std::function<Run()>& reference,
               bool byCpu = false);

double median(std::vector<double> v);

// "1.23x (1.10-1.31)"
std::string ratioText(const Figure& f);

// The CPUs this process may run on; the last of them (for pinning both sides of a pair).
int lastAllowedCpu();

}  // namespace paired
