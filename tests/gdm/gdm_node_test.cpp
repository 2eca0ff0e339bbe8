// Signal nodes: names, value bounds per shape, slices, ranges, copies, references and lifetime.
#include <gtest/gtest.h>

#include <cmath>

#include "fakewave.h"
#include "gdm/gdm.h"
#include "support/broadcast_log.h"

using namespace gdmtest;

namespace {

using Listener = sondrx::test::BroadcastLog;

// A data set of design 0, analysis 1 over one fake result file.
struct Fixture {
  // Declared before ds so that it is destroyed after it: the data set never outlives the fake
  // files it was opened on.
  FakeFiles files;
  std::unique_ptr<GdmDataSet> ds;
  explicit Fixture(FakeSpec spec, const std::string& path = "/fake/amp.tr0") {
    // The spec has to be in place before openFile runs on the same path.
    files->files[path] = std::move(spec);
    ds = std::make_unique<GdmDataSet>(0, 1);
    ds->openFile(path, false);
  }
  // The references match the GdmDataSet(0, 1) built above; a test that replaces ds must keep those
  // numbers for this lookup to work.
  gdmNode* find(const char* name) { return gdmFindNode("D0", "A1", name); }
};

// For file signals and complex parts the part letter goes in after the first letter, so "v(out"
// becomes "vr(out", and a bare "out" gains the whole "vr(" prefix. Measures, results and kind 2000
// keep the name they were given.
TEST(GdmNodeNames, DisplayNames) {
  const struct {
    int origin, kind;
    const char* name;
    const char* display;
  } cases[] = {
      {gdmOriginFileSignal, 3, "v(out", "vr(out"},
      {gdmOriginFileSignal, 3, "out", "vr(out"},
      {gdmOriginComplex, 17, "i1(m1", "ir1(m1"},
      {gdmOriginFileSignal, 3, "vxyz(a", "vryz(a"},
      {gdmOriginFileSignal, 45, "p(x", "1Power Real(x"},  // kept: plans store these names
      {gdmOriginMeasure, 3, "v(out", "v(out"},
      {gdmOriginFileSignal, 2000, "v(out", "v(out"},
      {gdmOriginResult, 3, "sum", "sum"},
  };
  for (const auto& c : cases) EXPECT_EQ(gdmNode::displayName(c.origin, c.kind, c.name), c.display) << c.name;
}

TEST(GdmNodeValues, BoundsPerShape) {
  Fixture f(transient({"v(a"}, 3, 4));
  f.files->files["/fake/amp.tr0"].x[1].resize(6, 9.0);  // sweep 1 is longer
  f.files->files["/fake/amp.tr0"].signals[0].re[1].resize(6, 7.0f);
  // The fixture opened the file while both curves still had four points per sweep, so a fresh data
  // set is opened on the edited spec.
  f.ds = std::make_unique<GdmDataSet>(0, 1);
  f.ds->openFile("/fake/amp.tr0", false);
  gdmNode* n = f.find("v(a");
  ASSERT_NE(n, nullptr);
  ASSERT_TRUE(n->loaded());
  // The slice has a single sweep of its own, numbered 0, which stands for sweep 1 of the parent.
  // That is why point 5 is valid for it below and sweep 1 is not.
  gdmNode* slice = n->sweepNode(1);
  ASSERT_NE(slice, nullptr);
  // This shape holds one value for each of the three sweeps, so only point 0 of sweeps 0 to 2 is
  // in range.
  gdmNodePtr perSweep = gdmNode::makeNamed(f.ds.get(), gdmShapePerSweep, "ps");
  ASSERT_TRUE(perSweep->allocValues());
  gdmNodePtr single = gdmNode::makeNamed(f.ds.get(), gdmShapeSingle, "one");
  ASSERT_TRUE(single->allocValues());
  double v;
  const struct {
    gdmNode* node;
    int sweep;
    int64_t point;
    bool ok;
  } cases[] = {
      {n, 0, 3, true},
      {n, 0, 4, false},
      {n, 1, 5, true},
      {n, 3, 0, false},
      {n, -1, 0, false},
      {n, 0, -1, false},
      {slice, 0, 5, true},
      {slice, 0, 6, false},
      {slice, 1, 0, false},
      {perSweep.get(), 2, 0, true},
      {perSweep.get(), 2, 1, false},
      {perSweep.get(), 3, 0, false},
      {single.get(), 0, 0, true},
      {single.get(), 0, 5, false},
      {single.get(), 1, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.node->getValue(c.sweep, c.point, &v), c.ok ? 1 : 0)
        << c.node->name() << " " << c.sweep << "," << c.point;
    // Writes must obey the same bounds as reads. Each accepted write leaves 1.5 behind, which the
    // checks after the loop rely on.
    EXPECT_EQ(c.node->setValue(c.sweep, c.point, 1.5), c.ok ? 1 : 0);
  }
  EXPECT_TRUE(slice->getValue(0, 5, &v));
  EXPECT_EQ(v, 1.5);  // written through the slice into sweep 1 of the parent
  EXPECT_TRUE(n->getValue(1, 5, &v));
  EXPECT_EQ(v, 1.5);
  // For a per-sweep node the flat index is the sweep number, so index 2 is read back as sweep 2,
  // point 0.
  EXPECT_TRUE(perSweep->setValueAtIndex(2, 4.0));
  EXPECT_TRUE(perSweep->getValue(2, 0, &v));
  EXPECT_EQ(v, 4.0);
  EXPECT_FALSE(single->getValueAtIndex(1, &v));
}

TEST(GdmNodeSlices, SameChildKindsAndSharedValues) {
  Fixture f(transient({"v(a"}, 3, 4));
  gdmNode* n = f.find("v(a");
  ASSERT_NE(n, nullptr);
  gdmNode* c = n->sweepNode(2);
  ASSERT_NE(c, nullptr);
  // Slices are made once and reused: asking again for the same sweep gives the same node, so
  // pointers to it can be compared.
  EXPECT_EQ(n->sweepNode(2), c);
  EXPECT_EQ(c->kind(), gdmKindSingleResult);
  EXPECT_EQ(c->origin(), gdmOriginSweepSlice);
  EXPECT_EQ(c->sweepIndex(), 2);
  EXPECT_EQ(c->name(), "v(a");
  EXPECT_EQ(n->sweepNode(3), nullptr);
  EXPECT_EQ(n->sweepNode(-1), nullptr);
  // A slice cannot be sliced again, not even at sweep 0.
  EXPECT_EQ(c->sweepNode(0), nullptr);
  double v;
  ASSERT_TRUE(c->getValue(0, 1, &v));
  // The fake values here are sweep * 1000 + point, so sweep 2, point 1 is 2001 and the largest of
  // the four points is 2003.
  EXPECT_EQ(v, 2001.0);
  EXPECT_EQ(c->range(0).max, 2003.0);
  EXPECT_EQ(c->xValues(0)[3], 3.0);
  n->setValue(2, 1, -5.0);  // the slice sees the parent's current values
  ASSERT_TRUE(c->getValue(0, 1, &v));
  EXPECT_EQ(v, -5.0);
  gdmNodePtr ps = gdmNode::makeNamed(f.ds.get(), gdmShapePerSweep, "ps");
  ps->allocValues();
  ps->setLoaded(true);
  // Slicing a node with one value per sweep leaves a single value, so the child is a scalar and
  // not a curve.
  gdmNode* sc = ps->sweepNode(1);
  ASSERT_NE(sc, nullptr);
  EXPECT_EQ(sc->kind(), gdmKindScalarResult);
  EXPECT_EQ(sc->shape(), gdmShapeSingle);
}

TEST(GdmNodeRanges, NaNSkippedMagnitudesAndEmptySweeps) {
  FakeSpec s = transient({"v(a"}, 2, 3);
  // Sweep 0 has a NaN to be skipped, which leaves -3 and 1: the minimum is -3, but the smallest
  // magnitude is 1 and the largest 3. Sweep 1 is empty; if its zeros were counted, the smallest
  // magnitude would drop to 0.
  s.signals[0].re = {{NAN, -3.0f, 1.0f}, {}};
  s.x[1].clear();
  Fixture f(s);
  gdmNode* n = f.find("v(a");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->minValue(), -3.0);
  EXPECT_EQ(n->maxValue(), 1.0);
  EXPECT_EQ(n->minMagnitude(), 1.0);
  EXPECT_EQ(n->maxMagnitude(), 3.0);
  EXPECT_EQ(n->range(1).valid, 0);  // no points: zeros, and no part in the totals
  EXPECT_EQ(n->range(1).min, 0.0);
  gdmNode* slice = n->sweepNode(0);
  EXPECT_EQ(slice->minMagnitude(), 1.0);
  EXPECT_EQ(slice->minValue(), -3.0);
}

