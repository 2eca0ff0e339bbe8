// Print options: page rectangles, paper sizes, preferences and their failures, and pnlPrint.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "error/error.h"
#include "kit/exception.h"
#include "kit/prefs.h"
#include "kit/resource.h"
#include "print_fakes.h"
#include "qil/qil.h"

namespace fs = std::filesystem;

namespace {

// Empties the error queue, so a second call returns just what was queued in between. Each popped
// message is put in front of the earlier ones.
std::vector<std::string> takeQueued() {
  std::vector<std::string> out;
  while (auto m = errPopMessage()) out.insert(out.begin(), m->text);
  return out;
}

// Gives each test a preference store in a file of its own and an empty error queue. Both are
// global, so TearDown undoes the options by name and empties the queue again.
class PrintSetup : public testing::Test {
 protected:
  void SetUp() override {
    kit::ResourceFile::setDirectory(std::string(SONDRX_SOURCE_DIR) + "/resources");
    prefsFile = fs::temp_directory_path() / ("print_setup_" + std::to_string(::getpid()) + ".vr");
    // The name holds only the process id, so tests of one process use the same file; it must go
    // before the store opens it.
    fs::remove(prefsFile);
    kit::Prefs::global().useTestFile(prefsFile.string());
    kit::Prefs::global().addDefaults(kit::ResourceFile::open("panel.vr"));
    // Messages queued by earlier code would upset the tests that compare the queue exactly.
    takeQueued();
  }
  void TearDown() override {
    for (const char* k : {"printpaper", "PrintPanes", "PrintPages", "PrintOrientation", "PrintColorScheme",
                          "PrintDataPortion", "PrintLineStyle", "printfile", "PrintReverseVideo", "printeps", "Printps",
                          "spool", "PrintFontSizeDelta", "PrinterName", "printpaperdict"})
      kit::Prefs::global().remove(k);
    fs::remove(prefsFile);
    takeQueued();
  }
  fs::path prefsFile;
};

// Orientation 1 is portrait and 0 landscape; destination 0 is the printer and 1 a file. The paper
// is given by the name it has in the preference map.
struct RectCase {
  const char* name;
  const char* paper;
  int orientation, destination;
  kit::Rect want;
};

class PrintSetupRects : public PrintSetup, public testing::WithParamInterface<RectCase> {};

TEST_P(PrintSetupRects, PageRectangleOfThePaper) {
  const RectCase& c = GetParam();
  pnlPrintSetup s(false);
  s.setPaper(printEnumValue(c.paper, kPrintPaperMap));
  // Reads the size of the paper that is set, so it has to follow setPaper; the rectangle is worked
  // out from that size.
  s.loadPaper();
  s.setOrientation(c.orientation);
  s.setDestination(c.destination);
  EXPECT_EQ(s.pageRect(), c.want);
}

// Letter is 576 by 756 after loading. Portrait takes off 36 and 108, giving 540 by 648. Landscape
// swaps the sides and takes 144 from the long one, 756 - 144 = 612, and 36 from the short one,
// 540. A landscape file differs from the printer only in y, which is -35 and not 35, to suit the
// rotation made for files.
INSTANTIATE_TEST_SUITE_P(Papers, PrintSetupRects,
                         testing::Values(RectCase{"LetterPortrait", "letter", 1, 0, {33, 71, 540, 648}},
                                         RectCase{"LetterLandscapePrinter", "letter", 0, 0, {72, 35, 612, 540}},
                                         RectCase{"LetterLandscapeFile", "letter", 0, 1, {72, -35, 612, 540}},
                                         RectCase{"LegalPortrait", "legal", 1, 1, {33, 71, 540, 864}},
                                         RectCase{"A4Portrait", "a4", 1, 0, {33, 71, 523, 698}},
                                         RectCase{"B5Landscape", "b5", 0, 0, {72, 35, 549, 444}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The sheet of 612 by 792 points loses 36 each way: 576 by 756. This is done on loading, before
// the margins of pageRect.
TEST_F(PrintSetup, LetterPaperIsThirtySixPointsSmallerEachWay) {
  pnlPrintSetup s(true);
  EXPECT_EQ(s.paperSize(), (kit::Size{576, 756}));
}

TEST_F(PrintSetup, TinyPaperCollapsesAtTheCentre) {
  kit::Prefs::global().set("printpaperdict", kit::Value(kit::Dict{{"letter", kit::Array{60.0, 100.0}}}));
  pnlPrintSetup s(false);
  s.loadPaper();
  s.setOrientation(pnlPrintSetup::Portrait);
  // 60 by 100 loads as 24 by 64, less than the margins of 36 and 108, so both sides become 0 and
  // not negative. The origin moves by half the paper, 24 / 2 = 12 and 64 / 2 = 32, from the base
  // of 15 and 35.
  EXPECT_EQ(s.pageRect(), (kit::Rect{15 + 12, 35 + 32, 0, 0}));
  // The setter accepts an unknown orientation; asking for the rectangle is what raises.
  s.setOrientation(7);
  EXPECT_THROW(s.pageRect(), kit::State);
}

// A faulty value for the paper dictionary and the one message that loading must queue for it.
struct PaperFault {
  const char* name;
  kit::Value dict;
  std::string message;
};

class PrintSetupPaperFaults : public PrintSetup, public testing::WithParamInterface<PaperFault> {};

TEST_P(PrintSetupPaperFaults, QueuedAndTheSizeKept) {
  // Built while the dictionary is still good, so there is a valid letter size for the failed load
  // to keep.
  pnlPrintSetup s(true);
  kit::Prefs::global().set("printpaperdict", GetParam().dict);
  takeQueued();
  // A fault here is queued and not thrown, and the earlier size remains in use.
  s.loadPaper();
  EXPECT_EQ(takeQueued(), std::vector<std::string>{GetParam().message});
  EXPECT_EQ(s.paperSize(), (kit::Size{576, 756}));
}

// The cases go one step deeper each time: the dictionary, the entry, the length of the array, the
// width and then the height. In the last one the width 1.0 is readable, yet the size stays 576 by
// 756, so a width is not applied without its height.
INSTANTIATE_TEST_SUITE_P(
    Faults, PrintSetupPaperFaults,
    testing::Values(
        PaperFault{"NotADictionary", kit::Value(3), "Couldn't open printpaper dictionary"},
        PaperFault{"NoEntry", kit::Value(kit::Dict{{"a4", kit::Array{1.0, 2.0}}}),
                   "Couldn't load letter from printpaper preference dictionary"},
        PaperFault{"ShortArray", kit::Value(kit::Dict{{"letter", kit::Array{1.0}}}),
                   "Couldn't load letter scrap value from printpaper preference dictionary"},
        PaperFault{"WidthNotANumber", kit::Value(kit::Dict{{"letter", kit::Array{"wide", 1.0}}}),
                   "Couldn't load width (element zero) from letter scrap value in printpaper preference dictionary"},
        PaperFault{"HeightNotANumber", kit::Value(kit::Dict{{"letter", kit::Array{1.0, "tall"}}}),
                   "Couldn't load height (element one) from letter scrap value in printpaper preference dictionary"}),
    [](const auto& info) { return std::string(info.param.name); });

// Other tests lean on these values: fixtures that need portrait set it because landscape is the
// default, and the pnlPrint refusals compare against them. A change to panel.vr that alters a
// default shows here first.
TEST_F(PrintSetup, DefaultsOfAFreshSetup) {
  pnlPrintSetup s(true);
  EXPECT_EQ(s.panes(), pnlPrintSetup::AllPanes);
  EXPECT_EQ(s.pages(), pnlPrintSetup::OnePerPage);
  EXPECT_EQ(s.destination(), pnlPrintSetup::ToPrinter);
  EXPECT_EQ(s.paper(), 0);
  EXPECT_EQ(s.orientation(), pnlPrintSetup::Landscape);
  EXPECT_EQ(s.colorScheme(), 1);
  EXPECT_EQ(s.lineStyle(), 0);
  EXPECT_EQ(s.dataPortion(), 1);
  EXPECT_EQ(s.reverseVideo(), 1);
  EXPECT_EQ(s.eps(), 0);
  EXPECT_EQ(s.postScript(), 0);
  EXPECT_EQ(s.fontSizeDelta(), 0);
  // An empty queue shows that loading found each preference it reads, with a kind it accepts.
  EXPECT_TRUE(takeQueued().empty());
}

// Nearly every option is set to something other than its default, so a value that was not saved
// would come back as the default and be noticed.
TEST_F(PrintSetup, EveryOptionSurvivesASaveAndALoad) {
  {
    pnlPrintSetup s(true);
    s.setPanes(1);
    s.setPages(1);
    s.setDestination(1);
    s.setPrinterName("office");
    s.setFileName("/tmp/out file.ps");
    s.setPaper(2);
    s.setOrientation(1);
    s.setColorScheme(0);
    s.setLineStyle(1);
    s.setDataPortion(0);
    s.setReverseVideo(0);
    s.setEps(1);
    s.setPostScript(0);
    s.setFontSizeDelta(-2);
    s.savePrefs();
  }
  // Choices are stored by name and not by number: paper 2 as "a4" and orientation 1 as "portrait".
  // The numbers can then be mapped again on loading.
  EXPECT_EQ(kit::Prefs::global().getText("printpaper"), "a4");
  EXPECT_EQ(kit::Prefs::global().getText("PrintOrientation"), "portrait");
  EXPECT_EQ(kit::Prefs::global().getText("printeps"), "On");
  EXPECT_EQ(kit::Prefs::global().getText("PrintReverseVideo"), "");
  // Destination 1 is kept in the boolean preference spool, which is why it appears here as "On".
  EXPECT_EQ(kit::Prefs::global().getText("spool"), "On");
  EXPECT_EQ(kit::Prefs::global().getText("PrinterName"), "office");
  // The file holds them too: a new store reads them back.
  kit::Prefs::global().useTestFile(prefsFile.string());
  // The defaults are added after the file is opened and must not win over it: the stored portrait
  // is expected below, although the default is landscape.
  kit::Prefs::global().addDefaults(kit::ResourceFile::open("panel.vr"));
  pnlPrintSetup t(true);
  EXPECT_EQ(t.panes(), 1);
  EXPECT_EQ(t.pages(), 1);
  EXPECT_EQ(t.destination(), 1);
  EXPECT_EQ(t.fileName(), "/tmp/out file.ps");
  EXPECT_EQ(t.paper(), 2);
  // The constructor loads the size along with the paper: A4 is 595 by 842 points, less 36 each
  // way.
  EXPECT_EQ(t.paperSize(), (kit::Size{559, 806}));
  EXPECT_EQ(t.orientation(), 1);
  EXPECT_EQ(t.colorScheme(), 0);
  EXPECT_EQ(t.lineStyle(), 1);
  EXPECT_EQ(t.dataPortion(), 0);
  EXPECT_EQ(t.reverseVideo(), 0);
  EXPECT_EQ(t.eps(), 1);
  EXPECT_EQ(t.postScript(), 0);
  EXPECT_EQ(t.fontSizeDelta(), -2);
  EXPECT_TRUE(takeQueued().empty());
}

// The value already stored decides how a boolean is written. printeps was made an integer, so it
// stays one and becomes 0; Printps was not, so it is written as the text "On". Either kind can be
// read back.
TEST_F(PrintSetup, BooleanKeepsTheKindItIsStoredAs) {
  kit::Prefs::global().set("printeps", kit::Value(1));
  EXPECT_EQ(printLoadBoolPref("printeps"), 1);
  printSaveBoolPref("printeps", 0);
  ASSERT_TRUE(kit::Prefs::global().find("printeps")->isInt());
  EXPECT_EQ(kit::Prefs::global().getInt("printeps"), 0);
  printSaveBoolPref("Printps", 1);
  EXPECT_EQ(kit::Prefs::global().getText("Printps"), "On");
}

TEST_F(PrintSetup, EnumNamesAreExact) {
  // The map has "a4", and the lookup respects case, so "A4" raises. The pnlPrint function is more
  // lenient and accepts "A4" as its size argument.
  kit::Prefs::global().set("printpaper", kit::Value("A4"));
  try {
    printLoadEnumPref("printpaper", kPrintPaperMap);
    FAIL();
  } catch (const kit::State& e) {
    EXPECT_STREQ(e.what(), "String not found in map.");
  }
  try {
    // The opposite direction, from number to name, raises as well when the number has no entry.
    printEnumName(9, kPrintPaperMap);
    FAIL();
  } catch (const kit::State& e) {
    EXPECT_STREQ(e.what(), "Enum not in map.");
  }
}

// Each failure is reported twice over, as a queued message naming the preference and as an
// exception. Every takeQueued empties the queue, so each check sees the message of its own call.
TEST_F(PrintSetup, MissingAndMistypedPreferencesAreQueuedAndRaised) {
  kit::Prefs::global().set("PrintPanes", kit::Value(kit::Array{1}));
  EXPECT_THROW(printLoadEnumPref("PrintPanes", kPrintPanesMap), kit::State);
  EXPECT_EQ(takeQueued(), std::vector<std::string>{"Couldn't load value from PrintPanes scrap."});
  EXPECT_THROW(printLoadIntPref("NoSuchPrintPref"), kit::State);
  EXPECT_EQ(takeQueued(), std::vector<std::string>{"Couldn't open preference NoSuchPrintPref"});
  // A real number is neither the integer nor the text form in which a boolean may be stored.
  kit::Prefs::global().set("spool", kit::Value(2.5));
  EXPECT_THROW(printLoadBoolPref("spool"), kit::State);
  EXPECT_EQ(takeQueued(), std::vector<std::string>{"Unknown scrap type for preference spool."});
}

// ---- pnlPrint ---------------------------------------------------------------------------------

class PnlPrint : public PrintSetup {
 protected:
  // The base fixture must run first, because the setup reads the store it prepares. Of the two
  // panes only A is selected, so a test can tell a print of the selection from a print of all
  // panes by the number of pages.
  void SetUp() override {
    PrintSetup::SetUp();
    setup = std::make_unique<pnlPrintSetup>(true);
    setup->setPaneList(&list);
    list.add("A", true, true);
    list.add("B", true, false);
    pnlSetPrintJobMaker([this](const pnlPrintSetup&) { return std::make_unique<printfake::Job>(&log); });
    QILinitBuiltins();
    // The function is given a plain pointer to the setup, so TearDown must take it back before the
    // setup is destroyed.
    pnlPrintDefineBuiltins(setup.get());
  }
  void TearDown() override {
    // Undone in reverse: the function lets go of the setup, the maker that captures this fixture
    // is cleared, and then the base removes the preferences.
    pnlPrintDefineBuiltins(nullptr);
    pnlSetPrintJobMaker(nullptr);
    PrintSetup::TearDown();
  }
  // Counts pane pages only. "print look" does not begin with "print A" or "print B", so the look
  // line is left out.
  std::size_t printed() const {
    std::size_t n = 0;
    for (const auto& l : log) n += l.rfind("print A", 0) == 0 || l.rfind("print B", 0) == 0;
    return n;
  }
  printfake::Log log;
  printfake::List list{&log};
  std::unique_ptr<pnlPrintSetup> setup;
};

TEST_F(PnlPrint, FirstLettersInAnyCaseSetTheOptionsAndPrint) {
  QILclearError();
  // The arguments are panes, pages, printer, size, orientation and colour. "Multiple" and "Mono"
  // begin with capitals and are accepted all the same.
  QILobject* v = QILevalString("pnlPrint(\"selected\", \"Multiple\", \"lab\", \"legal\", \"portrait\", \"Mono\");");
  EXPECT_EQ(QILerrorText(), nullptr);
  EXPECT_EQ(v, QILt());
  EXPECT_EQ(setup->pages(), pnlPrintSetup::SharedPage);
  EXPECT_EQ(setup->paper(), 1);
  // Legal is 612 by 1008 points, less 36 each way. The size is loaded with the call, not just the
  // paper number.
  EXPECT_EQ(setup->paperSize(), (kit::Size{576, 972}));
  EXPECT_EQ(setup->orientation(), pnlPrintSetup::Portrait);
  EXPECT_EQ(setup->colorScheme(), 0);
  EXPECT_EQ(setup->printerName(), "lab");
  EXPECT_EQ(printed(), 1u);                            // the selected pane only
  EXPECT_EQ(setup->panes(), pnlPrintSetup::AllPanes);  // the panes option is not changed
  QILobject* w = QILevalString("pnlPrint(\"a\", \"s\", \"\", \"A4\", \"l\", \"c\");");
  EXPECT_EQ(w, QILt());
  EXPECT_EQ(setup->paper(), 2);
  // The log is not cleared between the calls: one page from the first and two from the second,
  // which prints A and B separately.
  EXPECT_EQ(printed(), 3u);
}

// A pnlPrint call with one bad argument and the exact error it must give.
struct BadArgs {
  const char* name;
  const char* call;
  const char* error;
};

class PnlPrintRefusals : public PnlPrint, public testing::WithParamInterface<BadArgs> {};

TEST_P(PnlPrintRefusals, NothingChangesAndNothingPrints) {
  QILclearError();
  // A name that no case passes as its printer, so an overwrite would be seen.
  setup->setPrinterName("kept");
  QILobject* v = QILevalString(GetParam().call);
  EXPECT_TRUE(QILisNil(v));
  ASSERT_NE(QILerrorText(), nullptr);
  EXPECT_STREQ(QILerrorText(), GetParam().error);
  // Every argument is checked first: the valid ones before the bad one changed nothing.
  EXPECT_EQ(setup->pages(), pnlPrintSetup::OnePerPage);
  // The arguments around the bad one ask for a shared page, legal paper and portrait, none of
  // which is a default. An option applied too early would therefore show in one of these checks.
  EXPECT_EQ(setup->paper(), 0);
  EXPECT_EQ(setup->orientation(), pnlPrintSetup::Landscape);
  EXPECT_EQ(setup->printerName(), "kept");
  // No line at all, so the call is refused before a job begins or the look changes.
  EXPECT_TRUE(log.empty());
}

// The size "le" fits both letter and legal and is refused; "let" is enough in the failure test
// below. In each row the text of the error names the position of the bad argument, counted from 1.
INSTANTIATE_TEST_SUITE_P(Args, PnlPrintRefusals,
                         testing::Values(BadArgs{"Panes", "pnlPrint(\"x\", \"m\", \"p\", \"legal\", \"p\", \"c\");",
                                                 "Illegal panel set specification in pnlPrint (arg 1)."},
                                         BadArgs{"Pages", "pnlPrint(\"a\", \"z\", \"p\", \"legal\", \"p\", \"c\");",
                                                 "Illegal page specification for pnlPrint (arg 2)."},
                                         BadArgs{"SizeTooShort", "pnlPrint(\"a\", \"m\", \"p\", \"le\", \"p\", \"c\");",
                                                 "Illegal size specification for pnlPrint (arg 4)."},
                                         BadArgs{"Orientation",
                                                 "pnlPrint(\"a\", \"m\", \"p\", \"legal\", \"x\", \"c\");",
                                                 "Illegal orientation specification for pnlPrint (arg 5)."},
                                         BadArgs{"Color", "pnlPrint(\"a\", \"m\", \"p\", \"legal\", \"p\", \"grey\");",
                                                 "Illegal color specification for pnlPrint (arg 6)."},
                                         BadArgs{"EmptyPanes", "pnlPrint(\"\", \"m\", \"p\", \"legal\", \"p\", \"c\");",
                                                 "Illegal panel set specification in pnlPrint (arg 1)."}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PnlPrint, AFailedPrintIsAnErrorOfTheCall) {
  // The first pane is A, so the print fails at its first page.
  static_cast<printfake::Pane*>(list.printPanes()[0])->fail = true;
  QILclearError();
  QILobject* v = QILevalString("pnlPrint(\"a\", \"s\", \"\", \"let\", \"l\", \"c\");");
  EXPECT_TRUE(QILisNil(v));
  ASSERT_NE(QILerrorText(), nullptr);
  // The reason thrown by the pane must reach the error text of the call, which returns nil where a
  // good print returns t.
  EXPECT_NE(std::string(QILerrorText()).find("the pane's drawing failed"), std::string::npos);
  // The mark is cleared by the time the call returns, so a failure does not carry over to the next
  // print.
  EXPECT_FALSE(setup->printFailed());
}

// Two arguments are given where six are needed. The wording of the error is not checked, only that
// there is one and that nothing was printed.
TEST_F(PnlPrint, WrongArgumentCountIsRefused) {
  QILclearError();
  EXPECT_TRUE(QILisNil(QILevalString("pnlPrint(\"a\", \"s\");")));
  EXPECT_NE(QILerrorText(), nullptr);
  EXPECT_TRUE(log.empty());
}

}  // namespace
