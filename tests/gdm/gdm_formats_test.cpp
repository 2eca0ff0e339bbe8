// Every format of the waveform data library, end to end: a file written by the fixture
// writers, opened through a data set, its signals found, loaded and read through nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "error/error.h"
#include "gdm/gdm.h"
#include "support/corpus.h"
#include "support/digwriter.h"
#include "support/gdlframing.h"
#include "support/gdlpostwriter.h"
#include "support/keywriter.h"
#include "support/param_names.h"
#include "support/psfwriter.h"
#include "support/swwriter.h"
#include "support/vcdwriter.h"
#include "support/wfwriter.h"

using namespace gdltest;

namespace {

// Builds three points per sweep, each a row in the order of the names. Only v(out depends on the
// sweep: sweep 2 holds 21, 22, 23. With an outer sweep, temp is 25, 50, 75; without one, params
// still gets an empty row per sweep so that both lists stay the same length.
PostSpec postTransient(const std::string& version, int sweeps = 1, bool outer = false) {
  PostSpec s;
  s.version = version;
  s.a = 3;
  s.b = 1;
  s.codes = {1, 1, 1, 8};
  s.names = {"TIME", "v(out", "v(in", "i(vdd"};
  if (outer) s.outerNames = {"temp"};
  for (int w = 0; w < sweeps; ++w) {
    s.params.push_back(outer ? std::vector<double>{25.0 * (w + 1)} : std::vector<double>{});
    std::vector<std::vector<double>> pts;
    for (int p = 0; p < 3; ++p) pts.push_back({p * 1e-9, 1.0 + p + 10 * w, 2.0 * p, -0.5 * p});
    s.sweeps.push_back(pts);
  }
  return s;
}

// One signal of a file and what its node must hold.
struct FormatCase {
  const char* name;
  // A function, so the file's bytes are built when the test runs and not when the cases are
  // registered.
  std::function<std::string()> bytes;
  const char* file;
  const char* signal;
  int sweep;
  std::vector<double> values;  // the signal's values in that sweep
  std::vector<double> x;       // its x values there
  int kind = -1;               // node kind, when it matters
  int format = -1;             // opened as: -1 recognised
  bool plainName = false;      // shown by its own name
};

// Lets GoogleTest show a case by its name instead of dumping the bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class GdmFormats : public ::testing::TestWithParam<FormatCase> {};

// Opens files of one given format and mode (the keyed format is never recognised).
class FixedOpener : public WaveFileOpener {
 public:
  FixedOpener(int format, int mode) : format_(format), mode_(mode) {}
  // The measure flag is ignored because the format is fixed. When gdlOpen() gives no object, the
  // caller gets null along with the status gdlOpen() set.
  std::shared_ptr<WaveFile> open(const std::string& path, bool, int& status) override {
    GdlObject* obj = gdlOpen(path.c_str(), format_, mode_, &status);
    return obj ? std::make_shared<GdlWaveFile>(obj) : nullptr;
  }

