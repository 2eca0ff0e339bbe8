// Measurements without a display: the records' comparisons and sweep search, the state
// machine of placing (one and two points, Escape, new requests, unselected panes, lock-out),
// selecting and deleting, curves going away while placing, the box texts, the built-ins'
// refusals and the plan round trip (negative data on a log axis included).
#include "panel/measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "error/error.h"
#include "expr/builtins.h"
#include "gdm/planwriter.h"
#include "general/pref.h"
#include "kit/resource.h"
#include "panel/axis.h"
#include "panel/axislist.h"
#include "panel/curve.h"
#include "panel/panelist.h"
#include "panel/planout.h"
#include "panel/ticks.h"
#include "panel/xyplot.h"
#include "panel_fixture.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/qil.h"
#include "support/param_names.h"

using namespace paneltest;

namespace {

// ---- values ----

struct NearCase {
  const char* name;
  // The order of the two does not matter: the test compares them both ways round.
  float a, b;
  bool equal;
};

struct NearlyEqual : ::testing::TestWithParam<NearCase> {};

TEST_P(NearlyEqual, ComparesWithinOnePercentOfEitherMagnitude) {
  const NearCase& c = GetParam();
  EXPECT_EQ(measNearlyEqual(c.a, c.b), c.equal);
  EXPECT_EQ(measNearlyEqual(c.b, c.a), c.equal);
}

// 1 and 1.005 differ by 0.005, inside one percent, while 1.02 is outside. Zero equals only zero:
// one percent of 1e-30 is still less than the gap between them. NaN equals nothing, not even
// itself.
INSTANTIATE_TEST_SUITE_P(
    Table, NearlyEqual,
    ::testing::Values(NearCase{"Same", 3.5f, 3.5f, true}, NearCase{"HalfPercent", 1.f, 1.005f, true},
                      NearCase{"TwoPercent", 1.f, 1.02f, false}, NearCase{"NegativeHalfPercent", -1.f, -1.005f, true},
                      NearCase{"NegativeTwoPercent", -1.f, -1.02f, false}, NearCase{"Zeros", 0.f, 0.f, true},
                      NearCase{"ZeroAndTiny", 0.f, 1e-30f, false}, NearCase{"OppositeSigns", -1.f, 1.f, false},
                      NearCase{"NaN", NAN, NAN, false}),
    sondrx::test::ByName{});

struct PrecisionCase {
  const char* name;
  const char* text;
  // The text itself when it is one or two digits, otherwise the default "2".
  const char* kept;
  const char* formatted;  // 1234.5 formatted with it
};

struct Precision : ::testing::TestWithParam<PrecisionCase> {};

TEST_P(Precision, OnlyOneOrTwoDigitsAreAPrecision) {
  const PrecisionCase& c = GetParam();
  EXPECT_EQ(pnlMeasurePrecision(c.text), c.kept);
  // 1234.5 is 1.2345e+03, so precision 2 gives 1.23e+03 and 0 gives 1e+03. Refused text formats
  // just as "2" does and has no effect of its own on the output.
  EXPECT_EQ(pnlMeasureFormat(1234.5, c.text), c.formatted);
}

INSTANTIATE_TEST_SUITE_P(Table, Precision,
                         ::testing::Values(PrecisionCase{"Default", "2", "2", "1.23e+03"},
                                           PrecisionCase{"Zero", "0", "0", "1e+03"},
                                           PrecisionCase{"Six", "6", "6", "1.234500e+03"},
                                           PrecisionCase{"TwoDigits", "12", "12", "1.234500000000e+03"},
                                           PrecisionCase{"ThreeDigits", "123", "2", "1.23e+03"},
                                           PrecisionCase{"Empty", "", "2", "1.23e+03"},
                                           PrecisionCase{"FormatText", "%n%s", "2", "1.23e+03"},
                                           PrecisionCase{"StarWidth", "*", "2", "1.23e+03"},
                                           PrecisionCase{"Negative", "-1", "2", "1.23e+03"},
                                           PrecisionCase{"DigitAndLetter", "2e", "2", "1.23e+03"}),
                         sondrx::test::ByName{});

// ---- a pane with curves ----

struct Measures : ::testing::Test {
  Data data;
  std::unique_ptr<pnlPaneList> list;
  // Kept for the tests that re-read or close the data set; it belongs to data.
  GdmDataSet* ds = nullptr;

