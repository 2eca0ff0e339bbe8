// Measurement file reader (format 4).
#include "gdl/gdlreader.h"

const GdlReaderOps gdlMeasOps = {"measurement", false, nullptr, nullptr, nullptr, nullptr, nullptr};
