/*
 * Creates, drags, draws and saves text labels, and registers the built-ins that make them from a
 * plan. A single shared record holds the placement or drag in progress. A press on a label, or
 * pnlLabelStartPlacing, makes it active; pointer events only store a position, and
 * pnlLabelFollowPointer turns that position into a ghost. The next press (placing) or release
 * (dragging) converts the point with toLabelCoords, and pnlLabelStopTimer clears the record. Items
 * and lists clear what points at them when they are destroyed.
 */
#include "panel/label.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "gdm/planwriter.h"
#include "kit/app.h"
#include "kit/event.h"
#include "kit/window.h"
#include "panel/curve.h"
#include "panel/draw.h"
#include "panel/panelist.h"
#include "panel/pnlnode.h"
#include "panel/ticks.h"
#include "panel/xyplot.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/qil.h"

namespace {

constexpr int kCurveEvents = 0x2000;
constexpr int kEscape = 0xFC1B;

// The one placement or drag of the process.
struct Placing {
  pnlLabelList* head = nullptr;  // the chain, newest first
  // Set during a drag as well as during a placement; whether dragged is null tells the two apart.
  bool active = false;           // a text is pending
  std::string text;
  pnlLabelItem* dragged = nullptr;
  pnlLabelList* dragList = nullptr;
  kit::Point offset, press;           // drag offset (device position - press) and the press
  pnlLabelList* ghostList = nullptr;  // where the ghost is shown
  kit::Point ghost;                   // its position (drawing-area coordinates)
  kit::Point pointer{-1, -1};         // last pointer position (view coordinates)
  // The pointer at the previous placing step; a ghost outside every pane is hidden only once the
  // pointer differs from it.
  kit::Point lastSeen{-1, -1};
  std::unique_ptr<kit::Timer> timer;
  // "LabelConfirm", made when first opened, freed with the last label list.
  std::unique_ptr<kit::Dialog> dialog;
};

// A function-local static is built at first use, so a list constructed early still finds it ready.
Placing& S() {
  static Placing s;
  return s;
}

// The view point in the drawing-area coordinates of the plot.
kit::Point toArea(const XYPlot* p, kit::Point v) {
  // Takes off the plot's origin and the area's origin inside the plot: with the plot at x 100 and
  // the area at 40, view x 150 becomes 10.
  kit::Rect a = p->drawingArea(), pr = p->rect();
  return {v.x - a.x - pr.x, v.y - a.y - pr.y};
}

// The far edges are outside: a width of 200 accepts x from 0 to 199. A hidden plot contains no
// point.
bool areaContains(const XYPlot* p, kit::Point areaPoint) {
  kit::Rect a = p->drawingArea();
  return p->visible() && !a.empty() && areaPoint.x >= 0 && areaPoint.y >= 0 && areaPoint.x < a.width &&
         areaPoint.y < a.height;
}

void redrawList(pnlLabelList* l) {
  if (l && l->pane()) l->pane()->redraw(0);
}

// The new list and position are stored before the redraws, so whatever they draw already uses
// them. A null list hides the ghost.
void setGhost(pnlLabelList* l, kit::Point at) {
  Placing& s = S();
  pnlLabelList* old = s.ghostList;
  s.ghostList = l;
  s.ghost = at;
  // Drawn exclusive-or over the pane: a redraw of the pane removes the old ghost and shows
  // the new one.
  if (old && old != l) redrawList(old);
  redrawList(l);
}

void startTimer() {
  Placing& s = S();
  // Without a running kit (scripts, tests) the pointer is followed on request only.
  if (!kit::App::started()) return;
  // Made once and kept: pnlLabelStopTimer only stops it, so a later placement starts the same
  // timer again.
  if (!s.timer) s.timer = std::make_unique<kit::Timer>([](kit::Timer&) { pnlLabelFollowPointer(); }, 0.1, true);
  s.timer->start();
}

}  // namespace

// ---- items ----

pnlLabelItem::pnlLabelItem(pnlLabelList* list, float x, float y, pnlCurve* curve, int curveIndex, std::string text)
    : pnlObject(list), text_(std::move(text)) {
  setPosition(x, y);
  setCurve(curve, curveIndex);
  // A free label has no curve whose end it must hear of, so it subscribes to nothing.
  if (curve) subscribeTo(curve, kCurveEvents);
}

