/*
 * Keeps signal nodes: their lifetime, names, values, ranges and loading. A node either holds its
 * own arrays or reads through to its parent or to shared x values, and its origin and shape decide
 * which, so callers go through the same accessors for all of them. Holders count references
 * through gdmNodePtr, while a data set can orphan a node at any time; an orphan stays a valid
 * object that answers empty. Loading settles the x values first, because the point counts come
 * from them, then stores values, sets loaded_ and computes the ranges, in that order.
 */
#include "gdm/node.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "error/error.h"
#include "gdm/dataset.h"
#include "gdm/wavefile.h"
#include "qil/qil.h"

namespace {

int64_t gLive = 0;
gdmReferenceWriter gWriter = nullptr;

constexpr const char* kOutOfMemory = "Out of memory, exit immediately";

// The view borrows the vector's storage, so it is good only until that vector is resized, cleared
// or replaced.
gdmValues viewOf(const std::vector<float>& v) { return {v.data(), nullptr, static_cast<int64_t>(v.size())}; }
gdmValues viewOf(const std::vector<double>& v) { return {nullptr, v.data(), static_cast<int64_t>(v.size())}; }

// The result travels in min, whether the smallest or the largest was asked for. Sweeps without a
// valid point are skipped, and when none is left the answer is 0 with valid unset.
gdmRange combine(const std::vector<gdmRange>& r, bool wantMin, bool mag) {
  gdmRange out;
  bool any = false;
  double best = 0;
  for (const gdmRange& g : r) {
    if (!g.valid) continue;
    double v = mag ? (wantMin ? g.minMag : g.maxMag) : (wantMin ? g.min : g.max);
    if (!any || (wantMin ? v < best : v > best)) best = v;
    any = true;
  }
  out.min = best;
  out.valid = any;
  return out;
}

}  // namespace

namespace {
// One pass, no branches on the data: comparisons with NaN are false, so NaN never takes
// part, and the loop vectorises.
template <class T>
gdmRange rangeOf(const T* p, int64_t n) {
  // For {NaN, -3, 2} the range is min -3, max 2, minMag 2, maxMag 3 and valid 2.
  gdmRange r;
  int64_t i = 0;
  while (i < n && std::isnan(p[i])) ++i;
  // Empty or all NaN: there is no value to start from, so the range goes back as constructed.
  if (i == n) return r;
  T mn = p[i], mx = p[i], amn = std::fabs(p[i]);
  int64_t valid = 0;
  for (; i < n; ++i) {
    T x = p[i];
    T a = std::fabs(x);
    // NaN does not equal itself, so it adds 0 to the count.
    valid += x == x;
    mn = x < mn ? x : mn;
    mx = x > mx ? x : mx;
    amn = a < amn ? a : amn;
  }
  r.min = mn;
  r.max = mx;
  r.minMag = amn;
  // The largest magnitude must lie at one of the two ends, so it needs no tracking in the loop.
  // The smallest can lie anywhere: in {-3, 2, 5} it is 2.
  r.maxMag = std::max(std::fabs(static_cast<double>(mn)), std::fabs(static_cast<double>(mx)));
  r.valid = valid;
  return r;
}
}  // namespace

gdmRange gdmComputeRange(const gdmValues& v) {
  // A view has at most one of the two pointers set; with neither, the default range is returned.
  if (v.f) return rangeOf(v.f, v.n);
  if (v.d) return rangeOf(v.d, v.n);
  return {};
}

void gdmXValues::computeRanges() {
  // The ranges are looked up by sweep beside the x arrays, so this has to run again after x is
  // changed.
  ranges.resize(x.size());
  for (size_t s = 0; s < x.size(); ++s) ranges[s] = gdmComputeRange(viewOf(x[s]));
}

double gdmMagnitude(double imag, double real) { return std::sqrt(imag * imag + real * real); }

double gdmPhaseDegrees(double imag, double real) {
  // The angle of zero is fixed at 0 here, since atan2 would answer 180 or -180 degrees for some
  // signed zeros. Otherwise imag 1 with real 0 gives 90.
  if (imag == 0 && real == 0) return 0;
  return std::atan2(imag, real) * (180.0 / std::numbers::pi);
}

// ---- gdmNodePtr ------------------------------------------------------------------------

gdmNodePtr::gdmNodePtr(gdmNode* n) : p_(n) {
  if (p_) p_->ref();
}
gdmNodePtr::gdmNodePtr(const gdmNodePtr& o) : p_(o.p_) {
  if (p_) p_->ref();
}
gdmNodePtr& gdmNodePtr::operator=(const gdmNodePtr& o) {
  // The new reference is taken before the old one is released, so assigning a pointer to itself,
  // or a node that only the old node kept alive, does not destroy it midway.
  if (o.p_) o.p_->ref();
  gdmNode* old = p_;
  p_ = o.p_;
  if (old) old->release();
  return *this;
}
gdmNodePtr& gdmNodePtr::operator=(gdmNodePtr&& o) noexcept {
  // The reference moves over without touching the count. Without this test a move onto itself
  // would clear the pointer and release the node.
  if (this != &o) {
    gdmNode* old = p_;
    p_ = o.p_;
    o.p_ = nullptr;
    if (old) old->release();
  }
  return *this;
}
gdmNodePtr::~gdmNodePtr() { reset(); }
// Takes over a reference the caller already counted, such as one given up by detach(), so it does
// not call ref().
gdmNodePtr gdmNodePtr::adopt(gdmNode* n) {
  gdmNodePtr p;
  p.p_ = n;
  return p;
}
gdmNode* gdmNodePtr::detach() {
  gdmNode* n = p_;
  p_ = nullptr;
  return n;
}
void gdmNodePtr::reset() {
  gdmNode* old = p_;
  // Cleared before the release, because the release can run the node's destructor and code that
  // comes back to this pointer.
  p_ = nullptr;
  if (old) old->release();
}

// ---- construction ----------------------------------------------------------------------

gdmNode::gdmNode(GdmDataSet* ds, int shape, int origin, std::string name)
    : ds_(ds), shape_(shape), origin_(origin), name_(std::move(name)) {
  ++gLive;
  // Being registered is what lets the data set orphan this node when it ends. A node without a
  // data set stands free and answers to nobody.
  if (ds_) ds_->registerNode(this);
}

