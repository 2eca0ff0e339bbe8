// The Expression Builder's text rules, free of any window: result names, macro heads and
// their display templates, and the insertion of list entries and signals into an expression
// that works as a template (blanks are placeholders an operand fills; operators follow an
// operand; after each insertion the next placeholder is selected).
//
// Positions are byte offsets into the UTF-8 text; the view converts them for its text field.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A result name: a letter followed by letters and digits only (no underscore, no blank).
bool exprCheckResultName(std::string_view name);

// A macro head: name(arg,...), the name a letter then letters, digits or underscores, at least
// one argument of the same form, no blanks, nothing after the closing parenthesis.
bool exprCheckMacroHead(std::string_view head);
// The text before the first "(" (all of it when there is none).
std::string exprNameOfHead(std::string_view head);
// name( , , ): a blank for each argument, commas between them.
std::string exprMacroTemplate(std::string_view head);
// The first row whose text, cut at its first "(", equals the name; -1 when none.
int exprIndexOfName(const std::vector<std::string>& rows, std::string_view name);

// Only punctuation (no letter, digit or blank): "+", "&&". Anything else is an operand.
bool exprIsOperatorText(std::string_view s);

struct ExprInsertion {
  bool ok = false;
  std::string text;    // the new text (the old one when refused)
  size_t selFrom = 0;  // the selection after the insertion: the first blank, or the caret at the end
  size_t selTo = 0;
  std::string message;  // why it was refused
};
inline constexpr const char* kExprNoPosition = "No position to insert item.";
inline constexpr const char* kExprEndsInOperator = "Expression already ends in operator";

// Inserts s into text by the template rules (see the header comment).
ExprInsertion exprInsertText(std::string_view text, std::string_view s);

// The first empty argument position: "(" or "," followed, after any blanks, by "," or ")".
// from..to are the blanks between them (from == to when there are none, from being just after
// the "(" or ","); nothing when there is no such position.
std::optional<std::pair<size_t, size_t>> exprFirstEmptyArgument(std::string_view text);

// Where the text outside double-quoted strings holds node(D<n>, the number is replaced by what
// map answers for it; a number map does not know (nothing) stays as it is.
std::string exprRewriteDesignRefs(std::string_view text, const std::function<std::optional<int>(int)>& map);
