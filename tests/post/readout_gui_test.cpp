// The post window's readouts of the point being measured, on the offscreen platform with
// the demo design: the row of "TachoXLabel", "TachoXData", "TachoY1Label" and "TachoY1Data"
// is hidden until measuring or the anchor cursor starts, shows what the tracking found
// (the pointer moved through the kit's synthesised input, the tracking stepped by the test),
// and hides when measuring or the anchor cursor ends; the measure precision changes the
// digits of the readouts and of the anchor readouts on the plot, from the settings dialog
// and from a plan read back; a precision that is not one or two digits is never a format.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "design/design.h"
#include "drag/dnd.h"
#include "drag/dndkit.h"
#include "error/error.h"
#include "expr/builtins.h"
#include "general/pref.h"
#include "kit/app.h"
#include "kit/event.h"
#include "kit/recording_port.h"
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
#include "panel/panelwindow.h"
#include "panel/printpanes.h"
#include "panel/xyplot.h"
#include "plan/plan.h"
#include "post/postwin.h"
#include "post/toplevel.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/journal/journal.h"
#include "qil/qil.h"

namespace fs = std::filesystem;

namespace {

// The four readouts of the row. shown() counts over this list, so 4 means the whole row is visible
// and 0 that it is hidden.
const char* const kItems[] = {pnlReadoutXLabel, pnlReadoutXData, pnlReadoutY1Label, pnlReadoutY1Data};

// Each test starts with the demo design open and one curve plotted on a selected pane 1, so it can
// go straight to measuring.
struct Readouts : ::testing::Test {
  fs::path dir;
  std::unique_ptr<drag::DndManager> dnd;
  TopLevel* top = nullptr;

