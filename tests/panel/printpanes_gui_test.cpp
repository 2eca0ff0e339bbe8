// The real pane list saved as a plan and printed: a golden plan of three panes, the plan
// saved, loaded and saved again, and the panes printed to PostScript and EPS through
// pnlPrint, each file checked by Ghostscript and rendered for review beside the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "design/design.h"
#include "error/error.h"
#include "expr/builtins.h"
#include "gdm/planwriter.h"
#include "general/pref.h"
#include "kit/prefs.h"
#include "kit/resource.h"
#include "kit/testing.h"
#include "kit/window.h"
#include "panel/pane.h"
#include "panel/panelist.h"
#include "panel/panelistview.h"
#include "panel/planout.h"
#include "panel/printdialog.h"
#include "panel/printpanes.h"
#include "panel/printsetup.h"
#include "panel/xyplot.h"
#include "print/ghostscript.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/qil.h"

namespace fs = std::filesystem;

namespace {

// These tests drive the pane list through script text, just as a saved plan does, and read the
// result back from the list, the plan text or the printed file. The fixture builds the
// interpreter, pane list, window and view anew for each test, and threePanes() gives every test
// the same content. Plans are compared as text, printed files go through Ghostscript for their
// page count, and after printing the panes are checked for their old state. The print options live
// in one global setup that the tests, pnlPrint and the dialog share.
const std::string kDemo = std::string(SONDRX_SOURCE_DIR) + "/examples/demo/amp.sp";

struct PrintPanes : ::testing::Test {
  std::unique_ptr<kit::Dialog> window;
  std::unique_ptr<pnlPaneList> list;
  std::unique_ptr<pnlPaneListView> view;
  // The process id keeps parallel runs apart. Tests of one process use the same name in turn,
  // since SetUp creates the folder and TearDown removes it.
  fs::path dir;

