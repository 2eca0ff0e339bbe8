/*
 * Drives the preferences dialog from outside, through its commands, buttons and accessors, and
 * checks what reaches the owner, the preferences store and the user file. The fixture points the
 * global store at a file in a temporary folder and gives the dialog an owner whose hooks count
 * their calls. Colours and fonts picked in the choosers sit in labels on the General page until
 * that page's Apply stores them and has the plots redrawn. Separate cases cover a save that fails,
 * placement read from preferences, the text form of fonts, and pictures of the pages.
 */
#include "pref/prefdialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "error/error.h"
#include "general/pref.h"
#include "kit/app.h"
#include "kit/prefs.h"
#include "kit/resource.h"
#include "kit/testing.h"
#include "support/param_names.h"

namespace sondrx::pref {
namespace {

namespace fs = std::filesystem;

class PrefDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::test::app();
    kit::ResourceFile::setDirectory(SONDRX_SOURCE_DIR "/resources");
    // The process id keeps test programs running at the same time out of each other's folders,
    // which TearDown deletes.
    dir = fs::temp_directory_path() / ("pref_dialog_" + std::to_string(getpid()));
    fs::create_directories(dir);
    prefsPath = (dir / "preferences.vr").string();
    kit::Prefs::global().useTestFile(prefsPath);
    owner.about = [this] { ++abouts; };
    owner.childClosed = [this] { ++closed; };
    owner.redrawAll = [this] { ++redraws; };
    // The two start-up colours differ from each other and from those the tests pick, so a label
    // showing 10, 20, 30 can only have fallen back to the start-up foreground.
    owner.startForeground = kit::Color{10, 20, 30};
    owner.startBackground = kit::Color{200, 210, 220};
    owner.startFont = kit::Font("DejaVu Sans", 10);
    startAppFont = kit::Font::application();
  }
  void TearDown() override {
    // The application font is shared by the whole process and the Apply test changes it, so it is
    // put back for the tests that follow.
    kit::Font::setApplication(startAppFont);
    kit::test::answerColorChooser(nullptr);
    // The Apply test's font answer refers to a local variable of that test, so it must not stay
    // installed once the test has ended.
    kit::test::answerFontChooser(nullptr);
    fs::remove_all(dir);
  }
  fs::path dir;
  std::string prefsPath;
  // Being a fixture member, it outlives the dialogs, which the tests build as locals from it.
  PrefOwner owner;
  kit::Font startAppFont;
  int abouts = 0, closed = 0, redraws = 0;
};

TEST_F(PrefDialogTest, FirstShowSelectsTheFirstModuleAndPage) {
  PrefDialog d(owner);
  d.show();
  EXPECT_TRUE(d.dialog().isOpen());
  EXPECT_EQ(d.modules().selectedRows(), std::vector<int>{0});
  EXPECT_EQ(d.modules().cells().text(1, 0), "Analysis");
  EXPECT_EQ(d.details().cells().text(0, 0), "About");
  EXPECT_EQ(d.details().cells().text(1, 0), "General");
  EXPECT_EQ(d.details().selectedRows(), std::vector<int>{0});
  // The selected row is About, so this runs the owner's about hook instead of opening a page.
  d.editSelected();
  EXPECT_EQ(abouts, 1);
  EXPECT_EQ(d.dialog().issue("prefClose"), 1);
  EXPECT_FALSE(d.dialog().isOpen());
  EXPECT_EQ(closed, 1);
}

TEST_F(PrefDialogTest, SecondModuleListsCurvesUnselectedAndItOpensByCommand) {
  PrefDialog d(owner);
  d.show();
  d.modules().select({1, 0});
  d.moduleSelected(1);
  EXPECT_EQ(d.details().cells().rows(), 1);
  EXPECT_EQ(d.details().cells().text(0, 0), "Curves");
  EXPECT_TRUE(d.details().selectedRows().empty());
  d.editSelected();
  EXPECT_FALSE(d.curvesPage().isShown());  // nothing selected
  d.dialog().issue("EditAnalysisCurves");
  EXPECT_TRUE(d.curvesPage().isShown());
}

