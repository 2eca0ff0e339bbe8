/*
 * Gives the script interpreter its arithmetic, comparison, mathematical and signal functions. The
 * table at the end maps script names to handlers, most of them templates that pass a row number to
 * exprApplyUnary or exprApplyBinary. Those compute plain numbers directly and hand signals to the
 * engine's node functions. A resulting node is wrapped as a script value together with its x axis,
 * and an engine error is turned into the interpreter's error text and nil. The engine holds its
 * error apart from the interpreter's, so an operation first takes away any error left from before.
 */
#include "expr/builtins.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "expr/engine.h"
#include "expr/numeric.h"
#include "gdm/dataset.h"

namespace {

bool isFix(const QILobject* v) { return QILtypeOf(v) == QIL_FIXNUM; }
// Valid only after isFix has said yes: the cast is unchecked.
int32_t fix(const QILobject* v) { return static_cast<const QILfixnum*>(v)->value; }

// Returns nil so that a caller can set the error and leave in one statement.
QILobject* fail(std::string_view text) {
  QILsetError(text);
  return QILnil();
}

// An engine error left behind becomes the interpreter's error text and drops the result.
QILobject* settle(QILobject* result) {
  if (exprHasError()) {
    // The text is copied out before the error is taken, as taking it clears it.
    std::string text = exprErrorMessage();
    exprErrorTake();
    return fail(text);
  }
  return result;
}

// A new signal as a script value; its arrays count towards the collector's next run, so loops
// that make many large signals do not pile them up.
QILobject* wrap(const gdmNodePtr& node, gdmNode* x) {
  // No node means the engine failed; nil goes back and settle adds the reason.
  if (!node) return QILnil();
  // A signal of 1,000,000 points adds 4,000,000 bytes of debt. A negative count is raised to 0, as
  // it would become a huge size_t.
  QILgcAddDebt(static_cast<size_t>(std::max<int64_t>(0, node->totalPoints())) * sizeof(float));
  return QILnew<QILgdmNodeExpr>(node.get(), x);
}

// The node and x node of a node value that is whole; null with the error text otherwise.
gdmNode* nodeOf(QILobject* v, gdmNode** x) {
  gdmNode* n = gdmNodeOrError(v, QILcurrentFunctionName());
  if (!n) return nullptr;
  // An x axis bound to the script value takes precedence over the node's own.
  QILgdmNode* value = gdmNodeValueOf(v);
  *x = value->independent() ? value->independent() : n->independentNode();
  if (!*x) {
    QILsetError(QILcurrentFunctionName() + ": the signal's x axis is gone");
    return nullptr;
  }
  return n;
}

// True when x is the independent node of the signal's own data set, which lets signals of two data
// sets be combined.
bool isDefaultX(gdmNode* node, gdmNode* x) { return node->dataSet() && x == node->dataSet()->independentNode(); }

// Two integers: an integer as the interpreter's own arithmetic gives it (32-bit two's
// complement for + - *), a truncated quotient, else the truncated value when it fits and
// the real value when it does not.
QILobject* integers(int row, int32_t a, int32_t b) {
  // Unsigned arithmetic wraps where signed overflow would be undefined: 2147483647 + 1 gives
  // -2147483648.
  auto ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  switch (row) {
    case exprRowAdd:
      return QILmakeFixnum(static_cast<int32_t>(ua + ub));
    case exprRowSub:
      return QILmakeFixnum(static_cast<int32_t>(ua - ub));
    case exprRowMul:
      return QILmakeFixnum(static_cast<int32_t>(ua * ub));
    case exprRowDivide:
      if (b == 0) return fail(exprErrorText(exprErrDivideByZero));
      // The quotient would be 2147483648, one more than an int32_t holds, and the division itself
      // would be undefined.
      if (a == INT32_MIN && b == -1) {
        QILsetErrorf("Error: %s integer overflow\n", QILcurrentFunctionName().c_str());
        return QILnil();
      }
      return QILmakeFixnum(a / b);
    default:
      break;
  }
  // The remaining rows are computed as reals: a result of 0.5 becomes the integer 0, while 1e12
  // stays real. NaN fails both comparisons and so stays real too.
  double v = exprBinaryFunction(row)(static_cast<double>(a), static_cast<double>(b));
  double t = std::trunc(v);
  if (t >= -2147483648.0 && t <= 2147483647.0) return QILmakeFixnum(static_cast<int32_t>(t));
  return QILmakeFlonum(v);
}

// The logical operators read a truth value that is not a number as if tests do: nil as 0,
// anything else but a signal (t) as 1, so `while (!done)` runs while done is nil.
QILobject* truthNumber(QILobject* v, bool logical) {
  if (!logical || QILnumberP(v) || gdmNodeValueOf(v)) return v;
  return QILmakeFixnum(QILisNil(v) ? 0 : 1);
}

}  // namespace

