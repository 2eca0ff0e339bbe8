// The kit's windows, items, loops and screen drawing, on the offscreen platform.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "kit/kit.h"
#include "kit/testing.h"

namespace {

// Fixture for the tests that need the shared App. All of them work on the one App::instance(), so
// what a test sets on it (event hook, disabled commands, chooser answers) stays set for the next
// test unless that test puts it back. TearDown resets the notice answers alone.
class KitGui : public testing::Test {
 protected:
  void SetUp() override {
    kit::test::app();
    // Lets tests name "kitdemo.vr" without a path. Tests that build their resources with fromText
    // don't depend on it.
    kit::ResourceFile::setDirectory(std::string(SONDRX_SOURCE_DIR) + "/resources");
  }
  // Runs after a failed ASSERT too, so a canned notice answer can't leak into the next test.
  void TearDown() override { kit::test::answerNotices({}); }
  kit::App& app() { return kit::App::instance(); }
};

TEST_F(KitGui, DemoDialogLoadsAndFindsItemsInNestedContainers) {
  auto dlg = kit::Dialog::load("kitdemo.vr", "KitDemo");
  EXPECT_EQ(dlg->title(), "Kit Demo");
  // "Settings" holds "NameText" inside "Body" and "Left".
  kit::Item* text = kit::findItemByName(dlg.get(), "NameText");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->kind(), kit::Item::Kind::Text);
  // owner() gives the nearest enclosing container, so the chain is walked from the inside out:
  // NameText, Settings, Left.
  EXPECT_EQ(text->owner()->name(), "Settings");
  EXPECT_EQ(text->owner()->owner()->name(), "Left");
  EXPECT_EQ(dynamic_cast<kit::TextItem*>(text)->text(), "tran.tr0");
  EXPECT_EQ(kit::findItemByName(dlg.get(), "NoSuchItem"), nullptr);
  // The search accepts both a dialog and a container. The cast says which kind of pointer the null
  // is.
  EXPECT_THROW(kit::findItemByName(static_cast<kit::Dialog*>(nullptr), "x"), kit::ArgNull);
  EXPECT_THROW(kit::findItemByName(dlg.get(), ""), kit::ArgNull);
  auto* left = dlg->find<kit::Container>("Left");
  ASSERT_NE(left, nullptr);
  // Given a container, the search goes down through that container's own items and not through the
  // rest of the dialog.
  EXPECT_EQ(kit::findItemByName(left, "Notes")->kind(), kit::Item::Kind::Text);
  EXPECT_EQ(kit::findItemByName(left, "OK"), nullptr);  // outside the container
  ASSERT_NE(dlg->menuBar(), nullptr);
  kit::Menu* view = dlg->menuBar()->findMenu("demoViewMenu");
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->findEntry("Grid"), nullptr);
  EXPECT_TRUE(view->findEntry("Grid")->checked());
  EXPECT_FALSE(view->findEntry("Legend")->checked());
  // Top-level items have no owner container.
  EXPECT_EQ(dlg->find<kit::Item>("Body")->owner(), nullptr);
}

TEST_F(KitGui, NameInsideAnEarlierContainerIsFoundBeforeALaterTopLevelOne) {
  // "Same" occurs twice: two levels down inside Box, and later at the top level. The search must
  // go depth first in resource order and so give "inner"; a search level by level would meet
  // "outer" first.
  auto rf = kit::ResourceFile::fromText(R"({"dialogs": {"D": {"items": [
        {"kind": "container", "name": "Box", "layout": "vbox", "items": [
          {"kind": "container", "name": "Inner", "layout": "vbox", "items": [
            {"kind": "button", "name": "Same", "title": "inner"}]}]},
        {"kind": "button", "name": "Same", "title": "outer"}]}}})");
  auto dlg = kit::Dialog::load(rf, "D");
  EXPECT_EQ(kit::findItemByName(dlg.get(), "Same")->title(), "inner");
}

// Every kind the resource parser accepts for a dialog item has a factory.
class KitBuiltinKinds : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { kit::test::app(); }
};

TEST_P(KitBuiltinKinds, BuildsAnItemFromAResource) {
  // The kind is spliced into the JSON text. For "button" the item reads {"kind": "button", "name":
  // "It", "title": "t"}; the name and title are the same for every kind.
  auto rf = kit::ResourceFile::fromText(R"({"dialogs": {"D": {"items": [{"kind": ")" + GetParam() +
                                        R"(", "name": "It", "title": "t"}]}}})");
  auto dlg = kit::Dialog::load(rf, "D");
  kit::Item* it = dlg->findItem("It");
  ASSERT_NE(it, nullptr);
  EXPECT_EQ(it->owner(), nullptr);
}

// The last argument uses the kind itself as the test's name suffix, so a failure shows which kind
// broke. Google Test accepts only letters, digits and underscores there and wants each name once,
// which limits how a built-in kind may be spelled.
INSTANTIATE_TEST_SUITE_P(Kinds, KitBuiltinKinds, testing::ValuesIn(kit::builtinDialogItemKinds()),
                         [](const testing::TestParamInfo<std::string>& i) { return i.param; });

// A library above the kit adds its own item class to the resource format.
class Gauge : public kit::DrawingItem {
 public:
  // Passes a 40 by 20 size to the base class. An explicit width or rect in the resource takes
  // precedence, as the test below checks with 90 and with 30 by 10.
  Gauge(const std::string& name, int scale) : DrawingItem(name, kit::Size{40, 20}), scale(scale) {}
  int scale;
};

