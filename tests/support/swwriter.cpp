/*
 * Builds the longer pieces of a sweep file from single-field calls: data steps, the header and the
 * record framing. A test fills one byte stream, header first and data after it, and frames it
 * last. The framing cuts by size alone, so a field may be split across two records.
 */
#include "support/swwriter.h"

#include <algorithm>

namespace gdltest {

SwBytes& SwBytes::stepAll(float dt, int signals, std::initializer_list<float> values) {
  // The low bits carry the number of signals: 3 signals give 0x40000003. The caller passes that
  // number because a complex signal contributes two values.
  word(0x40000000u | static_cast<uint32_t>(signals)).f32(dt);
  for (float v : values) f32(v);
  return *this;
}

SwBytes& SwBytes::stepPairs(float dt, std::initializer_list<std::pair<int32_t, float>> pairs) {
  // Here the count is that of the pairs, not of all signals in the file.
  word(0x40000000u | static_cast<uint32_t>(pairs.size())).f32(dt);
  for (const auto& [id, v] : pairs) i32(id).f32(v);
  return *this;
}

void swHeader(SwBytes& b, const SwHeader& h) {
  b.i32(static_cast<int32_t>(h.signals.size())).i32(h.outer).i32(static_cast<int32_t>(h.params.size()));
  for (const std::string& p : h.params) b.text(p);
  b.i32(h.sweepType).text(h.sweepName);
  // Cutting and then padding makes the field 16 bytes for any date: the 10 characters of
  // 2024-01-01 are followed by 6 NULs.
  std::string date = h.date.substr(0, 16);
  date.resize(16, '\0');
  b.zeros(16).raw(date);
  b.text(h.title);
  for (const SwSignal& s : h.signals) b.i32(s.type).i32(s.id).text(s.name);
  for (const auto& [number, path] : h.paths) b.word(number).text(path);
  b.endHeader();
}

std::string swFrame(const SwBytes& body, size_t recordSize) {
  const std::string& s = body.str();
  // An empty body would make the size 0; it is raised to 1, and the loop then writes no record at
  // all.
  if (recordSize == 0) recordSize = std::max<size_t>(s.size(), 1);
  std::string out;
  for (size_t at = 0; at < s.size(); at += recordSize) {
    // The last record takes what is left: 10 bytes at a record size of 4 give records of 4, 4 and
    // 2.
    size_t n = std::min(recordSize, s.size() - at);
    SwBytes h(body.bigEndian());
    h.word(9).word(static_cast<uint32_t>(n));
    out += h.str();
    out.append(s, at, n);
  }
  return out;
}

}  // namespace gdltest
