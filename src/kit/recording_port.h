// A port that records every call as a line of text ("moveto 1 2"), keeps the
// state and current point like a real port, and draws nothing. For tests.
#pragma once

#include <string>
#include <vector>

#include "kit/port.h"

namespace kit {

class RecordingPort : public Port {
 public:
  explicit RecordingPort(Rect bounds = Rect{0, 0, 1000, 1000});

  // The calls so far, one per line, numbers printed with up to 6 significant digits:
  //   save, restore, color #rrggbb, linewidth w, dash [a b] o, font family size,
  //   function copy|xor, translate x y, rotate a, newpath, moveto x y, lineto x y,
  //   arc cx cy r a0 a1, closepath, stroke, fill, strokerect x y w h,
  //   fillrect x y w h, cliprect x y w h, show "t", text x y "t",
  //   textrect x y w h align "t", textrot x y a "t", image x y w h,
  //   polyline n x0 y0 xn yn
  const std::vector<std::string>& calls() const { return calls_; }
  std::string text() const;  // the calls joined by newlines
  void clear() { calls_.clear(); }
  // The number of strokes and fills so far.
  int strokes() const { return strokes_; }

  // The convenience overloads of Port stay visible.
  using Port::clipRect;
  using Port::fillRect;
  using Port::polyline;
  using Port::strokeRect;

  void save() override;
  void restore() override;
  void setColor(Color c) override;
  Color color() const override { return st_.color; }
  void setLineWidth(double w) override;
  double lineWidth() const override { return st_.width; }
  void setDash(const Dash& d) override;
  Dash dash() const override { return st_.dash; }
  void setFont(const Font& f) override;
  Font font() const override { return st_.font; }
  void setFunction(DrawFunction f) override;
  DrawFunction function() const override { return st_.function; }
  void translate(double dx, double dy) override;
  void rotate(double degrees) override;
  void newPath() override;
  void moveTo(double x, double y) override;
  void lineTo(double x, double y) override;
  void arc(double cx, double cy, double r, double a0, double a1) override;
  void closePath() override;
  void stroke() override;
  void fill() override;
  bool currentPoint(double& x, double& y) const override;
  void strokeRect(double x, double y, double w, double h) override;
  void fillRect(double x, double y, double w, double h) override;
  void clipRect(double x, double y, double w, double h) override;
  void showText(const std::string& text) override;
  void drawText(double x, double y, const std::string& text) override;
  void drawTextInRect(const Rect& r, const std::string& text, Align align) override;
  void drawTextRotated(double x, double y, double degrees, const std::string& text) override;
  void drawImage(const Image& img, double x, double y) override;
  void polyline(const PointF* pts, std::size_t n) override;
  Rect bounds() const override { return bounds_; }

 private:
  using St = PortStyle;
  void add(std::string line) { calls_.push_back(std::move(line)); }
  Rect bounds_;
  St st_;
  std::vector<St> stack_;
  std::vector<std::string> calls_;
  bool hasPoint_ = false;
  double px_ = 0, py_ = 0;  // current point
  double sx_ = 0, sy_ = 0;  // start of the current subpath
  int strokes_ = 0;
};

}  // namespace kit
