// The sweep chooser of a plot: one row per analysis whose curves the pane shows, labelled
// "D<design>:A<analysis>", with one cell per sweep. The selected cells are the sweeps the
// pane draws: the chooser writes them into the pane's analysis selections and, on OK or
// Apply, broadcasts pnlSweepsChosen once so the plot redraws. The label cell of a row
// toggles the whole row. The dialog's title is "Sweep Filter: " and the pane's title.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "brdcast/subscriber.h"

class XYPlot;
class pnlAnalysisSel;
class SweepChooserDialog;
namespace kit {
class Dialog;
class ListView;
}  // namespace kit

constexpr int pnlSweepsChosen = 0x10000000;
constexpr int pnlSweepChooserChanged = 0x20000000;

class SweepChooser : public Subscriber {
 public:
  using Cell = std::pair<int, int>;  // row, column (0: the label, c: sweep c - 1)

  explicit SweepChooser(XYPlot* pane);
  ~SweepChooser() override;

  // Binds the chooser to the pane (when given), titles it "Sweep Filter: " and the title,
  // and opens its dialog (raised when open already; none without a running kit).
  void setPane(XYPlot* pane);
  // The plot's "SweepFilter" command: closes an open dialog, else setPane.
  void toggle(XYPlot* pane);
  // The dialog, once made.
  SweepChooserDialog* dialog() const { return dialog_.get(); }
  const std::string& title() const { return title_; }

  void addAnalysis(pnlAnalysisSel* sel);
  void removeAnalysis(pnlAnalysisSel* sel);
  // The row built again for the selection's sweep count, the shown sweeps checked; the
  // sweep count (0 without a row).
  int refreshAnalysis(pnlAnalysisSel* sel);
  // 1-based row of the selection, 0 when none.
  int rowOf(const pnlAnalysisSel* sel) const;

  int rowCount() const { return static_cast<int>(rows_.size()); }
  // Columns of a row: the label and one per sweep.
  int columnCount(int row) const;
  std::string cellText(int row, int column) const;
  bool isSelected(int row, int column) const { return selection_.count({row, column}) != 0; }
  const std::set<Cell>& selection() const { return selection_; }

  // Every sweep of the row shown; the label cell shows them all or hides them all.
  bool rowFull(int row) const;
  void toggleRow(int row);
  // One sweep cell (column >= 1) shown or hidden.
  void setCell(int row, int column, bool on);
  // The view's selection became `cells` (the user clicked): the sweeps follow.
  void selectionChanged(const std::set<Cell>& cells);
  // OK broadcasts and closes, Apply broadcasts and stays; each broadcasts exactly once.
  void ok();
  void apply();
  bool open() const { return open_; }
  void close();

  void notify(Subscriber* publisher, int bits) override;

 private:
  void check(int row, int column);
  void uncheck(int row, int column);  // column -1: the whole row
  void fillRow(int row);
  void shiftRowsAfter(int row, int by);

  XYPlot* pane_;
  std::string title_;
  std::vector<pnlAnalysisSel*> rows_;
  std::set<Cell> selection_;
  bool open_ = false;
  std::unique_ptr<SweepChooserDialog> dialog_;
  // The dialog shows the rows and cells as they are now.
  void changedRows();
};

// The dialog "SweepChooserDialog" of "panel.vr" over a chooser: its list "SweepView" shows a
// row per analysis, a cell per sweep, the selected cells the shown sweeps. OK applies and
// closes, Apply applies and stays, Cancel closes.
class SweepChooserDialog {
 public:
  explicit SweepChooserDialog(SweepChooser& chooser);
  ~SweepChooserDialog();
  SweepChooserDialog(const SweepChooserDialog&) = delete;
  SweepChooserDialog& operator=(const SweepChooserDialog&) = delete;

  void open();
  void close();
  bool isOpen() const;
  // Texts, column widths, title and selection from the chooser.
  void reload();
  kit::Dialog& window() { return *dialog_; }
  kit::ListView* view() const { return view_; }

 private:
  void viewSelected();
  // The view's selection from the chooser's.
  void select();
  SweepChooser& chooser_;
  std::unique_ptr<kit::Dialog> dialog_;
  kit::ListView* view_ = nullptr;
  std::vector<int> widths_;  // each column's width as laid out
  bool syncing_ = false;
};