  void SetUp() override {
    kit::ResourceFile::setDirectory(SONDRX_BIN_DIR);
    prefLoadDefaults("prefs.vr");
    pnlMeasureReadLabelPrefs();
    QILresetMachine();
    gdmRegisterBuiltins();
    exprDefineBuiltins();  // plans write negative numbers as (- n)
    errDiscardMessages();
    list = std::make_unique<pnlPaneList>();
    // Fixed character sizes stand in for a display, so the layout needs no window.
    list->setPaneMetrics(pnlFixedMetrics(7, 14));
    QILsetVarFixnum("D0", 0);
    QILsetVarFixnum("base", 0);
    // Two sweeps of five points at x 0 to 4. The loop below gives v(b -100 to -500 in sweep 0 and
    // -1100 to -1500 in sweep 1, so its sample at x 3 is -400.
    gdmtest::FakeSpec spec = transientOf({{"v(a", 1}, {"v(b", 1}}, 2, 5);
    // v(b falls through zero, so a log axis shows magnitudes of negative values.
    for (int s = 0; s < 2; ++s)
      for (int i = 0; i < 5; ++i) spec.signals[1].re[size_t(s)][size_t(i)] = -100.f * float(i + 1) - 1000.f * s;
    ds = data.open(spec, 0, 0);
    eval("pnlAddPane();");
    eval("pnlAddCurve(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));");
    eval("pnlAddCurve(1, node(D0, \"A0\", \"v(b\"), node(D0, \"A0\", \"TIME\"));");
    // The axis maps behind at() depend on this layout, so it follows the adding of the curves.
    list->layout(kit::Rect{0, 0, 800, 500});
  }
  void TearDown() override {
    // The panes go while the data set is still there, and what they report on the way is thrown
    // away.
    list.reset();
    errDiscardMessages();
  }
  QILobject* eval(const std::string& text) { return QILevalString(text); }
  XYPlot* plot() { return list->plotAt(1); }
  pnlMeasure& m() { return plot()->measure(); }
  pnlCurve* curve(int i) { return plot()->curves().at(i); }
  // Turns a missing error text into "", so it can be compared like any other string.
  std::string error() {
    const char* e = QILerrorText();
    return e ? e : "";
  }
  // The pane list point of a data point of a curve.
  kit::Point at(int c, double x, double y) {
    pnlAxisMap xm, ym;
    EXPECT_TRUE(plot()->curveMapping(curve(c), &xm, &ym, nullptr));
    // The map gives pane pixels, which are rounded down and moved by the pane's origin.
    return {plot()->rect().x + static_cast<int>(std::floor(xm.pixel(x))),
            plot()->rect().y + static_cast<int>(std::floor(ym.pixel(y)))};
  }
  static kit::Event button(int kind, kit::Point p, const char* binding = "Select") {
    kit::Event e;
    e.kind = kind;
    e.pos = p;
    e.button = 1;
    e.binding = binding;
    return e;
  }
  // Hands the event straight to the measurement, with no window or pane list in between. The tests
  // check the returned number: 1 for a press that was taken, 0 for one left alone, -1 for a
  // refused placement.
  int press(kit::Point p, const char* binding = "Select") {
    kit::Event e = button(kit::event::ButtonDown, p, binding);
    return m().handleEvent(e);
  }
  int release(kit::Point p) {
    kit::Event e = button(kit::event::ButtonUp, p);
    return m().handleEvent(e);
  }
  int drag(kit::Point p) {
    kit::Event e = button(kit::event::Motion, p);
    // Marks the motion as a drag; the event would otherwise look like a pointer moving freely.
    e.buttonsDown = true;
    return m().handleEvent(e);
  }
  int escape() {
    kit::Event e;
    e.kind = kit::event::KeyDown;
    e.keyCode = kit::key::Escape;
    return m().handleEvent(e);
  }
  std::string plan() {
    PlanStringWriter w;
    pnlPaneListSavePlan(*list, w);
    return w.text();
  }
  std::string measureCalls() {
    PlanStringWriter w;
    m().save(w);
    return w.text();
  }
};

TEST_F(Measures, AOnePointMeasurementSnapsToTheDataPointAndAnEqualOneAddsNothing) {
  // Request 0 asks for one point and sets mode 1; request 1 asks for two and sets mode 2.
  m().modeEvent(nullptr, 0);
  ASSERT_EQ(m().mode(), 1);
  kit::Point p = at(0, 2, 2);
  // Three pixels right and two up from the sample: the record below must still hold exactly (2,
  // 2).
  EXPECT_EQ(press({p.x + 3, p.y - 2}), 1);
  EXPECT_EQ(m().mode(), 0);
  ASSERT_EQ(m().count(), 1);
  pnlMeasureItem* r = m().at(0);
  EXPECT_EQ(r->curve(), curve(0));
  EXPECT_FLOAT_EQ(r->x(), 2.f);
  EXPECT_FLOAT_EQ(r->y(), 2.f);
  // The samples are the point's neighbours.
  EXPECT_FLOAT_EQ(r->point().xa, 1.f);
  EXPECT_FLOAT_EQ(r->point().xb, 3.f);
  EXPECT_EQ(r->findSweep(), 0);
  // The second round snaps to the same sample. The equal record is found and nothing is added.
  m().modeEvent(nullptr, 0);
  press(p);
  EXPECT_EQ(m().count(), 1);
}

TEST_F(Measures, ATwoPointMeasurementIsAPressADragAndARelease) {
  m().modeEvent(nullptr, 1);
  ASSERT_EQ(m().mode(), 2);
  // The press fixes the first point and moves from mode 2 to mode 3, where motion draws the band
  // and the release places the second point.
  press(at(0, 1, 1));
  EXPECT_EQ(m().mode(), 3);
  // The first point shows as a one-point measurement until the pair is made.
  EXPECT_EQ(m().count(), 1);
  EXPECT_EQ(drag(at(0, 3, 3)), 1);
  kit::Point from, to;
  EXPECT_TRUE(m().band(&from, &to));
  release(at(0, 3, 3));
  EXPECT_EQ(m().mode(), 0);
  EXPECT_FALSE(m().band(nullptr, nullptr));
  ASSERT_EQ(m().count(), 2);
  pnlMeasureItem* a = m().at(0);
  pnlMeasureItem* b = m().at(1);
  // The link must hold from both ends, since selecting or deleting either record takes the other
  // along.
  EXPECT_EQ(a->partner(), b);
  EXPECT_EQ(b->partner(), a);
  EXPECT_TRUE(a->startOfPair());
  EXPECT_FLOAT_EQ(b->x(), 3.f);
  // The start draws no box; the second record's box carries both points.
  EXPECT_TRUE(a->boxLines().empty());
  // X1 and Y1 come from the partner, X and Y from this record: dX = 3 - 1 = 2, and dY likewise.
  std::vector<std::string> lines = b->boxLines();
  EXPECT_EQ(lines, (std::vector<std::string>{"X1=1.00e+00", "Y1=1.00e+00", "X=3.00e+00", "Y=3.00e+00", "dX=2.00e+00",
                                             "dY=2.00e+00"}));
}

TEST_F(Measures, APairOfEqualPointsLeavesOneOnePointMeasurement) {
  m().modeEvent(nullptr, 1);
  press(at(0, 2, 2));
  // The release lands on the starting sample, so no pair is made. The first record stays and loses
  // its start mark, without which it would draw no box.
  release(at(0, 2, 2));
  ASSERT_EQ(m().count(), 1);
  EXPECT_EQ(m().at(0)->partner(), nullptr);
  EXPECT_FALSE(m().at(0)->isStart());
  EXPECT_FALSE(m().at(0)->boxLines().empty());
}

TEST_F(Measures, EscapeWhileTheSecondPointIsPendingRemovesTheFirstPoint) {
  m().modeEvent(nullptr, 1);
  press(at(0, 1, 1));
  ASSERT_EQ(m().count(), 1);
  // Escape takes effect although the event is answered with 0.
  EXPECT_EQ(escape(), 0);
  EXPECT_EQ(m().mode(), 0);
  EXPECT_EQ(m().count(), 0);
}

TEST_F(Measures, EscapeKeepsAMeasurementThePairStartedFrom) {
  m().modeEvent(nullptr, 0);
  press(at(0, 1, 1));
  ASSERT_EQ(m().count(), 1);
  m().modeEvent(nullptr, 1);
  // Lands on the record already there, so that one becomes the start and the count stays at 1.
  press(at(0, 1, 1));
  EXPECT_EQ(m().mode(), 3);
  EXPECT_EQ(m().count(), 1);
  // Only a first point that the pair itself created is removed; this record is older and has to
  // survive.
  escape();
  EXPECT_EQ(m().count(), 1);
}

TEST_F(Measures, ANewRequestWhileAPairIsPlacedStartsOverAsOnePoint) {
  m().modeEvent(nullptr, 1);
  press(at(0, 1, 1));
  ASSERT_EQ(m().count(), 1);
  // The half-made pair goes with its first point, and the new request starts from mode 1.
  EXPECT_EQ(m().modeEvent(nullptr, 0), 1);
  EXPECT_EQ(m().mode(), 1);
  EXPECT_EQ(m().count(), 0);
  EXPECT_FALSE(m().hasStart());
}

TEST_F(Measures, AnUnselectedPaneBeepsAndNeverWaitsForASecondPoint) {
  m().modeEvent(nullptr, 1);
  // Unselected after the request was made, so the mode is still 2 when the press arrives.
  list->unselectPane(1, 0);
  ASSERT_FALSE(plot()->selected());
  EXPECT_EQ(press(at(0, 1, 1)), 1);
  // Without a first point there is nothing to pair with.
  EXPECT_EQ(m().mode(), 2);
  // In mode 2 there is no second point to place, so the release is left alone.
  EXPECT_EQ(release(at(0, 3, 3)), 0);
  EXPECT_EQ(m().count(), 0);
}

TEST_F(Measures, APaneWithoutCurvesPlacesNothing) {
  eval("pnlAddPane();");
  XYPlot* empty = list->plotAt(2);
  ASSERT_NE(empty, nullptr);
  pnlMeasure& e = empty->measure();
  e.modeEvent(nullptr, 1);
  kit::Event ev = button(kit::event::ButtonDown, {empty->rect().x + 50, empty->rect().y + 50});
  // The press is taken but finds no curve: the mode stays at 2 and no record appears.
  EXPECT_EQ(e.handleEvent(ev), 1);
  EXPECT_EQ(e.mode(), 2);
  EXPECT_EQ(e.count(), 0);
  e.cancel(1);
  EXPECT_EQ(e.locate(ev, &ev.pos.x, &ev.pos.y), 0);
}

TEST_F(Measures, AMenuPressPlacesNothing) {
  m().modeEvent(nullptr, 0);
  EXPECT_EQ(press(at(0, 1, 1), "Menu"), 0);
  // The menu press passes through and the request is still waiting afterwards.
  EXPECT_EQ(m().mode(), 1);
  EXPECT_EQ(m().count(), 0);
}

TEST_F(Measures, AnXLockValueOffTheDataRefusesTheNextPlacement) {
  // Mode 24 holds x at the given value, here 1.5; the next number is the y value.
  m().setLock(24, 1.5, 0);
  m().modeEvent(nullptr, 0);
  // On the line x = 1.5 the nearest crossing is found, along the segments.
  m().trackAt(at(0, 1.5, 1.5));
  // There is no sample at 1.5. The point is interpolated between (1, 1) and (2, 2).
  EXPECT_FLOAT_EQ(m().pending().x, 1.5f);
  EXPECT_FLOAT_EQ(m().pending().y, 1.5f);
  EXPECT_FALSE(m().lockOut());
  // The data runs from x 0 to 4, so a line at 99 meets no segment and tracking sets the lock-out.
  m().setLock(24, 99, 0);
  m().trackAt(at(0, 1.5, 1.5));
  EXPECT_TRUE(m().lockOut());
  // Emptied so that the message read below can only come from the press.
  errDiscardMessages();
  // The refusal also ends the placing and clears the lock-out, so the next request starts anew.
  EXPECT_EQ(press(at(0, 2, 2)), -1);
  EXPECT_EQ(m().mode(), 0);
  EXPECT_EQ(m().count(), 0);
  EXPECT_FALSE(m().lockOut());
  std::optional<ErrMessage> msg = errPopMessage();
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->text, "Measure Lock value out of range");
  EXPECT_EQ(msg->severity, ErrSeverity::Refusal);
}

