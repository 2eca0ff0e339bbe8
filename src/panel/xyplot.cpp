/*
 * Holds a plot's curves together with the axes, legends, measurements and analysis records that
 * depend on them, and lays out, prints and draws the whole. addCurve() enters a curve in these
 * parts and subscribes to its data; notify() then turns their events into cache resets, removals
 * or redraws. setGeometry() computes the rectangles that hit testing, curveMapping() and drawing
 * read later, so it has to run before them. summaries_ and steps_ cache work per curve and must be
 * dropped when values change or a curve goes. For a print that pages through the data,
 * preparePrint() saves the screen ranges, each print() draws a page and moves on, and leaving
 * print mode restores them.
 */
#include "panel/xyplot.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

#include "error/error.h"
#include "expr/parallel.h"
#include "gdm/dataset.h"
#include "general/linestyle.h"
#include "general/plotsym.h"
#include "general/pref.h"
#include "panel/draw.h"
#include "panel/gobject.h"
#include "panel/handle.h"
#include "panel/label.h"
#include "panel/legend.h"
#include "panel/measure.h"
#include "panel/panelist.h"
#include "panel/printsetup.h"
#include "panel/sweepchsr.h"
#include "panel/ticks.h"
#include "panel/wavelist.h"
#include "qil/journal/journal.h"

namespace {

// Raised by the constructor and lowered by the destructor. It is a plain int, so plots have to be
// created and destroyed on one thread.
int gLivePlots = 0;

constexpr int kCurveEvents = pnlCurveSelection | pnlCurveGone;

}  // namespace

double pnlMappedValue(double v, int type) {
  pnlAxisMap m;
  m.type = type;
  return m.mapped(v);
}

XYPlot::XYPlot() : bottom_("BottomAxesList"), left_(0, "LeftAxesList"), right_(1, "RightAxesList") {
  ++gLivePlots;
  // ready_ is 0 while the parts are being made and 1 once the handlers and subscriptions are in
  // place.
  if (ready_) {
    ready_ = 0;
    objects_ = std::make_unique<pnlLabelList>(this);
    legend_ = std::make_unique<pnlLegend>(&curves(), nullptr);
    legend_->setPane(this);
    waves_ = std::make_unique<WaveList>(this);
    sweeps_ = std::make_unique<SweepChooser>(this);
    subscribeTo(sweeps_.get(), pnlSweepsChosen);
    measure_ = std::make_unique<pnlMeasure>(this);
    for (pnlAxesList* l :
         {static_cast<pnlAxesList*>(&bottom_), static_cast<pnlAxesList*>(&left_), static_cast<pnlAxesList*>(&right_)}) {
      l->setAppliedHandler([this](pnlAxesList&) { redraw(0); });
      l->setRefreshHandler([this](pnlAxesList&) { refresh(); });
    }
    subscribeTo(&title(), pnlTitleChanged);
    // On screen the short legend names the curves; the legend is for paper.
    legend_->close();
    // An edited title is a user action: it runs as a journalled pnlSetTitle.
    title().setCommitHandler([this](pnlTitle&, const std::string& text) {
      // A pane outside a pane list has index -1, which a journalled command could not name, so its
      // title is set directly.
      const int i = paneIndex();
      if (i > 0)
        pnlJournalSetTitle(i, text);
      else
        pnlPaneSetTitle(this, text);
      redraw(0);
    });
    ready_ = 1;
  }
}

XYPlot::~XYPlot() {
  // Its records name the curves, and its dialog follows the plot's title.
  measure_.reset();
  subscriberDestroy();
  ui_.reset();
  // Has to run while objects_ still exists, since it tells the placed objects about each curve
  // before the curve is deleted.
  clearCurves();
  objects_.reset();
  legend_.reset();
  waves_.reset();
  sweeps_.reset();
  --gLivePlots;
}

int XYPlot::liveCount() { return gLivePlots; }

int XYPlot::paneIndex() const { return paneList() ? paneList()->indexOf(this) : -1; }

void XYPlot::setMetrics(std::shared_ptr<const pnlTextMetrics> m) {
  metrics_ = std::move(m);
  bottom_.setMetrics(metrics_);
  left_.setMetrics(metrics_);
  right_.setMetrics(metrics_);
}

const pnlTextMetrics& XYPlot::metrics() const {
  // Made from the pane's font on first use and then kept. The const_cast lets const layout methods
  // fill this cache, and going through setMetrics() gives the axes lists the same metrics.
  if (!metrics_) {
    auto self = const_cast<XYPlot*>(this);
    self->setMetrics(pnlFontMetrics(font()));
  }
  return *metrics_;
}

// ---- curves ----

void XYPlot::subscribeOnce(Subscriber* publisher, int mask) {
  // The map remembers which event bits are already asked for from each publisher, so curves
  // sharing a node do not subscribe twice. If a node is known for its values and a later call asks
  // for values and sweeps, only the sweeps bit is added. A null publisher, such as a node without
  // a data set, is ignored.
  if (!publisher) return;
  int& have = subscribed_[publisher];
  if (int more = mask & ~have) {
    subscribeTo(publisher, more);
    have |= more;
  }
}

