/*
 * Keeps the column of panes together with a parallel table of rows (title and check mark), and
 * lays the visible panes out from top to bottom. User actions go through the pnlJournal functions,
 * which build a named call; the interpreter runs the matching built-in, and that calls back into
 * the global list's method, which does the work. Row 0 is a placeholder, so pane indexes start at
 * 1 and 0 can mean "none". A method that issues a journalled call may find the list changed
 * afterwards, so several look their pane up again. Batch commands pass flag 0 to each step and lay
 * out once at the end.
 */
#include "panel/panelist.h"

#include <algorithm>
#include <any>
#include <climits>

#include "drag/dnd.h"
#include "error/error.h"
#include "gdm/dataset.h"
#include "gdm/node.h"
#include "panel/label.h"
#include "panel/measure.h"
#include "panel/measure_dialog.h"
#include "panel/pane.h"
#include "panel/pnlnode.h"
#include "panel/xyplot.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/journal/journal.h"
#include "qil/qil.h"

namespace {

// The first list made becomes the one the built-ins act on. When it is destroyed this goes back to
// null, even if another list is alive, until a new list is constructed.
pnlPaneList* gGlobal = nullptr;
int gLiveLists = 0;

// Every user action on panes runs as a journalled call that marks the display changed.
struct Call {
  // Build and run a call in one expression: the constructor clears the command and adds the name,
  // the chained members append arguments in the order the built-in reads them, and run ends the
  // call and hands back its result.
  QILCommand& j = QILcommand();
  explicit Call(const char* name) {
    j.clear();
    j.addString(name);
  }
  Call& i(int v) {
    j.addInt(v);
    return *this;
  }
  Call& s(const std::string& v) {
    j.addString(v);
    return *this;
  }
  Call& node(const gdmNode* n) {
    j.addNode(n);
    return *this;
  }
  QILobject* run() {
    j.setDisplayChanged();
    return j.endCall();
  }
};

}  // namespace

// Renames a pane's row when its title changes.
class pnlPaneList::TitleWatch : public Subscriber {
 public:
  // Subscribed to the pane's title, so a watch has to be destroyed before its pane; deletePane and
  // the list's destructor both do it in that order.
  TitleWatch(pnlPaneList* list, pnlPane* pane) : list_(list), pane_(pane) { subscribeTo(&pane->title(), 0x100000); }
  ~TitleWatch() override { subscriberDestroy(); }
  void notify(Subscriber*, int bits) override {
    if (bits & 0x100000) list_->renameRow(pane_);
  }
  pnlPane* pane() const { return pane_; }

 private:
  pnlPaneList* list_;
  pnlPane* pane_;
};

pnlPaneList::pnlPaneList() {
  ++gLiveLists;
  if (!gGlobal) gGlobal = this;
  pnlRegisterBuiltins();
  panes_.emplace_back();  // the placeholder row 0
  rows_.emplace_back();
}

pnlPaneList::~pnlPaneList() {
  pnlMeasureForgetPaneList(this);
  // Deleted directly: journalling here would write the shut-down into a recording.
  watches_.clear();
  // Counts down without letting the unsigned index pass 0: with four rows the body sees 3, 2 and
  // 1, then stops before the placeholder. Each pane loses its list pointer before it is destroyed,
  // so nothing it does while going asks the list for a repaint.
  for (size_t i = panes_.size(); i-- > 1;) {
    if (pnlPane* p = panes_[i].get()) {
      p->clearCurves();
      p->setPaneList(nullptr);
    }
    panes_[i].reset();
  }
  panes_.clear();
  rows_.clear();
  if (gGlobal == this) gGlobal = nullptr;
  --gLiveLists;
}

int pnlPaneList::liveCount() { return gLiveLists; }
pnlPaneList* pnlPaneListGlobal() { return gGlobal; }

// The bounds check for the whole class: 0, negative and too large indexes all give null, so
// callers test only the pointer.
pnlPane* pnlPaneList::paneAt(int i) const {
  return i > 0 && i < paneCount() ? panes_[static_cast<size_t>(i)].get() : nullptr;
}

