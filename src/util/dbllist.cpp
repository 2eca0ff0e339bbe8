/*
 * Implements the range and emptiness checks of the double containers, which throw kit exceptions,
 * along with stack printing and dictionary lookup.
 */
#include "util/dbllist.h"

#include "util/engnum.h"

double dblList::get(unsigned i) const {
  if (i >= v_.size()) throw kit::Range("Tried to access non-existent array value.");
  return v_[i];
}

void dblList::set(unsigned i, double value) {
  // Setting index 3 in a list of one element makes four, with 0 at 1 and 2. Where size_t is wider
  // than unsigned, the cast keeps i + 1 from wrapping to 0.
  if (i >= v_.size()) v_.resize(static_cast<std::size_t>(i) + 1, 0.0);
  v_[i] = value;
}

void dblList::remove(unsigned i) {
  if (i >= v_.size()) throw kit::Range("Tried to delete non-existent array value.");
  // Later elements move down by one index.
  v_.erase(v_.begin() + i);
}

double dblStack::pop() {
  if (v_.empty()) throw kit::Limit("Nothing to pop off the stack.");
  const double v = v_.back();
  v_.pop_back();
  return v;
}

double dblStack::top() const {
  if (v_.empty()) throw kit::Limit("Nothing to pop off the stack.");
  return v_.back();
}

void dblStack::setTop(double value) {
  if (v_.empty()) throw kit::Limit("Nothing in the stack.");
  v_.back() = value;
}

double dblStack::bottom() const {
  if (v_.empty()) throw kit::Limit("Nothing in the stack.");
  return v_.front();
}

void dblStack::print(std::ostream& out) const {
  out << "Stack (from bottom to top): ";
  for (double v : v_) out << formatDoubleG(v) << ' ';
  out << '\n';
}

double dblValueDict::get(Key key) const {
  auto it = map_.find(key);
  // Looking up with find adds no entry for a missing key.
  return it == map_.end() ? kUnset : it->second;
}
