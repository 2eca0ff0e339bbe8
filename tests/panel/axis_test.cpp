// Axis ranges, ticks and label texts; X and Y axis geometry and drawing on a recording
// port; axes lists and their references.
#include "panel/axis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "axis_support.h"
#include "kit/recording_port.h"
#include "panel/axislist.h"
#include "panel/ticks.h"

using axistest::FakeNode;

namespace {

// An axis of the given length showing one node.
std::unique_ptr<pnlAxis> yAxisOf(FakeNode& n, int length = 300) {
  // The axis keeps a reference to the node, not a copy, so tests declare the node before the axis
  // and it is destroyed after it. Metrics and geometry are set before the node is added, so the
  // ticks can be fitted to a real length and text size.
  auto a = std::make_unique<pnlYAxis>(n.kind, n.kindNameText, 0, nullptr);
  a->setMetrics(axistest::metrics());
  a->setGeometry(kit::Rect{0, 0, 80, length});
  a->axisAddNode(&n);
  return a;
}

// The last argument ends up in the title as a second bracket, "Time (lin) (time)", which the X
// axis drawing test looks for.
std::unique_ptr<pnlXAxis> xAxisOf(FakeNode& n, int length = 600) {
  auto a = std::make_unique<pnlXAxis>(n.kind, n.kindNameText, 0, nullptr, std::string("time"));
  a->setMetrics(axistest::metrics());
  a->setGeometry(kit::Rect{0, 0, length, 60});
  a->axisAddNode(&n);
  return a;
}

std::vector<double> ticksOf(const pnlAxis& a) { return a.ticks().values(); }

}  // namespace

// ---------------------------------------------------------------- nice numbers and labels

TEST(AxisTicks, NiceNumbersRoundOrCeil) {
  // The second argument picks rounding (1) or the next nice number upwards (0). The sign is kept,
  // so -0.07 gives -0.1, while zero and NaN both give 0.
  EXPECT_EQ(axisNiceNumber(0, 1), 0);
  EXPECT_EQ(axisNiceNumber(1.0, 1), 2);  // rounding never gives 1
  EXPECT_EQ(axisNiceNumber(1.0, 0), 1);
  EXPECT_EQ(axisNiceNumber(15, 0), 20);
  EXPECT_EQ(axisNiceNumber(10.0 / 3, 1), 5);
  EXPECT_EQ(axisNiceNumber(-0.07, 1), -0.1);
  EXPECT_EQ(axisNiceNumber(std::nan(""), 1), 0);
  // The result is (first - second) / (third - fourth), with 1 in place of a zero or an undefined
  // quotient so that callers can divide by it. The last check is the plain case: (4 - 0) / (3 - 1)
  // = 2.
  EXPECT_EQ(axisRatio(1, 0, 2, 2), 1);  // zero denominator
  EXPECT_EQ(axisRatio(1, 1, 3, 2), 1);  // zero result
  EXPECT_EQ(axisRatio(4, 0, 3, 1), 2);
}

// The cases use format 0 for fixed, 1 for an exponent in multiples of three, 2 for a plain
// exponent and 3 for a letter suffix. The flag ordinary is false for the label of a range end.
struct LabelCase {
  const char* name;
  double value;
  int format;
  int precision;
  bool ordinary;
  const char* text;
};

class AxisLabels : public testing::TestWithParam<LabelCase> {};

TEST_P(AxisLabels, Text) {
  const LabelCase& c = GetParam();
  EXPECT_EQ(axisFormatLabel(c.value, c.format, c.precision, c.ordinary), c.text);
}

// The suffix letters belong to the axis code, with x for 1e6. Values outside the letters fall back
// to an exponent, as 1e-18 does, and 999.999 at two digits becomes "1000", not "1k", because the
// letter is chosen before the rounding shows. Trailing zeros are cut, but an exponent label keeps
// one digit after the point.
INSTANTIATE_TEST_SUITE_P(
    Formats, AxisLabels,
    testing::Values(LabelCase{"Milli", 0.0025, 3, 2, true, "2.5m"}, LabelCase{"Mega", 1.5e6, 3, 2, true, "1.5x"},
                    LabelCase{"Zero", 0, 3, 2, true, "0"}, LabelCase{"NegativeMilli", -0.0025, 3, 2, true, "-2.5m"},
                    LabelCase{"BeyondLetters", 1e-18, 3, 2, true, "1e-18"},
                    LabelCase{"Huge", 1e300, 3, 2, true, "1e+300"}, LabelCase{"Tiny", 1e-300, 3, 2, true, "1e-300"},
                    LabelCase{"RoundsUpToThousand", 999.999, 3, 2, true, "1000"},
                    LabelCase{"Kilo", 12000, 3, 2, true, "12k"}, LabelCase{"Tera", 3e12, 3, 2, true, "3t"},
                    LabelCase{"FixedTrailingZeros", 2.5, 0, 4, true, "2.5"},
                    LabelCase{"FixedWhole", 3, 0, 2, true, "3"}, LabelCase{"Exponent", 1500, 2, 3, true, "1.5e+03"},
                    LabelCase{"ExponentKeepsOneDigit", 1000, 2, 3, true, "1.0e+03"},
                    LabelCase{"EngineeringExponent", 1500, 1, 2, true, "1.5e+03"},
                    LabelCase{"EngineeringExponentSmall", 0.00025, 1, 2, true, "250.0e-06"},
                    LabelCase{"NotANumber", std::nan(""), 3, 2, true, "nan"},
                    LabelCase{"Infinite", -INFINITY, 3, 2, true, "-inf"}),
    [](const testing::TestParamInfo<LabelCase>& i) { return std::string(i.param.name); });

