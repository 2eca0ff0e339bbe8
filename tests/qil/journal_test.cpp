/*
 * Drives the command journal from end to end: a test builds a call in the shared QILcommand()
 * buffer, lets QILcmdApply evaluate it, and compares what small built-ins received, and what the
 * recording holds, with what was put in. The built-ins report through file-level variables, so a
 * test that makes several calls clears them or uses distinct values. The fixture gives each test a
 * reset interpreter and an empty folder of its own. Recordings run from QILrecordingStart to
 * QILrecordingFinish; until the finish, the lines gather in a temporary file beside the target, so
 * the target is read only afterwards.
 */
#include "qil/journal/journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "qil/qil.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;

// What the test built-ins received: each argument's text, or its printed form.
std::vector<std::string> received;
// Holds the double itself, because the printed form shows just six decimals and could not prove an
// exact round trip.
double lastReal = 0;

// A string arrives as its raw text and anything else in printed form, so 0.5 is noted as
// "0.500000", while the string "42" and the integer 42 look alike. A call without arguments adds
// nothing.
QILobject* echoFn(QILobject* args) {
  for (QILobject* a = args; QILconsP(a); a = QILcdr(a)) {
    std::string text;
    if (QILtypeOf(QILcar(a)) == QIL_STRING && QILtextOf(QILcar(a), text))
      received.push_back(text);
    else
      received.push_back(QILprintString(QILcar(a)));
  }
  return QILt();
}

// A built-in that journals a further call, as pane actions do.
QILobject* outerFn(QILobject* args) {
  std::string text;
  QILtextOf(QILarg(args, 0), text);
  // The inner call is built in the same buffer while the outer call is still being evaluated, so
  // the outer text must have left the buffer by then.
  return QILcmdApply(QILcmdString(QILcmdString(QILcommand(), "jEcho"), "inner " + text), QILcmdEnd);
}

// Adds two entries, the type seen and a zero or nonzero flag; the exact value goes to lastReal.
QILobject* realFn(QILobject* args) {
  received.push_back(QILtypeOf(QILarg(args, 0)) == QIL_FLONUM ? "real" : "not a real");
  received.push_back(std::to_string(QILrealValue(QILarg(args, 0)) == 0 ? 0 : 1));
  lastReal = QILrealValue(QILarg(args, 0));
  return QILt();
}

// Adds two entries for each call, the type and then the value, so an integer that turned into a
// real is noticed even when its value is right.
QILobject* intFn(QILobject* args) {
  received.push_back(QILtypeOf(QILarg(args, 0)) == QIL_FIXNUM ? "fixnum" : "not a fixnum");
  received.push_back(std::to_string(QILintValue(QILarg(args, 0))));
  return QILt();
}

const QILbuiltinDef kTestBuiltins[] = {
    {"jInt", intFn, "i", 1, 1, 1},
    {"jEcho", echoFn, "g", 0, 1024, 1},
    {"jOuter", outerFn, "t", 1, 1, 1},
    {"jReal", realFn, "f", 1, 1, 1},
};

// A file that cannot be opened gives an empty list, so a missing recording shows up as a failed
// comparison. Line ends are dropped, so a missing final newline goes unnoticed.
std::vector<std::string> readLines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

class Journal : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes first, so that the built-ins and the error stream are set up on the machine
    // the test will use.
    QILresetMachine();
    QILregisterJournalBuiltins();
    QILdefBuiltins(kTestBuiltins);
    QILsetErrorStream(&errors_);
    QILclearError();
    // The buffer is shared by the whole process; text left by an earlier test would become the
    // start of the next call.
    QILcommand().clear();
    received.clear();
    // Process id and test name keep runs that go on at the same time apart. The folder is emptied
    // first in case an earlier process with the same id left files in it.
    dir_ =
        fs::path(::testing::TempDir()) / ("journal-" + std::to_string(::getpid()) + "-" +
                                          std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT can leave its recording open; it is closed before the
    // folder that holds its files is removed.
    if (QILrecordingActive()) QILrecordingFinish();
    QILcmdSetNodeRefHook(nullptr);
    // errors_ dies with the fixture, so the interpreter must not keep a pointer to it.
    QILsetErrorStream(&std::cerr);
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::ostringstream errors_;
};