pnlLabelItem::~pnlLabelItem() {
  Placing& s = S();
  // A label deleted in mid-drag ends the drag; otherwise the shared record would keep a pointer to
  // it for the next timer step or release.
  if (s.dragged == this) {
    s.dragged = nullptr;
    s.dragList = nullptr;
    pnlLabelStopTimer();
  }
  subscriberDestroy();
}

kit::Rect pnlLabelItem::box() const {
  XYPlot* p = owner_ ? owner_->pane() : nullptr;
  if (!p) return kit::Rect{devX_, devY_, 0, 0};
  const pnlTextMetrics& m = p->metrics();
  // Text wider than the drawing area is cut to it: 500 pixels of text in an area of 300 give a box
  // of 300. The height stays at least 1.
  int w = std::min(m.textWidth(text_), p->drawingArea().width);
  return kit::Rect{devX_, devY_, std::max(0, w), std::max(1, m.lineHeight())};
}

void pnlLabelItem::draw(kit::Port& port) {
  XYPlot* p = owner_ ? owner_->pane() : nullptr;
  if (!p || !devicePos(nullptr, nullptr)) return;
  kit::Rect a = p->drawingArea();
  kit::Rect b = box();
  // box() counts from the drawing area's corner, the port from the plot's, so the area's origin is
  // added.
  b.x += a.x;
  b.y += a.y;
  kit::Font f = p->font();
  port.save();
  port.setFont(f);
  port.setSolid();
  port.setLineWidth(0);
  // The baseline lies this far above the box's lower edge: a line height of 14 with an ascent of
  // 11 lifts the text by 3, leaving room for descenders.
  double descent = f.lineHeight() - f.ascent();
  kit::Color fill, ink;
  bool boxed = true;
  // On paper an unselected label is bare text, and a selected one is reversed: background ink on a
  // foreground box. On screen both states have a box.
  if (p->printing()) {
    fill = p->foreground();
    ink = selected_ ? p->background() : p->foreground();
    boxed = selected_;
  } else {
    fill = selected_ ? kit::Color::rgb(0xC0, 0xC0, 0xC0) : kit::Color::rgb(0, 0, 0);
    ink = selected_ ? kit::Color::rgb(0, 0, 0) : kit::Color::rgb(0xFF, 0xFF, 0xFF);
  }
  if (boxed) {
    port.setColor(fill);
    port.fillRect(b);
    if (selected_ && !p->printing()) {
      port.setColor(kit::Color::rgb(0, 0, 0));
      port.strokeRect(b);
    }
  }
  // box() may have cut the width, so the clip keeps a long text from running past its box.
  port.clipRect(b.x, b.y, b.width + 1, b.height + 1);
  port.setColor(ink);
  port.drawText(b.x, b.y + descent, text_);
  port.restore();
}

// Only the grey box and its outline, without the text, at the place where draw() puts them.
void pnlLabelItem::drawBoxed(kit::Port& port) {
  XYPlot* p = owner_ ? owner_->pane() : nullptr;
  if (!p || !devicePos(nullptr, nullptr)) return;
  kit::Rect b = box();
  b.x += p->drawingArea().x;
  b.y += p->drawingArea().y;
  port.save();
  port.setColor(kit::Color::rgb(0xC0, 0xC0, 0xC0));
  port.fillRect(b);
  port.setColor(kit::Color::rgb(0, 0, 0));
  port.strokeRect(b);
  port.restore();
}

int pnlLabelItem::hitTest(int x, int y) {
  if (!devicePos(nullptr, nullptr)) return 0;
  kit::Rect b = box();
  return x >= b.x && x < b.x + b.width && y >= b.y && y <= b.y + b.height ? 1 : 0;
}

void pnlLabelItem::save(PlanWriter& w, int paneIndex) {
  // The arguments are written in the order the built-ins read them. A bound label whose curve
  // lacks a source node on either axis is left out, since the call could not name its curve.
  if (curve_) {
    pnlNode* d = curve_->dependent();
    pnlNode* x = curve_->independent();
    if (!d || !x || !d->source() || !x->source()) return;
    w.beginCall("pnlLabel");
    w.symbolOffset("base", paneIndex);
    w.node(*d->source());
    w.node(*x->source());
  } else {
    w.beginCall("pnlNoCurveLabel");
    w.symbolOffset("base", paneIndex);
  }
  w.real(x_);
  w.real(y_);
  w.string(text_);
  w.endCall();
}

