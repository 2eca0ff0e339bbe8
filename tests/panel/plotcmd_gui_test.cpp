// The plot's popup menu and its local commands, the zoom and pan dialogs, the anchor cursor
// with its readouts, and drops of signals, on a real (offscreen) window through the kit's
// synthesised input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "drag/dnd.h"
#include "error/error.h"
#include "expr/builtins.h"
#include "general/pref.h"
#include "kit/app.h"
#include "kit/event.h"
#include "kit/recording_port.h"
#include "kit/resource.h"
#include "kit/testing.h"
#include "kit/window.h"
#include "panel/measure.h"
#include "panel/mode.h"
#include "panel/pane.h"
#include "panel/panelist.h"
#include "panel/panelistview.h"
#include "panel/plotcmd.h"
#include "panel/sweepchsr.h"
#include "panel/xyplot.h"
#include "panel/zoomdlg.h"
#include "panel_fixture.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/journal/journal.h"
#include "qil/qil.h"
#include "support/param_names.h"

using namespace paneltest;

namespace {

// Drives a two-pane plot window through script calls and synthesised mouse and key input, then
// checks the axes, the interaction mode, the dialogs and the drawn pixels. The PlotCommands
// fixture builds the data, list, window and view in that order, and its helpers turn fractions of
// a drawing area into clicks. Refusals are read from the error queue: lastMessage takes one
// message and discards the rest, so a later check sees only what its own step reported, and an
// empty text means nothing was queued.
std::string lastMessage() {
  auto m = errPopMessage();
  errDiscardMessages();
  return m ? m->text : std::string();
}

// Counts the pixels that differ. The loops run over the size of the first image, so both images
// must have the same size, as two snapshots of one item do.
int differing(const kit::Image& a, const kit::Image& b) {
  int n = 0;
  for (int j = 0; j < a.height(); ++j)
    for (int i = 0; i < a.width(); ++i)
      if (!(a.pixel(i, j) == b.pixel(i, j))) ++n;
  return n;
}

// Two panes: pane 1 shows v(a) on the left and i(b) on the right, pane 2 is empty.
struct PlotCommands : ::testing::Test {
  Data data;
  std::unique_ptr<kit::Dialog> window;
  std::unique_ptr<pnlPaneList> list;
  std::unique_ptr<pnlPaneListView> view;
  XYPlot* p = nullptr;
  XYPlot* empty = nullptr;

