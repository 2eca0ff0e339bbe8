// A small JSON reader and writer for resource and preference files (the
// layer's own; not a public header). Keeps integers apart from reals and
// object keys in file order, and reports errors with line and column.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kit::json {

struct Member;

struct Node {
  enum class Kind { Null, Bool, Int, Real, String, Array, Object };
  Kind kind = Kind::Null;
  bool b = false;
  std::int64_t i = 0;
  double r = 0;
  std::string s;
  std::vector<Node> items;      // Array
  std::vector<Member> members;  // Object, in file order
  int line = 0;

  const Node* get(const std::string& key) const;
  bool isString() const { return kind == Kind::String; }
  bool isObject() const { return kind == Kind::Object; }
  bool isArray() const { return kind == Kind::Array; }
  bool isNumber() const { return kind == Kind::Int || kind == Kind::Real; }
};

struct Member {
  std::string key;
  Node value;
};

// Raises kit::ResourceError("<origin>:<line>:<column>: <what>").
Node parse(const std::string& text, const std::string& origin);

std::string quote(const std::string& s);
std::string formatReal(double v);  // shortest text that reads back the same, always with '.' or 'e'

}  // namespace kit::json
