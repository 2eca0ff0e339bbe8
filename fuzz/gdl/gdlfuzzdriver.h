// The walk every reader's fuzz target takes through one input: open, sweep table, every
// signal loaded in one batch, read-all, data blocks with the file closed and reopened in
// between, and the point iterator from a fresh object.
#pragma once

#include <cstdint>
#include <vector>

#include "gdl/gdl.h"
#include "gdlfuzzfile.h"

inline void gdlFuzzExercise(const char* path, int format, int mode) {
  int status = 0;
  GdlObject* obj = gdlOpen(path, format, mode, &status);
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

  obj = gdlOpen(path, format, mode, &status);
  if (!obj) return;
  std::vector<int64_t> indexes;
  std::vector<double> sweeps, signals;
  for (int point = 0; point < 4096 && gdlGetData(obj, indexes, sweeps, signals) == 1; ++point) {
  }
  gdlClose(obj);
}
