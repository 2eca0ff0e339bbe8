// Digital vector reader (GDL_FMT_VEC).
//
// A radix line and keyword lines describe the columns; each data line holds a time (or
// none, with a period) and one character per column, which expands to one character per
// bit. Every bit is an item. Values become numbers: a bit 0 or 1 is 0 or 1, any other
// state NaN. The sweep table, the loads and the block reader each walk the data lines.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "gdl/gdlreader.h"

namespace {

// Counted in columns, not bits; the error text in radix() repeats the number, so change both
// together.
constexpr int kMaxColumns = 1024;
// Applied separately to enable lines and to vref lines.
constexpr int kMaxControls = 1024;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// An unused column still takes one character on each data line and one mask digit, but gets no
// items.
enum VecDir { DIR_IN = 0, DIR_OUT, DIR_BIDIR, DIR_UNUSED };

// What the header leaves behind for the walks. vecReadHeader stores it in obj->state; bits, dir
// and names are indexed by column, in radix order.
struct VecState : GdlReaderState {
  std::vector<int> bits;  // per column: 1, 3 or 4
  std::vector<int> dir;   // per column
  std::vector<std::string> names;
  bool haveIo = false, haveNames = false;
  double divisor = 1e9;  // time = value / divisor: exact for whole units
  // Stream offset every walk seeks to before it reads its first line.
  int64_t bodyStart = 0;
  int64_t firstLine = 0;  // line number of the first data line
  // Enable lines: the controlling name and the bits their mask selects.
  std::vector<std::string> enableNames;
  // Parallel to enableNames. A mask has one char per bit of all columns, unused ones included, the
  // most significant bit of each column first.
  std::vector<std::vector<char>> enableMasks;
  int vrefCount = 0;
};

// The cast is unchecked: obj->state must be empty or hold a VecState. Callers test for null.
VecState* vecState(GdlObject* obj) { return static_cast<VecState*>(obj->state.get()); }

// Blank lines count as comments too. A ';' further along the line is not noticed here; whoever
// parses the text stops at it.
bool comment(std::string_view line) {
  size_t i = line.find_first_not_of(" \t\r");
  return i == std::string_view::npos || line[i] == ';';
}

std::string_view trimLeft(std::string_view s) {
  size_t i = s.find_first_not_of(" \t\r");
  return i == std::string_view::npos ? std::string_view() : s.substr(i);
}

// '\r' separates like a blank, so lines ending in CR LF leave no stray character on the last word.
// No word is ever empty, so callers may look at w[0][0] once the list is known to have entries.
std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\r') ++j;
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// Keywords, longer ones before their prefixes ("outz" before "out").
const char* const kKeys[] = {"radix",  "io",     "vname", "tunit", "period", "tskip", "tdelay", "idelay",
                             "odelay", "enable", "vref",  "vil",   "vih",    "vol",   "voh",    "vth",
                             "trise",  "tfall",  "slope", "outz",  "out",    "triz"};

// The keyword a line begins with (a whole word, any case), or null.
const char* keywordOf(std::string_view line, std::string_view* rest) {
  std::string_view t = trimLeft(line);
  for (const char* k : kKeys) {
    size_t n = std::strlen(k);
    if (t.size() < n) continue;
    bool same = true;
    // Only the line's character is lowered, so the entries of kKeys must be lower case.
    for (size_t i = 0; i < n && same; ++i) same = std::tolower(static_cast<unsigned char>(t[i])) == k[i];
    if (!same) continue;
    // A letter or digit right behind the match means a longer word: "iota" is not "io".
    if (t.size() > n && std::isalnum(static_cast<unsigned char>(t[n]))) continue;
    *rest = t.substr(n);
    return k;
  }
  // Null is how header() recognises the first data line.
  return nullptr;
}

// Parses the header with one line of lookahead: a keyword's text ends only where a line without
// "+" begins, so that line is already in `line` when the keyword is handled.
struct VecReader {
  GdlObject* obj;
  VecState* st;
  std::string line;
  int64_t lineStart = 0;
  bool have = false;  // line holds a line not yet examined

