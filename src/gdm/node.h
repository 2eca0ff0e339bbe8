// Signal nodes: one signal of a data set, its values (single precision per sweep, loaded
// on first use), per-sweep extremes, sweep slices and complex parts.
//
// Ownership. A node is reference counted (ref/release, or gdmNodePtr). Its data set
// holds references to the nodes it lists; every other holder (panel nodes, script values,
// the expression engine) holds its own. A data set never frees a node under a holder:
// when it drops a node (its own destruction, a re-read without that signal) it orphans
// it: the node broadcasts gdmEventNodeDestroyed, forgets its data set, file, values,
// parent and children, and stays allocated until its last reference goes. Every value
// accessor refuses on an orphan. Each data set keeps a weak registry of all nodes made
// for it (computed ones too), so none is missed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brdcast/subscriber.h"
#include "gdm/kinds.h"

class GdmDataSet;
class WaveFile;
class ExprTree;  // the expression a computed node was made from (expression engine)
class gdmNode;

constexpr int gdmShapeCurves = 0;      // one curve per sweep
constexpr int gdmShapeSweepSlice = 1;  // one sweep (sweepIndex)
constexpr int gdmShapePerSweep = 2;    // one value per sweep
constexpr int gdmShapeSingle = 3;      // one value

constexpr int gdmOriginFileSignal = 0;
constexpr int gdmOriginSweepSlice = 1;
constexpr int gdmOriginComplex = 2;
constexpr int gdmOriginMeasure = 3;
constexpr int gdmOriginIndependent = 4;
constexpr int gdmOriginOuterSweep = 5;
constexpr int gdmOriginResult = 6;
constexpr int gdmOriginDerived = 7;
constexpr int gdmOriginObsolete = 8;  // only while a measure file is re-read

// Node broadcasts.
constexpr int gdmEventNodeValues = 0x1000000;     // values replaced (not on a first load)
constexpr int gdmEventNodeDestroyed = 0x4000000;  // destroyed or orphaned
constexpr int gdmEventNodeSweeps = 0x40000000;    // its data set's sweep count changed

// Extremes of one sweep. A sweep of no points (or only NaN) has all four 0.
struct gdmRange {
  double min = 0, max = 0, minMag = 0, maxMag = 0;
  int64_t valid = 0;  // values that took part (NaN never does)
};

// A read-only view of one sweep's values: floats for signals, doubles for x values and
// outer-sweep parameters. Empty when there is nothing to read.
struct gdmValues {
  const float* f = nullptr;
  const double* d = nullptr;
  int64_t n = 0;
  int64_t size() const { return n; }
  bool empty() const { return n == 0; }
  double operator[](int64_t i) const { return f ? static_cast<double>(f[i]) : d[i]; }
};

// The extremes of a view (NaN skipped).
gdmRange gdmComputeRange(const gdmValues& v);

// x values of a data set (from its sweep table) or of one signal that carries its own
// (GDL_FMT_WAV, GDL_FMT_NW): one array per sweep, in double precision, with extremes.
struct gdmXValues {
  std::vector<std::vector<double>> x;
  std::vector<int64_t> counts;
  std::vector<gdmRange> ranges;
  void computeRanges();
};

// A counted reference to a node (intrusive).
class gdmNodePtr {
 public:
  gdmNodePtr() = default;
  gdmNodePtr(gdmNode* n);  // takes a new reference
  gdmNodePtr(const gdmNodePtr& o);
  gdmNodePtr(gdmNodePtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  gdmNodePtr& operator=(const gdmNodePtr& o);
  gdmNodePtr& operator=(gdmNodePtr&& o) noexcept;
  ~gdmNodePtr();

  // Takes over a reference the caller already holds (no increment).
  static gdmNodePtr adopt(gdmNode* n);
  // Gives up the pointer without releasing: the caller now holds that reference.
  gdmNode* detach();
  void reset();

  gdmNode* get() const { return p_; }
  gdmNode* operator->() const { return p_; }
  gdmNode& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const gdmNodePtr& o) const { return p_ == o.p_; }
  bool operator==(const gdmNode* o) const { return p_ == o; }

 private:
  gdmNode* p_ = nullptr;
};

// Mag and phase of complex values (imaginary, real): the functions the derived parts use.
double gdmMagnitude(double imag, double real);
double gdmPhaseDegrees(double imag, double real);  // degrees with the true pi; 0 at 0,0

class gdmNode : public Subscriber {
 public:
  // A node of a file item: listed; kind from computeKind; display name from the kind.
  static gdmNodePtr makeFileNode(GdmDataSet* ds, std::shared_ptr<WaveFile> file, int origin, int shape, int item);
  // A named node (results, computed nodes): gdmOriginResult, no file, not listed.
  static gdmNodePtr makeNamed(GdmDataSet* ds, int shape, std::string name);
  // A part of a complex signal: gdmOriginComplex, gdmShapeCurves, the given kind, listed.
  static gdmNodePtr makeComplexPart(GdmDataSet* ds, std::shared_ptr<WaveFile> file, int kind, int item);
  ~gdmNode() override;

