// The legend of a plot: a row of columns naming its curves, one row per curve under a title
// band. Seven columns: "Design", "Type", "File" (shown only when the curves come from more
// than one file, without the directories they share), "Wave", "Symbol" (a sample of the
// curve's line and symbol) and two measure columns that stay hidden. A press on a row selects
// its curve (Select, Adjust, Extend); a column drags the selected curves.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "drag/dnd.h"
#include "drag/dragimages.h"
#include "kit/geometry.h"
#include "kit/port.h"
#include "panel/handle.h"

class pnlCurve;
class pnlCurveList;
class pnlTextMetrics;
class pnlLegend;
class pnlPane;

enum pnlLegendShowMode { pnlShowAlways = 0, pnlShowWhenNotEmpty = 1, pnlHideAlways = 2 };

// A column is a drag source (kind 13) of the selected curves: its payload's first row holds
// the pane, each further one a selected curve's dependent data node, -1 (the whole curve)
// and its independent data node.
class pnlLegendColumn : public pnlDragSource {
 public:
  pnlLegendColumn(pnlLegend* legend, std::string title);
  ~pnlLegendColumn() override;
  pnlLegendColumn(const pnlLegendColumn&) = delete;
  pnlLegendColumn& operator=(const pnlLegendColumn&) = delete;

  const std::string& title() const { return title_; }
  int rowCount() const { return static_cast<int>(rows_.size()); }
  pnlCurve* row(int i) const { return i >= 0 && i < rowCount() ? rows_[size_t(i)] : nullptr; }
  void addCurve(pnlCurve* c);
  void removeCurve(const pnlCurve* c);
  void removeAll();

  int showMode() const { return mode_; }
  void showAlways();
  void showWhenNotEmpty();
  void hideAlways();
  bool shown() const { return shown_; }
  void setShown(bool on) { shown_ = on; }
  bool nothingToShow() const { return nothing_; }
  // Shown by its mode: always, or while there is something to show.
  bool shownByMode() const { return mode_ == pnlShowAlways || (mode_ == pnlShowWhenNotEmpty && !nothing_); }

  virtual std::string rowText(int i) const;
  // The natural size in the legend's text metrics.
  virtual kit::Size naturalSize(const pnlTextMetrics& m) const;
  const kit::Rect& rect() const { return rect_; }
  void setRect(const kit::Rect& r) { rect_ = r; }
  // The band of row i (-1: the title band) in the column's rectangle; never zero high.
  kit::Rect band(int i) const;
  // The row whose band holds y; -1 for none (the title band included).
  int rowAt(int y) const;
  void draw(kit::Port& port, kit::Color fg, kit::Color bg, bool printing, bool colour) const;

  // Selection by a row: "Select", "Adjust" or "Extend"; false when no row is under y.
  bool select(const std::string& binding, int y);
  // The drag of the selected curves: the image text ("many" for several), or empty with the
  // refusal queued when no curve is selected.
  std::string dragText() const;

  // The legend's rectangle on the screen less its title band.
  kit::Rect bounds() const override;
  const kit::Image* dragImage(unsigned) const override { return image_ ? image_->drag() : nullptr; }
  const kit::Image* acceptImage(unsigned) const override { return image_ ? image_->drag() : nullptr; }
  const kit::Image* rejectImage(unsigned) const override { return image_ ? image_->drag() : nullptr; }
  bool beginDrag() override;
  void endDrag() override { image_.reset(); }
  void afterDrop() override { payload_.reset(); }
  const drag::DragPayload* payload() override;
  // Registers with the drag manager while shown.
  void attach();
  void detach() { removeFromManager(); }

 protected:
  virtual void contentChanged() {}
  virtual void drawRow(kit::Port& port, int i, const kit::Rect& band, kit::Color colour, bool printing) const;
  // The row's colour: its curve's, the foreground in place of the background or when
  // printing without colour.
  kit::Color rowColour(int i, kit::Color fg, kit::Color bg, bool printing, bool colour) const;
  void setNothingToShow(bool on) { nothing_ = on; }

  pnlLegend* legend_;
  std::string title_;
  std::vector<pnlCurve*> rows_;
  int mode_ = pnlShowAlways;
  bool nothing_ = true;
  bool shown_ = true;
  kit::Rect rect_;
  std::unique_ptr<drag::TextImage> image_;
  std::unique_ptr<drag::DragPayload> payload_;
};

