/*
 * Checks the text form of a window's place on plain rectangles, with no window involved.
 * placeWindow and placeWindowSize turn texts into a rectangle, and the save functions turn a
 * rectangle into texts. Positions and sizes are both percentages of the screen's side along that
 * axis, with y growing upwards from the bottom. Saving and reading back must give the same pixels,
 * and the last test puts the preferences in the resource file through the same parsing.
 */
#include "widgets/wintog/placement.h"

#include <gtest/gtest.h>

#include "support/param_names.h"

namespace {

// The sides differ, so mixing up the axes shows: 10 means 100 pixels across but 80 pixels up.
const PlaceRect kScreen{0, 0, 1000, 800};
// No expected position below uses 37 or 41, so a window left where it was cannot pass for a moved
// one.
const PlaceRect kWindow{37, 41, 200, 100};

// x and y are compared only when moved is true; the refused cases carry 0, 0 as filler.
struct PlaceCase {
  const char* horizontal;
  const char* vertical;
  bool moved;
  int x, y;
};

class WintogPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(WintogPlace, MovesOrLeavesTheWindow) {
  const PlaceCase& c = GetParam();
  auto r = placeWindow(kWindow, kScreen, c.horizontal, c.vertical);
  ASSERT_EQ(r.has_value(), c.moved);
  if (!c.moved) return;
  EXPECT_EQ(r->x, c.x);
  EXPECT_EQ(r->y, c.y);
  EXPECT_EQ(r->width, kWindow.width);
  EXPECT_EQ(r->height, kWindow.height);
}

// The number is the gap between the named screen edge and the same edge of the window: TOP 10
// gives y = 800 - 100 - 80 = 620. A negative gap pushes the window off the screen, so LEFT -5
// gives x = -50. The number must be finite and the text must end after it, apart from blanks, and
// one refused axis refuses the whole move.
INSTANTIATE_TEST_SUITE_P(
    Texts, WintogPlace,
    ::testing::Values(PlaceCase{"LEFT 10", "BOTTOM 0", true, 100, 0},
                      PlaceCase{"RIGHT 10", "BOTTOM 0", true, 1000 - 200 - 100, 0},  // right edge 100 from the right
                      PlaceCase{"LEFT 0", "TOP 0", true, 0, 800 - 100},              // top edge on the screen's top
                      PlaceCase{"LEFT 0", "TOP 10", true, 0, 800 - 100 - 80},
                      PlaceCase{"CENTER 33", "CENTER", true, 500 - 100, 400 - 50},  // the number is ignored
                      PlaceCase{"\tLEFT\t 2.5 ", "BOTTOM 12.5", true, 25, 100},
                      PlaceCase{"LEFT -5", "BOTTOM 0", true, -50, 0},
                      PlaceCase{"left 10", "TOP 0", false, 0, 0},  // keywords are upper case
                      PlaceCase{"LEFT", "TOP 0", false, 0, 0},     // number missing
                      PlaceCase{"LEFT ten", "TOP 0", false, 0, 0}, PlaceCase{"LEFT 10x", "TOP 0", false, 0, 0},
                      PlaceCase{"LEFT 10", "", false, 0, 0},
                      PlaceCase{"TOP 10", "LEFT 10", false, 0, 0},    // words of the other axis
                      PlaceCase{"LEFT 1e300", "TOP 0", false, 0, 0},  // no overflow
                      PlaceCase{"LEFT nan", "TOP 0", false, 0, 0}),
    sondrx::test::ByField<&PlaceCase::horizontal>{});

// Each dimension is decided alone: "-1" keeps the width of 200 while "50" makes the height 400.
// Empty, unreadable and out-of-range texts also keep the old value. The position stays put, so the
// window grows from its lower left corner.
TEST(WintogPlaceSize, PercentOfScreenOrKeep) {
  EXPECT_EQ(placeWindowSize(kWindow, kScreen, "50", "25"), (PlaceRect{37, 41, 500, 200}));
  EXPECT_EQ(placeWindowSize(kWindow, kScreen, "-1", "50"), (PlaceRect{37, 41, 200, 400}));
  EXPECT_EQ(placeWindowSize(kWindow, kScreen, "", "junk"), kWindow);
  EXPECT_EQ(placeWindowSize(kWindow, kScreen, "33.3", "1e400"), (PlaceRect{37, 41, 333, 100}));
}

// The gaps on the two sides are compared and the smaller is written. At x = 100 the left gap is
// 100 and the right one 1000 - 300 = 700, which gives LEFT 10.
TEST(WintogPlaceSave, NearerEdgeAndItsGap) {
  auto t = placeWindowSave(PlaceRect{100, 0, 200, 100}, kScreen);
  EXPECT_EQ(t.horizontal, "LEFT 10");
  EXPECT_EQ(t.vertical, "BOTTOM 0");
  t = placeWindowSave(PlaceRect{700, 700, 200, 100}, kScreen);
  EXPECT_EQ(t.horizontal, "RIGHT 10");
  EXPECT_EQ(t.vertical, "TOP 0");
  // Exactly centred: the gaps are equal and the text says RIGHT.
  t = placeWindowSave(PlaceRect{400, 350, 200, 100}, kScreen);
  EXPECT_EQ(t.horizontal, "RIGHT 40");
  // The vertical tie goes to BOTTOM instead: 350 of 800 is 43.75.
  EXPECT_EQ(t.vertical, "BOTTOM 43.75");
}

// The texts need enough digits, and reading them must round to the nearest pixel, or some
// positions would come back one pixel off. The third screen has a negative origin and odd sides,
// so gaps have to be measured from the screen's own corner.
TEST(WintogPlaceSave, RoundTripsEveryPosition) {
  const PlaceRect screens[] = {{0, 0, 1000, 800}, {0, 0, 1920, 1080}, {-1280, 37, 1277, 1023}};
  for (const PlaceRect& screen : screens) {
    // The range starts outside the left edge and runs on until the window hangs over the right
    // one, so negative gaps are covered too.
    for (int x = screen.x - 5; x < screen.x + screen.width; x += 7) {
      for (int y = screen.y - 3; y < screen.y + screen.height; y += 11) {
        PlaceRect w{x, y, 211, 97};
        auto t = placeWindowSave(w, screen);
        // The size must match the saved window, since RIGHT and TOP are measured from its far
        // edges.
        auto back = placeWindow(PlaceRect{0, 0, 211, 97}, screen, t.horizontal, t.vertical);
        ASSERT_TRUE(back) << t.horizontal << " / " << t.vertical;
        ASSERT_EQ(*back, w) << t.horizontal << " / " << t.vertical;
      }
    }
    PlaceRect w{screen.x + 3, screen.y + 5, 333, 257};
    auto s = placeWindowSaveSize(w, screen);
    EXPECT_EQ(placeWindowSize(PlaceRect{w.x, w.y, 1, 1}, screen, s.width, s.height), w);
  }
}

// Whole numbers have no decimal point, and very small or large ones take the exponent form known
// from printf's %g.
TEST(WintogPlaceSave, RealFormatting) {
  EXPECT_EQ(placeFormatReal(10), "10");
  EXPECT_EQ(placeFormatReal(12.5), "12.5");
  EXPECT_EQ(placeFormatReal(0), "0");
  EXPECT_EQ(placeFormatReal(1e-9), "1e-09");
  EXPECT_EQ(placeFormatReal(2e9), "2e+09");
}

}  // namespace

