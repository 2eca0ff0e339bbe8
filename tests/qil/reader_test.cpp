// The list syntax of the interactive top level.
#include "qil_test_support.h"

namespace {

TEST_F(QilTest, ListReaderForms) {
  QILsetConsole(&in, nullptr);  // no prompts in the captured output
  // A prefix sets the base: 0x1f is 31, 010 is octal and gives 8, and 0b101 gives 5. Unlike the
  // statement parser, this reader turns \t inside a string into a real tab.
  struct {
    const char* text;
    const char* printed;
  } cases[] = {
      {"'(a . b)", "(quote (a . b))"},
      {"0x1f", "31"},
      {"010", "8"},
      {"0b101", "5"},
      {"1.5", "1.500000"},
      {"-7", "-7"},
      {".5", "0.500000"},
      {"-.5", "-.5"},  // a minus sign before a full stop makes a symbol
      {"()", "nil"},
      {"(1 (2 3) \"s\\tx\")", "(1 (2 3) \"s\tx\")"},
      {"; comment\n sym", "sym"},
      {"(a b . c)", "(a b . c)"},
  };
  for (auto& c : cases) {
    std::istringstream src(c.text);
    EXPECT_EQ(QILprintString(QILreadList(&src)), c.printed) << c.text;
  }
  // A token that starts like a number but is not one becomes nil with an error text, not a symbol.
  std::istringstream bad("12abc");
  EXPECT_EQ(QILprintString(QILreadList(&bad)), "nil");
  EXPECT_EQ(error(), "Error in data format: 12abc");
}

TEST_F(QilTest, ListReaderErrorsGoToErrorStream) {
  QILsetConsole(&in, nullptr);
  std::istringstream a(")");
  EXPECT_EQ(QILprintString(QILreadList(&a)), "nil");
  EXPECT_NE(takeErr().find("Too many )'s\n"), std::string::npos);
  std::istringstream b("(1 2");
  EXPECT_EQ(QILprintString(QILreadList(&b)), "nil");
  EXPECT_NE(takeErr().find("list does not closed with )"), std::string::npos);
  // an unclosed string: the line read, a newline and the message
  struct {
    const char* text;
    // An unclosed string on its own gives eof, but inside a list the list is what fails, and the
    // result is nil.
    const char* form;
    const char* err;
  } open[] = {
      {"\"open", "eof", "\"open\nUnexpected end of file\n"},
      {"\"first\nsecond", "eof", "second\nUnexpected end of file\n"},
      {"(a \"in a list\n", "nil",
       "(a \"in a list\n\nUnexpected end of file with unballenced parenthesis\n"
       "xxxxxxxx---> list does not closed with )\n"},
  };
  for (const auto& o : open) {
    std::istringstream c(o.text);
    EXPECT_EQ(QILprintString(QILreadList(&c)), o.form) << o.text;
    // takeErr also empties the capture, so each case sees only its own messages.
    EXPECT_EQ(takeErr(), o.err) << o.text;
  }
  std::string deep(100000, '(');
  std::istringstream d(deep);
  QILreadList(&d);  // refused, not a stack overflow
  EXPECT_NE(takeErr().find("nested too deeply"), std::string::npos);
}

TEST_F(QilTest, FunctionBookkeepingVariables) {
  QILsetConsole(&in, nullptr);
  EXPECT_EQ(lisp("(defun who (a) ___function) (who 1)"), "who");
  // The list holds evaluated arguments: (add 1 1) appears as 2.
  EXPECT_EQ(lisp("(defun args (a b) ___argList) (args 1 (add 1 1))"), "(1 2)");
  QILclearError();
  // A value that is not a symbol gives nil without raising an error, which is why the error is
  // cleared just before.
  EXPECT_EQ(lisp("(get_pname 5)"), "nil");
  EXPECT_EQ(error(), "");
  EXPECT_EQ(lisp("(get_pname (quote abc))"), "\"abc\"");
}

TEST_F(QilTest, ToplevelReadsConsoleUntilEnd) {
  in.str("(setq a 5)\n(add a 1)\n");
  // toplevel is called natively here: a text being evaluated has no input stream
  QILsetConsole(&in, &out);
  // lisp reads this form from a stream of its own, so the two forms in the console input are left
  // for toplevel to read.
  EXPECT_EQ(lisp("(toplevel)"), "t");
  std::string o = takeOut();
  EXPECT_NE(o.find("5\n"), std::string::npos) << o;
  EXPECT_NE(o.find("6\n"), std::string::npos) << o;
  EXPECT_NE(o.find("-> "), std::string::npos) << o;
  EXPECT_EQ(run("toplevel();"), "t");  // from a text: stops at once
}

TEST_F(QilTest, ToplevelStopsOnExit) {
  in.str("(exit)\n(setq never 1)\n");
  EXPECT_EQ(lisp("(toplevel)"), "t");
  // The setq after (exit) must not run; a variable that was never set evaluates to nil.
  EXPECT_EQ(run("never;"), "nil");
}

}  // namespace

namespace {

TEST_F(QilTest, RestOfLineStaysWithItsStream) {
  QILsetConsole(&in, nullptr);
  std::istringstream a("first (second)\n");
  std::istringstream b("third\n");
  // Reading first leaves (second) waiting on the same line. If that rest were kept in one place
  // for all streams, the next read, from b, would return it instead of third.
  EXPECT_EQ(QILprintString(QILreadList(&a)), "first");
  EXPECT_EQ(QILprintString(QILreadList(&b)), "third");
  EXPECT_EQ(QILprintString(QILreadList(&b)), "eof");
}

}  // namespace
