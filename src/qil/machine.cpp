// QIL values, interning, the machine, variables, printing, errors and the collector.
#include <charconv>
#include <cstdarg>
#include <fstream>
#include <iostream>
#include <new>
#include <unordered_set>

#include "qil/internal.h"

namespace {

// Holds the runtime core of QIL around a single machine object: values and their printing,
// interned names, variable bindings, streams, error state, built-in registration and the
// collector. Values are entered in one table as they are made, and a mark-and-sweep pass over it
// frees those that neither a root nor a keep flag holds. A variable's current value sits in its
// symbol, while a stack of saved values lets a scope restore what it shadowed. Teardown clears the
// global machine pointer before deleting the values, and destructors test that pointer before they
// touch the machine.
std::unique_ptr<QILMachine> gOwner;
#define gMachine gQILmachine

// Indexed by type code, so the order of the names has to follow the codes.
const char* const kTypeNames[17] = {"symbol", "cons",     "binary",    "fixnum",   "flonum",    "string",
                                    "port",   "vector",   "QILobject", "other",    "t",         "nil",
                                    "number", "any type", "function",  "dbObject", "slipObject"};

// Caps that keep one printed value (which also goes to the log) finite.
constexpr int kPrintMaxDepth = 1000;
// 16 * 2^20 = 16,777,216 characters. It is tested between values, so one long string can still run
// past it.
constexpr size_t kPrintMaxChars = static_cast<size_t>(16) << 20;

// Prints one value with three guards against endless output: the path catches cycles through car,
// a tortoise catches cycles through cdr, and the depth and size caps stop the rest.
struct Printer {
  std::string& out;
  // Heads of the lists open at this moment, outermost first. A cycle back into the middle of a
  // list is caught one turn later, when that cell has become a head itself.
  std::vector<const QILobject*> path;
  bool full = false;

  // Once full is set it stays set, so the dots are added a single time and each open level just
  // closes its parenthesis on the way out.
  bool budget() {
    if (out.size() > kPrintMaxChars) {
      if (!full) out += "...";
      full = true;
    }
    return !full;
  }

  void value(const QILobject* v, int depth) {
    if (!budget()) return;
    if (!v) {
      out += "nil";
      return;
    }
    if (v->type() != QIL_CONS) {
      v->print(out);
      return;
    }
    // Only lists still being printed count as a cycle; one that is merely shared by two places is
    // printed in full at both, because its head leaves the path when it is done.
    for (const QILobject* a : path)
      if (a == v) {
        out += "...";
        return;
      }
    if (depth > kPrintMaxDepth) {
      out += "...";
      return;
    }
    path.push_back(v);
    out += '(';
    const QILobject* x = v;
    // Brent's cycle search: the tortoise jumps to the current cell after 1, 2, 4... further steps.
    // For two cells a and b linked in a ring it moves to b after the first step, and the output is
    // (a b a ...).
    const QILobject* tortoise = v;
    long steps = 0, power = 1;
    bool first = true;
    while (x && x->type() == QIL_CONS) {
      if (!first) out += ' ';
      first = false;
      auto* c = static_cast<const QILcons*>(x);
      value(c->car, depth + 1);
      if (!budget()) break;
      x = c->cdr;
      if (x == tortoise) {  // a cyclic cdr chain
        out += " ...";
        x = nullptr;
        break;
      }
      if (++steps == power) {
        tortoise = x;
        power *= 2;
        steps = 0;
      }
    }
    // A tail other than nil is a dotted pair, as in (1 . 2). After a cycle x is null, and after
    // the size cap x may still be a cell, which the test of full keeps from being printed as a
    // tail.
    if (x && !QILisNil(x) && !full) {
      out += " . ";
      value(x, depth + 1);
    }
    out += ')';
    path.pop_back();
  }
};

// Feeds the byte count that collect() answers. It is an estimate: kinds without a case of their
// own count as 32 bytes.
size_t approxSize(const QILobject* o) {
  switch (o->type()) {
    case QIL_CONS:
      return sizeof(QILcons);
    case QIL_FIXNUM:
      return sizeof(QILfixnum);
    case QIL_FLONUM:
      return sizeof(QILflonum);
    case QIL_STRING:
      return sizeof(QILstring) + static_cast<const QILstring*>(o)->text.capacity();
    case QIL_FUNCTION:
      return sizeof(QILfunction);
    case QIL_PORT:
      return sizeof(QILport);
    case QIL_BINARY:
      return sizeof(QILbinary);
    default:
      return 32;
  }
}

}  // namespace

const char* QILtypeName(int code) { return code >= 0 && code <= 16 ? kTypeNames[code] : "other"; }

// ---- Values --------------------------------------------------------------------------------

void QILmarker::mark(const QILobject* v) {
  // The mark is set before the push, so a value enters the stack at most once per collection and
  // cyclic data comes to an end. Using a stack instead of recursion lets long lists be traced
  // without deep C++ calls.
  auto* o = const_cast<QILobject*>(v);
  if (!o || o->mark_) return;
  o->mark_ = 1;
  stack_->push_back(o);
}

