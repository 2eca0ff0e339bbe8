/*
 * Sends diagnostic text to standard error and a log file through one shared state guarded by a
 * mutex. A failed open of the log isn't tried again until the path is set anew.
 */
#include "kit/console.h"

#include <cstdio>
#include <mutex>

namespace kit {

namespace {
struct ConsoleState {
  std::mutex m;
  std::string path = "vdebug.log";
  std::FILE* log = nullptr;
  bool triedOpen = false;
  bool toStderr = true;
};
ConsoleState& state() {
  // Built on first use, so static initialisers elsewhere can already write.
  static ConsoleState s;
  return s;
}
}  // namespace

void consoleWrite(std::string_view text) {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.m);
  if (s.toStderr) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
  if (!s.triedOpen && !s.path.empty()) {
    s.triedOpen = true;
    s.log = std::fopen(s.path.c_str(), "a");
  }
  if (s.log) {
    std::fwrite(text.data(), 1, text.size(), s.log);
    std::fflush(s.log);
  }
}

void consoleLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  // One call for text and newline keeps lines from different threads apart.
  consoleWrite(line);
}

void setConsoleLogPath(const std::string& path) {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.m);
  if (s.log) std::fclose(s.log);
  s.log = nullptr;
  s.triedOpen = false;
  s.path = path;
}

void setConsoleToStderr(bool on) {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.m);
  s.toStderr = on;
}

}  // namespace kit
