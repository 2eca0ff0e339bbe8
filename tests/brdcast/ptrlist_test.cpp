/*
 * Checks a linked list of untyped pointers and the iterator that walks it. Small integers stand in
 * for pointers, and the helper contents reads the list back from its head so that whole sequences
 * can be compared. The list tests cover linking at both ends, copying and destruction. The
 * iterator tests then change, clear or destroy the list while an iterator is attached to it.
 */
#include "brdcast/ptrlist.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// These values point at no object, so they may only be compared, never dereferenced. P(0) is a
// null pointer.
void* P(std::intptr_t v) { return reinterpret_cast<void*>(v); }

// Follows the next links from the head only, so the tests check tail() separately.
std::vector<std::intptr_t> contents(const PtrList& l) {
  std::vector<std::intptr_t> out;
  for (PtrListNode* n = l.head(); n; n = n->next()) out.push_back(reinterpret_cast<std::intptr_t>(n->value()));
  return out;
}

using V = std::vector<std::intptr_t>;

TEST(PtrList, InsertAndRemoveKeepHeadAndTail) {
  PtrList l;
  l.append(P(2));
  l.prepend(P(1));
  l.insert(P(3), PtrList::Tail);
  // A position that is neither Head nor Tail gives null and adds nothing, as the next check shows.
  EXPECT_EQ(l.insert(P(9), 7), nullptr);
  EXPECT_EQ(contents(l), (V{1, 2, 3}));

  l.insertAt(P(1), P(10), PtrList::Before);  // before the head: prepend
  l.insertAt(P(3), P(30), PtrList::After);   // after the tail: append
  l.insertAt(P(2), P(20), PtrList::After);
  l.insertAt(P(2), P(15), PtrList::Before);
  // An anchor value not in the list, then an unknown position: both give null and leave the list
  // as it was.
  EXPECT_EQ(l.insertAt(P(99), P(0), PtrList::After), nullptr);
  EXPECT_EQ(l.insertAt(P(2), P(0), 2), nullptr);
  EXPECT_EQ(contents(l), (V{10, 1, 15, 2, 20, 3, 30}));
  EXPECT_EQ(reinterpret_cast<std::intptr_t>(l.tail()->value()), 30);

  // Removing the last node must move the tail back to 3, or the later append would link to a
  // removed node.
  EXPECT_TRUE(l.remove(P(30)));
  EXPECT_EQ(reinterpret_cast<std::intptr_t>(l.tail()->value()), 3);
  EXPECT_FALSE(l.remove(P(30)));
  EXPECT_EQ(l.removeEnd(PtrList::Head), P(10));
  EXPECT_EQ(l.removeEnd(PtrList::Tail), P(3));
  EXPECT_EQ(contents(l), (V{1, 15, 2, 20}));
  l.append(P(40));  // the tail is right after removals
  EXPECT_EQ(contents(l), (V{1, 15, 2, 20, 40}));
}

TEST(PtrList, EdgeCasesOfEmptyAndSingleLists) {
  PtrList l;
  EXPECT_EQ(l.removeEnd(PtrList::Head), nullptr);
  EXPECT_EQ(l.removeEnd(PtrList::Tail), nullptr);
  l.append(P(5));
  EXPECT_EQ(l.removeEnd(PtrList::Tail), P(5));
  EXPECT_TRUE(l.empty());
  EXPECT_EQ(l.tail(), nullptr);
  l.append(P(6));
  EXPECT_TRUE(l.remove(P(6)));
  EXPECT_EQ(l.head(), nullptr);
  EXPECT_EQ(l.tail(), nullptr);
  // Fills a list emptied through remove: with a stale tail, 7 would not be reachable from the
  // head.
  l.append(P(7));
  EXPECT_EQ(contents(l), (V{7}));
}

TEST(PtrList, CopyIsIndependent) {
  PtrList a;
  a.append(P(1));
  a.append(P(2));
  PtrList b(a);
  b.append(P(3));
  a.remove(P(1));
  EXPECT_EQ(contents(a), (V{2}));
  EXPECT_EQ(contents(b), (V{1, 2, 3}));
  // Assignment replaces what a held, {2}, rather than adding to it.
  a = b;
  EXPECT_EQ(contents(a), (V{1, 2, 3}));
}

