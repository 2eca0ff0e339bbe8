// The builder's text rules: names, macro heads, templates, the insertion of entries and signals
// into an expression template, the empty-argument search and the rewriting of design numbers.
#include "exprui/text.h"

#include <gtest/gtest.h>

#include "support/param_names.h"

namespace {

// Row shared by the result-name and macro-head suites. The name becomes part of the test's name,
// so it must be unique within its suite.
struct NameCase {
  std::string name;
  const char* text;
  bool ok;
};

class ResultNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ResultNames, LetterThenLettersAndDigits) { EXPECT_EQ(exprCheckResultName(GetParam().text), GetParam().ok); }

// Stricter than the name in a macro head: out_1 fails here for its underscore, while a_1 passes
// there. The bytes of a UTF-8 letter do not count as letters.
INSTANTIATE_TEST_SUITE_P(Cases, ResultNames,
                         ::testing::Values(NameCase{"empty", "", false}, NameCase{"digitFirst", "2x", false},
                                           NameCase{"underscore", "out_1", false}, NameCase{"blank", "a b", false},
                                           NameCase{"plain", "x2", true}, NameCase{"upper", "Gain", true},
                                           NameCase{"utf8", "gr\xc3\xbcn", false}),
                         sondrx::test::ByName{});

class MacroHeads : public ::testing::TestWithParam<NameCase> {};

TEST_P(MacroHeads, NameArgumentsAndNothingElse) { EXPECT_EQ(exprCheckMacroHead(GetParam().text), GetParam().ok); }

// The head must use up the whole text, so sq(x)z and f(x){print(1)} fail on what follows the
// closing parenthesis. An underscore may stand inside an argument, as in y_2, but not start it.
INSTANTIATE_TEST_SUITE_P(Cases, MacroHeads,
                         ::testing::Values(NameCase{"one", "sq(x)", true}, NameCase{"three", "a_1(x,y_2,z)", true},
                                           NameCase{"blankAfterComma", "sq(x, y)", false},
                                           NameCase{"noArgument", "sq()", false}, NameCase{"trailing", "sq(x)z", false},
                                           NameCase{"digitFirst", "1a(x)", false},
                                           NameCase{"underscoreArgument", "a(_x)", false},
                                           NameCase{"unclosed", "sq(x", false}, NameCase{"noParenthesis", "sq", false},
                                           NameCase{"emptyArgument", "f(x,)", false},
                                           NameCase{"code", "f(x){print(1)}", false}, NameCase{"empty", "", false}),
                         sondrx::test::ByName{});

// Each argument shrinks to one blank while commas and parentheses stay. These blanks are the
// placeholders that exprInsertText fills.
TEST(MacroTemplates, BlankPerArgument) {
  EXPECT_EQ(exprMacroTemplate("a(x,y,z)"), "a( , , )");
  EXPECT_EQ(exprMacroTemplate("sq(x)"), "sq( )");
  EXPECT_EQ(exprNameOfHead("sq(x)"), "sq");
}

TEST(ListNames, RowsAreComparedUpToTheirParenthesis) {
  const std::vector<std::string> rows = {"cos( )", "sin( )", "sin2( , )"};
  EXPECT_EQ(exprIndexOfName(rows, "sin"), 1);
  // The compared part of a row ends before its parenthesis, so a query that carries one equals no
  // row.
  EXPECT_EQ(exprIndexOfName(rows, "sin("), -1);
  EXPECT_EQ(exprIndexOfName(rows, "sin2"), 2);
  EXPECT_EQ(exprIndexOfName(rows, "tan"), -1);
}

struct InsertCase {
  std::string name;
  std::string text, insert;
  std::string result;  // empty: refused
  // Half-open range of offsets selected after the insertion; equal ends mean a bare cursor. Not
  // checked for refused rows.
  size_t selFrom, selTo;
  std::string message;
};

class Insertion : public ::testing::TestWithParam<InsertCase> {};

TEST_P(Insertion, FollowsTheTemplateRules) {
  const InsertCase& c = GetParam();
  ExprInsertion r = exprInsertText(c.text, c.insert);
  // A refusal must hand the text back unchanged along with its reason.
  if (c.result.empty()) {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.message, c.message);
    return;
  }
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.text, c.result);
  EXPECT_EQ(r.selFrom, c.selFrom);
  EXPECT_EQ(r.selTo, c.selTo);
}

