// The command window's history and its reading of the script log, with the real interpreter.
#include "qilui/cmdmodel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "qil/qil.h"

namespace {

namespace fs = std::filesystem;
using qilui::CommandWindowModel;
using qilui::LogTail;

class QiluiLog : public ::testing::Test {
 protected:
  QiluiLog() : path((fs::temp_directory_path() / ("qilui-" + std::to_string(::getpid()) + ".log")).string()) {
    fs::remove(path);
  }
  ~QiluiLog() override { fs::remove(path); }
  void write(const std::string& text, bool truncate = false) {
    std::ofstream(path, truncate ? std::ios::trunc : std::ios::app) << text;
  }
  std::string path;
};

TEST_F(QiluiLog, TailReadsOnlyWhatWasAppended) {
  LogTail tail(path);
  EXPECT_EQ(tail.update(), LogTail::Result::Failed);  // no log yet
  write("a\n1\n");
  EXPECT_EQ(tail.update(), LogTail::Result::Replaced);
  EXPECT_EQ(tail.text(), "a\n1\n");
  EXPECT_EQ(tail.update(), LogTail::Result::Unchanged);
  write("b\n2\n");
  EXPECT_EQ(tail.update(), LogTail::Result::Appended);
  EXPECT_EQ(tail.appended(), "b\n2\n");
  EXPECT_EQ(tail.text(), "a\n1\nb\n2\n");
  write("c\n", true);  // a new run truncated it
  EXPECT_EQ(tail.update(), LogTail::Result::Replaced);
  EXPECT_EQ(tail.text(), "c\n");
  fs::remove(path);
  write("replacement file, longer than before\n");
  EXPECT_EQ(tail.update(), LogTail::Result::Replaced);
  EXPECT_EQ(tail.text(), "replacement file, longer than before\n");
}

TEST_F(QiluiLog, TailKeepsWholeLinesWithinItsLimit) {
  LogTail tail(path, 16);
  write("first line\nsecond line\nthird\n");
  EXPECT_EQ(tail.update(), LogTail::Result::Replaced);
  EXPECT_EQ(tail.text(), "third\n");
  write("fourth\n");
  EXPECT_EQ(tail.update(), LogTail::Result::Appended);
  EXPECT_EQ(tail.text(), "third\nfourth\n");
  write("fifth\n");
  EXPECT_EQ(tail.update(), LogTail::Result::Replaced);  // something dropped: the pane reloads
  EXPECT_EQ(tail.text(), "fourth\nfifth\n");
  write("a line far longer than the limit\n");
  EXPECT_EQ(tail.update(), LogTail::Result::Replaced);
  EXPECT_EQ(tail.text(), " than the limit\n");  // its last 16 bytes, rather than nothing
}

// The interpreter logging to a temporary "QIL.log", as the main routine sets it up.
class QiluiEval : public QiluiLog {
 protected:
  QiluiEval() {
    QILresetMachine();
    log.open(path, std::ios::trunc);
    QILsetLogStream(&log);
    QILsetOutputStream(&out);
  }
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
  EXPECT_EQ(w.history(), "x = 40;\n\nx;\n\n");
  EXPECT_EQ(w.lastHistoryEntry(), "x;\n\n");
  ASSERT_NE(w.showLog(), LogTail::Result::Failed);
  EXPECT_EQ(w.log().text(), "x = 40;\n40\nx;\n40\n");
}

TEST_F(QiluiEval, SyntaxErrorShowsTheTextWithoutAResult) {
  CommandWindowModel w(path);
  w.apply("y = 1;");
  w.showLog();
  w.apply("y = ;");
  ASSERT_EQ(w.showLog(), LogTail::Result::Appended);
  EXPECT_EQ(w.log().appended(), "y = ;\n");
}

TEST_F(QiluiEval, BlankAndLongTexts) {
  CommandWindowModel w(path);
  EXPECT_FALSE(w.apply("  \t"));
  EXPECT_EQ(w.history(), "");
  const std::string big = "s = \"" + std::string(3000, 'a') + "\";";
  EXPECT_TRUE(w.apply(big));
  EXPECT_TRUE(w.apply("equal(s, \"" + std::string(3000, 'a') + "\");"));
  w.showLog();
  EXPECT_EQ(w.log().text().find(big + "\n"), 0u);
  EXPECT_EQ(w.log().text().substr(w.log().text().size() - 2), "t\n") << "the whole text was evaluated";
}

TEST(QiluiModel, ThrowingEvaluationLeavesTheWindowUsable) {
  int runs = 0;
  CommandWindowModel w("/nonexistent/QIL.log", [&](const std::string&) {
    ++runs;
    throw std::runtime_error("boom");
  });
  EXPECT_TRUE(w.apply("x"));
  EXPECT_TRUE(w.apply("y"));
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(w.showLog(), LogTail::Result::Failed);
}

TEST(QiluiModel, RecallWalksBackAndForthThroughTheTextsRun) {
  CommandWindowModel w("/nonexistent/QIL.log", [](const std::string&) {});
  EXPECT_FALSE(w.recallPrevious());
  for (const char* t : {"a;", "b;", "b;", "c;"}) w.apply(t);
  EXPECT_EQ(w.recallPrevious(), "c;");
  EXPECT_EQ(w.recallPrevious(), "b;");  // a text run twice in a row is recalled once
  EXPECT_EQ(w.recallPrevious(), "a;");
  EXPECT_FALSE(w.recallPrevious());
  EXPECT_EQ(w.recallNext(), "b;");
  EXPECT_EQ(w.recallNext(), "c;");
  EXPECT_EQ(w.recallNext(), "");
  EXPECT_FALSE(w.recallNext());
  w.recallPrevious();
  w.apply("d;");  // running a text starts again from the newest
  EXPECT_EQ(w.recallPrevious(), "d;");
}

TEST(QiluiModel, DefaultLogIsTheWorkingDirectorysAbsolutely) {
  EXPECT_EQ(qilui::defaultLogPath(), (fs::current_path() / "QIL.log").string());
}

}  // namespace
