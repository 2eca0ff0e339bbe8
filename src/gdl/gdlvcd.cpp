// Value Change Dump reader (GDL_FMT_VCD).
//
// The header's declarations become items named by their full hierarchical names
// ("top.cpu.data[3:0]"); variables that share an identifier code share its values. The
// body is never held in memory: the sweep table and every batch of signal loads are one
// pass each over the file, split into chunks scanned in parallel. Values become numbers:
// a bit 0 or 1 is 0 or 1, a vector its unsigned value, a real its value, any other state
// NaN; a signal holds its value until its next change.
#include "gdl/gdlvcd.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "gdl/gdlreader.h"

namespace {

std::atomic<int64_t> gMinChunk{16 * 1024 * 1024};
std::atomic<int> gMaxThreads{0};  // 0: up to 8, no more than the CPUs the process may use

constexpr int64_t kBlock = 2 * 1024 * 1024;  // bytes each worker reads at a time
constexpr int64_t kMaxWidth = static_cast<int64_t>(1) << 30;
// Marks points no change has written yet; no parsed value has this bit pattern.
constexpr uint32_t kUnsetBits = 0x7fa5a5a5u;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

inline bool vcdSpace(unsigned char c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The end of the token starting at p: eight bytes at a time while none of them is a control
// character or blank (white space is among those), then byte by byte.
inline const char* tokenEnd(const char* p, const char* end) {
  constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  while (end - p >= 8) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    uint64_t low = (x - ones * 0x21) & ~x & highs;  // bytes below 0x21
    if (low) break;
    p += 8;
  }
  while (p < end && !vcdSpace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

enum VcdMode : int {
  VCD_NORMAL = 0,
  VCD_VECTOR_ID,  // a vector value was read; its id comes next
  VCD_REAL_ID,    // a real value was read; its id comes next
  VCD_SKIP_ID,    // a string value: its id is passed over
  VCD_IN_BLOCK,   // inside "$comment ... $end" and the like
};

struct VcdScanState {
  int mode = VCD_NORMAL;
  bool inDump = false;  // inside "$dumpvars ... $end" and the like
  std::string pending;  // the value text of a two-token change
  // Where the "$" block in force began, for the message when its $end never comes.
  int64_t blockAt = -1;
  std::string blockWord;
  bool operator==(const VcdScanState& o) const { return mode == o.mode && inDump == o.inDump && pending == o.pending; }
};

// Identifier codes are printable characters, '!' .. '~': those of up to three characters (what
// writers use for the first 830,000 variables) are numbers in bijective base 94 below kDirect.
constexpr int kBase = 94;
constexpr size_t kDirect = 1 + kBase + kBase * kBase + static_cast<size_t>(kBase) * kBase * kBase;

uint64_t codeHash(std::string_view s) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h ^ (h >> 29);
}

// Identifier codes while the body is read: a direct table for the short codes, open
// addressing for the rest.
struct VcdIdTable {
  std::vector<int32_t> direct;  // code index, -1 none
  std::vector<int32_t> slot;    // code index, -1 empty
  uint64_t mask = 0;
  const std::vector<std::string>* codes = nullptr;

  size_t directSize = 0;

  int64_t directIndex(std::string_view s) const {
    if (s.empty() || s.size() > 3) return -1;
    int64_t k = 0;
    for (unsigned char c : s) {
      if (c < '!' || c > '~') return -1;
      k = k * kBase + (c - '!') + 1;
    }
    return static_cast<size_t>(k) < directSize ? k : -1;
  }

  // The direct part takes no more memory than the file's size (fileBytes).
  void build(const std::vector<std::string>& all, int64_t fileBytes) {
    codes = &all;
    size_t sizes[] = {kDirect, 1 + kBase + kBase * kBase, 1 + kBase};
    directSize = 0;
    for (size_t n : sizes) {
      if (static_cast<int64_t>(n * sizeof(int32_t)) <= fileBytes) {
        directSize = n;
        break;
      }
    }
    direct.assign(directSize, -1);
    for (size_t i = 0; i < all.size(); ++i) {
      int64_t k = directIndex(all[i]);
      if (k >= 0 && direct[static_cast<size_t>(k)] < 0) direct[static_cast<size_t>(k)] = static_cast<int32_t>(i);
    }
    uint64_t n = 16;
    while (n < all.size() * 2) n <<= 1;
    slot.assign(n, -1);
    mask = n - 1;
    for (size_t i = 0; i < all.size(); ++i) {
      uint64_t h = codeHash(all[i]) & mask;
      while (slot[h] >= 0) h = (h + 1) & mask;
      slot[h] = static_cast<int32_t>(i);
    }
  }
  int find(std::string_view s) const {
    int64_t k = directIndex(s);
    if (k >= 0) return direct[static_cast<size_t>(k)];
    uint64_t h = codeHash(s) & mask;
    while (true) {
      int32_t i = slot[h];
      if (i < 0) return -1;
      if ((*codes)[i] == s) return i;
      h = (h + 1) & mask;
    }
  }
};

// One chunk of the body and what its scan found.
struct VcdChunk {
  int64_t begin = 0, end = 0;  // file offsets; end is just behind a line feed or the end
  VcdScanState start, finish;
  int64_t markers = 0;        // time markers in the chunk
  int64_t markersBefore = 0;  // in the chunks before it
  std::vector<uint64_t> times;
  bool anyChange = false;
  bool endsBare = false;  // the last token is a value without its code
  bool endsTime = false;  // the last token is a time mark
  int64_t errorAt = -1;   // offset of a malformed time; the body ends there
  // Loads.
  std::vector<float> head;  // per slot: last value before the chunk's first marker
  std::vector<char> headSet;
  int64_t unknown = 0, badValues = 0;
  std::string firstUnknown, firstBad;
};

// Identifier codes to their numbers while the header is read. Codes of up to three printable
// characters (the first 830,000 a writer hands out) index a direct table, read with the first
// character as the lowest digit: writers count that way, so the table is walked in order and a
// header of many signals does not miss the cache on each one. Longer codes go to open
// addressing over their hashes (the texts stay in the code list).
class CodeTable {
 public:
  // The number of code c, -1 when it has none.
  int find(const std::vector<std::string>& codes, std::string_view c) const {
    if (int64_t k = directIndex(c); k >= 0) return direct_ ? direct_.get()[k] - 1 : -1;
    if (slots_.empty()) return -1;
    uint64_t h = codeHash(c);
    for (size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& s = slots_[i];
      if (s.code < 0) return -1;
      if (s.hash == h && codes[static_cast<size_t>(s.code)] == c) return s.code;
    }
  }
  // False when memory runs out.
  bool add(std::string_view c, int code) {
    if (int64_t k = directIndex(c); k >= 0) {
      // Zeroed pages from calloc: only the parts of the table a file uses are ever touched.
      if (!direct_) direct_.reset(static_cast<int32_t*>(std::calloc(kDirect, sizeof(int32_t))));
      if (!direct_) return false;
      direct_.get()[k] = code + 1;
      return true;
    }
    if (2 * (used_ + 1) > slots_.size()) grow();
    place(codeHash(c), code);
    ++used_;
    return true;
  }

 private:
  // Bijective base 94, the last character the highest digit: -1 for other codes.
  static int64_t directIndex(std::string_view s) {
    if (s.empty() || s.size() > 3) return -1;
    int64_t k = 0;
    for (size_t i = s.size(); i-- > 0;) {
      auto ch = static_cast<unsigned char>(s[i]);
      if (ch < '!' || ch > '~') return -1;
      k = k * kBase + (ch - '!') + 1;
    }
    return k;
  }
  struct Slot {
    uint64_t hash = 0;
    int code = -1;
  };
  void place(uint64_t h, int code) {
    size_t i = h & (slots_.size() - 1);
    while (slots_[i].code >= 0) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = Slot{h, code};
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<size_t>(64, old.size() * 2), Slot{});
    for (const Slot& s : old)
      if (s.code >= 0) place(s.hash, s.code);
  }
  struct Free {
    void operator()(int32_t* p) const { std::free(p); }
  };
  std::unique_ptr<int32_t, Free> direct_;  // code number + 1, 0 none
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

struct VcdState : GdlReaderState {
  std::vector<std::string> codes;  // identifier codes, in declaration order
  CodeTable codeIndex;
  std::vector<int> codeWidth;        // bits (1 for bits, 64 for reals)
  std::vector<int> codeOfItem;       // per item, -1 for time
  double mult = 1.0, divisor = 1.0;  // time = raw * mult / divisor
  // The chunk plan of the last sweep table, reused by the loads while the file keeps
  // its size.
  std::vector<VcdChunk> plan;
  int64_t planSize = -1;
  int prepend = 0;  // a time 0 was put before the first marker
  int64_t points = 0;
  bool cut = false;  // the body ends inside a block of changes, which was dropped
  // The dotted path of the scope the last $var was in: the variables of a scope come
  // together, so their names are made without walking the scope chain each time.
  int pathScope = -2;
  std::string path;
  std::string ref, name;  // of the last $var, kept for their room
};

VcdState* vcdState(GdlObject* obj) { return static_cast<VcdState*>(obj->state.get()); }

// ---- header ------------------------------------------------------------------------------

struct VcdHeaderReader {
  explicit VcdHeaderReader(GdlObject* o) : obj(o) {}
  GdlObject* obj;
  std::string tok;
  int64_t tokPos = 0;

  bool next() {
    GdlStream& s = obj->stream;
    int c;
    do {
      c = s.getc();
      if (c == '\n') ++obj->lineNo;
    } while (c >= 0 && vcdSpace(static_cast<unsigned char>(c)));
    if (c < 0) return false;
    tokPos = s.tell() - 1;
    tok.clear();
    while (c >= 0 && !vcdSpace(static_cast<unsigned char>(c))) {
      tok.push_back(static_cast<char>(c));
      c = s.getc();
    }
    if (c == '\n') ++obj->lineNo;
    return true;
  }
  // Words up to "$end" into the first n of out; false at the end of the file. The strings
  // behind n are kept for their room, so long names are not allocated anew for each line.
  bool words(std::vector<std::string>& out, size_t& n) {
    n = 0;
    while (next()) {
      if (std::string_view(tok) == "$end") return true;
      if (n < out.size())
        out[n].assign(tok);
      else
        out.push_back(tok);
      ++n;
    }
    return false;
  }
};

std::string joinWords(std::span<const std::string> w) {
  std::string s;
  for (const auto& x : w) {
    if (!s.empty()) s += ' ';
    s += x;
  }
  return s;
}

bool parseTimescale(GdlObject* obj, VcdState* st, const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == 0) return false;
  double mult = 0;
  if (!gdlParseDouble(std::string_view(text).substr(0, i), mult)) return false;
  std::string_view unit = gdlTrim(std::string_view(text).substr(i));
  static const struct {
    const char* name;
    double divisor;
  } units[] = {{"s", 1.0}, {"ms", 1e3}, {"us", 1e6}, {"ns", 1e9}, {"ps", 1e12}, {"fs", 1e15}};
  for (const auto& u : units) {
    if (unit == u.name) {
      st->mult = mult;
      st->divisor = u.divisor;
      obj->timeUnit = mult / u.divisor;
      return true;
    }
  }
  return true;  // another unit leaves the unit as it was
}

std::string scopePath(const GdlObject* obj, int scope) {
  std::vector<int> chain;
  for (int p = scope; p >= 0 && chain.size() <= obj->prefixes.size(); p = obj->prefixes[p].parent) chain.push_back(p);
  std::string s;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    s += gdlPoolText(obj, obj->prefixes[*it].name);
    s += '.';
  }
  return s;
}