int XYPlot::addCurve(pnlNode* d, pnlNode* x, int index, bool refresh) {
  if (!d || !x || !d->source() || !x->source()) return 0;
  gdmNode* dd = d->source();
  // Only the first pane's default title takes the data's title.
  if (title().text() == "Panel 1" && dd->dataSet()) {
    std::string t = dd->dataSet()->title();
    if (!t.empty()) pnlPaneSetTitle(this, t);
  }
  pnlCurve* curve = nullptr;
  int row = -1;
  bool fresh = false;
  // A curve is identified by its pair of nodes. Adding a listed pair again makes no second curve,
  // but still makes its analysis current and returns 1.
  if (curves().indexOf(d, x, &row)) {
    curve = curves().at(row);
  } else {
    // Both axis checks come before the curve is made, so a refusal leaves the curve list, the axes
    // and the legends as they were. A dependent node is refused only if neither side can take it.
    if (!bottom_.acceptsNode(x)) {
      errPostMessage("Can't have more than one type of independent axis.", ErrSeverity::Refusal);
      return 0;
    }
    if (!left_.acceptsNode(d) && !right_.acceptsNode(d)) {
      errPostMessage("Can't have more than two types of dependent axis.", ErrSeverity::Refusal);
      return 0;
    }
    if (index < 0) index = takeCurveIndex();
    // The plot deletes this curve, in clearCurves() or in removeCurve() when called with del set.
    curve = new pnlCurve(d, x, index);
    fresh = true;
    subscribeTo(curve, kCurveEvents);
    curves().add(curve);
    if (legend_) legend_->addCurve(curve);
    if (waves_) waves_->addCurve(curve);
    if (!bottom_.showsNode(x)) bottom_.addNode(x);
    if (!left_.showsNode(d) && !right_.overlayAxisOf(d)) placeDependent(d);
    reapplyAxes(d, x);
    if (refresh) this->refresh();
  }
  // Curves over the same dependent data share one record. Only a fresh curve counts as a user,
  // which matches the single removeUser() when that curve is removed.
  pnlAnalysisSel* sel = analysisSels().find(dd);
  if (!sel) sel = analysisSels().add(dd);
  if (fresh) {
    curve->setSource(sel);
    sel->addUser();
  }
  setCurrentAnalysisSel(sel);
  if (sweeps_) sweeps_->addAnalysis(sel);
  subscribeOnce(dd, gdmEventNodeValues | gdmEventNodeSweeps);
  subscribeOnce(x->source(), gdmEventNodeValues);
  subscribeOnce(dd->dataSet(), gdmEventDataSetReread);
  if (refresh && !fresh) this->refresh();
  return 1;
}

void XYPlot::placeDependent(pnlNode* d) {
  // The first kind goes left, because 0 right axes is not fewer than 0 left ones; a second kind
  // goes right, as 0 is fewer than 1. Later nodes of either kind join the side that already has
  // it.
  if (left_.axesListFindOverlay(d->kind())) {
    left_.addNode(d);
  } else if (right_.axesListFindOverlay(d->kind()) || right_.overlayCount() < left_.overlayCount()) {
    // Right-hand kinds keep their stacked axes on the left: stacked mode shows every node there.
    right_.addToOverlayAxis(d);
    left_.addStackedAxis(d);
  } else {
    left_.addNode(d);
  }
}

void XYPlot::reapplyAxes(pnlNode*, pnlNode*) { redraw(0); }

pnlLegend& XYPlot::legend() {
  legend_->setMetrics(&metrics());
  return *legend_;
}

SweepChooser& XYPlot::sweepChooser() { return *sweeps_; }

WaveList& XYPlot::waveList() {
  // Hands over the current metrics first, because the list keeps only a pointer to them and
  // measures its column with it.
  waves_->setMetrics(&metrics());
  return *waves_;
}

// The cast holds because the constructor always puts a pnlLabelList into objects_.
pnlLabelList& XYPlot::labels() { return static_cast<pnlLabelList&>(*objects_); }

void XYPlot::applyLists() { redraw(0); }

int XYPlot::removeCurve(pnlNode* d, pnlNode* x, bool refresh, bool del) {
  int row = -1;
  if (!curves().indexOf(d, x, &row)) return 0;
  // Taking the curve out of the list does not free it, so the pointer is good until the delete
  // near the end. With del false the curve outlives this call and someone else has to free it.
  pnlCurve* curve = curves().at(row);
  // Objects placed on the curve take their place while its axes still map it.
  objects_->curveGone(curve);
  if (measure_) measure_->removeCurve(curve);
  curves().removeAt(row);
  if (legend_) legend_->removeCurve(curve);
  if (waves_) waves_->removeCurve(curve);
  unsubscribe(curve);
  // The caches are searched by curve address. An entry left behind could be taken for that of a
  // new curve allocated at the same address.
  summaries_.erase(std::remove_if(summaries_.begin(), summaries_.end(), [&](auto& s) { return s.first == curve; }),
                   summaries_.end());
  steps_.erase(std::remove_if(steps_.begin(), steps_.end(), [&](auto& s) { return s.first == curve; }), steps_.end());
  // A node leaves an axes list only with the last curve that shows it there.
  bool xUsed = false, dUsed = false;
  for (pnlCurve* c : curves().curves()) {
    xUsed = xUsed || c->independent() == x;
    dUsed = dUsed || c->dependent() == d;
  }
  // Keep the nodes alive while the lists let go of them.
  pnlNodeRef keepD(d), keepX(x);
  if (!xUsed) bottom_.removeNode(x);
  if (!dUsed) {
    left_.removeNode(d);
    right_.removeNode(d);
  }
  // Balancing starts at a lead of two overlay axes: 2 against 1 stays as it is, 2 against 0 is
  // balanced.
  if (left_.overlayCount() >= right_.overlayCount() + 2)
    left_.axesListBalance(right_);
  else if (right_.overlayCount() >= left_.overlayCount() + 2)
    right_.axesListBalance(left_);
  if (pnlAnalysisSel* sel = curve->source()) {
    if (sel->removeUser() == 0) {
      // Cleared before the record is removed, so the current analysis does not name a record that
      // is gone.
      if (currentAnalysisSel() == sel) setCurrentAnalysisSel(nullptr);
      analysisSels().remove(sel);
    }
    curve->setSource(nullptr);
  }
  if (del) delete curve;
  if (refresh) this->refresh();
  return 1;
}

