// Fixture writer: PSF text files from a description, in several layouts.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace gdltest {

struct PsfTrace {
  std::string name;
  std::string type = "V";      // a type of the file's TYPE section
  std::vector<double> values;  // one per point (real parts)
  std::vector<double> imag;    // complex traces: imaginary parts
};

struct PsfDoc {
  std::vector<std::pair<std::string, std::string>> header = {{"PSFversion", "\"1.00\""}};
  bool complex = false;        // every trace is COMPLEX DOUBLE
  bool single = false;         // SINGLE instead of DOUBLE for the traces' type
  std::string units = "V";     // the traces' type's units (written with PROP lists)
  std::string sweep = "time";  // empty: an unswept file
  std::vector<double> points;  // sweep values
  std::vector<PsfTrace> traces;
  int groupFirst = -1, groupCount = 0;  // traces [first, first+count) form one GROUP
};

struct PsfLayout {
  const char* name = "plain";
  bool lowerSections = false;
  bool crlf = false;
  bool comments = false;
  bool oneLine = false;  // every token separated by one blank, no line breaks
  bool props = false;    // PROP lists on types and traces
  bool tabs = false;
};

std::vector<PsfLayout> psfLayouts();
std::string writePsf(const PsfDoc& doc, const PsfLayout& layout = PsfLayout());
// A number as the writer prints it (shortest text that reads back exactly).
std::string psfNumber(double v);

}  // namespace gdltest
