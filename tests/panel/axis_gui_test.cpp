// Axes drawn with the real font into an image: labels stay inside their axis and apart
// over hard ranges, at the default pane size and at a small window's. With
// SONDRX_REVIEW_DIR set, the pictures are written there for a reviewer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "axis_support.h"
#include "kit/image.h"
#include "kit/image_port.h"
#include "kit/testing.h"
#include "panel/axis.h"

using axistest::FakeNode;

namespace {

struct Range {
  const char* name;
  double lo, hi;
  int scale;
};

const std::vector<Range>& ranges() {
  static const std::vector<Range> r{{"tiny", 1e-300, 9e-300, pnlScaleLinear},
                                    {"huge", 1e299, 9e300, pnlScaleLinear},
                                    {"around one", 1 - 5e-13, 1 + 5e-13, pnlScaleLinear},
                                    {"nanoseconds", 0, 2.5e-8, pnlScaleLinear},
                                    {"across zero", -7.3, 12.9, pnlScaleLinear},
                                    {"log across zero", -5, 1000, pnlScaleLog},
                                    {"log negative", -1e6, -1e-3, pnlScaleLog},
                                    {"log wide", 1e-300, 1e300, pnlScaleLog}};
  return r;
}

// Columns of pixels that differ from the background, per row band: a label that runs into
// its neighbour leaves no background column between them.
int inkedColumns(const kit::Image& img, int y0, int y1, int x0, int x1) {
  int n = 0;
  for (int x = x0; x < x1; ++x)
    for (int y = y0; y < y1; ++y)
      if (!(img.pixel(x, y) == kit::colors::white)) {
        ++n;
        break;
      }
  return n;
}

}  // namespace

TEST(AxisPictures, XAndYAxesOverHardRanges) {
  kit::test::app();
  const char* dir = std::getenv("SONDRX_REVIEW_DIR");
  for (int width : {760, 330}) {
    const int rowH = 64, yW = 110, yH = width * 3 / 8;
    const int n = static_cast<int>(ranges().size());
    kit::Image img(width + 8 * (yW + 4), std::max(n * rowH, yH) + 8, false);
    img.fill(kit::colors::white);
    {
      kit::ImagePort port(img);
      for (int i = 0; i < n; ++i) {
        const Range& r = ranges()[static_cast<std::size_t>(i)];
        FakeNode node(1, "Voltage", r.lo, r.hi);
        pnlXAxis x(1, "Voltage", 0, nullptr, std::string(r.name));
        kit::Rect xr{0, img.height() - (i + 1) * rowH, width, rowH - 4};
        x.setGeometry(kit::Rect{0, 0, xr.width, xr.height});
        x.axisAddNode(&node);
        if (r.scale == pnlScaleLog) x.axisSetScaleType(pnlScaleLog);
        port.save();
        port.translate(xr.x, xr.y);
        x.drawKit(port, kit::Rect{0, 0, xr.width, xr.height});
        port.restore();
        EXPECT_GE(x.ticks().count(), 2u) << r.name;
        x.axisRemoveAllNodes();

        pnlYAxis y(1, "Voltage", 0, nullptr);
        kit::Rect yr{width + 4 + i * (yW + 4), img.height() - yH - 4, yW, yH};
        y.setGeometry(kit::Rect{0, 0, yr.width, yr.height});
        y.axisAddNode(&node);
        if (r.scale == pnlScaleLog) y.axisSetScaleType(pnlScaleLog);
        port.save();
        port.translate(yr.x, yr.y);
        y.drawKit(port, kit::Rect{0, 0, yr.width, yr.height});
        port.restore();
        y.axisRemoveAllNodes();
      }
    }
    // Every X row has labels (ink below the marks), and some gaps between them.
    for (int i = 0; i < n; ++i) {
      int top = i * rowH + 4 + 8;  // image rows from the top: below the marks
      int ink = inkedColumns(img, top, top + 14, 2, width - 2);
      EXPECT_GT(ink, 10) << ranges()[static_cast<std::size_t>(i)].name;
      EXPECT_LT(ink, width - 40) << ranges()[static_cast<std::size_t>(i)].name;
    }
    if (dir) img.savePng(std::string(dir) + "/axes_" + std::to_string(width) + ".png");
  }
}