void XYPlot::clearCurves() {
  if (legend_) legend_->removeAll();
  if (waves_) waves_->clear();
  // The objects and measurements hear of each curve before the axes are emptied, since they may
  // still need the curve's mapping to settle their own positions.
  for (pnlCurve* c : curves().curves()) {
    objects_->curveGone(c);
    if (measure_) measure_->removeCurve(c);
  }
  bottom_.removeAll();
  left_.removeAll();
  right_.removeAll();
  summaries_.clear();
  steps_.clear();
  // Each curve leaves the list before it is deleted, so the list does not hold a pointer to a
  // freed curve at any step.
  while (curves().count() > 0) {
    pnlCurve* c = curves().at(0);
    curves().removeAt(0);
    unsubscribe(c);
    // Sweep visibility records stay: the sweep chooser keeps its rows.
    if (pnlAnalysisSel* sel = c->source()) sel->removeUser();
    c->setSource(nullptr);
    delete c;
  }
  redraw(2);
}

void XYPlot::releaseCurveNodes() {
  // The curves hold the references to their nodes; the pane keeps none of its own.
}

int XYPlot::nodeChanged(gdmNode* data) {
  int done = 0;
  for (pnlCurve* c : curves().curves()) {
    if (!c->usesData(data)) continue;
    pnlNode* n = pnlNodeIsFor(c->independent(), data) ? c->independent() : c->dependent();
    for (pnlAxesList* l :
         {static_cast<pnlAxesList*>(&left_), static_cast<pnlAxesList*>(&right_), static_cast<pnlAxesList*>(&bottom_)})
      if (l->showsNode(n) && l->axesListNodeChanged(n)) done = 1;
  }
  // Done even when no axis changed: values rewritten in place keep their address and count, which
  // is all stepsOf() compares, so it would go on returning the old steps.
  for (auto& s : summaries_) s.second.invalidate();
  steps_.clear();
  if (done) redraw(0);
  return done;
}

int XYPlot::removeNode(gdmNode* data) {
  int removed = 0;
  // removeCurve() changes the list being walked, so the search starts over after each removal and
  // ends with a pass that finds nothing.
  for (bool again = true; again;) {
    again = false;
    for (pnlCurve* c : curves().curves())
      if (c->usesData(data)) {
        removeCurve(c->dependent(), c->independent(), true, true);
        removed = 1;
        again = true;
        break;
      }
  }
  return removed;
}

// The result is a member that the next call overwrites, so a caller that keeps it needs a copy. A
// selected curve gives an entry with sweep -1, besides one for each of its flagged sweeps.
const std::vector<pnlSelectedSweep>& XYPlot::listSelectedSweeps() {
  selectedSweeps_.clear();
  for (pnlCurve* c : curves().curves()) {
    gdmNode* d = pnlNodeSource(c->dependent());
    gdmNode* x = pnlNodeSource(c->independent());
    if (c->isSelected(-1)) selectedSweeps_.push_back({d, -1, x});
    // The flags may cover fewer sweeps than the curve has; the smaller count keeps flagAt() in
    // range.
    int n = std::min(c->sweepCount(), static_cast<int>(c->flags().size()));
    for (int j = 0; j < n; ++j)
      if (c->flagAt(j)) selectedSweeps_.push_back({d, j, x});
  }
  return selectedSweeps_;
}

void XYPlot::deleteSelectedCurves() {
  int i = paneIndex();
  if (i < 0) return;
  // The node pairs are collected before the first deletion, because each journalled command may
  // change the curve list. Curves with only single sweeps selected are not deleted.
  std::vector<std::pair<gdmNode*, gdmNode*>> pairs;
  for (int k = curves().count() - 1; k >= 0; --k)
    if (pnlCurve* c = curves().at(k); c->isSelected(-1))
      pairs.emplace_back(pnlNodeSource(c->dependent()), pnlNodeSource(c->independent()));
  for (auto& p : pairs) pnlJournalDelCurve(i, p.first, p.second);
}

bool XYPlot::y1Accepts(const pnlCurve* c) const { return c && left_.axesListFindOverlay(c->dependent()->kind()); }
bool XYPlot::y2Accepts(const pnlCurve* c) const { return c && right_.axesListFindOverlay(c->dependent()->kind()); }

pnlCurve* XYPlot::curveFor(const Subscriber* publisher) const {
  for (pnlCurve* c : curves().curves())
    if (c == publisher) return c;
  return nullptr;
}

void XYPlot::notify(Subscriber* publisher, int bits) {
  if (!publisher) return;
  // Forgotten so that a new object at the same address is subscribed to afresh by subscribeOnce().
  if (bits & kPublisherGone) subscribed_.erase(publisher);
  // One branch runs per call, the first that matches. A publisher that is going away is caught
  // here, before the later branches would cast it to a data node.
  if (bits & (kPublisherGone | pnlCurveSelection | 0x10000000)) {
    redraw(0);
  } else if (bits & pnlCurveGone) {
    // The curve is itself the publisher of this event, so it is taken out of the plot but not
    // deleted here.
    if (pnlCurve* c = curveFor(publisher)) removeCurve(c->dependent(), c->independent(), true, false);
  } else if (bits & pnlTitleChanged) {
    broadcast(pnlTitleChanged);
  } else if (bits & gdmEventDataSetReread) {
    // Measurements whose samples the new data no longer holds would name nothing.
    if (measure_) measure_->dropStale();
    for (auto& s : summaries_) s.second.invalidate();
    steps_.clear();
    redraw(2);
  } else if (bits & gdmEventNodeValues) {
    nodeChanged(dynamic_cast<gdmNode*>(publisher));
  } else if (bits & gdmEventNodeSweeps) {
    // A family that changed its sweep count: its wave-list rows and its chooser row again.
    auto* data = dynamic_cast<gdmNode*>(publisher);
    for (pnlCurve* c : curves().curves())
      if (data && waves_ && pnlNodeSource(c->dependent()) == data) {
        waves_->updateCurve(c);
        break;
      }
    if (pnlAnalysisSel* sel = data && sweeps_ ? analysisSels().find(data) : nullptr) sweeps_->refreshAnalysis(sel);
    redraw(0);
  }
}

// ---- scales and ranges ----

void XYPlot::setStacked(bool on) {
  // curveMapping() picks its axes by this flag, so it has to change together with the mode of both
  // lists.
  stacked_ = on;
  left_.axesListSetStacked(on);
  right_.axesListSetStacked(on);
  refresh();
  updateMenuLabels();
}