  void SetUp() override {
    // The application and the resource directory come first, because the preferences and the
    // window built below depend on them.
    kit::test::app();
    kit::ResourceFile::setDirectory(SONDRX_BIN_DIR);
    prefLoadDefaults("prefs.vr");
    QILresetMachine();
    gdmRegisterBuiltins();
    errDiscardMessages();
    // The scripts name the data set through D0, so the variable must be set before the first
    // pnlAddCurve.
    QILsetVarFixnum("D0", 0);
    data.open(transientOf({{"v(a", 1}, {"i(b", 8}}, 1, 101), 0, 0);
    list = std::make_unique<pnlPaneList>();
    window = pnlPaneListView::makeWindow(700, 600);
    view = std::make_unique<pnlPaneListView>(*list, window->root());
    window->open();
    // The script calls are not handed the list or the view. They find the pane list created just
    // above, so it has to exist by now.
    QILevalString("pnlAddPane();");
    QILevalString("pnlAddPane();");
    QILevalString("pnlAddCurve(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));");
    QILevalString("pnlAddCurve(1, node(D0, \"A0\", \"i(b\"), node(D0, \"A0\", \"TIME\"));");
    // Pending events and the flush bring the layout up to date. Without a laid-out drawing area,
    // at() would have no size to take fractions of.
    kit::App::instance().processEvents();
    view->flush();
    p = list->plotAt(1);
    empty = list->plotAt(2);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(empty, nullptr);
    ASSERT_FALSE(p->drawingArea().empty());
    // Anything reported during the setup is dropped, so that a test starts with an empty error
    // queue.
    errDiscardMessages();
  }
  void TearDown() override {
    // The installed answer refers to this fixture's chosen, so it must be removed before the
    // fixture goes away. The view is then released before the list and the window it was built on.
    kit::test::answerPopupMenus(nullptr);
    view.reset();
    list.reset();
    window.reset();
    errDiscardMessages();
  }
  // A point of a plot's drawing area at fractions of its size, in the view's coordinates.
  kit::Point at(XYPlot* q, double fx, double fy) {
    // The drawing area is relative to the plot, so both offsets are added. With an area 400 wide,
    // fx 0.25 lands 100 pixels right of its left edge; fractions of a pixel are cut off.
    const kit::Rect& a = q->drawingArea();
    return kit::Point{q->rect().x + a.x + static_cast<int>(fx * a.width),
                      q->rect().y + a.y + static_cast<int>(fy * a.height)};
  }
  // A right click at the point, the popup answered by choosing the named entry.
  std::string chosen;
  void popupChoose(kit::Point pt, const std::string& entry) {
    chosen.clear();
    // The entry name is captured by copy because the answer stays installed after this method
    // returns. If the menu has no such entry, the answer is null and chosen stays empty, which
    // lets a test tell a missing entry from a command that did nothing.
    kit::test::answerPopupMenus([&, entry](kit::Menu& m, kit::Point) -> kit::MenuEntry* {
      kit::MenuEntry* e = m.findEntry(entry);
      if (e) chosen = e->name();
      return e;
    });
    kit::test::click(*view->item(), pt, 3);
  }
  pnlAxis* x(XYPlot* q) { return q->bottomAxes().overlayAxis(0); }
  pnlAxis* y1(XYPlot* q) { return q->leftAxes().overlayAxis(0); }
  pnlAxis* y2(XYPlot* q) { return q->rightAxes().overlayAxis(0); }
  // Looks the name up in the first data set opened, the one made in SetUp.
  gdmNode* signal(const std::string& name) { return data.node(data.sets.front().get(), name); }
};

// ---------------------------------------------------------------- the popup's commands

struct LocalMode {
  // One row of the table below: a popup entry and the interaction mode the pane list must report
  // after it is chosen.
  const char* command;
  int mode;
};

struct PopupModes : PlotCommands, ::testing::WithParamInterface<LocalMode> {};

TEST_P(PopupModes, MakeThePaneCurrentAndEnterTheLocalMode) {
  // The other pane is made current first, so the check below proves that the command itself
  // switched panes.
  list->setCurrentPane(empty);
  popupChoose(at(p, 0.5, 0.5), GetParam().command);
  EXPECT_EQ(chosen, GetParam().command);
  EXPECT_EQ(list->currentPane(), p);
  EXPECT_EQ(list->interactionMode(), GetParam().mode);
  // Escape must lead from each of these modes back to 0, the idle mode.
  kit::test::key(*view->item(), kit::key::Escape);
  EXPECT_EQ(list->interactionMode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, PopupModes,
                         ::testing::Values(LocalMode{"postZoomInXLcl", 10}, LocalMode{"postZoomOutXLcl", 13},
                                           LocalMode{"postZoomInYLcl", 11}, LocalMode{"postZoomOutYLcl", 14},
                                           LocalMode{"postZoomInBoxLcl", 12}, LocalMode{"postZoomOutBoxLcl", 15},
                                           LocalMode{"postPanXLcl", 16}, LocalMode{"postPanYLcl", 17},
                                           LocalMode{"postPanXYLcl", 18}),
                         [](const ::testing::TestParamInfo<LocalMode>& i) { return std::string(i.param.command); });

TEST_F(PlotCommands, TheTableHoldsTheTwentyCommandsInOrder) {
  const std::vector<std::string> want = {"postZoomFullLcl", "postZoomInXLcl",     "postZoomOutXLcl",   "postZoomInYLcl",
                                         "postZoomOutYLcl", "postZoomInBoxLcl",   "postZoomOutBoxLcl", "postPopZoomLcl",
                                         "postSetZoomLcl",  "postPanYLcl",        "postPanXLcl",       "postPanXYLcl",
                                         "postSetPanLcl",   "postMonotonic",      "snapDataPoint",     "snapAll",
                                         "MeasurePrefs",    "StackedOverlayMode", "SweepFilter",       "GridOnOff"};
  // The order is compared as well as the names, so adding or moving a command means changing this
  // list.
  EXPECT_EQ(pnlPlotCommandNames(), want);
  // Every entry of the menu but the two snapping ones (the measure dialogs issue those).
  kit::Menu& m = p->popupMenu();
  for (const std::string& name : want) {
    if (name == "snapDataPoint" || name == "snapAll") continue;
    kit::MenuEntry* e = m.findEntry(name);
    ASSERT_NE(e, nullptr) << name;
    // The data of an entry is the plot the command will act on.
    EXPECT_EQ(e->data(), p) << name;
  }
  // Entries inside the submenus must carry the plot too, not just those found from the top menu.
  EXPECT_EQ(m.findMenu("postZoomLcl")->findEntry("postPopZoomLcl")->data(), p);
  EXPECT_EQ(m.findMenu("postPanLcl")->findEntry("postPanXYLcl")->data(), p);
}

TEST_F(PlotCommands, ALocalBoxZoomFromThePopupZoomsThatPaneOnly) {
  QILevalString("pnlAddCurve(2, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));");
  // The flush lets pane 2 take in its new curve before its range is read as the reference.
  view->flush();
  double other0 = x(empty)->axisCurMin(), other1 = x(empty)->axisCurMax();
  double x0 = x(p)->axisCurMin(), x1 = x(p)->axisCurMax();
  popupChoose(at(p, 0.5, 0.5), "postZoomInBoxLcl");
  ASSERT_EQ(list->interactionMode(), 12);
  kit::DrawingItem& item = *view->item();
  // The box spans the middle half of the area in both directions. The move is sent with the button
  // held, and the release both applies the zoom and ends the mode.
  kit::test::press(item, at(p, 0.25, 0.25));
  kit::test::move(item, at(p, 0.75, 0.75), true);
  kit::test::release(item, at(p, 0.75, 0.75));
  EXPECT_EQ(list->interactionMode(), 0);
  // Only the direction of the change is checked, since the exact bounds depend on how the corners
  // round to pixels.
  EXPECT_GT(x(p)->axisCurMin(), x0);
  EXPECT_LT(x(p)->axisCurMax(), x1);
  // Pane 2 shows the same time axis, so a zoom that leaked to it would show here.
  EXPECT_EQ(x(empty)->axisCurMin(), other0);
  EXPECT_EQ(x(empty)->axisCurMax(), other1);
  // Pop zoom from the popup brings the view back exactly.
  popupChoose(at(p, 0.5, 0.5), "postPopZoomLcl");
  EXPECT_EQ(x(p)->axisCurMin(), x0);
  EXPECT_EQ(x(p)->axisCurMax(), x1);
}

TEST_F(PlotCommands, APaneWithoutCurvesRefusesEveryCommandThatNeedsThem) {
  // Panning has no text of its own and reports the zoom message, while Zoom Full, Set Zoom, Set
  // Pan and the sweep filter each have theirs.
  const struct {
    const char* command;
    const char* message;
  } cases[] = {
      {"postZoomInXLcl", "There are no curves on which to zoom."},
      {"postPanXYLcl", "There are no curves on which to zoom."},
      {"postZoomFullLcl", "There are no curves on which to Zoom Full."},
      {"postSetZoomLcl", "There are no curves on which to Set Zoom."},
      {"postSetPanLcl", "There are no curves on which to Set Pan."},
      {"SweepFilter", "There are no curves/sweep to filter"},
  };
  for (const auto& c : cases) {
    popupChoose(at(empty, 0.5, 0.5), c.command);
    // Confirms that the entry was found and chosen, so the message comes from the command and not
    // from a missed click.
    EXPECT_EQ(chosen, c.command);
    EXPECT_EQ(lastMessage(), c.message) << c.command;
    EXPECT_EQ(list->interactionMode(), 0) << c.command;
  }
  // A refused Set Zoom or Set Pan must not even create its dialog.
  EXPECT_EQ(empty->zoomDialog(), nullptr);
  EXPECT_EQ(empty->panDialog(), nullptr);
}

TEST_F(PlotCommands, ARightClickOutsideTheDrawingAreaShowsNoMenu) {
  int shown = 0;
  kit::test::answerPopupMenus([&](kit::Menu&, kit::Point) -> kit::MenuEntry* {
    ++shown;
    return nullptr;
  });
  // Two pixels in from the plot's corner is inside the plot but outside its drawing area.
  kit::test::click(*view->item(), kit::Point{p->rect().x + 2, p->rect().y + 2}, 3);
  EXPECT_EQ(shown, 0);
  // The same click inside the area does raise the menu, which shows that the zero above was not
  // caused by a dead handler.
  kit::test::click(*view->item(), at(p, 0.5, 0.5), 3);
  EXPECT_EQ(shown, 1);
}

TEST_F(PlotCommands, TogglesNameWhatTheyDoNextAndComeBackAfterTwo) {
  kit::Menu& m = p->popupMenu();
  // The title names what the next choice will do: "Grid Off" is shown while the grid is on.
  EXPECT_EQ(m.findEntry("GridOnOff")->title(), "Grid Off");
  EXPECT_EQ(m.findEntry("postMonotonic")->title(), "Monotonic Plot ...");
  EXPECT_EQ(m.findEntry("StackedOverlayMode")->title(), "Stacked mode");
  popupChoose(at(p, 0.5, 0.5), "GridOnOff");
  popupChoose(at(p, 0.5, 0.5), "postMonotonic");
  popupChoose(at(p, 0.5, 0.5), "StackedOverlayMode");
  EXPECT_FALSE(p->gridOn());
  EXPECT_TRUE(p->monotonic());
  EXPECT_TRUE(p->stacked());
  EXPECT_EQ(m.findEntry("GridOnOff")->title(), "Grid On");
  EXPECT_EQ(m.findEntry("postMonotonic")->title(), "Continuous Plot ...");
  EXPECT_EQ(m.findEntry("StackedOverlayMode")->title(), "Overlay mode");
  popupChoose(at(p, 0.5, 0.5), "GridOnOff");
  popupChoose(at(p, 0.5, 0.5), "postMonotonic");
  popupChoose(at(p, 0.5, 0.5), "StackedOverlayMode");
  EXPECT_TRUE(p->gridOn());
  EXPECT_FALSE(p->monotonic());
  EXPECT_FALSE(p->stacked());
  EXPECT_EQ(m.findEntry("GridOnOff")->title(), "Grid Off");
  // The sweep filter opens the pane's sweep chooser for it.
  popupChoose(at(p, 0.5, 0.5), "SweepFilter");
  EXPECT_TRUE(p->sweepChooser().open());
  // With curves present the filter opens without the message that an empty pane gets.
  EXPECT_EQ(lastMessage(), "");
  // Snapping comes through the same table.
  EXPECT_EQ(pnlPlotRunCommand("snapAll", p), 1);
  EXPECT_EQ(p->snapMode(), 1);
  EXPECT_EQ(pnlPlotRunCommand("snapDataPoint", p), 1);
  EXPECT_EQ(p->snapMode(), 0);
}

TEST_F(PlotCommands, CommandsWithoutAPaneDoNothing) {
  kit::Context none;
  double x0 = x(p)->axisCurMin();
  // With an empty context a handler finds no pane, yet it must still return 1 and leave the plot
  // alone.
  for (const kit::CommandEntry& e : pnlPlotCommandTable()) {
    kit::Command c{e.name, e.handler, e.stateQuery};
    EXPECT_EQ(e.handler(c, none), 1) << e.name;
  }
  EXPECT_EQ(pnlPlotRunCommand("GridOnOff", nullptr), 1);
  // An unknown name gives -1, which sets it apart from a known command without a pane, which gives
  // 1.
  EXPECT_EQ(pnlPlotRunCommand("noSuchCommand", p), -1);
  // A menu made from the resource but never attached to a plot runs nothing.
  auto menu = kit::Menu::fromSpec(*kit::ResourceFile::open("panel.vr").menu("DrawingAreaMenu"));
  // No plot has been set as this entry's data, so choosing it must leave both the mode and the
  // range as they were.
  menu->findEntry("postZoomInXLcl")->choose();
  EXPECT_EQ(list->interactionMode(), 0);
  EXPECT_EQ(x(p)->axisCurMin(), x0);
  // Through the table with the pane's number in the context, the command acts.
  kit::Context ctx("Pane", 1);
  for (const kit::CommandEntry& e : pnlPlotCommandTable())
    if (std::string(e.name) == "postPanXLcl") e.handler(kit::Command{e.name, e.handler, {}}, ctx);
  EXPECT_EQ(list->interactionMode(), 16);
}

TEST_F(PlotCommands, ZoomFullResetsTheZoomedView) {
  // Moves the view off the full range first, so that the reset has something to undo.
  p->setRanges(20, 40, 10, 30, 0, 0);
  ASSERT_EQ(x(p)->axisCurMin(), 20);
  popupChoose(at(p, 0.5, 0.5), "postZoomFullLcl");
  // The target is the extent of the data, not the range that was shown before the zoom.
  EXPECT_EQ(x(p)->axisCurMin(), x(p)->dataMin());
  EXPECT_EQ(x(p)->axisCurMax(), x(p)->dataMax());
  EXPECT_EQ(y1(p)->axisCurMin(), y1(p)->dataMin());
  EXPECT_EQ(y1(p)->axisCurMax(), y1(p)->dataMax());
}

TEST_F(PlotCommands, StackedZoomFullResetsOnlyTheAxisUnderThePress) {
  p->setStacked(true);
  pnlAxis* s0 = p->leftAxes().stackedAxis(0);
  pnlAxis* s1 = p->leftAxes().stackedAxis(1);
  ASSERT_NE(s1, nullptr);
  // setStackedRange takes the node shown on an axis, so each band's first node is looked up here.
  auto* n0 = dynamic_cast<pnlNode*>(s0->axisNodeAt(0));
  auto* n1 = dynamic_cast<pnlNode*>(s1->axisNodeAt(0));
  // Both bands are narrowed to offsets 1 to 5 above their data minimum, so that a band which was
  // reset can be told from one left alone.
  ASSERT_TRUE(p->setStackedRange(n0, s0->dataMin() + 1, s0->dataMin() + 5, false));
  ASSERT_TRUE(p->setStackedRange(n1, s1->dataMin() + 1, s1->dataMin() + 5, false));
  // Sets by hand the band index that a press would otherwise leave, here the second band.
  p->setStackedAxisIndex(1);
  pnlPlotZoomFull(*p);
  EXPECT_EQ(s1->axisCurMin(), s1->dataMin());
  EXPECT_EQ(s1->axisCurMax(), s1->dataMax());
  EXPECT_EQ(s0->axisCurMin(), s0->dataMin() + 1);
  // Outside every band (index -1): every Y axis.
  p->setStackedAxisIndex(-1);
  pnlPlotZoomFull(*p);
  // Band 1 is already at its full range from the step above, so band 0 is the one that shows the
  // effect.
  EXPECT_EQ(s0->axisCurMin(), s0->dataMin());
}

// ---------------------------------------------------------------- zoom and pan dialogs

struct Suffix {
  // Suffixes are single letters and case matters: "m" turns 5 into 0.005, while "M", "mm" and an
  // empty unit leave it at 5. Mega is written "x".
  const char* unit;
  double expect;
};
struct UnitSuffixes : ::testing::TestWithParam<Suffix> {};

TEST_P(UnitSuffixes, ScaleFive) { EXPECT_DOUBLE_EQ(gconfirmScaleSuffix(GetParam().unit, 5), GetParam().expect); }

INSTANTIATE_TEST_SUITE_P(Table, UnitSuffixes,
                         ::testing::Values(Suffix{"m", 5e-3}, Suffix{"u", 5e-6}, Suffix{"n", 5e-9}, Suffix{"p", 5e-12},
                                           Suffix{"f", 5e-15}, Suffix{"k", 5e3}, Suffix{"x", 5e6}, Suffix{"g", 5e9},
                                           Suffix{"t", 5e12}, Suffix{"M", 5}, Suffix{"", 5}, Suffix{"mm", 5}),
                         [](const ::testing::TestParamInfo<Suffix>& i) {
                           // Test names cannot be empty, so no unit becomes "none". "M" becomes
                           // "upper_M", so that it differs from "m" by more than case.
                           std::string u = i.param.unit;
                           if (u.empty()) return std::string("none");
                           return u[0] >= 'A' && u[0] <= 'Z' ? "upper_" + u : u;
                         });

// Gives null if the dialog has no item of that name or it is not a text entry. Most callers use
// the result directly, so the name must exist.
kit::TextItem* entry(GConfirmDialog& d, const char* name) {
  return dynamic_cast<kit::TextItem*>(kit::findItemByName(&d.dialog(), name));
}
kit::ChoiceItem* chooser(GConfirmDialog& d, const char* name) {
  return dynamic_cast<kit::ChoiceItem*>(kit::findItemByName(&d.dialog(), name));
}
// Selects by the visible text. If no choice matches, the selection stays as it was.
void choose(kit::ChoiceItem* c, const std::string& text) {
  auto t = c->choices();
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i] == text) c->setSelected(static_cast<int>(i));
}
// The assertion leaves only this helper, not the test that called it, so a missing button is
// reported and the test runs on.
void press(GConfirmDialog& d, const char* button) {
  auto* b = dynamic_cast<kit::Button*>(kit::findItemByName(&d.dialog(), button));
  ASSERT_NE(b, nullptr);
  b->press();
}

