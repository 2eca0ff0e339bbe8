/*
 * Builds a tree of circuit instances from a listing or table file and decides which signal names
 * belong to its selected outline rows. The readers pass each row to insertPath, which looks up the
 * parent by name, so a parent must come before its children in the file. One list owns the nodes;
 * the child maps, the number index and the outline rows hold plain pointers into it. The outline
 * is empty until rebuildRows runs; after that toggleRow and setSelectedRows keep the flag that
 * checkPath tests first.
 */
#include "frui/hierarchy.h"

#include <charconv>
#include <fstream>
#include <limits>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whole lines, without their "\n" (and a "\r" before it); the last line counts without a
// final newline. A line longer than the limit is skipped to its end, never cut into parts.
class LineReader {
 public:
  explicit LineReader(std::istream& in) : in_(in) {}
  bool next(std::string& line) {
    for (;;) {
      line.clear();
      bool any = false, tooLong = false;
      std::streambuf* sb = in_.rdbuf();
      if (!sb) return false;
      for (;;) {
        int c = sb->sbumpc();
        if (c == std::char_traits<char>::eof()) {
          // "a\nb" yields "a" and "b", while "a\n" yields only "a": a line counts at end of file
          // only if it has at least one character.
          if (!any) return false;
          break;
        }
        any = true;
        if (c == '\n') break;
        if (line.size() < fruiMaxLineLength) {
          line += static_cast<char>(c);
        } else {
          tooLong = true;
        }
      }
      if (tooLong) continue;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
  }

 private:
  std::istream& in_;
};

std::string_view skipBlanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  return s.substr(i);
}

// The leading decimal number; false when it has no digits or does not fit an int.
bool takeNumber(std::string_view& s, int& number) {
  size_t n = 0;
  while (n < s.size() && isDigit(s[n])) ++n;
  if (n == 0) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + n, number);
  // The digits are dropped even when the number overflows, so the caller can still read the rest
  // of the row.
  s.remove_prefix(n);
  return ec == std::errc() && p == s.data();
}

std::string_view takeWord(std::string_view& s) {
  size_t n = 0;
  while (n < s.size() && !isBlank(s[n])) ++n;
  std::string_view w = s.substr(0, n);
  s.remove_prefix(n);
  return w;
}

// A trailing dot must go: insertPath would take the part behind it as an empty name and refuse the
// row.
std::string_view trimPath(std::string_view p) {
  while (!p.empty() && (p.back() == '.' || isBlank(p.back()) || p.back() == '\r' || p.back() == '\n')) {
    p.remove_suffix(1);
  }
  return p;
}

// Matched case-sensitively at the start of a line, after leading blanks.
constexpr std::string_view kHeading = "circuit number to circuit name";

}  // namespace

FruiHierarchy::FruiHierarchy() {
  static std::uint64_t made = 0;
  serial_ = ++made;
  nodes_.push_back(std::make_unique<FruiHierNode>());
  root_ = nodes_.back().get();
  root_->name = "Top";
}

bool FruiHierarchy::insertPath(std::string_view path, std::string_view secondName, int number) {
  FruiHierNode* at = root_;
  for (;;) {
    size_t dot = path.find('.');
    if (dot == std::string_view::npos) break;
    auto it = at->children.find(path.substr(0, dot));
    if (it == at->children.end()) return false;
    at = it->second;
    path.remove_prefix(dot + 1);
  }
  if (path.empty()) return false;
  nodes_.push_back(std::make_unique<FruiHierNode>());
  FruiHierNode* n = nodes_.back().get();
  n->number = number;
  n->depth = at->depth + 1;
  n->name = std::string(path);
  n->secondName = std::string(secondName);
  n->parent = at;
  at->children.emplace(n->name, n);  // a duplicate stays reachable by its number only
  // Number 0 is not indexed because byNumber answers it with the root. When a number repeats, the
  // later row wins.
  if (number > 0) byNumber_[number] = n;
  return true;
}

