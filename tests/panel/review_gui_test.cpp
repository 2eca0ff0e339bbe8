// The pane list on screen: a plain window holding one pane list over the demo design and a
// corpus VCD, drawn through the kit and written to PNG files for review (review-*.png in the
// test's folder), at the default size and at 400x300; selection by pointer; a design closed
// while its signals are shown.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "design/design.h"
#include "error/error.h"
#include "expr/builtins.h"
#include "gdm/dataset.h"
#include "general/pref.h"
#include "kit/prefs.h"
#include "kit/resource.h"
#include "kit/testing.h"
#include "kit/window.h"
#include "panel/handle.h"
#include "panel/pane.h"
#include "panel/panelist.h"
#include "panel/panelistview.h"
#include "panel/xyplot.h"
#include "panel_fixture.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/qil.h"
#include "support/kit_items.h"

namespace {

// These tests fill a pane list by script, draw it in a real window and judge the picture by
// counting pixels of a curve's colour inside a pane's drawing area. Most go through both(), which
// resizes the window, takes a shot and runs the same check at two sizes, while others test
// selection, room and closing a design. The counts are low bounds that prove a curve was drawn,
// not how it looks; the PNG files are there for that. The last tests cover a list's drag item and
// data with holes, single points or extreme ranges.
const std::string kDemo = std::string(SONDRX_SOURCE_DIR) + "/examples/demo/amp.sp";
const std::string kAluVcd = std::string(SONDRX_CORPUS_DIR) + "/vcd/alu.vcd";

struct Review : ::testing::Test {
  std::unique_ptr<kit::Dialog> window;
  std::unique_ptr<pnlPaneList> list;
  std::unique_ptr<pnlPaneListView> view;

