// Queued user messages.
//
// Code that must tell the user about a refusal or a failure never opens a notice itself: it queues the
// text with errPostMessage. Once start-up has installed the event hook, the queued messages are shown
// one by one in blocking notices, newest first, before the next event is dispatched. In background
// mode there is no event loop, so messages go to standard error instead.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A queued notice keeps at most this many bytes of its text (cut on a character boundary): a notice
// must fit on the screen. Standard error in background mode gets the whole text.
inline constexpr std::size_t kErrMessageLimit = 199;

struct ErrMessage {
  std::string text;
  int severity = 0;  // 1 file read/write failures, 2 most refusals, 3 waveform or line-style loading
};

// Shows a message to the user. The queue calls it; the GUI installs the one that opens kit notices.
class ErrPresenter {
 public:
  virtual ~ErrPresenter() = default;
  virtual void beep() = 0;
  // Blocks until the user has answered (a nested event loop).
  virtual void showNotice(const std::string& text) = 0;
};

// Queues a copy of text. A null text is ignored (it could not be told from an empty queue).
void errPostMessage(const char* text, int severity);
void errPostMessage(std::string_view text, int severity);

// Removes the newest message; empty when nothing is queued.
std::optional<ErrMessage> errPopMessage();
std::size_t errQueuedCount();

// Pops and shows every queued message, newest first, each after a beep. Messages posted while a
// notice is open are shown after it by the same loop.
void errShowMessages();
void errShowNotice(const std::string& text);

bool errEventHookInstalled();
// Shows everything queued (unless a notice of ours is already open).
void errEventHook();

// Writes every queued message to standard error as "sondrx: " + text, oldest first, and drops them.
void errPrintMessages();
// Drops every queued message (shut-down); in background mode they are printed first.
void errDiscardMessages();

// Background mode (set here, or a kit started in background mode): every post, and whatever is
// already queued, goes to standard error at once.
void errSetBackgroundMode(bool on);
bool errBackgroundMode();

// Replaces the presenter (null: the kit notice presenter, once errInstallEventHook of
// error/notice/notice.h has run at start-up). Tests install a recording one.
void errSetPresenter(ErrPresenter* presenter);
ErrPresenter* errPresenter();
