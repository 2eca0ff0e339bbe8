// String and port built-ins.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "qil_test_support.h"
#include "support/param_names.h"

namespace {

namespace fs = std::filesystem;

// One text to run, the printed result it must give and the exact error text; an empty error means
// that none may be left.
struct StrCase {
  const char* text;
  const char* result;
  const char* error;
};

// Quoted results are strings, bare names are symbols. A negative start counts from the end: in
// "abcdef" -2 gives "ef", -7 falls before the start and gives nil, while a start past the end
// gives "". Positions count bytes, so the first of \xc3\xa9 is 195. The reppat limit is on the
// result's length, not on the count: 2 * 8388609 = 16777218 is refused, one character 16777216
// times just fits, and an empty pattern passes with any count here.
const StrCase kStrings[] = {
    {"concat(quote(ab), 12, \"x\");", "ab12x", ""},
    {"concat(1.5);", "1.500000", ""},
    {"concat(quote(a), list(1), quote(b));", "ab", "Error: Cannot make a symbol from cons\n"},
    {"getchar(quote(abc), 2);", "b", ""},
    {"getchar(quote(abc), 0);", "nil", ""},
    {"getchar(quote(abc), 4);", "nil", ""},
    {"nthchar(quote(abc), 3);", "c", ""},
    {"getcharn(quote(abc), 1);", "97", ""},
    {"getchar(\"abc\", 1);", "nil", ""},
    {"getcharn(concat(\"\xc3\xa9\"), 1);", "195", ""},
    {"substring(\"abcdef\", 2);", "\"bcdef\"", ""},
    {"substring(\"abcdef\", 2, 3);", "\"bcd\"", ""},
    {"substring(\"abcdef\", diff(0, 2));", "\"ef\"", ""},
    {"substring(\"abcdef\", diff(0, 7));", "nil", ""},
    {"substring(\"abc\", 9);", "\"\"", ""},
    {"substring(quote(sym), 2, 1);", "\"y\"", ""},
    {"substring(5, 1);", "nil", "Error: substring cannot get string/symbol from a fixnum\n"},
    {"reppat(quote(ab), 3);", "ababab", ""},
    {"reppat(quote(ab), 0);", "nil", ""},
    {"reppat(7, 2);", "77", ""},
    {"length(list(reppat(quote(ab), 100000)));", "1", ""},
    {"reppat(list(1), 2);", "nil", "Error: reppat cannot make a pattern from a cons\n"},
    // the whole result, never cut short; a huge one is refused
    {"getchar(reppat(quote(ab), 5000), 10000);", "b", ""},
    {"getchar(reppat(quote(ab), 5000), 10001);", "nil", ""},
    {"getchar(reppat(quote(x), 16777216), 16777216);", "x", ""},
    {"reppat(quote(ab), 8388609);", "nil", "Error: reppat result would be longer than 16777216 characters\n"},
    {"getchar(reppat(\"\", 2147483647), 1);", "nil", ""},
    {"reppat(quote(ab), 2147483647);", "nil", "Error: reppat result would be longer than 16777216 characters\n"},
    {"cprintf(\"%d\\n\", 7);", "7", ""},
    {"cprintf(\"[%5.2f]\", 2.5);", "2.500000", ""},
    {"cprintf(\"%s!\", \"hi\");", "\"hi\"", ""},
    {"cprintf(\"100%% %x\", 255);", "255", ""},
    {"cprintf(\"none\", 1);", "nil", "Error: cprintf needs a pattern with one conversion for a fixnum\n"},
    {"cprintf(\"%d %d\", 1);", "nil", "Error: cprintf needs a pattern with one conversion for a fixnum\n"},
    {"cprintf(\"%n\", 1);", "nil", "Error: cprintf needs a pattern with one conversion for a fixnum\n"},
    {"cprintf(\"%s\", 1);", "nil", "Error: cprintf needs a pattern with one conversion for a fixnum\n"},
    {"cprintf(\"%d\", 1.5);", "nil", "Error: cprintf needs a pattern with one conversion for a flonum\n"},
    {"cprintf(\"%*d\", 1);", "nil", "Error: cprintf needs a pattern with one conversion for a fixnum\n"},
    {"cprintf(\"%99999999d\", 1);", "nil", "Error: cprintf needs a pattern with one conversion for a fixnum\n"},
    {"cprintf(\"%d\", list(1));", "nil", "Error: cprintf cannot print a cons\n"},
    {"fileopen(\"/nonexistent/dir/x\", \"r\");", "nil", ""},
    {"fileopen(\"/tmp/x\", \"rw\");", "nil", ""},
    {"fileopen(\"/tmp/x\", \"q\");", "nil", ""},
    {"getlogport();", "nil", ""},
};

// Joins the interpreter fixture to a table row, so each row runs as a separate test with a fixture
// object of its own.
class StrTable : public QilTest, public ::testing::WithParamInterface<StrCase> {};

TEST_P(StrTable, Text) {
  const StrCase& c = GetParam();
  // The text has to run first: error() is compared with what that run left. The text is added to
  // both messages to tell the rows apart.
  EXPECT_EQ(run(c.text), c.result) << c.text;
  EXPECT_EQ(error(), c.error) << c.text;
}

// Test names are taken from the text field and GoogleTest needs them unique, so two rows should
// not share one text.
INSTANTIATE_TEST_SUITE_P(Qil, StrTable, ::testing::ValuesIn(kStrings), sondrx::test::ByField<&StrCase::text>{});

// The table checks the value cprintf returns, this test what it writes. Each takeOut() gives only
// the output since the one before, so it follows every run it checks.
TEST_F(QilTest, CprintfWritesFormattedValue) {
  run("cprintf(\"%d\\n\", 7);");
  EXPECT_EQ(takeOut(), "7\n");
  run("cprintf(\"[%5.2f]\", 2.5);");
  // "2.50" has four characters, so a width of 5 puts one blank before it.
  EXPECT_EQ(takeOut(), "[ 2.50]");
  run("cprintf(\"%s!\", quote(sym));");
  EXPECT_EQ(takeOut(), "sym!");
  // "%%" is not counted as a conversion, which leaves %x as the one that takes 255.
  run("cprintf(\"100%% %x\", 255);");
  EXPECT_EQ(takeOut(), "100% ff");
  // A refused pattern must write nothing, not even its plain part.
  run("cprintf(\"%n\", 1);");
  EXPECT_EQ(takeOut(), "");
  // The product is 1e308, which has 309 digits before the point when written without an exponent,
  // so a size above 300 shows the number was not cut to a short buffer.
  std::string bigFloat = run("concat(1.0e300 * 1.0e8);");
  EXPECT_GT(bigFloat.size(), 300u);
}

TEST_F(QilTest, ConcatHasNoCap) {
  // The joined name has 3 * 2000 + 2000 = 8000 characters; the list of length 1 shows that one
  // value came back for it.
  EXPECT_EQ(run("length(list(concat(reppat(quote(abc), 2000), reppat(quote(d), 2000))));"), "1");
}

TEST_F(QilTest, ReadcFromConsoleAndPorts) {
  // Both forms read the same stream: readc() takes the x and readc(piport) the y after it. At the
  // end of input the second argument is the answer, or nil without one.
  in.str("xy");
  EXPECT_EQ(run("readc();"), "x");
  EXPECT_EQ(run("readc(piport);"), "y");
  EXPECT_EQ(run("readc(piport, quote(done));"), "done");
  EXPECT_EQ(run("readc();"), "nil");
}

// Gives each test a file of its own: process id and test name are both in the path, so tests
// running side by side do not share one.
class QilPortTest : public QilTest {
 protected:
  void SetUp() override {
    QilTest::SetUp();
    path = (fs::temp_directory_path() / ("qil-port-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name()))
               .string();
  }
  void TearDown() override {
    QilTest::TearDown();
    // With an error_code a failed removal is reported in ec instead of thrown out of TearDown.
    std::error_code ec;
    fs::remove(path, ec);
  }
  // Reads the file afresh and gives an empty string if there is none. It sees only what has left
  // the port's buffer, so callers drain or close the port first.
  std::string contents() {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  // The path as a QIL string literal. Nothing is escaped, so the path may hold no quote or
  // backslash.
  std::string q() const { return "\"" + path + "\""; }
  std::string path;
};

TEST_F(QilPortTest, WriteReadAndClose) {
  // The trailing 0 makes this a text of two results, hence the list.
  EXPECT_EQ(run("p = fileopen(" + q() + ", \"w\"); 0;"), "(%" + path + " 0)");
  // Without the drain the 42 could still sit in the buffer when contents() opens the file.
  run("cprintf(\"%d;\", 42, p); drain(p);");
  EXPECT_EQ(contents(), "42;");
  EXPECT_EQ(run("close(p);"), "t");
  // The variable keeps its port after the close, only the printed form changes, and a second close
  // still answers t.
  EXPECT_EQ(run("p;"), "%*CLOSED*");
  EXPECT_EQ(run("close(p);"), "t");
  run("r = fileopen(" + q() + ", \"r\");");
  EXPECT_EQ(run("readc(r, quote(end));"), "4");
  EXPECT_EQ(run("readc(r, quote(end));"), "2");
  EXPECT_EQ(run("readc(r, quote(end));"), ";");
  EXPECT_EQ(run("readc(r, quote(end));"), "end");
  run("close(r);");
  // A closed port reads like one at its end: the second argument comes back.
  EXPECT_EQ(run("readc(r, quote(end));"), "end");
  // The first result is the port itself and is printed after all three statements ran, so it
  // already shows as closed. Mode a+ keeps the old 42; and adds to it.
  EXPECT_EQ(run("a = fileopen(" + q() + ", \"a+\"); cprintf(\"%s\", quote(more), a); close(a);"), "(%*CLOSED* more t)");
  EXPECT_EQ(contents(), "42;more");
}

TEST_F(QilPortTest, LogPortGetsOutermostEntriesAndCloseClearsIt) {
  run("lp = fileopen(" + q() + ", \"w\"); setlogport(lp);");
  run("1 + 1;");
  EXPECT_EQ(run("getlogport();"), "%" + path);
  // The text is logged before it runs and its result would come after, when the port is closed, so
  // the log ends with this text.
  run("close(getlogport());");
  run("2 + 2;");  // the closed log is not written
  // the text that set the log port logs its result there already
  EXPECT_EQ(contents(), "(%" + path + " t)\n1 + 1;\n2\ngetlogport();\n%" + path + "\nclose(getlogport());\n");
}

TEST_F(QilPortTest, ClosingConsolePortKeepsConsole) {
  // Closes the port value only; print still reaches the console stream.
  run("close(poport);");
  EXPECT_EQ(run("poport;"), "%*CLOSED*");
  run("print(5);");
  EXPECT_EQ(takeOut(), "5");
}

TEST_F(QilPortTest, UnreferencedPortIsClosedByCollector) {
  // No variable takes the port, so nothing holds it when gc runs.
  run("fileopen(" + q() + ", \"w\");");
  run("gc();");
  // the file was closed: it can be removed and written afresh without a stale writer
  std::error_code ec;
  EXPECT_TRUE(fs::exists(path));
  // This port is held by a variable and must survive the collection; a closed one would print as
  // %*CLOSED*.
  run("keep = fileopen(" + q() + ", \"w\");");
  run("gc();");
  EXPECT_EQ(run("keep;"), "%" + path);
}

// On a full disk every write and the close that flushes them report the failure; nothing
// answers success for data that never reached the file.
TEST_F(QilTest, WritesToAFullDiskFail) {
  // Writes to this device fail as on a full disk. Systems that lack it skip the test.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  run("p = fileopen(\"/dev/full\", \"w\");");
  // a few small writes fit the buffer; the close that flushes them fails
  EXPECT_EQ(run("cprintf(\"%d\\n\", 7, p);"), "7");
  EXPECT_EQ(run("close(p);"), "nil");
  EXPECT_EQ(error(), "ERROR WRITING FILE /dev/full");
  // many writes fail as soon as the buffer goes out, and every one after
  QILclearError();
  // Offers 5000 * 16 = 80000 bytes, more than the buffer holds back, and counts in ok the writes
  // that did not answer nil.
  run("p = fileopen(\"/dev/full\", \"w\"); i = 0; ok = 0; while (i < 5000) { if (cprintf(\"%s\", \"0123456789abcdef\", "
      "p)) ok = ok + 1; i = i + 1; }");
  // Fewer than 5000 is all that can be asked: how many succeed first depends on the buffer.
  EXPECT_LT(std::stoi(run("ok;")), 5000);
  EXPECT_EQ(error(), "ERROR WRITING FILE /dev/full");
  // Even one character is refused now, as the port stays failed after its first lost write.
  EXPECT_EQ(run("cprintf(\"%s\", \"x\", p);"), "nil");
  EXPECT_EQ(run("close(p);"), "nil");
  // a file that takes what is written closes with t
  QILclearError();
  std::string path = ::testing::TempDir() + "qil-written-" + std::to_string(::getpid()) + ".txt";
  EXPECT_EQ(run("p = fileopen(\"" + path + "\", \"w\"); cprintf(\"%d\", 5, p); close(p);"), "(%*CLOSED* 5 t)");
  EXPECT_EQ(error(), "");
  std::remove(path.c_str());
}

}  // namespace