TEST(AxisTicks, RangeEndLabelsOfHugeValuesAreWhole) {
  // 1e300 has 301 digits before the point, so this size also proves that no decimals follow and
  // that no fixed-size buffer cut the text.
  std::string s = axisFormatLabel(1e300, pnlLabelFixed, 2, false);
  EXPECT_EQ(s.size(), 301u);
  EXPECT_EQ(s.substr(0, 6), "100000");
}

// An interval with n minor marks is split into n + 1 parts, so 1, 4 and 9 mean halves, fifths and
// tenths. The field previous is the number of major ticks that share the length.
struct MinorCase {
  const char* name;
  double length;
  unsigned previous;
  int minors;
};

class AxisMinorTicks : public testing::TestWithParam<MinorCase> {};

TEST_P(AxisMinorTicks, Count) {
  const MinorCase& c = GetParam();
  EXPECT_EQ(axisMinorTickCount(c.length, c.previous, false), c.minors);
}

// With ten ticks the pixel count in a case name is length / 10 / 8: a length of 560 gives 56
// pixels per interval, or seven for each of eight parts. The steps lie between two and three
// pixels (1 to 4) and between six and seven (4 to 9). Without earlier ticks the answer is 0, and
// an interval too narrow for any mark gives -1.
INSTANTIATE_TEST_SUITE_P(PixelsPerInterval, AxisMinorTicks,
                         testing::Values(MinorCase{"NoTicksBefore", 400, 0, 0},
                                         MinorCase{"SixPixelsPerInterval", 40, 6, -1}, MinorCase{"OnePixel", 80, 10, 1},
                                         MinorCase{"TwoPixels", 160, 10, 1}, MinorCase{"ThreePixels", 240, 10, 4},
                                         MinorCase{"SixPixels", 480, 10, 4}, MinorCase{"SevenPixels", 560, 10, 9},
                                         MinorCase{"ManyPixels", 8000, 10, 9}),
                         [](const testing::TestParamInfo<MinorCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- linear ticks

TEST(AxisLinear, ConstantZeroRunsFromMinusOneToOne) {
  // A constant has no span to widen by a percentage, so the range takes one unit on either side.
  // Both range modes must agree on it.
  for (int mode : {pnlRangeExact, pnlRangeRounded}) {
    FakeNode n(1, "Voltage", 0, 0);
    auto a = yAxisOf(n);
    a->axisSetRangeMode(mode);
    std::vector<double> t = ticksOf(*a);
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t.front(), -1);
    EXPECT_NEAR(t.back(), 1, 1e-12);
    EXPECT_EQ(a->axisCurMin(), -1);
    EXPECT_EQ(a->axisCurMax(), 1);
  }
}

TEST(AxisLinear, ConstantThreeRunsFromTwoToFour) {
  // The same unit on either side applies away from zero: 3 - 1 = 2 and 3 + 1 = 4.
  FakeNode n(1, "Voltage", 3, 3);
  auto a = yAxisOf(n);
  std::vector<double> t = ticksOf(*a);
  ASSERT_GE(t.size(), 2u);
  EXPECT_EQ(t.front(), 2);
  EXPECT_NEAR(t.back(), 4, 1e-12);
}

TEST(AxisLinear, FourTicksOverASpanOfTenStepByFive) {
  // Widened by 5 % and 5.25 %, the span of the data becomes 10.
  FakeNode n(1, "Voltage", 0, 10 / 1.1025);
  auto a = yAxisOf(n);
  // With hi = 9.0703 the upper end moves to 9.5238, and the lower end then moves down by 5 % of
  // that new span, to -0.4762. The difference is 10.
  EXPECT_NEAR(a->dataMax() - a->dataMin(), 10, 1e-9);
  // Four ticks leave three intervals of 10 / 3, and the rounded nice number of that, checked
  // above, is 5.
  ASSERT_EQ(a->recomputeTicks(4), 1);
  EXPECT_EQ(a->step(), 5);
  for (double t : ticksOf(*a)) {
    if (t == a->axisCurMin() || t == a->axisCurMax()) continue;  // clamped ends
    // The remainder lies between -2.5 and 2.5 and is near zero for a multiple of 5 on either side
    // of it, so a tick slightly below a multiple passes as well as one slightly above.
    EXPECT_NEAR(std::remainder(t, 5), 0, 1e-9) << t;
  }
}

// The upper end is widened first and the lower end uses the span that results: 3 + 0.05 * 2 = 3.1,
// then 1 - 0.05 * 2.1 = 0.895. The magnitudes must stay those of the data, because a logarithmic
// axis takes its lower end from them when the range crosses zero.
TEST(AxisLinear, DataRangeIsWidenedAndMagnitudesAreNot) {
  FakeNode n(1, "Voltage", 1, 3);
  auto a = yAxisOf(n);
  EXPECT_DOUBLE_EQ(a->dataMax(), 3.1);
  EXPECT_DOUBLE_EQ(a->dataMin(), 1 - 0.05 * 2.1);
  EXPECT_EQ(a->magnitudeMin(), 1);
  EXPECT_EQ(a->magnitudeMax(), 3);
}

// Stepping in tenths from a negative start can leave a residue around 1e-17 where zero belongs,
// and that would be labelled with an exponent. The search therefore compares with 0.0 exactly,
// without a tolerance.
TEST(AxisLinear, TicksNearZeroBecomeZero) {
  FakeNode n(1, "Voltage", -0.3, 0.7);
  auto a = yAxisOf(n);
  a->axisSetRange(-0.3, 0.7);
  std::vector<double> t = ticksOf(*a);
  EXPECT_NE(std::find(t.begin(), t.end(), 0.0), t.end());
  for (unsigned i = 0; i < t.size(); ++i)
    if (t[i] == 0) {
      EXPECT_EQ(a->tickLabel(i), "0");
    }
}

TEST(AxisLinear, ExactRangeClampsBothEndsWithoutLabels) {
  FakeNode n(1, "Voltage", 0, 10);
  auto a = yAxisOf(n);
  ASSERT_EQ(a->axisSetRange(0.37, 8.91), 1);
  std::vector<double> t = ticksOf(*a);
  // Two of the three are the clamped ends, so at least one ordinary tick has to remain to carry a
  // label.
  ASSERT_GE(t.size(), 3u);
  EXPECT_TRUE(a->firstClamped());
  EXPECT_TRUE(a->lastClamped());
  EXPECT_EQ(t.front(), 0.37);
  EXPECT_EQ(t.back(), 8.91);
  EXPECT_EQ(a->tickLabel(0), "");
  EXPECT_EQ(a->tickLabel(static_cast<unsigned>(t.size() - 1)), "");
  EXPECT_EQ(a->axisCurMin(), 0.37);  // the range stays as given, to the digit
  EXPECT_EQ(a->axisCurMax(), 8.91);
}

// A refused range must leave the one before it in place. The checks at the end therefore expect 1
// and 2 after four refusals, and a zoom factor that is zero or negative is turned down as well.
TEST(AxisLinear, EmptyOrNonFiniteRangeIsRefused) {
  FakeNode n(1, "Voltage", 0, 10);
  auto a = yAxisOf(n);
  a->axisSetRange(1, 2);
  EXPECT_EQ(a->axisSetRange(3, 3), 0);
  EXPECT_EQ(a->axisSetRange(5, 4), 0);
  EXPECT_EQ(a->axisSetRange(0, INFINITY), 0);
  EXPECT_EQ(a->axisSetRange(std::nan(""), 1), 0);
  EXPECT_EQ(a->axisCurMin(), 1);
  EXPECT_EQ(a->axisCurMax(), 2);
  EXPECT_EQ(a->axisZoomBy(0), 0);
  EXPECT_EQ(a->axisZoomBy(-2), 0);
}

TEST(AxisLinear, NoNodeOrTooFewTicksAnswerZero) {
  pnlYAxis a(1, "Voltage", 0, nullptr);
  a.setMetrics(axistest::metrics());
  EXPECT_EQ(a.recomputeTicks(5), 0);
  EXPECT_EQ(a.ticks().count(), 0u);
  FakeNode n(1, "Voltage", 0, 1);
  a.axisAddNode(&n);
  // A single tick has no interval, so a step cannot be derived from it. The node is present by
  // now, which separates this refusal from the one for an empty axis above.
  EXPECT_EQ(a.recomputeTicks(1), 0);
  EXPECT_EQ(a.recomputeTicks(5), 1);
  // This axis was declared before its node and would outlive it, so the node has to be taken off
  // before the scope ends.
  a.axisRemoveNode(&n);
}

TEST(AxisLinear, NonFiniteDataDoesNotReachTheRange) {
  FakeNode n(1, "Voltage", 0, 1);
  // Both the largest value and the largest magnitude are made infinite, since either could carry
  // the infinity into a range. The second node gives the axis finite data to fall back on.
  n.hi = INFINITY;
  n.mhi = INFINITY;
  FakeNode m(1, "Voltage", -2, 2);
  auto a = yAxisOf(n);
  a->axisAddNode(&m);
  EXPECT_TRUE(std::isfinite(a->dataMax()));
  EXPECT_GT(a->ticks().count(), 1u);
  a->axisRemoveAllNodes();
}

// ---------------------------------------------------------------- zoom history

TEST(AxisZoom, PushZoomAndBackPastTheOldest) {
  FakeNode n(1, "Voltage", 0, 10);
  auto a = yAxisOf(n);
  double lo = a->axisCurMin(), hi = a->axisCurMax();
  // Pushing saves the current range below a new top entry, so the zoom that follows changes only
  // the top and going back finds the old ends bit for bit. That is why they are compared with
  // EXPECT_EQ.
  a->axisPushState();
  ASSERT_EQ(a->axisZoomBy(2), 1);
  EXPECT_EQ(a->depth(), 2);
  // A factor of 2 halves the span and keeps the lower end where it is.
  EXPECT_NEAR(a->axisCurMax(), lo + (hi - lo) / 2, 1e-9);
  a->axisZoomBack();
  EXPECT_EQ(a->depth(), 1);
  EXPECT_EQ(a->axisCurMin(), lo);
  EXPECT_EQ(a->axisCurMax(), hi);
  // The stack never runs empty here: going back from the only entry replaces it with the data
  // range at zoom 1, so repeating the call changes nothing more.
  a->axisZoomBack();  // past the oldest: refilled with the data range
  a->axisZoomBack();
  EXPECT_EQ(a->depth(), 1);
  EXPECT_EQ(a->zoom(), 1.0);
  EXPECT_EQ(a->axisCurMin(), a->dataMin());
  EXPECT_EQ(a->axisCurMax(), a->dataMax());
}

TEST(AxisZoom, ResetDropsTheHistory) {
  FakeNode n(1, "Voltage", 0, 10);
  auto a = yAxisOf(n);
  // Three pushes on top of the first entry make a depth of four, and one reset has to take it back
  // to one.
  for (int i = 0; i < 3; ++i) {
    a->axisPushState();
    a->axisZoomBy(2);
  }
  a->axisResetStacks();
  EXPECT_EQ(a->depth(), 1);
  EXPECT_EQ(a->axisCurMin(), a->dataMin());
  EXPECT_EQ(a->axisCurMax(), a->dataMax());
}

TEST(AxisZoom, NodeChangesWidenAnUnzoomedAxis) {
  FakeNode n(1, "Voltage", 0, 10);
  auto a = yAxisOf(n);
  n.setValues(0, 100);
  EXPECT_EQ(a->axisNodeChanged(&n), 1);
  // The unzoomed range follows the widened data: 100 + 0.05 * 100 = 105. A node that the axis does
  // not hold is answered with 0.
  EXPECT_NEAR(a->axisCurMax(), 105, 1e-9);
  FakeNode other;
  EXPECT_EQ(a->axisNodeChanged(&other), 0);
}

// ---------------------------------------------------------------- logarithmic

TEST(AxisLog, DataWithZerosReachesDownToTheFloorExponent) {
  FakeNode n(1, "Voltage", 0, 1000);
  auto a = yAxisOf(n);
  EXPECT_EQ(a->axisSetScaleType(pnlScaleLog), 1);
  // On a logarithmic axis the range holds exponents, not values. A magnitude of 0 has no
  // logarithm, so it is placed at the floor exponent -16.
  EXPECT_EQ(a->axisCurMin(), -16);  // the range spans 0: the smallest magnitude, 0
  EXPECT_NEAR(a->axisCurMax(), std::log10(1050), 1e-9);
  // Twenty decades on 300 pixels: a tick every few decades, minor marks at the others.
  EXPECT_GT(a->step(), 1);
  // Minor marks stand on the decades that the major ticks skip, so a step of five decades, for
  // example, leaves four of them.
  EXPECT_EQ(a->minorCount(), static_cast<int>(a->step()) - 1);
  EXPECT_EQ(a->axisSetScaleType(pnlScaleLog), 0);  // already logarithmic
}

TEST(AxisLog, SwitchingARangeAcrossZeroTakesTheSmallestMagnitude) {
  FakeNode n(1, "Voltage", -5, 20);
  n.mlo = 0.01;  // samples around zero, none exactly zero
  auto a = yAxisOf(n);
  a->axisSetScaleType(pnlScaleLog);
  // The lower end is negative and has no logarithm of its own, so the smallest magnitude stands in
  // for it: log10(0.01) = -2. Without a sample at zero the floor exponent must not appear.
  EXPECT_NEAR(a->axisCurMin(), -2, 1e-12);
}

TEST(AxisLog, BackToLinearKeepsTheSign) {
  // Exponents -3 .. 3: the way back must not read the negative exponent as a negative value.
  FakeNode n(1, "Voltage", 1e-3, 1e3);
  auto a = yAxisOf(n);
  a->axisSetScaleType(pnlScaleLog);
  // While the scale is logarithmic the arguments are exponents, so this asks for 0.001 to 1000.
  a->axisSetRange(-3, 3);
  a->axisSetScaleType(pnlScaleLinear);
  EXPECT_NEAR(a->axisCurMin(), 1e-3, 1e-12);
  EXPECT_NEAR(a->axisCurMax(), 1e3, 1e-9);
  // Negative data comes back negative.
  FakeNode neg(1, "Voltage", -1e3, -1);
  auto b = yAxisOf(neg);
  b->axisSetScaleType(pnlScaleLog);
  // Among negative values the larger magnitude is the lower value, so the ends have to change
  // places on the way back for the minimum to stay below the maximum.
  b->axisSetScaleType(pnlScaleLinear);
  EXPECT_LT(b->axisCurMax(), 0);
  EXPECT_LT(b->axisCurMin(), b->axisCurMax());
}

TEST(AxisLog, ExponentZeroIsTheValueOne) {
  // Data from 1 to 1000: exponent 0 is the value 1, not a stand-in for zero.
  FakeNode n(1, "Voltage", 1, 1000);
  n.mlo = 1;
  n.mhi = 1000;
  auto a = yAxisOf(n);
  a->axisSetScaleType(pnlScaleLog);
  // Widening puts the lower data end at 1 - 0.05 * 1048.95, about -51, so the range crosses zero
  // and the exponent comes from the smallest magnitude, 1. Taking the resulting 0 for a missing
  // value would send the axis down towards the floor, which the first tick is checked for below.
  EXPECT_EQ(a->axisCurMin(), 0);
  std::vector<double> t = ticksOf(*a);
  ASSERT_GE(t.size(), 2u);
  EXPECT_GE(t.front(), -1);
  a->axisSetScaleType(pnlScaleLinear);
  EXPECT_NEAR(a->axisCurMin(), 1, 1e-12);
}

TEST(AxisLog, DecadeLabels) {
  FakeNode n(202, "Frequency", 1, 1e9);
  n.mlo = 1;
  n.mhi = 1e9;
  auto a = xAxisOf(n, 800);
  a->axisSetScaleType(pnlScaleLog);
  std::set<std::string> labels;
  for (unsigned i = 0; i < a->ticks().count(); ++i)
    if (!a->tickLabel(i).empty()) labels.insert(a->tickLabel(i));
  // The ticks hold exponents but the labels show the values: exponent 3 reads "1k" and exponent 6
  // reads "1x".
  EXPECT_TRUE(labels.count("1k")) << *labels.begin();
  EXPECT_TRUE(labels.count("1x"));
  // Nine minor marks per decade, the last on the next major mark.
  std::vector<double> minors = axisMinorTicks(*a, 2);
  // The marks run downwards from nine times the decade's value, log10(9) = 0.954 above the tick,
  // to one times it, which is the tick itself.
  ASSERT_EQ(minors.size(), 9u);
  double t = a->ticks().get(2);
  EXPECT_NEAR(minors.back(), t, 1e-12);
  EXPECT_NEAR(minors.front(), t + std::log10(9.0), 1e-12);
}

// ---------------------------------------------------------------- readability over any range

struct RangeCase {
  const char* name;
  // Both ends are data values, also in the logarithmic cases. The test switches the scale after
  // the node has been added.
  double lo, hi;
  int scale;
};

class AxisReadable : public testing::TestWithParam<RangeCase> {};

namespace {

struct TextBox {
  double x0, y0, x1, y1;
  std::string text;
};

// The texts a recording port drew ("text x y \"t\"") with their boxes in the metrics.
std::vector<TextBox> labelsDrawn(const kit::RecordingPort& port, const pnlTextMetrics& m) {
  std::vector<TextBox> out;
  for (const std::string& call : port.calls()) {
    // The blank after "text" matters: it keeps out "textrot", the call that draws the rotated
    // title of a Y axis.
    if (call.rfind("text ", 0) != 0) continue;
    std::istringstream in(call.substr(5));
    double x, y;
    in >> x >> y;
    std::string rest;
    std::getline(in, rest);
    // Searching from both ends takes the outermost quotes, so a quote inside the text would not
    // cut it short.
    std::size_t q0 = rest.find('"'), q1 = rest.rfind('"');
    std::string t = rest.substr(q0 + 1, q1 - q0 - 1);
    // The box reaches up from the drawn point by 0.8 of a line, so lines set slightly closer than
    // the full line height do not count as overlapping.
    out.push_back({x, y, x + m.textWidth(t), y + m.lineHeight() * 0.8, t});
  }
  return out;
}

// The comparisons are strict, so boxes that only touch along an edge do not overlap.
bool overlap(const TextBox& a, const TextBox& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

}  // namespace

TEST_P(AxisReadable, LabelsDifferAndDoNotOverlap) {
  const RangeCase& c = GetParam();
  // The default window's pane and one of 400 by 300.
  for (int width : {760, 330}) {
    for (int vertical = 0; vertical < 2; ++vertical) {
      FakeNode n(1, "Voltage", c.lo, c.hi);
      std::unique_ptr<pnlAxis> a;
      // A Y axis gets three eighths of the width, 285 and 123 pixels, which makes the short one
      // the tightest case for labels.
      int len = vertical ? width * 3 / 8 : width;
      if (vertical)
        a = yAxisOf(n, len);
      else
        a = xAxisOf(n, len);
      if (c.scale == pnlScaleLog) a->axisSetScaleType(pnlScaleLog);
      // Setting the range to its own ends changes no number but makes it an exact range, so ends
      // that fall between ticks are clamped and stay without labels.
      a->axisSetRange(a->axisCurMin(), a->axisCurMax());
      SCOPED_TRACE(std::string(vertical ? "Y " : "X ") + std::to_string(len));
      ASSERT_GE(a->ticks().count(), 2u);
      std::set<std::string> seen;
      int ordinary = 0;
      for (unsigned i = 0; i < a->ticks().count(); ++i) {
        std::string l = a->tickLabel(i);
        if (l.empty()) continue;
        ++ordinary;
        // A repeated label means that the precision is too coarse for the step. The insertion
        // reports it, because second is false for a text already in the set.
        EXPECT_TRUE(seen.insert(l).second) << "label twice: " << l;
        EXPECT_LT(l.size(), 20u) << l;
        EXPECT_EQ(l.find("nan"), std::string::npos);
        EXPECT_EQ(l.find("inf"), std::string::npos);
      }
      EXPECT_GE(ordinary, 1);
      kit::RecordingPort port(kit::Rect{0, 0, 1000, 1000});
      kit::Rect r = vertical ? kit::Rect{0, 0, 90, len} : kit::Rect{0, 0, len, 60};
      a->drawKit(port, r);
      std::vector<TextBox> boxes = labelsDrawn(port, a->metrics());
      int drawn = 0;
      for (std::size_t i = 0; i < boxes.size(); ++i) {
        drawn += !boxes[i].text.empty();
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
          EXPECT_FALSE(overlap(boxes[i], boxes[j])) << boxes[i].text << " / " << boxes[j].text;
      }
      // On an X axis the title is one of these texts, so two can mean one label and the title. The
      // title of a Y axis is rotated and not in the list, so there both must be labels.
      EXPECT_GE(drawn, 2) << "too few labels";
      a->axisRemoveAllNodes();
    }
  }
}

// The extreme cases strain the arithmetic as much as the layout. Around one, the whole span is
// 1e-12, so neighbouring ticks differ only in about the thirteenth decimal, and the labels must
// still differ while staying under twenty characters.
INSTANTIATE_TEST_SUITE_P(Ranges, AxisReadable,
                         testing::Values(RangeCase{"Tiny", 1e-300, 9e-300, pnlScaleLinear},
                                         RangeCase{"Huge", 1e299, 9e300, pnlScaleLinear},
                                         RangeCase{"TinySpanAroundOne", 1 - 5e-13, 1 + 5e-13, pnlScaleLinear},
                                         RangeCase{"Nanoseconds", 0, 2.5e-8, pnlScaleLinear},
                                         RangeCase{"NegativeMillivolts", -0.0032, -0.0011, pnlScaleLinear},
                                         RangeCase{"AcrossZero", -7.3, 12.9, pnlScaleLinear},
                                         RangeCase{"LogAcrossZero", -5, 1000, pnlScaleLog},
                                         RangeCase{"LogNegative", -1e6, -1e-3, pnlScaleLog},
                                         RangeCase{"LogWide", 1e-300, 1e300, pnlScaleLog},
                                         RangeCase{"LogDecades", 1, 1e9, pnlScaleLog}),
                         [](const testing::TestParamInfo<RangeCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- X and Y axes

TEST(AxisX, LabelsFitOneAndAHalfWidthsPerInterval) {
  FakeNode n(201, "Time", 0, 100);
  pnlXAxis a(n.kind, n.kindNameText, 0, nullptr);
  // Each label is 60 pixels wide whatever its text, so an interval needs 1.5 * 60 = 90 pixels and
  // 300 pixels have room for three.
  a.setMetrics(std::make_shared<axistest::SameWidth>(60, 14));
  a.setGeometry(kit::Rect{0, 0, 300, 60});
  a.axisAddNode(&n);
  a.recomputeTicks(0);
  // Clamped ends carry no label and need no room, so each one is taken off the count before the
  // comparison.
  EXPECT_LE(a.ticks().count() - a.firstClamped() - a.lastClamped(), 3u);
  a.axisRemoveNode(&n);
}

TEST(AxisX, EveryLabelSharesOneBaselineTheEndsIncluded) {
  // A transient's time axis widened past its data: its first label ("-1u" style) is an
  // ordinary tick at the very left, and the last one ends at the right edge.
  for (auto [lo, hi] : {std::pair{-1e-6, 21e-6}, std::pair{-5.0, 105.0}, std::pair{0.0, 1.0}}) {
    FakeNode n(201, "Time", lo, hi);
    auto a = xAxisOf(n, 700);
    a->axisSetRange(lo, hi);
    kit::RecordingPort port(kit::Rect{0, 0, 1000, 1000});
    a->drawKit(port, kit::Rect{0, 0, 700, 60});
    std::vector<TextBox> boxes = labelsDrawn(port, a->metrics());
    ASSERT_GE(boxes.size(), 3u);
    // The title is the last text; the labels come before it.
    for (std::size_t i = 1; i + 1 < boxes.size(); ++i)
      EXPECT_EQ(boxes[i].y0, boxes[0].y0) << boxes[i].text << " against " << boxes[0].text;
    EXPECT_GE(boxes.front().x0, 0);
    // The last box belongs to the title, so the rightmost label is the one before it.
    EXPECT_LE(boxes[boxes.size() - 2].x1, 700);
    a->axisRemoveAllNodes();
  }
}

TEST(AxisX, ExactEndsCarryMarksButNoLabels) {
  FakeNode n(201, "Time", 0, 10);
  auto a = xAxisOf(n, 500);
  a->axisSetRange(0.37, 8.91);
  kit::RecordingPort port;
  a->drawKit(port, kit::Rect{0, 0, 500, 60});
  // The text holds one call per line, so a search string with a line break in it matches a move
  // and the line drawn right after it as one mark.
  std::string text = port.text();
  // A mark at the clamped first tick (its pixel is the rectangle's start, 2).
  EXPECT_NE(text.find("moveto 2 58\nlineto 2 51"), std::string::npos) << text;
  std::vector<TextBox> boxes = labelsDrawn(port, a->metrics());
  for (const TextBox& b : boxes) EXPECT_NE(b.text, a->axisFormatLabel(0.37, false));
  EXPECT_NE(text.find("Time (lin) (time)"), std::string::npos);
}

// Two bands share the height of 200, which gives each 100 pixels with a tenth left free at both
// ends: 10 to 90 and 110 to 190. shrinkRect puts a wider rectangle into the same band and leaves
// its x and width alone.
TEST(AxisY, StackedBandsCoverTheMiddleOfTheirShare) {
  FakeNode n1, n2;
  pnlYAxis a(1, "Voltage", 0, nullptr), b(1, "Voltage", 0, nullptr);
  for (pnlYAxis* y : {&a, &b}) {
    y->setMetrics(axistest::metrics());
    y->setGeometry(kit::Rect{0, 0, 80, 200});
  }
  a.setStackBand(0, 2);
  b.setStackBand(1, 2);
  EXPECT_EQ(a.geometry().y, 10);
  EXPECT_EQ(a.geometry().top(), 90);
  EXPECT_EQ(b.geometry().y, 110);
  EXPECT_EQ(b.geometry().top(), 190);
  EXPECT_EQ(a.shrinkRect(kit::Rect{0, 0, 500, 200}), (kit::Rect{0, 10, 500, 80}));
}

TEST(AxisY, ExactEndsGetNeitherMarkNorLabel) {
  FakeNode n(1, "Voltage", 0, 10);
  auto a = yAxisOf(n, 300);
  a->axisSetRange(0.37, 8.91);
  kit::RecordingPort port;
  kit::Rect r{0, 0, 90, 300};
  a->drawKit(port, r);
  kit::Rect in = r.inset(2);
  std::string text = port.text();
  // No major mark at the ends: a mark is h/2 = 7 long, from the line at x = 88.
  EXPECT_EQ(text.find("moveto 88 2\nlineto 81 2"), std::string::npos);
  EXPECT_EQ(text.find("moveto 88 298\nlineto 81 298"), std::string::npos);
  // The inset of 2 turns 90 by 300 into a line at x = 88 that ends at y = 298. Finding that line
  // shows that the two searches above looked at the right coordinates and did not pass by mistake.
  EXPECT_NE(text.find("lineto 88 298"), std::string::npos);  // the axis line itself
  EXPECT_NE(text.find("textrot"), std::string::npos);
  (void)in;
}

TEST(AxisY, TitleStartsAtTheBottomWhenTallerThanTheAxis) {
  FakeNode n(1, "Voltage", 0, 10);
  auto a = yAxisOf(n, 40);
  kit::RecordingPort port;
  a->drawKit(port, kit::Rect{0, 0, 90, 40});
  // Centring a title longer than the 36 pixels inside the rectangle would put its start below the
  // edge, so it begins at the inset, y = 2.
  EXPECT_NE(port.text().find("textrot 12 2 90 \"Voltage (lin)\""), std::string::npos) << port.text();
}

// ---------------------------------------------------------------- axes lists

namespace {

// The constructor argument is the side, 0 for left and 1 for right. Both lists get metrics and a
// rectangle first, since band positions and ticks depend on them.
struct Lists {
  pnlYAxesList left{0}, right{1};
  Lists() {
    left.setMetrics(axistest::metrics());
    right.setMetrics(axistest::metrics());
    left.setRect(kit::Rect{0, 0, 80, 400});
    right.setRect(kit::Rect{0, 0, 80, 400});
  }
};

}  // namespace

TEST(AxesList, KindsShareOrGetOverlayAxes) {
  FakeNode v1(1, "Voltage", 0, 1), v2(1, "Voltage", 0, 5), i1(8, "Current", 0, 1e-3);
  {
    Lists l;
    l.left.addNode(&v1);
    EXPECT_TRUE(l.left.acceptsNode(&v2));
    EXPECT_FALSE(l.left.acceptsNode(&i1));
    l.left.addNode(&v2);
    // Nodes of one kind share an overlay axis, while each node has a stacked axis of its own. That
    // gives one and two here, and the current then adds one of each.
    EXPECT_EQ(l.left.overlayCount(), 1);
    EXPECT_EQ(l.left.stackedCount(), 2);
    l.left.addNode(&i1);
    EXPECT_EQ(l.left.overlayCount(), 2);
    l.left.addNode(&v1);  // shown already: nothing more
    EXPECT_EQ(l.left.axesListNodeCount(), 3);
    // List, overlay axis and stacked axis each hold one reference.
    EXPECT_EQ(v1.refs, 3);
    // The current was the only node of its kind, so its overlay axis goes with it and all three
    // references are given back. A second removal finds nothing and returns 0.
    EXPECT_EQ(l.left.removeNode(&i1), 1);
    EXPECT_EQ(i1.refs, 0);
    EXPECT_EQ(l.left.overlayCount(), 1);
    EXPECT_EQ(l.left.stackedCount(), 2);
    EXPECT_EQ(l.left.removeNode(&i1), 0);
    EXPECT_NEAR(l.left.axesListOverlayMax(1), 5.25, 1e-9);
  }
  // The nodes are still in scope at this point. The inner block has destroyed only the lists, and
  // those must have released every reference and deleted their axes.
  EXPECT_EQ(FakeNode::live, 0);
  EXPECT_EQ(pnlAxis::liveCount(), 0);
}

TEST(AxesList, UnknownKindsAndNodesDoNothing) {
  // The nodes outlive the lists that hold references to them.
  FakeNode v(1, "Voltage", 0, 1), other(8, "Current", 0, 1);
  Lists l;
  l.left.addNode(&v);
  // Kind 8 and the second node were never added, so each lookup fails and answers 0. A null axis
  // is answered the same way.
  EXPECT_EQ(l.left.axesListSetOverlayRange(8, 0, 1), 0);
  EXPECT_EQ(l.left.axesListSetStackedRange(&other, 0, 1), 0);
  EXPECT_EQ(l.left.axesListZoomOverlay(8, 2), 0);
  EXPECT_EQ(l.left.axesListOverlayScaleType(8), 0);
  EXPECT_EQ(l.left.axesListScaleTypeOfNode(&other), 0);
  EXPECT_EQ(l.left.axesListResetStacked(&other), 0);
  EXPECT_EQ(l.left.axesListApplyScale(nullptr, pnlScaleLog), 0);
}

TEST(AxesList, StackedAndBackKeepsTheOverlayRanges) {
  FakeNode a(1, "Voltage", 0, 1), b(1, "Voltage", 2, 3);
  Lists l;
  l.left.addNode(&a);
  l.left.addNode(&b);
  l.left.axesListSetOverlayRange(1, 0.2, 0.7);
  l.left.axesListSetStacked(true);
  EXPECT_EQ(l.left.shownAxes().size(), 2u);
  // Two bands share 400 pixels, 200 each with a tenth free at both ends: 20 to 180 and 220 to 380.
  // That puts 100 in the first band, 300 in the second and 200 in the gap.
  EXPECT_EQ(l.left.stackedLower(&a), 20);
  EXPECT_EQ(l.left.axesListStackedIndexAtY(100), 0);
  EXPECT_EQ(l.left.axesListStackedIndexAtY(300), 1);
  EXPECT_EQ(l.left.axesListStackedIndexAtY(200), -1);  // between the bands
  l.left.axesListSetStacked(false);
  // The overlay range had been set by hand, so it has to come back exactly and not be worked out
  // again from the data.
  EXPECT_EQ(l.left.axesListOverlayMin(1), 0.2);
  EXPECT_EQ(l.left.axesListOverlayMax(1), 0.7);
}

TEST(AxesList, FourLeftAndOneRightMovesTheLastLeftAxis) {
  FakeNode k0(1, "Voltage", 0, 1), k1(8, "Current", 0, 1), k2(60, "Kind60", 0, 1), k3(61, "Kind61", 0, 1),
      r0(62, "Kind62", 0, 1);
  Lists l;
  for (FakeNode* n : {&k0, &k1, &k2, &k3}) l.left.addNode(n);
  l.right.addNode(&r0);
  ASSERT_EQ(l.left.overlayCount(), 4);
  // Four against one becomes three against two. A difference of one is left alone, so the second
  // call further down returns 0 and axes do not wander back and forth.
  EXPECT_EQ(l.left.axesListBalance(l.right), 1);
  EXPECT_EQ(l.left.overlayCount(), 3);
  EXPECT_EQ(l.right.overlayCount(), 2);
  EXPECT_EQ(l.right.overlayAxis(1)->side(), 1);
  EXPECT_EQ(l.right.overlayAxis(1)->axisGetKind(), 61);
  // Its node went along, with its stacked axis and references.
  EXPECT_TRUE(l.right.showsNode(&k3));
  EXPECT_FALSE(l.left.showsNode(&k3));
  EXPECT_NE(l.right.axesListFindStackedByNode(&k3), nullptr);
  EXPECT_EQ(l.left.axesListBalance(l.right), 0);
  // Removing the moved node from its new list must bring the count to zero. A reference left
  // behind in the old list would show up here.
  l.right.removeNode(&k3);
  EXPECT_EQ(k3.refs, 0);
}

TEST(AxesList, PushZoomBackAndResetReachEveryAxis) {
  FakeNode v(1, "Voltage", 0, 10);
  Lists l;
  l.left.addNode(&v);
  double hi = l.left.axesListOverlayMax(1);
  l.left.axesListPushAll();
  l.left.axesListZoomOverlay(1, 2);
  EXPECT_LT(l.left.axesListOverlayMax(1), hi);
  l.left.axesListZoomBackAll();
  // Going back restores the stored end instead of multiplying the zoom out again, so the
  // comparison can be exact.
  EXPECT_EQ(l.left.axesListOverlayMax(1), hi);
  int applied = 0;
  l.left.setAppliedHandler([&](pnlAxesList&) { ++applied; });
  // Applying a scale calls the handler once. The change must show both when asked by kind and when
  // asked by node.
  EXPECT_EQ(l.left.axesListApplyScale(l.left.overlayAxis(0), pnlScaleLog), 1);
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(l.left.axesListOverlayScaleType(1), pnlScaleLog);
  EXPECT_EQ(l.left.axesListScaleTypeOfNode(&v), pnlScaleLog);
}

TEST(AxesList, NaturalSizes) {
  pnlXAxesList x;
  x.setMetrics(axistest::metrics());
  kit::Size empty = x.naturalSize();
  // An empty X list still reserves room for its placeholder "X Axis": two lines of 14 pixels, and
  // 1.4 times six characters of 7 pixels, cut from 58.8 to 58. An empty Y list takes no room at
  // all.
  EXPECT_EQ(empty.height, 28);
  EXPECT_EQ(empty.width, static_cast<int>(1.4 * 6 * 7));
  pnlYAxesList y(0);
  EXPECT_EQ(y.naturalSize(), (kit::Size{0, 0}));
  kit::RecordingPort port;
  x.setRect(kit::Rect{0, 0, 300, 40});
  x.draw(port);
  EXPECT_NE(port.text().find("\"X Axis\""), std::string::npos);
}
