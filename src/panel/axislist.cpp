/*
 * Keeps the axes of one side of a plot in two parallel sets, overlay and stacked, together with
 * the nodes shown on them. Adding a node lists and retains it once, then puts it on an overlay
 * axis of a compatible kind and on a stacked axis of its own; removing it undoes these steps.
 * Range and scale requests first find one axis by kind or by node, while layout and view changes
 * run over both sets. A scale change goes from the dialog through the list to the axis, and then
 * out to the plot through the applied and refresh handlers.
 */
#include "panel/axislist.h"

#include <algorithm>
#include <cstdio>

#include "kit/command.h"
#include "kit/console.h"
#include "kit/exception.h"
#include "kit/window.h"

namespace {
// Raised in the base constructor and lowered in the base destructor, so X and Y lists are counted
// together. It is a plain int without locking.
int gLiveLists = 0;
}

// ---------------------------------------------------------------- construction

pnlAxesList::pnlAxesList(int side, std::string name) : side_(side), name_(std::move(name)) { ++gLiveLists; }

// The dialog goes first because it holds a reference to this list. The derived destructors have
// already emptied the list by now, so removeAll finds no nodes here.
pnlAxesList::~pnlAxesList() {
  scaleDialog_.reset();
  removeAll();
  overlay_.clear();
  stackedAxes_.clear();
  --gLiveLists;
}

int pnlAxesList::liveCount() { return gLiveLists; }

pnlXAxesList::pnlXAxesList(std::string name) : pnlAxesList(0, std::move(name)) {}
// The list must be emptied here and not only in the base destructor: removeNode ends in placeAxes,
// which is pure virtual in the base and must not be called once the derived part is gone. A new
// derived list needs the same call.
pnlXAxesList::~pnlXAxesList() { removeAll(); }
pnlYAxesList::pnlYAxesList(int side, std::string name) : pnlAxesList(side, std::move(name)) {}
pnlYAxesList::~pnlYAxesList() { removeAll(); }

// ---------------------------------------------------------------- nodes

bool pnlAxesList::showsNode(const pnlAxisNode* node) const {
  return std::find(nodes_.begin(), nodes_.end(), node) != nodes_.end();
}

pnlAxisNode* pnlAxesList::nodeAt(int i) const {
  return i >= 0 && i < axesListNodeCount() ? nodes_[static_cast<std::size_t>(i)] : nullptr;
}

// Only the overlay set decides, since a node gets an axis of its own in the stacked set whatever
// its kind. Null is refused even by an empty list.
bool pnlAxesList::acceptsNode(const pnlAxisNode* node) const {
  if (!node) return false;
  return overlay_.empty() || axesListFindOverlay(node->axisNodeKind()) != nullptr;
}

void pnlAxesList::addNode(pnlAxisNode* node) {
  // The check belongs here because addStackedAxis makes a new axis at each call, so a second pass
  // would give the node two bands. A node placed by just one of the halves already counts as shown
  // and is not completed here.
  if (!node || showsNode(node)) return;
  addToOverlayAxis(node);
  addStackedAxis(node);
}

void pnlAxesList::listNode(pnlAxisNode* node) {
  // One reference for the list's own membership; each axis takes its own. Either half of
  // addNode lists the node, so removeNode lets go of a node placed by halves too.
  if (showsNode(node)) return;
  nodes_.push_back(node);
  node->axisNodeRetain();
}

void pnlAxesList::addToOverlayAxis(pnlAxisNode* node) {
  if (!node) return;
  listNode(node);
  // The search is by compatible kind, not equal kind, so a node can join an axis that was made for
  // another node.
  if (!axesListFindOverlay(node->axisNodeKind())) {
    std::unique_ptr<pnlAxis> axis = newAxis(node);
    if (view_) {
      axis->attachView(view_);
      axis->showView(!stacked_);
    }
    overlay_.push_back(std::move(axis));
  }
  pnlAxis* axis = axesListFindOverlay(node->axisNodeKind());
  // Reached when the kind a new axis reports is not compatible with the kind of the node it was
  // made from. The node is already listed and retained by then.
  if (!axis) throw kit::Exception("Unexpectedly couldn't find axis to which to add new node.");
  axis->axisAddNode(node);
  placeAxes();
}

