/*
 * Keeps the scale of one plot axis: the extremes of its nodes' data, the range shown, the zoom
 * levels, and the ticks and labels that follow from them. Node changes refresh the data extremes
 * and then the range, while range, zoom and scale calls edit the tops of three parallel stacks;
 * both lead to recomputeTicks, which may write the range back. On a log scale the stacks, curMin_,
 * curMax_ and the ticks hold exponents, while the data extremes stay plain values. An attached
 * view item calls back into the axis to draw and resize.
 */
#include "panel/axis.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <sstream>

#include "gdm/kinds.h"
#include "kit/console.h"
#include "kit/event.h"
#include "kit/exception.h"
#include "kit/window.h"
#include "panel/axislist.h"

namespace {

int gLiveAxes = 0;
// Raised before use, so the first axis gets 1, and not lowered when an axis dies, unlike
// gLiveAxes.
uint64_t gSerial = 0;

// Marks "no data yet": a minimum starts at kBig and a maximum at -kBig, so the first finite value
// replaces both. The code compares with it exactly.
constexpr double kBig = DBL_MAX;

// The sign is dropped, so -100 gives 2, and 0, which has no logarithm, gives the floor exponent.
double log10Floor(double v) {
  v = std::fabs(v);
  return v == 0 ? pnlLogFloorExponent : std::log10(v);
}

}  // namespace

bool pnlAxisKindsCompatible(int a, int b) { return gdmKindsCompatible(a, b); }

// ---------------------------------------------------------------- construction

pnlAxis::pnlAxis(int kind, std::string kindName, int side, pnlAxesList* owner, std::string name)
    : kind_(kind),
      kindName_(std::move(kindName)),
      side_(side),
      owner_(owner),
      itemName_(std::move(name)),
      dataMin_(kBig),
      dataMax_(-kBig),
      magMin_(kBig),
      magMax_(0),
      serial_(++gSerial) {
  // Each stack starts with one level, because the code reads top() without asking. Zoom 1.0 makes
  // the range follow the data, and the inverted bounds wait for the first node.
  zoom_.push(1.0);
  min_.push(kBig);
  max_.push(-kBig);
  takeTops();
  ++gLiveAxes;
}

pnlAxis::~pnlAxis() {
  // No range work here: the subclass' part is gone already.
  std::vector<pnlAxisNode*> nodes;
  // The list is emptied first, so a node that calls back while being released finds no nodes here.
  nodes.swap(nodes_);
  for (pnlAxisNode* n : nodes) n->axisNodeRelease();
  // The view's handlers hold this pointer, so the item is removed before the axis is gone.
  attachView(nullptr);
  --gLiveAxes;
}

int pnlAxis::liveCount() { return gLiveAxes; }

std::string pnlAxis::defaultItemName() const { return kindName_ + " Axis"; }

// Looked up on first use and then kept, so that later measurements agree with the labels already
// placed.
const pnlTextMetrics& pnlAxis::metrics() const {
  if (!metrics_) {
    auto* self = const_cast<pnlAxis*>(this);
    self->metrics_ = pnlFontMetrics(font_ ? *font_ : kit::Font::application());
  }
  return *metrics_;
}

kit::Font pnlAxis::drawingFont() const {
  // The labels were placed by the widths the metrics gave: drawn in another font they would
  // run into each other or past the axis' ends.
  if (const kit::Font* f = metrics().font()) return *f;
  return font_ ? *font_ : (view_ ? view_->determinedFont() : kit::Font::application());
}

void pnlAxis::setColors(std::optional<kit::Color> fg, std::optional<kit::Color> bg) {
  fg_ = fg;
  bg_ = bg;
}

void pnlAxis::setFont(std::optional<kit::Font> f) {
  font_ = std::move(f);
  if (font_) metrics_ = pnlFontMetrics(*font_);
}

// The axis' own colour comes first, then the view's, then a fixed one for an axis without either.
kit::Color pnlAxis::foreground() const {
  if (fg_) return *fg_;
  if (view_) return view_->determinedForeground();
  return kit::colors::black;
}

kit::Color pnlAxis::background() const {
  if (bg_) return *bg_;
  if (view_) return view_->determinedBackground();
  return kit::colors::white;
}

