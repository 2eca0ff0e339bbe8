/*
 * Runs a FruiModel over fake waveform files and checks what a user or a script would see: file
 * rows, kind columns, signal names, the x axis and the curves sent to the plot. Fixture sets up a
 * two-row record, and a test passes it to setDesign before it selects, filters or clicks, because
 * that call fills the lists. Curves leave through the setAddCurve callback, which the fixture
 * turns into pairs of names. The later tests change or drop the data beneath the model, or go
 * through a design on disk, to check that the lists follow.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "expr/builtins.h"
#include "frui/frui.h"
#include "gdm/fakewave.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/qil.h"
#include "support/param_names.h"

using namespace gdmtest;

namespace {

const std::string kTr = "/d/amp.tr0";
const std::string kAc = "/d/amp.ac0";

// Members are destroyed in reverse order, so the model goes before the record it was given, and
// the record before the fake files.
struct Fixture {
  FakeFiles files;
  DesignRecord rec;
  FruiModel model;
  std::vector<std::pair<std::string, std::string>> added;  // (dependent, x) names

  // Row 0 is the transient file and row 1 the AC file, and the tests rely on these numbers. The
  // callback captures this, so a Fixture must stay where it was built and not be copied or moved.
  Fixture() {
    FakeSpec tr = transient({"v(a", "v(b", "v(x1.c"}, 1, 3);
    tr.title = "amp test";
    files->files[kTr] = tr;
    FakeSpec ac = transient({"v(out"}, 1, 3);
    // The AC file starts as a transient one, so its analysis and its independent variable both
    // have to be replaced.
    ac.analysis = GDL_ANAL_AC;
    ac.indepName = "HERTZ";
    ac.indepType = 2;
    // With an empty title the row text falls back to "No title".
    ac.title = "";
    files->files[kAc] = ac;
    addRow(kTr);
    addRow(kAc);
    model.setAddCurve([this](gdmNode* d, gdmNode* x) { added.emplace_back(d->name(), x ? x->name() : "-"); });
  }
  // The path must already be in the fake files, because openFile runs here. The data set gets the
  // index its row is about to take, so the size is read before push_back.
  void addRow(const std::string& path) {
    DesignDataRow r;
    r.dataSet = std::make_unique<GdmDataSet>(0, static_cast<int>(rec.rows.size()));
    r.dataSet->openFile(path, false);
    r.resultPath = path;
    rec.rows.push_back(std::move(r));
  }
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (gdmNode* n : model.shownNodes()) out.push_back(n->name());
    return out;
  }
  // Looks the column up by kind, so that tests don't depend on its position: with time (201) in
  // column 0 the result is 1. Returns -1 when no column has a kind below 201.
  int voltageColumn() const {
    for (size_t i = 0; i < model.columns().size(); ++i)
      if (model.columns()[i].kind < 201) return static_cast<int>(i);
    return -1;
  }
};

TEST(FruiModelRows, TypeTitleAndStatusTexts) {
  Fixture f;
  f.model.setDesign(&f.rec, nullptr);
  EXPECT_EQ(f.model.fileCount(), 2);
  EXPECT_EQ(f.model.fileRowText(0), "Transient: amp test");
  f.model.selectFile(1);
  EXPECT_EQ(f.model.fileRowText(1), "AC: No title");
  // Either argument can decide the type: here the first is empty and the second path's extension
  // gives it, below it is the other way round. The upper-case WV0 shows that the case of the
  // extension doesn't matter there.
  EXPECT_EQ(fruiAnalysisType("", "/d/amp.ma0"), "AC");
  EXPECT_EQ(fruiAnalysisType("/d/amp.xp0", ""), "Other");
  EXPECT_EQ(fruiAnalysisType("/d/amp.WV0", ""), "Transient");
  EXPECT_EQ(fruiStatusText("AC", 3), "AC: empty file");
  EXPECT_EQ(fruiStatusText("AC", 8), "");
}

TEST(FruiModelRows, FirstChoiceSelectsSecondKindAndDefaultX) {
  Fixture f;
  f.model.setDesign(&f.rec, nullptr);
  // File 0 is selected by setDesign itself; no click is needed.
  ASSERT_EQ(f.model.selectedFile(), 0);
  ASSERT_EQ(f.model.columns().size(), 2u);  // time, voltages
  EXPECT_EQ(f.model.columns()[0].kind, 201);
  EXPECT_EQ(f.model.selectedColumn(), 1);
  ASSERT_TRUE(f.model.xAxis());
  // Compares pointers: the default x axis is the very node the first column owns, not another one
  // of the same name.
  EXPECT_EQ(f.model.xAxis(), f.model.columns()[0].nodes.front().get());
  EXPECT_FALSE(f.model.shownNodes().empty());
}

// The click counts are reported one after the other; added is the total number of curves after the
// last of them.
struct ClickCase {
  const char* name;
  std::vector<int> counts;
  size_t added;
};

class FruiClicks : public ::testing::TestWithParam<ClickCase> {};

TEST_P(FruiClicks, OnlyTheSecondClickAdds) {
  Fixture f;
  f.model.setDesign(&f.rec, nullptr);
  f.model.selectColumn(f.voltageColumn());
  ASSERT_EQ(f.shown().size(), 3u);
  // The same three nodes are reported each time, so every accepted double click adds three curves.
  for (int c : GetParam().counts) f.model.nodeSelection({0, 2, 1}, c);
  EXPECT_EQ(f.added.size(), GetParam().added);
}

// A count of 2 adds unless the count before it was also 2. TwoDoubles gives 0 + 3 + 0 + 3 = 6,
// since the 1 in between starts a new click, while RepeatedCountTwo stops at 3.
const ClickCase kClicks[] = {
    {"Single", {1}, 0},
    {"Double", {1, 2}, 3},
    {"Triple", {1, 2, 3}, 3},
    {"DoubleWithoutFirstNotification", {2}, 3},
    {"TwoDoubles", {1, 2, 1, 2}, 6},
    {"RepeatedCountTwo", {2, 2}, 3},
};

INSTANTIATE_TEST_SUITE_P(Cases, FruiClicks, ::testing::ValuesIn(kClicks), sondrx::test::ByName{});

TEST(FruiModelNodes, AddsInSelectionOrderAgainstTheXAxis) {
  Fixture f;
  f.model.setDesign(&f.rec, nullptr);
  f.model.selectColumn(f.voltageColumn());
  // Row 2 is named before row 0, so "v(x1.c" has to be added before "v(a", against the order of
  // the list.
  f.model.nodeSelection({2, 0}, 2);
  ASSERT_EQ(f.added.size(), 2u);
  EXPECT_EQ(f.added[0].first, f.shown()[2]);
  EXPECT_EQ(f.added[1].first, f.shown()[0]);
  EXPECT_EQ(f.added[0].second, f.model.xAxis()->name());
}

TEST(FruiModelNodes, FilterRefillsAndRefusesBadPatterns) {
  Fixture f;
  f.model.setDesign(&f.rec, nullptr);
  f.model.selectColumn(f.voltageColumn());
  ASSERT_TRUE(f.model.applyFilter("v(x*"));
  EXPECT_EQ(f.shown(), std::vector<std::string>{"v(x1.c"});
  std::string err;
  // A refused pattern returns false, fills the error text and leaves the previous filter in force,
  // so the list keeps its single name.
  EXPECT_FALSE(f.model.applyFilter("?", &err));
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(f.shown(), std::vector<std::string>{"v(x1.c"});
  // A valid pattern without a match is accepted and empties the list, unlike a refused one.
  ASSERT_TRUE(f.model.applyFilter("nothing"));
  EXPECT_TRUE(f.shown().empty());
  EXPECT_EQ(f.model.selectedColumn(), f.voltageColumn());  // the kind row stays
  // The reset fills the list again by itself, without a call to refill.
  f.model.resetFilter();
  EXPECT_EQ(f.shown().size(), 3u);
}

TEST(FruiModelNodes, HierarchyFiltersTheList) {
  Fixture f;
  std::istringstream in("1 x1.\n");
  auto h = FruiHierarchy::readTable(in);
  // The model gets a plain pointer; the test keeps ownership of the hierarchy.
  f.model.setDesign(&f.rec, h.get());
  f.model.selectColumn(f.voltageColumn());
  EXPECT_EQ(f.shown().size(), 3u);  // nothing selected: no filter
  // Row 0 is opened first, so that the x1 instance below it becomes row 1 and can be selected. The
  // list takes up the new selection with refill.
  h->toggleRow(0);
  h->setSelectedRows({1});
  f.model.refill();
  EXPECT_EQ(f.shown(), std::vector<std::string>{"v(x1.c"});
}

TEST(FruiModelXAxis, SetDefaultAndSurvivesTheDataSet) {
  Fixture f;
  f.model.setDesign(&f.rec, nullptr);
  f.model.selectColumn(f.voltageColumn());
  gdmNode* b = f.model.shownNodes()[1];
  f.model.setXAxis(b);
  f.model.setXAxis(nullptr);  // changes nothing
  EXPECT_EQ(f.model.xAxis(), b);
  f.model.xAxisDefault();
  EXPECT_EQ(f.model.xAxis(), f.model.columns()[0].nodes.front().get());
  // Picks a signal again, so that the node held when the data sets go is a chosen one and not the
  // default.
  f.model.setXAxis(b);
  f.model.setDesign(nullptr, nullptr);
  f.rec.rows.clear();  // the data sets go; the held x node stays valid (orphaned)
  EXPECT_EQ(f.model.xAxisLabel(), f.model.xAxis()->displayName());
}

TEST(FruiModelScript, SelectGetAndPlanRecord) {
  Fixture f;
  QILinitBuiltins();
  gdmRegisterBuiltins();
  exprDefineBuiltins();  // unary minus, as in a plan read by the program
  fruiRegisterBuiltins();
  f.model.setDesign(&f.rec, nullptr);
  // The script functions have no model argument, so they act on the one instance() returns; it
  // must be this fixture's.
  ASSERT_EQ(FruiModel::instance(), &f.model);
  // Adds the closing semicolon and returns the printed value. An error text is appended with a
  // prefix, so a failed call can't pass for the expected value.
  auto eval = [](const char* text) {
    QILobject* v = QILevalString(std::string(text) + ";");
    std::string out;
    if (v) v->print(out);
    if (QILerrorText()) out += std::string("ERR:") + QILerrorText();
    return out;
  };
  EXPECT_EQ(eval("fruiGet()"), "\"A0\"");
  eval("fruiSelect(-1)");
  EXPECT_EQ(f.model.selectedFile(), -1);
  EXPECT_TRUE(f.model.columns().empty());
  EXPECT_TRUE(f.model.shownNodes().empty());
  EXPECT_EQ(eval("fruiGet()"), "\"\"");
  // Having no selection is written to the plan as well, so replaying it clears the selection.
  PlanStringWriter none;
  f.model.writePlan(none);
  EXPECT_EQ(none.text(), "fruiSelect(-1);\n");
  // The number is cut toward zero: -0.5 gives file 0, where rounding down would give -1, and 1.9
  // gives file 1, where rounding to nearest would give 2.
  eval("fruiSelect(-0.5)");
  EXPECT_EQ(f.model.selectedFile(), 0);
  eval("fruiSelect(1.9)");
  EXPECT_EQ(f.model.selectedFile(), 1);
  EXPECT_FALSE(f.model.columns().empty());  // the same handling as a click
  eval("fruiSelect(7)");
  EXPECT_EQ(f.model.selectedFile(), 1);  // no entry: unchanged
  // Neither 1e300 nor NaN fits an int, and converting such a value is undefined in C++, so both
  // have to be refused while still a double.
  eval("fruiSelect(1e300)");
  EXPECT_EQ(f.model.selectedFile(), 1);
  f.model.selectFileByNumber(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(f.model.selectedFile(), 1);
  PlanStringWriter w;
  f.model.writePlan(w);
  EXPECT_EQ(w.text(), "fruiSelect(1);\n");
}

}  // namespace

namespace {

TEST(FruiModelDesign, ShowDesignReadsItsHierarchyForTheDataSets) {
  FakeFiles files;
  // The process number keeps test runs going on at the same time out of each other's directory.
  std::string dir = ::testing::TempDir() + "frui_design_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  auto write = [](const std::string& p, const std::string& t) { std::ofstream(p, std::ios::binary) << t; };
  write(dir + "/amp.sp", "* amp\n");
  // The empty file gives the design something to find on disk; its signals come from the fake
  // entry for the same path.
  write(dir + "/amp.tr0", "");
  write(dir + "/amp.pa0", "1 x1.\n2 x1.x2.\n");
  files->files[dir + "/amp.tr0"] = transient({"v(x1.x2.a", "v(b"}, 1, 3);
  Design d(dir + "/amp.sp", 0);
  d.initData();
  ASSERT_TRUE(d.record());
  ASSERT_EQ(d.record()->rows.size(), 1u);
  FruiModel m;
  m.showDesign(&d);
  ASSERT_TRUE(m.hierarchy());
  EXPECT_TRUE(m.hierarchy()->byNumber(2));
  GdmDataSet* ds = d.record()->rows[0].dataSet.get();
  ASSERT_TRUE(ds->hierarchy());
  // The circuit is found without the trailing dot that its path has in the table.
  EXPECT_EQ(ds->circuitNumber("x1.x2"), 2);
  m.showDesign(nullptr);
  EXPECT_FALSE(m.hierarchy());
  EXPECT_EQ(m.fileCount(), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

TEST(FruiModelDesign, DemoListingHasNestedInstances) {
  auto h = FruiHierarchy::readDesign(std::string(SONDRX_SOURCE_DIR) + "/examples/demo/amp", "lis");
  ASSERT_TRUE(h);
  // Circuit 4 lies below circuit 3, and its row text carries the depth as leading spaces.
  const FruiHierNode* bias = h->byNumber(4);
  ASSERT_TRUE(bias);
  EXPECT_EQ(FruiHierarchy::rowText(*bias), "      bias: xbias");
  EXPECT_EQ(bias->parent, h->byNumber(3));
  EXPECT_TRUE(h->byNumber(5));
}

}  // namespace

namespace {

TEST(FruiModelFollows, ReReadKeepsTheKindAndShowsNewNames) {
  Fixture f;
  f.model.setDesign(&f.rec, nullptr);
  f.model.selectColumn(f.voltageColumn());
  const int kind = f.model.currentKind();
  int changes = 0;
  // Set after the column is selected, so the counter sees just the changes caused by the re-read.
  f.model.setChanged([&] { ++changes; });
  FakeSpec more = transient({"v(a", "v(b", "v(x1.c", "v(new"}, 1, 3);
  f.files->files[kTr] = more;
  GdmDataSet* ds = f.rec.rows[0].dataSet.get();
  // Replacing the fake entry alone changes nothing in the model; readFile drops the old nodes and
  // makes the model fill its lists again.
  ASSERT_NE(ds->readFile(ds->entries()[0]), 0);
  EXPECT_GT(changes, 0);
  EXPECT_EQ(f.model.currentKind(), kind);
  EXPECT_EQ(f.shown(), (std::vector<std::string>{"v(a", "v(b", "v(x1.c", "v(new"}));
  ASSERT_TRUE(f.model.xAxis());
  EXPECT_FALSE(f.model.xAxis()->orphaned());  // the file's x axis, not the one the re-read dropped
}

TEST(FruiModelFollows, DataSetGoneEmptiesTheListsAndClosingTheDesignForgetsIt) {
  Fixture f;
  f.model.setDesign(&f.rec, nullptr);
  ASSERT_FALSE(f.model.shownNodes().empty());
  // The row itself stays in the record; losing its data set is enough to clear the selection.
  f.rec.rows[0].dataSet.reset();  // as a rescan that drops the file would
  EXPECT_EQ(f.model.selectedFile(), -1);
  EXPECT_TRUE(f.model.columns().empty());
  EXPECT_TRUE(f.model.shownNodes().empty());
  f.model.nodeSelection({0}, 2);  // nothing left to add
  EXPECT_TRUE(f.added.empty());
}

TEST(FruiModelFollows, TheProgramModelLetsGoOfAClosingDesign) {
  FakeFiles files;
  QILresetMachine();
  gdmRegisterBuiltins();
  designRegisterBuiltins();
  designMgrReset();
  // Must come before designMgrOpen: without the hooks the model would not hear of the design, and
  // fileCount would stay 0.
  FruiModel& m = fruiProgramModel();  // first use: it installs its design hooks
  const std::string dir = ::testing::TempDir() + "frui_close_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/amp.sp") << "* amp\n";
  std::ofstream(dir + "/amp.tr0") << "";
  files->files[dir + "/amp.tr0"] = transient({"v(a"}, 1, 3);
  ASSERT_EQ(designMgrOpen(dir + "/amp.sp"), 1);
  EXPECT_EQ(m.fileCount(), 1);
  // Closing has to reach the model through the hooks, because the test never calls showDesign or
  // setDesign on it.
  designMgrCloseAll();
  EXPECT_EQ(m.fileCount(), 0);
  EXPECT_FALSE(m.record());
  designMgrReset();
  std::filesystem::remove_all(dir);
}

}  // namespace
