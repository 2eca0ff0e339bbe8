/*
 * Keeps the current interaction mode as a single number and turns commands, button presses and
 * timer ticks into changes of it, leaving drawing, cursors and measuring to the host. Zoom,
 * measure and anchor commands test the state first and post a message when there is nothing to act
 * on. Placing anchors is a sequence: startAnchorCursor enters 28, press fixes the first anchor and
 * enters 29, release fixes the second and returns to 0. The sweeping cursor is a kind and a value,
 * with kind -1 for none, which press and release copy into the anchors.
 */
#include "panel/mode.h"

#include "error/error.h"

// Empty and null differ: callers set the cursor for mode 0's empty name but leave it alone when an
// unlisted mode gives null.
const char* pnlModeCursorName(int mode) {
  switch (mode) {
    case 0:
      return "";
    case 1:
    case 2:
    case 3:
    case 10:
    case 11:
    case 12:
      return "zoomInCursor";
    case 4:
    case 5:
    case 6:
    case 13:
    case 14:
    case 15:
      return "zoomOutCursor";
    case 7:
    case 16:
      return "panXCursor";
    case 8:
    case 17:
      return "panYCursor";
    case 9:
    case 18:
      return "panXYCursor";
    case 19:
    case 20:
    case 26:
      return "MeasureCursor";
    default:
      return nullptr;
  }
}

void pnlModeMachine::startTimer() {
  if (!timer_) host_.startAnchorTimer();
  timer_ = true;
}

void pnlModeMachine::stopTimer() {
  if (timer_) host_.stopAnchorTimer();
  timer_ = false;
}

void pnlModeMachine::setMode(int m) {
  if (anchorMode(mode_) && !anchorMode(m)) {
    // A cross-hair left behind would follow nothing; anchors already placed stay.
    stopTimer();
    setCursorSweep(-1, 0, -1, 0);
    mode_ = m;
    host_.hideReadouts();
    return;
  }
  mode_ = m;
}

void pnlModeMachine::zoomSelected(int m) {
  if (m < 0 || m > 18 || m == mode_) return;
  bool allowed;
  // Modes 1 to 9 work on the selected panes and need a selection; 10 to 18 work on the current
  // pane.
  if (m >= 1 && m <= 9) {
    if (!host_.anySelected()) {
      errPostMessage("Please first select a panel to be zoomed.", ErrSeverity::Select);
      return;
    }
    allowed = host_.selectedHaveCurves();
  } else if (m == 0) {
    allowed = true;
  } else {
    allowed = host_.currentHasCurves();
  }
  if (!allowed) {
    errPostMessage("There are no curves on which to zoom.", ErrSeverity::Refusal);
    return;
  }
  if (m != 0 && mode_ == 26) endMeasure();
  if (const char* c = pnlModeCursorName(m)) host_.setCursor(c);
  setMode(m);
}

void pnlModeMachine::endMeasure() {
  setMode(0);
  host_.stopMeasureTracking();
  host_.cancelMeasures();
  host_.hideReadouts();
}

void pnlModeMachine::measureSelected(int m) {
  if ((m != 19 && m != 20) || m == mode_) return;
  if (mode_ == 19 || mode_ == 20 || (mode_ >= 26 && mode_ <= 28)) return;
  if (!host_.anySelected()) {
    errPostMessage("Please first select a panel for measure operations.", ErrSeverity::Select);
    return;
  }
  // Asked before anything changes, so a refusal leaves mode, cursor and readouts as they were.
  if (!host_.startMeasure(m == 20)) {
    errPostMessage("There are no curves to be measured.", ErrSeverity::Refusal);
    return;
  }
  host_.showReadouts();
  if (const char* c = pnlModeCursorName(26)) host_.setCursor(c);
  // 19 and 20 are requests that differ in the flag given to startMeasure; the running mode is 26
  // for both.
  setMode(26);
  host_.startMeasureTracking();
}

void pnlModeMachine::startAnchorCursor() {
  if (mode_ == 28 || mode_ == 19 || mode_ == 20 || mode_ == 26 || mode_ == 27) return;
  if (aKind_ >= 0 || bKind_ >= 0) removeAnchors();
  if (host_.paneCount() == 0) {
    errPostMessage("No panels exist.", ErrSeverity::Select);
    return;
  }
  startTimer();
  host_.showReadouts();
  setMode(28);
}

void pnlModeMachine::removeAnchors() {
  aKind_ = bKind_ = -1;
  host_.refreshAll();
}

bool pnlModeMachine::press(int button, int x, int y) {
  if (mode_ == 28) {
    aKind_ = cursorKind_;
    aValue_ = cursorValue_;
    // Reset directly, not through setCursorSweep, so the host is not told to move the cursor and
    // the next sweep starts without an old position.
    cursorKind_ = -1;
    mode_ = 29;
    return true;
  }
  if (button != 1) return false;
  // Where both anchors are near the pointer, the first one is taken.
  if (nearAnchorA(x, y)) {
    mode_ = 30;
    startTimer();
    return true;
  }
  if (nearAnchorB(x, y)) {
    mode_ = 31;
    startTimer();
    return true;
  }
  return false;
}

bool pnlModeMachine::release() {
  if (mode_ == 29 || mode_ == 31) {
    stopTimer();
    // Copied before setCursorSweep clears the cursor, or the anchor would get kind -1.
    bKind_ = cursorKind_;
    bValue_ = cursorValue_;
    setCursorSweep(-1, 0, aKind_, aValue_);
  } else if (mode_ == 30) {
    stopTimer();
    aKind_ = cursorKind_;
    aValue_ = cursorValue_;
    setCursorSweep(-1, 0, -1, 0);
  } else {
    return false;
  }
  host_.refreshAll();
  mode_ = 0;
  // The anchor cursor is done (or an anchor was moved): its readouts go.
  host_.hideReadouts();
  return true;
}

bool pnlModeMachine::escape() {
  if (mode_ == 0) return false;
  if (mode_ == 26) {
    host_.measureEscape();
    setMode(0);
    host_.setCursor("");
    host_.stopMeasureTracking();
    host_.hideReadouts();
  } else if (anchorMode(mode_)) {
    setMode(0);
    host_.refreshAll();
  } else {
    zoomSelected(0);
  }
  host_.beep();
  return true;
}

void pnlModeMachine::tick(int x, int y) {
  if (!timer_) return;
  bool other = mode_ == 29 || mode_ == 31;
  host_.drawCursor(x, y, other ? aKind_ : -1, other ? aValue_ : 0);
}

void pnlModeMachine::setCursorSweep(int kind, double value, int otherKind, double otherValue) {
  if (kind == cursorKind_ && value == cursorValue_) return;
  // The host needs the old position as well as the new one, so the fields are overwritten only
  // after the call.
  host_.moveCursor(cursorKind_, cursorValue_, kind, value, otherKind, otherValue);
  cursorKind_ = kind;
  cursorValue_ = value;
}