int64_t gdmNode::liveCount() { return gLive; }

gdmNodePtr gdmNode::makeFileNode(GdmDataSet* ds, std::shared_ptr<WaveFile> file, int origin, int shape, int item) {
  WaveItem it = file ? file->item(item) : WaveItem();
  gdmNodePtr n(new gdmNode(ds, shape, origin, std::move(it.name)));
  n->file_ = file;
  n->item_ = item;
  // File nodes count as listed from the start, so registerName() leaves them alone.
  n->listed_ = true;
  // computeKind() reads the item's type through file_ and item_, so both are set before it, and
  // the display name, which needs the kind, comes after it.
  n->kind_ = n->computeKind();
  n->display_ = it.plainName ? n->name_ : displayName(origin, n->kind_, n->name_);
  return n;
}

// Makes a result whose kind follows from its shape. It is in no list until registerName() puts it
// there, and its display name is the plain name without a keyword.
gdmNodePtr gdmNode::makeNamed(GdmDataSet* ds, int shape, std::string name) {
  gdmNodePtr n(new gdmNode(ds, shape, gdmOriginResult, std::move(name)));
  n->kind_ = n->computeKind();
  n->display_ = n->name_;
  return n;
}

gdmNodePtr gdmNode::makeComplexPart(GdmDataSet* ds, std::shared_ptr<WaveFile> file, int kind, int item) {
  std::string name = file ? file->item(item).name : std::string();
  gdmNodePtr n(new gdmNode(ds, gdmShapeCurves, gdmOriginComplex, std::move(name)));
  n->file_ = file;
  n->item_ = item;
  // The caller gives the kind, because several parts of a complex signal stand for the same file
  // item and its type could not tell them apart.
  n->kind_ = kind;
  n->listed_ = true;
  n->display_ = displayName(gdmOriginComplex, kind, n->name_);
  return n;
}

gdmNode::~gdmNode() {
  // Set first, so that references taken and dropped by handlers during the teardown cannot make
  // release() delete the node a second time.
  deleting_ = true;
  retire(!orphaned_);
  subscriberDestroy();
  --gLive;
}

void gdmNode::release() {
  if (refs_ <= 0) return;
  // A count that reaches 0 while the node is being destroyed is ignored; only the first drop to 0
  // deletes.
  if (--refs_ == 0 && !deleting_) {
    deleting_ = true;
    delete this;
  }
}

void gdmNode::orphan() {
  if (orphaned_) return;
  // The guard may turn out to hold the last reference, in which case the node is deleted as this
  // function returns. The caller must not touch it afterwards without a reference of its own.
  gdmNodePtr guard(this);  // holders may drop their references while we broadcast
  retire(true);
}

void gdmNode::retire(bool broadcastGone) {
  if (retired_) return;
  // Both flags are set before the broadcast: handlers already see an orphan whose accessors answer
  // empty, and a nested call returns at once.
  retired_ = true;
  orphaned_ = true;
  if (broadcastGone) broadcast(gdmEventNodeDestroyed);
  // The children are moved out first, so nothing reached from their broadcasts walks a list that
  // is being taken apart.
  std::vector<gdmNodePtr> kids = std::move(children_);
  children_.clear();
  for (gdmNodePtr& c : kids) {
    if (!c) continue;
    // With the parent cleared, the child's own retire() does not reach back into this node.
    c->parent_ = nullptr;
    c->orphan();
  }
  kids.clear();
  // Links are plain pointers without a reference. Only parts that still name this node as their
  // parent are orphaned; one since linked elsewhere is left alone.
  for (gdmNode*& l : links_) {
    gdmNode* part = l;
    l = nullptr;
    if (part && part->parent_ == this) {
      part->parent_ = nullptr;
      part->orphan();
    }
  }
  // The other direction: a part that goes before its parent takes itself out of the parent's
  // links, which would otherwise dangle.
  if (parent_) {
    for (gdmNode*& l : parent_->links_)
      if (l == this) l = nullptr;
    parent_ = nullptr;
  }
  // The data set is told while ds_ is still set. After that the arrays go too, so a holder that
  // keeps the orphan does not keep its values in memory.
  if (ds_) ds_->unregisterNode(this);
  ds_ = nullptr;
  file_.reset();
  v_.clear();
  v2_.clear();
  dv_.clear();
  range_.clear();
  range2_.clear();
  ownX_.reset();
  shownX_.reset();
  loaded_ = false;
  listed_ = false;
}

// ---- names and kinds -------------------------------------------------------------------

std::string gdmNode::displayName(int origin, int kind, std::string_view name) {
  // Only signals read from a file get a type keyword in front; other names are shown as they are.
  if (origin != gdmOriginFileSignal && origin != gdmOriginComplex) return std::string(name);
  const char* kwp = gdmKindKeyword(kind);
  if (!kwp) return std::string(name);
  std::string_view kw(kwp);
  std::string out(kw);
  size_t paren = name.find('(');
  std::string_view rest = name;
  if (paren != std::string_view::npos) {
    std::string_view prefix = name.substr(0, paren);
    rest = name.substr(paren + 1);
    // The keyword replaces as many letters of the prefix as it has itself, and the rest of a
    // longer prefix stays. With keyword vr, "v(out" becomes "vr(out"; with keyword v, "vab(out"
    // stays "vab(out". A name without a parenthesis gets one, so "out" becomes "vr(out", and no
    // closing one is added.
    if (prefix.size() > kw.size()) out += prefix.substr(kw.size());
  }
  out += '(';
  out += rest;
  return out;
}

// Built from the raw name each time, so repeated calls do not pile up keywords. The node's own
// kind is not changed.
void gdmNode::updateDisplayName(int kind) { display_ = displayName(origin_, kind, name_); }