// ---------------------------------------------------------------- nodes

bool pnlAxis::showsNode(const pnlAxisNode* node) const {
  return std::find(nodes_.begin(), nodes_.end(), node) != nodes_.end();
}

pnlAxisNode* pnlAxis::axisNodeAt(int i) const {
  return i >= 0 && i < nodeCount() ? nodes_[static_cast<std::size_t>(i)] : nullptr;
}

// A node added twice is listed and retained twice, and each axisRemoveNode undoes one of them.
void pnlAxis::axisAddNode(pnlAxisNode* node) {
  if (!node) return;
  nodes_.push_back(node);
  node->axisNodeRetain();
  computeDataRanges();
  applyDataRange();
}

int pnlAxis::axisRemoveNode(pnlAxisNode* node) {
  auto it = std::find(nodes_.begin(), nodes_.end(), node);
  if (it == nodes_.end()) return 0;
  nodes_.erase(it);
  // The axis takes the kind of its first remaining node. When the last one goes, the old kind
  // stays.
  if (!nodes_.empty()) {
    kind_ = nodes_.front()->axisNodeKind();
    kindName_ = nodes_.front()->axisNodeKindName();
  }
  computeDataRanges();
  applyDataRange();
  // Released last, once the axis has finished with the node.
  node->axisNodeRelease();
  return 1;
}

void pnlAxis::axisRemoveAllNodes() {
  while (!nodes_.empty()) axisRemoveNode(nodes_.front());
}

int pnlAxis::axisNodeChanged(pnlAxisNode* node) {
  if (!showsNode(node)) return 0;
  computeDataRanges();
  applyDataRange();
  return 1;
}

// Extremes over every node, finite values only (an expression can make NaN or inf).
void pnlAxis::computeDataRanges() {
  dataMin_ = kBig;
  dataMax_ = -kBig;
  magMin_ = kBig;
  magMax_ = 0;
  auto finite = [](double v) { return std::isfinite(v); };
  for (pnlAxisNode* n : nodes_) {
    double lo = n->axisNodeMinValue(), hi = n->axisNodeMaxValue();
    double mlo = n->axisNodeMinMagnitude(), mhi = n->axisNodeMaxMagnitude();
    if (finite(lo)) dataMin_ = std::min(dataMin_, lo);
    if (finite(hi)) dataMax_ = std::max(dataMax_, hi);
    if (finite(mlo)) magMin_ = std::min(magMin_, std::fabs(mlo));
    if (finite(mhi)) magMax_ = std::max(magMax_, std::fabs(mhi));
  }
  // Kept before the margin is added, because the margin can change the sign: data from -10 to -0.1
  // gets a maximum of 0.395. axisSetScaleType needs the true sign.
  rawMax_ = dataMax_;
  if (dataMax_ != -kBig && dataMin_ != kBig) {
    // Adds a margin of 5 percent. The second line already uses the widened maximum, so 0 to 100
    // becomes -5.25 to 105. A single value gets no margin and keeps both ends equal, which
    // linearTicks tests for.
    dataMax_ = dataMax_ + 0.05 * (dataMax_ - dataMin_);
    dataMin_ = dataMin_ - 0.05 * (dataMax_ - dataMin_);
  }
}

double pnlAxis::logOf(double v) const { return log10Floor(v); }

void pnlAxis::takeTops() {
  curMin_ = min_.top();
  curMax_ = max_.top();
}

void pnlAxis::applyDataRange() {
  double lo = dataMin_, hi = dataMax_;
  if (scaleType_ == pnlScaleLog) {
    lo = log10Floor(magMin_);
    hi = log10Floor(magMax_);
  }
  bool changed = false;
  // At zoom 1.0 the range follows the data both ways. When zoomed it is only cut back to the data:
  // with 2 to 5 shown and data now from 3 to 10, the minimum moves to 3 and the maximum stays 5.
  if (zoom_.top() == 1.0) {
    if (min_.top() != lo || curMin_ < lo) {
      min_.setTop(lo);
      curMin_ = lo;
      changed = true;
    }
    if (max_.top() != hi) {
      max_.setTop(hi);
      curMax_ = hi;
      changed = true;
    }
  } else {
    if (min_.top() < lo || curMin_ < lo) {
      min_.setTop(lo);
      curMin_ = lo;
      changed = true;
    }
    if (max_.top() > hi) {
      max_.setTop(hi);
      curMax_ = hi;
      changed = true;
    }
  }
  if (changed) recomputeTicks(0);
}

