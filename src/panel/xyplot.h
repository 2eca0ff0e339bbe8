// The XY plot: the one concrete pane. Curves against a bottom X axes list and a left (Y1)
// and a right (Y2) axes list, with the drawing area between them, a short legend on the
// left and the title on top.
//
// Axis rules. A plot has one independent kind (the bottom list accepts a new X only when
// it is of the kind shown) and at most two dependent kinds. A new dependent kind goes to
// the left list, else to the right one while it has fewer overlay axes than the left;
// a node on the right gets its stacked axis on the left list all the same (stacked mode
// shows every node in a band of its own on the left). Removing curves rebalances the two
// lists when their overlay counts differ by two or more. The two refusals are queued
// messages and leave the plot unchanged.
//
// Data. The plot follows its curves' data: a re-read data set redraws, a node whose values
// are replaced re-applies its axes, a node that goes away takes its curves with it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brdcast/subscriber.h"
#include "panel/axislist.h"
#include "panel/draw.h"
#include "panel/pane.h"
#include "panel/summary.h"

class pnlObjectList;
class pnlLabelList;
class pnlLegend;
class WaveList;
class SweepChooser;
class pnlTextMetrics;
class pnlMeasure;
struct pnlZoomStep;
class pnlZoomDialog;
class SetPanDialog;
namespace kit {
class Menu;
}

class XYPlot : public pnlPane, public Subscriber {
 public:
  XYPlot();
  ~XYPlot() override;

  // ---- curves ----
  // Adds the pair (index < 0: the next curve index). 1 when the plot shows the pair
  // afterwards (also when it already did), 0 when an axis rule refused it.
  int addCurve(pnlNode* dependent, pnlNode* independent, int index, bool refresh);
  // 1 when the pair's curve was there. `del`: delete the curve (not when it deletes itself).
  int removeCurve(pnlNode* dependent, pnlNode* independent, bool refresh, bool del);
  void clearCurves() override;
  int nodeChanged(gdmNode* data) override;
  int removeNode(gdmNode* data) override;
  void releaseCurveNodes() override;
  const std::vector<pnlSelectedSweep>& listSelectedSweeps() override;
  // Journals pnlDelCurve for each curve selected as a whole, last first.
  void deleteSelectedCurves();
  bool y1Accepts(const pnlCurve* c) const;
  bool y2Accepts(const pnlCurve* c) const;

  // ---- scales and ranges ----
  void setStacked(bool on);
  void toggleStacked() { setStacked(!stacked_); }
  bool stacked() const { return stacked_; }
  // side 0 X, 1 Y1, 2 Y2: every overlay axis of that list.
  void setScaleType(int side, int type);
  void setXScaleType(int type) { setScaleType(0, type); }
  void setY1ScaleType(int type) { setScaleType(1, type); }
  void setY2ScaleType(int type) { setScaleType(2, type); }
  void setStackedScaleType(pnlNode* node, int type);
  // ---- ranges, zoom and pan (zoom.cpp) ----
  // The first overlay axis of each list takes its pair, clamped to the data widened by its
  // span on either side (Y1 and Y2 share their data); a pair with equal bounds changes
  // nothing. Bounds are data values (exponents are taken on a log axis). Every axis is
  // pushed afterwards, so a later pop comes back to these ranges. 1 when something changed.
  int setRanges(double x0, double x1, double y10, double y11, double y20, double y21);
  // The stacked axis of a node; 1 when it changed or `noPush` is set.
  int setStackedRange(pnlNode* node, double min, double max, bool noPush);
  // Zoom and pan steps. Fractions are of each axis' own span; factors divide the span
  // about the minimum. Y steps act on the stacked axes in stacked mode.
  void panXFraction(double fraction, bool pushY, bool push);
  void panYFraction(double fraction, bool pushX, bool push);
  void zoomXBy(double factor);
  void zoomYBy(double factor);
  void zoomStackedBy(int index, double factor);
  void moveStacked(int index, double amount);
  void zoomFullX();
  void zoomFullY();
  void zoomFullStacked(int index);
  void popZoom();
  void pushAll();
  // Moves by amounts in axis units (a drag shows the data following the pointer: -dx).
  void panUnits(double dx, double dy1, double dy2);
  void panBy(pnlNode* node, double dx, double dy);
  // Half a span towards smaller values at the left (bottom) edge of the inset drawing
  // area, else towards larger ones.
  void panStepX(int x);
  void panStepY(int y);
  // Refuses (queued message, false) a zoom out by more than four times on a log axis.
  bool checkLogZoom(double factor, const pnlAxesList* a, const pnlAxesList* b) const;
  // A mouse step of a global mode on this pane (no log guard), and of a local mode (the
  // stacked axis `stackIndex` takes the Y part in stacked mode: false without one).
  void applyGlobalStep(int mode, const pnlZoomStep& s);
  bool applyLocalStep(int mode, const pnlZoomStep& s, int stackIndex);
  // The curve point nearest to the pointer (plot coordinates), over every shown sweep of
  // every curve (in stacked mode only the band under the pointer); restricted to selected
  // curves and sweeps when any is selected or `restrict` is set. Ties go to the earlier
  // curve. Coordinates answered are data values (hitplot.cpp).
  // The values are the data's own (a log axis keeps their sign), and so are the samples
  // around the point: a data point's neighbours (itself at an end) or the ends of the
  // segment the point lies on. With `xOn` (or `yOn`), a data value of each curve's axis, the
  // point lies on the vertical line x = *xOn (horizontal y = *yOn), searched along the
  // segments, and candidates compare by their distance in pixels.
  struct Nearest {
    pnlCurve* curve = nullptr;
    int sweep = -1;
    double x = 0, y = 0;   // data values
    int px = -1, py = -1;  // its pixel
    double dist = 0;
    double xa = 0, ya = 0, xb = 0, yb = 0;  // the samples around it
  };
  bool nearestPoint(kit::Point pointer, int snap, bool restrict, Nearest* out, const double* xOn = nullptr,
                    const double* yOn = nullptr);
  int stackedAxisIndex() const { return stackedAxisIndex_; }
  void setStackedAxisIndex(int i) { stackedAxisIndex_ = i; }

