// Reading result and measure files into data sets: first reads, the independent values,
// batch loads and re-reads of files that changed on disk.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string_view>
#include <unordered_map>

#include "error/error.h"
#include "gdm/dataset.h"

namespace {

constexpr const char* kOutOfMemory = "Out of memory, exit immediately";
constexpr const char* kReadError = "internal file reading error";

// The messages of a failed library read; the file is closed whatever the failure.
void readFailed(WaveFile& f) {
  int e = f.lastError();
  if (e == GDL_ERR_NO_MEMORY)
    errPostMessage(kOutOfMemory, ErrSeverity::Loading);
  else if (e == GDL_ERR_BAD_DATA)
    errPostMessage(kReadError, ErrSeverity::Loading);
  f.closeFile();
}

bool fileTimes(const std::string& path, int64_t* ctime, int64_t* mtime) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  *ctime = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  *mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool isComplexItem(const WaveItem& it) {
  return it.kind == GDL_KIND_COMPLEX_FLOAT || it.kind == GDL_KIND_COMPLEX_DOUBLE;
}

}  // namespace

// The old nodes of a re-read, so each new signal finds its old node without a scan: the first
// of the list that matches by name or display name, as a scan in list order would.
//
// A file re-read after a new run mostly lists the same signals in the same order, and the new
// signals come in the old list's order. So while every slot before a cursor has been taken,
// the slot at the cursor is the first candidate and is simply compared. The first new signal
// that does not take it builds a table of what is left: each name heads a chain of slots in
// list order, in an open-addressed table (no allocation per name). The keys are views of the
// old nodes' names, which stay alive (held by the old list or by the new one) and unchanged
// while the index is used.
class GdmReuseIndex {
 public:
  explicit GdmReuseIndex(std::vector<gdmNodePtr>* reuse) : reuse_(reuse) { skipTaken(); }

  // Takes the old node of that name out of the list (null when none).
  gdmNodePtr take(const std::string& name, bool complexNode) {
    if (!reuse_) return {};
    if (!built_) {
      if (cursor_ < reuse_->size()) {
        gdmNodePtr& n = (*reuse_)[cursor_];
        if (fits(*n, complexNode) && (n->name() == name || n->displayName() == name)) {
          taken_ = cursor_;
          gdmNodePtr got = std::move(n);
          skipTaken();
          return got;
        }
      }
      build();
    }
    const Head* h = find(name);
    if (!h) return {};
    for (uint32_t l = h->first; l != kNone; l = links_[l].next) {
      gdmNodePtr& n = (*reuse_)[links_[l].slot];
      if (n && fits(*n, complexNode)) {
        taken_ = links_[l].slot;
        return std::move(n);
      }
    }
    return {};
  }
  // Clears the list's references to the parts of a complex node taken over.
  void releaseParts(const gdmNode* complexNode) {
    if (!reuse_) return;
    for (int l = 0; l < 3; ++l) {
      const gdmNode* part = complexNode->link(l);
      if (!part) continue;
      size_t k = slotOf(part);
      if (k < reuse_->size() && (*reuse_)[k]->parent() == complexNode) (*reuse_)[k].reset();
    }
    if (!built_) skipTaken();
  }
  // Puts a node back at the end of the list.
  void putBack(gdmNodePtr n) {
    reuse_->push_back(std::move(n));
    if (built_) add(reuse_->size() - 1);
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Link {
    std::string_view key;
    uint32_t slot, next;
  };
  // Small, so that the table of a wide file stays in the cache: the key is its first link's.
  struct Head {
    uint32_t hash = 0;
    uint32_t first = kNone, last = kNone;
  };

  // Where a part is in the list: the slots after its complex node's, where a first read put
  // them; else from a table of every part, made on first need.
  size_t slotOf(const gdmNode* part) {
    for (size_t k = taken_ + 1; k < std::min(reuse_->size(), taken_ + 4); ++k)
      if ((*reuse_)[k].get() == part) return k;
    if (!partsBuilt_) {
      partsBuilt_ = true;
      for (size_t k = 0; k < reuse_->size(); ++k)
        if ((*reuse_)[k] && (*reuse_)[k]->parent()) parts_.emplace((*reuse_)[k].get(), k);
    }
    auto it = parts_.find(part);
    return it != parts_.end() && (*reuse_)[it->second].get() == part ? it->second : kNone;
  }

  static bool fits(const gdmNode& n, bool complexNode) { return n.isComplexNode() == complexNode && !n.parent(); }

  void skipTaken() {
    if (!reuse_) return;
    while (cursor_ < reuse_->size() && !(*reuse_)[cursor_]) ++cursor_;
  }

  void build() {
    built_ = true;
    size_t keys = 0;
    for (size_t i = cursor_; i < reuse_->size(); ++i)
      if (const gdmNodePtr& n = (*reuse_)[i]) keys += n->displayName() != n->name() ? 2 : 1;
    size_t size = 16;
    while (size < 2 * keys + 2) size *= 2;
    table_.assign(size, Head{});
    links_.reserve(keys + 8);
    for (size_t i = cursor_; i < reuse_->size(); ++i) add(i);
  }

  void add(size_t i) {
    const gdmNodePtr& n = (*reuse_)[i];
    if (!n) return;
    chain(n->name(), i);
    if (n->displayName() != n->name()) chain(n->displayName(), i);
  }

  static uint32_t hashOf(std::string_view key) { return static_cast<uint32_t>(std::hash<std::string_view>{}(key)); }

  void chain(std::string_view key, size_t slot) {
    if (2 * (used_ + 1) > table_.size()) grow();
    const uint32_t l = static_cast<uint32_t>(links_.size());
    links_.push_back({key, static_cast<uint32_t>(slot), kNone});
    const uint32_t hash = hashOf(key);
    Head& h = probe(key, hash);
    if (h.first == kNone) {
      h = Head{hash, l, l};
      ++used_;
    } else {
      links_[h.last].next = l;
      h.last = l;
    }
  }

  // The head of the key, or the empty one where it would go.
  Head& probe(std::string_view key, uint32_t hash) {
    const size_t mask = table_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      Head& h = table_[i];
      if (h.first == kNone || (h.hash == hash && links_[h.first].key == key)) return h;
    }
  }