 private:
  int format_, mode_;
};

// Writes the case's file, opens it in a data set and checks one signal's node: its kind, values, x
// values, file name and memory count. The node is looked up by data set and file label, so
// GdmDataSet(4, 0) answers to "D4" and "A0".
TEST_P(GdmFormats, SignalsComeThroughNodes) {
  const FormatCase& c = GetParam();
  TempDir dir;
  std::string path = dir.write(c.file, c.bytes());
  if (c.format >= 0) gdmSetWaveFileOpener(std::make_shared<FixedOpener>(c.format, GDL_BINARY));
  {
    // This inner block ends the data set's life before the opener is reset below.
    GdmDataSet ds(4, 0);
    int status = 0;
    ASSERT_TRUE(ds.openFile(path, false, &status)) << gdlGetErrorMessage() << " status " << status;
    gdmNode* n = gdmFindNode("D4", "A0", c.signal);
    ASSERT_NE(n, nullptr) << c.signal;
    // Nothing here calls load(): finding the node and asking loaded() must be enough to bring the
    // data in.
    ASSERT_TRUE(n->loaded()) << gdlGetErrorMessage();
    if (c.kind >= 0) {
      EXPECT_EQ(n->kind(), c.kind);
    }
    ASSERT_EQ(n->values(c.sweep).n, static_cast<int64_t>(c.values.size()));
    for (size_t p = 0; p < c.values.size(); ++p) {
      double v;
      ASSERT_TRUE(n->getValue(c.sweep, static_cast<int64_t>(p), &v));
      // NaN is unequal to itself, so an expected NaN needs its own test; the vcd case has one.
      if (std::isnan(c.values[p])) {
        EXPECT_TRUE(std::isnan(v)) << p;
      } else {
        // Values take 4 bytes a point, so both sides are compared as floats: 0.7 read back from a
        // float is not equal to the double 0.7.
        EXPECT_FLOAT_EQ(static_cast<float>(v), static_cast<float>(c.values[p])) << p;
      }
    }
    // The tolerance below is relative: 1e-16 for an x of 1e-9, which covers rounding to a float,
    // and nothing for 0, which must come back exactly.
    gdmValues x = n->independentNode()->values(c.sweep);
    ASSERT_EQ(x.n, static_cast<int64_t>(c.x.size()));
    // Binary files hold 4-byte x values; text files keep every digit.
    for (size_t p = 0; p < c.x.size(); ++p)
      EXPECT_NEAR(x[static_cast<int64_t>(p)], c.x[p], 1e-7 * std::fabs(c.x[p])) << p;
    EXPECT_EQ(n->fileName(), path);
    EXPECT_EQ(ds.status(), 1);
    // 4 bytes a point (8 for complex values); the x values belong to the data set.
    int64_t points = n->totalPoints();
    // Complex parts are not plain file signals, so they are counted by the second branch: real and
    // imaginary value together make 8 bytes a point.
    if (n->origin() == gdmOriginFileSignal) {
      EXPECT_EQ(n->valueBytes(), 4 * points);
    } else if (n->isComplexNode()) {
      EXPECT_EQ(n->valueBytes(), 8 * points);
    }
    EXPECT_EQ(n->independentNode()->valueBytes(), 0);
    if (c.plainName) {
      EXPECT_EQ(n->displayName(), c.signal);
    }
  }
  gdmSetWaveFileOpener(nullptr);
}

// Each row has seven numbers for five names, as complex signals take two. After the frequency
// comes v(a as the pair 0, 1 + p, so its real part is 0, its imaginary part and magnitude are 1 +
// p and its phase is 90 degrees. The last name repeats v(a with 6 + p; no case expects those
// numbers.
std::string postAc() {
  PostSpec s;
  s.version = "9601";
  s.a = 3;
  s.b = 2;
  s.codes = {2, 1, 8, 1, 8};
  s.names = {"HERTZ", "v(a", "i(b", "vdb(a", "v(a"};
  s.sweeps.resize(1);
  for (int p = 0; p < 4; ++p) s.sweeps[0].push_back({1.0 + p, 0.0, 1.0 + p, 2, 3, 4, 6.0 + p});
  s.params.resize(1);
  return postBinary(s, Framing::PlainLE);
}

// Events name their signal by identifier. "out" has events at 0 and 1e-9 but "in" only at 0, so
// the two signals end up with x values of different length.
WfBytes wav() {
  WfHeader h;
  h.format = 11;
  h.signals = {{1, 0, "out"}, {2, 0, "in"}};
  WfBytes b;
  wfHeader(b, h);
  b.event(1, 0.5f, 0.0f).event(2, 1.0f, 0.0f).event(1, 0.7f, 1e-9f).end();
  return b;
}

// The snapshot sets both signals at 0; the later change names only identifier 20, so "in" goes
// from 2 to 3.
WfBytes cmpct() {
  WfHeader h;
  h.format = 12;
  h.signals = {{10, 0, "out"}, {20, 0, "in"}};
  WfBytes b;
  wfHeader(b, h);
  b.snapshot(0.0f, {1.0f, 2.0f}).timeMark(1e-9f).change(20, 3.0f).end();
  return b;
}

// One step sets both signals at 0, then a change gives "out" 0.7 at 1e-9, the same curve for "out"
// as in wav().
SwBytes sw() {
  SwHeader h;
  h.signals = {{1, 1, "out"}, {1, 2, "in"}};
  SwBytes b;
  swHeader(b, h);
  b.absTime(0.0);
  b.stepAll(0.0f, 2, {0.5f, 1.0f});
  b.change(1, 1e-9f, 0.7f);
  b.endSweep();
  return b;
}

// The runtype value carries its own quotes inside the string.
PsfDoc psf() {
  PsfDoc d;
  d.header.push_back({"runtype", "\"Transient Analysis\""});
  d.points = {0, 1e-9, 2.5e-9};
  d.traces = {{"out", "V", {0.5, 0.7, -1e-30}, {}}, {"in", "V", {1.0, 1.0, 0.25}, {}}};
  return d;
}

// Steps refer to variables by their index in vars. The 4-bit data is written short on purpose:
// "101" must read as 5, and "x1" has an unknown bit, so the vcd case expects NaN there. The times
// 0, 5, 10 are expected back as 0, 5e-9, 10e-9.
VcdDoc vcd() {
  VcdDoc d;
  d.vars = {{{"top"}, "wire", 1, "!", "clk", ""}, {{"top"}, "wire", 4, "%", "data", "[3:0]"}};
  d.steps = {{0, {{0, "0"}, {1, "0000"}}}, {5, {{0, "1"}, {1, "101"}}}, {10, {{0, "0"}, {1, "x1"}}}};
  return d;
}

// Each row has one character per column: the first is the 1-bit clk, the second the 4-bit d. The
// digitalVector case reads clk, so it expects 0, 1, 0.
DigDoc dig() {
  DigDoc d;
  d.columns = {{1, 'i', "clk"}, {4, 'o', "d[[0:3]]"}};
  d.rows = {{0, "0a"}, {5, "17"}, {12.5, "0x"}};
  return d;
}

// Each tuple holds one value per name, in the order of the names: TIME, then VOUT.
KeyFile keyed() {
  KeyFile f;
  f.names = {{"TIME", 0}, {"VOUT", 0}};
  f.tuples = {{0.0, 1.0}, {1e-9, 1.5}};
  return f;
}

// Stands for an expected value that is not a number; the test checks it with isnan() and not by
// comparing.
const double kNaN = NAN;

// Fields left out at the end of a case keep their defaults, so the kind is not checked and the
// format is recognised from the file. The outer-sweep case reads sweep 2, where postTransient()
// gives v(out 1 + p + 20, that is 21, 22, 23. The keyed case names its format, which makes the
// test install FixedOpener.
INSTANTIATE_TEST_SUITE_P(
    GdmEveryFormat, GdmFormats,
    ::testing::Values(
        FormatCase{"postText9007",
                   [] { return postText(postTransient("9007")); },
                   "a.tr0",
                   "v(in",
                   0,
                   {0, 2, 4},
                   {0, 1e-9, 2e-9},
                   1},
        FormatCase{"postBinary9601",
                   [] { return postBinary(postTransient("9601"), Framing::PlainLE); },
                   "a.tr0",
                   "i(vdd",
                   0,
                   {0, -0.5, -1},
                   {0, 1e-9, 2e-9},
                   8},
        // A type code beyond the signal-type table: the signal opens, of the unknown kind.
        FormatCase{"postTypeCodeBeyondTheTable",
                   [] {
                     PostSpec s = postTransient("9601");
                     // Index 2 is the code of v(in, the signal this case reads; its values must
                     // come through unchanged although its kind becomes 0.
                     s.codes[2] = 174;
                     return postText(s);
                   },
                   "a.tr0",
                   "v(in",
                   0,
                   {0, 2, 4},
                   {0, 1e-9, 2e-9},
                   0},
        FormatCase{"postBinaryBigEndian",
                   [] { return postBinary(postTransient("9601"), Framing::PlainBE); },
                   "a.tr0",
                   "v(out",
                   0,
                   {1, 2, 3},
                   {0, 1e-9, 2e-9}},
        FormatCase{"postOuterSweep",
                   [] { return postText(postTransient("9601", 3, true)); },
                   "a.tr0",
                   "v(out",
                   2,
                   {21, 22, 23},
                   {0, 1e-9, 2e-9}},
        FormatCase{"postAcReal", postAc, "a.ac0", "vr(a", 0, {0, 0, 0, 0}, {1, 2, 3, 4}, 3},
        FormatCase{"postAcImag", postAc, "a.ac0", "vi(a", 0, {1, 2, 3, 4}, {1, 2, 3, 4}, 4},
        FormatCase{"postAcMag", postAc, "a.ac0", "vm(a", 0, {1, 2, 3, 4}, {1, 2, 3, 4}, 2},
        FormatCase{"postAcPhase", postAc, "a.ac0", "p(a", 0, {90, 90, 90, 90}, {1, 2, 3, 4}, 5},
        FormatCase{
            "psf", [] { return writePsf(psf()); }, "a.psf", "in", 0, {1.0, 1.0, 0.25}, {0, 1e-9, 2.5e-9}, -1, -1, true},
        FormatCase{"vcd",
                   [] { return writeVcd(vcd()); },
                   "a.vcd",
                   "top.data[3:0]",
                   0,
                   {0, 5, kNaN},
                   {0, 5e-9, 10e-9},
                   -1,
                   -1,
                   true},
        FormatCase{"digitalVector",
                   [] { return writeDig(dig()); },
                   "a.vec",
                   "clk",
                   0,
                   {0, 1, 0},
                   {0, 5e-9, 12.5e-9},
                   -1,
                   -1,
                   true},
        FormatCase{
            "wav11", [] { return wfFile(11, wav()); }, "a.wv0", "out", 0, {0.5, 0.7}, {0, static_cast<double>(1e-9f)}},
        FormatCase{
            "cmpct12", [] { return wfFile(12, cmpct()); }, "a.wv0", "in", 0, {2, 3}, {0, static_cast<double>(1e-9f)}},
        FormatCase{
            "sweep13", [] { return swFrame(sw()); }, "a.nw0", "out", 0, {0.5, 0.7}, {0, static_cast<double>(1e-9f)}},
        FormatCase{"keyed",
                   [] { return keyFile(keyed()); },
                   "a.sd0",
                   "VOUT",
                   0,
                   {1.0, 1.5},
                   {0, 1e-9},
                   -1,
                   GDL_FMT_SDIF,
                   true}),
    sondrx::test::ByName{});

// A signal that carries its own x values describes them through its independent node.
TEST(GdmFormatsOwnX, Format11SignalsSwitchTheIndependentNode) {
  TempDir dir;
  std::string path = dir.write("a.wv0", wfFile(11, wav()));
  GdmDataSet ds(4, 1);
  ASSERT_TRUE(ds.openFile(path, false));
  gdmNode* in = gdmFindNode("D4", "A1", "in");
  gdmNode* out = gdmFindNode("D4", "A1", "out");
  ASSERT_TRUE(in && out);
  EXPECT_NE(in->xSource(), out->xSource());  // different grids
  // wav() has one event for "in" and two for "out".
  EXPECT_EQ(in->xValues(0).n, 1);
  EXPECT_EQ(out->xValues(0).n, 2);
  // Both calls go through the independent node one after the other, so x values left over from
  // "in" would show up as a wrong count for "out".
  EXPECT_EQ(in->independentNode()->values(0).n, 1);
  EXPECT_EQ(out->independentNode()->values(0).n, 2);
  EXPECT_EQ(out->pointCount(0), 2);
  EXPECT_EQ(in->pointCount(0), 1);
}

// Measure files through the library: alone, and beside a result file with outer sweeps.
TEST(GdmFormatsMeasure, LayoutsThroughTheLibrary) {
  TempDir dir;
  std::string mt = dir.write("a.mt0",
                             "$DATA1 VERSION='1.0'\n.TITLE ''\n x a b alter#\n 1 2.5e-9 3.0 1\n 2 3.5e-9 4.0 1\n"
                             " 3 4.5e-9 5.0 1\n 4 5.5e-9 6.0 1\n");
  {
    // Alone, the measure file gives curves over its four rows: sweep 0, point 3 of b is the fourth
    // row, 6.0. The axis is a row index called "INDEX", not the file's own x column.
    GdmDataSet ds(5, 0);
    ASSERT_TRUE(ds.openFile(mt, true));
    gdmNode* b = gdmFindNode("D5", "A0", "b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->shape(), gdmShapeCurves);
    double v;
    ASSERT_TRUE(b->getValue(0, 3, &v));
    EXPECT_EQ(v, 6.0);
    EXPECT_EQ(ds.independentNode()->name(), "INDEX");
    EXPECT_EQ(ds.pointCount(0), 4);
  }
  {
    // Beside a result file with three outer sweeps, a measure column has one value per sweep
    // instead: sweep 2 takes the third row, 4.5e-9. The result file is opened first, and both
    // files answer to "A1".
    std::string tr = dir.write("a.tr0", postText(postTransient("9601", 3, true)));
    GdmDataSet ds(5, 1);
    ASSERT_TRUE(ds.openFile(tr, false));
    ASSERT_TRUE(ds.openFile(mt, true));
    gdmNode* a = gdmFindNode("D5", "A1", "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->shape(), gdmShapePerSweep);
    double v;
    ASSERT_TRUE(a->getValue(2, 0, &v));
    EXPECT_FLOAT_EQ(static_cast<float>(v), 4.5e-9f);
    EXPECT_FALSE(a->getValue(3, 0, &v));  // the fourth row has no sweep
    // The sweep column of the measure file gets no node of its own.
    EXPECT_EQ(gdmFindNode("D5", "A1", "x"), nullptr);
    gdmNode* temp = gdmFindNode("D5", "A1", "temp");
    ASSERT_NE(temp, nullptr);
    ASSERT_TRUE(temp->getValue(1, 0, &v));
    // The second of the outer values 25, 50, 75.
    EXPECT_EQ(v, 50.0);
  }
}

// A changed file on disk: updateAll re-reads it through the library and keeps node identity.
TEST(GdmFormatsReread, ChangedPostFileKeepsNodes) {
  TempDir dir;
  std::string path = dir.write("a.tr0", postText(postTransient("9601")));
  GdmDataSet ds(6, 0);
  ASSERT_TRUE(ds.openFile(path, false));
  // Kept across the re-read, to compare below with what a new lookup finds.
  gdmNodePtr n = gdmFindNode("D6", "A0", "v(out");
  ASSERT_TRUE(n && n->loaded());
  PostSpec s = postTransient("9601", 1);
  // A fourth point, where v(out is 99; before the change there were three.
  s.sweeps[0].push_back({3e-9, 99.0, 0, 0});
  // A different size and content; the time stamps differ once the file is rewritten.
  ASSERT_TRUE(writeFile(path + ".new", postText(s)));
  // The new content is written beside the file and renamed over it, so the path does not hold a
  // half-written file at any moment.
  ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
  ds.entries()[0].mtime = 0;  // same-second writes: force the change
  EXPECT_TRUE(gdmUpdateAll());
  // The same node object must now serve the new data; code that holds nodes relies on that.
  EXPECT_EQ(gdmFindNode("D6", "A0", "v(out"), n.get());
  ASSERT_EQ(n->values(0).n, 4);
  double v;
  ASSERT_TRUE(n->getValue(0, 3, &v));
  EXPECT_EQ(v, 99.0);
}

}  // namespace

namespace {

// Bad files: refused with a status, or read as far as they are sound; never a crash.
TEST(GdmFormatsBadInput, RefusedOrReadAsFarAsSound) {
  TempDir dir;
  // One sweep of three points, so a cut copy can give at most three.
  std::string full = postBinary(postTransient("9601", 1), Framing::PlainLE);
  const struct {
    const char* name;
    std::string bytes;
    int opens;  // 1 opens, 0 refused, -1 either
  } cases[] = {
      {"empty", "", 0},
      {"garbage", std::string(300, '\x7f'), 0},
      {"cutInHeader", full.substr(0, full.size() / 3), -1},
      {"cutInData", full.substr(0, full.size() - 20), 1},
  };
  for (const auto& c : cases) {
    std::string path = dir.write(std::string(c.name) + ".tr0", c.bytes);
    GdmDataSet ds(7, 0);
    int status = 0;
    int opened = ds.openFile(path, false, &status);
    if (c.opens >= 0) {
      EXPECT_EQ(opened, c.opens) << c.name;
    }
    if (!opened) {
      EXPECT_NE(status, GDL_STATUS_OK) << c.name;
      // The data set must remember the same status that openFile() handed back.
      EXPECT_EQ(ds.status(), status) << c.name;
      EXPECT_EQ(gdmFindNode("D7", "A0", "v(in"), nullptr);
      continue;
    }
    gdmNode* n = gdmFindNode("D7", "A0", "v(in");
    if (c.opens == 1) {
      ASSERT_NE(n, nullptr) << c.name;
      EXPECT_TRUE(n->loaded()) << c.name;  // the complete points
    }
    // The case marked -1 may open and still have no usable node, which is accepted.
    if (!n || !n->loaded()) continue;
    int64_t points = n->values(0).n;
    EXPECT_LE(points, 3) << c.name;
    // Each point that the node counts must also be readable.
    for (int64_t p = 0; p < points; ++p) {
      double v;
      EXPECT_TRUE(n->getValue(0, p, &v));
    }
  }
}

// A file cut short loads its complete points, and the user is told: the library's warning
// becomes the data set's warning and one queued message, not repeated by later loads.
TEST(GdmFormatsBadInput, CutFileWarningReachesTheUser) {
  TempDir dir;
  // Empties the queue of messages left by earlier tests, as the counts below are exact.
  errDiscardMessages();
  std::string full = postText(postTransient("9601", 1));
  std::string cut = full.substr(0, full.size() - 20);
  std::string path = dir.write("cut.tr0", cut);
  GdmDataSet ds(8, 0);
  ASSERT_EQ(ds.openFile(path, false), 1);
  // Opening alone gives no warning; it comes once a signal's data is read.
  EXPECT_EQ(ds.warning(), "");
  gdmNode* n = gdmFindNode("D8", "A0", "v(in");
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(n->loaded());
  EXPECT_EQ(ds.status(), GDL_STATUS_OK);  // it opened and loads
  EXPECT_NE(ds.warning().find(path), std::string::npos) << ds.warning();
  // rfind() from position 0 returns 0 only when the text starts with the prefix.
  EXPECT_EQ(ds.warning().rfind("Warning: ", 0), 0u) << ds.warning();
  ASSERT_EQ(errQueuedCount(), 1u);
  // Taking the message out leaves the queue empty, so the count of 0 after loading v(out shows
  // that the second load adds none.
  std::optional<ErrMessage> m = errPopMessage();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->text, ds.warning());
  EXPECT_EQ(m->severity, ErrSeverity::Loading);
  gdmNode* other = gdmFindNode("D8", "A0", "v(out");
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(other->loaded());
  EXPECT_EQ(errQueuedCount(), 0u);  // said once
  // a whole file says nothing
  GdmDataSet whole(9, 0);
  ASSERT_EQ(whole.openFile(dir.write("whole.tr0", full), false), 1);
  gdmNode* w = gdmFindNode("D9", "A0", "v(in");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->loaded());
  EXPECT_EQ(whole.warning(), "");
  EXPECT_EQ(errQueuedCount(), 0u);
}

}  // namespace

