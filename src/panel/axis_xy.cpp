// The horizontal and vertical axes: geometry, stacked bands, label fitting and drawing.
#include <algorithm>
#include <cmath>

#include "kit/event.h"
#include "kit/window.h"
#include "panel/axis.h"
#include "panel/axislist.h"

std::vector<double> axisMinorTicks(const pnlAxis& axis, unsigned i) {
  std::vector<double> out;
  const dblList& ticks = axis.ticks();
  int m = axis.minorCount();
  if (ticks.count() < 2 || m <= 0 || i >= ticks.count()) return out;
  // A log axis stepping by decades has its minor ticks at k x 10^t; one stepping by
  // several decades has them at the decades between.
  const bool log = axis.axisGetScaleType() == pnlScaleLog && axis.step() == 1.0;
  const double step = axis.step();
  const double d = step / (m + 1);
  const double lo = axis.axisCurMin(), hi = axis.axisCurMax();
  auto keep = [&](double v) {
    if (std::isfinite(v) && v >= lo && v <= hi) out.push_back(v);
  };
  if (i == 0 && axis.rangeMode() == pnlRangeExact) {
    // The first tick of an exact range is the range's end, off the step grid: go back
    // from the second tick instead.
    double t1 = ticks.get(1);
    for (int j = 1; j <= m; ++j) {
      double v = log ? std::log10(std::pow(10.0, t1) * (1.0 - static_cast<double>(j) / (m + 1))) : t1 - j * d;
      if (!(v >= lo)) break;
      keep(v);
    }
    return out;
  }
  double t = ticks.get(i);
  for (int j = 1; j <= m; ++j) {
    if (log) {
      double f = 1.0 - j * step / (m + 1);
      if (f > 0) keep(std::log10(std::pow(10.0, t + 1) * f));
    } else {
      keep(t + j * d);
    }
  }
  return out;
}

namespace {

void mark(kit::Port& port, double x0, double y0, double x1, double y1) {
  port.newPath();
  port.moveTo(x0, y0);
  port.lineTo(x1, y1);
  port.stroke();
}

bool clampedAt(const pnlAxis& a, unsigned i) {
  unsigned n = a.ticks().count();
  return (i == 0 && a.firstClamped()) || (i + 1 == n && a.lastClamped());
}

}  // namespace

// ---------------------------------------------------------------- X axis

pnlXAxis::pnlXAxis(int kind, std::string kindName, int side, pnlAxesList* owner, std::optional<std::string> unit,
                   std::string name)
    : pnlAxis(kind, std::move(kindName), side, owner, std::move(name)), unit_(std::move(unit)) {}

pnlXAxis::~pnlXAxis() { attachView(nullptr); }

int pnlXAxis::length() const { return fixedLength_ > 0 ? fixedLength_ : rect_.width; }

kit::Size pnlXAxis::naturalSize() const {
  int h = lineHeight();
  // Marks, the labels and the title, inside the 2-pixel inset (with half a line to spare
  // under the labels, as the layout of the panes was made with).
  int height = 3 * h + h / 2 + 4;
  return kit::Size{2 * height, height};
}

kit::Rect pnlXAxis::shrinkRect(const kit::Rect& r) const {
  return kit::Rect{r.x + bandLower_, r.y, r.width - bandLower_ - bandUpper_, r.height};
}

void pnlXAxis::setStackBand(int i, int n) {
  if (n <= 0) return;
  int W = rect_.width;
  bandLower_ = i * W / n;
  bandUpper_ = (n - i - 1) * W / n;
}

int pnlXAxis::recomputeTicks(int n) {
  int W = rect_.width > 0 ? rect_.width : length();
  if (n == 0) n = axisMajorTickCount();
  int result = 0;
  while (n > 1) {
    result = pnlAxis::recomputeTicks(n);
    if (!result) break;
    // Each interval holds one and a half label widths, measured both by the count asked
    // for and by the pixels the step really takes (a zoomed axis steps finer).
    double need = 1.5 * widestLabel();
    double span = axisCurMax() - axisCurMin();
    double stepPx = span > 0 ? step() * W / span : W;
    if (W / n >= need && stepPx >= need) break;
    --n;
  }
  return result;
}

void pnlXAxis::drawLine(kit::Port& port, const kit::Rect& r) { mark(port, r.x, r.top(), r.right(), r.top()); }

void pnlXAxis::drawTitle(kit::Port& port, const kit::Rect& r) {
  port.save();
  std::string text = axisScaleSuffix();
  if (unit_) text += " (" + *unit_ + ")";
  int h = lineHeight();
  port.drawTextInRect(kit::Rect{r.x, r.y, r.width, h}, text, kit::Align::Center);
  port.restore();
}

void pnlXAxis::drawTicks(kit::Port& port, const kit::Rect& r) {
  const dblList& ticks = this->ticks();
  const unsigned n = ticks.count();
  if (n == 0) return;
  const int h = lineHeight();
  const double top = r.top();
  const bool log = axisGetScaleType() == pnlScaleLog;
  double lastRight = -1e300;
  for (unsigned i = 0; i < n; ++i) {
    double t = ticks.get(i);
    double px = tickPixel(t, r);
    mark(port, px, top, px, top - h / 2.0);
    for (double m : axisMinorTicks(*this, i)) {
      double mx = tickPixel(m, r);
      mark(port, mx, top, mx, top - h / 4.0);
    }
    if (clampedAt(*this, i)) continue;
    std::string label = tickLabel(i);
    if (label.empty()) label = axisFormatLabel(log ? std::pow(10.0, t) : t, true);
    double w = metrics().textWidth(label);
    // One baseline for every label: the end labels are kept inside the axis by their
    // alignment (the first starts at its tick, the last ends at its tick), not by a lower
    // row, which put them out of line with the others.
    double base = std::max(top - 1.5 * h, static_cast<double>(r.y));
    double x = px - w / 2;
    if (i == 0)
      x = px;
    else if (i + 1 == n)
      x = px - w;
    bool outside = x + w <= r.x || x >= r.right();
    if (!outside && x < r.x)
      x = r.x;
    else if (!outside && x + w > r.right())
      x = r.right() - w;
    // Never over the label before it (a narrow axis keeps the ones that fit).
    if (x < lastRight + h / 2.0) continue;
    port.drawText(x, base, label);
    lastRight = x + w;
  }
}

