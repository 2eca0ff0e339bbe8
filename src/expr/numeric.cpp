#include "expr/numeric.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numbers>

#include "expr/parallel.h"

namespace {

using cplx = std::complex<double>;
constexpr double kPi = std::numbers::pi;

// Per-stage twiddles, contiguous for every stage: stage len (a power of two, 2..n) has
// e^(-2 pi i k / len), k < len/2, at [len/2 - 1 + k] (n - 1 values in all). The table of the last
// size up to 2^21 points is kept, so repeated spectra of one size (a pane redrawn, every sweep
// of a node) pay for it once; larger ones are made for the call (local) and not kept.
const std::vector<cplx>& twiddles(size_t n, std::vector<cplx>& local) {
  static size_t size = 0;
  static std::vector<cplx> table;
  bool keep = n <= (static_cast<size_t>(1) << 21);
  if (keep && size == n) return table;
  std::vector<cplx>& t = keep ? table : local;
  t.assign(n, cplx(1, 0));
  // The widest stage exactly, each narrower one as every other value of the next.
  size_t top = n / 2 - 1;
  for (size_t k = 0; k < n / 2; ++k)
    t[top + k] = std::polar(1.0, -2.0 * kPi * static_cast<double>(k) / static_cast<double>(n));
  for (size_t len = n / 2; len >= 2; len >>= 1)
    for (size_t k = 0; k < len / 2; ++k) t[len / 2 - 1 + k] = t[len - 1 + 2 * k];
  if (keep) size = n;
  return t;
}

}  // namespace

// out[reverse(i)] = in[i] over log2(n) bits.
void exprBitReverseCopy(const cplx* in, cplx* out, size_t n) {
  exprBitReverseFill(out, n, [in](size_t begin) {
    return [p = in + begin](cplx* dst, size_t count) mutable {
      std::memcpy(static_cast<void*>(dst), p, count * sizeof(cplx));
      p += count;
    };
  });
}

