// Post-processing output reader (GDL_FMT_POST "9007" and GDL_FMT_POST96 "9601"), text and binary.
//
// Header: counts, version, title, date, outer-sweep count, type codes, names, "$&%#".
// Data: per outer sweep its parameter values, then points (independent variable, then
// every signal; real and imaginary part for complex ones) up to an end mark above
// 9.999e29. Values are 11-character text fields or 4-byte reals inside framed records.
//
// The sweep table, the loads and the read-all walk the whole data once in large spans;
// the block reader (for the iterators) reads value by value.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "gdl/gdlreader.h"

namespace {

constexpr int kFieldWidth = 11;  // text value fields

// Where each item's values sit inside a point.
struct PostState : GdlReaderState {
  std::vector<int64_t> valuePos;  // per item; -1 for the outer-sweep item
  int64_t stride = 0;             // values per point
  int params = 0;                 // values at the start of each outer sweep
  bool damaged = false;           // the last walk met a record whose lengths disagree
};

PostState* stateOf(GdlObject* obj) { return static_cast<PostState*>(obj->state.get()); }

bool isComplex(int kind) { return kind == GDL_KIND_COMPLEX_FLOAT || kind == GDL_KIND_COMPLEX_DOUBLE; }

bool complexCode(int code) {
  return code == 1 || code == 8 || code == 15 || code == 22 || code == 29 || code == 36 || code == 43;
}

// ---- header sources ---------------------------------------------------------------------

class HeaderSource {
 public:
  explicit HeaderSource(GdlObject* obj) : obj_(obj), text_((obj->mode & GDL_TEXT) != 0) {}
  bool text() const { return text_; }
  bool failed() const { return failed_; }

  // n characters; line ends are not counted in text files. trim: blanks and tabs cut.
  bool field(int n, std::string& out, bool trim = true) {
    out.clear();
    if (text_) {
      while (static_cast<int>(out.size()) < n) {
        int c = obj_->stream.getc();
        if (c < 0) return incomplete();
        if (c == '\n') {
          ++obj_->lineNo;
          continue;
        }
        if (c == '\r') continue;
        out.push_back(static_cast<char>(c));
      }
    } else {
      const unsigned char* p = gdlReadBlock(obj_, nullptr, n, false, true);
      if (!p) return malformed();
      out.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
    }
    if (trim) out = std::string(gdlTrim(out));
    return true;
  }

  // The next blank-separated word.
  bool word(std::string& out) {
    out.clear();
    if (text_) {
      const char* t = gdlReadLine(&obj_->stream, " ", nullptr, nullptr, 0, &obj_->lineNo);
      if (!t) return incomplete();
      out = t;
      return true;
    }
    // A word ends at a blank or at its record's end; an empty word there moves on.
    for (;;) {
      int c = gdlRecordPeek(obj_);
      while (c == ' ') {
        gdlRecordSkip(obj_);
        c = gdlRecordPeek(obj_);
      }
      if (c == -2) return malformed();
      if (c == -1) {
        if (!gdlNextRecord(obj_)) return malformed();
        continue;
      }
      while (c >= 0 && c != ' ') {
        out.push_back(static_cast<char>(c));
        gdlRecordSkip(obj_);
        c = gdlRecordPeek(obj_);
      }
      if (c == -2) return malformed();
      while (c == ' ') {
        gdlRecordSkip(obj_);
        c = gdlRecordPeek(obj_);
      }
      return true;
    }
  }

  // The end mark: text "$&%#" (rest of its line skipped), binary an 8-byte field.
  bool endMark() {
    if (text_) {
      int c;
      while ((c = obj_->stream.getc()) != '$') {
        if (c < 0) return incomplete();
        if (c == '\n') ++obj_->lineNo;
      }
      char rest[3];
      for (char& r : rest) {
        c = obj_->stream.getc();
        if (c < 0) return incomplete();
        r = static_cast<char>(c);
      }
      if (std::memcmp(rest, "&%#", 3) != 0) return syntax();
      while ((c = obj_->stream.getc()) >= 0 && c != '\n') {
      }
      if (c == '\n') ++obj_->lineNo;
      return true;
    }
    std::string f;
    if (!field(8, f, false)) return false;
    if (f.find("$&%#") == std::string::npos) return malformed();
    return true;
  }

  // The header ends before the fields its counts call for.
  bool cutShort() { return text_ ? incomplete() : malformed(); }

  bool syntax() {
    if (failed_) return false;  // the field's own fault (the file's end) is already told
    failed_ = true;
    if (text_)
      gdlSetError("Syntax error near line %lld in file %s !!", static_cast<long long>(obj_->lineNo + 1),
                  obj_->path.c_str());
    else
      gdlSetError("Malformed data file %s !!", obj_->path.c_str());
    obj_->lastError = GDL_ERR_BAD_DATA;
    return false;
  }

