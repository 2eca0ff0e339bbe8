/*
 * Serves a FakeSpec through the WaveFile interface and counts the calls made on it. FakeOpener
 * looks a path up, copies its spec into a new file object and hands it a pointer to that path's
 * counters, so a changed spec shows after the next open while the counts go on adding up. The file
 * object does not own those counters: the opener must outlive it. Failure flags in the spec make
 * the counted calls fail after they were counted.
 */
#include "fakewave.h"

namespace gdmtest {

WaveItem FakeWaveFile::item(int i) const {
  WaveItem w;
  if (s_.measure) {
    if (i >= 0 && static_cast<size_t>(i) < s_.columns.size()) w.name = s_.columns[static_cast<size_t>(i)];
    w.kind = GDL_KIND_DOUBLE;
    return w;
  }
  int sweeps = sweepCount();
  // Sweep items come before signals: with outer names sweepCount() is 2, so item 0 is the outer
  // sweep, item 1 the independent variable and item 2 the first signal.
  if (i < sweeps) {
    if (i == sweeps - 1) {
      w.name = s_.indepName;
      w.type = s_.indepType;
    } else if (s_.outerStruct) {
      w.name = "params";
      w.kind = GDL_KIND_STRUCT;
      w.members = static_cast<int>(s_.outerNames.size());
    } else {
      w.name = s_.outerNames.empty() ? "" : s_.outerNames[0];
    }
    return w;
  }
  const FakeSignal& f = s_.signals.at(static_cast<size_t>(i - sweeps));
  w.name = f.name;
  w.type = f.type;
  w.kind = f.complex ? GDL_KIND_COMPLEX_FLOAT : GDL_KIND_FLOAT;
  w.mark = f.mark;
  return w;
}

bool FakeWaveFile::typeElem(int i, int m, std::string& name) {
  if (s_.failTypeElem || i != 0 || m < 0 || static_cast<size_t>(m) >= s_.outerNames.size()) return false;
  name = s_.outerNames[static_cast<size_t>(m)];
  return true;
}

bool FakeWaveFile::reopen() {
  ++c_->reopens;
  if (s_.failReopen) return false;
  c_->open = true;
  return true;
}

bool FakeWaveFile::closeFile() {
  ++c_->closes;
  c_->open = false;
  return true;
}

bool FakeWaveFile::sweepTable(GdlSweepTable& t) {
  ++c_->sweepTables;
  ++c_->passes;
  if (s_.failSweepTable) return false;
  t = GdlSweepTable();
  t.data = s_.x;
  for (const auto& v : s_.x) t.counts.push_back(static_cast<int64_t>(v.size()));
  // Rows are joined sweep by sweep: {{25}, {50}} becomes {25, 50}.
  for (const auto& row : s_.params) t.params.insert(t.params.end(), row.begin(), row.end());
  t.outerCount = static_cast<int>(s_.x.size());
  return true;
}

bool FakeWaveFile::loadSignals(const int* items, GdlSignalValues* values, int count) {
  ++c_->loadCalls;
  ++c_->passes;
  if (s_.failLoad) return false;
  for (int k = 0; k < count; ++k) {
    // Items are numbered with the sweeps first, so with two sweep items, item 3 is signal 1. A
    // sweep item or an index past the end fails the load, though values filled before it stay.
    int i = items[k] - sweepCount();
    if (i < 0 || i >= signalCount()) return false;
    values[k].values = s_.signals[static_cast<size_t>(i)].re;
    values[k].imag = s_.signals[static_cast<size_t>(i)].im;
    ++c_->loadedSignals;
  }
  return true;
}

bool FakeWaveFile::loadWithTable(GdlSweepTable& table, const int* items, GdlSignalValues* values, int count) {
  // If the base call runs both sweepTable() and loadSignals(), passes goes from 3 to 5 and is set
  // back to 4.
  int before = c_->passes;
  bool ok = WaveFile::loadWithTable(table, items, values, count);
  if (c_->passes > before) c_->passes = before + 1;  // one walk for both
  return ok;
}

bool FakeWaveFile::readAll(GdlAllSignals& all) {
  ++c_->readAlls;
  if (s_.failLoad) return false;
  all = GdlAllSignals();
  for (const FakeSignal& f : s_.signals) {
    all.values.push_back(f.re);
    all.imag.push_back(f.im);
    all.times.push_back(f.ownX.empty() ? s_.x : f.ownX);
    std::vector<int64_t> counts;
    for (const auto& v : all.times.back()) counts.push_back(static_cast<int64_t>(v.size()));
    all.counts.push_back(counts);
  }
  all.params = s_.params;
  return true;
}

bool FakeWaveFile::getData(std::vector<int64_t>& indexes, std::vector<double>& sweeps, std::vector<double>& signals) {
  indexes.clear();
  sweeps.clear();
  signals.clear();
  if (row_ >= s_.rows.size()) return false;
  const auto& r = s_.rows[row_++];
  // row_ has already moved on, so the first row is reported as index 1.
  indexes.push_back(static_cast<int64_t>(row_));
  sweeps.push_back(r.empty() ? 0.0 : r[0]);
  for (size_t k = 1; k < r.size(); ++k) signals.push_back(r[k]);
  return true;
}

std::shared_ptr<WaveFile> FakeOpener::open(const std::string& path, bool measure, int& status) {
  auto it = files.find(path);
  // operator[] makes the counters also for an unknown path, so a failed open is counted; std::map
  // keeps their address valid as other paths are added.
  FakeCounters& c = counters[path];
  ++c.opens;
  if (it == files.end()) {
    status = GDL_STATUS_OPEN_ERROR;
    return nullptr;
  }
  if (it->second.openStatus != GDL_STATUS_OK) {
    status = it->second.openStatus;
    return nullptr;
  }
  FakeSpec spec = it->second;
  spec.measure = spec.measure || measure;
  status = GDL_STATUS_OK;
  c.open = true;
  return std::make_shared<FakeWaveFile>(path, spec, &c);
}

FakeFiles::FakeFiles() : o_(std::make_shared<FakeOpener>()) { gdmSetWaveFileOpener(o_); }
FakeFiles::~FakeFiles() { gdmSetWaveFileOpener(nullptr); }

FakeSpec transient(const std::vector<std::string>& names, int sweeps, int points) {
  FakeSpec s;
  for (int w = 0; w < sweeps; ++w) {
    std::vector<double> x;
    for (int p = 0; p < points; ++p) x.push_back(p);
    s.x.push_back(x);
  }
  for (size_t k = 0; k < names.size(); ++k) {
    FakeSignal f;
    f.name = names[k];
    for (int w = 0; w < sweeps; ++w) {
      std::vector<float> v;
      // Signal 1 in sweep 2 at point 3 holds 100 + 3 + 2000 = 2103.
      for (int p = 0; p < points; ++p) v.push_back(static_cast<float>(k * 100 + p + w * 1000));
      f.re.push_back(v);
    }
    s.signals.push_back(f);
  }
  return s;
}

}  // namespace gdmtest