// Every text a string argument can hold arrives in the built-in unchanged.
TEST_F(Journal, StringArgumentsReadBackUnchanged) {
  // The backslash cases depend on the order of escaping: a backslash followed by the letter n must
  // not come back as a newline, and a final backslash must not swallow the closing quote. The last
  // text adds length, with 5001 characters that all need care.
  const std::string texts[] = {
      "plain",
      "",
      "say \"hi\"",
      "two\nlines\n",
      "C:\\designs\\amp.tr0",
      "ends with a backslash\\",
      "a\\\\",
      "\\\"",
      "\\n is not a newline",
      "tab\tand\rreturn",
      "// not a comment",
      "{ } ( ) ; , = semicolons;",
      "caf\xc3\xa9 \xe2\x84\xa6",
      std::string(3000, '\\') + "\"" + std::string(2000, '\n'),
  };
  for (const std::string& t : texts) {
    received.clear();
    QILclearError();
    QILobject* v = QILcmdApply(QILcmdString(QILcmdString(QILcommand(), "jEcho"), t), QILcmdEnd);
    EXPECT_EQ(v, QILt()) << QILerrorText();
    ASSERT_EQ(received.size(), 1u) << t;
    EXPECT_EQ(received[0], t);
    // Applying a call empties the buffer, which is what lets the next pass start building without
    // a clear.
    EXPECT_EQ(QILcommand().text(), "");
  }
}

TEST_F(Journal, CallTextsAsRecorded) {
  const fs::path rec = dir_ / "rec.qil";
  ASSERT_TRUE(QILrecordingStart(rec.string()));
  QILCommand& j = QILcommand();
  QILcmdApply(QILcmdString(j, "jEcho"), QILcmdEnd);
  QILcmdApply(QILcmdInt(QILcmdString(QILcmdString(j, "jEcho"), "a\"b"), 42), QILcmdEnd);
  // 5 is written as 5.0, since a bare 5 would read back as an integer; 1e+06 needs no such ending
  // because its exponent already marks it as a real.
  QILcmdApply(QILcmdReal(QILcmdReal(QILcmdReal(QILcmdString(j, "jEcho"), 0.5), 5), 1e6), QILcmdEnd);
  // QILcmdRun takes the text as it stands, whereas QILcmdEnd closes the argument list and adds the
  // semicolon, as in "jEcho();".
  QILcmdApply(QILcmdString(j, "x = 3;"), QILcmdRun);
  ASSERT_TRUE(QILrecordingFinish());
  EXPECT_EQ(readLines(rec), (std::vector<std::string>{
                                "jEcho();",
                                "jEcho(\"a\\\"b\", 42);",
                                "jEcho(0.5, 5.0, 1e+06);",
                                "x = 3;",
                            }));
  // The first call has no arguments and the assignment calls no test built-in, so neither leaves
  // an entry.
  EXPECT_EQ(received, (std::vector<std::string>{"a\"b", "42", "0.500000", "5.000000", "1000000.000000"}));
}

// text is the argument as the recording should show it, without the surrounding call.
struct RealCase {
  double value;
  const char* text;
};

TEST_F(Journal, RealsKeepTheirValueAndReadAsReals) {
  // The texts are as short as an exact round trip allows: 0.1 stays 0.1, while 1.0 / 3 takes
  // sixteen threes. Whole values such as 7 get ".0" so that they stay reals.
  const RealCase cases[] = {
      {0.1, "0.1"},
      {2.5, "2.5"},
      {7, "7.0"},
      {1e-15, "1e-15"},
      {0.1234567, "0.1234567"},
      {123456789.0, "123456789.0"},
      {1.0 / 3, "0.3333333333333333"},
  };
  for (const auto& c : cases) {
    const fs::path rec = dir_ / "real.qil";
    ASSERT_TRUE(QILrecordingStart(rec.string()));
    received.clear();
    QILobject* v = QILcmdApply(QILcmdReal(QILcmdString(QILcommand(), "jReal"), c.value), QILcmdEnd);
    ASSERT_TRUE(QILrecordingFinish());
    EXPECT_EQ(readLines(rec), std::vector<std::string>{std::string("jReal(") + c.text + ");"});
    EXPECT_EQ(v, QILt()) << c.text << ": " << (QILerrorText() ? QILerrorText() : "");
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0], "real") << c.text;
    EXPECT_EQ(lastReal, c.value) << c.text;
  }
  // Not a number: refused rather than written as a name.
  QILclearError();
  // A call that cannot be built gives a null pointer, which differs from the nil object a built-in
  // may return.
  EXPECT_EQ(QILcmdApply(QILcmdReal(QILcmdString(QILcommand(), "jReal"), std::nan("")), QILcmdEnd), nullptr);
  EXPECT_NE(QILerrorText(), nullptr);
}

