// Private glue between the kit's types and Qt (included by the layer's own
// sources only; never by a public header).
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QString>
#include <QTransform>
#include <QWidget>
#include <string>
#include <vector>

#include "kit/core_private.h"
#include "kit/font.h"
#include "kit/geometry.h"
#include "kit/image.h"
#include "kit/port.h"

namespace kit {

inline QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string ss(const QString& s) { return s.toStdString(); }
inline QColor qc(Color c) { return QColor(c.r, c.g, c.b, c.a); }
inline Color kc(const QColor& c) { return Color::rgb(c.red(), c.green(), c.blue(), c.alpha()); }

// Images as QImages: a read-only view of the pixels (valid while the image
// is unchanged), a copy, and a copy back.
QImage qimageView(const Image& img);
QImage toQImage(const Image& img);
Image fromQImage(const QImage& q);
// Painting in place: a view a QPainter draws into (the image's pixels made
// its own first; copies taken meanwhile get their own), until endPaint.
QImage beginPaint(Image& img);
void endPaint(Image& img);
QFont toQFont(const Font& f);
Font fromQFont(const QFont& f);

// Makes sure a QApplication exists (an offscreen one when none was started).
void ensureGui();

// The transform from kit coordinates to device coordinates of an area
// `height` tall: the single y-up to y-down conversion of drawing. Strokes use
// `stroke` = true, which puts a hairline at kit y on pixel row y (the mirror
// of Qt's own rule for aliased lines); fills, text and images use false.
QTransform flipTransform(int height, bool stroke);
// Device rectangle of a kit rectangle, and back (through Flip).
QRect toDevice(const Rect& r, int height);
Rect fromDevice(const QRect& r, int height);

// A port over a QPainter that someone else begun; ImagePort and the list
// view's cell drawing use it. `height` is the drawable height for the flip.
class PainterPort : public Port {
 public:
  PainterPort(QPainter* p, int width, int height);
  void setDirtyCallback(std::function<void()> f) { dirty_ = std::move(f); }
  // Back to the initial state (no transform, no clip, black, hairline, solid, copy).
  void reset();
  void rebind(QPainter* p, int width, int height);
  // A transform applied after the flip (cell drawing inside a larger widget).
  void setBase(const QTransform& t) { base_ = t; }
  void setAntialias(bool on);
  // Drawing on paper: no pixel rules, hairlines of half a point.
  void setPrinting(bool on) { print_ = on; }
  // Merging of the points that fall in one pixel column (on by default).
  void setDecimation(bool on) { decimate_ = on; }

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
  Rect bounds() const override { return Rect{0, 0, w_, h_}; }

 private:
  struct St : PortStyle {
    QTransform user;
  };
  void applyPen();
  void applyMode();
  void prepare(bool stroke);
  void touched() {
    if (dirty_) dirty_();
  }
  void textAt(double x, double y, double degrees, const std::string& text);

  QPainter* p_;
  int w_, h_;
  St st_;
  std::vector<St> stack_;
  QPainterPath path_;
  bool hasPoint_ = false;
  QPointF cur_;
  bool antialias_ = false;
  bool decimate_ = true;
  bool print_ = false;
  std::vector<QPointF> buf_;
  QTransform base_;
  std::function<void()> dirty_;
};

}  // namespace kit
