// The post window on the offscreen platform with the demo design: its menus issue the post
// commands (panes added, deleted, hidden; refusals queued), the Exit flow asks only when the
// display changed and quits only after a plan was saved, updateAll reports each re-read
// status, and the launcher brings a closed post window back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "design/design.h"
#include "drag/dnd.h"
#include "drag/dndkit.h"
#include "error/error.h"
#include "expr/builtins.h"
#include "general/pref.h"
#include "kit/app.h"
#include "kit/resource.h"
#include "kit/testing.h"
#include "kit/window.h"
#include "panel/pane.h"
#include "panel/panelist.h"
#include "panel/panelistview.h"
#include "panel/panelwindow.h"
#include "panel/printpanes.h"
#include "panel/xyplot.h"
#include "plan/plan.h"
#include "post/postwin.h"
#include "post/toplevel.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/journal/journal.h"
#include "qil/qil.h"
#include "support/param_names.h"

namespace fs = std::filesystem;

namespace {

// Incremented by countQuit and zeroed in SetUp. As a global it outlives the fixture, so without
// the reset a test would see the quits of the tests before it.
int gQuits = 0;
// The real quit would end the test program's loops for good: count the calls instead.
QILobject* countQuit(QILobject*) {
  ++gQuits;
  return QILexitValue();
}

// Empties the error queue and returns the texts in the order they are popped. A test calls it once
// to throw away earlier messages and again to collect only those of the step it checks.
std::vector<std::string> drainMessages() {
  std::vector<std::string> out;
  while (auto m = errPopMessage()) out.push_back(m->text);
  return out;
}

// Compares whole texts, not parts of them, so an expected message has to be spelt out in full with
// its punctuation.
bool has(const std::vector<std::string>& v, const std::string& s) {
  for (const auto& x : v)
    if (x == s) return true;
  return false;
}

// Builds a complete program around one post window for each test. The interpreter, the drag
// manager and the scratch directory are made anew each time, so that journal, messages and panes
// start from the same state.
struct PostGui : ::testing::Test {
  fs::path dir;
  std::unique_ptr<drag::DndManager> dnd;
  TopLevel* top = nullptr;

