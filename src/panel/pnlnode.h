// Panel nodes: the plot panels' one wrapper per signal node (gdmNode) that some pane shows,
// with the texts legends, axes and the drawing area need and a reference count that curves,
// panes and axes share; node lists; the value arrays of a node arranged for drawing; and the
// display style of a curve index, read from the curve-style preferences.
//
// Lifetime. pnlNodeFind makes the node with no references; whoever keeps it takes one
// (pnlNodeRetain) and gives it back (pnlNodeRelease): the last release deletes it. A panel
// node holds a counted reference on its data node, so the data node never goes away under
// it; when the data node is orphaned (its design closed, its file re-read without it) the
// panel node leaves the lookup table, so a later find for a new node never answers it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "brdcast/subscriber.h"
#include "gdm/node.h"
#include "general/linestyle.h"
#include "kit/geometry.h"
#include "panel/axis.h"

class PlotSymbol;

// A panel node is what the axes show (pnlAxisNode, panel/axis.h).
class pnlNode : public Subscriber, public pnlAxisNode {
 public:
  ~pnlNode() override;

  gdmNode* source() const { return data_.get(); }
  const std::string& name() const { return name_; }           // the data node's name, "NULL" when none
  const std::string& nameText() const { return qualified_; }  // "D<d>:A<a>:<display name>"
  const std::string& fileName() const { return file_; }       // "" for a named result, "UNKNOWN" without file
  // Unique among live panel nodes: the name, '#', a serial. Per-node dictionaries key on it.
  const std::string& id() const { return id_; }
  int kind() const { return kind_; }
  const std::string& kindName() const { return kindAtom_; }  // display name of the kind
  // The dictionary key: the data node's identity in decimal.
  const std::string& key() const { return key_; }
  bool isFor(const gdmNode* data) const { return data_.get() == data; }
  int references() const { return refs_; }
  bool ready() const { return ready_; }

  // Extremes over every sweep of the data node (0 when it has none).
  double maxValue() const;
  double minValue() const;
  double maxMagnitude() const;
  double minMagnitude() const;

  void notify(Subscriber* publisher, int bits) override;

  // What the axes read and count.
  int axisNodeKind() const override { return kind(); }
  std::string axisNodeKindName() const override { return kindName(); }
  std::string axisNodeName() const override { return name(); }
  double axisNodeMinValue() const override { return minValue(); }
  double axisNodeMaxValue() const override { return maxValue(); }
  double axisNodeMinMagnitude() const override { return minMagnitude(); }
  double axisNodeMaxMagnitude() const override { return maxMagnitude(); }
  void axisNodeRetain() override;
  void axisNodeRelease() override;

 private:
  friend pnlNode* pnlNodeCreate(gdmNode* data);
  friend pnlNode* pnlNodeFind(gdmNode* data);
  friend void pnlNodeRetain(pnlNode* n);
  friend int pnlNodeRelease(pnlNode* n);
  explicit pnlNode(gdmNode* data);
  void forget();  // leaves the lookup table

  int ready_ = 0;
  gdmNodePtr data_;
  std::string name_, qualified_, file_, id_, kindAtom_, key_;
  int kind_ = 0;
  int refs_ = 0;
  bool listed_ = false;
};

// The panel node of a data node, made (and the data node's values loaded) when none exists;
// null for a null node or an orphan. A new node has no references.
pnlNode* pnlNodeFind(gdmNode* data);
// The existing panel node of a data node, or null; never makes one.
pnlNode* pnlNodeForData(const gdmNode* data);
pnlNode* pnlNodeCreate(gdmNode* data);
void pnlNodeRetain(pnlNode* n);
// One reference less; the node is deleted when the count drops from 1 to 0. Answers the new
// count; a release without a reference does nothing (a node found and never kept stays until
// someone keeps and lets go of it, so hold found nodes in a pnlNodeRef).
int pnlNodeRelease(pnlNode* n);
// Panel nodes alive in the process (tests check that references balance).
int64_t pnlNodeLiveCount();

// A reference held for a scope (or a member): retain on construction, release on reset.
class pnlNodeRef {
 public:
  pnlNodeRef() = default;
  explicit pnlNodeRef(pnlNode* n) : n_(n) {
    if (n_) pnlNodeRetain(n_);
  }
  pnlNodeRef(const pnlNodeRef& o) : pnlNodeRef(o.n_) {}
  pnlNodeRef& operator=(const pnlNodeRef& o) {
    pnlNodeRef copy(o);
    std::swap(n_, copy.n_);
    return *this;
  }
  pnlNodeRef(pnlNodeRef&& o) noexcept : n_(o.n_) { o.n_ = nullptr; }
  pnlNodeRef& operator=(pnlNodeRef&& o) noexcept {
    std::swap(n_, o.n_);
    return *this;
  }
  ~pnlNodeRef() { reset(); }
  void reset() {
    if (n_) pnlNodeRelease(std::exchange(n_, nullptr));
  }
  pnlNode* get() const { return n_; }
  pnlNode* operator->() const { return n_; }
  explicit operator bool() const { return n_ != nullptr; }

 private:
  pnlNode* n_ = nullptr;
};

