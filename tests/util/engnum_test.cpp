/*
 * Pins down how numbers with engineering suffixes are read and how doubles are printed. One
 * parameterized test runs over three tables of texts: with suffixes, plain and refused. Separate
 * tests cover the suffix lookup, the strict parsers and the formatters. A fixture repeats some of
 * this under a locale with a decimal comma and sets the C locale again afterwards.
 */
#include "util/engnum.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "support/param_names.h"
#include "support/process.h"

namespace {

// One text and what must come of it. Status 1 means it was read; for status 0 the test expects a
// result of 0 and looks at neither value nor used.
struct NumberCase {
  const char* text;
  int status;
  double value;
  std::size_t used;  // length of the number before any suffix
};

// googletest finds this function by argument-dependent lookup and shows the text in a failure,
// instead of the raw bytes of the struct.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ConvTextToNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ConvTextToNumber, ReadsValueAndStatus) {
  const NumberCase c = GetParam();
  // Both start at values no case expects, so an output that was left unwritten shows up.
  int status = -1;
  std::size_t used = 99;
  const double v = convTextToNumber(c.text, status, &used);
  EXPECT_EQ(status, c.status);
  if (c.status) {
    // Scaling by a suffix may round in the last place, so the comparison allows a few units there.
    EXPECT_DOUBLE_EQ(v, c.value);
    EXPECT_EQ(used, c.used);
  } else {
    EXPECT_EQ(v, 0.0);
  }
}

// Letter case makes no difference, so 3M is 0.003 like 3m, and a million needs meg or x. Letters
// after a known suffix are ignored: 10kHz reads as 10000. Longer suffixes must win over shorter
// ones: 5mil is 5 times 25.4e-6, or 1.27e-4, not 0.005, and 2ft is 2 times 0.305, or 0.61, while
// 1fa falls back to f. db leaves the number unscaled.
INSTANTIATE_TEST_SUITE_P(
    Suffixes, ConvTextToNumber,
    ::testing::Values(NumberCase{"10t", 1, 10e12, 2}, NumberCase{"2T", 1, 2e12, 1}, NumberCase{"3g", 1, 3e9, 1},
                      NumberCase{"3G", 1, 3e9, 1}, NumberCase{"3meg", 1, 3e6, 1}, NumberCase{"3MEG", 1, 3e6, 1},
                      NumberCase{"3megohm", 1, 3e6, 1}, NumberCase{"4x", 1, 4e6, 1}, NumberCase{"10k", 1, 10000, 2},
                      NumberCase{"10K", 1, 10000, 2}, NumberCase{"10kHz", 1, 10000, 2}, NumberCase{"3m", 1, 0.003, 1},
                      NumberCase{"3M", 1, 0.003, 1}, NumberCase{"3ms", 1, 0.003, 1}, NumberCase{"5mil", 1, 1.27e-4, 1},
                      NumberCase{"5MILS", 1, 1.27e-4, 1}, NumberCase{"2.5u", 1, 2.5e-6, 3},
                      NumberCase{"4.7U", 1, 4.7e-6, 3}, NumberCase{"7n", 1, 7e-9, 1}, NumberCase{"7p", 1, 7e-12, 1},
                      NumberCase{"1f", 1, 1e-15, 1}, NumberCase{"1fa", 1, 1e-15, 1}, NumberCase{"2ft", 1, 0.61, 1},
                      NumberCase{"2FT", 1, 0.61, 1}, NumberCase{"3db", 1, 3, 1}, NumberCase{"-6dB", 1, -6, 2}),
    sondrx::test::ByField<&NumberCase::text>{});

// After an exponent a suffix no longer scales: 1e3k stays 1000 and 1e+2x stays 100. Blanks around
// the text are accepted but not counted in used, so 10k between blanks still gives 2.
INSTANTIATE_TEST_SUITE_P(PlainNumbers, ConvTextToNumber,
                         ::testing::Values(NumberCase{"1.5", 1, 1.5, 3}, NumberCase{"-5", 1, -5, 2},
                                           NumberCase{".5", 1, 0.5, 2}, NumberCase{"0.1", 1, 0.1, 3},
                                           NumberCase{"1e3", 1, 1000, 3}, NumberCase{"1e3k", 1, 1000, 3},
                                           NumberCase{"2.5e-3", 1, 2.5e-3, 6}, NumberCase{"+4", 1, 4, 2},
                                           NumberCase{"  10k ", 1, 10000, 2}, NumberCase{"1e+2x", 1, 100, 4}),
                         sondrx::test::ByField<&NumberCase::text>{});

// An exponent needs a small e, so 1E3 is refused although 1e3 is read. A d counts only as part of
// db, and a blank may not separate the number from its suffix.
INSTANTIATE_TEST_SUITE_P(
    BadTexts, ConvTextToNumber,
    ::testing::Values(NumberCase{"3d", 0, 0, 0}, NumberCase{"3dx", 0, 0, 0}, NumberCase{"1.5.2", 0, 0, 0},
                      NumberCase{"--5", 0, 0, 0}, NumberCase{"", 0, 0, 0}, NumberCase{"k", 0, 0, 0},
                      NumberCase{"-", 0, 0, 0}, NumberCase{".", 0, 0, 0}, NumberCase{"5-", 0, 0, 0},
                      NumberCase{"1e", 0, 0, 0}, NumberCase{"1E3", 0, 0, 0}, NumberCase{"abc", 0, 0, 0},
                      NumberCase{"1e3e4", 0, 0, 0}, NumberCase{"1+2+3", 0, 0, 0}, NumberCase{"1 k", 0, 0, 0},
                      NumberCase{"7q", 0, 0, 0}, NumberCase{"inf", 0, 0, 0}, NumberCase{"nan", 0, 0, 0}),
    sondrx::test::ByField<&NumberCase::text>{});

