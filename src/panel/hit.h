// Hit testing: the point of a sweep nearest to the pointer, compared in pixels. Snap 0 finds
// the nearest data point; snap 1 the nearest point along the segments, optionally held on
// a vertical (x = v) or horizontal (y = v) line, v in mapped units.
//
// Speed. On x that never falls or never rises (the summary knows), the pointer's column is
// found by bisection and the search walks outward block by block, skipping each block of
// 64 points whose x distance alone, or whose y extent, cannot beat the best so far, and
// stopping once the x distance alone cannot. So a search costs the blocks near the pointer,
// not the points of the sweep. Other sweeps are scanned point by point.
#pragma once

#include <cstdint>
#include <limits>

#include "gdm/node.h"
#include "panel/draw.h"
#include "panel/summary.h"

struct pnlHit {
  int64_t index = -1;     // the point (snap 0) or the segment's end point (snap 1)
  double mx = 0, my = 0;  // the point found, mapped units
  double dist = std::numeric_limits<double>::infinity();
  int64_t prev = -1, next = -1;  // neighbours (snap 0) or the segment's ends (snap 1)
  bool found() const { return index >= 0; }
};

struct pnlHitQuery {
  double px = 0, py = 0;  // the pointer, pixels
  int snap = 0;
  const double* xConstraint = nullptr;  // mapped units
  const double* yConstraint = nullptr;
};

// The summary may be null (a plain scan); when given it must describe x and y.
pnlHit pnlNearestInSweep(const gdmValues& x, const gdmValues& y, const pnlSweepSummary* summary, const pnlAxisMap& xm,
                         const pnlAxisMap& ym, const pnlHitQuery& q);
// Every point examined: the reference the fast search is checked against.
pnlHit pnlNearestInSweepNaive(const gdmValues& x, const gdmValues& y, const pnlAxisMap& xm, const pnlAxisMap& ym,
                              const pnlHitQuery& q);