int gdmNode::computeKind() const {
  switch (origin_) {
    case gdmOriginSweepSlice:
      // A slice is of its parent's kind; without a parent it keeps the kind it has.
      return parent_ ? parent_->kind_ : kind_;
    case gdmOriginMeasure:
      return gdmKindMeasures;
    case gdmOriginOuterSweep:
      return gdmKindOuterSweep;
    case gdmOriginResult:
      return gdmResultKind(shape_);
    default:
      break;
  }
  std::shared_ptr<WaveFile> f = file_.lock();
  // A file that is gone or an item outside the file's signals and sweeps gives kind 0.
  if (!f || item_ < 0 || item_ >= f->itemCount() || item_ >= f->signalCount() + f->sweepCount()) return 0;
  int type = f->item(item_).type;
  // Types 1 to 8 of an independent variable map to 201 to 208; any other type counts as a
  // parameter.
  if (origin_ == gdmOriginIndependent) return (type >= 1 && type <= 8) ? type + 200 : gdmKindParameter;
  return (type >= 0 && type < gdmDependentKinds) ? type : 0;
}

void gdmNode::rename(std::string name) {
  if (name_.empty() && display_.empty()) return;
  name_ = std::move(name);
  display_ = name_;
  // The cached reference text quotes the display name, so it is stale now.
  clearReferenceCache();
}

void gdmNode::registerName(std::string name) {
  if (listed_ || !ds_) return;
  gdmNodePtr guard(this);
  // Asks for an existing result of this name and shape to be removed, so that the new one replaces
  // it. Nodes may be let go on the way: the guard keeps this one alive, and ds_ is checked again
  // below before it is used.
  ds_->findResult(name, shape_, true);
  rename(std::move(name));
  if (!ds_) return;
  listed_ = true;
  ds_->addNode(this);
}

// ---- structure -------------------------------------------------------------------------

gdmNode* gdmNode::link(int i) const {
  // Only the head of a complex signal has links, in slots 0 to 2; a part, which has a parent,
  // answers null.
  if (origin_ != gdmOriginComplex || parent_ || i < 0 || i > 2) return nullptr;
  return links_[i];
}

int gdmNode::setLink(int i, gdmNode* part) {
  if (origin_ != gdmOriginComplex || parent_ || i < 0 || i > 2) return 0;
  // No reference is taken, so someone else has to own the part. retire() clears the pointers on
  // both sides when either node goes.
  links_[i] = part;
  if (part) part->parent_ = this;
  return 1;
}

gdmNode* gdmNode::sweepNode(int i) {
  if (orphaned_ || !ds_ || i < 0 || i >= sweepCount()) return nullptr;
  // Slices and single values cannot be cut further, and a slice reads its parent's arrays, so the
  // parent has to be loaded first.
  if (shape_ == gdmShapeSweepSlice || shape_ == gdmShapeSingle || !loaded_) return nullptr;
  // This only grows the list. Shrinking is left to resizeSweeps(), which also orphans the slices
  // it drops.
  if (children_.size() < static_cast<size_t>(sweepCount())) children_.resize(static_cast<size_t>(sweepCount()));
  gdmNodePtr& slot = children_[static_cast<size_t>(i)];
  if (slot) return slot.get();
  gdmNodePtr c = makeNamed(ds_, shape_ == gdmShapeCurves ? gdmShapeSweepSlice : gdmShapeSingle, name_);
  // Made as a result of the smaller shape, then turned into a slice. It counts as loaded at once
  // because it owns no values, and children_ keeps the reference, so the caller gets a borrowed
  // pointer that stays the same on later calls.
  c->origin_ = gdmOriginSweepSlice;
  c->parent_ = this;
  c->sweepIndex_ = i;
  c->loaded_ = true;
  slot = std::move(c);
  return slot.get();
}

gdmNode* gdmNode::independentNode() {
  if (orphaned_ || !ds_) return nullptr;
  gdmNode* ind = ds_->independentNode();
  if (ind && ind != this && origin_ != gdmOriginIndependent) {
    // The data set has a single independent node for all its signals, so it is pointed at the x
    // values of the node that asked: the nearest ancestor's own, or null for the data set's.
    // Another node asking later points it elsewhere.
    const gdmNode* owner = this;
    while (owner->parent_ && !owner->ownX_) owner = owner->parent_;
    ind->shownX_ = owner->ownX_;
  }
  return ind;
}

// ---- file ------------------------------------------------------------------------------

std::shared_ptr<WaveFile> gdmNode::dataFile() const {
  if (orphaned_) return nullptr;
  // Slices answer with their parent's file and outer sweeps with the independent node's. Others
  // hold a weak pointer, which gives null once the file is gone.
  if (origin_ == gdmOriginSweepSlice && parent_) return parent_->dataFile();
  if (origin_ == gdmOriginOuterSweep) {
    gdmNode* ind = ds_ ? ds_->independentNode() : nullptr;
    return ind ? ind->dataFile() : nullptr;
  }
  return file_.lock();
}

void gdmNode::setDataFile(std::shared_ptr<WaveFile> file) {
  if (orphaned_) return;
  // Follows the same route as dataFile(), so setting the file on a slice changes it for the parent
  // and all its slices.
  if (origin_ == gdmOriginSweepSlice && parent_) return parent_->setDataFile(std::move(file));
  if (origin_ == gdmOriginOuterSweep) {
    if (gdmNode* ind = ds_ ? ds_->independentNode() : nullptr) ind->setDataFile(std::move(file));
    return;
  }
  file_ = file;
}

std::string gdmNode::fileName() const {
  if (orphaned_) return {};
  // Results and constants are left out even when allocValues() gave them a model's file, and so is
  // the index axis, whose values are counted rather than read.
  bool named = origin_ == gdmOriginFileSignal || origin_ == gdmOriginComplex || origin_ == gdmOriginMeasure ||
               origin_ == gdmOriginDerived || origin_ == gdmOriginOuterSweep ||
               (origin_ == gdmOriginIndependent && kind_ != gdmKindIndexAxis);
  if (!named) return {};
  std::shared_ptr<WaveFile> f = dataFile();
  return f ? f->path() : std::string();
}

bool gdmNode::isReadable() const {
  if (orphaned_ || !ds_) return false;
  std::shared_ptr<WaveFile> f = dataFile();
  // Having a file is not enough: it must still be among the data set's entries, because file_ can
  // come from a model node of another data set.
  return f && ds_->hasFile(f.get());
}

// ---- counts ----------------------------------------------------------------------------

int gdmNode::sweepCount() const {
  if (orphaned_) return 0;
  return ds_ ? ds_->sweepCount() : 1;  // a free-standing node (a constant) has one
}

