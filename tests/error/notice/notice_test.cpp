// The queue and the notices through the kit: hooks, posted wake-ups, answered notices, commands.
#include "error/notice/notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error/error.h"
#include "kit/app.h"
#include "kit/testing.h"
#include "kit/window.h"
#include "support/kit_items.h"

namespace {

// The message queue, the background flag, the presenter and the notice answers belong to the
// process, not to one test, so the fixture resets them around every test.
class ErrorNotice : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::test::app();
    // In background mode texts go to standard error instead of a notice, so the mode has to be off
    // for the notices below to appear.
    errSetBackgroundMode(false);
    errSetPresenter(nullptr);
    errDiscardMessages();
    // Each notice is answered 0 unless a test puts its own answer function in place.
    kit::test::answerNotices([](const std::string&) { return 0; });
    kit::test::clearNoticesSeen();
  }
  void TearDown() override {
    // A test's answer function may capture its locals by reference, as the one with depth does,
    // and those are gone by now. Replacing it with an empty function keeps it from being called
    // later.
    kit::test::answerNotices({});
    errDiscardMessages();
  }
};

// One test walks the life of the queue: the hook is installed once per process.
TEST_F(ErrorNotice, MessagesWaitForTheHookThenShowNewestFirstWithABeep) {
  kit::App& app = kit::App::instance();
  errPostMessage("posted first", ErrSeverity::Refusal);
  errPostMessage("posted second", ErrSeverity::Refusal);
  errPostMessage("posted third", ErrSeverity::File);
  // Start-up: nothing is shown before the hook is installed, whatever the loop does.
  app.postDeferred([] {});
  app.processEvents();
  EXPECT_TRUE(kit::test::noticesSeen().empty());
  EXPECT_EQ(errQueuedCount(), 3u);

  // The app is shared by the whole process, so beeps are counted from here: three notices must add
  // exactly three.
  int beeps = app.beepCount();
  errInstallEventHook();
  errInstallEventHook();  // once only
  app.postDeferred([] {});
  app.processEvents();
  // Order depends only on posting time: the File message comes first because it was posted last,
  // not because of its severity.
  EXPECT_EQ(kit::test::noticesSeen(), (std::vector<std::string>{"posted third", "posted second", "posted first"}));
  EXPECT_EQ(app.beepCount(), beeps + 3);
  EXPECT_EQ(errQueuedCount(), 0u);

  // A message posted while the loop is idle wakes it: no other event is needed.
  kit::test::clearNoticesSeen();
  errPostMessage("while idle", ErrSeverity::Refusal);
  EXPECT_TRUE(app.processEventsUntil([] { return !kit::test::noticesSeen().empty(); }, 2000));
  EXPECT_EQ(kit::test::noticesSeen(), (std::vector<std::string>{"while idle"}));

  // A message posted from inside a notice is shown after it, not inside it.
  kit::test::clearNoticesSeen();
  std::vector<int> depth;
  kit::test::answerNotices([&](const std::string& text) {
    depth.push_back(static_cast<int>(kit::test::noticesSeen().size()));
    // The check on the text ends the chain. Without it, the answer to "inner" would post another
    // "inner", and the queue would never run dry.
    if (text == "outer") errPostMessage("inner", ErrSeverity::Refusal);
    return 0;
  });
  errPostMessage("outer", ErrSeverity::Refusal);
  EXPECT_TRUE(app.processEventsUntil([] { return kit::test::noticesSeen().size() == 2; }, 2000));
  EXPECT_EQ(kit::test::noticesSeen(), (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(ErrorNotice, NoticeBlockAnswers) {
  kit::test::answerNotices([](const std::string& text) { return text == "cancel me" ? 1 : 0; });
  EXPECT_EQ(noticeBlock("Please plot a node first."), 0);
  // noticeBlock hands back the number the answer function returned, so 1 here comes from the text
  // matching "cancel me".
  EXPECT_EQ(noticeBlock("cancel me", true), 1);
  EXPECT_EQ(kit::test::noticesSeen(), (std::vector<std::string>{"Please plot a node first.", "cancel me"}));
}

TEST_F(ErrorNotice, NonModalNoticeIsReusedAndClosedByOk) {
  EXPECT_EQ(noticeShowWindow(), nullptr);
  noticeShow("first text");
  kit::Dialog* d = noticeShowWindow();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isOpen());
  noticeShow("second text");
  // The same pointer comes back after the second call, so only the label changes and no second
  // window opens.
  EXPECT_EQ(noticeShowWindow(), d);
  auto* label = d->find<kit::Label>("Text");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "second text");
  auto* ok = d->find<kit::Button>("OK");
  ASSERT_NE(ok, nullptr);
  // Pressing OK closes the dialog but must leave the object alive, because d is read again on the
  // next line.
  ok->press();
  EXPECT_FALSE(d->isOpen());
}

// Builds a dialog with a single button, whose item name and command value are both "Preferences".
// "Postprocessor" has no button, so issuing it works through the command table alone.
kit::DialogSpec commandDialog() {
  kit::ItemSpec button = sondrx::test::kitItem("button", "Preferences", "command", kit::Value("Preferences"));
  button.title = "Preferences...";
  kit::DialogSpec spec = sondrx::test::kitDialogSpec("CommandTest", {button});
  spec.title = "Commands";
  return spec;
}

TEST_F(ErrorNotice, CommandsAreEnabledAndDisabledByName) {
  // The handlers capture both counters by reference. The comma in their return statements counts
  // the call and then answers 1, which issue passes on to its caller.
  int runs = 0, other = 0;
  std::vector<kit::CommandEntry> table = {
      {"Preferences", [&](const kit::Command&, kit::Context&) { return ++runs, 1; }, {}},
      {"Postprocessor", [&](const kit::Command&, kit::Context&) { return ++other, 1; }, {}},
  };
  auto dialog = kit::Dialog::fromSpec(commandDialog());
  dialog->setCommandSpace(cmdDictFromTable(table));
  EXPECT_EQ(dialog->issue("Preferences"), 1);
  EXPECT_EQ(runs, 1);

  // The switch goes by command name and is given no dialog, yet it must reach both the command
  // table and the button.
  cmdSetEnabled("Preferences", false);
  EXPECT_FALSE(cmdEnabled("Preferences"));
  EXPECT_TRUE(cmdEnabled("Postprocessor"));
  // A disabled command answers -1 and its handler does not run. The count of 1 checked further
  // down covers this call and the button press together.
  EXPECT_EQ(dialog->issue("Preferences"), -1);
  if (auto* b = dialog->find<kit::Button>("Preferences")) {
    EXPECT_FALSE(b->enabled());
    b->press();
  }
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(dialog->issue("Postprocessor"), 1);
  EXPECT_EQ(other, 1);

  // Enabling again restores the command for this test and leaves no disabled name behind for later
  // ones.
  cmdSetEnabled("Preferences", true);
  EXPECT_TRUE(cmdEnabled("Preferences"));
  EXPECT_EQ(dialog->issue("Preferences"), 1);
  EXPECT_EQ(runs, 2);
}

TEST_F(ErrorNotice, CommandTablesLaterRowsWin) {
  EXPECT_EQ(cmdDictFromTable(nullptr), nullptr);
  std::vector<std::vector<kit::CommandEntry>> tables = {
      {{"a", [](const kit::Command&, kit::Context&) { return 1; }, {}},
       {"b", [](const kit::Command&, kit::Context&) { return 2; }, {}}},
      {{"a", [](const kit::Command&, kit::Context&) { return 3; }, {}}},
  };
  // The second table has its own row "a", so its handler, answering 3, replaces the one answering
  // 1. Row "b" appears only in the first table and keeps 2.
  auto space = cmdDictFromTables(tables);
  ASSERT_NE(space, nullptr);
  kit::Context ctx;
  ASSERT_NE(space->find("a"), nullptr);
  EXPECT_EQ(space->find("a")->handler(*space->find("a"), ctx), 3);
  EXPECT_EQ(space->find("b")->handler(*space->find("b"), ctx), 2);
  EXPECT_EQ(space->find("c"), nullptr);
}

TEST_F(ErrorNotice, QuitEventEndsEveryLoop) {
  kit::App& app = kit::App::instance();
  auto dialog = kit::Dialog::fromSpec(commandDialog());
  kit::Event other;
  other.kind = kit::event::Close;
  // A Close event is not a quit event: the call answers false and the application keeps running.
  EXPECT_FALSE(catchQuitEvent(*dialog, other));
  EXPECT_FALSE(app.quitting());
  int loopCode = 99;
  app.postDeferred([&] {
    kit::Event gone;
    gone.kind = kit::event::WindowGone;
    gone.detail = 1;
    catchQuitEvent(*dialog, gone);
  });
  // The deferred call runs inside this loop, and the WindowGone event it passes on is what makes
  // the loop return.
  loopCode = app.runLoop();
  (void)loopCode;
  EXPECT_TRUE(app.quitting());
}

}  // namespace
