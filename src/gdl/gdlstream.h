// Buffered read-only file access for the readers.
//
// One stream serves text and binary objects. In text mode a carriage return before a
// line feed is dropped, so files written on any system read alike; raw reads (read,
// readAt) never translate. Positions are raw byte offsets in the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GdlStream {
  int fd = -1;
  bool text = false;        // drop CR before LF in getc/readLine
  bool notRegular = false;  // the last open found a FIFO, a device or a socket
  std::vector<char> buf;    // buffered bytes, buf[0] is at file offset base
  size_t pos = 0, fill = 0;
  int64_t base = 0;
  int lastLen = 0;    // raw bytes the last getc consumed (for ungetc)
  std::string token;  // the token reader's buffer (valid until its next call)

  GdlStream() = default;
  ~GdlStream();
  GdlStream(const GdlStream&) = delete;
  GdlStream& operator=(const GdlStream&) = delete;

  bool open(const std::string& path);  // read-only; false when it cannot be opened
  void close();
  bool isOpen() const { return fd >= 0; }

  // Next character (0..255), -1 at the end of the file.
  int getc() {
    if (pos >= fill && !refill()) return -1;
    int c = static_cast<unsigned char>(buf[pos++]);
    lastLen = 1;
    if (c == '\r' && text) {
      if (pos >= fill && !refill()) return c;
      if (buf[pos] == '\n') {
        ++pos;
        lastLen = 2;
        return '\n';
      }
    }
    return c;
  }
  // Push back the character the last getc returned (once).
  void ungetc() {
    if (lastLen > 0 && pos >= static_cast<size_t>(lastLen)) pos -= lastLen;
    lastLen = 0;
  }
  int peek() {
    int c = getc();
    if (c >= 0) ungetc();
    return c;
  }
  int64_t tell() const { return base + static_cast<int64_t>(pos); }
  bool seek(int64_t offset);
  // Up to n raw bytes at the current position; the count read (0 at the end, -1 error).
  int64_t read(void* dest, int64_t n);
  // Raw bytes at a file offset, without moving the stream (pread).
  int64_t readAt(void* dest, int64_t n, int64_t offset) const;
  // One text line without its line end; false at the end of the file with nothing read.
  bool readLine(std::string& line);
  int64_t size() const;  // current file size, -1 on failure

 private:
  bool refill();
};
