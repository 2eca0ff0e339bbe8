// A drag from one window to another on the offscreen platform, with synthesised pointer input, and the drag
// images it shows.
#include <gtest/gtest.h>

#include "drag/dndkit.h"
#include "drag/dragimages.h"
#include "drag/exprlistdrag.h"
#include "kit/app.h"
#include "kit/exception.h"
#include "kit/image_port.h"
#include "kit/prefs.h"
#include "kit/resource.h"
#include "kit/testing.h"
#include "kit/window.h"
#include "support/kit_items.h"

namespace {

using namespace drag;

// Runs real drags between three offscreen windows with synthesised pointer input, then checks the
// drag images on their own. The fixture routes the windows to one manager, registers an expression
// list as the source and adds a site that takes its kind and one that does not. A press on the
// source arms the manager, moves select the site and the image, and the release delivers the
// payload or beeps. The image tests compare computed layouts and single pixels, and the last one
// draws all the images onto one sheet.
std::unique_ptr<kit::Dialog> window(const std::string& name, kit::Rect at) {
  kit::ItemSpec label = sondrx::test::kitItem("label", "");
  label.title = name;
  auto d = sondrx::test::kitDialog(name, {label}, {at.width, at.height});
  d->setRect(at);
  d->open();
  return d;
}

// An empty selected means that no row is selected, which makes the item refuse to start a drag.
// The window must be set before the rectangle is asked for.
struct ListOf : ExprListSource {
  std::optional<std::string> selected;
  kit::Window* w = nullptr;
  std::optional<std::string> selectedText() const override { return selected; }
  kit::Rect dropTargetItemRect() const override { return w->rect(); }
};

struct TextSite : DropSite {
  TextSite(kit::Window* w, std::vector<int> kinds) : DropSite(w), win(w), kinds(std::move(kinds)) {}
  kit::Window* win;
  std::vector<int> kinds;
  std::vector<std::string> got;
  int drops = 0;
  kit::Rect bounds() const override { return win->rect(); }
  bool accepts(DragItem& item, const DndEvent&) override {
    return std::find(kinds.begin(), kinds.end(), item.kind()) != kinds.end();
  }
  // Counts refused drops too. The payload is indexed without checks, which holds for the list
  // item, whose payload has one row with the text first.
  bool drop(DragItem& item, const DndEvent& ev) override {
    ++drops;
    if (!accepts(item, ev)) return false;
    const DragPayload* p = item.payload();
    got.push_back(std::any_cast<std::string>((*p)[0][0]));
    return true;
  }
};

class DragWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kit::test::app();
    kit::ResourceFile::setDirectory(SONDRX_SOURCE_DIR "/resources");
  }
  // On the screen A covers x 100 to 300 and y 300 to 450, B starts at (500, 300) and C at (100,
  // 600). The tests use (600, 380) for a point in B and (150, 650) for one in C.
  DragWindows()
      : mgr(dndCreateManager()),
        a(window("Source", {100, 300, 200, 150})),
        b(window("Target", {500, 300, 200, 150})),
        c(window("Refuser", {100, 600, 200, 150})),
        item(&list, a.get()),
        taker(b.get(), {kDragExprEntry}),
        refuser(c.get(), {kDragPane}) {
    list.w = a.get();
    list.selected = "v(out)";
    // The synthesised input goes to the windows, so they must be routed for the manager to see it.
    dndRouteWindow(*a);
    dndRouteWindow(*b);
    dndRouteWindow(*c);
    mgr->addDragItem(&item);
    mgr->addDropSite(&taker);
    mgr->addDropSite(&refuser);
    // One less than the shipped default of 5, so that a test can tell which of the two is in
    // force.
    kit::Prefs::global().setOverride("DragDistance", kit::Value(4));
  }
  // Unregisters while everything still exists: the members are destroyed in reverse order, the
  // sites and the item before the manager.
  ~DragWindows() override {
    mgr->removeDragItem(&item);
    mgr->removeDropSite(&taker);
    mgr->removeDropSite(&refuser);
  }
  // A point of the screen in window A's coordinates (the pointer stays grabbed by A while the button is held).
  kit::Point inA(kit::Point screen) const { return {screen.x - a->rect().x, screen.y - a->rect().y}; }

  // The order of these members matters, since they are initialised in it: the item takes the list
  // and window A, and the sites take windows B and C.
  std::unique_ptr<DndManager> mgr;
  std::unique_ptr<kit::Dialog> a, b, c;
  ListOf list;
  ExprListDragItem item;
  TextSite taker, refuser;
};

constexpr int kDragButton = 2;  // the "Drag" binding

