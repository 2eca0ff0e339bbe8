// Kind codes, data-set status, hierarchy paths and alternate names.
#include <gtest/gtest.h>

#include "fakewave.h"
#include "gdm/gdm.h"

namespace {

TEST(GdmKinds, IndexRoundTripsOverEveryList) {
  int listed = 0;
  // The bounds must enclose each listed kind, because the count at the end compares the hits with
  // gdmKindListCount. A kind added at 4000 or above would make that check fail until the bound is
  // raised.
  for (int kind = -5; kind < 4000; ++kind) {
    int idx = gdmKindIndex(kind);
    if (idx < 0) continue;
    ++listed;
    EXPECT_EQ(gdmKindFromIndex(idx), kind);
    EXPECT_NE(gdmKindName(kind), nullptr) << kind;
  }
  EXPECT_EQ(listed, gdmKindListCount);
  // The first loop goes from kind to index and back; this one starts from the index, so a hole in
  // the list or two entries with the same kind would show up here.
  for (int idx = 0; idx < gdmKindListCount; ++idx) EXPECT_EQ(gdmKindIndex(gdmKindFromIndex(idx)), idx);
  EXPECT_EQ(gdmKindFromIndex(98), -1);
  EXPECT_EQ(gdmKindFromIndex(-1), -1);
  EXPECT_EQ(gdmKindName(84), nullptr);
  EXPECT_STREQ(gdmKindName(gdmKindScalarResult), "Scalar Result");
}

TEST(GdmKinds, ResultKindsIncludeScalars) {
  EXPECT_EQ(gdmResultKind(0), gdmKindResult);
  EXPECT_EQ(gdmResultKind(1), gdmKindSingleResult);
  EXPECT_EQ(gdmResultKind(2), gdmKindOuterResult);
  EXPECT_EQ(gdmResultKind(3), gdmKindScalarResult);
  EXPECT_EQ(gdmResultKind(4), -1);
  EXPECT_TRUE(gdmKindIsResult(gdmKindScalarResult));
}

struct CompatCase {
  int a, b;
  bool compatible;
};

TEST(GdmKinds, Compatibility) {
  const CompatCase cases[] = {
      {3, 3, true},        {1, 4, true},      {1, gdmKindVoltageX, true},
      {8, 39, true},       {8, 1, false},     {5, 47, true},
      {5, 6, false},       {500, 3500, true}, {2000, 2000, true},
      {2000, 2700, false}, {43, 44, false},   {gdmKindTime, gdmKindTime, true},
  };
  // Each pair is asked in both orders, since the answer must not depend on which kind comes first.
  for (const CompatCase& c : cases) {
    EXPECT_EQ(gdmKindsCompatible(c.a, c.b), c.compatible) << c.a << "," << c.b;
    EXPECT_EQ(gdmKindsCompatible(c.b, c.a), c.compatible) << c.b << "," << c.a;
  }
}

TEST(GdmKinds, ClassesTypeIndicesKeywords) {
  EXPECT_EQ(gdmKindClass(999), 0);
  EXPECT_EQ(gdmKindClass(1500), 1);
  EXPECT_EQ(gdmKindClass(2000), 2);
  // In these pairs the result is 1 when the first class number is higher than the second, and 0
  // when it is equal or lower.
  EXPECT_EQ(gdmKindClassAfter(3, 2), 1);
  EXPECT_EQ(gdmKindClassAfter(3, 3), 0);
  EXPECT_EQ(gdmKindClassAfter(1, 0), 1);
  EXPECT_EQ(gdmKindClassAfter(2, 1), 1);
  EXPECT_EQ(gdmKindClassAfter(1, 2), 0);
  EXPECT_EQ(gdmKindTypeIndex(205), 5);
  EXPECT_EQ(gdmKindTypeIndex(2000), 78);
  EXPECT_STREQ(gdmKindKeyword(3), "vr");
  EXPECT_STREQ(gdmKindKeyword(45), "1Power Real");
  EXPECT_EQ(gdmKindKeyword(201), nullptr);
}

// Each row: the statuses of the entries that are done; -1 marks an entry not read yet.
struct StatusCase {
  std::vector<int> statuses;
  int expected;
};

// In these rows 2 wins over everything, even 9, and 9 wins over the rest. Otherwise the statuses
// merge bit by bit: 3 and 5 give 7, while 1 and 3 stay 3.
TEST(GdmDataSetStatus, CombinesDoneEntries) {
  const StatusCase cases[] = {
      {{1, 1}, 1}, {{3, 5}, 7}, {{9, 3}, 9}, {{2, 5}, 2}, {{2, 3, 9}, 2}, {{-1, 3}, 3}, {{5, 5}, 5}, {{1, 3}, 3},
  };
  for (const StatusCase& c : cases) {
    GdmDataSet ds(0, 0);
    for (int s : c.statuses) {
      GdmFileEntry e;
      e.done = s != -1;
      // The unread entry gets status 7 on purpose: if it were counted, the row {-1, 3} would give
      // 7 instead of 3.
      e.status = s == -1 ? 7 : s;
      ds.entries().push_back(e);
    }
    EXPECT_EQ(ds.status(), c.expected);
  }
}

std::shared_ptr<GdmHierNode> hierarchy() {
  // root -> x1 (3) -> x2 (5); root -> y (7)
  auto root = std::make_shared<GdmHierNode>();
  GdmHierNode* x1 = root->setFirstChild(std::make_unique<GdmHierNode>("x1", "", 3));
  x1->setFirstChild(std::make_unique<GdmHierNode>("x2", "", 5));
  x1->setNextSibling(std::make_unique<GdmHierNode>("y", "", 7));
  EXPECT_EQ(x1->setNextSibling(std::make_unique<GdmHierNode>("z", "", 9))->name, "y");  // set once
  return root;
}

TEST(GdmHierarchy, PathsAndAlternateNames) {
  GdmDataSet ds(0, 0);
  EXPECT_EQ(ds.alternateName("v(x1.x2.out"), "v(x1.x2.out");  // no hierarchy
  ds.setHierarchy(hierarchy());
  // The path is followed from the top level and the number of its last node is returned, so x1.x2
  // gives 5 while x2 alone is not found.
  EXPECT_EQ(ds.circuitNumber("x1.x2"), 5);
  EXPECT_EQ(ds.circuitNumber("y"), 7);
  EXPECT_EQ(ds.circuitNumber("x2"), -1);
  EXPECT_EQ(ds.circuitNumber("X1"), -1);  // case matters
  const struct {
    const char* name;
    const char* alternate;
  } cases[] = {
      {"v(x1.x2.out", "v(5:out"}, {"x1.x2.out", "5:out"}, {"v(a.b", "v(a.b"},
      {"v(out", "v(out"},         {".out", ".out"},       {"i(y.m1", "i(7:m1"},
  };
  // The path before the last dot is replaced by its circuit number and a colon, and a leading "v("
  // or "i(" stays in place. Names whose path is empty or unknown come back unchanged.
  for (const auto& c : cases) EXPECT_EQ(ds.alternateName(c.name), c.alternate) << c.name;
  // A long name has no buffer to overflow.
  std::string longName = "v(x1.x2." + std::string(2000, 'n');
  EXPECT_EQ(ds.alternateName(longName), "v(5:" + std::string(2000, 'n'));
}

TEST(GdmHierarchy, WideSiblingChainsFreeWithoutRecursion) {
  auto root = std::make_unique<GdmHierNode>();
  GdmHierNode* at = root->setFirstChild(std::make_unique<GdmHierNode>("c0", "", 0));
  // Each call returns the new sibling, so the chain is built in one pass. Freeing it with one
  // nested destructor call per sibling would go 200000 levels deep and could exhaust the stack;
  // the test passes by getting through the reset.
  for (int i = 1; i < 200000; ++i) at = at->setNextSibling(std::make_unique<GdmHierNode>("c", "", i));
  root.reset();
}

TEST(GdmGlobal, FindsDataSetsNewestFirst) {
  // Constructing a data set is enough to list it. The arguments are design then analysis, so b is
  // D0/A1 and c, built last, comes first in the list.
  GdmDataSet a(0, 0), b(0, 1), c(1, 0);
  ASSERT_GE(gdmDataSets().size(), 3u);
  EXPECT_EQ(gdmDataSets()[0], &c);
  EXPECT_EQ(gdmFindDataSetByRef("D0", "A1"), &b);
  EXPECT_EQ(gdmFindDataSetByRef("D1", "A0"), &c);
  EXPECT_EQ(gdmFindDataSetByRef("D1", "A1"), nullptr);
  EXPECT_EQ(gdmFindDataSetByRef("0", "A1"), nullptr);
  EXPECT_EQ(gdmFindDataSet(0, 0), &a);
  // With design 1 as the current one, analysis 0 means c and not a. The hook is global, so it is
  // cleared again below to keep it from affecting later tests.
  gdmSetCurrentDesignHook([] { return 1; });
  EXPECT_EQ(gdmFindInCurrentDesign(0), &c);
  gdmSetCurrentDesignHook(nullptr);
  EXPECT_EQ(gdmFindInCurrentDesign(0), nullptr);
  EXPECT_EQ(gdmBaseName("/a/b/amp.tr0"), "amp.tr0");
  EXPECT_EQ(gdmBaseName("C:\\sim\\amp.tr0"), "amp.tr0");
  EXPECT_EQ(gdmBaseName("amp"), "amp");
}

}  // namespace
