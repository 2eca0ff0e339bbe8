// An in-memory result or measure file for data-manager tests, with call counters.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gdm/wavefile.h"

namespace gdmtest {

struct FakeSignal {
  std::string name;
  int type = 1;
  bool complex = false;
  int mark = 0;
  std::vector<std::vector<float>> re, im;  // per sweep
  std::vector<std::vector<double>> ownX;   // GDL_FMT_WAV, GDL_FMT_NW: per sweep
};

struct FakeSpec {
  int format = GDL_FMT_POST96;
  int analysis = GDL_ANAL_TRAN;
  std::string title = "fake";
  std::vector<std::string> outerNames;  // outer-sweep parameters (an outer item when any)
  bool outerStruct = false;             // the outer item is a STRUCT of outerNames
  std::string indepName = "TIME";
  int indepType = 1;
  std::vector<std::vector<double>> x;       // per sweep
  std::vector<std::vector<double>> params;  // per sweep: one value per parameter
  std::vector<FakeSignal> signals;
  // Measure files: columns (the first is the sweep column) and rows.
  bool measure = false;
  std::vector<std::string> columns;
  std::vector<std::vector<double>> rows;
  // Failures.
  int openStatus = GDL_STATUS_OK;
  bool failReopen = false;
  bool failSweepTable = false;
  bool failLoad = false;
  bool failTypeElem = false;
  int lastError = GDL_ERR_NONE;
};

struct FakeCounters {
  int opens = 0, reopens = 0, closes = 0, sweepTables = 0, loadCalls = 0, loadedSignals = 0, readAlls = 0;
  int passes = 0;  // walks over the data: a table and signals read together count once
  bool open = false;
};

class FakeWaveFile : public WaveFile {
 public:
  FakeWaveFile(std::string path, FakeSpec spec, FakeCounters* counters)
      : path_(std::move(path)), s_(std::move(spec)), c_(counters) {}

  const std::string& path() const override { return path_; }
  int format() const override { return s_.measure ? GDL_FMT_MEAS : s_.format; }
  int analysis() const override { return s_.measure ? GDL_ANAL_MEAS : s_.analysis; }
  int signalCount() const override {
    return s_.measure ? static_cast<int>(s_.columns.size()) - 1 : static_cast<int>(s_.signals.size());
  }
  int sweepCount() const override { return s_.measure ? 1 : (s_.outerNames.empty() ? 1 : 2); }
  int outerCount() const override {
    return s_.measure ? static_cast<int>(s_.rows.size()) : static_cast<int>(s_.x.size());
  }
  int paramCount() const override { return static_cast<int>(s_.outerNames.size()); }
  int itemCount() const override { return sweepCount() + signalCount(); }
  WaveItem item(int i) const override;
  std::string title() const override { return s_.title; }
  int lastError() const override { return s_.lastError; }
  bool typeElem(int i, int m, std::string& name) override;
  bool reopen() override;
  bool closeFile() override;
  bool sweepTable(GdlSweepTable& table) override;
  bool loadSignals(const int* items, GdlSignalValues* values, int count) override;
  bool loadWithTable(GdlSweepTable& table, const int* items, GdlSignalValues* values, int count) override;
  bool readAll(GdlAllSignals& all) override;
  int64_t readData() override { return 1; }
  bool getData(std::vector<int64_t>& indexes, std::vector<double>& sweeps, std::vector<double>& signals) override;

  FakeSpec& spec() { return s_; }

 private:
  std::string path_;
  FakeSpec s_;
  FakeCounters* c_;
  size_t row_ = 0;
};

// Files by path: what opening a path gives now (a test changes a spec, then re-reads).
class FakeOpener : public WaveFileOpener {
 public:
  std::shared_ptr<WaveFile> open(const std::string& path, bool measure, int& status) override;
  std::map<std::string, FakeSpec> files;
  std::map<std::string, FakeCounters> counters;
};

// Installs a fresh FakeOpener for the test's lifetime.
class FakeFiles {
 public:
  FakeFiles();
  ~FakeFiles();
  FakeOpener& operator*() { return *o_; }
  FakeOpener* operator->() { return o_.get(); }

 private:
  std::shared_ptr<FakeOpener> o_;
};

// A transient file of n points per sweep: x = 0..n-1, signal k = k*100 + point + sweep*1000.
FakeSpec transient(const std::vector<std::string>& names, int sweeps = 1, int points = 4);

}  // namespace gdmtest
