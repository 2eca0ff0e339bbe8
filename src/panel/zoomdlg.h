// The zoom and pan parameter dialogs ("SetZoom" and "SetPan" of "panel.vr"): exact ranges or
// pan amounts for the X, left Y (Y1) and right Y (Y2) axes, each number with a unit chooser
// that scales it by an engineering letter. Every plot owns one of each for itself; the pane
// list owns one zoom dialog without a pane for all selected panes.
//
// OK applies and closes, Apply applies and stays open, Cancel closes. A row whose label or
// unit is not given is hidden and takes no part. A number that does not read refuses the
// whole apply with a message and changes nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "brdcast/subscriber.h"
#include "panel/pnlnode.h"

namespace kit {
class Dialog;
class Item;
class TextItem;
class ChoiceItem;
}  // namespace kit

class XYPlot;
class pnlPaneList;

// A number scaled by a unit letter: m u n p f k x g t (exactly those, lower case); any other
// text leaves it unchanged.
double gconfirmScaleSuffix(const std::string& suffix, double value);

// What the zoom and pan dialogs share: the dialog loaded by name, the label and unit texts
// of the three rows, and the pane's title as the dialog's title (following its changes).
class GConfirmDialog : public Subscriber {
 public:
  GConfirmDialog(const std::string& dialogName, XYPlot* pane);
  ~GConfirmDialog() override;

  kit::Dialog& dialog() const { return *dialog_; }
  XYPlot* pane() const { return pane_; }
  // A given pane replaces the stored one; its title becomes the dialog's; then the dialog
  // opens, or is raised when open.
  void setTitleFromPanel(XYPlot* pane);
  void notify(Subscriber* publisher, int bits) override;
  // Each text is stored only when given; a row shows only with both.
  virtual void setXLabels(std::optional<std::string> label, std::optional<std::string> unit);
  virtual void setY1Labels(std::optional<std::string> label, std::optional<std::string> unit);
  virtual void setY2Labels(std::optional<std::string> label, std::optional<std::string> unit);
  // True when applied (a refusal is a queued message).
  virtual bool apply() { return true; }
  const std::optional<std::string>& xLabel() const { return labels_[0]; }
  const std::optional<std::string>& y1Label() const { return labels_[1]; }
  const std::optional<std::string>& y2Label() const { return labels_[2]; }

  // The hooks of the three buttons: OK applies and closes (when the apply took), Apply
  // applies, Cancel closes.
  void ok();
  void cancel();

 protected:
  void store(int row, std::optional<std::string> label, std::optional<std::string> unit);
  bool rowGiven(int row) const { return labels_[row] && units_[row]; }
  kit::TextItem* text(const std::string& name) const;
  kit::ChoiceItem* choice(const std::string& name) const;
  // Shows or hides the named items; choosers are also enabled or disabled.
  void showRow(bool on, std::initializer_list<const char*> items) const;
  // The entry as a number scaled by its chooser; nothing (and a queued message) when it
  // does not read.
  std::optional<double> number(const char* entry, const char* unit) const;
  void setNumber(const char* entry, const char* unit, double v) const;

 private:
  void retitle();
  XYPlot* pane_ = nullptr;
  std::optional<std::string> labels_[3], units_[3];
  std::unique_ptr<kit::Dialog> dialog_;
};

class pnlZoomDialog : public GConfirmDialog {
 public:
  // `list`: the pane list whose selected panes a dialog without a pane zooms.
  pnlZoomDialog(XYPlot* pane, pnlPaneList* list = nullptr);
  void setXLabels(std::optional<std::string> label, std::optional<std::string> unit) override;
  void setY1Labels(std::optional<std::string> label, std::optional<std::string> unit) override;
  void setY2Labels(std::optional<std::string> label, std::optional<std::string> unit) override;
  // The entries of a row (data values; the choosers go back to no unit).
  void setXRange(double lo, double hi) const { setRow("X", lo, hi); }
  void setY1Range(double lo, double hi) const { setRow("Y1", lo, hi); }
  void setY2Range(double lo, double hi) const { setRow("Y2", lo, hi); }
  // Opens it (title "Zoom selected panels", then the pane's title when there is one).
  void open(XYPlot* pane, bool stacked, pnlNode* stackedNode);
  bool apply() override;
  bool stacked() const { return stacked_; }
  pnlNode* stackedNode() const { return node_.get(); }

 private:
  void setRow(const std::string& row, double lo, double hi) const;
  pnlPaneList* list_;
  bool stacked_ = false;
  pnlNodeRef node_;  // held: the curve may go while the dialog is open
};

class SetPanDialog : public GConfirmDialog {
 public:
  explicit SetPanDialog(XYPlot* pane);
  void setXLabels(std::optional<std::string> label, std::optional<std::string> unit) override;
  void setY1Labels(std::optional<std::string> label, std::optional<std::string> unit) override;
  void setY2Labels(std::optional<std::string> label, std::optional<std::string> unit) override;
  void open(XYPlot* pane, pnlNode* stackedNode);
  bool apply() override;
  pnlNode* stackedNode() const { return node_.get(); }

 private:
  pnlNodeRef node_;
};
