// The file reader's model: the file rows of the current design (one per data set, with
// its type and status), the kind rows of the chosen file, and the signal names of the
// chosen kind that pass the name filter and the hierarchy. A double click adds every
// selected name as a curve to every selected pane, against the x-axis node it holds.
// Scripts reach it through fruiSelect(n) and fruiGet(); a plan records fruiSelect(row).
//
// The model holds no widget: the dialog's view shows its lists and passes clicks in.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "design/design.h"
#include "frui/filter.h"
#include "frui/hierarchy.h"
#include "gdm/node.h"
#include "gdm/planwriter.h"

// "Transient", "AC", "DC", "FFT" or "Other", by the result file's suffix (else the measure
// file's).
std::string fruiAnalysisType(const std::string& resultPath, const std::string& measurePath);
// The failure text of a data-set status ("" for 8 and 0).
std::string fruiStatusText(const std::string& type, int status);

struct FruiNodeColumn {
  int kind = 0;
  int columnClass = 0;
  std::vector<gdmNodePtr> nodes;
  // The widest name in pixels, measured by the view on first show (-1: not yet).
  int widest = -1;
};

class FruiModel {
 public:
  // Adds one curve to every selected pane (journals one pnlAddCurve per pane).
  using AddCurve = std::function<void(gdmNode* dependent, gdmNode* independent)>;

  FruiModel();
  ~FruiModel();
  FruiModel(const FruiModel&) = delete;
  FruiModel& operator=(const FruiModel&) = delete;

  void setAddCurve(AddCurve f) { addCurve_ = std::move(f); }
  // Loads the values of the nodes about to be added, in one pass per file (gdmLoadNodes
  // unless replaced).
  using LoadNodes = std::function<int(const std::vector<gdmNode*>&)>;
  void setLoadNodes(LoadNodes f) { load_ = std::move(f); }
  // Called when the view must show the lists again.
  void setChanged(std::function<void()> f) { changed_ = std::move(f); }

  // The design shown (null: none). The record and the hierarchy stay the design's.
  void setDesign(DesignRecord* record, FruiHierarchy* hierarchy);
  DesignRecord* record() const { return record_; }
  FruiHierarchy* hierarchy() const { return hier_; }
  // The label of the design shown ("" when none, or set without a design).
  const std::string& designName() const { return designName_; }
  // Shows a design (null: none): its data rows, and its hierarchy read from the listing,
  // ".pa0" or ".pa", which its data sets get too (so names can be matched to circuit
  // numbers). The model owns the hierarchy it read.
  void showDesign(Design* design);

  // ---- file rows ----
  int fileCount() const;
  std::string fileRowText(int row) const;
  // "A<n>:", the row's analysis label as scripts name it.
  std::string filePrefix(int row) const;
  int selectedFile() const { return file_; }
  // Reads the row's files, lists its kinds and chooses one; -1 (or no such row) deselects
  // and empties the kind and node lists.
  void selectFile(int row);
  // The row of a data or measure file (compared exactly: two names that differ in case
  // are two files); -1 when none.
  int findFileRow(const std::string& path) const;
  // fruiSelect's rule: a number truncated toward zero; a row with no entry changes nothing.
  void selectFileByNumber(double n);
  // "A<row>" of the selected row, "" when none.
  std::string selectedText() const;

  // ---- kind rows ----
  const std::vector<FruiNodeColumn>& columns() const { return columns_; }
  int selectedColumn() const { return column_; }
  int currentKind() const { return kind_; }
  void selectColumn(int row);

  // ---- node list ----
  const std::vector<gdmNode*>& shownNodes() const { return shown_; }
  // Counts the refills of the shown list, so a view rebuilds its cells only when it changed.
  long listGeneration() const { return generation_; }
  // Refills the node list from the chosen column (after a filter or hierarchy change).
  void refill();
  // False, with the message, when the pattern is refused; the previous one stays.
  bool applyFilter(const std::string& text, std::string* error = nullptr);
  void resetFilter();
  const FruiFilter& filter() const { return filter_; }
  // A selection change of the node list with the event's click count: only the second
  // click of a sequence adds the selected names (in selection order), their values read
  // first in one batch.
  void nodeSelection(const std::vector<int>& selectedIndexes, int clickCount);
  // The shown nodes at these indexes, in that order (indexes outside are passed over).
  std::vector<gdmNodePtr> nodesAt(const std::vector<int>& indexes) const;

  // ---- x axis ----
  gdmNode* xAxis() const { return x_.get(); }
  std::string xAxisLabel() const;
  void setXAxis(gdmNode* node);  // null changes nothing
  void xAxisDefault();

  void writePlan(PlanWriter& w) const;

  // The one model the built-ins reach (the post window's file reader); null when none.
  static FruiModel* instance();

 private:
  void buildColumns();
  gdmNode* defaultX() const;
  // The x axis follows the file while it is the file's default (see refill).
  void followX();
  // The chosen file's data set changed (its node lists, a re-read) or went away.
  class Watch;
  friend class Watch;
  void watch(GdmDataSet* ds);
  void dataSetChanged(int bits);
  void update();

  DesignRecord* record_ = nullptr;
  std::unique_ptr<FruiHierarchy> ownHier_;
  FruiHierarchy* hier_ = nullptr;
  int file_ = -1;
  std::vector<FruiNodeColumn> columns_;
  int column_ = -1;
  int kind_ = -2;
  std::vector<gdmNode*> shown_;
  long generation_ = 0;
  FruiFilter filter_;
  gdmNodePtr x_;  // counted: closing its design cannot leave it dangling
  bool clickHandled_ = false;
  std::unique_ptr<Watch> watch_;
  GdmDataSet* watched_ = nullptr;
  bool reading_ = false;  // the model reads the files itself: their broadcasts are its own
  AddCurve addCurve_;
  LoadNodes load_;
  std::string designName_;
  std::function<void()> changed_;
};

// fruiSelect and fruiGet.
void fruiRegisterBuiltins();
// The program's file reader model, made on first use; it follows the current design (the
// design manager's first selection hook).
FruiModel& fruiProgramModel();
