// The legend of a plot: its columns fed by the curves, the File column shown only for more
// than one file and without their shared directories, the Type mapping, selection by the
// three bindings, the drag's image text and refusal, the arrangement and the row bands.
#include "panel/legend.h"

#include <gtest/gtest.h>

#include <any>

#include "error/error.h"
#include "panel/curve.h"
#include "panel/panelist.h"
#include "panel/ticks.h"
#include "panel/xyplot.h"
#include "panel_fixture.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/qil.h"

using namespace paneltest;

namespace {

// Drives a legend without a window: SetUp resets the interpreter, drains the error queue and adds
// pane 1, and the tests open fake data, add curves through interpreter calls and read the legend's
// columns, row bands and drag data back. The calls find their nodes through the variable D0, so it
// is set before a curve is added. Sizes rest on the fixed metrics 7 and 14. Errors go to a queue
// that outlives a test, so it is emptied at both ends; one test compares the first message it
// pops.
struct Legend : ::testing::Test {
  Data data;
  std::unique_ptr<pnlPaneList> list;

  void SetUp() override {
    QILresetMachine();
    gdmRegisterBuiltins();
    while (errPopMessage()) {
    }
    list = std::make_unique<pnlPaneList>();
    list->setPaneMetrics(pnlFixedMetrics(7, 14));
    QILsetVarFixnum("D0", 0);
    eval("pnlAddPane();");
  }
  void TearDown() override {
    // The list goes before the queue is drained, so a message raised by its destruction does not
    // reach the next test either.
    list.reset();
    while (errPopMessage()) {
    }
  }
  QILobject* eval(const std::string& text) { return QILevalString(text); }
  XYPlot* plot() { return list->plotAt(1); }
  pnlLegend& legend() { return plot()->legend(); }
  // Plots the signal against the TIME node of the same analysis. The names are pasted into quoted
  // interpreter text, so a name with a quote in it would break the call.
  void add(const std::string& analysis, const std::string& signal) {
    eval("pnlAddCurve(1, node(D0, \"" + analysis + "\", \"" + signal + "\"), node(D0, \"" + analysis +
         "\", \"TIME\"));");
  }
  // Rows are collected in order, so the comparisons check the order of the curves as well as their
  // texts.
  std::vector<std::string> texts(pnlLegend::Column c) {
    std::vector<std::string> t;
    for (int i = 0; i < legend().column(c).rowCount(); ++i) t.push_back(legend().column(c).rowText(i));
    return t;
  }
};

TEST_F(Legend, ColumnsFollowTheCurves) {
  data.open(transientOf({{"v(a", 1}, {"v(b", 1}}), 0, 0);
  add("A0", "v(a");
  add("A0", "v(b");
  EXPECT_EQ(legend().curveCount(), 2);
  EXPECT_EQ(texts(pnlLegend::Node), (std::vector<std::string>{"v(a", "v(b"}));
  EXPECT_EQ(legend().column(pnlLegend::Design).title(), "Design");
  EXPECT_EQ(legend().column(pnlLegend::Analysis).title(), "Type");
  // One file: the File column has nothing to show and stays hidden; the measures never show.
  legend().open();
  EXPECT_FALSE(legend().column(pnlLegend::Source).shown());
  EXPECT_FALSE(legend().column(pnlLegend::YMeasure).shown());
  EXPECT_FALSE(legend().column(pnlLegend::XMeasure).shown());
  EXPECT_TRUE(legend().column(pnlLegend::Node).shown());
  EXPECT_TRUE(legend().column(pnlLegend::Symbol).shown());
  // A curve is named by its pair of nodes, the signal and what it is plotted against, so both are
  // passed.
  eval("pnlDelCurve(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));");
  EXPECT_EQ(texts(pnlLegend::Node), std::vector<std::string>{"v(b"});
  eval("pnlClearPane(1);");
  EXPECT_EQ(legend().curveCount(), 0);
  EXPECT_EQ(legend().column(pnlLegend::Symbol).rowCount(), 0);
}

TEST_F(Legend, FileColumnShowsWhatTwoFilesDoNotShare) {
  data.open(transientOf({{"v(a", 1}}), 0, 0);
  // The last argument numbers the analysis: this set is reached as A1 and its file shows as
  // d0a1.tr0.
  data.open(transientOf({{"v(b", 1}}), 0, 1);
  add("A0", "v(a");
  add("A1", "v(b");
  // The reference is used again after a curve is deleted, so the column has to stay the same
  // object while curves come and go.
  pnlLegendColumn& file = legend().column(pnlLegend::Source);
  EXPECT_FALSE(file.nothingToShow());
  EXPECT_TRUE(file.shown());
  EXPECT_EQ(texts(pnlLegend::Source), (std::vector<std::string>{"d0a0.tr0", "d0a1.tr0"}));
  // Back to one file: hidden again.
  eval("pnlDelCurve(1, node(D0, \"A1\", \"v(b\"), node(D0, \"A1\", \"TIME\"));");
  EXPECT_TRUE(file.nothingToShow());
  EXPECT_FALSE(file.shown());
}

struct Prefix {
  const char* name;
  std::vector<std::string> paths;
  // Count of leading characters to drop, the last shared separator included.
  int expected;
};
class CommonPrefix : public ::testing::TestWithParam<Prefix> {};
TEST_P(CommonPrefix, EndsJustAfterASeparator) {
  // For /a/run1.tr0 and /a/run2.tr0 six characters agree, but the answer is 3, the length of
  // "/a/", so a file name is not cut in the middle.
  EXPECT_EQ(pnlLegendSourceColumn::commonPrefixOf(GetParam().paths), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Table, CommonPrefix,
    ::testing::Values(Prefix{"OnePath", {"/a/b/c.tr0"}, 0}, Prefix{"SameDirectory", {"/a/b/x.tr0", "/a/b/y.tr0"}, 5},
                      Prefix{"NamesShareAStart", {"/a/run1.tr0", "/a/run2.tr0"}, 3},
                      Prefix{"DirectoriesShareAStart", {"/a/bc/x", "/a/bd/x"}, 3},
                      Prefix{"NothingShared", {"a/x", "b/x"}, 0}, Prefix{"EmptyPathsSkipped", {"/p/x", "", "/p/y"}, 3},
                      Prefix{"NoSeparator", {"ab", "ac"}, 0}, Prefix{"Identical", {"/q/x", "/q/x"}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LegendType, KindsMapToTheirNames) {
  // The index is the kind: 0 and 1 are transient, 2 and 3 AC, and so on in pairs; 8, 9 and a
  // negative kind fall to Other.
  const char* want[] = {"Transient", "Transient", "AC", "AC", "DC", "DC", "FFT", "FFT", "Other", "Other"};
  for (int k = 0; k < 10; ++k) EXPECT_STREQ(pnlLegendAnalysisColumn::kindText(k), want[k]) << k;
  EXPECT_STREQ(pnlLegendAnalysisColumn::kindText(-1), "Other");
}

TEST_F(Legend, RowsSelectByTheirBindings) {
  data.open(transientOf({{"v(a", 1}, {"v(b", 1}, {"v(c", 1}}), 0, 0);
  add("A0", "v(a");
  add("A0", "v(b");
  add("A0", "v(c");
  legend().open();
  // The bands have their places only after arranging, so this comes before the first call of mid.
  legend().arrange(kit::Rect{0, 0, 400, 80});
  const pnlLegendColumn& wave = legend().column(pnlLegend::Node);
  // Centre of a row's band; row -1 stands for the title.
  auto mid = [&](int row) {
    kit::Rect b = wave.band(row);
    return kit::Point{b.x + b.width / 2, b.y + b.height / 2};
  };
  pnlCurveList& cl = plot()->curves();
  EXPECT_FALSE(legend().press("Select", mid(-1)));  // the title band selects nothing
  EXPECT_TRUE(legend().press("Select", mid(1)));
  EXPECT_EQ(cl.selectedCount(), 1);
  EXPECT_TRUE(cl.isSelectedAt(1));
  // Extend adds row 2 and keeps row 1, whereas Select replaces the selection.
  EXPECT_TRUE(legend().press("Extend", mid(2)));
  EXPECT_TRUE(cl.isSelectedAt(1) && cl.isSelectedAt(2));
  EXPECT_EQ(legend().column(pnlLegend::Symbol).dragText(), "many");
  // The drag carries the pane, then each selected curve's nodes as a whole curve.
  const drag::DragPayload* pl = legend().column(pnlLegend::Symbol).payload();
  ASSERT_EQ(pl->size(), 3u);
  // any_cast by value throws unless the stored type matches exactly, so the payload must hold a
  // pnlPane*, not an XYPlot*.
  EXPECT_EQ(std::any_cast<pnlPane*>((*pl)[0][0]), static_cast<pnlPane*>(plot()));
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(std::any_cast<gdmNode*>((*pl)[size_t(i)][0]), pnlNodeSource(cl.at(i)->dependent()));
    EXPECT_EQ(std::any_cast<int>((*pl)[size_t(i)][1]), -1);
    EXPECT_EQ(std::any_cast<gdmNode*>((*pl)[size_t(i)][2]), pnlNodeSource(cl.at(i)->independent()));
  }
  // Adjust toggles: row 1 drops out, and with row 2 alone left the drag text is that curve's name.
  EXPECT_TRUE(legend().press("Adjust", mid(1)));
  EXPECT_FALSE(cl.isSelectedAt(1));
  EXPECT_EQ(legend().column(pnlLegend::Node).dragText(), "v(c");
  EXPECT_TRUE(legend().press("Select", mid(0)));
  EXPECT_EQ(cl.selectedCount(), 1);
  EXPECT_TRUE(cl.isSelectedAt(0));
  cl.unselectAll();
  EXPECT_EQ(legend().column(pnlLegend::Node).dragText(), "");
  auto m = errPopMessage();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->text, "Please select a curve first.");
}

TEST_F(Legend, ArrangeSpreadsTheRestAsGaps) {
  data.open(transientOf({{"v(a", 1}}), 0, 0);
  add("A0", "v(a");
  legend().open();
  kit::Size n = legend().naturalSize();
  // The 4 is an inset of 2 pixels at either side; the other 90 are left to spread between the
  // columns.
  legend().arrange(kit::Rect{0, 0, n.width + 4 + 90, n.height + 4});
  // Design, Type, Wave and Symbol shown: three gaps of 30.
  const pnlLegendColumn& d = legend().column(pnlLegend::Design);
  const pnlLegendColumn& t = legend().column(pnlLegend::Analysis);
  const pnlLegendColumn& s = legend().column(pnlLegend::Symbol);
  EXPECT_EQ(d.rect().x, 2);
  EXPECT_EQ(t.rect().x, d.rect().right() + 30);
  EXPECT_EQ(s.rect().right(), 2 + n.width + 90);
  // Printing short keeps only Wave and Symbol.
  legend().preparePrint(true, false, true);
  EXPECT_FALSE(d.shown());
  EXPECT_TRUE(s.shown());
  // Opening again does not bring Type back: the print choice holds until the next preparePrint and
  // open.
  legend().open();
  EXPECT_FALSE(t.shown());
  legend().preparePrint(false, true, true);
  legend().open();
  EXPECT_TRUE(t.shown());
}

TEST_F(Legend, ManyCurvesNeverGiveAZeroBand) {
  data.open(transientOf({{"v(a", 1}}, 200, 3), 0, 0);
  // 200 rows in 50 pixels: each band is still a pixel high and rows map back.
  std::vector<std::unique_ptr<pnlCurve>> owned;
  // A list and legend apart from the plot's own. The curves are declared first and so outlive
  // both.
  pnlCurveList cl;
  pnlLegend l(&cl, &plot()->metrics());
  GdmDataSet* ds = data.sets.back().get();
  for (int i = 0; i < 200; ++i) {
    owned.push_back(std::make_unique<pnlCurve>(data.node(ds, "v(a"), ds->independentNode(), i));
    cl.add(owned.back().get());
  }
  // One curve list entry per pair: feed the same curve objects.
  for (auto& c : owned) l.addCurve(c.get());
  pnlLegendColumn& w = l.column(pnlLegend::Node);
  // 50 / 200 is 0 in whole pixels, so the band height needs a floor of 1.
  w.setRect(kit::Rect{0, 0, 100, 50});
  for (int i : {0, 1, 199}) EXPECT_GE(w.band(i).height, 1) << i;
  EXPECT_EQ(w.rowAt(w.band(0).y), 0);
  l.removeAll();
}

}  // namespace
