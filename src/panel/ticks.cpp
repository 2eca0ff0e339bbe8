/*
 * Turns axis values into rounded steps, label texts and tick counts. Most of it rests on splitting
 * a number into a power of ten and a factor from 1 up to 10; the engineering split then moves the
 * exponent down to a multiple of 3, and both the label formatter and the precision rule use it.
 * The text metrics at the end come either from a font or from fixed sizes. No state is shared
 * between calls.
 */
#include "panel/ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// printf into a string of any length (the pinned C locale prints the point).
template <class... A>
std::string format(const char* fmt, A... args) {
  // The first pass only measures. The second also writes a terminating zero, hence the extra byte
  // that the last resize drops.
  int n = std::snprintf(nullptr, 0, fmt, args...);
  if (n <= 0) return {};
  std::string s(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(s.data(), s.size(), fmt, args...);
  s.resize(static_cast<std::size_t>(n));
  return s;
}

// Trailing zeros of a fixed text, then a trailing point.
void stripFixed(std::string& s) {
  // Without a point the zeros are part of the number: "100" must not become "1".
  if (s.find('.') == std::string::npos) return;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
}

// The zeros right before the exponent letter, keeping one digit after the point.
void stripBeforeExponent(std::string& s) {
  std::size_t point = s.find('.');
  if (point == std::string::npos) return;
  std::size_t e = s.find_first_of("eE", point);
  if (e == std::string::npos) return;
  // "1.500e+03" becomes "1.5e+03" and "2.000e+03" becomes "2.0e+03", as the loop stops one digit
  // after the point.
  std::size_t z = e;
  while (z > point + 2 && s[z - 1] == '0') --z;
  s.erase(z, e - z);
}

const char* letterOf(int exponent) {
  switch (exponent) {
    case -15:
      return "f";
    case -12:
      return "p";
    case -9:
      return "n";
    case -6:
      return "u";
    case -3:
      return "m";
    case 0:
      return "";
    case 3:
      return "k";
    case 6:
      return "x";
    case 9:
      return "g";
    case 12:
      return "t";
    // Null tells the caller to write the exponent in digits, so 1.5e15 reads "1.5e+15".
    default:
      return nullptr;
  }
}

}  // namespace

// For 23 the power is 10 and the factor 2.3: mode 1 gives 20, mode 0 gives 50.
double axisNiceNumber(double x, int mode) {
  if (x == 0 || !std::isfinite(x)) return 0;
  double sign = x < 0 ? -1 : 1;
  double ax = std::fabs(x);
  double e = std::floor(std::log10(ax));
  double p = std::pow(10.0, e);
  double f = ax / p;
  double nice;
  if (mode == 1)
    nice = f < 3 ? 2 : f < 7 ? 5 : 10;
  else
    nice = f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10;
  return sign * nice * p;
}

double axisRatio(double a, double b, double c, double d) {
  double den = c - d;
  if (den == 0 || !std::isfinite(den)) return 1;
  double r = (a - b) / den;
  // Neither 0 nor a non-finite number gets out, so the result can be used as a divisor.
  if (r == 0 || !std::isfinite(r)) return 1;
  return r;
}

void axisEngineering(double value, double* mantissa, int* exponent) {
  double a = std::fabs(value);
  if (a == 0 || !std::isfinite(a)) {
    *mantissa = a == 0 ? 0 : a;
    *exponent = 0;
    return;
  }
  int e = static_cast<int>(std::floor(std::log10(a)));
  double m = a / std::pow(10.0, e);
  // pow of a large negative exponent underflows; go through two steps then.
  if (!std::isfinite(m)) m = a / std::pow(10.0, e / 2) / std::pow(10.0, e - e / 2);
  // The remainder takes the sign of e, so 1 pairs with -2 and 2 with -1. 47000 is 4.7 and 4,
  // giving 47 and 3; 0.00047 is 4.7 and -4, giving 470 and -6.
  switch (e % 3) {
    case 1:
    case -2:
      m *= 10;
      e -= 1;
      break;
    case 2:
    case -1:
      m *= 100;
      e -= 2;
      break;
    default:
      break;
  }
  *mantissa = m;
  *exponent = e;
}

