// The chooser window on the offscreen platform: its listing of a folder, the "Filter" menu, remembered states,
// choosing a file, and a picture of it.
#include "widgets/filechsr/filechsr.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kit/prefs.h"
#include "kit/resource.h"
#include "kit/testing.h"
#include "kit/window.h"

namespace {

namespace fs = std::filesystem;
using filechsr::FileChooser;
using filechsr::ListEntry;

const std::vector<std::string> kNames{"Transient (tr)", "AC (ac)"};
// Runs parallel to kNames: position i here is the pattern behind position i there, and the menu
// entry "Filter-i". Each pattern needs a digit after the letters, so "amp.tr0" passes the first
// one while "amp.sp" and "amp.sw0" pass neither.
const std::vector<std::string> kPatterns{"\\.tr[0-9]", "\\.ac[0-9]"};

// The user chooses a check entry: its mark flips, then it runs.
void userChooses(kit::MenuEntry* e) {
  // A fatal assertion leaves only this helper, not the calling test, so a missing entry is
  // reported without being dereferenced and the test runs on.
  ASSERT_NE(e, nullptr);
  e->choose();
}

class FilechsrWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kit::test::app();
    kit::ResourceFile::setDirectory(SONDRX_SOURCE_DIR "/resources");
  }
  // Runs anew for each test. The process id keeps parallel runs apart, and clearing first drops
  // leftovers of an earlier process with the same id. The preferences file sits in the listed
  // folder too, so a listing of everything would show it once it is written.
  FilechsrWindow() : dir(fs::temp_directory_path() / ("chooser-" + std::to_string(::getpid()))) {
    fs::remove_all(dir);
    fs::create_directories(dir / "amp.SAV");
    fs::create_directories(dir / "runs");
    for (const char* n : {"amp.tr0", "amp.ac0", "amp.sw0", "amp.sp", "notes.txt"}) std::ofstream(dir / n) << "x\n";
    std::ofstream(dir / "runs" / "b.tr1") << "x\n";
    kit::Prefs::global().useTestFile((dir / "prefs.vr").string());
  }
  ~FilechsrWindow() override { fs::remove_all(dir); }
  // Marks folders with a trailing slash, so one comparison checks names, order and kind together.
  static std::vector<std::string> names(const FileChooser& c) {
    std::vector<std::string> out;
    for (const ListEntry& e : c.entries()) out.push_back(e.directory ? e.name + "/" : e.name);
    return out;
  }
  fs::path dir;
};

TEST_F(FilechsrWindow, ListsTheFolderThroughItsFilters) {
  auto c = FileChooser::fromLists(kNames, kPatterns, true);
  // Hides the folder "amp.SAV" although the case differs; "runs" does not match and stays. Folders
  // come first, then files by name, so "amp.ac0" precedes "amp.tr0" even though the tr filter is
  // listed first.
  c->setNameFilter("\\.sav");
  c->setDirectory(dir.string());
  c->popup();
  EXPECT_TRUE(c->isOpen());
  EXPECT_EQ(names(*c), (std::vector<std::string>{"runs/", "amp.ac0", "amp.tr0"}));

  kit::Menu* menu = c->filterMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->title(), "Filter");
  kit::MenuEntry* all = menu->findEntry("AllFiles");
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->title(), "All Files");
  // Choosing "All Files" unchecks the named filters, yet "amp.SAV" stays hidden: the name filter
  // applies to folders independently of the file filters.
  userChooses(all);
  EXPECT_TRUE(all->checked());
  EXPECT_FALSE(menu->findEntry("Filter-0")->checked());
  EXPECT_EQ(names(*c), (std::vector<std::string>{"runs/", "amp.ac0", "amp.sp", "amp.sw0", "amp.tr0", "notes.txt"}));

  userChooses(menu->findEntry("Filter-0"));  // tr again: All Files goes off
  EXPECT_FALSE(all->checked());
  EXPECT_EQ(names(*c), (std::vector<std::string>{"runs/", "amp.tr0"}));
  c->close();
  EXPECT_FALSE(c->isOpen());
}

TEST_F(FilechsrWindow, RemembersItsFilterStatesInThePreference) {
  {
    // Nothing is stored under this key yet, so both filters start enabled. The inner scope
    // destroys this chooser before the file is read back, leaving the saved text as the only
    // carrier of its state.
    auto c = FileChooser::fromListsPref(kNames, kPatterns, true, "TestChooserFilters");
    EXPECT_TRUE(c->filters().enabled(1));
    userChooses(c->filterMenu()->findEntry("Filter-1"));  // unchecks ac
    EXPECT_FALSE(c->filters().enabled(1));
  }
  std::ifstream saved(dir / "prefs.vr");
  const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("TestChooserFilters"), std::string::npos) << "saved at once";
  // A fresh store on the same file: a restart.
  kit::Prefs::global().useTestFile((dir / "prefs.vr").string());
  auto again = FileChooser::fromListsPref(kNames, kPatterns, true, "TestChooserFilters");
  EXPECT_TRUE(again->filters().enabled(0));
  EXPECT_FALSE(again->filters().enabled(1));
  EXPECT_FALSE(again->filterMenu()->findEntry("Filter-1")->checked());
  // Starts with only position 1 checked, without a preference key. Passing false leaves the
  // "AllFiles" entry out of the menu altogether, hence the null lookup.
  auto one = FileChooser::fromListsSelecting(kNames, kPatterns, false, 1);
  EXPECT_FALSE(one->filterMenu()->findEntry("Filter-0")->checked());
  EXPECT_TRUE(one->filterMenu()->findEntry("Filter-1")->checked());
  EXPECT_EQ(one->filterMenu()->findEntry("AllFiles"), nullptr);
}