// Side 0 is the bottom, 1 the left and any other value the right. The type applies to each overlay
// axis of that side.
void XYPlot::setScaleType(int side, int type) {
  pnlAxesList* l = side == 0   ? static_cast<pnlAxesList*>(&bottom_)
                   : side == 1 ? static_cast<pnlAxesList*>(&left_)
                               : static_cast<pnlAxesList*>(&right_);
  for (int i = 0; i < l->overlayCount(); ++i) l->axesListApplyScale(l->overlayAxis(i), type);
  redraw(0);
}

// Searches the left list alone, because placeDependent() keeps the stacked axes of right-hand
// nodes there too.
void XYPlot::setStackedScaleType(pnlNode* node, int type) {
  if (pnlAxis* a = left_.axesListFindStackedByNode(node)) left_.axesListApplyScale(a, type);
  redraw(0);
}

void XYPlot::setGridOn(bool on) {
  gridOn_ = on;
  redraw(0);
}

// ---- geometry ----

int XYPlot::shortLegendWidth() const {
  // The width of the digit 0 stands for a typical character, so the limits on the legend's width
  // follow the font.
  const pnlTextMetrics& m = metrics();
  waves_->setMetrics(&m);
  return waves_->preferredWidth(m.textWidth("0"));
}

// With a line height of 14, a bottom axis 30 high and side axes 40 and 0 wide this gives 240 by
// 148: 200 + 40 across, and 18 + 100 + 30 up. Neither side goes below 100.
kit::Size XYPlot::naturalSize() const {
  if (!visible()) return kit::Size{0, 0};
  int th = pnlTitle::naturalHeight(metrics().lineHeight());
  kit::Size x = bottom_.naturalSize(), y1 = left_.naturalSize(), y2 = right_.naturalSize();
  return kit::Size{std::max(200 + y2.width + y1.width, 100), std::max(th + 100 + x.height, 100)};
}

// The rectangles are relative to the pane, with y growing upwards. The side axes' widths set the
// plot area's width, and the title and bottom axis set its height, so those sizes are found before
// area_ is.
void XYPlot::setGeometry(const kit::Rect& r) {
  setRectOnly(r);
  if (!visible()) return;
  int vw = r.width, vh = r.height;
  int th = titleHeight();
  int xah = bottom_.naturalSize().height;
  if (handle()) handle()->hide();
  // On screen the short legend stands at the left; on paper the legend takes its place, below
  // the plot for a pane of its own, at the left on a shared page.
  const bool onePerPage = printing() && printMode() == 1, shared = printing() && printMode() == 0;
  int slw = printing() ? 0 : shortLegendWidth();
  legendRect_ = kit::Rect{};
  int leftX = 0;
  if (!printing()) {
    shortLegend_ = kit::Rect{2, 2, slw, std::max(vh - 4, 0)};
    leftX = shortLegend_.right();
  } else {
    kit::Size ln = legend_->shown() ? legend().naturalSize() : kit::Size{0, 0};
    if (onePerPage) {
      legendRect_ = kit::Rect{2, 2, std::max(vw - 4, 0), ln.height};
      // Has no size on paper, but its y still places the bottom axis: 2 above the legend, which
      // itself starts at 2.
      shortLegend_ = kit::Rect{2, ln.height + 4, 0, 0};
      leftX = 2;
    } else if (shared) {
      int lw = std::max(ln.width, pnlCommonLegendWidth(paneList()));
      // A legend taller than the pane fills the pane's height below the title.
      if (ln.height < vh)
        legendRect_ = kit::Rect{2, std::max(2 + vh - ln.height - th, 2), lw, std::max(ln.height - 4, 0)};
      else
        legendRect_ = kit::Rect{2, 2, lw, std::max(vh - 4 - th, 0)};
      shortLegend_ = kit::Rect{2, 0, 0, 0};
      leftX = legendRect_.right();
    }
    if (legend_->shown()) legend().arrange(legendRect_);
  }
  // The side axes get their length before their natural width is asked for, so the width belongs
  // to the length they will be drawn at.
  int len = std::max(vh - shortLegend_.y - xah - th, 0);
  left_.forEachAxisApply(len);
  right_.forEachAxisApply(len);
  int y1w = left_.naturalSize().width;
  // A shared print page lines the panes' plot areas up.
  if (printing() && printMode() == 0) y1w = std::max(y1w, pnlCommonAxisWidth(paneList()));
  int y2w = right_.naturalSize().width;
  kit::Rect leftR{leftX, shortLegend_.y + xah, y1w, 0};
  leftR.height = std::max(vh - leftR.y - th, 0);
  kit::Rect bottomR{leftR.right(), shortLegend_.y, 0, xah};
  // On screen the right axis' width is always taken off; on paper only if that side has an axis,
  // so an empty side leaves its space to the plot.
  bottomR.width = std::max(vw - bottomR.x - (right_.overlayCount() > 0 || !printing() ? y2w : 0), 0);
  // Example on screen: a pane of 600 by 400, short legend 100, title 18, bottom axis 30, left axis
  // 40 and right axis 0. The left axis is at x 102, y 32 with height 350, the area at x 142 with
  // width 458, and the title at y 382, ending exactly at 400.
  area_ = kit::Rect{leftR.right(), leftR.y, bottomR.width, leftR.height};
  kit::Rect rightR{area_.right(), area_.y, y2w, area_.height};
  if (printing() && right_.overlayCount() == 0) rightR = kit::Rect{area_.right(), area_.y, 0, 0};
  int tw = onePerPage ? vw - 4 : shared ? vw - legendRect_.right() - 2 : vw - slw - 4;
  title().setRect(kit::Rect{leftR.x, leftR.top(), std::max(tw, 0), th});
  if (!printing()) {
    title().attach();
    waves_->attach();
  }
  bottom_.setRect(bottomR);
  left_.setRect(leftR);
  right_.setRect(rightR);
  left_.axesListLayout();
  right_.axesListLayout();
}

