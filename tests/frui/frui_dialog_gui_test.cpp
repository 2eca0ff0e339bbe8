// The file-reader window on the offscreen platform, driven by synthesised input: the lists it
// shows, typing a filter, double clicks that add curves (one journalled pnlAddCurve per name
// and selected pane, the values read in one pass), drags onto another window and onto the
// x-axis field, and the hierarchy outline that filters the names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "design/design.h"
#include "drag/dndkit.h"
#include "error/error.h"
#include "expr/builtins.h"
#include "frui/dialog.h"
#include "gdm/fakewave.h"
#include "kit/app.h"
#include "kit/prefs.h"
#include "kit/resource.h"
#include "kit/testing.h"
#include "panel/panelist.h"
#include "panel/panelistview.h"
#include "panel/ticks.h"
#include "panel/xyplot.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/journal/journal.h"
#include "qil/qil.h"
#include "support/kit_items.h"

using namespace gdmtest;

namespace {

const std::string kTr = "/d/amp.tr0";
constexpr int kDragButton = 2;  // the "Drag" binding

kit::Point centre(const kit::Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

class FruiDialogGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kit::test::app();
    kit::ResourceFile::setDirectory(SONDRX_SOURCE_DIR "/resources");
  }

  void SetUp() override {
    QILresetMachine();
    gdmRegisterBuiltins();
    exprDefineBuiltins();
    QILsetVarFixnum("D0", 0);
    while (errPopMessage()) {
    }
    kit::Prefs::global().setOverride("DragDistance", kit::Value(4));
    manager = drag::dndCreateManager();
    FakeSpec tr = transient(names, 1, 3);
    tr.title = "amp test";
    files->files[kTr] = tr;
    DesignDataRow r;
    r.dataSet = std::make_unique<GdmDataSet>(0, 0);
    r.dataSet->openFile(kTr, false);
    r.resultPath = kTr;
    rec.rows.push_back(std::move(r));
    model.setAddCurve([this](gdmNode* d, gdmNode* x) { added.emplace_back(d->name(), x ? x->name() : "-"); });
    dialog = std::make_unique<FruiDialog>(model);
    dialog->window().setRect(kit::Rect{10, 10, 520, 560});
    dialog->show();
    model.setDesign(&rec, hierarchy.get());
    settle();
  }
  void TearDown() override {
    dialog.reset();
    model.setDesign(nullptr, nullptr);
    while (errPopMessage()) {
    }
  }

  void settle() { kit::App::instance().processEvents(); }
  kit::ListView& nodes() { return *dialog->nodeList(); }
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (gdmNode* n : model.shownNodes()) out.push_back(n->name());
    return out;
  }
  // The centre of the cell showing the i-th shown name, in the node list's coordinates.
  kit::Point nameAt(int i) { return centre(nodes().cellRect(dialog->cellOf(i))); }
  int indexOf(const std::string& name) const {
    const auto s = shown();
    auto it = std::find(s.begin(), s.end(), name);
    return it == s.end() ? -1 : static_cast<int>(it - s.begin());
  }
  // A point of an item of the dialog in the dialog's coordinates (where window input goes).
  kit::Point inDialog(kit::Item& item) { return centre(item.rectInWindow()); }

  std::vector<std::string> names = {"v(a", "v(b", "v(x1.c", "v(x1.x2.d", "i(vdd"};
  FakeFiles files;
  std::unique_ptr<drag::DndManager> manager;
  std::unique_ptr<FruiHierarchy> hierarchy;
  DesignRecord rec;
  FruiModel model;
  std::unique_ptr<FruiDialog> dialog;
  std::vector<std::pair<std::string, std::string>> added;
};

