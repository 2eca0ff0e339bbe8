#include "kit/app.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "kit/app_private.h"
#include "kit/console.h"
#include "kit/exception.h"
#include "kit/qt_private.h"
#include "kit/resource.h"
#include "kit/window.h"
#include "kit/window_private.h"

namespace kit {

namespace {

App* g_app = nullptr;

class KitApplication : public QApplication {
 public:
  KitApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* e) override {
    // Everything the loop dispatches passes here: an exception a handler
    // lets out is reported and the loop goes on (Qt cannot unwind through
    // its own frames).
    try {
      switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
          if (blockedByModal(receiver, e)) return true;
          if (dispatchInput(receiver, e)) return true;
          break;
        default:
          break;
      }
      return QApplication::notify(receiver, e);
    } catch (const std::exception& ex) {
      consoleLine(std::string("sondrx: unhandled error in an event handler: ") + ex.what());
    } catch (...) {
      consoleLine("sondrx: unhandled error in an event handler");
    }
    return true;
  }
};

const QEvent::Type kPostedType = static_cast<QEvent::Type>(QEvent::User + 0x45);

struct PostedEvent : QEvent {
  explicit PostedEvent(Event ev) : QEvent(kPostedType), e(std::move(ev)) {}
  Event e;
};

class Poster : public QObject {
 public:
  bool event(QEvent* qe) override {
    if (qe->type() != kPostedType) return QObject::event(qe);
    Event e = std::move(static_cast<PostedEvent*>(qe)->e);
    App& app = App::instance();
    app.runEventHook(e);
    if (e.call) e.call();
    return true;
  }
};

}  // namespace

void pushModal(QWidget* w) {
  if (g_app && w) g_app->impl()->modal.push_back(w);
}

void popModal(QWidget* w) {
  if (!g_app) return;
  auto& m = g_app->impl()->modal;
  for (auto it = m.end(); it != m.begin();) {
    --it;
    if (it->data() == w || it->isNull()) {
      m.erase(it);
      if (w) return;
    }
  }
}

bool blockedByModal(QObject* receiver, QEvent* e) {
  if (!g_app) return false;
  auto& m = g_app->impl()->modal;
  while (!m.empty() && (m.back().isNull() || !m.back()->isVisible())) m.pop_back();
  if (m.empty()) return false;
  auto* w = qobject_cast<QWidget*>(receiver);
  if (!w) return false;
  QWidget* top = w->window();
  QWidget* modal = m.back();
  // The modal window itself, its popups (menus, choice lists) and tool tips pass.
  if (top == modal || modal->isAncestorOf(w)) return false;
  Qt::WindowType type = top->windowType();
  if (type == Qt::Popup || type == Qt::ToolTip) return false;
  if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) g_app->beep();
  return true;
}

// A QApplication for code that needs fonts or painting without a started App.
void ensureGui() {
  if (!QApplication::instance()) App::ensureStarted();
}

App::App() : d_(std::make_unique<Impl>()) {}

App::~App() {
  delete d_->poster;
  if (d_->ownsQapp) delete d_->qapp;
  g_app = nullptr;
}

namespace {
// Without a screen, Qt's notes about what the offscreen platform lacks (size hints, a runtime
// folder) tell the user nothing and would mix into a background run's error output, which is
// where the script's own errors go. Its critical and fatal messages still reach standard error.
void offscreenMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}
}  // namespace

App& App::start(int& argc, char** argv, Mode mode) {
  if (g_app) throw State("The kit is already started.");
  if (mode == Mode::Background) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Without a display there is no desktop: run offscreen rather than abort.
  if (mode == Mode::Foreground && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
      qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qgetenv("QT_QPA_PLATFORM") == "offscreen") qInstallMessageHandler(offscreenMessages);
  // The kit draws into images and never uses OpenGL: not probing for it saves loading the GL
  // libraries and a round trip to the X server at every start.
  if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
  static App* app = nullptr;
  app = new App();
  g_app = app;
  app->d_->mode = mode;
  if (QApplication::instance()) {
    app->d_->qapp = qobject_cast<QApplication*>(QApplication::instance());
  } else {
    app->d_->qapp = new KitApplication(argc, argv);
    app->d_->ownsQapp = true;
  }
  // Qt sets the locale from the environment; numbers stay in the C locale.
  std::setlocale(LC_NUMERIC, "C");
  app->d_->offscreen = QGuiApplication::platformName() == "offscreen" || QGuiApplication::platformName() == "minimal";
  QApplication::setQuitOnLastWindowClosed(false);
  app->d_->poster = new Poster();
  return *app;
}

