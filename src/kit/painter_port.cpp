/*
 * Draws kit pictures, whose y axis points up, on a QPainter, whose y axis points down. Path points
 * go through the user transform as they are added and are flipped when the path is drawn, so a
 * later translate or rotate leaves them in place. Text and images map one anchor point instead and
 * draw under the base transform, which keeps them from being mirrored. Colour, pen and function
 * reach the painter as soon as they change, while the font waits for the text call. Without a
 * painter nothing is drawn, but the drawing state is still recorded.
 */
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "kit/qt_private.h"

namespace kit {

namespace {
// The font for the painter's device. On paper, one unit is one point and the
// text takes the room the screen metrics give it (the layout measures text
// with them).
QFont deviceFont(QPainter* p, const Font& f, bool printing) {
  // With a 96 dpi screen and a 1200 dpi printer, 12 points become 0.96. The printer renders that
  // as 16 units, the number of pixels the text takes on screen.
  QFont q = toQFont(f);
  if (!printing || !p->device()) return q;
  QScreen* s = QGuiApplication::primaryScreen();
  double screenDpi = s ? s->logicalDotsPerInchY() : 96.0;
  double deviceDpi = p->device()->logicalDpiY();
  if (deviceDpi > 0) q.setPointSizeF(q.pointSizeF() * screenDpi / deviceDpi);
  return q;
}
}  // namespace

// A filled edge at y = 0 lies on the border below the last row (100 for height 100). A stroked
// line must fall on a pixel, so it goes to row 99.
QTransform flipTransform(int height, bool stroke) { return QTransform(1, 0, 0, -1, 0, stroke ? height - 1 : height); }

QRect toDevice(const Rect& r, int height) {
  Rect d = Flip{height}.rect(r);
  return QRect(d.x, d.y, d.width, d.height);
}

Rect fromDevice(const QRect& r, int height) { return Flip{height}.rect(Rect{r.x(), r.y(), r.width(), r.height()}); }

PainterPort::PainterPort(QPainter* p, int width, int height) : p_(p), w_(width), h_(height) { reset(); }

void PainterPort::rebind(QPainter* p, int width, int height) {
  p_ = p;
  w_ = width;
  h_ = height;
  reset();
}

// Dropping the stack also keeps a later restore() from popping a save that was made on another
// painter. The base transform, antialiasing and print flags survive and are applied again here.
void PainterPort::reset() {
  stack_.clear();
  st_ = St{};
  path_ = QPainterPath();
  hasPoint_ = false;
  if (!p_) return;
  p_->setClipping(false);
  p_->setTransform(base_);
  applyPen();
  applyMode();
}

// The flag is not part of the saved state; restore() puts the current value back on the painter
// through applyMode().
void PainterPort::setAntialias(bool on) {
  antialias_ = on;
  applyMode();
}

// Rebuilds the whole pen from the state, so each setter can change one field and call this. The
// brush gets the same colour, and the stroking methods rely on finding it that way.
void PainterPort::applyPen() {
  if (!p_) return;
  QPen pen(qc(st_.color));
  double w = st_.width;
  // A zero-width line on paper would be one printer dot wide, hardly visible at high resolution.
  if (print_ && w < 0.5) w = 0.5;
  // On screen a line up to one pixel wide is a one-pixel hairline.
  bool cosmetic = !print_ && w <= 1.0;
  pen.setWidthF(cosmetic ? 0.0 : w);
  pen.setCosmetic(cosmetic);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::BevelJoin);
  bool solid = st_.dash.pattern.empty();
  for (double v : st_.dash.pattern)
    if (!(v > 0) || !std::isfinite(v)) solid = true;
  if (!solid) {
    // Qt measures dashes in pen widths; an odd pattern repeats (PostScript).
    double unit = cosmetic ? 1.0 : w;
    // With width 2, the pattern 6 3 1 becomes 3 1.5 0.5 and is then doubled to six entries,
    // because Qt wants dashes and gaps in pairs. The offset is scaled by the same unit.
    QList<qreal> pat;
    for (double v : st_.dash.pattern) pat.push_back(v / unit);
    if (pat.size() % 2) pat += pat;
    pen.setDashPattern(pat);
    pen.setDashOffset(st_.dash.offset / unit);
  }
  p_->setPen(pen);
  p_->setBrush(qc(st_.color));
}