void pnlLabelItem::notify(Subscriber* publisher, int bits) {
  if ((bits & 0x1) && publisher == curve_ && owner_) {
    // List and pane are copied to locals first, because no member may be read once remove has
    // deleted the label.
    pnlObjectList* l = owner_;
    XYPlot* p = l->pane();
    l->remove(this);  // deletes this
    if (p) p->redraw(0);
  }
}

void pnlLabelItem::moveTo(int px, int py) {
  // The cast relies on the owner being a pnlLabelList, and there must be one. Only the position
  // changes; the label stays bound to its curve.
  auto* l = static_cast<pnlLabelList*>(owner_);
  float x = 0, y = 0;
  pnlCurve* used = nullptr;
  int idx = 0;
  l->toLabelCoords(px, py, curve_, true, &x, &y, &used, &idx);
  setPosition(x, y);
}

// ---- lists ----

pnlLabelList::pnlLabelList(XYPlot* pane) : pnlObjectList(pane) {
  Placing& s = S();
  // Pushed on the front, so pnlLabelFollowPointer asks the newest list first.
  next_ = s.head;
  s.head = this;
}

pnlLabelList::~pnlLabelList() {
  Placing& s = S();
  // Walking by the address of each link lets the head and an inner list be unlinked in the same
  // way.
  for (pnlLabelList** p = &s.head; *p; p = &(*p)->next_)
    if (*p == this) {
      *p = next_;
      break;
    }
  if (s.ghostList == this) s.ghostList = nullptr;
  if (s.dragList == this) {
    s.dragged = nullptr;
    s.dragList = nullptr;
    pnlLabelStopTimer();
  }
  deleteAll(false);
  // With no list left there is nowhere to put a label, so dialog and timer are freed now and not
  // at process exit with the static record.
  if (!s.head) {
    s.dialog.reset();
    s.timer.reset();
  }
}

void pnlLabelList::toLabelCoords(int px, int py, pnlCurve* curve, bool useGiven, float* x, float* y, pnlCurve** used,
                                 int* usedIndex) const {
  XYPlot* p = pane();
  pnlCurve* c = curve;
  int index = 0;
  if (!useGiven) {
    c = nullptr;
    const pnlCurveList& cl = p->curves();
    for (int i = 0; i < cl.count(); ++i)
      if (cl.isSelectedAt(i)) {
        c = cl.at(i);
        index = i;
        break;
      }
  }
  pnlAxisMap xm, ym;
  kit::Rect band;
  kit::Rect a = p->drawingArea();
  // Undoes pixel = mapped * scale + offset, hence the test for zero scales. With offset 100, scale
  // 50 and the area at x 40, px 160 gives (160 + 40 - 100) / 50 = 2, which on a log axis stands
  // for 100.
  if (c && p->curveMapping(c, &xm, &ym, &band) && xm.scale != 0 && ym.scale != 0) {
    double vx = (px + a.x - xm.offset) / xm.scale;
    double vy = (py + a.y - ym.offset) / ym.scale;
    if (xm.type == 1) vx = std::pow(10.0, vx);
    if (ym.type == 1) vy = std::pow(10.0, vy);
    *x = static_cast<float>(vx);
    *y = static_cast<float>(vy);
  } else {
    // Without a usable curve the position becomes a fraction of the area: px 50 in a width of 200
    // gives 0.25. The caller learns of it through a null *used.
    c = nullptr;
    *x = a.width > 0 ? static_cast<float>(double(px) / a.width) : 0.f;
    *y = a.height > 0 ? static_cast<float>(double(py) / a.height) : 0.f;
  }
  if (used) *used = c;
  // Only the search for a selected curve finds an index; with useGiven it is reported as 0.
  if (usedIndex) *usedIndex = c ? index : 0;
}

