/*
 * Holds the macro list as two parallel vectors, records and display templates, and converts it to
 * macro files and back. A definition passes the text checks, then a trial parse, then runs through
 * the command journal, and is stored last, so a refusal leaves both vectors as they were. Files
 * are written as one call per record; the reader parses each line without evaluating it and hands
 * the records to its caller, leaving it to define them.
 */
#include "exprui/macros.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "exprui/text.h"
#include "qil/journal/journal.h"
#include "qil/qil.h"

// The pointer goes into records_, so a later define, remove or clear can leave it dangling.
const ExprMacro* ExprMacroTable::findMacro(const std::string& name) const {
  int i = indexOf(name);
  return i < 0 ? nullptr : &records_[static_cast<size_t>(i)];
}

int ExprMacroTable::indexOf(const std::string& name) const {
  if (name.empty()) return -1;
  for (size_t i = 0; i < records_.size(); ++i)
    if (records_[i].name == name) return static_cast<int>(i);
  return -1;
}

namespace {

// The definition must read as one function definition of that name: a body that closes the
// braces early would otherwise run its rest now, as a statement of its own.
std::optional<std::string> checkDefinition(const std::string& text, const std::string& name) {
  QILclearError();
  QILobject* form = QILparseString(text);
  if (!form) {
    // Copied before the error is cleared, since the text becomes part of the refusal.
    std::string why = QILerrorText() ? QILerrorText() : "";
    QILclearError();
    return "Syntax error in macro body" + (why.empty() ? std::string() : ": " + why);
  }
  QILobject* head = QILcar(form);
  if (!QILconsP(form) || head != QILsymbolIntern("defun") || QILcar(QILcdr(form)) != QILsymbolIntern(name))
    return std::string("Syntax error in macro body");
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ExprMacroTable::define(int row, const std::string& head, const std::string& body,
                                                  const std::string& notes) {
  if (head.empty()) return std::string("Macro head is empty");
  if (body.empty()) return std::string("Macro body is empty");
  if (!exprCheckMacroHead(head)) return std::string("Syntax error in macro head");
  const std::string name = exprNameOfHead(head);
  if (row < 0 || row > size()) return std::string("Macro not defined");
  // With three records, row 3 adds a macro and rows 0 to 2 edit one. An edit may change the
  // arguments and body but not the name, so f(a) can become f(a,b) but not g(a).
  const bool fresh = row == size();
  if (fresh && findMacro(name)) return std::string("Macro already defined");
  if (!fresh && records_[static_cast<size_t>(row)].name != name) return std::string("Macro not defined");
  if (QILisBuiltinName(name)) return std::string("Macro name already used internally.");
  // A body whose last line ends in a comment would comment the closing brace out.
  const size_t lastLine = body.rfind('\n');
  // Only the last line matters: head f(a) with body "a // sum" gives "f(a) { a // sum", a newline,
  // then " ; }". A "//" inside a string there matches too, which merely moves the brace to a new
  // line.
  const bool comment = body.find("//", lastLine == std::string::npos ? 0 : lastLine) != std::string::npos;
  const std::string text = head + " { " + body + (comment ? "\n ; }" : " ; }");
  if (auto bad = checkDefinition(text, name)) return bad;
  // The vectors change only after this run succeeds. The special failure text tells callers not to
  // report the error a second time.
  if (!QILcmdApply(QILcmdString(QILcommand(), text), QILcmdRun)) return std::string(kExprMacroQilFailure);
  ExprMacro m{name, head, body, notes};
  if (fresh) {
    records_.push_back(std::move(m));
    templates_.push_back(exprMacroTemplate(head));
  } else {
    records_[static_cast<size_t>(row)] = std::move(m);
    templates_[static_cast<size_t>(row)] = exprMacroTemplate(head);
  }
  return std::nullopt;
}

bool ExprMacroTable::remove(const std::string& name) {
  int i = indexOf(name);
  if (i < 0) return false;
  // Both vectors lose the same index, so that row i of the templates still belongs to record i.
  records_.erase(records_.begin() + i);
  templates_.erase(templates_.begin() + i);
  return true;
}

void ExprMacroTable::clear() {
  records_.clear();
  templates_.clear();
}

void ExprMacroTable::writePlan(const std::string& keyword, PlanWriter& w) const {
  for (const ExprMacro& m : records_) {
    w.beginCall(keyword);
    w.string(m.head);
    w.string(m.body);
    w.string(m.notes);
    w.endCall();
  }
}

std::optional<std::string> exprWriteMacroFile(const ExprMacroTable& table, const std::string& path) {
  QILclearError();
  PlanFileWriter w(path);
  if (!w.isOpen()) {
    QILclearError();
    return std::string("Error creating macro file.");
  }
  table.writePlan("exprLoadMacro", w);
  // A failed write skips close, and either failure ends in abandon.
  if (!w.ok() || !w.close()) {
    std::string why = QILerrorText() ? QILerrorText() : "";
    QILclearError();
    w.abandon();
    return "Error writing macro file " + path + (why.empty() ? "." : ": " + why);
  }
  return std::nullopt;
}

namespace {

// One line as a macro record: exprLoadMacro("head", "body", "notes"); and nothing else.
bool macroLine(const std::string& line, ExprMacro& out, bool& blank) {
  QILclearError();
  QILobject* form = QILparseString(line);
  QILclearError();
  // A line that parses to nil holds no statement, such as a comment; the caller must not count it
  // as bad.
  blank = form && QILisNil(form);
  if (!form || blank || !QILconsP(form) || QILcar(form) != QILsymbolIntern("exprLoadMacro")) return false;
  QILobject* args = QILcdr(form);
  if (QILlength(args) != 3) return false;
  std::string parts[3];
  for (int i = 0; i < 3; ++i) {
    QILobject* a = QILarg(args, i);
    if (!QILstringP(a) || !QILtextOf(a, parts[i])) return false;
  }
  out = ExprMacro{exprNameOfHead(parts[0]), parts[0], parts[1], parts[2]};
  return true;
}

}  // namespace

ExprMacroFileRead exprReadMacroFile(const std::string& path) {
  ExprMacroFileRead r;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    r.error = "Error opening macro file.";
    return r;
  }
  if (static_cast<unsigned long long>(st.st_size) > kExprMacroFileLimit) {
    r.error = "The file " + path + " is too large to be a macro file.";
    return r;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    r.error = "Error opening macro file.";
    return r;
  }
  std::string line;
  int lineNo = 0, bad = 0, firstBad = 0;
  size_t total = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    total += line.size() + 1;
    // Counted again while reading, because the file can grow after stat; the 1 stands for the
    // newline getline drops.
    if (total > kExprMacroFileLimit) {
      r.error = "The file " + path + " is too large to be a macro file.";
      r.records.clear();
      return r;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find('\0') != std::string::npos) {
      r.error = "The file " + path + " is not a macro file.";
      r.records.clear();
      return r;
    }
    ExprMacro m;
    bool blank = false;
    // The length test comes first, so an overlong line is never parsed; blank then stays false and
    // the line counts as bad unless it is all spaces and tabs.
    if (line.size() <= kExprMacroLineLimit && macroLine(line, m, blank)) {
      r.records.push_back(std::move(m));
    } else if (!blank && line.find_first_not_of(" \t") != std::string::npos) {
      if (!bad++) firstBad = lineNo;
    }
  }
  if (in.bad()) {
    r.error = "Error reading macro file " + path + ".";
    r.records.clear();
    return r;
  }
  // An empty file, or one of comments alone, has no bad lines and returns no records, error or
  // warning.
  if (bad && r.records.empty()) {
    r.error = "The file " + path + " is not a macro file.";
  } else if (bad) {
    r.warning = "Macro file " + path + ": " + std::to_string(bad) + (bad == 1 ? " line is" : " lines are") +
                " not a macro definition and " + (bad == 1 ? "was" : "were") + " skipped (the first is line " +
                std::to_string(firstBad) + ").";
  }
  return r;
}
