// Pictures for review: the demo's three-sweep family in a pane with its title and two labels
// (one on the curve, one free), and beside it the legend and the wave list with the family
// expanded into its sweeps (review-legend-*.png in the test's directory).
#include <gtest/gtest.h>

#include "design/design.h"
#include "error/error.h"
#include "expr/builtins.h"
#include "general/pref.h"
#include "kit/image.h"
#include "kit/image_port.h"
#include "kit/prefs.h"
#include "kit/resource.h"
#include "kit/testing.h"
#include "kit/window.h"
#include "panel/curve.h"
#include "panel/label.h"
#include "panel/legend.h"
#include "panel/panelist.h"
#include "panel/panelistview.h"
#include "panel/wavelist.h"
#include "panel/xyplot.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/qil.h"

namespace {

const std::string kDemo = std::string(SONDRX_SOURCE_DIR) + "/examples/demo/amp.sp";

TEST(LegendReview, PaneWithTitleLabelsLegendAndExpandedWaveList) {
  kit::test::app();
  kit::ResourceFile::setDirectory(SONDRX_BIN_DIR);
  prefLoadDefaults("prefs.vr");
  QILresetMachine();
  gdmRegisterBuiltins();
  designRegisterBuiltins();
  exprDefineBuiltins();
  auto list = std::make_unique<pnlPaneList>();
  auto window = pnlPaneListView::makeWindow(700, 420);
  auto view = std::make_unique<pnlPaneListView>(*list, window->root());
  window->open();
  kit::App::instance().processEvents();
  QILevalString("designOpen(\"" + kDemo + "\");");
  QILevalString("p = pnlAddPane(); tx = node(D0, \"A0\", \"TIME\");");
  QILevalString("pnlAddCurve(p, node(D0, \"A0\", \"v(out\"), tx); pnlAddCurve(p, node(D0, \"A0\", \"v(in\"), tx);");
  QILevalString("pnlSetTitle(p, \"RC step: three sweeps\");");
  XYPlot* plot = list->plotAt(1);
  ASSERT_NE(plot, nullptr);
  ASSERT_EQ(plot->curves().count(), 2);
  EXPECT_EQ(QILevalString("pnlNoCurveLabel(p, 0.05, 0.85, \"free label: 100% \\\"quoted\\\"\");"), QILt());
  pnlCurve* out = plot->curves().at(0);
  pnlAxisMap xm, ym;
  kit::Rect band;
  ASSERT_TRUE(plot->curveMapping(out, &xm, &ym, &band));
  EXPECT_EQ(QILevalString("pnlLabel(p, node(D0, \"A0\", \"v(out\"), tx, 0.000005, 0.5, \"on v(out)\");"), QILt());
  EXPECT_EQ(plot->labels().count(), 2);
  kit::App::instance().processEvents();
  view->flush();
  EXPECT_TRUE(kit::test::renderToPng(*window, "review-legend-pane.png"));

  // The legend and the wave list, drawn as the pane's parts would be.
  kit::Image img(700, 260, false);
  {
    kit::ImagePort port(img);
    port.setColor(kit::colors::white);
    port.fillRect(0, 0, 700, 260);
    pnlLegend& legend = plot->legend();
    legend.open();
    plot->curves().selectAt(0);
    legend.arrange(kit::Rect{10, 140, 680, 110});
    legend.draw(port, kit::colors::black, kit::colors::white);
    WaveList& waves = plot->waveList();
    ASSERT_EQ(waves.rowCount(), 2);
    EXPECT_TRUE(waves.doubleClick(0));
    EXPECT_EQ(waves.rowCount(), 5);
    kit::Font font;
    waves.draw(port, kit::Rect{10, 10, 300, 120}, font, 20);
  }
  EXPECT_TRUE(img.savePng("review-legend-parts.png"));
  view.reset();
  list.reset();
  window.reset();
  designMgrCloseAll();
  while (errPopMessage()) {
  }
}

}  // namespace
