// Control, definition, loading and debugging built-ins.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "qil/internal.h"
#include "qil/tempfile.h"

namespace {

QILMachine& M() { return QILmachine(); }

// A scope popped early or on destruction, whichever comes first.
struct ScopeGuard {
  bool open = true;
  ScopeGuard() { M().pushScope(); }
  void pop() {
    if (open) M().popScope();
    open = false;
  }
  ~ScopeGuard() { pop(); }
};

bool stops(QILobject* v) {
  QILMachine& m = M();
  return v == m.exitSym || QILisMarker(v, m.returnSym) || QILisMarker(v, m.gotoSym);
}

// The else part of if, the forms of a cond clause: stop after exit, return or goto.
//
// Every walk over forms roots the cell it stands on: a body may cut its own list (rplacd on
// quoted code) and collect, and the cell it stands on still leads to what follows.
QILobject* evalSequence(QILobject* forms) {
  QILobject* last = M().nil;
  long n = QILlength(forms);
  QILroot at(forms);
  for (long i = 0; i < n && QILconsP(forms); ++i, forms = QILcdr(forms)) {
    at.set(forms);
    last = QILeval(QILcar(forms));
    if (stops(last)) break;
  }
  return last;
}

bool isLabel(QILobject* x) {
  QILMachine& m = M();
  return QILtypeOf(x) == QIL_SYMBOL && x != m.nil && x != m.t;
}

// One walk over a body as foreach and do run it: labels skipped, goto continues at its rest,
// return or exit end the pass.
QILobject* walkPass(QILobject* body, QILroot& last) {
  QILMachine& m = M();
  QILobject* result = m.nil;
  QILobject* x = body;
  QILroot at(x);
  while (QILconsP(x)) {
    at.set(x);
    QILobject* f = QILcar(x);
    if (f == m.nil) break;
    if (QILtypeOf(f) == QIL_SYMBOL) {
      x = QILcdr(x);
      continue;
    }
    QILobject* v = QILeval(f);
    result = v;
    last.set(v);
    if (v == m.exitSym || QILisMarker(v, m.returnSym)) break;
    if (QILisMarker(v, m.gotoSym)) {
      x = QILcdr(v);
      continue;
    }
    x = QILcdr(x);
  }
  return result;
}

void assignLabels(QILobject* body) {
  long n = QILlength(body);
  QILobject* x = body;
  for (long i = 0; i < n; ++i, x = QILcdr(x))
    if (isLabel(QILcar(x))) QILsetGlobal(static_cast<QILsymbol*>(QILcar(x)), QILcdr(x));
}

bool fileName(QILobject* v, const char* who, std::string& name) {
  int t = QILtypeOf(v);
  if (t == QIL_SYMBOL || t == QIL_STRING) {
    QILtextOf(v, name);
    return true;
  }
  QILprintError(std::string(who) + "String or symbol expected for file name\n");
  return false;
}

QILobject* biEval(QILobject* a) { return QILeval(QILcar(a)); }

QILobject* biEvalstring(QILobject* a) {
  return QILevalString(static_cast<QILstring*>(QILcar(a))->text) ? M().t : M().nil;
}

// The files being loaded, innermost last: an error is reported against the file it is in.
std::vector<std::string> gLoading;

QILobject* biLoad(QILobject* a) {
  QILMachine& m = M();
  std::string name;
  if (!fileName(QILcar(a), "load: ", name)) return m.nil;
  // Opened without blocking and refused unless a regular file: a FIFO or a device would
  // block the load or never end.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    QILprintError("load: cannot find file \"" + name + "\"\n");
    return m.nil;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    QILprintError("load: \"" + name + "\" is not a regular file\n");
    return m.nil;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    ::close(fd);
    QILprintError("load: cannot find file \"" + name + "\"\n");
    return m.nil;
  }
  std::string savedPrompt = m.prompt;
  m.prompt.clear();
  {
    struct Loading {
      explicit Loading(const std::string& n) { gLoading.push_back(n); }
      ~Loading() { gLoading.pop_back(); }
    } loading(name);
    QILloadFile(f);
  }
  std::fclose(f);
  m.prompt = savedPrompt;
  return m.t;
}

