// PSF text files: sections, types, sweep tables and float loads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gdl/gdl.h"
#include "support/corpus.h"
#include "support/gdlframing.h"
#include "support/param_names.h"
#include "support/psfwriter.h"

using namespace gdltest;

namespace {

// Opens PSF text files through the gdl calls and checks status, messages, names, sweep points and
// values. Many tests go through loadAll, which flattens one file into this plain struct and closes
// the object, so that results of several files can be held and compared side by side. Inputs are
// corpus files with known numbers, documents built by demoDoc and rendered by writePsf in
// different layouts, or short literal texts. Tests that look at items, properties, value arrays or
// block reads call gdlOpen themselves and must close the object at the end.
struct Loaded {
  int status = 0;
  std::string error;
  int signals = 0, analysis = 0, hidden = 0;
  std::vector<std::string> names;  // public signals
  std::vector<double> x;
  std::vector<std::vector<float>> y, imag;
};

// The three steps are open, sweep table, then signal values, and a failure at any of them leaves
// the later fields at their defaults. A refused file therefore returns only status and error, and
// an unswept one returns names and counts but empty x, y and imag.
Loaded loadAll(const std::string& path, int mode = 0) {
  Loaded r;
  GdlObject* o = gdlOpen(path.c_str(), -1, mode, &r.status);
  // The message is fetched straight after the open, before other gdl calls can replace it.
  r.error = gdlGetErrorMessage();
  if (!o) return r;
  r.signals = o->signalCount;
  r.analysis = o->analysis;
  r.hidden = o->hiddenCount;
  std::vector<int> items;
  for (int n = 0; n < o->signalCount; ++n) {
    // Public signal numbers are not item indexes, because the sweep variable and groups take up
    // items too. The loads below want item indexes, so the mapping is kept in items, in the same
    // order as names.
    int item = gdlSignalToItem(o, n);
    items.push_back(item);
    r.names.push_back(gdlItemName(o, item));
  }
  GdlSweepTable t;
  if (o->sweepCount > 0 && gdlGetSweepTable(o, t)) {
    // Only the first sweep block is taken, here and in values[0] below, so the struct describes
    // files with a single block of points.
    r.x = t.data[0];
    std::vector<GdlSignalValues> v(items.size());
    if (!items.empty() && gdlLoadSignalsByIndex(o, items.data(), v.data(), static_cast<int>(items.size()))) {
      for (auto& s : v) {
        r.y.push_back(s.values[0]);
        // A real signal gets an empty list instead of none at all, which keeps imag parallel to y
        // so that one index serves names, y and imag.
        r.imag.push_back(s.imag.empty() ? std::vector<float>() : s.imag[0]);
      }
    }
  }
  // A message from the open has priority. Otherwise this picks up what the loads reported, which
  // is how a file that opens with status OK can still show an error for a bad value.
  if (r.error.empty()) r.error = gdlGetErrorMessage();
  gdlClose(o);
  return r;
}

// Plain vector comparison would fail on NaN, which is unequal to itself. Here two NaNs at the same
// position count as equal, while all other values must match exactly, with no tolerance.
bool same(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
  return true;
}

int find(const Loaded& r, const std::string& name) {
  for (size_t i = 0; i < r.names.size(); ++i)
    if (r.names[i] == name) return static_cast<int>(i);
  return -1;
}

std::string corpus(const char* name) { return sondrx::test::corpusPath(std::string("psf/") + name); }

// ---- real files --------------------------------------------------------------------------

TEST(PsfCorpus, DcSweep) {
  SONDRX_NEED_CORPUS("psf");
  Loaded r = loadAll(corpus("dcswp.dc"));
  ASSERT_EQ(r.status, GDL_STATUS_OK) << r.error;
  EXPECT_EQ(r.analysis, GDL_ANAL_DC);  // "analysis type" "dc"
  // The sweep variable is not among the public names; its values arrive separately in x.
  EXPECT_EQ(r.names, (std::vector<std::string>{"Vd:i", "g", "d"}));
  // 300 steps of 0.01 reach 3.0, so there are 301 points and the last index is 300. Sweep values
  // are doubles and compared exactly, signal values are floats.
  ASSERT_EQ(r.x.size(), 301u);
  EXPECT_EQ(r.x[1], 1e-02);
  EXPECT_EQ(r.x[300], 3.0);
  ASSERT_EQ(r.y.size(), 3u);
  EXPECT_FLOAT_EQ(r.y[0][1], -1e-14f);
  EXPECT_FLOAT_EQ(r.y[1][150], 0.75f);
  EXPECT_FLOAT_EQ(r.y[2][300], 3.0f);
}

TEST(PsfCorpus, AcGroupOfComplexTraces) {
  SONDRX_NEED_CORPUS("psf");
  Loaded r = loadAll(corpus("fracpole.ac"));
  ASSERT_EQ(r.status, GDL_STATUS_OK) << r.error;
  EXPECT_EQ(r.analysis, GDL_ANAL_AC);
  EXPECT_EQ(r.signals, 9);
  // The group is an item of its own but no public signal, so it appears here and is left out of
  // the 9 above.
  EXPECT_EQ(r.hidden, 1);
  EXPECT_EQ(r.names.front(), "z6");
  EXPECT_EQ(r.names.back(), "FP2.2");
  // From 1e-4 to 100 are six decades with 20 steps each, giving 120 steps and 121 points. One step
  // is a factor of 10^(1/20), about 1.12202, hence the second point 0.000112202.
  ASSERT_EQ(r.x.size(), 121u);
  EXPECT_EQ(r.x[0], 0.0001);
  EXPECT_EQ(r.x[1], 0.000112202);
  EXPECT_EQ(r.x[120], 100.0);
  ASSERT_EQ(r.imag.size(), 9u);
  EXPECT_FLOAT_EQ(r.y[0][0], -2.83116e+07f);
  EXPECT_FLOAT_EQ(r.imag[0][0], 1.29854e+06f);
  int fp21 = find(r, "FP2.1");
  EXPECT_FLOAT_EQ(r.y[fp21][0], 778810.0f);  // written "778810."
  EXPECT_FLOAT_EQ(r.imag[fp21][0], 8.78137e+08f);
  EXPECT_FLOAT_EQ(r.y[8][120], 7.15979f);
  EXPECT_FLOAT_EQ(r.imag[8][120], 0.0238904f);
}

TEST(PsfCorpus, Transient) {
  SONDRX_NEED_CORPUS("psf");
  Loaded r = loadAll(corpus("joop-banaan.tran"));
  ASSERT_EQ(r.status, GDL_STATUS_OK) << r.error;
  EXPECT_EQ(r.analysis, GDL_ANAL_TRAN);
  EXPECT_EQ(r.signals, 12);
  ASSERT_EQ(r.x.size(), 55u);
  EXPECT_EQ(r.x[1], 1e-12);
  EXPECT_EQ(r.x[54], 1e-9);
  int vp = find(r, "V1:p"), pup = find(r, "pup");
  EXPECT_FLOAT_EQ(r.y[vp][0], -3.007559162967161e-06f);
  EXPECT_FLOAT_EQ(r.y[vp][1], -2.995896372588501e-06f);
  EXPECT_FLOAT_EQ(r.y[pup][0], 0.0f);
  EXPECT_FLOAT_EQ(r.y[pup][54], 8.000000000000002e-02f);
}

TEST(PsfCorpus, OnePointGroupOfOtherSimulator) {
  SONDRX_NEED_CORPUS("psf");
  Loaded r = loadAll(corpus("srcSweep2.asc"));
  ASSERT_EQ(r.status, GDL_STATUS_OK) << r.error;
  EXPECT_EQ(r.signals, 264);
  EXPECT_EQ(r.names[0], "XIVGA.ISUB(OUTN)");
  // A sweep with a single point still has to yield a table and a one-element list for each signal
  // checked below.
  ASSERT_EQ(r.x, std::vector<double>{100.0});
  EXPECT_FLOAT_EQ(r.y[0][0], -7.94991e-17f);
  EXPECT_FLOAT_EQ(r.y[2][0], -0.00452393f);
  EXPECT_FLOAT_EQ(r.y[263][0], 0.0f);
}

// ---- written files -----------------------------------------------------------------------

PsfDoc demoDoc(bool complex, bool group) {
  PsfDoc d;
  d.header.push_back({"runtype", "\"Transient Analysis\""});
  d.complex = complex;
  d.points = {0, 1e-9, 2.5e-9};
  // Each trace is name, type, real values and imaginary values. The imaginary lists are filled
  // even when complex is false, so a test may compare them only for complex documents.
  d.traces = {{"out", "V", {0.5, 0.7, -1e-30}, {1, 2, 3}},
              {"in", "V", {1.0, 1.0, 0.25}, {0, 0, 0}},
              {"x1.n", "V", {3, 2, 1}, {-1, -2, -3}}};
  // The group covers two traces from index 1, "in" and "x1.n", while "out" stays outside. The
  // items of the file are then 0 sweep, 1 "out", 2 the group, 3 "in" and 4 "x1.n", which the group
  // tests below rely on.
  if (group) {
    d.groupFirst = 1;
    d.groupCount = 2;
  }
  return d;
}

TEST(PsfDemo, TheSameDataInEveryLayoutReadsTheSame) {
  TempDir dir;
  for (bool complex : {false, true}) {
    for (bool group : {false, true}) {
      PsfDoc doc = demoDoc(complex, group);
      // The default layout is first checked against the document itself. It then serves as the
      // reference for the other layouts, so a difference there points at the layout and not at the
      // data.
      Loaded plain = loadAll(dir.write("p.psf", writePsf(doc)));
      ASSERT_EQ(plain.status, GDL_STATUS_OK) << plain.error;
      EXPECT_EQ(plain.analysis, GDL_ANAL_TRAN);
      EXPECT_EQ(plain.names, (std::vector<std::string>{"out", "in", "x1.n"}));
      EXPECT_EQ(plain.hidden, group ? 1 : 0);
      EXPECT_EQ(plain.x, doc.points);
      ASSERT_EQ(plain.y.size(), 3u);
      for (size_t s = 0; s < 3; ++s) {
        // The expected list is built as float, the type the loads return, so both sides are
        // rounded alike before the exact comparison.
        std::vector<float> want(doc.traces[s].values.begin(), doc.traces[s].values.end());
        EXPECT_TRUE(same(plain.y[s], want)) << s;
        if (complex) {
          std::vector<float> im(doc.traces[s].imag.begin(), doc.traces[s].imag.end());
          EXPECT_TRUE(same(plain.imag[s], im)) << s;
        }
      }
      for (const auto& layout : psfLayouts()) {
        Loaded r = loadAll(dir.write("v.psf", writePsf(doc, layout)));
        ASSERT_EQ(r.status, GDL_STATUS_OK) << layout.name << ": " << r.error;
        EXPECT_EQ(r.names, plain.names) << layout.name;
        EXPECT_EQ(r.x, plain.x) << layout.name;
        ASSERT_EQ(r.y.size(), plain.y.size()) << layout.name;
        for (size_t s = 0; s < r.y.size(); ++s) {
          EXPECT_TRUE(same(r.y[s], plain.y[s])) << layout.name;
          EXPECT_TRUE(same(r.imag[s], plain.imag[s])) << layout.name;
        }
      }
    }
  }
}

// The TYPE section is left open at the end, so a case can append further type definitions before
// its next section keyword. "sweep" and "V" are already defined as doubles.
const std::string kTypes = "HEADER \"PSFversion\" \"1.00\" TYPE \"sweep\" FLOAT DOUBLE \"V\" FLOAT DOUBLE ";

struct OpenCase {
  const char* name;
  std::string text;
  int status;
  const char* error;  // part of the error text
  int signals;
};

class PsfOpenTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(PsfOpenTest, Opens) {
  const OpenCase& c = GetParam();
  TempDir dir;
  int status = 0;
  GdlObject* o = gdlOpen(dir.write("o.psf", c.text).c_str(), -1, 0, &status);
  EXPECT_EQ(status, c.status) << gdlGetErrorMessage();
  // A case gives only a fragment of the message, so wording around it may change without breaking
  // the case.
  EXPECT_NE(std::string(gdlGetErrorMessage()).find(c.error), std::string::npos) << gdlGetErrorMessage();
  // The signal count is compared only when an object came back, so the number given in a refused
  // case has no effect.
  if (o) {
    EXPECT_EQ(o->signalCount, c.signals);
    gdlClose(o);
  }
}

// Some cases are best read in pairs. Without END, "noEnd" is refused because unswept values are
// read at open, while "sweptHeaderOnly" opens with one signal although nothing follows VALUE.
// "arrayAnyLength" takes five elements for ( * ), but two elements for ( 3 ) are refused. In
// "noneValue" the signal without a value still counts, giving 2. In "lineComment" the comment ends
// at the newline, so "z" is not counted and "a" is.
INSTANTIATE_TEST_SUITE_P(
    Cases, PsfOpenTest,
    ::testing::Values(
        OpenCase{"lowerCaseSections",
                 "header \"PSFversion\" \"1.00\" type \"V\" FLOAT DOUBLE value \"out\" \"V\" 1.5 end", 1, "", 1},
        OpenCase{"capitalisedIsNoSection", "Header \"PSFversion\" \"1.00\" TYPE \"V\" FLOAT DOUBLE VALUE END", 2,
                 "not valid PSF", 0},
        OpenCase{"typeBeforeHeader", "\"PSFversion\" TYPE \"V\" FLOAT DOUBLE HEADER", 2, "not valid PSF", 0},
        OpenCase{"headerTwice", "HEADER \"PSFversion\" \"1.00\" HEADER", 2, "not valid PSF", 0},
        OpenCase{"traceWithoutSweep", kTypes + "TRACE \"a\" \"V\" VALUE END", 2, "not valid PSF", 0},
        OpenCase{"noEnd", kTypes + "VALUE \"a\" \"V\" 1.0", 2, "", 0},
        OpenCase{"arrayAnyLength", kTypes + "\"A\" ARRAY ( * ) FLOAT DOUBLE VALUE \"a\" \"A\" (1 2 3 4 5) END", 1, "",
                 1},
        OpenCase{"arrayOfThreeGivenTwo", kTypes + "\"A\" ARRAY ( 3 ) INT LONG VALUE \"a\" \"A\" (1 2) END", 2,
                 "mismatchs the defined type", 0},
        OpenCase{"hyperRefused", kTypes + "\"H\" INT HYPER VALUE END", 2, "HYPER type is not supported", 0},
        OpenCase{"structOfUserStruct",
                 kTypes + "\"S\" STRUCT( \"re\" FLOAT DOUBLE \"n\" NONE \"i\" INT LONG ) "
                          "\"T\" STRUCT( \"s\" USER \"S\" \"k\" CHAR ) VALUE \"a\" \"T\" ((1.5 7) \"c\") END",
                 1, "", 1},
        OpenCase{"undefinedType", kTypes + "VALUE \"a\" \"W\" 1 END", 2, "Type \"W\" is not defined", 0},
        OpenCase{"noneValue", kTypes + "VALUE \"a\" \"V\" NONE \"b\" \"V\" 2 END", 1, "", 2},
        OpenCase{"nanAndInfinity", kTypes + "VALUE \"a\" \"V\" NAN \"b\" \"V\" -INFINITY END", 1, "", 2},
        OpenCase{"badValue", kTypes + "VALUE \"a\" \"V\" 1.5x END", 2, "has wrong type", 0},
        OpenCase{"nestedComment", kTypes + "/* a /* b */ VALUE END", 2, "Nested comment", 0},
        OpenCase{"commentToTheEnd", kTypes + "/* a b", 2, "incompleted", 0},
        OpenCase{"lineComment", kTypes + "// VALUE \"z\" \"V\" 1\nVALUE \"a\" \"V\" 1 END", 1, "", 1},
        OpenCase{"twoSweeps", kTypes + "SWEEP \"t\" \"sweep\" \"u\" \"sweep\" TRACE VALUE", 2, "Only 1-dimension", 0},
        OpenCase{"groupCountShort", kTypes + "SWEEP \"t\" \"sweep\" TRACE \"g\" GROUP 3 \"a\" \"V\" VALUE", 2,
                 "GROUP g", 0},
        OpenCase{
            "fourGroups",
            kTypes + "SWEEP \"t\" \"sweep\" TRACE \"g1\" GROUP 0 \"g2\" GROUP 0 \"g3\" GROUP 0 \"g4\" GROUP 0 VALUE", 2,
            "Too many groups", 0},
        OpenCase{"hugeGroupCount", kTypes + "SWEEP \"t\" \"sweep\" TRACE \"g\" GROUP 99999999999 VALUE", 2, "Syntax",
                 0},
        OpenCase{"unquotedName", kTypes + "SWEEP t \"sweep\" TRACE VALUE", 2, "Syntax error", 0},
        OpenCase{"sweptHeaderOnly", kTypes + "SWEEP \"t\" \"sweep\" TRACE \"a\" \"V\" VALUE", 1, "", 1}),
    sondrx::test::ByName{});

// What current simulators write: strings with \" and \\ inside, values nan and NaN.
TEST(PsfRealFiles, EscapedQuotesAndNanSpellings) {
  // Two levels of escaping meet here: \\\" in the source is \" in the file, and the signal name
  // must come out with a bare quote. Each of the two NaN spellings appears once, in different
  // signals and points.
  const std::string text =
      "HEADER\n\"PSFversion\" \"1.00\"\n\"simulator\" \"say \\\"hi\\\" \\\\ \"\n"
      "\"runtype\" \"Transient Analysis\"\nTYPE\n\"sweep\" FLOAT DOUBLE PROP( \"key\" \"sweep\" )\n"
      "\"V\" FLOAT DOUBLE PROP( \"units\" \"V \\\"volt\\\"\" )\nSWEEP\n\"time\" \"sweep\"\nTRACE\n"
      "\"x\\\"out\\\"\" \"V\"\n\"in\" \"V\"\nVALUE\n"
      "\"time\" 0.0\n\"x\\\"out\\\"\" nan\n\"in\" 1.0\n"
      "\"time\" 1e-09\n\"x\\\"out\\\"\" 2\n\"in\" NaN\nEND\n";
  TempDir dir;
  std::string path = dir.write("real.tran", text);
  Loaded r = loadAll(path);
  ASSERT_EQ(r.status, GDL_STATUS_OK) << r.error;
  EXPECT_EQ(r.names, (std::vector<std::string>{"x\"out\"", "in"}));
  EXPECT_EQ(r.x, (std::vector<double>{0, 1e-9}));
  ASSERT_EQ(r.y.size(), 2u);
  EXPECT_TRUE(same(r.y[0], {NAN, 2}));
  EXPECT_TRUE(same(r.y[1], {1, NAN}));
  // The header text keeps its escapes as written.
  GdlObject* o = gdlOpen(path.c_str(), -1, 0, nullptr);
  ASSERT_NE(o, nullptr);
  std::string simulator;
  for (const GdlProperty& p : o->properties)
    if (std::string(gdlPoolText(o, p.name)) == "simulator") simulator = p.text;
  // Unlike signal names, property text is kept raw, with its surrounding quotes and its
  // backslashes.
  EXPECT_EQ(simulator, "\"say \\\"hi\\\" \\\\ \"");
  gdlClose(o);
  // Unswept: the values are read at open.
  std::string op =
      "HEADER \"PSFversion\" \"1.00\" TYPE \"V\" FLOAT DOUBLE VALUE \"a\\\\b\" \"V\" nan "
      "\"c\" \"V\" NaN END";
  o = gdlOpen(dir.write("op.dc", op).c_str(), -1, 0, nullptr);
  ASSERT_NE(o, nullptr) << gdlGetErrorMessage();
  ASSERT_EQ(o->signalCount, 2);
  // The file holds two backslashes in this name, and the decoded name has one.
  EXPECT_STREQ(gdlItemName(o, gdlSignalToItem(o, 0)), "a\\b");
  gdlClose(o);
}

TEST(PsfModes, BinaryModeIsRefused) {
  TempDir dir;
  int status = 0;
  // The document is the ungrouped real one that opens with mode 0 in the layout test, so the
  // requested mode alone causes the refusal.
  GdlObject* o = gdlOpen(dir.write("b.psf", writePsf(demoDoc(false, false))).c_str(), -1, GDL_BINARY, &status);
  EXPECT_EQ(o, nullptr);
  EXPECT_EQ(status, GDL_STATUS_BAD_DATA);
  EXPECT_STREQ(gdlGetErrorMessage(), "Error: Binary PSF is not supported, use GDL_TEXT instead.");
}

TEST(PsfModes, QuotedTextOverCrlfLinesReadsAsOverLfLines) {
  TempDir dir;
  std::string text = withCrlf(
      "HEADER\n\"PSFversion\" \"1.00\"\n\"design\" \"two\nlines\"\nTYPE\n\"V\" FLOAT DOUBLE\n"
      "VALUE\n\"out\" \"V\" 1.5\nEND\n");
  GdlObject* o = gdlOpen(dir.write("c.psf", text).c_str(), -1, 0, nullptr);
  ASSERT_NE(o, nullptr) << gdlGetErrorMessage();
  // Without this flag the test would pass silently if the property were missing, since the checks
  // sit inside the loop.
  bool found = false;
  for (const auto& p : o->properties) {
    if (std::string(gdlPoolText(o, p.name)) == "design") {
      // The line break inside the quotes was written as CR LF and must come back as a single LF.
      EXPECT_EQ(p.text, "\"two\nlines\"");
      EXPECT_EQ(p.valueKind, 0);
      found = true;
    }
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(o->signalCount, 1);
  gdlClose(o);
}

TEST(PsfGroups, AGroupIsHiddenFromThePublicNumbering) {
  TempDir dir;
  GdlObject* o = gdlOpen(dir.write("g.psf", writePsf(demoDoc(false, true))).c_str(), -1, 0, nullptr);
  ASSERT_NE(o, nullptr);
  // Item 2 is the group, so public numbers skip it: signal 0 is item 1, signal 1 is item 3, and
  // item 4 is signal 2.
  EXPECT_EQ(o->items[2].kind, GDL_KIND_GROUP);
  EXPECT_EQ(gdlSignalToItem(o, 0), 1);
  EXPECT_EQ(gdlSignalToItem(o, 1), 3);
  EXPECT_EQ(gdlItemToSignal(o, 4), 2);
  GdlSignalValues v;
  EXPECT_EQ(gdlLoadSignalByIndex(o, 2, v), 0);  // the group itself has no values
  gdlClose(o);
}

TEST(PsfUnswept, ValuesAreReadAtOpen) {
  TempDir dir;
  std::string text = kTypes +
                     "\"S\" STRUCT( \"a\" FLOAT DOUBLE \"b\" INT LONG ) "
                     "VALUE \"out\" \"V\" 1.5 \"in\" \"V\" 2.0 PROP( \"units\" \"V\" ) \"s\" \"S\" (0.25 3) END";
  GdlObject* o = gdlOpen(dir.write("u.psf", text).c_str(), -1, 0, nullptr);
  ASSERT_NE(o, nullptr) << gdlGetErrorMessage();
  EXPECT_EQ(o->sweepCount, 0);
  ASSERT_EQ(o->signalCount, 3);
  // Reads the k-th member of an item from the raw value bytes. The copy through memcpy avoids
  // reading a double through a pointer of another type or alignment. With no sweep item in the
  // file, "out" is item 0.
  auto dbl = [&](int item, int k) {
    double v;
    std::memcpy(&v, o->data8.data() + o->items[item].offsets[k], 8);
    return v;
  };
  EXPECT_EQ(dbl(0, 0), 1.5);
  // This value is followed by a PROP list, which must be skipped for the struct after it to be
  // read correctly.
  EXPECT_EQ(dbl(1, 0), 2.0);
  EXPECT_EQ(dbl(2, 0), 0.25);
  EXPECT_EQ(o->items[2].kind, GDL_KIND_STRUCT);
  EXPECT_EQ(o->items[2].members, 2);
  gdlClose(o);
}

TEST(PsfBlocks, BlockReadsFillTheValueArrays) {
  TempDir dir;
  GdlObject* o = gdlOpen(dir.write("k.psf", writePsf(demoDoc(false, true))).c_str(), -1, 0, nullptr);
  ASSERT_NE(o, nullptr);
  // Three points in blocks of two give reads of 2 and then 1.
  gdlSetReadSize(o, 2);
  EXPECT_EQ(gdlReadData(o), 2);
  // Closes only the file; the object keeps its position and the values read so far, and the next
  // read carries on from there.
  gdlCloseFile(o);
  EXPECT_EQ(gdlReadData(o), 1);  // continues where it stopped, across a close
  // The total counts points over both reads, 2 + 1, for the sweep as well as for a signal.
  EXPECT_EQ(o->items[0].total, 3);
  EXPECT_EQ(o->items[1].total, 3);
  gdlClose(o);
}

TEST(PsfBlocks, ThePointIteratorWalksTheBlocks) {
  TempDir dir;
  GdlObject* o = gdlOpen(dir.write("i.psf", writePsf(demoDoc(false, true))).c_str(), -1, 0, nullptr);
  ASSERT_NE(o, nullptr);
  std::vector<int64_t> indexes;
  std::vector<double> sweeps, signals;
  std::vector<double> x, out, xn;
  // Each call delivers one point and refills the same vectors, so the values are copied out before
  // the next call. The loop ends at the first result other than 1.
  while (gdlGetData(o, indexes, sweeps, signals) == 1) {
    ASSERT_EQ(signals.size(), 3u);
    x.push_back(sweeps[0]);
    out.push_back(signals[0]);
    // Index 2 is the public number of "x1.n"; the group takes no place in the list, which is why
    // its size is 3.
    xn.push_back(signals[2]);
  }
  EXPECT_EQ(x, (std::vector<double>{0, 1e-9, 2.5e-9}));
  // The iterator delivers full doubles: 0.7 passed through float would not compare equal here.
  EXPECT_EQ(out, (std::vector<double>{0.5, 0.7, -1e-30}));
  EXPECT_EQ(xn, (std::vector<double>{3, 2, 1}));
  gdlClose(o);
}

TEST(PsfErrors, MalformedValueKeepsTheSoundPoints) {
  TempDir dir;
  std::string text = writePsf(demoDoc(false, false));
  // 0.25 is the value of "in" at the third point, so the damage falls in the last point and two
  // complete ones stand before it.
  size_t at = text.find("0.25");
  text.replace(at, 4, "0.2y");
  Loaded r = loadAll(dir.write("m.psf", text));
  // Opening a swept file does not read its values, so the status is OK and the bad value shows up
  // only when loadAll loads the data.
  ASSERT_EQ(r.status, GDL_STATUS_OK);
  EXPECT_EQ(r.x.size(), 2u);
  EXPECT_NE(r.error.find("wrong type"), std::string::npos) << r.error;
  // The third value of "out" is itself well formed, but it belongs to the broken point and is
  // dropped with it.
  EXPECT_TRUE(same(r.y[0], {0.5f, 0.7f}));
}

// Cut at every byte: never a crash; what opens holds only complete points, each equal to
// the whole file's.
TEST(PsfTruncation, EveryCutKeepsOnlyCompletePoints) {
  TempDir dir;
  for (bool group : {false, true}) {
    // The complex document is used so that a cut can also fall between the real and imaginary part
    // of one value.
    std::string full = writePsf(demoDoc(true, group));
    Loaded whole = loadAll(dir.write("w.psf", full));
    ASSERT_EQ(whole.status, GDL_STATUS_OK);
    for (size_t cut = 0; cut < full.size(); ++cut) {
      Loaded r = loadAll(dir.write("t.psf", full.substr(0, cut)));
      // A refused cut is acceptable as long as it comes with a message.
      if (r.status != GDL_STATUS_OK) {
        EXPECT_FALSE(r.error.empty()) << cut;
        continue;
      }
      // Must stop the test on failure, because the loops below use the cut file's point count to
      // index into the whole file's lists.
      ASSERT_LE(r.x.size(), whole.x.size()) << cut;
      for (size_t i = 0; i < r.x.size(); ++i) EXPECT_EQ(r.x[i], whole.x[i]) << cut;
      for (size_t s = 0; s < r.y.size(); ++s) {
        // Signals and sweep must end at the same point; a signal with one value more or less would
        // mean that part of an incomplete point was kept.
        ASSERT_EQ(r.y[s].size(), r.x.size()) << cut;
        for (size_t i = 0; i < r.x.size(); ++i) {
          EXPECT_EQ(r.y[s][i], whole.y[s][i]) << "cut " << cut << " point " << i;
          EXPECT_EQ(r.imag[s][i], whole.imag[s][i]) << "cut " << cut << " point " << i;
        }
      }
    }
  }
}

}  // namespace
