// Text labels of a pane. A label is bound to a curve, its position in the data of that curve's
// axes so that it follows zooming and panning, or free, its position as fractions of the
// drawing area. The user types a text into "LabelConfirm", then clicks into a pane while a
// ghost of the text follows the pointer; labels are selected, dragged within their pane and
// deleted, and plans carry them as pnlLabel and pnlNoCurveLabel calls.
//
// One placement or one drag runs at a time for the whole process: the state is shared by
// every label list (a chain, the newest first).
#pragma once

#include <memory>
#include <string>

#include "kit/geometry.h"
#include "panel/gobject.h"

namespace kit {
struct Event;
class Timer;
class Dialog;
}  // namespace kit

class pnlLabelList;

class pnlLabelItem : public pnlObject {
 public:
  pnlLabelItem(pnlLabelList* list, float x, float y, pnlCurve* curve, int curveIndex, std::string text);
  ~pnlLabelItem() override;

  const std::string& text() const { return text_; }
  void draw(kit::Port& port) override;
  void drawBoxed(kit::Port& port) override;
  int hitTest(int x, int y) override;
  void save(PlanWriter& w, int paneIndex) override;
  // Bit 0x1 of its curve: the curve is going, and the label with it.
  void notify(Subscriber* publisher, int bits) override;
  // New coordinates from a device position (drawing-area coordinates), on its own curve.
  void moveTo(int px, int py);
  // The label's box in drawing-area coordinates (lower-left at the device position).
  kit::Rect box() const;

 private:
  std::string text_;
};

class pnlLabelList : public pnlObjectList {
 public:
  explicit pnlLabelList(XYPlot* pane);
  ~pnlLabelList() override;

  // Events in the pane list view's coordinates; 1 when taken.
  int handleEvent(const void* event) override;
  int handle(const kit::Event& e);
  // The same in drawing-area coordinates (y up), for callers that know the point.
  int press(int x, int y);
  int release();
  int key(int code);

  // Coordinates of a label at the device point: on `curve` when useGiven, else on the pane's
  // first curve selected as a whole (or free when there is none).
  void toLabelCoords(int px, int py, pnlCurve* curve, bool useGiven, float* x, float* y, pnlCurve** used,
                     int* usedIndex) const;
  // Adds a label with any text (empty, long, any characters).
  pnlLabelItem* addLabel(float x, float y, pnlCurve* curve, int curveIndex, const std::string& text);
  // The curve is going: its labels are deleted.
  void deleteLabelsOf(const pnlCurve* c);
  // Labels bound to a curve go with it; other objects keep their place.
  void curveGone(const pnlCurve* c) override;
  // The ghost, drawn exclusive-or over the pane while this list shows it.
  void drawGhost(kit::Port& port) const;

  pnlLabelList* next() const { return next_; }

 private:
  friend void pnlLabelFollowPointer();
  friend void pnlLabelStopTimer();
  pnlLabelList* next_ = nullptr;
};

// ---- the shared placing state ----

// Opens or raises "LabelConfirm" (a running kit only); its OK starts placing the typed text.
void pnlLabelOpenDialog();
kit::Dialog* pnlLabelDialog();
// OK of the dialog: the text becomes the pending one and placing starts.
void pnlLabelStartPlacing(const std::string& text);
// Deletes every selected label of every pane.
void pnlLabelDeleteSelected();
// The pointer moved to (x, y) of the pane list view (the view reports it; the timer reads it).
void pnlLabelPointerAt(int x, int y);
// The pointer-following step (the timer calls it; tests call it directly).
void pnlLabelFollowPointer();
void pnlLabelStopTimer();
bool pnlLabelPlacing();
bool pnlLabelDragging();
// The text being placed or dragged (empty when none).
const std::string& pnlLabelPendingText();
// The list showing the ghost and where (drawing-area coordinates), or null.
pnlLabelList* pnlLabelGhostList(kit::Point* at = nullptr);
pnlLabelList* pnlLabelListHead();

void pnlLabelRegisterBuiltins();
