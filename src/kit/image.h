// Images: a pixel buffer with an optional transparency mask. Pixel
// coordinates are kit coordinates (row 0 at the bottom). Copies share the
// pixels until one of them changes (copy on write).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/geometry.h"

namespace kit {

class Image {
 public:
  Image();                                             // the null image
  Image(int width, int height, bool withMask = true);  // transparent (mask) or white
  ~Image();
  Image(const Image&);
  Image& operator=(const Image&);
  Image(Image&&) noexcept;
  Image& operator=(Image&&) noexcept;

  bool isNull() const;
  int width() const;
  int height() const;
  Size size() const { return Size{width(), height()}; }
  bool hasMask() const;

  void fill(Color c);
  Color pixel(int x, int y) const;  // alpha 0 where masked out
  void setPixel(int x, int y, Color c);
  bool opaque(int x, int y) const;  // inside the mask
  // Turns alpha into a one-bit mask: alpha >= 128 opaque, else transparent.
  void thresholdMask();

  // Rows from top to bottom as characters, each mapped through the palette
  // (a character absent from the palette, or mapped to no colour, is transparent).
  static Image fromRows(const std::vector<std::string>& rows,
                        const std::vector<std::pair<char, std::optional<Color>>>& palette);

  // PNG files go through the GUI half's codecs: without it (a program of the
  // core alone) saving answers false and loading the null image.
  bool savePng(const std::string& path) const;    // false on failure
  static Image loadPng(const std::string& path);  // null image on failure

  bool sameAs(const Image& o) const;  // same size, mask and pixels
  // A copy of width x height (each at least 1), each pixel taken from the nearest source
  // pixel; the null image stays null.
  Image scaled(int width, int height) const;

  // For the layer's own code (kit/core_private.h): the pixels, and the same
  // made unshared before they are changed in place.
  struct Impl;
  Impl* impl() const { return d_.get(); }
  Impl* ownPixels();

 private:
  std::shared_ptr<Impl> d_;
};

}  // namespace kit