XYPlot* pnlPaneList::plotAt(int i) const { return dynamic_cast<XYPlot*>(paneAt(i)); }

int pnlPaneList::indexOf(const pnlPane* p) const {
  if (!p) return -1;
  for (int i = 1; i < paneCount(); ++i)
    if (panes_[static_cast<size_t>(i)].get() == p) return i;
  return -1;
}

int pnlPaneList::visibleCount() const {
  int n = 0;
  for (int i = 1; i < paneCount(); ++i)
    if (paneAt(i) && paneAt(i)->visible()) ++n;
  return n;
}

bool pnlPaneList::anySelected() const {
  for (int i = 1; i < paneCount(); ++i)
    if (paneAt(i) && paneAt(i)->selected()) return true;
  return false;
}

// Returns 0 when no pane is visible, which callers use as false.
int pnlPaneList::firstVisible() const {
  for (int i = 1; i < paneCount(); ++i)
    if (paneAt(i) && paneAt(i)->visible()) return i;
  return 0;
}

// ---- rows ----

void pnlPaneList::notifyRows() {
  if (rowsChanged_) rowsChanged_();
}

// The row is found from the pane and not from a stored index, because panes move. The widest title
// only grows; a shorter name doesn't reduce it.
void pnlPaneList::renameRow(pnlPane* p) {
  int i = indexOf(p);
  if (i < 0) return;
  rows_[static_cast<size_t>(i)].title = p->title().text();
  if (measure_) widestTitle_ = std::max(widestTitle_, measure_(p->title().text()));
  notifyRows();
}

bool pnlPaneList::rowToggled(int i) {
  pnlPane* p = paneAt(i);
  if (!p) return false;
  bool before = p->visible();
  if (before)
    pnlJournalHidePane(i, 1);
  else
    pnlJournalShowPane(i, 1);
  // The journalled call can refuse (showing needs room) or change the list, so the pane is fetched
  // again and the check mark set from its real state. The result tells whether visibility did
  // change.
  p = paneAt(i);
  if (!p) return false;
  rows_[static_cast<size_t>(i)].checked = p->visible();
  notifyRows();
  return p->visible() != before;
}

// ---- geometry ----

bool pnlPaneList::hasRoom() const {
  if (!sized_) return true;
  // The 1 stands for the pane about to be shown. At a height of 450 with three visible, 450 / 4 =
  // 112 leaves room for a fourth; with four, 450 / 5 = 90 doesn't. Before the first layout there
  // is no height to judge by, so the answer is yes.
  return rect_.height / (1 + visibleCount()) >= 100;
}

kit::Size pnlPaneList::naturalSize() const {
  kit::Size s{0, 150};
  for (int i = 1; i < paneCount(); ++i)
    if (pnlPane* p = paneAt(i); p && p->visible()) s.width = std::max(s.width, p->naturalSize().width);
  return s;
}

// Only a layout from outside marks the list as sized; the list's own calls go to place directly,
// so hasRoom doesn't take an unset rectangle for a real height.
void pnlPaneList::layout(const kit::Rect& r) {
  sized_ = true;
  place(r);
}

void pnlPaneList::place(const kit::Rect& r) {
  rect_ = r;
  int n = visibleCount();
  if (n == 0) return;
  kit::Rect in = kit::Rect{0, 0, r.width, r.height}.inset(2);
  int h = std::max(in.height, 0) / n;
  // Y grows upwards, so the first pane gets the highest position and each next one lies h lower.
  // With an inner height of 300 and three panes, h is 100 and the positions are 202, 102 and 2. A
  // remainder of the division is left at the bottom.
  int y = in.height - h + 2;
  for (int i = 1; i < paneCount(); ++i) {
    pnlPane* p = paneAt(i);
    if (!p || !p->visible()) continue;
    p->setGeometry(kit::Rect{2, y, std::max(in.width, 0), h});
    y -= h;
  }
  paneNeedsRepaint(nullptr, 2);
}

// Also keeps a pane selected: when none is, the first visible one is selected by a journalled
// call. Code that wants an empty selection must therefore not relayout after unselecting.
void pnlPaneList::relayout() {
  place(rect_);
  if (!anySelected())
    if (int i = firstVisible()) pnlJournalSelectPane(i);
}

