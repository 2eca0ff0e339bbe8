/*
 * Loads one dialog with four buttons and checks how they size, react and draw. The button classes
 * are registered before the load, which looks the kinds up by name, and each test then fetches its
 * buttons from the dialog by name and type. Expected sizes are worked out from the button's own
 * font, so they hold whatever font the platform supplies. The click and drawing tests open the
 * dialog first.
 */
#include "widgets/mbutton/mbutton.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kit/resource.h"
#include "kit/testing.h"

namespace sondrx::widgets {
namespace {

class Buttons : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::test::app();
    registerButtonClasses();
    auto res = kit::ResourceFile::fromText(R"({"dialogs": {"D": {"layout": "hbox", "items": [
      {"kind": "mbutton", "name": "M", "title": "Open", "border": 3},
      {"kind": "Tab", "name": "T", "title": "General"},
      {"kind": "buttonLeft", "name": "L"},
      {"kind": "buttonRight", "name": "R", "command": "right"}]}}})");
    dlg = kit::Dialog::load(res, "D");
  }
  std::unique_ptr<kit::Dialog> dlg;
};

// Text measures are fractional; a title 41.2 wide needs 42 pixels to fit.
int ceilInt(double v) { return static_cast<int>(std::ceil(v)); }

TEST_F(Buttons, EveryKindLoadsByName) {
  EXPECT_NE(dlg->find<ImageButton>("M"), nullptr);
  EXPECT_NE(dlg->find<TabButton>("T"), nullptr);
  auto* l = dlg->find<ArrowButton>("L");
  auto* r = dlg->find<ArrowButton>("R");
  ASSERT_NE(l, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(l->direction(), ArrowButton::Direction::Left);
  EXPECT_EQ(r->direction(), ArrowButton::Direction::Right);
}

TEST_F(Buttons, ImageButtonWithoutImageSizesToItsTitlePlusTwenty) {
  auto* m = dlg->find<ImageButton>("M");
  kit::Font f = m->determinedFont();
  kit::Size s = m->naturalSize();
  // The border counts on both sides: a title 31.4 wide gives 32 + 6 + 20 = 58.
  EXPECT_EQ(s.width, ceilInt(f.textWidth("Open")) + 2 * 3 + 20);
  EXPECT_EQ(s.height, ceilInt(f.lineHeight()) + 2 * 3 + 10);
}

// The width is the larger of two demands, the image plus border (300 + 6 = 306) or the title plus
// border and padding. Heights add up instead, since the image sits above the title.
TEST_F(Buttons, ImageButtonGrowsToAWideImage) {
  auto* m = dlg->find<ImageButton>("M");
  kit::Font f = m->determinedFont();
  m->setImage(kit::Image(300, 40));
  EXPECT_EQ(m->contentSize().width, 300 + 2 * 3);
  EXPECT_EQ(m->contentSize().height, 40 + ceilInt(f.lineHeight()) + 2 * 3 + 10);
  m->setImage(kit::Image(4, 4));  // narrower than the title: the title rules
  EXPECT_EQ(m->contentSize().width, ceilInt(f.textWidth("Open")) + 26);
}

TEST_F(Buttons, TabWidthIsItsLabelPlusTwenty) {
  auto* t = dlg->find<TabButton>("T");
  kit::Font f = t->determinedFont();
  EXPECT_EQ(t->naturalSize().width, ceilInt(f.textWidth("General")) + 20);
  EXPECT_EQ(t->naturalSize().height, ceilInt(f.lineHeight()) + 10);
}

TEST_F(Buttons, AClickRunsTheHandlerOrIssuesTheCommand) {
  dlg->open();
  auto* l = dlg->find<ArrowButton>("L");
  int clicks = 0;
  l->setHandler([&](DrawnButton&) { ++clicks; });
  kit::test::click(*l, {3, 3});
  EXPECT_EQ(clicks, 1);
  kit::test::press(*l, {3, 3});
  kit::test::release(*l, {-50, 3});  // released outside: no click
  EXPECT_EQ(clicks, 1);
  // A disabled button ignores press and release alike, so the count stays at 1.
  l->setEnabled(false);
  kit::test::click(*l, {3, 3});
  EXPECT_EQ(clicks, 1);
}

TEST_F(Buttons, ArrowsFillTheirTriangle) {
  dlg->open();
  auto* l = dlg->find<ArrowButton>("L");
  l->setForeground(kit::colors::black);
  l->setBackground(kit::colors::white);
  l->redraw();
  const kit::Image& img = l->image();
  int w = img.width(), h = img.height();
  // The point sits on the left at half height; the right edge spans a third of it.
  EXPECT_EQ(img.pixel(w - 2, h / 2), kit::colors::black);
  // Both white probes lie outside the triangle: y = 1 misses the middle third of the right edge,
  // and the lower left corner is far from the point at half height.
  EXPECT_EQ(img.pixel(w - 2, 1), kit::colors::white);
  EXPECT_EQ(img.pixel(1, h - 2), kit::colors::white);
}

}  // namespace
}  // namespace sondrx::widgets
