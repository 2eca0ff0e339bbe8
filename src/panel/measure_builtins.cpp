// The measure built-ins that plans replay: createOnePointMeasure, createTwoPointMeasure and
// setMeasurePreferences. Argument errors set the error text; a measurement whose curve is
// not in the pane, or whose samples are no longer on its data, answers nil quietly.
#include <cmath>
#include <memory>

#include "panel/curve.h"
#include "panel/measure.h"
#include "panel/measure_dialog.h"
#include "panel/panelist.h"
#include "panel/plotcmd.h"
#include "panel/pnlnode.h"
#include "panel/xyplot.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/qil.h"

namespace {

XYPlot* plotArg(QILobject* v) {
  pnlPaneList* l = pnlPaneListGlobal();
  if (!l || !QILnumberP(v)) return nullptr;
  double d = QILrealValue(v);
  if (!(d >= 1 && d < 1e9)) return nullptr;
  return l->plotAt(static_cast<int>(d));
}

bool isNode(QILobject* v) { return gdmNodeValueOf(v) != nullptr; }

// The pane's curve of a node pair, or null.
pnlCurve* curveOf(XYPlot* p, QILobject* dep, QILobject* indep) {
  QILgdmNode* d = gdmNodeValueOf(dep);
  QILgdmNode* x = gdmNodeValueOf(indep);
  if (!d || !x || !d->node() || !x->node()) return nullptr;
  // Only a node the pane already shows: looking one up must not make (and load) a new one.
  pnlNode* pd = pnlNodeForData(d->node());
  pnlNode* px = pnlNodeForData(x->node());
  int row = -1;
  if (!pd || !px || !p->curves().indexOf(pd, px, &row)) return nullptr;
  return p->curves().at(row);
}

float realArg(QILobject* a, int i) { return static_cast<float>(QILrealValue(QILarg(a, i))); }

// The display arguments from `first` on: the twelve integers, then the nine texts. Those
// not given keep the defaults.
void readDisplay(QILobject* a, int first, int count, pnlMeasureDisplay& d) {
  for (int k = 0; k < 12 && first + k < count; ++k) d.setInteger(k, QILintValue(QILarg(a, first + k)));
  for (int k = 0; k < pnlMeasLabelCount && first + 12 + k < count; ++k) {
    std::string t;
    if (QILtextOf(QILarg(a, first + 12 + k), t)) d.labels[size_t(k)] = t;
  }
}

bool finite(std::initializer_list<float> vs) {
  for (float v : vs)
    if (!std::isfinite(v)) return false;
  return true;
}

QILobject* biOnePoint(QILobject* a) {
  if (!isNode(QILarg(a, 1))) {
    QILsetError("createOnePointMeasure: second argument must be a node");
    return QILnil();
  }
  if (!isNode(QILarg(a, 2))) {
    QILsetError("createOnePointMeasure: third argument must be a node");
    return QILnil();
  }
  XYPlot* p = plotArg(QILarg(a, 0));
  if (!p) {
    QILsetError("Illegal pane number");
    return QILnil();
  }
  pnlCurve* c = curveOf(p, QILarg(a, 1), QILarg(a, 2));
  if (!c) return QILnil();
  int n = static_cast<int>(QILlength(a));
  pnlMeasure& m = p->measure();
  auto item = std::make_unique<pnlMeasureItem>(&m);
  pnlMeasurePoint pt{realArg(a, 3), realArg(a, 4), realArg(a, 5), realArg(a, 6), realArg(a, 7), realArg(a, 8), c};
  if (!finite({pt.x, pt.y, pt.xa, pt.ya, pt.xb, pt.yb})) return QILnil();
  item->setPoint(pt);
  if (n == 9) {
    item->display().flags[pnlMeasDerivative] = 1;
  } else {
    readDisplay(a, 9, n, item->display());
  }
  if (item->findSweep() < 0) return QILnil();
  m.setPending(pt);
  m.add(std::move(item));
  return QILt();
}

QILobject* biTwoPoint(QILobject* a) {
  for (int i : {1, 2, 3, 4}) {
    if (isNode(QILarg(a, i))) continue;
    QILsetError(i == 1 || i == 3 ? "createTwoPointMeasure: second argument must be a node"
                                 : "createTwoPointMeasure: third argument must be a node");
    return QILnil();
  }
  XYPlot* p = plotArg(QILarg(a, 0));
  if (!p) {
    QILsetError("Illegal pane number");
    return QILnil();
  }
  pnlCurve* c1 = curveOf(p, QILarg(a, 1), QILarg(a, 2));
  pnlCurve* c2 = curveOf(p, QILarg(a, 3), QILarg(a, 4));
  if (!c1 || !c2) return QILnil();
  int n = static_cast<int>(QILlength(a));
  pnlMeasure& m = p->measure();
  auto first = std::make_unique<pnlMeasureItem>(&m);
  auto second = std::make_unique<pnlMeasureItem>(&m);
  pnlMeasurePoint p1{realArg(a, 5), realArg(a, 6), realArg(a, 9), realArg(a, 10), realArg(a, 13), realArg(a, 14), c1};
  pnlMeasurePoint p2{realArg(a, 7), realArg(a, 8), realArg(a, 11), realArg(a, 12), realArg(a, 15), realArg(a, 16), c2};
  if (!finite({p1.x, p1.y, p1.xa, p1.ya, p1.xb, p1.yb, p2.x, p2.y, p2.xa, p2.ya, p2.xb, p2.yb})) return QILnil();
  first->setPoint(p1);
  second->setPoint(p2);
  if (n == 17) {
    first->display().flags[pnlMeasSlope] = 1;
    second->display().flags[pnlMeasSlope] = 1;
  } else {
    readDisplay(a, 17, n, first->display());
    readDisplay(a, 38, n, second->display());
  }
  if (first->findSweep() < 0 || second->findSweep() < 0) return QILnil();
  m.setPending(p2);
  m.addPair(std::move(first), std::move(second));
  return QILt();
}

QILobject* biPreferences(QILobject* a) {
  XYPlot* p = plotArg(QILarg(a, 0));
  if (!p) {
    QILsetError("Illegal pane number");
    return QILnil();
  }
  pnlMeasure& m = p->measure();
  int lock = QILintValue(QILarg(a, 1));
  std::string precision;
  QILtextOf(QILarg(a, 2), precision);
  double x = QILrealValue(QILarg(a, 4)), y = QILrealValue(QILarg(a, 5));
  int snap = QILintValue(QILarg(a, 6)) ? 1 : 0;
  // A lock mode outside 21-25 keeps the default; a precision other than one or two digits
  // reads as "2"; a lock value that is not finite is no lock value.
  if ((lock == 24 || lock == 25) && std::isfinite(x) && std::isfinite(y))
    m.setLock(lock, x, y);
  else
    m.setLockMode(lock >= 21 && lock <= 23 ? lock : 23);
  m.setPrecision(precision);
  m.setLockOut(QILintValue(QILarg(a, 3)) != 0);
  m.setSnap(snap);
  if (pnlMeasureConfig* c = m.configIfMade()) c->setValues(m.snap(), m.precision(), m.lockMode(), m.lockX(), m.lockY());
  return QILt();
}

const QILbuiltinDef kMeasureBuiltins[] = {
    {"createOnePointMeasure", biOnePoint, "nggnnnnnnnnnnnnnnnnnnttttttttt", 9, 30, 1},
    {"createTwoPointMeasure", biTwoPoint, "nggggnnnnnnnnnnnnnnnnnnnnnnnntttttttttnnnnnnnnnnnnttttttttt", 17, 59, 1},
    {"setMeasurePreferences", biPreferences, "nntnnnn", 7, 7, 1},
};

}  // namespace

void pnlMeasureRegisterBuiltins() {
  QILdefBuiltins(kMeasureBuiltins);
  // The plot's local command opens the pane's own settings dialog.
  pnlPlotSetMeasurePrefsOpener([](XYPlot& p) {
    if (pnlMeasureConfig* c = p.measure().config()) c->attach(&p);
  });
}
