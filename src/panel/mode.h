// The interaction mode of the pane list: one for the whole post window, read by the panes
// to decide what a press, a release or a motion means.
//
//   0       none (clicks select panes)
//   1-9     zoom in X/Y/box, zoom out X/Y/box, pan X/Y/XY on every selected pane
//   10-18   the same nine on the current pane only
//   19, 20  start a one- or two-point measurement (never kept: measuring goes to 26)
//   26      measuring
//   28      anchor cursor armed; 29 anchor A placed, button down; 30, 31 dragging A or B
//
// The machine is a model: what it needs of the panes, the cursor, the readouts and the
// anchor timer comes through pnlModeHost, and the timer's ticks are given to tick(), so it
// runs (and is tested) without a display.
#pragma once

#include <string>

class pnlModeHost {
 public:
  virtual ~pnlModeHost() = default;
  virtual bool anySelected() const = 0;
  virtual bool selectedHaveCurves() const = 0;
  virtual bool currentHasCurves() const = 0;
  virtual int paneCount() const = 0;
  // The pointer cursor by its resource name ("" the application's default).
  virtual void setCursor(const std::string& name) = 0;
  // Starts a measurement on every selected pane that can take one; false when none did.
  virtual bool startMeasure(bool twoPoints) = 0;
  virtual void cancelMeasures() = 0;
  virtual void measureEscape() = 0;
  virtual void startMeasureTracking() = 0;
  virtual void stopMeasureTracking() = 0;
  virtual void showReadouts() = 0;
  virtual void hideReadouts() = 0;
  virtual void startAnchorTimer() = 0;
  virtual void stopAnchorTimer() = 0;
  virtual void refreshAll() = 0;
  virtual void beep() = 0;
  virtual bool nearAnchor(int x, int y, int kind, double value) const = 0;
  // A tick: every shown pane turns the pointer into a sweep position (and calls
  // setCursorSweep); the other anchor is (-1, 0) when none.
  virtual void drawCursor(int x, int y, int otherKind, double otherValue) = 0;
  // The cross-hair moves from (fromKind, from) to (kind, value) on every pane.
  virtual void moveCursor(int fromKind, double from, int kind, double value, int otherKind, double otherValue) = 0;
};

// The cursor resource of a mode; null when the mode keeps the cursor it has.
const char* pnlModeCursorName(int mode);

class pnlModeMachine {
 public:
  explicit pnlModeMachine(pnlModeHost& host) : host_(host) {}

  int mode() const { return mode_; }
  // Modes 0-18. Refusals are queued messages and keep the mode; the mode chosen again
  // changes nothing. Leaving an anchor mode stops its timer and clears the cross-hair.
  void zoomSelected(int mode);
  void cancel() { zoomSelected(0); }
  // 19 one point, 20 two points.
  void measureSelected(int mode);
  void endMeasure();
  void startAnchorCursor();
  void removeAnchors();

  // Pointer and keys; true when the machine took the event.
  bool press(int button, int x, int y);
  bool release();
  bool escape();
  // The anchor timer's notification (every 0.1 s while it runs).
  void tick(int x, int y);
  bool timerRunning() const { return timer_; }

  void setCursorSweep(int kind, double value, int otherKind, double otherValue);
  // The anchors are compared at full precision: a float loses the position on long or
  // finely zoomed X ranges.
  bool nearAnchorA(int x, int y) const { return aKind_ >= 0 && host_.nearAnchor(x, y, aKind_, aValue_); }
  bool nearAnchorB(int x, int y) const { return bKind_ >= 0 && host_.nearAnchor(x, y, bKind_, bValue_); }
  // The panes were drawn again from scratch: no cross-hair is in their images any more.
  void forgetCursor() { cursorKind_ = -1; }

  int cursorKind() const { return cursorKind_; }
  double cursorValue() const { return cursorValue_; }
  int anchorAKind() const { return aKind_; }
  double anchorAValue() const { return aValue_; }
  int anchorBKind() const { return bKind_; }
  double anchorBValue() const { return bValue_; }

 private:
  void setMode(int m);
  void startTimer();
  void stopTimer();
  static bool anchorMode(int m) { return m >= 28 && m <= 31; }

  pnlModeHost& host_;
  int mode_ = 0;
  bool timer_ = false;
  int cursorKind_ = -1, aKind_ = -1, bKind_ = -1;
  double cursorValue_ = 0, aValue_ = 0, bValue_ = 0;
};
