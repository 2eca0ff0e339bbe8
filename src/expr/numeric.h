// The engine's numerics on plain arrays: interpolation, derivative, integral, the real FFT,
// its windows and the Bessel function I0. Values are float, x values float or double; all
// arithmetic is in double.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <string_view>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "expr/ops.h"
#include "expr/parallel.h"

// ---- Interpolation -------------------------------------------------------------------------

// Where x falls among a sweep's x values: an exact point (lo == hi) or the pair lo < hi that
// brackets it (the two outermost pairs when x lies outside).
struct ExprBracket {
  size_t lo = 0, hi = 0;
};

// The sweep's direction: x values taken as descending when the last is below the first.
template <class X>
bool exprAscending(const X* x, size_t n) {
  return n < 2 || !(x[n - 1] < x[0]);
}

// Brackets q in x[0..n) (n >= 1) in the sweep's direction. hint: a previous lo, tried first so
// that a walk over increasing queries costs O(1) per point.
template <class X>
ExprBracket exprInterpBracket(const X* x, size_t n, double q, bool ascending, size_t hint = 0) {
  if (n < 2) return {0, 0};
  auto before = [&](double a, double b) { return ascending ? a < b : a > b; };  // a comes first
  if (!before(static_cast<double>(x[0]), q)) {
    if (static_cast<double>(x[0]) == q) return {0, 0};
    return {0, 1};
  }
  if (!before(q, static_cast<double>(x[n - 1]))) {
    if (static_cast<double>(x[n - 1]) == q) return {n - 1, n - 1};
    return {n - 2, n - 1};
  }
  // Now x[0] before q before x[n-1]: find i with x[i] <= q < x[i+1] (in the sweep's order).
  size_t i;
  if (hint + 1 < n && !before(q, static_cast<double>(x[hint])) && before(q, static_cast<double>(x[hint + 1]))) {
    i = hint;
  } else if (hint + 2 < n && !before(q, static_cast<double>(x[hint + 1])) &&
             before(q, static_cast<double>(x[hint + 2]))) {
    i = hint + 1;
  } else {
    const X* p = std::upper_bound(x, x + n, q, [&](double v, X e) { return before(v, static_cast<double>(e)); });
    i = static_cast<size_t>(p - x) - 1;
  }
  if (static_cast<double>(x[i]) == q) return {i, i};
  return {i, i + 1};
}

inline double exprInterpLinear(double q, double x0, double y0, double x1, double y1) {
  if (x1 == x0) return y0;  // coincident points: the value at that x
  return y0 + (q - x0) * ((y1 - y0) / (x1 - x0));
}

// Newton's divided differences through three points of distinct x.
inline double exprInterpQuadratic(double q, double x0, double y0, double x1, double y1, double x2, double y2) {
  double m = (y1 - y0) / (x1 - x0);
  return y0 + (q - x0) * (m + ((y2 - y1) / (x2 - x1) - m) / (x2 - x0) * (q - x1));
}

// The value of a sweep (x[i], y[i]), i < n, at q: exact point, straight line for sweeps of fewer
// than three points, else the parabola through lo-1, lo, hi (0, 1, 2 when lo is 0), which
// extrapolates outside. cursor (optional) carries the bracket from one query to the next.
template <class X, class Y>
double exprInterpValue(const X* x, const Y* y, size_t n, double q, bool ascending, size_t* cursor = nullptr) {
  if (n == 0) return 0;
  ExprBracket b = exprInterpBracket(x, n, q, ascending, cursor ? *cursor : 0);
  if (cursor) *cursor = b.lo;
  if (b.lo == b.hi) return static_cast<double>(y[b.lo]);
  if (n < 3)
    return exprInterpLinear(q, static_cast<double>(x[b.lo]), static_cast<double>(y[b.lo]), static_cast<double>(x[b.hi]),
                            static_cast<double>(y[b.hi]));
  size_t i0 = b.lo > 0 ? b.lo - 1 : 0;
  size_t i1 = b.lo > 0 ? b.lo : 1;
  size_t i2 = b.lo > 0 ? b.hi : 2;
  double x0 = static_cast<double>(x[i0]), x1 = static_cast<double>(x[i1]), x2 = static_cast<double>(x[i2]);
  if (x0 == x1 || x1 == x2 || x0 == x2)
    return exprInterpLinear(q, static_cast<double>(x[b.lo]), static_cast<double>(y[b.lo]), static_cast<double>(x[b.hi]),
                            static_cast<double>(y[b.hi]));
  return exprInterpQuadratic(q, x0, static_cast<double>(y[i0]), x1, static_cast<double>(y[i1]), x2,
                             static_cast<double>(y[i2]));
}

