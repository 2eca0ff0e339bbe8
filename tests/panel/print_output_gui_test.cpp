// Printing to real output: PostScript and EPS files and the spooler, each checked by
// Ghostscript (fonts need the kit's application, so these run on the offscreen platform).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "kit/exception.h"
#include "kit/font.h"
#include "kit/prefs.h"
#include "kit/resource.h"
#include "kit/testing.h"
#include "print/ghostscript.h"
#include "print_fakes.h"

namespace fs = std::filesystem;
using printfake::Log;

namespace {

// Runs the pass with no job maker installed, so real PostScript is written. Each test has a
// directory named by process id and test name, which keeps tests in parallel processes apart.
class PrintPassOutput : public testing::Test {
 protected:
  void SetUp() override {
    kit::test::app();
    kit::ResourceFile::setDirectory(std::string(SONDRX_SOURCE_DIR) + "/resources");
    dir = fs::temp_directory_path() / ("print_pass_" + std::to_string(::getpid()) + "_" +
                                       testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left, since one test counts the
    // entries of the directory.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The print options come from the stored preferences: a store of its own, so that what
    // earlier tests stored (a file format, a destination) does not choose the output here.
    kit::Prefs::global().useTestFile((dir / "prefs.vr").string());
    // The store and its defaults must be in place before the setup below is built, because its
    // constructor with true reads the options from them.
    kit::Prefs::global().addDefaults(kit::ResourceFile::open("panel.vr"));
    setup = std::make_unique<pnlPrintSetup>(true);
    // The default orientation is landscape; portrait is set here so that only a test that asks for
    // it gets a turned page.
    setup->setOrientation(pnlPrintSetup::Portrait);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Only the list and the panes write to this log, as the job here is a real one. Lines such as
  // "screen look" can be counted, page lines cannot.
  std::size_t count(const std::string& line) const { return std::count(log.begin(), log.end(), line); }
  // A pane that frames its rectangle and writes its title in it.
  void framed(printfake::Pane& p, const std::string& title) {
    // The title is captured by value because the pane calls this during the print, after the
    // argument is gone. The frame is inset by half its line width of 1, so its outer edge falls on
    // the rectangle itself and the ink box can be compared with that rectangle.
    p.draw = [title](kit::PrintJob& job, const kit::Rect& r) {
      job.setLineWidth(1);
      job.strokeRect(r.x + 0.5, r.y + 0.5, r.width - 1, r.height - 1);
      job.setFont(kit::Font("DejaVu Sans", 9));
      job.drawTextInRect(kit::Rect{r.x, r.y + r.height - 20, r.width, 20}, title, kit::Align::Center);
    };
  }
  Log log;
  printfake::List list{&log};
  std::unique_ptr<pnlPrintSetup> setup;
  fs::path dir;
};

TEST_F(PrintPassOutput, LandscapeFilePageLiesWhereTheTransformPutsIt) {
  std::string path = (dir / "land.ps").string();
  setup->setDestination(pnlPrintSetup::ToFile);
  setup->setPostScript(1);
  setup->setOrientation(pnlPrintSetup::Landscape);
  setup->setFileName(path);
  // This title holds the PostScript string delimiters with an operator between them. Unescaped,
  // the first bracket would end the string and showpage would run; the page count of 2 and the
  // text search below both depend on the escaping.
  framed(list.add("A"), ") showpage (");
  framed(list.add("B"), "second");
  pnlPrintPanes(list, *setup);
  EXPECT_EQ(gstest::check(path, 2), "");
  // (72, -35, 612, 540) turned by (x, y) -> (540 - y, 20 + x): 35 92 575 704.
  auto ink = gstest::inkBox(path);
  ASSERT_TRUE(ink);
  // The rectangle spans y from -35 to 505, which turns into x from 540 - 505 = 35 to 540 + 35 =
  // 575. Its x from 72 to 684 turns into y from 92 to 704. The tolerance leaves room for rounding
  // in the measured ink.
  EXPECT_NEAR(ink->llx, 35, 1.5);
  EXPECT_NEAR(ink->lly, 92, 1.5);
  EXPECT_NEAR(ink->urx, 575, 1.5);
  EXPECT_NEAR(ink->ury, 704, 1.5);
  EXPECT_NE(gstest::pageText(path).find(") showpage ("), std::string::npos);
}

TEST_F(PrintPassOutput, EpsOfOneSharedPage) {
  std::string path = (dir / "three.eps").string();
  setup->setDestination(pnlPrintSetup::ToFile);
  setup->setEps(1);
  // An EPS file holds one page, so three panes can go into it only by sharing that page.
  setup->setPages(pnlPrintSetup::SharedPage);
  setup->setFileName(path);
  for (const char* t : {"one", "two", "three"}) framed(list.add(t), t);
  pnlPrintPanes(list, *setup);
  EXPECT_EQ(gstest::check(path, 1), "");
  auto ink = gstest::inkBox(path);
  ASSERT_TRUE(ink);
  // Three slots of 648 / 3 = 216 fill the rectangle, so the lowest frame starts at 71 and the
  // highest ends at 71 + 648 = 719.
  EXPECT_NEAR(ink->lly, 71, 1.5);  // the portrait rectangle (33, 71, 540, 648)
  EXPECT_NEAR(ink->ury, 719, 1.5);
}

TEST_F(PrintPassOutput, EpsOfSeveralPagesIsRefusedAndTheOldFileStays) {
  std::string path = (dir / "old.eps").string();
  { std::ofstream(path) << "old"; }
  setup->setDestination(pnlPrintSetup::ToFile);
  setup->setEps(1);
  setup->setFileName(path);
  framed(list.add("A"), "a");
  framed(list.add("B"), "b");
  EXPECT_THROW(pnlPrintPanes(list, *setup), kit::Return);
  EXPECT_EQ(gstest::slurp(path), "old");
  // One entry means that the refused print left no second file beside the old one.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);
  // The look is put back exactly once even though the print ends in an exception.
  EXPECT_EQ(count("screen look"), 1u);
}

TEST_F(PrintPassOutput, PrinterJobGoesToTheSpoolerWithPrinterAndTitleAsArguments) {
  std::string script = (dir / "spool.sh").string(), got = (dir / "job.ps").string(), args = (dir / "args").string();
  {
    std::ofstream s(script);
    // printf repeats its format for each argument, so the args file has one argument per line and
    // shows where each begins and ends. The job itself arrives on standard input and is copied to
    // a file for Ghostscript.
    s << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << args << "'\ncat > '" << got << "'\n";
  }
  ::chmod(script.c_str(), 0755);
  kit::Prefs::global().set("PrintSpoolCommand", kit::Value(kit::Array{script, "-o", "media=a4"}));
  setup->setDestination(pnlPrintSetup::ToPrinter);
  // The name has a space and shell characters. It is expected on a single line of the args file,
  // so it must reach the spooler as one argument that no shell has split or run.
  setup->setPrinterName("office; rm -rf ~");
  framed(list.add("A"), "spooled");
  pnlPrintPanes(list, *setup);
  // The store is global, so the command is taken out again as soon as the print is over.
  kit::Prefs::global().remove("PrintSpoolCommand");
  EXPECT_EQ(gstest::check(got, 1), "");
  EXPECT_EQ(gstest::slurp(args), "-o\nmedia=a4\n-d\noffice; rm -rf ~\n-t\nsondrx\n");
}

}  // namespace
