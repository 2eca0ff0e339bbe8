// Printing the entire data of XY plots: the pages a plot's data takes at the screen's zoom,
// the order of the pages of several plots, the X ranges each page shows, and the screen
// range given back after the print, also after a print that failed.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "error/error.h"
#include "kit/exception.h"
#include "panel/axis.h"
#include "panel/panelist.h"
#include "panel/printpanes.h"
#include "panel/printpass.h"
#include "panel/printsetup.h"
#include "panel/ticks.h"
#include "panel/xyplot.h"
#include "panel_fixture.h"
#include "print_fakes.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/qil.h"

using namespace paneltest;

namespace {

// A job that notes, at the start of every page, which plot's turn it is by the X range
// the plots show then; it can fail at a given page.
class RangeJob : public printfake::Job {
 public:
  RangeJob(printfake::Log* log, std::function<void()> onPage) : Job(log), onPage_(std::move(onPage)) {}
  void beginPage() override {
    Job::beginPage();
    ++page_;
    onPage_();
  }
  void fillRect(double, double, double, double) override {
    if (failAt > 0 && page_ == failAt) throw kit::Return("the printer went away");
  }
  int failAt = 0;

 private:
  std::function<void()> onPage_;
  int page_ = 0;
};

struct PrintData : ::testing::Test {
  Data data;
  std::unique_ptr<pnlPaneList> list;
  std::unique_ptr<pnlPaneListPrinter> printer;
  pnlPrintSetup setup{false};
  printfake::Log log;
  // Per page: the X minimum and maximum of each plot.
  std::vector<std::vector<std::pair<double, double>>> pages;
  int failAt = 0;