TEST_F(PlotCommands, SetZoomShowsTheRangesAndApplyTakesTypedValuesWithUnits) {
  popupChoose(at(p, 0.5, 0.5), "postSetZoomLcl");
  pnlZoomDialog* d = p->zoomDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->dialog().isOpen());
  EXPECT_EQ(d->dialog().title(), p->title().text());
  // The entries hold what is shown, exactly (reading them back gives the same range).
  EXPECT_EQ(std::stod(entry(*d, "ZmXMin")->text()), x(p)->axisCurMin());
  EXPECT_EQ(std::stod(entry(*d, "ZmXMax")->text()), x(p)->axisCurMax());
  EXPECT_TRUE(kit::findItemByName(&d->dialog(), "ZmY2Min")->shown());  // a current on the right
  entry(*d, "ZmXMin")->setText("10");
  entry(*d, "ZmXMax")->setText("50");
  choose(chooser(*d, "xUnitMax"), "m");  // 0.05: clamped into the data widened by its span
  // With the unit "m" still chosen, 50000 is read as 50, the upper bound checked below.
  entry(*d, "ZmXMax")->setText("50000");
  press(*d, "Apply");
  // Apply keeps the dialog open for further changes; OK applies and closes it.
  EXPECT_TRUE(d->dialog().isOpen());
  EXPECT_EQ(x(p)->axisCurMin(), 10);
  EXPECT_EQ(x(p)->axisCurMax(), 50);
  entry(*d, "ZmY1Min")->setText("0.1");
  entry(*d, "ZmY1Max")->setText("0.2");
  // Each bound has its own unit: 0.1 and 0.2 with "k" become 100 and 200.
  choose(chooser(*d, "y1UnitMin"), "k");
  choose(chooser(*d, "y1UnitMax"), "k");
  press(*d, "OK");
  EXPECT_FALSE(d->dialog().isOpen());
  EXPECT_EQ(y1(p)->axisCurMin(), 100);
  EXPECT_EQ(y1(p)->axisCurMax(), 200);
  // The ranges set stay when a later step is popped.
  p->popZoom();
  EXPECT_EQ(x(p)->axisCurMin(), 10);
}