// A $var read and checked, waiting for its turn at the tables.
struct VcdVar {
  std::string code, ref, name;
  int64_t size = 0;
  int kind = 0;
  int scope = -1;
  bool isReal = false;
};

bool vcdReadVar(GdlObject* obj, VcdState* st, std::span<const std::string> w, VcdVar& v) {
  if (w.size() < 4) {
    gdlSetError("Error: Incomplete $var near line %lld in %s !!", static_cast<long long>(obj->lineNo),
                obj->path.c_str());
    return false;
  }
  std::string_view type = w[0];
  v.isReal = type == "real" || type == "realtime" || type == "shortreal";
  bool isString = type == "string";
  // A width of 0 (some tools declare empty ports so) is a signal that never has a value.
  if (!gdlParseInt(w[1], v.size) || v.size > kMaxWidth || v.size < 0) {
    gdlSetError("Error: Illegal size %s of %s near line %lld in %s !!", w[1].c_str(), w[3].c_str(),
                static_cast<long long>(obj->lineNo), obj->path.c_str());
    return false;
  }
  v.ref.assign(w[3]);
  for (size_t i = 4; i < w.size(); ++i)
    if (!w[i].empty() && w[i][0] == '[') v.ref += w[i];
  v.kind = v.isReal ? GDL_KIND_DOUBLE : isString ? GDL_KIND_STRING : v.size == 1 ? GDL_KIND_CHAR : GDL_KIND_BUS;
  v.code.assign(w[2]);
  if (st->pathScope != obj->scope) {
    st->path = scopePath(obj, obj->scope);
    st->pathScope = obj->scope;
  }
  v.name.assign(st->path);
  v.name += v.ref;
  v.scope = obj->scope;
  return true;
}

