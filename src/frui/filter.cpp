/*
 * Decides which names a filter lets through and divides a list's width into columns.
 * FruiFilter::set takes one of two routes: a glob without regex characters is kept as text for
 * plainMatch, any other is compiled to a std::regex, and matches() follows the route set last.
 */
#include "frui/filter.h"

#include <algorithm>

namespace {

// '.' is absent because plainMatch handles it itself; one of these four characters is enough to
// send the whole filter through the regex engine.
bool isRegexMeta(char c) { return c == '?' || c == '^' || c == '{' || c == '}'; }

// Whole-string match of a glob of literals, '*' (any run) and '.' (any one character),
// by the usual backtracking over the last star: linear for one star, never exponential.
bool plainMatch(std::string_view pat, std::string_view s) {
  size_t p = 0, i = 0, starP = std::string_view::npos, starI = 0;
  while (i < s.size()) {
    if (p < pat.size() && pat[p] == '*') {
      starP = p++;
      starI = i;
    } else if (p < pat.size() && (pat[p] == '.' || pat[p] == s[i])) {
      ++p;
      ++i;
    } else if (starP != std::string_view::npos) {
      // The last star swallows one more character and matching resumes after it. With "v*t" on
      // "vout1t", the first 't' fits but leaves "1t" over, so the star grows until the final 't'
      // ends both strings.
      p = starP + 1;
      i = ++starI;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

}  // namespace

std::string frGlobToRegex(std::string_view glob) {
  std::string out;
  out.reserve(glob.size() * 2 + 2);
  for (char c : glob) {
    switch (c) {
      case '$':
      case '(':
      case ')':
      case '+':
      case '@':
      case '[':
      case '\\':
      case ']':
      case '|':
        out += '\\';
        out += c;
        break;
      case '*':
        out += ".*";
        break;
      default:
        out += c;
    }
  }
  out += "\\n";
  return out;
}

FruiFilter::FruiFilter() { set("*"); }

bool FruiFilter::set(std::string_view glob, std::string* error) {
  std::string g = glob.empty() ? std::string("*") : std::string(glob);
  if (std::none_of(g.begin(), g.end(), isRegexMeta)) {
    text_ = std::string(glob);
    plain_ = true;
    glob_ = std::move(g);
    re_.reset();
    return true;
  }
  // The engine's own escapes: '@' needs none (ECMAScript refuses "\@").
  std::string pattern;
  for (char c : g) {
    switch (c) {
      case '$':
      case '(':
      case ')':
      case '+':
      case '[':
      case '\\':
      case ']':
      case '|':
        pattern += '\\';
        pattern += c;
        break;
      case '*':
        pattern += ".*";
        break;
      default:
        pattern += c;
    }
  }
  try {
    // The constructor throws on a bad pattern, before any member has changed, so the previous
    // filter keeps working.
    auto re = std::make_shared<const std::regex>(pattern, std::regex::ECMAScript | std::regex::optimize);
    re_ = std::move(re);
  } catch (const std::regex_error& e) {
    if (error) *error = "Invalid filter \"" + std::string(glob) + "\": " + e.what();
    return false;
  }
  text_ = std::string(glob);
  plain_ = false;
  glob_.clear();
  return true;
}

bool FruiFilter::matches(std::string_view name) const {
  if (plain_) return plainMatch(glob_, name);
  return std::regex_match(name.begin(), name.end(), *re_);
}

std::vector<int> fruiColumnLayout(int width, int widest) {
  int w = std::max(1, widest + 20);
  int W = std::max(0, width);
  int n = std::max(1, W / w);
  // Spare pixels are shared out evenly and the rounding rest goes to the last column: width 533
  // and widest 80 give five columns, 106 each and 109 for the last. A list of 60 gets one column
  // of 60.
  if (W > n * w) w += (W - n * w) / n;
  std::vector<int> widths(static_cast<size_t>(n), w);
  widths.back() = std::max(0, W - (n - 1) * w);

  return widths;
}
