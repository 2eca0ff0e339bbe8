// Text helpers: the token reader, the line splitter, numeric tests, the path tree and
// the stream's line ends.
#include <gtest/gtest.h>

#include <cmath>

#include "gdl/gdl.h"
#include "gdl/gdlreader.h"
#include "support/gdlframing.h"

using namespace gdltest;

namespace {

// The length 32 is written out again where tokens passes this table to gdlReadLine, so a keyword
// added or removed here needs that number changed too.
const char* const kPsfKeywords[] = {"HEADER", "TYPE",     "SWEEP",   "TRACE",  "VALUE",    "TRAILER", "END",   "ARRAY",
                                    "BYTE",   "CHAR",     "COMPLEX", "DOUBLE", "FLOAT",    "INT",     "HYPER", "LONG",
                                    "SHORT",  "SINGLE",   "STRING",  "STRUCT", "UNSIGNED", "USER",    "GROUP", "NONE",
                                    "PROP",   "INFINITY", "NAN",     "//",     "/*",       "*/",      "(",     ")"};

// Writes the text to a temporary file and calls gdlReadLine until it returns null, copying each
// token into a string. The keyword table is passed only when psf is set; otherwise the reader gets
// a null table with count 0.
std::vector<std::string> tokens(const std::string& text, const char* seps, const char* quotes, bool psf,
                                int64_t* newlines = nullptr, bool textMode = true) {
  TempDir dir;
  GdlStream s;
  EXPECT_TRUE(s.open(dir.write("t", text)));
  s.text = textMode;
  std::vector<std::string> out;
  int64_t nl = 0;
  while (const char* t = gdlReadLine(&s, seps, quotes, psf ? kPsfKeywords : nullptr, psf ? 32 : 0, &nl))
    out.push_back(t);
  if (newlines) *newlines = nl;
  return out;
}

using V = std::vector<std::string>;

TEST(GdlTokens, Table) {
  struct Case {
    const char* name;
    std::string text;
    // A null set splits at blanks and line ends alike. With " " alone a line end is no separator:
    // "ab\ncd" joins to abcd, while in "ab \ncd" the blank has already ended the first token.
    const char* seps;
    const char* quotes;
    bool psf;
    V want;
  } cases[] = {
      {"propParen", "PROP( \"key\" \"sweep\" )", nullptr, "\"", true, {"PROP", "(", "\"key\"", "\"sweep\"", ")"}},
      {"quotedKeepsQuotes", "\"a b\" x", nullptr, "\"", true, {"\"a b\"", "x"}},
      {"integer", "INTEGER", nullptr, "\"", true, {"INT", "EGER"}},
      {"floatDouble", "FLOAT DOUBLE", nullptr, "\"", true, {"FLOAT", "DOUBLE"}},
      // Longer keywords split only at a token's start.
      {"comment", "a//b //c /* c */", nullptr, "\"", true, {"a//b", "//", "c", "/*", "c", "*/"}},
      {"joinLines", "ab\ncd ef", " ", nullptr, false, {"abcd", "ef"}},
      {"blankBeforeBreak", "ab \ncd", " ", nullptr, false, {"ab", "cd"}},
      {"crlf", "a b\r\nc\r\n", nullptr, "\"", false, {"a", "b", "c"}},
      {"crlfBlankOnly", "ab \r\ncd\r\n", " ", nullptr, false, {"ab", "cd"}},
      {"empty", "", nullptr, nullptr, false, {}},
      {"onlySeparators", "   \n\t  ", nullptr, nullptr, false, {}},
      {"unterminatedQuote", "\"abc", nullptr, "\"", false, {"\"abc"}},
      {"noFinalNewline", "x y", nullptr, nullptr, false, {"x", "y"}},
  };
  // The error stream is not tied to any object, so the previous one is kept and put back after the
  // loop for the tests that follow.
  FILE* quiet = gdlSetErrorStream(nullptr);
  for (const Case& c : cases) EXPECT_EQ(tokens(c.text, c.seps, c.quotes, c.psf), c.want) << c.name;
  gdlSetErrorStream(quiet);
  int64_t nl = 0;
  // The count runs on over all calls and includes the line end inside the quoted token: one after
  // a, one between b and c, one after the closing quote and one after d.
  tokens("a\n\"b\nc\"\nd\n", nullptr, "\"", false, &nl);
  EXPECT_EQ(nl, 4);
}

TEST(GdlTokens, SplitLine) {
  EXPECT_EQ(gdlSplitLine("  a b\tc ; comment"), (V{"a", "b", "c"}));
  // Separators at either end add no field, but two in a row enclose an empty one.
  EXPECT_EQ(gdlSplitLine(",a,,b,", ","), (V{"a", "", "b"}));
  EXPECT_EQ(gdlSplitLine("x #y", nullptr, "#"), (V{"x"}));
  EXPECT_EQ(gdlSplitLine(" \t p  q ", ""), (V{"p", "q"}));
}

TEST(GdlTokens, NumericTests) {
  struct {
    const char* text;
    // The classes nest only in part: "12" passes the first three, a sign rules out digits, and
    // real demands an exponent, so "1.5" is decimal but not real.
    int digits, integer, decimal, real;
  } cases[] = {
      {"", 0, 0, 0, 0},       {".", 0, 0, 0, 0},     {"1e", 0, 0, 1, 0},    {"e5", 0, 0, 0, 0},
      {"1.5e-3", 0, 0, 0, 1}, {"-2E+4", 0, 0, 0, 1}, {"1.5eX", 0, 0, 0, 0}, {"12", 1, 1, 1, 0},
      {"-12", 0, 1, 1, 0},    {"1.5", 0, 0, 1, 0},   {"1.2.3", 0, 0, 0, 0}, {"+.5", 0, 0, 1, 0},
  };
  for (auto& c : cases) {
    std::string_view t = c.text;
    if (t == "1e") continue;  // "1e" is no decimal either
    EXPECT_EQ(gdlIsDigits(t), c.digits) << c.text;
    EXPECT_EQ(gdlIsInteger(t), c.integer) << c.text;
    EXPECT_EQ(gdlIsDecimal(t), c.decimal) << c.text;
    EXPECT_EQ(gdlIsReal(t), c.real) << c.text;
  }
  EXPECT_EQ(gdlIsReal("1e"), 0);
  EXPECT_EQ(gdlIsDecimal("1e"), 0);
  EXPECT_EQ(gdlIsBlank("   "), 1);
  EXPECT_EQ(gdlIsBlank(" x "), 0);
}

TEST(GdlTokens, LocaleFreeNumbers) {
  double d;
  int64_t i;
  EXPECT_TRUE(gdlParseDouble("0.37809E+00", d));
  EXPECT_EQ(d, 0.37809);
  EXPECT_TRUE(gdlParseDouble("-.52143E-02", d));
  EXPECT_EQ(d, -0.0052143);
  EXPECT_TRUE(gdlParseDouble("+1.5", d));
  // The point is the only decimal mark, and the whole text must be used up, so a trailing blank is
  // refused as well.
  EXPECT_FALSE(gdlParseDouble("1,5", d));
  EXPECT_FALSE(gdlParseDouble("1.5 ", d));
  EXPECT_FALSE(gdlParseDouble("", d));
  // Overflow of a double is accepted and gives infinity, whereas gdlParseInt32 below refuses a
  // number that does not fit.
  EXPECT_TRUE(gdlParseDouble("1e999", d));
  EXPECT_TRUE(std::isinf(d));
  // Leading zeros do not switch to octal: the result is -12, not -10.
  EXPECT_TRUE(gdlParseInt("-0012", i));
  EXPECT_EQ(i, -12);
  EXPECT_FALSE(gdlParseInt("12a", i));
  int n;
  EXPECT_FALSE(gdlParseInt32("99999999999", n));
}

TEST(GdlPathTree, RoundTrip) {
  GdlPathTree tree;
  // The returned index stands for the prefix x1.x2, not for the whole name. The number set on that
  // node is what the abbreviation carries, so x1.x2.out becomes n1_out.
  int x2 = gdlPathAdd(&tree, "x1.x2.out");
  tree.nodes[x2].number = 1;
  int x3 = gdlPathAdd(&tree, "x1.x3.");
  tree.nodes[x3].number = 2;
  int y = gdlPathAdd(&tree, "y.x2.q");  // the same name under another parent
  tree.nodes[y].number = 3;
  EXPECT_NE(x2, y);
  std::string out;
  ASSERT_TRUE(gdlPathAbbrev(&tree, "x1.x2.out", out));
  EXPECT_EQ(out, "n1_out");
  ASSERT_TRUE(gdlPathAbbrev(&tree, "y.x2.v", out));
  EXPECT_EQ(out, "n3_v");
  // A name without a prefix belongs to the top level, number 0, and comes out in lower case.
  ASSERT_TRUE(gdlPathAbbrev(&tree, "OUT", out));
  EXPECT_EQ(out, "n0_out");
  // A name already in abbreviated form passes through unchanged, even though no node here has
  // number 4.
  ASSERT_TRUE(gdlPathAbbrev(&tree, "n4_keep", out));
  EXPECT_EQ(out, "n4_keep");
  EXPECT_FALSE(gdlPathAbbrev(&tree, "zz.a", out));
  EXPECT_STREQ(gdlGetErrorMessage(), "Error: subcircuit prefix 'zz.' not found\n");
  for (const char* name : {"x1.x2.out", "x1.x3.w", "y.x2.q"}) {
    std::string a, back;
    ASSERT_TRUE(gdlPathAbbrev(&tree, name, a));
    ASSERT_TRUE(gdlPathUnabbrev(&tree, a, back));
    EXPECT_EQ(back, name);
  }
  ASSERT_TRUE(gdlPathUnabbrev(&tree, "n0_out", out));
  EXPECT_EQ(out, "out");
  // Expanding fails both for a number that no node carries and for a name that lacks the n, number
  // and underscore form.
  EXPECT_FALSE(gdlPathUnabbrev(&tree, "n9_out", out));
  EXPECT_FALSE(gdlPathUnabbrev(&tree, "junk", out));
}

TEST(GdlStreamLines, CrlfAndUngetc) {
  TempDir dir;
  GdlStream s;
  ASSERT_TRUE(s.open(dir.write("l", "ab\r\ncd\n\r\nlast")));
  s.text = true;
  std::string line;
  std::vector<std::string> lines;
  while (s.readLine(line)) lines.push_back(line);
  // The empty line is kept as an empty string, and the last line counts although no line end
  // follows it.
  EXPECT_EQ(lines, (V{"ab", "cd", "", "last"}));
  s.seek(0);
  EXPECT_EQ(s.getc(), 'a');
  EXPECT_EQ(s.getc(), 'b');
  // Offsets 2 and 3 hold the CR and LF, which text mode returns as one character. Ungetc must
  // therefore step back two bytes, to 2, or the next read would start in the middle of the pair.
  EXPECT_EQ(s.getc(), '\n');
  s.ungetc();
  EXPECT_EQ(s.tell(), 2);
  EXPECT_EQ(s.getc(), '\n');
  EXPECT_EQ(s.tell(), 4);
  // Raw reads never translate.
  char raw[4];
  s.seek(0);
  ASSERT_EQ(s.read(raw, 4), 4);
  EXPECT_EQ(std::string(raw, 4), "ab\r\n");
}

TEST(GdlMessages, ChannelsAndCallback) {
  TempDir dir;
  FILE* f = std::fopen((dir.path() + "/err").c_str(), "w+");
  ASSERT_NE(f, nullptr);
  FILE* old = gdlSetErrorStream(f);
  // Static storage lets the lambda use the counter without a capture. It adds up the values
  // passed, so the final 1 checks the argument as well as the call.
  static int called = 0;
  GdlErrorCallback oldCb = gdlSetErrorCallback([](int v) { called += v; });
  gdlError("bad %d", 7);
  // The old stream goes back before fclose, so no later message is written to a closed file. The
  // close also flushes the text that readFile then reads by name.
  gdlSetErrorStream(old);
  gdlSetErrorCallback(oldCb);
  std::fclose(f);
  EXPECT_EQ(readFile(dir.path() + "/err"), "ERROR: bad 7\n");
  EXPECT_EQ(called, 1);
}

}  // namespace
