// Fonts and their metrics. The metrics are the display's, from the GUI half of
// the kit (which starts an offscreen application when none runs).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/geometry.h"

namespace kit {

class Font {
 public:
  Font();  // the application's default font
  Font(const std::string& family, double pointSize, bool bold = false, bool italic = false);
  ~Font();
  Font(const Font&);
  Font& operator=(const Font&);

  static Font application();
  static void setApplication(const Font& f);
  // A fixed-pitch font of the given size.
  static Font fixed(double pointSize);

  std::string family() const;
  double size() const;  // in points
  bool bold() const;
  bool italic() const;
  Font withSize(double pointSize) const;

  // The standard sizes of the font's family, smallest first (a list to pick
  // the nearest size from).
  std::vector<double> availableSizes() const;

  // Metrics in pixels.
  double ascent() const;
  double descent() const;
  double lineHeight() const;  // ascent + descent + leading
  double textWidth(const std::string& text) const;
  Size textSize(const std::string& text) const;  // bounding box, rounded up

  friend bool operator==(const Font& a, const Font& b);

  struct Impl;
  Impl* impl() const { return d_.get(); }

 private:
  std::shared_ptr<Impl> d_;
};

}  // namespace kit
