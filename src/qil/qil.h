// QIL: the system's scripting language. Public interface of the interpreter library.
//
// One interpreter per process, single-threaded: QILinitBuiltins() builds it (the first use does
// too), QILresetMachine() replaces it with a fresh one. Every value is a QILobject on the
// collector's value table; values are never deleted by their users. Roots: every symbol's value
// and function, local bindings, values in flight (forms being evaluated, argument lists being
// built, QILroot), permanent values and the log port. The collector runs at evaluation safe
// points, between outermost evaluations and in gc().
//
// Errors: built-ins report through the current error text (QILsetError) and answer nil; the
// evaluator writes "ERROR: ..." lines to the error stream. An exception thrown by a built-in,
// running out of memory or nesting too deeply abandons the evaluation up to the nearest
// QILevalString/QILloadStream/outermost QILeval, which sets the error text and answers nil.
//
// Registering built-ins from another library:
//
//     static QILobject* myFn(QILobject* args) {           // args: the argument list
//         int n = QILintValue(QILarg(args, 0));           // already checked against the letters
//         if (n < 0) { QILsetError("myFn: negative"); return QILnil(); }
//         return QILmakeFixnum(n * 2);
//     }
//     static const QILbuiltinDef kMine[] = {
//         {"myFn", myFn, "i", 1, 1, 1},                   // name, fn, letters, min, max (1024 = unbounded), eval
//     };
//     void myRegister() { QILdefBuiltins(kMine); }        // call after QILinitBuiltins(); last one wins
//
// Errors inside a built-in: set the current error text and answer nil (QILsetError). Built-ins may
// call QILeval/QILevalString; a value held across such a call must be rooted (QILroot) or reachable
// from a variable, because the collector may run at any evaluation.
//
// Adding a value class from another library (a waveform node, type code 15):
//
//     class MyNode : public QILobject {
//     public:
//         int typeCode() const override { return QIL_DBOBJECT; }
//         void print(std::string& out) const override { out += "node(...)"; }
//         bool equalTo(const QILobject* o) const override;   // only called for the same type code
//         void gcTraverse(QILmarker& m) const override { m.mark(held_); }   // QIL values it refers to
//         ~MyNode() override;                                // freed by the collector
//     };
//     MyNode* n = QILnew<MyNode>(ctor args...);
//
// Argument-type letters: d node(15) f flonum i/x fixnum l cons n number p port s symbol t string
// u function (user or built-in) y built-in; any other letter (g) accepts anything. The last letter
// repeats for further arguments.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <istream>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum QILtype : int {
  QIL_SYMBOL = 0,
  QIL_CONS = 1,
  QIL_BINARY = 2,
  QIL_FIXNUM = 3,
  QIL_FLONUM = 4,
  QIL_STRING = 5,
  QIL_PORT = 6,
  QIL_VECTOR = 7,
  QIL_OBJECT = 8,
  QIL_OTHER = 9,
  QIL_TTYPE = 10,
  QIL_NILTYPE = 11,
  QIL_NUMBER = 12,
  QIL_ANYTYPE = 13,
  QIL_FUNCTION = 14,
  QIL_DBOBJECT = 15,
  QIL_SLIPOBJECT = 16,
};

// The name of a type code ("symbol", "cons", ... "dbObject"); "other" outside 0..16.
const char* QILtypeName(int code);

class QILobject;
class QILsymbol;
class QILcons;

// Handed to QILobject::gcTraverse: mark every QIL value the object refers to.
class QILmarker {
 public:
  void mark(const QILobject* v);

 private:
  friend class QILMachine;
  std::vector<QILobject*>* stack_ = nullptr;
};

// Base of every value. Flag bits as stored: permanent 0x01, function-protected 0x10,
// variable-protected 0x20, traced 0x40.
class QILobject {
 public:
  enum : uint8_t { PERMANENT = 0x01, FUN_PROTECTED = 0x10, VAR_PROTECTED = 0x20, TRACED = 0x40 };