TEST_F(FilechsrWindow, ConfirmingEntersFoldersAndHandsFilesToTheHandler) {
  auto c = FileChooser::fromLists(kNames, kPatterns, true);
  std::vector<std::string> chosen;
  // The handler's return value becomes the result of confirm(), so 1 below means a file was handed
  // over, while 0 means a folder was entered or the text was empty.
  c->setApplyHandler([&](FileChooser& self, const std::string& path) {
    EXPECT_EQ(&self, c.get());
    chosen.push_back(path);
    return 1;
  });
  c->setDirectory(dir.string());
  c->popup();
  // A relative name is resolved against the current folder. After this step "b.tr1" therefore
  // reaches the handler as the full path inside "runs".
  EXPECT_EQ(c->confirm("runs"), 0);
  EXPECT_EQ(c->directory(), (dir / "runs").string());
  EXPECT_EQ(names(*c), (std::vector<std::string>{"b.tr1"}));
  EXPECT_EQ(c->confirm("b.tr1"), 1);
  EXPECT_EQ(c->confirm((dir / "new.tr9").string()), 1);  // save-style: a file that does not exist yet
  EXPECT_EQ(chosen, (std::vector<std::string>{(dir / "runs" / "b.tr1").string(), (dir / "new.tr9").string()}));
  EXPECT_EQ(c->confirm(""), 0);
  c->setDirectory((dir / "missing").string());  // refused: stays
  EXPECT_EQ(c->directory(), (dir / "runs").string());
  c->setFileName((dir / "plot.ps").string());  // a preset path: its folder and its name
  EXPECT_EQ(c->directory(), dir.string());
  EXPECT_EQ(c->fileName(), "plot.ps");
  // OK confirms the preset name in the folder just set. "plot.ps" neither exists nor matches a
  // filter, and still reaches the handler: filters limit the listing, not what may be confirmed.
  c->dialog().find<kit::Button>("OK")->press();
  EXPECT_EQ(chosen.back(), (dir / "plot.ps").string());
}

TEST_F(FilechsrWindow, TildeIsTheHomeFolder) {
  const char* old = std::getenv("HOME");
  // Copied because the setenv below may invalidate the pointer from getenv. Afterwards the pointer
  // is only tested for null, to tell an unset HOME from one that was set.
  const std::string saved = old ? old : "";
  ::setenv("HOME", dir.c_str(), 1);
  auto c = FileChooser::fromLists(kNames, kPatterns, true);
  c->setDirectory("~/runs");
  EXPECT_EQ(c->directory(), (dir / "runs").string());
  // Moves away from the home folder first, so that confirming "~" has to change the folder for the
  // next check to hold.
  c->setDirectory("/");
  EXPECT_EQ(c->confirm("~"), 0);
  EXPECT_EQ(c->directory(), dir.string());
  if (old)
    ::setenv("HOME", saved.c_str(), 1);
  else
    ::unsetenv("HOME");
}

TEST_F(FilechsrWindow, DoubleClickInTheListOpensAFolder) {
  auto c = FileChooser::fromLists(kNames, kPatterns, true);
  c->setDirectory(dir.string());
  c->popup();
  auto* list = c->dialog().find<kit::ListView>("Files");
  ASSERT_NE(list, nullptr);
  // No name filter is set here, so "amp.SAV" is listed as well and takes row 0, which puts "runs"
  // in row 1. The row count guards that position before the click relies on it.
  ASSERT_EQ(list->cells().rows(), 4);  // amp.SAV/, runs/, amp.ac0, amp.tr0
  const kit::Rect r = list->cellRect({1, 0});
  kit::test::doubleClick(*list, {r.x + 5, r.y + r.height / 2});
  EXPECT_EQ(c->directory(), (dir / "runs").string());
}

TEST_F(FilechsrWindow, Picture) {
  auto c = FileChooser::fromLists(kNames, kPatterns, true);
  c->setTitle("Open Design");
  c->setNameFilter("\\.sav");
  c->setDirectory(dir.string());
  c->popup();
  // Checks only that the picture could be written, not how it looks. The path lies outside the
  // fixture's folder, so the picture survives the cleanup.
  EXPECT_TRUE(kit::test::renderToPng(c->dialog(), "/tmp/filechsr.png"));
}

}  // namespace
