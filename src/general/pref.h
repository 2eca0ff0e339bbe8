// Typed access to the preferences, and the default style of curves.
//
// Every read goes to the process-wide store (kit::Prefs::global()), which holds the shipped defaults,
// the user's file and the command-line overrides; every write goes to its user layer, so a value
// written is the one read back. Curve styles are kept per curve slot, the curve index modulo 8, so
// the ninth curve looks like the first.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kit/geometry.h"
#include "kit/image.h"
#include "kit/value.h"

class PlotSymbol;

inline constexpr int kCurveSlots = 8;

// The slot of curve n: n modulo 8, never negative.
int prefCurveSlot(int n);
// "ColorCurve-" followed by the slot.
std::string prefCurveColorKey(int n);

// Adds the shipped defaults of a resource file ("prefs.vr" beside the executable) to the store;
// a missing or malformed file is queued (ErrSeverity::Refusal), answer false.
bool prefLoadDefaults(const std::string& resourceName = "prefs.vr");

// ---- Generic access -------------------------

// The value of a preference; false when it is missing.
bool prefLookup(const std::string& name, kit::Value& out);

// Typed reads of required preferences. A missing preference queues "Couldn't open preference "
// + name, one of another kind "Couldn't load value from " + name + " scrap." (ErrSeverity::Refusal); both
// then raise kit::State.
int prefGetEnum(const std::string& name);
std::string prefGetString(const std::string& name);
void prefGetStringInto(const std::string& name, std::string& out);

// Store a value for this session (written to the user's file by the next save).
void prefSetInt(const std::string& name, int value);
void prefSetString(const std::string& name, const std::string& text);
void prefSetStringAtom(const std::string& name, const std::string& atom);
// Writes the user's preference file; a failure is queued (ErrSeverity::File), answer false.
bool prefSave();

// While one lives, saves through prefSave() (and so the curve-style setters) only leave the
// store marked: a dialog that stores many values writes the file once, with commit(). A
// deferral dropped without commit() saves as prefSave() does.
class PrefSaveDeferral {
 public:
  PrefSaveDeferral();
  ~PrefSaveDeferral();
  PrefSaveDeferral(const PrefSaveDeferral&) = delete;
  PrefSaveDeferral& operator=(const PrefSaveDeferral&) = delete;
  // Writes the user's file now; on failure answers false with the reason (nothing queued).
  bool commit(std::string* reason = nullptr);

 private:
  bool done_ = false;
};

// Arrays of on/off flags (file chooser filters): element n, 1 when missing.
int prefFlagArrayItem(const std::string& name, int n);
int prefFlagArrayItemLookup(const std::string& name, int n);
void prefSetFlagArrayItem(const std::string& name, int n, int flag);
void prefSetFlagArrayItemByName(const std::string& name, int n, int flag);

// Sets element n of an integer array (made with 8 elements of `fill`, or grown with it, when
// needed) and saves the user's file.
void prefSetIntArrayItem(const std::string& name, int n, int value, int fill = 0);

// ---- Curve styles (n is the curve index) ----

std::optional<kit::Color> prefCurveColor(int n);
std::optional<kit::Color> prefCurveColorLookup(int n);
// Stores and saves; no colour returns the slot to its shipped default.
void prefSetCurveColor(int n, const std::optional<kit::Color>& color);

int prefCurveSymbolIndex(int n);           // "SymbolArray", 0 when missing
const PlotSymbol& prefCurveSymbol(int n);  // that built-in symbol
kit::Image prefCurveSymbolImage(int n);
// Stores the index of the built-in symbol whose picture is `image` (0 when none is).
void prefSetCurveSymbol(int n, const kit::Image& image);

int prefCurveCont(int n);  // "ContArray", 1 when missing
int prefCurveContLookup(int n);
int prefCurveFreq(int n);  // "FreqArray", 0 when missing
int prefCurveFreqLookup(int n);
int prefCurveDash(int n);  // "DashArray" (a line-style index), 0 when missing
int prefCurveDashLookup(int n);
// The preferences dialog passes slots (0 to 7).
void prefSetCurveCont(int slot, int flag);
void prefSetCurveFreq(int slot, int value);
void prefSetCurveDash(int slot, int value);

// ---- Built-in plot symbols ------------------

// One symbol of each kind 0 to 8, made once.
const std::vector<const PlotSymbol*>& prefBuiltinSymbols();
void prefMakeBuiltinSymbols();
const PlotSymbol& prefBuiltinSymbol(int k);  // kind k modulo 9
kit::Image prefBuiltinSymbolImage(int k);
// The picture of symbol kind k modulo 9: the image preference "Symbol-k", or, when there is none,
// the outline drawn into a small image. Kept after the first read.
kit::Image prefSymbol(int k);
// Forgets the cached pictures (after the preferences were replaced); symbols made before keep theirs.
void prefResetSymbolCache();
