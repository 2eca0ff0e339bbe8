#include "panel/summary.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

inline bool finiteF(float v) { return std::fabs(v) <= FLT_MAX; }
// |v|, with what the log axis cannot tell from 0 counted as 0.
inline float absOf(float v) {
  float a = std::fabs(v);
  return static_cast<double>(a) < 1e-16 ? 0.0f : a;
}

// Extremes of a stretch: a branch-free pass for the values (it vectorises), then the
// first position of each extreme; a stretch holding a NaN or an infinity goes point by
// point.
template <class T>
pnlSweepSummary::Extent scanValues(const T* v, int64_t n, int64_t base) {
  pnlSweepSummary::Extent e;
  if (n <= 0) return e;
  float lo = FLT_MAX, hi = -FLT_MAX, alo = FLT_MAX;
  int bad = 0;
  for (int64_t i = 0; i < n; ++i) {
    float x = static_cast<float>(v[i]);
    float a = absOf(x);
    bad |= !(a <= FLT_MAX);
    lo = x < lo ? x : lo;
    hi = x > hi ? x : hi;
    alo = a < alo ? a : alo;
  }
  if (bad) {
    for (int64_t i = 0; i < n; ++i) e.add(static_cast<float>(v[i]), base + i);
    return e;
  }
  e.min = lo;
  e.max = hi;
  e.minAbs = alo;
  e.any = true;
  int64_t i = 0;
  while (static_cast<float>(v[i]) != lo) ++i;
  e.minAt = base + i;
  i = 0;
  while (static_cast<float>(v[i]) != hi) ++i;
  e.maxAt = base + i;
  i = 0;
  while (absOf(static_cast<float>(v[i])) != alo) ++i;
  e.minAbsAt = base + i;
  return e;
}

}  // namespace

float pnlSweepSummary::Extent::maxAbs() const { return std::max(std::fabs(min), std::fabs(max)); }

int64_t pnlSweepSummary::Extent::maxAbsAt() const {
  float a = std::fabs(min), b = std::fabs(max);
  if (a > b) return minAt;
  if (b > a) return maxAt;
  return std::min(minAt, maxAt);
}

void pnlSweepSummary::Extent::add(float v, int64_t at) {
  if (!finiteF(v)) {
    nan = true;
    return;
  }
  float a = absOf(v);
  if (!any) {
    min = max = v;
    minAbs = a;
    minAt = maxAt = minAbsAt = at;
    minLvl = maxLvl = absLvl = 0;
    any = true;
    return;
  }
  if (v < min) {
    min = v;
    minAt = at;
    minLvl = 0;
  }
  if (v > max) {
    max = v;
    maxAt = at;
    maxLvl = 0;
  }
  if (a < minAbs) {
    minAbs = a;
    minAbsAt = at;
    absLvl = 0;
  }
}

void pnlSweepSummary::Extent::merge(const Extent& o) {
  nan = nan || o.nan;
  if (!o.any) return;
  if (!any) {
    bool n = nan;
    *this = o;
    nan = n || o.nan;
    return;
  }
  // The later stretch wins only with a strictly larger (smaller) value.
  if (o.min < min) {
    min = o.min;
    minAt = o.minAt;
    minLvl = o.minLvl;
  }
  if (o.max > max) {
    max = o.max;
    maxAt = o.maxAt;
    maxLvl = o.maxLvl;
  }
  if (o.minAbs < minAbs) {
    minAbs = o.minAbs;
    minAbsAt = o.minAbsAt;
    absLvl = o.absLvl;
  }
}

pnlSweepSummary::Stored pnlSweepSummary::store(const Extent& e, int64_t base) {
  Stored s;
  s.min = e.min;
  s.max = e.max;
  s.minAbs = e.minAbs;
  s.any = e.any;
  s.nan = e.nan;
  if (e.any) {
    s.minOff = static_cast<std::uint8_t>(e.minAt - base);
    s.maxOff = static_cast<std::uint8_t>(e.maxAt - base);
    s.absOff = static_cast<std::uint8_t>(e.minAbsAt - base);
  }
  return s;
}

pnlSweepSummary::Extent pnlSweepSummary::load(const Stored& s, int64_t index, int8_t level) {
  Extent e;
  e.min = s.min;
  e.max = s.max;
  e.minAbs = s.minAbs;
  e.any = s.any;
  e.nan = s.nan;
  e.minAt = e.maxAt = e.minAbsAt = index;
  e.minLvl = e.maxLvl = e.absLvl = level;
  return e;
}