TEST(GdmNodeCopy, RefusesMismatchedShapesAndCounts) {
  Fixture f(transient({"v(a", "v(b"}, 2, 4));
  gdmNode* a = f.find("v(a");
  gdmNode* b = f.find("v(b");
  gdmNodePtr r = gdmNode::makeNamed(f.ds.get(), gdmShapeCurves, "r");
  // Passing a gives r the layout of a, two sweeps of four points. Since b has the same layout, the
  // copy below is accepted.
  ASSERT_TRUE(r->allocValues(a));
  r->setLoaded(true);
  Listener l;
  // A mask of -1 has every bit set, so the listener hears each kind of event and not only value
  // changes.
  l.subscribeTo(r.get(), -1);
  EXPECT_TRUE(r->copyValues(*b));
  // One copy sends one values event, however many points it moves.
  EXPECT_EQ(l.count(gdmEventNodeValues), 1);
  double v;
  ASSERT_TRUE(r->getValue(1, 3, &v));
  // Signal b adds 100 to the fake values: 1000 for sweep 1, 100 for b and 3 for the point make
  // 1103. The maximum shows that the ranges were refreshed by the copy too.
  EXPECT_EQ(v, 1103.0);
  EXPECT_EQ(r->maxValue(), 1103.0);
  gdmNodePtr one = gdmNode::makeNamed(f.ds.get(), gdmShapeSingle, "one");
  one->allocValues();
  // A copy needs matching shapes: curves do not fit into a single value, and a slice does not fit
  // into curves.
  EXPECT_FALSE(one->copyValues(*b));
  EXPECT_FALSE(r->copyValues(*b->sweepNode(0)));
  // Two slices created directly, not through sweepNode, can still be copied because their shapes
  // and sizes agree.
  gdmNodePtr small = gdmNode::makeNamed(f.ds.get(), gdmShapeSweepSlice, "s");
  small->setSweepIndex(0);
  small->allocValues();
  gdmNodePtr other = gdmNode::makeNamed(f.ds.get(), gdmShapeSweepSlice, "t");
  other->setSweepIndex(0);
  other->allocValues();
  other->setValue(0, 0, 9.0);
  EXPECT_TRUE(small->copyValues(*other));
}