namespace {

// Damaged files of several formats: whatever the library makes of them, the data manager
// builds, loads and re-reads its nodes without reading outside an array (run under ASan).
TEST(GdmFormatsBadInput, MutatedFilesNeverBreakTheNodes) {
  TempDir dir;
  const std::string sources[] = {
      postBinary(postTransient("9601", 2, true), Framing::PlainLE),
      postText(postTransient("9007")),
      wfFile(11, wav()),
      swFrame(sw()),
      writeVcd(vcd()),
  };
  // A fixed seed makes each run damage the files in the same way, so a failure can be repeated.
  // The low 8 bits are dropped because the low bits of such a generator repeat after few steps.
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  int opened = 0;
  for (const std::string& src : sources) {
    for (int round = 0; round < 40; ++round) {
      std::string bytes = src;
      int edits = 1 + static_cast<int>(next() % 4);
      // A cut can leave no bytes; the loop must stop then, since the next position is taken modulo
      // the size.
      for (int e = 0; e < edits && !bytes.empty(); ++e) {
        size_t at = next() % bytes.size();
        // About one edit in five cuts the file at the chosen place; the others overwrite a single
        // byte.
        if (next() % 5 == 0)
          bytes.resize(at);
        else
          bytes[at] = static_cast<char>(next());
      }
      // The same name serves files of each format, so it tells nothing about the content.
      std::string path = dir.write("m.tr0", bytes);
      GdmDataSet ds(8, 0);
      // Refusing a damaged file is a good outcome; the rest checks those that open.
      if (!ds.openFile(path, false)) continue;
      ++opened;
      ds.readPending();
      std::vector<gdmNode*> all;
      for (const gdmNodePtr& n : ds.signalNodes()) all.push_back(n.get());
      // Nodes are loaded together first and then one by one, so both ways of loading meet the
      // damaged data.
      ds.loadNodes(all);
      for (gdmNode* n : all) {
        n->load();
        for (int s = 0; s < n->sweepCount(); ++s) {
          gdmValues v = n->values(s);
          double sum = 0;
          // The sum is not used: adding up makes the test touch each value and x value, so that
          // ASan can report a read outside an array.
          for (int64_t p = 0; p < v.n; ++p) sum += v[p];
          gdmValues x = n->xValues(s);
          for (int64_t p = 0; p < x.n; ++p) sum += x[p];
          // A node may hold no more values than it has points, except that one value is allowed
          // where the point count is 0.
          EXPECT_LE(v.n, std::max<int64_t>(n->pointCount(s), 1));
          (void)sum;
        }
        // The sweep node is optional, so it is asked for its minimum only when there is one.
        if (gdmNode* c = n->sweepNode(0)) c->minValue();
      }
      // Re-reads the damaged file while its nodes are loaded, which replaces data under nodes
      // already in use.
      ds.readFile(ds.entries()[0]);
    }
  }
  // Without this the test would pass even if each of the 200 damaged files were refused.
  EXPECT_GT(opened, 0);
}

}  // namespace