// ---------------------------------------------------------------- ranges

int pnlAxis::axisSetRange(double min, double max) {
  // A range that is empty or not finite gives no step to place ticks by: refused.
  if (!std::isfinite(min) || !std::isfinite(max) || !(max > min)) return 0;
  // On a log scale the caller gives exponents here.
  curMin_ = min;
  curMax_ = max;
  min_.setTop(min);
  max_.setTop(max);
  int ok = recomputeTicks(0);
  // The result is 0 although the range was stored when there are no nodes, or when rounding to
  // whole steps moved an end.
  return ok && min_.top() == min && max_.top() == max ? 1 : 0;
}

// Copies the current level, so a following zoom changes the copy and axisZoomBack finds the old
// level underneath.
void pnlAxis::axisPushState() {
  zoom_.push(zoom_.top());
  min_.push(min_.top());
  max_.push(max_.top());
}

int pnlAxis::axisZoomBy(double factor) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(factor > 0) || !std::isfinite(factor)) return 0;
  double lo = min_.top(), hi = max_.top();
  // The lower end stays and the upper one moves: 0 to 100 with factor 4 becomes 0 to 25.
  double nhi = lo + (hi - lo) / factor;
  if (!std::isfinite(nhi) || !(nhi > lo)) return 0;
  zoom_.setTop(factor);
  max_.setTop(nhi);
  curMax_ = nhi;
  recomputeTicks(0);
  return 1;
}

void pnlAxis::axisZoomBack() {
  try {
    zoom_.pop();
    min_.pop();
    max_.pop();
  } catch (const kit::Limit&) {
    // Past the oldest level: the stacks are refilled below.
  }
  bool log = scaleType_ == pnlScaleLog;
  // A stack emptied by the pops gets a level for the whole data again, since the code below reads
  // top().
  if (zoom_.count() == 0) zoom_.push(1.0);
  if (min_.count() == 0) min_.push(log ? std::log10(std::max(magMin_, pnlLogFloor)) : dataMin_);
  if (max_.count() == 0) max_.push(log ? std::log10(std::max(magMax_, pnlLogFloor)) : dataMax_);
  // The three stacks keep one depth.
  while (min_.count() > zoom_.count()) min_.pop();
  while (max_.count() > zoom_.count()) max_.pop();
  while (min_.count() < zoom_.count()) min_.push(min_.top());
  while (max_.count() < zoom_.count()) max_.push(max_.top());
  takeTops();
  recomputeTicks(0);
}

void pnlAxis::axisResetStacks() {
  zoom_.clear();
  min_.clear();
  max_.clear();
  zoom_.push(1.0);
  if (scaleType_ == pnlScaleLog) {
    min_.push(log10Floor(std::min(magMin_, magMax_)));
    max_.push(log10Floor(std::max(magMin_, magMax_)));
  } else {
    min_.push(dataMin_);
    max_.push(dataMax_);
  }
  takeTops();
  applyDataRange();
  // applyDataRange rebuilds the ticks only if a bound moved, and the tops may have just been set
  // to the same values.
  recomputeTicks(0);
}