// ---------------------------------------------------------------- Y axis

pnlYAxis::pnlYAxis(int kind, std::string kindName, int side, pnlAxesList* owner, std::string name)
    : pnlAxis(kind, std::move(kindName), side, owner, std::move(name)) {}

pnlYAxis::~pnlYAxis() { attachView(nullptr); }

int pnlYAxis::length() const { return fixedLength_ > 0 ? fixedLength_ : rect_.height; }

kit::Size pnlYAxis::naturalSize() const {
  int h = lineHeight();
  int width = static_cast<int>(widestLabel()) + 3 * h + 4;
  return kit::Size{width, 2 * width};
}

kit::Rect pnlYAxis::shrinkRect(const kit::Rect& r) const {
  return kit::Rect{r.x, r.y + bandLower_, r.width, r.height - bandLower_ - bandUpper_};
}

void pnlYAxis::setStackBand(int i, int n) {
  if (n <= 0) return;
  kit::Rect whole = rect_;
  int H = whole.height;
  fullLength_ = std::max(1, H);
  int oldFixed = fixedLength_;
  // Whole pixels; the small bias keeps 200 * 0.1 from truncating to 19.
  bandLower_ = static_cast<int>(H * (i + 0.1) / n + 1e-9);
  bandUpper_ = static_cast<int>(H * (n - i - 0.9) / n + 1e-9);
  bandLength_ = std::max(1, H - bandLower_ - bandUpper_);
  kit::Rect band{whole.x, whole.y + bandLower_, whole.width, H - bandLower_ - bandUpper_};
  if (view()) view()->setRect(band);
  setGeometry(band);
  // The band keeps the whole rectangle's offsets for the drawing area; its own fixed
  // length shrinks with it.
  rect_ = band;
  if (oldFixed > 0) setFixedLength(oldFixed);
}

void pnlYAxis::drawLine(kit::Port& port, const kit::Rect& r) {
  double x = side() == 0 ? r.right() : r.x;
  mark(port, x, r.y, x, r.top());
}

void pnlYAxis::drawTitle(kit::Port& port, const kit::Rect& r) {
  port.save();
  std::string text = axisScaleSuffix();
  int h = lineHeight();
  int b = std::min(r.height, metrics().textWidth(text));
  double x = side() == 0 ? r.x + (3 * h) / 4 : r.right() - h / 4;
  double y = r.y + (r.height - b) / 2;
  port.drawTextRotated(x, y, 90, text);
  port.restore();
}

void pnlYAxis::drawTicks(kit::Port& port, const kit::Rect& r) {
  const dblList& ticks = this->ticks();
  const unsigned n = ticks.count();
  if (n == 0) return;
  port.save();
  const int h = lineHeight();
  const bool left = side() == 0;
  const double lineX = left ? r.right() : r.x;
  const double dir = left ? -1 : 1;
  const bool log = axisGetScaleType() == pnlScaleLog;
  double lastBase = -1e300;
  for (unsigned i = 0; i < n; ++i) {
    double t = ticks.get(i);
    double py = tickPixel(t, r);
    bool clamped = clampedAt(*this, i);
    if (!clamped) mark(port, lineX, py, lineX + dir * h / 2.0, py);
    for (double m : axisMinorTicks(*this, i)) {
      double my = tickPixel(m, r);
      mark(port, lineX, my, lineX + dir * h / 4.0, my);
    }
    if (clamped) continue;
    std::string label = tickLabel(i);
    if (label.empty()) label = axisFormatLabel(log ? std::pow(10.0, t) : t, true);
    double w = metrics().textWidth(label);
    double x = left ? r.right() - h - w : r.x + h;
    double base;
    if (n > 1 && i == 0)
      base = py;
    else if (n > 1 && i + 1 == n)
      base = py - h;
    else
      base = py - h / 2.0;
    // The lowest labels stay inside; none runs into the one below it.
    base = std::max(base, static_cast<double>(r.y));
    if (base + h > r.top() + h / 2.0) base = r.top() - h;
    if (base < lastBase + h) continue;
    port.drawText(x, base, label);
    lastBase = base;
  }
  port.restore();
}

void pnlYAxis::viewAttached(kit::DrawingItem& item) {
  menu_ = std::make_unique<kit::Menu>("YAxisMenu", "");
  kit::MenuEntry* e = menu_->addEntry("Log scale", "Log scale");
  e->onChoose([this](kit::MenuEntry&) {
    if (owner()) owner()->axisOpenScaleDialog(this);
  });
  item.setInputHandler([this](kit::DrawingItem&, const kit::Event& ev) {
    if (ev.isPress() && ev.binding == "Menu" && menu_) {
      menu_->popup(ev.screen);
      return true;
    }
    return false;
  });
}