  // The next line that is not a comment.
  bool nextLine() {
    while (true) {
      // Taken before the read, so that header() can return to the start of the first data line.
      lineStart = obj->stream.tell();
      if (!obj->stream.readLine(line)) return have = false;
      // Comment lines are counted as well, which keeps the numbers in messages equal to those of
      // the file.
      ++obj->lineNo;
      if (!comment(line)) return have = true;
    }
  }
  // A keyword's text with its continuation lines ("+" lines); leaves the next line read.
  std::string continued(std::string_view first) {
    // Copied first: `first` points into `line`, which nextLine() overwrites.
    std::string text(first);
    while (nextLine()) {
      std::string_view t = trimLeft(line);
      if (t.empty() || t[0] != '+') break;
      // Stands in for the line break, so the last word of one line and the first of the next don't
      // merge.
      text += ' ';
      text.append(t.substr(1));
    }
    return text;
  }

  // Returns false so that a parser can write "return fail(...)". In the format attribute the
  // implicit object is argument 1, hence 2 and 3.
  bool fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list ap;
    va_start(ap, format);
    gdlSetErrorV(format, ap);
    va_end(ap);
    obj->lastError = GDL_ERR_BAD_DATA;
    return false;
  }

  // Each digit is one column and blanks carry no meaning: "11 44" and "1144" both give four
  // columns of 1, 1, 4 and 4 bits, ten bits in all.
  bool radix(std::string_view text) {
    for (char c : text) {
      if (c == ';') break;
      if (c == ' ' || c == '\t' || c == '\r') continue;
      if (c != '1' && c != '3' && c != '4') return fail("Error: radix %c is not supported", c);
      if (static_cast<int>(st->bits.size()) >= kMaxColumns) return fail("Error: no. of radix exceeds 1024 limit");
      st->bits.push_back(c - '0');
    }
    return true;
  }

  // One letter per column, blanks ignored; a character other than b, o or u means input. The radix
  // must be known already, since the count is checked against it.
  bool io(std::string_view text) {
    // A later io line replaces an earlier one.
    st->dir.clear();
    for (char c : text) {
      if (c == ';') break;
      if (c == ' ' || c == '\t' || c == '\r') continue;
      if (st->dir.size() >= st->bits.size()) return fail("Error: no. of ios exceeds no. of radix!!");
      int d = DIR_IN;
      if (c == 'b' || c == 'B')
        d = DIR_BIDIR;
      else if (c == 'o' || c == 'O')
        d = DIR_OUT;
      else if (c == 'u' || c == 'U')
        d = DIR_UNUSED;
      st->dir.push_back(d);
    }
    if (st->dir.size() != st->bits.size()) return fail("Error: no. of io mismatches no. of radix!!");
    st->haveIo = true;
    return true;
  }

  bool vname(std::string_view text) {
    st->names.clear();
    for (auto& w : words(text)) {
      // Ends the list only where ';' begins a word; inside a word it stays part of the name.
      if (w[0] == ';') break;
      if (st->names.size() >= st->bits.size()) return fail("Error: no. of vname exceeds no. of radix");
      st->names.push_back(w);
    }
    if (st->names.size() != st->bits.size()) return fail("Error: no. of signals mismatches no. of radix!!");
    st->haveNames = true;
    return true;
  }