  void SetUp() override {
    kit::test::app();
    kit::ResourceFile::setDirectory(SONDRX_BIN_DIR);
    prefLoadDefaults("prefs.vr");
    prefLoadDefaults("design.vr");
    prefLoadDefaults("panel.vr");
    QILresetMachine();
    QILregisterJournalBuiltins();
    gdmRegisterBuiltins();
    designRegisterBuiltins();
    exprDefineBuiltins();
    pnlRegisterWindowBuiltins();
    planDefineBuiltins();
    postDefineBuiltins();
    // The prefix and the process id keep this directory apart from those of other test programs
    // and other runs.
    dir = fs::temp_directory_path() / ("readout_gui_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(fs::path(SONDRX_SOURCE_DIR) / "examples/demo", dir / "demo", fs::copy_options::recursive);
    dnd = drag::dndCreateManager();
    top = topLevelCreate();
    ASSERT_EQ(top->openPost(), 1);
    top->showPost();
    kit::App::instance().processEvents();
    ASSERT_EQ(eval("designOpen(\"" + (dir / "demo/amp.sp").string() + "\");"), QILt()) << QILerrorText();
    kit::App::instance().processEvents();
    eval("pnlAddCurve(1, node(D0, \"A0\", \"v(out\"), node(D0, \"A0\", \"TIME\"));");
    // The result of plotting is not looked at, so the error text is what shows whether it worked;
    // eval cleared it beforehand.
    ASSERT_EQ(QILerrorText(), nullptr) << QILerrorText();
    settle();
    ASSERT_NE(plot(), nullptr);
    ASSERT_EQ(plot()->curves().count(), 1);
    // The tests choose their commands from the menus without clicking a pane first, so the
    // selection has to be in place here.
    ASSERT_TRUE(plot()->selected());
    errDiscardMessages();
  }
  void TearDown() override {
    kit::test::answerNotices(nullptr);
    // The windows are destroyed before the drag manager that was created ahead of them.
    topLevelDestroy();
    dnd.reset();
    pnlPrintShutdown();
    designMgrCloseAll();
    errDiscardMessages();
    fs::remove_all(dir);
  }

  PostWindow& post() { return *top->post(); }
  pnlPaneList& list() { return post().paneList(); }
  // Looked up afresh on each call, so a test that reads a plan back does not hold on to a pane
  // from before.
  XYPlot* plot() { return list().plotAt(1); }
  kit::DrawingItem& view() { return *post().paneListView().item(); }
  QILobject* eval(const std::string& t) {
    QILclearError();
    return QILevalString(t);
  }
  // Events come first because they can change the layout and ask for drawing; the flush then
  // carries that drawing out. Rectangles and pixels are reliable only after both.
  void settle() {
    kit::App::instance().processEvents();
    post().paneListView().flush();
  }
  kit::Item* item(const char* name) { return kit::findItemByName(&post().dialog(), name); }
  std::string text(const char* name) { return pnlReadoutText(&list(), name); }
  // How many of the four are shown.
  int shown() {
    int n = 0;
    // The item is used without a null check; the first test asserts that all four names are found.
    for (const char* name : kItems) n += item(name)->shown() ? 1 : 0;
    return n;
  }
  void choose(const std::string& command) {
    kit::MenuBar* bar = post().dialog().menuBar();
    for (const auto& m : bar->menus())
      if (kit::MenuEntry* e = m->findEntry(command)) {
        e->choose();
        kit::App::instance().processEvents();
        return;
      }
    FAIL() << command;
  }
  // A point of the drawing area (fractions of its width and height) in the view's coordinates.
  kit::Point inArea(double fx, double fy) {
    XYPlot* p = plot();
    kit::Rect a = p->drawingArea();
    return {p->rect().x + a.x + static_cast<int>(a.width * fx), p->rect().y + a.y + static_cast<int>(a.height * fy)};
  }
  // The pointer moved there, then one tracking step.
  void trackAt(kit::Point at) {
    kit::test::move(view(), at);
    plot()->measure().trackPointer();
  }
  // Exponent form with `digits` digits after the point.
  static bool hasDigits(const std::string& t, int digits) {
    return std::regex_match(t, std::regex("-?[0-9]\\.[0-9]{" + std::to_string(digits) + "}e[+-][0-9]{2,3}"));
  }
  // What the anchor readout at x prints on the plot.
  std::string anchorReadout(double x) {
    kit::RecordingPort rec;
    plot()->drawReadout(rec, plot()->anchorKind(), x, -1, 0, 0, false);
    return rec.text();
  }
  // Undoes the axis mapping for the pixel in the middle of the area. With offset 50 and scale 100,
  // pixel 350 gives 3; on an axis of type 1 the mapped value is a power of ten, so the result is
  // 1000.
  double middleX() {
    pnlAxisMap xm;
    // An expectation and not an assertion, because a gtest assertion cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(plot()->curveMapping(plot()->curves().at(0), &xm, nullptr, nullptr));
    kit::Rect a = plot()->drawingArea();
    double v = (a.x + a.width / 2 - xm.offset) / xm.scale;
    return xm.type == 1 ? std::pow(10.0, v) : v;
  }
};

TEST_F(Readouts, HiddenUntilMeasuringTheyShowTheTrackedPointAndGoWithThePlacement) {
  for (const char* name : kItems) ASSERT_NE(item(name), nullptr) << name;
  EXPECT_EQ(shown(), 0);
  // Taken while the row is hidden, to be compared once it is shown.
  const kit::Rect paneBefore = plot()->rect();

  choose("postMeasurePt");
  ASSERT_EQ(list().interactionMode(), 26);
  EXPECT_EQ(shown(), 4);
  // A layout change still waiting would go unnoticed, so events and drawing are finished before
  // the rectangles are compared.
  settle();
  // The row keeps its height: showing the readouts moves no pane.
  EXPECT_EQ(plot()->rect(), paneBefore);

  kit::Point at = inArea(0.2, 0.9);
  trackAt(at);
  // A copy of the point found but not yet placed. It is kept because the next tracking step
  // replaces the pending one.
  const pnlMeasurePoint found = plot()->measure().pending();
  ASSERT_NE(found.curve, nullptr);
  EXPECT_EQ(text(pnlReadoutXLabel), "TIME");
  EXPECT_EQ(text(pnlReadoutY1Label), "v(out");
  // The readout is compared with the same formatting function at the starting precision of 2; the
  // digit check below then tests the form independently.
  EXPECT_EQ(text(pnlReadoutXData), pnlMeasureFormat(found.x, "2"));
  EXPECT_EQ(text(pnlReadoutY1Data), pnlMeasureFormat(found.y, "2"));
  EXPECT_TRUE(hasDigits(text(pnlReadoutXData), 2)) << text(pnlReadoutXData);

  // Another point: the texts follow.
  trackAt(inArea(0.8, 0.95));
  EXPECT_EQ(text(pnlReadoutXData), pnlMeasureFormat(plot()->measure().pending().x, "2"));
  // The time must differ from the first point's, or a readout that never changed would pass.
  EXPECT_NE(text(pnlReadoutXData), pnlMeasureFormat(found.x, "2"));

  // Placing the measurement ends measuring: the readouts hide, and shown again later they
  // do not offer these values.
  kit::test::press(view(), inArea(0.8, 0.95));
  kit::test::release(view(), inArea(0.8, 0.95));
  kit::App::instance().processEvents();
  EXPECT_EQ(list().interactionMode(), 0);
  EXPECT_EQ(plot()->measure().count(), 1);
  EXPECT_EQ(shown(), 0);
  for (const char* name : kItems) EXPECT_EQ(text(name), "") << name;
}

TEST_F(Readouts, ALongerTextLaysTheItemOutAgain) {
  choose("postMeasurePt");
  settle();
  kit::Item* data = item(pnlReadoutXData);
  // Longer than any number the readouts print, so the item cannot hold it at its present width.
  const std::string wide = "-1.234567890123456789e+100 and a good deal more";
  ASSERT_TRUE(pnlSetReadout(&list(), pnlReadoutXData, wide));
  settle();
  EXPECT_EQ(data->title(), wide);
  EXPECT_GE(data->rect().width, static_cast<int>(data->determinedFont().textWidth(wide)));
  // Its neighbour moved right to make room.
  EXPECT_GE(item(pnlReadoutY1Label)->rect().x, data->rect().right());
  // An unknown name is reported by the return value and changes nothing.
  EXPECT_FALSE(pnlSetReadout(&list(), "NoSuchReadout", "x"));
}

TEST_F(Readouts, AZoomModeOrEscapeEndsMeasuringAndHidesThem) {
  choose("postMeasurePtToPt");
  ASSERT_EQ(shown(), 4);
  // Starting a zoom mode has to stop the tracking as well as replace the mode number; otherwise
  // the hidden readouts would still be fed.
  choose("postZoomInX");
  EXPECT_EQ(list().interactionMode(), 1);
  EXPECT_FALSE(plot()->measure().tracking());
  EXPECT_EQ(shown(), 0);

  // Leaves the zoom mode, so that the second half starts with no mode active and tests Escape
  // alone.
  list().zoomSelected(0);
  choose("postMeasurePt");
  ASSERT_EQ(shown(), 4);
  kit::test::key(view(), kit::key::Escape);
  EXPECT_EQ(list().interactionMode(), 0);
  EXPECT_EQ(shown(), 0);
}

// Mode 28 waits for the first anchor and 29 for the second. The press places the first and the
// release the second, and the readouts stay up through both modes.
TEST_F(Readouts, TheAnchorCursorShowsThemUntilItsSecondAnchorIsPlaced) {
  choose("postAnchorCursor");
  ASSERT_EQ(list().interactionMode(), 28);
  EXPECT_EQ(shown(), 4);
  pnlModeMachine& m = list().modes();
  kit::Point a = inArea(0.3, 0.5), b = inArea(0.7, 0.5);
  // The tick moves the cursor to the point before the press, so that the anchor has a position to
  // be placed at.
  m.tick(a.x, a.y);
  kit::test::press(view(), a);
  EXPECT_EQ(list().interactionMode(), 29);
  EXPECT_EQ(shown(), 4);
  m.tick(b.x, b.y);
  kit::test::release(view(), b);
  EXPECT_EQ(list().interactionMode(), 0);
  EXPECT_GE(m.anchorBKind(), 0);
  EXPECT_EQ(shown(), 0);

  // Escape while armed ends it too.
  choose("postAnchorCursor");
  ASSERT_EQ(shown(), 4);
  kit::test::key(view(), kit::key::Escape);
  EXPECT_EQ(list().interactionMode(), 0);
  EXPECT_EQ(shown(), 0);
}

TEST_F(Readouts, APrecisionOfTwoThenFiveChangesTheDigitsPrinted) {
  const double x = middleX();
  choose("postMeasurePt");
  kit::Point at = inArea(0.5, 0.5);
  trackAt(at);
  EXPECT_TRUE(hasDigits(text(pnlReadoutXData), 2)) << text(pnlReadoutXData);
  // One more than the precision: the anchor readout counts significant digits, so the digit before
  // the point is added to the 2 after it.
  EXPECT_EQ(plot()->readoutDigits(), 3);
  char want[64];
  const std::string kind = plot()->curves().at(0)->independent()->kindName();
  // The closing quote is part of the expected text and pins the end of the number: with 3 digits
  // 1.23 matches, while 1.234 does not.
  std::snprintf(want, sizeof want, "%s=%0.*g\"", kind.c_str(), 3, x);
  EXPECT_NE(anchorReadout(x).find(want), std::string::npos) << anchorReadout(x);

  // The shared settings dialog, Apply: every readout prints the new digits.
  pnlMeasureOpenPrefsDialog(&list());
  kit::Dialog* d = pnlMeasurePrefsDialog();
  ASSERT_NE(d, nullptr);
  // The other choices are switched off one by one, so that exactly one is on when the dialog reads
  // them.
  for (const char* b : {"1", "2", "3", "4", "6"})
    dynamic_cast<kit::RadioItem*>(kit::findItemByName(d, b))->setChecked(false);
  dynamic_cast<kit::RadioItem*>(kit::findItemByName(d, "5"))->setChecked(true);
  dynamic_cast<kit::Button*>(kit::findItemByName(d, "Apply"))->press();
  EXPECT_EQ(plot()->measure().precision(), "5");
  // The pointer has not moved; another tracking step prints the same point again with the new
  // precision.
  plot()->measure().trackPointer();
  EXPECT_TRUE(hasDigits(text(pnlReadoutXData), 5)) << text(pnlReadoutXData);
  EXPECT_TRUE(hasDigits(text(pnlReadoutY1Data), 5)) << text(pnlReadoutY1Data);
  EXPECT_EQ(plot()->readoutDigits(), 6);
  std::snprintf(want, sizeof want, "%s=%0.*g\"", kind.c_str(), 6, x);
  EXPECT_NE(anchorReadout(x).find(want), std::string::npos) << anchorReadout(x);

  // The pane's own settings dialog, OK.
  pnlMeasureConfig* own = plot()->measure().config();
  ASSERT_NE(own, nullptr);
  // The pane's own dialog is tied to this plot first, so that its OK changes the precision of this
  // pane.
  own->attach(plot());
  kit::Dialog* pd = own->dialog();
  for (const char* b : {"1", "2", "3", "5", "6"})
    dynamic_cast<kit::RadioItem*>(kit::findItemByName(pd, b))->setChecked(false);
  dynamic_cast<kit::RadioItem*>(kit::findItemByName(pd, "4"))->setChecked(true);
  dynamic_cast<kit::Button*>(kit::findItemByName(pd, "OK"))->press();
  plot()->measure().trackPointer();
  EXPECT_TRUE(hasDigits(text(pnlReadoutXData), 4)) << text(pnlReadoutXData);
  EXPECT_EQ(plot()->readoutDigits(), 5);

  // And back to two from a script.
  ASSERT_EQ(eval("setMeasurePreferences(1, 23, \"2\", 0, 0, 0, 1);"), QILt());
  plot()->measure().trackPointer();
  EXPECT_TRUE(hasDigits(text(pnlReadoutXData), 2)) << text(pnlReadoutXData);
  EXPECT_EQ(plot()->readoutDigits(), 3);
}

// The cursor is drawn by exclusive-or, so drawing the same thing twice restores the pixels. If the
// text were erased with the new number of digits, the differing characters would stay on the
// screen.
TEST_F(Readouts, TheCrossHairDrawnBeforeAPrecisionChangeIsErasedWithItsOwnDigits) {
  settle();
  kit::DrawingItem& v = view();
  // A copy of the pixels before any cursor is drawn, taken after settle() so that no ordinary
  // drawing is outstanding.
  const kit::Image before = v.image();
  choose("postAnchorCursor");
  pnlModeMachine& m = list().modes();
  kit::Point a = inArea(0.3, 0.5), b = inArea(0.6, 0.5);
  m.tick(a.x, a.y);
  ASSERT_GE(m.cursorKind(), 0);
  // No event is processed from here on: the images hold only what was drawn exclusive-or.
  plot()->measure().setPrecision("5");
  // This step erases the cursor at the first point, which was drawn with the old precision, and
  // draws it at the second with the new one. The escape then has to erase that one.
  m.tick(b.x, b.y);
  ASSERT_TRUE(m.escape());
  ASSERT_EQ(m.cursorKind(), -1);
  int differing = 0;
  const kit::Image after = v.image();
  for (int j = 0; j < after.height(); ++j)
    for (int i = 0; i < after.width(); ++i) differing += after.pixel(i, j) == before.pixel(i, j) ? 0 : 1;
  // A single pixel left over is a failure, since the later image has to equal the earlier one
  // exactly.
  EXPECT_EQ(differing, 0);
}

TEST_F(Readouts, APlansPrecisionReadBackIsTheOnePrinted) {
  ASSERT_EQ(eval("setMeasurePreferences(1, 23, \"5\", 0, 0, 0, 1);"), QILt());
  ASSERT_EQ(eval("planSave(\"digits\");"), QILt()) << QILerrorText();
  // A different value is set between saving and opening, so the 5 found afterwards can only have
  // come from the plan.
  ASSERT_EQ(eval("setMeasurePreferences(1, 23, \"1\", 0, 0, 0, 1);"), QILt());
  ASSERT_EQ(eval("planOpen(\"digits\");"), QILt()) << QILerrorText();
  settle();
  ASSERT_NE(plot(), nullptr);
  EXPECT_EQ(plot()->measure().precision(), "5");
  EXPECT_EQ(plot()->readoutDigits(), 6);
  // Selected explicitly, because reading the plan back may not leave the pane selected and
  // measuring is started from the menu.
  list().selectPane(1);
  choose("postMeasurePt");
  ASSERT_EQ(list().interactionMode(), 26);
  trackAt(inArea(0.4, 0.5));
  EXPECT_TRUE(hasDigits(text(pnlReadoutXData), 5)) << text(pnlReadoutXData);
}

TEST_F(Readouts, APrecisionOtherThanOneOrTwoDigitsIsRefused) {
  choose("postMeasurePt");
  kit::Point at = inArea(0.5, 0.5);
  // Empty, too long, printf conversions, a sign, a trailing letter and a leading space: a text
  // that is not made of one or two digits must not reach a format string.
  for (const char* bad : {"", "123", "%s%s%s%s", "%n", "-1", "2x", " 3"}) {
    // Set to 4 before each bad value, so that the 2 found afterwards shows a fall back to the
    // starting precision and not the old value being kept.
    ASSERT_EQ(eval("setMeasurePreferences(1, 23, \"4\", 0, 0, 0, 1);"), QILt());
    ASSERT_EQ(eval(std::string("setMeasurePreferences(1, 23, \"") + bad + "\", 0, 0, 0, 1);"), QILt()) << bad;
    EXPECT_EQ(plot()->measure().precision(), "2") << bad;
    trackAt(at);
    EXPECT_TRUE(hasDigits(text(pnlReadoutXData), 2)) << bad << ": " << text(pnlReadoutXData);
    EXPECT_EQ(plot()->readoutDigits(), 3) << bad;
  }
}

TEST_F(Readouts, APictureOfThePostWindowWhileMeasuring) {
  // A fixed size keeps the picture independent of the window's default dimensions.
  post().dialog().resize(kit::Size{900, 600});
  settle();
  choose("postMeasurePtToPt");
  trackAt(inArea(0.45, 0.6));
  settle();
  // Kept outside the scratch directory, which TearDown removes, so that the picture can be looked
  // at afterwards.
  const std::string png = (fs::path(SONDRX_BIN_DIR).parent_path() / "post-window-readouts.png").string();
  ASSERT_TRUE(post().dialog().renderToPng(png));
  EXPECT_GT(fs::file_size(png), 10000u);
}

}  // namespace