QILobject::QILobject() = default;

// The flag alone keeps the value through a sweep; the list is needed so that what the value refers
// to gets traced too. type_ must already be set here, which intern() and QILregisterObject() see
// to.
void QILobject::setPermanent() {
  if (flags_ & PERMANENT) return;
  flags_ |= PERMANENT;
  // symbols are roots anyway; other permanent values are remembered as roots
  if (gMachine && type_ != QIL_SYMBOL) gMachine->permanents.push_back(this);
}
QILobject::~QILobject() = default;
void QILobject::print(std::string& out) const { out += QILtypeName(typeCode()); }
// QILequal() tests identity before it asks, so a type that keeps this answer is equal only to
// itself.
bool QILobject::equalTo(const QILobject*) const { return false; }
void QILobject::gcTraverse(QILmarker&) const {}

void QILsymbol::gcTraverse(QILmarker& m) const {
  m.mark(function_);
  m.mark(value_);
}

// No endless loop: the printer walks cons cells itself and calls print() only for other types.
void QILcons::print(std::string& out) const { QILprintTo(out, this); }
// QILequal() likewise takes cons cells apart itself and never comes back here.
bool QILcons::equalTo(const QILobject* other) const { return QILequal(this, other); }
void QILcons::gcTraverse(QILmarker& m) const {
  m.mark(car);
  m.mark(cdr);
}

void QILfunction::print(std::string& out) const {
  QILprintTo(out, params);
  QILprintTo(out, body);
}
void QILfunction::gcTraverse(QILmarker& m) const {
  m.mark(body);
  m.mark(params);
}

void QILfixnum::print(std::string& out) const { out += std::to_string(value); }
// The cast relies on the caller having compared the types first, as QILequal() does.
bool QILfixnum::equalTo(const QILobject* o) const { return static_cast<const QILfixnum*>(o)->value == value; }

void QILflonum::print(std::string& out) const {
  // Room for the longest fixed form of a double: a sign, 309 digits, the point and 6 decimals make
  // 317 characters.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
  if (r.ec == std::errc())
    out.append(buf, r.ptr);
  else
    out += "nan";
}
// Two separate NaN values are unequal, yet one NaN object equals itself through the identity test
// in QILequal().
bool QILflonum::equalTo(const QILobject* o) const { return static_cast<const QILflonum*>(o)->value == value; }

// The text goes out as it is, without escapes; QILquote() makes the escaped form.
void QILstring::print(std::string& out) const {
  out += '"';
  out += text;
  out += '"';
}
bool QILstring::equalTo(const QILobject* o) const { return static_cast<const QILstring*>(o)->text == text; }

void QILport::print(std::string& out) const {
  out += '%';
  out += name;
}

// Answers false when a flush or the closing of an output file failed. A console port is only
// detached, since its streams are not its own. A second call finds nothing left to flush or close
// and answers true.
bool QILport::close() {
  bool ok = true;
  if (out) {
    out->flush();
    ok = !out->bad();
  }
  // Must come before the stream is destroyed, or the machine's log and output pointers would be
  // left dangling. During teardown the machine pointer is already null and the step is skipped.
  if (!console_ && gMachine) gMachine->closeAliases(out);
  if (!console_) {
    if (ownIO_) {
      ownIO_->flush();
      ok = ok && !ownIO_->bad();
    }
    // Closed by hand because the buffer's destructor would swallow a failure. The result counts
    // only if the port could write, so out has to be still set here.
    if (buf_ && !static_cast<std::filebuf*>(buf_.get())->close() && out) ok = false;
    // The stream uses the buffer, so it goes first.
    ownIO_.reset();
    buf_.reset();
  }
  if (isOpen()) name = "*CLOSED*";
  in = nullptr;
  out = nullptr;
  return ok;
}

// A port that nothing refers to any more therefore has its file closed when the collector frees
// it.
QILport::~QILport() { close(); }

// Answers null for a bad mode or a file that does not open. "r+b" and "rb+" mean the same; "rbb"
// is refused for the repeated letter and "rw" for the unknown one.
QILport* QILopenFilePort(const std::string& name, const std::string& mode) {
  // r w a, then an optional + and b in either order
  if (mode.empty() || mode.size() > 3 || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) return nullptr;
  bool plus = false, bin = false;
  for (size_t i = 1; i < mode.size(); ++i) {
    if (mode[i] == '+' && !plus)
      plus = true;
    else if (mode[i] == 'b' && !bin)
      bin = true;
    else
      return nullptr;
  }
  std::ios::openmode om{};
  switch (mode[0]) {
    case 'r':
      // Opening for both directions without trunc needs an existing file; "w+" below adds trunc,
      // which creates or empties it.
      om = plus ? std::ios::in | std::ios::out : std::ios::in;
      break;
    case 'w':
      om = plus ? std::ios::in | std::ios::out | std::ios::trunc : std::ios::out | std::ios::trunc;
      break;
    default:
      om = plus ? std::ios::in | std::ios::out | std::ios::app : std::ios::out | std::ios::app;
      break;
  }
  if (bin) om |= std::ios::binary;
  // Opened before the port is made, so a failure leaves no half-built port in the value table.
  auto buf = std::make_unique<std::filebuf>();
  if (!buf->open(name, om)) return nullptr;
  QILport* p = QILnew<QILport>();
  p->name = name;
  p->mode = mode;
  // The stream takes the plain pointer before the buffer is moved into the port; moving a
  // unique_ptr does not change the address.
  p->ownIO_ = std::make_unique<std::iostream>(buf.get());
  p->buf_ = std::move(buf);
  // With "+" both sides are the same stream object.
  if (om & std::ios::in) p->in = p->ownIO_.get();
  if (om & std::ios::out) p->out = p->ownIO_.get();
  return p;
}