int vcdAddVar(GdlObject* obj, VcdState* st, const VcdVar& v) {
  if (obj->items.empty()) {
    int t = gdlAddSignal(obj, "time", 11, GDL_KIND_DOUBLE);
    if (t != 0) return 0;
    st->codeOfItem.push_back(-1);
  }
  int code;
  code = st->codeIndex.find(st->codes, v.code);
  if (code < 0) {
    code = static_cast<int>(st->codes.size());
    st->codes.push_back(v.code);
    if (!st->codeIndex.add(v.code, code)) {
      gdlSetError("Error: Out of memory !!");
      return 0;
    }
    st->codeWidth.push_back(v.isReal ? 64 : static_cast<int>(v.size));
  }
  int64_t refOffset = gdlAddString(obj, v.ref);
  if (refOffset < 0) return 0;
  size_t before = obj->items.size();
  int item = gdlAddSignal(obj, v.name, refOffset, v.kind);
  if (item < 0) return 0;
  if (item == 0 && obj->items.size() == before) {
    // A variable named like the time axis keeps its own item (found by index, not name).
    GdlItem it;
    it.name = gdlAddString(obj, v.name);
    it.type = refOffset;
    it.kind = v.kind;
    obj->items.push_back(std::move(it));
    item = static_cast<int>(before);
  }
  if (obj->items.size() > before) {  // a name declared twice keeps its first declaration
    GdlItem& it = obj->items[item];
    it.members = v.kind == GDL_KIND_BUS ? static_cast<int>(v.size) : v.kind == GDL_KIND_CHAR ? 1 : 0;
    it.prefix = v.scope;
    st->codeOfItem.push_back(code);
  }
  return 1;
}

// The variables of a scope go to the tables a few lines behind their reading: the name
// table's chains for each are fetched into the cache while the next lines are read, so a
// header of many signals does not wait on memory for every one. Order is kept.
class VcdVarQueue {
 public:
  VcdVar& next() { return vars_[(first_ + count_) % kDepth]; }
  // Takes the variable next() gave; the oldest goes to the tables when the queue is full.
  bool push(GdlObject* obj, VcdState* st) {
    VcdVar& v = next();
    hashes_[(first_ + count_) % kDepth] = gdlHashPrefetchHead(obj, v.name);
    ++count_;
    if (count_ > kDepth / 2) gdlHashPrefetchChain(obj, hashes_[(first_ + count_ - 1 - kDepth / 2) % kDepth]);
    return count_ < kDepth || pop(obj, st);
  }
  bool flush(GdlObject* obj, VcdState* st) {
    while (count_ > 0)
      if (!pop(obj, st)) return false;
    return true;
  }

 private:
  static constexpr size_t kDepth = 8;
  bool pop(GdlObject* obj, VcdState* st) {
    const VcdVar& v = vars_[first_];
    first_ = (first_ + 1) % kDepth;
    --count_;
    return vcdAddVar(obj, st, v) != 0;
  }
  std::array<VcdVar, kDepth> vars_;
  std::array<uint32_t, kDepth> hashes_{};
  size_t first_ = 0, count_ = 0;
};