  // ---- references -----------------------
  void ref() { ++refs_; }
  // Drops one reference; deletes the node at zero. A release without a reference is
  // ignored (never below zero).
  void release();
  int refCount() const { return refs_; }

  // Broadcasts gdmEventNodeDestroyed and detaches the node from everything (data set,
  // file, values, children); it stays allocated while referenced. Idempotent.
  void orphan();
  bool orphaned() const { return orphaned_; }

  // ---- identity -------------------------
  GdmDataSet* dataSet() const { return ds_; }  // null for an orphan
  int itemIndex() const { return item_; }
  int shape() const { return shape_; }
  int origin() const { return origin_; }
  int kind() const { return kind_; }
  int sweepIndex() const { return sweepIndex_; }
  void setOrigin(int origin) { origin_ = origin; }
  void setKind(int kind) { kind_ = kind; }
  void setShape(int shape) { shape_ = shape; }
  void setSweepIndex(int sweep) { sweepIndex_ = sweep; }
  void setItemIndex(int item) { item_ = item; }
  const std::string& name() const { return name_; }
  const std::string& displayName() const { return display_; }
  // The display name rule: keyword of the kind, the name's prefix beyond the keyword,
  // then "(" and the rest (gdmOriginFileSignal and gdmOriginComplex with a keyword); else the name itself.
  static std::string displayName(int origin, int kind, std::string_view name);
  void updateDisplayName(int kind);
  int computeKind() const;
  // Replaces name and display name; clears the cached reference text.
  void rename(std::string name);
  // Lists a named node in its data set under the name (replacing an older result of that
  // name and shape); takes a reference for the data set.
  void registerName(std::string name);
  bool listed() const { return listed_; }
  void setListed(bool on) { listed_ = on; }

  // ---- structure ------------------------
  gdmNode* parent() const { return parent_; }
  // Part links of a complex node: 0 imaginary, 1 magnitude, 2 phase; null otherwise.
  gdmNode* link(int i) const;
  int setLink(int i, gdmNode* part);
  bool isComplexNode() const { return origin_ == gdmOriginComplex && parent_ == nullptr; }
  // The child for sweep i (gdmShapeCurves or gdmShapePerSweep, loaded); the same child every time.
  gdmNode* sweepNode(int i);
  // The data set's independent node. For a node with its own x values the independent
  // node is first switched to them, so that it describes this node's x axis.
  gdmNode* independentNode();

  // ---- file -----------------------------
  std::shared_ptr<WaveFile> dataFile() const;  // null when the file is gone
  void setDataFile(std::shared_ptr<WaveFile> file);
  std::string fileName() const;  // "" when there is none
  // The data file is one of the data set's current files.
  bool isReadable() const;

  // ---- counts ---------------------------
  int sweepCount() const;                    // the data set's; 0 for an orphan
  int64_t pointCount(int sweep) const;       // points of that sweep (own counts first)
  std::vector<int64_t> pointCounts() const;  // own counts when the node has own x values
  int64_t totalPoints() const;
  // Values the node holds in its sweep s as getValue addresses them: gdmShapeCurves the
  // sweep's points, gdmShapeSweepSlice the points of its own sweep (s = 0), gdmShapePerSweep and
  // gdmShapeSingle one.
  int64_t sweepPoints(int sweep) const;

  // ---- values (1 done, 0 refused) -------
  bool loaded() const { return loaded_; }
  void setLoaded(bool on) { loaded_ = on; }
  // Loads the values from the data file on first use; the file is closed again after.
  int load();
  int getValue(int sweep, int64_t point, double* out) const;
  int getValue(int sweep, int64_t point, float* out) const;
  int setValue(int sweep, int64_t point, double value);
  int getValueAtIndex(int64_t i, double* out) const;
  int setValueAtIndex(int64_t i, double value);
  int getSecondAtIndex(int64_t i, double* out) const;
  void fill(double value);
  // Sweep s of the values as a view; slices read their parent's sweep, the imaginary part
  // its complex node's second values, the independent node the x values.
  gdmValues values(int sweep) const;
  gdmValues secondValues(int sweep) const;
  bool hasSecondValues() const;
  // Writable float arrays of the node's own (not shared) values; null when it has none.
  float* writableValues(int sweep);
  float* writableSecond(int sweep);
  // Effective x values of this node: its own (GDL_FMT_WAV, GDL_FMT_NW) or its data set's. Two
  // nodes are on the same grid when their xSource() is the same object.
  gdmValues xValues(int sweep) const;
  std::shared_ptr<const gdmXValues> xSource() const;
  bool hasOwnX() const { return ownX_ != nullptr; }

  // ---- ranges ---------------------------
  void computeRanges();
  gdmRange range(int sweep) const;
  gdmRange secondRange(int sweep) const;
  gdmRange xRange(int sweep) const;
  double minValue() const;
  double maxValue() const;
  double minMagnitude() const;
  double maxMagnitude() const;

