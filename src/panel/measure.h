// Measurements of a pane: one-point measurements (a record at a curve point with a box of
// texts beside it) and two-point measurements (two records linked as partners, the box on
// the second). Each XY plot owns one measure manager, its only mouse tool.
//
// Placing. The pane list starts measuring on its selected panes (mode 26): each manager
// gets a request (one or two points) and a tracking timer that follows the pointer every
// 0.1 s, finds the curve point it designates (snapped to data points or along the curves,
// held on a line by the lock mode) and keeps it as the pending point. A Select press places
// a one-point measurement, or the first point of a pair; the second point is placed at the
// Select release after a drag, a dashed rubber band joining the two meanwhile. Escape
// abandons a placement. Every completed placement ends measuring on every pane.
//
// Records. The manager owns its records (a list in the order they were added). A record
// names the curve its point lies on; the plot tells the manager before a curve goes
// (removeCurve), and every record on that curve goes with it, pairs whole. Samples are the
// data values around the point as read from the curve's arrays (never through the axes'
// mapping, so negative values on a log axis keep their sign); a replayed plan finds them on
// the data again (findSweep) or refuses the measurement.
//
// Plans. save() writes createOnePointMeasure / createTwoPointMeasure calls, then
// setMeasurePreferences; the built-ins (pnlMeasureRegisterBuiltins) read them back into the
// same records. No text of a plan ever becomes a format: the precision is one or two digits
// (anything else reads as the default "2") and every box line is built by concatenation.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/event.h"
#include "kit/geometry.h"

namespace kit {
class Port;
class Timer;
}  // namespace kit

class XYPlot;
class pnlCurve;
class pnlMeasure;
class pnlMeasureConfig;
class PlanWriter;

// ---- display settings of a record ----

enum pnlMeasureLine {
  pnlMeasTitle = 0,
  pnlMeasStartX,
  pnlMeasStartY,
  pnlMeasEndX,
  pnlMeasEndY,
  pnlMeasDeltaX,
  pnlMeasDeltaY,
  pnlMeasSlope,
  pnlMeasDerivative,
  pnlMeasHide,  // a flag only: the box is not shown
};
inline constexpr int pnlMeasFlagCount = 10;
inline constexpr int pnlMeasLabelCount = 9;

enum pnlMeasureOrient { pnlMeasNE = 0, pnlMeasNW = 1, pnlMeasSW = 2, pnlMeasSE = 3 };

// The ten flags, the orientation and the transparency (the twelve display integers, in
// that order wherever they are passed or written) and the nine label texts.
struct pnlMeasureDisplay {
  std::array<int, pnlMeasFlagCount> flags{};
  int orientation = pnlMeasNW;
  int transparency = 0;  // 1 transparent, 0 opaque
  std::array<std::string, pnlMeasLabelCount> labels;
  // The twelve integers in their order.
  std::array<int, 12> integers() const;
  // Sets one of the twelve (flags 0/1, orientation 0-3, transparency 0/1; others clamped).
  void setInteger(int i, int v);
  friend bool operator==(const pnlMeasureDisplay&, const pnlMeasureDisplay&) = default;
};

// The defaults new records copy (process-wide). Read from the measure preferences by the
// first manager (pnlMeasureReadLabelPrefs); changed by OK of the label dialog.
pnlMeasureDisplay& pnlMeasureLabelDefaults();
// Reads the preferences into the defaults (a missing or mistyped one keeps its default).
void pnlMeasureReadLabelPrefs();
// Stores the defaults as the preferences (the user's layer; the caller saves).
void pnlMeasureWriteLabelPrefs();
// The preference names, in the order of the labels and of the flags.
const std::array<const char*, pnlMeasLabelCount>& pnlMeasureLabelPrefNames();
const std::array<const char*, pnlMeasFlagCount>& pnlMeasureFlagPrefNames();
// "NW" 1, "SW" 2, "SE" 3, anything else 0 (NE); and back.
int pnlMeasureOrientFromTitle(const std::string& t);
const char* pnlMeasureOrientTitle(int orientation);

// ---- values ----

