// The curve style editor and its three choosers on the offscreen platform, driven by
// synthesised presses: each row's buttons open their chooser beside the editor, the choosers
// give the chosen colour, symbol or line style to the row, a frequency that is not a number
// falls back to the curve's default, and Apply, Revert and Close reach the owner's handlers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "general/plotsym.h"
#include "general/pref.h"
#include "kit/app.h"
#include "kit/exception.h"
#include "kit/prefs.h"
#include "kit/resource.h"
#include "kit/testing.h"
#include "support/param_names.h"
#include "widgets/colrchsr/colrchsr.h"
#include "widgets/colrchsr/placement.h"
#include "widgets/colrchsr/swatch.h"
#include "widgets/curvedit/curvedit.h"
#include "widgets/stychsr/stychsr.h"
#include "widgets/symchsr/symchsr.h"

namespace sondrx::widgets {
namespace {

namespace fs = std::filesystem;

class CurveEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::test::app();
    kit::ResourceFile::setDirectory(SONDRX_SOURCE_DIR "/resources");
    dir = fs::temp_directory_path() / ("curvedit_" + std::to_string(getpid()));
    fs::create_directories(dir);
    kit::Prefs::global().useTestFile((dir / "preferences.vr").string());
    prefLoadDefaults("prefs.vr");
    editor = std::make_unique<CurveEditor>();
    // A place that leaves room on both sides of the editor.
    editor->showAt(kit::Rect{300, 200, editor->dialog().size().width, editor->dialog().size().height});
    kit::App::instance().processEvents();
  }
  void TearDown() override {
    editor.reset();
    fs::remove_all(dir);
  }
  // A press and release in the middle of an item, as the user makes them.
  static void clickOn(kit::Item& item) {
    kit::Rect r = item.rect();
    kit::test::click(item, kit::Point{r.width / 2, r.height / 2});
  }
  static void doubleClickRow(kit::ListView& list, int row) {
    kit::Rect r = list.cellRect({row, 0});
    kit::test::doubleClick(list, kit::Point{r.x + r.width / 2, r.y + r.height / 2});
  }
  fs::path dir;
  std::unique_ptr<CurveEditor> editor;
};

TEST_F(CurveEditorTest, RowsHoldWhatIsSetAndRowsOutsideReadEmpty) {
  editor->setColor(1, kit::colors::blue);
  editor->setLineStyle(1, 3);
  editor->setContinuous(1, true);
  editor->setSymbolFrequency(1, 12);
  kit::Image circle = prefBuiltinSymbolImage(1);
  editor->setSymbol(1, circle);
  EXPECT_EQ(editor->color(1), kit::colors::blue);
  EXPECT_EQ(editor->lineStyle(1), 3);
  EXPECT_EQ(editor->continuous(1), 1);
  EXPECT_EQ(editor->freqItem(1).text(), "12");
  EXPECT_EQ(editor->symbolFrequency(1), 12);
  EXPECT_TRUE(editor->symbol(1).sameAs(circle));
  editor->setSymbol(1, kit::Image());  // a null picture leaves the row alone
  EXPECT_TRUE(editor->symbol(1).sameAs(circle));
  for (int n : {-1, 8, 1000}) {
    editor->setColor(n, kit::colors::red);
    editor->setLineStyle(n, 2);
    editor->setSymbol(n, circle);
    editor->setContinuous(n, true);
    editor->setSymbolFrequency(n, 3);
    EXPECT_FALSE(editor->color(n).has_value()) << n;
    EXPECT_TRUE(editor->symbol(n).isNull()) << n;
    EXPECT_EQ(editor->lineStyle(n), -1) << n;
    EXPECT_EQ(editor->continuous(n), 0) << n;
    EXPECT_EQ(editor->symbolFrequency(n), 0) << n;
  }
  EXPECT_EQ(editor->dialog().data(), editor.get());
}

struct FrequencyCase {
  const char* name;
  const char* typed;
  int expected;       // -1: the curve's default
  const char* shown;  // the item afterwards (null: the default)
};