// 21 characters, with an unmatched parenthesis inside the quoted name. Filling sin( ) with it puts
// the cursor at 4 + 21 + 1 = 26, behind the closing parenthesis.
const std::string kRef = R"(node(D0,"A0","v(out"))";

// An operator put into an empty text gets a blank in front for its missing left operand, selected
// as 0 to 1; inserting x then replaces that blank and gives x+ with the cursor at 2. Where
// placeholders remain, the selection moves to the next one: a in max( , ) leaves 6 to 7 selected.
INSTANTIATE_TEST_SUITE_P(
    Cases, Insertion,
    ::testing::Values(InsertCase{"functionIntoEmpty", "", "sin( )", "sin( )", 4, 5, ""},
                      InsertCase{"signalFillsTheBlank", "sin( )", kRef, "sin(" + kRef + ")", 26, 26, ""},
                      InsertCase{"operatorIntoEmpty", "", "+", " +", 0, 1, ""},
                      InsertCase{"signalFillsTheLeftOperand", " +", "x", "x+", 2, 2, ""},
                      InsertCase{"operatorTwice", "a+", "+", "", 0, 0, kExprEndsInOperator},
                      InsertCase{"operatorAfterOpenParenthesis", "f(", "*", "", 0, 0, kExprEndsInOperator},
                      InsertCase{"operatorAfterOperand", "x", "&&", "x&&", 3, 3, ""},
                      InsertCase{"operatorAfterCall", "sin(x)", "-", "sin(x)-", 7, 7, ""},
                      InsertCase{"signalIntoCompleteOperand", "x", kRef, "", 0, 0, kExprNoPosition},
                      InsertCase{"signalAfterOperator", "a+", "b", "a+b", 3, 3, ""},
                      InsertCase{"signalAfterComma", "max(a,", "b", "max(a,b", 7, 7, ""},
                      InsertCase{"firstOfTwoPlaceholders", "max( , )", "a", "max(a, )", 6, 7, ""},
                      InsertCase{"notIsAnOperand", "", "! ", "! ", 1, 2, ""},
                      InsertCase{"conditionalIsAnOperand", "", " ? : ", " ? : ", 0, 1, ""},
                      InsertCase{"conditionalPlaceholders", " ? : ", "c", "c? : ", 2, 3, ""}),
    sondrx::test::ByName{});

TEST(Insertion, OperatorsAreOnlyPunctuation) {
  EXPECT_TRUE(exprIsOperatorText("+"));
  EXPECT_TRUE(exprIsOperatorText("&&"));
  // Not brings a blank for its own operand, so it counts as an operand and may start a text
  // without a left side.
  EXPECT_FALSE(exprIsOperatorText("! "));
  EXPECT_FALSE(exprIsOperatorText("sin( )"));
  EXPECT_FALSE(exprIsOperatorText("\xc3\xbc"));  // a letter of another alphabet is an operand
}

// The range is half-open and covers the whole run of blanks: two blanks in f(  ,x) give 2 to 4.
// For f() it is the empty range 2 to 2, which still differs from nullopt, the answer when no
// argument is missing.
TEST(EmptyArgument, BlanksBetweenOpenerAndCloser) {
  EXPECT_EQ(exprFirstEmptyArgument("max(a, )"), std::make_optional(std::make_pair<size_t, size_t>(6, 7)));
  EXPECT_EQ(exprFirstEmptyArgument("f(  ,x)"), std::make_optional(std::make_pair<size_t, size_t>(2, 4)));
  EXPECT_EQ(exprFirstEmptyArgument("f()"), std::make_optional(std::make_pair<size_t, size_t>(2, 2)));
  EXPECT_EQ(exprFirstEmptyArgument("f(a,b)"), std::nullopt);
  EXPECT_EQ(exprFirstEmptyArgument(""), std::nullopt);
}

TEST(DesignNumbers, FollowTheMapOutsideStrings) {
  auto map = [](int n) -> std::optional<int> {
    if (n == 2) return 5;
    return std::nullopt;
  };
  EXPECT_EQ(exprRewriteDesignRefs(R"(node(D2,"A0","v") + node(D2,"A1","w"))", map),
            R"(node(D5,"A0","v") + node(D5,"A1","w"))");
  // Inside a string (escaped quotes too) the same characters stay.
  EXPECT_EQ(exprRewriteDesignRefs(R"(node(D2,"A0","node(D2,\"x") + 1)", map), R"(node(D5,"A0","node(D2,\"x") + 1)");
  // A number the map does not know is left alone (never a broken reference).
  EXPECT_EQ(exprRewriteDesignRefs(R"(node(D7,"A0","v"))", map), R"(node(D7,"A0","v"))");
  // Without digits after the D there is no number to look up, so the text is copied as it is.
  EXPECT_EQ(exprRewriteDesignRefs(R"(node(Dx,"A0","v"))", map), R"(node(Dx,"A0","v"))");
  // Long texts are never cut.
  std::string longText(5000, 'a');
  // The reference starts at offset 5000 and is unfinished; the start of the call up to the comma
  // is enough for the rewrite.
  EXPECT_EQ(exprRewriteDesignRefs(longText + "node(D2,", map), longText + "node(D5,");
}

}  // namespace
