// Macros: definition rules, what the journal runs, macro files written and read back, and
// macro files that are damaged or hostile.
#include "exprui/macros.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "exprui/model.h"
#include "support.h"
#include "support/param_names.h"

namespace {

using exprui_test::DemoDesign;

class Macros : public DemoDesign {
 protected:
  // The model is reached through a global accessor and outlives the test. DemoDesign::TearDown
  // clears it, so macros defined here do not reach the next test.
  ExprUIModel& m = exprUIModel();
  ExprMacroTable& table() { return m.macros(); }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  // Binary mode and the string's own length let carriage returns and zero bytes reach the file
  // exactly as the case gives them.
  void write(const std::string& name, const std::string& text) {
    std::ofstream out(path(name), std::ios::binary);
    out << text;
  }
  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// Follows one macro through adding, a refused second definition, editing and a body of several
// statements. A macro has two sides that must agree: the function the interpreter calls and the
// record in the table.
TEST_F(Macros, DefiningMakesTheFunctionAndItsTemplateRow) {
  ASSERT_TRUE(m.addMacro("sq(x)", "x*x", "square"));
  EXPECT_EQ(QILintValue(eval("sq(7);")), 49);
  ASSERT_EQ(table().templates(), std::vector<std::string>{"sq( )"});
  // The clash is found by name alone: the head sq(y) differs from sq(x), yet it is refused and the
  // first record stays.
  EXPECT_FALSE(m.addMacro("sq(y)", "y", ""));
  EXPECT_EQ(messages(), std::vector<std::string>{"Macro already defined"});
  EXPECT_EQ(table().size(), 1);
  // Edit keeps the row and replaces the function.
  ASSERT_TRUE(m.editMacro("sq(x)", "x*x*x", "cube"));
  // With the new body 2*2*2 gives 8; the old one would still give 4.
  EXPECT_EQ(QILintValue(eval("sq(2);")), 8);
  EXPECT_EQ(table().records()[0].notes, "cube");
  EXPECT_FALSE(m.editMacro("nope(x)", "x", ""));
  EXPECT_EQ(messages(), std::vector<std::string>{"Macro not defined"});
  // A body of several lines, the last ending in a comment.
  ASSERT_TRUE(m.addMacro("halfsq(x)", "h = x / 2;\nh * h  // a quarter of the square", ""));
  // Here h = 6 / 2 = 3 and the last line gives 3 * 3 = 9. Text added behind the body on the same
  // line would vanish into its trailing comment, so the definition has to end that line first.
  EXPECT_EQ(QILintValue(eval("halfsq(6);")), 9);
}

struct DefineCase {
  std::string name;
  const char* head;
  const char* body;
  const char* message;
};

class MacroRefused : public Macros, public ::testing::WithParamInterface<DefineCase> {};

// The variable ran is a tripwire. The cases headIsCode and bodyBreaksOut carry "ran = 1" in the
// head or body, so a definition pasted unchecked into interpreter code would set it.
TEST_P(MacroRefused, ChangesNothingAndSaysWhy) {
  eval("ran = 0;");
  EXPECT_FALSE(m.addMacro(GetParam().head, GetParam().body, "n"));
  // messages() also empties the queue, so it is called once and the copy is used for both checks.
  auto got = messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].starts_with(GetParam().message)) << got[0];
  EXPECT_EQ(table().size(), 0);
  EXPECT_EQ(QILintValue(eval("ran;")), 0);  // no part of the definition ran
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MacroRefused,
    ::testing::Values(DefineCase{"emptyHead", "", "x", "Macro head is empty"},
                      DefineCase{"emptyBody", "f(x)", "", "Macro body is empty"},
                      DefineCase{"blankInHead", "sq(x, y)", "x", "Syntax error in macro head"},
                      DefineCase{"noArgument", "sq()", "1", "Syntax error in macro head"},
                      DefineCase{"afterHead", "sq(x)z", "x", "Syntax error in macro head"},
                      DefineCase{"headIsCode", "f(x);ran=1;g(y)", "x", "Syntax error in macro head"},
                      DefineCase{"builtIn", "sin(x)", "x", "Macro name already used internally."},
                      DefineCase{"bodyBreaksOut", "f(x)", "x ; } ran = 1; g(y) { y", "Syntax error in macro body"},
                      DefineCase{"bodyDoesNotParse", "f(x)", "x +* (", "Syntax error in macro body"}),
    sondrx::test::ByName{});

