// Panel nodes, curve styles, curves and sweep visibility records over real data sets.
#include <gtest/gtest.h>

#include "panel/curve.h"
#include "panel/pnlnode.h"
#include "panel/sweepvis.h"
#include "panel_fixture.h"
#include "support/broadcast_log.h"

using namespace paneltest;

namespace {

using Listener = sondrx::test::BroadcastLog;

// Nodes are keyed by the data node, not by its name: "v(a" exists in both data sets and gets two
// panel nodes with different ids. The last two numbers passed to open appear in the name prefix,
// so 1 and 2 give "D1:A2:".
TEST(PnlNodeTable, OneNodePerDataNodeAndDistinctIds) {
  Data d;
  GdmDataSet* a = d.open(transientOf({{"v(a", 1}, {"v(b", 1}}), 0, 0);
  GdmDataSet* b = d.open(transientOf({{"v(a", 1}}), 1, 2);
  pnlNode* n1 = pnlNodeFind(d.node(a, "v(a"));
  pnlNode* n2 = pnlNodeFind(d.node(a, "v(a"));
  pnlNode* other = pnlNodeFind(d.node(b, "v(a"));
  EXPECT_EQ(n1, n2);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(n1, other);
  EXPECT_NE(n1->id(), other->id());
  EXPECT_EQ(n1->nameText(), "D0:A0:" + d.node(a, "v(a")->displayName());
  EXPECT_EQ(other->nameText().substr(0, 6), "D1:A2:");
  EXPECT_EQ(n1->fileName(), "/fake/d0a0.tr0");
  EXPECT_EQ(n1->kind(), 1);
  EXPECT_FALSE(n1->kindName().empty());
  EXPECT_EQ(pnlNodeForData(d.node(a, "v(b")), nullptr);  // lookup never makes one
  pnlNodeRef k1(n1), k2(other);
  // The reference held by k1 is the only one, so the two finds above took none. A caller that
  // wants to keep a node must retain it.
  EXPECT_EQ(n1->references(), 1);
}

// If a number followed the name directly, an id for "v1" could begin with "v12" and be mistaken
// for one of the other node's.
TEST(PnlNodeTable, IdsKeepASeparator) {
  Data d;
  GdmDataSet* a = d.open(transientOf({{"v1", 1}, {"v12", 1}}));
  pnlNodeRef x(pnlNodeFind(d.node(a, "v1"))), y(pnlNodeFind(d.node(a, "v12")));
  EXPECT_NE(x->id().find('#'), std::string::npos);
  EXPECT_NE(x->id().substr(0, 3), "v12");
}

TEST(PnlNodeTable, LastReleaseDeletesAndFindMakesANewOne) {
  Data d;
  GdmDataSet* a = d.open(transientOf({{"v(a", 1}}));
  // The live count is global, so tests compare against a baseline instead of a fixed number.
  int64_t live = pnlNodeLiveCount();
  pnlNode* n = pnlNodeFind(d.node(a, "v(a"));
  // Copied now because the second release deletes n, after which it must not be touched.
  std::string id = n->id();
  pnlNodeRetain(n);
  pnlNodeRetain(n);
  EXPECT_EQ(pnlNodeRelease(n), 1);
  EXPECT_EQ(pnlNodeLiveCount(), live + 1);
  // Two retains brought the count to 2, so this release takes it from 1 to 0, which deletes the
  // node and removes it from the table.
  EXPECT_EQ(pnlNodeRelease(n), 0);
  EXPECT_EQ(pnlNodeLiveCount(), live);
  EXPECT_EQ(pnlNodeForData(d.node(a, "v(a")), nullptr);
  pnlNodeRef again(pnlNodeFind(d.node(a, "v(a")));
  EXPECT_NE(again->id(), id);
  EXPECT_TRUE(again->source()->loaded());
}

TEST(PnlNodeTable, OrphanedDataNodeLeavesTheTable) {
  Data d;
  GdmDataSet* a = d.open(transientOf({{"v(a", 1}}));
  gdmNode* data = d.node(a, "v(a");
  pnlNodeRef kept(pnlNodeFind(data));
  d.close(a);  // orphans the node; the panel node keeps it allocated
  // The data pointer is still usable after the close because kept holds the node. The lookup finds
  // nothing even though the panel node itself is alive.
  EXPECT_EQ(pnlNodeForData(data), nullptr);
  EXPECT_TRUE(kept->source()->orphaned());
  EXPECT_EQ(pnlNodeFind(nullptr), nullptr);
}

TEST(PnlNodeDataGenerator, ShapesGiveTheirArrays) {
  Data d;
  GdmDataSet* a = d.open(transientOf({{"v(a", 1}}, 3, 4));
  pnlNodeRef n(pnlNodeFind(d.node(a, "v(a")));
  pnlNodeDataGenerator g(n.get());
  ASSERT_TRUE(g.ready());
  EXPECT_EQ(g.sweepCount(), 3);
  EXPECT_EQ(g.pointCount(2), 4);
  EXPECT_EQ(g.values(1)[2], 1002.0);
  // With three sweeps the valid indexes are 0 to 2; 3 is just past the end and yields an empty
  // array, not an error.
  EXPECT_TRUE(g.values(3).empty());
}

TEST(PnlNodePref, IndexIsTheSlotAndReadsThePreferences) {
  pnlNodePref s(11 % 8);
  EXPECT_EQ(s.index(), 3);
  // The copy takes the index it is given, 5, and not the source's 3.
  auto copy = pnlNodePref::copy(s, 5);
  EXPECT_EQ(copy->index(), 5);
  EXPECT_GE(s.cont(), 0);
  EXPECT_GE(s.freq(), 0);
}

TEST(PnlCurve, HoldsOneReferencePerNodeAndStyleOfIndexModulo8) {
  Data d;
  GdmDataSet* a = d.open(transientOf({{"v(a", 1}}));
  int64_t live = pnlNodeLiveCount();
  {
    auto* c = new pnlCurve(d.node(a, "v(a"), a->independentNode(), 11);
    // The style slot wraps, 11 % 8 = 3, while the curve keeps its full index.
    EXPECT_EQ(c->style().index(), 3);
    EXPECT_EQ(c->index(), 11);
    EXPECT_EQ(c->dependent()->references(), 1);
    // One node each for the dependent and the independent data; deleting the curve must release
    // both to get back to the baseline.
    EXPECT_EQ(pnlNodeLiveCount(), live + 2);
    delete c;
  }
  EXPECT_EQ(pnlNodeLiveCount(), live);
}

TEST(PnlCurve, SelectionFlagsAndCounts) {
  Data d;
  GdmDataSet* a = d.open(transientOf({{"v(a", 1}}, 3, 4));
  pnlCurve c(d.node(a, "v(a"), a->independentNode(), 0);
  EXPECT_EQ(c.flags().size(), 3u);
  c.setSelected(0);
  c.setSelected(2);
  c.setSelected(7);  // outside: ignored
  EXPECT_EQ(c.selectedCount(), 2);
  // The count falls to 1 although sweeps 0 and 2 were set before, so -1 is not counted as one more
  // sweep.
  c.setSelected(-1);
  EXPECT_EQ(c.selectedCount(), 1);
  c.clearSelected(-1);
  Listener l;
  // Subscribed after the earlier changes, so the single recorded broadcast can only come from the
  // clear below.
  l.subscribeTo(&c, pnlCurveSelection);
  c.clearSelected(0, true);
  EXPECT_EQ(c.selectedCount(), 1);
  EXPECT_EQ(l.bits.size(), 1u);
}

TEST(PnlCurve, FlagsFollowTheSweepCount) {
  Data d;
  GdmDataSet* a = d.open(transientOf({{"v(a", 1}}, 2, 4));
  pnlCurve c(d.node(a, "v(a"), a->independentNode(), 0);
  c.setSelected(1);
  ASSERT_TRUE(d.reread(a, transientOf({{"v(a", 1}}, 5, 4)));
  // Growing from 2 to 5 sweeps keeps the old flags and adds unselected ones; shrinking back cuts
  // the tail off.
  ASSERT_EQ(c.flags(), (std::vector<int>{0, 1, 0, 0, 0}));
  ASSERT_TRUE(d.reread(a, transientOf({{"v(a", 1}}, 2, 4)));
  EXPECT_EQ(c.flags(), (std::vector<int>{0, 1}));
}

// The curve's two nodes come from different data sets, so closing a takes away just one of them,
// the dependent or the independent in turn. The curve deletes itself during the close, so c must
// be neither used nor deleted afterwards.
TEST(PnlCurve, DeletesItselfWhenEitherNodeGoes) {
  for (bool dependentGoes : {true, false}) {
    Data d;
    GdmDataSet* a = d.open(transientOf({{"v(a", 1}}));
    GdmDataSet* b = d.open(transientOf({{"v(b", 1}}), 0, 1);
    int64_t live = pnlNodeLiveCount();
    auto* c = dependentGoes ? new pnlCurve(d.node(a, "v(a"), b->independentNode(), 0)
                            : new pnlCurve(d.node(b, "v(b"), a->independentNode(), 0);
    Listener l;
    l.subscribeTo(c, pnlCurveGone);
    d.close(a);
    ASSERT_FALSE(l.bits.empty());
    EXPECT_TRUE(l.bits[0] & pnlCurveGone);
    // The count was taken before the curve existed, so this also covers its reference to the node
    // in b, which is still open.
    EXPECT_EQ(pnlNodeLiveCount(), live);  // the curve is gone with its references
  }
}

TEST(PnlCurveList, PairsAreUnique) {
  Data d;
  GdmDataSet* a = d.open(transientOf({{"v(a", 1}, {"v(b", 1}}));
  pnlCurve c1(d.node(a, "v(a"), a->independentNode(), 0);
  pnlCurve c2(d.node(a, "v(a"), a->independentNode(), 1);
  pnlCurve c3(d.node(a, "v(b"), a->independentNode(), 2);
  pnlCurveList l;
  l.add(&c1);
  l.add(&c2);
  l.add(&c3);
  // c2 has the same dependent and independent nodes as c1, so it is not added despite its
  // different curve index, and c3 lands at position 1.
  EXPECT_EQ(l.count(), 2);
  int i = -1;
  EXPECT_TRUE(l.indexOf(c3.dependent(), c3.independent(), &i));
  EXPECT_EQ(i, 1);
  l.selectAt(1);
  EXPECT_EQ(l.selectedCount(), 1);
  l.unselectAll();
  EXPECT_EQ(l.selectedCount(), 0);
  // The later entries move down, so c3 is now at 0. The curves are local variables, so the list
  // must not delete what it removes.
  l.removeAt(0);
  EXPECT_EQ(l.at(0), &c3);
}

// Sweeps start shown, and those gained by a reread are shown too, the opposite of a curve's
// selection flags, which grow with zeros. Hidden sweeps stay hidden: {1,0,0,1} becomes
// {1,0,0,1,1,1} at six sweeps and {1,0} at two.
TEST(PnlAnalysisSel, NewRecordShowsEverySweepAndFollowsRereads) {
  Data d;
  GdmDataSet* a = d.open(transientOf({{"v(a", 1}}, 4, 3));
  pnlAnalysisSelList list;
  pnlAnalysisSel* s = list.add(d.node(a, "v(a"));
  EXPECT_EQ(s->flags(), (std::vector<int>{1, 1, 1, 1}));
  s->setFlag(1, 0);
  s->setFlag(2, 0);
  s->setFlag(4, 0);  // at the count: nothing
  // Reading past the end gives 1, so a sweep without a flag counts as shown.
  EXPECT_EQ(s->flagAt(9), 1);
  ASSERT_TRUE(d.reread(a, transientOf({{"v(a", 1}}, 6, 3)));
  EXPECT_EQ(s->flags(), (std::vector<int>{1, 0, 0, 1, 1, 1}));
  ASSERT_TRUE(d.reread(a, transientOf({{"v(a", 1}}, 2, 3)));
  EXPECT_EQ(s->flags(), (std::vector<int>{1, 0}));
  EXPECT_EQ(list.find(d.node(a, "v(a")), s);
  list.remove(s);
  EXPECT_EQ(list.count(), 0);
}

// A null data node gives a record with no flags: reads fall back to shown, and setFlag returns 0
// because there is nothing to set.
TEST(PnlAnalysisSel, WithoutDataSetReadsShown) {
  pnlAnalysisSel s(nullptr);
  EXPECT_EQ(s.count(), 0);
  EXPECT_EQ(s.flagAt(0), 1);
  EXPECT_EQ(s.setFlag(0, 0), 0);
}

}  // namespace