// "v(x1.x2.out)" loses "v(", steps through x1 and x2, and returns x2 because "out" has no dot
// behind it. A name without a dot gives the root, so the result is never null.
const FruiHierNode* FruiHierarchy::findPath(std::string_view text) const {
  size_t paren = text.find('(');
  if (paren != std::string_view::npos) text.remove_prefix(paren + 1);
  const FruiHierNode* at = root_;
  for (;;) {
    size_t dot = text.find('.');
    if (dot == std::string_view::npos) return at;
    auto it = at->children.find(text.substr(0, dot));
    if (it == at->children.end()) return at;
    at = it->second;
    text.remove_prefix(dot + 1);
  }
}

const FruiHierNode* FruiHierarchy::byNumber(int number) const {
  if (number == 0) return root_;
  auto it = byNumber_.find(number);
  return it == byNumber_.end() ? nullptr : it->second;
}

// Null means the heading was not found; a heading without rows gives a tree with only the root.
std::unique_ptr<FruiHierarchy> FruiHierarchy::readListing(std::istream& in) {
  LineReader lines(in);
  std::string line;
  bool found = false;
  while (lines.next(line)) {
    if (skipBlanks(line).starts_with(kHeading)) {
      found = true;
      break;
    }
  }
  if (!found) return nullptr;
  auto h = std::make_unique<FruiHierarchy>();
  if (!lines.next(line)) return h;  // the table's header
  std::string next;
  while (lines.next(line)) {
    std::string_view s = skipBlanks(line);
    // The first line that does not start with a digit ends the table.
    if (s.empty() || !isDigit(s.front())) break;
    int number = 0;
    bool numberOk = takeNumber(s, number);
    s = skipBlanks(s);
    std::string path(trimPath(takeWord(s)));
    s = skipBlanks(s);
    std::string second;
    // A row that ends after its path has its second name on the following line, which is consumed
    // here.
    if (s.empty()) {
      if (lines.next(next)) {
        std::string_view c = skipBlanks(next);
        second = std::string(takeWord(c));
      }
    } else {
      second = std::string(takeWord(s));
    }
    // Tested only now so that a refused row has already taken its continuation line with it; left
    // unread, that line could end the table early.
    if (numberOk && number > 0) h->insertPath(path, second, number);
  }
  return h;
}

// The number is optional here: a row without one joins the tree with number 0 and can be found by
// path only. The path is the whole rest of the line, not just one word.
std::unique_ptr<FruiHierarchy> FruiHierarchy::readTable(std::istream& in) {
  auto h = std::make_unique<FruiHierarchy>();
  LineReader lines(in);
  std::string line;
  while (lines.next(line)) {
    std::string_view s = skipBlanks(line);
    int number = 0;
    if (!s.empty() && isDigit(s.front()) && !takeNumber(s, number)) continue;  // out of range
    s = skipBlanks(s);
    std::string_view path = trimPath(s);
    if (path.empty()) continue;
    h->insertPath(path, {}, number);
  }
  return h;
}

std::unique_ptr<FruiHierarchy> FruiHierarchy::readDesign(const std::string& basePath,
                                                         const std::string& listingExtension) {
  if (!listingExtension.empty()) {
    std::ifstream in(basePath + "." + listingExtension, std::ios::binary);
    if (in) {
      // A listing without the heading falls through to the table files, but one with an empty
      // table ends the search.
      if (auto h = readListing(in)) return h;
    }
  }
  for (const char* ext : {".pa0", ".pa"}) {
    std::ifstream in(basePath + ext, std::ios::binary);
    // The first file that opens decides, even if it has no rows.
    if (in) return readTable(in);
  }
  return nullptr;
}

