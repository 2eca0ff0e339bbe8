// kit::Port: the immediate-mode, PostScript-like drawing port.
//
// All coordinates are kit coordinates (y up) in the port's user space, which
// translate() and rotate() change. Angles are degrees, counter-clockwise.
// The state (colour, line width, dash, font, function, clip, transform) is
// saved and restored as a stack. Implementations: the image port (screen items'
// backing images and offscreen pictures, kit/image_port.h), the recording port
// (tests, kit/recording_port.h); PostScript and printer ports derive from it too.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "kit/font.h"
#include "kit/geometry.h"
#include "kit/image.h"

namespace kit {

// A dash pattern: dash and gap lengths repeated along the line from `offset`;
// no elements is a solid line. Lengths must be > 0 (a pattern with an element
// <= 0 is drawn solid); an odd count repeats as in PostScript.
struct Dash {
  std::vector<double> pattern;
  double offset = 0;
  bool solid() const { return pattern.empty(); }
  friend bool operator==(const Dash&, const Dash&) = default;
};

enum class DrawFunction { Copy, Xor };

// The drawing state a port saves and restores: what its ports keep of it the same way.
struct PortStyle {
  Color color = colors::black;
  double width = 0;
  Dash dash;
  Font font;
  DrawFunction function = DrawFunction::Copy;
};

// Text placement inside a rectangle.
enum class Align { Left = 1, HCenter = 2, Right = 4, Bottom = 8, VCenter = 16, Top = 32, Center = HCenter | VCenter };
inline Align operator|(Align a, Align b) { return static_cast<Align>(static_cast<int>(a) | static_cast<int>(b)); }
inline bool has(Align a, Align bit) { return (static_cast<int>(a) & static_cast<int>(bit)) != 0; }

class Port {
 public:
  virtual ~Port() = default;

  // State.
  virtual void save() = 0;
  virtual void restore() = 0;  // unbalanced restore is ignored
  virtual void setColor(Color c) = 0;
  virtual Color color() const = 0;
  virtual void setLineWidth(double w) = 0;  // 0 = hairline
  virtual double lineWidth() const = 0;
  virtual void setDash(const Dash& d) = 0;
  void setSolid() { setDash(Dash{}); }
  virtual Dash dash() const = 0;
  virtual void setFont(const Font& f) = 0;
  virtual Font font() const = 0;
  virtual void setFunction(DrawFunction f) = 0;
  virtual DrawFunction function() const = 0;

  // Transform of user space.
  virtual void translate(double dx, double dy) = 0;
  virtual void rotate(double degrees) = 0;

  // Path.
  virtual void newPath() = 0;
  virtual void moveTo(double x, double y) = 0;
  virtual void lineTo(double x, double y) = 0;
  // A circular arc around (cx, cy) from angle a0 to a1 (counter-clockwise);
  // a line joins the current point to the arc's start when there is one.
  virtual void arc(double cx, double cy, double r, double a0, double a1) = 0;
  virtual void closePath() = 0;
  virtual void stroke() = 0;  // draws and clears the path; the current point stays
  virtual void fill() = 0;    // fills and clears the path
  // The current point; false when there is none.
  virtual bool currentPoint(double& x, double& y) const = 0;

  // Rectangles (lower-left corner, width, height).
  virtual void strokeRect(double x, double y, double w, double h) = 0;
  virtual void fillRect(double x, double y, double w, double h) = 0;
  void strokeRect(const Rect& r) { strokeRect(r.x, r.y, r.width, r.height); }
  void fillRect(const Rect& r) { fillRect(r.x, r.y, r.width, r.height); }
  // Intersects the clip with the rectangle (in user space).
  virtual void clipRect(double x, double y, double w, double h) = 0;
  void clipRect(const Rect& r) { clipRect(r.x, r.y, r.width, r.height); }

  // Text. The base line starts at the point given (or the current point);
  // showText moves the current point to the end of the text.
  virtual void showText(const std::string& text) = 0;
  virtual void drawText(double x, double y, const std::string& text) = 0;
  virtual void drawTextInRect(const Rect& r, const std::string& text, Align align) = 0;
  virtual void drawTextRotated(double x, double y, double degrees, const std::string& text) = 0;

  // An image with its lower-left corner at (x, y); masked pixels are not drawn.
  virtual void drawImage(const Image& img, double x, double y) = 0;

  // A polyline of n points, stroked at once with the current state (a long
  // curve in one call). Clears the path; the current point becomes the last point.
  virtual void polyline(const PointF* pts, std::size_t n) = 0;
  void polyline(const std::vector<PointF>& pts) { polyline(pts.data(), pts.size()); }

  // The drawable area in device units (kit coordinates, origin 0, 0).
  virtual Rect bounds() const = 0;
};

// A new image of `size` drawn by `draw` through a port (kit coordinates, y
// up; a mask image starts transparent, another white). Pixels are drawn by
// the GUI half: the null image while no kit App runs.
Image paintImage(Size size, bool mask, const std::function<void(Port&)>& draw);

}  // namespace kit
