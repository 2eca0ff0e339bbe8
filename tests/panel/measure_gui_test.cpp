// Measurements on a real (offscreen) window: a two-point measurement placed with the
// mouse through the kit's synthesised pointer input, snapped to the data points; the
// rubber band drawn exclusive-or into the backing image and gone again; the tracking timer
// and its readouts; the settings and label dialogs with their Apply and OK; and a picture
// of a pane with a one- and a two-point measurement (measure-review.png) for review.
#include <gtest/gtest.h>

#include <cmath>

#include "error/error.h"
#include "expr/builtins.h"
#include "general/pref.h"
#include "kit/app.h"
#include "kit/event.h"
#include "kit/resource.h"
#include "kit/testing.h"
#include "kit/window.h"
#include "panel/curve.h"
#include "panel/measure.h"
#include "panel/measure_dialog.h"
#include "panel/mode.h"
#include "panel/pane.h"
#include "panel/panelist.h"
#include "panel/panelistview.h"
#include "panel/title.h"
#include "panel/xyplot.h"
#include "panel_fixture.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/qil.h"

using namespace paneltest;

namespace {

// Runs measurements in a real window: SetUp loads the preferences, opens a data set with two
// curves, builds the pane list, its view and the window, and lets the kit lay them out; the tests
// then send pointer and key input to the view's item or work the dialogs. Screen points come from
// the axis maps of the live pane, so the events must be processed and the view flushed before a
// point is computed. Interpreter, preferences and label defaults are shared by the whole process,
// so each test sets them up afresh. The later dialog tests reuse this setup through a derived
// fixture.
struct MouseMeasure : ::testing::Test {
  Data data;
  std::unique_ptr<kit::Dialog> window;
  std::unique_ptr<pnlPaneList> list;
  std::unique_ptr<pnlPaneListView> view;
  XYPlot* p = nullptr;

  void SetUp() override {
    kit::test::app();
    // The directory is set first because the preferences are loaded by bare file name, and the
    // label defaults are read only once those are in.
    kit::ResourceFile::setDirectory(SONDRX_BIN_DIR);
    prefLoadDefaults("prefs.vr");
    pnlMeasureReadLabelPrefs();
    QILresetMachine();
    gdmRegisterBuiltins();
    exprDefineBuiltins();
    errDiscardMessages();
    QILsetVarFixnum("D0", 0);
    // A sine of 41 points and a falling line: points far enough apart to snap to.
    gdmtest::FakeSpec spec = transientOf({{"v(sin", 1}, {"v(ramp", 1}}, 1, 41);
    for (int i = 0; i < 41; ++i) {
      // 0.157 is close to pi / 20, so 41 points make about one full turn: point 10 sits at the
      // crest, point 20 near zero and point 30 at the trough.
      spec.signals[0].re[0][size_t(i)] = static_cast<float>(std::sin(i * 0.157));
      // Falls from 1 at point 0 through 0 at point 20 to -1 at point 40.
      spec.signals[1].re[0][size_t(i)] = 1.f - 0.05f * static_cast<float>(i);
    }
    data.open(spec, 0, 0);
    list = std::make_unique<pnlPaneList>();
    window = pnlPaneListView::makeWindow(800, 500);
    view = std::make_unique<pnlPaneListView>(*list, window->root());
    window->open();
    QILevalString("pnlAddPane();");
    QILevalString("pnlAddCurve(1, node(D0, \"A0\", \"v(sin\"), node(D0, \"A0\", \"TIME\"));");
    QILevalString("pnlAddCurve(1, node(D0, \"A0\", \"v(ramp\"), node(D0, \"A0\", \"TIME\"));");
    // Layout and the first drawing happen here; without them the drawing area would not be ready
    // for the mapping in at().
    kit::App::instance().processEvents();
    view->flush();
    p = list->plotAt(1);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use p unchecked.
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->selected());
    ASSERT_FALSE(p->drawingArea().empty());
  }
  void TearDown() override {
    // The view was built on the list and the window's root, so it goes before either of them.
    view.reset();
    list.reset();
    window.reset();
    errDiscardMessages();
  }
  // The view point of a data point of curve c (item coordinates).
  kit::Point at(int c, double x, double y) {
    pnlAxisMap xm, ym;
    // The maps give pixels within the pane; the pane's origin is added to get the item coordinates
    // that the input functions take.
    EXPECT_TRUE(p->curveMapping(p->curves().at(c), &xm, &ym, nullptr));
    return {p->rect().x + static_cast<int>(std::floor(xm.pixel(x))),
            p->rect().y + static_cast<int>(std::floor(ym.pixel(y)))};
  }
  // Narrowed to float as the samples are, so a snapped value can be compared for exact equality.
  double sinAt(int i) { return static_cast<float>(std::sin(i * 0.157)); }
  // Counts over the size of a and reads b at the same places, so both images must be equally
  // large.
  int differing(const kit::Image& a, const kit::Image& b) {
    int n = 0;
    for (int j = 0; j < a.height(); ++j)
      for (int i = 0; i < a.width(); ++i)
        if (!(a.pixel(i, j) == b.pixel(i, j))) ++n;
    return n;
  }
  pnlMeasure& m() { return p->measure(); }
};

