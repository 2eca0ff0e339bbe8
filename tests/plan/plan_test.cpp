// Plans on a copy of the demo design: save makes the folder and writes what is shown, open
// brings back exactly that, a missing plan changes nothing, bad names are refused.
#include "plan/plan.h"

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
#include "general/pref.h"
#include "kit/resource.h"
#include "kit/testing.h"
#include "panel/pane.h"
#include "panel/panelist.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/journal/journal.h"
#include "qil/qil.h"
#include "support/param_names.h"

namespace fs = std::filesystem;

namespace {

// The tests write beside the design file, so they work on a copy in the temporary folder and leave
// the source tree alone.
struct Plans : ::testing::Test {
  std::unique_ptr<pnlPaneList> list;
  fs::path dir;

  void SetUp() override {
    kit::test::app();
    kit::ResourceFile::setDirectory(SONDRX_BIN_DIR);
    prefLoadDefaults("prefs.vr");
    prefLoadDefaults("panel.vr");
    QILresetMachine();
    QILregisterJournalBuiltins();
    gdmRegisterBuiltins();
    designRegisterBuiltins();
    exprDefineBuiltins();
    list = std::make_unique<pnlPaneList>();
    planDefineBuiltins();
    // The process id keeps test programs that run side by side apart; removing the folder first
    // clears what a broken run with the same id left.
    dir = fs::temp_directory_path() / ("plan_test_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Without the recursive option the files directly in the folder are copied and subfolders are
    // not, so a saved plan folder in the source would not come along. The tests that expect no
    // folder rely on this.
    fs::copy(fs::path(SONDRX_SOURCE_DIR) / "examples/demo", dir / "demo");
  }
  // The panes go before the designs, because their curves were made from the designs' nodes.
  void TearDown() override {
    list.reset();
    designMgrCloseAll();
    fs::remove_all(dir);
    while (errPopMessage()) {
    }
  }
  QILobject* eval(const std::string& t) {
    // Clears the last error first, so that an error text read after the call belongs to this text.
    QILclearError();
    return QILevalString(t);
  }
  void openDemo() {
    ASSERT_EQ(eval("designOpen(\"" + (dir / "demo/amp.sp").string() + "\");"), QILt()) << QILerrorText();
  }
  // Panes are numbered from 1.
  int panes() const { return list->paneCount() - 1; }
  // Two panes: the step response and the input, the second titled.
  void showTwoPanes() {
    // From the last pane down, so that a deletion cannot shift the numbers still to be visited.
    for (int i = list->paneCount() - 1; i >= 1; --i) list->deletePane(i, 1);
    // A failed assertion in a helper leaves the helper alone; the test that called it goes on.
    ASSERT_EQ(panes(), 0);
    eval("p = pnlAddPane(); pnlAddCurve(p, node(D0, \"A0\", \"v(out\"), node(D0, \"A0\", \"TIME\"));");
    // The variable q lives in the interpreter and is still set when the title is given in the next
    // call.
    eval("q = pnlAddPane(); pnlAddCurve(q, node(D0, \"A0\", \"v(in\"), node(D0, \"A0\", \"TIME\"));");
    eval("pnlSetTitle(q, \"Input\");");
    ASSERT_EQ(panes(), 2);
  }
  fs::path saved() const { return dir / "demo/amp.SAV"; }
  // A file that cannot be opened reads as an empty string.
  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(Plans, SaveMakesTheFolderAndOpenBringsBackWhatWasShown) {
  openDemo();
  showTwoPanes();
  ASSERT_FALSE(fs::exists(saved()));
  ASSERT_EQ(eval("planSave(\"two\");"), QILt()) << QILerrorText();
  ASSERT_TRUE(fs::is_directory(saved()));
  // The mask leaves the nine permission bits, which must be read, write and search for the owner
  // and nothing for the others.
  EXPECT_EQ(fs::status(saved()).permissions() & fs::perms::all, fs::perms::owner_all);
  const std::string text = read(saved() / "two.cfg");
  EXPECT_NE(text.find("pnlAddPane"), std::string::npos) << text;
  EXPECT_NE(text.find("Input"), std::string::npos) << text;
  EXPECT_EQ(QILcmdDisplayChanged(), 0);

  // A pane too many, so that opening has to remove what is shown and not just add the plan's
  // panes.
  eval("pnlAddPane();");
  ASSERT_EQ(panes(), 3);
  ASSERT_EQ(eval("planOpen(\"two\");"), QILt()) << QILerrorText();
  ASSERT_EQ(panes(), 2);
  EXPECT_EQ(pnlPaneCurveCount(list->paneAt(1)), 1);
  EXPECT_EQ(pnlPaneCurveCount(list->paneAt(2)), 1);
  EXPECT_EQ(QILcmdDisplayChanged(), 0);

  // Saving what was opened writes the same plan again.
  ASSERT_EQ(eval("planSave(\"again\");"), QILt());
  EXPECT_EQ(read(saved() / "again.cfg"), text);
}

TEST_F(Plans, MissingPlanChangesNothing) {
  openDemo();
  showTwoPanes();
  EXPECT_EQ(eval("planOpen(\"nosuch\");"), QILnil());
  EXPECT_NE(QILerrorText(), nullptr);
  EXPECT_EQ(panes(), 2);
  EXPECT_EQ(pnlPaneCurveCount(list->paneAt(1)), 1);
}

TEST_F(Plans, SaveOverwritesAndDeleteRemoves) {
  openDemo();
  showTwoPanes();
  // The first save holds two panes and the second one. If the old file had survived, opening it
  // would bring the second pane back.
  ASSERT_EQ(eval("planSave(\"p\");"), QILt());
  eval("pnlDeletePane(2, 1);");
  ASSERT_EQ(eval("planSave(\"p\");"), QILt());
  ASSERT_EQ(eval("planOpen(\"p\");"), QILt());
  EXPECT_EQ(panes(), 1);
  EXPECT_EQ(eval("planDelete(\"p\");"), QILt());
  EXPECT_FALSE(fs::exists(saved() / "p.cfg"));
  // The folder is still there and just the file is gone, which is a different error from having no
  // folder at all.
  EXPECT_EQ(eval("planDelete(\"p\");"), QILnil());
  EXPECT_STREQ(QILerrorText(), "Configuration not present.");
}

TEST_F(Plans, NothingWithoutACurrentDesign) {
  EXPECT_EQ(eval("planSave(\"p\");"), QILnil());
  EXPECT_EQ(eval("planOpen(\"p\");"), QILnil());
  EXPECT_EQ(eval("planDelete(\"p\");"), QILnil());
}

TEST_F(Plans, DeleteWithoutAFolderIsRefused) {
  openDemo();
  EXPECT_EQ(eval("planDelete(\"p\");"), QILnil());
  EXPECT_STREQ(QILerrorText(), "Permission denied.  Cannot delete configuration.");
}

TEST_F(Plans, FolderThatCannotBeMadeIsReported) {
  openDemo();
  // A plain file under the folder's name makes creating the folder fail for every user, root
  // included, which permissions would not do.
  std::ofstream(saved()) << "a file where the folder goes";
  EXPECT_EQ(eval("planSave(\"p\");"), QILnil());
  EXPECT_STREQ(QILerrorText(), "Cannot create configuration directory.");
}

TEST_F(Plans, ListsCfgInEitherCaseOnly) {
  fs::create_directories(saved());
  for (const char* f : {"a.cfg", "b.CFG", "c.Cfg", "d.cfg.bak", ".cfg"}) std::ofstream(saved() / f) << "x";
  std::vector<std::string> names = planList(saved().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

// The text is a std::string because one case holds a nul, where a plain C string would end.
struct BadName {
  const char* name;
  std::string text;
};

class PlanNames : public Plans, public ::testing::WithParamInterface<BadName> {};

// The functions are called directly, so the name arrives as it is and needs no quoting in a script
// text.
TEST_P(PlanNames, AreRefusedAndWriteNothing) {
  openDemo();
  EXPECT_FALSE(planNameValid(GetParam().text));
  EXPECT_EQ(planSavePlan(GetParam().text), 0);
  EXPECT_NE(QILerrorText(), nullptr);
  EXPECT_FALSE(fs::exists(saved()));
  EXPECT_EQ(planOpenPlan(GetParam().text), 0);
  EXPECT_EQ(planDeleteConfiguration(GetParam().text), 0);
}

// The nul case gives the length 3; without it the string would stop at the nul and be the harmless
// name "a".
INSTANTIATE_TEST_SUITE_P(Cases, PlanNames,
                         ::testing::Values(BadName{"empty", ""}, BadName{"slash", "../x"},
                                           BadName{"inner slash", "a/b"}, BadName{"backslash", "a\\b"},
                                           BadName{"dots", ".."}, BadName{"nul", std::string("a\0b", 3)}),
                         sondrx::test::ByName{});

TEST(PlanCheckNodes, ListsEachDesignOnceWithItsDistinctNodes) {
  // The list of unreachable nodes is shared by the whole process, so it is emptied before and
  // after the test.
  gdmUnreachableReset();
  // Rows as a plan leaves them: a node of D1 twice, one of D2 between.
  QILresetMachine();
  gdmRegisterBuiltins();
  designRegisterBuiltins();
  QILevalString("node(\"D1\", \"A0\", \"v(a\");");
  QILevalString("node(\"D2\", \"A0\", \"v(b\");");
  QILevalString("node(\"D1\", \"A0\", \"v(a\");");
  QILevalString("node(\"D1\", \"A1\", \"v(c\");");
  // No design is open, so the four calls are recorded as they came, the repeated one included;
  // dropping repeats and grouping by design is left to planCheckNodes. D1 comes first because it
  // was met first.
  ASSERT_EQ(gdmUnreachableCount(), 4);
  const std::vector<std::string> rows = planCheckNodes(false);
  EXPECT_EQ(rows, (std::vector<std::string>{"Design: D1", "     A0:v(a", "     A1:v(c", "Design: D2", "     A0:v(b"}));
  gdmUnreachableClear();
}

}  // namespace
