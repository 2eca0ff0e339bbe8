// The expression engine's operators: the binary and unary rows the built-ins address by index,
// their scalar functions, and array kernels that run a row over whole float arrays.
//
// Arithmetic is done in double and stored in float. A fault inside an operator (division by
// zero, power of zero, square root of a negative number, integer out of range) throws
// ExprFault; whoever started the operation catches it once, so an operation over a node is
// abandoned as a whole and nothing half-built survives.
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <stdexcept>
#include <string>
#include <string_view>

// The message an engine fault carries is the text the user sees.
class ExprFault : public std::runtime_error {
 public:
  explicit ExprFault(const std::string& text) : std::runtime_error(text) {}
};

// The kinds of the engine's error texts; `text` is what the kind's message names.
enum ExprErrorKind : int {
  exprErrUnknownSymbol = 0,     // "Unrecognized symbol " + text + "."
  exprErrNegativeValue = 1,     // "Negative value in " + text + "."
  exprErrNoPolish = 2,          // "Could not create reverse polish expression because  " + text
  exprErrDivideByZero = 3,      // "Trying to divide by zero."
  exprErrText = 4,              // the text alone
  exprErrOtherText = 5,         // the text alone
  exprErrNoInterpolation = 6,   // "No interpolation available"
  exprErrBadId = 7,             // "Bad Id"
  exprErrBadNodeName = 8,       // "Bad node name " + text + "."
  exprErrGdc = 9,               // "GDC Error: " + text
  exprErrTokenNotInTable = 10,  // "Token " + text + " not in table"
  exprErrBadToken = 11,         // "Bad token encountered of type " + text
  exprErrBadTokenType = 12,     // "Invalid token type encountered "
};

// The engine's error text of a kind (any other value gives an empty text).
std::string exprErrorText(ExprErrorKind kind, std::string_view text = {});

// The engine's current error text (empty when none), set by exprError and read by the built-ins.
void exprError(ExprErrorKind kind, std::string_view text = {});
void exprSetErrorText(std::string_view text);
const std::string& exprErrorMessage();
bool exprHasError();
void exprErrorTake();

enum : int {
  exprRowAdd = 0,
  exprRowSub,
  exprRowMul,
  exprRowDivide,
  exprRowOr,
  exprRowAnd,
  exprRowGt,
  exprRowLt,
  exprRowGe,
  exprRowLe,
  exprRowNe,
  exprRowEq,
  exprRowPower,
  exprRowMax,
  exprRowMin,
  exprRowMag,
  exprRowAtan2,
  exprRowPhase,
  exprRowReal,
  exprRowImag,
  exprRowFirst,
  exprBinaryRowCount
};
enum : int {
  exprRowNegate = 0,
  exprRowPlus,
  exprRowSqrt,
  exprRowLog,
  exprRowLog10,
  exprRowAbsolute,
  exprRowSin,
  exprRowSinh,
  exprRowCos,
  exprRowCosh,
  exprRowTan,
  exprRowAtan,
  exprRowExp,
  exprRowDecibel,
  exprRowAbs,
  exprRowNot,
  exprRowInteger,
  exprUnaryRowCount
};

using ExprBinaryFn = double (*)(double, double);
using ExprUnaryFn = double (*)(double);

struct ExprBinaryOp {
  ExprBinaryFn fn;
  const char* name;
  int infix;
};
struct ExprUnaryOp {
  ExprUnaryFn fn;
  const char* name;
};

extern const ExprBinaryOp exprBinaryOps[exprBinaryRowCount];
extern const ExprUnaryOp exprUnaryOps[exprUnaryRowCount + 1];  // ends with an all-null row

// The function of row i; null outside the table.
ExprBinaryFn exprBinaryFunction(int row);
ExprUnaryFn exprUnaryFunction(int row);

// ---- Operators as types, so the array kernels inline them ---------------------------------

