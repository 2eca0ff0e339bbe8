// Typed values of resources and preferences: int, real, text, atom (an
// interned name), array, colour and image. Dictionaries map names to values.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "kit/geometry.h"
#include "kit/image.h"

namespace kit {

// An interned name: compared and printed like its text.
struct Atom {
  std::string name;
  friend bool operator==(const Atom&, const Atom&) = default;
};

class Value;
using Array = std::vector<Value>;
using Dict = std::map<std::string, Value>;

class Value {
 public:
  enum class Kind { None, Int, Real, Text, Atom, Array, Color, Image, Dict };

  Value() = default;
  Value(int v) : v_(static_cast<std::int64_t>(v)) {}
  Value(std::int64_t v) : v_(v) {}
  Value(double v) : v_(v) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(kit::Atom v) : v_(std::move(v)) {}
  Value(Array v) : v_(std::make_shared<Array>(std::move(v))) {}
  Value(kit::Color v) : v_(v) {}
  Value(kit::Image v) : v_(std::move(v)) {}
  Value(Dict v) : v_(std::make_shared<Dict>(std::move(v))) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNone() const { return kind() == Kind::None; }
  bool isInt() const { return kind() == Kind::Int; }
  bool isReal() const { return kind() == Kind::Real; }
  bool isNumber() const { return isInt() || isReal(); }
  bool isText() const { return kind() == Kind::Text; }
  bool isAtom() const { return kind() == Kind::Atom; }
  bool isArray() const { return kind() == Kind::Array; }
  bool isColor() const { return kind() == Kind::Color; }
  bool isImage() const { return kind() == Kind::Image; }
  bool isDict() const { return kind() == Kind::Dict; }

  // Accessors raise kit::State when the value is of another kind.
  std::int64_t asInt() const;
  double asReal() const;              // an int reads as a real too
  const std::string& asText() const;  // a text or an atom's name
  const kit::Atom& asAtom() const;
  const Array& asArray() const;
  Array& asArray();
  const kit::Color& asColor() const;
  const kit::Image& asImage() const;
  const Dict& asDict() const;
  Dict& asDict();

  // A short printable form for diagnostics ("12", "1.5", "\"text\"", "[1, 2]").
  std::string describe() const;
  static const char* kindName(Kind k);

  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, std::int64_t, double, std::string, kit::Atom, std::shared_ptr<Array>, kit::Color,
               kit::Image, std::shared_ptr<Dict>>
      v_;
};

// Looks a name up in a dictionary; null when absent.
const Value* find(const Dict& d, const std::string& name);

}  // namespace kit