TEST_F(PlotCommands, SetZoomRefusesATextThatIsNotANumberAndChangesNothing) {
  p->openSetZoom();
  pnlZoomDialog* d = p->zoomDialog();
  double x0 = x(p)->axisCurMin(), x1 = x(p)->axisCurMax();
  // Covers an empty text, plain letters, an unfinished exponent, a number with trailing text, and
  // "nan", which number parsers often accept but which is no use as a bound.
  for (const char* bad : {"", "abc", "1e", "5 m", "nan"}) {
    // A valid new X minimum goes in beside the bad Y1 text. It must not be applied, so all the
    // entries have to be checked before the first axis moves.
    entry(*d, "ZmXMin")->setText("20");
    entry(*d, "ZmY1Max")->setText(bad);
    press(*d, "OK");
    EXPECT_EQ(lastMessage(), "\"" + std::string(bad == std::string("5 m") ? "5 m" : bad) +
                                 "\" is not a number.  Panel display unchanged.")
        << bad;
    // After a refusal even OK leaves the dialog open, so the text can be corrected.
    EXPECT_TRUE(d->dialog().isOpen()) << bad;
    EXPECT_EQ(x(p)->axisCurMin(), x0) << bad;
    EXPECT_EQ(x(p)->axisCurMax(), x1) << bad;
  }
  // Equal bounds change nothing and say so.
  entry(*d, "ZmXMin")->setText("5");
  entry(*d, "ZmXMax")->setText("5");
  // Every row gets equal bounds, so there is no axis left that could change and hide the message.
  for (const char* n : {"ZmY1Min", "ZmY1Max", "ZmY2Min", "ZmY2Max"}) entry(*d, n)->setText("1");
  press(*d, "Apply");
  EXPECT_EQ(lastMessage(), "Panel display unchanged. (Possibly because of out of range coordinates)");
  press(*d, "Cancel");
  EXPECT_FALSE(d->dialog().isOpen());
}

