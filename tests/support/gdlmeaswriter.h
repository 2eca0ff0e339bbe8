// Fixture writer: measurement result files.
#pragma once

#include <string>
#include <vector>

namespace gdltest {

struct MeasSpec {
  std::string version = "9.1";
  std::string title = "demo";
  std::vector<std::string> names;              // the last one usually "alter#"
  std::vector<std::vector<std::string>> rows;  // cells as written ("failed" allowed)
  size_t perLine = 0;                          // names and cells to a line (0: one line each)
  bool crlf = false;
};

std::string measFile(const MeasSpec& spec);

}  // namespace gdltest
