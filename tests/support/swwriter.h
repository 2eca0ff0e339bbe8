// Fixture writer for binary sweep waveform files (GDL_FMT_NW).
//
// A test builds the body stream with SwBytes, whose calls follow the file's layout one
// field at a time, and swFrame cuts it into records: an 8-byte header (the word 9 and the
// body length) and the body, no trailer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "support/gdlframing.h"

namespace gdltest {

class SwBytes {
 public:
  explicit SwBytes(bool bigEndian = false) { b_.bigEndian = bigEndian; }

  SwBytes& word(uint32_t w) {
    b_.u32(w);
    return *this;
  }
  SwBytes& i32(int32_t v) {
    b_.i32(v);
    return *this;
  }
  SwBytes& f32(float v) {
    b_.f32(v);
    return *this;
  }
  SwBytes& f64(double v) {
    b_.f64(v);
    return *this;
  }
  SwBytes& raw(const std::string& s) {
    b_.text(s);
    return *this;
  }
  SwBytes& zeros(size_t n) {
    b_.zeros(n);
    return *this;
  }
  // A text: its 4-byte length, then its bytes.
  SwBytes& text(const std::string& s) { return i32(static_cast<int32_t>(s.size())).raw(s); }

  // Data records.
  SwBytes& absTime(double t) { return word(0xC0000000u).f64(t); }
  // A step with one value per signal (a complex signal takes two: real, imaginary).
  SwBytes& stepAll(float dt, int signals, std::initializer_list<float> values);
  // A step with (identifier, value) pairs of real signals.
  SwBytes& stepPairs(float dt, std::initializer_list<std::pair<int32_t, float>> pairs);
  SwBytes& change(int32_t id, float dt, float value) { return i32(id).f32(dt).f32(value); }
  SwBytes& endSweep() { return word(0xC0000001u); }
  SwBytes& endHeader() { return word(0x01000000u); }

  bool bigEndian() const { return b_.bigEndian; }
  const std::string& str() const { return b_.data; }
  size_t size() const { return b_.data.size(); }

 private:
  Bytes b_;
};

struct SwSignal {
  int32_t type = 1;
  int32_t id = 0;
  std::string name;
};

struct SwHeader {
  int32_t outer = 0;                // outer sweeps (0: none)
  std::vector<std::string> params;  // outer-sweep parameter names
  int32_t sweepType = 1;            // 1 transient, 2 AC, ...
  std::string sweepName = "TIME";
  std::string date = "2024-01-01";
  std::string title = "demo";
  std::vector<SwSignal> signals;
  std::vector<std::pair<uint32_t, std::string>> paths;  // hierarchy records
};

// S, O, P, the parameter names, T and the sweep name, 16 unused bytes and the date (16,
// NUL-padded), the title, the signal records, the hierarchy records and the end word.
void swHeader(SwBytes& b, const SwHeader& h);

// The body as records of at most recordSize bytes (0: one record), in its byte order.
std::string swFrame(const SwBytes& body, size_t recordSize = 0);

}  // namespace gdltest
