// Data built-ins: truth values, lists, arithmetic, bits, equality, ordering, sorting, inquiries.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "qil/internal.h"

namespace {

QILMachine& M() { return QILmachine(); }
QILobject* bool_(bool b) { return b ? M().t : M().nil; }
bool isFix(const QILobject* v) { return QILtypeOf(v) == QIL_FIXNUM; }
int32_t fix(const QILobject* v) { return static_cast<const QILfixnum*>(v)->value; }
QILcons* cell(QILobject* v) { return static_cast<QILcons*>(v); }

QILobject* biT(QILobject*) { return M().t; }
QILobject* biNil(QILobject*) { return M().nil; }
QILobject* biNot(QILobject* a) { return bool_(QILisNil(QILcar(a))); }

QILobject* biAnd(QILobject* a) {
  long n = QILlength(a);
  for (long i = 0; i < n; ++i, a = QILcdr(a))
    if (QILisNil(QILcar(a))) return M().nil;
  return M().t;
}

QILobject* biOr(QILobject* a) {
  long n = QILlength(a);
  for (long i = 0; i < n; ++i, a = QILcdr(a))
    if (!QILisNil(QILcar(a))) return QILcar(a);
  return M().nil;
}

QILobject* biList(QILobject* a) { return a; }  // the checked argument list is already a new list
QILobject* biCons(QILobject* a) { return QILmakeCons(QILcar(a), QILarg(a, 1)); }
QILobject* biXcons(QILobject* a) { return QILmakeCons(QILarg(a, 1), QILcar(a)); }

// Copies the cells of a list (cycle-safe) and ends the copy with tail.
QILobject* copyCells(QILobject* list, QILobject* tail) {
  QILMachine& m = M();
  long n = QILlength(list);
  QILobject* head = m.nil;
  QILcons* last = nullptr;
  QILobject* x = list;
  for (long i = 0; i < n && QILconsP(x); ++i, x = QILcdr(x)) {
    QILcons* c = QILmakeCons(QILcar(x), m.nil);
    if (last)
      last->cdr = c;
    else
      head = c;
    last = c;
  }
  if (last)
    last->cdr = tail;
  else
    head = tail;
  return head;
}

QILobject* biAppend(QILobject* a) { return copyCells(QILcar(a), QILarg(a, 1)); }
QILobject* biAppend1(QILobject* a) { return copyCells(QILcar(a), QILmakeCons(QILarg(a, 1), M().nil)); }
QILobject* biCar(QILobject* a) { return cell(QILcar(a))->car; }
QILobject* biCdr(QILobject* a) { return cell(QILcar(a))->cdr; }

QILobject* biNth(QILobject* a) {
  int32_t n = fix(QILcar(a));
  QILobject* x = QILarg(a, 1);
  for (int32_t i = 0; i < n && QILconsP(x); ++i) x = QILcdr(x);
  return QILconsP(x) ? QILcar(x) : M().nil;
}

QILobject* biRplaca(QILobject* a) {
  cell(QILcar(a))->car = QILarg(a, 1);
  return QILcar(a);
}
QILobject* biRplacd(QILobject* a) {
  cell(QILcar(a))->cdr = QILarg(a, 1);
  return QILcar(a);
}

QILobject* biDelete(QILobject* a) {
  QILobject* x = QILcar(a);
  QILobject* list = QILarg(a, 1);
  long len = QILlength(list);
  long n = QILconsP(QILcdr(QILcdr(a))) ? std::max<long>(0, QILintValue(QILarg(a, 2))) : len;
  QILobject* head = list;
  QILcons* prev = nullptr;
  QILobject* c = list;
  for (long i = 0; i < len && n > 0 && QILconsP(c); ++i) {
    QILobject* next = QILcdr(c);
    if (QILequal(QILcar(c), x)) {
      --n;
      if (prev)
        prev->cdr = next;
      else
        head = next;
    } else {
      prev = cell(c);
    }
    c = next;
  }
  return head;
}

QILobject* biLength(QILobject* a) {
  return QILmakeFixnum(static_cast<int32_t>(std::min<long>(QILlength(QILcar(a)), INT32_MAX)));
}

enum class Op { Add, Sub, Mul, Div };

QILobject* arith(QILobject* a, Op op) {
  QILobject* x = QILcar(a);
  QILobject* y = QILarg(a, 1);
  if (isFix(x) && isFix(y)) {
    // two's complement in 32 bits without signed overflow
    auto ux = static_cast<uint32_t>(fix(x)), uy = static_cast<uint32_t>(fix(y));
    switch (op) {
      case Op::Add:
        return QILmakeFixnum(static_cast<int32_t>(ux + uy));
      case Op::Sub:
        return QILmakeFixnum(static_cast<int32_t>(ux - uy));
      case Op::Mul:
        return QILmakeFixnum(static_cast<int32_t>(ux * uy));
      case Op::Div:
        if (fix(y) == 0) {
          QILsetErrorf("Error: %s division by zero\n", QILcurrentFunctionName().c_str());
          return M().nil;
        }
        if (fix(x) == INT32_MIN && fix(y) == -1) {
          QILsetErrorf("Error: %s integer overflow\n", QILcurrentFunctionName().c_str());
          return M().nil;
        }
        return QILmakeFixnum(fix(x) / fix(y));
    }
  }
  double dx = QILrealValue(x), dy = QILrealValue(y);
  switch (op) {
    case Op::Add:
      return QILmakeFlonum(dx + dy);
    case Op::Sub:
      return QILmakeFlonum(dx - dy);
    case Op::Mul:
      return QILmakeFlonum(dx * dy);
    default:
      return QILmakeFlonum(dx / dy);
  }
}
QILobject* biAdd(QILobject* a) { return arith(a, Op::Add); }
QILobject* biDiff(QILobject* a) { return arith(a, Op::Sub); }
QILobject* biTimes(QILobject* a) { return arith(a, Op::Mul); }
QILobject* biDivide(QILobject* a) { return arith(a, Op::Div); }

QILobject* biBoole(QILobject* a) {
  int32_t op = fix(QILcar(a));
  auto x = static_cast<uint32_t>(fix(QILarg(a, 1))), y = static_cast<uint32_t>(fix(QILarg(a, 2)));
  uint32_t r;
  switch (op) {
    case 0:
      r = 0;
      break;
    case 1:
      r = x & y;
      break;
    case 2:
      r = ~x & y;
      break;
    case 3:
      r = y;
      break;
    case 4:
      r = x & ~y;
      break;
    case 5:
      r = x;
      break;
    case 6:
      r = x ^ y;
      break;
    case 7:
      r = x | y;
      break;
    case 8:
      r = ~(x | y);
      break;
    case 9:
      r = ~(x ^ y);
      break;
    case 10:
      r = ~x;
      break;
    case 11:
      r = ~x | y;
      break;
    case 12:
      r = ~y;
      break;
    case 13:
      r = x | ~y;
      break;
    case 14:
      r = ~x | ~y;
      break;
    case 15:
      r = 0xffffffffu;
      break;
    default:
      r = static_cast<uint32_t>(op);
      break;
  }
  return QILmakeFixnum(static_cast<int32_t>(r));
}

QILobject* biLsh(QILobject* a) {
  QILobject* xv = QILcar(a);
  int32_t x = fix(xv), n = fix(QILarg(a, 1));
  if (n == 0) return xv;
  if (n > 0) return QILmakeFixnum(static_cast<int32_t>(static_cast<uint32_t>(x) << (static_cast<uint32_t>(n) % 32)));
  uint32_t k = (0u - static_cast<uint32_t>(n)) % 32;
  return QILmakeFixnum(x >> k);  // arithmetic: the sign is kept
}

QILobject* biEqual(QILobject* a) { return bool_(QILequal(QILcar(a), QILarg(a, 1))); }

bool greater(const QILobject* x, const QILobject* y) {
  if (isFix(x) && isFix(y)) return fix(x) > fix(y);
  return QILrealValue(x) > QILrealValue(y);
}
QILobject* biGreaterp(QILobject* a) { return bool_(greater(QILcar(a), QILarg(a, 1))); }
// Not greater and not equal: a fixnum and a flonum of the same value are not equal, so 1 is
// less than 1.0 (and 1.0 less than 1). Stored scripts may rely on it.
QILobject* biLessp(QILobject* a) {
  QILobject *x = QILcar(a), *y = QILarg(a, 1);
  return bool_(!greater(x, y) && !QILequal(x, y));
}

QILobject* biMember(QILobject* a) {
  QILobject* x = QILcar(a);
  QILobject* l = QILarg(a, 1);
  long n = QILlength(l);
  for (long i = 0; i < n && QILconsP(l); ++i, l = QILcdr(l))
    if (QILequal(QILcar(l), x)) return l;
  return M().nil;
}

QILobject* biAssoc(QILobject* a) {
  QILobject* k = QILcar(a);
  QILobject* l = QILarg(a, 1);
  long n = QILlength(l);
  for (long i = 0; i < n && QILconsP(l); ++i, l = QILcdr(l)) {
    QILobject* e = QILcar(l);
    if (QILconsP(e) && QILequal(QILcar(e), k)) return e;
  }
  return M().nil;
}

// Sorting by a user predicate: a bottom-up merge sort, so an inconsistent predicate (or one that
// collects garbage) still ends in n log n calls; the list keeps the elements alive meanwhile.
template <class Less>
void mergeSort(std::vector<QILobject*>& v, Less lessFn) {
  std::vector<QILobject*> tmp(v.size());
  for (size_t w = 1; w < v.size(); w *= 2) {
    for (size_t lo = 0; lo < v.size(); lo += 2 * w) {
      size_t mid = std::min(lo + w, v.size()), hi = std::min(lo + 2 * w, v.size());
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) tmp[k++] = lessFn(v[j], v[i]) ? v[j++] : v[i++];
      while (i < mid) tmp[k++] = v[i++];
      while (j < hi) tmp[k++] = v[j++];
    }
    v.swap(tmp);
  }
}

