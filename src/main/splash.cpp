/*
 * Shows the start-up window and leaves the start-up work to the event loop. A window event and a
 * one-second timer compete to begin that work; both end in start(), which lets it through once.
 * The busy cursor pushed by run() is popped by close() or, failing that, by the destructor.
 */
#include "main/splash.h"

#include <exception>

#include "kit/app.h"
#include "kit/console.h"
#include "kit/resource.h"
#include "kit/window.h"

std::unique_ptr<Splash> Splash::open(const std::string& banner, const kit::ResourceFile* res) {
  std::unique_ptr<Splash> s(new Splash);
  try {
    s->window_ = res ? kit::Dialog::load(*res, "splash") : kit::Dialog::load("splash.vr", "splash");
  } catch (const std::exception& e) {
    // A missing or broken splash only skips the splash.
    kit::consoleWrite(std::string("No splash: ") + e.what() + "\n");
    return nullptr;
  }
  kit::Dialog& w = *s->window_;
  if (auto* ok = w.find<kit::Button>("OK")) {
    // The raw pointer stays good when the unique_ptr is moved, because the Splash itself does not
    // move.
    Splash* self = s.get();
    ok->setHandler([self](kit::Button&) { self->close(); });
    ok->hide();
  }
  if (auto* l = w.find<kit::Label>("Label Item")) l->setText(banner);
  return s;
}

void Splash::start() {
  if (fallback_) fallback_->stop();
  if (auto f = std::move(then_)) {
    // Cleared before the call, so a second trigger finds nothing to run; a moved-from
    // std::function need not be empty.
    then_ = nullptr;
    f();
  }
}

Splash::~Splash() {
  if (busy_ && kit::App::started()) kit::App::instance().popBusy();
}

void Splash::run(std::function<void()> then) {
  then_ = std::move(then);
  window_->center();
  window_->setEventFilter([this](const kit::Event& e) {
    if (e.kind != kit::event::WindowGone || e.detail != 0 || !then_) return false;
    // From the loop, not inside the window's own paint.
    kit::App::instance().postDeferred([this] { start(); });
    return false;
  });
  fallback_ = std::make_unique<kit::Timer>([this](kit::Timer&) { start(); }, 1.0, false);
  fallback_->start();
  window_->open();
  if (!busy_) {
    kit::App::instance().pushBusy();
    busy_ = true;
  }
}

void Splash::close() {
  if (fallback_) fallback_->stop();
  if (busy_) {
    kit::App::instance().popBusy();
    busy_ = false;
  }
  // The filter goes first, so an event raised by closing cannot post another start().
  window_->setEventFilter({});
  window_->close();
  if (auto* ok = window_->find<kit::Button>("OK")) ok->show();
}
