// Getters and iterators: header fields, counts, properties, sweeps, signals and types,
// and the point iterators over the loaded value arrays. Iterators hand out values (not
// pointers into arrays that may move).
#include <cmath>
#include <cstring>

#include "gdl/gdlreader.h"

namespace {

// Guard for the entry points: a true result means the message is already written, so a caller just
// returns its own failure value. It must run before obj is dereferenced, including for any message
// that prints obj->path.
bool nullObject(const GdlObject* obj) {
  if (obj) return false;
  gdlSetError("Error: Null GDL object !!");
  return true;
}

// For a reference, the size field of the type record holds the index of the type it names. With
// type 5 a reference, types[5].size 2 and types[2] a double, the result is the double kind. An
// index out of range gives -1. The guard stops a chain that loops back on itself after 64 steps;
// the kind is then still a reference, which valueOf turns into NaN.
int resolveKind(const GdlObject* obj, int kind, int64_t type) {
  // A type reference reads as the kind of the type it names.
  for (int guard = 0; kind == GDL_KIND_TYPEREF && guard < 64; ++guard) {
    if (type < 0 || type >= static_cast<int64_t>(obj->types.size())) return -1;
    int ref = obj->types[type].size;
    if (ref < 0 || ref >= static_cast<int>(obj->types.size())) return -1;
    kind = obj->types[ref].kind;
    type = ref;
  }
  return kind;
}

// Copies a T from byte offset off, or returns false and leaves v unset when the value would not
// fit. With 8 bytes loaded, a 4-byte read at offset 6 is refused since 10 > 8. memcpy is used
// because off need not be aligned for T.
template <class T>
bool load(const std::vector<unsigned char>& a, int64_t off, T& v) {
  if (off < 0 || off + static_cast<int64_t>(sizeof(T)) > static_cast<int64_t>(a.size())) return false;
  std::memcpy(&v, a.data() + off, sizeof(T));
  return true;
}

// The value of one entry as a number: digital states 0 and 1 are 0 and 1, a bus its
// unsigned value, any other state NaN.
double valueOf(const GdlObject* obj, const GdlItem& it, int64_t entry) {
  if (entry < 0 || entry >= static_cast<int64_t>(it.offsets.size())) return NAN;
  // A negative offset marks an entry without a value, such as the end mark between outer sweeps,
  // so it must be tested before any array is chosen.
  int64_t off = it.offsets[entry];
  if (off < 0) return NAN;
  int kind = resolveKind(obj, it.kind, it.type);
  switch (kind) {
    case GDL_KIND_BYTE:
    // Bytes share the 2-byte storage with shorts, so both are read as 16 bits from data2.
    case GDL_KIND_SHORT: {
      int16_t v;
      return load(obj->data2, off, v) ? v : NAN;
    }
    case GDL_KIND_UBYTE:
    case GDL_KIND_USHORT: {
      uint16_t v;
      return load(obj->data2, off, v) ? v : NAN;
    }
    case GDL_KIND_LONG: {
      int32_t v;
      return load(obj->data4, off, v) ? v : NAN;
    }
    case GDL_KIND_ULONG: {
      uint32_t v;
      return load(obj->data4, off, v) ? v : NAN;
    }
    case GDL_KIND_FLOAT:
    // A complex kind reads one part here. The imaginary part is an entry of its own, and callers
    // ask for it with entry + 1.
    case GDL_KIND_COMPLEX_FLOAT: {
      float v;
      return load(obj->data4, off, v) ? v : NAN;
    }
    case GDL_KIND_DOUBLE:
    case GDL_KIND_COMPLEX_DOUBLE: {
      double v;
      return load(obj->data8, off, v) ? v : NAN;
    }
    case GDL_KIND_CHAR: {
      unsigned char c;
      if (!load(obj->data1, off, c)) return NAN;
      return c == '0' ? 0.0 : c == '1' ? 1.0 : NAN;
    }
    case GDL_KIND_BUS: {
      // The width comes from the entry's own recorded length, not from the type. An entry with no
      // recorded length counts as 0 wide and gives NaN.
      int64_t len = entry < static_cast<int64_t>(it.busLengths.size()) ? it.busLengths[entry] : 0;
      if (len <= 0 || off + len > static_cast<int64_t>(obj->data1.size())) return NAN;
      double v = 0;
      for (int64_t k = 0; k < len; ++k) {
        char c = static_cast<char>(obj->data1[off + k]);
        if (c != '0' && c != '1') return NAN;
        // The most significant digit comes first: "101" goes 1, 2, 5. A double holds 53
        // significant bits, so wider buses may be rounded.
        v = v * 2 + (c - '0');
      }
      return v;
    }
    default:
      return NAN;
  }
}

// Sweeps are stored outermost first, so the last one is the fastest. The result is -1 without
// sweeps, hence callers check sweepCount before using it as an index.
int innermost(const GdlObject* obj) { return obj->sweepCount - 1; }

bool nothingLoaded(const GdlObject* obj) {
  return obj->data8.empty() && obj->data4.empty() && obj->data2.empty() && obj->data1.empty();
}

// Reads the file on first use, and leaves arrays that already hold something alone, so calling it
// from each iterator is cheap. A negative result from gdlReadData is the failure case.
bool loadFirst(GdlObject* obj) {
  if (!nothingLoaded(obj)) return true;
  return gdlReadData(obj) >= 0;
}

// VCD: the change of item in force at 1-based time point p; -1 none.
int64_t changeAt(const GdlObject* obj, const GdlItem& it, int64_t p) {
  // -2 is kept apart from -1 so that gdlGetData can treat a signal that has not started yet as NaN
  // rather than as an error.
  if (it.firstPoint < 0 || p - 1 < it.firstPoint) return -2;  // before the first change
  int64_t t = it.firstPoint;
  for (int64_t c = 0; c < static_cast<int64_t>(it.repeats.size()); ++c) {
    // t is the 0-based time point just past change c. With firstPoint 2 and repeats {3, 4}, p = 3
    // to 5 give change 0, p = 6 to 9 give change 1, p = 10 gives -1 and p = 2 gives -2.
    t += it.repeats[c];
    if (p - 1 < t) return c;
  }
  (void)obj;
  return -1;
}

// The entry of a complex item's real part at 1-based point p (two entries per point,
// one per end mark).
int64_t complexEntry(const GdlObject* obj, int64_t p) {
  int64_t base = 0;
  int64_t rest = p - 1;
  if (obj->sweepCount > 1) {
    for (int64_t e : obj->outerEntries) {
      if (e <= 0 || rest < e) break;
      rest -= e;
      // An outer sweep of e entries has e - 1 points and one end mark, which take 2 * (e - 1) + 1
      // entries in the complex item. With e = 3 and p = 5, rest drops from 4 to 1 and base becomes
      // 5, so the real part is entry 7 and the imaginary part entry 8.
      base += 2 * (e - 1) + 1;
    }
  }
  return base + 2 * rest;
}

// Moves past the end of an outer sweep. With one sweep this is a plain step over the mark.
// Otherwise the inner iteration restarts at 1 and all outer ones advance together, not like the
// digits of a counter: {2, 2, 5} becomes {3, 3, 1}.
void nextOuterSweep(GdlObject* obj) {
  int inner = innermost(obj);
  if (obj->sweepCount == 1) {
    ++obj->iteration[inner];
    return;
  }
  obj->iteration[inner] = 1;
  for (int i = 0; i < inner; ++i) ++obj->iteration[i];
}

// Finds the current point: its 1-based position p, or 0 when the data are exhausted,
// -1 on a failure (message written).
int64_t currentPoint(GdlObject* obj) {
  int inner = innermost(obj);
  // Two tries are enough to step over one end mark and land on the first point of the next outer
  // sweep. A second mark in a row is reported as wrong data. This may change obj->iteration, so
  // callers must read the iterations afterwards.
  for (int tries = 0; tries < 2; ++tries) {
    int64_t p = gdlSweepDataOffset(obj);
    // With the whole file loaded, a position that cannot be found simply means the end. With a
    // limited reading size, or an inner iteration below 1, it counts as a failure.
    if (p < 0) return obj->readSize == 0 && obj->iteration[inner] > 0 ? 0 : -1;
    const GdlItem& it = obj->items[inner];
    if (p - 1 >= static_cast<int64_t>(it.offsets.size())) return 0;
    if (it.offsets[p - 1] >= 0) return p;
    // A mark on the last entry closes the data, so there is no further outer sweep to move to.
    if (obj->readSize == 0 && p >= it.total) return 0;
    nextOuterSweep(obj);
    if (tries == 1 && obj->readSize == 0) {
      gdlSetError("Error: wrong data !!");
      return -1;
    }
  }
  gdlSetError("Error: wrong data !!");
  return -1;
}

double outerValue(const GdlObject* obj, int level) {
  const GdlItem& it = obj->items[level];
  // With a reading size set, the outer value is taken from entry 0. Otherwise the 1-based
  // iteration picks the entry, in strides of paramCount when there are sweep parameters:
  // paramCount 3 and iteration 2 give entry 3.
  int64_t entry = obj->readSize > 0     ? 0
                  : obj->paramCount > 0 ? obj->paramCount * (obj->iteration[level] - 1)
                                        : obj->iteration[level] - 1;
  return valueOf(obj, it, entry);
}

// True means refused, with the message written. Passing it guarantees that items and iteration
// both have an element for the innermost sweep, which the iterators then index without further
// checks.
bool refuseSweepless(GdlObject* obj) {
  if (obj->sweepCount >= 1 && static_cast<int>(obj->items.size()) >= obj->sweepCount &&
      obj->iteration.size() >= static_cast<size_t>(obj->sweepCount))
    return false;
  gdlSetError("Error: No sweep data found in %s !!", obj->path.c_str());
  return true;
}

}  // namespace

