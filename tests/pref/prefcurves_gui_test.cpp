// The preferences dialog's Curves page: the curve style editor filled from the curve-style
// preferences, Apply storing every row in the user's file (once, atomically) and redrawing the
// open plots with the new styles, Revert showing the stored styles again, and a file that
// cannot be written leaving the styles in effect as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "design/design.h"
#include "error/error.h"
#include "expr/builtins.h"
#include "general/plotsym.h"
#include "general/pref.h"
#include "kit/app.h"
#include "kit/prefs.h"
#include "kit/resource.h"
#include "kit/testing.h"
#include "panel/panelist.h"
#include "panel/panelistview.h"
#include "panel/xyplot.h"
#include "pref/prefdialog.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/qil.h"
#include "widgets/colrchsr/colrchsr.h"
#include "widgets/colrchsr/swatch.h"
#include "widgets/stychsr/stychsr.h"
#include "widgets/symchsr/symchsr.h"

namespace sondrx::pref {
namespace {

namespace fs = std::filesystem;
using widgets::CurveEditor;

class CurvesPage : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::test::app();
    kit::ResourceFile::setDirectory(SONDRX_SOURCE_DIR "/resources");
    dir = fs::temp_directory_path() / ("pref_curves_" + std::to_string(getpid()));
    fs::create_directories(dir);
    prefsPath = (dir / "preferences.vr").string();
    kit::Prefs::global().useTestFile(prefsPath);
    prefLoadDefaults("prefs.vr");
    while (errPopMessage()) {
    }
    owner.childClosed = [] {};
  }
  void TearDown() override {
    dialog.reset();
    kit::Prefs::global().useTestFile((dir / "unused.vr").string());
    for (const char* k : {"SymbolArray", "ContArray", "FreqArray", "DashArray"}) kit::Prefs::global().remove(k);
    for (int n = 0; n < kCurveSlots; ++n) kit::Prefs::global().remove(prefCurveColorKey(n));
    fs::remove_all(dir);
  }
  PrefDialog& make() {
    dialog = std::make_unique<PrefDialog>(owner);
    return *dialog;
  }
  static void clickOn(kit::Item& item) {
    kit::Rect r = item.rect();
    kit::test::click(item, kit::Point{r.width / 2, r.height / 2});
  }
  static kit::Point cellCentre(kit::ListView& list, int row) {
    kit::Rect r = list.cellRect({row, 0});
    return kit::Point{r.x + r.width / 2, r.y + r.height / 2};
  }
  // Opens the Curves page as a user does: the second module, then a double click on its page.
  CurveEditor& openByMouse(PrefDialog& d) {
    d.show();
    kit::test::click(d.modules(), cellCentre(d.modules(), 1));
    EXPECT_EQ(d.details().cells().text(0, 0), "Curves");
    EXPECT_TRUE(d.details().selectedRows().empty());
    kit::test::doubleClick(d.details(), cellCentre(d.details(), 0));
    return d.curvesPage();
  }
  fs::path dir;
  std::string prefsPath;
  PrefOwner owner;
  std::unique_ptr<PrefDialog> dialog;
};

TEST_F(CurvesPage, DoubleClickOpensTheEditorFilledWithTheCurrentStyles) {
  kit::Prefs::global().set("ColorCurve-2", kit::Value(kit::Color::rgb(18, 52, 86)));
  prefSetCurveFreq(4, 3);
  prefSetCurveDash(1, 2);
  prefSetCurveCont(6, 0);
  prefSetIntArrayItem("SymbolArray", 5, 8);
  CurveEditor& e = openByMouse(make());
  ASSERT_TRUE(e.isShown());
  EXPECT_EQ(e.dialog().owner(), &dialog->dialog());
  EXPECT_EQ(e.color(2), kit::Color::rgb(18, 52, 86));
  EXPECT_EQ(e.color(0), kit::Color::rgb(255, 0, 0));  // the shipped default
  EXPECT_EQ(e.symbolFrequency(4), 3);
  EXPECT_EQ(e.lineStyle(1), 2);
  EXPECT_EQ(e.continuous(6), 0);
  EXPECT_EQ(e.continuous(5), 1);
  EXPECT_TRUE(e.symbol(5).sameAs(prefBuiltinSymbolImage(8)));
  EXPECT_TRUE(e.symbol(3).sameAs(prefBuiltinSymbolImage(3)));
  // The page shares the dialog's colour chooser.
  EXPECT_EQ(&e.colorChooser(), &dialog->colorChooser());
}

