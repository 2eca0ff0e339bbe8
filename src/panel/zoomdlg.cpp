/*
 * Runs the dialogs that take typed zoom ranges and pan distances for plots. A shared base loads
 * the dialog, wires its buttons, follows the bound pane by subscription and turns an entry with
 * its unit suffix into a number. The label setters fill the rows and show or hide them, so they
 * belong before the user applies. Applying reads the rows in order and stops at the first bad
 * entry, before a plot is touched; the values then go to the bound plot or, for a zoom without
 * one, to the selected panes. OK closes the dialog only when applying returned true.
 */
#include "panel/zoomdlg.h"

#include <charconv>
#include <cmath>

#include "error/error.h"
#include "kit/window.h"
#include "panel/panelist.h"
#include "panel/xyplot.h"

// The match is exact and case matters: 5 with "u" gives 5e-6, while "m" is 1e-3 and "x" is 1e6. A
// text that is not in the table leaves the value unscaled.
double gconfirmScaleSuffix(const std::string& s, double v) {
  static const struct {
    const char* letter;
    double factor;
  } table[] = {{"m", 1e-3}, {"u", 1e-6}, {"n", 1e-9}, {"p", 1e-12}, {"f", 1e-15},
               {"k", 1e3},  {"x", 1e6},  {"g", 1e9},  {"t", 1e12}};
  for (const auto& e : table)
    if (s == e.letter) return v * e.factor;
  return v;
}

namespace {
constexpr const char* kRowNames[3] = {"X", "Y1", "Y2"};

// std::to_chars without a precision writes the shortest text that reads back as the same double,
// so an entry left untouched applies the exact bound. It adds no terminator, hence the end
// pointer.
std::string shortest(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}
}  // namespace

// ---------------------------------------------------------------- the base

GConfirmDialog::GConfirmDialog(const std::string& dialogName, XYPlot* pane) : pane_(pane) {
  dialog_ = kit::Dialog::load("panel.vr", dialogName);
  dialog_->setData(this);
  auto wire = [this](const char* name, std::function<void()> f) {
    if (auto* b = dynamic_cast<kit::Button*>(kit::findItemByName(dialog_.get(), name)))
      b->setHandler([f](kit::Button&) { f(); });
  };
  wire("OK", [this] { ok(); });
  wire("Apply", [this] { apply(); });
  wire("Cancel", [this] { cancel(); });
  if (pane_) subscribeTo(pane_, pnlTitleChanged);
}

GConfirmDialog::~GConfirmDialog() {
  subscriberDestroy();
  if (dialog_) dialog_->close();
}

void GConfirmDialog::ok() {
  if (apply()) dialog_->close();
}

void GConfirmDialog::cancel() { dialog_->close(); }

void GConfirmDialog::retitle() {
  if (pane_) dialog_->setTitle(pane_->title().text());
}

// Rebinds the dialog to another pane and moves the title subscription along with it. A null pane
// keeps the binding there is; a dialog that is already open is raised instead of opened again.
void GConfirmDialog::setTitleFromPanel(XYPlot* pane) {
  if (pane && pane != pane_) {
    if (pane_) unsubscribe(pane_);
    pane_ = pane;
    subscribeTo(pane_, pnlTitleChanged);
  }
  retitle();
  if (dialog_->isOpen())
    dialog_->raise();
  else
    dialog_->open();
}

void GConfirmDialog::notify(Subscriber* publisher, int bits) {
  if (publisher != pane_) return;
  if (bits & kPublisherGone) {
    // The pane goes first when its owner is torn down: nothing is left to apply to.
    pane_ = nullptr;
    dialog_->close();
    return;
  }
  if (bits & pnlTitleChanged) retitle();
}

void GConfirmDialog::store(int row, std::optional<std::string> label, std::optional<std::string> unit) {
  // A row is described whole each time it is filled: texts of an earlier opening do not
  // linger in a row the pane no longer has.
  labels_[row] = std::move(label);
  units_[row] = std::move(unit);
}

void GConfirmDialog::setXLabels(std::optional<std::string> label, std::optional<std::string> unit) {
  store(0, std::move(label), std::move(unit));
}
void GConfirmDialog::setY1Labels(std::optional<std::string> label, std::optional<std::string> unit) {
  store(1, std::move(label), std::move(unit));
}
void GConfirmDialog::setY2Labels(std::optional<std::string> label, std::optional<std::string> unit) {
  store(2, std::move(label), std::move(unit));
}

kit::TextItem* GConfirmDialog::text(const std::string& name) const {
  return dynamic_cast<kit::TextItem*>(kit::findItemByName(dialog_.get(), name));
}

kit::ChoiceItem* GConfirmDialog::choice(const std::string& name) const {
  return dynamic_cast<kit::ChoiceItem*>(kit::findItemByName(dialog_.get(), name));
}