// Makes the conversion available outside the unnamed namespace. The entry is 0-based, and one that
// is out of range or has no value gives NaN.
double gdlItemValue(const GdlObject* obj, const GdlItem& it, int64_t entry) { return valueOf(obj, it, entry); }

// ---- simple getters ---------------------------------------------------------------------

int gdlGetAnalysisType(GdlObject* obj) { return nullObject(obj) ? -1 : obj->analysis; }
// The returned text belongs to the object: it must not be freed, and it goes stale when the object
// is destroyed or its string changes.
const char* gdlGetTitle(GdlObject* obj) { return nullObject(obj) ? nullptr : obj->title.c_str(); }
const char* gdlGetVersion(GdlObject* obj) { return nullObject(obj) ? nullptr : obj->version.c_str(); }
const char* gdlGetDate(GdlObject* obj) { return nullObject(obj) ? nullptr : obj->date.c_str(); }
// The count getters return -1 for a null object, so that 0 keeps its meaning of none present.
int gdlGetSweepCount(GdlObject* obj) { return nullObject(obj) ? -1 : obj->sweepCount; }
int gdlGetSignalCount(GdlObject* obj) { return nullObject(obj) ? -1 : obj->signalCount; }
int gdlGetVarCount(GdlObject* obj) { return nullObject(obj) ? -1 : obj->varCount; }
int gdlGetProbeCount(GdlObject* obj) { return nullObject(obj) ? -1 : obj->probeCount; }
int gdlGetSweepParamCount(GdlObject* obj) { return nullObject(obj) ? -1 : obj->paramCount; }
int gdlGetTypeCount(GdlObject* obj) { return nullObject(obj) ? -1 : obj->typeCount; }

