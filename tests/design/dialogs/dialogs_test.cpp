// The design dialogs on the offscreen platform: the lists follow the open designs, their
// confirmations journal designSelect and designClose, the chooser journals designOpen, and
// the filter options set the two extensions.
#include "design/dialogs/dialogs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "design/design.h"
#include "error/error.h"
#include "kit/prefs.h"
#include "kit/resource.h"
#include "kit/testing.h"
#include "kit/window.h"
#include "qil/journal/journal.h"
#include "qil/qil.h"

namespace fs = std::filesystem;

namespace {

// Drives the design dialogs without a screen and checks what they show, what they change in the
// manager and what they journal. The fixture creates the dialogs over an empty manager and then
// starts a recording, so a test sees the calls made by its own confirmations. Designs opened
// straight through the manager still appear in the lists but leave no line in the journal. The
// recording has to be finished before its file is read, so a test asks for the recorded text last.
class DesignDialogsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kit::test::app();
    kit::ResourceFile::setDirectory(SONDRX_SOURCE_DIR "/resources");
  }
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("design-dialogs-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Points the preferences at a file in the temporary folder, which is removed with it.
    kit::Prefs::global().useTestFile((dir_ / "prefs.vr").string());
    QILresetMachine();
    designRegisterBuiltins();
    designMgrReset();
    errDiscardMessages();
    // The content x is no result format, so opening these designs succeeds but may queue a
    // message; the tests discard such messages before they check their own.
    for (const char* f : {"a.tr0", "b.tr0", "c.sp"}) std::ofstream(dir_ / f) << "x\n";
    designMgrCreateDialogs();
    ASSERT_NE(designMgrDialogs(), nullptr);
    // Started last, so that nothing done during the setup is journalled.
    ASSERT_TRUE(QILrecordingStart((dir_ / "rec.qil").string()));
  }
  // What the dialogs journalled, one call a line.
  std::string recorded() {
    // Finishes the recording before reading, so that the file is complete. Calls made after this
    // are not in it.
    QILrecordingFinish();
    std::ifstream in(dir_ / "rec.qil");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void TearDown() override {
    // Also ends the recording of a test that never asks for the recorded text.
    QILrecordingFinish();
    // The dialogs go before the manager is reset, the reverse of the order in which they were set
    // up.
    designMgrDestroyDialogs();
    designMgrReset();
    QILresetMachine();
    errDiscardMessages();
    fs::remove_all(dir_);
  }
  std::string path(const char* n) const { return (dir_ / n).string(); }
  DesignDialogs& dlg() { return *designMgrDialogs(); }
  fs::path dir_;
};

TEST_F(DesignDialogsTest, ListsFollowTheOpenDesignsAndConfirmationsAreJournalled) {
  dlg().showSelect();
  auto m = errPopMessage();
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->text, "No open designs");
  // With nothing to choose from, the message takes the place of the dialog.
  EXPECT_FALSE(dlg().selectDialog().isOpen());

  // These opens bypass the dialogs, which is why the journal at the end holds no designOpen.
  ASSERT_EQ(designMgrOpen(path("a.tr0")), 1);
  ASSERT_EQ(designMgrOpen(path("b.tr0")), 1);
  errDiscardMessages();
  ASSERT_NE(dlg().selectList(), nullptr);
  ASSERT_EQ(dlg().selectList()->cells().rows(), 2);
  EXPECT_EQ(dlg().selectList()->cells().text(0, 0), "D0: " + path("a"));
  EXPECT_EQ(dlg().closeList()->cells().text(1, 0), "D1: " + path("b"));
  // The text follows the current design, here the one opened last.
  EXPECT_EQ(dlg().selectionText()->text(), path("b"));
  EXPECT_GT(dlg().selectList()->columnWidth(0), 0);

  dlg().showSelect();
  EXPECT_TRUE(dlg().selectDialog().isOpen());
  // Row 0 holds D0, so confirming moves the selection away from D1.
  dlg().selectList()->selectRows({0});
  dlg().selectDialog().find<kit::Button>("OK")->press();
  EXPECT_EQ(designMgrCurrentNumber(), 0);
  EXPECT_EQ(dlg().selectionText()->text(), path("a"));
  EXPECT_FALSE(dlg().selectDialog().isOpen());

  dlg().showClose();
  dlg().closeList()->selectRows({1});
  // Apply acts like OK but leaves the dialog open.
  dlg().closeDialog().find<kit::Button>("Apply")->press();
  EXPECT_EQ(designMgrDesigns().size(), 1u);
  EXPECT_EQ(dlg().closeList()->cells().rows(), 1);
  EXPECT_TRUE(dlg().closeDialog().isOpen());
  // Nothing selected: nothing journalled.
  dlg().closeList()->clearSelection();
  dlg().confirmClose();
  EXPECT_EQ(designMgrDesigns().size(), 1u);
  // One line for each confirmation that had a selected row, in the order they were made.
  EXPECT_EQ(recorded(), "designSelect(0);\ndesignClose(1);\n");
}

