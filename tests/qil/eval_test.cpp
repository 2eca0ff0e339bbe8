// Evaluation: results, the current error text and the error stream, per text.
#include "qil_test_support.h"
#include "support/param_names.h"

namespace {

// Errors go two ways, and a row checks both: car(5) sets the current error text and writes nothing
// to the stream, while noSuchFn(1) writes to the stream and sets no text.
struct EvalCase {
  const char* text;
  const char* result;     // printed value, "<none>" for no value
  const char* error;      // current error text afterwards ("" none)
  const char* stderrHas;  // a piece of the error stream ("" nothing written)
};

// Some rows pin down scope and early ends. outer(42) binds y and inner reads 42 from it, so a
// callee sees its caller's variables. Assigning a name that is no parameter, as g does with b,
// sets the global. The write protection of t does not cover a parameter called t. In stop, the nil
// statement ends the body and the call gives the value before it, 1; in ex, exit() ends the body
// and is the value. Both leave x at 1.
const EvalCase kEval[] = {
    // values and printing
    {"1;", "1", "", ""},
    {"2.5;", "2.500000", "", ""},
    {"\"abc\";", "\"abc\"", "", ""},
    {"x = 5; x;", "(5 5)", "", ""},
    {"quote(a);", "a", "", ""},
    {"cons(1, 2);", "(1 . 2)", "", ""},
    {"cons(1, list(2, 3));", "(1 2 3)", "", ""},
    {"list(list(1), 2.5, \"s\", quote(sym));", "((1) 2.500000 \"s\" sym)", "", ""},
    {"poport;", "%$stdout", "", ""},
    {"car(5);", "nil", "Argument 1 of car should be a cons", ""},
    {"car(nil);", "nil", "Argument 1 of car should be a cons", ""},
    {"list();", "nil", "Function list requires 1 arguments", ""},
    {"cons(1, 2, 3);", "nil", "Function cons expect max 2 arguments.", ""},
    {"t(1, 2, 3);", "t", "", ""},
    {"unknownVar;", "nil", "Error: symbol unknownVar unbound\n", ""},
    {"noSuchFn(1);", "nil", "", "ERROR: noSuchFn is not a function/binary\n"},
    {"eval(list(1, 2));", "nil", "", "ERROR: First argument of a list should be a symbol instead of a fixnum\n"},
    {"eval(poport);", "nil", "", "ERROR: Don't know how to evaluate port\n"},
    {"nil = 3;", "nil", "Global symbol nil is write protected, cannot be changed\n", ""},
    {"t = 3;", "nil", "Global symbol t is write protected, cannot be changed\n", ""},
    {"f(t) { t = 5; t; } f(1);", "(t 5)", "Function f defined\n", ""},
    {"g(a) { b = a; } g(7); b;", "(t 7 7)", "Function g defined\n", ""},
    {"two(a, b) { a; } two(1);", "(t nil)", "Function two requires 2 arguments", ""},
    {"two(a, b) { a; } two(1, 2, 3);", "(t nil)", "Function two expects max 2 arguments only", ""},
    {"stop(a) { x = 1; nil; x = 2; } x = 0; stop(1); x;", "(t 0 1 1)", "Function stop defined\n", ""},
    {"ex(a) { x = 1; exit(); x = 2; } x = 0; ex(1); x;", "(t 0 exit 1)", "Function ex defined\n", ""},
    {"inner(a) { y; } outer(y) { inner(1); } outer(42);", "(t t 42)", "Function outer defined\n", ""},
    {"myBindName();", "\"myBindName\"", "", ""},
    {"x = 1; protectvar(quote(x)); x = 2; x;", "(1 t nil 1)", "Global symbol x is write protected, cannot be changed\n",
     ""},
    {"rem(5, 2);", "nil", "", "ERROR: rem is not a function/binary\n"},
    {"evalstring(\"1 +\");", "nil", "QIL: Parsing error in line 1: syntax error.", ""},
    {"evalstring(\"y = 9;\"); y;", "(t 9)", "", ""},
};

class EvalTable : public QilTest, public ::testing::WithParamInterface<EvalCase> {};

// The error text is read straight after the run, before anything else can replace it.
TEST_P(EvalTable, Text) {
  const EvalCase& c = GetParam();
  EXPECT_EQ(run(c.text), c.result) << c.text;
  EXPECT_EQ(error(), c.error) << c.text;
  std::string e = takeErr();
  // An empty piece would be found in any output, so rows that expect silence need the exact
  // comparison instead.
  if (*c.stderrHas)
    EXPECT_NE(e.find(c.stderrHas), std::string::npos) << c.text << " wrote: " << e;
  else
    EXPECT_EQ(e, "") << c.text;
}

INSTANTIATE_TEST_SUITE_P(Qil, EvalTable, ::testing::ValuesIn(kEval), sondrx::test::ByField<&EvalCase::text>{});

// A text that does not parse has no value at all, which is different from one whose value is nil;
// an empty text has none either.
TEST_F(QilTest, SyntaxErrorGivesNoValue) {
  EXPECT_EQ(run("a b;"), "<none>");
  EXPECT_EQ(error(), "QIL: Parsing error in line 1: syntax error.");
  EXPECT_EQ(run(""), "<none>");
}

TEST_F(QilTest, LongTextRunsWhole) {
  // The start is 6 characters and each step adds 11, so the loop stops at exactly 5000 characters
  // with 454 additions.
  std::string text = "x = 0;";
  while (text.size() < 5000) text += " x = x + 1;";
  int n = 0;
  // Counting the additions in the text gives the value x must reach; a text cut short would end
  // with a smaller x.
  for (size_t p = 0; (p = text.find("x + 1", p)) != std::string::npos; ++p) ++n;
  run(text);
  EXPECT_EQ(run("x;"), std::to_string(n));
}

TEST_F(QilTest, LogHoldsOutermostTextAndResult) {
  // The inner text z = 4; must not get a log entry of its own: just the outer call and its value t
  // appear.
  run("evalstring(\"z = 4;\");");
  EXPECT_EQ(log.str(), "evalstring(\"z = 4;\");\nt\n");
  log.str("");
  run("a b;");
  EXPECT_EQ(log.str(), "a b;\n");  // no result line
}

// A native function receives its evaluated arguments as one list, so QILcar(a) is the first.
// Registering the same name again takes over at once: twice(4) goes from 8 to -1.
TEST_F(QilTest, RegistrationReplacesEarlierFunction) {
  QILdefBuiltin(
      "twice", [](QILobject* a) -> QILobject* { return QILmakeFixnum(2 * QILintValue(QILcar(a))); }, "i", 1, 1, 1);
  EXPECT_EQ(run("twice(4);"), "8");
  QILdefBuiltin(
      "twice", [](QILobject*) -> QILobject* { return QILmakeFixnum(-1); }, "i", 1, 1, 1);
  EXPECT_EQ(run("twice(4);"), "-1");
  EXPECT_TRUE(QILisBuiltinName("twice"));
  // A function defined by a script does not count as a builtin name.
  run("mine(a) { a; }");
  EXPECT_FALSE(QILisBuiltinName("mine"));
  // The replacement must also outlive a garbage collection.
  QILgcCollect();
  EXPECT_EQ(run("twice(4);"), "-1");
}

TEST_F(QilTest, UnboundedBuiltinTakesMoreThan1024Arguments) {
  std::string text = "length(list(";
  // The comma goes before each element but the first, which gives 3000 arguments to one call of
  // list.
  for (int i = 0; i < 3000; ++i) text += (i ? ",1" : "1");
  text += "));";
  EXPECT_EQ(run(text), "3000");
}

// Surplus arguments are dropped without a message here, whereas cons(1, 2, 3) in the table above
// is an error.
TEST_F(QilTest, MaxZeroBuiltinIgnoresArguments) {
  EXPECT_EQ(run("currentHost(1, 2);"), "\"VOVIVEZA\"");
  EXPECT_EQ(error(), "");
}

TEST_F(QilTest, ArgumentCheckStopsAtFirstFailure) {
  // Arguments are evaluated and checked one by one: quote(a) fails as the first, so x = 1 is not
  // evaluated and x is still 0.
  EXPECT_EQ(run("x = 0; nth(quote(a), x = 1); x;"), "(0 nil 0)");
  EXPECT_EQ(error(), "Argument 1 of nth should be a fixnum");
}

TEST_F(QilTest, RunawayRecursionIsRefused) {
  // The value is nil and not (t nil): the failure abandons the whole text, including the value of
  // the definition before it.
  EXPECT_EQ(run("r(a) { r(a); } r(1);"), "nil");
  EXPECT_NE(error().find("nested too deeply"), std::string::npos);
  // the interpreter is intact afterwards
  EXPECT_EQ(run("1 + 1;"), "2");
  // An empty listing of local variables shows that the scopes of all the abandoned calls were
  // removed.
  EXPECT_EQ(run("printvartable(local);"), "t");
  EXPECT_EQ(takeOut(), "");
}

TEST_F(QilTest, DeepButBoundedRecursionWorks) {
  // The body may use == ahead of its registration below, since it is not evaluated before down is
  // called. down(300) then nests 301 calls, which must stay within the depth limit.
  EXPECT_EQ(run("down(n) { if (n == 0) 0; else down(n - 1); }"), "t");
  QILdefBuiltin(
      "==", [](QILobject* a) -> QILobject* { return QILmakeBool(QILequal(QILcar(a), QILarg(a, 1))); }, "gg", 2, 2, 1);
  EXPECT_EQ(run("down(300);"), "0");
}

TEST_F(QilTest, TraceEchoesAssignmentsAndCalls) {
  run("trace(quote(v)); v = 3;");
  EXPECT_EQ(takeOut(), "Varible v has been set to 3\n");
  // The function trace shows the call with its evaluated argument on entry and the name with its
  // result on exit.
  run("untrace(quote(v)); sq(a) { a * a; } trace(quote(sq)); sq(3);");
  std::string o = takeOut();
  EXPECT_NE(o.find("TRACE: <ENTER> (sq 3)\n"), std::string::npos) << o;
  EXPECT_NE(o.find("TRACE: <EXIT> sq 9\n"), std::string::npos) << o;
}

TEST_F(QilTest, DebuggerEndsCleanlyAtEndOfInput) {
  // The input holds one blank line and then ends, so the debugger runs out of answers during the
  // text. It must then switch itself off and leave the values as they are, 3 and 3.
  in.str("\n");
  EXPECT_EQ(run("setQILdebugmode(t); x = 1 + 2; y = x;"), "(t 3 3)");
  std::string o = takeOut();
  EXPECT_NE(o.find("DEBUG: "), std::string::npos);
  // no answer left: later evaluations do not ask again
  EXPECT_EQ(run("z = 1;"), "1");
  EXPECT_EQ(takeOut(), "");
}

TEST_F(QilTest, DebuggerAnswers) {
  // The answer s prints the call stack and e switches debugging off. The mode is turned on inside
  // f so that the stack has a call to show.
  in.str("s\ne\n");
  EXPECT_EQ(run("f(a) { setQILdebugmode(t); a + 1; } f(1);"), "(t 2)");
  std::string o = takeOut();
  EXPECT_NE(o.find("(f (1))\n"), std::string::npos) << o;
  EXPECT_NE(o.find("DEBUG: Resetting debug to false and cont....\n"), std::string::npos) << o;
}

TEST_F(QilTest, VerboseOffSilencesTexts) {
  run("QILverbose(nil);");
  run("print(1);");
  EXPECT_EQ(takeOut(), "");
  run("QILverbose(t);");
  run("print(1, \"a\", quote(b));");
  // print puts nothing between its arguments; strings keep their quotes and symbols have none.
  EXPECT_EQ(takeOut(), "1\"a\"b");
}

}  // namespace