 private:
  bool incomplete() {
    failed_ = true;
    gdlSetError("File %s not completed!!", obj_->path.c_str());
    obj_->lastError = GDL_ERR_BAD_DATA;
    return false;
  }
  bool malformed() {
    failed_ = true;
    if (obj_->lastError != GDL_ERR_NO_MEMORY) gdlBadData(obj_);  // keep the real cause
    return false;
  }
  GdlObject* obj_;
  bool text_;
  bool failed_ = false;
};

bool parseCount(std::string_view t, int64_t& v) { return gdlParseInt(gdlTrim(t), v); }

int readHeader(GdlObject* obj) {
  HeaderSource src(obj);
  obj->lineNo = 0;
  if (!src.text()) obj->framing = -1;  // the first record decides: "K" or plain
  std::string f1raw, f;
  int64_t a = 0, b = 0, m = 0;
  if (!src.field(4, f1raw, false)) return 0;
  bool topBit = false;
  if (!src.text()) {
    uint32_t w;
    std::memcpy(&w, f1raw.data(), 4);
    if (obj->mode & GDL_SWAPPED) w = gdlSwap32(w);
    if (w & 0x80000000u) {
      topBit = true;
      a = w & 0x7fffffffu;
    }
  }
  if (!topBit && !parseCount(f1raw, a)) return src.syntax();
  if (!src.field(4, f) || !parseCount(f, b)) return src.syntax();
  if (!src.field(4, f) || !parseCount(f, m)) return src.syntax();
  if (!src.field(4, f)) return 0;
  int64_t d = 0;
  if (!topBit && !f.empty() && parseCount(f, d) && d > 0) a += d * 10000;
  std::string version;
  if (!src.field(4, version)) return 0;
  const char* expected = obj->format == GDL_FMT_POST ? "9007" : "9601";
  if (version != expected) {
    // Another version of the layout ("2001" has wider fields): not a file of this format.
    gdlSetError("Error:  Unknown file format!!");
    obj->headerStatus = GDL_STATUS_UNKNOWN;
    return 0;
  }
  obj->version = version;
  if (!src.field(4, f)) return 0;  // not used
  if (!src.field(64, obj->title)) return 0;
  if (!src.field(24, obj->date)) return 0;
  if (!src.field(72, f)) return 0;
  std::string outerField;
  if (!src.field(4, outerField)) return 0;
  if (!src.field(76, f)) return 0;

  // Counts read from the file size nothing before they are checked against it.
  int64_t left = gdlBytesLeft(obj);
  if (a < 1 || b < 0 || m < 0) return src.syntax();
  // More codes than the file has room for: reading them would meet its end.
  if ((a + b) > left / 8 || m > left / 8) return src.cutShort();
  int64_t outerCount = 0;
  if (!outerField.empty() && !parseCount(outerField, outerCount)) return src.syntax();

  obj->varCount = static_cast<int>(a);
  obj->probeCount = static_cast<int>(b);
  int64_t names = a + b;
  std::vector<int> codes(static_cast<size_t>(names));
  for (int64_t i = 0; i < names; ++i) {
    int64_t code;
    // A code beyond the signal-type table (other simulators write more kinds) is kept;
    // the data manager shows such a signal as of the unknown kind.
    if (!src.field(8, f) || !parseCount(f, code) || code < INT32_MIN || code > INT32_MAX) {
      if (src.failed()) return 0;
      return src.syntax();
    }
    codes[i] = static_cast<int>(code);
  }
  if (codes[0] < 1 || codes[0] > 7) return src.syntax();
  obj->analysis = codes[0] == 1 ? GDL_ANAL_TRAN : codes[0] == 2 ? GDL_ANAL_AC : GDL_ANAL_DC;

  std::vector<std::string> nameList(static_cast<size_t>(names));
  for (int64_t i = 0; i < names; ++i) {
    bool ok = obj->format == GDL_FMT_POST ? src.field(16, nameList[i]) : src.word(nameList[i]);
    if (!ok) return 0;
  }
  std::vector<std::string> outerNames(static_cast<size_t>(m));
  for (int64_t i = 0; i < m; ++i) {
    bool ok = (obj->format == GDL_FMT_POST || m > 1) ? src.field(16, outerNames[i]) : src.word(outerNames[i]);
    if (!ok) return 0;
  }
  if (!src.endMark()) return 0;

  // Items: the outer-sweep item, the independent variable, the signals.
  auto state = std::make_shared<PostState>();
  obj->sweepCount = m > 0 ? 2 : 1;
  obj->paramCount = m == 0 ? 0 : m == 1 ? 1 : static_cast<int>(m - 1);
  obj->outerCount = (m > 0 && outerCount > 0) ? static_cast<int>(std::min<int64_t>(outerCount, INT32_MAX)) : 1;
  obj->outerLeft = obj->outerCount;
  obj->signalCount = static_cast<int>(names - 1);
  if (m == 1) {
    int it = gdlAddSignal(obj, outerNames[0], 84, GDL_KIND_FLOAT);
    obj->items[it].mark = GDL_MARK_OUTER;
  } else if (m > 1) {
    int type = gdlAddType(obj, outerNames[0], -1);
    if (type < 0) return src.syntax();
    obj->types[type].kind = GDL_KIND_STRUCT;
    obj->types[type].first = type + 1;
    obj->types[type].members = static_cast<int>(m - 1);
    obj->typeCount = 1;
    for (int64_t k = 1; k < m; ++k) {
      int t = gdlAddType(obj, outerNames[k], type);
      if (t < 0) return src.syntax();
      obj->types[t].kind = GDL_KIND_FLOAT;
    }
    bool inserted;
    GdlHashEntry* e = gdlHashLookup(obj, outerNames[0], GDL_HASH_ITEM, -1, true, &inserted);
    GdlItem item;
    item.name = e->name;
    item.kind = GDL_KIND_STRUCT;
    item.type = type;
    item.members = static_cast<int>(m - 1);
    item.mark = GDL_MARK_OUTER;
    e->index = 0;
    obj->items.push_back(std::move(item));
  }
  if (m > 0) state->valuePos.push_back(-1);
  // Every name is known here: the tables are made at their size once, and each name's chain
  // in the name table is fetched into the cache a few names ahead of its lookup, so a file of
  // many signals does not wait on memory for each one.
  size_t nameBytes = 0;
  for (const std::string& n : nameList) nameBytes += n.size() + 1;
  obj->items.reserve(obj->items.size() + static_cast<size_t>(names));
  gdlHashReserve(obj, static_cast<size_t>(names));
  obj->pool.reserve(obj->pool.size() + nameBytes);
  state->valuePos.reserve(state->valuePos.size() + static_cast<size_t>(names));
  constexpr int64_t kAhead = 8;
  std::array<uint32_t, kAhead> ahead{};
  for (int64_t i = 0; i < std::min(names, kAhead); ++i)
    ahead[static_cast<size_t>(i)] = gdlHashPrefetchHead(obj, nameList[static_cast<size_t>(i)]);
  int64_t pos = 0;
  for (int64_t i = 0; i < names; ++i) {
    if (i + kAhead / 2 < names) gdlHashPrefetchChain(obj, ahead[static_cast<size_t>((i + kAhead / 2) % kAhead)]);
    int kind = GDL_KIND_FLOAT;
    if (obj->analysis == GDL_ANAL_AC && i >= 1 && i < a && complexCode(codes[i])) kind = GDL_KIND_COMPLEX_FLOAT;
    gdlAddSignal(obj, nameList[i], codes[i], kind);
    state->valuePos.push_back(pos);
    pos += isComplex(kind) ? 2 : 1;
    if (i + kAhead < names)
      ahead[static_cast<size_t>(i % kAhead)] = gdlHashPrefetchHead(obj, nameList[static_cast<size_t>(i + kAhead)]);
  }
  state->stride = pos;
  state->params = obj->sweepCount == 2 ? obj->paramCount : 0;
  obj->state = state;
  obj->iteration.assign(static_cast<size_t>(obj->sweepCount), 1);
  if (obj->sweepCount == 2) obj->outerEntries.assign(static_cast<size_t>(obj->outerCount), 0);
  return 1;
}

// ---- value by value (block reader) ------------------------------------------------------

// One value: an 11-character field inside a line, or a 4-byte real. 0 at a clean end of
// the data, -1 on a fault.
int nextValue(GdlObject* obj, double& value) {
  if (obj->mode & GDL_TEXT) {
    char field[kFieldWidth];
    int n = 0;
    for (;;) {
      int c = obj->stream.getc();
      if (c < 0) {
        if (n == 0) return 0;
        return 0;  // a field cut by the end of the file is no value
      }
      if (c == '\n') {
        ++obj->lineNo;
        n = 0;  // a field never spans lines
        continue;
      }
      field[n++] = static_cast<char>(c);
      if (n == kFieldWidth) break;
    }
    std::string_view t = gdlTrim(std::string_view(field, kFieldWidth));
    if (!gdlParseDouble(t, value)) {
      gdlSetError("Malformed data in %s !!", obj->path.c_str());
      obj->lastError = GDL_ERR_BAD_DATA;
      return -1;
    }
    return 1;
  }
  float f;
  if (!gdlReadFloat32(obj, f)) return 0;  // the records end here
  value = f;
  return 1;
}

int64_t postReadData(GdlObject* obj) {
  PostState* st = stateOf(obj);
  if (!st) return -1;
  if (obj->outerLeft < 1) {
    obj->lastError = GDL_ERR_BAD_DATA;
    gdlSetError("Error: No more data found!!");
    return -1;
  }
  if (obj->readSize > 0) gdlResetCounts(obj);
  bool outer = obj->sweepCount == 2;
  int inner = obj->sweepCount - 1;
  int64_t pointsThisBlock = 0;
  for (;;) {
    // hasToken: the parameters of the current outer sweep have been read.
    if (outer && obj->outerPoints == 0 && !obj->hasToken) {
      // The parameters of a new outer sweep.
      for (int k = 0; k < obj->paramCount; ++k) {
        double v;
        int r = nextValue(obj, v);
        if (r <= 0) return r < 0 ? -1 : obj->items[inner].count;
        float f = static_cast<float>(v);
        if (gdlGrowData(obj, 0, &f, GDL_KIND_FLOAT, 4) < 0) return -1;
      }
      obj->hasToken = true;  // the parameters of this outer sweep are read
    }
    double x;
    int r = nextValue(obj, x);
    if (r < 0) return -1;
    if (r == 0) {
      // The file ends here: every complete point stays.
      obj->outerLeft = 0;
      gdlSetError("Warning: %s ends before its end mark; every point it holds is kept", obj->path.c_str());
      return obj->items[inner].count;
    }
    if (x > GDL_END_MARK) {
      if (obj->outerLeft > 1 && outer && obj->outerIndex < static_cast<int64_t>(obj->outerEntries.size()))
        obj->outerEntries[obj->outerIndex] = obj->outerPoints + 1;
      ++obj->outerIndex;
      obj->outerPoints = 0;
      --obj->outerLeft;
      obj->hasToken = false;
      for (size_t i = static_cast<size_t>(inner); i < obj->items.size(); ++i)
        if (obj->items[i].mark != GDL_MARK_ALIAS && !gdlAddEndMark(obj, static_cast<int>(i))) return -1;
      if (obj->readSize > 0 || obj->outerLeft < 1) return obj->items[inner].count;
      continue;
    }
    // One point: read whole before it is stored, so a cut point leaves nothing.
    std::vector<float> point(static_cast<size_t>(st->stride));
    point[0] = static_cast<float>(x);
    for (int64_t k = 1; k < st->stride; ++k) {
      double v;
      r = nextValue(obj, v);
      if (r < 0) return -1;
      if (r == 0) {
        obj->outerLeft = 0;
        gdlSetError("Warning: %s ends inside a point; the points before it are kept", obj->path.c_str());
        return obj->items[inner].count;
      }
      if (v > GDL_END_MARK) {
        gdlSetError("Malformed data in %s !!", obj->path.c_str());
        obj->lastError = GDL_ERR_BAD_DATA;
        return -1;
      }
      point[k] = static_cast<float>(v);
    }
    for (size_t i = static_cast<size_t>(inner); i < obj->items.size(); ++i) {
      if (obj->items[i].mark == GDL_MARK_ALIAS) continue;
      int64_t p = st->valuePos[i];
      if (gdlGrowData(obj, static_cast<int>(i), &point[p], GDL_KIND_FLOAT, 4) < 0) return -1;
      if (isComplex(obj->items[i].kind)) {
        // The imaginary part is the item's second entry of the point.
        if (gdlGrowData(obj, static_cast<int>(i), &point[p + 1], GDL_KIND_FLOAT, 4) < 0) return -1;
      }
    }
    ++obj->outerPoints;
    ++pointsThisBlock;
    if (obj->readSize > 0 && pointsThisBlock >= obj->readSize) return obj->items[inner].count;
  }
}

// ---- whole-file walks -------------------------------------------------------------------

// Drives a sink over the data values in file order. The sink sees parameter values, the
// independent variable of each point, the wanted values of a point (by their index in
// the wanted list), complete points and the end of each outer sweep.
template <class Sink>
class Walker {
 public:
  Walker(int64_t stride, int params, int64_t maxSweeps, const std::vector<int64_t>& want, Sink& sink)
      : stride_(stride), params_(params), maxSweeps_(maxSweeps), want_(want), sink_(sink) {
    paramsLeft_ = params_;
  }
  bool done() const { return done_; }
  bool bad() const { return bad_; }