TEST_F(Measures, LockVerticalAtTheFirstPointKeepsTheSecondPointsX) {
  // In mode 21 the second point takes its x from the first.
  m().setLockMode(21);
  m().modeEvent(nullptr, 1);
  press(at(0, 2, 2));
  drag(at(1, 3, -300));
  kit::Point from, to;
  ASSERT_TRUE(m().band(&from, &to));
  EXPECT_EQ(from.x, to.x);  // the band is vertical
  // The pointer is at x 3, but the point goes to x 2, where v(b is -300; at x 3 it would be -400.
  release(at(1, 3, -300));
  ASSERT_EQ(m().count(), 2);
  EXPECT_FLOAT_EQ(m().at(1)->x(), 2.f);
  EXPECT_EQ(m().at(1)->curve(), curve(1));
  EXPECT_FLOAT_EQ(m().at(1)->y(), -300.f);
  std::vector<std::string> lines = m().at(1)->boxLines();
  EXPECT_TRUE(std::find(lines.begin(), lines.end(), "dX=0.00e+00") != lines.end());
}

TEST_F(Measures, DraggingTheSecondPointOntoTheRightEdgePansByHalfASpanOnce) {
  pnlAxis* x = plot()->bottomAxes().overlayAxis(0);
  // Shows x 1 to 3 out of data from 0 to 4, which leaves room to pan. The layout after it brings
  // the maps in line with the new range.
  plot()->setRanges(1, 3, 0, 0, 0, 0);
  list->layout(kit::Rect{0, 0, 800, 500});
  double lo = x->axisCurMin(), hi = x->axisCurMax();
  m().modeEvent(nullptr, 1);
  press(at(0, 2, 2));
  ASSERT_EQ(m().mode(), 3);
  // 40 pixels beyond the right border of the drawing area, at the height of the first point.
  kit::Point edge{plot()->rect().x + plot()->drawingArea().right() + 40, at(0, 2, 2).y};
  drag(edge);
  // Half a span: a view from 1 to 3 becomes 2 to 4.
  EXPECT_NEAR(x->axisCurMin(), lo + (hi - lo) / 2, 1e-9);
  EXPECT_NEAR(x->axisCurMax(), hi + (hi - lo) / 2, 1e-9);
  // Staying at the edge does not pan again; the band ends on it.
  drag(edge);
  EXPECT_NEAR(x->axisCurMin(), lo + (hi - lo) / 2, 1e-9);
  kit::Point from, to;
  ASSERT_TRUE(m().band(&from, &to));
  // The band ends 3 pixels inside the border, although the pointer is well outside.
  EXPECT_EQ(to.x, plot()->drawingArea().right() - 3);
}

