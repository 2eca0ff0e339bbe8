// Pictures for review: the demo's three-sweep family in a pane with its title, two labels (one
// on the curve, one free) and its short legend with the family expanded into its sweeps; the
// same pane printed with its legend; the sweep chooser over the family (review-legend-*.png
// and review-sweep-chooser.png in the test's directory).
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
#include "panel/printpass.h"
#include "panel/printsetup.h"
#include "panel/sweepchsr.h"
#include "panel/sweepvis.h"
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
  EXPECT_EQ(QILevalString("pnlLabel(p, node(D0, \"A0\", \"v(out\"), tx, 0.000005, 0.5, \"on v(out)\");"), QILt());
  EXPECT_EQ(plot->labels().count(), 2);
  kit::App::instance().processEvents();
  view->flush();
  // The family expanded by a double click on its row, its middle sweep selected.
  const kit::Rect wr = plot->waveListRect();
  auto row = [&](int r) {
    return kit::Point{plot->rect().x + wr.x + 20,
                      plot->rect().y + wr.top() - plot->waveLineHeight() * r - plot->waveLineHeight() / 2};
  };
  kit::test::doubleClick(*view->item(), row(0));
  ASSERT_EQ(plot->waveList().rowCount(), 5);
  kit::test::click(*view->item(), row(2));
  kit::App::instance().processEvents();
  view->flush();
  EXPECT_TRUE(kit::test::renderToPng(*window, "review-legend-pane.png"));

  // On paper the legend names the curves below the plot.
  pnlPrintSetup setup{false};
  kit::Image img(900, 560, false);
  {
    kit::ImagePort port(img);
    port.setColor(kit::colors::white);
    port.fillRect(0, 0, 900, 560);
    plot->title().setPrintFont(plot->font().withSize(pnlPrintTitleFontSize(plot->font().size(), 0)));
    plot->preparePrint(true, 1, setup, nullptr, nullptr, nullptr);
    plot->print(port, setup, kit::Rect{0, 0, 900, 560});
    plot->preparePrint(false, 1, setup, nullptr, nullptr, nullptr);
    plot->title().setPrintFont(std::nullopt);
  }
  EXPECT_TRUE(img.savePng("review-legend-printed.png"));

  // The sweep chooser over the three-sweep family, its middle sweep hidden.
  SweepChooser& chooser = plot->sweepChooser();
  chooser.setPane(plot);
  ASSERT_NE(chooser.dialog(), nullptr);
  kit::ListView* v = chooser.dialog()->view();
  ASSERT_NE(v, nullptr);
  const kit::Rect c = v->cellRect(kit::CellIndex{0, 2});
  kit::test::click(*v, kit::Point{c.x + c.width / 2, c.y + c.height / 2});
  kit::App::instance().processEvents();
  EXPECT_EQ(plot->analysisSels().at(0)->flagAt(1), 0);
  EXPECT_TRUE(kit::test::renderToPng(chooser.dialog()->window(), "review-sweep-chooser.png"));
  chooser.close();
  view.reset();
  list.reset();
  window.reset();
  designMgrCloseAll();
  while (errPopMessage()) {
  }
}

}  // namespace