void pnlPaneList::setLook(std::optional<kit::Color> fg, std::optional<kit::Color> bg, std::optional<kit::Font> font) {
  fg_ = fg;
  bg_ = bg;
  font_ = font;
}

void pnlPaneList::paneNeedsRepaint(pnlPane* p, int mode) {
  if (repaint_) repaint_(p, mode);
}

void pnlPaneList::tellSelection() {
  for (auto& f : selectionListeners_) f();
}

void pnlPaneList::tellDeletion() {
  for (auto& f : deletionListeners_) f();
}

// ---- pane management ----

void pnlPaneList::insertAt(int a, std::unique_ptr<pnlPane> p) {
  // The lower bound of 1 keeps the placeholder in front; an index past the end appends.
  a = std::clamp(a, 1, paneCount());
  pnlPane* raw = p.get();
  raw->setPaneList(this);
  // Panes and rows must change together at the same index, since every lookup uses one index for
  // both.
  panes_.insert(panes_.begin() + a, std::move(p));
  rows_.insert(rows_.begin() + a, Row{raw->title().text(), true});
  watches_.push_back(std::make_unique<TitleWatch>(this, raw));
  if (measure_) widestTitle_ = std::max(widestTitle_, measure_(raw->title().text()));
  notifyRows();
}

int pnlPaneList::addPane() {
  auto plot = std::make_unique<XYPlot>();
  int n = nameCounter_++;
  plot->setName("XYPlot" + std::to_string(n));
  plot->setLook(fg_, bg_, font_, true);
  if (metrics_) plot->setMetrics(metrics_);
  XYPlot* raw = plot.get();
  // A new pane starts hidden and is shown only when it fits.
  raw->hide(false);
  int index = paneCount();
  insertAt(index, std::move(plot));
  // Set after the insertion, when the title watch is already subscribed, so the row takes the new
  // text.
  pnlPaneSetTitle(raw, "Panel " + std::to_string(n));
  // The pane is still hidden and so not in the visible count, as hasRoom expects. Without room it
  // stays in the list, hidden and unchecked, and its index is still returned.
  if (!hasRoom()) {
    rows_[static_cast<size_t>(index)].checked = false;
    notifyRows();
    return index;
  }
  raw->show();
  rows_[static_cast<size_t>(index)].checked = true;
  place(rect_);
  // Showing the pane may already have selected one through relayout, so the selection is cleared
  // first and the new pane ends up as the only one selected. Flag 0 matters: with 1, each unselect
  // would relayout, and that selects a pane again once none is left.
  for (int i = 1; i < paneCount(); ++i)
    if (pnlPane* p = paneAt(i); p && p->selected()) pnlJournalUnselectPane(i, 0);
  pnlJournalSelectPane(index);
  notifyRows();
  return index;
}

void pnlPaneList::movePane(int from, int to) {
  // The placeholder never moves; it is a valid target (to 0 moves a pane to the top).
  if (from <= 0 || from >= paneCount() || to < 0 || to >= paneCount()) return;
  // The pane goes below row "to", so it is already in place when it is that row or the one right
  // after it.
  if (from == to || from == to + 1) return;
  // The destination is an index after the erase. Moving 1 below 3 shifts row 3 to 2, so the pane
  // goes in at 3; moving 4 below 1 shifts nothing before it, so it goes in at 2.
  int dest = from < to ? to : to + 1;
  auto pane = std::move(panes_[static_cast<size_t>(from)]);
  Row row = rows_[static_cast<size_t>(from)];
  panes_.erase(panes_.begin() + from);
  rows_.erase(rows_.begin() + from);
  panes_.insert(panes_.begin() + dest, std::move(pane));
  rows_.insert(rows_.begin() + dest, row);
  place(rect_);
  notifyRows();
}

