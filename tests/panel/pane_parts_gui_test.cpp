// What stands around a pane's curves, driven on screen by synthesised input: the title edited
// in place and dragged as the pane, the short legend's rows (select, expand a sweep family,
// drag the selection), the label dialog and placement, the sweep chooser's dialog, and the
// legend and title on paper.
#include <gtest/gtest.h>

#include <any>

#include "broadcast_log.h"
#include "design/design.h"
#include "drag/dndkit.h"
#include "error/error.h"
#include "expr/builtins.h"
#include "gdm/node.h"
#include "general/pref.h"
#include "kit/app.h"
#include "kit/event.h"
#include "kit/prefs.h"
#include "kit/resource.h"
#include "kit/testing.h"
#include "kit/window.h"
#include "panel/curve.h"
#include "panel/label.h"
#include "panel/legend.h"
#include "panel/panelist.h"
#include "panel/panelistview.h"
#include "panel/printpass.h"
#include "panel/printsetup.h"
#include "panel/sweepchsr.h"
#include "panel/sweepvis.h"
#include "panel/wavelist.h"
#include "panel/xyplot.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/journal/journal.h"
#include "qil/qil.h"

namespace {

const std::string kDemo = std::string(SONDRX_SOURCE_DIR) + "/examples/demo/amp.sp";

kit::Point mid(const kit::Rect& r) { return kit::Point{r.x + r.width / 2, r.y + r.height / 2}; }

// A drop site over a whole window that keeps what was dropped on it.
struct CatchSite : drag::DropSite {
  explicit CatchSite(kit::Window& w) : DropSite(&w), window(w) {}
  kit::Rect bounds() const override { return window.rect(); }
  bool accepts(drag::DragItem&, const drag::DndEvent&) override { return true; }
  bool drop(drag::DragItem& item, const drag::DndEvent&) override {
    kind = item.kind();
    // Copied, so a test can read it once the drag is over. An item without a payload leaves the
    // previous copy in place.
    if (const drag::DragPayload* p = item.payload()) payload = *p;
    ++drops;
    return true;
  }
  kit::Window& window;
  int kind = 0, drops = 0;
  drag::DragPayload payload;
};

// Runs the real list, view and window against the demo design. The script variables p (the pane)
// and tx (the time node) set here stay defined in the interpreter, and the tests below use them in
// their own eval calls. Curve 0 is v(out and curve 1 is v(in, the order in which they are added.
struct PaneParts : ::testing::Test {
  std::unique_ptr<kit::Dialog> window;
  std::unique_ptr<pnlPaneList> list;
  std::unique_ptr<pnlPaneListView> view;
  XYPlot* plot = nullptr;

  void SetUp() override {
    kit::test::app();
    kit::ResourceFile::setDirectory(SONDRX_BIN_DIR);
    prefLoadDefaults("prefs.vr");
    // The reset comes before the built-ins are registered, so every test starts from a fresh
    // interpreter that knows them.
    QILresetMachine();
    gdmRegisterBuiltins();
    designRegisterBuiltins();
    exprDefineBuiltins();
    list = std::make_unique<pnlPaneList>();
    window = pnlPaneListView::makeWindow(800, 400);
    view = std::make_unique<pnlPaneListView>(*list, window->root());
    window->open();
    kit::App::instance().processEvents();
    eval("designOpen(\"" + kDemo + "\");");
    eval("p = pnlAddPane(); tx = node(D0, \"A0\", \"TIME\");");
    eval("pnlAddCurve(p, node(D0, \"A0\", \"v(out\"), tx); pnlAddCurve(p, node(D0, \"A0\", \"v(in\"), tx);");
    plot = list->plotAt(1);
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->curves().count(), 2);
    settle();
  }
  void TearDown() override {
    // The view refers to the list and to the root of the window, so it goes first, then the list,
    // then the window. The label timer stops before any of them.
    pnlLabelStopTimer();
    view.reset();
    list.reset();
    window.reset();
    designMgrCloseAll();
    // Drained so that messages from one test do not turn up in the next.
    while (errPopMessage()) {
    }
  }
  static QILobject* eval(const std::string& t) { return QILevalString(t); }
  void settle() {
    // Events can leave the view with work to do, so flush comes after them.
    kit::App::instance().processEvents();
    view->flush();
  }
  // A point of the plot (its own coordinates) in the view item's coordinates.
  kit::Point at(kit::Point p) const { return kit::Point{p.x + plot->rect().x, p.y + plot->rect().y}; }
  kit::Point titleCentre() const {
    const kit::Rect& t = plot->title().rect();
    return at(kit::Point{t.x + t.width / 2, t.y + t.height / 2});
  }
  kit::Point waveRow(int row) const {
    const kit::Rect r = plot->waveListRect();
    return at(kit::Point{r.x + 20, r.top() - plot->waveLineHeight() * row - plot->waveLineHeight() / 2});
  }
  kit::Item& item() { return *view->item(); }
};