TEST_F(FruiDialogGui, ListsFilesKindsAndNamesCellByCell) {
  const kit::CellList& files = dialog->fileList()->cells();
  ASSERT_EQ(files.rows(), 1);
  EXPECT_EQ(files.text(0, 0), "A0:");
  EXPECT_EQ(files.text(0, 1), "Transient: amp test");
  EXPECT_EQ(dialog->fileList()->selectedRows(), std::vector<int>{0});
  ASSERT_GE(dialog->typeList()->cells().rows(), 2);
  EXPECT_EQ(dialog->typeList()->selectedRows(), std::vector<int>{1});  // the first choice: not the x kind
  EXPECT_EQ(dialog->typeList()->cells().text(0, 0), gdmKindName(model.columns()[0].kind));
  // Every shown name sits in its cell, row by row; no cell past the last name holds one.
  ASSERT_FALSE(model.shownNodes().empty());
  for (size_t i = 0; i < model.shownNodes().size(); ++i) {
    kit::CellIndex c = dialog->cellOf(static_cast<int>(i));
    EXPECT_EQ(nodes().cells().text(c.row, c.column), model.shownNodes()[i]->name());
    EXPECT_EQ(dialog->nodeAt(c), model.shownNodes()[i]);
  }
  EXPECT_FALSE(dialog->nodeAt(kit::CellIndex{nodes().cells().rows(), 0}));
  EXPECT_EQ(dialog->xAxisItem()->text(), model.xAxis()->displayName());
}

TEST_F(FruiDialogGui, NodeColumnsFollowTheListWidth) {
  dialog->window().resize(kit::Size{300, 560});
  settle();
  const int narrow = dialog->nodeColumns();
  dialog->window().resize(kit::Size{1400, 560});
  settle();
  const int wide = dialog->nodeColumns();
  EXPECT_GT(wide, narrow);
  int sum = 0;
  for (int c = 0; c < wide; ++c) sum += nodes().columnWidth(c);
  EXPECT_EQ(sum, nodes().viewportWidth());  // the last column takes what is left
  EXPECT_EQ(nodes().cells().rows(), (static_cast<int>(model.shownNodes().size()) + wide - 1) / wide);
}

TEST_F(FruiDialogGui, TypingFiltersAndABadPatternKeepsThePrevious) {
  kit::TextItem& f = *dialog->filterItem();
  f.setText("");
  f.focus();
  kit::test::type(f, "v(x*");
  settle();
  EXPECT_EQ(shown(), (std::vector<std::string>{"v(x1.c", "v(x1.x2.d"}));
  EXPECT_EQ(nodes().cells().text(0, 0), "v(x1.c");
  f.setText("");
  kit::test::type(f, "?");
  settle();
  EXPECT_EQ(model.filter().text(), "v(x*");  // refused: the last good filter stays
  EXPECT_EQ(shown(), (std::vector<std::string>{"v(x1.c", "v(x1.x2.d"}));
  auto* status = dynamic_cast<kit::Label*>(kit::findItemByName(&dialog->window(), "FilterStatus"));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->text(), "invalid pattern");
  EXPECT_FALSE(errPopMessage());  // typing: a note beside the field, no notice
  kit::test::key(f, kit::key::Return);
  auto m = errPopMessage();  // Return (as Apply) says why
  ASSERT_TRUE(m);
  EXPECT_NE(m->text.find("Invalid filter \"?\""), std::string::npos) << m->text;
  dynamic_cast<kit::Button*>(kit::findItemByName(&dialog->window(), "filterReset"))->press();
  EXPECT_EQ(f.text(), "*");
  EXPECT_EQ(status->text(), "");
  EXPECT_EQ(shown().size(), names.size());  // every name
}

TEST_F(FruiDialogGui, OnlyADoubleClickAddsEverySelectedName) {
  const int a = indexOf("v(a"), c = indexOf("v(x1.c"), b = indexOf("v(b");
  kit::test::click(nodes(), nameAt(a));
  kit::test::click(nodes(), nameAt(c));
  EXPECT_TRUE(added.empty());  // single clicks only select
  kit::test::doubleClick(nodes(), nameAt(b));
  const std::string x = model.xAxis()->name();
  EXPECT_EQ(added, (std::vector<std::pair<std::string, std::string>>{{"v(a", x}, {"v(b", x}, {"v(x1.c", x}}));
  // Double-clicking a selected name again: its first click toggles it, the double click keeps it.
  added.clear();
  kit::test::doubleClick(nodes(), nameAt(b));
  EXPECT_EQ(added.size(), 3u);
}