  const Head* find(std::string_view key) {
    if (table_.empty()) return nullptr;
    const Head& h = probe(key, hashOf(key));
    return h.first == kNone ? nullptr : &h;
  }

  // Keys are unique in the table: the heads move to the first empty place of their hash.
  void grow() {
    std::vector<Head> old = std::move(table_);
    table_.assign(std::max<size_t>(16, old.size() * 2), Head{});
    const size_t mask = table_.size() - 1;
    for (const Head& h : old) {
      if (h.first == kNone) continue;
      size_t i = h.hash & mask;
      while (table_[i].first != kNone) i = (i + 1) & mask;
      table_[i] = h;
    }
  }

  std::vector<gdmNodePtr>* reuse_;
  size_t cursor_ = 0;  // every slot before it is taken (while the table is not built)
  bool built_ = false;
  std::vector<Link> links_;
  std::vector<Head> table_;
  size_t used_ = 0;
  size_t taken_ = 0;  // the slot of the node taken last
  bool partsBuilt_ = false;
  std::unordered_map<const gdmNode*, size_t> parts_;
};

// ---- opening ---------------------------------------------------------------------------

int GdmDataSet::openFile(const std::string& path, bool measure, int* status) {
  if (entryFor(path)) return 0;
  entries_.emplace_back();
  GdmFileEntry& e = entries_.back();
  e.path = path;
  e.measure = measure;
  int st = GDL_STATUS_OK;
  e.file = gdmWaveFileOpener().open(path, measure, st);
  e.status = st;
  if (!e.file) {
    e.done = true;
    if (e.status == GDL_STATUS_OK) e.status = GDL_STATUS_OPEN_ERROR;
    if (status) *status = e.status;
    return 0;
  }
  fileTimes(path, &e.ctime, &e.mtime);
  e.done = false;
  if (!e.file->closeFile()) e.status = GDL_STATUS_CLOSE_ERROR;
  if (status) *status = e.status;
  return 1;
}

int GdmDataSet::readPending() {
  int n = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    GdmFileEntry& e = entries_[i];
    if (e.done || !e.file) continue;
    if (e.measure ? readMeasures(e, false) : readResult(e)) ++n;
  }
  return n;
}

int GdmDataSet::readResultFile(const std::string& path) {
  GdmFileEntry* e = entryFor(path);
  if (!e || e->done || !e->file || e->measure) return 0;
  return readResult(*e);
}

int GdmDataSet::readMeasureFile(const std::string& path) {
  GdmFileEntry* e = entryFor(path);
  if (!e || e->done || !e->file || !e->measure) return 0;
  return readMeasures(*e, false);
}

// ---- building nodes --------------------------------------------------------------------

int GdmDataSet::buildOuter(const std::shared_ptr<WaveFile>& f, std::vector<gdmNodePtr>* reuse) {
  int count = f->paramCount();
  if (count < 0 || f->itemCount() < 1) return 0;
  WaveItem item = f->item(0);
  std::vector<std::string> names(static_cast<size_t>(count));
  if (item.kind == GDL_KIND_STRUCT) {
    for (int m = item.members - 1; m >= 0; --m) {
      std::string name;
      if (m >= count || !f->typeElem(0, m, name)) return 0;
      names[static_cast<size_t>(m)] = name;
    }
  } else {
    for (std::string& n : names) n = item.name;
  }
  std::vector<gdmNodePtr> made(static_cast<size_t>(count));
  for (int j = count - 1; j >= 0; --j) {
    const std::string& name = names[static_cast<size_t>(j)];
    gdmNodePtr n;
    if (reuse)
      for (gdmNodePtr& old : *reuse)
        if (old && old->name() == name) {
          n = std::move(old);
          break;
        }
    if (!n) {
      n = gdmNode::makeNamed(this, gdmShapePerSweep, name);
      n->setOrigin(gdmOriginOuterSweep);
      n->setKind(gdmKindOuterSweep);
      n->setItemIndex(0);
    }
    n->setListed(true);
    made[static_cast<size_t>(j)] = std::move(n);
  }
  if (reuse)
    for (gdmNodePtr& old : *reuse) dropNode(old);
  outer_ = std::move(made);
  return 1;
}

