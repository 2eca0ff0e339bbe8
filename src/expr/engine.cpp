#include "expr/engine.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "expr/numeric.h"
#include "expr/parallel.h"
#include "expr/tree.h"
#include "gdm/dataset.h"

namespace {

long gComputedCounter = 0;

// Calls f with the typed pointer behind a view (float values or double x values).
template <class F>
void withData(const gdmValues& v, F&& f) {
  if (v.d)
    f(v.d);
  else
    f(v.f);
}

size_t len(const gdmValues& v) { return v.n > 0 ? static_cast<size_t>(v.n) : 0; }

// Number of value arrays by shape: one per sweep (0, 2) or one (1, 3).
int arrays(const gdmNode& n) {
  return (n.shape() == gdmShapeCurves || n.shape() == gdmShapePerSweep) ? n.sweepCount() : 1;
}

// Points a node holds: a slice only its own sweep's.
int64_t points(const gdmNode& n) {
  switch (n.shape()) {
    case gdmShapeCurves:
      return n.totalPoints();
    case gdmShapeSweepSlice:
      return n.pointCount(n.sweepIndex() >= 0 ? n.sweepIndex() : 0);
    case gdmShapePerSweep:
      return n.sweepCount();
    default:
      return 1;
  }
}

// 0 or 1 over 2 over 3.
int layoutRank(int shape) { return shape <= gdmShapeSweepSlice ? 2 : (shape == gdmShapePerSweep ? 1 : 0); }

// Operands must be alive and loaded.
void ready(gdmNode* n) {
  if (!n || n->orphaned() || !n->dataSet()) throw ExprFault("The node is no longer available.");
  if (!n->loaded() && !n->load()) throw ExprFault("Cannot read the values of " + n->displayName() + ".");
}

double first(const gdmValues& v) { return v.n > 0 ? v[0] : 0.0; }

// The x values of a node's sweep: from its x node when that is a signal of its own, else the
// node's own axis (its data set's, or its own x values).
gdmValues xOf(const gdmNode& node, const gdmNode* xNode, int sweep) {
  bool slice = node.shape() == gdmShapeSweepSlice;
  if (!xNode || xNode->origin() == gdmOriginIndependent) return node.xValues(slice ? 0 : sweep);
  if (xNode->shape() == gdmShapeSweepSlice) return xNode->values(0);
  return xNode->values(slice ? node.sweepIndex() : sweep);
}

gdmValues yOf(const gdmNode& node, int sweep) {
  return node.values(node.shape() == gdmShapeSweepSlice || node.shape() == gdmShapeSingle ? 0 : sweep);
}

struct Out {
  float* p;
  size_t n;
};
Out outOf(gdmNode& r, int s) {
  float* p = r.writableValues(s);
  return {p, p ? len(r.values(s)) : 0};
}

void finish(gdmNode& r, ExprTreePtr tree, bool ranges = true) {
  if (ranges) r.computeRanges();
  if (tree) r.setExpression(std::move(tree));
}

void pointwise(int row, const gdmValues& a, const gdmValues& b, Out out) {
  size_t n = std::min({len(a), len(b), out.n});
  exprVisitBinary(row, [&](auto op) {
    using Op = decltype(op);
    withData(a, [&](auto pa) {
      withData(b, [&](auto pb) {
        for (size_t i = 0; i < n; ++i)
          out.p[i] = static_cast<float>(Op::f(static_cast<double>(pa[i]), static_cast<double>(pb[i])));
      });
    });
  });
}

// One operand a single value (valueFirst: it is the left operand).
void withValue(int row, const gdmValues& a, double v, bool valueFirst, Out out) {
  size_t n = std::min(len(a), out.n);
  exprVisitBinary(row, [&](auto op) {
    using Op = decltype(op);
    withData(a, [&](auto pa) {
      if (valueFirst)
        for (size_t i = 0; i < n; ++i) out.p[i] = static_cast<float>(Op::f(v, static_cast<double>(pa[i])));
      else
        for (size_t i = 0; i < n; ++i) out.p[i] = static_cast<float>(Op::f(static_cast<double>(pa[i]), v));
    });
  });
}

// The grid operand's points against the other interpolated at their x (otherFirst: the
// interpolated operand is the left one).
void interpolated(int row, const gdmValues& gx, const gdmValues& gy, const gdmValues& ox, const gdmValues& oy,
                  bool otherFirst, Out out) {
  size_t n = std::min({len(gx), len(gy), out.n});
  size_t on = std::min(len(ox), len(oy));
  if (on == 0) throw ExprFault(exprErrorText(exprErrNoInterpolation));
  exprVisitBinary(row, [&](auto op) {
    using Op = decltype(op);
    withData(gx, [&](auto px) {
      withData(gy, [&](auto py) {
        withData(ox, [&](auto pox) {
          withData(oy, [&](auto poy) {
            exprInterpWalk(
                pox, poy, on, [&](size_t i) { return px[i]; }, n,
                [&](size_t i, double o) {
                  double g = static_cast<double>(py[i]);
                  out.p[i] = static_cast<float>(otherFirst ? Op::f(o, g) : Op::f(g, o));
                });
          });
        });
      });
    });
  });
}

template <class F>
auto guarded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const ExprFault& e) {
    exprSetErrorText(e.what());
  } catch (const std::bad_alloc&) {
    exprSetErrorText("Out of memory, exit immediately");
  }
  return {};
}

