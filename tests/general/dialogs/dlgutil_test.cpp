/*
 * Tests the helpers that search a dialog's tree of items, walk up through its owners, convert
 * coordinates and read numbers from text items, along with a few small list, line, colour and font
 * size functions. The item tests start the kit's application through a shared fixture, and all but
 * the deferred call test work on the same nested dialog. That dialog holds one name at two depths,
 * which makes the order of a search visible.
 */
#include "general/dialogs/dlgutil.h"

#include <gtest/gtest.h>

#include "kit/exception.h"
#include "kit/testing.h"
#include "support/kit_items.h"

namespace {

using sondrx::test::kitDialog;

// "Twin" exists inside the container and again as a later top-level item.
std::unique_ptr<kit::Dialog> nestedDialog() {
  using sondrx::test::kitItem;
  return kitDialog("Nested",
                   {kitItem("label", "First"),
                    kitItem("container", "Outer",
                            {kitItem("button", "Inner"), kitItem("container", "Deep", {kitItem("text", "Twin")})}),
                    kitItem("text", "Twin"), kitItem("text", "Value")});
}

class GeneralDialogItems : public ::testing::Test {
 protected:
  void SetUp() override { kit::test::app(); }
};

TEST_F(GeneralDialogItems, FindsByNameDepthFirstInItemOrder) {
  auto d = nestedDialog();
  // The nested item wins although the other "Twin" is nearer the top: the search goes to the
  // bottom of "Outer" before it moves on to the next top-level item.
  kit::Item* twin = findItemByName(d.get(), "Twin");
  ASSERT_NE(twin, nullptr);
  ASSERT_NE(twin->owner(), nullptr);
  EXPECT_EQ(twin->owner()->name(), "Deep");
  EXPECT_EQ(findItemByName(d.get(), "NoSuchItem"), nullptr);
  auto* outer = dynamic_cast<kit::Container*>(findItemByName(d.get(), "Outer"));
  ASSERT_NE(outer, nullptr);
  // A search by tag includes the container it starts from but does not leave it, so "Value", which
  // stands beside "Outer", is not found.
  EXPECT_EQ(findItemByTag(outer, "Outer"), outer);
  EXPECT_EQ(findItemByTag(outer, "Twin"), twin);
  EXPECT_EQ(findItemByTag(outer, "Value"), nullptr);
  EXPECT_EQ(findItemByTag(nullptr, "Twin"), nullptr);
  // A null dialog or an empty name throws, while a null container just gives null. The cast picks
  // the dialog overload.
  EXPECT_THROW(findItemByName(static_cast<const kit::Dialog*>(nullptr), "Twin"), kit::ArgNull);
  EXPECT_THROW(findItemByName(d.get(), ""), kit::ArgNull);
  EXPECT_EQ(findItemAs<kit::TextItem>(d.get(), "Value"), findItemByName(d.get(), "Value"));
  EXPECT_EQ(findItemAs<kit::Button>(d.get(), "Value"), nullptr);
}

TEST_F(GeneralDialogItems, OwnersCurrentItemsAndRemoval) {
  auto d = nestedDialog();
  kit::Item* twin = findItemByName(d.get(), "Twin");
  kit::Container* deep = findOwnerOfClass(twin);
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(deep->name(), "Deep");
  // Without a condition the nearest owner is returned. With one, the walk passes owners that do
  // not match, here "Deep", and ends in null when none does.
  kit::Container* outer = findOwnerOfClass(twin, [](const kit::Container& c) { return c.name() == "Outer"; });
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->name(), "Outer");
  EXPECT_EQ(findOwnerOfClass(twin, [](const kit::Container&) { return false; }), nullptr);

  itemPropagateToOwners(twin);
  EXPECT_EQ(deep->current(), twin);
  // Each container records its direct child on the path, so "Outer" points to "Deep" and not to
  // the item itself.
  EXPECT_EQ(outer->current(), deep);
  // The dialog's current item is the one with the keyboard focus: the item itself.
  EXPECT_EQ(d->current(), twin);

  delItemFromOwner(twin);
  // With the nested item gone, the same name now leads to the top-level one. That item has no
  // owning container, yet it can be removed through the same call.
  kit::Item* top = findItemByName(d.get(), "Twin");
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->owner(), nullptr);
  delItemFromOwner(top);
  EXPECT_EQ(findItemByName(d.get(), "Twin"), nullptr);
  delItemFromOwner(nullptr);
}