  QILobject();
  QILobject(const QILobject&) = delete;
  QILobject& operator=(const QILobject&) = delete;
  virtual ~QILobject();

  virtual int typeCode() const { return QIL_OBJECT; }
  // typeCode() as recorded when the value was registered (no virtual call).
  int type() const { return type_ != 0xff ? type_ : typeCode(); }
  // Appends the printed form (the value's print; println adds a newline).
  virtual void print(std::string& out) const;
  // Equality with a distinct value of the same type code (equal built-in).
  virtual bool equalTo(const QILobject* other) const;
  // Marks the QIL values this value holds.
  virtual void gcTraverse(QILmarker& m) const;

  void setPermanent();  // a permanent value is never collected, and what it holds neither
  void clearPermanent() { flags_ &= static_cast<uint8_t>(~PERMANENT); }
  bool isCollectable() const { return !(flags_ & PERMANENT); }
  void protectFunction() { flags_ |= FUN_PROTECTED; }
  bool isFunctionProtected() const { return flags_ & FUN_PROTECTED; }
  void protectVariable() { flags_ |= VAR_PROTECTED; }
  bool isVariableProtected() const { return flags_ & VAR_PROTECTED; }
  void setTraced(bool on) {
    flags_ = on ? static_cast<uint8_t>(flags_ | TRACED) : static_cast<uint8_t>(flags_ & ~TRACED);
  }
  bool isTraced() const { return flags_ & TRACED; }
  uint8_t flags() const { return flags_; }

  // Values come from per-size free chains (storage is reused, not returned to the heap).
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

 private:
  friend class QILMachine;
  friend class QILmarker;
  friend void QILregisterObject(QILobject* v);
  uint8_t mark_ = 0;
  uint8_t flags_ = 0;
  uint8_t type_ = 0xff;
};

// Gives a new value to the collector (when memory runs out here, the value is freed and
// std::bad_alloc thrown). Use through QILnew.
void QILregisterObject(QILobject* v);

template <class T, class... A>
T* QILnew(A&&... a) {
  T* p = new T(std::forward<A>(a)...);
  QILregisterObject(p);
  return p;
}

// ---- Value classes -------------------------------------------------------------------------

using QILbuiltinFn = QILobject* (*)(QILobject* args);
using QILgateFn = void (*)();
struct QILgate;  // see QILbeginGatedBuiltins

class QILsymbol final : public QILobject {
 public:
  explicit QILsymbol(std::string name) : name_(std::move(name)) {}
  int typeCode() const override { return QIL_SYMBOL; }
  void print(std::string& out) const override { out += name_; }
  void gcTraverse(QILmarker& m) const override;
  const std::string& name() const { return name_; }
  // Function cell: a built-in (QILbinary), a user function (QILfunction), or null.
  QILobject* function() const { return function_; }
  void setFunction(QILobject* f) { function_ = f; }
  // Current dynamic value (innermost binding, else the global one); null when unbound.
  QILobject* value() const { return value_; }

 private:
  friend class QILMachine;
  friend QILobject* QILsetGlobal(QILsymbol* sym, QILobject* value);
  std::string name_;
  QILobject* function_ = nullptr;
  QILobject* value_ = nullptr;
  int localDepth_ = 0;  // active local bindings of this symbol
};

class QILcons final : public QILobject {
 public:
  QILcons(QILobject* a, QILobject* d) : car(a), cdr(d) {}
  int typeCode() const override { return QIL_CONS; }
  void print(std::string& out) const override;
  bool equalTo(const QILobject* other) const override;
  void gcTraverse(QILmarker& m) const override;
  QILobject* car;
  QILobject* cdr;
};

class QILbinary final : public QILobject {
 public:
  QILbinary(QILbuiltinFn f, std::string types, int mn, int mx, int ev)
      : fn(f), argTypes(std::move(types)), minArgs(mn), maxArgs(mx), evalArgs(ev) {}
  int typeCode() const override { return QIL_BINARY; }
  QILbuiltinFn fn;
  std::string argTypes;
  int minArgs, maxArgs, evalArgs;
  QILgate* gate = nullptr;  // set until its gate has been passed
};