// Negative numbers have no literal; what is written must still arrive as the same number.
TEST_F(Journal, NegativeNumbersReadBackUnchanged) {
  // The statement syntax reads a minus as a call, (- y), so a negative argument is computed during
  // evaluation and must still end up a fixnum. The magnitude of INT_MIN does not fit an int, which
  // is why it and its neighbour are both listed.
  const int ints[] = {-1, INT_MIN, INT_MIN + 1, -42, 0, INT_MAX};
  for (int value : ints) {
    received.clear();
    QILclearError();
    QILobject* v = QILcmdApply(QILcmdInt(QILcmdString(QILcommand(), "jInt"), value), QILcmdEnd);
    EXPECT_EQ(v, QILt()) << value << ": " << (QILerrorText() ? QILerrorText() : "");
    EXPECT_EQ(received, (std::vector<std::string>{"fixnum", std::to_string(value)})) << value;
  }
  // lastReal is not reset here; the three values differ, so one left over from the previous pass
  // would fail the comparison.
  for (double value : {-2.5, -1e-300, -0.1}) {
    received.clear();
    QILobject* v = QILcmdApply(QILcmdReal(QILcmdString(QILcommand(), "jReal"), value), QILcmdEnd);
    EXPECT_EQ(v, QILt()) << value;
    EXPECT_EQ(lastReal, value);
  }
}

TEST_F(Journal, NumbersIgnoreTheLocale) {
  // One folder per process: test runs of other checkouts may build the same locale at once.
  const std::string locDir = ::testing::TempDir() + "sondrx-locales-" + std::to_string(::getpid());
  // With a decimal comma, C library formatting turns 2.5 into "2,5", which in an argument list
  // would be two numbers. If the system lacks the locale, it is built in a private folder, and
  // LOCPATH must point there before the second attempt.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
    std::error_code ec;
    // The error code form does not throw; a folder that cannot be made just leads to the skip
    // below.
    fs::create_directories(locDir, ec);
    if (sondrx::test::runQuietly({"localedef", "-i", "de_DE", "-f", "UTF-8", locDir + "/de_DE.UTF-8"}) == 0)
      ::setenv("LOCPATH", locDir.c_str(), 1);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no locale with a decimal comma";
  }
  const fs::path rec = dir_ / "loc.qil";
  ASSERT_TRUE(QILrecordingStart(rec.string()));
  QILcmdApply(QILcmdReal(QILcmdString(QILcommand(), "jReal"), 2.5), QILcmdEnd);
  QILrecordingFinish();
  // The locale belongs to the whole process, so it is put back before any check and before later
  // tests run.
  std::setlocale(LC_ALL, "C");
  std::error_code ec;
  fs::remove_all(locDir, ec);
  EXPECT_EQ(readLines(rec), std::vector<std::string>{"jReal(2.5);"});
  EXPECT_EQ(lastReal, 2.5);
}

TEST_F(Journal, OnlyOutermostCallsAreRecorded) {
  const fs::path rec = dir_ / "outer.qil";
  // Started from evaluated text instead of a journalled call, so startScript itself does not
  // appear in the recording.
  ASSERT_EQ(QILevalString("startScript(\"" + QILquote(rec.string()) + "\");"), QILt());
  QILcmdApply(QILcmdString(QILcmdString(QILcommand(), "jOuter"), "one"), QILcmdEnd);
  // Text evaluated directly (the command window) is not a journalled call.
  QILevalString("jEcho(\"typed\");");
  QILcmdApply(QILcmdString(QILcmdString(QILcommand(), "jOuter"), "two"), QILcmdEnd);
  // Journalled this time, so finishScript has to be written to the recording before its own
  // evaluation closes it; it is the last line expected below.
  QILcmdApply(QILcmdString(QILcommand(), "finishScript"), QILcmdEnd);
  EXPECT_FALSE(QILrecordingActive());
  // The inner calls did run, yet the recording holds just the outer ones: replaying both would
  // perform the inner work twice.
  EXPECT_EQ(received, (std::vector<std::string>{"inner one", "typed", "inner two"}));
  EXPECT_EQ(readLines(rec), (std::vector<std::string>{"jOuter(\"one\");", "jOuter(\"two\");", "finishScript();"}));
}

