/*
 * Tests the preference functions against the process-wide store, which the tests of this program
 * share along with the message queue. The fixture therefore notes the names a test touches and
 * removes them afterwards. Typed reads report a failure twice, by a kit::State exception and by a
 * queued message, while the curve and flag readers fall back to defaults. The last test sends
 * saves to a temporary file to see when they reach the disk.
 */
#include "general/pref.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>

#include "error/error.h"
#include "general/plotsym.h"
#include "kit/exception.h"
#include "kit/prefs.h"

namespace {

kit::Prefs& prefs() { return kit::Prefs::global(); }

// Every test starts with an empty message queue and leaves no user values behind.
class GeneralPref : public ::testing::Test {
 protected:
  // Names that TearDown removes. A test that stores through a pref setter instead of set() has to
  // enter the name here itself, or call forget() first, or its value leaks into the next test.
  std::vector<std::string> touched;
  void SetUp() override {
    errSetBackgroundMode(false);
    errDiscardMessages();
  }
  void TearDown() override {
    // A name may be listed several times or already be gone, as after forget(), so removal has to
    // accept a name with no value.
    for (const auto& n : touched) prefs().remove(n);
    errDiscardMessages();
  }
  // The name is noted before the value is stored, so cleanup covers it even if storing throws.
  void set(const std::string& name, const kit::Value& v) {
    touched.push_back(name);
    prefs().set(name, v);
  }
  // Also notes the name, because tests often go on to store under it through a pref setter.
  void forget(const std::string& name) {
    touched.push_back(name);
    prefs().remove(name);
  }
};

// ---- typed reads: present, missing, of another kind ----

struct TypedRead {
  const char* reader;
  // Returns the value as text, so that integer and string readers can go through the same loop.
  std::function<std::string(const std::string&)> read;
  kit::Value good;
  std::string goodText;
  // A value of a kind this reader has to refuse.
  kit::Value wrong;
};

// The integer reader refuses 2.5 instead of truncating it, and the string readers take texts and
// atoms but do not turn a number or a colour into text. The 3000 characters would show a reader
// that cuts long values.
std::vector<TypedRead> typedReads() {
  return {
      {"enum", [](const std::string& n) { return std::to_string(prefGetEnum(n)); }, kit::Value(3), "3",
       kit::Value("three")},
      {"enum of a real", [](const std::string& n) { return std::to_string(prefGetEnum(n)); }, kit::Value(-7), "-7",
       kit::Value(2.5)},
      {"string", [](const std::string& n) { return prefGetString(n); }, kit::Value("On"), "On", kit::Value(1)},
      {"string of an atom", [](const std::string& n) { return prefGetString(n); }, kit::Value(kit::Atom{"polychrome"}),
       "polychrome", kit::Value(kit::colors::red)},
      {"string into",
       [](const std::string& n) {
         // Starts with content, so the comparison also shows that the old text is replaced and not
         // appended to.
         std::string out = "old";
         prefGetStringInto(n, out);
         return out;
       },
       kit::Value(std::string(3000, 'p')), std::string(3000, 'p'), kit::Value(kit::Array{1, 2})},
  };
}

// Takes each reader through three states of one name: a good value, no value, and a value of the
// wrong kind. Each failure has to leave exactly one message, so the pops keep the queue in step
// and the count at the end of the round is zero.
TEST_F(GeneralPref, TypedReadsPresentMissingAndMistyped) {
  for (const TypedRead& c : typedReads()) {
    SCOPED_TRACE(c.reader);
    const std::string name = "testTypedRead";

    set(name, c.good);
    EXPECT_EQ(c.read(name), c.goodText);
    EXPECT_EQ(errQueuedCount(), 0u);

    forget(name);
    try {
      c.read(name);
      ADD_FAILURE() << "no exception for a missing preference";
    } catch (const kit::State& e) {
      // The exception text is the same for the string readers too. Only the queued message names
      // the preference.
      EXPECT_STREQ(e.what(), "Couldn't load enum preference.");
    }
    auto m = errPopMessage();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->text, "Couldn't open preference testTypedRead");
    EXPECT_EQ(m->severity, ErrSeverity::Refusal);

    set(name, c.wrong);
    try {
      c.read(name);
      ADD_FAILURE() << "no exception for a preference of another kind";
    } catch (const kit::State& e) {
      EXPECT_STREQ(e.what(), "Couldn't load enum preference scrap.");
    }
    m = errPopMessage();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->text, "Couldn't load value from testTypedRead scrap.");
    EXPECT_EQ(m->severity, ErrSeverity::Refusal);
    EXPECT_EQ(errQueuedCount(), 0u);
  }
}