// The extremes of b joined to r (any: r holds some already), with gdmComputeRange's rules, so
// ranges taken block by block equal one pass over the whole array.
void joinRange(gdmRange& r, const gdmRange& b, bool& any) {
  if (!b.valid) return;
  if (!any) {
    r = b;
    any = true;
    return;
  }
  if (b.min < r.min) r.min = b.min;
  if (b.max > r.max) r.max = b.max;
  if (b.minMag < r.minMag) r.minMag = b.minMag;
  r.valid += b.valid;
  r.maxMag = std::max(std::fabs(r.min), std::fabs(r.max));
}

// gdmComputeRange of p[0..n) in lanes the compiler vectorises. Lane order loses which of
// equal extremes came first, which only matters for the sign of a zero: then the first zero
// in order is looked up, as the one-pass rule (replace only when strictly beyond) keeps it.
gdmRange blockRange(const float* p, size_t n) {
  constexpr size_t L = 8;
  float mn[L], mx[L], amn[L];
  int32_t valid[L];
  for (size_t l = 0; l < L; ++l) {
    mn[l] = amn[l] = INFINITY;
    mx[l] = -INFINITY;
    valid[l] = 0;
  }
  size_t i = 0;
  for (; i + L <= n; i += L)
    for (size_t l = 0; l < L; ++l) {
      float x = p[i + l], a = std::fabs(x);
      mn[l] = x < mn[l] ? x : mn[l];
      mx[l] = x > mx[l] ? x : mx[l];
      amn[l] = a < amn[l] ? a : amn[l];
      valid[l] += x == x;
    }
  for (; i < n; ++i) {
    float x = p[i], a = std::fabs(x);
    mn[0] = x < mn[0] ? x : mn[0];
    mx[0] = x > mx[0] ? x : mx[0];
    amn[0] = a < amn[0] ? a : amn[0];
    valid[0] += x == x;
  }
  gdmRange r;
  int64_t count = 0;
  float lo = INFINITY, hi = -INFINITY, alo = INFINITY;
  for (size_t l = 0; l < L; ++l) {
    count += valid[l];
    lo = mn[l] < lo ? mn[l] : lo;
    hi = mx[l] > hi ? mx[l] : hi;
    alo = amn[l] < alo ? amn[l] : alo;
  }
  if (count == 0) return r;
  auto firstEqual = [&](float v) {
    for (size_t k = 0; k < n; ++k)
      if (p[k] == v) return p[k];
    return v;
  };
  if (lo == 0) lo = firstEqual(0.0f);
  if (hi == 0) hi = firstEqual(0.0f);
  r.min = lo;
  r.max = hi;
  r.minMag = alo;
  r.maxMag = std::max(std::fabs(static_cast<double>(lo)), std::fabs(static_cast<double>(hi)));
  r.valid = count;
  return r;
}