void GdmDataSet::buildSignals(const std::shared_ptr<WaveFile>& f, std::vector<gdmNodePtr>& out,
                              std::vector<gdmNodePtr>* reuse) {
  int sweeps = f->sweepCount();
  GdmReuseIndex index(reuse);
  out.reserve(out.size() + static_cast<size_t>(std::max(0, f->signalCount())));
  for (int i = f->signalCount() - 1; i >= 0; --i) {
    int idx = sweeps + i;
    if (idx >= f->itemCount()) continue;
    WaveItem it = f->item(idx);
    if (it.mark == GDL_MARK_ALIAS) continue;
    if (isComplexItem(it)) {
      // A type without a complex group of its own is shown as a voltage, so the parts
      // still get the Real, Imag, Mag and Phase kinds.
      int k = (it.type >= 1 && it.type + 4 < gdmDependentKinds) ? it.type : 1;
      gdmNodePtr c = index.take(it.name, true);
      if (c) {
        c->setDataFile(f);
        c->setItemIndex(idx);
        out.push_back(c);
        for (int l = 0; l < 3; ++l) {
          gdmNode* part = c->link(l);
          if (!part) continue;
          part->setDataFile(f);
          part->setItemIndex(idx);
          out.emplace_back(part);
        }
        // The parts were held by the old array too; it must not orphan them.
        if (reuse) index.releaseParts(c.get());
        continue;
      }
      c = gdmNode::makeComplexPart(this, f, k + 2, idx);
      gdmNodePtr im = gdmNode::makeComplexPart(this, f, k + 3, idx);
      gdmNodePtr mag = gdmNode::makeComplexPart(this, f, k + 1, idx);
      gdmNodePtr ph = gdmNode::makeComplexPart(this, f, k + 4, idx);
      mag->setOrigin(gdmOriginDerived);
      ph->setOrigin(gdmOriginDerived);
      c->setLink(0, im.get());
      c->setLink(1, mag.get());
      c->setLink(2, ph.get());
      out.push_back(std::move(c));
      out.push_back(std::move(im));
      out.push_back(std::move(mag));
      out.push_back(std::move(ph));
    } else {
      gdmNodePtr n = index.take(it.name, false);
      if (n && n->origin() == gdmOriginFileSignal) {
        n->setDataFile(f);
        n->setItemIndex(idx);
        out.push_back(std::move(n));
        continue;
      }
      if (n && reuse) index.putBack(std::move(n));  // not a plain signal any more
      out.push_back(gdmNode::makeFileNode(this, f, gdmOriginFileSignal, gdmShapeCurves, idx));
    }
  }
}

int GdmDataSet::readResult(GdmFileEntry& entry) {
  std::shared_ptr<WaveFile> f = entry.file;
  auto fail = [&](int status) {
    entry.done = true;  // not parsed again on every lookup
    entry.failed = true;
    entry.status = status;
    f->closeFile();
    return 0;
  };
  if (!f->reopen()) return fail(GDL_STATUS_OPEN_ERROR);
  int sweepItems = f->sweepCount();
  if (sweepItems == 0 && f->signalCount() > 0) return readUnswept(entry);
  if (sweepItems < 1 || sweepItems > f->itemCount()) return fail(GDL_STATUS_BAD_DATA);
  std::vector<gdmNodePtr> oldOuter = std::move(outer_);
  outer_.clear();
  if (sweepItems > 1 && !buildOuter(f, nullptr)) {
    for (gdmNodePtr& n : outer_) dropNode(n);
    outer_ = std::move(oldOuter);
    return fail(GDL_STATUS_BAD_DATA);
  }
  for (gdmNodePtr& n : oldOuter) dropNode(n);
  if (indep_) dropNode(indep_);  // a measure file read first made an INDEX node
  x_.reset();
  sweepCount_ = std::max(1, f->outerCount());
  indep_ = gdmNode::makeFileNode(this, f, gdmOriginIndependent, gdmShapeCurves, sweepItems - 1);
  std::vector<gdmNodePtr> sigs;
  buildSignals(f, sigs, nullptr);
  signals_ = std::move(sigs);
  invalidateNames();
  for (const gdmNodePtr& n : outer_) listNode(n);
  listNode(indep_);
  for (const gdmNodePtr& n : signals_) listNode(n);
  if (f->readsAll()) readAllSignals(f.get());
  entry.done = true;
  resultRead_ = true;
  f->closeFile();
  return 1;
}

// The one-point "INDEX" node of an unswept file (kept when there is one already).
void GdmDataSet::unsweptIndex(const std::shared_ptr<WaveFile>& f) {
  auto x = std::make_shared<gdmXValues>();
  x->x.assign(1, std::vector<double>(1, 1.0));
  x->counts.assign(1, 1);
  x->computeRanges();
  x_ = std::move(x);
  sweepCount_ = 1;
  if (!indep_ || indep_->origin() != gdmOriginIndependent || indep_->name() != "INDEX" || indep_->itemIndex() >= 0) {
    if (indep_) dropNode(indep_);
    indep_ = gdmNode::makeNamed(this, gdmShapeCurves, "INDEX");
    indep_->setOrigin(gdmOriginIndependent);
    indep_->setKind(gdmKindIndexAxis);
    indep_->setListed(true);
  }
  indep_->setDataFile(f);
  indep_->shownX_.reset();
  indep_->loaded_ = true;
}

