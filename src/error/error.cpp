#include "error/error.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "error/error_internal.h"

namespace {

struct Queue {
  std::vector<ErrMessage> stack;  // newest at the back
  std::function<void()> waker;
  std::function<bool()> kitBackground;  // the GUI's answer, once installed
  ErrPresenter* presenter = nullptr;
  ErrPresenter* defaultPresenter = nullptr;
  bool hookInstalled = false;
  bool background = false;
  bool showing = false;
};

Queue& queue() {
  static Queue q;
  return q;
}

// Cuts at most kErrMessageLimit bytes without splitting a UTF-8 sequence.
std::string capped(std::string_view text) {
  if (text.size() <= kErrMessageLimit) return std::string(text);
  std::size_t n = kErrMessageLimit;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return std::string(text.substr(0, n));
}

void writeStderr(std::string_view text) {
  std::string line = "sondrx: ";
  line.append(text);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Runs fn and clears the flag on every way out, so a throwing notice cannot wedge the queue.
struct ShowingGuard {
  bool& flag;
  explicit ShowingGuard(bool& f) : flag(f) { flag = true; }
  ~ShowingGuard() { flag = false; }
};

}  // namespace

void errPostMessage(const char* text, ErrSeverity severity) {
  if (text == nullptr) return;
  errPostMessage(std::string_view(text), severity);
}

void errPostMessage(std::string_view text, ErrSeverity severity) {
  Queue& q = queue();
  if (errBackgroundMode()) {
    errPrintMessages();  // whatever waited from before the mode was known, first
    writeStderr(text);
    return;
  }
  q.stack.push_back(ErrMessage{capped(text), severity});
  if (q.hookInstalled && q.waker) q.waker();
}

std::optional<ErrMessage> errPopMessage() {
  Queue& q = queue();
  if (q.stack.empty()) return std::nullopt;
  ErrMessage m = std::move(q.stack.back());
  q.stack.pop_back();
  return m;
}

std::size_t errQueuedCount() { return queue().stack.size(); }

void errShowNotice(const std::string& text) {
  ErrPresenter* p = errPresenter();
  if (p == nullptr) {
    // No display: never lose the text.
    writeStderr(text);
    return;
  }
  p->beep();
  p->showNotice(text);
}

void errShowMessages() {
  Queue& q = queue();
  if (errBackgroundMode()) {
    errPrintMessages();
    return;
  }
  ShowingGuard guard(q.showing);
  while (auto m = errPopMessage()) errShowNotice(m->text);
}

void errEventHook() {
  Queue& q = queue();
  // A notice runs a nested loop that calls the hook again; the outer loop shows what arrives meanwhile.
  if (q.showing || q.stack.empty()) return;
  errShowMessages();
}

bool errEventHookInstalled() { return queue().hookInstalled; }

void errPrintMessages() {
  Queue& q = queue();
  std::vector<ErrMessage> all;
  all.swap(q.stack);
  for (const ErrMessage& m : all) writeStderr(m.text);
}

void errDiscardMessages() {
  // Background mode has no notices: messages still waiting are printed, not lost.
  if (errBackgroundMode()) errPrintMessages();
  std::vector<ErrMessage>().swap(queue().stack);
}

void errSetBackgroundMode(bool on) {
  Queue& q = queue();
  q.background = on;
  if (on) errPrintMessages();
}

bool errBackgroundMode() {
  Queue& q = queue();
  return q.background || (q.kitBackground && q.kitBackground());
}

void errSetBackgroundProbe(std::function<bool()> probe) { queue().kitBackground = std::move(probe); }

void errSetPresenter(ErrPresenter* presenter) { queue().presenter = presenter; }

ErrPresenter* errPresenter() {
  Queue& q = queue();
  return q.presenter != nullptr ? q.presenter : q.defaultPresenter;
}

void errSetDefaultPresenter(ErrPresenter* presenter) { queue().defaultPresenter = presenter; }

void errSetWaker(std::function<void()> waker) { queue().waker = std::move(waker); }

void errMarkHookInstalled() { queue().hookInstalled = true; }
