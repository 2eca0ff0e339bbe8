// Binary waveform files: GDL_FMT_WAV (events, read whole) and GDL_FMT_CMPCT (time points, sweep
// table and loads), in both byte orders and cut into records anywhere.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "gdl/gdl.h"
#include "support/param_names.h"
#include "support/wfwriter.h"

using namespace gdltest;
using namespace std::string_literals;

namespace {

// What a reader made of a file: names, and per signal its points.
struct Curve {
  std::vector<double> x;
  std::vector<float> y;
  bool operator==(const Curve& o) const { return x == o.x && y == o.y; }
};

struct Result {
  int status = 0;
  std::string error;
  std::vector<std::string> names;  // every item
  std::vector<Curve> curves;       // per signal
  bool operator==(const Result& o) const { return status == o.status && names == o.names && curves == o.curves; }
};

std::vector<std::string> itemNames(GdlObject* obj) {
  std::vector<std::string> names;
  for (size_t i = 0; i < obj->items.size(); ++i) names.push_back(gdlItemName(obj, static_cast<int>(i)));
  return names;
}

// GDL_FMT_WAV: read whole.
Result readWav(const std::string& bytes) {
  TempDir dir;
  std::string path = dir.write("f.wv0", bytes);
  Result r;
  GdlObject* obj = gdlOpen(path.c_str(), -1, 0, &r.status);
  r.error = gdlGetErrorMessage();
  if (!obj) return r;
  EXPECT_EQ(obj->format, GDL_FMT_WAV);
  r.names = itemNames(obj);
  GdlAllSignals all;
  EXPECT_EQ(gdlReadAllSignals(obj, all), 1) << gdlGetErrorMessage();
  for (int s = 0; s < obj->signalCount && s < static_cast<int>(all.values.size()); ++s) {
    EXPECT_EQ(all.counts[s][0], static_cast<int64_t>(all.values[s][0].size()));
    r.curves.push_back({all.times[s][0], all.values[s][0]});
  }
  r.error = gdlGetErrorMessage();
  gdlClose(obj);
  return r;
}

// GDL_FMT_CMPCT: the sweep table, then every signal loaded at once.
Result readCmpct(const std::string& bytes) {
  TempDir dir;
  std::string path = dir.write("f.wv0", bytes);
  Result r;
  GdlObject* obj = gdlOpen(path.c_str(), -1, 0, &r.status);
  r.error = gdlGetErrorMessage();
  if (!obj) return r;
  EXPECT_EQ(obj->format, GDL_FMT_CMPCT);
  r.names = itemNames(obj);
  GdlSweepTable table;
  EXPECT_EQ(gdlGetSweepTable(obj, table), 1) << gdlGetErrorMessage();
  std::vector<int> items;
  for (int s = 0; s < obj->signalCount; ++s) items.push_back(gdlSignalToItem(obj, s));
  std::vector<GdlSignalValues> values(items.size());
  EXPECT_EQ(gdlLoadSignalsByIndex(obj, items.data(), values.data(), static_cast<int>(items.size())), 1)
      << gdlGetErrorMessage();
  for (auto& v : values) r.curves.push_back({table.data.at(0), v.values.at(0)});
  r.error = gdlGetErrorMessage();
  gdlClose(obj);
  return r;
}

WfHeader twoSignals(int format, int32_t outId = 1, int32_t inId = 2) {
  WfHeader h;
  h.format = format;
  h.signals = {{outId, 0, "out"}, {inId, 0, "in"}};
  return h;
}

// ---- GDL_FMT_WAV ------------------------------------------------------------------------

// The smallest file: one record of 213 bytes.
WfBytes minimalWav(bool big) {
  WfBytes b(big);
  wfHeader(b, twoSignals(11));  // body offsets 0 (16 zeros), 16 date, 32 title, 132 N G P, 144 and 159 signals
  EXPECT_EQ(b.size(), 173u);
  b.event(1, 0.5f, 0.0f).event(2, 1.0f, 0.0f).event(1, 0.7f, 1e-9f).end();
  EXPECT_EQ(b.size(), 213u);
  return b;
}

TEST(WfWav, MinimalFileReadsWhole) {
  std::string file = wfFile(11, minimalWav(false));
  // 16-byte record header: marker, any, marker, length.
  EXPECT_EQ(file.substr(0, 4), std::string("\x05\0\0\0", 4));
  EXPECT_EQ(file.substr(12, 4), std::string("\xd5\0\0\0", 4));
  TempDir dir;
  std::string path = dir.write("f", file);
  int status = 0;
  GdlObject* obj = gdlOpen(path.c_str(), -1, 0, &status);
  ASSERT_NE(obj, nullptr) << gdlGetErrorMessage();
  EXPECT_EQ(obj->mode & GDL_BINARY, GDL_BINARY);
  EXPECT_EQ(obj->signalCount, 2);
  EXPECT_EQ(obj->sweepCount, 1);
  EXPECT_EQ(obj->analysis, GDL_ANAL_TRAN);
  EXPECT_EQ(obj->date, "2024-01-01");
  EXPECT_EQ(obj->title, "demo");
  EXPECT_EQ(itemNames(obj), (std::vector<std::string>{"time", "out", "in"}));
  EXPECT_EQ(obj->items[0].kind, GDL_KIND_FLOAT);
  EXPECT_EQ(obj->items[1].type, 1);
  // Read whole only: no blocks, no shared sweep table.
  EXPECT_EQ(gdlReadData(obj), -1);
  GdlSweepTable table;
  EXPECT_EQ(gdlGetSweepTable(obj, table), 0);
  GdlAllSignals all;
  ASSERT_EQ(gdlReadAllSignals(obj, all), 1);
  EXPECT_EQ(all.values[0][0], (std::vector<float>{0.5f, 0.7f}));
  EXPECT_EQ(all.times[0][0], (std::vector<double>{0.0, double(1e-9f)}));
  EXPECT_EQ(all.values[1][0], (std::vector<float>{1.0f}));
  EXPECT_EQ(all.counts[1][0], 1);
  // Closed and reopened, the same again.
  gdlCloseFile(obj);
  GdlAllSignals again;
  ASSERT_EQ(gdlReadAllSignals(obj, again), 1);
  EXPECT_EQ(again.values, all.values);
  EXPECT_EQ(gdlClose(obj), 1);
}

// The same data in both byte orders and in records of any size reads alike.
TEST(WfWav, EveryVariantReadsAlike) {
  Result expect = readWav(wfFile(11, minimalWav(false)));
  ASSERT_EQ(expect.status, GDL_STATUS_OK);
  ASSERT_EQ(expect.curves.size(), 2u);
  for (bool big : {false, true})
    for (size_t rec : {0, 1, 3, 7, 16, 100, 200}) {
      SCOPED_TRACE(std::string(big ? "BE" : "LE") + " records of " + std::to_string(rec));
      EXPECT_EQ(readWav(wfFile(11, minimalWav(big), rec)), expect);
    }
}

TEST(WfWav, GroupsIdentifiersAndSubcircuits) {
  WfHeader h;
  h.format = 11;
  h.grouped = 2;
  // Two grouped signals (negative identifiers), one with high bits, one in subcircuit 3.
  h.signals = {{-1, 0, "g1"}, {0x30000007, 0, "hi"}, {-2, 3, "g2"}, {9, 0, "plain"}};
  h.properties = {"created by test", ""};
  WfBytes b;
  wfHeader(b, h);
  b.group({1.0f, 2.0f}, 0.0f);      // g1 = 1, g2 = 2 at 0
  b.event(7, 5.0f, 0.0f);           // identifier 7 is "hi" (low 28 bits of 0x30000007)
  b.event(0x40000007, 6.0f, 1.0f);  // high bits of an event identifier are dropped too
  b.event(42, 9.0f, 1.0f);          // never declared: skipped with its values
  b.group({3.0f, 4.0f}, 2.0f);
  b.event(9, 8.0f, 2.0f).end();
  Result r = readWav(wfFile(11, b));
  ASSERT_EQ(r.status, GDL_STATUS_OK) << r.error;
  EXPECT_EQ(r.names, (std::vector<std::string>{"time", "g1", "hi", "3:g2", "plain"}));
  ASSERT_EQ(r.curves.size(), 4u);
  EXPECT_EQ(r.curves[0], (Curve{{0, 2}, {1, 3}}));
  EXPECT_EQ(r.curves[1], (Curve{{0, 1}, {5, 6}}));
  EXPECT_EQ(r.curves[2], (Curve{{0, 2}, {2, 4}}));
  EXPECT_EQ(r.curves[3], (Curve{{2}, {8}}));
}

TEST(WfWav, AllGroupedNeedsNoIdentifierMap) {
  WfHeader h;
  h.format = 11;
  h.grouped = 2;
  h.signals = {{-1, 0, "a"}, {-2, 0, "b"}};
  WfBytes b;
  wfHeader(b, h);
  b.group({1, 2}, 0).group({3, 4}, 1).end();
  Result r = readWav(wfFile(11, b));
  ASSERT_EQ(r.status, GDL_STATUS_OK) << r.error;
  EXPECT_EQ(r.curves[0], (Curve{{0, 1}, {1, 3}}));
  EXPECT_EQ(r.curves[1], (Curve{{0, 1}, {2, 4}}));
}

// ---- header refusals (both formats) -----------------------------------------------------

struct BadHeader {
  const char* name;
  int format;
  int32_t signals, grouped, props;
  std::vector<WfSignal> records;
};

class WfBadHeader : public ::testing::TestWithParam<BadHeader> {};

TEST_P(WfBadHeader, RefusedWithAMessage) {
  const BadHeader& c = GetParam();
  WfBytes b;
  b.zeros(16).field("2024", 16).field("t", 100).i32(c.signals);
  if (c.format == 11) b.i32(c.grouped);
  b.i32(c.props);
  for (const WfSignal& s : c.records) b.signal(s.id, s.subcircuit, s.name);
  b.event(1, 1, 0).end();
  TempDir dir;
  std::string path = dir.write("f", wfFile(c.format, b));
  int status = 0;
  GdlObject* obj = gdlOpen(path.c_str(), -1, 0, &status);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(status, GDL_STATUS_BAD_DATA);
  EXPECT_STRNE(gdlGetErrorMessage(), "");
  gdlClose(obj);
}

INSTANTIATE_TEST_SUITE_P(Cases, WfBadHeader,
                         ::testing::Values(BadHeader{"noSignals", 11, 0, 0, 0, {}},
                                           BadHeader{"noSignals12", 12, 0, 0, 0, {}},
                                           BadHeader{"negativeSignals", 11, -1, 0, 0, {}},
                                           BadHeader{"hugeSignals", 12, 0x7fffffff, 0, 0, {{1, 0, "a"}}},
                                           BadHeader{"hugeProps", 11, 1, 0, 0x10000000, {{1, 0, "a"}}},
                                           BadHeader{"negativeProps", 12, 1, 0, -5, {{1, 0, "a"}}},
                                           BadHeader{"groupedAboveSignals", 11, 1, 2, 0, {{-1, 0, "a"}}},
                                           // A group record carries G values: G must match the grouped signals listed.
                                           BadHeader{"groupedMismatch", 11, 2, 1, 0, {{-1, 0, "a"}, {-2, 0, "b"}}},
                                           BadHeader{"groupedMissing", 11, 2, 2, 0, {{-1, 0, "a"}, {2, 0, "b"}}},
                                           BadHeader{"fewerRecords", 12, 3, 0, 0, {{1, 0, "a"}}}),
                         sondrx::test::ByName{});

TEST(WfHeaderLengths, NameLengthBeyondTheFileIsRefused) {
  for (int32_t len : {-1, 1000, 0x7fffffff}) {
    WfBytes b;
    b.zeros(16).field("", 16).field("", 100).i32(1).i32(0).i32(0);
    b.i32(1).i32(0).i32(len).raw("out").end();
    TempDir dir;
    std::string path = dir.write("f", wfFile(11, b));
    int status = 0;
    EXPECT_EQ(gdlOpen(path.c_str(), -1, 0, &status), nullptr) << len;
    EXPECT_EQ(status, GDL_STATUS_BAD_DATA);
  }
}

// ---- GDL_FMT_CMPCT ----------------------------------------------------------------------

// The smallest file: snapshot at 0 (out 1, in 2), then at 1e-9 a change of "in" to 3.
WfBytes minimalCmpct(bool big) {
  WfBytes b(big);
  wfHeader(b, twoSignals(12, 10, 20));  // body offsets 132 N P, 140 and 155 signals
  EXPECT_EQ(b.size(), 169u);
  b.snapshot(0.0f, {1.0f, 2.0f}).timeMark(1e-9f).change(20, 3.0f).end();
  EXPECT_EQ(b.size(), 205u);
  return b;
}

TEST(WfCmpct, MinimalFileServesTableAndLoads) {
  TempDir dir;
  std::string path = dir.write("f", wfFile(12, minimalCmpct(false)));
  int status = 0;
  GdlObject* obj = gdlOpen(path.c_str(), -1, 0, &status);
  ASSERT_NE(obj, nullptr) << gdlGetErrorMessage();
  EXPECT_EQ(obj->format, GDL_FMT_CMPCT);
  EXPECT_EQ(itemNames(obj), (std::vector<std::string>{"time", "out", "in"}));
  EXPECT_EQ(obj->items[1].prefix, 10);  // the record identifier stays with the item
  EXPECT_EQ(obj->items[2].prefix, 20);
  GdlSweepTable table;
  ASSERT_EQ(gdlGetSweepTable(obj, table), 1);
  EXPECT_EQ(table.outerCount, 1);
  EXPECT_EQ(table.data[0], (std::vector<double>{0.0, double(1e-9f)}));
  GdlSignalValues out, in;
  ASSERT_EQ(gdlLoadSignal(obj, "out", out), 1);
  ASSERT_EQ(gdlLoadSignal(obj, "in", in), 1);
  EXPECT_EQ(out.values[0], (std::vector<float>{1, 1}));
  EXPECT_EQ(in.values[0], (std::vector<float>{2, 3}));
  GdlAllSignals all;
  EXPECT_EQ(gdlReadAllSignals(obj, all), 0);  // GDL_FMT_WAV only
  gdlClose(obj);
}

TEST(WfCmpct, EveryVariantReadsAlike) {
  Result expect = readCmpct(wfFile(12, minimalCmpct(false)));
  ASSERT_EQ(expect.status, GDL_STATUS_OK);
  for (bool big : {false, true})
    for (size_t rec : {0, 1, 2, 5, 16, 170}) {
      SCOPED_TRACE(std::string(big ? "BE" : "LE") + " records of " + std::to_string(rec));
      EXPECT_EQ(readCmpct(wfFile(12, minimalCmpct(big), rec)), expect);
    }
}

struct CmpctCase {
  const char* name;
  WfBytes data;
  std::vector<double> times;
  std::vector<float> a, b;
};

class WfCmpctData : public ::testing::TestWithParam<CmpctCase> {};

TEST_P(WfCmpctData, TableAndLoadsAgree) {
  WfBytes b;
  wfHeader(b, twoSignals(12, 1, 2));
  b.raw(GetParam().data.str());
  Result r = readCmpct(wfFile(12, b));
  ASSERT_EQ(r.status, GDL_STATUS_OK) << r.error;
  ASSERT_EQ(r.curves.size(), 2u);
  EXPECT_EQ(r.curves[0].x, GetParam().times);
  EXPECT_EQ(r.curves[0].y, GetParam().a);
  EXPECT_EQ(r.curves[1].y, GetParam().b);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WfCmpctData,
    ::testing::Values(
        // Signal 1 carries its snapshot value to the time that changed only signal 2.
        CmpctCase{"carryOver", WfBytes().snapshot(0, {1, 2}).timeMark(1).change(2, 5).end(), {0, 1}, {1, 1}, {2, 5}},
        // A time mark directly followed by another adds no point.
        CmpctCase{"emptyMark",
                  WfBytes().snapshot(0, {1, 2}).timeMark(1).timeMark(2).change(1, 7).end(),
                  {0, 2},
                  {1, 7},
                  {2, 2}},
        // Several changes of one time make one point; the last value wins.
        CmpctCase{"twoChanges", WfBytes().timeMark(0).change(1, 1).change(2, 2).change(1, 3).end(), {0}, {3}, {2}},
        // Signals never set start at 0.
        CmpctCase{"startsAtZero", WfBytes().timeMark(0).change(2, 4).end(), {0}, {0}, {4}},
        // A change before any time makes no point; its value shows from the next one.
        CmpctCase{"changeFirst", WfBytes().change(1, 9).change(2, 8).timeMark(1).change(2, 3).end(), {1}, {9}, {3}},
        // A change behind a snapshot belongs to no time mark: no point, later value.
        CmpctCase{"afterSnapshot",
                  WfBytes().snapshot(0, {1, 2}).change(1, 6).snapshot(1, {4, 5}).end(),
                  {0, 1},
                  {1, 4},
                  {2, 5}},
        CmpctCase{"afterSnapshotThenMark",
                  WfBytes().snapshot(0, {1, 2}).change(1, 6).timeMark(1).change(2, 0).end(),
                  {0, 1},
                  {1, 6},
                  {2, 0}},
        // An undeclared identifier is skipped, but its time still counts as a point.
        CmpctCase{"unknownId", WfBytes().snapshot(0, {1, 2}).timeMark(1).change(77, 5).end(), {0, 1}, {1, 1}, {2, 2}},
        // A file without its end word keeps every complete point.
        CmpctCase{"noEndWord", WfBytes().snapshot(0, {1, 2}).timeMark(1).change(1, 3), {0, 1}, {1, 3}, {2, 2}},
        CmpctCase{"noData", WfBytes().end(), {}, {}, {}}),
    sondrx::test::ByName{});

TEST(WfCmpct, LoadsNeverRunPastTheSweepTable) {
  WfBytes small;
  wfHeader(small, twoSignals(12, 1, 2));
  WfBytes grown = small;
  small.snapshot(0, {1, 2}).end();
  grown.snapshot(0, {1, 2}).timeMark(1).change(1, 5).snapshot(2, {6, 7}).end();
  TempDir dir;
  std::string path = dir.write("f", wfFile(12, small));
  int status = 0;
  GdlObject* obj = gdlOpen(path.c_str(), -1, 0, &status);
  ASSERT_NE(obj, nullptr);
  GdlSweepTable table;
  ASSERT_EQ(gdlGetSweepTable(obj, table), 1);
  gdlCloseFile(obj);
  // The simulation went on writing after the table was read.
  writeFile(path, wfFile(12, grown));
  GdlSignalValues v;
  ASSERT_EQ(gdlLoadSignalByIndex(obj, 1, v), 1);
  EXPECT_EQ(v.values[0], (std::vector<float>{1}));
  gdlClose(obj);
}

// Markers are whole words in either byte order; a text file that happens to start with
// the byte 5 or 7 is no binary waveform file.
TEST(WfRecognition, MarkersAreWholeWords) {
  struct Case {
    std::string bytes;
    int format;
  } cases[] = {
      {wfFile(11, minimalWav(false)), GDL_FMT_WAV},
      {wfFile(11, minimalWav(true)), GDL_FMT_WAV},
      {wfFile(12, minimalCmpct(false)), GDL_FMT_CMPCT},
      {wfFile(12, minimalCmpct(true)), GDL_FMT_CMPCT},
      {"\x05"
       "ab\x05\x05"
       "abc\x05xyz END\n"s,
       GDL_FMT_VCD},
      {"\x07\0\0\0"
       "abcd\x07\0\0"
       "x radix\n"s,
       GDL_FMT_VEC},
  };
  for (const Case& c : cases) {
    TempDir dir;
    GdlStream stream;
    ASSERT_TRUE(stream.open(dir.write("f", c.bytes)));
    EXPECT_EQ(gdlGuessFormat(stream), c.format);
  }
}

// These formats are always plain-framed: the byte-marked framing is refused, not misread.
TEST(WfRecognition, ByteMarkedFramingIsRefused) {
  for (int format : {11, 12}) {
    RecordWriter k(Framing::K, format == 11 ? 5 : 7);
    k.records((format == 11 ? minimalWav(false) : minimalCmpct(false)).str(), 100).end();
    TempDir dir;
    std::string path = dir.write("f", k.bytes());
    int status = 0;
    EXPECT_EQ(gdlOpen(path.c_str(), format, 0, &status), nullptr);
    EXPECT_EQ(status, GDL_STATUS_BAD_DATA);
    EXPECT_STRNE(gdlGetErrorMessage(), "");
  }
}

// ---- the same data in GDL_FMT_WAV and GDL_FMT_CMPCT -------------------------------------

// Three signals sampled at four times, written as GDL_FMT_WAV events, as GDL_FMT_WAV group
// records, as GDL_FMT_CMPCT snapshots and as GDL_FMT_CMPCT changes.
std::vector<std::pair<int, WfBytes>> sameData(bool big, const std::vector<float>& times,
                                              const std::vector<std::vector<float>>& v) {
  WfHeader h11, h12;
  h11.format = 11;
  h12.format = 12;
  h11.signals = h12.signals = {{11, 0, "a"}, {12, 2, "b"}, {13, 0, "c"}};
  WfBytes events(big), grouped(big), snapshots(big), changes(big);
  wfHeader(events, h11);
  wfHeader(snapshots, h12);
  wfHeader(changes, h12);
  h11.grouped = 3;
  h11.signals = {{-1, 0, "a"}, {-1, 2, "b"}, {-1, 0, "c"}};
  wfHeader(grouped, h11);
  for (size_t k = 0; k < times.size(); ++k) {
    for (int s = 0; s < 3; ++s) events.event(11 + s, v[s][k], times[k]);
    grouped.group({v[0][k], v[1][k], v[2][k]}, times[k]);
    snapshots.snapshot(times[k], {v[0][k], v[1][k], v[2][k]});
    changes.timeMark(times[k]);
    for (int s = 0; s < 3; ++s)  // only what changed (everything at the first time)
      if (k == 0 || v[s][k] != v[s][k - 1]) changes.change(11 + s, v[s][k]);
  }
  for (WfBytes* b : {&events, &grouped, &snapshots, &changes}) b->end();
  return {{11, events}, {11, grouped}, {12, snapshots}, {12, changes}};
}

TEST(WfBoth, SameDataSameCurves) {
  const std::vector<float> times = {0, 1e-9f, 2e-9f, 5e-9f};
  const std::vector<std::vector<float>> v = {{1, 2, 3, 4}, {0.5f, 0.5f, -1, 0}, {7, 8, 9, 10}};
  std::vector<Curve> expect;
  for (int s = 0; s < 3; ++s) expect.push_back({std::vector<double>(times.begin(), times.end()), v[s]});
  const std::vector<std::string> names = {"time", "a", "2:b", "c"};
  for (bool big : {false, true})
    for (size_t rec : {0, 5, 37}) {
      int variant = 0;
      for (const auto& [format, body] : sameData(big, times, v)) {
        SCOPED_TRACE(std::string(big ? "BE" : "LE") + " records of " + std::to_string(rec) + " variant " +
                     std::to_string(variant++));
        Result r = format == 11 ? readWav(wfFile(11, body, rec)) : readCmpct(wfFile(12, body, rec));
        EXPECT_EQ(r.status, GDL_STATUS_OK) << r.error;
        EXPECT_EQ(r.names, names);
        EXPECT_EQ(r.curves, expect);
      }
    }
}

// A record header that is not one ends the data there; the records before it are read.
TEST(WfBrokenRecord, KeepsTheRecordsBefore) {
  WfBytes b;
  wfHeader(b, twoSignals(11));
  b.event(1, 1, 0).event(1, 2, 1).event(1, 3, 2).end();
  std::string file = wfFile(11, b, 173 + 12);  // header and the first event in the first record
  file[16 + 173 + 12 + 4] = '\x06';            // the second record's marker
  Result r = readWav(file);
  ASSERT_EQ(r.status, GDL_STATUS_OK) << r.error;
  EXPECT_EQ(r.curves[0], (Curve{{0}, {1}}));
  EXPECT_NE(r.error.find("the points before it are kept"), std::string::npos) << r.error;
}

// ---- truncation -------------------------------------------------------------------------

// Cut anywhere, a file opens with a status and a message, or keeps a prefix of every
// curve; never a crash, a hang or a runaway allocation (checked under the sanitizers).
TEST(WfTruncated, EveryCutGivesAStatusOrSoundPoints) {
  for (int format : {11, 12}) {
    WfBytes body = format == 11 ? minimalWav(false) : minimalCmpct(false);
    for (size_t rec : {size_t(0), size_t(12)}) {
      std::string file = wfFile(format, body, rec);
      Result full = format == 11 ? readWav(file) : readCmpct(file);
      ASSERT_EQ(full.status, GDL_STATUS_OK);
      int partial = 0;  // cuts that opened with fewer points than the whole file
      for (size_t cut = 0; cut < file.size(); ++cut) {
        SCOPED_TRACE("format " + std::to_string(format) + " records of " + std::to_string(rec) + " cut at " +
                     std::to_string(cut));
        Result r = format == 11 ? readWav(file.substr(0, cut)) : readCmpct(file.substr(0, cut));
        if (r.status != GDL_STATUS_OK) {
          EXPECT_NE(r.error, "");
          continue;
        }
        ASSERT_EQ(r.curves.size(), full.curves.size());
        if (!(r == full)) ++partial;
        for (size_t s = 0; s < r.curves.size(); ++s) {
          const Curve& c = r.curves[s];
          ASSERT_LE(c.y.size(), full.curves[s].y.size());
          // GDL_FMT_CMPCT loads fill the whole table; points are NaN only where none was read.
          for (size_t k = 0; k < c.y.size(); ++k) {
            EXPECT_EQ(c.x[k], full.curves[s].x[k]);
            if (!std::isnan(c.y[k])) {
              EXPECT_EQ(c.y[k], full.curves[s].y[k]);
            }
          }
        }
      }
      // Cut inside the data, even inside the file's only record, the points before it are kept.
      EXPECT_GT(partial, 30);
    }
  }
}

}  // namespace
