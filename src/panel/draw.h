// Drawing of curves and grids through a kit::Port: what a plot hands over for one sweep
// (x and y values, their mapping to pixels, the clip rectangle, the curve's style) and
// the rules every renderer of a sweep keeps:
// - a point is mapped by its axis' scale type (log: log10(max(|v|, 1e-16))), then scale
//   and offset; a degenerate range counts as a span of 1;
// - a NaN or infinite value lifts the pen; only the shorter of the x and y arrays is read;
// - with continuity on, a segment is drawn when it can cross the clip rectangle (and, in
//   monotonic mode, when x does not fall); a segment far outside is clipped to a margin of
//   ten widths and heights as a segment (it keeps its direction);
// - a symbol (frequency n > 0) goes on every visible n-th point, continuity or not; a
//   one-point sweep draws only its symbol; the end symbol sits at the start of the first
//   drawn segment for a curve of the left axes and at the end of the last for the right
//   ones, moved onto the clip edge when it lies beyond it, or at the last point when no
//   segment was drawn.
// On screen the line is drawn from the node's summary (panel/summary.h): each pixel column
// of a run gets its first, lowest, highest and last point, found by binary search when x
// is monotonic (else by one walk), which gives the same pixels as every segment.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "gdm/node.h"
#include "kit/geometry.h"
#include "kit/port.h"
#include "panel/summary.h"

// The mapping of one axis to pixels: pixel = mapped(v) * scale + offset.
struct pnlAxisMap {
  double scale = 1;
  double offset = 0;
  int type = 0;  // 0 linear, 1 logarithmic
  // The mapped value (exponent on a log axis). Inline: every point drawn or searched is
  // mapped, and a call per point showed in the repaint's profile.
  double mapped(double v) const { return type == 1 ? std::log10(std::max(std::fabs(v), 1e-16)) : v; }
  double pixel(double v) const { return mapped(v) * scale + offset; }
};

// The mapping of [min, max] (mapped units: exponents on a log axis) onto `length` pixels
// from `start`; max == min counts as a span of 1.
pnlAxisMap drawAreaAxisMap(double start, double length, double min, double max, int type);

// The style of a curve: colour, line width (0 hairline), dash, symbol kind (-1 none) and
// size, symbol frequency (0: none, n: every n-th point), continuity (points joined).
struct pnlCurveStyle {
  kit::Color color = kit::colors::black;
  double lineWidth = 0;
  kit::Dash dash;
  int symbol = -1;
  int symbolSize = 5;
  int freq = 0;
  bool cont = true;
};

// Where and how a sweep is drawn.
struct pnlPolylineParams {
  pnlAxisMap x, y;
  kit::Rect clip;          // the area the curve shows in (world rectangle in pixels)
  bool monotonic = false;  // draw only segments whose x does not fall
  int ySide = 0;           // 0 left axes, 1 right axes (end symbol placement)
  // Every segment through the port, no summary (printing, and the reference of tests).
  bool everySegment = false;
};

// What one call did (tests and benchmarks).
struct pnlPolylineStats {
  int64_t pointsRead = 0;  // values looked at one by one
  int64_t pointsSent = 0;  // points handed to the port
  int strokes = 0;
  int symbols = 0;
};

// The line of a sweep worked out before it is drawn: runs of points in pixels, each one
// polyline of the port. It needs no port and reads only its arguments, so the lines of
// several sweeps can be worked out at once, on other threads, and drawn in order after.
struct pnlPolylineRuns {
  bool computed = false;  // false: the line is drawn point by point when the sweep is
  std::vector<kit::PointF> points;
  std::vector<std::size_t> ends;  // where each run ends in `points`
  pnlPolylineStats stats;
};

// The runs of the line of a sweep drawn from its summary (the screen's way); nothing is
// computed when the sweep is drawn otherwise (printing, no usable summary, no line): its
// points are not bounded by the pixels.
pnlPolylineRuns drawAreaPolylineRuns(const gdmValues& xs, const gdmValues& ys, const pnlPolylineParams& params,
                                     const pnlCurveStyle& style, const pnlSweepSummary* summary);

// Draws one sweep. `summary` may be null (then every point is walked); one built for
// other arrays is ignored. `runs`, when given, come from drawAreaPolylineRuns with the same
// arguments and stand for the line.
pnlPolylineStats drawAreaPolyline(kit::Port& port, const gdmValues& xs, const gdmValues& ys,
                                  const pnlPolylineParams& params, const pnlCurveStyle& style,
                                  const pnlSweepSummary* summary = nullptr, const pnlPolylineRuns* runs = nullptr);

// Inclusive clip tests on a rectangle (left, bottom, width, height) in pixels.
struct pnlWorldRect {
  double left = 0, bottom = 0, width = 0, height = 0;
};
bool drawAreaPointInRect(const pnlWorldRect& r, double x, double y);
// False only when both ends lie beyond the same side.
bool drawAreaSegmentVisible(const pnlWorldRect& r, double x0, double y0, double x1, double y1);

// Grid lines at tick positions (mapped units) across `area`: vertical lines for an X
// grid, horizontal ones for a Y grid; each stroked on its own in the port's state.
void drawAreaGridLines(kit::Port& port, const std::vector<double>& positions, const pnlAxisMap& map,
                       const kit::Rect& area, bool vertical);
