/*
 * Exercises the message queue through a presenter that records calls instead of opening windows.
 * Messages are posted, then popped singly, shown through the presenter or printed to standard
 * error. Showing and popping take the newest message first, while printing writes the oldest
 * first. The queue, the presenter pointer and the background flag are shared by the process, so
 * the fixture resets them before and after each test. In background mode, or with no presenter at
 * all, texts go to standard error, each on a line starting with "sondrx: ".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error/error.h"

namespace {

// Records beeps and notices in the order the user would see them.
struct RecordingPresenter : ErrPresenter {
  std::vector<std::string> seen;  // "beep" or the notice text
  // Runs while the notice counts as open, which lets a test post messages from inside it. Left
  // empty, it does nothing.
  std::function<void(const std::string&)> onNotice;
  void beep() override { seen.push_back("beep"); }
  void showNotice(const std::string& text) override {
    // The text is recorded before the callback runs, so whatever the callback causes lands after
    // it in the list.
    seen.push_back(text);
    if (onNotice) onNotice(text);
  }
};

class ErrorQueue : public ::testing::Test {
 protected:
  RecordingPresenter presenter;
  void SetUp() override {
    errDiscardMessages();
    errSetBackgroundMode(false);
    errSetPresenter(&presenter);
  }
  void TearDown() override {
    // The presenter is a member of the fixture and is destroyed after this, so the queue must let
    // go of its pointer first.
    errSetPresenter(nullptr);
    errDiscardMessages();
    errSetBackgroundMode(false);
  }
};

TEST_F(ErrorQueue, ShowsNewestFirstEachAfterABeep) {
  errPostMessage("first", ErrSeverity::Refusal);
  errPostMessage("second", ErrSeverity::File);
  errPostMessage(std::string("third"), ErrSeverity::Loading);
  EXPECT_EQ(errQueuedCount(), 3u);
  errShowMessages();
  EXPECT_EQ(presenter.seen, (std::vector<std::string>{"beep", "third", "beep", "second", "beep", "first"}));
  EXPECT_EQ(errQueuedCount(), 0u);
}

TEST_F(ErrorQueue, PopHandsOverTextAndSeverity) {
  EXPECT_FALSE(errPopMessage().has_value());
  errPostMessage("a", ErrSeverity::File);
  errPostMessage("b", ErrSeverity::Loading);
  // The last message posted comes off first, together with its own severity. An empty queue gives
  // an empty optional, not a blank message.
  auto m = errPopMessage();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->text, "b");
  EXPECT_EQ(m->severity, ErrSeverity::Loading);
  m = errPopMessage();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->text, "a");
  EXPECT_EQ(m->severity, ErrSeverity::File);
  EXPECT_FALSE(errPopMessage().has_value());
}

TEST_F(ErrorQueue, NullTextIsIgnoredEmptyTextIsKept) {
  // The cast gives the null the type of a C string. A null adds nothing to the queue, whereas the
  // empty text below counts as a message.
  errPostMessage(static_cast<const char*>(nullptr), ErrSeverity::Refusal);
  EXPECT_EQ(errQueuedCount(), 0u);
  errPostMessage("", ErrSeverity::Refusal);
  EXPECT_EQ(errQueuedCount(), 1u);
}

TEST_F(ErrorQueue, KeepsAtMostTheLimitWithoutSplittingACharacter) {
  std::string exact(kErrMessageLimit, 'a');
  errPostMessage(exact, ErrSeverity::Refusal);
  EXPECT_EQ(errPopMessage()->text, exact);

  // The limit counts bytes of text: exactly that many pass uncut, and the three extra ones here
  // are dropped.
  errPostMessage(exact + "bcd", ErrSeverity::Refusal);
  EXPECT_EQ(errPopMessage()->text, exact);

  // A two-byte character straddling the limit is dropped whole.
  std::string utf8(kErrMessageLimit - 1, 'a');
  // The first byte of the character is the last one that fits and its second byte falls past the
  // limit. A plain cut would leave half a character, so the stored text ends one byte below the
  // limit.
  utf8 += "\xc3\xa9tail";
  errPostMessage(utf8, ErrSeverity::Refusal);
  EXPECT_EQ(errPopMessage()->text, std::string(kErrMessageLimit - 1, 'a'));
}

TEST_F(ErrorQueue, MessagePostedDuringANoticeIsShownAfterIt) {
  errPostMessage("outer", ErrSeverity::Refusal);
  presenter.onNotice = [&](const std::string& text) {
    if (text == "outer") {
      errPostMessage("inner", ErrSeverity::Refusal);
      // The nested loop of the notice dispatches events: the hook must not open a second notice.
      errEventHook();
    }
  };
  // One call from the test body is enough: by the time it returns, the message posted on the way
  // has been shown too.
  errEventHook();
  EXPECT_EQ(presenter.seen, (std::vector<std::string>{"beep", "outer", "beep", "inner"}));
}

TEST_F(ErrorQueue, HookWithNothingQueuedShowsNothing) {
  errEventHook();
  EXPECT_TRUE(presenter.seen.empty());
}

TEST_F(ErrorQueue, BackgroundModeWritesToStandardErrorAndShowsNothing) {
  errPostMessage("before the mode was known", ErrSeverity::Refusal);
  // Capturing starts before the mode changes, so the message already queued is caught whether the
  // switch or a later call writes it.
  testing::internal::CaptureStderr();
  errSetBackgroundMode(true);
  std::string longText(300, 'x');
  errPostMessage(longText, ErrSeverity::Refusal);
  errShowMessages();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "sondrx: before the mode was known\nsondrx: " + longText + "\n");
  EXPECT_TRUE(presenter.seen.empty());
  EXPECT_EQ(errQueuedCount(), 0u);
}

TEST_F(ErrorQueue, PrintWritesOldestFirstAndEmpties) {
  errPostMessage("one", ErrSeverity::File);
  errPostMessage("two", ErrSeverity::File);
  testing::internal::CaptureStderr();
  errPrintMessages();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "sondrx: one\nsondrx: two\n");
  EXPECT_EQ(errQueuedCount(), 0u);
}

TEST_F(ErrorQueue, WithoutAPresenterTextsGoToStandardError) {
  errSetPresenter(nullptr);
  // Clearing the presenter can still leave one in force when the kit's own is installed in the
  // same program. The text would then not go to standard error, so the test is skipped.
  if (errPresenter() != nullptr) GTEST_SKIP() << "a kit presenter is installed";
  errPostMessage("lost?", ErrSeverity::Refusal);
  testing::internal::CaptureStderr();
  errShowMessages();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "sondrx: lost?\n");
}

}  // namespace
