/*
 * Locates the corpus folder, from the environment or the built-in default, and checks for paths
 * under it.
 */
#include "support/corpus.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace sondrx::test {

std::string corpusDir() {
  const char* given = std::getenv("SONDRX_CORPUS_DIR");
  // A variable set to nothing counts as unset.
  return given && *given ? given : SONDRX_CORPUS_DIR;
}

std::string corpusPath(std::string_view relative) {
  std::string p = corpusDir();
  if (!relative.empty()) p.append("/").append(relative);
  return p;
}

bool corpusHas(std::string_view relative) {
  std::error_code ec;
  // With ec, a failing lookup gives false instead of throwing.
  return std::filesystem::exists(corpusPath(relative), ec);
}

}  // namespace sondrx::test