// A number gives a real result even when it was an integer; a signal gives a new signal on the
// same x axis. A row without a unary function, or a value of another kind, gives nil with no error
// text set here.
QILobject* exprApplyUnary(int row, QILobject* a) {
  exprErrorTake();
  if (!exprUnaryFunction(row)) return QILnil();
  a = truthNumber(a, row == exprRowNot);
  if (QILnumberP(a)) {
    try {
      // The function can throw ExprFault for a number; it is caught here so that it does not
      // travel through the interpreter.
      return QILmakeFlonum(exprUnaryFunction(row)(QILrealValue(a)));
    } catch (const ExprFault& e) {
      return fail(e.what());
    }
  }
  if (!gdmNodeValueOf(a)) return QILnil();
  gdmNode* x = nullptr;
  gdmNode* n = nodeOf(a, &x);
  if (!n) return QILnil();
  gdmNodePtr r = exprApplyUnaryNode(row, n);
  return settle(wrap(r, x));
}

// Two integers go to integers(), other pairs of numbers give a real, and a pair with at least one
// signal goes to the engine point by point.
QILobject* exprApplyBinary(int row, QILobject* a, QILobject* b) {
  exprErrorTake();
  if (!exprBinaryFunction(row)) return QILnil();
  bool logical = row == exprRowAnd || row == exprRowOr;
  a = truthNumber(a, logical);
  b = truthNumber(b, logical);
  bool an = gdmNodeValueOf(a) != nullptr, bn = gdmNodeValueOf(b) != nullptr;
  if (QILnumberP(a) && QILnumberP(b)) {
    try {
      if (isFix(a) && isFix(b)) return integers(row, fix(a), fix(b));
      return QILmakeFlonum(exprBinaryFunction(row)(QILrealValue(a), QILrealValue(b)));
    } catch (const ExprFault& e) {
      return fail(e.what());
    }
  }
  // At least one operand must be a signal and the other a signal or a number. Anything else, such
  // as a signal and a string, gives nil without an error text.
  if (!(an || bn) || !(an || QILnumberP(a)) || !(bn || QILnumberP(b))) return QILnil();
  gdmNode *ax = nullptr, *bx = nullptr, *na = nullptr, *nb = nullptr;
  if (an && !(na = nodeOf(a, &ax))) return QILnil();
  if (bn && !(nb = nodeOf(b, &bx))) return QILnil();
  // Two signals need the same x node, unless each uses the default axis of its own data set.
  if (an && bn && ax != bx && !(isDefaultX(na, ax) && isDefaultX(nb, bx)))
    return fail("Nodes have different independent variables.");
  // A number meets a signal as a one-value node of the signal's data set.
  gdmNodePtr ta, tb;
  if (!an) {
    // ta owns the temporary node and na only borrows it, so ta has to live until the engine call
    // is done.
    ta = exprConstantNode(nb->dataSet(), QILrealValue(a));
    na = ta.get();
  }
  if (!bn) {
    tb = exprConstantNode(na->dataSet(), QILrealValue(b));
    nb = tb.get();
  }
  if (!na || !nb) return fail("Out of memory, exit immediately");
  // The engine reports through this which operand's points the result took.
  ExprLayout layout = ExprLayout::A;
  gdmNodePtr r = exprApplyBinaryNodes(row, na, nb, &layout);
  // The result is drawn against the x axis of the operand whose points it took.
  gdmNode* x = an && bn ? (layout == ExprLayout::A ? ax : bx) : (an ? ax : bx);
  return settle(wrap(r, x));
}

