/*
 * Turns an errno value into the matching exception class, with the message built from the path and
 * the system's text for the error. Control does not come back to the caller, since each branch
 * throws, the default one included.
 */
#include "kit/exception.h"

#include <cerrno>
#include <cstring>

namespace kit {

void raiseFileError(int err, const std::string& path, bool directory) {
  std::string msg = path + ": " + std::strerror(err);
  switch (err) {
    case ENOENT:
      // Only ENOENT looks at the flag: the other errors give the same class for files and
      // directories.
      if (directory) throw DirectoryName(msg, err, path);
      throw FileName(msg, err, path);
    case ENOTDIR:
      throw NotDirectory(msg, err, path);
    case EACCES:
    case EPERM:
      throw Access(msg, err, path);
    case ENAMETOOLONG:
      throw MaxPathLength(msg, err, path);
    case EMFILE:
    case ENFILE:
      throw MaxFilesOpen(msg, err, path);
    case ELOOP:
    case EMLINK:
      throw MaxLinks(msg, err, path);
    case ENOSPC:
    case EDQUOT:
      throw NoSpace(msg, err, path);
    case EINTR:
      throw Interrupted(msg, err, path);
    case EIO:
      throw IOError(msg, err, path);
    case EROFS:
      throw ReadOnly(msg, err, path);
    case EEXIST:
      throw AlreadyExists(msg, err, path);
    default:
      throw FileSystem(msg, err, path);
  }
}

}  // namespace kit