void pnlPaneList::deletePane(int i, int relayoutFlag) {
  pnlPane* p = paneAt(i);
  if (!p) return;
  pnlJournalClearPane(i);
  // The clearing ran as a nested call, so the index is looked up again, and the deletion stops if
  // the pane has gone.
  i = indexOf(p);
  if (i < 0) return;
  if (current_ == p) current_ = nullptr;
  watches_.erase(std::remove_if(watches_.begin(), watches_.end(), [&](const auto& w) { return w->pane() == p; }),
                 watches_.end());
  // Taken out of the list before its curves are cleared, so the list no longer holds a
  // half-emptied pane.
  std::unique_ptr<pnlPane> gone = std::move(panes_[static_cast<size_t>(i)]);
  panes_.erase(panes_.begin() + i);
  rows_.erase(rows_.begin() + i);
  gone->clearCurves();
  gone->setPaneList(nullptr);
  gone.reset();
  notifyRows();
  // Any flag but 1 leaves the relayout and the deletion notice to the caller; deleteSelectedPanes
  // does both once for the whole batch.
  if (relayoutFlag == 1) {
    relayout();
    tellDeletion();
  } else {
    paneNeedsRepaint(nullptr, 2);
  }
}

gdmNode* pnlPaneList::independentFor(gdmNode* dependent, gdmNode* independent) const {
  // An independent-variable node stands for the dependent signal's own x axis.
  if (independent && independent->origin() == gdmOriginIndependent && dependent) return dependent->independentNode();
  return independent;
}

int pnlPaneList::addCurve(int i, gdmNode* dependent, gdmNode* independent, int index) {
  XYPlot* plot = plotAt(i);
  if (!plot || !dependent || dependent->orphaned()) return 0;
  independent = independentFor(dependent, independent);
  if (!independent || independent->orphaned()) return 0;
  // Held only for the call: the curve keeps its own references.
  pnlNodeRef d(pnlNodeFind(dependent));
  pnlNodeRef x(pnlNodeFind(independent));
  if (!d || !x) return 0;
  return plot->addCurve(d.get(), x.get(), index, true);
}

int pnlPaneList::delCurve(int i, gdmNode* dependent, gdmNode* independent) {
  XYPlot* plot = plotAt(i);
  if (!plot || !dependent) return 0;
  independent = independentFor(dependent, independent);
  // Only looks the panel nodes up: a signal without one is on no pane, so there is nothing to
  // remove.
  pnlNode* d = pnlNodeForData(dependent);
  pnlNode* x = pnlNodeForData(independent);
  if (!d || !x) return 0;
  return plot->removeCurve(d, x, true, true);
}

void pnlPaneList::hidePane(int i, int flag) {
  pnlPane* p = paneAt(i);
  if (!p) return;
  p->hide(flag != 0);
  // Hiding with a relayout can run a journalled selection, so the pane is fetched again before its
  // row is touched.
  if ((p = paneAt(i))) {
    rows_[static_cast<size_t>(i)].checked = false;
    notifyRows();
  }
}

void pnlPaneList::showPane(int i, int flag) {
  pnlPane* p = paneAt(i);
  // Without room the request is dropped silently; rowToggled notices this and puts the check mark
  // back.
  if (!p || !hasRoom()) return;
  p->show();
  if (!(p = paneAt(i))) return;
  rows_[static_cast<size_t>(i)].checked = true;
  notifyRows();
  if (flag == 1) relayout();
}

void pnlPaneList::selectPane(int i) {
  pnlPane* p = paneAt(i);
  // A hidden pane is never selected.
  if (!p || !p->visible()) return;
  // Adds to the selection; panes already selected stay so. A caller that wants a single selection
  // unselects the others first, as addPane does.
  pnlPaneSelect(p);
  tellSelection();
}

void pnlPaneList::unselectPane(int i, int flag) {
  pnlPane* p = paneAt(i);
  if (!p) return;
  pnlPaneUnselect(p);
  // With flag 1, unselecting the last selected pane leaves the first visible one selected, because
  // relayout picks it.
  if (flag == 1) {
    relayout();
    tellSelection();
  }
}

void pnlPaneList::clearPane(int i) {
  pnlPane* p = paneAt(i);
  if (!p) return;
  p->releaseCurveNodes();
  p->clearCurves();
  p->redraw(1);
}

