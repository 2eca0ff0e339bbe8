// The print pass: page order, shared-page slots, refusals, visibility, landscape, look and
// failures, on panes of a test and on real PostScript checked by Ghostscript.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "error/error.h"
#include "kit/exception.h"
#include "kit/font.h"
#include "kit/prefs.h"
#include "kit/resource.h"
#include "print_fakes.h"

namespace fs = std::filesystem;
using printfake::Log;

namespace {

// Empties the error queue. Each popped message goes to the front, so the result is in the reverse
// of the order in which the messages were popped.
std::vector<std::string> takeQueued() {
  std::vector<std::string> out;
  while (auto m = errPopMessage()) out.insert(out.begin(), m->text);
  return out;
}

// Runs the pass against the logging job, so a test compares lines and no file or printer is
// involved. The list, its panes and the jobs share one log, which gives a single order of events.
class PrintPass : public testing::Test {
 protected:
  void SetUp() override {
    kit::ResourceFile::setDirectory(std::string(SONDRX_SOURCE_DIR) + "/resources");
    kit::Prefs::global().addDefaults(kit::ResourceFile::open("panel.vr"));
    // Built after the defaults are added, since it reads its options from the preferences.
    setup = std::make_unique<pnlPrintSetup>(true);
    setup->setOrientation(pnlPrintSetup::Portrait);
    // The maker is global and captures this fixture, so TearDown must clear it before the fixture
    // goes away. Each print gets a new job whose page count starts at zero, while the log runs on.
    pnlSetPrintJobMaker([this](const pnlPrintSetup&) { return std::make_unique<printfake::Job>(&log); });
  }
  void TearDown() override { pnlSetPrintJobMaker(nullptr); }

  // The log without the look and layout lines.
  std::vector<std::string> pagesLog() const {
    std::vector<std::string> out;
    // Each rfind with position 0 tests for a prefix. "print look" also begins with "print ", so it
    // is excluded by name; otherwise the line from setPrintLook would pass for a pane's page.
    for (const std::string& l : log)
      if ((l.rfind("print ", 0) == 0 && l.rfind("print look", 0) != 0) || l == "beginPage" || l == "endPage" ||
          l.rfind("endJob", 0) == 0 || l == "abort" || l.rfind("translate", 0) == 0 || l.rfind("rotate", 0) == 0)
        out.push_back(l);
    return out;
  }
  std::size_t count(const std::string& line) const { return std::count(log.begin(), log.end(), line); }