TEST_F(PlotCommands, SetZoomHidesTheRowOfAMissingAxisAndFollowsThePaneTitle) {
  QILevalString("pnlAddCurve(2, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));");
  empty->openSetZoom();
  pnlZoomDialog* d = empty->zoomDialog();
  // Pane 2 has only the voltage, so there is no right axis and the whole Y2 row must be hidden:
  // label, entries and unit choosers.
  for (const char* n : {"ZmY2Label", "ZmY2Min", "ZmY2Max", "y2UnitMin", "y2UnitMax"})
    EXPECT_FALSE(kit::findItemByName(&d->dialog(), n)->shown()) << n;
  EXPECT_FALSE(chooser(*d, "y2UnitMin")->enabled());
  EXPECT_TRUE(kit::findItemByName(&d->dialog(), "ZmY1Min")->shown());
  EXPECT_FALSE(d->y2Label().has_value());
  // The dialog is already open here, so its title must follow the pane rather than be copied once.
  QILevalString("pnlSetTitle(2, \"Output stage\");");
  EXPECT_EQ(d->dialog().title(), "Output stage");
  // A hidden row takes no part: its entries may hold anything.
  entry(*d, "ZmY2Min")->setText("junk");
  entry(*d, "ZmXMin")->setText("10");
  entry(*d, "ZmXMax")->setText("20");
  press(*d, "OK");
  EXPECT_EQ(x(empty)->axisCurMin(), 10);
  EXPECT_EQ(lastMessage(), "");
}

TEST_F(PlotCommands, SetPanMovesByTheTypedAmounts) {
  // Starts from a known X range of 10 to 20, so the panned bounds can be checked as exact numbers.
  p->setRanges(10, 20, 0, 0, 0, 0);
  popupChoose(at(p, 0.5, 0.5), "postSetPanLcl");
  SetPanDialog* d = p->panDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->dialog().isOpen());
  double ya = y1(p)->axisCurMin();
  entry(*d, "PanX")->setText("-5");
  entry(*d, "PanY1")->setText("2");
  entry(*d, "PanY2")->setText("0");
  press(*d, "Apply");
  // The amount is subtracted from both bounds: 10 - (-5) gives 15 and 20 - (-5) gives 25. Y1
  // likewise drops by the 2 typed.
  EXPECT_EQ(x(p)->axisCurMin(), 15);
  EXPECT_EQ(x(p)->axisCurMax(), 25);
  EXPECT_EQ(y1(p)->axisCurMin(), ya - 2);
  entry(*d, "PanX")->setText("x");
  press(*d, "OK");
  EXPECT_EQ(lastMessage(), "\"x\" is not a number.  Panel display unchanged.");
  // The bad X text stops the pan, so the range stays where the Apply put it.
  EXPECT_EQ(x(p)->axisCurMin(), 15);
}

