// Signals as script values: the node built-in's argument forms, reference texts that read
// back to the same node, refused decodings, and holders whose design was closed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "design/design.h"
#include "gdm/dataset.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/journal/journal.h"
#include "qil/qil.h"
#include "support/gdlpostwriter.h"

namespace fs = std::filesystem;

namespace {

const std::string kDemo = std::string(SONDRX_SOURCE_DIR) + "/examples/demo/amp.sp";

class GdmInteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QILresetMachine();
    QILsetConsole(&in_, &out_);
    QILsetErrorStream(&err_);
    gdmRegisterBuiltins();
    designRegisterBuiltins();
    designMgrReset();
    QILclearError();
  }
  void TearDown() override {
    designMgrReset();
    QILresetMachine();
    gdmUnreachableClear();
  }
  void openDemo() { ASSERT_EQ(designMgrOpen(kDemo), 1) << (QILerrorText() ? QILerrorText() : ""); }

  QILobject* eval(const std::string& text) {
    QILclearError();
    std::string t = text;
    if (!t.empty() && t.back() != ';') t += ';';
    return QILevalString(t);
  }
  QILgdmNode* nodeOf(const std::string& text) { return gdmNodeValueOf(eval(text)); }
  std::string error() const { return QILerrorText() ? QILerrorText() : ""; }

  std::istringstream in_;
  std::ostringstream out_, err_;
};

TEST(GdmInteTypes, NodeValuesAreTypeFifteen) { EXPECT_STREQ(QILtypeName(QIL_DBOBJECT), "dbObject"); }

TEST_F(GdmInteTest, ArgumentFormsOfTheNodeBuiltin) {
  openDemo();
  GdmDataSet* ds = gdmFindDataSet(0, 0);
  ASSERT_NE(ds, nullptr);
  gdmNode* vout = gdmFindNode("D0", "A0", "v(out");
  ASSERT_NE(vout, nullptr);
  gdmNode* vin = gdmFindNode("D0", "A0", "v(in");

  struct Case {
    const char* call;
    gdmNode* node;  // null: refused
    gdmNode* x;     // null: the data set's independent node
  };
  const Case cases[] = {
      {"node(D0, \"A0\", \"v(out\")", vout, nullptr},
      {"node(0, 0, \"v(out\")", vout, nullptr},
      {"node(\"D0\", \"A0\", \"v(out\")", vout, nullptr},
      {"node(D0, \"A0\", \"v(out\", \"S-1\")", vout, nullptr},
      {"node(D0, \"A0\", \"v(out\", \"ALL\")", vout, nullptr},
      {"node(D0, \"A0\", \"v(out\", \"all\")", vout, nullptr},
      {"node(D0, \"A0\", \"v(out\", \"S2\")", vout->sweepNode(2), nullptr},
      {"node(D0, \"A0\", \"v(out\", \"ALL\", \"v(in\")", vout, vin},
      {"node(D0, \"A0\", \"v(out\", \"Sx\")", nullptr, nullptr},
      {"node(D0, \"A0\", \"nothing\")", nullptr, nullptr},
      {"node(D0, \"A7\", \"v(out\")", nullptr, nullptr},
      {"node(D1, \"A0\", \"v(out\")", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    QILgdmNode* v = nodeOf(c.call);
    if (!c.node) {
      EXPECT_EQ(v, nullptr);
      continue;
    }
    ASSERT_NE(v, nullptr) << error();
    EXPECT_EQ(v->node(), c.node);
    EXPECT_EQ(v->independent(), c.x ? c.x : ds->independentNode());
  }
}

// A script's names cost no pass of their own: the first value read brings in every signal
// it named of that file, so they are there, with their values, when the script reads them.
TEST_F(GdmInteTest, NamedSignalsAreReadTogetherWhenFirstNeeded) {
  openDemo();
  QILgdmNode* out = nodeOf("vout = node(D0, \"A0\", \"v(out\")");
  QILgdmNode* in = nodeOf("vin = node(D0, \"A0\", \"v(in\")");
  QILgdmNode* gain = nodeOf("gain = node(D0, \"A1\", \"v(out\")");
  ASSERT_TRUE(out && in && gain) << error();
  EXPECT_FALSE(out->node()->loaded());
  EXPECT_FALSE(in->node()->loaded());
  QILobject* v = eval("gdmNodeValue(vin, 3, 1)");
  ASSERT_TRUE(QILnumberP(v)) << error();
  EXPECT_TRUE(out->node()->loaded());
  EXPECT_TRUE(in->node()->loaded());
  EXPECT_FALSE(gain->node()->loaded());  // another file: read when it is needed
  QILobject* g = eval("gdmNodeValue(gain, 0)");
  ASSERT_TRUE(QILnumberP(g)) << error();
  EXPECT_TRUE(gain->node()->loaded());
}

TEST_F(GdmInteTest, UnknownSignalsLeaveTheErrorTextAndAnUnresolvedRow) {
  openDemo();
  gdmUnreachableReset();
  EXPECT_EQ(nodeOf("node(D0, \"A0\", \"v(out\", \"Sx\")"), nullptr);
  EXPECT_EQ(error(), "Cannot find node A0:v(out");
  EXPECT_EQ(nodeOf("node(D0, \"A2\", \"v(nowhere\")"), nullptr);
  EXPECT_EQ(error(), "Cannot find node A2:v(nowhere");
  ASSERT_EQ(gdmUnreachableCount(), 2);
  EXPECT_EQ(gdmUnreachableDesign(1), "D0");
  EXPECT_EQ(gdmUnreachableAnalysis(1), "A2");
  EXPECT_EQ(gdmUnreachableName(1), "v(nowhere");
  gdmUnreachableClear();
  EXPECT_EQ(gdmUnreachableCount(), 0);
  // Wrong argument types: nil without a text.
  EXPECT_EQ(nodeOf("node(1.5, \"A0\", \"v(out\")"), nullptr);
  EXPECT_EQ(error(), "");
}

// text -> node -> text -> node gives the same node, x node and text, for every form.
void expectRoundTrip(QILgdmNode* v) {
  ASSERT_NE(v, nullptr);
  const std::string text = QILprintString(v);
  SCOPED_TRACE(text);
  QILgdmNodeRef* back = gdmDecodeReferenceText(text);
  ASSERT_NE(back, nullptr) << (QILerrorText() ? QILerrorText() : "");
  EXPECT_EQ(back->node(), v->node());
  EXPECT_EQ(back->independent(), v->independent());
  EXPECT_EQ(QILprintString(back), text);
  QILgdmNodeRef* again = gdmDecodeReferenceText(QILprintString(back));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->node(), v->node());
}

