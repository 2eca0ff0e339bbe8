// Keyed-record reader (format 5).
// Not supported yet: every entry is null, so such a file opens with status 7.
#include "gdl/gdlreader.h"

const GdlReaderOps gdlSdifOps = {"keyed-record", false, nullptr, nullptr, nullptr, nullptr, nullptr};