// Builds one sweep's values through a small buffer that stays in cache: each block is
// computed, its extremes taken there, then appended, so the result array is written once,
// never zero-filled, and no separate pass for the ranges runs over it.
class RangedSweep {
 public:
  static constexpr size_t kBlock = 2048;
  explicit RangedSweep(size_t n) { out_.reserve(n); }
  // fill(buf, count) writes the next count values.
  template <class Fill>
  void block(size_t count, Fill&& fill) {
    fill(buf_, count);
    append(count);
  }
  void put(float v) {
    buf_[k_++] = v;
    if (k_ == kBlock) append(std::exchange(k_, 0));
  }
  // Pads to want points with zeros; the values and their extremes.
  std::vector<float> take(size_t want, gdmRange& range) {
    append(std::exchange(k_, 0));
    while (out_.size() < want)
      block(std::min(kBlock, want - out_.size()), [](float* b, size_t c) { std::fill(b, b + c, 0.0f); });
    range = range_;
    return std::move(out_);
  }

 private:
  void append(size_t count) {
    if (!count) return;
    out_.insert(out_.end(), buf_, buf_ + count);
    joinRange(range_, blockRange(buf_, count), any_);
  }
  std::vector<float> out_;
  float buf_[kBlock];
  size_t k_ = 0;
  gdmRange range_;
  bool any_ = false;
};

// A result of whole curves on a's grid from ranged sweeps; null if the node refuses them.
gdmNodePtr rangedCurves(const gdmNode& a, std::vector<std::vector<float>> values, std::vector<gdmRange> ranges) {
  gdmNodePtr r = gdmNode::makeNamed(a.dataSet(), a.shape(), "computed" + std::to_string(gComputedCounter++));
  r->setDataFile(a.dataFile());
  if (a.xSource() != a.dataSet()->xValues()) r->setOwnIndependent(a.xSource());
  if (!r->takeValuesRanged(std::move(values), std::move(ranges))) return {};
  return r;
}

// The range of p[0..n), its blocks of RangedSweep::kBlock taken over the CPUs and joined in
// their order, as one pass would.
gdmRange chunkedRange(const float* p, size_t n) {
  size_t blocks = (n + RangedSweep::kBlock - 1) / RangedSweep::kBlock;
  unsigned count = exprChunkCount(n);
  std::vector<gdmRange> part(count);
  exprForChunks(blocks, count, [&](unsigned k, size_t begin, size_t end) {
    bool any = false;
    for (size_t b = begin; b < end; ++b) {
      size_t i = b * RangedSweep::kBlock;
      joinRange(part[k], blockRange(p + i, std::min(RangedSweep::kBlock, n - i)), any);
    }
  });
  gdmRange range;
  bool any = false;
  for (const gdmRange& r : part) joinRange(range, r, any);  // an empty part is not valid
  return range;
}

// Whole float curves on one grid, built in one pass with their ranges; null when the operands
// are not of that kind (the general path then runs).
gdmNodePtr fusedPointwise(int row, const gdmNode& a, const gdmNode& b) {
  if (a.shape() != gdmShapeCurves || !a.dataSet()) return {};
  int sweeps = arrays(a);
  std::vector<std::vector<float>> values(static_cast<size_t>(sweeps > 0 ? sweeps : 0));
  std::vector<gdmRange> ranges(values.size());
  for (int s = 0; s < sweeps; ++s) {
    gdmValues av = a.values(s), bv = b.values(s);
    if (!av.f || !bv.f) return {};
    size_t want = static_cast<size_t>(std::max<int64_t>(0, a.pointCount(s)));
    size_t n = std::min({len(av), len(bv), want});
    if (unsigned count = exprChunkCount(n); count > 1) {
      // Long curves: the values in chunks over the CPUs, straight into the array, then the
      // ranges in their blocks (the points past the operands stay 0, as below).
      std::vector<float> out(want, 0.0f);
      float* p = out.data();
      exprVisitBinary(row, [&](auto op) {
        using Op = decltype(op);
        exprForChunks(n, count, [&](unsigned, size_t begin, size_t end) {
          for (size_t k = begin; k < end; ++k)
            p[k] = static_cast<float>(Op::f(static_cast<double>(av.f[k]), static_cast<double>(bv.f[k])));
        });
      });
      ranges[static_cast<size_t>(s)] = chunkedRange(p, want);
      values[static_cast<size_t>(s)] = std::move(out);
      continue;
    }
    auto sweep = std::make_unique<RangedSweep>(want);
    exprVisitBinary(row, [&](auto op) {
      using Op = decltype(op);
      for (size_t i = 0; i < n; i += RangedSweep::kBlock) {
        const float *pa = av.f + i, *pb = bv.f + i;
        sweep->block(std::min(RangedSweep::kBlock, n - i), [&](float* out, size_t c) {
          for (size_t k = 0; k < c; ++k)
            out[k] = static_cast<float>(Op::f(static_cast<double>(pa[k]), static_cast<double>(pb[k])));
        });
      }
    });
    values[static_cast<size_t>(s)] = sweep->take(want, ranges[static_cast<size_t>(s)]);
  }
  return rangedCurves(a, std::move(values), std::move(ranges));
}

