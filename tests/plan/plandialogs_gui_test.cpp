// The plan dialogs on the offscreen platform, driven as a user would (typing the name, pressing
// the buttons, answering the questions): a plan saved and opened again shows exactly what was
// saved; the questions, refusals and messages; a plan whose designs are not open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "design/design.h"
#include "error/error.h"
#include "expr/builtins.h"
#include "gdm/planwriter.h"
#include "general/pref.h"
#include "kit/resource.h"
#include "kit/testing.h"
#include "kit/window.h"
#include "panel/pane.h"
#include "panel/panelist.h"
#include "panel/planout.h"
#include "plan/plan.h"
#include "plan/plandialogs.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/journal/journal.h"
#include "qil/qil.h"

namespace fs = std::filesystem;

namespace {

// A global, because a builtin is a plain function pointer and cannot reach the fixture.
int gQuits = 0;
// Stands in for quit in the interpreter, so that the exit test can count it and go on running.
QILobject* countQuit(QILobject*) {
  ++gQuits;
  return QILt();
}
const QILbuiltinDef kQuit[] = {{"quit", countQuit, "", 0, 0, 0}};

class PlanDialogs : public ::testing::Test {
 protected:
  // The application and the resource folder are process-wide, so they are set up once for the
  // suite.
  static void SetUpTestSuite() {
    kit::test::app();
    kit::ResourceFile::setDirectory(SONDRX_SOURCE_DIR "/resources");
  }
  void SetUp() override {
    prefLoadDefaults("prefs.vr");
    prefLoadDefaults("panel.vr");
    QILresetMachine();
    QILregisterJournalBuiltins();
    gdmRegisterBuiltins();
    designRegisterBuiltins();
    exprDefineBuiltins();
    list_ = std::make_unique<pnlPaneList>();
    planDefineBuiltins();
    QILdefBuiltins(kQuit);
    // The counter outlives the fixture and has to start from zero in each test.
    gQuits = 0;
    dir_ = fs::temp_directory_path() / ("plan_dialogs_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy(fs::path(SONDRX_SOURCE_DIR) / "examples/demo", dir_ / "demo");
    // Removes a plan folder that may have come with the copy, so the tests start without one and
    // can check that a save makes it.
    fs::remove_all(dir_ / "demo/amp.SAV");
    planDialogsCreate();
    ASSERT_NE(planDialogs(), nullptr);
    errDiscardMessages();
    kit::test::clearNoticesSeen();
    // The function reads answer_ when a question is asked, so a test can change its mind between
    // two questions. It captures the fixture and must be taken away again in TearDown.
    kit::test::answerNotices([this](const std::string&) { return answer_; });
    // Started last, so that the journal holds the test's own actions and nothing of the setup.
    ASSERT_TRUE(QILrecordingStart((dir_ / "rec.qil").string()));
  }
  void TearDown() override {
    // Comes before the folder with the recording is removed. A test that called recorded() has
    // finished the recording already, so this may be the second call.
    QILrecordingFinish();
    kit::test::answerNotices({});
    planDialogsDestroy();
    list_.reset();
    designMgrCloseAll();
    errDiscardMessages();
    fs::remove_all(dir_);
  }

  void openDesign(const std::string& sub = "demo") {
    // Clears an older error, so that the text printed on a failure is that of this open.
    QILclearError();
    ASSERT_EQ(QILevalString("designOpen(\"" + (dir_ / sub / "amp.sp").string() + "\");"), QILt()) << QILerrorText();
    errDiscardMessages();
  }
  // Two panes, the second titled, as user actions (they mark the display changed).
  void showTwoPanes(const std::string& d = "D0") {
    // Run with QILexecText, where openDesign evaluates its text with QILevalString.
    for (const char* t :
         {"p = pnlAddPane();", "pnlAddCurve(p, node(D0, \"A0\", \"v(out\"), node(D0, \"A0\", \"TIME\"));",
          "q = pnlAddPane();", "pnlSetTitle(q, \"Input\");"})
      QILexecText(t);
    // The second pane's curve comes from the design named by d, so that a plan can span two
    // designs.
    QILexecText("pnlAddCurve(q, node(" + d + ", \"A0\", \"v(in\"), node(" + d + ", \"A0\", \"TIME\"));");
    QILcmdSetDisplayChanged();
    ASSERT_EQ(panes(), 2);
  }
  int panes() const { return list_->paneCount() - 1; }
  // What the panes and designs are now, in the plan's own words.
  std::string shown() {
    // Writes the designs and then the panes through a plan writer into a string. Equal strings
    // mean an equal display, so one comparison covers panes, curves, titles and designs.
    PlanStringWriter w;
    designMgrWritePlan(w);
    pnlPaneListSavePlan(*list_, w);
    return w.text();
  }
  std::string recorded() {
    // The recording is ended so that the file is complete when it is read. What the test does
    // afterwards is no longer journalled, so this belongs near its end.
    QILrecordingFinish();
    std::ifstream in(dir_ / "rec.qil");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> messages() {
    // Putting each message in front turns the order round: popping "b" and then "a" gives "a",
    // "b". Reading also empties the queue.
    std::vector<std::string> out;
    while (auto m = errPopMessage()) out.insert(out.begin(), m->text);  // newest first in the queue
    return out;
  }
  fs::path saved() const { return dir_ / "demo/amp.SAV"; }

  PlanUI& ui() { return *planDialogs(); }
  static void pressButton(kit::Dialog& d, const char* name) {
    auto* b = d.find<kit::Button>(name);
    ASSERT_NE(b, nullptr) << name;
    // The click goes to the middle of the button in the button's own coordinates, hence the size
    // without the position.
    const kit::Rect r = b->rect();
    kit::test::click(*b, {r.width / 2, r.height / 2});
  }
  // Types the plan name into the save dialog and presses Save.
  void saveAs(const std::string& name) {
    ASSERT_TRUE(ui().saveDialog().isOpen());
    auto* t = ui().saveDialog().find<kit::TextItem>("plan");
    ASSERT_NE(t, nullptr);
    // The old name is removed before the click that leads into the field, so the typed characters
    // are the whole name. With an empty name nothing is typed and the field stays empty.
    t->clear();
    kit::test::click(*t, {4, 4});
    kit::test::type(*t, name);
    pressButton(ui().saveDialog(), "save");
  }
  // Picks a plan in an open or delete dialog's choice with the keyboard.
  static void choose(kit::Dialog& d, const std::string& name) {
    auto* c = d.find<kit::ChoiceItem>("choose");
    ASSERT_NE(c, nullptr);
    const std::vector<std::string> all = c->choices();
    // The position in the list is the goal; the arrow keys then move the selection one entry at a
    // time until it is reached, from either side.
    const auto at = std::find(all.begin(), all.end(), name);
    ASSERT_NE(at, all.end()) << name;
    kit::test::click(*c, {4, 4});
    kit::test::key(*c, kit::key::Escape);  // the popup the click opened
    while (c->selected() > at - all.begin()) kit::test::key(*c, kit::key::Up);
    while (c->selected() < at - all.begin()) kit::test::key(*c, kit::key::Down);
    ASSERT_EQ(c->selected(), at - all.begin());
  }

  std::unique_ptr<pnlPaneList> list_;
  fs::path dir_;
  // The button that answers a question: 0 is OK and 1 is Cancel.
  int answer_ = 0;
};

TEST_F(PlanDialogs, SavedPlanOpensToExactlyWhatWasShown) {
  openDesign();
  showTwoPanes();
  // Taken before the save, to be compared with what is shown once the plan is opened again.
  const std::string before = shown();
  ASSERT_EQ(planUiShowSave(), 1);
  EXPECT_EQ(ui().saveDialog().find<kit::Label>("designName")->text(), saved().string());
  saveAs("two");
  EXPECT_FALSE(ui().saveDialog().isOpen());
  ASSERT_TRUE(fs::is_regular_file(saved() / "two.cfg")) << "the folder is made by the save";
  EXPECT_EQ(QILcmdDisplayChanged(), 0);
  EXPECT_TRUE(messages().empty());

  // Another display, then the plan again: the question first, then exactly what was saved.
  QILexecText("pnlDeletePane(1, 1);");
  QILexecText("pnlAddPane();");
  QILexecText("pnlAddPane();");
  // The save has cleared the mark, and the question is asked only for a changed display.
  QILcmdSetDisplayChanged();
  ASSERT_EQ(planUiShowOpen(), 1);
  EXPECT_EQ(kit::test::noticesSeen(), std::vector<std::string>{"Display has changed.  Discard current display?"});
  ASSERT_TRUE(ui().openDialog().isOpen());
  choose(ui().openDialog(), "two");
  pressButton(ui().openDialog(), "open");
  EXPECT_FALSE(ui().openDialog().isOpen());
  EXPECT_EQ(ui().chosenPlan(), "two");
  EXPECT_EQ(panes(), 2);
  EXPECT_EQ(shown(), before);
  EXPECT_EQ(QILcmdDisplayChanged(), 0);
  EXPECT_TRUE(messages().empty());

  // Unchanged now: no question.
  kit::test::clearNoticesSeen();
  ASSERT_EQ(planUiShowOpen(), 1);
  EXPECT_TRUE(kit::test::noticesSeen().empty());
  EXPECT_TRUE(ui().openDialog().isOpen());
  pressButton(ui().openDialog(), "cancel");
  EXPECT_FALSE(ui().openDialog().isOpen());

  // Read last, because it ends the recording. The dialogs' work is in the journal as ordinary
  // commands.
  const std::string rec = recorded();
  EXPECT_NE(rec.find("planSave(\"two\");\n"), std::string::npos) << rec;
  EXPECT_NE(rec.find("planOpen(\"two\");\n"), std::string::npos) << rec;
}

TEST_F(PlanDialogs, DiscardQuestionCancelledKeepsTheDisplay) {
  openDesign();
  showTwoPanes();
  // Saving clears the mark of a changed display, so the new pane is followed by setting it again.
  ASSERT_EQ(planSavePlan("one"), 1);
  QILexecText("pnlAddPane();");
  QILcmdSetDisplayChanged();
  answer_ = 1;
  // The question comes before the dialog, so a Cancel means that the dialog does not open and the
  // three panes stay.
  planUiShowOpen();
  EXPECT_EQ(kit::test::noticesSeen().size(), 1u);
  EXPECT_FALSE(ui().openDialog().isOpen());
  EXPECT_EQ(panes(), 3);
}

TEST_F(PlanDialogs, OverwriteAndDeleteAsk) {
  openDesign();
  showTwoPanes();
  ASSERT_EQ(planSavePlan("p"), 1);
  const std::string first = shown();
  // Makes the display differ from the plan on disk; otherwise a plan kept and a plan overwritten
  // would look the same when opened.
  QILexecText("pnlAddPane();");

  // Cancel the overwrite: the old plan stays.
  answer_ = 1;
  planUiShowSave();
  saveAs("p");
  EXPECT_EQ(kit::test::noticesSeen(), std::vector<std::string>{"Plan \"p\" already exists, overwrite?"});
  // Reads the file back: the two panes of the first save prove that the cancelled save wrote
  // nothing. It also takes the display back to two panes.
  ASSERT_EQ(planOpenPlan("p"), 1);
  EXPECT_EQ(shown(), first);

  // OK overwrites.
  QILexecText("pnlAddPane();");
  const std::string second = shown();
  answer_ = 0;
  planUiShowSave();
  saveAs("p");
  ASSERT_EQ(planOpenPlan("p"), 1);
  EXPECT_EQ(shown(), second);

  // Delete: Cancel keeps it, OK removes it.
  kit::test::clearNoticesSeen();
  answer_ = 1;
  planUiShowDelete();
  ASSERT_TRUE(ui().deleteDialog().isOpen());
  choose(ui().deleteDialog(), "p");
  pressButton(ui().deleteDialog(), "delete");
  EXPECT_EQ(kit::test::noticesSeen(), std::vector<std::string>{"Destroy plan \"p\"?"});
  EXPECT_TRUE(fs::exists(saved() / "p.cfg"));
  answer_ = 0;
  planUiShowDelete();
  // No choice is made this time: "p" is the one plan in the folder.
  pressButton(ui().deleteDialog(), "delete");
  EXPECT_FALSE(fs::exists(saved() / "p.cfg"));
  EXPECT_NE(recorded().find("planDelete(\"p\");\n"), std::string::npos);
  // Nothing left to delete.
  planUiShowDelete();
  EXPECT_FALSE(ui().deleteDialog().isOpen());
  EXPECT_EQ(messages(), std::vector<std::string>{"No configurations present for this design."});
}

TEST_F(PlanDialogs, RefusalsAreMessagesAndChangeNothing) {
  // No design is open yet, so the three dialogs are refused alike: the answer is 0 and a message
  // is queued.
  EXPECT_EQ(planUiShowOpen(), 0);
  EXPECT_EQ(planUiShowSave(), 0);
  EXPECT_EQ(planUiShowDelete(), 0);
  EXPECT_EQ(messages(), (std::vector<std::string>{"No current design", "No current design", "No current design"}));

  openDesign();
  showTwoPanes();
  planUiShowOpen();
  planUiShowDelete();
  EXPECT_EQ(messages(), (std::vector<std::string>{"No configurations present for this design.",
                                                  "No configurations present for this design."}));
  EXPECT_FALSE(ui().openDialog().isOpen());

  planUiShowSave();
  saveAs("");
  EXPECT_TRUE(ui().saveDialog().isOpen()) << "an empty name keeps the dialog open";
  EXPECT_EQ(messages(), std::vector<std::string>{"No name entered for configuration."});
  // Seen from the plan folder demo/amp.SAV this name would lead to demo/outside.cfg, so that is
  // where a file must not appear. The dialog is still open from the empty name.
  saveAs("../outside");
  EXPECT_FALSE(fs::exists(dir_ / "demo/outside.cfg"));
  EXPECT_FALSE(fs::exists(saved() / "../outside.cfg"));
  const std::vector<std::string> m = messages();
  ASSERT_EQ(m.size(), 1u);
  // The message is compared in part, around the words that do not depend on the name typed.
  EXPECT_NE(m[0].find("is not a plan name"), std::string::npos) << m[0];

  // Storage that is a file, not a folder.
  fs::remove_all(saved());
  std::ofstream(saved()) << "not a folder";
  planUiShowOpen();
  planUiShowSave();
  EXPECT_EQ(messages(), (std::vector<std::string>{"Error in plan storage for current design.",
                                                  "Error in plan storage for current design."}));
  EXPECT_EQ(panes(), 2);
}

TEST_F(PlanDialogs, ExitWithSaveQuitsOnlyAfterTheSave) {
  openDesign();
  showTwoPanes();
  int asked = 0;
  // Counts how often the dialog ends without a save; the function passed before it runs after a
  // save that worked.
  auto exitAgain = [&] { ++asked; };
  // What the post window's Exit question does once the plan is saved.
  auto quit = [] { QILcmdApply(QILcmdString(QILcommand(), "quit"), QILcmdEnd); };

  // Cancelled: the Exit question again, no quit.
  planUiShowSave(quit, exitAgain);
  pressButton(ui().saveDialog(), "cancel");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(gQuits, 0);

  // A save that fails (the folder cannot be made): the question again, no quit.
  std::ofstream(saved()) << "not a folder";
  fs::permissions(dir_ / "demo", fs::perms::owner_read | fs::perms::owner_exec);
  fs::remove(saved());
  planUiShowSave(quit, exitAgain);
  saveAs("x");
  fs::permissions(dir_ / "demo", fs::perms::owner_all);
  // Root is not held back by folder permissions, so the save can succeed there and the failure
  // cannot be checked.
  if (::geteuid() != 0) {
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(gQuits, 0);
    EXPECT_EQ(messages(), std::vector<std::string>{"Cannot create configuration directory."});
  }

  // Saved: quit, journalled.
  asked = 0;
  gQuits = 0;
  planUiShowSave(quit, exitAgain);
  saveAs("last");
  EXPECT_TRUE(fs::exists(saved() / "last.cfg"));
  EXPECT_EQ(gQuits, 1);
  EXPECT_EQ(asked, 0);
  // The two lines are searched as one text, which also proves their order: the save comes first
  // and the quit directly after it.
  EXPECT_NE(recorded().find("planSave(\"last\");\nquit();\n"), std::string::npos);
}

TEST_F(PlanDialogs, PlanOfDesignsNotOpenOffersToOpenThem) {
  // A second copy gives a design with the same signals under another path, so the designs can be
  // told apart by path.
  fs::copy(dir_ / "demo", dir_ / "other", fs::copy_options::recursive);
  openDesign();
  openDesign("other");
  showTwoPanes("D1");  // the second pane shows a signal of the other design
  // A plan is stored beside the current design. Going back to the first one puts "both" where it
  // can still be found after the other design is closed.
  QILexecText("designSelect(0);");
  ASSERT_EQ(planSavePlan("both"), 1);
  // Holds both designs and both panes, so the final comparison also demands that the closed design
  // is open again.
  const std::string before = shown();
  QILexecText("designClose(1);");
  errDiscardMessages();
  ASSERT_EQ(designMgrDesigns().size(), 1u);

  ASSERT_EQ(planUiShowOpen(), 1);
  choose(ui().openDialog(), "both");
  pressButton(ui().openDialog(), "open");
  // The plan names a design that is not open, so opening it leads to this second dialog with the
  // nodes that could not be reached.
  ASSERT_TRUE(ui().unopenedDialog().isOpen());
  EXPECT_EQ(ui().unopenedDialog().find<kit::Label>("Action")->text(), "Press apply to open designs.");
  const kit::CellList& rows = ui().unopenedDialog().find<kit::ListView>("Designs")->cells();
  // The other design once, then its signals the plan could not reach.
  ASSERT_GE(rows.rows(), 2);
  EXPECT_EQ(rows.text(0, 0).rfind("Design: ", 0), 0u) << rows.text(0, 0);
  EXPECT_NE(rows.text(0, 0).find("other/amp"), std::string::npos) << rows.text(0, 0);
  std::vector<std::string> nodes;
  // Starts at 1 because row 0 is the design's heading. The signal is looked for anywhere below it,
  // since other nodes of the curve may be listed as well.
  for (int r = 1; r < rows.rows(); ++r) nodes.push_back(rows.text(r, 0));
  EXPECT_NE(std::find(nodes.begin(), nodes.end(), "     A0:v(in"), nodes.end());

  // One press has to open the missing design and show the plan in full, as the two checks after
  // the dialog has closed demand.
  pressButton(ui().unopenedDialog(), "OK");
  EXPECT_FALSE(ui().unopenedDialog().isOpen());
  EXPECT_EQ(designMgrDesigns().size(), 2u);
  EXPECT_EQ(shown(), before);
}

}  // namespace
