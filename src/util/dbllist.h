// Containers of doubles used by the axis, legend and drawing code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <unordered_map>
#include <vector>

#include "kit/exception.h"  // header only: the kit classes callers catch

// Growable array of doubles. Elements added by growing read as 0.
class dblList {
 public:
  dblList() = default;
  explicit dblList(unsigned count) : v_(count, 0.0) {}
  virtual ~dblList() = default;
  dblList(const dblList&) = default;
  dblList& operator=(const dblList&) = default;

  // kit::Range "Tried to access non-existent array value." past the end.
  double get(unsigned i) const;
  // Grows the list to i + 1 elements first when i is past the end.
  void set(unsigned i, double value);
  // kit::Range "Tried to delete non-existent array value." past the end.
  void remove(unsigned i);
  void clear() { v_.clear(); }
  unsigned count() const { return static_cast<unsigned>(v_.size()); }
  void resize(unsigned n) { v_.resize(n, 0.0); }
  void append(double value) { v_.push_back(value); }

  const std::vector<double>& values() const { return v_; }

 protected:
  std::vector<double> v_;
};

// Stack of doubles: the last element is the top.
class dblStack : public dblList {
 public:
  dblStack() = default;

  void push(double value) { v_.push_back(value); }
  // kit::Limit "Nothing to pop off the stack." when empty.
  double pop();
  double top() const;
  // kit::Limit "Nothing in the stack." when empty.
  void setTop(double value);
  double bottom() const;
  // "Stack (from bottom to top): 1 2.5 \n"
  void print(std::ostream& out) const;
};

// Dictionary from a pointer-size key to a double. A key never set reads as the smallest
// positive normalised double, which callers treat as "not set".
class dblValueDict {
 public:
  using Key = std::uintptr_t;
  using Hash = std::function<std::size_t(Key)>;
  static constexpr double kUnset = 2.2250738585072014e-308;

  dblValueDict() : map_(16, Hash(std::hash<Key>())) {}
  explicit dblValueDict(Hash hash) : map_(16, hash ? std::move(hash) : Hash(std::hash<Key>())) {}
  virtual ~dblValueDict() = default;

  void set(Key key, double value) { map_[key] = value; }
  double get(Key key) const;
  void remove(Key key) { map_.erase(key); }
  bool contains(Key key) const { return map_.count(key) != 0; }
  std::size_t size() const { return map_.size(); }

  void set(const void* key, double value) { set(reinterpret_cast<Key>(key), value); }
  double get(const void* key) const { return get(reinterpret_cast<Key>(key)); }
  void remove(const void* key) { remove(reinterpret_cast<Key>(key)); }

 private:
  std::unordered_map<Key, double, Hash> map_;
};