// Two single-precision values are nearly equal when they differ by less than 1 % of either
// magnitude (or not at all).
bool measNearlyEqual(float a, float b);
// A precision text is one or two digits; anything else gives the default "2".
std::string pnlMeasurePrecision(const std::string& text);
// v in exponent form with that many digits after the point ("%.2e" for "2").
std::string pnlMeasureFormat(double v, const std::string& precision);

// The point tracking found: the point, the samples around it (data values) and its curve.
struct pnlMeasurePoint {
  float x = 0, y = 0;
  float xa = 0, ya = 0, xb = 0, yb = 0;
  pnlCurve* curve = nullptr;
};

// ---- records ----

class pnlMeasureItem {
 public:
  // Display settings from the label defaults.
  explicit pnlMeasureItem(pnlMeasure* manager);
  // Clears the partner's link back.
  ~pnlMeasureItem();
  pnlMeasureItem(const pnlMeasureItem&) = delete;
  pnlMeasureItem& operator=(const pnlMeasureItem&) = delete;

  void setPoint(float x, float y, float xa, float ya, float xb, float yb, pnlCurve* curve);
  void setPoint(const pnlMeasurePoint& p) { setPoint(p.x, p.y, p.xa, p.ya, p.xb, p.yb, p.curve); }
  pnlMeasurePoint point() const { return {x_, y_, xa_, ya_, xb_, yb_, curve_}; }
  void setDisplay(const pnlMeasureDisplay& d) { display_ = d; }
  const pnlMeasureDisplay& display() const { return display_; }
  pnlMeasureDisplay& display() { return display_; }

  float x() const { return x_; }
  float y() const { return y_; }
  pnlCurve* curve() const { return curve_; }
  pnlMeasureItem* partner() const { return partner_; }
  bool selected() const { return selected_; }
  void setSelected(bool on) { selected_ = on; }
  bool isStart() const { return start_; }
  void setStart(bool on) { start_ = on; }
  // The first record of a pair (its partner carries the box).
  bool startOfPair() const { return start_ && partner_; }
  void linkPartner(pnlMeasureItem* other);
  void unlinkPartner();

  // Same x and y exactly, same curve, same partner.
  bool equals(const pnlMeasureItem& o) const;
  // The pixel of the point in the plot's coordinates (y up); (-20, -20) and false without
  // a curve or its axes.
  bool devicePoint(int* px, int* py) const;
  // 1 when (x, y) (plot coordinates) lies within half the marker's size of the point.
  int hitTest(int x, int y) const;
  std::string formatValue(double v) const;
  // The sweep of the curve whose data still hold the samples, or -1.
  int findSweep() const;
  // The lines of the box, top to bottom (none for the start of a pair or a hidden box).
  std::vector<std::string> boxLines() const;
  // The box in plot coordinates (empty when nothing is shown).
  kit::Rect boxRect() const;
  void draw(kit::Port& port, bool erase) const;
  void labelText(kit::Port& port, bool erase) const;
  // One plan call (nothing for the second record of a pair).
  void saveText(PlanWriter& w, int paneIndex) const;

 private:
  pnlMeasure* manager_;
  float x_ = 0, y_ = 0, xa_ = 0, ya_ = 0, xb_ = 0, yb_ = 0;
  pnlMeasureItem* partner_ = nullptr;
  pnlCurve* curve_ = nullptr;
  bool selected_ = false;
  bool start_ = false;
  pnlMeasureDisplay display_;
};

// The marker's size (the measure cursor's): the hit square and twice the marker's radius.
inline constexpr int pnlMeasureCursorSize = 16;

// ---- the mouse tool base ----

class pnlGraphicObject {
 public:
  explicit pnlGraphicObject(XYPlot* pane) : pane_(pane) {}
  virtual ~pnlGraphicObject() = default;
  pnlGraphicObject(const pnlGraphicObject&) = delete;
  pnlGraphicObject& operator=(const pnlGraphicObject&) = delete;

