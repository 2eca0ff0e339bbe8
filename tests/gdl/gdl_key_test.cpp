// Keyed-record files (GDL_FMT_SDIF): keys, padding, chunked records, tuples, damaged and cut
// files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gdl/gdl.h"
#include "support/gdlframing.h"
#include "support/keywriter.h"
#include "support/param_names.h"

using namespace gdltest;

namespace {

KeyFile twoPoints(int padding = 0) {
  KeyFile f;
  f.padding = padding;
  f.names = {{"TIME", 0}, {"VOUT", 0}};
  f.tuples = {{0.0, 1.0}, {1e-9, 1.5}};
  return f;
}

// What a reader made of a file: items, the sweep table, every signal's loaded values and
// the points gdlReadData stored.
struct Result {
  int status = 0;
  std::string error;
  std::vector<std::string> names;
  std::vector<int64_t> types;
  int analysis = 0;
  std::vector<double> x;
  std::vector<std::vector<float>> loads;
  std::vector<double> stored;  // every value of the blocks, item by item per point
  bool operator==(const Result& o) const {
    return status == o.status && names == o.names && types == o.types && analysis == o.analysis && x == o.x &&
           loads == o.loads && stored == o.stored;
  }
};

Result readKeyed(const std::string& bytes, int64_t readSize = 0) {
  TempDir dir;
  std::string path = dir.write("f.sd0", bytes);
  Result r;
  GdlObject* obj = gdlOpen(path.c_str(), GDL_FMT_SDIF, GDL_BINARY, &r.status);
  r.error = gdlGetErrorMessage();
  if (!obj) return r;
  for (size_t i = 0; i < obj->items.size(); ++i) {
    r.names.push_back(gdlItemName(obj, static_cast<int>(i)));
    r.types.push_back(obj->items[i].type);
  }
  r.analysis = obj->analysis;
  GdlSweepTable table;
  EXPECT_EQ(gdlGetSweepTable(obj, table), 1) << gdlGetErrorMessage();
  if (!table.data.empty()) r.x = table.data[0];
  for (int s = 0; s < obj->signalCount; ++s) {
    GdlSignalValues v;
    EXPECT_EQ(gdlLoadSignalByIndex(obj, gdlSignalToItem(obj, s), v), 1) << gdlGetErrorMessage();
    r.loads.push_back(v.values.at(0));
  }
  // Blocks, with the file closed between them as the data manager does.
  gdlSetReadSize(obj, readSize);
  for (int guard = 0; guard < 100; ++guard) {
    int64_t n = gdlReadData(obj);
    EXPECT_GE(n, 0) << gdlGetErrorMessage();
    if (n <= 0) break;
    for (int64_t p = 0; p < n; ++p)
      for (const GdlItem& it : obj->items) {
        double d;
        std::memcpy(&d, obj->data8.data() + it.offsets.at(static_cast<size_t>(p)), 8);
        r.stored.push_back(d);
      }
    gdlCloseFile(obj);
    if (readSize <= 0) break;
  }
  gdlClose(obj);
  return r;
}

TEST(KeyRead, MinimalFile) {
  std::string file = keyFile(twoPoints());
  // Offsets of the keys in the smallest file.
  ASSERT_EQ(file.size(), 228u);
  EXPECT_EQ(file.substr(0, 8), "INFOKEY ");
  EXPECT_EQ(file.substr(24, 16).find("TR"), 0u);
  EXPECT_EQ(file.substr(96, 8), "TITLKEY ");
  EXPECT_EQ(file.substr(108, 4), "demo");
  EXPECT_EQ(file.substr(112, 8), "HEADINFK");
  EXPECT_EQ(file.substr(148, 16), "HEADKEY TIMEVOUT");
  EXPECT_EQ(file.substr(164, 8), "TUPLEKEY");
  EXPECT_EQ(file.substr(196, 8), "TUPLEKEY");

  TempDir dir;
  std::string path = dir.write("f", file);
  int status = 0;
  // Never recognised from the content; the caller names it.
  EXPECT_EQ(gdlOpen(path.c_str(), -1, 0, &status), nullptr);
  GdlObject* obj = gdlOpen(path.c_str(), GDL_FMT_SDIF, GDL_BINARY, &status);
  ASSERT_NE(obj, nullptr) << gdlGetErrorMessage();
  EXPECT_EQ(obj->signalCount, 1);
  EXPECT_EQ(obj->sweepCount, 1);
  EXPECT_EQ(obj->analysis, GDL_ANAL_TRAN);
  EXPECT_EQ(obj->title, "demo");
  EXPECT_EQ(obj->varCount, 64);
  EXPECT_EQ(obj->probeCount, 16);
  EXPECT_EQ(obj->paramCount, 0);  // no outer-sweep parameters
  EXPECT_EQ(obj->items[0].kind, GDL_KIND_DOUBLE);
  EXPECT_EQ(gdlReadData(obj), 2);
  EXPECT_EQ(obj->items[1].total, 2);
  gdlClose(obj);

  Result r = readKeyed(file);
  ASSERT_EQ(r.status, GDL_STATUS_OK) << r.error;
  EXPECT_EQ(r.names, (std::vector<std::string>{"TIME", "VOUT"}));
  EXPECT_EQ(r.types, (std::vector<int64_t>{0, 1}));
  EXPECT_EQ(r.x, (std::vector<double>{0.0, 1e-9}));
  EXPECT_EQ(r.loads, (std::vector<std::vector<float>>{{1.0f, 1.5f}}));
  EXPECT_EQ(r.stored, (std::vector<double>{0.0, 1.0, 1e-9, 1.5}));
}

// Padding 0 and 4, and chunks of any size, give the same result.
TEST(KeyRead, EveryVariantReadsAlike) {
  KeyFile f;
  f.title = "a longer title than one chunk";
  f.names = {{"TIME", 0}, {"VOUT", 0}, {"unused", 1}, {"I(VDD)", 0}, {"FNODE", 0}};
  for (int k = 0; k < 7; ++k) f.tuples.push_back({k * 1e-9, k + 0.5, -k * 1e-3, k * 2.0});
  Result expect = readKeyed(keyFile(f));
  ASSERT_EQ(expect.status, GDL_STATUS_OK) << expect.error;
  EXPECT_EQ(expect.names, (std::vector<std::string>{"TIME", "VOUT", "I(VDD)", "FNODE"}));
  EXPECT_EQ(expect.types, (std::vector<int64_t>{0, 1, 8, 0}));
  EXPECT_EQ(expect.stored.size(), 28u);
  for (int padding : {0, 4})
    for (int32_t text : {1, 3, 64})
      for (int32_t ints : {1, 3, 16})
        for (int32_t values : {1, 2, 3, 16}) {
          KeyFile v = f;
          v.padding = padding;
          v.textChunk = text;
          v.intChunk = ints;
          v.valueChunk = values;
          SCOPED_TRACE("padding " + std::to_string(padding) + " chunks " + std::to_string(text) + "/" +
                       std::to_string(ints) + "/" + std::to_string(values));
          EXPECT_EQ(readKeyed(keyFile(v)), expect);
          EXPECT_EQ(readKeyed(keyFile(v), 3), expect);  // in blocks of 3 tuples
        }
}

TEST(KeyRead, PaddingFourWrapsEveryUnit) {
  std::string file = keyFile(twoPoints(4));
  // A 4-byte length, the key, the length again.
  EXPECT_EQ(file.substr(0, 16), std::string("\x08\0\0\0INFOKEY \x08\0\0\0", 16));
  EXPECT_EQ(readKeyed(file), readKeyed(keyFile(twoPoints(0))));
}

// Five values in chunks of 2: three chunks, each behind an 8-byte field.
TEST(KeyRead, TupleInChunks) {
  KeyFile f;
  f.valueChunk = 2;
  f.names = {{"T", 0}, {"V1", 0}, {"V2", 0}, {"I1", 0}, {"X", 0}};
  KeyBytes b;
  keyTuple(b, f, {1, 2, 3, 4, 5});
  const std::string& t = b.str();
  ASSERT_EQ(t.size(), 8 + 3 * 8 + 5 * 8u);
  EXPECT_EQ(t.substr(0, 8), "TUPLEKEY");
  EXPECT_EQ(t.substr(8 + 8 + 16, 8), "TUPLECKE");
  EXPECT_EQ(t.substr(8 + 2 * (8 + 16), 8), "TUPLECKE");
  f.tuples = {{1, 2, 3, 4, 5}};
  Result r = readKeyed(keyFile(f));
  ASSERT_EQ(r.status, GDL_STATUS_OK) << r.error;
  EXPECT_EQ(r.types, (std::vector<int64_t>{0, 1, 1, 8, 78}));
  EXPECT_EQ(r.stored, (std::vector<double>{1, 2, 3, 4, 5}));
  EXPECT_EQ(r.loads[3], (std::vector<float>{5}));
}

TEST(KeyRead, AnalysisFromTheInformationText) {
  struct Case {
    const char* text;
    int analysis;
  } cases[] = {{"TR", 1}, {"DC", 3}, {"AC", 2}, {"AC TR", 1}, {"AC DC", 3}, {"OP", -1}};
  for (const Case& c : cases) {
    KeyFile f = twoPoints();
    f.info = c.text;
    EXPECT_EQ(readKeyed(keyFile(f)).analysis, c.analysis) << c.text;
  }
}

TEST(KeyRead, BlocksOfTheReadSize) {
  KeyFile f = twoPoints();
  f.tuples.clear();
  for (int k = 0; k < 5; ++k) f.tuples.push_back({double(k), double(k * k)});
  TempDir dir;
  std::string path = dir.write("f", keyFile(f));
  int status = 0;
  GdlObject* obj = gdlOpen(path.c_str(), GDL_FMT_SDIF, GDL_BINARY, &status);
  ASSERT_NE(obj, nullptr);
  gdlSetReadSize(obj, 2);
  std::vector<int64_t> blocks;
  for (int64_t n; (n = gdlReadData(obj)) > 0;) {
    blocks.push_back(n);
    gdlCloseFile(obj);  // the block reader continues where it stopped
  }
  EXPECT_EQ(blocks, (std::vector<int64_t>{2, 2, 1}));
  EXPECT_EQ(obj->items[1].total, 5);
  gdlClose(obj);
  // Without a reading size everything comes at once, and then nothing more.
  obj = gdlOpen(path.c_str(), GDL_FMT_SDIF, GDL_BINARY, &status);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(gdlReadData(obj), 5);
  EXPECT_EQ(gdlReadData(obj), 0);
  EXPECT_EQ(obj->items[0].total, 5);
  gdlClose(obj);
}

// ---- damaged files --------------------------------------------------------------------

struct Bad {
  const char* name;
  std::string bytes;
  int status;
};

std::string infoOnly(int32_t textChunk, int32_t intChunk, int32_t valueChunk) {
  KeyFile f = twoPoints();
  f.textChunk = textChunk;
  f.intChunk = intChunk;
  f.valueChunk = valueChunk;
  return keyFile(f);
}

std::string headWith(std::vector<std::pair<std::string, int32_t>> names) {
  KeyFile f = twoPoints();
  f.names = std::move(names);
  f.tuples.clear();
  return keyFile(f);
}

// A head record whose counts are not what the text holds.
std::string headCounts(int32_t pairs, int32_t length) {
  KeyBytes b;
  KeyFile f = twoPoints();
  f.names = {};
  keyHeader(b, f);  // INFOKEY, TITLKEY, and an empty head: rebuild the head by hand
  std::string s = b.str();
  s.resize(s.find("HEADINFK"));
  KeyBytes h;
  h.raw(s).key("HEADINFK").unit(std::string(8, '\0')).unit(KeyBytes::i32(pairs));
  h.unit(KeyBytes::i32(length) + KeyBytes::i32(0)).key("HEADKEY ").unit("TIME");
  return h.str();
}

class KeyBad : public ::testing::TestWithParam<Bad> {};

TEST_P(KeyBad, RefusedWithAMessage) {
  Result r = readKeyed(GetParam().bytes);
  EXPECT_EQ(r.status, GetParam().status);
  EXPECT_NE(r.error, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyBad,
    ::testing::Values(Bad{"noKey", std::string(40, 'x'), GDL_STATUS_BAD_DATA},
                      // The key must lie wholly in the first 32 bytes.
                      Bad{"keyTooLate", std::string(25, ' ') + keyFile(twoPoints()), GDL_STATUS_BAD_DATA},
                      Bad{"shortFile", "INFO", GDL_STATUS_BAD_DATA},
                      // Chunk sizes of 0 or less would never move on.
                      Bad{"zeroTextChunk", infoOnly(0, 16, 16), GDL_STATUS_BAD_DATA},
                      Bad{"zeroIntChunk", infoOnly(64, 0, 16), GDL_STATUS_BAD_DATA},
                      Bad{"zeroValueChunk", infoOnly(64, 16, 0), GDL_STATUS_BAD_DATA},
                      Bad{"negativeChunk", infoOnly(-8, 16, 16), GDL_STATUS_BAD_DATA},
                      // No pair with flag 0 names no sweep variable.
                      Bad{"noNames", headWith({{"A", 1}, {"B", 2}}), GDL_STATUS_BAD_DATA},
                      Bad{"emptyHead", headWith({}), GDL_STATUS_BAD_DATA},
                      Bad{"hugePairs", headCounts(0x7fffffff, 4), GDL_STATUS_BAD_DATA},
                      Bad{"negativePairs", headCounts(-1, 4), GDL_STATUS_BAD_DATA},
                      Bad{"negativeLength", headCounts(1, -4), GDL_STATUS_BAD_DATA},
                      Bad{"hugeLength", headCounts(1, 0x7fffffff), GDL_STATUS_BAD_DATA},
                      Bad{"noHead", keyFile(twoPoints()).substr(0, 112), GDL_STATUS_BAD_DATA},
                      Bad{"twoInfos", keyFile(twoPoints()).substr(0, 96) + keyFile(twoPoints()), GDL_STATUS_BAD_DATA}),
    sondrx::test::ByName{});

// A key the format does not know ends the header; the tuples before it are none.
TEST(KeyBadKeys, IllegalKeyEndsTheHeader) {
  std::string file = keyFile(twoPoints());
  file.replace(164, 8, "BADKEY  ");
  Result r = readKeyed(file);
  ASSERT_EQ(r.status, GDL_STATUS_OK);
  EXPECT_NE(r.error.find("Illegal key: BADKEY"), std::string::npos) << r.error;
  EXPECT_TRUE(r.x.empty());
  EXPECT_TRUE(r.stored.empty());
}

TEST(KeyBadKeys, MissingContinuationKeyIsCorrupted) {
  KeyFile f = twoPoints();
  f.textChunk = 2;  // "demo" in two chunks, the second behind "TITLCKEY"
  std::string file = keyFile(f);
  size_t at = file.find("TITLCKEY");
  ASSERT_NE(at, std::string::npos);
  file.replace(at, 8, "XXXXXXXX");
  Result r = readKeyed(file);
  EXPECT_EQ(r.status, GDL_STATUS_BAD_DATA);
  EXPECT_NE(r.error.find("Corrupted file"), std::string::npos) << r.error;
}

// Cut anywhere, a file is refused with a status and a message, or opens and keeps every
// complete tuple.
TEST(KeyTruncated, EveryCutGivesAStatusOrCompleteTuples) {
  for (int padding : {0, 4}) {
    KeyFile f = twoPoints(padding);
    f.valueChunk = 1;
    f.tuples.push_back({2e-9, 2.5});
    std::string file = keyFile(f);
    Result full = readKeyed(file);
    ASSERT_EQ(full.stored.size(), 6u);
    int partial = 0;
    for (size_t cut = 0; cut < file.size(); ++cut) {
      SCOPED_TRACE("padding " + std::to_string(padding) + " cut at " + std::to_string(cut));
      Result r = readKeyed(file.substr(0, cut));
      if (r.status != GDL_STATUS_OK) {
        EXPECT_NE(r.error, "");
        continue;
      }
      ASSERT_EQ(r.names, full.names);
      ASSERT_LE(r.stored.size(), full.stored.size());
      EXPECT_EQ(r.stored.size() % 2, 0u);  // whole tuples only
      EXPECT_TRUE(std::equal(r.stored.begin(), r.stored.end(), full.stored.begin()));
      EXPECT_TRUE(std::equal(r.x.begin(), r.x.end(), full.x.begin()));
      EXPECT_EQ(r.loads[0].size(), r.x.size());
      if (r.stored.size() < full.stored.size()) ++partial;
    }
    EXPECT_GT(partial, 10);
  }
}

}  // namespace
