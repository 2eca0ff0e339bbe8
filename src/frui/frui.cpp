/*
 * Holds what the file reader shows: a design's file rows, the chosen file's nodes grouped by kind,
 * and the names of one kind that pass the filter and the hierarchy. Control runs downwards:
 * setDesign picks a file, selectFile reads it and builds the columns, selectColumn picks a kind,
 * and refill makes the shown list and calls changed_. Notices from the watched data set re-enter
 * through update. The columns hold counted nodes while shown_ holds plain pointers to them, so
 * shown_ must be emptied or refilled whenever the columns change. At the end, the model is tied to
 * the script builtins and the design manager's hooks.
 */
#include "frui/frui.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "gdm/dataset.h"
#include "gdm/kinds.h"
#include "panel/panelist.h"
#include "qil/qil.h"

namespace {

// The first model made claims this and gives it up when destroyed; a model made in the meantime
// does not take over.
FruiModel* gInstance = nullptr;

std::string lowerCode(const std::string& path) {
  std::string s = designFileSuffix(path);
  std::string code;
  // At most two characters count, so a suffix "TR0" gives "tr". The cast to unsigned char is
  // needed because tolower is undefined for negative char values.
  for (size_t i = 0; i < s.size() && i < 2; ++i)
    code += static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
  return code;
}

}  // namespace

// A result path decides alone when there is one; the measure path is looked at only without it.
std::string fruiAnalysisType(const std::string& resultPath, const std::string& measurePath) {
  if (!resultPath.empty()) {
    std::string c = lowerCode(resultPath);
    if (c == "tr" || c == "cm" || c == "wv" || c == "nw") return "Transient";
    if (c == "ac") return "AC";
    if (c == "sw") return "DC";
    if (c == "ft") return "FFT";
    return "Other";
  }
  std::string c = lowerCode(measurePath);
  if (c == "mt") return "Transient";
  if (c == "ma") return "AC";
  if (c == "ms") return "DC";
  return "Other";
}

// Returns an empty string for a status with no text, such as 0 or 8; fileRowText relies on that to
// fall back to the title.
std::string fruiStatusText(const std::string& type, int status) {
  const char* what = nullptr;
  switch (status) {
    case 1:
    case 2:
      what = "bad data";
      break;
    case 3:
      what = "empty file";
      break;
    case 4:
      what = "stale NFS handle";
      break;
    case 5:
      what = "open error";
      break;
    case 6:
      what = "error closing file";
      break;
    case 7:
      what = "unknown error";
      break;
    case 9:
      what = "fatal error";
      break;
    default:
      return "";
  }
  return type + ": " + what;
}

class FruiModel::Watch : public Subscriber {
 public:
  explicit Watch(FruiModel& m) : m_(m) {}
  ~Watch() override { subscriberDestroy(); }
  void notify(Subscriber*, int bits) override { m_.dataSetChanged(bits); }

 private:
  FruiModel& m_;
};

FruiModel::FruiModel() : watch_(std::make_unique<Watch>(*this)) {
  if (!gInstance) gInstance = this;
}

FruiModel::~FruiModel() {
  if (gInstance == this) gInstance = nullptr;
  watch_.reset();  // leaves the data set before the rest goes
}

// One data set is watched at a time: the old subscription ends before the new one starts, and null
// just ends it.
void FruiModel::watch(GdmDataSet* ds) {
  if (ds == watched_) return;
  if (watched_) watch_->unsubscribe(watched_);
  watched_ = ds;
  if (ds) watch_->subscribeTo(ds, gdmEventNodeList | gdmEventDataSetReread | gdmEventDataSetGone);
}

void FruiModel::dataSetChanged(int bits) {
  if (bits & (gdmEventDataSetGone | kPublisherGone)) {
    // Its nodes are orphaned now; the row shows nothing until it is chosen again.
    watch(nullptr);
    file_ = -1;
    columns_.clear();
    column_ = -1;
    shown_.clear();
    ++generation_;
    if (changed_) changed_();
    return;
  }
  // selectFile rebuilds the columns itself once its reads are done, so notices arriving while
  // reading_ is set would only repeat that work on half-read data.
  if (!reading_ && (bits & (gdmEventNodeList | gdmEventDataSetReread))) update();
}

void FruiModel::update() {
  // Rebuilt from the data set's lists; the chosen kind stays chosen when it is still there.
  const int kind = kind_;
  column_ = -1;
  shown_.clear();
  ++generation_;
  buildColumns();
  int pick = -1;
  for (size_t i = 0; i < columns_.size() && pick < 0; ++i) {
    if (columns_[i].kind == kind) pick = static_cast<int>(i);
  }
  // With two or more columns the second is preferred, since the first supplies the default x axis.
  if (pick < 0 && !columns_.empty()) pick = columns_.size() >= 2 ? 1 : 0;
  if (pick >= 0) {
    selectColumn(pick);
  } else if (changed_) {
    changed_();
  }
}