TEST_F(GdmInteTest, ReferenceTextsReadBackToTheSameNode) {
  openDemo();
  gdmNode* vout = gdmFindNode("D0", "A0", "v(out");
  gdmNode* cplx = gdmFindNode("D0", "A1", "v(out");
  ASSERT_NE(vout, nullptr);
  ASSERT_NE(cplx, nullptr);
  ASSERT_TRUE(cplx->isComplexNode());
  ASSERT_TRUE(vout->load());
  gdmNode* indep = gdmFindDataSet(0, 0)->independentNode();

  std::vector<std::pair<gdmNode*, gdmNode*>> nodes = {
      {vout, indep},
      {vout->sweepNode(1), indep},
      {vout, gdmFindNode("D0", "A0", "v(in")},
      {vout->sweepNode(2), gdmFindNode("D0", "A0", "i(r1")},
      {gdmFindNode("D0", "A0", "trise"), indep},
      {indep, indep},
      {gdmFindNode("D0", "A2", "i(d1"), gdmFindDataSet(0, 2)->independentNode()},
  };
  // The complex signal and each of its parts, and a slice of its magnitude.
  GdmDataSet* ac = gdmFindDataSet(0, 1);
  nodes.push_back({cplx, ac->independentNode()});
  for (int i = 0; i < 3; ++i) {
    gdmNode* part = cplx->link(i);
    ASSERT_NE(part, nullptr);
    ASSERT_TRUE(part->load());
    nodes.push_back({part, ac->independentNode()});
    nodes.push_back({part->sweepNode(0), ac->independentNode()});
  }
  for (auto [n, x] : nodes) {
    ASSERT_NE(n, nullptr);
    ASSERT_NE(x, nullptr);
    QILgdmNode* v = QILnew<QILgdmNodeRef>(n, x);
    QILroot keep(v);
    expectRoundTrip(v);
  }
  // The imaginary part carries S-1 and reads back to the part, not the complex node.
  const std::string imag = QILprintString(QILnew<QILgdmNodeRef>(cplx->link(0), ac->independentNode()));
  EXPECT_NE(imag.find("\"S-1\""), std::string::npos) << imag;
  // Old texts that name a slice by its parent's raw name still read.
  QILgdmNode* old = nodeOf("node(D0,\"A0\",\"v(out\",\"S2\")");
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->node(), vout->sweepNode(2));
}