TEST_F(DesignDialogsTest, TheChooserJournalsDesignOpenAndShowsItsText) {
  dlg().chooser().setDirectory(dir_.string());
  // Returns the outcome of the open, 1 here, and goes through the journal.
  EXPECT_EQ(dlg().chooser().confirm(path("a.tr0")), 1);
  EXPECT_EQ(designMgrCurrentNumber(), 0);
  errDiscardMessages();
  // A design without data files opens, and the text that says so is shown.
  EXPECT_EQ(DesignDialogs::journalOpen(path("c.sp")), 1);
  auto m = errPopMessage();
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->text, "No data in design.  Select \"Run CORVASIM\" to create data files.");
  // The severity is Refusal although the design did open, so the return value is what tells the
  // two outcomes apart.
  EXPECT_EQ(m->severity, ErrSeverity::Refusal);
  // a.sp has the same base path as the open a.tr0.
  EXPECT_EQ(DesignDialogs::journalOpen(path("a.sp")), 0);
  m = errPopMessage();
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->text, "Design already open.");
  // The refused open is journalled too: the journal holds the calls, not their success.
  EXPECT_EQ(recorded(), "designOpen(\"" + path("a.tr0") + "\");\ndesignOpen(\"" + path("c.sp") + "\");\ndesignOpen(\"" +
                            path("a.sp") + "\");\n");
}

TEST_F(DesignDialogsTest, FilterOptionsSetTheExtensions) {
  EXPECT_EQ(designMgrInputExtension(), "sp");
  DesignFileChooser& c = dlg().chooser();
  // Pattern 0 comes from the input extension. Pattern 1 starts with the listing extension and
  // always adds .pa0 and .st0 here. The extensions are held without a dot, which the pattern adds
  // in escaped form.
  EXPECT_EQ(c.filters().pattern(0), "\\.sp");
  EXPECT_EQ(c.filters().pattern(1), "\\.lis|\\.pa0|\\.st0");
  c.showOptions();
  ASSERT_NE(c.optionsDialog(), nullptr);
  EXPECT_EQ(c.optionsDialog()->find<kit::TextItem>("InputSuffix")->text(), "sp");
  c.optionsDialog()->find<kit::TextItem>("InputSuffix")->setText("cir");
  c.optionsDialog()->find<kit::TextItem>("OutputSuffix")->setText("out");
  c.optionsDialog()->find<kit::Button>("OK")->press();
  EXPECT_EQ(designMgrInputExtension(), "cir");
  EXPECT_EQ(designMgrListingExtension(), "out");
  EXPECT_EQ(c.filters().pattern(0), "\\.cir");
  EXPECT_EQ(c.filters().pattern(1), "\\.out|\\.pa0|\\.st0");
  // The new extension takes effect in designStripSuffix at once, and sp is no longer recognised.
  EXPECT_EQ(designStripSuffix("amp.cir"), "amp");
  EXPECT_EQ(designStripSuffix("amp.sp"), "amp.sp");
}

}  // namespace
