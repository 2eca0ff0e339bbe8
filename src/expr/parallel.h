// Whole-array node operations split over the CPUs the process may use. Every chunk computes
// exactly what one pass would; only large arrays are split (a thread costs tens of
// microseconds).
#pragma once

#include <cstddef>
#include <functional>

// Points below which an array is not split, and the least points per chunk.
constexpr size_t kExprParallelFrom = 1 << 18;

// The number of chunks an operation on n points is cut into (1 below kExprParallelFrom).
unsigned exprChunkCount(size_t n);

// Calls chunk(index, begin, end) for `count` consecutive, nearly equal ranges covering
// [0, n), each on its own thread (the first on the caller's). The first exception thrown by
// any chunk is rethrown here once all have ended.
void exprForChunks(size_t n, unsigned count, const std::function<void(unsigned, size_t, size_t)>& chunk);
