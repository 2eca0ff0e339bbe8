/*
 * Holds two constant tables of signal types and answers questions in both directions: index to
 * text by a checked array access, text to index by a hash map. The maps for names and those for
 * keywords are built separately, on the first lookup that needs them, and can be dropped at any
 * time because the next lookup builds them again. The dependent and independent tables number
 * their rows separately, so an index means nothing without knowing its table.
 */
#include "objects/types.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace {

// One row of a table. The position of the row is the type's index, so the order of the rows is
// part of the data.
struct TypeEntry {
  const char* name;
  const char* key;
};

// Keywords are kept exactly as written, including those that begin with the digit 1.
const TypeEntry kIndependent[] = {
    {"Invalid Type", "1Invalid Type"},   // 0
    {"Time", "1time"},                   // 1
    {"Frequency", "hz"},                 // 2
    {"Voltage X", "1V"},                 // 3
    {"Current X", "1I"},                 // 4
    {"Temperature", "1Temper"},          // 5
    {"Parameter", "1Parameter"},         // 6
    {"1st Parameter", "11stParameter"},  // 7
    {"Index", "1index"},                 // 8
};

// Inserting or moving a row renumbers the types after it. The numbered currents repeat the seven
// rows from 8 to 14 in four blocks, so a row of block b lies 7 * b further on: "Current Mag" is 9,
// and "Current Mag 3" is 9 + 21 = 30.
const TypeEntry kDependent[] = {
    {"Independent", "1Independent"},  // 0
    {"Voltages", "v"},                // 1
    {"Volts Mag", "vm"},              // 2
    {"Volts Real", "vr"},             // 3
    {"Volts Imag", "vi"},             // 4
    {"Volts Phase", "p"},             // 5
    {"Volts dB", "vdb"},              // 6
    {"Volts TDLY", "vt"},             // 7
    {"Currents", "i"},                // 8
    {"Current Mag", "im"},            // 9
    {"Current Real", "ir"},           // 10
    {"Current Imag", "ii"},           // 11
    {"Current Phase", "ip"},          // 12
    {"Current dB", "idb"},            // 13
    {"Current TDLY", "it"},           // 14
    {"Current 1", "i1"},              // 15
    {"Current Mag 1", "im1"},         // 16
    {"Current Real 1", "ir1"},        // 17
    {"Current Imag 1", "ii1"},        // 18
    {"Current Phase 1", "ip1"},       // 19
    {"Current dB 1", "idb1"},         // 20
    {"Current TDLY 1", "it1"},        // 21
    {"Current 2", "i2"},              // 22
    {"Current Mag 2", "im2"},         // 23
    {"Current Real 2", "ir2"},        // 24
    {"Current Imag 2", "ii2"},        // 25
    {"Current Phase 2", "ip2"},       // 26
    {"Current dB 2", "idb2"},         // 27
    {"Current TDLY 2", "it2"},        // 28
    {"Current 3", "i3"},              // 29
    {"Current Mag 3", "im3"},         // 30
    {"Current Real 3", "ir3"},        // 31
    {"Current Imag 3", "ii3"},        // 32
    {"Current Phase 3", "ip3"},       // 33
    {"Current dB 3", "idb3"},         // 34
    {"Current TDLY 3", "it3"},        // 35
    {"Current 4", "i4"},              // 36
    {"Current Mag 4", "im4"},         // 37
    {"Current Real 4", "ir4"},        // 38
    {"Current Imag 4", "ii4"},        // 39
    {"Current Phase 4", "ip4"},       // 40
    {"Current dB 4", "idb4"},         // 41
    {"Current TDLY 4", "it4"},        // 42
    {"Power", "power"},               // 43
    {"Power Mag", "1Power Mag"},      // 44
    {"Power Real", "1Power Real"},    // 45
    {"Power Imag", "1Power Imag"},    // 46
    {"Power Phase", "1Power Phase"},  // 47
    {"Power dB", "1Power dB"},        // 48
    {"Power TDLY", "1Power TDLY"},    // 49
    {"TPOWRD", "1TPOWRD"},            // 50
    {"Noise V/Rt-Hz", "onoise"},      // 51
    {"I Noise", "inoise"},            // 52
    {"HD2", "hd2"},                   // 53
    {"HD3", "hd3"},                   // 54
    {"DIM2", "dim2"},                 // 55
    {"SIM2", "sim2"},                 // 56
    {"DIM3", "dim3"},                 // 57
    {"Z11", "z11"},                   // 58
    {"Z21", "z21"},                   // 59
    {"Z12", "z12"},                   // 60
    {"Z22", "z22"},                   // 61
    {"Zin", "zin"},                   // 62
    {"Zout", "zout"},                 // 63
    {"Y11", "y11"},                   // 64
    {"Y21", "y21"},                   // 65
    {"Y12", "y12"},                   // 66
    {"Y22", "y22"},                   // 67
    {"Yin", "yin"},                   // 68
    {"Yout", "yout"},                 // 69
    {"H11", "h11"},                   // 70
    {"H21", "h21"},                   // 71
    {"H12", "h12"},                   // 72
    {"H22", "h22"},                   // 73
    {"S11", "s11"},                   // 74
    {"S21", "s21"},                   // 75
    {"S12", "s12"},                   // 76
    {"S22", "s22"},                   // 77
    {"Params", "par"},                // 78
    {"LX", "lx"},                     // 79
    {"LV", "lv"},                     // 80
    {"Print/Plot", "print/Plot"},     // 81
    {"Expression", "expr"},           // 82
    {"All", "all"},                   // 83
};

