// Measurement records: comparison, their pixel, the box of texts, drawing and the plan call.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gdm/node.h"
#include "gdm/planwriter.h"
#include "general/pref.h"
#include "kit/port.h"
#include "kit/value.h"
#include "panel/curve.h"
#include "panel/draw.h"
#include "panel/measure.h"
#include "panel/pnlnode.h"
#include "panel/ticks.h"
#include "panel/xyplot.h"

// ---- display settings ----

std::array<int, 12> pnlMeasureDisplay::integers() const {
  // The flags fill the slots from 0, the corner is slot 10 and the transparency slot 11.
  // setInteger takes the same numbering and writeDisplay writes the slots in this order, so a slot
  // may only move in all of them together.
  std::array<int, 12> v{};
  for (int i = 0; i < pnlMeasFlagCount; ++i) v[size_t(i)] = flags[size_t(i)];
  v[10] = orientation;
  v[11] = transparency;
  return v;
}

// Values are normalised rather than refused: a flag of 5 is stored as 1, a corner of 7 as 3. An
// index outside the slots changes nothing.
void pnlMeasureDisplay::setInteger(int i, int v) {
  if (i >= 0 && i < pnlMeasFlagCount)
    flags[size_t(i)] = v != 0 ? 1 : 0;
  else if (i == 10)
    orientation = std::clamp(v, 0, 3);
  else if (i == 11)
    transparency = v != 0 ? 1 : 0;
}

namespace {

// Entry i names the preference of labels[i]. Reading and writing pair the two by index alone, so
// the order here must follow the line numbers that boxLines uses.
const std::array<const char*, pnlMeasLabelCount> kLabelPrefs = {"measureTitle",  "measureStartX", "measureStartY",
                                                                "measureEndX",   "measureEndY",   "measureDeltaX",
                                                                "measureDeltaY", "measureSlope",  "measureDerivative"};
const std::array<const char*, pnlMeasFlagCount> kFlagPrefs = {
    "measureTitleDisplay",      "measureStartXDisplay", "measureStartYDisplay", "measureEndXDisplay",
    "measureEndYDisplay",       "measureDeltaXDisplay", "measureDeltaYDisplay", "measureSlopeDisplay",
    "measureDerivativeDisplay", "measureHideDisplay"};

}  // namespace

const std::array<const char*, pnlMeasLabelCount>& pnlMeasureLabelPrefNames() { return kLabelPrefs; }
const std::array<const char*, pnlMeasFlagCount>& pnlMeasureFlagPrefNames() { return kFlagPrefs; }

// One shared instance, made on the first call. A new record copies it in its constructor, so a
// later change here does not reach records that already exist.
pnlMeasureDisplay& pnlMeasureLabelDefaults() {
  static pnlMeasureDisplay d;
  return d;
}

// Any text other than the three tested, the empty one included, reads as NE, which is also what
// pnlMeasureOrientTitle gives for an unknown number.
int pnlMeasureOrientFromTitle(const std::string& t) {
  if (t == "NW") return pnlMeasNW;
  if (t == "SW") return pnlMeasSW;
  if (t == "SE") return pnlMeasSE;
  return pnlMeasNE;
}

const char* pnlMeasureOrientTitle(int o) {
  switch (o) {
    case pnlMeasNW:
      return "NW";
    case pnlMeasSW:
      return "SW";
    case pnlMeasSE:
      return "SE";
    default:
      return "NE";
  }
}