// An unswept file (an operating point): one value per signal, each a node of gdmShapeSingle,
// beside an "INDEX" node of one point so that every layout has its x values.
int GdmDataSet::readUnswept(GdmFileEntry& entry) {
  std::shared_ptr<WaveFile> f = entry.file;
  for (gdmNodePtr& n : outer_) dropNode(n);
  outer_.clear();
  params_.clear();
  unsweptIndex(f);
  std::vector<gdmNodePtr> sigs;
  buildSignals(f, sigs, nullptr);
  for (const gdmNodePtr& n : sigs)
    if (n->origin() == gdmOriginFileSignal) n->setShape(gdmShapeSingle);
  signals_ = std::move(sigs);
  invalidateNames();
  listNode(indep_);
  for (const gdmNodePtr& n : signals_) listNode(n);
  entry.done = true;
  resultRead_ = true;
  f->closeFile();
  return 1;
}

// ---- warnings --------------------------------------------------------------------------

void GdmDataSet::noteWarning(WaveFile* file) {
  std::string w = file ? file->takeWarning() : std::string();
  if (w.empty()) return;
  GdmFileEntry* e = entryOf(file);
  if (e && e->warning == w) return;  // said once per read of the file
  if (e) e->warning = w;
  errPostMessage(w, ErrSeverity::Loading);
}

std::string GdmDataSet::warning() const {
  for (const GdmFileEntry& e : entries_)
    if (!e.warning.empty()) return e.warning;
  return {};
}

// ---- independent values ----------------------------------------------------------------

int GdmDataSet::readIndex(WaveFile* file) {
  if (!file) return 0;
  if (GdmFileEntry* e = entryOf(file)) {
    std::vector<gdmNode*> waiting = withPending(nullptr, file);
    if (!waiting.empty()) {
      std::shared_ptr<WaveFile> keep = e->file;
      return loadFileNodes(keep, waiting, false);
    }
  }
  if (!file->reopen()) return 0;
  GdlSweepTable t;
  if (!file->sweepTable(t)) {
    readFailed(*file);
    return 0;
  }
  noteWarning(file);
  try {
    installTable(t);
  } catch (const std::bad_alloc&) {
    errPostMessage(kOutOfMemory, ErrSeverity::Loading);
    file->closeFile();
    return 0;
  }
  return 1;
}

void GdmDataSet::installTable(GdlSweepTable& t) {
  auto x = std::make_shared<gdmXValues>();
  x->x = std::move(t.data);
  x->counts = std::move(t.counts);
  x->counts.resize(x->x.size());
  x->computeRanges();
  sweepCount_ = std::max<int>(1, static_cast<int>(x->x.size()));
  if (x->x.empty()) {
    x->x.resize(1);
    x->counts.assign(1, 0);
    x->computeRanges();
  }
  x_ = std::move(x);
  params_ = std::move(t.params);
  if (indep_) {
    indep_->shownX_.reset();
    indep_->loaded_ = true;
  }
  fillOuter();
}

void GdmDataSet::fillOuter() {
  size_t cols = outer_.size();
  for (size_t j = 0; j < cols; ++j) {
    std::vector<std::vector<double>> v(static_cast<size_t>(sweepCount_), std::vector<double>(1, 0.0));
    for (size_t i = 0; i < v.size(); ++i) {
      size_t at = i * cols + j;
      if (at < params_.size()) v[i][0] = params_[at];
    }
    outer_[j]->takeDoubles(std::move(v));
  }
}

