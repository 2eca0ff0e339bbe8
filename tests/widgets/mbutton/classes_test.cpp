// The library's container and dialog classes, loaded from resource files by name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "kit/event.h"
#include "kit/exception.h"
#include "kit/resource.h"
#include "kit/testing.h"
#include "widgets/mbutton/folder.h"
#include "widgets/mbutton/horizlist.h"
#include "widgets/mbutton/mbutton.h"
#include "widgets/mbutton/mconfirm.h"

namespace sondrx::widgets {
namespace {

// Registers the widget classes ahead of each test, because the resources refer to them by name
// ("Folder", "mconfirmCRPass") and loading has to resolve those names. SetUp runs once per test,
// so both calls must tolerate being repeated in one process.
class Classes : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::test::app();
    widgetClassesInit();
  }
};

// The box is 300 by 40, so the list is 300 - 80 - 2 = 218 wide and 38 high, at x = (300 - 218) / 2
// = 41. The arrows are round(0.85 * 38) = 32 wide: the left one starts at 9 and the right one at
// 259, which leaves 9 pixels free at either end.
TEST_F(Classes, HorizontalListLaysOutListAndArrowsAndScrollsByColumns) {
  auto res = kit::ResourceFile::fromText(R"({"dialogs": {"D": {"layout": "", "size": [400, 60], "items": [
      {"kind": "vcontainerHorizListview", "name": "H", "rect": [0, 0, 300, 40]}]}}})");
  auto dlg = kit::Dialog::load(res, "D");
  auto* box = dlg->find<kit::Container>("H");
  ASSERT_NE(box, nullptr);
  HorizListView h(*box);
  ASSERT_TRUE(h.list() && h.left() && h.right());
  dlg->open();
  kit::test::app().processEvents();
  kit::Rect r = box->rect(), l = h.list()->rect();
  // The list: the width less twice the height, inset by 1 and centred; arrows 0.85 of its
  // height wide against its sides.
  EXPECT_EQ(l.width, r.width - 2 * r.height - 2);
  EXPECT_EQ(l.height, r.height - 2);
  EXPECT_EQ(l.x, (r.width - l.width) / 2);
  int aw = static_cast<int>(std::lround(0.85 * l.height));
  EXPECT_EQ(h.left()->rect(), (kit::Rect{l.x - aw, l.y, aw, l.height}));
  EXPECT_EQ(h.right()->rect(), (kit::Rect{l.x + l.width, l.y, aw, l.height}));

  // Thirty columns of three line heights each are far wider than the list, so there is something
  // to scroll. The cells all go into one row, which grows as columns are set.
  for (int c = 0; c < 30; ++c) h.setCell(c, "c" + std::to_string(c));
  EXPECT_EQ(h.list()->cells().rows(), 1);
  EXPECT_EQ(h.list()->cells().text(0, 7), "c7");
  // The line height is rounded up before it is multiplied: 15.2 gives 16 * 3 = 48, where rounding
  // afterwards would give 46.
  int column = static_cast<int>(std::ceil(h.list()->determinedFont().lineHeight())) * 3;
  EXPECT_EQ(h.list()->columnWidth(12), column);
  EXPECT_EQ(h.list()->firstVisibleColumn(), 0);
  // A click moves the view by one whole column, so two to the right and one to the left leave
  // column 1 in front.
  kit::test::click(*h.right(), kit::Point{3, 3});
  kit::test::click(*h.right(), kit::Point{3, 3});
  EXPECT_EQ(h.list()->firstVisibleColumn(), 2);
  kit::test::click(*h.left(), kit::Point{3, 3});
  EXPECT_EQ(h.list()->firstVisibleColumn(), 1);
  // A picture is written only if the variable names a directory; with it unset the test leaves no
  // file behind.
  if (const char* dir = std::getenv("SONDRX_REVIEW_DIR"))
    kit::test::renderToPng(*dlg, std::string(dir) + "/horizlist.png");
  h.scrollLeft();
  h.scrollLeft();  // stops at the first column
  EXPECT_EQ(h.list()->firstVisibleColumn(), 0);
}

