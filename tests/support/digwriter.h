// Fixture writer: digital vector files from a description, in several layouts.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace gdltest {

struct DigColumn {
  int bits = 1;      // 1, 3 or 4
  char io = 'i';     // i, o, b, u
  std::string name;  // with a range for several bits ("b[3:0]")
};

struct DigDoc {
  std::vector<DigColumn> columns;
  std::string tunit = "ns";
  double period = 0;                                 // > 0: no time column
  bool tskip = false;                                // with a period, a time column that is read and ignored
  std::vector<std::pair<double, std::string>> rows;  // time, one character per column
  std::vector<std::string> extra;                    // more header lines (enable, vil, ...)
};

struct DigLayout {
  const char* name = "plain";
  bool continuation = false;  // lists split over "+" lines
  bool comments = false;
  bool crlf = false;
  bool upperKeywords = false;
  bool packed = false;  // a data line's characters in one word
};

std::vector<DigLayout> digLayouts();
std::string writeDig(const DigDoc& doc, const DigLayout& layout = DigLayout());

}  // namespace gdltest
