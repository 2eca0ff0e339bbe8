// Binary waveform readers: format 11 (record marker 5) and format 12 (record marker 7).
// Not supported yet: every entry is null, so such a file opens with status 7.
#include "gdl/gdlreader.h"

const GdlReaderOps gdlWavOps = {"waveform", true, nullptr, nullptr, nullptr, nullptr, nullptr};
const GdlReaderOps gdlCmpctOps = {"compact waveform", true, nullptr, nullptr, nullptr, nullptr, nullptr};