// ---- the title ----

TEST_F(PaneParts, TitleEditsInPlaceAndCommitsThroughTheJournal) {
  const std::string before = plot->title().text();
  sondrx::test::BroadcastLog log;
  log.subscribeTo(plot, pnlTitleChanged);
  kit::test::press(item(), titleCentre(), 1, 0, 1);
  kit::test::release(item(), titleCentre());
  EXPECT_FALSE(plot->title().editing()) << "a single press selects the pane";
  kit::test::doubleClick(item(), titleCentre());
  ASSERT_TRUE(plot->title().editing());
  EXPECT_EQ(plot->title().editText(), before);
  // Cleared after the double click, so the count checked below is the commit's alone.
  QILcommand().clearDisplayChanged();
  // Any characters, a format directive and quotes among them, go in as typed.
  kit::test::key(item(), kit::key::End);
  // The text ends in two characters, a backslash and an n, not a newline. Backspace takes the n,
  // which leaves a lone backslash as the last character to come through the commit unchanged.
  kit::test::type(item(), " 100% \"q\" %s\\n");
  kit::test::key(item(), kit::key::Backspace);
  kit::test::key(item(), kit::key::Return);
  EXPECT_FALSE(plot->title().editing());
  const std::string want = before + " 100% \"q\" %s\\";
  EXPECT_EQ(plot->title().text(), want);
  EXPECT_EQ(QILcommand().displayChanged(), 1) << "a journalled user action";
  // Row 0 stands for the placeholder, so pane 1 is row 1.
  EXPECT_EQ(list->rows()[1].title, want);
  EXPECT_EQ(log.count(pnlTitleChanged), 1);
}

TEST_F(PaneParts, TitleEscapeOrHidingKeepsTheOldText) {
  const std::string before = plot->title().text();
  kit::test::doubleClick(item(), titleCentre());
  ASSERT_TRUE(plot->title().editing());
  kit::test::type(item(), "zzz");
  kit::test::key(item(), kit::key::Escape);
  EXPECT_FALSE(plot->title().editing());
  EXPECT_EQ(plot->title().text(), before);
  // A press elsewhere in the pane commits, as a text field losing the focus would.
  kit::test::doubleClick(item(), titleCentre());
  kit::test::key(item(), kit::key::Home);
  kit::test::type(item(), "\xC3\xA9");  // one two-byte character
  // Left and Delete have to treat the two bytes as one character. If either worked by bytes, half
  // of it would remain and the committed text would differ from before.
  kit::test::key(item(), kit::key::Left);
  kit::test::key(item(), kit::key::Delete);
  kit::Rect a = plot->drawingArea();
  kit::test::click(item(), at(kit::Point{a.x + a.width / 2, a.y + a.height / 2}));
  EXPECT_FALSE(plot->title().editing());
  EXPECT_EQ(plot->title().text(), before);
}

