// Binary waveform readers: GDL_FMT_WAV (record marker 5) and GDL_FMT_CMPCT (record marker 7).
//
// Both are plain-framed record streams in either byte order: a header (date, title,
// counts, property and signal records), then data words. GDL_FMT_WAV holds per-signal
// events and group records for signals that change together; every signal keeps its own
// times, so it is read whole. GDL_FMT_CMPCT holds time points, as full snapshots or as the
// changes of one time, and serves a sweep table and signal loads. The bodies are read in
// large spans from the start of the file, so a file cut short (even inside its only
// record) keeps every complete value.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gdl/gdlreader.h"

namespace {

constexpr uint32_t kDataEnd = 0x20000000u;
constexpr int32_t kSnapshot = -4095;  // 0xfffff001
constexpr int32_t kTimeMark = -255;   // 0xffffff01

struct WfState : GdlReaderState {
  int64_t headerBytes = 0;  // body bytes before the data
};

// The record bodies as one byte stream, read in large spans from the start of the file.
// A record whose length runs past the end of the file still yields the bytes it holds,
// so a file cut short keeps every complete value.
class WfStream {
 public:
  explicit WfStream(GdlObject* obj) : spans_(obj), swapped_((obj->mode & GDL_SWAPPED) != 0) {}

  // n bytes into dest, or passed over when dest is null; false when the data end first.
  bool bytes(void* dest, int64_t n) {
    auto* out = static_cast<unsigned char*>(dest);
    while (n > 0) {
      if (left_ == 0 && !spans_.next(at_, left_)) return false;
      size_t take = static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(left_)));
      if (out) {
        std::memcpy(out, at_, take);
        out += take;
      }
      at_ += take;
      left_ -= take;
      n -= static_cast<int64_t>(take);
      consumed_ += static_cast<int64_t>(take);
    }
    return true;
  }
  bool word(int32_t& v) {
    uint32_t u;
    if (left_ >= 4) {  // the common case: the word lies in the current span
      std::memcpy(&u, at_, 4);
      at_ += 4;
      left_ -= 4;
      consumed_ += 4;
    } else if (!bytes(&u, 4)) {
      return false;
    }
    v = static_cast<int32_t>(swapped_ ? gdlSwap32(u) : u);
    return true;
  }
  bool real(float& v) {
    int32_t w;
    if (!word(w)) return false;
    std::memcpy(&v, &w, 4);
    return true;
  }
  // n bytes of text, cut at the first NUL and trimmed.
  bool text(int64_t n, std::string& out) {
    out.assign(static_cast<size_t>(n), '\0');
    if (!bytes(out.data(), n)) return false;
    size_t nul = out.find('\0');
    if (nul != std::string::npos) out.resize(nul);
    out = std::string(gdlTrim(out));
    return true;
  }
  int64_t consumed() const { return consumed_; }
  bool failed() const { return spans_.failed(); }

 private:
  GdlBodySpans spans_;
  bool swapped_;
  const unsigned char* at_ = nullptr;
  size_t left_ = 0;
  int64_t consumed_ = 0;
};

bool refuse(GdlObject* obj, const std::string& text) {
  gdlSetError("%s", text.c_str());
  obj->lastError = GDL_ERR_BAD_DATA;
  return false;
}

