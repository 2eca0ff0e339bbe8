// Fuzz target: binary waveform files (formats 11 and 12).
#include "../gdl/gdlfuzzdriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFile file(data, size);
  if (!file.ok()) return 0;
  gdlFuzzExercise(file.path(), GDL_FMT_WAV, 0);
  gdlFuzzExercise(file.path(), GDL_FMT_CMPCT, 0);
  return 0;
}
