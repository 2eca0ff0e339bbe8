// Reading result and measure files into data sets, loads, batch loads and re-reads,
// against in-memory files.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "error/error.h"
#include "fakewave.h"
#include "gdm/gdm.h"
#include "support/broadcast_log.h"

using namespace gdmtest;

namespace {

using Listener = sondrx::test::BroadcastLog;

const std::string kTr = "/fake/amp.tr0";
const std::string kMt = "/fake/amp.mt0";

struct Fixture {
  FakeFiles files;
  std::unique_ptr<GdmDataSet> ds;
  Fixture() { ds = std::make_unique<GdmDataSet>(0, 1); }
  gdmNode* find(const char* name) { return gdmFindNode("D0", "A1", name); }
  FakeCounters& c(const std::string& p = kTr) { return files->counters[p]; }
};

TEST(GdmReadResult, NodesKindsAliasesAndOrder) {
  Fixture f;
  FakeSpec s = transient({"v(a", "v(b"}, 1, 3);
  s.analysis = GDL_ANAL_AC;
  s.indepName = "HERTZ";
  s.indepType = 2;
  FakeSignal z{"v(z", 1, true, 0, {{1.0f, 0.0f, -1.0f}}, {{1.0f, 1.0f, 0.0f}}, {}};
  s.signals.push_back(z);
  FakeSignal alias{"v(a", 1, false, GDL_MARK_ALIAS, {{9, 9, 9}}, {}, {}};
  s.signals.push_back(alias);
  f.files->files[kTr] = s;
  ASSERT_TRUE(f.ds->openFile(kTr, false));
  EXPECT_FALSE(f.ds->openFile(kTr, false));  // one entry per path
  EXPECT_EQ(f.ds->entries().size(), 1u);
  EXPECT_FALSE(f.c().open);
  ASSERT_TRUE(f.ds->readResultFile(kTr));
  EXPECT_FALSE(f.ds->readResultFile(kTr));  // done
  EXPECT_EQ(f.c().loadCalls, 0);            // names only
  EXPECT_FALSE(f.c().open);
  // The last signal first; the complex one takes four slots; the alias none.
  ASSERT_EQ(f.ds->signalCount(), 6);
  const auto& sig = f.ds->signalNodes();
  EXPECT_EQ(sig[0]->kind(), 3);
  EXPECT_EQ(sig[1]->kind(), 4);
  EXPECT_EQ(sig[2]->kind(), 2);
  EXPECT_EQ(sig[3]->kind(), 5);
  EXPECT_EQ(sig[0]->displayName(), "vr(z");
  EXPECT_EQ(sig[1]->displayName(), "vi(z");
  EXPECT_EQ(sig[2]->displayName(), "vm(z");
  EXPECT_EQ(sig[3]->displayName(), "p(z");
  EXPECT_EQ(sig[0]->link(0), sig[1].get());
  EXPECT_EQ(sig[0]->link(1), sig[2].get());
  EXPECT_EQ(sig[0]->link(2), sig[3].get());
  EXPECT_EQ(sig[1]->link(0), nullptr);
  EXPECT_EQ(sig[2]->origin(), gdmOriginDerived);
  EXPECT_EQ(sig[4]->name(), "v(b");
  EXPECT_EQ(sig[5]->name(), "v(a");
  EXPECT_EQ(f.ds->independentNode()->kind(), gdmKindFrequency);
  EXPECT_EQ(f.ds->independentNode()->name(), "HERTZ");
  // Kind lists hold file order.
  std::vector<gdmNode*> volts = f.ds->nodesOfKind(1);
  ASSERT_EQ(volts.size(), 2u);
  EXPECT_EQ(volts[0]->name(), "v(a");
  EXPECT_EQ(f.ds->nodesOfKind(6).size(), 0u);  // dB and TDLY are never made from a file
}

TEST(GdmReadResult, ComplexPartsWithTruePi) {
  Fixture f;
  FakeSpec s = transient({}, 1, 3);
  s.analysis = GDL_ANAL_AC;
  s.signals.push_back(FakeSignal{"v(z", 1, true, 0, {{0.0f, 1.0f, -1.0f}}, {{1.0f, 1.0f, 0.0f}}, {}});
  f.files->files[kTr] = s;
  f.ds->openFile(kTr, false);
  gdmNode* phase = f.find("p(z");
  ASSERT_NE(phase, nullptr);
  ASSERT_TRUE(phase->loaded());
  double v;
  ASSERT_TRUE(phase->getValue(0, 0, &v));
  EXPECT_NEAR(v, 90.0, 1e-5);
  ASSERT_TRUE(phase->getValue(0, 1, &v));
  EXPECT_NEAR(v, 45.0, 1e-5);
  ASSERT_TRUE(phase->getValue(0, 2, &v));
  EXPECT_NEAR(v, 180.0, 1e-5);
  gdmNode* mag = f.find("vm(z");
  ASSERT_TRUE(mag->getValue(0, 1, &v));
  EXPECT_NEAR(v, std::sqrt(2.0), 1e-6);
  gdmNode* im = f.find("vi(z");
  ASSERT_TRUE(im->getValue(0, 0, &v));
  EXPECT_EQ(v, 1.0);
  EXPECT_EQ(im->minMagnitude(), 0.0);
  EXPECT_EQ(im->maxValue(), 1.0);
  EXPECT_EQ(f.c().loadCalls, 1);  // the complex node once, for all four
}

TEST(GdmReadResult, OuterSweepsByStructMembers) {
  Fixture f;
  FakeSpec s = transient({"v(a"}, 3, 2);
  s.outerNames = {"temp", "vdd"};
  s.outerStruct = true;
  s.params = {{25, 1.0}, {50, 1.5}, {75, 2.0}};
  f.files->files[kTr] = s;
  f.ds->openFile(kTr, false);
  gdmNode* vdd = f.find("vdd");
  ASSERT_NE(vdd, nullptr);
  EXPECT_EQ(vdd->kind(), gdmKindOuterSweep);
  EXPECT_EQ(vdd->shape(), gdmShapePerSweep);
  ASSERT_TRUE(vdd->loaded());
  double v;
  ASSERT_TRUE(vdd->getValue(2, 0, &v));
  EXPECT_EQ(v, 2.0);
  EXPECT_EQ(f.ds->outerNodes()[0]->name(), "temp");
  EXPECT_EQ(f.ds->sweepCount(), 3);
  // A failing member lookup fails the read, and the next lookup does not parse again.
  Fixture g;
  s.failTypeElem = true;
  g.files->files[kTr] = s;
  g.ds->openFile(kTr, false);
  EXPECT_EQ(g.find("v(a"), nullptr);
  EXPECT_EQ(g.find("v(a"), nullptr);
  EXPECT_EQ(g.c().reopens, 1);
  EXPECT_EQ(g.ds->signalCount(), 0);
  EXPECT_NE(g.ds->status(), 1);
  EXPECT_FALSE(g.c().open);
}

TEST(GdmLoad, LazyOneFileOpenPerLoadAndClosedAfter) {
  Fixture f;
  f.files->files[kTr] = transient({"v(a", "v(b", "v(c"}, 2, 5);
  f.ds->openFile(kTr, false);
  gdmNode* b = f.find("v(b");
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->loaded());
  EXPECT_EQ(f.c().loadCalls, 1);
  EXPECT_EQ(f.c().loadedSignals, 1);
  EXPECT_EQ(f.c().sweepTables, 1);
  EXPECT_FALSE(f.c().open);
  EXPECT_FALSE(f.ds->signalNodes()[0]->loaded());
  double v;
  ASSERT_TRUE(b->getValue(1, 4, &v));
  EXPECT_EQ(v, 1104.0);
  EXPECT_EQ(b->xValues(1)[4], 4.0);
  EXPECT_EQ(b->independentNode()->values(1)[4], 4.0);
  EXPECT_EQ(b->fileName(), kTr);
  f.find("v(b");
  EXPECT_EQ(f.c().loadCalls, 1);  // loaded once
}

