// The kit's exception classes. A class is tested by catching the C++ type;
// `className()` gives the kit's name of the class ("State", "Arg Null", ...).
#pragma once

#include <stdexcept>
#include <string>

namespace kit {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  virtual const char* className() const { return "Exception"; }
  std::string message() const { return what(); }
};

#define KIT_EXCEPTION_CLASS(Name, Base, KitName)                 \
  class Name : public Base {                                     \
   public:                                                       \
    explicit Name(const std::string& message) : Base(message) {} \
    const char* className() const override { return KitName; }   \
  };

KIT_EXCEPTION_CLASS(State, Exception, "State")
KIT_EXCEPTION_CLASS(Range, Exception, "Range")
KIT_EXCEPTION_CLASS(Limit, Exception, "Limit")
KIT_EXCEPTION_CLASS(Return, Exception, "Return")
KIT_EXCEPTION_CLASS(Null, Return, "Null")
KIT_EXCEPTION_CLASS(Arg, Exception, "Arg")
KIT_EXCEPTION_CLASS(ArgNull, Arg, "Arg Null")
KIT_EXCEPTION_CLASS(Unimplemented, Exception, "Unimplemented")
KIT_EXCEPTION_CLASS(Abandon, Exception, "Abandon")
// A resource file that is missing an entry or is malformed.
KIT_EXCEPTION_CLASS(ResourceError, Exception, "Resource")

// File-system failures, built from errno by raiseFileError(). The base holds
// the errno value and the path.
class FileSystem : public Exception {
 public:
  FileSystem(const std::string& message, int err, std::string path)
      : Exception(message), errno_(err), path_(std::move(path)) {}
  const char* className() const override { return "File System"; }
  int errorNumber() const { return errno_; }
  const std::string& path() const { return path_; }

 private:
  int errno_;
  std::string path_;
};

#define KIT_FS_CLASS(Name, KitName)                            \
  class Name : public FileSystem {                             \
   public:                                                     \
    using FileSystem::FileSystem;                              \
    const char* className() const override { return KitName; } \
  };

KIT_FS_CLASS(FileName, "File Name")                   // ENOENT (a file)
KIT_FS_CLASS(DirectoryName, "Directory Name")         // ENOENT (making a directory)
KIT_FS_CLASS(NotDirectory, "Arg")                     // ENOTDIR
KIT_FS_CLASS(Access, "Access")                        // EACCES, EPERM
KIT_FS_CLASS(MaxPathLength, "Maximimum Path Length")  // ENAMETOOLONG
KIT_FS_CLASS(MaxFilesOpen, "Maximum Files Open")      // EMFILE, ENFILE
KIT_FS_CLASS(MaxLinks, "Maximum Links")               // ELOOP, EMLINK
KIT_FS_CLASS(NoSpace, "No Space")                     // ENOSPC, EDQUOT
KIT_FS_CLASS(Interrupted, "Interrupted System Call")  // EINTR
KIT_FS_CLASS(IOError, "I/O Error")                    // EIO
KIT_FS_CLASS(ReadOnly, "Read Only")                   // EROFS
KIT_FS_CLASS(AlreadyExists, "Already Exists")         // EEXIST

#undef KIT_EXCEPTION_CLASS
#undef KIT_FS_CLASS

// Throws the class that matches `err` (any other errno: FileSystem itself).
// `directory` selects DirectoryName for ENOENT when a directory was being made.
[[noreturn]] void raiseFileError(int err, const std::string& path, bool directory = false);

}  // namespace kit
