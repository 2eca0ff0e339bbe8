/*
 * Checks and rewrites expression text as plain byte strings; nothing here keeps state between
 * calls. The name and head checks share one word scanner, and everything that needs a macro's name
 * cuts its head at the first "(". Insertion treats blanks as the holes of a template: it
 * classifies the new piece as operator or operand, places or refuses it, then selects the next
 * hole.
 */
#include "exprui/text.h"

#include <charconv>

namespace {

// Explicit ranges keep these tests independent of the locale, and a byte of a multi-byte UTF-8
// character falls outside them whatever the sign of char.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWordChar(char c) { return isAlpha(c) || isDigit(c) || c == '_'; }
// ASCII punctuation; bytes of other characters are neither punctuation nor blank.
bool isPunct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// A letter, then letters, digits and underscores, from i; the end of the word or npos.
size_t word(std::string_view s, size_t i) {
  if (i >= s.size() || !isAlpha(s[i])) return std::string_view::npos;
  ++i;
  while (i < s.size() && isWordChar(s[i])) ++i;
  return i;
}

}  // namespace

bool exprCheckResultName(std::string_view name) {
  if (name.empty() || !isAlpha(name[0])) return false;
  for (char c : name)
    if (!isAlpha(c) && !isDigit(c)) return false;
  return true;
}

bool exprCheckMacroHead(std::string_view head) {
  size_t i = word(head, 0);
  if (i == std::string_view::npos || i >= head.size() || head[i] != '(') return false;
  ++i;
  for (;;) {
    i = word(head, i);
    if (i == std::string_view::npos || i >= head.size()) return false;
    // The parenthesis must be the last byte: "f(a,b)" passes, while "f(a)x", "f()" and "f(a, b)"
    // fail.
    if (head[i] == ')') return i + 1 == head.size();
    if (head[i] != ',') return false;
    ++i;
  }
}

std::string exprNameOfHead(std::string_view head) { return std::string(head.substr(0, head.find('('))); }

std::string exprMacroTemplate(std::string_view head) {
  std::string out = exprNameOfHead(head) + "(";
  size_t open = head.find('(');
  if (open != std::string_view::npos) {
    std::string_view args = head.substr(open + 1);
    size_t close = args.find(')');
    if (close != std::string_view::npos) args = args.substr(0, close);
    // One blank stands for the first argument and each comma adds another: "f(a,b)" becomes "f( ,
    // )". An empty list stays "f()".
    if (!args.empty()) {
      out += ' ';
      for (char c : args)
        if (c == ',') out += ", ";
    }
  }
  return out + ")";
}

int exprIndexOfName(const std::vector<std::string>& rows, std::string_view name) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (exprNameOfHead(rows[i]) == name) return static_cast<int>(i);
  return -1;
}

bool exprIsOperatorText(std::string_view s) {
  for (char c : s)
    if (isAlpha(c) || isDigit(c) || c == ' ' || !isPunct(c)) return false;
  return true;
}

ExprInsertion exprInsertText(std::string_view text, std::string_view s) {
  ExprInsertion r;
  r.text = std::string(text);
  // A closing parenthesis ends an operand, so an operator may follow it.
  const bool endsInOperator = !text.empty() && isPunct(text.back()) && text.back() != ')';
  if (exprIsOperatorText(s)) {
    if (text.empty()) {
      // The leading blank is the hole for the missing left operand: "+" gives " +" with the blank
      // selected.
      r.text = " " + std::string(s);
    } else if (endsInOperator) {
      r.message = kExprEndsInOperator;
      return r;
    } else {
      r.text += s;
    }
  } else if (text.empty()) {
    r.text = std::string(s);
  } else if (size_t blank = text.find(' '); blank != std::string_view::npos) {
    // Holes are filled before the end of the text is considered, so " +" takes "a" as "a+", and
    // only then does "b" append to "a+b".
    r.text.replace(blank, 1, s);
  } else if (endsInOperator) {
    r.text += s;
  } else {
    r.message = kExprNoPosition;
    return r;
  }
  r.ok = true;
  if (size_t blank = r.text.find(' '); blank != std::string::npos) {
    r.selFrom = blank;
    r.selTo = blank + 1;
  } else {
    r.selFrom = r.selTo = r.text.size();
  }
  return r;
}

std::optional<std::pair<size_t, size_t>> exprFirstEmptyArgument(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '(' && text[i] != ',') continue;
    size_t j = i + 1;
    while (j < text.size() && text[j] == ' ') ++j;
    // For "f(a, )" this yields 4 and 5; for "f()" it yields 2 and 2.
    if (j < text.size() && (text[j] == ',' || text[j] == ')')) return std::make_pair(i + 1, j);
  }
  return std::nullopt;
}

std::string exprRewriteDesignRefs(std::string_view text, const std::function<std::optional<int>(int)>& map) {
  static constexpr std::string_view kRef = "node(D";
  std::string out;
  out.reserve(text.size());
  bool quoted = false;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (quoted) {
      out += c;
      // An escaped character is copied together with its backslash, so \" does not end the string.
      if (c == '\\' && i + 1 < text.size()) {
        out += text[i + 1];
        i += 2;
        continue;
      }
      if (c == '"') quoted = false;
      ++i;
      continue;
    }
    if (c == '"') {
      quoted = true;
      out += c;
      ++i;
      continue;
    }
    if (text.substr(i, kRef.size()) == kRef) {
      size_t j = i + kRef.size(), k = j;
      while (k < text.size() && isDigit(text[k])) ++k;
      int n = 0;
      auto [end, ec] = std::from_chars(text.data() + j, text.data() + k, n);
      // Without digits, or with a number too large for int, the text is copied unchanged byte by
      // byte. With 3 mapped to 7, "node(D3" becomes "node(D7".
      if (k > j && ec == std::errc() && end == text.data() + k) {
        std::optional<int> m = map(n);
        out += kRef;
        out += m ? std::to_string(*m) : std::string(text.substr(j, k - j));
        i = k;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}
