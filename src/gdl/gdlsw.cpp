// Binary sweep waveform reader (GDL_FMT_NW, record marker 9).
//
// The file is a sequence of records, each an 8-byte header (the word 9 and the body
// length) and the body; header and data are one byte stream across records. The header
// names the outer-sweep parameters, the sweep variable, the signals and a table of
// instance paths; the data hold, per outer sweep, the parameter values and then time
// records, steps and single changes. Every signal carries its own time values, so the
// file is read whole (gdlReadAllSignals).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gdl/gdlreader.h"

namespace {

constexpr uint32_t kNwMarker = 9;
constexpr uint32_t kHeaderEnd = 0x01000000u;
constexpr uint32_t kHeaderSkip = 0x10000000u;
constexpr uint32_t kSweepEnd = 0xC0000001u;

constexpr int64_t kBufferSize = 1 << 20;

struct NwState : GdlReaderState {
  int64_t left = 0;      // body bytes left in the current record
  int64_t dataLeft = 0;  // left as it was at dataStart
  bool anyComplex = false;
  std::vector<char> isComplex;  // per signal
  // The file read in large pieces: buf[0] lies at file offset filePos.
  std::vector<unsigned char> buf;
  size_t at = 0, fill = 0;
  int64_t filePos = 0;
  bool swapped = false;
};

NwState& nwState(GdlObject* obj) { return static_cast<NwState&>(*obj->state); }

uint32_t loadWord(const unsigned char* p, bool swapped) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return swapped ? gdlSwap32(w) : w;
}

void nwSeek(NwState& st, int64_t offset) {
  st.filePos = offset;
  st.at = st.fill = 0;
}

// Up to n raw bytes of the file at the reading position; the count copied.
int64_t nwRaw(GdlObject* obj, NwState& st, unsigned char* dest, int64_t n) {
  int64_t got = 0;
  while (got < n) {
    if (st.at == st.fill) {
      st.filePos += static_cast<int64_t>(st.fill);
      st.at = st.fill = 0;
      if (st.buf.empty())  // small files get a small buffer
        st.buf.resize(static_cast<size_t>(std::clamp<int64_t>(obj->fileSize, 4096, kBufferSize)));
      int64_t r = obj->stream.readAt(st.buf.data(), static_cast<int64_t>(st.buf.size()), st.filePos);
      if (r <= 0) break;
      st.fill = static_cast<size_t>(r);
    }
    size_t take = static_cast<size_t>(std::min<int64_t>(n - got, static_cast<int64_t>(st.fill - st.at)));
    std::memcpy(dest + got, st.buf.data() + st.at, take);
    st.at += take;
    got += static_cast<int64_t>(take);
  }
  return got;
}

// Why a read stopped: at the end of the file between records, or inside a value.
enum class NwRead { ok, end, broken };

// The next record header: sets the body length. A file that ends exactly here is the end.
NwRead nwNextRecord(GdlObject* obj, NwState& st) {
  unsigned char h[8];
  int64_t n = nwRaw(obj, st, h, 8);
  if (n == 0) return NwRead::end;
  if (n < 8 || loadWord(h, st.swapped) != kNwMarker) return NwRead::broken;
  st.left = loadWord(h + 4, st.swapped);  // unsigned: never negative
  return NwRead::ok;
}

// n body bytes across records into dest.
NwRead nwReadBytes(GdlObject* obj, void* dest, int64_t n) {
  NwState& st = nwState(obj);
  auto* out = static_cast<unsigned char*>(dest);
  bool started = false;
  while (n > 0) {
    if (st.left == 0) {
      NwRead r = nwNextRecord(obj, st);
      if (r != NwRead::ok) return started || r == NwRead::broken ? NwRead::broken : NwRead::end;
      continue;  // a record may be empty
    }
    int64_t take = n < st.left ? n : st.left;
    if (nwRaw(obj, st, out, take) != take) return NwRead::broken;
    started = true;
    out += take;
    st.left -= take;
    n -= take;
  }
  return NwRead::ok;
}

NwRead nwReadWord(GdlObject* obj, uint32_t& w) {
  NwState& st = nwState(obj);
  if (st.left >= 4 && st.fill - st.at >= 4) {  // the common case: inside the record and the buffer
    w = loadWord(st.buf.data() + st.at, st.swapped);
    st.at += 4;
    st.left -= 4;
    return NwRead::ok;
  }
  unsigned char b[4];
  NwRead r = nwReadBytes(obj, b, 4);
  if (r == NwRead::ok) w = loadWord(b, st.swapped);
  return r;
}