namespace {

// A C++ exception thrown by a native function must not escape from the run: its what() text
// becomes the error text and the text's value is nil. Here it is thrown two calls deep, so the
// scope of f has to be unwound as well.
TEST_F(QilTest, FailingOutsideBuiltinIsContained) {
  QILdefBuiltin(
      "boom", [](QILobject*) -> QILobject* { throw std::runtime_error("boom failed"); }, "", 0, 0, 0);
  EXPECT_EQ(run("x = 1; f(a) { boom(); } f(1); x = 2;"), "nil");
  EXPECT_EQ(error(), "boom failed");
  EXPECT_EQ(run("x;"), "1");                     // the whole text was abandoned
  EXPECT_EQ(run("printvartable(local);"), "t");  // no scope left behind
  EXPECT_EQ(takeOut(), "");
}

}  // namespace

namespace {

// Runaway recursion through every kind of frame is refused before the native stack runs out.
TEST_F(QilTest, RunawayRecursionThroughEveryForm) {
  // The recursion passes in turn through if, while, evalstring, eval, a sort predicate and the
  // evaluation of an argument.
  const char* scripts[] = {
      "r(a) { if (a) r(a); else 0; } r(1);",
      "r(a) { while (a) { r(a); } } r(1);",
      "r(a) { evalstring(\"r(1);\"); } r(1);",
      "r(a) { eval(list(quote(r), a)); } r(1);",
      "r(a) { sort(list(2, 1), quote(r2)); } r2(a, b) { r(1); } r(1);",
      "r(a) { cons(list(r(a)), 1); } r(1);",
  };
  for (const char* s : scripts) {
    // Without this, the message left by the previous script could satisfy the check for the next
    // one.
    QILclearError();
    run(s);
    EXPECT_NE(error().find("nested too deeply"), std::string::npos) << s << ": " << error();
    EXPECT_EQ(run("1 + 1;"), "2");
  }
  takeErr();
}

// The same check for forms written as lists: prog, cond, foreach and do.
TEST_F(QilTest, RunawayRecursionInListSyntax) {
  QILsetConsole(&in, nullptr);
  lisp("(defun r (a) (prog () (r a))) (r 1)");
  EXPECT_NE(error().find("nested too deeply"), std::string::npos) << error();
  lisp("(defun r (a) (cond (t (r a)))) (r 1)");
  EXPECT_NE(error().find("nested too deeply"), std::string::npos) << error();
  lisp("(defun r (a) (foreach e (list 1) (r a))) (r 1)");
  EXPECT_NE(error().find("nested too deeply"), std::string::npos) << error();
  // i has no step form and stays 0, so the end test cannot stop the loop before its body recurses.
  lisp("(defun r (a) (do ((i 0)) ((equal i 1) 0) (r a))) (r 1)");
  EXPECT_NE(error().find("nested too deeply"), std::string::npos) << error();
  takeErr();
}

}  // namespace