  void SetUp() override {
    kit::test::app();
    kit::ResourceFile::setDirectory(SONDRX_BIN_DIR);
    prefLoadDefaults("prefs.vr");
    QILresetMachine();
    gdmRegisterBuiltins();
    designRegisterBuiltins();
    exprDefineBuiltins();
    list = std::make_unique<pnlPaneList>();
    window = pnlPaneListView::makeWindow(900, 700);
    view = std::make_unique<pnlPaneListView>(*list, window->root());
    window->open();
    kit::App::instance().processEvents();
  }
  void TearDown() override {
    view.reset();
    list.reset();
    window.reset();
    designMgrCloseAll();
    // The global preferences outlive the fixture, so the override made by the eight-curve test is
    // replaced by an empty array here.
    kit::Prefs::global().setOverride("FreqArray", kit::Value(kit::Array{}));
    while (errPopMessage()) {
    }
  }
  // Script errors are not checked here; a failing line shows only through the expectations that
  // follow it.
  QILobject* eval(const std::string& t) { return QILevalString(t); }
  void open(const std::string& path) { eval("designOpen(\"" + path + "\");"); }
  void resize(int w, int h) {
    window->resize(kit::Size{w, h});
    kit::App::instance().processEvents();
  }
  // The PNG holds the whole window, but the returned image is that of the view's item alone, so
  // pixel positions taken from pane rectangles fit it. Events and drawing are completed first, or
  // the image could show an older state.
  kit::Image shot(const std::string& name) {
    kit::App::instance().processEvents();
    view->flush();
    EXPECT_TRUE(kit::test::renderToPng(*window, name + ".png"));
    return view->item()->image();
  }
  // Pixels of a colour inside a rectangle of the view's image (kit coordinates).
  static int count(const kit::Image& img, kit::Color c, const kit::Rect& r) {
    int n = 0;
    for (int y = std::max(r.y, 0); y < std::min(r.top(), img.height()); ++y)
      for (int x = std::max(r.x, 0); x < std::min(r.right(), img.width()); ++x)
        if (img.pixel(x, y).sameRgb(c)) ++n;
    return n;
  }
  // drawingArea() is relative to its plot, so it is moved by the plot's origin to get view
  // coordinates. The result holds for the current layout only and must be asked for again after a
  // resize.
  kit::Rect areaOf(int pane) {
    XYPlot* p = list->plotAt(pane);
    kit::Rect a = p->drawingArea();
    return a.moved(p->rect().x, p->rect().y);
  }
  // The check runs after each resize and shot, so areaOf() called inside it sees the new layout.
  // The window is left at 400x300.
  void both(const std::string& name, const std::function<void(const kit::Image&, const std::string&)>& check) {
    resize(900, 700);
    check(shot("review-" + name), "900x700");
    resize(400, 300);
    check(shot("review-" + name + "-400x300"), "400x300");
  }
};

// Red finds the first curve of a pane and green the second. As count() wants exact matches, these
// must equal the default curve colours.
const kit::Color kRed = kit::Color::rgb(255, 0, 0), kGreen = kit::Color::rgb(0, 160, 0),
                 kBlue = kit::Color::rgb(0, 0, 255);

TEST_F(Review, RcStepFamilyOfThreeSweepsInOnePane) {
  open(kDemo);
  eval("p = pnlAddPane(); pnlAddCurve(p, node(D0, \"A0\", \"v(out\"), node(D0, \"A0\", \"TIME\"));");
  ASSERT_EQ(list->plotAt(1)->curves().count(), 1);
  // The sweeps belong to one curve: adding the signal once gives a curve count of 1 with three
  // lines drawn.
  EXPECT_EQ(list->plotAt(1)->curves().at(0)->sweepCount(), 3);
  both("1-rc-family",
       [&](const kit::Image& img, const std::string& size) { EXPECT_GT(count(img, kRed, areaOf(1)), 100) << size; });
}

TEST_F(Review, VoltageLeftCurrentRightAndASecondPane) {
  open(kDemo);
  eval("pnlAddPane(); pnlAddPane();");
  eval("tx = node(D0, \"A0\", \"TIME\");");
  eval("pnlAddCurve(1, node(D0, \"A0\", \"v(out\"), tx); pnlAddCurve(1, node(D0, \"A0\", \"i(r1\"), tx);");
  eval("pnlAddCurve(2, node(D0, \"A0\", \"v(in\"), tx);");
  XYPlot* p = list->plotAt(1);
  ASSERT_EQ(p->curves().count(), 2);
  // The voltage and the current do not share an axis: each side has exactly one overlay axis.
  EXPECT_EQ(p->leftAxes().overlayCount(), 1);
  EXPECT_EQ(p->rightAxes().overlayCount(), 1);
  both("2-two-panes", [&](const kit::Image& img, const std::string& size) {
    EXPECT_GT(count(img, kRed, areaOf(1)), 50) << size;
    EXPECT_GT(count(img, kGreen, areaOf(1)), 50) << size;
    EXPECT_GT(count(img, kRed, areaOf(2)), 50) << size;
    // The right axes must keep some room even in the small window.
    EXPECT_FALSE(list->plotAt(1)->rightAxes().rect().empty()) << size;
  });
}

TEST_F(Review, StackedModeGivesEachSignalABandOnTheLeft) {
  open(kDemo);
  eval("pnlAddPane(); tx = node(D0, \"A0\", \"TIME\");");
  eval("pnlAddCurve(1, node(D0, \"A0\", \"v(out\"), tx); pnlAddCurve(1, node(D0, \"A0\", \"i(r1\"), tx);");
  eval("pnlAddCurve(1, node(D0, \"A0\", \"v(in\"), tx); pnlStackedMode(1, 1);");
  XYPlot* p = list->plotAt(1);
  ASSERT_TRUE(p->stacked());
  // In stacked mode the current moves to the left as well, so all three signals have their axis
  // there.
  EXPECT_EQ(p->leftAxes().stackedCount(), 3);
  // Each curve in its own band, the bands one above the other.
  kit::Rect bands[3];
  // Only the band is wanted, so the other outputs are passed as null. The assertion stops the test
  // before an unset band is compared.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(p->curveMapping(p->curves().at(i), nullptr, nullptr, &bands[i]));
  // Three bands share the height, so none should reach half of it: of 300 pixels an equal share is
  // 100, well below 150.
  EXPECT_LT(bands[0].height, p->drawingArea().height / 2);
  EXPECT_NE(bands[0].y, bands[1].y);
  EXPECT_NE(bands[1].y, bands[2].y);
  both("stacked",
       [&](const kit::Image& img, const std::string& size) { EXPECT_GT(count(img, kGreen, areaOf(1)), 20) << size; });
}

TEST_F(Review, AcGainInDecibelsOverALogFrequencyAxis) {
  open(kDemo);
  // The gain is built in the script: mag() joins v(out with its partner vi(out, and decibel()
  // converts the result, so the curve shows a computed signal and not one stored in the file.
  eval("g = node(D0, \"A1\", \"v(out\"); db = decibel(mag(g, node(D0, \"A1\", \"vi(out\")));");
  // Only the scale type is given, 1 for logarithmic, and no range.
  eval("pnlAddPane(); pnlAddCurve(1, db, node(D0, \"A1\", \"HERTZ\")); pnlSetXScaleRange(1, 1);");
  XYPlot* p = list->plotAt(1);
  ASSERT_EQ(p->curves().count(), 1);
  ASSERT_EQ(p->bottomAxes().overlayCount(), 1);
  EXPECT_EQ(p->bottomAxes().overlayAxis(0)->axisGetScaleType(), 1);
  both("3-ac-gain-db",
       [&](const kit::Image& img, const std::string& size) { EXPECT_GT(count(img, kRed, areaOf(1)), 50) << size; });
}

TEST_F(Review, VcdBusAndItsBits) {
  if (!std::filesystem::exists(kAluVcd)) GTEST_SKIP() << "no corpus at " << kAluVcd;
  // Designs gather numbered result files; a VCD is read as a data set of its own.
  auto ds = std::make_unique<GdmDataSet>(5, 0);
  ASSERT_TRUE(ds->openFile(kAluVcd, false));
  ds->readPending();
  eval("pnlAddPane(); pnlAddPane(); tv = node(\"D5\", \"A0\", \"time\");");
  eval("pnlAddCurve(1, node(\"D5\", \"A0\", \"res[31:0]\"), tv);");
  for (const char* bit : {"cout", "z", "n", "v"})
    eval(std::string("pnlAddCurve(2, node(\"D5\", \"A0\", \"") + bit + "\"), tv);");
  EXPECT_EQ(list->plotAt(1)->curves().count(), 1);
  EXPECT_EQ(list->plotAt(2)->curves().count(), 4);
  both("4-vcd-bus-bits",
       [&](const kit::Image& img, const std::string& size) { EXPECT_GT(count(img, kRed, areaOf(1)), 20) << size; });
}

TEST_F(Review, EightCurvesWithTheirDefaultStylesAndSymbols) {
  open(kDemo);
  // The array has eight entries to go with the eight curves; TearDown takes the override back.
  kit::Prefs::global().setOverride("FreqArray", kit::Value(kit::Array(8, kit::Value(40))));
  // Naming "S0" picks a single sweep, so each curve is one line and not a family of three.
  eval("pnlAddPane(); v = node(D0, \"A0\", \"v(out\", \"S0\"); tx = node(D0, \"A0\", \"TIME\");");
  // Multiples from 1 to 8 of the same signal pull the curves apart, so that each colour can be
  // found.
  for (int k = 1; k <= 8; ++k)
    eval("c" + std::to_string(k) + " = v * " + std::to_string(k) + "; pnlAddCurve(1, c" + std::to_string(k) + ", tx);");
  ASSERT_EQ(list->plotAt(1)->curves().count(), 8);
  both("5-eight-styles", [&](const kit::Image& img, const std::string& size) {
    for (int k = 0; k < 8; ++k) {
      // Styles count from 0, so curve c1 has style 0 and c8 has style 7.
      auto c = prefCurveColor(k);
      ASSERT_TRUE(c);
      EXPECT_GT(count(img, *c, areaOf(1)), 10) << size << " style " << k;
    }
  });
}

TEST_F(Review, PointerSelectsAPaneThroughTheJournal) {
  eval("pnlAddPane(); pnlAddPane();");
  // Adding a pane selects it, so the last one added is selected before the click.
  ASSERT_TRUE(list->paneAt(2)->selected());
  const kit::Rect& r = list->paneAt(1)->rect();
  // A plain click selects the pane under it and drops the other selection; the click with Control
  // below adds to it.
  kit::test::click(*view->item(), kit::Point{r.x + r.width / 2, r.y + r.height / 2});
  EXPECT_TRUE(list->paneAt(1)->selected());
  EXPECT_FALSE(list->paneAt(2)->selected());
  kit::test::click(*view->item(), kit::Point{r.x + 10, list->paneAt(2)->rect().y + 10}, 1, kit::mod::Control);
  EXPECT_TRUE(list->paneAt(2)->selected());
  EXPECT_TRUE(list->paneAt(1)->selected());
}

TEST_F(Review, WindowSizeDecidesTheRoom) {
  resize(600, 250);
  eval("pnlAddPane(); pnlAddPane(); pnlAddPane();");
  // At 250 pixels of height only two of the three panes find room. Row 3 belongs to pane 3, which
  // is in the list but not shown.
  EXPECT_EQ(list->visibleCount(), 2);
  EXPECT_FALSE(list->rows()[3].checked);
}

TEST_F(Review, ClosingTheDesignWhileShown) {
  open(kDemo);
  eval("pnlAddPane(); tx = node(D0, \"A0\", \"TIME\"); pnlAddCurve(1, node(D0, \"A0\", \"v(out\"), tx);");
  eval("pnlAddCurve(1, node(D0, \"A0\", \"i(r1\"), tx);");
  shot("review-closing-before");
  eval("designClose(0);");
  // Closing the design takes its curves out of the pane, while the pane itself stays.
  EXPECT_EQ(list->plotAt(1)->curves().count(), 0);
  kit::Image img = shot("review-closing-after");
  EXPECT_EQ(count(img, kRed, areaOf(1)), 0);
  // No node handle may outlive the design, or it would refer to data that is gone.
  EXPECT_EQ(pnlNodeLiveCount(), 0);
}

// A drag source over a list view: one selected row shows its text, more show "Multiple".
struct RowsDrag : pnlListDragItem {
  // Borrowed, not owned; it must be set before a drag begins, as rowText() reads the cells through
  // it.
  kit::ListView* view = nullptr;
  RowsDrag() : pnlListDragItem(14) {}
  std::string rowText(int row, int column) const override { return view->cells().text(row, column); }
  kit::ListView* listView() const override { return view; }
};

TEST(ListDrag, ImageIsTheRowOrMultiple) {
  kit::test::app();
  // The list must allow multiple selection, or the three-row case below could not be set up.
  auto dlg = sondrx::test::kitDialog(
      "Rows", {sondrx::test::kitItem("list", "rows", "selection", kit::Value("multiple"))}, kit::Size{200, 200});
  auto* view = dlg->find<kit::ListView>("rows");
  ASSERT_NE(view, nullptr);
  kit::CellList cells;
  for (const char* t : {"D0:A0:v(out", "D0:A0:v(in", "D0:A0:i(r1"}) cells.appendRow({t});
  view->setCells(cells);
  RowsDrag d;
  d.view = view;
  EXPECT_FALSE(d.beginDrag());  // nothing selected
  view->selectRows({1});
  ASSERT_TRUE(d.beginDrag());
  EXPECT_EQ(d.imageText(), "D0:A0:v(in");
  EXPECT_NE(d.dragImage(0), nullptr);
  d.endDrag();
  view->selectRows({0, 1, 2});
  ASSERT_TRUE(d.beginDrag());
  EXPECT_EQ(d.imageText(), "Multiple");
  d.endDrag();
  d.afterDrop();
  // Neither the end of the drag nor the drop changes the selection.
  EXPECT_EQ(view->selectedRows(), (std::vector<int>{0, 1, 2}));
  // The payload's first cell is the drag item itself.
  const drag::DragPayload* p = d.payload();
  ASSERT_FALSE(p->empty());
  // any_cast needs the exact stored type, so the payload must hold a pnlListDragItem pointer; a
  // RowsDrag pointer would make the cast throw.
  EXPECT_EQ(std::any_cast<pnlListDragItem*>(p->front().front()), &d);
  // Validity depends on the sender: the drag item itself is accepted, the list view it reads from
  // is not.
  EXPECT_EQ(d.validDrag(&d, &d), 1);
  EXPECT_EQ(d.validDrag(&d, view), 0);
}

// Data real files hold: NaN holes, a constant, one point, no points, x falling, a huge and
// a tiny range; each pane draws (no fault, no hang) and the axes stay finite.
TEST_F(Review, OddDataDrawsInEveryPane) {
  paneltest::Data d;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Starts from a generated data set with one signal and replaces its x and y values, so each case
  // below states just its points.
  auto spec = [](std::vector<double> x, std::vector<float> y) {
    gdmtest::FakeSpec s = paneltest::transientOf({{"v(a", 1}}, 1, 0);
    s.x = {std::move(x)};
    s.signals[0].re = {std::move(y)};
    return s;
  };
  float fn = static_cast<float>(nan);
  // Set i lands in pane i + 1. The last set steps y by the smallest amounts a float can hold above
  // 1, about 1.2e-7 and 2.4e-7, and x by 1e-12, which a double still resolves.
  std::vector<GdmDataSet*> sets = {
      d.open(spec({0, 1, 2, 3, 4, 5}, {0, 1, fn, fn, 4, 5}), 7, 0),
      d.open(spec({0, 1, 2, 3}, {2.5f, 2.5f, 2.5f, 2.5f}), 7, 1),
      d.open(spec({1e-3}, {7}), 7, 2),
      d.open(spec({}, {}), 7, 3),
      d.open(spec({5, 4, 3, 2, 1}, {1, 3, 2, 5, 4}), 7, 4),
      d.open(spec({0, 1, 2}, {-1e30f, 0, 1e30f}), 7, 5),
      d.open(spec({1, 1 + 1e-12, 1 + 2e-12}, {1, 1.0000001f, 1.0000002f}), 7, 6),
  };
  // The window is made tall enough for all seven panes, since a pane without room would be hidden
  // and not drawn.
  resize(900, 1200);
  for (size_t i = 0; i < sets.size(); ++i) {
    int p = list->addPane();
    // The pixel checks below name panes by number, so the numbering is made certain here.
    ASSERT_EQ(p, static_cast<int>(i) + 1);
    list->addCurve(p, d.node(sets[i], "v(a"), sets[i]->independentNode(), -1);
  }
  EXPECT_EQ(list->visibleCount(), 7);
  kit::Image img = shot("review-odd-data");
  EXPECT_GT(count(img, kRed, areaOf(1)), 20);  // the runs either side of the hole
  EXPECT_GT(count(img, kRed, areaOf(2)), 20);  // the constant
  EXPECT_GT(count(img, kRed, areaOf(5)), 20);  // x falling
  // This covers every pane, also the one without points and the one spanning -1e30 to 1e30, where
  // a range taken blindly from the data could end up infinite or undefined.
  for (int i = 1; i <= 7; ++i)
    for (pnlAxis* a : list->plotAt(i)->leftAxes().shownAxes()) {
      EXPECT_TRUE(std::isfinite(a->axisCurMin())) << i;
      EXPECT_TRUE(std::isfinite(a->axisCurMax())) << i;
    }
  view.reset();  // before the data sets go
}

}  // namespace