void pnlAxesList::addStackedAxis(pnlAxisNode* node) {
  if (!node) return;
  listNode(node);
  std::unique_ptr<pnlAxis> axis = newAxis(node);
  // This node must stay at index 0 of the axis: removeNode, axesListFindStackedByNode and
  // axesListBalance recognise a stacked axis by axisNodeAt(0).
  axis->axisAddNode(node);
  if (view_) {
    axis->attachView(view_);
    axis->showView(stacked_);
  }
  stackedAxes_.push_back(std::move(axis));
  // Has to follow the push, since each band depends on the number of axes: a third axis turns band
  // 0 of 2 into band 0 of 3.
  axesListLayout();
}

// Works through the list entry, the overlay axis and the stacked axis in turn. Either axis may be
// absent, as when the node was placed by one half of addNode, and the rest is still undone.
int pnlAxesList::removeNode(pnlAxisNode* node) {
  auto it = std::find(nodes_.begin(), nodes_.end(), node);
  if (it == nodes_.end()) return 0;
  nodes_.erase(it);
  for (auto a = overlay_.begin(); a != overlay_.end(); ++a) {
    if ((*a)->axisRemoveNode(node)) {
      // An overlay axis can carry several nodes, so it goes only with its last one. The erase
      // invalidates the iterator, so the break must follow.
      if ((*a)->nodeCount() == 0) overlay_.erase(a);
      break;
    }
  }
  for (auto a = stackedAxes_.begin(); a != stackedAxes_.end(); ++a) {
    if ((*a)->axisNodeAt(0) == node) {
      stackedAxes_.erase(a);
      break;
    }
  }
  // The list's own reference is dropped last, because the loops above still use the node and this
  // release may be the final one.
  node->axisNodeRelease();
  axesListLayout();
  placeAxes();
  return 1;
}

// Ends because removeNode takes the front entry out of nodes_ at each pass; an override that left
// the node listed would loop here forever.
void pnlAxesList::removeAll() {
  while (!nodes_.empty()) removeNode(nodes_.front());
}

int pnlAxesList::axesListNodeChanged(pnlAxisNode* node) {
  int any = 0;
  // Every axis in both sets is told, even after one has answered 1, so the hidden layout does not
  // keep old ranges.
  for (auto& a : overlay_) any |= a->axisNodeChanged(node);
  for (auto& a : stackedAxes_) any |= a->axisNodeChanged(node);
  return any;
}

// ---------------------------------------------------------------- lookups

pnlAxis* pnlAxesList::axesListFindOverlay(int kind, int* index) const {
  // The first match wins, so the order of overlay_ matters when a kind is compatible with more
  // than one axis.
  for (std::size_t i = 0; i < overlay_.size(); ++i) {
    if (pnlAxisKindsCompatible(overlay_[i]->axisGetKind(), kind)) {
      if (index) *index = static_cast<int>(i);
      return overlay_[i].get();
    }
  }
  if (index) *index = -1;
  return nullptr;
}

// Searches by membership and not by kind: a node listed here may have its overlay axis in another
// list, and a compatible axis of this list then does not show it.
pnlAxis* pnlAxesList::overlayAxisOf(const pnlAxisNode* node) const {
  for (auto& a : overlay_)
    if (a->showsNode(node)) return a.get();
  return nullptr;
}

pnlAxis* pnlAxesList::axesListFindStackedByNode(const pnlAxisNode* node) const {
  for (auto& a : stackedAxes_)
    if (a->axisNodeAt(0) == node) return a.get();
  return nullptr;
}

int pnlAxesList::axesListStackedIndexAtY(int y) const {
  for (std::size_t i = 0; i < stackedAxes_.size(); ++i) {
    kit::Rect g = stackedAxes_[i]->geometry();
    int lo = rect_.y + g.y, hi = lo + g.height;
    if (y > lo && y < hi) return static_cast<int>(i);
  }
  return -1;
}