void pnlPaneList::clearSelectedPanes() {
  for (int i = 1; i < paneCount(); ++i)
    if (pnlPane* p = paneAt(i); p && p->selected()) pnlJournalClearPane(i);
}

void pnlPaneList::setTitle(int i, const std::string& text) {
  if (pnlPane* p = paneAt(i)) pnlPaneSetTitle(p, text);
}

void pnlPaneList::setStacked(int i, int flag) {
  if (XYPlot* p = plotAt(i)) p->setStacked(flag != 0);
}

void pnlPaneList::setScaleRange(int side, int i, int log, double min, double max) {
  XYPlot* p = plotAt(i);
  if (!p || p->curves().count() == 0) return;
  if (log != 0) p->setScaleType(side, 1);
  // One row per side: 0 is X, 1 is Y1, 2 is Y2. For side 1 with bounds 0 and 5 the plot gets 0, 0
  // for X, 0, 5 for Y1 and 0, 0 for Y2. A log flag of 0 leaves the scale type as it is; it doesn't
  // switch back to linear.
  double r[3][2] = {{0, 0}, {0, 0}, {0, 0}};
  r[side][0] = min;
  r[side][1] = max;
  p->setRanges(r[0][0], r[0][1], r[1][0], r[1][1], r[2][0], r[2][1]);
}

void pnlPaneList::setStackedScaleRange(int i, gdmNode* node, int log, double min, double max) {
  XYPlot* p = plotAt(i);
  if (!p || !node || p->curves().count() == 0) return;
  // Only a node the pane shows has a stacked axis: no panel node is made for another.
  pnlNode* n = pnlNodeForData(node);
  if (!n) return;
  if (log != 0) p->setStackedScaleType(n, 1);
  p->setStackedRange(n, min, max, false);
}

// ---- on the selected panes ----

void pnlPaneList::addCurveToSelected(gdmNode* dependent, gdmNode* independent) {
  // Both signals in one pass over their files (and with whatever else scripts named there).
  std::vector<gdmNode*> batch;
  // Null, orphaned and already loaded nodes are left out. Loading comes before the loop because
  // pnlJournalAddCurve accepts only a readable or loaded signal.
  for (gdmNode* n : {dependent, independent})
    if (n && !n->orphaned() && !n->loaded()) batch.push_back(n);
  if (!batch.empty()) gdmLoadNodes(batch);
  for (int i = 1; i < paneCount(); ++i)
    if (pnlPane* p = paneAt(i); p && p->selected()) pnlJournalAddCurve(i, dependent, independent);
}

void pnlPaneList::delCurveFromSelected(gdmNode* dependent, gdmNode* independent) {
  for (int i = 1; i < paneCount(); ++i) {
    pnlPane* p = paneAt(i);
    if (!p || !p->selected()) continue;
    pnlNode* d = pnlNodeForData(dependent);
    pnlNode* x = pnlNodeForData(independentFor(dependent, independent));
    if (d && x) {
      pnlJournalDelCurve(i, dependent, independent);
    } else {
      // Names the signal that has no panel node; when neither has one, the dependent is named. The
      // message is posted for each selected pane.
      gdmNode* named = d ? independent : dependent;
      errPostMessage("Couldn't delete non-existent node named " + (named ? named->name() : std::string()) + ".",
                     ErrSeverity::Refusal);
    }
  }
}

void pnlPaneList::deleteSelectedCurves() {
  for (int i = 1; i < paneCount(); ++i)
    if (XYPlot* p = plotAt(i); p && p->selected()) p->deleteSelectedCurves();
}

void pnlPaneList::deleteSelectedPanes() {
  int first = 0;
  for (int i = 1; i < paneCount() && !first; ++i)
    if (paneAt(i) && paneAt(i)->selected()) first = i;
  if (!first) return;
  // From the bottom up, so a deletion doesn't shift the panes still to be visited: with 2 and 4
  // selected, 4 goes first and 2 keeps its index. Nothing above the first selected pane needs a
  // look.
  for (int k = paneCount() - 1; k >= first; --k)
    if (pnlPane* p = paneAt(k); p && p->selected()) {
      Call("pnlDeletePane").i(k).i(0).run();
    }
  relayout();
  tellDeletion();
}