namespace {

TEST_F(QilTest, PrintedForms) {
  // A function prints as its parameter list followed directly by its body, with a + 1 held as the
  // list (+ a 1).
  EXPECT_EQ(run("f(a) { a + 1; } getd(quote(f));"), "(t (a)((+ a 1)))");
  EXPECT_EQ(run("getd(quote(car));"), "binary");
  EXPECT_EQ(run("cons(1, cons(2, 3.5));"), "(1 2 . 3.500000)");
  // Large numbers print without an exponent. The exact digits need double precision; a float would
  // come out as 100000002004087734272.
  EXPECT_EQ(run("1.0e20;"), "100000000000000000000.000000");
  EXPECT_EQ(run("diff(0, 0.5);"), "-0.500000");
  // A quote inside a string is printed as it is, without an escape.
  EXPECT_EQ(QILprintString(QILmakeString("a\"b")), "\"a\"b\"");
  run("println(quote(sym), 1, \"s\");");
  EXPECT_EQ(takeOut(), "sym1\"s\"\n");
}

TEST_F(QilTest, NativeVariableAccess) {
  QILsetVarString("vs", "text");
  QILsetVarSymbol("vy", "name");
  QILsetVarFixnum("vi", 12);
  QILsetVarFlonum("vf", 0.5f);
  EXPECT_EQ(run("list(vs, vy, vi, vf);"), "(\"text\" name 12 0.500000)");
  {
    // The binding hides the global vi, and an assignment made while it is in force changes the
    // binding: vi reads 99, then 100. When the scope object is destroyed at the end of the block,
    // the global 12 is back.
    QILscope scope;
    scope.bind(QILsymbolIntern("vi"), QILmakeFixnum(99));
    EXPECT_EQ(run("vi;"), "99");
    EXPECT_EQ(run("vi = 100; vi;"), "(100 100)");
  }
  EXPECT_EQ(run("vi;"), "12");
  // A symbol without a value gives a null pointer here, not nil, so callers have to test for it.
  EXPECT_EQ(QILlookupVar(QILsymbolIntern("never")), nullptr);
  // Native assignment obeys the same write protection as scripts and answers nil when refused.
  EXPECT_EQ(QILprintString(QILsetVar("nil", QILmakeFixnum(1))), "nil");
  EXPECT_EQ(error(), "Global symbol nil is write protected, cannot be changed\n");
}

TEST_F(QilTest, ErrorTextIsPlainAndUnlimited) {
  // The message must be taken as plain text and not as a format, so the percent signs come back
  // unchanged.
  QILsetError("100% %s %n");
  EXPECT_EQ(error(), "100% %s %n");
  std::string name(3000, 'q');
  run(name + ";");
  EXPECT_EQ(error(), "Error: symbol " + name + " unbound\n");
  QILclearError();
  // After clearing, the error text is a null pointer rather than an empty string.
  EXPECT_EQ(QILerrorText(), nullptr);
}

TEST_F(QilTest, PrintstrtableListsInternedStrings) {
  QILsetConsole(&in, &out);
  lisp("(get_pname (quote first))");
  run("substring(\"second\", 1);");
  // Drops the output so far, so that what is read next comes from printstrtable alone.
  takeOut();
  run("printstrtable();");
  std::string o = takeOut();
  EXPECT_NE(o.find("\"first\"\n"), std::string::npos) << o;
  EXPECT_NE(o.find("\"second\"\n"), std::string::npos) << o;
}

}  // namespace

