/*
 * Runs the font chooser on a one-label dialog, with a scripted answer in place of the user. The
 * order matters: the label gets its font, the chooser is attached and the answer installed before
 * show(), which returns the outcome directly. A chosen font goes to the apply callback and onto
 * the label, while no font runs the close callback and leaves the label as it was.
 */
#include "widgets/fontchsr/fontchsr.h"

#include <gtest/gtest.h>

#include "kit/resource.h"
#include "kit/testing.h"
#include "kit/window.h"

namespace sondrx::widgets {
namespace {

class FontChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::test::app();
    dlg = kit::Dialog::load(kit::ResourceFile::fromText(R"({"dialogs": {"D": {"items": [
      {"kind": "label", "name": "Font", "title": "Sample"}]}}})"),
                            "D");
    label = dlg->findItem("Font");
  }
  // Takes the scripted answer away again; one that captures a test's locals by reference would
  // otherwise outlive them.
  void TearDown() override { kit::test::answerFontChooser(nullptr); }
  // Holds the dialog whose item label points to, so label is valid only as long as dlg is.
  std::unique_ptr<kit::Dialog> dlg;
  kit::Item* label = nullptr;
};

TEST_F(FontChooserTest, ReturnsTheChosenFontAndSetsItOnTheItem) {
  kit::Font start("DejaVu Sans", 9);
  label->setFont(start);
  FontChooser fc;
  fc.attach(label);
  kit::Font seen;
  kit::Font chosen("DejaVu Serif", 14, true);
  kit::test::answerFontChooser([&](const kit::Font& initial) -> std::optional<kit::Font> {
    seen = initial;
    return chosen;
  });
  int applied = 0;
  fc.setApplyCallback([&](const kit::Font& f) {
    ++applied;
    EXPECT_EQ(f, chosen);
  });
  auto got = fc.show();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, chosen);
  EXPECT_EQ(seen, start);  // the chooser opened on the item's font
  EXPECT_EQ(label->determinedFont(), chosen);
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(fc.title(), "Font Preference Chooser");
}

TEST_F(FontChooserTest, CancelLeavesTheItemAndRunsTheCloseCallback) {
  kit::Font start("DejaVu Sans", 11);
  label->setFont(start);
  FontChooser fc;
  fc.attach(label);
  kit::test::answerFontChooser([](const kit::Font&) -> std::optional<kit::Font> { return std::nullopt; });
  bool closed = false;
  fc.setCloseCallback([&] { closed = true; });
  EXPECT_FALSE(fc.show().has_value());
  EXPECT_TRUE(closed);
  EXPECT_EQ(label->determinedFont(), start);
}

}  // namespace
}  // namespace sondrx::widgets