TEST_F(KitGui, ARegisteredItemKindLoadsFromAResourceFileLikeABuiltInOne) {
  int made = 0;
  // The factory holds `made` by reference, so this kind may be loaded only while this test body is
  // running.
  kit::registerItemKind("testgauge", [&made](const kit::ItemSpec& s) -> std::unique_ptr<kit::Item> {
    ++made;
    // The factory reads just the field that belongs to Gauge, with 1 as the fallback for a missing
    // scale. "disabled", "width" and "rect" are left to the loader, which applies them to the
    // finished item.
    return std::make_unique<Gauge>(s.name, static_cast<int>(s.integer("scale", 1)));
  });
  // The process id in the name keeps test runs going on at the same time out of each other's
  // directory.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kit_kinds_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "gauge.vr").string();
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(R"({"dialogs": {"G": {"layout": "vbox", "items": [
      {"kind": "container", "name": "Box", "layout": "hbox", "items": [
        {"kind": "label", "name": "L", "title": "level"},
        {"kind": "testgauge", "name": "Level", "scale": 7, "disabled": true, "width": 90}]},
      {"kind": "container", "name": "Fixed", "items": [
        {"kind": "testgauge", "name": "Placed", "rect": [5, 6, 30, 10]}]}]}}})",
               f);
    // Closing flushes the buffered text. Without it the load below could read an empty or cut-off
    // file.
    std::fclose(f);
  }
  auto dlg = kit::Dialog::load(path, "G");
  // The directory can go as soon as the dialog is loaded, since everything below works on the
  // objects in memory.
  std::filesystem::remove_all(dir);
  // One call for each "testgauge" entry in the resource: Level and Placed.
  EXPECT_EQ(made, 2);
  auto* g = dlg->find<Gauge>("Level");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->scale, 7);
  EXPECT_EQ(g->kind(), kit::Item::Kind::Drawing);
  EXPECT_EQ(g->owner(), dlg->find<kit::Container>("Box"));
  EXPECT_EQ(g->dialog(), dlg.get());
  EXPECT_FALSE(g->enabled());  // options common to every item apply
  dlg->open();
  // The layout may stretch the item, so 90 is checked as a lower bound. The rectangle is read
  // after open().
  EXPECT_GE(g->rect().width, 90);
  auto* placed = dlg->find<Gauge>("Placed");
  ASSERT_NE(placed, nullptr);
  // The "Fixed" container names no layout, so its item keeps the resource's rectangle exactly.
  EXPECT_EQ(placed->rect(), (kit::Rect{5, 6, 30, 10}));
  // It draws like any drawing item.
  placed->setDrawHandler([](kit::DrawingItem&, kit::Port& p) {
    p.setColor(kit::colors::red);
    p.fillRect(kit::Rect{0, 0, 30, 10});
  });
  // The handler has run by the time redraw() returns, which is why the pixel can be read without
  // processing events. Pixel (3, 3) lies inside the 30 by 10 fill.
  placed->redraw();
  EXPECT_EQ(placed->image().pixel(3, 3), kit::colors::red);
}

TEST_F(KitGui, BuiltInItemKindsCannotBeReplaced) {
  // A usable factory, so the first three refusals below can come only from the name.
  auto f = [](const kit::ItemSpec& s) -> std::unique_ptr<kit::Item> { return kit::DrawingItem::create(s.name); };
  EXPECT_THROW(kit::registerItemKind("button", f), kit::State);
  EXPECT_THROW(kit::registerItemKind("entry", f), kit::State);
  EXPECT_THROW(kit::registerItemKind("", f), kit::ArgNull);
  // A null factory is refused before anything is recorded; the next check shows the name is still
  // unknown.
  EXPECT_THROW(kit::registerItemKind("testnofactory", nullptr), kit::ArgNull);
  EXPECT_FALSE(kit::isItemKind("testnofactory"));
}

TEST_F(KitGui, AGivenDialogSizeIsKeptForEveryLayout) {
  // Covers a dialog with a layout and one without. The single 60 by 24 button is far smaller than
  // 400 by 300, so shrinking the dialog to its contents would show up. The streamed layout name
  // tells which case failed.
  for (const char* layout : {"vbox", ""}) {
    auto rf = kit::ResourceFile::fromText(
        std::string(R"({"dialogs": {"D": {"size": [400, 300], "layout": ")") + layout +
        R"(", "items": [{"kind": "button", "name": "B", "title": "b", "rect": [10, 10, 60, 24]}]}}})");
    auto dlg = kit::Dialog::load(rf, "D");
    EXPECT_EQ(dlg->size(), (kit::Size{400, 300})) << layout;
  }
}

TEST_F(KitGui, ItemRectanglesAreYUpInTheirOwner) {
  auto dlg = kit::Dialog::load("kitdemo.vr", "KitFixed");
  dlg->open();
  app().processEvents();
  kit::Item* top = dlg->findItem("Top");
  kit::Item* inner = dlg->findItem("Inner");
  ASSERT_TRUE(top && inner);
  EXPECT_EQ(top->rect(), (kit::Rect{10, 70, 80, 20}));
  EXPECT_EQ(inner->rect(), (kit::Rect{5, 5, 80, 30}));
  // The inner button's corner in window coordinates adds its box's corner.
  EXPECT_EQ(inner->rectInWindow(), (kit::Rect{15, 15, 80, 30}));
  // The inner button sits at (15, 15) in the window, its own (5, 5) plus (10, 10) for its box.
  // Point (3, 4) therefore becomes (18, 19), and fromWindow must undo exactly that.
  kit::Point p = inner->toWindow({3, 4});
  EXPECT_EQ(p, (kit::Point{18, 19}));
  EXPECT_EQ(inner->fromWindow(p), (kit::Point{3, 4}));
  // The flag has to be the same in both directions. Only the round trip is checked here, not the
  // value in between.
  kit::Point s = inner->toWindow({3, 4}, true);
  EXPECT_EQ(inner->fromWindow(s, true), (kit::Point{3, 4}));
  // Window rectangles: y is the bottom edge on the screen.
  kit::Rect screen = app().screenRect();
  dlg->setRect(kit::Rect{100, 50, 300, 200});
  app().processEvents();
  kit::Rect r = dlg->rect();
  EXPECT_EQ(r, (kit::Rect{100, 50, 300, 200}));
  EXPECT_LT(r.top(), screen.top());
}