void pnlMeasureReadLabelPrefs() {
  pnlMeasureDisplay& d = pnlMeasureLabelDefaults();
  kit::Value v;
  // A preference that is missing or of another kind keeps the default it replaces: the
  // boxes must not depend on a complete preference file.
  for (int i = 0; i < pnlMeasLabelCount; ++i)
    if (prefLookup(kLabelPrefs[size_t(i)], v) && (v.isText() || v.isAtom())) d.labels[size_t(i)] = v.asText();
  // A number of any kind is accepted and reduced to 0 or 1, so 0.5 switches the line on.
  for (int i = 0; i < pnlMeasFlagCount; ++i)
    if (prefLookup(kFlagPrefs[size_t(i)], v) && v.isNumber()) d.flags[size_t(i)] = v.asReal() != 0 ? 1 : 0;
  // Unlike a missing preference, a text that is not recognised does replace the default: the
  // corner becomes NE, and below the box becomes opaque.
  if (prefLookup("measureOrient", v) && (v.isText() || v.isAtom()))
    d.orientation = pnlMeasureOrientFromTitle(v.asText());
  if (prefLookup("measureTransparency", v) && (v.isText() || v.isAtom()))
    d.transparency = v.asText() == "Transparent" ? 1 : 0;
}

// The kinds written here must stay those the reader accepts: texts for labels, corner and
// transparency, numbers for flags. A value of another kind would be skipped on reading.
void pnlMeasureWriteLabelPrefs() {
  const pnlMeasureDisplay& d = pnlMeasureLabelDefaults();
  for (int i = 0; i < pnlMeasLabelCount; ++i) prefSetString(kLabelPrefs[size_t(i)], d.labels[size_t(i)]);
  for (int i = 0; i < pnlMeasFlagCount; ++i) prefSetInt(kFlagPrefs[size_t(i)], d.flags[size_t(i)]);
  prefSetString("measureOrient", pnlMeasureOrientTitle(d.orientation));
  prefSetString("measureTransparency", d.transparency ? "Transparent" : "Opaque");
}

// ---- values ----

bool measNearlyEqual(float a, float b) {
  float d = std::fabs(a - b);
  // Relative to the magnitudes: negative values compare like positive ones.
  const float tolerance = 0.01f;
  // Within one percent of either magnitude counts as equal: 100 and 100.9 match (0.9 is below 1),
  // 100 and 102 do not (2 is above 1.02). Two zeros need the separate d == 0 test because the
  // comparisons are strict, and zero matches nothing but zero.
  return d == 0 || d < tolerance * std::fabs(a) || d < tolerance * std::fabs(b);
}

std::string pnlMeasurePrecision(const std::string& text) {
  // One or two digits are accepted, so the value is 0 to 99 and std::stoi in pnlMeasureFormat
  // cannot throw. Texts such as "", "-1" or "100" fall back to "2".
  bool digits = !text.empty() && text.size() <= 2 &&
                std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  return digits ? text : "2";
}

std::string pnlMeasureFormat(double v, const std::string& precision) {
  std::string p = pnlMeasurePrecision(precision);
  int digits = std::stoi(p);
  // The longest finite result, with 99 decimals, is 107 characters: sign, digit, point, decimals
  // and an exponent like e+308. With precision "2", 1234.5 becomes 1.23e+03.
  char buf[160];
  std::snprintf(buf, sizeof buf, "%.*e", digits, v);
  return buf;
}

// ---- records ----

pnlMeasureItem::pnlMeasureItem(pnlMeasure* manager) : manager_(manager), display_(pnlMeasureLabelDefaults()) {}

// Without this the partner would keep a pointer to a destroyed record.
pnlMeasureItem::~pnlMeasureItem() { unlinkPartner(); }

// The points (xa, ya) and (xb, yb) are curve samples near the measured point. findSweep searches
// the data for them and boxLines takes the derivative from them, so they must be replaced together
// with the point and its curve.
void pnlMeasureItem::setPoint(float x, float y, float xa, float ya, float xb, float yb, pnlCurve* curve) {
  x_ = x;
  y_ = y;
  xa_ = xa;
  ya_ = ya;
  xb_ = xb;
  yb_ = yb;
  curve_ = curve;
}

// Both records leave their old partners first, so a link is mutual and no third record still
// points into the new pair. Null just unlinks. The start mark is not set here, and breaking an old
// pair clears it, so it has to be set after linking.
void pnlMeasureItem::linkPartner(pnlMeasureItem* other) {
  if (other == partner_) return;
  unlinkPartner();
  if (other) {
    other->unlinkPartner();
    other->partner_ = this;
  }
  partner_ = other;
}