constexpr int kIndepCount = static_cast<int>(sizeof kIndependent / sizeof kIndependent[0]);
constexpr int kDepCount = static_cast<int>(sizeof kDependent / sizeof kDependent[0]);
// A row added or lost by accident stops the build here. Two rows that swap places do not, since
// the count stays the same.
static_assert(kIndepCount == 9);
static_assert(kDepCount == 84);

using Dict = std::unordered_map<std::string_view, int>;

// A null pointer means that the map is not built. The map keys are views of the string literals in
// the tables, which live as long as the program, so no text is copied.
struct Dicts {
  std::unique_ptr<Dict> depNames, indepNames, depKeys, indepKeys;
};

// A static inside a function is made on first use, so a lookup during the start-up of another
// static object also finds it ready.
Dicts& dicts() {
  static Dicts d;
  return d;
}

std::unique_ptr<Dict> build(const TypeEntry* table, int count, bool keys) {
  auto d = std::make_unique<Dict>();
  // emplace leaves an existing entry alone: if two rows shared a text, the lower index would win.
  for (int i = 0; i < count; ++i) d->emplace(keys ? table[i].key : table[i].name, i);
  return d;
}

// The map must exist, so the callers run the matching init first. 0 is a valid index; compare the
// result with kTypeNotFound instead of testing it for zero.
int lookup(const std::unique_ptr<Dict>& d, std::string_view text) {
  auto it = d->find(text);
  return it == d->end() ? kTypeNotFound : it->second;
}

std::string_view entry(const TypeEntry* table, int count, int i, bool key) {
  // The empty view returned here has a null data(), so check the size before handing it to code
  // that wants a C string.
  if (i < 0 || i >= count) return {};
  return key ? table[i].key : table[i].name;
}

}  // namespace

// Each map is tested on its own, so repeated calls cost two null checks and rebuild nothing.
void typesInit() {
  Dicts& d = dicts();
  if (!d.depNames) d.depNames = build(kDependent, kDepCount, false);
  if (!d.indepNames) d.indepNames = build(kIndependent, kIndepCount, false);
}

// Kept apart from the names, so a program that looks up names alone does not pay for the keyword
// maps.
void typesInitKeys() {
  Dicts& d = dicts();
  if (!d.depKeys) d.depKeys = build(kDependent, kDepCount, true);
  if (!d.indepKeys) d.indepKeys = build(kIndependent, kIndepCount, true);
}

// Views returned earlier by typesDepName and its siblings stay valid, since they point into the
// tables and not into the maps.
void typesFree() {
  dicts().depNames.reset();
  dicts().indepNames.reset();
}

void typesFreeKeys() {
  dicts().depKeys.reset();
  dicts().indepKeys.reset();
}

int typesDepCount() { return kDepCount; }
int typesIndepCount() { return kIndepCount; }

// These four read the tables directly and need no init. Index 2, for example, gives "Volts Mag"
// and "vm" here, but "Frequency" and "hz" in the independent table.
std::string_view typesDepName(int i) { return entry(kDependent, kDepCount, i, false); }
std::string_view typesDepKey(int i) { return entry(kDependent, kDepCount, i, true); }
std::string_view typesIndepName(int i) { return entry(kIndependent, kIndepCount, i, false); }
std::string_view typesIndepKey(int i) { return entry(kIndependent, kIndepCount, i, true); }

int typesDepIndex(std::string_view name) {
  // Makes sure that the map lookup() dereferences is there, also after a typesFree().
  typesInit();
  return lookup(dicts().depNames, name);
}

int typesIndepIndex(std::string_view name) {
  typesInit();
  return lookup(dicts().indepNames, name);
}

// The keyword must be complete, with its leading 1 where it has one: "1Power Mag" gives 44, "Power
// Mag" is not found.
int typesDepKeyIndex(std::string_view keyword) {
  typesInitKeys();
  return lookup(dicts().depKeys, keyword);
}

// "hz" gives 2 and "1time" gives 1; "time" is not found.
int typesIndepKeyIndex(std::string_view keyword) {
  typesInitKeys();
  return lookup(dicts().indepKeys, keyword);
}
