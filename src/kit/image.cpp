#include "kit/image.h"

#include "kit/qt_private.h"

namespace kit {

Image::Image() : d_(std::make_shared<Impl>()) {}

Image::Image(int width, int height, bool withMask) : d_(std::make_shared<Impl>()) {
  if (width <= 0 || height <= 0) return;
  d_->img = QImage(width, height, withMask ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  d_->img.fill(withMask ? QColor(0, 0, 0, 0) : QColor(255, 255, 255));
}

Image::~Image() = default;
// Copies share the pixels through QImage's own copy on write.
Image::Image(const Image& o) : d_(std::make_shared<Impl>(*o.d_)) {}
Image& Image::operator=(const Image& o) {
  if (this != &o) d_ = std::make_shared<Impl>(*o.d_);
  return *this;
}
Image::Image(Image&& o) noexcept : d_(std::move(o.d_)) { o.d_ = std::make_shared<Impl>(); }
Image& Image::operator=(Image&& o) noexcept {
  if (this != &o) {
    d_ = std::move(o.d_);
    o.d_ = std::make_shared<Impl>();
  }
  return *this;
}

bool Image::isNull() const { return d_->img.isNull(); }
int Image::width() const { return d_->img.width(); }
int Image::height() const { return d_->img.height(); }
bool Image::hasMask() const { return d_->img.hasAlphaChannel(); }

void Image::fill(Color c) {
  if (!isNull()) d_->img.fill(qc(c));
}

Color Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width() || y >= height()) return Color{0, 0, 0, 0};
  return kc(d_->img.pixelColor(x, Flip{height()}.pixel(y)));
}

void Image::setPixel(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= width() || y >= height()) return;
  d_->img.setPixelColor(x, Flip{height()}.pixel(y), qc(c));
}

bool Image::opaque(int x, int y) const { return pixel(x, y).a >= 128; }

void Image::thresholdMask() {
  if (isNull() || !hasMask()) return;
  QImage& im = d_->img;
  for (int r = 0; r < im.height(); ++r) {
    auto* line = reinterpret_cast<QRgb*>(im.scanLine(r));
    for (int x = 0; x < im.width(); ++x) {
      QColor c = QColor::fromRgba(qUnpremultiply(line[x]));
      if (c.alpha() >= 128) {
        c.setAlpha(255);
        line[x] = qPremultiply(c.rgba());
      } else {
        line[x] = 0;
      }
    }
  }
}

Image Image::fromRows(const std::vector<std::string>& rows,
                      const std::vector<std::pair<char, std::optional<Color>>>& palette) {
  int h = static_cast<int>(rows.size());
  int w = 0;
  for (const auto& r : rows) w = std::max(w, static_cast<int>(r.size()));
  Image img(w, h, true);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < static_cast<int>(rows[r].size()); ++x)
      for (const auto& [ch, col] : palette)
        if (ch == rows[r][x]) {
          if (col) img.setPixel(x, h - 1 - r, *col);
          break;
        }
  return img;
}

bool Image::savePng(const std::string& path) const {
  if (isNull()) return false;
  return d_->img.save(qs(path), "PNG");
}

Image Image::loadPng(const std::string& path) {
  Image out;
  QImage im;
  if (im.load(qs(path)))
    out.d_->img = im.convertToFormat(im.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  return out;
}

bool Image::sameAs(const Image& o) const {
  if (isNull() || o.isNull()) return isNull() == o.isNull();
  if (size() != o.size() || hasMask() != o.hasMask()) return false;
  QImage a = d_->img.convertToFormat(QImage::Format_ARGB32);
  QImage b = o.d_->img.convertToFormat(QImage::Format_ARGB32);
  return a == b;
}

}  // namespace kit