// Values shorter than the sweep table (a file cut while read) are padded, never short.
TEST(GdmLoad, EverySweepHoldsItsPointCount) {
  Fixture f;
  FakeSpec s = transient({"v(a"}, 2, 4);
  s.signals[0].re = {{1, 2}};  // one short sweep, one missing
  f.files->files[kTr] = s;
  f.ds->openFile(kTr, false);
  gdmNode* n = f.find("v(a");
  ASSERT_TRUE(n && n->loaded());
  for (int w = 0; w < 2; ++w) EXPECT_EQ(n->values(w).n, n->pointCount(w));
  double v;
  ASSERT_TRUE(n->getValue(0, 1, &v));
  EXPECT_EQ(v, 2.0);
  ASSERT_TRUE(n->getValue(0, 3, &v));
  EXPECT_TRUE(std::isnan(v));
  EXPECT_EQ(n->maxValue(), 2.0);
}

TEST(GdmLoad, BatchLoadReadsManySignalsInOnePass) {
  Fixture f;
  f.files->files[kTr] = transient({"v(a", "v(b", "v(c", "v(d"}, 1, 4);
  f.ds->openFile(kTr, false);
  f.ds->readPending();
  std::vector<gdmNode*> nodes;
  for (const gdmNodePtr& n : f.ds->signalNodes()) nodes.push_back(n.get());
  nodes.push_back(nullptr);
  nodes.push_back(f.ds->independentNode());
  ASSERT_TRUE(f.ds->loadNodes(nodes));
  EXPECT_EQ(f.c().loadCalls, 1);
  EXPECT_EQ(f.c().loadedSignals, 4);
  for (const gdmNodePtr& n : f.ds->signalNodes()) EXPECT_TRUE(n->loaded());
  EXPECT_FALSE(f.c().open);
  EXPECT_TRUE(f.ds->loadNodes(nodes));  // nothing left to take
  EXPECT_EQ(f.c().loadCalls, 1);
}

TEST(GdmLoad, FailuresQueueMessagesAndCloseTheFile) {
  const struct {
    int lastError;
    const char* message;
  } cases[] = {{GDL_ERR_NO_MEMORY, "Out of memory, exit immediately"},
               {GDL_ERR_BAD_DATA, "internal file reading error"},
               {GDL_ERR_NONE, nullptr}};
  for (const auto& c : cases) {
    while (errPopMessage()) {
    }
    Fixture f;
    FakeSpec s = transient({"v(a"});
    s.failLoad = true;
    s.lastError = c.lastError;
    f.files->files[kTr] = s;
    f.ds->openFile(kTr, false);
    gdmNode* n = f.find("v(a");
    ASSERT_NE(n, nullptr);
    EXPECT_FALSE(n->loaded());
    EXPECT_FALSE(f.c().open);
    auto m = errPopMessage();
    if (c.message) {
      ASSERT_TRUE(m);
      EXPECT_EQ(m->text, c.message);
      EXPECT_EQ(m->severity, ErrSeverity::Loading);
    } else {
      EXPECT_FALSE(m);
    }
  }
}

// ---- one pass for many names ---------------------------------------------------------

std::vector<std::string> names(int n) {
  std::vector<std::string> v;
  for (int k = 0; k < n; ++k) v.push_back("v(n" + std::to_string(k));
  return v;
}

