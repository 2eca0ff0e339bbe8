// Value Change Dump files: declarations, sweep tables and float loads.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "gdl/gdl.h"
#include "gdl/gdlvcd.h"
#include "support/corpus.h"
#include "support/gdlframing.h"
#include "support/param_names.h"
#include "support/vcdwriter.h"

using namespace gdltest;

namespace {

struct Loaded {
  int status = 0;
  std::string error;
  int signals = 0;
  std::vector<std::string> names;
  std::vector<double> x;
  std::vector<std::vector<float>> y;  // per signal item
};

// Opens a file and loads every signal in one batch.
Loaded loadAll(const std::string& path) {
  Loaded r;
  GdlObject* o = gdlOpen(path.c_str(), -1, 0, &r.status);
  r.error = gdlGetErrorMessage();
  if (!o) return r;
  r.signals = o->signalCount;
  for (size_t i = 0; i < o->items.size(); ++i) r.names.push_back(gdlItemName(o, static_cast<int>(i)));
  GdlSweepTable t;
  if (gdlGetSweepTable(o, t) && !t.data.empty()) r.x = t.data[0];
  std::vector<int> items;
  for (int i = o->sweepCount; i < static_cast<int>(o->items.size()); ++i) items.push_back(i);
  std::vector<GdlSignalValues> v(items.size());
  if (!items.empty() && gdlLoadSignalsByIndex(o, items.data(), v.data(), static_cast<int>(items.size())))
    for (auto& s : v) r.y.push_back(s.values.empty() ? std::vector<float>() : s.values[0]);
  r.error = gdlGetErrorMessage();
  gdlClose(o);
  return r;
}

int indexOf(const Loaded& r, const std::string& name) {
  for (size_t i = 0; i < r.names.size(); ++i)
    if (r.names[i] == name) return static_cast<int>(i) - 1;  // signal slot (item 0 is time)
  return -1;
}

bool sameFloats(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
  return true;
}

void expectSame(const Loaded& a, const Loaded& b, const std::string& what) {
  EXPECT_EQ(a.status, b.status) << what;
  EXPECT_EQ(a.names, b.names) << what;
  EXPECT_EQ(a.x, b.x) << what;
  ASSERT_EQ(a.y.size(), b.y.size()) << what;
  for (size_t s = 0; s < a.y.size(); ++s)
    EXPECT_TRUE(sameFloats(a.y[s], b.y[s])) << what << " signal " << a.names[s + 1];
}

std::string corpus(const char* name) { return sondrx::test::corpusPath(std::string("vcd/") + name); }

#define NEED_CORPUS() SONDRX_NEED_CORPUS("vcd")

// ---- real files --------------------------------------------------------------------------

struct ValueCheck {
  const char* signal;
  size_t point;
  double value;  // NaN: unknown
};

struct CorpusCase {
  const char* file;
  int signals;
  size_t points;
  double lastTime;
  std::vector<ValueCheck> values;
};

class VcdCorpusTest : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(VcdCorpusTest, OpensAndLoadsWhatTheFileHolds) {
  NEED_CORPUS();
  const CorpusCase& c = GetParam();
  Loaded r = loadAll(corpus(c.file));
  ASSERT_EQ(r.status, GDL_STATUS_OK) << r.error;
  EXPECT_EQ(r.signals, c.signals);
  ASSERT_EQ(r.x.size(), c.points);
  EXPECT_EQ(r.x[0], 0.0);
  EXPECT_NEAR(r.x.back(), c.lastTime, c.lastTime * 1e-12);
  ASSERT_EQ(r.y.size(), static_cast<size_t>(c.signals));
  for (const auto& v : c.values) {
    int s = indexOf(r, v.signal);
    ASSERT_GE(s, 0) << v.signal;
    ASSERT_LT(v.point, r.y[s].size());
    if (std::isnan(v.value))
      EXPECT_TRUE(std::isnan(r.y[s][v.point])) << v.signal << " at " << v.point;
    else
      EXPECT_FLOAT_EQ(r.y[s][v.point], static_cast<float>(v.value)) << v.signal << " at " << v.point;
  }
}

const double kX = NAN;

// Values read from the files' text by hand.
INSTANTIATE_TEST_SUITE_P(
    Files, VcdCorpusTest,
    ::testing::Values(
        // #5 comes first, so a time 0 leads; operand1 becomes 0x80000001 at #35.
        CorpusCase{"ffdiv_32bit_tb.vcd",
                   126,
                   1261,
                   6.3e-6,
                   {{"ffdiv_32bit_tb.clk", 0, 0},
                    {"ffdiv_32bit_tb.operand1[31:0]", 6, 0},
                    {"ffdiv_32bit_tb.operand1[31:0]", 7, 2147483649.0},
                    {"ffdiv_32bit_tb.op1", 0, 0}}},
        // Time unit 1 s; cpu_tag starts b1xxx... (unknown), then 2^24 at #12.
        CorpusCase{"CPU.vcd",
                   274,
                   405,
                   10075.0,
                   {{"testbench.CPU.dcache.dcache_sram.Hit.cpu_tag[24:0]", 0, kX},
                    {"testbench.CPU.dcache.dcache_sram.Hit.cpu_tag[24:0]", 1, 16777216.0}}},
        // No $scope; ranges without a blank; 1 fs unit.
        CorpusCase{"alu.vcd",
                   25,
                   51,
                   5e-10,
                   {{"op1[31:0]", 0, 2147482236.0}, {"instance.op1[31:0]", 0, 2147482236.0}, {"cin", 0, 1}}},
        // Names with parentheses; one code shared by nine clocks.
        CorpusCase{"vlt_dump.vcd",
                   736,
                   57,
                   5.6e-8,
                   {{"TOP.makerchip.top.CPU_Dmem_value_a5(13)[31:0]", 0, 0},
                    {"TOP.clk", 0, 1},
                    {"TOP.makerchip.top.pseudo_rand.clk", 0, 1},
                    {"TOP.clk", 1, 0}}},
        // A $comment block in the header; 1 ps unit.
        CorpusCase{"processor.vcd",
                   245,
                   1600,
                   7.995e-6,
                   {{"tb_processor.clk", 0, 0},
                    {"tb_processor.clk", 1, 1},
                    {"tb_processor.uut.clk", 1, 1},
                    {"tb_processor.rst", 0, 1}}},
        // Variables declared twice under the same names keep one item each.
        CorpusCase{"dump.vcd", 1348, 180, 5.01e-6, {{"rf_bench.read1data[15]", 1, 0}}},
        // Escaped identifiers with / . [ ] inside.
        CorpusCase{"vivado_surfer_test.vcd",
                   323,
                   34,
                   8.5e-11,
                   {{"dut.\\hero_exilzcu102_i/i_pulp/inst/i_bound/i_bound/i_noc_top/gen_noc_x[1].gen_noc_y[0]."
                     "i_router/i_req_floo_router/gen_input[4].gen_virt_input[0].i_route_select/xy_id_i[x][2:0]",
                     0, 1}}}),
    sondrx::test::NamedBy<&CorpusCase::file>{});

// A parallel scan in small chunks gives the same results as one pass.
TEST(VcdScan, ChunkedScanMatchesOnePass) {
  NEED_CORPUS();
  for (const char* f : {"CPU.vcd", "dump.vcd", "processor.vcd", "ffdiv_32bit_tb.vcd", "vlt_dump.vcd"}) {
    gdlVcdSetScan(int64_t(1) << 40, 1);
    Loaded one = loadAll(corpus(f));
    gdlVcdSetScan(997, 8);
    Loaded many = loadAll(corpus(f));
    gdlVcdSetScan(0, 0);
    expectSame(one, many, f);
  }
}

// Cut copies of real files: the chunked scan gives what one pass gives, and the points
// kept are the whole file's (its last kept point included unless the cut is invisible).
TEST(VcdScan, CutCopiesReadTheSameInChunks) {
  NEED_CORPUS();
  TempDir dir;
  for (const char* f : {"CPU.vcd", "processor.vcd", "ffdiv_32bit_tb.vcd"}) {
    std::string full = readFile(corpus(f));
    gdlVcdSetScan(int64_t(1) << 40, 1);
    Loaded whole = loadAll(corpus(f));
    for (int k = 1; k < 16; ++k) {
      size_t cut = full.size() * k / 16 + k;  // inside lines, as often as not
      std::string path = dir.write("cut.vcd", full.substr(0, cut));
      gdlVcdSetScan(int64_t(1) << 40, 1);
      Loaded one = loadAll(path);
      gdlVcdSetScan(997, 8);
      Loaded many = loadAll(path);
      gdlVcdSetScan(0, 0);
      std::string what = std::string(f) + " cut at " + std::to_string(cut);
      expectSame(one, many, what);
      EXPECT_EQ(one.error, many.error) << what;
      ASSERT_LE(one.x.size(), whole.x.size()) << what;
      for (size_t i = 0; i < one.x.size(); ++i) EXPECT_EQ(one.x[i], whole.x[i]) << what;
      if (one.y.size() != whole.y.size()) continue;  // cut inside the declarations
      for (size_t s = 0; s + 1 < one.y.size(); ++s)
        for (size_t i = 0; i + 1 < one.x.size(); ++i)
          ASSERT_TRUE(sameFloats({one.y[s][i]}, {whole.y[s][i]})) << what << " " << one.names[s + 1] << " at " << i;
    }
  }
  gdlVcdSetScan(0, 0);
}

// Changes whose code is on the next line, and "$comment" blocks over several lines: chunks
// that start inside them are scanned again from the state the chunk before ends in.
TEST(VcdScan, ChunksStartingInsideAChangeOrABlock) {
  TempDir dir;
  std::string text = "$timescale 1ns $end $var wire 8 % d [7:0] $end $var real 64 & r $end $enddefinitions $end\n";
  for (int t = 0; t < 300; ++t) {
    text += "#" + std::to_string(t * 3) + "\nb" + std::to_string(t % 2) + "1\n%\nr" + std::to_string(t) + ".5\n&\n";
    if (t % 7 == 0) text += "$comment\n#99999\nb11111111 %\n$end\n";
  }
  std::string path = dir.write("c.vcd", text);
  gdlVcdSetScan(int64_t(1) << 40, 1);
  Loaded one = loadAll(path);
  ASSERT_EQ(one.x.size(), 300u);
  EXPECT_FLOAT_EQ(one.y[0][1], 3.0f);
  EXPECT_FLOAT_EQ(one.y[1][299], 299.5f);
  for (int chunk : {5, 13, 64, 333}) {
    gdlVcdSetScan(chunk, 8);
    Loaded many = loadAll(path);
    expectSame(one, many, "chunks of " + std::to_string(chunk));
  }
  gdlVcdSetScan(0, 0);
}

// ---- written files -----------------------------------------------------------------------

VcdDoc demoDoc() {
  VcdDoc d;
  d.vars = {{{"top"}, "wire", 1, "!", "clk", ""},
            {{"top"}, "wire", 4, "%", "data", "[3:0]"},
            {{"top"}, "real", 64, "&", "vr", ""},
            {{"top", "u0"}, "reg", 8, "#a", "bus", "[7:0]"},
            {{"other", "u0"}, "reg", 8, "#a", "bus", "[7:0]"},  // shares the code
            {{}, "integer", 32, "(", "count", ""}};
  d.steps = {{0, {{0, "0"}, {1, "0000"}, {2, "0.5"}, {3, "x"}, {5, "0"}}},
             {5, {{0, "1"}, {1, "101"}, {3, "11111111"}}},
             {10, {{0, "0"}, {2, "-1.25e3"}, {1, "x1"}}},
             {15, {{0, "1"}, {5, "101010"}, {3, "z"}}},
             {4294967306ull, {{0, "0"}, {1, "1111"}}}};
  return d;
}

TEST(VcdDemo, TheSameDataInEveryLayoutReadsTheSame) {
  TempDir dir;
  Loaded plain = loadAll(dir.write("plain.vcd", writeVcd(demoDoc())));
  ASSERT_EQ(plain.status, GDL_STATUS_OK) << plain.error;
  EXPECT_EQ(plain.names, (std::vector<std::string>{"time", "top.clk", "top.data[3:0]", "top.vr", "top.u0.bus[7:0]",
                                                   "other.u0.bus[7:0]", "count"}));
  ASSERT_EQ(plain.x, (std::vector<double>{0, 5e-9, 1e-8, 1.5e-8, 4294967306e-9}));
  EXPECT_TRUE(sameFloats(plain.y[0], {0, 1, 0, 1, 0}));
  EXPECT_TRUE(sameFloats(plain.y[1], {0, 5, NAN, NAN, 15}));  // x1 is padded with x
  EXPECT_TRUE(sameFloats(plain.y[2], {0.5f, 0.5f, -1250.0f, -1250.0f, -1250.0f}));
  EXPECT_TRUE(sameFloats(plain.y[3], {NAN, 255, 255, NAN, NAN}));
  EXPECT_TRUE(sameFloats(plain.y[4], plain.y[3]));  // same code, other scope
  EXPECT_TRUE(sameFloats(plain.y[5], {0, 0, 0, 42, 42}));
  for (const auto& layout : vcdLayouts()) {
    for (int chunks : {0, 1}) {
      gdlVcdSetScan(chunks ? 7 : 0, chunks ? 8 : 0);
      Loaded r = loadAll(dir.write("v.vcd", writeVcd(demoDoc(), layout)));
      gdlVcdSetScan(0, 0);
      expectSame(plain, r, std::string(layout.name) + (chunks ? " in chunks" : ""));
    }
  }
}

struct EdgeCase {
  const char* name;
  std::string text;
  int status;
  std::vector<double> x;
  std::vector<float> first;  // the first signal's values
  const char* error;         // part of the error text, or ""
};

class VcdEdgeTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(VcdEdgeTest, Reads) {
  const EdgeCase& c = GetParam();
  TempDir dir;
  std::string path = dir.write("e.vcd", c.text);
  // One pass, and chunks so small that every line starts one: the result never changes.
  for (int chunk : {0, 1, 2, 5, 11}) {
    SCOPED_TRACE(chunk ? "chunks of " + std::to_string(chunk) : std::string("one pass"));
    gdlVcdSetScan(chunk ? chunk : int64_t(1) << 40, chunk ? 8 : 1);
    Loaded r = loadAll(path);
    gdlVcdSetScan(0, 0);
    EXPECT_EQ(r.status, c.status) << r.error;
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    if (*c.error == '\0') {
      EXPECT_EQ(r.error, "");
    }
    if (c.status != GDL_STATUS_OK) continue;
    ASSERT_EQ(r.x.size(), c.x.size());
    for (size_t i = 0; i < c.x.size(); ++i) EXPECT_DOUBLE_EQ(r.x[i], c.x[i]);
    ASSERT_FALSE(r.y.empty());
    EXPECT_TRUE(sameFloats(r.y[0], c.first));
  }
}

const std::string kHead = "$timescale 1ns $end $var wire 5 ! v $end $enddefinitions $end\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, VcdEdgeTest,
    ::testing::Values(
        EdgeCase{"tenPs",
                 "$timescale 10ps $end $var wire 1 ! a $end $enddefinitions $end #0 1! #3 0!",
                 1,
                 {0, 3e-11},
                 {1, 0},
                 ""},
        EdgeCase{"tenPsTwoWords",
                 "$timescale 10 ps $end $var wire 1 ! a $end $enddefinitions $end #0 1! #3 0!",
                 1,
                 {0, 3e-11},
                 {1, 0},
                 ""},
        EdgeCase{"unknownUnit",
                 "$timescale 1 parsec $end $var wire 1 ! a $end $enddefinitions $end #2 1!",
                 1,
                 {0, 2},
                 {NAN, 1},
                 ""},
        EdgeCase{"timescaleWithoutDigits",
                 "$timescale ns $end $var wire 1 ! a $end $enddefinitions $end",
                 2,
                 {},
                 {},
                 "timescale"},
        EdgeCase{"busPadding",
                 kHead + "#0 b101 ! #1 bx1 ! #2 bz1 ! #3 b1 !",
                 1,
                 {0, 1e-9, 2e-9, 3e-9},
                 {5, NAN, NAN, 1},
                 ""},
        EdgeCase{"firstMarkerLate", kHead + "b1 ! #5 b10 ! #6\n", 1, {0, 5e-9, 6e-9}, {1, 2, 2}, ""},
        EdgeCase{"noMarkers", kHead + "b11 !", 1, {0}, {3}, ""}, EdgeCase{"noChanges", kHead, 1, {}, {}, ""},
        EdgeCase{"valueTooLong", kHead + "#0 b111111 ! #1 b1 !", 1, {0, 1e-9}, {NAN, 1}, "bits in bus"},
        EdgeCase{"undeclaredCode", kHead + "#0 b1 ? b10 ! #1 1?", 1, {0, 1e-9}, {2, 2}, "Signal ? is not defined"},
        EdgeCase{"malformedTime", kHead + "#0 b1 ! #1 b10 ! #1x b11 ! #3", 1, {0, 1e-9}, {1, 2}, "Malformed file"},
        // A "$" keyword whose $end never comes ends the body inside the block of changes of
        // its time point: the points before it stay, and the text says so.
        EdgeCase{"unterminatedComment", kHead + "#0 b1 !\n#1 b11 !\n$comment #2 b10 !", 1, {0}, {1}, "no $end"},
        EdgeCase{"dollarWithoutEnd",
                 "$timescale 1ps $end\n$scope module m $end\n$var wire 1 $ a $end\n$upscope $end\n"
                 "$enddefinitions $end\n#0\n1$\n#10\n1\n$\n#20\n0$\n#30\n",
                 1,
                 {0},
                 {1},
                 "$ near line 10 has no $end"},
        // A body cut inside a block of changes drops that block's time point.
        EdgeCase{"cutInsideAChange", kHead + "#0\nb1 !\n#1\nb10 !\n#2\nb11\n", 1, {0, 1e-9}, {1, 2}, "ends inside"},
        EdgeCase{"cutInsideTheLastTimeMark", kHead + "#0\nb1 !\n#10\nb10 !\n#2", 1, {0, 1e-8}, {1, 2}, "time mark"},
        EdgeCase{
            "lastTimeMarkWithItsLineEnd", kHead + "#0\nb1 !\n#10\nb10 !\n#20\n", 1, {0, 1e-8, 2e-8}, {1, 2, 2}, ""},
        EdgeCase{"cutAfterAValue", kHead + "#0\nb1 !\n#1\nb10 !\n#2\n1", 1, {0, 1e-9}, {1, 2}, "ends inside"},
        EdgeCase{"cutInsideDumpvars", kHead + "#0\n$dumpvars\nb1 !\n", 1, {}, {}, "ends inside"},
        EdgeCase{"cutInsideInitialDump", kHead + "$dumpvars\nb1 !\n", 1, {}, {}, "ends inside"},
        EdgeCase{"dumpoffWithRealNaN",
                 "$var real 64 ! r $end $enddefinitions $end\n#0\nr1.5 !\n#4\n$dumpoff\nrNaN !\n$end\n#6\n$dumpon\n"
                 "r2 !\n$end\n",
                 1,
                 {0, 4, 6},
                 {1.5, NAN, 2},
                 ""},
        // Changes before the first marker are the values at the first point; a change at
        // that point itself wins.
        EdgeCase{"dumpvarsBeforeFirstMarker",
                 "$timescale 1ps $end\n$scope module m $end\n$var wire 1 ! a $end\n$upscope $end\n"
                 "$enddefinitions $end\n$dumpvars\n0!\n$end\n#0\n1!\n#5\n",
                 1,
                 {0, 5e-12},
                 {1, 1},
                 ""},
        EdgeCase{"bareChangesBeforeFirstMarker", kHead + "b1 !\nb10 !\n#0\nb11 !\n#1\n", 1, {0, 1e-9}, {3, 3}, ""},
        EdgeCase{"firstMarkerValuesStayWithoutOverride",
                 kHead + "$dumpvars\nb1 !\n$end\n#0\n#1\nb10 !\n",
                 1,
                 {0, 1e-9},
                 {1, 2},
                 ""},
        EdgeCase{"bodyComment", kHead + "#0 b1 ! $comment\n#1 b10 !\n$end #2 b11 !", 1, {0, 2e-9}, {1, 3}, ""},
        EdgeCase{"stringChangeSkipsItsCode", kHead + "#0 b1 ! shello ! #1 b10 !", 1, {0, 1e-9}, {1, 2}, ""},
        EdgeCase{"sixtyFourBitTimes",
                 kHead + "#0 b1 ! #18446744073709551615 b10 !",
                 1,
                 {0, 18446744073709551615.0 * 1e-9},
                 {1, 2},
                 ""},
        EdgeCase{
            "timeBeyondSixtyFourBits", kHead + "#0 b1 ! #18446744073709551616 b10 !", 1, {0}, {1}, "Malformed file"},
        EdgeCase{"noVar", "$timescale 1ns $end $enddefinitions $end #0", 2, {}, {}, "No signal"},
        // A variable of width 0 has no value; its changes leave it unknown.
        EdgeCase{"sizeZero", "$var wire 0 ! a $end $enddefinitions $end #0 b0 ! #1 1!", 1, {0, 1}, {NAN, NAN}, ""},
        EdgeCase{"negativeSize", "$var wire -1 ! a $end $enddefinitions $end", 2, {}, {}, "Illegal size"},
        EdgeCase{"hugeSize", "$var wire 99999999999 ! a $end $enddefinitions $end", 2, {}, {}, "Illegal size"},
        EdgeCase{"headerCutInItsOnlyVar", "$timescale 1ns $end $var wire 1 ! a", 2, {}, {}, "not completed"},
        // Cut before $enddefinitions: the declared signals, no points, and a message.
        EdgeCase{"headerCut",
                 "$timescale 1ns $end $var wire 1 ! a $end $var wire 1 \" b",
                 1,
                 {},
                 {},
                 "ends before $enddefinitions"},
        // A scope without a name adds nothing to the path.
        EdgeCase{"emptyScopeName",
                 "$scope module $end $var wire 1 ! tck $end $upscope $end $enddefinitions $end #0 1!",
                 1,
                 {0},
                 {1},
                 ""},
        EdgeCase{"bodyStartsWithAChange", "$var wire 1 ! a $end\n1!\n#5 0!\n", 1, {0, 5}, {1, 0}, ""},
        EdgeCase{"crlf",
                 "$timescale 1ns $end\r\n$var wire 1 ! a $end\r\n$enddefinitions $end\r\n#0\r\n1!\r\n#2\r\n0!",
                 1,
                 {0, 2e-9},
                 {1, 0},
                 ""},
        EdgeCase{"variableNamedTime",
                 "$timescale 1ns $end $var real 64 ! time $end $enddefinitions $end #0 r1.5 ! #1 r2 !",
                 1,
                 {0, 1e-9},
                 {1.5, 2},
                 ""},
        EdgeCase{"noFinalNewline", kHead + "#0 b1 ! #1 b10 !", 1, {0, 1e-9}, {1, 2}, ""}),
    sondrx::test::ByName{});

