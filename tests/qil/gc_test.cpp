// The collector, cyclic and deep structures, outside value classes, and hostile input.
#include <random>

#include "qil_test_support.h"

namespace {

// While nogc() is in force, gc() answers 0, and the list dropped by the second run stays
// uncollected. That leaves something for the gc() after gcok() to count.
TEST_F(QilTest, NogcDisablesCollection) {
  run("nogc();");
  run("list(1, 2, 3);");
  EXPECT_EQ(run("gc();"), "0");
  run("gcok();");
  // The stress build has collected the list at the safe point before gc() ran.
  if (!QILgcStressBuild()) {
    EXPECT_NE(run("gc();"), "0");
  }
}

TEST_F(QilTest, GlobalsSurviveAndGarbageGoes) {
  // The value nests a list, a string and a flonum, so the check covers what is reached through the
  // global as well as its first cell.
  run("keep = list(1, list(2, \"two\"), 3.5);");
  for (int i = 0; i < 3; ++i) run("gc();");
  EXPECT_EQ(run("keep;"), "(1 (2 \"two\") 3.500000)");
  // Collecting before the count leaves only survivors in it. Otherwise leftovers of the runs above
  // would go in the later collection, and the final equality would fail.
  QILgcCollect();
  size_t before = QILliveObjects();
  // A plain C++ pointer does not hold a value: without a QILroot or a variable, the list goes at
  // the next collection.
  QILobject* loose = QILmakeList({QILmakeFixnum(1), QILmakeString("x"), QILmakeFlonum(2)});
  (void)loose;
  EXPECT_GT(QILliveObjects(), before);
  QILgcCollect();
  EXPECT_EQ(QILliveObjects(), before);
}

TEST_F(QilTest, NextOutermostEvaluationReclaimsGarbage) {
  run("x = 1;");
  size_t before = QILliveObjects();
  // These cells are made outside any evaluation, and no gc() is called. The run that follows must
  // reclaim them by itself, and the slack of 100 leaves room for what it allocates, far below the
  // 2000 cells.
  for (int i = 0; i < 2000; ++i) QILmakeCons(QILmakeFixnum(i), QILnil());  // held by nobody
  run("y = 2;");
  EXPECT_LT(QILliveObjects(), before + 100);
}

TEST_F(QilTest, ReportedStorageBringsCollectionForward) {
  // garbage made inside one long evaluation is collected there once its storage is reported
  QILdefBuiltin(
      "junk",
      [](QILobject*) -> QILobject* {
        for (int i = 0; i < 5000; ++i) QILmakeCons(QILmakeFixnum(i), QILnil());
        // Reports 64 MiB of storage so that a collection falls due long before the count of small
        // cells would suggest one.
        QILgcAddDebt(size_t(64) << 20);
        return QILt();
      },
      "", 0, 0, 0);
  QILdefBuiltin(
      "live", [](QILobject*) -> QILobject* { return QILmakeFixnum(int32_t(QILliveObjects())); }, "", 0, 0, 0);
  // The loop after junk() gives the evaluation safe points at which the due collection can run.
  // With the 5000 cells still alive, after would exceed before + 1000 and the last value would be
  // nil.
  std::string r =
      run("before = live(); junk(); i = 0; while (i < 3) i = i + 1; after = live(); after < before + 1000;");
  // A text of several statements answers with the list of their values, so only its end, the
  // comparison, is checked.
  EXPECT_EQ(r.substr(r.size() - 3), " t)") << r;
}

TEST_F(QilTest, RootedValueSurvivesCollection) {
  QILobject* held = QILmakeList({QILmakeFixnum(7), QILmakeString("held")});
  // The root holds the list to the end of the scope, through the direct collection and through the
  // one a script asks for.
  QILroot r(held);
  QILgcCollect();
  run("gc();");
  EXPECT_EQ(QILprintString(held), "(7 \"held\")");
}

TEST_F(QilTest, CollectInMiddleOfScriptIsSafe) {
  // The answer is (1 count (3) (3)), where the count from gc() varies, so only the head and the
  // last nine characters are compared. The 1 gathered before the collection must survive it.
  std::string r = run("a = 1; gc(); b = list(3); b;");
  EXPECT_EQ(r.substr(0, 3), "(1 ") << r;
  EXPECT_EQ(r.substr(r.size() - 9), " (3) (3))") << r;
}

TEST_F(QilTest, CollectWhileBuildingListsInLoops) {
  std::string script =
      "l = nil; i = 0;"
      "while (i < 2000) {"
      "  l = cons(list(i, \"s\", 1.5, list(i, i)), l);"
      "  gc();"
      "  i = i + 1;"
      "}"
      "n = length(l);";
  run(script);
  EXPECT_EQ(run("n;"), "2000");
  EXPECT_EQ(run("car(l);"), "(1999 \"s\" 1.500000 (1999 1999))");
  // The item for i = 0 was consed first, so it ends up last, at index 1999.
  EXPECT_EQ(run("nth(1999, l);"), "(0 \"s\" 1.500000 (0 0))");
  // values being evaluated are safe from a collection started by a nested evaluation
  EXPECT_EQ(run("cons(list(1, 2), cons(evalstring(\"gc();\"), list(3, 4)));"), "((1 2) t 3 4)");
  run("f(x) { gc(); list(x, x); }");
  // The results of both f calls exist only as arguments already evaluated when the last gc() runs,
  // and they must survive it. In the stress build nothing is left for that gc() to count, hence
  // nil.
  EXPECT_EQ(run("list(f(list(5)), f(\"s\"), gc() > 0);"),
            QILgcStressBuild() ? "(((5) (5)) (\"s\" \"s\") nil)" : "(((5) (5)) (\"s\" \"s\") t)");
  EXPECT_EQ(run("sort(list(3, 1, 2), quote(gcless));"), "(1 2 3)");  // a predicate without a function: lessp
  // The predicate now collects in the middle of the sort, while the list being sorted is held by
  // no variable.
  run("gcless(a, b) { gc(); lessp(a, b); }");
  EXPECT_EQ(run("sort(list(3, 1, 2, 9, 0), quote(gcless));"), "(0 1 2 3 9)");
  EXPECT_EQ(run("x = 0; do(1);"), "(0 nil)");
}

TEST_F(QilTest, CollectionRunsAtSafePointsOfLongScripts) {
  if (QILgcStressBuild()) GTEST_SKIP() << "a collection per evaluation makes this quadratic";
  // Each pass drops a list of three cells, 900000 over the loop, so the bound of 500000 below
  // cannot hold unless they are collected.
  run("i = 0; while (i < 300000) { junk = list(i, i, i); i = i + 1; }");
  EXPECT_EQ(run("i;"), "300000");
  EXPECT_LT(QILliveObjects(), size_t(500000));
}

TEST_F(QilTest, CyclicListsTerminate) {
  QILsetLogStream(&log);
  // Ties the second cell back to the first, giving 1 2 1 2 without end. The run prints its result,
  // so the printer has to stop too.
  EXPECT_NE(run("x = list(1, 2); rplacd(cdr(x), x);"), "");
  EXPECT_EQ(run("length(x);"), "2");
  run("y = list(1, 2); rplacd(cdr(y), y);");
  // Separate cycles with the same contents are equal, while z differs in its second element.
  EXPECT_EQ(run("equal(x, y);"), "t");
  run("z = list(1, 3); rplacd(cdr(z), z);");
  EXPECT_EQ(run("equal(x, z);"), "nil");
  run("s = list(0, 1); rplaca(s, s);");  // a list holding itself
  std::string p = run("s;");
  EXPECT_EQ(p.substr(0, 5), "(... ") << p;
  EXPECT_EQ(run("equal(s, s);"), "t");
  // A single cell that is both its own head and its own tail, so its length is 1.
  run("w = list(1); rplaca(w, w); rplacd(w, w);");
  EXPECT_FALSE(run("w;").empty());
  EXPECT_EQ(run("length(w);"), "1");
  EXPECT_EQ(run("member(5, x);"), "nil");
  // The two cells of x are taken once each, and the 9 makes three.
  EXPECT_EQ(run("length(append(x, list(9)));"), "3");
  EXPECT_EQ(run("delete(7, x);").empty(), false);
  run("gc();");
  EXPECT_EQ(run("car(x);"), "1");
}

TEST_F(QilTest, DeepStructuresAreHandledWithoutRecursion) {
  if (QILgcStressBuild()) GTEST_SKIP() << "a collection per evaluation makes this quadratic";
  run("d = nil; i = 0; while (i < 200000) { d = list(d); i = i + 1; }");
  // A second structure is built so that equal has to descend all 200000 levels instead of stopping
  // at identical pointers. One native stack frame per level could overflow the stack.
  run("e = nil; i = 0; while (i < 200000) { e = list(e); i = i + 1; }");
  EXPECT_EQ(run("equal(d, e);"), "t");
  EXPECT_FALSE(run("d;").empty());
  run("gc();");
  // The nesting runs through the heads, so the outer list still has one element.
  EXPECT_EQ(run("length(d);"), "1");
  EXPECT_EQ(run("eval(d);"), "nil");  // a form nobody can evaluate
}

TEST_F(QilTest, LongListsBuildAndWalkLinearly) {
  if (QILgcStressBuild()) GTEST_SKIP() << "a collection per evaluation makes this quadratic";
  run("l = nil; i = 0; while (i < 100000) { l = cons(i, l); i = i + 1; }");
  EXPECT_EQ(run("length(l);"), "100000");
  EXPECT_EQ(run("s = 0; foreach(e, l, s = s + e); s;").substr(0, 3), "(0 ");
  // The full sum is 99999 * 100000 / 2 = 4999950000, and taking away 2^32 (4294967296) leaves
  // 704982704.
  EXPECT_EQ(run("s;"), "704982704");  // sum 0..99999 wraps in 32 bits
  EXPECT_EQ(run("length(append(l, l));"), "200000");
}

// A value class from outside the interpreter, as the waveform nodes are.
class TestNode : public QILobject {
 public:
  // The count of constructed minus destroyed nodes lets the tests see when the collector really
  // destroys one.
  TestNode(int id, QILobject* held) : id(id), held(held) { ++alive; }
  ~TestNode() override { --alive; }
  int typeCode() const override { return QIL_DBOBJECT; }
  void print(std::string& out) const override { out += "node#" + std::to_string(id); }
  // The cast is unchecked, so o must be another TestNode.
  bool equalTo(const QILobject* o) const override { return static_cast<const TestNode*>(o)->id == id; }
  // Marking held keeps it alive as long as the node. Without this the collector would free the
  // list while the node still points to it.
  void gcTraverse(QILmarker& m) const override { m.mark(held); }
  int id;
  QILobject* held;
  static int alive;
};
int TestNode::alive = 0;

TEST_F(QilTest, OutsideValueClassTakesPartFully) {
  QILdefBuiltin(
      "mknode",
      [](QILobject* a) -> QILobject* {
        return QILnew<TestNode>(QILintValue(QILcar(a)), QILmakeList({QILmakeString("payload")}));
      },
      "i", 1, 1, 1);
  QILdefBuiltin(
      "nodeid", [](QILobject* a) -> QILobject* { return QILmakeFixnum(static_cast<TestNode*>(QILcar(a))->id); }, "d", 1,
      1, 1);
  EXPECT_EQ(run("n = mknode(3); n;"), "(node#3 node#3)");
  EXPECT_EQ(run("nodeid(n);"), "3");
  // The "d" in the definition refuses a fixnum with nil and an error text, so the unchecked cast
  // in nodeid is not reached.
  EXPECT_EQ(run("nodeid(5);"), "nil");
  EXPECT_EQ(error(), "Argument 1 of nodeid should be a dbObject");
  EXPECT_EQ(run("equal(n, mknode(3));"), "t");
  EXPECT_EQ(run("equal(n, mknode(4));"), "nil");
  EXPECT_EQ(run("eval(n);"), "nil");
  EXPECT_NE(takeErr().find("Don't know how to evaluate dbObject"), std::string::npos);
  run("gc();");
  // Of the nodes made above, only the one in n is still referred to; the two built as arguments of
  // equal are gone.
  EXPECT_EQ(TestNode::alive, 1);
  EXPECT_EQ(QILprintString(static_cast<TestNode*>(QILlookupVar(QILsymbolIntern("n")))->held), "(\"payload\")");
  QILresetMachine();
  EXPECT_EQ(TestNode::alive, 0);
}

TEST_F(QilTest, PermanentValueKeepsWhatItHolds) {
  auto* n = QILnew<TestNode>(9, QILmakeList({QILmakeString("kept"), QILmakeFlonum(1.5)}));
  n->setPermanent();
  // Taken after n exists, so it includes n; once the permanent mark is cleared, the count must
  // fall by exactly one.
  int before = TestNode::alive;
  for (int i = 0; i < 3; ++i) QILgcCollect();
  EXPECT_EQ(TestNode::alive, before);
  EXPECT_EQ(QILprintString(n->held), "(\"kept\" 1.500000)");
  n->clearPermanent();
  QILgcCollect();
  EXPECT_EQ(TestNode::alive, before - 1);
}

TEST_F(QilTest, RandomBytesGiveErrorOrValue) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(12345);
  for (int round = 0; round < 4; ++round) {
    std::string bytes(1 << 20, '\0');
    for (char& c : bytes) c = char(rng() & 0xff);
    // The literal has 24 characters, so a remainder of 24 picks its terminating zero byte, and
    // zeros are mixed in as well.
    if (round == 1)  // mostly the syntax's own characters
      for (char& c : bytes) c = "();{},=+-*/ab1\"\\\n.e?:!|&"[rng() % 25];
    if (round == 2) bytes[0] = char(0x81);  // looks scrambled
    QILparseString(bytes);
    std::istringstream s1(bytes);
    QILparseStream(s1);
    std::istringstream s2(bytes);
    QILsetVerbose(false);
    QILloadStream(s2);
    QILsetVerbose(true);
    std::istringstream s3(bytes);
    // The bound ends the reading even when the end of input is not reached within 1000 lists.
    for (int i = 0; i < 1000; ++i)
      if (QILreadList(&s3) == QILsymbolIntern("eof")) break;
  }
  // The interpreter must still work after all that input.
  EXPECT_EQ(run("1 + 1;"), "2");
}

