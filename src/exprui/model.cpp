/*
 * Carries the window's actions to the interpreter and applies their effects to the expression and
 * macro tables. An action such as apply or addMacro journals a call to a built-in from the table
 * near the end; the built-in calls back into the model (addNamed, defineMacro and the like), which
 * changes the tables, so a replayed call takes the same path as a click. Refusals return as a nil
 * result with the interpreter's error text or lastMacroFailure_, which the action reports. Macro
 * files take two steps: readMacroFile collects the records, then defineCollected defines them.
 */
#include "exprui/model.h"

#include <algorithm>

#include "error/error.h"
#include "exprui/text.h"
#include "plan/plan.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/journal/journal.h"
#include "qil/qil.h"

namespace {

// Runs fn("a", "b", ...) through the journal: the call is recorded when a recording is on.
QILobject* journal(const char* fn, std::initializer_list<std::string> args) {
  QILCommand& j = QILcmdString(QILcommand(), fn);
  for (const std::string& a : args) QILcmdString(j, a);
  return QILcmdApply(j, QILcmdEnd);
}

// No result at all and a nil answer from the built-in both count as failure.
bool succeeded(QILobject* r) { return r && !QILisNil(r); }

}  // namespace

ExprUIModel::ExprUIModel() {
  // changed_ is looked up at each call, so a callback installed later by setChanged is still
  // reached.
  exprs_.setChanged([this] {
    if (changed_) changed_();
  });
}

ExprUIModel::~ExprUIModel() = default;

const std::vector<std::string>& ExprUIModel::operators() {
  static const std::vector<std::string> rows = {
      "+", "-", "*", "/", ">", "<", "<=", ">=", "!=", "==", "&&", "||", "! ", " ? : "};
  return rows;
}

void ExprUIModel::setChanged(std::function<void()> f) { changed_ = std::move(f); }

void ExprUIModel::report(const std::string& text) {
  lastMessage_ = text;
  errPostMessage(text, ErrSeverity::Refusal);
}

void ExprUIModel::macrosChanged() {
  // Any expression may call the macro that changed, so the results are recomputed before the
  // callback runs.
  exprs_.recomputeAll();
  if (changed_) changed_();
}

// ---- actions ---------------------------------------------------------------------------------

ExprUIModel::Apply ExprUIModel::apply(const std::string& name, const std::string& text) {
  lastMessage_.clear();
  // Returns before anything is journalled; the caller goes on with replace once the user agrees.
  if (!exprs_.findByName(name).empty()) return Apply::AskReplace;
  QILclearError();
  if (!succeeded(journal("exprAdd", {name, text}))) {
    report(QILerrorText() ? QILerrorText() : "Error evaluating expression.");
    return Apply::Refused;
  }
  QILcmdSetDisplayChanged();
  return Apply::Listed;
}

bool ExprUIModel::replace(const std::string& name, const std::string& text) {
  lastMessage_.clear();
  QILclearError();
  if (!succeeded(journal("exprReplace", {name, text}))) {
    report(QILerrorText() ? QILerrorText() : "Error evaluating expression.");
    return false;
  }
  QILcmdSetDisplayChanged();
  return true;
}

// Rows are positions in the list before any deletion. Sorted and without repeats, each is shifted
// by the deletions already made: {4, 1, 1} becomes 1, 4, and after row 1 is gone the old row 4 is
// deleted as row 3. A failed deletion shifts nothing, so it is not counted.
void ExprUIModel::deleteRows(const std::vector<int>& rows) {
  std::vector<int> sorted = rows;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  int deleted = 0;
  for (int r : sorted) {
    const int row = r - deleted;
    if (row < 0 || row >= exprs_.rows()) continue;
    const std::string name = exprs_.entry(row).name();
    int occurrence = 0;
    // Names can repeat, so the journalled call gives the name and how many earlier rows share it.
    // With rows a, b, a, row 2 is sent as a, 1, and deleteNamed turns that back into a row through
    // findByName.
    for (int i = 0; i < row; ++i) occurrence += exprs_.entry(i).name() == name;
    QILCommand& j = QILcmdInt(QILcmdString(QILcmdString(QILcommand(), "exprDelete"), name), occurrence);
    if (succeeded(QILcmdApply(j, QILcmdEnd))) ++deleted;
  }
  if (deleted) QILcmdSetDisplayChanged();
}

bool ExprUIModel::addMacro(const std::string& head, const std::string& body, const std::string& notes) {
  lastMessage_.clear();
  QILclearError();
  bool ok = succeeded(journal("exprAddMacro", {head, body, notes}));
  // defineMacro, run inside the journalled call, leaves its refusal in lastMacroFailure_; the
  // special value means the interpreter has reported the error already.
  if (!ok && lastMacroFailure_ != kExprMacroQilFailure)
    report(lastMacroFailure_.empty() ? "Macro not defined" : lastMacroFailure_);
  if (ok) QILcmdSetDisplayChanged();
  return ok;
}