// This and the next five getters only fix the scope that gdlGetProperty searches; results and
// failures are passed through unchanged.
int gdlGetHeaderProp(GdlObject* obj, const char* name, int* kind, double* value) {
  return gdlGetProperty(obj, name, GDL_SCOPE_HEADER, kind, value);
}
int gdlGetTypeProp(GdlObject* obj, const char* name, int* kind, double* value) {
  return gdlGetProperty(obj, name, GDL_SCOPE_TYPE, kind, value);
}
int gdlGetSweepProp(GdlObject* obj, const char* name, int* kind, double* value) {
  return gdlGetProperty(obj, name, GDL_SCOPE_SWEEP, kind, value);
}
int gdlGetTraceProp(GdlObject* obj, const char* name, int* kind, double* value) {
  return gdlGetProperty(obj, name, GDL_SCOPE_TRACE, kind, value);
}
int gdlGetValueProp(GdlObject* obj, const char* name, int* kind, double* value) {
  return gdlGetProperty(obj, name, GDL_SCOPE_MEMBER, kind, value);
}
int gdlGetTrailerProp(GdlObject* obj, const char* name, int* kind, double* value) {
  return gdlGetProperty(obj, name, GDL_SCOPE_TRAILER, kind, value);
}

// ---- sweeps, signals, types -----------------------------------------------------------