// Each control form cuts what it walks out of reach (rplacd on its list or its own quoted code),
// collects, and allocates so that freed cells would be reused: the walk must go on over the cells
// it stands on, and the answer shows how far it got.
struct CutCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  const char* forms;  // list syntax
  const char* answer;
};

class QilCollectInsideControl : public QilTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(QilCollectInsideControl, WalkSurvivesItsListBeingCutAndCollected) {
  EXPECT_EQ(lisp(GetParam().forms), GetParam().answer);
  // A walk that stopped on an error fails here even if its answer happens to match.
  EXPECT_EQ(takeErr(), "");
}

// Where the cut falls decides the answer. The foreach body is cut off before its first form, yet
// the walk holds that body whole, so n is 1 + 2 + 3 = 6. The while body is cut after its first
// form: the first pass finishes over the old cells, the next two only advance i, and the result is
// (3 1). Replacing the test of a running while changes nothing, and i still reaches 3.
const CutCase kCutCases[] = {
    {"ForeachListCutAtHead",
     "(setq l (list (list 1 2) (list 3 4) (list 5 6))) (setq out nil)"
     "(foreach v l (rplacd l nil) (gc) (setq junk (list 7 8 9)) (setq out (cons v out))) out",
     "((1 2))"},
    {"ForeachListCutFurtherOn",
     "(setq l (list 1 2 3 4)) (setq out nil)"
     "(foreach v l (rplacd (cdr l) nil) (gc) (setq junk (list 9 9 9)) (setq out (cons v out))) out",
     "(2 1)"},
    {"ForeachBodyCutFromItsForm",
     "(setq n 0) (setq code (quote (foreach v (list 1 2 3) (rplacd (cdr (cdr code)) nil) (gc)"
     " (setq junk (list 7 7)) (setq n (add n v)))))"
     "(eval code) n",
     "6"},
    {"WhileBodyCutFromItsForm",
     "(setq i 0) (setq n 0) (setq code (quote (while (lessp i 3) (setq i (add i 1))"
     " (rplacd (cdr (cdr code)) nil) (gc) (setq junk (list 1 2 3)) (setq n (add n 1)))))"
     "(eval code) (list i n)",
     "(3 1)"},
    {"WhileTestReplaced",
     "(setq i 0) (setq code (quote (while (lessp i 3) (rplaca (cdr code) nil) (gc) (setq junk (list 4 5))"
     " (setq i (add i 1)))))"
     "(eval code) i",
     "3"},
    {"ProgBodyCutFromItsForm",
     "(setq code (quote (prog () (rplacd (cdr code) nil) (gc) (setq junk (list 1 2)) (return 7)))) (eval code)", "7"},
    {"DoBodyCutFromItsForm",
     "(setq n 0) (setq code (quote (do ((i 0 (add i 1))) ((eq i 3) n) (rplacd (cdr (cdr code)) nil) (gc)"
     " (setq junk (list 1)) (setq n (add n 1)))))"
     "(eval code)",
     "3"},
    {"CondClausesCut",
     "(setq code (quote (cond (nil 0) ((null (list (rplacd (cdr code) nil) (gc) (setq junk (list 5 6)))) 1) (t 2))))"
     "(eval code)",
     "2"},
    {"ElseFormsCut",
     "(setq code (quote (if nil 0 (rplacd (cdr (cdr code)) nil) (gc) (setq junk (list 1)) 5))) (eval code)", "5"},
    {"FunctionBodyCollects", "(defun f (x) (gc) (setq junk (list x x)) (list x 1)) (f (list 2 3))", "((2 3) 1)"},
};