pnlLabelItem* pnlLabelList::addLabel(float x, float y, pnlCurve* curve, int curveIndex, const std::string& text) {
  auto item = std::make_unique<pnlLabelItem>(this, x, y, curve, curveIndex, text);
  pnlLabelItem* raw = item.get();
  add(std::move(item));
  // The list owns the item after add, so the caller only borrows this pointer.
  return raw;
}

void pnlLabelList::deleteLabelsOf(const pnlCurve* c) {
  // Collected first and removed afterwards, because removing inside the index loop would shift the
  // objects still to be looked at.
  std::vector<pnlObject*> doomed;
  for (int i = 0; i < count(); ++i)
    if (at(i)->curve() == c && dynamic_cast<pnlLabelItem*>(at(i))) doomed.push_back(at(i));
  for (pnlObject* o : doomed) remove(o);
  if (!doomed.empty() && pane()) pane()->redraw(0);
}

void pnlLabelList::curveGone(const pnlCurve* c) {
  deleteLabelsOf(c);
  pnlObjectList::curveGone(c);
}

void pnlLabelList::drawGhost(kit::Port& port) const {
  Placing& s = S();
  // Every list may be asked to draw, but only the one that holds the ghost does.
  if (s.ghostList != this || !s.active) return;
  XYPlot* p = pane();
  kit::Rect a = p->drawingArea();
  port.save();
  port.setFunction(kit::DrawFunction::Xor);
  port.setFont(p->font());
  port.setColor(p->foreground());
  port.clipRect(a);
  port.drawText(a.x + s.ghost.x, a.y + s.ghost.y, s.text);
  port.restore();
}

int pnlLabelList::handleEvent(const void* event) { return event ? handle(*static_cast<const kit::Event*>(event)) : 0; }

int pnlLabelList::handle(const kit::Event& e) {
  kit::Point at = toArea(pane(), e.pos);
  if (e.isMotion()) {
    pnlLabelPointerAt(e.pos.x, e.pos.y);
    return 0;
  }
  if (e.isPress() && e.button == 1) {
    // Stored before press() can start a drag, so the first timer step works from the press point
    // and not from an older position.
    pnlLabelPointerAt(e.pos.x, e.pos.y);
    // With nothing pending, a press outside the drawing area is left to others; a pending text
    // makes every left press go on to press().
    if (!S().active && !areaContains(pane(), at)) return 0;
    return press(at.x, at.y);
  }
  if (e.isRelease()) return release();
  if (e.isKey()) return key(e.keyCode);
  return 0;
}

int pnlLabelList::press(int x, int y) {
  Placing& s = S();
  if (!s.active) {
    auto* hit = static_cast<pnlLabelItem*>(this->hit(x, y));
    if (!hit) return 0;
    // A press on a selected label only deselects it; a press on an unselected one selects it and
    // starts a drag.
    if (hit->selected()) {
      hit->setSelected(false);
    } else {
      hit->setSelected(true);
      s.press = {x, y};
      // Keeps the grip on the label: at x 100, pressed at 104, the offset is -4, so a pointer at
      // 150 puts the ghost at 146.
      s.offset = {hit->deviceX() - x, hit->deviceY() - y};
      s.dragged = hit;
      s.dragList = this;
      s.text = hit->text();
      s.active = true;
      // No ghost until the next timer step; a release before that finds nothing to move and leaves
      // the label selected.
      s.ghostList = nullptr;
      startTimer();
    }
    redrawList(this);
    return 1;
  }
  if (s.dragged) return 0;
  // Placing: the label goes where the press is (the ghost may lag the pointer by a timer
  // tick), bound to the curve with its real index, as pnlLabel binds it.
  std::string text = std::move(s.text);
  // Clears the pending text, which is why it was moved out beforehand.
  pnlLabelStopTimer();
  float lx = 0, ly = 0;
  pnlCurve* c = nullptr;
  int idx = 0;
  toLabelCoords(x, y, nullptr, false, &lx, &ly, &c, &idx);
  addLabel(lx, ly, c, c ? idx : 0, text);
  return 1;
}