TEST_F(DragWindows, DeliversThePayloadWithTheAcceptImageOnTheWay) {
  kit::test::press(*a, {50, 50}, kDragButton);
  EXPECT_TRUE(mgr->armed());
  // Travels 2 and 1 from the press, below the threshold of 4.
  kit::test::move(*a, {52, 51}, true);  // within the threshold
  EXPECT_FALSE(mgr->running());
  kit::test::move(*a, {80, 50}, true);  // over A itself: no site there
  ASSERT_TRUE(mgr->running());
  EXPECT_EQ(mgr->currentImage(), item.dragImage(0));
  // The screen point (600, 380) becomes (500, 80) in A's coordinates, outside A but still sent to
  // A.
  kit::test::move(*a, inA({600, 380}), true);  // over B
  EXPECT_EQ(mgr->currentSite(), &taker);
  EXPECT_EQ(mgr->currentImage(), item.acceptImage(0));
  kit::test::release(*a, inA({600, 380}), kDragButton);
  ASSERT_EQ(taker.got.size(), 1u);
  EXPECT_EQ(taker.got[0], "v(out)");
  EXPECT_FALSE(mgr->armed());
  EXPECT_FALSE(mgr->running());
}

TEST_F(DragWindows, RefusingSiteShowsTheRejectImageAndBeepsAtTheDrop) {
  // The count belongs to the whole application, so only the difference counts.
  const int beeps = kit::App::instance().beepCount();
  kit::test::press(*a, {50, 50}, kDragButton);
  // One move both passes the threshold and lands on the site: the point is (50, 350) in A, a
  // travel of 300.
  kit::test::move(*a, inA({150, 650}), true);  // over C, which takes panes only
  EXPECT_EQ(mgr->currentSite(), &refuser);
  EXPECT_EQ(mgr->currentImage(), item.rejectImage(0));
  kit::test::release(*a, inA({150, 650}), kDragButton);
  EXPECT_EQ(refuser.drops, 1);
  EXPECT_EQ(kit::App::instance().beepCount(), beeps + 1);
  EXPECT_TRUE(taker.got.empty());
}

TEST_F(DragWindows, OtherButtonsAndEmptySelectionsAreLeftToTheWindow) {
  kit::test::press(*a, {50, 50}, 1);  // "Select"
  EXPECT_FALSE(mgr->armed());
  kit::test::move(*a, inA({600, 380}), true);
  kit::test::release(*a, inA({600, 380}), 1);
  // From here on the right button is used, but beginDrag refuses because nothing is selected.
  list.selected.reset();
  kit::test::press(*a, {50, 50}, kDragButton);
  EXPECT_FALSE(mgr->armed());
  kit::test::release(*a, {50, 50}, kDragButton);
  EXPECT_TRUE(taker.got.empty());
  EXPECT_EQ(taker.drops, 0);
}

TEST(DragListItem, DragsTheSelectedTextAsATextImage) {
  kit::test::app();
  // Without a source the item keeps its kind but refuses to start and has empty bounds.
  ExprListDragItem orphan(nullptr);
  EXPECT_EQ(orphan.kind(), kDragExprEntry);
  EXPECT_FALSE(orphan.beginDrag());
  EXPECT_TRUE(orphan.bounds().empty());

  ListOf list;
  ExprListDragItem item(&list, nullptr);
  EXPECT_FALSE(item.beginDrag());  // nothing selected
  list.selected = "sin(x)";
  ASSERT_TRUE(item.beginDrag());
  ASSERT_NE(item.dragImage(0), nullptr);
  // The expected size is computed from the font in use, so the check does not depend on its
  // metrics.
  EXPECT_EQ(item.dragImage(0)->size(), textImageLayout(kit::Font::application().textSize("sin(x)")).canvas);
  const DragPayload* p = item.payload();
  ASSERT_EQ(p->size(), 1u);
  // The row has two values: the text and an empty one.
  ASSERT_EQ((*p)[0].size(), 2u);
  EXPECT_EQ(std::any_cast<std::string>((*p)[0][0]), "sin(x)");
  EXPECT_FALSE((*p)[0][1].has_value());
  item.endDrag();
  // endDrag drops the image, so a pointer taken from dragImage must not be used after it.
  EXPECT_EQ(item.dragImage(0), nullptr);
}

TEST(DragImages, TextImageLayout) {
  // For a text of 100 by 20 the box adds 4 each way, giving 104 by 24, and the canvas leaves 8
  // above and below it: 8 + 24 + 8 = 40.
  struct Case {
    kit::Size text, canvas;
    kit::Rect box;
  } cases[] = {
      {{7, 10}, {52, 24}, {0, 4, 52, 16}},  // raised to the minimum size
      {{0, 0}, {52, 24}, {0, 4, 52, 16}},
      {{100, 20}, {104, 40}, {0, 8, 104, 24}},
  };
  for (const Case& c : cases) {
    const TextImageLayout l = textImageLayout(c.text);
    EXPECT_EQ(l.canvas, c.canvas);
    EXPECT_EQ(l.box, c.box);
  }
}

TEST(DragImages, ImageImageLayout) {
  // The results fit d as three quarters of the shorter side, rounded down: 10 gives 7, 16 gives 12
  // and 1 gives 0. Each canvas side is the larger of the picture's side and 2 * d, so 20 by 10
  // becomes 20 by 14.
  struct Case {
    kit::Size picture;
    int d;
    kit::Size canvas;
  } cases[] = {{{20, 10}, 7, {20, 14}}, {{10, 40}, 7, {14, 40}}, {{16, 16}, 12, {24, 24}}, {{1, 1}, 0, {1, 1}}};
  for (const Case& c : cases) {
    const ImageImageLayout l = imageImageLayout(c.picture);
    EXPECT_EQ(l.d, c.d);
    EXPECT_EQ(l.canvas, c.canvas);
  }
}

