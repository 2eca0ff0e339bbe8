/*
 * Keeps shared, counted wrappers for data nodes, arranges a node's values for drawing and reads
 * curve styles from the preferences. pnlNodeFind asks a file-wide table first and otherwise builds
 * a wrapper, which loads the data, derives its texts and subscribes to the data node's
 * destruction. A wrapper leaves the table on that event or when it is deleted, and the last live
 * wrapper takes the table with it.
 */
#include "panel/pnlnode.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "gdm/dataset.h"
#include "gdm/kinds.h"
#include "general/plotsym.h"
#include "general/pref.h"

namespace {

struct NodeTable {
  std::unordered_map<const gdmNode*, pnlNode*> byData;
};

int64_t gLive = 0;
// Never reset, not even when the table goes, so a signal wrapped twice gets different ids, such as
// v1#1 and later v1#2.
uint64_t gSerial = 0;
NodeTable* gTable = nullptr;  // made while panel nodes live

NodeTable& table() {
  if (!gTable) gTable = new NodeTable;
  return *gTable;
}

}  // namespace

pnlNode::pnlNode(gdmNode* data) : data_(data) {
  ++gLive;
  table();
  ready_ = 0;
  // Values are loaded once here, so every pane showing the signal reads the same arrays.
  if (!data->loaded()) data->load();
  name_ = data->name().empty() ? "NULL" : data->name();
  GdmDataSet* ds = data->dataSet();
  qualified_ = "D" + std::to_string(ds ? ds->designNumber() : 0) + ":A" +
               std::to_string(ds ? ds->analysisNumber() : 0) + ":" + data->displayName();
  if (data->origin() == gdmOriginResult) {
    file_.clear();
  } else {
    file_ = data->fileName();
    if (file_.empty()) file_ = "UNKNOWN";
  }
  // A separator keeps "v1"+"23" and "v12"+"3" apart.
  id_ = name_ + "#" + std::to_string(++gSerial);
  kind_ = data->kind();
  kindAtom_ = pnlNodeKindAtom(kind_);
  // The address is a unique key only while the data node lives, which data_ ensures for the
  // wrapper's lifetime.
  key_ = std::to_string(reinterpret_cast<uintptr_t>(data));
  subscribeTo(data, gdmEventNodeDestroyed);
  ready_ = 1;
}

pnlNode::~pnlNode() {
  subscriberDestroy();
  forget();
  if (--gLive == 0) {
    delete gTable;
    gTable = nullptr;
  }
}

void pnlNode::forget() {
  if (!listed_ || !gTable) return;
  // The entry is erased only if it is this wrapper's own, since pnlNodeCreate can make further
  // wrappers for the same data node.
  auto it = gTable->byData.find(data_.get());
  if (it != gTable->byData.end() && it->second == this) gTable->byData.erase(it);
  listed_ = false;
}

void pnlNode::notify(Subscriber* publisher, int bits) {
  // An orphaned data node is never looked up again; its wrapper stays for its holders.
  if (publisher == data_.get() && (bits & gdmEventNodeDestroyed)) forget();
}

double pnlNode::maxValue() const { return data_ ? data_->maxValue() : 0; }
double pnlNode::minValue() const { return data_ ? data_->minValue() : 0; }
double pnlNode::maxMagnitude() const { return data_ ? data_->maxMagnitude() : 0; }
double pnlNode::minMagnitude() const { return data_ ? data_->minMagnitude() : 0; }

pnlNode* pnlNodeCreate(gdmNode* data) {
  if (!data || data->orphaned()) return nullptr;
  return new pnlNode(data);
}

pnlNode* pnlNodeForData(const gdmNode* data) {
  if (!data || !gTable) return nullptr;
  auto it = gTable->byData.find(data);
  return it == gTable->byData.end() ? nullptr : it->second;
}

pnlNode* pnlNodeFind(gdmNode* data) {
  if (pnlNode* n = pnlNodeForData(data)) return n;
  pnlNode* n = pnlNodeCreate(data);
  if (!n) return nullptr;
  // Loading can orphan nothing, but a node orphaned meanwhile stays out of the table.
  if (!data->orphaned()) {
    table().byData[data] = n;
    // Without this mark forget() would return early and leave a dangling entry behind.
    n->listed_ = true;
  }
  return n;
}

void pnlNodeRetain(pnlNode* n) {
  if (n) ++n->refs_;
}

// With two references the first call answers 1, the second deletes the node and answers 0. Null or
// an unheld node also gives 0, so 0 does not prove a deletion.
int pnlNodeRelease(pnlNode* n) {
  if (!n || n->refs_ <= 0) return 0;
  if (--n->refs_ > 0) return n->refs_;
  delete n;
  return 0;
}

void pnlNode::axisNodeRetain() { pnlNodeRetain(this); }
void pnlNode::axisNodeRelease() { pnlNodeRelease(this); }

int64_t pnlNodeLiveCount() { return gLive; }

std::string pnlNodeKindAtom(int kind) {
  const char* n = gdmKindName(kind);
  return n ? n : "";
}

