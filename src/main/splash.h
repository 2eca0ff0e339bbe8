// The splash window: the program's banner on the screen while start-up runs. Start-up itself
// runs from the event loop once the splash has been drawn, so the user sees it at once.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kit {
class Dialog;
class ResourceFile;
class Timer;
}  // namespace kit

class Splash {
 public:
  // The window "splash" of the resource (none: "splash.vr" beside the program) with the banner
  // in its "Label Item" and its "OK" hidden; null when it cannot be loaded (no splash then).
  static std::unique_ptr<Splash> open(const std::string& banner, const kit::ResourceFile* res = nullptr);
  ~Splash();
  Splash(const Splash&) = delete;
  Splash& operator=(const Splash&) = delete;

  // Centred on the screen with the busy cursor; `then` runs from the event loop once the window
  // is drawn on the screen (once; after a second at the latest, should no frame be reported).
  void run(std::function<void()> then);
  // Busy cursor off, the window closed, its OK shown again (for a later About).
  void close();

  kit::Dialog& window() { return *window_; }

 private:
  Splash() = default;
  std::unique_ptr<kit::Dialog> window_;
  void start();
  std::function<void()> then_;
  std::unique_ptr<kit::Timer> fallback_;
  bool busy_ = false;
};