  void SetUp() override {
    kit::test::app();
    kit::ResourceFile::setDirectory(SONDRX_BIN_DIR);
    prefLoadDefaults("prefs.vr");
    prefLoadDefaults("design.vr");
    prefLoadDefaults("panel.vr");
    // The machine is reset before the registrations below, so that they go into a fresh one and
    // nothing an earlier test evaluated remains.
    QILresetMachine();
    QILregisterJournalBuiltins();
    gdmRegisterBuiltins();
    designRegisterBuiltins();
    exprDefineBuiltins();
    pnlRegisterWindowBuiltins();
    planDefineBuiltins();
    postDefineBuiltins();
    // Defined after the other builtins, so that the counting version is the last one given to this
    // name. The Exit flow then reaches it and the test program goes on running.
    QILdefBuiltin("quit", countQuit, "", 0, 0, 1);
    gQuits = 0;
    // The process id keeps test programs running at the same time out of each other's files. The
    // directory is removed first in case an earlier run with the same id left it behind.
    dir = fs::temp_directory_path() / ("post_gui_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The tests write plans beside the design and truncate its data file, so they work on a copy
    // and leave the source tree as it is.
    fs::copy(fs::path(SONDRX_SOURCE_DIR) / "examples/demo", dir / "demo", fs::copy_options::recursive);
    dnd = drag::dndCreateManager();
    top = topLevelCreate();
    // A failed assertion here ends SetUp. The test body is then skipped, but TearDown still runs.
    ASSERT_EQ(top->openPost(), 1);
    top->showPost();
    kit::App::instance().processEvents();
    // Start-up may queue messages, show notices and mark the display as changed. All three are
    // cleared last, since tests count messages exactly and depend on the unchanged flag.
    drainMessages();
    kit::test::clearNoticesSeen();
    QILcmdClearDisplayChanged();
  }
  void TearDown() override {
    kit::test::answerNotices(nullptr);
    // The windows go before the drag manager they were created under, the reverse of the order in
    // SetUp.
    topLevelDestroy();
    dnd.reset();
    pnlPrintShutdown();
    designMgrCloseAll();
    drainMessages();
    fs::remove_all(dir);
  }

  PostWindow& post() { return *top->post(); }
  pnlPaneList& list() { return post().paneList(); }
  // Panes are numbered from 1 and paneCount() also counts index 0, so a paneCount() of 2 means one
  // pane.
  int panes() { return list().paneCount() - 1; }
  // The old error is cleared first, so that QILerrorText() afterwards speaks of this text and not
  // of an earlier one.
  QILobject* eval(const std::string& t) {
    QILclearError();
    return QILevalString(t);
  }
  // Opens the copied design and then clears the display flag, so that a test's own steps decide
  // whether Exit asks. The assertion only leaves this helper; the calling test continues.
  void openDemo() {
    ASSERT_EQ(eval("designOpen(\"" + (dir / "demo/amp.sp").string() + "\");"), QILt()) << QILerrorText();
    kit::App::instance().processEvents();
    QILcmdClearDisplayChanged();
  }
  // Plots one curve of the transient data against TIME on the given pane. The signal name is
  // written without a closing bracket. The result is not checked here, so a plot that failed shows
  // up in the assertions that follow.
  void plotStep(int pane) {
    eval("pnlAddCurve(" + std::to_string(pane) + ", node(D0, \"A0\", \"v(out\"), node(D0, \"A0\", \"TIME\"));");
  }
  // Returns the first entry of that name in menu bar order, or null when no menu has it. The null
  // result also serves to prove that an entry was removed.
  kit::MenuEntry* entry(const std::string& name) {
    kit::MenuBar* bar = post().dialog().menuBar();
    for (const auto& m : bar->menus())
      if (kit::MenuEntry* e = m->findEntry(name)) return e;
    return nullptr;
  }
  // Runs the entry's command without moving a pointer through the menu, then processes events so
  // that follow-up work, such as rebuilding the panels menu, is done on return.
  void choose(const std::string& name) {
    kit::MenuEntry* e = entry(name);
    ASSERT_NE(e, nullptr) << name;
    e->choose();
    kit::App::instance().processEvents();
  }
  // A click at the middle of pane i through the pane list view (selects it alone).
  void clickPane(int i) {
    pnlPane* p = list().paneAt(i);
    ASSERT_NE(p, nullptr);
    // The pane's rectangle is in the view's coordinates, so its centre can be handed to the view
    // without conversion.
    kit::DrawingItem* view = post().paneListView().item();
    const kit::Rect r = p->rect();
    kit::test::click(*view, kit::Point{r.x + r.width / 2, r.y + r.height / 2});
    kit::App::instance().processEvents();
  }
};

TEST_F(PostGui, TheWindowHoldsItsMenusAndOnePaneAndIsTitledByTheBanner) {
  EXPECT_TRUE(post().dialog().isOpen());
  EXPECT_EQ(post().dialog().title(), "Trazel 97.4  (980105)");
  EXPECT_EQ(panes(), 1);
  kit::MenuBar* bar = post().dialog().menuBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_NE(bar->findMenu("postPanels"), nullptr);
  ASSERT_NE(bar->findMenu("postUtilitiesMenu"), nullptr);
  // The simulator entry is taken out of the utilities menu when the window is built.
  EXPECT_EQ(entry("postRunCORVASIM"), nullptr);
  // The panels menu has one checked row per pane.
  kit::Menu* panels = bar->findMenu("postPanels");
  // An assertion rather than an expectation, because the lines below read entries()[0].
  ASSERT_EQ(panels->entries().size(), 1u);
  EXPECT_TRUE(panels->entries()[0]->checked());
  EXPECT_EQ(panels->entries()[0]->title(), "Panel 1");
}

TEST_F(PostGui, TheCommandSpaceBindsEveryPostCommandOnce) {
  const auto& table = PostWindow::postCommandTable();
  // Pins the size of the table: adding or removing a command means changing this number too.
  EXPECT_EQ(table.size(), 53u);
  auto space = post().dialog().commandSpace();
  for (const auto& row : table) EXPECT_NE(space->find(row.name), nullptr) << row.name;
  EXPECT_NE(space->find("postOpenScaleDialog"), nullptr);
  // Every entry of the menus names a command of the space.
  for (const auto& m : post().dialog().menuBar()->menus())
    for (const auto& e : m->entries())
      if (!e->command().empty()) {
        // Entries with an empty command string are passed over. For the others a name missing from
        // the space would be a menu row that does nothing.
        EXPECT_NE(space->find(e->command()), nullptr) << e->command();
      }
}

TEST_F(PostGui, AddPaneFromTheMenuJournalsIt) {
  // Recording starts just before the two choices, so that the journal holds nothing of the set-up.
  ASSERT_TRUE(QILrecordingStart((dir / "rec.qil").string()));
  choose("postAddPane");
  choose("postAddPane");
  ASSERT_TRUE(QILrecordingFinish());
  EXPECT_EQ(panes(), 3);
  EXPECT_TRUE(QILcmdDisplayChanged());
  std::ifstream in(dir / "rec.qil");
  std::stringstream s;
  s << in.rdbuf();
  // The whole file is compared: one line for each choice, without arguments, and nothing else
  // recorded in between.
  EXPECT_EQ(s.str(), "pnlAddPane();\npnlAddPane();\n");
  kit::App::instance().processEvents();
  // The menu has to follow the pane list: three panes, three rows.
  EXPECT_EQ(post().dialog().menuBar()->findMenu("postPanels")->entries().size(), 3u);
}

TEST_F(PostGui, DeleteAndHideActOnTheClickedPane) {
  openDemo();
  choose("postAddPane");
  choose("postAddPane");
  ASSERT_EQ(panes(), 3);
  plotStep(2);
  clickPane(2);
  // Hide and Delete act on the selected panes. If the click had left pane 1 selected as well, the
  // checks below would prove nothing about pane 2 alone.
  ASSERT_TRUE(list().paneAt(2)->selected());
  ASSERT_FALSE(list().paneAt(1)->selected());
  choose("postHidePane");
  EXPECT_FALSE(list().paneAt(2)->visible());
  EXPECT_TRUE(list().paneAt(1)->visible());
  kit::App::instance().processEvents();
  // Menu rows count from 0 and panes from 1, so row 1 belongs to pane 2.
  EXPECT_FALSE(post().dialog().menuBar()->findMenu("postPanels")->entries()[1]->checked());
  // The panel row brings it back.
  post().dialog().menuBar()->findMenu("postPanels")->entries()[1]->choose();
  kit::App::instance().processEvents();
  EXPECT_TRUE(list().paneAt(2)->visible());

  // Clicked once more, so that the selection is certain after the pane was hidden and shown.
  clickPane(2);
  choose("postDeletePane");
  EXPECT_EQ(panes(), 2);
  EXPECT_TRUE(QILcmdDisplayChanged());
}

// Commands on the selected panes with none selected: a message, nothing changed.
struct SelectionRefusal {
  const char* name;
  const char* command;
};

// PostGui is already a gtest fixture, so the parameter comes in through WithParamInterface instead
// of TestWithParam, which would bring a second Test base.
struct PostRefusals : PostGui, ::testing::WithParamInterface<SelectionRefusal> {};

TEST_P(PostRefusals, WithNoPaneSelectedTheCommandSaysSoAndChangesNothing) {
  openDemo();
  // The pane is given a curve so that the missing selection is the only ground for a refusal. On
  // an empty pane a zoom would be turned down for having no curves.
  plotStep(1);
  eval("pnlUnselectPane(1, 0);");
  ASSERT_FALSE(list().anySelected());
  // Opening, plotting and unselecting can leave messages and set the flag. Both are cleared here,
  // so the single message and the unchanged flag below belong to the command alone.
  drainMessages();
  QILcmdClearDisplayChanged();
  choose(GetParam().command);
  EXPECT_EQ(panes(), 1);
  EXPECT_TRUE(list().paneAt(1)->visible());
  EXPECT_EQ(list().paneAt(1)->curves().count(), 1);
  EXPECT_FALSE(QILcmdDisplayChanged());
  const auto msgs = drainMessages();
  ASSERT_EQ(msgs.size(), 1u);
  // Both wordings are accepted for each of the commands; the second is the one that speaks of
  // zooming.
  EXPECT_TRUE(msgs[0] == "No selected panels." || msgs[0] == "Please first select a panel to be zoomed.") << msgs[0];
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PostRefusals,
    ::testing::Values(SelectionRefusal{"DeletePane", "postDeletePane"}, SelectionRefusal{"HidePane", "postHidePane"},
                      SelectionRefusal{"DelCurve", "postDelCurve"}, SelectionRefusal{"Log", "postYPlotModeLog"},
                      SelectionRefusal{"Stacked", "GlobalStackOverlay"}, SelectionRefusal{"ZoomFull", "postZoomFull"},
                      SelectionRefusal{"ZoomInBox", "postZoomInBox"}),
    sondrx::test::ByField<&SelectionRefusal::name>{});

// The plot's popup: a right press on a curve's drawing area offers its local commands; the
// one chosen acts on that pane alone.
TEST_F(PostGui, TheDrawingAreaPopupActsOnThePaneUnderThePointer) {
  openDemo();
  choose("postAddPane");
  plotStep(1);
  plotStep(2);
  std::string offered;
  // The handler stands in for the user: it notes the names of the entries offered and returns the
  // one to choose. It captures a local by reference, so it is taken away again below before that
  // local goes.
  kit::test::answerPopupMenus([&](kit::Menu& m, kit::Point) -> kit::MenuEntry* {
    for (const auto& e : m.entries()) offered += e->name() + " ";
    return m.findEntry("postZoomInBoxLcl");
  });
  pnlPane* p = list().paneAt(2);
  XYPlot* plot = list().plotAt(2);
  const kit::Rect a = plot->drawingArea();
  kit::DrawingItem* view = post().paneListView().item();
  // The drawing area is relative to its pane and the pane to the view, so the offsets add up. With
  // a pane at y 300, an area at y 20 within it and 200 high, the click falls at 300 + 20 + 100 =
  // 420.
  kit::test::click(*view, kit::Point{p->rect().x + a.x + a.width / 2, p->rect().y + a.y + a.height / 2}, 3);
  kit::App::instance().processEvents();
  kit::test::answerPopupMenus(nullptr);
  EXPECT_NE(offered.find("postZoomFullLcl"), std::string::npos) << offered;
  // Zoom In Box on the current pane only: the local mode.
  EXPECT_EQ(list().interactionMode(), 12);
  // Pane 2 was the one under the pointer, so it has to be the current pane whichever panes were
  // selected before.
  EXPECT_EQ(list().currentPane(), p);
}

TEST_F(PostGui, ZoomOnAnEmptyPaneIsRefusedAndTheModeStays) {
  // The fresh pane is selected, so the refusal below comes from its lack of curves and not from a
  // missing selection.
  ASSERT_TRUE(list().anySelected());
  choose("postZoomInX");
  EXPECT_EQ(list().interactionMode(), 0);
  EXPECT_TRUE(has(drainMessages(), "There are no curves on which to zoom."));
}

TEST_F(PostGui, PlanCommandsWithoutADesignSayNoCurrentDesign) {
  // The commands are held in a list, so another one that needs a design can be added without
  // further code.
  for (const char* c : {"postPlanSave"}) {
    choose(c);
    EXPECT_TRUE(has(drainMessages(), "No current design")) << c;
  }
  // With no plan dialogs on hand, Open and Delete are greyed rather than silent.
  EXPECT_FALSE(kit::App::instance().commandEnabled("postPlanOpen"));
}

TEST_F(PostGui, ExitWithTheDisplayUnchangedQuitsAtOnce) {
  ASSERT_TRUE(QILrecordingStart((dir / "rec.qil").string()));
  // SetUp left the display flag clear and nothing has changed since, so no question is due.
  choose("postExit");
  ASSERT_TRUE(QILrecordingFinish());
  EXPECT_EQ(gQuits, 1);
  EXPECT_FALSE(post().exitNotice().isOpen());
  std::ifstream in(dir / "rec.qil");
  std::stringstream s;
  s << in.rdbuf();
  // The exit is journalled as a single quit() call, so replaying the recording would end the
  // program too.
  EXPECT_EQ(s.str(), "quit();\n");
}

TEST_F(PostGui, ExitWithAChangedDisplayAsksAndExitQuits) {
  // Adding a pane is what marks the display as changed; without this step Exit would quit at once.
  choose("postAddPane");
  choose("postExit");
  EXPECT_EQ(gQuits, 0);
  ASSERT_TRUE(post().exitNotice().isOpen());
  auto* exitButton = post().exitNotice().find<kit::Button>("Exit");
  ASSERT_NE(exitButton, nullptr);
  // A real click through the button's own area, where other tests call press() directly. The point
  // is counted from the button's corner.
  kit::test::click(*exitButton, kit::Point{5, 5});
  kit::App::instance().processEvents();
  EXPECT_EQ(gQuits, 1);
  EXPECT_FALSE(post().exitNotice().isOpen());
}

// No design is opened here, so there is nowhere to save a plan. The question has to stay open, or
// the user's choice to save would end with the display lost or the exit dropped.
TEST_F(PostGui, SaveWithoutACurrentDesignSaysSoAndTheQuestionStays) {
  choose("postAddPane");
  choose("postExit");
  ASSERT_TRUE(post().exitNotice().isOpen());
  post().exitNotice().find<kit::Button>("Save")->press();
  kit::App::instance().processEvents();
  EXPECT_TRUE(has(drainMessages(), "No current design"));
  EXPECT_TRUE(post().exitNotice().isOpen());
  EXPECT_EQ(gQuits, 0);
}

TEST_F(PostGui, SaveWritesThePlanThenQuits) {
  openDemo();
  plotStep(1);
  // Set by hand so that the question appears whether or not plotting marked the display as
  // changed.
  QILcmdSetDisplayChanged();
  choose("postExit");
  post().exitNotice().find<kit::Button>("Save")->press();
  // Save does not write at once: it opens a dialog for the plan's name, and the question closes
  // while that dialog is up. Quitting waits for the result.
  kit::Dialog& save = post().planSaveFallback();
  ASSERT_TRUE(save.isOpen());
  EXPECT_FALSE(post().exitNotice().isOpen());
  kit::test::type(*save.find<kit::TextItem>("plan"), "mine");
  save.find<kit::Button>("save")->press();
  kit::App::instance().processEvents();
  EXPECT_EQ(gQuits, 1);
  // Plans are kept beside the design in a directory named after it: amp.sp with plan name mine
  // gives amp.SAV/mine.cfg.
  const fs::path plan = dir / "demo/amp.SAV/mine.cfg";
  ASSERT_TRUE(fs::exists(plan));
  std::ifstream in(plan);
  std::stringstream s;
  s << in.rdbuf();
  // The plan stores pane numbers relative to a base, so pane 1 is written as base+1 and not as a
  // fixed number.
  EXPECT_NE(s.str().find("pnlAddCurve(base+1"), std::string::npos) << s.str();
  // A successful save clears the flag, which means that another Exit would not ask again.
  EXPECT_FALSE(QILcmdDisplayChanged());
}

TEST_F(PostGui, CancellingTheSaveBringsTheQuestionBack) {
  openDemo();
  plotStep(1);
  QILcmdSetDisplayChanged();
  choose("postExit");
  post().exitNotice().find<kit::Button>("Save")->press();
  // Cancel is neither a save nor a decision to quit, so the flow goes back to the question it came
  // from.
  post().planSaveFallback().find<kit::Button>("cancel")->press();
  kit::App::instance().processEvents();
  EXPECT_TRUE(post().exitNotice().isOpen());
  EXPECT_EQ(gQuits, 0);
}

// A save that fails must not quit: the display would be lost.
TEST_F(PostGui, AFailedSaveKeepsTheProgramAndAsksAgain) {
  openDemo();
  plotStep(1);
  QILcmdSetDisplayChanged();
  fs::create_directories(dir / "demo/amp.SAV");
  // Readable but not writable, so that creating the plan file inside fails for an ordinary user.
  fs::permissions(dir / "demo/amp.SAV", fs::perms::owner_read | fs::perms::owner_exec);
  // Permission bits do not stop root, so a run as root gives the directory back its rights and
  // uses a plan name that climbs out of it.
  if (::geteuid() == 0) {
    fs::permissions(dir / "demo/amp.SAV", fs::perms::owner_all);
    // Root writes anyway: a name the plans refuse fails the same way.
    choose("postExit");
    post().exitNotice().find<kit::Button>("Save")->press();
    kit::test::type(*post().planSaveFallback().find<kit::TextItem>("plan"), "../x");
  } else {
    choose("postExit");
    post().exitNotice().find<kit::Button>("Save")->press();
    kit::test::type(*post().planSaveFallback().find<kit::TextItem>("plan"), "mine");
  }
  post().planSaveFallback().find<kit::Button>("save")->press();
  kit::App::instance().processEvents();
  // The write permission is put back so that TearDown can delete the directory and its contents.
  fs::permissions(dir / "demo/amp.SAV", fs::perms::owner_all);
  EXPECT_EQ(gQuits, 0);
  EXPECT_TRUE(post().exitNotice().isOpen());
  // The two branches fail for different reasons, so only the presence of a message is checked and
  // not its text.
  EXPECT_FALSE(drainMessages().empty());
}

TEST_F(PostGui, TheCloseBoxRunsTheExitFlow) {
  choose("postAddPane");
  // Closing through the window frame has to take the same path as the Exit command: with a changed
  // display it asks and does not quit.
  kit::test::requestClose(post().dialog());
  kit::App::instance().processEvents();
  EXPECT_TRUE(post().exitNotice().isOpen());
  EXPECT_EQ(gQuits, 0);
}

struct UpdateCase {
  const char* name;
  int status;
  const char* message;
};

// The text depends on the status number alone, so these cases run without the window fixture.
struct UpdateMessages : ::testing::TestWithParam<UpdateCase> {};

// Statuses 0 and 1 give an empty text, so there is nothing to report. Status 8 and the
// out-of-range 42 give the same text as status 2.
TEST_P(UpdateMessages, EachStatusHasItsText) { EXPECT_EQ(postUpdateMessage(GetParam().status), GetParam().message); }

INSTANTIATE_TEST_SUITE_P(
    Statuses, UpdateMessages,
    ::testing::Values(UpdateCase{"Ok0", 0, ""}, UpdateCase{"Ok1", 1, ""},
                      UpdateCase{"Bad2", 2, "Bad data files in design."},
                      UpdateCase{"Empty", 3, "Empty data files in design."},
                      UpdateCase{"Stale", 4, "Stale NFS handle."}, UpdateCase{"Opening", 5, "Error opening files."},
                      UpdateCase{"Closing", 6, "Error closing file."}, UpdateCase{"Unknown", 7, "Unknown file error."},
                      UpdateCase{"Memory", 8, "Bad data files in design."}, UpdateCase{"Fatal", 9, "Fatal error."},
                      UpdateCase{"Beyond", 42, "Bad data files in design."}),
    sondrx::test::ByField<&UpdateCase::name>{});

TEST_F(PostGui, UpdateAfterAFileWasEmptiedReportsItAndStillRecomputes) {
  openDemo();
  plotStep(1);
  int recomputed = 0;
  // Replaces the recomputation with a counter. The services are shared beyond this test and the
  // lambda refers to a local variable, so the hook is cleared at the end.
  postServices().recomputeExpressions = [&] { ++recomputed; };
  choose("postUpdateAll");
  EXPECT_EQ(recomputed, 1);
  EXPECT_TRUE(drainMessages().empty());
  // The transient file cut to nothing and touched: the re-read fails.
  std::ofstream(dir / "demo/amp.tr0", std::ios::trunc).close();
  // The time is moved five seconds ahead, so that the file counts as newer even where the file
  // system stores coarse times.
  fs::last_write_time(dir / "demo/amp.tr0", fs::file_time_type::clock::now() + std::chrono::seconds(5));
  choose("postUpdateAll");
  // The count goes up although the read failed: expressions are recomputed after each update,
  // whatever its status.
  EXPECT_EQ(recomputed, 2);
  const auto msgs = drainMessages();
  ASSERT_FALSE(msgs.empty());
  EXPECT_NE(postUpdateMessage(3) + postUpdateMessage(2), "");
  EXPECT_TRUE(has(msgs, "Empty data files in design.") || has(msgs, "Bad data files in design.")) << msgs[0];
  postServices().recomputeExpressions = nullptr;
}

TEST_F(PostGui, CloseWindowShowsTheLauncherWhoseCommandBringsItBack) {
  // The launcher's command is enabled only while the post window is closed; this is checked before
  // closing, after closing and after reopening.
  EXPECT_FALSE(kit::App::instance().commandEnabled("Postprocessor"));
  choose("postClose");
  EXPECT_FALSE(post().dialog().isOpen());
  EXPECT_TRUE(top->dialog().isOpen());
  EXPECT_TRUE(kit::App::instance().commandEnabled("Postprocessor"));
  auto* icon = top->dialog().find<kit::Button>("Postprocessor");
  ASSERT_NE(icon, nullptr);
  kit::test::click(*icon, kit::Point{5, 5});
  kit::App::instance().processEvents();
  EXPECT_TRUE(post().dialog().isOpen());
  // The two windows take turns: opening the post window closes the launcher.
  EXPECT_FALSE(top->dialog().isOpen());
  EXPECT_FALSE(kit::App::instance().commandEnabled("Postprocessor"));
}

// A pane dragged as its title drags it: one row whose cell is the pane.
struct PaneDrag final : drag::DragItem {
  PaneDrag(pnlPane* p, kit::Window& w, kit::Rect screen) : DragItem(drag::kDragPane, &w), pane(p), at(screen) {}
  kit::Rect bounds() const override { return at; }
  const kit::Image* dragImage(unsigned) const override { return nullptr; }
  const kit::Image* acceptImage(unsigned) const override { return nullptr; }
  const kit::Image* rejectImage(unsigned) const override { return nullptr; }
  bool beginDrag() override { return true; }
  void endDrag() override {}
  void afterDrop() override {}
  const drag::DragPayload* payload() override {
    // The rows are rebuilt on each call but kept in a member, so the returned pointer stays good
    // as long as the item lives.
    rows = {drag::DragRow{drag::DragCell(pane)}};
    return &rows;
  }
  pnlPane* pane;
  // The area in which a press starts this drag, in screen coordinates.
  kit::Rect at;
  drag::DragPayload rows;
};

// Adds to the window fixture the steps for dragging panes: finding a point on a pane, carrying a
// pane there and reading the order that results.
struct PaneDrop : PostGui {
  // The screen point at a fraction of pane i's height from its bottom.
  kit::Point onPane(int i, double fraction) {
    const kit::Rect v = post().paneListView().item()->rectInWindow(true);
    const kit::Rect r = list().paneAt(i)->rect();
    return kit::Point{v.x + r.x + r.width / 2, v.y + r.y + static_cast<int>(r.height * fraction)};
  }
  // Presses on pane `from`, drags and drops at `to` through the program's manager.
  void dragPane(int from, kit::Point to) {
    kit::Dialog& d = post().dialog();
    const kit::Point start = onPane(from, 0.5);
    // A square of 10 by 10 around the press point, so that the press is sure to fall on the item.
    PaneDrag item(list().paneAt(from), d, kit::Rect{start.x - 5, start.y - 5, 10, 10});
    dnd->addDragItem(&item);
    drag::DndEvent ev;
    ev.pos = start;
    ev.binding = "Drag";
    ev.item = ev.window = &d;
    ASSERT_TRUE(dnd->buttonDown(&d, ev));
    ev.pos = to;
    // The motion comes between press and release so that the manager knows the target under the
    // pointer before the drop.
    dnd->dragMotion(ev);
    ASSERT_TRUE(dnd->buttonUp(&d, ev));
    // The item lives on this function's stack and the manager holds its address, so it is taken
    // out before the function returns.
    dnd->removeDragItem(&item);
    kit::App::instance().processEvents();
  }
  // Collects the pane pointers from 1 upward. Comparing pointers follows each pane itself, even if
  // titles or numbers change with the move.
  std::vector<pnlPane*> order() {
    std::vector<pnlPane*> v;
    for (int i = 1; i < list().paneCount(); ++i) v.push_back(list().paneAt(i));
    return v;
  }
};

TEST_F(PaneDrop, APaneDroppedOnTheUpperHalfOfAnotherGoesBeforeIt) {
  // Shown again and again, the window keeps one drop site: one drop, one move.
  for (int i = 0; i < 3; ++i) top->showPost();
  choose("postAddPane");
  choose("postAddPane");
  const auto before = order();
  ASSERT_EQ(before.size(), 3u);
  // Dropping the third pane on the upper half of the first turns the order 1, 2, 3 into 3, 1, 2.
  dragPane(3, onPane(1, 0.9));
  EXPECT_EQ(order(), (std::vector<pnlPane*>{before[2], before[0], before[1]}));
}

TEST_F(PaneDrop, APaneDroppedOnTheLowerHalfOfAnotherGoesAfterIt) {
  choose("postAddPane");
  choose("postAddPane");
  const auto before = order();
  ASSERT_TRUE(QILrecordingStart((dir / "rec.qil").string()));
  dragPane(1, onPane(3, 0.1));
  ASSERT_TRUE(QILrecordingFinish());
  EXPECT_EQ(order(), (std::vector<pnlPane*>{before[1], before[2], before[0]}));
  std::ifstream in(dir / "rec.qil");
  std::stringstream s;
  s << in.rdbuf();
  // The journal gives the place the pane ends up in: pane 1 goes behind pane 3, the others move
  // up, and it becomes number 3 itself.
  EXPECT_EQ(s.str(), "pnlMovePane(1, 3);\n");
}

TEST_F(PaneDrop, APaneDroppedOnItselfStaysWhereItIs) {
  choose("postAddPane");
  const auto before = order();
  // The lower half would mean "after this pane"; with the dragged pane as its own target that must
  // not change places with its neighbour.
  dragPane(1, onPane(1, 0.2));
  EXPECT_EQ(order(), before);
}

// A drop point and the window rectangle expected from it, both in screen coordinates with the
// origin at the lower left.
struct DropCase {
  const char* name;
  kit::Point at;
  kit::Rect expect;
};

struct LauncherDrop : ::testing::TestWithParam<DropCase> {};

TEST_P(LauncherDrop, TheWindowIsCentredOnTheDropPointAndCutToTheScreen) {
  const kit::Rect screen{0, 0, 1280, 1024};
  EXPECT_EQ(TopLevel::dropRect(kit::Size{400, 300}, GetParam().at, screen), GetParam().expect);
}

// The window is 400 by 300, so its corner lies 200 left of and 150 below the drop point. At (1279,
// 1023) that gives (1079, 873), and the screen leaves 1280 - 1079 = 201 by 1024 - 873 = 151. At
// (101, 100) the corner would be (-99, -50), so 301 by 250 remain.
INSTANTIATE_TEST_SUITE_P(Points, LauncherDrop,
                         ::testing::Values(DropCase{"Middle", {640, 512}, {440, 362, 400, 300}},
                                           DropCase{"LowerLeftCorner", {0, 0}, {0, 0, 200, 150}},
                                           DropCase{"UpperRightCorner", {1279, 1023}, {1079, 873, 201, 151}},
                                           DropCase{"OddHalf", {101, 100}, {0, 0, 301, 250}}),
                         sondrx::test::ByField<&DropCase::name>{});

TEST_F(PostGui, ThePictureOfTheDemoPlanIsDrawn) {
  openDemo();
  ASSERT_EQ(eval("planOpen(\"overview\");"), QILt()) << QILerrorText();
  kit::App::instance().processEvents();
  // Written next to the program directory and not into the scratch directory, so the picture is
  // still there to look at after TearDown.
  const std::string png = (fs::path(SONDRX_BIN_DIR).parent_path() / "post-window-demo.png").string();
  ASSERT_EQ(eval("pnlWindowPng(\"" + png + "\");"), QILt()) << QILerrorText();
  // A rough check that something was drawn: a blank window would compress to far less.
  EXPECT_GT(fs::file_size(png), 20000u);
  EXPECT_EQ(panes(), 3);
}

}  // namespace
