/*
 * Serves result data from a map of path to MemSpec, so that a GdmDataSet goes through its usual
 * open and read calls with no file on disk. memDataSet registers a spec under a path built from
 * design and analysis, and the data set then opens that path; MemOpener finds the entry and
 * returns a MemFile with its own copy of the spec. Registration has to come before opening,
 * because an unregistered path yields a null file.
 */
#include "expr/memfile.h"

#include <cmath>

namespace exprtest {
namespace {

class MemFile : public WaveFile {
 public:
  MemFile(std::string path, const MemSpec& spec) : path_(std::move(path)), spec_(spec) {}

  const std::string& path() const override { return path_; }
  int format() const override { return GDL_FMT_POST96; }
  int analysis() const override { return 1; }
  int signalCount() const override { return int(spec_.signals.size()); }
  int sweepCount() const override { return spec_.x.size() > 1 ? 2 : 1; }
  int outerCount() const override { return int(spec_.x.size()); }
  int paramCount() const override { return spec_.x.size() > 1 ? 1 : 0; }
  int itemCount() const override { return sweepCount() + signalCount(); }
  // Sweeps are numbered before signals. With one sweep, item 0 is TIME and item 1 the first
  // signal; with several, item 0 is R, item 1 TIME and item 2 the first signal.
  WaveItem item(int i) const override {
    WaveItem it;
    if (i < sweepCount()) {
      bool indep = i == sweepCount() - 1;
      it.name = indep ? "TIME" : "R";
      it.type = indep ? 1 : 6;
    } else {
      it.name = spec_.signals[size_t(i - sweepCount())].name;
      it.type = 1;
    }
    return it;
  }
  std::string title() const override { return "mem"; }
  int lastError() const override { return 0; }
  bool typeElem(int, int, std::string&) override { return false; }
  bool reopen() override { return true; }
  bool closeFile() override { return true; }
  bool sweepTable(GdlSweepTable& t) override {
    t.data = spec_.x;
    t.counts.clear();
    for (const auto& s : spec_.x) t.counts.push_back(int64_t(s.size()));
    t.params = spec_.params;
    // Missing outer values become 0.0, so several sweeps have at least one parameter each.
    if (spec_.x.size() > 1 && t.params.size() < spec_.x.size()) t.params.resize(spec_.x.size(), 0.0);
    t.outerCount = int(spec_.x.size());
    return true;
  }
  bool loadSignals(const int* items, GdlSignalValues* values, int count) override {
    for (int k = 0; k < count; ++k) {
      // Undoes the numbering of item(): sweep items come out negative and are refused, since x
      // values come from sweepTable.
      int sig = items[k] - sweepCount();
      if (sig < 0 || sig >= signalCount()) return false;
      values[k].values = spec_.signals[size_t(sig)].sweeps;
      values[k].imag.clear();
    }
    return true;
  }
  bool readAll(GdlAllSignals&) override { return false; }
  int64_t readData() override { return 0; }
  bool getData(std::vector<int64_t>&, std::vector<double>&, std::vector<double>&) override { return false; }

 private:
  std::string path_;
  MemSpec spec_;
};

std::map<std::string, MemSpec>& registry() {
  static std::map<std::string, MemSpec> r;
  return r;
}

class MemOpener : public WaveFileOpener {
 public:
  std::shared_ptr<WaveFile> open(const std::string& path, bool, int& status) override {
    auto it = registry().find(path);
    if (it == registry().end()) {
      status = 5;
      return nullptr;
    }
    status = 1;
    return std::make_shared<MemFile>(path, it->second);
  }
};

}  // namespace

void memRegister(const std::string& path, MemSpec spec) {
  // One opener is enough, as it looks in the registry at each open; memClear can leave it
  // installed.
  static bool installed = false;
  if (!installed) {
    gdmSetWaveFileOpener(std::make_shared<MemOpener>());
    installed = true;
  }
  registry()[path] = std::move(spec);
}

void memClear() { registry().clear(); }

std::unique_ptr<GdmDataSet> memDataSet(int analysis, MemSpec spec, int design) {
  // The same design and analysis give the same path, so a second call replaces the registry entry,
  // while a MemFile already open keeps its copy.
  std::string path = "mem/D" + std::to_string(design) + "A" + std::to_string(analysis) + ".tr0";
  memRegister(path, std::move(spec));
  auto ds = std::make_unique<GdmDataSet>(design, analysis);
  ds->openFile(path, false);
  ds->readPending();
  if (ds->independentNode() && !ds->independentNode()->loaded()) ds->independentNode()->load();
  return ds;
}

gdmNode* memNode(GdmDataSet& ds, const std::string& name) {
  gdmNode* n = ds.findByName(name);
  if (n && !n->loaded()) n->load();
  return n;
}

std::vector<double> ramp(size_t n, double step, double start) {
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = start + double(i) * step;
  return v;
}

std::vector<float> values(size_t n, float (*f)(double), double step) {
  std::vector<float> v(n);
  // There is no start offset, so the samples line up with ramp(n, step) only when its start is 0.
  for (size_t i = 0; i < n; ++i) v[i] = f(double(i) * step);
  return v;
}

}  // namespace exprtest