int pnlLabelList::release() {
  Placing& s = S();
  if (!s.active || !s.dragged) return 0;
  pnlLabelItem* l = s.dragged;
  // Kept in a local because pnlLabelStopTimer clears dragList before the final redraw.
  pnlLabelList* owner = s.dragList;
  if (s.ghostList == owner) {
    // Ghost less offset is the pointer again: 146 + 4 = 150. If that equals the press point the
    // gesture was a click, and the label keeps its exact coordinates and its selection.
    kit::Point to{s.ghost.x - s.offset.x, s.ghost.y - s.offset.y};
    if (to.x != s.press.x || to.y != s.press.y) {
      l->moveTo(s.ghost.x, s.ghost.y);
      l->setSelected(false);
    }
  }
  pnlLabelStopTimer();
  redrawList(owner);
  return 1;
}

int pnlLabelList::key(int code) {
  Placing& s = S();
  // Keys act on a placement only; a drag ends by its release.
  if (!s.active || s.dragged) return 0;
  if (code == kEscape) {
    if (kit::App::started()) kit::App::instance().beep();
    pnlLabelStopTimer();
    return 1;
  }
  return 0;
}

// ---- shared state ----

void pnlLabelStartPlacing(const std::string& text) {
  Placing& s = S();
  // Ends a running placement or drag first, so that its ghost is redrawn away.
  if (s.active) pnlLabelStopTimer();
  s.text = text;
  s.active = true;
  s.dragged = nullptr;
  s.dragList = nullptr;
  startTimer();
}

kit::Dialog* pnlLabelDialog() { return S().dialog.get(); }

void pnlLabelOpenDialog() {
  Placing& s = S();
  if (!kit::App::started()) return;
  if (!s.dialog) {
    s.dialog = kit::Dialog::load("panel.vr", "LabelConfirm");
    kit::Dialog* d = s.dialog.get();
    auto* text = dynamic_cast<kit::TextItem*>(kit::findItemByName(d, "Label"));
    auto ok = [d, text] {
      // The text as typed, whatever its length or characters.
      std::string t = text ? text->text() : std::string();
      // The text has been read by now; an empty one closes the dialog without starting a
      // placement.
      d->close();
      if (!t.empty()) pnlLabelStartPlacing(t);
    };
    if (auto* b = dynamic_cast<kit::Button*>(kit::findItemByName(d, "OK"))) b->setHandler([ok](kit::Button&) { ok(); });
    if (text) text->onEnter([ok](kit::TextItem&) { ok(); });
    if (auto* b = dynamic_cast<kit::Button*>(kit::findItemByName(d, "Cancel")))
      b->setHandler([d](kit::Button&) { d->close(); });
  }
  if (s.dialog->isOpen()) {
    s.dialog->raise();
  } else {
    s.dialog->open();
  }
  if (auto* text = dynamic_cast<kit::TextItem*>(kit::findItemByName(s.dialog.get(), "Label"))) text->focus();
}

void pnlLabelStopTimer() {
  Placing& s = S();
  if (s.timer) s.timer->stop();
  // The ghost's list is remembered and redrawn last, when the cleared record leaves drawGhost
  // nothing to draw.
  pnlLabelList* g = s.ghostList;
  s.ghostList = nullptr;
  s.active = false;
  s.text.clear();
  s.dragged = nullptr;
  s.dragList = nullptr;
  redrawList(g);
}

void pnlLabelDeleteSelected() {
  for (pnlLabelList* l = S().head; l; l = l->next()) l->deleteSelected();
}

void pnlLabelPointerAt(int x, int y) { S().pointer = {x, y}; }

void pnlLabelFollowPointer() {
  Placing& s = S();
  if (!s.active) return;
  kit::Point ptr = s.pointer;
  if (s.dragged) {
    // A label never leaves its pane.
    XYPlot* p = s.dragList->pane();
    kit::Point at = toArea(p, ptr);
    // Outside the area the ghost stays at its last place inside. It is set even when the pointer
    // rests, so release has to compare positions to know a move.
    if (areaContains(p, at)) setGhost(s.dragList, {at.x + s.offset.x, at.y + s.offset.y});
    return;
  }
  for (pnlLabelList* l = s.head; l; l = l->next_) {
    kit::Point at = toArea(l->pane(), ptr);
    if (areaContains(l->pane(), at)) {
      setGhost(l, at);
      s.lastSeen = ptr;
      return;
    }
  }
  // Over no drawing area the ghost goes once the pointer has moved; under a resting pointer it
  // stays.
  if (s.ghostList && (ptr.x != s.lastSeen.x || ptr.y != s.lastSeen.y)) setGhost(nullptr, {});
  s.lastSeen = ptr;
}

