// Expression trees of chained results: shared, not copied, and safe at any depth.
#include "expr/tree.h"

#include <gtest/gtest.h>

#include <string>

#include "expr/engine.h"
#include "expr/memfile.h"
#include "expr/ops.h"

using namespace exprtest;

namespace {

std::string ref(const gdmNode* n) { return "node(\"D0\",\"A0\",\"" + n->displayName() + "\")"; }

class ExprTreeSharing : public ::testing::Test {
 protected:
  void SetUp() override {
    auto x = ramp(8);
    a0 = memDataSet(0, {{x}, {{"v", {{0, 1, 2, 3, 4, 5, 6, 7}}}, {"w", {{1, 1, 1, 1, 1, 1, 1, 1}}}}, {}});
    v = memNode(*a0, "v");
    w = memNode(*a0, "w");
    ASSERT_TRUE(v && w);
  }
  // x = x + w, n times, each step keeping only the last result, as a script loop does.
  gdmNodePtr chain(int n) {
    gdmNodePtr x = exprApplyBinaryNodes(plus, v, w);
    for (int i = 1; i < n && x; ++i) x = exprApplyBinaryNodes(plus, x.get(), w);
    return x;
  }
  std::unique_ptr<GdmDataSet> a0;
  gdmNode *v = nullptr, *w = nullptr;
  int plus = exprRowAdd;
};

TEST_F(ExprTreeSharing, ResultSharesItsOperandsTree) {
  gdmNodePtr a = exprApplyBinaryNodes(plus, v, w);
  gdmNodePtr b = exprApplyBinaryNodes(plus, a.get(), w);
  ASSERT_TRUE(a && b);
  auto* t = dynamic_cast<const ExprTreeBinary*>(b->expression());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->left(), a->expression());  // the same tree, not a copy
  EXPECT_EQ(a->expressionTree().use_count(), 2);
  std::string text = ref(v) + "+" + ref(w) + "+" + ref(w);
  EXPECT_EQ(exprHistoryText(*t), text);
  // the operand going first leaves the result's tree whole
  a.reset();
  EXPECT_EQ(exprHistoryText(*b->expression()), text);
  EXPECT_TRUE(b->expression()->dependsOn(v));
  EXPECT_TRUE(b->expression()->dependsOn(w));
}

TEST_F(ExprTreeSharing, CloneCopiesOneNodeAndSharesTheRest) {
  gdmNodePtr a = chain(3);
  auto copy = a->expression()->clone();
  auto* c = dynamic_cast<const ExprTreeBinary*>(copy.get());
  auto* o = dynamic_cast<const ExprTreeBinary*>(a->expression());
  ASSERT_TRUE(c && o);
  EXPECT_NE(c, o);
  EXPECT_EQ(c->left(), o->left());
  EXPECT_EQ(exprHistoryText(*copy), exprHistoryText(*o));
}

// 200,000 steps nest far deeper than any call stack allows a recursive walk: printing, the
// dependency test and destruction must all get through it.
TEST_F(ExprTreeSharing, DeepHistoryWalksAndDiesWithoutRecursion) {
  constexpr int kDepth = 200000;
  std::shared_ptr<const ExprTree> t = std::make_shared<ExprTreeNodeRef>(0, 0, "v", -1);
  auto one = std::make_shared<ExprTreeConstant>(1.0f);
  for (int i = 0; i < kDepth; ++i)
    t = i % 2 ? ExprTreePtr(std::make_shared<ExprTreeBinary>("+", 1, t, one))
              : ExprTreePtr(std::make_shared<ExprTreeUnary>("abs", t));
  std::string text = exprHistoryText(*t);
  EXPECT_EQ(text.substr(text.size() - 3), ")+1");  // the outermost is the last binary
  EXPECT_EQ(text.size(), size_t(kDepth / 2) * (5 + 2) + std::string("node(\"D0\",\"A0\",\"v\")").size());
  EXPECT_TRUE(t->dependsOn(v));
  EXPECT_FALSE(t->dependsOn(w));
  t.reset();  // a recursive destructor would overflow the stack here
}

// x = x + x doubles the text each step while the tree grows by one node: the walks stay linear
// in the nodes, and the text stops at its limit.
TEST_F(ExprTreeSharing, SharedSubtreesAreWalkedOnce) {
  ExprTreePtr t = std::make_shared<ExprTreeNodeRef>(0, 0, "v", -1);
  for (int i = 0; i < 64; ++i) t = std::make_shared<ExprTreeBinary>("+", 1, t, t);
  EXPECT_TRUE(t->dependsOn(v));
  EXPECT_FALSE(t->dependsOn(w));
  std::string text;
  t->print(text);
  EXPECT_EQ(text.size(), ExprTree::kPrintLimit);
}

TEST_F(ExprTreeSharing, ChainedResultsKeepOneTreeNodePerStep) {
  gdmNodePtr x = chain(5000);
  ASSERT_TRUE(x);
  // walk down the left spine: 5000 binaries, then the reference to v
  int depth = 0;
  const ExprTree* t = x->expression();
  while (auto* b = dynamic_cast<const ExprTreeBinary*>(t)) {
    t = b->left();
    ++depth;
  }
  EXPECT_EQ(depth, 5000);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->treeType(), ExprTree::NodeRef);
  EXPECT_FLOAT_EQ(float(x->values(0)[7]), 7.0f + 5000.0f);
}

}  // namespace
