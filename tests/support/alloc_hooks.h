// Allocation hooks for tests of running out of memory and of allocation sizes.
//
// Linking the allochooks library replaces the program's operator new and delete (except under
// the sanitizers, which keep their own allocator: hooked() is false there and a test skips).
#pragma once

#include <cstddef>

namespace sondrx::test::alloc {

// The hooks are in place (a plain build).
bool hooked();

// The next n allocations succeed and the one after throws std::bad_alloc; a negative n: none
// fails. failed() tells whether that failure happened since.
void failAfter(long n);
bool failed();

// The largest single allocation since resetLargest().
void resetLargest();
std::size_t largest();

}  // namespace sondrx::test::alloc