TEST_F(FruiDialogGui, OnePnlAddCurvePerNameAndPaneReadInOnePass) {
  pnlPaneList panes;
  panes.setPaneMetrics(pnlFixedMetrics(7, 14));
  panes.layout(kit::Rect{0, 0, 600, 600});
  QILevalString("pnlAddPane(); pnlAddPane(); pnlSelectPane(1);");
  ASSERT_TRUE(panes.paneAt(1)->selected() && panes.paneAt(2)->selected());
  model.setAddCurve([&](gdmNode* d, gdmNode* x) { panes.addCurveToSelected(d, x); });
  const std::string log = ::testing::TempDir() + "frui-add-" + std::to_string(::getpid()) + ".qil";
  ASSERT_TRUE(QILrecordingStart(log));
  const int passes = files->counters[kTr].passes;
  kit::test::click(nodes(), nameAt(indexOf("v(b")));
  kit::test::doubleClick(nodes(), nameAt(indexOf("v(x1.c")));
  ASSERT_TRUE(QILrecordingFinish());
  EXPECT_EQ(files->counters[kTr].passes - passes, 1);  // both names and the x axis together
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::remove(log.c_str());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "pnlAddCurve(1, node(D0,\"A0\",\"v(b\"), node(D0,\"A0\",\"TIME\"));");
  EXPECT_EQ(lines[1], "pnlAddCurve(2, node(D0,\"A0\",\"v(b\"), node(D0,\"A0\",\"TIME\"));");
  EXPECT_EQ(lines[3], "pnlAddCurve(2, node(D0,\"A0\",\"v(x1.c\"), node(D0,\"A0\",\"TIME\"));");
  EXPECT_EQ(pnlPaneCurveCount(panes.paneAt(1)), 2);
  EXPECT_EQ(pnlPaneCurveCount(panes.paneAt(2)), 2);
}

TEST_F(FruiDialogGui, DragOntoAPaneAddsEachNameAgainstTheXAxis) {
  // The panes in a window of their own, right of the dialog, as the post window holds them.
  pnlPaneList panes;
  auto paneWindow = pnlPaneListView::makeWindow(250, 320);
  paneWindow->setRect(kit::Rect{545, 40, 250, 320});
  pnlPaneListView view(panes, paneWindow->root());
  paneWindow->open();
  QILevalString("pnlAddPane();");
  settle();
  view.flush();
  XYPlot* plot = panes.plotAt(1);
  ASSERT_TRUE(plot);
  const kit::Rect area = plot->drawingArea();
  ASSERT_FALSE(area.empty());
  const kit::Point target = view.item()->toWindow(
      kit::Point{plot->rect().x + area.x + area.width / 2, plot->rect().y + area.y + area.height / 2}, true);

  kit::test::click(nodes(), nameAt(indexOf("v(a")));
  kit::test::click(nodes(), nameAt(indexOf("v(b")));
  const std::string log = ::testing::TempDir() + "frui-drag-" + std::to_string(::getpid()) + ".qil";
  ASSERT_TRUE(QILrecordingStart(log));
  kit::Dialog& d = dialog->window();
  const kit::Point from = nodes().toWindow(nameAt(indexOf("v(a")));
  kit::test::press(d, from, kDragButton);
  EXPECT_EQ(dialog->dragItem().imageText(), "Many");
  const kit::Point over{target.x - d.rect().x, target.y - d.rect().y};  // in the dialog's coordinates
  kit::test::move(d, {from.x + 10, from.y}, true);
  kit::test::move(d, over, true);
  kit::test::release(d, over, kDragButton);
  ASSERT_TRUE(QILrecordingFinish());
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::remove(log.c_str());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "pnlAddCurve(1, node(D0,\"A0\",\"v(a\"), node(D0,\"A0\",\"TIME\"));",
                       "pnlAddCurve(1, node(D0,\"A0\",\"v(b\"), node(D0,\"A0\",\"TIME\"));",
                   }));
  EXPECT_EQ(pnlPaneCurveCount(plot), 2);
  EXPECT_TRUE(nodes().selection().empty());    // the drop deselects
  EXPECT_FALSE(dialog->dragItem().payload());  // and forgets the payload
}