int pnlAxis::axisSetScaleType(int type) {
  if (type == scaleType_ || (type != pnlScaleLinear && type != pnlScaleLog)) return 0;
  if (type == pnlScaleLog) {
    // An end at 0 is replaced by the floor value, because it has no logarithm.
    double a = curMin_ == 0 ? pnlLogFloor : curMin_;
    double b = curMax_ == 0 ? pnlLogFloor : curMax_;
    double newMax = std::log10(std::max(std::fabs(a), std::fabs(b)));
    double newMin;
    // A range on one side of 0 converts directly: -100 to -1 gives exponents 0 to 2. A range
    // across 0 has no smallest exponent of its own, so the smallest magnitude in the data supplies
    // it.
    if (curMin_ > 0 || curMax_ < 0)
      newMin = std::log10(std::min(std::fabs(a), std::fabs(b)));
    else
      newMin = magMin_ == 0 || magMin_ == kBig ? pnlLogFloorExponent : std::log10(std::fabs(magMin_));
    curMin_ = newMin;
    curMax_ = newMax;
  } else {
    // Exponents are plain numbers (0 is the value 1). The range keeps the data's sign:
    // an axis of negative data comes back negative.
    double lo = std::pow(10.0, curMin_), hi = std::pow(10.0, curMax_);
    // Exponents 0 to 2 come back as -100 to -1 for negative data. The second test leaves out an
    // axis without data, whose maximum is still -kBig.
    if (rawMax_ < 0 && rawMax_ != -kBig) {
      curMin_ = -hi;
      curMax_ = -lo;
    } else {
      curMin_ = lo;
      curMax_ = hi;
    }
  }
  // Equal ends, such as 10 to 10, would become 1 to 1 and leave no length to divide; this makes it
  // 1 to 2.
  if (!(curMax_ > curMin_)) curMax_ = curMin_ + 1;
  scaleType_ = type;
  // Tells logTicks to store the range and zoom it works out, which in exact mode it otherwise
  // mostly leaves alone. It must be off again before the next ordinary rebuild.
  changingScale_ = true;
  min_.setTop(curMin_);
  max_.setTop(curMax_);
  int ok = recomputeTicks(0);
  changingScale_ = false;
  return ok;
}

void pnlAxis::axisSetRangeMode(int mode) {
  rangeMode_ = mode == pnlRangeRounded ? pnlRangeRounded : pnlRangeExact;
  double lo = dataMin_, hi = dataMax_;
  if (scaleType_ == pnlScaleLog) {
    lo = log10Floor(magMin_);
    hi = log10Floor(magMax_);
  }
  // The range is cut back to the data before the zoom level is worked out from the two.
  if (min_.top() < lo) min_.setTop(lo);
  if (max_.top() > hi) max_.setTop(hi);
  zoom_.setTop(axisRatio(hi, lo, max_.top(), min_.top()));
  takeTops();
  recomputeTicks(0);
}

void pnlAxis::setPrecision(int precision, bool fixed) {
  precision_ = std::clamp(precision, 0, 15);
  // When not fixed, the next rebuild replaces the precision with one that suits the step.
  precisionFixed_ = fixed;
}

// ---------------------------------------------------------------- ticks

int pnlAxis::axisMajorTickCount() {
  int count;
  double len = length();
  if (dataMin_ != dataMax_ && len > 0) {
    int h = std::max(1, lineHeight());
    // One tick for each 2.5 line heights, rounded: a length of 400 with lines of 16 gives 10.
    count = static_cast<int>(len / (2.5 * h) + 0.5);
    minorCount_ = ::axisMinorTickCount(len, ticks_.count(), false);
  } else {
    count = 3;
    minorCount_ = 1;
  }
  if (scaleType_ == pnlScaleLog) minorCount_ = 9;
  // linearTicks and logTicks refuse fewer than 2, since they divide by count - 1.
  return std::max(count, 2);
}

int pnlAxis::recomputeTicks(int count) {
  // Must come before the clear, because the minor count is worked out from the number of ticks
  // still there.
  if (count == 0) count = axisMajorTickCount();
  ticks_.clear();
  labels_.clear();
  if (nodes_.empty()) return 0;
  firstClamped_ = lastClamped_ = false;
  return scaleType_ == pnlScaleLog ? logTicks(count) : linearTicks(count);
}

std::string pnlAxis::axisFormatLabel(double value, bool ordinary) const {
  return ::axisFormatLabel(value, labelFormat_, precision_, ordinary);
}

void pnlAxis::addTick(double t, bool ordinary) {
  ticks_.append(t);
  double value = scaleType_ == pnlScaleLog ? std::pow(10.0, t) : t;
  std::string label = axisFormatLabel(value, ordinary);
  if (ordinary) widest_ = std::max(widest_, static_cast<unsigned>(std::max(0, metrics().textWidth(label))));
  // A tick moved to the end of the range gets an empty label but still takes a slot, so ticks_ and
  // labels_ keep the same index.
  labels_.push_back(ordinary ? std::move(label) : std::string());
}