TEST_F(KitGui, DisabledCommandsGreyTheirButtonsAndEntriesAndBlockTheHandler) {
  auto dlg = kit::Dialog::load("kitdemo.vr", "KitDemo");
  int applied = 0;
  // Each row gives a command name, its handler and a third field left empty here. The handlers
  // capture `applied` by reference and count the calls that really get through.
  dlg->setCommandSpace(kit::CommandSpace::fromTable({
      {"demoApply",
       [&](const kit::Command&, kit::Context& c) {
         ++applied;
         EXPECT_NE(c.dialog, nullptr);
         return 1;
       },
       {}},
      {"demoGrid", [&](const kit::Command&, kit::Context&) { return 1; }, {}},
  }));
  auto* apply = dlg->find<kit::Button>("Apply");
  apply->press();
  EXPECT_EQ(applied, 1);
  // Issuing a command with the disabled context doesn't run its handler, it switches the command
  // off. The state belongs to the App, so the button in this dialog turns grey although the call
  // didn't go through the dialog.
  app().issue("demoApply", kit::Context::disabled());
  EXPECT_FALSE(app().commandEnabled("demoApply"));
  EXPECT_FALSE(apply->enabled());
  // A disabled command answers -1 in place of the handler's own result, which would be 1.
  EXPECT_EQ(dlg->issue("demoApply"), -1);
  apply->press();
  EXPECT_EQ(applied, 1);
  app().issue("demoGrid", kit::Context::disabled());
  kit::MenuEntry* grid = dlg->menuBar()->findMenu("demoViewMenu")->findEntry("Grid");
  EXPECT_FALSE(grid->impl() == nullptr);
  grid->choose();  // blocked
  app().issue("demoApply", kit::Context::enabled());
  EXPECT_TRUE(apply->enabled());
  apply->press();
  EXPECT_EQ(applied, 2);
  // Commands are switched back on because the state outlives this dialog and would grey the same
  // items in later tests.
  app().issue("demoGrid", kit::Context::enabled());
  // A dialog made while a command is disabled starts with it greyed.
  app().issue("demoOK", kit::Context::disabled());
  // Loaded while demoOK is off, so the state must be picked up during loading. Enabling it
  // afterwards must also reach this dialog, which is already built.
  auto second = kit::Dialog::load("kitdemo.vr", "KitDemo");
  EXPECT_FALSE(second->find<kit::Button>("OK")->enabled());
  app().issue("demoOK", kit::Context::enabled());
  EXPECT_TRUE(second->find<kit::Button>("OK")->enabled());
}

TEST_F(KitGui, TimersAndPostedEventsRunInsideANestedLoopWithTheHookFirst) {
  std::vector<std::string> order;
  // Other kinds of event may pass through the hook, so only Deferred is recorded. The hook must
  // see the event before the posted function runs, which gives the order "hook", "deferred".
  kit::EventHook previous = app().setEventHook([&](const kit::Event& e) {
    if (e.kind == kit::event::Deferred) order.push_back("hook");
  });
  int ticks = 0;
  int marker = 7;
  kit::Timer timer(
      [&](kit::Timer& t) {
        EXPECT_EQ(t.data(), &marker);
        if (++ticks == 3) {
          // The timer repeats, so it is stopped before the exit is posted. Otherwise a fourth tick
          // could come in before the loop ends and break the count of 3.
          t.stop();
          app().postDeferred([&] {
            order.push_back("deferred");
            // The value given to exitLoop is what runLoop returns, here 5.
            app().exitLoop(5);
          });
        }
      },
      0.01, true);
  timer.setData(&marker);
  timer.start();
  int code = app().runLoop();
  EXPECT_EQ(code, 5);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(timer.running());
  EXPECT_EQ(order, (std::vector<std::string>{"hook", "deferred"}));
  // The hook captures the local `order` by reference, so it must be taken out before this test
  // returns.
  app().setEventHook(previous);
}

TEST_F(KitGui, AnErrorLeftOutOfAHandlerIsReportedAndTheLoopGoesOn) {
  // The thrown error below is expected, so its report is kept off stderr while the events run.
  kit::setConsoleToStderr(false);
  app().postDeferred([] { throw kit::State("Couldn't load enum preference."); });
  bool after = false;
  // Queued behind the throwing call and handled by the same processEvents(), so it runs only if
  // the loop survives the exception.
  app().postDeferred([&] { after = true; });
  app().processEvents();
  kit::setConsoleToStderr(true);
  EXPECT_TRUE(after);
}

TEST_F(KitGui, ATimerMayDeleteItselfFromItsNotification) {
  bool fired = false;
  // A plain new because the timer deletes itself in its notification. Nothing here may touch `t`
  // after runLoop().
  auto* t = new kit::Timer();
  t->setNotify([&](kit::Timer& self) {
    fired = true;
    delete &self;
    app().exitLoop(0);
  });
  t->setPeriod(0.001);
  t->setRepeat(false);
  t->start();
  app().runLoop();
  EXPECT_TRUE(fired);
  // Handles whatever is still queued after the deletion, so a late event for the dead timer would
  // show up in this test and not in a later one.
  app().processEvents();
}

TEST_F(KitGui, AModalDialogRunsUntilItsButtonEndsTheLoop) {
  auto dlg = kit::Dialog::load("kitdemo.vr", "KitDemo");
  dlg->find<kit::Button>("Cancel")->setHandler([&](kit::Button&) { app().exitLoop(3); });
  // Posted beforehand because runModal() doesn't return until the loop ends. The call runs inside
  // that loop, where the dialog is open and the depth is 1.
  app().postDeferred([&] {
    EXPECT_TRUE(dlg->isOpen());
    EXPECT_EQ(app().loopDepth(), 1);
    dlg->find<kit::Button>("Cancel")->press();
  });
  // Pressing Cancel calls exitLoop(3), and that 3 comes back from runModal(), which also closes
  // the dialog.
  EXPECT_EQ(dlg->runModal(), 3);
  EXPECT_FALSE(dlg->isOpen());
  EXPECT_EQ(app().loopDepth(), 0);
}

TEST_F(KitGui, NoticesAreAnsweredByTheTestSeam) {
  // The exact comparison at the end needs a list without notices from earlier tests.
  kit::test::clearNoticesSeen();
  // The function gets the notice's text and returns the index of the button to press: 0 for the
  // first, 1 for the extra "Cancel".
  kit::test::answerNotices([](const std::string& t) { return t == "cancel me" ? 1 : 0; });
  EXPECT_EQ(kit::noticeBlock("hello"), 0);
  EXPECT_EQ(kit::noticeBlock("cancel me", "Cancel"), 1);
  EXPECT_EQ(kit::test::noticesSeen(), (std::vector<std::string>{"hello", "cancel me"}));
}

