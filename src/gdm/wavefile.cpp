#include "gdm/wavefile.h"

#include <algorithm>

namespace {

class GdlOpener : public WaveFileOpener {
 public:
  std::shared_ptr<WaveFile> open(const std::string& path, bool measure, int& status) override {
    return GdlWaveFile::open(path, measure, status);
  }
};

std::shared_ptr<WaveFileOpener>& opener() {
  static std::shared_ptr<WaveFileOpener> o = std::make_shared<GdlOpener>();
  return o;
}

// Formats whose item type field is not a signal-type code: the table position of a PSF
// type, a VCD name; their signals are plain signals and the sweep type follows the analysis.
// Their signals are listed under "Print/Plot".
constexpr int kPlainSignalType = 81;

bool foreignTypes(int format) {
  return format == GDL_FMT_PSF || format == GDL_FMT_VCD || format == GDL_FMT_VEC || format == GDL_FMT_SDIF;
}

bool isComplexKind(int kind) { return kind == GDL_KIND_COMPLEX_FLOAT || kind == GDL_KIND_COMPLEX_DOUBLE; }

// A complex signal of such a file takes the voltage group, or the current group when its
// type's units are amperes, so its parts get the Real, Imag, Mag and Phase kinds and
// names of their own.
int complexSignalType(const GdlObject* obj, const GdlItem& it) {
  constexpr int kVoltages = 1, kCurrents = 8;
  if (it.type < 0 || it.type >= static_cast<int64_t>(obj->types.size())) return kVoltages;
  const GdlType& t = obj->types[static_cast<size_t>(it.type)];
  for (int p = t.propFirst; p >= 0 && p < t.propFirst + t.propCount && p < static_cast<int>(obj->properties.size());
       ++p) {
    const GdlProperty& prop = obj->properties[static_cast<size_t>(p)];
    std::string name = gdlPoolText(obj, prop.name);
    if (name != "units" && name != "\"units\"") continue;
    return prop.text == "\"A\"" || prop.text == "A" ? kCurrents : kVoltages;
  }
  return kVoltages;
}

}  // namespace

void gdmSetWaveFileOpener(std::shared_ptr<WaveFileOpener> o) {
  opener() = o ? std::move(o) : std::make_shared<GdlOpener>();
}

WaveFileOpener& gdmWaveFileOpener() { return *opener(); }

std::shared_ptr<GdlWaveFile> GdlWaveFile::open(const std::string& path, bool measure, int& status) {
  status = GDL_STATUS_OK;
  GdlObject* obj =
      measure ? gdlOpen(path.c_str(), GDL_FMT_MEAS, GDL_TEXT, &status) : gdlOpen(path.c_str(), -1, 0, &status);
  if (!obj) {
    if (status == GDL_STATUS_OK) status = GDL_STATUS_OPEN_ERROR;
    return nullptr;
  }
  return std::make_shared<GdlWaveFile>(obj);
}

GdlWaveFile::GdlWaveFile(GdlObject* obj) : obj_(obj) {}
GdlWaveFile::~GdlWaveFile() {
  if (obj_) gdlClose(obj_);
}

const std::string& GdlWaveFile::path() const { return obj_->path; }
int GdlWaveFile::format() const { return obj_->format; }
int GdlWaveFile::analysis() const { return obj_->analysis; }
int GdlWaveFile::signalCount() const { return obj_->signalCount; }
int GdlWaveFile::sweepCount() const { return obj_->sweepCount; }
int GdlWaveFile::outerCount() const { return obj_->outerCount; }
int GdlWaveFile::paramCount() const { return obj_->paramCount; }
int GdlWaveFile::itemCount() const { return static_cast<int>(obj_->items.size()); }
std::string GdlWaveFile::title() const { return obj_->title; }
int GdlWaveFile::lastError() const { return obj_->lastError; }

WaveItem GdlWaveFile::item(int i) const {
  WaveItem w;
  if (i < 0 || i >= itemCount()) return w;
  const GdlItem& it = obj_->items[static_cast<size_t>(i)];
  w.kind = it.kind;
  w.members = it.members;
  w.mark = it.mark;
  bool sweep = i < obj_->sweepCount;
  if (obj_->format == GDL_FMT_VCD && !sweep)
    w.name = gdlGetSigName(obj_, gdlItemToSignal(obj_, i));  // hierarchical name
  else
    w.name = gdlPoolText(obj_, it.name);
  if (foreignTypes(obj_->format)) {
    w.plainName = !sweep && !isComplexKind(it.kind);
    if (!sweep)
      w.type = isComplexKind(it.kind) ? complexSignalType(obj_, it) : kPlainSignalType;
    else if (obj_->analysis == GDL_ANAL_TRAN)
      w.type = 1;
    else if (obj_->analysis == GDL_ANAL_AC)
      w.type = 2;
    else if (obj_->analysis == GDL_ANAL_DC)
      w.type = 3;
    else
      w.type = 6;
  } else {
    w.type = (it.type >= 0 && it.type < 100000) ? static_cast<int>(it.type) : 0;
  }
  return w;
}

bool GdlWaveFile::typeElem(int i, int m, std::string& name) {
  if (i < 0 || i >= itemCount()) return false;
  int kind = 0;
  int number = gdlTypeNumber(obj_, static_cast<int>(obj_->items[static_cast<size_t>(i)].type));
  return gdlGetTypeElem(obj_, number, m, &name, &kind) == 1;
}

bool GdlWaveFile::reopen() { return gdlReopen(obj_) == 1; }
bool GdlWaveFile::closeFile() { return gdlCloseFile(obj_) == 1; }
namespace {
// The library reports a read that kept only part of a file as a success with a message; the
// message is cleared first so that what is left after a success is that read's own.
bool withWarning(bool ok, std::string& warning) {
  const char* text = gdlGetErrorMessage();
  if (ok && text && *text) warning = text;
  return ok;
}
}  // namespace

bool GdlWaveFile::sweepTable(GdlSweepTable& table) {
  gdlClearError();
  return withWarning(gdlGetSweepTable(obj_, table) == 1, warning_);
}
bool GdlWaveFile::loadSignals(const int* items, GdlSignalValues* values, int count) {
  gdlClearError();
  return withWarning(gdlLoadSignalsByIndex(obj_, items, values, count) == 1, warning_);
}
bool GdlWaveFile::readAll(GdlAllSignals& all) {
  gdlClearError();
  return withWarning(gdlReadAllSignals(obj_, all) == 1, warning_);
}
bool GdlWaveFile::loadWithTable(GdlSweepTable& table, const int* items, GdlSignalValues* values, int count) {
  gdlClearError();
  return withWarning(gdlLoadSignalsWithTable(obj_, table, items, values, count) == 1, warning_);
}
int64_t GdlWaveFile::readData() { return gdlReadData(obj_); }
bool GdlWaveFile::getData(std::vector<int64_t>& indexes, std::vector<double>& sweeps, std::vector<double>& signals) {
  return gdlGetData(obj_, indexes, sweeps, signals) == 1;
}

bool WaveFile::loadWithTable(GdlSweepTable& table, const int* items, GdlSignalValues* values, int count) {
  table = GdlSweepTable();
  if (!sweepTable(table)) {
    table = GdlSweepTable();
    return false;
  }
  if (table.outerCount < 1) table.outerCount = std::max<int>(1, static_cast<int>(table.data.size()));
  return loadSignals(items, values, count);
}
