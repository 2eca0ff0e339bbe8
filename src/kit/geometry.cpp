/*
 * Implements rectangle intersection and the conversion of colours to and from text. Parsing and
 * channel construction meet in Color::rgb, which limits values to a byte, and name() writes a form
 * that parse() reads back to the same colour.
 */
#include "kit/geometry.h"

#include <algorithm>
#include <cstdio>

namespace kit {

Rect Rect::intersected(const Rect& o) const {
  int l = std::max(x, o.x), b = std::max(y, o.y);
  int r = std::min(right(), o.right()), t = std::min(top(), o.top());
  // Right and top are exclusive, so rectangles that merely touch have no overlap. The result then
  // has zero size rather than a negative one.
  if (r <= l || t <= b) return Rect{l, b, 0, 0};
  return Rect{l, b, r - l, t - b};
}

Color Color::rgb(int r, int g, int b, int a) {
  // Clamps before narrowing, so 300 becomes 255 instead of wrapping to 44.
  auto c = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
  return Color{c(r), c(g), c(b), c(a)};
}

static int hexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

std::optional<Color> Color::parse(const std::string& text) {
  if (!text.empty() && text[0] == '#' && (text.size() == 7 || text.size() == 9)) {
    int v[4] = {0, 0, 0, 255};
    // Each pass reads the two digits after index i: "#ff8000" gives 255, 128, 0 and keeps the
    // preset alpha of 255. Nine characters add a fourth pass for alpha.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
      int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      v[i / 2] = hi * 16 + lo;
    }
    return rgb(v[0], v[1], v[2], v[3]);
  }
  static const struct {
    const char* name;
    Color c;
  } named[] = {
      {"black", {0, 0, 0, 255}},      {"white", {255, 255, 255, 255}},     {"red", {255, 0, 0, 255}},
      {"green", {0, 255, 0, 255}},    {"blue", {0, 0, 255, 255}},          {"yellow", {255, 255, 0, 255}},
      {"cyan", {0, 255, 255, 255}},   {"magenta", {255, 0, 255, 255}},     {"gray", {128, 128, 128, 255}},
      {"grey", {128, 128, 128, 255}}, {"lightgray", {211, 211, 211, 255}}, {"darkgray", {64, 64, 64, 255}},
      {"orange", {255, 165, 0, 255}}, {"transparent", {0, 0, 0, 0}},
  };
  // Names match exactly, in lower case only, although hex digits may be in either case.
  for (const auto& n : named)
    if (text == n.name) return n.c;
  return std::nullopt;
}

std::string Color::name() const {
  char buf[16];
  if (a == 255)
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", r, g, b);
  else
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", r, g, b, a);
  return buf;
}

}  // namespace kit