FruiModel* FruiModel::instance() { return gInstance; }

// Keeps plain pointers to both arguments, so they must stay alive until the next setDesign call.
// kind_ is left alone, which lets the new design open on the kind shown before.
void FruiModel::setDesign(DesignRecord* record, FruiHierarchy* hierarchy) {
  watch(nullptr);
  record_ = record;
  designName_.clear();
  hier_ = hierarchy;
  if (hier_) hier_->rebuildRows();
  file_ = -1;
  columns_.clear();
  column_ = -1;
  shown_.clear();
  ++generation_;
  if (fileCount() > 0) selectFile(0);
  if (changed_) changed_();
}

void FruiModel::showDesign(Design* design) {
  DesignRecord* rec = design ? design->record() : nullptr;
  std::unique_ptr<FruiHierarchy> h;
  if (rec) {
    h = FruiHierarchy::readDesign(design->basePath(), designMgrListingExtension());
    rec->hierarchy = h ? h->toGdm() : nullptr;
    for (DesignDataRow& r : rec->rows) {
      if (r.dataSet) r.dataSet->setHierarchy(rec->hierarchy);
    }
  }
  setDesign(rec, h.get());
  // Must follow setDesign, which clears the name; the extra changed_ call then lets the view pick
  // it up.
  designName_ = design ? design->label() : std::string();
  if (changed_) changed_();
  ownHier_ = std::move(h);  // after setDesign: the old tree is no longer referred to
}

int FruiModel::fileCount() const { return record_ ? static_cast<int>(record_->rows.size()) : 0; }

std::string FruiModel::fileRowText(int row) const {
  if (row < 0 || row >= fileCount()) return "";
  const DesignDataRow& r = record_->rows[static_cast<size_t>(row)];
  std::string type = fruiAnalysisType(r.resultPath, r.measurePath);
  // A row without a data set always needs a reason, so status 0 is reported as 7, "unknown error".
  if (!r.dataSet) return fruiStatusText(type, r.status ? r.status : 7);
  if (r.status != 0 || (r.dataSet->resultFileRead() && !r.dataSet->filesAvailable())) {
    int st = r.status ? r.status : r.dataSet->status();
    std::string t = fruiStatusText(type, st);
    if (!t.empty()) return t;
  }
  std::string title = r.dataSet->title();
  return type + ": " + (title.empty() ? std::string("No title") : title);
}

std::string FruiModel::filePrefix(int row) const {
  if (row < 0 || row >= fileCount()) return "";
  const auto& labels = record_->labels;
  // The labels may be fewer than the rows; a missing or empty one falls back to the zero-based row
  // number, so row 2 becomes "A2:".
  const std::string& l = static_cast<size_t>(row) < labels.size() ? labels[static_cast<size_t>(row)] : std::string();
  return (l.empty() ? "A" + std::to_string(row) : l) + ":";
}

// Column order matters to the callers: defaultX takes the first node of the first column. The
// first kind from 201 to 208 that has nodes goes in front, then kinds 0 to 83 ascending, then 2000
// and 2700. Kinds without nodes get no column, so each column has at least one node.
void FruiModel::buildColumns() {
  columns_.clear();
  if (file_ < 0) return;
  GdmDataSet* ds = record_->rows[static_cast<size_t>(file_)].dataSet.get();
  if (!ds) return;
  auto add = [&](int kind, int cls) {
    std::vector<gdmNode*> nodes = ds->nodesOfKind(kind);
    if (nodes.empty()) return false;
    FruiNodeColumn c;
    c.kind = kind;
    c.columnClass = cls;
    // The file's order reads best; nodes of no file item (computed ones) keep theirs, last.
    // Keys are read once: comparing through the nodes would miss the cache at every step.
    std::vector<std::pair<int, gdmNode*>> keyed;
    keyed.reserve(nodes.size());
    for (gdmNode* n : nodes)
      keyed.emplace_back(n->itemIndex() >= 0 ? n->itemIndex() : std::numeric_limits<int>::max(), n);
    auto before = [](const auto& a, const auto& b) { return a.first < b.first; };
    // The second test is for lists whose keys are all equal, which count as sorted both ways:
    // reversing them would flip an order that has to stay. Keys 9, 5, 2 are simply reversed to 2,
    // 5, 9.
    if (std::is_sorted(keyed.rbegin(), keyed.rend(), before) && !std::is_sorted(keyed.begin(), keyed.end(), before)) {
      std::reverse(keyed.begin(), keyed.end());  // newest first, as the data set lists them
    } else {
      std::stable_sort(keyed.begin(), keyed.end(), before);
    }
    c.nodes.reserve(keyed.size());
    for (const auto& k : keyed) c.nodes.emplace_back(k.second);
    columns_.push_back(std::move(c));
    return true;
  };
  for (int k = 201; k <= 208; ++k) {
    if (add(k, 0)) break;
  }
  for (int k = 0; k <= 83; ++k) add(k, 0);
  add(2000, 2);
  add(2700, 2);
}

