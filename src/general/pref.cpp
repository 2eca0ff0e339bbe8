/*
 * Reads and writes preferences through the kit's global store, with per-curve settings held in
 * arrays indexed by slot. Curve numbers are wrapped to a slot first; getters fall back to a
 * default on damaged data, while prefGetEnum and the string getters queue a message and throw.
 * Array and colour setters end in prefSave, which a live PrefSaveDeferral turns into a no-op.
 * Symbol pictures are cached by kind, and the built-in symbol objects are made on first use.
 */
#include "general/pref.h"

#include <array>
#include <limits>
#include <memory>

#include "error/error.h"
#include "general/plotsym.h"
#include "kit/exception.h"
#include "kit/port.h"
#include "kit/prefs.h"
#include "kit/resource.h"

namespace {

kit::Prefs& store() { return kit::Prefs::global(); }

// The C++ remainder takes the sign of n, so a negative one is lifted by m: wrap(-1, 9) is 8.
int wrap(int n, int m) {
  int r = n % m;
  return r < 0 ? r + m : r;
}

std::optional<kit::Color> asColor(const kit::Value* v) {
  if (v == nullptr) return std::nullopt;
  if (v->isColor()) return v->asColor();
  if (v->isText()) return kit::Color::parse(v->asText());
  return std::nullopt;
}

// Element i of an array of numbers; the fallback when the array, the element or its number is
// missing (a damaged preference file must not stop drawing).
int arrayItem(const std::string& name, int i, int fallback) {
  const kit::Value* v = store().find(name);
  if (v == nullptr || !v->isArray()) return fallback;
  const kit::Array& a = v->asArray();
  if (i < 0 || static_cast<std::size_t>(i) >= a.size() || !a[i].isNumber()) return fallback;
  double d = a[i].asReal();
  // Written as a negated range test so that NaN fails it too; converting NaN or an out-of-range
  // double to int is undefined. A fraction is cut off, 2.9 giving 2.
  if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max())) return fallback;
  return static_cast<int>(d);
}

// Never returns, which is what lets required() dereference its pointer after the call.
[[noreturn]] void missing(const std::string& name, const char* what) {
  errPostMessage("Couldn't open preference " + name, ErrSeverity::Refusal);
  throw kit::State(what);
}

[[noreturn]] void mistyped(const std::string& name, const char* what) {
  errPostMessage("Couldn't load value from " + name + " scrap.", ErrSeverity::Refusal);
  throw kit::State(what);
}

// Throws kit::State for an absent name, so the reference always denotes a stored value.
const kit::Value& required(const std::string& name) {
  const kit::Value* v = store().find(name);
  if (v == nullptr) missing(name, "Couldn't load enum preference.");
  return *v;
}

std::string requiredText(const std::string& name) {
  const kit::Value& v = required(name);
  if (!v.isText() && !v.isAtom()) mistyped(name, "Couldn't load enum preference scrap.");
  return v.asText();
}

// `owned` keeps the symbols alive and `table` lends out plain pointers to them; both are indexed
// by kind.
struct Symbols {
  std::array<std::unique_ptr<PlotSymbol>, kPlotSymbolKinds> owned;
  std::vector<const PlotSymbol*> table;
};

Symbols& builtins() {
  static Symbols s;
  return s;
}

// An empty entry means no picture has been obtained yet, so prefSymbol tries again.
std::array<std::optional<kit::Image>, kPlotSymbolKinds>& symbolCache() {
  static std::array<std::optional<kit::Image>, kPlotSymbolKinds> cache;
  return cache;
}

// A symbol's outline, black on transparent, for choosers and legends when no picture is shipped.
kit::Image renderSymbol(int kind) {
  // Size 5 around (7, 7) reaches from 2 to 12, inside the 15 by 15 image.
  return kit::paintImage(kit::Size{15, 15}, true, [kind](kit::Port& port) {
    port.setColor(kit::colors::black);
    plotSymbolDrawKind(port, kind, kPlotSymbolDefaultSize, 7, 7);
  });
}

}  // namespace

bool prefLoadDefaults(const std::string& resourceName) {
  try {
    store().addDefaults(kit::ResourceFile::open(resourceName));
    return true;
  } catch (const kit::Exception& e) {
    errPostMessage("Couldn't load the preference defaults " + resourceName + ": " + e.message(), ErrSeverity::Refusal);
    return false;
  }
}

// Curves n and n + kCurveSlots share a slot, and with it their colour, symbol and dash; -1 is the
// last slot.
int prefCurveSlot(int n) { return wrap(n, kCurveSlots); }

