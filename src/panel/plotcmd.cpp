/*
 * Carries out a plot's local commands and runs its dialogs, popup menu, cross-hair and anchor
 * readouts. One table pairs command names with handlers; menu entries, the kit command table and
 * pnlPlotRunCommand all go through it, so a name acts alike whichever way it arrives. Dialogs,
 * menu and the record of the drawn cross-hair live in a Ui object made on first need. For the
 * cross-hair, drawCursor turns a pointer position into a sweep value for the mode machine, while
 * moveCursor erases the old line and draws the new one through drawReadout, which also draws the
 * fixed anchors.
 */
#include "panel/plotcmd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "error/error.h"
#include "gdm/kinds.h"
#include "kit/resource.h"
#include "kit/window.h"
#include "panel/curve.h"
#include "panel/measure.h"
#include "panel/mode.h"
#include "panel/panelist.h"
#include "panel/pnlnode.h"
#include "panel/sweepchsr.h"
#include "panel/xyplot.h"
#include "panel/zoomdlg.h"

// Made by the first method that needs it, so ui_ may be null and readers such as zoomDialog() test
// it. Each dialog and the menu are in turn built once and then reused.
struct XYPlot::Ui {
  std::unique_ptr<pnlZoomDialog> zoom;
  std::unique_ptr<SetPanDialog> pan;
  std::unique_ptr<kit::Menu> menu;
  // The cross-hair as drawn (exclusive-or) in the pane's image, so that erasing draws
  // exactly that again.
  bool cursorDrawn = false;
  // The last drawn arguments, kept in full because the erasing call has to repeat them; they mean
  // something only while cursorDrawn is true.
  int cursorKind = -1, otherKind = -1, cursorDigits = 3;
  double cursorValue = 0, otherValue = 0;
};

// Defined here, where Ui is a complete type, so that deleting it also destroys the dialogs and the
// menu.
void XYPlot::UiDeleter::operator()(Ui* u) const { delete u; }