TEST_F(KitGui, ARealNoticeRunsANestedLoopUntilOK) {
  // With no answer function set, noticeBlock really shows a notice and waits in a loop of its own.
  kit::test::answerNotices({});
  // Press OK from a posted call once the notice's loop runs.
  bool pressed = false;
  // A press on another window while the notice is up beeps and does nothing else.
  auto other = kit::Dialog::load("kitdemo.vr", "KitFixed");
  other->open();
  int clicked = 0;
  other->find<kit::Button>("Inner")->setHandler([&](kit::Button&) { ++clicked; });
  // The count belongs to the App and may already be above zero, so the check below looks for one
  // more than this.
  int beeps = app().beepCount();
  // Must be posted before noticeBlock, which blocks. The click comes while the notice is up and so
  // gives a beep and no handler call; then button 0 is pressed, which ends the wait.
  app().postDeferred([&] {
    kit::test::click(*other->find<kit::Button>("Inner"), {3, 4});
    pressed = kit::test::pressNoticeButton(0);
  });
  EXPECT_EQ(kit::noticeBlock("Please plot a node first."), 0);
  EXPECT_TRUE(pressed);
  EXPECT_EQ(clicked, 0);
  EXPECT_EQ(app().beepCount(), beeps + 1);
  kit::test::click(*other->find<kit::Button>("Inner"), {3, 4});  // no notice any more
  EXPECT_EQ(clicked, 1);
  app().processEvents();
  EXPECT_FALSE(kit::test::pressNoticeButton(0));  // destroyed by the posted event
}

// Counts pixels that differ between two images.
int differing(const kit::Image& a, const kit::Image& b) {
  int n = 0;
  // Only the width and height of `a` are walked, so both images should have the same size. Pixels
  // that `b` has beyond that are not counted.
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (!(a.pixel(x, y) == b.pixel(x, y))) ++n;
  return n;
}

TEST_F(KitGui, ExclusiveOrDrawnTwiceVanishesFromTheBackingImage) {
  auto dlg = kit::Dialog::load("kitdemo.vr", "KitDemo");
  auto* area = dlg->find<kit::DrawingItem>("Preview");
  ASSERT_NE(area, nullptr);
  area->setDrawHandler([](kit::DrawingItem&, kit::Port& p) {
    p.setColor(kit::colors::blue);
    p.newPath();
    p.moveTo(0, 0);
    p.lineTo(200, 100);
    p.stroke();
    p.drawText(10, 10, "curve");
  });
  dlg->open();
  app().processEvents();
  area->redraw();
  // A copy, not a reference, so it keeps the picture from before the marks while the port goes on
  // painting the item's image.
  kit::Image before = area->image();
  // Exclusive-or with the same value twice gives the old value back: 255 becomes 0 and then 255
  // again. The shapes may overlap, since a second identical pass flips each pixel an even number
  // of times in all. save() and restore() keep the Xor mode from reaching later drawing.
  auto mark = [&] {
    kit::Port& p = area->port();
    p.save();
    p.setFunction(kit::DrawFunction::Xor);
    p.setColor(kit::Color::rgb(255, 255, 0));
    p.setLineWidth(2);
    p.strokeRect(20, 20, 60, 40);
    p.newPath();
    p.arc(100, 50, 20, 0, 360);
    p.stroke();
    p.fillRect(5, 5, 30, 30);
    p.drawText(40, 30, "ghost");
    p.restore();
  };
  mark();
  // Makes sure the first pass left visible marks. Without this, a mark that draws nothing would
  // pass the check for zero differences.
  EXPECT_GT(differing(before, area->image()), 100);
  mark();
  EXPECT_EQ(differing(before, area->image()), 0);
}

TEST_F(KitGui, AResizeRedrawsTheBackingImageThroughTheDrawHandler) {
  auto area = kit::DrawingItem::create("Area", {120, 80});
  auto rf = kit::ResourceFile::fromText(R"({"dialogs": {"D": {"layout": "", "items": []}}})");
  auto dlg = kit::Dialog::load(rf, "D");
  // The container takes ownership and hands back a plain item pointer. `area` is empty after the
  // move, so the rest of the test uses `a`.
  kit::DrawingItem* a = static_cast<kit::DrawingItem*>(dlg->root().add(std::move(area)));
  a->setRect({0, 0, 120, 80});
  std::vector<kit::Rect> seen;
  a->setDrawHandler([&](kit::DrawingItem&, kit::Port& p) {
    seen.push_back(p.bounds());
    p.fillRect(0, 0, 10, 10);
  });
  dlg->open();
  app().processEvents();
  a->setRect({0, 0, 200, 50});
  app().processEvents();
  ASSERT_FALSE(seen.empty());
  // Only the last call is checked, because opening the dialog may cause any number of redraws
  // first.
  EXPECT_EQ(seen.back(), (kit::Rect{0, 0, 200, 50}));
  EXPECT_EQ(a->image().size(), (kit::Size{200, 50}));
  EXPECT_EQ(a->image().pixel(0, 0), kit::colors::black);
  // The handler fills x from 0 to 9, so x = 15 was not painted and must show the item's own
  // background, even after the resize.
  EXPECT_EQ(a->image().pixel(15, 0), a->determinedBackground());
  size_t before = seen.size();
  a->invalidate();
  // No events are processed in between, so invalidate() must have called the handler itself,
  // exactly once.
  EXPECT_EQ(seen.size(), before + 1);
}

