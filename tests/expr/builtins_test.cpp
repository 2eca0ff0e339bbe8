// The expression built-ins through the interpreter: numbers, signals, refusals.
#include "expr/builtins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "expr/engine.h"
#include "expr/memfile.h"
#include "expr/numeric.h"
#include "expr/tree.h"

using namespace exprtest;

namespace {

class ExprBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    QILresetMachine();
    QILsetOutputStream(nullptr);
    QILsetErrorStream(nullptr);
    QILsetLogStream(nullptr);
    gdmRegisterBuiltins();
    exprDefineBuiltins();
    auto x0 = ramp(100), x1 = ramp(200, 0.5);
    std::vector<float> lin, two, z;
    for (double t : x0) {
      lin.push_back(float(t));
      two.push_back(float(2 * t + 1));
      z.push_back(float(t - 5));
    }
    std::vector<float> sq;
    for (double t : x1) sq.push_back(float(t * t));
    a0 = memDataSet(0, {{x0}, {{"lin", {lin}}, {"two", {two}}, {"z", {z}}}, {}});
    a1 = memDataSet(1, {{x1}, {{"sq", {sq}}}, {}});
    // 64 points over 1 ms with 3 kHz cosines at two phases: bin 3 of a 1 ms span.
    auto xc = ramp(64, 1e-3 / 64);
    std::vector<float> c135, cm45;
    for (double t : xc) {
      // 0.75 pi is a phase of 135 degrees, and -0.25 pi below is -45 degrees. The fftPhase cases
      // expect these angles back.
      c135.push_back(float(std::cos(2 * std::numbers::pi * 3000 * t + 0.75 * std::numbers::pi)));
      cm45.push_back(float(std::cos(2 * std::numbers::pi * 3000 * t - 0.25 * std::numbers::pi)));
    }
    a2 = memDataSet(2, {{xc}, {{"c135", {c135}}, {"cm45", {cm45}}}, {}});
  }
  void TearDown() override {
    QILresetMachine();  // node values release their nodes before the data sets go
  }

  // Clears the old error first, so error() afterwards speaks of this expression only. The closing
  // semicolon is added here, and callers leave it out.
  QILobject* eval(const std::string& text) {
    QILclearError();
    return QILevalString(text + ";");
  }
  std::string error() const { return QILerrorText() ? QILerrorText() : ""; }
  // Gives null for anything that is not a node value, so a test can assert on the result directly.
  gdmNode* nodeOf(QILobject* v) {
    QILgdmNode* n = gdmNodeValueOf(v);
    return n ? n->node() : nullptr;
  }
  // Returns the x node attached to the value, which can differ from the one of the node's data set
  // when node() was given another x.
  gdmNode* xOf(QILobject* v) {
    QILgdmNode* n = gdmNodeValueOf(v);
    return n ? n->independent() : nullptr;
  }

  // These must outlive the interpreter's node values, which is why TearDown resets the machine
  // while they still exist.
  std::unique_ptr<GdmDataSet> a0, a1, a2;
};

// One expression with its expected type, value and error text. For QIL_SYMBOL the value is not
// looked at, and a null error means that the error text must be empty.
struct NumberCase {
  const char* text;
  int type;  // QIL_FIXNUM, QIL_FLONUM, or QIL_SYMBOL for nil
  double value;
  const char* error;
};

