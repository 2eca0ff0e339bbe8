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
// `path`; on failure the old file is untouched and the errno class is raised.
void writeFileAtomic(const std::string& path, const std::string& content);
// Reads a whole file; raises the errno class on failure.
std::string readFile(const std::string& path);

}  // namespace kit