QILobject* quoted(QILobject* v) { return QILmakeList({M().quote, v}); }

// sortcar's comparison: car of each element quoted, its results passed to the predicate as
// they are, so its argument evaluation sees numbers as themselves and symbols as variables.
// Kept out of the comparison itself so a recursing predicate's frames stay small.
[[gnu::noinline]] bool carsInOrder(QILsymbol* p, QILsymbol* carSym, QILobject* x1, QILobject* x2) {
  QILrootGuard cars;
  QILobject* e1 = QILeval(QILmakeList({carSym, quoted(x1)}));
  cars.push(e1);
  QILobject* e2 = QILeval(QILmakeList({carSym, quoted(x2)}));
  cars.push(e2);
  return !QILisNil(QILeval(QILmakeList({p, e1, e2})));
}

QILobject* sortBy(QILobject* a, bool byCar) {
  QILobject* list = QILcar(a);
  QILobject* pred = QILarg(a, 1);
  QILsymbol* p =
      QILisNil(pred) || QILtypeOf(pred) != QIL_SYMBOL ? QILsymbolIntern("lessp") : static_cast<QILsymbol*>(pred);
  if (!p->function()) p = QILsymbolIntern("lessp");
  long n = QILlength(list);
  std::vector<QILobject*> v;
  v.reserve(static_cast<size_t>(n));
  QILobject* x = list;
  for (long i = 0; i < n && QILconsP(x); ++i, x = QILcdr(x)) v.push_back(QILcar(x));
  // the predicate may change the list: the elements stay alive on their own
  QILrootGuard keep;
  for (QILobject* e : v) keep.push(e);
  QILsymbol* carSym = QILsymbolIntern("car");
  auto lessFn = [&](QILobject* x1, QILobject* x2) {
    QILobject *e1, *e2;
    if (byCar) {
      return carsInOrder(p, carSym, x1, x2);
    } else if (QILconsP(x1) && QILconsP(x2)) {
      e1 = quoted(x1);
      e2 = quoted(x2);
    } else {
      e1 = x1;
      e2 = x2;
    }
    QILobject* form = QILmakeList({p, e1, e2});
    return !QILisNil(QILeval(form));
  };
  mergeSort(v, lessFn);
  x = list;
  for (size_t i = 0; i < v.size() && QILconsP(x); ++i, x = QILcdr(x)) cell(x)->car = v[i];
  return list;
}
QILobject* biSort(QILobject* a) { return sortBy(a, false); }
QILobject* biSortcar(QILobject* a) { return sortBy(a, true); }