// What the header declares, counted ahead at memchr speed so that the tables are made at
// their size once: grown by doubling, a header of many signals copied each table several
// times and touched twice the memory it keeps. The count stops at "$enddefinitions" or the
// first time mark; a "$var" in a comment only makes the room larger.
struct VcdHeaderCounts {
  int64_t vars = 0, scopes = 0, bytes = 0;
};

VcdHeaderCounts countHeader(const GdlStream& stream, int64_t from) {
  VcdHeaderCounts n;
  constexpr int64_t kBlock = 1 << 20, kKeep = 16;  // the longest word looked for, less one
  constexpr int64_t kMaxScan = int64_t{1} << 28;   // the counts are only room to make
  // Left unset: a small file touches only the bytes it reads.
  std::unique_ptr<char[]> buf(new char[static_cast<size_t>(kBlock + kKeep)]);
  int64_t at = from, kept = 0;
  while (at - from < kMaxScan) {
    int64_t got = stream.readAt(buf.get() + kept, kBlock, at);
    if (got <= 0) break;
    std::string_view v(buf.get(), static_cast<size_t>(kept + got));
    // Only words that start in this block's new bytes, or in the tail kept from the last.
    size_t end = v.size() > static_cast<size_t>(kKeep) ? v.size() - kKeep : 0;
    if (got < kBlock) end = v.size();
    bool body = false;
    if (const void* m = memmem(v.data(), v.size(), "\n#", 2)) {
      // Every word before the body is whole in the block.
      end = static_cast<size_t>(static_cast<const char*>(m) - v.data());
      body = true;
    }
    for (size_t i = 0; i < end; ++i) {
      const void* d = std::memchr(v.data() + i, '$', end - i);
      if (!d) break;
      i = static_cast<size_t>(static_cast<const char*>(d) - v.data());
      std::string_view r = v.substr(i);
      if (r.starts_with("$var")) {
        ++n.vars;
      } else if (r.starts_with("$scope")) {
        ++n.scopes;
      } else if (r.starts_with("$enddefinitions")) {
        n.bytes = at - kept + static_cast<int64_t>(i);
        return n;
      }
    }
    if (body) {
      n.bytes = at - kept + static_cast<int64_t>(end);
      return n;
    }
    at += got;
    if (got < kBlock) break;
    std::memmove(buf.get(), buf.get() + (kept + got - kKeep), kKeep);
    kept = kKeep;
  }
  n.bytes = at - from;
  return n;
}

int gdlVcdReadHeader(GdlObject* obj) {
  auto st = std::make_shared<VcdState>();
  obj->state = st;
  obj->scope = -1;
  // The counts are hints (a comment may hold "$var" too): room that cannot be had is left to
  // grow as it goes.
  try {
    VcdHeaderCounts n = countHeader(obj->stream, obj->stream.tell());
    auto vars = static_cast<size_t>(n.vars);
    obj->items.reserve(vars + 1);
    st->codes.reserve(vars);
    st->codeWidth.reserve(vars);
    st->codeOfItem.reserve(vars + 1);
    gdlHashReserve(obj, vars + static_cast<size_t>(n.scopes) + 1);
    // Each variable's reference and its dotted name: about twice the header's bytes.
    obj->pool.reserve(obj->pool.size() + 2 * static_cast<size_t>(n.bytes) + 64);
  } catch (const std::bad_alloc&) {
  }
  VcdHeaderReader rd(obj);
  std::vector<std::string> words;
  size_t count = 0;
  // The scope in force at each open $scope; a scope without a name adds no part to the
  // path, so it stands for the scope around it.
  std::vector<int> scopes;
  VcdVarQueue queue;
  std::string word;
  bool ended = false;
  while (!ended && rd.next()) {
    std::string_view t = rd.tok;
    if (t.empty() || t[0] != '$' || t == "$dumpvars" || t == "$dumpall" || t == "$dumpoff" || t == "$dumpon") {
      // The body starts with this token: the stream goes back to it.
      obj->dataStart = rd.tokPos;
      obj->stream.seek(rd.tokPos);
      ended = true;
      break;
    }
    // Compared as a view: std::string against a literal is a strlen and a memcmp call each.
    word.assign(t);
    std::string_view key = word;
    if (!rd.words(words, count)) break;  // a declaration cut before its $end is dropped
    std::span<const std::string> w(words.data(), count);
    if (key == "$var") {
      if (!vcdReadVar(obj, st.get(), w, queue.next()) || !queue.push(obj, st.get())) return 0;
      continue;
    }
    if (!queue.flush(obj, st.get())) return 0;
    if (key == "$scope") {
      scopes.push_back(obj->scope);
      if (w.size() >= 2) {
        int p = gdlAddPrefix(obj, w[1]);
        if (p < 0) return 0;
        obj->scope = p;
      }
    } else if (key == "$upscope") {
      if (!scopes.empty()) {
        obj->scope = scopes.back();
        scopes.pop_back();
      }
    } else if (key == "$timescale") {
      std::string text = joinWords(w);
      if (!text.empty() && !parseTimescale(obj, st.get(), text)) {
        gdlSetError("Error: Illegal timescale %s in %s !!", text.c_str(), obj->path.c_str());
        return 0;
      }
    } else if (key == "$version") {
      obj->version = joinWords(w);
    } else if (key == "$date") {
      obj->date = joinWords(w);
    } else if (key == "$enddefinitions") {
      obj->dataStart = obj->stream.tell();
      ended = true;
    }
  }
  if (!queue.flush(obj, st.get())) return 0;
  if (obj->items.size() < 2) {
    if (!ended)
      gdlSetError("File %s not completed!!", obj->path.c_str());
    else
      gdlSetError("Error: No signal defined in %s !!", obj->path.c_str());
    obj->lastError = GDL_ERR_BAD_DATA;
    return 0;
  }
  if (!ended) {
    // Cut inside its declarations (a dump still being written, or a damaged copy): the
    // signals declared so far are shown, without values.
    gdlSetError("Warning: %s ends before $enddefinitions; its signals have no values", obj->path.c_str());
    obj->dataStart = obj->stream.size();
    obj->stream.seek(obj->dataStart);
  }
  obj->scope = -1;
  obj->sweepCount = 1;
  obj->iteration.assign(1, 1);
  obj->signalCount = static_cast<int>(obj->items.size()) - 1;
  obj->outerCount = 1;
  obj->analysis = GDL_ANAL_TRAN;
  return 1;
}