TEST_F(FruiDialogGui, DropOnTheXAxisFieldAndDefineDefault) {
  kit::Dialog& d = dialog->window();
  gdmNode* time = model.xAxis();
  // A drag press on a name that is not selected drags that name alone.
  const kit::Point from = nodes().toWindow(nameAt(indexOf("v(b")));
  kit::test::press(d, from, kDragButton);
  EXPECT_EQ(dialog->dragItem().imageText(), "v(b");
  const kit::Point field = inDialog(*dialog->xAxisItem());
  kit::test::move(d, {from.x, from.y + 12}, true);
  kit::test::move(d, field, true);
  kit::test::release(d, field, kDragButton);
  ASSERT_TRUE(model.xAxis());
  EXPECT_EQ(model.xAxis()->name(), "v(b");
  EXPECT_EQ(dialog->xAxisItem()->text(), model.xAxis()->displayName());
  EXPECT_TRUE(nodes().selection().empty());
  // Another kind keeps an x axis chosen by the user; Default gives the file's again.
  dialog->typeList()->select(kit::CellIndex{0, 0});
  settle();
  EXPECT_EQ(model.xAxis()->name(), "v(b");
  dynamic_cast<kit::Button*>(kit::findItemByName(&d, "xaxis_default"))->press();
  EXPECT_EQ(model.xAxis(), time);
  // Define takes the first selected name; with nothing selected (and the payload gone) nothing.
  dialog->typeList()->select(kit::CellIndex{1, 0});
  settle();
  kit::test::click(nodes(), nameAt(indexOf("v(x1.c")));
  dynamic_cast<kit::Button*>(kit::findItemByName(&d, "xaxis_define"))->press();
  EXPECT_EQ(model.xAxis()->name(), "v(x1.c");
  nodes().clearSelection();
  dynamic_cast<kit::Button*>(kit::findItemByName(&d, "xaxis_define"))->press();
  EXPECT_EQ(model.xAxis()->name(), "v(x1.c");
}

struct DropCase {
  const char* name;
  int kind;
  // 0: no payload; 1: a node in column 0; 2: a name and a node; 3: a name only; 4: a pane
  // and a whole curve of it; 5: a pane and one sweep of a curve.
  int cells;
  bool taken;
};

class FruiXAxisDrops : public FruiDialogGui, public ::testing::WithParamInterface<DropCase> {};

TEST_P(FruiXAxisDrops, ByKindAndPayload) {
  gdmNodePtr n(model.shownNodes().front());
  drag::DragPayload p;
  if (GetParam().cells == 1) p.push_back({drag::DragCell(n), drag::DragCell(gdmNodePtr())});
  if (GetParam().cells == 2) p.push_back({drag::DragCell(std::string("sin( )")), drag::DragCell(n.get())});
  if (GetParam().cells == 3) p.push_back({drag::DragCell(std::string("sin( )")), drag::DragCell()});
  pnlPaneList panes;
  if (GetParam().cells >= 4) {
    QILevalString("pnlAddPane();");
    p.push_back({drag::DragCell(panes.paneAt(1))});
    p.push_back(
        {drag::DragCell(n.get()), drag::DragCell(GetParam().cells == 4 ? -1 : 2), drag::DragCell(model.xAxis())});
  }
  gdmNode* got = FruiDropSite::xNodeOf(GetParam().kind, GetParam().cells ? &p : nullptr);
  EXPECT_EQ(got, GetParam().taken ? n.get() : nullptr);
}