// ---- Machine -------------------------------------------------------------------------------

QILMachine::QILMachine()
    : consoleIn(&std::cin), consoleOut(&std::cout), out(&std::cout), err(&std::cerr), input(&std::cin) {
  // Set before the ports are made: setPermanent() records them through this pointer, and gOwner is
  // not assigned until the constructor has returned.
  gMachine = this;
  // Makes a name that is never collected and that QILsetGlobal() will not change globally once it
  // has a value.
  auto known = [&](const char* n) {
    QILsymbol* s = intern(n);
    s->setPermanent();
    s->protectVariable();
    return s;
  };
  nil = known("nil");
  t = known("t");
  exitSym = known("exit");
  unbound = known("unbound");
  quote = known("quote");
  lambda = known("lambda");
  function = known("function");
  returnSym = known("return");
  gotoSym = known("goto");
  eof = known("eof");
  // held by the machine between calls, so never collected
  fnSym = intern("___function");
  fnSym->setPermanent();
  argListSym = intern("___argList");
  argListSym->setPermanent();
  doSymList = intern("___do_symList");
  doSymList->setPermanent();
  // nil and t hold themselves as values, so looking either up gives the constant.
  nil->value_ = nil;
  t->value_ = t;
  currentFunction = &topName;

  piport = QILnew<QILport>();
  piport->name = "$stdin";
  piport->mode = "r";
  piport->console_ = true;
  piport->in = consoleIn;
  piport->setPermanent();
  poport = QILnew<QILport>();
  poport->name = "$stdout";
  poport->mode = "w";
  poport->console_ = true;
  poport->out = consoleOut;
  poport->setPermanent();
  QILsymbol* pi = intern("piport");
  pi->value_ = piport;
  pi->protectVariable();
  QILsymbol* po = intern("poport");
  po->value_ = poport;
  po->protectVariable();
}

QILMachine::~QILMachine() {
  // Cleared first, so that a port closed by the deletes below does not reach back into the dying
  // machine.
  gMachine = nullptr;
  // Newest first, as the collector frees.
  while (!all.empty()) {
    QILobject* o = all.back();
    all.pop_back();
    delete o;
  }
}

QILMachine* gQILmachine = nullptr;  // null while the machine is being torn down

// ---- Storage -------------------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
#define QIL_NO_POOL 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QIL_NO_POOL 1
#endif
#endif

#ifndef QIL_NO_POOL
namespace {
// Free chains per size class of 16 bytes, filled from blocks of 256 values. Sanitizer builds
// use the heap directly so that a value used after it was collected is caught.
constexpr size_t kPoolGranule = 16;  // the heap's own alignment
constexpr size_t kPoolMaxSize = 128;
constexpr size_t kPoolBlock = 256;
// Laid over the memory of a freed value; even the smallest cell of 16 bytes has room for the
// pointer.
struct FreeCell {
  FreeCell* next;
};
// Indexed by size class: sizes 1 to 16 use entry 1 and 113 to 128 use entry 8. The chains are
// plain globals without a lock.
FreeCell* gFree[kPoolMaxSize / kPoolGranule + 1];
}  // namespace
#endif

// Rounds the size up to a class: 40 bytes give (40 + 15) / 16 = 3, a cell of 48 bytes, cut from a
// block of 48 * 256 = 12,288. Blocks are not handed back to the heap; freed cells return to their
// chain.
void* QILobject::operator new(size_t size) {
#ifndef QIL_NO_POOL
  if (size <= kPoolMaxSize) {
    size_t cls = (size + kPoolGranule - 1) / kPoolGranule;
    if (!gFree[cls]) {
      size_t cell = cls * kPoolGranule;
      auto* block = static_cast<char*>(::operator new(cell* kPoolBlock));
      // Chained from the last cell to the first, so the block is handed out in rising address
      // order.
      for (size_t i = kPoolBlock; i-- > 0;) {
        auto* c = reinterpret_cast<FreeCell*>(block + i * cell);
        c->next = gFree[cls];
        gFree[cls] = c;
      }
    }
    FreeCell* c = gFree[cls];
    gFree[cls] = c->next;
    return c;
  }
#endif
  return ::operator new(size);
}

