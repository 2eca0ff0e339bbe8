/*
 * Reads, prints and compares the variant held by a Value. The accessors return the stored
 * alternative or end in wrongKind(), which throws State with the text made by describe(). Arrays
 * and dictionaries sit behind shared pointers: copying a Value shares them, and the non-const
 * accessors clone them before handing out a writable reference. describe() and operator== recurse
 * through nested values.
 */
#include "kit/value.h"

#include "kit/exception.h"
#include "kit/json.h"

namespace kit {

namespace {
// Being [[noreturn]], it lets the accessors end without a return statement.
[[noreturn]] void wrongKind(const Value& v, const char* wanted) {
  throw State(std::string("value ") + v.describe() + " is not " + wanted);
}
}  // namespace

std::int64_t Value::asInt() const {
  if (auto p = std::get_if<std::int64_t>(&v_)) return *p;
  wrongKind(*this, "an integer");
}
double Value::asReal() const {
  if (auto p = std::get_if<double>(&v_)) return *p;
  // Integers above 2^53 in magnitude may be rounded here. The reverse does not hold: asInt()
  // refuses a real, even 2.0.
  if (auto p = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*p);
  wrongKind(*this, "a real");
}
const std::string& Value::asText() const {
  if (auto p = std::get_if<std::string>(&v_)) return *p;
  if (auto p = std::get_if<kit::Atom>(&v_)) return p->name;
  wrongKind(*this, "a text");
}
const kit::Atom& Value::asAtom() const {
  if (auto p = std::get_if<kit::Atom>(&v_)) return *p;
  wrongKind(*this, "an atom");
}
const Array& Value::asArray() const {
  if (auto p = std::get_if<std::shared_ptr<Array>>(&v_)) return **p;
  wrongKind(*this, "an array");
}
Array& Value::asArray() {
  if (auto p = std::get_if<std::shared_ptr<Array>>(&v_)) {
    // After `b = a` the use count is 2, so b.asArray() clones first and `a` keeps its contents.
    // Nested arrays are still shared by the clone and split when they are themselves accessed for
    // writing. Fetch the reference again after copying a Value, as an older one still points into
    // the shared storage.
    if (p->use_count() > 1) *p = std::make_shared<Array>(**p);  // copies stay independent
    return **p;
  }
  wrongKind(*this, "an array");
}
const kit::Color& Value::asColor() const {
  if (auto p = std::get_if<kit::Color>(&v_)) return *p;
  wrongKind(*this, "a colour");
}
const kit::Image& Value::asImage() const {
  if (auto p = std::get_if<kit::Image>(&v_)) return *p;
  wrongKind(*this, "an image");
}
const Dict& Value::asDict() const {
  if (auto p = std::get_if<std::shared_ptr<Dict>>(&v_)) return **p;
  wrongKind(*this, "a dictionary");
}
Dict& Value::asDict() {
  if (auto p = std::get_if<std::shared_ptr<Dict>>(&v_)) {
    // Same copy-on-write step as for arrays.
    if (p->use_count() > 1) *p = std::make_shared<Dict>(**p);
    return **p;
  }
  wrongKind(*this, "a dictionary");
}

const char* Value::kindName(Kind k) {
  switch (k) {
    case Kind::None:
      return "none";
    case Kind::Int:
      return "an integer";
    case Kind::Real:
      return "a real";
    case Kind::Text:
      return "a text";
    case Kind::Atom:
      return "an atom";
    case Kind::Array:
      return "an array";
    case Kind::Color:
      return "a colour";
    case Kind::Image:
      return "an image";
    case Kind::Dict:
      return "a dictionary";
  }
  return "?";
}

std::string Value::describe() const {
  switch (kind()) {
    case Kind::None:
      return "none";
    case Kind::Int:
      return std::to_string(std::get<std::int64_t>(v_));
    case Kind::Real:
      return json::formatReal(std::get<double>(v_));
    case Kind::Text:
      return json::quote(std::get<std::string>(v_));
    case Kind::Atom:
      // The leading apostrophe tells an atom from a text, which is printed quoted.
      return "'" + std::get<kit::Atom>(v_).name;
    case Kind::Color:
      return std::get<kit::Color>(v_).name();
    case Kind::Image: {
      const auto& im = std::get<kit::Image>(v_);
      return "image " + std::to_string(im.width()) + "x" + std::to_string(im.height());
    }
    case Kind::Array: {
      std::string s = "[";
      const auto& a = asArray();
      // Recurses into elements, so a nested array prints as [1, [2, 3]].
      for (std::size_t i = 0; i < a.size(); ++i) s += (i ? ", " : "") + a[i].describe();
      return s + "]";
    }
    case Kind::Dict: {
      std::string s = "{";
      bool first = true;
      // Dict is a std::map, so entries print in key order whatever the order of insertion.
      for (const auto& [k, v] : asDict()) {
        s += (first ? "" : ", ") + json::quote(k) + ": " + v.describe();
        first = false;
      }
      return s + "}";
    }
  }
  return "?";
}

bool operator==(const Value& a, const Value& b) {
  // Kinds are compared first, with no conversion: Value(1) differs from Value(1.0), and an atom
  // differs from a text with the same letters although asText() reads both.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Value::Kind::None:
      return true;
    case Value::Kind::Int:
      return a.asInt() == b.asInt();
    case Value::Kind::Real:
      return a.asReal() == b.asReal();
    case Value::Kind::Text:
      return a.asText() == b.asText();
    case Value::Kind::Atom:
      return a.asAtom() == b.asAtom();
    case Value::Kind::Array:
      // Compares the elements, not the shared pointers, so separately built arrays can be equal.
      return a.asArray() == b.asArray();
    case Value::Kind::Color:
      return a.asColor() == b.asColor();
    case Value::Kind::Image:
      return a.asImage().sameAs(b.asImage());
    case Value::Kind::Dict:
      return a.asDict() == b.asDict();
  }
  return false;
}

const Value* find(const Dict& d, const std::string& name) {
  auto it = d.find(name);
  // The pointer refers into `d` itself and is valid while that entry exists.
  return it == d.end() ? nullptr : &it->second;
}

}  // namespace kit