App& App::ensureStarted() {
  if (g_app) return *g_app;
  static int argc = 1;
  static char name[] = "sondrx";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  App& a = start(argc, argv, Mode::Foreground);
  // Kept to the end of the process: Qt objects may live in statics of tests.
  return a;
}

bool App::started() { return g_app != nullptr; }

App& App::instance() {
  if (!g_app) throw State("The kit is not started.");
  return *g_app;
}

Mode App::mode() const { return d_->mode; }

std::string App::programDirectory() const { return ResourceFile::directory(); }

int App::run() {
  if (background() || d_->quitting) return d_->quitCode;
  return QApplication::exec();
}

void App::quit(int code) {
  d_->quitting = true;
  d_->quitCode = code;
  for (auto it = d_->loops.rbegin(); it != d_->loops.rend(); ++it) (*it)->exit(-1);
  QApplication::exit(code);
}

bool App::quitting() const { return d_->quitting; }

int App::runLoop() {
  if (background() || d_->quitting) return -1;
  QEventLoop loop;
  d_->loops.push_back(&loop);
  int r = loop.exec();
  std::erase(d_->loops, &loop);
  return r;
}

void App::exitLoop(int code) {
  if (!d_->loops.empty()) d_->loops.back()->exit(code);
}

int App::loopDepth() const { return static_cast<int>(d_->loops.size()); }

void App::processEvents() {
  QApplication::sendPostedEvents();
  QApplication::processEvents(QEventLoop::AllEvents);
}

bool App::processEventsUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

void App::post(Event e) {
  e.serial = ++d_->serial;
  QApplication::postEvent(d_->poster, new PostedEvent(std::move(e)));
}

void App::postDeferred(std::function<void()> call, void* data) {
  Event e;
  e.kind = event::Deferred;
  e.call = std::move(call);
  e.data = data;
  post(std::move(e));
}

EventHook App::setEventHook(EventHook hook) {
  EventHook old = std::move(d_->hook);
  d_->hook = std::move(hook);
  return old;
}

void App::runEventHook(const Event& e) {
  if (d_->hook) {
    EventHook h = d_->hook;  // the hook may replace itself
    h(e);
  }
}

int App::issue(const std::string& command, Context context) {
  std::string state = context.text("State");
  if (state == "Disabled" || state == "Enabled") {
    setCommandEnabled(command, state == "Enabled");
    return 1;
  }
  Window* w = context.dialog ? context.dialog : activeWindow();
  if (!w) return -1;
  return w->issue(command, std::move(context));
}

bool App::commandEnabled(const std::string& command) const {
  auto it = d_->disabled.find(command);
  return it == d_->disabled.end() || !it->second;
}

void App::setCommandEnabled(const std::string& command, bool on) {
  if (commandEnabled(command) == on) return;
  d_->disabled[command] = !on;
  auto ls = d_->listeners;  // a listener may remove itself
  for (auto& [id, f] : ls) f(command, on);
}

int App::addCommandStateListener(std::function<void(const std::string&, bool)> f) {
  int id = d_->nextListener++;
  d_->listeners[id] = std::move(f);
  return id;
}

void App::removeCommandStateListener(int id) { d_->listeners.erase(id); }

int App::addWindowDrawnListener(std::function<void(Window&)> f) {
  int id = d_->nextListener++;
  d_->drawnListeners[id] = std::move(f);
  return id;
}