// exprInterpValue at query after query, resumable: ascending queries on an ascending sweep
// walk the sweep once, the parabola of a bracket computed once; any other order searches per
// query. The values are exactly exprInterpValue's.
template <class X, class Y>
class ExprInterpWalker {
 public:
  ExprInterpWalker(const X* x, const Y* y, size_t n)
      : x_(x), y_(y), n_(n), asc_(exprAscending(x, n)), walk_(n >= 3 && asc_) {
    if (walk_) xFirst_ = static_cast<double>(x[0]), xLast_ = static_cast<double>(x[n - 1]);
  }

  double at(double v) {
    if (!walk_) return exprInterpValue(x_, y_, n_, v, asc_, &cursor_);
    if (!(v >= prev_)) {  // out of order (or NaN): a fresh search
      size_t cursor = 0;
      return exprInterpValue(x_, y_, n_, v, asc_, &cursor);
    }
    prev_ = v;
    size_t b;  // bracket (b, b + 1)
    if (v <= xFirst_) {
      if (v == xFirst_) return static_cast<double>(y_[0]);
      b = 0;
    } else if (v >= xLast_) {
      if (v == xLast_) return static_cast<double>(y_[n_ - 1]);
      b = n_ - 2;
    } else {
      if (!placed_) {
        // A walk over a later part of the queries starts where they do, not at point 0.
        size_t hi = n_ - 1;  // x[j] <= v < x[hi]
        while (hi - j_ > 1) {
          size_t mid = j_ + (hi - j_) / 2;
          (static_cast<double>(x_[mid]) <= v ? j_ : hi) = mid;
        }
        placed_ = true;
      }
      while (j_ + 1 < n_ && static_cast<double>(x_[j_ + 1]) <= v) ++j_;
      if (static_cast<double>(x_[j_]) == v) return static_cast<double>(y_[j_]);
      b = j_;
    }
    size_t i0 = b > 0 ? b - 1 : 0;
    if (i0 != cached_) place(b, i0);
    return line_ ? y0_ + (v - x0_) * m1_ : y0_ + (v - x0_) * (m1_ + c_ * (v - x1_));
  }

 private:
  // The parabola through i0 .. i0 + 2 (or the line of bracket b where two x coincide).
  void place(size_t b, size_t i0) {
    bool next = !line_ && cached_ != kNone && i0 == cached_ + 1;
    cached_ = i0;
    if (next) {
      // One point on: the old second slope is the new first one.
      x0_ = x1_, y0_ = y1_, x1_ = x2_, y1_ = y2_, m1_ = s2_;
      x2_ = static_cast<double>(x_[i0 + 2]), y2_ = static_cast<double>(y_[i0 + 2]);
    } else {
      x0_ = static_cast<double>(x_[i0]), y0_ = static_cast<double>(y_[i0]);
      x1_ = static_cast<double>(x_[i0 + 1]), y1_ = static_cast<double>(y_[i0 + 1]);
      x2_ = static_cast<double>(x_[i0 + 2]), y2_ = static_cast<double>(y_[i0 + 2]);
    }
    line_ = x0_ == x1_ || x1_ == x2_ || x0_ == x2_;
    if (line_) {
      cached_ = kNone;  // a line belongs to its bracket, not to the triple
      x0_ = static_cast<double>(x_[b]);
      y0_ = static_cast<double>(y_[b]);
      double xh = static_cast<double>(x_[b + 1]);
      m1_ = xh == x0_ ? 0.0 : (static_cast<double>(y_[b + 1]) - y0_) / (xh - x0_);
    } else {
      if (!next) m1_ = (y1_ - y0_) / (x1_ - x0_);
      s2_ = (y2_ - y1_) / (x2_ - x1_);
      c_ = (s2_ - m1_) / (x2_ - x0_);
    }
  }