// A design whose signal names hold quotes and backslashes (escaped VCD-style identifiers).
class GdmInteOddNames : public GdmInteTest {
 protected:
  void SetUp() override {
    GdmInteTest::SetUp();
    dir_ = fs::temp_directory_path() / ("gdminte-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    gdltest::PostSpec s;
    s.a = 5;
    s.codes = {1, 1, 1, 1, 1};
    s.names = {"TIME", "v(a\"b", "v(c\\d", "v(e\\\"f", "v(plain"};
    s.compactNames = true;
    s.sweeps = {{{0, 1, 2, 3, 4}, {1e-6, 5, 6, 7, 8}, {2e-6, 9, 10, 11, 12}}};
    std::ofstream(dir_ / "odd.tr0", std::ios::binary) << gdltest::postText(s);
  }
  void TearDown() override {
    GdmInteTest::TearDown();
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(GdmInteOddNames, NamesWithQuotesAndBackslashesSurviveTheirReferenceText) {
  ASSERT_EQ(designMgrOpen((dir_ / "odd.tr0").string()), 1) << error();
  for (const char* name : {"v(a\"b", "v(c\\d", "v(e\\\"f", "v(plain"}) {
    SCOPED_TRACE(name);
    gdmNode* n = gdmFindNode("D0", "A0", name);
    ASSERT_NE(n, nullptr);
    QILgdmNode* v = QILnew<QILgdmNodeRef>(n, n->independentNode());
    QILroot keep(v);
    expectRoundTrip(v);
    // Through the journal's reference hook too: the call text reads back.
    QILCommand& j = QILcommand();
    j.clear();
    QILcmdNode(QILcmdString(j, "gdmNodeReference"), n);
    QILobject* r = QILcmdEnd(j);
    ASSERT_TRUE(QILstringP(r)) << j.text();
    EXPECT_EQ(static_cast<QILstring*>(r)->text, n->referenceText());
  }
  // An ordinary name is written as it is.
  EXPECT_EQ(gdmFindNode("D0", "A0", "v(plain")->referenceText(), "node(D0,\"A0\",\"v(plain\")");
}

TEST_F(GdmInteTest, DecodingAcceptsOneNodeCallAndNothingElse) {
  openDemo();
  eval("hit = 0;");
  const char* refused[] = {
      "hit = 1;",
      "println(\"x\")",
      "node(D0, \"A0\", concat(\"v(\", \"out\"))",
      "node(D0, \"A0\", \"v(out\"); hit = 1;",
      "node(D0, \"A0\", setq(hit, 1))",
      "node(D0)",
      "node(D0, \"A0\", \"v(out\", \"ALL\", \"v(in\", \"x\")",
      "node(undefinedVariable, \"A0\", \"v(out\")",
      "",
      "node(D0, \"A0\", \"v(out\"",
  };
  for (const char* t : refused) {
    SCOPED_TRACE(t);
    QILclearError();
    EXPECT_EQ(gdmDecodeReferenceText(t), nullptr);
    EXPECT_NE(error(), "");
    EXPECT_FALSE(error().starts_with("QIL: Parsing error"));
  }
  EXPECT_EQ(QILprintString(eval("hit;")), "0");
  EXPECT_NE(gdmDecodeReferenceText("node(D0, \"A0\", \"v(out\");"), nullptr);
  // The built-in form.
  EXPECT_NE(nodeOf("gdmDecodeReference(\"node(D0,\\\"A0\\\",\\\"v(out\\\")\");"), nullptr);
  EXPECT_EQ(QILprintString(eval("gdmNodeReference(5);")), "nil");
  QILobject* ref = eval("gdmNodeReference(node(D0, \"A0\", \"v(out\"));");
  ASSERT_TRUE(QILstringP(ref));
  EXPECT_EQ(static_cast<QILstring*>(ref)->text, "node(D0,\"A0\",\"v(out\")");
}

TEST_F(GdmInteTest, ValueReadersReportTheSignalsNumbers) {
  openDemo();
  eval("v = node(D0, \"A0\", \"v(out\");");
  EXPECT_EQ(QILprintString(eval("gdmNodeSweeps(v);")), "3");
  EXPECT_EQ(QILprintString(eval("gdmNodePoints(v, 2);")), "201");
  EXPECT_EQ(QILprintString(eval("gdmNodeValue(v, 0, 1);")), QILprintString(QILmakeFlonum(0)));
  // 1 - exp(-t/RC) at t = RC (r = 2k, c = 1n) is 1 - 1/e.
  EXPECT_NEAR(QILrealValue(eval("gdmNodeValueAt(v, 2.0e-6, 1);")), 0.6321, 2e-3);
  EXPECT_NEAR(QILrealValue(eval("gdmNodeX(v, 200, 0);")), 20e-6, 1e-12);
  EXPECT_NEAR(QILrealValue(eval("gdmNodeMax(node(D0, \"A0\", \"v(in\"));")), 1.0, 1e-6);
  EXPECT_TRUE(QILisNil(eval("gdmNodeValue(v, 5000);")));
  EXPECT_NE(error(), "");
  EXPECT_TRUE(QILisNil(eval("gdmNodeValue(v, 0, 3);")));
  EXPECT_NE(error(), "");
}

// Closing a design while scripts hold its nodes and computed results: the holders empty,
// every consumer refuses with a text, and nothing reads freed memory (run under ASan).
TEST_F(GdmInteTest, HoldersOfAClosedDesignEmptyAndRefuse) {
  openDemo();
  eval(
      "a = node(D0, \"A0\", \"v(out\"); s = node(D0, \"A0\", \"v(out\", \"S1\");"
      "m = node(D0, \"A1\", \"v(out\"); keep = list(a, s, m);");
  GdmDataSet* ds = gdmFindDataSet(0, 0);
  ASSERT_NE(ds, nullptr);
  // A computed result, as the expression engine makes them: a named node of the data set.
  gdmNodePtr computed = gdmNode::makeNamed(ds, gdmShapeCurves, "computed1");
  ASSERT_TRUE(computed->allocValues(gdmFindNode("D0", "A0", "v(out")));
  QILsetVar("r", QILnew<QILgdmNodeExpr>(computed.get(), ds->independentNode()));
  computed.reset();  // the script value is the only holder now
  QILgdmNode* a = gdmNodeValueOf(eval("a;"));
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->whole());

  ASSERT_EQ(designMgrClose(0), 1);
  EXPECT_EQ(gdmFindDataSet(0, 0), nullptr);
  for (const char* var : {"a", "s", "m", "r"}) {
    SCOPED_TRACE(var);
    QILgdmNode* v = gdmNodeValueOf(eval(std::string(var) + ";"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->node(), nullptr);
    EXPECT_EQ(v->independent(), nullptr);
    EXPECT_EQ(QILprintString(v), "node(nil)");
    EXPECT_TRUE(QILisNil(eval(std::string("gdmNodeReference(") + var + ");")));
    EXPECT_NE(error().find("gone"), std::string::npos) << error();
    EXPECT_TRUE(QILisNil(eval(std::string("gdmNodeValue(") + var + ", 0);")));
    EXPECT_NE(error().find("gone"), std::string::npos);
    EXPECT_EQ(v->setName("x"), 0);
  }
  EXPECT_TRUE(QILisNil(eval("node(D0, \"A0\", \"v(out\");")));
  // The values go with the collector afterwards.
  eval("a = nil; s = nil; m = nil; r = nil; keep = nil;");
  QILgcCollect();
  EXPECT_EQ(err_.str(), "");
}

TEST_F(GdmInteTest, NamedResultsAndTheirXNodes) {
  openDemo();
  QILgdmNode* v = nodeOf("node(D0, \"A0\", \"v(out\");");
  ASSERT_NE(v, nullptr);
  QILroot keep(v);
  gdmNodePtr result = gdmNode::makeNamed(gdmFindDataSet(0, 0), gdmShapeCurves, "tmp");
  ASSERT_TRUE(result->allocValues(v->node()));
  v->setNode(result.get());
  result.reset();
  EXPECT_EQ(v->setName("gain"), 1);
  EXPECT_EQ(gdmFindNode("D0", "A0", "gain"), v->node());
  QILgdmNode* back = nodeOf("node(D0, \"A0\", \"gain\");");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->node(), v->node());
}

}  // namespace

namespace {

// A plan rebinds the design symbol to another design: the same reference text then names
// that design's signal.
TEST_F(GdmInteOddNames, ADesignSymbolReboundByAPlanPicksItsDesign) {
  openDemo();
  ASSERT_EQ(designMgrOpen((dir_ / "odd.tr0").string()), 1) << error();
  const std::string text = "node(D0,\"A0\",\"v(plain\")";
  EXPECT_EQ(gdmDecodeReferenceText(text), nullptr);  // the demo has no such signal
  eval("designFind(D0, \"" + QILquote((dir_ / "odd.tr0").string()) + "\");");
  QILgdmNodeRef* r = gdmDecodeReferenceText(text);
  ASSERT_NE(r, nullptr) << error();
  EXPECT_EQ(r->node(), gdmFindNode("D1", "A0", "v(plain"));
  // Its own text names the design it is in.
  EXPECT_EQ(QILprintString(r), "node(D1,\"A0\",\"v(plain\")");
}

}  // namespace