int64_t gdmNode::pointCount(int sweep) const {
  if (orphaned_ || sweep < 0) return 0;
  std::shared_ptr<const gdmXValues> x = xSource();
  // Compared by pointer: x values of the node's own, or of an ancestor, bring their own counts,
  // while the shared ones leave the answer to the data set.
  if (x && (!ds_ || x.get() != ds_->xValues().get()))
    return static_cast<size_t>(sweep) < x->counts.size() ? x->counts[static_cast<size_t>(sweep)] : 0;
  return ds_ ? ds_->pointCount(sweep) : 0;
}

std::vector<int64_t> gdmNode::pointCounts() const {
  std::vector<int64_t> out;
  int n = sweepCount();
  out.reserve(static_cast<size_t>(n));
  for (int s = 0; s < n; ++s) out.push_back(pointCount(s));
  return out;
}

int64_t gdmNode::totalPoints() const {
  int64_t t = 0;
  // Counts the points along x whatever the shape, so a per-sweep node over 3 sweeps of 100 points
  // gives 300. sweepPoints() counts the values the node itself offers.
  for (int s = 0; s < sweepCount(); ++s) t += pointCount(s);
  return t;
}

int64_t gdmNode::sweepPoints(int sweep) const {
  if (orphaned_) return 0;
  switch (shape_) {
    case gdmShapeCurves:
      return pointCount(sweep);
    case gdmShapeSweepSlice:
      // A slice has one sweep, number 0, which stands for sweep sweepIndex_ of the data set.
      return sweep == 0 ? pointCount(sweepIndex_ >= 0 ? sweepIndex_ : 0) : 0;
    case gdmShapePerSweep:
      return (sweep >= 0 && sweep < sweepCount()) ? 1 : 0;
    default:
      return sweep == 0 ? 1 : 0;
  }
}

// ---- values ----------------------------------------------------------------------------

std::shared_ptr<const gdmXValues> gdmNode::xSource() const {
  if (orphaned_) return nullptr;
  // The x values are looked for in this order: those last shown for the independent node, the
  // nearest own ones going up the parents, then the data set's.
  if (origin_ == gdmOriginIndependent && shownX_) return shownX_;
  for (const gdmNode* n = this; n; n = n->parent_)
    if (n->ownX_) return n->ownX_;
  return ds_ ? ds_->xValues() : nullptr;
}

gdmValues gdmNode::xValues(int sweep) const {
  std::shared_ptr<const gdmXValues> x = xSource();
  if (!x) return {};
  // A slice knows its sweep, so the argument is ignored. The returned view does not keep the x
  // values alive; it is good while the node or data set that owns them holds on to them.
  int s = (shape_ == gdmShapeSweepSlice && sweepIndex_ >= 0) ? sweepIndex_ : sweep;
  if (s < 0 || static_cast<size_t>(s) >= x->x.size()) return {};
  return viewOf(x->x[static_cast<size_t>(s)]);
}

gdmValues gdmNode::values(int sweep) const {
  if (orphaned_ || sweep < 0) return {};
  if (origin_ == gdmOriginIndependent) {
    if (!loaded_) return {};
    std::shared_ptr<const gdmXValues> x = xSource();
    if (!x || static_cast<size_t>(sweep) >= x->x.size()) return {};
    return viewOf(x->x[static_cast<size_t>(sweep)]);
  }
  // Slices and linked complex parts store nothing. A slice's sweep 0 is the parent's sweep
  // sweepIndex_, and a part's values are the parent's second values. Derived nodes have a parent
  // too but fall through to their own arrays.
  if (parent_ && origin_ == gdmOriginSweepSlice) return sweep == 0 ? parent_->values(sweepIndex_) : gdmValues{};
  if (parent_ && origin_ == gdmOriginComplex) return parent_->secondValues(sweep);
  // A node holds either doubles or floats; doubles are looked at first.
  if (!dv_.empty())
    return static_cast<size_t>(sweep) < dv_.size() ? viewOf(dv_[static_cast<size_t>(sweep)]) : gdmValues{};
  if (static_cast<size_t>(sweep) < v_.size()) return viewOf(v_[static_cast<size_t>(sweep)]);
  return {};
}

gdmValues gdmNode::secondValues(int sweep) const {
  if (orphaned_ || sweep < 0) return {};
  if (parent_ && origin_ == gdmOriginSweepSlice) return sweep == 0 ? parent_->secondValues(sweepIndex_) : gdmValues{};
  if (static_cast<size_t>(sweep) < v2_.size()) return viewOf(v2_[static_cast<size_t>(sweep)]);
  return {};
}

bool gdmNode::hasSecondValues() const {
  if (orphaned_) return false;
  if (parent_ && origin_ == gdmOriginSweepSlice) return parent_->hasSecondValues();
  return !v2_.empty();
}

float* gdmNode::writableValues(int sweep) {
  if (orphaned_ || sweep < 0 || origin_ == gdmOriginIndependent) return nullptr;
  // Writing through a slice or a part changes the parent's array. The ranges are not updated, so
  // computeRanges() is due on the node that owns the values.
  if (parent_ && origin_ == gdmOriginSweepSlice) return sweep == 0 ? parent_->writableValues(sweepIndex_) : nullptr;
  if (parent_ && origin_ == gdmOriginComplex) return parent_->writableSecond(sweep);
  // For a node that holds doubles v_ is empty, so the answer is null; setValue() handles those
  // itself.
  if (static_cast<size_t>(sweep) >= v_.size()) return nullptr;
  return v_[static_cast<size_t>(sweep)].data();
}

float* gdmNode::writableSecond(int sweep) {
  if (orphaned_ || sweep < 0) return nullptr;
  if (parent_ && origin_ == gdmOriginSweepSlice) return sweep == 0 ? parent_->writableSecond(sweepIndex_) : nullptr;
  if (static_cast<size_t>(sweep) >= v2_.size()) return nullptr;
  return v2_[static_cast<size_t>(sweep)].data();
}