TEST_F(CurvesPage, ApplyStoresEveryRowInTheUserFileAndItSurvivesARestart) {
  int redraws = 0;
  owner.redrawAll = [&] { ++redraws; };
  prefSetCurveFreq(4, 6);  // row 4's default, for the bad text below
  CurveEditor& e = openByMouse(make());
  // Row 0's colour through the colour chooser.
  clickOn(e.colorButton(0));
  ASSERT_TRUE(e.colorChooser().isShown());
  e.colorChooser().window().setColor(kit::Color::rgb(128, 64, 192));
  e.colorChooser().window().press(kit::ColorChooserWindow::Choice::Ok);
  // Row 1's symbol: the hourglass (row 7 of the chooser), by double click.
  clickOn(e.symbolButton(1));
  kit::test::doubleClick(e.symbolChooser().list(), cellCentre(e.symbolChooser().list(), 7));
  // Row 2's line style: dash-3.
  clickOn(e.lineStyleButton(2));
  kit::test::doubleClick(e.styleChooser().list(), cellCentre(e.styleChooser().list(), 3));
  // Row 3 not continuous; row 4 a frequency that is no number, row 5 a good one.
  clickOn(e.contToggle(3));
  EXPECT_EQ(e.continuous(3), 0);
  e.freqItem(4).setText("");
  kit::test::type(e.freqItem(4), "abc");
  EXPECT_EQ(e.freqItem(4).text(), "abc");
  e.freqItem(5).setText("");
  kit::test::type(e.freqItem(5), "9");
  clickOn(*e.dialog().find<kit::Button>("Apply"));
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(e.freqItem(4).text(), "6");  // the default, written back
  EXPECT_FALSE(errPopMessage().has_value());

  kit::Prefs fresh;  // as the next run reads the file
  fresh.loadUserFile(prefsPath);
  EXPECT_EQ(fresh.getColor("ColorCurve-0"), kit::Color::rgb(128, 64, 192));
  EXPECT_EQ(fresh.getIntArray("SymbolArray")[1], 4);
  EXPECT_EQ(fresh.getIntArray("DashArray")[2], 3);
  EXPECT_EQ(fresh.getIntArray("ContArray")[3], 0);
  EXPECT_EQ(fresh.getIntArray("ContArray")[2], 1);
  EXPECT_EQ(fresh.getIntArray("FreqArray")[4], 6);
  EXPECT_EQ(fresh.getIntArray("FreqArray")[5], 9);
  EXPECT_EQ(fresh.getColor("ColorCurve-1"), kit::Color::rgb(0, 160, 0));  // unchanged rows stay
  // Styles in effect for the curves: curve 8 is slot 0.
  EXPECT_EQ(prefCurveColor(8), kit::Color::rgb(128, 64, 192));
  EXPECT_EQ(prefCurveSymbolIndex(9), 4);
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".sxtmp"), std::string::npos) << entry.path();
}

TEST_F(CurvesPage, RevertShowsTheStoredStylesAgain) {
  CurveEditor& e = openByMouse(make());
  e.setColor(0, kit::colors::blue);
  e.setLineStyle(0, 4);
  e.setContinuous(0, false);
  e.freqItem(0).setText("17");
  e.setSymbol(0, prefBuiltinSymbolImage(6));
  clickOn(*e.dialog().find<kit::Button>("Revert"));
  EXPECT_EQ(e.color(0), kit::Color::rgb(255, 0, 0));
  EXPECT_EQ(e.lineStyle(0), 0);
  EXPECT_EQ(e.continuous(0), 1);
  EXPECT_EQ(e.freqItem(0).text(), "0");
  EXPECT_TRUE(e.symbol(0).sameAs(prefBuiltinSymbolImage(0)));
  // Nothing was stored by the edits.
  EXPECT_FALSE(fs::exists(prefsPath));
}

