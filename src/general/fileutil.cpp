/*
 * Turns failures to open a file into queued messages. fileOpenChecked tries the open and hands a
 * caught kit exception to fileOpenMessage, whose class tests decide between a readable text and
 * letting the exception go on.
 */
#include "general/fileutil.h"

#include "error/error.h"

std::optional<std::string> fileOpenMessage(const kit::Exception& e, const std::string& path) {
  // The most specific classes first: every errno class derives from FileSystem.
  if (dynamic_cast<const kit::FileName*>(&e)) return "The file or directory, " + path + ", does not exist";
  if (dynamic_cast<const kit::Access*>(&e)) return "Permission denied to access " + path;
  if (dynamic_cast<const kit::ArgNull*>(&e)) return std::string("No file name specified");
  if (dynamic_cast<const kit::MaxPathLength*>(&e))
    return "The file name or directory, " + path + ", has too many characters";
  if (dynamic_cast<const kit::MaxFilesOpen*>(&e)) return std::string("There are too many files open");
  if (dynamic_cast<const kit::MaxLinks*>(&e)) return "Too many links to the file, " + path;
  if (dynamic_cast<const kit::NoSpace*>(&e)) return "Out of disk space, cannot open the file " + path;
  if (dynamic_cast<const kit::Interrupted*>(&e)) return std::string("System call interrupted, try again");
  if (dynamic_cast<const kit::IOError*>(&e)) return std::string("System Error: I/O error occurred");
  // Must stay the last test: placed earlier, it would catch the derived classes and hide their
  // more precise messages.
  if (dynamic_cast<const kit::FileSystem*>(&e)) return "System Error: Invalid file name, " + path;
  return std::nullopt;
}

std::optional<kit::File> fileOpenChecked(const std::string& path, kit::File::Mode mode, const char* extra) {
  try {
    return kit::File::open(path, mode);
  } catch (const kit::Exception& e) {
    // With path "a.txt" and extra "macro" the message shows "a.txt (macro)"; the open itself used
    // the plain path.
    std::string shown = path;
    if (extra != nullptr) shown += std::string(" (") + extra + ")";
    auto message = fileOpenMessage(e, shown);
    // A bare throw passes on the original exception object with its full type.
    if (!message) throw;
    errPostMessage(*message, ErrSeverity::Refusal);
    return std::nullopt;
  }
}