  // Values coming up that the walker would pass over without looking at them.
  int64_t skippable() const {
    if (done_ || paramsLeft_ > 0 || pos_ == 0) return 0;
    if (storing_ && wantAt_ < want_.size()) return want_[wantAt_] - pos_;
    return stride_ - pos_;
  }
  // Passes over n values, n at most skippable().
  void skip(int64_t n) {
    pos_ += n;
    if (pos_ >= stride_) {
      if (storing_) sink_.pointDone(sweep_, point_);
      ++point_;
      pos_ = 0;
    }
  }

  // Values come from a source with size() and at(i) (a double).
  template <class Src>
  void feed(const Src& src) {
    size_t n = src.size();
    size_t i = 0;
    while (i < n && !done_) {
      // Whole points inside the source: the wanted values straight by their positions.
      while (pos_ == 0 && paramsLeft_ == 0 && n - i >= static_cast<size_t>(stride_)) {
        if (!sink_.more(sweep_, point_)) {
          done_ = true;
          return;
        }
        double x = src.at(i);
        if (!(x <= GDL_END_MARK) && !std::isnan(x)) break;  // the general steps end the sweep
        if (!sink_.storing(sweep_, point_)) break;
        storing_ = true;
        sink_.indep(sweep_, point_, x);
        for (size_t w = 0; w < want_.size(); ++w) sink_.value(sweep_, point_, w, src.at(i + want_[w]));
        sink_.pointDone(sweep_, point_);
        ++point_;
        i += static_cast<size_t>(stride_);
      }
      if (i >= n) break;
      if (paramsLeft_ > 0) {
        sink_.param(sweep_, params_ - paramsLeft_, src.at(i));
        --paramsLeft_;
        ++i;
        continue;
      }
      if (pos_ == 0) {
        if (!sink_.more(sweep_, point_)) {
          done_ = true;
          return;
        }
        double x = src.at(i);
        ++i;
        if (!(x <= GDL_END_MARK) && !std::isnan(x)) {
          sink_.sweepEnd(sweep_, point_, true);
          ++sweep_;
          point_ = 0;
          paramsLeft_ = params_;
          if (sweep_ >= maxSweeps_) done_ = true;
          continue;
        }
        storing_ = sink_.storing(sweep_, point_);
        if (storing_) sink_.indep(sweep_, point_, x);
        pos_ = 1;
        wantAt_ = 0;
      } else if (storing_ && wantAt_ < want_.size()) {
        int64_t target = want_[wantAt_];
        int64_t gap = target - pos_;
        if (gap < static_cast<int64_t>(n - i)) {
          i += static_cast<size_t>(gap);
          sink_.value(sweep_, point_, wantAt_, src.at(i));
          ++i;
          pos_ = target + 1;
          ++wantAt_;
        } else {
          pos_ += static_cast<int64_t>(n - i);
          i = n;
        }
      } else {
        int64_t skip = stride_ - pos_;
        if (skip <= static_cast<int64_t>(n - i)) {
          i += static_cast<size_t>(skip);
          pos_ = stride_;
        } else {
          pos_ += static_cast<int64_t>(n - i);
          i = n;
        }
      }
      if (pos_ >= stride_) {
        if (storing_) sink_.pointDone(sweep_, point_);
        ++point_;
        pos_ = 0;
      }
    }
  }

  // The data ended without a further end mark: the open outer sweep keeps its complete
  // points; a partial point is dropped.
  void finish() {
    if (done_) return;
    bool partial = pos_ != 0 || (paramsLeft_ > 0 && paramsLeft_ < params_);
    if (point_ > 0 || (params_ > 0 && paramsLeft_ == 0)) sink_.sweepEnd(sweep_, point_, false);
    cutShort_ = true;
    partial_ = partial;
  }
  bool cutShort() const { return cutShort_; }
  bool partial() const { return partial_; }
  // The data stopped right behind an outer sweep's end mark: a file cut between two sweeps,
  // whose last field is that end mark.
  bool betweenSweeps() const { return sweep_ > 0 && point_ == 0 && pos_ == 0; }