QILobject* biExit(QILobject*) { return M().exitSym; }
QILobject* biQuote(QILobject* a) { return QILcar(a); }

QILobject* biSetq(QILobject* a) {
  QILobject* s = QILcar(a);
  if (QILtypeOf(s) != QIL_SYMBOL) return M().nil;
  QILobject* v = QILeval(QILarg(a, 1));
  return QILsetGlobal(static_cast<QILsymbol*>(s), v);
}

QILobject* biDesetq(QILobject* a) {
  QILobject* values = QILeval(QILarg(a, 1));
  QILroot r(values);
  return QILdesetq(QILcar(a), values);
}

// Shared checks of defun and putd on an existing function; false when refused.
bool mayDefine(QILsymbol* s) {
  QILobject* f = s->function();
  if (!f) return true;
  if (f->type() == QIL_BINARY) {
    QILsetErrorf("Binary function %s cannot be redefined\n", s->name().c_str());
    return false;
  }
  if (s->isFunctionProtected()) {
    QILsetErrorf("Function %s is write protected, cannot be redefined\n", s->name().c_str());
    return false;
  }
  return true;
}

QILobject* biDefun(QILobject* a) {
  QILMachine& m = M();
  QILobject* n = QILcar(a);
  if (QILtypeOf(n) != QIL_SYMBOL) return m.nil;
  auto* s = static_cast<QILsymbol*>(n);
  if (!s->function())
    QILsetErrorf("Function %s defined\n", s->name().c_str());
  else if (!mayDefine(s))
    return m.nil;
  else
    QILsetErrorf("Function %s redefined\n", s->name().c_str());
  QILobject* params = QILarg(a, 1);
  QILobject* body = QILcdr(QILcdr(a));
  int np = static_cast<int>(std::min<long>(QILlength(params), INT32_MAX));
  s->setFunction(QILnew<QILfunction>(body, params, np));
  return m.t;
}

QILobject* biGetd(QILobject* a) {
  QILMachine& m = M();
  QILobject* s = QILcar(a);
  if (QILtypeOf(s) != QIL_SYMBOL) return m.nil;
  auto* sym = static_cast<QILsymbol*>(s);
  QILobject* f = sym->function();
  if (!f) return m.nil;
  if (sym->isFunctionProtected()) return m.t;
  int t = f->type();
  return t == QIL_FUNCTION || t == QIL_BINARY ? f : m.nil;
}

QILobject* biPutd(QILobject* a) {
  QILMachine& m = M();
  auto* s = static_cast<QILsymbol*>(QILcar(a));
  QILobject* f = QILarg(a, 1);
  bool had = s->function() != nullptr;
  if (!mayDefine(s)) return m.nil;
  if (had) QILsetErrorf("Function %s redefined\n", s->name().c_str());
  s->setFunction(f);
  return f;
}

QILobject* biProg(QILobject* a) {
  QILMachine& m = M();
  QILobject* vars = QILcar(a);
  QILobject* body = QILcdr(a);
  QILroot bodyRoot(body);
  QILscope scope;
  long nv = QILlength(vars);
  QILobject* v = vars;
  for (long i = 0; i < nv; ++i, v = QILcdr(v))
    if (QILtypeOf(QILcar(v)) == QIL_SYMBOL && QILcar(v) != m.nil) scope.bind(static_cast<QILsymbol*>(QILcar(v)), m.nil);
  long nb = QILlength(body);
  QILobject* x = body;
  for (long i = 0; i < nb; ++i, x = QILcdr(x))
    if (isLabel(QILcar(x))) scope.bind(static_cast<QILsymbol*>(QILcar(x)), QILcdr(x));
  QILobject* last = m.nil;
  x = body;
  QILroot at(x);
  while (QILconsP(x)) {
    at.set(x);
    QILobject* f = QILcar(x);
    if (f == m.nil) break;
    if (QILtypeOf(f) == QIL_SYMBOL) {
      x = QILcdr(x);
      continue;
    }
    QILobject* r = QILeval(f);
    last = r;
    if (r == m.exitSym) break;
    if (QILisMarker(r, m.returnSym)) {
      last = QILcdr(r);
      break;
    }
    if (QILisMarker(r, m.gotoSym)) {
      x = QILcdr(r);
      continue;
    }
    x = QILcdr(x);
  }
  return last;
}