int gdlGetSweepInfo(GdlObject* obj, int n, std::string* name, int* type, int* kind) {
  if (nullObject(obj)) return -1;
  // Sweeps occupy the first items, so a sweep number is also its item index. Signals need
  // gdlSignalToItem instead.
  if (n < 0 || n >= obj->sweepCount || n >= static_cast<int>(obj->items.size())) {
    gdlSetError("Error: Sweep %d not found in %s", n, obj->path.c_str());
    return -1;
  }
  const GdlItem& it = obj->items[n];
  // The output pointers are optional. Other getters pass nullptr for all of them to use this
  // function as a range check.
  if (name) *name = gdlPoolText(obj, it.name);
  if (type) *type = gdlTypeNumber(obj, static_cast<int>(it.type));
  if (kind) *kind = it.kind;
  return n;
}

int64_t gdlGetSweepSize(GdlObject* obj, int n) {
  if (gdlGetSweepInfo(obj, n, nullptr, nullptr, nullptr) < 0) return -1;
  // A count of 0 is taken as not read yet and triggers a read. The count is then fetched from the
  // object again, because reading may have filled it in.
  if (obj->items[n].count == 0 && gdlReadData(obj) < 0) return -1;
  return obj->items[n].count;
}

int gdlGetSigInfo(GdlObject* obj, int n, std::string* name, int* type, int* kind) {
  if (nullObject(obj)) return -1;
  int item = n < obj->signalCount ? gdlSignalToItem(obj, n) : -1;
  if (item < 0) {
    gdlSetError("Error: Signal %d not found in %s", n, obj->path.c_str());
    return -1;
  }
  const GdlItem& it = obj->items[item];
  if (name) *name = gdlPoolText(obj, it.name);
  if (type) *type = gdlTypeNumber(obj, static_cast<int>(it.type));
  if (kind) *kind = it.kind;
  // Returns the item index, not n. The getters below rely on this to index obj->items directly.
  return item;
}

std::string gdlGetSigName(GdlObject* obj, int n) {
  int item = gdlGetSigInfo(obj, n, nullptr, nullptr, nullptr);
  if (item < 0) return {};
  const GdlItem& it = obj->items[item];
  if (obj->format != GDL_FMT_VCD) return gdlPoolText(obj, it.name);
  // The scope path, outermost first, then the full reference name.
  std::vector<int> scopes;
  // Walks from the innermost scope to the root through the parent links. Stopping at as many
  // scopes as there are prefixes ends the walk even if the links form a loop.
  for (int64_t s = it.prefix;
       s >= 0 && s < static_cast<int64_t>(obj->prefixes.size()) && scopes.size() < obj->prefixes.size();
       s = obj->prefixes[s].parent)
    scopes.push_back(static_cast<int>(s));
  std::string out;
  for (auto i = scopes.rbegin(); i != scopes.rend(); ++i) {
    out += gdlPoolText(obj, obj->prefixes[*i].name);
    out += '.';
  }
  // For VCD items the type field is used as a text pool position rather than a type index. Scopes
  // top and cpu with the reference clk give "top.cpu.clk".
  out += gdlPoolText(obj, it.type);
  return out;
}

int gdlGetBusWidth(GdlObject* obj, int n) {
  int item = gdlGetSigInfo(obj, n, nullptr, nullptr, nullptr);
  if (item < 0) return 0;
  const GdlItem& it = obj->items[item];
  if (it.kind == GDL_KIND_BUS) return it.members;
  if (it.kind == GDL_KIND_CHAR) return 1;
  gdlSetError("Error: Not a digital signal !!");
  return 0;
}

// Returns what gdlFindSignal finds, which is an item index; gdlGetSigNumber converts it into a
// signal number.
int gdlGetSigIndex(GdlObject* obj, const char* name) {
  if (nullObject(obj)) return -1;
  if (!name) {
    gdlSetError("Error: Null argument !!");
    return -1;
  }
  return gdlFindSignal(obj, name);
}

int gdlGetSigNumber(GdlObject* obj, const char* name) {
  int item = gdlGetSigIndex(obj, name);
  if (item < 0) return -1;
  int n = gdlItemToSignal(obj, item);
  // The name can match an item that has no signal number; that is reported as not found too.
  if (n < 0) gdlSetError("Error: No signal named %s found in %s", name, obj->path.c_str());
  return n;
}

int gdlGetTypeInfo(GdlObject* obj, int number, std::string* name, int* kind) {
  if (nullObject(obj)) return -1;
  int index = gdlTypeIndex(obj, number);
  if (index < 0) {
    gdlSetError("Error: Type %d not found in %s", number, obj->path.c_str());
    return -1;
  }
  if (name) *name = gdlPoolText(obj, obj->types[index].name);
  if (kind) *kind = obj->types[index].kind;
  return index;
}

