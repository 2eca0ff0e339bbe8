// Value Change Dump reader: what tests and benchmarks may tune.
#pragma once

#include <cstdint>

// The body is scanned in chunks of at least minChunkBytes by at most maxThreads workers
// (defaults 16 MB and 8). Results never depend on these settings.
void gdlVcdSetScan(int64_t minChunkBytes, int maxThreads);
