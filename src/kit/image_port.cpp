/*
 * Draws the Port operations into a kit::Image by passing them on to a PainterPort that works
 * through a QPainter. The constructor builds the chain in order: a QImage from beginPaint(), a
 * painter begun on it, then the port bound to that painter and the image's size. end() stops the
 * painter, hands the image to endPaint() and unbinds the port; the destructor relies on it. The
 * drawing calls in between hold no logic or state of their own.
 */
#include "kit/image_port.h"

#include "kit/qt_private.h"

namespace kit {

// Members are destroyed in reverse order, so the painter goes before the QImage it paints on; keep
// view declared ahead of painter.
struct ImagePort::Impl {
  QImage view;
  QPainter painter;
  PainterPort port{nullptr, 0, 0};
  Image* image = nullptr;
};

ImagePort::ImagePort(Image& image) : d_(std::make_unique<Impl>()) {
  ensureGui();
  d_->image = &image;
  // With a null image the painter stays inactive and the port unbound, so end() finds nothing to
  // finish.
  if (!image.isNull()) {
    d_->view = beginPaint(image);
    d_->painter.begin(&d_->view);
    d_->port.rebind(&d_->painter, image.width(), image.height());
  }
}

ImagePort::~ImagePort() { end(); }

void ImagePort::end() {
  // The active painter marks painting in progress: endPaint() runs once even when end() is called
  // by hand and again by the destructor.
  if (d_->painter.isActive()) {
    d_->painter.end();
    endPaint(*d_->image);
  }
  // The port must not keep a pointer to a painter that has ended.
  d_->port.rebind(nullptr, 0, 0);
}

void ImagePort::setAntialias(bool on) { d_->port.setAntialias(on); }
void ImagePort::setDecimation(bool on) { d_->port.setDecimation(on); }
void ImagePort::save() { d_->port.save(); }
void ImagePort::restore() { d_->port.restore(); }
void ImagePort::setColor(Color c) { d_->port.setColor(c); }
Color ImagePort::color() const { return d_->port.color(); }
void ImagePort::setLineWidth(double w) { d_->port.setLineWidth(w); }
double ImagePort::lineWidth() const { return d_->port.lineWidth(); }
void ImagePort::setDash(const Dash& d) { d_->port.setDash(d); }
Dash ImagePort::dash() const { return d_->port.dash(); }
void ImagePort::setFont(const Font& f) { d_->port.setFont(f); }
Font ImagePort::font() const { return d_->port.font(); }
void ImagePort::setFunction(DrawFunction f) { d_->port.setFunction(f); }
DrawFunction ImagePort::function() const { return d_->port.function(); }
void ImagePort::translate(double dx, double dy) { d_->port.translate(dx, dy); }
void ImagePort::rotate(double degrees) { d_->port.rotate(degrees); }
void ImagePort::newPath() { d_->port.newPath(); }
void ImagePort::moveTo(double x, double y) { d_->port.moveTo(x, y); }
void ImagePort::lineTo(double x, double y) { d_->port.lineTo(x, y); }
void ImagePort::arc(double cx, double cy, double r, double a0, double a1) { d_->port.arc(cx, cy, r, a0, a1); }
void ImagePort::closePath() { d_->port.closePath(); }
void ImagePort::stroke() { d_->port.stroke(); }
void ImagePort::fill() { d_->port.fill(); }
bool ImagePort::currentPoint(double& x, double& y) const { return d_->port.currentPoint(x, y); }
void ImagePort::strokeRect(double x, double y, double w, double h) { d_->port.strokeRect(x, y, w, h); }
void ImagePort::fillRect(double x, double y, double w, double h) { d_->port.fillRect(x, y, w, h); }
void ImagePort::clipRect(double x, double y, double w, double h) { d_->port.clipRect(x, y, w, h); }
void ImagePort::showText(const std::string& text) { d_->port.showText(text); }
void ImagePort::drawText(double x, double y, const std::string& text) { d_->port.drawText(x, y, text); }
void ImagePort::drawTextInRect(const Rect& r, const std::string& text, Align align) {
  d_->port.drawTextInRect(r, text, align);
}
void ImagePort::drawTextRotated(double x, double y, double degrees, const std::string& text) {
  d_->port.drawTextRotated(x, y, degrees, text);
}
void ImagePort::drawImage(const Image& img, double x, double y) { d_->port.drawImage(img, x, y); }
void ImagePort::polyline(const PointF* pts, std::size_t n) { d_->port.polyline(pts, n); }
Rect ImagePort::bounds() const { return d_->port.bounds(); }

}  // namespace kit