TEST_F(PlotCommands, SetZoomOfTheSelectedPanesUsesTheQuantitiesTheyShare) {
  // Selection is cleared first to reach the "no selected panels" refusal. Next only the empty pane
  // 2 is selected, which gives the other message.
  list->unselectAllPanes();
  list->setZoomSelected();
  EXPECT_EQ(lastMessage(), "No selected panels.");
  QILevalString("pnlUnselectPane(1, 0);");
  QILevalString("pnlSelectPane(2);");
  list->setZoomSelected();
  EXPECT_EQ(lastMessage(), "Panels are empty or have incompatible axes.");
  // Pane 2 gets the voltage only: X and Y1 are shared, Y2 only pane 1 has.
  QILevalString("pnlAddCurve(2, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));");
  // Now both panes are selected and share time and voltage, so the dialog can open.
  QILevalString("pnlSelectPane(1);");
  list->setZoomSelected();
  pnlZoomDialog* d = list->zoomDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->dialog().title(), "Zoom selected panels");
  EXPECT_TRUE(d->xLabel().has_value());
  EXPECT_TRUE(d->y1Label().has_value());
  EXPECT_TRUE(kit::findItemByName(&d->dialog(), "ZmY2Min")->shown());  // pane 1 has one, pane 2 none
  entry(*d, "ZmXMin")->setText("30");
  entry(*d, "ZmXMax")->setText("60");
  press(*d, "OK");
  // A single OK sets the same X range on both selected panes.
  EXPECT_EQ(x(p)->axisCurMin(), 30);
  EXPECT_EQ(x(empty)->axisCurMin(), 30);
  EXPECT_EQ(x(empty)->axisCurMax(), 60);
}

// ---------------------------------------------------------------- anchor cursor

TEST_F(PlotCommands, TheCrossHairIsDrawnExclusiveOrAndVanishesWhenDrawnAgain) {
  pnlModeMachine& m = list->modes();
  kit::DrawingItem& item = *view->item();
  // The picture without a cross-hair, to which the drawing must return exactly once it is erased.
  kit::Image before = item.image();
  m.startAnchorCursor();
  ASSERT_EQ(m.mode(), 28);
  ASSERT_TRUE(m.timerRunning());
  // Two points at the same height, so only the horizontal position of the cross-hair changes.
  kit::Point a = at(p, 0.3, 0.5), b = at(p, 0.7, 0.5);
  // tick is handed the pointer position directly, so the test does not wait for the timer.
  m.tick(a.x, a.y);
  EXPECT_EQ(m.cursorKind(), p->anchorKind());
  kit::Image one = item.image();
  EXPECT_GT(differing(before, one), 50);  // the line and its readouts, in the image
  m.tick(a.x, a.y);                       // the pointer did not move: nothing drawn
  EXPECT_EQ(differing(one, item.image()), 0);
  // Drawing at the new place must also remove the old line and readouts, or the final comparison
  // with the first image would fail.
  m.tick(b.x, b.y);
  EXPECT_GT(differing(one, item.image()), 50);
  m.setCursorSweep(-1, 0, -1, 0);  // erased where it was: the image is as before
  EXPECT_EQ(differing(before, item.image()), 0);
  // Escape leaves the mode and stops the timer.
  kit::test::key(item, kit::key::Escape);
  EXPECT_EQ(m.mode(), 0);
  EXPECT_FALSE(m.timerRunning());
}

TEST_F(PlotCommands, APressAndAReleasePlaceBothAnchorsAndAFirstButtonPressNearOneGrabsIt) {
  pnlModeMachine& m = list->modes();
  kit::DrawingItem& item = *view->item();
  // The modes run 28 while the first anchor follows the pointer, 29 from the press while the
  // second does, and 0 after the release.
  m.startAnchorCursor();
  kit::Point a = at(p, 0.25, 0.5), b = at(p, 0.75, 0.5);
  m.tick(a.x, a.y);
  kit::test::press(item, a);
  EXPECT_EQ(m.mode(), 29);
  m.tick(b.x, b.y);
  kit::test::release(item, b);
  EXPECT_EQ(m.mode(), 0);
  EXPECT_FALSE(m.timerRunning());
  EXPECT_EQ(m.anchorAKind(), p->anchorKind());
  EXPECT_EQ(m.anchorBKind(), p->anchorKind());
  // Turns a fraction of the drawing area into a value on a linear axis: on a range of 0 to 100,
  // 0.25 gives 25.
  auto value = [&](double f) { return x(p)->axisCurMin() + f * (x(p)->axisCurMax() - x(p)->axisCurMin()); };
  // The width of one pixel in data units. It is the tolerance below because at() cuts positions to
  // whole pixels.
  double px = (x(p)->axisCurMax() - x(p)->axisCurMin()) / p->drawingArea().width;
  EXPECT_NEAR(m.anchorAValue(), value(0.25), px);
  EXPECT_NEAR(m.anchorBValue(), value(0.75), px);
  // Once both anchors are placed there is no moving cursor left, which a kind of -1 says.
  EXPECT_EQ(m.cursorKind(), -1);
  // The grab window: half a pixel before to four and a half after the line.
  const kit::Rect& da = p->drawingArea();
  // The reverse of value(): from a data value back to a horizontal position in the view, with the
  // fraction kept.
  auto lineX = [&](double v) {
    double fx = (v - x(p)->axisCurMin()) / (x(p)->axisCurMax() - x(p)->axisCurMin());
    return p->rect().x + da.x + fx * da.width;
  };
  // Rounding down puts ax less than one pixel left of the line. So ax + 6 is more than 5 pixels
  // past it, outside the window, and ax + 2 is between 1 and 2 past it, inside.
  int ax = static_cast<int>(std::floor(lineX(m.anchorAValue())));
  EXPECT_FALSE(m.nearAnchorA(ax + 6, a.y));
  EXPECT_TRUE(m.nearAnchorA(ax + 2, a.y));
  // The second button never grabs; the first does, and the release puts the anchor down.
  kit::test::press(item, kit::Point{ax + 2, a.y}, 2);
  EXPECT_EQ(m.mode(), 0);
  kit::test::release(item, kit::Point{ax + 2, a.y}, 2);
  kit::test::press(item, kit::Point{ax + 2, a.y}, 1);
  // Mode 30 drags anchor A; the timer must run again so that the anchor follows the pointer.
  EXPECT_EQ(m.mode(), 30);
  EXPECT_TRUE(m.timerRunning());
  kit::Point c = at(p, 0.5, 0.5);
  // The tick carries the anchor to the middle and the release leaves it there, so the value is
  // checked against 0.5.
  m.tick(c.x, c.y);
  kit::test::release(item, c);
  EXPECT_EQ(m.mode(), 0);
  EXPECT_NEAR(m.anchorAValue(), value(0.5), px);
  // Removing the anchors repaints the panes without them.
  m.removeAnchors();
  EXPECT_EQ(m.anchorAKind(), -1);
  EXPECT_EQ(m.anchorBKind(), -1);
}

