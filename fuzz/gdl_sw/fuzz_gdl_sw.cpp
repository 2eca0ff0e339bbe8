// Fuzz target: binary sweep waveform files (format 13).
#include "../gdl/gdlfuzzdriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFile file(data, size);
  if (!file.ok()) return 0;
  gdlFuzzExercise(file.path(), GDL_FMT_NW, 0);
  return 0;
}