NwRead nwReadFloat(GdlObject* obj, float& v) {
  uint32_t w = 0;
  NwRead r = nwReadWord(obj, w);
  if (r == NwRead::ok) std::memcpy(&v, &w, 4);
  return r;
}

NwRead nwReadDouble(GdlObject* obj, double& v) {
  unsigned char b[8];
  NwRead r = nwReadBytes(obj, b, 8);
  if (r != NwRead::ok) return r;
  uint64_t u;
  std::memcpy(&u, b, 8);
  if (nwState(obj).swapped) u = gdlSwap64(u);
  std::memcpy(&v, &u, 8);
  return r;
}

// A count read from the file is sound when that many items of `each` bytes fit in the
// bytes behind the reading position.
bool nwFits(GdlObject* obj, int64_t count, int64_t each) {
  const NwState& st = nwState(obj);
  int64_t left = obj->fileSize - st.filePos - static_cast<int64_t>(st.at);
  if (count >= 0 && count <= left / each) return true;
  gdlBadData(obj);
  return false;
}

// Header reads fail on anything short; the message names the file.
bool hdrWord(GdlObject* obj, int32_t& v) {
  uint32_t w = 0;
  if (nwReadWord(obj, w) != NwRead::ok) {
    gdlBadData(obj);
    return false;
  }
  v = static_cast<int32_t>(w);
  return true;
}

// A 4-byte length and that many bytes.
bool hdrText(GdlObject* obj, std::string& text) {
  int32_t len = 0;
  if (!hdrWord(obj, len) || !nwFits(obj, len, 1)) return false;
  text.assign(static_cast<size_t>(len), '\0');
  if (nwReadBytes(obj, text.data(), len) != NwRead::ok) {
    gdlBadData(obj);
    return false;
  }
  text = std::string(gdlTrim(text.substr(0, text.find('\0'))));
  return true;
}

bool isComplexCode(int64_t code) {
  switch (code) {
    case 1:
    case 8:
    case 15:
    case 22:
    case 29:
    case 36:
    case 43:
      return true;
    default:
      return false;
  }
}