// The size must be the one operator new was given, otherwise the cell would join the chain of
// another class and be reused at the wrong size.
void QILobject::operator delete(void* p, size_t size) {
#ifndef QIL_NO_POOL
  if (size <= kPoolMaxSize) {
    size_t cls = (size + kPoolGranule - 1) / kPoolGranule;
    auto* c = static_cast<FreeCell*>(p);
    c->next = gFree[cls];
    gFree[cls] = c;
    return;
  }
#endif
  (void)size;
  ::operator delete(p);
}

// Does nothing while a machine exists. The machine has to be there before the register calls,
// which define their names in it.
void QILinitBuiltins() {
  if (gMachine) return;
  gOwner = std::make_unique<QILMachine>();
  QILregisterControlBuiltins();
  QILregisterDataBuiltins();
  QILregisterStringBuiltins();
  QILregisterGcBuiltins();
}

// Every value pointer from before this call is invalid after it. Built-ins registered beyond the
// four groups of QILinitBuiltins() have to be registered again.
void QILresetMachine() {
  gOwner.reset();
  gMachine = nullptr;
  QILinitBuiltins();
}

// Takes ownership of v on every path, including the ones that throw.
void QILregisterObject(QILobject* v) {
  QILMachine& m = QILmachine();
  // Cached here because the virtual typeCode() gives the real type only once the whole object is
  // constructed.
  v->type_ = static_cast<uint8_t>(v->typeCode());
  try {
    m.all.push_back(v);
  } catch (...) {
    delete v;  // nothing else holds it yet
    throw;
  }
  ++m.live;
  ++m.allocSinceGC;
  // registered first, so the collector still owns the value the refusal leaves behind
  if (m.allocLimit && ++m.allocCount > m.allocLimit) throw std::bad_alloc();
}

// Restarts both counts. An allocation limit of zero means none; with a limit of 3, three values
// are made and the fourth throws std::bad_alloc.
void QILsetBudget(uint64_t evaluations, uint64_t allocations) {
  QILMachine& m = QILmachine();
  m.evalLimit = evaluations;
  m.allocLimit = allocations;
  m.evalCount = m.allocCount = 0;
}

QILsymbol* QILMachine::intern(std::string_view name) {
  auto it = symbols.find(name);
  if (it != symbols.end()) return it->second;
  // Symbols do not pass through QILregisterObject(): they count as live, but neither towards the
  // allocation limit nor towards allocSinceGC.
  auto* s = new QILsymbol(std::string(name));
  s->type_ = QIL_SYMBOL;
  all.push_back(s);
  ++live;
  // The key is a view into the symbol's own name, so the entry has to be erased before the symbol
  // is deleted, as collect() does.
  symbols.emplace(std::string_view(s->name_), s);
  symbolList.push_back(s);
  return s;
}

// The sweep keeps interned strings whether marked or not, so each distinct text stays until
// teardown. The key views the string's own text, which therefore must not change.
QILstring* QILMachine::internString(std::string_view text) {
  auto it = strings.find(text);
  if (it != strings.end()) return it->second;
  QILstring* s = QILnew<QILstring>(std::string(text));
  s->interned = true;
  strings.emplace(std::string_view(s->text), s);
  stringList.push_back(s);
  return s;
}

// The symbol always carries the innermost value and the stack the ones it hides. With x at 1,
// binding 2 and then 3 leaves 1 and 2 saved, value_ at 3 and a depth of 2.
void QILMachine::bind(QILsymbol* s, QILobject* v) {
  bindings.push_back({s, s->value_});
  s->value_ = v;
  ++s->localDepth_;
}

void QILMachine::popScope() {
  if (scopeStarts.empty()) return;
  size_t start = scopeStarts.back();
  scopeStarts.pop_back();
  // Undone newest first, so a name bound twice in one scope ends with the value it had before the
  // scope.
  while (bindings.size() > start) {
    Binding& b = bindings.back();
    b.sym->value_ = b.saved;
    --b.sym->localDepth_;
    bindings.pop_back();
  }
}

QILobject* QILMachine::globalValue(QILsymbol* s) const {
  if (s->localDepth_ == 0) return s->value_;
  // The oldest binding of a symbol saved its global value. With x at 1, then bound to 2 and 3, the
  // first match answers 1.
  for (const Binding& b : bindings)
    if (b.sym == s) return b.saved;
  return nullptr;
}

// The value belonging to one binding was saved by the next binding of the same symbol, or is
// current if there is none. With x bound to 2 at index 0 and to 3 at index 1, index 0 answers 2
// and index 1 answers 3.
QILobject* QILMachine::bindingValue(size_t index) const {
  QILsymbol* s = bindings[index].sym;
  for (size_t i = index + 1; i < bindings.size(); ++i)
    if (bindings[i].sym == s) return bindings[i].saved;
  return s->value_;
}

void QILMachine::closeAliases(std::ostream* o) {
  if (!o) return;
  if (log == o) log = nullptr;
  if (out == o) out = nullptr;
}

