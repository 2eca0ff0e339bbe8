// Surface syntax: the forms texts parse to, errors and their line numbers.
#include <cmath>

#include "qil_test_support.h"
#include "support/param_names.h"

namespace {

struct ParseCase {
  const char* text;
  const char* form;  // printed form, or the error text when it starts with "QIL:"
};

// Several groupings differ from C. || binds tighter than &&, and | tighter than &, so a && b || c
// is (&& a (|| b c)). Assignment binds tighter than both logical operators: x = a || b stores a
// alone. A condition takes only the operand just before the question mark, so a + b ? c : d adds a
// to the chosen value, while its last branch runs on to the right and takes in c + d. An empty
// text is valid and gives nil, several statements give one list, and integers too big for an int
// become reals.
const ParseCase kParse[] = {
    {"", "nil"},
    {"a;", "a"},
    {"a; b;", "(list a b)"},
    {"f(x) { g(x); h(); }", "(defun f (x) (g x) (h))"},
    {"x = 3 * -y;", "(setq x (* 3 (- y)))"},
    {"a < b == c;", "(== (< a b) c)"},
    {"p | q & r;", "(and (or p q) r)"},
    {"2 ** 3;", "(eq 2 3)"},
    {"a && b || c;", "(&& a (|| b c))"},
    {"a || b && c;", "(&& (|| a b) c)"},
    {"x = a || b;", "(|| (setq x a) b)"},
    {"x = a + b;", "(setq x (+ a b))"},
    {"x = a == b;", "(setq x (== a b))"},
    {"x = a && b;", "(&& (setq x a) b)"},
    {"x = y = 3;", "(setq x (setq y 3))"},
    {"a + x = 3 || b;", "(|| (+ a (setq x 3)) b)"},
    {"a + b ? c : d;", "(+ a (ifexpr b c d))"},
    {"a ? b : c + d;", "(ifexpr a b (+ c d))"},
    {"a ? b : c && d;", "(ifexpr a b (&& c d))"},
    {"r = c ? a : b + 1;", "(setq r (ifexpr c a (+ b 1)))"},
    {"a * b ? c : d;", "(* a (ifexpr b c d))"},
    {"-a * b;", "(* (- a) b)"},
    {"!a;", "(! a)"},
    {"-(-a);", "(- (- a))"},
    {"a % b;", "(rem a b)"},
    {"a - b - c;", "(- (- a b) c)"},
    {"a != b; a <= b; a >= b;", "(list (!= a b) (<= a b) (>= a b))"},
    {"if (a) b(); else c();", "(if a (b) (c))"},
    {"if (a) if (b) c(); else d();", "(if a (if b (c) (d)))"},
    {"while (i < 10) i = i + 1;", "(while (< i 10) (setq i (+ i 1)))"},
    {"{ a; b; }", "(list a b)"},
    {"f();", "(f)"},
    {"f(1, \"s\", 2.5);", "(f 1 \"s\" 2.500000)"},
    {".5; 1.5e3; 5e+3; 1.5e-3;", "(list 0.500000 1500.000000 5000.000000 0.001500)"},
    {"5E3;", "QIL: Parsing error in line 1: syntax error."},
    {"x = 5.;", "(setq x 5)"},
    {"my_var;", "QIL: Parsing error in line 1: syntax error."},
    {"a // comment\n;", "a"},
    {"a; // comment at the end", "a"},
    {"a;\n\n b c;", "QIL: Parsing error in line 3: syntax error."},
    {"- - a;", "QIL: Parsing error in line 1: syntax error."},
    {"a ^ b;", "QIL: Parsing error in line 1: syntax error."},
    {"a", "QIL: Parsing error in line 1: syntax error."},
    {"{ }", "QIL: Parsing error in line 1: syntax error."},
    {"f(x) + 1 { g(); }", "QIL: Parsing error in line 1: syntax error."},
    {"print(\"a\nb\");", "QIL: Parsing error in line 1: syntax error."},
    {"f(a) = 3;", "QIL: Parsing error in line 1: syntax error."},
    {"if;", "QIL: Parsing error in line 1: syntax error."},
    {"9999999999;", "9999999999.000000"},
    {"2147483647;", "2147483647"},
};

class ParseTable : public QilTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ParseTable, Form) {
  const ParseCase& c = GetParam();
  // The text is parsed but not evaluated, so names such as a and f need no definition.
  QILobject* f = QILparseString(c.text);
  std::string expected = c.form;
  // rfind with position 0 tests for a prefix. A failed parse gives a null pointer, whereas the
  // empty text succeeds with the nil object, so the two outcomes are checked apart.
  if (expected.rfind("QIL:", 0) == 0) {
    EXPECT_EQ(f, nullptr) << c.text;
    EXPECT_EQ(error(), expected) << c.text;
  } else {
    ASSERT_NE(f, nullptr) << c.text << ": " << error();
    EXPECT_EQ(QILprintString(f), expected) << c.text;
  }
}