pnlAxis* pnlAxesList::overlayAxis(int i) const {
  return i >= 0 && i < overlayCount() ? overlay_[static_cast<std::size_t>(i)].get() : nullptr;
}

pnlAxis* pnlAxesList::stackedAxis(int i) const {
  return i >= 0 && i < stackedCount() ? stackedAxes_[static_cast<std::size_t>(i)].get() : nullptr;
}

std::vector<pnlAxis*> pnlAxesList::shownAxes() const {
  std::vector<pnlAxis*> out;
  // The pointers handed out stay owned by the list and hold only until their axis is removed.
  for (auto& a : stacked_ ? stackedAxes_ : overlay_) out.push_back(a.get());
  return out;
}

int pnlAxesList::stackedLower(const pnlAxisNode* node) const {
  pnlAxis* a = axesListFindStackedByNode(node);
  return a ? a->bandLower() : 0;
}

int pnlAxesList::stackedUpper(const pnlAxisNode* node) const {
  pnlAxis* a = axesListFindStackedByNode(node);
  return a ? a->bandUpper() : 0;
}

// ---------------------------------------------------------------- range operations

int pnlAxesList::axesListSetOverlayRange(int kind, double min, double max) {
  pnlAxis* a = axesListFindOverlay(kind);
  return a ? a->axisSetRange(min, max) : 0;
}

int pnlAxesList::axesListSetStackedRange(const pnlAxisNode* node, double min, double max) {
  pnlAxis* a = axesListFindStackedByNode(node);
  return a ? a->axisSetRange(min, max) : 0;
}

int pnlAxesList::axesListZoomOverlay(int kind, double factor) {
  pnlAxis* a = axesListFindOverlay(kind);
  return a ? a->axisZoomBy(factor) : 0;
}

int pnlAxesList::axesListZoomStacked(const pnlAxisNode* node, double factor) {
  pnlAxis* a = axesListFindStackedByNode(node);
  return a ? a->axisZoomBy(factor) : 0;
}

// Answers whether an axis was found, not whether the reset changed anything. The stacked form and
// the zoom-back pair below do the same.
int pnlAxesList::axesListResetOverlay(int kind) {
  pnlAxis* a = axesListFindOverlay(kind);
  if (!a) return 0;
  a->axisResetStacks();
  return 1;
}

int pnlAxesList::axesListResetStacked(const pnlAxisNode* node) {
  pnlAxis* a = axesListFindStackedByNode(node);
  if (!a) return 0;
  a->axisResetStacks();
  return 1;
}

int pnlAxesList::axesListZoomBackOverlay(int kind) {
  pnlAxis* a = axesListFindOverlay(kind);
  if (!a) return 0;
  a->axisZoomBack();
  return 1;
}

int pnlAxesList::axesListZoomBackStacked(const pnlAxisNode* node) {
  pnlAxis* a = axesListFindStackedByNode(node);
  if (!a) return 0;
  a->axisZoomBack();
  return 1;
}

// A missing axis answers 0, which is also a possible minimum; a caller that must tell the two
// apart has to ask axesListFindOverlay first.
double pnlAxesList::axesListOverlayMin(int kind) const {
  pnlAxis* a = axesListFindOverlay(kind);
  return a ? a->axisCurMin() : 0;
}

double pnlAxesList::axesListOverlayMax(int kind) const {
  pnlAxis* a = axesListFindOverlay(kind);
  return a ? a->axisCurMax() : 0;
}

double pnlAxesList::axesListOverlayZoom(int kind) const {
  pnlAxis* a = axesListFindOverlay(kind);
  return a ? a->zoom() : 1;
}

double pnlAxesList::axesListStackedMin(const pnlAxisNode* node) const {
  pnlAxis* a = axesListFindStackedByNode(node);
  return a ? a->axisCurMin() : 0;
}

double pnlAxesList::axesListStackedMax(const pnlAxisNode* node) const {
  pnlAxis* a = axesListFindStackedByNode(node);
  return a ? a->axisCurMax() : 0;
}

int pnlAxesList::axesListOverlayScaleType(int kind) const {
  pnlAxis* a = axesListFindOverlay(kind);
  return a ? a->axisGetScaleType() : 0;
}

