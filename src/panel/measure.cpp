// The measure manager: its state machine, placing, selecting and deleting records, and
// what it writes into plans.
#include "panel/measure.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "error/error.h"
#include "gdm/planwriter.h"
#include "kit/app.h"
#include "panel/curve.h"
#include "panel/measure_dialog.h"
#include "panel/mode.h"
#include "panel/panelist.h"
#include "panel/xyplot.h"

// ---- the tool base ----

bool pnlGraphicObject::setMode(int m) {
  // A mode outside 0 to maxMode() is refused and the current one stays, so callers need not check
  // first.
  if (!isValidMode(m)) return false;
  mode_ = m;
  return true;
}

int pnlGraphicObject::locate(const kit::Event& e, int* x, int* y) const {
  // On this early return x and y are left unwritten, so callers initialise them. Otherwise they
  // are relative to the pane's corner: an event at (130, 90) in a pane at (100, 50) gives (30,
  // 40).
  if (!pane_ || !pane_->visible() || pane_->curves().count() == 0) return 0;
  kit::Point at{e.pos.x - pane_->rect().x, e.pos.y - pane_->rect().y};
  *x = at.x;
  *y = at.y;
  return pane_->drawingArea().contains(at) ? 1 : 0;
}

int pnlGraphicObject::handleEvent(const kit::Event& e) {
  // The 0 is only a placeholder: with an event, modeEvent works the phase out itself.
  if (mode_ != 0) return modeEvent(&e, 0);
  // Selecting acts on the press only: a release would undo a toggle.
  if (!e.isPress()) return 0;
  int x = 0, y = 0;
  if (e.binding == "Select") return locate(e, &x, &y) ? clickAt(x, y) : 0;
  if (e.binding == "Adjust") return locate(e, &x, &y) ? toggleAt(x, y) : 0;
  if (e.binding == "Extend") return locate(e, &x, &y) ? extendAt(x, y) : 0;
  return 0;
}

// ---- the manager ----

namespace {
// Shared by the whole process, so a manager made later does not overwrite label defaults changed
// since the first read.
bool gFirstManager = true;
}  // namespace

pnlMeasure::pnlMeasure(XYPlot* pane) : pnlGraphicObject(pane) {
  if (gFirstManager) {
    // The first manager reads what new records copy.
    gFirstManager = false;
    pnlMeasureReadLabelPrefs();
  }
}

pnlMeasure::~pnlMeasure() {
  if (timer_) timer_->stop();
  // start_ points into items_, so it is dropped before the records are destroyed.
  forgetPending();
  items_.clear();
}

void pnlMeasure::redrawPane() const {
  if (pane()) pane()->redraw(0);
}

// Compares addresses only and never looks into the record, so it can also test a pointer whose
// record may have left the list.
int pnlMeasure::indexOf(const pnlMeasureItem* it) const {
  for (int i = 0; i < count(); ++i)
    if (items_[size_t(i)].get() == it) return i;
  return -1;
}

// With needNoPartner, records already in a pair are passed over, so a new pair cannot take over
// another pair's partner.
pnlMeasureItem* pnlMeasure::findEqual(const pnlMeasureItem& it, bool needNoPartner) const {
  for (const auto& r : items_)
    if (r.get() != &it && r->equals(it) && (!needNoPartner || !r->partner())) return r.get();
  return nullptr;
}

void pnlMeasure::removeAt(int i) {
  if (i < 0 || i >= count()) return;
  // Must come before the erase, which destroys the record: start_ would dangle otherwise.
  if (items_[size_t(i)].get() == start_) {
    start_ = nullptr;
    startAdded_ = false;
    startEvent_.reset();
  }
  items_.erase(items_.begin() + i);
}

// Forgets only the placement. The first record stays listed, and pending_ keeps the last tracked
// point.
void pnlMeasure::forgetPending() {
  startEvent_.reset();
  start_ = nullptr;
  startAdded_ = false;
}

pnlMeasureItem* pnlMeasure::add(std::unique_ptr<pnlMeasureItem> item) {
  if (!item) return nullptr;
  // Overwrites whatever point the record had, so pending_ must hold the wanted point before the
  // call.
  item->setPoint(pending_);
  if (findEqual(*item, false)) return nullptr;
  items_.push_back(std::move(item));
  redrawPane();
  return items_.back().get();
}

pnlMeasureItem* pnlMeasure::addPair(std::unique_ptr<pnlMeasureItem> start, std::unique_ptr<pnlMeasureItem> end) {
  if (!start || !end) return nullptr;
  // The start is compared by its own point, which the caller has to set. Only the end takes
  // pending_, in linkPair.
  pnlMeasureItem* s = findEqual(*start, true);
  if (!s) {
    items_.push_back(std::move(start));
    s = items_.back().get();
  }
  return linkPair(s, std::move(end));
}

