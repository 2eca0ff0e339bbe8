/*
 * Turns a DigDoc into the text of a vector file: three header lists taken from the columns, then
 * unit, period and extra lines, then one line per row. A DigLayout changes only how that text is
 * spelled, so the variants from digLayouts() carry the same data for one document.
 */
#include "support/digwriter.h"

#include <cctype>

#include "support/psfwriter.h"

namespace gdltest {

std::vector<DigLayout> digLayouts() {
  std::vector<DigLayout> v(5);
  v[0].name = "plain";
  v[1].name = "continuation lines";
  v[1].continuation = true;
  v[2].name = "comments and crlf";
  v[2].comments = true;
  v[2].crlf = true;
  v[3].name = "upper-case keywords";
  v[3].upperKeywords = true;
  v[4].name = "packed";
  v[4].packed = true;
  v[4].continuation = true;
  return v;
}

std::string writeDig(const DigDoc& d, const DigLayout& l) {
  std::string out;
  const std::string nl = l.crlf ? "\r\n" : "\n";
  auto key = [&](std::string k) {
    if (l.upperKeywords)
      for (auto& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return k;
  };
  auto list = [&](const std::string& k, const std::vector<std::string>& items) {
    out += key(k);
    for (size_t i = 0; i < items.size(); ++i) {
      // Breaks before the third, fifth, ... item: five items give lines of two, two and one, the
      // later ones led by "+".
      if (l.continuation && i > 0 && i % 2 == 0) out += nl + "+";
      out += " " + items[i];
    }
    out += nl;
  };
  if (l.comments) out += "; a vector file" + nl + nl;
  std::vector<std::string> radix, io, names;
  for (const auto& c : d.columns) {
    radix.push_back(std::to_string(c.bits));
    io.push_back(std::string(1, c.io));
    names.push_back(c.name);
  }
  list("radix", radix);
  if (l.comments) out += "  ; directions" + nl;
  list("io", io);
  list("vname", names);
  out += key("tunit") + " " + d.tunit + nl;
  if (d.period > 0) out += key("period") + " " + psfNumber(d.period) + nl;
  if (d.tskip) out += key("tskip") + nl;
  for (const auto& e : d.extra) out += e + nl;
  for (size_t r = 0; r < d.rows.size(); ++r) {
    if (l.comments && r == 1) out += "; between rows" + nl;
    std::string line;
    // A period replaces the time column, so the row's stored time is dropped; tskip brings the
    // column back.
    if (d.period <= 0 || d.tskip) line = psfNumber(d.rows[r].first);
    for (size_t k = 0; k < d.rows[r].second.size(); ++k) {
      // Packed rows keep one blank before the first character, which separates it from the time:
      // "5 01Z" instead of "5 0 1 Z".
      if (!l.packed || k == 0) line += " ";
      line += d.rows[r].second[k];
    }
    out += line + nl;
  }
  return out;
}

}  // namespace gdltest