// Nodes named for a later read come in with the first load of their file: the table and
// all of them in one pass, each with its own values.
TEST(GdmOnePass, NamedNodesLoadWithTheFirstRead) {
  Fixture f;
  f.files->files[kTr] = transient(names(20), 2, 5);
  f.ds->openFile(kTr, false);
  std::vector<gdmNode*> named;
  for (const std::string& n : names(20)) {
    gdmNode* node = gdmFindNode("D0", "A1", n, false);
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(node->loaded());
    f.ds->requestLoad(node);
    named.push_back(node);
  }
  EXPECT_EQ(f.c().passes, 0);
  ASSERT_TRUE(named[7]->load());
  EXPECT_EQ(f.c().passes, 1);
  EXPECT_EQ(f.c().loadedSignals, 20);
  EXPECT_EQ(f.ds->pendingCount(), 0);
  for (size_t k = 0; k < named.size(); ++k) {
    ASSERT_TRUE(named[k]->loaded()) << k;
    double v;
    ASSERT_TRUE(named[k]->getValue(1, 3, &v));
    EXPECT_EQ(v, static_cast<double>(k * 100 + 3 + 1000));
  }
  EXPECT_FALSE(f.c().open);
  // The independent node needs no pass of its own either.
  EXPECT_TRUE(f.ds->independentNode()->loaded());
  EXPECT_EQ(f.c().passes, 1);
}

// The batch entry point: nodes of several data sets and files, loaded ones, parts and
// nulls mixed; one pass per file, and values equal to loading each node alone.
TEST(GdmOnePass, BatchAcrossDataSetsEqualsSingleLoads) {
  const std::string kTr2 = "/fake/other.tr0";
  auto specs = [&](FakeOpener& o) {
    o.files[kTr] = transient(names(6), 3, 7);
    FakeSpec ac = transient({"v(a", "v(b"}, 1, 5);
    ac.analysis = GDL_ANAL_AC;
    ac.indepName = "HERTZ";
    ac.indepType = 2;
    ac.signals[1].complex = true;
    ac.signals[1].im = {{9, 8, 7, 6, 5}};
    o.files[kTr2] = ac;
  };
  auto pick = [](GdmDataSet& a, GdmDataSet& b) {
    std::vector<gdmNode*> v;
    for (const gdmNodePtr& n : a.signalNodes()) v.push_back(n.get());
    v.push_back(nullptr);
    for (const gdmNodePtr& n : b.signalNodes()) v.push_back(n.get());  // the complex parts too
    v.push_back(a.signalNodes()[2].get());                             // twice
    return v;
  };
  auto snapshot = [](const std::vector<gdmNode*>& nodes) {
    std::vector<std::vector<double>> out;
    for (gdmNode* n : nodes) {
      out.emplace_back();
      if (!n) continue;
      for (int s = 0; s < n->sweepCount(); ++s) {
        gdmValues v = n->values(s);
        for (int64_t i = 0; i < v.n; ++i) out.back().push_back(v[i]);
      }
    }
    return out;
  };
  std::vector<std::vector<double>> single, batch;
  {
    FakeFiles files;
    specs(*files);
    GdmDataSet a(0, 1), b(0, 2);
    a.openFile(kTr, false);
    b.openFile(kTr2, false);
    a.readPending();
    b.readPending();
    std::vector<gdmNode*> nodes = pick(a, b);
    for (gdmNode* n : nodes)
      if (n) {
        ASSERT_TRUE(n->load());
      }
    single = snapshot(nodes);
  }
  {
    FakeFiles files;
    specs(*files);
    GdmDataSet a(0, 1), b(0, 2);
    a.openFile(kTr, false);
    b.openFile(kTr2, false);
    a.readPending();
    b.readPending();
    std::vector<gdmNode*> nodes = pick(a, b);
    ASSERT_TRUE(a.signalNodes()[4]->load());  // one loaded before
    int before = files->counters[kTr].passes;
    ASSERT_TRUE(gdmLoadNodes(nodes));
    EXPECT_EQ(files->counters[kTr].passes, before + 1);
    EXPECT_EQ(files->counters[kTr2].passes, 1);
    for (gdmNode* n : nodes)
      if (n) {
        EXPECT_TRUE(n->loaded()) << n->name();
      }
    batch = snapshot(nodes);
  }
  EXPECT_EQ(batch, single);
}

// A failed pass is reported to the one who asked: the call answers 0, the nodes stay
// without values, the message is queued, and a later read tries again.
TEST(GdmOnePass, FailureReachesTheCallerAndRetries) {
  for (bool failTable : {false, true}) {
    while (errPopMessage()) {
    }
    Fixture f;
    FakeSpec s = transient(names(3));
    s.failLoad = !failTable;
    s.failSweepTable = failTable;
    s.lastError = GDL_ERR_BAD_DATA;
    f.files->files[kTr] = s;
    f.ds->openFile(kTr, false);
    f.ds->readPending();
    std::vector<gdmNode*> nodes;
    for (const gdmNodePtr& n : f.ds->signalNodes()) nodes.push_back(n.get());
    f.ds->requestLoad(nodes[0]);
    EXPECT_EQ(gdmLoadNodes({nodes[1], nodes[2]}), 0);
    for (gdmNode* n : nodes) EXPECT_FALSE(n->loaded());
    EXPECT_FALSE(f.c().open);
    auto m = errPopMessage();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->text, "internal file reading error");
    // Only the signals failed: the table is in.
    EXPECT_EQ(f.ds->independentNode()->loaded(), !failTable);
    f.files->files[kTr].failLoad = false;
    f.files->files[kTr].failSweepTable = false;
    f.ds->readFile(f.ds->entries()[0]);
    gdmNode* again = gdmFindNode("D0", "A1", "v(n1", false);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->load());
  }
}

