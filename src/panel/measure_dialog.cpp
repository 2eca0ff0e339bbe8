/*
 * Connects the measurement dialogs to the measurement settings of the panes. A form finds widgets
 * by name and turns their state into snap, lock and precision values, which go either to the one
 * pane of a pnlMeasureConfig or, from the shared dialogs, to the plots of the pane list held in
 * S(). Radio choices in the settings dialogs apply at once, while typed values and the label
 * dialog wait for a button. The shared dialogs are built on first request and change no pane until
 * an open call has recorded a list, which pnlMeasureForgetPaneList must clear before that list
 * dies.
 */
#include "panel/measure_dialog.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "error/error.h"
#include "general/pref.h"
#include "kit/app.h"
#include "kit/window.h"
#include "panel/panelist.h"
#include "panel/title.h"
#include "panel/xyplot.h"
#include "util/engnum.h"

namespace {

// Walks nested containers depth first, so buttons come out in child order. A null item fails both
// casts and adds nothing.
void radiosIn(const kit::Item* item, std::vector<kit::RadioItem*>& out) {
  if (auto* c = dynamic_cast<const kit::Container*>(item)) {
    for (kit::Item* child : c->children()) radiosIn(child, out);
  } else if (auto* r = dynamic_cast<const kit::RadioItem*>(item)) {
    out.push_back(const_cast<kit::RadioItem*>(r));
  }
}

// A container name that is not found gives an empty list, so choose() then does nothing and
// chosenTitle() returns "".
std::vector<kit::RadioItem*> radios(const kit::Dialog& d, const char* container) {
  std::vector<kit::RadioItem*> out;
  if (kit::Item* c = kit::findItemByName(&d, container)) radiosIn(c, out);
  return out;
}

// The title of the chosen button of a container ("" when none is chosen).
std::string chosenTitle(const kit::Dialog& d, const char* container) {
  for (kit::RadioItem* r : radios(d, container))
    if (r->checked()) return r->title();
  return "";
}

// Matches the button's name, whereas chosenTitle() reports its title; a button needs both right to
// be set and read back. A name that matches none unchecks the whole container.
void choose(const kit::Dialog& d, const char* container, const std::string& name) {
  for (kit::RadioItem* r : radios(d, container)) r->setChecked(r->name() == name);
}

std::string textOf(const kit::Dialog& d, const char* name) {
  auto* t = dynamic_cast<kit::TextItem*>(kit::findItemByName(&d, name));
  return t ? t->text() : "";
}

void setText(const kit::Dialog& d, const char* name, const std::string& text) {
  if (auto* t = dynamic_cast<kit::TextItem*>(kit::findItemByName(&d, name))) t->setText(text);
}

// %g keeps six significant digits and drops trailing zeros: 0.50 shows as 0.5, 1234567 as
// 1.23457e+06.
std::string numberText(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// OK applies and closes, Apply applies, Cancel closes.
void wireButtons(kit::Dialog& d, const std::function<void()>& apply) {
  auto wire = [&d](const char* name, std::function<void()> f) {
    if (auto* b = dynamic_cast<kit::Button*>(kit::findItemByName(&d, name)))
      b->setHandler([f = std::move(f)](kit::Button&) { f(); });
  };
  // The handlers run long after this function returns, so they hold the dialog's address; the
  // dialog must outlive them.
  kit::Dialog* dp = &d;
  wire("OK", [apply, dp] {
    apply();
    dp->close();
  });
  wire("Apply", apply);
  wire("Cancel", [dp] { dp->close(); });
}

// Each container's choice applies at once when the user changes it.
void onChoice(const kit::Dialog& d, const char* container, const std::function<void()>& f) {
  for (kit::RadioItem* r : radios(d, container))
    r->onToggle([f](kit::RadioItem& item) {
      // The button being switched off is ignored, so f runs for the newly chosen one only.
      if (item.checked()) f();
    });
}

}  // namespace

// ---- the settings form ----

int pnlMeasureSettingsForm::snapChoice() const { return chosenTitle(d_, "SnapContainer") == "All Values" ? 0 : 1; }

// Returns false, with a message posted and *mode untouched, when the value a lock needs is not a
// finite number. x and y are zeroed first, so modes 21 to 23 report 0, 0 and modes 24 and 25 fill
// only their own coordinate.
bool pnlMeasureSettingsForm::lockChoice(int* mode, double* x, double* y) const {
  std::string t = chosenTitle(d_, "LockContainer");
  *x = *y = 0;
  if (t == "All Angle") {
    *mode = 23;
  } else if (t == "Lock Vertical At first point") {
    *mode = 21;
  } else if (t == "Lock Horizontal At first point") {
    *mode = 22;
  } else if (t == "Lock Vertical At X Value") {
    // convTextToNumber reports success as a nonzero status, so zero means the text was refused.
    int status = 0;
    double v = convTextToNumber(textOf(d_, "XVal"), status);
    if (!status || !std::isfinite(v)) {
      errPostMessage("Syntax error on X Lock Value.", ErrSeverity::Refusal);
      return false;
    }
    *mode = 24;
    *x = v;
  } else {
    // Reached for any title not matched above, so a new lock button needs its own test before this
    // branch.
    int status = 0;
    double v = convTextToNumber(textOf(d_, "YVal"), status);
    if (!status || !std::isfinite(v)) {
      errPostMessage("Syntax error on Y Lock Value.", ErrSeverity::Refusal);
      return false;
    }
    *mode = 25;
    *y = v;
  }
  return true;
}

std::string pnlMeasureSettingsForm::precisionChoice() const { return chosenTitle(d_, "Precision"); }

// Snap 0 selects the button that snapChoice() reads back as 0, and any other value selects the
// data point button.
void pnlMeasureSettingsForm::show(int snap, const std::string& precision, int lockMode, double x, double y) {
  choose(d_, "SnapContainer", snap ? "snapDataPoint" : "snapAll");
  const char* lock = lockMode == 21   ? "LockX"
                     : lockMode == 22 ? "LockY"
                     : lockMode == 23 ? "LockXY"
                     : lockMode == 24 ? "LockXVal"
                     : lockMode == 25 ? "LockYVal"
                                      : nullptr;
  // A mode outside 21 to 25 leaves the lock buttons as they are.
  if (lock) choose(d_, "LockContainer", lock);
  // Only the first character counts, and it is also the button's name: "4" selects the button
  // named 4. Empty text or another first character keeps the current choice.
  if (!precision.empty() && precision[0] >= '1' && precision[0] <= '6')
    choose(d_, "Precision", std::string(1, precision[0]));
  setText(d_, "XVal", numberText(x));
  setText(d_, "YVal", numberText(y));
}

// ---- the pane's dialog ----

pnlMeasureConfig::pnlMeasureConfig(const std::string& resourceName, XYPlot* pane) : pane_(pane) {
  dialog_ = kit::Dialog::load("panel.vr", resourceName);
  dialog_->setData(this);
  // The form works on the widgets of this dialog, so the dialog has to be loaded first.
  form_ = std::make_unique<pnlMeasureSettingsForm>(*dialog_);
  wireButtons(*dialog_, [this] { apply(); });
  onChoice(*dialog_, "SnapContainer", [this] { applySnap(); });
  onChoice(*dialog_, "LockContainer", [this] { applyLock(); });
  onChoice(*dialog_, "Precision", [this] { applyPrecision(); });
  // Made when first needed: it shows what the pane has (a plan may have set it).
  if (pane_) {
    const pnlMeasure& m = pane_->measure();
    form_->show(m.snap(), m.precision(), m.lockMode(), m.lockX(), m.lockY());
    dialog_->setTitle(pane_->title().text());
    subscribeTo(pane_, pnlTitleChanged);
  }
}

pnlMeasureConfig::~pnlMeasureConfig() { subscriberDestroy(); }

// A null pane, or the one already attached, keeps the current pane and subscription; the dialog is
// still opened or raised. For a new pane the title subscription moves along, so later title
// changes come from the right one.
void pnlMeasureConfig::attach(XYPlot* pane) {
  if (pane && pane != pane_) {
    if (pane_) unsubscribe(pane_);
    pane_ = pane;
    subscribeTo(pane_, pnlTitleChanged);
  }
  if (pane_) dialog_->setTitle(pane_->title().text());
  if (dialog_->isOpen())
    dialog_->raise();
  else
    dialog_->open();
}

// Shows values the caller has already stored in the measure; it does not store them itself.
// setSnapMode gets the opposite sense: snap 1 passes 0, snap 0 passes 1.
void pnlMeasureConfig::setValues(int snap, const std::string& precision, int lockMode, double x, double y) {
  if (pane_) pane_->setSnapMode(snap ? 0 : 1);
  form_->show(snap, precision, lockMode, x, y);
}

void pnlMeasureConfig::applySnap() {
  if (pane_) pane_->measure().setSnap(form_->snapChoice());
}

// When lockChoice() refuses the typed value, the pane keeps its present lock. Modes 24 and 25
// carry a coordinate and go through setLock; the others need the mode alone.
void pnlMeasureConfig::applyLock() {
  int mode = 23;
  double x = 0, y = 0;
  if (pane_ && form_->lockChoice(&mode, &x, &y)) {
    if (mode == 24 || mode == 25)
      pane_->measure().setLock(mode, x, y);
    else
      pane_->measure().setLockMode(mode);
  }
}

// Empty means no button is chosen, and the pane then keeps its precision.
void pnlMeasureConfig::applyPrecision() {
  std::string p = form_->precisionChoice();
  if (pane_ && !p.empty()) pane_->measure().setPrecision(p);
}

// The three steps are independent: a refused lock value does not hold back snap or precision.
void pnlMeasureConfig::apply() {
  applySnap();
  applyLock();
  applyPrecision();
  if (pane_) pane_->redraw(0);
}

void pnlMeasureConfig::notify(Subscriber* publisher, int bits) {
  if (publisher != pane_) return;
  // Must come before the title test, which would otherwise use a pane that is going away. Clearing
  // pane_ turns the later apply calls into no-ops.
  if (bits & kPublisherGone) {
    pane_ = nullptr;
    return;
  }
  if (bits & pnlTitleChanged) dialog_->setTitle(pane_->title().text());
}

// ---- the shared dialogs ----

namespace {

// The list is borrowed, the dialogs are owned. Members are destroyed in reverse order, so form
// goes before the prefs dialog it works on.
struct Shared {
  pnlPaneList* list = nullptr;
  std::unique_ptr<kit::Dialog> prefs, labels;
  std::unique_ptr<pnlMeasureSettingsForm> form;
};

Shared& S() {
  static Shared s;
  return s;
}

// Visits indexes 1 to paneCount() - 1, skipping those without a plot: a count of 3 tries 1 and 2.
// Without a recorded list it does nothing.
template <typename F>
void eachPlot(F f) {
  pnlPaneList* l = S().list;
  if (!l) return;
  for (int i = 1; i < l->paneCount(); ++i)
    if (XYPlot* p = l->plotAt(i)) f(p);
}

// The form is read once, before the loop, so a bad lock value posts one message rather than one
// per pane.
void applyAllPrefs() {
  Shared& s = S();
  if (!s.list || !s.form) return;
  int mode = 23;
  double x = 0, y = 0;
  bool lockOk = s.form->lockChoice(&mode, &x, &y);
  int snap = s.form->snapChoice();
  std::string precision = s.form->precisionChoice();
  eachPlot([&](XYPlot* p) {
    pnlMeasure& m = p->measure();
    // With no usable lock value, mode, x and y are reloaded from each pane in turn, so every pane
    // gets its own lock back.
    if (!lockOk) {
      mode = m.lockMode();
      x = m.lockX();
      y = m.lockY();
    }
    m.applyPrefs(snap, mode, x, y, precision.empty() ? m.precision() : precision);
  });
}

// Position is the index into flags: entry 7, DisplaySlope, stands for flags[7]. Keep the order in
// step with the flag constants; a name too few would compile and leave a null entry.
const std::array<const char*, pnlMeasFlagCount> kFlagItems = {
    "DisplayTitle",  "DisplayStartX", "DisplayStartY", "DisplayEndX",       "DisplayEndY",
    "DisplayDeltaX", "DisplayDeltaY", "DisplaySlope",  "DisplayDerivative", "DisplayHide"};
// Indexes labels in the same way, in the order of the first nine flag items; DisplayHide has no
// text.
const std::array<const char*, pnlMeasLabelCount> kLabelItems = {"LabelTitle",  "LabelStartX", "LabelStartY",
                                                                "LabelEndX",   "LabelEndY",   "LabelDeltaX",
                                                                "LabelDeltaY", "LabelSlope",  "LabelDerivative"};

void showLabelDefaults(const kit::Dialog& d) {
  const pnlMeasureDisplay& def = pnlMeasureLabelDefaults();
  for (int i = 0; i < pnlMeasLabelCount; ++i) setText(d, kLabelItems[size_t(i)], def.labels[size_t(i)]);
  for (int i = 0; i < pnlMeasFlagCount; ++i)
    if (auto* c = dynamic_cast<kit::CheckItem*>(kit::findItemByName(&d, kFlagItems[size_t(i)])))
      c->setChecked(def.flags[size_t(i)] != 0);
  // Orientation buttons are named "Display" plus the orientation's title.
  choose(d, "DisplayOrientation", std::string("Display") + pnlMeasureOrientTitle(def.orientation));
  choose(d, "DisplayTransparency", def.transparency ? "Transparent" : "Opaque");
}

void applyLabels() {
  pnlMeasureDisplay d = pnlMeasureLabelDialogDisplay();
  eachPlot([&](XYPlot* p) { p->measure().applyLabelSettings(d); });
}

}  // namespace

// Returns null until the kit application has started; a later call then builds the dialog and its
// form together.
kit::Dialog* pnlMeasurePrefsDialog() {
  Shared& s = S();
  if (!s.prefs && kit::App::started()) {
    s.prefs = kit::Dialog::load("panel.vr", "MeasurePrefsConfirm");
    s.form = std::make_unique<pnlMeasureSettingsForm>(*s.prefs);
    wireButtons(*s.prefs, [] {
      applyAllPrefs();
      eachPlot([](XYPlot* p) { p->redraw(0); });
    });
    // A changed choice applies to the panes here without the redraw that OK and Apply request.
    for (const char* c : {"SnapContainer", "LockContainer", "Precision"})
      onChoice(*s.prefs, c, [] { applyAllPrefs(); });
  }
  return s.prefs.get();
}

kit::Dialog* pnlMeasureLabelDialog() {
  Shared& s = S();
  if (!s.labels && kit::App::started()) {
    s.labels = kit::Dialog::load("panel.vr", "MeasureLabelConfirm");
    showLabelDefaults(*s.labels);
    kit::Dialog* d = s.labels.get();
    // wireButtons() gives OK and Apply the same action, but here OK also changes the defaults, so
    // the buttons are wired separately.
    auto wire = [d](const char* name, std::function<void()> f) {
      if (auto* b = dynamic_cast<kit::Button*>(kit::findItemByName(d, name)))
        b->setHandler([f = std::move(f)](kit::Button&) { f(); });
    };
    wire("Apply", [] { applyLabels(); });
    wire("OK", [d] {
      applyLabels();
      // The defaults are replaced before the preferences are written and saved. Apply changes the
      // panes only.
      pnlMeasureLabelDefaults() = pnlMeasureLabelDialogDisplay();
      pnlMeasureWriteLabelPrefs();
      prefSave();
      d->close();
    });
    wire("Cancel", [d] { d->close(); });
  }
  return s.labels.get();
}

// Starts from the defaults, which are returned whole when the dialog has not been made; a check
// box that is not found keeps its default flag. Texts are always taken from the dialog, so an
// emptied field gives an empty label.
pnlMeasureDisplay pnlMeasureLabelDialogDisplay() {
  pnlMeasureDisplay out = pnlMeasureLabelDefaults();
  kit::Dialog* d = S().labels.get();
  if (!d) return out;
  for (int i = 0; i < pnlMeasLabelCount; ++i) out.labels[size_t(i)] = textOf(*d, kLabelItems[size_t(i)]);
  for (int i = 0; i < pnlMeasFlagCount; ++i)
    if (auto* c = dynamic_cast<kit::CheckItem*>(kit::findItemByName(d, kFlagItems[size_t(i)])))
      out.flags[size_t(i)] = c->checked() ? 1 : 0;
  out.orientation = pnlMeasureOrientFromTitle(chosenTitle(*d, "DisplayOrientation"));
  out.transparency = chosenTitle(*d, "DisplayTransparency") == "Transparent" ? 1 : 0;
  return out;
}

void pnlMeasureOpenPrefsDialog(pnlPaneList* list) {
  // Recorded even if no dialog can be made yet. The shared dialogs act on whichever list was
  // opened last.
  S().list = list;
  if (kit::Dialog* d = pnlMeasurePrefsDialog()) {
    if (d->isOpen())
      d->raise();
    else
      d->open();
  }
}

void pnlMeasureOpenLabelDialog(pnlPaneList* list) {
  S().list = list;
  if (kit::Dialog* d = pnlMeasureLabelDialog()) {
    if (d->isOpen())
      d->raise();
    else
      d->open();
  }
}

// Another list's dialogs are left alone: the pointer is cleared only if it is this one.
void pnlMeasureForgetPaneList(const pnlPaneList* list) {
  Shared& s = S();
  if (s.list == list) s.list = nullptr;
  // With the last pane list the shared dialogs go too, while the kit still runs (not
  // among the static objects destroyed after it).
  if (pnlPaneList::liveCount() <= 1) {
    // The form goes first because it works on the prefs dialog. Reset pointers also let a later
    // open build the dialogs afresh.
    s.form.reset();
    s.prefs.reset();
    s.labels.reset();
  }
}
