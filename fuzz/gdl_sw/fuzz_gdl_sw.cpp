// Fuzz target: binary sweep waveform files (GDL_FMT_NW).
#include "fuzzfile.h"
#include "support/gdlwalk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFile file(data, size);
  if (!file.ok()) return 0;
  gdltest::gdlReadEverything(file.path(), GDL_FMT_NW, 0);
  return 0;
}