  // Events in the pane list's coordinates (y up). In mode 0 a press selects; otherwise the
  // event goes to the mode's state machine. 0 when not taken.
  virtual int handleEvent(const kit::Event& e);
  // The state machine: `e` null with phase 0 (one point) or 1 (two points) requests a
  // placement; with an event the phase is worked out from it.
  virtual int modeEvent(const kit::Event* e, int phase) = 0;
  // 1 when the event lies in the pane's drawing area (and the pane has curves); x and y in
  // the plot's coordinates.
  virtual int locate(const kit::Event& e, int* x, int* y) const;
  virtual int clickAt(int, int) { return 0; }
  virtual int extendAt(int, int) { return 0; }
  virtual int toggleAt(int, int) { return 0; }
  virtual void cancel(int) {}
  virtual int maxMode() const { return 0; }
  bool isValidMode(int m) const { return m >= 0 && m <= maxMode(); }

  XYPlot* pane() const { return pane_; }
  int mode() const { return mode_; }
  bool setMode(int m);

 private:
  XYPlot* pane_;
  int mode_ = 0;
};

// ---- the manager ----

class pnlMeasure : public pnlGraphicObject {
 public:
  explicit pnlMeasure(XYPlot* pane);
  ~pnlMeasure() override;

  int modeEvent(const kit::Event* e, int phase) override;
  int clickAt(int x, int y) override;
  int extendAt(int x, int y) override;
  int toggleAt(int x, int y) override;
  void cancel(int flag) override;
  int maxMode() const override { return 3; }

  // ---- records ----
  int count() const { return static_cast<int>(items_.size()); }
  pnlMeasureItem* at(int i) const { return i >= 0 && i < count() ? items_[size_t(i)].get() : nullptr; }
  // Takes the pending point into the record and lists it unless an equal one is listed:
  // the listed record, or null when an equal one was there (the record is then dropped).
  pnlMeasureItem* add(std::unique_ptr<pnlMeasureItem> item);
  // Links a pair (the pending point goes into the end record); the start may be listed
  // already. A pair of equal points leaves one one-point record. Answers the pair's start
  // as listed.
  pnlMeasureItem* addPair(std::unique_ptr<pnlMeasureItem> start, std::unique_ptr<pnlMeasureItem> end);
  void deleteAll();
  void deleteSelected();
  // Every record on the curve, or whose partner is on it, goes (called before the curve goes).
  void removeCurve(const pnlCurve* curve);
  // Records whose samples are no longer on their curve's data go with their partners.
  void dropStale();
  // Draws every record (the plot's full redraw), then the marks in progress.
  void redrawAll(kit::Port& port);
  void save(PlanWriter& w) const;

  // ---- settings ----
  // The digits after the point of measured values, one or two digits ("2" for anything
  // else); the anchor cursor's readouts on the plot print one more significant digit.
  const std::string& precision() const { return precision_; }
  // A change redraws the pane (its boxes and anchor readouts print the new digits).
  void setPrecision(const std::string& text);
  int lockMode() const { return lockMode_; }
  // 21-25; another mode is ignored.
  void setLockMode(int mode);
  // Lock mode with its values (24 takes x, 25 takes y).
  void setLock(int mode, double x, double y);
  double lockX() const { return lockX_; }
  double lockY() const { return lockY_; }
  bool lockOut() const { return lockOut_; }
  void setLockOut(bool on) { lockOut_ = on; }
  // 1 data points, 0 along all curves: the plot's snapping (its snap commands set it too).
  int snap() const;
  void setSnap(int flag);
  // Applies the settings of the dialogs to this pane (then redraws it).
  void applyPrefs(int snap, int lockMode, double x, double y, const std::string& precision);
  // Selected records take the display settings; true when any changed.
  bool applyLabelSettings(const pnlMeasureDisplay& d);
  // The pane's settings dialog (made on first use; needs the kit).
  pnlMeasureConfig* config();
  pnlMeasureConfig* configIfMade() const { return config_.get(); }

  // ---- tracking (measure_track.cpp) ----
  void startTracking();
  void stopTracking();
  bool tracking() const { return tracking_; }
  // One tracking step at the last pointer position (pnlMeasurePointerAt); the timer calls it.
  void trackPointer();
  // One step at a point of the pane list (a button event's position).
  void trackAt(kit::Point listPoint);
  // The rubber band for a drag event (null: clears it). 0 when no first point is placed.
  int dragPoint(const kit::Event* e);
  const pnlMeasurePoint& pending() const { return pending_; }
  void setPending(const pnlMeasurePoint& p) { pending_ = p; }
  bool hasStart() const { return startEvent_ != nullptr; }
  pnlMeasureItem* pendingStart() const { return start_; }
  // The band's ends (plot coordinates) while one is drawn.
  bool band(kit::Point* from, kit::Point* to) const;
  // The readout texts last set: x label, x value, y label, y value.
  const std::array<std::string, 4>& readouts() const { return readouts_; }