namespace {
// Turns a type number into an index in obj->types and insists on a structure. The -1 result comes
// with a message already written.
int structIndex(GdlObject* obj, int number) {
  int index = gdlTypeIndex(obj, number);
  if (index < 0) {
    gdlSetError("Error: No type %d exists in %s !!", number, obj->path.c_str());
    return -1;
  }
  if (obj->types[index].kind != GDL_KIND_STRUCT) {
    gdlSetError("Error: Type %s has no element !!", gdlPoolText(obj, obj->types[index].name));
    return -1;
  }
  return index;
}
}  // namespace

int gdlGetTypeElemCount(GdlObject* obj, int number) {
  if (nullObject(obj)) return -1;
  int index = structIndex(obj, number);
  return index < 0 ? -1 : obj->types[index].members;
}

int gdlGetTypeElem(GdlObject* obj, int number, int member, std::string* name, int* kind) {
  if (nullObject(obj)) return 0;
  int index = structIndex(obj, number);
  if (index < 0) return 0;
  int seen = 0;
  for (size_t i = static_cast<size_t>(index) + 1; i < obj->types.size(); ++i) {
    // Elements follow their structure in the table but may be interleaved with elements of nested
    // types, so the owner decides. With the structure at 4 and owners 4, 5, 4 at indexes 5, 6, 7,
    // member 1 is type 7.
    if (obj->types[i].owner != index) continue;
    if (seen++ == member) {
      if (name) *name = gdlPoolText(obj, obj->types[i].name);
      if (kind) *kind = obj->types[i].kind;
      return 1;
    }
  }
  gdlSetError("Error: No element %d exists in structure %s !!", member, gdlPoolText(obj, obj->types[index].name));
  return 0;
}

int gdlGetArraySize(GdlObject* obj, int number) {
  if (nullObject(obj)) return 0;
  int index = gdlTypeIndex(obj, number);
  if (index < 0 || obj->types[index].kind != GDL_KIND_ARRAY) {
    gdlSetError("Error: Type %d is not an ARRAY type", number);
    return 0;
  }
  // For arrays, members holds the element count, the same field that gives the element count of a
  // structure.
  return obj->types[index].members;
}

int gdlGetStringSize(GdlObject* obj, int number) {
  if (nullObject(obj)) return 0;
  int index = gdlTypeIndex(obj, number);
  if (index < 0 || obj->types[index].kind != GDL_KIND_STRING) {
    gdlSetError("Error: Type %s is not a STRING type", index < 0 ? "" : gdlPoolText(obj, obj->types[index].name));
    return 0;
  }
  // For strings the length is in size, not in members.
  return obj->types[index].size;
}

// ---- iterators --------------------------------------------------------------------------

int gdlSetSweepIteration(GdlObject* obj, const std::vector<int64_t>& iterations) {
  if (nullObject(obj)) return 0;
  if (obj->sweepCount < 1) {
    gdlSetError("Error: No sweep found in %s !!", obj->path.c_str());
    return 0;
  }
  if (iterations.size() < static_cast<size_t>(obj->sweepCount)) {
    gdlSetError("Error: Second argument is not sufficient!!");
    return 0;
  }
  // All values are checked before any is stored, so a refused call leaves the current position as
  // it was. Iterations are 1-based, and values past sweepCount are ignored.
  for (int i = 0; i < obj->sweepCount; ++i)
    if (iterations[i] < 1) {
      gdlSetError("Error: Second argument is not sufficient!!");
      return 0;
    }
  obj->iteration.assign(iterations.begin(), iterations.begin() + obj->sweepCount);
  return 1;
}

// Reports the current position without advancing it. An inner position with no value gives NaN and
// still returns 1, so callers must test the value itself.
int gdlGetSweepValues(GdlObject* obj, std::vector<int64_t>& indexes, std::vector<double>& values) {
  indexes.clear();
  values.clear();
  if (nullObject(obj)) return 0;
  if (obj->sweepCount < 1 || obj->iteration.size() < static_cast<size_t>(obj->sweepCount)) {
    gdlSetError("Error: No sweep found in %s !!", obj->path.c_str());
    return 0;
  }
  if (!loadFirst(obj)) return 0;
  int inner = innermost(obj);
  for (int i = 0; i < inner; ++i) {
    indexes.push_back(obj->iteration[i]);
    values.push_back(outerValue(obj, i));
  }
  indexes.push_back(obj->iteration[inner]);
  int64_t p = gdlSweepDataOffset(obj);
  values.push_back(p > 0 ? valueOf(obj, obj->items[inner], p - 1) : NAN);
  return 1;
}