TEST_F(KitGui, CheckEntriesToggleWhenChosenAndWakeEventsRunTheHook) {
  auto dlg = kit::Dialog::load("kitdemo.vr", "KitDemo");
  kit::MenuEntry* legend = dlg->menuBar()->findMenu("demoViewMenu")->findEntry("Legend");
  int issued = 0;
  dlg->setCommandSpace(
      kit::CommandSpace::fromTable({{"demoLegend", [&](const kit::Command&, kit::Context&) { return ++issued; }, {}}}));
  // One choose() does two things: it flips the check mark and issues the entry's command.
  legend->choose();
  EXPECT_TRUE(legend->checked());
  EXPECT_EQ(issued, 1);
  legend->choose();
  EXPECT_FALSE(legend->checked());
  int woken = 0;
  kit::EventHook prev = app().setEventHook([&](const kit::Event& e) { woken += e.kind == kit::event::Wake; });
  kit::Event wake;
  wake.kind = kit::event::Wake;
  // post() queues the event; the hook sees it once processEvents() takes it off the queue.
  app().post(wake);
  app().processEvents();
  EXPECT_EQ(woken, 1);
  app().setEventHook(prev);
}

TEST_F(KitGui, ChoosersAreAnsweredByTheTestSeam) {
  // An empty optional stands for a cancelled chooser, so red is answered with blue and any other
  // colour with nothing.
  kit::test::answerColorChooser(
      [](const kit::Color& c) { return c == kit::colors::red ? std::optional(kit::colors::blue) : std::nullopt; });
  EXPECT_EQ(kit::chooseColor(kit::colors::red), kit::colors::blue);
  EXPECT_FALSE(kit::chooseColor(kit::colors::black));
  // TearDown doesn't clear the chooser answers, so the test does so itself, here and for fonts
  // below.
  kit::test::answerColorChooser({});
  kit::test::answerFontChooser([](const kit::Font& f) { return std::optional(f.withSize(14)); });
  EXPECT_EQ(kit::chooseFont(kit::Font("DejaVu Sans", 9))->size(), 14);
  kit::test::answerFontChooser({});
}

TEST_F(KitGui, LabelsAndButtonsShowResourceImages) {
  auto rf = kit::ResourceFile::fromText(R"({"images": {"Dot": {"rows": ["##", "##"]}},
        "dialogs": {"D": {"items": [{"kind": "label", "name": "Icon", "image": {"image": "Dot"}}]}}})");
  auto dlg = kit::Dialog::load(rf, "D");
  // Two rows of two characters make a 2 by 2 image, and the label takes its natural size from it.
  EXPECT_EQ(dlg->findItem("Icon")->naturalSize(), (kit::Size{2, 2}));
  dlg->find<kit::Label>("Icon")->setImage(kit::Image());
  EXPECT_EQ(dlg->find<kit::Label>("Icon")->text(), "");
}

TEST_F(KitGui, ImageWindowsShowAMaskedImage) {
  kit::ResourceFile rf = kit::ResourceFile::open("kitdemo.vr");
  kit::Image mark = rf.requireImage("DemoMark");
  EXPECT_TRUE(mark.hasMask());
  // One pixel outside the mask and one inside, so a mask that is all clear or all set would fail.
  EXPECT_FALSE(mark.opaque(0, 0));
  EXPECT_TRUE(mark.opaque(2, 2));
  kit::ImageWindow w;
  w.setImage(mark, {2, 2});
  w.moveTo({100, 100});
  w.show();
  EXPECT_TRUE(w.shown());
  w.hide();
  EXPECT_FALSE(w.shown());
}

TEST_F(KitGui, PortDrawsYUpAtTheRightPixels) {
  kit::Image img(20, 10, false);
  img.fill(kit::colors::white);
  {
    // The port lives in this block only, so it is gone before the pixels are read.
    kit::ImagePort p(img);
    p.setColor(kit::colors::black);
    p.fillRect(0, 0, 1, 1);  // the bottom-left pixel
    p.newPath();
    p.moveTo(0, 9);
    p.lineTo(19, 9);  // the top row
    p.stroke();
    p.setColor(kit::colors::red);
    // Moves the origin 10 to the right, so the 2 by 1 fill at (0, 2) lands on x = 10 and 11 in row
    // 2. Pixel 12 must stay white.
    p.translate(10, 0);
    p.fillRect(0, 2, 2, 1);  // translated
  }
  EXPECT_EQ(img.pixel(0, 0), kit::colors::black);
  EXPECT_EQ(img.pixel(1, 0), kit::colors::white);
  EXPECT_EQ(img.pixel(5, 9), kit::colors::black);
  // The row just below the line is still white, so the default stroke is one pixel thick and isn't
  // spread over two rows.
  EXPECT_EQ(img.pixel(5, 8), kit::colors::white);
  EXPECT_EQ(img.pixel(10, 2), kit::colors::red);
  EXPECT_EQ(img.pixel(11, 2), kit::colors::red);
  EXPECT_EQ(img.pixel(12, 2), kit::colors::white);
}

TEST_F(KitGui, PolylineLiftsThePenAtNaN) {
  kit::Image img(30, 5, false);
  img.fill(kit::colors::white);
  {
    kit::ImagePort p(img);
    const double nan = std::nan("");
    // The NaN point splits the line into x 0 to 10 and x 20 to 29. Pixel 15 lies in the gap and
    // must stay white, while 5 and 25 are painted.
    std::vector<kit::PointF> pts{{0, 2}, {10, 2}, {nan, nan}, {20, 2}, {29, 2}};
    p.polyline(pts);
  }
  EXPECT_EQ(img.pixel(5, 2), kit::colors::black);
  EXPECT_EQ(img.pixel(15, 2), kit::colors::white);
  EXPECT_EQ(img.pixel(25, 2), kit::colors::black);
}