bool pnlNodeKindsCompatible(int a, int b) { return gdmKindsCompatible(a, b); }

// ---- node lists ----

bool pnlNodeList::find(const pnlNode* n, int* index) const {
  for (size_t i = 0; i < nodes_.size(); ++i)
    if (nodes_[i] == n) {
      if (index) *index = static_cast<int>(i);
      return true;
    }
  return false;
}

void pnlNodeList::insert(int index, pnlNode* n) {
  // In a list of 3, index 9 becomes 3 and appends, and index -1 becomes 0.
  index = std::clamp(index, 0, count());
  nodes_.insert(nodes_.begin() + index, n);
}

void pnlNodeList::remove(int index) {
  if (index >= 0 && index < count()) nodes_.erase(nodes_.begin() + index);
}

// ---- data generator ----

pnlNodeDataGenerator::pnlNodeDataGenerator(pnlNode* node) : node_(node), data_(node ? node->source() : nullptr) {
  // ready_ stays false and the lists empty. No reference is taken on either node, so the caller
  // must keep the node while it uses the generator.
  if (!data_ || data_->orphaned()) return;
  if (!data_->loaded()) data_->load();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN holds the place of an empty sweep, so positions stay equal to sweep numbers: an empty
  // middle sweep of three gives first, NaN, last.
  auto first = [&](int sweep) {
    gdmValues v = data_->values(sweep);
    return v.empty() ? nan : v[0];
  };
  switch (data_->shape()) {
    case gdmShapeCurves: {
      int n = data_->sweepCount();
      for (int s = 0; s < n; ++s) {
        gdmValues v = data_->values(s);
        values_.push_back(v);
        counts_.push_back(v.size());
      }
      break;
    }
    case gdmShapeSweepSlice:
      return;
    case gdmShapePerSweep: {
      int n = data_->sweepCount();
      made_.reserve(static_cast<size_t>(std::max(n, 0)));
      for (int s = 0; s < n; ++s) made_.push_back(first(s));
      break;
    }
    case gdmShapeSingle:
      made_.push_back(first(0));
      break;
    default:
      return;
  }
  // made_ is complete by now, so its address can be handed out; a later push_back could move it.
  // Four sweeps of one value each become one entry of 4 points, and sweepCount() answers 1.
  if (data_->shape() != gdmShapeCurves) {
    gdmValues v;
    v.d = made_.data();
    v.n = static_cast<int64_t>(made_.size());
    values_.push_back(v);
    counts_.push_back(v.n);
  }
  ready_ = true;
}

int64_t pnlNodeDataGenerator::pointCount(int sweep) const {
  return sweep >= 0 && sweep < sweepCount() ? counts_[static_cast<size_t>(sweep)] : 0;
}

gdmValues pnlNodeDataGenerator::values(int sweep) const {
  return sweep >= 0 && sweep < sweepCount() ? values_[static_cast<size_t>(sweep)] : gdmValues{};
}

// ---- curve styles ----

pnlNodePref::pnlNodePref(int index) : index_(index) {}
pnlNodePref::~pnlNodePref() = default;

std::unique_ptr<pnlNodePref> pnlNodePref::copy(const pnlNodePref& style, int index) {
  auto p = std::make_unique<pnlNodePref>(index);
  p->color_ = style.color_;
  p->second_ = style.second_;
  p->integer_ = style.integer_;
  if (style.line_) p->line_ = std::make_unique<LineStyle>(*style.line_);
  if (style.secondLine_) p->secondLine_ = std::make_unique<LineStyle>(*style.secondLine_);
  if (style.symbol_) p->symbol_ = style.symbol_->clone();
  return p;
}

kit::Color pnlNodePref::color() const {
  try {
    // A failing lookup ends in black like a missing one; color_ is not consulted.
    if (auto c = prefCurveColorLookup(index_)) return *c;
  } catch (...) {
  }
  return kit::Color::rgb(0, 0, 0);
}

// The reference lasts until the next call, which replaces the object behind it.
const LineStyle& pnlNodePref::dash() {
  line_ = std::make_unique<LineStyle>(lineStyleByIndex(prefCurveDashLookup(index_)));
  return *line_;
}

const LineStyle& pnlNodePref::secondLineStyle() {
  // Same preference entry as dash(), but kept apart so a call to one leaves the other's reference
  // valid.
  secondLine_ = std::make_unique<LineStyle>(lineStyleByIndex(prefCurveDashLookup(index_)));
  return *secondLine_;
}

const PlotSymbol& pnlNodePref::symbol() const { return prefBuiltinSymbol(prefCurveSymbolIndex(index_)); }
int pnlNodePref::freq() const { return prefCurveFreqLookup(index_); }
int pnlNodePref::cont() const { return prefCurveContLookup(index_); }

void pnlNodePref::setColor(const std::optional<kit::Color>& c) {
  color_ = c;
  // color() reads the preference and not color_, so this write is what makes the new colour show.
  prefSetCurveColor(index_, c);
}
