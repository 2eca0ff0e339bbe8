// The object's tables: pool and name hash, items and aliases, types, properties,
// value storage and the sweep iteration bookkeeping.
#include <gtest/gtest.h>

#include <cstring>

#include "gdl/gdl.h"
#include "gdl/gdlreader.h"

namespace {

// Each step multiplies by 33 and adds the byte, and the result keeps its low 13 bits. "ab" gives
// 97 * 33 + 98 = 3299, which is below 8192 and so unchanged; -23 becomes 8192 - 23 = 8169.
TEST(GdlTables, HashNameTakesBytesAsSigned) {
  EXPECT_EQ(gdlHashName(""), 0u);
  EXPECT_EQ(gdlHashName("a"), 97u);
  EXPECT_EQ(gdlHashName("ab"), (97u * 33 + 98) & 0x1fff);
  // A byte above 127 counts as negative: 0 * 33 + (-23) = -23.
  EXPECT_EQ(gdlHashName("\xe9"), static_cast<unsigned>(-23) & 0x1fffu);
}

TEST(GdlTables, AliasesAndSharedPoolText) {
  GdlObject obj;
  obj.format = GDL_FMT_POST96;
  EXPECT_EQ(gdlAddSignal(&obj, "TIME", 1, GDL_KIND_FLOAT), 0);
  EXPECT_EQ(gdlAddSignal(&obj, "v(a)", 1, GDL_KIND_FLOAT), 1);
  // The repeat is still stored, as item 2, but the call answers with item 1, so callers can't take
  // the result for the index of the new item.
  EXPECT_EQ(gdlAddSignal(&obj, "v(a)", 1, GDL_KIND_FLOAT), 1);  // returns the first
  ASSERT_EQ(obj.items.size(), 3u);
  EXPECT_EQ(obj.items[1].mark, 0);
  EXPECT_EQ(obj.items[2].mark, GDL_MARK_ALIAS);
  EXPECT_EQ(gdlFindSignal(&obj, "v(a)"), 1);
  EXPECT_EQ(gdlFindSignal(&obj, "nope"), -1);
  EXPECT_STREQ(gdlGetErrorMessage(), "Error: Signal nope is not defined !!");
  // The same text as an item and as a type is stored once.
  size_t pool = obj.pool.size();
  int t = gdlAddType(&obj, "v(a)", -1);
  EXPECT_EQ(obj.pool.size(), pool);
  EXPECT_EQ(obj.types[t].name, obj.items[1].name);
  // Unlike a signal, a second top-level type of the same name is refused, and the reason is left
  // in lastError.
  EXPECT_EQ(gdlAddType(&obj, "v(a)", -1), -1);
  EXPECT_EQ(obj.lastError, GDL_ERR_BAD_DATA);
  // A member of a STRUCT and a scope prefix never collide with each other.
  obj.types[t].kind = GDL_KIND_STRUCT;
  // The owner is part of the key: "x" is found as a member of type t but not at the top level
  // (-1), and the prefix "x" gets its own number 0.
  int member = gdlAddType(&obj, "x", t);
  int prefix = gdlAddPrefix(&obj, "x");
  EXPECT_GE(member, 0);
  EXPECT_EQ(prefix, 0);
  EXPECT_EQ(gdlFindType(&obj, "x", t), member);
  EXPECT_EQ(gdlFindType(&obj, "x", -1), -1);
}

// The name hash grows with its entries, far past its first buckets: every name still finds
// its first item, later ones are aliases, and a text added before the growth is still
// shared after it.
TEST(GdlTables, HashGrowthKeepsFirstMatches) {
  GdlObject obj;
  obj.format = GDL_FMT_POST96;
  const int n = 120000;
  auto name = [](int k) { return "v(x" + std::to_string(k) + ")"; };
  gdlAddSignal(&obj, "TIME", 1, GDL_KIND_FLOAT);
  // TIME takes item 0, so name k is item k + 1 throughout this test.
  for (int k = 0; k < n; ++k) ASSERT_EQ(gdlAddSignal(&obj, name(k), 1, GDL_KIND_FLOAT), k + 1);
  EXPECT_GT(obj.hashHeads.size(), static_cast<size_t>(GDL_HASH_BUCKETS));
  // Repeats after the growth answer the first and are marked.
  for (int k = 0; k < n; k += 997) {
    // The index the repeat is about to get, taken before the call, because the call returns the
    // first item instead.
    int at = static_cast<int>(obj.items.size());
    EXPECT_EQ(gdlAddSignal(&obj, name(k), 1, GDL_KIND_FLOAT), k + 1);
    EXPECT_EQ(obj.items[static_cast<size_t>(at)].mark, GDL_MARK_ALIAS);
  }
  // Measured after the repeats, so just the types added below could make the pool grow, and their
  // texts are all in it already.
  size_t pool = obj.pool.size();
  // With this step the types take other names than the repeats above, except for k = 0, so a
  // second alias isn't needed for a text to be shared.
  for (int k = 0; k < n; k += 1009) {
    int t = gdlAddType(&obj, name(k), -1);
    ASSERT_GE(t, 0);
    EXPECT_EQ(obj.types[static_cast<size_t>(t)].name, obj.items[static_cast<size_t>(k + 1)].name);
  }
  EXPECT_EQ(obj.pool.size(), pool);
  for (int k = 0; k < n; ++k) ASSERT_EQ(gdlFindSignal(&obj, name(k).c_str()), k + 1) << k;
  EXPECT_EQ(gdlFindSignal(&obj, "v(x)"), -1);
}

// In a VCD object a repeated name gives back the existing item and stores nothing, where the
// POST96 object above adds an alias.
TEST(GdlTables, VcdObjectsKeepOneItemPerName) {
  GdlObject obj;
  obj.format = GDL_FMT_VCD;
  gdlAddSignal(&obj, "time", 11, GDL_KIND_DOUBLE);
  EXPECT_EQ(gdlAddSignal(&obj, "!", 0, GDL_KIND_CHAR), 1);
  EXPECT_EQ(gdlAddSignal(&obj, "!", 0, GDL_KIND_CHAR), 1);
  EXPECT_EQ(obj.items.size(), 2u);
  EXPECT_EQ(obj.items[1].mark, 0);  // the only item of a shared code stays visible
}

TEST(GdlTables, PrefixesAreKeyedByParent) {
  GdlObject obj;
  int a = gdlAddPrefix(&obj, "a");
  // gdlAddPrefix takes the parent from obj.scope, so the scope has to be set before each call; -1
  // is the top level. The same "u0" becomes two prefixes under a and b, and going back to a finds
  // the earlier one.
  obj.scope = a;
  int au0 = gdlAddPrefix(&obj, "u0");
  obj.scope = -1;
  int b = gdlAddPrefix(&obj, "b");
  obj.scope = b;
  int bu0 = gdlAddPrefix(&obj, "u0");
  EXPECT_NE(au0, bu0);
  EXPECT_EQ(obj.prefixes[bu0].parent, b);
  obj.scope = a;
  EXPECT_EQ(gdlAddPrefix(&obj, "u0"), au0);
}

TEST(GdlTables, NumberKindAndProperties) {
  // Kind 0 is a quoted string, 1 an integer, 2 a real and -1 none of these. The whole text has to
  // fit, so "1.5x" and a lone sign are refused.
  struct {
    const char* text;
    int kind;
  } cases[] = {{"\"text\"", 0}, {"12", 1},   {"-3", 1}, {"1.5", 2},   {"1e-3", 2},
               {"1", 1},        {"abc", -1}, {"", -1},  {"1.5x", -1}, {"+", -1}};
  for (auto& c : cases) EXPECT_EQ(gdlNumberKind(c.text), c.kind) << c.text;
  GdlObject obj;
  gdlAddProperty(&obj, "n", gdlNumberKind("42"), GDL_SCOPE_HEADER, "42");
  gdlAddProperty(&obj, "r", gdlNumberKind("1.5"), GDL_SCOPE_HEADER, "1.5");
  gdlAddProperty(&obj, "s", 0, GDL_SCOPE_HEADER, "\"x\"");
  gdlAddProperty(&obj, "n", 1, GDL_SCOPE_HEADER, "7");  // the first value stays
  // Header and trailer are separate scopes, so this "n" doesn't count as a repeat and keeps its 9
  // beside the header's 42.
  gdlAddProperty(&obj, "n", 1, GDL_SCOPE_TRAILER, "9");
  int kind;
  double v = 0;
  EXPECT_EQ(gdlGetHeaderProp(&obj, "n", &kind, &v), 1);
  EXPECT_EQ(v, 42);
  EXPECT_EQ(gdlGetHeaderProp(&obj, "r", &kind, &v), 1);
  EXPECT_EQ(v, 1.5);  // a real is no integer
  EXPECT_EQ(gdlGetHeaderProp(&obj, "s", &kind, &v), 1);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(gdlGetTrailerProp(&obj, "n", &kind, &v), 1);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(gdlGetHeaderProp(&obj, "zz", &kind, &v), 0);
  EXPECT_STREQ(gdlGetErrorMessage(), "Error: Property zz not found !!");
}

// An index counts all types, a number leaves out struct members. Here s, m1, m2, arr and flt have
// the indexes 0 to 4, but s, arr and flt have the numbers 0, 1 and 2.
TEST(GdlTables, TypeNumbersCountTopLevelTypes) {
  GdlObject obj;
  obj.format = GDL_FMT_PSF;
  int s = gdlAddType(&obj, "s", -1);
  obj.types[s].kind = GDL_KIND_STRUCT;
  gdlAddType(&obj, "m1", s);
  gdlAddType(&obj, "m2", s);
  int arr = gdlAddType(&obj, "arr", -1);
  int flt = gdlAddType(&obj, "flt", -1);
  EXPECT_EQ(gdlTypeNumber(&obj, s), 0);
  EXPECT_EQ(gdlTypeNumber(&obj, arr), 1);
  EXPECT_EQ(gdlTypeNumber(&obj, flt), 2);
  EXPECT_EQ(gdlTypeIndex(&obj, 1), arr);
  EXPECT_EQ(gdlTypeIndex(&obj, 2), flt);
  EXPECT_EQ(gdlTypeNumber(&obj, 1), -1);  // a member has no number
  // The member count is set by hand and limits gdlGetTypeElem: element 1 is m2, element 2 is
  // refused. Type number 1 is arr, which is no struct and has no elements.
  obj.types[s].members = 2;
  std::string name;
  int kind;
  EXPECT_EQ(gdlGetTypeElem(&obj, 0, 1, &name, &kind), 1);
  EXPECT_EQ(name, "m2");
  EXPECT_EQ(gdlGetTypeElem(&obj, 0, 2, &name, &kind), 0);
  EXPECT_EQ(gdlGetTypeElem(&obj, 1, 0, &name, &kind), 0);
}

TEST(GdlTables, SignalNumbersSkipHiddenGroups) {
  for (int groups = 0; groups <= 3; ++groups) {
    GdlObject obj;
    obj.sweepCount = 1;
    gdlAddSignal(&obj, "sweep", 0, GDL_KIND_DOUBLE);
    std::vector<int> signalItems;
    int g = 0;
    for (int k = 0; k < 6; ++k) {
      // Groups go before s0, s2 and s4. With two groups the items are sweep, group0, s0, s1,
      // group1, s2 and so on, so signal 2 is item 1 + 2 + 2 = 5, while signal 1 has one group
      // before it and is item 3.
      if (g < groups && k % 2 == 0) {
        int item = gdlAddSignal(&obj, "group" + std::to_string(g), 0, GDL_KIND_GROUP);
        obj.groupItems[g++] = item;
      }
      signalItems.push_back(gdlAddSignal(&obj, "s" + std::to_string(k), 0, GDL_KIND_DOUBLE));
    }
    // Both conversions work from these counts and from groupItems, so they have to be set before
    // the checks.
    obj.hiddenCount = groups;
    obj.signalCount = 6;
    for (int n = 0; n < 6; ++n) {
      EXPECT_EQ(gdlSignalToItem(&obj, n), signalItems[n]) << groups << " groups, signal " << n;
      EXPECT_EQ(gdlItemToSignal(&obj, signalItems[n]), n);
    }
    for (int k = 0; k < groups; ++k) EXPECT_EQ(gdlItemToSignal(&obj, obj.groupItems[k]), -1);
  }
}

TEST(GdlTables, GrowDataAcrossDoublings) {
  GdlObject obj;  // no file and no signals: the estimate must not hang or stay 0
  obj.signalCount = 0;
  gdlAddSignal(&obj, "x", 0, GDL_KIND_FLOAT);
  gdlAddSignal(&obj, "bus", 0, GDL_KIND_BUS);
  // Each round adds four values of different kinds to item 0, so round k owns its entries 4k to 4k
  // + 3, and 5000 rounds make 20000. Each kind goes to the array for its size.
  for (int k = 0; k < 5000; ++k) {
    float f = static_cast<float>(k);
    double d = k * 0.5;
    int16_t s = static_cast<int16_t>(k);
    char c = static_cast<char>('0' + k % 2);
    ASSERT_GE(gdlGrowData(&obj, 0, &f, GDL_KIND_FLOAT, 4), 0);
    ASSERT_GE(gdlGrowData(&obj, 0, &d, GDL_KIND_DOUBLE, 8), 0);
    // The length is given as 4 though a short has 2 bytes, so the short array ends up with 4 bytes
    // per value.
    ASSERT_GE(gdlGrowData(&obj, 0, &s, GDL_KIND_SHORT, 4), 0);
    ASSERT_GE(gdlGrowData(&obj, 0, &c, GDL_KIND_CHAR, 1), 0);
    ASSERT_GE(gdlGrowData(&obj, 1, "0101", GDL_KIND_BUS, 4), 0);
  }
  const GdlItem& it = obj.items[0];
  ASSERT_EQ(it.count, 20000);
  // Samples 11 rounds from the first to number 4990, so values stored before and after the arrays
  // grew are both compared.
  for (int k = 0; k < 5000; k += 499) {
    float f;
    double d;
    int16_t s;
    std::memcpy(&f, obj.data4.data() + it.offsets[4 * k], 4);
    std::memcpy(&d, obj.data8.data() + it.offsets[4 * k + 1], 8);
    std::memcpy(&s, obj.data2.data() + it.offsets[4 * k + 2], 2);
    EXPECT_EQ(f, k);
    EXPECT_EQ(d, k * 0.5);
    EXPECT_EQ(s, k);
    EXPECT_EQ(obj.data1[it.offsets[4 * k + 3]], '0' + k % 2);
  }
  EXPECT_EQ(obj.data2.size(), 5000u * 4);  // the fill advances by the given length
  EXPECT_EQ(obj.items[1].busLengths[17], 4);
  // An unknown item and an unknown kind both return -1.
  EXPECT_EQ(gdlGrowData(&obj, 7, "x", GDL_KIND_CHAR, 1), -1);
  EXPECT_EQ(gdlGrowData(&obj, 0, "x", 99, 1), -1);
}

TEST(GdlTables, SweepDataOffsetOverOuterSweeps) {
  // Two outer sweeps of 3 points, one parameter each.
  GdlObject obj;
  obj.format = GDL_FMT_POST96;
  obj.sweepCount = 2;
  obj.paramCount = 1;
  gdlAddSignal(&obj, "p", 84, GDL_KIND_FLOAT);
  gdlAddSignal(&obj, "TIME", 1, GDL_KIND_FLOAT);
  // Iterations count from 1, the outer sweep first and the point within it second.
  obj.iteration = {1, 1};
  // Each outer sweep has 4 entries in TIME: its three points and the end mark added below.
  obj.outerEntries = {4, 4};
  for (int w = 0; w < 2; ++w) {
    float pv = static_cast<float>(w);
    gdlGrowData(&obj, 0, &pv, GDL_KIND_FLOAT, 4);
    for (int k = 0; k < 3; ++k) {
      float x = static_cast<float>(k);
      gdlGrowData(&obj, 1, &x, GDL_KIND_FLOAT, 4);
    }
    gdlAddEndMark(&obj, 1);
  }
  // The offset is (outer - 1) * 4 + point, also counted from 1: {2, 1} gives 4 + 1 = 5, and {2, 4}
  // gives 8, the last end mark. A third outer sweep has no entries and returns -1.
  EXPECT_EQ(gdlSweepDataOffset(&obj), 1);
  obj.iteration = {1, 3};
  EXPECT_EQ(gdlSweepDataOffset(&obj), 3);
  obj.iteration = {2, 1};
  EXPECT_EQ(gdlSweepDataOffset(&obj), 5);
  obj.iteration = {2, 4};
  EXPECT_EQ(gdlSweepDataOffset(&obj), 8);
  obj.iteration = {3, 1};
  EXPECT_EQ(gdlSweepDataOffset(&obj), -1);
  EXPECT_STREQ(gdlGetErrorMessage(), "Error: No more data found!!");
  // With a reading size the result is relative to the block.
  obj.iteration = {2, 2};
  obj.readSize = 4;
  obj.blockBase = 4;
  // Over all the data {2, 2} is entry 6; less the 4 entries before the block, that leaves 2.
  EXPECT_EQ(gdlSweepDataOffset(&obj), 2);
}

}  // namespace
