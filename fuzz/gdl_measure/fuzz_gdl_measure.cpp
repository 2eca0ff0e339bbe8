// Measurement files of any content: open, rows, the point iterator, sweep table, loads.
#include <vector>

#include "fuzzfile.h"
#include "gdl/gdl.h"

// Puts the input in a memory file, opens it as measurement text and runs one object through the
// readers in turn, so each call meets the state the earlier ones left.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFile file(data, size);
  if (!file.ok()) return 0;
  int status;
  GdlObject* obj = gdlOpen(file.path(), GDL_FMT_MEAS, GDL_TEXT, &status);
  if (!obj) return 0;
  std::vector<int64_t> idx;
  std::vector<double> sweeps, signals;
  // The cap bounds the work when an input yields points without end.
  for (int k = 0; k < 5000 && gdlGetData(obj, idx, sweeps, signals) == 1; ++k) {
  }
  gdlReadData(obj);
  GdlSweepTable table;
  gdlGetSweepTable(obj, table);
  std::vector<int> items;
  // Item 0 is skipped; with 200 items, 1 to 80 are loaded.
  for (int i = 1; i < static_cast<int>(obj->items.size()) && items.size() < 80; ++i) items.push_back(i);
  std::vector<GdlSignalValues> out(items.size());
  gdlLoadSignalsByIndex(obj, items.data(), out.data(), static_cast<int>(items.size()));
  std::vector<double> xs, vs;
  gdlSetSweepIteration(obj, {1});
  gdlGetSigRecord(obj, 0, xs, vs);
  gdlClose(obj);
  return 0;
}
