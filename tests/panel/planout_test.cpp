// The pane part of a plan over real curves and axes lists: the order of the calls, log
// ranges in the data's units, stacked ranges, selection, titles and the curves left out.
#include "panel/planout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gdm/planwriter.h"
#include "panel/axis.h"
#include "panel/axislist.h"
#include "panel/curve.h"
#include "panel/pnlnode.h"
#include "panel_fixture.h"

using namespace paneltest;

namespace {

// Checks the text written for one pane of a plan, using real curves and axis lists and no window.
// The fixture builds a pane with a voltage on the left axis and a current on the right, and plan()
// wraps pointers to those members for pnlSavePanePlan. A test changes the axes or the plan first,
// then saves through a PlanStringWriter and compares the collected text.
struct PanePlanFixture {
  Data d;
  GdmDataSet* ds = d.open(transientOf({{"v(a", 1}, {"i(b", 8}}, 1, 6));
  gdmNode* va = d.node(ds, "v(a");
  gdmNode* ib = d.node(ds, "i(b");
  gdmNode* time = ds->independentNode();
  pnlCurveList curves;
  std::vector<std::unique_ptr<pnlCurve>> owned;
  pnlXAxesList bottom;
  pnlYAxesList left{0}, right{1};

  void addCurve(gdmNode* dep, int index) {
    // The curve list holds only the raw pointer, so the vector must keep each curve alive as long
    // as the list refers to it.
    owned.push_back(std::make_unique<pnlCurve>(dep, time, index));
    curves.add(owned.back().get());
  }
  PanePlanFixture() {
    addCurve(va, 0);
    addCurve(ib, 3);
    bottom.addNode(pnlNodeFind(time));
    left.addNode(pnlNodeFind(va));
    right.addNode(pnlNodeFind(ib));
  }
  // The axis lists and the curve list are emptied before the curves they refer to are destroyed.
  // The data set goes last because d is declared first and members are destroyed in reverse order.
  ~PanePlanFixture() {
    bottom.removeAll();
    left.removeAll();
    right.removeAll();
    curves = pnlCurveList();
    owned.clear();
  }
  // The plan points into the fixture, so it must not outlive it.
  pnlPanePlan plan() {
    pnlPanePlan p;
    p.curves = &curves;
    p.title = "Amp \"out\"";
    p.bottom = &bottom;
    p.left = &left;
    p.right = &right;
    return p;
  }
};

TEST(PanePlan, CallsInTheirOrderWithLogRangesInDataUnits) {
  PanePlanFixture f;
  pnlAxis* x = f.bottom.overlayAxis(0);
  ASSERT_NE(x, nullptr);
  x->axisSetScaleType(pnlScaleLog);
  // On a log axis the range is given as exponents: -3 and 3 must come out as 1e-003 and
  // 1.0000e+003.
  ASSERT_EQ(x->axisSetRange(-3, 3), 1);
  ASSERT_EQ(f.left.overlayAxis(0)->axisSetRange(0.25, 12.5), 1);
  ASSERT_EQ(f.right.overlayAxis(0)->axisSetRange(-1.5, 2), 1);
  ASSERT_EQ(f.left.stackedAxis(0)->axisSetRange(0, 5), 1);
  pnlPanePlan p = f.plan();
  p.selected = true;
  // Each hook receives the pane number and writes its own call. Both land after the ranges,
  // measures before labels.
  p.saveMeasures = [](PlanWriter& w, int i) {
    w.beginCall("measures");
    w.symbolOffset("base", i);
    w.endCall();
  };
  p.saveLabels = [](PlanWriter& w, int i) {
    w.beginCall("labels");
    w.symbolOffset("base", i);
    w.endCall();
  };
  PlanStringWriter w;
  pnlSavePanePlan(w, 2, p);
  ASSERT_TRUE(w.ok());
  const std::string va = f.va->referenceText(), ib = f.ib->referenceText(), t = f.time->referenceText();
  // The second curve keeps its own index 3, not its position in the list. The flag before each
  // range is 1 for the log axis and 0 for the linear ones, and the stacked range is written
  // although stacked mode is 0.
  EXPECT_EQ(w.text(), "pnlAddCurve(base+2, " + va + ", " + t + ", 0);\n" + "pnlAddCurve(base+2, " + ib + ", " + t +
                          ", 3);\n" +
                          "pnlShowPane(base+2, 1);\n"
                          "pnlSelectPane(base+2);\n"
                          "pnlSetTitle(base+2, \"Amp \\\"out\\\"\");\n"
                          "pnlStackedMode(base+2, 0);\n"
                          "pnlSetXScaleRange(base+2, 1, 1e-003, 1.0000e+003);\n"
                          "pnlSetY1ScaleRange(base+2, 0, 2.5e-001, 1.25e+001);\n"
                          "pnlSetY2ScaleRange(base+2, 0, -1.5e+000, 2.0e+000);\n"
                          "pnlSetStackedScaleRange(base+2, " +
                          va +
                          ", 0, 0.0e+000, 5.0e+000);\n"
                          "measures(base+2);\n"
                          "labels(base+2);\n");
}

// Hiding wins over selection: with both flags set, neither a select nor an unselect call may
// appear.
TEST(PanePlan, HiddenPaneIsNeverWrittenAsSelected) {
  PanePlanFixture f;
  pnlPanePlan p = f.plan();
  p.hidden = true;
  p.selected = true;
  PlanStringWriter w;
  pnlSavePanePlan(w, 1, p);
  EXPECT_NE(w.text().find("pnlHidePane(base+1, 1);\n"), std::string::npos);
  EXPECT_EQ(w.text().find("pnlSelectPane"), std::string::npos);
  EXPECT_EQ(w.text().find("pnlUnselectPane"), std::string::npos);
}

TEST(PanePlan, ShownUnselectedPaneIsWrittenUnselected) {
  PanePlanFixture f;
  PlanStringWriter w;
  pnlSavePanePlan(w, 3, f.plan());
  EXPECT_NE(w.text().find("pnlShowPane(base+3, 1);\npnlUnselectPane(base+3, 0);\n"), std::string::npos);
}

TEST(PanePlan, EmptyPaneWritesNoRanges) {
  pnlCurveList none;
  pnlXAxesList bottom;
  pnlYAxesList left(0), right(1);
  pnlPanePlan p;
  p.curves = &none;
  p.bottom = &bottom;
  p.left = &left;
  p.right = &right;
  // The cut comes at 255 bytes, so only x's remain and the two-byte character at the end is never
  // reached.
  p.title = std::string(300, 'x') + "\xC3\xA9";
  PlanStringWriter w;
  pnlSavePanePlan(w, 1, p);
  EXPECT_EQ(w.text(), "pnlShowPane(base+1, 1);\npnlUnselectPane(base+1, 0);\npnlSetTitle(base+1, \"" +
                          std::string(255, 'x') + "\");\npnlStackedMode(base+1, 0);\n");
}

// The title is 254 + 2 + 4 bytes. Keeping 255 would leave the first byte of the two-byte character
// alone, so the text must stop at 254.
TEST(PanePlan, TitleCutNeverSplitsACharacter) {
  pnlPanePlan p;
  p.title = std::string(254, 'x') + "\xC3\xA9" + "tail";  // the cut falls inside the two bytes
  PlanStringWriter w;
  pnlSavePanePlan(w, 1, p);
  EXPECT_NE(w.text().find("\"" + std::string(254, 'x') + "\")"), std::string::npos) << w.text();
}

}  // namespace
