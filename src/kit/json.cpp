/*
 * Reads JSON text into a tree of Node values and formats strings and reals for writing JSON. The
 * Parser goes through the text once: value() picks a case by the next character, calls str() for
 * keys and strings, and calls itself for members and elements. Its helpers share the position and
 * line counters, from which fail() builds the place it puts in the ResourceError. parse() accepts
 * exactly one value, with blanks and // comments around it.
 */
#include "kit/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "kit/exception.h"

namespace kit::json {

// Members keep their file order and duplicates are not merged, so the first match wins: for
// {"a":1,"a":2} this gives 1. The pointer refers into this node and lasts no longer than its
// member list stays unchanged.
const Node* Node::get(const std::string& key) const {
  for (const auto& [k, v] : members)
    if (k == key) return &v;
  return nullptr;
}

namespace {

// Bounds the recursion of value(), and with it the stack. The outermost value has depth 0.
constexpr int kMaxDepth = 200;

struct Parser {
  const std::string& t;
  const std::string& origin;
  std::size_t p = 0;
  int line = 1;
  std::size_t lineStart = 0;

  [[noreturn]] void fail(const std::string& what) {
    // The column counts bytes from 1: with p at 12 and the line starting at 10, it is 3.
    throw ResourceError(origin + ":" + std::to_string(line) + ":" + std::to_string(p - lineStart + 1) + ": " + what);
  }
  void skip() {
    while (p < t.size()) {
      char c = t[p];
      if (c == '\n') {
        ++p;
        ++line;
        // Lines are counted only here. That is enough because str() rejects a raw newline and the
        // other tokens cannot contain one.
        lineStart = p;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++p;
      } else if (c == '/' && p + 1 < t.size() && t[p + 1] == '/') {
        // Comments are allowed: resource files are edited by hand.
        while (p < t.size() && t[p] != '\n') ++p;
      } else {
        break;
      }
    }
  }
  bool eat(char c) {
    skip();
    if (p < t.size() && t[p] == c) {
      ++p;
      return true;
    }
    return false;
  }
  void expect(char c) {
    if (!eat(c)) fail(std::string("expected '") + c + "'");
  }
  static void putUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      // For example, U+20AC becomes the bytes E2 82 AC: its top four bits, then two groups of six.
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  unsigned hex4() {
    if (p + 4 > t.size()) fail("truncated \\u escape");
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = t[p++];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= static_cast<unsigned>(c - 'A' + 10);
      else
        fail("bad \\u escape");
    }
    return v;
  }
  std::string str() {
    skip();
    if (p >= t.size() || t[p] != '"') fail("expected a string");
    ++p;
    std::string out;
    while (true) {
      if (p >= t.size()) fail("unterminated string");
      char c = t[p++];
      if (c == '"') break;
      if (c == '\n') fail("newline in string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (p >= t.size()) fail("unterminated string");
      char e = t[p++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned cp = hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && p + 1 < t.size() && t[p] == '\\' && t[p + 1] == 'u') {
            p += 2;
            unsigned lo = hex4();
            // Joins a surrogate pair into one code point: D83D and DE00 give 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            if (lo >= 0xDC00 && lo < 0xE000) cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          putUtf8(out, cp);
          break;
        }
        default:
          fail(std::string("bad escape \\") + e);
      }
    }
    return out;
  }
  Node value(int depth) {
    if (depth > kMaxDepth) fail("nested too deeply");
    skip();
    if (p >= t.size()) fail("unexpected end of file");
    Node n;
    n.line = line;
    char c = t[p];
    if (c == '{') {
      ++p;
      n.kind = Node::Kind::Object;
      if (eat('}')) return n;
      // After a comma another key must follow, so a trailing comma as in {"a":1,} fails in str().
      do {
        std::string k = str();
        expect(':');
        n.members.push_back(Member{std::move(k), value(depth + 1)});
      } while (eat(','));
      expect('}');
    } else if (c == '[') {
      ++p;
      n.kind = Node::Kind::Array;
      if (eat(']')) return n;
      do {
        n.items.push_back(value(depth + 1));
      } while (eat(','));
      expect(']');
    } else if (c == '"') {
      n.kind = Node::Kind::String;
      n.s = str();
    } else if (t.compare(p, 4, "true") == 0) {
      // Only these letters are matched. In "truex" the x is left over, and the caller fails on it.
      p += 4;
      n.kind = Node::Kind::Bool;
      n.b = true;
    } else if (t.compare(p, 5, "false") == 0) {
      p += 5;
      n.kind = Node::Kind::Bool;
    } else if (t.compare(p, 4, "null") == 0) {
      p += 4;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t s = p;
      bool real = false;
      if (t[p] == '-') ++p;
      // This scan just finds where the number ends; from_chars judges its form. A sign belongs to
      // it only after an exponent letter, so "1-2" stops before the minus.
      while (p < t.size()) {
        char d = t[p];
        if (d >= '0' && d <= '9') {
          ++p;
        } else if (d == '.' || d == 'e' || d == 'E' ||
                   ((d == '+' || d == '-') && (t[p - 1] == 'e' || t[p - 1] == 'E'))) {
          real = true;
          ++p;
        } else {
          break;
        }
      }
      const char* b = t.data() + s;
      const char* e = t.data() + p;
      if (!real) {
        auto r = std::from_chars(b, e, n.i);
        if (r.ec == std::errc() && r.ptr == e) {
          n.kind = Node::Kind::Int;
          return n;
        }
        // An integer too large for n.i is not an error: it goes on to be read as a real, so a 1
        // with thirty zeros becomes 1e30.
        if (r.ec != std::errc::result_out_of_range) fail("bad number");
      }
      // The whole token must be used up, so "1.5.2" fails, as does 1e999, which no double can
      // hold.
      auto r = std::from_chars(b, e, n.r);
      if (r.ec != std::errc() || r.ptr != e || !std::isfinite(n.r)) fail("bad number");
      n.kind = Node::Kind::Real;
    } else {
      fail(std::string("unexpected character '") + c + "'");
    }
    return n;
  }
};

}  // namespace

Node parse(const std::string& text, const std::string& origin) {
  Parser ps{text, origin};
  Node n = ps.value(0);
  ps.skip();
  if (ps.p != text.size()) ps.fail("text after the end");
  return n;
}

std::string quote(const std::string& s) {
  std::string out = "\"";
  // Unsigned, so bytes from 0x80 up are not negative and do not pass for control characters below;
  // UTF-8 text goes through unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string formatReal(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  // to_chars writes 2.0 as "2", which value() would read as an integer, so it becomes "2.0". The
  // "n" in the set leaves "inf" and "nan" as they are.
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";  // stays a real when read back
  return s;
}

}  // namespace kit::json