// ---- body scan ---------------------------------------------------------------------------

float bitValue(unsigned char c) {
  if (c == '0') return 0.0f;
  if (c == '1') return 1.0f;
  return kNaN;
}

// Digits of a vector; bad when it is longer than the bus.
float vectorValue(std::string_view digits, int width, bool* bad) {
  if (digits.empty()) return kNaN;
  if (static_cast<int64_t>(digits.size()) > width) {
    *bad = true;
    return kNaN;
  }
  uint64_t v = 0;
  double d = 0.0;
  bool wide = false;
  for (unsigned char c : digits) {
    unsigned bit;
    if (c == '0')
      bit = 0;
    else if (c == '1')
      bit = 1;
    else
      return kNaN;  // x, z and the rest: padding with them keeps the value unknown
    if (!wide && (v >> 63) != 0) {
      wide = true;
      d = static_cast<double>(v);
    }
    if (wide)
      d = d * 2.0 + bit;
    else
      v = (v << 1) | bit;
  }
  return wide ? static_cast<float>(d) : static_cast<float>(v);
}

float realValue(std::string_view text, bool* bad) {
  double v = 0;
  const char* b = text.data();
  const char* e = b + text.size();
  if (b != e && *b == '+') ++b;
  auto r = std::from_chars(b, e, v);
  if (b == e || r.ptr != e || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) {
    *bad = true;
    return kNaN;
  }
  if (r.ec == std::errc::result_out_of_range) {
    bool tiny = text.find("e-") != std::string_view::npos || text.find("E-") != std::string_view::npos;
    v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    if (text[0] == '-') v = -v;
  }
  if (std::isnan(v)) return kNaN;
  return static_cast<float>(v);
}

bool parseTime(std::string_view digits, uint64_t* t) {
  if (digits.empty()) return false;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), *t);
  return r.ec == std::errc() && r.ptr == digits.data() + digits.size();
}

// What a load asks of a scan.
struct VcdWant {
  const VcdIdTable* ids = nullptr;
  const std::vector<int>* slotOfCode = nullptr;  // -1 not requested
  const std::vector<int>* codeWidth = nullptr;
  std::vector<float*> out;  // per slot
  int64_t points = 0;
  int64_t base = 0;  // time index of the chunk's first marker
};

struct VcdScanner {
  VcdChunk& ch;
  const VcdWant* want;
  bool collectTimes;
  VcdScanState st;
  bool stopped = false;

  // The code of a change's id, or -1 (counted) when it was never declared.
  int codeOf(std::string_view id) {
    int code = want->ids->find(id);
    if (code < 0 && ch.unknown++ == 0) ch.firstUnknown.assign(id);
    return code;
  }

  void store(int code, float value) {
    int slot = (*want->slotOfCode)[code];
    if (slot < 0) return;
    if (ch.markers == 0) {
      ch.head[slot] = value;
      ch.headSet[slot] = 1;
      return;
    }
    int64_t idx = want->base + ch.markers - 1;
    if (idx < want->points) want->out[slot][idx] = value;
  }