// Both halves lose the link and the start mark, so saveText then treats each as a one-point
// measurement. The other side is touched only if it still points back here.
void pnlMeasureItem::unlinkPartner() {
  if (!partner_) return;
  pnlMeasureItem* p = partner_;
  partner_ = nullptr;
  start_ = false;
  if (p->partner_ == this) {
    p->partner_ = nullptr;
    p->start_ = false;
  }
}

// Coordinates compare exactly, and the partner by identity, so the ends of two separate pairs at
// the same place are not equal. Samples and display settings do not count.
bool pnlMeasureItem::equals(const pnlMeasureItem& o) const {
  return x_ == o.x_ && y_ == o.y_ && curve_ == o.curve_ && partner_ == o.partner_;
}

// Both outputs get a value before anything can fail; dragPoint uses them without looking at the
// result.
bool pnlMeasureItem::devicePoint(int* px, int* py) const {
  *px = *py = -20;
  XYPlot* p = manager_ ? manager_->pane() : nullptr;
  pnlAxisMap xm, ym;
  if (!p || !curve_ || !p->curveMapping(curve_, &xm, &ym, nullptr)) return false;
  double fx = xm.pixel(x_), fy = ym.pixel(y_);
  // Converting a double beyond the range of int is undefined, so such pixels are refused before
  // the casts. The floor puts -0.5 in pixel -1, where a bare cast would give 0.
  if (!std::isfinite(fx) || !std::isfinite(fy) || std::fabs(fx) > 1e8 || std::fabs(fy) > 1e8) return false;
  *px = static_cast<int>(std::floor(fx));
  *py = static_cast<int>(std::floor(fy));
  return true;
}

// Hits a square around the marker, its border included. A point without a pixel returns early, so
// the placeholder position of devicePoint can never be hit.
int pnlMeasureItem::hitTest(int x, int y) const {
  int px, py;
  if (!devicePoint(&px, &py)) return 0;
  int h = pnlMeasureCursorSize / 2;
  return std::abs(x - px) <= h && std::abs(y - py) <= h ? 1 : 0;
}

std::string pnlMeasureItem::formatValue(double v) const {
  return pnlMeasureFormat(v, manager_ ? manager_->precision() : "2");
}

// Recovers the sweep from the stored samples, since the record keeps no sweep number. The first
// sweep that matches within the tolerance of measNearlyEqual wins; -1 means no curve, no curve
// data or no match.
int pnlMeasureItem::findSweep() const {
  if (!curve_) return -1;
  gdmNode* dn = pnlNodeSource(curve_->dependent());
  if (!dn || dn->shape() != gdmShapeCurves) return -1;
  pnlNodeDataGenerator gy(curve_->dependent()), gx(curve_->independent());
  if (!gy.ready() || !gx.ready()) return -1;
  // The samples were stored as floats, so the data is narrowed to float before comparing.
  auto near = [](double v, float s) { return measNearlyEqual(static_cast<float>(v), s); };
  for (int s = 0; s < gy.sweepCount(); ++s) {
    // A single x sweep is shared by every y sweep. Taking the shorter length below keeps the index
    // inside both when they differ.
    gdmValues xs = gx.values(gx.sweepCount() == 1 ? 0 : s);
    gdmValues ys = gy.values(s);
    int64_t n = std::min(xs.size(), ys.size());
    if (n == 1) {
      // A sweep of one point has no neighbour, so both samples must be that same point.
      if (measNearlyEqual(xa_, xb_) && measNearlyEqual(ya_, yb_) && near(ys[0], ya_) && near(xs[0], xa_)) return s;
      continue;
    }
    // Samples are two neighbours (a segment) or the two points around a data point; the
    // last segment and a sweep of two points count too.
    for (int64_t k = 0; k + 1 < n; ++k) {
      if (!near(xs[k], xa_) || !near(ys[k], ya_)) continue;
      if (near(xs[k + 1], xb_) && near(ys[k + 1], yb_)) return s;
      // The loop runs up to k = n - 2, where k + 2 is already past the end, hence the extra test.
      // For samples around the middle of x = 1, 2, 3, the match is k = 0 with k + 2.
      if (k + 2 < n && near(xs[k + 2], xb_) && near(ys[k + 2], yb_)) return s;
    }
  }
  return -1;
}

