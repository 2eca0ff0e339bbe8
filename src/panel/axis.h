// Plot axes: pnlAxis keeps the data range of the signals an axis shows, the visible range
// with its zoom history, the scale type (linear or logarithmic) and computes the ticks,
// minor ticks and label texts; pnlXAxis (below the drawing area) and pnlYAxis (left or
// right of it) lay them out and draw them through a kit::Port.
//
// Units. On a logarithmic axis the zoom history, the current range and the ticks are
// decimal exponents; the data and magnitude ranges stay in data units. A data value v is
// shown on a logarithmic axis at log10(max(|v|, 1e-16)).
//
// Nodes. An axis shows pnlAxisNode objects (the panel nodes) and holds one reference
// (axisNodeRetain) per node on it, released when the node leaves or the axis goes.
//
// Model and view. The model works without a display: give it a geometry (setGeometry) and
// text metrics (setMetrics) and it computes ticks. attachView(container) gives it a kit
// drawing item in that container whose draw handler draws the axis and whose resizes set
// the geometry. The view belongs to the container; the axis removes it when it goes.
#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/geometry.h"
#include "kit/port.h"
#include "panel/ticks.h"
#include "util/dbllist.h"

namespace kit {
class Container;
class DrawingItem;
class Menu;
}  // namespace kit

class pnlAxesList;

// What an axis needs of a node it shows. The panel node (pnlNode) implements it.
class pnlAxisNode {
 public:
  virtual ~pnlAxisNode() = default;
  // The kind code and its interned display name ("Voltage", ...).
  virtual int axisNodeKind() const = 0;
  virtual std::string axisNodeKindName() const = 0;
  // The signal's name (the X axis' unit text).
  virtual std::string axisNodeName() const = 0;
  // Smallest and largest value and magnitude over every sweep (finite values only).
  virtual double axisNodeMinValue() const = 0;
  virtual double axisNodeMaxValue() const = 0;
  virtual double axisNodeMinMagnitude() const = 0;
  virtual double axisNodeMaxMagnitude() const = 0;
  // The shared reference count (pnlNodeRetain / pnlNodeRelease).
  virtual void axisNodeRetain() = 0;
  virtual void axisNodeRelease() = 0;
};

// Whether nodes of these kinds share an axis.
bool pnlAxisKindsCompatible(int a, int b);

// Scale types.
constexpr int pnlScaleLinear = 0;
constexpr int pnlScaleLog = 1;
// Range modes: exact keeps the visible range as set (end ticks clamped to it), rounded
// widens it to whole steps.
constexpr int pnlRangeRounded = 0;
constexpr int pnlRangeExact = 1;
// The value 0 on a logarithmic axis.
constexpr double pnlLogFloor = 1e-16;
constexpr double pnlLogFloorExponent = -16;

class pnlAxis {
 public:
  virtual ~pnlAxis();
  pnlAxis(const pnlAxis&) = delete;
  pnlAxis& operator=(const pnlAxis&) = delete;

  // ---- nodes ----
  void axisAddNode(pnlAxisNode* node);
  // 0 when the node is not on the axis, else 1.
  int axisRemoveNode(pnlAxisNode* node);
  void axisRemoveAllNodes();
  // The node's values changed: 1 when it is on the axis (ranges recomputed), else 0.
  int axisNodeChanged(pnlAxisNode* node);
  pnlAxisNode* axisNodeAt(int i) const;
  int nodeCount() const { return static_cast<int>(nodes_.size()); }
  bool showsNode(const pnlAxisNode* node) const;
  int axisGetKind() const { return kind_; }
  const std::string& kindName() const { return kindName_; }
  int side() const { return side_; }
  void setSide(int side) { side_ = side; }
  pnlAxesList* owner() const { return owner_; }
  void setOwner(pnlAxesList* owner) { owner_ = owner; }