// ---- selecting and deleting ----

struct MeasureRecords : Measures {
  // A one-point at (1, 1) on v(a and a pair from (3, 3) on v(a to (3, -400) on v(b.
  void SetUp() override {
    Measures::SetUp();
    // The point (1, 1), then its neighbours (0, 0) and (2, 2).
    ASSERT_EQ(eval("createOnePointMeasure(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"), 1, 1, 0, 0, 2, "
                   "2);"),
              QILt());
    // Points (3, 3) and (3, -400), then the samples at x 2 of both curves, then those at x 4.
    // Records 1 and 2 are this pair.
    ASSERT_EQ(eval("createTwoPointMeasure(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"), node(D0, \"A0\", "
                   "\"v(b\"), node(D0, \"A0\", \"TIME\"), 3, 3, 3, -400, 2, 2, 2, -300, 4, 4, 4, -500);"),
              QILt())
        << error();
    ASSERT_EQ(m().count(), 3);
  }
  // In pane coordinates, which clickAt, toggleAt and extendAt take as they are; only an event
  // needs the pane's origin added.
  kit::Point devicePoint(int i) {
    int x, y;
    EXPECT_TRUE(m().at(i)->devicePoint(&x, &y));
    return {x, y};
  }
};

TEST_F(MeasureRecords, AClickOnOneRecordOfAPairSelectsBothAndAClickOnNothingKeepsTheSelection) {
  kit::Point q = devicePoint(2);
  // A hit a few pixels off the mark on record 2. Record 1 is selected with it as its partner.
  EXPECT_EQ(m().clickAt(q.x + 2, q.y - 3), 1);
  EXPECT_FALSE(m().at(0)->selected());
  EXPECT_TRUE(m().at(1)->selected());
  EXPECT_TRUE(m().at(2)->selected());
  EXPECT_EQ(m().clickAt(plot()->drawingArea().x + 1, plot()->drawingArea().top() - 1), 0);
  EXPECT_TRUE(m().at(1)->selected());
  kit::Point o = devicePoint(0);
  EXPECT_EQ(m().toggleAt(o.x, o.y), 1);
  EXPECT_TRUE(m().at(0)->selected());
  // A second toggle at the same place takes the selection back.
  EXPECT_EQ(m().toggleAt(o.x, o.y), 1);
  EXPECT_FALSE(m().at(0)->selected());
  // Extend adds record 0 and leaves the pair selected.
  EXPECT_EQ(m().extendAt(o.x, o.y), 1);
  EXPECT_TRUE(m().at(0)->selected());
  EXPECT_TRUE(m().at(2)->selected());
}