namespace {
// The (array sweep, point) a value access addresses, after the shape's bounds.
bool locate(const gdmNode& n, int sweep, int64_t point, int* arraySweep, int64_t* arrayPoint) {
  // Checks the address against the shape, not against stored arrays. A slice of sweep 2 still gets
  // sweep 0 here, since values() does the step to the parent's sweep 2.
  if (n.orphaned() || sweep < 0 || sweep >= n.sweepCount() || point < 0) return false;
  switch (n.shape()) {
    case gdmShapeCurves:
      if (point >= n.pointCount(sweep)) return false;
      *arraySweep = sweep;
      *arrayPoint = point;
      return true;
    case gdmShapeSweepSlice:
      if (sweep != 0 || point >= n.sweepPoints(0)) return false;
      *arraySweep = 0;
      *arrayPoint = point;
      return true;
    case gdmShapePerSweep:
      if (point != 0) return false;
      *arraySweep = sweep;
      *arrayPoint = 0;
      return true;
    default:
      if (sweep != 0 || point != 0) return false;
      *arraySweep = 0;
      *arrayPoint = 0;
      return true;
  }
}
}  // namespace

int gdmNode::getValue(int sweep, int64_t point, double* out) const {
  int s;
  int64_t p;
  if (!out || !locate(*this, sweep, point, &s, &p)) return 0;
  gdmValues v = values(s);
  // The bounds above come from the x counts; a node that is not loaded has points by that measure
  // but no values, and is stopped here.
  if (p >= v.n) return 0;
  *out = v[p];
  return 1;
}

int gdmNode::getValue(int sweep, int64_t point, float* out) const {
  double d;
  if (!out || !getValue(sweep, point, &d)) return 0;
  *out = static_cast<float>(d);
  return 1;
}

int gdmNode::setValue(int sweep, int64_t point, double value) {
  int s;
  int64_t p;
  if (!locate(*this, sweep, point, &s, &p)) return 0;
  if (!dv_.empty()) {
    if (static_cast<size_t>(s) >= dv_.size() || p >= static_cast<int64_t>(dv_[static_cast<size_t>(s)].size())) return 0;
    dv_[static_cast<size_t>(s)][static_cast<size_t>(p)] = value;
    return 1;
  }
  // The writable pointer carries no length, so the point is checked against the view first.
  if (p >= values(s).n) return 0;
  float* w = writableValues(s);
  // Ends here for a slice whose parent holds doubles: it can be read but not written.
  if (!w) return 0;
  w[p] = static_cast<float>(value);
  return 1;
}

bool gdmNode::indexFor(int64_t i, int* sweep, int64_t* point) const {
  switch (shape_) {
    case gdmShapePerSweep:
      // For a per-sweep node the index is the sweep, so 3 means sweep 3, point 0; for curves it
      // means sweep 0, point 3. The upper limit keeps the cast to int from cutting the number.
      if (i < 0 || i > INT32_MAX) return false;
      *sweep = static_cast<int>(i);
      *point = 0;
      return true;
    case gdmShapeSingle:
      if (i != 0) return false;
      *sweep = 0;
      *point = 0;
      return true;
    default:
      *sweep = 0;
      *point = i;
      return true;
  }
}

int gdmNode::getValueAtIndex(int64_t i, double* out) const {
  int s;
  int64_t p;
  return indexFor(i, &s, &p) ? getValue(s, p, out) : 0;
}

int gdmNode::setValueAtIndex(int64_t i, double value) {
  int s;
  int64_t p;
  return indexFor(i, &s, &p) ? setValue(s, p, value) : 0;
}

int gdmNode::getSecondAtIndex(int64_t i, double* out) const {
  int s, as;
  int64_t p, ap;
  if (!out || !indexFor(i, &s, &p) || !locate(*this, s, p, &as, &ap)) return 0;
  gdmValues v = secondValues(as);
  if (ap >= v.n) return 0;
  *out = v[ap];
  return 1;
}

void gdmNode::fill(double value) {
  if (orphaned_) return;
  // Fills only arrays the node owns, without the second values, so it does nothing on a slice or a
  // linked part. The ranges stay as they were until computeRanges().
  for (auto& a : v_)
    for (float& f : a) f = static_cast<float>(value);
  for (auto& a : dv_)
    for (double& d : a) d = value;
}

// ---- ranges ----------------------------------------------------------------------------

void gdmNode::computeRanges() {
  if (orphaned_ || !loaded_) return;
  if (parent_ && (origin_ == gdmOriginSweepSlice || origin_ == gdmOriginComplex)) return;  // the parent's
  if (origin_ == gdmOriginIndependent) return;  // the x values carry their own
  // One range per stored array, not per sweep of the data set: a slice with its own values has
  // just one, which range() reads at index 0.
  size_t n = !dv_.empty() ? dv_.size() : v_.size();
  range_.assign(n, gdmRange());
  for (size_t s = 0; s < n; ++s) range_[s] = gdmComputeRange(values(static_cast<int>(s)));
  range2_.assign(v2_.size(), gdmRange());
  for (size_t s = 0; s < v2_.size(); ++s) range2_[s] = gdmComputeRange(viewOf(v2_[s]));
}

gdmRange gdmNode::range(int sweep) const {
  if (orphaned_ || !loaded_) return {};
  if (parent_ && origin_ == gdmOriginSweepSlice) return parent_->range(sweepIndex_);
  if (parent_ && origin_ == gdmOriginComplex) return parent_->secondRange(sweep);
  if (origin_ == gdmOriginIndependent) {
    std::shared_ptr<const gdmXValues> x = xSource();
    if (!x || sweep < 0 || static_cast<size_t>(sweep) >= x->ranges.size()) return {};
    return x->ranges[static_cast<size_t>(sweep)];
  }
  // Shapes with one stored array have their range at 0, whatever sweep was asked for.
  int s = (shape_ == gdmShapeSweepSlice || shape_ == gdmShapeSingle) ? 0 : sweep;
  if (s < 0 || static_cast<size_t>(s) >= range_.size()) return {};
  return range_[static_cast<size_t>(s)];
}

gdmRange gdmNode::secondRange(int sweep) const {
  if (orphaned_ || !loaded_) return {};
  if (parent_ && origin_ == gdmOriginSweepSlice) return parent_->secondRange(sweepIndex_);
  int s = (shape_ == gdmShapeSweepSlice || shape_ == gdmShapeSingle) ? 0 : sweep;
  if (s < 0 || static_cast<size_t>(s) >= range2_.size()) return {};
  return range2_[static_cast<size_t>(s)];
}

