// Post-processing output reader (formats 0 and 9).
#include "gdl/gdlreader.h"

const GdlReaderOps gdlPostOps = {"post-processing", true, nullptr, nullptr, nullptr, nullptr, nullptr};
