// Binary sweep waveform files (GDL_FMT_NW): header items, outer sweeps, steps and changes,
// both byte orders, records of any size, damaged and cut files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gdl/gdl.h"
#include "gdl/gdlreader.h"
#include "support/param_names.h"
#include "support/swwriter.h"

using namespace gdltest;

namespace {

struct Opened {
  int status = 0;
  std::string error;
  GdlObject* obj = nullptr;
  GdlAllSignals all;
  int readAll = 0;
};

// Opens the bytes as a file (format recognised from the content) and reads it whole.
Opened openAndRead(const TempDir& dir, const std::string& bytes) {
  Opened o;
  std::string path = dir.write("f.nw0", bytes);
  o.obj = gdlOpen(path.c_str(), -1, 0, &o.status);
  o.error = gdlGetErrorMessage();
  if (o.obj) {
    EXPECT_EQ(o.obj->format, GDL_FMT_NW);
    o.readAll = gdlReadAllSignals(o.obj, o.all);
    o.error = gdlGetErrorMessage();
  }
  return o;
}

std::vector<std::string> itemNames(GdlObject* obj) {
  std::vector<std::string> names;
  for (size_t i = 0; i < obj->items.size(); ++i) names.push_back(gdlItemName(obj, static_cast<int>(i)));
  return names;
}

SwHeader twoSignals() {
  SwHeader h;
  h.signals = {{1, 1, "out"}, {1, 2, "in"}};
  return h;
}

// The smallest file: 141 bytes of body.
SwBytes minimal(bool big) {
  SwBytes b(big);
  swHeader(b, twoSignals());  // 0 S O P T, 16 "TIME", 24 16 zeros and the date, 56 "demo", 64 and 79 signals, 93 end
  EXPECT_EQ(b.size(), 97u);
  b.absTime(0.0);                    // 97
  b.stepAll(0.0f, 2, {0.5f, 1.0f});  // 109: every signal at time 0
  b.change(1, 1e-9f, 0.7f);          // 125: "out" at 0 + 1e-9
  b.endSweep();                      // 137
  EXPECT_EQ(b.size(), 141u);
  return b;
}

TEST(SwRead, MinimalFile) {
  std::string file = swFrame(minimal(false));
  EXPECT_EQ(file.substr(0, 8), std::string("\x09\0\0\0\x8d\0\0\0", 8));
  TempDir dir;
  Opened o = openAndRead(dir, file);
  ASSERT_NE(o.obj, nullptr) << o.error;
  GdlObject* obj = o.obj;
  EXPECT_EQ(obj->mode & GDL_SWAPPED, 0);
  EXPECT_EQ(obj->signalCount, 2);
  EXPECT_EQ(obj->sweepCount, 1);
  EXPECT_EQ(obj->outerCount, 1);
  EXPECT_EQ(obj->paramCount, 0);
  EXPECT_EQ(obj->analysis, 1);
  EXPECT_EQ(obj->date, "2024-01-01");
  EXPECT_EQ(obj->title, "demo");
  EXPECT_EQ(itemNames(obj), (std::vector<std::string>{"TIME", "out", "in"}));
  EXPECT_EQ(obj->items[0].kind, GDL_KIND_DOUBLE);
  EXPECT_EQ(obj->items[1].kind, GDL_KIND_FLOAT);
  EXPECT_EQ(obj->items[2].prefix, 2);
  ASSERT_EQ(o.readAll, 1);
  EXPECT_FALSE(o.all.sharedTimes);
  EXPECT_EQ(o.all.values[0][0], (std::vector<float>{0.5f, 0.7f}));
  EXPECT_EQ(o.all.times[0][0], (std::vector<double>{0.0, double(1e-9f)}));
  EXPECT_EQ(o.all.values[1][0], (std::vector<float>{1.0f}));
  EXPECT_EQ(o.all.times[1][0], (std::vector<double>{0.0}));
  EXPECT_EQ(o.all.counts[0][0], 2);
  EXPECT_TRUE(o.all.params.empty());
  // No blocks and no shared table: the file is read whole.
  EXPECT_EQ(gdlReadData(obj), -1);
  GdlSweepTable table;
  EXPECT_EQ(gdlGetSweepTable(obj, table), 0);
  // Closed and reopened, the same again.
  gdlCloseFile(obj);
  GdlAllSignals again;
  ASSERT_EQ(gdlReadAllSignals(obj, again), 1);
  EXPECT_EQ(again.values, o.all.values);
  EXPECT_EQ(again.times, o.all.times);
  gdlClose(obj);
}

// The same data in both byte orders and in records of any size reads alike.
TEST(SwRead, EveryVariantReadsAlike) {
  TempDir dir;
  Opened base = openAndRead(dir, swFrame(minimal(false)));
  ASSERT_EQ(base.readAll, 1);
  for (bool big : {false, true})
    for (size_t rec : {0, 1, 3, 8, 13, 64, 100}) {
      SCOPED_TRACE(std::string(big ? "BE" : "LE") + " records of " + std::to_string(rec));
      Opened o = openAndRead(dir, swFrame(minimal(big), rec));
      ASSERT_NE(o.obj, nullptr) << o.error;
      EXPECT_EQ((o.obj->mode & GDL_SWAPPED) != 0, big);
      EXPECT_EQ(itemNames(o.obj), itemNames(base.obj));
      EXPECT_EQ(o.all.values, base.all.values);
      EXPECT_EQ(o.all.times, base.all.times);
      EXPECT_EQ(o.all.counts, base.all.counts);
      gdlClose(o.obj);
    }
  gdlClose(base.obj);
}

// Two outer sweeps of three parameters; big-endian, so the 8-byte times are reversed too.
TEST(SwRead, OuterSweepsWithParameters) {
  for (bool big : {false, true}) {
    SwHeader h;
    h.outer = 2;
    h.params = {"temp", "vdd", "corner"};
    h.signals = {{1, 5, "a"}, {8, 6, "b"}, {1, 7, "c"}};
    SwBytes b(big);
    swHeader(b, h);
    b.f32(25).f32(1.8f).f32(0);  // sweep 1 parameters
    b.absTime(1.0);
    b.stepPairs(0, {{5, 1}, {7, 3}});  // v = 2 of 3 signals: only a and c
    b.change(6, 1e-9f, 2);             // b at 1 + 1e-9, kept in double
    b.endSweep();
    b.f32(85).f32(1.6f).f32(1);  // sweep 2: the time goes on from where it was
    b.stepAll(1e-9f, 3, {4, 5, 6});
    b.endSweep();
    TempDir dir;
    Opened o = openAndRead(dir, swFrame(b, 16));
    ASSERT_NE(o.obj, nullptr) << o.error;
    GdlObject* obj = o.obj;
    EXPECT_EQ(obj->sweepCount, 2);
    EXPECT_EQ(obj->outerCount, 2);
    EXPECT_EQ(obj->paramCount, 3);
    EXPECT_EQ(itemNames(obj), (std::vector<std::string>{"outer", "TIME", "a", "b", "c"}));
    EXPECT_EQ(obj->items[0].kind, GDL_KIND_STRUCT);
    EXPECT_EQ(obj->items[0].members, 3);
    // The STRUCT "outer" and its members, in file order.
    const GdlType& outer = obj->types.at(static_cast<size_t>(obj->items[0].type));
    EXPECT_STREQ(gdlPoolText(obj, outer.name), "outer");
    EXPECT_EQ(outer.kind, GDL_KIND_STRUCT);
    EXPECT_EQ(outer.members, 3);
    ASSERT_EQ(obj->types.size(), 4u);
    for (int m = 0; m < 3; ++m) {
      const GdlType& t = obj->types[static_cast<size_t>(outer.first + m)];
      EXPECT_EQ(gdlPoolText(obj, t.name), h.params[m]);
      EXPECT_EQ(t.kind, GDL_KIND_FLOAT);
    }
    ASSERT_EQ(o.readAll, 1) << o.error;
    ASSERT_EQ(o.all.params.size(), 2u);
    EXPECT_EQ(o.all.params[0], (std::vector<double>{25, double(1.8f), 0}));
    EXPECT_EQ(o.all.params[1], (std::vector<double>{85, double(1.6f), 1}));
    EXPECT_EQ(o.all.values[0][0], (std::vector<float>{1}));
    EXPECT_EQ(o.all.values[1][0], (std::vector<float>{2}));
    EXPECT_EQ(o.all.times[1][0], (std::vector<double>{1.0 + double(1e-9f)}));
    EXPECT_NE(o.all.times[1][0][0], 1.0);  // a float time would have lost the step
    EXPECT_EQ(o.all.values[2][1], (std::vector<float>{6}));
    EXPECT_EQ(o.all.times[2][1], (std::vector<double>{1.0 + double(1e-9f) + double(1e-9f)}));
    EXPECT_EQ(o.all.counts[1], (std::vector<int64_t>{1, 1}));
    gdlClose(obj);
  }
}

// A file that ends after its first outer sweep keeps it; the second is empty and its
// parameter unknown.
TEST(SwRead, MissingOuterSweepStaysEmpty) {
  SwHeader h = twoSignals();
  h.outer = 2;
  h.params = {"temp"};
  SwBytes b;
  swHeader(b, h);
  b.f32(25).stepAll(0, 2, {1, 2}).endSweep();
  TempDir dir;
  Opened o = openAndRead(dir, swFrame(b));
  ASSERT_NE(o.obj, nullptr) << o.error;
  ASSERT_EQ(o.readAll, 1);
  EXPECT_EQ(o.all.counts[0], (std::vector<int64_t>{1, 0}));
  EXPECT_TRUE(o.all.values[1][1].empty());
  EXPECT_EQ(o.all.params[0][0], 25);
  EXPECT_TRUE(std::isnan(o.all.params[1][0]));
  gdlClose(o.obj);
}

TEST(SwRead, OneParameterAndLayouts) {
  struct Case {
    int32_t outer;
    std::vector<std::string> params;
    int sweepCount, outerCount;
    std::string first;
  };
  // Item sweepCount - 1 is always the sweep variable: an outer item exists only with
  // parameters; outer sweeps without parameters are sweeps of one level.
  for (const Case& c : {Case{2, {"temp"}, 2, 2, "temp"}, Case{0, {"temp"}, 2, 1, "temp"}, Case{3, {}, 1, 3, "TIME"}}) {
    SwHeader h = twoSignals();
    h.outer = c.outer;
    h.params = c.params;
    SwBytes b;
    swHeader(b, h);
    for (int s = 0; s < c.outerCount; ++s) {
      for (size_t p = 0; p < c.params.size(); ++p) b.f32(float(s));
      b.stepAll(1, 2, {float(s), float(s)}).endSweep();
    }
    TempDir dir;
    Opened o = openAndRead(dir, swFrame(b));
    ASSERT_NE(o.obj, nullptr) << o.error;
    EXPECT_EQ(o.obj->sweepCount, c.sweepCount);
    EXPECT_EQ(o.obj->outerCount, c.outerCount);
    EXPECT_EQ(gdlItemName(o.obj, 0), c.first);
    EXPECT_EQ(gdlItemName(o.obj, o.obj->sweepCount - 1), std::string("TIME"));
    if (!c.params.empty()) {
      EXPECT_EQ(o.obj->items[0].type, 84);
    }
    ASSERT_EQ(o.readAll, 1);
    for (int s = 0; s < c.outerCount; ++s) EXPECT_EQ(o.all.values[1][s], (std::vector<float>{float(s)}));
    gdlClose(o.obj);
  }
}

TEST(SwRead, KindsAndComplexValues) {
  SwHeader h;
  h.sweepType = 2;  // AC: voltages (1) and currents (8) are complex
  h.sweepName = "FREQ";
  h.signals = {{1, 1, "v"}, {107, 2, "d"}, {8, 3, "i"}, {2, 4, "r"}};
  SwBytes b;
  swHeader(b, h);
  b.absTime(1e3);
  b.stepAll(0, 4, {1, 2, /*d*/ 1, /*i*/ 3, 4, /*r*/ 9});
  b.i32(3).f32(0).f32(5).f32(6);  // a change of the complex "i"
  b.endSweep();
  TempDir dir;
  Opened o = openAndRead(dir, swFrame(b));
  ASSERT_NE(o.obj, nullptr) << o.error;
  EXPECT_EQ(o.obj->analysis, GDL_ANAL_AC);
  EXPECT_EQ(o.obj->items[1].kind, GDL_KIND_COMPLEX_FLOAT);
  EXPECT_EQ(o.obj->items[2].kind, GDL_KIND_CHAR);
  EXPECT_EQ(o.obj->items[3].kind, GDL_KIND_COMPLEX_FLOAT);
  EXPECT_EQ(o.obj->items[4].kind, GDL_KIND_FLOAT);
  ASSERT_EQ(o.readAll, 1) << o.error;
  EXPECT_EQ(o.all.values[0][0], (std::vector<float>{1}));
  EXPECT_EQ(o.all.imag[0][0], (std::vector<float>{2}));
  EXPECT_EQ(o.all.values[1][0], (std::vector<float>{1}));
  EXPECT_TRUE(o.all.imag[1].empty());
  EXPECT_EQ(o.all.values[2][0], (std::vector<float>{3, 5}));
  EXPECT_EQ(o.all.imag[2][0], (std::vector<float>{4, 6}));
  EXPECT_EQ(o.all.values[3][0], (std::vector<float>{9}));
  gdlClose(o.obj);
}

TEST(SwRead, InstancePathsAreNumbered) {
  SwHeader h = twoSignals();
  h.paths = {{3, "x1"}, {0x10000000u, ""}, {7, "x1.x2"}};
  SwBytes b;
  b.i32(2).i32(0).i32(0).i32(1).text("TIME").zeros(16).raw(std::string("2024-01-01\0\0\0\0\0\0", 16));
  b.text("demo").i32(1).i32(1).text("out").i32(1).i32(2).text("in");
  b.word(3).text("x1");
  b.word(0x10000000u);  // skipped, no text follows
  b.word(7).text("x1.x2");
  b.endHeader().stepAll(0, 2, {1, 2}).endSweep();
  TempDir dir;
  Opened o = openAndRead(dir, swFrame(b));
  ASSERT_NE(o.obj, nullptr) << o.error;
  ASSERT_NE(o.obj->pathTree, nullptr);
  std::string abbrev;
  ASSERT_TRUE(gdlPathAbbrev(o.obj->pathTree.get(), "x1.x2.out", abbrev));
  EXPECT_EQ(abbrev, "n7_out");
  ASSERT_TRUE(gdlPathAbbrev(o.obj->pathTree.get(), "x1.vdd", abbrev));
  EXPECT_EQ(abbrev, "n3_vdd");
  ASSERT_EQ(o.readAll, 1);
  EXPECT_EQ(o.all.values[1][0], (std::vector<float>{2}));
  gdlClose(o.obj);
}

// ---- damaged files --------------------------------------------------------------------

struct BadHeader {
  const char* name;
  int32_t signals, outer, params;
  int32_t nameLength;  // of the sweep name
};

class SwBadHeader : public ::testing::TestWithParam<BadHeader> {};

TEST_P(SwBadHeader, RefusedWithAMessage) {
  const BadHeader& c = GetParam();
  SwBytes b;
  b.i32(c.signals).i32(c.outer).i32(c.params);
  for (int p = 0; p < c.params && p < 4; ++p) b.text("p");
  b.i32(1).i32(c.nameLength).raw("TIME").zeros(32).text("demo");
  for (int s = 0; s < c.signals && s < 4; ++s) b.i32(1).i32(s).text("s");
  b.endHeader().stepAll(0, 1, {1}).endSweep();
  TempDir dir;
  std::string path = dir.write("f", swFrame(b));
  int status = 0;
  GdlObject* obj = gdlOpen(path.c_str(), -1, 0, &status);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(status, GDL_STATUS_BAD_DATA);
  EXPECT_STRNE(gdlGetErrorMessage(), "");
  gdlClose(obj);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwBadHeader,
    ::testing::Values(BadHeader{"noSignals", 0, 0, 0, 4}, BadHeader{"negativeSignals", -2, 0, 0, 4},
                      BadHeader{"hugeSignals", 0x7fffffff, 0, 0, 4}, BadHeader{"negativeOuter", 1, -1, 0, 4},
                      BadHeader{"negativeParams", 1, 0, -1, 4}, BadHeader{"hugeParams", 1, 2, 0x40000000, 4},
                      // Outer sweeps times signals beyond the data's bytes would size huge lists.
                      BadHeader{"hugeOuter", 4, 0x7fffffff, 0, 4}, BadHeader{"negativeText", 1, 0, 0, -4},
                      BadHeader{"hugeText", 1, 0, 0, 0x7ffffff0}),
    sondrx::test::ByName{});

TEST(SwBadData, MissingMarkerIsRefused) {
  std::string file = swFrame(minimal(false));
  file[0] = '\x08';
  TempDir dir;
  int status = 0;
  std::string path = dir.write("f", file);
  EXPECT_EQ(gdlOpen(path.c_str(), 13, 0, &status), nullptr);
  EXPECT_EQ(status, GDL_STATUS_BAD_DATA);
}

// Damage in the data stops the walk; what was read before it stays, with a message.
struct BadData {
  const char* name;
  SwBytes data;
  std::vector<float> out;
  const char* message;
};

class SwBadData : public ::testing::TestWithParam<BadData> {};

TEST_P(SwBadData, KeepsThePointsBefore) {
  SwBytes b;
  swHeader(b, twoSignals());
  b.raw(GetParam().data.str());
  TempDir dir;
  Opened o = openAndRead(dir, swFrame(b, 20));
  ASSERT_NE(o.obj, nullptr) << o.error;
  EXPECT_EQ(o.readAll, 1);
  EXPECT_EQ(o.all.values[0][0], GetParam().out);
  EXPECT_NE(o.error.find(GetParam().message), std::string::npos) << o.error;
  gdlClose(o.obj);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwBadData,
    ::testing::Values(
        BadData{"tooManyValues",
                SwBytes().change(1, 0, 1).word(0x40000003).f32(0).f32(1).f32(2).f32(3),
                {1},
                "more values than signals"},
        // In a file of real signals an unknown identifier's value is skipped.
        BadData{"unknownId", SwBytes().change(1, 0, 1).change(99, 0, 5).change(1, 0, 2).endSweep(), {1, 2}, ""},
        BadData{"unknownPair", SwBytes().stepPairs(0, {{42, 3}}).stepPairs(0, {{1, 4}}).endSweep(), {4}, ""},
        BadData{"noEndWord", SwBytes().change(1, 0, 1).change(1, 1, 2), {1, 2}, ""},
        BadData{"cutValue", SwBytes().change(1, 0, 1).change(1, 1, 2).i32(1).f32(2), {1, 2}, "ends inside"},
        BadData{"cutStep", SwBytes().change(1, 0, 1).word(0x40000002).f32(0), {1}, "ends inside"},
        BadData{"cutTime", SwBytes().change(1, 0, 1).word(0xC0000000).f32(0), {1}, "ends inside"},
        BadData{"markerWords", SwBytes().word(0x80000005).change(1, 0, 1).word(0xBFFFFFFF).endSweep(), {1}, ""}),
    sondrx::test::ByName{});

TEST(SwBadData, UnknownIdentifierInAComplexFileStops) {
  SwHeader h;
  h.sweepType = 2;
  h.signals = {{1, 1, "v"}};
  SwBytes b;
  swHeader(b, h);
  b.i32(1).f32(0).f32(1).f32(2);  // v = 1 + 2j
  b.i32(5).f32(0).f32(3).f32(4);  // unknown: its value's size is not known
  b.i32(1).f32(0).f32(7).f32(8);
  TempDir dir;
  Opened o = openAndRead(dir, swFrame(b));
  ASSERT_EQ(o.readAll, 1);
  EXPECT_EQ(o.all.values[0][0], (std::vector<float>{1}));
  EXPECT_NE(o.error.find("Unknown signal identifier"), std::string::npos) << o.error;
  gdlClose(o.obj);
}

// A record header in the middle of the data that is not one ends the walk there.
TEST(SwBadData, BrokenRecordHeaderInTheData) {
  SwBytes b;
  swHeader(b, twoSignals());
  b.change(1, 0, 1).change(1, 0, 2).change(1, 0, 3).endSweep();
  ASSERT_EQ(b.size(), 97u + 3 * 12 + 4);
  std::string file = swFrame(b, 109);  // the header and the first change in the first record
  file[8 + 109] = '\x07';
  TempDir dir;
  Opened o = openAndRead(dir, file);
  ASSERT_EQ(o.readAll, 1);
  EXPECT_EQ(o.all.values[0][0], (std::vector<float>{1}));
  gdlClose(o.obj);
}

// Cut anywhere, a file is refused with a status and a message, or opens and keeps a
// prefix of every signal's points.
TEST(SwTruncated, EveryCutGivesAStatusOrSoundPoints) {
  SwHeader h;
  h.outer = 2;
  h.params = {"p"};
  h.signals = {{1, 1, "a"}, {1, 2, "b"}};
  SwBytes b;
  swHeader(b, h);
  for (int s = 0; s < 2; ++s) {
    b.f32(float(s)).absTime(0).stepAll(1, 2, {1, 2}).change(2, 1, 3).stepPairs(1, {{1, 4}}).endSweep();
  }
  for (size_t rec : {size_t(0), size_t(9)}) {
    std::string file = swFrame(b, rec);
    TempDir dir;
    Opened full = openAndRead(dir, file);
    ASSERT_EQ(full.readAll, 1);
    int partial = 0;
    for (size_t cut = 0; cut < file.size(); ++cut) {
      SCOPED_TRACE("records of " + std::to_string(rec) + " cut at " + std::to_string(cut));
      Opened o = openAndRead(dir, file.substr(0, cut));
      if (!o.obj) {
        EXPECT_NE(o.status, GDL_STATUS_OK);
        EXPECT_NE(o.error, "");
        continue;
      }
      ASSERT_EQ(o.readAll, 1);
      for (size_t s = 0; s < 2; ++s)
        for (size_t w = 0; w < 2; ++w) {
          const auto& got = o.all.values[s][w];
          const auto& all = full.all.values[s][w];
          ASSERT_LE(got.size(), all.size());
          EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin()));
          EXPECT_TRUE(std::equal(o.all.times[s][w].begin(), o.all.times[s][w].end(), full.all.times[s][w].begin()));
        }
      if (o.all.values != full.all.values) ++partial;
      gdlClose(o.obj);
    }
    EXPECT_GT(partial, 10);
    gdlClose(full.obj);
  }
}

}  // namespace