// Runs name=(expression); as script text and returns the node it yields: "s1" and "a+b" become
// s1=(a+b);. The name is pasted into the program, so it must be ASCII letters and digits, start
// with a letter and not be one of the three keywords.
QILgdmNode* exprAssign(std::string_view expression, std::string_view name) {
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  bool ok = !name.empty() && alpha(name[0]) && name != "if" && name != "else" && name != "while";
  for (char c : name) ok = ok && (alpha(c) || (c >= '0' && c <= '9'));
  if (!ok) {
    QILsetError("Illegal expression name " + std::string(name) + ".");
    return nullptr;
  }
  std::string text = std::string(name) + "=(" + std::string(expression) + ");";
  QILobject* v = QILevalString(text);
  // A nil or a number also returns null, but sets no error text here; the assignment has been
  // evaluated by then.
  if (!v || QILisNil(v) || QILnumberP(v)) return nullptr;
  if (QILgdmNode* n = gdmNodeValueOf(v)) return n;
  QILsetError("Illegal result type.");
  return nullptr;
}

namespace {

// ---- the built-in functions ----------------------------------------------------------------

template <int Row>
QILobject* biBinary(QILobject* args) {
  // The row is a template argument because the table stores plain function pointers that receive
  // only the argument list.
  return exprApplyBinary(Row, QILarg(args, 0), QILarg(args, 1));
}
template <int Row>
QILobject* biUnary(QILobject* args) {
  return exprApplyUnary(Row, QILarg(args, 0));
}

QILobject* biDiff(QILobject* args) {
  // One argument means negation. That goes the unary way, so the integer 5 gives a real, whereas 0
  // - 5 by subtraction stays an integer.
  if (!QILconsP(QILcdr(args))) return exprApplyUnary(exprRowNegate, QILarg(args, 0));
  return exprApplyBinary(exprRowSub, QILarg(args, 0), QILarg(args, 1));
}

// A signal as condition lets the engine choose between the branches, and the result takes the
// condition's x axis.
QILobject* biIfexpr(QILobject* args) {
  exprErrorTake();
  QILobject* c = QILarg(args, 0);
  QILobject* t = QILarg(args, 1);
  QILobject* e = QILarg(args, 2);
  const char* refused = "Arguments to \"?:\" must be nodes or numbers";
  // A number picks one branch and returns it as it is, whatever its type; the check for nodes or
  // numbers applies only below. NaN differs from 0 and so picks the first branch.
  if (QILnumberP(c)) return QILrealValue(c) != 0 ? t : e;
  if (!gdmNodeValueOf(c)) return fail(refused);
  gdmNode* cx = nullptr;
  gdmNode* cn = nodeOf(c, &cx);
  if (!cn) return QILnil();
  // Owns the nodes made from numeric branches until exprIfNodes has used them.
  gdmNodePtr held[2];
  gdmNode* branch[2] = {nullptr, nullptr};
  QILobject* given[2] = {t, e};
  for (int k = 0; k < 2; ++k) {
    if (QILnumberP(given[k])) {
      held[k] = exprConstantNode(cn->dataSet(), QILrealValue(given[k]));
      branch[k] = held[k].get();
    } else if (gdmNodeValueOf(given[k])) {
      // The branches' x axes are not compared with the condition's, unlike in exprApplyBinary.
      gdmNode* ignored = nullptr;
      if (!(branch[k] = nodeOf(given[k], &ignored))) return QILnil();
    } else {
      return fail(refused);
    }
    if (!branch[k]) return fail("Out of memory, exit immediately");
  }
  gdmNodePtr r = exprIfNodes(cn, branch[0], branch[1]);
  return settle(wrap(r, cx));
}

template <bool Derivative>
QILobject* biSlope(QILobject* args) {
  exprErrorTake();
  QILobject* a = QILarg(args, 0);
  if (!gdmNodeValueOf(a))
    return fail(Derivative ? "Derivative must take node object." : "Integral must take node object.");
  gdmNode* x = nullptr;
  gdmNode* n = nodeOf(a, &x);
  if (!n) return QILnil();
  gdmNodePtr r = Derivative ? exprDerivative(n, x) : exprIntegral(n, x);
  return settle(wrap(r, x));
}

enum class FftPart { Real, Imag, Mag, Phase };

// Arguments after the signal are optional and positional: start, end, number of points, window
// name and one extra window parameter. The four parts share everything but the choice of nodes and
// the phase step.
template <FftPart Part>
QILobject* biFft(QILobject* args) {
  exprErrorTake();
  QILobject* a = QILarg(args, 0);
  if (!gdmNodeValueOf(a))
    return fail(Part == FftPart::Phase ? "pfft must take node object as the first parameter"
                                       : "rfft must take node object as the first parameter");
  gdmNode* x = nullptr;
  gdmNode* n = nodeOf(a, &x);
  if (!n) return QILnil();
  long given = QILlength(args);
  // Without further arguments the transform covers the whole range of the x axis.
  double from = x->minValue(), to = x->maxValue(), extra = 3.0;
  long points = 1024;
  std::string window = "rect";
  if (given > 1) from = QILrealValue(QILarg(args, 1));
  if (given > 2) to = QILrealValue(QILarg(args, 2));
  if (given > 3) {
    double p = QILrealValue(QILarg(args, 3));
    // Converting NaN or a value out of range to long is undefined, so the limits come before the
    // cast: NaN gives 0 and 1e13 gives 1e12.
    points = std::isnan(p) ? 0
             : p > 1e12    ? static_cast<long>(1e12)
             : p < -1e12   ? static_cast<long>(-1e12)
                           : static_cast<long>(p);
  }
  if (given > 4) QILtextOf(QILarg(args, 4), window);
  if (given > 5) extra = QILrealValue(QILarg(args, 5));
  // Only the parts the result needs are built; the magnitude comes from them as stored.
  constexpr ExprFftKeep keep = Part == FftPart::Real   ? ExprFftKeep::Real
                               : Part == FftPart::Imag ? ExprFftKeep::Imag
                               : Part == FftPart::Mag  ? ExprFftKeep::Magnitude
                                                       : ExprFftKeep::Both;
  ExprFftNodes f = exprNodeFft(n, x, window, extra, from, to, points, keep);
  gdmNodePtr kept = Part == FftPart::Imag ? f.im : f.re;
  // settle replaces the nil by the engine's error if there is one.
  if (!kept) return settle(QILnil());
  if (Part == FftPart::Phase) {
    for (int s = 0; s < kept->sweepCount(); ++s) {
      // The phase overwrites the real part in place, which saves a third node; both parts of a
      // point are read before it is written.
      float* re = f.re->writableValues(s);
      const float* im = f.im->writableValues(s);
      int64_t count = std::min(f.re->values(s).n, f.im->values(s).n);
      for (int64_t k = 0; re && im && k < count; ++k) {
        double r = re[k], i = im[k];
        // The absolute values give an angle from 0 to 90 degrees, which the signs then move to its
        // quadrant: for r = -1 and i = -1, 45 becomes 135 and then -135.
        double phi = std::atan2(std::fabs(i), std::fabs(r)) * (180.0 / std::numbers::pi);
        if (r < 0) phi = 180.0 - phi;
        if (i < 0) phi = -phi;
        re[k] = static_cast<float>(phi);
      }
    }
    // The ranges computed for the real part no longer fit the values.
    kept->computeRanges();
  }
  // Drops the part that is not needed before the axis is built; kept still holds its own node.
  f = {};
  // The result is a function of frequency, so it gets a new axis made from the same range and
  // point count as the transform.
  gdmNodePtr axis = exprFourierIndependent(n, from, to, points);
  if (!axis) return settle(QILnil());
  return settle(wrap(kept, axis.get()));
}

// Each row has the script name, the handler, one type letter per possible argument, and the least
// and greatest number of arguments: 1 and 2 for "diff", 1 and 6 for the FFT functions. An operator
// and its word form, such as "+" and "add", share a handler and must stay alike.
const QILbuiltinDef kExpr[] = {
    {"add", biBinary<exprRowAdd>, "gg", 2, 2, 1},
    {"+", biBinary<exprRowAdd>, "gg", 2, 2, 1},
    {"diff", biDiff, "gg", 1, 2, 1},
    {"-", biDiff, "gg", 1, 2, 1},
    {"times", biBinary<exprRowMul>, "gg", 2, 2, 1},
    {"*", biBinary<exprRowMul>, "gg", 2, 2, 1},
    {"divide", biBinary<exprRowDivide>, "gg", 2, 2, 1},
    {"/", biBinary<exprRowDivide>, "gg", 2, 2, 1},
    {"&&", biBinary<exprRowAnd>, "gg", 2, 2, 1},
    {"||", biBinary<exprRowOr>, "gg", 2, 2, 1},
    {"!", biUnary<exprRowNot>, "g", 1, 1, 1},
    {"integer", biUnary<exprRowInteger>, "g", 1, 1, 1},
    {">", biBinary<exprRowGt>, "gg", 2, 2, 1},
    {"<", biBinary<exprRowLt>, "gg", 2, 2, 1},
    {">=", biBinary<exprRowGe>, "gg", 2, 2, 1},
    {"<=", biBinary<exprRowLe>, "gg", 2, 2, 1},
    {"!=", biBinary<exprRowNe>, "gg", 2, 2, 1},
    {"==", biBinary<exprRowEq>, "gg", 2, 2, 1},
    {"pow", biBinary<exprRowPower>, "gg", 2, 2, 1},
    {"max", biBinary<exprRowMax>, "gg", 2, 2, 1},
    {"min", biBinary<exprRowMin>, "gg", 2, 2, 1},
    {"sqrt", biUnary<exprRowSqrt>, "g", 1, 1, 1},
    {"log", biUnary<exprRowLog>, "g", 1, 1, 1},
    {"log10", biUnary<exprRowLog10>, "g", 1, 1, 1},
    {"abs", biUnary<exprRowAbs>, "g", 1, 1, 1},
    {"sin", biUnary<exprRowSin>, "g", 1, 1, 1},
    {"cos", biUnary<exprRowCos>, "g", 1, 1, 1},
    {"tan", biUnary<exprRowTan>, "g", 1, 1, 1},
    {"atan", biUnary<exprRowAtan>, "g", 1, 1, 1},
    {"sinh", biUnary<exprRowSinh>, "g", 1, 1, 1},
    {"cosh", biUnary<exprRowCosh>, "g", 1, 1, 1},
    {"exp", biUnary<exprRowExp>, "g", 1, 1, 1},
    {"mag", biBinary<exprRowMag>, "gg", 2, 2, 1},
    {"atan2", biBinary<exprRowAtan2>, "gg", 2, 2, 1},
    {"phase", biBinary<exprRowPhase>, "gg", 2, 2, 1},
    {"real", biBinary<exprRowReal>, "gg", 2, 2, 1},
    {"imag", biBinary<exprRowImag>, "gg", 2, 2, 1},
    {"decibel", biUnary<exprRowDecibel>, "g", 1, 1, 1},
    {"ifexpr", biIfexpr, "ggg", 3, 3, 1},
    {"derivative", biSlope<true>, "g", 1, 1, 1},
    {"integral", biSlope<false>, "g", 1, 1, 1},
    {"fftReal", biFft<FftPart::Real>, "gnnntn", 1, 6, 1},
    {"fftImag", biFft<FftPart::Imag>, "gnnntn", 1, 6, 1},
    {"fftMag", biFft<FftPart::Mag>, "gnnntn", 1, 6, 1},
    {"fftPhase", biFft<FftPart::Phase>, "gnnntn", 1, 6, 1},
};

}  // namespace

void exprDefineBuiltins() { QILdefBuiltins(kExpr); }