  // A mask after a value: per bit whether it is selected. No mask selects every bit.
  bool mask(std::string_view text, std::vector<char>& sel) {
    int64_t total = 0;
    for (int b : st->bits) total += b;
    // Bits of columns the mask doesn't reach stay unselected.
    sel.assign(static_cast<size_t>(total), 0);
    size_t i = 0;
    while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i]))) {
      if (text[i] == ';') break;
      ++i;
    }
    size_t col = 0, bit = 0;
    // Tells a missing mask from one of zeros: "0000" selects nothing, while no digits at all
    // select everything.
    bool any = false;
    for (; i < text.size(); ++i) {
      char c = text[i];
      if (c == ';') break;
      if (c == ' ' || c == '\t' || c == '\r') continue;
      if (col >= st->bits.size())
        return fail("Error: too many items at mask line %lld!!", static_cast<long long>(obj->lineNo));
      int n = st->bits[col];
      int v;
      if (c >= '0' && c <= '9')
        v = c - '0';
      else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
      else
        return fail("Error: illegal mask at line %lld", static_cast<long long>(obj->lineNo));
      // The digit must fit the column: with 3 bits 7 is the highest, as 1 << 3 is 8.
      if (v >= (1 << n)) return fail("Error: illegal mask at line %lld", static_cast<long long>(obj->lineNo));
      // Highest bit first, the order in which data characters expand: A in a 4-bit column selects
      // 1, 0, 1, 0.
      for (int k = n - 1; k >= 0; --k) sel[bit++] = static_cast<char>((v >> k) & 1);
      ++col;
      any = true;
    }
    if (!any) std::fill(sel.begin(), sel.end(), 1);
    return true;
  }

  // "keyword value mask" lines: the value must be a number.
  bool attribute(const char* key, std::string_view text) {
    // The line is only checked; neither its value nor its mask is kept.
    std::vector<std::string> w = words(text);
    double v;
    if (w.empty() || !gdlParseDouble(w[0], v)) {
      const char* name = std::strcmp(key, "out") == 0 ? "outz" : key;
      std::string shown = w.empty() ? std::string() : w[0];
      if (!std::strcmp(key, "tdelay") || !std::strcmp(key, "idelay"))
        return fail("Error: illegal delay value %s!!", shown.c_str());
      if (!std::strcmp(key, "odelay")) return fail("Error: illegal odelay value %s!!", shown.c_str());
      return fail("Error: illegal %s value %s!!", name, shown.c_str());
    }
    std::vector<char> sel;
    // The first word has only blanks before it, so find() hits that word itself and the mask text
    // starts right behind it.
    size_t at = text.find(w[0]) + w[0].size();
    return mask(text.substr(at), sel);
  }

  // Enable lines are stored for checkControls(); vref lines are counted and their mask checked,
  // but nothing of them is kept.
  bool control(const char* key, std::string_view text) {
    std::vector<std::string> w = words(text);
    bool enable = std::strcmp(key, "enable") == 0;
    if (enable && st->enableNames.size() >= kMaxControls) return fail("Error: no. of enable exceeds 1024 limit");
    if (!enable && ++st->vrefCount > kMaxControls) return fail("Error: no. of vref exceeds 1024 limit");
    std::vector<char> sel;
    std::string name = w.empty() ? std::string() : w[0];
    // Without a name the mask text is empty, which selects every bit.
    size_t at = w.empty() ? text.size() : text.find(w[0]) + w[0].size();
    if (!mask(text.substr(at), sel)) return false;
    if (enable) {
      // The '~' is dropped so that the name matches an item; the inversion itself isn't recorded.
      if (!name.empty() && name[0] == '~') name.erase(0, 1);
      st->enableNames.push_back(name);
      st->enableMasks.push_back(sel);
    }
    return true;
  }

  // Bit names of a column: its name with a range, or "V<n>" without names.
  bool columnNames(size_t col, int64_t* number, std::vector<std::string>& out) {
    int n = st->bits[col];
    out.clear();
    if (!st->haveNames) {
      // The number runs on across columns: with radix 1 and 4 the names are V1, then V2 to V5.
      for (int k = 0; k < n; ++k) out.push_back("V" + std::to_string(++*number));
      return true;
    }
    const std::string& name = st->names[col];
    *number += n;
    // A single bit keeps its name whole, brackets included.
    if (n == 1) {
      out.push_back(name);
      return true;
    }
    // Each search starts from the one before and passes npos on, so the test of `close` covers a
    // missing bracket or colon too.
    size_t open = name.find_first_of("[<(");
    size_t colon = open == std::string::npos ? open : name.find(':', open);
    size_t close = colon == std::string::npos ? colon : name.find_first_of("]>)", colon);
    if (close == std::string::npos) return fail("Error: signal %s is not in radix %d notation!!", name.c_str(), n);
    // A doubled bracket keeps brackets in the bit names: "d[[7:4]]" gives d[7] to d[4], while
    // "d[7:4]" gives d7 to d4.
    bool doubled = open + 1 < name.size() && name[open + 1] == name[open];
    int64_t a, b;
    std::string_view first(name.data() + open + (doubled ? 2 : 1), colon - open - (doubled ? 2 : 1));
    std::string_view second(name.data() + colon + 1, close - colon - 1);
    // Both ends count, so 7:4 is |7 - 4| + 1 = 4 bits and fits only a 4-bit column.
    if (!gdlParseInt(gdlTrim(first), a) || !gdlParseInt(gdlTrim(second), b) || a < 0 || b < 0 ||
        std::llabs(a - b) + 1 != n)
      return fail("Error: signal %s is not in radix %d notation!!", name.c_str(), n);
    std::string base = name.substr(0, open);
    if (doubled) {
      char shut = name[close];
      if (close + 1 >= name.size() || name[close + 1] != shut) return fail("Error: illegal bus name %s", name.c_str());
      // Steps from the first index towards the second, up or down, and tests after adding so that
      // the last index is included.
      for (int64_t i = a;; i += (b >= a ? 1 : -1)) {
        out.push_back(base + name[open] + std::to_string(i) + shut);
        if (i == b) break;
      }
    } else {
      for (int64_t i = a;; i += (b >= a ? 1 : -1)) {
        out.push_back(base + std::to_string(i));
        if (i == b) break;
      }
    }
    return true;
  }

  // Time becomes item 0, and the bits follow from item 1 in column order. vecWalk relies on that
  // order to match expanded characters to items.
  bool defineSignals() {
    if (gdlAddSignal(obj, "time", 11, GDL_KIND_DOUBLE) != 0) return fail("Error: internal error");
    int64_t number = 0;
    std::vector<std::string> names;
    for (size_t col = 0; col < st->bits.size(); ++col) {
      int d = st->dir[col];
      // Called for unused columns too, so that the V numbers still count their bits.
      if (!columnNames(col, &number, names)) return false;
      if (d == DIR_UNUSED) continue;
      for (const auto& nm : names) {
        size_t before = obj->items.size();
        gdlAddSignal(obj, nm, 13, GDL_KIND_CHAR);
        // No item was added for this name; going on would set the mark of the item before it.
        if (obj->items.size() == before) continue;
        obj->items.back().mark = d == DIR_OUT ? GDL_MARK_OUTPUT : d == DIR_BIDIR ? GDL_MARK_BIDIR : GDL_MARK_INPUT;
      }
    }
    return true;
  }

  // Runs after defineSignals(), because control names are looked up among the items it added.
  bool checkControls() {
    for (const auto& name : st->enableNames) {
      if (gdlHashLookup(obj, name, GDL_HASH_ITEM, -1, false, nullptr) == nullptr)
        return fail("Error: control signal %s doesn't exist in the vector file", name.c_str());
    }
    // Every bidirectional bit needs an enable line whose mask selects it.
    size_t bit = 0;
    // Numbering starts again from zero, so a message shows the same V names that defineSignals()
    // used.
    int64_t number = 0;
    std::vector<std::string> names;
    for (size_t col = 0; col < st->bits.size(); ++col) {
      // The result can be ignored: defineSignals() has already accepted the same names.
      columnNames(col, &number, names);
      for (int k = 0; k < st->bits[col]; ++k, ++bit) {
        if (st->dir[col] != DIR_BIDIR) continue;
        bool ok = false;
        // `bit` also advances over columns that aren't bidirectional, as the masks have an entry
        // for each of their bits.
        for (const auto& m : st->enableMasks) ok = ok || (bit < m.size() && m[bit]);
        if (!ok) return fail("Error: controlling signal is not found for biput signal %s", names[k].c_str());
      }
    }
    return true;
  }

  // Radix comes first because the other lines are checked against its columns. The rest may come
  // in any order up to the first line without a keyword; items are defined after that, when
  // directions and names are final.
  bool header() {
    if (!nextLine()) return fail("Error: the first line must be radix line");
    std::string_view rest;
    const char* k = keywordOf(line, &rest);
    if (!k || std::strcmp(k, "radix") != 0) return fail("Error: the first line must be radix line");
    if (!radix(continued(rest))) return false;
    if (st->bits.empty()) return fail("Error: no radix has been defined");
    while (have) {
      k = keywordOf(line, &rest);
      if (!k) break;  // the first data line
      // After this `rest` is stale, since `line` holds the next line; k stays valid because it
      // points into kKeys.
      std::string text = continued(rest);
      bool ok = true;
      if (!std::strcmp(k, "radix"))
        ok = fail("Error: only one radix line is allowd");
      else if (!std::strcmp(k, "io"))
        ok = io(text);
      else if (!std::strcmp(k, "vname"))
        ok = vname(text);
      else if (!std::strcmp(k, "tunit")) {
        std::vector<std::string> w = words(text);
        static const struct {
          const char* name;
          double divisor;
        } units[] = {{"fs", 1e15}, {"ps", 1e12}, {"ns", 1e9}, {"us", 1e6}, {"ms", 1e3}};
        // Matched exactly, in lower case; an unknown unit leaves the divisor as it was,
        // nanoseconds by default.
        for (const auto& u : units)
          if (!w.empty() && w[0] == u.name) st->divisor = u.divisor;
      } else if (!std::strcmp(k, "period")) {
        std::vector<std::string> w = words(text);
        double p;
        if (w.empty() || !gdlParseDouble(w[0], p))
          ok = fail("Error: illegal period value %s!!", w.empty() ? "" : w[0].c_str());
        else
          obj->vecPeriod = p;
      } else if (!std::strcmp(k, "tskip")) {
        // Any value on the line is ignored. The flag says that data lines carry a time word
        // although a period is set, and vecWalk then passes over it.
        obj->vecSkipTime = 1;
      } else if (!std::strcmp(k, "enable") || !std::strcmp(k, "vref")) {
        ok = control(k, text);
      } else {
        ok = attribute(k, text);
      }
      if (!ok) return false;
    }
    // Without an io line every column is an input.
    if (!st->haveIo) st->dir.assign(st->bits.size(), DIR_IN);
    if (!defineSignals() || !checkControls()) return false;
    // With no data line the body starts at the end of the file, and a walk finds zero points.
    st->bodyStart = have ? lineStart : obj->stream.tell();
    st->firstLine = have ? obj->lineNo : obj->lineNo + 1;
    obj->sweepCount = 1;
    obj->iteration.assign(1, 1);
    // Time, item 0, isn't counted.
    obj->signalCount = static_cast<int>(obj->items.size()) - 1;
    obj->outerCount = 1;
    obj->analysis = GDL_ANAL_TRAN;
    obj->timeUnit = 1.0 / st->divisor;
    // The lookahead has already consumed the first data line, so go back to it.
    obj->stream.seek(st->bodyStart);
    return true;
  }
};

