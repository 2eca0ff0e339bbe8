// The command journal: a user action builds the text of one QIL call and evaluates it, so the
// built-in does the work and the same text can be recorded as a replayable script line.
//
//     QILcmdApply(QILcmdInt(QILcmdString(QILcommand(), "pnlSelectPane"), 2), QILcmdEndChanging);
//
// builds and runs  pnlSelectPane(2);  and marks the display as changed.
#pragma once

#include <string>
#include <string_view>

class QILobject;
class gdmNode;

// Writes the reference text of a signal (a call of node(...)); installed by the data manager.
using QILnodeRefHook = std::string (*)(const gdmNode* node);
void QILcmdSetNodeRefHook(QILnodeRefHook hook);

class QILCommand {
 public:
  // Empties the text and clears the argument flag and the display-changed mark.
  void clear();

  // The first element is the function name, written as it is; later ones are arguments.
  QILCommand& addText(std::string_view element);
  // The function name when the text is empty, else a quoted argument with ", newline and
  // backslash escaped, so the built-in receives exactly this text.
  QILCommand& addString(std::string_view text);
  QILCommand& addInt(int value);  // "%d", a negative value as a subtraction from zero
  // Printed as %g when that reads back to the same value, else with just enough digits to;
  // always in a form the reader takes for a real (a negative one as a subtraction from zero).
  QILCommand& addReal(double value);
  // The signal's reference text through the hook; without a hook (or a node) the call is refused.
  QILCommand& addNode(const gdmNode* node);

  // Closes the call (");" or "();") and runs it.
  QILobject* endCall();
  // Runs the text as built: callers that write a whole statement themselves.
  QILobject* run();

  const std::string& text() const { return text_; }
  // The value of the last call run; null when it did not parse or produced nothing.
  // Keep it only until the next evaluation (the collector does not see it).
  QILobject* result() const { return result_; }

  void setDisplayChanged() { displayChanged_ = 1; }
  void clearDisplayChanged() { displayChanged_ = 0; }
  int displayChanged() const { return displayChanged_; }

 private:
  std::string text_;
  std::string refused_;  // why the call under construction cannot be run
  bool hasArgs_ = false;
  int displayChanged_ = 0;
  QILobject* result_ = nullptr;
};

// The one journal of the process.
QILCommand& QILcommand();

// Stream style: each answers the journal, so calls chain.
QILCommand& QILcmdString(QILCommand& j, std::string_view text);
QILCommand& QILcmdInt(QILCommand& j, int value);
QILCommand& QILcmdReal(QILCommand& j, double value);
QILCommand& QILcmdNode(QILCommand& j, const gdmNode* node);

using QILcmdTerminator = QILobject* (*)(QILCommand& j);
QILobject* QILcmdApply(QILCommand& j, QILcmdTerminator terminator);
QILobject* QILcmdEnd(QILCommand& j);          // close and run: the usual ending
QILobject* QILcmdRun(QILCommand& j);          // run as built
QILobject* QILcmdEndChanging(QILCommand& j);  // mark the display changed, close and run

void QILcmdSetDisplayChanged();
void QILcmdClearDisplayChanged();
int QILcmdDisplayChanged();

// Evaluates a text; while a recording is on, an outermost call is first written to it as one
// line (flushed at once). Calls made by the built-ins of that call are not recorded.
QILobject* QILexecText(std::string_view text);

// Recording. Start answers false (with the current error text set) when one is already on or
// the file cannot be opened; finish answers false when none is on or it could not be completed.
// The lines go to a temporary file beside the target (complete after each line), which finish
// renames over it: an older file of that name stays whole until then, and after a failure.
bool QILrecordingStart(const std::string& path);
bool QILrecordingFinish();
bool QILrecordingActive();

// Registers startScript and finishScript. Call after QILinitBuiltins().
void QILregisterJournalBuiltins();
