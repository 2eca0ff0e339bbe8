// Private parts of kit::App shared with the window code.
#pragma once

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "kit/app.h"

namespace kit {

class Window;

// Input events to kit windows pass here first (hooks, window and item
// filters); true consumes the event.
bool dispatchInput(QObject* receiver, QEvent* e);

// Modal windows and notices, innermost last. While one is up, presses in any
// other window beep and all input to other windows is dropped (the kit's own
// modality rather than Qt's, which drops presses without a sound).
void pushModal(QWidget* w);
void popModal(QWidget* w);
bool blockedByModal(QObject* receiver, QEvent* e);

struct App::Impl {
  Mode mode = Mode::Foreground;
  QApplication* qapp = nullptr;
  bool ownsQapp = false;
  QObject* poster = nullptr;
  EventHook hook;
  std::vector<QEventLoop*> loops;
  bool quitting = false;
  int quitCode = 0;
  int beeps = 0;
  int busy = 0;
  std::int64_t serial = 0;
  std::map<std::string, bool> disabled;  // command name -> disabled
  std::map<int, std::function<void(const std::string&, bool)>> listeners;
  int nextListener = 1;
  bool offscreen = false;
  std::vector<QPointer<QWidget>> modal;
  std::map<int, std::function<void(Window&)>> drawnListeners;
};

// A window's first frame after it was shown is on the screen: its filter gets event 12 with
// detail 0, then the application's listeners are called.
void windowDrawn(Window& w);

}  // namespace kit
