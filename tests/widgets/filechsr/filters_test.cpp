// The chooser's listing rules: named filters, "All Files", the directory name filter and remembered states.
#include "widgets/filechsr/filters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

using filechsr::FilterSet;
using filechsr::ListEntry;

// Position 0 is tr and position 1 is ac. The flag says whether an "All Files" entry exists, not
// whether it is on: a new set starts with its named filters enabled.
FilterSet trAc(bool all = true) { return FilterSet({"tr", "ac"}, {"\\.tr[0-9]", "\\.ac[0-9]"}, all); }

TEST(FilechsrFilters, MatchesTheEndOfTheName) {
  FilterSet f = trAc();
  f.setNameFilter("\\.sav");
  // A file is listed when a pattern matches up to its last character, with at least one character
  // before the match and case ignored. In "x.tr0.tr1" the first hit, ".tr0", does not reach the
  // end but ".tr1" does, so stopping at the first hit would wrongly drop the name.
  struct Case {
    const char* name;
    bool dir;
    bool listed;
  } cases[] = {
      {"x.tr0", false, true},       {"y.ac1", false, true},
      {"z.sw0", false, false},      {".tr0", false, false},  // the match would start at the first character
      {"x.tr0.bak", false, false},  {"x.tr0.tr1", false, true},
      {"X.TR0", false, true},       {"x", false, false},
      {"", false, false},           {"plan1.sav", true, false},
      {"PLAN1.SAV", true, false},   {"designs", true, true},
      {"old.sav.tr0", false, true},  // the name filter is for directories only
  };
  for (const Case& c : cases) EXPECT_EQ(f.matches(c.name, c.dir), c.listed) << c.name;
  f.setNameFilter(std::nullopt);
  EXPECT_TRUE(f.matches("plan1.sav", true));
}

TEST(FilechsrFilters, AllFilesAndTheNamedFiltersExcludeEachOther) {
  FilterSet f = trAc();
  // Index -1 stands for the "All Files" entry; indexes from 0 up are the named filters.
  f.toggle(-1, true);
  EXPECT_TRUE(f.allFilesEnabled());
  EXPECT_FALSE(f.enabled(0));
  EXPECT_FALSE(f.enabled(1));
  EXPECT_TRUE(f.matches("z.sw0", false));
  // Turning a named filter on switches "All Files" off but does not bring back the other named
  // filters, so tr files are listed and ac files are not.
  f.toggle(0, true);
  EXPECT_FALSE(f.allFilesEnabled());
  EXPECT_TRUE(f.enabled(0));
  EXPECT_TRUE(f.matches("x.tr0", false));
  EXPECT_FALSE(f.matches("y.ac1", false));
  EXPECT_FALSE(f.matches("z.sw0", false));

  // Unchecking "All Files" right after checking it leaves only directories.
  f.toggle(-1, true);
  f.toggle(-1, false);
  EXPECT_FALSE(f.allFilesEnabled());
  EXPECT_FALSE(f.matches("x.tr0", false));
  EXPECT_TRUE(f.matches("dir", true));

  // Without an "All Files" entry, index -1 is ignored, and the named filters keep their states
  // instead of being cleared.
  FilterSet noAll = trAc(false);
  noAll.toggle(-1, true);  // no such entry
  EXPECT_FALSE(noAll.allFilesEnabled());
  EXPECT_TRUE(noAll.enabled(0));
}

TEST(FilechsrFilters, SelectOnlyOne) {
  FilterSet f = trAc();
  f.selectOnly(1);
  EXPECT_FALSE(f.enabled(0));
  EXPECT_TRUE(f.enabled(1));
  // Index -1 selects no single filter and enables every named one again, undoing the selection
  // above.
  f.selectOnly(-1);
  EXPECT_TRUE(f.enabled(0) && f.enabled(1));
}

struct MapStore : filechsr::FilterStateStore {
  std::map<std::pair<std::string, int>, bool> flags;
  bool flag(const std::string& key, int i) override {
    // Looks up with find because operator[] would insert a false entry: a missing flag would then
    // read as disabled, and the tests could no longer tell an unwritten flag from a stored one.
    auto it = flags.find({key, i});
    return it == flags.end() ? true : it->second;
  }
  void setFlag(const std::string& key, int i, bool on) override { flags[{key, i}] = on; }
};