gdmRange gdmNode::xRange(int sweep) const {
  std::shared_ptr<const gdmXValues> x = xSource();
  int s = (shape_ == gdmShapeSweepSlice && sweepIndex_ >= 0) ? sweepIndex_ : sweep;
  if (!x || s < 0 || static_cast<size_t>(s) >= x->ranges.size()) return {};
  return x->ranges[static_cast<size_t>(s)];
}

namespace {
// Single-array shapes are asked once; asking for each sweep would only repeat the same range.
std::vector<gdmRange> rangesOf(const gdmNode& n) {
  std::vector<gdmRange> r;
  if (n.shape() == gdmShapeSweepSlice || n.shape() == gdmShapeSingle) {
    r.push_back(n.range(0));
  } else {
    for (int s = 0; s < n.sweepCount(); ++s) r.push_back(n.range(s));
  }
  return r;
}
// Reduces all sweeps to one number, which is carried in min even when the maximum is wanted.
double pick(const gdmNode& n, bool wantMin, bool mag) {
  std::vector<gdmRange> r = rangesOf(n);
  if (mag) {
    gdmRange out;
    bool any = false;
    for (const gdmRange& g : r) {
      if (!g.valid) continue;
      double v = wantMin ? g.minMag : g.maxMag;
      if (!any || (wantMin ? v < out.min : v > out.min)) out.min = v;
      any = true;
    }
    return out.min;
  }
  return combine(r, wantMin, false).min;
}
}  // namespace

double gdmNode::minValue() const { return pick(*this, true, false); }
double gdmNode::maxValue() const { return pick(*this, false, false); }
double gdmNode::minMagnitude() const { return pick(*this, true, true); }
double gdmNode::maxMagnitude() const { return pick(*this, false, true); }

// ---- memory ----------------------------------------------------------------------------

int gdmNode::allocValues(const gdmNode* model) {
  // Lays out zero-filled arrays in the shape of this node, sized by the model or, without one, by
  // the node itself. It does not set loaded_; the caller does that once the values are in.
  if (orphaned_) return 0;
  if (model && model != this) {
    if (model->orphaned()) return 0;
    file_ = model->dataFile();
    std::shared_ptr<const gdmXValues> mx = model->xSource();
    // Taken over only when the model's x values differ from its data set's, so that an ordinary
    // node keeps following the shared ones.
    if (!ownX_ && mx && (!model->ds_ || mx != model->ds_->xValues())) ownX_ = mx;
    if (shape_ == gdmShapeSweepSlice && sweepIndex_ < 0) sweepIndex_ = model->sweepIndex_;
  }
  // Nodes that read through their parent need no arrays, and that counts as success. Derived nodes
  // are the exception, since deriveFrom() writes its results into v_.
  if (parent_ && (shape_ == gdmShapeSweepSlice || shape_ == gdmShapeSingle) && origin_ != gdmOriginComplex &&
      origin_ != gdmOriginDerived)
    return 1;                                            // reads its parent's sweep
  if (parent_ && origin_ == gdmOriginComplex) return 1;  // reads its parent's second values
  if (origin_ == gdmOriginIndependent) return 1;         // the data set's x values
  const gdmNode& src = (model && model != this) ? *model : *this;
  int sweeps = src.sweepCount();
  try {
    // Built in a local first, so the node's arrays are replaced only when the whole layout exists.
    std::vector<std::vector<float>> v;
    switch (shape_) {
      case gdmShapeCurves:
        v.resize(static_cast<size_t>(sweeps));
        for (int s = 0; s < sweeps; ++s) v[static_cast<size_t>(s)].assign(static_cast<size_t>(src.pointCount(s)), 0.0f);
        break;
      case gdmShapeSweepSlice: {
        // The node's own sweep comes first, then the model's, then sweep 0.
        int s = sweepIndex_ >= 0 ? sweepIndex_ : (src.sweepIndex_ >= 0 ? src.sweepIndex_ : 0);
        v.assign(1, std::vector<float>(static_cast<size_t>(src.pointCount(s)), 0.0f));
        break;
      }
      case gdmShapePerSweep:
        v.assign(static_cast<size_t>(sweeps), std::vector<float>(1, 0.0f));
        break;
      default:
        v.assign(1, std::vector<float>(1, 0.0f));
        break;
    }
    // Outer-sweep parameters are kept as doubles; the float layout only lends its sizes.
    if (origin_ == gdmOriginOuterSweep) {
      dv_.assign(v.size(), {});
      for (size_t s = 0; s < v.size(); ++s) dv_[s].assign(v[s].size(), 0.0);
      v_.clear();
    } else {
      // The copy for the second values must be made before v is moved away.
      if (isComplexNode()) v2_ = v;
      v_ = std::move(v);
    }
  } catch (const std::bad_alloc&) {
    // Out of memory leaves no arrays at all rather than some of them.
    v_.clear();
    v2_.clear();
    dv_.clear();
    errPostMessage(kOutOfMemory, ErrSeverity::Loading);
    return 0;
  }
  return 1;
}

void gdmNode::freeValues() {
  // Clearing frees each sweep's array, and shrink_to_fit asks for the outer vector's storage back
  // as well.
  v_.clear();
  v_.shrink_to_fit();
  v2_.clear();
  v2_.shrink_to_fit();
  dv_.clear();
  range_.clear();
  range2_.clear();
  loaded_ = false;
}

int64_t gdmNode::valueBytes() const {
  int64_t n = 0;
  // Counts capacity, which is what is really held, and only the node's own arrays: a slice that
  // reads its parent gives 0, and shared x values are not included.
  for (const auto& a : v_) n += static_cast<int64_t>(a.capacity() * sizeof(float));
  for (const auto& a : v2_) n += static_cast<int64_t>(a.capacity() * sizeof(float));
  for (const auto& a : dv_) n += static_cast<int64_t>(a.capacity() * sizeof(double));
  return n;
}