// The one file in a folder other than the target: the recording in progress.
fs::path tempBeside(const fs::path& target) {
  // Relies on the folder holding nothing but the target and the temporary file; with more entries
  // the last one visited would win. The result is empty if there is no other file.
  fs::path found;
  for (const auto& e : fs::directory_iterator(target.parent_path()))
    if (e.path() != target) found = e.path();
  return found;
}

TEST_F(Journal, RecordingIsCompleteAfterEachLine) {
  const fs::path rec = dir_ / "live.qil";
  ASSERT_TRUE(QILrecordingStart(rec.string()));
  const fs::path temp = tempBeside(rec);
  ASSERT_FALSE(temp.empty());
  std::vector<std::string> expected;
  for (int i = 0; i < 5; ++i) {
    QILcmdApply(QILcmdInt(QILcmdString(QILcommand(), "jEcho"), i), QILcmdEnd);
    expected.push_back("jEcho(" + std::to_string(i) + ");");
    // Read while the recording is still open, so a line held back in an output buffer would fail
    // here.
    EXPECT_EQ(readLines(temp), expected) << "after call " << i;
  }
  ASSERT_TRUE(QILrecordingFinish());
  EXPECT_EQ(readLines(rec), expected);
  EXPECT_FALSE(fs::exists(temp));
}