pnlMeasureItem* pnlMeasure::linkPair(pnlMeasureItem* s, std::unique_ptr<pnlMeasureItem> end) {
  end->setPoint(pending_);
  if (s->equals(*end)) {
    // Both points in one place: a one-point measurement.
    s->setStart(false);
    redrawPane();
    return s;
  }
  pnlMeasureItem* e = findEqual(*end, true);
  if (!e || e == s) {
    // Growing the vector moves the unique_ptrs, not the records, so s stays valid.
    items_.push_back(std::move(end));
    e = items_.back().get();
  }
  s->linkPartner(e);
  s->setStart(true);
  redrawPane();
  return s;
}

void pnlMeasure::setPrecision(const std::string& text) {
  // Normalised before the comparison, so a text that reads as the digits already in use causes no
  // redraw.
  std::string p = pnlMeasurePrecision(text);
  if (p == precision_) return;
  precision_ = std::move(p);
  redrawPane();
}

void pnlMeasure::setLockMode(int mode) {
  if (mode >= 21 && mode <= 25) lockMode_ = mode;
}

void pnlMeasure::setLock(int mode, double x, double y) {
  // A value a plan could not write back is no lock value.
  if (mode < 21 || mode > 25 || !std::isfinite(x) || !std::isfinite(y)) return;
  lockMode_ = mode;
  // Only modes 24 and 25 store a value, and each zeroes the other: setLock(24, 5, 7) leaves lockX_
  // 5 and lockY_ 0. Modes 21 to 23 keep both stored values.
  if (mode == 24) {
    lockX_ = x;
    lockY_ = 0;
  } else if (mode == 25) {
    lockX_ = 0;
    lockY_ = y;
  }
}

// Data points are the plot's snap mode 0, all values along the curves 1.
int pnlMeasure::snap() const { return pane() && pane()->snapMode() == 1 ? 0 : 1; }

// The flag and the plot's snap mode run opposite ways: flag 1 sets snap mode 0, flag 0 sets snap
// mode 1.
void pnlMeasure::setSnap(int flag) {
  if (pane()) pane()->setSnapMode(flag ? 0 : 1);
}

void pnlMeasure::applyPrefs(int snap, int lockMode, double x, double y, const std::string& precision) {
  setSnap(snap);
  if (lockMode == 24 || lockMode == 25)
    setLock(lockMode, x, y);
  else
    setLockMode(lockMode);
  setPrecision(precision);
  // Needed because setPrecision redraws only when the digits change.
  redrawPane();
}

bool pnlMeasure::applyLabelSettings(const pnlMeasureDisplay& d) {
  bool changed = false;
  for (auto it = items_.rbegin(); it != items_.rend(); ++it)
    if ((*it)->selected()) {
      (*it)->setDisplay(d);
      // Set for each selected record without comparing settings, so applying identical ones still
      // answers true.
      changed = true;
    }
  if (changed) redrawPane();
  return changed;
}

pnlMeasureConfig* pnlMeasure::config() {
  // Made once and owned by the manager; until the application has started and there is a pane, the
  // answer is null.
  if (!config_ && kit::App::started() && pane()) config_ = std::make_unique<pnlMeasureConfig>("SetMeasPrefs", pane());
  return config_.get();
}

// ---- the state machine ----

int pnlMeasure::modeEvent(const kit::Event* e, int phase) {
  if (e) {
    if (e->isKey()) {
      if (e->keyCode != kit::key::Escape) return 0;
      phase = 3;
    } else if (e->binding == "Drag" || (e->isMotion() && e->binding == "Select")) {
      return dragPoint(e);
    } else if (e->isPress() && e->binding == "Select") {
      phase = 2;
    } else if (e->isRelease() && e->binding == "Select") {
      // Only the second point may be placed by a release. In modes 1 and 2 the point is placed by
      // the press.
      if (mode() != 3) return 0;
      phase = 2;
    } else {
      return 0;
    }
  }
  if (!isValidMode(mode()) || phase < 0 || phase > 3) return 0;
  int m = mode();
  if (phase == 3) {
    if (m == 0) return 1;
    cancel(0);
    setMode(0);
    return 0;
  }
  if (phase == 0 || phase == 1) {
    // A new request while a pair is being placed abandons that pair.
    if (m == 2 || m == 3) cancel(0);
    // Phase 0 gives mode 1 (single point), phase 1 gives mode 2 (first of a pair). This follows
    // cancel, which sets the mode to 0.
    setMode(phase == 0 ? 1 : 2);
    return 1;
  }
  // phase 2: the button
  if (m == 0) return 1;
  // m keeps the mode from before the call, because placePoint can end measuring and thereby reset
  // it.
  int r = placePoint(e);
  if (m == 2) {
    if (r < 0) {
      setMode(0);
    } else if (r > 0 && startEvent_) {
      setMode(3);
    }
    // Without a first point (unselected pane, no curves, nothing under the pointer) the
    // placement stays on the first point.
  } else if (r != 0) {
    setMode(0);
  }
  return r;
}