int gdmNode::takeValues(std::vector<std::vector<float>> values, std::vector<std::vector<float>> second) {
  if (orphaned_) return 0;
  v_ = std::move(values);
  v2_ = std::move(second);
  dv_.clear();
  // The point counts have to be in place before this runs, since they decide how long each sweep
  // is kept. At 100 points, a sweep of 60 gets 40 NaN and one of 120 loses 20.
  if (shape_ == gdmShapeCurves && ds_) {
    // Every sweep holds exactly its point count, whatever the file gave: callers walk
    // pointCount() points. A short sweep is padded with NaN (no value there).
    size_t sweeps = static_cast<size_t>(sweepCount());
    auto fit = [&](std::vector<std::vector<float>>& a) {
      // An empty second array has to stay empty, because hasSecondValues() tells a complex signal
      // by it.
      if (a.empty()) return;
      a.resize(sweeps);
      for (size_t k = 0; k < sweeps; ++k) a[k].resize(static_cast<size_t>(pointCount(static_cast<int>(k))), NAN);
    };
    try {
      fit(v_);
      fit(v2_);
    } catch (const std::bad_alloc&) {
      freeValues();
      errPostMessage(kOutOfMemory, ErrSeverity::Loading);
      return 0;
    }
  }
  // Set before computeRanges(), which does nothing on a node that is not loaded.
  loaded_ = true;
  computeRanges();
  return 1;
}

int gdmNode::takeValuesRanged(std::vector<std::vector<float>> values, std::vector<gdmRange> ranges) {
  if (orphaned_ || parent_ || origin_ == gdmOriginIndependent || origin_ == gdmOriginOuterSweep) return 0;
  // The caller's ranges are used without a pass over the values, so nothing is padded or cut here:
  // every size must fit exactly. On 0 the node keeps what it had.
  if (ranges.size() != values.size()) return 0;
  if (shape_ == gdmShapeCurves) {
    if (!ds_ || values.size() != static_cast<size_t>(sweepCount())) return 0;
    for (size_t k = 0; k < values.size(); ++k)
      if (static_cast<int64_t>(values[k].size()) != pointCount(static_cast<int>(k))) return 0;
  }
  v_ = std::move(values);
  v2_.clear();
  dv_.clear();
  range_ = std::move(ranges);
  range2_.clear();
  loaded_ = true;
  return 1;
}

int gdmNode::takeDoubles(std::vector<std::vector<double>> values) {
  if (orphaned_) return 0;
  // Sweeps are stored as long as they come. The float arrays are dropped, so one kind of storage
  // remains.
  dv_ = std::move(values);
  v_.clear();
  v2_.clear();
  loaded_ = true;
  computeRanges();
  return 1;
}

int gdmNode::copyValues(const gdmNode& other) {
  if (orphaned_ || other.orphaned() || &other == this || other.shape_ != shape_) return 0;
  int n = shape_ == gdmShapeSweepSlice || shape_ == gdmShapeSingle ? 1 : sweepCount();
  if (n != (shape_ == gdmShapeSweepSlice || shape_ == gdmShapeSingle ? 1 : other.sweepCount())) return 0;
  // All sweeps are compared before the first one is written, so a mismatch leaves the node
  // untouched.
  for (int s = 0; s < n; ++s) {
    gdmValues a = values(s), b = other.values(s);
    if (a.n != b.n || (a.n && !writableValues(s) && dv_.empty())) return 0;
  }
  for (int s = 0; s < n; ++s) {
    gdmValues b = other.values(s);
    if (!dv_.empty()) {
      for (int64_t i = 0; i < b.n; ++i) dv_[static_cast<size_t>(s)][static_cast<size_t>(i)] = b[i];
    } else if (float* w = writableValues(s)) {
      for (int64_t i = 0; i < b.n; ++i) w[i] = static_cast<float>(b[i]);
    }
  }
  if (ownX_ && other.ownX_) ownX_ = other.ownX_;
  computeRanges();
  // Sent after the ranges are new, so a listener that redraws reads values and ranges that belong
  // together.
  broadcast(gdmEventNodeValues);
  return 1;
}

int gdmNode::deriveFrom(double (*f)(double, double), const gdmNode* model) {
  if (orphaned_ || !f || !parent_ || !parent_->loaded_ || !parent_->hasSecondValues()) return 0;
  gdmNode* p = parent_;
  // Without a model the parent gives the layout. The arrays come zero-filled, so points past the
  // shortest of the three lengths below stay 0.
  if (!allocValues(model ? model : p)) return 0;
  size_t n = v_.size();
  for (size_t s = 0; s < n; ++s) {
    gdmValues re = p->values(static_cast<int>(s)), im = p->secondValues(static_cast<int>(s));
    std::vector<float>& out = v_[s];
    int64_t m = std::min<int64_t>({static_cast<int64_t>(out.size()), re.n, im.n});
    // The function takes the imaginary part first. With re 3 and im 4, gdmMagnitude gives 5 and
    // gdmPhaseDegrees about 53.13.
    for (int64_t i = 0; i < m; ++i) out[static_cast<size_t>(i)] = static_cast<float>(f(im[i], re[i]));
  }
  loaded_ = true;
  computeRanges();
  return 1;
}

void gdmNode::resizeSweeps(int oldSweepCount) {
  if (orphaned_) return;
  // The data set already has its new sweep count; the old one is passed in only to decide on the
  // broadcast. Going from 5 to 3, slices 4 and 3 are orphaned and 0 to 2 are kept.
  int n = sweepCount();
  if (!children_.empty() || n < static_cast<int>(children_.size())) {
    while (static_cast<int>(children_.size()) > n) {
      // Taken off the list and cut from the parent before it is orphaned, so its broadcast finds
      // the list in order.
      gdmNodePtr c = std::move(children_.back());
      children_.pop_back();
      if (c) {
        c->parent_ = nullptr;
        c->orphan();
      }
    }
    children_.resize(static_cast<size_t>(n));
    // Slices read this node's arrays, so they cannot count as loaded when it is not.
    if (!loaded_)
      for (gdmNodePtr& c : children_)
        if (c) c->loaded_ = false;
  }
  if (n != oldSweepCount) broadcast(gdmEventNodeSweeps);
}

void gdmNode::setOwnIndependent(std::shared_ptr<const gdmXValues> x) { ownX_ = std::move(x); }

