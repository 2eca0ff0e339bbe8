// Min/max summaries of loaded values, so that a repaint costs time in proportion to the
// pixels drawn, not to the points: per block of 64 points (and per 64 blocks) the smallest
// and largest value, the smallest magnitude and whether a NaN is among them, plus the
// order of the sweep's x values (rising, falling or neither) for binary search.
//
// A summary describes the arrays it was built from; matches() tells whether it still does
// (same arrays, same count). pnlNodeSummary keeps one per sweep of a node and rebuilds a
// sweep's when its arrays changed; the node's owner calls invalidate() when values are
// replaced in place (gdmEventNodeValues). Memory: about 0.2 bytes per point, beside the
// 4 (y) and 8 (x) bytes of the values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gdm/node.h"

class pnlSweepSummary {
 public:
  static constexpr int64_t kBlock = 64;
  static constexpr int64_t kSuper = kBlock * 64;

  // Extremes of a stretch of y values, with where they are (the first of equal values).
  // minAbs counts every |v| below 1e-16 as 0, as the log axis does.
  struct Extent {
    float min = 0, max = 0;  // of the finite values
    float minAbs = 0;        // smallest |v| of the finite values
    int64_t minAt = -1, maxAt = -1, minAbsAt = -1;
    // While an extent is put together from stored blocks: 0 the position is a point's,
    // 1 a block's, 2 a super block's (resolved before it is handed out).
    int8_t minLvl = 0, maxLvl = 0, absLvl = 0;
    bool any = false;  // a finite value was seen
    bool nan = false;  // a non-finite value was seen
    float maxAbs() const;
    int64_t maxAbsAt() const;
    void add(float v, int64_t at);
    void merge(const Extent& later);
  };

  pnlSweepSummary() = default;
  pnlSweepSummary(const gdmValues& x, const gdmValues& y) { build(x, y); }
  void build(const gdmValues& x, const gdmValues& y);
  bool matches(const gdmValues& x, const gdmValues& y) const;
  bool empty() const { return n_ == 0; }
  int64_t size() const { return n_; }

  // +1 when x never falls, -1 when it never rises, 0 otherwise (or when an x is NaN).
  int xOrder() const { return xOrder_; }
  // Extremes of y over points [a, b).
  Extent extent(int64_t a, int64_t b) const;
  // Extremes of block k (points k * kBlock up to the next block).
  Extent blockExtent(int64_t k) const;
  // The smallest and largest finite value of block k (level 0), super block k (level 1) or
  // group k of 64 super blocks (level 2), without where they are; false when it holds none.
  bool storedRange(int level, int64_t k, float& min, float& max) const;
  // The x value of each block's first point (point k * kBlock), only when x is in order:
  // a search for a pixel column walks these few, cached values before the x array itself.
  const std::vector<double>& blockStartX() const { return xStarts_; }
  std::size_t bytes() const;

 private:
  const void* xp_ = nullptr;
  const void* yp_ = nullptr;
  int64_t n_ = 0;
  int xOrder_ = 0;
  const float* yf_ = nullptr;   // the values summarised (floats)
  const double* yd_ = nullptr;  // or doubles
  // Stored per block and per super block: the extremes and where the first of each is.
  struct Stored {
    float min = 0, max = 0, minAbs = 0;
    bool any = false, nan = false;
    // Where the first of each extreme is: its point in the block, or its block in the super
    // block, so that a column's extremes are placed without scanning for them.
    std::uint8_t minOff = 0, maxOff = 0, absOff = 0;
  };
  std::vector<Stored> blocks_, supers_, groups_;
  std::vector<double> xStarts_;
  Extent scan(int64_t a, int64_t b) const;
  // `base`: the position of the stretch's first point (or block), in the extent's units.
  static Stored store(const Extent& e, int64_t base);
  static Extent load(const Stored& s, int64_t index, int8_t level);
  void resolve(Extent& e) const;
  float valueAt(int64_t i) const { return yf_ ? yf_[i] : static_cast<float>(yd_[i]); }
};

// The summaries of one node, by sweep.
class pnlNodeSummary {
 public:
  // The summary of sweep s for these arrays, built on first use or when they changed.
  // Safe to call for different sweeps at once (on several threads) once reserve() has made
  // room for them.
  const pnlSweepSummary& sweep(int s, const gdmValues& x, const gdmValues& y);
  void reserve(int sweeps) {
    if (sweeps > 0 && sweeps_.size() < static_cast<std::size_t>(sweeps))
      sweeps_.resize(static_cast<std::size_t>(sweeps));
  }
  void invalidate() { sweeps_.clear(); }
  std::size_t bytes() const;

 private:
  std::vector<pnlSweepSummary> sweeps_;
};