TEST(GdmNodeReferences, TextsEscapedAndCacheClearedOnRename) {
  FakeSpec s = transient({"v(out", "top.\"q\\x"}, 3, 2);
  // The new signal is complete, with its own copies of the vectors, before push_back starts, so a
  // reallocation of signals cannot disturb the data read from signals[0].
  s.signals.push_back(FakeSignal{"v(z", 1, true, 0, s.signals[0].re, s.signals[0].re, {}});
  Fixture f(s);
  gdmNode* n = f.find("v(out");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->referenceText(), "node(D0,\"A1\",\"v(out\")");
  EXPECT_EQ(n->sweepNode(2)->referenceText(), "node(D0,\"A1\",\"v(out\",\"S2\")");
  gdmNode* odd = f.find("top.\"q\\x");
  ASSERT_NE(odd, nullptr);
  // Quotes and backslashes in the name each get a backslash in the text. The lookup further down
  // takes the plain name, without this escaping.
  EXPECT_EQ(odd->referenceText(), "node(D0,\"A1\",\"v(top.\\\"q\\\\x\")");
  // Naming another node for x adds two arguments, "ALL" for the sweeps and the name of that node.
  // The node's own independent node adds nothing, as checked below.
  EXPECT_EQ(n->referenceTextWith(odd), "node(D0,\"A1\",\"v(out\",\"ALL\",\"v(top.\\\"q\\\\x\")");
  EXPECT_EQ(gdmFindNode("D0", "A1", "v(top.\"q\\x"), odd);
  EXPECT_EQ(n->cachedReferenceDesign(), -2);
  EXPECT_EQ(n->referenceTextWith(n->independentNode()), "node(D0,\"A1\",\"v(out\")");
  // A complex part reads back as itself, and a slice of it names the part, not the real node.
  gdmNode* mag = f.find("vm(z");
  ASSERT_NE(mag, nullptr);
  EXPECT_EQ(mag->referenceText(), "node(D0,\"A1\",\"vm(z\",\"S-1\")");
  gdmNode* magSlice = mag->sweepNode(1);
  ASSERT_NE(magSlice, nullptr);
  EXPECT_EQ(magSlice->referenceText(), "node(D0,\"A1\",\"vm(z\",\"S1\")");
  EXPECT_EQ(gdmFindNodeRef("D0", "A1", "vm(z", "S1"), magSlice);
  // A computed node named later writes its new name.
  gdmNodePtr c = gdmNode::makeNamed(f.ds.get(), gdmShapeCurves, "computed7");
  c->allocValues(n);
  EXPECT_EQ(c->referenceText(), "node(D0,\"A1\",\"computed7\")");
  // The text was built just above with the old name, so a cached copy that survived this call
  // would still say computed7.
  c->registerName("gain");
  EXPECT_EQ(c->referenceText(), "node(D0,\"A1\",\"gain\")");
}

