/*
 * Implements the drag sources of a pane and the rows of the wave list. Each source tracks its own
 * registration with the drag manager; beginDrag makes the drag image, payload the data, and
 * endDrag and afterDrop release them. A curve's row owns its sweep rows, while all rows hold the
 * curve by plain pointer. Selecting a row changes the curve without a broadcast, so announce has
 * to follow once the changes are done.
 */
#include "panel/handle.h"

#include <cstdio>

#include "gdm/dataset.h"
#include "kit/console.h"
#include "kit/window.h"
#include "panel/curve.h"
#include "panel/pane.h"
#include "panel/panelist.h"

namespace {
int gLiveHandles = 0;
pnlHandle::ScreenRect gScreenRect = nullptr;
}  // namespace

// ---- drag sources ----

pnlDragSource::~pnlDragSource() { removeFromManager(); }

void pnlDragSource::addToManager() {
  if (registered_) return;
  // The flag is set only when there is a manager to take the item, so a call made too early can be
  // repeated later.
  if (drag::DndManager* m = drag::dndGetManager()) {
    m->addDragItem(this);
    registered_ = true;
  }
}

void pnlDragSource::removeFromManager() {
  if (!registered_) return;
  if (drag::DndManager* m = drag::dndGetManager()) m->removeDragItem(this);
  registered_ = false;
}

void pnlDragSource::attachToPane(const pnlPane* pane) {
  pnlPaneList* l = pane ? pane->paneList() : nullptr;
  if (!l || !l->dragWindow()) return;
  setItem(l->dragWindow());
  addToManager();
}

// ---- pane handle ----

pnlHandle::pnlHandle(pnlPane* pane) : pnlDragSource(drag::kDragPane, nullptr), pane_(pane) { ++gLiveHandles; }

pnlHandle::~pnlHandle() {
  // Withdraws while this is still a whole pnlHandle; the base destructor then finds the flag clear
  // and does nothing more.
  hide();
  --gLiveHandles;
}

int pnlHandle::liveCount() { return gLiveHandles; }
void pnlHandle::setScreenRectHook(ScreenRect f) { gScreenRect = f; }

void pnlHandle::show() {
  shown_ = true;
  addToManager();
}

void pnlHandle::hide() {
  shown_ = false;
  removeFromManager();
}

kit::Size pnlHandle::naturalSize() const {
  if (!shown_) return kit::Size{0, 0};
  kit::Size s = image_.size();
  // An image of 10 by 3 gives 14 by 8: 4 is added each way, of which draw leaves 2 to the left and
  // above, and 8 is the least size.
  return kit::Size{std::max(s.width + 4, 8), std::max(s.height + 4, 8)};
}

void pnlHandle::draw(kit::Port& port, kit::Color background) const {
  if (!shown_ || rect_.empty()) return;
  port.save();
  port.setColor(background);
  port.fillRect(rect_);
  port.restore();
  if (!image_.isNull()) port.drawImage(image_, rect_.x + 2, rect_.y + 2);
}

kit::Rect pnlHandle::bounds() const { return gScreenRect ? gScreenRect(*this) : rect_; }

bool pnlHandle::beginDrag() {
  if (!image_.isNull()) images_ = std::make_unique<drag::ImageImage>(&image_);
  return true;
}

void pnlHandle::endDrag() { images_.reset(); }

void pnlHandle::afterDrop() { payload_.reset(); }

// Built anew on each call, so a pointer from an earlier call dies here or in afterDrop.
const drag::DragPayload* pnlHandle::payload() {
  payload_ = std::make_unique<drag::DragPayload>();
  payload_->push_back(drag::DragRow{drag::DragCell(pane_)});
  return payload_.get();
}

// ---- list drag item ----

pnlListDragItem::pnlListDragItem(int kind) : pnlTextDragSource(kind, nullptr) {}

// Unlike the handle's payload, this one is kept across calls until afterDrop, so rows a caller
// adds to it stay.
drag::DragPayload& pnlListDragItem::payloadList() {
  if (!payload_) {
    payload_ = std::make_unique<drag::DragPayload>();
    payload_->push_back(drag::DragRow{drag::DragCell(static_cast<pnlListDragItem*>(this))});
  }
  return *payload_;
}

kit::Rect pnlListDragItem::bounds() const {
  kit::ListView* v = listView();
  if (!v || !v->shown()) return kit::Rect{};
  return v->rectInWindow(true);
}

bool pnlListDragItem::beginDrag() {
  kit::ListView* v = listView();
  if (!v) return false;
  std::vector<kit::CellIndex> sel = v->selection();
  if (sel.empty()) return false;
  dragged_ = v->selectedRows();
  imageText_ = sel.size() == 1 ? rowText(sel[0].row, sel[0].column) : "Multiple";
  setDragText(imageText_);
  return true;
}

void pnlListDragItem::afterDrop() {
  payload_.reset();
  // The drop may have rebuilt the list: select the dragged rows again.
  if (kit::ListView* v = listView()) v->selectRows(dragged_);
}

int pnlListDragItem::validDrag(const void* item, const void* target) const {
  if (item == target) return 1;
  kit::consoleWrite("Not a Valid Drag.\n");
  return 0;
}

// ---- wave-list cells ----