namespace {

std::function<void(XYPlot&)>& measurePrefsOpener() {
  // Built at the first call, so an opener can be set at any time, even during static
  // initialisation elsewhere.
  static std::function<void(XYPlot&)> f;
  return f;
}
std::function<void(XYPlot&)>& sweepFilterOpener() {
  static std::function<void(XYPlot&)> f;
  return f;
}

// The pane becomes the current one, then the pane list enters the local mode (which refuses
// a pane without curves).
int localMode(XYPlot& p, int mode) {
  // Without a pane list nothing happens, and the result is still 1.
  if (pnlPaneList* l = p.paneList()) {
    l->setCurrentPane(&p);
    l->zoomSelected(mode);
  }
  return 1;
}

using Handler = int (*)(XYPlot&);

// A command added here reaches pnlPlotCommandNames, pnlPlotCommandTable and pnlPlotRunCommand by
// itself; to work from the popup menu it must also be listed in attached(). The lambdas capture
// nothing, as Handler is a plain function pointer.
const std::vector<std::pair<std::string, Handler>>& table() {
  static const std::vector<std::pair<std::string, Handler>> t = {
      {"postZoomFullLcl", [](XYPlot& p) { return pnlPlotZoomFull(p), 1; }},
      {"postZoomInXLcl", [](XYPlot& p) { return localMode(p, 10); }},
      {"postZoomOutXLcl", [](XYPlot& p) { return localMode(p, 13); }},
      {"postZoomInYLcl", [](XYPlot& p) { return localMode(p, 11); }},
      {"postZoomOutYLcl", [](XYPlot& p) { return localMode(p, 14); }},
      {"postZoomInBoxLcl", [](XYPlot& p) { return localMode(p, 12); }},
      {"postZoomOutBoxLcl", [](XYPlot& p) { return localMode(p, 15); }},
      {"postPopZoomLcl",
       [](XYPlot& p) {
         p.popZoom();
         p.refresh();
         return 1;
       }},
      {"postSetZoomLcl", [](XYPlot& p) { return p.openSetZoom(), 1; }},
      {"postPanYLcl", [](XYPlot& p) { return localMode(p, 17); }},
      {"postPanXLcl", [](XYPlot& p) { return localMode(p, 16); }},
      {"postPanXYLcl", [](XYPlot& p) { return localMode(p, 18); }},
      {"postSetPanLcl", [](XYPlot& p) { return p.openSetPan(), 1; }},
      {"postMonotonic", [](XYPlot& p) { return p.toggleMonotonic(), 1; }},
      {"snapDataPoint", [](XYPlot& p) { return p.setSnapMode(0), 1; }},
      {"snapAll", [](XYPlot& p) { return p.setSnapMode(1), 1; }},
      {"MeasurePrefs",
       [](XYPlot& p) {
         if (auto& f = measurePrefsOpener()) f(p);
         return 1;
       }},
      {"StackedOverlayMode", [](XYPlot& p) { return p.toggleStacked(), 1; }},
      {"SweepFilter",
       [](XYPlot& p) {
         // No curves gives the message; otherwise an installed opener takes the place of the
         // plot's own sweep chooser.
         if (p.curves().count() == 0)
           errPostMessage("There are no curves/sweep to filter", ErrSeverity::Refusal);
         else if (auto& f = sweepFilterOpener())
           f(p);
         else
           p.sweepChooser().setPane(&p);
         return 1;
       }},
      {"GridOnOff", [](XYPlot& p) { return p.toggleGrid(), 1; }},
  };
  return t;
}

XYPlot* plotOfContext(const kit::Context& ctx) {
  const kit::Value* v = ctx.find("Pane");
  pnlPaneList* l = pnlPaneListGlobal();
  if (!v || !v->isInt() || !l) return nullptr;
  int64_t i = v->asInt();
  // With paneCount() 4, only 1 to 3 are accepted. The range is tested in 64 bits before narrowing,
  // so 4294967297 cannot turn into pane 1.
  return i > 0 && i < l->paneCount() ? l->plotAt(static_cast<int>(i)) : nullptr;
}

// The entries the plot attaches to, and the submenu each is looked up in ("" the menu).
const std::vector<std::pair<const char*, const char*>>& attached() {
  // Not the whole of table(): snapDataPoint and snapAll are commands but are not attached to the
  // menu.
  static const std::vector<std::pair<const char*, const char*>> a = {
      {"postZoomFullLcl", ""},
      {"postSetZoomLcl", ""},
      {"postSetPanLcl", ""},
      {"postZoomInXLcl", "postZoomLcl"},
      {"postZoomOutXLcl", "postZoomLcl"},
      {"postZoomInYLcl", "postZoomLcl"},
      {"postZoomOutYLcl", "postZoomLcl"},
      {"postZoomInBoxLcl", "postZoomLcl"},
      {"postZoomOutBoxLcl", "postZoomLcl"},
      {"postPopZoomLcl", "postZoomLcl"},
      {"MeasurePrefs", ""},
      {"postPanXLcl", "postPanLcl"},
      {"postPanYLcl", "postPanLcl"},
      {"postPanXYLcl", "postPanLcl"},
      {"postMonotonic", ""},
      {"StackedOverlayMode", ""},
      {"SweepFilter", ""},
      {"GridOnOff", ""},
  };
  return a;
}

// Entries of a menu by name, this menu's own first (a submenu's entry of the same name
// does not shadow it).
kit::MenuEntry* ownEntry(kit::Menu& m, const std::string& name) {
  for (const auto& e : m.entries())
    if (e->kind() != kit::MenuEntry::Kind::Separator && e->name() == name) return e.get();
  return nullptr;
}

}  // namespace

const std::vector<std::string>& pnlPlotCommandNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& e : table()) n.push_back(e.first);
    return n;
  }();
  return names;
}

std::vector<kit::CommandEntry> pnlPlotCommandTable() {
  std::vector<kit::CommandEntry> out;
  for (const auto& e : table()) {
    // Copied out of the entry so that the stored lambda holds the function pointer by value. A
    // context that names no valid pane is ignored, and the command still returns 1.
    Handler h = e.second;
    out.push_back(kit::CommandEntry{e.first.c_str(),
                                    [h](const kit::Command&, kit::Context& ctx) {
                                      if (XYPlot* p = plotOfContext(ctx)) h(*p);
                                      return 1;
                                    },
                                    {}});
  }
  return out;
}

// Returns -1 only for an unknown name. A known name gives 1 even with a null plot, so "GridOnOff"
// can be probed without acting on anything.
int pnlPlotRunCommand(const std::string& name, XYPlot* plot) {
  for (const auto& e : table())
    if (e.first == name) return plot ? e.second(*plot) : 1;
  return -1;
}

