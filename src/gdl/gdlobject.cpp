// The GDL object and its tables: string pool and name hash, properties, types, items,
// scope prefixes, the value arrays and the sweep iteration bookkeeping.
#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "gdl/gdlreader.h"

namespace {
// Guards gErrorText, the single last-error message that objects and threads share; an object
// itself keeps just a code in lastError.
std::mutex gErrorMutex;
std::string gErrorText;

// Entries reserved on an item's first append; growEntries doubles from here, so an item goes 16,
// 32, 64.
constexpr int64_t kMinCapacity = 16;
}  // namespace

// ---- last-error text ----------------------------------------------------------------

void gdlSetErrorV(const char* format, va_list args) {
  // The measuring pass uses up its argument list, so it works on a copy and leaves args intact for
  // the pass that writes.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (n > 0) {
    // One byte more than the message, because vsnprintf also writes a terminator; the second
    // resize cuts it off again. An n of 0 or less leaves the text empty.
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(n));
  }
  // Formatting is finished by now, so the lock covers just the move of the text.
  std::lock_guard<std::mutex> lock(gErrorMutex);
  gErrorText = std::move(text);
}

void gdlSetError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  gdlSetErrorV(format, args);
  va_end(args);
}

void gdlClearError() {
  std::lock_guard<std::mutex> lock(gErrorMutex);
  gErrorText.clear();
}

const char* gdlGetErrorMessage() {
  std::lock_guard<std::mutex> lock(gErrorMutex);
  return gErrorText.c_str();
}

// obj may be null when there is no object to blame; then only the shared message is set.
void gdlSetNoMemory(GdlObject* obj) {
  gdlSetError("Error: Out of memory !!");
  if (obj) obj->lastError = GDL_ERR_NO_MEMORY;
}

void gdlBadData(GdlObject* obj) {
  gdlSetError("Malformed data file %s !!", obj ? obj->path.c_str() : "");
  if (obj) obj->lastError = GDL_ERR_BAD_DATA;
}

// ---- numbers --------------------------------------------------------------------------

std::string_view gdlTrim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  // The result is a view into the caller's characters and lives no longer than they do. Text of
  // blanks alone moves b up to e and gives an empty view.
  return text.substr(b, e - b);
}

bool gdlParseDouble(std::string_view text, double& value) {
  if (text.empty()) return false;
  const char* b = text.data();
  const char* e = b + text.size();
  if (*b == '+') {
    ++b;
    // from_chars takes no leading '+', so it is skipped by hand. A second sign must be refused
    // here, or "+-5" would pass as -5.
    if (b == e || *b == '-' || *b == '+') return false;
  }
  // from_chars ignores the locale, so the decimal sign is a point whatever the host settings.
  // Trailing characters are caught by comparing r.ptr with e: "1.5x" stops at the x and fails.
  auto r = std::from_chars(b, e, value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range && r.ptr == e) {
    // Beyond the range of a double: keep the sign and magnitude class.
    value = (*b == '-') ? -HUGE_VAL : HUGE_VAL;
    // A tiny value parses as out of range too; decide from the exponent sign.
    const char* x = std::find_if(b, e, [](char c) { return c == 'e' || c == 'E'; });
    // Traced: "1e999" keeps HUGE_VAL and "-1e999" its negative, while "-1e-999" has '-' after the
    // e and becomes -0.0. from_chars leaves value unset when out of range, so it has to be
    // assigned here.
    if (x != e && x + 1 != e && x[1] == '-') value = (*b == '-') ? -0.0 : 0.0;
    return true;
  }
  return r.ec == std::errc() && r.ptr == e;
}

// Converts by way of double, so it accepts the same spellings as gdlParseDouble; on failure value
// keeps what it held.
bool gdlParseFloat(std::string_view text, float& value) {
  double d;
  if (!gdlParseDouble(text, d)) return false;
  value = static_cast<float>(d);
  return true;
}

bool gdlParseInt(std::string_view text, int64_t& value) {
  if (text.empty()) return false;
  const char* b = text.data();
  const char* e = b + text.size();
  if (*b == '+') {
    ++b;
    if (b == e || *b == '-') return false;
  }
  // The whole text must be consumed: "12x" and "1.0" stop early and fail, as does a number too
  // large for 64 bits. gdlNumberKind depends on this to tell integers from reals.
  auto r = std::from_chars(b, e, value, 10);
  return r.ec == std::errc() && r.ptr == e;
}