std::string prefCurveColorKey(int n) { return "ColorCurve-" + std::to_string(prefCurveSlot(n)); }

bool prefLookup(const std::string& name, kit::Value& out) {
  const kit::Value* v = store().find(name);
  if (v == nullptr) return false;
  out = *v;
  return true;
}

int prefGetEnum(const std::string& name) {
  const kit::Value& v = required(name);
  if (!v.isInt()) mistyped(name, "Couldn't load enum preference scrap.");
  std::int64_t i = v.asInt();
  // The stored integer is 64 bits wide; one that does not fit an int is refused instead of being
  // cut down.
  if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
    mistyped(name, "Couldn't load enum preference scrap.");
  return static_cast<int>(i);
}

std::string prefGetString(const std::string& name) { return requiredText(name); }

void prefGetStringInto(const std::string& name, std::string& out) { out = requiredText(name); }

// Changes the store without saving, as do the two string setters below; the caller follows with
// prefSave when the value must reach the file.
void prefSetInt(const std::string& name, int value) { store().set(name, kit::Value(value)); }

void prefSetString(const std::string& name, const std::string& text) { store().set(name, kit::Value(text)); }

void prefSetStringAtom(const std::string& name, const std::string& atom) {
  store().set(name, kit::Value(kit::Atom{atom}));
}

namespace {
// The number of PrefSaveDeferral objects alive, shared by the whole program.
int& deferredSaves() {
  static int depth = 0;
  return depth;
}
}  // namespace

PrefSaveDeferral::PrefSaveDeferral() { ++deferredSaves(); }

PrefSaveDeferral::~PrefSaveDeferral() {
  // Lowered before prefSave, which would otherwise still see this deferral and write nothing. With
  // two nested, the inner one leaves a depth of 1 and skips the write; the outer one reaches 0 and
  // saves.
  --deferredSaves();
  if (!done_) prefSave();
}

// Writes at once whatever the depth, and gives the failure to the caller instead of queuing a
// message. done_ is set before the attempt, so the destructor does not retry a failed save. Call
// it after the last change: the destructor no longer saves later ones.
bool PrefSaveDeferral::commit(std::string* reason) {
  done_ = true;
  try {
    store().save();
    return true;
  } catch (const kit::Exception& e) {
    if (reason) *reason = e.message();
    return false;
  }
}

bool prefSave() {
  // True here means the save is postponed, not that the file was written.
  if (deferredSaves() > 0) return true;
  try {
    store().save();
    return true;
  } catch (const kit::Exception& e) {
    errPostMessage("Couldn't save the preferences to " + store().filePath() + ": " + e.message(), ErrSeverity::File);
    return false;
  }
}

// A negative n counts back from the last slot, but an n past the end is not wrapped and reads as
// 1, the answer for a missing value. Any other nonzero number also reads as 1.
int prefFlagArrayItem(const std::string& name, int n) {
  if (n < 0) n = wrap(n, kCurveSlots);
  const kit::Value* v = store().find(name);
  if (v == nullptr || !v->isArray()) return 1;
  const kit::Array& a = v->asArray();
  if (static_cast<std::size_t>(n) >= a.size() || !a[n].isNumber()) return 1;
  return a[n].asReal() != 0 ? 1 : 0;
}

int prefFlagArrayItemLookup(const std::string& name, int n) { return prefFlagArrayItem(name, n); }

// Fills with 1 to match what prefFlagArrayItem answers for a missing element, so growing the array
// changes no other flag.
void prefSetFlagArrayItem(const std::string& name, int n, int flag) { prefSetIntArrayItem(name, n, flag, 1); }

void prefSetFlagArrayItemByName(const std::string& name, int n, int flag) { prefSetFlagArrayItem(name, n, flag); }

void prefSetIntArrayItem(const std::string& name, int n, int value, int fill) {
  if (n < 0) n = wrap(n, kCurveSlots);
  // Start from the array in effect, so the other elements keep their values.
  kit::Array a;
  if (const kit::Value* v = store().find(name); v != nullptr && v->isArray()) a = v->asArray();
  // The array gets at least kCurveSlots elements, and n + 1 when n lies beyond them.
  std::size_t need = std::max<std::size_t>(kCurveSlots, static_cast<std::size_t>(n) + 1);
  if (a.size() < need) a.resize(need, kit::Value(fill));
  // Damaged elements are replaced along the way, so the stored array holds numbers throughout.
  for (kit::Value& e : a)
    if (!e.isNumber()) e = kit::Value(fill);
  a[n] = kit::Value(value);
  store().set(name, kit::Value(std::move(a)));
  prefSave();
}

