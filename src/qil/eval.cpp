// QIL evaluator: eval/apply, argument checks, texts and scripts, the list reader, debugger, trace.
#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iostream>
#include <new>

#include "qil/internal.h"

namespace {

// How much of the thread's stack nested evaluations may take: half the limit, so the
// built-ins called from the deepest level (sort, print, load) still have room. Frame
// sizes differ between builds (sanitizers make them several times larger), so the
// nesting count alone cannot keep a deep recursion off the guard page.
std::size_t evalStackBudget() {
  // The lambda runs on the first call only, so a later change of the process stack limit is not
  // noticed.
  static const std::size_t budget = [] {
    // With a limit of 8 MiB the budget is 4 MiB. An unlimited stack, or a failed query, is treated
    // as 8 MiB. The clamp keeps the result between 256 KiB and 256 MiB however small or large the
    // limit is.
    constexpr std::size_t kMin = 256 * 1024, kMax = static_cast<std::size_t>(256) << 20;
    struct rlimit rl {};
    std::size_t limit = 8u << 20;
    if (getrlimit(RLIMIT_STACK, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
      limit = static_cast<std::size_t>(rl.rlim_cur);
    return std::clamp(limit / 2, kMin, kMax);
  }();
  return budget;
}

// Depth is measured as the distance from this address to the current frame. Null means that no
// evaluation is running yet.
const char* gEvalStackBase = nullptr;  // a frame address of the outermost evaluation

// Counts one nesting level for as long as it lives. The constructor checks the nesting count, the
// stack used and the evaluation budget, and throws QILabort when one is exceeded; the destructor
// takes the level back, also while an exception unwinds.
struct LevelGuard {
  QILMachine& m;
  const char* savedBase;
  explicit LevelGuard(QILMachine& mm) : m(mm), savedBase(gEvalStackBase) {
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    // At level 0 a new outermost evaluation starts, perhaps from a different stack depth than the
    // last one, so the base is taken afresh. Nested guards keep the base they find.
    if (m.level == 0 || !gEvalStackBase) gEvalStackBase = here;
    // The stack is taken to grow downwards, so a deeper frame has a lower address than the base.
    // The comparison comes before the subtraction because the difference is cast to an unsigned
    // size, where a negative value would look huge.
    const bool tooDeep = m.level >= kQILmaxEvalDepth ||
                         (gEvalStackBase > here && static_cast<std::size_t>(gEvalStackBase - here) > evalStackBudget());
    if (tooDeep) {
      // A constructor that throws never gets its destructor run, so the base must be put back by
      // hand. The level has not been raised yet and needs no correction.
      gEvalStackBase = savedBase;
      throw QILabort("Error: evaluation nested too deeply");
    }
    // An evalLimit of 0 means no budget. With a limit of 3 the fourth evaluation throws, and since
    // the count is not lowered here, later ones throw too until the count or the limit is changed.
    if (m.evalLimit && ++m.evalCount > m.evalLimit) {
      gEvalStackBase = savedBase;
      throw QILabort("Error: evaluation budget spent");
    }
    ++m.level;
  }
  ~LevelGuard() {
    --m.level;
    gEvalStackBase = savedBase;
  }
};

// Names the function whose arguments are being checked, for the error texts. Only the pointer is
// kept, so the string must outlive the guard; QILapply passes the name held by the symbol itself.
struct FunctionNameGuard {
  QILMachine& m;
  const std::string* saved;
  FunctionNameGuard(QILMachine& mm, const std::string* name) : m(mm), saved(mm.currentFunction) {
    m.currentFunction = name;
  }
  ~FunctionNameGuard() { m.currentFunction = saved; }
};

// Restores streams, reader state and scopes when an evaluation boundary is left.
struct StateGuard {
  QILMachine& m;
  std::ostream* out;
  std::istream* input;
  int depth;
  bool scrambled;
  size_t scopes;
  bool debug;
  const std::string* fn;
  bool restoreOut = false;  // set once the boundary silences the output
  explicit StateGuard(QILMachine& mm)
      : m(mm),
        out(mm.out),
        input(mm.input),
        depth(mm.readerDepth),
        scrambled(mm.scrambledInput),
        scopes(mm.scopeStarts.size()),
        debug(mm.debug),
        fn(mm.currentFunction) {}
  // Called from the catch blocks only. It pops the scopes opened since the guard was made, which
  // undoes the bindings of the calls that were cut short, and resets the debug flag. A normal exit
  // skips this, so a change of the debug flag made by the evaluation lasts.
  void unwindScopes() {
    while (m.scopeStarts.size() > scopes) m.popScope();
    m.debug = debug;
    m.currentFunction = fn;
  }
  ~StateGuard() {
    // Without restoreOut the output stream is left as it is, so an evaluation that redirects the
    // output itself keeps its redirection after the boundary.
    if (restoreOut) m.out = out;
    m.input = input;
    m.readerDepth = depth;
    m.scrambledInput = scrambled;
  }
};

// An abandoned evaluation: the current error text, and an "ERROR: " line on the error stream.
void reportAbort(const char* what) {
  // The current error text keeps the "Error: " prefix; only the printed line has it removed, since
  // it gets "ERROR: " in front. For example "Error: evaluation budget spent" prints as "ERROR:
  // evaluation budget spent".
  QILsetError(what);
  std::string_view text = what;
  if (text.substr(0, 7) == "Error: ") text.remove_prefix(7);
  std::string s = "ERROR: " + std::string(text);
  if (s.back() != '\n') s += '\n';
  QILprintError(s);
}

void println(const QILobject* v) {
  std::string s;
  QILprintTo(s, v);
  s += '\n';
  QILprint(s);
}

// Maps one letter of a built-in's argTypes to the kind its argument must have. An unlisted letter
// accepts any type, which is what functionCall relies on when it passes "g".
int kindOf(char letter) {
  switch (letter) {
    case 'd':
      return QIL_DBOBJECT;
    case 'f':
      return QIL_FLONUM;
    case 'i':
    case 'x':
      return QIL_FIXNUM;
    case 'l':
      return QIL_CONS;
    case 'n':
      return QIL_NUMBER;
    case 'p':
      return QIL_PORT;
    case 's':
      return QIL_SYMBOL;
    case 't':
      return QIL_STRING;
    case 'u':
      return QIL_FUNCTION;
    case 'y':
      return QIL_BINARY;
    default:
      return QIL_ANYTYPE;
  }
}

// Two kinds cover more than one type: a number may be a fixnum or a flonum, and a function may be
// user-defined or built in. The others need an exact match.
bool kindAccepts(int kind, int type) {
  switch (kind) {
    case QIL_ANYTYPE:
      return true;
    case QIL_NUMBER:
      return type == QIL_FIXNUM || type == QIL_FLONUM;
    case QIL_FUNCTION:
      return type == QIL_FUNCTION || type == QIL_BINARY;
    default:
      return kind == type;
  }
}

// Evaluates and checks up to count arguments; the list built is kept in roots[slot].
QILobject* checkArgs(QILMachine& m, QILobject* args, std::string_view types, long count, size_t slot, long& checked) {
  QILobject* head = m.nil;
  QILcons* tail = nullptr;
  checked = 0;
  if (types.empty()) return head;
  QILobject* x = args;
  for (long i = 0; i < count; ++i) {
    QILobject* a = QILcar(x);
    x = QILcdr(x);
    // The last letter stands for all further arguments. With types "si" and four arguments the
    // letters used are s, i, i, i.
    char letter = types[static_cast<size_t>(std::min<long>(i, static_cast<long>(types.size()) - 1))];
    QILobject* v = QILeval(a);
    if (!v) v = m.nil;
    int kind = kindOf(letter);
    // A mismatch ends the loop with checked below count, which is how the callers learn of it;
    // arguments after the bad one are not evaluated. A wrong type where a symbol is wanted stops
    // the loop too, but sets no error text.
    if (!kindAccepts(kind, v->type())) {
      if (kind != QIL_SYMBOL)
        QILsetErrorf("Argument %ld of %s should be a %s", i + 1, m.currentFunction->c_str(), QILtypeName(kind));
      break;
    }
    QILcons* cell = QILmakeCons(v, m.nil);
    if (tail)
      tail->cdr = cell;
    else {
      head = cell;
      // Rooting the first cell is enough: later cells hang from it through cdr, so the values
      // already computed stay reachable while the next arguments are evaluated.
      m.roots[slot] = head;
    }
    tail = cell;
    ++checked;
  }
  return head;
}

// Calls a built-in. With evalArgs set the function receives a fresh list of evaluated and
// type-checked arguments, otherwise the unevaluated forms as written, with only their number
// checked. Failed checks yield nil without calling it.
QILobject* builtinCall(QILMachine& m, QILsymbol* h, QILbinary* b, QILobject* args) {
  if (b->gate) [[unlikely]]
    m.passGate(b);
  // A built-in that takes no arguments ignores those given: they are neither evaluated nor
  // counted, and no scope is opened for the call.
  if (b->maxArgs == 0) return b->fn(m.nil);
  QILobject* list = args;
  long n = QILlength(args);
  // Reserves the root entry that checkArgs fills in by index. It is not popped here; QILapply
  // holds a QILrootGuard around the call.
  size_t slot = m.roots.size();
  m.roots.push_back(m.nil);
  if (b->evalArgs) {
    long checked = 0;
    list = checkArgs(m, args, b->argTypes, n, slot, checked);
    if (checked < n) return m.nil;
    n = checked;
  }
  if (n < b->minArgs) {
    QILsetErrorf("Function %s requires %d arguments", m.currentFunction->c_str(), b->minArgs);
    return m.nil;
  }
  if (b->maxArgs < kQILunbounded && n > b->maxArgs) {
    QILsetErrorf("Function %s expect max %d arguments.", m.currentFunction->c_str(), b->maxArgs);
    return m.nil;
  }
  QILscope scope;
  // The function symbol and the argument list must be bound next to each other and in this order,
  // because QILprintStack looks for the arguments in the binding right after the function's.
  m.bind(m.fnSym, h);
  m.bind(m.argListSym, list);
  QILobject* r = b->fn(list);
  return r ? r : m.nil;
}

// Calls a user-defined function: evaluates the arguments, binds the parameters in a new scope and
// runs the body, whose last evaluated form gives the result.
QILobject* functionCall(QILMachine& m, QILsymbol* h, QILfunction* u, QILobject* args) {
  QILobject* list = args;
  size_t slot = m.roots.size();
  m.roots.push_back(m.nil);
  if (u->maxArgs != 0) {
    long n = QILlength(args);
    long checked = 0;
    // Arguments are evaluated before the scope is opened, so a parameter name used in an argument
    // still means the caller's value. In a call (f x) to a function whose parameter is also x, the
    // outer x is read.
    list = checkArgs(m, args, "g", n, slot, checked);
    if (checked < n) return m.nil;
    if (n < u->minArgs) {
      QILsetErrorf("Function %s requires %d arguments", m.currentFunction->c_str(), u->minArgs);
      return m.nil;
    }
    if (n > u->maxArgs) {
      QILsetErrorf("Function %s expects max %d arguments only", m.currentFunction->c_str(), u->maxArgs);
      return m.nil;
    }
  }
  QILscope scope;
  long np = QILlength(u->params);
  QILobject* p = u->params;
  // The parameters are bound to nil before QILdesetq assigns the arguments. If the two lists
  // differ in length QILdesetq reports it and assigns nothing, and the body then runs with nil
  // parameters.
  for (long i = 0; i < np; ++i, p = QILcdr(p))
    if (QILtypeOf(QILcar(p)) == QIL_SYMBOL) m.bind(static_cast<QILsymbol*>(QILcar(p)), m.nil);
  if (u->maxArgs != 0) QILdesetq(u->params, list);
  m.bind(m.fnSym, h);
  m.bind(m.argListSym, list);
  QILobject* result = m.nil;
  long nb = QILlength(u->body);
  QILobject* f = u->body;
  QILroot at(f);  // the cell walked: a body may cut its own list and collect
  for (long i = 0; i < nb && QILconsP(f); ++i, f = QILcdr(f)) {
    at.set(f);
    QILobject* form = QILcar(f);
    // A nil form ends the body early, and so does a form that yields the exit value, which is
    // passed on as the result so that enclosing bodies and loops stop as well.
    if (form == m.nil) break;
    result = QILeval(form);
    if (result == m.exitSym) break;
  }
  return result;
}

// ---- Debugger ------------------------------------------------------------------------------

bool readConsoleLine(QILMachine& m, std::string& line) {
  line.clear();
  if (!m.consoleIn) return false;
  if (!std::getline(*m.consoleIn, line)) return false;
  return true;
}

// Declared ahead because the calls form a circle: the debugger can start this loop, whose
// evaluations can come back to the debugger.
void toplevelLoop();

// Shows the form about to be evaluated and waits for an answer. Printing the stack or leaving the
// nested toplevel asks again about the same form; an empty line, or one starting with another
// letter, continues with the debugger still on.
void debuggerPrompt(QILMachine& m, QILobject* f) {
  for (;;) {
    std::string s = "DEBUG: ";
    QILprintTo(s, f);
    s += "     ->(x,s,e, or <cr>)  ";
    QILprint(s);
    if (m.out) m.out->flush();
    std::string line;
    if (!readConsoleLine(m, line)) {
      m.debug = false;  // no one is there to answer: stop asking
      return;
    }
    char c = line.empty() ? '\0' : line[0];
    if (c == 'e') {
      m.debug = false;
      QILprint("DEBUG: Resetting debug to false and cont....\n");
      return;
    }
    if (c == 's') {
      QILprintStack();
      continue;
    }
    if (c == 'x') {
      std::string savedPrompt = m.prompt;
      m.prompt = "D>";
      // Debugging is off during the nested loop, otherwise each form typed there would raise this
      // prompt again.
      m.debug = false;
      QILprint("DEBUG: Exec. toplevel, type (exit) to quit toplevel...\n");
      toplevelLoop();
      m.prompt = savedPrompt;
      m.debug = true;
      continue;
    }
    return;
  }
}

// Evaluates one form by its type: a symbol gives its value, a list is a call, and numbers, strings
// and objects give themselves. Language errors found here are reported and yield nil; only an
// abort leaves by exception.
QILobject* evalForm(QILMachine& m, QILobject* f) {
  if (m.debug) debuggerPrompt(m, f);
  // Must be read before a LevelGuard raises the level. It decides whether the form is logged, so
  // nested forms do not fill the log.
  bool outermost = m.level == 0;
  int type = f->type();
  QILobject* result;
  if (type == QIL_SYMBOL) {
    LevelGuard lg(m);
    if (outermost) QILlogObject(f);
    auto* s = static_cast<QILsymbol*>(f);
    result = s->value();
    if (!result) {
      QILsetErrorf("Error: symbol %s unbound\n", s->name().c_str());
      result = m.nil;
    }
  } else if (type == QIL_CONS) {
    auto* c = static_cast<QILcons*>(f);
    QILobject* h = c->car;
    bool traced = false;
    bool savedDebug = m.debug;
    // A traced symbol turns the debugger on for this call, so the forms evaluated inside it prompt
    // too. The flag is put back at the exit line; if the call throws instead, unwindScopes resets
    // it at the boundary.
    if (QILtypeOf(h) == QIL_SYMBOL && h->isTraced()) {
      traced = true;
      m.debug = true;
      std::string s = "TRACE: <ENTER> ";
      QILprintTo(s, f);
      s += '\n';
      QILprint(s);
    }
    QILrootGuard rg;
    // The form has to be rooted before the collection below, since a form just read may be
    // reachable from nowhere else.
    rg.push(f);
    {
      LevelGuard lg(m);
      if (outermost) {
        QILlogObject(f);
        m.maybeCollectOutermost();
      } else {
        m.maybeCollect();
      }
      if (QILtypeOf(h) != QIL_SYMBOL) {
        std::string s = "ERROR: First argument of a list should be a symbol instead of a ";
        s += QILtypeName(QILtypeOf(h));
        s += '\n';
        QILprintError(s);
        result = m.nil;
      } else {
        auto* hs = static_cast<QILsymbol*>(h);
        int ft = QILtypeOf(hs->function());
        if (hs->function() && (ft == QIL_BINARY || ft == QIL_FUNCTION)) {
          result = QILapply(hs, c->cdr);
        } else {
          QILprintError("ERROR: " + hs->name() + " is not a function/binary\n");
          result = m.nil;
        }
      }
    }
    if (traced) {
      m.debug = savedDebug;
      std::string s = "TRACE: <EXIT> ";
      QILprintTo(s, h);
      s += ' ';
      QILprintTo(s, result);
      s += '\n';
      QILprint(s);
    }
  } else if (type == QIL_FIXNUM || type == QIL_FLONUM || type == QIL_STRING || type == QIL_OBJECT) {
    // A constant needs no level of its own; the guard is taken only for an outermost one, which is
    // logged and counts against the budget.
    if (outermost) {
      LevelGuard lg(m);
      QILlogObject(f);
    }
    result = f;
  } else {
    QILprintError(std::string("ERROR: Don't know how to evaluate ") + QILtypeName(type) + "\n");
    result = m.nil;
  }
  if (m.debug) println(result);
  return result;
}

// ---- List reader ---------------------------------------------------------------------------

struct Reader {
  QILMachine& m;
  // The line buffer and position belong to the machine, not to the reader, so the rest of a line
  // holding several forms is still there for the next QILreadList call.
  std::string& buf;
  size_t& pos;
  bool fromStream;
  static constexpr int kEnd = 1;

  explicit Reader(QILMachine& mm) : m(mm), buf(mm.readerBuf), pos(mm.readerPos), fromStream(mm.input != nullptr) {
    if (m.readerSource != m.input) {  // the rest of a line belongs to the stream it came from
      buf.clear();
      pos = 0;
      m.readerSource = m.input;
    }
  }

  bool readLine() {
    if (!m.input) return false;
    if (!m.prompt.empty() && m.out) {
      std::string p;
      // Inside open lists the prompt is preceded by their number: with two lists open and the
      // prompt "D>" it shows "2D>".
      if (m.readerDepth > 0) p = std::to_string(m.readerDepth);
      p += m.prompt;
      QILprint(p);
      m.out->flush();
    }
    std::streambuf* sb = m.input->rdbuf();
    if (!sb) return false;
    // At the end the last line stays in the buffer, for the messages that show it.
    std::string line;
    for (;;) {
      int c = sb->sbumpc();
      if (c == EOF) break;
      auto b = static_cast<uint8_t>(c);
      // In a scrambled stream the first byte is a plain character with the top bit set, for
      // instance '(' (0x28) stored as 0xA8, and the rest are rotated. The newline test comes after
      // decoding for that reason.
      if (m.scrambledInput) {
        if (m.atStreamStart)
          b = static_cast<uint8_t>(b & 0x7f);
        else
          b = QILunscrambleByte(b);
      }
      m.atStreamStart = false;
      line += static_cast<char>(b);
      if (b == '\n') break;
    }
    if (line.empty()) return false;
    buf.swap(line);
    pos = 0;
    return true;
  }

  int next() {
    if (pos >= buf.size()) {
      if (!readLine()) return kEnd;
    }
    return static_cast<uint8_t>(buf[pos++]);
  }
  // Only the current line can be stepped back in. One step after a successful next() always works,
  // because next() has just advanced the position; a second one may fail if next() had to fetch a
  // new line.
  void unget() {
    if (pos == 0) throw QILabort("QILungetC: cannot ungetC !!");
    --pos;
  }
  int peek() {
    int c = next();
    if (c != kEnd) unget();
    return c;
  }
  static bool blank(int c) { return c == ' ' || (c >= 9 && c <= 13); }

  int skipBlanks() {
    for (;;) {
      int c = next();
      if (c == kEnd) return c;
      if (c == ';') {
        while (c != '\n' && c != kEnd) c = next();
        if (c == kEnd) return c;
        continue;
      }
      if (!blank(c)) return c;
    }
  }

  std::string token(int first) {
    std::string t(1, static_cast<char>(first));
    for (;;) {
      int c = next();
      if (c == kEnd) break;
      if (blank(c) || c == '(' || c == ')') {
        unget();
        break;
      }
      t += static_cast<char>(c);
    }
    return t;
  }

  // Tries the notations in turn, each accepted only if it uses up the whole token. "010" is octal
  // and gives 8, while "08" fails as octal and becomes decimal 8. "0xFFFFFFFF" fills all 32 bits
  // and gives -1. "2147483648" is too large for a fixnum and becomes a flonum.
  QILobject* number(const std::string& t) {
    const char* b = t.data();
    const char* e = b + t.size();
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
      uint32_t u = 0;
      auto r = std::from_chars(b + 2, e, u, 16);
      if (r.ec == std::errc() && r.ptr == e) return QILmakeFixnum(static_cast<int32_t>(u));
    }
    if (t.size() > 1 && t[0] == '0') {
      uint32_t u = 0;
      auto r = std::from_chars(b + 1, e, u, 8);
      if (r.ec == std::errc() && r.ptr == e) return QILmakeFixnum(static_cast<int32_t>(u));
    }
    {
      int32_t i = 0;
      auto r = std::from_chars(b, e, i, 10);
      if (r.ec == std::errc() && r.ptr == e) return QILmakeFixnum(i);
    }
    {
      double d = 0;
      auto r = std::from_chars(b, e, d);
      if (r.ec == std::errc() && r.ptr == e) return QILmakeFlonum(d);
      if (r.ec == std::errc::result_out_of_range && r.ptr == e) return QILmakeFlonum(QILliteralReal(t));
    }
    // The length limit of 34 is the two-character prefix and 32 binary digits. "0b101" gets this
    // far because the earlier attempts stop at the b, and gives 5.
    if (t.size() > 2 && t.size() <= 34 && t[0] == '0' && (t[1] == 'b' || t[1] == 'B')) {
      uint32_t u = 0;
      auto r = std::from_chars(b + 2, e, u, 2);
      if (r.ec == std::errc() && r.ptr == e) return QILmakeFixnum(static_cast<int32_t>(u));
    }
    QILsetError("Error in data format: " + t);
    return m.nil;
  }

  QILobject* string() {
    std::string s;
    for (;;) {
      int c = next();
      if (c == kEnd) {
        std::string msg = buf + "\n" + (fromStream ? "Unexpected end of file" : "Unexpected end of string");
        msg += m.readerDepth > 0 ? " with unballenced parenthesis\n" : "\n";
        QILprintError(msg);
        return m.eof;
      }
      if (c == '"') break;
      // A bare line break inside a string is dropped, so a long string can be spread over lines.
      // After a backslash the break is kept, as the escape code below passes unlisted characters
      // through.
      if (c == '\n') continue;
      if (c == '\\') {
        c = next();
        // The next turn of the loop meets the end again and reports it there.
        if (c == kEnd) continue;
        switch (c) {
          case 'b':
            c = '\b';
            break;
          case 'c':
          case 'r':
            c = '\r';
            break;
          case 'f':
            c = '\f';
            break;
          case 'n':
            c = '\n';
            break;
          case 't':
            c = '\t';
            break;
          default:
            break;
        }
      }
      s += static_cast<char>(c);
    }
    return QILstringIntern(s);
  }

  // Reads one form. The eof object means that the input ended or the form was given up, while nil
  // can be a real value. depth counts recursion, quotes included, and bounds the stack used;
  // readerDepth counts open lists only.
  QILobject* form(int depth) {
    if (depth > kQILmaxParseDepth) {
      QILprintError("ERROR: list nested too deeply\n");
      return m.eof;
    }
    int c = skipBlanks();
    if (c == kEnd) return m.eof;
    if (c == '"') return string();
    if (c == '\'') {
      QILobject* x = form(depth + 1);
      if (x == m.eof) return x;
      return QILmakeList({m.quote, x});
    }
    if (c == '(') return list(depth);
    if (c == ')') {
      if (m.readerDepth == 0) {
        QILprintError(buf + "Too many )'s\n");
        return m.nil;
      }
      // The parenthesis is left for the enclosing list to close on. This happens after a quote
      // with nothing behind it: (a ') reads as a list of a and a quoted nil.
      unget();
      return m.nil;
    }
    int n = peek();
    // A sign or point starts a number only when a digit follows, so "-5" is a number and "-" alone
    // is a symbol.
    if (std::isdigit(c) || ((c == '-' || c == '.') && n != kEnd && std::isdigit(n))) return number(token(c));
    return QILsymbolIntern(token(c));
  }

  // Reads up to the closing parenthesis, the opening one being already consumed. An unclosed list
  // is reported and becomes nil, not eof, so each enclosing list goes on, meets the end itself and
  // reports it too.
  QILobject* list(int depth) {
    ++m.readerDepth;
    QILobject* head = m.nil;
    QILcons* tail = nullptr;
    QILobject* result = nullptr;
    for (;;) {
      int c = skipBlanks();
      if (c == kEnd) {
        QILprintError("xxxxxxxx---> list does not closed with )\n");
        result = m.nil;
        break;
      }
      if (c == ')') {
        result = head;
        break;
      }
      // A point marks a dotted tail only after a first element and before a blank or the end: (a .
      // b) puts b into the cdr, while (a .5) is a list of two elements. Exactly one form may
      // follow the point.
      if (c == '.' && tail) {
        int n = peek();
        if (n == kEnd || blank(n)) {
          QILobject* d = form(depth + 1);
          tail->cdr = d == m.eof ? m.nil : d;
          int close = skipBlanks();
          if (close != ')') {
            if (close != kEnd) unget();
            QILprintError("xxxxxxxx---> list does not closed with )\n");
            result = m.nil;
          } else {
            result = head;
          }
          break;
        }
      }
      unget();
      QILobject* x = form(depth + 1);
      if (x == m.eof) {
        QILprintError("xxxxxxxx---> list does not closed with )\n");
        result = m.nil;
        break;
      }
      QILcons* cell = QILmakeCons(x, m.nil);
      if (tail)
        tail->cdr = cell;
      else
        head = cell;
      tail = cell;
    }
    --m.readerDepth;
    return result;
  }
};

void toplevelLoop() {
  QILMachine& m = QILmachine();
  for (;;) {
    QILobject* f = QILreadList(nullptr);
    if (f == m.eof) break;
    QILroot r(f);
    QILobject* v = QILeval(f);
    println(v);
    if (v == m.exitSym) break;
  }
}

// Feeds the parser decoded bytes, by the same rule as Reader::readLine: the first byte of a
// scrambled stream loses its top bit, the others are unscrambled.
class StreamSource : public QILcharSource {
 public:
  StreamSource(std::istream& in, bool scrambled) : sb_(in.rdbuf()), scrambled_(scrambled) {}
  int get() override {
    if (!sb_) return -1;
    int c = sb_->sbumpc();
    if (c == EOF) return -1;
    auto b = static_cast<uint8_t>(c);
    if (scrambled_) b = first_ ? static_cast<uint8_t>(b & 0x7f) : QILunscrambleByte(b);
    first_ = false;
    return b;
  }

 private:
  std::streambuf* sb_;
  bool scrambled_;
  bool first_ = true;
};

}  // namespace

// ---- Public evaluator ----------------------------------------------------------------------

bool QILtruthy(const QILobject* v) {
  if (QILisNil(v)) return false;
  int t = v->type();
  if (t == QIL_FIXNUM) return static_cast<const QILfixnum*>(v)->value != 0;
  if (t == QIL_FLONUM) return static_cast<const QILflonum*>(v)->value != 0.0;
  return true;
}

bool QILisMarker(const QILobject* v, QILsymbol* which) { return QILconsP(v) && QILcar(v) == which; }

QILobject* QILdesetq(QILobject* syms, QILobject* values) {
  QILMachine& m = QILmachine();
  long n = QILlength(syms);
  if (n != QILlength(values)) {
    QILprintError("desetq: arguments must have the same length\n");
    return m.nil;
  }
  // All names are checked before the first assignment, so a bad list leaves every variable
  // unchanged.
  QILobject* s = syms;
  for (long i = 0; i < n; ++i, s = QILcdr(s))
    if (QILtypeOf(QILcar(s)) != QIL_SYMBOL) {
      QILprintError("desetq: only symbols are allowed in the fisrt list\n");
      return m.nil;
    }
  s = syms;
  QILobject* v = values;
  for (long i = 0; i < n; ++i, s = QILcdr(s), v = QILcdr(v))
    QILsetGlobal(static_cast<QILsymbol*>(QILcar(s)), QILcar(v));
  return values;
}

void QILprintStack() {
  QILMachine& m = QILmachine();
  // Walks from the newest binding to the oldest, so the innermost call is printed first. The inner
  // loop looks at one binding only, the one right after the function's.
  for (size_t i = m.bindings.size(); i-- > 0;) {
    if (m.bindings[i].sym != m.fnSym) continue;
    std::string s = "(";
    QILprintTo(s, m.bindingValue(i));
    s += ' ';
    QILobject* args = m.nil;
    for (size_t j = i + 1; j < m.bindings.size() && j < i + 2; ++j)
      if (m.bindings[j].sym == m.argListSym) args = m.bindingValue(j);
    QILprintTo(s, args);
    s += ")\n";
    QILprint(s);
  }
}

QILobject* QILeval(QILobject* f) {
  QILMachine& m = QILmachine();
  if (!f) return m.nil;
  // A nested evaluation sets up no boundary: an abort passes through it to the outermost one,
  // which drops the whole evaluation and answers nil.
  if (m.level != 0) return evalForm(m, f);
  // outermost: the evaluation boundary
  StateGuard sg(m);
  QILrootGuard rg;
  try {
    return evalForm(m, f);
  } catch (const QILabort& e) {
    sg.unwindScopes();
    reportAbort(e.what());
  } catch (const std::bad_alloc&) {
    sg.unwindScopes();
    reportAbort("Out of memory !!");
  } catch (const std::exception& e) {  // a built-in of another library failed
    sg.unwindScopes();
    reportAbort(e.what());
  }
  return m.nil;
}

QILobject* QILapply(QILsymbol* h, QILobject* args) {
  QILMachine& m = QILmachine();
  FunctionNameGuard fg(m, &h->name());
  QILobject* fn = h->function();
  QILrootGuard rg;
  // The function is kept alive for the whole call, since its own body may redefine or clear the
  // symbol that refers to it.
  rg.push(fn);
  switch (QILtypeOf(fn)) {
    case QIL_BINARY:
      if (fn) return builtinCall(m, h, static_cast<QILbinary*>(fn), args);
      break;
    case QIL_FUNCTION:
      return functionCall(m, h, static_cast<QILfunction*>(fn), args);
    default:
      break;
  }
  QILprintError("ERROR: " + h->name() + " is not a function/binary\n");
  return m.nil;
}

// Evaluates the one form parsed from the text. The answer is null when the text yields no form or
// just nil, and nil when the evaluation was abandoned, so callers have to expect both.
QILobject* QILevalString(std::string_view text) {
  QILMachine& m = QILmachine();
  bool outermost = m.level == 0;
  if (outermost) {
    QILlogString(text);
    m.maybeCollectOutermost();
  }
  StateGuard sg(m);
  QILrootGuard rg;
  QILobject* result = nullptr;
  try {
    // Raising the level here makes the QILeval below a nested one: the form is not logged again
    // after its text, and its aborts arrive at the catch blocks of this function.
    LevelGuard lg(m);
    m.input = nullptr;
    if (!m.verbose) {
      sg.restoreOut = true;
      m.out = nullptr;
    }
    m.readerDepth = 0;
    QILobject* form = QILparseString(text);
    if (form && form != m.nil && form != m.eof) {
      rg.push(form);
      result = QILeval(form);
    }
  } catch (const QILabort& e) {
    sg.unwindScopes();
    reportAbort(e.what());
    result = m.nil;
  } catch (const std::bad_alloc&) {
    sg.unwindScopes();
    reportAbort("Out of memory !!");
    result = m.nil;
  } catch (const std::exception& e) {  // a built-in of another library failed
    sg.unwindScopes();
    reportAbort(e.what());
    result = m.nil;
  }
  if (outermost && m.log && result) QILlogObject(result);
  return result;
}

namespace {

// One top-level statement of a script under its own boundary: a built-in that throws, the
// depth guard or a failed allocation ends this statement only, and the script goes on.
QILobject* evalStatement(QILMachine& m, QILobject* f) {
  StateGuard sg(m);
  try {
    return QILeval(f);
  } catch (const QILabort& e) {
    sg.unwindScopes();
    reportAbort(e.what());
  } catch (const std::bad_alloc&) {
    sg.unwindScopes();
    reportAbort("Out of memory !!");
  } catch (const std::exception& e) {  // a built-in of another library failed
    sg.unwindScopes();
    reportAbort(e.what());
  }
  return m.nil;
}

// The program form of a script: an outermost one is logged whole (and may collect) as if it
// were evaluated as one form, then its statements run one by one.
void runProgram(QILMachine& m, QILobject* form, bool several) {
  // A single statement is evaluated at the current level, so at level 0 QILeval itself logs it and
  // may collect.
  if (!several) {
    evalStatement(m, form);
    return;
  }
  if (m.level == 0) {
    QILlogObject(form);
    m.maybeCollectOutermost();
  }
  // With the level raised the statements are no longer outermost, so they are not logged one by
  // one after the whole program was.
  LevelGuard lg(m);
  // a script is one program: a statement whose value is the exit value (exit, quit) ends it
  for (QILobject* s = QILcdr(form); QILconsP(s); s = QILcdr(s))
    if (evalStatement(m, QILcar(s)) == m.exitSym) break;
}

}  // namespace

void QILloadStream(std::istream& in) {
  QILMachine& m = QILmachine();
  StateGuard sg(m);
  QILrootGuard rg;
  try {
    m.readerDepth = 0;
    m.input = &in;
    std::streambuf* sb = in.rdbuf();
    int first = sb ? sb->sgetc() : EOF;
    bool scrambled = false;
    if (first != EOF && (first & 0x80)) {
      // a UTF-8 byte-order mark is not a scrambled script: no scrambled text starts with it
      if (static_cast<uint8_t>(first) == 0xEF) {
        // Looking at the second and third byte means consuming the ones before. If the mark turns
        // out incomplete they are put back, so that decoding starts at the first byte again.
        sb->sbumpc();
        if (sb->sgetc() == 0xBB) {
          sb->sbumpc();
          if (sb->sgetc() == 0xBF)
            sb->sbumpc();
          else
            sb->sungetc(), sb->sungetc(), scrambled = true;
        } else {
          sb->sungetc();
          scrambled = true;
        }
      } else {
        scrambled = true;
      }
    }
    m.scrambledInput = scrambled;
    m.atStreamStart = scrambled;
    if (scrambled && !m.verbose) {
      sg.restoreOut = true;
      m.out = nullptr;
    }
    StreamSource src(in, scrambled);
    bool several = false;
    QILobject* form = QILparseSource(src, &several);
    if (form && form != m.nil && form != m.eof) {
      // Rooting the program form keeps the statements still to run alive through collections
      // caused by earlier ones.
      rg.push(form);
      runProgram(m, form, several);
    }
  } catch (const QILabort& e) {
    sg.unwindScopes();
    reportAbort(e.what());
  } catch (const std::bad_alloc&) {
    sg.unwindScopes();
    reportAbort("Out of memory !!");
  } catch (const std::exception& e) {  // a built-in of another library failed
    sg.unwindScopes();
    reportAbort(e.what());
  }
  // Leftover text is matched to its stream by address alone, and a later stream may get the same
  // address, as the local one in QILloadFile can. Clearing the buffer keeps old text from being
  // read as part of it.
  m.readerBuf.clear();
  m.readerPos = 0;
}

namespace {
// A read-only streambuf over a C stream, for QILloadFile.
class FileBuf : public std::streambuf {
 public:
  // The C stream is borrowed: neither this class nor QILloadFile closes it.
  explicit FileBuf(FILE* f) : f_(f) {}