std::shared_ptr<const GdmHierNode> FruiHierarchy::toGdm() const {
  auto top = std::make_shared<GdmHierNode>(root_->name, root_->secondName, root_->number);
  // Iterative: paths from files can be deep.
  std::vector<std::pair<const FruiHierNode*, GdmHierNode*>> work{{root_, top.get()}};
  while (!work.empty()) {
    auto [from, to] = work.back();
    work.pop_back();
    GdmHierNode* last = nullptr;
    // Children come from the name map, so an instance hidden by a duplicate name is not copied.
    for (const auto& [name, child] : from->children) {
      auto g = std::make_unique<GdmHierNode>(child->name, child->secondName, child->number);
      GdmHierNode* linked = last ? last->setNextSibling(std::move(g)) : to->setFirstChild(std::move(g));
      last = linked;
      work.emplace_back(child, linked);
    }
  }
  return top;
}

void FruiHierarchy::rebuildRows() {
  for (auto& n : nodes_) {
    n->selected = false;
    n->expanded = false;
  }
  anySelected_ = false;
  // Flags are cleared on all nodes, not just the shown ones, since expanded must agree with the
  // single row left.
  rows_.assign(1, root_);
}

std::string FruiHierarchy::rowText(const FruiHierNode& n) {
  std::string t(static_cast<size_t>(n.depth) * 2, ' ');
  if (!n.secondName.empty()) {
    t += n.secondName;
    t += ": ";
  }
  t += n.name;
  return t;
}

void FruiHierarchy::toggleRow(size_t row) {
  if (row >= rows_.size()) return;
  FruiHierNode* n = rows_[row];
  if (n->children.empty()) return;
  if (n->expanded) {
    // Only the run below it: a later sibling's own expansion stays.
    size_t end = row + 1;
    // Rows stand in depth-first order, so the deeper rows directly below are the descendants. With
    // depths 0, 1, 2, 1, collapsing row 1 stops at row 3 and removes row 2 only.
    while (end < rows_.size() && rows_[end]->depth > n->depth) {
      // A hidden row must not stay selected, or its signals would still pass the filter with
      // nothing shown for it.
      rows_[end]->selected = false;
      rows_[end]->expanded = false;
      ++end;
    }
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row + 1), rows_.begin() + static_cast<std::ptrdiff_t>(end));
    n->expanded = false;
  } else {
    std::vector<FruiHierNode*> kids;
    kids.reserve(n->children.size());
    // Walked backwards, so children appear in descending byte order of name: x2 above x1.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) {
      it->second->selected = false;
      kids.push_back(it->second);
    }
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(row + 1), kids.begin(), kids.end());
    n->expanded = true;
  }
  // Collapsing may have removed the last selected row, which turns the filter off.
  anySelected_ = false;
  for (auto* r : rows_) anySelected_ = anySelected_ || r->selected;
}

// Replaces the previous selection; an empty list, or one with only out-of-range rows, turns the
// filter off.
void FruiHierarchy::setSelectedRows(const std::vector<size_t>& rows) {
  for (auto* r : rows_) r->selected = false;
  anySelected_ = false;
  for (size_t i : rows) {
    if (i < rows_.size()) {
      rows_[i]->selected = true;
      anySelected_ = true;
    }
  }
}

bool FruiHierarchy::checkPath(std::string_view name) const {
  if (!anySelected_) return true;
  size_t d = 0;
  while (d < name.size() && isDigit(name[d])) ++d;
  const FruiHierNode* n;
  // "12:out" stops at d = 2 on the colon and is looked up by number; "12" alone has no colon and
  // is treated as a path.
  if (d > 0 && d < name.size() && name[d] == ':') {
    int number = 0;
    auto [p, ec] = std::from_chars(name.data(), name.data() + d, number);
    n = ec == std::errc() ? byNumber(number) : nullptr;
  } else {
    n = findPath(name);
  }
  // An unknown number fails, whereas an unknown path component is judged by the deepest instance
  // found, possibly the root.
  return n && n->selected;
}