TEST(ConvSuffixScale, RefusesWhatIsNoSuffix) {
  int s = -1;
  // A refused suffix gives scale 0 together with status 0, and the empty text counts as refused
  // too.
  EXPECT_EQ(convSuffixScale("", s), 0.0);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(convSuffixScale("z", s), 0.0);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(convSuffixScale("Meg", s), 1e6);
  EXPECT_EQ(s, 1);
}

// A locale with a decimal comma must change neither reading nor printing.
class CommaLocale : public ::testing::Test {
 protected:
  // Tries the installed locales first and a freshly compiled one second. If neither works, active_
  // stays false and the test skips itself.
  void SetUp() override {
    if (tryLocales()) return;
    // Not installed: compile one into a private folder (needs only localedef).
    const std::string dir = ::testing::TempDir() + "sondrx-locales-" + std::to_string(::getpid());
    // With an error code the call does not throw, so a folder that cannot be made does not abort
    // the set-up.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // A missing localedef gives -1 and a failing one its own status, so only 0 leads to a second
    // try.
    if (sondrx::test::runQuietly({"localedef", "-i", "de_DE", "-f", "UTF-8", dir + "/de_DE.UTF-8"}) == 0) {
      ::setenv("LOCPATH", dir.c_str(), 1);
      // glibc's setlocale looks in the folder named by LOCPATH, so a name that was not found
      // before can be found now.
      tryLocales();
    }
  }
  // Leaves the first locale that qualifies in force for the process and records that in active_.
  // Otherwise it goes back to the C locale, because one that failed the comma check would still be
  // set.
  bool tryLocales() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
      if (std::setlocale(LC_ALL, name)) {
        // Only a locale that really writes a decimal comma proves anything.
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 2.5);
        if (std::string(buf) == "2,5") return active_ = true;
      }
    }
    std::setlocale(LC_ALL, "C");
    return false;
  }
  // The locale belongs to the whole process, so tests that run later would inherit it.
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
  bool active_ = false;
};

TEST_F(CommaLocale, NumbersReadAndPrintWithAFullStop) {
  if (!active_) GTEST_SKIP() << "no locale with a decimal comma installed";
  int s = 0;
  EXPECT_DOUBLE_EQ(convTextToNumber("2.5u", s), 2.5e-6);
  EXPECT_EQ(s, 1);
  // Even in this locale the comma is no decimal sign, so the text is refused rather than read as
  // 2.
  convTextToNumber("2,5u", s);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(formatDoubleG(2.5), "2.5");
  EXPECT_EQ(formatDouble(0.1), "0.1");
  double d = 0;
  EXPECT_TRUE(parseDouble("1.25", d));
  EXPECT_EQ(d, 1.25);
}

struct FormatCase {
  double value;
  const char* g;
};

// %g keeps six significant digits: 123456 is printed whole, while 1234567 becomes 1.23457e+06.
TEST(FormatDouble, GMatchesPrintfAndShortestRoundTrips) {
  const FormatCase cases[] = {{0, "0"},
                              {1, "1"},
                              {-2.5, "-2.5"},
                              {0.1, "0.1"},
                              {1e6, "1e+06"},
                              {123456, "123456"},
                              {1234567, "1.23457e+06"},
                              {1e-5, "1e-05"},
                              {0.0001, "0.0001"},
                              {3.14159265, "3.14159"},
                              {1e100, "1e+100"}};
  for (const auto& c : cases) {
    EXPECT_EQ(formatDoubleG(c.value), c.g) << c.value;
    char buf[64];
    // The library's own %g output is compared too, which ties the function to printf and not just
    // to the table.
    std::snprintf(buf, sizeof buf, "%g", c.value);
    EXPECT_EQ(formatDoubleG(c.value), buf);
  }
  // These values include ones that six digits cannot hold, such as 1/3. They must come back
  // exactly equal, so the comparison has no tolerance.
  for (double v : {0.1, 1.0 / 3, 2.2250738585072014e-308, 1e300, -7.25e-9}) {
    double back = 0;
    ASSERT_TRUE(parseDouble(formatDouble(v), back)) << formatDouble(v);
    EXPECT_EQ(back, v);
  }
  // Infinity and NaN can be printed, although convTextToNumber refuses both words.
  EXPECT_EQ(formatDoubleG(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(formatDoubleG(std::nan("")), "nan");
}

TEST(ParseNumbers, WholeTokenOnly) {
  double d = 0;
  long long i = 0;
  EXPECT_TRUE(parseDouble("-1.5e3", d));
  EXPECT_EQ(d, -1500);
  // Unlike convTextToNumber, parseDouble accepts neither trailing letters nor a leading blank.
  EXPECT_FALSE(parseDouble("1.5x", d));
  EXPECT_FALSE(parseDouble(" 1", d));
  EXPECT_FALSE(parseDouble("+-1", d));
  EXPECT_FALSE(parseDouble("", d));
  EXPECT_TRUE(parseInt("+42", i));
  EXPECT_EQ(i, 42);
  EXPECT_FALSE(parseInt("42.0", i));
  // The number is beyond the range of long long, about 9.2e18, and must be refused rather than
  // clamped or wrapped.
  EXPECT_FALSE(parseInt("99999999999999999999", i));
}

}  // namespace
