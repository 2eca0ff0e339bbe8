// Mouse zoom and pan: the factors and fractions a press and a release give in each
// interaction mode, kept apart from the plot so they can be checked by themselves.
//
// Modes 1-9 act on every selected pane (global), 10-18 on the current pane (local): in
// each group of nine, X, Y and box zoom in, X, Y and box zoom out, then X, Y and XY pan.
#pragma once

#include "kit/geometry.h"

struct pnlZoomStep {
  double fx = 1, fy = 1;  // zoom factors (span / factor)
  double px = 0, py = 0;  // pans as fractions of the span
};

enum class pnlZoomGroup { None, ZoomIn, ZoomOut, Pan };

// The kind of step of a mode (None outside 1-18).
pnlZoomGroup pnlZoomGroupOf(int mode);
// Which axes a mode moves: 0 X, 1 Y, 2 both.
int pnlZoomAxesOf(int mode);
bool pnlZoomIsLocal(int mode);

// The step of mode `mode` over area `a` from press `p0` to release `p1`. A box side of 0
// gives the factor 1; an empty area gives no step at all.
pnlZoomStep pnlZoomStepOf(int mode, const kit::Rect& a, kit::Point p0, kit::Point p1);

// A requested range over data [dmin, dmax] (on a log axis: the data's magnitudes) in axis
// units: on a log axis bounds and data become exponents of their magnitudes; constant data
// counts from 0 (or as -1..1 when 0); the bounds are clamped to the data widened by its
// span on either side and put in order. False when they give no range.
bool pnlRequestedRange(double dmin, double dmax, bool log, double& lo, double& hi);

namespace kit {
class Port;
}
class pnlPaneList;
class XYPlot;

// The feedback of a zoom or pan drag from p0 to p1, both clamped into the drawing area a
// (plot coordinates): a line along X or Y, the box outline, or a line for an XY pan. Drawn
// exclusive-or, so drawing it again removes it; `band` XOR the background gives the colour
// it shows in over the background.
void pnlDrawRubberBand(kit::Port& port, int mode, const kit::Rect& a, kit::Point p0, kit::Point p1,
                       kit::Color bandOverBackground);

// A mouse zoom or pan in progress: the press, the rubber band and the release. Points are
// in the plot's coordinates; the port is the one the plot is drawn in (translated to it).
// The plot is looked up again by its pane number, so a pane deleted meanwhile ends the drag.
class pnlZoomDrag {
 public:
  // A press in a zoom mode (1-18). False when the pane does not take it (a global mode on a
  // pane that is not selected, a local one on another pane than the current one): beep.
  bool press(pnlPaneList& list, int pane, int mode, kit::Point p);
  bool active() const { return pane_ > 0; }
  int pane() const { return pane_; }
  void motion(pnlPaneList& list, kit::Port& port, kit::Point p);
  // Erases the band and applies the step; the mode returns to 0. False when refused (beep):
  // a local release on another pane than the current one keeps the mode.
  bool release(pnlPaneList& list, kit::Port& port, kit::Point p);
  // The view drew everything again: the band is gone from the image.
  void bandErased() { drawn_ = false; }
  // Erases the band and forgets the drag.
  void cancel(pnlPaneList& list, kit::Port& port);

 private:
  XYPlot* plot(pnlPaneList& list) const;
  void erase(pnlPaneList& list, kit::Port& port);

  int pane_ = 0;
  const XYPlot* plot_ = nullptr;
  int mode_ = 0, stackIndex_ = -1;
  kit::Point p0_, last_;
  bool drawn_ = false;
};