QILobject* biReturn(QILobject* a) { return QILmakeCons(M().returnSym, QILcar(a)); }
QILobject* biGo(QILobject* a) { return QILmakeCons(M().gotoSym, QILcar(a)); }

QILobject* biIf(QILobject* a) {
  if (QILtruthy(QILeval(QILcar(a)))) return QILeval(QILarg(a, 1));
  return evalSequence(QILcdr(QILcdr(a)));
}

QILobject* biComment(QILobject*) { return QILsymbolIntern("comment"); }

QILobject* biCond(QILobject* a) {
  long n = QILlength(a);
  QILobject* c = a;
  QILroot at(c);
  for (long i = 0; i < n && QILconsP(c); ++i, c = QILcdr(c)) {
    at.set(c);
    QILobject* clause = QILcar(c);
    if (QILtruthy(QILeval(QILcar(clause)))) return evalSequence(QILcdr(clause));
  }
  return M().nil;
}

QILobject* biWhile(QILobject* a) {
  QILMachine& m = M();
  QILobject* test = QILcar(a);
  QILobject* body = QILcdr(a);
  QILroot testRoot(test), bodyRoot(body);  // the body may cut them out of its own form
  long nb = QILlength(body);
  QILroot last(m.nil);
  QILobject* result = m.nil;
  QILroot at(body);
  while (QILtruthy(QILeval(test))) {
    QILobject* f = body;
    for (long i = 0; i < nb && QILconsP(f); ++i, f = QILcdr(f)) {
      at.set(f);
      QILobject* v = QILeval(QILcar(f));
      result = v;
      last.set(v);
      if (v == m.exitSym) break;
    }
  }
  return result;
}

QILobject* biForeach(QILobject* a) {
  QILMachine& m = M();
  if (QILlength(a) < 3) return m.nil;
  QILobject* var = QILcar(a);
  QILobject* list = QILeval(QILarg(a, 1));
  if (!QILconsP(list)) return m.nil;
  QILroot keep(list);
  QILobject* body = QILcdr(QILcdr(a));
  QILroot bodyRoot(body);
  QILscope scope;
  if (QILtypeOf(var) == QIL_SYMBOL) scope.bind(static_cast<QILsymbol*>(var), m.nil);
  QILroot last(m.nil);
  QILobject* result = m.nil;
  long n = QILlength(list);
  QILobject* x = list;
  // The root holds the cell the walk stands on, not the head: the body may cut the list
  // (rplacd) and collect, and the rest must stay alive until it has been walked.
  for (long i = 0; i < n && QILconsP(x); ++i, x = QILcdr(x)) {
    keep.set(x);
    if (QILtypeOf(var) == QIL_SYMBOL) QILsetGlobal(static_cast<QILsymbol*>(var), QILcar(x));
    assignLabels(body);
    result = walkPass(body, last);
  }
  return result;
}

