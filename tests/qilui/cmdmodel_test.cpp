// The command window's history and its reading of the script log, with the real interpreter.
#include "qilui/cmdmodel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "qil/qil.h"

namespace {

namespace fs = std::filesystem;
using qilui::CommandWindowModel;
using qilui::LogTail;

// Owns the path of a temporary log, named by process id, which does not exist when a test begins
// and is removed after it.
class QiluiLog : public ::testing::Test {
 protected:
  QiluiLog() : path((fs::temp_directory_path() / ("qilui-" + std::to_string(::getpid()) + ".log")).string()) {
    // A file left under the same name would spoil tests that expect no log at first.
    fs::remove(path);
  }
  ~QiluiLog() override { fs::remove(path); }
  // Appends, or starts the file again with truncate. The stream is a temporary closed at the end
  // of the statement, so the text is in the file before the next update() looks.
  void write(const std::string& text, bool truncate = false) {
    std::ofstream(path, truncate ? std::ios::trunc : std::ios::app) << text;
  }
  std::string path;
};

TEST_F(QiluiLog, TailReadsOnlyWhatWasAppended) {
  LogTail tail(path);
  EXPECT_EQ(tail.update(), LogTail::Result::Failed);  // no log yet
  write("a\n1\n");
  // The first successful reading counts as Replaced, since nothing shown earlier can be kept.
  EXPECT_EQ(tail.update(), LogTail::Result::Replaced);
  EXPECT_EQ(tail.text(), "a\n1\n");
  EXPECT_EQ(tail.update(), LogTail::Result::Unchanged);
  write("b\n2\n");
  EXPECT_EQ(tail.update(), LogTail::Result::Appended);
  // appended() holds just the new part, for a pane that adds to its text, while text() holds
  // everything.
  EXPECT_EQ(tail.appended(), "b\n2\n");
  EXPECT_EQ(tail.text(), "a\n1\nb\n2\n");
  write("c\n", true);  // a new run truncated it
  EXPECT_EQ(tail.update(), LogTail::Result::Replaced);
  EXPECT_EQ(tail.text(), "c\n");
  // The new file has 37 bytes where 2 were read before. Judged by size alone it would pass for an
  // append, so the tail has to notice that it is another file.
  fs::remove(path);
  write("replacement file, longer than before\n");
  EXPECT_EQ(tail.update(), LogTail::Result::Replaced);
  EXPECT_EQ(tail.text(), "replacement file, longer than before\n");
}

TEST_F(QiluiLog, TailKeepsWholeLinesWithinItsLimit) {
  // With a limit of 16 bytes the 11 + 12 + 6 bytes written first do not fit. The last 16 begin
  // inside the second line, so only "third\n" is kept.
  LogTail tail(path, 16);
  write("first line\nsecond line\nthird\n");
  EXPECT_EQ(tail.update(), LogTail::Result::Replaced);
  EXPECT_EQ(tail.text(), "third\n");
  // 6 + 7 = 13 bytes still fit, so this is a plain append.
  write("fourth\n");
  EXPECT_EQ(tail.update(), LogTail::Result::Appended);
  EXPECT_EQ(tail.text(), "third\nfourth\n");
  // 13 + 6 = 19 bytes exceed 16, so the oldest line goes and 13 bytes stay.
  write("fifth\n");
  EXPECT_EQ(tail.update(), LogTail::Result::Replaced);  // something dropped: the pane reloads
  EXPECT_EQ(tail.text(), "fourth\nfifth\n");
  // One line of 33 bytes: no whole line fits, the one case where a cut line is kept.
  write("a line far longer than the limit\n");
  EXPECT_EQ(tail.update(), LogTail::Result::Replaced);
  EXPECT_EQ(tail.text(), " than the limit\n");  // its last 16 bytes, rather than nothing
}

// The interpreter logging to a temporary "QIL.log", as the main routine sets it up.
class QiluiEval : public QiluiLog {
 protected:
  // The base has chosen the path by now. The interpreter is given pointers to log and out, which
  // are members here, so the destructor has to take them back.
  QiluiEval() {
    QILresetMachine();
    log.open(path, std::ios::trunc);
    QILsetLogStream(&log);
    QILsetOutputStream(&out);
  }
  // Runs before log and out are destroyed, so the interpreter is not left with pointers to dead
  // streams. The base removes the file last.
  ~QiluiEval() override {
    QILsetLogStream(nullptr);
    QILsetOutputStream(&std::cout);
  }
  std::ofstream log;
  std::ostringstream out;
};

TEST_F(QiluiEval, TypedTextIsEvaluatedAndItsResultShown) {
  CommandWindowModel w(path);
  EXPECT_TRUE(w.apply("x = 40;"));
  EXPECT_TRUE(w.apply("x;"));
  // The history holds each text followed by a blank line and no results; those come from the log.
  EXPECT_EQ(w.history(), "x = 40;\n\nx;\n\n");
  EXPECT_EQ(w.lastHistoryEntry(), "x;\n\n");
  ASSERT_NE(w.showLog(), LogTail::Result::Failed);
  EXPECT_EQ(w.log().text(), "x = 40;\n40\nx;\n40\n");
}

TEST_F(QiluiEval, SyntaxErrorShowsTheTextWithoutAResult) {
  CommandWindowModel w(path);
  w.apply("y = 1;");
  // Takes in the first text, so that appended() below holds the second alone.
  w.showLog();
  w.apply("y = ;");
  ASSERT_EQ(w.showLog(), LogTail::Result::Appended);
  // The text is logged before it is parsed into anything that could give a result, so no result
  // line follows.
  EXPECT_EQ(w.log().appended(), "y = ;\n");
}

// What the window shows below a typed text besides the log: the evaluator's error line and the error text, each
// once, in the order said; nothing for a text that ran cleanly.
struct ErrorCase {
  // Becomes the test's name, so it has to be unique and made of letters, digits or underscores.
  const char* name;
  const char* text;
  // The whole of lastErrors(), line ends included.
  const char* shown;
};

class QiluiErrors : public QiluiEval, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(QiluiErrors, AreShownOnceBelowTheText) {
  std::ostringstream errors;
  // errors is a local, so the standard stream has to be put back before the test returns.
  QILsetErrorStream(&errors);
  CommandWindowModel w(path);
  w.apply(GetParam().text);
  EXPECT_EQ(w.lastErrors(), GetParam().shown);
  // The error stream still gets its lines (standard error, in the program).
  if (std::string(GetParam().shown).starts_with("ERROR: ")) {
    // Only the evaluator's "ERROR: " lines are looked for here; syntax errors and refused
    // arguments are compared through lastErrors() alone.
    EXPECT_NE(errors.str().find(GetParam().shown), std::string::npos) << errors.str();
  }
  QILsetErrorStream(&std::cerr);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, QiluiErrors,
    ::testing::Values(ErrorCase{"Clean", "gain = 20;", ""},
                      ErrorCase{"SyntaxError", "gain = ;", "QIL: Parsing error in line 1: syntax error.\n"},
                      ErrorCase{"SyntaxErrorOnALaterLine", "a = 1;\nb = (;",
                                "QIL: Parsing error in line 2: syntax error.\n"},
                      ErrorCase{"UnknownFunction", "nosuch(1);", "ERROR: nosuch is not a function/binary\n"},
                      ErrorCase{"RefusedBuiltin", "car(1);", "Argument 1 of car should be a cons\n"},
                      ErrorCase{"TwoRefusalsBothShown", "car(1); cdr(2);",
                                "Argument 1 of car should be a cons\nArgument 1 of cdr should be a cons\n"}),
    [](const ::testing::TestParamInfo<ErrorCase>& i) { return std::string(i.param.name); });

TEST_F(QiluiEval, ErrorListenerOfTheProgramStillHearsTheTexts) {
  // Static, so the listener can reach it without a capture. It outlives the test and is therefore
  // cleared first.
  static std::vector<std::string> heard;
  heard.clear();
  QILsetErrorListener([](std::string_view t) { heard.emplace_back(t); });
  CommandWindowModel w(path);
  w.apply("gain = ;");
  // The listener gets the text without the line end that lastErrors() shows.
  EXPECT_EQ(heard, std::vector<std::string>{"QIL: Parsing error in line 1: syntax error."});
  EXPECT_EQ(QILcurrentErrorListener() != nullptr, true) << "the program's listener is put back";
  QILsetErrorListener(nullptr);
  w.apply("gain = 1;");
  EXPECT_EQ(w.lastErrors(), "") << "an earlier error is not shown again";
}

TEST_F(QiluiEval, BlankAndLongTexts) {
  CommandWindowModel w(path);
  // Blank text is not run and leaves no history entry.
  EXPECT_FALSE(w.apply("  \t"));
  EXPECT_EQ(w.history(), "");
  // 3000 characters inside one literal, to show that neither the log nor the evaluation cuts a
  // long text.
  const std::string big = "s = \"" + std::string(3000, 'a') + "\";";
  EXPECT_TRUE(w.apply(big));
  // Answers t only if s kept all 3000 characters.
  EXPECT_TRUE(w.apply("equal(s, \"" + std::string(3000, 'a') + "\");"));
  w.showLog();
  EXPECT_EQ(w.log().text().find(big + "\n"), 0u);
  EXPECT_EQ(w.log().text().substr(w.log().text().size() - 2), "t\n") << "the whole text was evaluated";
}

TEST(QiluiModel, ThrowingEvaluationLeavesTheWindowUsable) {
  int runs = 0;
  // The function given here runs in place of the interpreter. It counts before it throws, so runs
  // shows that the second text was tried after the first had failed.
  CommandWindowModel w("/nonexistent/QIL.log", [&](const std::string&) {
    ++runs;
    throw std::runtime_error("boom");
  });
  EXPECT_TRUE(w.apply("x"));
  EXPECT_TRUE(w.apply("y"));
  EXPECT_EQ(runs, 2);
  // The log's directory does not exist, so there is nothing to read.
  EXPECT_EQ(w.showLog(), LogTail::Result::Failed);
}

TEST(QiluiModel, RecallWalksBackAndForthThroughTheTextsRun) {
  CommandWindowModel w("/nonexistent/QIL.log", [](const std::string&) {});
  EXPECT_FALSE(w.recallPrevious());
  // The repeated "b;" is held once for recall, which leaves a, b, c.
  for (const char* t : {"a;", "b;", "b;", "c;"}) w.apply(t);
  EXPECT_EQ(w.recallPrevious(), "c;");
  EXPECT_EQ(w.recallPrevious(), "b;");  // a text run twice in a row is recalled once
  EXPECT_EQ(w.recallPrevious(), "a;");
  // A step past the oldest text gives nothing and does not move, so the next step forward lands on
  // "b;".
  EXPECT_FALSE(w.recallPrevious());
  EXPECT_EQ(w.recallNext(), "b;");
  EXPECT_EQ(w.recallNext(), "c;");
  // One step past the newest text gives an empty text, which clears the entry; a further step
  // gives nothing.
  EXPECT_EQ(w.recallNext(), "");
  EXPECT_FALSE(w.recallNext());
  // Moves off the newest position first. Had apply() kept that position, the recall after it would
  // give an older text than "d;".
  w.recallPrevious();
  w.apply("d;");  // running a text starts again from the newest
  EXPECT_EQ(w.recallPrevious(), "d;");
}

TEST(QiluiModel, DefaultLogIsTheWorkingDirectorysAbsolutely) {
  // An absolute path still names the same log if the working directory changes later.
  EXPECT_EQ(qilui::defaultLogPath(), (fs::current_path() / "QIL.log").string());
}

}  // namespace
