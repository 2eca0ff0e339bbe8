// The wave list: a row per curve, a double click expands a sweep family into its sweep rows
// and collapses it again, removal takes the sweep rows too, the selection becomes the curves'
// and sweeps', the drag's nodes, the column width and the preferred width's bounds.
#include "panel/wavelist.h"

#include <gtest/gtest.h>

#include "kit/recording_port.h"
#include "panel/curve.h"
#include "panel/panelist.h"
#include "panel/ticks.h"
#include "panel/xyplot.h"
#include "panel_fixture.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/qil.h"

using namespace paneltest;

namespace {

struct Waves : ::testing::Test {
  Data data;
  std::unique_ptr<pnlPaneList> list;

  void SetUp() override {
    QILresetMachine();
    gdmRegisterBuiltins();
    list = std::make_unique<pnlPaneList>();
    list->setPaneMetrics(pnlFixedMetrics(7, 14));
    QILsetVarFixnum("D0", 0);
    QILevalString("pnlAddPane();");
    data.open(transientOf({{"v(a", 1}}, 1, 4), 0, 0);
    data.open(transientOf({{"v(fam", 1}}, 3, 4), 0, 1);
    add("A0", "v(a");
    add("A1", "v(fam");
  }
  void TearDown() override { list.reset(); }
  void add(const std::string& a, const std::string& s) {
    QILevalString("pnlAddCurve(1, node(D0, \"" + a + "\", \"" + s + "\"), node(D0, \"" + a + "\", \"TIME\"));");
  }
  void del(const std::string& a, const std::string& s) {
    QILevalString("pnlDelCurve(1, node(D0, \"" + a + "\", \"" + s + "\"), node(D0, \"" + a + "\", \"TIME\"));");
  }
  WaveList& waves() { return list->plotAt(1)->waveList(); }
};

TEST_F(Waves, DoubleClickExpandsASweepFamilyOnly) {
  WaveList& w = waves();
  EXPECT_EQ(w.rowCount(), 2);
  EXPECT_FALSE(w.doubleClick(0));  // one sweep: nothing to show
  EXPECT_EQ(w.rowCount(), 2);
  EXPECT_TRUE(w.doubleClick(1));
  EXPECT_EQ(w.rowCount(), 5);
  EXPECT_TRUE(w.isSweepRow(2));
  EXPECT_EQ(w.cellAt(4)->sweep(), 2);
  EXPECT_FALSE(w.doubleClick(3));  // a sweep row does not expand
  EXPECT_TRUE(w.doubleClick(1));
  EXPECT_EQ(w.rowCount(), 2);
  // The same curve twice leaves one row.
  w.addCurve(w.cellAt(0)->curve());
  EXPECT_EQ(w.rowCount(), 2);
}

TEST_F(Waves, RemovingAnExpandedCurveRemovesItsSweepRows) {
  waves().doubleClick(1);
  ASSERT_EQ(waves().rowCount(), 5);
  del("A1", "v(fam");
  EXPECT_EQ(waves().rowCount(), 1);
  EXPECT_EQ(waves().cellAt(0)->curve()->dependent()->name(), "v(a");
  // Expanded rows before a curve shift it; removing the first keeps the expansion's rows.
  add("A1", "v(fam");
  waves().doubleClick(1);
  del("A0", "v(a");
  EXPECT_EQ(waves().rowCount(), 4);
  EXPECT_FALSE(waves().isSweepRow(0));
  QILevalString("pnlClearPane(1);");
  EXPECT_EQ(waves().rowCount(), 0);
}

TEST_F(Waves, SelectionSelectsCurvesAndSweepsAndIsTheDragsPayload) {
  WaveList& w = waves();
  w.doubleClick(1);
  pnlCurve* fam = w.cellAt(1)->curve();
  w.setSelection({3, 0});
  EXPECT_TRUE(fam->isSelected(1));
  EXPECT_FALSE(fam->isSelected(0));
  auto nodes = w.payloadNodes();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0], fam->dependent()->source());
  EXPECT_EQ(nodes[1], w.cellAt(0)->curve()->dependent()->source());
  w.setSelection({});
  EXPECT_FALSE(fam->isSelected(1));
  EXPECT_TRUE(w.payloadNodes().empty());
}

TEST_F(Waves, WidthsFollowTheNames) {
  WaveList& w = waves();
  // Fixed metrics: 7 pixels a character; the widest name + 30.
  int widest = 0;
  for (int r = 0; r < w.rowCount(); ++r) widest = std::max(widest, int(w.cellAt(r)->text().size()) * 7);
  EXPECT_EQ(w.columnWidth(), widest + 30);
  EXPECT_EQ(w.preferredWidth(7), std::clamp(widest + 34, 42, 154));
  // Bounds: never under 6 nor over 22 characters.
  EXPECT_EQ(w.preferredWidth(100), 600);
  EXPECT_EQ(w.preferredWidth(1), 22);
}

// In the width the plot gives the short legend, every row's text is drawn whole: the text
// rectangle holds the name's full width and the name is the curve's qualified name itself.
TEST_F(Waves, EveryNameIsDrawnWholeInThePreferredWidth) {
  add("A0", "v(a");
  data.open(transientOf({{"i(longer_n)", 8}}, 1, 4), 0, 2);
  add("A2", "i(longer_n)");
  WaveList& w = waves();
  ASSERT_EQ(w.rowCount(), 3);
  const pnlTextMetrics& m = list->plotAt(1)->metrics();
  // The plot's short legend: the preferred width less its 2-pixel frame each side.
  const kit::Rect r{0, 0, w.preferredWidth(7) - 4, 16 * w.rowCount()};
  kit::RecordingPort port;
  w.draw(port, r, kit::Font(), 16);
  int rows = 0;
  for (const std::string& call : port.calls()) {
    if (call.rfind("textrect ", 0) != 0) continue;
    double x = 0, y = 0, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(call.c_str(), "textrect %lf %lf %lf %lf", &x, &y, &width, &height), 4) << call;
    std::string text = call.substr(call.find('"') + 1);
    text.pop_back();
    EXPECT_GE(width, m.textWidth(text)) << text;
    ASSERT_LT(rows, w.rowCount()) << call;
    EXPECT_EQ(text, w.cellAt(rows)->text());
    ++rows;
  }
  EXPECT_EQ(rows, w.rowCount());
}

}  // namespace
