/*
 * Splits n items into contiguous chunks, runs chunk 0 on the calling thread and the others on
 * temporary threads, and returns once all have finished. The first exception caught from a chunk
 * reaches the caller.
 */
#include "expr/parallel.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "gdl/gdl.h"

unsigned exprChunkCount(size_t n) {
  if (n < kExprParallelFrom) return 1;
  // Eight threads saturate the memory bus on these streaming passes.
  size_t most = std::min<size_t>({8, gdlCpuCount(), n / (kExprParallelFrom / 2)});
  return static_cast<unsigned>(std::max<size_t>(1, most));
}

void exprForChunks(size_t n, unsigned count, const std::function<void(unsigned, size_t, size_t)>& chunk) {
  if (count <= 1 || n == 0) {
    chunk(0, 0, n);
    return;
  }
  std::exception_ptr first;
  std::mutex lock;
  auto run = [&](unsigned k) {
    // Neighbouring chunks share a bound, so nothing is skipped or repeated: n = 10 with count = 4
    // gives 0-2, 2-5, 5-7, 7-10.
    size_t begin = n * k / count, end = n * (k + 1) / count;
    // An exception leaving a thread's function would terminate the program.
    try {
      chunk(k, begin, end);
    } catch (...) {
      std::lock_guard<std::mutex> hold(lock);
      if (!first) first = std::current_exception();
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(count - 1);
  try {
    for (unsigned k = 1; k < count; ++k) workers.emplace_back(run, k);
  } catch (const std::system_error&) {
    // No more threads: the caller's thread does the chunks that have none.
    for (unsigned k = static_cast<unsigned>(workers.size()) + 1; k < count; ++k) run(k);
  }
  run(0);
  // Join before rethrowing, because the workers use this function's locals by reference.
  for (std::thread& t : workers) t.join();
  if (first) std::rethrow_exception(first);
}
