// Fixture writers: binary record framing and text templates.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace gdltest {

enum class Framing { PlainLE, PlainBE, K };
const char* framingName(Framing f);

// Values in a file's byte order.
struct Bytes {
  bool bigEndian = false;
  std::string data;

  Bytes& i32(int32_t v);
  Bytes& u32(uint32_t v);
  Bytes& f32(float v);
  Bytes& f64(double v);
  Bytes& text(const std::string& s);
  Bytes& padded(const std::string& s, size_t width, char pad = ' ');  // cut or padded
  Bytes& zeros(size_t n);
};

// Writes framed records: plain (16-byte header, body, 4-byte trailer) with the marker
// in either byte order, or the byte-marked framing ("K", pieces of at most 128 bytes).
class RecordWriter {
 public:
  explicit RecordWriter(Framing framing, int32_t marker = 4);
  bool bigEndian() const { return framing_ == Framing::PlainBE; }
  Bytes bytesFor() const { return Bytes{bigEndian(), {}}; }
  // One record. zeroTail: a K record whose length is a multiple of 128 ends with an
  // empty piece (as some writers do).
  RecordWriter& record(const std::string& body, bool zeroTail = false);
  // The K end byte; nothing for plain framing.
  RecordWriter& end();
  const std::string& bytes() const { return out_; }
  // Splits data into records of at most chunk bytes each.
  RecordWriter& records(const std::string& data, size_t chunk);

 private:
  Framing framing_;
  int32_t marker_;
  std::string out_;
};

// The same record bodies in the byte-marked framing: plain little-endian records with
// marker 4 become K records (the bodies as they stand) and the K end byte. Empty when the
// bytes are no plain records.
std::string toKFraming(const std::string& plain);

// Replaces every {{name}} by its value; unknown names stay as they are.
std::string fillTemplate(const std::string& text, const std::map<std::string, std::string>& values);
// LF line ends become CR LF.
std::string withCrlf(const std::string& text);
// Left-justified / right-justified fields.
std::string left(const std::string& s, size_t width);
std::string right(const std::string& s, size_t width);

// A temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes a file in the directory and returns its path.
  std::string write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

bool writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

}  // namespace gdltest