class Frequencies : public CurveEditorTest, public ::testing::WithParamInterface<FrequencyCase> {};

TEST_P(Frequencies, ParsedOrReplacedByTheCurvesDefault) {
  const FrequencyCase& c = GetParam();
  prefSetCurveFreq(3, 4);  // row 3's default
  editor->freqItem(3).setText(c.typed);
  int expected = c.expected < 0 ? 4 : c.expected;
  EXPECT_EQ(editor->symbolFrequency(3), expected);
  EXPECT_EQ(editor->freqItem(3).text(), c.shown ? std::string(c.shown) : std::to_string(expected));
  // Read again: the same value, the text unchanged.
  EXPECT_EQ(editor->symbolFrequency(3), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Typed, Frequencies,
    ::testing::Values(FrequencyCase{"letters", "abc", -1, nullptr}, FrequencyCase{"empty", "", -1, nullptr},
                      FrequencyCase{"blanks", "   ", -1, nullptr}, FrequencyCase{"negative", "-1", -1, nullptr},
                      FrequencyCase{"fraction", "1.5", -1, nullptr}, FrequencyCase{"trailingText", "5x", -1, nullptr},
                      FrequencyCase{"plusSign", "+3", -1, nullptr},
                      FrequencyCase{"tooLarge", "99999999999", -1, nullptr},
                      FrequencyCase{"hexadecimal", "0x10", -1, nullptr},
                      FrequencyCase{"zeroMeansNoSymbols", "0", 0, "0"}, FrequencyCase{"plain", "12", 12, "12"},
                      FrequencyCase{"blanksAround", " 7 ", 7, " 7 "},
                      FrequencyCase{"largest", "2147483647", 2147483647, "2147483647"}),
    sondrx::test::ByName{});

TEST_F(CurveEditorTest, AResourceWithoutARowItemIsRefusedByName) {
  std::ifstream in(SONDRX_SOURCE_DIR "/resources/curvedit.vr");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t at = text.find("\"Freq-3\"");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 8, "\"Other\"");
  std::string path = (dir / "broken.vr").string();
  std::ofstream(path) << text;
  try {
    CurveEditor broken(path);
    ADD_FAILURE() << "a dialog without Freq-3 was accepted";
  } catch (const kit::ResourceError& e) {
    EXPECT_NE(e.message().find("Freq-3"), std::string::npos) << e.message();
  }
}

TEST_F(CurveEditorTest, ANegativeStoredFrequencyFallsBackToNoSymbols) {
  prefSetCurveFreq(6, -4);  // as a hand-edited file may hold
  editor->freqItem(6).setText("x");
  EXPECT_EQ(editor->symbolFrequency(6), 0);
  EXPECT_EQ(editor->freqItem(6).text(), "0");
}

TEST_F(CurveEditorTest, SymbolButtonOpensTheChooserTitledWithTheCurveNumber) {
  editor->setSymbol(2, prefBuiltinSymbolImage(0));
  clickOn(editor->symbolButton(2));
  SymbolChooser& sc = editor->symbolChooser();
  ASSERT_TRUE(sc.isShown());
  EXPECT_EQ(sc.dialog().title(), "Symbol Chooser - Curve 3");
  EXPECT_EQ(sc.attached(), &editor->symbolButton(2));
  EXPECT_EQ(sc.selectedKind(), 0);  // the row's symbol is preselected
  // Rows: x, plus, square, circle, diamond, triangle, asterisk, hourglass, dot.
  ASSERT_EQ(sc.list().cells().rows(), 9);
  EXPECT_EQ(sc.list().cells().text(3, 0), "circle");
  EXPECT_EQ(SymbolChooser::kindOfRow(1), 6);
  EXPECT_EQ(SymbolChooser::kindOfRow(8), 8);
  EXPECT_EQ(sc.list().rowHeight(), ListChooser::kRowHeight);
  doubleClickRow(sc.list(), 3);
  EXPECT_FALSE(sc.isShown());
  EXPECT_TRUE(editor->symbol(2).sameAs(prefBuiltinSymbolImage(1)));
  EXPECT_TRUE(editor->symbol(1).isNull() || !editor->symbol(1).sameAs(prefBuiltinSymbolImage(1)));
}