// antialias_ keeps the caller's wish while Xor overrides it, so going back to Copy turns smoothing
// on again.
void PainterPort::applyMode() {
  if (!p_) return;
  bool x = st_.function == DrawFunction::Xor;
  p_->setCompositionMode(x ? QPainter::RasterOp_SourceXorDestination : QPainter::CompositionMode_SourceOver);
  // Exclusive-or must touch whole pixels only, so that drawing twice restores them.
  p_->setRenderHint(QPainter::Antialiasing, antialias_ && !x);
  p_->setRenderHint(QPainter::TextAntialiasing, !x);
}

// The left factor applies first: flip in kit units, then scale to the device. Paper has no pixel
// rows to hit, so strokes there use the unshifted flip.
void PainterPort::prepare(bool stroke) { p_->setTransform(flipTransform(h_, stroke && !print_) * base_); }

// The clip is held by the painter alone, so its own stack has to move in step with stack_.
void PainterPort::save() {
  stack_.push_back(st_);
  if (p_) p_->save();
}

void PainterPort::restore() {
  if (stack_.empty()) return;
  st_ = stack_.back();
  stack_.pop_back();
  if (p_) p_->restore();
  // The painter's restore also brings back old render hints. Applying the pen and mode again makes
  // it agree with st_ and the current antialias flag.
  applyPen();
  applyMode();
}

void PainterPort::setColor(Color c) {
  st_.color = c;
  applyPen();
}

void PainterPort::setLineWidth(double w) {
  // Negative, infinite and NaN widths all become 0, the hairline.
  st_.width = w < 0 || !std::isfinite(w) ? 0 : w;
  applyPen();
}

void PainterPort::setDash(const Dash& d) {
  st_.dash = d;
  applyPen();
}

// Only stored: the size to use depends on the painter's device, so the text methods set the font
// when they draw.
void PainterPort::setFont(const Font& f) { st_.font = f; }

void PainterPort::setFunction(DrawFunction f) {
  st_.function = f;
  applyMode();
}

// The new step goes on the left, so it acts in the present user space, as in PostScript. After
// translate(10, 0) and rotate(90), the point (1, 0) lands at (10, 1).
void PainterPort::translate(double dx, double dy) { st_.user = QTransform::fromTranslate(dx, dy) * st_.user; }

void PainterPort::rotate(double degrees) {
  QTransform r;
  r.rotate(degrees);
  st_.user = r * st_.user;
}

void PainterPort::newPath() {
  path_ = QPainterPath();
  hasPoint_ = false;
}

void PainterPort::moveTo(double x, double y) {
  cur_ = st_.user.map(QPointF(x, y));
  path_.moveTo(cur_);
  hasPoint_ = true;
}

// Without a current point, as after newPath() or fill(), the first call only starts a subpath.
void PainterPort::lineTo(double x, double y) {
  cur_ = st_.user.map(QPointF(x, y));
  if (!hasPoint_)
    path_.moveTo(cur_);
  else
    path_.lineTo(cur_);
  hasPoint_ = true;
}

void PainterPort::arc(double cx, double cy, double r, double a0, double a1) {
  constexpr double kRad = 3.14159265358979323846 / 180.0;
  while (a1 < a0) a1 += 360.0;
  // The arc is built in user space point by point so that any rotation applies.
  int steps = std::max(8, static_cast<int>(std::ceil((a1 - a0) / 5.0)));
  // A sweep of 90 degrees gives 18 chords of 5 degrees. From 350 to 10 the end becomes 370, and
  // the sweep of 20 gets the minimum of 8 chords. Both ends are included, hence <=.
  for (int i = 0; i <= steps; ++i) {
    double a = (a0 + (a1 - a0) * i / steps) * kRad;
    QPointF q = st_.user.map(QPointF(cx + r * std::cos(a), cy + r * std::sin(a)));
    if (i == 0 && !hasPoint_)
      path_.moveTo(q);
    else
      path_.lineTo(q);
    hasPoint_ = true;
  }
  // Read back from the path, so the next line continues from the arc's last point.
  cur_ = path_.currentPosition();
}

