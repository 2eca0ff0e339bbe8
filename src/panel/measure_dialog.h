// The measure settings dialogs of "panel.vr":
// - "SetMeasPrefs", one per pane (pnlMeasureConfig): snapping, lock mode with its values and
//   precision for that pane; titled after the pane and following its title;
// - "MeasurePrefsConfirm", shared: the same choices for every pane of the pane list at once;
// - "MeasureLabelConfirm", shared: which lines a box shows, their label texts, the box's
//   corner and transparency. Apply changes the selected measurements of every pane; OK
//   also makes them the defaults of new measurements and stores them as preferences.
// OK applies and closes, Apply applies and stays open, Cancel closes. A choice changed in
// the settings dialogs applies at once. The button titles are what the choices read:
// "All Values" snaps to all curves, any other snap title to data points; "All Angle" 23,
// "Lock Vertical At first point" 21, "Lock Horizontal At first point" 22, "Lock Vertical
// At X Value" 24 (with "XVal"), any other lock title 25 (with "YVal").
#pragma once

#include <memory>
#include <string>

#include "brdcast/subscriber.h"
#include "panel/measure.h"

namespace kit {
class Dialog;
class Window;
}  // namespace kit

class XYPlot;
class pnlPaneList;

// What a settings dialog shows; read from its items.
struct pnlMeasureSettings {
  int snap = 1;
  int lockMode = 23;
  double x = 0, y = 0;
  std::string precision = "2";
};

// The items of a settings dialog ("SetMeasPrefs" or "MeasurePrefsConfirm").
class pnlMeasureSettingsForm {
 public:
  explicit pnlMeasureSettingsForm(kit::Dialog& d) : d_(d) {}
  // The snap flag of the chosen snap button.
  int snapChoice() const;
  // The lock mode and values of the chosen lock button; false (and the syntax message
  // queued) when its value does not read.
  bool lockChoice(int* mode, double* x, double* y) const;
  // The chosen precision button's title ("" when none is chosen).
  std::string precisionChoice() const;
  void show(int snap, const std::string& precision, int lockMode, double x, double y);

 private:
  kit::Dialog& d_;
};

class pnlMeasureConfig : public Subscriber {
 public:
  pnlMeasureConfig(const std::string& resourceName, XYPlot* pane);
  ~pnlMeasureConfig() override;

  // Binds to the pane (when given), takes its title and opens or raises the dialog.
  void attach(XYPlot* pane);
  void setValues(int snap, const std::string& precision, int lockMode, double x, double y);
  void apply();
  void notify(Subscriber* publisher, int bits) override;
  kit::Dialog* dialog() const { return dialog_.get(); }

 private:
  void applySnap();
  void applyLock();
  void applyPrecision();

  XYPlot* pane_;
  std::unique_ptr<kit::Dialog> dialog_;
  std::unique_ptr<pnlMeasureSettingsForm> form_;
};

// The shared dialogs act on this pane list (opened by the post commands).
void pnlMeasureOpenPrefsDialog(pnlPaneList* list);
void pnlMeasureOpenLabelDialog(pnlPaneList* list);
// The shared dialogs (made on first use; null without the kit), until the last pane list
// goes.
kit::Dialog* pnlMeasurePrefsDialog();
kit::Dialog* pnlMeasureLabelDialog();
// A pane list going away is no longer acted on; with the last one the shared dialogs go.
void pnlMeasureForgetPaneList(const pnlPaneList* list);
// What the label dialog shows.
pnlMeasureDisplay pnlMeasureLabelDialogDisplay();