// Test names come from the text field, so a failing case can be recognised by its input.
INSTANTIATE_TEST_SUITE_P(Qil, ParseTable, ::testing::ValuesIn(kParse), sondrx::test::ByField<&ParseCase::text>{});

// In the first case the two backslashes form one pair, so the quote after them closes the string
// and "b" is a second argument. A backslash before a letter other than n is just dropped here: \t
// gives the letter t. The expected values look unbalanced because printing does not escape again.
TEST_F(QilTest, StringEscapesReadLeftToRight) {
  struct {
    const char* text;
    const char* value;
  } cases[] = {
      {R"(f("a\\","b");)", "(f \"a\\\" \"b\")"},
      {R"(f("q\"q");)", "(f \"q\"q\")"},
      {R"(f("n\nx\ty");)", "(f \"n\nxty\")"},
  };
  for (auto& c : cases) {
    QILobject* f = QILparseString(c.text);
    ASSERT_NE(f, nullptr) << c.text;
    EXPECT_EQ(QILprintString(f), c.value) << c.text;
  }
}

TEST_F(QilTest, QuotedTextReadsBackUnchanged) {
  const std::string texts[] = {"plain", "a\"b", "line\nnext", "back\\slash\\", "\\\"\n\\", "", "/tmp/x y/z.inp"};
  for (const std::string& t : texts) {
    // QILquote escapes the content only; the surrounding quotes are added here.
    QILobject* f = QILparseString("f(\"" + QILquote(t) + "\");");
    ASSERT_NE(f, nullptr) << t;
    // QILcdr skips the function name, so index 0 is the first argument. The stored text is
    // compared directly because the printed form is not escaped.
    QILobject* s = QILarg(QILcdr(f), 0);
    ASSERT_EQ(QILtypeOf(s), QIL_STRING);
    EXPECT_EQ(static_cast<QILstring*>(s)->text, t);
  }
}

TEST_F(QilTest, LongTokensHaveNoLimit) {
  std::string name(5000, 'a');
  std::string text(4000, 'x');
  QILobject* f = QILparseString(name + "(\"" + text + "\");");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(static_cast<QILsymbol*>(QILcar(f))->name(), name);
  // Counted from the whole form, index 0 is the function name and index 1 the argument.
  EXPECT_EQ(static_cast<QILstring*>(QILarg(f, 1))->text, text);
}

TEST_F(QilTest, FailedParseLeavesNothingBehind) {
  // Fails on the second token, after a has been read; neither that token nor the error may leak
  // into the next parse.
  EXPECT_EQ(QILparseString("a b"), nullptr);
  QILobject* f = QILparseString("c;");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(QILprintString(f), "c");
}

TEST_F(QilTest, DeepNestingIsRefusedNotOverflowed) {
  // Each opening goes one level deeper in a different construct. These texts are never closed and
  // so are errors in any case; what matters is that 200000 levels end in a parse error, not in an
  // exhausted stack.
  for (const std::string& open : {std::string("("), std::string("f("), std::string("{"), std::string("-(")}) {
    std::string text;
    for (int i = 0; i < 200000; ++i) text += open;
    EXPECT_EQ(QILparseString(text), nullptr);
    EXPECT_NE(error().find("QIL: Parsing error in line 1"), std::string::npos);
  }
  std::string ifs;
  // Each if is the body of the one before, so this nests without any brackets. The text is
  // complete and well formed, which means that depth alone is the reason for the refusal.
  for (int i = 0; i < 100000; ++i) ifs += "if (a) ";
  EXPECT_EQ(QILparseString(ifs + "b;"), nullptr);
}

TEST_F(QilTest, LongFlatChainsParse) {
  std::string text = "a";
  // The operator groups to the left, so the form ends up 100000 levels deep although the text has
  // no nesting. The depth limit must therefore not count the operands of a chain.
  for (int i = 0; i < 100000; ++i) text += " + a";
  text += ";";
  QILobject* f = QILparseString(text);
  ASSERT_NE(f, nullptr);
  std::string s = QILprintString(f);  // printing is capped in depth, never recursing without bound
  EXPECT_FALSE(s.empty());
}