void PainterPort::closePath() {
  path_.closeSubpath();
  // Closing takes the current point back to the start of the subpath.
  cur_ = path_.currentPosition();
}

// A path holding only a moveTo counts as empty in Qt and draws nothing. The brush is taken off
// because drawPath would fill the shape too.
void PainterPort::stroke() {
  if (p_ && !path_.isEmpty()) {
    prepare(true);
    p_->setBrush(Qt::NoBrush);
    p_->drawPath(path_);
    p_->setBrush(qc(st_.color));
    touched();
  }
  path_ = QPainterPath();
  // The fresh path is started at the old current point, so a following lineTo() joins on to what
  // was just stroked.
  if (hasPoint_) path_.moveTo(cur_);
}

void PainterPort::fill() {
  if (p_ && !path_.isEmpty()) {
    prepare(false);
    p_->fillPath(path_, qc(st_.color));
    touched();
  }
  path_ = QPainterPath();
  hasPoint_ = false;
}

// cur_ is stored after the user transform, so it is mapped back through the present one. After
// moveTo(5, 5) and translate(5, 0) the answer is (0, 5). With no point, x and y are left alone,
// which showText() uses.
bool PainterPort::currentPoint(double& x, double& y) const {
  if (!hasPoint_) return false;
  bool ok = false;
  QPointF u = st_.user.inverted(&ok).map(cur_);
  x = u.x();
  y = u.y();
  return true;
}

void PainterPort::strokeRect(double x, double y, double w, double h) {
  if (!p_) return;
  QPolygonF poly = st_.user.map(QPolygonF(QRectF(x, y, w, h)));
  prepare(true);
  p_->setBrush(Qt::NoBrush);
  p_->drawPolygon(poly);
  p_->setBrush(qc(st_.color));
  touched();
}

void PainterPort::fillRect(double x, double y, double w, double h) {
  if (!p_) return;
  prepare(false);
  // mapRect() returns the bounding box, which for a square turned by 45 degrees is about 1.41
  // times as wide. Rotated rectangles are therefore filled as polygons.
  if (st_.user.isRotating()) {
    QPainterPath pp;
    pp.addPolygon(st_.user.map(QPolygonF(QRectF(x, y, w, h))));
    p_->fillPath(pp, qc(st_.color));
  } else {
    p_->fillRect(st_.user.mapRect(QRectF(x, y, w, h)), qc(st_.color));
  }
  touched();
}

void PainterPort::clipRect(double x, double y, double w, double h) {
  if (!p_) return;
  prepare(false);
  // Under a rotation this clips to the bounding box of the turned rectangle. The clip can only
  // shrink here; restore() or reset() widens it again.
  p_->setClipRect(st_.user.mapRect(QRectF(x, y, w, h)), Qt::IntersectClip);
}

void PainterPort::textAt(double x, double y, double degrees, const std::string& text) {
  if (!p_ || text.empty()) return;
  QPointF b = st_.user.map(QPointF(x, y));
  // The direction in which the user x axis now points, so text follows rotate().
  double userAngle = std::atan2(st_.user.m12(), st_.user.m11()) * 180.0 / 3.14159265358979323846;
  p_->setTransform(base_);
  // The flip is done by hand on the anchor alone. The angle is negated below because Qt turns
  // clockwise for positive degrees, the kit counter-clockwise.
  p_->translate(b.x(), h_ - b.y());
  p_->rotate(-(degrees + userAngle));
  p_->setFont(deviceFont(p_, st_.font, print_));
  p_->drawText(QPointF(0, 0), qs(text));
  touched();
}