  static constexpr size_t kNone = static_cast<size_t>(-1);
  const X* x_;
  const Y* y_;
  size_t n_;
  bool asc_, walk_;
  size_t cursor_ = 0;  // the search's hint when not walking
  double xFirst_ = 0, xLast_ = 0;
  size_t j_ = 0;           // last index with x[j] <= query, for queries inside the sweep
  bool placed_ = false;    // j found by bisection at the first query inside
  size_t cached_ = kNone;  // first point of the cached parabola (or of the line)
  double x0_ = 0, x1_ = 0, x2_ = 0, y0_ = 0, y1_ = 0, y2_ = 0, m1_ = 0, s2_ = 0, c_ = 0;
  bool line_ = false;
  double prev_ = -INFINITY;
};

// exprInterpValue at each of m queries q(i), i < m, handing emit(i, value): the walker's walk
// written out for a whole run of queries. Its state stays in registers here; through the
// walker object, called query by query, an interpolating expression took a fifth longer.
template <class X, class Y, class Q, class Emit>
void exprInterpWalk(const X* x, const Y* y, size_t n, Q&& q, size_t m, Emit&& emit) {
  bool asc = exprAscending(x, n);
  if (n < 3 || !asc) {
    size_t cursor = 0;
    for (size_t i = 0; i < m; ++i) emit(i, exprInterpValue(x, y, n, static_cast<double>(q(i)), asc, &cursor));
    return;
  }
  const double xFirst = static_cast<double>(x[0]), xLast = static_cast<double>(x[n - 1]);
  size_t j = 0;                             // last index with x[j] <= query, for queries inside the sweep
  bool placed = false;                      // j found by bisection at the first query inside
  size_t cached = static_cast<size_t>(-1);  // first point of the cached parabola (or of the line)
  double x0 = 0, x1 = 0, x2 = 0, y0 = 0, y1 = 0, y2 = 0, m1 = 0, s2 = 0, c = 0;
  bool line = false;
  double prev = -INFINITY;
  for (size_t i = 0; i < m; ++i) {
    double v = static_cast<double>(q(i));
    if (!(v >= prev)) {  // out of order (or NaN): a fresh search
      size_t cursor = 0;
      emit(i, exprInterpValue(x, y, n, v, asc, &cursor));
      continue;
    }
    prev = v;
    size_t b;  // bracket (b, b + 1)
    if (v <= xFirst) {
      if (v == xFirst) {
        emit(i, static_cast<double>(y[0]));
        continue;
      }
      b = 0;
    } else if (v >= xLast) {
      if (v == xLast) {
        emit(i, static_cast<double>(y[n - 1]));
        continue;
      }
      b = n - 2;
    } else {
      if (!placed) {
        // A walk over a later part of the queries starts where they do, not at point 0.
        size_t hi = n - 1;  // x[j] <= v < x[hi]
        while (hi - j > 1) {
          size_t mid = j + (hi - j) / 2;
          (static_cast<double>(x[mid]) <= v ? j : hi) = mid;
        }
        placed = true;
      }
      while (j + 1 < n && static_cast<double>(x[j + 1]) <= v) ++j;
      if (static_cast<double>(x[j]) == v) {
        emit(i, static_cast<double>(y[j]));
        continue;
      }
      b = j;
    }
    size_t i0 = b > 0 ? b - 1 : 0;
    if (i0 != cached) {
      bool next = !line && cached != static_cast<size_t>(-1) && i0 == cached + 1;
      cached = i0;
      if (next) {
        // One point on: the old second slope is the new first one.
        x0 = x1, y0 = y1, x1 = x2, y1 = y2, m1 = s2;
        x2 = static_cast<double>(x[i0 + 2]), y2 = static_cast<double>(y[i0 + 2]);
      } else {
        x0 = static_cast<double>(x[i0]), y0 = static_cast<double>(y[i0]);
        x1 = static_cast<double>(x[i0 + 1]), y1 = static_cast<double>(y[i0 + 1]);
        x2 = static_cast<double>(x[i0 + 2]), y2 = static_cast<double>(y[i0 + 2]);
      }
      line = x0 == x1 || x1 == x2 || x0 == x2;
      if (line) {
        cached = static_cast<size_t>(-1);  // a line belongs to its bracket, not to the triple
        x0 = static_cast<double>(x[b]);
        y0 = static_cast<double>(y[b]);
        double xh = static_cast<double>(x[b + 1]);
        m1 = xh == x0 ? 0.0 : (static_cast<double>(y[b + 1]) - y0) / (xh - x0);
      } else {
        if (!next) m1 = (y1 - y0) / (x1 - x0);
        s2 = (y2 - y1) / (x2 - x1);
        c = (s2 - m1) / (x2 - x0);
      }
    }
    emit(i, line ? y0 + (v - x0) * m1 : y0 + (v - x0) * (m1 + c * (v - x1)));
  }
}