  // ---- memory ---------------------------
  // Value arrays (zeros) for the shape and the current counts, or the model's; takes the
  // model's file and own x. Slices and the imaginary part share their parent's instead.
  int allocValues(const gdmNode* model = nullptr);
  // Mark the node loaded and compute its extremes (the range arrays are made as needed).
  void allocStatArrays() { allocRanges(); }
  void allocRanges() {
    if (orphaned_) return;
    loaded_ = true;
    computeRanges();
  }
  // Frees the node's own values and ranges; not loaded.
  void freeValues();
  // Copies the values of a node of the same shape and counts; refuses on a mismatch.
  int copyValues(const gdmNode& other);
  int deriveFrom(double (*f)(double, double), const gdmNode* model);
  // Adapts the children table to the data set's sweep count; gdmEventNodeSweeps when the
  // count changed.
  void resizeSweeps(int oldSweepCount);
  // Own x values (GDL_FMT_WAV and GDL_FMT_NW, and computed nodes made from such nodes).
  void setOwnIndependent(std::shared_ptr<const gdmXValues> x);
  // One sweep of n values 1..n (n = the first point count); loaded.
  int makeIndexNode();
  // Installs loaded values (moved in): one float array per sweep, second values or empty.
  int takeValues(std::vector<std::vector<float>> values, std::vector<std::vector<float>> second);
  // Installs double values (outer-sweep parameters).
  int takeDoubles(std::vector<std::vector<double>> values);
  // Installs loaded values (moved in) with their extremes, one per array, as the caller
  // computed them while making the values: no second pass over them. Refused (0) unless the
  // node keeps values of its own and every array holds exactly its sweep's points.
  int takeValuesRanged(std::vector<std::vector<float>> values, std::vector<gdmRange> ranges);

  // ---- expression and reference text ----
  const ExprTree* expression() const { return expr_.get(); }
  // The tree itself, shared by the results made from this node.
  const std::shared_ptr<const ExprTree>& expressionTree() const { return expr_; }
  void setExpression(std::shared_ptr<const ExprTree> tree) { expr_ = std::move(tree); }
  // Reference text ("node(D0,"A1","v(out)")") through the installed writer; cached.
  std::string referenceText();
  std::string referenceTextWith(const gdmNode* xNode);
  // The cache the writers keep: text and the design number it was made for (-1 none,
  // -2 a text with an x node).
  const std::string& cachedReference() const { return refText_; }
  int cachedReferenceDesign() const { return refDesign_; }
  void setCachedReference(std::string text, int design) {
    refText_ = std::move(text);
    refDesign_ = design;
  }
  void clearReferenceCache() {
    refText_.clear();
    refDesign_ = -1;
  }

  // Bytes the node's own value arrays hold (capacity; shared arrays are not counted).
  int64_t valueBytes() const;

  // Number of live nodes in the process (tests check nothing leaks).
  static int64_t liveCount();

 protected:
  gdmNode(GdmDataSet* ds, int shape, int origin, std::string name);

 private:
  friend class GdmDataSet;
  struct Detach;
  void retire(bool broadcastGone);
  bool ownsValues() const;
  const gdmNode* valueOwner() const;
  int valueSweep(int sweep) const;
  bool indexFor(int64_t i, int* sweep, int64_t* point) const;
  void repointChildren();

  GdmDataSet* ds_ = nullptr;
  std::weak_ptr<WaveFile> file_;
  int item_ = -1;
  int shape_ = 0;
  int origin_ = 0;
  int kind_ = 0;
  int sweepIndex_ = -1;
  int refs_ = 0;
  bool loaded_ = false;
  bool listed_ = false;
  bool orphaned_ = false;
  bool retired_ = false;
  bool deleting_ = false;
  // Read for every node after a re-read: kept beside the fields above.
  std::vector<gdmNodePtr> children_;  // one slot per sweep; made on first sweepNode
  gdmNode* parent_ = nullptr;         // not counted: the parent clears it when it goes
  size_t registryAt_ = 0;             // the node's place in its data set's registry
  std::string name_, display_;
  gdmNode* links_[3] = {nullptr, nullptr, nullptr};
  std::vector<std::vector<float>> v_, v2_;
  std::vector<std::vector<double>> dv_;
  std::vector<gdmRange> range_, range2_;
  std::shared_ptr<const gdmXValues> ownX_;
  std::shared_ptr<const gdmXValues> shownX_;  // independent node: the x it describes now
  std::shared_ptr<const ExprTree> expr_;
  std::string refText_;
  int refDesign_ = -1;
};

// Writes reference texts; installed by the script layer. The default writes
// node(D<n>,"A<m>","<display name>"[,"S<k>"[,"<x display name>"]]) with names escaped
// as journal strings.
using gdmReferenceWriter = std::string (*)(gdmNode& node, const gdmNode* xNode);
void gdmSetReferenceWriter(gdmReferenceWriter writer);  // null: the default
std::string gdmDefaultReferenceText(gdmNode& node, const gdmNode* xNode);