TEST_F(PaneParts, TitleAndWaveListDragThroughTheManager) {
  auto manager = drag::dndCreateManager();
  CatchSite site(*window);
  manager->addDropSite(&site);
  // The parts register once laid out on screen with a manager there.
  list->relayout();
  settle();
  eval("pnlSetTitle(p, \"A title well over nineteen characters\");");
  const kit::Point t = titleCentre();
  kit::test::press(item(), t, 2);
  // The press itself makes the title the current item, before the pointer moves.
  EXPECT_EQ(manager->currentItem(), static_cast<drag::DragItem*>(&plot->title()));
  kit::test::move(item(), kit::Point{t.x + 40, t.y - 40}, true);
  kit::test::release(item(), kit::Point{t.x + 40, t.y - 40}, 2);
  ASSERT_EQ(site.drops, 1);
  EXPECT_EQ(site.kind, drag::kDragPane);
  ASSERT_FALSE(site.payload.empty());
  EXPECT_EQ(std::any_cast<pnlPane*>(site.payload[0][0]), plot);
  // The drag image takes the first 19 characters of the title.
  EXPECT_EQ(plot->title().dragImageText(), "A title well over n");

  // Wave-list rows: nothing to drag until a row is selected.
  const kit::Point r0 = waveRow(0);
  kit::test::press(item(), r0, 2);
  kit::test::release(item(), r0, 2);
  // Still the title's drop: with no row selected the press started no drag.
  EXPECT_EQ(site.drops, 1);
  kit::test::click(item(), waveRow(0));
  kit::test::click(item(), waveRow(1), 1, kit::mod::Control);
  kit::test::press(item(), r0, 2);
  ASSERT_EQ(manager->currentItem(), static_cast<drag::DragItem*>(&plot->waveList()));
  EXPECT_EQ(plot->waveList().imageText(), "Multiple");
  kit::test::move(item(), kit::Point{r0.x + 300, r0.y}, true);
  kit::test::release(item(), kit::Point{r0.x + 300, r0.y}, 2);
  ASSERT_EQ(site.drops, 2);
  EXPECT_EQ(site.kind, drag::kDragCurves);
  // Row 0 of the payload is the source pane; then follows one row for each dragged curve: the y
  // node, the sweep (-1 for the whole curve) and the x node. Two curves give 1 + 2 = 3 rows.
  ASSERT_EQ(site.payload.size(), 3u);
  EXPECT_EQ(std::any_cast<pnlPane*>(site.payload[0][0]), plot);
  for (int i = 0; i < 2; ++i) {
    const drag::DragRow& row = site.payload[size_t(i) + 1];
    ASSERT_EQ(row.size(), 3u);
    // The payload carries the data nodes behind the panel's own, hence pnlNodeSource on the
    // expected side.
    EXPECT_EQ(std::any_cast<gdmNode*>(row[0]), pnlNodeSource(plot->curves().at(i)->dependent()));
    EXPECT_EQ(std::any_cast<int>(row[1]), -1);
    EXPECT_EQ(std::any_cast<gdmNode*>(row[2]), pnlNodeSource(plot->curves().at(i)->independent()));
  }
  // Dropped where curves are deleted, the dragged rows leave their pane.
  list->removeDraggedNodes(&plot->waveList());
  EXPECT_EQ(plot->curves().count(), 0);
  // The manager was given a pointer to site, which is destroyed before it as the later local, so
  // the site is taken out first.
  manager->removeDropSite(&site);
}

// ---- the short legend ----

TEST_F(PaneParts, WaveListRowsSelectCurvesAndExpandTheFamily) {
  WaveList& w = plot->waveList();
  pnlCurve* out = plot->curves().at(0);
  pnlCurve* in = plot->curves().at(1);
  ASSERT_EQ(w.rowCount(), 2);
  kit::test::click(item(), waveRow(1));
  EXPECT_TRUE(in->isSelected(-1));
  EXPECT_FALSE(out->isSelected(-1));
  kit::test::click(item(), waveRow(0), 1, kit::mod::Control);  // Adjust adds
  EXPECT_TRUE(out->isSelected(-1));
  EXPECT_TRUE(in->isSelected(-1));
  kit::test::click(item(), waveRow(0));  // Select: only this one
  EXPECT_TRUE(out->isSelected(-1));
  EXPECT_FALSE(in->isSelected(-1));

  ASSERT_EQ(out->sweepCount(), 3);
  kit::test::doubleClick(item(), waveRow(0));
  // The 3 sweeps of v(out add to the 2 curve rows. Row 0 is now v(out, rows 1 to 3 are its sweeps
  // 0 to 2, and row 4 is v(in.
  ASSERT_EQ(w.rowCount(), 5);
  EXPECT_TRUE(w.expanded(out));
  EXPECT_TRUE(out->isSelected(-1)) << "expanding keeps the selection";
  // A sweep row selects that sweep alone.
  kit::test::click(item(), waveRow(2));
  // Row 2 is sweep 1, and picking it drops the whole-curve selection (-1).
  EXPECT_TRUE(out->isSelected(1));
  EXPECT_FALSE(out->isSelected(-1));
  // The other family expands below it; a second double click folds the first one.
  kit::test::doubleClick(item(), waveRow(4));
  // 5 rows plus the 3 sweeps of v(in; folding v(out next takes 3 away again.
  EXPECT_EQ(w.rowCount(), 8);
  kit::test::doubleClick(item(), waveRow(0));
  EXPECT_EQ(w.rowCount(), 5);
  EXPECT_FALSE(out->isSelected(1)) << "a sweep row out of sight leaves the selection";
  kit::test::doubleClick(item(), waveRow(0));
  // Removing an expanded curve takes its sweep rows.
  eval("pnlDelCurve(p, node(D0, \"A0\", \"v(out\"), tx);");
  // Expanded again, v(out held 4 of 8 rows: its own and 3 sweeps. What is left is v(in with its 3
  // sweeps, now starting at row 0.
  EXPECT_EQ(w.rowCount(), 4);
  EXPECT_EQ(w.cellAt(0)->curve(), in);
  EXPECT_TRUE(w.isSweepRow(1));
}