int pnlAxesList::axesListScaleTypeOfNode(const pnlAxisNode* node) const {
  pnlAxis* a = stacked_ ? axesListFindStackedByNode(node) : overlayAxisOf(node);
  return a ? a->axisGetScaleType() : 0;
}

// Runs over both sets, so the hidden layout has its state saved along with the shown one.
void pnlAxesList::axesListPushAll() {
  for (auto& a : overlay_) a->axisPushState();
  for (auto& a : stackedAxes_) a->axisPushState();
}

void pnlAxesList::axesListResetAll() {
  for (auto& a : overlay_) a->axisResetStacks();
  for (auto& a : stackedAxes_) a->axisResetStacks();
}

void pnlAxesList::axesListZoomBackAll() {
  for (auto& a : overlay_) a->axisZoomBack();
  for (auto& a : stackedAxes_) a->axisZoomBack();
}

int pnlAxesList::axesListApplyScale(pnlAxis* axis, int type) {
  // Only pointers are compared, so an axis that is gone or belongs to another list is turned away
  // before anything is called on it.
  bool mine = false;
  for (auto& a : overlay_) mine |= a.get() == axis;
  for (auto& a : stackedAxes_) mine |= a.get() == axis;
  if (!mine) return 0;
  int r = axis->axisSetScaleType(type);
  // The axis needs its new type before the applied handler copies ranges and ticks, and the redraw
  // has to come after that copy. Both handlers run whatever axisSetScaleType answered.
  applyToCurves();
  if (refresh_) refresh_(*this);
  axis->invalidate();
  return r;
}

void pnlAxesList::axesListSetPrinting(void* context) {
  printContext_ = context;
  for (auto& a : overlay_) a->setPrintContext(context);
  for (auto& a : stackedAxes_) a->setPrintContext(context);
}

void pnlAxesList::forEachAxisApply(int length) {
  // Only the shown set gets the length. The applied handler runs once, after the loop, so it does
  // not see a mix of old and new lengths.
  for (pnlAxis* a : shownAxes()) a->setFixedLength(length);
  applyToCurves();
}

void pnlAxesList::applyToCurves() {
  if (applied_) applied_(*this);
}

// ---------------------------------------------------------------- layout

void pnlAxesList::axesListSetStacked(bool stacked) {
  if (stacked == stacked_) return;
  stacked_ = stacked;
  // Both sets exist in either layout, so a switch only flips which views show. The placeAxes call
  // below matters on the way back to overlay: it returns at once while stacked, so rectangle
  // changes made meanwhile have not reached the overlay axes.
  for (auto& a : overlay_) a->showView(!stacked);
  for (auto& a : stackedAxes_) a->showView(stacked);
  axesListLayout();
  placeAxes();
  if (view_) view_->invalidate();
}

void pnlAxesList::axesListLayout() {
  const int n = stackedCount();
  kit::Rect whole{0, 0, rect_.width, rect_.height};
  for (int i = 0; i < n; ++i) {
    pnlAxis* a = stackedAxes_[static_cast<std::size_t>(i)].get();
    // Stacked axes share the whole rectangle and differ by band only: three axes get bands 0, 1
    // and 2 of 3.
    if (a->view()) a->view()->setRect(whole);
    a->setGeometry(whole);
    a->setStackBand(i, n);
  }
  if (view_) view_->invalidate();
}

void pnlAxesList::setRect(const kit::Rect& r) {
  rect_ = r;
  axesListLayout();
  placeAxes();
}

void pnlXAxesList::placeAxes() {
  if (stacked_) return;
  const int s = overlayCount();
  if (s == 0) return;
  // Integer division drops the remainder: a height of 100 with three axes gives strips of 33 at 0,
  // 33 and 66, and one row stays free at the end.
  int h = rect_.height / s;
  for (int i = 0; i < s; ++i) {
    kit::Rect g{0, i * h, rect_.width, h};
    pnlAxis* a = overlay_[static_cast<std::size_t>(i)].get();
    if (a->view()) a->view()->setRect(g);
    a->setGeometry(g);
  }
}

