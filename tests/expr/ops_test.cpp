// Operator rows on numbers: every row's value, its edges and its faults.
#include "expr/ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Tables of operands and wanted results drive the operator rows through the scalar function looked
// up by row number, and the binary rows also through the array kernel with a length of one.
// Further tests fix the texts carried by ExprFault, the array forms that take a single value on
// either side, and the message built for a given error kind. The last test also sets the shared
// error state and takes it back, so no error is left pending for whatever runs next.
struct BinaryCase {
  int row;
  const char* name;
  double a, b, want;
};

// Logical and comparison rows yield 1 or 0, so 0 || 2 is 1 and not 2. The polar rows work in
// degrees: phase takes its operands in atan2 order, so (1, 0) gives 90, while real and imag take a
// magnitude and then an angle, so real(2, 60) is 2 * cos 60 = 1 and imag(2, 30) is 2 * sin 30 = 1.
const BinaryCase kBinary[] = {
    {exprRowAdd, "+", 3, 4, 7},
    {exprRowSub, "-", 3, 4, -1},
    {exprRowMul, "*", 3, 4, 12},
    {exprRowDivide, "/", 7, 2, 3.5},
    {exprRowOr, "||", 0, 2, 1},
    {exprRowOr, "||", 0, 0, 0},
    {exprRowAnd, "&&", 1, 2, 1},
    {exprRowAnd, "&&", 1, 0, 0},
    {exprRowGt, ">", 2, 1, 1},
    {exprRowGt, ">", 1, 1, 0},
    {exprRowLt, "<", 1, 2, 1},
    {exprRowGe, ">=", 1, 1, 1},
    {exprRowLe, "<=", 2, 1, 0},
    {exprRowNe, "<>", 1, 2, 1},
    {exprRowEq, "==", 2, 2, 1},
    {exprRowPower, "^", 2, 10, 1024},
    {exprRowPower, "^", 0, 2, 0},
    {exprRowMax, "max", -1, 3, 3},
    {exprRowMin, "min", -1, 3, -1},
    {exprRowMag, "mag", 3, 4, 5},
    {exprRowAtan2, "atan2", 1, 1, std::atan2(1.0, 1.0)},
    {exprRowPhase, "phase", 1, 1, 45},  // the true pi: 45 degrees, not 44.98
    {exprRowPhase, "phase", 0, 0, 0},
    {exprRowPhase, "phase", 1, 0, 90},
    {exprRowReal, "real", 2, 90, 0},
    {exprRowReal, "real", 2, 60, 1},
    {exprRowImag, "imag", 2, 30, 1},
    {exprRowFirst, "first", 5, 9, 5},
};

TEST(ExprOps, BinaryRowsAndNames) {
  for (const auto& c : kBinary) {
    SCOPED_TRACE(c.name);
    // Ties the row constant to its table entry: a row inserted or moved in one but not the other
    // shows up here by name.
    EXPECT_STREQ(exprBinaryOps[c.row].name, c.name);
    EXPECT_NEAR(exprBinaryFunction(c.row)(c.a, c.b), c.want, 1e-12);
    // The array kernel gives the same, rounded to float.
    float a = float(c.a), b = float(c.b), out = -99;
    // out starts at -99, which no case yields, so a kernel that writes nothing is caught.
    exprBinaryArrays(c.row, &a, &b, &out, 1);
    // Compared with the scalar function on the same floats, not with want: real(2, 90) can come
    // out as a tiny nonzero number, which a comparison within a few float steps of 0 would refuse.
    EXPECT_FLOAT_EQ(out, float(exprBinaryFunction(c.row)(a, b)));
  }
  EXPECT_EQ(exprBinaryOps[exprRowAdd].infix, 1);
  EXPECT_EQ(exprBinaryOps[exprRowMax].infix, 0);
  // A row outside the table gives a null function, so a caller with an unchecked row must test the
  // pointer before calling it.
  EXPECT_EQ(exprBinaryFunction(21), nullptr);
  EXPECT_EQ(exprBinaryFunction(-1), nullptr);
}

struct UnaryCase {
  int row;
  const char* name;
  double x, want;
};

// The logarithms take the magnitude and put a floor under zero: log10(0) is -16, from 1e-16, and
// log10(-1000) is 3. The decibel floor is 1e-10, so 0 and 1e-10 both give 20 * -10 = -200, while
// 1e-9 still gives -180. integer cuts towards zero, -3.7 to -3, and accepts the largest 32-bit
// int.
const UnaryCase kUnary[] = {
    {exprRowNegate, "-", 5, -5},
    {exprRowPlus, "+", 5, 5},
    {exprRowSqrt, "sqrt", 9, 3},
    {exprRowLog, "log", 0, std::log(1e-16)},  // about -36.84
    {exprRowLog, "log", -std::exp(2.0), 2},
    {exprRowLog10, "log10", 0, -16},
    {exprRowLog10, "log10", -1000, 3},
    {exprRowAbsolute, "absolute", -2, 2},
    {exprRowSin, "sin", 1, std::sin(1.0)},
    {exprRowSinh, "sinh", 1, std::sinh(1.0)},
    {exprRowCos, "cos", 1, std::cos(1.0)},
    {exprRowCosh, "cosh", 1, std::cosh(1.0)},
    {exprRowTan, "tan", 1, std::tan(1.0)},
    {exprRowAtan, "atan", 1, std::atan(1.0)},
    {exprRowExp, "exp", 1, std::exp(1.0)},
    {exprRowDecibel, "decibel", 1e-10, -200},
    {exprRowDecibel, "decibel", 1e-9, -180},
    {exprRowDecibel, "decibel", -10, 20},  // |x|: a negative amplitude has its decibels
    {exprRowDecibel, "decibel", 0, -200},
    {exprRowAbs, "abs", -2.5, 2.5},
    {exprRowNot, "not", 0, 1},
    {exprRowNot, "not", 3, 0},
    {exprRowInteger, "integer", 3.7, 3},
    {exprRowInteger, "integer", -3.7, -3},
    {exprRowInteger, "integer", 2147483647, 2147483647},
};

