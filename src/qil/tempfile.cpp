/*
 * Leaves target lookup, temporary creation and the owner check to kit, and does the final rename
 * itself.
 */
#include "qil/tempfile.h"

#include <unistd.h>

#include <cerrno>

#include "kit/file.h"

std::string QILwriteTarget(const std::string& path) { return kit::writeTarget(path); }

int QILtempBeside(const std::string& path, std::string& temp) { return kit::createTempBeside(path, temp); }

bool QILtempKeepsOwner(int fd, const std::string& path) { return kit::tempKeepsOwner(fd, path); }

bool QILtempRename(const std::string& temp, const std::string& path) {
  if (::rename(temp.c_str(), path.c_str()) == 0) return true;
  // unlink may overwrite errno, so the rename's code is kept for the caller.
  const int err = errno;
  ::unlink(temp.c_str());
  errno = err;
  return false;
}