TEST_F(KitGui, MergingPointsPerPixelColumnKeepsEveryHairlinePixel) {
  // Dense noisy curves, steep jumps, points outside the image, backward x.
  std::vector<kit::PointF> pts;
  // A fixed seed gives the same curve on each run, so a failure can be repeated.
  std::uint32_t seed = 7;
  auto rnd = [&] {
    // Unsigned 32-bit arithmetic wraps around by definition, so the sequence doesn't depend on the
    // platform. The return value takes 16 bits from the middle and scales them to 0 to 1, both
    // ends included.
    seed = seed * 1664525u + 1013904223u;
    return ((seed >> 8) & 0xffff) / 65535.0;
  };
  for (int i = 0; i < 20000; ++i) {
    // Steps of 0.01 put about 100 points on each pixel column, from 0 to 200 in an image 210 wide.
    // Every 97th point jumps back by 3, so x isn't sorted; the first one starts at -3, outside the
    // image.
    double x = i * 0.01 + (i % 97 == 0 ? -3 : 0);
    // The wave and the noise reach from about -2.5 to 82.5 in an image 80 high, so some points
    // fall just outside. Every 1000th point is lifted by 500 and gives a steep jump up and back.
    double y = 40 + 30 * std::sin(x / 9) + 25 * (rnd() - 0.5) + (i % 1000 == 0 ? 500 : 0);
    // Rounding gives many neighbouring points the same x, which is the case the merging works on.
    pts.push_back({std::round(x), std::round(y)});
  }
  auto draw = [&](bool merge) {
    kit::Image img(210, 80, false);
    img.fill(kit::colors::white);
    kit::ImagePort p(img);
    p.setDecimation(merge);
    p.polyline(pts);
    // The port still exists when `img` is returned, so it is ended by hand first.
    p.end();
    return img;
  };
  kit::Image every = draw(false), merged = draw(true);
  EXPECT_EQ(differing(every, merged), 0);
  int black = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 210; ++x) black += merged.pixel(x, y) == kit::colors::black;
  // Two blank images would also be equal, so this checks that a curve was drawn at all.
  EXPECT_GT(black, 1000);
}

TEST_F(KitGui, ListSelectionAndClickCountsFromSynthesisedInput) {
  auto dlg = kit::Dialog::load("kitdemo.vr", "KitDemo");
  auto* list = dlg->find<kit::ListView>("Signals");
  ASSERT_NE(list, nullptr);
  dlg->open();
  app().processEvents();
  EXPECT_EQ(list->cells().rows(), 4);
  EXPECT_EQ(list->cells().text(2, 0), "i(vdd)");
  std::vector<std::pair<int, int>> seen;  // (row, clicks)
  list->onSelect(
      [&](kit::ListView&, const kit::ListView::SelectEvent& e) { seen.emplace_back(e.cell.row, e.clickCount); });
  kit::Rect r1 = list->cellRect({1, 0});
  ASSERT_GT(r1.width, 0);
  // A point 5 pixels in from the left edge at half the height, well inside the cell; cellAt must
  // lead back to the same cell.
  kit::Point at1{r1.x + 5, r1.y + r1.height / 2};
  EXPECT_EQ(list->cellAt(at1), (kit::CellIndex{1, 0}));
  kit::test::click(*list, at1);
  EXPECT_EQ(list->selectedRows(), (std::vector<int>{1}));
  // A cell in the second column, to show that a click there selects the whole row.
  kit::Rect r3 = list->cellRect({3, 1});
  kit::Point at3{r3.x + 5, r3.y + r3.height / 2};
  kit::test::click(*list, at3, 1, kit::mod::Control);  // extended: adds
  EXPECT_EQ(list->selectedRows(), (std::vector<int>{1, 3}));
  seen.clear();
  kit::test::doubleClick(*list, at3);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), (std::pair<int, int>{3, 2}));
  // A double click reports twice, first with a count of 1 and then with 2. Made without Control,
  // it also drops row 1 from the selection {1, 3}.
  EXPECT_EQ(seen.front(), (std::pair<int, int>{3, 1}));
  EXPECT_EQ(list->selectedRows(), (std::vector<int>{3}));
  // The item's event filter sees the press first and may take it.
  int filtered = 0;
  list->setEventFilter([&](const kit::Event& e) {
    if (e.isPress()) {
      ++filtered;
      EXPECT_EQ(e.binding, "Select");
      // Returning true takes the press, so the list never acts on the click and row 3 stays
      // selected where row 1 would have been.
      return true;
    }
    return false;
  });
  kit::test::click(*list, at1);
  EXPECT_EQ(filtered, 1);
  EXPECT_EQ(list->selectedRows(), (std::vector<int>{3}));
}

TEST_F(KitGui, CustomCellDrawingGoesThroughAPort) {
  auto dlg = kit::Dialog::load("kitdemo.vr", "KitDemo");
  auto* list = dlg->find<kit::ListView>("Signals");
  int drawn = 0;
  list->setCellDrawer([&](kit::Port& p, const kit::Rect& area, kit::CellIndex, bool) {
    ++drawn;
    p.setColor(kit::colors::red);
    p.fillRect(0, 0, area.width, area.height);
  });
  dlg->open();
  kit::Image shot = dlg->render();
  EXPECT_GT(drawn, 0);
  int red = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (shot.pixel(x, y) == kit::colors::red) ++red;
  // A lower bound, since the exact area depends on the size of the cells.
  EXPECT_GT(red, 100);
}