void pnlMeasure::endMeasure() {
  pnlPaneList* l = pane() ? pane()->paneList() : nullptr;
  // In mode 26 the pane list's mode machine ends the measuring; otherwise this manager stops by
  // itself. That second path runs cancel, which removes a first record still marked as added.
  if (l && l->interactionMode() == 26) {
    l->modes().endMeasure();
  } else {
    stopTracking();
    cancel(1);
  }
}

// Answers 0 when the event is not used, -1 when the lock value was out of range, and 1 otherwise,
// even if no point was found.
int pnlMeasure::placePoint(const kit::Event* e) {
  if (e && e->binding == "Menu") return 0;
  XYPlot* p = pane();
  if (!p) return 0;
  if (!p->selected()) {
    if (kit::App::started()) kit::App::instance().beep();
    return 1;
  }
  if (p->curves().count() == 0) return 1;
  // The point under the button, not only the one the last tick found.
  if (e && (e->isPress() || e->isRelease())) trackAt(e->pos);
  if (lockOut_) {
    // Cleared as it is reported, so the condition gives one message and not one per press.
    lockOut_ = false;
    errPostMessage("Measure Lock value out of range", ErrSeverity::Refusal);
    endMeasure();
    return -1;
  }
  switch (mode()) {
    case 1: {
      // add copies pending_ into the record and drops a duplicate; measuring ends either way.
      if (pending_.curve) add(std::make_unique<pnlMeasureItem>(this));
      endMeasure();
      break;
    }
    case 2: {
      if (startEvent_ || !pending_.curve) break;
      auto item = std::make_unique<pnlMeasureItem>(this);
      item->setPoint(pending_);
      // Searched before add, which would answer null for a duplicate and lose track of the listed
      // record.
      pnlMeasureItem* equal = findEqual(*item, false);
      if (equal) {
        // An equal record is there already: the pair starts from it, and an Escape keeps it.
        start_ = equal;
        startAdded_ = false;
      } else {
        start_ = add(std::move(item));
        startAdded_ = start_ != nullptr;
      }
      if (!start_) break;
      // Also serves as the sign that a first point exists (hasStart), so it is set even without an
      // event.
      startEvent_ = std::make_unique<kit::Event>(e ? *e : kit::Event{});
      break;
    }
    case 3: {
      // The first record is listed already (added by this placement or found equal).
      if (start_ && pending_.curve && indexOf(start_) >= 0) linkPair(start_, std::make_unique<pnlMeasureItem>(this));
      clearBand();
      // Must precede endMeasure: with start_ and startAdded_ still set, cancel would remove the
      // record just paired.
      forgetPending();
      endMeasure();
      break;
    }
    default:
      break;
  }
  return 1;
}

void pnlMeasure::cancel(int) {
  clearBand();
  moveMark(false, {});
  bool changed = false;
  // A record that was listed before the placement began is kept; only one added by it is removed.
  if (start_ && startAdded_) {
    int i = indexOf(start_);
    if (i >= 0) {
      removeAt(i);
      changed = true;
    }
  }
  forgetPending();
  setMode(0);
  if (changed) redrawPane();
}

// ---- selecting ----

int pnlMeasure::clickAt(int x, int y) {
  // A first pass decides whether anything is hit, so a click on empty space leaves the selection
  // alone.
  bool any = false;
  for (const auto& r : items_) any = any || r->hitTest(x, y);
  if (!any) return 0;
  // Replaces the selection: a record is selected when it or its partner is hit, so pairs light up
  // whole, and overlapping records are all taken.
  for (const auto& r : items_) r->setSelected(r->hitTest(x, y) || (r->partner() && r->partner()->hitTest(x, y)));
  redrawPane();
  return 1;
}

int pnlMeasure::extendAt(int x, int y) {
  for (const auto& r : items_)
    if (r->hitTest(x, y)) {
      // Adds to the selection. Only the first hit in list order counts, together with its partner.
      r->setSelected(true);
      if (r->partner()) r->partner()->setSelected(true);
      redrawPane();
      return 1;
    }
  return 0;
}

