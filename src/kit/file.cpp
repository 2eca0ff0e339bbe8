#include "kit/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "kit/exception.h"

namespace kit {

File File::open(const std::string& path, Mode mode) {
  if (path.empty()) throw ArgNull("No file name specified");
  const char* m = "rb";
  switch (mode) {
    case Read:
      m = "rb";
      break;
    case Write:
      m = "wb";
      break;
    case Append:
      m = "ab";
      break;
    case ReadWrite:
      m = "r+b";
      break;
  }
  std::FILE* f = std::fopen(path.c_str(), m);
  if (!f) raiseFileError(errno, path);
  File out;
  out.f_ = f;
  out.path_ = path;
  return out;
}

File::~File() {
  if (f_) std::fclose(f_);
}

File::File(File&& o) noexcept : f_(o.f_), path_(std::move(o.path_)) { o.f_ = nullptr; }

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    if (f_) std::fclose(f_);
    f_ = o.f_;
    path_ = std::move(o.path_);
    o.f_ = nullptr;
  }
  return *this;
}

bool File::readLine(std::string& line) {
  line.clear();
  if (!f_) return false;
  int c;
  bool any = false;
  while ((c = std::getc(f_)) != EOF) {
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (std::ferror(f_)) raiseFileError(errno ? errno : EIO, path_);
  return any;
}

void File::write(const std::string& text) {
  if (!f_) throw State("write to a closed file");
  if (std::fwrite(text.data(), 1, text.size(), f_) != text.size()) raiseFileError(errno ? errno : EIO, path_);
}

void File::flush() {
  if (f_ && std::fflush(f_) != 0) raiseFileError(errno ? errno : EIO, path_);
}

void File::close() {
  if (!f_) return;
  std::FILE* f = f_;
  f_ = nullptr;
  if (std::fclose(f) != 0) raiseFileError(errno ? errno : EIO, path_);
}

void createDirectory(const std::string& path, int mode) {
  if (path.empty()) throw ArgNull("No directory name specified");
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) raiseFileError(errno, path, true);
}

void removeFile(const std::string& path) {
  if (path.empty()) throw ArgNull("No file name specified");
  if (::unlink(path.c_str()) != 0) raiseFileError(errno, path);
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isPlainFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void writeFileAtomic(const std::string& path, const std::string& content) {
  if (path.empty()) throw ArgNull("No file name specified");
  std::string tmpl = path + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) raiseFileError(errno, path);
  std::string tmp(name.data());
  auto failWith = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    raiseFileError(err, path);
  };
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      failWith(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 && errno != EINVAL) failWith(errno);
  // Keep the permissions of the file being replaced (mkstemp makes 0600).
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    (void)::fchmod(fd, st.st_mode & 07777);
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(fd, 0666 & ~mask);
  }
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    raiseFileError(err, path);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    raiseFileError(err, path);
  }
}

std::string readFile(const std::string& path) {
  File f = File::open(path, File::Read);
  std::string out;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.handle())) > 0) out.append(buf, n);
  if (std::ferror(f.handle())) raiseFileError(errno ? errno : EIO, path);
  return out;
}

}  // namespace kit
