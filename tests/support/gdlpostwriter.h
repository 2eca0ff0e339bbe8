// Fixture writer: post-processing output files, text and binary in every framing.
#pragma once

#include <string>
#include <vector>

#include "support/gdlframing.h"

namespace gdltest {

struct PostSpec {
  std::string version = "9601";  // "9007": names in 16-character fields
  std::string title = "demo";
  std::string date = "2024-01-01 00:00";
  int a = 0;                                   // first count: the independent variable and group one
  int b = 0;                                   // second count
  std::string countA, countB, countM, countD;  // raw 4-character fields when not empty
  std::vector<int> codes;                      // a + b type codes
  std::vector<std::string> codeFields;         // raw 8-character code fields when not empty
  std::vector<std::string> names;              // a + b names
  std::vector<std::string> outerNames;         // M names (M = size)
  int outerCountField = -1;                    // -1: the number of sweeps when M > 0, else 0
  // Per outer sweep: its parameter values and its points (every value of a point).
  std::vector<std::vector<double>> params;
  std::vector<std::vector<std::vector<double>>> sweeps;
  bool endMarks = true;       // each sweep ends with 1e31
  bool compactNames = false;  // 9601: names separated by one blank (else 16-wide)
};

// The header bytes: line 1 fields, codes, names and the end mark, unwrapped.
std::string postHeader(const PostSpec& spec);
// The data values in file order (parameters, points, end marks).
std::vector<double> postValues(const PostSpec& spec);
// A text file: the header wrapped at 80 columns, values in 11-character fields,
// fieldsPerLine to a line.
std::string postText(const PostSpec& spec, int fieldsPerLine = 7, bool crlf = false);
// A binary file: the header in one record, the values as 4-byte reals in records of at
// most dataRecordBytes bytes.
std::string postBinary(const PostSpec& spec, Framing framing, size_t dataRecordBytes = 8192);
// The text of one value in an 11-character field.
std::string postField(double v);

}  // namespace gdltest