// The header shared by both formats; GDL_FMT_WAV also carries the grouped-signal count.
int wfReadHeader(GdlObject* obj) {
  const bool wav = obj->format == GDL_FMT_WAV;
  auto st = std::make_shared<WfState>();
  obj->state = st;
  obj->fileSize = obj->stream.size();
  // The first record header gives the byte order: the marker as a whole word either way.
  unsigned char h[16];
  const uint32_t marker = static_cast<uint32_t>(gdlFrameMarker(obj));
  auto at = [&](int i, bool big) {
    uint32_t w;
    std::memcpy(&w, h + i, 4);
    return big ? gdlSwap32(w) : w;
  };
  if (obj->stream.readAt(h, 16, 0) != 16) return refuse(obj, "Malformed data file " + obj->path + " !!");
  if (at(0, false) == marker && at(8, false) == marker)
    obj->mode &= ~GDL_SWAPPED;
  else if (at(0, true) == marker && at(8, true) == marker)
    obj->mode |= GDL_SWAPPED;
  else
    return refuse(obj, "Malformed data file " + obj->path + " !!");

  WfStream in(obj);
  auto cut = [&] { return refuse(obj, "Malformed data file " + obj->path + " !!"); };
  // A count is sound when that many records of at least `each` bytes fit in the file.
  auto fits = [&](int64_t count, int64_t each) {
    return count >= 0 && count <= (obj->fileSize - in.consumed()) / each;
  };
  std::string date, title;
  if (!in.bytes(nullptr, 16) || !in.text(16, date) || !in.text(100, title)) return cut();
  obj->date = date;
  obj->title = title;

  int32_t signals = 0, grouped = 0, props = 0;
  if (!in.word(signals) || (wav && !in.word(grouped)) || !in.word(props)) return cut();
  if (!fits(props, 8) || !fits(signals, 12)) return cut();
  if (signals == 0) return refuse(obj, "Error: No signals in " + obj->path + " !!");
  if (grouped < 0 || grouped > signals)
    return refuse(obj, "Error: Bad grouped signal count " + std::to_string(grouped) + " in " + obj->path + " !!");

  for (int32_t i = 0; i < props; ++i) {
    int32_t code = 0, len = 0;
    if (!in.word(code) || !in.word(len) || !fits(len, 1) || !in.bytes(nullptr, len)) return cut();
  }

  gdlAddSignal(obj, "time", 1, GDL_KIND_FLOAT);
  obj->sweepCount = 1;
  for (int32_t i = 0; i < signals; ++i) {
    int32_t id = 0, sub = 0, len = 0;
    std::string name;
    if (!in.word(id) || !in.word(sub) || !in.word(len) || !fits(len, 1) || !in.text(len, name)) return cut();
    if (sub > 0) name = std::to_string(sub) + ":" + name;
    size_t item = obj->items.size();
    gdlAddSignal(obj, name, 1, GDL_KIND_FLOAT);
    if (wav) {
      if (id < 0)
        obj->groupMap.push_back(i);
      else
        obj->idMap.emplace(id & 0x0fffffff, i);  // the first signal of an identifier keeps it
    } else {
      obj->items[item].prefix = id;
      obj->idMap.emplace(id, i);
    }
  }
  // A group record carries one value per listed grouped signal: the two must agree.
  if (wav && static_cast<int32_t>(obj->groupMap.size()) != grouped)
    return refuse(obj, "Error: " + std::to_string(grouped) + " grouped signals declared but " +
                           std::to_string(obj->groupMap.size()) + " listed in " + obj->path + " !!");
  obj->signalCount = signals;
  obj->varCount = signals;
  obj->probeCount = grouped;
  obj->analysis = GDL_ANAL_TRAN;
  // The data walks read the records from the start again and pass over the header.
  st->headerBytes = in.consumed();
  obj->stream.seek(0);
  return 1;
}

// A walk over the data, behind the header.
bool wfStartData(GdlObject* obj, WfStream& in) {
  auto* st = dynamic_cast<WfState*>(obj->state.get());
  if (!st || !in.bytes(nullptr, st->headerBytes)) {
    gdlBadData(obj);
    return false;
  }
  return true;
}

int signalOf(const GdlObject* obj, int64_t id) {
  auto it = obj->idMap.find(id);
  return it == obj->idMap.end() ? -1 : it->second;
}

void endedEarly(GdlObject* obj) {
  gdlSetError("Error: %s ends before its end mark; the points before it are kept !!", obj->path.c_str());
}

// ---- GDL_FMT_WAV --------------------------------------------------------------------

int wavReadAll(GdlObject* obj, GdlAllSignals& all) {
  const size_t signals = static_cast<size_t>(obj->signalCount);
  obj->fileSize = gdlFileSize(obj);
  if (obj->fileSize <= 0 || signals == 0) {
    gdlSetError("Error: Empty file %s !!", obj->path.c_str());
    return 0;
  }
  all = GdlAllSignals();
  all.values.assign(signals, std::vector<std::vector<float>>(1));
  all.times.assign(signals, std::vector<std::vector<double>>(1));
  all.counts.assign(signals, std::vector<int64_t>(1, 0));
  all.imag.assign(signals, {});
  WfStream in(obj);
  if (!wfStartData(obj, in)) return 0;
  auto add = [&](int s, float v, float t) {
    all.values[s][0].push_back(v);
    all.times[s][0].push_back(t);
    ++all.counts[s][0];
  };
  const size_t grouped = obj->groupMap.size();
  std::vector<float> group(grouped);
  for (;;) {
    int32_t w = 0;
    float v = 0.0f, t = 0.0f;
    if (!in.word(w)) break;
    if (static_cast<uint32_t>(w) == kDataEnd) return 1;
    if (w < 0) {
      bool whole = true;
      for (size_t i = 0; i < grouped && whole; ++i) whole = in.real(group[i]);
      if (!whole || !in.real(t)) break;
      for (size_t i = 0; i < grouped; ++i) add(obj->groupMap[i], group[i], t);
    } else {
      if (!in.real(v) || !in.real(t)) break;
      int s = signalOf(obj, w & 0x0fffffff);
      if (s >= 0) add(s, v, t);  // an undeclared identifier is skipped with its values
    }
  }
  endedEarly(obj);
  return 1;
}

