/*
 * Adds the multi-value records, the header and the record framing to the byte stream. The header
 * goes in first and the data after it, and the finished stream is framed last. The format given
 * for framing has to match the header's, since it decides both an extra header field and the
 * marker.
 */
#include "support/wfwriter.h"

namespace gdltest {

WfBytes& WfBytes::group(std::initializer_list<float> values, float time) {
  // -1 stands where an event has its identifier, which is how the two kinds of record are told
  // apart.
  i32(-1);
  for (float v : values) f32(v);
  return f32(time);
}

WfBytes& WfBytes::snapshot(float time, std::initializer_list<float> values) {
  // No count is written, so the values must cover all signals of the header.
  word(0xFFFFF001u).f32(time);
  for (float v : values) f32(v);
  return *this;
}

void wfHeader(WfBytes& b, const WfHeader& h) {
  b.zeros(16).field(h.date, 16).field(h.title, 100);
  b.i32(static_cast<int32_t>(h.signals.size()));
  if (h.format == 11) b.i32(h.grouped);
  b.i32(static_cast<int32_t>(h.properties.size()));
  for (const std::string& p : h.properties) b.property(0, p);
  for (const WfSignal& s : h.signals) b.signal(s.id, s.subcircuit, s.name);
}

std::string wfFile(int format, const WfBytes& body, size_t recordSize) {
  // Format 11 gets marker 5 and any other value gets 7.
  RecordWriter w(body.bigEndian() ? Framing::PlainBE : Framing::PlainLE, format == 11 ? 5 : 7);
  w.records(body.str(), recordSize);
  return w.bytes();
}

}  // namespace gdltest