// A value longer than the read buffer is read whole.
TEST(VcdLoads, AValueOfMillionsOfBits) {
  TempDir dir;
  std::string text = "$var wire 6000000 ! wide $end $enddefinitions $end\n#0 b" + std::string(6000000, '0') +
                     " !\n#1 b101 !\n#2 b" + std::string(5999999, '0') + "x !\n";
  Loaded r = loadAll(dir.write("w.vcd", text));
  ASSERT_EQ(r.status, GDL_STATUS_OK) << r.error;
  ASSERT_EQ(r.y.size(), 1u);
  EXPECT_TRUE(sameFloats(r.y[0], {0, 5, NAN}));
}

TEST(VcdScopes, SameNameUnderDifferentParentsStaysApart) {
  TempDir dir;
  std::string text =
      "$scope module a $end $scope module u0 $end $var wire 1 ! x $end $upscope $end $upscope $end "
      "$scope module b $end $scope module u0 $end $var wire 1 \" x $end $upscope $end $upscope $end "
      "$enddefinitions $end #0 1! 0\" #1 0! 1\"";
  GdlObject* o = gdlOpen(dir.write("s.vcd", text).c_str(), -1, 0, nullptr);
  ASSERT_NE(o, nullptr) << gdlGetErrorMessage();
  ASSERT_EQ(o->signalCount, 2);
  EXPECT_STREQ(gdlItemName(o, 1), "a.u0.x");
  EXPECT_STREQ(gdlItemName(o, 2), "b.u0.x");
  EXPECT_EQ(gdlGetSigName(o, 1), "b.u0.x");
  GdlSignalValues v;
  ASSERT_EQ(gdlLoadSignal(o, "b.u0.x", v), 1);
  EXPECT_TRUE(sameFloats(v.values[0], {0, 1}));
  gdlClose(o);
}