void pnlPlotAttachMenu(XYPlot& plot, kit::Menu& menu) {
  menu.setData(&plot);
  for (const auto& [name, sub] : attached()) {
    // An empty submenu name means the menu itself. A submenu or entry that the menu lacks is
    // passed over, so the resource may leave some out.
    kit::Menu* m = *sub ? menu.findMenu(sub) : &menu;
    kit::MenuEntry* e = m ? ownEntry(*m, name) : nullptr;
    if (!e) continue;
    e->setData(&plot);
    // The lambda outlives this loop and needs its own copy of the name.
    std::string command = name;
    e->onChoose([command](kit::MenuEntry& entry) {
      // The pane is looked up by its number when chosen: a pane deleted meanwhile is not
      // acted on.
      auto* p = static_cast<XYPlot*>(entry.data());
      pnlPaneList* l = p ? p->paneList() : nullptr;
      if (!l || l->indexOf(p) <= 0) return;
      pnlPlotRunCommand(command, p);
    });
  }
}

void pnlPlotSetMeasurePrefsOpener(std::function<void(XYPlot&)> f) { measurePrefsOpener() = std::move(f); }
void pnlPlotSetSweepFilterOpener(std::function<void(XYPlot&)> f) { sweepFilterOpener() = std::move(f); }

void pnlPlotZoomFull(XYPlot& p) {
  if (p.curves().count() == 0) {
    errPostMessage("There are no curves on which to Zoom Full.", ErrSeverity::Refusal);
    return;
  }
  p.zoomFullX();
  // With a band chosen (index 0 or above, and its axis present), only that stacked axis is zoomed
  // full and the other bands keep their range. Otherwise the overlay Y axes are, together with
  // each stacked axis when the plot is stacked.
  if (p.stacked() && p.stackedAxisIndex() >= 0 && p.leftAxes().stackedAxis(p.stackedAxisIndex())) {
    p.zoomFullStacked(p.stackedAxisIndex());
  } else {
    p.zoomFullY();
    // Stacked, the bands show the stacked axes: all of them go back to their data.
    if (p.stacked())
      for (int i = 0; i < p.leftAxes().stackedCount(); ++i) p.zoomFullStacked(i);
  }
  p.refresh();
}

// ---------------------------------------------------------------- plot side

namespace {
// The label of a quantity in the dialogs: an independent kind's display name; a dependent
// kind's short keyword (its display name when it has none); nothing for kinds <= 0.
std::optional<std::string> axisKindName(int kind, bool independent) {
  // A dependent kind of 0 gives no label, while an independent kind is looked up whatever its
  // number.
  if (!independent && kind <= 0) return std::nullopt;
  const char* s = independent ? gdmKindName(kind) : gdmKindKeyword(kind);
  // An empty or missing keyword falls back to the display name; only when that is null too is
  // there no label.
  if (!s || !*s) s = gdmKindName(kind);
  if (!s) return std::nullopt;
  return std::string(s);
}

// Log axes keep exponents, but the dialog shows data values: -3 on a log axis becomes 0.001.
double dataValue(const pnlAxis* a, double v) { return a->axisGetScaleType() == pnlScaleLog ? std::pow(10.0, v) : v; }
}  // namespace

pnlZoomDialog* XYPlot::zoomDialog() const { return ui_ ? ui_->zoom.get() : nullptr; }
SetPanDialog* XYPlot::panDialog() const { return ui_ ? ui_->pan.get() : nullptr; }