namespace {

// Two complex values side by side (re, im, re, im). The kernels below are compiled twice, for
// the base instruction set and for AVX2 (chosen once at run time); both do the same
// multiplications and additions in the same order, so they give the same bits.
typedef double V2c __attribute__((vector_size(32)));

// Unaligned loads (a statement expression: a function returning the vector would change
// the calling convention between the two instruction sets).
#define SX_LOAD(p)                      \
  ({                                    \
    V2c v_;                             \
    std::memcpy(&v_, (p), sizeof(V2c)); \
    v_;                                 \
  })

[[gnu::always_inline]] inline void store(double* p, const V2c& v) { std::memcpy(p, &v, sizeof v); }

// b * w for two complex pairs: (br wr - bi wi, bi wr + br wi), as the scalar butterfly has it.
[[gnu::always_inline]] inline void cmul(V2c& out, const V2c& b, const V2c& w) {
  V2c wr = __builtin_shufflevector(w, w, 0, 0, 2, 2), wi = __builtin_shufflevector(w, w, 1, 1, 3, 3);
  V2c bs = __builtin_shufflevector(b, b, 1, 0, 3, 2);
  V2c p = b * wr, q = bs * wi;
  V2c neg = __builtin_shufflevector(p - q, p + q, 0, 5, 2, 7);
  out = neg;
}

// a, b <- a + w b, a - w b for k0 <= k < k1 (two at a time: k0 and k1 even).
[[gnu::always_inline]] inline void butterflies(double* a, double* b, const double* t, size_t k0, size_t k1) {
  for (size_t k = k0; k < k1; k += 2) {
    V2c wb;
    cmul(wb, SX_LOAD(b + 2 * k), SX_LOAD(t + 2 * k));
    V2c av = SX_LOAD(a + 2 * k);
    store(b + 2 * k, av - wb);
    store(a + 2 * k, av + wb);
  }
}

// One radix-2 stage of length len over count values; its twiddles t run contiguously.
// k0, k1: the butterflies of each group it does (a wide stage is shared out that way).
[[gnu::always_inline]] inline void stage(double* base, size_t count, size_t len, const cplx* w, size_t k0, size_t k1) {
  size_t half = len >> 1;
  const double* t = reinterpret_cast<const double*>(w + (half - 1));
  for (size_t i = 0; i < count; i += len) {
    double* a = base + 2 * i;
    double* b = a + 2 * half;
    if (half < 2) {
      double wr = t[0], wi = t[1], br = b[0], bi = b[1];
      double tr = br * wr - bi * wi, ti = bi * wr + br * wi;
      double ar = a[0], ai = a[1];
      b[0] = ar - tr;
      b[1] = ai - ti;
      a[0] = ar + tr;
      a[1] = ai + ti;
      continue;
    }
    butterflies(a, b, t, k0, k1);
  }
}

// The two-stage butterfly of one pair of columns: g0..g3 are the four quarters of a group of
// 2 len values at the column, w1 the first stage's twiddle, wa and wb the second's.
[[gnu::always_inline]] inline void butterfly2x2(double* g0, double* g1, double* g2, double* g3, const double* w1,
                                                const double* wa, const double* wb) {
  V2c wv = SX_LOAD(w1);
  V2c t, s, u, v;
  cmul(t, SX_LOAD(g1), wv);
  cmul(s, SX_LOAD(g3), wv);
  V2c a = SX_LOAD(g0), c = SX_LOAD(g2);
  V2c a1 = a + t, b1 = a - t, c1 = c + s, e1 = c - s;
  cmul(u, c1, SX_LOAD(wa));
  cmul(v, e1, SX_LOAD(wb));
  store(g0, a1 + u);
  store(g2, a1 - u);
  store(g1, b1 + v);
  store(g3, b1 - v);
}

// Two stages (len and 2 len, len >= 8) in one sweep over each group of 2 len values.
[[gnu::always_inline]] inline void pair(double* base, size_t count, size_t len, const cplx* w, size_t k0, size_t k1) {
  size_t q = len >> 1;
  const double* t1 = reinterpret_cast<const double*>(w + (q - 1));
  const double* t2 = reinterpret_cast<const double*>(w + (len - 1));
  for (size_t i = 0; i < count; i += len << 1) {
    double* g0 = base + 2 * i;
    double* g1 = g0 + 2 * q;
    double* g2 = g0 + 2 * len;
    double* g3 = g2 + 2 * q;
    for (size_t k = k0; k < k1; k += 2)
      butterfly2x2(g0 + 2 * k, g1 + 2 * k, g2 + 2 * k, g3 + 2 * k, t1 + 2 * k, t2 + 2 * k, t2 + 2 * (k + q));
  }
}

// The first two stages have twiddles 1 and -i only: one multiply-free sweep.
[[gnu::always_inline]] inline void first(double* base, size_t count) {
  for (size_t i = 0; i < count; i += 4) {
    double* g = base + 2 * i;
    double ar = g[0] + g[2], ai = g[1] + g[3], br = g[0] - g[2], bi = g[1] - g[3];
    double cr = g[4] + g[6], ci = g[5] + g[7], er = g[4] - g[6], ei = g[5] - g[7];
    g[0] = ar + cr;
    g[1] = ai + ci;
    g[4] = ar - cr;
    g[5] = ai - ci;
    g[2] = br + ei;  // b + (-i) e
    g[3] = bi - er;
    g[6] = br - ei;
    g[7] = bi + er;
  }
}

// Blocks [from, to) of `block` values: every stage up to the block's length.
[[gnu::always_inline]] inline void blocksBody(double* d, size_t from, size_t to, size_t block, const cplx* w) {
  for (size_t start = from * block; start < to * block; start += block) {
    double* base = d + 2 * start;
    size_t l = 2;
    if (block >= 4) {
      first(base, block);
      l = 8;
    }
    for (; (l << 1) <= block; l <<= 2) pair(base, block, l, w, 0, l >> 1);
    if (l <= block) stage(base, block, l, w, 0, l >> 1);
  }
}

constexpr size_t kCols = 32;

// The stages wider than a block: for a column c of the rows r (value r * block + c) they are
// a transform over the rows, whose twiddles at c, c + 1, ... stand side by side in the table.
// Columns go kCols at a time through a small contiguous copy s (the rows lie a block apart and
// would all fall on the same cache sets): every wide stage in one sweep over the array.
[[gnu::always_inline]] inline void columnsBody(double* d, size_t n, size_t block, const cplx* w, size_t g0, size_t g1,
                                               double* s) {
  const size_t rows = n / block;
  for (size_t g = g0; g < g1; ++g) {
    size_t c0 = g * kCols;
    for (size_t r = 0; r < rows; ++r) std::memcpy(s + 2 * r * kCols, d + 2 * (r * block + c0), 16 * kCols);
    size_t half = 1;
    // Two stages at a time while two remain, as in the blocks.
    for (; 4 * half <= rows; half <<= 2) {
      const double* t1 = reinterpret_cast<const double*>(w + (half * block - 1)) + 2 * c0;
      const double* t2 = reinterpret_cast<const double*>(w + (2 * half * block - 1)) + 2 * c0;
      for (size_t r0 = 0; r0 < rows; r0 += 4 * half)
        for (size_t r = 0; r < half; ++r) {
          double* g0p = s + 2 * (r0 + r) * kCols;
          double* g1p = g0p + 2 * half * kCols;
          double* g2p = g0p + 4 * half * kCols;
          double* g3p = g2p + 2 * half * kCols;
          const double* w1p = t1 + 2 * r * block;
          const double* wap = t2 + 2 * r * block;
          const double* wbp = t2 + 2 * (r + half) * block;
          for (size_t k = 0; k < kCols; k += 2)
            butterfly2x2(g0p + 2 * k, g1p + 2 * k, g2p + 2 * k, g3p + 2 * k, w1p + 2 * k, wap + 2 * k, wbp + 2 * k);
        }
    }
    if (2 * half <= rows) {
      const double* t = reinterpret_cast<const double*>(w + (half * block - 1)) + 2 * c0;
      for (size_t r = 0; r < half; ++r) {
        double* a = s + 2 * r * kCols;
        butterflies(a, a + 2 * half * kCols, t + 2 * r * block, 0, kCols);
      }
    }
    for (size_t r = 0; r < rows; ++r) std::memcpy(d + 2 * (r * block + c0), s + 2 * r * kCols, 16 * kCols);
  }
}

#undef SX_LOAD

__attribute__((target("avx2"))) void blocksAvx2(double* d, size_t from, size_t to, size_t block, const cplx* w) {
  blocksBody(d, from, to, block, w);
}
void blocksBase(double* d, size_t from, size_t to, size_t block, const cplx* w) { blocksBody(d, from, to, block, w); }
__attribute__((target("avx2"))) void columnsAvx2(double* d, size_t n, size_t block, const cplx* w, size_t g0, size_t g1,
                                                 double* s) {
  columnsBody(d, n, block, w, g0, g1, s);
}
void columnsBase(double* d, size_t n, size_t block, const cplx* w, size_t g0, size_t g1, double* s) {
  columnsBody(d, n, block, w, g0, g1, s);
}

std::atomic<bool> baseOnly{false};

bool haveAvx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes && !baseOnly.load(std::memory_order_relaxed);
}

