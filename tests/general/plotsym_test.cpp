/*
 * Draws each plot symbol into a recording port and compares the recorded path calls as text, so a
 * changed coordinate, an extra stroke or a new order of calls fails. A symbol is made by kind
 * number, given a size, and drawn around a centre. It then moves the current point back to that
 * centre, and callers that go on with their own path depend on this. The later tests cover size,
 * copying, and kind numbers outside the table.
 */
#include "general/plotsym.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/recording_port.h"
#include "support/param_names.h"

namespace {

using Calls = std::vector<std::string>;

// One row of the table: the kind number, the name expected for it, and the exact calls in order.
struct SymbolCase {
  int kind;
  const char* name;
  Calls calls;  // drawn at (10, 20) with size 5
};

class GeneralPlotSymbol : public ::testing::TestWithParam<SymbolCase> {};

// The size is not set here, so 5 is also checked as the size a new symbol starts with.
TEST_P(GeneralPlotSymbol, DrawsItsOutlineAndEndsAtTheCentre) {
  const SymbolCase& c = GetParam();
  auto sym = plotSymbolMake(c.kind);
  EXPECT_EQ(sym->plotSymbolKind(), c.kind);
  EXPECT_EQ(sym->size(), 5);
  EXPECT_STREQ(plotSymbolName(c.kind), c.name);
  kit::RecordingPort port;
  sym->plotSymbolDraw(port, 10, 20);
  EXPECT_EQ(port.calls(), c.calls);
  // Exact comparison holds because the closing moveto passes the centre on unchanged, with no
  // arithmetic done on it.
  double x = 0, y = 0;
  ASSERT_TRUE(port.currentPoint(x, y));
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
}

// Offsets are taken from the centre (10, 20). The cross reaches the full 5 each way, the diagonals
// of the asterisk 3.5, and the hourglass is 4 to each side. Kind 8 reaches 1 whatever the size,
// and "unknown" is the name expected for it.
INSTANTIATE_TEST_SUITE_P(
    Kinds, GeneralPlotSymbol,
    ::testing::Values(
        SymbolCase{0, "x", {"moveto 5 15", "lineto 15 25", "moveto 5 25", "lineto 15 15", "stroke", "moveto 10 20"}},
        SymbolCase{1, "circle", {"moveto 15 20", "arc 10 20 5 0 360", "stroke", "moveto 10 20"}},
        // Apex 5 above the centre, base 2.5 below it and 8.66 wide.
        SymbolCase{
            2,
            "triangle",
            {"moveto 10 25", "lineto 5.66987 17.5", "lineto 14.3301 17.5", "lineto 10 25", "stroke", "moveto 10 20"}},
        SymbolCase{
            3,
            "square",
            {"moveto 5 15", "lineto 15 15", "lineto 15 25", "lineto 5 25", "lineto 5 15", "stroke", "moveto 10 20"}},
        SymbolCase{
            4,
            "hourglass",
            {"moveto 6 25", "lineto 14 25", "lineto 6 15", "lineto 14 15", "lineto 6 25", "stroke", "moveto 10 20"}},
        // Stroked twice: the cross, then the diagonals.
        SymbolCase{5,
                   "asterisk",
                   {"moveto 10 15", "lineto 10 25", "moveto 5 20", "lineto 15 20", "stroke", "moveto 6.5 16.5",
                    "lineto 13.5 23.5", "moveto 13.5 16.5", "lineto 6.5 23.5", "stroke", "moveto 10 20"}},
        SymbolCase{
            6, "plus", {"moveto 5 20", "lineto 15 20", "moveto 10 15", "lineto 10 25", "stroke", "moveto 10 20"}},
        SymbolCase{
            7,
            "diamond",
            {"moveto 15 20", "lineto 10 25", "lineto 5 20", "lineto 10 15", "lineto 15 20", "stroke", "moveto 10 20"}},
        SymbolCase{
            8,
            "unknown",
            {"moveto 9 19", "lineto 11 19", "lineto 11 21", "lineto 9 21", "lineto 9 19", "stroke", "moveto 10 20"}}),
    sondrx::test::ByName{});

// A square of size 2 at the origin starts at 0 - 2 = -2. The dot still starts at -1 with size 40.
TEST(GeneralPlotSymbolSize, SizeScalesAllButTheDot) {
  kit::RecordingPort port;
  PlotSymbolSquare square;
  square.plotSymbolSetSize(2);
  square.plotSymbolDraw(port, 0, 0);
  EXPECT_EQ(port.calls().front(), "moveto -2 -2");
  kit::RecordingPort dotPort;
  PlotSymbolDot dot;
  dot.plotSymbolSetSize(40);
  dot.plotSymbolDraw(dotPort, 0, 0);
  EXPECT_EQ(dotPort.calls().front(), "moveto -1 -1");
  EXPECT_EQ(dotPort.strokes(), 1);
}

// Only the symbol's last moveto lets the caller's next line start at (10, 20). Without it the line
// to (30, 40) would start at the end of the plus.
TEST(GeneralPlotSymbolSize, ContinuesTheCallersPath) {
  kit::RecordingPort port;
  port.moveTo(0, 0);
  port.lineTo(10, 20);
  PlotSymbolPlus().plotSymbolDraw(port, 10, 20);
  port.lineTo(30, 40);
  EXPECT_EQ(port.calls().front(), "moveto 0 0");
  EXPECT_EQ(port.calls().back(), "lineto 30 40");
  EXPECT_EQ(port.calls()[port.calls().size() - 2], "moveto 10 20");
}

// A clone keeps kind and size. Assigning a triangle to an X makes the X a triangle, and assigning
// a symbol to itself must leave its size alone.
TEST(GeneralPlotSymbolSize, CopiesAndKinds) {
  PlotSymbolTriangle t;
  t.plotSymbolSetSize(9);
  auto c = t.clone();
  EXPECT_EQ(c->plotSymbolKind(), 2);
  EXPECT_EQ(c->size(), 9);
  EXPECT_TRUE(c->plotSymbolImage().sameAs(t.plotSymbolImage()));
  PlotSymbolX x;
  x.assign(t);
  EXPECT_EQ(x.plotSymbolKind(), 2);
  EXPECT_EQ(x.size(), 9);
  x.assign(x);
  EXPECT_EQ(x.size(), 9);
  // Kind numbers wrap over the nine kinds 0 to 8, so 9 gives 0 and -1 gives 8. Names do not wrap:
  // 42 is "unknown".
  EXPECT_EQ(plotSymbolMake(9)->plotSymbolKind(), 0);
  EXPECT_EQ(plotSymbolMake(-1)->plotSymbolKind(), 8);
  EXPECT_STREQ(plotSymbolName(-1), "unknown");
  EXPECT_STREQ(plotSymbolName(42), "unknown");
}

}  // namespace