TEST_F(MeasureRecords, SelectingByMouseInModeZero) {
  kit::Point q = devicePoint(0);
  kit::Event e = button(kit::event::ButtonDown, {plot()->rect().x + q.x, plot()->rect().y + q.y}, "Adjust");
  EXPECT_EQ(m().handleEvent(e), 1);
  EXPECT_TRUE(m().at(0)->selected());
  // A release does not undo the toggle.
  e.kind = kit::event::ButtonUp;
  // A release that were handled like the press would toggle the record off again.
  EXPECT_EQ(m().handleEvent(e), 0);
  EXPECT_TRUE(m().at(0)->selected());
}

TEST_F(MeasureRecords, DeletingTheSelectedTakesPairsWhole) {
  kit::Point q = devicePoint(1);
  m().clickAt(q.x, q.y);
  // Only record 1 was clicked, yet both halves go, so no record is left pointing at a deleted
  // partner.
  m().deleteSelected();
  ASSERT_EQ(m().count(), 1);
  EXPECT_FLOAT_EQ(m().at(0)->x(), 1.f);
  m().deleteAll();
  EXPECT_EQ(m().count(), 0);
}

TEST_F(MeasureRecords, ACurveGoingAwayTakesEveryPairWithAPointOnIt) {
  // The pair has one point on v(a as well, but half a pair cannot stay. What is left is the single
  // point on v(a.
  eval("pnlDelCurve(1, node(D0, \"A0\", \"v(b\"), node(D0, \"A0\", \"TIME\"));");
  ASSERT_EQ(m().count(), 1);
  EXPECT_EQ(m().at(0)->partner(), nullptr);
  EXPECT_EQ(m().at(0)->curve(), curve(0));
}

TEST_F(MeasureRecords, ReReadDataDropsTheMeasurementsNoLongerOnIt) {
  gdmtest::FakeSpec spec = transientOf({{"v(a", 1}, {"v(b", 1}}, 2, 5);
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < 5; ++i) spec.signals[1].re[size_t(s)][size_t(i)] = 7.f * float(i);
  // v(b now runs from 0 to 28, so the pair's -400 is no longer on it. v(a is as before and its
  // record stays.
  ASSERT_TRUE(data.reread(ds, spec));
  ASSERT_EQ(m().count(), 1);
  EXPECT_FLOAT_EQ(m().at(0)->x(), 1.f);
  // The re-reading has already dropped what no longer fits, so pruning once more removes nothing.
  pnlPruneMeasurements(list.get());
  EXPECT_EQ(m().count(), 1);
}

TEST_F(MeasureRecords, ThePaneListDeletesOnEveryPane) {
  kit::Point q = devicePoint(0);
  m().clickAt(q.x, q.y);
  pnlDeleteMeasureSelected(list.get());
  // Record 0 was the selected one; the unselected pair remains until everything is deleted.
  EXPECT_EQ(m().count(), 2);
  pnlDeleteMeasureAll(list.get());
  EXPECT_EQ(m().count(), 0);
}

TEST_F(Measures, ACurveThatGoesWhileTheSecondPointIsChosenLeavesNothingDangling) {
  m().modeEvent(nullptr, 1);
  press(at(1, 2, -300));
  ASSERT_TRUE(m().hasStart());
  ASSERT_EQ(m().pending().curve, curve(1));
  // The data set goes, and the curve with it, while the pair waits for its second point.
  eval("pnlDelCurve(1, node(D0, \"A0\", \"v(b\"), node(D0, \"A0\", \"TIME\"));");
  EXPECT_EQ(m().count(), 0);
  EXPECT_FALSE(m().hasStart());
  EXPECT_EQ(m().pending().curve, nullptr);
  // Back to waiting for a first point: the request itself is not given up.
  EXPECT_EQ(m().mode(), 2);
  // No start is left, so drag and release are ignored until the next press.
  EXPECT_EQ(drag(at(0, 3, 3)), 0);
  EXPECT_EQ(release(at(0, 3, 3)), 0);
  // The next press starts a pair again.
  press(at(0, 1, 1));
  release(at(0, 3, 3));
  EXPECT_EQ(m().count(), 2);
}

TEST_F(Measures, ClosingTheDataWhileMeasuringLeavesNothingDangling) {
  m().modeEvent(nullptr, 1);
  press(at(0, 2, 2));
  ASSERT_TRUE(m().hasStart());
  // Worked out before closing, because at() needs the curve's mapping.
  kit::Point later = at(0, 3, 3);
  data.close(ds);
  EXPECT_EQ(plot()->curves().count(), 0);
  EXPECT_EQ(m().count(), 0);
  EXPECT_FALSE(m().hasStart());
  EXPECT_EQ(m().pending().curve, nullptr);
  EXPECT_EQ(release(later), 0);
  // Tracking on a pane that has lost its curves must cope with finding nothing.
  m().trackAt(later);
  EXPECT_EQ(m().count(), 0);
}

// ---- the box ----