// A header of many declarations, longer than one block of the read-ahead count: codes
// shared near by and far off, codes beyond the direct table (long or not ASCII), and names
// declared twice in their scope. Each name keeps its first declaration and each code its
// values, as they were declared.
TEST(VcdHeader, ManyDeclarationsWithSharedCodesAndRepeatedNamesReadAsDeclared) {
  std::string text = "$timescale 1ns $end\n$scope module top $end\n";
  std::vector<std::string> codes;                     // distinct, in their order
  std::vector<std::string> names;                     // items, in their order
  std::vector<size_t> codeOfName;                     // per item
  std::vector<std::pair<std::string, size_t>> scope;  // this scope's names and codes
  const int kVars = 40000, kScope = 37;
  const int near[] = {1, 3, 7, 8, 9, 50};
  for (int i = 0; i < kVars; ++i) {
    if (i % kScope == 0) {
      text += (i ? "$upscope $end\n" : "") + std::string("$scope module u") + std::to_string(i / kScope) + " $end\n";
      scope.clear();
    }
    std::string code;
    size_t number = codes.size();
    if (i % 13 == 12) {
      number = codeOfName[names.size() - std::min<size_t>(names.size(), near[i % 6])];
      code = codes[number];
    } else if (i % 500 == 499) {
      code = i % 1000 == 999 ? "\xc3\xa9" + std::to_string(i) : "long" + std::to_string(i);
    } else {
      for (size_t k = codes.size();; k /= 94) {
        code += static_cast<char>('!' + k % 94);
        if (k < 94) break;
      }
    }
    if (number == codes.size()) codes.push_back(code);
    std::string leaf = "s" + std::to_string(i);
    if (i % 17 == 16 && scope.size() > 2) leaf = scope[scope.size() - 2].first;  // declared before
    text += "$var wire 1 " + code + " " + leaf + " $end\n";
    bool known = false;
    for (auto& [n, c] : scope) known = known || n == leaf;
    if (!known) {
      scope.emplace_back(leaf, number);
      names.push_back("top.u" + std::to_string(i / kScope) + "." + leaf);
      codeOfName.push_back(number);
    }
  }
  text += "$upscope $end\n$upscope $end\n$enddefinitions $end\n#0\n";
  for (size_t k = 0; k < codes.size(); ++k) text += (k % 2 ? "1" : "0") + codes[k] + "\n";
  text += "#1\n";
  for (size_t k = 0; k < codes.size(); ++k) text += (k % 2 ? "0" : "1") + codes[k] + "\n";
  ASSERT_GT(text.size(), size_t{1} << 20);
  TempDir dir;
  Loaded r = loadAll(dir.write("many.vcd", text));
  ASSERT_EQ(r.status, GDL_STATUS_OK) << r.error;
  ASSERT_EQ(r.names.size(), names.size() + 1);
  EXPECT_EQ(r.names[0], "time");
  ASSERT_EQ(r.y.size(), names.size());
  for (size_t s = 0; s < names.size(); ++s) {
    ASSERT_EQ(r.names[s + 1], names[s]) << "item " << s + 1;
    float first = codeOfName[s] % 2 ? 1.0f : 0.0f;
    ASSERT_TRUE(sameFloats(r.y[s], {first, 1 - first})) << names[s];
  }
}

