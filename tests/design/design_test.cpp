// Designs: data-file names, numbering, refusals, plan records, and the data sets a
// design's folder gives (one per result file, with its measure file, in sorted order).
#include "design/design.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "error/error.h"
#include "gdm/dataset.h"
#include "qil/qil.h"
#include "support/gdlpostwriter.h"

namespace fs = std::filesystem;

namespace {

// Checks the design module through its plain functions, through the design manager and through the
// QIL built-ins that reach the same manager. The suffix tests work on names alone, while the
// fixture tests write small files into a temporary folder, open designs from it and read back
// numbers, rows and messages. The manager, the QIL machine and the message queue are shared by the
// whole program, so the fixture resets all three around a test. Failures of single files surface
// as queued messages and row statuses, not as a refused open.
TEST(DesignSuffix, DataSuffixesKindsAndIndices) {
  struct Case {
    const char* suffix;
    bool data;
    int kind;
    // Compared only when data is true, so the value given for a refused suffix is not checked.
    int index;
  };
  // The index is the one character after the two letters, read as a digit or letter without regard
  // to case: 1 gives 1, A gives 10, z gives 35. That is why tr12 has index 1. A bare tr still
  // counts as data, with -1 for the absent index.
  const Case cases[] = {
      {"tr0", true, designKindTransient, 0},  {"TR0", true, designKindTransient, 0},
      {"trA", true, designKindTransient, 10}, {"tr", true, designKindTransient, -1},
      {"tr0~", false, designKindNone, 0},     {"tr-1", false, designKindNone, -1},
      {"tr12", true, designKindTransient, 1}, {"mt0", true, designKindTransientMeasure, 0},
      {"ac1", true, designKindAc, 1},         {"MA0", true, designKindAcMeasure, 0},
      {"sw0", true, designKindSweep, 0},      {"ms0", true, designKindSweepMeasure, 0},
      {"ft0", true, designKindFft, 0},        {"cm0", true, designKindTransient, 0},
      {"mf0", false, designKindNone, 0},      {"sp", false, designKindNone, -1},
      {"t", false, designKindNone, -1},       {"trz", true, designKindTransient, 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    EXPECT_EQ(designIsDataSuffix(c.suffix), c.data);
    EXPECT_EQ(designSuffixKind(c.suffix), c.kind);
    if (c.data) {
      EXPECT_EQ(designFileIndex(c.suffix), c.index);
    }
  }
}

TEST(DesignSuffix, StrippingBasePathsAndTheSort) {
  // What designStripSuffix takes off depends on the manager's input extension, so the .sp
  // expectations below need that extension to be sp.
  designMgrReset();
  EXPECT_EQ(designFileSuffix("amp.tr0"), "tr0");
  // A name without a dot comes back whole, so callers cannot take a non-empty result as proof of a
  // suffix.
  EXPECT_EQ(designFileSuffix("amp"), "amp");
  EXPECT_EQ(designStripSuffix("amp.sp"), "amp");
  EXPECT_EQ(designStripSuffix("amp.SP"), "amp");
  EXPECT_EQ(designStripSuffix("amp.st0"), "amp");
  EXPECT_EQ(designStripSuffix("amp.lis"), "amp");
  // Only the last suffix goes, and an unknown one such as .txt on the next line is kept.
  EXPECT_EQ(designStripSuffix("amp.v2.tr0"), "amp.v2");
  EXPECT_EQ(designStripSuffix("amp.txt"), "amp.txt");
  EXPECT_EQ(designBasePath("/sim/amp.sp"), "/sim/amp");
  EXPECT_EQ(designBasePath("/sim/amp"), "/sim/amp");
  EXPECT_EQ(designAbsolutePath("/sim/./x/../amp.sp"), "/sim/amp.sp");

  EXPECT_TRUE(designIsWaveFile("amp.tr0"));
  EXPECT_TRUE(designIsWaveFile("amp.tr"));
  // Stricter than designIsDataSuffix, which takes tr12. A bare tr passes as a wave file, but a
  // bare mt below is no measure file.
  EXPECT_FALSE(designIsWaveFile("amp.tr12"));
  EXPECT_TRUE(designIsMeasureFile("amp.mt0"));
  EXPECT_FALSE(designIsMeasureFile("amp.mt"));

  // Transient group first, then AC, DC, FFT; index; result before its measure file.
  const char* sorted[] = {"a.tr0", "a.mt0", "a.tr1", "a.ac0", "a.ma0", "a.ac1", "a.sw0", "a.ms0", "a.ft0"};
  // Compares each of the 36 pairs in both directions, not just neighbours, so an order that is not
  // transitive or not antisymmetric shows up.
  for (size_t i = 0; i + 1 < std::size(sorted); ++i)
    for (size_t k = i + 1; k < std::size(sorted); ++k) {
      EXPECT_LT(designFileCompare(sorted[i], sorted[k]), 0) << sorted[i] << " " << sorted[k];
      EXPECT_GT(designFileCompare(sorted[k], sorted[i]), 0);
    }
  // Built directly from a path and a number, without the manager; the number 0 is what label()
  // shows as D0.
  Design d("/sim/amp.sp", 0);
  EXPECT_EQ(d.isFileOfKind("tr", "/sim/amp.tr12"), false);
  EXPECT_EQ(d.isFileOfKind("tr", "/sim/amp.tr1"), true);
  // The suffix fits, but the base path has to match as well.
  EXPECT_EQ(d.isFileOfKind("tr", "/sim/other.tr1"), false);
  EXPECT_EQ(d.fileKind("/sim/amp.ac0"), designKindAc);
  EXPECT_EQ(d.fileKind("/sim/other.ac0"), designKindNone);
  EXPECT_EQ(d.fileKind("/sim/amp.ac0~"), designKindNone);
  EXPECT_EQ(d.replaceExt(".pa0"), "/sim/amp.pa0");
  EXPECT_EQ(d.label(), "D0: /sim/amp");
  EXPECT_EQ(d.shortLabel(), "D0: amp");
}

// A temporary folder of design files.
class DesignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QILresetMachine();
    designRegisterBuiltins();
    designMgrReset();
    errDiscardMessages();
    // The process id keeps test processes that run at the same time apart, and removing the folder
    // first clears what an earlier run with the same id may have left.
    dir_ = fs::temp_directory_path() / ("design-test-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    designMgrReset();
    QILresetMachine();
    errDiscardMessages();
    fs::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // The stream is a temporary, so the file is flushed and closed when the statement ends and a
  // following open sees the whole text. Without text it makes an empty file.
  void touch(const std::string& name, const std::string& text = "") const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  // A small transient result file that opens.
  void result(const std::string& name) const {
    // The content is the same whatever the suffix: one sweep with the points (0, 0) and (1, 1).
    // Tests that use it therefore tell result and measure files apart by name only.
    gdltest::PostSpec s;
    s.a = 2;
    s.codes = {1, 1};
    s.names = {"TIME", "v(out"};
    s.compactNames = true;
    s.sweeps = {{{0, 0}, {1, 1}}};
    touch(name, gdltest::postText(s));
  }
  // A null text becomes an empty string, since a std::string must not be built from a null
  // pointer.
  std::string error() const { return QILerrorText() ? QILerrorText() : ""; }
  std::string eval(const std::string& text) {
    QILclearError();
    QILobject* v = QILevalString(text);
    return v ? QILprintString(v) : "<none>";
  }
  fs::path dir_;
};

TEST_F(DesignTest, NumbersAreReusedAndClosingPicksTheNearestLower) {
  for (const char* n : {"a", "b", "c", "d"}) result(std::string(n) + ".tr0");
  for (const char* n : {"a", "b", "c"}) ASSERT_EQ(designMgrOpen(path(std::string(n) + ".tr0")), 1) << error();
  // The three designs got 0, 1 and 2, and the one opened last is current.
  EXPECT_EQ(designMgrCurrentNumber(), 2);
  EXPECT_EQ(eval("D1;"), "\"D1\"");
  // Closing a design that is not current leaves the current one alone.
  ASSERT_EQ(designMgrClose(1), 1);
  EXPECT_EQ(designMgrCurrentNumber(), 2);
  // With 1 already gone, the nearest lower open number is 0.
  ASSERT_EQ(designMgrClose(2), 1);
  EXPECT_EQ(designMgrCurrentNumber(), 0);
  ASSERT_EQ(designMgrClose(0), 1);
  EXPECT_EQ(designMgrCurrentNumber(), -1);
  EXPECT_EQ(designMgrClose(0), 0);
  // All numbers are free again, so d starts at 0 rather than 3.
  ASSERT_EQ(designMgrOpen(path("d.tr0")), 1);
  EXPECT_EQ(designMgrCurrentNumber(), 0);
  EXPECT_EQ(designMgrCurrent()->basePath(), path("d"));
  // Through the built-ins.
  EXPECT_EQ(eval("designOpen(\"" + path("a.tr0") + "\");"), "t");
  // d still holds 0, so a got number 1.
  EXPECT_EQ(eval("designGetCurrent();"), "1");
  EXPECT_EQ(eval("designSelect(0);"), "t");
  EXPECT_EQ(eval("designGetCurrent();"), "0");
  // A number that is not open gives nil and leaves the selection as it was.
  EXPECT_EQ(eval("designSelect(7);"), "nil");
  EXPECT_EQ(eval("designGetCurrent();"), "0");
  EXPECT_EQ(eval("designClose(0);"), "t");
  EXPECT_EQ(eval("designClose(0);"), "nil");
  // Nothing lower than 0 is left, so the remaining higher number becomes current.
  EXPECT_EQ(eval("designGetCurrent();"), "1");
  EXPECT_EQ(eval("designClose(1);"), "t");
  // The built-in gives nil where designMgrCurrentNumber gives -1.
  EXPECT_EQ(eval("designGetCurrent();"), "nil");
}

TEST_F(DesignTest, OpeningFromInputDataOrBasePathAndItsRefusals) {
  result("amp.tr0");
  touch("amp.sp", "* netlist\n");
  touch("lone.sp", "* netlist\n");
  const std::string noData = "No data in design.  Select \"Run CORVASIM\" to create data files.";

  struct Case {
    std::string path;
    int opened;
    std::string error;
  };
  // The rows run in order against one manager: the first opens amp, and the next two are refused
  // because their base path is the same. The last one opens and still leaves an error text, so a
  // text alone does not mean a refusal.
  const Case cases[] = {
      {path("amp.sp"), 1, ""},
      {path("amp.tr0"), 0, "Design already open."},
      {path("amp"), 0, "Design already open."},
      {path("missing.sp"), 0, "Illegal design path."},
      {path("nodir/amp.sp"), 0, "Illegal design path."},
      {path("lone.sp"), 1, noData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    QILclearError();
    EXPECT_EQ(designMgrOpen(c.path), c.opened);
    EXPECT_EQ(error(), c.error);
  }
  // Without this the opens below would be refused as already open.
  designMgrCloseAll();
  // From the data file and from the bare base path.
  QILclearError();
  ASSERT_EQ(designMgrOpen(path("amp.tr0")), 1);
  EXPECT_EQ(error(), "");
  EXPECT_EQ(designMgrCurrent()->basePath(), path("amp"));
  designMgrCloseAll();
  ASSERT_EQ(designMgrOpen(path("amp")), 1);
  ASSERT_NE(designMgrCurrent()->record(), nullptr);
  // Only amp.tr0 makes a row; the input file amp.sp makes none.
  EXPECT_EQ(designMgrCurrent()->record()->rows.size(), 1u);
}

TEST_F(DesignTest, DesignFindAndPlanRecords) {
  result("a.tr0");
  result("b.tr0");
  ASSERT_EQ(designMgrOpen(path("a.tr0")), 1);
  ASSERT_EQ(designMgrOpen(path("b.tr0")), 1);
  // The current design, D1, is written with an empty path and the other one with its own.
  EXPECT_EQ(designMgrPlanText(), "designFind(D0, \"" + path("a.tr0") + "\");\ndesignFind(D1, \"\");\n");
  designMgrBeginMissing();
  // An empty path resolves to the current design, and the symbol D3 is bound to the result, as the
  // next line shows.
  EXPECT_EQ(eval("designFind(D3, \"\");"), "\"D1\"");
  EXPECT_EQ(eval("D3;"), "\"D1\"");
  // The lookup goes by base path, so a.sp finds the design that was opened from a.tr0.
  EXPECT_EQ(eval("designFind(D4, \"" + path("a.sp") + "\");"), "\"D0\"");
  // An unknown design yields its path with a leading space and is noted in the list begun by
  // designMgrBeginMissing.
  EXPECT_EQ(eval("designFind(D5, \"/x/missing.sp\");"), "\" /x/missing.sp\"");
  ASSERT_EQ(designMgrMissing().size(), 1u);
  EXPECT_EQ(designMgrMissing()[0], "/x/missing.sp");
  designMgrFreeMissing();
  EXPECT_TRUE(designMgrMissing().empty());
  // Missing designs that exist by now open, and the current design stays current.
  result("c.tr0");
  // Opening a design normally makes it current, so 0 is selected here to show that
  // designMgrOpenMissing leaves the selection alone.
  designMgrSelect(0);
  designMgrBeginMissing();
  eval("designFind(D6, \"" + path("c.tr0") + "\");");
  designMgrOpenMissing();
  designMgrFreeMissing();
  EXPECT_EQ(designMgrDesigns().size(), 3u);
  EXPECT_EQ(designMgrCurrentNumber(), 0);
}

// The rows a folder gives: (result, measure) per data set, labels A0, A1, ...
std::vector<std::pair<std::string, std::string>> rowsOf(const Design& d) {
  std::vector<std::pair<std::string, std::string>> out;
  // An empty path stands for an absent file and stays empty.
  auto name = [](const std::string& p) { return p.empty() ? std::string() : fs::path(p).filename().string(); };
  for (size_t i = 0; i < d.record()->rows.size(); ++i) {
    const DesignDataRow& r = d.record()->rows[i];
    // These are EXPECT checks because the ASSERT forms return without a value and cannot be used
    // in a function that returns one.
    EXPECT_EQ(d.record()->labels[i], "A" + std::to_string(i));
    EXPECT_EQ(r.dataSet->analysisNumber(), static_cast<int>(i));
    EXPECT_EQ(r.dataSet->designNumber(), d.number());
    out.emplace_back(name(r.resultPath), name(r.measurePath));
  }
  return out;
}

TEST_F(DesignTest, DataSetsPerResultFileWithTheirMeasureFiles) {
  using Rows = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::vector<std::string> files;
    Rows rows;
  };
  // In the first case amp.tr1 comes before amp.ac0 because the kind is sorted before the index,
  // and the last three files give no row. A measure file without a result still gets a row, with
  // an empty result. In the last case amp.ms0 joins amp.sw0, not amp.tr0, since it pairs within
  // its own kind.
  const Case cases[] = {
      {{"amp.tr0", "amp.mt0", "amp.ac0", "amp.tr1", "amp.sp", "other.tr0", "amp.tr12"},
       {{"amp.tr0", "amp.mt0"}, {"amp.tr1", ""}, {"amp.ac0", ""}}},
      {{"amp.mt0"}, {{"", "amp.mt0"}}},
      {{"amp.TR0", "amp.MT0"}, {{"amp.TR0", "amp.MT0"}}},
      {{"amp.sw0", "amp.ac1"}, {{"amp.ac1", ""}, {"amp.sw0", ""}}},
      {{"amp.tr0", "amp.ms0", "amp.sw0", "amp.ft0"}, {{"amp.tr0", ""}, {"amp.sw0", "amp.ms0"}, {"amp.ft0", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files[0] + " ...");
    designMgrReset();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const std::string& f : c.files) result(f);
    ASSERT_EQ(designMgrOpen(path(c.files[0])), 1) << error();
    EXPECT_EQ(rowsOf(*designMgrCurrent()), c.rows);
  }
}

TEST_F(DesignTest, FailedFilesAreSummarisedInOneMessage) {
  touch("amp.tr0");               // empty
  touch("amp.ac0", "garbage\n");  // no known format
  // The open succeeds although neither file can be read; the failures show in the message and the
  // row statuses.
  ASSERT_EQ(designMgrOpen(path("amp.tr0")), 1);
  auto m = errPopMessage();
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->text, "Bad data files in design.");
  // Two files failed, yet one message was queued.
  EXPECT_EQ(errQueuedCount(), 0u);
  const DesignRecord* r = designMgrCurrent()->record();
  ASSERT_EQ(r->rows.size(), 2u);
  EXPECT_EQ(r->rows[0].status, 3);
  EXPECT_NE(r->rows[1].status, 0);

  designMgrReset();
  errDiscardMessages();
  fs::remove(dir_ / "amp.ac0");
  ASSERT_EQ(designMgrOpen(path("amp.tr0")), 1);
  m = errPopMessage();
  ASSERT_TRUE(m.has_value());
  // With only the empty file left, the summary has its own wording.
  EXPECT_EQ(m->text, "Empty data files in design.");
}

TEST_F(DesignTest, RescanAddsNewFilesAndKeepsTheOldRows) {
  result("amp.tr0");
  result("amp.ac0");
  ASSERT_EQ(designMgrOpen(path("amp.tr0")), 1);
  Design* d = designMgrCurrent();
  ASSERT_EQ(d->record()->rows.size(), 2u);
  // Kept only to compare identity after the refresh; the row owns the data set.
  GdmDataSet* first = d->record()->rows[0].dataSet.get();
  result("amp.tr2");
  result("amp.mt2");
  designMgrRefresh();
  ASSERT_EQ(d->record()->rows.size(), 3u);
  EXPECT_EQ(d->record()->rows[0].dataSet.get(), first);
  // In sorted order amp.tr2 would come before amp.ac0, but a rescan appends it, so the labels and
  // analysis numbers already given out stay valid.
  EXPECT_EQ(d->record()->rows[2].resultPath, path("amp.tr2"));
  EXPECT_EQ(d->record()->rows[2].measurePath, path("amp.mt2"));
  EXPECT_EQ(d->record()->labels[2], "A2");
  // The lookup takes the design number, then the analysis number.
  EXPECT_NE(gdmFindDataSet(0, 2), nullptr);
  // Closing frees every data set of the design.
  designMgrClose(0);
  EXPECT_EQ(gdmFindDataSet(0, 0), nullptr);
  EXPECT_EQ(gdmFindDataSet(0, 2), nullptr);
}

TEST_F(DesignTest, AFolderThatCannotBeListedIsReported) {
  fs::create_directories(dir_ / "sub");
  std::ofstream(dir_ / "sub" / "amp.tr0") << "x\n";
  ASSERT_EQ(designMgrOpen((dir_ / "sub" / "amp.tr0").string()), 1);
  // The content x is no result file, so the message from opening it must go before the one under
  // test can be popped.
  errDiscardMessages();
  fs::remove_all(dir_ / "sub");
  designMgrRefresh();
  auto m = errPopMessage();
  ASSERT_TRUE(m.has_value());
  EXPECT_NE(m->text.find("Cannot list the folder of design D0"), std::string::npos) << m->text;
  // The rows made before stay.
  EXPECT_EQ(designMgrCurrent()->record()->rows.size(), 1u);
}

TEST_F(DesignTest, HooksSeeSelectionsAndClosings) {
  result("a.tr0");
  result("b.tr0");
  std::vector<int> selected, closed;
  // The hook gets a null design when none is left, recorded here as -1.
  designMgrSetSelectionHook(0, [&](Design* d) { selected.push_back(d ? d->number() : -1); });
  // The design is still readable when this hook runs, so its number can be taken.
  designMgrSetClosingHook([&](Design* d) { closed.push_back(d->number()); });
  designMgrOpen(path("a.tr0"));
  designMgrOpen(path("b.tr0"));
  designMgrClose(1);
  designMgrClose(0);
  // Both opens select, closing 1 falls back to 0, and closing 0 leaves nothing selected.
  EXPECT_EQ(selected, (std::vector<int>{0, 1, 0, -1}));
  EXPECT_EQ(closed, (std::vector<int>{1, 0}));
}

}  // namespace