QILobject* biDo(QILobject* a) {
  QILMachine& m = M();
  QILobject* specs = QILcar(a);
  QILobject* endc = QILarg(a, 1);
  QILobject* body = QILcdr(QILcdr(a));
  QILroot specsRoot(specs), endRoot(endc), bodyRoot(body);
  long ns = QILlength(specs);
  std::vector<QILobject*> varv;
  QILobject* vars = m.nil;
  QILroot varsRoot(vars);
  QILobject* inits = m.nil;
  QILroot initsRoot(inits);
  {
    std::vector<QILobject*> initv;
    QILobject* s = specs;
    for (long i = 0; i < ns; ++i, s = QILcdr(s)) {
      QILobject* spec = QILcar(s);
      varv.push_back(QILconsP(spec) ? QILcar(spec) : spec);
      QILobject* v = QILconsP(QILcdr(spec)) ? QILeval(QILarg(spec, 1)) : m.nil;
      initv.push_back(v);
      inits = QILmakeCons(v, inits);
      initsRoot.set(inits);
    }
    inits = m.nil;
    for (size_t i = initv.size(); i-- > 0;) inits = QILmakeCons(initv[i], inits);
    initsRoot.set(inits);
    for (size_t i = varv.size(); i-- > 0;) vars = QILmakeCons(varv[i], vars);
    varsRoot.set(vars);
  }
  ScopeGuard scope;
  for (QILobject* v : varv)
    if (QILtypeOf(v) == QIL_SYMBOL && v != m.nil) m.bind(static_cast<QILsymbol*>(v), m.nil);
  QILdesetq(vars, inits);
  m.bind(m.doSymList, m.nil);
  QILsetGlobal(m.doSymList, vars);
  QILroot last(m.nil);
  QILobject* result = m.nil;
  bool hasEnd = QILconsP(endc);
  for (;;) {
    if (hasEnd && QILtruthy(QILeval(QILcar(endc)))) {
      scope.pop();
      return QILeval(QILarg(endc, 1));
    }
    assignLabels(body);
    result = walkPass(body, last);
    if (!hasEnd) break;
    std::vector<QILobject*> stepv;
    QILobject* steps = m.nil;
    QILroot stepsRoot(steps);
    QILobject* s = specs;
    for (long i = 0; i < ns; ++i, s = QILcdr(s)) {
      QILobject* spec = QILcar(s);
      QILobject* rest = QILcdr(QILcdr(spec));
      QILobject* v = QILconsP(spec) && QILconsP(rest) ? QILeval(QILcar(rest)) : m.nil;
      stepv.push_back(v);
      steps = QILmakeCons(v, steps);
      stepsRoot.set(steps);
    }
    steps = m.nil;
    for (size_t i = stepv.size(); i-- > 0;) steps = QILmakeCons(stepv[i], steps);
    stepsRoot.set(steps);
    QILdesetq(vars, steps);
  }
  return result;
}

QILobject* printArgs(QILobject* a, bool newline) {
  std::string s;
  long n = QILlength(a);
  for (long i = 0; i < n; ++i, a = QILcdr(a)) QILprintTo(s, QILcar(a));
  if (newline) s += '\n';
  QILprint(s);
  return M().t;
}
QILobject* biPrint(QILobject* a) { return printArgs(a, false); }
QILobject* biPrintln(QILobject* a) { return printArgs(a, true); }

void printBinding(QILsymbol* s, QILobject* v, bool global) {
  std::string out = s->name() + " = ";
  QILprintTo(out, v);
  if (global && s->isVariableProtected()) out += " [protected]";
  out += '\n';
  QILprint(out);
}

QILobject* biPrintvartable(QILobject* a) {
  QILMachine& m = M();
  QILobject* n = QILcar(a);
  if (QILtypeOf(n) != QIL_SYMBOL) return m.nil;
  const std::string& name = static_cast<QILsymbol*>(n)->name();
  if (name == "local") {
    // the caller's scope: the one below the scope this call pushed
    size_t ns = m.scopeStarts.size();
    if (ns >= 2) {
      size_t from = m.scopeStarts[ns - 2], to = m.scopeStarts[ns - 1];
      for (size_t i = from; i < to; ++i) printBinding(m.bindings[i].sym, m.bindingValue(i), false);
    }
    return m.t;
  }
  if (name == "special") return m.t;
  if (name == "global") {
    for (QILsymbol* s : m.symbolList)
      if (QILobject* v = m.globalValue(s)) printBinding(s, v, true);
    return m.t;
  }
  return m.nil;
}

QILobject* biPrintstrtable(QILobject*) {
  for (QILstring* s : M().stringList) {
    std::string out;
    s->print(out);
    out += '\n';
    QILprint(out);
  }
  return M().t;
}

QILobject* biPrintstack(QILobject*) {
  QILprintStack();
  return M().t;
}

QILobject* symbolsWhere(bool functionsOnly) {
  QILMachine& m = M();
  QILobject* r = m.nil;
  for (size_t i = m.symbolList.size(); i-- > 0;) {
    QILsymbol* s = m.symbolList[i];
    if (s == m.nil) continue;
    if (functionsOnly) {
      int t = QILtypeOf(s->function());
      if (!s->function() || (t != QIL_FUNCTION && t != QIL_BINARY)) continue;
    }
    r = QILmakeCons(s, r);
  }
  return r;
}
QILobject* biOblist(QILobject*) { return symbolsWhere(false); }
QILobject* biFunnames(QILobject*) { return symbolsWhere(true); }