void pnlPaneList::hideSelectedPanes() {
  int first = 0;
  for (int i = 1; i < paneCount() && !first; ++i)
    if (paneAt(i) && paneAt(i)->selected()) first = i;
  if (!first) return;
  for (int k = paneCount() - 1; k >= first; --k)
    if (pnlPane* p = paneAt(k); p && p->selected()) pnlJournalHidePane(k, 0);
  relayout();
}

void pnlPaneList::showAllPanes() {
  // Each call checks the room again, so the panes higher up are shown first and the rest stay
  // hidden: at a height of 450, four of six hidden panes appear.
  for (int i = 1; i < paneCount(); ++i)
    if (pnlPane* p = paneAt(i); p && !p->visible()) pnlJournalShowPane(i, 0);
  relayout();
}

void pnlPaneList::unselectAllPanes() {
  // Flag 0 avoids the relayout that would select a pane again; the listeners are told once, after
  // the loop.
  for (int i = 1; i < paneCount(); ++i)
    if (pnlPane* p = paneAt(i); p && p->selected()) pnlJournalUnselectPane(i, 0);
  tellSelection();
}

void pnlPaneList::removeDraggedNodes(drag::DragItem* item) {
  // Curves dragged out of a wave list or a legend and dropped where they are deleted: the
  // first row names their pane, each further whole-curve row a curve of it (journalled, as
  // the user's action).
  if (!item || (item->kind() != drag::kDragCurves && item->kind() != drag::kDragLegendColumn)) return;
  const drag::DragPayload* pl = item->payload();
  if (!pl || pl->empty() || pl->front().empty()) return;
  // The pointer form of any_cast gives null for a cell of another type instead of throwing, so a
  // payload laid out differently is ignored.
  const auto* pane = std::any_cast<pnlPane*>(&pl->front().front());
  const int i = pane && *pane ? indexOf(*pane) : -1;
  if (i <= 0) return;
  std::vector<std::pair<gdmNode*, gdmNode*>> pairs;
  for (size_t r = 1; r < pl->size(); ++r) {
    const drag::DragRow& row = (*pl)[r];
    if (row.size() < 3) continue;
    const auto* d = std::any_cast<gdmNode*>(&row[0]);
    const auto* s = std::any_cast<int>(&row[1]);
    const auto* x = std::any_cast<gdmNode*>(&row[2]);
    // A negative sweep marks a whole curve; rows for single sweeps are skipped. The pairs are
    // collected first, so the payload is no longer read while curves are being deleted.
    if (d && *d && s && *s < 0 && x && *x) pairs.emplace_back(*d, *x);
  }
  for (auto& [d, x] : pairs) pnlJournalDelCurve(i, d, x);
}

// ---- journal wrappers ----

int pnlPaneListAddPane(int* index) {
  pnlPaneList* l = pnlPaneListGlobal();
  if (!l || l->paneCount() > INT_MAX - 2) return 0;
  QILobject* r = Call("pnlAddPane").run();
  // The index comes back as the built-in's result, and is 0 when that isn't an integer. The return
  // value 1 says only that the call was issued.
  if (index) *index = QILtypeOf(r) == QIL_FIXNUM ? QILintValue(r) : 0;
  return 1;
}

void pnlPaneListDeletePane(int i, int flag) {
  if (pnlPaneAt(i)) Call("pnlDeletePane").i(i).i(flag).run();
}

void pnlPaneListDeleteDropped(drag::DragItem* item) {
  if (!item || item->kind() != drag::kDragPane) return;
  const drag::DragPayload* pl = item->payload();
  if (!pl || pl->empty() || pl->front().empty()) return;
  const auto* pane = std::any_cast<pnlPane*>(&pl->front().front());
  if (pane && *pane) pnlPaneListDeletePane(pnlPaneIndexOf(*pane), 1);
}

void pnlJournalMovePane(int from, int to) {
  // The same test as in movePane, made here so that a move without effect isn't journalled.
  if (to == from || from == to + 1) return;
  Call("pnlMovePane").i(from).i(to).run();
}

