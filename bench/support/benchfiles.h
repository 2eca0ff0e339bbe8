// Large result files for the benchmarks, written on the fly (never committed).
#pragma once

#include <cstdint>
#include <string>

namespace benchfiles {

constexpr int kPostSignals = 200;  // post-processing files: TIME and v(n1) .. v(n200)

// A binary post-processing file of about `megabytes` MB: 4-byte reals in records of 8192
// bytes, one sweep. Answers its points (0 when it cannot be written).
int64_t postBinary(const std::string& path, int64_t megabytes);
// The same with a given number of points (at least 1).
int64_t postBinaryPoints(const std::string& path, int64_t points);
// The same points as text (11-character fields, 7 to a line).
bool postText(const std::string& path, int64_t points);
// The value of signal s (1..200) at point p in both files.
float postValue(int64_t point, int signal);

constexpr int kVcdSignals = 1000;  // s0..s299 one bit, b300..b899 136-bit buses, r900..r999 reals
// A VCD file of `changes` value changes (10^7: about 1 GB).
bool vcd(const std::string& path, int64_t changes);
// The hierarchical name of VCD signal i ("top.m3.b345").
std::string vcdName(int i);

}  // namespace benchfiles
