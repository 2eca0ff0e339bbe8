// Post-processing output: the same data in every variant, headers, outer sweeps,
// truncation and damaged files.
#include <gtest/gtest.h>
#include <sched.h>

#include <cmath>
#include <cstring>

#include "gdl/gdl.h"
#include "gdl/gdlreader.h"
#include "support/gdlpostwriter.h"
#include "support/param_names.h"

using namespace gdltest;

namespace {

// Values exact both as 4-byte reals and in 5 significant digits.
double dyadic(int k) { return (k % 97) * 0.125 - 3.0; }

// Builds a description with one sweep value and three signals per point. The argument m is the
// number of outer-sweep names: none, one name with one parameter, or a leading name followed by m
// - 1 parameter names. With m = 3 the names are outer, p1 and p2, and each sweep has two
// parameters.
PostSpec transient(int points, int sweeps = 1, int m = 0) {
  PostSpec s;
  s.a = 3;
  s.b = 1;
  s.codes = {1, 1, 1, 8};
  s.names = {"TIME", "v(out)", "v(in)", "i(vdd)"};
  if (m == 1) s.outerNames = {"temp"};
  if (m > 1) {
    s.outerNames = {"outer"};
    for (int k = 1; k < m; ++k) s.outerNames.push_back("p" + std::to_string(k));
  }
  int params = m == 0 ? 0 : m == 1 ? 1 : m - 1;
  // Runs on over points and sweeps, so neighbouring points and sweeps differ and a mix-up shows.
  int n = 0;
  for (int w = 0; w < sweeps; ++w) {
    std::vector<double> pv;
    for (int k = 0; k < params; ++k) pv.push_back(10 * (w + 1) + k);
    // An entry is pushed for each sweep even if it is empty, so params can be indexed by sweep.
    // Sweep 1 with three parameters gets 20, 21, 22.
    s.params.push_back(pv);
    std::vector<std::vector<double>> pts;
    // The braces fix the evaluation order from left to right, which the three increments rely on:
    // the first point gets dyadic(0), dyadic(1), dyadic(2), that is -3.0, -2.875, -2.75.
    for (int p = 0; p < points; ++p) pts.push_back({p * 0.25, dyadic(n++), dyadic(n++), dyadic(n++)});
    s.sweeps.push_back(pts);
  }
  return s;
}

// The name serves as file name and as label in failure messages.
struct Variant {
  std::string name;
  std::string bytes;
};

// One description in eight encodings, so whatever is loaded from them must be equal. A record of
// 10 bytes holds two and a half 4-byte values, while 36 and 300 are multiples of 4 and keep values
// whole.
std::vector<Variant> variants(const PostSpec& s) {
  return {
      {"text7", postText(s, 7)},
      {"text3", postText(s, 3)},
      {"textCrlf", postText(s, 5, true)},
      {"plainLE", postBinary(s, Framing::PlainLE)},
      {"plainLE10", postBinary(s, Framing::PlainLE, 10)},  // values straddle records
      {"plainBE", postBinary(s, Framing::PlainBE, 36)},
      {"k", postBinary(s, Framing::K)},
      {"k300", postBinary(s, Framing::K, 300)},
  };
}

// What three ways of reading give for one file. It holds no pointer to the object, so it stays
// usable after the object is closed.
struct Loaded {
  GdlSweepTable table;
  std::vector<GdlSignalValues> signals;
  GdlAllSignals all;
};

// Reports a failure but cannot stop the test, as ASSERT needs a void function. Callers therefore
// check the result for null themselves.
GdlObject* openOk(const std::string& path) {
  int status = 0;
  GdlObject* obj = gdlOpen(path.c_str(), -1, 0, &status);
  EXPECT_NE(obj, nullptr) << path << ": " << gdlGetErrorMessage();
  EXPECT_EQ(status, GDL_STATUS_OK);
  return obj;
}

// The sweep table comes first because it fixes the number of points that later loads are sized to.
// The signals are then read in one batch and once more through the call that returns all of them.
Loaded loadAll(GdlObject* obj) {
  Loaded l;
  EXPECT_EQ(gdlGetSweepTable(obj, l.table), 1) << gdlGetErrorMessage();
  std::vector<int> items;
  for (int i = obj->sweepCount; i < static_cast<int>(obj->items.size()); ++i) items.push_back(i);
  l.signals.resize(items.size());
  EXPECT_EQ(gdlLoadSignalsByIndex(obj, items.data(), l.signals.data(), static_cast<int>(items.size())), 1)
      << gdlGetErrorMessage();
  EXPECT_EQ(gdlReadAllSignals(obj, l.all), 1) << gdlGetErrorMessage();
  return l;
}

// Exact comparison without tolerance. NaN is unequal to itself, so a load with missing points
// fails here even against an identical one.
void expectSame(const Loaded& a, const Loaded& b, const std::string& what) {
  EXPECT_EQ(a.table.data, b.table.data) << what;
  EXPECT_EQ(a.table.counts, b.table.counts) << what;
  EXPECT_EQ(a.table.params, b.table.params) << what;
  ASSERT_EQ(a.signals.size(), b.signals.size()) << what;
  for (size_t k = 0; k < a.signals.size(); ++k) {
    EXPECT_EQ(a.signals[k].values, b.signals[k].values) << what << " signal " << k;
    EXPECT_EQ(a.signals[k].imag, b.signals[k].imag) << what << " signal " << k;
  }
  EXPECT_EQ(a.all.values, b.all.values) << what;
  EXPECT_EQ(a.all.imag, b.all.imag) << what;
  EXPECT_EQ(a.all.times, b.all.times) << what;
  EXPECT_EQ(a.all.params, b.all.params) << what;
}

// The expected loads straight from the description.
void expectMatchesSpec(const Loaded& l, const PostSpec& s, const std::vector<int>& valuePos) {
  // The argument valuePos gives, for loaded signal k, its position inside a point of the
  // description. Position 0 is the sweep value, hence {1, 2, 3} for three real signals.
  ASSERT_EQ(l.table.data.size(), s.sweeps.size());
  for (size_t w = 0; w < s.sweeps.size(); ++w) {
    ASSERT_EQ(l.table.data[w].size(), s.sweeps[w].size());
    for (size_t p = 0; p < s.sweeps[w].size(); ++p) {
      EXPECT_EQ(l.table.data[w][p], s.sweeps[w][p][0]);
      for (size_t k = 0; k < l.signals.size(); ++k)
        EXPECT_EQ(l.signals[k].values[w][p], static_cast<float>(s.sweeps[w][p][valuePos[k]]));
    }
    // The table keeps the parameters flat. With two for each sweep, parameter 1 of sweep 1 is
    // entry 1 * 2 + 1 = 3, with the value 21.
    for (size_t k = 0; k < s.params[w].size(); ++k)
      EXPECT_EQ(l.table.params[w * s.params[w].size() + k], s.params[w][k]);
  }
}

class SameDataTest : public ::testing::TestWithParam<int> {};

// The strongest check: text, plain little- and big-endian and K framing, with values
// that straddle records, give identical tables and loads, equal to what was written.
TEST_P(SameDataTest, EveryVariantLoadsTheSame) {
  int m = GetParam();
  // Without outer names a file has a single sweep; with them three are written, so that the
  // borders between sweeps are read too.
  PostSpec s = transient(9, m == 0 ? 1 : 3, m);
  TempDir dir;
  // Collected over both versions, as the comparison at the end spans all sixteen files.
  std::vector<Loaded> results;
  std::vector<std::string> names;
  for (std::string version : {"9601", "9007"}) {
    // The version in the header decides which of the two formats is recognised; the data stays the
    // same.
    s.version = version;
    for (const Variant& v : variants(s)) {
      std::string p = dir.write(v.name + version, v.bytes);
      GdlObject* obj = openOk(p);
      ASSERT_NE(obj, nullptr);
      EXPECT_EQ(obj->format, version == std::string("9601") ? GDL_FMT_POST96 : GDL_FMT_POST);
      EXPECT_EQ(obj->signalCount, 3);
      // Several outer names still make one sweep item, so the count is 2 for three names as well.
      // How many parameters there are is told by paramCount.
      EXPECT_EQ(obj->sweepCount, m == 0 ? 1 : 2);
      EXPECT_EQ(obj->paramCount, m == 0 ? 0 : m == 1 ? 1 : m - 1);
      EXPECT_EQ(obj->title, "demo");
      EXPECT_EQ(obj->date, "2024-01-01 00:00");
      results.push_back(loadAll(obj));
      names.push_back(v.name + version);
      // Closed and reopened, the object loads the same again.
      gdlCloseFile(obj);
      // The object outlives its file handle: a reopen must start from the beginning of the data
      // and not from where the last load stopped.
      ASSERT_EQ(gdlReopen(obj), 1);
      expectSame(results.back(), loadAll(obj), names.back() + " reopened");
      gdlClose(obj);
    }
  }
  // Only the first result is held against the description; the others are compared with it, which
  // ties them to the description as well.
  expectMatchesSpec(results[0], s, {1, 2, 3});
  for (size_t k = 1; k < results.size(); ++k) expectSame(results[0], results[k], names[k]);
}

// The values stand for no outer sweep, one plain parameter, and a group of several.
INSTANTIATE_TEST_SUITE_P(OuterNames, SameDataTest, ::testing::Values(0, 1, 3), ::testing::PrintToStringParamName());

// A point here holds seven numbers for five names: the sweep, two for v(a), two for i(b), and one
// each for the last two. If a real signal were taken as complex, all later values would move by
// one.
TEST(GdlPost, AcComplexAndAliases) {
  PostSpec s;
  s.a = 3;
  s.b = 2;
  s.codes = {2, 1, 8, 1, 8};  // the last two are real whatever their codes
  s.names = {"HERTZ", "v(a)", "i(b)", "vdb(a)", "v(a)"};
  for (int p = 0; p < 4; ++p) s.sweeps.resize(1), s.sweeps[0].push_back({1.0 + p, 1, 2, 3, 4, 5, 6.0 + p});
  // One sweep without parameters still needs its own empty entry.
  s.params.resize(1);
  TempDir dir;
  for (const Variant& v : variants(s)) {
    GdlObject* obj = openOk(dir.write(v.name, v.bytes));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->analysis, GDL_ANAL_AC);
    EXPECT_EQ(obj->signalCount, 4);
    EXPECT_EQ(obj->items[1].kind, GDL_KIND_COMPLEX_FLOAT);
    EXPECT_EQ(obj->items[2].kind, GDL_KIND_COMPLEX_FLOAT);
    EXPECT_EQ(obj->items[3].kind, GDL_KIND_FLOAT);
    EXPECT_EQ(obj->items[4].mark, GDL_MARK_ALIAS);
    // The name occurs twice; a search by name finds the first, and the second is reached only by
    // its index.
    EXPECT_EQ(gdlFindSignal(obj, "v(a)"), 1);
    // Not in file order and with item 2 asked for twice, so each answer must be filled by request
    // position. Item 2 is i(b) with 3 and 4, item 4 the repeated name with 6 to 9.
    int items[] = {2, 4, 2};
    GdlSignalValues out[3];
    ASSERT_EQ(gdlLoadSignalsByIndex(obj, items, out, 3), 1) << v.name;
    EXPECT_EQ(out[0].values[0], (std::vector<float>{3, 3, 3, 3}));
    EXPECT_EQ(out[0].imag[0], (std::vector<float>{4, 4, 4, 4}));
    EXPECT_EQ(out[1].values[0], (std::vector<float>{6, 7, 8, 9}));  // an alias keeps its own values
    EXPECT_TRUE(out[1].imag.empty());
    EXPECT_EQ(out[2].values, out[0].values);  // a repeated request is filled too
    EXPECT_EQ(out[2].imag, out[0].imag);
    gdlClose(obj);
  }
}