// ---- GDL_FMT_CMPCT ------------------------------------------------------------------

// Walks the data, calling point(time) at every time point once its values are known and
// value(signal, v) for every value read before the point it belongs to. A change that
// follows no time mark (at the start, or after a snapshot) changes the signal's value
// from the next time point on.
template <class Value, class Point>
bool cmpctWalk(GdlObject* obj, Value value, Point point) {
  WfStream in(obj);
  if (!wfStartData(obj, in)) return false;
  const int signals = obj->signalCount;
  bool open = false, changed = false;
  float markTime = 0.0f;
  auto close = [&] {
    if (open && changed) point(markTime);
    open = changed = false;
  };
  for (;;) {
    int32_t w = 0;
    if (!in.word(w)) break;
    if (static_cast<uint32_t>(w) == kDataEnd) {
      close();
      return true;
    }
    if (w == kSnapshot) {
      close();
      float t = 0.0f;
      if (!in.real(t)) break;
      bool whole = true;
      for (int s = 0; s < signals && whole; ++s) {
        float v = 0.0f;
        whole = in.real(v);
        if (whole) value(s, v);
      }
      if (!whole) break;
      point(t);
    } else if (w == kTimeMark) {
      close();
      if (!in.real(markTime)) break;
      open = true;
    } else {
      float v = 0.0f;
      if (!in.real(v)) break;
      if (open) changed = true;
      int s = signalOf(obj, w);
      if (s >= 0) value(s, v);
    }
  }
  close();
  endedEarly(obj);
  return true;
}

int cmpctSweepTable(GdlObject* obj, GdlSweepTable& table) {
  obj->fileSize = gdlFileSize(obj);
  if (obj->fileSize <= 0 || obj->signalCount <= 0) {
    gdlSetError("Error: Empty file %s !!", obj->path.c_str());
    return 0;
  }
  std::vector<double> times;
  if (!cmpctWalk(
          obj, [](int, float) {}, [&](float t) { times.push_back(t); }))
    return 0;
  table = GdlSweepTable();
  table.counts.push_back(static_cast<int64_t>(times.size()));
  table.data.push_back(std::move(times));
  table.outerCount = 1;
  return 1;
}

int cmpctLoadSignals(GdlObject* obj, const int* items, GdlSignalValues* values, int count) {
  // Requested signals by signal number (item index - 1); the values of the others are skipped.
  std::vector<int> request(static_cast<size_t>(obj->signalCount), -1);
  for (int k = 0; k < count; ++k) {
    int s = items[k] - obj->sweepCount;
    if (s >= 0 && s < obj->signalCount) request[s] = k;
  }
  std::vector<float> current(static_cast<size_t>(count), 0.0f);
  int64_t p = 0;
  auto value = [&](int s, float v) {
    if (request[s] >= 0) current[request[s]] = v;
  };
  auto point = [&](float) {
    for (int k = 0; k < count; ++k) {
      // Bounded by the sweep table's length: a file that grew since then adds no points.
      std::vector<float>& out = values[k].values[0];
      if (p < static_cast<int64_t>(out.size())) out[p] = current[k];
    }
    ++p;
  };
  for (int k = 0; k < count; ++k)
    if (values[k].values.empty()) values[k].values.resize(1);
  return cmpctWalk(obj, value, point) ? 1 : 0;
}

}  // namespace

const GdlReaderOps gdlWavOps = {"waveform", false, wfReadHeader, nullptr, nullptr, nullptr, wavReadAll};
const GdlReaderOps gdlCmpctOps = {"compact waveform", false,  wfReadHeader, nullptr, cmpctSweepTable,
                                  cmpctLoadSignals,   nullptr};
