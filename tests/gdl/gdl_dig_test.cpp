// Digital vector files: header keywords, bit items, sweep tables and float loads.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gdl/gdl.h"
#include "support/digwriter.h"
#include "support/gdlframing.h"
#include "support/param_names.h"

using namespace gdltest;

namespace {

// A failed open leaves the vectors empty and fills only status and error. Otherwise names, marks
// and y share one index, which is the item number less one because item 0 is the sweep variable.
struct Loaded {
  int status = 0;
  std::string error;
  std::vector<std::string> names;
  std::vector<int> marks;
  std::vector<double> x;
  std::vector<std::vector<float>> y;
};

// Opens a file with the format left to recognition (-1), then collects the bit items, the time
// axis and all signals in one load call. The object is closed before returning, so the result
// holds only copies.
Loaded loadAll(const std::string& path) {
  Loaded r;
  GdlObject* o = gdlOpen(path.c_str(), -1, 0, &r.status);
  // Taken straight after the open, because a file with a bad data line still opens and its message
  // is the one the tests look for. The later read at the end fills in only when this one is empty.
  r.error = gdlGetErrorMessage();
  if (!o) return r;
  for (size_t i = 1; i < o->items.size(); ++i) {
    r.names.push_back(gdlItemName(o, static_cast<int>(i)));
    r.marks.push_back(o->items[i].mark);
  }
  GdlSweepTable t;
  if (gdlGetSweepTable(o, t)) {
    r.x = t.data[0];
    std::vector<int> items;
    for (int i = 1; i < static_cast<int>(o->items.size()); ++i) items.push_back(i);
    std::vector<GdlSignalValues> v(items.size());
    if (gdlLoadSignalsByIndex(o, items.data(), v.data(), static_cast<int>(items.size())))
      for (auto& s : v) r.y.push_back(s.values[0]);
  }
  if (r.error.empty()) r.error = gdlGetErrorMessage();
  gdlClose(o);
  return r;
}

// NaN never equals itself, so a plain vector comparison would fail on every x or z bit. Here two
// NaNs in the same place count as equal.
bool same(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
  return true;
}

const std::string kDemo =
    "; demo\n"
    "radix 1 4 3\n"
    "io i o i\n"
    "vname a b[3:0] c<2:0>\n"
    "tunit ns\n"
    "0 1 a 7\n"
    "10 0 3 0\n"
    "20 1 f x\n";

TEST(DigDemo, BitsBecomeItemsAndNumbers) {
  TempDir dir;
  Loaded r = loadAll(dir.write("d.vec", kDemo));
  ASSERT_EQ(r.status, GDL_STATUS_OK) << r.error;
  EXPECT_EQ(r.names, (std::vector<std::string>{"a", "b3", "b2", "b1", "b0", "c2", "c1", "c0"}));
  // Each bit carries the mark of its column: the i columns a and c give 106, the o column b gives
  // 104.
  EXPECT_EQ(r.marks, (std::vector<int>{106, 104, 104, 104, 104, 106, 106, 106}));
  EXPECT_EQ(r.x, (std::vector<double>{0, 1e-8, 2e-8}));
  // The widths 1 + 4 + 3 give 8 items. Each list in want follows one bit down the three rows, so
  // b3 takes the top bits of a, 3 and f: 1, 0, 1.
  ASSERT_EQ(r.y.size(), 8u);
  // b goes 1010, 0011, 1111; c goes 111, 000, xxx.
  std::vector<std::vector<float>> want = {{1, 0, 1}, {1, 0, 1},   {0, 0, 1},   {1, 1, 1},
                                          {0, 1, 1}, {1, 0, NAN}, {1, 0, NAN}, {1, 0, NAN}};
  for (size_t s = 0; s < 8; ++s) EXPECT_TRUE(same(r.y[s], want[s])) << r.names[s];
}

DigDoc demoDoc() {
  DigDoc d;
  // The u column takes up a digit in each row but yields no items, so 13 bits become 12 signals.
  // In "0a71F" the 1 belongs to spare and F to h.
  d.columns = {{1, 'i', "clk"}, {4, 'o', "d[[0:3]]"}, {3, 'b', "q(2:0)"}, {1, 'u', "spare"}, {4, 'i', "h<7:4>"}};
  d.extra = {"enable ~clk 0 0 7 0 0"};
  d.rows = {{0, "0a71F"}, {5, "1x00c"}, {12.5, "0f5zE"}};
  return d;
}

TEST(DigLayouts, TheSameDataInEveryLayoutReadsTheSame) {
  TempDir dir;
  Loaded plain = loadAll(dir.write("p.vec", writeDig(demoDoc())));
  ASSERT_EQ(plain.status, GDL_STATUS_OK) << plain.error;
  // Double brackets keep a bracket pair in the bit names, while the other range forms append the
  // bare number. The first index of the range is the highest bit, also when the range ascends, so
  // d[0] is the top bit of a.
  EXPECT_EQ(plain.names, (std::vector<std::string>{"clk", "d[0]", "d[1]", "d[2]", "d[3]", "q2", "q1", "q0", "h7", "h6",
                                                   "h5", "h4"}));
  EXPECT_EQ(plain.x, (std::vector<double>{0, 5e-9, 12.5e-9}));
  // Hex digits decode in either case: F is 1111, E is 1110.
  EXPECT_TRUE(same(plain.y[8], {1, 1, 1}));
  // h4 is the lowest bit of F, c and E: 1, 0, 0.
  EXPECT_TRUE(same(plain.y[11], {1, 0, 0}));
  EXPECT_TRUE(same(plain.y[1], {1, NAN, 1}));  // x fills the whole column
  EXPECT_TRUE(same(plain.y[5], {1, 0, 1}));    // 7, 0, 5 in octal
  EXPECT_TRUE(same(plain.y[0], {0, 1, 0}));
  for (const auto& layout : digLayouts()) {
    Loaded r = loadAll(dir.write("v.vec", writeDig(demoDoc(), layout)));
    ASSERT_EQ(r.status, GDL_STATUS_OK) << layout.name << ": " << r.error;
    EXPECT_EQ(r.names, plain.names) << layout.name;
    EXPECT_EQ(r.x, plain.x) << layout.name;
    // A fatal check, because the loop below indexes plain.y with positions from r.y.
    ASSERT_EQ(r.y.size(), plain.y.size());
    for (size_t s = 0; s < r.y.size(); ++s) EXPECT_TRUE(same(r.y[s], plain.y[s])) << layout.name << " " << s;
  }
}

TEST(DigTimes, PeriodAndSkippedTimeColumn) {
  TempDir dir;
  DigDoc d;
  d.columns = {{1, 'i', "a"}};
  // With a period the time is the row number times the period: 0, 10 and 20 ns. The times 99, 7
  // and 3 in the rows are ignored, so their falling order does no harm.
  d.period = 10;
  d.rows = {{99, "0"}, {7, "1"}, {3, "0"}};
  Loaded r = loadAll(dir.write("p.vec", writeDig(d)));
  ASSERT_EQ(r.status, GDL_STATUS_OK) << r.error;
  EXPECT_EQ(r.x, (std::vector<double>{0, 1e-8, 2e-8}));
  d.tskip = true;
  Loaded s = loadAll(dir.write("s.vec", writeDig(d)));
  ASSERT_EQ(s.status, GDL_STATUS_OK) << s.error;
  EXPECT_EQ(s.x, r.x);
  EXPECT_TRUE(same(s.y[0], {0, 1, 0}));
  // A period of 0 is no period: the time column is read.
  Loaded z = loadAll(dir.write("z.vec", "radix 1\nperiod 0\n4 1\n8 0\n"));
  ASSERT_EQ(z.status, GDL_STATUS_OK) << z.error;
  // Without a tunit line times count in nanoseconds.
  EXPECT_EQ(z.x, (std::vector<double>{4e-9, 8e-9}));
}

TEST(DigLines, ALineLongerThanAThousandCharacters) {
  TempDir dir;
  std::string radix = "radix", names = "vname", row = "0 ";
  for (int i = 0; i < 600; ++i) {
    radix += " 1";
    names += " sig" + std::to_string(i);
    row += (i % 3 == 0) ? "1" : "0";
  }
  Loaded r = loadAll(dir.write("l.vec", radix + "\n" + names + "\n" + row + "\n"));
  ASSERT_EQ(r.status, GDL_STATUS_OK) << r.error;
  ASSERT_EQ(r.names.size(), 600u);
  EXPECT_EQ(r.names[599], "sig599");
  // 597 is a multiple of 3 and so was written as 1; its neighbour 598 was not.
  EXPECT_TRUE(same(r.y[597], {1}));
  EXPECT_TRUE(same(r.y[598], {0}));
}

std::string manyColumns(int n) {
  std::string s = "radix";
  for (int i = 0; i < n; ++i) s += " 1";
  return s + "\n";
}

struct ErrorCase {
  const char* name;
  std::string text;
  const char* error;
};

class DigErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(DigErrorTest, RefusesWithItsMessage) {
  const ErrorCase& c = GetParam();
  TempDir dir;
  int status = 0;
  // The format is named instead of recognised, so that a text without its opening radix line still
  // reaches the vector reader and gets that reader's message.
  GdlObject* o = gdlOpen(dir.write("e.vec", c.text).c_str(), GDL_FMT_VEC, 0, &status);
  EXPECT_EQ(o, nullptr);
  EXPECT_EQ(status, GDL_STATUS_BAD_DATA);
  EXPECT_NE(std::string(gdlGetErrorMessage()).find(c.error), std::string::npos) << gdlGetErrorMessage();
  // The check for null above does not stop the test, so an object opened against expectation is
  // still released.
  if (o) gdlClose(o);
}

// Each text breaks one header rule. For example, b[2:0] spans 3 bits under a 4-bit column, the
// mask digit 9 does not fit a 3-bit column, and the bidirectional column p has no enable line to
// control it.
INSTANTIATE_TEST_SUITE_P(
    Cases, DigErrorTest,
    ::testing::Values(ErrorCase{"notFirst", "io i\nradix 1\n", "first line must be radix"},
                      ErrorCase{"radixTwo", "radix 1 2\n", "radix 2 is not supported"},
                      ErrorCase{"noColumns", "radix\n", "no radix has been defined"},
                      ErrorCase{"secondRadix", "radix 1\nradix 1\n", "only one radix line"},
                      ErrorCase{"ioCount", "radix 1 1\nio i\n", "no. of io mismatches"},
                      ErrorCase{"ioTooMany", "radix 1\nio i o\n", "no. of ios exceeds"},
                      ErrorCase{"namesCount", "radix 1 1\nvname a\n", "no. of signals mismatches"},
                      ErrorCase{"notInRadix", "radix 4\nvname b[2:0]\n", "not in radix 4 notation"},
                      ErrorCase{"noRange", "radix 3\nvname b\n", "not in radix 3 notation"},
                      ErrorCase{"badDoubleBracket", "radix 4\nvname d[[0:3]x\n", "illegal bus name"},
                      ErrorCase{"period", "radix 1\nperiod ten\n", "illegal period value ten"},
                      ErrorCase{"vil", "radix 1\nvil high 1\n", "illegal vil value high"},
                      ErrorCase{"outMessage", "radix 1\nout z 1\n", "illegal outz value z"},
                      ErrorCase{"mask", "radix 1 3\nvih 1.5 1 9\n", "illegal mask"},
                      ErrorCase{"maskTooLong", "radix 1\nvih 1.5 1 1\n", "too many items at mask"},
                      ErrorCase{"biputWithoutEnable", "radix 1 1\nio b i\nvname p q\n", "biput signal p"},
                      ErrorCase{"unknownEnable", "radix 1\nenable zz 1\n", "control signal zz"},
                      ErrorCase{"tooManyColumns", manyColumns(1025), "exceeds 1024"}),
    sondrx::test::ByName{});

struct DataCase {
  const char* name;
  std::string rows;
  size_t points;  // sound points before the fault
  const char* error;
};

class DigDataTest : public ::testing::TestWithParam<DataCase> {};

// A fault in a data line is milder than one in the header: the open still succeeds, the points
// read so far stay, and the message tells what stopped the reading.
TEST_P(DigDataTest, KeepsThePointsBeforeABadLine) {
  const DataCase& c = GetParam();
  TempDir dir;
  Loaded r = loadAll(dir.write("d.vec", "radix 1 3\n" + c.rows));
  ASSERT_EQ(r.status, GDL_STATUS_OK) << r.error;
  EXPECT_EQ(r.x.size(), c.points);
  EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
  // The items come from the radix line, 1 + 3 bits, so all four signals are there even when no
  // point was sound.
  ASSERT_EQ(r.y.size(), 4u);
  EXPECT_EQ(r.y[0].size(), c.points);
}

INSTANTIATE_TEST_SUITE_P(Cases, DigDataTest,
                         ::testing::Values(DataCase{"octalEight", "0 1 7\n1 0 8\n", 1, "illegal bus value 8"},
                                           DataCase{"badTime", "0 1 7\nt 0 1\n", 1, "illegal data at line 3"},
                                           DataCase{"tooMany", "0 1 7 1\n", 0, "too many items"},
                                           DataCase{"tooFew", "0 1 7\n1 0\n", 1, "doesn't match"},
                                           DataCase{"fine", "0 1 7\n1 0 0 ; a comment\n", 2, ""}),
                         sondrx::test::ByName{});

// Cuts a sound file at every length. Each piece must either be refused with a message or open with
// no more points than the whole file.
TEST(DigTruncation, EveryCutOpensOrFailsCleanly) {
  TempDir dir;
  std::string full = writeDig(demoDoc());
  Loaded whole = loadAll(dir.write("w.vec", full));
  ASSERT_EQ(whole.status, GDL_STATUS_OK);
  for (size_t cut = 0; cut < full.size(); ++cut) {
    Loaded r = loadAll(dir.write("t.vec", full.substr(0, cut)));
    if (r.status != GDL_STATUS_OK) {
      EXPECT_FALSE(r.error.empty()) << cut;
      continue;
    }
    ASSERT_LE(r.x.size(), whole.x.size()) << cut;
    // The last point is left out of the comparison, as the cut may run through its line. Earlier
    // points must match the whole file.
    for (size_t s = 0; s < r.y.size() && s < whole.y.size(); ++s)
      for (size_t i = 0; i + 1 < r.x.size(); ++i) EXPECT_TRUE(same({r.y[s][i]}, {whole.y[s][i]})) << cut;
  }
}

TEST(DigBlocks, ReadDataStoresEveryPoint) {
  TempDir dir;
  GdlObject* o = gdlOpen(dir.write("b.vec", kDemo).c_str(), -1, 0, nullptr);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(gdlReadData(o), 3);
  EXPECT_EQ(o->items[0].total, 3);
  EXPECT_EQ(o->items[2].total, 3);
  // Bits are stored as characters, and offsets gives each point's place in data1. Item 2 is b3,
  // whose first value is the top bit of a, 1010.
  EXPECT_EQ(o->data1[static_cast<size_t>(o->items[2].offsets[0])], '1');
  EXPECT_EQ(gdlReadData(o), 3);  // read again from the start, not appended
  EXPECT_EQ(o->items[0].total, 3);
  std::vector<int64_t> indexes;
  std::vector<double> sweeps, signals;
  std::vector<double> x, b2;
  // Hands out one stored point per call and returns something other than 1 when none is left. The
  // signals exclude the sweep variable, so b2 is signal 2 although it is item 3.
  while (gdlGetData(o, indexes, sweeps, signals) == 1) {
    x.push_back(sweeps[0]);
    b2.push_back(signals[2]);
  }
  EXPECT_EQ(x, (std::vector<double>{0, 1e-8, 2e-8}));
  EXPECT_EQ(b2, (std::vector<double>{0, 0, 1}));
  gdlClose(o);
}

}  // namespace