// Each case starts from a sound description and changes a single header field, so the refusal can
// come only from that field.
TEST(GdlPost, HeaderTable) {
  TempDir dir;
  struct Case {
    const char* name;
    PostSpec spec;
    int status;
    const char* text;
  };
  PostSpec good = transient(2);
  std::vector<Case> cases;
  cases.push_back({"badCode", good, GDL_STATUS_BAD_DATA, "Syntax error near line"});
  cases.back().spec.codeFields = {"", "  1x    "};
  cases.push_back({"firstCode", good, GDL_STATUS_BAD_DATA, "Syntax error near line"});
  // The first code belongs to the sweep and is checked more strictly than the others: 9 is refused
  // here, while a signal may carry even 999.
  cases.back().spec.codes[0] = 9;
  cases.push_back({"countText", good, GDL_STATUS_BAD_DATA, "Syntax error near line"});
  cases.back().spec.countB = "ab  ";
  cases.push_back({"negative", good, GDL_STATUS_BAD_DATA, "Syntax error near line"});
  cases.back().spec.countA = "-003";
  cases.push_back({"zeroA", good, GDL_STATUS_BAD_DATA, "Syntax error near line"});
  cases.back().spec.countA = "0000";
  // Counts beyond what the file holds: its end comes inside the fields they call for.
  cases.push_back({"hugeCount", good, GDL_STATUS_BAD_DATA, "not completed"});
  cases.back().spec.countA = "9999";
  cases.push_back({"hugeExtension", good, GDL_STATUS_BAD_DATA, "not completed"});
  cases.back().spec.countD = "9999";
  cases.push_back({"version2001", good, GDL_STATUS_UNKNOWN, "Unknown file format"});
  cases.back().spec.version = "2001";
  for (const Case& c : cases) {
    for (bool binary : {false, true}) {
      std::string bytes = binary ? postBinary(c.spec, Framing::PlainLE) : postText(c.spec);
      std::string p = dir.write(c.name, bytes);
      int status = 0;
      // Named explicitly, so recognition does not decide.
      GdlObject* obj = gdlOpen(p.c_str(), GDL_FMT_POST96, 0, &status);
      EXPECT_EQ(obj, nullptr) << c.name;
      EXPECT_EQ(status, c.status) << c.name;
      // The binary form reports one general message for a bad header, whichever field is at fault.
      // An unknown version reads the same in both forms.
      std::string want = binary && c.status == GDL_STATUS_BAD_DATA ? "Malformed data file" : c.text;
      EXPECT_NE(std::string(gdlGetErrorMessage()).find(want), std::string::npos)
          << c.name << (binary ? " binary: " : " text: ") << gdlGetErrorMessage();
    }
  }
  // A wrong end mark.
  std::string text = postText(good);
  // Replaced by text of the same length, so nothing else in the file moves.
  text.replace(text.find("$&%#"), 4, "$&%X");
  int status;
  EXPECT_EQ(gdlOpen(dir.write("mark", text).c_str(), -1, 0, &status), nullptr);
  // Recognition was left on here, and the status is bad data and not unknown: the file is still
  // taken for this format and refused by its header.
  EXPECT_EQ(status, GDL_STATUS_BAD_DATA);
}

