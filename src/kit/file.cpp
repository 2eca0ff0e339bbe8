/*
 * Wraps C streams in an owning, move-only object and adds path-based helpers, with failures of the
 * raising calls going through raiseFileError. The atomic write follows symbolic links to the real
 * target, fills a temporary file in the same directory, syncs and closes it, and only then renames
 * it over the target. The order matters: until the rename, a failure leaves the old content in
 * place. Helpers that answer -1 or an empty string leave the reason in errno, so callers read it
 * at once.
 */
#include "kit/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "kit/exception.h"

namespace kit {

// The modes are alternatives, not flags to combine. Write truncates an existing file or creates
// one, Append creates one if needed, and ReadWrite requires the file to exist.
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

// Clearing the source's pointer leaves one owner, so the stream is not closed twice by the two
// destructors.
File::File(File&& o) noexcept : f_(o.f_), path_(std::move(o.path_)) { o.f_ = nullptr; }

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    // The stream held so far is closed here without raising, as the function is noexcept. Call
    // close() first where a failed final flush matters.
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
    // Set before the newline test, so an empty line answers true with empty text and only a read
    // that finds no character at all answers false.
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  // Runs for a last line without LF too, and drops one CR at most: "ab\r\n" gives "ab".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // EOF from getc means either end of file or an error, and ferror tells them apart. EIO stands in
  // when errno is zero.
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
  // Cleared before fclose because the stream is gone even when fclose fails; the destructor must
  // not close it again after the throw.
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

// Follows one link per pass with lstat, which looks at the link itself. A name that lstat cannot
// find ends the walk as the answer, which is how a dangling link yields the file to create. After
// 40 links it gives up.
std::string writeTarget(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;  // a file, or none yet
    // Some file systems report size 0 for a link, hence the 255 fallback. readlink writes no
    // terminating null, so the string is built from the returned count.
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = ::readlink(at.c_str(), buf.data(), buf.size());
    if (n < 0) return at;
    std::string link(buf.data(), static_cast<size_t>(n));
    if (link.empty()) return at;
    // A relative link is resolved against the directory holding the link: "/a/b" pointing to "c"
    // becomes "/a/c".
    if (link[0] != '/') {
      std::string::size_type slash = at.rfind('/');
      link = (slash == std::string::npos ? std::string() : at.substr(0, slash + 1)) + link;
    }
    at = link;
  }
  errno = ELOOP;
  return {};
}

namespace {
constexpr const char* kTempMark = ".sxtmp-";

// Temporaries named target + ".sxtmp-XXXXXX" that an interrupted write of ours left behind.
void removeStaleTemps(const std::string& target) {
  std::string::size_type slash = target.rfind('/');
  // Keeps the slash when the target sits in the root directory, where cutting before it would
  // leave an empty name.
  std::string dir = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + kTempMark;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    // Demands the exact prefix plus six characters: for "/a/b.txt" the names are "b.txt.sxtmp-"
    // and six more, so temporaries of other targets in the directory are left alone.
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string full = (dir == "/" ? "" : dir) + "/" + name;
    struct stat st;
    if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) ::unlink(full.c_str());
  }
  ::closedir(d);
}
}  // namespace

int createTempBeside(const std::string& target, std::string& temp) {
  removeStaleTemps(target);
  std::string tmpl = target + kTempMark + "XXXXXX";
  // mkostemp overwrites the six X characters in place, so it needs a writable, null-terminated
  // buffer.
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  temp = name.data();
  // mkstemp makes 0600 and gives the file to us; keep what the replaced file had.
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    (void)::fchmod(fd, st.st_mode & 07777);
    (void)::fchown(fd, st.st_uid, st.st_gid);  // allowed only for what we may give
  } else {
    // The umask can be read only by setting it, so it is put back at once. With a mask of 022 a
    // new file gets mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(fd, 0666 & ~mask);
  }
  return fd;
}

bool tempKeepsOwner(int fd, const std::string& target) {
  struct stat want, got;
  if (::stat(target.c_str(), &want) != 0) return true;
  return ::fstat(fd, &got) == 0 && got.st_uid == want.st_uid && got.st_gid == want.st_gid;
}

void writeFileAtomic(const std::string& path, const std::string& content) {
  if (path.empty()) throw ArgNull("No file name specified");
  const std::string target = writeTarget(path);
  if (target.empty()) raiseFileError(errno, path);
  std::string tmp;
  int fd = createTempBeside(target, tmp);
  if (fd < 0) raiseFileError(errno, path);
  // Takes the error as a value, because close and unlink may change errno before it is raised.
  // Errors name the caller's path, not the temporary's.
  auto failWith = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    raiseFileError(err, path);
  };
  std::size_t done = 0;
  // write may accept only part of the data, so the loop continues from the bytes done; a call
  // interrupted by a signal is repeated.
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      failWith(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  // Syncing before the rename keeps the new name from pointing at data that has not reached the
  // disk. EINVAL is let through, as it means the descriptor does not support syncing.
  if (::fsync(fd) != 0 && errno != EINVAL) failWith(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    raiseFileError(err, path);
  }
  // Both names are in one directory, so rename replaces the target in one step and readers see
  // either the old or the new content.
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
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
