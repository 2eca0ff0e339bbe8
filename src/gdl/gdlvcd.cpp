// Value Change Dump reader (format 8).
// Not supported yet: every entry is null, so such a file opens with status 7.
#include "gdl/gdlreader.h"

const GdlReaderOps gdlVcdOps = {"VCD", true, nullptr, nullptr, nullptr, nullptr, nullptr};
