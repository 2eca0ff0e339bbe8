/*
 * Builds a keyed-record file in memory. keyFile() writes the header and then the tuples into one
 * KeyBytes, which wraps each unit in the chosen padding and appends it. The chunk sizes in KeyFile
 * are both stored in the information record and used to split the data, so the two agree for sizes
 * of at least 1.
 */
#include "support/keywriter.h"

#include <algorithm>
#include <cstring>

namespace gdltest {

KeyBytes& KeyBytes::unit(std::string_view bytes) {
  std::string pad;
  // With padding 4 an 8-byte key is written as 8, key, 8, or 16 bytes in all; other paddings are
  // zero bytes.
  if (padding_ == 4)
    pad = i32(static_cast<int32_t>(bytes.size()));
  else
    pad.assign(static_cast<size_t>(padding_), '\0');
  b_ += pad;
  b_.append(bytes.data(), bytes.size());
  b_ += pad;
  return *this;
}

KeyBytes& KeyBytes::raw(std::string_view bytes) {
  b_.append(bytes.data(), bytes.size());
  return *this;
}

std::string KeyBytes::i32(int32_t v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);  // little-endian host and file
  return s;
}

std::string KeyBytes::f64(double v) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &v, 8);
  return s;
}

namespace {

// Text in chunks of `chunk` bytes; every chunk after the first behind a continuation key.
void chunkedText(KeyBytes& b, const std::string& text, int32_t chunk, std::string_view more) {
  // At least 1, or the loop would never advance.
  size_t n = static_cast<size_t>(std::max(chunk, 1));
  for (size_t at = 0; at < text.size(); at += n) {
    if (at > 0) b.key(more);
    b.unit(text.substr(at, n));
  }
}

}  // namespace

void keyHeader(KeyBytes& b, const KeyFile& f) {
  std::string info(32, ' ');
  // Replaces as many blanks as it inserts, so the text stays 32 bytes long.
  info.replace(16, std::min<size_t>(f.info.size(), 16), f.info.substr(0, 16));
  std::string ints;
  // The chunk sizes sit in the seventh to ninth of ten integers.
  for (int32_t v : {0, 0, 0, 0, 0, 0, f.textChunk, f.intChunk, f.valueChunk, 0}) ints += KeyBytes::i32(v);
  b.key("INFOKEY ").unit(info).unit(ints).unit(std::string(16, '\0'));

  // The title's length comes in its own unit before the text; an empty title writes the 0 and no
  // text.
  b.key("TITLKEY ").unit(KeyBytes::i32(static_cast<int32_t>(f.title.size())));
  chunkedText(b, f.title, f.textChunk, "TITLCKEY");

  b.key("HEADINFK").unit(std::string(8, '\0')).unit(KeyBytes::i32(static_cast<int32_t>(f.names.size())));
  std::vector<int32_t> pairs;
  std::string names;
  for (const auto& [name, flag] : f.names) {
    // Names are joined without separators, so these lengths are what tells them apart. Each name
    // takes two integers: ten names with intChunk 16 give chunks of 16 and 4.
    pairs.push_back(static_cast<int32_t>(name.size()));
    pairs.push_back(flag);
    names += name;
  }
  size_t n = static_cast<size_t>(std::max(f.intChunk, 1));
  for (size_t at = 0; at < pairs.size(); at += n) {
    if (at > 0) b.key("HEADINCK");
    std::string chunk;
    for (size_t i = at; i < std::min(pairs.size(), at + n); ++i) chunk += KeyBytes::i32(pairs[i]);
    b.unit(chunk);
  }
  // Every names chunk sits behind a key: the first behind "HEADKEY ".
  size_t t = static_cast<size_t>(std::max(f.textChunk, 1));
  for (size_t at = 0; at < names.size(); at += t) b.key(at == 0 ? "HEADKEY " : "HEADCKEY").unit(names.substr(at, t));
}

void keyTuple(KeyBytes& b, const KeyFile& f, const std::vector<double>& values) {
  b.key("TUPLEKEY");
  size_t n = static_cast<size_t>(std::max(f.valueChunk, 1));
  // Twenty values with valueChunk 16 give the key, a zero field, 16 values, the continuation key
  // and 4 values. An empty tuple leaves only the key.
  for (size_t at = 0; at < values.size(); at += n) {
    // The 8-byte field before each chunk; continuation chunks carry their key in it.
    b.unit(at == 0 ? std::string(8, '\0') : std::string("TUPLECKE"));
    std::string chunk;
    for (size_t i = at; i < std::min(values.size(), at + n); ++i) chunk += KeyBytes::f64(values[i]);
    b.unit(chunk);
  }
}

std::string keyFile(const KeyFile& f) {
  KeyBytes b(f.padding);
  keyHeader(b, f);
  for (const auto& t : f.tuples) keyTuple(b, f, t);
  return b.str();
}

}  // namespace gdltest
