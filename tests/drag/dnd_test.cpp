// The drag cycle of the manager, driven by synthetic events through a fake platform.
#include "drag/dnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace drag;

// Feeds made-up button and motion events to the drag manager and checks its states, the images it
// shows and the calls it makes on items, sites and the platform. The fakes count these calls, and
// the item and sites can be set to agree or refuse. A drag runs from an accepted press through
// motion past the threshold to the release, which either drops on the site under the pointer or
// just ends the drag. The later tests break that cycle with refusals, removals and a lost release,
// and check that the next drag still works.
int g_tags[3];
// The three pointers serve as identities only. They point at ints, so no fake may read an image
// through them.
const kit::Image* const kDragImg = reinterpret_cast<const kit::Image*>(&g_tags[0]);
const kit::Image* const kAcceptImg = reinterpret_cast<const kit::Image*>(&g_tags[1]);
const kit::Image* const kRejectImg = reinterpret_cast<const kit::Image*>(&g_tags[2]);

// Counts what the manager asks of the platform. The distance of 5 is the threshold the travel
// cases are worked out against.
struct FakePlatform : DndPlatform {
  int distance = 5;
  int beeps = 0;
  int starts = 0;
  int ends = 0;
  std::vector<const kit::Image*> shown;
  int dragDistance() override { return distance; }
  void beep() override { ++beeps; }
  void startDrag(DragItem&, unsigned, kit::Point) override { ++starts; }
  void showImage(const kit::Image* image, kit::Point) override { shown.push_back(image); }
  void endDrag() override { ++ends; }
};

struct FakeItem : DragItem {
  FakeItem(int kind, DndTarget item, kit::Rect r) : DragItem(kind, item), rect(r) {}
  kit::Rect rect;
  // The answer beginDrag gives; a test can change it between the press and the first move.
  bool agree = true;
  int begins = 0, endsCalled = 0, afters = 0;
  // One row holding one string, which FakeSite reads back as the first value of the first row.
  DragPayload data{{std::string("sig")}};
  kit::Rect bounds() const override { return rect; }
  const kit::Image* dragImage(unsigned) const override { return kDragImg; }
  const kit::Image* acceptImage(unsigned) const override { return kAcceptImg; }
  const kit::Image* rejectImage(unsigned) const override { return kRejectImg; }
  bool beginDrag() override {
    ++begins;
    return agree;
  }
  void endDrag() override { ++endsCalled; }
  void afterDrop() override { ++afters; }
  const DragPayload* payload() override { return &data; }
};

struct FakeSite : DropSite {
  FakeSite(DndTarget item, kit::Rect r, std::vector<int> kinds) : DropSite(item), rect(r), kinds(std::move(kinds)) {}
  kit::Rect rect;
  std::vector<int> kinds;
  int drops = 0;
  std::string received;
  kit::Point at;
  kit::Rect bounds() const override { return rect; }
  bool accepts(DragItem& item, const DndEvent&) override {
    return std::find(kinds.begin(), kinds.end(), item.kind()) != kinds.end();
  }
  // Counts the call before deciding, so a test can see that a refusing site was asked. The
  // emptiness checks must come before front(), which is undefined on an empty vector.
  bool drop(DragItem& item, const DndEvent& ev) override {
    ++drops;
    at = ev.pos;
    if (!accepts(item, ev)) return false;
    const DragPayload* p = item.payload();
    if (p && !p->empty() && !p->front().empty()) received = std::any_cast<std::string>(p->front().front());
    return true;
  }
};

int g_winA, g_winB;  // two windows, by identity
const DndTarget kWinA = &g_winA;
const DndTarget kWinB = &g_winB;

// Item and window get the same identity, so one argument decides which window the event belongs
// to.
DndEvent ev(int x, int y, DndTarget item, const char* binding = "Drag") {
  DndEvent e;
  e.pos = {x, y};
  e.binding = binding;
  e.item = item;
  e.window = item;
  return e;
}

