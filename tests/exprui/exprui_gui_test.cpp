// The Expression Builder's window on the offscreen platform, driven by synthesised input: typing
// and applying, double-clicking entries into the expression, dragging entries into its
// placeholders, the replace and delete questions, and macro files through the file chooser.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "drag/dndkit.h"
#include "exprui/exprui.h"
#include "exprui/model.h"
#include "general/pref.h"
#include "kit/app.h"
#include "kit/prefs.h"
#include "kit/testing.h"
#include "panel/curve.h"
#include "panel/pane.h"
#include "panel/panelist.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "support.h"
#include "widgets/filechsr/filechsr.h"

namespace {

using exprui_test::DemoDesign;

// Runs an ExprUI window over the demo design and checks both what its widgets show and what the
// interpreter then evaluates. The fixture builds the drag manager and the window anew for each
// test; a test then acts through clicks, keys, drags, dialog commands or direct model calls, and
// reads back fields, lists, dialogs and messages. Window, model and interpreter share their state:
// a name applied in the window can be evaluated with eval, and one applied to the model appears in
// the window's list. Answers to notices have to be installed before the action that asks.
constexpr int kDragButton = 2;
// The signal name has an opening parenthesis and no closing one. Of the two at the end, the first
// closes the node call and the second ends the raw string.
constexpr const char* kOut = R"(node(D0,"A0","v(out"))";

kit::Point centre(const kit::Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

class ExprWindow : public DemoDesign {
 protected:
  // The application object is made first, and the resource directory and preferences are set
  // before the window is built.
  void SetUp() override {
    kit::test::app();
    DemoDesign::SetUp();
    kit::ResourceFile::setDirectory(SONDRX_SOURCE_DIR "/resources");
    // Fixes the drag threshold at 4, so that the first 10-pixel move in the drag tests starts a
    // drag whatever the preference files say.
    kit::Prefs::global().setOverride("DragDistance", kit::Value(4));
    kit::test::clearNoticesSeen();
    openDemo();
    mgr = drag::dndCreateManager();
    ui = std::make_unique<ExprUI>();
    ui->show();
    // A fixed place and size keep the points computed for clicks and drags the same from run to
    // run; the events processed next let the window settle before a test reads its rectangles.
    ui->dialog().setRect({50, 100, 760, 520});
    kit::App::instance().processEvents();
  }
  // Takes things down in the reverse of their making: the window, then the drag manager, then the
  // demo design under both.
  void TearDown() override {
    ui.reset();
    mgr.reset();
    // Drops the answer callback, which may hold references to a test's local variables, such as
    // asked in the replace test; those are gone by now.
    kit::test::answerNotices(nullptr);
    DemoDesign::TearDown();
  }
  // The result is dereferenced unchecked, so name must be that of a button in d.
  kit::Button& button(kit::Dialog& d, const std::string& name) { return *d.find<kit::Button>(name); }
  // The click point is in the button's own coordinates, hence a rectangle starting at 0, 0 and not
  // the button's place in the dialog.
  void press(kit::Button& b) { kit::test::click(b, centre({0, 0, b.rect().width, b.rect().height})); }
  // The centre of a list row, in the list's coordinates.
  static kit::Point rowPoint(kit::ListView& l, int row) { return centre(l.cellRect({row, 0})); }
  // Looks for an exact match in the first column and gives -1 when there is none. Callers that
  // pass the result straight to rowPoint depend on the entry being listed.
  int rowOf(kit::ListView& l, const std::string& text) {
    for (int r = 0; r < l.cells().rows(); ++r)
      if (l.cells().text(r, 0) == text) return r;
    return -1;
  }
  // Goes through focus and key events, unlike the setText calls in tests where typing is not the
  // point.
  void typeInto(kit::TextItem& t, const std::string& text) {
    t.focus();
    kit::test::type(t, text);
  }
  // Drags list row `row` with the Drag button and drops it on the expression field.
  void dragRowToExpression(kit::ListView& l, int row) {
    kit::Dialog& d = ui->dialog();
    // The events go to the dialog, so both ends of the drag are turned into window coordinates.
    kit::Point from = l.toWindow(rowPoint(l, row));
    kit::Rect field = ui->expressionField().rectInWindow();
    kit::Point to = centre(field);
    kit::test::press(d, from, kDragButton);
    // A first short move passes the drag threshold near the row, before the pointer goes to the
    // field.
    kit::test::move(d, {from.x + 10, from.y - 10}, true);
    kit::test::move(d, to, true);
    kit::test::release(d, to, kDragButton);
  }
  std::string selected() { return ui->expressionField().selectedText(); }

  std::unique_ptr<drag::DndManager> mgr;
  std::unique_ptr<ExprUI> ui;
};

TEST_F(ExprWindow, TypedExpressionIsAppliedListedAndTheFieldsEmptied) {
  typeInto(ui->resultField(), "gain");
  typeInto(ui->expressionField(), std::string(kOut) + " * 2");
  press(button(ui->dialog(), "Apply"));
  ASSERT_EQ(ui->expressionList().cells().rows(), 1);
  EXPECT_EQ(ui->expressionList().cells().text(0, 0), "gain");
  EXPECT_EQ(ui->expressionList().cells().text(0, 1), std::string(kOut) + " * 2");
  // Both fields are emptied on success; the test of an expression that does not parse shows that
  // they are kept on failure.
  EXPECT_EQ(ui->resultField().text(), "");
  EXPECT_EQ(ui->expressionField().text(), "");
  EXPECT_TRUE(messages().empty());
}

TEST_F(ExprWindow, ReturnInTheNameFieldMovesOnAndApplyStaysForTheExpression) {
  typeInto(ui->resultField(), "k");
  kit::test::key(ui->resultField(), kit::key::Return);
  EXPECT_EQ(ui->expressionList().cells().rows(), 0);  // the name field took the key
  typeInto(ui->expressionField(), "6 * 7");
  kit::test::key(ui->expressionField(), kit::key::Return);
  ASSERT_EQ(ui->expressionList().cells().rows(), 1);
  // The result is a variable of the interpreter, not just a row in the list: 6 * 7 was evaluated
  // and stored under k.
  EXPECT_EQ(QILintValue(eval("k;")), 42);
}

TEST_F(ExprWindow, ExpressionThatDoesNotParseShowsTheInterpreterAndKeepsTheFields) {
  typeInto(ui->resultField(), "y");
  typeInto(ui->expressionField(), "1 + * 2");
  press(button(ui->dialog(), "Apply"));
  EXPECT_EQ(ui->expressionList().cells().rows(), 0);
  auto got = messages();
  ASSERT_EQ(got.size(), 1u);
  // Just the beginning is compared, leaving the interpreter free in how it describes the place of
  // the error.
  EXPECT_TRUE(got[0].starts_with("QIL: Parsing error")) << got[0];
  ASSERT_NE(ui->statusLine(), nullptr);
  EXPECT_EQ(ui->statusLine()->text(), got[0]);
  EXPECT_EQ(ui->expressionField().text(), "1 + * 2");
  EXPECT_EQ(ui->resultField().text(), "y");
}

TEST_F(ExprWindow, DoubleClickInsertsAFunctionWithItsPlaceholderSelected) {
  kit::ListView& f = ui->functionList();
  int sin = rowOf(f, "sin( )");
  ASSERT_GE(sin, 0);
  kit::test::doubleClick(f, rowPoint(f, sin));
  EXPECT_EQ(ui->expressionField().text(), "sin( )");
  // The blank between the parentheses is the placeholder. Being selected, it is what the next
  // insertion replaces.
  EXPECT_EQ(selected(), " ");
  // The same entry again, in a new double click: the expression is complete, so it is refused.
  kit::test::doubleClick(f, rowPoint(f, sin));
  // The new call takes the place of the selected blank, so the entry nests inside the first one.
  EXPECT_EQ(ui->expressionField().text(), "sin(sin( ))");
  kit::ListView& o = ui->operatorList();
  kit::test::doubleClick(o, rowPoint(o, 0));  // "+" after the call
  // The operator goes after the whole expression and not into the inner blank, although that is
  // still unfilled.
  EXPECT_EQ(ui->expressionField().text(), "sin(sin( ))+");
  kit::test::doubleClick(o, rowPoint(o, 0));
  // An operator straight after another is refused with a message, and the text stays as it was.
  EXPECT_EQ(messages(), std::vector<std::string>{"Expression already ends in operator"});
  EXPECT_EQ(ui->expressionField().text(), "sin(sin( ))+");
}

TEST_F(ExprWindow, DraggedExpressionNameFillsThePlaceholderAndTheNextIsSelected) {
  // Applied through the model, the name becomes row 0 of the window's expression list, ready to be
  // dragged.
  ASSERT_EQ(exprUIModel().apply("a", std::string(kOut) + " + 1"), ExprUIModel::Apply::Listed);
  kit::ListView& f = ui->functionList();
  kit::test::doubleClick(f, rowPoint(f, rowOf(f, "max( , )")));
  ASSERT_EQ(ui->expressionField().text(), "max( , )");
  dragRowToExpression(ui->expressionList(), 0);
  // The name replaces the first blank, and the selection moves on to the second.
  EXPECT_EQ(ui->expressionField().text(), "max(a, )");
  EXPECT_EQ(selected(), " ");
  // A second drag, of a function this time, fills the next one.
  dragRowToExpression(f, rowOf(f, "abs( )"));
  EXPECT_EQ(ui->expressionField().text(), "max(a,abs( ))");
  // The selected blank is now the one inside abs( ), the last placeholder left.
  EXPECT_EQ(selected(), " ");
  EXPECT_TRUE(messages().empty());
}

TEST_F(ExprWindow, DropsOfSignalsAndCurvesInsertTheirReferences) {
  gdmNode* out = gdmNodeValueOf(eval(std::string(kOut) + ";"))->node();
  gdmNode* in = gdmNodeValueOf(eval("node(D0,\"A0\",\"v(in\");"))->node();
  gdmNode* x = out->independentNode();
  // One row for each signal: its node, then the x node. The first row holds a plain pointer and
  // the second a gdmNodePtr, so both kinds of cell have to yield a reference.
  drag::DragPayload signals = {{drag::DragCell(out), drag::DragCell(x)},
                               {drag::DragCell(gdmNodePtr(in)), drag::DragCell(x)}};
  EXPECT_EQ(ExprTextDropSite::payloadTexts(drag::kDragSignals, signals),
            (std::vector<std::string>{gdmReferenceText(out, x), gdmReferenceText(in, x)}));
  // Into "max( , )" both go in, one per placeholder.
  ui->expressionField().setText("max( , )");
  // The order matters: each insertion fills the selected or first blank and leaves the next one
  // for the following text.
  for (const std::string& t : ExprTextDropSite::payloadTexts(drag::kDragSignals, signals))
    ui->expressionEntry().insert(t);
  EXPECT_EQ(ui->expressionField().text(), "max(" + gdmReferenceText(out, x) + "," + gdmReferenceText(in, x) + ")");
  // The kind of drag decides, not just the contents: the same rows under the pane kind give no
  // text.
  EXPECT_TRUE(ExprTextDropSite::payloadTexts(drag::kDragPane, signals).empty());
}

TEST_F(ExprWindow, DroppedCurvesOfAWaveListJoinTheirReferences) {
  // The preference defaults are loaded before the pane list is made and panes are added through
  // the interpreter.
  prefLoadDefaults("prefs.vr");
  prefLoadDefaults("panel.vr");
  auto panes = std::make_unique<pnlPaneList>();
  eval("p = pnlAddPane();");
  eval(std::string("pnlAddCurve(p, ") + kOut + ", node(D0,\"A0\",\"TIME\"));");
  eval("pnlAddCurve(p, node(D0,\"A0\",\"v(in\"), node(D0,\"A0\",\"TIME\"));");
  pnlPane* pane = panes->paneAt(1);
  ASSERT_NE(pane, nullptr);
  ASSERT_EQ(pane->curves().count(), 2);
  gdmNode* out = gdmNodeValueOf(eval(std::string(kOut) + ";"))->node();
  gdmNode* in = gdmNodeValueOf(eval("node(D0,\"A0\",\"v(in\");"))->node();
  gdmNode* x = out->independentNode();
  for (int i = 0; i < 2; ++i) {
    pnlCurve* c = pane->curves().at(i);
    c->setSelected(-1);  // the whole curve of v(out, one sweep of v(in
    // Curves are told apart by the source node behind their dependent, not by their position in
    // the pane.
    if (pnlNodeSource(c->dependent()) == in) {
      // For v(in the second call with -1 undoes the selection of the whole curve, and 0 then
      // selects its first sweep alone.
      c->setSelected(-1);
      c->setSelected(0);
    }
  }
  const auto& rows = pane->listSelectedSweeps();
  ASSERT_GE(rows.size(), 2u);
  // The first row is the whole curve of v(out, so its node is named directly. In later rows a
  // sweep of 0 or more names the node of that sweep, and a negative one the whole dependent.
  std::string expected = gdmReferenceText(rows[0].dependent, x);
  for (size_t i = 1; i < rows.size(); ++i)
    expected +=
        "_" + gdmReferenceText(rows[i].sweep >= 0 ? rows[i].dependent->sweepNode(rows[i].sweep) : rows[i].dependent, x);
  drag::DragPayload curves = {{drag::DragCell(pane)}};
  // Several curves give one text joined by underscores, unlike dragged signals, which give a text
  // each.
  EXPECT_EQ(ExprTextDropSite::payloadTexts(drag::kDragCurves, curves), std::vector<std::string>{expected});
  EXPECT_NE(expected.find("_"), std::string::npos);
  // A wave list names the rows it drags after its pane: those, not the pane's selection.
  drag::DragPayload rowsDragged = {{drag::DragCell(pane)},
                                   {drag::DragCell(in), drag::DragCell(0), drag::DragCell(x)},
                                   {drag::DragCell(out), drag::DragCell(-1), drag::DragCell(x)}};
  // The text follows the order of the dragged rows, v(in before v(out, where the pane's own
  // selection starts with v(out.
  EXPECT_EQ(ExprTextDropSite::payloadTexts(drag::kDragCurves, rowsDragged),
            std::vector<std::string>{gdmReferenceText(in, x) + "_" + gdmReferenceText(out, x)});
  pane->curves().at(0)->setSelected(-1);
  // The pane list goes while the window and the demo data are still there, before TearDown removes
  // them.
  panes.reset();
}

TEST_F(ExprWindow, EntryDraggedOntoTheMacroBodyGoesIn) {
  // The offscreen screen is 800 by 800: the editor goes above the lists, clear of the functions.
  ui->dialog().setRect({0, 0, 760, 520});
  ui->dialog().issue("exprAddMacro");
  // Ends at x 720 and y 780, so the whole editor stays on the screen.
  ui->editor().setRect({260, 440, 460, 340});
  kit::App::instance().processEvents();
  kit::ListView& f = ui->functionList();
  kit::Dialog& d = ui->dialog();
  kit::Point from = f.toWindow(rowPoint(f, rowOf(f, "sin( )")));
  kit::Rect body = ui->bodyEntry().rect();  // on the screen
  kit::Point to = centre(body);
  kit::Rect mainRect = d.rect();
  // The body lies in another window, but the events keep going to the dialog where the button was
  // pressed, so the screen point is expressed relative to that dialog, even when it falls outside
  // it.
  kit::Point inMain{to.x - mainRect.x, to.y - mainRect.y};
  kit::test::press(d, from, kDragButton);
  kit::test::move(d, {from.x + 10, from.y - 10}, true);
  kit::test::move(d, inMain, true);
  kit::test::release(d, inMain, kDragButton);
  EXPECT_EQ(ui->editor().find<kit::TextItem>("exprMacroBody")->text(), "sin( )");
  // The drop must reach the window under the pointer and leave the main expression alone.
  EXPECT_EQ(ui->expressionField().text(), "");
}

TEST_F(ExprWindow, FunctionWithNoPlaceholderGetsOneAfterADrop) {
  ui->expressionField().setText("f()");
  // With nothing between the parentheses there is no blank to select, so one is put in first; the
  // insertion below then replaces it, giving f(x) and not f( x).
  ui->expressionEntry().selectFirstEmptyArgument();
  EXPECT_EQ(ui->expressionField().text(), "f( )");
  EXPECT_EQ(selected(), " ");
  EXPECT_TRUE(ui->expressionEntry().insert("x"));
  EXPECT_EQ(ui->expressionField().text(), "f(x)");
}

TEST_F(ExprWindow, SecondApplyOfANameAsksAndConfirmingReplaces) {
  int asked = 0;
  // asked is captured by reference, so the first notice gets 1 and later ones get 0.
  kit::test::answerNotices([&](const std::string&) { return asked++ == 0 ? 1 : 0; });  // Cancel, then OK
  ASSERT_EQ(exprUIModel().apply("a", "1"), ExprUIModel::Apply::Listed);
  ui->resultField().setText("a");
  ui->expressionField().setText("2");
  press(button(ui->dialog(), "Apply"));
  ASSERT_EQ(kit::test::noticesSeen().size(), 1u);
  EXPECT_EQ(kit::test::noticesSeen()[0], "Expression \"a\" already exists.  Replace and recompute dependent nodes?");
  // Cancelling leaves the old value in the interpreter as well as the typed text in the field.
  EXPECT_EQ(QILintValue(eval("a;")), 1);
  EXPECT_EQ(ui->expressionField().text(), "2");  // cancelled: kept to try again
  press(button(ui->dialog(), "Apply"));
  EXPECT_EQ(QILintValue(eval("a;")), 2);
  // The replacement updates the existing row; a second row named a would be a duplicate.
  ASSERT_EQ(ui->expressionList().cells().rows(), 1);
  EXPECT_EQ(ui->expressionList().cells().text(0, 1), "2");
  EXPECT_EQ(ui->expressionField().text(), "");
}

TEST_F(ExprWindow, DeletingAnExpressionThatOthersUseAsksFirst) {
  ExprUIModel& m = exprUIModel();
  // b uses a, c uses both b and a, and k uses neither, which makes k the control for what the
  // deletion must spare.
  ASSERT_EQ(m.apply("a", std::string(kOut) + " + 1"), ExprUIModel::Apply::Listed);
  ASSERT_EQ(m.apply("b", "a * 2"), ExprUIModel::Apply::Listed);
  ASSERT_EQ(m.apply("c", "b + a"), ExprUIModel::Apply::Listed);
  ASSERT_EQ(m.apply("k", "5"), ExprUIModel::Apply::Listed);
  ui->dialog().issue("exprDeleteExpression");
  // Without a selection the command reports and stops.
  EXPECT_EQ(messages(), std::vector<std::string>{"No expression selected"});
  kit::test::click(ui->expressionList(), rowPoint(ui->expressionList(), 0));
  ui->dialog().issue("exprDeleteExpression");
  ASSERT_TRUE(ui->deleteDialog().isOpen());
  kit::ListView& names = *ui->deleteDialog().find<kit::ListView>("Expressions");
  // c depends on a directly and through b, yet is listed once. The selected a is not in the list
  // of its dependents, nor is k.
  ASSERT_EQ(names.cells().rows(), 2);
  EXPECT_EQ(names.cells().text(0, 0), "b");
  EXPECT_EQ(names.cells().text(1, 0), "c");
  press(button(ui->deleteDialog(), "Apply"));
  EXPECT_FALSE(ui->deleteDialog().isOpen());
  // Confirming removes a together with b and c.
  ASSERT_EQ(ui->expressionList().cells().rows(), 1);
  EXPECT_EQ(ui->expressionList().cells().text(0, 0), "k");
}

TEST_F(ExprWindow, MacroIsAddedInTheEditorSavedAndLoadedBack) {
  // Answers 0, which is OK, to any notice, so the overwrite question further down lets the save go
  // ahead.
  kit::test::answerNotices([](const std::string&) { return 0; });
  ui->dialog().issue("exprAddMacro");
  ASSERT_TRUE(ui->editor().isOpen());
  EXPECT_EQ(ui->editor().title(), "Add Macro");
  kit::TextItem& head = *ui->editor().find<kit::TextItem>("exprMacroNamehead");
  kit::TextItem& body = *ui->editor().find<kit::TextItem>("exprMacroBody");
  kit::TextItem& notes = *ui->editor().find<kit::TextItem>("exprMacroNotes");
  typeInto(head, "sq(x)");
  typeInto(body, "x*x");
  typeInto(notes, "a square, \"quoted\"");
  press(button(ui->editor(), "OK"));
  EXPECT_FALSE(ui->editor().isOpen());
  ASSERT_EQ(ui->macroList().cells().rows(), 1);
  // The list shows the head with its argument turned into a blank, the same placeholder form as
  // the built-in functions.
  EXPECT_EQ(ui->macroList().cells().text(0, 0), "sq( )");

  const std::string path = (dir / "mine.mac").string();
  ui->dialog().issue("exprSaveMacro");
  ASSERT_NE(ui->macroFileChooser(), nullptr);
  EXPECT_TRUE(ui->macroFileChooser()->isOpen());
  ui->macroFileChooser()->confirm(path);
  // The chooser's answer is acted on once pending events have run, so the file is read after this.
  kit::App::instance().processEvents();
  EXPECT_TRUE(kit::test::noticesSeen().empty());  // a new file: no question
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // The file is a call in the interpreter's language, so the quotes inside the notes must be
  // escaped to survive loading.
  EXPECT_EQ(text.str(), "exprLoadMacro(\"sq(x)\", \"x*x\", \"a square, \\\"quoted\\\"\");\n");
  // Saving onto it asks first.
  ui->dialog().issue("exprSaveMacro");
  ui->macroFileChooser()->confirm(path);
  kit::App::instance().processEvents();
  ASSERT_EQ(kit::test::noticesSeen().size(), 1u);
  EXPECT_EQ(kit::test::noticesSeen()[0], "Overwrite file \"" + path + "\"?");

  // Loaded while it is still defined: the duplicate is shown, and kept when none is chosen.
  ui->dialog().issue("exprLoadMacro");
  EXPECT_EQ(ui->macroFileChooser()->dialog().title(), "Load Macros");
  ui->macroFileChooser()->confirm(path);
  kit::App::instance().processEvents();
  ASSERT_TRUE(ui->duplicatesDialog().isOpen());
  press(button(ui->duplicatesDialog(), "Apply"));
  // Applying with no duplicate chosen neither replaces the macro nor adds a second one.
  EXPECT_EQ(exprUIModel().macros().size(), 1);

  // Emptying the model also empties the list, and the next load meets no duplicate, so it goes in
  // without the dialog.
  exprUIModel().clearAll();
  EXPECT_EQ(ui->macroList().cells().rows(), 0);
  ui->dialog().issue("exprLoadMacro");
  ui->macroFileChooser()->confirm(path);
  kit::App::instance().processEvents();
  ASSERT_EQ(ui->macroList().cells().rows(), 1);
  EXPECT_EQ(exprUIModel().macros().records()[0].notes, "a square, \"quoted\"");
  // Loading defines the macro in the interpreter too: 9 * 9 = 81.
  EXPECT_EQ(QILintValue(eval("sq(9);")), 81);
  EXPECT_TRUE(messages().empty());
}

TEST_F(ExprWindow, ReturnInTheMacroHeadMovesToTheBody) {
  ui->dialog().issue("exprAddMacro");
  kit::TextItem& head = *ui->editor().find<kit::TextItem>("exprMacroNamehead");
  typeInto(head, "sq(x)");
  kit::test::key(head, kit::key::Return);
  EXPECT_TRUE(ui->editor().isOpen());  // not the OK button
  EXPECT_EQ(exprUIModel().macros().size(), 0);
  // The keyboard focus has moved on, so typing continues in the body.
  EXPECT_EQ(ui->editor().current(), ui->editor().find<kit::TextItem>("exprMacroBody"));
}

TEST_F(ExprWindow, EditorRefusalKeepsItOpenWithTheFields) {
  ui->dialog().issue("exprEditMacro");
  EXPECT_EQ(messages(), std::vector<std::string>{"No macro selected"});
  ui->dialog().issue("exprAddMacro");
  kit::TextItem& head = *ui->editor().find<kit::TextItem>("exprMacroNamehead");
  // The head has a blank after its comma, and the message below is about the head; gain(a,b),
  // written without one, is accepted by addMacro in the picture test.
  typeInto(head, "sq(x, y)");
  typeInto(*ui->editor().find<kit::TextItem>("exprMacroBody"), "x");
  press(button(ui->editor(), "OK"));
  EXPECT_TRUE(ui->editor().isOpen());
  EXPECT_EQ(head.text(), "sq(x, y)");
  // Holds this message alone: the earlier one about no selected macro is no longer in it.
  EXPECT_EQ(messages(), std::vector<std::string>{"Syntax error in macro head"});
}

TEST_F(ExprWindow, ReviewPicture) {
  ExprUIModel& m = exprUIModel();
  // The order counts: the macro and vdiff must exist before gainDb, whose expression uses both.
  ASSERT_TRUE(m.addMacro("gain(a,b)", "decibel(a / b)", "gain in dB of a over b"));
  ASSERT_EQ(m.apply("vdiff", std::string(kOut) + " - node(D0,\"A0\",\"v(in\")"), ExprUIModel::Apply::Listed);
  // messages() is evaluated when the check fails, so indexing its first entry does not matter on
  // success.
  ASSERT_EQ(m.apply("gainDb", "gain(vdiff, 2)"), ExprUIModel::Apply::Listed) << messages()[0];
  kit::ListView& f = ui->functionList();
  kit::test::click(f, rowPoint(f, rowOf(f, "decibel( )")));
  kit::test::doubleClick(f, rowPoint(f, rowOf(f, "max( , )")));
  ui->resultField().setText("peak");
  kit::App::instance().processEvents();
  const std::string png = "exprui_review.png";
  // Checks that the picture can be written, not what it looks like: it is meant for a person to
  // view and is compared with nothing.
  ASSERT_TRUE(kit::test::renderToPng(ui->dialog(), png));
  std::cout << "review picture: " << std::filesystem::absolute(png).string() << "\n";
  // The editor on the macro, as Edit shows it.
  kit::test::click(ui->macroList(), rowPoint(ui->macroList(), 0));
  ui->dialog().issue("exprEditMacro");
  ASSERT_TRUE(ui->editor().isOpen());
  EXPECT_EQ(ui->editor().title(), "Edit Macro");
  kit::App::instance().processEvents();
  ASSERT_TRUE(kit::test::renderToPng(ui->editor(), "exprui_editor_review.png"));
}

}  // namespace