// A destructor that called itself for each next node would nest a million calls deep here and
// could exhaust the stack.
TEST(PtrList, LongListsDestroyWithoutDeepRecursion) {
  auto* l = new PtrList;
  for (int i = 0; i < 1'000'000; ++i) l->append(P(i));
  EXPECT_EQ(l->count(), 1'000'000);
  delete l;
}

TEST(PtrListIter, WalksSeeksAndReplaces) {
  PtrList l;
  for (int i = 1; i <= 4; ++i) l.append(P(i));
  PtrListIter it(l);
  EXPECT_EQ(it.current(), P(1));
  EXPECT_EQ(it.index(), 0);
  EXPECT_EQ(it.next(), P(2));
  EXPECT_EQ(it.last(), P(4));
  EXPECT_EQ(it.index(), 3);
  // Stepping past the end leaves the iterator on no node: index is -1 and replace changes nothing,
  // until seek or first puts it back on one.
  EXPECT_EQ(it.next(), nullptr);
  EXPECT_EQ(it.index(), -1);
  EXPECT_EQ(it.current(), nullptr);
  EXPECT_EQ(it.replace(P(9)), nullptr);
  EXPECT_EQ(it.seek(-1), nullptr);
  EXPECT_EQ(it.seek(4), nullptr);
  EXPECT_EQ(it.seek(2), P(3));
  EXPECT_EQ(it.replace(P(30)), P(3));
  EXPECT_EQ(contents(l), (V{1, 2, 30, 4}));
  EXPECT_EQ(it.first(), P(1));
  EXPECT_EQ(it.count(), 4);

  PtrList empty;
  PtrListIter e(empty);
  EXPECT_EQ(e.first(), nullptr);
  EXPECT_EQ(e.last(), nullptr);
  EXPECT_EQ(e.next(), nullptr);
  EXPECT_EQ(e.index(), -1);
}

TEST(PtrListIter, RemovedNodeUnderTheIteratorIsNotVisitedAgain) {
  PtrList l;
  for (int i = 1; i <= 4; ++i) l.append(P(i));
  PtrListIter it(l);
  // Index 1 is the node with value 2, which is removed next. The iterator then has no current
  // value but keeps its place, so next goes on to 3.
  it.seek(1);
  l.remove(P(2));
  EXPECT_EQ(it.current(), nullptr);
  EXPECT_EQ(it.index(), -1);
  EXPECT_EQ(it.next(), P(3));

  // Removing the node under the iterator and its successor too.
  l.remove(P(3));
  EXPECT_EQ(it.next(), P(4));
  l.remove(P(4));
  l.append(P(5));
  // The iterator stood on the removed tail, yet it still reaches a node appended afterwards.
  EXPECT_EQ(it.next(), P(5));

  // Walking while removing every visited value.
  PtrList m;
  for (int i = 1; i <= 5; ++i) m.append(P(i));
  PtrListIter w(m);
  std::vector<std::intptr_t> seen;
  // The loop ends at a null value, so the list holds 1 to 5 and no P(0).
  for (void* v = w.first(); v; v = w.next()) {
    seen.push_back(reinterpret_cast<std::intptr_t>(v));
    m.remove(v);
  }
  EXPECT_EQ(seen, (V{1, 2, 3, 4, 5}));
  EXPECT_TRUE(m.empty());
}

TEST(PtrListIter, SurvivesClearAndDestructionOfItsList) {
  // Declared outside the block so that it outlives the list. After clear it is still attached and
  // finds the new value 2; after the list's destruction it answers null and a count of 0.
  PtrListIter it;
  {
    PtrList l;
    l.append(P(1));
    it.attach(l);
    l.clear();
    EXPECT_EQ(it.current(), nullptr);
    EXPECT_EQ(it.next(), nullptr);
    l.append(P(2));
    EXPECT_EQ(it.first(), P(2));
  }
  EXPECT_EQ(it.first(), nullptr);
  EXPECT_EQ(it.count(), 0);
}

}  // namespace