// Nothing when the colour is absent or of a type that is neither colour nor text; the caller
// chooses the substitute.
std::optional<kit::Color> prefCurveColor(int n) { return asColor(store().find(prefCurveColorKey(n))); }

std::optional<kit::Color> prefCurveColorLookup(int n) { return prefCurveColor(n); }

// An empty optional removes the key instead of storing a value.
void prefSetCurveColor(int n, const std::optional<kit::Color>& color) {
  if (color) {
    store().set(prefCurveColorKey(n), kit::Value(*color));
  } else {
    store().remove(prefCurveColorKey(n));
  }
  prefSave();
}

// The stored number is returned as it is; prefBuiltinSymbol wraps it, so a stored 10 shows as kind
// 1.
int prefCurveSymbolIndex(int n) { return arrayItem("SymbolArray", prefCurveSlot(n), 0); }

const PlotSymbol& prefCurveSymbol(int n) { return prefBuiltinSymbol(prefCurveSymbolIndex(n)); }

kit::Image prefCurveSymbolImage(int n) { return prefBuiltinSymbolImage(prefCurveSymbolIndex(n)); }

void prefSetCurveSymbol(int n, const kit::Image& image) {
  // Stays 0 when the image is null or matches no built-in picture, so such a choice is stored as
  // kind 0.
  int index = 0;
  for (int k = 0; k < kPlotSymbolKinds; ++k) {
    if (!image.isNull() && prefBuiltinSymbolImage(k).sameAs(image)) {
      index = k;
      break;
    }
  }
  prefSetIntArrayItem("SymbolArray", prefCurveSlot(n), index, 0);
}

// The fallbacks here, 1 for ContArray and 0 for FreqArray and DashArray, must equal the fill
// values in the setters below; otherwise setting one curve would alter the others when the array
// grows.
int prefCurveCont(int n) { return arrayItem("ContArray", prefCurveSlot(n), 1); }
int prefCurveContLookup(int n) { return prefCurveCont(n); }
int prefCurveFreq(int n) { return arrayItem("FreqArray", prefCurveSlot(n), 0); }
int prefCurveFreqLookup(int n) { return prefCurveFreq(n); }
int prefCurveDash(int n) { return arrayItem("DashArray", prefCurveSlot(n), 0); }
int prefCurveDashLookup(int n) { return prefCurveDash(n); }

void prefSetCurveCont(int slot, int flag) { prefSetIntArrayItem("ContArray", prefCurveSlot(slot), flag, 1); }
void prefSetCurveFreq(int slot, int value) { prefSetIntArrayItem("FreqArray", prefCurveSlot(slot), value, 0); }
void prefSetCurveDash(int slot, int value) { prefSetIntArrayItem("DashArray", prefCurveSlot(slot), value, 0); }

void prefMakeBuiltinSymbols() {
  Symbols& s = builtins();
  // A filled table marks the work as done, so pointers handed out earlier stay valid.
  if (!s.table.empty()) return;
  for (int k = 0; k < kPlotSymbolKinds; ++k) {
    s.owned[k] = plotSymbolMake(k);
    s.table.push_back(s.owned[k].get());
  }
}

const std::vector<const PlotSymbol*>& prefBuiltinSymbols() {
  prefMakeBuiltinSymbols();
  return builtins().table;
}

const PlotSymbol& prefBuiltinSymbol(int k) { return *prefBuiltinSymbols()[wrap(k, kPlotSymbolKinds)]; }

kit::Image prefBuiltinSymbolImage(int k) { return prefBuiltinSymbol(k).plotSymbolImage(); }

// Tries the cache, then a picture in the preferences, then a drawn outline. It must not go through
// prefBuiltinSymbol, because constructing those symbols calls this function.
kit::Image prefSymbol(int k) {
  k = wrap(k, kPlotSymbolKinds);
  auto& slot = symbolCache()[k];
  if (!slot) {
    const kit::Value* v = store().find("Symbol-" + std::to_string(k));
    if (v != nullptr && v->isImage() && !v->asImage().isNull()) {
      slot = v->asImage();
    } else if (kit::Image drawn = renderSymbol(k); !drawn.isNull()) {
      slot = std::move(drawn);
    } else {
      return kit::Image();  // no drawing before the kit runs; made at the next call
    }
  }
  return *slot;
}

// The next prefSymbol call for a kind looks at the preferences again.
void prefResetSymbolCache() {
  for (auto& e : symbolCache()) e.reset();
}
