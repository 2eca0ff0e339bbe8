// Post-processing files damaged so that they still look sound: a count edited by one, a record
// whose lengths disagree, time running backwards. Each is refused with a message, never opened
// with values out of step.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "gdl/gdl.h"
#include "support/corpus.h"
#include "support/gdlpostwriter.h"

using namespace gdltest;

namespace {

PostSpec transient(int points) {
  PostSpec s;
  s.a = 3;
  s.b = 1;
  s.codes = {1, 1, 1, 8};
  s.names = {"TIME", "v(out)", "v(in)", "i(vdd)"};
  s.params = {{}};
  s.sweeps.resize(1);
  for (int p = 0; p < points; ++p) s.sweeps[0].push_back({p * 0.25, 1.0 + p, -2.0 - p, 0.5});
  return s;
}

// "table" when the sweep table reads, else what refused it: "open: msg" or "table: msg".
std::string outcome(const std::string& bytes, size_t* points = nullptr) {
  TempDir dir;
  std::string path = dir.write("f.tr0", bytes);
  int status = 0;
  GdlObject* obj = gdlOpen(path.c_str(), -1, 0, &status);
  if (!obj) return "open: " + std::string(gdlGetErrorMessage());
  GdlSweepTable t;
  std::string r = "table";
  if (gdlGetSweepTable(obj, t) != 1)
    r = "table: " + std::string(gdlGetErrorMessage());
  else if (points)
    *points = t.data.empty() ? 0 : t.data[0].size();
  // the table read together with a signal must agree
  GdlSweepTable t2;
  GdlSignalValues v;
  int item = obj->sweepCount;
  bool both = gdlLoadSignalsWithTable(obj, t2, &item, &v, 1) == 1;
  if (both != (r == "table")) r += " / with a signal: " + std::string(both ? "read" : gdlGetErrorMessage());
  gdlClose(obj);
  return r;
}

// Refused at open (a header that does not parse) or at its data, with a message.
bool refusedAsMalformed(const std::string& r) {
  return r.find("Malformed data") != std::string::npos || r.find("Syntax error") != std::string::npos;
}

struct Damage {
  const char* name;
  std::string (*make)();
};

uint32_t le32(const std::string& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void putLe32(std::string& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

const Damage kDamage[] = {
    {"TextFirstCountOneLess",
     [] {
       PostSpec s = transient(40);
       s.countA = "   2";
       return postText(s);
     }},
    {"TextSecondCountOneMore",
     [] {
       PostSpec s = transient(40);
       s.countB = "   2";
       return postText(s);
     }},
    {"TextTimeRunsBack",
     [] {
       PostSpec s = transient(40);
       std::swap(s.sweeps[0][10], s.sweeps[0][11]);
       return postText(s);
     }},
    {"BinaryHeaderRecordFourLonger",
     [] {
       std::string b = postBinary(transient(40), Framing::PlainLE);
       putLe32(b, 12, le32(b, 12) + 4);
       return b;
     }},
    {"BinaryDataRecordTrailerDisagrees",
     [] {
       std::string b = postBinary(transient(40), Framing::PlainLE, 64);
       // the first data record follows the header record; its trailer follows its body
       size_t data = 16 + le32(b, 12) + 4;
       size_t trailer = data + 16 + le32(b, data + 12);
       putLe32(b, trailer, le32(b, trailer) + 4);
       return b;
     }},
    {"BinaryTimeRunsBack",
     [] {
       PostSpec s = transient(40);
       s.sweeps[0][20][0] = -1.0;
       return postBinary(s, Framing::PlainBE);
     }},
};

class GdlPostDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(GdlPostDamage, RefusedWithAMessage) {
  std::string r = outcome(GetParam().make());
  EXPECT_TRUE(refusedAsMalformed(r)) << r;
}

INSTANTIATE_TEST_SUITE_P(Post, GdlPostDamage, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

// The same files undamaged open whole: the checks refuse nothing that is sound.
TEST(GdlPostDamageControl, SoundFilesStillOpen) {
  size_t n = 0;
  EXPECT_EQ(outcome(postText(transient(40)), &n), "table");
  EXPECT_EQ(n, 40u);
  EXPECT_EQ(outcome(postBinary(transient(40), Framing::PlainLE, 64), &n), "table");
  EXPECT_EQ(n, 40u);
  EXPECT_EQ(outcome(postBinary(transient(40), Framing::K), &n), "table");
  EXPECT_EQ(n, 40u);
  // equal times (a breakpoint written twice) are in order
  PostSpec s = transient(40);
  s.sweeps[0][11][0] = s.sweeps[0][10][0];
  EXPECT_EQ(outcome(postText(s), &n), "table");
  // a file cut short keeps its points: a cut is not a count out of step
  std::string cut = postText(transient(40));
  cut.resize(cut.size() * 2 / 3);
  cut.resize(cut.rfind('\n') + 1);
  EXPECT_EQ(outcome(cut, &n), "table");
  EXPECT_GT(n, 0u);
}

// A file of outer sweeps cut right behind one sweep's end mark ends in an end mark where the
// counts put one: it opens with the whole sweeps.
TEST(GdlPostDamageControl, CutBetweenSweepsStillOpens) {
  PostSpec s = transient(10);
  s.outerNames = {"temp"};
  s.params = {{25}, {50}, {75}};
  s.sweeps = {s.sweeps[0], s.sweeps[0], s.sweeps[0]};
  std::string text = postText(s);
  const std::string mark = postField(1e31);
  size_t first = text.find(mark);
  ASSERT_NE(first, std::string::npos);
  size_t second = text.find(mark, first + mark.size());
  ASSERT_NE(second, std::string::npos);
  TempDir dir;
  int status = 0;
  GdlObject* obj = gdlOpen(dir.write("cut.tr0", text.substr(0, second + mark.size())).c_str(), -1, 0, &status);
  ASSERT_NE(obj, nullptr) << gdlGetErrorMessage();
  GdlSweepTable t;
  ASSERT_EQ(gdlGetSweepTable(obj, t), 1) << gdlGetErrorMessage();
  EXPECT_EQ(t.data.size(), 2u);
  EXPECT_EQ(t.data[1].size(), 10u);
  gdlClose(obj);
}

// A real file with its first count edited by one ("0018" to "0017").
TEST(GdlPostDamageControl, CorpusFileWithCountEditedByOne) {
  SONDRX_NEED_CORPUS("post-ascii/swing.tr0");
  std::string path = sondrx::test::corpusPath("post-ascii/swing.tr0");
  std::string bytes = readFile(path);
  ASSERT_EQ(bytes.substr(0, 4), "0018");
  EXPECT_EQ(outcome(bytes), "table");
  bytes.replace(0, 4, "0017");
  std::string r = outcome(bytes);
  EXPECT_TRUE(refusedAsMalformed(r)) << r;
}

// A FIFO or a device would block the open or never end: refused at once with a message.
TEST(GdlOpenKinds, OnlyRegularFilesOpen) {
  TempDir dir;
  std::string fifo = dir.path() + "/pipe.tr0";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& p : {fifo, std::string("/dev/zero")}) {
    int status = 0;
    EXPECT_EQ(gdlOpen(p.c_str(), -1, 0, &status), nullptr) << p;
    EXPECT_EQ(status, GDL_STATUS_OPEN_ERROR);
    EXPECT_STREQ(gdlGetErrorMessage(), ("Error:  " + p + " is not a regular file !!").c_str());
  }
}

}  // namespace
