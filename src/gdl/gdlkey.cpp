// Keyed-record reader (GDL_FMT_SDIF).
//
// The file is a sequence of records, each led by an 8-character key: an information
// record (analysis and chunk sizes), title records, a head record with the item names,
// and one tuple record per point. Long records continue in chunks behind further keys.
// Every read unit (a key, a field, a chunk) sits between `padding` bytes before and
// after it: 0 in files that begin with "INFOKEY ", 4 in files whose units carry a
// length word on both sides.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gdl/gdlreader.h"

namespace {

constexpr size_t kKeySize = 8;
constexpr int64_t kSearch = 32;  // "INFOKEY " is looked for in the first 32 bytes

const char* const kKeys[] = {"INFOKEY ", "TITLKEY ", "HEADINFK", "HEADKEY ", "TUPLEKEY",
                             "TITLCKEY", "HEADINCK", "HEADCKEY", "TUPLECKE"};

struct SdifState : GdlReaderState {
  int64_t padding = 0;
  int32_t textChunk = 0;   // bytes of title and name text per chunk
  int32_t intChunk = 0;    // head integers per chunk
  int32_t valueChunk = 0;  // tuple values per chunk
  bool haveInfo = false;
  bool haveHead = false;
  bool tuples = false;  // the header ended at a tuple key: data follow at dataStart
};

SdifState& sdifState(GdlObject* obj) { return static_cast<SdifState&>(*obj->state); }

// One padded unit of n bytes into dest (skipped when null); false when it is short.
bool sdifReadRaw(GdlObject* obj, void* dest, int64_t n) {
  SdifState& st = sdifState(obj);
  int64_t at = obj->stream.tell();
  if (n < 0 || n + 2 * st.padding > obj->fileSize - at) return false;
  // Padding and skips only move the position; the check above keeps them in the file.
  if (st.padding > 0 && !obj->stream.seek(at + st.padding)) return false;
  if (dest) {
    if (obj->stream.read(dest, n) != n) return false;
  } else if (!obj->stream.seek(obj->stream.tell() + n)) {
    return false;
  }
  return st.padding == 0 || obj->stream.seek(obj->stream.tell() + st.padding);
}

bool legalKey(const char* key) {
  for (const char* k : kKeys)
    if (std::memcmp(key, k, kKeySize) == 0) return true;
  return false;
}

// The next key; false at the end of the file.
bool sdifReadKey(GdlObject* obj, std::string& key) {
  char k[kKeySize];
  if (!sdifReadRaw(obj, k, kKeySize)) return false;
  key.assign(k, kKeySize);
  return true;
}

bool corrupted(GdlObject* obj) {
  gdlSetError("Corrupted file %s !!", obj->path.c_str());
  obj->lastError = GDL_ERR_BAD_DATA;
  return false;
}

// A continuation key before a further chunk: any key of the format.
bool continuation(GdlObject* obj) {
  std::string key;
  if (!sdifReadKey(obj, key) || !legalKey(key.c_str())) return corrupted(obj);
  return true;
}

int32_t readI32(const char* p) {
  int32_t v;
  std::memcpy(&v, p, 4);  // the file is little-endian, as the host
  return v;
}

bool sdifReadInfo(GdlObject* obj) {
  SdifState& st = sdifState(obj);
  char text[32], ints[40];
  if (!sdifReadRaw(obj, text, 32) || !sdifReadRaw(obj, ints, 40) || !sdifReadRaw(obj, nullptr, 16))
    return corrupted(obj);
  std::string_view kind(text + 16, 16);
  if (kind.find("TR") != std::string_view::npos)
    obj->analysis = GDL_ANAL_TRAN;
  else if (kind.find("DC") != std::string_view::npos)
    obj->analysis = GDL_ANAL_DC;
  else if (kind.find("AC") != std::string_view::npos)
    obj->analysis = GDL_ANAL_AC;
  st.textChunk = readI32(ints + 24);
  st.intChunk = readI32(ints + 28);
  st.valueChunk = readI32(ints + 32);
  // A chunk size of 0 or less would never move the reader on.
  if (st.textChunk <= 0 || st.intChunk <= 0 || st.valueChunk <= 0) {
    gdlSetError("Error: Bad chunk sizes %d, %d, %d in %s !!", st.textChunk, st.intChunk, st.valueChunk,
                obj->path.c_str());
    obj->lastError = GDL_ERR_BAD_DATA;
    return false;
  }
  obj->varCount = st.textChunk;
  obj->probeCount = st.intChunk;
  st.haveInfo = true;
  return true;
}

// L bytes of text in chunks, each after the first behind a continuation key; with
// keyFirst the first chunk also sits behind a key.
bool sdifReadChunks(GdlObject* obj, int64_t length, bool keyFirst, std::string* out) {
  SdifState& st = sdifState(obj);
  if (!gdlCheckCount(obj, length, 1)) return false;
  std::string chunk;
  for (int64_t at = 0; at < length; at += st.textChunk) {
    if ((at > 0 || keyFirst) && !continuation(obj)) return false;
    int64_t n = std::min<int64_t>(st.textChunk, length - at);
    chunk.assign(static_cast<size_t>(n), '\0');
    if (!sdifReadRaw(obj, chunk.data(), n)) return corrupted(obj);
    if (out) out->append(chunk);
  }
  return true;
}

bool sdifReadTitle(GdlObject* obj) {
  if (!sdifState(obj).haveInfo) return corrupted(obj);
  char len[4];
  int32_t length = 0;
  if (!sdifReadRaw(obj, len, 4)) return corrupted(obj);
  length = readI32(len);
  std::string title;
  if (!sdifReadChunks(obj, length, false, &title)) return false;
  if (obj->title.empty()) obj->title = std::string(gdlTrim(title.substr(0, title.find('\0'))));
  return true;
}

int nameType(const std::string& name) {
  switch (name.empty() ? 0 : name[0]) {
    case 'V':
      return 1;
    case 'I':
      return 8;
    case 'T':
    case 'F':
      return 0;
    default:
      return 78;
  }
}

bool sdifReadHead(GdlObject* obj) {
  SdifState& st = sdifState(obj);
  if (!st.haveInfo || st.haveHead) return corrupted(obj);
  char n4[4];
  int32_t pairs = 0;
  if (!sdifReadRaw(obj, nullptr, 8) || !sdifReadRaw(obj, n4, 4)) return corrupted(obj);
  pairs = readI32(n4);
  if (!gdlCheckCount(obj, pairs, 8)) return false;
  std::vector<int32_t> ints(static_cast<size_t>(pairs) * 2);
  for (size_t at = 0; at < ints.size(); at += static_cast<size_t>(st.intChunk)) {
    if (at > 0 && !continuation(obj)) return false;
    size_t n = std::min(ints.size() - at, static_cast<size_t>(st.intChunk));
    if (!sdifReadRaw(obj, ints.data() + at, static_cast<int64_t>(n) * 4)) return corrupted(obj);
  }
  int64_t textLength = 0;
  int named = 0;
  for (size_t i = 0; i < ints.size(); i += 2) {
    if (ints[i] < 0) return corrupted(obj);
    textLength += ints[i];
    if (ints[i + 1] == 0) ++named;
  }
  if (named == 0) {
    gdlSetError("Error: No signal names in %s !!", obj->path.c_str());
    obj->lastError = GDL_ERR_BAD_DATA;
    return false;
  }
  std::string text;
  if (!sdifReadChunks(obj, textLength, true, &text)) return false;
  size_t at = 0;
  for (size_t i = 0; i < ints.size(); i += 2) {
    std::string name = text.substr(at, static_cast<size_t>(ints[i]));
    at += static_cast<size_t>(ints[i]);
    if (ints[i + 1] != 0) continue;
    name = std::string(gdlTrim(name.substr(0, name.find('\0'))));
    gdlAddSignal(obj, name, nameType(name), GDL_KIND_DOUBLE);
  }
  obj->signalCount = named - 1;
  obj->sweepCount = 1;
  st.haveHead = true;
  return true;
}

int sdifReadHeader(GdlObject* obj) {
  auto st = std::make_shared<SdifState>();
  obj->state = st;
  obj->fileSize = obj->stream.size();

  char head[kSearch];
  int64_t got = obj->stream.readAt(head, kSearch, 0);
  if (got <= 0) {
    gdlSetError("Empty file %s !!", obj->path.c_str());
    return 0;
  }
  // The key must lie wholly inside the bytes read.
  int64_t padding = -1;
  for (int64_t at = 0; at + static_cast<int64_t>(kKeySize) <= got; ++at)
    if (std::memcmp(head + at, "INFOKEY ", kKeySize) == 0) {
      padding = at;
      break;
    }
  if (padding < 0) {
    gdlSetError("Illegal key: %.*s\n", static_cast<int>(got), head);
    obj->lastError = GDL_ERR_BAD_DATA;
    return 0;
  }
  st->padding = padding;
  if (!obj->stream.seek(0)) return 0;

  std::string key;
  while (sdifReadKey(obj, key)) {
    bool ok = true;
    if (key == "INFOKEY ") {
      ok = st->haveInfo ? corrupted(obj) : sdifReadInfo(obj);
    } else if (key == "TITLKEY ") {
      ok = sdifReadTitle(obj);
    } else if (key == "HEADINFK") {
      ok = sdifReadHead(obj);
    } else if (key == "TUPLEKEY") {
      obj->token = key;
      obj->hasToken = true;
      st->tuples = true;
      break;
    } else if (!legalKey(key.c_str())) {
      gdlSetError("Illegal key: %s\n", key.c_str());
      break;
    }
    if (!ok) return 0;
  }
  if (!st->haveHead) {
    gdlSetError("Error: No signal names in %s !!", obj->path.c_str());
    obj->lastError = GDL_ERR_BAD_DATA;
    return 0;
  }
  return 1;
}

// ---- tuples -------------------------------------------------------------------------

// One tuple behind its key: signalCount + 1 values in chunks, each behind an 8-byte
// field. False (nothing delivered) when the file ends inside it.
bool sdifReadTuple(GdlObject* obj, std::vector<double>& tuple) {
  SdifState& st = sdifState(obj);
  tuple.assign(static_cast<size_t>(obj->signalCount) + 1, 0.0);
  for (size_t at = 0; at < tuple.size(); at += static_cast<size_t>(st.valueChunk)) {
    size_t n = std::min(tuple.size() - at, static_cast<size_t>(st.valueChunk));
    if (!sdifReadRaw(obj, nullptr, 8) || !sdifReadRaw(obj, tuple.data() + at, static_cast<int64_t>(n) * 8))
      return false;
  }
  return true;
}

// After a tuple: whether another one follows.
bool sdifNextTuple(GdlObject* obj) {
  std::string key;
  return sdifReadKey(obj, key) && key == "TUPLEKEY";
}

void sdifEndedEarly(GdlObject* obj) {
  gdlSetError("Error: %s ends inside a tuple; the points before it are kept !!", obj->path.c_str());
}

int64_t sdifReadData(GdlObject* obj) {
  if (obj->readSize > 0) gdlResetCounts(obj);
  std::vector<double> tuple;
  int64_t read = 0;
  while (obj->hasToken && (obj->readSize <= 0 || read < obj->readSize)) {
    if (!sdifReadTuple(obj, tuple)) {
      obj->hasToken = false;
      sdifEndedEarly(obj);
      break;
    }
    for (size_t i = 0; i < tuple.size(); ++i)
      if (gdlGrowData(obj, static_cast<int>(i), &tuple[i], GDL_KIND_DOUBLE, 8) < 0) return -1;
    ++read;
    obj->hasToken = sdifNextTuple(obj);
    if (!obj->hasToken) obj->token.clear();
  }
  // A call that found no more tuples reads nothing, so block loops end.
  return read == 0 || obj->items.empty() ? 0 : obj->items[0].count;
}

// Every tuple from the data start, for the sweep table and the loads; the block reader's
// position is left where it was.
template <class Tuple>
void sdifWalk(GdlObject* obj, Tuple each) {
  int64_t resume = obj->stream.tell();
  obj->fileSize = obj->stream.size();
  bool more = sdifState(obj).tuples && obj->stream.seek(obj->dataStart);
  std::vector<double> tuple;
  for (int64_t p = 0; more; ++p) {
    if (!sdifReadTuple(obj, tuple)) {
      sdifEndedEarly(obj);
      break;
    }
    each(p, tuple);
    more = sdifNextTuple(obj);
  }
  obj->stream.seek(resume);
}

int sdifSweepTable(GdlObject* obj, GdlSweepTable& table) {
  std::vector<double> x;
  sdifWalk(obj, [&](int64_t, const std::vector<double>& t) { x.push_back(t[0]); });
  table = GdlSweepTable();
  table.counts.push_back(static_cast<int64_t>(x.size()));
  table.data.push_back(std::move(x));
  table.outerCount = 1;
  return 1;
}

int sdifLoadSignals(GdlObject* obj, const int* items, GdlSignalValues* values, int count) {
  for (int k = 0; k < count; ++k)
    if (values[k].values.empty()) values[k].values.resize(1);
  sdifWalk(obj, [&](int64_t p, const std::vector<double>& t) {
    for (int k = 0; k < count; ++k) {
      std::vector<float>& out = values[k].values[0];
      size_t i = static_cast<size_t>(items[k]);
      if (p < static_cast<int64_t>(out.size()) && i < t.size()) out[p] = static_cast<float>(t[i]);
    }
  });
  return 1;
}

}  // namespace

const GdlReaderOps gdlSdifOps = {"keyed-record", false,           sdifReadHeader, sdifReadData,
                                 sdifSweepTable, sdifLoadSignals, nullptr};
