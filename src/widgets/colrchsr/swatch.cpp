/*
 * Draws a push button whose face is a colour, a picture or a line sample, and turns mouse and key
 * events into one handler call. The constructor hooks draw and input into the kit's drawing item;
 * input keeps down_, which draw reads to show the face raised or sunken. Mouse release, Return,
 * space and outside callers all go through press.
 */
#include "widgets/colrchsr/swatch.h"

#include "general/linestyle.h"
#include "kit/event.h"
#include "kit/resource.h"

namespace sondrx::widgets {

namespace {
constexpr kit::Color kFace{224, 224, 224, 255};
constexpr kit::Color kLight{255, 255, 255, 255};
constexpr kit::Color kShadow{120, 120, 120, 255};
constexpr kit::Color kFrame{80, 80, 80, 255};
}  // namespace

SwatchButton::SwatchButton(const std::string& name, Shows shows, kit::Size natural)
    : kit::DrawingItem(name, natural), shows_(shows) {
  setDrawHandler([this](kit::DrawingItem&, kit::Port& port) { draw(port); });
  setInputHandler([this](kit::DrawingItem&, const kit::Event& e) { return input(e); });
}

void SwatchButton::registerKinds() {
  static bool done = false;
  if (done) return;
  done = true;
  // The factories capture this helper by value because they outlive the call; the numbers passed
  // in are the defaults when a resource gives no width or height.
  auto size = [](const kit::ItemSpec& s, int w, int h) {
    return kit::Size{static_cast<int>(s.integer("width", w)), static_cast<int>(s.integer("height", h))};
  };
  kit::registerItemKind("vstyleButton", [size](const kit::ItemSpec& s) -> std::unique_ptr<kit::Item> {
    return std::make_unique<SwatchButton>(s.name, Shows::LineStyle, size(s, 64, 22));
  });
  kit::registerItemKind("vswatchButton", [size](const kit::ItemSpec& s) -> std::unique_ptr<kit::Item> {
    return std::make_unique<SwatchButton>(s.name, Shows::Swatch, size(s, 40, 22));
  });
}

void SwatchButton::setPicture(const kit::Image& img) {
  picture_ = img;
  invalidate();
}

void SwatchButton::setLineStyle(int index) {
  lineStyle_ = index;
  invalidate();
}

void SwatchButton::press() {
  if (!enabled()) return;
  if (handler_) {
    // Calling a copy keeps the running function alive if it calls setHandler on this button.
    auto h = handler_;  // the handler may replace itself
    h(*this);
  }
}

void SwatchButton::draw(kit::Port& port) {
  kit::Rect b = port.bounds();
  // Paired with the restore at the end, so the colour, line width and dash pattern set here do not
  // leak into later drawing.
  port.save();
  port.setSolid();
  port.setLineWidth(0);
  port.setColor(owner() ? owner()->determinedBackground() : kFace);
  port.fillRect(b);
  // A raised face (sunken while held down) around the content.
  kit::Rect face = b.inset(1);
  port.setColor(kFace);
  port.fillRect(face);
  // The light falls from the upper left: top and left edges are light and the others dark, and
  // swapping the two colours while held makes the face look sunken. The y axis points up, so top()
  // - 1 is the upper edge.
  port.setColor(down_ ? kShadow : kLight);
  port.fillRect(face.x, face.top() - 1, face.width, 1);
  port.fillRect(face.x, face.y, 1, face.height);
  port.setColor(down_ ? kLight : kShadow);
  port.fillRect(face.x, face.y, face.width, 1);
  port.fillRect(face.right() - 1, face.y, 1, face.height);
  port.setColor(hasFocus() ? kit::colors::black : kFrame);
  port.strokeRect(b.x, b.y, b.width - 1, b.height - 1);

  kit::Rect content = b.inset(4);
  if (shows_ == Shows::Swatch) {
    // The colour the button stands for, when it has one of its own.
    if (auto c = background()) {
      port.setColor(*c);
      port.fillRect(content);
      port.setColor(kFrame);
      port.strokeRect(content.x, content.y, content.width - 1, content.height - 1);
    }
    if (!picture_.isNull()) {
      double x = b.x + (b.width - picture_.width()) / 2;
      double y = b.y + (b.height - picture_.height()) / 2;
      port.drawImage(picture_, x, y);
    }
  } else if (lineStyle_ >= 0) {
    port.setColor(determinedForeground());
    lineStyleByIndex(lineStyle_).lineStyleApply(port);
    double y = b.y + b.height / 2;
    port.newPath();
    // The sample covers the middle half of the width: a button 64 wide gets a line from 16 to 48.
    port.moveTo(b.x + b.width / 4.0, y);
    port.lineTo(b.x + b.width * 3.0 / 4.0, y);
    port.stroke();
  }
  port.restore();
}

bool SwatchButton::input(const kit::Event& e) {
  if (!enabled()) return false;
  // Event positions are tested against a rectangle starting at 0,0, the button's own coordinates,
  // not its place in the dialog.
  kit::Rect r{0, 0, rect().width, rect().height};
  if (e.isPress() && e.button == 1) {
    down_ = true;
    focus();
    redraw();
    return true;
  }
  if (e.isRelease() && e.button == 1) {
    // A release counts only after a press on this button; one that began elsewhere is left
    // unhandled.
    if (!down_) return false;
    down_ = false;
    redraw();
    // Letting go outside the button cancels the press, yet the event still counts as handled.
    // down_ is cleared before press, so the handler sees the button up.
    if (r.contains(e.pos)) press();
    return true;
  }
  if (e.isKey() && (e.keyCode == kit::key::Return || e.keyCode == ' ')) {
    press();
    return true;
  }
  return false;
}

}  // namespace sondrx::widgets
