// Macros: user-defined script functions with a head such as name(a,b), a body and free-text
// notes. Defining one runs "head { body ; }" through the command journal, so the function exists
// in the interpreter, and lists its display template (name( , )) for insertion into expressions.
// Macro files hold one exprLoadMacro("head", "body", "notes"); line per macro.
//
// Deleting a macro takes it off the list; its script function stays defined (scripts and
// expressions computed from it keep working until the next definition replaces it).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gdm/planwriter.h"

struct ExprMacro {
  std::string name, head, body, notes;
};

class ExprMacroTable {
 public:
  const std::vector<ExprMacro>& records() const { return records_; }
  int size() const { return static_cast<int>(records_.size()); }
  // The display templates, one per record (the rows of the macro list).
  const std::vector<std::string>& templates() const { return templates_; }
  // Exact name; null for an empty name or none.
  const ExprMacro* findMacro(const std::string& name) const;
  int indexOf(const std::string& name) const;

  // Defines a macro at the row (the end: a new one). Nothing on success; else the refusal
  // ("QIL" when the interpreter reported the error itself). Nothing changes on a refusal.
  std::optional<std::string> define(int row, const std::string& head, const std::string& body,
                                    const std::string& notes);
  std::optional<std::string> defineNew(const std::string& head, const std::string& body, const std::string& notes) {
    return define(size(), head, body, notes);
  }
  // Removes the record and its row; false when there is none of that name.
  bool remove(const std::string& name);
  void clear();

  // keyword(head, body, notes) per record.
  void writePlan(const std::string& keyword, PlanWriter& w) const;

 private:
  std::vector<ExprMacro> records_;
  std::vector<std::string> templates_;
};

// The failure text meaning the interpreter has reported the error already.
inline constexpr const char* kExprMacroQilFailure = "QIL";

// Writes the macros to a macro file (through a temporary file renamed over it). Nothing on
// success, else the message for the user.
std::optional<std::string> exprWriteMacroFile(const ExprMacroTable& table, const std::string& path);

struct ExprMacroFileRead {
  std::vector<ExprMacro> records;
  std::optional<std::string> error;    // the file could not be read at all: nothing was taken
  std::optional<std::string> warning;  // lines that were not macro definitions were skipped
};
// Reads a macro file as data: each line must be one exprLoadMacro call of three string literals
// (blank lines and // comments are skipped). Nothing in the file is evaluated.
ExprMacroFileRead exprReadMacroFile(const std::string& path);

// Limits of what a macro file may hold before it is refused as not being one.
inline constexpr size_t kExprMacroFileLimit = size_t(64) << 20;
inline constexpr size_t kExprMacroLineLimit = size_t(1) << 20;