TEST(VcdLoads, ReopenedObjectLoadsTheSameAndFollowsAGrowingFile) {
  TempDir dir;
  std::string path = dir.write("g.vcd", kHead + "#0 b1 !\n#1 b10 !\n");
  GdlObject* o = gdlOpen(path.c_str(), -1, 0, nullptr);
  ASSERT_NE(o, nullptr);
  GdlSweepTable t;
  ASSERT_EQ(gdlGetSweepTable(o, t), 1);
  gdlCloseFile(o);
  // The simulator appends while the file is shown: loads stay within the sweep table.
  writeFile(path, kHead + "#0 b1 !\n#1 b10 !\n#2 b11 !\n");
  GdlSignalValues v;
  ASSERT_EQ(gdlLoadSignalByIndex(o, 1, v), 1);
  EXPECT_TRUE(sameFloats(v.values[0], {1, 2}));
  ASSERT_EQ(gdlGetSweepTable(o, t), 1);
  EXPECT_EQ(t.counts[0], 3);
  ASSERT_EQ(gdlLoadSignalByIndex(o, 1, v), 1);
  EXPECT_TRUE(sameFloats(v.values[0], {1, 2, 3}));
  // And a file cut short leaves the points it no longer has unknown.
  writeFile(path, kHead + "#0 b1 !\n");
  ASSERT_EQ(gdlLoadSignalByIndex(o, 1, v), 1);
  EXPECT_TRUE(sameFloats(v.values[0], {1, NAN, NAN}));
  gdlClose(o);
}