namespace {

// A failure inside a loaded script ends only its own top-level statement.
struct LoadCase {
  const char* script;
  const char* out;     // what the script printed
  const char* errHas;  // a line of the error stream
};

// The failures are a native exception at top level and inside a function, runaway recursion, and
// std::bad_alloc, which is reported as "Out of memory !!". Where a statement follows, its output
// proves that the script went on, unlike a text given to run, which is abandoned whole.
const LoadCase kLoad[] = {
    {"println(1);\nboom();\nprintln(2);\n", "1\n2\n", "ERROR: boom failed\n"},
    {"println(1);\nf(a){boom();}\nf(1);\nprintln(2);\n", "1\n2\n", "ERROR: boom failed\n"},
    {"r(a){r(a);}\nr(1);\nprintln(\"after\");\n", "\"after\"\n", "ERROR: evaluation nested too deeply\n"},
    {"hog();\nprintln(3);\n", "3\n", "ERROR: Out of memory !!\n"},
    {"boom();\n", "", "ERROR: boom failed\n"},
};

class LoadTable : public QilTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTable, ScriptGoesOnAfterAFailure) {
  const LoadCase& c = GetParam();
  QILdefBuiltin(
      "boom", [](QILobject*) -> QILobject* { throw std::runtime_error("boom failed"); }, "", 0, 0, 0);
  // Throwing std::bad_alloc directly tests the out-of-memory path without using up any memory.
  QILdefBuiltin(
      "hog", [](QILobject*) -> QILobject* { throw std::bad_alloc(); }, "", 0, 0, 0);
  std::istringstream script(c.script);
  QILloadStream(script);
  EXPECT_EQ(takeOut(), c.out) << c.script;
  EXPECT_NE(takeErr().find(c.errHas), std::string::npos) << c.script;
  // nothing left behind
  EXPECT_EQ(run("printvartable(local);"), "t");
  EXPECT_EQ(run("1 + 1;"), "2");
}

INSTANTIATE_TEST_SUITE_P(Qil, LoadTable, ::testing::ValuesIn(kLoad), sondrx::test::ByField<&LoadCase::script>{});

// A budget ends what would never end: loops stop at the evaluation cap, growth at the value cap,
// each with its message, and the interpreter works on once the cap is lifted.
TEST_F(QilTest, BudgetEndsEndlessLoopsAndGrowth) {
  // The first number caps evaluations and the second caps values; 0 means no cap. Setting one at a
  // time shows which of them ended the loop.
  QILsetBudget(5000, 0);
  EXPECT_EQ(run("i = 0; while (1) i = i + 1;"), "nil");
  EXPECT_EQ(error(), "Error: evaluation budget spent");
  EXPECT_NE(takeErr().find("ERROR: evaluation budget spent"), std::string::npos);
  // The evaluation cap is lifted here, so the growing list must be stopped by the cap of 2000
  // values.
  QILsetBudget(0, 2000);
  EXPECT_EQ(run("l = nil; while (1) l = cons(1, l);"), "nil");
  EXPECT_EQ(error(), "Out of memory !!");
  takeErr();
  QILsetBudget(0, 0);
  EXPECT_EQ(run("1 + 1;"), "2");
}

}  // namespace