void PainterPort::showText(const std::string& text) {
  // With no current point the text starts at the user origin.
  double x = 0, y = 0;
  currentPoint(x, y);
  textAt(x, y, 0, text);
  double w = st_.font.textWidth(text);
  // The move happens even when nothing was drawn, so positions advance the same without a painter.
  moveTo(x + w, y);
}

void PainterPort::drawText(double x, double y, const std::string& text) { textAt(x, y, 0, text); }

void PainterPort::drawTextRotated(double x, double y, double degrees, const std::string& text) {
  textAt(x, y, degrees, text);
}

void PainterPort::drawTextInRect(const Rect& r, const std::string& text, Align align) {
  if (!p_) return;
  // Text stays level here: under a rotation it is placed in the bounding box of the turned
  // rectangle.
  QRectF d = st_.user.mapRect(QRectF(r.x, r.y, r.width, r.height));
  int flags = 0;
  // When several bits are set, the first match wins: Left before Right before HCenter. No
  // horizontal bit means left, no vertical bit means centred.
  flags |= has(align, Align::Left)      ? Qt::AlignLeft
           : has(align, Align::Right)   ? Qt::AlignRight
           : has(align, Align::HCenter) ? Qt::AlignHCenter
                                        : Qt::AlignLeft;
  flags |= has(align, Align::Top)       ? Qt::AlignTop
           : has(align, Align::Bottom)  ? Qt::AlignBottom
           : has(align, Align::VCenter) ? Qt::AlignVCenter
                                        : Qt::AlignVCenter;
  p_->setTransform(base_);
  p_->setFont(deviceFont(p_, st_.font, print_));
  // Qt wants the top edge: with height 100, a rectangle at y = 10 that is 20 high starts at 70.
  p_->drawText(QRectF(d.x(), h_ - d.y() - d.height(), d.width(), d.height()), flags, qs(text));
  touched();
}

void PainterPort::drawImage(const Image& img, double x, double y) {
  if (!p_ || img.isNull()) return;
  QPointF b = st_.user.map(QPointF(x, y));
  p_->setTransform(base_);
  // Only the corner follows the user transform; the picture stays upright. Subtracting the height
  // turns the lower-left corner into Qt's upper-left one.
  p_->drawImage(QPointF(b.x(), h_ - b.y() - img.height()), qimageView(img));
  touched();
}

namespace {

// Appends one finite run of device points to `out`, rounded to pixel
// positions, with each pixel column's points cut to first, lowest, highest
// and last in their order. The chain through them covers the same pixels of
// the column as the chain through every point, and the segments between
// columns are unchanged.
void decimateRun(const PointF* pts, std::size_t n, double top, std::vector<QPointF>& out) {
  static constexpr double kLimit = 4.0e6;  // far outside every device, inside Qt's fixed-point range
  // Rounds to the nearest pixel; the clamp keeps the conversion defined.
  auto px = [](double v) -> std::int64_t {
    v = std::clamp(v, -kLimit, kLimit);
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    return static_cast<std::int64_t>(v >= 0 ? v + 0.5 : v - 0.5);
  };
  // Flips y and drops a point equal to the one before it.
  auto put = [&](std::int64_t x, double y) {
    QPointF q(static_cast<double>(x), static_cast<double>(px(top - y)));
    if (out.empty() || out.back() != q) out.push_back(q);
  };
  std::size_t i = 0;
  while (i < n) {
    // Groups only neighbouring points, so a curve that runs back over a column starts a new group
    // there. Heights 5, 9, 1, 6 in column 3 with top 99 give rows 94, 90, 98, 93.
    const std::int64_t col = px(pts[i].x);
    // Device y grows downward: the kit's highest point is the device's lowest.
    double lo = pts[i].y, hi = pts[i].y;
    std::size_t loAt = i, hiAt = i;
    std::size_t j = i + 1;
    for (; j < n && px(pts[j].x) == col; ++j) {
      double y = pts[j].y;
      if (y < lo) {
        lo = y;
        loAt = j;
      }
      if (y > hi) {
        hi = y;
        hiAt = j;
      }
    }
    const std::size_t lastAt = j - 1;
    put(col, pts[i].y);
    // Index order keeps the direction of travel. In a flat column both indexes equal i, and
    // neither extra point is added.
    std::size_t a = std::min(loAt, hiAt), b = std::max(loAt, hiAt);
    if (a != i && a != lastAt) put(col, pts[a].y);
    if (b != i && b != lastAt) put(col, pts[b].y);
    put(col, pts[lastAt].y);
    i = j;
  }
}

}  // namespace