class DragManager : public ::testing::Test {
 protected:
  // The manager owns the platform; the raw pointer is kept to read the counters. The sites lie
  // side by side in window B, so x = 550 hits the taker and x = 650 the refuser, which wants
  // another kind than the source has.
  DragManager()
      : platform(new FakePlatform),
        mgr(std::unique_ptr<DndPlatform>(platform)),
        source(kDragSignals, kWinA, {0, 0, 200, 200}),
        taker(kWinB, {500, 0, 100, 100}, {kDragSignals}),
        refuser(kWinB, {600, 0, 100, 100}, {kDragPane}) {
    mgr.addDragItem(&source);
    mgr.addDropSite(&taker);
    mgr.addDropSite(&refuser);
  }
  // Press in the source, move past the threshold over the given point of window B, release there.
  void dragTo(int x, int y) {
    // The first move travels 10, past the threshold of 5, while still over A. The release is
    // reported for A, where the press was, though its event lies in B.
    ASSERT_TRUE(mgr.buttonDown(kWinA, ev(100, 100, kWinA)));
    mgr.dragMotion(ev(110, 100, kWinA));
    mgr.dragMotion(ev(x, y, kWinB));
    EXPECT_TRUE(mgr.buttonUp(kWinA, ev(x, y, kWinB)));
  }
  FakePlatform* platform;
  DndManager mgr;
  FakeItem source;
  FakeSite taker, refuser;
};