pnlCurveCell::pnlCurveCell(pnlCurve* curve, int value, int sweep)
    : curve_(curve), value_(value), color_(kit::Color::rgb(0, 0, 0)), sweep_(sweep) {
  if (!curve_) return;
  text_ = curve_->dependent() ? curve_->dependent()->nameText() : "";
  color_ = curve_->style().color();
  // Sweep cells also come through this constructor, but with their sweep number, which ends the
  // recursion. A curve of 3 sweeps gets rows 0, 1 and 2; a curve of 1 sweep gets none here.
  if (sweep_ < 0 && curve_->sweepCount() > 1)
    for (int s = 0; s < curve_->sweepCount(); ++s)
      appendChild(std::make_unique<pnlSweepCell>(curve_, value_, color_, s));
}

pnlCurveCell::~pnlCurveCell() = default;

pnlCurveCell* pnlCurveCell::child(int i) const {
  return i >= 0 && i < childCount() ? children_[static_cast<size_t>(i)].get() : nullptr;
}

// The cursor only moves forward; rebuildChildren sets it back to the start, but destroys the old
// rows as well.
pnlCurveCell* pnlCurveCell::nextChild() {
  if (cursor_ >= childCount()) return nullptr;
  return children_[static_cast<size_t>(cursor_++)].get();
}

void pnlCurveCell::appendChild(std::unique_ptr<pnlCurveCell> c) { children_.push_back(std::move(c)); }

void pnlCurveCell::removeChild(int i) {
  if (i >= 0 && i < childCount()) children_.erase(children_.begin() + i);
}

void pnlCurveCell::rebuildChildren() {
  children_.clear();
  cursor_ = 0;
  if (!curve_) return;
  for (int s = 0; s < curve_->sweepCount(); ++s) appendChild(std::make_unique<pnlSweepCell>(curve_, value_, color_, s));
}

void pnlCurveCell::select() {
  if (curve_) curve_->setSelected(sweep_, false);
}
void pnlCurveCell::unselect() {
  if (curve_) curve_->clearSelected(sweep_, false);
}
void pnlCurveCell::announce() {
  if (curve_) curve_->changed();
}
// A cell without a curve counts as shown, and a curve's own row answers for sweep 0.
bool pnlCurveCell::sweepShown() const { return !curve_ || curve_->sweepShown(sweep_ < 0 ? 0 : sweep_); }

void pnlCurveCell::draw(kit::Port& port, const kit::Rect& r, const kit::Font& font, std::optional<kit::Color>) {
  // Read again on each draw so that the bar follows a changed style. The bar covers x + 1 to x + 4
  // and the text starts at x + 5.
  if (curve_) color_ = curve_->style().color();
  port.save();
  port.setFont(font);
  port.setColor(kit::Color::rgb(0, 0, 0));
  port.drawTextInRect(kit::Rect{r.x + 5, r.y, std::max(r.width - 10, 0), r.height}, text_,
                      kit::Align::Left | kit::Align::VCenter);
  port.setColor(color_);
  port.fillRect(r.x + 1, r.y + 2, 3, std::max(r.height - 4, 0));
  port.restore();
}

pnlSweepCell::pnlSweepCell(pnlCurve* curve, int value, kit::Color color, int sweep)
    : pnlCurveCell(curve, value, sweep) {
  color_ = color;
  text_ = sweepText(curve, sweep);
}

std::string pnlSweepCell::sweepText(const pnlCurve* curve, int sweep) {
  std::string t = "S" + std::to_string(sweep);
  gdmNode* d = curve ? pnlNodeSource(curve->dependent()) : nullptr;
  GdmDataSet* ds = d ? d->dataSet() : nullptr;
  if (!ds) return t;
  int outer = ds->outerCount();
  const std::vector<double>& params = ds->sweepParams();
  for (int k = 0; k < outer; ++k) {
    // The parameters lie flat, sweep after sweep: with outer 3, sweep 2 and k 1 the index is 2 * 3
    // + 1 = 7.
    size_t at = static_cast<size_t>(sweep) * static_cast<size_t>(outer) + static_cast<size_t>(k);
    // A negative sweep would wrap to a huge index. It or a short table ends the text with what it
    // has so far.
    if (sweep < 0 || at >= params.size()) break;
    char buf[64];
    std::snprintf(buf, sizeof buf, ",%.2e", params[at]);
    t += buf;
  }
  return t;
}

void pnlSweepCell::draw(kit::Port& port, const kit::Rect& r, const kit::Font& font,
                        std::optional<kit::Color> disabledText) {
  port.save();
  port.setFont(font);
  bool shown = sweepShown();
  kit::Rect tr{r.x + 20, r.y, std::max(r.width - 20, 0), r.height};
  if (shown || disabledText) {
    port.setColor(shown ? kit::Color::rgb(0, 0, 0) : *disabledText);
  } else {
    // A cross in front of the text marks a hidden sweep where no disabled colour is known.
    port.setColor(kit::Color::rgb(0, 0, 0));
    // The cross spans x + 4 to x + 12, clear of the text at x + 20.
    double cx = r.x + 8, cy = r.y + r.height / 2.0;
    port.newPath();
    port.moveTo(cx - 4, cy - 4);
    port.lineTo(cx + 4, cy + 4);
    port.moveTo(cx - 4, cy + 4);
    port.lineTo(cx + 4, cy - 4);
    port.stroke();
  }
  port.drawTextInRect(tr, text_, kit::Align::Left | kit::Align::VCenter);
  port.restore();
}
