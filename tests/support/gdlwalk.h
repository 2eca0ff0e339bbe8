// Reading a result file the way every caller can, shared by the tests and the fuzz targets.
#pragma once

#include <memory>

#include "gdl/gdl.h"

namespace gdltest {

// An open library object, closed (gdlClose) when the holder goes.
struct GdlCloser {
  void operator()(GdlObject* obj) const;
};
using GdlHandle = std::unique_ptr<GdlObject, GdlCloser>;

// gdlOpen into a holder (empty when the open fails; status as gdlOpen writes it).
GdlHandle gdlOpenHandle(const char* path, int format, int mode, int* status = nullptr);

// The walk through one input: open, sweep table, every signal loaded in one batch, read-all,
// data blocks with the file closed and reopened in between, then the point iterator from a fresh
// object. Whatever the file holds, it must end without a crash, a hang or unbounded memory.
void gdlReadEverything(const char* path, int format, int mode);

}  // namespace gdltest