bool ExprUIModel::editMacro(const std::string& head, const std::string& body, const std::string& notes) {
  lastMessage_.clear();
  QILclearError();
  bool ok = succeeded(journal("exprEditMacro", {head, body, notes}));
  if (!ok && lastMacroFailure_ != kExprMacroQilFailure)
    report(lastMacroFailure_.empty() ? "Macro not defined" : lastMacroFailure_);
  if (ok) QILcmdSetDisplayChanged();
  return ok;
}

bool ExprUIModel::deleteMacro(const std::string& name) {
  lastMessage_.clear();
  QILclearError();
  bool ok = succeeded(journal("exprDeleteMacro", {name}));
  if (!ok) report(QILerrorText() ? QILerrorText() : "No macro selected");
  if (ok) QILcmdSetDisplayChanged();
  return ok;
}

// ---- macro files -----------------------------------------------------------------------------

bool ExprUIModel::saveMacroFile(const std::string& path) {
  lastMessage_.clear();
  if (auto err = exprWriteMacroFile(macros_, path)) {
    report(*err);
    return false;
  }
  return true;
}

bool ExprUIModel::readMacroFile(const std::string& path) {
  lastMessage_.clear();
  // Cleared before reading, so a file that fails leaves no records of an earlier one to be
  // defined.
  collected_.clear();
  duplicates_.clear();
  ExprMacroFileRead r = exprReadMacroFile(path);
  if (r.error) {
    report(*r.error);
    return false;
  }
  // A warning does not stop the read: the good lines are still collected.
  if (r.warning) report(*r.warning);
  collected_ = std::move(r.records);
  // Each clashing name is listed once, even when the file defines it several times.
  for (const ExprMacro& m : collected_)
    if (macros_.findMacro(m.name) && std::find(duplicates_.begin(), duplicates_.end(), m.name) == duplicates_.end())
      duplicates_.push_back(m.name);
  return true;
}

void ExprUIModel::defineCollected(const std::vector<std::string>& replace) {
  // A copy, because every definition below can run the changed_ callback, and the loop must not
  // depend on what that does to collected_.
  const std::vector<ExprMacro> records = collected_;
  std::vector<std::string> replaced;
  for (const ExprMacro& m : records) {
    // The table is asked anew for each record. If it holds f, the file has f, g, f and f is
    // chosen, the first f replaces the old one, g is added and the second f is skipped. If f is
    // not chosen, only g is added. A name new to the table but repeated in the file keeps its
    // first record.
    if (macros_.findMacro(m.name)) {
      const bool chosen = std::find(replace.begin(), replace.end(), m.name) != replace.end();
      // A name chosen for replacement replaces the old macro once; a second record of that name
      // in the same file is a duplicate of the first.
      if (!chosen || std::find(replaced.begin(), replaced.end(), m.name) != replaced.end()) continue;
      if (!deleteMacro(m.name)) continue;
      replaced.push_back(m.name);
    }
    // Goes through the journal record by record, so a replay of a recording needs no macro file.
    addMacro(m.head, m.body, m.notes);
  }
}

// ---- plans -----------------------------------------------------------------------------------

void ExprUIModel::writePlan(PlanWriter& w) const {
  // Macros come first, since the expressions that follow may call them when the plan is loaded.
  macros_.writePlan("exprAddMacro", w);
  exprs_.writePlan(w);
}

void ExprUIModel::clearAll() {
  exprs_.clear();
  macros_.clear();
  if (changed_) changed_();
}

// ---- what the built-ins do -------------------------------------------------------------------

bool ExprUIModel::addNamed(const std::string& name, const std::string& text) {
  QILgdmNode* v = exprEvalNamed(name, text);
  // The error text decides, not the pointer: a null result without an error is still listed. The
  // built-ins clear the error beforehand so that an old one is not taken for a refusal.
  if (QILerrorText()) return false;
  if (v && v->whole() && !v->setName(name)) {
    QILsetError("Cannot name the result " + name + ".");
    return false;
  }
  exprs_.addExpression(name, text, v);
  return true;
}

bool ExprUIModel::replaceNamed(const std::string& name, const std::string& text) {
  const std::vector<int> rows = exprs_.findByName(name);
  // A name not listed yet is simply added; of several rows with the name, the first is replaced.
  if (rows.empty()) return addNamed(name, text);
  const int row = rows.front();
  gdmNodePtr old = exprs_.entry(row).result();
  // The variable keeps its value when the new expression is refused.
  QILsymbol* sym = exprCheckResultName(name) ? QILsymbolIntern(name) : nullptr;
  // Evaluation can assign the variable, so the root keeps the old value from being collected until
  // it may have to be put back.
  QILroot before(sym ? QILlookupVar(sym) : nullptr);
  QILobject* previous = sym ? QILlookupVar(sym) : nullptr;
  QILgdmNode* v = exprEvalNamed(name, text);
  if (QILerrorText()) return false;
  // With a defined as b+1, replacing b by a*2 gives a tree that reaches the old b, so it is
  // refused. Naming b alone returns the old node itself and is caught by the first comparison.
  if (old && v && v->node() && (v->node() == old.get() || exprTreeReaches(v->node()->expression(), old.get()))) {
    if (sym) QILsetGlobal(sym, previous ? previous : QILnil());
    QILsetError("Expression \"" + name + "\" cannot be computed from itself.");
    return false;
  }
  exprs_.updateRow(row, text, v);
  // Runs after the row is updated, so the dependents are computed from the new result.
  exprs_.recomputeDependents(row);
  QILgcCollect();
  return true;
}

bool ExprUIModel::deleteNamed(const std::string& name, int occurrence) {
  const std::vector<int> rows = exprs_.findByName(name);
  if (occurrence < 0 || occurrence >= static_cast<int>(rows.size())) {
    QILsetError("No expression named " + name + ".");
    return false;
  }
  exprs_.deleteExpression(rows[static_cast<size_t>(occurrence)]);
  return true;
}

std::optional<std::string> ExprUIModel::defineMacro(int row, const std::string& head, const std::string& body,
                                                    const std::string& notes) {
  auto failure = macros_.define(row, head, body, notes);
  // The built-in can answer only t or nil, so the reason is kept here for addMacro; success stores
  // an empty text.
  lastMacroFailure_ = failure.value_or("");
  if (failure && *failure != kExprMacroQilFailure) QILsetError(*failure);
  return failure;
}

ExprUIModel& exprUIModel() {
  static ExprUIModel* model = new ExprUIModel();  // lives to the end: built-ins reach it at exit
  return *model;
}

// ---- built-ins -------------------------------------------------------------------------------

namespace {

std::string textArg(QILobject* args, int i) {
  std::string s;
  QILtextOf(QILarg(args, i), s);
  return s;
}

QILobject* answer(bool ok) { return ok ? QILt() : QILnil(); }

QILobject* biAdd(QILobject* a) {
  QILclearError();
  return answer(exprUIModel().addNamed(textArg(a, 0), textArg(a, 1)));
}

QILobject* biReplace(QILobject* a) {
  QILclearError();
  return answer(exprUIModel().replaceNamed(textArg(a, 0), textArg(a, 1)));
}

QILobject* biDelete(QILobject* a) {
  QILclearError();
  QILobject* n = QILarg(a, 1);
  // The occurrence counts from 0 and may be left out, so exprDelete("a") deletes the first a.
  return answer(exprUIModel().deleteNamed(textArg(a, 0), QILisNil(n) ? 0 : QILintValue(n)));
}

QILobject* biAddMacro(QILobject* a) {
  ExprUIModel& m = exprUIModel();
  QILclearError();
  // defineMacro returns the refusal, so a value here means failure. Passing the list's size as the
  // row asks for a new macro.
  if (m.defineMacro(m.macros().size(), textArg(a, 0), textArg(a, 1), textArg(a, 2))) return QILnil();
  m.macrosChanged();
  return QILt();
}

QILobject* biEditMacro(QILobject* a) {
  ExprUIModel& m = exprUIModel();
  QILclearError();
  const std::string head = textArg(a, 0);
  // The row is found by the name in the new head, so an edit cannot rename a macro.
  int row = m.macros().indexOf(exprNameOfHead(head));
  if (row < 0) {
    QILsetError("Macro not defined");
    return QILnil();
  }
  if (m.defineMacro(row, head, textArg(a, 1), textArg(a, 2))) return QILnil();
  m.macrosChanged();
  return QILt();
}

QILobject* biDeleteMacro(QILobject* a) {
  ExprUIModel& m = exprUIModel();
  QILclearError();
  if (!m.macros().remove(textArg(a, 0))) {
    QILsetError("No macro named " + textArg(a, 0) + ".");
    return QILnil();
  }
  m.macrosChanged();
  return QILt();
}

// exprLoadMacro shares its function with exprAddMacro, so a macro file run as a script defines its
// macros too.
const QILbuiltinDef kExprUIBuiltins[] = {
    {"exprAdd", biAdd, "tt", 2, 2, 1},
    {"exprReplace", biReplace, "tt", 2, 2, 1},
    {"exprDelete", biDelete, "ti", 1, 2, 1},
    {"exprAddMacro", biAddMacro, "ttt", 3, 3, 1},
    {"exprEditMacro", biEditMacro, "ttt", 3, 3, 1},
    {"exprDeleteMacro", biDeleteMacro, "t", 1, 1, 1},
    {"exprLoadMacro", biAddMacro, "ttt", 3, 3, 1},
};

}  // namespace

void exprUIDefineBuiltins() {
  QILdefBuiltins(kExprUIBuiltins);
  // The built-ins may be defined again, but a second plan section would write every macro and
  // expression twice.
  static bool inPlans = false;
  if (inPlans) return;
  inPlans = true;
  planAddSection({[](PlanWriter& w) { exprUIModel().writePlan(w); }, [] { exprUIModel().clearAll(); },
                  [] { exprUIModel().planOpened(); }});
}
