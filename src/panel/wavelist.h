// The wave list of a plot's short legend: one row per curve in its colour, and while a curve
// row is expanded (a double click on a sweep family) one row per sweep under it. Selecting
// rows selects those curves, or single sweeps of them; a drag carries the pane and the data
// nodes of the selected curves.
//
// The rows are a view over the curve cells, never a copied list: expanding a curve of a
// thousand sweeps builds its sweep cells once and only shifts the row numbers after it.
//
// The drag (kind 14) carries rows: the first holds the pane, each further one a selected
// row's dependent data node, its sweep (-1 for a whole curve) and its independent data node.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "panel/handle.h"

class XYPlot;
class gdmNode;
class pnlTextMetrics;

class WaveList : public pnlTextDragSource {
 public:
  explicit WaveList(XYPlot* pane);
  ~WaveList() override;
  WaveList(const WaveList&) = delete;
  WaveList& operator=(const WaveList&) = delete;

  XYPlot* pane() const { return pane_; }
  // Inserts a row for the curve at curve row `position` (-1: the end) unless it is listed.
  void addCurve(pnlCurve* c, int position = -1);
  // Removes the curve's row and its sweep rows.
  void removeCurve(const pnlCurve* c);
  void clear();
  // The curve's sweep count changed: its sweep rows are built again (kept expanded).
  void updateCurve(const pnlCurve* c);
  int curveCount() const { return static_cast<int>(entries_.size()); }

  // ---- rows ----
  int rowCount() const { return rows_; }
  // The cell of a row (the curve cell or one of its sweep cells); null outside.
  pnlCurveCell* cellAt(int row) const;
  bool isSweepRow(int row) const;
  bool expanded(const pnlCurve* c) const;
  // A double click on a row: a curve row of a sweep family is expanded or collapsed.
  // True when the rows changed.
  bool doubleClick(int row);

  // The selected rows, in selection order; the cells' curves and sweeps follow them (set
  // as the selection changes, not as rows are drawn).
  void setSelection(const std::vector<int>& rows);
  // A press on a row by the mouse binding: "Select" selects only it, "Adjust" toggles it,
  // "Extend" adds it. The first selected row's curve announces the change. False outside.
  bool press(const std::string& binding, int row);
  bool isSelectedRow(int row) const;
  const std::vector<int>& selection() const { return selected_; }
  // The drag's data nodes: the dependent node of each selected row's curve, in selection order.
  std::vector<gdmNode*> payloadNodes() const;

  // Column 0: the widest cell's text + 30 (at least 30).
  int columnWidth() const { return width_; }
  // The width the plot gives the short legend: the column plus the two insets, between 6
  // and 22 typical character widths.
  int preferredWidth(int charWidth, int insets = 4) const;
  void setMetrics(const pnlTextMetrics* m);

  void draw(kit::Port& port, const kit::Rect& r, const kit::Font& font, int lineHeight, int firstRow = 0);

  // ---- the drag of the selected rows ----
  kit::Rect bounds() const override;
  // Nothing to drag without a selected row; the image names the row, or "Multiple".
  bool beginDrag() override;
  void afterDrop() override;
  const drag::DragPayload* payload() override;
  const std::string& imageText() const { return imageText_; }
  // Registers with the drag manager while the pane is on screen.
  void attach();
  void detach() { removeFromManager(); }

 private:
  struct Entry {
    std::unique_ptr<pnlCurveCell> cell;
    bool expanded = false;
  };
  int find(const pnlCurve* c) const;
  int cellWidth(const pnlCurveCell& c) const;
  void recount();
  void rewiden();
  // Entry index and the sweep (-1: the curve row) of a row.
  bool locate(int row, int* entry, int* sweep) const;
  // The selection as (curve, sweep) pairs, and the rows they are on after a change of rows;
  // cells no longer shown are unselected.
  std::vector<std::pair<pnlCurve*, int>> selectedCells() const;
  void reselect(const std::vector<std::pair<pnlCurve*, int>>& cells);

  XYPlot* pane_;
  const pnlTextMetrics* metrics_ = nullptr;
  std::vector<Entry> entries_;
  std::vector<int> firstRow_;  // the row of each entry's curve row
  int rows_ = 0;
  int width_ = 30;
  std::vector<int> selected_;
  std::unique_ptr<drag::DragPayload> payload_;
  std::string imageText_;
};