// Answers the estimated bytes freed, or 0 when collecting is off or memory is too short to start.
// A value held only by a C++ local is not a root; it needs a QILroot to survive.
long QILMachine::collect() {
  if (!gcEnabled) return 0;
  // Room for every value to be garbage, made before anything changes: when memory is short
  // the collection is put off rather than left half done.
  try {
    sweepDead.reserve(all.size());
  } catch (const std::bad_alloc&) {
    return 0;
  }
  std::vector<QILobject*> stack;
  QILmarker m;
  m.stack_ = &stack;
  // A symbol with a value, a function, a local binding or a flag matters by itself; any other
  // lives only while something refers to it (a text built with concat in a loop makes one per
  // pass). Interning its name again makes an equal one, so no script can tell.
  for (QILsymbol* s : symbolList)
    if (s->function_ || s->value_ || s->localDepth_ > 0 || s->flags_) m.mark(s);
  // While a name is shadowed, its outer value may be reachable from the binding stack alone.
  for (const Binding& b : bindings) {
    m.mark(b.sym);
    m.mark(b.saved);
  }
  for (QILobject* r : roots) m.mark(r);
  m.mark(logPort);
  size_t keep = 0;
  // Entries whose flag was cleared, such as a replaced built-in, are dropped here and can then be
  // freed like other values.
  for (QILobject* o : permanents)
    if (o->flags_ & QILobject::PERMANENT) {
      m.mark(o);
      permanents[keep++] = o;
    }
  permanents.resize(keep);
  while (!stack.empty()) {
    QILobject* o = stack.back();
    stack.pop_back();
    o->gcTraverse(m);
  }
  // Symbols nothing reached leave the table before the sweep frees them.
  size_t kept = 0;
  for (QILsymbol* s : symbolList) {
    if (s->mark_) {
      symbolList[kept++] = s;
      continue;
    }
    // Erased while the name still exists, since the table's key points into it.
    symbols.erase(std::string_view(s->name_));
    s->flags_ = 0;
  }
  symbolList.resize(kept);
  // The sweep walks the value table in order and fetches each value a few places ahead: a
  // chain through the values made it wait on memory for every one once they outgrew the cache.
  constexpr size_t kAhead = 16;
  std::vector<QILobject*>& dead = sweepDead;
  dead.clear();
  size_t survivors = 0, n = all.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(all[i + kAhead]);
    QILobject* o = all[i];
    // Survivors move down in place and keep their order of creation, which the newest-first
    // freeing below depends on. Marks are cleared for the next collection.
    if (o->mark_ || o->flags_ || (o->type_ == QIL_STRING && static_cast<QILstring*>(o)->interned)) {
      o->mark_ = 0;
      all[survivors++] = o;
    } else {
      dead.push_back(o);  // room made before the mark: this never allocates
    }
  }
  all.resize(survivors);
  long freed = 0;
  // Deletion starts only after the table has been compacted, so a destructor that runs here never
  // meets a freed entry in it.
  for (size_t i = dead.size(); i-- > 0;) {  // newest first
    if (i >= kAhead) __builtin_prefetch(dead[i - kAhead]);
    QILobject* o = dead[i];
    freed += static_cast<long>(approxSize(o));
    --live;
    delete o;
  }
  allocSinceGC = 0;
  // The next threshold is twice the survivors but at least 100,000: 30,000 live values give
  // 100,000, and 80,000 give 160,000.
  gcThreshold = std::max<size_t>(100000, 2 * live);
  return freed;
}

// ---- Making and reading values -------------------------------------------------------------

QILsymbol* QILnil() { return QILmachine().nil; }
QILsymbol* QILt() { return QILmachine().t; }
QILsymbol* QILexitValue() { return QILmachine().exitSym; }
QILsymbol* QILsymbolIntern(std::string_view name) { return QILmachine().intern(name); }
QILstring* QILstringIntern(std::string_view text) { return QILmachine().internString(text); }
QILstring* QILmakeString(std::string_view text) { return QILnew<QILstring>(std::string(text)); }
// A null half is stored as nil, so lists built here hold no null pointers.
QILcons* QILmakeCons(QILobject* car, QILobject* cdr) {
  QILMachine& m = QILmachine();
  return QILnew<QILcons>(car ? car : m.nil, cdr ? cdr : m.nil);
}
QILfixnum* QILmakeFixnum(int32_t v) { return QILnew<QILfixnum>(v); }
QILflonum* QILmakeFlonum(double v) { return QILnew<QILflonum>(v); }
QILobject* QILmakeBool(bool b) { return b ? QILt() : QILnil(); }

QILobject* QILmakeList(std::initializer_list<QILobject*> items) {
  QILobject* head = QILnil();
  // Built from the last item backwards, since each cell needs its tail first; an empty list gives
  // nil.
  for (auto it = items.end(); it != items.begin();) head = QILmakeCons(*--it, head);
  return head;
}

QILobject* QILcar(const QILobject* v) { return QILconsP(v) ? static_cast<const QILcons*>(v)->car : QILnil(); }
QILobject* QILcdr(const QILobject* v) { return QILconsP(v) ? static_cast<const QILcons*>(v)->cdr : QILnil(); }
// Reading past the end gives nil, so a missing argument looks the same as one passed as nil. For
// the arguments (7 8), n = 1 answers 8 and n = 5 answers nil.
QILobject* QILarg(const QILobject* args, int n) {
  const QILobject* x = args;
  for (int i = 0; i < n && QILconsP(x); ++i) x = static_cast<const QILcons*>(x)->cdr;
  return QILcar(x);
}