TEST_F(PlotCommands, ReadoutsGiveXAndTheYOfEveryCurveAtItWithDifferences) {
  gdmNode* va = signal("v(a");
  gdmNode* ib = signal("i(b");
  ASSERT_TRUE(va && ib);
  // Interpolates between neighbouring samples, taking the x value as the sample index: 40.5 gives
  // the mean of samples 40 and 41. This works only while the samples lie at x = 0, 1, 2 and so on.
  auto valueAt = [](gdmNode* n, double x) {
    gdmValues v = n->values(0);
    int i = static_cast<int>(x);
    return v[i] + (v[i + 1] - v[i]) * (x - i);
  };
  kit::RecordingPort rec;
  // A measurement precision of 3 gives readouts of 4 digits, which is the 4 passed to each format
  // below.
  p->measure().setPrecision("3");
  // The reading is at 40.5 and the reference at 20.25, so the time difference shown is 20.25.
  p->drawReadout(rec, p->anchorKind(), 40.5, p->anchorKind(), 20.25, 0, false);
  std::string t = rec.text();
  char want[128];
  std::snprintf(want, sizeof want, "Time=%0.*g,delta=%0.*g", 4, 40.5, 4, 40.5 - 20.25);
  EXPECT_NE(t.find(want), std::string::npos) << t;
  // Both curves must appear, each with its value at the reading and the difference from its value
  // at the reference.
  for (gdmNode* n : {va, ib}) {
    std::snprintf(want, sizeof want, "\"%0.*g,delta=%0.*g\"", 4, valueAt(n, 40.5), 4,
                  valueAt(n, 40.5) - valueAt(n, 20.25));
    EXPECT_NE(t.find(want), std::string::npos) << want << "\n" << t;
  }
  // Another kind, or a value outside the view, draws nothing.
  rec.clear();
  // A second kind of -1 means there is no reference anchor, so only the first kind and value
  // decide whether something is drawn.
  p->drawReadout(rec, p->anchorKind() + 1, 40.5, -1, 0, 0, false);
  p->drawReadout(rec, p->anchorKind(), 1e6, -1, 0, 0, false);
  EXPECT_EQ(rec.calls().size(), 0u);
  // The digits are the measurement precision's plus one; texts other than one or two
  // digits fall back to the default "2".
  for (const char* bad : {"", "123", "a", "-1", "%n"}) {
    // Sets 5 before each bad text. If the bad text were merely ignored, the digits would be 6; the
    // fallback to "2" gives 3.
    p->measure().setPrecision("5");
    p->measure().setPrecision(bad);
    EXPECT_EQ(p->readoutDigits(), 3) << bad;
  }
  p->measure().setPrecision("12");
  EXPECT_EQ(p->readoutDigits(), 13);
}

// ---------------------------------------------------------------- drops

struct FakeDrag : drag::DragItem {
  // A drag source that only carries rows: it has no images and always agrees to start. payload()
  // hands out a pointer to rows_, so the item must outlive the drop.
  FakeDrag(int kind, drag::DragPayload rows) : DragItem(kind, nullptr), rows_(std::move(rows)) {}
  kit::Rect bounds() const override { return {}; }
  const kit::Image* dragImage(unsigned) const override { return nullptr; }
  const kit::Image* acceptImage(unsigned) const override { return nullptr; }
  const kit::Image* rejectImage(unsigned) const override { return nullptr; }
  bool beginDrag() override { return true; }
  void endDrag() override {}
  void afterDrop() override {}
  const drag::DragPayload* payload() override { return &rows_; }
  drag::DragPayload rows_;
};