TEST_F(Measures, TheDerivativeLineOfTwoSamplesAtOneX) {
  struct Case {
    float ya, yb;
    const char* text;
  };
  for (Case c : {Case{1, 2, "dY/dX=inf"}, Case{2, 1, "dY/dX=-inf"}, Case{1, 1, "dY/dX=undef"}}) {
    // A record built beside the list. It takes its precision from the measurement but is never
    // counted there.
    pnlMeasureItem r(&m());
    // The point comes first, then both samples, here at x 1. With dX at 0 the sign of yb - ya
    // picks inf, -inf or undef.
    r.setPoint(1, 1, 1, c.ya, 1, c.yb, curve(0));
    // All lines are switched off first, so the box holds the derivative alone.
    r.display().flags = {};
    r.display().flags[pnlMeasDerivative] = 1;
    EXPECT_EQ(r.boxLines(), std::vector<std::string>{c.text});
  }
}

TEST_F(Measures, APairAtOneXShowsAnInfiniteSlopeAndAbsoluteDeltas) {
  pnlMeasureItem a(&m()), b(&m());
  a.setPoint(2, 5, 0, 0, 0, 0, curve(0));
  // Same x as the other point, with y 5 against -3: dX is 0, the slope is infinite and dY is shown
  // as 8, without a sign.
  b.setPoint(2, -3, 0, 0, 0, 0, curve(1));
  a.linkPartner(&b);
  a.setStart(true);
  b.display().flags = {};
  for (int f : {pnlMeasDeltaX, pnlMeasDeltaY, pnlMeasSlope}) b.display().flags[size_t(f)] = 1;
  EXPECT_EQ(b.boxLines(), (std::vector<std::string>{"dX=0.00e+00", "dY=8.00e+00", "Slope=infinity"}));
  // The precision belongs to the measurement, so the existing record shows it at the next reading.
  m().setPrecision("4");
  b.display().flags[pnlMeasSlope] = 0;
  EXPECT_EQ(b.boxLines()[1], "dY=8.0000e+00");
  // Hide outweighs the line flags that are still set.
  b.display().flags[pnlMeasHide] = 1;
  EXPECT_TRUE(b.boxLines().empty());
}

TEST_F(Measures, ShortCallsShowTheDerivativeOrTheSlopeBesideTheDefaults) {
  ASSERT_EQ(eval("createOnePointMeasure(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"), 1, 1, 0, 0, 2, 2);"),
            QILt());
  // From the samples (0, 0) and (2, 2): 2 / 2 = 1.
  EXPECT_EQ(m().at(0)->boxLines(), (std::vector<std::string>{"X=1.00e+00", "Y=1.00e+00", "dY/dX=1.00e+00"}));
  ASSERT_EQ(eval("createTwoPointMeasure(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"), node(D0, \"A0\", "
                 "\"v(a\"), node(D0, \"A0\", \"TIME\"), 1, 1, 3, 3, 0, 0, 2, 2, 2, 2, 4, 4);"),
            QILt());
  // Two records, not three: the pair begins at (1, 1), where the earlier call had already made
  // one.
  ASSERT_EQ(m().count(), 2);
  std::vector<std::string> lines = m().at(1)->boxLines();
  EXPECT_EQ(lines.back(), "Slope=1.00e+00");
}

// ---- the records against the data ----

TEST_F(Measures, TheSweepSearchFindsEverySegmentAndBothNeighboursOfAPoint) {
  struct Case {
    // The two samples beside a point, which must be at most two steps apart on one sweep. From 2
    // to 4 encloses the point at 3 and is found; from 0 to 3 is too far and gives -1, as does (0,
    // 5), which is no sample at all.
    float xa, ya, xb, yb;
    int sweep;
  };
  // Sweep 1 of v(a holds 1000..1004 over x 0..4.
  for (Case c : {Case{0, 0, 1, 1, 0}, Case{3, 3, 4, 4, 0}, Case{2, 2, 4, 4, 0}, Case{3, 1003, 4, 1004, 1},
                 Case{0, 1000, 1, 1001, 1}, Case{0, 0, 3, 3, -1}, Case{0, 5, 1, 1, -1}}) {
    pnlMeasureItem r(&m());
    r.setPoint(c.xa, c.ya, c.xa, c.ya, c.xb, c.yb, curve(0));
    EXPECT_EQ(r.findSweep(), c.sweep) << c.xa << " " << c.ya << " " << c.xb << " " << c.yb;
  }
}

TEST_F(Measures, SweepsOfOneAndOfTwoPoints) {
  Data more;
  // The last two arguments of transientOf are sweeps and points: here one sweep of two points,
  // below one of a single point. The set is reached through D1.
  GdmDataSet* d2 = more.open(transientOf({{"v(c", 1}}, 1, 2), 1, 0);
  GdmDataSet* d1 = more.open(transientOf({{"v(d", 1}}, 1, 1), 2, 0);
  QILsetVarFixnum("D1", 1);
  QILsetVarFixnum("D2", 2);
  eval("pnlAddPane();");
  eval("pnlAddCurve(2, node(D1, \"A0\", \"v(c\"), node(D1, \"A0\", \"TIME\"));");
  eval("pnlAddPane();");
  eval("pnlAddCurve(3, node(D2, \"A0\", \"v(d\"), node(D2, \"A0\", \"TIME\"));");
  ASSERT_TRUE(d1 && d2);
  pnlCurve* two = list->plotAt(2)->curves().at(0);
  pnlCurve* one = list->plotAt(3)->curves().at(0);
  ASSERT_TRUE(two && one);
  pnlMeasureItem a(&list->plotAt(2)->measure()), b(&list->plotAt(3)->measure());
  a.setPoint(0, 0, 0, 0, 1, 1, two);
  EXPECT_EQ(a.findSweep(), 0);
  // With a single point there is no segment, so both samples are that point.
  b.setPoint(0, 0, 0, 0, 0, 0, one);
  EXPECT_EQ(b.findSweep(), 0);
  b.setPoint(0, 0, 0, 0, 1, 0, one);
  // A second sample at x 1 does not exist in this set, so the record fits no sweep.
  EXPECT_EQ(b.findSweep(), -1);
}

