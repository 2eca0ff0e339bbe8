// Fixture writer for keyed-record files (GDL_FMT_SDIF).
//
// Every read unit of the file (a key, a field, a chunk) is written behind and before `padding` bytes; padding 4
// writes the unit's length there, as record-oriented writers do. Chunked records follow the chunk sizes of the
// information record: title and name text in chunks of textChunk bytes, head integers in chunks of intChunk,
// tuple values in chunks of valueChunk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gdltest {

struct KeyFile {
  int padding = 0;
  std::string info = "TR";  // placed at bytes 16.. of the 32-byte information text
  int32_t textChunk = 64;
  int32_t intChunk = 16;
  int32_t valueChunk = 16;
  std::string title = "demo";
  std::vector<std::pair<std::string, int32_t>> names;  // (name, flag); flag 0 names an item
  std::vector<std::vector<double>> tuples;             // one point each, the sweep value first
};

class KeyBytes {
 public:
  explicit KeyBytes(int padding = 0) : padding_(padding) {}

  // One padded unit holding bytes.
  KeyBytes& unit(std::string_view bytes);
  KeyBytes& key(std::string_view key8) { return unit(key8); }
  // Unpadded bytes, for damaged files.
  KeyBytes& raw(std::string_view bytes);

  static std::string i32(int32_t v);
  static std::string f64(double v);

  const std::string& str() const { return b_; }

 private:
  int padding_;
  std::string b_;
};

// The whole file: INFOKEY, TITLKEY, HEADINFK (with its names) and one TUPLEKEY per tuple.
std::string keyFile(const KeyFile& f);
// The same, only up to and including the head record.
void keyHeader(KeyBytes& b, const KeyFile& f);
void keyTuple(KeyBytes& b, const KeyFile& f, const std::vector<double>& values);

}  // namespace gdltest