// 2^40 does not fit an int, and its low 32 bits are all zero, so a plain narrowing would pass it
// off as a valid 0. It has to be refused like a value of the wrong kind.
TEST_F(GeneralPref, EnumOutsideIntIsMistyped) {
  set("testBigEnum", kit::Value(std::int64_t{1} << 40));
  EXPECT_THROW(prefGetEnum("testBigEnum"), kit::State);
  EXPECT_EQ(errPopMessage()->text, "Couldn't load value from testBigEnum scrap.");
}

TEST_F(GeneralPref, SettersAreReadBack) {
  // These setters do not go through set(), so the names are entered by hand, before the first
  // store, to be cleaned up even if a check fails.
  touched = {"testInt", "testText", "testAtom"};
  prefSetInt("testInt", 42);
  prefSetString("testText", "LEFT 10");
  prefSetStringAtom("testAtom", "letter");
  EXPECT_EQ(prefGetEnum("testInt"), 42);
  EXPECT_EQ(prefGetString("testText"), "LEFT 10");
  EXPECT_EQ(prefGetString("testAtom"), "letter");
  kit::Value v;
  EXPECT_TRUE(prefLookup("testAtom", v));
  // prefGetString reads texts and atoms alike, so the kind that was stored has to be checked on
  // the value itself.
  EXPECT_TRUE(v.isAtom());
  EXPECT_FALSE(prefLookup("testNeverSet", v));
}

// ---- curve styles --------------------------------------

TEST_F(GeneralPref, CurveSlotsWrapModuloEight) {
  // The remainder in C++ keeps the sign, -1 % 8 being -1, so negative curves need a correction to
  // land in 0 to 7. INT_MIN is a multiple of 8 and gives 0, but its negation would overflow an
  // int.
  const std::pair<int, int> cases[] = {{0, 0},  {7, 7},  {8, 0},  {9, 1},      {17, 1},
                                       {-1, 7}, {-7, 1}, {-8, 0}, {INT_MIN, 0}};
  for (auto [n, slot] : cases) EXPECT_EQ(prefCurveSlot(n), slot) << n;
  EXPECT_EQ(prefCurveColorKey(9), "ColorCurve-1");
  EXPECT_EQ(prefCurveColorKey(-7), "ColorCurve-1");
}

// Curves 9, 17 and -7 all map to slot 1 and so to the single key ColorCurve-1. A write through one
// number shows through the others.
TEST_F(GeneralPref, CurveNineSharesTheColourOfCurveOne) {
  touched = {"ColorCurve-1"};
  prefSetCurveColor(9, kit::Color::rgb(1, 2, 3));
  EXPECT_EQ(prefCurveColor(1), kit::Color::rgb(1, 2, 3));
  EXPECT_EQ(prefCurveColorLookup(-7), kit::Color::rgb(1, 2, 3));
  prefSetCurveColor(1, kit::Color::rgb(9, 8, 7));
  EXPECT_EQ(prefCurveColor(9), kit::Color::rgb(9, 8, 7));
  // A colour written as text (a command-line override) reads too.
  set("ColorCurve-1", kit::Value("#102030"));
  EXPECT_EQ(prefCurveColor(17), kit::Color::rgb(0x10, 0x20, 0x30));
  set("ColorCurve-1", kit::Value(5));
  // A number is not a colour: the reader answers with an empty optional and does not throw.
  EXPECT_FALSE(prefCurveColor(1).has_value());
}

