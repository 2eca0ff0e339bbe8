/*
 * Drives the gs program through a shell and turns what it prints into values a test can compare.
 * Each Ghostscript call goes through one helper that merges both output streams, so messages and
 * measured boxes arrive in the same string. The declared values come from the file's own text by
 * regular expressions. The combined check sets the two sides against each other in order: a
 * render, the page count, then the boxes.
 */
#include "print/ghostscript.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

namespace gstest {

namespace {

// Runs a fixed command line of ours (file names are the tests' own temporary paths, quoted).
Report run(const std::string& cmd) {
  // The report starts as not run with status -1, which is also what a failed popen gives back.
  Report r;
  std::FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
  int st = ::pclose(p);
  // The shell exits with 127 when it cannot find the command, so that status counts as not run. An
  // end by a signal leaves ran false and the status at -1.
  r.ran = WIFEXITED(st) && WEXITSTATUS(st) != 127;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Wraps the text in single quotes, inside which the shell expands nothing. A single quote in the
// text closes the string, adds an escaped quote and opens the string again: a'b becomes 'a'\''b'.
std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// -q silences the start-up messages, which lets check treat any output as a fault. -dBATCH and
// -dNOPAUSE make gs go through the pages and exit instead of waiting for input.
const char* kGs = "gs -q -dBATCH -dNOPAUSE -dSAFER ";

}  // namespace

bool available() { return run("gs --version").status == 0; }

Report render(const std::string& file, int dpi, const std::string& png) {
  // Without a PNG name the nullpage device interprets the pages and draws nothing, so the output
  // holds only messages.
  std::string out = png.empty() ? "-sDEVICE=nullpage" : "-sDEVICE=png16m -sOutputFile=" + quote(png);
  // EPS files carry no showpage of their own device setup: -dEPSCrop renders them at their box.
  return run(std::string(kGs) + "-dEPSCrop " + out + " -r" + std::to_string(dpi) + " " + quote(file));
}

std::optional<Box> inkBox(const std::string& file) {
  // The bbox device reports on standard error, which run has merged into the output.
  Report r = run(std::string(kGs) + "-sDEVICE=bbox " + quote(file));
  std::smatch m;
  static const std::regex re(R"(%%HiResBoundingBox:\s*([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+))");
  std::optional<Box> box;
  // One line per page: the union of them.
  for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), re); it != std::sregex_iterator(); ++it) {
    Box b{std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])};
    if (!box) {
      box = b;
    } else {
      // Lower left corners take the minimum and upper right ones the maximum: 0 0 10 10 and 5 5 20
      // 8 give 0 0 20 10.
      box->llx = std::min(box->llx, b.llx);
      box->lly = std::min(box->lly, b.lly);
      box->urx = std::max(box->urx, b.urx);
      box->ury = std::max(box->ury, b.ury);
    }
  }
  return box;
}

std::optional<Box> declaredBox(const std::string& text) {
  // Only integers match, so an "(atend)" header is passed over. %%HiResBoundingBox does not match
  // either, because the two percent signs must stand directly before BoundingBox.
  static const std::regex re(R"(%%BoundingBox:\s*(-?\d+)\s+(-?\d+)\s+(-?\d+)\s+(-?\d+))");
  std::optional<Box> last;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    last = Box{std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])};
  return last;  // an "(atend)" header is resolved by the trailer's, which comes last
}

int declaredPages(const std::string& text) {
  static const std::regex re(R"(%%Pages:\s*(\d+))");
  // -1 stays when no %%Pages comment carries a number, which keeps that case apart from a declared
  // 0. As with the box, the last match wins.
  int pages = -1;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    pages = std::stoi((*it)[1]);
  return pages;
}

std::string slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string pageText(const std::string& file) {
  // The output file "-" sends the text to standard output, where run collects it together with any
  // messages.
  return run(std::string(kGs) + "-sDEVICE=txtwrite -sOutputFile=- " + quote(file)).output;
}

std::string check(const std::string& file, int pages, double slack) {
  Report r = render(file, 72);
  if (!r.ran) return "Ghostscript could not be run";
  if (r.status != 0 || !r.output.empty()) return "Ghostscript: status " + std::to_string(r.status) + ": " + r.output;
  std::string text = slurp(file);
  int declared = declaredPages(text);
  if (declared != pages) return "%%Pages: " + std::to_string(declared) + ", expected " + std::to_string(pages);
  std::optional<Box> d = declaredBox(text);
  if (!d) return "no %%BoundingBox";
  std::optional<Box> ink = inkBox(file);
  // A missing ink box is accepted only when no pages are expected.
  if (!ink) return pages == 0 ? "" : "no ink found";
  // Each side may stick out by the slack: with a slack of 2 and a declared left edge of 10, ink is
  // accepted from 8 on.
  if (ink->llx < d->llx - slack || ink->lly < d->lly - slack || ink->urx > d->urx + slack ||
      ink->ury > d->ury + slack) {
    std::ostringstream s;
    s << "ink " << ink->llx << " " << ink->lly << " " << ink->urx << " " << ink->ury << " outside %%BoundingBox "
      << d->llx << " " << d->lly << " " << d->urx << " " << d->ury;
    return s.str();
  }
  return "";
}

}  // namespace gstest
