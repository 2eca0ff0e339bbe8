// The Qt side of the kit's core types: fonts and their metrics, images as
// QImages, PNG files, and drawing into a new image. Installed into the core
// before main runs; the kit's CMakeLists.txt links this file into every
// program that links the kit.
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>

#include "kit/app.h"
#include "kit/core_private.h"
#include "kit/image_port.h"
#include "kit/qt_private.h"

namespace kit {

QFont toQFont(const Font& f) {
  ensureGui();
  const Font::Impl& d = *f.impl();
  QFont q = QApplication::font();
  if (!d.family.empty()) q.setFamily(qs(d.family));
  if (d.size > 0) q.setPointSizeF(d.size);
  if (!d.family.empty() || d.size > 0) {
    q.setBold(d.bold);
    q.setItalic(d.italic);
  }
  return q;
}

Font fromQFont(const QFont& q) {
  return Font(ss(QFontInfo(q).family()), q.pointSizeF() > 0 ? q.pointSizeF() : 9, q.bold(), q.italic());
}

namespace {

QImage::Format formatOf(const Image& img) { return img.hasMask() ? QImage::Format_ARGB32 : QImage::Format_RGB32; }

}  // namespace

QImage qimageView(const Image& img) {
  if (img.isNull()) return QImage();
  const Image::Impl& d = *img.impl();
  return QImage(reinterpret_cast<const uchar*>(d.px.data()), d.width, d.height, d.width * 4, formatOf(img));
}

QImage toQImage(const Image& img) { return qimageView(img).copy(); }

Image fromQImage(const QImage& q) {
  if (q.isNull()) return Image();
  bool mask = q.hasAlphaChannel();
  QImage c = q.convertToFormat(mask ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  Image out(c.width(), c.height(), mask);
  Image::Impl* d = out.ownPixels();
  for (int r = 0; r < c.height(); ++r)
    std::memcpy(d->px.data() + static_cast<std::size_t>(r) * c.width(), c.constScanLine(r),
                static_cast<std::size_t>(c.width()) * 4);
  return out;
}

QImage beginPaint(Image& img) {
  if (img.isNull()) return QImage();
  Image::Impl* d = img.ownPixels();
  ++d->painting;
  return QImage(reinterpret_cast<uchar*>(d->px.data()), d->width, d->height, d->width * 4, formatOf(img));
}

void endPaint(Image& img) {
  if (img.impl()->painting > 0) --img.impl()->painting;
}

namespace {

class QtFontEngine : public FontEngine {
 public:
  Font application() override { return fromQFont(toQFont(Font())); }
  void setApplication(const Font& f) override {
    QApplication::setFont(toQFont(f));
    fonts_.clear();
  }
  Font fixed(double pointSize) override {
    ensureGui();
    QFont q = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    return Font(ss(QFontInfo(q).family()), pointSize);
  }
  Font resolved(const Font& f) override { return fromQFont(toQFont(f)); }
  std::vector<double> availableSizes(const Font& f) override {
    ensureGui();
    QList<int> sizes = QFontDatabase::pointSizes(qs(f.family()));
    if (sizes.isEmpty()) sizes = QFontDatabase::standardSizes();
    return std::vector<double>(sizes.begin(), sizes.end());
  }
  double ascent(const Font& f) override { return known(f).metrics.ascent(); }
  double descent(const Font& f) override { return known(f).metrics.descent(); }
  double lineHeight(const Font& f) override { return known(f).metrics.lineSpacing(); }
  double textWidth(const Font& f, const std::string& text) override {
    Known& k = known(f);
    auto it = k.widths.find(text);
    if (it != k.widths.end()) return it->second;
    if (k.widths.size() >= kWidths) k.widths.clear();
    double w = k.metrics.horizontalAdvance(qs(text));
    k.widths.emplace(text, w);
    return w;
  }
  Size textSize(const Font& f, const std::string& text) override {
    QFontMetricsF m(toQFont(f));
    QRectF r = m.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, qs(text));
    return Size{static_cast<int>(std::ceil(r.width())), static_cast<int>(std::ceil(r.height()))};
  }
  bool same(const Font& a, const Font& b) override { return toQFont(a) == toQFont(b); }

 private:
  // Metrics of the fonts asked about, and the widths of their recent texts: a font's
  // metrics cost a lookup in the font database, a width a shaping of the text, and the
  // axes measure the same labels at every relayout and repaint.
  struct Known {
    QFontMetricsF metrics;
    std::unordered_map<std::string, double> widths;
  };
  static constexpr std::size_t kWidths = 4096;
  using Key = std::tuple<std::string, double, bool, bool>;
  Known& known(const Font& f) {
    const Font::Impl& d = *f.impl();
    Key key{d.family, d.size, d.bold, d.italic};
    auto it = fonts_.find(key);
    if (it == fonts_.end()) it = fonts_.emplace(key, Known{QFontMetricsF(toQFont(f)), {}}).first;
    return it->second;
  }
  std::map<Key, Known> fonts_;
};

bool savePngFile(const Image& img, const std::string& path) {
  ensureGui();
  return qimageView(img).save(qs(path), "PNG");
}

Image loadPngFile(const std::string& path) {
  ensureGui();
  QImage im;
  return im.load(qs(path)) ? fromQImage(im) : Image();
}

// As before the split: pictures are drawn only once the kit runs.
Image drawNewImage(Size size, bool mask, const std::function<void(Port&)>& draw) {
  if (!App::started()) return Image();
  Image img(size.width, size.height, mask);
  {
    ImagePort port(img);
    draw(port);
  }
  return img;
}

const bool g_installed = [] {
  Backend& b = backend();
  b.fonts = new QtFontEngine;  // never destroyed: fonts may be asked for during exit
  b.savePng = &savePngFile;
  b.loadPng = &loadPngFile;
  b.draw = &drawNewImage;
  return true;
}();

}  // namespace

}  // namespace kit

// Named on the link line of every program that links the kit, so this file
// (and the installation above) is always part of it.
extern "C" const int sondrx_kit_qt_backend = kit::g_installed ? 1 : 0;