// Reals are cut towards zero, 2.9 to 2 and -2.9 to -2, and clamped to the 32-bit range; other
// types give 0.
int QILintValue(const QILobject* v) {
  switch (QILtypeOf(v)) {
    case QIL_FIXNUM:
      return static_cast<const QILfixnum*>(v)->value;
    case QIL_FLONUM: {
      double d = static_cast<const QILflonum*>(v)->value;
      // Only NaN differs from itself. This and the range tests come before the cast, which is
      // undefined for a double that does not fit an int.
      if (!(d == d)) return 0;
      if (d >= 2147483647.0) return INT32_MAX;
      if (d <= -2147483648.0) return INT32_MIN;
      return static_cast<int>(d);
    }
    default:
      return 0;
  }
}

double QILrealValue(const QILobject* v) {
  switch (QILtypeOf(v)) {
    case QIL_FIXNUM:
      return static_cast<const QILfixnum*>(v)->value;
    case QIL_FLONUM:
      return static_cast<const QILflonum*>(v)->value;
    default:
      return 0;
  }
}

// When the answer is false, out keeps its old text.
bool QILtextOf(const QILobject* v, std::string& out) {
  switch (QILtypeOf(v)) {
    case QIL_SYMBOL:
      out = v ? static_cast<const QILsymbol*>(v)->name() : "nil";
      return true;
    case QIL_STRING:
      out = static_cast<const QILstring*>(v)->text;
      return true;
    default:
      return false;
  }
}

// Counts a dotted tail as one more element, so (1 2 . 3) has length 3, and answers the number of
// distinct cells for a cyclic list.
long QILlength(const QILobject* v) {
  if (!QILconsP(v)) return 0;
  const QILobject* tortoise = v;
  const QILobject* hare = QILcdr(v);
  long power = 1, lam = 1, count = 1;
  for (;;) {
    if (!QILconsP(hare)) return count + (QILisNil(hare) ? 0 : 1);
    if (hare == tortoise) break;
    // Brent's search again: the tortoise catches up at growing distances, and lam ends as the
    // cycle's length.
    if (power == lam) {
      tortoise = hare;
      power *= 2;
      lam = 0;
    }
    hare = QILcdr(hare);
    ++lam;
    ++count;
  }
  // a cycle of lam cells: count the distinct cells
  const QILobject* a = v;
  const QILobject* b = v;
  // With b ahead by one full cycle, the two pointers meet at the cycle's first cell after mu
  // steps. For three cells whose last points back to the second, lam is 2 and mu is 1, giving 3.
  for (long i = 0; i < lam; ++i) b = QILcdr(b);
  long mu = 0;
  while (a != b) {
    a = QILcdr(a);
    b = QILcdr(b);
    ++mu;
  }
  return mu + lam;
}

// Compares structure with a work list instead of recursion, so long or deep lists do not use up
// the C++ stack. Null counts as nil, and different types are unequal: 1 does not equal 1.0.
bool QILequal(const QILobject* a, const QILobject* b) {
  struct PairHash {
    size_t operator()(const std::pair<const QILobject*, const QILobject*>& p) const {
      return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
    }
  };
  std::unordered_set<std::pair<const QILobject*, const QILobject*>, PairHash> seen;
  std::vector<std::pair<const QILobject*, const QILobject*>> todo{{a, b}};
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    if (!x) x = QILnil();
    if (!y) y = QILnil();
    if (x == y) continue;
    int tx = x->type();
    if (tx != y->type()) return false;
    if (tx != QIL_CONS) {
      if (!x->equalTo(y)) return false;
      continue;
    }
    // a pair already under comparison is assumed equal: cyclic lists terminate
    if (!seen.insert({x, y}).second) continue;
    auto* cx = static_cast<const QILcons*>(x);
    auto* cy = static_cast<const QILcons*>(y);
    // Pushed before the car, so the car is taken off and compared first.
    todo.push_back({cx->cdr, cy->cdr});
    todo.push_back({cx->car, cy->car});
  }
  return true;
}

void QILprintTo(std::string& out, const QILobject* v) {
  Printer p{out, {}, false};
  p.value(v, 0);
}

std::string QILprintString(const QILobject* v) {
  std::string s;
  QILprintTo(s, v);
  return s;
}

// Escapes only; the surrounding quotes are left to the caller. The text a"b becomes a\"b.
std::string QILquote(std::string_view text) {
  std::string r;
  r.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '"')
      r += "\\\"";
    else if (c == '\n')
      r += "\\n";
    else if (c == '\\')
      r += "\\\\";
    else
      r += c;
  }
  return r;
}

// ---- Streams -------------------------------------------------------------------------------