QILobject* biVerbose(QILobject* a) {
  M().verbose = QILcar(a) == M().t;
  return M().t;
}

QILobject* biProtectvar(QILobject* a) {
  auto* s = static_cast<QILsymbol*>(QILcar(a));
  if (s->value()) {
    s->protectVariable();
    return M().t;
  }
  QILprint("Cannot protect the unbound symbol " + s->name() + "\n");
  return M().nil;
}

QILobject* biProtectfun(QILobject* a) {
  auto* s = static_cast<QILsymbol*>(QILcar(a));
  if (s->function()) {
    s->protectFunction();
    return M().t;
  }
  QILprint("Cannot protect the unbound symbol " + s->name() + "\n");
  return M().nil;
}

// Writes all of data to fd; false with errno set.
bool writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The refusal of a file that does not open for reading and writing, by its cause: what is not
// there (or is no file) cannot be found; what is there but may not be written says why.
std::string openFailure(const std::string& who, const std::string& name, int err) {
  if (err == ENOENT || err == ENOTDIR || err == ELOOP || err == ENAMETOOLONG || err == EISDIR)
    return who + "cannot find file \"" + name + "\"\n";
  return who + "cannot open file \"" + name + "\" for writing: " + std::strerror(err) + "\n";
}

// Writes data over the file from its start and cuts it there.
bool rewriteInPlace(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return ::ftruncate(fd, static_cast<off_t>(data.size())) == 0 && (::fsync(fd) == 0 || errno == EINVAL);
}

// Rewrites a script file scrambled or plain through a temporary file beside it, so that a
// failed write leaves the original as it was. A symbolic link stays a link (the file at its
// end is rewritten). Where a rename would lose something the file has (other hard links, an
// owner the process cannot give, a folder it may not create files in) the file is rewritten
// in place, as the format was designed to be: the text keeps its length, so the writes need
// no new space.
QILobject* scramble(QILobject* a, bool encrypt) {
  QILMachine& m = M();
  const std::string who = encrypt ? "encrypt: " : "decrypt: ";
  std::string name;
  if (!fileName(QILcar(a), who.c_str(), name)) return m.nil;
  const std::string target = QILwriteTarget(name);
  if (target.empty()) {
    QILprintError(who + "cannot find file \"" + name + "\"\n");
    return m.nil;
  }
  const int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    QILprintError(openFailure(who, name, errno));
    return m.nil;
  }
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    QILprintError(who + "cannot find file \"" + name + "\"\n");
    return m.nil;
  }
  std::string data;
  {
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) != 0) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      data.append(buf, static_cast<size_t>(n));
    }
    if (n < 0) {
      QILprintError(who + "cannot read file \"" + name + "\": " + std::strerror(errno) + "\n");
      return m.nil;
    }
  }
  if (data.empty()) return m.t;
  // A plain script may begin with a UTF-8 byte-order mark (the loader skips it): its top bit
  // does not make it scrambled. It says nothing to QIL, so encrypt drops it.
  const bool bom = data.size() >= 3 && data.compare(0, 3, "\xEF\xBB\xBF") == 0;
  bool scrambled = (static_cast<uint8_t>(data[0]) & 0x80) && !bom;
  if (encrypt && scrambled) {
    QILprintError("encrypt: file " + name + " already encrypted\n");
    return m.nil;
  }
  if (!encrypt && !scrambled) {
    QILprintError("decrypt: file " + name + " is not encrypted\n");
    return m.nil;
  }
  if (encrypt && bom) {
    data.erase(0, 3);
    if (data.empty()) return m.t;
  }
  data[0] =
      static_cast<char>(encrypt ? (static_cast<uint8_t>(data[0]) | 0x80) : (static_cast<uint8_t>(data[0]) & 0x7f));
  for (size_t i = 1; i < data.size(); ++i)
    data[i] = static_cast<char>(encrypt ? QILscrambleByte(static_cast<uint8_t>(data[i]))
                                        : QILunscrambleByte(static_cast<uint8_t>(data[i])));
  bool inPlace = st.st_nlink > 1;
  std::string tmp;
  int tfd = -1;
  if (!inPlace) {
    tfd = QILtempBeside(target, tmp);
    if (tfd < 0) {
      if (errno != EACCES && errno != EPERM && errno != EROFS) {
        QILprintError(who + "cannot write file \"" + name + "\": " + std::strerror(errno) + "\n");
        return m.nil;
      }
      inPlace = true;  // the folder takes no new file, the file itself opened for writing
    } else if (!QILtempKeepsOwner(tfd, target)) {
      ::close(tfd);
      ::unlink(tmp.c_str());
      inPlace = true;
    }
  }
  bool ok;
  int err = 0;
  if (inPlace) {
    ok = rewriteInPlace(fd, data);
    err = errno;
  } else {
    ok = writeAll(tfd, data) && (::fsync(tfd) == 0 || errno == EINVAL);
    err = errno;
    if (::close(tfd) != 0 && ok) ok = false, err = errno;
    if (ok) {
      ok = QILtempRename(tmp, target);
      err = errno;
    } else {
      ::unlink(tmp.c_str());
    }
  }
  if (!ok) {
    QILprintError(who + "cannot write file \"" + name + "\": " + std::strerror(err) + "\n");
    return m.nil;
  }
  return m.t;
}
QILobject* biEncrypt(QILobject* a) { return scramble(a, true); }
QILobject* biDecrypt(QILobject* a) { return scramble(a, false); }

