/*
 * Turns a sequence of calls into plan text and, for files, puts that text on disk as a whole or
 * not at all. A caller opens a call, adds arguments and ends it; each argument asks for its
 * separator first, then hands its text to the sink's put(). A refused value or failed write clears
 * a flag shared with the file sink, which consults it when closing to choose between renaming the
 * temporary file and deleting it.
 */
#include "gdm/planwriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>

#include "gdm/node.h"
#include "qil/qil.h"
#include "qil/tempfile.h"

PlanWriter::~PlanWriter() = default;

void PlanWriter::fail(std::string_view why) {
  // The first failure keeps its message; later ones, often its consequences, do not replace it.
  if (ok_) QILsetError(why);
  ok_ = false;
}

void PlanWriter::separator() {
  if (!first_) put(", ");
  first_ = false;
}

void PlanWriter::beginCall(std::string_view name) {
  put(name);
  put("(");
  first_ = true;
}

void PlanWriter::symbol(std::string_view text) {
  separator();
  put(text);
}

void PlanWriter::symbolOffset(std::string_view text, long long offset) {
  separator();
  put(text);
  put("+");
  put(std::to_string(offset));
}

void PlanWriter::string(std::string_view text) {
  separator();
  put("\"");
  put(QILquote(text));
  put("\"");
}

void PlanWriter::real(double x) {
  separator();
  std::optional<std::string> t = planRealText(x);
  if (!t) {
    fail("A plan cannot hold a value that is not a finite number.");
    // The placeholder keeps the argument count and syntax intact, since the caller goes on with
    // the rest of the call.
    put("0.0e+000");
    return;
  }
  put(*t);
}

void PlanWriter::integer(long long n) {
  separator();
  put(std::to_string(n));
}

void PlanWriter::node(gdmNode& n, const gdmNode* xNode) {
  separator();
  std::string ref = xNode ? n.referenceTextWith(xNode) : n.referenceText();
  if (ref.empty()) {
    // A node that lost its data set names nothing a plan could find again.
    fail("A plan cannot name a signal whose data set is gone.");
    put("nil");
    return;
  }
  put(ref);
}

void PlanWriter::endCall() { put(");\n"); }

std::optional<std::string> planRealText(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  char buf[64];
  // Digits after the point: the fewest that read back the same double, but an integer
  // inside the 32-bit range keeps all its digits (3 -> 3.0e+000, 100 -> 1.000e+002), the
  // form plans have always had.
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string_view shortest(buf, r.ptr - buf);
  const std::size_t dot = shortest.find('.');
  const std::size_t e = shortest.find('e');
  // For 12.5 the shortest text is 1.25e+01, with the point at 1 and the e at 4, so p is 2.
  int p = dot == std::string_view::npos ? 0 : static_cast<int>(e - dot - 1);
  if (x == std::trunc(x) && std::fabs(x) < 2147483648.0) {
    const double a = std::fabs(x);
    int digits = 1;
    // Counts integer digits: 100 gives 3, so p rises from 0 to 3 and the text becomes 1.000e+02.
    for (double t = 10; t <= a; t *= 10) ++digits;
    p = std::max(p, digits);
  }
  r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, p);
  std::string out(buf, r.ptr - buf);
  // The exponent has a sign and at least three digits.
  const std::size_t ep = out.find('e');
  // Skips the e and its sign, so 01 is padded to 001 while 300 stays as it is.
  std::string exp = out.substr(ep + 2);
  while (exp.size() < 3) exp.insert(exp.begin(), '0');
  return out.substr(0, ep + 2) + exp;
}

// ---- the file writer ------------------------------------------------------------------------

PlanFileWriter::PlanFileWriter(const std::string& path) : path_(path) {
  if (path.empty()) {
    fail(kPlanCreateError);
    return;
  }
  target_ = QILwriteTarget(path);
  fd_ = QILtempBeside(target_, temp_);
  if (fd_ < 0) fail(kPlanCreateError);
}

PlanFileWriter::~PlanFileWriter() {
  if (std::uncaught_exceptions() > 0)
    abandon();
  else
    close();
}

void PlanFileWriter::put(std::string_view text) {
  if (fd_ < 0) return;
  buffer_.append(text);
  if (buffer_.size() >= 1 << 16) flush();
}

bool PlanFileWriter::flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    // A signal interrupted the write before any byte was taken, so the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail("Error writing plan file " + path_ + ": " + std::strerror(n < 0 ? errno : EIO));
      buffer_.clear();
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
  return true;
}

bool PlanFileWriter::close() {
  if (closed_) return ok();
  closed_ = true;
  if (fd_ < 0) return false;
  // ok() comes first: after a refused value the remaining buffer is not written, and the temporary
  // file is removed below.
  bool good = ok() && flush();
  // A close error counts only if nothing failed earlier, and it must be known before the rename
  // replaces the old file.
  if (::close(fd_) != 0 && good) {
    fail("Error writing plan file " + path_ + ": " + std::strerror(errno));
    good = false;
  }
  fd_ = -1;
  if (!good) {
    ::unlink(temp_.c_str());
    return false;
  }
  if (!QILtempRename(temp_, target_)) {
    fail("Error writing plan file " + path_ + ": " + std::strerror(errno));
    return false;
  }
  return true;
}

void PlanFileWriter::abandon() {
  if (closed_) return;
  closed_ = true;
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temp_.c_str());
    fd_ = -1;
  }
  buffer_.clear();
}
