/*
 * Turns the live state of the plots into script calls. pnlPaneListSavePlan fills one pnlPanePlan
 * per plot, mostly with borrowed pointers, and pnlSavePanePlan writes it out at once. Each call's
 * arguments go in order between beginCall and endCall. Curves and stacked axes whose data can no
 * longer be named are left out.
 */
#include "panel/planout.h"

#include <cmath>

#include "gdm/node.h"
#include "gdm/planwriter.h"
#include "panel/axis.h"
#include "panel/axislist.h"
#include "panel/curve.h"
#include "panel/gobject.h"
#include "panel/measure.h"
#include "panel/pane.h"
#include "panel/panelist.h"
#include "panel/pnlnode.h"
#include "panel/xyplot.h"

namespace {

// Pane 2 is written as base+2, so the numbers shift with the value base has at loading.
void paneRef(PlanWriter& w, int i) { w.symbolOffset("base", i); }

// An axis keeps a log range as exponents; a plan holds the values themselves.
double planValue(const pnlAxis& a, double v) { return a.axisGetScaleType() == pnlScaleLog ? std::pow(10.0, v) : v; }

// The title cut to the limit without splitting a UTF-8 character.
std::string planTitle(const std::string& t) {
  if (t.size() <= kPlanTitleLimit) return t;
  // The limit counts bytes, and t[n] is the first byte cut off. With a three-byte character at
  // bytes 254 to 256, n goes from 255 to 254 and the whole character is dropped.
  std::size_t n = kPlanTitleLimit;
  while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) --n;
  return t.substr(0, n);
}

// A node a plan can name again: it still has a live data node.
bool named(const pnlNode* n) { return n && n->source() && !n->source()->orphaned(); }

}  // namespace

void pnlSaveScaleRange(PlanWriter& w, int i, const pnlAxesList& list, const char* name) {
  if (list.overlayCount() == 0) return;
  const pnlAxis* a = list.overlayAxis(0);
  if (!a) return;
  w.beginCall(name);
  paneRef(w, i);
  w.integer(a->axisGetScaleType() == pnlScaleLog ? 1 : 0);
  // A log axis running from -3 to 2 is written as 1, 0.001, 100.
  w.real(planValue(*a, a->axisCurMin()));
  w.real(planValue(*a, a->axisCurMax()));
  w.endCall();
}

void pnlSaveStackedScaleRange(PlanWriter& w, int i, const pnlAxesList& list, const char* name) {
  for (int k = 0; k < list.stackedCount(); ++k) {
    const pnlAxis* a = list.stackedAxis(k);
    // The axis is identified by its first node, so one without nodes has no name to be written
    // under.
    if (!a || a->nodeCount() == 0) continue;
    auto* node = dynamic_cast<pnlNode*>(a->axisNodeAt(0));
    if (!named(node)) continue;
    w.beginCall(name);
    paneRef(w, i);
    w.node(*node->source());
    w.integer(a->axisGetScaleType() == pnlScaleLog ? 1 : 0);
    w.real(planValue(*a, a->axisCurMin()));
    w.real(planValue(*a, a->axisCurMax()));
    w.endCall();
  }
}

void pnlSavePanePlan(PlanWriter& w, int i, const pnlPanePlan& p) {
  if (p.curves) {
    for (const pnlCurve* c : p.curves->curves()) {
      pnlNode* d = c ? c->dependent() : nullptr;
      pnlNode* x = c ? c->independent() : nullptr;
      // A curve whose node lost its data names nothing and is left out.
      if (!named(d) || !named(x)) continue;
      w.beginCall("pnlAddCurve");
      paneRef(w, i);
      w.node(*d->source());
      w.node(*x->source());
      w.integer(c->index());
      w.endCall();
    }
  }
  // Both calls take the constant 1; the name alone carries the state. A hidden pane gets no
  // selection call.
  w.beginCall(p.hidden ? "pnlHidePane" : "pnlShowPane");
  paneRef(w, i);
  w.integer(1);
  w.endCall();
  if (!p.hidden) {
    // Adding panes selects the newest: a shown pane's selection is written either way.
    if (p.selected) {
      w.beginCall("pnlSelectPane");
      paneRef(w, i);
      w.endCall();
    } else {
      w.beginCall("pnlUnselectPane");
      paneRef(w, i);
      w.integer(0);
      w.endCall();
    }
  }
  w.beginCall("pnlSetTitle");
  paneRef(w, i);
  w.string(planTitle(p.title));
  w.endCall();
  w.beginCall("pnlStackedMode");
  paneRef(w, i);
  w.integer(p.stacked ? 1 : 0);
  w.endCall();
  if (p.bottom) pnlSaveScaleRange(w, i, *p.bottom, "pnlSetXScaleRange");
  if (p.left) pnlSaveScaleRange(w, i, *p.left, "pnlSetY1ScaleRange");
  if (p.right) pnlSaveScaleRange(w, i, *p.right, "pnlSetY2ScaleRange");
  if (p.left) pnlSaveStackedScaleRange(w, i, *p.left, "pnlSetStackedScaleRange");
  if (p.saveMeasures) p.saveMeasures(w, i);
  if (p.saveLabels) p.saveLabels(w, i);
}

void pnlPaneListSavePlan(pnlPaneList& list, PlanWriter& w) {
  // Pane 0 is skipped in both loops: with paneCount() 3, panes 1 and 2 are written.
  for (int i = 1; i < list.paneCount(); ++i) {
    w.beginCall("pnlAddPane");
    w.endCall();
  }
  for (int i = 1; i < list.paneCount(); ++i) {
    XYPlot* plot = list.plotAt(i);
    // Such a pane has already had its pnlAddPane, so the numbers of the panes after it still
    // match.
    if (!plot) continue;
    pnlPanePlan p;
    p.curves = &plot->curves();
    p.hidden = !plot->visible();
    p.selected = plot->selected();
    p.title = plot->title().text();
    p.stacked = plot->stacked();
    p.bottom = &plot->bottomAxes();
    p.left = &plot->leftAxes();
    p.right = &plot->rightAxes();
    // The captured plot pointer is used only inside pnlSavePanePlan below, before the loop moves
    // on.
    p.saveMeasures = [plot](PlanWriter& pw, int) { plot->measure().save(pw); };
    p.saveLabels = [plot](PlanWriter& pw, int k) { plot->objects().save(pw, k); };
    pnlSavePanePlan(w, i, p);
  }
}