int GdmDataSet::readAllSignals(WaveFile* file) {
  if (!file || !file->readsAll()) return 0;
  std::shared_ptr<WaveFile> keep;
  if (GdmFileEntry* e = entryOf(file)) keep = e->file;
  if (!file->reopen()) return 0;
  GdlAllSignals all;
  if (!file->readAll(all)) {
    readFailed(*file);
    return 0;
  }
  noteWarning(file);
  try {
    auto makeX = [&](size_t s) {
      auto x = std::make_shared<gdmXValues>();
      if (s < all.times.size()) x->x = std::move(all.times[s]);
      if (s < all.counts.size()) x->counts = std::move(all.counts[s]);
      x->counts.resize(x->x.size());
      for (size_t k = 0; k < x->x.size(); ++k)
        x->counts[k] = std::min<int64_t>(x->counts[k], static_cast<int64_t>(x->x[k].size()));
      x->computeRanges();
      return x;
    };
    std::vector<std::shared_ptr<gdmXValues>> xs;
    if (all.sharedTimes || all.times.size() <= 1)
      xs.push_back(makeX(0));
    else
      for (size_t s = 0; s < all.times.size(); ++s) xs.push_back(makeX(s));
    auto xOf = [&](int signal) {
      return xs.size() == 1 ? xs[0] : xs[std::min<size_t>(static_cast<size_t>(signal), xs.size() - 1)];
    };
    // The data set's own x: the shared one, or the first signal's, so its independent
    // node has values before any signal switches it.
    x_ = xs[0];
    sweepCount_ = std::max<int>(1, static_cast<int>(x_->x.size()));
    params_.clear();
    for (const auto& row : all.params) params_.insert(params_.end(), row.begin(), row.end());
    if (indep_) {
      indep_->shownX_.reset();
      indep_->loaded_ = true;
    }
    size_t cols = outer_.size();
    if (cols && !all.params.empty() && all.params[0].size() != cols) {
      // Parameters as the file gives them; columns beyond the nodes are dropped.
      params_.clear();
      for (const auto& row : all.params)
        for (size_t j = 0; j < cols; ++j) params_.push_back(j < row.size() ? row[j] : 0.0);
    }
    fillOuter();
    int sweeps = file->sweepCount();
    size_t slot = 0;
    for (int i = file->signalCount() - 1; i >= 0 && slot < signals_.size(); --i) {
      int idx = sweeps + i;
      if (idx >= file->itemCount()) continue;
      WaveItem it = file->item(idx);
      if (it.mark == GDL_MARK_ALIAS) continue;
      gdmNode* n = signals_[slot].get();
      if (!n || n->itemIndex() != idx) {
        // Slots follow the items; find the node when they do not line up.
        n = nullptr;
        for (size_t k = 0; k < signals_.size(); ++k)
          if (signals_[k] && signals_[k]->itemIndex() == idx && !signals_[k]->parent()) {
            slot = k;
            n = signals_[k].get();
            break;
          }
        if (!n) continue;
      }
      std::shared_ptr<const gdmXValues> x = xOf(i);
      std::vector<std::vector<float>> v, im;
      if (static_cast<size_t>(i) < all.values.size()) v = std::move(all.values[static_cast<size_t>(i)]);
      if (static_cast<size_t>(i) < all.imag.size()) im = std::move(all.imag[static_cast<size_t>(i)]);
      n->setOwnIndependent(x.get() == x_.get() ? nullptr : x);
      if (n->isComplexNode()) {
        n->takeValues(std::move(v), std::move(im));
        for (int l = 0; l < 3; ++l) {
          gdmNode* part = n->link(l);
          if (!part) continue;
          if (l == 0)
            part->setLoaded(true);
          else
            part->deriveFrom(l == 1 ? gdmMagnitude : gdmPhaseDegrees, n);
        }
        slot += 4;
      } else {
        n->takeValues(std::move(v), {});
        slot += 1;
      }
    }
  } catch (const std::bad_alloc&) {
    errPostMessage(kOutOfMemory, ErrSeverity::Loading);
    file->closeFile();
    return 0;
  }
  file->closeFile();
  return 1;
}

// ---- batch load ------------------------------------------------------------------------

void GdmDataSet::requestLoad(gdmNode* n) {
  if (!n || n->dataSet() != this || n->loaded() || n->orphaned() || n->parent() || n->itemIndex() < 0) return;
  if (n->origin() != gdmOriginFileSignal && n->origin() != gdmOriginComplex) return;
  if (!pending_.empty() && pending_.back() == n) return;
  pending_.emplace_back(n);
}

std::vector<gdmNode*> GdmDataSet::withPending(gdmNode* node, const WaveFile* file) {
  std::vector<gdmNode*> out;
  if (node) out.push_back(node);
  std::vector<gdmNodePtr> keep;
  for (gdmNodePtr& p : pending_) {
    if (!p || p->orphaned() || p->loaded() || p->dataSet() != this) continue;
    if (p->dataFile().get() != file) {
      keep.push_back(std::move(p));
      continue;
    }
    if (std::find(out.begin(), out.end(), p.get()) == out.end()) out.push_back(p.get());
  }
  pending_ = std::move(keep);
  return out;
}

// One pass over the file for the nodes (all of it) and, when the data set has no x values
// yet, its sweep table. close: the file is closed after (readIndex leaves it open).
int GdmDataSet::loadFileNodes(const std::shared_ptr<WaveFile>& file, const std::vector<gdmNode*>& nodes, bool close) {
  if (file->readsAll()) return readAllSignals(file.get());
  // The waiting nodes stay referenced until their values are in.
  std::vector<gdmNodePtr> take;
  for (gdmNode* n : nodes)
    if (n && !n->orphaned() && !n->loaded()) take.emplace_back(n);
  bool needTable = !indep_ || !indep_->loaded() || !x_;
  if (take.empty() && !needTable) return 1;
  if (!file->reopen()) return 0;
  std::vector<int> items;
  items.reserve(take.size());
  for (const gdmNodePtr& n : take) items.push_back(n->itemIndex());
  std::vector<GdlSignalValues> vals(take.size());
  bool ok;
  try {
    if (needTable) {
      GdlSweepTable t;
      if (take.empty())
        ok = file->sweepTable(t);
      else
        ok = file->loadWithTable(t, items.data(), vals.data(), static_cast<int>(take.size()));
      // Only the signals failed: the table stands.
      if (ok || t.outerCount > 0) installTable(t);
    } else {
      ok = file->loadSignals(items.data(), vals.data(), static_cast<int>(take.size()));
    }
  } catch (const std::bad_alloc&) {
    errPostMessage(kOutOfMemory, ErrSeverity::Loading);
    file->closeFile();
    return 0;
  }
  if (!ok) {
    readFailed(*file);
    return 0;
  }
  noteWarning(file.get());
  for (size_t k = 0; k < take.size(); ++k) {
    gdmNode* n = take[k].get();
    if (n->orphaned()) continue;
    if (n->isComplexNode())
      n->takeValues(std::move(vals[k].values), std::move(vals[k].imag));
    else
      n->takeValues(std::move(vals[k].values), {});
  }
  if (close) file->closeFile();
  return 1;
}

