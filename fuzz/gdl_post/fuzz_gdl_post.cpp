// Post-processing files of any content: open (recognised and named), sweep table, every
// load in one batch, read-all, blocks with a reading size and the point iterator.
#include <vector>

#include "fuzzfile.h"
#include "gdl/gdl.h"

namespace {
void exercise(GdlObject* obj) {
  GdlSweepTable table;
  gdlGetSweepTable(obj, table);
  std::vector<int> items;
  for (int i = obj->sweepCount; i < static_cast<int>(obj->items.size()) && items.size() < 64; ++i) items.push_back(i);
  std::vector<GdlSignalValues> out(items.size());
  gdlLoadSignalsByIndex(obj, items.data(), out.data(), static_cast<int>(items.size()));
  GdlAllSignals all;
  gdlReadAllSignals(obj, all);
  std::vector<int64_t> idx;
  std::vector<double> sweeps, signals;
  for (int k = 0; k < 2000 && gdlGetData(obj, idx, sweeps, signals) == 1; ++k) {
  }
  gdlCloseFile(obj);
  gdlReopen(obj);
  gdlSetReadSize(obj, 3);
  for (int k = 0; k < 200 && gdlReadData(obj) >= 0; ++k) {
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFile file(data, size);
  if (!file.ok()) return 0;
  for (int format : {-1, GDL_FMT_POST, GDL_FMT_POST96}) {
    int status;
    GdlObject* obj = gdlOpen(file.path(), format, 0, &status);
    if (!obj) continue;
    if (obj->format == GDL_FMT_POST || obj->format == GDL_FMT_POST96) exercise(obj);
    gdlClose(obj);
  }
  return 0;
}