QILobject* biSortstring(QILobject* a) {
  QILobject* list = QILcar(a);
  long n = QILlength(list);
  std::vector<std::string> texts;
  std::vector<bool> wasString;
  QILobject* x = list;
  for (long i = 0; i < n && QILconsP(x); ++i, x = QILcdr(x)) {
    std::string t;
    QILobject* e = QILcar(x);
    if (!QILtextOf(e, t)) {
      QILsetErrorf("sortstring: element %ld of the list is the wrong type, string/symbol expected\n", i + 1);
      return M().nil;
    }
    texts.push_back(std::move(t));
    wasString.push_back(QILtypeOf(e) == QIL_STRING);
  }
  std::stable_sort(texts.begin(), texts.end());
  x = list;
  for (size_t i = 0; i < texts.size(); ++i, x = QILcdr(x))
    cell(x)->car = wasString[i] ? static_cast<QILobject*>(QILstringIntern(texts[i])) : QILsymbolIntern(texts[i]);
  return list;
}

QILobject* biGetPname(QILobject* a) { return QILstringIntern(static_cast<QILsymbol*>(QILcar(a))->name()); }
QILobject* biMyBindName(QILobject*) { return QILstringIntern(QILcurrentFunctionName()); }
QILobject* biCurrentHost(QILobject*) { return QILstringIntern("VOVIVEZA"); }

