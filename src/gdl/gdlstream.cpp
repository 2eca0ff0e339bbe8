// Buffered read-only file access.
#include "gdl/gdlstream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// Serves sequential reads from a buffer that slides over the file. The byte at pos in buf lies at
// file offset base + pos, and whatever moves pos or base must keep that true. getc, read and
// readLine call refill only once pos has reached fill, while readAt bypasses the buffer. Filling
// uses pread at computed offsets, so the descriptor's own position plays no part.
constexpr size_t kBufferSize = 64 * 1024;
constexpr size_t kKeep = 8;  // bytes kept before the refill point, for ungetc
}  // namespace

GdlStream::~GdlStream() { close(); }

bool GdlStream::open(const std::string& path) {
  close();
  int f;
  do {
    // non-blocking, so that a FIFO without a writer cannot hold the open
    f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (f < 0 && errno == EINTR);
  notRegular = false;
  if (f < 0) return false;
  struct stat st;
  // Only regular files: a FIFO or a device would block or never end.
  const bool known = fstat(f, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    // Stays false for a directory and for a failed fstat.
    notRegular = known && !S_ISDIR(st.st_mode);
    ::close(f);
    return false;
  }
  ::fcntl(f, F_SETFL, ::fcntl(f, F_GETFL) & ~O_NONBLOCK);
  // Set only after the checks, so a failed open leaves the stream closed.
  fd = f;
  pos = fill = 0;
  base = 0;
  lastLen = 0;
  return true;
}

void GdlStream::close() {
  if (fd >= 0) ::close(fd);
  fd = -1;
  pos = fill = 0;
  base = 0;
  lastLen = 0;
  // The swap frees the memory, which clear would keep allocated.
  std::vector<char>().swap(buf);
}

bool GdlStream::refill() {
  if (fd < 0) return false;
  if (buf.size() < kBufferSize + kKeep) buf.resize(kBufferSize + kKeep);
  // After a first full buffer pos is 65536: the last 8 bytes move to the front, base becomes 65528
  // and the pread starts at 65536. ungetc can then still step back over a character, or a CR LF
  // pair, read before the refill.
  size_t keep = pos < kKeep ? pos : kKeep;
  if (keep > 0 && pos > keep) std::memmove(buf.data(), buf.data() + pos - keep, keep);
  base += static_cast<int64_t>(pos - keep);
  pos = keep;
  fill = keep;
  ssize_t n;
  do {
    n = ::pread(fd, buf.data() + fill, kBufferSize, base + static_cast<int64_t>(fill));
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  fill += static_cast<size_t>(n);
  return true;
}

bool GdlStream::seek(int64_t offset) {
  if (fd < 0 || offset < 0) return false;
  lastLen = 0;
  // Inside the buffered range, its end included, only pos moves; elsewhere the buffer is emptied
  // and the next refill reads at the new base.
  if (offset >= base && offset <= base + static_cast<int64_t>(fill)) {
    pos = static_cast<size_t>(offset - base);
    return true;
  }
  base = offset;
  pos = fill = 0;
  return true;
}

int64_t GdlStream::read(void* dest, int64_t n) {
  if (fd < 0) return -1;
  if (n <= 0) return 0;
  char* out = static_cast<char*>(dest);
  int64_t got = 0;
  size_t avail = fill - pos;
  if (avail > 0) {
    size_t take = static_cast<int64_t>(avail) < n ? avail : static_cast<size_t>(n);
    std::memcpy(out, buf.data() + pos, take);
    pos += take;
    got = static_cast<int64_t>(take);
  }
  lastLen = 0;
  if (got == n) return got;
  // With 1000 bytes buffered, a read of 100000 takes those first and the other 99000 directly; the
  // emptied buffer then restarts behind them.
  if (n - got >= static_cast<int64_t>(kBufferSize)) {
    // Large reads go straight to the caller.
    int64_t offset = base + static_cast<int64_t>(pos);
    while (got < n) {
      ssize_t r = ::pread(fd, out + got, static_cast<size_t>(n - got), offset);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += r;
      offset += r;
    }
    base = offset;
    pos = fill = 0;
    return got;
  }
  while (got < n) {
    if (pos >= fill && !refill()) break;
    size_t avail2 = fill - pos;
    size_t take = static_cast<int64_t>(avail2) < n - got ? avail2 : static_cast<size_t>(n - got);
    std::memcpy(out + got, buf.data() + pos, take);
    pos += take;
    got += static_cast<int64_t>(take);
  }
  lastLen = 0;
  return got;
}

int64_t GdlStream::readAt(void* dest, int64_t n, int64_t offset) const {
  if (fd < 0 || offset < 0) return -1;
  int64_t got = 0;
  char* out = static_cast<char*>(dest);
  while (got < n) {
    ssize_t r = ::pread(fd, out + got, static_cast<size_t>(n - got), offset + got);
    if (r < 0 && errno == EINTR) continue;
    // Bytes already read win over a later error.
    if (r < 0) return got > 0 ? got : -1;
    if (r == 0) break;
    got += r;
  }
  return got;
}

bool GdlStream::readLine(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    if (pos >= fill && !refill()) break;
    any = true;
    const char* start = buf.data() + pos;
    const void* nl = std::memchr(start, '\n', fill - pos);
    if (nl) {
      size_t len = static_cast<const char*>(nl) - start;
      line.append(start, len);
      pos += len + 1;
      // Tested on the joined line, so a CR that ended an earlier buffer goes too. A last line
      // without a line feed keeps its CR.
      if (text && !line.empty() && line.back() == '\r') line.pop_back();
      lastLen = 0;
      return true;
    }
    line.append(start, fill - pos);
    pos = fill;
  }
  lastLen = 0;
  return any;
}

int64_t GdlStream::size() const {
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}
