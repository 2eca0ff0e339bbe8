#include "kit/font.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <cmath>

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

Font::Font() : d_(std::make_shared<Impl>()) {}
Font::Font(const std::string& family, double pointSize, bool bold, bool italic) : d_(std::make_shared<Impl>()) {
  d_->family = family;
  d_->size = pointSize;
  d_->bold = bold;
  d_->italic = italic;
}
Font::~Font() = default;
Font::Font(const Font& o) : d_(std::make_shared<Impl>(*o.d_)) {}
Font& Font::operator=(const Font& o) {
  if (this != &o) d_ = std::make_shared<Impl>(*o.d_);
  return *this;
}

Font Font::application() { return fromQFont(toQFont(Font())); }
void Font::setApplication(const Font& f) { QApplication::setFont(toQFont(f)); }
Font Font::fixed(double pointSize) {
  ensureGui();
  QFont q = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  return Font(ss(QFontInfo(q).family()), pointSize);
}

std::string Font::family() const {
  if (!d_->family.empty()) return d_->family;
  return ss(QFontInfo(toQFont(*this)).family());
}
double Font::size() const { return d_->size > 0 ? d_->size : toQFont(*this).pointSizeF(); }
bool Font::bold() const { return d_->family.empty() && d_->size <= 0 ? toQFont(*this).bold() : d_->bold; }
bool Font::italic() const { return d_->family.empty() && d_->size <= 0 ? toQFont(*this).italic() : d_->italic; }

Font Font::withSize(double pointSize) const { return Font(family(), pointSize, bold(), italic()); }

std::vector<double> Font::availableSizes() const {
  ensureGui();
  QList<int> sizes = QFontDatabase::pointSizes(qs(family()));
  if (sizes.isEmpty()) sizes = QFontDatabase::standardSizes();
  std::vector<double> out(sizes.begin(), sizes.end());
  return out;
}

double Font::ascent() const { return QFontMetricsF(toQFont(*this)).ascent(); }
double Font::descent() const { return QFontMetricsF(toQFont(*this)).descent(); }
double Font::lineHeight() const { return QFontMetricsF(toQFont(*this)).lineSpacing(); }
double Font::textWidth(const std::string& text) const {
  return QFontMetricsF(toQFont(*this)).horizontalAdvance(qs(text));
}
Size Font::textSize(const std::string& text) const {
  QFontMetricsF m(toQFont(*this));
  QRectF r = m.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, qs(text));
  return Size{static_cast<int>(std::ceil(r.width())), static_cast<int>(std::ceil(r.height()))};
}

bool operator==(const Font& a, const Font& b) { return toQFont(a) == toQFont(b); }

}  // namespace kit
