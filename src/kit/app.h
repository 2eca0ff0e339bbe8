// kit::App: the application, its event loop, posted events, event hooks,
// timers, nested loops, the busy cursor and the beep.
//
// Background mode runs on Qt's offscreen platform and never enters a loop:
// run() returns at once, runLoop() answers -1 and notices answer 0 (OK).
// Foreground mode is the desktop; tests run it on the offscreen platform
// (QT_QPA_PLATFORM=offscreen), loops included.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/command.h"
#include "kit/event.h"
#include "kit/geometry.h"

namespace kit {

class Window;

enum class Mode { Foreground, Background };

// Runs before each event the kit dispatches: posted events, input events to
// the kit's windows and timer ticks (not paint requests). Install with
// App::setEventHook, which answers the previous hook so hooks can chain.
using EventHook = std::function<void(const Event&)>;

class App {
 public:
  // Starts the kit (once per process). argv's Qt options are left to Qt;
  // the C locale is pinned for numbers afterwards.
  static App& start(int& argc, char** argv, Mode mode);
  // A started App for tests and tools: foreground on the offscreen platform
  // unless QT_QPA_PLATFORM says otherwise.
  static App& ensureStarted();
  static bool started();
  static App& instance();  // raises State before start()
  ~App();

  Mode mode() const;
  bool background() const { return mode() == Mode::Background; }
  // The executable's directory.
  std::string programDirectory() const;

  // The main loop: returns the code given to quit() (0 by default).
  int run();
  // Ends every running loop, the main loop included.
  void quit(int code = 0);
  bool quitting() const;
  // A nested loop (modal notices and dialogs): returns the code of exitLoop().
  int runLoop();
  void exitLoop(int code);  // ends the innermost nested loop
  int loopDepth() const;
  // Handles pending events without waiting (tests, long operations).
  void processEvents();
  // Handles events until `done` answers true or `timeoutMs` passed; false on timeout.
  bool processEventsUntil(const std::function<bool()>& done, int timeoutMs = 5000);

  // Posted events: queued and dispatched by the loop in order, hooks first.
  void post(Event e);
  // A deferred call: an event of kind Deferred carrying `call`.
  void postDeferred(std::function<void()> call, void* data = nullptr);
  // Sets the hook and answers the previous one (to be called from the new one).
  EventHook setEventHook(EventHook hook);
  // Runs the hook now for an event (the layer calls it before dispatching).
  void runEventHook(const Event& e);

  // Commands: issue a name with {"State": ...} to set its enabled state.
  // Any other context runs the command in the active window's space.
  int issue(const std::string& command, Context context);
  bool commandEnabled(const std::string& command) const;
  void setCommandEnabled(const std::string& command, bool on);
  // Called when a command's state changes (the layer updates entries and buttons).
  int addCommandStateListener(std::function<void(const std::string& command, bool enabled)> f);
  void removeCommandStateListener(int id);

  // Called when a window's first frame after it was opened is on the screen (its own filter
  // sees event::WindowGone with detail 0 first); the listener may close or destroy windows.
  int addWindowDrawnListener(std::function<void(Window&)> f);
  void removeWindowDrawnListener(int id);

  // The screen (kit coordinates) and the pointer.
  Rect screenRect() const;
  Point pointerPosition() const;  // screen coordinates, y up
  Window* windowAt(Point screen) const;
  Window* activeWindow() const;

  // Busy cursor while at least one BusyCursor lives.
  void pushBusy();
  void popBusy();
  // The system beep (counted, so tests can check it; silent offscreen).
  void beep();
  int beepCount() const;

  struct Impl;
  Impl* impl() const { return d_.get(); }

 private:
  App();
  std::unique_ptr<Impl> d_;
};

class BusyCursor {
 public:
  BusyCursor() { App::instance().pushBusy(); }
  ~BusyCursor() { App::instance().popBusy(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// A repeating or one-shot timer with client data. Its notification runs from
// the event loop (after the event hook), never from inside start().
class Timer {
 public:
  using Notify = std::function<void(Timer&)>;

  Timer();
  explicit Timer(Notify notify, double periodSeconds = 0.1, bool repeat = true);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void setNotify(Notify n);
  void setPeriod(double seconds);
  double period() const;
  void setRepeat(bool on);
  bool repeat() const;
  void setData(void* data) { data_ = data; }
  void* data() const { return data_; }

  void start();  // restarts when running
  void stop();
  bool running() const;
  std::int64_t ticks() const;  // notifications so far

  struct Impl;

 private:
  std::unique_ptr<Impl> d_;
  void* data_ = nullptr;
};

}  // namespace kit
