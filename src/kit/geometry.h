// Geometry and colour of the platform layer.
//
// Kit coordinates: origin at the lower left, y grows upward, units are pixels
// on screen and points when printing. A rectangle's (x, y) is its lower-left
// corner. The one conversion to top-left device coordinates is Flip below;
// every Qt call site in the layer goes through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kit {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct PointF {
  double x = 0;
  double y = 0;
  friend bool operator==(const PointF&, const PointF&) = default;
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int x = 0;  // left edge
  int y = 0;  // bottom edge
  int width = 0;
  int height = 0;

  int left() const { return x; }
  int bottom() const { return y; }
  int right() const { return x + width; }  // exclusive
  int top() const { return y + height; }   // exclusive
  bool empty() const { return width <= 0 || height <= 0; }
  bool contains(Point p) const { return p.x >= x && p.x < right() && p.y >= y && p.y < top(); }
  bool contains(int px, int py) const { return contains(Point{px, py}); }
  Rect inset(int d) const { return Rect{x + d, y + d, width - 2 * d, height - 2 * d}; }
  Rect moved(int dx, int dy) const { return Rect{x + dx, y + dy, width, height}; }
  Rect intersected(const Rect& o) const;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The single conversion between kit (y up) and device (y down) coordinates
// inside an area `height` units tall. Each mapping is its own inverse.
struct Flip {
  int height = 0;

  // A continuous coordinate (drawing): device y = height - y.
  double y(double v) const { return height - v; }
  // A pixel index (pointer positions, pixel access): row r covers [r, r+1).
  int pixel(int v) const { return height - 1 - v; }
  // A rectangle: its bottom edge y becomes the device top edge.
  int rectY(int v, int h) const { return height - (v + h); }
  Rect rect(const Rect& r) const { return Rect{r.x, rectY(r.y, r.height), r.width, r.height}; }
};

// 8-bit RGB colour with alpha. The kit's "no colour" is std::optional<Color>.
struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;

  static Color rgb(int r, int g, int b, int a = 255);
  // "#rrggbb", "#rrggbbaa" or a basic name ("black", "white", "red", ...).
  static std::optional<Color> parse(const std::string& text);
  std::string name() const;  // "#rrggbb" (or "#rrggbbaa" when not opaque)
  // Red, green and blue equal (alpha ignored), as colour comparison in the system means.
  bool sameRgb(const Color& o) const { return r == o.r && g == o.g && b == o.b; }
  friend bool operator==(const Color&, const Color&) = default;
};

namespace colors {
inline constexpr Color black{0, 0, 0, 255};
inline constexpr Color white{255, 255, 255, 255};
inline constexpr Color red{255, 0, 0, 255};
inline constexpr Color green{0, 255, 0, 255};
inline constexpr Color blue{0, 0, 255, 255};
}  // namespace colors

}  // namespace kit