// A row out of range clears the selection. A valid one is read again even if it is already chosen.
void FruiModel::selectFile(int row) {
  if (row < 0 || row >= fileCount()) {
    watch(nullptr);
    file_ = -1;
    columns_.clear();
    column_ = -1;
    shown_.clear();
    ++generation_;
    if (changed_) changed_();
    return;
  }
  file_ = row;
  DesignDataRow& r = record_->rows[static_cast<size_t>(row)];
  // Unsubscribed before the files are reopened and subscribed again after the reads, so that this
  // method's own reading does not come back as a change.
  watch(nullptr);
  if (r.dataSet) {
    reading_ = true;
    r.dataSet->reopenFiles();
    if (!r.resultPath.empty()) r.dataSet->readResultFile(r.resultPath);
    if (!r.measurePath.empty()) r.dataSet->readMeasureFile(r.measurePath);
    reading_ = false;
    watch(r.dataSet.get());
  }
  // The shown list points into the columns: empty it before they go.
  column_ = -1;
  shown_.clear();
  ++generation_;
  buildColumns();
  x_ = gdmNodePtr(defaultX());  // the x axis follows the file chosen
  if (!columns_.empty()) {
    int pick = -1;
    if (kind_ != -2) {
      // Starts at 1, so a remembered kind that is now the first column is not picked: with kinds
      // 201, 1, 8 and kind_ 201, column 1 opens. update() searches from 0 and would keep 201.
      for (size_t i = 1; i < columns_.size(); ++i) {
        if (columns_[i].kind == kind_) {
          pick = static_cast<int>(i);
          break;
        }
      }
    }
    if (pick < 0) pick = columns_.size() >= 2 ? 1 : 0;
    selectColumn(pick);
  }
  if (changed_) changed_();
}

int FruiModel::findFileRow(const std::string& path) const {
  for (int i = 0; i < fileCount(); ++i) {
    const DesignDataRow& r = record_->rows[static_cast<size_t>(i)];
    // Rows can lack one of the two paths, so an empty search path would match them by accident.
    if (!path.empty() && (r.resultPath == path || r.measurePath == path)) return i;
  }
  return -1;
}

void FruiModel::selectFileByNumber(double n) {
  // NaN and values beyond the rows must be turned away while still a double, because converting
  // them to int is undefined. Truncation makes 1.9 row 1 and -0.5 row 0; -1 clears the selection.
  if (std::isnan(n)) return;
  double t = std::trunc(n);
  if (t < 0) {
    selectFile(-1);
    return;
  }
  if (t >= fileCount()) return;  // no entry there: the selection stays
  selectFile(static_cast<int>(t));
}

std::string FruiModel::selectedText() const { return file_ < 0 ? std::string() : "A" + std::to_string(file_); }

void FruiModel::selectColumn(int row) {
  if (row < 0 || row >= static_cast<int>(columns_.size())) return;
  column_ = row;
  // Remembered beyond this file: selectFile and update use it to reopen the same kind.
  kind_ = columns_[static_cast<size_t>(row)].kind;
  refill();
}

// Each call raises generation_, even if the names come out the same, so a view can tell that its
// indexes into the shown list are out of date.
void FruiModel::refill() {
  shown_.clear();
  ++generation_;
  clickHandled_ = false;
  if (column_ < 0 || column_ >= static_cast<int>(columns_.size())) {
    if (changed_) changed_();
    return;
  }
  followX();
  const FruiNodeColumn& c = columns_[static_cast<size_t>(column_)];
  shown_.reserve(c.nodes.size());
  for (const gdmNodePtr& n : c.nodes) {
    const std::string& name = n->name();
    if (!filter_.matches(name)) continue;
    if (hier_ && !hier_->checkPath(name)) continue;
    shown_.push_back(n.get());
  }
  if (changed_) changed_();
}

bool FruiModel::applyFilter(const std::string& text, std::string* error) {
  // A refused pattern returns before refill, leaving the shown list and its generation as they
  // were.
  if (!filter_.set(text, error)) return false;
  refill();
  return true;
}

void FruiModel::resetFilter() {
  filter_.reset();
  refill();
}

// Indexes out of range are skipped, so the result can be shorter than the input and its positions
// need not line up with it.
std::vector<gdmNodePtr> FruiModel::nodesAt(const std::vector<int>& indexes) const {
  std::vector<gdmNodePtr> nodes;
  nodes.reserve(indexes.size());
  for (int i : indexes) {
    if (i >= 0 && i < static_cast<int>(shown_.size())) nodes.emplace_back(shown_[static_cast<size_t>(i)]);
  }
  return nodes;
}

