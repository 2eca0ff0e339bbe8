// The print dialog on the offscreen platform: controls from the options, options and
// preferences from the controls, the dependent items, and Print to a printer or a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "error/error.h"
#include "kit/prefs.h"
#include "kit/resource.h"
#include "kit/testing.h"
#include "kit/window.h"
#include "panel/printdialog.h"
#include "print/ghostscript.h"
#include "print_fakes.h"
#include "widgets/filechsr/filechsr.h"

using filechsr::FileChooser;

namespace fs = std::filesystem;

namespace {

// Runs the print dialog against a fake pane list holding one pane and a fake job that writes what
// it does to a log. Options travel both ways through the shared setup object: show() fills the
// controls from it, and readDialog() or a print carries the controls back into it and into the
// preferences. Each test gets its own preferences file and an empty printer name. One test takes
// the fake job away so that a real PostScript file is written and can be checked.
class PrintDialog : public testing::Test {
 protected:
  void SetUp() override {
    kit::test::app();
    kit::ResourceFile::setDirectory(std::string(SONDRX_SOURCE_DIR) + "/resources");
    // The process id keeps test processes running at the same time from sharing one preferences
    // file.
    prefsFile = fs::temp_directory_path() / ("print_dialog_" + std::to_string(::getpid()) + ".vr");
    kit::Prefs::global().useTestFile(prefsFile.string());
    kit::Prefs::global().addDefaults(kit::ResourceFile::open("panel.vr"));
    setup = std::make_unique<pnlPrintSetup>(true);
    setup->setPrinterName("");
    setup->setPaneList(&list);
    list.add("A", true, true);
    dlg = std::make_unique<pnlPrintDialog>(*setup);
    pnlSetPrintJobMaker([this](const pnlPrintSetup&) { return std::make_unique<printfake::Job>(&log); });
  }
  void TearDown() override {
    // The job maker captures this fixture, so it must be gone before the fixture is.
    pnlSetPrintJobMaker(nullptr);
    // The dialog was built on a reference to the setup, so it goes first.
    dlg.reset();
    // Removed before the load below, so that the load finds nothing saved under this path.
    fs::remove(prefsFile);
    // The options the dialog saved stay out of the tests that follow.
    kit::Prefs::global().loadUserFile(prefsFile.string());
    // Drains the message queue, so that the first message a later test pops is its own.
    while (errPopMessage()) {
    }
  }
  kit::RadioItem* radio(const char* n) { return dlg->dialog()->find<kit::RadioItem>(n); }
  // The name must be one the dialog holds, because the result is used without a test for null.
  bool shown(const char* n) { return kit::findItemByName(dlg->dialog(), n)->shown(); }