// ---- Derivative and integral ---------------------------------------------------------------

// Throws ExprFault("Independent vector not ascending") unless x ascends strictly.
template <class X>
void exprCheckAscending(const X* x, size_t n) {
  for (size_t k = 1; k < n; ++k)
    if (!(static_cast<double>(x[k - 1]) < static_cast<double>(x[k])))
      throw ExprFault("Independent vector not ascending");
}

// Slope at every point: one-sided at the ends; inside, the parabola's slope through k-1, k, k+1
// (central: the plain central difference instead). A one-point sweep has slope 0.
template <class X, class Y>
void exprDerivativeArray(const X* x, const Y* y, size_t n, float* out, bool central) {
  exprCheckAscending(x, n);
  if (n == 0) return;
  if (n == 1) {
    out[0] = 0;
    return;
  }
  auto s = [&](size_t a, size_t b) {
    return (static_cast<double>(y[b]) - static_cast<double>(y[a])) /
           (static_cast<double>(x[b]) - static_cast<double>(x[a]));
  };
  double first = s(0, 1), last = s(n - 2, n - 1);
  // Computed into a temporary first when out aliases y.
  std::vector<float> tmp(n);
  tmp[0] = static_cast<float>(first);
  tmp[n - 1] = static_cast<float>(last);
  for (size_t k = 1; k + 1 < n; ++k) {
    if (central) {
      tmp[k] = static_cast<float>(s(k - 1, k + 1));
    } else {
      double g = s(k - 1, k);
      tmp[k] = static_cast<float>(g + (static_cast<double>(x[k]) - static_cast<double>(x[k - 1])) * (s(k, k + 1) - g) /
                                          (static_cast<double>(x[k + 1]) - static_cast<double>(x[k - 1])));
    }
  }
  std::copy(tmp.begin(), tmp.end(), out);
}

// Running trapezoid sum from 0, accumulated in double. out may alias y.
template <class X, class Y>
void exprIntegralArray(const X* x, const Y* y, size_t n, float* out) {
  exprCheckAscending(x, n);
  if (n == 0) return;
  double sum = 0, prev = static_cast<double>(y[0]);
  out[0] = 0;
  for (size_t k = 1; k < n; ++k) {
    double cur = static_cast<double>(y[k]);
    sum += 0.5 * (static_cast<double>(x[k]) - static_cast<double>(x[k - 1])) * (cur + prev);
    prev = cur;
    out[k] = static_cast<float>(sum);
  }
}