// Type codes the signal-type table does not know (174 for a capacitance, say) open; the
// signal keeps its code, which the data manager shows as the unknown kind.
TEST(GdlPost, TypeCodesBeyondTheTable) {
  TempDir dir;
  PostSpec s = transient(2);
  s.codes = {1, 174, 81, 999};
  for (const Variant& v : variants(s)) {
    GdlObject* obj = openOk(dir.write(v.name, v.bytes));
    ASSERT_NE(obj, nullptr) << v.name;
    EXPECT_EQ(obj->items[1].type, 174);
    EXPECT_EQ(obj->items[2].type, 81);
    EXPECT_EQ(obj->items[3].type, 999);
    // An unknown code must not change how many values a signal takes, so all columns are checked,
    // not only the codes.
    Loaded l = loadAll(obj);
    expectMatchesSpec(l, s, {1, 2, 3});
    gdlClose(obj);
  }
}

TEST(GdlPost, ExtensionAndTopBitCounts) {
  TempDir dir;
  // The extension field adds 10000 x D to A.
  PostSpec s;
  s.a = 12;
  s.b = 0;
  s.countA = "0012";
  s.countD = "0001";
  // 12 from the first field and 1 * 10000 from the extension.
  int a = 10012;
  for (int k = 0; k < a; ++k) {
    s.codes.push_back(1);
    s.names.push_back(k == 0 ? "TIME" : "v" + std::to_string(k));
  }
  // One point as wide as the file has names; its first value is the sweep.
  std::vector<double> point(a, 0.5);
  point[0] = 0;
  s.sweeps = {{point}};
  s.params = {{}};
  GdlObject* obj = openOk(dir.write("ext", postText(s)));
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->varCount, a);
  EXPECT_EQ(obj->signalCount, a - 1);
  gdlClose(obj);
  // A first field with its top bit set is the count itself (binary files).
  s.countA = std::string("\x1c\x27\x00\x80", 4);  // 10012 | 0x80000000, little-endian
  // If the extension were added here as well, the count would come to 40012 and no longer match
  // the names in the file.
  s.countD = "0003";                              // ignored
  obj = openOk(dir.write("top", postBinary(s, Framing::PlainLE)));
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->varCount, a);
  GdlSignalValues v;
  // The last signal is the one that needs the whole count to be right. No sweep table was read on
  // this object before, so the load has to manage without one.
  ASSERT_EQ(gdlLoadSignalByIndex(obj, a - 1, v), 1);
  EXPECT_EQ(v.values[0], std::vector<float>{0.5f});
  gdlClose(obj);
}

TEST(GdlPost, NamesOverLinesAndCompact9601) {
  PostSpec s = transient(3);
  s.compactNames = true;
  std::string text = postText(s);
  // Put the names on two lines, with a blank before the break.
  size_t at = text.find("v(in) ");
  // The searched text is 6 characters long, so the break falls behind the blank. The name after it
  // must neither be lost nor joined to the one before.
  text.insert(at + 6, "\n");
  TempDir dir;
  GdlObject* obj = openOk(dir.write("names", text));
  ASSERT_NE(obj, nullptr);
  EXPECT_STREQ(gdlItemName(obj, 2), "v(in)");
  EXPECT_STREQ(gdlItemName(obj, 3), "i(vdd)");
  gdlClose(obj);
}

TEST(GdlPost, ReadSizeBlocksAndIterator) {
  PostSpec s = transient(5, 2, 1);
  TempDir dir;
  for (const Variant& v : variants(s)) {
    GdlObject* obj = openOk(dir.write(v.name, v.bytes));
    ASSERT_NE(obj, nullptr);
    // The size counts points. Five points in blocks of two leave one over, so a block ends at a
    // sweep border and does not run into the next sweep.
    ASSERT_EQ(gdlSetReadSize(obj, 2), 1);
    std::vector<int64_t> blocks;
    // Six calls deliver the two sweeps; the seventh shows that the end is reported as -1 and not
    // as an empty block.
    for (int k = 0; k < 7; ++k) blocks.push_back(gdlReadData(obj));
    // Entries per block: 2, 2, then 1 point and the end mark, for each outer sweep.
    EXPECT_EQ(blocks, (std::vector<int64_t>{2, 2, 2, 2, 2, 2, -1})) << v.name;
    gdlClose(obj);

    // Without a reading size the iterator walks 2 x 5 points, the outer index moving.
    obj = openOk(dir.write(v.name, v.bytes));
    std::vector<int64_t> idx;
    std::vector<double> sweeps, sigs;
    int n = 0;
    while (gdlGetData(obj, idx, sweeps, sigs) == 1) {
      // Point n = 7 is point 2 of sweep 1. The iterator numbers outer sweeps from 1, so it reports
      // 2 there.
      int w = n / 5, p = n % 5;
      EXPECT_EQ(idx[0], w + 1);
      // The outer parameter comes first and the inner sweep value second.
      EXPECT_EQ(sweeps[0], s.params[w][0]);
      EXPECT_EQ(sweeps[1], s.sweeps[w][p][0]);
      EXPECT_EQ(sigs[2], s.sweeps[w][p][3]);
      ++n;
    }
    // The message is printed because the loop also ends on an error, which would show as fewer
    // than 10 points.
    EXPECT_EQ(n, 10) << v.name << ": " << gdlGetErrorMessage();
    gdlClose(obj);
  }
}