  void SetUp() override {
    kit::test::app();
    kit::ResourceFile::setDirectory(SONDRX_BIN_DIR);
    prefLoadDefaults("prefs.vr");
    prefLoadDefaults("panel.vr");
    // The reset comes before the registrations, so that every test begins with a fresh interpreter
    // and its own set of builtins.
    QILresetMachine();
    gdmRegisterBuiltins();
    designRegisterBuiltins();
    exprDefineBuiltins();
    list = std::make_unique<pnlPaneList>();
    pnlRegisterPrintBuiltins();
    window = pnlPaneListView::makeWindow(900, 700);
    view = std::make_unique<pnlPaneListView>(*list, window->root());
    window->open();
    kit::App::instance().processEvents();
    dir = fs::temp_directory_path() / ("printpanes_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    // Teardown runs from user to used: printing first, then the view, which was built on both the
    // list and the window's root, then the list and the window.
    pnlPrintShutdown();
    view.reset();
    list.reset();
    window.reset();
    designMgrCloseAll();
    fs::remove_all(dir);
    // Drains the error queue, so that messages raised by one test are not found by the next.
    while (errPopMessage()) {
    }
  }
  QILobject* eval(const std::string& t) {
    // Clearing first makes an error seen below belong to this text and not to an earlier call. A
    // failure is recorded but does not stop the test.
    QILclearError();
    QILobject* v = QILevalString(t);
    EXPECT_EQ(QILerrorText(), nullptr) << t << ": " << QILerrorText();
    return v;
  }
  std::string plan() {
    PlanStringWriter w;
    pnlPaneListSavePlan(*list, w);
    // The writer's state is checked before take() hands out the text, so a failed save is reported
    // here and not just as a text mismatch.
    EXPECT_TRUE(w.ok());
    return w.take();
  }
  // Three panes: a stacked pair with explicit ranges, a log frequency axis, a long title.
  void threePanes() {
    eval("designOpen(\"" + kDemo + "\");");
    // tx and fx are script variables that the later evals use as x signals, so this line must run
    // after designOpen has set D0 and before any curve is added.
    eval("tx = node(D0, \"A0\", \"TIME\"); fx = node(D0, \"A1\", \"HERTZ\");");
    eval("pnlAddPane(); pnlAddPane(); pnlAddPane();");
    // The order counts: the plan numbers the curves of a pane as they were added, v(out as 0 and
    // v(in as 1.
    eval("pnlAddCurve(1, node(D0, \"A0\", \"v(out\"), tx); pnlAddCurve(1, node(D0, \"A0\", \"v(in\"), tx);");
    eval("pnlStackedMode(1, 1); pnlSetTitle(1, \"Step \\\"response\\\"\");");
    // The argument after the pane is the scale type, 0 here and 1 for the logarithmic axis of pane
    // 2; the range follows it.
    eval("pnlSetXScaleRange(1, 0, 0, 2.5e-5); pnlSetY1ScaleRange(1, 0, -0.25, 1.5);");
    eval("pnlSetStackedScaleRange(1, node(D0, \"A0\", \"v(out\"), 0, -0.5, 1.25);");
    eval("pnlSetStackedScaleRange(1, node(D0, \"A0\", \"v(in\"), 0, 0, 1);");
    eval("pnlAddCurve(2, node(D0, \"A1\", \"v(out\"), fx); pnlSetXScaleRange(2, 1, 10, 1e6);");
    eval("pnlSetY1ScaleRange(2, 0, 0, 1.2);");
    eval("pnlAddCurve(3, node(D0, \"A0\", \"i(r1\"), tx); pnlSetXScaleRange(3, 0, 1e-6, 2e-5);");
    eval("pnlSetY1ScaleRange(3, 0, -1e-3, 1e-3);");
    // The title is longer than the 255 characters a pane keeps, which tests the cut. The two
    // selection calls leave pane 2 as the only selected one.
    eval("pnlSetTitle(3, \"" + std::string(300, 'T') + "\"); pnlSelectPane(2); pnlUnselectPane(3, 0);");
  }
};

TEST_F(PrintPanes, GoldenPlanOfThreePanes) {
  threePanes();
  std::string t = plan();
  const std::string out = "node(D0,\"A0\",\"v(out\")", in = "node(D0,\"A0\",\"v(in\")", tx = "node(D0,\"A0\",\"TIME\")";
  // Panes are written relative to base, so a plan can be loaded behind existing panes. Exponents
  // have three digits and small values keep a short mantissa: 2.5e-5 becomes 2.5e-005 and -0.5
  // becomes -5e-001.
  const std::string want =
      "pnlAddPane();\npnlAddPane();\npnlAddPane();\n"
      "pnlAddCurve(base+1, " +
      out + ", " + tx +
      ", 0);\n"
      "pnlAddCurve(base+1, " +
      in + ", " + tx +
      ", 1);\n"
      "pnlShowPane(base+1, 1);\n"
      "pnlUnselectPane(base+1, 0);\n"
      "pnlSetTitle(base+1, \"Step \\\"response\\\"\");\n"
      "pnlStackedMode(base+1, 1);\n"
      "pnlSetXScaleRange(base+1, 0, 0.0e+000, 2.5e-005);\n"
      "pnlSetY1ScaleRange(base+1, 0, -2.5e-001, 1.5e+000);\n"
      "pnlSetStackedScaleRange(base+1, " +
      out +
      ", 0, -5e-001, 1.25e+000);\n"
      "pnlSetStackedScaleRange(base+1, " +
      in + ", 0, 0.0e+000, 1.0e+000);\n";
  // Only the leading part, the three adds and all of pane 1, is compared as a whole; panes 2 and 3
  // are checked by single lines below.
  EXPECT_EQ(t.substr(0, want.size()), want) << t;
  EXPECT_NE(t.find("pnlAddCurve(base+2, node(D0,\"A1\",\"vr(out\"), node(D0,\"A1\",\"HERTZ\"), 0);\n"
                   "pnlShowPane(base+2, 1);\npnlSelectPane(base+2);\n"),
            std::string::npos)
      << t;
  // Decimals grow with the size of the value: 10 is written as 1.00e+001 and 1e6 as
  // 1.0000000e+006.
  EXPECT_NE(t.find("pnlSetXScaleRange(base+2, 1, 1.00e+001, 1.0000000e+006);\n"), std::string::npos) << t;
  EXPECT_NE(t.find("pnlSetTitle(base+3, \"" + std::string(255, 'T') + "\");\n"), std::string::npos);
  EXPECT_NE(t.find("pnlSetXScaleRange(base+3, 0, 1e-006, 2e-005);\n"), std::string::npos) << t;
}

TEST_F(PrintPanes, SaveLoadSaveGivesTheSameText) {
  threePanes();
  const std::string first = plan();
  // Open the plan as a plan is opened: every pane gone, base 0, the file evaluated.
  while (list->paneCount() > 1) eval("pnlDeletePane(1, 1);");
  // With base at 0, base+1 to base+3 in the plan name panes 1 to 3 again.
  QILsetVarFixnum("base", 0);
  fs::path file = dir / "three.plan";
  {
    PlanFileWriter w(file.string());
    pnlPaneListSavePlan(*list, w);  // an empty list writes nothing
    ASSERT_TRUE(w.close());
  }
  EXPECT_EQ(gstest::slurp(file.string()), "");
  // What is evaluated is the text kept in first; the file above serves only the check of the empty
  // list.
  eval(first);
  // paneCount() includes index 0, which is no added pane, so three panes give 4. The loop above
  // stops at 1 for the same reason.
  ASSERT_EQ(list->paneCount(), 4);
  EXPECT_EQ(plan(), first);
  EXPECT_TRUE(list->plotAt(1)->stacked());
  EXPECT_EQ(list->plotAt(1)->curves().count(), 2);
  EXPECT_FALSE(list->plotAt(1)->selected());
  EXPECT_TRUE(list->plotAt(2)->selected());
  EXPECT_FALSE(list->plotAt(3)->selected());
  EXPECT_EQ(list->plotAt(2)->bottomAxes().overlayAxis(0)->axisGetScaleType(), pnlScaleLog);
  EXPECT_EQ(list->plotAt(3)->title().text(), std::string(255, 'T'));
}

TEST_F(PrintPanes, PrintedPagesOfTheDisplay) {
  threePanes();
  // With the variable set, the output goes to that folder and outlives the test; otherwise it goes
  // to dir, which TearDown deletes.
  const bool keep = std::getenv("SONDRX_REVIEW_DIR") != nullptr;
  const std::string out = keep ? std::getenv("SONDRX_REVIEW_DIR") : dir.string();
  // This is a reference to the global setup, so what is set here holds for the pnlPrint calls
  // evaluated below.
  pnlPrintSetup& s = pnlPrintSetupGlobal();
  s.setDestination(pnlPrintSetup::ToFile);
  s.setPostScript(1);
  s.setEps(0);
  s.setFileName(out + "/review-print-panes.ps");
  // One pane per page, landscape: three pages turned on portrait paper.
  eval("pnlPrint(\"all\", \"single\", \"\", \"letter\", \"landscape\", \"color\");");
  EXPECT_EQ(gstest::check(s.fileName(), 3), "");
  EXPECT_NE(gstest::pageText(s.fileName()).find("Step \"response\""), std::string::npos);
  // Three panes on one portrait EPS page.
  s.setEps(1);
  s.setFileName(out + "/review-print-shared.eps");
  eval("pnlPrint(\"all\", \"multiple\", \"\", \"a4\", \"portrait\", \"mono\");");
  EXPECT_EQ(gstest::check(s.fileName(), 1), "");
  // The screen is as it was: visibility, selection, layout.
  EXPECT_TRUE(list->plotAt(2)->selected());
  EXPECT_FALSE(list->plotAt(1)->printing());
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(list->plotAt(i)->visible());
  if (keep) {
    gstest::render(out + "/review-print-panes.ps", 60, out + "/review-print-panes-%d.png");
    gstest::render(out + "/review-print-shared.eps", 100, out + "/review-print-shared.png");
    // Pending events and drawing are finished first, so the picture shows the panes as they stand
    // after printing.
    kit::App::instance().processEvents();
    view->flush();
    kit::test::renderToPng(*window, out + "/review-print-screen.png");
  }
}

TEST_F(PrintPanes, PrintCommandTogglesTheDialogOfTheSameSetup) {
  threePanes();
  pnlOpenPrintSetup();
  pnlPrintDialog* d = pnlPrintSetupDialog();
  ASSERT_NE(d->window(), nullptr);
  EXPECT_TRUE(d->window()->isOpen());
  // The dialog shows the options a script set.
  pnlPrintSetup& s = pnlPrintSetupGlobal();
  s.setDestination(pnlPrintSetup::ToFile);
  s.setPostScript(1);
  s.setFileName((dir / "toggle.ps").string());
  eval("pnlPrint(\"all\", \"multiple\", \"\", \"legal\", \"portrait\", \"color\");");
  // The dialog was already open when the script changed the setup, so it is told to read the
  // options again before its buttons are checked.
  d->updateDialog();
  EXPECT_TRUE(d->dialog()->find<kit::RadioItem>("postPrintLegalSize")->checked());
  EXPECT_TRUE(d->dialog()->find<kit::RadioItem>("postPrintManyPages")->checked());
  // The same call that opened the dialog closes it when it is open.
  pnlOpenPrintSetup();
  EXPECT_FALSE(d->window()->isOpen());
}

TEST_F(PrintPanes, PrintingSelectedPanesLeavesTheOthersAlone) {
  threePanes();
  // The three panes now differ: 1 is visible and unselected, 2 is visible and selected, 3 is
  // hidden. Only pane 2 is printed, and the others must come out of it unchanged.
  eval("pnlHidePane(3, 1);");
  pnlPrintSetup& s = pnlPrintSetupGlobal();
  s.setDestination(pnlPrintSetup::ToFile);
  s.setPostScript(1);
  s.setEps(0);
  s.setFileName((dir / "selected.ps").string());
  eval("pnlPrint(\"selected\", \"multiple\", \"\", \"letter\", \"portrait\", \"color\");");
  EXPECT_EQ(gstest::check(s.fileName(), 1), "");
  EXPECT_FALSE(list->plotAt(3)->visible());
  EXPECT_TRUE(list->plotAt(1)->visible());
  EXPECT_FALSE(list->plotAt(1)->selected());
}

}  // namespace
