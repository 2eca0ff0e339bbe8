// Running a program from a test: no shell, standard streams on files.
#pragma once

#include <string>
#include <vector>

namespace sondrx::test {

struct ProcessRun {
  std::vector<std::string> args;  // args[0]: a path, or a program name looked up on PATH
  std::string dir;                // the working folder; "" the test's own
  // Files for the standard streams, relative to dir. An empty err joins standard output.
  std::string in = "/dev/null";
  std::string out = "/dev/null";
  std::string err = "/dev/null";
};

// Runs the program and waits for it: its exit status, or -1 when it could not be started or did
// not exit (a signal).
int runProcess(const ProcessRun& run);
// A program in the current folder, its output discarded.
int runQuietly(std::vector<std::string> args);

}  // namespace sondrx::test