class pnlLegendDesignColumn : public pnlLegendColumn {
 public:
  explicit pnlLegendDesignColumn(pnlLegend* l) : pnlLegendColumn(l, "Design") {}
  std::string rowText(int i) const override;
};
class pnlLegendAnalysisColumn : public pnlLegendColumn {
 public:
  explicit pnlLegendAnalysisColumn(pnlLegend* l) : pnlLegendColumn(l, "Type") {}
  std::string rowText(int i) const override;
  // The Type text of a design's file kind.
  static const char* kindText(int kind);
};
class pnlLegendSourceColumn : public pnlLegendColumn {
 public:
  explicit pnlLegendSourceColumn(pnlLegend* l);
  std::string rowText(int i) const override;
  int commonPrefix() const { return prefix_; }
  // The length of the longest leading part of the first path, ending just after a '/', that
  // every other non-empty path shares.
  static int commonPrefixOf(const std::vector<std::string>& paths);

 protected:
  void contentChanged() override;

 private:
  int prefix_ = 0;
};
class pnlLegendNodeColumn : public pnlLegendColumn {
 public:
  explicit pnlLegendNodeColumn(pnlLegend* l) : pnlLegendColumn(l, "Wave") {}
  std::string rowText(int i) const override;
};
class pnlLegendSymbolColumn : public pnlLegendColumn {
 public:
  explicit pnlLegendSymbolColumn(pnlLegend* l) : pnlLegendColumn(l, "Symbol") {}

 protected:
  void drawRow(kit::Port& port, int i, const kit::Rect& band, kit::Color colour, bool printing) const override;
};
class pnlLegendMeasureColumn : public pnlLegendColumn {
 public:
  pnlLegendMeasureColumn(pnlLegend* l, std::string title);
  std::string rowText(int i) const override;
  // Value i of every row becomes min + (max - min) * f of the row's node.
  void setMeasureFraction(double f);

 protected:
  virtual bool independent() const = 0;
  std::vector<double> values_;
};
class pnlLegendYMeasureColumn : public pnlLegendMeasureColumn {
 public:
  explicit pnlLegendYMeasureColumn(pnlLegend* l) : pnlLegendMeasureColumn(l, "Y Measure") {}

 protected:
  bool independent() const override { return false; }
};
class pnlLegendXMeasureColumn : public pnlLegendMeasureColumn {
 public:
  explicit pnlLegendXMeasureColumn(pnlLegend* l) : pnlLegendMeasureColumn(l, "X Measure") {}

 protected:
  bool independent() const override { return true; }
};

class pnlLegend {
 public:
  enum Column { Design, Analysis, Source, Node, Symbol, YMeasure, XMeasure, kColumns };

  // `selection`: the plot's curve list, where the rows select curves.
  pnlLegend(pnlCurveList* selection, const pnlTextMetrics* metrics);
  ~pnlLegend();
  pnlLegend(const pnlLegend&) = delete;
  pnlLegend& operator=(const pnlLegend&) = delete;

  pnlLegendColumn& column(Column c) { return *columns_[c]; }
  const pnlLegendColumn& column(Column c) const { return *columns_[c]; }
  int curveCount() const { return static_cast<int>(curves_.size()); }
  void addCurve(pnlCurve* c);
  void removeCurve(const pnlCurve* c);
  void removeAll();

  bool shown() const { return shown_; }
  // Shows the columns their modes show (not the design, type, file and measures while
  // printing short), or hides every column.
  void open();
  void close();
  void preparePrint(bool printing, bool full, bool colour);
  bool printing() const { return printing_; }

  kit::Size naturalSize() const;
  // Columns at their natural widths from the left, the rest of the width spread as gaps.
  void arrange(const kit::Rect& r);
  const kit::Rect& rect() const { return rect_; }
  void draw(kit::Port& port, kit::Color fg, kit::Color bg) const;
  // A press at p (the legend's coordinates): the column under it selects by its row.
  bool press(const std::string& binding, kit::Point p);

  pnlCurveList* selection() const { return selection_; }
  // The pane the legend belongs to (its drags carry it).
  void setPane(pnlPane* p) { pane_ = p; }
  pnlPane* pane() const { return pane_; }
  const pnlTextMetrics& metrics() const { return *metrics_; }
  void setMetrics(const pnlTextMetrics* m) { metrics_ = m; }

 private:
  pnlCurveList* selection_;
  pnlPane* pane_ = nullptr;
  const pnlTextMetrics* metrics_;
  std::vector<pnlCurve*> curves_;
  std::array<std::unique_ptr<pnlLegendColumn>, kColumns> columns_;
  bool shown_ = true, printing_ = false, full_ = true, colour_ = true;
  kit::Rect rect_;
};