TEST_F(DragManager, TravelThresholdIsTheLargerOfXAndY) {
  // Measured from the press at (100, 100): (102, 103) travels 3 and (104, 96) travels 4, both
  // below 5, while (105, 100) and (100, 95) travel exactly 5 and start.
  struct Case {
    int x, y;
    bool starts;
  } cases[] = {
      {102, 103, false}, {104, 96, false},  // inside the threshold both ways
      {105, 100, true},  {100, 95, true},   // a straight drag starts
      {120, 102, true},  {103, 140, true}, {106, 106, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    ASSERT_TRUE(mgr.buttonDown(kWinA, ev(100, 100, kWinA)));
    mgr.dragMotion(ev(c.x, c.y, kWinA));
    EXPECT_EQ(mgr.running(), c.starts);
    // The release is consumed whether or not the drag got under way, because the press was.
    EXPECT_TRUE(mgr.buttonUp(kWinA, ev(c.x, c.y, kWinA)));
    EXPECT_FALSE(mgr.running());
    EXPECT_FALSE(mgr.isDragging(kWinA, ev(0, 0, kWinA)));
  }
}

TEST_F(DragManager, ImageFollowsTheSiteUnderThePointer) {
  ASSERT_TRUE(mgr.buttonDown(kWinA, ev(100, 100, kWinA)));
  mgr.dragMotion(ev(120, 100, kWinA));
  EXPECT_EQ(mgr.currentImage(), kDragImg);
  EXPECT_EQ(mgr.currentSite(), nullptr);
  mgr.dragMotion(ev(550, 50, kWinB));
  EXPECT_EQ(mgr.currentImage(), kAcceptImg);
  EXPECT_EQ(mgr.currentSite(), &taker);
  mgr.dragMotion(ev(650, 50, kWinB));
  EXPECT_EQ(mgr.currentImage(), kRejectImg);
  EXPECT_EQ(mgr.currentSite(), &refuser);
  // The right rectangle in the wrong window matches nothing.
  mgr.dragMotion(ev(550, 50, kWinA));
  EXPECT_EQ(mgr.currentImage(), kDragImg);
  // Once running, a move back near the press still tracks.
  mgr.dragMotion(ev(101, 101, kWinA));
  EXPECT_TRUE(mgr.running());
  // One image for each of the five moves, including the one back near the press.
  EXPECT_EQ(platform->shown.size(), 5u);
  mgr.buttonUp(kWinA, ev(101, 101, kWinA));
}

TEST_F(DragManager, FirstAcceptingSiteEndsTheWalkAndLaterRefusersReplaceEarlierOnes) {
  // Both small sites overlap the corner of taker, so the point (520, 20) used below lies in three
  // sites and the order of registration decides.
  FakeSite refuser2(kWinB, {500, 0, 50, 50}, {});
  FakeSite taker2(kWinB, {500, 0, 50, 50}, {kDragSignals});
  // The false keeps this manager from becoming the program's registered one.
  DndManager m(std::make_unique<FakePlatform>(), false);
  m.addDragItem(&source);
  m.addDropSite(&refuser);   // elsewhere
  m.addDropSite(&refuser2);  // matches, refuses
  m.addDropSite(&taker2);    // matches, accepts
  m.addDropSite(&taker);     // matches too, but the walk has ended
  ASSERT_TRUE(m.buttonDown(kWinA, ev(100, 100, kWinA)));
  m.dragMotion(ev(520, 20, kWinB));
  EXPECT_EQ(m.currentSite(), &taker2);
  EXPECT_EQ(m.currentImage(), kAcceptImg);
  m.buttonUp(kWinA, ev(520, 20, kWinB));
  EXPECT_EQ(taker2.drops, 1);
  EXPECT_EQ(taker.drops, 0);
}

TEST_F(DragManager, DropDeliversThePayloadToTheAcceptingSite) {
  dragTo(550, 60);
  EXPECT_EQ(taker.drops, 1);
  EXPECT_EQ(taker.received, "sig");
  EXPECT_EQ(taker.at.x, 550);
  // A delivered drop calls both endDrag and afterDrop on the item, once each.
  EXPECT_EQ(source.endsCalled, 1);
  EXPECT_EQ(source.afters, 1);
  EXPECT_EQ(platform->beeps, 0);
  EXPECT_EQ(platform->ends, 1);
  EXPECT_EQ(mgr.currentItem(), nullptr);
  EXPECT_FALSE(mgr.armed());
  EXPECT_EQ(mgr.pressCount(), 0);
}

TEST_F(DragManager, RefusingSiteIsAskedToDropAndTheManagerBeeps) {
  dragTo(650, 60);
  // The site is asked even though it had already refused the kind while hovering. Its false return
  // causes the beep, and afterDrop still runs.
  EXPECT_EQ(refuser.drops, 1);
  EXPECT_EQ(platform->beeps, 1);
  EXPECT_EQ(source.afters, 1);
  EXPECT_EQ(taker.drops, 0);
}

TEST_F(DragManager, ReleaseOverNoSiteEndsTheDragOnly) {
  // The point lies below both sites' 100 units of height and left of them, so there is nothing to
  // ask: no drop, no beep and no afterDrop.
  dragTo(300, 300);
  EXPECT_EQ(source.endsCalled, 1);
  EXPECT_EQ(source.afters, 0);
  EXPECT_EQ(taker.drops + refuser.drops, 0);
  EXPECT_EQ(platform->beeps, 0);
}

TEST_F(DragManager, PressesThatStartNoDragAreLeftToTheWindow) {
  EXPECT_FALSE(mgr.buttonDown(kWinA, ev(100, 100, kWinA, "Select")));  // other binding
  EXPECT_FALSE(mgr.buttonUp(kWinA, ev(100, 100, kWinA)));
  EXPECT_FALSE(mgr.buttonDown(kWinA, ev(300, 300, kWinA)));  // outside the source
  EXPECT_FALSE(mgr.buttonUp(kWinA, ev(300, 300, kWinA)));
  EXPECT_FALSE(mgr.buttonDown(kWinB, ev(100, 100, kWinB)));  // another item
  EXPECT_FALSE(mgr.buttonUp(kWinB, ev(100, 100, kWinB)));
  source.agree = false;  // a list with nothing selected
  EXPECT_FALSE(mgr.buttonDown(kWinA, ev(100, 100, kWinA)));
  // The refused press was not counted, so its release is left to the window as well.
  EXPECT_FALSE(mgr.buttonUp(kWinA, ev(100, 100, kWinA)));
  EXPECT_EQ(platform->starts, 0);
  EXPECT_EQ(mgr.pressCount(), 0);
  // After all that the next drag still runs and ends clean.
  source.agree = true;
  dragTo(550, 60);
  EXPECT_EQ(taker.drops, 1);
  EXPECT_FALSE(mgr.isDragging(kWinA, ev(0, 0, kWinA)));
}

TEST_F(DragManager, RegistrationIsIdempotent) {
  // The fixture has registered both already. A second entry would show as extra calls in the
  // counts below.
  mgr.addDragItem(&source);
  mgr.addDropSite(&taker);
  FakeItem stranger(kDragPane, kWinA, {0, 0, 10, 10});
  FakeSite strangeSite(kWinB, {0, 0, 10, 10}, {});
  // Removing something that was never registered has no effect on the rest.
  mgr.removeDragItem(&stranger);
  mgr.removeDropSite(&strangeSite);
  dragTo(550, 60);
  EXPECT_EQ(source.begins, 2);  // once at the press, once when the drag starts: not once per row
  EXPECT_EQ(taker.drops, 1);
}

TEST_F(DragManager, EarlyReleaseIsConsumedAndReturnsToIdle) {
  ASSERT_TRUE(mgr.buttonDown(kWinA, ev(100, 100, kWinA)));
  // True from the accepted press on, while running() stays false until the threshold is passed.
  EXPECT_TRUE(mgr.isDragging(kWinA, ev(101, 101, kWinA)));
  mgr.dragMotion(ev(102, 101, kWinA));
  EXPECT_FALSE(mgr.running());
  EXPECT_TRUE(mgr.buttonUp(kWinA, ev(102, 101, kWinA)));
  EXPECT_EQ(mgr.pressCount(), 0);
  EXPECT_FALSE(mgr.armed());
  EXPECT_EQ(source.endsCalled, 1);  // what beginDrag made is released
  EXPECT_EQ(source.afters, 0);
  EXPECT_EQ(platform->ends, 1);
}

TEST_F(DragManager, ItemRefusingWhenTheMoveStartsDisablesThatDragOnly) {
  ASSERT_TRUE(mgr.buttonDown(kWinA, ev(100, 100, kWinA)));
  // The press was accepted; the refusal comes from the second beginDrag call, made when the move
  // passes the threshold.
  source.agree = false;
  mgr.dragMotion(ev(550, 50, kWinB));
  EXPECT_FALSE(mgr.enabled());
  mgr.dragMotion(ev(560, 50, kWinB));
  EXPECT_TRUE(platform->shown.empty());
  // Still consumed, because the press was taken. This release also enables the manager again.
  EXPECT_TRUE(mgr.buttonUp(kWinA, ev(560, 50, kWinB)));
  EXPECT_EQ(taker.drops, 0);
  EXPECT_TRUE(mgr.enabled());
  EXPECT_EQ(source.endsCalled, 1);
  EXPECT_EQ(platform->ends, 1);
  source.agree = true;
  dragTo(550, 60);
  EXPECT_EQ(taker.drops, 1);
}

TEST_F(DragManager, ItemOrSiteRemovedDuringADrag) {
  {
    // The item is destroyed at the end of this block while the drag is still going on, so the
    // manager must hold no pointer to it by then.
    auto doomed = std::make_unique<FakeItem>(kDragSignals, kWinB, kit::Rect{0, 0, 50, 50});
    mgr.addDragItem(doomed.get());
    ASSERT_TRUE(mgr.buttonDown(kWinB, ev(10, 10, kWinB)));
    mgr.dragMotion(ev(550, 50, kWinB));
    mgr.removeDragItem(doomed.get());
    // A removed item gets no endDrag call, but the release below is still consumed and the
    // platform's drag is ended.
    EXPECT_EQ(doomed->endsCalled, 0);
  }
  EXPECT_EQ(mgr.currentItem(), nullptr);
  mgr.dragMotion(ev(560, 50, kWinB));
  EXPECT_TRUE(mgr.buttonUp(kWinB, ev(560, 50, kWinB)));
  EXPECT_EQ(taker.drops, 0);
  EXPECT_EQ(platform->ends, 1);

  ASSERT_TRUE(mgr.buttonDown(kWinA, ev(100, 100, kWinA)));
  mgr.dragMotion(ev(550, 50, kWinB));
  ASSERT_EQ(mgr.currentSite(), &taker);
  mgr.removeDropSite(&taker);
  // The site is forgotten at once, so the release over its old place finds nothing to drop on.
  EXPECT_EQ(mgr.currentSite(), nullptr);
  mgr.buttonUp(kWinA, ev(550, 50, kWinB));
  EXPECT_EQ(taker.drops, 0);
  EXPECT_EQ(source.afters, 0);
}

TEST_F(DragManager, MissingReleaseIsRepairedByTheNextPress) {
  ASSERT_TRUE(mgr.buttonDown(kWinA, ev(100, 100, kWinA)));
  mgr.dragMotion(ev(550, 50, kWinB));
  // The release went elsewhere; the next drag press starts afresh.
  ASSERT_TRUE(mgr.buttonDown(kWinA, ev(100, 100, kWinA)));
  // The new press first ends the abandoned drag, without dropping it on the taker it was last
  // over; the final count of one drop shows this.
  EXPECT_EQ(source.endsCalled, 1);
  EXPECT_FALSE(mgr.running());
  mgr.dragMotion(ev(550, 50, kWinB));
  mgr.buttonUp(kWinA, ev(550, 50, kWinB));
  EXPECT_EQ(taker.drops, 1);
}

TEST(DragInstance, RegisteredManagerIsTheProgramsOne) {
  EXPECT_EQ(dndGetManager(), nullptr);
  {
    DndManager unregistered(std::make_unique<FakePlatform>(), false);
    EXPECT_EQ(dndGetManager(), nullptr);
    // Registers by default, and its destructor takes the registration back, so the last check
    // finds none.
    DndManager one(std::make_unique<FakePlatform>());
    EXPECT_EQ(dndGetManager(), &one);
  }
  EXPECT_EQ(dndGetManager(), nullptr);
}

}  // namespace