const DropCase kDrops[] = {
    {"SignalsFirstRow", drag::kDragSignals, 1, true},    {"SignalsEmptyPayload", drag::kDragSignals, 0, false},
    {"ExpressionNode", drag::kDragExprEntry, 2, true},   {"FunctionNameHasNoNode", drag::kDragExprEntry, 3, false},
    {"CurvesWithoutAPane", drag::kDragCurves, 1, false}, {"WholeCurve", drag::kDragCurves, 4, true},
    {"OneSweepOfACurve", drag::kDragCurves, 5, false},   {"PaneKind", drag::kDragPane, 1, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, FruiXAxisDrops, ::testing::ValuesIn(kDrops),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(FruiDialogGui, HierarchyExpandsOnDoubleClickAndFiltersTheNames) {
  std::istringstream table("1 x1.\n2 x1.x2.\n3 y.\n");
  std::unique_ptr<FruiHierarchy> read = FruiHierarchy::readTable(table);
  model.setDesign(&rec, read.get());
  hierarchy = std::move(read);
  settle();
  kit::ListView& h = *dialog->hierarchyList();
  ASSERT_EQ(h.cells().rows(), 1);
  EXPECT_EQ(h.cells().text(0, 0), "Top");
  EXPECT_EQ(shown().size(), 5u);  // no row selected: no filter
  kit::test::doubleClick(h, centre(h.cellRect({0, 0})));
  settle();
  ASSERT_EQ(h.cells().rows(), 3);  // Top, then its children in descending name order
  EXPECT_EQ(h.cells().text(1, 0), "  y");
  EXPECT_EQ(h.cells().text(2, 0), "  x1");
  EXPECT_EQ(shown(), (std::vector<std::string>{"v(a", "v(b", "i(vdd"}));  // Top selected: its own names
  kit::test::click(h, centre(h.cellRect({2, 0})));
  settle();
  EXPECT_EQ(shown(), std::vector<std::string>{"v(x1.c"});
  EXPECT_EQ(h.selectedRows(), std::vector<int>{2});
  kit::test::doubleClick(h, centre(h.cellRect({2, 0})));
  settle();
  ASSERT_EQ(h.cells().rows(), 4);
  EXPECT_EQ(h.cells().text(3, 0), "    x2");
  kit::test::doubleClick(h, centre(h.cellRect({0, 0})));
  settle();
  EXPECT_EQ(h.cells().rows(), 1);  // collapsing Top closes everything under it
}

// Names a simulator wrote: one that reads as QIL code, one with a backslash and a newline.
class FruiHostileNames : public FruiDialogGui {
 protected:
  FruiHostileNames() { names = {"v(a", "v(q\"); pnlAddPane(); (\"", "v(\\n\n"}; }
};

TEST_F(FruiHostileNames, StayTextInTheListAndTheJournal) {
  pnlPaneList panes;
  panes.setPaneMetrics(pnlFixedMetrics(7, 14));
  panes.layout(kit::Rect{0, 0, 600, 600});
  QILevalString("pnlAddPane();");
  model.setAddCurve([&](gdmNode* d, gdmNode* x) { panes.addCurveToSelected(d, x); });
  const int hostile = indexOf(names[1]);
  ASSERT_GE(hostile, 0);
  kit::CellIndex c = dialog->cellOf(hostile);
  EXPECT_EQ(nodes().cells().text(c.row, c.column), names[1]);
  kit::test::doubleClick(nodes(), nameAt(hostile));
  nodes().clearSelection();
  kit::test::doubleClick(nodes(), nameAt(indexOf(names[2])));
  EXPECT_EQ(panes.paneCount(), 2);  // the text ran no call: still one pane (and the placeholder)
  EXPECT_EQ(pnlPaneCurveCount(panes.paneAt(1)), 2);
}

TEST_F(FruiDialogGui, BadListingsShowWhatIsSound) {
  struct Listing {
    std::string text;
    size_t rows;
  };
  const std::string head = "  circuit number to circuit name\n   number  name  definition\n";
  // Rows once Top is expanded.
  const Listing cases[] = {
      {head + "   1  xa.  sub\n   2  xa.xb", 2},                                // cut in its last row
      {head + "   1  x\x01\xff.  s\x02b\n   2  y.  t\n", 3},                    // binary bytes stay in the names
      {head + "   1  " + std::string(200000, 'x') + ".  s\n   2  z.  t\n", 2},  // a huge line is skipped whole
      {head + "   1  pnlAddPane();  s\n", 2},                                   // a name that is code stays a name
  };
  for (const Listing& l : cases) {
    std::istringstream in(l.text);
    std::unique_ptr<FruiHierarchy> read = FruiHierarchy::readListing(in);
    ASSERT_TRUE(read);
    model.setDesign(&rec, read.get());
    hierarchy = std::move(read);
    settle();
    kit::ListView& h = *dialog->hierarchyList();
    kit::test::doubleClick(h, centre(h.cellRect({0, 0})));
    settle();
    EXPECT_EQ(static_cast<size_t>(h.cells().rows()), l.rows);
  }
  EXPECT_NE(dialog->hierarchyList()->cells().text(1, 0).find("pnlAddPane();"), std::string::npos);
}

}  // namespace

namespace {

// The window on the demo design, for a reviewer to look at: review-frui.png beside the test.
TEST(FruiDialogReview, DemoDesignWithItsHierarchy) {
  kit::test::app();
  kit::ResourceFile::setDirectory(SONDRX_SOURCE_DIR "/resources");
  QILresetMachine();
  gdmRegisterBuiltins();
  designRegisterBuiltins();
  designMgrReset();
  designMgrSetListingExtension("lis");
  FruiModel model;
  designMgrSetSelectionHook(0, [&model](Design* d) { model.showDesign(d); });
  ASSERT_EQ(designMgrOpen(SONDRX_SOURCE_DIR "/examples/demo/amp.sp"), 1);
  {
    FruiDialog dialog(model);
    dialog.window().setRect(kit::Rect{40, 100, 640, 520});
    dialog.show();
    kit::App::instance().processEvents();
    EXPECT_GE(model.fileCount(), 3);
    kit::ListView& h = *dialog.hierarchyList();
    kit::test::doubleClick(h, centre(h.cellRect({0, 0})));  // Top opens: xload, xamp
    kit::App::instance().processEvents();
    ASSERT_GE(h.cells().rows(), 3);
    kit::test::doubleClick(h, centre(h.cellRect({2, 0})));  // xamp opens too
    kit::App::instance().processEvents();
    h.selectRows({0, 2});
    kit::App::instance().processEvents();
    ASSERT_FALSE(model.shownNodes().empty());
    kit::test::click(*dialog.nodeList(), centre(dialog.nodeList()->cellRect(dialog.cellOf(0))));
    kit::App::instance().processEvents();
    EXPECT_TRUE(kit::test::renderToPng(dialog.window(), "review-frui.png"));
  }
  designMgrReset();
  while (errPopMessage()) {
  }
}

}  // namespace

namespace {

// The post window's part the file reader sees: its utilities menu with the check entry.
struct PostLike : WinToggleOwner {
  std::unique_ptr<kit::Dialog> dialog = sondrx::test::kitDialog(
      "Postprocessor",
      {sondrx::test::kitItem("menubar", "Menu Bar",
                             {sondrx::test::kitItem("menu", "postUtilitiesMenu",
                                                    {sondrx::test::kitItem("checkentry", "postSelectNodes")})})},
      kit::Size{300, 200});
  kit::Dialog* winToggleOwnerDialog() override { return dialog.get(); }
};

TEST(FruiDialogProgram, TheProgramsFileReaderTogglesWithItsMenuEntry) {
  kit::test::app();
  kit::ResourceFile::setDirectory(SONDRX_SOURCE_DIR "/resources");
  PostLike post;
  FruiDialog* d = fruiDialogToggle(&post, post.dialog.get());
  ASSERT_TRUE(d);
  EXPECT_EQ(&d->model(), &fruiProgramModel());
  EXPECT_TRUE(d->window().isOpen());
  kit::MenuEntry* entry = post.dialog->menuBar()->findMenu("postUtilitiesMenu")->findEntry("postSelectNodes");
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->checked());
  EXPECT_EQ(fruiDialogToggle(&post, post.dialog.get()), d);  // made once
  EXPECT_FALSE(d->window().isOpen());
  EXPECT_FALSE(entry->checked());
  fruiDialogShow(&post, post.dialog.get());
  kit::test::requestClose(d->window());  // the close box goes through the toggle too
  EXPECT_FALSE(entry->checked());
  fruiDialogDestroy();
}

}  // namespace