 private:
  int placePoint(const kit::Event* e);
  // Pairs a listed start with a new end record that takes the pending point.
  pnlMeasureItem* linkPair(pnlMeasureItem* start, std::unique_ptr<pnlMeasureItem> end);
  void endMeasure();
  void redrawPane() const;
  void removeAt(int i);
  int indexOf(const pnlMeasureItem* it) const;
  pnlMeasureItem* findEqual(const pnlMeasureItem& it, bool needNoPartner) const;
  void forgetPending();
  // Searches by the lock mode at a plot point: 1 found, 0 not over the area (or the point
  // is off the line), -1 nothing found.
  int findPoint(kit::Point at, pnlMeasurePoint* out) const;
  void trackStep(kit::Point listPoint);
  void clearBand();
  void drawBand(kit::Port& port) const;
  void moveMark(bool on, kit::Point at);
  void drawMark(kit::Port& port) const;
  // Runs f on the port the pane shows in (outside a repaint); false without a view.
  bool overlay(const std::function<void(kit::Port&)>& f) const;

  std::vector<std::unique_ptr<pnlMeasureItem>> items_;
  std::unique_ptr<kit::Timer> timer_;
  bool tracking_ = false;
  // The first point of a pair: the press that placed it and its record (listed, and added
  // by this placement when startAdded_).
  std::unique_ptr<kit::Event> startEvent_;
  pnlMeasureItem* start_ = nullptr;
  bool startAdded_ = false;
  pnlMeasurePoint pending_;
  int lockMode_ = 23;
  double lockX_ = 0, lockY_ = 0;
  std::string precision_ = "2";
  bool lockOut_ = false;
  // The rubber band and the tracking mark as drawn (plot coordinates).
  bool bandDrawn_ = false;
  kit::Point bandFrom_, bandTo_;
  bool markDrawn_ = false;
  kit::Point mark_;
  std::array<std::string, 4> readouts_;
  std::unique_ptr<pnlMeasureConfig> config_;
};

// ---- shared with the pane list and the post window ----

// The pointer in the pane list's coordinates, as the view last saw it.
void pnlMeasurePointerAt(kit::Point listPoint);
kit::Point pnlMeasurePointer();

// The readouts: four items of the window the pane list shows in (its mode hooks'
// readoutWindow), looked up by name each time. Measuring and the anchor cursor show them;
// tracking writes the pending point into them. Without that window nothing happens.
class pnlPaneList;
inline constexpr const char* pnlReadoutXLabel = "TachoXLabel";
inline constexpr const char* pnlReadoutXData = "TachoXData";
inline constexpr const char* pnlReadoutY1Label = "TachoY1Label";
inline constexpr const char* pnlReadoutY1Data = "TachoY1Data";
// Shown, or hidden, in the order "TachoXData", "TachoY1Data", "TachoXLabel", "TachoY1Label".
// Hidden readouts are emptied: shown again (by the anchor cursor, which writes nothing into
// them) they never offer the last measurement's values as current ones.
void pnlShowReadouts(pnlPaneList* list);
void pnlHideReadouts(pnlPaneList* list);
// Sets the named item's text when it differs from what it shows (read up to 128
// characters); when the new text's width in the item's font differs from the old one's, the
// item is laid out again. False when there is no such item.
bool pnlSetReadout(pnlPaneList* list, const char* name, const std::string& text);
// The text the named item shows ("" without it).
std::string pnlReadoutText(pnlPaneList* list, const char* name);

// The pane list's measure operations (the post commands'), on every pane: delete all,
// delete the selected, drop those no longer on their data (after the files were re-read).
void pnlDeleteMeasureAll(pnlPaneList* list);
void pnlDeleteMeasureSelected(pnlPaneList* list);
void pnlPruneMeasurements(pnlPaneList* list);

void pnlMeasureRegisterBuiltins();