int nwReadHeader(GdlObject* obj) {
  auto st = std::make_shared<NwState>();
  obj->state = st;
  obj->fileSize = obj->stream.size();

  // The first record header decides the byte order: the word 9 either way round.
  unsigned char h[4];
  if (obj->stream.readAt(h, 4, 0) != 4) {
    gdlBadData(obj);
    return 0;
  }
  if (loadWord(h, false) == kNwMarker) {
    obj->mode &= ~GDL_SWAPPED;
  } else if (loadWord(h, true) == kNwMarker) {
    obj->mode |= GDL_SWAPPED;
  } else {
    gdlBadData(obj);
    return 0;
  }
  st->swapped = (obj->mode & GDL_SWAPPED) != 0;
  nwSeek(*st, 0);

  int32_t signals = 0, outer = 0, params = 0;
  if (!hdrWord(obj, signals) || !hdrWord(obj, outer) || !hdrWord(obj, params)) return 0;
  // Each signal record takes at least 12 bytes, each parameter name 4.
  if (!nwFits(obj, signals, 12) || !nwFits(obj, params, 4)) return 0;
  if (outer < 0) {
    gdlSetError("Error: Negative outer sweep count %d in %s !!", outer, obj->path.c_str());
    obj->lastError = GDL_ERR_BAD_DATA;
    return 0;
  }
  std::vector<std::string> paramNames(static_cast<size_t>(params));
  for (std::string& p : paramNames)
    if (!hdrText(obj, p)) return 0;
  int32_t sweepType = 0;
  std::string sweepName, title;
  if (!hdrWord(obj, sweepType) || !hdrText(obj, sweepName)) return 0;
  unsigned char dateField[32];
  if (nwReadBytes(obj, dateField, 32) != NwRead::ok) {
    gdlBadData(obj);
    return 0;
  }
  std::string date(reinterpret_cast<const char*>(dateField) + 16, 16);
  obj->date = std::string(gdlTrim(date.substr(0, date.find('\0'))));
  if (!hdrText(obj, title)) return 0;
  obj->title = title;
  if (signals == 0) {
    // Without signals there is no sweep variable either, and nothing to show.
    gdlSetError("Error: No signals in %s !!", obj->path.c_str());
    obj->lastError = GDL_ERR_BAD_DATA;
    return 0;
  }

  // Items: the outer-sweep item when there are parameters, the sweep variable, the signals.
  if (params == 1) {
    gdlAddSignal(obj, paramNames[0], 84, GDL_KIND_FLOAT);
  } else if (params > 1) {
    int outerType = gdlAddType(obj, "outer", -1);
    if (outerType < 0) return 0;
    obj->types[outerType].kind = GDL_KIND_STRUCT;
    obj->types[outerType].members = params;
    for (const std::string& p : paramNames) {
      int m = gdlAddType(obj, p, outerType);
      if (m < 0) return 0;  // a parameter named twice
      obj->types[m].kind = GDL_KIND_FLOAT;
      if (obj->types[outerType].first < 0) obj->types[outerType].first = m;
    }
    obj->typeCount = 1;
    int item = gdlAddSignal(obj, "outer", outerType, GDL_KIND_STRUCT);
    obj->items[item].members = params;
  }
  obj->sweepCount = params > 0 ? 2 : 1;
  obj->outerCount = outer > 0 ? outer : 1;
  obj->paramCount = params;
  obj->analysis = sweepType;
  gdlAddSignal(obj, sweepName, sweepType, GDL_KIND_DOUBLE);

  st->isComplex.assign(static_cast<size_t>(signals), 0);
  for (int32_t i = 0; i < signals; ++i) {
    int32_t type = 0, id = 0;
    std::string name;
    if (!hdrWord(obj, type) || !hdrWord(obj, id) || !hdrText(obj, name)) return 0;
    int kind = GDL_KIND_FLOAT;
    if (sweepType == GDL_ANAL_AC && isComplexCode(type))
      kind = GDL_KIND_COMPLEX_FLOAT;
    else if (type == 107)
      kind = GDL_KIND_CHAR;
    int64_t itemIndex = static_cast<int64_t>(obj->items.size());
    gdlAddSignal(obj, name, type, kind);
    obj->items[itemIndex].prefix = id;
    obj->idMap.emplace(id, i);  // the first signal of an identifier keeps it
    st->isComplex[i] = kind == GDL_KIND_COMPLEX_FLOAT;
    st->anyComplex = st->anyComplex || st->isComplex[i];
  }
  obj->signalCount = signals;

  // Instance paths up to the end word; each takes at least 4 bytes, so the loop ends.
  for (;;) {
    int32_t w = 0;
    if (!hdrWord(obj, w)) return 0;
    uint32_t u = static_cast<uint32_t>(w);
    if (u == kHeaderEnd) break;
    if (u == kHeaderSkip) continue;
    std::string path;
    if (!hdrText(obj, path)) return 0;
    if (path.empty()) continue;
    if (!obj->pathTree) obj->pathTree = std::make_unique<GdlPathTree>();
    // The tree numbers the components followed by a dot: the whole path is the instance.
    if (path.back() != '.') path += '.';
    int node = gdlPathAdd(obj->pathTree.get(), path);
    if (node >= 0 && node < static_cast<int>(obj->pathTree->nodes.size())) obj->pathTree->nodes[node].number = w;
  }

  // The read-all lists hold an entry per signal and outer sweep: a file promising more
  // of them than it has bytes of data is malformed.
  const int64_t dataPos = st->filePos + static_cast<int64_t>(st->at);
  int64_t dataBytes = obj->fileSize - dataPos;
  if (outer > 1 && static_cast<int64_t>(outer) * signals > dataBytes) {
    gdlSetError("Error: %d outer sweeps of %d signals do not fit in %s !!", outer, signals, obj->path.c_str());
    obj->lastError = GDL_ERR_BAD_DATA;
    return 0;
  }
  st->dataLeft = st->left;
  obj->stream.seek(dataPos);  // gdlOpen keeps it as dataStart
  std::vector<unsigned char>().swap(st->buf);
  return 1;
}

// How a data walk ended.
enum class NwEnd { done, broken, unknownId, tooMany };