 private:
  int64_t stride_;
  int params_;
  int64_t maxSweeps_;
  const std::vector<int64_t>& want_;
  Sink& sink_;
  int64_t sweep_ = 0, point_ = 0, pos_ = 0;
  int paramsLeft_ = 0;
  size_t wantAt_ = 0;
  bool storing_ = false;
  bool done_ = false, bad_ = false, cutShort_ = false, partial_ = false;
};

// 4-byte reals in the file's byte order.
struct WordSource {
  const unsigned char* p;
  size_t n;
  bool swapped;
  size_t size() const { return n; }
  double at(size_t i) const {
    uint32_t w;
    std::memcpy(&w, p + 4 * i, 4);
    if (swapped) w = gdlSwap32(w);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
  }
};

// One 11-character text field; a field that does not convert reads as NaN and marks the
// source bad.
struct FieldSource {
  const char* field;
  mutable bool bad = false;
  size_t size() const { return 1; }
  double at(size_t) const {
    std::string_view t = gdlTrim(std::string_view(field, kFieldWidth));
    double v;
    if (!gdlParseDouble(t, v)) {
      bad = true;
      return NAN;
    }
    return v;
  }
};

// Calls f(lineStart, lineEnd) for each line of [b, e) (the last may lack its newline)
// until f returns false. Newlines are found 16 bytes at a time.
template <class F>
void gdlForEachLine(const char* b, const char* e, F&& f) {
  const char* line = b;
#ifdef __SSE2__
  const __m128i nl = _mm_set1_epi8('\n');
  const char* p = b;
  while (e - p >= 16) {
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), nl)));
    while (mask) {
      const char* end = p + __builtin_ctz(mask);
      if (!f(line, end)) return;
      line = end + 1;
      mask &= mask - 1;
    }
    p += 16;
  }
  for (; p < e; ++p)
    if (*p == '\n') {
      if (!f(line, p)) return;
      line = p + 1;
    }
#else
  while (line < e) {
    const char* end = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(e - line)));
    if (!end) break;
    if (!f(line, end)) return;
    line = end + 1;
  }
#endif
  if (line < e) f(line, e);
}

// Runs the walker over the whole data. Returns false on a fault of the file (framing or
// an unconvertible field); the sink keeps what came before.
template <class Sink>
bool walk(GdlObject* obj, Walker<Sink>& walker, bool& cutShort, bool& partial) {
  cutShort = partial = false;
  if (!obj->stream.isOpen() && gdlReopen(obj) != 1) return false;
  GdlBodySpans spans(obj);
  const unsigned char* data;
  size_t size;
  bool ok = true;
  if (obj->mode & GDL_BINARY) {
    bool swapped = (obj->mode & GDL_SWAPPED) != 0;
    unsigned char carry[4];
    size_t carried = 0;
    while (!walker.done() && spans.next(data, size)) {
      if (carried > 0) {
        size_t take = std::min(4 - carried, size);
        std::memcpy(carry + carried, data, take);
        carried += take;
        data += take;
        size -= take;
        if (carried < 4) continue;
        walker.feed(WordSource{carry, 1, swapped});
        carried = 0;
      }
      size_t words = size / 4;
      if (words > 0) walker.feed(WordSource{data, words, swapped});
      size_t rest = size - 4 * words;
      if (rest > 0) {
        std::memcpy(carry, data + 4 * words, rest);
        carried = rest;
      }
    }
    if (spans.damaged()) {
      // a record whose trailer disagrees with its header: its values are not to be trusted
      ok = false;
      if (PostState* st = stateOf(obj)) st->damaged = true;
    } else if (spans.failed() && !walker.done()) {
      // A cut record ends the data: what came before it stays.
      cutShort = true;
    }
  } else {
    // Text: whole lines, each holding as many 11-character fields as fit; the fields the
    // walker passes over are counted, never parsed.
    std::string carry;
    auto feedLines = [&](const char* b, const char* e) {
      // Whole lines the walker passes over are only counted; the count reaches the
      // walker in one step before the next line it looks into.
      int64_t room = walker.skippable(), pending = 0;
      bool ok = true;
      gdlForEachLine(b, e, [&](const char* p, const char* end) {
        const char* lineEnd = (end > p && end[-1] == '\r') ? end - 1 : end;
        int64_t fields = (lineEnd - p) / kFieldWidth;
        if (fields <= room) {
          room -= fields;
          pending += fields;
          return true;
        }
        walker.skip(pending);
        pending = 0;
        for (int64_t k = 0; k < fields && !walker.done();) {
          int64_t pass = walker.skippable();
          if (pass > 0) {
            int64_t t = std::min(pass, fields - k);
            walker.skip(t);
            k += t;
            continue;
          }
          FieldSource src{p + kFieldWidth * k};
          walker.feed(src);
          if (src.bad) {
            ok = false;
            return false;
          }
          ++k;
        }
        room = walker.skippable();
        return !walker.done();
      });
      if (pending > 0) walker.skip(pending);
      return ok;
    };
    while (ok && !walker.done() && spans.next(data, size)) {
      const char* b = reinterpret_cast<const char*>(data);
      const char* e = b + size;
      // The last line of a span may continue in the next one.
      const char* lastNl = static_cast<const char*>(memrchr(b, '\n', size));
      if (!carry.empty()) {
        if (!lastNl) {
          carry.append(b, e);
          continue;
        }
        const char* firstNl = static_cast<const char*>(std::memchr(b, '\n', size));
        carry.append(b, firstNl + 1);
        ok = feedLines(carry.data(), carry.data() + carry.size());
        carry.clear();
        b = firstNl + 1;
      }
      if (!ok || walker.done()) break;
      if (!lastNl) {
        carry.assign(b, e);
        continue;
      }
      if (b <= lastNl) ok = feedLines(b, lastNl + 1);
      carry.assign(lastNl + 1, e);
    }
    if (ok && !walker.done() && !carry.empty()) ok = feedLines(carry.data(), carry.data() + carry.size());
  }
  if (!ok) {
    gdlSetError("Malformed data in %s !!", obj->path.c_str());
    obj->lastError = GDL_ERR_BAD_DATA;
    return false;
  }
  walker.finish();
  cutShort = cutShort || walker.cutShort();
  partial = walker.partial();
  return true;
}

void warnCut(GdlObject* obj, bool partial) {
  if (partial)
    gdlSetError("Warning: %s ends inside a point; the points before it are kept", obj->path.c_str());
  else
    gdlSetError("Warning: %s ends before its end mark; every point it holds is kept", obj->path.c_str());
}

// ---- parallel text walk (one sweep, no parameters) --------------------------------------
//
// Without outer sweeps, field i of the data is value i % stride of point i / stride until
// the end mark, so the file can be cut into pieces at line starts and walked by several
// threads: one pass counts each piece's fields, a second walks each piece knowing the
// index of its first field.

constexpr int64_t kParallelFrom = 16 << 20;
constexpr size_t kTextBlock = 1 << 20;

// Calls f(lineStart, lineEnd) for each line of [begin, end) of the file; a line may
// cross the pieces this reads, never the range's ends (they are line starts).
template <class F>
bool eachLineOf(const GdlStream& s, int64_t begin, int64_t end, F&& f) {
  std::vector<char> buf(kTextBlock);
  std::string carry;
  bool go = true;
  for (int64_t at = begin; at < end && go;) {
    int64_t want = std::min<int64_t>(static_cast<int64_t>(kTextBlock), end - at);
    int64_t got = s.readAt(buf.data(), want, at);
    if (got <= 0) break;
    at += got;
    const char* b = buf.data();
    const char* e = b + got;
    const char* lastNl = static_cast<const char*>(memrchr(b, '\n', static_cast<size_t>(got)));
    if (!lastNl) {
      carry.append(b, e);
      continue;
    }
    if (!carry.empty()) {
      const char* firstNl = static_cast<const char*>(std::memchr(b, '\n', static_cast<size_t>(got)));
      carry.append(b, firstNl);
      go = f(carry.data(), carry.data() + carry.size());
      carry.clear();
      b = firstNl + 1;
    }
    if (go && b <= lastNl) gdlForEachLine(b, lastNl + 1, [&](const char* l, const char* le) { return go = f(l, le); });
    carry.assign(lastNl + 1, e);
  }
  if (go && !carry.empty()) f(carry.data(), carry.data() + carry.size());
  return go;
}