namespace exprop {
inline constexpr double kDegree = std::numbers::pi / 180.0;

[[noreturn]] void divideByZero();
[[noreturn]] void powerOfZero();
[[noreturn]] void sqrtNegative();
[[noreturn]] void integerRange();

struct Add {
  static double f(double a, double b) { return a + b; }
};
struct Sub {
  static double f(double a, double b) { return a - b; }
};
struct Mul {
  static double f(double a, double b) { return a * b; }
};
struct Divide {
  static double f(double a, double b) {
    if (b == 0) divideByZero();
    return a / b;
  }
};
struct Or {
  static double f(double a, double b) { return (a != 0 || b != 0) ? 1 : 0; }
};
struct And {
  static double f(double a, double b) { return (a != 0 && b != 0) ? 1 : 0; }
};
struct Gt {
  static double f(double a, double b) { return a > b ? 1 : 0; }
};
struct Lt {
  static double f(double a, double b) { return a < b ? 1 : 0; }
};
struct Ge {
  static double f(double a, double b) { return a >= b ? 1 : 0; }
};
struct Le {
  static double f(double a, double b) { return a <= b ? 1 : 0; }
};
struct Ne {
  static double f(double a, double b) { return a != b ? 1 : 0; }
};
struct Eq {
  static double f(double a, double b) { return a == b ? 1 : 0; }
};
struct Power {
  static double f(double a, double b) {
    if (a == 0 && b <= 0) powerOfZero();
    return std::pow(a, b);
  }
};
struct Max {
  static double f(double a, double b) { return a >= b ? a : b; }
};
struct Min {
  static double f(double a, double b) { return a <= b ? a : b; }
};
struct Mag {
  static double f(double a, double b) { return std::sqrt(a * a + b * b); }
};
struct Atan2 {
  static double f(double a, double b) { return std::atan2(a, b); }
};
struct Phase {
  static double f(double a, double b) { return (a == 0 && b == 0) ? 0 : std::atan2(a, b) / kDegree; }
};
struct Real {
  static double f(double a, double b) { return a * std::cos(b * kDegree); }
};
struct Imag {
  static double f(double a, double b) { return a * std::sin(b * kDegree); }
};
struct First {
  static double f(double a, double) { return a; }
};

struct Negate {
  static double f(double x) { return -x; }
};
struct Plus {
  static double f(double x) { return x; }
};
struct Sqrt {
  static double f(double x) {
    if (x < 0) sqrtNegative();
    return std::sqrt(x);
  }
};
struct Log {
  static double f(double x) { return x == 0 ? std::log(1e-16) : std::log(std::fabs(x)); }
};
struct Log10 {
  static double f(double x) { return x == 0 ? -16.0 : std::log10(std::fabs(x)); }
};
struct Absolute {
  static double f(double x) { return std::fabs(x); }
};
struct Sin {
  static double f(double x) { return std::sin(x); }
};
struct Sinh {
  static double f(double x) { return std::sinh(x); }
};
struct Cos {
  static double f(double x) { return std::cos(x); }
};
struct Cosh {
  static double f(double x) { return std::cosh(x); }
};
struct Tan {
  static double f(double x) { return std::tan(x); }
};
struct Atan {
  static double f(double x) { return std::atan(x); }
};
struct Exp {
  static double f(double x) { return std::exp(x); }
};
// |x| both in the test and in the formula, so a negative amplitude has its decibels too.
struct Decibel {
  static double f(double x) { return std::fabs(x) > 1e-10 ? 20.0 * std::log10(std::fabs(x)) : -200.0; }
};
struct Abs {
  static double f(double x) { return std::fabs(x); }
};
struct Not {
  static double f(double x) { return x == 0 ? 1 : 0; }
};
struct Integer {
  static double f(double x) {
    if (x < -2147483647.0 || x > 2147483647.0) integerRange();
    return std::trunc(x);
  }
};
}  // namespace exprop

// Calls v(Op{}) with the operator type of a binary row; false for an unknown row.
template <class V>
bool exprVisitBinary(int row, V&& v) {
  using namespace exprop;
  switch (row) {
    case exprRowAdd:
      v(Add{});
      return true;
    case exprRowSub:
      v(Sub{});
      return true;
    case exprRowMul:
      v(Mul{});
      return true;
    case exprRowDivide:
      v(Divide{});
      return true;
    case exprRowOr:
      v(Or{});
      return true;
    case exprRowAnd:
      v(And{});
      return true;
    case exprRowGt:
      v(Gt{});
      return true;
    case exprRowLt:
      v(Lt{});
      return true;
    case exprRowGe:
      v(Ge{});
      return true;
    case exprRowLe:
      v(Le{});
      return true;
    case exprRowNe:
      v(Ne{});
      return true;
    case exprRowEq:
      v(Eq{});
      return true;
    case exprRowPower:
      v(Power{});
      return true;
    case exprRowMax:
      v(Max{});
      return true;
    case exprRowMin:
      v(Min{});
      return true;
    case exprRowMag:
      v(Mag{});
      return true;
    case exprRowAtan2:
      v(Atan2{});
      return true;
    case exprRowPhase:
      v(Phase{});
      return true;
    case exprRowReal:
      v(Real{});
      return true;
    case exprRowImag:
      v(Imag{});
      return true;
    case exprRowFirst:
      v(First{});
      return true;
    default:
      return false;
  }
}

template <class V>
bool exprVisitUnary(int row, V&& v) {
  using namespace exprop;
  switch (row) {
    case exprRowNegate:
      v(Negate{});
      return true;
    case exprRowPlus:
      v(Plus{});
      return true;
    case exprRowSqrt:
      v(Sqrt{});
      return true;
    case exprRowLog:
      v(Log{});
      return true;
    case exprRowLog10:
      v(Log10{});
      return true;
    case exprRowAbsolute:
      v(Absolute{});
      return true;
    case exprRowSin:
      v(Sin{});
      return true;
    case exprRowSinh:
      v(Sinh{});
      return true;
    case exprRowCos:
      v(Cos{});
      return true;
    case exprRowCosh:
      v(Cosh{});
      return true;
    case exprRowTan:
      v(Tan{});
      return true;
    case exprRowAtan:
      v(Atan{});
      return true;
    case exprRowExp:
      v(Exp{});
      return true;
    case exprRowDecibel:
      v(Decibel{});
      return true;
    case exprRowAbs:
      v(Abs{});
      return true;
    case exprRowNot:
      v(Not{});
      return true;
    case exprRowInteger:
      v(Integer{});
      return true;
    default:
      return false;
  }
}

// Array kernels: out[i] = row(a[i], b[i]) and the forms with one operand a single value.
// out may be a or b. Throw ExprFault on a fault (out is then partly written).
void exprBinaryArrays(int row, const float* a, const float* b, float* out, size_t n);
void exprBinaryArrayValue(int row, const float* a, double b, float* out, size_t n);
void exprBinaryValueArray(int row, double a, const float* b, float* out, size_t n);
void exprUnaryArray(int row, const float* a, float* out, size_t n);