// Reads the data of every outer sweep into all; the time is kept across outer sweeps.
NwEnd nwWalk(GdlObject* obj, NwState& st, GdlAllSignals& all) {
  const size_t signals = static_cast<size_t>(obj->signalCount);
  const size_t sweeps = static_cast<size_t>(obj->outerCount);
  double time = 0.0;
  size_t sweep = 0;
  auto signalOf = [&](uint32_t id) -> int {
    auto it = obj->idMap.find(static_cast<int32_t>(id));
    return it == obj->idMap.end() ? -1 : it->second;
  };
  // One value (and imaginary part) of signal s; s < 0 skips a real value.
  auto value = [&](int s) -> bool {
    float re = 0.0f, im = 0.0f;
    bool cplx = s >= 0 && st.isComplex[s];
    if (nwReadFloat(obj, re) != NwRead::ok || (cplx && nwReadFloat(obj, im) != NwRead::ok)) return false;
    if (s < 0) return true;
    all.values[s][sweep].push_back(re);
    all.times[s][sweep].push_back(time);
    if (cplx) all.imag[s][sweep].push_back(im);
    ++all.counts[s][sweep];
    return true;
  };

  for (; sweep < sweeps; ++sweep) {
    for (int p = 0; p < obj->paramCount; ++p) {
      float v = 0.0f;
      NwRead r = nwReadFloat(obj, v);
      if (r != NwRead::ok) return r == NwRead::end ? NwEnd::done : NwEnd::broken;
      all.params[sweep][p] = v;
    }
    for (;;) {
      uint32_t w = 0;
      NwRead r = nwReadWord(obj, w);
      if (r == NwRead::end) return NwEnd::done;
      if (r == NwRead::broken) return NwEnd::broken;
      if (w == kSweepEnd) break;
      uint32_t top = w >> 30;
      if (top == 3) {
        if (nwReadDouble(obj, time) != NwRead::ok) return NwEnd::broken;
        continue;
      }
      if (top == 2) continue;  // a marker word without data
      float dt = 0.0f;
      if (nwReadFloat(obj, dt) != NwRead::ok) return NwEnd::broken;
      time += dt;
      if (top == 0) {
        int s = signalOf(w);
        // In a file with complex signals an unknown signal's value has no known size.
        if (s < 0 && st.anyComplex) return NwEnd::unknownId;
        if (!value(s)) return NwEnd::broken;
        continue;
      }
      uint32_t v = w & 0x3fffffffu;
      if (v > signals) return NwEnd::tooMany;
      if (v == signals) {
        for (size_t s = 0; s < signals; ++s)
          if (!value(static_cast<int>(s))) return NwEnd::broken;
        continue;
      }
      for (uint32_t k = 0; k < v; ++k) {
        uint32_t id = 0;
        if (nwReadWord(obj, id) != NwRead::ok) return NwEnd::broken;
        int s = signalOf(id);
        if (s < 0 && st.anyComplex) return NwEnd::unknownId;
        if (!value(s)) return NwEnd::broken;
      }
    }
  }
  return NwEnd::done;
}

int nwReadAll(GdlObject* obj, GdlAllSignals& all) {
  NwState* st = dynamic_cast<NwState*>(obj->state.get());
  obj->fileSize = obj->stream.size();
  if (!st || obj->signalCount <= 0 || obj->fileSize <= 0) {
    gdlSetError("Error: Empty file %s !!", obj->path.c_str());
    return 0;
  }
  const size_t signals = static_cast<size_t>(obj->signalCount);
  const size_t sweeps = static_cast<size_t>(obj->outerCount);
  all = GdlAllSignals();
  all.values.assign(signals, std::vector<std::vector<float>>(sweeps));
  all.times.assign(signals, std::vector<std::vector<double>>(sweeps));
  all.counts.assign(signals, std::vector<int64_t>(sweeps, 0));
  all.imag.assign(signals, {});
  for (size_t i = 0; i < signals; ++i)
    if (st->isComplex[i]) all.imag[i].assign(sweeps, {});
  // Parameters of outer sweeps the file no longer holds stay NaN.
  if (obj->paramCount > 0) all.params.assign(sweeps, std::vector<double>(static_cast<size_t>(obj->paramCount), NAN));

  nwSeek(*st, obj->dataStart);
  st->left = st->dataLeft;
  // Whatever stops the walk, the points read before it are kept.
  NwEnd end = nwWalk(obj, *st, all);
  std::vector<unsigned char>().swap(st->buf);
  switch (end) {
    case NwEnd::done:
      break;
    case NwEnd::broken:
      gdlSetError("Error: %s ends inside a record; the points before it are kept !!", obj->path.c_str());
      break;
    case NwEnd::unknownId:
      gdlSetError("Error: Unknown signal identifier in %s; the points before it are kept !!", obj->path.c_str());
      break;
    case NwEnd::tooMany:
      gdlSetError("Error: malformed data file %s: a step holds more values than signals !!", obj->path.c_str());
      break;
  }
  return 1;
}

}  // namespace

const GdlReaderOps gdlNwOps = {"sweep waveform", false, nwReadHeader, nullptr, nullptr, nullptr, nwReadAll};