// Radix-2 butterflies in place over n = 2^m values, in real arithmetic (no special-value
// checks of complex multiplication in the inner loop). reordered: the input already stands in
// bit-reversed order.
void transform(cplx* z, size_t n, bool reordered = false) {
  if (n < 2) return;
  if (!reordered) {
    std::vector<cplx> copy(z, z + n);
    exprBitReverseCopy(copy.data(), z, n);
  }
  std::vector<cplx> local;
  const cplx* w = twiddles(n, local).data();
  double* d = reinterpret_cast<double*>(z);
  const bool avx2 = haveAvx2();
  // The stages up to a block of kBlock values run block by block while the block is in
  // cache; the wider ones in one sweep of column groups. Blocks and column groups are
  // independent: both are shared out over the CPUs.
  constexpr size_t kBlock = 16384;
  size_t block = std::min(n, kBlock);
  unsigned chunks = exprChunkCount(n);
  exprForChunks(n / block, chunks,
                [&](unsigned, size_t from, size_t to) { (avx2 ? blocksAvx2 : blocksBase)(d, from, to, block, w); });
  if (n == block) return;
  exprForChunks(block / kCols, chunks, [&](unsigned, size_t g0, size_t g1) {
    std::vector<double> scratch(2 * (n / block) * kCols);
    (avx2 ? columnsAvx2 : columnsBase)(d, n, block, w, g0, g1, scratch.data());
  });
}

}  // namespace