TEST_F(CurvesPage, AFileThatCannotBeWrittenIsReportedAndTheStylesStayAsTheyWere) {
  // A folder where the file should be: the rename over it fails, whatever the rights.
  std::string path = (dir / "taken.vr").string();
  kit::Prefs::global().useTestFile(path);
  fs::create_directories(fs::path(path) / "inside");
  prefLoadDefaults("prefs.vr");
  prefSetCurveFreq(2, 5);  // a stored value (its own save fails too)
  while (errPopMessage()) {
  }
  int redraws = 0;
  owner.redrawAll = [&] { ++redraws; };
  PrefDialog& d = make();
  d.editAnalysisPage(0);
  CurveEditor& e = d.curvesPage();
  e.setColor(0, kit::colors::blue);
  e.setSymbolFrequency(2, 11);
  e.setLineStyle(7, 4);
  EXPECT_EQ(e.apply(), 0);
  auto m = errPopMessage();
  ASSERT_TRUE(m.has_value());
  EXPECT_NE(m->text.find("Preferences could not be saved"), std::string::npos);
  EXPECT_FALSE(errPopMessage().has_value());  // one message, not one per style
  EXPECT_EQ(redraws, 0);
  EXPECT_EQ(prefCurveColor(0), kit::Color::rgb(255, 0, 0));
  EXPECT_EQ(prefCurveFreq(2), 5);
  EXPECT_EQ(prefCurveDash(7), 0);
}

// ---- the plots follow

const std::string kDemo = std::string(SONDRX_SOURCE_DIR) + "/examples/demo/amp.sp";

int countColor(const kit::Image& img, kit::Color c, const kit::Rect& r) {
  int n = 0;
  for (int y = std::max(r.y, 0); y < std::min(r.top(), img.height()); ++y)
    for (int x = std::max(r.x, 0); x < std::min(r.right(), img.width()); ++x)
      if (img.pixel(x, y).sameRgb(c)) ++n;
  return n;
}

TEST_F(CurvesPage, ApplyRedrawsTheOpenPlotsWithTheNewStyles) {
  QILresetMachine();
  gdmRegisterBuiltins();
  designRegisterBuiltins();
  exprDefineBuiltins();
  auto list = std::make_unique<pnlPaneList>();
  auto window = pnlPaneListView::makeWindow(600, 400);
  auto view = std::make_unique<pnlPaneListView>(*list, window->root());
  window->open();
  QILevalString("designOpen(\"" + kDemo + "\");");
  QILevalString("p = pnlAddPane(); pnlAddCurve(p, node(D0, \"A0\", \"v(out\"), node(D0, \"A0\", \"TIME\"));");
  ASSERT_EQ(list->plotAt(1)->curves().count(), 1);
  kit::App::instance().processEvents();
  view->flush();
  XYPlot* plot = list->plotAt(1);
  kit::Rect area = plot->drawingArea().moved(plot->rect().x, plot->rect().y);
  const kit::Color red = kit::Color::rgb(255, 0, 0), violet = kit::Color::rgb(128, 64, 192);
  EXPECT_GT(countColor(view->item()->image(), red, area), 50);

  PrefDialog& d = make();  // no owner hook: every kit window is drawn again
  d.editAnalysisPage(0);
  d.curvesPage().setColor(0, violet);
  clickOn(*d.curvesPage().dialog().find<kit::Button>("Apply"));
  const kit::Image& img = view->item()->image();
  EXPECT_GT(countColor(img, violet, area), 50);
  EXPECT_EQ(countColor(img, red, area), 0);

  view.reset();
  list.reset();
  window.reset();
  designMgrCloseAll();
}

}  // namespace
}  // namespace sondrx::pref