  printfake::Log log;
  printfake::List list{&log};
  std::unique_ptr<pnlPrintSetup> setup;
  std::unique_ptr<pnlPrintDialog> dlg;
  fs::path prefsFile;
};

TEST_F(PrintDialog, ControlsShowTheOptions) {
  ASSERT_NE(dlg->dialog(), nullptr);
  setup->setPanes(1);
  setup->setPages(1);
  setup->setDestination(pnlPrintSetup::ToFile);
  setup->setEps(1);
  setup->setPaper(2);
  setup->setOrientation(pnlPrintSetup::Portrait);
  setup->setColorScheme(0);
  // Portion 0 is the entire data, and it is the value that checks the toggle; 1 prints only the
  // visible part.
  setup->setDataPortion(0);
  dlg->show();
  EXPECT_TRUE(radio("postPrintSelectedPanes")->checked());
  EXPECT_TRUE(radio("postPrintManyPages")->checked());
  EXPECT_TRUE(radio("postPrintToFile")->checked());
  EXPECT_TRUE(radio("epsFormat")->checked());
  EXPECT_TRUE(radio("postPrintA4Size")->checked());
  EXPECT_TRUE(radio("postPrintOrientationPortrait")->checked());
  EXPECT_TRUE(radio("postPrintMonochrome")->checked());
  EXPECT_TRUE(dlg->dialog()->find<kit::CheckItem>("postPrintPortionToggle")->checked());
  EXPECT_TRUE(shown("FormatGroup"));
  EXPECT_FALSE(shown("postPrinterNameTextItem"));
  EXPECT_TRUE(shown("postFileIcon"));
  EXPECT_FALSE(shown("postPrinterIcon"));
  EXPECT_TRUE(shown("postPortraitIcon"));
  EXPECT_TRUE(shown("postAllManyIcon"));
  // A picture for review: SONDRX_REVIEW_DIR names a folder to write it to.
  if (const char* d = std::getenv("SONDRX_REVIEW_DIR"))
    kit::test::renderToPng(*dlg->dialog(), std::string(d) + "/print_dialog_file.png");
}

TEST_F(PrintDialog, PrinterWithoutANameShowsDefaultAndFollowsTheRadios) {
  dlg->show();
  EXPECT_EQ(dlg->dialog()->find<kit::TextItem>("postPrinterNameTextItem")->text(), "<default>");
  EXPECT_FALSE(shown("FormatGroup"));
  EXPECT_TRUE(shown("postPrinterIcon"));
  // The user's clicks, which run the radios' handlers.
  kit::test::click(*radio("postPrintToFile"), kit::Point{5, 5});
  // Makes sure the click landed on the radio; the visibility checks below mean nothing otherwise.
  ASSERT_TRUE(radio("postPrintToFile")->checked());
  EXPECT_TRUE(shown("FormatGroup"));
  EXPECT_FALSE(shown("postPrinterNameLabel"));
  kit::test::click(*radio("postPrintOrientationPortrait"), kit::Point{5, 5});
  EXPECT_TRUE(shown("postPortraitIcon"));
  EXPECT_FALSE(shown("postLandscapeIcon"));
}

TEST_F(PrintDialog, ReadingTheControlsStoresEveryOption) {
  dlg->show();
  radio("postPrintSelectedPanes")->setChecked(true);
  radio("postPrintToFile")->setChecked(true);
  radio("psFormat")->setChecked(true);
  radio("postPrintLegalSize")->setChecked(true);
  radio("postPrintOrientationPortrait")->setChecked(true);
  radio("postPrintMonochrome")->setChecked(true);
  // Starts at off, so that the 1 expected below can only come from reading the dialog with
  // monochrome chosen.
  setup->setReverseVideo(0);
  dlg->readDialog();
  EXPECT_EQ(setup->panes(), 1);
  EXPECT_EQ(setup->destination(), pnlPrintSetup::ToFile);
  EXPECT_EQ(setup->postScript(), 1);
  EXPECT_EQ(setup->eps(), 0);
  EXPECT_EQ(setup->paper(), 1);
  EXPECT_EQ(setup->paperSize(), (kit::Size{576, 972}));
  EXPECT_EQ(setup->orientation(), pnlPrintSetup::Portrait);
  EXPECT_EQ(setup->colorScheme(), 0);
  // The toggle was not touched, and unchecked it reads back as 1, the visible part.
  EXPECT_EQ(setup->dataPortion(), 1);
  // Monochrome prints in reverse video, stored as on.
  EXPECT_EQ(setup->reverseVideo(), 1);
  EXPECT_EQ(kit::Prefs::global().getText("PrintReverseVideo"), "On");
  EXPECT_EQ(kit::Prefs::global().getText("printpaper"), "legal");
  EXPECT_EQ(kit::Prefs::global().getText("spool"), "On");
}

TEST_F(PrintDialog, PrintToThePrinterPrintsAtOnce) {
  dlg->show();
  dlg->dialog()->find<kit::TextItem>("postPrinterNameTextItem")->setText("lab");
  dlg->dialog()->find<kit::Button>("OK")->press();
  EXPECT_EQ(setup->printerName(), "lab");
  // The number is the count of pages: one pane gives one page.
  EXPECT_NE(std::find(log.begin(), log.end(), "endJob 1"), log.end());
  EXPECT_EQ(dlg->fileChooser(), nullptr);
}

TEST_F(PrintDialog, PrintToAFileAsksForItThenPrints) {
  // Without the fake maker the print goes through the real job, which leaves a file on disk to
  // check.
  pnlSetPrintJobMaker(nullptr);
  fs::path out = fs::temp_directory_path() / ("print_dialog_" + std::to_string(::getpid()) + ".ps");
  dlg->show();
  radio("postPrintToFile")->setChecked(true);
  radio("psFormat")->setChecked(true);
  // The cast holds because the list is the fake one, filled in SetUp. The hook draws a rectangle
  // along the pane's edge, so the page has content.
  static_cast<printfake::Pane*>(list.printPanes()[0])->draw = [](kit::PrintJob& job, const kit::Rect& r) {
    job.strokeRect(r.x, r.y, r.width, r.height);
  };
  // Nothing is printed yet: with a file as destination this only opens the chooser, and confirm()
  // below does the printing.
  dlg->onPrint();
  ASSERT_NE(dlg->fileChooser(), nullptr);
  EXPECT_TRUE(dlg->fileChooser()->isOpen());
  EXPECT_EQ(dlg->fileChooser()->confirm(out.string()), 1);
  EXPECT_EQ(setup->fileName(), out.string());
  EXPECT_EQ(kit::Prefs::global().getText("printfile"), out.string());
  // An empty string means the check had nothing to report.
  EXPECT_EQ(gstest::check(out.string(), 1), "");
  fs::remove(out);
  // A folder that does not exist is refused before anything prints.
  while (errPopMessage()) {
  }
  EXPECT_EQ(setup->printToFile("/no/such/folder/x.ps"), 0);
  auto m = errPopMessage();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->text, "Couldn't open file \"/no/such/folder/x.ps\" for writing: No such file or directory");
  // The folder exists but cannot be opened as a file, which takes a different error path from the
  // missing folder above.
  EXPECT_EQ(setup->printToFile(fs::temp_directory_path().string()), 0);
  m = errPopMessage();
  ASSERT_TRUE(m);
  // Only part of the text is compared, as the temporary folder's path differs between machines.
  EXPECT_NE(m->text.find("Is a directory"), std::string::npos) << m->text;
}

}  // namespace