TEST_F(KitGui, WindowAndItemFiltersSeeInputInTheirCoordinates) {
  auto dlg = kit::Dialog::load("kitdemo.vr", "KitFixed");
  dlg->open();
  app().processEvents();
  auto* inner = dlg->find<kit::Button>("Inner");
  std::vector<kit::Event> win, item;
  int hooked = 0;
  kit::EventHook prev = app().setEventHook([&](const kit::Event& e) {
    if (e.isPress()) ++hooked;
  });
  dlg->setEventFilter([&](const kit::Event& e) {
    win.push_back(e);
    return false;
  });
  inner->setEventFilter([&](const kit::Event& e) {
    item.push_back(e);
    return false;
  });
  int pressed = 0;
  inner->setHandler([&](kit::Button&) { ++pressed; });
  kit::test::click(*inner, {3, 4});
  app().setEventHook(prev);
  EXPECT_EQ(pressed, 1);
  // The hook counts a press once, although the window and the item filters each see the same
  // press.
  EXPECT_EQ(hooked, 1);
  ASSERT_FALSE(win.empty());
  ASSERT_FALSE(item.empty());
  EXPECT_EQ(item[0].pos, (kit::Point{3, 4}));
  EXPECT_EQ(win[0].pos, (kit::Point{18, 19}));
  EXPECT_EQ(item[0].item, inner);
  EXPECT_EQ(win[0].window, dlg.get());
  // The box around the button sees the press first, in its own coordinates.
  std::vector<kit::Event> box;
  dlg->find<kit::Container>("Box")->setEventFilter([&](const kit::Event& e) {
    box.push_back(e);
    // Each event must reach the box before the button: the box has then recorded one more than the
    // button has. `item` is cleared below so that both counts start from zero.
    EXPECT_TRUE(item.empty() || box.size() > item.size());
    return false;
  });
  item.clear();
  kit::test::click(*inner, {3, 4});
  ASSERT_FALSE(box.empty());
  // The button lies at (5, 5) in its box, so (3, 4) becomes (8, 9). The event's item is still the
  // button that was hit, not the box whose filter is running.
  EXPECT_EQ(box[0].pos, (kit::Point{8, 9}));
  EXPECT_EQ(box[0].item, inner);
  EXPECT_EQ(pressed, 2);
  dlg->find<kit::Container>("Box")->setEventFilter([](const kit::Event& e) { return e.isPress() || e.isRelease(); });
  kit::test::click(*inner, {3, 4});
  EXPECT_EQ(pressed, 2);
  // Removed first, so that the window's filter alone is what stops the next click.
  dlg->find<kit::Container>("Box")->setEventFilter({});
  // A window filter that takes the press keeps it from the button.
  dlg->setEventFilter([](const kit::Event& e) { return e.isPress() || e.isRelease(); });
  kit::test::click(*inner, {3, 4});
  EXPECT_EQ(pressed, 2);
  dlg->setEventFilter({});
}

TEST_F(KitGui, CloseRequestsGoToTheHandlerAndDestructionIsAnnounced) {
  auto dlg = kit::Dialog::load("kitdemo.vr", "KitFixed");
  dlg->open();
  int asked = 0;
  dlg->setCloseHandler([&](kit::Window&) { ++asked; });
  kit::test::requestClose(*dlg);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(dlg->isOpen());  // the handler decides
  dlg->setCloseHandler({});
  // Returning true for the Close event keeps the window open, even with no close handler set.
  dlg->setEventFilter([](const kit::Event& e) { return e.kind == kit::event::Close; });
  kit::test::requestClose(*dlg);
  EXPECT_TRUE(dlg->isOpen());  // the filter kept it open
  dlg->setEventFilter({});
  // With neither handler nor filter left, a close request closes the window.
  kit::test::requestClose(*dlg);
  EXPECT_FALSE(dlg->isOpen());
  int gone = 0;
  dlg->setEventFilter([&](const kit::Event& e) {
    if (e.kind == kit::event::WindowGone && e.detail == 1) ++gone;
    return false;
  });
  auto owned = kit::Dialog::load("kitdemo.vr", "KitFixed");
  // An owner set this way doesn't control lifetime: `owned` has its own pointer and survives
  // dlg.reset(), which must clear its link to the destroyed dialog.
  owned->setOwner(dlg.get());
  dlg.reset();
  EXPECT_EQ(gone, 1);
  EXPECT_EQ(owned->owner(), nullptr);  // cleared, not dangling
}

TEST_F(KitGui, TextItemInsertAndMoveToEnd) {
  auto dlg = kit::Dialog::load("kitdemo.vr", "KitDemo");
  auto* notes = dlg->find<kit::TextItem>("Notes");
  ASSERT_TRUE(notes && notes->multiLine());
  notes->clear();
  notes->insert("a");
  notes->insert("b\n");
  notes->append("c");
  EXPECT_EQ(notes->text(), "ab\nc");
  notes->setCaret(0);
  notes->moveSelection(18);
  // The text "ab\nc" has four characters, the line break included, so its end is position 4.
  EXPECT_EQ(notes->caret(), 4);
  auto* name = dlg->find<kit::TextItem>("NameText");
  ASSERT_FALSE(name->multiLine());
  name->clear();
  kit::test::type(*name, "x1");
  EXPECT_EQ(name->text(), "x1");
}

TEST_F(KitGui, PrintJobsWritePagesToAFile) {
  std::string path = std::filesystem::temp_directory_path() / ("kit_print_test-" + std::to_string(getpid()) + ".pdf");
  // Removes an older file of the same name, so what is read back must come from this run.
  std::filesystem::remove(path);
  auto job = kit::openPrinter("", path);
  job->setPaper(kit::Paper::Letter);
  job->setLandscape(true);
  // Letter paper is 612 by 792 points; landscape swaps the two sides.
  EXPECT_EQ(job->pageSize(), (kit::Size{792, 612}));
  // Pages are allowed only between beginJob() and endJob(). Calling out of order throws and
  // doesn't start a job by itself.
  EXPECT_THROW(job->beginPage(), kit::Return);  // no job yet
  job->beginJob();
  for (int page = 0; page < 2; ++page) {
    job->beginPage();
    EXPECT_EQ(job->bounds(), (kit::Rect{0, 0, 792, 612}));
    job->setColor(kit::colors::black);
    job->newPath();
    job->moveTo(72, 72);
    job->lineTo(720, 540);
    job->stroke();
    job->drawText(72, 560, "page " + std::to_string(page + 1));
    job->endPage();
  }
  job->endJob();
  EXPECT_EQ(job->pagesDone(), 2);
  std::string pdf = kit::readFile(path);
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  int pages = 0;
  // The search text also matches the page tree's "/Type /Pages". Comparing 12 characters tells
  // them apart: that entry is equal and adds 0, while a real page differs in the last character
  // and adds 1.
  for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
    pages += pdf.compare(at, 12, "/Type /Pages") != 0;
  EXPECT_EQ(pages, 2);
  // No partial file may be left beside the finished one.
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));
  // Set KIT_KEEP in the environment to keep the PDF and look at it.
  if (!getenv("KIT_KEEP")) std::filesystem::remove(path);
}