TEST_F(MouseMeasure, ATwoPointMeasurementDraggedWithTheMouseSnapsToTheDataPoints) {
  kit::DrawingItem& item = *view->item();
  // Request 20 starts a two-point measurement: mode 2 waits for the first point, mode 3 for the
  // second. Request 19, used further down, asks for one point.
  list->modes().measureSelected(20);
  ASSERT_EQ(list->interactionMode(), 26);
  EXPECT_EQ(m().mode(), 2);
  EXPECT_TRUE(m().tracking());

  // Near (but not on) the sine's point 10, then its point 30.
  kit::Point a = at(0, 10, sinAt(10)), b = at(0, 30, sinAt(30));
  // A few pixels off the sample, so an exact x of 10 later on can only come from snapping.
  kit::test::move(item, {a.x + 2, a.y + 3});
  kit::test::press(item, {a.x + 2, a.y + 3});
  EXPECT_EQ(m().mode(), 3);
  const std::array<std::string, 4>& readouts = m().readouts();
  EXPECT_EQ(readouts[0], "TIME");
  // The x value 10 written with the default precision of two digits.
  EXPECT_EQ(readouts[1], "1.00e+01");
  EXPECT_EQ(readouts[2], "v(sin");
  view->flush();
  // Taken after a flush, so that pending drawing is already in it and the band is what the next
  // image adds.
  kit::Image before = item.image();
  // The last argument says that the button is held; without it this would be plain tracking, not a
  // drag.
  kit::test::move(item, {(a.x + b.x) / 2, (a.y + b.y) / 2}, true);
  kit::Image banded = item.image();
  EXPECT_GT(differing(before, banded), 50);  // the band is in the image, drawn outside a repaint
  kit::test::move(item, {b.x - 3, b.y + 2}, true);
  kit::test::release(item, {b.x - 3, b.y + 2});
  kit::App::instance().processEvents();

  EXPECT_EQ(list->interactionMode(), 0);
  EXPECT_EQ(m().mode(), 0);
  EXPECT_FALSE(m().tracking());
  ASSERT_EQ(m().count(), 2);
  pnlMeasureItem* first = m().at(0);
  pnlMeasureItem* second = m().at(1);
  EXPECT_EQ(first->partner(), second);
  EXPECT_EQ(first->curve(), p->curves().at(0));
  // Exact comparison: the record holds the sample itself, not the place of the pointer.
  EXPECT_EQ(first->x(), 10.f);
  EXPECT_EQ(first->y(), static_cast<float>(sinAt(10)));
  EXPECT_EQ(second->x(), 30.f);
  EXPECT_EQ(second->y(), static_cast<float>(sinAt(30)));
  EXPECT_EQ(second->findSweep(), 0);
  // Null pointers are allowed when only the presence of a band is asked for.
  EXPECT_FALSE(m().band(nullptr, nullptr));
}

TEST_F(MouseMeasure, TheRubberBandDrawnAgainVanishesAndEscapeTakesTheFirstPoint) {
  kit::DrawingItem& item = *view->item();
  list->modes().measureSelected(20);
  // A sample of the ramp: 1 - 0.05 * 5 = 0.75.
  kit::Point a = at(1, 5, 0.75);
  kit::test::press(item, a);
  ASSERT_EQ(m().count(), 1);
  m().stopTracking();  // no tick moves the tracking mark meanwhile
  view->flush();
  kit::Image before = item.image();
  kit::test::move(item, at(1, 20, 0), true);
  EXPECT_GT(differing(before, item.image()), 20);
  // Back where it started: the old band is drawn again, which removes it, and the new one
  // has no length.
  m().dragPoint(nullptr);
  // Exclusive-or drawing undoes itself when repeated, so not one pixel may differ. A single one
  // would mean that the band was erased along another line than it was drawn.
  EXPECT_EQ(differing(before, item.image()), 0);
  // Escape ends the placing and takes away the first point, which had been shown as a record of
  // its own.
  kit::test::key(item, kit::key::Escape);
  EXPECT_EQ(list->interactionMode(), 0);
  EXPECT_EQ(m().count(), 0);
}

