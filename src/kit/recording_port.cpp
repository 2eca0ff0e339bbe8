/*
 * Turns each drawing call into a line of text appended to one list, and keeps just enough state to
 * answer queries about style and current point. The setters change the style that save and restore
 * keep on a stack, while the path calls track the current point and the start of the subpath.
 * Coordinates are logged as the caller passed them: translate and rotate add their line but change
 * neither the tracked point nor later numbers.
 */
#include "kit/recording_port.h"

#include <cmath>
#include <cstdio>

#include "kit/json.h"

namespace kit {

namespace {
// Six significant digits hide rounding noise: 0.1 gives "0.1" and 1234567 gives "1.23457e+06". The
// longest results, such as "-1.23457e-308", fit well inside the buffer.
std::string num(double v) {
  char buf[32];
  if (v == 0) v = 0;  // no "-0"
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}
// Puts a space before each number, so the result can follow a command word directly.
std::string nums(std::initializer_list<double> vs) {
  std::string s;
  for (double v : vs) s += " " + num(v);
  return s;
}
}  // namespace

RecordingPort::RecordingPort(Rect bounds) : bounds_(bounds) {}

std::string RecordingPort::text() const {
  std::string s;
  for (const auto& c : calls_) s += c + "\n";
  return s;
}

void RecordingPort::save() {
  stack_.push_back(st_);
  add("save");
}

// An unmatched restore is still logged but leaves the style alone. The current point is kept
// outside the style, so it is not rolled back.
void RecordingPort::restore() {
  add("restore");
  if (stack_.empty()) return;
  st_ = stack_.back();
  stack_.pop_back();
}

void RecordingPort::setColor(Color c) {
  st_.color = c;
  add("color " + c.name());
}

void RecordingPort::setLineWidth(double w) {
  st_.width = w;
  add("linewidth" + nums({w}));
}

void RecordingPort::setDash(const Dash& d) {
  st_.dash = d;
  std::string s = "dash [";
  // The separator precedes all but the first number: pattern {3, 1} with offset 0 gives "dash [3
  // 1] 0", and an empty pattern gives "dash [] 0".
  for (std::size_t i = 0; i < d.pattern.size(); ++i) s += (i ? " " : "") + num(d.pattern[i]);
  add(s + "]" + nums({d.offset}));
}

void RecordingPort::setFont(const Font& f) {
  st_.font = f;
  add("font " + f.family() + nums({f.size()}));
}

void RecordingPort::setFunction(DrawFunction f) {
  st_.function = f;
  add(f == DrawFunction::Xor ? "function xor" : "function copy");
}

void RecordingPort::translate(double dx, double dy) { add("translate" + nums({dx, dy})); }
void RecordingPort::rotate(double degrees) { add("rotate" + nums({degrees})); }

void RecordingPort::newPath() {
  hasPoint_ = false;
  add("newpath");
}

void RecordingPort::moveTo(double x, double y) {
  px_ = sx_ = x;
  py_ = sy_ = y;
  hasPoint_ = true;
  add("moveto" + nums({x, y}));
}

void RecordingPort::lineTo(double x, double y) {
  px_ = x;
  py_ = y;
  // With no current point the line's end also becomes the subpath start, so a later closePath has
  // somewhere to return to.
  if (!hasPoint_) {
    sx_ = x;
    sy_ = y;
  }
  hasPoint_ = true;
  add("lineto" + nums({x, y}));
}

void RecordingPort::arc(double cx, double cy, double r, double a0, double a1) {
  constexpr double kRad = 3.14159265358979323846 / 180.0;
  // Angles are in degrees. The arc's first point becomes the subpath start only when no point
  // exists yet; otherwise the earlier start is kept.
  if (!hasPoint_) {
    sx_ = cx + r * std::cos(a0 * kRad);
    sy_ = cy + r * std::sin(a0 * kRad);
  }
  px_ = cx + r * std::cos(a1 * kRad);
  py_ = cy + r * std::sin(a1 * kRad);
  hasPoint_ = true;
  add("arc" + nums({cx, cy, r, a0, a1}));
}

void RecordingPort::closePath() {
  px_ = sx_;
  py_ = sy_;
  add("closepath");
}

void RecordingPort::stroke() {
  ++strokes_;
  add("stroke");
}

void RecordingPort::fill() {
  ++strokes_;
  hasPoint_ = false;
  add("fill");
}

bool RecordingPort::currentPoint(double& x, double& y) const {
  if (!hasPoint_) return false;
  x = px_;
  y = py_;
  return true;
}

void RecordingPort::strokeRect(double x, double y, double w, double h) {
  ++strokes_;
  add("strokerect" + nums({x, y, w, h}));
}

void RecordingPort::fillRect(double x, double y, double w, double h) {
  ++strokes_;
  add("fillrect" + nums({x, y, w, h}));
}

void RecordingPort::clipRect(double x, double y, double w, double h) { add("cliprect" + nums({x, y, w, h})); }

void RecordingPort::showText(const std::string& text) {
  add("show " + json::quote(text));
  // Text moves the point only along x, by its width in the current font.
  if (hasPoint_) px_ += st_.font.textWidth(text);
}

void RecordingPort::drawText(double x, double y, const std::string& text) {
  add("text" + nums({x, y}) + " " + json::quote(text));
}

void RecordingPort::drawTextInRect(const Rect& r, const std::string& text, Align align) {
  add("textrect" +
      nums({static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.width),
            static_cast<double>(r.height), static_cast<double>(static_cast<int>(align))}) +
      " " + json::quote(text));
}

void RecordingPort::drawTextRotated(double x, double y, double degrees, const std::string& text) {
  add("textrot" + nums({x, y, degrees}) + " " + json::quote(text));
}

void RecordingPort::drawImage(const Image& img, double x, double y) {
  add("image" + nums({x, y, static_cast<double>(img.width()), static_cast<double>(img.height())}));
}

void RecordingPort::polyline(const PointF* pts, std::size_t n) {
  ++strokes_;
  std::string s = "polyline " + std::to_string(n);
  // Only the count and the two end points are logged: (0,0), (5,5), (9,0) gives "polyline 3 0 0 9
  // 0". With n of 0, pts is not read.
  if (n > 0) s += nums({pts[0].x, pts[0].y, pts[n - 1].x, pts[n - 1].y});
  add(s);
  if (n > 0) {
    px_ = pts[n - 1].x;
    py_ = pts[n - 1].y;
    hasPoint_ = true;
  }
}

}  // namespace kit
