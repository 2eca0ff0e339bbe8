// The plan writer: the text of every kind of argument, exact reals, refusals and the file
// written through a temporary file.
#include "gdm/planwriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "fakewave.h"
#include "gdm/gdm.h"
#include "qil/qil.h"
#include "support/param_names.h"
#include "support/privileges.h"

using namespace gdmtest;

namespace {

// One row of the table: a double and the text expected for it. The text "<refused>" stands for an
// empty result, because the test puts it in through value_or when planRealText returns nothing.
struct RealCase {
  const char* name;
  double value;
  const char* text;
};

class PlanRealText : public ::testing::TestWithParam<RealCase> {};

TEST_P(PlanRealText, WritesTheExponentForm) {
  const RealCase& c = GetParam();
  ASSERT_EQ(planRealText(c.value).value_or("<refused>"), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlanRealText,
    ::testing::Values(RealCase{"Half", 0.5, "5e-001"}, RealCase{"Quarter", 0.25, "2.5e-001"},
                      RealCase{"TwelveAndAHalf", 12.5, "1.25e+001"}, RealCase{"Three", 3, "3.0e+000"},
                      RealCase{"Hundred", 100, "1.000e+002"}, RealCase{"Zero", 0, "0.0e+000"},
                      RealCase{"MinusTwoAndAHalf", -2.5, "-2.5e+000"},
                      RealCase{"MinusHundredTwentyThree", -123, "-1.230e+002"},
                      // Beyond 32 bits the digits are kept, not cut to one.
                      RealCase{"BeyondThirtyTwoBits", 1.23456e15, "1.23456e+015"},
                      RealCase{"LargestInt", 2147483647.0, "2.1474836470e+009"},
                      RealCase{"JustPastInt", 2147483648.0, "2.147483648e+009"}, RealCase{"Tiny", 1e-300, "1e-300"},
                      RealCase{"Huge", 1.5e300, "1.5e+300"}, RealCase{"Tenth", 0.1, "1e-001"},
                      RealCase{"SumOfTenths", 0.1 + 0.2, "3.0000000000000004e-001"},
                      RealCase{"Nano", 2.5e-9, "2.5e-009"}, RealCase{"Nan", std::nan(""), "<refused>"},
                      RealCase{"Infinity", std::numeric_limits<double>::infinity(), "<refused>"}),
    sondrx::test::ByName{});

// The comparison with the original is exact, not within a tolerance, so a text that is one digit
// short for some value fails here even if it looks right when printed.
TEST(PlanRealRoundTrip, EveryTextReadsBackTheSameDouble) {
  // A spread of awkward values: binary fractions, neighbours of powers of ten, denormals.
  std::vector<double> values = {1.0 / 3,
                                2.0 / 3,
                                1e-7 + 1e-22,
                                123456.789,
                                -0.000123456789,
                                4.9e-324,
                                std::numeric_limits<double>::max(),
                                std::nextafter(1.0, 2.0),
                                1e21,
                                9.999999999999999e22};
  // The exponent i % 200 - 100 runs from -100 to 99, and the factor grows with i, so the mantissas
  // differ from one cycle to the next. For i = 1 the value is about 1.618 times 2 to the power
  // -99.
  for (int i = 1; i < 2000; ++i) values.push_back(std::ldexp(1.0 + i * 0.61803398875, i % 200 - 100));
  for (double v : values) {
    std::string t = planRealText(v).value();
    double back = 0;
    // from_chars ignores the locale and rounds to the nearest double, so a mismatch below points
    // to the written text and not to the reading.
    auto r = std::from_chars(t.data(), t.data() + t.size(), back);
    ASSERT_EQ(r.ec, std::errc()) << t;
    EXPECT_EQ(back, v) << t;
    const std::size_t e = t.find('e');
    ASSERT_NE(e, std::string::npos) << t;
    // For "5e-001" the size is 6 and e is 1, which leaves 3 digits once the letter and the sign
    // are taken off.
    EXPECT_GE(t.size() - e - 2, 3u) << t;  // sign and three digits
  }
}

// The comma belongs between arguments of one call, so the count must start afresh at each
// beginCall. The empty pnlAddPane call between two calls with arguments would show a separator
// carried over.
TEST(PlanStringWriterCalls, ArgumentsAreSeparatedPerCall) {
  PlanStringWriter w;
  w.beginCall("pnlSetXScaleRange");
  w.symbolOffset("base", 1);
  w.integer(0);
  w.real(0.25);
  w.real(12.5);
  w.endCall();
  w.beginCall("pnlAddPane");
  w.endCall();
  w.beginCall("designFind");
  w.symbol("D3");
  // This string holds quotes, a newline and a backslash. Each must come out as a two-character
  // escape, so that the call stays on one line and the string ends where it should.
  w.string("a \"b\"\nc\\d");
  w.endCall();
  EXPECT_TRUE(w.ok());
  EXPECT_EQ(w.text(),
            "pnlSetXScaleRange(base+1, 0, 2.5e-001, 1.25e+001);\n"
            "pnlAddPane();\n"
            "designFind(D3, \"a \\\"b\\\"\\nc\\\\d\");\n");
}

TEST(PlanStringWriterCalls, StringsAndRealsReadBackThroughTheInterpreter) {
  // The closing parenthesis would end the call early if the quoting broke. The last two characters
  // are a backslash and the letter n, which must come back as two characters and not as a newline.
  const std::string odd = "x\"y\\z\nw ) showpage ( \\n";
  const double reals[] = {0.1 + 0.2, 1.23456e15, 2.5e-9};
  PlanStringWriter w;
  w.beginCall("list");
  w.string(odd);
  for (double r : reals) w.real(r);
  w.endCall();
  QILinitBuiltins();
  // The error text outlives a single call, so it is cleared first; the null check after the
  // evaluation then speaks for this text alone.
  QILclearError();
  QILobject* v = QILevalString(w.text());
  ASSERT_EQ(QILerrorText(), nullptr) << QILerrorText();
  ASSERT_TRUE(QILconsP(v)) << w.text();
  std::string back;
  ASSERT_TRUE(QILtextOf(QILcar(v), back));
  EXPECT_EQ(back, odd);
  // The string is argument 0 of the list, so the real at index i of the array sits at i + 1.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(QILrealValue(QILarg(v, i + 1)), reals[i]) << w.text();
}

TEST(PlanStringWriterCalls, NonFiniteRealFailsTheWriterWithAMessage) {
  QILclearError();
  PlanStringWriter w;
  w.beginCall("f");
  w.real(1);
  // The refused argument still takes its place in the call, as 0.0e+000. The text alone therefore
  // does not show the failure; a caller has to look at ok() or the error text.
  w.real(std::nan(""));
  w.endCall();
  EXPECT_FALSE(w.ok());
  ASSERT_NE(QILerrorText(), nullptr);
  // The call stays well-formed text.
  EXPECT_EQ(w.text(), "f(1.0e+000, 0.0e+000);\n");
}

TEST(PlanStringWriterCalls, NodesAreWrittenAsTheirReferenceText) {
  FakeFiles files;
  // The signal names hold an unbalanced parenthesis and a quote, characters that also have a
  // meaning in the plan's own syntax.
  files->files["/fake/amp.tr0"] = transient({"v(out", "q\"x"}, 1, 3);
  auto ds = std::make_unique<GdmDataSet>(0, 1);
  ds->openFile("/fake/amp.tr0", false);
  gdmNode* out = gdmFindNode("D0", "A1", "v(out");
  gdmNode* odd = gdmFindNode("D0", "A1", "q\"x");
  ASSERT_TRUE(out && odd);
  PlanStringWriter w;
  w.beginCall("pnlAddCurve");
  w.symbolOffset("base", 2);
  w.node(*out);
  w.node(*out->independentNode());
  w.node(*out, odd);
  w.integer(-1);
  w.endCall();
  EXPECT_TRUE(w.ok());
  // The expected text is built from the nodes' own reference functions, so this test ties the
  // writer to them and does not fix how a reference is spelled.
  EXPECT_EQ(w.text(), "pnlAddCurve(base+2, " + out->referenceText() + ", " + out->independentNode()->referenceText() +
                          ", " + out->referenceTextWith(odd) + ", -1);\n");
}

// Gives each test its own folder, named after the process and the test, so that runs side by side
// do not meet. Tests can then count the folder's entries to find left-over temporaries.
class PlanFileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("planwriter_" + std::to_string(::getpid()) + "_" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    QILclearError();
  }
  void TearDown() override {
    // One test takes write permission away from the folder. It is given back here because entries
    // cannot be removed from a folder its owner may not write to.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(dir);
  }
  // A missing file reads as an empty string, so comparing with non-empty text also proves that the
  // file exists.
  static std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Files in the folder other than the plans the test named: left-over temporaries.
  std::size_t entries() const {
    // Counts every entry, the plan included: a test with one plan expects 1, and a temporary left
    // behind would make it 2.
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
  }
  std::filesystem::path dir;
};

TEST_F(PlanFileWriterTest, WritesTheFileOnClose) {
  auto path = dir / "a.plan";
  {
    PlanFileWriter w(path.string());
    ASSERT_TRUE(w.isOpen());
    w.beginCall("pnlAddPane");
    w.endCall();
    EXPECT_FALSE(std::filesystem::exists(path));  // not in place until it is whole
    EXPECT_TRUE(w.close());
  }
  EXPECT_EQ(slurp(path), "pnlAddPane();\n");
  EXPECT_EQ(entries(), 1u);
  EXPECT_EQ(QILerrorText(), nullptr);
}

TEST_F(PlanFileWriterTest, FailedOpenSetsTheMessageAndWritesNothing) {
  // Without the write bit the folder can be listed and entered, but no file can be created in it.
  // The child process reports through its exit code, and giving up root there leaves the test
  // process as it was. Calls made on the writer after the failed open must do no harm, and close()
  // must fail with the same message.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Root writes anywhere: the writer runs in a child that gives root up.
  EXPECT_EXIT(
      {
        sondrx::test::dropRoot();
        PlanFileWriter w((dir / "a.plan").string());
        bool ok = !w.isOpen() && QILerrorText() && std::string(QILerrorText()) == kPlanCreateError;
        w.beginCall("f");
        w.integer(1);
        w.string("x");
        w.endCall();
        ok = ok && !w.close() && QILerrorText() && std::string(QILerrorText()) == kPlanCreateError;
        if (!ok)
          std::fprintf(stderr, "open: %d, error text: %s\n", w.isOpen(), QILerrorText() ? QILerrorText() : "none");
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "a.plan"));
}

// The writer does not create missing folders. This fails for root as well, so no child process is
// needed.
TEST_F(PlanFileWriterTest, MissingFolderIsACreateError) {
  PlanFileWriter w((dir / "no" / "such" / "a.plan").string());
  EXPECT_FALSE(w.isOpen());
  EXPECT_STREQ(QILerrorText(), kPlanCreateError);
}

TEST_F(PlanFileWriterTest, RefusedValueLeavesTheOldFile) {
  auto path = dir / "a.plan";
  { std::ofstream(path) << "old();\n"; }
  {
    PlanFileWriter w(path.string());
    w.beginCall("f");
    // Infinity has no plan text, so the whole file is given up: close() returns false, the old
    // content stays, and the temporary is gone.
    w.real(std::numeric_limits<double>::infinity());
    w.endCall();
    EXPECT_FALSE(w.close());
  }
  EXPECT_EQ(slurp(path), "old();\n");
  EXPECT_EQ(entries(), 1u);
  EXPECT_NE(QILerrorText(), nullptr);
}

TEST_F(PlanFileWriterTest, ReplacesAnOldFileKeepingItsPermissions) {
  auto path = dir / "a.plan";
  { std::ofstream(path) << "old();\n"; }
  ::chmod(path.c_str(), 0640);
  {
    PlanFileWriter w(path.string());
    w.beginCall("new");
    w.endCall();
  }  // destruction closes
  EXPECT_EQ(slurp(path), "new();\n");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits. A replacement made through a new file would have the mode
  // it was created with, so 0640 survives only if the writer carries it over.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(PlanFileWriterTest, AnExceptionDropsThePartialFile) {
  auto path = dir / "a.plan";
  { std::ofstream(path) << "old();\n"; }
  try {
    PlanFileWriter w(path.string());
    w.beginCall("half");
    // The writer is destroyed while the stack unwinds, with its call still open. Normal
    // destruction puts the file in place, as the test before this shows, so the destructor has to
    // tell the two cases apart.
    throw std::runtime_error("interrupted");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(slurp(path), "old();\n");
  EXPECT_EQ(entries(), 1u);
}

}  // namespace