// Cut at every line end and inside tokens: never a crash; what opens keeps the points the
// cut file still holds, at the whole file's times, with its values (the last point may
// still be partial when the cut falls between two whole changes).
TEST(VcdTruncation, EveryCutOpensOrFailsCleanly) {
  TempDir dir;
  std::string full = writeVcd(demoDoc());
  Loaded whole = loadAll(dir.write("w.vcd", full));
  ASSERT_EQ(whole.status, GDL_STATUS_OK);
  for (size_t cut = 0; cut < full.size(); ++cut) {
    Loaded r = loadAll(dir.write("t.vcd", full.substr(0, cut)));
    if (r.status != GDL_STATUS_OK) {
      EXPECT_TRUE(r.status == GDL_STATUS_BAD_DATA || r.status == GDL_STATUS_EMPTY_FILE ||
                  r.status == GDL_STATUS_UNKNOWN)
          << cut;
      EXPECT_FALSE(r.error.empty()) << cut;
      continue;
    }
    ASSERT_LE(r.x.size(), whole.x.size()) << cut;
    for (size_t i = 0; i < r.x.size(); ++i) EXPECT_EQ(r.x[i], whole.x[i]) << cut;
    if (r.y.size() < whole.y.size()) {
      // Cut inside the declarations: the signals declared before the cut, no points.
      EXPECT_NE(r.error.find("ends before $enddefinitions"), std::string::npos) << cut << ": " << r.error;
      EXPECT_TRUE(r.x.empty()) << cut;
      for (size_t s = 0; s < r.names.size(); ++s) EXPECT_EQ(r.names[s], whole.names[s]) << cut;
      continue;
    }
    ASSERT_EQ(r.y.size(), whole.y.size()) << cut;
    for (size_t s = 0; s < r.y.size(); ++s) {
      ASSERT_EQ(r.y[s].size(), r.x.size());
      for (size_t i = 0; i + 1 < r.x.size(); ++i)
        EXPECT_TRUE(r.y[s][i] == whole.y[s][i] || (std::isnan(r.y[s][i]) && std::isnan(whole.y[s][i])))
            << "cut " << cut << " signal " << s << " point " << i;
    }
  }
}