std::string axisFormatLabel(double value, int format, int precision, bool ordinary) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // printf treats a negative precision as if none was given and would print six digits.
  precision = std::clamp(precision, 0, 30);
  switch (format) {
    case pnlLabelFixed: {
      // The parameter named format hides the helper, so the call needs the leading colons.
      std::string s = ordinary ? ::format("%.*f", precision, value) : ::format("%f", value);
      stripFixed(s);
      return s;
    }
    case pnlLabelExponent: {
      std::string s = ordinary ? ::format("%.*e", precision, value) : ::format("%e", value);
      stripBeforeExponent(s);
      return s;
    }
    case pnlLabelEngExponent:
    case pnlLabelEngLetters:
    default: {
      double m;
      int e;
      axisEngineering(value, &m, &e);
      // The split works on the absolute value, so the sign is put back here.
      if (value < 0) m = -m;
      std::string s = ordinary ? ::format("%.*f", precision, m) : ::format("%f", m);
      if (format == pnlLabelEngExponent) {
        s += ::format("e%+0.2d", e);
        stripBeforeExponent(s);
        return s;
      }
      stripFixed(s);
      if (s == "-0") s = "0";
      if (const char* letter = letterOf(e))
        s += letter;
      else
        s += ::format("e%+0.2d", e);
      return s;
    }
  }
}

int axisLabelPrecision(double step, double largestTick, int format) {
  if (!(step > 0) || !std::isfinite(step)) return 2;
  // A step of 0.002 gives 3 digits; steps of 1 and more give 0 or less, which the lower bound
  // lifts to 2.
  int digits = -static_cast<int>(std::floor(std::log10(step)));
  int p = std::min(8, std::max(2, digits));
  if (format == pnlLabelFixed || format == pnlLabelExponent) return p;
  // The engineering formats print the mantissa: what it needs is the step's digits
  // below the largest tick's unit.
  double m;
  int e;
  axisEngineering(largestTick, &m, &e);
  if (largestTick == 0 || !std::isfinite(largestTick)) return p;
  // With step 0.002 and largest tick 1500 the exponent is 3, so 3 + 3 = 6 digits are needed to
  // tell 1.500k from 1.500002k.
  int need = digits + e;
  if (need > p) p = std::min(15, need);
  return p;
}

int axisMinorTickCount(double length, unsigned previousTicks, bool degenerate) {
  if (previousTicks == 0) return 0;
  long x = 1;
  if (!degenerate && length > 0) x = static_cast<long>(length / previousTicks / 8.0);
  // Leaves before the logarithm below would see a zero.
  if (x <= 0) return -1;
  double p = std::pow(10.0, std::floor(std::log10(static_cast<double>(x))));
  double f = x / p;
  double nice = f < 3 ? 2 : f < 7 ? 5 : 10;
  int e = static_cast<int>(nice * p);
  // 600 pixels and 5 ticks give x = 15, rounded to 20, capped at 10, so 9 minor ticks; 200 pixels
  // give x = 5 and so 4.
  return std::min(e, 10) - 1;
}

namespace {

// Holds its own Font, so the pointer from font() stays good as long as the metrics live.
class FontMetrics : public pnlTextMetrics {
 public:
  explicit FontMetrics(kit::Font f) : font_(std::move(f)) {}
  int lineHeight() const override { return static_cast<int>(std::lround(font_.lineHeight())); }
  int textWidth(const std::string& text) const override { return static_cast<int>(std::lround(font_.textWidth(text))); }
  const kit::Font* font() const override { return &font_; }

 private:
  kit::Font font_;
};

class FixedMetrics : public pnlTextMetrics {
 public:
  FixedMetrics(int w, int h) : w_(w), h_(h) {}
  int lineHeight() const override { return h_; }
  // Counts bytes, so a two-byte UTF-8 character is two characters wide.
  int textWidth(const std::string& text) const override { return w_ * static_cast<int>(text.size()); }

 private:
  int w_, h_;
};

}  // namespace

std::shared_ptr<const pnlTextMetrics> pnlFontMetrics(const kit::Font& font) {
  return std::make_shared<FontMetrics>(font);
}

std::shared_ptr<const pnlTextMetrics> pnlFixedMetrics(int charWidth, int lineHeight) {
  return std::make_shared<FixedMetrics>(charWidth, lineHeight);
}
