// Window placement on real kit windows, and a tool window that follows its check entry.
#include "widgets/wintog/wintog.h"

#include <gtest/gtest.h>

#include "kit/prefs.h"
#include "kit/testing.h"
#include "support/kit_items.h"

namespace {

// Takes the children by value and passes them on, so a whole menu tree can be written as one
// nested expression.
kit::ItemSpec item(const char* kind, const char* name, std::vector<kit::ItemSpec> children = {}) {
  return sondrx::test::kitItem(kind, name, std::move(children));
}

kit::DialogSpec dialogSpec(const char* name, std::vector<kit::ItemSpec> items) {
  return sondrx::test::kitDialogSpec(name, std::move(items), kit::Size{300, 200});
}

// The post window's part that tools see: a utilities menu with a check entry, and a button of
// the same name.
struct Owner : WinToggleOwner {
  // "FileReader" names both a check entry and a button, so a single attach name can bind the two;
  // "Other" is a plain entry with no button beside it.
  std::unique_ptr<kit::Dialog> dialog = kit::Dialog::fromSpec(
      dialogSpec("Postprocessor",
                 {item("menubar", "Menu Bar",
                       {item("menu", "postUtilitiesMenu", {item("checkentry", "FileReader"), item("entry", "Other")})}),
                  item("button", "FileReader")}));
  // Hands out a raw pointer and keeps ownership, so the owner is declared before the toggles in
  // each test and outlives them.
  kit::Dialog* winToggleOwnerDialog() override { return dialog.get(); }
};

class WintogWindow : public ::testing::Test {
 protected:
  // Names of global preferences a test writes; TearDown removes them so that no later test reads
  // them.
  std::vector<std::string> touched;
  void SetUp() override { kit::test::app(); }
  void TearDown() override {
    for (const auto& n : touched) kit::Prefs::global().remove(n);
  }
};

TEST_F(WintogWindow, PlacementRoundTripsThroughThePreferences) {
  // Listed before anything is written, so the clean-up also happens when a failed ASSERT ends the
  // test early.
  touched = {"TestWinEdge", "TestWinExtent", "TestWinWidth", "TestWinHeight"};
  kit::Rect screen = kit::App::instance().screenRect();
  ASSERT_GT(screen.width, 0);
  auto w = kit::Dialog::fromSpec(dialogSpec("TestWin", {item("label", "Hello")}));
  w->setRect(kit::Rect{screen.x + 30, screen.y + 40, 320, 240});
  // Makes sure the window took the rectangle unchanged, since the later comparisons rely on it.
  ASSERT_EQ(w->rect(), (kit::Rect{screen.x + 30, screen.y + 40, 320, 240}));
  // The last argument asks for the size as well, which is why the window comes back as 320 by 240
  // after being shrunk to 100 by 100.
  winPlaceSaveToPrefs(*w, "TestWin", true);
  // Only the edge word is compared, because the percentage after it depends on the size of the
  // screen the test runs on.
  EXPECT_EQ(kit::Prefs::global().getText("TestWinEdge").substr(0, 5), "LEFT ");
  EXPECT_EQ(kit::Prefs::global().getText("TestWinExtent").substr(0, 7), "BOTTOM ");

  w->setRect(kit::Rect{screen.x + 200, screen.y + 100, 100, 100});
  EXPECT_TRUE(winPlaceFromPrefs(*w, "TestWin", true));
  EXPECT_EQ(w->rect(), (kit::Rect{screen.x + 30, screen.y + 40, 320, 240}));

  // Malformed texts leave the window alone.
  kit::Prefs::global().set("TestWinEdge", kit::Value("left 10"));
  w->setRect(kit::Rect{screen.x + 5, screen.y + 6, 320, 240});
  // TestWinExtent still holds a good text, yet one bad axis is enough to prevent the whole move.
  EXPECT_FALSE(winPlaceFromPrefs(*w, "TestWin", false));
  EXPECT_EQ(w->rect(), (kit::Rect{screen.x + 5, screen.y + 6, 320, 240}));
  // With both gaps 0 the window's right and top edges meet the screen's, so its corner lies 320
  // left of the right edge and 240 below the top.
  EXPECT_EQ(winPlace(*w, screen, "RIGHT 0", "TOP 0"), 1);
  EXPECT_EQ(w->rect(), (kit::Rect{screen.x + screen.width - 320, screen.y + screen.height - 240, 320, 240}));
}

// The window, the check entry and the button must agree after each step, whether choose(), show()
// or the close hook made the change.
TEST_F(WintogWindow, ToolWindowFollowsItsCheckEntry) {
  Owner owner;
  auto tool = kit::Dialog::fromSpec(dialogSpec("FileReaderConfirm", {item("label", "Files")}));
  WinToggle toggle(&owner);
  toggle.attachWindow(tool.get(), owner.dialog.get(), "FileReader");
  ASSERT_NE(toggle.menuEntry(), nullptr);
  ASSERT_NE(toggle.ownerItem(), nullptr);
  // The window points back at its toggle, so the toggle can be found from the window alone.
  EXPECT_EQ(tool->data(), &toggle);
  auto* button = dynamic_cast<kit::Button*>(toggle.ownerItem());
  ASSERT_NE(button, nullptr);
  kit::MenuEntry* entry = toggle.menuEntry();
  // The entry belongs to the owner's dialog and outlives toggle, which the handler holds by
  // reference, so the entry must not be chosen once toggle is gone.
  entry->onChoose([&](kit::MenuEntry&) { toggle.toggle(); });

  entry->choose();
  EXPECT_TRUE(tool->isOpen());
  EXPECT_TRUE(entry->checked());
  EXPECT_TRUE(button->on());

  entry->choose();
  EXPECT_FALSE(tool->isOpen());
  EXPECT_FALSE(entry->checked());
  EXPECT_FALSE(button->on());

  // Shown twice stays shown; the close request unchecks the entry.
  toggle.show();
  toggle.show();
  EXPECT_TRUE(tool->isOpen());
  EXPECT_TRUE(entry->checked());
  winToggleCloseHook(toggle);
  EXPECT_FALSE(tool->isOpen());
  EXPECT_FALSE(entry->checked());
  EXPECT_FALSE(button->on());
  // Both pointers are dropped, but the dialog itself still belongs to tool, which frees it when
  // the test ends.
  toggle.destroyWindow();
  EXPECT_EQ(toggle.window(), nullptr);
  EXPECT_EQ(toggle.menuEntry(), nullptr);
}

// Either may go first: a window bound from elsewhere, or the toggle.
TEST_F(WintogWindow, WindowAndToggleOutliveEachOther) {
  Owner owner;
  auto tool = kit::Dialog::fromSpec(dialogSpec("PrintConfirm", {item("label", "Print")}));
  {
    WinToggle toggle(&owner);
    toggle.attachWindow(tool.get(), owner.dialog.get(), "FileReader");
    toggle.show();
  }
  // The toggle was only lent this window, so its destructor must neither close nor delete it.
  EXPECT_TRUE(tool->isOpen());
  tool->close();
  {
    WinToggle toggle(&owner);
    toggle.attachWindow(tool.get(), owner.dialog.get(), "FileReader");
    toggle.show();
    // The window goes first, while still open and bound; destroyWindow() then has to work without
    // touching the dead dialog.
    tool.reset();
    toggle.destroyWindow();
    EXPECT_EQ(toggle.window(), nullptr);
  }
}

// A toggle that loads its window from a resource owns it.
TEST_F(WintogWindow, AttachLoadsAndOwnsTheWindow) {
  Owner owner;
  kit::ResourceFile res = kit::ResourceFile::fromText(R"({"dialogs": {"ExpressionsDialog": {
      "title": "Expressions", "items": [{"kind": "label", "name": "Hello", "title": "Hello"}]}}})");
  WinToggle toggle(&owner);
  toggle.attachDialog(res, "ExpressionsDialog", owner.dialog.get(), "FileReader");
  ASSERT_NE(toggle.window(), nullptr);
  EXPECT_EQ(toggle.dialog(), toggle.window());
  EXPECT_NE(toggle.dialog()->findItem("Hello"), nullptr);
  toggle.toggle();
  EXPECT_TRUE(toggle.window()->isOpen());
  EXPECT_TRUE(toggle.menuEntry()->checked());
  WinToggle plain(&owner);
  // attach() sets only window(), even though the same resource is loaded; dialog() stays null, so
  // code that needs to look up items has to use attachDialog().
  plain.attach(res, "ExpressionsDialog", owner.dialog.get(), "Other");
  EXPECT_EQ(plain.dialog(), nullptr);
  EXPECT_NE(plain.window(), nullptr);
}

// No entry is called "NoSuchTool", so the toggle has nothing to check or uncheck and must still
// open and close the window.
TEST_F(WintogWindow, ToolWithoutAMenuEntryStillWorks) {
  Owner owner;
  auto tool = kit::Dialog::fromSpec(dialogSpec("ExpressionBuilder", {item("label", "Exprs")}));
  WinToggle toggle(&owner);
  toggle.attachWindow(tool.get(), owner.dialog.get(), "NoSuchTool");
  EXPECT_EQ(toggle.menuEntry(), nullptr);
  toggle.toggle();
  EXPECT_TRUE(tool->isOpen());
  toggle.toggle();
  EXPECT_FALSE(tool->isOpen());
  // The result is 1 both for a closed window that gets opened and for one already open, so it does
  // not tell the two apart.
  EXPECT_EQ(windowOpenOrRaise(*tool), 1);
  EXPECT_TRUE(tool->isOpen());
  EXPECT_EQ(windowOpenOrRaise(*tool), 1);
  EXPECT_TRUE(tool->isOpen());
  tool->close();
}

}  // namespace