TEST(GdlPost, BlockCountsWithReadSize) {
  // 5 points in blocks of 2: 2, 2, then 1 which also ends the outer sweep.
  PostSpec s = transient(5);
  TempDir dir;
  GdlObject* obj = openOk(dir.write("f", postText(s)));
  ASSERT_NE(obj, nullptr);
  gdlSetReadSize(obj, 2);
  std::vector<int64_t> points;
  for (int k = 0; k < 3; ++k) {
    int64_t n = gdlReadData(obj);
    int64_t values = 0;
    // The end mark is stored as a negative offset and holds no value, so only offsets from 0 up
    // are counted. That is why the last block counts one value here.
    for (int64_t o : obj->items[0].offsets) values += o >= 0;
    points.push_back(values);
    EXPECT_GE(n, 0);
  }
  EXPECT_EQ(points, (std::vector<int64_t>{2, 2, 1}));
  EXPECT_EQ(gdlReadData(obj), -1);
  gdlClose(obj);
}

// Every cut of a file: it opens as far as its header reaches, and then holds exactly
// its complete points; nothing crashes and nothing is invented.
TEST(GdlPost, TruncatedAtEveryByte) {
  // Two outer sweeps with one parameter, so cuts also fall on parameters, on end marks and at the
  // start of the second sweep.
  PostSpec s = transient(6, 2, 1);
  TempDir dir;
  for (const Variant& v : variants(s)) {
    GdlObject* full = openOk(dir.write(v.name, v.bytes));
    ASSERT_NE(full, nullptr);
    Loaded whole = loadAll(full);
    gdlClose(full);
    // Limits the work to about 400 cuts for each variant: a file of 1000 bytes is cut at every
    // third byte, one below 400 bytes at every byte.
    size_t step = v.bytes.size() / 400 + 1;
    for (size_t cut = 1; cut < v.bytes.size(); cut += step) {
      std::string p = dir.write("cut", v.bytes.substr(0, cut));
      int status = 0;
      GdlObject* obj = gdlOpen(p.c_str(), -1, 0, &status);
      if (!obj) {
        // A short cut may not be recognised at all, a longer one is recognised and then found
        // incomplete; both are proper refusals.
        EXPECT_TRUE(status == GDL_STATUS_BAD_DATA || status == GDL_STATUS_UNKNOWN) << v.name << " " << cut;
        EXPECT_STRNE(gdlGetErrorMessage(), "");
        continue;
      }
      GdlSweepTable t;
      if (gdlGetSweepTable(obj, t) == 1) {
        ASSERT_LE(t.data.size(), whole.table.data.size()) << v.name << " " << cut;
        for (size_t w = 0; w < t.data.size(); ++w) {
          // An ASSERT, as the loop below uses the same index for both tables.
          ASSERT_LE(t.data[w].size(), whole.table.data[w].size());
          for (size_t k = 0; k < t.data[w].size(); ++k) EXPECT_EQ(t.data[w][k], whole.table.data[w][k]);
        }
        GdlSignalValues sv;
        // Items 0 and 1 are the sweeps, so item 4 is the third signal and matches entry 2 of the
        // batch loaded from the whole file.
        if (gdlLoadSignalByIndex(obj, 4, sv) == 1) {
          for (size_t w = 0; w < sv.values.size(); ++w)
            for (size_t k = 0; k < sv.values[w].size(); ++k)
              EXPECT_EQ(sv.values[w][k], whole.signals[2].values[w][k]) << v.name << " " << cut;
        }
      }
      GdlAllSignals all;
      // The results of this call and of the iterator below are not judged; the calls are made to
      // see that a cut file does not crash them.
      gdlReadAllSignals(obj, all);
      std::vector<int64_t> idx;
      std::vector<double> sw, sg;
      // The uncut file has 12 points, so the limit of 20 is reached only by an iterator that does
      // not stop.
      for (int k = 0; k < 20 && gdlGetData(obj, idx, sw, sg) == 1; ++k) {
      }
      gdlClose(obj);
    }
  }
}

// A text header cut anywhere, counts and codes included, is "not completed", never a
// syntax error.
TEST(GdlPost, TextHeaderCutShortIsNotCompleted) {
  TempDir dir;
  PostSpec s = transient(2);
  // Twelve more signals lengthen the code and name lists, so that cuts fall inside many fields.
  s.b = 12;
  for (int k = 0; k < 12; ++k) {
    s.codes.push_back(8);
    s.names.push_back("i(x" + std::to_string(k) + ")");
  }
  // Four names and twelve more make 16 values for each point, and the points have to grow with
  // them.
  for (auto& p : s.sweeps[0]) p.resize(16, 0.5);
  std::string text = postText(s);
  size_t mark = text.find("$&%#");
  // Begins behind the first four characters and ends with a cut that lacks just the last character
  // of the end mark.
  for (size_t cut = 4; cut < mark + 4; ++cut) {
    std::string p = dir.write("cut", text.substr(0, cut));
    int status = 0;
    // The format is named because a header this short might not be recognised, which would give
    // another status.
    EXPECT_EQ(gdlOpen(p.c_str(), GDL_FMT_POST96, 0, &status), nullptr) << cut;
    EXPECT_EQ(status, GDL_STATUS_BAD_DATA) << cut;
    EXPECT_EQ(std::string(gdlGetErrorMessage()), "File " + p + " not completed!!") << cut;
  }
}

