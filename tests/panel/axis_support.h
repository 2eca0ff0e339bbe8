// What the axis tests show on their axes: nodes with given kinds and extremes, whose
// references the tests count, and fixed text metrics.
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "panel/axis.h"

namespace axistest {

struct FakeNode : pnlAxisNode {
  static int live;  // references held on all fake nodes
  int kind = 1;     // voltage
  std::string kindNameText = "Voltage";
  std::string name = "v(out)";
  double lo = 0, hi = 1, mlo = 0, mhi = 1;
  int refs = 0;

  FakeNode() = default;
  FakeNode(int k, std::string kn, double min, double max) : kind(k), kindNameText(std::move(kn)), lo(min), hi(max) {
    setValues(min, max);
  }
  // Values from min to max: magnitudes follow (0 when the range touches 0).
  void setValues(double min, double max) {
    lo = min;
    hi = max;
    mhi = std::max(std::fabs(min), std::fabs(max));
    mlo = (min <= 0 && max >= 0) ? 0 : std::min(std::fabs(min), std::fabs(max));
  }
  int axisNodeKind() const override { return kind; }
  std::string axisNodeKindName() const override { return kindNameText; }
  std::string axisNodeName() const override { return name; }
  double axisNodeMinValue() const override { return lo; }
  double axisNodeMaxValue() const override { return hi; }
  double axisNodeMinMagnitude() const override { return mlo; }
  double axisNodeMaxMagnitude() const override { return mhi; }
  void axisNodeRetain() override {
    ++refs;
    ++live;
  }
  void axisNodeRelease() override {
    --refs;
    --live;
  }
};

// Every text `width` pixels wide, whatever it says.
struct SameWidth : pnlTextMetrics {
  int width, height;
  SameWidth(int w, int h) : width(w), height(h) {}
  int lineHeight() const override { return height; }
  int textWidth(const std::string&) const override { return width; }
};

// Characters 7 pixels wide, lines 14 high: close to the default font.
inline std::shared_ptr<const pnlTextMetrics> metrics() { return pnlFixedMetrics(7, 14); }

}  // namespace axistest