TEST_F(MouseMeasure, TheTimerTracksThePointerBetweenEvents) {
  list->modes().measureSelected(19);
  kit::Point a = at(0, 20, sinAt(20));
  kit::test::move(*view->item(), {a.x + 1, a.y - 2});
  // Ticks every 0.1 s find the point under the pointer without a button.
  ASSERT_TRUE(kit::App::instance().processEventsUntil([&] { return m().pending().curve != nullptr; }, 3000));
  // Found with no button down; the press that follows then places this same point.
  EXPECT_EQ(m().pending().x, 20.f);
  kit::test::press(*view->item(), {a.x + 1, a.y - 2});
  ASSERT_EQ(m().count(), 1);
  EXPECT_EQ(m().at(0)->x(), 20.f);
  EXPECT_EQ(list->interactionMode(), 0);
}

TEST_F(MouseMeasure, AClickOnAMeasurementSelectsItInsteadOfThePane) {
  // The numbers are the measured point, then its neighbouring samples: (10, sin), (9, sin) and
  // (11, sin).
  ASSERT_EQ(QILevalString("createOnePointMeasure(1, node(D0, \"A0\", \"v(sin\"), node(D0, \"A0\", \"TIME\"), 10, " +
                          std::to_string(sinAt(10)) + ", 9, " + std::to_string(sinAt(9)) + ", 11, " +
                          std::to_string(sinAt(11)) + ");"),
            QILt())
      << QILerrorText();
  ASSERT_EQ(m().count(), 1);
  int x, y;
  ASSERT_TRUE(m().at(0)->devicePoint(&x, &y));
  // devicePoint answers in pane coordinates, so the pane's origin is added. Two pixels beside the
  // point still count as a hit.
  kit::test::click(*view->item(), {p->rect().x + x + 2, p->rect().y + y});
  EXPECT_TRUE(m().at(0)->selected());
  EXPECT_TRUE(p->selected());
}

TEST_F(MouseMeasure, APictureOfAOneAndATwoPointMeasurement) {
  // to_string keeps six decimals: the sample at 10 is about 0.9999997 and becomes "1.000000". The
  // call is still accepted, so samples are matched to the data with some tolerance.
  std::string s10 = std::to_string(sinAt(10)), s9 = std::to_string(sinAt(9)), s11 = std::to_string(sinAt(11));
  ASSERT_EQ(QILevalString("createOnePointMeasure(1, node(D0, \"A0\", \"v(sin\"), node(D0, \"A0\", \"TIME\"), 10, " +
                          s10 + ", 9, " + s9 + ", 11, " + s11 + ");"),
            QILt());
  // The ramp around point 25: -0.25 there, -0.2 before it and -0.3 after it.
  std::string r25 = std::to_string(1.f - 0.05f * 25), r24 = std::to_string(1.f - 0.05f * 24),
              r26 = std::to_string(1.f - 0.05f * 26), s30 = std::to_string(sinAt(30)), s29 = std::to_string(sinAt(29)),
              s31 = std::to_string(sinAt(31));
  // The arguments run in pairs: first point, second point, the samples before each of them, then
  // the samples after each.
  ASSERT_EQ(
      QILevalString("createTwoPointMeasure(1, node(D0, \"A0\", \"v(ramp\"), node(D0, \"A0\", \"TIME\"), "
                    "node(D0, \"A0\", \"v(sin\"), node(D0, \"A0\", \"TIME\"), 25, " +
                    r25 + ", 30, " + s30 + ", 24, " + r24 + ", 29, " + s29 + ", 26, " + r26 + ", 31, " + s31 + ");"),
      QILt())
      << QILerrorText();
  // One record for the single point and two for the pair.
  ASSERT_EQ(m().count(), 3);
  m().at(0)->display().flags[pnlMeasTitle] = 1;
  m().at(0)->setSelected(true);
  // Flags changed directly on a record do not show by themselves here; the pane is redrawn and
  // flushed before the picture is taken.
  p->redraw(0);
  view->flush();
  kit::Image img = view->item()->image();
  // The boxes are drawn: their faces are in the picture.
  for (int i : {0, 2}) {
    // Only records 0 and 2 are checked, since record 1 starts the pair and the box belongs to the
    // second record.
    kit::Rect box = m().at(i)->boxRect();
    ASSERT_FALSE(box.empty());
    kit::Color c = img.pixel(p->rect().x + box.x + box.width / 2, p->rect().y + box.y + 2);
    EXPECT_FALSE(c.sameRgb(p->background())) << i;
  }
  EXPECT_TRUE(kit::test::renderToPng(*window, "measure-review.png"));
}