// Positions of the extremes that came from stored blocks: the block of the super block,
// then the point of the block, that hold the first of the value (the merges keep the first
// of equal values, so that is the first point of the whole stretch).
void pnlSweepSummary::resolve(Extent& e) const {
  if (!e.any) return;
  const int64_t per = kSuper / kBlock;
  auto find = [&](int64_t& at, int8_t& lvl, std::uint8_t Stored::*off) {
    if (lvl == 2) {
      at = at * per + supers_[static_cast<std::size_t>(at)].*off;
      lvl = 1;
    }
    if (lvl == 1) {
      at = at * kBlock + blocks_[static_cast<std::size_t>(at)].*off;
      lvl = 0;
    }
  };
  find(e.minAt, e.minLvl, &Stored::minOff);
  find(e.maxAt, e.maxLvl, &Stored::maxOff);
  find(e.minAbsAt, e.absLvl, &Stored::absOff);
}

namespace {

template <class T>
int orderOf(const T* x, int64_t n) {
  if (n <= 1) return n == 1 && std::isnan(static_cast<double>(x[0])) ? 0 : 1;
  int64_t up = 0, down = 0;
  int nan = std::isnan(static_cast<double>(x[0]));
  for (int64_t i = 1; i < n; ++i) {
    up += x[i] > x[i - 1];
    down += x[i] < x[i - 1];
    nan |= x[i] != x[i];
  }
  if (nan) return 0;
  if (down == 0) return 1;
  if (up == 0) return -1;
  return 0;
}

}  // namespace

void pnlSweepSummary::build(const gdmValues& x, const gdmValues& y) {
  xp_ = x.f ? static_cast<const void*>(x.f) : static_cast<const void*>(x.d);
  yp_ = y.f ? static_cast<const void*>(y.f) : static_cast<const void*>(y.d);
  n_ = std::min(x.n, y.n);
  if (!xp_ || !yp_) n_ = 0;
  yf_ = y.f;
  yd_ = y.d;
  blocks_.clear();
  supers_.clear();
  groups_.clear();
  xStarts_.clear();
  xOrder_ = 0;
  if (n_ <= 0) return;
  xOrder_ = x.d ? orderOf(x.d, n_) : orderOf(x.f, n_);
  const int64_t nb = (n_ + kBlock - 1) / kBlock;
  if (xOrder_ != 0) {
    xStarts_.resize(static_cast<std::size_t>(nb));
    for (int64_t b = 0; b < nb; ++b) xStarts_[static_cast<std::size_t>(b)] = x[b * kBlock];
  }
  blocks_.resize(static_cast<std::size_t>(nb));
  for (int64_t b = 0; b < nb; ++b) {
    int64_t a = b * kBlock, e = std::min(n_, a + kBlock);
    blocks_[static_cast<std::size_t>(b)] =
        store(yf_ ? scanValues(yf_ + a, e - a, a) : scanValues(yd_ + a, e - a, a), a);
  }
  const int64_t per = kSuper / kBlock;
  const int64_t ns = (nb + per - 1) / per;
  supers_.resize(static_cast<std::size_t>(ns));
  for (int64_t s = 0; s < ns; ++s) {
    Extent e;
    for (int64_t b = s * per; b < std::min(nb, (s + 1) * per); ++b)
      e.merge(load(blocks_[static_cast<std::size_t>(b)], b, 1));
    supers_[static_cast<std::size_t>(s)] = store(e, s * per);
  }
  // Groups of super blocks: only their ranges are read (a nearest-point search bounds a
  // long stretch with a few of them).
  const int64_t ng = (ns + per - 1) / per;
  groups_.resize(static_cast<std::size_t>(ng));
  for (int64_t g = 0; g < ng; ++g) {
    Extent e;
    for (int64_t k = g * per; k < std::min(ns, (g + 1) * per); ++k)
      e.merge(load(supers_[static_cast<std::size_t>(k)], k, 2));
    groups_[static_cast<std::size_t>(g)] = store(e, g * per);
  }
}

bool pnlSweepSummary::matches(const gdmValues& x, const gdmValues& y) const {
  const void* xp = x.f ? static_cast<const void*>(x.f) : static_cast<const void*>(x.d);
  const void* yp = y.f ? static_cast<const void*>(y.f) : static_cast<const void*>(y.d);
  return xp == xp_ && yp == yp_ && std::min(x.n, y.n) == n_ && xp && yp;
}

