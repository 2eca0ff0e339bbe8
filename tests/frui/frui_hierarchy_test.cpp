/*
 * Checks the instance tree read from a simulator listing or a plain number and path table, and the
 * outline and name filter built on it. Both readers produce a FruiHierarchy whose nodes are
 * reached by circuit number or through the children of the root. For the outline, rebuildRows
 * comes first, then toggleRow opens rows, and setSelectedRows picks by row index the instances
 * that checkPath lets through. Row indices shift with each toggle that opens or closes something,
 * so the tests follow them step by step. The last tests copy the tree into the data manager's
 * form.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "frui/hierarchy.h"
#include "support/param_names.h"

namespace {

std::unique_ptr<FruiHierarchy> table(const std::string& text) {
  std::istringstream in(text);
  return FruiHierarchy::readTable(in);
}

std::unique_ptr<FruiHierarchy> listing(const std::string& text) {
  std::istringstream in(text);
  return FruiHierarchy::readListing(in);
}

// The section begins at the heading with the words circuit number to circuit name. Row 2 has its
// definition on the following line, row 0 must be left out, and row 4 stands after the end line to
// show that reading has stopped there.
const char kListing[] =
    "  title line\n"
    "\t circuit number to circuit name and subcircuit name\n"
    "  number  circuit name   definition\n"
    "     0    main circuit\n"
    "     1    x1.            sub1\n"
    "     2    x1.x2.\n"
    "             sub2\n"
    "     0    y.             s0\n"
    "     3    x3.            sub3\n"
    "  end of table\n"
    "     4    x4.            sub4\n";

TEST(FruiHierarchyRead, ListingRowsContinuationAndEnd) {
  auto h = listing(kListing);
  ASSERT_TRUE(h);
  const FruiHierNode* x1 = h->byNumber(1);
  ASSERT_TRUE(x1);
  EXPECT_EQ(x1->name, "x1");
  EXPECT_EQ(x1->secondName, "sub1");
  const FruiHierNode* x2 = h->byNumber(2);
  ASSERT_TRUE(x2);
  EXPECT_EQ(x2->name, "x2");
  EXPECT_EQ(x2->secondName, "sub2");  // from the next line
  EXPECT_EQ(x2->parent, x1);
  EXPECT_EQ(x2->depth, 2);
  EXPECT_TRUE(h->byNumber(3));
  EXPECT_FALSE(h->byNumber(4));                       // after the table's end
  EXPECT_EQ(h->root()->children.count("y"), 0u);      // number 0 is not inserted
  EXPECT_FALSE(listing("no table here\n1 x1. s\n"));  // no section: no hierarchy
}

TEST(FruiHierarchyRead, TableTrimsAndNeedsParents) {
  // The first line comes before its parent x1 and is dropped; the same line succeeds once x1
  // exists. The carriage return is trimmed, and x9 shows that the final dot of a path is optional.
  auto h = table("3 x1.x2.\n1 x1.\r\n3 x1.x2.\n\n   \n7 x1.x2.x9\n");
  ASSERT_TRUE(h);
  ASSERT_TRUE(h->byNumber(1));
  const FruiHierNode* x2 = h->byNumber(3);
  ASSERT_TRUE(x2);  // the second line with its parent present
  EXPECT_EQ(x2->name, "x2");
  EXPECT_EQ(x2->parent, h->byNumber(1));
  ASSERT_TRUE(h->byNumber(7));
  EXPECT_EQ(h->byNumber(7)->name, "x9");  // no final newline: nothing lost
  EXPECT_EQ(h->size(), 4u);               // root, x1, x2, x9: blank lines insert nothing
}

TEST(FruiHierarchyRead, HostileNumbersAndLinesAreSkipped) {
  // The first number does not fit an int and its row is dropped, while the second is the largest
  // 32-bit int and must be kept.
  std::string text = "99999999999999999999 x1.\n2147483647 big.\n";
  // A reader that cut the long line into pieces could take the tail as a row of its own and insert
  // x5.
  text += std::string(fruiMaxLineLength + 10, 'z') + " 5 x5.\n";  // one long line, not fragments
  text += "6 ok.\n";
  // The explicit length of 11 keeps the bytes after the embedded zero, where a plain C string
  // would end.
  text += std::string("7 bin\0ary.\n", 11);
  auto h = table(text);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->root()->children.count("x1"), 0u);
  ASSERT_TRUE(h->byNumber(2147483647));  // stored sparsely: no table of that size
  EXPECT_FALSE(h->byNumber(5));
  EXPECT_EQ(h->root()->children.count("x5"), 0u);
  EXPECT_TRUE(h->byNumber(6));
  ASSERT_TRUE(h->byNumber(7));
  EXPECT_EQ(h->byNumber(7)->name, std::string("bin\0ary", 7));  // stays text
}

// The children are keyed by name, so the second x1 finds its key taken and is reachable by number
// alone. Its ownership therefore cannot rest on the children map.
TEST(FruiHierarchyRead, DuplicateNamesAreOwnedAndFoundByNumber) {
  auto h = table("1 x1.\n2 x1.\n");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->root()->children.size(), 1u);
  EXPECT_EQ(h->root()->children.at("x1"), h->byNumber(1));  // by name: the first
  ASSERT_TRUE(h->byNumber(2));                              // by number: the new one
  EXPECT_NE(h->byNumber(2), h->byNumber(1));
}

TEST(FruiHierarchyRead, DesignPrefersListingThenPa0ThenPa) {
  std::string base = ::testing::TempDir() + "frui_h_" + std::to_string(::getpid());
  // A failed ASSERT_TRUE in here leaves only the lambda, not the test. The process number in the
  // base name keeps parallel runs apart.
  auto write = [](const std::string& p, const std::string& t) {
    FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(t.data(), 1, t.size(), f);
    std::fclose(f);
  };
  write(base + ".pa", "1 frompa.\n");
  EXPECT_TRUE(FruiHierarchy::readDesign(base, "lis")->byNumber(1)->name == "frompa");
  write(base + ".pa0", "1 frompa0.\n");
  EXPECT_TRUE(FruiHierarchy::readDesign(base, "lis")->byNumber(1)->name == "frompa0");
  write(base + ".lis", kListing);
  EXPECT_TRUE(FruiHierarchy::readDesign(base, "lis")->byNumber(1)->name == "x1");
  // A listing without the section yields no hierarchy, so the search goes on to the .pa0 file
  // instead of stopping at the listing.
  write(base + ".lis", "a listing without the table\n");
  EXPECT_TRUE(FruiHierarchy::readDesign(base, "lis")->byNumber(1)->name == "frompa0");
  for (const char* e : {".pa", ".pa0", ".lis"}) std::remove((base + e).c_str());
  EXPECT_FALSE(FruiHierarchy::readDesign(base, "lis"));
}

struct PathCase {
  const char* name;
  const char* signal;
  bool passes;
};

class FruiHierarchyFilter : public ::testing::TestWithParam<PathCase> {};

TEST_P(FruiHierarchyFilter, OnlyTheSelectedInstance) {
  auto h = table("1 x1.\n2 x1.x2.\n12 x3.\n");
  h->rebuildRows();
  // Only Top is visible after rebuildRows; opening it puts x3 at row 1 and x1 at row 2, the row
  // selected below.
  h->toggleRow(0);  // Top, x3, x1 (descending)
  ASSERT_EQ(h->rows().size(), 3u);
  ASSERT_EQ(h->rows()[2]->name, "x1");
  h->setSelectedRows({2});
  EXPECT_EQ(h->checkPath(GetParam().signal), GetParam().passes) << GetParam().signal;
}

const PathCase kPaths[] = {
    {"DirectChild", "x1.a", true},
    {"InsideParens", "v(x1.b)", true},
    {"TopLevelName", "out", false},
    {"DeeperInstance", "x1.x2.c", false},
    {"OtherInstanceByNumber", "12:out", false},
    {"ByNumber", "1:out", true},
    {"UnknownNumber", "99:out", false},
    {"MissingComponentStopsAtDeepest", "x1.nope.c", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, FruiHierarchyFilter, ::testing::ValuesIn(kPaths), sondrx::test::ByName{});

TEST(FruiHierarchyOutline, NoSelectionMeansNoFilterAndNumberSelects) {
  auto h = table("12 x3.\n");
  h->rebuildRows();
  EXPECT_TRUE(h->checkPath("anything"));  // nothing selected: every name passes
  h->toggleRow(0);
  h->setSelectedRows({1});
  EXPECT_TRUE(h->checkPath("12:out"));
  // A name without a path belongs to Top, which is not selected.
  EXPECT_FALSE(h->checkPath("out"));
}

TEST(FruiHierarchyOutline, ExpandDescendingCollapseOnlyTheRun) {
  auto h = table("1 p.\n2 p.b\n3 p.a\n4 p.c\n5 p.a.d\n6 q.\n7 q.e\n");
  h->rebuildRows();
  h->toggleRow(0);  // Top: q, p
  ASSERT_EQ(h->rows().size(), 3u);
  EXPECT_EQ(FruiHierarchy::rowText(*h->rows()[1]), "  q");
  h->toggleRow(2);  // p: c, b, a
  ASSERT_EQ(h->rows().size(), 6u);
  EXPECT_EQ(h->rows()[3]->name, "c");
  EXPECT_EQ(h->rows()[4]->name, "b");
  EXPECT_EQ(h->rows()[5]->name, "a");
  h->toggleRow(5);  // a: d
  ASSERT_EQ(h->rows().size(), 7u);
  // Opening q inserts e at row 2 and pushes p down to row 3; closing q brings p back to row 2,
  // where it is toggled next.
  h->toggleRow(1);  // q: e, above p
  ASSERT_EQ(h->rows().size(), 8u);
  h->toggleRow(1);  // collapsing q leaves p's rows
  ASSERT_EQ(h->rows().size(), 7u);
  // Closing p must also take away d, which is two levels down, so the run covers every deeper row
  // and not just the direct children.
  h->toggleRow(2);  // collapsing p removes c, b, a and d
  ASSERT_EQ(h->rows().size(), 3u);
  h->toggleRow(1);  // q has e: expands again
  EXPECT_EQ(h->rows().size(), 4u);
  h->toggleRow(2);  // e has no children: nothing changes
  EXPECT_EQ(h->rows().size(), 4u);
}

TEST(FruiHierarchyOutline, RowTextWithSecondName) {
  auto h = listing(kListing);
  // Two blanks of indent per level, here for depth 2, then the second name in front of the
  // instance name.
  EXPECT_EQ(FruiHierarchy::rowText(*h->byNumber(2)), "    sub2: x2");
  EXPECT_EQ(FruiHierarchy::rowText(*h->root()), "Top");
}

TEST(FruiHierarchyCopy, DataManagerFormFindsPaths) {
  auto h = listing(kListing);
  auto g = h->toGdm();
  ASSERT_TRUE(g);
  const GdmHierNode* x2 = GdmHierNode::findPath(g.get(), "x1.x2");
  ASSERT_TRUE(x2);
  EXPECT_EQ(x2->circuit, 2);
  EXPECT_EQ(x2->secondName, "sub2");
  EXPECT_TRUE(GdmHierNode::findPath(g.get(), "x3"));
}

// A call per level would need 3000 nested frames for copying and again for freeing. Both trees are
// destroyed when the test ends, so their destructors are exercised as well.
TEST(FruiHierarchyCopy, DeepChainCopiesAndFreesWithoutRecursion) {
  std::string text, path;
  for (int i = 1; i <= 3000; ++i) {
    // The path at level i has 2i - 1 characters; the last one, 5999 long, must still fit within
    // the reader's line limit.
    path += (i > 1 ? "." : "") + std::string("n");
    text += std::to_string(i) + " " + path + "\n";
  }
  auto h = table(text);
  ASSERT_TRUE(h->byNumber(3000));
  EXPECT_EQ(h->byNumber(3000)->depth, 3000);
  auto g = h->toGdm();
  EXPECT_TRUE(g->firstChild);
}

}  // namespace