std::string pnlAxis::tickLabel(unsigned i) const { return i < labels_.size() ? labels_[i] : std::string(); }

int pnlAxis::linearTicks(int n) {
  if (n < 2) return 0;
  const double lo = dataMin_, hi = dataMax_;
  const double cmin = curMin_, cmax = curMax_;
  const double span = cmax - cmin;
  double R;
  // R is the length the ticks should cover. For a single value it is twice the nearest power of
  // ten: 50 gives 200, so the axis later runs from -50 to 150.
  if (hi != lo)
    R = axisNiceNumber(1.5 * span, 0);
  else if (lo == 0)
    R = 2;
  else
    R = 2 * std::pow(10.0, std::floor(std::log10(std::fabs(lo)) + 0.5));
  double step = hi != lo ? axisNiceNumber((hi - lo) / (n - 1), 1) : axisNiceNumber(R / (n - 1), 1);
  // A step longer than half the data would leave hardly any ticks, so it is chosen again from a
  // third of the length. The next two lines treat R and a step of 0 alike.
  if (step > 0.5 * (hi - lo)) step = axisNiceNumber((hi - lo) / 3 / (n - 1), 1);
  if (step >= 0.5 * R) step = axisNiceNumber(R / 3 / (n - 1), 1);
  if (step == 0) step = axisNiceNumber(2 * R / 3 / (n - 1), 1);
  // A span too small or too large for a step: no ticks, and the caller hears so.
  if (!(step > 0) || !std::isfinite(step) || !std::isfinite(R)) return 0;
  step_ = step;
  double E, F;
  if (hi != lo) {
    // Starts at the multiple of the step at or below the minimum, so labels fall on round values:
    // minimum 3 with step 5 starts at 0.
    E = std::floor(cmin / step) * step;
    F = std::floor((cmin + R) / step) * step;
  } else if (lo == 0) {
    E = -1;
    F = 1;
  } else {
    E = lo - R / 2;
    F = hi + R / 2;
  }
  if (!std::isfinite(E) || !std::isfinite(F)) return 0;
  if (!precisionFixed_) precision_ = axisLabelPrecision(step, std::max(std::fabs(E), std::fabs(F)), labelFormat_);
  const bool exact = rangeMode_ == pnlRangeExact;
  // A single value or rounded mode shows the ends found here; exact mode keeps the range that was
  // asked for.
  if (hi == lo || !exact) {
    min_.setTop(E);
    max_.setTop(F);
  } else {
    min_.setTop(cmin);
    // The given maximum itself: cmin + span can be an ulp off, and a saved plan must read
    // back with the same digits.
    max_.setTop(span != 0 ? cmax : cmin + R);
  }
  takeTops();
  widest_ = 0;
  // Repeated adding leaves a tiny remainder where 0 is meant: -0.3 plus three steps of 0.1 gives
  // about 3e-17. Values more than three decades below the first tick, or below the step when that
  // tick is 0, are therefore taken as 0.
  double K = E == 0 ? E + step : E;
  double T = std::log10(std::fabs(K)) - 3;
  double v = E;
  // The half step lets the last tick in despite rounding, and the limit of 1000 ends the loop even
  // if v stops growing.
  for (int c = 0; c < 1000 && v < F + step / 2 && !lastClamped_; ++c, v += step) {
    double t = v != 0 && std::log10(std::fabs(v)) < T ? 0 : v;
    bool ordinary = true;
    // A tick outside the exact range moves to its end and loses its label: with minimum 3 and step
    // 5, the tick for 0 is placed at 3.
    if (exact && min_.top() > v) {
      t = min_.top();
      firstClamped_ = true;
      ordinary = false;
    } else if (exact && max_.top() < v) {
      t = max_.top();
      lastClamped_ = true;
      ordinary = false;
    }
    addTick(t, ordinary);
  }
  // The ends may have moved, so the zoom level is worked out again; applyDataRange reads it to
  // decide whether the range follows the data.
  zoom_.setTop(axisRatio(hi, lo, max_.top(), min_.top()));
  return 1;
}