  // Tokens of [p, p+n); the text ends at white space or at the end of the body.
  void tokens(const char* p, size_t n, int64_t fileOffset) {
    const char* q = p;
    const char* end = p + n;
    while (!stopped) {
      while (q < end && vcdSpace(static_cast<unsigned char>(*q))) ++q;
      if (q >= end) break;
      const char* t = q;
      q = tokenEnd(q, end);
      std::string_view tok(t, static_cast<size_t>(q - t));
      ch.endsBare = ch.endsTime = false;
      switch (st.mode) {
        case VCD_NORMAL:
          break;
        case VCD_VECTOR_ID:
        case VCD_REAL_ID:
          ch.anyChange = true;
          if (want) {
            int code = codeOf(tok);
            if (code >= 0 && (*want->slotOfCode)[code] >= 0) {
              bool bad = false;
              int width = (*want->codeWidth)[code];
              float v = st.mode == VCD_REAL_ID ? realValue(st.pending, &bad)
                        : width == 0           ? kNaN
                                               : vectorValue(st.pending, width, &bad);
              if (bad && ch.badValues++ == 0) ch.firstBad.assign(tok);
              store(code, v);
            }
          }
          st.mode = VCD_NORMAL;
          st.pending.clear();
          continue;
        case VCD_SKIP_ID:
          st.mode = VCD_NORMAL;
          continue;
        case VCD_IN_BLOCK:
          if (tok == "$end") st.mode = VCD_NORMAL;
          continue;
      }
      unsigned char c = static_cast<unsigned char>(tok[0]);
      switch (c) {
        case '#': {
          uint64_t raw;
          if (!parseTime(tok.substr(1), &raw)) {
            ch.errorAt = fileOffset + (t - p);
            stopped = true;
            return;
          }
          if (collectTimes) ch.times.push_back(raw);
          ++ch.markers;
          ch.endsTime = true;
          break;
        }
        case '0':
        case '1':
        case 'x':
        case 'X':
        case 'z':
        case 'Z':
        case 'u':
        case 'U':
        case 'w':
        case 'W':
        case 'l':
        case 'L':
        case 'h':
        case 'H':
        case '-':
          if (tok.size() > 1) {
            ch.anyChange = true;
            if (want) {
              int code = codeOf(tok.substr(1));
              if (code >= 0) store(code, (*want->codeWidth)[code] == 0 ? kNaN : bitValue(c));
            }
          } else {
            ch.endsBare = true;  // passed over; at the end of the file it is a cut change
          }
          break;
        case 'b':
        case 'B':
          st.mode = VCD_VECTOR_ID;
          st.pending.assign(tok.substr(1));
          break;
        case 'r':
        case 'R':
          st.mode = VCD_REAL_ID;
          st.pending.assign(tok.substr(1));
          break;
        case 's':
        case 'S':
          st.mode = VCD_SKIP_ID;
          break;
        case '$':
          if (tok == "$dumpvars" || tok == "$dumpall" || tok == "$dumpoff" || tok == "$dumpon") {
            st.inDump = true;
          } else if (tok == "$end") {
            st.inDump = false;
          } else {
            st.mode = VCD_IN_BLOCK;
            st.blockAt = fileOffset + (t - p);
            st.blockWord.assign(tok);
          }
          break;
        default:
          break;  // anything else is passed over
      }
    }
  }
};

// Scans one chunk through its own reads of the file.
void scanChunk(const GdlStream& stream, VcdChunk& ch, const VcdWant* want, bool collectTimes) {
  VcdScanner sc{ch, want, collectTimes, ch.start};
  ch.markers = 0;
  ch.times.clear();
  ch.anyChange = false;
  ch.endsBare = ch.endsTime = false;
  ch.errorAt = -1;
  ch.unknown = ch.badValues = 0;
  if (want) {
    ch.head.assign(want->out.size(), 0.0f);
    ch.headSet.assign(want->out.size(), 0);
  }
  int64_t len = ch.end - ch.begin;
  std::vector<char> buf(static_cast<size_t>(std::min<int64_t>(kBlock, std::max<int64_t>(len, 1))));
  int64_t off = ch.begin;
  size_t carry = 0;
  while (!sc.stopped) {
    int64_t room = static_cast<int64_t>(buf.size() - carry);
    int64_t ask = std::min<int64_t>(room, ch.end - off);
    int64_t n = ask > 0 ? stream.readAt(buf.data() + carry, ask, off) : 0;
    if (n < 0) n = 0;
    off += n;
    size_t have = carry + static_cast<size_t>(n);
    bool last = off >= ch.end || n < ask;  // a short read: the file shrank
    size_t upto = have;
    if (!last) {
      while (upto > 0 && !vcdSpace(static_cast<unsigned char>(buf[upto - 1]))) --upto;
      if (upto == 0) {  // one token longer than the buffer; never more than the chunk
        carry = have;
        buf.resize(static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buf.size()) * 2, len)));
        continue;
      }
    }
    sc.tokens(buf.data(), upto, off - static_cast<int64_t>(have));
    if (last) break;
    carry = have - upto;
    if (carry > 0) std::memmove(buf.data(), buf.data() + upto, carry);
  }
  ch.finish = sc.st;
}