void GConfirmDialog::showRow(bool on, std::initializer_list<const char*> items) const {
  for (const char* n : items) {
    kit::Item* it = kit::findItemByName(dialog_.get(), n);
    if (!it) continue;
    if (on)
      it->show();
    else
      it->hide();
    if (dynamic_cast<kit::ChoiceItem*>(it)) it->setEnabled(on);
  }
}

// The whole trimmed text has to parse: "5k" is refused because the suffix belongs in the unit
// choice, and "inf" parses but fails the finite test. std::from_chars skips no blanks itself,
// hence the trimming. On failure the message is posted here and the entry gets the focus, so
// callers only have to stop.
std::optional<double> GConfirmDialog::number(const char* entry, const char* unit) const {
  kit::TextItem* t = text(entry);
  std::string s = t ? t->text() : std::string();
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  std::string v = a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
  double d = 0;
  const char* end = v.data() + v.size();
  auto r = std::from_chars(v.data(), end, d);
  if (v.empty() || r.ec != std::errc() || r.ptr != end || !std::isfinite(d)) {
    errPostMessage("\"" + v + "\" is not a number.  Panel display unchanged.", ErrSeverity::Refusal);
    if (t) t->focus();
    return std::nullopt;
  }
  kit::ChoiceItem* c = choice(unit);
  if (c && c->selected() >= 0) {
    auto texts = c->choices();
    if (static_cast<size_t>(c->selected()) < texts.size()) d = gconfirmScaleSuffix(texts[c->selected()], d);
  }
  return d;
}

// The value is written unscaled and the first choice selected, so that choice has to be one
// gconfirmScaleSuffix leaves alone, or the number would read back changed. A value that is not
// finite leaves the entry blank, which number() refuses.
void GConfirmDialog::setNumber(const char* entry, const char* unit, double v) const {
  if (kit::TextItem* t = text(entry)) t->setText(std::isfinite(v) ? shortest(v) : std::string());
  if (kit::ChoiceItem* c = choice(unit)) c->setSelected(0);
}

// ---------------------------------------------------------------- zoom

pnlZoomDialog::pnlZoomDialog(XYPlot* pane, pnlPaneList* list) : GConfirmDialog("SetZoom", pane), list_(list) {}

namespace {
// Fills a row's label and unit items and shows or hides its items.
void fillRow(const GConfirmDialog& d, const std::string& prefix, const std::string& row,
             const std::optional<std::string>& label, const std::optional<std::string>& unit,
             const std::vector<std::string>& items, bool alwaysShown) {
  // A row needs both texts to be given, though either may be an empty string; one that is absent
  // hides it. Only the X row of the pan dialog is shown regardless.
  bool on = alwaysShown || (label && unit);
  if (kit::Item* l = kit::findItemByName(&d.dialog(), prefix + row + "Label")) l->setTitle(label.value_or(""));
  if (kit::Item* l = kit::findItemByName(&d.dialog(), prefix + row + "unit")) l->setTitle(unit.value_or(""));
  for (const std::string& n : items) {
    kit::Item* it = kit::findItemByName(&d.dialog(), n);
    if (!it) continue;
    if (on)
      it->show();
    else
      it->hide();
    if (dynamic_cast<kit::ChoiceItem*>(it)) it->setEnabled(on);
  }
}

std::vector<std::string> zoomItems(const std::string& r) {
  std::string u = r == "X" ? "x" : r == "Y1" ? "y1" : "y2";
  return {"Zm" + r + "Row", "Zm" + r + "Label", "Zm" + r + "unit", "Zm" + r + "Min",
          "Zm" + r + "Max", "Zm" + r + "To",    u + "UnitMin",     u + "UnitMax"};
}

std::vector<std::string> panItems(const std::string& r) {
  std::string u = r == "X" ? "x" : r == "Y1" ? "y1" : "y2";
  return {"Pan" + r + "Row", "Pan" + r + "Label", "Pan" + r + "unit", "Pan" + r, u + "UnitPan"};
}
}  // namespace

void pnlZoomDialog::setXLabels(std::optional<std::string> label, std::optional<std::string> unit) {
  GConfirmDialog::setXLabels(label, unit);
  fillRow(*this, "Zm", "X", label, unit, zoomItems("X"), false);
}
void pnlZoomDialog::setY1Labels(std::optional<std::string> label, std::optional<std::string> unit) {
  GConfirmDialog::setY1Labels(label, unit);
  fillRow(*this, "Zm", "Y1", label, unit, zoomItems("Y1"), false);
}
void pnlZoomDialog::setY2Labels(std::optional<std::string> label, std::optional<std::string> unit) {
  GConfirmDialog::setY2Labels(label, unit);
  fillRow(*this, "Zm", "Y2", label, unit, zoomItems("Y2"), false);
}

