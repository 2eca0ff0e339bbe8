/*
 * Converts node kind codes to and from list slots, and to table indexes, names and axis groups.
 * The codes are sparse, so the slot is built in three runs: dependent kinds keep their code,
 * independent ones follow from 84, and the manager's own kinds from 92. The tests at the end put
 * kinds into families, and gdmKindsCompatible joins those families.
 */
#include "gdm/kinds.h"

#include <string>

#include "objects/types.h"

namespace {
// The position in this array decides the slot, and both conversions read it, so they agree
// whatever the order. The length 6 and the range 92 to 97 are written out in them and must follow
// a change here.
constexpr int kOwnKinds[] = {gdmKindResult,      gdmKindSingleResult, gdmKindMeasures,
                             gdmKindOuterResult, gdmKindOuterSweep,   gdmKindScalarResult};
}  // namespace

int gdmKindIndex(int kind) {
  if (kind >= 0 && kind < gdmDependentKinds) return kind;
  // Kind 203 gives 203 - 201 + 84 = 86, and gdmKindFromIndex turns 86 back into 203.
  if (kind >= gdmKindTime && kind <= gdmKindIndexAxis) return kind - gdmKindTime + 84;
  for (int i = 0; i < 6; ++i)
    if (kOwnKinds[i] == kind) return 92 + i;
  return -1;
}

int gdmKindFromIndex(int index) {
  if (index >= 0 && index < gdmDependentKinds) return index;
  if (index >= 84 && index <= 91) return index - 84 + gdmKindTime;
  if (index >= 92 && index <= 97) return kOwnKinds[index - 92];
  return -1;
}

int gdmResultKind(int resultType) {
  switch (resultType) {
    case 0:
      return gdmKindResult;
    case 1:
      return gdmKindSingleResult;
    case 2:
      return gdmKindOuterResult;
    case 3:
      return gdmKindScalarResult;
    default:
      return -1;
  }
}

int gdmKindClass(int kind) {
  if (kind < 1000) return 0;
  if (kind < 2000) return 1;
  return 2;
}

int gdmKindClassAfter(int a, int b) { return (a == 3 && b != 3) || (a != 0 && b == 0) || (a == 2 && b == 1); }

int gdmKindTypeIndex(int kind) {
  if (kind >= 0 && kind < gdmDependentKinds) return kind;
  if (kind >= gdmKindTime && kind <= gdmKindIndexAxis) return kind - 200;
  return 78;
}

const char* gdmKindKeyword(int kind) {
  if (kind < 0 || kind >= gdmDependentKinds) return nullptr;
  std::string_view k = typesDepKey(kind);
  // The view's pointer goes out as a C string, so the table's text must end in a zero byte.
  return k.empty() ? nullptr : k.data();
}

const char* gdmKindName(int kind) {
  std::string_view n;
  if (kind >= 0 && kind < gdmDependentKinds)
    n = typesDepName(kind);
  else if (kind >= gdmKindTime && kind <= gdmKindIndexAxis)
    n = typesIndepName(kind - 200);
  else
    switch (kind) {
      case gdmKindResult:
        return "Result";
      case gdmKindSingleResult:
        return "Single Result";
      case gdmKindMeasures:
        return "Measures";
      case gdmKindOuterResult:
        return "Outer Result";
      case gdmKindOuterSweep:
        return "Outer Sweep";
      case gdmKindScalarResult:
        return "Scalar Result";
      default:
        return nullptr;
    }
  return n.empty() ? nullptr : n.data();
}

bool gdmKindIsVoltage(int kind) { return (kind >= 1 && kind <= 4) || kind == gdmKindVoltageX; }

bool gdmKindIsCurrent(int kind) {
  if (kind == gdmKindCurrentX) return true;
  // Each base opens a run of four, such as 8 to 11; the code after it, 12, is a phase and is left
  // out.
  for (int base : {8, 15, 22, 29, 36})
    if (kind >= base && kind <= base + 3) return true;
  return false;
}

bool gdmKindIsPhase(int kind) {
  return kind == 5 || kind == 12 || kind == 19 || kind == 26 || kind == 33 || kind == 40 || kind == 47;
}

bool gdmKindIsResult(int kind) {
  return kind == gdmKindResult || kind == gdmKindSingleResult || kind == gdmKindOuterResult ||
         kind == gdmKindScalarResult;
}

bool gdmKindsCompatible(int a, int b) {
  // Equal kinds match even outside the families. Otherwise both must be in one family: 1 and 203
  // match as voltages, 1 and 5 do not.
  if (gdmKindClass(a) == gdmKindClass(b) && a == b) return true;
  return (gdmKindIsPhase(a) && gdmKindIsPhase(b)) || (gdmKindIsVoltage(a) && gdmKindIsVoltage(b)) ||
         (gdmKindIsCurrent(a) && gdmKindIsCurrent(b)) || (gdmKindIsResult(a) && gdmKindIsResult(b));
}