// Whole float curves, g's points against o interpolated at their x (otherFirst: o is the
// left operand), in one walk per sweep with the ranges; null when not of that kind.
gdmNodePtr fusedInterpolated(int row, const gdmNode& g, const gdmNode& o, bool otherFirst) {
  if (g.shape() != gdmShapeCurves || o.shape() != gdmShapeCurves || !g.dataSet()) return {};
  int sweeps = arrays(g);
  std::vector<std::vector<float>> values(static_cast<size_t>(sweeps > 0 ? sweeps : 0));
  std::vector<gdmRange> ranges(values.size());
  for (int s = 0; s < sweeps; ++s) {
    gdmValues gx = xOf(g, nullptr, s), gy = yOf(g, s), ox = xOf(o, nullptr, s), oy = yOf(o, s);
    size_t want = static_cast<size_t>(std::max<int64_t>(0, g.pointCount(s)));
    size_t n = std::min({len(gx), len(gy), want});
    size_t on = std::min(len(ox), len(oy));
    if (on == 0) throw ExprFault(exprErrorText(exprErrNoInterpolation));
    // Written point by point in the walk's order: straight into the array (a buffer with
    // a check per point costs more than the zero fill), the ranges then in vector blocks.
    // Both passes run in chunks over the CPUs; each chunk's walk starts with a search, so
    // the values are those of one walk, and the blocks are joined in their order.
    std::vector<float> out(want, 0.0f);
    float* p = out.data();
    exprVisitBinary(row, [&](auto op) {
      using Op = decltype(op);
      withData(gx, [&](auto px) {
        withData(gy, [&](auto py) {
          withData(ox, [&](auto pox) {
            withData(oy, [&](auto poy) {
              exprForChunks(n, exprChunkCount(n), [&](unsigned, size_t begin, size_t end) {
                exprInterpWalk(
                    pox, poy, on, [&](size_t i) { return px[begin + i]; }, end - begin,
                    [&](size_t i, double v) {
                      double gv = static_cast<double>(py[begin + i]);
                      p[begin + i] = static_cast<float>(otherFirst ? Op::f(v, gv) : Op::f(gv, v));
                    });
              });
            });
          });
        });
      });
    });
    ranges[static_cast<size_t>(s)] = chunkedRange(p, want);
    values[static_cast<size_t>(s)] = std::move(out);
  }
  return rangedCurves(g, std::move(values), std::move(ranges));
}

gdmNodePtr computed(const gdmNode& model) {
  gdmNodePtr r = exprNewComputed(model);
  if (!r) throw std::bad_alloc();
  return r;
}

}  // namespace

gdmNodePtr exprNewComputed(const gdmNode& model) {
  GdmDataSet* ds = model.dataSet();
  if (!ds) return {};
  gdmNodePtr r = gdmNode::makeNamed(ds, model.shape(), "computed" + std::to_string(gComputedCounter++));
  if (model.shape() == gdmShapeSweepSlice) r->setSweepIndex(model.sweepIndex() >= 0 ? model.sweepIndex() : 0);
  if (!r->allocValues(&model)) return {};
  r->setLoaded(true);  // ranges once the values are in
  return r;
}

gdmNodePtr exprConstantNode(GdmDataSet* ds, double value) {
  if (!ds) return {};
  gdmNodePtr r = gdmNode::makeNamed(ds, gdmShapeSingle, "xx");
  if (!r->allocValues()) return {};
  r->setLoaded(true);
  if (float* p = r->writableValues(0)) p[0] = static_cast<float>(value);
  r->computeRanges();
  r->setExpression(std::make_shared<ExprTreeConstant>(static_cast<float>(value)));
  return r;
}