int64_t fieldsOf(const char* l, const char* e) {
  if (e > l && e[-1] == '\r') --e;
  return (e - l) / kFieldWidth;
}

struct TextPiece {
  int64_t begin = 0, end = 0;
  int64_t fields = 0;    // fields in the piece
  int64_t first = 0;     // global index of its first field
  int64_t endMark = -1;  // global index of an end mark it holds
  int64_t bad = -1;      // global index of a field that does not convert
};

// Splits [from, size) into pieces that begin at line starts.
std::vector<TextPiece> textPieces(const GdlStream& s, int64_t from, int64_t size, unsigned count) {
  std::vector<int64_t> cuts = {from};
  std::vector<char> probe(64 << 10);
  for (unsigned k = 1; k < count; ++k) {
    int64_t at = from + (size - from) * k / count;
    if (at <= cuts.back()) continue;
    // The cut moves behind the next newline.
    int64_t cut = -1;
    for (int64_t scan = at; scan < size && cut < 0;) {
      int64_t got = s.readAt(probe.data(), static_cast<int64_t>(probe.size()), scan);
      if (got <= 0) break;
      const char* nl = static_cast<const char*>(std::memchr(probe.data(), '\n', static_cast<size_t>(got)));
      if (nl) cut = scan + (nl - probe.data()) + 1;
      scan += got;
    }
    if (cut < 0 || cut >= size) break;
    if (cut > cuts.back()) cuts.push_back(cut);
  }
  std::vector<TextPiece> pieces(cuts.size());
  for (size_t k = 0; k < cuts.size(); ++k) {
    pieces[k].begin = cuts[k];
    pieces[k].end = k + 1 < cuts.size() ? cuts[k + 1] : size;
  }
  return pieces;
}

// Runs job(k) for k in [0, n) on up to n threads (the caller's among them).
template <class Job>
void onThreads(size_t n, Job&& job) {
  std::vector<std::thread> pool;
  for (size_t k = 1; k < n; ++k) {
    try {
      pool.emplace_back([&job, k] { job(k); });
    } catch (const std::system_error&) {
      for (size_t j = k; j < n; ++j) job(j);
      break;
    }
  }
  if (n > 0) job(0);
  for (std::thread& t : pool) t.join();
}

// Walks a one-sweep text file: indep(point, x) for every point, value(point, w, v) for
// wanted position w of want. limit: points stored (-1 all). Points found, or -1 after a
// malformed field; cut and partial as the sequential walk gives them.
template <class Indep, class Value>
int64_t parallelTextWalk(GdlObject* obj, int64_t stride, const std::vector<int64_t>& want, Indep&& indep, Value&& value,
                         bool& cut, bool& partial) {
  const GdlStream& s = obj->stream;
  int64_t size = s.size();
  unsigned threads = std::min<unsigned>(8, gdlCpuCount());
  std::vector<TextPiece> pieces = textPieces(s, obj->dataStart, size, threads);
  onThreads(pieces.size(), [&](size_t k) {
    int64_t n = 0;
    eachLineOf(s, pieces[k].begin, pieces[k].end, [&](const char* l, const char* e) {
      n += fieldsOf(l, e);
      return true;
    });
    pieces[k].fields = n;
  });
  int64_t total = 0;
  for (TextPiece& p : pieces) {
    p.first = total;
    total += p.fields;
  }
  // The next position worth a look at or behind each position of a point.
  std::vector<int64_t> next(static_cast<size_t>(stride) + 1, stride);
  std::vector<int64_t> wantAt(static_cast<size_t>(stride), -1);
  for (size_t w = 0; w < want.size(); ++w) wantAt[want[w]] = static_cast<int64_t>(w);
  wantAt[0] = -2;  // the independent variable
  for (int64_t p = stride - 1; p >= 0; --p) next[p] = wantAt[p] != -1 ? p : next[p + 1];
  onThreads(pieces.size(), [&](size_t k) {
    TextPiece& piece = pieces[k];
    int64_t point = piece.first / stride, pos = piece.first % stride;
    eachLineOf(s, piece.begin, piece.end, [&](const char* l, const char* e) {
      int64_t left = fieldsOf(l, e);
      const char* f = l;
      while (left > 0) {
        int64_t q = next[pos];
        int64_t gap = q - pos;
        if (gap >= left) {
          pos += left;
          if (pos == stride) pos = 0, ++point;
          break;
        }
        f += gap * kFieldWidth;
        left -= gap;
        if (q == stride) {
          pos = 0;
          ++point;
          continue;
        }
        pos = q;
        double v;
        if (!gdlParseDouble(gdlTrim(std::string_view(f, kFieldWidth)), v)) {
          piece.bad = point * stride + pos;
          return false;
        }
        if (pos == 0) {
          if (!(v <= GDL_END_MARK) && !std::isnan(v)) {
            piece.endMark = point * stride;
            return false;
          }
          indep(point, v);
        } else {
          value(point, static_cast<size_t>(wantAt[pos]), v);
        }
        f += kFieldWidth;
        --left;
        if (++pos == stride) pos = 0, ++point;
      }
      return true;
    });
  });
  int64_t endMark = -1, bad = -1;
  for (const TextPiece& p : pieces) {
    if (endMark < 0 && p.endMark >= 0) endMark = p.endMark;
    if (bad < 0 && p.bad >= 0) bad = p.bad;
    if (endMark >= 0) break;  // what follows the end mark is not read
  }
  if (bad >= 0 && (endMark < 0 || bad < endMark)) {
    gdlSetError("Malformed data in %s !!", obj->path.c_str());
    obj->lastError = GDL_ERR_BAD_DATA;
    return -1;
  }
  cut = endMark < 0;
  partial = cut && total % stride != 0;
  return endMark >= 0 ? endMark / stride : total / stride;
}

bool parallelText(GdlObject* obj) {
  return (obj->mode & GDL_TEXT) && obj->sweepCount == 1 && obj->stream.isOpen() &&
         obj->stream.size() - obj->dataStart >= kParallelFrom && gdlCpuCount() > 1;
}

// ---- sweep table ------------------------------------------------------------------------

// Parameter values wait until their outer sweep shows a point or its end mark, so a
// sweep cut inside its parameters leaves nothing.
struct TableSink {
  GdlSweepTable& table;
  int params;
  std::vector<double> pending = std::vector<double>(static_cast<size_t>(params), NAN);
  void ensure(int64_t sweep) {
    while (static_cast<int64_t>(table.data.size()) <= sweep) {
      table.data.emplace_back();
      table.params.insert(table.params.end(), pending.begin(), pending.end());
    }
  }
  bool more(int64_t, int64_t) { return true; }
  bool storing(int64_t, int64_t) { return true; }
  void param(int64_t, int k, double v) { pending[k] = v; }
  void indep(int64_t sweep, int64_t, double v) {
    ensure(sweep);
    table.data[sweep].push_back(v);
  }
  void value(int64_t, int64_t, size_t, double) {}
  void pointDone(int64_t, int64_t) {}
  void sweepEnd(int64_t sweep, int64_t points, bool) {
    ensure(sweep);
    table.data[sweep].resize(static_cast<size_t>(points));  // drops a partial point
  }
};