TEST(VcdLoads, RefusesTheSweepVariableAndUnknownItems) {
  TempDir dir;
  GdlObject* o = gdlOpen(dir.write("r.vcd", writeVcd(demoDoc())).c_str(), -1, 0, nullptr);
  ASSERT_NE(o, nullptr);
  GdlSignalValues v;
  EXPECT_EQ(gdlLoadSignalByIndex(o, 0, v), 0);
  EXPECT_EQ(gdlLoadSignalByIndex(o, 99, v), 0);
  EXPECT_EQ(gdlLoadSignal(o, "top.nothing", v), 0);
  gdlClose(o);
}

}  // namespace

namespace {

// Recognition reads 256 bytes; a dump whose opening $comment is longer is still a dump.
TEST(VcdRecognition, ALongOpeningCommentIsReadToItsEnd) {
  TempDir dir;
  std::string words;
  while (words.size() < 3000) words += "written by a simulator of some kind ";
  std::string body = "$timescale 1ns $end $var wire 1 ! a $end $enddefinitions $end #0 1! #1 0!\n";
  Loaded r = loadAll(dir.write("long.vcd", "\n  $comment " + words + "$end\n" + body));
  ASSERT_EQ(r.status, GDL_STATUS_OK) << r.error;
  EXPECT_EQ(r.x, (std::vector<double>{0, 1e-9}));
  EXPECT_EQ(r.names, (std::vector<std::string>{"time", "a"}));
  // The same file with another first word, or with no $end in reach, is no dump.
  for (const std::string& text :
       {"$notes " + words + "$end\n" + body, "$comment " + words + std::string(70000, 'x') + " $end\n" + body}) {
    int status = 0;
    GdlObject* o = gdlOpen(dir.write("other.txt", text).c_str(), -1, 0, &status);
    EXPECT_EQ(o, nullptr);
    EXPECT_EQ(status, GDL_STATUS_UNKNOWN);
    gdlClose(o);
  }
}

}  // namespace
