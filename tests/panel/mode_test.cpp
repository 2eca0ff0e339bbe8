// The interaction mode machine over a recording host: refusals with their messages, the
// cursors, measuring, and the anchor cursor driven by injected timer ticks.
#include "panel/mode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "error/error.h"

namespace {

// Records each action the mode machine asks for as one log line, so a test can compare the whole
// sequence, order included. The const queries log nothing and, apart from nearAnchor, answer from
// fields a test sets beforehand. Machine must point at the mode machine before the first tick,
// because drawCursor calls back through it.
struct Host : pnlModeHost {
  bool selected = true, selectedCurves = true, currentCurves = true, measurable = true;
  int panes = 1;
  std::vector<std::string> log;
  // The sweep position a tick turns the pointer into: x / 10.
  pnlModeMachine* machine = nullptr;

  bool anySelected() const override { return selected; }
  bool selectedHaveCurves() const override { return selectedCurves; }
  bool currentHasCurves() const override { return currentCurves; }
  int paneCount() const override { return panes; }
  void setCursor(const std::string& n) override { log.push_back("cursor " + (n.empty() ? "default" : n)); }
  bool startMeasure(bool two) override {
    log.push_back(two ? "measure 2" : "measure 1");
    return measurable;
  }
  void cancelMeasures() override { log.push_back("cancel"); }
  void measureEscape() override { log.push_back("measure escape"); }
  void startMeasureTracking() override { log.push_back("track"); }
  void stopMeasureTracking() override { log.push_back("untrack"); }
  void showReadouts() override { log.push_back("readouts"); }
  void hideReadouts() override { log.push_back("no readouts"); }
  void startAnchorTimer() override { log.push_back("timer"); }
  void stopAnchorTimer() override { log.push_back("no timer"); }
  void refreshAll() override { log.push_back("refresh"); }
  void beep() override { log.push_back("beep"); }
  // The pointer maps to a value as x / 10, so near means less than 5 pixels away: x 71 gives 7.1,
  // which is near an anchor at 7, while x 75 would already be too far.
  bool nearAnchor(int x, int, int, double value) const override { return std::abs(x / 10.0 - value) < 0.5; }
  // Reports the sweep back into the machine while its tick is still running, always on kind 1.
  // This is why a tick that moves the cross-hair logs its "tick other" line before the "move"
  // line.
  void drawCursor(int x, int, int otherKind, double) override {
    log.push_back("tick other " + std::to_string(otherKind));
    machine->setCursorSweep(1, x / 10.0, otherKind, 0);
  }
  // Only the two kinds reach the log; the values are dropped, so tests read positions from the
  // machine's anchor accessors instead.
  void moveCursor(int fromKind, double, int kind, double, int, double) override {
    log.push_back("move " + std::to_string(fromKind) + ">" + std::to_string(kind));
  }
};

struct Modes : ::testing::Test {
  Host host;
  // Declared after host, so the host exists before the machine is built on it and is destroyed
  // after it.
  pnlModeMachine m{host};
  // The message queue lives outside the fixture, so leftovers from an earlier test are dropped
  // here before they can show up in messages().
  void SetUp() override {
    errDiscardMessages();
    host.machine = &m;
  }
  void TearDown() override { errDiscardMessages(); }
  // Pops the queue until it is empty, so a second call in the same test returns just what was
  // reported in between. The number in parentheses is the message's severity.
  std::vector<std::string> messages() {
    std::vector<std::string> t;
    while (auto e = errPopMessage()) t.push_back(e->text + " (" + std::to_string(static_cast<int>(e->severity)) + ")");
    return t;
  }
  // Hands over the log and leaves it empty, so each expectation covers the calls since the
  // previous take().
  std::vector<std::string> take() { return std::exchange(host.log, {}); }
};

struct Refusal {
  const char* name;
  int mode;
  bool selected, selectedCurves, currentCurves;
  const char* message;
};
struct ModeRefusals : Modes, ::testing::WithParamInterface<Refusal> {};

// The empty log shows that a refusal happens before any cursor call, and the one-element list that
// it reports exactly one message.
TEST_P(ModeRefusals, KeepTheModeAndTheCursor) {
  const Refusal& r = GetParam();
  host.selected = r.selected;
  host.selectedCurves = r.selectedCurves;
  host.currentCurves = r.currentCurves;
  m.zoomSelected(r.mode);
  EXPECT_EQ(m.mode(), 0);
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(messages(), std::vector<std::string>{r.message});
}

// The first row lacks both a selection and curves, yet expects the selection message, so that
// check comes first. The last row has selected panes with curves and fails on the current pane
// alone, so mode 12 depends on the current pane where mode 6 depends on the selected ones.
INSTANTIATE_TEST_SUITE_P(Table, ModeRefusals,
                         ::testing::Values(Refusal{"GlobalWithoutSelection", 1, false, false, true,
                                                   "Please first select a panel to be zoomed. (1)"},
                                           Refusal{"GlobalOnEmptyPanes", 6, true, false, true,
                                                   "There are no curves on which to zoom. (2)"},
                                           Refusal{"LocalOnAnEmptyCurrentPane", 12, true, true, false,
                                                   "There are no curves on which to zoom. (2)"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Modes, EachZoomModeSetsItsCursorAndTheSameModeTwiceChangesNothing) {
  m.zoomSelected(3);
  EXPECT_EQ(m.mode(), 3);
  EXPECT_EQ(take(), std::vector<std::string>{"cursor zoomInCursor"});
  m.zoomSelected(3);
  EXPECT_TRUE(take().empty());
  // Going from one zoom mode to another sets the new cursor directly, with no default cursor in
  // between.
  m.zoomSelected(17);
  EXPECT_EQ(take(), std::vector<std::string>{"cursor panYCursor"});
  m.zoomSelected(0);
  EXPECT_EQ(m.mode(), 0);
  EXPECT_EQ(take(), std::vector<std::string>{"cursor default"});
  m.zoomSelected(19);  // not a zoom mode
  m.zoomSelected(-4);
  EXPECT_EQ(m.mode(), 0);
  EXPECT_TRUE(messages().empty());
}

TEST_F(Modes, AZoomModeWhileMeasuringEndsMeasuringFirst) {
  m.measureSelected(20);
  EXPECT_EQ(m.mode(), 26);
  EXPECT_EQ(take(), (std::vector<std::string>{"measure 2", "readouts", "cursor MeasureCursor", "track"}));
  m.measureSelected(19);  // already measuring
  EXPECT_TRUE(take().empty());
  // Tracking stops before the measures are cancelled, and the zoom cursor comes last. The default
  // cursor never appears, unlike when escape ends measuring.
  m.zoomSelected(4);
  EXPECT_EQ(m.mode(), 4);
  EXPECT_EQ(take(), (std::vector<std::string>{"untrack", "cancel", "no readouts", "cursor zoomOutCursor"}));
}

TEST_F(Modes, MeasuringRefusals) {
  host.selected = false;
  m.measureSelected(19);
  EXPECT_EQ(messages(), std::vector<std::string>{"Please first select a panel for measure operations. (1)"});
  host.selected = true;
  // Here the selection is fine and startMeasure itself returns false, so the machine must stay in
  // mode 0 instead of entering 26.
  host.measurable = false;
  m.measureSelected(19);
  EXPECT_EQ(m.mode(), 0);
  EXPECT_EQ(messages(), std::vector<std::string>{"There are no curves to be measured. (2)"});
}

TEST_F(Modes, EscapeEndsAnyModeAndBeepsButIsNotTakenInModeZero) {
  EXPECT_FALSE(m.escape());
  m.zoomSelected(9);
  take();
  EXPECT_TRUE(m.escape());
  EXPECT_EQ(m.mode(), 0);
  EXPECT_EQ(take(), (std::vector<std::string>{"cursor default", "beep"}));
  m.measureSelected(19);
  take();
  EXPECT_TRUE(m.escape());
  // Escape goes through measureEscape and logs no "cancel", which is what sets it apart from
  // leaving measuring for a zoom mode.
  EXPECT_EQ(take(), (std::vector<std::string>{"measure escape", "cursor default", "untrack", "no readouts", "beep"}));
}

TEST_F(Modes, AnchorCursorPlacesAOnPressAndBOnReleaseFromTheTicks) {
  m.startAnchorCursor();
  EXPECT_EQ(m.mode(), 28);
  EXPECT_TRUE(m.timerRunning());
  EXPECT_EQ(take(), (std::vector<std::string>{"timer", "readouts"}));
  m.tick(30, 5);
  // Kind -1 stands for none: no other anchor is placed yet, and the cross-hair was not shown
  // before this tick.
  EXPECT_EQ(take(), (std::vector<std::string>{"tick other -1", "move -1>1"}));
  EXPECT_TRUE(m.press(1, 30, 5));
  EXPECT_EQ(m.mode(), 29);
  EXPECT_EQ(m.anchorAKind(), 1);
  EXPECT_EQ(m.anchorAValue(), 3);
  m.tick(70, 5);  // the other anchor is A now
  // The move starts from -1 again although the first tick had put the cross-hair on kind 1, so the
  // press reset it without a moveCursor call.
  EXPECT_EQ(take(), (std::vector<std::string>{"tick other 1", "move -1>1"}));
  EXPECT_TRUE(m.release());
  EXPECT_EQ(m.mode(), 0);
  EXPECT_FALSE(m.timerRunning());
  // Release takes no position, so B comes from the last tick: 70 / 10 = 7.
  EXPECT_EQ(m.anchorBValue(), 7);
  EXPECT_EQ(m.cursorKind(), -1);  // the cross-hair is gone
  // The anchor cursor is done: its readouts go.
  EXPECT_EQ(take(), (std::vector<std::string>{"no timer", "move 1>-1", "refresh", "no readouts"}));
  m.tick(10, 5);  // the timer is stopped: ticks do nothing
  EXPECT_TRUE(take().empty());

  // A first-button press near B drags it; the second button never grabs.
  EXPECT_FALSE(m.press(2, 70, 5));
  // x 71 gives 7.1, within 0.5 of B at 7 and far from A at 3, so the press grabs B and enters mode
  // 31. The tick at 90 then carries it to 9 while A stays put.
  EXPECT_TRUE(m.press(1, 71, 5));
  EXPECT_EQ(m.mode(), 31);
  m.tick(90, 5);
  EXPECT_TRUE(m.release());
  EXPECT_EQ(m.anchorBValue(), 9);
  EXPECT_EQ(m.anchorAValue(), 3);
}

TEST_F(Modes, LeavingAnAnchorModeStopsTheTimerClearsTheCrossHairAndHidesTheReadouts) {
  m.startAnchorCursor();
  m.tick(40, 5);
  // Without a visible cross-hair there would be no "move 1>-1" for the escape below to produce.
  ASSERT_EQ(m.cursorKind(), 1);
  take();
  EXPECT_TRUE(m.escape());
  EXPECT_EQ(m.mode(), 0);
  EXPECT_FALSE(m.timerRunning());
  EXPECT_EQ(m.cursorKind(), -1);
  // The readouts go before the refresh here, the reverse of the order when a release finishes the
  // anchor cursor.
  EXPECT_EQ(take(), (std::vector<std::string>{"no timer", "move 1>-1", "no readouts", "refresh", "beep"}));
}

TEST_F(Modes, AnchorCursorRefusals) {
  m.measureSelected(19);
  take();
  m.startAnchorCursor();  // while measuring: nothing
  EXPECT_EQ(m.mode(), 26);
  EXPECT_TRUE(take().empty());
  m.endMeasure();
  host.panes = 0;
  m.startAnchorCursor();
  EXPECT_EQ(m.mode(), 0);
  EXPECT_FALSE(m.timerRunning());
  // A single message also proves that the attempt made while measuring was ignored silently.
  EXPECT_EQ(messages(), std::vector<std::string>{"No panels exist. (1)"});
}

TEST_F(Modes, StartingTheAnchorCursorAgainRemovesTheAnchorsFirst) {
  m.startAnchorCursor();
  m.tick(30, 0);
  m.press(1, 30, 0);
  m.release();
  // Placed anchors outlive the anchor mode: the machine is back in mode 0, but A is still set,
  // which gives the second start something to remove.
  ASSERT_GE(m.anchorAKind(), 0);
  take();
  m.startAnchorCursor();
  EXPECT_EQ(m.anchorAKind(), -1);
  EXPECT_EQ(m.anchorBKind(), -1);
  // The leading refresh comes from removing the old anchors; a start with none placed logs just
  // the timer and the readouts.
  EXPECT_EQ(take(), (std::vector<std::string>{"refresh", "timer", "readouts"}));
}

}  // namespace
