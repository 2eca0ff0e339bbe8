// The file reader's name filter and node-list column layout.
//
// A filter is a glob: '*' is any run of characters; $ ( ) + @ [ \ ] | are literal; the
// characters ? . ^ { } keep their pattern meaning (so '.' is any one character). A filter
// matches whole names. The pattern is compiled once per change; a pattern that does not
// compile is refused and the previous one kept.
#pragma once

#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

// The pattern text of a filter, with the trailing "\n" that whole-name matching appends.
std::string frGlobToRegex(std::string_view glob);

class FruiFilter {
 public:
  FruiFilter();  // "*": every name
  // Compiles the filter (empty: every name). False, with the reason in *error, when the
  // pattern does not compile; the previous filter is kept then.
  bool set(std::string_view glob, std::string* error = nullptr);
  void reset() { set("*"); }
  const std::string& text() const { return text_; }
  bool matches(std::string_view name) const;

 private:
  std::string text_;
  // Plain globs (literals, '*', '.') match without the regex engine.
  bool plain_ = true;
  std::string glob_;
  std::shared_ptr<const std::regex> re_;
};

// Node-list columns for a list `width` pixels wide whose widest name is `widest` pixels:
// the width of every column (the last takes what is left).
std::vector<int> fruiColumnLayout(int width, int widest);
