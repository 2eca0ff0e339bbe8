/*
 * Turns a document description into PSF text, section by section, with separators and optional
 * parts chosen by a layout. A document with a sweep name gets SWEEP and TRACE sections and one
 * block of values per point. One without goes from its types straight to VALUE, with a single
 * value per trace.
 */
#include "support/psfwriter.h"

#include <charconv>

namespace gdltest {

std::vector<PsfLayout> psfLayouts() {
  // The vector is sized up front, so a new layout needs a larger count here as well as its own
  // entry.
  std::vector<PsfLayout> v(7);
  v[0].name = "plain";
  v[1].name = "lower-case sections";
  v[1].lowerSections = true;
  v[2].name = "crlf";
  v[2].crlf = true;
  v[3].name = "comments";
  v[3].comments = true;
  v[4].name = "one line";
  v[4].oneLine = true;
  v[5].name = "props";
  v[5].props = true;
  v[6].name = "tabs and props";
  v[6].tabs = true;
  v[6].props = true;
  v[6].crlf = true;
  return v;
}

std::string psfNumber(double v) {
  char buf[64];
  // Without a precision, to_chars gives the shortest text that reads back to the same double,
  // whatever the locale: 0.1 stays 0.1.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string writePsf(const PsfDoc& d, const PsfLayout& l) {
  std::string out;
  // The one-line layout replaces each line break by a blank and takes precedence over crlf.
  const std::string nl = l.oneLine ? " " : l.crlf ? "\r\n" : "\n";
  const std::string sp = l.tabs ? "\t" : " ";
  auto q = [](const std::string& s) { return "\"" + s + "\""; };
  auto sec = [&](const char* s) {
    std::string w = s;
    // The section names passed in consist of capital letters only, so a fixed offset lowers them.
    if (l.lowerSections)
      for (auto& c : w) c = static_cast<char>(c - 'A' + 'a');
    out += w + nl;
  };
  auto comment = [&](const char* text) {
    if (!l.comments) return;
    // A // comment runs to the end of its line and would swallow the rest of a one-line file, so
    // only the block form is used there.
    if (l.oneLine)
      out += std::string("/* ") + text + " */ ";
    else
      out += std::string("// ") + text + nl + "/* " + text + nl + " still a comment */" + nl;
  };
  sec("HEADER");
  for (const auto& h : d.header) out += q(h.first) + sp + h.second + nl;
  comment("types follow");
  sec("TYPE");
  if (!d.sweep.empty()) {
    out +=
        q("sweep") + sp + "FLOAT DOUBLE" + (l.props ? " PROP(" + nl + q("key") + sp + q("sweep") + nl + ")" : "") + nl;
  }
  std::string kind = std::string(d.complex ? "COMPLEX " : "FLOAT ") + (d.single ? "SINGLE" : "DOUBLE");
  out += q("V") + sp + kind +
         (l.props ? " PROP(" + nl + q("units") + sp + q(d.units) + nl + q("tolerance") + sp + "1e-06" + nl + ")" : "") +
         nl;
  auto trace = [&](size_t i) {
    out += q(d.traces[i].name) + sp + q(d.traces[i].type) +
           (l.props ? " PROP( " + q("units") + sp + q("V") + " )" : "") + nl;
  };
  // The imaginary part is read only for a complex document, whose traces then need one imag value
  // for each entry of values that is written.
  auto value = [&](size_t i, size_t k) {
    const PsfTrace& t = d.traces[i];
    if (d.complex) return "(" + psfNumber(t.values[k]) + sp + psfNumber(t.imag[k]) + ")";
    return psfNumber(t.values[k]);
  };
  // An unswept file has no points: each trace needs one value, at index 0, and grouping plays no
  // part.
  if (d.sweep.empty()) {
    sec("VALUE");
    for (size_t i = 0; i < d.traces.size(); ++i)
      out += q(d.traces[i].name) + sp + q(d.traces[i].type) + sp + value(i, 0) + nl;
    sec("END");
    return out;
  }
  sec("SWEEP");
  out += q(d.sweep) + sp + q("sweep") + nl;
  sec("TRACE");
  for (size_t i = 0; i < d.traces.size(); ++i) {
    // The group line precedes its members, which are still declared one by one after it.
    if (static_cast<int>(i) == d.groupFirst) out += q("group") + sp + "GROUP" + sp + std::to_string(d.groupCount) + nl;
    trace(i);
  }
  sec("VALUE");
  for (size_t k = 0; k < d.points.size(); ++k) {
    out += q(d.sweep) + sp + psfNumber(d.points[k]) + nl;
    // k counts from 0, so this comment falls between the second point's sweep value and its trace
    // values.
    if (k == 1) comment("second point");
    for (size_t i = 0; i < d.traces.size(); ++i) {
      int ii = static_cast<int>(i);
      // A group is written as its name once, followed by the members' values in trace order
      // without their own names.
      if (ii == d.groupFirst) {
        out += q("group");
        for (int m = 0; m < d.groupCount; ++m) out += sp + value(i + static_cast<size_t>(m), k) + nl;
        // The loop's own increment adds the last step: with first 1 and count 3, i moves from 1 to
        // 3 and then to 4. The count must be at least 1 for the loop to advance.
        i += static_cast<size_t>(d.groupCount) - 1;
        continue;
      }
      out += q(d.traces[i].name) + sp + value(i, k) + nl;
    }
  }
  sec("END");
  return out;
}

}  // namespace gdltest
