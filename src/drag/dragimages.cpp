/*
 * Supplies the pictures shown at the pointer during a drag, by two routes. A shared set of three
 * is read from a resource into one file-level slot, and the accessors hand out pointers into that
 * slot, which dangle once the set is freed. The two classes paint sets of their own instead: a
 * layout function works out canvas and placement from sizes alone, an off-screen port draws, and
 * the reject picture gets a red circle with a bar on top.
 */
#include "drag/dragimages.h"

#include <algorithm>
#include <optional>

#include "kit/exception.h"
#include "kit/image_port.h"
#include "kit/resource.h"

namespace drag {

namespace {

struct Shared {
  kit::Image drag, accept, reject;
};
std::optional<Shared> g_shared;

constexpr kit::Color kBoxFill{255, 255, 225, 255};
constexpr kit::Color kBoxFrame{96, 96, 96, 255};
constexpr kit::Color kText{0, 0, 0, 255};
constexpr kit::Color kRefuse{255, 0, 0, 255};

void drawRefusal(kit::Port& port, double cx, double cy, double r, double bx, double by) {
  if (r <= 0) return;  // a picture too small for the sign
  port.save();
  port.setColor(kRefuse);
  port.setLineWidth(3);
  port.newPath();
  port.arc(cx, cy, r, 0, 360);
  port.closePath();
  port.stroke();
  port.newPath();
  port.moveTo(cx, cy);
  port.lineTo(cx + bx * r, cy + by * r);
  port.moveTo(cx, cy);
  port.lineTo(cx - bx * r, cy - by * r);
  port.stroke();
  port.restore();
}

kit::Image textBox(const TextImageLayout& l, const std::string& text, const kit::Font& font) {
  kit::Image img(l.canvas.width, l.canvas.height, true);
  kit::ImagePort ip(img);
  kit::Port& port = ip;
  port.setFont(font);
  port.setColor(kBoxFill);
  port.fillRect(l.box);
  port.setColor(kText);
  port.drawTextInRect(l.box, text, kit::Align::Center);
  port.setColor(kBoxFrame);
  port.setLineWidth(1);
  // Inset by half a pixel, a line one wide covers the box's outermost pixels exactly. It is drawn
  // last so that long text cannot overwrite it.
  port.strokeRect(l.box.x + 0.5, l.box.y + 0.5, l.box.width - 1, l.box.height - 1);
  ip.end();
  img.thresholdMask();
  return img;
}

}  // namespace

void dragImagesLoad(const kit::ResourceFile* res) {
  if (!res) {
    const kit::ResourceFile own = kit::ResourceFile::open("drag.vr");
    dragImagesLoad(&own);
    return;
  }
  // All three images are fetched before the slot is assigned, so a fetch that throws leaves the
  // earlier set in place.
  g_shared = Shared{res->requireImage("Drag"), res->requireImage("Accept"), res->requireImage("Reject")};
}

void dragImagesFree() { g_shared.reset(); }

const kit::Image* dragSharedImage() { return g_shared ? &g_shared->drag : nullptr; }
const kit::Image* dragSharedAccept() { return g_shared ? &g_shared->accept : nullptr; }
const kit::Image* dragSharedReject() { return g_shared ? &g_shared->reject : nullptr; }

// A text of 100 x 14 gives a canvas of 104 x 28 and a box of 104 x 18 at (0, 5). The minimum of 48
// x 12 keeps the box usable for a very short text.
TextImageLayout textImageLayout(kit::Size text) {
  const int w = std::max(text.width, 48);
  const int h = std::max(text.height, 12);
  TextImageLayout l;
  l.canvas = {w + 4, 2 * h};
  const int bw = w + 4, bh = h + 4;
  l.box = {(l.canvas.width - bw) / 2, (l.canvas.height - bh) / 2, bw, bh};
  return l;
}

// A picture of 100 x 40 gives d = 30, a canvas of 100 x 60 and the origin (0, 10): the canvas
// grows only where the circle needs room.
ImageImageLayout imageImageLayout(kit::Size picture) {
  ImageImageLayout l;
  const int w = picture.width, h = picture.height;
  l.d = static_cast<int>(0.75 * std::min(w, h));
  if (h < w)
    l.canvas = {std::max(w, 2 * l.d), 2 * l.d};
  else
    l.canvas = {2 * l.d, std::max(h, 2 * l.d)};
  // A picture one pixel across would not fit its own canvas.
  l.canvas = {std::max(l.canvas.width, w), std::max(l.canvas.height, h)};
  l.origin = {(l.canvas.width - w) / 2, (l.canvas.height - h) / 2};
  return l;
}

TextImage::TextImage(const std::string& text) : TextImage(text, kit::Font::application()) {}

TextImage::TextImage(const std::string& text, const kit::Font& font) {
  const TextImageLayout l = textImageLayout(font.textSize(text));
  drag_ = textBox(l, text, font);
  accept_ = drag_;
  reject_ = textBox(l, text, font);
  kit::ImagePort port(reject_);
  // For a canvas 28 high the radius is 12, so the circle stands out above and below the 18-high
  // box.
  const double r = l.canvas.height / 2.0 - 2;
  // A bar at 45 degrees, from upper left to lower right.
  drawRefusal(port, l.canvas.width / 2.0, l.canvas.height / 2.0, r, 0.707106781, -0.707106781);
  port.end();
  reject_.thresholdMask();
}

ImageImage::ImageImage(const kit::Image* picture) {
  if (!picture || picture->isNull()) throw kit::ArgNull("NULL Image Passed to ImageImage Constructor.");
  const ImageImageLayout l = imageImageLayout(picture->size());
  drag_ = kit::Image(l.canvas.width, l.canvas.height, true);
  {
    kit::ImagePort port(drag_);
    port.drawImage(*picture, l.origin.x, l.origin.y);
  }
  drag_.thresholdMask();
  accept_ = drag_;
  reject_ = drag_;
  // A picture whose smaller side is 3 or less has d of at most 2; the radius is then not positive
  // and no sign is drawn.
  kit::ImagePort port(reject_);
  // A nearly level bar, unlike the text images' diagonal one.
  drawRefusal(port, l.canvas.width / 2.0, l.canvas.height / 2.0, l.d - 2, 1.0, -0.01370735);
  port.end();
  reject_.thresholdMask();
}

}  // namespace drag