TEST(DragImages, TextImagesAreMaskedOutsideTheBox) {
  kit::test::app();
  const kit::Font font = kit::Font::application();
  const TextImage t("x", font);
  const TextImageLayout l = textImageLayout(font.textSize("x"));
  ASSERT_EQ(t.drag()->size(), l.canvas);
  EXPECT_TRUE(t.drag()->sameAs(*t.accept()));
  EXPECT_FALSE(t.drag()->opaque(0, 0));  // below the box
  EXPECT_TRUE(t.drag()->opaque(l.box.x + 1, l.box.y + 1));
  // The refusal sign is red and reaches beyond the box, at the top of the circle.
  const int cx = l.canvas.width / 2, top = l.canvas.height - 3;
  // The y axis points up, so height - 3 is near the top. On the smallest canvas that is row 21,
  // above the box, which covers rows 4 to 19.
  EXPECT_TRUE(t.reject()->opaque(cx, top));
  EXPECT_EQ(t.reject()->pixel(cx, top), kit::colors::red);
  EXPECT_FALSE(t.drag()->opaque(cx, top));
  // Empty text still gets an image of the minimum size.
  EXPECT_EQ(TextImage("").drag()->size(), textImageLayout(font.textSize("")).canvas);
}

TEST(DragImages, PictureImages) {
  kit::test::app();
  kit::Image pic(20, 10, true);
  pic.fill(kit::colors::blue);
  const ImageImage im(&pic);
  // The canvas is 4 rows taller than the picture, which leaves 2 rows free below and above it. Row
  // 12, checked for red, is therefore outside the picture.
  EXPECT_EQ(im.drag()->size(), (kit::Size{20, 14}));
  EXPECT_FALSE(im.drag()->opaque(0, 0));  // the canvas row below the picture
  EXPECT_EQ(im.drag()->pixel(10, 7), kit::colors::blue);
  EXPECT_EQ(im.reject()->pixel(10, 12), kit::colors::red);  // the circle's top, radius 5
  // A try block rather than EXPECT_THROW, because the text of the exception is checked as well.
  try {
    ImageImage bad(nullptr);
    FAIL() << "a null picture must raise";
  } catch (const kit::ArgNull& e) {
    EXPECT_STREQ(e.what(), "NULL Image Passed to ImageImage Constructor.");
  }
}

TEST_F(DragWindows, ShippedThresholdIsAPreferenceDefault) {
  // Reads the default itself, which the override does not hide; the platform in the last check
  // sees the override.
  const kit::Value* v = kit::Prefs::global().findDefault("DragDistance");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->asInt(), 5);
  EXPECT_EQ(mgr->platform().dragDistance(), 4);  // the override of the fixture wins
}

TEST(DragImages, SharedImagesComeFromTheResource) {
  kit::test::app();
  kit::ResourceFile::setDirectory(SONDRX_SOURCE_DIR "/resources");
  // Needs the resource directory set first. After dragImagesFree the shared pointers are null
  // again.
  dragImagesLoad();
  ASSERT_NE(dragSharedImage(), nullptr);
  EXPECT_FALSE(dragSharedImage()->isNull());
  EXPECT_FALSE(dragSharedAccept()->sameAs(*dragSharedReject()));
  dragImagesFree();
  EXPECT_EQ(dragSharedImage(), nullptr);
}

TEST(DragImages, Picture) {
  kit::test::app();
  kit::ResourceFile::setDirectory(SONDRX_SOURCE_DIR "/resources");
  dragImagesLoad();
  const TextImage t("v(out)");
  kit::Image pic(20, 10, false);
  pic.fill(kit::Color{70, 120, 180, 255});
  const ImageImage im(&pic);
  const kit::Image* row[] = {t.drag(),          t.reject(),         im.drag(),         im.reject(),
                             dragSharedImage(), dragSharedAccept(), dragSharedReject()};
  // The width starts with the left margin of 8, and each image adds its own width and a gap of 8.
  // The height is that of the tallest image plus 8 above and below.
  int w = 8, h = 0;
  for (const kit::Image* i : row) {
    w += i->width() + 8;
    h = std::max(h, i->height());
  }
  kit::Image sheet(w, h + 16, false);
  sheet.fill(kit::Color{224, 224, 224, 255});
  {
    // The inner block ends the port's life before the sheet is saved.
    kit::ImagePort port(sheet);
    int x = 8;
    for (const kit::Image* i : row) {
      port.drawImage(*i, x, 8);
      x += i->width() + 8;
    }
  }
  // Only the writing is checked; the picture itself is for looking at.
  EXPECT_TRUE(sheet.savePng("/tmp/drag-images.png"));
  dragImagesFree();
}

}  // namespace