class QILfunction final : public QILobject {
 public:
  QILfunction(QILobject* b, QILobject* p, int n) : body(b), params(p), minArgs(n), maxArgs(n) {}
  int typeCode() const override { return QIL_FUNCTION; }
  void print(std::string& out) const override;
  void gcTraverse(QILmarker& m) const override;
  QILobject* body;
  QILobject* params;
  int minArgs, maxArgs;
};

class QILfixnum final : public QILobject {
 public:
  explicit QILfixnum(int32_t v) : value(v) {}
  int typeCode() const override { return QIL_FIXNUM; }
  void print(std::string& out) const override;
  bool equalTo(const QILobject* o) const override;
  int32_t value;
};

class QILflonum final : public QILobject {
 public:
  explicit QILflonum(double v) : value(v) {}
  int typeCode() const override { return QIL_FLONUM; }
  void print(std::string& out) const override;  // "%f"
  bool equalTo(const QILobject* o) const override;
  double value;
};

class QILstring final : public QILobject {
 public:
  explicit QILstring(std::string t) : text(std::move(t)) {}
  int typeCode() const override { return QIL_STRING; }
  void print(std::string& out) const override;  // "\"text\""
  bool equalTo(const QILobject* o) const override;
  std::string text;
  bool interned = false;
};

// A port: a readable and/or writable stream with a name ("%name" when printed).
class QILport final : public QILobject {
 public:
  int typeCode() const override { return QIL_PORT; }
  void print(std::string& out) const override;
  ~QILport() override;
  std::string name;
  std::string mode;
  std::istream* in = nullptr;   // null once closed or when write-only
  std::ostream* out = nullptr;  // null once closed or when read-only
  bool isOpen() const { return in || out; }
  // Flushes, closes an owned file, clears every alias of it; false when what was written did
  // not all reach the file (a full disk, an I/O error).
  bool close();
  // True once a write to the port failed.
  bool writeFailed() const { return out && out->bad(); }

 private:
  friend QILport* QILopenFilePort(const std::string&, const std::string&);
  friend void QILsetConsole(std::istream* in, std::ostream* out);
  friend class QILMachine;
  bool console_ = false;                             // $stdin/$stdout: never closes the console itself
  std::unique_ptr<std::basic_streambuf<char>> buf_;  // owned file buffer, when a file port
  std::unique_ptr<std::iostream> ownIO_;
};

// A port on a file opened with a standard-I/O mode (r w a, optional +, optional b); null when the
// mode is not one of those or the file does not open.
QILport* QILopenFilePort(const std::string& name, const std::string& mode);

// ---- Making and reading values -------------------------------------------------------------

QILsymbol* QILnil();
QILsymbol* QILt();
QILsymbol* QILexitValue();  // the symbol exit: answered by exit/quit; loops and bodies stop on it
QILsymbol* QILsymbolIntern(std::string_view name);
QILstring* QILstringIntern(std::string_view text);
QILstring* QILmakeString(std::string_view text);  // not interned (collectable)
QILcons* QILmakeCons(QILobject* car, QILobject* cdr);
QILfixnum* QILmakeFixnum(int32_t v);
QILflonum* QILmakeFlonum(double v);
QILobject* QILmakeBool(bool b);  // t or nil
QILobject* QILmakeList(std::initializer_list<QILobject*> items);