TEST_F(CurveEditorTest, SymbolChooserApplyKeepsItOpenAndOkCloses) {
  clickOn(editor->symbolButton(5));
  SymbolChooser& sc = editor->symbolChooser();
  EXPECT_EQ(sc.dialog().title(), "Symbol Chooser - Curve 6");
  sc.select(PlotSymbolDiamond());
  EXPECT_EQ(sc.selectedRow(), 4);
  sc.dialog().find<kit::Button>("Apply")->press();
  EXPECT_TRUE(sc.isShown());
  EXPECT_TRUE(editor->symbol(5).sameAs(prefBuiltinSymbolImage(7)));
  sc.selectKind(8);
  sc.dialog().find<kit::Button>("OK")->press();
  EXPECT_FALSE(sc.isShown());
  EXPECT_TRUE(editor->symbol(5).sameAs(prefBuiltinSymbolImage(8)));
  // Cancel gives nothing.
  clickOn(editor->symbolButton(5));
  sc.selectKind(3);
  sc.dialog().find<kit::Button>("Cancel")->press();
  EXPECT_FALSE(sc.isShown());
  EXPECT_TRUE(editor->symbol(5).sameAs(prefBuiltinSymbolImage(8)));
}

// The dark pixels along the middle row of a line-style button's sample.
std::vector<bool> sampleRow(const SwatchButton& b) {
  const kit::Image& img = b.image();
  std::vector<bool> row;
  int y = img.height() / 2;
  for (int x = 0; x < img.width(); ++x) {
    kit::Color c = img.pixel(x, y);
    row.push_back(c.r < 100 && c.g < 100 && c.b < 100);
  }
  return row;
}

TEST_F(CurveEditorTest, ChoosingDash5SetsTheRowsStyleAndRedrawsItsSample) {
  editor->setLineStyle(1, 2);
  std::vector<bool> dashed = sampleRow(editor->lineStyleButton(1));
  clickOn(editor->lineStyleButton(1));
  StyleChooser& st = editor->styleChooser();
  ASSERT_TRUE(st.isShown());
  EXPECT_EQ(st.dialog().title(), "Style Chooser ");
  EXPECT_EQ(st.selectedEntry(), std::optional<std::string>("dash-2"));
  ASSERT_EQ(st.list().cells().rows(), 8);
  EXPECT_EQ(st.list().cells().text(7, 0), "dash-7");
  st.select("dash-5");
  EXPECT_EQ(st.selectedEntry(), std::optional<std::string>("dash-5"));
  st.dialog().find<kit::Button>("OK")->press();
  EXPECT_FALSE(st.isShown());
  EXPECT_EQ(editor->lineStyle(1), 5);
  // Style 5 is the built-in pattern 0: a solid sample where the dashed one had gaps.
  std::vector<bool> solid = sampleRow(editor->lineStyleButton(1));
  EXPECT_NE(solid, dashed);
  int w = static_cast<int>(solid.size());
  for (int x = w / 4 + 1; x < w * 3 / 4 - 1; ++x) EXPECT_TRUE(solid[static_cast<std::size_t>(x)]) << x;
  // Texts that are not a row clear the selection; nothing is applied then.
  st.select("dash-8");
  EXPECT_FALSE(st.selectedEntry().has_value());
  st.select("Dash-1");
  EXPECT_FALSE(st.selectedEntry().has_value());
  st.apply(true);
  EXPECT_EQ(editor->lineStyle(1), 5);
  // A double click on a row applies it and closes.
  clickOn(editor->lineStyleButton(1));
  doubleClickRow(st.list(), 1);
  EXPECT_FALSE(st.isShown());
  EXPECT_EQ(editor->lineStyle(1), 1);
}