// Reloads labels and ranges from the axes at each opening, since the dialog is kept between
// openings and the plot may have been zoomed or restacked.
void XYPlot::openSetZoom() {
  if (curves().count() == 0) {
    errPostMessage("There are no curves on which to Set Zoom.", ErrSeverity::Refusal);
    return;
  }
  if (!ui_) ui_.reset(new Ui);
  if (!ui_->zoom) ui_->zoom = std::make_unique<pnlZoomDialog>(this);
  pnlZoomDialog& d = *ui_->zoom;
  auto row = [&](auto set, auto range, const pnlAxis* a, bool independent, std::optional<std::string> unit) {
    // Without an axis the labels are cleared and the range setter is not called.
    if (!a) return (d.*set)(std::nullopt, std::nullopt);
    (d.*set)(axisKindName(a->axisGetKind(), independent), unit ? unit : std::optional<std::string>(a->kindName()));
    (d.*range)(dataValue(a, a->axisCurMin()), dataValue(a, a->axisCurMax()));
  };
  pnlAxis* x = bottom_.overlayCount() ? bottom_.overlayAxis(0) : nullptr;
  row(&pnlZoomDialog::setXLabels, &pnlZoomDialog::setXRange, x, true, std::nullopt);
  pnlNode* node = nullptr;
  if (stacked_) {
    // stackedAxisIndex_ is negative when no band is chosen; the first stacked axis is used then.
    pnlAxis* s = left_.stackedAxis(std::max(stackedAxisIndex_, 0));
    // Null when the axis is missing, has no nodes, or its first node is not a pnlNode; the Y1 row
    // is then cleared.
    node = s && s->nodeCount() ? dynamic_cast<pnlNode*>(s->axisNodeAt(0)) : nullptr;
    if (node)
      row(&pnlZoomDialog::setY1Labels, &pnlZoomDialog::setY1Range, s, false, node->name());
    else
      d.setY1Labels(std::nullopt, std::nullopt);
    d.setY2Labels(std::nullopt, std::nullopt);
  } else {
    row(&pnlZoomDialog::setY1Labels, &pnlZoomDialog::setY1Range, left_.overlayCount() ? left_.overlayAxis(0) : nullptr,
        false, std::nullopt);
    row(&pnlZoomDialog::setY2Labels, &pnlZoomDialog::setY2Range,
        right_.overlayCount() ? right_.overlayAxis(0) : nullptr, false, std::nullopt);
  }
  // The node tells the dialog which stacked axis is meant; in overlay mode it is null.
  d.open(this, stacked_, node);
}

// Follows openSetZoom, with the same choice of axes and node, but sets labels only: this dialog is
// given no ranges.
void XYPlot::openSetPan() {
  if (curves().count() == 0) {
    errPostMessage("There are no curves on which to Set Pan.", ErrSeverity::Refusal);
    return;
  }
  if (!ui_) ui_.reset(new Ui);
  if (!ui_->pan) ui_->pan = std::make_unique<SetPanDialog>(this);
  SetPanDialog& d = *ui_->pan;
  auto row = [&](auto set, const pnlAxis* a, bool independent, std::optional<std::string> unit) {
    if (!a) return (d.*set)(std::nullopt, std::nullopt);
    (d.*set)(axisKindName(a->axisGetKind(), independent), unit ? unit : std::optional<std::string>(a->kindName()));
  };
  row(&SetPanDialog::setXLabels, bottom_.overlayCount() ? bottom_.overlayAxis(0) : nullptr, true, std::nullopt);
  pnlNode* node = nullptr;
  if (stacked_) {
    pnlAxis* s = left_.stackedAxis(std::max(stackedAxisIndex_, 0));
    node = s && s->nodeCount() ? dynamic_cast<pnlNode*>(s->axisNodeAt(0)) : nullptr;
    if (node)
      row(&SetPanDialog::setY1Labels, s, false, node->name());
    else
      d.setY1Labels(std::nullopt, std::nullopt);
    d.setY2Labels(std::nullopt, std::nullopt);
  } else {
    row(&SetPanDialog::setY1Labels, left_.overlayCount() ? left_.overlayAxis(0) : nullptr, false, std::nullopt);
    row(&SetPanDialog::setY2Labels, right_.overlayCount() ? right_.overlayAxis(0) : nullptr, false, std::nullopt);
  }
  d.open(this, node);
}

kit::Menu& XYPlot::popupMenu() {
  if (!ui_) ui_.reset(new Ui);
  if (!ui_->menu) {
    // Read once, as the menu is kept. Without DrawingAreaMenu in the resource the plot gets a bare
    // menu, in which pnlPlotAttachMenu finds nothing to attach.
    kit::ResourceFile res = kit::ResourceFile::open("panel.vr");
    if (const kit::ItemSpec* spec = res.menu("DrawingAreaMenu"))
      ui_->menu = kit::Menu::fromSpec(*spec);
    else
      ui_->menu = std::make_unique<kit::Menu>("DrawingAreaMenu", "Plot");
    pnlPlotAttachMenu(*this, *ui_->menu);
  }
  // Done at every request, because the stacked mode or the grid may have changed by another way
  // than this menu.
  updateMenuLabels();
  return *ui_->menu;
}

