// Zoom and pan with the mouse on a real (offscreen) window: the box zoom and the pan drag
// through synthesised pointer input, their rubber bands drawn exclusive-or into the backing
// image outside paint events, and the zoom history after a mouse zoom.
#include <gtest/gtest.h>

#include "error/error.h"
#include "expr/builtins.h"
#include "general/pref.h"
#include "kit/app.h"
#include "kit/event.h"
#include "kit/resource.h"
#include "kit/testing.h"
#include "kit/window.h"
#include "panel/mode.h"
#include "panel/pane.h"
#include "panel/panelist.h"
#include "panel/panelistview.h"
#include "panel/xyplot.h"
#include "panel_fixture.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/qil.h"

using namespace paneltest;

namespace {

// The pointer p and the axes the helpers return reach into the pane list, so they are good from
// the end of SetUp until TearDown resets list.
struct MouseZoom : ::testing::Test {
  Data data;
  std::unique_ptr<kit::Dialog> window;
  std::unique_ptr<pnlPaneList> list;
  std::unique_ptr<pnlPaneListView> view;
  XYPlot* p = nullptr;

  void SetUp() override {
    kit::test::app();
    kit::ResourceFile::setDirectory(SONDRX_BIN_DIR);
    prefLoadDefaults("prefs.vr");
    QILresetMachine();
    gdmRegisterBuiltins();
    errDiscardMessages();
    QILsetVarFixnum("D0", 0);
    data.open(transientOf({{"v(a", 1}}, 1, 101), 0, 0);
    list = std::make_unique<pnlPaneList>();
    window = pnlPaneListView::makeWindow(700, 500);
    view = std::make_unique<pnlPaneListView>(*list, window->root());
    window->open();
    QILevalString("pnlAddPane();");
    QILevalString("pnlAddCurve(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));");
    // The curve was added to a window already open. Handling the pending events and flushing the
    // view brings layout and image up to date before p and its drawing area are read.
    kit::App::instance().processEvents();
    view->flush();
    p = list->plotAt(1);
    ASSERT_NE(p, nullptr);
    ASSERT_FALSE(p->drawingArea().empty());
  }
  // The view was built on the list and on the window's root, so it has to go before either of
  // them.
  void TearDown() override {
    view.reset();
    list.reset();
    window.reset();
    errDiscardMessages();
  }
  // A point of the drawing area at fractions of its width and height, in item coordinates.
  kit::Point at(double fx, double fy) {
    // The drawing area is relative to the pane, so the pane's origin is added. Fractions are cut
    // to whole pixels: 0.25 of a width of 403 is 100.75 and becomes an offset of 100.
    const kit::Rect& a = p->drawingArea();
    return kit::Point{p->rect().x + a.x + static_cast<int>(fx * a.width),
                      p->rect().y + a.y + static_cast<int>(fy * a.height)};
  }
  pnlAxis* x() { return p->bottomAxes().overlayAxis(0); }
  pnlAxis* y() { return p->leftAxes().overlayAxis(0); }
  // Walks the size of a, so b must be at least as large. Identical images give 0.
  int differing(const kit::Image& a, const kit::Image& b) {
    int n = 0;
    for (int j = 0; j < a.height(); ++j)
      for (int i = 0; i < a.width(); ++i)
        if (!(a.pixel(i, j) == b.pixel(i, j))) ++n;
    return n;
  }
};

TEST_F(MouseZoom, ABoxZoomShowsTheBoxAndAPopBringsBackTheViewBeforeIt) {
  kit::DrawingItem& item = *view->item();
  double x0 = x()->axisCurMin(), x1 = x()->axisCurMax(), y0 = y()->axisCurMin(), y1 = y()->axisCurMax();
  list->zoomSelected(3);
  ASSERT_EQ(list->interactionMode(), 3);

  const kit::Rect a = p->drawingArea();  // before the zoom relays the axes out
  kit::Image before = item.image();
  kit::test::press(item, at(0.25, 0.5));
  kit::test::move(item, at(0.75, 0.75), true);
  kit::Image banded = item.image();
  EXPECT_GT(differing(before, banded), 100);  // the outline is in the image, not only on screen
  // A second move to the same spot must not disturb the box: the bounds checked below still come
  // from the press and this corner.
  kit::test::move(item, at(0.75, 0.75), true);
  kit::test::release(item, at(0.75, 0.75));
  kit::App::instance().processEvents();

  EXPECT_EQ(list->interactionMode(), 0);
  // The same cut to whole pixels as in at(), so the expected bounds start from the pixels the
  // events really had. With a width of 403 the box runs from 100 to 302, not from a quarter to
  // three quarters exactly.
  int px0 = static_cast<int>(0.25 * a.width), px1 = static_cast<int>(0.75 * a.width);
  EXPECT_NEAR(x()->axisCurMin(), x0 + (x1 - x0) * px0 / a.width, 1e-9);
  EXPECT_NEAR(x()->axisCurMax(), x0 + (x1 - x0) * px1 / a.width, 1e-9);
  // The box starts inside the area, so the lower y bound has to rise; the exact x arithmetic is
  // checked above.
  EXPECT_GT(y()->axisCurMin(), y0);
  p->popZoom();
  // Compared without a tolerance: a pop has to give back the very bounds that were shown, not
  // bounds worked out again from the zoom factor.
  EXPECT_EQ(x()->axisCurMin(), x0);
  EXPECT_EQ(x()->axisCurMax(), x1);
  EXPECT_EQ(y()->axisCurMin(), y0);
  EXPECT_EQ(y()->axisCurMax(), y1);
}

TEST_F(MouseZoom, TheRubberBandDrawnTwiceVanishes) {
  kit::DrawingItem& item = *view->item();
  list->zoomSelected(9);
  // Taken before the press, because the band is drawn into this same image and the check after
  // Escape needs the picture without it.
  kit::Image before = item.image();
  kit::test::press(item, at(0.2, 0.2));
  kit::test::move(item, at(0.6, 0.7), true);
  EXPECT_GT(differing(before, item.image()), 20);
  // Escape erases it (the feedback drawn again) and ends the mode.
  kit::test::key(item, kit::key::Escape);
  EXPECT_EQ(differing(before, item.image()), 0);
  EXPECT_EQ(list->interactionMode(), 0);
}

TEST_F(MouseZoom, APanDragMovesTheDataWithThePointer) {
  kit::DrawingItem& item = *view->item();
  double x0 = x()->axisCurMin(), x1 = x()->axisCurMax();
  list->zoomSelected(7);
  const kit::Rect a = p->drawingArea();
  // Measured between two positions already cut to pixels. With a width of 402 they lie at 301 and
  // 201, so dx is 100 and not 100.5.
  int dx = at(0.75, 0.5).x - at(0.5, 0.5).x;
  kit::test::press(item, at(0.5, 0.5));
  // The stop on the way must not add to the result: the shift expected below is that from press to
  // release, not the sum of the moves.
  kit::test::move(item, at(0.6, 0.5), true);
  kit::test::move(item, at(0.75, 0.5), true);
  kit::test::release(item, at(0.75, 0.5));
  // Data that follows the pointer to the right means a view that moves left, so the bounds fall by
  // dx / width of the span and the span stays.
  EXPECT_NEAR(x()->axisCurMin(), x0 - (x1 - x0) * dx / a.width, 1e-9);
  EXPECT_NEAR(x()->axisCurMax() - x()->axisCurMin(), x1 - x0, 1e-9);
  EXPECT_EQ(list->interactionMode(), 0);
}

TEST_F(MouseZoom, ALocalModeOnAnotherPaneBeepsAndKeepsTheMode) {
  QILevalString("pnlAddPane();");
  QILevalString("pnlAddCurve(2, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));");
  kit::App::instance().processEvents();
  view->flush();
  list->setCurrentPane(list->paneAt(2));
  list->zoomSelected(12);
  ASSERT_EQ(list->interactionMode(), 12);
  // The counter belongs to the application and may already be above zero from earlier tests, so it
  // is compared with its value before the press.
  int beeps = kit::App::instance().beepCount();
  double x0 = x()->axisCurMin();
  kit::test::press(*view->item(), at(0.2, 0.2));  // pane 1 is not the current pane
  kit::test::release(*view->item(), at(0.6, 0.6));
  EXPECT_GT(kit::App::instance().beepCount(), beeps);
  EXPECT_EQ(list->interactionMode(), 12);
  EXPECT_EQ(x()->axisCurMin(), x0);
}

}  // namespace
