// The expression engine on signal nodes: computed nodes, binary and unary operations with
// their grid choice, interpolation, derivative, integral, FFT with its frequency axis, and the
// node conditional.
//
// Every operation either returns a complete new node or returns null with the engine's error
// text set (exprErrorMessage); a fault anywhere in a point loop abandons the operation and the
// partial result is released with it, so no half-built node survives.
#pragma once

#include <string_view>

#include "expr/ops.h"
#include "gdm/node.h"

// A new computed node ("computed<n>") like the model: its data set, shape, sweep index, counts
// and own x values; every value 0; loaded.
gdmNodePtr exprNewComputed(const gdmNode& model);

// Which operand's grid and layout a binary result takes.
enum class ExprLayout { A, B };

// row(a, b) point by point, interpolating one operand onto the other's x when their grids
// differ; layout (optional) tells whose layout the result took.
gdmNodePtr exprApplyBinaryNodes(int row, gdmNode* a, gdmNode* b, ExprLayout* layout = nullptr);
gdmNodePtr exprApplyUnaryNode(int row, gdmNode* a);

// The node's value at x in a sweep, its x values taken from xNode (null: the node's own axis).
double exprInterpValueAt(const gdmNode& node, const gdmNode* xNode, int sweep, double x);

gdmNodePtr exprDerivative(gdmNode* node, gdmNode* xNode);
gdmNodePtr exprIntegral(gdmNode* node, gdmNode* xNode);

struct ExprFftNodes {
  gdmNodePtr re, im;
};
// Which parts of a spectrum are built: both, one of them, or in re the magnitude
// sqrt(re^2 + im^2) of the two parts as stored (im then stays empty).
enum class ExprFftKeep { Both, Real, Imag, Magnitude };
// The spectrum of each sweep sampled at N = 2f points over [from, to) (f the smallest power of
// two >= points), windowed; bins k / N in the real and imaginary nodes. Empty on failure.
ExprFftNodes exprNodeFft(gdmNode* node, gdmNode* xNode, std::string_view window, double extra, double from, double to,
                         long points, ExprFftKeep keep = ExprFftKeep::Both);
// The frequency axis of such a spectrum: bin k at k / (to - from).
gdmNodePtr exprFourierIndependent(gdmNode* node, double from, double to, long points);

// Point by point, the then branch where the condition is not 0, else the else branch. A single
// value condition picks a branch node itself.
gdmNodePtr exprIfNodes(gdmNode* condition, gdmNode* thenNode, gdmNode* elseNode);

// A temporary one-value node holding a number (gdmShapeSingle) in a data set, with a constant tree.
gdmNodePtr exprConstantNode(GdmDataSet* ds, double value);
