// PSF text reader (format 1).
// Not supported yet: every entry is null, so such a file opens with status 7.
#include "gdl/gdlreader.h"

const GdlReaderOps gdlPsfOps = {"PSF", false, nullptr, nullptr, nullptr, nullptr, nullptr};