TEST_F(PaneParts, ShortLegendWidthStaysBetweenSixAndTwentyTwoCharacters) {
  const int c = plot->metrics().textWidth("0");
  EXPECT_GE(plot->shortLegendRect().width, 6 * c);
  EXPECT_LE(plot->shortLegendRect().width, 22 * c);
}

// ---- labels ----

TEST_F(PaneParts, LabelDialogPlacesItsTextWhereThePaneIsPressed) {
  pnlLabelOpenDialog();
  kit::Dialog* d = pnlLabelDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isOpen());
  // text and ok are used again after the dialog has closed and reopened, so this relies on the
  // dialog keeping its items between openings.
  auto* text = dynamic_cast<kit::TextItem*>(kit::findItemByName(d, "Label"));
  ASSERT_NE(text, nullptr);
  // Any length, any characters, a format directive among them.
  const std::string label = std::string(300, 'L') + " %s %n \"q\" \xE2\x82\xAC";
  text->setText(label);
  auto* ok = dynamic_cast<kit::Button*>(kit::findItemByName(d, "OK"));
  ASSERT_NE(ok, nullptr);
  kit::test::click(*ok, kit::Point{5, 5});
  EXPECT_FALSE(d->isOpen());
  // OK does not add the label yet. The text stays pending until a press in a pane gives it a
  // position.
  ASSERT_TRUE(pnlLabelPlacing());
  EXPECT_EQ(pnlLabelPendingText(), label);
  const kit::Rect a = plot->drawingArea();
  const kit::Point p = at(kit::Point{a.x + 30, a.y + 40});
  kit::test::move(item(), p);
  pnlLabelFollowPointer();
  kit::test::press(item(), p);
  kit::test::release(item(), p);
  EXPECT_FALSE(pnlLabelPlacing());
  ASSERT_EQ(plot->labels().count(), 1);
  auto* placed = dynamic_cast<pnlLabelItem*>(plot->labels().at(0));
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->text(), label);

  // Escape gives the placement up.
  pnlLabelOpenDialog();
  text->setText("second");
  kit::test::click(*ok, kit::Point{5, 5});
  ASSERT_TRUE(pnlLabelPlacing());
  kit::test::key(item(), kit::key::Escape);
  EXPECT_FALSE(pnlLabelPlacing());
  EXPECT_EQ(plot->labels().count(), 1);
}

// ---- the sweep chooser ----