// Curves 3, 11 and -2 fall in slots 3, 3 and 6, both beyond the end of the two-element array. A
// missing value, a text, a short array and an array of texts have to give the same defaults:
// continuous 1, the rest 0.
TEST_F(GeneralPref, MissingOrDamagedArraysGiveTheDefaults) {
  const char* arrays[] = {"SymbolArray", "ContArray", "FreqArray", "DashArray"};
  const kit::Value damaged[] = {kit::Value(), kit::Value("1 1 1"), kit::Value(kit::Array{1, 1}),
                                kit::Value(kit::Array{"a", "b", "c", "d", "e", "f", "g", "h"})};
  for (const kit::Value& v : damaged) {
    for (const char* a : arrays) {
      // The empty value in the list stands for a preference that is not stored at all.
      if (v.isNone()) {
        forget(a);
      } else {
        set(a, v);
      }
    }
    for (int n : {3, 11, -2}) {
      EXPECT_EQ(prefCurveCont(n), 1) << v.describe();
      EXPECT_EQ(prefCurveDash(n), 0);
      EXPECT_EQ(prefCurveFreq(n), 0);
      EXPECT_EQ(prefCurveSymbolIndex(n), 0);
      EXPECT_EQ(prefCurveSymbol(n).plotSymbolKind(), 0);
    }
  }
  // Unlike the typed reads, falling back to a default queues no message.
  EXPECT_EQ(errQueuedCount(), 0u);
}

// With nothing stored, setting one slot has to write a full array of eight with the defaults in
// the other seven. The loop to 15 reads each slot twice, once through a wrapped number: dash 4,
// set for curve 9, shows at curves 1 and 9.
TEST_F(GeneralPref, CurveSettersKeepTheOtherSlots) {
  for (const char* a : {"SymbolArray", "ContArray", "FreqArray", "DashArray"}) forget(a);
  prefSetCurveCont(3, 0);
  prefSetCurveFreq(2, 10);
  prefSetCurveDash(9, 4);  // a slot out of range wraps
  for (int n = 0; n < 16; ++n) {
    EXPECT_EQ(prefCurveCont(n), n % 8 == 3 ? 0 : 1) << n;
    EXPECT_EQ(prefCurveFreq(n), n % 8 == 2 ? 10 : 0) << n;
    EXPECT_EQ(prefCurveDash(n), n % 8 == 1 ? 4 : 0) << n;
    EXPECT_EQ(prefCurveContLookup(n), prefCurveCont(n));
    EXPECT_EQ(prefCurveFreqLookup(n), prefCurveFreq(n));
    EXPECT_EQ(prefCurveDashLookup(n), prefCurveDash(n));
  }
  ASSERT_TRUE(prefs().find("ContArray")->isArray());
  EXPECT_EQ(prefs().find("ContArray")->asArray().size(), 8u);
}

// Pictures of symbols are drawn by the kit's GUI half (dialogs/symbol_pictures_test.cpp): without it,
// a symbol shipped with no picture has none, and one is drawn once the kit runs.
TEST_F(GeneralPref, SymbolPicturesWaitForTheKit) {
  forget("Symbol-2");
  // The cache is cleared so that a picture kept from an earlier test cannot answer in place of the
  // store.
  prefResetSymbolCache();
  EXPECT_TRUE(prefSymbol(2).isNull());
  EXPECT_TRUE(prefBuiltinSymbolImage(2).isNull());
}

TEST_F(GeneralPref, SymbolPictureFromThePreferences) {
  kit::Image shipped(4, 4, false);
  shipped.fill(kit::colors::blue);
  set("Symbol-3", kit::Value(shipped));
  prefResetSymbolCache();
  // Symbols wrap over nine kinds and not over the eight curve slots: 12 - 9 = 3, so this reads
  // Symbol-3.
  EXPECT_TRUE(prefSymbol(12).sameAs(shipped));
  forget("Symbol-3");
  prefResetSymbolCache();
  EXPECT_FALSE(prefSymbol(3).sameAs(shipped));
}