int pnlMeasure::toggleAt(int x, int y) {
  for (const auto& r : items_)
    if (r->hitTest(x, y)) {
      bool on = !r->selected();
      r->setSelected(on);
      // The partner takes the hit record's new state instead of flipping its own, so the two
      // cannot end up opposite.
      if (r->partner()) r->partner()->setSelected(on);
      redrawPane();
      return 1;
    }
  return 0;
}

// ---- deleting ----

void pnlMeasure::deleteAll() {
  bool any = !items_.empty();
  while (!items_.empty()) removeAt(count() - 1);
  if (any) redrawPane();
}

void pnlMeasure::deleteSelected() {
  bool any = false;
  // Runs backwards so that an erase does not shift the indexes still to be visited. Each record
  // goes by its own flag; the selecting methods set both flags of a pair.
  for (int i = count() - 1; i >= 0; --i)
    if (items_[size_t(i)]->selected()) {
      removeAt(i);
      any = true;
    }
  if (any) redrawPane();
}

void pnlMeasure::removeCurve(const pnlCurve* curve) {
  if (!curve) return;
  // Marked first: a pair whose points lie on two curves goes whole.
  std::set<const pnlMeasureItem*> doomed;
  for (const auto& r : items_)
    if (r->curve() == curve || (r->partner() && r->partner()->curve() == curve)) doomed.insert(r.get());
  // Worked out before the loop, since removeAt clears start_ when it erases that record.
  bool startGone = start_ && doomed.count(start_);
  for (int i = count() - 1; i >= 0; --i)
    if (doomed.count(items_[size_t(i)].get())) removeAt(i);
  if (startGone) {
    // The pair being placed lost its first point: the placement starts over.
    clearBand();
    forgetPending();
    // Back to waiting for a first point, so the next Select press places one anew.
    if (mode() == 3) setMode(2);
  }
  // The pending point holds a curve pointer too, and would otherwise keep one to a curve about to
  // go.
  if (pending_.curve == curve) pending_ = pnlMeasurePoint{};
  if (markDrawn_) moveMark(false, {});
}

void pnlMeasure::dropStale() {
  std::set<const pnlMeasureItem*> doomed;
  for (const auto& r : items_)
    if (r->findSweep() < 0 || (r->partner() && r->partner()->findSweep() < 0)) {
      // One lost point dooms both records, even if the partner's samples are still found.
      doomed.insert(r.get());
      if (r->partner()) doomed.insert(r->partner());
    }
  if (doomed.empty()) return;
  for (int i = count() - 1; i >= 0; --i)
    if (doomed.count(items_[size_t(i)].get())) removeAt(i);
  redrawPane();
}

void pnlMeasure::redrawAll(kit::Port& port) {
  for (const auto& r : items_) r->draw(port, false);
  // The image was drawn anew: the marks in progress go back on it as they were.
  if (pane() && !pane()->printing()) {
    drawBand(port);
    drawMark(port);
  }
}

void pnlMeasure::save(PlanWriter& w) const {
  int i = pane() ? pane()->paneIndex() : -1;
  // Panes are numbered from 1 in a plan; without such a number nothing is written.
  if (i < 1) return;
  for (const auto& r : items_) r->saveText(w, i);
  w.beginCall("setMeasurePreferences");
  // The arguments are positional, so the code that reads the call back must take them in this same
  // order.
  w.integer(i);
  w.integer(lockMode_);
  w.string(precision_);
  w.integer(lockOut_ ? 1 : 0);
  w.real(lockX_);
  w.real(lockY_);
  w.integer(snap());
  w.endCall();
}

// ---- on every pane ----

namespace {
template <typename F>
void eachManager(pnlPaneList* l, F f) {
  if (!l) return;
  // Starts at 1 like the pane numbers in save, and skips places where plotAt gives no XY plot.
  for (int i = 1; i < l->paneCount(); ++i)
    if (XYPlot* p = l->plotAt(i)) f(p->measure());
}
}  // namespace

void pnlDeleteMeasureAll(pnlPaneList* l) {
  eachManager(l, [](pnlMeasure& m) { m.deleteAll(); });
}
void pnlDeleteMeasureSelected(pnlPaneList* l) {
  eachManager(l, [](pnlMeasure& m) { m.deleteSelected(); });
}
void pnlPruneMeasurements(pnlPaneList* l) {
  eachManager(l, [](pnlMeasure& m) { m.dropStale(); });
}
