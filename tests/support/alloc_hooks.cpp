/*
 * Replaces the global new and delete so that tests can make a chosen allocation fail and learn the
 * largest size requested. The array and nothrow forms go through the plain operator new, so one
 * set of process-wide counters serves them. Under the address sanitizer the replacements are left
 * out and hooked() answers false.
 */
#include "support/alloc_hooks.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SONDRX_ALLOC_UNHOOKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SONDRX_ALLOC_UNHOOKED 1
#endif

namespace {
std::atomic<long> gFailAt{-1};  // allocations left before the one that fails; -1 none
std::atomic<bool> gFailed{false};
std::atomic<std::size_t> gLargest{0};
}  // namespace

namespace sondrx::test::alloc {

#ifdef SONDRX_ALLOC_UNHOOKED
bool hooked() { return false; }
#else
bool hooked() { return true; }
#endif

// failAfter(2) lets two allocations pass and fails the third; a negative n turns this off.
void failAfter(long n) {
  gFailed = false;
  gFailAt = n < 0 ? -1 : n;
}
bool failed() { return gFailed.load(); }
void resetLargest() { gLargest = 0; }
std::size_t largest() { return gLargest.load(); }

}  // namespace sondrx::test::alloc

#ifndef SONDRX_ALLOC_UNHOOKED
// Every allocation of the program passes here. (GCC takes the replaced operators for a mismatch
// of new and free.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t n) {
  // The failing allocation takes the count from 0 to -1, so later ones succeed again.
  if (gFailAt.load(std::memory_order_relaxed) >= 0 && gFailAt.fetch_sub(1) == 0) {
    gFailed = true;
    throw std::bad_alloc();
  }
  std::size_t seen = gLargest.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so a larger size from another thread is never overwritten.
  while (n > seen && !gLargest.compare_exchange_weak(seen, n)) {
  }
  // malloc(0) may return null, which would look like a failure.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return operator new(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif
