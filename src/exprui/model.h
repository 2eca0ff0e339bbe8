// The Expression Builder's model: the program's named expressions and macros, the rows of the
// function and operator lists, and the rules of the builder's actions, with no window. The
// dialog (exprui/exprui.h) shows it and passes the user's actions in; every action that changes
// expressions or macros is journalled as a call of the built-ins below, so it is recorded and
// replays.
//
// Built-ins (exprUIDefineBuiltins):
//   exprAdd(name, text)              evaluates name=(text); and lists it; t, or nil on error
//   exprReplace(name, text)          the first row of that name takes the new expression and
//                                    every row that reads it is recomputed; t or nil
//   exprDelete(name[, n])            deletes the first (or the n-th, from 0) row of that name; t or nil
//   exprAddMacro(head, body, notes)  defines a macro; t, or nil with the error text
//   exprEditMacro(head, body, notes) defines the macro of that name again; t or nil
//   exprDeleteMacro(name)            takes the macro off the list; t or nil
//   exprLoadMacro(head, body, notes) the line of a macro file; evaluated (a file loaded as a
//                                    script) it defines the macro as exprAddMacro does
// Plans hold exprAddMacro per macro, then exprAdd per expression, in list order.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "exprui/exprlist.h"
#include "exprui/macros.h"
#include "gdm/planwriter.h"

class ExprUIModel {
 public:
  ExprUIModel();
  ~ExprUIModel();
  ExprUIModel(const ExprUIModel&) = delete;
  ExprUIModel& operator=(const ExprUIModel&) = delete;

  ExprExprList& expressions() { return exprs_; }
  ExprMacroTable& macros() { return macros_; }
  // The rows of the function list (the resource's "Functions1", set by the dialog).
  const std::vector<std::string>& functions() const { return functions_; }
  void setFunctions(std::vector<std::string> rows) { functions_ = std::move(rows); }
  static const std::vector<std::string>& operators();

  // Views listen here for changes of the expression or macro rows.
  void setChanged(std::function<void()> f);

  // ---- the builder's actions (journalled) ----
  enum class Apply { Listed, AskReplace, Refused };
  // Lists a new expression; AskReplace when rows of that name exist (nothing done yet).
  Apply apply(const std::string& name, const std::string& text);
  // The answer to the replace question: the first row of the name takes the expression.
  bool replace(const std::string& name, const std::string& text);
  // The rows deleting `row` takes along (the row first).
  std::vector<int> deletion(int row) const { return exprs_.dependents(row); }
  // Deletes the rows (ascending), each through exprDelete of its name.
  void deleteRows(const std::vector<int>& rows);
  // Macro editor actions; false when refused (the message is queued unless the interpreter
  // reported it).
  bool addMacro(const std::string& head, const std::string& body, const std::string& notes);
  bool editMacro(const std::string& head, const std::string& body, const std::string& notes);
  bool deleteMacro(const std::string& name);

  // ---- macro files ----
  // Writes every macro; false with the message queued.
  bool saveMacroFile(const std::string& path);
  // Reads a file: its records wait in collected(); the names that are macros already are
  // duplicates(). False (message queued) when the file is not read.
  bool readMacroFile(const std::string& path);
  const std::vector<ExprMacro>& collected() const { return collected_; }
  const std::vector<std::string>& duplicates() const { return duplicates_; }
  // Defines the collected records in order: one whose name is a macro already is skipped unless
  // it is in `replace`, when the old one is deleted first.
  void defineCollected(const std::vector<std::string>& replace);

  // ---- plans ----
  void writePlan(PlanWriter& w) const;
  void clearAll();
  // After a plan was opened: design numbers in the texts follow their variables.
  void planOpened() { exprs_.rewriteNodeRefs(); }

  // ---- what the built-ins do ----
  bool addNamed(const std::string& name, const std::string& text);
  bool replaceNamed(const std::string& name, const std::string& text);
  std::optional<std::string> defineMacro(int row, const std::string& head, const std::string& body,
                                         const std::string& notes);
  bool deleteNamed(const std::string& name, int occurrence);
  // The refusal of the last definition ("QIL": the interpreter reported it); empty after success.
  const std::string& lastMacroFailure() const { return lastMacroFailure_; }
  void macrosChanged();
  // The last refusal or error an action of the builder queued (the window shows it too); empty
  // when the last action went through.
  const std::string& lastMessage() const { return lastMessage_; }

 private:
  void report(const std::string& text);
  ExprExprList exprs_;
  ExprMacroTable macros_;
  std::vector<std::string> functions_;
  std::vector<ExprMacro> collected_;
  std::vector<std::string> duplicates_;
  std::string lastMacroFailure_;
  std::string lastMessage_;
  std::function<void()> changed_;
};

// The program's one model (made on first use); the built-ins and the dialog share it.
ExprUIModel& exprUIModel();

// Registers the built-ins above and the model's part of every plan. Call after
// exprDefineBuiltins().
void exprUIDefineBuiltins();
