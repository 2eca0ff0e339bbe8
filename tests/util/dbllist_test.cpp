/*
 * Tests the list, stack and dictionary of doubles through their values, counts and exact error
 * texts. Each test works on containers of its own, so they do not depend on order.
 */
#include "util/dbllist.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

TEST(DblList, SetGrowsAndZeroFills) {
  dblList l;
  l.set(5, 2.5);
  // Setting index 5 of an empty list makes six elements, the five before it being zero.
  EXPECT_EQ(l.count(), 6u);
  EXPECT_EQ(l.get(5), 2.5);
  for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(l.get(i), 0.0);
  l.resize(2);
  EXPECT_EQ(l.count(), 2u);
  // Writing to the copy must leave the source alone, so the two may not share their elements.
  dblList copy(l);
  copy.set(0, 7);
  EXPECT_EQ(l.get(0), 0.0);
}

TEST(DblList, OutOfRangeRaisesRange) {
  dblList l(3);
  l.set(0, 1);
  l.set(1, 2);
  l.set(2, 3);
  try {
    // Three elements end at index 2, so 3 is the first index out of range, for reading and for
    // removing.
    l.get(3);
    FAIL() << "no exception";
  } catch (const kit::Range& e) {
    EXPECT_STREQ(e.what(), "Tried to access non-existent array value.");
  }
  try {
    l.remove(3);
    FAIL() << "no exception";
  } catch (const kit::Range& e) {
    EXPECT_STREQ(e.what(), "Tried to delete non-existent array value.");
  }
  // Removing closes the gap: 1 2 3 becomes 2 3.
  l.remove(0);
  EXPECT_EQ(l.values(), (std::vector<double>{2, 3}));
  l.clear();
  EXPECT_EQ(l.count(), 0u);
}

TEST(DblStack, PushPopTopBottomAndEmptyErrors) {
  dblStack s;
  // One call on the empty stack and the message it must raise. std::function lets calls of
  // different shape share one table.
  struct Op {
    const char* what;
    std::function<void()> run;
    const char* message;
  };
  const Op empties[] = {{"pop", [&] { s.pop(); }, "Nothing to pop off the stack."},
                        {"top", [&] { (void)s.top(); }, "Nothing to pop off the stack."},
                        {"setTop", [&] { s.setTop(1); }, "Nothing in the stack."},
                        {"bottom", [&] { (void)s.bottom(); }, "Nothing in the stack."}};
  for (const auto& op : empties) {
    try {
      op.run();
      // ADD_FAILURE records the fault without leaving the test, so the remaining operations are
      // still tried.
      ADD_FAILURE() << op.what << ": no exception";
    } catch (const kit::Limit& e) {
      EXPECT_STREQ(e.what(), op.message) << op.what;
    }
  }
  s.push(1);
  s.push(2.5);
  s.push(1e6);
  EXPECT_EQ(s.top(), 1e6);
  // setTop replaces the top instead of pushing: 1 2.5 1e6 becomes 1 2.5 3, which leaves two
  // elements after the pop.
  s.setTop(3);
  EXPECT_EQ(s.bottom(), 1);
  std::ostringstream out;
  s.print(out);
  // The blank before the line break belongs to the expected text.
  EXPECT_EQ(out.str(), "Stack (from bottom to top): 1 2.5 3 \n");
  EXPECT_EQ(s.pop(), 3);
  EXPECT_EQ(s.count(), 2u);
  s.clear();
  EXPECT_THROW(s.pop(), kit::Limit);
}

TEST(DblValueDict, MissingKeyReadsAsSmallestPositiveDouble) {
  int a = 0, b = 0;
  dblValueDict d;
  // The value is spelled out here and compared by name after the removal below, which pins kUnset
  // to this number.
  EXPECT_EQ(d.get(&a), 2.2250738585072014e-308);
  d.set(&a, 1.5);
  // A second set on the same key overwrites, so the size is 2 once b has joined.
  d.set(&a, 2.5);
  d.set(&b, -1);
  EXPECT_EQ(d.get(&a), 2.5);
  EXPECT_EQ(d.size(), 2u);
  d.remove(&a);
  EXPECT_EQ(d.get(&a), dblValueDict::kUnset);
  EXPECT_EQ(d.get(&b), -1);

  // A hash function given at construction is used.
  int calls = 0;
  // Fifty keys share only seven hash values, so some collide and a lookup must compare the keys
  // themselves as well.
  dblValueDict h([&](dblValueDict::Key k) {
    ++calls;
    return static_cast<std::size_t>(k % 7);
  });
  for (dblValueDict::Key k = 0; k < 50; ++k) h.set(k, static_cast<double>(k));
  for (dblValueDict::Key k = 0; k < 50; ++k) EXPECT_EQ(h.get(k), static_cast<double>(k));
  EXPECT_GT(calls, 0);
}

}  // namespace
