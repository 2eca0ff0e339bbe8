/*
 * Generates the benchmarks' input files from fixed formulas and a fixed seed, so equal arguments
 * give equal contents. The binary and text writers share one header and one value pattern, which
 * lets a reader's results from either be checked against postValue. The VCD writer derives each
 * signal's kind, name and identifier code from its index, and vcdName repeats that naming for
 * lookups. All of them collect output in memory and write it in large pieces.
 */
#include "support/benchfiles.h"

#include <cstdio>
#include <vector>

namespace benchfiles {

namespace {

// TIME comes first, then the signals: 201 values per point.
constexpr int kValues = kPostSignals + 1;

// Cuts or pads to exactly w characters; the header's fields depend on fixed widths.
std::string left(const std::string& s, size_t w) {
  std::string t = s.substr(0, w);
  t.resize(w, ' ');
  return t;
}

std::string header() {
  char counts[32];
  // Gives "0201000000000000", 16 characters with the value count in the first four.
  std::snprintf(counts, sizeof counts, "%04d000000000000", kValues);
  std::string h = counts;
  h += "9601    " + left("bench", 64) + left("2026-01-01 00:00", 24) + std::string(72, ' ') + "   0" +
       std::string(76, ' ');
  for (int k = 0; k < kValues; ++k) h += left("  1", 8);
  h += "TIME ";
  for (int k = 1; k < kValues; ++k) h += "v(n" + std::to_string(k) + ") ";
  h += "$&%#    ";
  return h;
}

void put32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

std::string code(int i) {
  // Identifier codes of one to three printable characters.
  std::string s;
  // Writes i in base 94, lowest digit first: 0 gives one character, 94 gives two. The do-while is
  // needed so that 0 still yields a character. The 1000 signals need at most two.
  do {
    s += static_cast<char>('!' + i % 94);
    i /= 94;
  } while (i > 0);
  return s;
}

// A xorshift step that updates the caller's state. The state must not be zero, because zero would
// only ever produce zero.
uint64_t rng(uint64_t& s) {
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  return s;
}

// Signals 0 to 299 are bits and 300 to 899 buses; the rest up to kVcdSignals are reals. The
// declarations, the changes and vcdName all split the index this way.
constexpr int kBits = 300;
constexpr int kBuses = 600;
constexpr int kBusWidth = 136;

}  // namespace

// Point 9 of signal 150 gives 1500 % 1000 = 500, hence 0.5. The product is formed in 64 bits, so
// large point numbers do not overflow.
float postValue(int64_t point, int signal) { return static_cast<float>((point * signal + signal) % 1000) * 0.001f; }

int64_t postBinary(const std::string& path, int64_t megabytes) {
  // A point takes 201 * 4 = 804 bytes, so 1 MB gives 1304 points; header and framing come on top.
  return postBinaryPoints(path, megabytes * 1024 * 1024 / (kValues * 4));
}

int64_t postBinaryPoints(const std::string& path, int64_t points) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::string rec;
  std::string h = header();
  // The byte count stands both before and after the header text, the same framing as the data
  // records below.
  put32(rec, 4), put32(rec, 0), put32(rec, 4), put32(rec, static_cast<uint32_t>(h.size()));
  rec += h;
  put32(rec, static_cast<uint32_t>(h.size()));
  std::fwrite(rec.data(), 1, rec.size(), f);
  // Records of 8192 bytes, as simulators write them.
  std::vector<float> body;
  body.reserve(2048);
  std::string out;
  auto flush = [&]() {
    out.clear();
    uint32_t n = static_cast<uint32_t>(body.size() * 4);
    put32(out, 4), put32(out, n / 4), put32(out, 4), put32(out, n);
    out.append(reinterpret_cast<const char*>(body.data()), n);
    put32(out, n);
    std::fwrite(out.data(), 1, out.size(), f);
    body.clear();
  };
  // Goes one pass beyond the last point to add a single 1e31, then leaves the inner loop. Records
  // fill regardless of point boundaries: 2048 values hold 10 points and the first 38 values of the
  // next.
  for (int64_t p = 0; p <= points; ++p) {
    for (int s = 0; s < kValues; ++s) {
      float v = p == points ? (s == 0 ? 1e31f : 0) : s == 0 ? static_cast<float>(p * 1e-9) : postValue(p, s);
      body.push_back(v);
      if (body.size() == 2048) flush();
      if (p == points) break;
    }
  }
  if (!body.empty()) flush();
  // The point count is returned only if closing succeeds, since buffered data may reach the disk
  // only then.
  return std::fclose(f) == 0 ? points : 0;
}