int pnlAxis::logTicks(int n) {
  if (n < 2) return 0;
  step_ = 1.0;
  // Exponents are plain numbers: only the floor exponent stands for data at 0.
  const double cmin = curMin_;
  const double L = cmin, H = curMax_;
  const double z = zoom_.top() > 0 ? zoom_.top() : 1.0;
  // o and t are the first and last decade for ticks, m and u the start and length of the range to
  // show. Exponents 0.3 to 2.7 at zoom 1 give o = 0, t = 3, m = 0.3 and u = 2.4.
  double o, t, m, u;
  if (!std::isfinite(L) || !std::isfinite(H)) return 0;
  // The minimum only stands for data at 0 here, so the first decade is counted down from the top.
  if (H != L && L == pnlLogFloorExponent) {
    u = (H - L) / z;
    t = std::ceil(H);
    o = std::floor(t - u);
    m = cmin;
  } else if (H != L) {
    o = std::floor(cmin);
    u = (H - L) / z;
    m = cmin;
    t = changingScale_ ? std::ceil(cmin + u) : std::ceil(H);
  } else {
    // A single magnitude has no length, so room is made on both sides of it; data at 0 gets the
    // decades from -n to 1.
    if (magMin_ != 0) {
      o = axisNiceNumber(L - 1, 1);
      if (o == 0) o = -1;
      t = axisNiceNumber(H + 1, 1);
      if (t == 0) t = 1;
    } else {
      o = -n;
      t = 1;
    }
    m = cmin != 0 ? cmin : o;
    u = (t - o) / z;
  }
  if (!std::isfinite(o) || !std::isfinite(t) || !std::isfinite(u)) return 0;
  // Over more decades than ticks fit, a tick every k decades (1, 2, 5, 10, 20, ...): a mark
  // and label per decade would run into one solid bar over 1e-300 .. 1e300.
  double k = 1;
  if (t - o > 1.5 * (n - 1)) {
    k = std::max(1.0, std::round(axisNiceNumber((t - o) / (n - 1), 0)));
    // Two ticks stay inside the decades shown: step down 10, 5, 2, 1 while k is too long.
    while (k > 1 && k > (t - o) / 2) {
      // p is the power of ten in k and f its leading digit. Starting at 20, p = 10 and f = 2 give
      // 10, and the next rounds give 5, 2 and 1.
      double p = std::pow(10.0, std::floor(std::log10(k)));
      double f = std::round(k / p);
      k = f > 5 ? 5 * p : f > 2 ? 2 * p : f > 1 ? p : p / 2;
      k = std::max(1.0, std::round(k));
    }
    // Both ends move out to multiples of k: with k = 5, -7 to 8 becomes -10 to 10. The minor marks
    // then stand for the skipped decades, 4 of them here, and are left out when k is above 10.
    o = std::floor(o / k) * k;
    t = std::ceil(t / k) * k;
    minorCount_ = k <= 10 ? static_cast<int>(k) - 1 : 0;
  }
  step_ = k;
  if (!precisionFixed_) precision_ = axisLabelPrecision(1.0, 1.0, pnlLabelFixed);
  const bool exact = rangeMode_ == pnlRangeExact;
  if (exact) {
    // In the other cases exact mode leaves the tops alone, so a range set by the user survives a
    // rebuild.
    if (changingScale_ || H == L || L == pnlLogFloorExponent) {
      min_.setTop(m);
      max_.setTop(m + u);
    }
  } else {
    min_.setTop(o);
    max_.setTop(t);
  }
  takeTops();
  const double D = max_.top();
  widest_ = 0;
  double e = o;
  for (int c = 0; c < 1000 && e < t + 0.5 * k && !lastClamped_; ++c, e += k) {
    double tick = e;
    bool ordinary = true;
    // Decades below the range or beyond what a double holds have nothing to show.
    if (e < min_.top() - 1e-9 * k || e < -323 || e > 308) {
      if (e > 308) break;
      continue;
    }
    // The decade past the end is placed at the end without a label: 0.3 to 2.7 gets ticks at 1, 2
    // and 2.7.
    if (exact && e > D) {
      tick = D;
      lastClamped_ = true;
      ordinary = false;
    }
    addTick(tick, ordinary);
  }
  double r = axisRatio(H, L, max_.top(), min_.top());
  if (changingScale_ || H == L || L == pnlLogFloorExponent) zoom_.setTop(r);
  return 1;
}