// ---- FFT -----------------------------------------------------------------------------------

// In-place iterative radix-2 complex FFT (forward, e^-2pi i jk/n) of n = 2^m values.
void exprFftComplex(std::vector<std::complex<double>>& z);
// The butterflies run on AVX2 where the CPU has it and on the base instruction set otherwise,
// bit for bit the same; true keeps them to the base set (to compare the two).
void exprFftBaseInstructionsOnly(bool yes);

// Spectrum of N = 2f real samples (N a power of two, at least 2): X_k = sum x_j e^(-2pi i jk/N)
// for k = 0..f, computed as one complex transform of the f sample pairs and a split.
// re and im receive f + 1 bins (unscaled).
void exprFftReal(const std::vector<double>& samples, std::vector<double>& re, std::vector<double>& im);
// The same with the samples already paired: z[j] = x[2j] + i x[2j+1] (z is overwritten);
// reordered: pair j stands at z[bit-reverse(j)] (a producer that scatters saves the pass).
void exprFftRealPairs(std::vector<std::complex<double>>& z, std::vector<double>& re, std::vector<double>& im,
                      bool reordered = false);
// The parts of the streamlined path: reorder, butterflies on reordered values, and the split
// of f transformed pairs into the bins k = 0 .. f of the 2f real samples (emit(k, re, im)).
void exprBitReverseCopy(const std::complex<double>* in, std::complex<double>* out, size_t n);
// out[reverse(i)] = pair i for i < n, the pairs made by producers: source(i) gives a callable
// that writes pairs i, i + 1, ... (its calls in order) as put(dst, count). Large arrays go
// through 32 x 32 tiles, each filled by 32 producers walking their own thirty-second of the
// pairs, so the pairs never stand in order in memory and reads and writes run along cache lines.
template <class Source>
void exprBitReverseFill(std::complex<double>* out, size_t n, Source&& source);
void exprFftButterflies(std::complex<double>* z, size_t n);
// The bins k0 <= k < k1 of that split (k1 at most f + 1, k0 a multiple of 64 so that the
// twiddle starts from the exact value the whole split has there).
template <class Emit>
void exprFftSplitRange(const std::complex<double>* z, size_t f, size_t k0, size_t k1, Emit&& emit) {
  if (f == 0) return;
  const double N = 2.0 * static_cast<double>(f), pi = std::numbers::pi;
  // X_k = E_k + W^k O_k from Z_k and conj(Z_(f-k)), W = e^(-2 pi i / N) stepped from an
  // exact value every 64 bins.
  std::complex<double> w(1, 0), step = std::polar(1.0, -2.0 * pi / N);
  for (size_t k = k0; k < k1; ++k) {
    if (k % 64 == 0) w = std::polar(1.0, -2.0 * pi * static_cast<double>(k) / N);
    size_t a = k < f ? k : 0, b = k == 0 ? 0 : f - k;
    double zr = z[a].real(), zi = z[a].imag();
    double cr = z[b].real(), ci = -z[b].imag();
    double er = 0.5 * (zr + cr), ei = 0.5 * (zi + ci);
    double orr = 0.5 * (zi - ci), oi = -0.5 * (zr - cr);  // -i/2 (Z - conj)
    bool edge = k == 0 || k == f;
    emit(k, er + (w.real() * orr - w.imag() * oi), edge ? 0.0 : ei + (w.real() * oi + w.imag() * orr));
    // Written out: operator*= would check every product for infinities and NaNs.
    w = {w.real() * step.real() - w.imag() * step.imag(), w.real() * step.imag() + w.imag() * step.real()};
  }
}

