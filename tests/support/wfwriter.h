// Fixture writer for binary waveform files (GDL_FMT_WAV and GDL_FMT_CMPCT).
//
// A test builds the body stream with WfBytes, whose calls follow the file's layout one
// field at a time, and wfFile cuts it into plain records carrying the format's marker
// (5 or 7) in the body's byte order.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/gdlframing.h"

namespace gdltest {

class WfBytes {
 public:
  explicit WfBytes(bool bigEndian = false) { b_.bigEndian = bigEndian; }

  WfBytes& word(uint32_t w) {
    b_.u32(w);
    return *this;
  }
  WfBytes& i32(int32_t v) {
    b_.i32(v);
    return *this;
  }
  WfBytes& f32(float v) {
    b_.f32(v);
    return *this;
  }
  WfBytes& raw(const std::string& s) {
    b_.text(s);
    return *this;
  }
  WfBytes& zeros(size_t n) {
    b_.zeros(n);
    return *this;
  }
  WfBytes& field(const std::string& s, size_t width) {
    b_.padded(s, width);
    return *this;
  }

  // Header records: (code, length, text) and (identifier, subcircuit, length, name).
  WfBytes& property(int32_t code, const std::string& text) {
    return i32(code).i32(static_cast<int32_t>(text.size())).raw(text);
  }
  WfBytes& signal(int32_t id, int32_t subcircuit, const std::string& name) {
    return i32(id).i32(subcircuit).i32(static_cast<int32_t>(name.size())).raw(name);
  }

  // GDL_FMT_WAV data: an event (identifier, value, time) and a group record (-1, one value
  // per grouped signal, time).
  WfBytes& event(int32_t id, float value, float time) { return i32(id).f32(value).f32(time); }
  WfBytes& group(std::initializer_list<float> values, float time);
  // GDL_FMT_CMPCT data: a snapshot (0xfffff001, time, every signal's value), a time mark
  // (0xffffff01, time) and a change (identifier, value).
  WfBytes& snapshot(float time, std::initializer_list<float> values);
  WfBytes& timeMark(float time) { return word(0xFFFFFF01u).f32(time); }
  WfBytes& change(int32_t id, float value) { return i32(id).f32(value); }
  // Both: the end word.
  WfBytes& end() { return word(0x20000000u); }

  bool bigEndian() const { return b_.bigEndian; }
  const std::string& str() const { return b_.data; }
  size_t size() const { return b_.data.size(); }

 private:
  Bytes b_;
};

struct WfSignal {
  int32_t id = 0;
  int32_t subcircuit = 0;
  std::string name;
};

struct WfHeader {
  int format = 11;  // 11 or 12
  std::string date = "2024-01-01";
  std::string title = "demo";
  std::vector<WfSignal> signals;
  int32_t grouped = 0;  // G, GDL_FMT_WAV only
  std::vector<std::string> properties;
};

// 16 unused bytes, the date (16) and title (100) padded with blanks, N, [G,] P, the
// property records and the signal records.
void wfHeader(WfBytes& b, const WfHeader& h);

// The body as plain records of at most recordSize bytes (0: one record) with the
// format's marker, in the body's byte order.
std::string wfFile(int format, const WfBytes& body, size_t recordSize = 0);

}  // namespace gdltest
