// The command window on the offscreen platform: typed QIL runs, the results show the script log's tail, and a
// picture of the window.
#include "qilui/cmdwin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/console.h"
#include "kit/resource.h"
#include "kit/testing.h"
#include "kit/window.h"
#include "qil/journal/journal.h"
#include "qil/qil.h"

namespace {

namespace fs = std::filesystem;

// Runs the real window and interpreter inside a scratch directory that holds the script log, the
// console log and recordings.
class QiluiWindow : public ::testing::Test {
 protected:
  // Runs once before the first test: windows need the application object, and dialogs are looked
  // up in the resource directory.
  static void SetUpTestSuite() {
    kit::test::app();
    kit::ResourceFile::setDirectory(SONDRX_SOURCE_DIR "/resources");
  }
  QiluiWindow() : dir(fs::temp_directory_path() / ("qilui-win-" + std::to_string(::getpid()))) {
    // Clears what an earlier process with the same id may have left, so logs start empty.
    fs::remove_all(dir);
    fs::create_directories(dir);
    logPath = (dir / "QIL.log").string();
    QILresetMachine();
    log.open(logPath, std::ios::trunc);
    QILsetLogStream(&log);
    QILsetOutputStream(&out);
    // Sends console messages to a file that console() can read back, and keeps them off standard
    // error.
    kit::setConsoleLogPath((dir / "vdebug.log").string());
    kit::setConsoleToStderr(false);
  }
  // The interpreter lets go of log and out before these members are destroyed, and the console
  // settings, shared by the process, are put back for other tests.
  ~QiluiWindow() override {
    QILsetLogStream(nullptr);
    QILsetOutputStream(&std::cout);
    kit::setConsoleToStderr(true);
    kit::setConsoleLogPath("");
    fs::remove_all(dir);
  }
  // Everything reported on the console so far in this test, or an empty string if nothing made the
  // file.
  std::string console() const {
    std::ifstream f(dir / "vdebug.log");
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  // Goes through the entry and its button as a user would. A failed ASSERT leaves only this
  // helper, not the test that called it.
  void typeAndRun(QILCommandWindow& w, const std::string& text) {
    auto* entry = w.dialog()->find<kit::TextItem>("Command_TxtItem");
    ASSERT_NE(entry, nullptr);
    entry->setText(text);
    w.dialog()->find<kit::Button>("Command_ApplyBtn")->press();
  }
  fs::path dir;
  std::string logPath;
  std::ofstream log;
  std::ostringstream out;
};

TEST_F(QiluiWindow, RunsTypedTextAndShowsTheLog) {
  QILCommandWindow w(nullptr, logPath);
  w.open();
  EXPECT_TRUE(w.isOpen());
  typeAndRun(w, "x = 6;");
  typeAndRun(w, "x;");
  auto* entry = w.dialog()->find<kit::TextItem>("Command_TxtItem");
  // Running a text empties the entry, so the next one can be typed at once.
  EXPECT_EQ(entry->text(), "");
  EXPECT_EQ(w.dialog()->find<kit::TextItem>("CommandHist_Commands")->text(), "x = 6;\n\nx;\n\n");
  auto* results = w.dialog()->find<kit::TextItem>("CommandHist_Results");
  EXPECT_EQ(results->text(), "x = 6;\n6\nx;\n6\n");
  // The caret is at the very end, which keeps the newest result in view.
  EXPECT_EQ(results->caret(), static_cast<int>(results->text().size()));

  // Return in the entry runs it too; a syntax error shows the text and why it did not run.
  entry->setText("x = ;");
  // Return takes the same path as the button, so the pane is up to date at once. The error line
  // comes from the window, not from the log.
  kit::test::key(*entry, kit::key::Return);
  EXPECT_EQ(results->text(), "x = 6;\n6\nx;\n6\nx = ;\nQIL: Parsing error in line 1: syntax error.\n");
  // A text that failed is recalled too, so it can be corrected and run again.
  kit::test::key(*entry, kit::key::Up);
  EXPECT_EQ(entry->text(), "x = ;");
  kit::test::key(*entry, kit::key::Up);
  EXPECT_EQ(entry->text(), "x;");
  // The first Down returns to "x = ;", the second passes the newest text and empties the entry.
  kit::test::key(*entry, kit::key::Down);
  kit::test::key(*entry, kit::key::Down);
  EXPECT_EQ(entry->text(), "");
  w.dialog()->find<kit::Button>("Cancel")->press();
  EXPECT_FALSE(w.isOpen());
}

TEST_F(QiluiWindow, TypedCommandThatFailsSaysWhyInTheResults) {
  QILCommandWindow w(nullptr, logPath);
  w.open();
  auto* entry = w.dialog()->find<kit::TextItem>("Command_TxtItem");
  auto* results = w.dialog()->find<kit::TextItem>("CommandHist_Results");
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(results, nullptr);
  // The click gives the entry the focus before keys are sent. Later texts need no clearing,
  // because Return has emptied it.
  kit::test::click(*entry, {5, 5});
  kit::test::type(*entry, "gain = ;");
  kit::test::key(*entry, kit::key::Return);
  kit::test::type(*entry, "nosuch(2);");
  kit::test::key(*entry, kit::key::Return);
  kit::test::type(*entry, "gain = 3;");
  kit::test::key(*entry, kit::key::Return);
  // A syntax error stops the text before it has a result, so none is shown. An unknown function
  // gives nil and then its error line. The clean text that follows shows no earlier error.
  EXPECT_EQ(results->text(),
            "gain = ;\nQIL: Parsing error in line 1: syntax error.\n"
            "nosuch(2);\nnil\nERROR: nosuch is not a function/binary\n"
            "gain = 3;\n3\n");
  EXPECT_EQ(results->caret(), static_cast<int>(results->text().size()));
}

TEST_F(QiluiWindow, TypedTextIsNeitherRecordedNorMarksTheDisplay) {
  QILCommandWindow w(nullptr, logPath);
  w.open();
  const std::string rec = (dir / "rec.qil").string();
  ASSERT_TRUE(QILrecordingStart(rec));
  // Clears the flag, so that the check below sees just what the two texts do.
  QILcmdClearDisplayChanged();
  typeAndRun(w, "typed = 1;");
  QILexecText("journalled = 2;");  // what a user action does, for contrast
  // The recording has to be finished before its file is read, or part of it might not be written
  // yet.
  ASSERT_TRUE(QILrecordingFinish());
  std::ifstream f(rec);
  const std::string recorded((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(recorded.find("typed"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("journalled = 2;"), std::string::npos) << recorded;
  // Checked after both texts: neither the typed one nor the one run by QILexecText marks the
  // display.
  EXPECT_EQ(QILcmdDisplayChanged(), 0);
  // Left out of the recording, the typed text still reaches the log and the results pane.
  EXPECT_NE(w.dialog()->find<kit::TextItem>("CommandHist_Results")->text().find("typed = 1;\n1\n"), std::string::npos);
}

TEST_F(QiluiWindow, MissingLogIsReportedOnTheConsole) {
  // The directory "none" is never made, so the log cannot be opened, and the empty function keeps
  // the interpreter out of the test.
  QILCommandWindow w(nullptr, (dir / "none" / "QIL.log").string(), [](const std::string&) {});
  w.open();
  typeAndRun(w, "1;");
  EXPECT_NE(console().find("Could not open the log file. \n"), std::string::npos);
}

TEST_F(QiluiWindow, MissingItemsAreReportedAndNothingBreaks) {
  // A dialog of the right name holding one label, so every item the window looks up is missing.
  const kit::ResourceFile res = kit::ResourceFile::fromText(
      R"({"dialogs": {"QILUI_MainDialog": {"title": "Bare", "items": [{"kind": "label", "title": "nothing"}]}}})");
  QILCommandWindow w(&res, logPath);
  w.open();
  // Called directly, since there is no button to press; each call has to cope with the missing
  // items.
  w.apply();
  w.showLog();
  const std::string c = console();
  // Compared letter for letter: some messages have a full stop and some do not, and most end with
  // a blank before the line end.
  for (const char* m : {"Command Container item not found \n", "Command_TxtItem item not found \n",
                        "Command_ApplyBtn item not found.\n", "Command_CancelBtn item not found.\n",
                        "Command_History container not found. \n", "CommandHist_Results textitem not found. \n"})
    EXPECT_NE(c.find(m), std::string::npos) << m;
}

TEST_F(QiluiWindow, Picture) {
  QILCommandWindow w(nullptr, logPath);
  w.open();
  // An assignment, a list and a syntax error, so the picture shows each kind of entry.
  typeAndRun(w, "gain = 20;");
  typeAndRun(w, "list(gain, \"dB\", 1.5);");
  typeAndRun(w, "gain = ;");
  // Checks only that the picture could be made; it is not compared with another.
  EXPECT_TRUE(kit::test::renderToPng(*w.dialog(), "/tmp/qilui.png"));
}

}  // namespace