TEST_F(Macros, DeleteTakesTheRowAndRecomputesExpressions) {
  openDemo();
  ASSERT_TRUE(m.addMacro("sq(x)", "x*x", ""));
  ASSERT_TRUE(m.addMacro("twice(x)", "x+x", ""));
  // Deletion takes the bare name, not the head with its arguments.
  ASSERT_TRUE(m.deleteMacro("sq"));
  EXPECT_EQ(table().templates(), std::vector<std::string>{"twice( )"});
  EXPECT_FALSE(m.deleteMacro("sq"));
  // One message for the whole test: the deletion that worked queued none, the repeated one queued
  // its refusal.
  EXPECT_EQ(messages().size(), 1u);
}

// Loading has two steps: readMacroFile only collects the records, and defineCollected turns them
// into functions. The note holds a quote, a backslash and a line break, the characters that need
// escaping to keep one record on one line.
TEST_F(Macros, FileRoundTripKeepsEveryCharacter) {
  ASSERT_TRUE(m.addMacro("sq(x)", "x*x", "with \"quotes\", a \\ and\na new line"));
  ASSERT_TRUE(m.addMacro("add3(a,b,c)", "a+b+c", ""));
  ASSERT_TRUE(m.saveMacroFile(path("m.mac")));
  EXPECT_EQ(read(path("m.mac")),
            "exprLoadMacro(\"sq(x)\", \"x*x\", \"with \\\"quotes\\\", a \\\\ and\\na new line\");\n"
            "exprLoadMacro(\"add3(a,b,c)\", \"a+b+c\", \"\");\n");
  // Without clearing, both names would come back as duplicates and the old definitions would
  // satisfy the checks below.
  m.clearAll();
  ASSERT_TRUE(m.readMacroFile(path("m.mac")));
  EXPECT_TRUE(m.duplicates().empty());
  m.defineCollected({});
  ASSERT_EQ(table().size(), 2);
  EXPECT_EQ(table().records()[0].notes, "with \"quotes\", a \\ and\na new line");
  EXPECT_EQ(QILintValue(eval("add3(1, 2, 3);")), 6);
  EXPECT_TRUE(messages().empty());
}

TEST_F(Macros, SaveThatCannotWriteSaysSoAndKeepsTheOldFile) {
  write("m.mac", "old");
  ASSERT_TRUE(m.addMacro("sq(x)", "x*x", ""));
  // The folder "missing" does not exist, and saving fails rather than creating it.
  EXPECT_FALSE(m.saveMacroFile(path("missing/m.mac")));
  EXPECT_EQ(messages(), std::vector<std::string>{"Error creating macro file."});
  EXPECT_FALSE(m.saveMacroFile(path("")));  // the folder itself
  EXPECT_EQ(messages().size(), 1u);
  EXPECT_EQ(read(path("m.mac")), "old");
}

// The argument of defineCollected lists the duplicates to replace. A duplicate left out keeps its
// old definition, while new names are defined in either case.
TEST_F(Macros, LoadingADuplicateAsksAndKeepsTheOldOneUnlessChosen) {
  ASSERT_TRUE(m.addMacro("sq(x)", "x*x", "old"));
  write("m.mac", "exprLoadMacro(\"sq(x)\", \"x+1\", \"new\");\nexprLoadMacro(\"cube(x)\", \"x*x*x\", \"\");\n");
  ASSERT_TRUE(m.readMacroFile(path("m.mac")));
  EXPECT_EQ(m.duplicates(), std::vector<std::string>{"sq"});
  m.defineCollected({});
  ASSERT_EQ(table().size(), 2);
  EXPECT_EQ(table().records()[0].notes, "old");
  // The old x*x gives 9; the x+1 from the file would give 4.
  EXPECT_EQ(QILintValue(eval("sq(3);")), 9);
  EXPECT_EQ(QILintValue(eval("cube(2);")), 8);

  ASSERT_TRUE(m.readMacroFile(path("m.mac")));
  // cube is a duplicate this time because the first pass defined it.
  EXPECT_EQ(m.duplicates(), (std::vector<std::string>{"sq", "cube"}));
  m.defineCollected({"sq"});
  ASSERT_EQ(table().size(), 2);
  // Replacing moves the macro behind the others: the rows go from sq, cube to cube, sq, so the new
  // sq is at index 1.
  EXPECT_EQ(table().records()[1].notes, "new");  // deleted, then defined at the end
  EXPECT_EQ(QILintValue(eval("sq(3);")), 4);
  EXPECT_TRUE(messages().empty());
}

struct FileCase {
  std::string name;
  // A std::string rather than a char pointer, because the binary case contains zero bytes that
  // would end a C string early.
  std::string text;
  int loaded;           // records taken
  const char* message;  // the start of the one message queued ("" none)
};

class MacroFiles : public Macros, public ::testing::WithParamInterface<FileCase> {};