void pnlYAxesList::placeAxes() {
  if (stacked_) return;
  const int s = overlayCount();
  if (s == 0) return;
  // The same split across the width: 90 with two axes gives columns of 45 at 0 and 45, in the
  // order of overlay_.
  int w = rect_.width / s;
  for (int i = 0; i < s; ++i) {
    kit::Rect g{i * w, 0, w, rect_.height};
    pnlAxis* a = overlay_[static_cast<std::size_t>(i)].get();
    if (a->view()) a->view()->setRect(g);
    a->setGeometry(g);
  }
}

kit::Size pnlXAxesList::naturalSize() const {
  if (overlay_.empty()) {
    const pnlTextMetrics& m = metrics_ ? *metrics_ : *pnlFontMetrics(font_ ? *font_ : kit::Font::application());
    return kit::Size{static_cast<int>(1.4 * m.textWidth("X Axis")), 2 * m.lineHeight()};
  }
  kit::Size s;
  for (auto& a : overlay_) {
    kit::Size n = a->naturalSize();
    s.width = std::max(s.width, n.width);
    s.height += n.height;
  }
  return s;
}

kit::Size pnlYAxesList::naturalSize() const {
  kit::Size s;
  if (overlay_.empty()) return s;
  for (auto& a : stacked_ ? stackedAxes_ : overlay_) {
    kit::Size n = a->naturalSize();
    // Stacked bands lie one above another, so the widest counts and the heights add up: 40 by 100
    // and 50 by 80 ask for 50 by 180. Side by side they ask for 90 by 100.
    if (stacked_) {
      s.width = std::max(s.width, n.width);
      s.height += n.height;
    } else {
      // Overlay axes stand side by side.
      s.width += n.width;
      s.height = std::max(s.height, n.height);
    }
  }
  return s;
}

void pnlAxesList::draw(kit::Port& port) {
  port.save();
  kit::Rect r{0, 0, rect_.width, rect_.height};
  port.setColor(bg_.value_or(kit::colors::white));
  port.fillRect(r);
  // Both sets are tested because a list can hold a stacked axis without an overlay axis.
  if (overlay_.empty() && stackedAxes_.empty()) {
    port.setColor(fg_.value_or(kit::colors::black));
    port.setLineWidth(0);
    port.strokeRect(r.inset(2));
    if (font_) port.setFont(*font_);
    port.drawTextInRect(r, emptyText(), kit::Align::Center);
  }
  port.restore();
}

// ---------------------------------------------------------------- moving axes between sides

int pnlAxesList::axesListBalance(pnlAxesList& other) {
  // The gap of two keeps an axis from wandering back and forth: 3 against 1 becomes 2 and 2, while
  // 2 against 1 would only become 1 and 2. It also ensures that overlay_ has a last element to
  // take.
  if (&other == this || overlayCount() < other.overlayCount() + 2) return 0;
  std::unique_ptr<pnlAxis> axis = std::move(overlay_.back());
  overlay_.pop_back();
  axis->setSide(other.side_);
  axis->setOwner(&other);
  // The nodes of the axis go with it, with their list references and stacked axes, so
  // each side still shows exactly the nodes of its axes.
  for (int i = 0; i < axis->nodeCount(); ++i) {
    pnlAxisNode* n = axis->axisNodeAt(i);
    auto it = std::find(nodes_.begin(), nodes_.end(), n);
    if (it == nodes_.end()) continue;
    nodes_.erase(it);
    // The list's reference moves along with the entry, so there is no retain or release here;
    // either would upset the count.
    other.nodes_.push_back(n);
    for (auto s = stackedAxes_.begin(); s != stackedAxes_.end(); ++s) {
      if ((*s)->axisNodeAt(0) == n) {
        // Moved out before the erase, so that the erase destroys an empty slot and not the axis.
        // The iterator is invalid afterwards, hence the break.
        std::unique_ptr<pnlAxis> st = std::move(*s);
        stackedAxes_.erase(s);
        st->setSide(other.side_);
        st->setOwner(&other);
        if (other.view_) {
          st->attachView(other.view_);
          st->showView(other.stacked_);
        } else {
          st->attachView(nullptr);
        }
        other.stackedAxes_.push_back(std::move(st));
        break;
      }
    }
  }
  // The item moves too: an axis drawn in the list it left would show the wrong side.
  if (other.view_) {
    axis->attachView(other.view_);
    axis->showView(!other.stacked_);
  } else {
    axis->attachView(nullptr);
  }
  other.overlay_.push_back(std::move(axis));
  axesListLayout();
  placeAxes();
  other.axesListLayout();
  other.placeAxes();
  return 1;
}