void XYPlot::hide(bool relayout) {
  pnlPane::hide(relayout);
  // Empty rectangles switch the plot off: curveMapping() fails, waveRowAt() finds no row and
  // drawContents() skips the area.
  area_ = shortLegend_ = legendRect_ = kit::Rect{};
  waves_->detach();
}

void XYPlot::show() { pnlPane::show(); }

// ---- printing ----

void XYPlot::preparePrint(bool printing, int printMode, const pnlPrintSetup& setup, int* pages, int* legendWidth,
                          int* axisWidth) {
  // Read before the base class call below, which is given the new printing state. Paging is set up
  // or undone only on a real change, so repeated calls do not overwrite the saved ranges.
  const bool changed = printing != this->printing();
  pnlPane::preparePrint(printing, printMode);
  void* context = printing ? const_cast<pnlPrintSetup*>(&setup) : nullptr;
  bottom_.axesListSetPrinting(context);
  left_.axesListSetPrinting(context);
  right_.axesListSetPrinting(context);
  if (legend_) {
    legend_->preparePrint(printing, printMode == 1, setup.colorScheme() == 1);
    if (printing)
      legend_->open();
    else
      legend_->close();
  }
  if (changed) refresh();
  int n = 1;
  if (changed && printing && setup.dataPortion() == 0 && bottom_.overlayCount() > 0) {
    pnlAxis* first = bottom_.overlayAxis(0);
    double lo = first->dataMin(), hi = first->dataMax();
    // A log axis keeps its range as exponents, so the data limits are converted as well:
    // magnitudes 1 to 1000 become 0 to 3. The floor keeps log10 away from zero.
    if (first->axisGetScaleType() == pnlScaleLog) {
      lo = std::log10(std::max(first->magnitudeMin(), pnlLogFloor));
      hi = std::log10(std::max(first->magnitudeMax(), pnlLogFloor));
      if (lo > hi) std::swap(lo, hi);
    }
    const double span = first->axisCurMax() - first->axisCurMin();
    if (std::isfinite(lo) && std::isfinite(hi) && std::isfinite(span) && span > 0) {
      // The ranges are saved before any axis moves. From here on a filled screenX_ also tells
      // print() that it has to advance after each page.
      screenX_.clear();
      for (int i = 0; i < bottom_.overlayCount(); ++i) {
        pnlAxis* a = bottom_.overlayAxis(i);
        screenX_.emplace_back(a->axisCurMin(), a->axisCurMax());
      }
      // The other overlay axes move by the same fraction of their own spans.
      const double fraction = (lo - first->axisCurMin()) / span;
      for (int i = 0; i < bottom_.overlayCount(); ++i) {
        pnlAxis* a = bottom_.overlayAxis(i);
        if (a == first) {
          a->axisSetRange(lo, lo + span);
        } else {
          // If the first axis shows 4 to 6 and its data starts at 0, the fraction is -2, so an
          // axis showing 20 to 30 moves to 0 to 10. An axis whose shift is not finite stays where
          // it is.
          double s = a->axisCurMax() - a->axisCurMin(), d = fraction * s;
          if (std::isfinite(d)) a->axisSetRange(a->axisCurMin() + d, a->axisCurMax() + d);
        }
      }
      // The screen's span: an axis' ticks may narrow the range it was moved to (a log axis
      // at its floor exponent does).
      const double widths = (hi - lo) / span;
      // With 0 to 2 on screen and data from 0 to 10 there are 5 pages. The limit is applied while
      // the number is still a double, so a huge ratio cannot overflow the conversion to int.
      if (std::isfinite(widths) && widths >= 1) n = static_cast<int>(std::min<double>(widths, pnlMaxDataPages));
      bottom_.applyToCurves();
    }
  } else if (changed && !printing && !screenX_.empty()) {
    // The ranges as they were, not moved back by arithmetic that could miss by an ulp.
    for (int i = 0; i < bottom_.overlayCount() && i < static_cast<int>(screenX_.size()); ++i)
      bottom_.overlayAxis(i)->axisSetRange(screenX_[static_cast<size_t>(i)].first,
                                           screenX_[static_cast<size_t>(i)].second);
    screenX_.clear();
    bottom_.applyToCurves();
  }
  if (pages) *pages = n;
  // These two outputs are written only for a shared page; in other modes the caller's values stay
  // untouched. The page count is written in each mode and is 1 unless paging was set up.
  if (printing && printMode == 0) {
    if (legendWidth) *legendWidth = legend_ ? legend().naturalSize().width : 0;
    if (axisWidth) *axisWidth = left_.naturalSize().width;
  }
}

void XYPlot::print(kit::Port& port, const pnlPrintSetup& setup, const kit::Rect& r) {
  // Portion 1 prints the range as it stands, portion 0 pages through the data, and other values
  // print nothing.
  if (setup.dataPortion() == 1) {
    pnlPane::print(port, setup, r);
    return;
  }
  if (setup.dataPortion() != 0) return;
  if (bottom_.overlayCount() > 0) bottom_.applyToCurves();
  pnlPane::print(port, setup, r);
  // Only a print that pages through the data moves on: its screen range comes back on
  // leaving print mode.
  if (screenX_.empty()) return;
  for (int i = 0; i < bottom_.overlayCount() && i < static_cast<int>(screenX_.size()); ++i) {
    pnlAxis* a = bottom_.overlayAxis(i);
    // The step is the saved screen span, not the current one, which the ticks may have narrowed.
    // After a page showing 0 to 2 the axis moves to 2 to 4, which the next call prints.
    const double s = screenX_[static_cast<size_t>(i)].second - screenX_[static_cast<size_t>(i)].first;
    a->axisSetRange(a->axisCurMin() + s, a->axisCurMin() + 2 * s);
  }
}

void XYPlot::click(const kit::Event&) {}
void XYPlot::mouseZoomPan(const kit::Event&) {}

// ---- drawing ----