// A binary file cut anywhere in its data gives the same points through the block reader
// and the iterator as through the sweep table and the loads: every complete point.
TEST(GdlPost, CutDataReadsTheSameBothWays) {
  // Four points in each of two sweeps, with records of 40 bytes, so the cuts pass through record
  // heads and trailers as well as values.
  PostSpec s = transient(4, 2, 1);
  TempDir dir;
  for (Framing f : {Framing::PlainLE, Framing::PlainBE, Framing::K}) {
    std::string full = postBinary(s, f, 40);
    size_t data = postHeader(s).size() + 40;  // behind the header record in every framing
    for (size_t cut = data; cut < full.size(); ++cut) {
      std::string p = dir.write("cut", full.substr(0, cut));
      std::string what = std::string(framingName(f)) + " cut at " + std::to_string(cut);
      GdlObject* obj = openOk(p);
      ASSERT_NE(obj, nullptr) << what;
      Loaded l = loadAll(obj);
      // Closed here and opened again below, so the iterator starts on a fresh object and owes
      // nothing to the table read before.
      gdlClose(obj);
      std::vector<std::vector<float>> whole;
      for (size_t w = 0; w < l.table.data.size(); ++w)
        for (size_t k = 0; k < l.table.data[w].size(); ++k) {
          // There is one parameter for each sweep, so the sweep number indexes the parameters
          // directly. The row layout is the iterator's: outer value, sweep value, signals.
          std::vector<float> row = {static_cast<float>(l.table.params[w]), static_cast<float>(l.table.data[w][k])};
          for (const GdlSignalValues& v : l.signals) row.push_back(v.values[w][k]);
          whole.push_back(row);
        }
      obj = openOk(p);
      std::vector<std::vector<float>> byPoint;
      std::vector<int64_t> idx;
      std::vector<double> sw, sg;
      while (gdlGetData(obj, idx, sw, sg) == 1) {
        std::vector<float> row;
        for (double v : sw) row.push_back(static_cast<float>(v));
        for (double v : sg) row.push_back(static_cast<float>(v));
        byPoint.push_back(row);
      }
      gdlClose(obj);
      // Compares the number of rows as well, so a last point that only one of the two ways accepts
      // is caught.
      EXPECT_EQ(byPoint, whole) << what;
    }
  }
}

// Without an end mark the reader cannot tell a finished file from a cut one. It keeps the four
// points and returns success, but leaves a warning, so success does not mean an empty message.
TEST(GdlPost, FileEndingAfterCompletePointKeepsIt) {
  PostSpec s = transient(4);
  s.endMarks = false;
  TempDir dir;
  for (const Variant& v : variants(s)) {
    GdlObject* obj = openOk(dir.write(v.name, v.bytes));
    ASSERT_NE(obj, nullptr);
    GdlSweepTable t;
    ASSERT_EQ(gdlGetSweepTable(obj, t), 1);
    ASSERT_EQ(t.data.size(), 1u);
    EXPECT_EQ(t.data[0].size(), 4u) << v.name;
    EXPECT_NE(std::string(gdlGetErrorMessage()).find("Warning"), std::string::npos);
    gdlClose(obj);
  }
}

TEST(GdlPost, LoadsAreBoundedByTheSweepTable) {
  // The file grows after the sweep table: loads still fit the table; a file that
  // shrinks leaves NaN where points are gone.
  PostSpec small = transient(3), big = transient(6);
  TempDir dir;
  std::string p = dir.write("grow", postBinary(small, Framing::PlainLE));
  GdlObject* obj = openOk(p);
  ASSERT_NE(obj, nullptr);
  GdlSweepTable t;
  ASSERT_EQ(gdlGetSweepTable(obj, t), 1);
  // Lets go of the file but keeps the object and the table in it. The load below picks up the new
  // contents at the same path.
  gdlCloseFile(obj);
  writeFile(p, postBinary(big, Framing::PlainLE));
  GdlSignalValues v;
  ASSERT_EQ(gdlLoadSignalByIndex(obj, 1, v), 1);
  // Six points are in the file now, but the table still says three, and the load must fit the
  // table.
  EXPECT_EQ(v.values[0].size(), 3u);
  ASSERT_EQ(gdlGetSweepTable(obj, t), 1);
  // Reading the table again is what makes the object follow the file, and later loads are sized to
  // six.
  EXPECT_EQ(t.data[0].size(), 6u);
  gdlCloseFile(obj);
  PostSpec tiny = transient(2);
  tiny.endMarks = false;
  writeFile(p, postBinary(tiny, Framing::PlainLE));
  ASSERT_EQ(gdlLoadSignalByIndex(obj, 1, v), 1);
  // The file has two points left, the table six: entries 0 and 1 are read, and from entry 2 on the
  // values are NaN.
  ASSERT_EQ(v.values[0].size(), 6u);
  EXPECT_EQ(v.values[0][1], static_cast<float>(tiny.sweeps[0][1][1]));
  EXPECT_TRUE(std::isnan(v.values[0][2]));
  gdlClose(obj);
}

TEST(GdlPost, DamagedFiles) {
  TempDir dir;
  PostSpec s = transient(3);
  std::string bin = postBinary(s, Framing::PlainLE);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"badMarker", std::string(bin).replace(0, 1, "\x05")},
      {"hugeLength", std::string(bin).replace(12, 4, std::string("\xff\xff\xff\x7f", 4))},
      {"negativeLength", std::string(bin).replace(12, 4, std::string("\x00\x00\x00\x80", 4))},
      {"onlyK", std::string("K")},
      {"kEnd", std::string("K\x82", 2)},
      {"zeros", std::string(400, '\0')},
  };
  // The format is named, so that the damage meets the format's own reader and is not turned away
  // by recognition first.
  for (const Case& c : cases) {
    std::string p = dir.write(c.name, c.bytes);
    int status = 0;
    GdlObject* obj = gdlOpen(p.c_str(), GDL_FMT_POST96, 0, &status);
    EXPECT_EQ(obj, nullptr) << c.name;
    EXPECT_NE(status, GDL_STATUS_OK) << c.name;
    EXPECT_STRNE(gdlGetErrorMessage(), "") << c.name;
  }
  // A data record whose length runs past the end of the file: the values it holds stay.
  std::string cut = bin;
  // Start of the second record, the first with data: 16 bytes of record head, the header text as
  // its body and 4 bytes of trailer.
  size_t second = 16 + postHeader(s).size() + 4;
  // The length stands at byte 12 of the record head. These bytes are 65536 in little-endian order,
  // far more than the few values that follow.
  cut.replace(second + 12, 4, std::string("\x00\x00\x01\x00", 4));
  GdlObject* obj = openOk(dir.write("longRecord", cut));
  ASSERT_NE(obj, nullptr);
  GdlSweepTable t;
  ASSERT_EQ(gdlGetSweepTable(obj, t), 1);
  EXPECT_EQ(t.data[0].size(), 3u);
  gdlClose(obj);
}

// A header with only a sweep is valid and opens, but without signals there is no data to deliver:
// the table is refused as empty, and item 1 does not exist.
TEST(GdlPost, ZeroSignals) {
  PostSpec s;
  s.a = 1;
  s.codes = {1};
  s.names = {"TIME"};
  s.sweeps = {{{0.0}, {1.0}}};
  s.params = {{}};
  TempDir dir;
  GdlObject* obj = openOk(dir.write("z", postText(s)));
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->signalCount, 0);
  GdlSweepTable t;
  EXPECT_EQ(gdlGetSweepTable(obj, t), 0);
  EXPECT_NE(std::string(gdlGetErrorMessage()).find("Empty file"), std::string::npos);
  GdlSignalValues v;
  EXPECT_EQ(gdlLoadSignalByIndex(obj, 1, v), 0);
  gdlClose(obj);
}