// Two integers give an integer and one real operand makes the result real, even for a comparison
// such as 2==2.0. Unary operations answer a real, so !0 is 1.0. Integer division cuts towards
// zero: (0-7)/2 is -3. Angles are in degrees: real(2.0,60.0) is 2 times cos 60, which is 1.
// log10(0) gives -16 instead of minus infinity, and decibel(1e-9) is 20 times -9, or -180.
const NumberCase kNumbers[] = {
    {"3+4", QIL_FIXNUM, 7, nullptr},
    {"3+4.0", QIL_FLONUM, 7, nullptr},
    {"3.5-1", QIL_FLONUM, 2.5, nullptr},
    {"-(5)", QIL_FLONUM, -5, nullptr},
    {"diff(5)", QIL_FLONUM, -5, nullptr},
    {"integer(3.7)", QIL_FLONUM, 3, nullptr},
    {"7/2", QIL_FIXNUM, 3, nullptr},
    {"(0-7)/2", QIL_FIXNUM, -3, nullptr},
    {"-7/2", QIL_FLONUM, -3.5, nullptr},  // unary minus answers a real
    {"7.0/2", QIL_FLONUM, 3.5, nullptr},
    {"2>1", QIL_FIXNUM, 1, nullptr},
    {"2<1", QIL_FIXNUM, 0, nullptr},
    {"2==2.0", QIL_FLONUM, 1, nullptr},
    {"1!=2", QIL_FIXNUM, 1, nullptr},
    {"1&&0", QIL_FIXNUM, 0, nullptr},
    {"0||3", QIL_FIXNUM, 1, nullptr},
    {"!0", QIL_FLONUM, 1, nullptr},
    // Truth values: nil is false, t true, as if and while read them.
    {"!nil", QIL_FLONUM, 1, nullptr},
    {"!t", QIL_FLONUM, 0, nullptr},
    {"t && nil", QIL_FIXNUM, 0, nullptr},
    {"nil || 1", QIL_FIXNUM, 1, nullptr},
    {"t || t", QIL_FIXNUM, 1, nullptr},
    {"nil && 1.5", QIL_FLONUM, 0, nullptr},
    {"2147483647+1", QIL_FIXNUM, -2147483648.0, nullptr},  // 32-bit two's complement
    {"pow(2,10)", QIL_FIXNUM, 1024, nullptr},
    {"pow(2,40)", QIL_FLONUM, 1099511627776.0, nullptr},  // too large for an integer: a real
    {"max(2,3.5)", QIL_FLONUM, 3.5, nullptr},
    {"min(2,3)", QIL_FIXNUM, 2, nullptr},
    {"mag(3,4)", QIL_FIXNUM, 5, nullptr},
    {"phase(1.0,1.0)", QIL_FLONUM, 45, nullptr},
    {"real(2.0,60.0)", QIL_FLONUM, 1, nullptr},
    {"imag(2.0,30.0)", QIL_FLONUM, 1, nullptr},
    {"atan2(0.0,1.0)", QIL_FLONUM, 0, nullptr},
    {"abs(-2)", QIL_FLONUM, 2, nullptr},
    {"sqrt(9)", QIL_FLONUM, 3, nullptr},
    {"log10(0)", QIL_FLONUM, -16, nullptr},
    {"log(1)", QIL_FLONUM, 0, nullptr},
    {"exp(0)", QIL_FLONUM, 1, nullptr},
    {"sin(0)+cos(0)+tan(0)+atan(0)+sinh(0)+cosh(0)", QIL_FLONUM, 2, nullptr},
    {"decibel(1e-9)", QIL_FLONUM, -180, nullptr},
    {"decibel(1e-10)", QIL_FLONUM, -200, nullptr},
    {"7/0", QIL_SYMBOL, 0, "Trying to divide by zero."},
    {"7.0/0", QIL_SYMBOL, 0, "Trying to divide by zero."},
    {"pow(0,0)", QIL_SYMBOL, 0, "Negative value in power operator."},
    {"sqrt(-1)", QIL_SYMBOL, 0, "Negative value in square root function."},
    {"integer(3e9)", QIL_SYMBOL, 0, "Range error on integer function."},
    {"1+\"a\"", QIL_SYMBOL, 0, nullptr},
};

TEST_F(ExprBuiltins, Numbers) {
  for (const auto& c : kNumbers) {
    SCOPED_TRACE(c.text);
    QILobject* v = eval(c.text);
    ASSERT_NE(v, nullptr);
    // The type is compared exactly, so an integer 7 where a real 7 is due fails even though the
    // values agree.
    EXPECT_EQ(QILtypeOf(v), c.type);
    if (c.type == QIL_SYMBOL)
      EXPECT_TRUE(QILisNil(v));
    else
      EXPECT_NEAR(QILrealValue(v), c.value, 1e-9);
    // Checked for successes too: an expression that gives the right number but leaves an error
    // text behind fails.
    EXPECT_EQ(error(), c.error ? c.error : "");
  }
}

