// Exceptions raised by the foundation containers. Callers catch them by class:
// the axis code catches LimitError from an empty stack.
#pragma once

#include <stdexcept>

namespace util {

struct RangeError : std::out_of_range {
    using std::out_of_range::out_of_range;
};

struct LimitError : std::length_error {
    using std::length_error::length_error;
};

}  // namespace util
