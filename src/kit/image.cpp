/*
 * Stores images as 32-bit words in a shared block, with the top row first, while callers count
 * rows from the bottom. Copies share the block, and a method that changes pixels first calls
 * ownPixels() to get a block of its own. PNG files and painting are passed to hooks in the global
 * backend; when a hook is not set, the result is false or the null image.
 */
#include "kit/image.h"

#include <algorithm>

#include "kit/core_private.h"
#include "kit/port.h"

namespace kit {

namespace {

// Packs alpha, red, green and blue from the highest byte down, so opaque red is 0xffff0000.
// color() is the reverse.
constexpr std::uint32_t word(Color c) {
  return (std::uint32_t{c.a} << 24) | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

Color color(std::uint32_t v) {
  return Color::rgb(static_cast<int>((v >> 16) & 0xff), static_cast<int>((v >> 8) & 0xff), static_cast<int>(v & 0xff),
                    static_cast<int>(v >> 24));
}

// One pixel as compared: without a mask alpha is always 255, and every
// transparent pixel is the same whatever colour it was given.
std::uint32_t canonical(const Image::Impl& d, std::uint32_t v) {
  if (!d.mask) return v | 0xff000000u;
  return (v >> 24) == 0 ? 0 : v;
}

}  // namespace

Image::Image() : d_(std::make_shared<Impl>()) {}

Image::Image(int width, int height, bool withMask) : d_(std::make_shared<Impl>()) {
  // A size that is not positive leaves the null image, which has no mask even if one was asked
  // for.
  if (width <= 0 || height <= 0) return;
  d_->width = width;
  d_->height = height;
  d_->mask = withMask;
  d_->px.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), withMask ? 0u : 0xffffffffu);
}

Image::~Image() = default;
namespace {
// Copies share the pixels until one changes; an image being painted is copied at once.
std::shared_ptr<Image::Impl> shareOrCopy(const std::shared_ptr<Image::Impl>& d) {
  // While painting is set, the pixels may change without a call to ownPixels(), so sharing them
  // would let the drawing show up in the copy.
  if (!d->painting) return d;
  auto copy = std::make_shared<Image::Impl>(*d);
  copy->painting = 0;
  return copy;
}
}  // namespace

Image::Image(const Image& o) : d_(shareOrCopy(o.d_)) {}
Image& Image::operator=(const Image& o) {
  if (this != &o) d_ = shareOrCopy(o.d_);
  return *this;
}
// The source gets a fresh empty block because the methods use d_ without testing it; a moved-from
// image is thus a valid null image.
Image::Image(Image&& o) noexcept : d_(std::move(o.d_)) { o.d_ = std::make_shared<Impl>(); }
Image& Image::operator=(Image&& o) noexcept {
  if (this != &o) {
    d_ = std::move(o.d_);
    o.d_ = std::make_shared<Impl>();
  }
  return *this;
}

Image::Impl* Image::ownPixels() {
  // A pointer obtained earlier from impl() may refer to the old block after this call, so use the
  // one returned here. The copy starts with no painting in progress.
  if (d_.use_count() > 1) {
    d_ = std::make_shared<Impl>(*d_);
    d_->painting = 0;
  }
  return d_.get();
}

bool Image::isNull() const { return d_->px.empty(); }
int Image::width() const { return d_->width; }
int Image::height() const { return d_->height; }
bool Image::hasMask() const { return d_->mask; }

void Image::fill(Color c) {
  if (isNull()) return;
  Impl* d = ownPixels();
  // Without a mask, alpha is forced to 255 on writing, here and in setPixel().
  std::uint32_t v = d->mask ? word(c) : word(c) | 0xff000000u;
  std::fill(d->px.begin(), d->px.end(), v);
}

Color Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width() || y >= height()) return Color{0, 0, 0, 0};
  // Flip turns the bottom-up y into a stored row: in an image 10 high, y 0 is row 9.
  std::uint32_t v = d_->px[static_cast<std::size_t>(Flip{height()}.pixel(y)) * width() + x];
  return color(d_->mask ? v : v | 0xff000000u);
}

void Image::setPixel(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= width() || y >= height()) return;
  Impl* d = ownPixels();
  d->px[static_cast<std::size_t>(Flip{height()}.pixel(y)) * width() + x] = d->mask ? word(c) : word(c) | 0xff000000u;
}

bool Image::opaque(int x, int y) const { return pixel(x, y).a >= 128; }

void Image::thresholdMask() {
  if (isNull() || !hasMask()) return;
  // Alpha 128 becomes 255, while 127 turns the whole word to 0, dropping the colour as well.
  for (std::uint32_t& v : ownPixels()->px) v = (v >> 24) >= 128 ? v | 0xff000000u : 0;
}

Image Image::fromRows(const std::vector<std::string>& rows,
                      const std::vector<std::pair<char, std::optional<Color>>>& palette) {
  int h = static_cast<int>(rows.size());
  int w = 0;
  // The longest row sets the width; shorter rows stay transparent at their right end.
  for (const auto& r : rows) w = std::max(w, static_cast<int>(r.size()));
  Image img(w, h, true);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < static_cast<int>(rows[r].size()); ++x)
      for (const auto& [ch, col] : palette)
        if (ch == rows[r][x]) {
          // The first row of text is the top, so it goes to y = h - 1. The first palette entry for
          // a character wins, even one with no colour.
          if (col) img.setPixel(x, h - 1 - r, *col);
          break;
        }
  return img;
}

bool Image::savePng(const std::string& path) const {
  if (isNull() || !backend().savePng) return false;
  return backend().savePng(*this, path);
}

Image Image::loadPng(const std::string& path) { return backend().loadPng ? backend().loadPng(path) : Image(); }

bool Image::sameAs(const Image& o) const {
  // Two null images are equal; a null one differs from one with pixels.
  if (isNull() || o.isNull()) return isNull() == o.isNull();
  if (size() != o.size() || hasMask() != o.hasMask()) return false;
  for (std::size_t i = 0; i < d_->px.size(); ++i)
    if (canonical(*d_, d_->px[i]) != canonical(*o.d_, o.d_->px[i])) return false;
  return true;
}

Image paintImage(Size size, bool mask, const std::function<void(Port&)>& draw) {
  return backend().draw ? backend().draw(size, mask, draw) : Image();
}

namespace {
// constinit guarantees initialization at compile time, so the backend can be used from other
// files' static initializers in whatever order they run.
constinit Backend g_backend;
}  // namespace

Backend& backend() { return g_backend; }

Image Image::scaled(int w, int h) const {
  if (isNull()) return {};
  w = std::max(1, w);
  h = std::max(1, h);
  Image out(w, h, hasMask());
  int sw = width(), sh = height();
  for (int y = 0; y < h; ++y) {
    // Adding half the source size samples near the middle of each step: from 4 rows to 2 it takes
    // rows 1 and 3, from 2 to 4 it takes 0, 0, 1, 1. The product is 64-bit so that large sizes do
    // not overflow.
    int sy = static_cast<int>((static_cast<int64_t>(y) * sh + sh / 2) / h);
    for (int x = 0; x < w; ++x) {
      int sx = static_cast<int>((static_cast<int64_t>(x) * sw + sw / 2) / w);
      out.setPixel(x, y, pixel(std::min(sx, sw - 1), std::min(sy, sh - 1)));
    }
  }
  return out;
}

}  // namespace kit