  // ---- ranges and zoom history ----
  // Sets the visible range (exponents on a log axis). Refused (0, nothing changed) unless
  // both are finite and max > min; else 1 when the ticks were computed and left the range
  // as given.
  int axisSetRange(double min, double max);
  void axisPushState();
  // Zooms by a factor > 0 about the minimum; 0 (refused) for another factor.
  int axisZoomBy(double factor);
  void axisZoomBack();
  void axisResetStacks();
  double axisCurMin() const { return curMin_; }
  double axisCurMax() const { return curMax_; }
  double dataMin() const { return dataMin_; }
  double dataMax() const { return dataMax_; }
  double magnitudeMin() const { return magMin_; }
  double magnitudeMax() const { return magMax_; }
  double zoom() const { return zoom_.top(); }
  int depth() const { return static_cast<int>(zoom_.count()); }
  // 1 changed, 0 when the axis already had that type (or the type is unknown).
  int axisSetScaleType(int type);
  int axisGetScaleType() const { return scaleType_; }
  void axisSetRangeMode(int mode);
  int rangeMode() const { return rangeMode_; }
  void setLabelFormat(int format) { labelFormat_ = format; }
  int labelFormat() const { return labelFormat_; }
  void setPrecision(int precision, bool fixed);
  int precision() const { return precision_; }

  // ---- ticks ----
  // Ticks for `count` major ticks (0: axisMajorTickCount). 1 done, 0 when fewer than two
  // ticks are asked for, the axis shows no node or the range gives no step.
  virtual int recomputeTicks(int count = 0);
  int axisMajorTickCount();
  const dblList& ticks() const { return ticks_; }
  double step() const { return step_; }
  int minorCount() const { return minorCount_; }
  unsigned widestLabel() const { return widest_; }
  bool firstClamped() const { return firstClamped_; }
  bool lastClamped() const { return lastClamped_; }
  // The label of a value (data units) by the label format and precision.
  std::string axisFormatLabel(double value, bool ordinary) const;
  // The label of tick i as drawn ("" for a clamped end, which gets no label).
  std::string tickLabel(unsigned i) const;
  // Kind name and " (lin)" or " (log)".
  std::string axisScaleSuffix() const;
  // Writes the stacks to the kit console ("\nZoomStack: ..." for each flag set).
  void axisDump(bool zoom, bool min, bool max) const;

  // ---- geometry ----
  // The rectangle the axis draws in (the view's, in its owner's coordinates): forgets
  // the fixed length and recomputes the ticks.
  virtual void setGeometry(const kit::Rect& r);
  const kit::Rect& geometry() const { return rect_; }
  // The length to compute ticks for (from the plot's layout, scaled by the band); -1
  // forgets it.
  void setFixedLength(int length);
  int fixedLength() const { return fixedLength_; }
  // Pixels along the axis: the fixed length when positive, else the geometry's.
  virtual int length() const = 0;
  virtual kit::Size naturalSize() const = 0;
  // Shrinks a rectangle to the axis' stacked band.
  virtual kit::Rect shrinkRect(const kit::Rect& r) const = 0;
  // Makes the axis band i of n stacked bands.
  virtual void setStackBand(int i, int n) = 0;
  int bandLower() const { return bandLower_; }
  int bandUpper() const { return bandUpper_; }

  // ---- drawing ----
  // Fills the background, then title, line and ticks inside the rectangle inset by 2.
  void drawKit(kit::Port& port, const kit::Rect& r);
  virtual void drawTicks(kit::Port& port, const kit::Rect& r) = 0;
  virtual void drawTitle(kit::Port& port, const kit::Rect& r) = 0;
  virtual void drawLine(kit::Port& port, const kit::Rect& r) = 0;
  // Pixel of a tick (exponent on a log axis) along the axis inside `r`.
  double tickPixel(double tick, const kit::Rect& r) const;
  virtual bool vertical() const = 0;

  void setMetrics(std::shared_ptr<const pnlTextMetrics> m) { metrics_ = std::move(m); }
  const pnlTextMetrics& metrics() const;
  // The font the axis draws its texts in: the one its metrics measure, else its own, its
  // view's or the application's.
  kit::Font drawingFont() const;
  void setColors(std::optional<kit::Color> fg, std::optional<kit::Color> bg);
  void setFont(std::optional<kit::Font> f);
  kit::Color foreground() const;
  kit::Color background() const;
  bool hasOwnColors() const { return fg_.has_value() || bg_.has_value(); }

  // ---- view ----
  // Gives the axis a drawing item in `container` (replacing an earlier view); null
  // removes the view.
  void attachView(kit::Container* container);
  kit::DrawingItem* view() const { return view_; }
  void showView(bool on);
  // Redraws the view (when there is one).
  void invalidate();
  void setPrintContext(void* ctx) { printContext_ = ctx; }
  void* printContext() const { return printContext_; }