// Each file is read, its collected records are defined, and only then is ran checked, so code that
// slipped through either step would show.
TEST_P(MacroFiles, OpenAsFarAsSoundAndRunNothing) {
  eval("ran = 0;");
  write("m.mac", GetParam().text);
  const bool read = m.readMacroFile(path("m.mac"));
  // Reading succeeds when at least one record was taken. The empty file is the exception: it has
  // no records but counts as read, without a message.
  EXPECT_EQ(read, GetParam().loaded > 0 || GetParam().text.empty());
  EXPECT_EQ(static_cast<int>(m.collected().size()), GetParam().loaded);
  auto got = messages();
  if (*GetParam().message) {
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].starts_with(GetParam().message)) << got[0];
  } else {
    // got[0] is evaluated only when the check fails, and then the vector has an element.
    EXPECT_TRUE(got.empty()) << got[0];
  }
  m.defineCollected({});
  EXPECT_EQ(QILintValue(eval("ran;")), 0);
  for (const ExprMacro& r : m.collected()) EXPECT_TRUE(r.name == "sq" || r.name == "cube") << r.name;
}

const std::string kLine1 = "exprLoadMacro(\"sq(x)\", \"x*x\", \"n\");\n";
// The case cutInsideAString keeps the first 20 characters, which end right after "cube(" inside
// the first string, so only the record of kLine1 survives.
const std::string kLine2 = "exprLoadMacro(\"cube(x)\", \"x*x*x\", \"n\");\n";

// A bad line costs only itself: statementBetween still yields the records before and after it. The
// message starts with "Macro file" when some records were taken and with "The file" when none
// were.
INSTANTIATE_TEST_SUITE_P(
    Cases, MacroFiles,
    ::testing::Values(
        FileCase{"twoLines", kLine1 + kLine2, 2, ""},
        FileCase{"crlfAndBlankLines", "\r\n" + kLine1 + "\r\n// c\n", 1, ""},
        FileCase{"noFinalNewline", kLine1 + kLine2.substr(0, kLine2.size() - 1), 2, ""},
        FileCase{"cutInsideAString", kLine1 + kLine2.substr(0, 20), 1, "Macro file"},
        FileCase{"statementBetween", kLine1 + "ran = 1;\n" + kLine2, 2, "Macro file"},
        FileCase{"callWithCodeArgument", "exprLoadMacro(\"sq(x)\", concat(ran = 1), \"n\");\n", 0, "The file"},
        FileCase{"secondCallOnALine", "exprLoadMacro(\"sq(x)\", \"x\", \"n\"); ran = 1;\n", 0, "The file"},
        FileCase{"binary",
                 std::string("\x7f"
                             "ELF\x02\x01\x00\x00",
                             8) +
                     kLine1,
                 0, "The file"},
        FileCase{"empty", "", 0, ""},
        FileCase{"wrongArgumentCount", "exprLoadMacro(\"sq(x)\", \"x\");\n", 0, "The file"}),
    sondrx::test::ByName{});

TEST_F(Macros, MissingOrSpecialFilesAreRefused) {
  EXPECT_FALSE(m.readMacroFile(path("none.mac")));
  EXPECT_EQ(messages(), std::vector<std::string>{"Error opening macro file."});
  // Opening a FIFO for reading normally waits for a writer. None exists here, so a plain open
  // would hang the test instead of failing.
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(m.readMacroFile(path("fifo")));  // never blocks
  EXPECT_EQ(messages(), std::vector<std::string>{"Error opening macro file."});
  EXPECT_FALSE(m.readMacroFile(dir.string()));
  EXPECT_EQ(messages().size(), 1u);
}

TEST_F(Macros, HugeFilesAreRefusedBeforeTheyAreRead) {
  {
    // The inner scope closes the stream, so the file has its full size before it is read.
    std::ofstream out(path("huge.mac"), std::ios::binary);
    // Seeking past the end and writing one byte makes a file of kExprMacroFileLimit + 2 bytes
    // without writing the bytes between.
    out.seekp(static_cast<std::streamoff>(kExprMacroFileLimit) + 1);
    out.put('\n');
  }
  EXPECT_FALSE(m.readMacroFile(path("huge.mac")));
  auto got = messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].find("too large"), std::string::npos);
}

TEST_F(Macros, ALineOfMacroFileSyntaxOutsideAFileDefines) {
  // The q delimiter is needed because the text contains a parenthesis followed by a quote, which
  // would end a plain raw string. Evaluated directly, the call defines at once instead of
  // collecting.
  EXPECT_EQ(eval(R"q(exprLoadMacro("sq(x)", "x*x", "n");)q"), QILt());
  EXPECT_EQ(table().size(), 1);
  EXPECT_TRUE(QILisNil(eval(R"q(exprLoadMacro("sq(x)", "x", "n");)q")));
  // For a direct call the refusal is the interpreter's error text, with nil as the result.
  EXPECT_STREQ(QILerrorText(), "Macro already defined");
}

}  // namespace
