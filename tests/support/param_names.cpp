/*
 * Reduces free text to letters, digits and single underscores for test names.
 */
#include "support/param_names.h"

#include <cctype>

namespace sondrx::test {

std::string paramSlug(std::string_view text, std::size_t limit) {
  std::string out;
  bool gap = false;
  for (unsigned char c : text) {
    if (out.size() >= limit) break;
    if (std::isalnum(c)) {
      // Written only once another letter or digit follows, so leading and trailing runs leave
      // nothing.
      if (gap && !out.empty()) out += '_';
      out += static_cast<char>(c);
      gap = false;
    } else {
      gap = true;
    }
  }
  // '_' and its character go in together and can overshoot by one: with limit 4, "abc d" ends as
  // "abc_".
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace sondrx::test