  void SetUp() override {
    QILresetMachine();
    gdmRegisterBuiltins();
    errDiscardMessages();
    list = std::make_unique<pnlPaneList>();
    list->setPaneMetrics(pnlFixedMetrics(7, 14));
    printer = std::make_unique<pnlPaneListPrinter>(*list);
    QILsetVarFixnum("D0", 0);
    // x runs 0..30.
    data.open(transientOf({{"v(a", 1}, {"v(b", 1}}, 1, 31), 0, 0);
    setup.setDataPortion(0);
    setup.setPages(0);
    pnlSetPrintJobMaker([this](const pnlPrintSetup&) {
      auto j = std::make_unique<RangeJob>(&log, [this] { notePage(); });
      j->failAt = failAt;
      return j;
    });
  }
  void TearDown() override {
    pnlSetPrintJobMaker(nullptr);
    printer.reset();
    list.reset();
    errDiscardMessages();
  }
  XYPlot* addPlot(const std::string& signal) {
    QILevalString("pnlAddPane();");
    int i = list->paneCount() - 1;
    QILevalString(
        ("pnlAddCurve(" + std::to_string(i) + ", node(D0, \"A0\", \"" + signal + "\"), node(D0, \"A0\", \"TIME\"));")
            .c_str());
    list->layout(kit::Rect{0, 0, 600, 400 * i});
    return list->plotAt(i);
  }
  static pnlAxis* x(XYPlot* p) { return p->bottomAxes().overlayAxis(0); }
  void notePage() {
    std::vector<std::pair<double, double>> r;
    for (int i = 1; i < list->paneCount(); ++i)
      if (XYPlot* p = list->plotAt(i); p && p->bottomAxes().overlayCount() > 0)
        r.emplace_back(x(p)->axisCurMin(), x(p)->axisCurMax());
    pages.push_back(r);
  }
};

TEST_F(PrintData, APlotSpanningThreeScreenWidthsPrintsThemOneAfterTheOther) {
  XYPlot* p = addPlot("v(a");
  // The axis' data range (a margin around 0..30) is 3.3 widths of 10.
  const double d0 = x(p)->dataMin();
  ASSERT_NEAR(x(p)->dataMax() - d0, 33, 1);
  // Ten wide, panned into the middle: the print starts at the data's start all the same.
  ASSERT_EQ(p->setRanges(4.25, 14.25, 0, 0, 0, 0), 1);
  pnlPrintPanes(*printer, setup);
  ASSERT_EQ(pages.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_DOUBLE_EQ(pages[k][0].first, d0 + 10.0 * k) << k;
    EXPECT_DOUBLE_EQ(pages[k][0].second, d0 + 10.0 * k + 10) << k;
  }
  EXPECT_EQ(x(p)->axisCurMin(), 4.25);
  EXPECT_EQ(x(p)->axisCurMax(), 14.25);
  EXPECT_FALSE(p->printing());
}

TEST_F(PrintData, PagesOfTwoPlotsComeOutByPageIndexFirst) {
  XYPlot* a = addPlot("v(a");
  XYPlot* b = addPlot("v(b");
  ASSERT_EQ(a->setRanges(0, 10, 0, 0, 0, 0), 1);
  // An awkward range: its digits must come back exactly.
  const double lo = 1.0 / 3, hi = 30.0 - 1e-9;
  ASSERT_EQ(b->setRanges(lo, hi, 0, 0, 0, 0), 1);
  const double blo = x(b)->axisCurMin(), bhi = x(b)->axisCurMax();
  pnlPrintPanes(*printer, setup);
  // a's data spans three of its widths, b's one: each prints three pages, b moving on a
  // width each time too.
  std::vector<std::string> ends;
  for (auto& e : log)
    if (e == "beginPage" || e.rfind("endJob", 0) == 0) ends.push_back(e);
  EXPECT_EQ(ends.size(), 7u);
  EXPECT_EQ(ends.back(), "endJob 6");
  ASSERT_EQ(pages.size(), 6u);
  // Page j of a, then page j of b: a has moved on by the start of b's page.
  const double bspan = bhi - blo, d0 = x(a)->dataMin();
  ASSERT_EQ(x(b)->dataMin(), d0);
  for (int j = 0; j < 3; ++j) {
    EXPECT_DOUBLE_EQ(pages[2 * j][0].first, d0 + 10.0 * j) << j;
    EXPECT_DOUBLE_EQ(pages[2 * j][1].first, d0 + j * bspan) << j;
    EXPECT_DOUBLE_EQ(pages[2 * j + 1][0].first, d0 + 10.0 * j + 10) << j;
    EXPECT_DOUBLE_EQ(pages[2 * j + 1][1].first, d0 + j * bspan) << j;
  }
  EXPECT_EQ(x(a)->axisCurMin(), 0);
  EXPECT_EQ(x(a)->axisCurMax(), 10);
  EXPECT_EQ(x(b)->axisCurMin(), blo);
  EXPECT_EQ(x(b)->axisCurMax(), bhi);
}

TEST_F(PrintData, TheVisiblePortionPrintsTheScreenOncePerPage) {
  XYPlot* p = addPlot("v(a");
  ASSERT_EQ(p->setRanges(5, 10, 0, 0, 0, 0), 1);
  setup.setDataPortion(1);
  pnlPrintPanes(*printer, setup);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0][0], std::make_pair(5.0, 10.0));
}

TEST_F(PrintData, AFailedPrintGivesTheScreenRangeBack) {
  XYPlot* p = addPlot("v(a");
  ASSERT_EQ(p->setRanges(2.5, 12.5, 0, 0, 0, 0), 1);
  failAt = 2;
  EXPECT_THROW(pnlPrintPanes(*printer, setup), kit::Return);
  EXPECT_TRUE(setup.printFailed());
  EXPECT_EQ(x(p)->axisCurMin(), 2.5);
  EXPECT_EQ(x(p)->axisCurMax(), 12.5);
  EXPECT_FALSE(p->printing());
  // The next print starts clean.
  failAt = 0;
  setup.setPrintFailed(false);
  pages.clear();
  pnlPrintPanes(*printer, setup);
  EXPECT_EQ(pages.size(), 3u);
  EXPECT_EQ(x(p)->axisCurMin(), 2.5);
}