bool gdlParseInt32(std::string_view text, int& value) {
  int64_t v;
  // Parsed in 64 bits first, so 2147483648 is refused instead of wrapping to a negative number;
  // value is untouched on failure.
  if (!gdlParseInt(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

// ---- the object -------------------------------------------------------------------------

GdlObject::GdlObject() : hashHeads(GDL_HASH_BUCKETS, -1) {}
GdlObject::~GdlObject() = default;

// A bad offset gives "" and not null. The pointer goes into the pool and dies when gdlAddString
// makes the pool grow, which is why names are stored as offsets; fetch the text again after adding
// strings.
const char* gdlPoolText(const GdlObject* obj, int64_t offset) {
  if (!obj || offset < 0 || offset >= static_cast<int64_t>(obj->pool.size())) return "";
  return obj->pool.data() + offset;
}

const char* gdlItemName(const GdlObject* obj, int item) {
  if (!obj || item < 0 || item >= static_cast<int>(obj->items.size())) return "";
  return gdlPoolText(obj, obj->items[item].name);
}

namespace {
// A name never holds a NUL: it would cut the pool text, so it ends there.
std::string_view poolName(std::string_view text) { return text.substr(0, text.find('\0')); }
}  // namespace

// Appends without looking for an equal string; sharing of names is done by gdlHashLookup. The text
// must not be a view into the pool itself, because the insert may move the pool while copying from
// it.
int64_t gdlAddString(GdlObject* obj, std::string_view text) {
  int64_t offset = static_cast<int64_t>(obj->pool.size());
  text = poolName(text);
  obj->pool.insert(obj->pool.end(), text.begin(), text.end());
  obj->pool.push_back('\0');
  return offset;
}

uint32_t gdlHashFull(std::string_view text) {
  uint32_t h = 0;
  // Multiply by 33 and add, wrapping at 32 bits: "ab" gives 97 * 33 + 98 = 3299. The cast through
  // signed char makes bytes above 127 hash alike whether the platform's char is signed or not.
  for (char c : text) h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  return h;
}

// The low 13 bits, 0 to 8191. The table masks the full hash with its own size, so this equals the
// bucket only while there are 8192 of them.
unsigned gdlHashName(std::string_view text) { return gdlHashFull(text) & 0x1fffu; }

namespace {
// More buckets once the chains would grow past two entries on average. Entries are
// relinked in their adding order, each at the end of its chain, so every chain keeps the
// order it had and a lookup still finds the first entry added.
void growHash(GdlObject* obj, size_t entries) {
  size_t buckets = obj->hashHeads.size();
  // With 8192 buckets, 16384 entries still fit and the next one takes the table to 32768. The
  // count must stay a power of two, because buckets are picked with a mask of buckets - 1.
  if (entries <= 2 * buckets) return;
  while (entries > 2 * buckets) buckets *= 4;
  // Both arrays are allocated before the first link is changed, so a failed allocation leaves the
  // old chains whole.
  std::vector<int> heads(buckets, -1), tails(buckets, -1);
  for (size_t i = 0; i < obj->hashEntries.size(); ++i) {
    GdlHashEntry& e = obj->hashEntries[i];
    // Old links are dropped, since entries of one old chain can now belong to different buckets.
    // The full hash kept in each entry saves hashing the names again.
    e.next = -1;
    size_t b = e.hash & (buckets - 1);
    if (tails[b] < 0)
      heads[b] = static_cast<int>(i);
    else
      obj->hashEntries[static_cast<size_t>(tails[b])].next = static_cast<int>(i);
    tails[b] = static_cast<int>(i);
  }
  obj->hashHeads = std::move(heads);
}
}  // namespace

// Room for n more entries: until they are added, inserts neither relink the table nor move the
// entries, so pointers from gdlHashLookup hold for that long.
void gdlHashReserve(GdlObject* obj, size_t n) {
  size_t want = obj->hashEntries.size() + n;
  obj->hashEntries.reserve(want);
  growHash(obj, want);
}

// First of two steps for a caller that looks up many names: fetch the heads, then hand each
// returned hash to gdlHashPrefetchChain, which reads the head. The name is cut by poolName just as
// in gdlHashLookup, so both reach the same bucket. The hash is unmasked and stays usable after the
// table grows.
uint32_t gdlHashPrefetchHead(const GdlObject* obj, std::string_view name) {
  uint32_t hash = gdlHashFull(poolName(name));
  __builtin_prefetch(&obj->hashHeads[hash & (obj->hashHeads.size() - 1)]);
  return hash;
}

void gdlHashPrefetchChain(const GdlObject* obj, uint32_t hash) {
  int e = obj->hashHeads[hash & (obj->hashHeads.size() - 1)];
  // An empty chain has head -1, for which there is no entry to fetch.
  if (e >= 0 && static_cast<size_t>(e) < obj->hashEntries.size())
    __builtin_prefetch(&obj->hashEntries[static_cast<size_t>(e)]);
}

// An entry is identified by name, kind and owner together, so a signal and a type may have the
// same name. The returned pointer goes into hashEntries and may dangle after the next insert, so
// callers set or read index at once. They treat a negative index as not defined.
GdlHashEntry* gdlHashLookup(GdlObject* obj, std::string_view name, int kind, int owner, bool insert, bool* inserted) {
  if (inserted) *inserted = false;
  name = poolName(name);
  uint32_t hash = gdlHashFull(name);
  size_t bucket = hash & (obj->hashHeads.size() - 1);
  int last = -1;
  int64_t sharedName = -1;
  for (int e = obj->hashHeads[bucket]; e >= 0; e = obj->hashEntries[e].next) {
    GdlHashEntry& entry = obj->hashEntries[e];
    // The cheap hash comparison comes first, so the text is compared only for likely matches.
    if (entry.hash == hash && name == gdlPoolText(obj, entry.name)) {
      if (entry.kind == kind && entry.owner == owner) return &entry;
      // Same name under another kind or owner: a new entry reuses this pool text instead of
      // storing a second copy.
      sharedName = entry.name;
    }
    last = e;
  }
  if (!insert) return nullptr;
  GdlHashEntry entry;
  entry.name = sharedName >= 0 ? sharedName : gdlAddString(obj, name);
  entry.kind = kind;
  entry.owner = owner;
  entry.hash = hash;
  int index = static_cast<int>(obj->hashEntries.size());
  obj->hashEntries.push_back(entry);
  // last is the tail of the chain, so new entries go to the end and older ones are found first.
  // Links are indexes, not pointers, because push_back may move the entries.
  if (last < 0)
    obj->hashHeads[bucket] = index;
  else
    obj->hashEntries[last].next = index;
  growHash(obj, obj->hashEntries.size());
  if (inserted) *inserted = true;
  return &obj->hashEntries[index];
}

// Returns the value kinds that gdlGetProperty expects: 0 for quoted text, 1 for an integer, 2 for
// a real, or -1 for none of these. Integers must be tried first, since "12" also parses as a real;
// "12.0" gives 2.
int gdlNumberKind(std::string_view text) {
  if (!text.empty() && text[0] == '"') return 0;
  int64_t i;
  if (gdlParseInt(text, i)) return 1;
  double d;
  if (gdlParseDouble(text, d)) return 2;
  return -1;
}

int gdlAddProperty(GdlObject* obj, std::string_view name, int valueKind, int scope, std::string_view text) {
  bool inserted;
  // The scope takes the place of the hash kind, so the same property name in two scopes gives two
  // properties.
  GdlHashEntry* e = gdlHashLookup(obj, name, scope, -1, true, &inserted);
  if (!inserted && e->index >= 0) return e->index;  // the first value stays
  GdlProperty p;
  p.name = e->name;
  p.text = std::string(text);
  p.valueKind = valueKind;
  p.scope = scope;
  e->index = static_cast<int>(obj->properties.size());
  obj->properties.push_back(std::move(p));
  return e->index;
}

int gdlGetProperty(GdlObject* obj, const char* name, int scope, int* valueKind, double* value) {
  if (!obj) {
    gdlSetError("Error: Null GDL object !!");
    return 0;
  }
  GdlHashEntry* e = name ? gdlHashLookup(obj, name, scope, -1, false, nullptr) : nullptr;
  if (!e || e->index < 0) {
    gdlSetError("Error: Property %s not found !!", name ? name : "");
    return 0;
  }
  const GdlProperty& p = obj->properties[e->index];
  if (valueKind) *valueKind = p.valueKind;
  // Text properties succeed without touching value; the caller must look at valueKind before using
  // the number.
  if (p.valueKind == 0) return 1;
  std::string_view t = gdlTrim(p.text);
  if (p.valueKind == 1) {
    int v;
    if (!gdlParseInt32(t, v)) {
      gdlSetError("Error: Value of property %s doesn't match the defined type !!", name);
      return 0;
    }
    if (value) *value = v;
    return 1;
  }
  double d;
  if (!gdlParseDouble(t, d)) {
    gdlSetError("Error: Value of property %s doesn't match the defined type !!", name);
    return 0;
  }
  if (value) *value = d;
  return 1;
}

int gdlAddType(GdlObject* obj, std::string_view name, int owner) {
  // Members are keyed by their owner, so two types may each have a member of the same name. A
  // repeat under the same owner is an error here, whereas gdlAddProperty and gdlAddSignal accept
  // repeats.
  int kind = owner < 0 ? GDL_HASH_TYPE : GDL_HASH_MEMBER;
  bool inserted;
  GdlHashEntry* e = gdlHashLookup(obj, name, kind, owner, true, &inserted);
  if (!inserted && e->index >= 0) {
    gdlSetError("Error: Duplicate type defintion %.*s !!", static_cast<int>(name.size()), name.data());
    obj->lastError = GDL_ERR_BAD_DATA;
    return -1;
  }
  GdlType t;
  t.name = e->name;
  t.owner = owner;
  e->index = static_cast<int>(obj->types.size());
  obj->types.push_back(t);
  return e->index;
}

int gdlFindType(GdlObject* obj, std::string_view name, int owner) {
  int kind = owner < 0 ? GDL_HASH_TYPE : GDL_HASH_MEMBER;
  GdlHashEntry* e = gdlHashLookup(obj, name, kind, owner, false, nullptr);
  if (!e || e->index < 0) {
    gdlSetError("Error: Type %.*s is not defined !!", static_cast<int>(name.size()), name.data());
    return -1;
  }
  return e->index;
}

int gdlTypeKind(const GdlObject* obj, int index) {
  if (!obj || index < 0 || index >= static_cast<int>(obj->types.size())) return -1;
  return obj->types[index].kind;
}

// Numbers count only types without an owner. With A, a member of A, then B, number 1 is B at index
// 2, and gdlTypeNumber turns index 2 back into 1 for PSF.
int gdlTypeIndex(const GdlObject* obj, int number) {
  if (!obj || number < 0) return -1;
  int n = 0;
  for (size_t i = 0; i < obj->types.size(); ++i) {
    if (obj->types[i].owner >= 0) continue;
    if (n == number) return static_cast<int>(i);
    ++n;
  }
  return -1;
}

int gdlTypeNumber(GdlObject* obj, int index) {
  if (!obj) return -1;
  // Other formats use the table index itself as the type number, and it is returned without a
  // range check.
  if (obj->format != GDL_FMT_PSF) return index;
  if (index < 0 || index >= static_cast<int>(obj->types.size()) || obj->types[index].owner >= 0) {
    gdlSetError("Error: Can't find type id for %d !!", index);
    return -1;
  }
  int n = 0;
  for (int i = 0; i < index; ++i)
    if (obj->types[i].owner < 0) ++n;
  return n;
}

int gdlAddSignal(GdlObject* obj, std::string_view name, int64_t type, int kind) {
  bool inserted;
  GdlHashEntry* e = gdlHashLookup(obj, name, GDL_HASH_ITEM, -1, true, &inserted);
  int first = (!inserted && e->index >= 0) ? e->index : -1;
  if (first >= 0 && obj->format == GDL_FMT_VCD) return first;  // the caller keeps its aliases
  GdlItem item;
  item.name = e->name;
  item.type = type;
  item.kind = kind;
  int index = static_cast<int>(obj->items.size());
  if (first >= 0) {
    // A repeated name still gets an item of its own, because readers store values by column
    // position. Columns "a b a" give items 0, 1 and 2; the third is marked as alias, the call
    // returns 0, and a lookup of "a" keeps finding item 0.
    item.mark = GDL_MARK_ALIAS;
  } else {
    e->index = index;
  }
  obj->items.push_back(std::move(item));
  return first >= 0 ? first : index;
}

int gdlAddPrefix(GdlObject* obj, std::string_view name) {
  bool inserted;
  // The current scope is part of the key, so equal names under different parents stay apart and
  // reopening a scope finds its old prefix. Entering the new scope is left to the caller.
  GdlHashEntry* e = gdlHashLookup(obj, name, GDL_HASH_PREFIX, obj->scope, true, &inserted);
  if (!inserted && e->index >= 0) return e->index;
  GdlPrefix p;
  p.name = e->name;
  p.parent = obj->scope;
  e->index = static_cast<int>(obj->prefixes.size());
  obj->prefixes.push_back(p);
  return e->index;
}

int gdlFindSignal(GdlObject* obj, const char* name) {
  if (!obj) {
    gdlSetError("Error: Null GDL object !!");
    return -1;
  }
  GdlHashEntry* e = name ? gdlHashLookup(obj, name, GDL_HASH_ITEM, -1, false, nullptr) : nullptr;
  if (!e || e->index < 0) {
    gdlSetError("Error: Signal %s is not defined !!", name ? name : "");
    return -1;
  }
  return e->index;
}

int gdlSignalToItem(const GdlObject* obj, int n) {
  if (!obj || n < 0) return -1;
  int item = n + obj->sweepCount;
  // Steps over hidden group items, which must be listed in ascending order for one pass to do.
  // With one sweep and groups at items 1 and 4, signal 2 starts at 3, moves to 4 past the first
  // group and to 5 past the second.
  for (int g = 0; g < 3 && g < obj->hiddenCount; ++g)
    if (obj->groupItems[g] >= 0 && obj->groupItems[g] <= item) ++item;
  if (item >= static_cast<int>(obj->items.size())) return -1;
  return item;
}

int gdlItemToSignal(const GdlObject* obj, int item) {
  if (!obj || item < obj->sweepCount || item >= static_cast<int>(obj->items.size())) return -1;
  int n = item - obj->sweepCount;
  for (int g = 0; g < 3 && g < obj->hiddenCount; ++g) {
    // A group item has no signal number. Otherwise this undoes gdlSignalToItem: with groups at 1
    // and 4, item 5 gives 4, then 3, then 2.
    if (obj->groupItems[g] == item) return -1;
    if (obj->groupItems[g] >= 0 && obj->groupItems[g] < item) --n;
  }
  return n;
}

const char* gdlAnalysisName(int kind) {
  static const char* const names[] = {
      "Transient Analysis", "AC Analysis", "DC Analysis", "Operating Point", "logFile", "Element", "Model", "Summary"};
  if (kind < 0 || kind > 7) return nullptr;
  return names[kind];
}

int64_t gdlFileSize(GdlObject* obj) {
  if (!obj) return -1;
  if (obj->stream.isOpen()) return obj->stream.size();
  // With no open stream, a temporary one is used for the size, so the object's own stream stays
  // closed.
  GdlStream s;
  if (!s.open(obj->path)) return -1;
  return s.size();
}

int64_t gdlPointsPerSignal(GdlObject* obj) {
  int64_t size = gdlFileSize(obj);
  if (size <= 0) return size;
  if (obj->signalCount <= 0) return size;
  // This is file bytes per signal, not a true point count: 1000000 bytes and 10 signals give
  // 100000. It serves gdlGrowData as a rough estimate.
  return size / obj->signalCount;
}

int64_t gdlBytesLeft(GdlObject* obj) {
  if (!obj || !obj->stream.isOpen()) return 0;
  int64_t size = obj->stream.size();
  int64_t left = size - obj->stream.tell();
  // Bytes already fetched into the buffer but not yet consumed lie before the stream position, so
  // they are added back.
  if (obj->bufFill > obj->bufPos) left += obj->bufFill - obj->bufPos;
  return left > 0 ? left : 0;
}

// Tests a count taken from the file against what the file can still hold, so callers can run it
// before sizing an array by that count.
bool gdlCheckCount(GdlObject* obj, int64_t count, int64_t bytesEach) {
  if (count < 0 || bytesEach < 0) {
    gdlBadData(obj);
    return false;
  }
  if (bytesEach == 0) return true;
  int64_t left = gdlBytesLeft(obj);
  // Dividing avoids the overflow that count * bytesEach could cause. With 100 bytes left and 8
  // each, 12 passes and 13 fails.
  if (count > left / bytesEach) {
    gdlBadData(obj);
    return false;
  }
  return true;
}

int64_t gdlGetFilePosition(GdlObject* obj) {
  if (!obj) {
    gdlSetError("Error: Null GDL object !!");
    return -1;
  }
  if (obj->format == GDL_FMT_PSF) {
    gdlSetError("Error: File position is not available for PSF format!!");
    return -1;
  }
  if (!obj->stream.isOpen()) {
    gdlSetError("Error: File not opened yet!!");
    return -1;
  }
  return obj->stream.tell();
}

// ---- value storage ----------------------------------------------------------------------

namespace {
// Long and float values share the 4-byte array, and char, string and bus values the byte array. A
// kind not listed gives null, which gdlGrowData reports as an unknown type.
std::vector<unsigned char>* arrayFor(GdlObject* obj, int storeKind) {
  switch (storeKind) {
    case GDL_KIND_SHORT:
      return &obj->data2;
    case GDL_KIND_LONG:
    case GDL_KIND_FLOAT:
      return &obj->data4;
    case GDL_KIND_DOUBLE:
      return &obj->data8;
    case GDL_KIND_CHAR:
    case GDL_KIND_STRING:
    case GDL_KIND_BUS:
      return &obj->data1;
    default:
      return nullptr;
  }
}

int64_t naturalSize(int storeKind) {
  switch (storeKind) {
    case GDL_KIND_SHORT:
      return 2;
    case GDL_KIND_LONG:
    case GDL_KIND_FLOAT:
      return 4;
    case GDL_KIND_DOUBLE:
      return 8;
    case GDL_KIND_CHAR:
      return 1;
    default:
      return 0;
  }
}

// Reserves only; the callers set the sizes. The side arrays grow along with offsets because they
// are indexed by the same entry number.
void growEntries(GdlItem& it, bool vcd, int64_t needed) {
  if (needed <= it.capacity) return;
  int64_t cap = std::max<int64_t>({needed, it.capacity * 2, kMinCapacity});
  it.offsets.reserve(static_cast<size_t>(cap));
  if (it.kind == GDL_KIND_BUS) it.busLengths.reserve(static_cast<size_t>(cap));
  if (vcd) it.repeats.reserve(static_cast<size_t>(cap));
  it.capacity = cap;
}
}  // namespace

// Appends one value to the shared array of its kind and its offset to the item. Returns that byte
// offset, or -1 on failure. A null source leaves the new bytes zero.
int64_t gdlGrowData(GdlObject* obj, int item, const void* source, int storeKind, int length) {
  if (!obj || item < 0 || item >= static_cast<int>(obj->items.size()) || length < 0) {
    gdlBadData(obj);
    return -1;
  }
  std::vector<unsigned char>* array = arrayFor(obj, storeKind);
  if (!array) {
    gdlSetError("Error: Unknown type %d !!", storeKind);
    obj->lastError = GDL_ERR_BAD_DATA;
    return -1;
  }
  if (obj->estimate <= 0) {
    int64_t e = gdlPointsPerSignal(obj);
    obj->estimate = e > 0 ? std::min<int64_t>(e, 1 << 16) : 1000;
  }
  GdlItem& it = obj->items[item];
  bool vcd = obj->format == GDL_FMT_VCD;
  try {
    // Capacity 0 marks the item's first append, so this test must precede growEntries. A VCD
    // signal first stored when item 0 has a total of 5 gets firstPoint 4.
    if (it.capacity == 0) {
      // Start small and double: estimates from the file size overshoot badly.
      it.firstPoint = vcd && !obj->items.empty() ? obj->items[0].total - 1 : it.firstPoint;
    }
    growEntries(it, vcd, it.count + 1);
    int64_t offset = static_cast<int64_t>(array->size());
    int64_t bytes = length;
    if (storeKind == GDL_KIND_STRING || storeKind == GDL_KIND_BUS) bytes = length;
    // Numbers copy no more than their own size, though the entry still takes length bytes: a float
    // with length 8 copies 4 and leaves 4 zero.
    int64_t copy = storeKind == GDL_KIND_STRING || storeKind == GDL_KIND_BUS
                       ? length
                       : std::min<int64_t>(length, naturalSize(storeKind));
    if (array->capacity() < array->size() + static_cast<size_t>(bytes))
      array->reserve(std::max(array->capacity() * 2, array->size() + static_cast<size_t>(bytes) + 64));
    array->resize(array->size() + static_cast<size_t>(bytes));
    if (copy > 0 && source) std::memcpy(array->data() + offset, source, static_cast<size_t>(copy));
    if (storeKind == GDL_KIND_STRING && bytes > 0) {
      // The text and its terminator: the caller's length counts the terminator.
      (*array)[static_cast<size_t>(offset + bytes - 1)] = 0;
    }
    // count decides the slot, not the vector's size, so entries left over from before a reset are
    // cut off and the parallel arrays stay in step.
    it.offsets.resize(static_cast<size_t>(it.count));
    it.offsets.push_back(offset);
    if (storeKind == GDL_KIND_BUS) {
      it.busLengths.resize(static_cast<size_t>(it.count));
      it.busLengths.push_back(length);
    }
    if (vcd) {
      it.repeats.resize(static_cast<size_t>(it.count));
      it.repeats.push_back(1);
    }
    ++it.count;
    // count covers the entries held now, while total keeps running across gdlResetCounts, so it
    // also includes blocks already dropped.
    ++it.total;
    return offset;
  } catch (const std::bad_alloc&) {
    gdlSetNoMemory(obj);
    return -1;
  }
}

int gdlAddEndMark(GdlObject* obj, int item) {
  if (!obj || item < 0 || item >= static_cast<int>(obj->items.size())) return 0;
  GdlItem& it = obj->items[item];
  try {
    growEntries(it, obj->format == GDL_FMT_VCD, it.count + 1);
    it.offsets.resize(static_cast<size_t>(it.count));
    // Offset -1 means no value is stored, so offsets must be tested before they are used to index
    // an array.
    it.offsets.push_back(-1);
    if (it.kind == GDL_KIND_BUS) {
      it.busLengths.resize(static_cast<size_t>(it.count));
      it.busLengths.push_back(0);
    }
    if (obj->format == GDL_FMT_VCD) {
      it.repeats.resize(static_cast<size_t>(it.count));
      it.repeats.push_back(0);
    }
    // The end mark is an entry like a value: the iterators compare positions with total.
    ++it.count;
    ++it.total;
    return 1;
  } catch (const std::bad_alloc&) {
    gdlSetNoMemory(obj);
    return 0;
  }
}

void gdlResetCounts(GdlObject* obj) {
  if (!obj) return;
  // Outer sweep items are left alone. total is not cleared for any item, because
  // gdlSweepDataOffset compares it with positions counted over all blocks.
  int innermost = obj->sweepCount > 0 ? obj->sweepCount - 1 : 0;
  bool keepParams =
      (obj->format == GDL_FMT_POST || obj->format == GDL_FMT_POST96) && obj->paramCount > 0 && obj->sweepCount > 1;
  for (size_t i = static_cast<size_t>(innermost); i < obj->items.size(); ++i) {
    GdlItem& it = obj->items[i];
    if (it.kind == GDL_KIND_GROUP) continue;  // its offsets field holds its first member
    it.count = 0;
    it.offsets.clear();
    it.busLengths.clear();
    it.repeats.clear();
  }
  obj->data8.clear();
  obj->data2.clear();
  obj->data1.clear();
  if (keepParams && !obj->items.empty()) {
    // The current outer sweep's parameter values move to the front of a new block.
    GdlItem& outer = obj->items[0];
    std::vector<float> params;
    // The last paramCount entries belong to the current outer sweep: 6 entries and 2 parameters
    // give 4 and 5. They are copied out before data4 is cleared, since their offsets point into
    // it; a missing one becomes NAN.
    int64_t from = outer.count - obj->paramCount;
    for (int64_t k = 0; k < obj->paramCount; ++k) {
      float v = NAN;
      int64_t idx = from + k;
      if (idx >= 0 && idx < outer.count && outer.offsets[idx] >= 0 &&
          outer.offsets[idx] + 4 <= static_cast<int64_t>(obj->data4.size()))
        std::memcpy(&v, obj->data4.data() + outer.offsets[idx], 4);
      params.push_back(v);
    }
    obj->data4.clear();
    outer.offsets.clear();
    outer.count = 0;
    for (int64_t k = 0; k < obj->paramCount; ++k) {
      outer.offsets.push_back(static_cast<int64_t>(obj->data4.size()));
      unsigned char b[4];
      std::memcpy(b, &params[k], 4);
      obj->data4.insert(obj->data4.end(), b, b + 4);
      ++outer.count;
    }
  } else {
    obj->data4.clear();
  }
}

int64_t gdlSweepDataOffset(GdlObject* obj) {
  if (!obj || obj->sweepCount < 1 || obj->iteration.size() < static_cast<size_t>(obj->sweepCount)) {
    gdlSetError("Error: No more data found!!");
    return -1;
  }
  auto readBlock = [&]() -> bool {
    if (obj->readSize <= 0) return false;
    // The base moves past the previous block before blockPoints is overwritten with the size of
    // the new one; the other order would skip the wrong number of points.
    obj->blockBase += obj->blockPoints;
    int64_t n = gdlReadData(obj);
    obj->blockPoints = n > 0 ? n : 0;
    return n > 0;
  };
  int inner = obj->sweepCount - 1;
  for (int i = 0; i < inner; ++i) {
    // Each outer step stores paramCount entries in the item, so step 3 with 2 parameters needs 6.
    int64_t need = obj->paramCount > 0 ? obj->iteration[i] * obj->paramCount : obj->iteration[i];
    if (obj->items[i].total < need && !readBlock()) {
      gdlSetError("Error: No more data found!!");
      return -1;
    }
  }
  // Iterations count from 1. Outer step 3 with earlier sweeps of 10 and 12 points and inner step 4
  // gives 4 + 10 + 12 = 26; in block mode a blockBase of 20 turns that into 6.
  int64_t sum = obj->iteration[inner];
  if (inner > 0) {
    int64_t done = obj->iteration[inner - 1] - 1;
    for (int64_t k = 0; k < done && k < static_cast<int64_t>(obj->outerEntries.size()); ++k)
      sum += obj->outerEntries[k];
  }
  if (obj->items[inner].total < sum) {
    if (obj->readSize <= 0) {
      gdlSetError("Error: No more data found !!");
      return -1;
    }
    if (!readBlock()) {
      gdlSetError("Error: No more data found!!");
      return -1;
    }
  }
  return obj->readSize > 0 ? sum - obj->blockBase : sum;
}

// Needs outerSweepPoints filled first, as it sets one array per outer sweep. Points that a loader
// does not reach stay NAN, and imag stays empty for real signals.
void gdlPrepareValues(GdlObject* obj, int item, GdlSignalValues& values) {
  size_t sweeps = obj->outerSweepPoints.size();
  bool complex = item >= 0 && item < static_cast<int>(obj->items.size()) &&
                 (obj->items[item].kind == GDL_KIND_COMPLEX_FLOAT || obj->items[item].kind == GDL_KIND_COMPLEX_DOUBLE);
  values.values.assign(sweeps, {});
  values.imag.assign(complex ? sweeps : 0, {});
  for (size_t s = 0; s < sweeps; ++s) {
    values.values[s].assign(static_cast<size_t>(obj->outerSweepPoints[s]), NAN);
    if (complex) values.imag[s].assign(static_cast<size_t>(obj->outerSweepPoints[s]), NAN);
  }
}

unsigned gdlCpuCount() {
  // The CPUs this process may run on (taskset, cgroup cpusets), not the machine's.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  // Used when the affinity call fails, for instance because the system's CPU mask is larger than
  // cpu_set_t. hardware_concurrency may return 0, hence the floor of 1.
  return std::max(1u, std::thread::hardware_concurrency());
}