// What the file itself makes checkable beyond its header. A text file whose data ends
// without an end mark where the counts put one, but whose last field is an end mark, has
// counts that disagree with its data (a count edited by one shifts every point). Time and
// frequency only grow (or, for frequency, only shrink) within a sweep; points that do not
// are values read out of step.
bool endMarkOutOfPlace(GdlObject* obj) {
  if (!(obj->mode & GDL_TEXT)) return false;
  int64_t size = obj->stream.size();
  if (size <= obj->dataStart) return false;
  char tail[512];
  int64_t from = std::max<int64_t>(obj->dataStart, size - static_cast<int64_t>(sizeof tail));
  int64_t got = obj->stream.readAt(tail, size - from, from);
  if (got <= 0) return false;
  const char* b = tail;
  const char* e = tail + got;
  // the last line that holds a whole field
  while (e > b) {
    const char* lineEnd = e;
    while (lineEnd > b && (lineEnd[-1] == '\n' || lineEnd[-1] == '\r')) --lineEnd;
    const char* line = lineEnd;
    while (line > b && line[-1] != '\n') --line;
    if (line == b && from > obj->dataStart) return false;  // a line longer than the tail read
    int64_t fields = (lineEnd - line) / kFieldWidth;
    if (fields > 0) {
      double v;
      std::string_view f(line + (fields - 1) * kFieldWidth, kFieldWidth);
      return gdlParseDouble(gdlTrim(f), v) && v > GDL_END_MARK;
    }
    e = line;
  }
  return false;
}

bool sweepOutOfOrder(const GdlObject* obj, const GdlSweepTable& table) {
  if (obj->analysis != GDL_ANAL_TRAN && obj->analysis != GDL_ANAL_AC) return false;
  for (const std::vector<double>& x : table.data) {
    bool up = false, down = false;
    for (size_t i = 1; i < x.size(); ++i) {
      if (x[i] > x[i - 1]) up = true;
      if (x[i] < x[i - 1]) down = true;
    }
    if (obj->analysis == GDL_ANAL_TRAN ? down : up && down) return true;
  }
  return false;
}

int refuseMisaligned(GdlObject* obj) {
  gdlSetError("Malformed data in %s !!", obj->path.c_str());
  obj->lastError = GDL_ERR_BAD_DATA;
  return 0;
}

int postSweepTable(GdlObject* obj, GdlSweepTable& table) {
  PostState* st = stateOf(obj);
  obj->fileSize = gdlFileSize(obj);
  if (!st || obj->fileSize <= 0 || obj->signalCount <= 0) {
    gdlSetError("Error: Empty file %s !!", obj->path.c_str());
    obj->lastError = GDL_ERR_EMPTY_FILE;
    return 0;
  }
  std::vector<int64_t> want;
  if (parallelText(obj)) {
    // One sweep of a big text file: its points are known before they are read.
    int64_t most = (obj->stream.size() - obj->dataStart) / kFieldWidth / st->stride + 1;
    std::vector<double> x(static_cast<size_t>(most));
    bool cut = false, partial = false;
    int64_t n = parallelTextWalk(
        obj, st->stride, want, [&](int64_t p, double v) { x[static_cast<size_t>(p)] = v; },
        [](int64_t, size_t, double) {}, cut, partial);
    if (n < 0) return 0;
    x.resize(static_cast<size_t>(n));
    table.data.assign(1, std::move(x));
    if ((cut && endMarkOutOfPlace(obj)) || sweepOutOfOrder(obj, table)) return refuseMisaligned(obj);
    if (cut && n > 0) warnCut(obj, partial);
    return 1;
  }
  TableSink sink{table, st->params};
  Walker<TableSink> walker(st->stride, st->params, obj->outerCount, want, sink);
  bool cut = false, partial = false;
  st->damaged = false;
  if (!walk(obj, walker, cut, partial)) {
    // A fault ends the table early; what came before stays (with the message). A damaged
    // record has already handed out values that are not what the file meant: refused.
    if (table.data.empty() || st->damaged) {
      table.data.clear();
      table.params.clear();
      return 0;
    }
  } else {
    if ((cut && !walker.betweenSweeps() && endMarkOutOfPlace(obj)) || sweepOutOfOrder(obj, table))
      return refuseMisaligned(obj);
    if (cut && !table.data.empty()) warnCut(obj, partial);
  }
  if (table.data.empty()) table.data.emplace_back();
  table.params.resize(table.data.size() * static_cast<size_t>(st->params));
  return 1;
}

// ---- loads ------------------------------------------------------------------------------

struct LoadSink {
  GdlSignalValues* out;
  const std::vector<int>& wantReq;                                 // per wanted position: request
  const std::vector<char>& wantImag;                               // per wanted position: the imaginary part
  const std::vector<int64_t>& limits;                              // points per outer sweep
  std::vector<float*> dest = std::vector<float*>(wantReq.size());  // per wanted position, this sweep
  int64_t destSweep = -1;
  bool more(int64_t sweep, int64_t point) {
    int64_t last = static_cast<int64_t>(limits.size()) - 1;
    return sweep < last || (sweep == last && point < limits[last]);
  }
  bool storing(int64_t sweep, int64_t point) {
    if (sweep >= static_cast<int64_t>(limits.size()) || point >= limits[sweep]) return false;
    if (sweep != destSweep) {
      for (size_t w = 0; w < dest.size(); ++w) {
        GdlSignalValues& o = out[wantReq[w]];
        dest[w] = (wantImag[w] ? o.imag[sweep] : o.values[sweep]).data();
      }
      destSweep = sweep;
    }
    return true;
  }
  void param(int64_t, int, double) {}
  void indep(int64_t, int64_t, double) {}
  void value(int64_t, int64_t point, size_t w, double v) { dest[w][point] = static_cast<float>(v); }
  void pointDone(int64_t, int64_t) {}
  void sweepEnd(int64_t, int64_t, bool) {}
};

int postLoadSignals(GdlObject* obj, const int* items, GdlSignalValues* values, int count) {
  PostState* st = stateOf(obj);
  if (!st) return 0;
  // Wanted positions in point order, each knowing its request.
  std::vector<std::pair<int64_t, std::pair<int, char>>> wanted;
  for (int r = 0; r < count; ++r) {
    int item = items[r];
    int64_t p = st->valuePos[item];
    wanted.push_back({p, {r, 0}});
    if (isComplex(obj->items[item].kind)) wanted.push_back({p + 1, {r, 1}});
  }
  std::sort(wanted.begin(), wanted.end());
  std::vector<int64_t> want;
  std::vector<int> wantReq;
  std::vector<char> wantImag;
  for (auto& w : wanted) {
    want.push_back(w.first);
    wantReq.push_back(w.second.first);
    wantImag.push_back(w.second.second);
  }
  const std::vector<int64_t>& limits = obj->outerSweepPoints;
  if (parallelText(obj) && limits.size() == 1) {
    std::vector<float*> dest;
    for (size_t w = 0; w < want.size(); ++w) {
      GdlSignalValues& o = values[wantReq[w]];
      dest.push_back((wantImag[w] ? o.imag[0] : o.values[0]).data());
    }
    int64_t limit = limits[0];
    bool cut = false, partial = false;
    int64_t n = parallelTextWalk(
        obj, st->stride, want, [](int64_t, double) {},
        [&](int64_t p, size_t w, double v) {
          if (p < limit) dest[w][p] = static_cast<float>(v);
        },
        cut, partial);
    if (n < 0) return 0;
    if (cut && partial) warnCut(obj, true);
    return 1;
  }
  LoadSink sink{values, wantReq, wantImag, limits};
  int64_t sweeps = std::min<int64_t>(obj->outerCount, static_cast<int64_t>(limits.size()));
  Walker<LoadSink> walker(st->stride, st->params, sweeps, want, sink);
  bool cut = false, partial = false;
  if (!walk(obj, walker, cut, partial)) return 0;
  if (cut && walker.partial()) warnCut(obj, true);
  return 1;
}

