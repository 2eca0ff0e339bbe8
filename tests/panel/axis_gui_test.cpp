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
#include "kit/recording_port.h"
#include "kit/resource.h"
#include "kit/testing.h"
#include "kit/window.h"
#include "panel/axis.h"
#include "panel/axislist.h"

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

// ---------------------------------------------------------------- labels inside the axis

namespace {

// Every label as drawn: where it starts and how wide it is in the font it is drawn in.
struct LabelPort : kit::RecordingPort {
  struct Label {
    double x, y, width;
    std::string text;
  };
  std::vector<Label> labels;
  void drawText(double x, double y, const std::string& text) override {
    kit::RecordingPort::drawText(x, y, text);
    labels.push_back({x, y, font().textWidth(text), text});
  }
};

struct LabelCase {
  const char* name;
  double lo, hi;
  int scale;
  double fontDelta;  // the axis' text metrics: the application font this much larger
  int width;
};

void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

struct AxisLabelsInside : testing::TestWithParam<LabelCase> {};

}  // namespace

// The labels are measured in the axis' text metrics and must be drawn in the same font:
// measured in one and drawn in a wider one, the last label ran past the axis' end and was
// cut off by its clip.
TEST_P(AxisLabelsInside, EveryLabelLiesWhollyInsideTheAxis) {
  kit::test::app();
  const LabelCase& c = GetParam();
  const kit::Font base = kit::Font::application();
  const kit::Font font = base.withSize(base.size() + c.fontDelta);
  for (bool xAxis : {true, false}) {
    FakeNode node(1, "Frequency", c.lo, c.hi);
    std::unique_ptr<pnlAxis> axis;
    if (xAxis)
      axis = std::make_unique<pnlXAxis>(1, "Frequency", 0, nullptr, std::string("HERTZ"));
    else
      axis = std::make_unique<pnlYAxis>(1, "Frequency", 0, nullptr);
    axis->setMetrics(pnlFontMetrics(font));
    const kit::Rect r = xAxis ? kit::Rect{0, 0, c.width, 60} : kit::Rect{0, 0, 90, c.width};
    axis->setGeometry(r);
    axis->axisAddNode(&node);
    if (c.scale == pnlScaleLog) axis->axisSetScaleType(pnlScaleLog);
    LabelPort port;
    axis->drawKit(port, r);
    ASSERT_GE(port.labels.size(), 2u) << (xAxis ? "X" : "Y");
    for (const LabelPort::Label& l : port.labels) {
      EXPECT_GE(l.x, r.x) << l.text << (xAxis ? " on X" : " on Y");
      EXPECT_LE(l.x + l.width, r.right()) << l.text << (xAxis ? " on X" : " on Y");
    }
    axis->axisRemoveAllNodes();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, AxisLabelsInside,
    testing::Values(LabelCase{"LogDecadesInTheApplicationFont", 10, 1e7, pnlScaleLog, 0, 560},
                    LabelCase{"LogDecadesInANarrowerFont", 10, 1e7, pnlScaleLog, -3, 560},
                    LabelCase{"LogDecadesInALargerFont", 10, 1e7, pnlScaleLog, 4, 560},
                    LabelCase{"LinearMicrosecondsInANarrowerFont", -1e-6, 2e-5, pnlScaleLinear, -3, 620},
                    LabelCase{"LinearMicrosecondsInALargerFont", -1e-6, 2e-5, pnlScaleLinear, 4, 330}),
    [](const testing::TestParamInfo<LabelCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- the scale dialog

namespace {

struct ScaleFixture : testing::Test {
  void SetUp() override {
    kit::test::app();
    kit::test::answerNotices([this](const std::string& t) {
      notices.push_back(t);
      return 0;
    });
  }
  void TearDown() override { kit::test::answerNotices(nullptr); }
  std::vector<std::string> notices;
};

}  // namespace

TEST_F(ScaleFixture, ApplySwitchesTheAxisItWasShownFor) {
  FakeNode v(1, "Voltage", 1, 1000);
  pnlYAxesList list(0);
  list.addNode(&v);
  int applied = 0;
  list.setAppliedHandler([&](pnlAxesList&) { ++applied; });
  list.axisOpenScaleDialog(list.overlayAxis(0));
  pnlScaleDialog* d = list.scaleDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->dialog()->isOpen());
  d->select("postScaleLogarithmic");
  EXPECT_EQ(d->apply(), 1);
  EXPECT_EQ(list.axesListOverlayScaleType(1), pnlScaleLog);
  EXPECT_EQ(applied, 1);
  // Shown again, the radios follow the axis.
  list.axisOpenScaleDialog(list.overlayAxis(0));
  auto* logRadio = dynamic_cast<kit::RadioItem*>(kit::findItemByName(d->dialog(), "postScaleLogarithmic"));
  ASSERT_NE(logRadio, nullptr);
  EXPECT_TRUE(logRadio->checked());
  d->reset();
  EXPECT_FALSE(logRadio->checked());
  d->dialog()->close();
  list.removeAll();
}

TEST_F(ScaleFixture, AnAxisThatWentAwayIsNotTouched) {
  FakeNode v(1, "Voltage", 0, 1), i(8, "Current", 0, 1), again(8, "Current", 0, 1);
  pnlYAxesList list(0);
  list.addNode(&v);
  list.addNode(&i);
  list.axisOpenScaleDialog(list.overlayAxis(1));  // the current axis
  list.removeNode(&i);                            // deletes that axis
  pnlScaleDialog* d = list.scaleDialog();
  d->select("postScaleLogarithmic");
  EXPECT_EQ(d->apply(), 0);
  EXPECT_EQ(d->axis(), nullptr);
  EXPECT_EQ(list.axesListOverlayScaleType(1), pnlScaleLinear);
  // A new axis for the kind (perhaps where the old one was) is not the one shown for.
  list.addNode(&again);
  EXPECT_EQ(d->apply(), 0);
  EXPECT_EQ(list.axesListOverlayScaleType(8), pnlScaleLinear);
  d->dialog()->close();
  list.removeAll();
}

TEST_F(ScaleFixture, AnEmptyListAsksForANodeFirst) {
  pnlXAxesList list;
  list.axisOpenScaleDialog();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "Please plot a node first.");
  EXPECT_FALSE(list.scaleDialog()->dialog()->isOpen());
}

TEST_F(ScaleFixture, TheWindowCommandOutlivesNoList) {
  auto dlg = kit::Dialog::load("panel.vr", "ScaleConfirm");  // any window with a command space
  {
    FakeNode v(1, "Voltage", 0, 1);
    pnlYAxesList list(0);
    list.addNode(&v);
    list.installCommand(*dlg);
    EXPECT_EQ(dlg->issue("postOpenScaleDialog"), 1);
    EXPECT_TRUE(list.scaleDialog()->dialog()->isOpen());
    list.removeAll();
  }
  EXPECT_EQ(dlg->issue("postOpenScaleDialog"), 0);  // the list is gone: nothing happens
}

// ---------------------------------------------------------------- views in a window

TEST(AxisViews, AxesDrawInTheirListsContainer) {
  kit::test::app();
  kit::ResourceFile res = kit::ResourceFile::fromText(R"({"format": "sondrx resources 1", "dialogs": {
    "Plot": {"title": "Plot", "size": [400, 300], "layout": "", "items": [
      {"kind": "container", "name": "Left", "layout": "", "rect": [0, 60, 100, 240]},
      {"kind": "container", "name": "Bottom", "layout": "", "rect": [100, 0, 300, 60]}]}}})");
  auto dlg = kit::Dialog::load(res, "Plot");
  auto* left = dynamic_cast<kit::Container*>(dlg->findItem("Left"));
  auto* bottom = dynamic_cast<kit::Container*>(dlg->findItem("Bottom"));
  ASSERT_TRUE(left && bottom);
  dlg->open();
  kit::test::app().processEvents();
  {
    pnlYAxesList y(0);
    pnlXAxesList x;
    y.attachView(left);
    x.attachView(bottom);
    FakeNode v(1, "Voltage", -1, 1), t(201, "Time", 0, 1e-6);
    y.addNode(&v);
    x.addNode(&t);
    y.setRect(left->rect());
    x.setRect(bottom->rect());
    kit::Item* yItem = kit::findItemByName(left, "YAxis");
    kit::Item* xItem = kit::findItemByName(bottom, "XAxis");
    ASSERT_NE(yItem, nullptr);
    ASSERT_NE(xItem, nullptr);
    EXPECT_EQ(yItem->rect().height, 240);
    EXPECT_EQ(xItem->rect().width, 300);
    EXPECT_GE(y.overlayAxis(0)->ticks().count(), 2u);
    // Stacked, the stacked axis shows and the overlay one hides.
    y.axesListSetStacked(true);
    EXPECT_FALSE(yItem->shown());
    kit::Image img = dlg->render();
    EXPECT_GT(img.width(), 0);
    if (const char* dir = std::getenv("SONDRX_REVIEW_DIR")) img.savePng(std::string(dir) + "/axes_window.png");
    y.axesListSetStacked(false);
    EXPECT_TRUE(yItem->shown());
    y.removeAll();
    x.removeAll();
    EXPECT_EQ(kit::findItemByName(left, "YAxis"), nullptr);
  }
  EXPECT_EQ(pnlAxis::liveCount(), 0);
}
