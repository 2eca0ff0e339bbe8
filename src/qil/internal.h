// QIL interpreter internals shared by the library's own files.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "qil/qil.h"

// Abandons the whole evaluation up to the nearest evaluation boundary (QILevalString,
// QILloadStream, an outermost QILeval), which turns it into the current error text.
struct QILabort : std::runtime_error {
  using std::runtime_error::runtime_error;
};

constexpr int kQILunbounded = 1024;
constexpr int kQILmaxEvalDepth = 3000;   // nested evaluations before a script is refused
constexpr int kQILmaxParseDepth = 1000;  // nested parentheses/blocks/statements in the parser
constexpr int kQILscrambleRotation = 3;  // bit rotation of scrambled scripts (encrypt/decrypt/loader)

// The gate of a group of built-ins; fn is cleared once it has run.
struct QILgate {
  QILgateFn fn;
};

class QILMachine {
 public:
  QILMachine();
  ~QILMachine();

  // streams
  std::istream* consoleIn;
  std::ostream* consoleOut;
  std::ostream* out;
  std::ostream* err;
  std::ostream* log = nullptr;
  QILport* logPort = nullptr;
  std::istream* input;  // the list reader's stream; none while a text is evaluated
  bool scrambledInput = false;
  bool atStreamStart = false;  // the scrambled line source takes the first byte unrotated
  bool verbose = true;
  std::string prompt = "-> ";
  int readerDepth = 0;
  std::string readerBuf;  // the list reader's current line; the rest is kept for the next form
  size_t readerPos = 0;
  std::istream* readerSource = nullptr;  // the stream the buffered line came from

  // symbols and strings (never collected)
  std::unordered_map<std::string_view, QILsymbol*> symbols;
  std::vector<QILsymbol*> symbolList;  // creation order, for oblist/funnames
  std::unordered_map<std::string_view, QILstring*> strings;
  std::vector<QILstring*> stringList;

  // well-known symbols
  QILsymbol *nil, *t, *exitSym, *unbound, *quote, *lambda, *function, *returnSym, *gotoSym, *eof;
  QILsymbol *fnSym, *argListSym, *doSymList;
  QILport *piport, *poport;

  // collector
  std::vector<QILobject*> all;        // every value, oldest first
  std::vector<QILobject*> sweepDead;  // the collector's list of values to free, kept for its room
  size_t live = 0;
  size_t allocSinceGC = 0;
  // Work caps (0: none): evaluations and values made from QILsetBudget on.
  uint64_t evalLimit = 0, evalCount = 0, allocLimit = 0, allocCount = 0;
  size_t gcThreshold = 100000;
  bool gcEnabled = true;
  std::vector<QILobject*> roots;
  std::vector<QILobject*> permanents;  // permanent values other than symbols (may hold others)

  // dynamic scope: shallow binding; each entry saves the value it shadows
  struct Binding {
    QILsymbol* sym;
    QILobject* saved;
  };
  std::vector<Binding> bindings;
  std::vector<size_t> scopeStarts;

  // evaluator
  int level = 0;
  const std::string* currentFunction;
  std::string topName = "TOP";
  bool debug = false;
  bool hasError = false;
  std::string errorText;

  // gated built-ins: the gate new ones get (QILbeginGatedBuiltins), and every gate made
  std::vector<std::unique_ptr<QILgate>> gates;
  QILgate* openGate = nullptr;
  void passGate(QILbinary* b);

  void registerObject(QILobject* v);
  QILsymbol* intern(std::string_view name);
  QILstring* internString(std::string_view text);
  void pushScope() { scopeStarts.push_back(bindings.size()); }
  void popScope();
  void bind(QILsymbol* s, QILobject* v);
  QILobject* globalValue(QILsymbol* s) const;   // value of the global binding, null when none
  QILobject* bindingValue(size_t index) const;  // current value of a binding entry
  long collect();
#ifdef QIL_GC_STRESS
  // The stress build (SONDRX_QIL_GC_STRESS) collects at every safe point, so that a value held
  // without a root is freed at once and its next use is caught (under the sanitizers).
  static constexpr bool kCollectAtEverySafePoint = true;
#else
  static constexpr bool kCollectAtEverySafePoint = false;
#endif
  // At any evaluation: once the values made since the last collection reach the threshold.
  void maybeCollect() {
    if (gcEnabled && (kCollectAtEverySafePoint || allocSinceGC >= gcThreshold)) collect();
  }
  // Between outermost evaluations: sooner, once a quarter of the live values is new, which
  // keeps the cost per value made constant.
  void maybeCollectOutermost() {
    if (gcEnabled && (kCollectAtEverySafePoint || (allocSinceGC > 0 && allocSinceGC * 4 >= live))) collect();
  }
  void closeAliases(std::ostream* o);
};

extern QILMachine* gQILmachine;
inline QILMachine& QILmachine() {
  if (__builtin_expect(!gQILmachine, 0)) QILinitBuiltins();
  return *gQILmachine;
}

// RAII helpers restoring machine state when an evaluation ends or is abandoned.
struct QILrootGuard {
  size_t saved;
  QILrootGuard() : saved(QILmachine().roots.size()) {}
  ~QILrootGuard() { QILmachine().roots.resize(saved); }
  void push(QILobject* v) { QILmachine().roots.push_back(v); }
};

// Printing with a cap on nesting and size, cycle-safe.
void QILprintTo(std::string& out, const QILobject* v);

// Evaluator pieces used by the built-ins.
// A decimal literal (digits, full stop, exponent) as the nearest double; inf beyond the range.
double QILliteralReal(const std::string& text);
bool QILtruthy(const QILobject* v);                      // nil and the number zero are false
bool QILisMarker(const QILobject* v, QILsymbol* which);  // (return . v) / (goto . rest)
QILobject* QILdesetq(QILobject* syms, QILobject* values);
void QILprintStack();
void QILtoplevel();

// Registrars of the library's own built-in groups.
void QILregisterControlBuiltins();
void QILregisterDataBuiltins();
void QILregisterStringBuiltins();
void QILregisterGcBuiltins();

// Scanner/parser entry over a character source.
class QILcharSource {
 public:
  virtual ~QILcharSource() = default;
  virtual int get() = 0;  // next byte, or -1 at the end
};
// When several is given it is set when the text held more than one statement: the form is then
// (list s1 s2 ...) built by the parser, the statements in order.
QILobject* QILparseSource(QILcharSource& src, bool* several = nullptr);
