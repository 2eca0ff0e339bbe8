// A plot of long curves is worked out on several threads (the lines of its sweeps and their
// summaries): the pane drawn so is the pane drawn on one CPU, pixel for pixel, after a zoom
// too; and the nearest point over such curves is the one a scan of every point finds.
#include <gtest/gtest.h>
#include <sched.h>

#include <cmath>
#include <random>

#include "error/error.h"
#include "expr/builtins.h"
#include "general/pref.h"
#include "kit/app.h"
#include "kit/resource.h"
#include "kit/testing.h"
#include "kit/window.h"
#include "panel/curve.h"
#include "panel/hit.h"
#include "panel/panelist.h"
#include "panel/panelistview.h"
#include "panel/pnlnode.h"
#include "panel/xyplot.h"
#include "panel/zoom.h"
#include "panel_fixture.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/qil.h"

using namespace paneltest;

namespace {

constexpr int kCurves = 4, kPoints = 120000;

gdmtest::FakeSpec longCurves() {
  gdmtest::FakeSpec s;
  s.x.resize(1);
  for (int i = 0; i < kPoints; ++i) s.x[0].push_back(i * 1e-6);
  std::mt19937 rng(5);
  for (int c = 0; c < kCurves; ++c) {
    gdmtest::FakeSignal sig;
    sig.name = "v(l" + std::to_string(c);
    sig.re.resize(1);
    for (int i = 0; i < kPoints; ++i)
      sig.re[0].push_back(static_cast<float>(std::sin(i * 4e-5 * (c + 1)) + 0.2 * (rng() % 1000) / 1000.0));
    s.signals.push_back(std::move(sig));
  }
  return s;
}

// Runs the body with the process held to one CPU, then gives the CPUs back.
template <class F>
void onOneCpu(F f) {
  cpu_set_t all, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (first < CPU_SETSIZE && !CPU_ISSET(first, &all)) ++first;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  f();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

struct LongPlot : ::testing::Test {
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
    data.open(longCurves(), 0, 0);
    list = std::make_unique<pnlPaneList>();
    window = pnlPaneListView::makeWindow(800, 400);
    view = std::make_unique<pnlPaneListView>(*list, window->root());
    window->open();
    QILevalString("pnlAddPane();");
    for (int c = 0; c < kCurves; ++c)
      QILevalString("pnlAddCurve(1, node(D0, \"A0\", \"v(l" + std::to_string(c) + "\"), node(D0, \"A0\", \"TIME\"));");
    kit::App::instance().processEvents();
    p = list->plotAt(1);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->curves().count(), kCurves);
  }
  void TearDown() override {
    view.reset();
    list.reset();
    window.reset();
    errDiscardMessages();
  }
  kit::Image drawn() {
    view->flush();
    return view->item()->image();
  }
  static int differing(const kit::Image& a, const kit::Image& b) {
    int n = 0;
    for (int j = 0; j < a.height(); ++j)
      for (int i = 0; i < a.width(); ++i) n += !(a.pixel(i, j) == b.pixel(i, j));
    return n;
  }
};

TEST_F(LongPlot, DrawnOnSeveralThreadsIsDrawnAsOnOne) {
  kit::Image many = drawn();  // builds the summaries on several threads too
  kit::Image one;
  onOneCpu([&] { one = drawn(); });
  ASSERT_FALSE(many.isNull());
  EXPECT_EQ(differing(many, one), 0);
  // The curves are there: far more than the frame and the axes differ from a blank pane.
  kit::Image blank = many;
  blank.fill(kit::colors::white);
  EXPECT_GT(differing(many, blank), 5000);

  const kit::Rect a = p->drawingArea();
  pnlZoomStep s = pnlZoomStepOf(10, a, kit::Point{a.x + a.width / 3, a.y}, kit::Point{a.x + a.width / 2, a.top()});
  ASSERT_TRUE(p->applyLocalStep(10, s, -1));
  p->refresh();
  kit::Image zoomed = drawn();
  onOneCpu([&] { one = drawn(); });
  EXPECT_EQ(differing(zoomed, one), 0);
  EXPECT_GT(differing(zoomed, many), 1000);
}

TEST_F(LongPlot, TheNearestPointIsTheOneEveryPointGives) {
  drawn();
  const kit::Rect a = p->drawingArea();
  std::mt19937 rng(9);
  for (int k = 0; k < 40; ++k) {
    kit::Point at{a.x + static_cast<int>(rng() % static_cast<unsigned>(a.width)),
                  a.y + static_cast<int>(rng() % static_cast<unsigned>(a.height))};
    XYPlot::Nearest n;
    ASSERT_TRUE(p->nearestPoint(at, 0, false, &n));
    // The reference: every point of every curve, the earlier curve winning a tie.
    pnlHitQuery q;
    q.px = at.x;
    q.py = at.y;
    pnlHit best;
    pnlCurve* bestCurve = nullptr;
    for (pnlCurve* c : p->curves().curves()) {
      pnlAxisMap xm, ym;
      ASSERT_TRUE(p->curveMapping(c, &xm, &ym, nullptr));
      pnlNodeDataGenerator gy(c->dependent()), gx(c->independent());
      pnlHit h = pnlNearestInSweepNaive(gx.values(0), gy.values(0), xm, ym, q);
      if (h.found() && h.dist < best.dist) {
        best = h;
        bestCurve = c;
      }
    }
    ASSERT_EQ(n.curve, bestCurve) << at.x << ", " << at.y;
    EXPECT_EQ(n.dist, best.dist);
    EXPECT_EQ(static_cast<float>(n.y), static_cast<float>(best.my));
  }
}

}  // namespace
