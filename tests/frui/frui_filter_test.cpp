/*
 * Checks how a filter typed by the user becomes a pattern and how names are spread over list
 * columns. FruiFilter::set turns the glob into regex text and either takes it or keeps the
 * previous filter, and matches then tests whole names against the filter in force. The column
 * layout is a separate pure function of the list width and the widest name.
 */
#include <gtest/gtest.h>

#include "frui/filter.h"
#include "support/param_names.h"

namespace {

struct GlobCase {
  const char* name;
  const char* glob;
  const char* signal;
  bool match;
};

class FruiGlob : public ::testing::TestWithParam<GlobCase> {};

TEST_P(FruiGlob, MatchesWholeNames) {
  FruiFilter f;
  ASSERT_TRUE(f.set(GetParam().glob));
  EXPECT_EQ(f.matches(GetParam().signal), GetParam().match) << GetParam().glob << " vs " << GetParam().signal;
}

// Only the star is a true glob sign. The question mark makes the character before it optional, so
// ab?c matches ac, and the dot stands for exactly one character.
const GlobCase kGlobs[] = {
    {"StarMiddle", "a*b", "axxb", true},
    {"StarMiddleNeedsEnd", "a*b", "axxbc", false},
    {"StarMiddleNeedsStart", "a*b", "xab", false},
    {"ParensLiteral", "x(1)", "x(1)", true},
    {"ParensNotGroup", "x(1)", "x1", false},
    {"EmptyIsAll", "", "anything", true},
    {"StarIsAll", "*", "", true},
    {"DotAnyChar", "v.o", "v(o", true},
    {"DotOneChar", "v.o", "v((o", false},
    {"SpecialsLiteral", "$+@[]|", "$+@[]|", true},
    {"BackslashLiteral", "a\\b", "a\\b", true},
    {"QuestionKeepsPatternMeaning", "ab?c", "ac", true},
    {"BracesKeepPatternMeaning", "a{2}", "aa", true},
    {"WholeNameOnly", "v(a", "v(ab", false},
    {"ManyStars", "*a*b*c*", "xxaxxbxxcxx", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, FruiGlob, ::testing::ValuesIn(kGlobs), sondrx::test::ByName{});

// The newline closing each pattern marks the end of the name, which is why v(a does not match
// v(ab.
TEST(FruiFilter, PatternTextEscapesAndEnds) {
  EXPECT_EQ(frGlobToRegex("a*b"), "a.*b\\n");
  EXPECT_EQ(frGlobToRegex("x(1)"), "x\\(1\\)\\n");
  EXPECT_EQ(frGlobToRegex("$+@[]|\\"), "\\$\\+\\@\\[\\]\\|\\\\\\n");
  EXPECT_EQ(frGlobToRegex("?.^{}"), "?.^{}\\n");
}

TEST(FruiFilter, InvalidPatternIsRefusedAndPreviousKept) {
  FruiFilter f;
  ASSERT_TRUE(f.set("v*"));
  for (const char* bad : {"?x", "a{", "a{2"}) {
    std::string err;
    EXPECT_FALSE(f.set(bad, &err)) << bad;
    EXPECT_NE(err.find("Invalid filter"), std::string::npos) << bad;
    EXPECT_EQ(f.text(), "v*");
    EXPECT_TRUE(f.matches("v(a"));
    EXPECT_FALSE(f.matches("i(a"));
  }
}

// No b occurs in the name, so a naive backtracking matcher would try every split of 5000 letters
// among the stars before failing.
TEST(FruiFilter, NoExponentialBacktrackingOnPlainGlobs) {
  FruiFilter f;
  ASSERT_TRUE(f.set("*a*a*a*a*a*a*a*a*b"));
  EXPECT_FALSE(f.matches(std::string(5000, 'a')));
}

struct LayoutCase {
  const char* name;
  int width, widest;
  std::vector<int> widths;
};

class FruiColumns : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FruiColumns, Layout) { EXPECT_EQ(fruiColumnLayout(GetParam().width, GetParam().widest), GetParam().widths); }

// Whole pixels are shared evenly and the last column takes the remainder: 350 / 3 gives 116, 116
// and 118. Even a zero width yields one column.
const LayoutCase kLayouts[] = {
    {"ExactlyOne", 100, 80, {100}},
    {"ThreeAndAHalf", 350, 80, {116, 116, 118}},
    {"NarrowerThanOneName", 50, 80, {50}},
    {"EvenSplit", 300, 80, {100, 100, 100}},
    {"ZeroWidth", 0, 10, {0}},
};

INSTANTIATE_TEST_SUITE_P(Cases, FruiColumns, ::testing::ValuesIn(kLayouts), sondrx::test::ByName{});

}  // namespace
