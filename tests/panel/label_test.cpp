// Labels of a pane: bound to a curve in its data (log axes too) or free in fractions of the
// area, placed where the press is, selected, dragged, deleted, gone with their curve, and
// carried through a plan by pnlLabel and pnlNoCurveLabel; the built-ins' refusals.
#include "panel/label.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "error/error.h"
#include "gdm/planwriter.h"
#include "panel/curve.h"
#include "panel/panelist.h"
#include "panel/planout.h"
#include "panel/ticks.h"
#include "panel/xyplot.h"
#include "panel_fixture.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/qil.h"

using namespace paneltest;

namespace {

struct Labels : ::testing::Test {
  Data data;
  std::unique_ptr<pnlPaneList> list;
  GdmDataSet* ds = nullptr;

  void SetUp() override {
    QILresetMachine();
    gdmRegisterBuiltins();
    list = std::make_unique<pnlPaneList>();
    list->setPaneMetrics(pnlFixedMetrics(7, 14));
    QILsetVarFixnum("D0", 0);
    QILsetVarFixnum("base", 0);
    ds = data.open(transientOf({{"v(a", 1}, {"v(b", 1}}, 1, 5), 0, 0);
    eval("pnlAddPane();");
    eval("pnlAddCurve(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));");
    eval("pnlAddCurve(1, node(D0, \"A0\", \"v(b\"), node(D0, \"A0\", \"TIME\"));");
    list->layout(kit::Rect{0, 0, 600, 400});
  }
  void TearDown() override {
    pnlLabelStopTimer();
    list.reset();
    while (errPopMessage()) {
    }
  }
  QILobject* eval(const std::string& text) { return QILevalString(text); }
  XYPlot* plot() { return list->plotAt(1); }
  pnlLabelList& labels() { return plot()->labels(); }
  pnlLabelItem* label(int i) { return static_cast<pnlLabelItem*>(labels().at(i)); }
  std::string error() {
    const char* e = QILerrorText();
    return e ? e : "";
  }
  std::string plan() {
    PlanStringWriter w;
    pnlPaneListSavePlan(*list, w);
    return w.text();
  }
};

TEST_F(Labels, BuiltinsAddBoundAndFreeLabels) {
  EXPECT_EQ(eval("pnlLabel(1, node(D0, \"A0\", \"v(b\"), node(D0, \"A0\", \"TIME\"), 2.5, 150, \"peak\");"), QILt());
  EXPECT_EQ(eval("pnlNoCurveLabel(1, 0.25, 0.75, \"free\");"), QILt());
  ASSERT_EQ(labels().count(), 2);
  EXPECT_EQ(label(0)->curve(), plot()->curves().at(1));
  EXPECT_EQ(label(0)->curveIndex(), 1);
  EXPECT_FLOAT_EQ(label(0)->x(), 2.5f);
  EXPECT_EQ(label(0)->text(), "peak");
  EXPECT_EQ(label(1)->curve(), nullptr);
  // A free label sits at its fractions of the drawing area.
  int x = 0, y = 0;
  ASSERT_TRUE(label(1)->devicePos(&x, &y));
  const kit::Rect& a = plot()->drawingArea();
  EXPECT_NEAR(x, 0.25 * a.width, 1);
  EXPECT_NEAR(y, 0.75 * a.height, 1);
}

// Wrong arguments answer nil; refusals of the pane or the node name the fault, a curve
// missing from the pane answers nil quietly.
struct BadCall {
  const char* name;
  const char* call;
  const char* error;  // "" for none
};
class LabelBadCalls : public Labels, public ::testing::WithParamInterface<BadCall> {};

TEST_P(LabelBadCalls, AnswerNil) {
  QILsetError("");
  EXPECT_EQ(eval(GetParam().call), QILnil());
  std::string want = GetParam().error;
  if (!want.empty()) {
    EXPECT_NE(error().find(want), std::string::npos) << error();
  }
  EXPECT_EQ(labels().count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LabelBadCalls,
    ::testing::Values(BadCall{"SecondNotANode", "pnlLabel(1, 3, node(D0, \"A0\", \"TIME\"), 1, 1, \"t\");",
                              "pnlLabel expects GDM node as second parameter"},
                      BadCall{"ThirdNotANode", "pnlLabel(1, node(D0, \"A0\", \"v(a\"), \"x\", 1, 1, \"t\");",
                              "pnlLabel expects GDM node as third parameter"},
                      BadCall{"UnknownPane",
                              "pnlLabel(7, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"), 1, 1, \"t\");",
                              "Illegal pane number"},
                      BadCall{"PaneZero", "pnlNoCurveLabel(0, 0.5, 0.5, \"t\");", "Illegal pane number"},
                      BadCall{"PaneNotANumber", "pnlNoCurveLabel(\"one\", 0.5, 0.5, \"t\");", ""},
                      BadCall{"CurveNotInPane",
                              "pnlLabel(1, node(D0, \"A0\", \"TIME\"), node(D0, \"A0\", \"v(a\"), 1, 1, \"t\");", ""},
                      BadCall{"TooFewArguments", "pnlNoCurveLabel(1, 0.5, 0.5);", ""},
                      BadCall{"TooManyArguments", "pnlNoCurveLabel(1, 0.5, 0.5, \"t\", 4);", ""},
                      BadCall{"TextNotAString", "pnlNoCurveLabel(1, 0.5, 0.5, 12);", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Labels, PlanRoundTripKeepsBothKindsAndAnyText) {
  // Quotes, backslashes, a percent sign and a long text go through whole.
  std::string odd = "a \\\"q\\\" %s %n \\\\ ";
  std::string longText(3000, 'x');
  eval("pnlLabel(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"), 1.5, 120.25, \"" + odd + "\");");
  eval("pnlNoCurveLabel(1, 0.125, 0.5, \"" + longText + "\");");
  ASSERT_EQ(labels().count(), 2);
  std::string text0 = label(0)->text();
  EXPECT_EQ(text0, "a \"q\" %s %n \\ ");
  std::string saved = plan();
  EXPECT_NE(saved.find("pnlLabel(base+1, "), std::string::npos) << saved;
  EXPECT_NE(saved.find("pnlNoCurveLabel(base+1, "), std::string::npos) << saved;

  list.reset();  // the global list is the newest one alive
  list = std::make_unique<pnlPaneList>();
  list->setPaneMetrics(pnlFixedMetrics(7, 14));
  std::istringstream in(saved);
  QILloadStream(in);
  ASSERT_NE(plot(), nullptr);
  ASSERT_EQ(labels().count(), 2);
  EXPECT_EQ(label(0)->text(), text0);
  EXPECT_EQ(label(0)->curve(), plot()->curves().at(0));
  EXPECT_FLOAT_EQ(label(0)->x(), 1.5f);
  EXPECT_FLOAT_EQ(label(0)->y(), 120.25f);
  EXPECT_EQ(label(1)->text(), longText);
  EXPECT_FLOAT_EQ(label(1)->x(), 0.125f);
  EXPECT_EQ(plan(), saved);
}

TEST_F(Labels, DeletingTheCurveDeletesItsLabelsOnly) {
  eval("pnlLabel(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"), 1, 110, \"on a\");");
  eval("pnlLabel(1, node(D0, \"A0\", \"v(b\"), node(D0, \"A0\", \"TIME\"), 1, 210, \"on b\");");
  eval("pnlNoCurveLabel(1, 0.5, 0.5, \"free\");");
  eval("pnlDelCurve(1, node(D0, \"A0\", \"v(a\"), node(D0, \"A0\", \"TIME\"));");
  ASSERT_EQ(labels().count(), 2);
  EXPECT_EQ(label(0)->text(), "on b");
  EXPECT_EQ(label(1)->text(), "free");
  eval("pnlClearPane(1);");
  ASSERT_EQ(labels().count(), 1);
  EXPECT_EQ(label(0)->text(), "free");
}

TEST_F(Labels, PlacedAtThePressBoundToTheSelectedCurve) {
  const kit::Rect a = plot()->drawingArea();
  ASSERT_FALSE(a.empty());
  // No curve selected: a free label at the press, as fractions of the area.
  pnlLabelStartPlacing("here");
  EXPECT_TRUE(pnlLabelPlacing());
  EXPECT_EQ(labels().press(a.width / 2, a.height / 4), 1);
  EXPECT_FALSE(pnlLabelPlacing());
  ASSERT_EQ(labels().count(), 1);
  EXPECT_EQ(label(0)->curve(), nullptr);
  EXPECT_NEAR(label(0)->x(), 0.5, 0.01);
  EXPECT_NEAR(label(0)->y(), 0.25, 0.01);
  // A curve selected as a whole: the label is bound to it and its device point is the press.
  plot()->curves().selectAt(1);
  pnlLabelStartPlacing("bound");
  labels().press(100, 80);
  ASSERT_EQ(labels().count(), 2);
  EXPECT_EQ(label(1)->curve(), plot()->curves().at(1));
  int x = 0, y = 0;
  ASSERT_TRUE(label(1)->devicePos(&x, &y));
  EXPECT_NEAR(x, 100, 1);
  EXPECT_NEAR(y, 80, 1);
}

TEST_F(Labels, BoundLabelFollowsALogAxis) {
  eval("pnlSetY1ScaleRange(1, 1, 1, 10000);");
  plot()->curves().selectAt(0);
  pnlLabelStartPlacing("log");
  labels().press(50, 120);
  ASSERT_EQ(labels().count(), 1);
  EXPECT_GT(label(0)->y(), 0.f);
  int x = 0, y = 0;
  ASSERT_TRUE(label(0)->devicePos(&x, &y));
  EXPECT_NEAR(x, 50, 1);
  EXPECT_NEAR(y, 120, 1);
}

TEST_F(Labels, EscapeAbandonsThePlacement) {
  pnlLabelStartPlacing("gone");
  EXPECT_EQ(labels().key(0xFC1B), 1);
  EXPECT_FALSE(pnlLabelPlacing());
  EXPECT_EQ(labels().press(10, 10), 0);
  EXPECT_EQ(labels().count(), 0);
}

TEST_F(Labels, SelectDragAndDelete) {
  eval("pnlNoCurveLabel(1, 0.5, 0.5, \"drag me\");");
  int x = 0, y = 0;
  ASSERT_TRUE(label(0)->devicePos(&x, &y));
  EXPECT_EQ(labels().press(x - 5, y - 5), 0);  // beside it: not taken
  // A press on it selects it and starts a drag of it.
  EXPECT_EQ(labels().press(x + 2, y + 2), 1);
  EXPECT_TRUE(label(0)->selected());
  EXPECT_TRUE(pnlLabelDragging());
  // Released where pressed: unmoved, still selected.
  EXPECT_EQ(labels().release(), 1);
  EXPECT_TRUE(label(0)->selected());
  EXPECT_FLOAT_EQ(label(0)->x(), 0.5f);
  // A press on a selected label only unselects it.
  EXPECT_EQ(labels().press(x + 2, y + 2), 1);
  EXPECT_FALSE(label(0)->selected());
  EXPECT_FALSE(pnlLabelDragging());
  // Dragged by 40, 20 (the pointer followed in view coordinates): moved and unselected.
  labels().press(x + 2, y + 2);
  const kit::Rect a = plot()->drawingArea(), pr = plot()->rect();
  pnlLabelPointerAt(pr.x + a.x + x + 42, pr.y + a.y + y + 22);
  pnlLabelFollowPointer();
  kit::Point ghost;
  EXPECT_EQ(pnlLabelGhostList(&ghost), &labels());
  EXPECT_EQ(ghost.x, x + 40);
  labels().release();
  EXPECT_FALSE(label(0)->selected());
  int nx = 0, ny = 0;
  label(0)->devicePos(&nx, &ny);
  EXPECT_NEAR(nx, x + 40, 1);
  EXPECT_NEAR(ny, y + 20, 1);
  // Outside the area the ghost stays where it was: never dragged out of its pane.
  labels().press(nx + 1, ny + 1);
  pnlLabelPointerAt(-500, -500);
  pnlLabelFollowPointer();
  EXPECT_EQ(pnlLabelGhostList(), nullptr);
  labels().release();
  label(0)->devicePos(&x, &y);
  EXPECT_EQ(x, nx);
  // Selected labels of every pane are deleted.
  label(0)->setSelected(true);
  pnlLabelDeleteSelected();
  EXPECT_EQ(labels().count(), 0);
}

TEST_F(Labels, DeletingThePaneEndsItsDrag) {
  eval("pnlNoCurveLabel(1, 0.5, 0.5, \"x\");");
  int x = 0, y = 0;
  label(0)->devicePos(&x, &y);
  labels().press(x + 1, y + 1);
  ASSERT_TRUE(pnlLabelDragging());
  eval("pnlDeletePane(1, 1);");
  EXPECT_FALSE(pnlLabelDragging());
  pnlLabelFollowPointer();  // nothing left to touch
}

}  // namespace