std::vector<std::string> pnlMeasureItem::boxLines() const {
  std::vector<std::string> out;
  const auto& f = display_.flags;
  const auto& l = display_.labels;
  // The first record of a pair gives no lines. The box of the other record covers both points,
  // with the partner as start and itself as end.
  if (startOfPair() || f[pnlMeasHide]) return out;
  auto line = [&](int which, const std::string& value) { out.push_back(l[size_t(which)] + "=" + value); };
  if (f[pnlMeasTitle]) out.push_back(l[pnlMeasTitle]);
  const pnlMeasureItem* p = partner_;
  if (p && f[pnlMeasStartX]) line(pnlMeasStartX, formatValue(p->x_));
  if (p && f[pnlMeasStartY]) line(pnlMeasStartY, formatValue(p->y_));
  if (f[pnlMeasEndX]) line(pnlMeasEndX, formatValue(x_));
  if (f[pnlMeasEndY]) line(pnlMeasEndY, formatValue(y_));
  // Deltas are magnitudes, but the slope below keeps its sign: from (1, 5) to (3, 1) the deltas
  // are 2 and 4 and the slope is -2.
  if (p && f[pnlMeasDeltaX]) line(pnlMeasDeltaX, formatValue(std::fabs(double(x_) - p->x_)));
  if (p && f[pnlMeasDeltaY]) line(pnlMeasDeltaY, formatValue(std::fabs(double(y_) - p->y_)));
  if (p && f[pnlMeasSlope]) {
    // Equal x values would divide by zero, so the text is fixed instead.
    if (x_ == p->x_)
      line(pnlMeasSlope, "infinity");
    else
      line(pnlMeasSlope, formatValue((double(y_) - p->y_) / (double(x_) - p->x_)));
  }
  if (f[pnlMeasDerivative]) {
    // The derivative comes from the two samples, not from the pair, so a one-point measurement has
    // it too. Samples (2, 1) and (4, 7) give 3; with equal x the direction of y decides the text.
    if (xa_ != xb_)
      line(pnlMeasDerivative, formatValue((double(yb_) - ya_) / (double(xb_) - xa_)));
    else
      line(pnlMeasDerivative, yb_ > ya_ ? "inf" : yb_ < ya_ ? "-inf" : "undef");
  }
  return out;
}

// Empty when there is no pane, no pixel for the point or nothing to show; labelText relies on that
// to skip drawing.
kit::Rect pnlMeasureItem::boxRect() const {
  XYPlot* p = manager_ ? manager_->pane() : nullptr;
  int px, py;
  if (!p || !devicePoint(&px, &py)) return {};
  std::vector<std::string> lines = boxLines();
  const pnlTextMetrics& m = p->metrics();
  int w = 0;
  for (const std::string& s : lines) w = std::max(w, std::min(m.textWidth(s), p->drawingArea().width));
  int n = static_cast<int>(lines.size());
  if (w == 0 || n == 0) return {};
  int bw = w + 8, bh = n * m.lineHeight() + 8;
  kit::Rect r;
  // y grows upwards here, so the title says where the box lies from the point: NW extends left and
  // up, SE right and down.
  switch (display_.orientation) {
    case pnlMeasNW:
      r = {px - bw, py, bw, bh};
      break;
    case pnlMeasSW:
      r = {px - bw, py - bh, bw, bh};
      break;
    case pnlMeasSE:
      r = {px, py - bh, bw, bh};
      break;
    default:
      r = {px, py, bw, bh};
      break;
  }
  // A box that would be cut by the edge of the area moves inside it (its corner stays at
  // the point when there is room).
  kit::Rect a = p->drawingArea();
  if (r.width < a.width) r.x = std::clamp(r.x, a.x + 1, a.right() - 1 - r.width);
  if (r.height < a.height) r.y = std::clamp(r.y, a.y + 1, a.top() - 1 - r.height);
  return r;
}

