// A port that draws into a kit::Image (the backing image of a drawing item,
// or an offscreen picture). Pixels are drawn without antialiasing so that an
// exclusive-or figure drawn twice restores every pixel; text is antialiased
// except in exclusive-or mode.
#pragma once

#include <memory>

#include "kit/port.h"

namespace kit {

class ImagePort : public Port {
 public:
  // Draws into `image` (which must outlive the port); the image's mask is kept
  // up to date (drawn pixels become opaque).
  explicit ImagePort(Image& image);
  ~ImagePort() override;
  ImagePort(const ImagePort&) = delete;
  ImagePort& operator=(const ImagePort&) = delete;

  // Ends painting; the port cannot draw afterwards. The destructor does it too.
  void end();
  // Antialiasing of lines and fills (off by default).
  void setAntialias(bool on);
  // Long polylines are drawn through pixel positions (each point rounded to
  // the nearest pixel), merging the points that fall in one pixel column to
  // its first, lowest, highest and last: the pixels of a solid hairline are
  // those of every point drawn. On by default; off draws every point as given.
  void setDecimation(bool on);

  // The convenience overloads of Port stay visible.
  using Port::clipRect;
  using Port::fillRect;
  using Port::polyline;
  using Port::strokeRect;

  void save() override;
  void restore() override;
  void setColor(Color c) override;
  Color color() const override;
  void setLineWidth(double w) override;
  double lineWidth() const override;
  void setDash(const Dash& d) override;
  Dash dash() const override;
  void setFont(const Font& f) override;
  Font font() const override;
  void setFunction(DrawFunction f) override;
  DrawFunction function() const override;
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
  Rect bounds() const override;

  struct Impl;

 private:
  std::unique_ptr<Impl> d_;
};

}  // namespace kit
