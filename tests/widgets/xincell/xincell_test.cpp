/*
 * Drives an editable cell list with simulated presses, releases and keys, and checks when an edit
 * starts, ends and reaches the cells. A press and release close together on a cell open an editor
 * that holds the cell's text. Typing changes only the editor; Return, commit() or a press
 * elsewhere stores the text, while Escape drops it.
 */
#include "widgets/xincell/xincell.h"

#include <gtest/gtest.h>

#include "kit/event.h"
#include "kit/resource.h"
#include "kit/testing.h"
#include "support/param_names.h"

namespace sondrx::widgets {
namespace {

class XinCell : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::test::app();
    TextEntryList::registerClass();
    auto res = kit::ResourceFile::fromText(R"({"dialogs": {"D": {"layout": "", "size": [300, 120], "items": [
      {"kind": "xincell", "name": "Cells", "rect": [0, 0, 240, 100], "rowHeight": 20, "columnWidth": 80}]}}})");
    dlg = kit::Dialog::load(res, "D");
    list = dlg->find<TextEntryList>("Cells");
    // A fatal failure in SetUp keeps the test body from running, so the tests can use list without
    // checking it.
    ASSERT_NE(list, nullptr);
    kit::CellList c;
    c.appendRow({"a0", "b0", "c0"});
    c.appendRow({"a1", "b1", "c1"});
    list->setCells(std::move(c));
    dlg->open();
  }
  // The centre of a cell, in the list's coordinates.
  kit::Point centre(int row, int column) const {
    // Cell 1, 1 has the rect {80, 60, 80, 20}, so its centre is 120, 70.
    kit::Rect r = list->cellRect({row, column});
    return {r.x + r.width / 2, r.y + r.height / 2};
  }
  std::unique_ptr<kit::Dialog> dlg;
  TextEntryList* list = nullptr;
};

TEST_F(XinCell, CellsAreLaidOutTopDown) {
  // The list is 100 high and y grows upwards, so row 0 starts at 100 - 20 = 80 and row 1 at 60.
  EXPECT_EQ(list->cellRect({0, 0}), (kit::Rect{0, 80, 80, 20}));
  EXPECT_EQ(list->cellAt(centre(1, 2)), (kit::CellIndex{1, 2}));
  EXPECT_EQ(list->cellAt({10, 5}), (kit::CellIndex{}));  // below the last row
}

struct SlopCase {
  const char* name;
  int dx, dy;
  bool edits;
};
// WithParamInterface adds the parameter without a second ::testing::Test base, which XinCell
// already has.
class XinCellSlop : public XinCell, public ::testing::WithParamInterface<SlopCase> {};

// The limit is 4 pixels on each axis separately, so 4 on both still edits. Every release here
// stays inside the 80 by 20 cell, so the distance decides, not leaving the cell.
TEST_P(XinCellSlop, AReleaseNearItsPressStartsEditing) {
  const auto& c = GetParam();
  kit::Point p = centre(1, 1);
  kit::test::press(*list, p);
  kit::test::release(*list, {p.x + c.dx, p.y + c.dy});
  EXPECT_EQ(list->editing(), c.edits);
  if (c.edits) {
    EXPECT_EQ(list->editedCell(), (kit::CellIndex{1, 1}));
    EXPECT_EQ(list->editorText(), "b1");
  }
}

INSTANTIATE_TEST_SUITE_P(Moves, XinCellSlop,
                         ::testing::Values(SlopCase{"still", 0, 0, true}, SlopCase{"fourRight", 4, 0, true},
                                           SlopCase{"fourDiagonal", -4, 4, true}, SlopCase{"fiveRight", 5, 0, false},
                                           SlopCase{"fiveDown", 0, -5, false}),
                         sondrx::test::ByName{});

TEST_F(XinCell, TypedTextReachesTheCellsOnAPressElsewhere) {
  kit::test::click(*list, centre(0, 2));
  ASSERT_TRUE(list->editing());
  kit::test::type(*list, "new");  // the whole text was selected: typing replaces it
  EXPECT_EQ(list->editorText(), "new");
  EXPECT_EQ(list->cells().text(0, 2), "c0");  // not yet
  kit::test::press(*list, centre(1, 1));      // outside the editor
  EXPECT_FALSE(list->editing());
  EXPECT_EQ(list->cells().text(0, 2), "new");
  kit::test::release(*list, centre(1, 1));  // the commit's press and release click the next cell
  EXPECT_EQ(list->editedCell(), (kit::CellIndex{1, 1}));
}

TEST_F(XinCell, APressInsideTheEditorKeepsEditing) {
  kit::test::click(*list, centre(0, 0));
  kit::test::click(*list, centre(0, 0));
  EXPECT_TRUE(list->editing());
  kit::test::type(*list, "x");  // the press placed the caret: typing appends
  kit::test::key(*list, kit::key::Return);
  EXPECT_FALSE(list->editing());
  // Had the second click started the edit anew, the text would be selected again and the result
  // would be "x".
  EXPECT_EQ(list->cells().text(0, 0), "a0x");
}

TEST_F(XinCell, EscapeAndNotEditableKeepTheOldText) {
  kit::test::click(*list, centre(1, 0));
  kit::test::type(*list, "zz");
  kit::test::key(*list, kit::key::Escape);
  EXPECT_EQ(list->cells().text(1, 0), "a1");
  list->beginEdit({1, 0});
  // Turning editing off also ends the edit in progress.
  list->setEditable(false);
  EXPECT_FALSE(list->editing());
  kit::test::click(*list, centre(1, 0));
  EXPECT_FALSE(list->editing());
  // Refused on two counts: the list is not editable, and it has no cell 5, 5.
  EXPECT_FALSE(list->beginEdit({5, 5}));
}

// The text is three characters in five UTF-8 bytes; removing a single byte would leave a broken
// character at the end.
TEST_F(XinCell, BackspaceRemovesWholeCharacters) {
  list->cells().setText(0, 1, "\xc3\xa9t\xc3\xa9");
  list->beginEdit({0, 1});
  kit::test::key(*list, kit::key::Backspace);  // all selected: clears
  EXPECT_EQ(list->editorText(), "");
  // Text set this way is not selected and the caret is at its end, so the next Backspace takes one
  // character only.
  list->setEditorText("\xc3\xa9t\xc3\xa9");
  kit::test::key(*list, kit::key::Backspace);
  EXPECT_EQ(list->editorText(), "\xc3\xa9t");
  list->commit();
  EXPECT_EQ(list->cells().text(0, 1), "\xc3\xa9t");
}

}  // namespace
}  // namespace sondrx::widgets