namespace {

// The box's colours: the face, the selected face and the two bevel edges.
constexpr kit::Color kFace{0xE8, 0xE8, 0xE0, 255};
constexpr kit::Color kSelectedFace{0xFF, 0xF0, 0xA0, 255};
constexpr kit::Color kLight{0xFF, 0xFF, 0xFF, 255};
constexpr kit::Color kShadow{0x80, 0x80, 0x80, 255};

// A circle of radius r with four ticks from 2 pixels off the centre, r pixels long.
void marker(kit::Port& port, int x, int y, int r) {
  double cx = x + 0.5, cy = y + 0.5;
  port.newPath();
  port.arc(cx, cy, r, 0, 360);
  port.stroke();
  port.newPath();
  port.moveTo(cx + 2, cy);
  port.lineTo(cx + 2 + r, cy);
  port.moveTo(cx - 2, cy);
  port.lineTo(cx - 2 - r, cy);
  port.moveTo(cx, cy + 2);
  port.lineTo(cx, cy + 2 + r);
  port.moveTo(cx, cy - 2);
  port.lineTo(cx, cy - 2 - r);
  port.stroke();
}

}  // namespace

// Erasing paints the same shapes in the background colour, worked out from the present state. It
// must therefore run before the point, partner, selection or labels change, or the old picture
// stays.
void pnlMeasureItem::draw(kit::Port& port, bool erase) const {
  XYPlot* p = manager_ ? manager_->pane() : nullptr;
  if (!p) return;
  kit::Color fg = p->foreground(), bg = p->background();
  kit::Rect a = p->drawingArea();
  kit::Rect inner{a.x + 2, a.y + 2, a.width - 4, a.height - 4};
  int px, py;
  bool have = devicePoint(&px, &py);
  bool drawn = false;
  port.save();
  port.setFunction(kit::DrawFunction::Copy);
  port.setSolid();
  port.clipRect(a);
  if (have && px > inner.x && px < inner.right() && py > inner.y && py < inner.top()) {
    int r = pnlMeasureCursorSize / 2;
    // Erasing uses the thick pen whatever the selection, which covers a thin marker as well as a
    // thick one.
    if (erase || selected_) {
      port.setLineWidth(2);
      port.setColor(erase ? bg : fg);
      marker(port, px, py, r);
    } else {
      // A thick selected marker is cleared first.
      port.setLineWidth(2);
      port.setColor(bg);
      marker(port, px, py, r);
      port.setLineWidth(0);
      port.setColor(fg);
      marker(port, px, py, r);
    }
    port.setLineWidth(0);
    labelText(port, erase);
    drawn = true;
  }
  int qx, qy;
  // The line needs this record's own marker in view, while the partner may lie outside and the
  // clip cuts the line. Erasing drops that condition.
  if (partner_ && have && partner_->devicePoint(&qx, &qy) && (erase || drawn)) {
    port.setLineWidth(0);
    port.setColor(erase ? bg : fg);
    // The erasing line stays solid, so it covers the dashes wherever they fell.
    if (!erase) port.setDash(kit::Dash{{2}, 1});
    port.newPath();
    port.moveTo(px + 0.5, py + 0.5);
    port.lineTo(qx + 0.5, qy + 0.5);
    port.stroke();
  }
  port.restore();
}

