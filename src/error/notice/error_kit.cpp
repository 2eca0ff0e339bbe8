// The queue's link to the kit: the event hook, the wake-up post and the notice presenter.
#include "error/error.h"
#include "error/error_internal.h"
#include "error/notice/notice.h"
#include "kit/app.h"

namespace {

struct KitPresenter : ErrPresenter {
  void beep() override { kit::App::instance().beep(); }
  void showNotice(const std::string& text) override { noticeBlock(text); }
};

KitPresenter& kitPresenter() {
  static KitPresenter p;
  return p;
}

}  // namespace

void errInstallEventHook() {
  if (errEventHookInstalled()) return;
  kit::App& app = kit::App::instance();
  errSetDefaultPresenter(&kitPresenter());
  errSetBackgroundProbe([] { return kit::App::started() && kit::App::instance().background(); });
  // The hook runs first and hands the event on, so hooks installed before keep working.
  auto previous = std::make_shared<kit::EventHook>();
  *previous = app.setEventHook([previous](const kit::Event& e) {
    errEventHook();
    if (*previous) (*previous)(e);
  });
  errSetWaker([] {
    if (!kit::App::started()) return;
    kit::Event wake;
    wake.kind = kit::event::Wake;
    kit::App::instance().post(wake);
  });
  errMarkHookInstalled();
}