bool XYPlot::curveMapping(const pnlCurve* c, pnlAxisMap* xm, pnlAxisMap* ym, kit::Rect* band) const {
  // Each output may be null, and none is written when the result is false. In stacked mode the
  // band is the part of the area belonging to the curve's own axis; otherwise it is the whole
  // area, and the left side is tried before the right.
  if (!c || area_.empty()) return false;
  pnlAxis* xa = bottom_.overlayAxisOf(c->independent());
  pnlAxis* ya = nullptr;
  kit::Rect b = area_;
  if (stacked_) {
    ya = left_.axesListFindStackedByNode(c->dependent());
    if (ya) b = ya->shrinkRect(area_);
  } else {
    ya = left_.overlayAxisOf(c->dependent());
    if (!ya) ya = right_.overlayAxisOf(c->dependent());
  }
  if (!xa || !ya) return false;
  if (xm) *xm = drawAreaAxisMap(b.x, b.width, xa->axisCurMin(), xa->axisCurMax(), xa->axisGetScaleType());
  if (ym) *ym = drawAreaAxisMap(b.y, b.height, ya->axisCurMin(), ya->axisCurMax(), ya->axisGetScaleType());
  if (band) *band = b;
  return true;
}

const XYPlot::Steps& XYPlot::stepsOf(const pnlCurve* c, int sweep, const gdmValues& xs, const gdmValues& ys) {
  std::vector<Steps>* list = nullptr;
  for (auto& e : steps_)
    if (e.first == c) list = &e.second;
  if (!list) {
    steps_.emplace_back(c, std::vector<Steps>{});
    list = &steps_.back().second;
  }
  // Growing this list may move the entries, so a reference returned by an earlier call can go
  // stale. drawCurves() therefore takes the point buffers' addresses at once and does not keep the
  // reference.
  if (list->size() <= static_cast<size_t>(sweep)) list->resize(static_cast<size_t>(sweep) + 1);
  Steps& st = (*list)[static_cast<size_t>(sweep)];
  const void* xp = xs.f ? static_cast<const void*>(xs.f) : static_cast<const void*>(xs.d);
  const void* yp = ys.f ? static_cast<const void*>(ys.f) : static_cast<const void*>(ys.d);
  int64_t n = std::min(xs.size(), ys.size());
  // Same addresses and count mean the steps are reused. Values changed in place do not show here,
  // which is why nodeChanged() and a reread clear steps_.
  if (st.xs == xp && st.ys == yp && st.n == n) return st;
  st.xs = xp;
  st.ys = yp;
  st.n = n;
  st.x.clear();
  st.y.clear();
  // n values give n points plus n - 1 corners; the lower limit of 0 covers n = 0, where the
  // formula gives -1.
  st.x.reserve(static_cast<size_t>(std::max<int64_t>(2 * n - 1, 0)));
  st.y.reserve(st.x.capacity());
  for (int64_t i = 0; i < n; ++i) {
    // Each value holds until the next change: a horizontal run, then the jump at the change.
    if (i > 0) {
      // The corner: points (0, 5) and (10, 7) become (0, 5), (10, 5), (10, 7).
      st.x.push_back(xs[i]);
      st.y.push_back(static_cast<float>(ys[i - 1]));
    }
    st.x.push_back(xs[i]);
    st.y.push_back(static_cast<float>(ys[i]));
  }
  return st;
}

// Adds an empty summary on the first request. The reference is good only until another curve's
// summary is added or one is removed, because the entries live in a vector.
pnlNodeSummary& XYPlot::summaryOf(const pnlCurve* c) {
  for (auto& e : summaries_)
    if (e.first == c) return e.second;
  summaries_.emplace_back(c, pnlNodeSummary{});
  return summaries_.back().second;
}

void XYPlot::drawGrid(kit::Port& port) {
  if (!gridOn_) return;
  port.save();
  port.setColor(kit::Color::rgb(215, 215, 215));
  port.setLineWidth(0);
  port.setDash(kit::Dash{{2, 3}, 0});
  // Lines are drawn at an axis' own ticks, mapped with the same range and scale type as the
  // curves, so grid and data line up.
  auto gridOf = [&](pnlAxis* a, bool vertical, const kit::Rect& b) {
    if (!a) return;
    std::vector<double> pos;
    for (unsigned i = 0; i < a->ticks().count(); ++i) pos.push_back(a->ticks().get(i));
    double start = vertical ? b.x : b.y;
    double length = vertical ? b.width : b.height;
    drawAreaGridLines(port, pos,
                      drawAreaAxisMap(start, length, a->axisCurMin(), a->axisCurMax(), a->axisGetScaleType()), b,
                      vertical);
  };
  if (bottom_.overlayCount() > 0) gridOf(bottom_.overlayAxis(0), true, area_);
  if (stacked_) {
    for (int i = 0; i < left_.stackedCount(); ++i) {
      pnlAxis* a = left_.stackedAxis(i);
      gridOf(a, false, a->shrinkRect(area_));
    }
  } else if (left_.overlayCount() > 0) {
    // Only one side supplies the horizontal lines, since the ticks of two different scales would
    // rarely coincide. The right side does so only when the left has no overlay axis.
    gridOf(left_.overlayAxis(0), false, area_);
  } else if (right_.overlayCount() > 0) {
    gridOf(right_.overlayAxis(0), false, area_);
  }
  port.restore();
}