int gdmNode::makeIndexNode() {
  if (orphaned_ || !ds_) return 0;
  // Read before the x values are replaced below, because the new axis is as long as sweep 0 of the
  // old one. Three points give 1, 2, 3.
  int64_t n = ds_->pointCount(0);
  try {
    auto x = std::make_shared<gdmXValues>();
    x->x.assign(1, std::vector<double>(static_cast<size_t>(n)));
    for (int64_t i = 0; i < n; ++i) x->x[0][static_cast<size_t>(i)] = static_cast<double>(i + 1);
    x->counts.assign(1, n);
    x->computeRanges();
    // As the data set's independent node it replaces the x values for all nodes that share them,
    // and shownX_ is dropped so that the new ones are seen. Any other node keeps the numbers as
    // its own values.
    if (ds_->independentNode() == this) {
      ds_->x_ = x;  // the data set's x values
      shownX_.reset();
    } else {
      v_.assign(1, std::vector<float>(x->x[0].begin(), x->x[0].end()));
      range_.assign(1, x->ranges[0]);
    }
  } catch (const std::bad_alloc&) {
    errPostMessage(kOutOfMemory, ErrSeverity::Loading);
    return 0;
  }
  loaded_ = true;
  return 1;
}

// ---- loading ---------------------------------------------------------------------------

int gdmNode::load() {
  if (orphaned_ || !ds_) return 0;
  // Comes before the loaded test, so a node whose file has left the data set answers 0 even if its
  // values are still in memory.
  if (!isReadable()) return 0;
  if (loaded_) return 1;
  std::shared_ptr<WaveFile> f = dataFile();
  // Reading can broadcast, and a handler may drop the last outside reference. For the same reason
  // orphaned_ is checked again after each read below.
  gdmNodePtr guard(this);
  if ((origin_ == gdmOriginComplex && parent_) || origin_ == gdmOriginDerived) {
    gdmNode* p = parent_;
    if (!p) return 0;
    if (!p->loaded_ && !p->load()) return 0;
    if (orphaned_) return 0;
    if (origin_ == gdmOriginComplex) {
      if (!p->hasSecondValues()) return 0;
      // Nothing is copied: the values come from the parent's second values on each access.
      loaded_ = true;
      return 1;
    }
    // Which quantity to derive follows from the kinds: one below the parent's is the magnitude,
    // anything else the phase. Under a parent of kind 2, a node of kind 1 gets the magnitude.
    bool magnitude = kind_ == p->kind_ - 1;
    return deriveFrom(magnitude ? gdmMagnitude : gdmPhaseDegrees, p);
  }
  // A file signal's values come with the nodes named for a later read of its file, and
  // with the sweep table when that is not read yet: one pass.
  const bool fileSignal =
      (origin_ == gdmOriginFileSignal || origin_ == gdmOriginComplex) && item_ >= 0 && f && !f->readsAll();
  if (fileSignal) return ds_->loadNodes(std::vector<gdmNode*>{this}) && loaded_ ? 1 : 0;
  // The x values first: every layout below needs the point counts.
  gdmNode* ind = ds_->independentNode();
  if (!ds_->xValues() || (ind && !ind->loaded_)) {
    // Some files can only be read whole; for the others the sweep table is enough at this point.
    if (f->readsAll())
      ds_->readAllSignals(f.get());
    else if (!ds_->readIndex(f.get()))
      return 0;
    if (orphaned_) return 0;
  }
  if (loaded_ || origin_ == gdmOriginOuterSweep || origin_ == gdmOriginIndependent) {
    // readIndex() leaves the file open, so each way out from here closes it. Outer sweeps and the
    // independent variable have no values beyond the sweep table, so there is nothing more to read
    // for them.
    f->closeFile();
    return loaded_ ? 1 : 0;
  }
  if (origin_ == gdmOriginSweepSlice || origin_ == gdmOriginResult) {
    f->closeFile();
    // The file holds no values for slices and results, so they get zero-filled arrays of the right
    // size, unless they read through a parent.
    if (!allocValues(nullptr)) return 0;
    loaded_ = true;
    computeRanges();
    return 1;
  }
  if (origin_ == gdmOriginMeasure || origin_ == gdmOriginObsolete || item_ < 0) {
    f->closeFile();
    return 0;
  }
  if (f->readsAll()) {
    ds_->readAllSignals(f.get());
    // The read serves all nodes of the file, so this node's own flag tells whether its values
    // came.
    return loaded_ ? 1 : 0;
  }
  return ds_->loadNodes(std::vector<gdmNode*>{this}) && loaded_ ? 1 : 0;
}

// ---- reference text --------------------------------------------------------------------

void gdmSetReferenceWriter(gdmReferenceWriter writer) { gWriter = writer; }

std::string gdmDefaultReferenceText(gdmNode& node, const gdmNode* xNode) {
  GdmDataSet* ds = node.dataSet();
  if (!ds) return {};
  // For design 1, analysis 2, sweep 3 of a node shown as out, the text is
  // node(D1,"A2","out","S3"). The design is written bare, the other parts in quotes.
  std::string head =
      "node(D" + std::to_string(ds->designNumber()) + ",\"A" + std::to_string(ds->analysisNumber()) + "\",\"";
  gdmNode* parent = node.parent();
  // A slice names its parent by display name: the parts of a complex signal share one raw name.
  const std::string& name =
      (parent && node.origin() == gdmOriginSweepSlice) ? parent->displayName() : node.displayName();
  std::string out = head + QILquote(name) + "\"";
  if (parent)
    out += ",\"S" + std::to_string(node.sweepIndex()) + "\"";
  else if (xNode)
    out += ",\"ALL\"";
  if (xNode) out += ",\"" + QILquote(xNode->displayName()) + "\"";
  out += ")";
  return out;
}

std::string gdmNode::referenceText() {
  if (orphaned_ || !ds_) return {};
  // The text contains the design number, so the cached one is used only while that number is the
  // same.
  if (!refText_.empty() && refDesign_ == ds_->designNumber()) return refText_;
  refText_ = gWriter ? gWriter(*this, nullptr) : gdmDefaultReferenceText(*this, nullptr);
  refDesign_ = ds_->designNumber();
  return refText_;
}

std::string gdmNode::referenceTextWith(const gdmNode* xNode) {
  if (orphaned_ || !ds_) return {};
  if (!xNode || xNode == ds_->independentNode()) return referenceText();
  refText_ = gWriter ? gWriter(*this, xNode) : gdmDefaultReferenceText(*this, xNode);
  // Marks the cache as not fit for reuse: referenceText() compares this with the design's number
  // and so writes the plain text anew, without the x node.
  refDesign_ = -2;
  return refText_;
}