// On a log axis too, lo and hi are data values and not exponents: apply() passes them to
// setRanges, where pnlRequestedRange takes the logarithm itself.
void pnlZoomDialog::setRow(const std::string& row, double lo, double hi) const {
  std::string u = row == "X" ? "x" : row == "Y1" ? "y1" : "y2";
  setNumber(("Zm" + row + "Min").c_str(), (u + "UnitMin").c_str(), lo);
  setNumber(("Zm" + row + "Max").c_str(), (u + "UnitMax").c_str(), hi);
}

// This title lasts only while no pane is bound; otherwise setTitleFromPanel replaces it with the
// pane's own.
void pnlZoomDialog::open(XYPlot* pane, bool stacked, pnlNode* stackedNode) {
  dialog().setTitle("Zoom selected panels");
  stacked_ = stacked;
  node_ = pnlNodeRef(stackedNode);
  setTitleFromPanel(pane);
}

bool pnlZoomDialog::apply() {
  // Every shown row must read before anything moves; a hidden row asks for nothing.
  double v[6] = {0, 0, 0, 0, 0, 0};
  for (int r = 0; r < 3; ++r) {
    // A skipped row keeps 0, 0, and setRanges reads equal bounds as no request for that group.
    if (!rowGiven(r)) continue;
    std::string row = kRowNames[r], u = r == 0 ? "x" : r == 1 ? "y1" : "y2";
    auto lo = number(("Zm" + row + "Min").c_str(), (u + "UnitMin").c_str());
    if (!lo) return false;
    auto hi = number(("Zm" + row + "Max").c_str(), (u + "UnitMax").c_str());
    if (!hi) return false;
    v[2 * r] = *lo;
    v[2 * r + 1] = *hi;
  }
  XYPlot* p = pane();
  if (p) {
    bool changed;
    if (stacked_) {
      // In a stacked plot the Y1 row means the stacked axis of node_. If X was taken, setRanges
      // has pushed the view already, so setStackedRange is told not to push and counts the whole
      // request as changed.
      int x = p->setRanges(v[0], v[1], 0, 0, 0, 0);
      changed = p->setStackedRange(node_.get(), v[2], v[3], x != 0) != 0;
    } else {
      changed = p->setRanges(v[0], v[1], v[2], v[3], v[4], v[5]) != 0;
    }
    // A refusal by the plot is reported but still returns true, so OK closes the dialog; only an
    // unreadable entry keeps it open.
    if (!changed)
      errPostMessage("Panel display unchanged. (Possibly because of out of range coordinates)", ErrSeverity::Refusal);
    p->redraw(2);
    return true;
  }
  if (list_ && !list_->setRangesSelected(v[0], v[1], v[2], v[3], v[4], v[5]))
    errPostMessage("Some panels left unchanged. (Possibly because of out of range coordinates)", ErrSeverity::Refusal);
  return true;
}

// ---------------------------------------------------------------- pan

SetPanDialog::SetPanDialog(XYPlot* pane) : GConfirmDialog("SetPan", pane) {}

void SetPanDialog::setXLabels(std::optional<std::string> label, std::optional<std::string> unit) {
  GConfirmDialog::setXLabels(label, unit);
  fillRow(*this, "Pan", "X", label, unit, panItems("X"), true);
}
void SetPanDialog::setY1Labels(std::optional<std::string> label, std::optional<std::string> unit) {
  GConfirmDialog::setY1Labels(label, unit);
  fillRow(*this, "Pan", "Y1", label, unit, panItems("Y1"), false);
}
void SetPanDialog::setY2Labels(std::optional<std::string> label, std::optional<std::string> unit) {
  GConfirmDialog::setY2Labels(label, unit);
  fillRow(*this, "Pan", "Y2", label, unit, panItems("Y2"), false);
}

void SetPanDialog::open(XYPlot* pane, pnlNode* stackedNode) {
  setTitleFromPanel(pane);
  node_ = pnlNodeRef(stackedNode);
}

bool SetPanDialog::apply() {
  double v[3] = {0, 0, 0};
  static const char* entries[3] = {"PanX", "PanY1", "PanY2"};
  static const char* units[3] = {"xUnitPan", "y1UnitPan", "y2UnitPan"};
  for (int r = 0; r < 3; ++r) {
    // The X row is read every time because it is never hidden. A skipped Y row stays 0, an amount
    // that moveAxis ignores.
    if (r > 0 && !rowGiven(r)) continue;
    auto a = number(entries[r], units[r]);
    if (!a) return false;
    v[r] = *a;
  }
  XYPlot* p = pane();
  if (!p) return true;
  // With a node, the Y1 amount moves that stacked axis and the Y2 amount is not used; without one,
  // the amounts go to the overlay axes of the three groups.
  if (node_)
    p->panBy(node_.get(), v[0], v[1]);
  else
    p->panUnits(v[0], v[1], v[2]);
  p->redraw(2);
  return true;
}