void XYPlot::drawCurves(kit::Port& port) {
  // The lines of every sweep are worked out first, on the process's CPUs when there is much
  // to do (each sweep reads only its own values and summary), then everything is drawn in
  // curve order on this thread.
  struct Sweep {
    gdmValues xs, ys;
    pnlNodeSummary* sum = nullptr;  // null: drawn without a summary
    int index = 0;
    pnlPolylineRuns runs;
  };
  // The value generators stay with the item until everything is drawn, because the sweeps hold
  // pointers to values and not copies.
  struct Item {
    pnlPolylineParams p;
    pnlCurveStyle style;
    kit::Rect band;
    std::unique_ptr<pnlNodeDataGenerator> gx, gy;
    std::vector<Sweep> sweeps;
    const pnlCurve* curve = nullptr;
  };
  std::vector<Item> items;
  // Indices and not pointers, as both the item list and each item's sweep list still grow while
  // this is filled.
  std::vector<std::pair<std::size_t, std::size_t>> work;  // (item, sweep)
  int64_t points = 0;
  for (pnlCurve* c : curves().curves()) {
    Item it;
    if (!curveMapping(c, &it.p.x, &it.p.y, &it.band)) continue;
    it.p.clip = it.band;
    it.p.monotonic = monotonic_;
    it.p.ySide = y1Accepts(c) || stacked_ ? 0 : 1;
    // Printing draws each segment without a summary, so no sweep is put on the work list and this
    // thread does it all in the drawing loop.
    it.p.everySegment = printing();
    pnlNodePref& s = c->style();
    it.style.color = s.color();
    it.style.dash = s.dash().dash();
    it.style.freq = s.freq();
    it.style.cont = s.cont() != 0;
    it.style.symbol = it.style.freq > 0 ? prefCurveSymbolIndex(s.index()) : -1;
    it.gy = std::make_unique<pnlNodeDataGenerator>(c->dependent());
    it.gx = std::make_unique<pnlNodeDataGenerator>(c->independent());
    const pnlNodeDataGenerator& gy = *it.gy;
    const pnlNodeDataGenerator& gx = *it.gx;
    if (!gx.ready()) continue;
    gdmNode* dn = c->dependent()->source();
    // One sweep of a parent: its values against that sweep of the x values.
    bool slice = !gy.ready() && dn && dn->shape() == gdmShapeSweepSlice;
    if (!gy.ready() && !slice) continue;
    int sweeps = slice ? 1 : gy.sweepCount();
    std::shared_ptr<WaveFile> file = dn ? dn->dataFile() : nullptr;
    // In these value-change formats a value holds until the next change, so the points are
    // replaced by steps further down.
    bool stepped = file && (file->format() == GDL_FMT_VCD || file->format() == GDL_FMT_VEC);
    // Made here; their places are taken once all are made (the list grows meanwhile).
    summaryOf(c).reserve(sweeps);
    it.curve = c;
    for (int sw = 0; sw < sweeps; ++sw) {
      if (!slice && !c->sweepShown(sw)) continue;
      // A slice has a single y sweep of its own, but its x values are those of its place in the
      // parent, hence the index from the node. A negative index is read as 0.
      int xsweep = slice ? std::max(dn->sweepIndex(), 0) : sw;
      // An x node of one sweep serves every sweep of the curve.
      Sweep w;
      w.xs = gx.values(gx.sweepCount() == 1 ? 0 : xsweep);
      w.ys = slice ? dn->values(0) : gy.values(sw);
      if (w.xs.empty() || w.ys.empty()) continue;
      if (stepped) {
        const Steps& st = stepsOf(c, sw, w.xs, w.ys);
        // The first pointer is for floats and the second for doubles: the steps keep x in double
        // precision and y in single.
        w.xs = gdmValues{nullptr, st.x.data(), static_cast<int64_t>(st.x.size())};
        w.ys = gdmValues{st.y.data(), nullptr, static_cast<int64_t>(st.y.size())};
      }
      w.index = sw;
      if (!it.p.everySegment) {
        // Both sizes are read before the sweep and the item are appended, so they are the
        // positions these are about to get.
        work.emplace_back(items.size(), it.sweeps.size());
        points += std::min(w.xs.size(), w.ys.size());
      }
      it.sweeps.push_back(w);
    }
    items.push_back(std::move(it));
  }
  // No summary is added after this point, so the addresses stay good through the threaded part.
  for (const auto& [i, k] : work) items[i].sweeps[k].sum = &summaryOf(items[i].curve);
  // A summary is built on a sweep's first drawing (a pass over its values), later drawings
  // cost the pixel columns.
  auto prepare = [&](std::size_t k) {
    Item& it = items[work[k].first];
    Sweep& w = it.sweeps[work[k].second];
    const pnlSweepSummary& summary = w.sum->sweep(w.index, w.xs, w.ys);
    w.runs = drawAreaPolylineRuns(w.xs, w.ys, it.p, it.style, &summary);
  };
  // Helper threads and this one take the sweeps in drawing order; this one draws each as
  // soon as its line is ready, so the drawing overlaps the working out of the later ones.
  const std::size_t total = work.size();
  std::vector<std::atomic<bool>> ready(total);
  std::atomic<std::size_t> next{0};
  std::exception_ptr failed;
  std::mutex failLock;
  auto take = [&]() {
    // The atomic counter gives each sweep to exactly one thread, so no two threads write the same
    // line.
    std::size_t k = next.fetch_add(1);
    if (k >= total) return false;
    try {
      prepare(k);
    } catch (...) {
      std::lock_guard<std::mutex> hold(failLock);
      if (!failed) failed = std::current_exception();
    }
    // Set after a failure too, otherwise the drawing thread would wait for this sweep forever. The
    // release pairs with the acquire in await, so a thread that sees the flag also sees the
    // finished line.
    ready[k].store(true, std::memory_order_release);
    return true;
  };
  // The count includes this thread and never exceeds the sweeps: a chunk count of 8 with 3 sweeps
  // starts two helpers.
  const unsigned chunks =
      total > 1 ? std::min<unsigned>(exprChunkCount(static_cast<size_t>(points)), static_cast<unsigned>(total)) : 1;
  std::vector<std::thread> helpers;
  // Joins the helpers on each way out, also when drawing throws. It is declared after the data
  // they use and so is destroyed first, which ends the threads before that data goes.
  struct Join {
    std::vector<std::thread>& threads;
    ~Join() {
      for (std::thread& t : threads) t.join();
    }
  } join{helpers};
  try {
    for (unsigned h = 1; h < chunks; ++h)
      helpers.emplace_back([&take] {
        while (take()) {
        }
      });
  } catch (const std::system_error&) {
    // No more threads: this one does their share.
  }
  std::size_t drawn = 0;  // the next sweep of `work` to draw
  auto await = [&] {
    // While its sweep is not ready this thread works out another one, and yields only when none is
    // left to take. A failure in a helper is thrown again here, on the drawing thread.
    while (!ready[drawn].load(std::memory_order_acquire))
      if (!take()) std::this_thread::yield();
    ++drawn;
    std::lock_guard<std::mutex> hold(failLock);
    if (failed) std::rethrow_exception(failed);
  };
  for (Item& it : items) {
    port.save();
    port.clipRect(it.band);
    for (Sweep& w : it.sweeps) {
      // Sweeps with a summary come up here in the order they entered the work list, so the running
      // counter in await always points at this one.
      if (w.sum) await();
      const pnlSweepSummary* summary = w.sum ? &w.sum->sweep(w.index, w.xs, w.ys) : nullptr;
      drawAreaPolyline(port, w.xs, w.ys, it.p, it.style, summary, w.sum ? &w.runs : nullptr);
      // A single point without a symbol still shows, as a dot.
      if (std::min(w.xs.size(), w.ys.size()) == 1 && it.style.symbol < 0) {
        // Placed one pixel left of and below the point, so the 3 by 3 dot is centred on it. A
        // value the scale cannot map gives no dot.
        double x = it.p.x.pixel(w.xs[0]), y = it.p.y.pixel(w.ys[0]);
        if (std::isfinite(x) && std::isfinite(y)) {
          port.setColor(it.style.color);
          port.fillRect(x - 1, y - 1, 3, 3);
        }
      }
    }
    port.restore();
  }
}

