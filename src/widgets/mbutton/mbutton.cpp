/*
 * Implements buttons that paint themselves and share one click mechanism. The base constructor
 * installs a draw handler that forwards to the virtual paint and an input handler that turns a
 * press and release into activate, which runs the button's handler or issues its command to the
 * dialog. Subclasses supply contentSize and paint, and call resize whenever something that affects
 * their natural size changes. Registration makes them available to resource files by kind name.
 */
#include "widgets/mbutton/mbutton.h"

#include <algorithm>
#include <cmath>

#include "kit/event.h"
#include "kit/port.h"
#include "kit/resource.h"
#include "kit/value.h"

namespace sondrx::widgets {

namespace {
int fontHeight(const kit::Font& f) { return static_cast<int>(std::ceil(f.lineHeight())); }
int textWidth(const kit::Font& f, const std::string& t) { return static_cast<int>(std::ceil(f.textWidth(t))); }
const kit::Color kInsensitive{0x90, 0x90, 0x90};
const kit::Color kLight{0xb0, 0xb0, 0xb0};
const kit::Color kDark{0x50, 0x50, 0x50};
}  // namespace

// The 20 by 20 size is a placeholder until a subclass constructor calls resize. That cannot be
// done here, because contentSize is pure virtual and the subclass does not exist yet.
DrawnButton::DrawnButton(const std::string& name, std::string title)
    : DrawingItem(name, kit::Size{20, 20}), label_(std::move(title)) {
  setDrawHandler([this](kit::DrawingItem&, kit::Port& p) { paint(p); });
  setInputHandler([this](kit::DrawingItem&, const kit::Event& e) {
    if (!enabled()) return false;
    if (e.isPress() && e.button == 1) {
      pressed_ = true;
      return true;
    }
    // A release counts only after a press on this button. It is consumed even when the pointer has
    // left the button, but then nothing is activated.
    if (e.isRelease() && pressed_) {
      pressed_ = false;
      kit::Rect r = rect();
      // The position is relative to the item, with the far edges excluded: on a button 20 wide, x
      // 19 activates and x 20 does not.
      if (e.pos.x >= 0 && e.pos.y >= 0 && e.pos.x < r.width && e.pos.y < r.height) activate();
      return true;
    }
    return false;
  });
}

// A handler takes precedence over the command; the command is issued only when there is no handler
// and the button belongs to a dialog.
void DrawnButton::activate() {
  if (handler_) {
    handler_(*this);
  } else if (!command().empty() && dialog()) {
    dialog()->issue(command());
  }
}

void DrawnButton::resize() { setNaturalSize(contentSize()); }

ImageButton::ImageButton(const std::string& name, std::string title, kit::Image image, int border)
    : DrawnButton(name, std::move(title)), image_(std::move(image)), border_(std::max(0, border)) {
  resize();
}

void ImageButton::setImage(kit::Image image) {
  image_ = std::move(image);
  // paint compares only the size of the scaled copy, so without this reset a new image on a button
  // of unchanged size would keep showing the old picture.
  scaled_ = kit::Image{};
  resize();
  redraw();
}

kit::Size ImageButton::contentSize() const {
  kit::Font f = determinedFont();
  int iw = image_.isNull() ? 0 : image_.width();
  int ih = image_.isNull() ? 0 : image_.height();
  int b = border_;
  // With a 32 by 32 image, border 2, a title 30 wide and a line height of 14, the width is max(36,
  // 54) = 54 and the height 32 + 14 + 4 + 10 = 60.
  return kit::Size{std::max(iw + 2 * b, textWidth(f, label_) + 2 * b + 20), ih + fontHeight(f) + 2 * b + 10};
}

void ImageButton::paint(kit::Port& port) {
  kit::Rect r = rect();
  kit::Font f = determinedFont();
  port.setColor(determinedBackground());
  port.fillRect(kit::Rect{0, 0, r.width, r.height});
  int b = border_;
  // The same font height plus 10 that contentSize reserves; the two must change together.
  int band = fontHeight(f) + 10;
  port.setFont(f);
  port.setColor(enabled() ? determinedForeground() : kInsensitive);
  port.drawTextInRect(kit::Rect{b, b, r.width - 2 * b, band - b}, label_, kit::Align::Center);
  if (!image_.isNull()) {
    int w = r.width - 2 * b;
    int h = r.height - band - b;
    // Scaled to fill the area above the band; the scaled copy is kept for the next redraw.
    if (w > 0 && h > 0) {
      // Width and height are scaled separately, so the image's proportions are not kept.
      if (scaled_.width() != w || scaled_.height() != h) scaled_ = image_.scaled(w, h);
      port.drawImage(scaled_, b, band);
    }
  }
  port.setColor(kDark);
  port.strokeRect(kit::Rect{0, 0, r.width, r.height});
}

TabButton::TabButton(const std::string& name, std::string title) : DrawnButton(name, std::move(title)) { resize(); }

kit::Size TabButton::contentSize() const {
  kit::Font f = determinedFont();
  return kit::Size{textWidth(f, label_) + 20, fontHeight(f) + 10};
}

// Changes this tab alone; a caller that wants a single selected tab must deselect the others.
void TabButton::setSelected(bool on) {
  selected_ = on;
  redraw();
}

void TabButton::paint(kit::Port& port) {
  kit::Rect r = rect();
  port.setColor(determinedBackground());
  port.fillRect(kit::Rect{0, 0, r.width, r.height});
  // One less than the size keeps the lines on the last pixel row and column. A tab of 100 by 24
  // runs from (0,0) to (7,23), (92,23) and (99,0), with its bottom edge left open.
  double w = r.width - 1, h = r.height - 1;
  // Left and top in one bevel colour, right in the other; swapped on the selected tab.
  port.setColor(selected_ ? kDark : kLight);
  port.newPath();
  port.moveTo(0, 0);
  port.lineTo(7, h);
  port.lineTo(w - 7, h);
  port.stroke();
  port.setColor(selected_ ? kLight : kDark);
  port.newPath();
  port.moveTo(w - 7, h);
  port.lineTo(w, 0);
  port.stroke();
  port.setFont(determinedFont());
  port.setColor(determinedForeground());
  port.drawTextInRect(kit::Rect{0, 0, r.width, r.height}, label_, kit::Align::Center);
}

ArrowButton::ArrowButton(const std::string& name, Direction d) : DrawnButton(name, ""), dir_(d) { resize(); }

void ArrowButton::paint(kit::Port& port) {
  kit::Rect r = rect();
  port.setColor(determinedBackground());
  port.fillRect(kit::Rect{0, 0, r.width, r.height});
  double w = r.width, h = r.height;
  port.setColor(enabled() ? determinedForeground() : kInsensitive);
  // The tip is at mid-height on the side pointed to, and the base spans the middle third of the
  // other side. At 16 by 24, a left arrow joins (16,16), (0,12) and (16,8).
  port.newPath();
  if (dir_ == Direction::Left) {
    port.moveTo(w, h * 2 / 3);
    port.lineTo(0, h / 2);
    port.lineTo(w, h / 3);
  } else {
    port.moveTo(0, h * 2 / 3);
    port.lineTo(w, h / 2);
    port.lineTo(0, h / 3);
  }
  port.closePath();
  port.fill();
}

void registerButtonClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  kit::registerItemKind("mbutton", [](const kit::ItemSpec& s) -> std::unique_ptr<kit::Item> {
    // The image option ({"image": "Name"}) is this class's to draw, scaled with the button.
    kit::Image image;
    // Without an image value the picture stays null, and the button is sized and painted for its
    // title only.
    if (const kit::Value* v = kit::find(s.options, "image"); v && v->isImage()) image = v->asImage();
    return std::make_unique<ImageButton>(s.name, s.title, image, static_cast<int>(s.integer("border", 2)));
  });
  kit::registerItemKind("Tab", [](const kit::ItemSpec& s) -> std::unique_ptr<kit::Item> {
    return std::make_unique<TabButton>(s.name, s.title);
  });
  kit::registerItemKind("buttonLeft", [](const kit::ItemSpec& s) -> std::unique_ptr<kit::Item> {
    return std::make_unique<ArrowButton>(s.name, ArrowButton::Direction::Left);
  });
  kit::registerItemKind("buttonRight", [](const kit::ItemSpec& s) -> std::unique_ptr<kit::Item> {
    return std::make_unique<ArrowButton>(s.name, ArrowButton::Direction::Right);
  });
}

}  // namespace sondrx::widgets
