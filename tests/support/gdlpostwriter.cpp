// Fixture writer: post-processing output files.
#include "support/gdlpostwriter.h"

#include <cstdio>

namespace gdltest {

namespace {
std::string field4(const std::string& raw, int v) {
  // A raw text wins over the number, so a test can put any four characters in a count field; 7
  // alone gives "0007".
  if (!raw.empty()) return left(raw, 4);
  char b[16];
  std::snprintf(b, sizeof b, "%04d", v);
  return std::string(b).substr(0, 4);
}
}  // namespace

std::string postHeader(const PostSpec& s) {
  int m = static_cast<int>(s.outerNames.size());
  // An explicit count may disagree with the sweeps given. Otherwise it is their number, or 0
  // without outer names.
  int outer = s.outerCountField >= 0 ? s.outerCountField : (m > 0 ? static_cast<int>(s.sweeps.size()) : 0);
  std::string h;
  h += field4(s.countA, s.a);
  h += field4(s.countB, s.b);
  h += field4(s.countM, m);
  h += s.countD.empty() ? std::string("0000") : left(s.countD, 4);
  h += left(s.version, 4);
  h += "    ";
  h += left(s.title, 64);
  h += left(s.date, 24);
  h += std::string(72, ' ');
  // Every field up to here has a fixed width: the count lands at offset 184 and the codes start at
  // 264, so a changed width shifts all that follows.
  h += right(std::to_string(outer), 4);
  h += std::string(76, ' ');
  // A code is right-justified in 3 characters and then padded to 8: 1 becomes two blanks, "1" and
  // five blanks. A non-empty raw field replaces it.
  for (size_t k = 0; k < s.codes.size(); ++k)
    h += k < s.codeFields.size() && !s.codeFields[k].empty() ? left(s.codeFields[k], 8)
                                                             : left(right(std::to_string(s.codes[k]), 3), 8);
  bool fixed = s.version == "9007" || !s.compactNames;
  for (const std::string& n : s.names) h += fixed ? left(n, 16) : n + " ";
  // Compact form reaches the outer names only when there is a single one; several are written 16
  // wide.
  for (const std::string& n : s.outerNames) h += (fixed || m > 1) ? left(n, 16) : n + " ";
  h += "$&%#    ";
  return h;
}

std::vector<double> postValues(const PostSpec& s) {
  std::vector<double> v;
  for (size_t k = 0; k < s.sweeps.size(); ++k) {
    // params may be shorter than sweeps; a sweep without an entry starts directly with its points.
    if (k < s.params.size()) v.insert(v.end(), s.params[k].begin(), s.params[k].end());
    for (const auto& p : s.sweeps[k]) v.insert(v.end(), p.begin(), p.end());
    if (s.endMarks) v.push_back(1e31);
  }
  return v;
}

std::string postField(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%11.4E", v);
  return std::string(b).substr(0, 11);
}

std::string postText(const PostSpec& s, int fieldsPerLine, bool crlf) {
  std::string h = postHeader(s);
  std::string out;
  // The header is padded and joined first and wrapped only here, so a line break can fall inside a
  // name.
  for (size_t at = 0; at < h.size(); at += 80) out += h.substr(at, 80) + "\n";
  std::vector<double> v = postValues(s);
  int col = 0;
  for (double x : v) {
    out += postField(x);
    // The count runs on across sweeps, so a new sweep does not start a new line. Seven
    // 11-character fields make 77 columns.
    if (++col == fieldsPerLine) {
      out += "\n";
      col = 0;
    }
  }
  if (col) out += "\n";
  return crlf ? withCrlf(out) : out;
}

std::string postBinary(const PostSpec& s, Framing framing, size_t dataRecordBytes) {
  RecordWriter w(framing, 4);
  w.record(postHeader(s));
  Bytes data = w.bytesFor();
  // Values narrow to 4-byte reals; the end mark 1e31 still fits their range.
  for (double x : postValues(s)) data.f32(static_cast<float>(x));
  // Records are cut by size alone, not at sweep ends: 8192 bytes hold 2048 values.
  w.records(data.data, dataRecordBytes);
  w.end();
  return w.bytes();
}

}  // namespace gdltest
