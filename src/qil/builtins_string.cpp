// String and port built-ins, and the collector's built-ins.
#include <cstdio>

#include "qil/internal.h"

namespace {

QILMachine& M() { return QILmachine(); }

constexpr size_t kPatternLimit = static_cast<size_t>(16) << 20;  // reppat: a longer result is refused, not cut
constexpr int kMaxFieldWidth = 4096;                             // cprintf width and precision

// The text of a symbol or string argument, else the error text naming the function.
bool argText(QILobject* v, std::string& out) {
  if (QILtextOf(v, out)) return true;
  QILsetErrorf("Error: %s cannot get string/symbol from a %s\n", QILcurrentFunctionName().c_str(),
               QILtypeName(QILtypeOf(v)));
  return false;
}

QILobject* biConcat(QILobject* a) {
  std::string s;
  long n = QILlength(a);
  for (long i = 0; i < n; ++i, a = QILcdr(a)) {
    QILobject* v = QILcar(a);
    switch (QILtypeOf(v)) {
      case QIL_SYMBOL:
      case QIL_STRING: {
        std::string t;
        QILtextOf(v, t);
        s += t;
        break;
      }
      case QIL_FIXNUM:
      case QIL_FLONUM:
        v->print(s);
        break;
      default:
        QILsetErrorf("Error: Cannot make a symbol from %s\n", QILtypeName(QILtypeOf(v)));
        break;
    }
  }
  return QILsymbolIntern(s);
}

const std::string& symName(QILobject* v) { return static_cast<QILsymbol*>(v)->name(); }

QILobject* biGetchar(QILobject* a) {
  const std::string& s = symName(QILcar(a));
  int32_t n = static_cast<QILfixnum*>(QILarg(a, 1))->value;
  if (n < 1 || static_cast<size_t>(n) > s.size()) return M().nil;
  return QILsymbolIntern(std::string_view(&s[static_cast<size_t>(n) - 1], 1));
}

QILobject* biGetcharn(QILobject* a) {
  const std::string& s = symName(QILcar(a));
  int32_t n = static_cast<QILfixnum*>(QILarg(a, 1))->value;
  if (n < 1 || static_cast<size_t>(n) > s.size()) return M().nil;
  return QILmakeFixnum(static_cast<uint8_t>(s[static_cast<size_t>(n) - 1]));
}

QILobject* biSubstring(QILobject* a) {
  std::string s;
  if (!argText(QILcar(a), s)) return M().nil;
  int64_t start = static_cast<QILfixnum*>(QILarg(a, 1))->value;
  bool hasLen = QILconsP(QILcdr(QILcdr(a)));
  int64_t len = hasLen ? static_cast<QILfixnum*>(QILarg(a, 2))->value : static_cast<int64_t>(s.size());
  if (start < 0) start = start + len + 1;
  if (start < 1) return M().nil;
  if (static_cast<size_t>(start) > s.size() || len <= 0) return QILstringIntern("");
  return QILstringIntern(s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(len)));
}

