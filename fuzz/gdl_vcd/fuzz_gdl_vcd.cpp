// Fuzz target: Value Change Dump files, named and recognised.
#include "fuzzfile.h"
#include "gdl/gdlvcd.h"
#include "support/gdlwalk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFile file(data, size);
  if (!file.ok()) return 0;
  // Small inputs also go through the parallel scan, in chunks of a few lines.
  gdlVcdSetScan(size > 64 ? static_cast<int64_t>(size / 3 + 1) : 0, size > 64 ? 3 : 0);
  gdltest::gdlReadEverything(file.path(), GDL_FMT_VCD, 0);
  gdltest::gdlReadEverything(file.path(), -1, 0);
  return 0;
}
