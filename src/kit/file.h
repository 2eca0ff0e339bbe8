// File streams and file-system operations that raise the kit's file-system
// exception classes (kit/exception.h) built from errno.
#pragma once

#include <cstdio>
#include <string>

namespace kit {

class File {
 public:
  enum Mode { Read = 1, Write = 2, Append = 4, ReadWrite = 8 };

  File() = default;
  // Opens the file; an empty path raises ArgNull, a failure the errno class.
  static File open(const std::string& path, Mode mode);
  ~File();
  File(File&& o) noexcept;
  File& operator=(File&& o) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool isOpen() const { return f_ != nullptr; }
  std::FILE* handle() const { return f_; }
  const std::string& path() const { return path_; }

  // One line without its end (LF, with an optional CR before it); false at end of file.
  bool readLine(std::string& line);
  // Raises the errno class when the write fails.
  void write(const std::string& text);
  void flush();
  void close();  // raises when the final flush fails

 private:
  std::FILE* f_ = nullptr;
  std::string path_;
};

// Raise ArgNull for an empty path, else the errno class on failure.
void createDirectory(const std::string& path, int mode = 0777);
void removeFile(const std::string& path);
bool isDirectory(const std::string& path);
bool isPlainFile(const std::string& path);

// Writes the whole text to a temporary file beside `path` and renames it over
// `path`; on failure the old file is untouched and the errno class is raised. A symbolic link
// stays a link: the file at the end of its chain is replaced.
void writeFileAtomic(const std::string& path, const std::string& content);

// The file a write to `path` replaces: the end of its chain of symbolic links (for a dangling
// link the file it names, which the write creates), else `path` itself. Empty with errno set
// (ELOOP) when the links go round or too deep.
std::string writeTarget(const std::string& path);
// Creates a temporary file beside `target` (target + ".sxtmp-" + 6 characters) with the mode
// of the file it will replace (or a new file's), and its owner and group where the process
// may set them. Temporaries of that name left by writes that were interrupted, and owned by
// this user, are removed first. Answers the descriptor and sets `temp`, or -1 with errno.
int createTempBeside(const std::string& target, std::string& temp);
// True when the temporary made for `target` carries the owner and group of the file there
// (or there is no file yet), so that renaming it over the file keeps them.
bool tempKeepsOwner(int fd, const std::string& target);
// Reads a whole file; raises the errno class on failure.
std::string readFile(const std::string& path);

}  // namespace kit