TEST_F(PlotCommands, DroppedSignalsAreJournalledAsCurvesOfThatPane) {
  gdmNode* va = signal("v(a");
  gdmNode* ib = signal("i(b");
  gdmNode* time = va->independentNode();
  // The process number keeps test runs going on at the same time from writing to the same journal.
  std::string rec = ::testing::TempDir() + "plotcmd_drop_" + std::to_string(::getpid()) + ".qil";
  ASSERT_TRUE(QILrecordingStart(rec));
  // Kind 7: dependent and independent; an empty second column takes the signal's own x; a
  // row without a dependent node is skipped.
  FakeDrag names(drag::kDragSignals, {{drag::DragCell(va), drag::DragCell(time)},
                                      {drag::DragCell(ib), drag::DragCell()},
                                      {drag::DragCell(), drag::DragCell(time)},
                                      {}});
  // The result counts the curves added, not the rows: two of the four rows have no dependent node.
  EXPECT_EQ(pnlPlotDrop(*empty, names), 2);
  EXPECT_EQ(empty->curves().count(), 2);
  // The recording is closed before the file is read, so the journal is complete.
  ASSERT_TRUE(QILrecordingFinish());
  std::ifstream in(rec);
  std::vector<std::string> journal;
  for (std::string line; std::getline(in, line);) journal.push_back(line);
  std::remove(rec.c_str());
  // One line for each curve added; the skipped rows must leave no trace in the journal.
  ASSERT_EQ(journal.size(), 2u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // 2 is the number of the pane that took the drop.
  EXPECT_EQ(journal[0].rfind("pnlAddCurve(2, ", 0), 0u) << journal[0];
  // Kind 14 (wave-list rows): sweep rows are skipped.
  QILevalString("pnlClearPane(2);");
  FakeDrag rows(drag::kDragCurves, {{drag::DragCell(va), drag::DragCell(-1)}, {drag::DragCell(ib), drag::DragCell(0)}});
  // The row with -1 in its second column is a sweep row and is skipped; the row with 0 is a curve
  // and is added.
  EXPECT_EQ(pnlPlotDrop(*empty, rows), 1);
  EXPECT_EQ(empty->curves().count(), 1);
  // Kind 8 (expression-builder entries): the node in the second column.
  FakeDrag entries(drag::kDragExprEntry, {{drag::DragCell(std::string("v(a")), drag::DragCell(ib)}});
  EXPECT_EQ(pnlPlotDrop(*empty, entries), 1);
  // This drop adds to the curve left by the previous one, as the pane was not cleared in between.
  EXPECT_EQ(empty->curves().count(), 2);
  // Any other kind is not taken.
  FakeDrag pane(drag::kDragPane, {{drag::DragCell(static_cast<pnlPane*>(p))}});
  EXPECT_FALSE(pnlPlotAcceptsDrag(drag::kDragPane));
  // The drop itself also refuses a pane, so a caller that skipped the acceptance check still adds
  // nothing.
  EXPECT_EQ(pnlPlotDrop(*empty, pane), 0);
}

// ---------------------------------------------------------------- pictures for review

// A pane with its popup menu open over the drawing area, and one with both anchors, their
// readouts and the moving cross-hair (review-popup.png, review-anchors.png).
TEST_F(PlotCommands, ReviewPicturesOfThePopupAndTheAnchors) {
  kit::Point at1 = at(p, 0.55, 0.6);
  kit::Menu& m = p->popupMenu();
  // The menu is rendered on its own and copied into the window's picture below, pixel by pixel.
  kit::Image menu = kit::test::renderMenu(m);
  ASSERT_GT(menu.width(), 50);
  ASSERT_GT(menu.height(), 100);
  kit::Image shot = window->render();
  // The menu's top-left corner at the click, as it pops up (the window's rows count up).
  kit::Point w = view->item()->toWindow(at1);
  for (int j = 0; j < menu.height(); ++j)
    for (int i = 0; i < menu.width(); ++i) {
      // Rows count upwards, so the menu ends just below the click: with w.y at 300 and a height of
      // 120 it fills rows 180 to 299.
      int x = w.x + i, y = w.y - menu.height() + j;
      // Drops whatever falls past the right, lower or upper edge, and skips transparent pixels so
      // that the window shows through them. The left edge needs no test because the copy starts at
      // the click and runs right.
      if (x < shot.width() && y >= 0 && y < shot.height() && menu.pixel(i, j).a > 0)
        shot.setPixel(x, y, menu.pixel(i, j));
    }
  EXPECT_TRUE(shot.savePng("review-popup.png"));

  pnlModeMachine& mm = list->modes();
  mm.startAnchorCursor();
  kit::Point a = at(p, 0.2, 0.5), b = at(p, 0.6, 0.5), c = at(p, 0.8, 0.5);
  mm.tick(a.x, a.y);
  kit::test::press(*view->item(), a);
  mm.tick(b.x, b.y);
  kit::test::release(*view->item(), b);
  view->flush();
  // Anchor B must have been placed, or there is nothing to grab below.
  ASSERT_GE(mm.anchorBKind(), 0);
  // Anchor B grabbed and dragged: the moving cross-hair reads against anchor A.
  int bx = -1;
  // Looks up to three pixels either side of the drop point for a column that grabs B but not A,
  // since rounding may put the line slightly off the pointer. bx stays -1 if none is found.
  for (int dx = -3; dx <= 3 && bx < 0; ++dx)
    if (mm.nearAnchorB(b.x + dx, b.y) && !mm.nearAnchorA(b.x + dx, b.y)) bx = b.x + dx;
  ASSERT_GE(bx, 0);
  kit::test::press(*view->item(), kit::Point{bx, b.y});
  // Mode 31 is the drag of anchor B, as 30 is that of anchor A.
  ASSERT_EQ(mm.mode(), 31);
  mm.tick(c.x, c.y);
  // The picture is taken before the release, while the moving cross-hair is still on the screen.
  EXPECT_TRUE(kit::test::renderToPng(*window, "review-anchors.png"));
  kit::test::release(*view->item(), c);
  EXPECT_EQ(mm.mode(), 0);
}

}  // namespace