// Nodes named and then dropped by a re-read are passed over, never read.
TEST(GdmOnePass, OrphanedNamesArePassedOver) {
  Fixture f;
  f.files->files[kTr] = transient(names(4));
  f.ds->openFile(kTr, false);
  f.ds->readPending();
  gdmNodePtr gone(gdmFindNode("D0", "A1", "v(n3", false));
  f.ds->requestLoad(gone.get());
  f.files->files[kTr] = transient(names(3));
  f.ds->readFile(f.ds->entries()[0]);
  EXPECT_TRUE(gone->orphaned());
  gdmNode* kept = gdmFindNode("D0", "A1", "v(n1", false);
  ASSERT_NE(kept, nullptr);
  ASSERT_TRUE(kept->load());
  EXPECT_FALSE(gone->loaded());
  EXPECT_EQ(f.ds->pendingCount(), 0);
}

TEST(GdmLookup, NamesSweepTextsAndResults) {
  Fixture f;
  // "vr(b" is both the display name of v(b and the raw name of a later signal.
  FakeSpec s = transient({"v(b", "vr(b"}, 3, 2);
  s.signals[0].type = 3;
  s.signals[1].type = 8;
  f.files->files[kTr] = s;
  f.ds->openFile(kTr, false);
  gdmNode* n = f.find("vr(b");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->itemIndex(), 2);  // the one later in the file
  gdmNode* whole = gdmFindNodeRef("D0", "A1", "v(b", "");
  EXPECT_EQ(gdmFindNodeRef("D0", "A1", "v(b", "S-1"), whole);
  gdmNode* s2 = gdmFindNodeRef("D0", "A1", "v(b", "S2");
  ASSERT_NE(s2, nullptr);
  EXPECT_EQ(s2, whole->sweepNode(2));
  EXPECT_EQ(gdmFindNodeRef("D0", "A1", "v(b", "Sx"), nullptr);
  EXPECT_EQ(gdmFindNodeRef("D0", "A1", "v(b", "S9"), nullptr);
  EXPECT_EQ(f.find("nothing"), nullptr);
  EXPECT_EQ(gdmFindNode("D0", "A7", "v(b"), nullptr);
  EXPECT_EQ(f.find("TIME"), f.ds->independentNode());
  EXPECT_EQ(f.ds->findInGroup("anything", 4), f.ds->independentNode());
  EXPECT_EQ(f.ds->findInGroup("v(b", 3), nullptr);
  EXPECT_EQ(f.ds->findInGroup("v(b", 9), nullptr);
  // Named results of every shape, scalars too, are found, replaced and removed.
  Listener l;
  l.subscribeTo(f.ds.get(), -1);
  for (int shape = 0; shape < 4; ++shape) {
    gdmNodePtr r = gdmNode::makeNamed(f.ds.get(), shape, "tmp");
    r->allocValues(shape == 1 ? whole->sweepNode(0) : whole);
    r->setLoaded(true);
    r->registerName("res" + std::to_string(shape));
    EXPECT_EQ(f.find(("res" + std::to_string(shape)).c_str()), r.get());
    EXPECT_EQ(r->kind(), gdmResultKind(shape));
    gdmNodePtr again = gdmNode::makeNamed(f.ds.get(), shape, "tmp");
    again->allocValues(shape == 1 ? whole->sweepNode(0) : whole);
    again->registerName("res" + std::to_string(shape));  // replaces the older one
    EXPECT_EQ(f.ds->findAnyResult("res" + std::to_string(shape)), again.get());
    EXPECT_EQ(f.ds->nodesOfKind(gdmResultKind(shape)).size(), 1u);
    EXPECT_TRUE(f.ds->removeResult(again.get()));
    EXPECT_EQ(f.ds->findAnyResult("res" + std::to_string(shape)), nullptr);
  }
  EXPECT_EQ(f.ds->nodeCount(), 4);
  EXPECT_EQ(l.count(gdmEventNodeList), 12);
}

// Hierarchical names also find signals the simulator wrote in its numbered form.
TEST(GdmLookup, AlternateNamesThroughTheHierarchy) {
  Fixture f;
  f.files->files[kTr] = transient({"v(5:out", "v(x1.y"});
  f.ds->openFile(kTr, false);
  auto root = std::make_shared<GdmHierNode>();
  root->setFirstChild(std::make_unique<GdmHierNode>("x1", "", 3))
      ->setFirstChild(std::make_unique<GdmHierNode>("x2", "", 5));
  f.ds->setHierarchy(root);
  gdmNode* n = f.find("v(x1.x2.out");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->name(), "v(5:out");
  EXPECT_EQ(f.find("v(x1.y")->name(), "v(x1.y");  // the name itself first
  EXPECT_EQ(f.find("v(x9.out"), nullptr);
  f.ds->setHierarchy(nullptr);
  EXPECT_EQ(f.find("v(x1.x2.out"), nullptr);
}

TEST(GdmLookup, MeasureFileReadWhenTheResultFileFailedToOpen) {
  Fixture f;
  FakeSpec tr = transient({"v(a"});
  tr.openStatus = GDL_STATUS_BAD_DATA;
  f.files->files[kTr] = tr;
  FakeSpec mt;
  mt.measure = true;
  mt.columns = {"x", "a", "b"};
  mt.rows = {{1, 2.5e-9, 3.0}, {2, 3.5e-9, 4.0}};
  f.files->files[kMt] = mt;
  EXPECT_FALSE(f.ds->openFile(kTr, false));
  EXPECT_TRUE(f.ds->openFile(kMt, true));
  EXPECT_EQ(f.ds->status(), GDL_STATUS_BAD_DATA);
  gdmNode* a = f.find("a");
  ASSERT_NE(a, nullptr);
  double v;
  ASSERT_TRUE(a->getValue(0, 1, &v));
  EXPECT_DOUBLE_EQ(v, static_cast<float>(3.5e-9));
}

