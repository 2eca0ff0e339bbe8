// Graphic objects of a pane: free annotations drawn over the plot (text labels are the
// concrete kind). Each has a position either in the data of a curve (values of that curve's
// axes) or as fractions of the drawing area, and a selected state. The plot owns one list;
// it draws the objects after the curves, hands them the mouse and saves them into plans.
#pragma once

#include <memory>
#include <vector>

#include "brdcast/subscriber.h"
#include "kit/geometry.h"
#include "kit/port.h"

class XYPlot;
class pnlCurve;
class PlanWriter;
class pnlObjectList;

class pnlObject : public Subscriber {
 public:
  explicit pnlObject(pnlObjectList* owner);
  ~pnlObject() override;

  virtual void draw(kit::Port& port) = 0;
  // Fills the object's box in the background colour (erases it).
  virtual void drawBoxed(kit::Port& port) = 0;
  virtual int hitTest(int x, int y) = 0;
  virtual void save(PlanWriter& w, int paneIndex);

  pnlObjectList* owner() const { return owner_; }
  float x() const { return x_; }
  float y() const { return y_; }
  void setPosition(float x, float y) {
    x_ = x;
    y_ = y;
  }
  pnlCurve* curve() const { return curve_; }
  int curveIndex() const { return curveIndex_; }
  // A curve that goes away leaves the object placed by fractions of the area from then on.
  void setCurve(pnlCurve* c, int index);
  bool selected() const { return selected_; }
  void setSelected(bool on) { selected_ = on; }
  // The device position in the drawing area's coordinates (y up): from the curve's axes,
  // or the fractions of the area. False when the curve's axes are missing.
  bool devicePos(int* x, int* y) const;
  // The same in the pane list's coordinates (where the pane's view draws it).
  bool devicePosInList(int* x, int* y) const;
  int deviceX() const { return devX_; }
  int deviceY() const { return devY_; }

 protected:
  pnlObjectList* owner_;
  float x_ = 0, y_ = 0;
  pnlCurve* curve_ = nullptr;
  int curveIndex_ = 0;
  mutable int devX_ = -1, devY_ = -1;
  bool selected_ = false;
};

class pnlObjectList {
 public:
  explicit pnlObjectList(XYPlot* pane);
  virtual ~pnlObjectList();
  pnlObjectList(const pnlObjectList&) = delete;
  pnlObjectList& operator=(const pnlObjectList&) = delete;

  XYPlot* pane() const { return pane_; }
  int count() const { return static_cast<int>(objects_.size()); }
  pnlObject* at(int i) const { return i >= 0 && i < count() ? objects_[size_t(i)].get() : nullptr; }

  // Draws every object in list order (after the curves).
  void draw(kit::Port& port);
  // Appends and asks for a redraw of the drawing area.
  void add(std::unique_ptr<pnlObject> o);
  // 1 when at least one was deleted (then the area is redrawn once).
  int deleteSelected();
  int deleteAll(bool redraw);
  void remove(pnlObject* o);
  void save(PlanWriter& w, int paneIndex);
  // The first object, in list order, whose hit test answers non-zero.
  pnlObject* hit(int x, int y);
  // The curve is going away: objects placed on it drop it.
  virtual void curveGone(const pnlCurve* c);
  // Events of the objects (the labels take presses); 0: not taken.
  virtual int handleEvent(const void* event) {
    (void)event;
    return 0;
  }

 private:
  XYPlot* pane_;
  std::vector<std::unique_ptr<pnlObject>> objects_;
};
