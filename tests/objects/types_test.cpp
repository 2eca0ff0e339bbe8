/*
 * Checks two fixed tables of signal types, dependent and independent, by turning indexes into
 * names and keywords and looking those texts up again. One loop serves both tables through
 * function pointers, and further tests cover exact matching, indexes out of range and lookups
 * after the dictionaries are freed.
 */
#include "objects/types.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

struct Table {
  const char* what;
  int count;
  std::string_view (*name)(int);
  std::string_view (*key)(int);
  int (*nameIndex)(std::string_view);
  int (*keyIndex)(std::string_view);
};

const Table kTables[] = {
    {"dependent", 84, typesDepName, typesDepKey, typesDepIndex, typesDepKeyIndex},
    {"independent", 9, typesIndepName, typesIndepKey, typesIndepIndex, typesIndepKeyIndex},
};

TEST(SignalTypes, EveryNameAndKeywordRoundTripsThroughTheDictionaries) {
  EXPECT_EQ(typesDepCount(), 84);
  EXPECT_EQ(typesIndepCount(), 9);
  typesInit();
  typesInitKeys();
  for (const Table& t : kTables) {
    // The sets hold views, not copies, so the text behind each view must stay valid until the
    // sizes are compared below.
    std::set<std::string_view> names, keys;
    for (int i = 0; i < t.count; ++i) {
      const std::string_view n = t.name(i), k = t.key(i);
      ASSERT_FALSE(n.empty()) << t.what << ' ' << i;
      ASSERT_FALSE(k.empty()) << t.what << ' ' << i;
      EXPECT_EQ(t.nameIndex(n), i) << t.what << ' ' << n;
      EXPECT_EQ(t.keyIndex(k), i) << t.what << ' ' << k;
      // A copy of the text, not the table's own storage, finds the same index.
      EXPECT_EQ(t.nameIndex(std::string(n)), i);
      names.insert(n);
      keys.insert(k);
    }
    // A set drops duplicates, so its size equals the count only if no text repeats.
    EXPECT_EQ(static_cast<int>(names.size()), t.count) << t.what << " names repeat";
    EXPECT_EQ(static_cast<int>(keys.size()), t.count) << t.what << " keywords repeat";
  }
}

struct Lookup {
  int (*fn)(std::string_view);
  const char* text;
  int index;
};

TEST(SignalTypes, LookupsAreExactAndKeptApart) {
  // Several texts exist in just one table: "hz" is index 2 among the independent keywords and not
  // found among the dependent ones.
  const Lookup cases[] = {
      {typesDepIndex, "Volts Mag", 2},
      {typesDepIndex, "volts mag", kTypeNotFound},
      {typesDepKeyIndex, "v", 1},
      {typesDepKeyIndex, "hz", kTypeNotFound},
      {typesIndepKeyIndex, "hz", 2},
      {typesIndepIndex, "Time", 1},
      {typesIndepKeyIndex, "1time", 1},
      {typesIndepKeyIndex, "time", kTypeNotFound},
      {typesDepKeyIndex, "print/Plot", 81},
      {typesDepIndex, "Noise V/Rt-Hz", 51},
      {typesDepKeyIndex, "all", 83},
      {typesDepIndex, "", kTypeNotFound},
      {typesDepIndex, "Time", kTypeNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.text), c.index) << c.text;
  // The smallest 32-bit int, written as a subtraction because 2147483648 does not fit an int
  // literal.
  EXPECT_EQ(kTypeNotFound, -2147483647 - 1);
}

TEST(SignalTypes, IndexOutsideTheTableGivesEmptyText) {
  // 84 is the first index past the dependent table, as 9 is for the independent one below.
  for (int i : {-1, 84, 201, 500}) EXPECT_TRUE(typesDepName(i).empty()) << i;
  EXPECT_TRUE(typesIndepKey(9).empty());
  EXPECT_EQ(typesDepKey(5), "p");
  EXPECT_EQ(typesIndepName(7), "1st Parameter");
}

TEST(SignalTypes, FreedDictionariesAreRebuiltOnUse) {
  typesFree();
  typesFreeKeys();
  EXPECT_EQ(typesDepIndex("Power"), 43);
  EXPECT_EQ(typesDepKeyIndex("power"), 43);
}

}  // namespace