// ---- the built-ins ----

struct BadCall {
  const char* name;
  const char* call;
  const char* error;  // "" when nil comes without an error text, "?" any interpreter error
};

// The parameters come in as a second base, because Measures is already a test fixture.
struct MeasureBuiltins : Measures, ::testing::WithParamInterface<BadCall> {};

TEST_P(MeasureBuiltins, RefuseWithTheirMessageAndAddNothing) {
  const BadCall& c = GetParam();
  // Cleared so that the text read afterwards belongs to this call and not to an earlier one.
  QILclearError();
  EXPECT_EQ(eval(c.call), QILnil());
  if (std::string(c.error) == "?")
    EXPECT_NE(error(), "");
  else
    EXPECT_EQ(error(), c.error);
  EXPECT_EQ(m().count(), 0);
}

// Neighbouring string literals are joined by the compiler, so these pieces slot into the calls in
// the table. T is a macro as well, and nothing below can use that name for something else.
#define VA "node(D0, \"A0\", \"v(a\")"
#define VB "node(D0, \"A0\", \"v(b\")"
#define T "node(D0, \"A0\", \"TIME\")"

// Three kinds of refusal: a bad node or pane gives its own message, a curve or samples not in the
// pane give nil without a text, and wrong counts or types are stopped by the interpreter.
// OneSamplesOffTheData fails because v(a is 0 at x 0, not 7.
INSTANTIATE_TEST_SUITE_P(
    Table, MeasureBuiltins,
    ::testing::Values(
        BadCall{"OneSecondNotANode", "createOnePointMeasure(1, 5, " T ", 1, 1, 0, 0, 2, 2);",
                "createOnePointMeasure: second argument must be a node"},
        BadCall{"OneThirdNotANode", "createOnePointMeasure(1, " VA ", \"TIME\", 1, 1, 0, 0, 2, 2);",
                "createOnePointMeasure: third argument must be a node"},
        BadCall{"OneNoPane", "createOnePointMeasure(9, " VA ", " T ", 1, 1, 0, 0, 2, 2);", "Illegal pane number"},
        BadCall{"OnePaneZero", "createOnePointMeasure(0, " VA ", " T ", 1, 1, 0, 0, 2, 2);", "Illegal pane number"},
        BadCall{"OneNegativePane", "createOnePointMeasure(-3, " VA ", " T ", 1, 1, 0, 0, 2, 2);",
                "Illegal pane number"},
        BadCall{"OneCurveNotInPane", "createOnePointMeasure(1, " T ", " VA ", 1, 1, 0, 0, 2, 2);", ""},
        BadCall{"OneSamplesOffTheData", "createOnePointMeasure(1, " VA ", " T ", 1, 1, 0, 7, 2, 2);", ""},
        BadCall{"OneNotANumber", "createOnePointMeasure(1, " VA ", " T ", \"x\", 1, 0, 0, 2, 2);", "?"},
        BadCall{"OneTooFew", "createOnePointMeasure(1, " VA ", " T ", 1, 1, 0, 0, 2);", "?"},
        BadCall{"TwoSecondNotANode",
                "createTwoPointMeasure(1, 1, " T ", " VA ", " T ", 1, 1, 3, 3, 0, 0, 2, 2, 2, 2, 4, 4);",
                "createTwoPointMeasure: second argument must be a node"},
        BadCall{"TwoThirdNotANode",
                "createTwoPointMeasure(1, " VA ", 1, " VA ", " T ", 1, 1, 3, 3, 0, 0, 2, 2, 2, 2, 4, 4);",
                "createTwoPointMeasure: third argument must be a node"},
        BadCall{"TwoFourthNotANode",
                "createTwoPointMeasure(1, " VA ", " T ", nil, " T ", 1, 1, 3, 3, 0, 0, 2, 2, 2, 2, 4, 4);",
                "createTwoPointMeasure: second argument must be a node"},
        BadCall{"TwoFifthNotANode",
                "createTwoPointMeasure(1, " VA ", " T ", " VA ", \"t\", 1, 1, 3, 3, 0, 0, 2, 2, 2, 2, 4, 4);",
                "createTwoPointMeasure: third argument must be a node"},
        BadCall{"TwoNoPane",
                "createTwoPointMeasure(4, " VA ", " T ", " VA ", " T ", 1, 1, 3, 3, 0, 0, 2, 2, 2, 2, 4, 4);",
                "Illegal pane number"},
        BadCall{"TwoSecondOffTheData",
                "createTwoPointMeasure(1, " VA ", " T ", " VB ", " T ", 1, 1, 3, 3, 0, 0, 2, 2, 2, 2, 4, 4);", ""},
        BadCall{"TwoTooFew", "createTwoPointMeasure(1, " VA ", " T ", " VA ", " T ", 1, 1, 3, 3, 0, 0, 2, 2, 2, 2, 4);",
                "?"},
        BadCall{"PrefsNoPane", "setMeasurePreferences(2, 23, \"2\", 0, 0, 0, 1);", "Illegal pane number"},
        BadCall{"PrefsTooFew", "setMeasurePreferences(1, 23, \"2\", 0, 0, 0);", "?"},
        BadCall{"PrefsPrecisionNotText", "setMeasurePreferences(1, 23, 2, 0, 0, 0, 1);", "?"}),
    sondrx::test::ByName{});