void QILsetConsole(std::istream* in, std::ostream* out) {
  QILMachine& m = QILmachine();
  m.consoleIn = in;
  m.consoleOut = out;
  // A port that was closed has lost this name, so a new console does not reopen it.
  if (m.piport->console_ && m.piport->name == "$stdin") m.piport->in = in;
  if (m.poport->console_ && m.poport->name == "$stdout") m.poport->out = out;
  m.out = out;
  m.input = in;
}
void QILsetOutputStream(std::ostream* out) { QILmachine().out = out; }
std::ostream* QILoutputStream() { return QILmachine().out; }
void QILsetErrorStream(std::ostream* err) { QILmachine().err = err; }
std::ostream* QILerrorStream() { return QILmachine().err; }
void QILsetLogStream(std::ostream* log) { QILmachine().log = log; }
std::ostream* QILlogStream() { return QILmachine().log; }
void QILsetVerbose(bool on) { QILmachine().verbose = on; }

// With no output stream set, the text is dropped.
void QILprint(std::string_view text) {
  if (std::ostream* o = QILmachine().out) o->write(text.data(), static_cast<std::streamsize>(text.size()));
}
void QILprintError(std::string_view text) {
  if (std::ostream* e = QILmachine().err) {
    e->write(text.data(), static_cast<std::streamsize>(text.size()));
    e->flush();
  }
}
void QILlogObject(const QILobject* v) {
  QILMachine& m = QILmachine();
  if (!m.log) return;
  std::string s;
  QILprintTo(s, v);
  // The line is completed in memory and flushed at once, so the log is current even if the program
  // ends abruptly afterwards.
  s += '\n';
  m.log->write(s.data(), static_cast<std::streamsize>(s.size()));
  m.log->flush();
}
void QILlogString(std::string_view text) {
  QILMachine& m = QILmachine();
  if (!m.log) return;
  m.log->write(text.data(), static_cast<std::streamsize>(text.size()));
  *m.log << '\n';
  m.log->flush();
}

// ---- Variables -----------------------------------------------------------------------------

QILobject* QILlookupVar(QILsymbol* sym) { return sym->value(); }

// Writes the symbol's current value, so inside a scope that binds the name it changes the
// innermost local binding and not the global.
QILobject* QILsetGlobal(QILsymbol* sym, QILobject* value) {
  QILMachine& m = QILmachine();
  if (!value) value = m.nil;
  // Protection covers only a global that already has a value: a local binding of the name can be
  // assigned, and a first value is accepted. A refusal sets the error text and answers nil.
  if (sym->localDepth_ == 0 && sym->value_ && sym->isVariableProtected()) {
    QILsetErrorf("Global symbol %s is write protected, cannot be changed\n", sym->name().c_str());
    return m.nil;
  }
  sym->value_ = value;
  if (sym->isTraced()) {
    std::string s = "Varible ";
    s += sym->name();
    s += " has been set to ";
    QILprintTo(s, value);
    s += '\n';
    QILprint(s);
  }
  return value;
}

QILobject* QILsetVar(std::string_view name, QILobject* value) { return QILsetGlobal(QILsymbolIntern(name), value); }
QILobject* QILsetVarString(std::string_view name, std::string_view text) {
  return QILsetVar(name, QILstringIntern(text));
}
QILobject* QILsetVarSymbol(std::string_view name, std::string_view symbolName) {
  return QILsetVar(name, QILsymbolIntern(symbolName));
}
QILobject* QILsetVarFixnum(std::string_view name, int32_t v) { return QILsetVar(name, QILmakeFixnum(v)); }
// The float is widened to a double, so 0.1f is kept as about 0.10000000149.
QILobject* QILsetVarFlonum(std::string_view name, float v) { return QILsetVar(name, QILmakeFlonum(v)); }

QILscope::QILscope() { QILmachine().pushScope(); }
QILscope::~QILscope() {
  if (gMachine) gMachine->popScope();
}
// The binding joins the innermost open scope whichever object it is called on, so call it on the
// latest one.
void QILscope::bind(QILsymbol* sym, QILobject* value) { QILmachine().bind(sym, value ? value : QILnil()); }

QILroot::QILroot(QILobject* v) {
  QILMachine& m = QILmachine();
  slot_ = m.roots.size();
  m.roots.push_back(v);
}
QILroot::~QILroot() {
  // Cuts the root stack back to this slot, which also drops any root made later, so roots must end
  // in the reverse order of their making. The size test covers a machine that was reset in
  // between.
  if (gMachine && gMachine->roots.size() > slot_) gMachine->roots.resize(slot_);
}
void QILroot::set(QILobject* v) {
  QILMachine& m = QILmachine();
  if (slot_ < m.roots.size()) m.roots[slot_] = v;
}

// ---- Errors --------------------------------------------------------------------------------

namespace {
QILerrorListener gErrorListener = nullptr;
}

void QILsetErrorListener(QILerrorListener listener) { gErrorListener = listener; }
QILerrorListener QILcurrentErrorListener() { return gErrorListener; }

