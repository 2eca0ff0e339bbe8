// How a design's data files are named: suffix codes, file indices, base paths, the sort.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "design/design.h"

namespace fs = std::filesystem;

namespace {

struct Code {
  const char* code;
  int kind;
};
// The first two letters of a suffix select the row, so several codes can share a kind. Codes are
// two characters long because codeKind compares exactly that many.
constexpr Code kCodes[] = {
    {"tr", designKindTransient},    {"cm", designKindTransient}, {"wv", designKindTransient},
    {"xp", designKindTransient},    {"nw", designKindTransient}, {"mt", designKindTransientMeasure},
    {"ac", designKindAc},           {"ma", designKindAcMeasure}, {"sw", designKindSweep},
    {"ms", designKindSweepMeasure}, {"ft", designKindFft},
};

// The cast keeps bytes above 127 from reaching tolower as negative values, for which its behaviour
// is undefined; alnum does the same.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The kind of the two-letter code a suffix begins with; designKindNone when none.
int codeKind(std::string_view suffix) {
  // Only the beginning is tested here: "tr-x" still yields the transient kind, and
  // designIsDataSuffix is what rejects it.
  if (suffix.size() < 2) return designKindNone;
  for (const Code& c : kCodes)
    if (equalNoCase(suffix.substr(0, 2), c.code)) return c.kind;
  return designKindNone;
}

std::string lastComponent(std::string_view path) {
  size_t cut = path.find_last_of('/');
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// A code at the end of a name: ".xx" followed by `tail` characters (at most one when
// `upToOne`, exactly one otherwise).
bool endsInCode(std::string_view name, std::initializer_list<const char*> codes, bool exactlyOne) {
  // Tries the dot three places from the end and then four, or only four when exactlyOne is set.
  // For "amp.tr0" the first try finds 't' and the second finds the dot, then compares "tr". The
  // size test keeps the subtraction from wrapping around on short names.
  for (size_t extra = exactlyOne ? 1 : 0; extra <= 1; ++extra) {
    if (name.size() < 3 + extra) continue;
    const size_t dot = name.size() - 3 - extra;
    if (name[dot] != '.') continue;
    for (const char* c : codes)
      if (equalNoCase(name.substr(dot + 1, 2), c)) return true;
  }
  return false;
}

}  // namespace

std::string designFileSuffix(std::string_view name) {
  size_t dot = name.find_last_of('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(dot + 1));
}

bool designIsDataSuffix(std::string_view suffix) {
  if (codeKind(suffix) == designKindNone) return false;
  // The skip of two characters relies on codeKind having refused anything shorter. A bare code
  // such as "tr" passes, as there is nothing left to test.
  return std::all_of(suffix.begin() + 2, suffix.end(), alnum);
}

int designSuffixKind(std::string_view suffix) { return designIsDataSuffix(suffix) ? codeKind(suffix) : designKindNone; }

int designFileIndex(std::string_view suffix) {
  // Only the third character counts: "tr0" gives 0, "trb" gives 11, and "tr10" gives 1.
  if (suffix.size() < 3) return -1;
  const char c = suffix[2];
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

bool designIsKnownSuffix(std::string_view suffix) {
  if (designIsDataSuffix(suffix) || equalNoCase(suffix, "st0")) return true;
  const std::string& in = designMgrInputExtension();
  const std::string& lis = designMgrListingExtension();
  // An unset extension is skipped; otherwise a name ending in a dot, whose suffix is empty, would
  // match it.
  return (!in.empty() && equalNoCase(suffix, in)) || (!lis.empty() && equalNoCase(suffix, lis));
}

std::string designStripSuffix(std::string_view name) {
  size_t dot = name.find_last_of('.');
  // A leading dot is no suffix separator, so ".tr0" stays whole instead of becoming an empty name.
  // Only one suffix is removed: "amp.tr0.ac0" becomes "amp.tr0".
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  if (!designIsKnownSuffix(name.substr(dot + 1))) return std::string(name);
  return std::string(name.substr(0, dot));
}

std::string designAbsolutePath(std::string_view path) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(path), ec);
  if (ec) p = fs::path(path);
  // Normalising keeps a trailing slash, so it is removed afterwards to give "/w/run/" and "/w/run"
  // the same text. The root "/" is left alone.
  std::string out = p.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string designBasePath(std::string_view path) {
  // The directory part is split off first so that a dot in a folder name is not taken for a
  // suffix: "/w/a.tr0/amp" is returned unchanged.
  size_t cut = path.find_last_of('/');
  if (cut == std::string_view::npos) return designStripSuffix(path);
  return std::string(path.substr(0, cut + 1)) + designStripSuffix(path.substr(cut + 1));
}

std::string designPathWithSuffix(std::string_view path, std::string_view text) {
  return std::string(path) + std::string(text);
}

bool designPathIsFile(std::string_view path) {
  std::error_code ec;
  // Anything that exists and is not a directory counts, not just regular files.
  return fs::exists(fs::path(path), ec) && !fs::is_directory(fs::path(path), ec);
}

bool designPathIsDir(std::string_view path) {
  std::error_code ec;
  if (fs::is_directory(fs::path(path), ec)) return true;
  return !path.empty() && path.find('/') == std::string_view::npos;
}

bool designHasDataFiles(std::string_view path) {
  const std::string abs = designAbsolutePath(path);
  const fs::path dir = fs::path(abs).parent_path();
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return false;
  // Both sides are compared without their suffix, so "amp.tr0" in the folder matches a path ending
  // in "amp" or "amp.ac0".
  const std::string wanted = designStripSuffix(lastComponent(abs));
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The dot test is needed because designFileSuffix returns a name without a dot whole: a file
    // called "trace" would otherwise pass as code "tr" followed by letters.
    if (designIsDataSuffix(designFileSuffix(name)) && name.find('.') != std::string::npos &&
        designStripSuffix(name) == wanted)
      return true;
  }
  return false;
}

bool designIsWaveFile(std::string_view name) {
  return endsInCode(name, {"tr", "ac", "sw", "ft", "cm", "wv", "nw", "xp"}, false);
}

bool designIsMeasureFile(std::string_view name) { return endsInCode(name, {"mt", "ma", "ms"}, true); }

int designFileCompare(std::string_view a, std::string_view b) {
  const std::string sa = designFileSuffix(lastComponent(a)), sb = designFileSuffix(lastComponent(b));
  const int ka = designSuffixKind(sa), kb = designSuffixKind(sb);
  // Halving the kind puts a result file and its measure file in one group: 0 and 1 give 0, 2 and 3
  // give 1. This depends on the numbering of the kinds in design.h. Names without a data suffix
  // get 99 and sort last.
  const int ga = ka == designKindNone ? 99 : ka / 2, gb = kb == designKindNone ? 99 : kb / 2;
  if (ga != gb) return ga < gb ? -1 : 1;
  // The index is compared before the kind, which keeps pairs together: tr0, mt0, tr1, mt1. A
  // suffix without an index counts as -1 and comes first in its group.
  const int ia = designFileIndex(sa), ib = designFileIndex(sb);
  if (ia != ib) return ia < ib ? -1 : 1;
  if (ka != kb) return ka < kb ? -1 : 1;
  // Equal does not mean the same file: directories and base names are ignored, and so are
  // characters after the third of the suffix.
  return 0;
}