inline bool QILisNil(const QILobject* v) { return v == nullptr || v == QILnil(); }
inline int QILtypeOf(const QILobject* v) { return v ? v->type() : QIL_SYMBOL; }
inline bool QILconsP(const QILobject* v) { return QILtypeOf(v) == QIL_CONS; }
inline bool QILatomP(const QILobject* v) { return !QILconsP(v); }
inline bool QILstringP(const QILobject* v) { return QILtypeOf(v) == QIL_STRING; }
inline bool QILsymbolP(const QILobject* v) { return QILtypeOf(v) == QIL_SYMBOL; }
inline bool QILnumberP(const QILobject* v) {
  int t = QILtypeOf(v);
  return t == QIL_FIXNUM || t == QIL_FLONUM;
}
QILobject* QILcar(const QILobject* v);            // nil for a non-cons
QILobject* QILcdr(const QILobject* v);            // nil for a non-cons
QILobject* QILarg(const QILobject* args, int n);  // element n (from 0) of a list, nil when shorter
int QILintValue(const QILobject* v);              // fixnum, or flonum truncated toward zero; 0 otherwise
double QILrealValue(const QILobject* v);          // a number as a real; 0 otherwise
// The text of a symbol (its name) or a string; false for any other value.
bool QILtextOf(const QILobject* v, std::string& out);
// Cells of a list (a final non-nil atom counts as one); cycle-safe.
long QILlength(const QILobject* v);
bool QILequal(const QILobject* a, const QILobject* b);  // the equal built-in; cycle-safe
std::string QILprintString(const QILobject* v);         // the printed form; cycle-safe
// Escapes a text for a double-quoted literal: " -> \", newline -> \n, \ -> \\ .
std::string QILquote(std::string_view text);

// ---- The machine ---------------------------------------------------------------------------

// Builds the interpreter and registers the core built-ins; a second call does nothing. The
// main routine then calls the other modules' registrars.
void QILinitBuiltins();
// Throws away every value and builds a fresh interpreter with the core built-ins (tests).
void QILresetMachine();

// Streams. Null means none: output to none is dropped. Defaults: std::cin, std::cout, std::cerr,
// no log. The console streams back the ports $stdin/$stdout, the debugger, trace, readc and
// toplevel; QILsetConsole also makes them the current output and the list reader's input.
void QILsetConsole(std::istream* in, std::ostream* out);
void QILsetOutputStream(std::ostream* out);  // where print/println/QILprint write
std::ostream* QILoutputStream();
void QILsetErrorStream(std::ostream* err);  // "ERROR: ..." lines
std::ostream* QILerrorStream();
void QILsetLogStream(std::ostream* log);  // script log ("QIL.log"); flushed per entry
std::ostream* QILlogStream();
void QILsetVerbose(bool on);

// Writes to the current output stream / error stream (nothing when none). Plain text, no format.
void QILprint(std::string_view text);
void QILprintError(std::string_view text);
void QILlogObject(const QILobject* v);
void QILlogString(std::string_view text);

// ---- Variables -----------------------------------------------------------------------------

QILobject* QILlookupVar(QILsymbol* sym);  // null when unbound
// Assignment: innermost local binding, else the global one (refused for protected globals:
// error text, nil). Answers the value.
QILobject* QILsetGlobal(QILsymbol* sym, QILobject* value);
QILobject* QILsetVar(std::string_view name, QILobject* value);
QILobject* QILsetVarString(std::string_view name, std::string_view text);
QILobject* QILsetVarSymbol(std::string_view name, std::string_view symbolName);
QILobject* QILsetVarFixnum(std::string_view name, int32_t v);
QILobject* QILsetVarFlonum(std::string_view name, float v);

// A scope of local bindings, popped on destruction (also when an exception passes).
class QILscope {
 public:
  QILscope();
  ~QILscope();
  QILscope(const QILscope&) = delete;
  QILscope& operator=(const QILscope&) = delete;
  void bind(QILsymbol* sym, QILobject* value);  // a new local binding in this scope
};

// ---- Errors --------------------------------------------------------------------------------

// The current error text: the one copy of the last message. Plain text is never a format.
void QILsetError(std::string_view text);
// Formatting for the system's own constant messages only.
void QILsetErrorf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void QILclearError();
const char* QILerrorText();  // null when there is no error
// Called with each error text as it is set (null: none). Background runs show every refusal,
// not only the last one left when the script ends.
using QILerrorListener = void (*)(std::string_view text);
void QILsetErrorListener(QILerrorListener listener);
QILerrorListener QILcurrentErrorListener();
// The print name of the function being applied ("TOP" at the top level).
const std::string& QILcurrentFunctionName();