void pnlPaneListMovePane(pnlPane* pane, pnlPane* target) {
  int from = pnlPaneIndexOf(pane);
  // A null target means the top of the list. A target with a negative index is ignored.
  int to = target ? pnlPaneIndexOf(target) : 0;
  if (from > 0 && to >= 0) pnlJournalMovePane(from, to);
}

void pnlJournalHidePane(int i, int flag) { Call("pnlHidePane").i(i).i(flag).run(); }
void pnlPaneListHidePane(pnlPane* pane, int flag) { pnlJournalHidePane(pnlPaneIndexOf(pane), flag); }
void pnlJournalShowPane(int i, int flag) { Call("pnlShowPane").i(i).i(flag).run(); }
void pnlPaneListShowPane(pnlPane* pane, int flag) { pnlJournalShowPane(pnlPaneIndexOf(pane), flag); }
void pnlJournalSelectPane(int i) { Call("pnlSelectPane").i(i).run(); }
void pnlJournalSetTitle(int i, const std::string& text) { Call("pnlSetTitle").i(i).s(text).run(); }
void pnlJournalUnselectPane(int i, int flag) { Call("pnlUnselectPane").i(i).i(flag).run(); }

void pnlJournalAddCurve(int i, gdmNode* dependent, gdmNode* independent) {
  // Checked before the call is built, so a refused curve leaves no call in the journal. A signal
  // already loaded is accepted even if it is no longer readable.
  auto readable = [](gdmNode* n) { return n && !n->orphaned() && (n->isReadable() || n->loaded()); };
  if (!readable(dependent) || !readable(independent)) {
    errPostMessage("Cannot load data.  File is corrupt.  Perform an update and try again.", ErrSeverity::Refusal);
    return;
  }
  Call("pnlAddCurve").i(i).node(dependent).node(independent).run();
}

void pnlJournalDelCurve(int i, gdmNode* dependent, gdmNode* independent) {
  if (!dependent || !independent) return;
  Call("pnlDelCurve").i(i).node(dependent).node(independent).run();
}

void pnlJournalClearPane(int i) { Call("pnlClearPane").i(i).run(); }
void pnlJournalClearSelected() { Call("pnlClearSelectedPanes").run(); }

// ---- the built-ins ----