  // Live axes (tests check none leaks).
  static int liveCount();
  // A number no other axis of the process has had: tells a new axis at the address of a
  // deleted one from that one.
  uint64_t serial() const { return serial_; }

 protected:
  // `name`: the item name (default: the kind name and " Axis").
  pnlAxis(int kind, std::string kindName, int side, pnlAxesList* owner, std::string name);
  virtual std::string defaultItemName() const;
  int lineHeight() const { return metrics().lineHeight(); }
  // Subclasses add to the view (the Y axis' menu).
  virtual void viewAttached(kit::DrawingItem&) {}

  int bandLower_ = 0, bandUpper_ = 0;
  int bandLength_ = 1, fullLength_ = 1;
  kit::Rect rect_;
  int fixedLength_ = -1;

 private:
  void computeDataRanges();
  void applyDataRange();
  void takeTops();
  double logOf(double v) const;
  int linearTicks(int n);
  int logTicks(int n);
  void addTick(double t, bool ordinary);

  int kind_;
  std::string kindName_;
  int side_;
  pnlAxesList* owner_;
  std::string itemName_;
  std::vector<pnlAxisNode*> nodes_;
  double dataMin_, dataMax_, magMin_, magMax_;
  double rawMax_ = -DBL_MAX;  // the largest value before widening
  dblStack zoom_, min_, max_;
  double curMin_, curMax_;
  int scaleType_ = pnlScaleLinear;
  bool changingScale_ = false;
  dblList ticks_;
  std::vector<std::string> labels_;
  double step_ = 1;
  int rangeMode_ = pnlRangeExact;
  int labelFormat_ = pnlLabelEngLetters;
  int precision_ = 2;
  bool precisionFixed_ = false;
  int minorCount_ = 1;
  unsigned widest_ = 0;
  bool firstClamped_ = false, lastClamped_ = false;
  void* printContext_ = nullptr;
  std::shared_ptr<const pnlTextMetrics> metrics_;
  std::optional<kit::Color> fg_, bg_;
  std::optional<kit::Font> font_;
  kit::Container* container_ = nullptr;
  kit::DrawingItem* view_ = nullptr;
  uint64_t serial_;
};

// The horizontal axis below the drawing area; its labels are fitted: the tick count is
// lowered until each interval holds one and a half label widths.
class pnlXAxis : public pnlAxis {
 public:
  // `unit`: the unit text of the title (none: no unit).
  pnlXAxis(int kind, std::string kindName, int side, pnlAxesList* owner, std::optional<std::string> unit = {},
           std::string name = "");
  ~pnlXAxis() override;
  const std::optional<std::string>& unit() const { return unit_; }

  int recomputeTicks(int count = 0) override;
  bool vertical() const override { return false; }
  int length() const override;
  kit::Size naturalSize() const override;
  kit::Rect shrinkRect(const kit::Rect& r) const override;
  void setStackBand(int i, int n) override;
  void drawTicks(kit::Port& port, const kit::Rect& r) override;
  void drawTitle(kit::Port& port, const kit::Rect& r) override;
  void drawLine(kit::Port& port, const kit::Rect& r) override;

 protected:
  std::string defaultItemName() const override { return "XAxis"; }

 private:
  std::optional<std::string> unit_;
};

// A vertical axis: side 0 left of the drawing area, 1 right of it. Its view carries a
// popup menu "Log scale" that opens the scale dialog of its list.
class pnlYAxis : public pnlAxis {
 public:
  pnlYAxis(int kind, std::string kindName, int side, pnlAxesList* owner, std::string name = "");
  ~pnlYAxis() override;

  bool vertical() const override { return true; }
  int length() const override;
  kit::Size naturalSize() const override;
  kit::Rect shrinkRect(const kit::Rect& r) const override;
  void setStackBand(int i, int n) override;
  void drawTicks(kit::Port& port, const kit::Rect& r) override;
  void drawTitle(kit::Port& port, const kit::Rect& r) override;
  void drawLine(kit::Port& port, const kit::Rect& r) override;

 protected:
  std::string defaultItemName() const override { return "YAxis"; }
  void viewAttached(kit::DrawingItem& item) override;

 private:
  std::unique_ptr<kit::Menu> menu_;
};

// Minor tick positions (exponents on a log axis) drawn after tick i of `axis`.
std::vector<double> axisMinorTicks(const pnlAxis& axis, unsigned i);
