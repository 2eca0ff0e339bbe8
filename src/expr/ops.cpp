/*
 * Formats and stores the engine's error text, names the operators in two tables, and applies a row
 * to single values or whole float arrays. Scalar callers fetch a function pointer from the tables,
 * while the array kernels go through the visitors, which pick the operator type once per call.
 * Both routes end in the same Op::f, so they fault alike. A fault throws its text in ExprFault and
 * leaves the stored error text unchanged.
 */
#include "expr/ops.h"

#include <cstdio>

namespace {
// Empty means no error, so storing an empty text, or an unlisted kind, leaves exprHasError false.
std::string gError;  // the engine's current error text
}

std::string exprErrorText(ExprErrorKind kind, std::string_view text) {
  std::string t(text);
  switch (kind) {
    case exprErrUnknownSymbol:
      return "Unrecognized symbol " + t + ".";
    case exprErrNegativeValue:
      return "Negative value in " + t + ".";
    case exprErrNoPolish:
      return "Could not create reverse polish expression because  " + t;
    case exprErrDivideByZero:
      return "Trying to divide by zero.";
    case exprErrText:
    case exprErrOtherText:
      return t;
    case exprErrNoInterpolation:
      return "No interpolation available";
    case exprErrBadId:
      return "Bad Id";
    case exprErrBadNodeName:
      return "Bad node name " + t + ".";
    case exprErrGdc:
      return "GDC Error: " + t;
    case exprErrTokenNotInTable:
      return "Token " + t + " not in table";
    case exprErrBadToken:
      return "Bad token encountered of type " + t;
    case exprErrBadTokenType:
      return "Invalid token type encountered ";
    default:
      return {};
  }
}

void exprError(ExprErrorKind kind, std::string_view text) { gError = exprErrorText(kind, text); }
void exprSetErrorText(std::string_view text) { gError = text; }
const std::string& exprErrorMessage() { return gError; }
bool exprHasError() { return !gError.empty(); }
void exprErrorTake() { gError.clear(); }

namespace exprop {
void divideByZero() { throw ExprFault(exprErrorText(exprErrDivideByZero)); }
// Power also faults on 0^0, since its test is a == 0 && b <= 0.
void powerOfZero() { throw ExprFault(exprErrorText(exprErrNegativeValue, "power operator")); }
void sqrtNegative() {
  std::fputs("Sqrt error\n", stderr);
  throw ExprFault(exprErrorText(exprErrNegativeValue, "square root function"));
}
// The accepted range is symmetric: -2147483648 faults although a 32-bit int could hold it.
void integerRange() { throw ExprFault("Range error on integer function."); }
}  // namespace exprop

namespace {
template <class Op>
double bin(double a, double b) {
  return Op::f(a, b);
}
template <class Op>
double un(double x) {
  return Op::f(x);
}
}  // namespace

using namespace exprop;

// Rows are found by index, so their order must match the exprRow enum; exprVisitBinary maps the
// same numbers to types. Row 3 is Divide in all three. The last field is 1 for symbols and 0 for
// named functions.
const ExprBinaryOp exprBinaryOps[exprBinaryRowCount] = {
    {bin<Add>, "+", 1},       {bin<Sub>, "-", 1},       {bin<Mul>, "*", 1},     {bin<Divide>, "/", 1},
    {bin<Or>, "||", 1},       {bin<And>, "&&", 1},      {bin<Gt>, ">", 1},      {bin<Lt>, "<", 1},
    {bin<Ge>, ">=", 1},       {bin<Le>, "<=", 1},       {bin<Ne>, "<>", 1},     {bin<Eq>, "==", 1},
    {bin<Power>, "^", 1},     {bin<Max>, "max", 0},     {bin<Min>, "min", 0},   {bin<Mag>, "mag", 0},
    {bin<Atan2>, "atan2", 0}, {bin<Phase>, "phase", 0}, {bin<Real>, "real", 0}, {bin<Imag>, "imag", 0},
    {bin<First>, "first", 0},
};

const ExprUnaryOp exprUnaryOps[exprUnaryRowCount + 1] = {
    {un<Negate>, "-"},  {un<Plus>, "+"},          {un<Sqrt>, "sqrt"},
    {un<Log>, "log"},   {un<Log10>, "log10"},     {un<Absolute>, "absolute"},
    {un<Sin>, "sin"},   {un<Sinh>, "sinh"},       {un<Cos>, "cos"},
    {un<Cosh>, "cosh"}, {un<Tan>, "tan"},         {un<Atan>, "atan"},
    {un<Exp>, "exp"},   {un<Decibel>, "decibel"}, {un<Abs>, "abs"},
    {un<Not>, "not"},   {un<Integer>, "integer"}, {nullptr, nullptr},
};

ExprBinaryFn exprBinaryFunction(int row) {
  return row >= 0 && row < exprBinaryRowCount ? exprBinaryOps[row].fn : nullptr;
}
ExprUnaryFn exprUnaryFunction(int row) { return row >= 0 && row < exprUnaryRowCount ? exprUnaryOps[row].fn : nullptr; }

// Both inputs at i are read before out[i] is written, which is why out may be a or b. An unknown
// row leaves out untouched.
void exprBinaryArrays(int row, const float* a, const float* b, float* out, size_t n) {
  exprVisitBinary(row, [&](auto op) {
    using Op = decltype(op);
    for (size_t i = 0; i < n; ++i)
      out[i] = static_cast<float>(Op::f(static_cast<double>(a[i]), static_cast<double>(b[i])));
  });
}

void exprBinaryArrayValue(int row, const float* a, double b, float* out, size_t n) {
  exprVisitBinary(row, [&](auto op) {
    using Op = decltype(op);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<float>(Op::f(static_cast<double>(a[i]), b));
  });
}

// Kept apart from exprBinaryArrayValue because operand order matters: Sub with the value 10 and
// element 3 gives 7 here, -7 there.
void exprBinaryValueArray(int row, double a, const float* b, float* out, size_t n) {
  exprVisitBinary(row, [&](auto op) {
    using Op = decltype(op);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<float>(Op::f(a, static_cast<double>(b[i])));
  });
}

// Sqrt over {4, -1, 9} stores 2, then throws at the second element, leaving the rest of out as it
// was.
void exprUnaryArray(int row, const float* a, float* out, size_t n) {
  exprVisitUnary(row, [&](auto op) {
    using Op = decltype(op);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<float>(Op::f(static_cast<double>(a[i])));
  });
}