TEST_F(GeneralDialogItems, CoordinatesRoundTripThroughNesting) {
  auto d = nestedDialog();
  // The dialog is moved away from the origin, so a conversion that counted its position in one
  // direction only would fail the round trip.
  d->setRect(kit::Rect{100, 200, 400, 300});
  kit::Item* inner = findItemByName(d.get(), "Inner");
  for (bool screen : {false, true}) {
    kit::Point p{3, 4};
    kit::Point w = itemPointToWindow(*inner, p, screen);
    EXPECT_EQ(itemPointFromWindow(*inner, w, screen), p);
    kit::Rect r = itemRectInWindow(*inner, screen);
    EXPECT_EQ(r.width, inner->rect().width);
    kit::Rect sub = itemRectInWindowFrom(*inner, kit::Rect{3, 4, 5, 6}, screen);
    // The part's corner is the same point (3, 4) as p, so it must land on w with its size
    // unchanged.
    EXPECT_EQ(sub, (kit::Rect{w.x, w.y, 5, 6}));
  }
}

TEST_F(GeneralDialogItems, ReadsNumbersFromTextItems) {
  auto d = nestedDialog();
  auto* text = findItemAs<kit::TextItem>(d.get(), "Value");
  ASSERT_NE(text, nullptr);
  // A number followed by other text is read up to that text. Blank text returns 0 and leaves the
  // variable alone, so a result of 0 does not mean that a value was stored. Text without a number,
  // or one too large for an int, returns -1 and also leaves it at 55.
  const struct {
    const char* text;
    int result;
    int value;
  } cases[] = {{"12abc", 0, 12}, {"  -7", 0, -7},           {"+3", 0, 3}, {"abc", -1, 55}, {"", 0, 55},
               {"   ", 0, 55},   {"99999999999999", -1, 55}};
  for (const auto& c : cases) {
    text->setText(c.text);
    int v = 55;
    EXPECT_EQ(txtItemGetInt(v, *text), c.result) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  text->setText(" 2.5e3V");
  double r = 0;
  EXPECT_EQ(txtItemGetReal(r, *text), 0);
  EXPECT_EQ(r, 2500);
  text->setText("x");
  EXPECT_EQ(txtItemGetReal(r, *text), -1);
  EXPECT_EQ(r, 2500);
}

TEST(GeneralSmallHelpers, NearestFontSizeSkipsTheFontItself) {
  // A second font of the same rounded size is taken, not the font given.
  EXPECT_EQ(nearestSize({8, 10, 10.2, 12}, 10, 0), 10.2);
  EXPECT_EQ(nearestSize({8, 10, 12}, 10, 2), 12);
  // The wanted size is 10 + 2 = 12. Size 10 is just as near as 14 but is the font given, so it is
  // left out.
  EXPECT_EQ(nearestSize({8, 10, 14}, 10, 2), 14);   // the nearest
  EXPECT_EQ(nearestSize({10, 11, 13}, 10, 2), 11);  // the first on a tie
  EXPECT_EQ(nearestSize({6, 10, 24}, 10, -20), 6);
  EXPECT_EQ(nearestSize({10}, 10, 1), std::nullopt);
  EXPECT_EQ(nearestSize({}, 10, 1), std::nullopt);
}

TEST(GeneralSmallHelpers, RelayoutIntoColumnsOrRows) {
  kit::CellList one;
  for (const char* t : {"a", "b", "c", "d", "e"}) one.appendRow({t});
  // Two items go down each column, so five items need three columns and the last holds only "e".
  // The second call reads down those columns and fills rows of three, which brings back the order
  // a to e.
  kit::CellList cols = listRelayout(one, 0, 1, 2);
  EXPECT_EQ(cols.text(0, 0), "a");
  EXPECT_EQ(cols.text(1, 0), "b");
  EXPECT_EQ(cols.text(0, 1), "c");
  EXPECT_EQ(cols.text(1, 1), "d");
  EXPECT_EQ(cols.text(0, 2), "e");
  EXPECT_EQ(cols.columns(), 3);
  kit::CellList rows = listRelayout(cols, 1, 0, 3);
  EXPECT_EQ(rows.text(0, 0), "a");
  EXPECT_EQ(rows.text(0, 2), "c");
  EXPECT_EQ(rows.text(1, 0), "d");
  EXPECT_EQ(rows.text(1, 1), "e");
}

TEST(GeneralSmallHelpers, LinesAndColours) {
  std::string_view cursor = "one\n\nthree";
  std::string line;
  std::vector<std::string> lines;
  while (txtReadLine(cursor, line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "", "three"}));
  EXPECT_TRUE(colorEqual(kit::Color::rgb(1, 2, 3, 255), kit::Color::rgb(1, 2, 3, 0)));
  EXPECT_FALSE(colorEqual(kit::Color::rgb(1, 2, 3), kit::Color::rgb(1, 2, 4)));
}

TEST_F(GeneralDialogItems, DeferredCallRunsFromTheLoop) {
  int ran = 0;
  int token = 7;
  // Both the pointer and the captured reference are used only when the loop runs, so the two
  // variables must live until then.
  eventPostDeferred(&token, [&](void* data) { ran = *static_cast<int*>(data); });
  EXPECT_EQ(ran, 0);
  kit::App::instance().processEvents();
  EXPECT_EQ(ran, 7);
}

}  // namespace