TEST(GdlPost, GarbageValueIsMalformed) {
  PostSpec s = transient(3);
  std::string text = postText(s);
  size_t at = text.find("$&%#");
  // The values begin on the line after the end mark, in fields of 11 characters. Skipping one
  // field passes the time and lands on the first signal.
  at = text.find('\n', at) + 1 + 11 * 1;  // v(out) of the first point
  // Exactly 11 characters, so the fields behind it stay in place and only this value is damaged.
  text.replace(at, 11, "  garbage  ");
  TempDir dir;
  GdlObject* obj = openOk(dir.write("g", text));
  // Opening looks at the header only, so the damage comes to light when the signal is loaded.
  ASSERT_NE(obj, nullptr);
  GdlSignalValues v;
  EXPECT_EQ(gdlLoadSignalByIndex(obj, 1, v), 0);
  EXPECT_NE(std::string(gdlGetErrorMessage()).find("Malformed data in"), std::string::npos);
  gdlClose(obj);
}

}  // namespace

namespace {

// Files big enough to be read ahead on a worker thread load the same as small ones.
TEST(GdlPost, BigFilesReadAhead) {
  PostSpec s;
  s.a = 4;
  s.b = 0;
  s.codes = {3, 1, 1, 1};  // a DC sweep: its saw-tooth x need not grow
  s.names = {"TIME", "a", "b", "c"};
  s.params = {{}};
  s.sweeps.resize(1);
  // The size matters: a smaller file would not reach the code that reads ahead.
  const int points = 700000;  // about 11 MB binary, 31 MB text
  s.sweeps[0].reserve(points);
  for (int p = 0; p < points; ++p) s.sweeps[0].push_back({(p % 400) * 0.25, dyadic(p), dyadic(p + 1), dyadic(p + 2)});
  TempDir dir;
  for (bool text : {false, true}) {
    std::string bytes = text ? postText(s) : postBinary(s, Framing::PlainLE);
    GdlObject* obj = openOk(dir.write("big", bytes));
    ASSERT_NE(obj, nullptr);
    GdlSweepTable t;
    ASSERT_EQ(gdlGetSweepTable(obj, t), 1);
    ASSERT_EQ(t.data[0].size(), static_cast<size_t>(points));
    // Out of file order: v[0] is c, written as dyadic(p + 2), and v[1] is a, written as dyadic(p).
    int items[] = {3, 1};
    GdlSignalValues v[2];
    ASSERT_EQ(gdlLoadSignalsByIndex(obj, items, v, 2), 1);
    // Every 997th point is enough. The step shares no factor with the periods 400 and 97 of the
    // data, so the samples differ and a shifted block would show.
    for (int p = 0; p < points; p += 997) {
      ASSERT_EQ(t.data[0][p], (p % 400) * 0.25) << p;
      ASSERT_EQ(v[0].values[0][p], static_cast<float>(dyadic(p + 2))) << p;
      ASSERT_EQ(v[1].values[0][p], static_cast<float>(dyadic(p))) << p;
    }
    // The steps above end at point 699894, so the last one, 699999, is checked by itself:
    // dyadic(699999 + 2) is dyadic(points + 1).
    EXPECT_EQ(v[0].values[0].back(), static_cast<float>(dyadic(points + 1)));
    gdlClose(obj);
  }
}

}  // namespace

namespace {

TEST(GdlPost, IteratorRefusalsAndStructNames) {
  TempDir dir;
  // AC: complex signals have no single value per point.
  PostSpec ac;
  ac.a = 2;
  ac.b = 0;
  ac.codes = {2, 1};
  ac.names = {"HERTZ", "v(a)"};
  // A single point: the sweep value 1, then 0.5 and 0.25 as real and imaginary part of the one
  // signal.
  ac.sweeps = {{{1, 0.5, 0.25}}};
  ac.params = {{}};
  GdlObject* obj = openOk(dir.write("ac", postText(ac)));
  ASSERT_NE(obj, nullptr);
  std::vector<int64_t> idx;
  std::vector<double> sw, sg;
  EXPECT_EQ(gdlGetData(obj, idx, sw, sg), 0);
  EXPECT_STREQ(gdlGetErrorMessage(), "Error: Signal v(a) has wrong type !!");
  std::vector<double> xs, re, im;
  EXPECT_EQ(gdlGetCompSigRecord(obj, 0, xs, re, im), 1);
  EXPECT_EQ(re, std::vector<double>{0.5});
  EXPECT_EQ(im, std::vector<double>{0.25});
  gdlClose(obj);
  // A null object is answered with 0 and a message like any other refusal.
  EXPECT_EQ(gdlGetData(nullptr, idx, sw, sg), 0);
  EXPECT_STREQ(gdlGetErrorMessage(), "Error: Null GDL object !!");

  // Several outer-sweep names: a STRUCT sweep, named in file order.
  PostSpec s = transient(2, 2, 4);
  obj = openOk(dir.write("struct", postBinary(s, Framing::K)));
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->items[0].kind, GDL_KIND_STRUCT);
  // Four names were written, and the first of them is not a member, which leaves p1 to p3.
  EXPECT_EQ(obj->items[0].members, 3);
  // For a STRUCT sweep the type of the item is the number under which its members are looked up.
  EXPECT_EQ(gdlGetTypeElemCount(obj, static_cast<int>(obj->items[0].type)), 3);
  for (int k = 0; k < 3; ++k) {
    std::string name;
    int kind;
    ASSERT_EQ(gdlGetTypeElem(obj, static_cast<int>(obj->items[0].type), k, &name, &kind), 1);
    EXPECT_EQ(name, "p" + std::to_string(k + 1));
    EXPECT_EQ(kind, GDL_KIND_FLOAT);
  }
  // The iterator gives one number for each sweep, which a group of three parameters does not have.
  // The sweep table below still delivers them.
  EXPECT_EQ(gdlGetData(obj, idx, sw, sg), 0);
  EXPECT_STREQ(gdlGetErrorMessage(), "Error: Invalid sweep type 16 !!");
  GdlSweepTable t;
  ASSERT_EQ(gdlGetSweepTable(obj, t), 1);
  // Flat and sweep by sweep: 10 * (w + 1) + k for sweeps 0 and 1 and members 0 to 2.
  EXPECT_EQ(t.params, (std::vector<double>{10, 11, 12, 20, 21, 22}));
  gdlClose(obj);
}

}  // namespace