void pnlMeasureItem::labelText(kit::Port& port, bool erase) const {
  XYPlot* p = manager_ ? manager_->pane() : nullptr;
  if (!p) return;
  kit::Rect box = boxRect();
  if (box.empty()) return;
  std::vector<std::string> lines = boxLines();
  const pnlTextMetrics& m = p->metrics();
  int h = m.lineHeight();
  port.save();
  port.setFunction(kit::DrawFunction::Copy);
  port.setSolid();
  port.setLineWidth(0);
  if (erase) {
    // The plot's own background, not a fixed colour.
    port.setColor(p->background());
    port.fillRect(box.x, box.y, box.width + 1, box.height + 1);
    port.restore();
    return;
  }
  kit::Color face = selected_ ? kSelectedFace : kFace;
  // A selected box swaps its light and dark edges, so it looks pressed in.
  kit::Color lightEdge = selected_ ? kShadow : kLight, darkEdge = selected_ ? kLight : kShadow;
  if (!display_.transparency) {
    port.setColor(face);
    port.fillRect(box);
  }
  double l = box.x + 0.5, b = box.y + 0.5, r = box.right() - 0.5, t = box.top() - 0.5;
  port.setColor(lightEdge);
  port.newPath();
  port.moveTo(l, b);
  port.lineTo(l, t);
  port.lineTo(r, t);
  port.stroke();
  port.setColor(darkEdge);
  port.newPath();
  port.moveTo(r, t);
  port.lineTo(r, b);
  port.lineTo(l, b);
  port.stroke();
  port.setFont(p->font());
  // Black suits the fixed light faces. A transparent box shows the pane behind it, so its text
  // takes the pane's foreground.
  port.setColor(display_.transparency ? p->foreground() : kit::colors::black);
  port.clipRect(box);
  int width = std::max(box.width - 8, 0);
  // Stacked from the bottom line (the last) up to the top line.
  int y = box.y + 4;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it, y += h)
    port.drawTextInRect(kit::Rect{box.x + 4, y, width, h}, *it, kit::Align::Left | kit::Align::VCenter);
  port.restore();
}

namespace {

// Also the null check for saveText, which dereferences source() without testing it again.
bool nameable(const pnlNode* n) { return n && n->source() && !n->source()->orphaned(); }

bool finitePoint(const pnlMeasurePoint& p) {
  for (float v : {p.x, p.y, p.xa, p.ya, p.xb, p.yb})
    if (!std::isfinite(v)) return false;
  return true;
}

// The values carry no names in the plan, so their order is the format: first the integers, then
// the label texts by index.
void writeDisplay(PlanWriter& w, const pnlMeasureDisplay& d) {
  for (int v : d.integers()) w.integer(v);
  for (const std::string& s : d.labels) w.string(s);
}

}  // namespace

void pnlMeasureItem::saveText(PlanWriter& w, int paneIndex) const {
  if (partner_ && !start_) return;  // the pair is written from its first record
  const pnlMeasureItem* q = partner_;
  // A record whose curve lost its data, or whose values cannot be read back, cannot be
  // replayed: it is left out rather than failing the whole plan.
  if (!curve_ || !nameable(curve_->dependent()) || !nameable(curve_->independent()) || !finitePoint(point())) return;
  // One unusable half drops the whole pair; it is not reduced to a one-point measurement. These
  // tests come before beginCall, so no call is left half written.
  if (q && (!q->curve_ || !nameable(q->curve_->dependent()) || !nameable(q->curve_->independent()) ||
            !finitePoint(q->point())))
    return;
  if (!q) {
    w.beginCall("createOnePointMeasure");
    w.integer(paneIndex);
    w.node(*curve_->dependent()->source());
    w.node(*curve_->independent()->source());
    for (float v : {x_, y_, xa_, ya_, xb_, yb_}) w.real(v);
    writeDisplay(w, display_);
    w.endCall();
    return;
  }
  w.beginCall("createTwoPointMeasure");
  w.integer(paneIndex);
  w.node(*curve_->dependent()->source());
  w.node(*curve_->independent()->source());
  w.node(*q->curve_->dependent()->source());
  w.node(*q->curve_->independent()->source());
  // The values go in groups, each with this record before its partner: the points, then the a
  // samples, then the b samples. The nodes above follow the same record order, dependent before
  // independent.
  for (float v : {x_, y_, q->x_, q->y_, xa_, ya_, q->xa_, q->ya_, xb_, yb_, q->xb_, q->yb_}) w.real(v);
  writeDisplay(w, display_);
  writeDisplay(w, q->display_);
  w.endCall();
}