// ---------------------------------------------------------------- look

void pnlAxesList::setLook(std::optional<kit::Color> fg, std::optional<kit::Color> bg, std::optional<kit::Font> font) {
  fg_ = fg;
  bg_ = bg;
  font_ = std::move(font);
  // Metrics follow the font when one is given, else the earlier ones stay. The look is only stored
  // here: new axes take it in newAxis, existing overlay axes through applyLook.
  if (font_) metrics_ = pnlFontMetrics(*font_);
}

void pnlAxesList::applyLook(bool force) {
  for (auto& a : overlay_) {
    if (force || !a->hasOwnColors()) a->setColors(fg_, bg_);
    if (font_) a->setFont(font_);
  }
}

void pnlAxesList::setMetrics(std::shared_ptr<const pnlTextMetrics> m) {
  metrics_ = std::move(m);
  for (auto& a : overlay_) a->setMetrics(metrics_);
  for (auto& a : stackedAxes_) a->setMetrics(metrics_);
}

std::unique_ptr<pnlAxis> pnlXAxesList::newAxis(pnlAxisNode* node) {
  auto a =
      std::make_unique<pnlXAxis>(node->axisNodeKind(), node->axisNodeKindName(), side_, this, node->axisNodeName());
  if (metrics_) a->setMetrics(metrics_);
  a->setColors(fg_, bg_);
  if (font_) a->setFont(font_);
  return a;
}

std::unique_ptr<pnlAxis> pnlYAxesList::newAxis(pnlAxisNode* node) {
  auto a = std::make_unique<pnlYAxis>(node->axisNodeKind(), node->axisNodeKindName(), side_, this);
  if (metrics_) a->setMetrics(metrics_);
  a->setColors(fg_, bg_);
  if (font_) a->setFont(font_);
  return a;
}

void pnlAxesList::axesListDump(bool zoom, bool min, bool max) const {
  for (std::size_t i = 0; i < overlay_.size(); ++i) {
    kit::consoleWrite("\nOverlay Axis #: " + std::to_string(i));
    overlay_[i]->axisDump(zoom, min, max);
  }
  for (std::size_t i = 0; i < stackedAxes_.size(); ++i) {
    kit::consoleWrite("\nStacked Axis #: " + std::to_string(i));
    stackedAxes_[i]->axisDump(zoom, min, max);
  }
}

// ---------------------------------------------------------------- view

void pnlAxesList::attachView(kit::Container* container) {
  // The old items must go before the axes attach below, or the axes' own views would be removed
  // with them.
  if (container) {
    while (!container->children().empty()) container->remove(container->children().back());
  }
  view_ = container;
  for (auto& a : overlay_) {
    a->attachView(container);
    a->showView(!stacked_);
  }
  for (auto& a : stackedAxes_) {
    a->attachView(container);
    a->showView(stacked_);
  }
  // setRect comes after the axes have their views, so that the views are placed too. Without a
  // container, rect_ keeps its last value.
  if (container) {
    container->setData(this);
    kit::Rect r = container->rect();
    setRect(kit::Rect{r.x, r.y, r.width, r.height});
  }
}

// ---------------------------------------------------------------- scale dialog

void pnlAxesList::axisOpenScaleDialog(pnlAxis* axis) {
  if (!scaleDialog_) scaleDialog_ = std::make_unique<pnlScaleDialog>(*this);
  if (axis)
    scaleDialog_->show(axis);
  else
    scaleDialog_->showFirst();
}