// A print font with a line height of 16.4 rounds to 16 and gives a title of 20.
int XYPlot::titleHeight() const {
  // The title's font is its own while printing (larger than the pane's print font).
  if (printing() && title().printFont())
    return pnlTitle::naturalHeight(static_cast<int>(std::lround(title().printFont()->lineHeight())));
  return pnlTitle::naturalHeight(metrics().lineHeight());
}

// Drawing, hit testing and scrolling all take the row height from here; if one used another
// height, presses would land on the wrong row.
int XYPlot::waveLineHeight() const { return metrics().lineHeight() + 2; }

kit::Rect XYPlot::waveListRect() const {
  // Inside the short legend's sunken frame.
  return shortLegend_.empty() ? kit::Rect{} : shortLegend_.inset(2);
}

// Counts down from the top edge: with the top at 396, rows 16 high and a press at y 370, 26 / 16
// gives the second visible row, which is row 4 when the list is scrolled to 3. Space below the
// last row gives -1.
int XYPlot::waveRowAt(kit::Point p) const {
  const kit::Rect r = waveListRect();
  if (r.empty() || !r.contains(p)) return -1;
  int row = waveTop_ + (r.top() - p.y) / waveLineHeight();
  return row < waves_->rowCount() ? row : -1;
}

// With 20 rows and 8 visible the top row stays between 0 and 12. A call with 0 moves nothing by
// itself but brings the position back into range after rows have gone.
void XYPlot::scrollWaveList(int rows) {
  const int visible = std::max(1, waveListRect().height / waveLineHeight());
  const int most = std::max(0, waves_->rowCount() - visible);
  const int top = std::clamp(waveTop_ + rows, 0, most);
  if (top == waveTop_) return;
  waveTop_ = top;
  redraw(0);
}

void XYPlot::drawShortLegend(kit::Port& port) const {
  if (shortLegend_.empty() || printing()) return;
  const kit::Rect r = waveListRect();
  port.save();
  // A list's light ground, whatever the pane's colours: the rows draw in black.
  port.setColor(kit::Color::rgb(0xFF, 0xFF, 0xFF));
  port.fillRect(shortLegend_);
  port.setLineWidth(1);
  port.setColor(kit::Color::rgb(0x80, 0x80, 0x80));
  port.strokeRect(shortLegend_.inset(1));
  // Cuts off the bottom row that WaveList::draw() may let run past the rectangle.
  port.clipRect(r);
  waves_->setMetrics(&metrics());
  // The list may have shrunk since the last scroll; this limit still shows its last row where the
  // old position would show nothing.
  waves_->draw(port, r, font(), waveLineHeight(), std::min(waveTop_, std::max(0, waves_->rowCount() - 1)));
  port.restore();
}

void XYPlot::drawContents(kit::Port& port) {
  drawShortLegend(port);
  // The axes draw in their lists' coordinates.
  for (pnlAxesList* l :
       {static_cast<pnlAxesList*>(&bottom_), static_cast<pnlAxesList*>(&left_), static_cast<pnlAxesList*>(&right_)}) {
    const kit::Rect& r = l->rect();
    if (r.empty()) continue;
    port.save();
    // After this shift the list's corner is the origin, so the clip and the axes' geometry use
    // coordinates from 0, 0.
    port.translate(r.x, r.y);
    port.clipRect(0, 0, r.width, r.height);
    l->draw(port);
    for (pnlAxis* a : l->shownAxes()) a->drawKit(port, a->geometry());
    port.restore();
  }
  // The ground goes first, as it would cover whatever was drawn in the area before. The grid then
  // lies under the curves, and the measurements and placed objects come on top, outside the saved
  // port state.
  if (!area_.empty()) {
    port.save();
    port.setColor(background());
    port.fillRect(area_);
    drawGrid(port);
    port.setColor(foreground());
    port.setLineWidth(0);
    port.setSolid();
    port.strokeRect(area_);
    drawCurves(port);
    drawAnchors(port);
    port.restore();
    if (measure_) measure_->redrawAll(port);
    objects_->draw(port);
    labels().drawGhost(port);
  }
  title().draw(port, foreground(), background(), font());
  // Last, so the axes' grounds never cover its frame.
  if (printing() && legend_->shown() && !legendRect_.empty()) legend().draw(port, foreground(), background());
}