void QILsetError(std::string_view text) {
  QILMachine& m = QILmachine();
  m.errorText.assign(text);
  m.hasError = true;
  // Called last, so the listener already finds the new text through QILerrorText().
  if (gErrorListener) gErrorListener(m.errorText);
}

void QILsetErrorf(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // vsnprintf answers the length it needed without the terminator, so up to 511 characters fit. A
  // text of 600 is formatted again into 601 bytes and then trimmed to 600; a negative answer gives
  // an empty text.
  if (n < static_cast<int>(sizeof buf)) {
    QILsetError(std::string_view(buf, n < 0 ? 0 : static_cast<size_t>(n)));
    return;
  }
  // names longer than the buffer: format again at full length
  std::string big(static_cast<size_t>(n) + 1, '\0');
  // The first pass used up the argument list, so it has to be started afresh.
  va_start(ap, fmt);
  vsnprintf(big.data(), big.size(), fmt, ap);
  va_end(ap);
  big.resize(static_cast<size_t>(n));
  QILsetError(big);
}

void QILclearError() {
  QILMachine& m = QILmachine();
  m.hasError = false;
  m.errorText.clear();
}

// Null means no error, which differs from an error with empty text. The pointer holds only until
// the error text next changes.
const char* QILerrorText() {
  QILMachine& m = QILmachine();
  return m.hasError ? m.errorText.c_str() : nullptr;
}

const std::string& QILcurrentFunctionName() { return *QILmachine().currentFunction; }

// ---- Built-ins -----------------------------------------------------------------------------

void QILdefBuiltin(std::string_view name, QILbuiltinFn fn, std::string_view types, int minArgs, int maxArgs,
                   int evalArgs) {
  QILsymbol* s = QILsymbolIntern(name);
  s->setPermanent();
  // A built-in that is being replaced loses its permanence, so the collector can free it once
  // nothing else refers to it.
  if (QILobject* old = s->function(); old && old->type() == QIL_BINARY) old->clearPermanent();
  QILbinary* b = QILnew<QILbinary>(fn, std::string(types), minArgs, maxArgs, evalArgs);
  // Built-ins defined between the begin and end calls share one gate; outside them this is null.
  b->gate = QILmachine().openGate;
  b->setPermanent();
  s->setFunction(b);
}

void QILdefBuiltins(std::span<const QILbuiltinDef> defs) {
  for (const QILbuiltinDef& d : defs) QILdefBuiltin(d.name, d.fn, d.types, d.minArgs, d.maxArgs, d.evalArgs);
}

void QILbeginGatedBuiltins(QILgateFn gate) {
  QILMachine& m = QILmachine();
  if (!gate) {
    m.openGate = nullptr;
    return;
  }
  // Gates are held by pointer so that their addresses stay put when the list grows; the built-ins
  // keep plain pointers to them.
  m.gates.push_back(std::make_unique<QILgate>(QILgate{gate}));
  m.openGate = m.gates.back().get();
}

void QILendGatedBuiltins() { QILmachine().openGate = nullptr; }

// Opens one built-in without running the gate, which stays in force for the others. The name is
// looked up, not interned, so asking about an unknown one creates no symbol.
bool QILungateBuiltin(std::string_view name) {
  QILMachine& m = QILmachine();
  auto it = m.symbols.find(name);
  if (it == m.symbols.end() || QILtypeOf(it->second->function()) != QIL_BINARY) return false;
  static_cast<QILbinary*>(it->second->function())->gate = nullptr;
  return true;
}

// The gate is dropped before it runs, so that what it calls runs ungated and it runs once. A
// built-in kept only in a variable (getd) still points at the gate; it finds it spent.
void QILMachine::passGate(QILbinary* b) {
  QILgate* g = b->gate;
  b->gate = nullptr;
  const QILgateFn fn = g->fn;
  if (!fn) return;
  // A null fn marks the gate as spent for built-ins that the loop below cannot reach.
  g->fn = nullptr;
  for (QILsymbol* s : symbolList)
    if (QILtypeOf(s->function()) == QIL_BINARY)
      if (auto* other = static_cast<QILbinary*>(s->function()); other->gate == g) other->gate = nullptr;
  fn();
}

bool QILisBuiltinName(std::string_view name) {
  QILMachine& m = QILmachine();
  auto it = m.symbols.find(name);
  return it != m.symbols.end() && QILtypeOf(it->second->function()) == QIL_BINARY;
}

// ---- Collector -----------------------------------------------------------------------------

long QILgcCollect() { return QILmachine().collect(); }
void QILgcEnable() { QILmachine().gcEnabled = true; }
void QILgcDisable() { QILmachine().gcEnabled = false; }
bool QILgcEnabled() { return QILmachine().gcEnabled; }
size_t QILliveObjects() { return QILmachine().live; }
bool QILgcStressBuild() { return QILMachine::kCollectAtEverySafePoint; }
// Lets memory held outside the value table bring the next collection closer: 6,400 bytes count as
// 100 values, and fewer than 64 add nothing.
void QILgcAddDebt(size_t bytes) { QILmachine().allocSinceGC += bytes / 64; }  // about one value per 64 bytes