void XYPlot::updateMenuLabels() {
  if (!ui_ || !ui_->menu) return;
  kit::Menu& m = *ui_->menu;
  // The toggles name the state choosing them gives.
  if (kit::MenuEntry* e = m.findEntry("StackedOverlayMode")) e->setTitle(stacked_ ? "Overlay mode" : "Stacked mode");
  if (kit::MenuEntry* e = m.findEntry("GridOnOff")) e->setTitle(gridOn_ ? "Grid Off" : "Grid On");
  if (kit::MenuEntry* e = m.findEntry("postMonotonic"))
    e->setTitle(monotonic_ ? "Continuous Plot ..." : "Monotonic Plot ...");
}

void XYPlot::toggleMonotonic() {
  monotonic_ = !monotonic_;
  updateMenuLabels();
  redraw(0);
}

void XYPlot::toggleGrid() {
  setGridOn(!gridOn_);
  updateMenuLabels();
}

int XYPlot::readoutDigits() const {
  // The precision is one or two digits by construction; the format takes it as a number.
  return std::stoi(pnlMeasurePrecision(measure().precision())) + 1;
}

// ---------------------------------------------------------------- the anchor cursor

int XYPlot::anchorKind() const {
  // The first curve's independent kind stands for the whole pane: cursor and anchors are drawn
  // only where theirs equals it. Without curves it is -1, which drawReadout and moveCursor refuse
  // as a kind.
  const auto& cs = curves().curves();
  return cs.empty() ? -1 : cs.front()->independent()->kind();
}

// Draws nothing itself: it reports the sweep value to the mode machine. False means that the point
// is outside the drawing area or cannot be mapped.
bool XYPlot::drawCursor(kit::Point p, int otherKind, double otherValue) {
  // The point comes in the pane list's coordinates, while area_ is relative to the pane.
  kit::Point q{p.x - rect().x, p.y - rect().y};
  if (curves().count() == 0 || !area_.contains(q)) return false;
  pnlAxisMap xm;
  if (!curveMapping(curves().curves().front(), &xm, nullptr, nullptr) || xm.scale == 0) return false;
  // The inverse of the axis mapping, hence the test for scale 0 above. With offset 100 and scale
  // 50, column 200 gives 2, which on a log axis stands for 100.
  double v = (q.x - xm.offset) / xm.scale;
  if (xm.type == 1) v = std::pow(10.0, v);
  if (pnlPaneList* l = paneList()) l->modes().setCursorSweep(anchorKind(), v, otherKind, otherValue);
  return true;
}

bool XYPlot::nearAnchor(kit::Point p, int kind, double value) const {
  kit::Point q{p.x - rect().x, p.y - rect().y};
  if (curves().count() == 0 || !area_.contains(q) || anchorKind() != kind) return false;
  pnlAxisMap xm;
  if (!curveMapping(curves().curves().front(), &xm, nullptr, nullptr)) return false;
  // Half a pixel before to four and a half after the line (the line sits 2 px left of
  // where the pointer's hot spot meets it).
  double d = xm.pixel(value) + 2 - q.x;
  // For a line at pixel 100, pointer columns 100 to 104 are near, 99 and 105 are not.
  return d >= -2.5 && d <= 2.5;
}

void XYPlot::moveCursor(kit::Port& port, int, double, int kind, double value, int otherKind, double otherValue) {
  if (!ui_) ui_.reset(new Ui);
  Ui& u = *ui_;
  // Erased with the digits it was drawn with: the precision may have changed since.
  if (u.cursorDrawn) drawReadout(port, u.cursorKind, u.cursorValue, u.otherKind, u.otherValue, 1, true, u.cursorDigits);
  // Cleared before the early return, so moving to a sweep of another kind, or passing a negative
  // one, just removes the cross-hair from this pane.
  u.cursorDrawn = false;
  if (kind < 0 || kind != anchorKind()) return;
  u.cursorDigits = readoutDigits();
  drawReadout(port, kind, value, otherKind, otherValue, 1, true, u.cursorDigits);
  // Set even when drawReadout drew nothing, for example with the value outside the area. The
  // erasing call then stops at the same test, provided the mapping has not changed; a full repaint
  // clears the flag in drawAnchors.
  u.cursorDrawn = true;
  u.cursorKind = kind;
  u.cursorValue = value;
  u.otherKind = otherKind;
  u.otherValue = otherValue;
}