int GdmDataSet::loadNodes(gdmNode* const* nodes, int count) {
  // Grouped by file in the order the files first come; each group is one pass.
  std::vector<std::pair<std::shared_ptr<WaveFile>, std::vector<gdmNode*>>> groups;
  for (int k = 0; k < count; ++k) {
    gdmNode* n = nodes[k];
    if (!n || n->dataSet() != this || n->loaded() || n->parent()) continue;
    int o = n->origin();
    if (o == gdmOriginOuterSweep || o == gdmOriginResult || o == gdmOriginMeasure || o == gdmOriginObsolete ||
        o == gdmOriginIndependent || o == gdmOriginSweepSlice || o == gdmOriginDerived || n->itemIndex() < 0)
      continue;
    std::shared_ptr<WaveFile> f = n->dataFile();
    if (!f || !hasFile(f.get())) continue;
    auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& e) { return e.first == f; });
    if (g == groups.end()) {
      groups.emplace_back(f, std::vector<gdmNode*>{});
      g = groups.end() - 1;
    }
    if (std::find(g->second.begin(), g->second.end(), n) == g->second.end()) g->second.push_back(n);
  }
  int ok = 1;
  for (auto& [file, take] : groups) {
    std::vector<gdmNode*> all = take;
    for (gdmNode* p : withPending(nullptr, file.get()))
      if (std::find(all.begin(), all.end(), p) == all.end()) all.push_back(p);
    if (!loadFileNodes(file, all, true)) ok = 0;
  }
  return ok;
}

int gdmLoadNodes(const std::vector<gdmNode*>& nodes) {
  std::vector<std::pair<GdmDataSet*, std::vector<gdmNode*>>> groups;
  for (gdmNode* n : nodes) {
    GdmDataSet* ds = n ? n->dataSet() : nullptr;
    if (!ds || n->loaded()) continue;
    auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& e) { return e.first == ds; });
    if (g == groups.end()) {
      groups.emplace_back(ds, std::vector<gdmNode*>{});
      g = groups.end() - 1;
    }
    g->second.push_back(n);
  }
  int ok = 1;
  for (auto& [ds, list] : groups) {
    const auto& live = gdmDataSets();
    if (std::find(live.begin(), live.end(), ds) == live.end()) continue;
    if (!ds->loadNodes(list)) ok = 0;
  }
  // Parts and slices come from their parents, now loaded.
  for (gdmNode* n : nodes)
    if (n && !n->orphaned() && !n->loaded() && n->dataSet() && !n->load()) ok = 0;
  return ok;
}

// ---- measure files ---------------------------------------------------------------------

// The shape of the measure nodes; *first gets the first column taken (0 or 1).
int GdmDataSet::measureLayout(const WaveFile&, int* first) const {
  if (resultRead_ && !outer_.empty()) {
    *first = 1;
    return gdmShapePerSweep;
  }
  *first = 0;
  return resultRead_ ? gdmShapePerSweep : gdmShapeCurves;
}

int GdmDataSet::readMeasures(GdmFileEntry& entry, bool reread) {
  std::shared_ptr<WaveFile> f = entry.file;
  auto fail = [&](int status) {
    entry.done = true;
    entry.failed = true;
    entry.status = status;
    f->closeFile();
    return 0;
  };
  if (!f->reopen()) return fail(GDL_STATUS_OPEN_ERROR);
  int first = 0;
  int shape = measureLayout(*f, &first);
  if (f->readData() < 0) {
    int e = f->lastError();
    if (e == GDL_ERR_NO_MEMORY) errPostMessage(kOutOfMemory, ErrSeverity::Loading);
    return fail(e == GDL_ERR_NO_MEMORY ? GDL_STATUS_NO_MEMORY : GDL_STATUS_BAD_DATA);
  }
  int last = std::min(f->signalCount(), f->itemCount() - 1);
  if (!resultRead_) {
    // Measure only: one curve over the rows, against an "INDEX" node 1..rows.
    int64_t rows = std::max(0, f->outerCount());
    auto x = std::make_shared<gdmXValues>();
    x->x.assign(1, std::vector<double>(static_cast<size_t>(rows)));
    for (int64_t i = 0; i < rows; ++i) x->x[0][static_cast<size_t>(i)] = static_cast<double>(i + 1);
    x->counts.assign(1, rows);
    x->computeRanges();
    x_ = x;
    sweepCount_ = 1;
    if (!indep_ || indep_->name() != "INDEX") {
      if (indep_) dropNode(indep_);
      indep_ = gdmNode::makeNamed(this, gdmShapeCurves, "INDEX");
      indep_->setOrigin(gdmOriginIndependent);
      indep_->setKind(gdmKindIndexAxis);
      indep_->setListed(true);
      listNode(indep_);
    } else if (reread) {
      indep_->broadcast(gdmEventNodeValues);
    }
    indep_->setDataFile(f);
    indep_->shownX_.reset();
    indep_->loaded_ = true;
  }
  std::vector<gdmNodePtr> old = std::move(measures_);
  measures_.clear();
  for (gdmNodePtr& n : old) n->setOrigin(gdmOriginObsolete);
  lists_[static_cast<size_t>(gdmKindIndex(gdmKindMeasures))].clear();
  std::vector<gdmNodePtr> made;
  std::vector<gdmNode*> reused;
  GdmReuseIndex index(&old);
  for (int item = last; item >= first; --item) {
    WaveItem it = f->item(item);
    gdmNodePtr n = index.take(it.name, false);
    if (n) {
      n->setOrigin(gdmOriginMeasure);
      n->freeValues();
      n->setDataFile(f);
      n->setItemIndex(item);
      reused.push_back(n.get());
    } else {
      n = gdmNode::makeFileNode(this, f, gdmOriginMeasure, shape, item);
    }
    if (!n->allocValues(nullptr)) {
      for (gdmNodePtr& m : made) dropNode(m);
      return fail(GDL_STATUS_NO_MEMORY);
    }
    made.push_back(std::move(n));
  }
  for (gdmNodePtr& o : old) dropNode(o);
  std::reverse(made.begin(), made.end());  // column order
  for (auto it = made.rbegin(); it != made.rend(); ++it) listNode(*it);
  std::vector<int64_t> indexes;
  std::vector<double> sweeps, signals;
  int64_t limit = resultRead_ ? sweepCount_ : pointCount(0);
  while (f->getData(indexes, sweeps, signals)) {
    if (indexes.empty()) break;
    int64_t p = indexes[0];
    if (p < 1 || p > limit) break;
    int sweep = resultRead_ ? static_cast<int>(p - 1) : 0;
    int64_t point = resultRead_ ? 0 : p - 1;
    size_t k = 0;
    if (first == 0 && !made.empty()) made[k++]->setValue(sweep, point, sweeps.empty() ? 0.0 : sweeps[0]);
    for (size_t s = 0; s < signals.size() && k < made.size(); ++s, ++k) made[k]->setValue(sweep, point, signals[s]);
  }
  measures_ = std::move(made);
  for (const gdmNodePtr& n : measures_) {
    n->setLoaded(true);
    n->computeRanges();
  }
  entry.done = true;
  if (!f->closeFile()) {
    entry.status = GDL_STATUS_CLOSE_ERROR;
    return 0;
  }
  for (gdmNode* n : reused) n->broadcast(gdmEventNodeValues);
  return 1;
}