INSTANTIATE_TEST_SUITE_P(QilGc, QilCollectInsideControl, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Texts built with concat are symbols: those nothing refers to are collected (a loop building
// texts stays bounded), those referred to or with a value or a function stay, and interning the
// name again finds the one that stayed.
TEST_F(QilTest, SymbolsNothingRefersToAreCollected) {
  run("i = 0; while (i < 20000) { s = concat(\"text\", i); i = i + 1; }");
  QILgcCollect();
  size_t after = QILliveObjects();
  run("i = 0; while (i < 20000) { s = concat(\"more\", i); i = i + 1; }");
  // Only the last text is still the value of s, so a second batch of 20000 may add no more than
  // the slack of 1000.
  QILgcCollect();
  EXPECT_LT(QILliveObjects(), after + 1000);
  run("keep = list(concat(\"ab\", \"c\")); gc();");
  // eq compares identity, so quote(abc) must find the very symbol the list kept through the
  // collection.
  EXPECT_EQ(run("eq(car(keep), quote(abc));"), "t");
  run("zz1 = 5; gc();");
  EXPECT_EQ(run("zz1;"), "5");
  run("g() { 7; } gc();");
  EXPECT_EQ(run("g();"), "7");
  EXPECT_EQ(run("s;"), "more19999");  // the last one is the value of s
}

}  // namespace