TEST_F(KitGui, ReturnAndEscapePressTheDefaultAndCancelButtons) {
  auto dlg = kit::Dialog::load("kitdemo.vr", "KitDemo");
  std::vector<std::string> pressed;
  // `n` is captured by value because it changes on each turn of the loop; `pressed` is shared by
  // reference.
  for (const char* n : {"OK", "Cancel"})
    dlg->find<kit::Button>(n)->setHandler([&pressed, n](kit::Button&) { pressed.push_back(n); });
  dlg->open();
  auto* name = dlg->find<kit::TextItem>("NameText");
  name->focus();
  // The single-line text has no enter handler yet, so Return goes on to the default button and
  // Escape to the cancel button.
  kit::test::key(*name, kit::key::Return);
  kit::test::key(*name, kit::key::Escape);
  // A multi-line text keeps Return for itself.
  auto* notes = dlg->find<kit::TextItem>("Notes");
  notes->clear();
  kit::test::key(*notes, kit::key::Return);
  EXPECT_EQ(pressed, (std::vector<std::string>{"OK", "Cancel"}));
  EXPECT_EQ(notes->text(), "\n");
  // A text with an enter handler takes Return itself.
  int entered = 0;
  name->onEnter([&](kit::TextItem&) { ++entered; });
  kit::test::key(*name, kit::key::Return);
  EXPECT_EQ(entered, 1);
  // Still the two presses from before: the enter handler used up Return, so OK was not pressed
  // again.
  EXPECT_EQ(pressed.size(), 2u);
}

TEST_F(KitGui, RenderDemoToPng) {
  auto dlg = kit::Dialog::load("kitdemo.vr", "KitDemo");
  auto* area = dlg->find<kit::DrawingItem>("Preview");
  area->setDrawHandler([](kit::DrawingItem& it, kit::Port& p) {
    kit::Rect b = p.bounds();
    p.setColor(kit::Color::rgb(200, 200, 200));
    p.setDash(kit::Dash{{2, 2}, 0});
    for (int x = 20; x < b.width; x += 40) {
      p.newPath();
      p.moveTo(x, 0);
      p.lineTo(x, b.height);
      p.stroke();
    }
    // Ends the dash pattern set for the grid lines, which would otherwise apply to the curve too.
    p.setSolid();
    std::vector<kit::PointF> pts;
    // One point per pixel column, swinging a third of the height around the middle. At a height of
    // 90 that is 45 plus or minus 30, so the curve stays between 15 and 75.
    for (int x = 0; x < b.width; ++x) pts.push_back({double(x), b.height / 2.0 + b.height / 3.0 * std::sin(x / 15.0)});
    p.setColor(kit::Color::rgb(0xc0, 0x30, 0x30));
    p.setLineWidth(2);
    p.polyline(pts);
    p.setColor(it.determinedForeground());
    p.setLineWidth(0);
    p.drawText(6, b.height - 16, "v(out)");
  });
  dlg->open();
  app().processEvents();
  // Written under a name of its own, then renamed to where a reviewer looks.
  auto tmp = std::filesystem::temp_directory_path();
  std::string path = tmp / ("kitdemo-" + std::to_string(getpid()) + ".png");
  ASSERT_TRUE(kit::test::renderToPng(*dlg, path));
  kit::Image png = kit::Image::loadPng(path);
  EXPECT_EQ(png.width(), dlg->size().width);
  EXPECT_GT(png.height(), 100);
  // Source and target are in the same directory, so on POSIX the rename replaces an older picture
  // in one step and nobody sees a half-written one. The ASSERT above stops the test before this if
  // writing failed.
  std::filesystem::rename(path, tmp / "kitdemo.png");
}

// A port paints the image's own pixels; a copy taken meanwhile keeps what it saw.
TEST_F(KitGui, ImagePortsPaintInPlaceAndPngKeepsTheMask) {
  kit::Image img(8, 6, true);
  // Copied before any drawing, so it must stay fully transparent however the port paints `img`.
  kit::Image before = img;
  kit::Image during;
  {
    kit::ImagePort port(img);
    port.setColor(kit::colors::red);
    port.fillRect(kit::Rect{0, 0, 4, 3});
    // Copied while the port is still open. It must hold the red drawn so far but not the blue
    // drawn next, and the port must go on painting `img`, not the copy.
    during = img;
    port.setColor(kit::colors::blue);
    port.fillRect(kit::Rect{4, 3, 4, 3});
  }
  EXPECT_EQ(img.pixel(1, 1), kit::colors::red);
  EXPECT_EQ(img.pixel(6, 4), kit::colors::blue);
  // Pixel (6, 1) lies in neither fill: red covers x 0 to 3 and y 0 to 2, blue x 4 to 7 and y 3 to
  // 5.
  EXPECT_EQ(img.pixel(6, 1).a, 0);  // undrawn stays transparent
  EXPECT_EQ(during.pixel(1, 1), kit::colors::red);
  EXPECT_EQ(during.pixel(6, 4).a, 0);
  EXPECT_EQ(before.pixel(1, 1).a, 0);
  std::string path = ::testing::TempDir() + "kit-mask-" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(img.savePng(path));
  kit::Image back = kit::Image::loadPng(path);
  std::filesystem::remove(path);
  EXPECT_TRUE(back.hasMask());
  EXPECT_TRUE(back.sameAs(img));
}

// Background mode never enters a loop: it runs in a child process, since a
// process starts the kit once.
void backgroundRun() {
  int argc = 1;
  // A writable array, since argv needs plain char pointers and a string literal is const. The list
  // ends in a null pointer like the one main() gets.
  char name[] = "sondrx";
  char* argv[] = {name, nullptr};
  kit::App& app = kit::App::start(argc, argv, kit::Mode::Background);
  // In background mode each of these calls must come back at once: run() with 0, runLoop() with -1
  // and the notice with 0. The chain stops at the first one that doesn't fit.
  bool ok = app.background() && app.run() == 0 && app.runLoop() == -1 && kit::noticeBlock("x") == 0;
  app.beep();
  ok = ok && app.beepCount() == 1;
  // Leaves without running static destructors or exit handlers, and hands the result to the parent
  // process as the exit code.
  std::_Exit(ok ? 0 : 1);
}

// Passes only if the child exits normally with code 0, so a crash by signal counts as a failure
// too.
TEST(KitBackground, NoLoopsNoticesAnswerOK) { EXPECT_EXIT(backgroundRun(), testing::ExitedWithCode(0), ""); }

}  // namespace