void XYPlot::drawAnchors(kit::Port& port) {
  // A full repaint leaves no cross-hair in the image.
  if (ui_) ui_->cursorDrawn = false;
  pnlPaneList* l = paneList();
  if (!l) return;
  pnlModeMachine& m = l->modes();
  if (m.anchorAKind() >= 0) drawReadout(port, m.anchorAKind(), m.anchorAValue(), -1, 0, 0, false);
  if (m.anchorBKind() >= 0)
    drawReadout(port, m.anchorBKind(), m.anchorBValue(), m.anchorAKind(), m.anchorAValue(), 0, false);
}

namespace {
// y at x on the segment i-1 .. i (linear in data values).
double yAt(const gdmValues& xs, const gdmValues& ys, int64_t i, double x) {
  double x0 = xs[i - 1], x1 = xs[i], y0 = ys[i - 1], y1 = ys[i];
  // A vertical step has no slope to divide by, so its later point is taken. Otherwise, from (1,10)
  // to (3,20), x = 1.5 gives 12.5.
  if (x1 == x0) return y1;
  return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

// Calls f(i) for every segment i-1 .. i whose x values enclose x. On x that never falls
// (or never rises) only the segments around x are looked at.
template <typename F>
void eachCrossing(const gdmValues& xs, int64_t n, int order, double x, F f) {
  // Both ends count, so an x exactly on an inner point is reported twice, once for each segment
  // that meets there.
  auto encloses = [&](int64_t i) {
    double a = xs[i - 1], b = xs[i];
    return (a <= x && x <= b) || (b <= x && x <= a);
  };
  // Order 0 means that x is not known to run one way, so each segment must be tested.
  if (order == 0) {
    for (int64_t i = 1; i < n; ++i)
      if (encloses(i)) f(i);
    return;
  }
  auto before = [&](int64_t i) { return order > 0 ? xs[i] < x : xs[i] > x; };
  int64_t lo = 0, hi = n;  // the first point not before x
  while (lo < hi) {
    int64_t mid = lo + (hi - lo) / 2;
    if (before(mid))
      lo = mid + 1;
    else
      hi = mid;
  }
  // For xs 1, 3, 5, 7 and x = 4, lo is 2: segment 2 (3 to 5) is reported and segment 3 ends the
  // loop. Repeated x values keep it going, as their segments enclose x too. An x past the last
  // point gives lo = n and no calls.
  for (int64_t i = std::max<int64_t>(lo, 1); i < n; ++i) {
    if (!encloses(i)) {
      if (i > lo) break;
      continue;
    }
    f(i);
  }
}
}  // namespace

// Draws the vertical line at x, its x text near the top and a y text wherever a shown sweep
// crosses x. In xorMode a second call with the same arguments restores the image, so nothing here
// may depend on state that changes between the two calls. Negative digits means the present
// precision.
void XYPlot::drawReadout(kit::Port& port, int kind, double x, int refKind, double refX, int line, bool xorMode,
                         int digits) {
  if (curves().count() == 0 || kind < 0 || kind != anchorKind() || area_.empty()) return;
  if (digits < 0) digits = readoutDigits();
  pnlCurve* first = curves().curves().front();
  pnlAxisMap xm;
  if (!curveMapping(first, &xm, nullptr, nullptr)) return;
  double fpx = xm.pixel(x);
  // Must come before the cast to int, which is undefined for infinite or NaN pixels. The right
  // edge itself is already outside.
  if (!std::isfinite(fpx) || fpx < area_.x || fpx >= area_.right()) return;
  int px = static_cast<int>(fpx);
  int lh = metrics().lineHeight();
  int descent = lh / 4;
  // kind is not negative here, so passing -1 as refKind turns the delta off.
  bool delta = kind == refKind;
  // Paired with the restore at the end, which undoes the clip and the exclusive-or function; a
  // return placed between them would leave both in force for later drawing.
  port.save();
  port.clipRect(area_);
  port.setLineWidth(0);
  port.setSolid();
  port.setFont(font());
  kit::Color fg = foreground();
  // The pen is foreground xor background, so that drawing over plain background shows the
  // foreground. For one channel with 0x20 on 0xF0 the pen is 0xD0: the first pass gives 0x20, the
  // second 0xF0 again.
  if (xorMode) {
    kit::Color bg = background();
    fg = kit::Color{static_cast<std::uint8_t>(fg.r ^ bg.r), static_cast<std::uint8_t>(fg.g ^ bg.g),
                    static_cast<std::uint8_t>(fg.b ^ bg.b), 255};
    port.setFunction(kit::DrawFunction::Xor);
  }
  port.setColor(fg);
  port.newPath();
  port.moveTo(px + 0.5, area_.y + 0.5);
  port.lineTo(px + 0.5, area_.top() - 0.5);
  port.stroke();
  char buf[128];
  const std::string& kindName = first->independent()->kindName();
  if (delta)
    std::snprintf(buf, sizeof buf, "=%0.*g,delta=%0.*g", digits, x, digits, x - refX);
  else
    std::snprintf(buf, sizeof buf, "=%0.*g", digits, x);
  // Texts start 3 pixels right of the line; one that would run past the area's right edge
  // ends 3 pixels left of it instead.
  auto textX = [&](const std::string& t) {
    int w = metrics().textWidth(t);
    // With the right edge at 500, px 480 and a width of 40, the text starts at 437. If neither
    // side has room it stays on the right and is clipped.
    return px + 3 + w > area_.right() && px - 3 - w >= area_.x ? px - 3 - w : px + 3;
  };
  // Line `line` below the top, whole (the baseline a descent above the line's bottom).
  std::string xText = kindName + buf;
  port.drawText(textX(xText), area_.top() - 3 - (line + 1) * lh + descent, xText);
  // Y texts: every shown sweep crossing x; only the selected ones when anything is selected.
  bool anySelected = false;
  // Needs a pass of its own: a selection in a later curve also silences the curves before it.
  for (pnlCurve* c : curves().curves()) anySelected |= c->selectedCount() > 0;
  for (pnlCurve* c : curves().curves()) {
    if (anySelected && c->selectedCount() == 0) continue;
    pnlAxisMap cx, cy;
    if (!curveMapping(c, &cx, &cy, nullptr)) continue;
    pnlNodeDataGenerator gy(c->dependent()), gx(c->independent());
    if (!gx.ready() || !gy.ready()) continue;
    pnlNodeSummary& sum = summaryOf(c);
    for (int sw = 0; sw < gy.sweepCount(); ++sw) {
      if (!c->sweepShown(sw)) continue;
      // isSelected(-1) lets through all shown sweeps of the curve; otherwise the sweep must be
      // selected itself.
      if (anySelected && !c->isSelected(-1) && !c->isSelected(sw)) continue;
      // A single x sweep is shared by all y sweeps; otherwise they are paired by number.
      gdmValues xs = gx.values(gx.sweepCount() == 1 ? 0 : sw);
      gdmValues ys = gy.values(sw);
      // The two may differ in length, and a segment needs two points with both values.
      int64_t n = std::min(xs.size(), ys.size());
      if (n < 2) continue;
      int order = sum.sweep(sw, xs, ys).xOrder();
      eachCrossing(xs, n, order, x, [&](int64_t i) {
        double y = yAt(xs, ys, i, x);
        std::string text;
        std::snprintf(buf, sizeof buf, "%0.*g", digits, y);
        // Copied at once, because the delta loop below writes into the same buf.
        text = buf;
        // Each crossing of refX adds its own delta, so x values that turn back can give several.
        // With y 12 here and 10 at refX the text is "12,delta=2".
        if (delta)
          eachCrossing(xs, n, order, refX, [&](int64_t k) {
            std::snprintf(buf, sizeof buf, ",delta=%0.*g", digits, y - yAt(xs, ys, k, refX));
            text += buf;
          });
        double py = cy.pixel(y);
        // line * lh puts the cross-hair's y text one line below an anchor's at the same height, so
        // that they do not overlap.
        if (std::isfinite(py)) port.drawText(textX(text), static_cast<int>(py) - line * lh, text);
      });
    }
  }
  port.restore();
}