TEST(FilechsrFilters, StatesAreRememberedInThePreference) {
  MapStore store;
  store.flags[{"FileReaderFilters", 1}] = false;
  FilterSet f = trAc();
  // Attaching the store loads the states at once. The store is held by pointer and must outlive
  // the set, which declaring it first ensures.
  f.useStore(&store, "FileReaderFilters");
  EXPECT_TRUE(f.enabled(0));  // missing element: enabled
  EXPECT_FALSE(f.enabled(1));
  f.toggle(1, true);
  EXPECT_TRUE(store.flags.at({"FileReaderFilters", 1}));
  // The named filters switched off as a side effect are written too, so both stored flags become
  // false, not just the state of the entry that was toggled.
  f.toggle(-1, true);
  EXPECT_FALSE(store.flags.at({"FileReaderFilters", 0}));
  EXPECT_FALSE(store.flags.at({"FileReaderFilters", 1}));

  // A later chooser on the same key starts where this one left off.
  f.toggle(0, true);
  FilterSet again = trAc();
  again.useStore(&store, "FileReaderFilters");
  EXPECT_TRUE(again.enabled(0));
  EXPECT_FALSE(again.enabled(1));
}

TEST(FilechsrFilters, ManyFiltersKeepTheirOwnStates) {
  std::vector<std::string> names, patterns;
  for (int i = 0; i < 10; ++i) {
    names.push_back("f" + std::to_string(i));
    patterns.push_back("\\.f" + std::to_string(i));
  }
  MapStore store;
  FilterSet f(names, patterns, true);
  f.useStore(&store, "k");
  f.toggle(9, false);
  EXPECT_TRUE(f.enabled(1));
  EXPECT_FALSE(f.enabled(9));
  // Neither loading nor toggling another index writes this flag. The second set thus gets filter 1
  // from the default for a missing flag and filter 9 from the stored false.
  EXPECT_EQ(store.flags.count({"k", 1}), 0u);
  FilterSet again(names, patterns, true);
  again.useStore(&store, "k");
  EXPECT_TRUE(again.enabled(1));
  EXPECT_FALSE(again.enabled(9));
}

TEST(FilechsrFilters, BadPatternMatchesNothingAndSaysWhy) {
  // The first pattern has an unclosed bracket. Its error is kept per filter and construction still
  // succeeds, so the valid second pattern goes on listing "x.tr0".
  FilterSet f({"bad", "tr"}, {"\\.tr[0-", "\\.tr[0-9]"}, false);
  EXPECT_FALSE(f.patternError(0).empty());
  EXPECT_TRUE(f.patternError(1).empty());
  EXPECT_TRUE(f.matches("x.tr0", false));
  // Now both patterns are invalid and no file is listed. A valid replacement then makes the filter
  // work again.
  f.setFilterPattern(1, "(");
  EXPECT_FALSE(f.matches("x.tr0", false));
  f.setFilterPattern(1, "\\.ac[0-9]");
  EXPECT_TRUE(f.matches("x.ac3", false));
  // An invalid name filter hides nothing, the reverse of an invalid file pattern, which lists
  // nothing.
  f.setNameFilter("[");
  EXPECT_FALSE(f.nameFilterError().empty());
  EXPECT_TRUE(f.matches("plan.sav", true));
}

TEST(FilechsrFilters, ListsAFolder) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("filechsr-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "plan1.sav");
  fs::create_directories(dir / "sub");
  for (const char* n : {"x.tr0", "y.ac1", "z.sw0", "a.tr1"}) std::ofstream(dir / n) << "data\n";
  FilterSet f = trAc();
  f.setNameFilter("\\.sav");
  std::string error;
  EXPECT_EQ(f.list(dir.string(), &error),
            (std::vector<ListEntry>{{"sub", true}, {"a.tr1", false}, {"x.tr0", false}, {"y.ac1", false}}));
  EXPECT_TRUE(error.empty());
  f.toggle(-1, true);
  // Four files plus "sub" make 5: "plan1.sav" stays hidden by the name filter even with "All
  // Files" on. The error argument may be left out.
  EXPECT_EQ(f.list(dir.string()).size(), 5u);
  // A folder that cannot be read gives an empty list and a message, which is what tells it from a
  // folder with nothing to list.
  EXPECT_TRUE(f.list((dir / "missing").string(), &error).empty());
  EXPECT_FALSE(error.empty());
  fs::remove_all(dir);
}

}  // namespace
