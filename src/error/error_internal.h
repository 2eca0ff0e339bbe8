// Glue between the message queue and the kit event loop (error/notice/error_kit.cpp).
#pragma once

#include <functional>

// Called after each post once the event hook is installed, so that an idle loop wakes up.
void errSetWaker(std::function<void()> waker);
// Whether the kit runs in background mode (the notice presenter installs it with the hook).
void errSetBackgroundProbe(std::function<bool()> probe);
// Marks the hook installed (errInstallEventHook).
void errMarkHookInstalled();
// The kit notice presenter, used while no other presenter is set.
class ErrPresenter;
void errSetDefaultPresenter(ErrPresenter* presenter);