pnlSweepSummary::Extent pnlSweepSummary::scan(int64_t a, int64_t b) const {
  if (b <= a) return {};
  return yf_ ? scanValues(yf_ + a, b - a, a) : scanValues(yd_ + a, b - a, a);
}

pnlSweepSummary::Extent pnlSweepSummary::extent(int64_t a, int64_t b) const {
  a = std::max<int64_t>(a, 0);
  b = std::min(b, n_);
  Extent e;
  if (b <= a) return e;
  if (b - a < 2 * kBlock) return scan(a, b);
  // Head up to a block boundary, whole blocks (whole super blocks where aligned), tail.
  int64_t ha = (a + kBlock - 1) / kBlock * kBlock;
  int64_t tb = b / kBlock * kBlock;
  int64_t blk = ha / kBlock;
  const int64_t end = tb / kBlock;
  const int64_t per = kSuper / kBlock;
  // The stored blocks, merged in place (a column of a long curve spans many of them): the
  // later stretch wins only with a strictly smaller (larger) value, as merge() has it.
  Extent mid;  // of the whole blocks
  auto absorb = [&mid](const Stored& st, int64_t index, int8_t level) {
    Extent& e = mid;
    e.nan = e.nan || st.nan;
    if (!st.any) return;
    if (!e.any) {
      e.min = st.min;
      e.max = st.max;
      e.minAbs = st.minAbs;
      e.minAt = e.maxAt = e.minAbsAt = index;
      e.minLvl = e.maxLvl = e.absLvl = level;
      e.any = true;
      return;
    }
    if (st.min < e.min) {
      e.min = st.min;
      e.minAt = index;
      e.minLvl = level;
    }
    if (st.max > e.max) {
      e.max = st.max;
      e.maxAt = index;
      e.maxLvl = level;
    }
    if (st.minAbs < e.minAbs) {
      e.minAbs = st.minAbs;
      e.minAbsAt = index;
      e.absLvl = level;
    }
  };
  while (blk < end) {
    if (blk % per == 0 && blk + per <= end) {
      absorb(supers_[static_cast<std::size_t>(blk / per)], blk / per, 2);
      blk += per;
    } else {
      absorb(blocks_[static_cast<std::size_t>(blk)], blk, 1);
      ++blk;
    }
  }
  // A part of a block can bring a new extreme, or an equal one found earlier, only when its
  // whole block's range reaches the whole blocks' (or holds a NaN): else it is not scanned.
  auto reaches = [&mid](const Stored& st) {
    return !mid.any || st.nan || !st.any || st.min <= mid.min || st.max >= mid.max || st.minAbs <= mid.minAbs;
  };
  if (ha > a && reaches(blocks_[static_cast<std::size_t>(a / kBlock)])) e = scan(a, ha);
  e.merge(mid);
  if (tb < b && reaches(blocks_[static_cast<std::size_t>(tb / kBlock)])) e.merge(scan(tb, b));
  resolve(e);
  return e;
}

pnlSweepSummary::Extent pnlSweepSummary::blockExtent(int64_t k) const {
  if (k < 0 || k >= static_cast<int64_t>(blocks_.size())) return {};
  Extent e = load(blocks_[static_cast<std::size_t>(k)], k, 1);
  resolve(e);
  return e;
}

bool pnlSweepSummary::storedRange(int level, int64_t k, float& min, float& max) const {
  const std::vector<Stored>& v = level == 0 ? blocks_ : level == 1 ? supers_ : groups_;
  if (k < 0 || k >= static_cast<int64_t>(v.size())) return false;
  const Stored& st = v[static_cast<std::size_t>(k)];
  min = st.min;
  max = st.max;
  return st.any;
}

std::size_t pnlSweepSummary::bytes() const {
  return (blocks_.capacity() + supers_.capacity() + groups_.capacity()) * sizeof(Stored) +
         xStarts_.capacity() * sizeof(double) + sizeof(*this);
}

const pnlSweepSummary& pnlNodeSummary::sweep(int s, const gdmValues& x, const gdmValues& y) {
  if (s < 0) s = 0;
  if (static_cast<std::size_t>(s) >= sweeps_.size()) sweeps_.resize(static_cast<std::size_t>(s) + 1);
  pnlSweepSummary& sum = sweeps_[static_cast<std::size_t>(s)];
  if (!sum.matches(x, y)) sum.build(x, y);
  return sum;
}

std::size_t pnlNodeSummary::bytes() const {
  std::size_t b = 0;
  for (const auto& s : sweeps_) b += s.bytes();
  return b;
}
