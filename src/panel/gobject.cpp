/*
 * Places annotation objects over a plot and keeps the list that owns them. An object's position is
 * read through its curve's axis mapping while it has a curve, otherwise as fractions of the pane's
 * drawing area, and devicePos works it out afresh on each call. Taking an object off the list
 * destroys it. Objects hold their curve by plain pointer, so curveGone has to run while the curve
 * can still be mapped.
 */
#include "panel/gobject.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "panel/xyplot.h"

namespace {

// Truncation toward zero of a value that may lie far outside int's range or be NaN.
int clampToInt(double v) {
  // Casting NaN to int is undefined, and clamping would not remove it.
  if (std::isnan(v)) return 0;
  constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(v, lo, hi));
}

}  // namespace

pnlObject::pnlObject(pnlObjectList* owner) : owner_(owner) {}
pnlObject::~pnlObject() { subscriberDestroy(); }

void pnlObject::save(PlanWriter&, int) {}

void pnlObject::setCurve(pnlCurve* c, int index) {
  curve_ = c;
  curveIndex_ = index;
}

bool pnlObject::devicePos(int* x, int* y) const {
  XYPlot* p = owner_ ? owner_->pane() : nullptr;
  if (!p) return false;
  kit::Rect r = p->drawingArea();
  double dx, dy;
  if (curve_) {
    pnlAxisMap xm, ym;
    kit::Rect band;
    if (!p->curveMapping(curve_, &xm, &ym, &band)) return false;
    // Taking off the area's origin gives area coordinates. The added 0.01 keeps a result such as
    // 119.9999 from being truncated to 119.
    dx = pnlMappedValue(x_, xm.type) * xm.scale + xm.offset + 0.01 - r.x;
    dy = pnlMappedValue(y_, ym.type) * ym.scale + ym.offset + 0.01 - r.y;
  } else {
    dx = r.width * static_cast<double>(x_) + 0.001;
    dy = r.height * static_cast<double>(y_) + 0.001;
  }
  devX_ = clampToInt(dx);
  devY_ = clampToInt(dy);
  if (x) *x = devX_;
  if (y) *y = devY_;
  return true;
}

bool pnlObject::devicePosInList(int* x, int* y) const {
  int dx, dy;
  if (!devicePos(&dx, &dy)) return false;
  XYPlot* p = owner_->pane();
  kit::Rect a = p->drawingArea(), pr = p->rect();
  // Adds in double, since dx may already sit at int's limit.
  if (x) *x = clampToInt(double(dx) + a.x + pr.x);
  if (y) *y = clampToInt(double(dy) + a.y + pr.y);
  return true;
}

pnlObjectList::pnlObjectList(XYPlot* pane) : pane_(pane) {}
pnlObjectList::~pnlObjectList() {
  // Destroyed without redraws: the pane is going.
  while (!objects_.empty()) objects_.pop_back();
}

void pnlObjectList::draw(kit::Port& port) {
  for (auto& o : objects_) o->draw(port);
}

void pnlObjectList::add(std::unique_ptr<pnlObject> o) {
  if (!o) return;
  objects_.push_back(std::move(o));
  if (pane_) pane_->redraw(0);
}

int pnlObjectList::deleteSelected() {
  int deleted = 0;
  // Walks from the back so that an erase shifts only objects already checked: erasing index 3 of 5
  // moves 4 down, and 2 comes next.
  for (size_t i = objects_.size(); i-- > 0;)
    if (objects_[i]->selected()) {
      objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(i));
      deleted = 1;
    }
  if (deleted && pane_) pane_->redraw(0);
  return deleted;
}

int pnlObjectList::deleteAll(bool redraw) {
  int deleted = objects_.empty() ? 0 : 1;
  while (!objects_.empty()) objects_.pop_back();
  if (redraw && deleted && pane_) pane_->redraw(0);
  return deleted;
}

void pnlObjectList::remove(pnlObject* o) {
  auto it = std::find_if(objects_.begin(), objects_.end(), [&](const auto& p) { return p.get() == o; });
  if (it != objects_.end()) objects_.erase(it);
}

void pnlObjectList::save(PlanWriter& w, int paneIndex) {
  for (auto& o : objects_) o->save(w, paneIndex);
}

pnlObject* pnlObjectList::hit(int x, int y) {
  for (auto& o : objects_)
    if (o->hitTest(x, y)) return o.get();
  return nullptr;
}

void pnlObjectList::curveGone(const pnlCurve* c) {
  kit::Rect r = pane_ ? pane_->drawingArea() : kit::Rect{};
  for (auto& o : objects_) {
    if (o->curve() != c) continue;
    // Keep the object where it stands, now as fractions of the area.
    int dx = 0, dy = 0;
    // Has to come before setCurve, since devicePos maps through the curve. With dx 50 in an area
    // 200 wide the fraction becomes 0.25, which devicePos turns back into 50.
    bool placed = o->devicePos(&dx, &dy) && r.width > 0 && r.height > 0;
    o->setCurve(nullptr, o->curveIndex());
    if (placed) o->setPosition(float(double(dx) / r.width), float(double(dy) / r.height));
  }
}
