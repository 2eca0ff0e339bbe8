// Fuzz target: binary waveform files (formats 11 and 12) through open, sweep table, loads of every
// signal, read-all, data blocks (with the file closed and reopened in between) and
// the point iterator.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gdl/gdl.h"

namespace {

const std::string& tempPath() {
  static const std::string path = [] {
    std::string p = "/tmp/fuzz_gdl_wf." + std::to_string(getpid());
    std::atexit([] { std::remove(tempPath().c_str()); });
    return p;
  }();
  return path;
}

void exercise(const std::string& path, int format, int mode) {
  int status = 0;
  GdlObject* obj = gdlOpen(path.c_str(), format, mode, &status);
  if (!obj) return;
  GdlSweepTable table;
  gdlGetSweepTable(obj, table);
  std::vector<int> items;
  for (int i = obj->sweepCount; i < static_cast<int>(obj->items.size()); ++i) items.push_back(i);
  std::vector<GdlSignalValues> values(items.size());
  gdlLoadSignalsByIndex(obj, items.data(), values.data(), static_cast<int>(items.size()));
  GdlAllSignals all;
  gdlReadAllSignals(obj, all);
  gdlCloseFile(obj);
  gdlSetReadSize(obj, 2);
  for (int block = 0; block < 64 && gdlReadData(obj) > 0; ++block) gdlCloseFile(obj);
  gdlClose(obj);

  // Point by point, from a fresh object.
  obj = gdlOpen(path.c_str(), format, mode, &status);
  if (!obj) return;
  std::vector<int64_t> indexes;
  std::vector<double> sweeps, signals;
  for (int point = 0; point < 4096 && gdlGetData(obj, indexes, sweeps, signals) == 1; ++point) {
  }
  gdlClose(obj);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = tempPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  exercise(path, GDL_FMT_WAV, 0);
  exercise(path, GDL_FMT_CMPCT, 0);
  return 0;
}
