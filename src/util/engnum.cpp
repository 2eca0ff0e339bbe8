/*
 * Turns typed number texts into doubles and integers, and doubles back into text, without the
 * locale. convTextToNumber trims the text, finds where the number ends, takes a scale from
 * convSuffixScale and leaves the number itself to parseDouble. The functions share no state: a
 * status or a bool reports failure, and the texts are views into the caller's characters, so
 * reading copies nothing.
 */
#include "util/engnum.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

double convSuffixScale(std::string_view text, int& status) {
  status = 0;
  if (text.empty()) return 0;
  const char a = lower(text[0]);
  const char b = text.size() > 1 ? lower(text[1]) : '\0';
  double scale = 0;
  switch (a) {
    case 't':
      scale = 1e12;
      break;
    case 'g':
      scale = 1e9;
      break;
    case 'x':
      scale = 1e6;
      break;
    case 'k':
      scale = 1e3;
      break;
    case 'm':
      // The second letter splits the m suffixes: "3meg" is 3 times 1e6, "3mil" 3 times 2.54e-5,
      // and "3m" or "3mA" 3 times 1e-3. Case is already folded, so "3M" is also 3e-3.
      scale = b == 'e' ? 1e6 : b == 'i' ? 2.54e-5 : 1e-3;
      break;
    case 'u':
      scale = 1e-6;
      break;
    case 'n':
      scale = 1e-9;
      break;
    case 'p':
      scale = 1e-12;
      break;
    case 'f':
      scale = b == 't' ? 0.305 : 1e-15;
      break;
    // A value in decibels is already the number the user means.
    case 'd':
      if (b != 'b') return 0;
      scale = 1;
      break;
    default:
      return 0;
  }
  status = 1;
  return scale;
}

bool parseDouble(std::string_view text, double& out) {
  // A leading plus reads as strtod reads it; from_chars alone refuses it.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Only one sign may stand: without this test from_chars would take the minus left over from
    // "+-5" and read -5.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return false;
  }
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  double v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), end, v, std::chars_format::general);
  // The number must fill the whole text, so "12x" fails, as does a value outside the range of
  // double; out is written only on success.
  if (ec != std::errc() || ptr != end) return false;
  out = v;
  return true;
}

bool parseInt(std::string_view text, long long& out) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return false;
  }
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  long long v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || ptr != end) return false;
  out = v;
  return true;
}

// For "4.7u" the scan stops at the u with i = 3, so the answer is 4.7 times 1e-6 and used is 3,
// counted from the first character that is not blank.
double convTextToNumber(std::string_view text, int& status, std::size_t* used) {
  status = 0;
  if (used) *used = 0;
  text = trim(text);
  std::size_t i = 0;
  // First stretch: digits, full stops and minus signs.
  int stops = 0, minus = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.')
      ++stops;
    else if (c == '-')
      ++minus;
    else if (!isDigit(c))
      break;
  }
  if (stops > 1 || minus > 1) return 0;
  // Second stretch: the exponent (lower-case e only) and its sign.
  const std::size_t secondStart = i;
  stops = 0;
  int signs = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.')
      ++stops;
    else if (c == '-' || c == '+')
      ++signs;
    else if (!isDigit(c) && c != 'e')
      break;
  }
  if (stops > 1 || signs > 1) return 0;
  // A suffix is looked up only when the second stretch is empty. A capital E does not enter that
  // stretch, so "1E3" goes to the suffix lookup, which refuses it, and the conversion fails.
  const bool secondUsed = i > secondStart;
  double scale = 1;
  if (i < text.size() && !secondUsed) {
    int s = 0;
    scale = convSuffixScale(text.substr(i), s);
    if (!s) return 0;
  }
  double mantissa = 0;
  if (!parseDouble(text.substr(0, i), mantissa)) return 0;
  status = 1;
  if (used) *used = i;
  return mantissa * scale;
}

std::string formatDouble(double value) {
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return {};
  return std::string(buf, ptr);
}

std::string formatDoubleG(double value) {
  // A NaN compares false with everything, so its sign has to come from signbit, not from value <
  // 0.
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // %g: precision 6; exponent form when the exponent is below -4 or at least 6; no trailing zeros.
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
  if (ec != std::errc()) return {};
  return std::string(buf, ptr);
}
