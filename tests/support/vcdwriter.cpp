/*
 * Writes a description as VCD text: the header, a scope tree derived from the variables' paths,
 * then one entry per step. The layout alters only white space, letter case and comments, so each
 * variant describes the same changes. A change names its variable by index, and that variable's
 * type and width decide how the value is written.
 */
#include "support/vcdwriter.h"

#include <cctype>

namespace gdltest {

std::vector<VcdLayout> vcdLayouts() {
  // The entries below index into this fixed size, so a new layout needs a larger count too.
  std::vector<VcdLayout> v(8);
  v[0].name = "plain";
  v[1].name = "crlf";
  v[1].crlf = true;
  v[2].name = "one line per time";
  v[2].oneLinePerTime = true;
  v[3].name = "tabs";
  v[3].tabs = true;
  v[4].name = "spaced timescale";
  v[4].spacedTimescale = true;
  v[5].name = "comments";
  v[5].comments = true;
  v[6].name = "upper case";
  v[6].upperCase = true;
  v[7].name = "declarations on one line";
  v[7].declarationsOnOneLine = true;
  v[7].oneLinePerTime = true;
  v[7].tabs = true;
  return v;
}

namespace {

std::string upper(std::string s) {
  // Only x and z are raised, so the exponent letter of a real value such as 1e-9 stays as it is.
  for (auto& c : s)
    if (c == 'x' || c == 'z') c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string writeVcd(const VcdDoc& doc, const VcdLayout& l) {
  std::string out;
  const std::string sep = l.tabs ? "\t  " : " ";
  const std::string nl = l.crlf ? "\r\n" : "\n";
  const std::string declEnd = l.declarationsOnOneLine ? " " : nl;
  auto line = [&](const std::string& s) { out += s + nl; };
  line("$date" + sep + "today" + sep + "$end");
  // The text holds what looks like a time and a value change; a reader has to skip it up to $end.
  if (l.comments) line("$comment" + nl + "  a comment with #12 and b01 ! in it" + nl + "$end");
  std::string ts = doc.timescale;
  if (l.spacedTimescale) {
    // Splits after the leading digits, so 10ns becomes 10 ns.
    size_t i = 0;
    while (i < ts.size() && std::isdigit(static_cast<unsigned char>(ts[i]))) ++i;
    ts = ts.substr(0, i) + " " + ts.substr(i);
  }
  line("$timescale" + sep + ts + sep + "$end");
  // The scopes open at this point, outermost first.
  std::vector<std::string> cur;
  for (const auto& v : doc.vars) {
    // Only the part of the path that differs is closed and opened. Going from top/a to top/b
    // writes one $upscope and one $scope, while top stays open.
    size_t common = 0;
    while (common < cur.size() && common < v.scope.size() && cur[common] == v.scope[common]) ++common;
    while (cur.size() > common) {
      out += "$upscope" + sep + "$end" + declEnd;
      cur.pop_back();
    }
    while (cur.size() < v.scope.size()) {
      out += "$scope" + sep + "module" + sep + v.scope[cur.size()] + sep + "$end" + declEnd;
      cur.push_back(v.scope[cur.size()]);
    }
    out += "$var" + sep + v.type + sep + std::to_string(v.width) + sep + v.code + sep + v.ref +
           (v.range.empty() ? "" : sep + v.range) + sep + "$end" + declEnd;
  }
  // Scopes still open after the last variable are closed before the definitions end.
  while (!cur.empty()) {
    out += "$upscope" + sep + "$end" + declEnd;
    cur.pop_back();
  }
  line("$enddefinitions" + sep + "$end");
  auto change = [&](const std::pair<int, std::string>& c) {
    const VcdVar& v = doc.vars[static_cast<size_t>(c.first)];
    std::string value = l.upperCase ? upper(c.second) : c.second;
    // The type is tested before the width, so a real of width 1 still gets its prefix. Reals and
    // vectors need a separator before the code, while a one-bit value is joined to it, as in 1!.
    if (v.type == "real") return std::string(l.upperCase ? "R" : "r") + value + sep + v.code;
    if (v.width == 1) return value + v.code;
    return std::string(l.upperCase ? "B" : "b") + value + sep + v.code;
  };
  for (size_t s = 0; s < doc.steps.size(); ++s) {
    const VcdStep& st = doc.steps[s];
    std::string changes;
    // Each change brings its own leading separator, so a step without changes is just its time.
    for (const auto& c : st.changes) changes += (l.oneLinePerTime ? sep : nl) + change(c);
    // The first step's values stand in $dumpvars ahead of any time; its time line then follows
    // without changes.
    if (s == 0 && doc.initialDump) {
      out += "$dumpvars" + changes + (l.oneLinePerTime ? sep : nl) + "$end" + nl;
      out += "#" + std::to_string(st.time) + nl;
    } else {
      out += "#" + std::to_string(st.time) + changes + nl;
    }
    if (l.comments && s == 0) out += "$comment" + nl + "#99 1! $dumpvars" + nl + "$end" + nl;
  }
  return out;
}

}  // namespace gdltest