  Log log;
  printfake::List list{&log};
  std::unique_ptr<pnlPrintSetup> setup;
};

// A has three pages and B one, yet B is printed for each page index: the order is A B, A B, A B,
// which makes 3 x 2 = 6 pages. The largest page count holds for both panes.
TEST_F(PrintPass, OnePerPageOrdersPagesByPageIndexFirst) {
  list.add("A", true, false, 3);
  list.add("B", true, false, 1);
  pnlPrintPanes(list, *setup);
  const std::string P = printfake::rect(setup->pageRect());
  std::vector<std::string> want;
  for (int page = 0; page < 3; ++page)
    for (const char* n : {"A", "B"}) {
      want.push_back("beginPage");
      want.push_back(std::string("print ") + n + " " + P);
      want.push_back("endPage");
    }
  want.push_back("endJob 6");
  EXPECT_EQ(pagesLog(), want);
  for (pnlPrintPane* p : list.printPanes()) {
    EXPECT_FALSE(p->printing());
    // Mode 1 goes with one pane per page; the shared-page test below expects 0.
    EXPECT_EQ(static_cast<printfake::Pane*>(p)->mode_, 1);
  }
}

TEST_F(PrintPass, AllPanesPrintsHiddenOnesAndHidesThemAgain) {
  list.add("A", true);
  list.add("H", false);
  pnlPrintPanes(list, *setup);
  EXPECT_EQ(count("show H"), 1u);
  EXPECT_EQ(count("hide H"), 1u);
  EXPECT_FALSE(list.printPanes()[1]->shown());
  // The line has no " (hidden)" at its end, so H was shown while it was drawn and not merely
  // before or after.
  EXPECT_NE(std::find(log.begin(), log.end(), "print H " + printfake::rect(setup->pageRect())), log.end());
}

// Of the three panes only A is both shown and selected. H fails on the first condition and U on
// the second, and a hidden selected pane is passed over without a message.
TEST_F(PrintPass, SelectedNeverPrintsHiddenPanes) {
  list.add("A", true, true);
  list.add("H", false, true);
  list.add("U", true, false);
  pnlPrintSelected(list, *setup);
  std::vector<std::string> want = {"beginPage", "print A " + printfake::rect(setup->pageRect()), "endPage", "endJob 1"};
  EXPECT_EQ(pagesLog(), want);
  EXPECT_EQ(count("show H"), 0u);
  EXPECT_TRUE(list.messages.empty());
}

TEST_F(PrintPass, SelectedWithNoneSelectedSaysSoAndWritesNoJob) {
  list.add("A", true, false);
  pnlPrintSelected(list, *setup);
  EXPECT_EQ(list.messages, std::vector<std::string>{"No panels are selected. (2)"});
  EXPECT_EQ(pagesLog(), std::vector<std::string>{"abort"});  // nothing replaces a file or reaches a printer
}

TEST_F(PrintPass, SharedPageStacksSlotsFromTheTop) {
  // Letter given as 612 by 744 points: a portrait rectangle 600 high.
  kit::Prefs::global().set("printpaperdict", kit::Value(kit::Dict{{"letter", kit::Array{612.0, 744.0}}}));
  setup->loadPaper();
  const kit::Rect P = setup->pageRect();
  // The margins take 36 from the paper and 108 more from the page: 744 - 36 - 108 = 600, which
  // three panes divide into slots of 200. The slots expected below rest on this, hence the ASSERT.
  ASSERT_EQ(P.height, 600);
  setup->setPages(pnlPrintSetup::SharedPage);
  printfake::Pane& a = list.add("A");
  list.add("B").legend = 40;
  list.add("C").axis = 55;
  a.legend = 30;
  pnlPrintPanes(list, *setup);
  // The first pane has the highest slot: A starts at P.y + 400, B at P.y + 200 and C at P.y, as y
  // grows upwards.
  auto slot = [&](int y) { return printfake::rect(kit::Rect{P.x, y, P.width, 200}); };
  std::vector<std::string> want = {
      "beginPage", "print A " + slot(P.y + 400), "print B " + slot(P.y + 200), "print C " + slot(P.y), "endPage",
      "endJob 1"};
  EXPECT_EQ(pagesLog(), want);
  // Prepared in the slot, given back their own rectangles, widths shared for the print.
  EXPECT_EQ(a.preparedIn, (kit::Rect{P.x, P.y, P.width, 200}));
  EXPECT_EQ(a.geometry(), (kit::Rect{0, 0, 400, 300}));
  // Each common width is the largest that a pane reported: 40 from legends 30, 40 and 0, and 55
  // from axes 0, 0 and 55.
  EXPECT_NE(std::find(log.begin(), log.end(), "common 40 55"), log.end());
  // The latest call set the width back to 0, so the shared widths do not outlast the print.
  EXPECT_EQ(list.commonLegend, 0);
  EXPECT_EQ(a.mode_, 0);
  // The preferences are global; left in place, this paper would change the page rectangle in later
  // tests.
  kit::Prefs::global().remove("printpaperdict");
}

TEST_F(PrintPass, SharedPageSelectedHidesUnselectedPanesDuringThePrint) {
  setup->setPages(pnlPrintSetup::SharedPage);
  list.add("S", true, true);
  list.add("U", true, false);
  list.add("H", false, true);
  pnlPrintSelected(list, *setup);
  const kit::Rect P = setup->pageRect();
  // Only S counts for the slots, so it has the full page rectangle and not a half or a third of
  // it.
  std::vector<std::string> want = {"beginPage", "print S " + printfake::rect(P), "endPage", "endJob 1"};
  EXPECT_EQ(pagesLog(), want);
  // Compares positions in the log: U must be hidden before S is drawn. If "hide U" were missing,
  // find would return the end and the check would fail as well.
  EXPECT_LT(std::find(log.begin(), log.end(), "hide U"),
            std::find(log.begin(), log.end(), "print S " + printfake::rect(P)));
  // U was shown before the print and is shown again; H was hidden and stays hidden.
  EXPECT_TRUE(list.printPanes()[1]->shown());
  EXPECT_FALSE(list.printPanes()[2]->shown());
}

TEST_F(PrintPass, SharedPageAllShowsHiddenPanesAndHidesThemAfter) {
  setup->setPages(pnlPrintSetup::SharedPage);
  list.add("A", true);
  list.add("H", false);
  pnlPrintPanes(list, *setup);
  EXPECT_EQ(count("show H"), 1u);
  EXPECT_EQ(count("hide H"), 1u);
  EXPECT_FALSE(list.printPanes()[1]->shown());
  EXPECT_TRUE(list.printPanes()[0]->shown());
}

// One refused print: how many panes to add, whether to print through the selection, and the exact
// messages in order. The name becomes part of the test's name, so it must be unique and free of
// spaces.
struct Refusal {
  const char* name;
  int panes;
  bool selected;
  std::vector<std::string> messages;
};

class PrintPassRefusals : public PrintPass, public testing::WithParamInterface<Refusal> {};

TEST_P(PrintPassRefusals, SharedPageRefusesWithoutAPage) {
  const Refusal& r = GetParam();
  setup->setPages(pnlPrintSetup::SharedPage);
  // The panes are all shown and selected, so the number of panes alone decides the refusal.
  for (int i = 0; i < r.panes; ++i) list.add("P" + std::to_string(i), true, true);
  if (r.selected)
    pnlPrintSelected(list, *setup);
  else
    pnlPrintPanes(list, *setup);
  EXPECT_EQ(list.messages, r.messages);
  // A job is made before the refusal but gets no page and is aborted, the same trace as an empty
  // selection leaves.
  EXPECT_EQ(pagesLog(), std::vector<std::string>{"abort"});
  for (pnlPrintPane* p : list.printPanes()) EXPECT_FALSE(p->printing());
}

// With nothing to print, the selected route gives two messages, first that no panel was found and
// then that none is selected. Nine selected panes give only the message about the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintPassRefusals,
    testing::Values(Refusal{"NinePanes", 9, false, {"Please print no more than 8 panels per page. (2)"}},
                    Refusal{"NineSelected", 9, true, {"Please print no more than 8 panels per page. (2)"}},
                    Refusal{"NoPanes", 0, false, {"Couldn't find panel to print. (2)"}},
                    Refusal{
                        "NoneSelected", 0, true, {"Couldn't find panel to print. (2)", "No panels are selected. (2)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Eight is the largest number accepted; the refusal cases above use nine.
TEST_F(PrintPass, EightPanesShareOnePage) {
  setup->setPages(pnlPrintSetup::SharedPage);
  for (int i = 0; i < 8; ++i) list.add("P" + std::to_string(i));
  pnlPrintPanes(list, *setup);
  EXPECT_EQ(count("endJob 1"), 1u);
  EXPECT_TRUE(list.messages.empty());
}

TEST_F(PrintPass, UnexpectedPagesValueRaisesBeforeAnythingOpens) {
  list.add("A");
  // The setter takes the value without complaint; it is the print that raises.
  setup->setPages(2);
  try {
    pnlPrintPanes(list, *setup);
    FAIL();
  } catch (const kit::State& e) {
    EXPECT_STREQ(e.what(), "Unexpected value for printer pages preference.");
  }
  // An empty log shows that the check comes before the look is changed, a pane is touched or a job
  // begins.
  EXPECT_TRUE(log.empty());
}

TEST_F(PrintPass, LandscapeToAFileRotatesEveryPage) {
  setup->setOrientation(pnlPrintSetup::Landscape);
  setup->setDestination(pnlPrintSetup::ToFile);
  setup->setPostScript(1);
  list.add("A");
  list.add("B");
  pnlPrintPanes(list, *setup);
  const kit::Rect P = setup->pageRect();
  EXPECT_EQ(P, (kit::Rect{72, -35, 612, 540}));
  // Moving by (540, 20) and then turning by 90 degrees takes (x, y) to (540 - y, 20 + x). The
  // corner (72, -35) lands on (575, 92), inside the sheet. The count is 2 because the transform is
  // repeated for each page.
  EXPECT_EQ(count("translate 540 20"), 2u);
  EXPECT_EQ(count("rotate 90"), 2u);
  EXPECT_EQ(count("landscape"), 0u);
}

TEST_F(PrintPass, LandscapeToAPrinterTurnsTheJobInstead) {
  setup->setOrientation(pnlPrintSetup::Landscape);
  setup->setDestination(pnlPrintSetup::ToPrinter);
  list.add("A");
  pnlPrintPanes(list, *setup);
  // For a printer the job is told its orientation once and the drawing is not rotated. For a file
  // it is the other way round, so the two must not be combined.
  EXPECT_EQ(count("landscape"), 1u);
  EXPECT_EQ(count("rotate 90"), 0u);
}

// Both prints write to the same log, so each options line must occur exactly once: 0 for the EPS
// job and 4 for the plain PostScript one. A single pane keeps the EPS job to one page.
TEST_F(PrintPass, EpsClearsOptionBitFourOthersSetIt) {
  list.add("A");
  setup->setDestination(pnlPrintSetup::ToFile);
  setup->setEps(1);
  pnlPrintPanes(list, *setup);
  setup->setEps(0);
  setup->setPostScript(1);
  pnlPrintPanes(list, *setup);
  EXPECT_EQ(count("beginJob options 0"), 1u);
  EXPECT_EQ(count("beginJob options 4"), 1u);
}

TEST_F(PrintPass, ReverseVideoAndFontAreTheScreensAgainAfterwards) {
  list.look_.ownForeground = true;
  list.look_.foreground = kit::colors::blue;  // no background of its own
  setup->setReverseVideo(1);
  // The print font is 6 points plus this delta, which gives the 8 checked during the print.
  setup->setFontSizeDelta(2);
  // These checks run inside the pane's drawing, the only time the print look is in force. The blue
  // foreground has become the background, and white, the background used when the view has none of
  // its own, has become the foreground.
  list.add("A").draw = [this](kit::PrintJob&, const kit::Rect&) {
    // During the print: colours exchanged, the print font.
    EXPECT_EQ(list.look_.background, kit::colors::blue);
    EXPECT_EQ(list.look_.foreground, kit::colors::white);
    EXPECT_EQ(list.look_.fontSize, 8);
  };
  pnlPrintPanes(list, *setup);
  EXPECT_TRUE(list.look_.ownForeground);
  EXPECT_EQ(list.look_.foreground, kit::colors::blue);
  EXPECT_FALSE(list.look_.ownBackground);  // unset again
  EXPECT_FALSE(list.look_.ownFont);
  EXPECT_NE(std::find(log.begin(), log.end(), "relayout"), log.end());
}

// The first argument is 12 each time and leaves no trace in the results: 6 + 0 = 6 and 6 + 3 = 9.
// With -10 the sum would be -4, and the result is raised to 1.
TEST_F(PrintPass, PrintFontIsSixPointsPlusTheDelta) {
  EXPECT_EQ(pnlPrintFontSize(12, 0), 6);
  EXPECT_EQ(pnlPrintFontSize(12, 3), 9);
  EXPECT_EQ(pnlPrintFontSize(12, -10), 1);
}

// A's page is complete when B throws. The job is aborted and not ended with one page, the
// exception reaches the caller, the look comes back once and no pane is left in its printing
// state.
TEST_F(PrintPass, AFailedPaneEndsThisPrintOnly) {
  list.add("A");
  list.add("B").fail = true;
  EXPECT_THROW(pnlPrintPanes(list, *setup), kit::Return);
  EXPECT_EQ(count("abort"), 1u);
  EXPECT_EQ(count("endJob 1"), 0u);
  EXPECT_EQ(count("screen look"), 1u);
  for (pnlPrintPane* p : list.printPanes()) EXPECT_FALSE(p->printing());
  // The next print starts clean.
  static_cast<printfake::Pane*>(list.printPanes()[1])->fail = false;
  // Without this the lines of the failed print would mix with those of the next. The new job
  // counts from zero, so it ends with 2.
  log.clear();
  pnlPrintPanes(list, *setup);
  EXPECT_EQ(count("endJob 2"), 1u);
}

TEST_F(PrintPass, SetupPrintReportsAFailureAndClearsTheMark) {
  list.add("A").fail = true;
  setup->setPaneList(&list);
  // Drops earlier messages, so that the single one expected below must come from this print.
  takeQueued();
  // Unlike pnlPrintPanes, this call does not let the exception out: the failure becomes a queued
  // message, and the failure mark is already cleared on return.
  setup->print();
  EXPECT_FALSE(setup->printFailed());
  std::vector<std::string> q = takeQueued();
  ASSERT_EQ(q.size(), 1u);
  // One message carries both the general sentence and the reason thrown by the pane.
  EXPECT_NE(q[0].find("An error occurred during printing."), std::string::npos);
  EXPECT_NE(q[0].find("the pane's drawing failed"), std::string::npos);
}

}  // namespace