// Runs f over every chunk, one worker per chunk. Running out of memory in a worker is
// reported to the caller after all workers have ended.
template <class F>
void runChunks(std::vector<VcdChunk>& chunks, F&& f) {
  if (chunks.size() == 1) {
    f(chunks[0]);
    return;
  }
  std::atomic<bool> noMemory{false};
  auto guarded = [&](VcdChunk& c) {
    try {
      f(c);
    } catch (const std::bad_alloc&) {
      noMemory = true;
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(chunks.size());
  size_t started = 0;
  try {
    for (; started < chunks.size(); ++started) workers.emplace_back(guarded, std::ref(chunks[started]));
  } catch (const std::system_error&) {
    // No thread to spare: the rest run here.
  }
  for (size_t i = started; i < chunks.size(); ++i) guarded(chunks[i]);
  for (auto& w : workers) w.join();
  if (noMemory) throw std::bad_alloc();
}

// Chunk boundaries: just behind a line feed near each even split of the body.
std::vector<VcdChunk> planChunks(const GdlStream& stream, int64_t begin, int64_t end) {
  int64_t body = end - begin;
  int64_t minChunk = std::max<int64_t>(gMinChunk.load(), 1);
  int most = gMaxThreads.load() > 0 ? gMaxThreads.load() : static_cast<int>(std::min(8u, gdlCpuCount()));
  int64_t n = std::clamp<int64_t>(body / minChunk, 1, most);
  std::vector<int64_t> cuts{begin};
  char probe[4096];
  for (int64_t i = 1; i < n; ++i) {
    int64_t at = std::max(begin + body * i / n, cuts.back());
    int64_t cut = -1;
    while (at < end && cut < 0) {
      int64_t got = stream.readAt(probe, std::min<int64_t>(sizeof probe, end - at), at);
      if (got <= 0) break;
      const void* nl = std::memchr(probe, '\n', static_cast<size_t>(got));
      if (nl) cut = at + (static_cast<const char*>(nl) - probe) + 1;
      at += got;
    }
    if (cut > cuts.back() && cut < end) cuts.push_back(cut);
  }
  cuts.push_back(end);
  std::vector<VcdChunk> chunks(cuts.size() - 1);
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    chunks[i].begin = cuts[i];
    chunks[i].end = cuts[i + 1];
  }
  return chunks;
}

std::string lineText(const GdlStream& stream, int64_t begin, int64_t at, int64_t firstLine) {
  // Line number of an offset, counted only when a message needs it.
  int64_t line = firstLine;
  std::vector<char> buf(1 << 16);
  for (int64_t off = begin; off < at;) {
    int64_t got = stream.readAt(buf.data(), std::min<int64_t>(static_cast<int64_t>(buf.size()), at - off), off);
    if (got <= 0) break;
    line += std::count(buf.data(), buf.data() + got, '\n');
    off += got;
  }
  return std::to_string(line);
}

// The sweep pass: chunk plan, times, and where the body ends.
int vcdPlan(GdlObject* obj, VcdState* st, std::vector<double>* times) {
  int64_t size = obj->stream.size();
  if (size < 0) {
    gdlSetError("Error:  Open file %s failed !!", obj->path.c_str());
    return 0;
  }
  int64_t begin = std::min(obj->dataStart, size);
  std::vector<VcdChunk> chunks = planChunks(obj->stream, begin, size);
  runChunks(chunks, [&](VcdChunk& c) { scanChunk(obj->stream, c, nullptr, true); });
  // A chunk that starts inside a two-token change or a "$" block is scanned again.
  for (size_t i = 1; i < chunks.size(); ++i) {
    if (chunks[i - 1].errorAt >= 0) {
      chunks.resize(i);
      break;
    }
    if (!(chunks[i].start == chunks[i - 1].finish)) {
      chunks[i].start = chunks[i - 1].finish;
      scanChunk(obj->stream, chunks[i], nullptr, true);
    }
  }
  int64_t total = 0;
  bool anyChange = false;
  uint64_t first = 0;
  bool haveFirst = false;
  for (auto& c : chunks) {
    c.markersBefore = total;
    total += c.markers;
    anyChange = anyChange || c.anyChange;
    if (!haveFirst && !c.times.empty()) {
      first = c.times[0];
      haveFirst = true;
    }
  }
  st->prepend = (haveFirst && first > 0) || (total == 0 && anyChange) ? 1 : 0;
  st->points = total + st->prepend;
  // A body that ends inside a change, a "$dumpvars" block or a "$" block whose $end never
  // comes was cut (or damaged) inside the block of changes of its last time point: that
  // point is dropped, so no time shows half of its changes.
  // A last time mark with no white space behind it may have lost digits to the cut
  // (#2110000 read as #211): it is dropped too.
  st->cut = false;
  bool cutTime = false;
  if (!chunks.empty() && chunks.back().errorAt < 0) {
    const VcdChunk& c = chunks.back();
    char last = ' ';
    if (c.endsTime && size > 0 && obj->stream.readAt(&last, 1, size - 1) == 1)
      cutTime = !vcdSpace(static_cast<unsigned char>(last));
    st->cut = c.finish.mode != VCD_NORMAL || c.finish.inDump || c.endsBare || cutTime;
    if (st->cut && st->points > 0) --st->points;
  }
  if (times) {
    times->clear();
    times->reserve(static_cast<size_t>(st->points));
    if (st->prepend) times->push_back(0.0);
    for (auto& c : chunks)
      for (uint64_t raw : c.times) times->push_back(static_cast<double>(raw) * st->mult / st->divisor);
    times->resize(static_cast<size_t>(st->points));
  }
  if (st->cut) {
    const VcdScanState& f = chunks.back().finish;
    if (cutTime)
      gdlSetError("Warning: %s ends inside its last time mark; the time points before it are kept", obj->path.c_str());
    else if (f.mode == VCD_IN_BLOCK)
      gdlSetError("Warning: %s: %s near line %s has no $end; the time points before it are kept", obj->path.c_str(),
                  f.blockWord.c_str(), lineText(obj->stream, 0, f.blockAt, 1).c_str());
    else
      gdlSetError("Warning: %s ends inside a block of changes; the time points before it are kept", obj->path.c_str());
  }
  if (!chunks.empty() && chunks.back().errorAt >= 0) {
    VcdChunk& c = chunks.back();
    c.end = c.errorAt;
    gdlSetError("Malformed file %s at %s !!", obj->path.c_str(), lineText(obj->stream, 0, c.errorAt, 1).c_str());
    obj->lastError = GDL_ERR_BAD_DATA;
  }
  for (auto& c : chunks) std::vector<uint64_t>().swap(c.times);
  st->plan = std::move(chunks);
  st->planSize = size;
  return 1;
}

int gdlVcdSweepTable(GdlObject* obj, GdlSweepTable& table) {
  VcdState* st = vcdState(obj);
  if (!st) return 0;
  table.data.assign(1, {});
  if (!vcdPlan(obj, st, &table.data[0])) return 0;
  table.counts.assign(1, static_cast<int64_t>(table.data[0].size()));
  table.params.clear();
  table.outerCount = 1;
  return 1;
}

int gdlVcdLoadSignals(GdlObject* obj, const int* items, GdlSignalValues* values, int count) {
  VcdState* st = vcdState(obj);
  if (!st) return 0;
  if (st->planSize != obj->stream.size() && !vcdPlan(obj, st, nullptr)) return 0;
  int64_t points = st->points;
  if (!obj->outerSweepPoints.empty()) points = std::min(points, obj->outerSweepPoints[0]);
  // One slot per requested identifier code, written in place in the first request that
  // has the code; items sharing a code get copies.
  std::vector<int> slotOfCode(st->codes.size(), -1);
  std::vector<int> slotOfRequest(static_cast<size_t>(count), -1);
  std::vector<std::vector<float>*> slotArray;
  for (int i = 0; i < count; ++i) {
    int item = items[i];
    if (item < 0 || item >= static_cast<int>(st->codeOfItem.size()) || st->codeOfItem[item] < 0) continue;
    int code = st->codeOfItem[item];
    auto& dest = values[i].values;
    if (dest.empty()) dest.resize(1);
    if (static_cast<int64_t>(dest[0].size()) < points) dest[0].resize(static_cast<size_t>(points), kNaN);
    if (slotOfCode[code] < 0) {
      slotOfCode[code] = static_cast<int>(slotArray.size());
      slotArray.push_back(&dest[0]);
      std::fill(dest[0].begin(), dest[0].begin() + points, std::bit_cast<float>(kUnsetBits));
    }
    slotOfRequest[i] = slotOfCode[code];
  }
  VcdIdTable ids;
  ids.build(st->codes, st->planSize);
  std::vector<VcdWant> wants(st->plan.size());
  for (size_t c = 0; c < st->plan.size(); ++c) {
    VcdWant& w = wants[c];
    w.ids = &ids;
    w.slotOfCode = &slotOfCode;
    w.codeWidth = &st->codeWidth;
    for (auto* o : slotArray) w.out.push_back(o->data());
    w.points = points;
    w.base = st->plan[c].markersBefore + st->prepend;
  }
  std::vector<VcdChunk> chunks = st->plan;  // boundaries and start states of the sweep pass
  runChunks(chunks, [&](VcdChunk& c) { scanChunk(obj->stream, c, &wants[&c - chunks.data()], false); });
  // Values before a chunk's first marker belong to the point in force there; chunk order
  // decides which write is last. Changes before the body's first marker are the values
  // at its first point, which a change at that point itself overrides.
  int64_t unknown = 0, bad = 0;
  std::string firstUnknown, firstBad;
  std::vector<float> initial(slotArray.size());
  std::vector<char> initialSet(slotArray.size(), 0);
  for (size_t c = 0; c < chunks.size(); ++c) {
    bool beforeFirst = chunks[c].markersBefore == 0;
    int64_t idx = std::max<int64_t>(chunks[c].markersBefore + st->prepend - 1, 0);
    for (size_t k = 0; k < slotArray.size(); ++k) {
      if (!chunks[c].headSet[k]) continue;
      if (beforeFirst) {
        initial[k] = chunks[c].head[k];
        initialSet[k] = 1;
      } else if (idx < points) {
        (*slotArray[k])[static_cast<size_t>(idx)] = chunks[c].head[k];
      }
    }
    if (chunks[c].unknown && !unknown) firstUnknown = chunks[c].firstUnknown;
    if (chunks[c].badValues && !bad) firstBad = chunks[c].firstBad;
    unknown += chunks[c].unknown;
    bad += chunks[c].badValues;
  }
  if (points > 0)
    for (size_t k = 0; k < slotArray.size(); ++k) {
      float& v = (*slotArray[k])[0];
      if (initialSet[k] && std::bit_cast<uint32_t>(v) == kUnsetBits) v = initial[k];
    }
  // A signal keeps its value until it changes; before its first change it is unknown.
  for (auto* o : slotArray) {
    float prev = kNaN;
    for (int64_t k = 0; k < points; ++k) {
      float& v = (*o)[static_cast<size_t>(k)];
      if (std::bit_cast<uint32_t>(v) == kUnsetBits)
        v = prev;
      else
        prev = v;
    }
  }
  for (int i = 0; i < count; ++i) {
    int slot = slotOfRequest[i];
    if (slot < 0 || slotArray[slot] == &values[i].values[0]) continue;
    std::copy(slotArray[slot]->begin(), slotArray[slot]->begin() + points, values[i].values[0].begin());
  }
  if (unknown > 0) {
    gdlSetError("Error: Signal %s is not defined !! (%lld changes of undeclared codes skipped in %s)",
                firstUnknown.c_str(), static_cast<long long>(unknown), obj->path.c_str());
  } else if (bad > 0) {
    gdlSetError("bits in bus %s doesn't match it's definition (%lld values unknown in %s)", firstBad.c_str(),
                static_cast<long long>(bad), obj->path.c_str());
  }
  return 1;
}

}  // namespace

void gdlVcdSetScan(int64_t minChunkBytes, int maxThreads) {
  gMinChunk = minChunkBytes > 0 ? minChunkBytes : 16 * 1024 * 1024;
  gMaxThreads = maxThreads > 0 ? maxThreads : 0;
}

const GdlReaderOps gdlVcdOps = {"VCD", true, gdlVcdReadHeader, nullptr, gdlVcdSweepTable, gdlVcdLoadSignals, nullptr};
