// The pane list and the XY plot as models: pane numbers, the move table, the room rule and
// the layout, the axis rules with their refusals, reference counts, and curves that follow
// their data (re-reads, vanished nodes, closed designs), driven through the pnl* built-ins.
#include "panel/panelist.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "error/error.h"
#include "expr/builtins.h"
#include "panel/pane.h"
#include "panel/ticks.h"
#include "panel/xyplot.h"
#include "panel_fixture.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/journal/journal.h"
#include "qil/qil.h"

using namespace paneltest;

namespace {

// A pane list over fresh data: an interpreter with the node and pane built-ins, D0 and D1
// naming designs 0 and 1, fixed text metrics (no display).
struct Panes : ::testing::Test {
  // Declared before the list: TearDown drops the list while the data sets are still there for its
  // panes to let go of.
  Data data;
  std::unique_ptr<pnlPaneList> list;
  // Panel nodes alive before the test. The count is not tied to one list, so the tests compare
  // against this baseline and not against 0.
  int64_t nodesBefore = 0;

  void SetUp() override {
    QILresetMachine();
    gdmRegisterBuiltins();
    while (errPopMessage()) {
    }
    nodesBefore = pnlNodeLiveCount();
    list = std::make_unique<pnlPaneList>();
    // With fixed metrics the room rule and the layout give numbers that do not depend on a font.
    list->setPaneMetrics(pnlFixedMetrics(7, 14));
    QILsetVarFixnum("D0", 0);
    QILsetVarFixnum("D1", 1);
  }
  void TearDown() override {
    list.reset();
    while (errPopMessage()) {
    }
  }
  QILobject* eval(const std::string& text) { return QILevalString(text); }
  int evalInt(const std::string& text) {
    QILobject* v = eval(text);
    // -999 stands for an answer that is no fixnum, nil included, and cannot be mistaken for a pane
    // number.
    return QILtypeOf(v) == QIL_FIXNUM ? QILintValue(v) : -999;
  }
  XYPlot* plot(int i) { return list->plotAt(i); }
  std::vector<std::string> order() {
    std::vector<std::string> t;
    // Starts at 1 because index 0 is the placeholder, which paneCount() counts too.
    for (int i = 1; i < list->paneCount(); ++i) t.push_back(list->paneAt(i)->title().text());
    return t;
  }
  // Takes the pending messages away as it reads them, so each check sees what came since the
  // previous one.
  std::vector<std::string> messages() {
    std::vector<std::string> m;
    while (auto e = errPopMessage()) m.push_back(e->text);
    return m;
  }
  // A transient data set with voltages, a current and a second data set of another kind of x.
  GdmDataSet* transient(int sweeps = 1) {
    // Three kinds of dependent signal on purpose: two voltages, a current and a third kind (type
    // 5) that a plot with the first two must refuse.
    return data.open(transientOf({{"v(a", 1}, {"v(b", 1}, {"i(r", 8}, {"p(x", 5}}, sweeps, 5), 0, 0);
  }
};

TEST_F(Panes, PanesAreNumberedFromOneAndNamesAreNeverReused) {
  EXPECT_EQ(evalInt("pnlAddPane();"), 1);
  EXPECT_EQ(list->paneAt(1)->title().text(), "Panel 1");
  EXPECT_EQ(list->paneAt(0), nullptr);  // the placeholder
  eval("pnlDeletePane(1, 1);");
  EXPECT_EQ(list->paneCount(), 1);
  EXPECT_EQ(evalInt("pnlAddPane();"), 1);
  // The place is free again and is reused as number 1, but the counter behind the default title
  // goes on.
  EXPECT_EQ(list->paneAt(1)->title().text(), "Panel 2");
  EXPECT_TRUE(list->paneAt(1)->selected());
  EXPECT_EQ(list->rows().size(), 2u);
  EXPECT_EQ(list->rows()[1].title, "Panel 2");
}

TEST_F(Panes, AddingAPaneSelectsOnlyTheNewOne) {
  // Room for three panes; in a lower area the third would come up hidden and could not be
  // selected.
  list->layout(kit::Rect{0, 0, 600, 900});
  eval("pnlAddPane(); pnlAddPane(); pnlAddPane();");
  EXPECT_FALSE(list->paneAt(1)->selected());
  EXPECT_FALSE(list->paneAt(2)->selected());
  EXPECT_TRUE(list->paneAt(3)->selected());
}

// One pnlMovePane call: from is the pane moved, to is the pane it goes behind, with 0 for the top.
// order lists the numbers in the default titles afterwards.
struct MoveCase {
  const char* name;
  int from, to;
  std::vector<std::string> order;
};

// Inherits the whole fixture, so each table row runs on a fresh list with four new panes.
struct PaneMoves : Panes, ::testing::WithParamInterface<MoveCase> {};

TEST_P(PaneMoves, FollowTheTable) {
  list->layout(kit::Rect{0, 0, 600, 1000});
  for (int i = 0; i < 4; ++i) eval("pnlAddPane();");
  const MoveCase& c = GetParam();
  eval("pnlMovePane(" + std::to_string(c.from) + ", " + std::to_string(c.to) + ");");
  std::vector<std::string> want;
  for (const auto& n : c.order) want.push_back("Panel " + n);
  EXPECT_EQ(order(), want);
  // rows() holds the placeholder at 0 and want does not, hence the shift by one.
  for (int i = 1; i < list->paneCount(); ++i) EXPECT_EQ(list->rows()[size_t(i)].title, want[size_t(i - 1)]);
}

// Both numbers refer to the order before the move. Moving 1 behind 3 takes it out of 1 2 3 4 and
// puts it after 3, giving 2 3 1 4; moving 2 behind 1 finds it there already. The placeholder as
// the source, or a target past the last pane, changes nothing.
INSTANTIATE_TEST_SUITE_P(Table, PaneMoves,
                         ::testing::Values(MoveCase{"OneAfterThree", 1, 3, {"2", "3", "1", "4"}},
                                           MoveCase{"FourAfterOne", 4, 1, {"1", "4", "2", "3"}},
                                           MoveCase{"TwoAfterOneStays", 2, 1, {"1", "2", "3", "4"}},
                                           MoveCase{"TwoOnItselfStays", 2, 2, {"1", "2", "3", "4"}},
                                           MoveCase{"ThreeToTheTop", 3, 0, {"3", "1", "2", "4"}},
                                           MoveCase{"PlaceholderNeverMoves", 0, 3, {"1", "2", "3", "4"}},
                                           MoveCase{"OutsideNothing", 2, 9, {"1", "2", "3", "4"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Panes, RoomRuleLeavesANewPaneHidden) {
  // The layout keeps a border of 2, so 246 is left: 123 each for two panes, but 82 each for three,
  // which is below the least height a pane may have.
  list->layout(kit::Rect{0, 0, 500, 250});
  eval("pnlAddPane(); pnlAddPane();");
  ASSERT_EQ(list->visibleCount(), 2);
  // The pane is added and numbered all the same; it is just not shown.
  EXPECT_EQ(evalInt("pnlAddPane();"), 3);
  EXPECT_FALSE(list->paneAt(3)->visible());
  EXPECT_FALSE(list->rows()[3].checked);
  eval("pnlShowPane(3, 1);");  // still no room
  EXPECT_FALSE(list->paneAt(3)->visible());
  // Hiding pane 1 leaves one visible pane, which makes room for pane 3.
  eval("pnlHidePane(1, 1); pnlShowPane(3, 1);");
  EXPECT_TRUE(list->paneAt(3)->visible());
  EXPECT_TRUE(list->rows()[3].checked);
  EXPECT_FALSE(list->rows()[1].checked);
}

TEST_F(Panes, LayoutStacksThePanesFromTheTop) {
  list->layout(kit::Rect{0, 0, 404, 310});
  eval("pnlAddPane(); pnlAddPane(); pnlAddPane();");
  // 310 less a border of 2 above and below leaves 306, or 102 for each of three panes; 404 less 4
  // leaves 400 across.
  list->layout(kit::Rect{0, 0, 404, 306 + 4});
  std::vector<int> ys;
  for (int i = 1; i <= 3; ++i) {
    const kit::Rect& r = list->paneAt(i)->rect();
    EXPECT_EQ(r.height, 102);
    EXPECT_EQ(r.width, 400);
    EXPECT_EQ(r.x, 2);
    ys.push_back(r.y);
  }
  // y grows upward, so pane 1 at the top has the largest: 2 + 2 * 102 = 206.
  EXPECT_EQ(ys, (std::vector<int>{206, 104, 2}));
  // Hiding the middle one gives the others half each.
  eval("pnlHidePane(2, 1);");
  EXPECT_TRUE(list->paneAt(2)->rect().empty());
  // 306 / 2 = 153. Pane 3 keeps the bottom place.
  EXPECT_EQ(list->paneAt(1)->rect().height, 153);
  EXPECT_EQ(list->paneAt(3)->rect().y, 2);
}

TEST_F(Panes, HidingUnselectsAndSelectsTheFirstVisible) {
  list->layout(kit::Rect{0, 0, 600, 900});
  eval("pnlAddPane(); pnlAddPane();");
  ASSERT_TRUE(list->paneAt(2)->selected());
  eval("pnlHidePane(2, 1);");
  EXPECT_FALSE(list->paneAt(2)->selected());
  EXPECT_TRUE(list->paneAt(1)->selected());
  eval("pnlSelectPane(2);");  // a hidden pane is never selected
  EXPECT_FALSE(list->paneAt(2)->selected());
}

TEST_F(Panes, CurvesTakeTheAxisRules) {
  GdmDataSet* ds = transient();
  GdmDataSet* other = data.open(transientOf({{"v(z", 1}}), 0, 1);
  eval("pnlAddPane();");
  XYPlot* p = plot(1);
  eval("pnlAddCurve(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));");
  eval("pnlAddCurve(1, node(D0, \"A0\", \"v(b\"), node(D0, \"A0\", \"TIME\"));");
  EXPECT_EQ(p->curves().count(), 2);
  // The two voltages share one overlay axis, while in the stacked lists each curve gets an axis of
  // its own. The stacked count below is therefore 3 after three curves.
  EXPECT_EQ(p->leftAxes().overlayCount(), 1);
  EXPECT_EQ(p->rightAxes().overlayCount(), 0);
  // A current goes right; its stacked axis stays on the left.
  eval("pnlAddCurve(1, node(D0, \"A0\", \"i(r\"), node(D0, \"A0\", \"TIME\"));");
  EXPECT_EQ(p->rightAxes().overlayCount(), 1);
  EXPECT_EQ(p->leftAxes().stackedCount(), 3);
  EXPECT_EQ(p->rightAxes().stackedCount(), 0);
  EXPECT_TRUE(messages().empty());
  // A third dependent kind is refused, and so is another independent kind.
  eval("pnlAddCurve(1, node(D0, \"A0\", \"p(x\"), node(D0, \"A0\", \"TIME\"));");
  EXPECT_EQ(messages(), std::vector<std::string>{"Can't have more than two types of dependent axis."});
  eval("pnlAddCurve(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"i(r\"));");
  EXPECT_EQ(messages(), std::vector<std::string>{"Can't have more than one type of independent axis."});
  EXPECT_EQ(p->curves().count(), 3);
  // A duplicate adds nothing and says nothing.
  eval("pnlAddCurve(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));");
  EXPECT_EQ(p->curves().count(), 3);
  EXPECT_TRUE(messages().empty());
  // Another data set's signal against its own time: the same kinds, accepted.
  eval("pnlAddCurve(1, node(D0, \"A1\", \"v(z\"), node(D0, \"A1\", \"TIME\"));");
  EXPECT_EQ(p->curves().count(), 4);
  // One record for each analysis, A0 and A1, whatever the number of curves.
  EXPECT_EQ(p->analysisSels().count(), 2);
  (void)ds;
  (void)other;
}

TEST_F(Panes, RemovingCurvesRebalancesTheSides) {
  transient();
  eval("pnlAddPane();");
  XYPlot* p = plot(1);
  eval("pnlAddCurve(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));");
  eval("pnlAddCurve(1, node(D0, \"A0\", \"i(r\"), node(D0, \"A0\", \"TIME\"));");
  ASSERT_EQ(p->rightAxes().overlayCount(), 1);
  eval("pnlDelCurve(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));");
  EXPECT_EQ(p->curves().count(), 1);
  // The sum is checked, not a side: the remaining current may move to the left once the voltage is
  // gone.
  EXPECT_EQ(p->leftAxes().overlayCount() + p->rightAxes().overlayCount(), 1);
  // The time axis stays while a curve uses it.
  EXPECT_EQ(p->bottomAxes().overlayCount(), 1);
}

TEST_F(Panes, RemovingANodeTakesEveryCurveThatUsesIt) {
  GdmDataSet* ds = transient();
  eval("pnlAddPane();");
  XYPlot* p = plot(1);
  // Three adjacent curves share the time node.
  gdmNode* a = data.node(ds, "v(a");
  list->addCurve(1, a, ds->independentNode(), -1);
  list->addCurve(1, data.node(ds, "i(r"), ds->independentNode(), -1);
  gdmNode* b = data.node(ds, "v(b");
  list->addCurve(1, b, ds->independentNode(), -1);
  ASSERT_EQ(p->curves().count(), 3);
  EXPECT_EQ(p->removeNode(b), 1);
  EXPECT_EQ(p->removeNode(b), 0);
  // The result says whether the node was in use, not how many curves went: two curves still use
  // the time node here and the answer is 1. Both stand next to each other, so a removal that
  // skipped the following entry would leave one.
  EXPECT_EQ(p->removeNode(ds->independentNode()), 1);
  EXPECT_EQ(p->curves().count(), 0);
  EXPECT_EQ(pnlNodeLiveCount(), nodesBefore);
}

TEST_F(Panes, TimeNodeStandsForTheSignalsOwnX) {
  transient();
  data.open(transientOf({{"v(z", 1}}), 0, 1);
  eval("pnlAddPane();");
  // The time node of another data set: each signal is drawn against its own.
  eval("pnlAddCurve(1, node(D0, \"A1\", \"v(z\"), node(D0, \"A0\", \"TIME\"));");
  ASSERT_EQ(plot(1)->curves().count(), 1);
  // Read back from the curve itself: the x node passed was A0's, yet the one drawn belongs to A1,
  // as v(z does.
  gdmNode* x = plot(1)->curves().at(0)->independent()->source();
  EXPECT_EQ(x->dataSet()->analysisNumber(), 1);
}

TEST_F(Panes, ReferenceCountsBalance) {
  transient();
  eval("pnlAddPane(); pnlAddPane();");
  // Kept as text and evaluated anew in each call, so no script variable holds a node while the
  // count is checked.
  const std::string a = "node(D0, \"A0\", \"v(a\")", t = "node(D0, \"A0\", \"TIME\")";
  const std::string p = "node(D0, \"A0\", \"p(x\")", i = "node(D0, \"A0\", \"i(r\")";
  eval("pnlAddCurve(1, " + a + ", " + t + ");");
  eval("pnlAddCurve(1, " + a + ", " + t + ");");  // duplicate
  eval("pnlAddCurve(1, " + i + ", " + t + ");");
  eval("pnlAddCurve(1, " + p + ", " + t + ");");  // refused
  eval("pnlAddCurve(2, " + a + ", " + t + ");");
  // These are v(a, i(r and TIME. The duplicate and pane 2 share existing nodes, and the refused
  // p(x gives back what it took.
  EXPECT_EQ(pnlNodeLiveCount(), nodesBefore + 3);
  pnlNode* n = pnlNodeForData(data.node(data.sets[0].get(), "v(a"));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(pnlNodeForData(data.node(data.sets[0].get(), "p(x")), nullptr);  // the refused one went
  eval("pnlDelCurve(1, " + a + ", " + t + ");");
  eval("pnlClearPane(1);");
  EXPECT_EQ(pnlNodeLiveCount(), nodesBefore + 2);  // pane 2 still shows v(a against time
  eval("pnlDeletePane(2, 1);");
  EXPECT_EQ(pnlNodeLiveCount(), nodesBefore);
  messages();
}

TEST_F(Panes, FirstPaneTakesTheDataTitleOthersKeepTheirs) {
  data.files->files.clear();
  gdmtest::FakeSpec s = transientOf({{"v(a", 1}});
  s.title = "rc step";
  data.open(s, 0, 0);
  eval("pnlAddPane(); pnlAddPane();");
  eval("pnlAddCurve(2, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));");
  // Pane 2 was given its curve first, so the title depends on the pane's number and not on which
  // pane is filled first.
  EXPECT_EQ(list->paneAt(2)->title().text(), "Panel 2");
  eval("pnlAddCurve(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));");
  EXPECT_EQ(list->paneAt(1)->title().text(), "rc step");
  EXPECT_EQ(list->rows()[1].title, "rc step");
}

TEST_F(Panes, SweepRecordGoesWithTheLastCurveNotOnClear) {
  transient(3);
  eval("pnlAddPane();");
  XYPlot* p = plot(1);
  eval("pnlAddCurve(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));");
  eval("pnlAddCurve(1, node(D0, \"A0\", \"v(b\"), node(D0, \"A0\", \"TIME\"));");
  ASSERT_EQ(p->analysisSels().count(), 1);
  // Both curves come from A0 and share one record, which counts them as users. Deleting takes the
  // users down from 2 to 0 and the record with them; clearing the pane, at the end, leaves it.
  EXPECT_EQ(p->analysisSels().at(0)->users(), 2);
  EXPECT_EQ(p->curves().at(0)->source(), p->curves().at(1)->source());
  eval("pnlDelCurve(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));");
  EXPECT_EQ(p->analysisSels().count(), 1);
  eval("pnlDelCurve(1, node(D0, \"A0\", \"v(b\"), node(D0, \"A0\", \"TIME\"));");
  EXPECT_EQ(p->analysisSels().count(), 0);
  eval("pnlAddCurve(1, node(D0, \"A0\", \"v(b\"), node(D0, \"A0\", \"TIME\"));");
  eval("pnlClearPane(1);");
  EXPECT_EQ(p->analysisSels().count(), 1);
}

TEST_F(Panes, CurvesFollowTheirData) {
  GdmDataSet* ds = transient();
  eval("pnlAddPane();");
  XYPlot* p = plot(1);
  eval("pnlAddCurve(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));");
  eval("pnlAddCurve(1, node(D0, \"A0\", \"v(b\"), node(D0, \"A0\", \"TIME\"));");
  ASSERT_EQ(p->curves().count(), 2);
  // A re-read without v(b takes its curve away; v(a stays with its new values.
  ASSERT_TRUE(data.reread(ds, transientOf({{"v(a", 1}, {"i(r", 8}, {"p(x", 5}}, 1, 7)));
  ASSERT_EQ(p->curves().count(), 1);
  EXPECT_EQ(p->curves().at(0)->dependent()->name(), "v(a");
  // The curve now reads the new file: 7 points in place of the 5 it was added with.
  EXPECT_EQ(p->curves().at(0)->dependent()->source()->pointCount(0), 7);
  // Closing the design leaves no curve and no panel node.
  data.close(ds);
  EXPECT_EQ(p->curves().count(), 0);
  EXPECT_EQ(p->leftAxes().overlayCount(), 0);
  EXPECT_EQ(p->bottomAxes().overlayCount(), 0);
  EXPECT_EQ(pnlNodeLiveCount(), nodesBefore);
  // Node values of the closed design are refused quietly.
  EXPECT_TRUE(QILisNil(eval("pnlDelCurve(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));")));
}

TEST_F(Panes, ClosedDesignWithHeldNodeValues) {
  GdmDataSet* ds = transient(2);
  eval("pnlAddPane(); pnlAddPane();");
  // The script variables hold their node values beyond the close, which is what the loop below
  // depends on.
  eval("va = node(D0, \"A0\", \"v(a\"); tx = node(D0, \"A0\", \"TIME\");");
  eval("pnlAddCurve(1, va, tx); pnlAddCurve(2, va, tx); pnlAddCurve(2, node(D0, \"A0\", \"i(r\"), tx);");
  ASSERT_EQ(plot(1)->curves().count(), 1);
  ASSERT_EQ(plot(2)->curves().count(), 2);
  data.close(ds);
  EXPECT_EQ(plot(1)->curves().count(), 0);
  EXPECT_EQ(plot(2)->curves().count(), 0);
  // The script still holds the (now empty) node values: every built-in refuses them.
  for (const char* c :
       {"pnlAddCurve(1, va, tx);", "pnlDelCurve(1, va, tx);", "pnlSetStackedScaleRange(1, va, 1, 1, 2);"})
    EXPECT_TRUE(QILisNil(eval(c))) << c;
  // Node values held by the script do not count as panel nodes, so the total is back at the
  // baseline.
  EXPECT_EQ(pnlNodeLiveCount(), nodesBefore);
}

TEST_F(Panes, JournalWrappersRecordTheirCalls) {
  transient();
  eval("pnlAddPane();");
  int index = 0;
  ASSERT_EQ(pnlPaneListAddPane(&index), 1);
  EXPECT_EQ(index, 2);
  // Cleared here so that the 1 below comes from adding the curve.
  QILcmdClearDisplayChanged();
  gdmNode* a = data.node(data.sets[0].get(), "v(a");
  pnlJournalAddCurve(2, a, a->independentNode());
  EXPECT_EQ(plot(2)->curves().count(), 1);
  EXPECT_EQ(QILcmdDisplayChanged(), 1);
  pnlJournalMovePane(2, 1);  // next to itself: nothing journalled
  EXPECT_EQ(order(), (std::vector<std::string>{"Panel 1", "Panel 2"}));
  pnlJournalMovePane(2, 0);
  EXPECT_EQ(order(), (std::vector<std::string>{"Panel 2", "Panel 1"}));
  // The selected pane has no v(b curve, and the refusal is reported by name.
  list->delCurveFromSelected(data.node(data.sets[0].get(), "v(b"), a->independentNode());
  EXPECT_EQ(messages(), std::vector<std::string>{"Couldn't delete non-existent node named v(b."});
  // A signal that can no longer be read is refused before anything is journalled.
  gdmNodePtr kept(data.node(data.sets[0].get(), "v(b"));
  data.close(data.sets[0].get());
  QILcmdClearDisplayChanged();
  pnlJournalAddCurve(2, kept.get(), kept.get());
  EXPECT_EQ(messages(),
            std::vector<std::string>{"Cannot load data.  File is corrupt.  Perform an update and try again."});
  EXPECT_EQ(QILcmdDisplayChanged(), 0);
}

TEST_F(Panes, RowTogglesJournalAndRecordOnlyTheOutermostCall) {
  list->layout(kit::Rect{0, 0, 600, 250});
  eval("pnlAddPane(); pnlAddPane();");
  // The process id keeps test runs side by side from writing the same file.
  const std::string rec = ::testing::TempDir() + "panes-rows-" + std::to_string(::getpid()) + ".qil";
  ASSERT_TRUE(QILrecordingStart(rec));
  EXPECT_TRUE(list->rowToggled(2));  // hides pane 2 (and selects pane 1 inside the call)
  EXPECT_FALSE(list->paneAt(2)->visible());
  EXPECT_TRUE(list->paneAt(1)->selected());
  int added = 0;
  ASSERT_EQ(pnlPaneListAddPane(&added), 1);  // fits now that one is hidden
  EXPECT_EQ(added, 3);
  EXPECT_FALSE(list->rowToggled(2));  // no room to show it again: nothing changes
  EXPECT_FALSE(list->rows()[2].checked);
  ASSERT_TRUE(QILrecordingFinish());
  std::ifstream in(rec);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // Three calls give three lines: selecting pane 1 happened inside the hide and is not recorded by
  // itself. The last show is recorded although it found no room.
  EXPECT_EQ(lines, (std::vector<std::string>{"pnlHidePane(2, 1);", "pnlAddPane();", "pnlShowPane(2, 1);"}));
  std::remove(rec.c_str());
}

TEST_F(Panes, SelectedPanesGetTheCurveAndLoseTheirSelectedCurves) {
  GdmDataSet* ds = transient();
  list->layout(kit::Rect{0, 0, 600, 900});
  // A new pane replaces the selection, so pane 3 is selected alone; pnlSelectPane(1) without a
  // second argument adds pane 1 to it.
  eval("pnlAddPane(); pnlAddPane(); pnlAddPane(); pnlSelectPane(1);");
  ASSERT_TRUE(list->paneAt(1)->selected());
  ASSERT_FALSE(list->paneAt(2)->selected());
  gdmNode* a = data.node(ds, "v(a");
  list->addCurveToSelected(a, ds->independentNode());
  EXPECT_EQ(plot(1)->curves().count(), 1);
  EXPECT_EQ(plot(2)->curves().count(), 0);
  EXPECT_EQ(plot(3)->curves().count(), 1);
  plot(3)->curves().at(0)->setSelected(-1);
  // Pane 1 is selected as well, but its curve is not, so that curve stays.
  list->deleteSelectedCurves();
  EXPECT_EQ(plot(1)->curves().count(), 1);
  EXPECT_EQ(plot(3)->curves().count(), 0);
  list->deleteSelectedPanes();
  // Panes 1 and 3 go, leaving the placeholder and the former pane 2.
  EXPECT_EQ(list->paneCount(), 2);
  EXPECT_EQ(list->paneAt(1)->title().text(), "Panel 2");
  EXPECT_TRUE(list->paneAt(1)->selected());  // the relayout selects the first visible one
}

TEST_F(Panes, ScaleRangesAreSetAsGiven) {
  transient();
  eval("pnlAddPane();");
  XYPlot* p = plot(1);
  eval("pnlSetXScaleRange(1, 0, 1, 3);");  // no curves: nothing
  eval("pnlAddCurve(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));");
  pnlAxis* x = p->bottomAxes().overlayAxis(0);
  ASSERT_NE(x, nullptr);
  double lo = x->axisCurMin(), hi = x->axisCurMax();
  // A scale type without limits: the type is applied and the range stays.
  eval("pnlSetXScaleRange(1, 0);");
  EXPECT_EQ(x->axisCurMin(), lo);
  EXPECT_EQ(x->axisCurMax(), hi);
  EXPECT_EQ(x->axisGetScaleType(), 0);
  eval("pnlSetXScaleRange(1, 0, 0.5, 2.75);");
  EXPECT_EQ(x->axisCurMin(), 0.5);
  EXPECT_EQ(x->axisCurMax(), 2.75);
  // A logarithmic axis keeps exponents of ten: 1 to 1000 becomes 0 to 3.
  eval("pnlSetY1ScaleRange(1, 1, 1, 1000);");
  pnlAxis* y = p->leftAxes().overlayAxis(0);
  EXPECT_EQ(y->axisGetScaleType(), 1);
  EXPECT_NEAR(y->axisCurMin(), 0, 1e-300);  // an exponent of 0 is kept off 0
  EXPECT_DOUBLE_EQ(y->axisCurMax(), 3);
  eval("pnlStackedMode(1, 1);");
  EXPECT_TRUE(p->stacked());
  eval("pnlSetStackedScaleRange(1, node(D0, \"A0\", \"v(a\"), 0, 0 - 2, 2);");
  // Stacked axes are looked up by the curve's dependent node, since curves do not share them.
  pnlAxis* s = p->leftAxes().axesListFindStackedByNode(p->curves().at(0)->dependent());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->axisCurMin(), -2);
  EXPECT_EQ(s->axisCurMax(), 2);
}

// Wrong types, counts, pane numbers and nodes: each answers nil and changes nothing.
struct BadCall {
  // Becomes part of the gtest name, so it has to be unique in the table and made of letters and
  // digits.
  const char* name;
  const char* text;
};
struct BadCalls : Panes, ::testing::WithParamInterface<BadCall> {};

TEST_P(BadCalls, AnswerNilAndChangeNothing) {
  GdmDataSet* ds = transient();
  eval("pnlAddPane();");
  eval("pnlAddCurve(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));");
  // gone names a design that was never opened; stale is taken while v(b exists and loses it in the
  // re-read below.
  eval("gone = node(D1, \"A3\", \"v(q\"); stale = node(D0, \"A0\", \"v(b\");");
  data.reread(ds, transientOf({{"v(a", 1}}, 1, 5));  // v(b goes: stale is an empty holder
  // Taken after the re-read, so a difference can come from the bad call alone.
  int curves = plot(1)->curves().count();
  std::string title = list->paneAt(1)->title().text();
  EXPECT_TRUE(QILisNil(eval(GetParam().text))) << GetParam().text;
  EXPECT_EQ(list->paneCount(), 2);
  EXPECT_EQ(plot(1)->curves().count(), curves);
  EXPECT_EQ(list->paneAt(1)->title().text(), title);
  messages();
}

// A few rows are less plain than their names: 1.5e300 fits no integer pane number, and
// Y1RangeNaNLike gives equal limits, 1 and 1, an axis range of no width. Where the node is the bad
// argument the pane exists, so the refusal must come from the node check.
INSTANTIATE_TEST_SUITE_P(
    Table, BadCalls,
    ::testing::Values(
        BadCall{"MoveStrings", "pnlMovePane(\"a\", \"b\");"}, BadCall{"MoveOneArgument", "pnlMovePane(1);"},
        BadCall{"DeleteNoPane", "pnlDeletePane(7, 1);"}, BadCall{"DeleteNegative", "pnlDeletePane(-1, 1);"},
        BadCall{"DeletePlaceholder", "pnlDeletePane(0, 1);"}, BadCall{"AddCurveNumbers", "pnlAddCurve(1, 2, 3);"},
        BadCall{"AddCurveStrings", "pnlAddCurve(1, \"v(a\", \"TIME\");"},
        BadCall{"AddCurveNoPane", "pnlAddCurve(9, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));"},
        BadCall{"AddCurveUnknownNode", "pnlAddCurve(1, gone, node(D0, \"A0\", \"TIME\"));"},
        BadCall{"AddCurveStaleNode", "pnlAddCurve(1, stale, node(D0, \"A0\", \"TIME\"));"},
        BadCall{"AddCurveTooMany", "pnlAddCurve(1, 1, 2, 3, 4);"}, BadCall{"DelCurveNil", "pnlDelCurve(1, nil, nil);"},
        BadCall{"DelCurveStale", "pnlDelCurve(1, stale, stale);"}, BadCall{"HideNoPane", "pnlHidePane(5, 1);"},
        BadCall{"ShowNoPane", "pnlShowPane(5, 1);"}, BadCall{"SelectReal", "pnlSelectPane(1.5e300);"},
        BadCall{"UnselectNoPane", "pnlUnselectPane(3, 1);"}, BadCall{"ClearNoPane", "pnlClearPane(0);"},
        BadCall{"TitleNumber", "pnlSetTitle(1, 5);"}, BadCall{"TitleNoPane", "pnlSetTitle(4, \"x\");"},
        BadCall{"StackedNoPane", "pnlStackedMode(8, 1);"},
        BadCall{"XRangeStrings", "pnlSetXScaleRange(1, \"a\", \"b\", \"c\");"},
        BadCall{"XRangeNoPane", "pnlSetXScaleRange(3, 1, 1, 2);"},
        BadCall{"Y1RangeNaNLike", "pnlSetY1ScaleRange(1, 0, 1, 1);"},
        BadCall{"StackedRangeNoNode", "pnlSetStackedScaleRange(1, nil, 0, 1, 2);"},
        BadCall{"StackedRangeNumber", "pnlSetStackedScaleRange(1, 3, 0, 1, 2);"},
        BadCall{"StackedRangeUnshown", "pnlSetStackedScaleRange(1, gone, 1, 1, 2);"},
        BadCall{"PrintWithoutPrinter", "pnlPrint(\"a\", \"b\", \"c\", \"d\", \"e\", \"f\");"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