TEST_F(ExprBuiltins, IfexprOnNumbers) {
  QILobject* v = eval("ifexpr(0,\"a\",3)");
  EXPECT_EQ(QILtypeOf(v), QIL_FIXNUM);
  EXPECT_EQ(QILintValue(v), 3);
  // Any number other than zero counts as true. With a number as condition the chosen branch is
  // returned as it is, so even a string may stand there.
  v = eval("ifexpr(2.5,\"a\",3)");
  EXPECT_EQ(QILprintString(v), "\"a\"");
  v = eval("ifexpr(\"x\",1,2)");
  EXPECT_TRUE(QILisNil(v));
  EXPECT_EQ(error(), "Arguments to \"?:\" must be nodes or numbers");
  // With a node as condition the result is computed point by point, so a string branch is refused
  // here although the same branch passed above.
  v = eval("ifexpr(node(\"D0\",\"A0\",\"lin\"),\"a\",1)");
  EXPECT_TRUE(QILisNil(v));
  EXPECT_EQ(error(), "Arguments to \"?:\" must be nodes or numbers");
}

TEST_F(ExprBuiltins, IfexprOnNodes) {
  // The variable n stays bound in the interpreter between eval calls, and the expressions below
  // use it.
  ASSERT_TRUE(nodeOf(eval("n = node(\"D0\",\"A0\",\"lin\")"))) << error();
  ASSERT_TRUE(nodeOf(eval("n > 49.5"))) << error();
  QILobject* v = eval("ifexpr(n > 49.5, n, 0 - 1)");
  gdmNode* r = nodeOf(v);
  ASSERT_TRUE(r) << error();
  // At point 10 the condition 10 > 49.5 is false and gives 0 - 1. At point 60 it is true and gives
  // the curve's own value, 60.
  EXPECT_EQ(r->values(0)[10], -1);
  EXPECT_EQ(r->values(0)[60], 60);
  EXPECT_EQ(xOf(v), a0->independentNode());
  // A one-value condition picking a number: a one-value node holding it.
  v = eval("ifexpr(n - n + 1, 7, n)");
  ASSERT_TRUE(nodeOf(v));
  EXPECT_EQ(nodeOf(v)->shape(), gdmShapeCurves);  // n - n + 1 is a curve: each point picks 7
  EXPECT_EQ(nodeOf(v)->values(0)[0], 7);
}

TEST_F(ExprBuiltins, NodesWithNumbersAndTrees) {
  QILobject* v = eval("node(\"D0\",\"A0\",\"lin\") + 1");
  gdmNode* r = nodeOf(v);
  ASSERT_TRUE(r) << error();
  EXPECT_EQ(r->values(0)[4], 5);
  // A computed node carries the expression it came from as a tree, with the operands on the side
  // where they were written.
  auto* t = dynamic_cast<const ExprTreeBinary*>(r->expression());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->name(), "+");
  EXPECT_EQ(t->right()->treeType(), ExprTree::Constant);
  EXPECT_EQ(t->left()->treeType(), ExprTree::NodeRef);

  v = eval("1 - node(\"D0\",\"A0\",\"lin\")");
  r = nodeOf(v);
  ASSERT_TRUE(r);
  // 1 - 4 is -3. Swapped operands would give 3, so this checks that a number on the left stays
  // there.
  EXPECT_EQ(r->values(0)[4], -3);
  t = dynamic_cast<const ExprTreeBinary*>(r->expression());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->left()->treeType(), ExprTree::Constant);

  v = eval("abs(node(\"D0\",\"A0\",\"z\"))");
  r = nodeOf(v);
  ASSERT_TRUE(r);
  // z starts at 0 - 5, so its magnitude at the first point is 5, and so is its negation below.
  EXPECT_EQ(r->values(0)[0], 5);
  EXPECT_EQ(dynamic_cast<const ExprTreeUnary*>(r->expression())->name(), "abs");
  v = eval("-node(\"D0\",\"A0\",\"z\")");
  ASSERT_TRUE(nodeOf(v));
  EXPECT_EQ(nodeOf(v)->values(0)[0], 5);
}