void exprFftBaseInstructionsOnly(bool yes) { baseOnly = yes; }

void exprFftComplex(std::vector<cplx>& z) { transform(z.data(), z.size()); }
void exprFftButterflies(cplx* z, size_t n) { transform(z, n, true); }

void exprFftReal(const std::vector<double>& x, std::vector<double>& re, std::vector<double>& im) {
  size_t N = x.size();
  if (N < 2) {
    re.assign(1, N == 1 ? x[0] : 0.0);
    im.assign(1, 0.0);
    return;
  }
  std::vector<cplx> z(N / 2);
  for (size_t j = 0; j < N / 2; ++j) z[j] = cplx(x[2 * j], x[2 * j + 1]);
  exprFftRealPairs(z, re, im);
}

void exprFftRealPairs(std::vector<cplx>& z, std::vector<double>& re, std::vector<double>& im, bool reordered) {
  size_t f = z.size();
  re.assign(f + 1, 0.0);
  im.assign(f + 1, 0.0);
  if (f == 0) return;
  transform(z.data(), f, reordered);
  exprFftSplit(z.data(), f, [&](size_t k, double r, double i) {
    re[k] = r;
    im[k] = i;
  });
}

const char* const exprFftWindowError =
    "Unknown window type for fft.  Legal window types are 'bart', 'hann', 'hamm', 'black', 'harris', "
    "'gauss' and 'kaiser'.";

bool exprFftWindowKnown(std::string_view name) {
  return name == "rect" || name == "bart" || name == "hann" || name == "hamm" || name == "black" || name == "harris" ||
         name == "gauss" || name == "kaiser";
}

double exprFftWindowFactor(size_t n, size_t j, std::string_view name, double extra) {
  if (name == "rect" || n < 2) return 1.0;
  double m = static_cast<double>(n - 1), h = static_cast<double>(n / 2), c = static_cast<double>(n) / 2.0,
         jj = static_cast<double>(j);
  double a = 2.0 * kPi * jj / m;
  if (name == "bart") return jj < h ? 2.0 * jj / m : 2.0 - 2.0 * jj / m;
  if (name == "hann") return 0.5 - 0.5 * std::cos(a);
  if (name == "hamm") return 0.54 - 0.46 * std::cos(a);
  if (name == "black") return 0.42323 - 0.49755 * std::cos(a) + 0.07922 * std::cos(2 * a);
  if (name == "harris") return 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
  double t = jj < h ? c - 1.0 - jj : jj - c;
  if (name == "gauss") {
    double u = extra * t / static_cast<double>(n);
    return std::exp(-0.5 * u * u);
  }
  if (name == "kaiser") {
    double r = 2.0 * t / static_cast<double>(n);
    return exprBesselI0(kPi * extra * std::sqrt(std::max(0.0, 1.0 - r * r))) / exprBesselI0(kPi * extra);
  }
  return 1.0;
}

bool exprFftWindow(size_t n, double* values, std::string_view name, double extra) {
  if (!exprFftWindowKnown(name)) return false;
  if (name == "rect") return true;
  exprForChunks(n, exprChunkCount(n), [&](unsigned, size_t begin, size_t end) {
    for (size_t j = begin; j < end; ++j) values[j] *= exprFftWindowFactor(n, j, name, extra);
  });
  return true;
}

double exprBesselI0(double x) {
  double ax = std::fabs(x);
  if (ax < 3.75) {
    double t = x * x * 0.07111111111111111;  // (x/3.75)^2
    return 1.0 + t * (3.5156229f +
                      t * (3.0899424f + t * (1.2067492f + t * (0.2659732f + t * (0.0360768f + t * 0.0045813f)))));
  }
  ax = static_cast<float>(ax);
  double u = 3.75 / ax;
  double p = 0.39894228f +
             u * (0.01328592f +
                  u * (0.00225319f +
                       u * (-0.00157565f +
                            u * (0.00916281f +
                                 u * (-0.02057706f + u * (0.02635537f + u * (-0.01647633f + u * 0.00392377f)))))));
  return std::exp(ax) / std::sqrt(ax) * p;
}

long exprFftHalfSize(long points) {
  long f = 2;
  while (f < points) f <<= 1;
  return f;
}
