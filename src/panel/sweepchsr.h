// The sweep chooser of a plot: one row per analysis whose curves the pane shows, labelled
// "D<design>:A<analysis>", with one cell per sweep. The selected cells are the sweeps the
// pane draws: the chooser writes them into the pane's analysis selections and, on OK or
// Apply, broadcasts pnlSweepsChosen once so the plot redraws. The label cell of a row
// toggles the whole row. The dialog's title is "Sweep Filter: " and the pane's title.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "brdcast/subscriber.h"

class XYPlot;
class pnlAnalysisSel;

constexpr int pnlSweepsChosen = 0x10000000;
constexpr int pnlSweepChooserChanged = 0x20000000;

class SweepChooser : public Subscriber {
 public:
  using Cell = std::pair<int, int>;  // row, column (0: the label, c: sweep c - 1)

  explicit SweepChooser(XYPlot* pane);
  ~SweepChooser() override;

  // Binds the chooser to the pane (when given) and titles it "Sweep Filter: " and the title.
  void setPane(XYPlot* pane);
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

  // The view's selection became `cells` (the user clicked): the sweeps follow.
  void selectionChanged(const std::set<Cell>& cells);
  // OK broadcasts and closes, Apply broadcasts and stays; each broadcasts exactly once.
  void ok();
  void apply();
  bool open() const { return open_; }
  void close() { open_ = false; }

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
};
