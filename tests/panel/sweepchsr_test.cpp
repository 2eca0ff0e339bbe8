// The sweep chooser: a row per analysis with every sweep shown at first, the label cell
// toggling its row, single cells, a refresh that keeps the shown flags, OK and Apply each
// broadcasting once, and the title that keeps its prefix.
#include "panel/sweepchsr.h"

#include <gtest/gtest.h>

#include "panel/curve.h"
#include "panel/panelist.h"
#include "panel/sweepvis.h"
#include "panel/ticks.h"
#include "panel/xyplot.h"
#include "panel_fixture.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/qil.h"

using namespace paneltest;

namespace {

struct Counter : Subscriber {
  int chosen = 0;
  void notify(Subscriber*, int bits) override {
    if (bits & pnlSweepsChosen) ++chosen;
  }
};

struct Chooser : ::testing::Test {
  Data data;
  std::unique_ptr<pnlPaneList> list;
  GdmDataSet* fam = nullptr;

  void SetUp() override {
    QILresetMachine();
    gdmRegisterBuiltins();
    list = std::make_unique<pnlPaneList>();
    list->setPaneMetrics(pnlFixedMetrics(7, 14));
    QILsetVarFixnum("D0", 0);
    QILevalString("pnlAddPane();");
    data.open(transientOf({{"v(a", 1}}, 1, 4), 0, 0);
    fam = data.open(transientOf({{"v(f", 1}}, 3, 4), 0, 1);
    QILevalString("pnlAddCurve(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));");
    QILevalString("pnlAddCurve(1, node(D0, \"A1\", \"v(f\"), node(D0, \"A1\", \"TIME\"));");
  }
  void TearDown() override { list.reset(); }
  XYPlot* plot() { return list->plotAt(1); }
  pnlAnalysisSel* sel(int i) { return plot()->analysisSels().at(i); }
  std::vector<int> flags(int i) { return sel(i)->flags(); }
};

TEST_F(Chooser, RowsPerAnalysisWithEverySweepShown) {
  SweepChooser ch(plot());
  for (int i = 0; i < plot()->analysisSels().count(); ++i) ch.addAnalysis(sel(i));
  ch.addAnalysis(sel(1));  // once only
  ASSERT_EQ(ch.rowCount(), 2);
  EXPECT_EQ(ch.cellText(0, 0), "D0:A0");
  EXPECT_EQ(ch.cellText(1, 0), "D0:A1");
  EXPECT_EQ(ch.columnCount(1), 4);
  EXPECT_EQ(ch.cellText(1, 3), "2");
  EXPECT_EQ(ch.cellText(1, 4), "");
  EXPECT_EQ(ch.rowOf(sel(1)), 2);
  EXPECT_TRUE(ch.isSelected(1, 1) && ch.isSelected(1, 2) && ch.isSelected(1, 3));
  ch.removeAnalysis(sel(0));
  EXPECT_EQ(ch.rowCount(), 1);
  EXPECT_EQ(ch.rowOf(sel(1)), 1);
  EXPECT_TRUE(ch.isSelected(0, 3));
}

TEST_F(Chooser, LabelCellTogglesItsRowAndCellsTheirSweeps) {
  SweepChooser ch(plot());
  ch.addAnalysis(sel(1));
  // The user unselects sweep 1: it is hidden.
  auto s = ch.selection();
  s.erase({0, 2});
  ch.selectionChanged(s);
  EXPECT_EQ(flags(1), (std::vector<int>{1, 0, 1}));
  // Selecting the label cell shows the whole row.
  s = ch.selection();
  s.insert({0, 0});
  ch.selectionChanged(s);
  EXPECT_EQ(flags(1), (std::vector<int>{1, 1, 1}));
  // Unselecting it hides the whole row.
  s = ch.selection();
  s.erase({0, 0});
  ch.selectionChanged(s);
  EXPECT_EQ(flags(1), (std::vector<int>{0, 0, 0}));
  EXPECT_TRUE(ch.selection().empty());
  // One sweep selected again.
  ch.selectionChanged({{0, 3}});
  EXPECT_EQ(flags(1), (std::vector<int>{0, 0, 1}));
}

TEST_F(Chooser, RefreshKeepsTheShownFlags) {
  SweepChooser ch(plot());
  ch.addAnalysis(sel(1));
  auto s = ch.selection();
  s.erase({0, 1});
  ch.selectionChanged(s);
  // The data is re-read with a fourth sweep: the old choice stays, the new sweep is shown.
  ASSERT_TRUE(data.reread(fam, transientOf({{"v(f", 1}}, 4, 4)));
  EXPECT_EQ(ch.refreshAnalysis(sel(1)), 4);
  EXPECT_FALSE(ch.isSelected(0, 1));
  EXPECT_TRUE(ch.isSelected(0, 2) && ch.isSelected(0, 3) && ch.isSelected(0, 4));
  EXPECT_EQ(ch.refreshAnalysis(nullptr), 0);
}

TEST_F(Chooser, OkAndApplyBroadcastOnceAndTheTitleKeepsItsPrefix) {
  SweepChooser ch(plot());
  Counter c;
  c.subscribeTo(&ch, pnlSweepsChosen);
  ch.setPane(plot());
  EXPECT_TRUE(ch.open());
  EXPECT_EQ(ch.title(), "Sweep Filter: " + plot()->title().text());
  ch.apply();
  EXPECT_EQ(c.chosen, 1);
  EXPECT_TRUE(ch.open());
  ch.ok();
  EXPECT_EQ(c.chosen, 2);
  EXPECT_FALSE(ch.open());
  ch.setPane(nullptr);
  ch.close();
  EXPECT_EQ(c.chosen, 2);
  QILevalString("pnlSetTitle(1, \"Amplifier\");");
  EXPECT_EQ(ch.title(), "Sweep Filter: Amplifier");
  QILevalString("pnlSetTitle(1, \"" + std::string(400, 'T') + "\");");
  EXPECT_EQ(ch.title().size(), 14u + 255u);
}

TEST_F(Chooser, ARowGoesWithItsAnalysis) {
  SweepChooser ch(plot());
  ch.addAnalysis(sel(0));
  ch.addAnalysis(sel(1));
  QILevalString("pnlDelCurve(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));");
  ASSERT_EQ(ch.rowCount(), 1);
  EXPECT_EQ(ch.cellText(0, 0), "D0:A1");
  EXPECT_TRUE(ch.isSelected(0, 1));
}

}  // namespace
