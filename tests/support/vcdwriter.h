// Fixture writer: Value Change Dump files from a description, in several layouts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gdltest {

struct VcdVar {
  std::vector<std::string> scope;  // outermost first; empty at top level
  std::string type = "wire";       // "wire", "reg", "real", "integer", ...
  int width = 1;
  std::string code;
  std::string ref;    // reference name
  std::string range;  // "[3:0]" or empty
};

// Changes at one time; a value is "0"/"1"/"x"/"z" for one bit, the digits of a vector
// (without "b"), or the text of a real (without "r").
struct VcdStep {
  uint64_t time = 0;
  std::vector<std::pair<int, std::string>> changes;  // variable index, value
};

struct VcdDoc {
  std::string timescale = "1ns";
  std::vector<VcdVar> vars;
  std::vector<VcdStep> steps;
  bool initialDump = true;  // the first step's changes come before its time, in $dumpvars
};

struct VcdLayout {
  const char* name = "plain";
  bool crlf = false;
  bool oneLinePerTime = false;   // a time and its changes on one line
  bool tabs = false;             // tabs and runs of blanks between words
  bool spacedTimescale = false;  // "1 ns" instead of "1ns"
  bool comments = false;         // $comment blocks in the header and the body
  bool upperCase = false;        // B, R, X, Z
  bool declarationsOnOneLine = false;
};

std::vector<VcdLayout> vcdLayouts();
std::string writeVcd(const VcdDoc& doc, const VcdLayout& layout = VcdLayout());

}  // namespace gdltest
