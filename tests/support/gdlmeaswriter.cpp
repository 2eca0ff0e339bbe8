// Fixture writer: measurement result files, written as simulators write them: a blank
// before every word, lines wrapped after perLine words.
#include "support/gdlmeaswriter.h"

#include "support/gdlframing.h"

namespace gdltest {

namespace {
void words(std::string& out, const std::vector<std::string>& list, size_t perLine) {
  size_t n = 0;
  for (const std::string& w : list) {
    out += " " + left(w, 12);
    if (perLine && ++n % perLine == 0 && n < list.size()) out += "\n";
  }
  out += "\n";
}
}  // namespace

std::string measFile(const MeasSpec& s) {
  std::string out = "$DATA1 SOURCE='writer' VERSION='" + s.version + "' PARAM_COUNT=0\n";
  out += ".TITLE '" + s.title + "'\n";
  words(out, s.names, s.perLine);
  for (const auto& row : s.rows) words(out, row, s.perLine);
  return s.crlf ? withCrlf(out) : out;
}

}  // namespace gdltest