int gdlGetData(GdlObject* obj, std::vector<int64_t>& indexes, std::vector<double>& sweeps,
               std::vector<double>& signals) {
  indexes.clear();
  sweeps.clear();
  signals.clear();
  if (nullObject(obj)) return 0;
  if (obj->format == GDL_FMT_VCD && !obj->data8.empty()) {
    gdlSetError("Error: gdlGetData doesn't support mixed data!!");
    return 0;
  }
  if (refuseSweepless(obj)) return 0;
  if (obj->items.empty() || obj->signalCount < 1) {
    gdlSetError("Error: Signal not found in %s", obj->path.c_str());
    return 0;
  }
  int k0 = obj->items[0].kind;
  if (k0 != GDL_KIND_FLOAT && k0 != GDL_KIND_DOUBLE) {
    gdlSetError("Error: Invalid sweep type %d !!", k0);
    return 0;
  }
  if (!loadFirst(obj)) return 0;
  int inner = innermost(obj);
  int64_t p = currentPoint(obj);
  if (p <= 0) return 0;
  // Copied only after currentPoint, which may have moved on to the next outer sweep, and before
  // the step at the end, so the indexes match the values returned.
  indexes.assign(obj->iteration.begin(), obj->iteration.end());
  sweeps.resize(static_cast<size_t>(obj->sweepCount));
  for (int i = 0; i < inner; ++i) sweeps[i] = outerValue(obj, i);
  sweeps[inner] = valueOf(obj, obj->items[inner], p - 1);
  // Signals start as NaN, and those skipped in the loop keep it, so signals[n] stays aligned with
  // signal number n.
  signals.resize(static_cast<size_t>(obj->signalCount), NAN);
  for (int n = 0; n < obj->signalCount; ++n) {
    int item = gdlSignalToItem(obj, n);
    if (item < 0) continue;
    // An alias takes its values from the item that the hash table gives for its name. If the
    // lookup finds nothing, the item itself is used.
    if (obj->items[item].mark == GDL_MARK_ALIAS) {
      GdlHashEntry* e = gdlHashLookup(obj, gdlPoolText(obj, obj->items[item].name), GDL_HASH_ITEM, -1, false, nullptr);
      if (e && e->index >= 0) item = e->index;
    }
    const GdlItem& it = obj->items[item];
    if (it.kind == GDL_KIND_COMPLEX_FLOAT || it.kind == GDL_KIND_COMPLEX_DOUBLE || it.kind == GDL_KIND_STRUCT ||
        it.kind == GDL_KIND_ARRAY) {
      gdlSetError("Error: Signal %s has wrong type !!", gdlPoolText(obj, it.name));
      return 0;
    }
    if (it.type == -1 && it.kind == GDL_KIND_NONE) continue;
    int64_t entry = p - 1;
    if (obj->format == GDL_FMT_VCD) {
      // VCD items store changes, not one value per time point, so the point must first be mapped
      // to the change in force.
      entry = changeAt(obj, it, p);
      if (entry == -2) continue;  // before its first change
      if (entry < 0) {
        gdlSetError("Error:  Missing signal data !!");
        return 0;
      }
    }
    if (entry >= static_cast<int64_t>(it.offsets.size()) || it.offsets[entry] < 0) {
      gdlSetError("Error: Weird data !!");
      return 0;
    }
    signals[n] = valueOf(obj, it, entry);
  }
  // The step comes last: a signal that fails above leaves the iteration on the same point. A loop
  // calling this function until it returns 0 visits the points in order.
  ++obj->iteration[inner];
  return 1;
}