// A node of no data set holds a constant (the engine's number operands).
TEST(GdmNodeValues, FreeStandingScalar) {
  gdmNodePtr xx = gdmNode::makeNamed(nullptr, gdmShapeSingle, "xx");
  ASSERT_TRUE(xx->allocValues());
  EXPECT_TRUE(xx->setValue(0, 0, 2.5));
  xx->setLoaded(true);
  // The value was written by hand, so the ranges are computed explicitly before maxValue is read.
  xx->computeRanges();
  double v;
  ASSERT_TRUE(xx->getValueAtIndex(0, &v));
  EXPECT_EQ(v, 2.5);
  EXPECT_EQ(xx->maxValue(), 2.5);
  EXPECT_FALSE(xx->getValue(0, 1, &v));
  EXPECT_EQ(xx->load(), 0);  // nothing to load from
  EXPECT_EQ(xx->independentNode(), nullptr);
  // Being orphaned means having lost an owner, not lacking one: this node never had a data set, so
  // it is not an orphan.
  EXPECT_FALSE(xx->orphaned());
}

TEST(GdmNodeValues, IndexNodeCountsFromOne) {
  Fixture f(transient({"v(a"}, 1, 3));
  gdmNodePtr n = gdmNode::makeNamed(f.ds.get(), gdmShapeCurves, "idx");
  // Called for its effect, not its result: it brings in the three points of v(a before the index
  // node is built.
  f.find("v(a");
  ASSERT_TRUE(n->makeIndexNode());
  double v;
  ASSERT_TRUE(n->getValue(0, 2, &v));
  EXPECT_EQ(v, 3.0);
  EXPECT_EQ(n->minValue(), 1.0);
}

TEST(GdmNodeLifetime, ReleaseNeverUnderflows) {
  Fixture f(transient({"v(a"}));
  // Counted after the fixture is built, so only the node made below can change the number.
  int64_t live = gdmNode::liveCount();
  // detach hands over the reference without dropping it, so the count is still 1. It then goes to
  // 2 with ref, back to 1 and finally to 0; raw must not be used after the second release.
  gdmNode* raw = gdmNode::makeNamed(f.ds.get(), gdmShapeSingle, "x").detach();
  EXPECT_EQ(raw->refCount(), 1);
  raw->ref();
  raw->release();
  raw->release();  // deleted here
  EXPECT_EQ(gdmNode::liveCount(), live);
}

TEST(GdmNodeLifetime, HeldNodesOutliveTheirDataSetAsOrphans) {
  Fixture f(transient({"v(a", "v(b"}, 2, 3));
  // Each gdmNodePtr holds its own reference, which keeps the node's memory valid after the data
  // set is gone.
  gdmNodePtr a = f.find("v(a");
  gdmNodePtr slice = a->sweepNode(1);
  gdmNodePtr computed = gdmNode::makeNamed(f.ds.get(), gdmShapeCurves, "computed0");  // never listed
  ASSERT_TRUE(computed->allocValues(a.get()));
  Listener la, lc, ls;
  la.subscribeTo(a.get(), gdmEventNodeDestroyed);
  lc.subscribeTo(computed.get(), gdmEventNodeDestroyed);
  ls.subscribeTo(slice.get(), gdmEventNodeDestroyed);
  // All three nodes are told exactly once, including the computed one that was never registered
  // under a name.
  f.ds.reset();
  EXPECT_EQ(la.count(gdmEventNodeDestroyed), 1);
  EXPECT_EQ(lc.count(gdmEventNodeDestroyed), 1);
  EXPECT_EQ(ls.count(gdmEventNodeDestroyed), 1);
  // An orphan can still be called, but it answers as if empty: null pointers, empty strings,
  // failed reads and refused writes. Holders need no check of their own before calling these
  // methods.
  for (gdmNode* n : {a.get(), slice.get(), computed.get()}) {
    double v;
    EXPECT_TRUE(n->orphaned());
    EXPECT_EQ(n->dataSet(), nullptr);
    EXPECT_FALSE(n->getValue(0, 0, &v));
    EXPECT_FALSE(n->setValue(0, 0, 1.0));
    EXPECT_EQ(n->load(), 0);
    EXPECT_EQ(n->values(0).n, 0);
    EXPECT_EQ(n->independentNode(), nullptr);
    EXPECT_EQ(n->sweepNode(0), nullptr);
    EXPECT_EQ(n->referenceText(), "");
    EXPECT_EQ(n->fileName(), "");
    EXPECT_EQ(n->writableValues(0), nullptr);
  }
}