// One walk over the data lines. Per point the time, and per bit its character.
struct VecPass {
  std::vector<double>* times = nullptr;
  std::vector<int> slotOfBit;  // per bit item (item - 1): output slot, -1 none
  std::vector<std::vector<float>*> out;
  // Points each vector in `out` has room for; later points are still walked and counted but not
  // written there.
  int64_t limit = 0;
  bool store = false;
};

// Walks every data line; a line that fails ends the walk with its message, keeping the
// points before it.
int64_t vecWalk(GdlObject* obj, VecState* st, VecPass& pass) {
  if (!obj->stream.seek(st->bodyStart)) return -1;
  // One less, because the loop counts a line before it looks at it.
  obj->lineNo = st->firstLine - 1;
  // A zero or negative period counts as none, and times then come from the lines.
  bool period = obj->vecPeriod > 0;
  bool timeColumn = !period || obj->vecSkipTime;
  size_t items = obj->items.size();
  std::string line, chars, expanded;
  int64_t points = 0;
  auto failLine = [&](const char* format) {
    gdlSetError(format, static_cast<long long>(obj->lineNo));
    obj->lastError = GDL_ERR_BAD_DATA;
  };
  while (obj->stream.readLine(line)) {
    ++obj->lineNo;
    if (comment(line)) continue;
    std::string_view body(line);
    size_t semi = body.find(';');
    if (semi != std::string_view::npos) body = body.substr(0, semi);
    std::vector<std::string> w = words(body);
    size_t first = 0;
    // Computed from the point's index rather than summed, so rounding doesn't build up: with
    // period 10 in ns the fourth point is 3 * 10 / 1e9 = 3e-8 s.
    double t = static_cast<double>(points) * obj->vecPeriod / st->divisor;
    if (timeColumn) {
      if (w.empty()) {
        failLine("Error: No time value at data line %lld");
        break;
      }
      double v;
      if (!gdlParseDouble(w[0], v)) {
        failLine("Error: illegal data at line %lld");
        break;
      }
      // With a period the word must still be a number, but its value is dropped.
      if (!period) t = v / st->divisor;
      first = 1;
    }
    chars.clear();
    // Blanks between columns carry no meaning: "1 0F" reads like "10F".
    for (size_t i = first; i < w.size(); ++i) chars += w[i];
    if (chars.size() > st->bits.size()) {
      failLine("Error: too many items at data line %lld!!");
      break;
    }
    if (chars.size() < st->bits.size()) {
      failLine("Error: data items doesn't match no. of signals at line %lld!!");
      break;
    }
    expanded.clear();
    bool ok = true;
    for (size_t col = 0; col < chars.size() && ok; ++col) {
      char c = chars[col];
      int n = st->bits[col];
      if (st->dir[col] == DIR_UNUSED) continue;
      // A 1-bit column keeps its character as it is, so states other than 0 and 1 survive in the
      // stored data.
      if (n == 1) {
        expanded += c;
        continue;
      }
      // -1 marks a character that is no digit for this column; it is then repeated for each bit.
      int v = -1;
      if (c >= '0' && c <= '9')
        v = c - '0';
      else if (n == 4 && c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
      else if (n == 4 && c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
      // A digit too large for the column, such as 9 in 3 bits, where the limit is 8.
      if (v >= (1 << n)) {
        gdlSetError("Error: illegal bus value %c at line %lld", c, static_cast<long long>(obj->lineNo));
        obj->lastError = GDL_ERR_BAD_DATA;
        ok = false;
        break;
      }
      // In a 4-bit column A becomes "1010" and z becomes "zzzz".
      for (int k = n - 1; k >= 0; --k) expanded += v < 0 ? c : static_cast<char>('0' + ((v >> k) & 1));
    }
    if (!ok) break;
    // Characters go to items by position, so the counts must agree. They differ when
    // defineSignals() got no new item for some name.
    if (expanded.size() + 1 != items) {
      failLine("Error: too many items at data line %lld");
      break;
    }
    // Nothing is delivered before the whole line has passed its checks, so a bad line leaves no
    // partial point.
    if (pass.times) pass.times->push_back(t);
    if (pass.store) gdlGrowData(obj, 0, &t, GDL_KIND_DOUBLE, 8);
    for (size_t b = 0; b < expanded.size(); ++b) {
      if (pass.store) gdlGrowData(obj, static_cast<int>(b + 1), &expanded[b], GDL_KIND_CHAR, 1);
      int slot = b < pass.slotOfBit.size() ? pass.slotOfBit[b] : -1;
      // The limit keeps the write inside the vectors that vecLoadSignals sized.
      if (slot >= 0 && points < pass.limit) {
        char c = expanded[b];
        (*pass.out[slot])[points] = c == '0' ? 0.0f : c == '1' ? 1.0f : kNaN;
      }
    }
    ++points;
  }
  return points;
}

int vecReadHeader(GdlObject* obj) {
  auto st = std::make_shared<VecState>();
  // Attached before parsing, so the state is present even when the header fails.
  obj->state = st;
  VecReader rd{obj, st.get(), {}, 0, false};
  return rd.header() ? 1 : 0;
}

int vecSweepTable(GdlObject* obj, GdlSweepTable& table) {
  VecState* st = vecState(obj);
  if (!st) return 0;
  // A single sweep, whose points are the times of the data lines.
  table.data.assign(1, {});
  VecPass pass;
  pass.times = &table.data[0];
  if (vecWalk(obj, st, pass) < 0) return 0;
  table.outerCount = 1;
  return 1;
}

int vecLoadSignals(GdlObject* obj, const int* items, GdlSignalValues* values, int count) {
  VecState* st = vecState(obj);
  if (!st) return 0;
  VecPass pass;
  pass.slotOfBit.assign(obj->items.size(), -1);
  // The point count must already be in outerSweepPoints; while that is empty the limit is 0 and no
  // value is written.
  pass.limit = obj->outerSweepPoints.empty() ? 0 : obj->outerSweepPoints[0];
  for (int i = 0; i < count; ++i) {
    // Item 0 is time and has no character, so it can't be loaded here.
    if (items[i] < 1 || values[i].values.empty()) continue;
    auto& v = values[i].values[0];
    // Only ever grows the vector; added entries are NaN and stay so where the walk ends early.
    if (static_cast<int64_t>(v.size()) < pass.limit) v.resize(static_cast<size_t>(pass.limit), kNaN);
    pass.slotOfBit[items[i] - 1] = static_cast<int>(pass.out.size());
    // A pointer to the caller's own vector: it must not be resized until the walk is done.
    pass.out.push_back(&v);
  }
  return vecWalk(obj, st, pass) < 0 ? 0 : 1;
}

int64_t vecReadData(GdlObject* obj) {
  VecState* st = vecState(obj);
  if (!st) return -1;
  // Every point in one block, read again from the start.
  for (auto& it : obj->items) {
    // gdlGrowData is called again for every point, so old counts and buffers are cleared first;
    // otherwise a second read would add to the first.
    it.count = 0;
    it.total = 0;
    it.offsets.clear();
  }
  obj->data8.clear();
  obj->data1.clear();
  VecPass pass;
  pass.store = true;
  return vecWalk(obj, st, pass);
}

}  // namespace

// vecReadHeader has to run first: the other functions report failure while obj->state is empty.
const GdlReaderOps gdlVecOps = {"vector", false, vecReadHeader, vecReadData, vecSweepTable, vecLoadSignals, nullptr};