void App::removeWindowDrawnListener(int id) { d_->drawnListeners.erase(id); }

void windowDrawn(Window& w) {
  if (auto f = w.impl()->filter) {
    Event e;
    e.kind = event::WindowGone;
    e.detail = 0;
    e.window = &w;
    f(e);
  }
  if (!App::started() || !liveWindows().count(&w)) return;
  // A copy: a listener may remove itself or others.
  const auto listeners = App::instance().impl()->drawnListeners;
  for (const auto& [id, f] : listeners) {
    if (!liveWindows().count(&w)) return;
    f(w);
  }
}

Rect App::screenRect() const {
  QScreen* s = QGuiApplication::primaryScreen();
  if (!s) return Rect{0, 0, 1024, 768};
  QRect g = s->geometry();
  return Rect{0, 0, g.width(), g.height()};
}

Point App::pointerPosition() const {
  QPoint p = QCursor::pos();
  return Point{p.x(), Flip{screenRect().height}.pixel(p.y())};
}

void App::pushBusy() {
  if (d_->busy++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void App::popBusy() {
  if (d_->busy <= 0) return;
  if (--d_->busy == 0) QApplication::restoreOverrideCursor();
}

void App::beep() {
  ++d_->beeps;
  if (!d_->offscreen && !background()) QApplication::beep();
}

int App::beepCount() const { return d_->beeps; }

// ---------------------------------------------------------------- timers

struct Timer::Impl {
  QTimer* t = nullptr;
  Notify notify;
  std::int64_t ticks = 0;
  bool inNotify = false;
  bool dead = false;
};

Timer::Timer() : d_(std::make_unique<Impl>()) {
  ensureGui();
  d_->t = new QTimer();
  d_->t->setTimerType(Qt::PreciseTimer);
  Impl* d = d_.get();
  QObject::connect(d_->t, &QTimer::timeout, [this, d]() {
    if (d->dead) return;
    ++d->ticks;
    Event e;
    e.kind = event::Timer;
    e.data = data_;
    if (App::started()) App::instance().runEventHook(e);
    if (d->dead || !d->notify) return;
    Notify n = d->notify;  // the notification may replace or delete the timer
    d->inNotify = true;
    n(*this);
    // `this` may be gone now; `d` lives on until its QTimer is deleted.
    d->inNotify = false;
  });
  d_->t->setInterval(100);
}

Timer::Timer(Notify notify, double periodSeconds, bool repeat) : Timer() {
  setNotify(std::move(notify));
  setPeriod(periodSeconds);
  setRepeat(repeat);
}

Timer::~Timer() {
  d_->dead = true;
  d_->t->stop();
  if (d_->inNotify) {
    // Deleted from its own notification: Qt is still inside the timer's signal.
    d_->t->deleteLater();
    Impl* leaked = d_.release();
    QObject::connect(leaked->t, &QObject::destroyed, [leaked]() { delete leaked; });
  } else {
    delete d_->t;
  }
}

void Timer::setNotify(Notify n) { d_->notify = std::move(n); }

void Timer::setPeriod(double seconds) {
  double ms = seconds * 1000.0;
  if (!(ms >= 0)) ms = 0;
  if (ms > 2e9) ms = 2e9;
  d_->t->setInterval(static_cast<int>(ms + 0.5));
}

double Timer::period() const { return d_->t->interval() / 1000.0; }
void Timer::setRepeat(bool on) { d_->t->setSingleShot(!on); }
bool Timer::repeat() const { return !d_->t->isSingleShot(); }
void Timer::start() { d_->t->start(); }
void Timer::stop() { d_->t->stop(); }
bool Timer::running() const { return d_->t->isActive(); }
std::int64_t Timer::ticks() const { return d_->ticks; }

}  // namespace kit

// Under LeakSanitizer: fontconfig keeps caches it never frees (loaded by Qt's
// font database), and on a real X server Qt's D-Bus connection keeps its
// buffers; they are not leaks of ours.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIT_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KIT_LSAN 1
#endif
#ifdef KIT_LSAN
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
#endif