gdmNodePtr exprApplyBinaryNodes(int row, gdmNode* a, gdmNode* b, ExprLayout* layout) {
  return guarded([&]() -> gdmNodePtr {
    if (!exprBinaryFunction(row)) throw ExprFault(exprErrorText(exprErrBadId));
    ready(a);
    ready(b);
    int sa = a->shape(), sb = b->shape();
    if (sa != gdmShapeSingle && sb != gdmShapeSingle) {
      if ((sa == gdmShapeSweepSlice) != (sb == gdmShapeSweepSlice))
        throw ExprFault(exprErrorText(exprErrNoInterpolation));
      if (sa != gdmShapeSweepSlice && a->sweepCount() != b->sweepCount())
        throw ExprFault(exprErrorText(exprErrNoInterpolation));
    }
    ExprLayout which = ExprLayout::A;
    gdmNodePtr r;
    bool ranged = false;  // the fused path leaves the ranges computed
    if (sa == sb) {
      bool sameGrid = a->xSource() == b->xSource() && (sa != gdmShapeSweepSlice || a->sweepIndex() == b->sweepIndex());
      bool curves = sa <= gdmShapeSweepSlice;
      if (sameGrid || !curves) {
        // Same x points, or values without x (per sweep, single): value by value.
        r = fusedPointwise(row, *a, *b);
        ranged = static_cast<bool>(r);
        if (!r) {
          r = computed(*a);
          for (int s = 0; s < arrays(*a); ++s) pointwise(row, a->values(s), b->values(s), outOf(*r, s));
        }
      } else {
        // Evaluate on the x points of the operand with more points (a slice of another
        // sweep: on a's), the other interpolated there.
        bool onB = !(sa == gdmShapeSweepSlice && a->sweepIndex() != b->sweepIndex()) && points(*a) < points(*b);
        gdmNode* g = onB ? b : a;
        gdmNode* o = onB ? a : b;
        which = onB ? ExprLayout::B : ExprLayout::A;
        r = fusedInterpolated(row, *g, *o, onB);
        ranged = static_cast<bool>(r);
        if (!r) {
          r = computed(*g);
          for (int s = 0; s < arrays(*g); ++s)
            interpolated(row, xOf(*g, nullptr, s), yOf(*g, s), xOf(*o, nullptr, s), yOf(*o, s), onB, outOf(*r, s));
        }
      }
    } else {
      // The operand of the larger layout is walked; the other gives one value per sweep or one.
      bool onB = layoutRank(sb) > layoutRank(sa);
      gdmNode* g = onB ? b : a;
      gdmNode* o = onB ? a : b;
      which = onB ? ExprLayout::B : ExprLayout::A;
      r = computed(*g);
      for (int s = 0; s < arrays(*g); ++s) {
        double v = o->shape() == gdmShapePerSweep ? first(o->values(s)) : first(o->values(0));
        withValue(row, yOf(*g, s), v, onB, outOf(*r, s));
      }
    }
    const ExprBinaryOp& op = exprBinaryOps[row];
    finish(*r, std::make_shared<ExprTreeBinary>(op.name, op.infix, exprOperandTree(*a), exprOperandTree(*b)), !ranged);
    if (layout) *layout = which;
    return r;
  });
}

gdmNodePtr exprApplyUnaryNode(int row, gdmNode* a) {
  return guarded([&]() -> gdmNodePtr {
    if (!exprUnaryFunction(row)) throw ExprFault(exprErrorText(exprErrBadId));
    ready(a);
    gdmNodePtr r = computed(*a);
    for (int s = 0; s < arrays(*a); ++s) {
      gdmValues v = a->values(s);
      Out out = outOf(*r, s);
      size_t n = std::min(len(v), out.n);
      exprVisitUnary(row, [&](auto op) {
        using Op = decltype(op);
        withData(v, [&](auto p) {
          for (size_t i = 0; i < n; ++i) out.p[i] = static_cast<float>(Op::f(static_cast<double>(p[i])));
        });
      });
    }
    finish(*r, std::make_shared<ExprTreeUnary>(exprUnaryOps[row].name, exprOperandTree(*a)));
    return r;
  });
}

double exprInterpValueAt(const gdmNode& node, const gdmNode* xNode, int sweep, double x) {
  if (node.shape() == gdmShapePerSweep) return first(node.values(sweep));
  if (node.shape() == gdmShapeSingle) return first(node.values(0));
  gdmValues xs = xOf(node, xNode, sweep), ys = yOf(node, sweep);
  size_t n = std::min(len(xs), len(ys));
  double out = 0;
  withData(xs,
           [&](auto px) { withData(ys, [&](auto py) { out = exprInterpValue(px, py, n, x, exprAscending(px, n)); }); });
  return out;
}