namespace {

// Complex PSF traces (COMPLEX SINGLE is kind 10, COMPLEX DOUBLE kind 12) become a complex
// node with its imaginary, magnitude and phase parts, each found by its own name.
struct PsfComplexCase {
  const char* name;
  bool single;
  const char* units;
  int base;  // the kind group: 1 voltages, 8 currents
  const char* real;
  const char* imag;
  const char* mag;
  const char* phase;
};

// Shows the case by its name in GoogleTest's output.
void PrintTo(const PsfComplexCase& c, std::ostream* os) { *os << c.name; }

class GdmPsfComplex : public ::testing::TestWithParam<PsfComplexCase> {};

// Writes one complex trace at three frequencies and looks up its four parts. The kinds follow from
// base: magnitude is base + 1, real + 2, imaginary + 3 and phase + 4, so voltages give 2 to 5 and
// currents 9 to 12.
TEST_P(GdmPsfComplex, PartsComeThroughNodes) {
  const PsfComplexCase& c = GetParam();
  PsfDoc d;
  d.header.push_back({"runtype", "\"AC Analysis\""});
  d.complex = true;
  d.single = c.single;
  // The trace below says "V" in the current case too; the units are what differ, so the names and
  // kinds must follow from them.
  d.units = c.units;
  d.sweep = "freq";
  d.points = {1, 10, 100};
  // The points are 3 + 4i, 0 + 2i and -1 + 0i, chosen for easy results: magnitudes 5, 2, 1 and
  // phases of about 53.13, 90 and 180 degrees.
  d.traces = {{"z", "V", {3, 0, -1}, {4, 2, 0}}};
  PsfLayout layout;
  layout.props = true;
  TempDir dir;
  std::string path = dir.write("a.ac", writePsf(d, layout));
  GdmDataSet ds(5, 0);
  ASSERT_TRUE(ds.openFile(path, false)) << gdlGetErrorMessage();
  struct Part {
    const char* name;
    int kind;
    std::vector<double> values;
  };
  const Part parts[] = {{c.real, c.base + 2, {3, 0, -1}},
                        {c.imag, c.base + 3, {4, 2, 0}},
                        {c.mag, c.base + 1, {5, 2, 1}},
                        {c.phase, c.base + 4, {180 / M_PI * std::atan2(4, 3), 90, 180}}};
  for (const Part& p : parts) {
    gdmNode* n = gdmFindNode("D5", "A0", p.name);
    ASSERT_NE(n, nullptr) << p.name;
    ASSERT_TRUE(n->loaded()) << p.name << ": " << gdlGetErrorMessage();
    EXPECT_EQ(n->kind(), p.kind) << p.name;
    ASSERT_EQ(n->values(0).n, 3) << p.name;
    for (int64_t k = 0; k < 3; ++k) {
      double v;
      ASSERT_TRUE(n->getValue(0, k, &v));
      EXPECT_NEAR(v, p.values[static_cast<size_t>(k)], 1e-4) << p.name << " " << k;
    }
  }
  // The one trace gives exactly its four parts and no extra node under the plain name.
  EXPECT_EQ(ds.signalNodes().size(), 4u);
}

// The phase of a voltage is named p(z, but that of a current ip(z.
INSTANTIATE_TEST_SUITE_P(Kinds, GdmPsfComplex,
                         ::testing::Values(PsfComplexCase{"complexDouble", false, "V", 1, "vr(z", "vi(z", "vm(z",
                                                          "p(z"},
                                           PsfComplexCase{"complexSingle", true, "V", 1, "vr(z", "vi(z", "vm(z", "p(z"},
                                           PsfComplexCase{"current", false, "A", 8, "ir(z", "ii(z", "im(z", "ip(z"}),
                         sondrx::test::ByName{});

// A real AC result: every trace of the group is complex and loads with its parts.
TEST(GdmPsfCorpus, AcTracesAreComplex) {
  SONDRX_NEED_CORPUS("psf/fracpole.ac");
  std::string path = sondrx::test::corpusPath("psf/fracpole.ac");
  int status = 0;
  GdlObject* obj = gdlOpen(path.c_str(), -1, 0, &status);
  ASSERT_NE(obj, nullptr) << gdlGetErrorMessage();
  ASSERT_GT(obj->signalCount, 0);
  int sweeps = obj->sweepCount;
  // The items after the sweeps are the signals. The name is kept in a string of its own, as the
  // object is closed before the name is used.
  std::string first = gdlPoolText(obj, obj->items[static_cast<size_t>(obj->sweepCount)].name);
  int kind = obj->items[static_cast<size_t>(sweeps)].kind;
  // When a group comes first, its own name and kind say nothing about a trace, so the item after
  // it is taken.
  if (kind == GDL_KIND_GROUP) {
    first = gdlPoolText(obj, obj->items[static_cast<size_t>(sweeps + 1)].name);
    kind = obj->items[static_cast<size_t>(sweeps + 1)].kind;
  }
  gdlClose(obj);
  EXPECT_EQ(kind, GDL_KIND_COMPLEX_DOUBLE);
  GdmDataSet ds(5, 1);
  ASSERT_TRUE(ds.openFile(path, false));
  // Node names are built without a closing parenthesis, as in the other cases here.
  gdmNode* re = gdmFindNode("D5", "A1", "vr(" + first);
  gdmNode* im = gdmFindNode("D5", "A1", "vi(" + first);
  gdmNode* mag = gdmFindNode("D5", "A1", "vm(" + first);
  gdmNode* ph = gdmFindNode("D5", "A1", "p(" + first);
  ASSERT_TRUE(re && im && mag && ph) << first;
  ASSERT_TRUE(re->loaded() && im->loaded() && mag->loaded() && ph->loaded());
  EXPECT_TRUE(re->isComplexNode());
  // The voltage kinds again: magnitude 2, real 3, imaginary 4, phase 5.
  EXPECT_EQ(re->kind(), 3);
  EXPECT_EQ(im->kind(), 4);
  EXPECT_EQ(mag->kind(), 2);
  EXPECT_EQ(ph->kind(), 5);
  int64_t n = re->values(0).n;
  ASSERT_GT(n, 1);
  ASSERT_EQ(re->independentNode()->values(0).n, n);
  for (int64_t k = 0; k < n; ++k) {
    double r, i, m;
    ASSERT_TRUE(re->getValue(0, k, &r) && im->getValue(0, k, &i) && mag->getValue(0, k, &m));
    // The allowed error is 1e-5 for magnitudes up to 1 and grows with larger ones, such as 0.01 at
    // 1000, since a float keeps only about seven digits.
    EXPECT_NEAR(m, std::hypot(r, i), 1e-5 * std::max(1.0, m)) << k;
  }
}

}  // namespace