// ---- flag arrays ---------------------------------------

TEST_F(GeneralPref, FlagArraysDefaultOnAndDoNotAlias) {
  // With no array stored, a flag reads as on.
  forget("testFilters");
  EXPECT_EQ(prefFlagArrayItem("testFilters", 0), 1);
  prefSetFlagArrayItemByName("testFilters", 1, 0);
  EXPECT_EQ(prefFlagArrayItem("testFilters", 1), 0);
  EXPECT_EQ(prefFlagArrayItemLookup("testFilters", 0), 1);
  // A ninth filter has its own element.
  prefSetFlagArrayItem("testFilters", 9, 0);
  EXPECT_EQ(prefFlagArrayItem("testFilters", 9), 0);
  EXPECT_EQ(prefFlagArrayItem("testFilters", 1), 0);
  // Item 8 was never set. It was filled in as on when the array grew to reach item 9.
  EXPECT_EQ(prefFlagArrayItem("testFilters", 8), 1);
  // Items 1 and 9 are both off, so reading them cannot tell them apart. Ten elements show that
  // index 9 was not wrapped onto 1.
  EXPECT_EQ(prefs().find("testFilters")->asArray().size(), 10u);
  // Reals count as flags: nonzero is on.
  set("testFilters", kit::Value(kit::Array{0.0, 1.0, 0.0}));
  EXPECT_EQ(prefFlagArrayItem("testFilters", 0), 0);
  EXPECT_EQ(prefFlagArrayItem("testFilters", 1), 1);
  // An index past the end of the three stored elements reads as on.
  EXPECT_EQ(prefFlagArrayItem("testFilters", 5), 1);
}

}  // namespace

namespace {

// Many values stored under one deferral reach the user's file in one write, when committed
// (or when the deferral goes); a write that fails is answered, not queued.
TEST_F(GeneralPref, DeferredSavesWriteTheFileOnce) {
  // The process id keeps two runs at the same time out of each other's folder.
  std::string dir = ::testing::TempDir() + "general_pref_deferred_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  std::string file = dir + "/preferences.vr";
  // From here the shared store saves to this file, so the test does not write the user's own
  // preferences.
  prefs().useTestFile(file);
  forget("FreqArray");
  {
    // While this object lives the setters change the store in memory only, which is why the file
    // does not exist yet after two of them.
    PrefSaveDeferral once;
    prefSetCurveFreq(0, 3);
    prefSetCurveFreq(1, 4);
    EXPECT_FALSE(std::filesystem::exists(file));
    std::string reason = "untouched";
    EXPECT_TRUE(once.commit(&reason));
    EXPECT_EQ(reason, "untouched");
  }
  // A separate store reads the file back, so the check sees what is on disk and not what the
  // shared store holds in memory.
  kit::Prefs fresh;
  fresh.loadUserFile(file);
  EXPECT_EQ(fresh.getIntArray("FreqArray")[1], 4);
  {
    // No commit here: the end of the block has to do the write.
    PrefSaveDeferral dropped;
    prefSetCurveFreq(2, 5);
  }
  fresh.loadUserFile(file);
  EXPECT_EQ(fresh.getIntArray("FreqArray")[2], 5);
  // A folder where the file should be: the rename fails.
  std::string taken = dir + "/taken.vr";
  // The folder has something in it, so a file cannot be renamed over it.
  std::filesystem::create_directories(taken + "/inside");
  prefs().useTestFile(taken);
  {
    PrefSaveDeferral once;
    prefSetCurveFreq(3, 6);
    std::string reason;
    EXPECT_FALSE(once.commit(&reason));
    EXPECT_FALSE(reason.empty());
  }
  // Checked after the block, so it covers the deferral's end as well as the failed commit.
  EXPECT_FALSE(errPopMessage().has_value());
  prefs().useTestFile("");
  std::filesystem::remove_all(dir);
}

}  // namespace
