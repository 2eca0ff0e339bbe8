// Binary sweep waveform reader (format 13, record marker 9).
// Not supported yet: every entry is null, so such a file opens with status 7.
#include "gdl/gdlreader.h"

const GdlReaderOps gdlNwOps = {"sweep waveform", true, nullptr, nullptr, nullptr, nullptr, nullptr};