namespace {

// Big one-sweep text files are walked by several threads: the end mark, a damaged
// field and a cut last point give what the sequential walk gives.
TEST(GdlPost, BigTextFilesInPieces) {
  PostSpec s;
  s.a = 3;
  s.b = 0;
  s.codes = {3, 1, 1};  // a DC sweep: its saw-tooth x need not grow
  s.names = {"TIME", "a", "b"};
  s.params = {{}};
  s.sweeps.resize(1);
  const int points = 600000;  // about 21 MB of text
  for (int p = 0; p < points; ++p) s.sweeps[0].push_back({(p % 400) * 0.25, dyadic(p), dyadic(p + 5)});
  std::string text = postText(s, 7);
  TempDir dir;
  // Opens, reads the table and then item 2, stopping at the first step that fails. The message is
  // returned along with the result because a success may carry a warning.
  auto load = [&](const std::string& name, const std::string& bytes, GdlSweepTable& t, GdlSignalValues& v) {
    GdlObject* obj = openOk(dir.write(name, bytes));
    int ok = obj && gdlGetSweepTable(obj, t) == 1 && gdlLoadSignalByIndex(obj, 2, v) == 1;
    // Saved before the close, so the text belongs to the read.
    std::string error = gdlGetErrorMessage();
    gdlClose(obj);
    return std::make_pair(ok, error);
  };
  GdlSweepTable t;
  GdlSignalValues v;
  ASSERT_TRUE(load("whole", text, t, v).first);
  ASSERT_EQ(t.data[0].size(), static_cast<size_t>(points));
  // Item 2 is b, written as dyadic(p + 5). The step of 1009 spreads the samples over the file, so
  // they come from pieces walked by different threads.
  for (int p = 0; p < points; p += 1009) {
    ASSERT_EQ(t.data[0][p], (p % 400) * 0.25);
    ASSERT_EQ(v.values[0][p], static_cast<float>(dyadic(p + 5)));
  }
  // Junk behind the end mark is never read.
  auto r = load("junk", text + std::string(3000000, 'x') + "\n", t, v);
  ASSERT_TRUE(r.first) << r.second;
  EXPECT_EQ(t.data[0].size(), static_cast<size_t>(points));
  // A damaged value of the loaded signal is malformed data.
  std::string bad = text;
  size_t at = bad.size() / 2;
  // Moves to the start of a line near the middle, where a piece other than the first is likely at
  // work.
  at = bad.find('\n', at) + 1;
  // Overwrites one full line of 7 fields of 11 characters and leaves the line break. A point has
  // three values, so 7 fields in a row hold the loaded signal at least twice.
  bad.replace(at, 11 * 7, std::string(11 * 7, '#'));
  EXPECT_FALSE(load("bad", bad, t, v).first);
  EXPECT_NE(std::string(gdlGetErrorMessage()).find("Malformed data in"), std::string::npos);
  // Cut inside a point with no end mark: the complete points stay, with a warning.
  std::string cut = text.substr(0, text.rfind(" 1.0000E+31"));
  // A point takes 33 characters, so taking 30 away leaves a fragment of the last one, which must
  // be dropped: 599999 points remain.
  cut = cut.substr(0, cut.size() - 30);
  r = load("cut", cut, t, v);
  ASSERT_TRUE(r.first) << r.second;
  EXPECT_EQ(t.data[0].size(), static_cast<size_t>(points - 1));
  EXPECT_NE(r.second.find("Warning"), std::string::npos) << r.second;
  // The last point that is still complete, right before the cut.
  EXPECT_EQ(v.values[0][points - 2], static_cast<float>(dyadic(points - 2 + 5)));
}

// ---- the sweep table and signals in one pass ------------------------------------------------

struct Separate {
  // Results of the two calls, kept apart so that a failure of the table can be told from one of
  // the signals.
  int tableOk = 0, loadOk = 0;
  GdlSweepTable table;
  std::vector<GdlSignalValues> values;
};

// The table read alone and then the signals, on a fresh object.
Separate separately(const std::string& path, const std::vector<int>& items) {
  Separate r;
  int status = 0;
  GdlObject* obj = gdlOpen(path.c_str(), -1, 0, &status);
  if (!obj) return r;
  r.values.resize(items.size());
  r.tableOk = gdlGetSweepTable(obj, r.table);
  // Signals are asked for only when the table was read, so loadOk stays 0 after a refused table.
  if (r.tableOk) r.loadOk = gdlLoadSignalsByIndex(obj, items.data(), r.values.data(), static_cast<int>(items.size()));
  gdlClose(obj);
  return r;
}

// One pass gives what the two calls give: the same table (also when only the signals
// fail) and the same values, bit for bit.
void expectOnePassSame(const std::string& path, const std::vector<int>& items, const std::string& what) {
  Separate two = separately(path, items);
  int status = 0;
  GdlObject* obj = gdlOpen(path.c_str(), -1, 0, &status);
  // A file that does not open has nothing to compare. Cut files reach this point often, so it is
  // not a failure.
  if (!obj) return;
  GdlSweepTable table;
  std::vector<GdlSignalValues> values(items.size());
  int ok = gdlLoadSignalsWithTable(obj, table, items.data(), values.data(), static_cast<int>(items.size()));
  // The combined call succeeds just when both separate calls do.
  EXPECT_EQ(ok, two.tableOk && two.loadOk) << what;
  // A filled table shows by its outer count. It has to be there even if the combined call returned
  // 0 because of a signal.
  EXPECT_EQ(table.outerCount > 0, two.tableOk == 1) << what;
  if (two.tableOk) {
    EXPECT_EQ(table.data, two.table.data) << what;
    EXPECT_EQ(table.counts, two.table.counts) << what;
    EXPECT_EQ(table.params, two.table.params) << what;
    EXPECT_EQ(table.outerCount, two.table.outerCount) << what;
    // The object keeps the point counts for later loads, so the combined call must leave them as
    // the separate table call does.
    EXPECT_EQ(obj->outerSweepPoints, two.table.counts) << what;
  }
  if (ok && two.loadOk)
    for (size_t k = 0; k < items.size(); ++k) {
      EXPECT_EQ(values[k].values, two.values[k].values) << what << " request " << k;
      EXPECT_EQ(values[k].imag, two.values[k].imag) << what << " request " << k;
    }
  // Afterwards the object loads against that table as if it had been read alone.
  if (ok) {
    GdlSignalValues again;
    // A further load without a new table call shows that the object was left in a usable state.
    ASSERT_EQ(gdlLoadSignalByIndex(obj, items[0], again), 1) << what;
    EXPECT_EQ(again.values, values[0].values) << what;
  }
  gdlClose(obj);
}

TEST(GdlPostOnePass, EveryVariantOuterSweepAndRequest) {
  TempDir dir;
  // Signal numbers counted from 1, turned into item indexes below. They cover a single signal, all
  // in order, a repeat out of order, and number 4, one past the three signals, where both ways
  // must agree on the outcome.
  const std::vector<std::vector<int>> requests = {{2}, {1, 2, 3}, {3, 1, 3}, {4}};
  for (int m : {0, 1, 3}) {
    PostSpec s = transient(9, m == 0 ? 1 : 3, m);
    for (std::string version : {"9601", "9007"}) {
      s.version = version;
      for (const Variant& v : variants(s)) {
        std::string p = dir.write(v.name + version, v.bytes);
        // Index of the first signal: behind one sweep item without outer names, behind two with
        // them. Number 3 becomes item 3 or item 4.
        int first = m == 0 ? 1 : 2;
        for (const std::vector<int>& r : requests) {
          std::vector<int> items;
          for (int i : r) items.push_back(i - 1 + first);
          expectOnePassSame(p, items, v.name + version + " m=" + std::to_string(m));
        }
      }
    }
  }
}

TEST(GdlPostOnePass, ComplexSignalsAndAliases) {
  PostSpec s;
  s.a = 3;
  s.b = 2;
  s.codes = {2, 1, 8, 1, 8};
  s.names = {"HERTZ", "v(a)", "i(b)", "vdb(a)", "v(a)"};
  for (int p = 0; p < 4; ++p) s.sweeps.resize(1), s.sweeps[0].push_back({1.0 + p, 1, 2, 3, 4, 5, 6.0 + p});
  s.params.resize(1);
  TempDir dir;
  // Mixes a complex signal, a real one, a repeat and an earlier item, so values of different
  // widths go to answers out of file order.
  for (const Variant& v : variants(s)) expectOnePassSame(dir.write(v.name, v.bytes), {2, 4, 2, 1}, v.name);
}

TEST(GdlPostOnePass, TruncatedAtEveryByte) {
  PostSpec s = transient(6, 2, 1);
  TempDir dir;
  for (const Variant& v : variants(s)) {
    // About 300 cuts for each variant, fewer than in the test of the separate calls because each
    // cut is opened twice here.
    size_t step = v.bytes.size() / 300 + 1;
    for (size_t cut = 1; cut < v.bytes.size(); cut += step)
      expectOnePassSame(dir.write("cut", v.bytes.substr(0, cut)), {2, 4}, v.name + " cut " + std::to_string(cut));
  }
  // Now without outer sweeps and end marks, so items 1 and 3 are the first and the last signal and
  // the file simply stops after its last point.
  s = transient(5);
  s.endMarks = false;
  for (const Variant& v : variants(s)) expectOnePassSame(dir.write("noend", v.bytes), {1, 3}, v.name + " no end");
}

TEST(GdlPostOnePass, BigTextFilesInPieces) {
  PostSpec s;
  s.a = 3;
  s.b = 0;
  s.codes = {1, 1, 1};
  s.names = {"TIME", "a", "b"};
  s.params = {{}};
  s.sweeps.resize(1);
  const int points = 600000;
  for (int p = 0; p < points; ++p) s.sweeps[0].push_back({(p % 400) * 0.25, dyadic(p), dyadic(p + 5)});
  std::string text = postText(s, 7);
  TempDir dir;
  expectOnePassSame(dir.write("whole", text), {2, 1}, "whole");
  expectOnePassSame(dir.write("junk", text + std::string(3000000, 'x') + "\n"), {2}, "junk");
  std::string bad = text;
  size_t at = bad.find('\n', bad.size() / 2) + 1;
  bad.replace(at, 11 * 7, std::string(11 * 7, '#'));
  expectOnePassSame(dir.write("bad", bad), {2}, "bad");
  std::string cut = text.substr(0, text.rfind(" 1.0000E+31"));
  expectOnePassSame(dir.write("cut", cut.substr(0, cut.size() - 30)), {1, 2}, "cut");
  // The binary form of the same data (one walk with a read-ahead thread).
  expectOnePassSame(dir.write("bin", postBinary(s, Framing::PlainLE)), {2, 1}, "binary");
}

// Thread pools follow the CPUs the process may use; on one CPU a big file loads without
// helpers, and the values are the same as with many.
TEST(GdlPostThreads, OneCpuLoadsTheSameAsMany) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  // The expected count is taken from the affinity mask and not from the machine, as the process
  // may be confined to some of the CPUs.
  EXPECT_EQ(gdlCpuCount(), static_cast<unsigned>(CPU_COUNT(&all)));
  PostSpec s;
  s.a = 3;
  s.b = 0;
  s.codes = {1, 1, 1};
  s.names = {"TIME", "a", "b"};
  s.params = {{}};
  s.sweeps.resize(1);
  // In five digits the late times are rounded, 174999.75 to 1.7500E+05, and neighbours become
  // equal. The test therefore compares the two loads with each other and not with the description.
  for (int p = 0; p < 700000; ++p) s.sweeps[0].push_back({p * 0.25, dyadic(p), dyadic(p + 3)});
  TempDir dir;
  for (const std::string& path : {dir.write("text", postText(s, 7)), dir.write("bin", postBinary(s, Framing::K))}) {
    auto load = [&] {
      // Only the table and two signals are filled. The member for all signals stays empty on both
      // sides and compares equal.
      Loaded l;
      GdlObject* obj = openOk(path);
      EXPECT_EQ(gdlGetSweepTable(obj, l.table), 1);
      l.signals.resize(2);
      int items[] = {1, 2};
      EXPECT_EQ(gdlLoadSignalsByIndex(obj, items, l.signals.data(), 2), 1);
      gdlClose(obj);
      return l;
    };
    Loaded many = load();
    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the first CPU of the allowed set. CPU 0 cannot be assumed, since it may lie outside
    // that set.
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &all)) {
        CPU_SET(c, &one);
        break;
      }
    // The 0 means the calling thread, and threads it starts later inherit the mask, so helpers
    // would share this one CPU too.
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(gdlCpuCount(), 1u);
    Loaded single = load();
    // Put back before the comparison, because the next file needs all CPUs for its first load and
    // the tests that follow run in the same process.
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    expectSame(many, single, path);
    // Two loads that both lost points would still be equal, so the number of points is checked
    // against what was written.
    EXPECT_EQ(many.table.data[0].size(), 700000u);
  }
}

}  // namespace
