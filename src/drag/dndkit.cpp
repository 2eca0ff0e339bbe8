#include "drag/dndkit.h"

#include <algorithm>

#include "drag/dragimages.h"
#include "kit/app.h"
#include "kit/console.h"
#include "kit/prefs.h"
#include "kit/resource.h"
#include "kit/window.h"

namespace drag {

namespace {

constexpr int kImageGap = 4;

class KitPlatform final : public DndPlatform {
 public:
  KitPlatform() {
    const kit::ResourceFile res = kit::ResourceFile::open("drag.vr");
    dragImagesLoad(&res);
    // The shipped threshold, unless start-up has given the store one already.
    kit::Prefs& prefs = kit::Prefs::global();
    if (!prefs.findDefault("DragDistance")) {
      if (const kit::Value* v = kit::find(res.preferences(), "DragDistance"))
        prefs.addDefaults(kit::Dict{{"DragDistance", *v}});
    }
  }
  ~KitPlatform() override { dragImagesFree(); }

  int dragDistance() override {
    const kit::Value* v = kit::Prefs::global().find("DragDistance");
    if (v && v->isInt()) return static_cast<int>(std::clamp<std::int64_t>(v->asInt(), 0, 1000));
    if (v && v->isReal()) return static_cast<int>(std::clamp(v->asReal(), 0.0, 1000.0));
    return kDefaultDragDistance;
  }

  void beep() override { kit::App::instance().beep(); }

  void startDrag(DragItem&, unsigned, kit::Point) override { window_.hide(); }

  void showImage(const kit::Image* image, kit::Point at) override {
    if (!image || image->isNull()) {
      window_.hide();
      return;
    }
    if (image != shown_) {
      // The image hangs just below and right of the pointer, never under it: the window under the pointer is
      // asked for at every move, and the image window must not be the answer.
      window_.setImage(*image, kit::Point{-kImageGap, image->height() - 1 + kImageGap});
      shown_ = image;
    }
    window_.moveTo(at);
    window_.show();
  }

  void endDrag() override {
    window_.hide();
    shown_ = nullptr;
  }

 private:
  kit::ImageWindow window_;
  const kit::Image* shown_ = nullptr;
};

}  // namespace

std::unique_ptr<DndPlatform> dndKitPlatform() { return std::make_unique<KitPlatform>(); }

std::unique_ptr<DndManager> dndCreateManager() { return std::make_unique<DndManager>(dndKitPlatform(), true); }

DndEvent dndEventFrom(kit::Window& window, const kit::Event& ev) {
  DndEvent e;
  e.pos = ev.screen;
  e.binding = ev.binding;
  e.modifiers = ev.modifiers;
  if (ev.isPress()) {
    e.item = &window;
    e.window = &window;
  } else {
    // The pointer belongs to the pressed window while a button is held: find the one it is over.
    kit::Window* under = kit::App::instance().windowAt(ev.screen);
    e.item = under;
    e.window = under;
  }
  return e;
}

bool dndRouteEvent(kit::Window& window, const kit::Event& ev) {
  DndManager* m = dndGetManager();
  if (!m) return false;
  if (ev.isPress()) return m->buttonDown(&window, dndEventFrom(window, ev));
  if (ev.isMotion()) {
    const DndEvent e = dndEventFrom(window, ev);
    if (!m->isDragging(&window, e)) return false;
    m->dragMotion(e);
    return true;
  }
  if (ev.isRelease()) return m->buttonUp(&window, dndEventFrom(window, ev));
  return false;
}

void dndRouteWindow(kit::Window& window) {
  kit::Window* w = &window;
  window.setEventFilter([w](const kit::Event& ev) { return dndRouteEvent(*w, ev); });
}

}  // namespace drag
