// Private parts of the kit's core types, and what only the GUI half can do
// for them (the layer's own sources only).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/font.h"
#include "kit/geometry.h"
#include "kit/image.h"

namespace kit {

class Port;

// Pixels as 32-bit words 0xAARRGGBB, top row first, rows packed: the layout
// of Qt's ARGB32 (with a mask, alpha not premultiplied) and RGB32 (without,
// alpha always 255), so the GUI half paints into them in place.
struct Image::Impl {
  int width = 0;
  int height = 0;
  bool mask = false;
  std::vector<std::uint32_t> px;
  // Painters drawing into px: a copy taken meanwhile gets pixels of its own.
  int painting = 0;
};

struct Font::Impl {
  std::string family;  // empty: the application font
  double size = 0;     // 0: the application font's size
  bool bold = false;
  bool italic = false;
};

// Font resolution and metrics: the GUI half's, from the fonts of the display.
class FontEngine {
 public:
  virtual ~FontEngine() = default;
  virtual Font application() = 0;
  virtual void setApplication(const Font& f) = 0;
  virtual Font fixed(double pointSize) = 0;
  // The font with the application font's values filled in.
  virtual Font resolved(const Font& f) = 0;
  virtual std::vector<double> availableSizes(const Font& f) = 0;
  virtual double ascent(const Font& f) = 0;
  virtual double descent(const Font& f) = 0;
  virtual double lineHeight(const Font& f) = 0;
  virtual double textWidth(const Font& f, const std::string& text) = 0;
  virtual Size textSize(const Font& f, const std::string& text) = 0;
  virtual bool same(const Font& a, const Font& b) = 0;
};

// What the GUI half installs before main runs (constant-initialised, so a
// static initialiser of the GUI half may fill it in).
struct Backend {
  FontEngine* fonts = nullptr;
  bool (*savePng)(const Image& img, const std::string& path) = nullptr;
  Image (*loadPng)(const std::string& path) = nullptr;
  // A new image drawn by `draw` through a port; the null image while no App runs.
  Image (*draw)(Size size, bool mask, const std::function<void(Port&)>& draw) = nullptr;
};
Backend& backend();

}  // namespace kit
