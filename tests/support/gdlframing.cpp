// Fixture writers: binary record framing and text templates.
#include "support/gdlframing.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace gdltest {

const char* framingName(Framing f) {
  switch (f) {
    case Framing::PlainLE:
      return "PlainLE";
    case Framing::PlainBE:
      return "PlainBE";
    case Framing::K:
      return "K";
  }
  // Reached only by a value cast from outside the enumerators.
  return "?";
}

Bytes& Bytes::u32(uint32_t v) {
  unsigned char b[4];
  // i counts from the least significant byte, so big-endian order fills b from its end: 0x01020304
  // becomes 01 02 03 04, and 04 03 02 01 otherwise. The shifts make this independent of the host's
  // byte order.
  for (int i = 0; i < 4; ++i) b[bigEndian ? 3 - i : i] = static_cast<unsigned char>(v >> (8 * i));
  data.append(reinterpret_cast<char*>(b), 4);
  return *this;
}

Bytes& Bytes::i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }

Bytes& Bytes::f32(float v) {
  uint32_t u;
  // Copies the bit pattern; a cast would convert the number to an integer instead.
  std::memcpy(&u, &v, 4);
  return u32(u);
}

Bytes& Bytes::f64(double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  unsigned char b[8];
  for (int i = 0; i < 8; ++i) b[bigEndian ? 7 - i : i] = static_cast<unsigned char>(u >> (8 * i));
  data.append(reinterpret_cast<char*>(b), 8);
  return *this;
}

Bytes& Bytes::text(const std::string& s) {
  data += s;
  return *this;
}

Bytes& Bytes::padded(const std::string& s, size_t width, char pad) {
  // substr cuts a long text and resize fills a short one, so exactly width bytes are added either
  // way.
  std::string t = s.substr(0, width);
  t.resize(width, pad);
  data += t;
  return *this;
}

Bytes& Bytes::zeros(size_t n) {
  data.append(n, '\0');
  return *this;
}

RecordWriter::RecordWriter(Framing framing, int32_t marker) : framing_(framing), marker_(marker) {
  // The K stream opens with this one letter, before any record; end() adds the closing byte, so
  // call it once after the last record.
  if (framing_ == Framing::K) out_ = "K";
}

RecordWriter& RecordWriter::record(const std::string& body, bool zeroTail) {
  if (framing_ != Framing::K) {
    Bytes b{bigEndian(), {}};
    // An 8-byte body gives the words marker, 2, marker, 8, then the body and 8 again. The second
    // word counts whole 4-byte words, the fourth counts bytes.
    b.i32(marker_).i32(static_cast<int32_t>(body.size() / 4)).i32(marker_).i32(static_cast<int32_t>(body.size()));
    b.text(body);
    b.i32(static_cast<int32_t>(body.size()));
    out_ += b.data;
    return *this;
  }
  size_t at = 0;
  bool first = true;
  do {
    size_t left = body.size() - at;
    // A length byte of 129 means a full 128-byte piece with more to come; a smaller one is the
    // size of the last piece. 300 bytes give 129, 129 and 44. Exactly 128 bytes give 128, or with
    // zeroTail 129 followed by an empty piece of length 0. An empty body still writes one piece.
    bool more = left > 128 || (zeroTail && left == 128);
    size_t piece = left > 128 ? 128 : left;
    unsigned char len = more ? 129 : static_cast<unsigned char>(piece);
    // The six lead-in bytes open the record once; later pieces start directly with their length
    // byte.
    if (first) {
      out_ += '\x04';
      out_.append(4, '\0');
      out_ += '\x04';
    }
    out_ += static_cast<char>(len);
    out_.append(body, at, piece);
    out_ += '\x01';  // trailer byte
    at += piece;
    first = false;
    if (!more) break;
  } while (true);
  return *this;
}

RecordWriter& RecordWriter::records(const std::string& data, size_t chunk) {
  // A chunk of 0 puts all data in one record. Empty data writes no record at all.
  if (chunk == 0) chunk = data.size();
  for (size_t at = 0; at < data.size(); at += chunk) record(data.substr(at, chunk));
  return *this;
}

RecordWriter& RecordWriter::end() {
  if (framing_ == Framing::K) out_ += static_cast<char>(130);
  return *this;
}

std::string toKFraming(const std::string& plain) {
  RecordWriter k(Framing::K);
  size_t at = 0;
  // Reads in the host's byte order, so the little-endian input needs a little-endian host.
  auto word = [&](size_t off) {
    uint32_t v;
    std::memcpy(&v, plain.data() + off, 4);
    return v;
  };
  while (at < plain.size()) {
    // Both marker words must be 4 and a whole header must remain. The word count at offset 4 is
    // not checked.
    if (plain.size() - at < 16 || word(at) != 4 || word(at + 8) != 4) return {};
    size_t len = word(at + 12);
    // Subtracting what is already known to be there avoids running past the end: body and 4-byte
    // trailer must both fit. The trailer's value is not compared with len.
    if (plain.size() - at - 16 < len + 4) return {};
    k.record(plain.substr(at + 16, len));
    at += 16 + len + 4;
  }
  k.end();
  return k.bytes();
}

std::string fillTemplate(const std::string& text, const std::map<std::string, std::string>& values) {
  std::string out;
  size_t at = 0;
  for (;;) {
    size_t b = text.find("{{", at);
    if (b == std::string::npos) break;
    size_t e = text.find("}}", b + 2);
    if (e == std::string::npos) break;
    out.append(text, at, b - at);
    auto it = values.find(text.substr(b + 2, e - b - 2));
    if (it != values.end())
      out += it->second;
    else
      out.append(text, b, e + 2 - b);
    // Continues behind the braces in the template, so a "{{...}}" inside an inserted value is not
    // expanded again.
    at = e + 2;
  }
  out.append(text, at, std::string::npos);
  return out;
}

std::string withCrlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    // Each LF gets a CR whatever precedes it, so pass text with bare LF ends.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string left(const std::string& s, size_t width) {
  std::string t = s.substr(0, width);
  t.resize(width, ' ');
  return t;
}

std::string right(const std::string& s, size_t width) {
  // A text that is too long keeps its first width characters, not its last.
  if (s.size() >= width) return s.substr(0, width);
  return std::string(width - s.size(), ' ') + s;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "gdltest.XXXXXX").string();
  // mkdtemp creates the directory and overwrites the X's in tmpl with the chosen letters, which is
  // why tmpl must be writable.
  char* p = mkdtemp(tmpl.data());
  path_ = p ? p : tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
  std::string p = path_ + "/" + name;
  writeFile(p, bytes);
  return p;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  // Binary mode keeps the line ends and record bytes exactly as given.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

std::string readFile(const std::string& path) {
  // A file that can't be opened yields an empty string, the same as an empty file.
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace gdltest