TEST_F(Measures, PreferencesFromAPlanAreCheckedBeforeTheyAreKept) {
  // The arguments after the pane are lock mode, precision, lock-out, x value, y value and snap.
  EXPECT_EQ(eval("setMeasurePreferences(1, 24, \"%n%n%n\", 0, 1.5, 7, 0);"), QILt());
  EXPECT_EQ(m().precision(), "2");
  EXPECT_EQ(m().lockMode(), 24);
  EXPECT_DOUBLE_EQ(m().lockX(), 1.5);
  EXPECT_EQ(m().snap(), 0);
  EXPECT_EQ(plot()->snapMode(), 1);
  EXPECT_EQ(eval("setMeasurePreferences(1, 99, \"5\", 1, 0, 0, 1);"), QILt());
  // 99 is no known mode, so 23 is kept instead, while the other values of the same call are still
  // taken.
  EXPECT_EQ(m().lockMode(), 23);
  EXPECT_EQ(m().precision(), "5");
  EXPECT_TRUE(m().lockOut());
  // Snap 1 sets the pane's snapMode to 0, the reverse of the first call.
  EXPECT_EQ(plot()->snapMode(), 0);
}

// ---- plans ----

TEST_F(Measures, APlanWritesMeasurementsAndReadsThemBackToTheSameRecords) {
  // A pair on the negative curve, shown on a log axis: the samples keep their sign.
  eval("pnlSetY1ScaleRange(1, 1, 1, 100000);");
  plot()->setY1ScaleType(1);
  list->layout(kit::Rect{0, 0, 800, 500});
  m().setPrecision("3");
  m().modeEvent(nullptr, 0);
  // Placed through the axis map, so the negative sample has to be found from where its magnitude
  // is drawn on the log axis.
  press(at(1, 1, -200));
  m().modeEvent(nullptr, 1);
  press(at(0, 3, 3));
  drag(at(1, 3, -400));
  release(at(1, 3, -400));
  ASSERT_EQ(m().count(), 3);
  EXPECT_FLOAT_EQ(m().at(0)->y(), -200.f);
  // The neighbour at x 0 is -100; a value read back from the log axis would have lost its sign.
  EXPECT_FLOAT_EQ(m().at(0)->point().ya, -100.f);
  // Quotes and a backslash, which the plan must escape for the label to come back unchanged.
  m().at(2)->display().labels[pnlMeasTitle] = "peak \"A\"\\n";
  m().at(2)->display().flags[pnlMeasTitle] = 1;
  std::vector<pnlMeasurePoint> before;
  std::vector<pnlMeasureDisplay> displays;
  for (int i = 0; i < m().count(); ++i) {
    // Copies, since the records are destroyed with the list below.
    before.push_back(m().at(i)->point());
    displays.push_back(m().at(i)->display());
  }
  std::string first = plan();
  EXPECT_NE(first.find("createOnePointMeasure(1, "), std::string::npos) << first;
  EXPECT_NE(first.find("createTwoPointMeasure(1, "), std::string::npos);
  EXPECT_NE(first.find("setMeasurePreferences(1, 23, \"3\", 0, "), std::string::npos);

  // Only the list is rebuilt. The data set and D0 stay, so the nodes in the plan can still be
  // found.
  list.reset();
  list = std::make_unique<pnlPaneList>();
  list->setPaneMetrics(pnlFixedMetrics(7, 14));
  std::istringstream in(first);
  // The plan is run line by line, which needs each line to be complete in itself; the error is
  // cleared each time so that a failure names its own line.
  for (std::string line; std::getline(in, line);) {
    QILclearError();
    eval(line);
    EXPECT_EQ(error(), "") << line;
  }
  list->layout(kit::Rect{0, 0, 800, 500});
  ASSERT_EQ(m().count(), 3);
  for (int i = 0; i < 3; ++i) {
    pnlMeasurePoint p = m().at(i)->point();
    // Exact equality, so the plan must carry enough digits to give back the same float.
    EXPECT_EQ(p.x, before[size_t(i)].x);
    EXPECT_EQ(p.y, before[size_t(i)].y);
    EXPECT_EQ(p.xa, before[size_t(i)].xa);
    EXPECT_EQ(p.ya, before[size_t(i)].ya);
    EXPECT_EQ(p.xb, before[size_t(i)].xb);
    EXPECT_EQ(p.yb, before[size_t(i)].yb);
    EXPECT_EQ(m().at(i)->display(), displays[size_t(i)]);
  }
  EXPECT_EQ(m().at(1)->partner(), m().at(2));
  EXPECT_EQ(m().precision(), "3");
  // Saving what was read gives the same text again, so nothing drifts from one save to the next.
  EXPECT_EQ(plan(), first);
}

TEST_F(Measures, APlanOfARecordThatCannotBeReadBackLeavesItOut) {
  auto r = std::make_unique<pnlMeasureItem>(&m());
  // The record takes its values from the pending point, whose y is NaN here. Adding it is allowed;
  // only the saving has to deal with it.
  m().setPending(pnlMeasurePoint{1, NAN, 0, 0, 2, 2, curve(0)});
  m().add(std::move(r));
  ASSERT_EQ(m().count(), 1);
  PlanStringWriter w;
  m().save(w);
  // The record is skipped without failing the writer, and the preferences are still written.
  EXPECT_TRUE(w.ok());
  EXPECT_EQ(w.text().find("createOnePointMeasure"), std::string::npos);
  EXPECT_NE(w.text().find("setMeasurePreferences"), std::string::npos);
}

}  // namespace