namespace {
gdmNodePtr slopes(gdmNode* node, gdmNode* xNode, bool derivative) {
  const char* what = derivative ? "derivative" : "integral";
  return guarded([&]() -> gdmNodePtr {
    if (!node || !xNode || !node->dataSet() || node->dataSet() != xNode->dataSet())
      throw ExprFault(derivative ? "Derivative internal error." : "Integral internal error.");
    if (node->shape() == gdmShapePerSweep || node->shape() == gdmShapeSingle)
      throw ExprFault(std::string("Cannot take the ") + what + " of a constant node.");
    ready(node);
    ready(xNode);
    gdmNodePtr r = computed(*node);
    bool central = node->shape() == gdmShapeSweepSlice;
    for (int s = 0; s < arrays(*node); ++s) {
      gdmValues xs = xOf(*node, xNode, s), ys = yOf(*node, s);
      Out out = outOf(*r, s);
      size_t n = std::min({len(xs), len(ys), out.n});
      withData(xs, [&](auto px) {
        withData(ys, [&](auto py) {
          if (derivative)
            exprDerivativeArray(px, py, n, out.p, central);
          else
            exprIntegralArray(px, py, n, out.p);
        });
      });
    }
    finish(*r, std::make_shared<ExprTreeUnary>(what, exprOperandTree(*node)));
    return r;
  });
}

void checkSpan(double from, double to, long points) {
  if (points > exprFftMaxPoints) throw ExprFault("Too many points for fft: at most 16777216.");
  if (!(to > from)) throw ExprFault("Empty range for fft: the end must lie above the start.");
}
}  // namespace

gdmNodePtr exprDerivative(gdmNode* node, gdmNode* xNode) { return slopes(node, xNode, true); }
gdmNodePtr exprIntegral(gdmNode* node, gdmNode* xNode) { return slopes(node, xNode, false); }