TEST_F(Journal, OlderRecordingStaysWholeUntilFinished) {
  const fs::path rec = dir_ / "old.qil";
  { std::ofstream(rec) << "kept();\n"; }
  // Mode 0640 differs from the 0644 a new file gets under the common umask of 022, so the finished
  // recording has it only if the mode is carried over from the file it replaces.
  fs::permissions(rec, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(QILrecordingStart(rec.string()));
  QILcmdApply(QILcmdString(QILcommand(), "jEcho"), QILcmdEnd);
  EXPECT_EQ(readLines(rec), std::vector<std::string>{"kept();"});
  ASSERT_TRUE(QILrecordingFinish());
  EXPECT_EQ(readLines(rec), std::vector<std::string>{"jEcho();"});
  EXPECT_EQ(fs::status(rec).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // One entry in the folder means that the temporary file was moved into place or removed, not
  // left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  // A link is followed: the file it names is replaced, the link stays.
  const fs::path link = dir_ / "link.qil";
  fs::create_symlink(rec, link);
  ASSERT_TRUE(QILrecordingStart(link.string()));
  QILcmdApply(QILcmdInt(QILcmdString(QILcommand(), "jEcho"), 3), QILcmdEnd);
  ASSERT_TRUE(QILrecordingFinish());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readLines(rec), std::vector<std::string>{"jEcho(3);"});
}

TEST_F(Journal, UnwritableFolderIsRefused) {
  // /proc takes no new files, even from root.
  std::vector<fs::path> places{"/proc/sondrx-journal.qil"};
  const fs::path ro = dir_ / "ro";
  // Root passes over permission bits, so a read-only folder proves nothing when the tests run as
  // root.
  if (::geteuid() != 0) {
    fs::create_directories(ro);
    fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
    places.push_back(ro / "x.qil");
  }
  for (const fs::path& p : places) {
    QILclearError();
    // From script code a refusal is nil with the error text set, and no recording may be left half
    // started.
    EXPECT_EQ(QILevalString("startScript(\"" + QILquote(p.string()) + "\");"), QILnil()) << p;
    EXPECT_NE(QILerrorText(), nullptr);
    EXPECT_FALSE(QILrecordingActive());
  }
  if (fs::exists(ro)) fs::permissions(ro, fs::perms::owner_all);
}

TEST_F(Journal, StartAndFinishRefusals) {
  // Unwritable places: a missing folder, a folder itself, an empty name.
  for (const std::string& path : {(dir_ / "missing" / "x.qil").string(), dir_.string(), std::string()}) {
    QILclearError();
    EXPECT_EQ(QILevalString("startScript(\"" + QILquote(path) + "\");"), QILnil()) << path;
    EXPECT_NE(QILerrorText(), nullptr) << path;
    EXPECT_FALSE(QILrecordingActive());
  }
  EXPECT_EQ(QILevalString("finishScript();"), QILnil());

  const fs::path first = dir_ / "first.qil", second = dir_ / "second.qil";
  EXPECT_EQ(QILevalString("startScript(\"" + QILquote(first.string()) + "\");"), QILt());
  // A second start is refused while one recording is active. It must neither create its file nor
  // disturb the first, which goes on to take the next call.
  EXPECT_EQ(QILevalString("startScript(\"" + QILquote(second.string()) + "\");"), QILnil());
  EXPECT_FALSE(fs::exists(second));
  QILcmdApply(QILcmdString(QILcommand(), "jEcho"), QILcmdEnd);
  EXPECT_EQ(QILevalString("finishScript();"), QILt());
  EXPECT_EQ(readLines(first), std::vector<std::string>{"jEcho();"});
  EXPECT_EQ(QILevalString("startScript(1);"), QILnil());  // not a string
}

TEST_F(Journal, DisplayChangedMark) {
  EXPECT_EQ(QILcmdDisplayChanged(), 0);
  // An ordinary call leaves the mark alone; only QILcmdEndChanging or the explicit setter raises
  // it, and it then stays up until it is cleared.
  QILcmdApply(QILcmdString(QILcommand(), "jEcho"), QILcmdEnd);
  EXPECT_EQ(QILcmdDisplayChanged(), 0);
  // Set even when the call fails.
  QILcmdApply(QILcmdString(QILcommand(), "noSuchFunction"), QILcmdEndChanging);
  EXPECT_EQ(QILcmdDisplayChanged(), 1);
  QILcmdClearDisplayChanged();
  EXPECT_EQ(QILcmdDisplayChanged(), 0);
  QILcmdSetDisplayChanged();
  EXPECT_EQ(QILcmdDisplayChanged(), 1);
}

// Supplies an address to pass as a gdmNode pointer. refOf ignores its argument, so the hook never
// reads through the cast pointer.
class gdmNodeStub {};

std::string refOf(const gdmNode*) { return "node(\"D0\", \"A0\", \"v(out)\")"; }

TEST_F(Journal, SignalsAreWrittenThroughTheHook) {
  const fs::path rec = dir_ / "node.qil";
  ASSERT_TRUE(QILrecordingStart(rec.string()));
  gdmNodeStub stub;
  const auto* node = reinterpret_cast<const gdmNode*>(&stub);
  // No hook yet: refused, nothing evaluated or recorded.
  QILclearError();
  // The node is refused after the name and the 1 are already in the buffer, so the whole
  // unfinished call has to be dropped, not just the node.
  EXPECT_EQ(QILcmdApply(QILcmdNode(QILcmdInt(QILcmdString(QILcommand(), "jEcho"), 1), node), QILcmdEnd), nullptr);
  EXPECT_NE(QILerrorText(), nullptr);
  EXPECT_TRUE(received.empty());
  EXPECT_EQ(QILcommand().text(), "");

  QILcmdSetNodeRefHook(refOf);
  // QILcmdRun adds no ending, so the call keeps its open parenthesis and cannot be evaluated. The
  // line is recorded all the same: recording does not depend on the call succeeding.
  QILcmdApply(QILcmdNode(QILcmdInt(QILcmdString(QILcommand(), "jRecord"), 1), node), QILcmdRun);
  QILcommand().clear();
  QILrecordingFinish();
  EXPECT_EQ(readLines(rec), std::vector<std::string>{"jRecord(1, node(\"D0\", \"A0\", \"v(out)\")"});
}

// A recording started on a dangling link writes the file the link names; the link stays.
TEST_F(Journal, RecordingThroughADanglingLinkKeepsTheLink) {
  // The target does not exist yet, so the link has to be resolved by its text; replacing the link
  // itself would leave a plain file in its place.
  const fs::path link = dir_ / "rec.qil", target = dir_ / "elsewhere.qil";
  fs::create_symlink(target, link);
  ASSERT_TRUE(QILrecordingStart(link.string()));
  QILcmdApply(QILcmdString(QILcmdString(QILcommand(), "jOuter"), "one"), QILcmdEnd);
  ASSERT_TRUE(QILrecordingFinish());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readLines(target), std::vector<std::string>{"jOuter(\"one\");"});
  // a loop of links is refused with the system's reason, and stays as it was
  const fs::path a = dir_ / "a.qil", b = dir_ / "b.qil";
  // a names b and b names a, so following either one never reaches a file. The message looked for
  // is the system's text for ELOOP.
  fs::create_symlink(b, a);
  fs::create_symlink(a, b);
  EXPECT_FALSE(QILrecordingStart(a.string()));
  EXPECT_NE(std::string(QILerrorText()).find("Too many levels of symbolic links"), std::string::npos) << QILerrorText();
  EXPECT_TRUE(fs::is_symlink(a));
}

}  // namespace