namespace {
// Shared body of the two record getters: each call collects the points from the current position
// up to the end of the outer sweep and returns their number. The result is 0 at the end of the
// data as well as on failure.
int records(GdlObject* obj, int n, std::vector<double>& sweeps, std::vector<double>* reals, std::vector<double>* imags,
            const char* name) {
  sweeps.clear();
  if (reals) reals->clear();
  if (imags) imags->clear();
  if (nullObject(obj)) return 0;
  if (obj->readSize > 0) {
    gdlSetError("Error: limited reading size is set, improper fuction %s used !!", name);
    return 0;
  }
  if (refuseSweepless(obj)) return 0;
  int item = gdlGetSigInfo(obj, n, nullptr, nullptr, nullptr);
  if (item < 0) return 0;
  const GdlItem& it = obj->items[item];
  bool complex = it.kind == GDL_KIND_COMPLEX_FLOAT || it.kind == GDL_KIND_COMPLEX_DOUBLE;
  if (imags && obj->format == GDL_FMT_VCD) {
    gdlSetError("Error: gdlGetCompSigRecord dosn't support VCD format !!");
    return 0;
  }
  if (imags && !complex) {
    gdlSetError("Error: Signal %d is not a complex type !!", n);
    return 0;
  }
  if (!loadFirst(obj)) return 0;
  int inner = innermost(obj);
  int64_t p = currentPoint(obj);
  if (p < 0) return 0;
  while (p > 0) {
    const GdlItem& x = obj->items[inner];
    // An end mark or the end of the entries closes the record. p stays positive here, which is how
    // the code after the loop knows to move on.
    if (p - 1 >= static_cast<int64_t>(x.offsets.size()) || x.offsets[p - 1] < 0) break;
    sweeps.push_back(valueOf(obj, x, p - 1));
    if (complex) {
      int64_t e = complexEntry(obj, p);
      reals->push_back(valueOf(obj, it, e));
      imags->push_back(valueOf(obj, it, e + 1));
    } else {
      int64_t e = p - 1;
      if (obj->format == GDL_FMT_VCD) e = changeAt(obj, it, p);
      // A VCD signal with no change in force gives NaN, which keeps the values the same length as
      // the sweeps.
      reals->push_back(e >= 0 ? valueOf(obj, it, e) : NAN);
    }
    ++obj->iteration[inner];
    p = gdlSweepDataOffset(obj);
  }
  // At the end of an outer sweep the iterations move on to the next one.
  if (p > 0) nextOuterSweep(obj);
  return static_cast<int>(sweeps.size());
}
}  // namespace

int gdlGetSigRecord(GdlObject* obj, int n, std::vector<double>& sweeps, std::vector<double>& values) {
  return records(obj, n, sweeps, &values, nullptr, "gdlGetSigRecord");
}

int gdlGetCompSigRecord(GdlObject* obj, int n, std::vector<double>& sweeps, std::vector<double>& reals,
                        std::vector<double>& imags) {
  return records(obj, n, sweeps, &reals, &imags, "gdlGetCompSigRecord");
}

// Reads one signal at the current position without advancing it. Unlike gdlGetData it does not
// step over an end mark: a scalar there is reported as missing data, as is a VCD signal before its
// first change.
int gdlGetSigValue(GdlObject* obj, int n, double* value, double* imag) {
  if (nullObject(obj)) return 0;
  if (refuseSweepless(obj)) return 0;
  int item = gdlGetSigInfo(obj, n, nullptr, nullptr, nullptr);
  if (item < 0) return 0;
  const GdlItem& it = obj->items[item];
  if (it.kind == GDL_KIND_STRUCT || it.kind == GDL_KIND_ARRAY) {
    gdlSetError("Error: Signal %s is not a scalar !!", gdlPoolText(obj, it.name));
    return 0;
  }
  if (!loadFirst(obj)) return 0;
  int64_t p = gdlSweepDataOffset(obj);
  if (p <= 0) return 0;
  bool complex = it.kind == GDL_KIND_COMPLEX_FLOAT || it.kind == GDL_KIND_COMPLEX_DOUBLE;
  // A complex item has two entries per point, so its entry numbers run ahead of the sweep's and p
  // - 1 would pick the wrong one.
  int64_t e = complex ? complexEntry(obj, p) : p - 1;
  if (obj->format == GDL_FMT_VCD) e = changeAt(obj, it, p);
  if (e < 0 || e >= static_cast<int64_t>(it.offsets.size()) || it.offsets[e] < 0) {
    gdlSetError("Error:  Missing signal data !!");
    return 0;
  }
  if (value) *value = valueOf(obj, it, e);
  // Real signals report an imaginary part of 0, so callers can pass imag without checking the kind
  // first.
  if (imag) *imag = complex ? valueOf(obj, it, e + 1) : 0.0;
  return 1;
}
