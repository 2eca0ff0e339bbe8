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

// Chosen by the caller and handed back by errPopMessage; the queue itself never reads it.
enum class ErrSeverity : int {
  None = 0,
  File = 1,     // a file could not be opened, read or written
  Select = 1,   // the user must first select something (a pane) to act on
  Refusal = 2,  // most messages: an action refused, nothing to act on, a bad preference
  Loading = 3,  // waveform data or line-style preferences failed to load
};

struct ErrMessage {
  std::string text;
  ErrSeverity severity = ErrSeverity::None;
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
void errPostMessage(const char* text, ErrSeverity severity);
void errPostMessage(std::string_view text, ErrSeverity severity);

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