std::string pnlAxis::axisScaleSuffix() const { return kindName_ + (scaleType_ == pnlScaleLog ? " (log)" : " (lin)"); }

void pnlAxis::axisDump(bool zoom, bool min, bool max) const {
  auto dump = [](const char* title, const dblStack& s) {
    std::ostringstream out;
    out << title;
    s.print(out);
    kit::consoleWrite(out.str());
  };
  if (zoom) dump("\nZoomStack: ", zoom_);
  if (min) dump("\nMinStack: ", min_);
  if (max) dump("\nMaxStack: ", max_);
}

// ---------------------------------------------------------------- geometry

void pnlAxis::setGeometry(const kit::Rect& r) {
  rect_ = r;
  // A new rectangle cancels a length set by setFixedLength.
  fixedLength_ = -1;
  recomputeTicks(0);
}

void pnlAxis::setFixedLength(int length) {
  // The given length is for the full axis and is scaled down to the band: 500 with a band of 300
  // out of 400 gives 375. The product is formed in long long so that it cannot overflow an int.
  fixedLength_ =
      length > 0 ? static_cast<int>(static_cast<long long>(length) * bandLength_ / std::max(1, fullLength_)) : -1;
  recomputeTicks(0);
}

double pnlAxis::tickPixel(double tick, const kit::Rect& r) const {
  double len = vertical() ? r.height : r.width;
  double start = vertical() ? r.y : r.x;
  // Maps the shown range onto the rectangle: with 0 to 50 over a width of 200, tick 25 lies 100
  // from the left edge. Ticks and tops are both exponents on a log scale, so one formula serves
  // both. A range without length uses scale 1 to avoid dividing by 0.
  double span = max_.top() - min_.top();
  double scale = span != 0 ? len / span : 1.0;
  double origin = start - min_.top() * scale;
  return tick * scale + origin;
}

// ---------------------------------------------------------------- drawing

void pnlAxis::drawKit(kit::Port& port, const kit::Rect& r) {
  port.save();
  port.setColor(background());
  port.fillRect(r);
  // The clip covers the full rectangle while the parts are drawn 2 inside it; save and restore
  // keep these settings from reaching the next user of the port.
  port.clipRect(r);
  kit::Rect in = r.inset(2);
  port.setColor(foreground());
  port.setLineWidth(0);
  port.setSolid();
  port.setFont(drawingFont());
  drawTitle(port, in);
  drawLine(port, in);
  drawTicks(port, in);
  port.restore();
}

// ---------------------------------------------------------------- view

void pnlAxis::attachView(kit::Container* container) {
  if (view_ && container_) {
    kit::DrawingItem* old = view_;
    // Cleared before the removal, so a call back into the axis meanwhile sees no view.
    view_ = nullptr;
    container_->remove(old);
  }
  view_ = nullptr;
  container_ = container;
  // A null container just detaches the old view.
  if (!container) return;
  auto item = kit::DrawingItem::create(itemName_.empty() ? defaultItemName() : itemName_, naturalSize());
  item->setData(this);
  item->setDrawHandler([this](kit::DrawingItem& it, kit::Port& port) {
    // The port is drawn on from 0, 0, so the item's position is left out and only its size is
    // used.
    kit::Size s{it.rect().width, it.rect().height};
    drawKit(port, kit::Rect{0, 0, s.width, s.height});
  });
  item->setResizeHandler([this](kit::DrawingItem& it) {
    kit::Rect r = it.rect();
    rect_ = r;
    fixedLength_ = -1;
    recomputeTicks(0);
  });
  // The container takes over the item, and view_ is a plain pointer to it that attachView must
  // clear on removal.
  view_ = static_cast<kit::DrawingItem*>(container->add(std::move(item)));
  viewAttached(*view_);
}

void pnlAxis::showView(bool on) {
  // Without a view there is nothing to show, hide or redraw, so these calls do nothing.
  if (!view_) return;
  if (on)
    view_->show();
  else
    view_->hide();
}

void pnlAxis::invalidate() {
  if (view_) view_->invalidate();
}