void PainterPort::polyline(const PointF* pts, std::size_t n) {
  path_ = QPainterPath();
  if (!p_ || n == 0) return;
  const bool plain = st_.user.isIdentity();
  // Exclusive-or and dashes depend on every segment: those keep every point.
  const bool merge =
      decimate_ && !print_ && plain && !antialias_ && st_.function == DrawFunction::Copy && st_.dash.pattern.empty();
  const double top = print_ ? h_ : h_ - 1;
  prepare(true);
  // Plain points are flipped while being copied into buf_, so the painter must not flip them
  // again. Other points keep kit coordinates and use the transform from prepare().
  if (plain) p_->setTransform(base_);
  p_->setBrush(Qt::NoBrush);
  // Runs between non-finite points are drawn apart: a NaN lifts the pen.
  std::size_t i = 0;
  while (i < n) {
    buf_.clear();
    // A leading non-finite point gives an empty run, which draws nothing. Either this scan or the
    // skip at the end of the loop advances i, so the loop ends.
    std::size_t start = i;
    while (i < n && std::isfinite(pts[i].x) && std::isfinite(pts[i].y)) ++i;
    if (merge) {
      decimateRun(pts + start, i - start, top, buf_);
    } else {
      for (std::size_t k = start; k < i; ++k) {
        if (plain)
          buf_.emplace_back(pts[k].x, top - pts[k].y);
        else
          buf_.push_back(st_.user.map(QPointF(pts[k].x, pts[k].y)));
      }
    }
    if (merge && st_.width > 1.0 && st_.width <= 4.0 && buf_.size() > 1) {
      // A narrow wide line: the pixel path stamped with a square pen of
      // its width, as hairlines (the general stroker is far slower).
      int k = static_cast<int>(st_.width + 0.5);
      QPen pen = p_->pen();
      QPen thin = pen;
      thin.setWidth(0);
      thin.setCosmetic(true);
      p_->setPen(thin);
      for (int dx = 0; dx < k; ++dx)
        for (int dy = 0; dy < k; ++dy) {
          // Copies shift right and up from the path, in units taken before the base transform.
          p_->setTransform(QTransform::fromTranslate(dx, -dy) * base_);
          p_->drawPolyline(buf_.data(), static_cast<int>(buf_.size()));
        }
      p_->setTransform(base_);
      p_->setPen(pen);
    } else if (buf_.size() == 1) {
      // A polyline needs two points, so a lone one, or a run merged into one pixel, is drawn as a
      // dot with the full pen.
      p_->drawPoint(buf_[0]);
    } else if (buf_.size() > 1) {
      p_->drawPolyline(buf_.data(), static_cast<int>(buf_.size()));
    }
    while (i < n && !(std::isfinite(pts[i].x) && std::isfinite(pts[i].y))) ++i;
  }
  p_->setBrush(qc(st_.color));
  const PointF& last = pts[n - 1];
  if (std::isfinite(last.x) && std::isfinite(last.y)) {
    cur_ = st_.user.map(QPointF(last.x, last.y));
    hasPoint_ = true;
    // Lets a following lineTo() continue from the end of the curve.
    path_.moveTo(cur_);
  }
  touched();
}

}  // namespace kit