QILobject* biToplevel(QILobject*) {
  QILtoplevel();
  return M().t;
}

QILobject* biDebugmode(QILobject* a) {
  M().debug = QILcar(a) == M().t;
  return M().t;
}

QILobject* biTrace(QILobject* a) {
  QILcar(a)->setTraced(true);
  return M().t;
}
QILobject* biUntrace(QILobject* a) {
  QILcar(a)->setTraced(false);
  return M().t;
}

}  // namespace

const std::string* QILloadingFile() { return gLoading.empty() ? nullptr : &gLoading.back(); }

namespace {

const QILbuiltinDef kControl[] = {
    {"eval", biEval, "g", 1, 1, 1},
    {"evalstring", biEvalstring, "t", 1, 1, 1},
    {"load", biLoad, "g", 1, 1, 1},
    {"exit", biExit, "", 0, 0, 0},
    {"quit", biExit, "", 0, 0, 0},
    {"quote", biQuote, "g", 1, 1, 0},
    {"setq", biSetq, "sg", 2, 2, 0},
    {"desetq", biDesetq, "ll", 2, 2, 0},
    {"defun", biDefun, "slg", 3, 1024, 0},
    {"getd", biGetd, "g", 1, 1, 1},
    {"putd", biPutd, "su", 2, 2, 1},
    {"prog", biProg, "lg", 2, 1024, 0},
    {"return", biReturn, "g", 1, 1, 1},
    {"go", biGo, "l", 1, 1, 1},
    {"if", biIf, "gg", 2, 1024, 0},
    {"comment", biComment, "gg", 0, 1024, 0},
    {"cond", biCond, "gg", 1, 1024, 0},
    {"do", biDo, "gg", 3, 1024, 0},
    {"foreach", biForeach, "gg", 3, 1024, 0},
    {"while", biWhile, "gg", 2, 1024, 0},
    {"print", biPrint, "g", 0, 1024, 1},
    {"println", biPrintln, "g", 0, 1024, 1},
    {"printvartable", biPrintvartable, "s", 1, 1, 0},
    {"printstrtable", biPrintstrtable, "", 0, 0, 0},
    {"printstack", biPrintstack, "", 0, 0, 0},
    {"oblist", biOblist, "", 0, 0, 0},
    {"funnames", biFunnames, "", 0, 0, 0},
    {"QILverbose", biVerbose, "s", 1, 1, 1},
    {"protectvar", biProtectvar, "s", 1, 1, 1},
    {"protectfun", biProtectfun, "s", 1, 1, 1},
    {"encrypt", biEncrypt, "g", 1, 1, 1},
    {"decrypt", biDecrypt, "g", 1, 1, 1},
    {"toplevel", biToplevel, "", 0, 0, 0},
    {"setQILdebugmode", biDebugmode, "s", 1, 1, 1},
    {"trace", biTrace, "s", 1, 1, 1},
    {"untrace", biUntrace, "s", 1, 1, 1},
};

}  // namespace

void QILregisterControlBuiltins() { QILdefBuiltins(kControl); }
