// Real post-processing files written by other tools: each opens (or is refused with
// its status), and values checked by hand from the files' bytes and text load.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "gdl/gdl.h"
#include "support/corpus.h"
#include "support/gdlframing.h"

namespace {

// Real post-processing files are opened and compared with literal values, and then one way of
// reading is held against another. The first tests go through open, which also reads the sweep
// table, and load, which fetches a signal by name. The later ones read a file whole (sweep table,
// then all signals in one batch) and point by point through the iterator; rowsOf turns the whole
// form into the iterator's row layout so that both can be compared directly. Sweep items come
// before signals in an object's items, so the signals start at index sweepCount.
std::string corpus(const std::string& name) { return sondrx::test::corpusPath(name); }

#define NEED_CORPUS() SONDRX_NEED_CORPUS("")

// Owns the object, so a test that leaves early through an ASSERT still closes it.
struct Opened {
  GdlObject* obj = nullptr;
  GdlSweepTable table;
  ~Opened() { gdlClose(obj); }
};

// Returns nothing because ASSERT macros need a void function; the result goes into o. The -1
// leaves the format to recognition from the file's contents.
void open(Opened& o, const std::string& name) {
  int status = 0;
  o.obj = gdlOpen(corpus(name).c_str(), -1, 0, &status);
  ASSERT_NE(o.obj, nullptr) << name << ": " << gdlGetErrorMessage();
  ASSERT_EQ(status, GDL_STATUS_OK);
  ASSERT_EQ(gdlGetSweepTable(o.obj, o.table), 1) << name << ": " << gdlGetErrorMessage();
}

// Takes the name as the object stores it. In several of these files the closing parenthesis is
// absent, so the tests ask for "v(vo" and not "v(vo)".
GdlSignalValues load(GdlObject* obj, const char* name) {
  GdlSignalValues v;
  EXPECT_EQ(gdlLoadSignal(obj, name, v), 1) << name << ": " << gdlGetErrorMessage();
  return v;
}

TEST(GdlPostCorpus, EveryFileOpensOrIsRefused) {
  NEED_CORPUS();
  for (const char* dir : {"post-binary", "post-ascii"}) {
    for (const auto& e : std::filesystem::directory_iterator(corpus(dir))) {
      std::string p = e.path().string();
      int status = 0;
      GdlObject* obj = gdlOpen(p.c_str(), -1, 0, &status);
      // The file name alone decides which outcome is expected, so a new corpus file of the refused
      // version needs one of these two fragments in its path.
      bool v2001 = p.find("2001") != std::string::npos || p.find("0.9_inv") != std::string::npos;
      if (v2001) {
        // Version "2001" (wider fields, 8-byte reals) is another format: refused, never misread.
        EXPECT_EQ(obj, nullptr) << p;
        EXPECT_EQ(status, GDL_STATUS_UNKNOWN) << p;
        EXPECT_STREQ(gdlGetErrorMessage(), "Error:  Unknown file format!!");
        // Named as a post-processing file, the header refuses it the same way.
        obj = gdlOpen(p.c_str(), GDL_FMT_POST96, 0, &status);
        EXPECT_EQ(obj, nullptr);
        EXPECT_EQ(status, GDL_STATUS_UNKNOWN);
        continue;
      }
      ASSERT_NE(obj, nullptr) << p << ": " << gdlGetErrorMessage();
      EXPECT_EQ(obj->format, GDL_FMT_POST96);
      GdlSweepTable t;
      ASSERT_EQ(gdlGetSweepTable(obj, t), 1) << p;
      EXPECT_STREQ(gdlGetErrorMessage(), "") << p;
      std::vector<int> items;
      // Collects the signals only: the items before sweepCount are the sweeps, whose values are in
      // the table.
      for (int i = obj->sweepCount; i < static_cast<int>(obj->items.size()); ++i) items.push_back(i);
      std::vector<GdlSignalValues> out(items.size());
      ASSERT_EQ(gdlLoadSignalsByIndex(obj, items.data(), out.data(), static_cast<int>(items.size())), 1) << p;
      // A load is sized by the sweep table, and points the file cannot supply become NaN. No NaN
      // therefore means that every point of the table was found for the signal.
      for (const GdlSignalValues& v : out)
        for (size_t w = 0; w < v.values.size(); ++w)
          for (float x : v.values[w]) EXPECT_FALSE(std::isnan(x)) << p;
      gdlClose(obj);
    }
  }
}

TEST(GdlPostCorpus, BinaryTransient) {
  NEED_CORPUS();
  Opened o;
  open(o, "post-binary/test_9601.tr0");
  GdlObject* obj = o.obj;
  EXPECT_EQ(obj->mode, GDL_BINARY);
  EXPECT_EQ(obj->analysis, GDL_ANAL_TRAN);
  EXPECT_EQ(obj->signalCount, 4);
  EXPECT_EQ(obj->title, "* rccircuit.sp");
  EXPECT_EQ(obj->date, "06/05/2020      15:06:55");
  // Item 0 is the sweep, so item 4 is the fourth and last signal.
  EXPECT_EQ(obj->items[4].type, 8);
  ASSERT_EQ(o.table.data.size(), 1u);
  ASSERT_EQ(o.table.data[0].size(), 2605u);
  // The table holds doubles, but this file stores 4-byte reals, so the expected value is a float
  // widened to double.
  EXPECT_EQ(o.table.data[0][1], static_cast<double>(2.50000003337858e-11f));
  EXPECT_EQ(o.table.data[0].back(), static_cast<double>(0.01f));
  GdlSignalValues vo = load(obj, "v(vo"), is = load(obj, "i(vs");
  EXPECT_EQ(vo.values[0].back(), 1.6631322068860754e-05f);
  EXPECT_EQ(is.values[0].back(), 1.6631322097282464e-08f);
  EXPECT_EQ(vo.values[0][100], 6.048857358109672e-06f);
}

TEST(GdlPostCorpus, BinaryAc) {
  NEED_CORPUS();
  Opened o;
  open(o, "post-binary/test_9601.ac0");
  GdlObject* obj = o.obj;
  EXPECT_EQ(obj->analysis, GDL_ANAL_AC);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(obj->items[i].kind, GDL_KIND_COMPLEX_FLOAT);
  ASSERT_EQ(o.table.data[0].size(), 41u);
  EXPECT_EQ(o.table.data[0][0], 1.0);
  EXPECT_EQ(o.table.data[0][1], static_cast<double>(1.258925437927246f));
  // For a complex signal the values hold the real parts and imag the imaginary parts, point by
  // point.
  GdlSignalValues vo = load(obj, "v(vo"), is = load(obj, "i(vs");
  EXPECT_EQ(vo.values[0][0], 0.9999605417251587f);
  EXPECT_EQ(vo.imag[0][0], -0.0062829372473061085f);
  EXPECT_EQ(is.values[0][0], -3.947685911498411e-08f);
  EXPECT_EQ(is.imag[0][0], -6.282937192736426e-06f);
}

TEST(GdlPostCorpus, BinaryOuterSweeps) {
  NEED_CORPUS();
  Opened o;
  open(o, "post-binary/codelab1.sw2");
  GdlObject* obj = o.obj;
  EXPECT_EQ(obj->analysis, GDL_ANAL_DC);
  // One outer sweep and the inner one: item 0 is the outer sweep, item 1 the inner sweep and item
  // 2 the first signal.
  EXPECT_EQ(obj->sweepCount, 2);
  EXPECT_EQ(obj->paramCount, 1);
  EXPECT_STREQ(gdlItemName(obj, 0), "0:vgs");
  EXPECT_EQ(obj->items[0].mark, GDL_MARK_OUTER);
  EXPECT_EQ(obj->items[1].type, 3);
  EXPECT_EQ(obj->items[2].type, 15);
  ASSERT_EQ(o.table.data.size(), 2u);
  EXPECT_EQ(o.table.counts, (std::vector<int64_t>{31, 31}));
  // One parameter for each outer sweep, so two sweeps give two entries.
  EXPECT_EQ(o.table.params, (std::vector<double>{0.0, static_cast<double>(-0.44999998807907104f)}));
  EXPECT_EQ(o.table.data[0][1], static_cast<double>(-0.1f));
  GdlSignalValues i1 = load(obj, "i1(m1");
  EXPECT_EQ(i1.values[0][1], -5.067057884389214e-13f);
  EXPECT_EQ(i1.values[0][30], -6.346034808757395e-12f);

  Opened f;
  open(f, "post-binary/filter.tr0");
  EXPECT_EQ(f.obj->signalCount, 25);
  EXPECT_EQ(f.table.params, (std::vector<double>{310000, 320000, 330000}));
  // The three outer sweeps have their own point counts, one for each parameter value checked
  // above.
  EXPECT_EQ(f.table.counts, (std::vector<int64_t>{12, 12, 12}));
  EXPECT_GE(gdlFindSignal(f.obj, "xop1.von"), 0);
  EXPECT_EQ(f.table.data[0][1], static_cast<double>(1.60000000580399e-14f));
  GdlSignalValues vb = load(f.obj, "b0");
  EXPECT_EQ(vb.values[0][1], 0.6000000238418579f);
}

TEST(GdlPostCorpus, BinaryFft) {
  NEED_CORPUS();
  Opened o;
  open(o, "post-binary/codelab1.ft0");
  EXPECT_STREQ(gdlItemName(o.obj, 0), "hertz");
  ASSERT_EQ(o.table.data[0].size(), 8193u);
  // The points lie evenly: 8192 steps of 97.65625 end at the 800000 checked next. Both numbers are
  // exact as 4-byte reals, so they need no cast.
  EXPECT_EQ(o.table.data[0][1], 97.65625);
  EXPECT_EQ(o.table.data[0].back(), 800000.0);
  GdlSignalValues db = load(o.obj, "vdB(vout+"), ph = load(o.obj, "vp(vout+");
  EXPECT_EQ(db.values[0][1], -133.26405334472656f);
  EXPECT_EQ(ph.values[0][1], 179.9852294921875f);
  EXPECT_EQ(db.values[0].back(), -110.54104614257812f);
}

TEST(GdlPostCorpus, TextTransient) {
  NEED_CORPUS();
  Opened o;
  open(o, "post-ascii/swing.tr0");
  GdlObject* obj = o.obj;
  EXPECT_EQ(obj->mode, GDL_TEXT);
  EXPECT_EQ(obj->signalCount, 18);
  EXPECT_EQ(obj->title, "*****  session_1 *****");
  EXPECT_EQ(obj->date, "08/01/2020      03:53:59");
  ASSERT_EQ(o.table.data[0].size(), 134u);
  // The literal is a double: sweep values of a text file keep more precision than a 4-byte real,
  // while the signals below are compared as floats.
  EXPECT_EQ(o.table.data[0][1], 0.25e-8);
  EXPECT_EQ(o.table.data[0].back(), 0.2e-5);
  GdlSignalValues one = load(obj, "1"), out = load(obj, "v(vout,ss");
  EXPECT_EQ(one.values[0][0], 0.37809f);
  EXPECT_EQ(one.values[0][1], 0.37862f);
  EXPECT_EQ(out.values[0].back(), 0.72585f);
}

TEST(GdlPostCorpus, TextAc) {
  NEED_CORPUS();
  Opened o;
  open(o, "post-ascii/session_1.ac0");
  GdlObject* obj = o.obj;
  EXPECT_EQ(obj->signalCount, 20);
  // Items 17 and 18 are the border between complex and real signals, where an error of one in the
  // count of complex signals would show.
  EXPECT_EQ(obj->items[17].kind, GDL_KIND_COMPLEX_FLOAT);
  EXPECT_EQ(obj->items[18].kind, GDL_KIND_FLOAT);  // the probes stay real
  ASSERT_EQ(o.table.data[0].size(), 4851u);
  EXPECT_EQ(o.table.data[0][0], 10.0);
  GdlSignalValues one = load(obj, "1"), two = load(obj, "2"), last = load(obj, "vp(ss,vout");
  EXPECT_EQ(one.values[0][0], 0.88515f);
  EXPECT_EQ(one.imag[0][0], -.44027e-08f);
  EXPECT_EQ(two.values[0][0], -.28817f);
  EXPECT_EQ(two.imag[0][0], 0.10870e-08f);
  EXPECT_EQ(last.values[0].back(), 32.169f);
}

}  // namespace