// ---- the dialogs ----

struct MeasureDialogs : MouseMeasure {
  // Null when the name is missing or belongs to another kind of item.
  kit::RadioItem* radio(kit::Dialog* d, const char* name) {
    return dynamic_cast<kit::RadioItem*>(kit::findItemByName(d, name));
  }
  // A failed ASSERT in a helper leaves only the helper; the calling test goes on.
  void press(kit::Dialog* d, const char* button) {
    auto* b = dynamic_cast<kit::Button*>(kit::findItemByName(d, button));
    ASSERT_NE(b, nullptr) << button;
    b->press();
  }
  void choose(kit::Dialog* d, const char* name) {
    kit::RadioItem* r = radio(d, name);
    ASSERT_NE(r, nullptr) << name;
    // A real click rather than setChecked, so the dialog reacts as it does to a user and applies
    // the choice.
    kit::test::click(*r, {4, r->rect().height / 2});
  }
  void type(kit::Dialog* d, const char* name, const std::string& text) {
    auto* t = dynamic_cast<kit::TextItem*>(kit::findItemByName(d, name));
    ASSERT_NE(t, nullptr) << name;
    t->setText(text);
  }
};

TEST_F(MeasureDialogs, ThePanesSettingsApplyAndAnXValueWithASuffix) {
  pnlMeasureConfig* c = m().config();
  ASSERT_NE(c, nullptr);
  c->attach(p);
  kit::Dialog* d = c->dialog();
  ASSERT_TRUE(d->isOpen());
  EXPECT_EQ(d->title(), p->title().text());
  // The value is typed before the lock is chosen, because choosing applies the dialog at once.
  // With the suffix, 1.5m reads as 0.0015.
  type(d, "XVal", "1.5m");
  choose(d, "LockXVal");  // a change of choice applies at once
  EXPECT_EQ(m().lockMode(), 24);
  EXPECT_DOUBLE_EQ(m().lockX(), 0.0015);
  choose(d, "snapAll");
  // The two numbers run opposite ways: snap 0 in the measurement goes with snapMode 1 in the pane.
  EXPECT_EQ(m().snap(), 0);
  EXPECT_EQ(p->snapMode(), 1);
  // setChecked applies nothing, so the precision stays at 2 until Apply. The old choice is cleared
  // by hand.
  radio(d, "4")->setChecked(true);
  radio(d, "2")->setChecked(false);
  EXPECT_EQ(m().precision(), "2");
  press(d, "Apply");
  EXPECT_EQ(m().precision(), "4");
  EXPECT_TRUE(d->isOpen());
  // A value that does not read keeps the lock as it was.
  type(d, "YVal", "1.5q");
  radio(d, "LockXVal")->setChecked(false);
  radio(d, "LockYVal")->setChecked(true);
  // Emptied so that the message popped below is the one raised by OK.
  errDiscardMessages();
  press(d, "OK");
  EXPECT_FALSE(d->isOpen());
  std::optional<ErrMessage> msg = errPopMessage();
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->text, "Syntax error on Y Lock Value.");
  // The refusal covers the whole lock: neither the mode nor the value moved, although the dialog
  // closed.
  EXPECT_EQ(m().lockMode(), 24);
  EXPECT_DOUBLE_EQ(m().lockX(), 0.0015);
}