// Accessors under the names the rest of the panels use.
inline gdmNode* pnlNodeSource(const pnlNode* n) { return n ? n->source() : nullptr; }
inline const std::string& pnlNodeName(const pnlNode* n) { return n->name(); }
inline const std::string& pnlNodeNameText(const pnlNode* n) { return n->nameText(); }
inline const std::string& pnlNodeFileName(const pnlNode* n) { return n->fileName(); }
inline const std::string& pnlNodeId(const pnlNode* n) { return n->id(); }
inline int pnlNodeKind(const pnlNode* n) { return n->kind(); }
inline const std::string& pnlNodeKindName(const pnlNode* n) { return n->kindName(); }
inline bool pnlNodeIsFor(const pnlNode* n, const gdmNode* data) { return n && n->isFor(data); }
inline std::string pnlNodeDataName(const pnlNode* n) { return n && n->source() ? n->source()->name() : ""; }
inline double pnlNodeMaxValue(const pnlNode* n) { return n->maxValue(); }
inline double pnlNodeMinValue(const pnlNode* n) { return n->minValue(); }
inline double pnlNodeMaxMagnitude(const pnlNode* n) { return n->maxMagnitude(); }
inline double pnlNodeMinMagnitude(const pnlNode* n) { return n->minMagnitude(); }
// The display name of a kind, and whether two kinds share an axis.
std::string pnlNodeKindAtom(int kind);
bool pnlNodeKindsCompatible(int a, int b);

// ---- node lists (of an axis or an axes list; they hold no references) ----

class pnlNodeList {
 public:
  int count() const { return static_cast<int>(nodes_.size()); }
  pnlNode* at(int i) const { return i >= 0 && i < count() ? nodes_[static_cast<size_t>(i)] : nullptr; }
  // True and the first index of the same object.
  bool find(const pnlNode* n, int* index = nullptr) const;
  void insert(int index, pnlNode* n);  // clamped to 0..count
  void append(pnlNode* n) { nodes_.push_back(n); }
  void remove(int index);  // nothing outside the list
  const std::vector<pnlNode*>& nodes() const { return nodes_; }

 private:
  std::vector<pnlNode*> nodes_;
};

inline int pnlNodeListCount(const pnlNodeList& l) { return l.count(); }
inline pnlNode* pnlNodeListAt(const pnlNodeList& l, int i) { return l.at(i); }
inline bool pnlNodeListFind(const pnlNodeList& l, const pnlNode* n, int* index) { return l.find(n, index); }
inline void pnlNodeListInsert(pnlNodeList& l, int index, pnlNode* n) { l.insert(index, n); }
inline void pnlNodeListRemove(pnlNodeList& l, int index) { l.remove(index); }

// ---- the values of a node arranged for drawing ---------------------------

// By the data node's shape: a curve per sweep (its own arrays, not copied), one value per
// sweep (one made array of the sweeps' first values), one single value (one made array of
// one). A sweep slice (gdmShapeSweepSlice) builds nothing; the drawing handles it itself. An empty sweep
// gives NaN where its first value would be.
class pnlNodeDataGenerator {
 public:
  explicit pnlNodeDataGenerator(pnlNode* node);

  bool ready() const { return ready_; }
  pnlNode* node() const { return node_; }
  gdmNode* data() const { return data_; }
  int sweepCount() const { return static_cast<int>(values_.size()); }
  int64_t pointCount(int sweep) const;
  const std::vector<int64_t>& pointCounts() const { return counts_; }
  // The values of a sweep (floats for signals, doubles for x values); empty outside.
  gdmValues values(int sweep) const;

 private:
  bool ready_ = false;
  pnlNode* node_ = nullptr;
  gdmNode* data_ = nullptr;
  std::vector<int64_t> counts_;
  std::vector<gdmValues> values_;
  std::vector<double> made_;  // the made array of gdmShapePerSweep and gdmShapeSingle
};

// ---- the style of a curve index ------------------------------------------

// Read from the curve-style preferences of its slot (the index modulo 8) every time it is
// asked, so an edited preference shows at the next redraw.
class pnlNodePref {
 public:
  explicit pnlNodePref(int index);
  virtual ~pnlNodePref();
  pnlNodePref(const pnlNodePref&) = delete;
  pnlNodePref& operator=(const pnlNodePref&) = delete;
  // A copy for another index: stored colours, integer and line styles are copied.
  static std::unique_ptr<pnlNodePref> copy(const pnlNodePref& style, int index);

  int index() const { return index_; }
  // "ColorCurve-<n>"; black when the preference is missing.
  kit::Color color() const;
  // The built-in dash of the slot's "DashArray" entry, rebuilt on each call and kept.
  const LineStyle& dash();
  const LineStyle& secondLineStyle();
  const PlotSymbol& symbol() const;  // "SymbolArray"
  int freq() const;                  // "FreqArray": 0 no symbols, n every n-th point
  int cont() const;                  // "ContArray": 1 points joined

  // The stored look (set, copied and freed, not used for drawing).
  const std::optional<kit::Color>& storedColor() const { return color_; }
  // Stores the colour and writes the slot's colour preference.
  void setColor(const std::optional<kit::Color>& c);
  int integer() const { return integer_; }
  void setInteger(int v) { integer_ = v; }

 private:
  int index_;
  std::optional<kit::Color> color_, second_;
  std::unique_ptr<LineStyle> line_, secondLine_;
  std::unique_ptr<PlotSymbol> symbol_;
  int integer_ = 0;
};

inline kit::Color pnlNodePrefColor(const pnlNodePref& s) { return s.color(); }
inline const LineStyle& pnlNodePrefDash(pnlNodePref& s) { return s.dash(); }
inline const LineStyle& pnlNodePrefSecondLineStyle(pnlNodePref& s) { return s.secondLineStyle(); }
inline const PlotSymbol& pnlNodePrefSymbol(const pnlNodePref& s) { return s.symbol(); }
inline int pnlNodePrefFreq(const pnlNodePref& s) { return s.freq(); }
inline int pnlNodePrefCont(const pnlNodePref& s) { return s.cont(); }