// The three layouts of a measure file.
TEST(GdmReadMeasure, Layouts) {
  FakeSpec mt;
  mt.measure = true;
  mt.columns = {"x", "a", "b"};
  mt.rows = {{1, 10, 20}, {2, 11, 21}, {3, 12, 22}, {4, 13, 23}};
  {  // measure only: one curve per column over the rows, and an INDEX node
    Fixture f;
    f.files->files[kMt] = mt;
    f.ds->openFile(kMt, true);
    gdmNode* b = f.find("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->shape(), gdmShapeCurves);
    EXPECT_EQ(b->kind(), gdmKindMeasures);
    EXPECT_EQ(f.ds->measureCount(), 3);
    EXPECT_EQ(f.ds->independentNode()->name(), "INDEX");
    EXPECT_EQ(f.ds->independentNode()->kind(), gdmKindIndexAxis);
    double v;
    ASSERT_TRUE(b->getValue(0, 3, &v));
    EXPECT_EQ(v, 23.0);
    ASSERT_TRUE(f.find("x")->getValue(0, 2, &v));
    EXPECT_EQ(v, 3.0);
    ASSERT_TRUE(f.ds->independentNode()->getValue(0, 3, &v));
    EXPECT_EQ(v, 4.0);
    EXPECT_EQ(b->xValues(0)[3], 4.0);
    EXPECT_FALSE(f.c(kMt).open);
  }
  {  // beside a result file with outer sweeps: one value per sweep, no sweep column; extra rows ignored
    Fixture f;
    FakeSpec tr = transient({"v(a"}, 3, 2);
    tr.outerNames = {"temp"};
    tr.params = {{25}, {50}, {75}};
    f.files->files[kTr] = tr;
    f.files->files[kMt] = mt;
    f.ds->openFile(kTr, false);
    f.ds->openFile(kMt, true);
    gdmNode* b = f.find("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->shape(), gdmShapePerSweep);
    EXPECT_EQ(f.ds->measureCount(), 2);
    EXPECT_EQ(f.find("x"), nullptr);
    double v;
    ASSERT_TRUE(b->getValue(2, 0, &v));
    EXPECT_EQ(v, 22.0);
    EXPECT_FALSE(b->getValue(3, 0, &v));
    EXPECT_EQ(b->maxValue(), 22.0);
  }
  {  // beside a result file without outer sweeps: every column, one value per sweep
    Fixture f;
    f.files->files[kTr] = transient({"v(a"}, 1, 2);
    f.files->files[kMt] = mt;
    f.ds->openFile(kTr, false);
    f.ds->openFile(kMt, true);
    gdmNode* x = f.find("x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->shape(), gdmShapePerSweep);
    EXPECT_EQ(f.ds->measureCount(), 3);
    double v;
    ASSERT_TRUE(f.find("a")->getValue(0, 0, &v));
    EXPECT_EQ(v, 10.0);
  }
}

// GDL_FMT_WAV and GDL_FMT_NW: every signal is read at the first read, each with its own x values.
TEST(GdmReadAll, OwnXValuesPerSignal) {
  Fixture f;
  FakeSpec s = transient({"out", "in"}, 1, 3);
  s.format = GDL_FMT_WAV;
  s.signals[1].re = {{5.0f}};
  s.signals[1].ownX = {{0.5}};
  f.files->files[kTr] = s;
  f.ds->openFile(kTr, false);
  ASSERT_EQ(f.ds->readPending(), 1);
  EXPECT_EQ(f.c().readAlls, 1);
  EXPECT_FALSE(f.c().open);
  gdmNode* out = f.find("out");
  gdmNode* in = f.find("in");
  ASSERT_TRUE(out && in && out->loaded() && in->loaded());
  EXPECT_EQ(in->pointCount(0), 1);
  EXPECT_EQ(out->pointCount(0), 3);
  EXPECT_NE(in->xSource(), out->xSource());
  EXPECT_EQ(in->independentNode()->values(0)[0], 0.5);
  EXPECT_EQ(out->independentNode()->values(0).n, 3);
  // A computed node takes its model's x and counts, and loads without reading the file.
  gdmNodePtr c = gdmNode::makeNamed(f.ds.get(), gdmShapeCurves, "computed1");
  ASSERT_TRUE(c->allocValues(in));
  EXPECT_EQ(c->xSource(), in->xSource());
  EXPECT_EQ(c->values(0).n, 1);
  EXPECT_EQ(c->load(), 1);
  EXPECT_EQ(f.c().readAlls, 1);
  EXPECT_EQ(f.c().loadCalls, 0);
  // A re-read reads every signal again in one call.
  f.files->files[kTr].signals[1].re = {{6.0f}};
  ASSERT_TRUE(f.ds->readFile(f.ds->entries()[0]));
  EXPECT_EQ(f.c().readAlls, 2);
  EXPECT_EQ(f.find("in"), in);
  double v;
  ASSERT_TRUE(in->getValue(0, 0, &v));
  EXPECT_EQ(v, 6.0);
}

// Paths of any length match their entry.
TEST(GdmReadResult, LongPaths) {
  Fixture f;
  std::string path = "/fake/" + std::string(400, 'd') + "/amp.tr0";
  f.files->files[path] = transient({"v(a"});
  ASSERT_TRUE(f.ds->openFile(path, false));
  EXPECT_FALSE(f.ds->openFile(path, false));
  ASSERT_TRUE(f.ds->readResultFile(path));
  gdmNode* n = f.find("v(a");
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(n->loaded());
  EXPECT_EQ(n->fileName(), path);
}

// Re-reads through readFile: the file spec changes between reads.
struct GdmReread : ::testing::Test {
  Fixture f;
  void SetUp() override {
    f.files->files[kTr] = transient({"v(a", "v(b", "v(c"}, 2, 4);
    f.ds->openFile(kTr, false);
  }
  FakeSpec& spec() { return f.files->files[kTr]; }
  int reread() { return f.ds->readFile(f.ds->entries()[0]); }
};

// Many signals, reordered, some gone and some new: every kept name keeps its node (complex
// ones their parts), loaded ones reload with their new values in one pass, gone ones are
// orphaned.
TEST_F(GdmReread, ManySignalsReorderedKeepTheirNodes) {
  const int n = 3000;
  std::vector<std::string> before, after;
  for (int k = 0; k < n; ++k) before.push_back("v(s" + std::to_string(k));
  spec() = transient(before, 1, 3);
  for (int k = 0; k < n; k += 7) spec().signals[static_cast<size_t>(k)].complex = true;
  for (int k = 0; k < n; k += 7) spec().signals[static_cast<size_t>(k)].im = {{1, 2, 3}};
  reread();
  std::map<std::string, gdmNodePtr> old;
  std::vector<gdmNodePtr> parts;
  for (const gdmNodePtr& p : f.ds->signalNodes())
    if (!p->parent())
      old[p->name()] = p;
    else
      parts.push_back(p);
  for (int k : {5, 14, 700}) ASSERT_TRUE(old["v(s" + std::to_string(k)]->load());
  for (int k = n - 1; k >= 0; --k)
    if (k % 5 != 0) after.push_back("v(s" + std::to_string(k));
  after.push_back("v(new");
  FakeSpec next = transient(after, 1, 3);
  for (size_t k = 0; k < after.size(); ++k) {
    if (after[k] != "v(new" && std::stoi(after[k].substr(3)) % 7 == 0) {
      next.signals[k].complex = true;
      next.signals[k].im = {{4, 5, 6}};
    }
  }
  spec() = next;
  int passes = f.c().passes;
  ASSERT_TRUE(reread());
  EXPECT_LE(f.c().passes, passes + 2);  // the sweep table, the reloaded signals together
  for (const auto& [name, node] : old) {
    int k = std::stoi(name.substr(3));
    gdmNode* now = f.find(name.c_str());
    if (k % 5 == 0) {
      EXPECT_TRUE(node->orphaned()) << name;
      EXPECT_EQ(now, nullptr) << name;
      continue;
    }
    EXPECT_EQ(now, node.get()) << name;
  }
  for (const gdmNodePtr& p : parts) EXPECT_EQ(p->orphaned(), std::stoi(p->name().substr(3)) % 5 == 0) << p->name();
  gdmNode* s14 = old["v(s14"].get();
  EXPECT_TRUE(s14->loaded());
  double v;
  ASSERT_TRUE(s14->getValue(0, 1, &v));
  size_t slot = std::find(after.begin(), after.end(), "v(s14") - after.begin();
  EXPECT_EQ(v, static_cast<double>(slot * 100 + 1));
  EXPECT_NE(f.find("v(new"), nullptr);
}

TEST_F(GdmReread, KeptSignalsKeepIdentityAndReload) {
  gdmNodePtr a = f.find("v(a");
  gdmNodePtr c = f.find("v(c");
  gdmNodePtr slice = a->sweepNode(1);
  gdmNodePtr ind = a->independentNode();
  gdmNodePtr b = f.find("v(b");
  b->freeValues();  // not loaded: stays unloaded
  Listener la, lb, lc, lds, li, ls;
  la.subscribeTo(a.get(), -1);
  lb.subscribeTo(b.get(), -1);
  lc.subscribeTo(c.get(), gdmEventNodeDestroyed);
  lds.subscribeTo(f.ds.get(), gdmEventDataSetReread | gdmEventNodeList);
  ls.subscribeTo(slice.get(), gdmEventNodeDestroyed);
  FakeSpec s = transient({"v(x", "v(b", "v(a"}, 3, 5);  // c gone, x new, three sweeps of 5
  s.signals[2].re[1][2] = -42.0f;
  spec() = s;
  int loadsBefore = f.c().loadCalls;
  ASSERT_TRUE(reread());
  EXPECT_EQ(f.c().loadCalls, loadsBefore + 1);  // one pass for every reloaded signal
  EXPECT_EQ(f.find("v(a"), a.get());
  EXPECT_EQ(f.find("v(b"), b.get());
  EXPECT_NE(f.find("v(x"), nullptr);
  EXPECT_EQ(f.find("v(c"), nullptr);
  EXPECT_TRUE(c->orphaned());
  EXPECT_EQ(lc.count(gdmEventNodeDestroyed), 1);
  EXPECT_EQ(la.count(gdmEventNodeValues), 1);
  EXPECT_EQ(la.count(gdmEventNodeSweeps), 1);
  EXPECT_EQ(lb.count(gdmEventNodeValues), 0);
  EXPECT_EQ(lds.count(gdmEventDataSetReread), 1);
  EXPECT_EQ(f.ds->independentNode(), ind.get());  // same independent name: same node
  double v;
  ASSERT_TRUE(a->getValue(1, 2, &v));
  EXPECT_EQ(v, -42.0);
  EXPECT_EQ(a->itemIndex(), 3);
  ASSERT_TRUE(slice->getValue(0, 2, &v));  // the slice sees the reloaded values
  EXPECT_EQ(v, -42.0);
  EXPECT_EQ(ls.count(gdmEventNodeDestroyed), 0);
  EXPECT_NE(a->sweepNode(2), nullptr);
  EXPECT_FALSE(c->getValue(0, 0, &v));
}

TEST_F(GdmReread, RenamedIndependentGivesANewNode) {
  gdmNodePtr a = f.find("v(a");
  gdmNodePtr ind = a->independentNode();
  FakeSpec s = spec();
  s.indepName = "TIME2";
  spec() = s;
  ASSERT_TRUE(reread());
  EXPECT_NE(f.ds->independentNode(), ind.get());
  EXPECT_TRUE(ind->orphaned());
  EXPECT_EQ(a->independentNode()->name(), "TIME2");
}

TEST_F(GdmReread, FailedOpenKeepsValuesButNothingLoadsFromTheOldFile) {
  gdmNodePtr a = f.find("v(a");
  gdmNodePtr b = f.find("v(b");
  b->freeValues();
  Listener lds;
  lds.subscribeTo(f.ds.get(), -1);
  spec().openStatus = GDL_STATUS_OPEN_ERROR;
  int calls = f.c().loadCalls + f.c().reopens;
  EXPECT_FALSE(reread());
  EXPECT_EQ(lds.count(gdmEventDataSetReread), 1);
  double v;
  EXPECT_TRUE(a->getValue(0, 1, &v));  // values kept
  EXPECT_FALSE(a->isReadable());
  EXPECT_EQ(b->load(), 0);
  EXPECT_EQ(f.c().loadCalls + f.c().reopens, calls);  // no library call
  EXPECT_EQ(a->fileName(), "");                       // the old file is gone, not dangling
  EXPECT_EQ(f.ds->status(), GDL_STATUS_OPEN_ERROR);
}

TEST_F(GdmReread, ChangedAnalysisFails) {
  gdmNodePtr a = f.find("v(a");
  spec().analysis = GDL_ANAL_AC;
  Listener lds;
  lds.subscribeTo(f.ds.get(), -1);
  EXPECT_FALSE(reread());
  EXPECT_EQ(lds.count(gdmEventDataSetReread), 1);
  EXPECT_FALSE(a->isReadable());
}

TEST_F(GdmReread, ComputedNodesGetArraysForTheNewCounts) {
  gdmNode* a = f.find("v(a");
  gdmNodePtr computed = gdmNode::makeNamed(f.ds.get(), gdmShapeCurves, "computed0");  // unlisted
  ASSERT_TRUE(computed->allocValues(a));
  computed->setLoaded(true);
  gdmNodePtr named = gdmNode::makeNamed(f.ds.get(), gdmShapeCurves, "tmp");
  named->allocValues(a);
  named->setLoaded(true);
  named->registerName("gain");
  spec() = transient({"v(a", "v(b", "v(c"}, 5, 9);
  ASSERT_TRUE(reread());
  for (gdmNode* n : {computed.get(), named.get()}) {
    ASSERT_EQ(n->sweepCount(), 5);
    for (int s = 0; s < 5; ++s) {
      EXPECT_EQ(n->values(s).n, 9) << n->name();
      float* w = n->writableValues(s);
      ASSERT_NE(w, nullptr);
      for (int64_t p = 0; p < n->pointCount(s); ++p) w[p] = 1.0f;  // in bounds under ASan
    }
  }
}

TEST_F(GdmReread, ComplexSignalsBringTheirParts) {
  FakeSpec s = transient({}, 1, 2);
  s.analysis = GDL_ANAL_AC;
  s.signals.push_back(FakeSignal{"v(z", 1, true, 0, {{1.0f, 0.0f}}, {{0.0f, 1.0f}}, {}});
  Fixture g;
  g.files->files[kTr] = s;
  g.ds = std::make_unique<GdmDataSet>(0, 2);
  g.ds->openFile(kTr, false);
  gdmNodePtr ph = gdmFindNode("D0", "A2", "p(z");
  gdmNodePtr im = gdmFindNode("D0", "A2", "vi(z");
  ASSERT_TRUE(ph && im);
  s.signals[0].im = {{1.0f, 0.0f}};
  g.files->files[kTr] = s;
  ASSERT_TRUE(g.ds->readFile(g.ds->entries()[0]));
  EXPECT_EQ(gdmFindNode("D0", "A2", "p(z"), ph.get());
  EXPECT_EQ(gdmFindNode("D0", "A2", "vi(z"), im.get());
  double v;
  ASSERT_TRUE(ph->getValue(0, 0, &v));
  EXPECT_NEAR(v, 45.0, 1e-5);
  ASSERT_TRUE(im->getValue(0, 1, &v));
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(g.ds->signalCount(), 4);
}

TEST_F(GdmReread, MeasureNodesReusedByName) {
  FakeSpec mt;
  mt.measure = true;
  mt.columns = {"x", "a", "b"};
  mt.rows = {{1, 10, 20}};
  f.files->files[kMt] = mt;
  f.ds->openFile(kMt, true);
  gdmNodePtr a = f.find("a");
  gdmNodePtr b = f.find("b");
  ASSERT_TRUE(a && b);
  Listener la, lb;
  la.subscribeTo(a.get(), -1);
  lb.subscribeTo(b.get(), -1);
  mt.columns = {"x", "a", "c"};
  mt.rows = {{1, 11, 30}};
  f.files->files[kMt] = mt;
  ASSERT_TRUE(f.ds->readFile(f.ds->entries()[1]));
  EXPECT_EQ(f.find("a"), a.get());
  EXPECT_EQ(la.count(gdmEventNodeValues), 1);
  EXPECT_EQ(lb.count(gdmEventNodeDestroyed), 1);
  EXPECT_TRUE(b->orphaned());
  double v;
  ASSERT_TRUE(a->getValue(0, 0, &v));
  EXPECT_EQ(v, 11.0);
  EXPECT_EQ(f.ds->nodesOfKind(gdmKindMeasures).size(), 3u);
}

// Which old node each signal of the re-read file takes: the first in the data set's list (the
// last signal first) whose name or display name is the signal's, whatever the order of the
// new file, duplicates and all.
struct RereadMatchCase {
  const char* label;
  std::vector<std::string> before, after;
  std::vector<int> keeps;  // per signal of `after`: the signal of `before` whose node it keeps; -1 a new node
};

void PrintTo(const RereadMatchCase& c, std::ostream* os) { *os << c.label; }

class GdmRereadMatch : public ::testing::TestWithParam<RereadMatchCase> {};

TEST_P(GdmRereadMatch, FirstMatchInListOrder) {
  const RereadMatchCase& c = GetParam();
  Fixture f;
  f.files->files[kTr] = transient(c.before);
  ASSERT_TRUE(f.ds->openFile(kTr, false));
  f.ds->readPending();
  // Item k + 1 is signal k; held, so the orphans can be told apart from the kept.
  std::map<int, gdmNodePtr> old;
  for (const gdmNodePtr& n : f.ds->signalNodes()) old[n->itemIndex() - 1] = n;
  ASSERT_EQ(old.size(), c.before.size());
  if (c.before.size() > 1 && c.before[1] == "i(x") {
    ASSERT_EQ(old[1]->displayName(), "v(x");
  }
  f.files->files[kTr] = transient(c.after);
  ASSERT_TRUE(f.ds->readFile(f.ds->entries()[0]));
  std::map<int, gdmNode*> now;
  for (const gdmNodePtr& n : f.ds->signalNodes()) now[n->itemIndex() - 1] = n.get();
  ASSERT_EQ(now.size(), c.after.size());
  std::set<int> kept;
  for (size_t k = 0; k < c.after.size(); ++k) {
    int want = c.keeps[k];
    gdmNode* n = now[static_cast<int>(k)];
    // A node kept by its display name keeps its own name too.
    EXPECT_TRUE(n->name() == c.after[k] || n->displayName() == c.after[k]) << n->name();
    if (want < 0) {
      for (const auto& [i, o] : old) EXPECT_NE(n, o.get()) << "signal " << k << " took the node of " << i;
    } else {
      EXPECT_EQ(n, old[want].get()) << "signal " << k;
      kept.insert(want);
    }
  }
  for (const auto& [i, o] : old) EXPECT_EQ(o->orphaned(), !kept.count(i)) << "old signal " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GdmRereadMatch,
    ::testing::Values(RereadMatchCase{"SameOrder", {"v(a", "v(b", "v(c"}, {"v(a", "v(b", "v(c"}, {0, 1, 2}},
                      RereadMatchCase{"Reversed", {"v(a", "v(b", "v(c"}, {"v(c", "v(b", "v(a"}, {2, 1, 0}},
                      RereadMatchCase{"NewFirst", {"v(a", "v(b"}, {"v(n", "v(a", "v(b"}, {-1, 0, 1}},
                      RereadMatchCase{"OneGoneInTheMiddle", {"v(a", "v(b", "v(c"}, {"v(a", "v(c"}, {0, 2}},
                      RereadMatchCase{"DuplicatesKeepTheirPlaces", {"v(d", "v(d"}, {"v(d", "v(x", "v(d"}, {0, -1, 1}},
                      // The list has the later one first.
                      RereadMatchCase{"OneOfTwoDuplicatesKeepsTheLaterNode", {"v(d", "v(d"}, {"v(d"}, {1}},
                      RereadMatchCase{"MoreDuplicatesThanBefore", {"v(d"}, {"v(d", "v(d"}, {-1, 0}},
                      // "i(x" of a voltage type shows as "v(x" and comes first in the list.
                      RereadMatchCase{"DisplayNameFirstInListWins", {"v(x", "i(x"}, {"v(x"}, {1}}),
    [](const ::testing::TestParamInfo<RereadMatchCase>& i) { return std::string(i.param.label); });

// updateChanged compares the files' time stamps: real files stand behind the fake contents.
TEST(GdmUpdate, OnlyChangedFilesAreRead) {
  Fixture f;
  auto dir = std::filesystem::temp_directory_path() / ("gdm-update-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "amp.tr0").string();
  std::ofstream(path) << "x";
  f.files->files[path] = transient({"v(a"});
  f.ds->openFile(path, false);
  gdmNodePtr a = gdmFindNode("D0", "A1", "v(a");
  ASSERT_TRUE(a);
  Listener lds, la;
  lds.subscribeTo(f.ds.get(), -1);
  la.subscribeTo(a.get(), -1);
  int opens = f.c(path).opens;
  EXPECT_TRUE(gdmUpdateAll());
  EXPECT_TRUE(lds.bits.empty());
  EXPECT_TRUE(la.bits.empty());
  EXPECT_EQ(f.c(path).opens, opens);
  // The rewrite gets a modification time of its own, whatever the clock's resolution.
  auto stamp = std::filesystem::last_write_time(path);
  std::ofstream(path) << "xy";
  std::filesystem::last_write_time(path, stamp + std::chrono::seconds(1));
  EXPECT_TRUE(gdmUpdateAll());
  EXPECT_EQ(f.c(path).opens, opens + 1);
  EXPECT_EQ(lds.count(gdmEventDataSetReread), 1);
  EXPECT_EQ(la.count(gdmEventNodeValues), 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