#include "kit/resource.h"

namespace {

// Every shipped placement text is well formed, so each window opens where the defaults say.
TEST(WintogPlaceDefaults, ShippedTextsAreWellFormed) {
  kit::ResourceFile res = kit::ResourceFile::open(SONDRX_SOURCE_DIR "/resources/prefs.vr");
  const kit::Dict& d = res.preferences();
  for (const char* w : {"TopLevel", "Postprocessor", "Preferences", "Expressions", "FileReaderConfirm"}) {
    const kit::Value* h = kit::find(d, std::string(w) + "Edge");
    const kit::Value* v = kit::find(d, std::string(w) + "Extent");
    ASSERT_TRUE(h && v && h->isText() && v->isText()) << w;
    EXPECT_TRUE(placeWindow(PlaceRect{0, 0, 100, 100}, kScreen, h->asText(), v->asText())) << w;
    // A window may leave out its size, but a Width has to come with a Height.
    if (const kit::Value* width = kit::find(d, std::string(w) + "Width")) {
      PlaceRect r = placeWindowSize(PlaceRect{0, 0, 1, 1}, kScreen, width->asText(),
                                    kit::find(d, std::string(w) + "Height")->asText());
      // The starting size is 1 by 1, so a text that could not be read would keep 1 and fail here
      // as well.
      EXPECT_GT(r.width, 100) << w;
      EXPECT_GT(r.height, 100) << w;
    }
  }
}

}  // namespace