void pnlAxesList::installCommand(kit::Window& window) {
  auto space = window.commandSpace();
  if (!space) {
    space = std::make_shared<kit::CommandSpace>();
    window.setCommandSpace(space);
  }
  // The space can outlive the list: the command checks that the list is still there.
  std::weak_ptr<int> alive = alive_;
  // The command holds alive weakly; a shared copy would keep it from ever expiring, and the test
  // would miss the end of the list.
  space->add(kit::Command{"postOpenScaleDialog",
                          [this, alive](const kit::Command&, kit::Context&) {
                            if (alive.expired()) return 0;
                            axisOpenScaleDialog(nullptr);
                            return 1;
                          },
                          {}});
}

pnlScaleDialog::pnlScaleDialog(pnlAxesList& list) : list_(list) {
  dialog_ = kit::Dialog::load("panel.vr", "ScaleConfirm");
  dialog_->setData(this);
  // The casts give null when an item is missing or of another type, which is why select and apply
  // test both pointers.
  linear_ = dynamic_cast<kit::RadioItem*>(kit::findItemByName(dialog_.get(), "postScaleLinear"));
  logarithmic_ = dynamic_cast<kit::RadioItem*>(kit::findItemByName(dialog_.get(), "postScaleLogarithmic"));
  auto wire = [this](const char* name, std::function<void()> f) {
    if (auto* b = dynamic_cast<kit::Button*>(kit::findItemByName(dialog_.get(), name)))
      b->setHandler([f](kit::Button&) { f(); });
  };
  // OK closes the dialog even when apply answers 0, for instance because the axis has gone.
  wire("OK", [this] {
    apply();
    dialog_->close();
  });
  wire("Apply", [this] { apply(); });
  wire("Cancel", [this] { dialog_->close(); });
}

// Defined here because the header only forward-declares kit::Dialog, and unique_ptr needs the full
// type to delete it.
pnlScaleDialog::~pnlScaleDialog() = default;

pnlAxis* pnlScaleDialog::axis() const {
  // The axis is used only while the list still has it: an axis goes with its last node.
  // (and the same axis, not a new one made where it was).
  auto same = [this](pnlAxis* a) { return a && a == axis_ && a->serial() == axisSerial_; };
  // The candidates come from the list and axis_ is only compared by address, so serial() is not
  // called on an axis that is gone.
  for (int i = 0; i < list_.overlayCount(); ++i)
    if (same(list_.overlayAxis(i))) return axis_;
  for (int i = 0; i < list_.stackedCount(); ++i)
    if (same(list_.stackedAxis(i))) return axis_;
  return nullptr;
}

void pnlScaleDialog::select(const std::string& radioName) {
  if (linear_) linear_->setChecked(radioName == "postScaleLinear");
  if (logarithmic_) logarithmic_->setChecked(radioName == "postScaleLogarithmic");
}

void pnlScaleDialog::show(pnlAxis* axis) {
  // Stored before the check for an empty list: showFirst then leaves axis_ null and the serial 0,
  // and axis() answers null.
  axis_ = axis;
  axisSerial_ = axis ? axis->serial() : 0;
  if (axis) select(axis->axisGetScaleType() == pnlScaleLog ? "postScaleLogarithmic" : "postScaleLinear");
  if (list_.overlayCount() == 0) {
    kit::noticeBlock("Please plot a node first.");
    return;
  }
  if (dialog_->isOpen())
    dialog_->raise();
  else
    dialog_->open();
}

void pnlScaleDialog::showFirst() { show(list_.overlayAxis(0)); }

int pnlScaleDialog::apply() {
  if (list_.overlayCount() == 0) return 0;
  pnlAxis* a = axis();
  if (!a) return 0;
  // The comma drops the answer of axesListApplyScale, so 1 means that the choice reached a live
  // axis, not that its type changed.
  if (linear_ && linear_->checked()) return list_.axesListApplyScale(a, pnlScaleLinear), 1;
  if (logarithmic_ && logarithmic_->checked()) return list_.axesListApplyScale(a, pnlScaleLog), 1;
  return 0;
}

void pnlScaleDialog::reset() { select("postScaleLinear"); }