 protected:
  int_type underflow() override {
    if (!f_) return traits_type::eof();
    size_t n = fread(buf_, 1, sizeof buf_, f_);
    if (n == 0) return traits_type::eof();
    setg(buf_, buf_, buf_ + n);
    return traits_type::to_int_type(buf_[0]);
  }

 private:
  FILE* f_;
  char buf_[8192];
};
}  // namespace

void QILloadFile(FILE* f) {
  FileBuf fb(f);
  std::istream in(&fb);
  QILloadStream(in);
}

QILobject* QILreadList(std::istream* in) {
  QILMachine& m = QILmachine();
  std::istream* saved = m.input;
  // The input has to be switched before the Reader is made, because its constructor compares the
  // machine's input with the source of the buffered text. A null argument reads on from the
  // current input.
  if (in) m.input = in;
  Reader r(m);
  QILobject* f;
  try {
    f = r.form(0);
  } catch (...) {
    m.input = saved;
    throw;
  }
  m.input = saved;
  return f;
}

void QILtoplevel() { toplevelLoop(); }

// Rotates the bits left, and QILunscrambleByte rotates them right by the same amount, so each
// undoes the other. With a rotation of 1, for example, 0x81 would become 0x03 and return to 0x81.
// The cast drops the bits that the shift moves above the byte.
uint8_t QILscrambleByte(uint8_t b) {
  return static_cast<uint8_t>((b << kQILscrambleRotation) | (b >> (8 - kQILscrambleRotation)));
}
uint8_t QILunscrambleByte(uint8_t b) {
  return static_cast<uint8_t>((b >> kQILscrambleRotation) | (b << (8 - kQILscrambleRotation)));
}