TEST(ExprOps, UnaryRowsAndNames) {
  for (const auto& c : kUnary) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(exprUnaryOps[c.row].name, c.name);
    EXPECT_NEAR(exprUnaryFunction(c.row)(c.x), c.want, 1e-9);
  }
  // One entry past the counted rows has a null function and a null name, so a walk over the table
  // can stop there without knowing the count.
  EXPECT_EQ(exprUnaryOps[exprUnaryRowCount].fn, nullptr);
  EXPECT_EQ(exprUnaryOps[exprUnaryRowCount].name, nullptr);
  EXPECT_EQ(exprUnaryFunction(exprUnaryRowCount), nullptr);
}

// binary chooses which of the two lookups row belongs to; b is ignored for a unary row.
struct FaultCase {
  const char* what;
  bool binary;
  int row;
  double a, b;
  const char* text;
};

// A zero base faults when the exponent is 0 or -1, whereas 0 ^ 2 in kBinary is plainly 0. The
// values of 3e9 in either direction lie beyond the 32-bit int range, about 2.147e9.
const FaultCase kFaults[] = {
    {"1/0", true, exprRowDivide, 1, 0, "Trying to divide by zero."},
    {"pow(0,0)", true, exprRowPower, 0, 0, "Negative value in power operator."},
    {"pow(0,-1)", true, exprRowPower, 0, -1, "Negative value in power operator."},
    {"sqrt(-1)", false, exprRowSqrt, -1, 0, "Negative value in square root function."},
    {"integer(3e9)", false, exprRowInteger, 3e9, 0, "Range error on integer function."},
    {"integer(-3e9)", false, exprRowInteger, -3e9, 0, "Range error on integer function."},
};

TEST(ExprOps, FaultsThrowTheirText) {
  for (const auto& c : kFaults) {
    SCOPED_TRACE(c.what);
    try {
      if (c.binary)
        exprBinaryFunction(c.row)(c.a, c.b);
      else
        exprUnaryFunction(c.row)(c.a);
      // Reached when the call returns normally. It records the failure without leaving the loop,
      // so the remaining cases still run.
      ADD_FAILURE() << "no fault";
    } catch (const ExprFault& e) {
      EXPECT_EQ(std::string(e.what()), c.text);
    }
  }
  // pow(-8, 1/3) is the math library's NaN, not a fault.
  EXPECT_TRUE(std::isnan(exprBinaryFunction(exprRowPower)(-8, 1.0 / 3)));
}

TEST(ExprOps, ArrayKernelStopsAtAFault) {
  std::vector<float> a = {1, 2, 3}, b = {1, 0, 1}, out(3, 0);
  // The zero divisor is the second of three elements, so the fault has to be found part way
  // through the array. What out holds after a throw is not checked.
  EXPECT_THROW(exprBinaryArrays(exprRowDivide, a.data(), b.data(), out.data(), 3), ExprFault);
  EXPECT_THROW(exprBinaryValueArray(exprRowDivide, 1.0, b.data(), out.data(), 3), ExprFault);
  EXPECT_THROW(exprBinaryArrayValue(exprRowDivide, a.data(), 0.0, out.data(), 3), ExprFault);
  std::vector<float> neg = {4, -1};
  EXPECT_THROW(exprUnaryArray(exprRowSqrt, neg.data(), out.data(), 2), ExprFault);
  // Mixed forms keep the operand order.
  exprBinaryValueArray(exprRowSub, 10.0, a.data(), out.data(), 3);
  // 10 - {1, 2, 3}; swapped operands would give the negatives, which the next form expects. Small
  // whole numbers are exact in float, so plain equality will do.
  EXPECT_EQ(out, (std::vector<float>{9, 8, 7}));
  exprBinaryArrayValue(exprRowSub, a.data(), 10.0, out.data(), 3);
  EXPECT_EQ(out, (std::vector<float>{-9, -8, -7}));
}

TEST(ExprOps, ErrorTextsByKind) {
  EXPECT_EQ(exprErrorText(exprErrUnknownSymbol, "x"), "Unrecognized symbol x.");
  EXPECT_EQ(exprErrorText(exprErrNegativeValue, "power operator"), "Negative value in power operator.");
  EXPECT_EQ(exprErrorText(exprErrNoPolish, "y"), "Could not create reverse polish expression because  y");
  EXPECT_EQ(exprErrorText(exprErrDivideByZero), "Trying to divide by zero.");
  EXPECT_EQ(exprErrorText(exprErrText, "t"), "t");
  EXPECT_EQ(exprErrorText(exprErrNoInterpolation), "No interpolation available");
  EXPECT_EQ(exprErrorText(exprErrBadNodeName, "n"), "Bad node name n.");
  EXPECT_EQ(exprErrorText(exprErrGdc, "g"), "GDC Error: g");
  // The trailing blank stays when no argument is given, and the text must match to the character.
  EXPECT_EQ(exprErrorText(exprErrBadTokenType), "Invalid token type encountered ");
  // A kind without a text of its own gives an empty string, not a fault.
  EXPECT_EQ(exprErrorText(static_cast<ExprErrorKind>(13)), "");
  exprError(exprErrNoInterpolation);
  EXPECT_TRUE(exprHasError());
  EXPECT_EQ(exprErrorMessage(), "No interpolation available");
  // Taking the error clears it, which the next check relies on.
  exprErrorTake();
  EXPECT_FALSE(exprHasError());
}

}  // namespace