// The label goes from the start-up 10, 20, 30 to red, back to 10, 20, 30 while nothing is stored,
// and to 1, 2, 3 once that is in the store.
TEST_F(PrefDialogTest, RevertFallsBackToStoredThenStartUpValues) {
  PrefDialog d(owner);
  d.dialog().issue("EditApplicationGeneral");
  kit::Dialog& g = d.generalPage();
  EXPECT_TRUE(g.isOpen());
  auto* fg = g.find<kit::Label>("Foreground");
  EXPECT_EQ(fg->determinedBackground(), owner.startForeground);  // nothing stored
  g.find<kit::Button>("Set Foreground")->press();
  widgets::ColorChooser& cc = d.colorChooser();
  ASSERT_TRUE(cc.isShown());
  // The chooser works on the label itself, so OK changes the label's background and stores
  // nothing.
  EXPECT_EQ(cc.attached(), fg);
  EXPECT_EQ(cc.window().owner(), &g);
  EXPECT_EQ(cc.window().color(), owner.startForeground);
  cc.window().setColor(kit::colors::red);
  cc.window().press(kit::ColorChooserWindow::Choice::Ok);
  EXPECT_FALSE(cc.isShown());
  EXPECT_EQ(fg->determinedBackground(), kit::colors::red);
  EXPECT_EQ(fg->determinedForeground(), kit::colors::white);  // its name stays readable on red
  g.find<kit::Button>("Revert")->press();
  EXPECT_EQ(fg->determinedBackground(), owner.startForeground);
  kit::Prefs::global().set("Application Foreground", kit::Color{1, 2, 3});
  g.find<kit::Button>("Revert")->press();
  EXPECT_EQ(fg->determinedBackground(), (kit::Color{1, 2, 3}));
}

TEST_F(PrefDialogTest, ApplyWritesTheUserFileAppliesAndSurvivesARestart) {
  kit::Font chosen("DejaVu Serif", 13, true);
  {
    PrefDialog d(owner);
    d.editApplicationPage(1);
    kit::Dialog& g = d.generalPage();
    g.find<kit::Button>("Set Background")->press();
    d.colorChooser().window().setColor(kit::colors::blue);
    d.colorChooser().window().press(kit::ColorChooserWindow::Choice::Apply);
    EXPECT_TRUE(d.colorChooser().isShown());  // Apply leaves it open
    kit::test::answerFontChooser([&](const kit::Font&) -> std::optional<kit::Font> { return chosen; });
    g.find<kit::Button>("Set Font")->press();
    g.find<kit::Button>("Apply")->press();
    // The count runs from the start of the test, so 1 also shows that the colour chooser's own
    // Apply caused no redraw.
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(kit::Font::application(), chosen);
  }
  // A new process: the store reads the user file again.
  kit::Prefs fresh;
  fresh.loadUserFile(prefsPath);
  EXPECT_EQ(fresh.getColor("Application Background"), kit::colors::blue);
  // The foreground was never edited, yet it is in the file: Apply stores the page's other values
  // along with the changed ones.
  EXPECT_EQ(fresh.getColor("Application Foreground"), owner.startForeground);
  EXPECT_EQ(fresh.getText("Application Font"), "DejaVu Serif,13,bold");
  EXPECT_FALSE(fs::exists(prefsPath + ".tmp"));
}