// ---- sweep table and loads in one pass --------------------------------------------------

// The independent values and the wanted signals of every point, grown as the walk finds
// them (the point counts are not known before). The first sweep of a file without outer
// sweeps is reserved for as many points as the data bytes can hold, so it never grows.
struct TableLoadSink {
  GdlSweepTable& table;
  int params;
  GdlSignalValues* out;
  int count;
  const std::vector<int>& wantReq;
  const std::vector<char>& wantImag;
  const std::vector<char>& complexReq;
  int64_t reserve;  // points to reserve for sweep 0; 0 none
  // Sweep 0 made beforehand at its most points (one sweep, no parameters): written by
  // index through these pointers, cut to the points found at its end.
  bool sized = false;
  bool ended = false;  // sweep 0 ended (sized)
  int64_t stored = 0;  // points of sweep 0 with their x (sized)
  double* xAt = nullptr;
  std::vector<float*> at = {};
  int64_t room = 0;
  std::vector<double> pending = std::vector<double>(static_cast<size_t>(params), NAN);
  std::vector<std::vector<float>*> dest = std::vector<std::vector<float>*>(wantReq.size());
  int64_t destSweep = -1;
  void point(int64_t p) {
    if (p < room) return;
    // More points than the bytes seemed to hold: grow (never expected).
    room = std::max<int64_t>(2 * room, p + 1);
    table.data[0].resize(static_cast<size_t>(room), 0.0);
    for (int r = 0; r < count; ++r) {
      out[r].values[0].resize(static_cast<size_t>(room), NAN);
      if (complexReq[static_cast<size_t>(r)]) out[r].imag[0].resize(static_cast<size_t>(room), NAN);
    }
    pointers();
  }
  void pointers() {
    xAt = table.data[0].data();
    at.resize(wantReq.size());
    for (size_t w = 0; w < at.size(); ++w) {
      GdlSignalValues& o = out[wantReq[w]];
      at[w] = (wantImag[w] ? o.imag[0] : o.values[0]).data();
    }
  }
  void ensure(int64_t sweep) {
    while (static_cast<int64_t>(table.data.size()) <= sweep) {
      bool first = table.data.empty();
      table.data.emplace_back();
      table.params.insert(table.params.end(), pending.begin(), pending.end());
      for (int r = 0; r < count; ++r) {
        out[r].values.emplace_back();
        if (complexReq[static_cast<size_t>(r)]) out[r].imag.emplace_back();
      }
      if (first && reserve > 0) {
        table.data[0].reserve(static_cast<size_t>(reserve));
        for (int r = 0; r < count; ++r) {
          out[r].values[0].reserve(static_cast<size_t>(reserve));
          if (complexReq[static_cast<size_t>(r)]) out[r].imag[0].reserve(static_cast<size_t>(reserve));
        }
      }
    }
    if (sweep != destSweep) {
      for (size_t w = 0; w < dest.size(); ++w) {
        GdlSignalValues& o = out[wantReq[w]];
        dest[w] = &(wantImag[w] ? o.imag[static_cast<size_t>(sweep)] : o.values[static_cast<size_t>(sweep)]);
      }
      destSweep = sweep;
    }
  }
  bool more(int64_t, int64_t) { return true; }
  bool storing(int64_t, int64_t) { return true; }
  void param(int64_t, int k, double v) { pending[k] = v; }
  void indep(int64_t sweep, int64_t p, double v) {
    if (sized) {
      point(p);
      xAt[p] = v;
      stored = std::max(stored, p + 1);
      return;
    }
    ensure(sweep);
    table.data[static_cast<size_t>(sweep)].push_back(v);
  }
  void value(int64_t, int64_t p, size_t w, double v) {
    if (sized)
      at[w][p] = static_cast<float>(v);
    else
      dest[w]->push_back(static_cast<float>(v));
  }
  void pointDone(int64_t, int64_t) {}
  void sweepEnd(int64_t sweep, int64_t points, bool) {
    if (sized)
      ended = true;
    else
      ensure(sweep);
    // A partial point is dropped; a value the file never gave reads as NaN. An array is
    // copied to its size only when that frees much: the first sweep's room is the most
    // points the data bytes hold, a few record headers more than it gets.
    auto fit = [points](auto& v) {
      v.resize(static_cast<size_t>(points), NAN);
      if (v.capacity() - v.size() > v.size() / 64) v.shrink_to_fit();
    };
    fit(table.data[static_cast<size_t>(sweep)]);
    for (int r = 0; r < count; ++r) {
      fit(out[r].values[static_cast<size_t>(sweep)]);
      if (complexReq[static_cast<size_t>(r)]) fit(out[r].imag[static_cast<size_t>(sweep)]);
    }
  }
};