  // ---- local commands, dialogs and the anchor cursor (plotcmd.cpp) ----
  // The SetZoom and SetPan dialogs filled from the axes and opened (made on first use);
  // refused with a queued message without curves.
  void openSetZoom();
  void openSetPan();
  pnlZoomDialog* zoomDialog() const;  // null until first opened
  SetPanDialog* panDialog() const;
  // The popup menu of the drawing area with its local commands (made on first use); its
  // toggles' labels name what choosing them does next.
  kit::Menu& popupMenu();
  void updateMenuLabels();
  bool monotonic() const { return monotonic_; }
  void toggleMonotonic();
  void toggleGrid();
  int snapMode() const { return snapMode_; }  // 0 data points, 1 along the curves
  void setSnapMode(int mode) { snapMode_ = mode != 0 ? 1 : 0; }
  // The quantity kind anchors are kept in: the first curve's X kind (-1 without curves).
  int anchorKind() const;
  // A tick of the anchor cursor with the pointer at p (pane-list coordinates): inside the
  // drawing area, the sweep position under it goes to the pane list's cursor. False when
  // the point is not over this plot's curves.
  bool drawCursor(kit::Point p, int otherKind, double otherValue);
  // Whether p (pane-list coordinates) is within the grab window of an anchor line.
  bool nearAnchor(kit::Point p, int kind, double value) const;
  // The moving cross-hair (a marker line with its readouts, exclusive-or, one line below
  // the anchors'): erased at the old position, drawn at the new one. The port is in the
  // plot's coordinates.
  void moveCursor(kit::Port& port, int oldKind, double oldValue, int kind, double value, int otherKind,
                  double otherValue);
  // A vertical line at x (a value of `kind`) with the x text and the y of every shown sweep
  // crossing it, and the differences to `refX` when the kinds agree; `line` moves the texts
  // down by lines. Exclusive-or when `xorMode`. The values print with `digits` significant
  // digits (-1: readoutDigits()).
  void drawReadout(kit::Port& port, int kind, double x, int refKind, double refX, int line, bool xorMode,
                   int digits = -1);
  // The pane list's two anchors with their readouts (the second against the first).
  void drawAnchors(kit::Port& port);
  // The readouts' significant digits: the measurement precision plus one (the measure
  // settings and a plan's setMeasurePreferences change it).
  int readoutDigits() const;

  // ---- parts ----
  pnlXAxesList& bottomAxes() { return bottom_; }
  pnlYAxesList& leftAxes() { return left_; }
  pnlYAxesList& rightAxes() { return right_; }
  pnlObjectList& objects() { return *objects_; }
  // The label list (the plot's object list).
  pnlLabelList& labels();
  // The legend of the curves (fed as curves come and go).
  pnlLegend& legend();
  // The short legend's rows (fed as curves come and go).
  WaveList& waveList();
  // The chooser of the sweeps the pane shows (a row per analysis of its curves).
  SweepChooser& sweepChooser();
  // The measure manager (its records and the mouse tool of measuring).
  pnlMeasure& measure() { return *measure_; }
  const pnlMeasure& measure() const { return *measure_; }
  // The drawing area in the plot's coordinates.
  const kit::Rect& drawingArea() const { return area_; }
  const kit::Rect& shortLegendRect() const { return shortLegend_; }
  // Where the legend stands while printing (empty on screen).
  const kit::Rect& legendRect() const { return legendRect_; }
  // The short legend's rows: their area, the row under a point (-1: none), the first row
  // shown and scrolling by rows.
  kit::Rect waveListRect() const;
  int waveRowAt(kit::Point p) const;
  int waveTop() const { return waveTop_; }
  void scrollWaveList(int rows);
  int waveLineHeight() const;
  // Input on the pane's own parts (plot coordinates): the title (a double click edits it,
  // keys while editing) and the short legend (a press selects rows, a double click expands a
  // sweep family, the wheel scrolls). True when taken.
  bool partsInput(const kit::Event& e, kit::Point p);
  bool gridOn() const { return gridOn_; }
  void setGridOn(bool on);
  // Text metrics of the parts (tests give fixed ones; the default measures the pane's font).
  void setMetrics(std::shared_ptr<const pnlTextMetrics> m);
  const pnlTextMetrics& metrics() const;
  // The index of this plot in its pane list (-1 outside one).
  int paneIndex() const;