bool pnlLabelPlacing() { return S().active && !S().dragged; }
bool pnlLabelDragging() { return S().active && S().dragged; }
const std::string& pnlLabelPendingText() { return S().text; }
pnlLabelList* pnlLabelGhostList(kit::Point* at) {
  if (at) *at = S().ghost;
  return S().ghostList;
}
pnlLabelList* pnlLabelListHead() { return S().head; }

// ---- built-ins ----

namespace {

bool paneIndexOf(QILobject* v, int* i) {
  if (!QILnumberP(v)) return false;
  double d = QILrealValue(v);
  // Written so that NaN fails too; the upper bound keeps the cast within int. Fractions are cut:
  // 2.7 gives 2.
  if (!(d >= 0 && d < 1e9)) return false;
  *i = static_cast<int>(d);
  return true;
}

XYPlot* plotArg(QILobject* v) {
  int i = 0;
  pnlPaneList* l = pnlPaneListGlobal();
  // Plots count from 1, so 0, or 0.5 cut to 0, is refused here.
  if (!l || !paneIndexOf(v, &i) || i < 1) return nullptr;
  return l->plotAt(i);
}

pnlLabelList* labelsOf(XYPlot* p) { return dynamic_cast<pnlLabelList*>(&p->objects()); }

gdmNode* nodeArg(QILobject* v) {
  QILgdmNode* n = gdmNodeValueOf(v);
  return n ? n->node() : nullptr;
}

QILobject* biLabel(QILobject* a) {
  gdmNode* d = nodeArg(QILarg(a, 1));
  if (!gdmNodeValueOf(QILarg(a, 1))) {
    QILsetError("pnlLabel expects GDM node as second parameter");
    return QILnil();
  }
  if (!gdmNodeValueOf(QILarg(a, 2))) {
    QILsetError("pnlLabel expects GDM node as third parameter");
    return QILnil();
  }
  gdmNode* x = nodeArg(QILarg(a, 2));
  XYPlot* p = plotArg(QILarg(a, 0));
  if (!p) {
    QILsetError("Illegal pane number");
    return QILnil();
  }
  pnlLabelList* labels = labelsOf(p);
  std::string text;
  if (!labels || !d || !x || !QILtextOf(QILarg(a, 5), text)) return QILnil();
  pnlNode* pd = pnlNodeForData(d);
  pnlNode* px = pnlNodeForData(x);
  int row = -1;
  // The label needs a curve of exactly these two nodes already in the plot; otherwise the result
  // is nil, with no message set here.
  if (!pd || !px || !p->curves().indexOf(pd, px, &row)) return QILnil();
  labels->addLabel(static_cast<float>(QILrealValue(QILarg(a, 3))), static_cast<float>(QILrealValue(QILarg(a, 4))),
                   p->curves().at(row), row, text);
  return QILt();
}

QILobject* biNoCurveLabel(QILobject* a) {
  XYPlot* p = plotArg(QILarg(a, 0));
  if (!p) {
    QILsetError("Illegal pane number");
    return QILnil();
  }
  pnlLabelList* labels = labelsOf(p);
  std::string text;
  if (!labels || !QILtextOf(QILarg(a, 3), text)) return QILnil();
  // With no curve, x and y are fractions of the drawing area: 0.5 and 0.5 put the label's corner
  // at its middle.
  labels->addLabel(static_cast<float>(QILrealValue(QILarg(a, 1))), static_cast<float>(QILrealValue(QILarg(a, 2))),
                   nullptr, 0, text);
  return QILt();
}

const QILbuiltinDef kLabelBuiltins[] = {
    {"pnlLabel", biLabel, "nggnnt", 6, 6, 1},
    {"pnlNoCurveLabel", biNoCurveLabel, "nnnt", 4, 4, 1},
};

}  // namespace

void pnlLabelRegisterBuiltins() { QILdefBuiltins(kLabelBuiltins); }