int postLoadWithTable(GdlObject* obj, GdlSweepTable& table, const int* items, GdlSignalValues* values, int count) {
  PostState* st = stateOf(obj);
  obj->fileSize = gdlFileSize(obj);
  if (!st || obj->fileSize <= 0 || obj->signalCount <= 0) {
    gdlSetError("Error: Empty file %s !!", obj->path.c_str());
    obj->lastError = GDL_ERR_EMPTY_FILE;
    return 0;
  }
  std::vector<std::pair<int64_t, std::pair<int, char>>> wanted;
  std::vector<char> complexReq(static_cast<size_t>(count), 0);
  for (int r = 0; r < count; ++r) {
    int item = items[r];
    int64_t p = st->valuePos[item];
    wanted.push_back({p, {r, 0}});
    if (isComplex(obj->items[item].kind)) {
      wanted.push_back({p + 1, {r, 1}});
      complexReq[static_cast<size_t>(r)] = 1;
    }
  }
  std::sort(wanted.begin(), wanted.end());
  std::vector<int64_t> want;
  std::vector<int> wantReq;
  std::vector<char> wantImag;
  for (auto& w : wanted) {
    want.push_back(w.first);
    wantReq.push_back(w.second.first);
    wantImag.push_back(w.second.second);
  }
  int64_t dataBytes = std::max<int64_t>(0, obj->stream.size() - obj->dataStart);
  int64_t bytesEach = (obj->mode & GDL_BINARY) ? 4 : kFieldWidth;
  int64_t most = dataBytes / bytesEach / st->stride + 1;
  if (parallelText(obj)) {
    // One sweep of a big text file: every array sized for the most points it can hold,
    // cut to the points found.
    std::vector<double> x(static_cast<size_t>(most));
    std::vector<float*> dest;
    for (int r = 0; r < count; ++r) {
      values[r].values.assign(1, std::vector<float>(static_cast<size_t>(most), NAN));
      values[r].imag.assign(complexReq[static_cast<size_t>(r)] ? 1 : 0,
                            std::vector<float>(static_cast<size_t>(most), NAN));
    }
    for (size_t w = 0; w < want.size(); ++w) {
      GdlSignalValues& o = values[wantReq[w]];
      dest.push_back((wantImag[w] ? o.imag[0] : o.values[0]).data());
    }
    bool cut = false, partial = false;
    int64_t n = parallelTextWalk(
        obj, st->stride, want, [&](int64_t p, double v) { x[static_cast<size_t>(p)] = v; },
        [&](int64_t p, size_t w, double v) { dest[w][p] = static_cast<float>(v); }, cut, partial);
    if (n < 0) return 0;
    auto fit = [n](auto& v) {
      v.resize(static_cast<size_t>(n));
      if (v.capacity() - v.size() > v.size() / 64) v.shrink_to_fit();
    };
    fit(x);
    table.data.assign(1, std::move(x));
    for (int r = 0; r < count; ++r) {
      fit(values[r].values[0]);
      if (!values[r].imag.empty()) fit(values[r].imag[0]);
    }
    if ((cut && endMarkOutOfPlace(obj)) || sweepOutOfOrder(obj, table)) {
      table = GdlSweepTable();
      for (int r = 0; r < count; ++r) values[r] = GdlSignalValues();
      return refuseMisaligned(obj);
    }
    if (cut && n > 0) warnCut(obj, partial);
    return 1;
  }
  for (int r = 0; r < count; ++r) values[r] = GdlSignalValues();
  TableLoadSink sink{table, st->params, values, count, wantReq, wantImag, complexReq, obj->outerCount == 1 ? most : 0};
  if (obj->outerCount == 1 && st->params == 0) {
    // One sweep: its arrays made now at the most points, by a few threads for big
    // batches (touching fresh memory costs as much as reading the file).
    std::vector<std::vector<float>*> arrays;
    for (int r = 0; r < count; ++r) {
      values[r].values.resize(1);
      arrays.push_back(&values[r].values[0]);
      if (complexReq[static_cast<size_t>(r)]) {
        values[r].imag.resize(1);
        arrays.push_back(&values[r].imag[0]);
      }
    }
    table.data.resize(1);
    table.data[0].resize(static_cast<size_t>(most));
    int64_t bytes = most * 4 * static_cast<int64_t>(arrays.size());
    unsigned threads = bytes < (32 << 20) ? 1u : std::min<unsigned>(4, gdlCpuCount());
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    onThreads(threads, [&](size_t) {
      try {
        for (size_t k; (k = next++) < arrays.size();) arrays[k]->assign(static_cast<size_t>(most), NAN);
      } catch (const std::bad_alloc&) {
        failed = true;
      }
    });
    if (failed) throw std::bad_alloc();
    sink.sized = true;
    sink.room = most;
    sink.destSweep = 0;
    sink.pointers();
  }
  Walker<TableLoadSink> walker(st->stride, st->params, obj->outerCount, want, sink);
  bool cut = false, partial = false;
  st->damaged = false;
  bool ok = walk(obj, walker, cut, partial);
  if (sink.sized && !sink.ended) {
    // The walk stopped before the sweep's end: the points it stored are the sweep.
    sink.sweepEnd(0, sink.stored, false);
    sink.ended = false;
  }
  if (!ok) {
    // As a table read alone would: what came before the fault is the table; the signals
    // fail. A damaged record refuses the table too.
    for (int r = 0; r < count; ++r) values[r] = GdlSignalValues();
    if (table.data.empty() || st->damaged) {
      table = GdlSweepTable();
      return 0;
    }
  } else {
    if ((cut && !walker.betweenSweeps() && endMarkOutOfPlace(obj)) || sweepOutOfOrder(obj, table)) {
      table = GdlSweepTable();
      for (int r = 0; r < count; ++r) values[r] = GdlSignalValues();
      return refuseMisaligned(obj);
    }
    if (cut && !table.data.empty()) warnCut(obj, partial);
  }
  if (table.data.empty()) {
    table.data.emplace_back();
    for (int r = 0; ok && r < count; ++r) {
      values[r].values.emplace_back();
      if (complexReq[static_cast<size_t>(r)]) values[r].imag.emplace_back();
    }
  }
  table.params.resize(table.data.size() * static_cast<size_t>(st->params));
  return ok ? 1 : -1;
}

// ---- read-all ---------------------------------------------------------------------------

struct AllSink {
  GdlAllSignals& all;
  const std::vector<int>& wantReq;
  const std::vector<char>& wantImag;
  const std::vector<char>& complexSig;
  int params;
  size_t signals;
  std::vector<double> pending = std::vector<double>(static_cast<size_t>(params), NAN);
  void ensure(int64_t sweep) {
    while (static_cast<int64_t>(all.times[0].size()) <= sweep) {
      all.times[0].emplace_back();
      all.counts[0].push_back(0);
      if (params > 0) all.params.push_back(pending);
      for (size_t s = 0; s < signals; ++s) {
        all.values[s].emplace_back();
        if (complexSig[s]) all.imag[s].emplace_back();
      }
    }
  }
  bool more(int64_t, int64_t) { return true; }
  bool storing(int64_t, int64_t) { return true; }
  void param(int64_t, int k, double v) { pending[k] = v; }
  void indep(int64_t sweep, int64_t, double v) {
    ensure(sweep);
    all.times[0][sweep].push_back(v);
  }
  void value(int64_t sweep, int64_t, size_t w, double v) {
    int s = wantReq[w];
    (wantImag[w] ? all.imag[s][sweep] : all.values[s][sweep]).push_back(static_cast<float>(v));
  }
  void pointDone(int64_t sweep, int64_t point) { all.counts[0][sweep] = point + 1; }
  void sweepEnd(int64_t sweep, int64_t points, bool) {
    ensure(sweep);
    all.counts[0][sweep] = points;
    auto cut = [&](std::vector<std::vector<float>>& v) {
      if (static_cast<int64_t>(v.size()) > sweep) v[sweep].resize(static_cast<size_t>(points), NAN);
    };
    all.times[0][sweep].resize(static_cast<size_t>(points));
    for (size_t s = 0; s < signals; ++s) {
      cut(all.values[s]);
      cut(all.imag[s]);
    }
  }
};

int postReadAll(GdlObject* obj, GdlAllSignals& all) {
  PostState* st = stateOf(obj);
  obj->fileSize = gdlFileSize(obj);
  if (!st || obj->fileSize <= 0) {
    gdlSetError("Error: Empty file %s !!", obj->path.c_str());
    obj->lastError = GDL_ERR_EMPTY_FILE;
    return 0;
  }
  size_t signals = obj->items.size() - static_cast<size_t>(obj->sweepCount);
  std::vector<int64_t> want;
  std::vector<int> wantReq;
  std::vector<char> wantImag, complexSig(signals, 0);
  for (size_t s = 0; s < signals; ++s) {
    size_t item = s + static_cast<size_t>(obj->sweepCount);
    int64_t p = st->valuePos[item];
    want.push_back(p);
    wantReq.push_back(static_cast<int>(s));
    wantImag.push_back(0);
    if (isComplex(obj->items[item].kind)) {
      complexSig[s] = 1;
      want.push_back(p + 1);
      wantReq.push_back(static_cast<int>(s));
      wantImag.push_back(1);
    }
  }
  all.sharedTimes = true;
  all.values.assign(signals, {});
  all.imag.assign(signals, {});
  all.times.assign(1, {});
  all.counts.assign(1, {});
  AllSink sink{all, wantReq, wantImag, complexSig, st->params, signals};
  Walker<AllSink> walker(st->stride, st->params, obj->outerCount, want, sink);
  bool cut = false, partial = false;
  if (!walk(obj, walker, cut, partial)) return 0;
  if (cut) warnCut(obj, partial);
  if (all.times[0].empty()) sink.ensure(0);
  return 1;
}

}  // namespace

int gdlPostLoadWithTable(GdlObject* obj, GdlSweepTable& table, const int* items, GdlSignalValues* values, int count) {
  return postLoadWithTable(obj, table, items, values, count);
}

const GdlReaderOps gdlPostOps = {"post-processing", true,       readHeader, postReadData, postSweepTable,
                                 postLoadSignals,   postReadAll};