ExprFftNodes exprNodeFft(gdmNode* node, gdmNode* xNode, std::string_view window, double extra, double from, double to,
                         long points, ExprFftKeep keep) {
  return guarded([&]() -> ExprFftNodes {
    ready(node);
    if (node->shape() != gdmShapeCurves) throw ExprFault("Cannot perform FFT on constant value nodes");
    checkSpan(from, to, points);
    if (!exprFftWindowKnown(window)) throw ExprFault(exprFftWindowError);
    if (xNode) ready(xNode);
    size_t f = static_cast<size_t>(exprFftHalfSize(points)), N = 2 * f;
    const bool wantRe = keep != ExprFftKeep::Imag, wantIm = keep == ExprFftKeep::Both || keep == ExprFftKeep::Imag,
               magnitude = keep == ExprFftKeep::Magnitude;
    // The bins go into plain arrays, their ranges taken block by block while the block is in
    // cache; a magnitude is taken from the two parts as stored (float).
    int sweeps = arrays(*node);
    size_t outs = static_cast<size_t>(std::max(0, sweeps));
    std::vector<std::vector<float>> reV(wantRe ? outs : 0), imV(wantIm ? outs : 0);
    std::vector<gdmRange> reR(reV.size()), imR(imV.size());
    // The samples, two to a complex value, go straight to their bit-reversed places for the
    // butterflies; the array is overwritten whole, so it is left uninitialised.
    std::unique_ptr<double[]> workBuf(new double[2 * f]);
    auto* work = reinterpret_cast<std::complex<double>*>(workBuf.get());
    const bool rect = window == "rect";
    double step = (to - from) / static_cast<double>(N), scale = 1.0 / static_cast<double>(N);
    for (int s = 0; s < sweeps; ++s) {
      gdmValues xs = xOf(*node, xNode, s), ys = yOf(*node, s);
      size_t n = std::min(len(xs), len(ys));
      // Sampling (with the window), butterflies and split each run in chunks over the CPUs (the
      // split's in whole blocks of bins: a multiple of 64, where its twiddle restarts from an
      // exact value).
      withData(xs, [&](auto px) {
        withData(ys, [&](auto py) {
          exprBitReverseFill(work, f, [&](size_t begin) {
            return [&, j = 2 * begin, walker = ExprInterpWalker(px, py, n)](std::complex<double>* dst,
                                                                            size_t pairs) mutable {
              // A local copy keeps the walk's state in registers for the run.
              auto w = walker;
              size_t i = j;
              double* d = reinterpret_cast<double*>(dst);
              for (size_t k = 0; k < 2 * pairs; ++k, ++i) {
                double v = w.at(from + static_cast<double>(i) * step);
                d[k] = rect ? v : v * exprFftWindowFactor(N, i, window, extra);
              }
              walker = w;
              j = i;
            };
          });
        });
      });
      exprFftButterflies(work, f);
      size_t count = static_cast<size_t>(std::max<int64_t>(0, node->pointCount(s)));
      float* ro = nullptr;
      float* io = nullptr;
      if (wantRe) {
        reV[static_cast<size_t>(s)].resize(count);
        ro = reV[static_cast<size_t>(s)].data();
      }
      if (wantIm) {
        imV[static_cast<size_t>(s)].resize(count);
        io = imV[static_cast<size_t>(s)].data();
      }
      constexpr size_t kBins = RangedSweep::kBlock;
      static_assert(kBins % 64 == 0);
      size_t bins = std::min(count, f), blocks = (bins + kBins - 1) / kBins;
      unsigned chunks = exprChunkCount(f);
      std::vector<gdmRange> rePart(chunks), imPart(chunks);
      exprForChunks(blocks, chunks, [&](unsigned c, size_t begin, size_t end) {
        bool anyRe = false, anyIm = false;
        for (size_t b = begin; b < end; ++b) {
          size_t k0 = b * kBins, k1 = std::min(bins, k0 + kBins);
          exprFftSplitRange(work, f, k0, k1, [&](size_t k, double r, double i) {
            float fr = static_cast<float>(r * scale), fi = static_cast<float>(i * scale);
            if (magnitude) {
              double dr = fr, di = fi;
              ro[k] = static_cast<float>(std::sqrt(dr * dr + di * di));
            } else {
              if (ro) ro[k] = fr;
              if (io) io[k] = fi;
            }
          });
          if (ro) joinRange(rePart[c], blockRange(ro + k0, k1 - k0), anyRe);
          if (io) joinRange(imPart[c], blockRange(io + k0, k1 - k0), anyIm);
        }
      });
      // Points past the last bin repeat it.
      if (count > f) {
        float lastRe = 0, lastIm = 0;
        exprFftSplitRange(work, f, (f - 1) / 64 * 64, f, [&](size_t k, double r, double i) {
          if (k == f - 1) lastRe = static_cast<float>(r * scale), lastIm = static_cast<float>(i * scale);
        });
        if (ro) std::fill(ro + f, ro + count, magnitude ? ro[f - 1] : lastRe);
        if (io) std::fill(io + f, io + count, lastIm);
      }
      auto joined = [&](std::vector<gdmRange>& part, const float* p) {
        gdmRange range;
        bool any = false;
        for (const gdmRange& r : part) joinRange(range, r, any);
        if (count > f) joinRange(range, chunkedRange(p + f, count - f), any);
        return range;
      };
      if (ro) reR[static_cast<size_t>(s)] = joined(rePart, ro);
      if (io) imR[static_cast<size_t>(s)] = joined(imPart, io);
    }
    auto ranged = [&](std::vector<std::vector<float>>& v, std::vector<gdmRange>& ranges, const char* tree) {
      gdmNodePtr r = rangedCurves(*node, std::move(v), std::move(ranges));
      if (!r) throw std::bad_alloc();
      finish(*r, std::make_shared<ExprTreeUnary>(tree, exprOperandTree(*node)), false);
      return r;
    };
    ExprFftNodes out;
    if (wantRe) out.re = ranged(reV, reR, "rfft");
    if (wantIm) out.im = ranged(imV, imR, "ifft");
    return out;
  });
}

