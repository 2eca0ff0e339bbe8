// Line styles: dash patterns with an offset and a colour. "dash-0" to "dash-4" are built in; any
// other name is a style defined by the preferences name+"Pattern", name+"Offset" and name+"Color".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kit/geometry.h"
#include "kit/port.h"

inline constexpr int kBuiltinDashes = 5;

class LineStyle {
 public:
  LineStyle() = default;
  // Copies the pattern; no name.
  LineStyle(std::vector<float> pattern, float offset, float second, std::optional<kit::Color> color);
  // A copy has its own pattern and no name.
  LineStyle(const LineStyle& other);
  LineStyle& operator=(const LineStyle& other);
  // A move keeps the name too.
  LineStyle(LineStyle&&) noexcept = default;
  LineStyle& operator=(LineStyle&&) noexcept = default;
  virtual ~LineStyle() = default;

  // Fills the style from its name. Failures of a named style are queued (ErrSeverity::Loading) and leave
  // what was read before them.
  void lineStyleLoad(const std::string& name);
  // Makes the style the port's current dash; lineStyleSolid a solid line.
  void lineStyleApply(kit::Port& port) const;
  static void lineStyleSolid(kit::Port& port);

  int count() const { return static_cast<int>(pattern_.size()); }
  const std::vector<float>& pattern() const { return pattern_; }
  float offset() const { return offset_; }
  // Handed to the port with the pattern by the original drawing code; 0 for every style made here.
  float second() const { return second_; }
  const std::optional<kit::Color>& color() const { return color_; }
  const std::optional<std::string>& name() const { return name_; }
  kit::Dash dash() const;

 private:
  std::vector<float> pattern_;
  float offset_ = 0;
  float second_ = 0;
  std::optional<kit::Color> color_;
  std::optional<std::string> name_;
};

// The style named "dash-" followed by n.
LineStyle lineStyleByIndex(int n);
LineStyle lineStyleByName(const std::string& name);
LineStyle lineStyleCopy(const LineStyle& source);