TEST_F(PrefDialogTest, AFailedSaveIsReportedAndNothingIsApplied) {
  // A folder where the file should be: the rename over it fails, whatever the rights.
  std::string path = (dir / "taken.vr").string();
  kit::Prefs::global().useTestFile(path);
  fs::create_directories(fs::path(path) / "inside");
  // Empties the message queue, so that the message popped below can only come from this test's
  // Apply.
  while (errPopMessage()) {
  }
  PrefDialog d(owner);
  d.editApplicationPage(1);
  // Sets the label directly, which is where Apply takes the font from, so no chooser is needed.
  d.generalPage().find<kit::Label>("Font")->setFont(kit::Font("DejaVu Serif", 17));
  d.generalPage().find<kit::Button>("Apply")->press();
  auto m = errPopMessage();
  ASSERT_TRUE(m.has_value());
  EXPECT_NE(m->text.find("Preferences could not be saved"), std::string::npos);
  EXPECT_EQ(redraws, 0);
  EXPECT_NE(kit::Font::application().size(), 17);
  // Nor is it kept in the store for the next save to write.
  EXPECT_EQ(kit::Prefs::global().find("Application Font"), nullptr);
}

TEST_F(PrefDialogTest, TheDialogOpensWhereItsPlacementPreferencesSay) {
  auto& prefs = kit::Prefs::global();
  prefs.set("PreferencesWidth", kit::Value("50"));
  prefs.set("PreferencesHeight", kit::Value("40"));
  prefs.set("PreferencesEdge", kit::Value("LEFT 0"));
  prefs.set("PreferencesExtent", kit::Value("TOP 0"));
  // The placement is read while the dialog is built: the preferences must be set before this line,
  // and the rectangle is right without show().
  PrefDialog d(owner);
  kit::Rect screen = kit::App::instance().screenRect();
  kit::Rect r = d.dialog().rect();
  EXPECT_EQ(r.width, screen.width / 2);
  // A height of 40 means 40 percent. Multiplying first keeps the integer division exact to the
  // pixel: a screen 768 high gives 1536 / 5 = 307.
  EXPECT_EQ(r.height, screen.height * 2 / 5);
  EXPECT_EQ(r.x, screen.x);
  EXPECT_EQ(r.top(), screen.top());
}

// A valid text must be spelled exactly as fontName writes it, because the test turns the parsed
// font back into text and compares: "DejaVu Sans,10" has to come back without a decimal part.
struct FontNameCase {
  const char* name;
  const char* text;
  bool valid;
};
class FontNames : public ::testing::TestWithParam<FontNameCase> {};

TEST_P(FontNames, ParseOrRefuse) {
  kit::test::app();
  auto f = PrefDialog::fontFromName(GetParam().text);
  EXPECT_EQ(f.has_value(), GetParam().valid);
  if (f) {
    EXPECT_EQ(PrefDialog::fontName(*f), GetParam().text);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, FontNames,
                         ::testing::Values(FontNameCase{"plain", "DejaVu Sans,10", true},
                                           FontNameCase{"boldItalic", "DejaVu Sans,10.5,bold,italic", true},
                                           FontNameCase{"noSize", "DejaVu Sans", false},
                                           FontNameCase{"badSize", "DejaVu Sans,ten", false},
                                           FontNameCase{"zeroSize", "DejaVu Sans,0", false},
                                           FontNameCase{"unknownStyle", "DejaVu Sans,10,wide", false},
                                           FontNameCase{"empty", "", false}),
                         sondrx::test::ByName{});

// Checks no values. It writes four pictures to the binary folder, not the temporary one, so they
// are still there after TearDown.
TEST_F(PrefDialogTest, ReviewPictures) {
  prefLoadDefaults("prefs.vr");  // the shipped curve styles, as the program has them
  PrefDialog d(owner);
  d.show();
  kit::test::renderToPng(d.dialog(), (fs::path(SONDRX_BIN_DIR) / "review_pref_application.png").string());
  d.modules().select({1, 0});
  d.moduleSelected(1);
  kit::test::renderToPng(d.dialog(), (fs::path(SONDRX_BIN_DIR) / "review_pref_analysis.png").string());
  d.editApplicationPage(1);
  kit::test::renderToPng(d.generalPage(), (fs::path(SONDRX_BIN_DIR) / "review_pref_general.png").string());
  d.editAnalysisPage(0);
  kit::test::renderToPng(d.curvesPage().dialog(), (fs::path(SONDRX_BIN_DIR) / "review_pref_curves.png").string());
}

}  // namespace
}  // namespace sondrx::pref