TEST_F(PaneParts, SweepChooserDialogShowsTheFamilyAndBroadcastsOnOkAndApply) {
  SweepChooser& chooser = plot->sweepChooser();
  // Both curves belong to one analysis and share a row: a label cell, then one cell for each of
  // the 3 sweeps. Sweep s stands in column s + 1, so column 3 reads "2".
  ASSERT_EQ(chooser.rowCount(), 1);
  ASSERT_EQ(chooser.columnCount(0), 4);
  sondrx::test::BroadcastLog log;
  log.subscribeTo(&chooser, pnlSweepsChosen);
  eval("pnlSetTitle(p, \"Family\");");
  chooser.setPane(plot);
  SweepChooserDialog* dlg = chooser.dialog();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->isOpen());
  EXPECT_EQ(dlg->window().title(), "Sweep Filter: Family");
  kit::ListView* v = dlg->view();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->cells().text(0, 0), "D0:A0");
  EXPECT_EQ(v->cells().text(0, 3), "2");
  // The label cell counts as selected along with the three sweeps: everything is shown at first.
  EXPECT_EQ(v->selection().size(), 4u);
  // The label cell clears its row: every sweep is hidden.
  kit::test::click(*v, mid(v->cellRect(kit::CellIndex{0, 0})));
  pnlAnalysisSel* sel = plot->analysisSels().at(0);
  ASSERT_NE(sel, nullptr);
  settle();
  int shown = 0;
  for (int s = 0; s < sel->count(); ++s) shown += sel->flagAt(s);
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(v->selection().empty());
  // One sweep back.
  kit::test::click(*v, mid(v->cellRect(kit::CellIndex{0, 2})));
  // Column 2 is sweep 1, and its flag alone comes back. The flags change at once, while the
  // broadcast waits for Apply or OK.
  EXPECT_EQ(sel->flagAt(1), 1);
  EXPECT_EQ(sel->flagAt(0), 0);
  EXPECT_EQ(log.count(pnlSweepsChosen), 0);
  auto* apply = dynamic_cast<kit::Button*>(kit::findItemByName(&dlg->window(), "Apply"));
  auto* ok = dynamic_cast<kit::Button*>(kit::findItemByName(&dlg->window(), "OK"));
  ASSERT_TRUE(apply && ok);
  kit::test::click(*apply, kit::Point{5, 5});
  EXPECT_EQ(log.count(pnlSweepsChosen), 1);
  EXPECT_TRUE(dlg->isOpen());
  kit::test::click(*ok, kit::Point{5, 5});
  EXPECT_EQ(log.count(pnlSweepsChosen), 2);
  EXPECT_FALSE(dlg->isOpen());
  // The plot's SweepFilter command opens and closes it; closing broadcasts nothing.
  chooser.toggle(plot);
  EXPECT_TRUE(dlg->isOpen());
  chooser.toggle(plot);
  EXPECT_FALSE(dlg->isOpen());
  EXPECT_EQ(log.count(pnlSweepsChosen), 2);
  // A renamed pane keeps the prefix.
  eval("pnlSetTitle(p, \"Renamed\");");
  EXPECT_EQ(dlg->window().title(), "Sweep Filter: Renamed");
  // The last curve of the analysis takes its row.
  eval("pnlDelCurve(p, node(D0, \"A0\", \"v(out\"), tx); pnlDelCurve(p, node(D0, \"A0\", \"v(in\"), tx);");
  // Deleting just one of the two would keep the row, since they share the analysis.
  EXPECT_EQ(chooser.rowCount(), 0);
  EXPECT_EQ(v->cells().rows(), 0);
}

// ---- on paper ----

TEST_F(PaneParts, PrintedPaneShowsTheLegendInPlaceOfTheShortLegend) {
  pnlPrintSetup setup{false};
  EXPECT_TRUE(plot->legendRect().empty()) << "on screen the short legend names the curves";
  EXPECT_FALSE(plot->shortLegendRect().empty());
  // The print font is set before the geometry, because the title's height is taken from it.
  plot->title().setPrintFont(plot->font().withSize(pnlPrintTitleFontSize(plot->font().size(), 0)));
  int pages = 0;
  plot->preparePrint(true, 1, setup, &pages, nullptr, nullptr);
  plot->setGeometry(kit::Rect{0, 0, 700, 500});
  EXPECT_TRUE(plot->shortLegendRect().empty());
  const kit::Rect lr = plot->legendRect();
  // A margin of 2 on each side leaves 700 - 4 = 696. y grows upward, so the legend sits at the
  // bottom.
  EXPECT_EQ(lr.x, 2);
  EXPECT_EQ(lr.y, 2);
  EXPECT_EQ(lr.width, 700 - 4);
  EXPECT_EQ(lr.height, plot->legend().naturalSize().height);
  EXPECT_GT(lr.height, 0);
  EXPECT_GE(plot->leftAxes().rect().y, lr.top()) << "the plot stands above the legend";
  // The title prints in its own, readable font, centred over the page's width.
  EXPECT_EQ(plot->title().rect().width, 700 - 4);
  EXPECT_GE(plot->title().rect().height, static_cast<int>(plot->title().printFont()->lineHeight()));
  // Undone in order: print state, then font, then a relayout that puts back the screen geometry.
  plot->preparePrint(false, 1, setup, nullptr, nullptr, nullptr);
  plot->title().setPrintFont(std::nullopt);
  list->relayout();
  EXPECT_TRUE(plot->legendRect().empty());
  EXPECT_FALSE(plot->shortLegendRect().empty());
}

TEST(PrintTitleFont, ScreenSizePlusTheDeltaNeverBelowSixPoints) {
  EXPECT_EQ(pnlPrintTitleFontSize(10, 0), 10);
  EXPECT_EQ(pnlPrintTitleFontSize(10, 2), 12);
  // 10 - 8 = 2 is raised to 6.
  EXPECT_EQ(pnlPrintTitleFontSize(10, -8), 6);
  // The rest of the pane keeps the small print font.
  EXPECT_EQ(pnlPrintFontSize(10, 0), 6);
}

}  // namespace