TEST_F(ExprBuiltins, EveryOperatorAcceptsNodes) {
  const char* binary[] = {"+", "-", "*", "/", "&&", "||", ">", "<", ">=", "<=", "!=", "=="};
  for (const char* op : binary) {
    SCOPED_TRACE(op);
    // The right-hand curve is 2x + 1 and never below 1, so the division cannot meet a zero. Only
    // the presence of a node is checked in this test, not its values.
    QILobject* v = eval(std::string("node(\"D0\",\"A0\",\"lin\") ") + op + " node(\"D0\",\"A0\",\"two\")");
    EXPECT_TRUE(nodeOf(v)) << error();
  }
  const char* calls2[] = {"pow",  "max",  "min", "mag",  "atan2", "phase",
                          "real", "imag", "add", "diff", "times", "divide"};
  for (const char* f : calls2) {
    SCOPED_TRACE(f);
    QILobject* v = eval(std::string(f) + "(node(\"D0\",\"A0\",\"two\"), 2)");
    EXPECT_TRUE(nodeOf(v)) << error();
  }
  const char* calls1[] = {"sqrt", "log",  "log10", "abs", "sin",     "cos",     "tan",
                          "atan", "sinh", "cosh",  "exp", "decibel", "integer", "!"};
  for (const char* f : calls1) {
    SCOPED_TRACE(f);
    // The same curve serves here because its values from 1 to 199 are valid for the square root
    // and both logarithms. A curve reaching below zero, such as z, would fault.
    QILobject* v = eval(std::string(f) + "(node(\"D0\",\"A0\",\"two\"))");
    EXPECT_TRUE(nodeOf(v)) << error();
  }
}

TEST_F(ExprBuiltins, DivisionByANodeHoldingZero) {
  int64_t before = gdmNode::liveCount();
  // z is zero at the single point x = 5, and that one point refuses the whole result.
  QILobject* v = eval("node(\"D0\",\"A0\",\"lin\") / node(\"D0\",\"A0\",\"z\")");
  EXPECT_TRUE(QILisNil(v));
  EXPECT_EQ(error(), "Trying to divide by zero.");
  // Values left over from the evaluation can hold nodes until they are collected, so collecting
  // comes before the count is compared.
  QILgcCollect();
  EXPECT_EQ(gdmNode::liveCount(), before);
}

TEST_F(ExprBuiltins, XNodes) {
  // Other data sets with their own independent nodes combine; the result takes the x axis
  // of the operand whose points it took.
  QILobject* v = eval("node(\"D0\",\"A0\",\"lin\") + node(\"D0\",\"A1\",\"sq\")");
  ASSERT_TRUE(nodeOf(v)) << error();
  // sq has 200 points against 100 for lin, so the sum is computed on A1's grid and takes its x
  // axis.
  EXPECT_EQ(xOf(v), a1->independentNode());
  EXPECT_EQ(nodeOf(v)->values(0).n, 200);
  // Here lin is drawn against "two" instead of its own x node, which cannot be matched with the x
  // axis of sq.
  v = eval("node(\"D0\",\"A0\",\"lin\",\"ALL\",\"two\") + node(\"D0\",\"A1\",\"sq\")");
  EXPECT_TRUE(QILisNil(v));
  EXPECT_EQ(error(), "Nodes have different independent variables.");
  // The same custom x node on both sides is fine.
  v = eval("node(\"D0\",\"A0\",\"lin\",\"ALL\",\"two\") * node(\"D0\",\"A0\",\"z\",\"ALL\",\"two\")");
  ASSERT_TRUE(nodeOf(v)) << error();
  EXPECT_EQ(xOf(v)->name(), "two");
}

TEST_F(ExprBuiltins, SlopesAndRefusals) {
  QILobject* v = eval("derivative(node(\"D0\",\"A1\",\"sq\"))");
  ASSERT_TRUE(nodeOf(v)) << error();
  // The slope of x squared is 2x, and point 20 lies at x = 10, so 20 is expected.
  EXPECT_NEAR(nodeOf(v)->values(0)[20], 20, 1e-3);
  v = eval("integral(node(\"D0\",\"A0\",\"lin\"))");
  ASSERT_TRUE(nodeOf(v)) << error();
  // The area under y = x from 0 to 10 is 10 * 10 / 2 = 50.
  EXPECT_NEAR(nodeOf(v)->values(0)[10], 50, 1e-4);
  EXPECT_TRUE(QILisNil(eval("derivative(1)")));
  EXPECT_EQ(error(), "Derivative must take node object.");
  EXPECT_TRUE(QILisNil(eval("integral(\"a\")")));
  EXPECT_EQ(error(), "Integral must take node object.");
}