// ---- re-reading ------------------------------------------------------------------------

int GdmDataSet::updateChanged(int* status) {
  for (size_t i = 0; i < entries_.size();) {
    GdmFileEntry& e = entries_[i];
    if (!e.done || e.path.empty() || ::access(e.path.c_str(), R_OK) != 0) {
      ++i;
      continue;
    }
    int64_t c = 0, m = 0;
    if (!fileTimes(e.path, &c, &m)) {
      // Its information cannot be read: the entry goes.
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (c != e.ctime || m != e.mtime) {
      e.ctime = c;
      e.mtime = m;
      readFile(e, status);
    }
    ++i;
  }
  return 1;
}

int GdmDataSet::readFile(GdmFileEntry& entry, int* status) {
  std::string path = entry.file ? entry.file->path() : entry.path;
  int oldAnalysis = entry.file ? entry.file->analysis() : -1;
  int oldSweeps = sweepCount_;
  // The old file goes; nodes still pointing at it see their weak pointer expire.
  entry.file.reset();
  int st = GDL_STATUS_OK;
  entry.file = gdmWaveFileOpener().open(path, entry.measure, st);
  entry.done = true;
  entry.failed = false;
  entry.warning.clear();  // a new file: its reads say again what they found
  entry.status = entry.file ? st : (st == GDL_STATUS_OK ? GDL_STATUS_OPEN_ERROR : st);
  // Failures only: a later good file of the same pass must not hide an earlier failure.
  if (status && entry.status != GDL_STATUS_OK) *status = entry.status;
  if (!entry.file) {
    broadcast(gdmEventDataSetReread);
    return 0;
  }
  if (!entry.measure) {
    if (oldAnalysis != -1 && entry.file->analysis() != oldAnalysis) {
      if (!entry.file->closeFile()) {
        entry.status = GDL_STATUS_CLOSE_ERROR;
        if (status) *status = entry.status;
        return 0;
      }
      broadcast(gdmEventDataSetReread);
      return 0;
    }
    resultRead_ = true;
  }
  int ok = entry.measure ? readMeasures(entry, true) : rereadResult(entry, status);
  if (!ok && entry.status == GDL_STATUS_CLOSE_ERROR) {
    if (status) *status = entry.status;
    return 0;
  }
  // Named and computed nodes get arrays for the new counts (their owners recompute them
  // after the broadcast); every node adapts its sweep children.
  auto newArrays = [](gdmNode* n) {
    if (n->origin() != gdmOriginResult || n->parent()) return;
    bool was = n->loaded();
    n->freeValues();
    if (n->allocValues(nullptr) && was) {
      n->setLoaded(true);
      n->computeRanges();
    }
  };
  if (sweepCount_ == oldSweeps) {
    // No node is told of new sweeps, so one walk of the registry does it all. A node with
    // children beyond the count drops them, and their broadcasts may drop nodes: it waits,
    // held, until the walk is done.
    std::vector<gdmNodePtr> trim;
    for (size_t i = 0; i < registry_.size(); ++i) {
      gdmNode* n = registry_[i];
      if (n->orphaned()) continue;
      newArrays(n);
      if (n->parent()) continue;
      if (n->children_.size() > static_cast<size_t>(sweepCount_))
        trim.emplace_back(n);
      else
        n->resizeSweeps(oldSweeps);
    }
    for (gdmNodePtr& n : trim)
      if (!n->orphaned()) n->resizeSweeps(oldSweeps);
  } else {
    // Every node has its new arrays before any is told of the new sweeps; held, since the
    // broadcasts may drop holders.
    std::vector<gdmNodePtr> all;
    all.reserve(registry_.size());
    for (gdmNode* n : registry_) all.emplace_back(n);
    for (gdmNodePtr& n : all)
      if (!n->orphaned()) newArrays(n.get());
    for (gdmNodePtr& n : all)
      if (!n->orphaned() && !n->parent()) n->resizeSweeps(oldSweeps);
  }
  broadcast(gdmEventDataSetReread);
  return ok;
}

int GdmDataSet::rereadResult(GdmFileEntry& entry, int* status) {
  std::shared_ptr<WaveFile> f = entry.file;
  if (!f->reopen()) return 0;
  int sweepItems = f->sweepCount();
  bool unswept = sweepItems == 0 && f->signalCount() > 0;
  if (!unswept && (sweepItems < 1 || sweepItems > f->itemCount())) {
    f->closeFile();
    return 0;
  }
  lists_[static_cast<size_t>(gdmKindIndex(gdmKindOuterSweep))].clear();
  std::vector<gdmNodePtr> oldOuter = std::move(outer_);
  outer_.clear();
  if (sweepItems < 2) {
    for (gdmNodePtr& n : oldOuter) dropNode(n);
  } else if (!buildOuter(f, &oldOuter)) {
    for (gdmNodePtr& n : oldOuter) dropNode(n);
    outer_.clear();
  }
  std::array<std::deque<gdmNodePtr>, gdmKindListCount> lists;
  std::string indName = unswept ? std::string() : f->item(sweepItems - 1).name;
  if (unswept) {
    params_.clear();
    unsweptIndex(f);
  } else if (indep_ && indep_->origin() == gdmOriginIndependent && indep_->name() == indName) {
    indep_->setDataFile(f);
    indep_->setItemIndex(sweepItems - 1);
  } else {
    if (indep_) dropNode(indep_);
    indep_ = gdmNode::makeFileNode(this, f, gdmOriginIndependent, gdmShapeCurves, sweepItems - 1);
  }
  if (!unswept) {
    indep_->loaded_ = false;
    sweepCount_ = std::max(1, f->outerCount());
    x_.reset();
    if (!f->readsAll() && !readIndex(f.get())) {
      // The nodes stay without values; their file is the new one, so a later load retries.
      sweepCount_ = std::max(1, f->outerCount());
    }
  }
  {
    int idx = gdmKindIndex(indep_->kind());
    if (idx >= 0) lists[static_cast<size_t>(idx)].push_front(indep_);
  }
  indep_->broadcast(gdmEventNodeValues);
  if (!f->closeFile()) {
    entry.status = GDL_STATUS_CLOSE_ERROR;
    if (status) *status = entry.status;
    return 0;
  }
  if (!f->readsAll())
    for (const gdmNodePtr& n : outer_) n->broadcast(gdmEventNodeValues);
  std::vector<gdmNodePtr> oldSignals = std::move(signals_);
  signals_.clear();
  std::vector<gdmNodePtr> sigs;
  buildSignals(f, sigs, &oldSignals);
  if (unswept)
    for (const gdmNodePtr& n : sigs)
      if (n->origin() == gdmOriginFileSignal) n->setShape(gdmShapeSingle);
  for (gdmNodePtr& n : oldSignals) dropNode(n);
  signals_ = std::move(sigs);
  invalidateNames();
  for (const gdmNodePtr& n : outer_) {
    int idx = gdmKindIndex(n->kind());
    if (idx >= 0) lists[static_cast<size_t>(idx)].push_front(n);
  }
  // Reload what was loaded, file signals in one pass, then the parts from them.
  std::vector<gdmNode*> wasLoaded, base;
  for (const gdmNodePtr& n : signals_) {
    int idx = gdmKindIndex(n->kind());
    if (idx >= 0) lists[static_cast<size_t>(idx)].push_front(n);
    if (n->loaded()) {
      wasLoaded.push_back(n.get());
      if (!n->parent()) base.push_back(n.get());
    }
  }
  // Kinds a result file does not make (measures, named results) keep their lists.
  for (int k : {gdmKindMeasures, gdmKindResult, gdmKindSingleResult, gdmKindOuterResult, gdmKindScalarResult}) {
    size_t idx = static_cast<size_t>(gdmKindIndex(k));
    lists[idx] = std::move(lists_[idx]);
  }
  lists_ = std::move(lists);
  for (gdmNode* n : wasLoaded) n->freeValues();
  if (!base.empty()) {
    if (f->readsAll())
      readAllSignals(f.get());
    else
      loadNodes(base);
  } else if (f->readsAll()) {
    readAllSignals(f.get());
  }
  for (gdmNode* n : wasLoaded)
    if (n->parent()) n->load();
  for (gdmNode* n : wasLoaded) n->broadcast(gdmEventNodeValues);
  return 1;
}