// The two string lists are matched by index: entry 1 gives the tab label "Curves" and the tag
// "PC", which names the dialog whose items fill that card.
TEST_F(Classes, FolderShowsOneCardAtATimeChosenByItsTabs) {
  auto res = kit::ResourceFile::fromText(R"({
    "strings": {"Card Names": ["General", "Curves", "About"], "Card Tags": ["PG", "PC", "PA"]},
    "dialogs": {
      "D": {"layout": "", "size": [400, 300], "items": [{"kind": "Folder", "name": "F", "rect": [0, 0, 400, 300]}]},
      "PG": {"items": [{"kind": "label", "name": "g", "title": "general page"}]},
      "PC": {"items": [{"kind": "text", "name": "c"}]},
      "PA": {"items": [{"kind": "label", "name": "a", "title": "about page"}]}}})");
  auto dlg = kit::Dialog::load(res, "D");
  auto* box = dlg->find<kit::Container>("F");
  ASSERT_NE(box, nullptr);
  Folder folder(*box, res);
  dlg->open();
  kit::test::app().processEvents();
  ASSERT_EQ(folder.cardCount(), 3);
  EXPECT_EQ(folder.selected(), 0);
  // A card counts as showing only if its page is both shown and enabled; a page with just one of
  // the two reads as false.
  auto showing = [&] {
    std::vector<bool> v;
    for (int j = 0; j < 3; ++j) v.push_back(folder.card(j).page->shown() && folder.card(j).page->enabled());
    return v;
  };
  EXPECT_EQ(showing(), (std::vector<bool>{true, false, false}));
  // Tabs side by side along the top, each as wide as its label plus 20.
  kit::Rect t0 = folder.card(0).tab.item->rect(), t1 = folder.card(1).tab.item->rect();
  EXPECT_EQ(t1.x, t0.x + t0.width);
  // The y axis points up, so a tab whose y plus height equals the box height touches the top edge.
  EXPECT_EQ(t0.y + t0.height, box->rect().height);
  kit::Font f = folder.card(1).tab.item->determinedFont();
  EXPECT_EQ(t1.width, static_cast<int>(std::ceil(f.textWidth("Curves"))) + 20);
  EXPECT_TRUE(folder.card(0).tab.item->selected());

  // One click has to move three things together: the selected index, the visible page and the mark
  // on the tabs. The old tab must lose its mark, or two would look chosen.
  kit::test::click(*folder.card(2).tab.item, kit::Point{5, 5});
  EXPECT_EQ(folder.selected(), 2);
  EXPECT_EQ(showing(), (std::vector<bool>{false, false, true}));
  EXPECT_TRUE(folder.card(2).tab.item->selected());
  EXPECT_FALSE(folder.card(0).tab.item->selected());
  EXPECT_NE(dlg->findItem("c"), nullptr);  // the pages' items are the dialog's
  if (const char* dir = std::getenv("SONDRX_REVIEW_DIR"))
    kit::test::renderToPng(*dlg, std::string(dir) + "/folder.png");
}

// The Folder constructor throws in two cases: lists of different lengths (two names, one tag) and
// a tag without a dialog of that name. The outer dialog loads normally both times, so the error
// comes from building the folder, not from the load.
TEST_F(Classes, FolderRefusesCardListsThatDoNotMatch) {
  auto res = kit::ResourceFile::fromText(R"({
    "strings": {"Card Names": ["A", "B"], "Card Tags": ["PA"]},
    "dialogs": {"D": {"layout": "", "items": [{"kind": "Folder", "name": "F", "rect": [0, 0, 100, 100]}]},
                "PA": {"items": []}}})");
  auto dlg = kit::Dialog::load(res, "D");
  EXPECT_THROW({ Folder f(*dlg->find<kit::Container>("F"), res); }, kit::ResourceError);
  auto missing = kit::ResourceFile::fromText(R"({
    "strings": {"Card Names": ["A"], "Card Tags": ["Nowhere"]},
    "dialogs": {"D": {"layout": "", "items": [{"kind": "Folder", "name": "F", "rect": [0, 0, 100, 100]}]}}})");
  auto d2 = kit::Dialog::load(missing, "D");
  EXPECT_THROW({ Folder f(*d2->find<kit::Container>("F"), missing); }, kit::ResourceError);
}