void FruiModel::followX() {
  if (columns_.empty()) return;
  gdmNode* first = columns_.front().nodes.empty() ? nullptr : columns_.front().nodes.front().get();
  // The first column that begins with an outer-sweep parameter: measures plot against it.
  gdmNode* outer = nullptr;
  for (const FruiNodeColumn& c : columns_) {
    if (!c.nodes.empty() && c.nodes.front()->origin() == gdmOriginOuterSweep) {
      outer = c.nodes.front().get();
      break;
    }
  }
  gdmNode* x = x_ && !x_->orphaned() ? x_.get() : nullptr;  // a re-read may have dropped it
  // An x axis the user chose elsewhere stays.
  if (x && x != first && x != outer) return;
  // Going from kind 2000 to another kind moves the x axis from the outer-sweep node back to the
  // first node. Without an outer-sweep node, kind 2000 uses the first node too.
  gdmNode* want = kind_ == 2000 && outer ? outer : first;
  if (want && want != x) x_ = gdmNodePtr(want);
}

void FruiModel::nodeSelection(const std::vector<int>& selectedIndexes, int clickCount) {
  // Once per click sequence: the second click adds, later clicks of it add nothing.
  if (clickCount <= 1) {
    clickHandled_ = false;
    return;
  }
  if (clickCount > 2 || clickHandled_) return;
  clickHandled_ = true;
  if (!addCurve_) return;
  std::vector<gdmNodePtr> nodes = nodesAt(selectedIndexes);  // held: adding a curve may change the lists
  // A counted copy, because a callback below may replace x_ while the loop still needs the old
  // node.
  gdmNodePtr x = x_;
  if (nodes.empty()) return;
  // One pass per file for all of them, rather than one read per curve.
  std::vector<gdmNode*> batch;
  batch.reserve(nodes.size() + 1);
  for (const gdmNodePtr& n : nodes) batch.push_back(n.get());
  if (x) batch.push_back(x.get());
  if (load_) {
    load_(batch);
  } else {
    gdmLoadNodes(batch);
  }
  for (const gdmNodePtr& n : nodes) addCurve_(n.get(), x.get());
}

std::string FruiModel::xAxisLabel() const { return x_ ? x_->displayName() : std::string(); }

void FruiModel::setXAxis(gdmNode* node) {
  if (!node) return;
  // The node may belong to another file; followX then finds it is neither of its own candidates
  // and leaves it in place until selectFile resets it.
  x_ = gdmNodePtr(node);
  if (changed_) changed_();
}

gdmNode* FruiModel::defaultX() const {
  if (columns_.empty() || columns_.front().nodes.empty()) return nullptr;
  return columns_.front().nodes.front().get();
}

void FruiModel::xAxisDefault() { setXAxis(defaultX()); }

void FruiModel::writePlan(PlanWriter& w) const {
  w.beginCall("fruiSelect");
  // With no file chosen this writes -1, which selectFileByNumber turns back into an empty
  // selection.
  w.integer(file_);
  w.endCall();
}

namespace {

QILobject* fruiSelectFn(QILobject* args) {
  double n = QILrealValue(QILarg(args, 0));
  if (FruiModel* m = FruiModel::instance()) m->selectFileByNumber(n);
  return QILnil();
}

QILobject* fruiGetFn(QILobject*) {
  FruiModel* m = FruiModel::instance();
  return QILmakeString(m ? m->selectedText() : std::string());
}

// writePlan writes the name "fruiSelect" too, so the two must be changed together.
const QILbuiltinDef kFruiBuiltins[] = {
    {"fruiSelect", fruiSelectFn, "n", 1, 1, 1},
    {"fruiGet", fruiGetFn, "", 0, 0, 1},
};

}  // namespace

void fruiRegisterBuiltins() { QILdefBuiltins(kFruiBuiltins); }

FruiModel& fruiProgramModel() {
  static FruiModel* model = [] {
    auto* m = new FruiModel;  // lives to the end of the program: hooks may run at exit
    designMgrSetSelectionHook(0, [m](Design* d) { m->showDesign(d); });
    // A design that closes takes its rows with it: stop showing them first.
    designMgrSetClosingHook([m](Design* d) {
      // Records are compared so that closing some other design leaves the display alone.
      if (d && d->record() && d->record() == m->record()) m->showDesign(nullptr);
    });
    // Double-clicked names go to every selected pane, one journalled pnlAddCurve each.
    m->setAddCurve([](gdmNode* dependent, gdmNode* x) {
      if (pnlPaneList* l = pnlPaneListGlobal()) l->addCurveToSelected(dependent, x);
    });
    return m;
  }();
  return *model;
}
