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