TEST_F(ExprBuiltins, Fft) {
  // Defaults: 1024 points, rect, the x node's extremes.
  QILobject* v = eval("fftMag(node(\"D0\",\"A0\",\"lin\"))");
  ASSERT_TRUE(nodeOf(v)) << error();
  // The result keeps the point count of its input node, 100, whatever number of points the
  // transform itself uses.
  EXPECT_EQ(nodeOf(v)->values(0).n, 100);
  EXPECT_NEAR(xOf(v)->values(0)[1], 1.0 / 99, 1e-6);  // bin spacing 1 / (max - min)

  struct {
    const char* fn;
    const char* node;
    double bin3;
  } cases[] = {
      {"fftPhase", "c135", 135},
      {"fftPhase", "cm45", -45},
      {"fftMag", "c135", 0.5},
      {"fftReal", "c135", 0.5 * std::cos(0.75 * std::numbers::pi)},
      {"fftImag", "c135", 0.5 * std::sin(0.75 * std::numbers::pi)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fn) + " " + c.node);
    v = eval(std::string(c.fn) + "(node(\"D0\",\"A2\",\"" + c.node + "\"), 0, 1e-3, 32, \"rect\")");
    ASSERT_TRUE(nodeOf(v)) << error();
    EXPECT_NEAR(nodeOf(v)->values(0)[3], c.bin3, 1e-4);
    // Over a span of 1e-3 the bins lie 1 / 1e-3 = 1000 apart, which puts bin 3 at 3000.
    EXPECT_NEAR(xOf(v)->values(0)[3], 3000, 1e-2);
  }
  EXPECT_TRUE(QILisNil(eval("fftReal(5)")));
  EXPECT_EQ(error(), "rfft must take node object as the first parameter");
  EXPECT_TRUE(QILisNil(eval("fftPhase(5)")));
  EXPECT_EQ(error(), "pfft must take node object as the first parameter");
  // Window names are case-sensitive: the capital letter alone makes this one unknown.
  EXPECT_TRUE(QILisNil(eval("fftMag(node(\"D0\",\"A0\",\"lin\"), 0, 10, 64, \"Hann\")")));
  EXPECT_EQ(error(), exprFftWindowError);
}

TEST_F(ExprBuiltins, Assign) {
  // exprAssign is called directly and not through eval, so the old error has to be cleared by
  // hand.
  QILclearError();
  QILgdmNode* n = exprAssign("node(\"D0\",\"A0\",\"lin\") * 2", "doubled");
  ASSERT_TRUE(n) << error();
  EXPECT_EQ(n->node()->values(0)[3], 6);
  EXPECT_TRUE(nodeOf(eval("doubled")));
  // A plain number yields no node, but it is not an error either. Callers must read the error text
  // to tell this from the string below, which is refused.
  EXPECT_EQ(exprAssign("3", "y"), nullptr);
  EXPECT_EQ(error(), "");
  EXPECT_EQ(exprAssign("\"s\"", "y"), nullptr);
  EXPECT_EQ(error(), "Illegal result type.");
  // The expression "1" would give null without an error, as "3" did above, so the text checked
  // next can only come from the name.
  EXPECT_EQ(exprAssign("1", "a);quit("), nullptr);
  EXPECT_EQ(error(), "Illegal expression name a);quit(.");
}

TEST_F(ExprBuiltins, SignalGoneWithItsDataSet) {
  QILobject* v = eval("keep = node(\"D0\",\"A1\",\"sq\")");
  ASSERT_TRUE(nodeOf(v));
  // The variable keep still refers to a signal of this data set when the set goes away. Using it
  // afterwards must end in nil with some error text; the exact wording is left open.
  a1.reset();
  EXPECT_TRUE(QILisNil(eval("keep + 1")));
  EXPECT_NE(error(), "");
}

}  // namespace