bool postText(const std::string& path, int64_t points) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::string h = header();
  std::string out;
  for (size_t at = 0; at < h.size(); at += 80) out += h.substr(at, 80) + "\n";
  std::fwrite(out.data(), 1, out.size(), f);
  // The values repeat among 1000 steps, so their texts are formatted once and looked up with the
  // same index formula as postValue. Entry 500 is " 5.0000E-01", 11 characters wide.
  std::vector<std::string> table(1000);
  char b[32];
  for (int k = 0; k < 1000; ++k) {
    std::snprintf(b, sizeof b, "%11.4E", k * 0.001);
    table[k] = b;
  }
  out.clear();
  int col = 0;
  // Takes exactly 11 characters and breaks the line after every seventh field. The column carries
  // on from one point to the next, so points do not start on new lines.
  auto field = [&](const char* s) {
    out.append(s, 11);
    if (++col == 7) {
      out += '\n';
      col = 0;
    }
  };
  for (int64_t p = 0; p < points; ++p) {
    std::snprintf(b, sizeof b, "%11.4E", p * 1e-9);
    field(b);
    for (int s = 1; s < kValues; ++s) field(table[(p * s + s) % 1000].c_str());
    if (out.size() > (1 << 22)) {
      std::fwrite(out.data(), 1, out.size(), f);
      out.clear();
    }
  }
  field(" 1.0000E+31");
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), f);
  return std::fclose(f) == 0;
}

std::string vcdName(int i) {
  std::string leaf = i < kBits ? "s" : i < kBits + kBuses ? "b" : "r";
  // A bus is named with its bit range, as the reader names it.
  std::string range = i >= kBits && i < kBits + kBuses ? "[" + std::to_string(kBusWidth - 1) + ":0]" : "";
  return "top.m" + std::to_string(i / 100) + "." + leaf + std::to_string(i) + range;
}

bool vcd(const std::string& path, int64_t changes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::string out;
  out.reserve(1 << 24);
  out += "$date today $end\n$version sondrx bench $end\n$timescale 1ps $end\n$scope module top $end\n";
  for (int i = 0; i < kVcdSignals; ++i) {
    // Each signal opens and closes its module scope itself, so m3 appears once for each of its 100
    // signals, always under top.
    out += "$scope module m" + std::to_string(i / 100) + " $end\n";
    if (i < kBits)
      out += "$var wire 1 " + code(i) + " s" + std::to_string(i) + " $end\n";
    else if (i < kBits + kBuses)
      out += "$var reg " + std::to_string(kBusWidth) + " " + code(i) + " b" + std::to_string(i) + " [" +
             std::to_string(kBusWidth - 1) + ":0] $end\n";
    else
      out += "$var real 64 " + code(i) + " r" + std::to_string(i) + " $end\n";
    out += "$upscope $end\n";
  }
  out += "$upscope $end\n$enddefinitions $end\n";
  // Bus values drawn from a pool of random patterns.
  uint64_t seed = 88172645463325252ull;
  std::vector<std::string> patterns(256);
  for (auto& p : patterns)
    for (int k = 0; k < kBusWidth; ++k) p += static_cast<char>('0' + (rng(seed) & 1));
  uint64_t t = 0;
  for (int64_t c = 0; c < changes; ++c) {
    // Ten changes share one time stamp. Each step is 1 to 1000, so times strictly increase, and
    // change 0 already gets a stamp.
    if (c % 10 == 0) {
      t += 1 + rng(seed) % 1000;
      out += "#" + std::to_string(t) + "\n";
    }
    uint64_t r = rng(seed);
    // About 70 % of the changes go to buses, 20 % to bits and 10 % to reals. Signal and value are
    // drawn from other bits of the same random number.
    int kind = static_cast<int>(r % 10);
    if (kind < 7) {
      int s = kBits + static_cast<int>((r >> 8) % kBuses);
      out += "b" + patterns[(r >> 20) & 255] + " " + code(s) + "\n";
    } else if (kind < 9) {
      int s = static_cast<int>((r >> 8) % kBits);
      out += static_cast<char>('0' + ((r >> 30) & 1));
      out += code(s) + "\n";
    } else {
      int s = kBits + kBuses + static_cast<int>((r >> 8) % (kVcdSignals - kBits - kBuses));
      out += "r" + std::to_string(static_cast<double>(r % 100000) / 997.0) + " " + code(s) + "\n";
    }
    // Writing out 4096 bytes early leaves room for the next stamp and change, so the buffer stays
    // within its reserved 16 MB.
    if (out.size() > (1 << 24) - 4096) {
      if (std::fwrite(out.data(), 1, out.size(), f) != out.size()) {
        std::fclose(f);
        return false;
      }
      out.clear();
    }
  }
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // fclose stands first so that the file is closed even when the last write failed.
  return std::fclose(f) == 0 && ok;
}

}  // namespace benchfiles