namespace {

// An operating point (an unswept PSF file) gives one value per signal: nodes of gdmShapeSingle
// beside a one-point "INDEX" node.
TEST(GdmPsfOperatingPoint, ValuesReachScalarNodes) {
  // Runs once with real and once with complex values. The second pass uses file label A1 in the
  // same data set number, so its lookups cannot be confused with the first.
  for (bool complex : {false, true}) {
    PsfDoc d;
    d.header.push_back({"runtype", "\"Operating Point\""});
    // No sweep name and no points: this is what makes the written file unswept.
    d.sweep.clear();
    d.complex = complex;
    d.traces = {{"out", "V", {1.5}, {0.25}}, {"in", "V", {-2e-3}, {-1}}};
    TempDir dir;
    std::string path = dir.write("a.op", writePsf(d));
    GdmDataSet ds(6, complex ? 1 : 0);
    ASSERT_TRUE(ds.openFile(path, false)) << gdlGetErrorMessage();
    std::string a = complex ? "A1" : "A0";
    struct Want {
      const char* name;
      double value;
    };
    // Complex signals are looked up by their parts, real ones by their plain names.
    const std::vector<Want> wants =
        complex ? std::vector<Want>{{"vr(out", 1.5}, {"vi(out", 0.25}, {"vr(in", -2e-3}, {"vi(in", -1}}
                : std::vector<Want>{{"out", 1.5}, {"in", -2e-3}};
    for (const Want& w : wants) {
      gdmNode* n = gdmFindNode("D6", a, w.name);
      ASSERT_NE(n, nullptr) << w.name;
      ASSERT_TRUE(n->loaded()) << w.name << ": " << gdlGetErrorMessage();
      double v;
      ASSERT_TRUE(n->getValue(0, 0, &v)) << w.name;
      EXPECT_FLOAT_EQ(static_cast<float>(v), static_cast<float>(w.value)) << w.name;
      // There is one value only, so asking for point 1 must fail.
      EXPECT_FALSE(n->getValue(0, 1, &v));
      if (!complex) {
        EXPECT_EQ(n->shape(), gdmShapeSingle);
        // With a single value, the minimum is that value.
        EXPECT_FLOAT_EQ(n->minValue(), static_cast<float>(w.value));
      }
    }
    ASSERT_NE(ds.independentNode(), nullptr);
    EXPECT_EQ(ds.independentNode()->kind(), gdmKindIndexAxis);
    EXPECT_EQ(ds.sweepCount(), 1);
    EXPECT_EQ(ds.status(), 1);
    // A re-read keeps the nodes and gives them the new values.
    gdmNode* first = gdmFindNode("D6", a, wants[0].name);
    // Only the first trace changes, and in the complex pass only its real part, which is what
    // wants[0] names.
    d.traces[0].values = {7.0};
    dir.write("a.op", writePsf(d));
    // The re-read is asked for directly here, not through gdmUpdateAll().
    ASSERT_TRUE(ds.readFile(ds.entries()[0]));
    EXPECT_EQ(gdmFindNode("D6", a, wants[0].name), first);
    double v;
    ASSERT_TRUE(first->loaded());
    ASSERT_TRUE(first->getValue(0, 0, &v));
    // 7 has an exact float form, so an exact comparison works where 1.5e-3 or the like would need
    // a tolerance.
    EXPECT_EQ(v, 7.0);
  }
}

}  // namespace