using namespace gdltest;

namespace {

// What the whole-file paths give: the sweep table and every signal loaded in one batch.
struct Whole {
  GdlSweepTable table;
  // One entry for each item behind the sweeps, in item order.
  std::vector<GdlSignalValues> loads;
};

// False both when the file is refused and when a later read fails, so a caller can skip a file
// without knowing the reason. The object is closed in either case once it was opened.
bool readWhole(const std::string& path, Whole& w) {
  int status = 0;
  GdlObject* obj = gdlOpen(path.c_str(), -1, 0, &status);
  if (!obj) return false;
  bool ok = gdlGetSweepTable(obj, w.table) == 1;
  std::vector<int> items;
  for (int i = obj->sweepCount; i < static_cast<int>(obj->items.size()); ++i) items.push_back(i);
  w.loads.resize(items.size());
  // The signals are asked for only after the table was read, which fixes how many points each load
  // has.
  ok = ok && gdlLoadSignalsByIndex(obj, items.data(), w.loads.data(), static_cast<int>(items.size())) == 1;
  gdlClose(obj);
  return ok;
}

// One row per point through the block reader and the iterator: the sweep values, then
// every signal.
std::vector<std::vector<float>> readPointByPoint(const std::string& path) {
  std::vector<std::vector<float>> rows;
  // The status is not wanted, so null is passed. A file that does not open gives no rows.
  GdlObject* obj = gdlOpen(path.c_str(), -1, 0, nullptr);
  if (!obj) return rows;
  std::vector<int64_t> idx;
  std::vector<double> sweeps, sigs;
  while (gdlGetData(obj, idx, sweeps, sigs) == 1) {
    std::vector<float> row;
    // Narrowed to float so that these rows and those of rowsOf are compared in one type.
    for (double v : sweeps) row.push_back(static_cast<float>(v));
    for (double v : sigs) row.push_back(static_cast<float>(v));
    rows.push_back(std::move(row));
  }
  gdlClose(obj);
  return rows;
}

// The same rows from the whole-file paths.
std::vector<std::vector<float>> rowsOf(const Whole& w) {
  std::vector<std::vector<float>> rows;
  for (size_t s = 0; s < w.table.data.size(); ++s) {
    for (size_t p = 0; p < w.table.data[s].size(); ++p) {
      std::vector<float> row;
      // The parameters lie in one flat vector, sweep after sweep. With three sweeps and three
      // parameters there is one for each sweep, and sweep 1 takes entry 1 * (3 / 3) + 0 = 1.
      for (size_t k = 0; k < w.table.params.size() / std::max<size_t>(w.table.data.size(), 1); ++k)
        row.push_back(static_cast<float>(w.table.params[s * (w.table.params.size() / w.table.data.size()) + k]));
      row.push_back(static_cast<float>(w.table.data[s][p]));
      // Only the real part is taken, so these rows describe files of real signals; complex ones
      // must be kept out by the caller.
      for (const GdlSignalValues& v : w.loads) row.push_back(v.values[s][p]);
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

bool hasComplex(const Whole& w) {
  for (const GdlSignalValues& v : w.loads)
    if (!v.imag.empty()) return true;
  return false;
}

// Compares bit-exact values without tolerance: both sides decode the same stored numbers, so any
// difference is a reading error. The ASSERT guards the indexing below.
void expectSameWhole(const Whole& a, const Whole& b, const std::string& what) {
  EXPECT_EQ(a.table.data, b.table.data) << what;
  EXPECT_EQ(a.table.counts, b.table.counts) << what;
  EXPECT_EQ(a.table.params, b.table.params) << what;
  ASSERT_EQ(a.loads.size(), b.loads.size()) << what;
  for (size_t k = 0; k < a.loads.size(); ++k) {
    EXPECT_EQ(a.loads[k].values, b.loads[k].values) << what << " signal " << k;
    EXPECT_EQ(a.loads[k].imag, b.loads[k].imag) << what << " signal " << k;
  }
}

// Every binary file rewritten in the byte-marked framing (records of 128-byte pieces,
// names and blanks across the pieces) reads the same as the file itself.
TEST(GdlPostCorpus, KFramedCopiesReadTheSame) {
  NEED_CORPUS();
  TempDir dir;
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(corpus("post-binary"))) {
    std::string p = e.path().string();
    Whole plain;
    if (!readWhole(p, plain)) continue;  // the "2001" files are refused either way
    std::string k = toKFraming(readFile(p));
    ASSERT_FALSE(k.empty()) << p;
    std::string kp = dir.write(e.path().filename().string() + ".k", k);
    Whole framed;
    ASSERT_TRUE(readWhole(kp, framed)) << kp << ": " << gdlGetErrorMessage();
    expectSameWhole(plain, framed, p);
    // The iterator refuses complex signals, so for such files both sides would be empty and the
    // comparison would prove nothing.
    if (!hasComplex(plain)) {
      EXPECT_EQ(readPointByPoint(kp), readPointByPoint(p)) << p;
    }
    ++files;
  }
  // Keeps the loop from passing when it skipped everything. The number must be changed when an
  // accepted binary file joins the directory.
  EXPECT_EQ(files, 5);
}

// A file cut anywhere gives the same points through the block reader as through the
// sweep table and the loads: every complete point, in every framing.
TEST(GdlPostCorpus, CutCopiesReadTheSameBothWays) {
  NEED_CORPUS();
  TempDir dir;
  std::string plain = readFile(corpus("post-binary/codelab1.sw2"));
  // The first pass cuts the file as it is, the second its byte-marked copy, each measured against
  // its own uncut form.
  for (const std::string& full : {plain, toKFraming(plain)}) {
    Whole whole;
    ASSERT_TRUE(readWhole(dir.write("whole", full), whole));
    std::vector<std::vector<float>> all = rowsOf(whole);
    for (size_t cut = 1; cut < full.size(); ++cut) {
      std::string path = dir.write("cut", full.substr(0, cut));
      Whole w;
      // A cut inside the header, or before anything the table can use, is not compared.
      if (!readWhole(path, w)) continue;
      std::vector<std::vector<float>> rows = rowsOf(w);
      EXPECT_EQ(readPointByPoint(path), rows) << "cut at " << cut;
      ASSERT_LE(rows.size(), all.size());
      // The points that remain must be the first points of the whole file. Agreement between the
      // two ways alone would not catch both making up the same last point.
      for (size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(rows[r], all[r]) << "cut at " << cut;
    }
  }
}

}  // namespace