// ---- Evaluation ----------------------------------------------------------------------------

QILobject* QILeval(QILobject* form);
QILobject* QILapply(QILsymbol* fn, QILobject* args);  // args unevaluated
// Parses and evaluates a text (surface syntax). Null ("none") when it does not parse or parses
// to nothing; else the value. The outermost one is logged with its result.
QILobject* QILevalString(std::string_view text);
// Parses and evaluates a whole script; a first byte with the top bit set marks a scrambled one.
void QILloadStream(std::istream& in);
void QILloadFile(FILE* f);  // does not close it
// The file the load built-in is reading (innermost); null outside every load.
const std::string* QILloadingFile();

// Parsing without evaluating: the program form, nil for an empty text, null on a syntax error
// (the error text says where).
QILobject* QILparseString(std::string_view text);
QILobject* QILparseStream(std::istream& in);
// The list syntax of the interactive top level: one form, the symbol eof at the end.
QILobject* QILreadList(std::istream* in);

// Scramble of encrypt/decrypt and the loader (one byte each).
uint8_t QILscrambleByte(uint8_t b);
uint8_t QILunscrambleByte(uint8_t b);

// Keeps a value alive while native code holds it across an evaluation.
class QILroot {
 public:
  explicit QILroot(QILobject* v);
  ~QILroot();
  QILroot(const QILroot&) = delete;
  QILroot& operator=(const QILroot&) = delete;
  void set(QILobject* v);  // replace the rooted value

 private:
  size_t slot_;
};

// ---- Built-ins -----------------------------------------------------------------------------

struct QILbuiltinDef {
  const char* name;
  QILbuiltinFn fn;
  const char* types;
  int minArgs;
  int maxArgs;  // 1024 = unbounded
  int evalArgs;
};
void QILdefBuiltin(std::string_view name, QILbuiltinFn fn, std::string_view types, int minArgs, int maxArgs,
                   int evalArgs);
void QILdefBuiltins(std::span<const QILbuiltinDef> defs);
bool QILisBuiltinName(std::string_view name);

// Gated built-ins, for parts of a program that start on first need (the windows of a run
// without a screen): every built-in defined between QILbeginGatedBuiltins(gate) and
// QILendGatedBuiltins() carries the gate. At the first call of any of them, before its
// arguments are evaluated, the evaluator drops the gate from every built-in that carries it and
// then calls gate(), once: gated built-ins that gate() calls run ungated. Ungated calls pay one
// pointer test. A null gate defines ungated built-ins, so callers
// may pass one only when they want it. The gate belongs to the interpreter: QILresetMachine
// forgets it.
void QILbeginGatedBuiltins(QILgateFn gate);
void QILendGatedBuiltins();
// Drops the gate from one built-in that needs nothing the gate starts (false: no such built-in).
bool QILungateBuiltin(std::string_view name);

// ---- Collector -----------------------------------------------------------------------------

long QILgcCollect();  // bytes freed (estimated); 0 when disabled
void QILgcEnable();
// Caps the work from now on (0: no cap): past `evaluations` form evaluations each further one
// is refused ("Error: evaluation budget spent"), past `allocations` values made each further one
// fails as out of memory. For running untrusted text that may loop (the fuzz targets).
void QILsetBudget(uint64_t evaluations, uint64_t allocations);
void QILgcDisable();
bool QILgcEnabled();
size_t QILliveObjects();  // values the collector holds (tests)
// True in the stress build (SONDRX_QIL_GC_STRESS), which collects at every evaluation safe point:
// garbage never waits for gc(), and scripts that build large structures take quadratic time.
bool QILgcStressBuild();
// A value that holds much storage of its own (a node's arrays) reports it when made, so that
// the collector runs sooner in loops that make many of them.
void QILgcAddDebt(size_t bytes);