gdmNodePtr exprFourierIndependent(gdmNode* node, double from, double to, long points) {
  return guarded([&]() -> gdmNodePtr {
    ready(node);
    if (node->shape() != gdmShapeCurves) throw ExprFault("Cannot generate Fourier independent of a constant node.");
    checkSpan(from, to, points);
    size_t f = static_cast<size_t>(exprFftHalfSize(points));
    double d = 1.0 / (to - from);
    gdmNodePtr r = computed(*node);
    for (int s = 0; s < arrays(*node); ++s) {
      Out out = outOf(*r, s);
      // Every bin at k*d; points past the last bin just after it, still ascending.
      for (size_t k = 0; k < out.n; ++k)
        out.p[k] =
            static_cast<float>(k < f ? static_cast<double>(k) * d
                                     : static_cast<double>(f - 1) * d + static_cast<double>(k - f + 1) * 0.001 * d);
    }
    finish(*r, nullptr);
    return r;
  });
}

gdmNodePtr exprIfNodes(gdmNode* cond, gdmNode* thenNode, gdmNode* elseNode) {
  return guarded([&]() -> gdmNodePtr {
    ready(cond);
    ready(thenNode);
    ready(elseNode);
    int cs = cond->shape();
    for (gdmNode* br : {thenNode, elseNode}) {
      int bs = br->shape();
      if ((cs <= gdmShapeSweepSlice && bs == gdmShapePerSweep) || (cs == gdmShapePerSweep && bs <= gdmShapeSweepSlice))
        throw ExprFault("Cannot mix single sweep and multiple sweep nodes");
      // A whole branch must have the sweeps the condition walks.
      if (cs <= gdmShapeSweepSlice && bs == gdmShapeCurves && br->sweepCount() != cond->sweepCount())
        throw ExprFault("Nodes must have the same number of sweeps.");
    }
    if (cs == gdmShapeSingle) {
      gdmNode* pick = first(cond->values(0)) != 0 ? thenNode : elseNode;
      return gdmNodePtr(pick);
    }
    gdmNodePtr r = computed(*cond);
    for (int s = 0; s < arrays(*cond); ++s) {
      gdmValues cv = yOf(*cond, s);
      gdmValues cx = cs == gdmShapePerSweep ? gdmValues{} : xOf(*cond, nullptr, s);
      Out out = outOf(*r, s);
      size_t n = std::min(len(cv), out.n);
      // How each branch gives the value at point i of this sweep.
      struct Branch {
        gdmValues direct, x, y;
        double single = 0;
        int mode = 0;  // 0 single value, 1 same point, 2 interpolated
        size_t cursor = 0;
        bool asc = true;
      } br[2];
      gdmNode* nodes[2] = {thenNode, elseNode};
      for (int k = 0; k < 2; ++k) {
        gdmNode* b = nodes[k];
        Branch& B = br[k];
        int bs = b->shape();
        if (bs == gdmShapeSingle) {
          B.single = first(b->values(0));
        } else if (bs == gdmShapePerSweep) {
          B.single = first(b->values(s));
        } else {
          int bsweep = bs == gdmShapeSweepSlice ? 0 : (cs == gdmShapeCurves ? s : cond->sweepIndex());
          bool same = b->xSource() == cond->xSource() && bs == cs &&
                      (bs != gdmShapeSweepSlice || b->sweepIndex() == cond->sweepIndex());
          B.direct = b->values(bsweep);
          if (same && len(B.direct) >= n) {
            B.mode = 1;
          } else {
            B.mode = 2;
            B.x = xOf(*b, nullptr, bsweep);
            B.y = b->values(bsweep);
            if (std::min(len(B.x), len(B.y)) == 0 || cx.n == 0) throw ExprFault(exprErrorText(exprErrNoInterpolation));
            withData(B.x, [&](auto px) { B.asc = exprAscending(px, std::min(len(B.x), len(B.y))); });
          }
        }
      }
      for (size_t i = 0; i < n; ++i) {
        Branch& B = br[cv[static_cast<int64_t>(i)] != 0 ? 0 : 1];
        double v = B.single;
        if (B.mode == 1) {
          v = B.direct[static_cast<int64_t>(i)];
        } else if (B.mode == 2) {
          double q = cx[static_cast<int64_t>(std::min(i, len(cx) - 1))];
          size_t bn = std::min(len(B.x), len(B.y));
          withData(B.x, [&](auto px) {
            withData(B.y, [&](auto py) { v = exprInterpValue(px, py, bn, q, B.asc, &B.cursor); });
          });
        }
        out.p[i] = static_cast<float>(v);
      }
    }
    finish(*r, nullptr);
    return r;
  });
}