TEST_F(MeasureDialogs, TheSettingsDialogFollowsThePaneAndThePlanSettings) {
  pnlMeasureConfig* c = m().config();
  ASSERT_NE(c, nullptr);
  c->attach(p);
  // The dialog was opened before the title changed, so it must follow the pane while open.
  QILevalString("pnlSetTitle(1, \"Ringing\");");
  EXPECT_EQ(c->dialog()->title(), "Ringing");
  ASSERT_EQ(QILevalString("setMeasurePreferences(1, 22, \"3\", 0, 0, 2.5, 0);"), QILt());
  kit::Dialog* d = c->dialog();
  EXPECT_TRUE(radio(d, "snapAll")->checked());
  EXPECT_FALSE(radio(d, "snapDataPoint")->checked());
  EXPECT_TRUE(radio(d, "LockY")->checked());
  EXPECT_TRUE(radio(d, "3")->checked());
  EXPECT_EQ(p->snapMode(), 1);
  auto* y = dynamic_cast<kit::TextItem*>(kit::findItemByName(d, "YVal"));
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->text(), "0");
}

TEST_F(MeasureDialogs, TheSharedSettingsActOnEveryPane) {
  QILevalString("pnlAddPane();");
  QILevalString("pnlAddCurve(2, node(D0, \"A0\", \"v(sin\"), node(D0, \"A0\", \"TIME\"));");
  pnlMeasureOpenPrefsDialog(list.get());
  kit::Dialog* d = pnlMeasurePrefsDialog();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->isOpen());
  // Reaches both panes straight away, while the precision set below waits for OK.
  choose(d, "LockX");
  EXPECT_EQ(list->plotAt(1)->measure().lockMode(), 21);
  EXPECT_EQ(list->plotAt(2)->measure().lockMode(), 21);
  radio(d, "6")->setChecked(true);
  press(d, "OK");
  EXPECT_FALSE(d->isOpen());
  EXPECT_EQ(list->plotAt(1)->measure().precision(), "6");
  EXPECT_EQ(list->plotAt(2)->measure().precision(), "6");
}

TEST_F(MeasureDialogs, LabelApplyChangesTheSelectedAndOKAlsoTheDefaults) {
  QILevalString(
      "createOnePointMeasure(1, node(D0, \"A0\", \"v(ramp\"), node(D0, \"A0\", \"TIME\"), 1, 0.95, 0, 1, 2, "
      "0.9);");
  QILevalString(
      "createOnePointMeasure(1, node(D0, \"A0\", \"v(ramp\"), node(D0, \"A0\", \"TIME\"), 3, 0.85, 2, 0.9, "
      "4, 0.8);");
  ASSERT_EQ(m().count(), 2);
  m().at(1)->setSelected(true);
  // A copy, used to show that Apply leaves the defaults alone and to put them back at the end.
  pnlMeasureDisplay before = pnlMeasureLabelDefaults();
  pnlMeasureOpenLabelDialog(list.get());
  kit::Dialog* d = pnlMeasureLabelDialog();
  ASSERT_NE(d, nullptr);
  type(d, "LabelEndY", "V");
  dynamic_cast<kit::CheckItem*>(kit::findItemByName(d, "DisplayTitle"))->setChecked(true);
  // Set by hand, so the other two orientations must be cleared to leave SE as the one choice.
  radio(d, "DisplaySE")->setChecked(true);
  radio(d, "DisplayNE")->setChecked(false);
  radio(d, "DisplayNW")->setChecked(false);
  press(d, "Apply");
  EXPECT_EQ(m().at(1)->display().labels[pnlMeasEndY], "V");
  EXPECT_EQ(m().at(1)->display().orientation, pnlMeasSE);
  EXPECT_EQ(m().at(1)->display().flags[pnlMeasTitle], 1);
  EXPECT_EQ(m().at(0)->display().labels[pnlMeasEndY], before.labels[pnlMeasEndY]);
  // New measurements keep the old defaults until OK.
  EXPECT_EQ(pnlMeasureLabelDefaults(), before);
  press(d, "OK");
  EXPECT_FALSE(d->isOpen());
  EXPECT_EQ(pnlMeasureLabelDefaults().labels[pnlMeasEndY], "V");
  EXPECT_EQ(pnlMeasureLabelDefaults().orientation, pnlMeasSE);
  EXPECT_EQ(prefGetString("measureEndY"), "V");
  EXPECT_EQ(prefGetString("measureOrient"), "SE");
  // The defaults and the stored preferences outlive the test; left changed, they would give later
  // measurements SE boxes and the label "V".
  pnlMeasureLabelDefaults() = before;
  pnlMeasureWriteLabelPrefs();
}

}  // namespace
