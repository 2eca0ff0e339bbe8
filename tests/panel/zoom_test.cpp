// Ranges, zoom and pan of the XY plot: the rules a requested range goes through, the log
// guard, the mouse steps of the global and local modes, and the zoom history (a pop shows
// exactly what was shown before the step).
#include "panel/zoom.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "error/error.h"
#include "expr/builtins.h"
#include "panel/panelist.h"
#include "panel/ticks.h"
#include "panel/xyplot.h"
#include "panel_fixture.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/qil.h"

using namespace paneltest;

namespace {

// One request to pnlRequestedRange: the data's range, the scale, the bounds asked for, whether
// they are accepted and the bounds then shown. On a log scale the data and the request are plain
// values while the wanted bounds are exponents of ten.
struct RangeCase {
  const char* name;
  double dmin, dmax;
  bool log;
  double lo, hi;
  bool ok;
  double wantLo, wantHi;
};

struct RequestedRange : ::testing::TestWithParam<RangeCase> {};

TEST_P(RequestedRange, IsShownAs) {
  const RangeCase& c = GetParam();
  double lo = c.lo, hi = c.hi;
  // The bounds go in and out through lo and hi, which is why copies of the table's values are
  // passed.
  ASSERT_EQ(pnlRequestedRange(c.dmin, c.dmax, c.log, lo, hi), c.ok);
  // A refused request has no bounds to compare; the zeros in those rows of the table are fillers.
  if (!c.ok) return;
  EXPECT_DOUBLE_EQ(lo, c.wantLo);
  EXPECT_DOUBLE_EQ(hi, c.wantHi);
}

// The limit is the data's range widened by one span on each side: 0 to 10 allows -10 to 20.
// Constant data first gets a span: 5 counts as 0 to 5 and allows -5 to 10, 0 counts as -1 to 1 and
// allows -3 to 3. On a log scale the same is done in decades, so 1 to 1000 is 0 to 3 and allows -3
// to 6. A bound of zero has no logarithm and becomes the floor, -16.
INSTANTIATE_TEST_SUITE_P(
    Rules, RequestedRange,
    ::testing::Values(RangeCase{"EqualBounds", 0, 10, false, 3, 3, false, 0, 0},
                      RangeCase{"Inside", 0, 10, false, 2, 7.5, true, 2, 7.5},
                      RangeCase{"ClampedToDataWidenedBySpan", 0, 10, false, -50, 100, true, -10, 20},
                      RangeCase{"Swapped", 0, 10, false, 8, 1, true, 1, 8},
                      RangeCase{"SwappedAndClamped", 0, 10, false, 100, -50, true, -10, 20},
                      RangeCase{"ConstantPositiveCountsFromZero", 5, 5, false, -100, 100, true, -5, 10},
                      RangeCase{"ConstantZeroIsMinusOneToOne", 0, 0, false, -100, 100, true, -3, 3},
                      RangeCase{"ConstantNegativeCountsToZero", -3, -3, false, -100, 100, true, -6, 3},
                      RangeCase{"NotFinite", 0, 10, false, NAN, 3, false, 0, 0},
                      RangeCase{"LogMagnitudes", 1e-6, 1e6, true, 0.001, 1000, true, -3, 3},
                      RangeCase{"LogNegativeBoundsAreMagnitudes", 1e-6, 1e6, true, -1000, -0.001, true, -3, 3},
                      RangeCase{"LogClampedInDecades", 1, 1000, true, 1e-30, 1e30, true, -3, 6},
                      RangeCase{"LogZeroBoundIsTheFloor", 1e-20, 1e6, true, 0, 100, true, -16, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A lower bound of 1 has the exponent 0, which is replaced by the smallest normal positive double.
// The upper bound of 100 is the plain exponent 2.
TEST(RequestedRangeLog, AnExponentOfZeroIsKeptOffZero) {
  double lo = 1, hi = 100;
  ASSERT_TRUE(pnlRequestedRange(1e-3, 1e3, true, lo, hi));
  EXPECT_EQ(lo, DBL_MIN);
  EXPECT_DOUBLE_EQ(hi, 2);
}

// A drag from p0 to p1 in one mode, and the step it has to give: fx and fy are zoom factors, above
// 1 for a narrower view, and px and py are shifts as fractions of a span.
struct StepCase {
  const char* name;
  int mode;
  kit::Point p0, p1;
  double fx, fy, px, py;
};
struct MouseStep : ::testing::TestWithParam<StepCase> {};

// Area 100 x 50 at (10, 20).
TEST_P(MouseStep, Quantities) {
  const StepCase& c = GetParam();
  // For BoxZoomIn the box is 25 of 100 pixels wide, so fx is 4, and starts 25 pixels from the
  // left, so px is 0.25. In y it is 25 of 50 pixels, so fy is 2, and starts 10 pixels from the
  // area's y, so py is 0.2.
  pnlZoomStep s = pnlZoomStepOf(c.mode, kit::Rect{10, 20, 100, 50}, c.p0, c.p1);
  EXPECT_DOUBLE_EQ(s.fx, c.fx);
  EXPECT_DOUBLE_EQ(s.fy, c.fy);
  EXPECT_DOUBLE_EQ(s.px, c.px);
  EXPECT_DOUBLE_EQ(s.py, c.py);
}

// Zooming out turns the factor round: 25 of 100 pixels is 0.25. A view four times as wide that
// keeps its middle starts 1.5 old spans lower, which is 0.375 of the new span, hence the shift of
// -0.375 in the local case. Panning by 20 of 100 pixels gives -0.2, against the drag. A box
// without height keeps the factor 1 in y, though its shift is still reported.
INSTANTIATE_TEST_SUITE_P(
    Modes, MouseStep,
    ::testing::Values(StepCase{"BoxZoomIn", 3, {35, 30}, {60, 55}, 4, 2, 0.25, 0.2},
                      StepCase{"BoxZoomInDraggedBackwards", 12, {60, 55}, {35, 30}, 4, 2, 0.25, 0.2},
                      StepCase{"FlatBoxKeepsY", 1, {35, 30}, {60, 30}, 4, 1, 0.25, 0.2},
                      StepCase{"GlobalZoomOut", 6, {35, 30}, {60, 55}, 0.25, 0.5, 0.25, 0.2},
                      StepCase{"LocalZoomOutKeepsTheMiddle", 15, {35, 30}, {60, 55}, 0.25, 0.5, -0.375, -0.25},
                      StepCase{"Pan", 9, {30, 30}, {50, 40}, 1, 1, -0.2, -0.2},
                      StepCase{"NoMode", 0, {30, 30}, {50, 40}, 1, 1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a width or height there is nothing to divide by, so the step is the neutral one, factor
// 1 and shift 0.
TEST(MouseStepArea, AnEmptyAreaGivesNoStep) {
  pnlZoomStep s = pnlZoomStepOf(3, kit::Rect{0, 0, 0, 0}, {1, 1}, {5, 5});
  EXPECT_EQ(s.fx, 1);
  EXPECT_EQ(s.px, 0);
}

// A plot with a voltage on the left, a current on the right, laid out without a display.
struct Plot : ::testing::Test {
  Data data;
  std::unique_ptr<pnlPaneList> list;
  XYPlot* p = nullptr;

  void SetUp() override {
    QILresetMachine();
    gdmRegisterBuiltins();
    errDiscardMessages();
    list = std::make_unique<pnlPaneList>();
    // Fixed character sizes stand in for a font, so the layout does not depend on a display.
    list->setPaneMetrics(pnlFixedMetrics(7, 14));
    QILsetVarFixnum("D0", 0);
    data.open(transientOf({{"v(a", 1}, {"i(r", 8}}, 1, 11), 0, 0);
    QILevalString("pnlAddPane();");
    QILevalString("pnlAddCurve(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));");
    QILevalString("pnlAddCurve(1, node(D0, \"A0\", \"i(r\"), node(D0, \"A0\", \"TIME\"));");
    // The drawing area has no size until the list is laid out, and the steps in the tests are
    // computed from it.
    list->layout(kit::Rect{0, 0, 600, 400});
    p = list->plotAt(1);
    ASSERT_NE(p, nullptr);
    // The helpers below take overlay axis 0 of both lists unchecked, so the fixture stops here if
    // the two curves did not get an axis on each side.
    ASSERT_EQ(p->leftAxes().overlayCount(), 1);
    ASSERT_EQ(p->rightAxes().overlayCount(), 1);
  }
  void TearDown() override {
    // The message queue outlives the fixture; what a test leaves in it would turn up in the next
    // one's messages().
    list.reset();
    errDiscardMessages();
  }
  pnlAxis* x() { return p->bottomAxes().overlayAxis(0); }
  pnlAxis* y1() { return p->leftAxes().overlayAxis(0); }
  pnlAxis* y2() { return p->rightAxes().overlayAxis(0); }
  // The six visible bounds, as x, left and right, each with the minimum first. The comparison is
  // exact on purpose: a pop has to restore the same doubles, and a tolerance would hide a view
  // that was merely computed back.
  struct View {
    double v[6];
    bool operator==(const View& o) const {
      for (int i = 0; i < 6; ++i)
        if (v[i] != o.v[i]) return false;
      return true;
    }
  };
  View view() {
    return View{{x()->axisCurMin(), x()->axisCurMax(), y1()->axisCurMin(), y1()->axisCurMax(), y2()->axisCurMin(),
                 y2()->axisCurMax()}};
  }
  // Reading empties the queue, so a second call returns just what was reported since the first.
  std::vector<std::string> messages() {
    std::vector<std::string> m;
    while (auto e = errPopMessage()) m.push_back(e->text);
    return m;
  }
};

TEST_F(Plot, SetRangesSetsTheBoundsGivenAndAnswersWhetherSomethingChanged) {
  View before = view();
  // Two equal bounds mean that the axis is to be left alone, whatever their value, so three such
  // pairs change nothing and the answer is 0.
  EXPECT_EQ(p->setRanges(0, 0, 1, 1, 2, 2), 0);
  EXPECT_TRUE(view() == before);
  EXPECT_EQ(p->setRanges(2.5, 7.25, 0, 0, 0, 0), 1);
  EXPECT_EQ(x()->axisCurMin(), 2.5);
  EXPECT_EQ(x()->axisCurMax(), 7.25);
  EXPECT_EQ(y1()->axisCurMin(), before.v[2]);  // untouched
}

TEST_F(Plot, YListsClampAgainstTheDataOfBoth) {
  // The current's data lies far above the voltage's: the voltage axis may be set up there.
  double top = y2()->dataMax();
  // The request has to lie well above the voltage's own data; reaching top exactly then shows that
  // the current's range counts in the limit too.
  ASSERT_GT(top, y1()->dataMax() + 10);
  ASSERT_EQ(p->setRanges(0, 0, top - 5, top, 0, 0), 1);
  EXPECT_EQ(y1()->axisCurMax(), top);
}

TEST_F(Plot, PopAfterSetRangesKeepsThemAndPopAfterAZoomStepRestoresThem) {
  ASSERT_EQ(p->setRanges(1, 9, 0, 0, 0, 0), 1);
  View set = view();
  // setRanges leaves nothing to go back to, so this pop must not undo it.
  p->popZoom();
  EXPECT_TRUE(view() == set);

  // The box is 57 pixels wide, which seldom gives a round factor. A pop that multiplied back could
  // miss the old bounds by a rounding error, and the exact comparison below would show it.
  pnlZoomStep s = pnlZoomStepOf(3, p->drawingArea(), {p->drawingArea().x + 13, p->drawingArea().y + 7},
                                {p->drawingArea().x + 70, p->drawingArea().y + 41});
  p->applyGlobalStep(3, s);
  EXPECT_FALSE(view() == set);
  p->popZoom();
  EXPECT_TRUE(view() == set);
}

TEST_F(Plot, LocalZoomOutIsPoppedBackExactly) {
  View before = view();
  const kit::Rect& a = p->drawingArea();
  pnlZoomStep s = pnlZoomStepOf(15, a, {a.x + 10, a.y + 10}, {a.x + 60, a.y + 35});
  // The last argument is the index of a stacked axis; -1 is passed here because the plot is not
  // stacked.
  ASSERT_TRUE(p->applyLocalStep(15, s, -1));
  View out = view();
  EXPECT_FALSE(out == before);
  // The middle of the view stays.
  EXPECT_NEAR((out.v[0] + out.v[1]) / 2, (before.v[0] + before.v[1]) / 2, 1e-9);
  p->popZoom();
  EXPECT_TRUE(view() == before);
}

TEST_F(Plot, GlobalZoomOutKeepsTheBoxEdgeAtTheNewEdge) {
  double lo = x()->axisCurMin(), span = x()->axisCurMax() - lo;
  const kit::Rect& a = p->drawingArea();
  int left = a.x + a.width / 4;
  // Both points have the same y, so the step acts on x alone. The box is half the width after
  // integer division, for example 250 of 501 pixels, and the expected span divides by that same
  // whole number.
  pnlZoomStep s = pnlZoomStepOf(4, a, {left, a.y + 5}, {left + a.width / 2, a.y + 5});
  p->applyGlobalStep(4, s);
  EXPECT_NEAR(x()->axisCurMin(), lo + span * (left - a.x) / a.width, 1e-9);
  EXPECT_NEAR(x()->axisCurMax() - x()->axisCurMin(), span * a.width / (a.width / 2), 1e-9);
}

TEST_F(Plot, TheLogGuardRefusesZoomingOutFourTimesOnALogAxisOnly) {
  View before = view();
  const kit::Rect& a = p->drawingArea();
  // A fifth of the width gives a factor of at most 0.2, below the limit of 0.25 that the guard
  // sets for log axes.
  pnlZoomStep s = pnlZoomStepOf(13, a, {a.x, a.y}, {a.x + a.width / 5, a.y});
  ASSERT_LT(s.fx, 0.25);
  p->applyLocalStep(13, s, -1);  // linear: allowed
  EXPECT_FALSE(view() == before);
  EXPECT_TRUE(messages().empty());
  p->popZoom();

  p->setXScaleType(pnlScaleLog);
  // Taken after the change of scale, because the bounds are exponents from then on and cannot be
  // compared with the linear view.
  View log = view();
  // The step is answered with true although the guard turned it down, so the result does not tell
  // whether the view changed; the unchanged bounds and the message do.
  EXPECT_TRUE(p->applyLocalStep(13, s, -1));
  EXPECT_TRUE(view() == log);
  EXPECT_EQ(messages(), std::vector<std::string>{"Zoom factor too small with Log value!"});
  // The limit itself is still allowed, and the second axis list may be null when one direction is
  // concerned.
  EXPECT_TRUE(p->checkLogZoom(0.25, &p->bottomAxes(), nullptr));
}

TEST_F(Plot, SetRangesOnALogAxisChecksTheGuard) {
  p->setY1ScaleType(pnlScaleLog);
  // The request is in data values and the axis keeps exponents, so 10 to 100 is shown as 1 to 2.
  ASSERT_EQ(p->setRanges(0, 0, 10, 100, 0, 0), 1);  // one decade
  EXPECT_DOUBLE_EQ(y1()->axisCurMin(), 1);
  EXPECT_DOUBLE_EQ(y1()->axisCurMax(), 2);
  // Empties the queue, so that the comparison below sees nothing but the refusal's message.
  messages();
  // Going from one decade to twenty is a factor of 1/20, below 0.25. The request is refused as a
  // whole: the answer is 0 and the axis keeps its bounds.
  EXPECT_EQ(p->setRanges(0, 0, 1e-10, 1e10, 0, 0), 0);  // twenty decades from one
  EXPECT_EQ(messages(), std::vector<std::string>{"Zoom factor too small with Log value!"});
  EXPECT_DOUBLE_EQ(y1()->axisCurMax(), 2);
}

TEST_F(Plot, PanStepsMoveHalfASpanTowardsTheEdgeTouched) {
  const kit::Rect& a = p->drawingArea();
  double lo = x()->axisCurMin(), span = x()->axisCurMax() - lo;
  // Where the pointer lies in the area decides the direction. For a view of 0 to 10 the three
  // steps give lower bounds of -5, 0 and 5.
  p->panStepX(a.x + 2);
  EXPECT_NEAR(x()->axisCurMin(), lo - span / 2, 1e-9);
  p->panStepX(a.right() - 2);
  p->panStepX(a.right() - 2);
  EXPECT_NEAR(x()->axisCurMin(), lo + span / 2, 1e-9);
  double ylo = y1()->axisCurMin(), yspan = y1()->axisCurMax() - ylo;
  // Touching near the area's y lowers the bounds, just as touching near its x does, so small y
  // coordinates stand for small values here.
  p->panStepY(a.y + 2);
  EXPECT_NEAR(y1()->axisCurMin(), ylo - yspan / 2, 1e-9);
}

TEST_F(Plot, PanUnitsFollowThePointerAndZoomFullComesBackToTheData) {
  double lo = x()->axisCurMin(), hi = x()->axisCurMax();
  // The amount is in data units and moves the data, so the view goes the other way: both x bounds
  // fall by 2.
  p->panUnits(2, 0, 0);
  EXPECT_DOUBLE_EQ(x()->axisCurMin(), lo - 2);
  EXPECT_DOUBLE_EQ(x()->axisCurMax(), hi - 2);
  p->zoomXBy(4);
  // A pan and a zoom are in force at this point, and both have to go: the bounds are the data's
  // own again and the factor is back to 1.
  p->zoomFullX();
  EXPECT_EQ(x()->axisCurMin(), x()->dataMin());
  EXPECT_EQ(x()->axisCurMax(), x()->dataMax());
  EXPECT_EQ(x()->zoom(), 1);
}

TEST_F(Plot, StackedSteps) {
  p->setStacked(true);
  // Stacking gives the curves axes of their own, so the plot is laid out again before its drawing
  // area and axes are used.
  list->layout(kit::Rect{0, 0, 600, 400});
  ASSERT_EQ(p->leftAxes().stackedCount(), 2);
  pnlAxis* s0 = p->leftAxes().stackedAxis(0);
  double lo = s0->axisCurMin(), span = s0->axisCurMax() - lo;
  const kit::Rect& a = p->drawingArea();
  // The pointer moves by a tenth of the height in y alone. In a pan the shift has the opposite
  // sign: 30 of 300 pixels give -0.1, and the lower bound falls by a tenth of the span.
  pnlZoomStep s = pnlZoomStepOf(17, a, {a.x + 5, a.y + 5}, {a.x + 5, a.y + 5 + a.height / 10});
  ASSERT_TRUE(p->applyLocalStep(17, s, 0));
  EXPECT_NEAR(s0->axisCurMin(), lo + s.py * span, 1e-9);
  EXPECT_LT(s.py, 0);
  EXPECT_FALSE(p->applyLocalStep(17, s, 7));  // no such stacked axis
  pnlNode* n = p->curves().at(0)->dependent();
  // Here too an equal pair changes nothing and answers 0, but the same pair is accepted when the
  // last argument is true.
  EXPECT_EQ(p->setStackedRange(n, 1, 1, false), 0);
  EXPECT_EQ(p->setStackedRange(n, 1, 1, true), 1);
}

}  // namespace

namespace {

TEST_F(Plot, ThePaneListAppliesStepsToItsSelectedPanesAndGatesTheModes) {
  QILevalString("pnlAddPane();");  // pane 2, empty, selected alone
  list->layout(kit::Rect{0, 0, 600, 400});
  ASSERT_FALSE(p->selected());
  View before = view();
  list->zoomAllByX(2);
  EXPECT_TRUE(view() == before);  // pane 1 is not selected

  // The one selected pane is empty, so the mode is refused with a message and stays 0.
  list->zoomSelected(1);
  EXPECT_EQ(list->interactionMode(), 0);
  EXPECT_EQ(messages(), std::vector<std::string>{"There are no curves on which to zoom."});
  EXPECT_FALSE(list->setRangesSelected(1, 5, 0, 0, 0, 0));  // the empty pane refuses

  QILevalString("pnlSelectPane(1);");
  ASSERT_TRUE(p->selected());
  // One refusing pane makes the whole answer false, but the others are still set: pane 1 shows 1
  // to 5 afterwards. False therefore does not mean that nothing changed.
  EXPECT_FALSE(list->setRangesSelected(1, 5, 0, 0, 0, 0));  // pane 2 still refuses
  EXPECT_EQ(x()->axisCurMin(), 1);
  EXPECT_EQ(x()->axisCurMax(), 5);
  // One selected pane with curves is enough for the mode to start, although pane 2 is still empty.
  list->zoomSelected(3);
  EXPECT_EQ(list->interactionMode(), 3);
  // The lower bound stays and the span is divided: 1 to 5 is 4 wide, so a factor of 2 gives 1 to
  // 3.
  list->zoomAllByX(2);
  EXPECT_EQ(x()->axisCurMax(), 3);
  list->popZoomSelected();
  EXPECT_EQ(x()->axisCurMax(), 5);
  list->zoomSelected(0);
  EXPECT_EQ(list->interactionMode(), 0);
}

}  // namespace

namespace {

TEST_F(Plot, TheNearestPointOverTheCurvesIsInDataValuesAndSelectionRestrictsIt) {
  pnlCurve* va = p->curves().at(0);
  pnlCurve* ir = p->curves().at(1);
  pnlAxisMap xm, ym;
  kit::Rect band;
  ASSERT_TRUE(p->curveMapping(ir, &xm, &ym, &band));
  // One pixel off the data point in both directions, so the search has to find it, while the
  // result must be the data's exact values and not those under the pointer.
  kit::Point near{static_cast<int>(xm.pixel(4)) + 1, static_cast<int>(ym.pixel(104)) - 1};
  XYPlot::Nearest n;
  // Both curves fill their axes alike, so their points share pixels: the earlier curve wins.
  ASSERT_TRUE(p->nearestPoint(near, 0, false, &n));
  EXPECT_EQ(n.curve, va);
  EXPECT_EQ(n.x, 4);
  EXPECT_EQ(n.y, 4);
  // With the current selected only it takes part.
  ir->setSelected(-1);
  ASSERT_TRUE(p->nearestPoint(near, 0, false, &n));
  EXPECT_EQ(n.curve, ir);
  EXPECT_EQ(n.y, 104);
  // Along the segments: between two data points.
  ASSERT_TRUE(p->nearestPoint(kit::Point{(static_cast<int>(xm.pixel(4)) + static_cast<int>(xm.pixel(5))) / 2,
                                         static_cast<int>(ym.pixel(104.5))},
                              1, false, &n));
  // The pointer was halfway between the points at 4 and 5, so an x strictly between them shows
  // that the segment was met and not one of its ends.
  EXPECT_GT(n.x, 4);
  EXPECT_LT(n.x, 5);
}

}  // namespace