TEST_F(CurveEditorTest, ColorButtonOpensTheColorChooserBesideTheEditorAndApplies) {
  editor->setColor(0, kit::colors::red);
  clickOn(editor->colorButton(0));
  ColorChooser& cc = editor->colorChooser();
  ASSERT_TRUE(cc.isShown());
  EXPECT_EQ(cc.window().title(), "Color Preference Chooser");
  EXPECT_EQ(cc.window().color(), kit::colors::red);
  EXPECT_EQ(cc.window().owner(), &editor->dialog());
  EXPECT_EQ(cc.window().rect(),
            chooserPlacement(cc.window().size(), editor->dialog().rect(), kit::App::instance().screenRect()));
  int applied = 0;
  cc.setApplyCallback([&](kit::Item& item, const kit::Color& c) {
    ++applied;
    EXPECT_EQ(&item, &editor->colorButton(0));
    EXPECT_EQ(c, kit::Color::rgb(10, 120, 200));
  });
  cc.window().setColor(kit::Color::rgb(10, 120, 200));
  cc.window().press(kit::ColorChooserWindow::Choice::Apply);
  EXPECT_TRUE(cc.isShown());
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(editor->color(0), kit::Color::rgb(10, 120, 200));
  cc.setApplyCallback(nullptr);
  int closed = 0;
  cc.setCloseCallback([&] { ++closed; });
  cc.window().setColor(kit::colors::green);
  cc.window().press(kit::ColorChooserWindow::Choice::Cancel);
  EXPECT_FALSE(cc.isShown());
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(editor->color(0), kit::Color::rgb(10, 120, 200));
  // OK applies and closes; another row's button moves the chooser to that row.
  clickOn(editor->colorButton(6));
  EXPECT_EQ(cc.attached(), &editor->colorButton(6));
  cc.window().setColor(kit::colors::green);
  cc.window().press(kit::ColorChooserWindow::Choice::Ok);
  EXPECT_FALSE(cc.isShown());
  EXPECT_EQ(editor->color(6), kit::colors::green);
  EXPECT_EQ(editor->color(0), kit::Color::rgb(10, 120, 200));
  // The frame's close box is a Cancel.
  clickOn(editor->colorButton(6));
  cc.window().setColor(kit::colors::blue);
  kit::test::requestClose(cc.window());
  EXPECT_FALSE(cc.isShown());
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(editor->color(6), kit::colors::green);
}

TEST_F(CurveEditorTest, ApplyRevertAndCloseReachTheOwnersHandlers) {
  int applies = 0, reverts = 0, closes = 0;
  kit::Button& apply = *editor->dialog().find<kit::Button>("Apply");
  kit::Button& revert = *editor->dialog().find<kit::Button>("Revert");
  kit::Button& close = *editor->dialog().find<kit::Button>("Close");
  clickOn(apply);  // no handlers: nothing happens
  clickOn(revert);
  editor->setApplyHandler([&](CurveEditor& e) {
    EXPECT_EQ(&e, editor.get());
    return ++applies;
  });
  editor->setRevertHandler([&](CurveEditor&) { return ++reverts; });
  clickOn(apply);
  clickOn(revert);
  clickOn(revert);
  EXPECT_EQ(applies, 1);
  EXPECT_EQ(reverts, 2);
  // Without a close handler Close closes the editor and its open choosers.
  clickOn(editor->lineStyleButton(0));
  ASSERT_TRUE(editor->styleChooser().isShown());
  clickOn(close);
  EXPECT_FALSE(editor->isShown());
  EXPECT_FALSE(editor->styleChooser().isShown());
  editor->show();
  editor->setCloseHandler([&](CurveEditor&) { ++closes; });
  kit::test::requestClose(editor->dialog());
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(editor->isShown());  // the handler decides
}

TEST_F(CurveEditorTest, ASharedColorChooserLetsGoOfTheButtonsOfAnEditorThatGoes) {
  ColorChooser shared;
  auto other = std::make_unique<CurveEditor>("", &shared);
  other->show();
  clickOn(other->colorButton(4));
  ASSERT_EQ(shared.attached(), &other->colorButton(4));
  ASSERT_TRUE(shared.isShown());
  other.reset();
  EXPECT_EQ(shared.attached(), nullptr);
  EXPECT_FALSE(shared.isShown());
  shared.apply(kit::colors::red);  // nothing attached: nothing to touch
}