namespace {

pnlPaneList* L() { return pnlPaneListGlobal(); }
int I(QILobject* args, int n) { return QILintValue(QILarg(args, n)); }
bool isInt(QILobject* v) { return QILtypeOf(v) == QIL_FIXNUM; }
// A node argument: its signal, or null (not a node value, or its design was closed).
gdmNode* N(QILobject* args, int n) {
  QILgdmNode* v = gdmNodeValueOf(QILarg(args, n));
  return v ? v->node() : nullptr;
}
// A bound: integers and reals, 0 when absent.
double R(QILobject* args, int n) {
  QILobject* v = QILarg(args, n);
  return QILnumberP(v) ? QILrealValue(v) : 0.0;
}

QILobject* biAddPane(QILobject*) {
  if (!L()) return QILnil();
  // Returns the new pane's index, which pnlPaneListAddPane reads back.
  return QILmakeFixnum(L()->addPane());
}
QILobject* biMovePane(QILobject* a) {
  if (L()) L()->movePane(I(a, 0), I(a, 1));
  return QILnil();
}
QILobject* biDeletePane(QILobject* a) {
  if (L()) L()->deletePane(I(a, 0), I(a, 1));
  return QILnil();
}
QILobject* biAddCurve(QILobject* a) {
  if (!L()) return QILnil();
  gdmNode* d = N(a, 1);
  gdmNode* x = N(a, 2);
  if (!d || !x) return QILnil();
  QILobject* idx = QILarg(a, 3);
  // The fourth argument is optional; without an integer there, -1 is passed as the curve index.
  L()->addCurve(I(a, 0), d, x, isInt(idx) ? QILintValue(idx) : -1);
  return QILnil();
}
QILobject* biDelCurve(QILobject* a) {
  if (!L()) return QILnil();
  gdmNode* d = N(a, 1);
  gdmNode* x = N(a, 2);
  if (d && x) L()->delCurve(I(a, 0), d, x);
  return QILnil();
}
QILobject* biHidePane(QILobject* a) {
  if (L()) L()->hidePane(I(a, 0), I(a, 1));
  return QILnil();
}
QILobject* biShowPane(QILobject* a) {
  if (L()) L()->showPane(I(a, 0), I(a, 1));
  return QILnil();
}
QILobject* biSelectPane(QILobject* a) {
  if (L()) L()->selectPane(I(a, 0));
  return QILnil();
}
QILobject* biUnselectPane(QILobject* a) {
  if (L()) L()->unselectPane(I(a, 0), I(a, 1));
  return QILnil();
}
QILobject* biClearPane(QILobject* a) {
  if (L()) L()->clearPane(I(a, 0));
  return QILnil();
}
QILobject* biClearSelected(QILobject*) {
  if (L()) L()->clearSelectedPanes();
  return QILnil();
}
QILobject* biSetTitle(QILobject* a) {
  std::string text;
  if (L() && QILtextOf(QILarg(a, 1), text)) L()->setTitle(I(a, 0), text);
  return QILnil();
}
QILobject* biStacked(QILobject* a) {
  if (L()) L()->setStacked(I(a, 0), I(a, 1));
  return QILnil();
}
// Shared by the three scale built-ins, which differ only in the side. Bounds left out of the call
// are read as 0.
QILobject* scale(int side, QILobject* a) {
  if (L()) L()->setScaleRange(side, I(a, 0), I(a, 1), R(a, 2), R(a, 3));
  return QILnil();
}
QILobject* biX(QILobject* a) { return scale(0, a); }
QILobject* biY1(QILobject* a) { return scale(1, a); }
QILobject* biY2(QILobject* a) { return scale(2, a); }
QILobject* biStackedRange(QILobject* a) {
  gdmNode* n = N(a, 1);
  if (L() && n) L()->setStackedScaleRange(I(a, 0), n, I(a, 2), R(a, 3), R(a, 4));
  return QILnil();
}

// Each entry gives the name, the function, a letter per argument and the least and greatest
// argument counts. The letters match the readers above: i for integers, g for signals, t for text,
// n for numbers. The names must equal the strings passed to Call, or the journalled action finds
// no built-in.
const QILbuiltinDef kPaneBuiltins[] = {
    {"pnlAddPane", biAddPane, "", 0, 0, 1},
    {"pnlMovePane", biMovePane, "ii", 2, 2, 1},
    {"pnlDeletePane", biDeletePane, "ii", 2, 2, 1},
    {"pnlAddCurve", biAddCurve, "iggi", 3, 4, 1},
    {"pnlDelCurve", biDelCurve, "igg", 3, 3, 1},
    {"pnlHidePane", biHidePane, "ii", 2, 2, 1},
    {"pnlShowPane", biShowPane, "ii", 2, 2, 1},
    {"pnlSelectPane", biSelectPane, "i", 1, 1, 1},
    {"pnlUnselectPane", biUnselectPane, "ii", 2, 2, 1},
    {"pnlClearPane", biClearPane, "i", 1, 1, 1},
    {"pnlClearSelectedPanes", biClearSelected, "", 0, 0, 1},
    {"pnlSetTitle", biSetTitle, "it", 2, 2, 1},
    {"pnlStackedMode", biStacked, "ii", 2, 2, 1},
    {"pnlSetXScaleRange", biX, "iinn", 2, 4, 1},
    {"pnlSetY1ScaleRange", biY1, "iinn", 2, 4, 1},
    {"pnlSetY2ScaleRange", biY2, "iinn", 2, 4, 1},
    {"pnlSetStackedScaleRange", biStackedRange, "iginn", 3, 5, 1},
};

}  // namespace

// Called by each list's constructor, so the built-ins exist before the list can journal its first
// action.
void pnlRegisterBuiltins() {
  QILinitBuiltins();
  QILdefBuiltins(kPaneBuiltins);
  pnlLabelRegisterBuiltins();
  pnlMeasureRegisterBuiltins();
}
