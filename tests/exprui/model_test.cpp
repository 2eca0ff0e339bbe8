// The builder's model on the demo design: listing, replacing and deleting named expressions
// with their dependents, the journal calls it makes, plans, and the rows following their designs.
#include "exprui/model.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "design/design.h"
#include "gdm/dataset.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/journal/journal.h"
#include "support.h"
#include "support/broadcast_log.h"
#include "support/param_names.h"

namespace {

using exprui_test::DemoDesign;

// The signal name is v(out, without a closing parenthesis; the last parenthesis in the text closes
// node.
constexpr const char* kOut = R"(node(D0,"A0","v(out"))";
constexpr const char* kIn = R"(node(D0,"A0","v(in"))";

class ExprModel : public DemoDesign {
 protected:
  // The design must be open before a test body runs, since kOut and kIn refer to it through D0.
  void SetUp() override {
    DemoDesign::SetUp();
    openDemo();
  }
  ExprUIModel& m = exprUIModel();
  ExprExprList& list() { return m.expressions(); }
  // The first value of the named result, read through a node reference.
  double firstValue(const std::string& name) {
    QILobject* v = eval("gdmNodeValue(node(D0, \"A0\", \"" + name + "\"), 0, 0);");
    EXPECT_TRUE(v && QILnumberP(v)) << (QILerrorText() ? QILerrorText() : "");
    return QILrealValue(v);
  }
  // Read from the data on each call, so the expected values are relative to the demo and no sample
  // value is written into the tests.
  double outFirst() { return QILrealValue(eval(std::string("gdmNodeValue(") + kOut + ", 0, 0);")); }
};

// A signal expression leaves three traces: the row, a node named after the result, and a raised
// display-changed flag. Its one dependency is the v(out signal it reads.
TEST_F(ExprModel, ApplyListsTheSignalUnderItsName) {
  EXPECT_EQ(m.apply("y", std::string(kOut) + " + 1"), ExprUIModel::Apply::Listed);
  ASSERT_EQ(list().rows(), 1);
  const ExprEntry& e = list().entry(0);
  EXPECT_EQ(e.name(), "y");
  ASSERT_NE(e.result(), nullptr);
  EXPECT_EQ(e.result()->name(), "y");
  EXPECT_NE(e.independent(), nullptr);
  EXPECT_EQ(e.dependencies().size(), 1u);
  EXPECT_DOUBLE_EQ(firstValue("y"), outFirst() + 1);
  EXPECT_EQ(QILcmdDisplayChanged(), 1);
  EXPECT_TRUE(messages().empty());
}

TEST_F(ExprModel, NumberIsListedWithoutASignal) {
  EXPECT_EQ(eval(R"(exprAdd("k", "2 * 3");)"), QILt());
  ASSERT_EQ(list().rows(), 1);
  // A plain number has no node, so result() is null and callers must allow for that. The value
  // lives only in the variable: 2 * 3 gives 6.
  EXPECT_EQ(list().entry(0).result(), nullptr);
  EXPECT_EQ(QILintValue(eval("k;")), 6);
}

struct RefusedCase {
  std::string name;
  const char* result;
  const char* text;
  const char* message;  // a prefix of the queued message
};

class ExprRefused : public ExprModel, public ::testing::WithParamInterface<RefusedCase> {};

// y is bound to 7 first, so a refused expression that still assigned, or a result name run as code
// such as "y=1;quit()", would show in the variable. The display flag must stay down as well.
TEST_P(ExprRefused, QueuesTheMessageAndListsNothing) {
  eval("y = 7;");
  EXPECT_EQ(m.apply(GetParam().result, GetParam().text), ExprUIModel::Apply::Refused);
  EXPECT_EQ(list().rows(), 0);
  auto got = messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].starts_with(GetParam().message)) << got[0];
  EXPECT_EQ(QILintValue(eval("y;")), 7);  // an unparsed expression assigns nothing
  EXPECT_EQ(QILcmdDisplayChanged(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExprRefused,
                         ::testing::Values(RefusedCase{"emptyExpression", "x", "", "No expression entered."},
                                           RefusedCase{"emptyName", "", "1", "No result name entered."},
                                           RefusedCase{"digitFirst", "2x", "1", "Illegal result name."},
                                           RefusedCase{"underscore", "out_1", "1", "Illegal result name."},
                                           RefusedCase{"nameIsCode", "y=1;quit()", "1", "Illegal result name."},
                                           RefusedCase{"doesNotParse", "y", "1 + + (", "QIL: Parsing error"},
                                           RefusedCase{"unknownSignal", "z", R"(node(D0,"A0","nothere") * 2)",
                                                       "Cannot find node"}),
                         sondrx::test::ByName{});

// apply() never overwrites a listed name: it answers AskReplace and leaves the row alone, and the
// caller confirms by calling replace().
TEST_F(ExprModel, SecondApplyOfANameAsksAndReplaceKeepsTheSignal) {
  ASSERT_EQ(m.apply("a", std::string(kOut) + " + 1"), ExprUIModel::Apply::Listed);
  ASSERT_EQ(m.apply("b", "a * 2"), ExprUIModel::Apply::Listed);
  gdmNode* a = list().entry(0).result();
  gdmNode* b = list().entry(1).result();
  GdmDataSet* ds = a->dataSet();
  sondrx::test::BroadcastLog dsLog, aLog;
  // The mask ~0 subscribes to every event. Both logs start after the two rows are listed, so they
  // count only what the replacement sends.
  dsLog.subscribeTo(ds, ~0);
  aLog.subscribeTo(a, ~0);

  EXPECT_EQ(m.apply("a", std::string(kOut) + " + 10"), ExprUIModel::Apply::AskReplace);
  EXPECT_EQ(firstValue("a"), outFirst() + 1);  // asking changed nothing
  ASSERT_TRUE(m.replace("a", std::string(kOut) + " + 10"));
  ASSERT_EQ(list().rows(), 2);
  // The node is the same object with new values, so pointers held elsewhere stay valid.
  EXPECT_EQ(list().entry(0).result(), a);  // curves that show a keep it
  EXPECT_EQ(list().entry(0).text(), std::string(kOut) + " + 10");
  EXPECT_DOUBLE_EQ(firstValue("a"), outFirst() + 10);
  EXPECT_EQ(list().entry(1).result(), b);
  // b was not applied again: replacing a recomputed it from the new values, (out + 10) * 2 instead
  // of (out + 1) * 2.
  EXPECT_DOUBLE_EQ(firstValue("b"), (outFirst() + 10) * 2);
  EXPECT_GE(aLog.count(gdmEventDataSetReread), 1);
  EXPECT_GE(dsLog.count(gdmEventDataSetReread), 1);
  EXPECT_GE(aLog.count(gdmEventNodeValues), 1);
}

// Covers a cycle through another row, since b reads a, and a direct one. Each refusal queues one
// message and leaves row, node, values and variable as they were.
TEST_F(ExprModel, ReplacementThatReadsItselfIsRefused) {
  ASSERT_EQ(m.apply("a", std::string(kOut) + " + 1"), ExprUIModel::Apply::Listed);
  ASSERT_EQ(m.apply("b", "a * 2"), ExprUIModel::Apply::Listed);
  gdmNode* a = list().entry(0).result();
  EXPECT_FALSE(m.replace("a", "b + 1"));
  EXPECT_FALSE(m.replace("a", "a + 1"));
  auto got = messages();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "Expression \"a\" cannot be computed from itself.");
  EXPECT_EQ(list().entry(0).result(), a);
  EXPECT_EQ(list().entry(0).text(), std::string(kOut) + " + 1");
  EXPECT_DOUBLE_EQ(firstValue("a"), outFirst() + 1);
  // The variable still names the listed signal.
  EXPECT_EQ(gdmNodeValueOf(eval("a;"))->node(), a);
}

// A row's dependents include the row itself. From a the chain runs to b and then to d, giving 0,
// 1, 3; c reads only the input signal and stays out, but d also reads c, giving 2, 3.
TEST_F(ExprModel, DependentsFollowChainsInRowOrder) {
  ASSERT_EQ(m.apply("a", std::string(kOut) + " + 1"), ExprUIModel::Apply::Listed);
  ASSERT_EQ(m.apply("b", "a * 2"), ExprUIModel::Apply::Listed);
  ASSERT_EQ(m.apply("c", kIn), ExprUIModel::Apply::Listed);
  ASSERT_EQ(m.apply("d", "b + c"), ExprUIModel::Apply::Listed);
  EXPECT_EQ(list().dependents(0), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(list().dependents(2), (std::vector<int>{2, 3}));
  EXPECT_EQ(list().dependents(3), (std::vector<int>{3}));
}

TEST_F(ExprModel, DeletingARowTakesItsDependentsAndUnbindsTheirNames) {
  ASSERT_EQ(m.apply("a", std::string(kOut) + " + 1"), ExprUIModel::Apply::Listed);
  ASSERT_EQ(m.apply("b", "a * 2"), ExprUIModel::Apply::Listed);
  ASSERT_EQ(m.apply("c", kIn), ExprUIModel::Apply::Listed);
  ASSERT_EQ(m.apply("d", "b - 1"), ExprUIModel::Apply::Listed);
  GdmDataSet* ds = list().entry(0).result()->dataSet();
  const std::string rec = (dir / "rec.qil").string();
  ASSERT_TRUE(QILrecordingStart(rec));
  // deletion() only works out which rows must go; nothing changes until deleteRows() gets the
  // list.
  const std::vector<int> rows = m.deletion(0);
  EXPECT_EQ(rows, (std::vector<int>{0, 1, 3}));
  m.deleteRows(rows);
  ASSERT_TRUE(QILrecordingFinish());
  ASSERT_EQ(list().rows(), 1);
  EXPECT_EQ(list().entry(0).name(), "c");
  for (const char* gone : {"a", "b", "d"}) {
    EXPECT_TRUE(QILisNil(eval(std::string(gone) + ";"))) << gone;
    // Both the variable and the stored result must go, or a later expression could still read a
    // deleted name.
    EXPECT_EQ(ds->findAnyResult(gone), nullptr) << gone;
  }
  std::ifstream in(rec);
  std::stringstream text;
  text << in.rdbuf();
  // Deleting a is recorded as one call for each row taken, in row order, dependents included.
  EXPECT_EQ(text.str(), "exprDelete(\"a\", 0);\nexprDelete(\"b\", 0);\nexprDelete(\"d\", 0);\n");
}

TEST_F(ExprModel, ApplyIsRecordedAsOneCallThatReplays) {
  const std::string rec = (dir / "rec.qil").string();
  ASSERT_TRUE(QILrecordingStart(rec));
  ASSERT_EQ(m.apply("y", std::string(kOut) + " * unboundName"), ExprUIModel::Apply::Refused);  // not recorded twice
  // Drops the message of the refused call.
  messages();
  ASSERT_EQ(m.apply("y", std::string(kOut) + " * 2"), ExprUIModel::Apply::Listed);
  ASSERT_TRUE(QILrecordingFinish());
  std::ifstream in(rec);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("exprAdd(\"y\", \"node(D0,\\\"A0\\\",\\\"v(out\\\") * 2\");\n"), std::string::npos)
      << text.str();
  // The row is removed before the recording is loaded, so the one found afterwards can only come
  // from the replay.
  m.clearAll();
  eval("load(\"" + rec + "\");");
  ASSERT_EQ(list().rows(), 1);
  EXPECT_DOUBLE_EQ(firstValue("y"), outFirst() * 2);
}

// exprAdd does not ask about a name already listed, unlike apply(), so code must not assume that
// names are unique. findByName therefore returns a list of rows.
TEST_F(ExprModel, ScriptsMayListTwoRowsOfOneName) {
  EXPECT_EQ(eval(R"(exprAdd("y", "1");)"), QILt());
  EXPECT_EQ(eval(R"(exprAdd("y", "2");)"), QILt());
  EXPECT_EQ(list().findByName("y"), (std::vector<int>{0, 1}));
  // Rows are deleted by index, so the other row named y stays.
  m.deleteRows({1});
  ASSERT_EQ(list().rows(), 1);
  EXPECT_EQ(list().entry(0).text(), "1");
}

// a reads the design directly and b through a, so both go. k is the number 3, reads no design and
// stays.
TEST_F(ExprModel, ClosingTheDesignRemovesTheRowsThatReadIt) {
  ASSERT_EQ(m.apply("a", std::string(kOut) + " + 1"), ExprUIModel::Apply::Listed);
  ASSERT_EQ(m.apply("b", "a * 2"), ExprUIModel::Apply::Listed);
  ASSERT_EQ(m.apply("k", "3"), ExprUIModel::Apply::Listed);
  int changes = 0;
  m.setChanged([&] { ++changes; });
  designMgrCloseAll();
  // The callback refers to a local variable, so it must be taken out before the test returns and
  // the teardown clears the model.
  m.setChanged(nullptr);
  ASSERT_EQ(list().rows(), 1);
  EXPECT_EQ(list().entry(0).name(), "k");
  EXPECT_GE(changes, 2);
  EXPECT_TRUE(QILisNil(eval("a;")));
  EXPECT_TRUE(QILisNil(eval("b;")));
}

TEST_F(ExprModel, DesignNumbersFollowTheirVariablesAfterAPlan) {
  ASSERT_EQ(eval(R"(exprAdd("k", "1 + 0 * 2");)"), QILt());
  ASSERT_EQ(eval(R"(exprAdd("y", "node(D0,\"A0\",\"v(out\") + 1");)"), QILt());
  // Here the text "node(D0," stands inside a string argument, so the renaming must leave it alone.
  ASSERT_EQ(eval(R"q(exprAdd("s", "ifexpr(1, 2, \"node(D0,\")");)q"), QILt()) << QILerrorText();
  eval("D0 = \"D5\";");
  // D0 now holds "D5", so the node reference in row 1 is rewritten from D0 to D5.
  m.planOpened();
  EXPECT_EQ(list().entry(1).text(), "node(D5,\"A0\",\"v(out\") + 1");
  EXPECT_EQ(list().entry(2).text(), "ifexpr(1, 2, \"node(D0,\")");
  eval("D0 = 12;");  // a variable that names no design leaves the text alone
  m.planOpened();
  EXPECT_EQ(list().entry(1).text(), "node(D5,\"A0\",\"v(out\") + 1");
}

// Macros are written first because expressions may call them: b uses sq(2), so sq must exist by
// the time its exprAdd runs.
TEST_F(ExprModel, PlanHoldsMacrosThenExpressionsInListOrder) {
  {
    PlanStringWriter w;
    m.writePlan(w);
    // An empty model adds nothing to the plan.
    EXPECT_EQ(w.text(), "");
  }
  ASSERT_TRUE(m.addMacro("sq(x)", "x*x", "the \"square\"\nof x"));
  ASSERT_EQ(m.apply("a", std::string(kOut) + " + 1"), ExprUIModel::Apply::Listed);
  ASSERT_EQ(m.apply("b", "sq(2)"), ExprUIModel::Apply::Listed);
  PlanStringWriter w;
  m.writePlan(w);
  EXPECT_EQ(w.text(),
            "exprAddMacro(\"sq(x)\", \"x*x\", \"the \\\"square\\\"\\nof x\");\n"
            "exprAdd(\"a\", \"node(D0,\\\"A0\\\",\\\"v(out\\\") + 1\");\n"
            "exprAdd(\"b\", \"sq(2)\");\n");
  // Evaluated again after clearing, it gives the same rows.
  const std::string plan = w.text();
  // Rows and macros are cleared so that everything found below was made by the plan text alone.
  m.clearAll();
  EXPECT_EQ(list().rows(), 0);
  EXPECT_EQ(m.macros().size(), 0);
  eval(plan);
  ASSERT_EQ(list().rows(), 2);
  ASSERT_EQ(m.macros().size(), 1);
  EXPECT_EQ(m.macros().records()[0].notes, "the \"square\"\nof x");
  EXPECT_EQ(QILintValue(eval("b;")), 4);
}

}  // namespace