// cprintf's pattern: literal text, %% and exactly one conversion that fits the value's kind.
// The conversion is rebuilt from checked parts, so the user's text is never a format.
bool formatOne(const std::string& pat, const QILobject* v, std::string& out) {
  int type = QILtypeOf(v);
  int conversions = 0;
  for (size_t i = 0; i < pat.size(); ++i) {
    char c = pat[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 < pat.size() && pat[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::string spec = "%";
    size_t j = i + 1;
    while (j < pat.size() && std::string_view("-+ #0").find(pat[j]) != std::string_view::npos) spec += pat[j++];
    int width = 0, prec = 0;
    while (j < pat.size() && pat[j] >= '0' && pat[j] <= '9') {
      width = std::min(width * 10 + (pat[j] - '0'), kMaxFieldWidth + 1);
      spec += pat[j++];
    }
    if (j < pat.size() && pat[j] == '.') {
      spec += pat[j++];
      while (j < pat.size() && pat[j] >= '0' && pat[j] <= '9') {
        prec = std::min(prec * 10 + (pat[j] - '0'), kMaxFieldWidth + 1);
        spec += pat[j++];
      }
    }
    while (j < pat.size() && std::string_view("hlLqjzt").find(pat[j]) != std::string_view::npos) ++j;
    if (j >= pat.size() || width > kMaxFieldWidth || prec > kMaxFieldWidth) return false;
    char conv = pat[j];
    spec += conv;
    bool intConv = std::string_view("diouxXc").find(conv) != std::string_view::npos;
    bool realConv = std::string_view("eEfFgGaA").find(conv) != std::string_view::npos;
    bool textConv = conv == 's';
    if (++conversions > 1) return false;
    if (!((intConv && type == QIL_FIXNUM) || (realConv && type == QIL_FLONUM) ||
          (textConv && (type == QIL_SYMBOL || type == QIL_STRING))))
      return false;
    std::string text;
    if (textConv) QILtextOf(v, text);
    auto emit = [&](auto arg) {
      int n = std::snprintf(nullptr, 0, spec.c_str(), arg);
      if (n < 0) return;
      std::string buf(static_cast<size_t>(n) + 1, '\0');
      std::snprintf(buf.data(), buf.size(), spec.c_str(), arg);
      buf.resize(static_cast<size_t>(n));
      out += buf;
    };
    if (intConv)
      emit(static_cast<const QILfixnum*>(v)->value);
    else if (realConv)
      emit(static_cast<const QILflonum*>(v)->value);
    else
      emit(text.c_str());
    i = j;
  }
  return conversions == 1;
}

QILobject* biCprintf(QILobject* a) {
  QILMachine& m = M();
  std::string pat;
  if (!argText(QILcar(a), pat)) return m.nil;
  QILobject* v = QILarg(a, 1);
  int type = QILtypeOf(v);
  if (type != QIL_SYMBOL && type != QIL_FIXNUM && type != QIL_FLONUM && type != QIL_STRING) {
    QILsetErrorf("Error: cprintf cannot print a %s\n", QILtypeName(type));
    return m.nil;
  }
  std::string out;
  if (!formatOne(pat, v, out)) {
    QILsetErrorf("Error: cprintf needs a pattern with one conversion for a %s\n", QILtypeName(type));
    return m.nil;
  }
  std::ostream* o = m.out;
  QILport* port = nullptr;
  if (QILconsP(QILcdr(QILcdr(a)))) {
    auto* p = static_cast<QILport*>(QILarg(a, 2));
    if (p->out) o = p->out, port = p;
  }
  if (o) o->write(out.data(), static_cast<std::streamsize>(out.size()));
  // A write that did not reach the file (a full disk) is a failure, not a success: once a
  // port's stream has failed, every later write to it fails too.
  if (port && port->writeFailed()) {
    QILsetError("ERROR WRITING FILE " + port->name);
    return m.nil;
  }
  return v;
}

QILobject* biReadc(QILobject* a) {
  QILMachine& m = M();
  bool hasPort = QILconsP(a);
  std::istream* in = hasPort ? static_cast<QILport*>(QILcar(a))->in : m.consoleIn;
  QILobject* endValue = hasPort ? QILarg(a, 1) : m.nil;
  if (!in || !in->rdbuf()) return endValue;
  int c = in->rdbuf()->sbumpc();
  if (c == EOF) return endValue;
  char ch = static_cast<char>(c);
  return QILsymbolIntern(std::string_view(&ch, 1));
}

QILobject* biDrain(QILobject* a) {
  QILMachine& m = M();
  QILport* p = QILconsP(a) ? static_cast<QILport*>(QILcar(a)) : nullptr;
  std::ostream* o = p ? p->out : m.out;
  if (o) o->flush();
  if (p && p->writeFailed()) QILsetError("ERROR WRITING FILE " + p->name);
  return m.nil;
}

QILobject* biFileopen(QILobject* a) {
  std::string name, mode;
  if (!argText(QILcar(a), name) || !argText(QILarg(a, 1), mode)) return M().nil;
  QILport* p = QILopenFilePort(name, mode);
  return p ? static_cast<QILobject*>(p) : M().nil;
}

QILobject* biClose(QILobject* a) {
  auto* p = static_cast<QILport*>(QILcar(a));
  const std::string name = p->name;
  if (!p->close()) {
    QILsetError("ERROR WRITING FILE " + name);
    return M().nil;
  }
  return M().t;
}

QILobject* biSetlogport(QILobject* a) {
  QILMachine& m = M();
  auto* p = static_cast<QILport*>(QILcar(a));
  m.logPort = p;
  m.log = p->out;
  return m.t;
}

QILobject* biGetlogport(QILobject*) {
  QILMachine& m = M();
  return m.logPort ? static_cast<QILobject*>(m.logPort) : m.nil;
}

QILobject* biReppat(QILobject* a) {
  QILMachine& m = M();
  QILobject* pv = QILcar(a);
  int32_t n = static_cast<QILfixnum*>(QILarg(a, 1))->value;
  if (n <= 0) return m.nil;
  std::string pat;
  switch (QILtypeOf(pv)) {
    case QIL_SYMBOL:
    case QIL_STRING:
      QILtextOf(pv, pat);
      break;
    case QIL_FIXNUM:
      pat = std::to_string(static_cast<QILfixnum*>(pv)->value);
      break;
    default:
      QILsetErrorf("Error: reppat cannot make a pattern from a %s\n", QILtypeName(QILtypeOf(pv)));
      return m.nil;
  }
  if (pat.size() > kPatternLimit / static_cast<size_t>(n)) {
    QILsetErrorf("Error: reppat result would be longer than %zu characters\n", kPatternLimit);
    return m.nil;
  }
  std::string s;
  s.reserve(pat.size() * static_cast<size_t>(n));
  for (int32_t i = 0; i < n && !pat.empty(); ++i) s += pat;
  return QILsymbolIntern(s);
}

const QILbuiltinDef kStrings[] = {
    {"concat", biConcat, "g", 1, 1024, 1},      {"getchar", biGetchar, "si", 2, 2, 1},
    {"nthchar", biGetchar, "si", 2, 2, 1},      {"getcharn", biGetcharn, "si", 2, 2, 1},
    {"substring", biSubstring, "gii", 2, 3, 1}, {"cprintf", biCprintf, "ggp", 2, 3, 1},
    {"readc", biReadc, "pg", 0, 2, 1},          {"drain", biDrain, "p", 0, 1, 1},
    {"fileopen", biFileopen, "gg", 2, 3, 1},    {"close", biClose, "p", 1, 1, 1},
    {"setlogport", biSetlogport, "p", 1, 1, 1}, {"getlogport", biGetlogport, "", 0, 0, 0},
    {"reppat", biReppat, "gi", 2, 2, 1},
};

QILobject* biGc(QILobject*) { return QILmakeFixnum(static_cast<int32_t>(std::min<long>(QILgcCollect(), INT32_MAX))); }
QILobject* biGcok(QILobject*) {
  QILgcEnable();
  return M().t;
}
QILobject* biNogc(QILobject*) {
  QILgcDisable();
  return M().t;
}

const QILbuiltinDef kGc[] = {
    {"gc", biGc, "", 0, 0, 0},
    {"gcok", biGcok, "", 0, 0, 0},
    {"nogc", biNogc, "", 0, 0, 0},
};

}  // namespace

void QILregisterStringBuiltins() { QILdefBuiltins(kStrings); }
void QILregisterGcBuiltins() { QILdefBuiltins(kGc); }
