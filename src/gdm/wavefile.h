// The data manager's view of one open result or measure file.
//
// Everything the data manager needs of the waveform data library goes through WaveFile,
// so data sets and nodes can be tested against an in-memory file. GdlWaveFile is the real
// one over a GdlObject. A file entry owns its WaveFile through a shared_ptr; nodes keep
// weak_ptrs, so a node whose file was replaced or closed can tell (its pointer expires)
// and never reads freed memory or mistakes a new file at a reused address for its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gdl/gdl.h"

// One entry of a file's item table, as the data manager uses it.
struct WaveItem {
  std::string name;
  int kind = GDL_KIND_FLOAT;  // GDL_KIND_COMPLEX_FLOAT (10) makes a complex signal
  int type = 0;               // signal-type code (dependent 0-83, independent 1-8)
  int members = 0;            // STRUCT members of an outer-sweep item
  int mark = 0;               // GDL_MARK_ALIAS (102) for aliases
  // The name is shown as it stands (formats without signal-type codes: PSF, VCD, vector
  // and keyed files), not built from a type keyword.
  bool plainName = false;
};

class WaveFile {
 public:
  virtual ~WaveFile() = default;

  virtual const std::string& path() const = 0;
  virtual int format() const = 0;
  virtual int analysis() const = 0;
  virtual int signalCount() const = 0;
  virtual int sweepCount() const = 0;  // sweep levels; the last is the independent variable
  virtual int outerCount() const = 0;  // outer-sweep iterations (rows of a measure file)
  virtual int paramCount() const = 0;
  // Item i: the sweepCount sweep items first, then the signals. i must be below itemCount().
  virtual int itemCount() const = 0;
  virtual WaveItem item(int i) const = 0;
  virtual std::string title() const = 0;
  virtual int lastError() const = 0;
  // Name of member m of the STRUCT type of item i; false when there is none.
  virtual bool typeElem(int i, int m, std::string& name) = 0;

  virtual bool reopen() = 0;
  virtual bool closeFile() = 0;
  virtual bool sweepTable(GdlSweepTable& table) = 0;
  // Item indices of the table (not signal numbers); one pass over the file for all of them.
  virtual bool loadSignals(const int* items, GdlSignalValues* values, int count) = 0;
  // The sweep table and the signals together, in one pass where the format allows; false
  // when either failed, table.outerCount 0 unless the table was read. The default reads
  // the table, then the signals.
  virtual bool loadWithTable(GdlSweepTable& table, const int* items, GdlSignalValues* values, int count);
  virtual bool readAll(GdlAllSignals& all) = 0;
  // Measure files: the data block, then its points one by one (false at the end).
  virtual int64_t readData() = 0;
  virtual bool getData(std::vector<int64_t>& indexes, std::vector<double>& sweeps, std::vector<double>& signals) = 0;

  // What the last read that succeeded had to say (a file cut short: which points it kept),
  // handed out once; empty when it read the file whole.
  std::string takeWarning() { return std::exchange(warning_, {}); }

  // The library object behind this file; null for files that are not the library's.
  virtual GdlObject* gdlObject() const { return nullptr; }

  // GDL_FMT_WAV and GDL_FMT_NW: every signal carries its own x values and is read in one call.
  bool readsAll() const { return format() == GDL_FMT_WAV || format() == GDL_FMT_NW; }

 protected:
  std::string warning_;
};

// Opens files for data sets. The default opens them through the library; tests install
// their own. `status` gets the library's open status (1 opened; 2-9 failures).
class WaveFileOpener {
 public:
  virtual ~WaveFileOpener() = default;
  virtual std::shared_ptr<WaveFile> open(const std::string& path, bool measure, int& status) = 0;
};

// The opener data sets use; null restores the library's.
void gdmSetWaveFileOpener(std::shared_ptr<WaveFileOpener> opener);
WaveFileOpener& gdmWaveFileOpener();

// The library's file: owns the GdlObject and frees it with gdlClose.
class GdlWaveFile : public WaveFile {
 public:
  // Opens with gdlOpen(path, 4, 1) for a measure file, gdlOpen(path, -1, 0) otherwise;
  // null on failure, with the status set.
  static std::shared_ptr<GdlWaveFile> open(const std::string& path, bool measure, int& status);
  explicit GdlWaveFile(GdlObject* obj);
  ~GdlWaveFile() override;
  GdlWaveFile(const GdlWaveFile&) = delete;
  GdlWaveFile& operator=(const GdlWaveFile&) = delete;

  const std::string& path() const override;
  int format() const override;
  int analysis() const override;
  int signalCount() const override;
  int sweepCount() const override;
  int outerCount() const override;
  int paramCount() const override;
  int itemCount() const override;
  WaveItem item(int i) const override;
  std::string title() const override;
  int lastError() const override;
  bool typeElem(int i, int m, std::string& name) override;
  bool reopen() override;
  bool closeFile() override;
  bool sweepTable(GdlSweepTable& table) override;
  bool loadSignals(const int* items, GdlSignalValues* values, int count) override;
  bool loadWithTable(GdlSweepTable& table, const int* items, GdlSignalValues* values, int count) override;
  bool readAll(GdlAllSignals& all) override;
  int64_t readData() override;
  bool getData(std::vector<int64_t>& indexes, std::vector<double>& sweeps, std::vector<double>& signals) override;
  GdlObject* gdlObject() const override { return obj_; }

 private:
  GdlObject* obj_;
};
