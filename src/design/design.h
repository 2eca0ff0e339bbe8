// Designs: one simulation job, its input file and the numbered data files beside it that
// share its base name (amp.sp with amp.tr0, amp.mt0, amp.ac0). The one design manager opens
// designs under the lowest free number (D0, D1, ...), keeps the current one, builds its data
// sets (one per result file, with its measure file, named A0, A1, ... in sorted order),
// closes designs and writes their plan records. Scripts reach it through designOpen,
// designClose, designSelect, designGetCurrent and designFind; every change is a QIL call.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gdm/dataset.h"
#include "gdm/planwriter.h"

// ---- data-file names ----------------------------------------------------------------------

// Kinds of data files.
enum : int {
  designKindTransient = 0,
  designKindTransientMeasure = 1,
  designKindAc = 2,
  designKindAcMeasure = 3,
  designKindSweep = 4,
  designKindSweepMeasure = 5,
  designKindFft = 6,
  designKindNone = 8,
};

// The text after the last '.' of a name, or the whole name.
std::string designFileSuffix(std::string_view name);
// A data-file code (tr cm wv xp nw mt ac ma sw ms ft, any case) followed only by digits
// and letters.
bool designIsDataSuffix(std::string_view suffix);
// The kind of a suffix (designKindNone unless it is a data suffix).
int designSuffixKind(std::string_view suffix);
// The file index from the suffix's third character: 0-9, a-z and A-Z as 10-35; -1 without.
int designFileIndex(std::string_view suffix);
// A data suffix, "st0", or the input or listing extension (whole text, any case).
bool designIsKnownSuffix(std::string_view suffix);
// The name cut at the '.' before a known suffix, else unchanged.
std::string designStripSuffix(std::string_view name);
// The path made absolute (against the working directory) and normalised.
std::string designAbsolutePath(std::string_view path);
// The path with the known suffix of its last component removed.
std::string designBasePath(std::string_view path);
// The path with a text appended to its last component.
std::string designPathWithSuffix(std::string_view path, std::string_view text);
// Some entry of the path's directory has a data suffix and the path's stripped base name.
bool designHasDataFiles(std::string_view path);
bool designPathIsFile(std::string_view path);
// An existing directory; a relative path of one component counts as one.
bool designPathIsDir(std::string_view path);

// Result files: .tr .ac .sw .ft .cm .wv .nw .xp and at most one more character; measure
// files: .mt .ma .ms and exactly one more.
bool designIsWaveFile(std::string_view name);
bool designIsMeasureFile(std::string_view name);
// Sort order of data files: transient < AC < DC sweep < FFT, then the file index, then the
// kind (a result file before its measure file). Negative, zero or positive.
int designFileCompare(std::string_view a, std::string_view b);

// ---- the data sets of a design ------------------------------------------------------------

// One row: a data set and its files.
struct DesignDataRow {
  std::unique_ptr<GdmDataSet> dataSet;
  std::string resultPath, measurePath;
  int status = 0;  // the library's status of a failed file, 0 when nothing failed
};

// The data sets of a design, built the first time it is shown and extended on rescan.
struct DesignRecord {
  std::vector<DesignDataRow> rows;
  std::vector<std::string> labels;  // "A<m>", row for row
  std::shared_ptr<const GdmHierNode> hierarchy;
  ~DesignRecord();
};

// The message for a combined status of a scan; "" for 0.
std::string designStatusMessage(int status);

class Design {
 public:
  Design(std::string path, int number);

  const std::string& basePath() const { return base_; }
  const std::string& path() const { return path_; }
  int number() const { return number_; }
  // "D<n>: <base path>" and the same with the last component only.
  std::string label() const;
  std::string shortLabel() const;

  bool ownsFile(std::string_view path) const;
  bool isDataFile(std::string_view path) const;
  int fileKind(std::string_view path) const;
  bool isFileOfKind(std::string_view code, std::string_view path) const;
  std::string replaceExt(std::string_view text) const;
  void markChanged() { rescan_ = true; }
  bool rescanPending() const { return rescan_; }

  DesignRecord* record() const { return record_.get(); }
  // Scans the design's folder: the first time, and again after markChanged. Returns the
  // combined status (0 when nothing failed); the message is queued when not 0.
  int initData();
  // One data file into the record (0 when nothing failed).
  int addDataFile(const std::string& path);
  void freeData() { record_.reset(); }

 private:
  std::string base_, path_;
  int number_;
  bool rescan_ = false;
  std::unique_ptr<DesignRecord> record_;
};

// ---- the manager --------------------------------------------------------------------------

using DesignHook = std::function<void(Design*)>;

// Opens a design: 1 when opened (the "No data" text may be left as the error text), else 0
// with the error text set.
int designMgrOpen(const std::string& path);
int designMgrClose(int number);
// Makes design n current (-1: none); 0 when n is neither -1 nor an open design.
int designMgrSelect(int number);
Design* designMgrCurrent();
int designMgrCurrentNumber();
Design* designMgrDesign(int number);
// Position in opening order of the open design that owns the path; -1 when none.
int designMgrFind(const std::string& path);
// Open designs in the order they were opened.
std::vector<Design*> designMgrDesigns();
void designMgrCloseAll();
// Marks every design for rescan and shows the current one again (new files get rows).
void designMgrRefresh();
// Binds D<n> = "D<n>" for every open design.
void designMgrDefineVariables();
void designMgrBeginMissing();
void designMgrFreeMissing();
void designMgrOpenMissing();
const std::vector<std::string>& designMgrMissing();
// One designFind record per open design, in opening order (the current design's path empty).
void designMgrWritePlan(PlanWriter& w);
std::string designMgrPlanText();
void designMgrSetInputExtension(const std::string& text);
void designMgrSetListingExtension(const std::string& text);
const std::string& designMgrInputExtension();
const std::string& designMgrListingExtension();
// Called with the newly current design (or null): the file reader's display.
void designMgrSetSelectionHook(int which, DesignHook hook);
// Called with a design before it is closed.
void designMgrSetClosingHook(DesignHook hook);
// Called after the open designs or the current one changed (the design dialogs' lists).
void designMgrSetListHook(std::function<void()> hook);
// Closes every design and forgets the hooks and extensions (tests, shut-down).
void designMgrReset();

// Registers the design built-ins and the data manager's current-design lookup.
void designRegisterBuiltins();