TEST_F(CurveEditorTest, ButtonsAnswerKeysAndNotPressesThatEndOutside) {
  SwatchButton& b = editor->colorButton(3);
  kit::test::press(b, kit::Point{5, 5});
  EXPECT_TRUE(b.pressedDown());
  kit::test::release(b, kit::Point{-50, 5});  // let go outside: no press
  EXPECT_FALSE(b.pressedDown());
  EXPECT_FALSE(editor->colorChooser().isShown());
  kit::test::key(b, kit::key::Return);
  EXPECT_TRUE(editor->colorChooser().isShown());
  EXPECT_EQ(editor->colorChooser().attached(), &b);
}

TEST_F(CurveEditorTest, ReviewPictures) {
  prefMakeBuiltinSymbols();
  for (int n = 0; n < CurveEditor::kRows; ++n) {
    editor->setColor(n, prefCurveColor(n));
    editor->setSymbol(n, prefCurveSymbolImage(n));
    editor->setContinuous(n, prefCurveCont(n) != 0);
    editor->setSymbolFrequency(n, n == 2 ? 5 : prefCurveFreq(n));
    editor->setLineStyle(n, n < 5 ? n : n - 5);
  }
  kit::App::instance().processEvents();
  fs::path out(SONDRX_BIN_DIR);
  EXPECT_TRUE(kit::test::renderToPng(editor->dialog(), (out / "review_curvedit_editor.png").string()));
  clickOn(editor->symbolButton(2));
  kit::App::instance().processEvents();
  EXPECT_TRUE(kit::test::renderToPng(editor->symbolChooser().dialog(), (out / "review_curvedit_symbols.png").string()));
  clickOn(editor->lineStyleButton(3));
  kit::App::instance().processEvents();
  EXPECT_TRUE(kit::test::renderToPng(editor->styleChooser().dialog(), (out / "review_curvedit_styles.png").string()));
  clickOn(editor->colorButton(0));
  kit::App::instance().processEvents();
  EXPECT_TRUE(kit::test::renderToPng(editor->colorChooser().window(), (out / "review_curvedit_colors.png").string()));
}

// ---- where choosers open

struct PlacementCase {
  const char* name;
  kit::Rect window;
  kit::Rect expected;
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, BesideTheWindowOnTheScreen) {
  const kit::Rect screen{0, 0, 1000, 800};
  EXPECT_EQ(chooserPlacement(kit::Size{200, 100}, GetParam().window, screen), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Windows, Placement,
                         ::testing::Values(
                             // Right of the window, centred on it vertically.
                             PlacementCase{"roomOnTheRight", {100, 300, 300, 200}, {400, 350, 200, 100}},
                             // At the right screen edge the right side would cover the window: the left side.
                             PlacementCase{"atTheRightEdge", {700, 300, 300, 200}, {500, 350, 200, 100}},
                             // Kept on the screen vertically: a window near the top, and one near the bottom.
                             PlacementCase{"nearTheTop", {100, 720, 300, 60}, {400, 700, 200, 100}},
                             PlacementCase{"nearTheBottom", {100, 0, 300, 40}, {400, 0, 200, 100}},
                             // Wider than the screen leaves no free side: the left one, kept on the screen.
                             PlacementCase{"windowAsWideAsTheScreen", {0, 300, 1000, 200}, {0, 350, 200, 100}},
                             // Partly off the left edge: the right side fits.
                             PlacementCase{"partlyOffTheLeft", {-100, 300, 300, 200}, {200, 350, 200, 100}}),
                         sondrx::test::ByName{});

TEST(ChooserPlacement, ChooserLargerThanTheScreenShrinksToIt) {
  EXPECT_EQ(chooserPlacement(kit::Size{2000, 900}, kit::Rect{100, 100, 200, 200}, kit::Rect{0, 0, 1000, 800}),
            (kit::Rect{0, 0, 1000, 800}));
}

}  // namespace
}  // namespace sondrx::widgets
