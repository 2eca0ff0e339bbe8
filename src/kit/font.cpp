/*
 * Answers font attributes and metrics by asking the backend's font engine when there is one, and
 * otherwise by estimating from the point size. The engine is looked up on each call, so the same
 * font can answer differently once one is present. An empty family or a size of zero or less means
 * "not set" and is resolved when asked for, not when the font is built.
 */
#include "kit/font.h"

#include <cmath>

#include "kit/core_private.h"

namespace kit {

// Without the GUI half (a program of the core alone) fonts are descriptions
// only: the application font is a 9-point sans serif and metrics are
// estimates from the size, so layout code still runs.
namespace {

FontEngine* engine() { return backend().fonts; }

constexpr double kFallbackSize = 9;

// Points to pixels at 96 per inch, where a point is 1/72 inch: 9 points give 12 pixels.
double pixels(const Font& f) { return f.size() * 4.0 / 3.0; }

std::size_t characters(const std::string& text) {
  std::size_t n = 0;
  // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so a two-byte letter counts
  // once.
  for (unsigned char c : text)
    if ((c & 0xc0) != 0x80) ++n;
  return n;
}

}  // namespace

Font::Font() : d_(std::make_shared<Impl>()) {}
Font::Font(const std::string& family, double pointSize, bool bold, bool italic) : d_(std::make_shared<Impl>()) {
  d_->family = family;
  d_->size = pointSize;
  d_->bold = bold;
  d_->italic = italic;
}
Font::~Font() = default;
// Copies the description itself, so unlike images two fonts do not share it and a change through
// impl() stays in one of them.
Font::Font(const Font& o) : d_(std::make_shared<Impl>(*o.d_)) {}
Font& Font::operator=(const Font& o) {
  if (this != &o) d_ = std::make_shared<Impl>(*o.d_);
  return *this;
}

Font Font::application() { return engine() ? engine()->application() : Font("sans-serif", kFallbackSize); }
void Font::setApplication(const Font& f) {
  if (engine()) engine()->setApplication(f);
}
Font Font::fixed(double pointSize) { return engine() ? engine()->fixed(pointSize) : Font("monospace", pointSize); }

std::string Font::family() const {
  if (!d_->family.empty()) return d_->family;
  return engine() ? engine()->resolved(*this).family() : std::string("sans-serif");
}
double Font::size() const {
  if (d_->size > 0) return d_->size;
  return engine() ? engine()->resolved(*this).size() : kFallbackSize;
}
bool Font::bold() const {
  // The engine decides the style only when neither family nor size is set; setting either one
  // makes the font's own flag count.
  if (!d_->family.empty() || d_->size > 0 || !engine()) return d_->bold;
  return engine()->resolved(*this).bold();
}
bool Font::italic() const {
  if (!d_->family.empty() || d_->size > 0 || !engine()) return d_->italic;
  return engine()->resolved(*this).italic();
}

// Passes resolved values on, so the result has a fixed family and style even when this font left
// them unset.
Font Font::withSize(double pointSize) const { return Font(family(), pointSize, bold(), italic()); }

std::vector<double> Font::availableSizes() const {
  if (engine()) return engine()->availableSizes(*this);
  return {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
}

double Font::ascent() const { return engine() ? engine()->ascent(*this) : 0.8 * pixels(*this); }
double Font::descent() const { return engine() ? engine()->descent(*this) : 0.2 * pixels(*this); }
double Font::lineHeight() const { return engine() ? engine()->lineHeight(*this) : 1.15 * pixels(*this); }
double Font::textWidth(const std::string& text) const {
  return engine() ? engine()->textWidth(*this, text) : 0.55 * pixels(*this) * static_cast<double>(characters(text));
}
Size Font::textSize(const std::string& text) const {
  if (engine()) return engine()->textSize(*this, text);
  // Counting starts at one, so empty text is still one line high and a trailing newline adds a
  // line. Without an engine, "ab\nabc" at 9 points is 19.8 by 27.6 pixels, rounded up to 20 by 28.
  int lines = 1;
  double widest = 0;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1, ++lines)
    widest = std::max(widest, textWidth(text.substr(start, nl - start)));
  widest = std::max(widest, textWidth(text.substr(start)));
  return Size{static_cast<int>(std::ceil(widest)), static_cast<int>(std::ceil(lineHeight() * lines))};
}

bool operator==(const Font& a, const Font& b) {
  if (engine()) return engine()->same(a, b);
  // Compares resolved values, so an unset font equals one that names the same fallbacks
  // explicitly.
  return a.family() == b.family() && a.size() == b.size() && a.bold() == b.bold() && a.italic() == b.italic();
}

}  // namespace kit
