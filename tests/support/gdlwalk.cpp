/*
 * Drives the library over one file with two separate objects: the first goes through the table,
 * batch, read-all and block calls, the second through the point iterator. GdlHandle closes each at
 * the end of its scope, and a failed open skips that half.
 */
#include "support/gdlwalk.h"

#include <cstdint>
#include <vector>

namespace gdltest {

void GdlCloser::operator()(GdlObject* obj) const { gdlClose(obj); }

GdlHandle gdlOpenHandle(const char* path, int format, int mode, int* status) {
  int ignored = 0;
  // gdlOpen gets a valid status pointer even when the caller passes none.
  return GdlHandle(gdlOpen(path, format, mode, status ? status : &ignored));
}

void gdlReadEverything(const char* path, int format, int mode) {
  if (GdlHandle obj = gdlOpenHandle(path, format, mode)) {
    GdlSweepTable table;
    gdlGetSweepTable(obj.get(), table);
    std::vector<int> items;
    // The first sweepCount items are the sweeps; only the signals behind them are loaded.
    for (int i = obj->sweepCount; i < static_cast<int>(obj->items.size()); ++i) items.push_back(i);
    std::vector<GdlSignalValues> values(items.size());
    gdlLoadSignalsByIndex(obj.get(), items.data(), values.data(), static_cast<int>(items.size()));
    GdlAllSignals all;
    gdlReadAllSignals(obj.get(), all);
    gdlCloseFile(obj.get());
    gdlSetReadSize(obj.get(), 2);
    // The cap of 64 blocks ends the loop even if the reader keeps reporting data.
    for (int block = 0; block < 64 && gdlReadData(obj.get()) > 0; ++block) gdlCloseFile(obj.get());
  }
  if (GdlHandle obj = gdlOpenHandle(path, format, mode)) {
    std::vector<int64_t> indexes;
    std::vector<double> sweeps, signals;
    for (int point = 0; point < 4096 && gdlGetData(obj.get(), indexes, sweeps, signals) == 1; ++point) {
    }
  }
}

}  // namespace gdltest