TEST_F(QilTest, ManyStatementsBuildOneList) {
  if (QILgcStressBuild()) GTEST_SKIP() << "a collection per evaluation makes this quadratic";
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "x = " + std::to_string(i) + ";\n";
  // The value of several statements is the list of their values, and each assignment yields the
  // number it stored; the first five characters are enough to show this.
  EXPECT_EQ(run(text + "x;").substr(0, 5), "(0 1 ");
  EXPECT_EQ(run("x;"), "4999");
}

}  // namespace

namespace {

// A character that starts no token separates tokens and is skipped without a trace on
// the output stream (scripts' own output stays clean).
struct SkipCase {
  const char* text;
  const char* form;
};

// A lone underscore is skipped like a blank, which is also why my_var is a syntax error in the
// table above: it falls apart into two names. In "5." the full stop is dropped and the integer 5
// remains.
const SkipCase kSkip[] = {
    {"a;", "a"},
    {"x = 5.;", "(setq x 5)"},
    {"f(a,\tb);", "(f a b)"},
    {"a_;", "a"},
    {"#$\xc3\xa9"
     "a;\r\n",
     "a"},
    {"\"x y\";", "\"x y\""},
    {"a; // b c\n", "a"},
};

class SkipTable : public QilTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkipTable, UnmatchedCharactersAreSkippedSilently) {
  const SkipCase& c = GetParam();
  QILobject* f = QILparseString(c.text);
  ASSERT_NE(f, nullptr) << c.text << ": " << error();
  EXPECT_EQ(QILprintString(f), c.form) << c.text;
  // The console is captured, so a scanner that echoed the characters it could not match would be
  // caught here.
  EXPECT_EQ(takeOut(), "") << c.text;
}

INSTANTIATE_TEST_SUITE_P(Qil, SkipTable, ::testing::ValuesIn(kSkip), sondrx::test::ByField<&SkipCase::text>{});

// Number literals of any length read as the nearest double: huge integers and reals overflow to
// infinity, tiny fractions underflow to zero (or a denormal), long mantissas round correctly.
TEST_F(QilTest, LongNumberLiteralsReadCorrectlyRounded) {
  // Returns -1.0 for anything but a real. No expected value is negative, so a wrong type fails the
  // comparison and is never cast.
  auto value = [](const std::string& text) {
    QILobject* f = QILparseString(text + ";");
    EXPECT_EQ(QILtypeOf(f), QIL_FLONUM) << text;
    return QILtypeOf(f) == QIL_FLONUM ? static_cast<QILflonum*>(f)->value : -1.0;
  };
  // A 1 with 310 zeros is 1e310, beyond the largest double of about 1.8e308.
  EXPECT_EQ(value("1" + std::string(310, '0')), HUGE_VAL);
  EXPECT_EQ(value("1" + std::string(310, '0') + ".5"), HUGE_VAL);
  EXPECT_EQ(value("1" + std::string(300, '0')), 1e300);
  EXPECT_EQ(value("0." + std::string(400, '0') + "1"), 0.0);
  // The digits alone are 1e-321, a denormal with hardly any precision left. The exponent has to be
  // applied before rounding: 1e-321 times 1e300 is 1e-21.
  EXPECT_EQ(value("0." + std::string(320, '0') + "1e300"), 1e-21);
  EXPECT_EQ(value("1e400"), HUGE_VAL);
  EXPECT_EQ(value("1e-400"), 0.0);
  EXPECT_EQ(value("4e-320"), 4e-320);  // a denormal, not zero
  // This is 2 to the power 32, which would wrap to 0 in 32-bit arithmetic.
  EXPECT_EQ(value("4294967296"), 4294967296.0);
  // 0.1, 400 zeros and a 1: 402 digits that round to the double nearest 0.1
  EXPECT_EQ(value("0.1" + std::string(400, '0') + "1"), 0.1);
  // the list reader reads them the same way
  std::istringstream src("1" + std::string(310, '0') + " 0." + std::string(400, '0') + "1");
  QILobject* a = QILreadList(&src);
  QILobject* b = QILreadList(&src);
  ASSERT_EQ(QILtypeOf(a), QIL_FLONUM);
  ASSERT_EQ(QILtypeOf(b), QIL_FLONUM);
  EXPECT_EQ(static_cast<QILflonum*>(a)->value, HUGE_VAL);
  EXPECT_EQ(static_cast<QILflonum*>(b)->value, 0.0);
}

}  // namespace