  // The mapping of a curve onto the drawing area (its band in stacked mode); false when
  // its axes are missing.
  bool curveMapping(const pnlCurve* c, pnlAxisMap* x, pnlAxisMap* y, kit::Rect* band) const;

  // ---- pane operations ----
  kit::Size naturalSize() const override;
  void setGeometry(const kit::Rect& r) override;
  void hide(bool relayout) override;
  void show() override;
  void click(const kit::Event& e) override;
  void mouseZoomPan(const kit::Event& e) override;
  void notify(Subscriber* publisher, int bits) override;
  // Printing the entire data pages through it: entering moves the X range to the start of
  // the data and answers the screen widths the data spans; each print moves one width on;
  // leaving gives back the screen range exactly.
  using pnlPane::preparePrint;
  void preparePrint(bool printing, int printMode, const pnlPrintSetup& setup, int* pages, int* legendWidth,
                    int* axisWidth) override;
  void print(kit::Port& port, const pnlPrintSetup& setup, const kit::Rect& r) override;

  static int liveCount();

 protected:
  void drawContents(kit::Port& port) override;

 private:
  void placeDependent(pnlNode* d);
  void reapplyAxes(pnlNode* d, pnlNode* x);
  void applyLists();
  void drawCurves(kit::Port& port);
  void drawShortLegend(kit::Port& port) const;
  void drawGrid(kit::Port& port);
  int shortLegendWidth() const;
  int titleHeight() const;
  pnlCurve* curveFor(const Subscriber* publisher) const;
  pnlNodeSummary& summaryOf(const pnlCurve* c);
  // Subscribes once per publisher and event (curves of one data set share it).
  void subscribeOnce(Subscriber* publisher, int mask);

  pnlXAxesList bottom_;
  pnlYAxesList left_, right_;
  std::unique_ptr<pnlObjectList> objects_;
  std::unique_ptr<pnlLegend> legend_;
  std::unique_ptr<WaveList> waves_;
  std::unique_ptr<SweepChooser> sweeps_;
  std::unique_ptr<pnlMeasure> measure_;
  std::vector<pnlSelectedSweep> selectedSweeps_;
  bool stacked_ = false;
  int stackedAxisIndex_ = -1;
  bool gridOn_ = true;
  bool monotonic_ = false;
  int snapMode_ = 0;
  // Dialogs and menu of the local commands (plotcmd.cpp).
  struct Ui;
  struct UiDeleter {
    void operator()(Ui* u) const;
  };
  std::unique_ptr<Ui, UiDeleter> ui_;
  kit::Rect area_, shortLegend_, legendRect_;
  int waveTop_ = 0;
  std::shared_ptr<const pnlTextMetrics> metrics_;
  // Per curve: the min/max summary its sweeps are drawn from.
  std::vector<std::pair<const pnlCurve*, pnlNodeSummary>> summaries_;
  // Logic signals hold their value until the next change: their sweeps drawn as steps, from
  // arrays made once per sweep (remade when the values are).
  struct Steps {
    const void* xs = nullptr;
    const void* ys = nullptr;
    int64_t n = 0;
    std::vector<double> x;
    std::vector<float> y;
  };
  std::vector<std::pair<const pnlCurve*, std::vector<Steps>>> steps_;
  const Steps& stepsOf(const pnlCurve* c, int sweep, const gdmValues& xs, const gdmValues& ys);
  std::map<Subscriber*, int> subscribed_;
  // The X overlay ranges shown before a print that pages through the data (empty when not
  // paging).
  std::vector<std::pair<double, double>> screenX_;
};

// The most pages one pane takes for its data: a range zoomed far into long data would
// otherwise ask for a print without end.
constexpr int pnlMaxDataPages = 1000;

// A value in an axis' mapped units: itself, or log10 of its magnitude (0 counts as 1e-16).
double pnlMappedValue(double v, int type);

inline int XYPlotAddCurve(XYPlot* p, pnlNode* d, pnlNode* x, int index, int refresh) {
  return p ? p->addCurve(d, x, index, refresh != 0) : 0;
}
inline int XYPlotRemoveCurve(XYPlot* p, pnlNode* d, pnlNode* x, int refresh, int del) {
  return p ? p->removeCurve(d, x, refresh != 0, del != 0) : 0;
}
inline void XYPlotSetStacked(XYPlot* p, int flag) {
  if (p) p->setStacked(flag != 0);
}
inline pnlCurveList* XYPlotCurveList(XYPlot* p) { return p ? &p->curves() : nullptr; }
