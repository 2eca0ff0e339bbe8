// Digital vector reader (format 10).
// Not supported yet: every entry is null, so such a file opens with status 7.
#include "gdl/gdlreader.h"

const GdlReaderOps gdlVecOps = {"vector", false, nullptr, nullptr, nullptr, nullptr, nullptr};