TEST_F(PrintData, DegenerateAxesAnswerOnePageAndKeepTheirRange) {
  struct Case {
    const char* what;
    std::function<void(XYPlot*)> arrange;
    int pages;
  };
  const Case cases[] = {
      // Exponents of 0..30 (0 counts as 1e-16) a decade a page.
      {"log axis",
       [](XYPlot* p) {
         p->setXScaleType(pnlScaleLog);
         p->setRanges(1, 10, 0, 0, 0, 0);
       },
       static_cast<int>(std::log10(30.0) + 16)},
      {"zoomed far in", [](XYPlot* p) { p->zoomXBy(1e12); }, pnlMaxDataPages},
      {"the whole data", [](XYPlot* p) { p->zoomFullX(); }, 1},
      {"wider than the data", [](XYPlot* p) { p->zoomXBy(0.25); }, 1},
  };
  for (const Case& c : cases) {
    // A fresh list, so each case has a plot of its own as pane 1.
    printer.reset();
    list.reset();
    list = std::make_unique<pnlPaneList>();
    list->setPaneMetrics(pnlFixedMetrics(7, 14));
    printer = std::make_unique<pnlPaneListPrinter>(*list);
    XYPlot* p = addPlot("v(a");
    ASSERT_NE(p, nullptr);
    c.arrange(p);
    const double lo = x(p)->axisCurMin(), hi = x(p)->axisCurMax();
    int n = 0, lw = -1, aw = -1;
    p->preparePrint(true, 1, setup, &n, &lw, &aw);
    EXPECT_EQ(n, c.pages) << c.what;
    p->preparePrint(false, 1, setup, &n, nullptr, nullptr);
    EXPECT_EQ(x(p)->axisCurMin(), lo) << c.what;
    EXPECT_EQ(x(p)->axisCurMax(), hi) << c.what;
  }
}

TEST_F(PrintData, APlotWithoutCurvesPrintsOnePageOnItsOwnAndOnASharedPage) {
  QILevalString("pnlAddPane();");
  list->layout(kit::Rect{0, 0, 600, 400});
  XYPlot* empty = list->plotAt(1);
  ASSERT_EQ(empty->bottomAxes().overlayCount(), 0);
  pnlPrintPanes(*printer, setup);
  EXPECT_EQ(pages.size(), 1u);
  setup.setPages(1);
  pages.clear();
  pnlPrintPanes(*printer, setup);
  EXPECT_EQ(pages.size(), 1u);
}

TEST_F(PrintData, ASharedPageLinesTheLeftAxesUpAtTheWidestAndForgetsItAfterwards) {
  XYPlot* a = addPlot("v(a");
  XYPlot* b = addPlot("v(b");
  // Wide tick labels on b's left axis only.
  ASSERT_EQ(b->setRanges(0, 10, -123456.75, 123456.75, 0, 0), 1);
  std::map<int, int> areaX;
  setup.setPages(1);
  setup.setDataPortion(1);
  const int aw = a->leftAxes().naturalSize().width, bw = b->leftAxes().naturalSize().width;
  ASSERT_NE(aw, bw);
  int pagesA = 0, lwA = 0, awA = 0, pagesB = 0, lwB = 0, awB = 0;
  a->preparePrint(true, 0, setup, &pagesA, &lwA, &awA);
  b->preparePrint(true, 0, setup, &pagesB, &lwB, &awB);
  printer->setCommonWidths(std::max(lwA, lwB), std::max(awA, awB));
  a->setGeometry(kit::Rect{0, 0, 600, 300});
  b->setGeometry(kit::Rect{0, 300, 600, 300});
  // On a shared page the legends stand at the left, as wide as the widest of them.
  EXPECT_EQ(a->legendRect().width, b->legendRect().width);
  areaX[0] = a->drawingArea().x - a->legendRect().right();
  areaX[1] = b->drawingArea().x - b->legendRect().right();
  EXPECT_EQ(areaX[0], std::max(aw, bw));
  EXPECT_EQ(areaX[1], std::max(aw, bw));
  a->preparePrint(false, 0, setup, nullptr, nullptr, nullptr);
  b->preparePrint(false, 0, setup, nullptr, nullptr, nullptr);
  printer->setCommonWidths(0, 0);
  a->setGeometry(kit::Rect{0, 0, 600, 300});
  EXPECT_EQ(a->drawingArea().x - a->shortLegendRect().right(), aw);
  // The pass itself leaves the common widths at 0.
  pnlPrintPanes(*printer, setup);
  EXPECT_EQ(list->commonAxisWidth(), 0);
}

}  // namespace
