// Graphic objects of a plot (device positions, deletion, hit order) and the wave-list cells
// of curves and sweeps (rows, sweep texts, rebuilds), over real data sets.
#include <gtest/gtest.h>

#include "panel/gobject.h"
#include "panel/handle.h"
#include "panel/panelist.h"
#include "panel/ticks.h"
#include "panel/xyplot.h"
#include "panel_fixture.h"

using namespace paneltest;

namespace {

// A box-shaped object: hit inside its square of side 10 around its device position.
struct Box : pnlObject {
  // Naming the list does not add the box to it; a test that wants it listed calls add(), which
  // takes ownership.
  explicit Box(pnlObjectList* l, int* draws = nullptr) : pnlObject(l), draws_(draws) {}
  void draw(kit::Port&) override {
    if (draws_) ++*draws_;
  }
  void drawBoxed(kit::Port&) override {}
  int hitTest(int x, int y) override {
    int dx, dy;
    // devicePos comes first because it fills dx and dy; when it fails, the short circuit keeps the
    // unset values from being read.
    return devicePos(&dx, &dy) && std::abs(x - dx) <= 5 && std::abs(y - dy) <= 5;
  }
  // Borrowed counter, may be null; when set it must outlive the box.
  int* draws_;
};

struct Objects : ::testing::Test {
  std::unique_ptr<pnlPaneList> list = std::make_unique<pnlPaneList>();
  XYPlot* plot = nullptr;
  int repaints = 0;
  void SetUp() override {
    list->setPaneMetrics(pnlFixedMetrics(7, 14));
    list->layout(kit::Rect{0, 0, 600, 400});
    list->addPane();
    plot = list->plotAt(1);
    // Installed after the layout and the new pane, so their repaints are not counted.
    list->setRepaintHandler([this](pnlPane*, int) { ++repaints; });
  }
};

TEST_F(Objects, FractionsOfTheDrawingArea) {
  Box b(&plot->objects());
  b.setPosition(0.5f, 0.25f);
  int x = -1, y = -1;
  ASSERT_TRUE(b.devicePos(&x, &y));
  const kit::Rect& a = plot->drawingArea();
  // The 0.001 keeps a product such as 149.9999 from truncating to the pixel below.
  EXPECT_EQ(x, static_cast<int>(a.width * 0.5 + 0.001));
  EXPECT_EQ(y, static_cast<int>(a.height * 0.25 + 0.001));
  // Far outside (or NaN) stays in int range.
  b.setPosition(1e30f, std::numeric_limits<float>::quiet_NaN());
  ASSERT_TRUE(b.devicePos(&x, &y));
  EXPECT_EQ(x, std::numeric_limits<int>::max());
  EXPECT_EQ(y, 0);
}

TEST_F(Objects, DeletionRedrawsOnlyWhenSomethingWent) {
  pnlObjectList& l = plot->objects();
  l.add(std::make_unique<Box>(&l));
  l.add(std::make_unique<Box>(&l));
  // Adding may have asked for repaints; the count below is for the deletions alone.
  repaints = 0;
  EXPECT_EQ(l.deleteSelected(), 0);
  EXPECT_EQ(repaints, 0);
  l.at(1)->setSelected(true);
  EXPECT_EQ(l.deleteSelected(), 1);
  EXPECT_EQ(repaints, 1);
  EXPECT_EQ(l.count(), 1);
  EXPECT_EQ(l.deleteAll(false), 1);
  // Still the one repaint from deleteSelected: deleteAll(false) removes without asking for
  // another.
  EXPECT_EQ(repaints, 1);
  EXPECT_EQ(l.count(), 0);
}

TEST_F(Objects, HitAnswersTheFirstAdded) {
  pnlObjectList& l = plot->objects();
  auto* first = new Box(&l);
  auto* second = new Box(&l);
  first->setPosition(0.5f, 0.5f);
  // The area is at most 600 wide, so 0.01 of it moves the second box at most 6 pixels right. A
  // press at x + 2 is then within 5 of both, and the order of adding decides.
  second->setPosition(0.51f, 0.5f);
  l.add(std::unique_ptr<pnlObject>(first));
  l.add(std::unique_ptr<pnlObject>(second));
  int x, y;
  ASSERT_TRUE(first->devicePos(&x, &y));
  EXPECT_EQ(l.hit(x + 2, y), first);
  EXPECT_EQ(l.hit(-100, -100), nullptr);
}

TEST_F(Objects, AnObjectOnACurveKeepsItsPlaceWhenTheCurveGoes) {
  Data d;
  GdmDataSet* ds = d.open(transientOf({{"v(a", 1}}, 1, 5));
  list->addCurve(1, d.node(ds, "v(a"), ds->independentNode(), -1);
  ASSERT_EQ(plot->curves().count(), 1);
  pnlObjectList& l = plot->objects();
  auto* b = new Box(&l);
  l.add(std::unique_ptr<pnlObject>(b));
  b->setCurve(plot->curves().at(0), 0);
  b->setPosition(2.0f, 2.0f);
  int x0, y0;
  ASSERT_TRUE(b->devicePos(&x0, &y0));
  // A copy, since closing can resize the live area and the fractions must be taken against the
  // area x0 and y0 were measured in.
  kit::Rect a = plot->drawingArea();
  d.close(ds);
  // It now stands at the same fractions of the area (which the pane may since have resized).
  EXPECT_EQ(b->curve(), nullptr);
  EXPECT_NEAR(b->x(), double(x0) / a.width, 0.01);
  EXPECT_NEAR(b->y(), double(y0) / a.height, 0.01);
}

TEST(WaveListCells, CurveRowsAndSweepRows) {
  Data d;
  GdmDataSet* one = d.open(transientOf({{"v(a", 1}}, 1, 4), 2, 3);
  GdmDataSet* three = d.open(transientOf({{"v(b", 1}}, 3, 4), 0, 1);
  pnlCurve single(d.node(one, "v(a"), one->independentNode(), 0);
  pnlCurveCell row(&single, 0);
  EXPECT_EQ(row.text(), "D2:A3:" + d.node(one, "v(a")->displayName());
  EXPECT_EQ(row.childCount(), 0);
  // A single-sweep curve starts without children; an explicit rebuild gives it its one sweep row.
  row.rebuildChildren();
  EXPECT_EQ(row.childCount(), 1);

  pnlCurve family(d.node(three, "v(b"), three->independentNode(), 1);
  pnlCurveCell fam(&family, 0);
  ASSERT_EQ(fam.childCount(), 3);
  EXPECT_EQ(fam.child(2)->text(), "S2,7.50e-01");  // the parameter is 0.25 * (sweep + 1)
  // nextChild hands out each child once and then null, which ends the loop.
  int handed = 0;
  while (fam.nextChild()) ++handed;
  EXPECT_EQ(handed, 3);
  fam.child(1)->select();
  EXPECT_TRUE(family.isSelected(1));
  fam.child(1)->unselect();
  EXPECT_FALSE(family.isSelected(1));
  fam.removeChild(0);
  EXPECT_EQ(fam.childCount(), 2);
}

TEST(WaveListCells, SweepTextWithoutParameters) {
  Data d;
  GdmDataSet* ds = d.open(transientOf({{"v(a", 1}}, 1, 4));
  pnlCurve c(d.node(ds, "v(a"), ds->independentNode(), 0);
  // No parameter value to append, so the text is the bare sweep index.
  EXPECT_EQ(pnlSweepCell::sweepText(&c, 2), "S2");
}

TEST(PaneHandle, PayloadIsThePaneAndSizeKeepsItsImage) {
  pnlHandle h(nullptr);
  EXPECT_EQ(h.kind(), 9);
  EXPECT_EQ(h.naturalSize(), (kit::Size{0, 0}));  // hidden
  h.show();
  EXPECT_GE(h.naturalSize().width, 4);
  const drag::DragPayload* p = h.payload();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->size(), 1u);
  // any_cast needs the exact stored type, so the null pane travels as a pnlPane*, not as an empty
  // payload.
  EXPECT_EQ(std::any_cast<pnlPane*>(p->front().front()), nullptr);
  h.hide();
}

}  // namespace