// A holder that drops its reference when told the node goes (as script values do).
struct DroppingHolder : Subscriber {
  gdmNodePtr node;
  // The reference is taken before subscribing, so the node is already held when the first event
  // can arrive.
  explicit DroppingHolder(gdmNode* n) : node(n) { subscribeTo(n, gdmEventNodeDestroyed); }
  void notify(Subscriber*, int bits) override {
    // This can drop the last reference and delete the node while it is still sending this very
    // event, so the sender must not depend on the holder to stay alive.
    if (bits & gdmEventNodeDestroyed) node.reset();
  }
};

TEST(GdmNodeLifetime, HoldersMayDropTheirReferenceWhileTold) {
  // Taken before the fixture exists and compared after it is gone, so a node that was leaked or
  // released twice on the way would change the count.
  int64_t live = gdmNode::liveCount();
  {
    Fixture f(transient({"v(a", "v(b"}, 2, 3));
    DroppingHolder a(f.find("v(a"));
    // The slice has a holder of its own, so parent and child both lose references during the same
    // teardown.
    DroppingHolder slice(a.node->sweepNode(1));
    gdmNodePtr computed = gdmNode::makeNamed(f.ds.get(), gdmShapeCurves, "computed0");
    computed->allocValues(a.node.get());
    DroppingHolder c(computed.get());
    computed.reset();  // only the holder keeps it now
    f.ds.reset();
    EXPECT_FALSE(a.node);
    EXPECT_FALSE(slice.node);
    EXPECT_FALSE(c.node);
  }
  EXPECT_EQ(gdmNode::liveCount(), live);
}

TEST(GdmNodeLifetime, ChildHeldAfterItsParentIsGone) {
  Fixture f(transient({"v(a"}, 2, 3));
  gdmNodePtr child;
  {
    gdmNodePtr r = gdmNode::makeNamed(f.ds.get(), gdmShapeCurves, "r");
    r->allocValues(f.find("v(a"));
    r->setLoaded(true);
    // The child holds no reference to its parent, so r is still deleted at the end of this block.
    child = r->sweepNode(1);
    ASSERT_TRUE(child);
  }  // the parent goes with its last reference
  double v;
  // Losing the parent is enough to orphan a slice, even though the data set is still open: the
  // values it showed belonged to the parent.
  EXPECT_TRUE(child->orphaned());
  EXPECT_EQ(child->parent(), nullptr);
  EXPECT_FALSE(child->getValue(0, 0, &v));
  EXPECT_EQ(child->range(0).max, 0.0);
}

TEST(GdmNodeLifetime, DataSetFreesEveryNodeNotHeld) {
  int64_t live = gdmNode::liveCount();
  {
    Fixture f(transient({"v(a", "v(b"}, 2, 3));
    // The nodes here cover several ways of being owned: found in the file, sliced from a parent,
    // registered under a name, and dropped without being registered. No reference is held once the
    // block ends, so the count must return to its start.
    gdmNode* a = f.find("v(a");
    a->sweepNode(0);
    gdmNodePtr r = gdmNode::makeNamed(f.ds.get(), gdmShapeSingle, "r");
    r->allocValues();
    r->registerName("scalar");
    gdmNode::makeNamed(f.ds.get(), gdmShapeCurves, "gone");  // dropped at once
  }
  EXPECT_EQ(gdmNode::liveCount(), live);
}

}  // namespace