QILobject* biCurrentDir(QILobject*) {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  if (ec) return M().nil;
  return QILstringIntern(p.string());
}

QILobject* biGetenv(QILobject* a) {
  const char* v = std::getenv(static_cast<QILsymbol*>(QILcar(a))->name().c_str());
  return v ? static_cast<QILobject*>(QILsymbolIntern(v)) : M().nil;
}

const QILbuiltinDef kData[] = {
    {"t", biT, "", 0, 0, 1},
    {"nil", biNil, "", 0, 0, 1},
    {"not", biNot, "g", 1, 1, 1},
    {"null", biNot, "g", 1, 1, 1},
    {"and", biAnd, "g", 0, 1024, 1},
    {"or", biOr, "g", 0, 1024, 1},
    {"list", biList, "g", 1, 1024, 1},
    {"cons", biCons, "gg", 2, 2, 1},
    {"xcons", biXcons, "gg", 2, 2, 1},
    {"append", biAppend, "ll", 2, 2, 1},
    {"append1", biAppend1, "lg", 2, 2, 1},
    {"car", biCar, "l", 1, 1, 1},
    {"cdr", biCdr, "l", 1, 1, 1},
    {"nth", biNth, "xl", 2, 2, 1},
    {"rplaca", biRplaca, "lg", 2, 2, 1},
    {"rplacd", biRplacd, "lg", 2, 2, 1},
    {"delete", biDelete, "gli", 2, 3, 1},
    {"length", biLength, "l", 1, 1, 1},
    {"add", biAdd, "nn", 2, 2, 1},
    {"+", biAdd, "nn", 2, 2, 1},
    {"diff", biDiff, "nn", 2, 2, 1},
    {"-", biDiff, "nn", 2, 2, 1},
    {"times", biTimes, "nn", 2, 2, 1},
    {"*", biTimes, "nn", 2, 2, 1},
    {"Divide", biDivide, "nn", 2, 2, 1},
    {"/", biDivide, "nn", 2, 2, 1},
    {"boole", biBoole, "iii", 3, 3, 1},
    {"lsh", biLsh, "ii", 2, 2, 1},
    {"equal", biEqual, "gg", 2, 2, 1},
    {"eq", biEqual, "gg", 2, 2, 1},
    {"greaterp", biGreaterp, "nn", 2, 2, 1},
    {">", biGreaterp, "nn", 2, 2, 1},
    {"lessp", biLessp, "nn", 2, 2, 1},
    {"<", biLessp, "nn", 2, 2, 1},
    {"member", biMember, "gl", 2, 2, 1},
    {"assoc", biAssoc, "gl", 2, 2, 1},
    {"sort", biSort, "ls", 2, 2, 1},
    {"sortcar", biSortcar, "ls", 2, 2, 1},
    {"sortstring", biSortstring, "l", 1, 1, 1},
    {"get_pname", biGetPname, "s", 1, 1, 1},
    {"myBindName", biMyBindName, "", 0, 0, 1},
    {"currentHost", biCurrentHost, "", 0, 0, 1},
    {"currentDir", biCurrentDir, "", 0, 0, 1},
    {"getenv", biGetenv, "s", 1, 1, 1},
};

}  // namespace

void QILregisterDataBuiltins() { QILdefBuiltins(kData); }