// Return in a focused editable field goes to the field; elsewhere (or in a read-only
// field) it presses the default button.
TEST_F(Classes, ConfirmDialogLetsReturnReachTheTextField) {
  auto res = kit::ResourceFile::fromText(R"({"dialogs": {"C": {"class": "mconfirmCRPass", "items": [
      {"kind": "text", "name": "name"}, {"kind": "text", "name": "shown"},
      {"kind": "button", "name": "ok", "title": "OK", "default": true}]}}})");
  auto dlg = kit::Dialog::load(res, "C");
  int pressed = 0, entered = 0;
  dlg->find<kit::Button>("ok")->setHandler([&](kit::Button&) { ++pressed; });
  auto* name = dlg->find<kit::TextItem>("name");
  auto* shown = dlg->find<kit::TextItem>("shown");
  shown->setReadOnly(true);
  dlg->open();
  kit::test::app().processEvents();
  name->focus();
  kit::test::app().processEvents();
  // No enter handler is set yet, so the field must keep Return from the default button even when
  // it has nothing to do with it.
  kit::test::key(*name, kit::key::Return);
  EXPECT_EQ(pressed, 0);
  name->onEnter([&](kit::TextItem&) { ++entered; });
  kit::test::key(*name, kit::key::Return);
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(pressed, 0);
  shown->focus();
  kit::test::app().processEvents();
  kit::test::key(*shown, kit::key::Return);
  EXPECT_EQ(pressed, 1);

  // Without the class, Return in a field without an enter handler presses the default.
  auto plain = kit::ResourceFile::fromText(R"({"dialogs": {"P": {"items": [
      {"kind": "text", "name": "t"}, {"kind": "button", "name": "ok", "title": "OK", "default": true}]}}})");
  auto p = kit::Dialog::load(plain, "P");
  int plainPressed = 0;
  p->find<kit::Button>("ok")->setHandler([&](kit::Button&) { ++plainPressed; });
  p->open();
  kit::test::app().processEvents();
  p->find<kit::TextItem>("t")->focus();
  kit::test::app().processEvents();
  kit::test::key(*p->find<kit::TextItem>("t"), kit::key::Return);
  EXPECT_EQ(plainPressed, 1);
}

// The class name is resolved during the load, so a misspelled one fails there instead of quietly
// giving a plain dialog.
TEST_F(Classes, UnknownDialogClassIsRefused) {
  auto res = kit::ResourceFile::fromText(R"({"dialogs": {"C": {"class": "noSuchClass", "items": []}}})");
  EXPECT_THROW(kit::Dialog::load(res, "C"), kit::ResourceError);
}

TEST_F(Classes, ImageButtonTakesItsImageFromTheResourceAndScalesIt) {
  auto res = kit::ResourceFile::fromText(R"({
    "images": {"Dot": {"palette": {"r": "#ff0000"}, "rows": ["rr", "rr"]}},
    "dialogs": {"D": {"layout": "", "items": [
      {"kind": "mbutton", "name": "M", "title": "Go", "border": 2, "image": {"image": "Dot"}, "rect": [0, 0, 80, 80]}]}}})");
  auto dlg = kit::Dialog::load(res, "D");
  auto* m = dlg->find<ImageButton>("M");
  ASSERT_NE(m, nullptr);
  ASSERT_FALSE(m->buttonImage().isNull());
  // The stored image keeps its own width of 2; the stretching shows only in the drawn button.
  EXPECT_EQ(m->buttonImage().width(), 2);
  dlg->open();
  kit::test::app().processEvents();
  // The pixels below come from the button's own drawing, so it is drawn afresh before they are
  // read.
  m->redraw();
  // The 2 x 2 image fills the area above the title band: red well away from the corners.
  int band = static_cast<int>(std::ceil(m->determinedFont().lineHeight())) + 10;
  kit::Rect r = m->rect();
  // For a line height of 15 the band is 25, and in the 80-pixel button the probe sits at y = 25 +
  // 55 / 2 = 52, halfway between the band and the top edge.
  kit::Color mid = m->image().pixel(r.width / 2, band + (r.height - band) / 2);
  EXPECT_EQ(mid.r, 0xff);
  EXPECT_EQ(mid.g, 0);
  // This point lies just inside the 2-pixel border, so red here shows the image stretched out to
  // the border, not drawn small in the middle.
  kit::Color nearTop = m->image().pixel(4, r.height - 4);
  EXPECT_EQ(nearTop.r, 0xff);
}

// Scaling repeats source pixels and does not blend them. From width 2 to width 4, columns 0 and 1
// read source column 0 and columns 2 and 3 read source column 1; the single row is used for all
// three rows.
TEST(ImageScaling, NearestPixelsAndNull) {
  kit::Image src(2, 1, false);
  src.setPixel(0, 0, kit::Color{255, 0, 0});
  src.setPixel(1, 0, kit::Color{0, 0, 255});
  kit::Image s = src.scaled(4, 3);
  EXPECT_EQ(s.width(), 4);
  EXPECT_EQ(s.height(), 3);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(s.pixel(0, y).r, 255);
    EXPECT_EQ(s.pixel(1, y).r, 255);
    EXPECT_EQ(s.pixel(2, y).b, 255);
    EXPECT_EQ(s.pixel(3, y).b, 255);
  }
  // A null image stays null whatever size is asked for.
  EXPECT_TRUE(kit::Image().scaled(5, 5).isNull());
  // A requested width of 0 is raised to 1, so a real image still gives one that can be drawn.
  EXPECT_EQ(src.scaled(0, -3).width(), 1);
}

}  // namespace
}  // namespace sondrx::widgets