template <class Emit>
void exprFftSplit(const std::complex<double>* z, size_t f, Emit&& emit) {
  exprFftSplitRange(z, f, 0, f + 1, emit);
}

// The bit reversal of i + 1 over log2(n) bits, given j, the reversal of i (n a power of two).
inline size_t exprBitReverseNext(size_t j, size_t n) {
  size_t bit = n >> 1;
  for (; j & bit; bit >>= 1) j ^= bit;
  return j ^ bit;
}

template <class Source>
void exprBitReverseFill(std::complex<double>* out, size_t n, Source&& source) {
  using cplx = std::complex<double>;
  constexpr unsigned b = 5;
  constexpr size_t T = static_cast<size_t>(1) << b;
  unsigned m = 0;
  while ((static_cast<size_t>(1) << m) < n) ++m;
  if (m < 2 * b) {
    std::vector<cplx> in(n);
    if (n) source(0)(in.data(), n);
    for (size_t i = 0, j = 0; i < n; ++i) {
      out[j] = in[i];
      j = exprBitReverseNext(j, n);
    }
    return;
  }
  size_t revb[T];
  for (size_t i = 0, j = 0; i < T; ++i) {
    revb[i] = j;
    j = exprBitReverseNext(j, T);
  }
  // i = hi | mid | lo (b, m - 2b, b bits): reverse(i) = rev(lo) | rev(mid) | rev(hi).
  const unsigned hiShift = m - b;
  const size_t mids = n >> (2 * b);
  const unsigned midBits = m - 2 * b;
  exprForChunks(mids, exprChunkCount(n), [&](unsigned, size_t begin, size_t end) {
    using Put = decltype(source(size_t{0}));
    std::vector<Put> puts;
    puts.reserve(T);
    for (size_t hi = 0; hi < T; ++hi) puts.push_back(source((hi << hiShift) | (begin << b)));
    std::vector<cplx> tile(T * T);
    size_t rmid = 0;  // reverse(begin) over the middle bits
    for (unsigned bit = 0; bit < midBits; ++bit)
      if (begin & (static_cast<size_t>(1) << bit)) rmid |= static_cast<size_t>(1) << (midBits - 1 - bit);
    for (size_t mid = begin; mid < end; ++mid) {
      for (size_t hi = 0; hi < T; ++hi) puts[hi](tile.data() + hi * T, T);
      // The rows go past the cache (the array is far larger): no read of the old contents.
      for (size_t lo = 0; lo < T; ++lo) {
        double* dst = reinterpret_cast<double*>(out + ((revb[lo] << hiShift) | (rmid << b)));
        for (size_t r = 0; r < T; ++r) {
          const double* src = reinterpret_cast<const double*>(&tile[revb[r] * T + lo]);
#if defined(__SSE2__)
          _mm_stream_pd(dst + 2 * r, _mm_loadu_pd(src));
#else
          dst[2 * r] = src[0], dst[2 * r + 1] = src[1];
#endif
        }
      }
      rmid = exprBitReverseNext(rmid, mids);
    }
#if defined(__SSE2__)
    _mm_sfence();
#endif
  });
}

// Multiplies values[0..n) by the window of that name ("rect", "bart", "hann", "hamm", "black",
// "harris", "gauss", "kaiser"; extra is the gauss and kaiser parameter). False for any other name.
bool exprFftWindow(size_t n, double* values, std::string_view name, double extra);
// The window factor w_j alone (name known).
double exprFftWindowFactor(size_t n, size_t j, std::string_view name, double extra);
bool exprFftWindowKnown(std::string_view name);
extern const char* const exprFftWindowError;

// Modified Bessel function I0 (polynomial approximations 9.8.1 and 9.8.2 of Abramowitz and Stegun).
double exprBesselI0(double x);

// The largest sample count a transform may ask for (points above it are refused).
inline constexpr long exprFftMaxPoints = 1L << 24;
// f: the smallest power of two >= points, at least 2.
long exprFftHalfSize(long points);
