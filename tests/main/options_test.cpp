// The command line: a table of words and what start-up makes of them.
#include "main/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/param_names.h"

namespace {

using Outcome = MainParse::Outcome;

// Rows are filled by position, so one that expects a script but no plan must write nullptr in the
// plan's place. Rows that expect Help or Usage can stop after the outcome, as the test compares
// nothing further for them.
struct OptCase {
  const char* name;
  std::vector<std::string> args;
  Outcome outcome;
  std::vector<std::string> designs = {};
  const char* plan = nullptr;
  const char* script = nullptr;
  bool background = false;
  bool commandWindow = false;
};

// The less obvious rows pin who takes a word. In {"a", "-conf", "p"}, "-conf" is neither c nor
// config, so it passes as an unknown option and takes "p" with it: one design, no plan. In
// {"-laf", "-c", "p", "a"} the word after the unknown option is itself an option, so it is kept
// and the plan becomes p. Likewise "-h" followed by "a" is not Help but a run without designs.
const OptCase kCases[] = {
    {"nothing", {}, Outcome::Run},
    {"design and plan", {"amp.sp", "-c", "p1"}, Outcome::Run, {"amp.sp"}, "p1"},
    {"config whole name mixed case", {"a", "-CoNfIg", "p"}, Outcome::Run, {"a"}, "p"},
    {"config upper letter", {"a", "-C", "p"}, Outcome::Run, {"a"}, "p"},
    {"config with plus", {"a", "+c", "p"}, Outcome::Run, {"a"}, "p"},
    {"config upper whole", {"a", "-CONFIG", "p"}, Outcome::Run, {"a"}, "p"},
    {"prefix is not the option and swallows its value", {"a", "-conf", "p"}, Outcome::Run, {"a"}},
    {"second config", {"a", "-c", "p", "-c", "q"}, Outcome::Usage},
    {"config as last word", {"a", "-c"}, Outcome::Usage},
    {"background script", {"-b", "s.qil"}, Outcome::Run, {}, nullptr, "s.qil", true},
    {"execute script", {"a", "-E", "s.qil"}, Outcome::Run, {"a"}, nullptr, "s.qil"},
    {"background and execute", {"-b", "s", "-e", "t"}, Outcome::Usage},
    {"two background scripts", {"-b", "s", "-background", "t"}, Outcome::Usage},
    {"background as last word", {"a", "-b"}, Outcome::Usage},
    {"design option", {"a", "-d", "b", "c"}, Outcome::Run, {"a", "b", "c"}},
    {"design option as last word", {"-d"}, Outcome::Usage},
    {"help alone", {"-h"}, Outcome::Help},
    {"help whole name", {"-HELP"}, Outcome::Help},
    {"help before a design swallows it", {"-h", "a"}, Outcome::Run},
    {"qil first", {"-q", "a"}, Outcome::Run, {"a"}, nullptr, nullptr, false, true},
    {"qil whole name first", {"-QIL"}, Outcome::Run, {}, nullptr, nullptr, false, true},
    {"qil later is someone else s option", {"a", "-q", "b"}, Outcome::Run, {"a"}},
    {"lone dash is passed over", {"-", "a"}, Outcome::Run},
    {"lone dash last", {"a", "-"}, Outcome::Run, {"a"}},
    {"preference override passes", {"a", "-nosplash", "On", "-c", "p"}, Outcome::Run, {"a"}, "p"},
    {"unknown option before an option keeps it", {"-laf", "-c", "p", "a"}, Outcome::Run, {"a"}, "p"},
    {"second port", {"-p", "1", "-p", "2"}, Outcome::Usage},
    {"machine as last word", {"-m"}, Outcome::Usage},
};

class MainOptionTable : public ::testing::TestWithParam<OptCase> {};

TEST_P(MainOptionTable, Parses) {
  const OptCase& c = GetParam();
  const MainParse r = parseMainOptions(c.args);
  // A wrong outcome ends the test here, so the options of a mismatched parse are not compared.
  ASSERT_EQ(r.outcome, c.outcome);
  if (c.outcome != Outcome::Run) return;
  EXPECT_EQ(r.options.designs, c.designs);
  EXPECT_EQ(r.options.plan.value_or("<none>"), c.plan ? c.plan : "<none>");
  EXPECT_EQ(r.options.script.value_or("<none>"), c.script ? c.script : "<none>");
  EXPECT_EQ(r.options.background, c.background);
  EXPECT_EQ(r.options.commandWindow, c.commandWindow);
}

INSTANTIATE_TEST_SUITE_P(Cases, MainOptionTable, ::testing::ValuesIn(kCases), sondrx::test::ByName{});

TEST(MainOptions, ThirtyDesignsAreHeldTheThirtyFirstIsRefused) {
  std::vector<std::string> args;
  // The loop runs to the constant but the checks below expect 30 and d29, so a changed limit fails
  // here until they are updated too.
  for (int i = 0; i < kMaxDesignPaths; ++i) args.push_back("d" + std::to_string(i));
  MainParse r = parseMainOptions(args);
  ASSERT_EQ(r.outcome, Outcome::Run);
  EXPECT_EQ(r.options.designs.size(), 30u);
  EXPECT_EQ(r.options.designs.back(), "d29");
  args.push_back("d30");
  EXPECT_EQ(parseMainOptions(args).outcome, Outcome::Usage);
  // Puts -d where d30 stood and adds d30 again as its value: still 31 designs, so the limit also
  // covers those given through the option.
  args.back() = "-d";
  args.push_back("d30");
  EXPECT_EQ(parseMainOptions(args).outcome, Outcome::Usage);
}

TEST(MainOptions, MatchingIsFirstLetterOrWholeName) {
  EXPECT_TRUE(optionMatches("config", "c"));
  EXPECT_TRUE(optionMatches("config", "C"));
  EXPECT_TRUE(optionMatches("config", "cONFIG"));
  EXPECT_FALSE(optionMatches("config", ""));
  EXPECT_FALSE(optionMatches("config", "co"));
  EXPECT_FALSE(optionMatches("config", "configs"));
  EXPECT_FALSE(optionMatches("config", "x"));
}

}  // namespace
