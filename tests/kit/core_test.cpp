// The kit's parts that need no windows: coordinates, values, resources,
// preferences, files and the recording port.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kit/console.h"
#include "kit/exception.h"
#include "kit/file.h"
#include "kit/geometry.h"
#include "kit/image.h"
#include "kit/port.h"
#include "kit/prefs.h"
#include "kit/recording_port.h"
#include "kit/resource.h"
#include "support/param_names.h"
#include "support/privileges.h"

namespace fs = std::filesystem;

namespace {

// Makes a new empty folder for one test. The caller has to remove it.
std::string tempDir() {
  std::string t = (fs::temp_directory_path() / "kitXXXXXX").string();
  // mkdtemp replaces the six X characters in place, so it needs a writable buffer with a closing
  // null, which the next line adds.
  std::vector<char> b(t.begin(), t.end());
  b.push_back('\0');
  EXPECT_NE(mkdtemp(b.data()), nullptr);
  return b.data();
}

// The area is 100 high. A rectangle is flipped by its far edge, y' = 100 - y - height, so y 0 with
// height 20 gives 80. A row of pixels is an index and gives 99 - row, while a plain coordinate
// gives 100 - y.
TEST(KitFlip, RectanglesPointsAndPixelsMapBetweenYUpAndYDown) {
  kit::Flip f{100};
  // A rectangle at the bottom of the area sits at the bottom of the device.
  EXPECT_EQ(f.rect(kit::Rect{5, 0, 10, 20}), (kit::Rect{5, 80, 10, 20}));
  EXPECT_EQ(f.rect(kit::Rect{0, 80, 10, 20}), (kit::Rect{0, 0, 10, 20}));
  // Each mapping is its own inverse.
  for (kit::Rect r : {kit::Rect{1, 2, 3, 4}, kit::Rect{0, 0, 100, 100}, kit::Rect{-5, 99, 7, 1}})
    EXPECT_EQ(f.rect(f.rect(r)), r);
  EXPECT_EQ(f.pixel(0), 99);
  EXPECT_EQ(f.pixel(99), 0);
  EXPECT_EQ(f.pixel(f.pixel(42)), 42);
  EXPECT_DOUBLE_EQ(f.y(0.5), 99.5);
  // The pixel of kit row r lies inside the kit rectangle (0, r, 1, 1).
  kit::Rect row = f.rect(kit::Rect{0, 7, 1, 1});
  // Both ways of mapping row 7 agree: 100 - 7 - 1 for the rectangle and 99 - 7 for the pixel are
  // 92.
  EXPECT_EQ(row.y, f.pixel(7));
}

// Six digits give an opaque colour, and eight carry the alpha in the last two. Other lengths are
// refused, and a name has to match as a whole, so "reddish" is not taken for red.
TEST(KitColor, ParsesHexAndNamesAndRefusesJunk) {
  EXPECT_EQ(kit::Color::parse("#ff8000"), kit::Color::rgb(255, 128, 0));
  EXPECT_EQ(kit::Color::parse("#ff800080")->a, 0x80);
  EXPECT_EQ(kit::Color::parse("red"), kit::colors::red);
  EXPECT_FALSE(kit::Color::parse("#ff80"));
  EXPECT_FALSE(kit::Color::parse("#gg0000"));
  EXPECT_FALSE(kit::Color::parse("reddish"));
  EXPECT_EQ(kit::Color::rgb(1, 2, 3).name(), "#010203");
}

const char* kResource = R"({
  "dialogs": {
    "D": {"title": "T", "items": [
      {"kind": "container", "name": "Box", "layout": "vbox", "items": [
        {"kind": "button", "name": "Same", "title": "inner", "command": "go"}
      ]},
      {"kind": "button", "name": "Same", "title": "outer"},
      {"kind": "label", "name": "L", "rect": [1, 2, 30, 40], "wrap": true}
    ]}
  },
  "menus": {"M": {"kind": "menu", "title": "File", "items": [{"kind": "entry", "name": "E", "title": "Entry"}]}},
  "strings": {"S": ["a", "b"]},
  "colors": {"C": "#102030"},
  "images": {"I": {"palette": {"#": "#ff0000", ".": null}, "rows": ["#.", ".#", "##"]}},
  "preferences": {"P": 1, "R": 2.0, "T": "x", "A": {"atom": "y"}, "K": {"color": "#000000"},
                  "Arr": [1, 2.5], "Img": {"image": "I"}}
})";

// The require functions throw for a name that does not exist, while dialog() answers null and
// color() an empty optional.
TEST(KitResource, ReadsEverySection) {
  kit::ResourceFile rf = kit::ResourceFile::fromText(kResource, "t.vr");
  const kit::DialogSpec& d = rf.requireDialog("D");
  EXPECT_EQ(d.title, "T");
  // Only the top level counts. The inner button belongs to the children of its container.
  ASSERT_EQ(d.items.size(), 3u);
  EXPECT_EQ(d.items[0].children[0].text("command"), "go");
  EXPECT_EQ(d.items[2].rect, (kit::Rect{1, 2, 30, 40}));
  EXPECT_TRUE(d.items[2].flag("wrap"));
  ASSERT_NE(rf.menu("M"), nullptr);
  EXPECT_EQ(rf.menu("M")->children[0].title, "Entry");
  EXPECT_EQ(rf.requireStrings("S"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(rf.color("C"), kit::Color::rgb(0x10, 0x20, 0x30));
  EXPECT_FALSE(rf.color("nope"));
  const auto& p = rf.preferences();
  EXPECT_TRUE(p.at("P").isInt());
  EXPECT_TRUE(p.at("R").isReal());  // "2.0" stays a real
  EXPECT_TRUE(p.at("A").isAtom());
  EXPECT_TRUE(p.at("K").isColor());
  EXPECT_TRUE(p.at("Img").isImage());
  EXPECT_THROW(rf.requireDialog("none"), kit::ResourceError);
  EXPECT_EQ(rf.dialog("none"), nullptr);
}

TEST(KitResource, ImagesReadTopRowFirstWithTransparency) {
  // Pixel access needs no application object.
  kit::ResourceFile rf = kit::ResourceFile::fromText(kResource, "t.vr");
  kit::Image im = rf.requireImage("I");
  ASSERT_EQ(im.size(), (kit::Size{2, 3}));
  // Top row "#." is kit row 2.
  EXPECT_TRUE(im.opaque(0, 2));
  EXPECT_FALSE(im.opaque(1, 2));
  // Row 0 is the bottom row, written last in the text as "##".
  EXPECT_EQ(im.pixel(0, 0), kit::colors::red);
  // The dot maps to null in the palette, which gives a pixel with alpha 0.
  EXPECT_EQ(im.pixel(1, 2).a, 0);
}

struct BadResource {
  const char* text;
  const char* fragment;  // part of the error message
};

class KitResourceErrors : public testing::TestWithParam<BadResource> {};

// The file name with its colon and the reason are looked for separately, so the wording between
// them may change.
TEST_P(KitResourceErrors, RefusedWithFileLineAndReason) {
  try {
    kit::ResourceFile::fromText(GetParam().text, "bad.vr");
    FAIL() << "accepted";
  } catch (const kit::ResourceError& e) {
    EXPECT_NE(std::string(e.what()).find("bad.vr:"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(GetParam().fragment), std::string::npos) << e.what();
  }
}

// The cases mix broken syntax with well-formed text of the wrong content. Syntax comes first: "[1,
// 2] x" is refused for the trailing x and not for being an array, and 1e999, too large for a
// double, is reported although "n" is no known section.
INSTANTIATE_TEST_SUITE_P(
    Cases, KitResourceErrors,
    testing::Values(BadResource{"", "unexpected end"}, BadResource{"{\"dialogs\": {", "expected a string"},
                    BadResource{"{\"dialogs\": {\"D\": {\"items\": [{\"name\": \"x\"}]}}}", "needs a \"kind\""},
                    BadResource{"{\"colors\": {\"C\": \"#zz0000\"}}", "bad colour"},
                    BadResource{"{\"junk\": 1}", "unknown section"},
                    BadResource{"{\"images\": {\"I\": {\"rows\": [\"##\", \"#\"]}}}", "equal lengths"},
                    BadResource{"{\"preferences\": {\"P\": {\"image\": \"missing\"}}}", "no image"},
                    BadResource{"{\"dialogs\": {\"D\": {\"items\": [{\"kind\": \"label\", \"rect\": [1, 2]}]}}}",
                                "rect"},
                    BadResource{"[1, 2] x", "after the end"}, BadResource{"{\"a\": \"unterminated}", "unterminated"},
                    BadResource{"{\"n\": 1e999}", "bad number"}),
    sondrx::test::ByField<&BadResource::fragment>{});

// An unknown kind is refused where it stands, in a dialog's nested container
// or in a menu, before anything is built from the file.
struct UnknownKind {
  const char* name;
  const char* text;
  // The whole message, compared exactly, line number included.
  const char* message;
};

class KitResourceUnknownKind : public testing::TestWithParam<UnknownKind> {};

TEST_P(KitResourceUnknownKind, RefusedWithFileAndLine) {
  try {
    kit::ResourceFile::fromText(GetParam().text, "kinds.vr");
    FAIL() << "accepted";
  } catch (const kit::ResourceError& e) {
    EXPECT_STREQ(e.what(), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, KitResourceUnknownKind,
                         testing::Values(UnknownKind{"NestedDialogItem", R"({"dialogs": {"D": {"items": [
  {"kind": "container", "layout": "vbox", "items": [
    {"kind": "button", "name": "OK"},
    {"kind": "slider", "name": "Level"}]}]}}})",
                                                     "kinds.vr:4: unknown item kind \"slider\""},
                                         UnknownKind{"MenuEntry", R"({"menus": {"M": {"kind": "menu", "items": [
  {"kind": "entry", "name": "A"},

  {"kind": "item", "name": "B"}]}}})",
                                                     "kinds.vr:4: unknown item kind \"item\""},
                                         UnknownKind{"KindsAreCaseSensitive", R"({"dialogs": {"D": {"items": [
  {"kind": "Button"}]}}})",
                                                     "kinds.vr:2: unknown item kind \"Button\""}),
                         sondrx::test::ByName{});

// The order matters. The same text has to be refused before the kind is declared and accepted
// after it, and the declaration holds for the whole process, so the name is one that no other test
// should use.
TEST(KitResource, DeclaredItemKindsAreAccepted) {
  const char* text = R"({"dialogs": {"D": {"items": [{"kind": "coretestgauge", "name": "G", "scale": 3}]}}})";
  EXPECT_THROW(kit::ResourceFile::fromText(text, "g.vr"), kit::ResourceError);
  EXPECT_FALSE(kit::isItemKind("coretestgauge"));
  kit::declareItemKind("coretestgauge");
  EXPECT_TRUE(kit::isItemKind("coretestgauge"));
  kit::ResourceFile rf = kit::ResourceFile::fromText(text, "g.vr");
  const kit::ItemSpec& g = rf.requireDialog("D").items.at(0);
  EXPECT_EQ(g.kind, "coretestgauge");
  // A key that the reader has no field for, such as scale, stays readable on the item by name.
  EXPECT_EQ(g.integer("scale"), 3);
  for (const auto& k : kit::builtinDialogItemKinds()) EXPECT_TRUE(kit::isItemKind(k)) << k;
}

// A parser that called itself for each bracket without a limit would use up the stack here and
// crash instead of throwing.
TEST(KitResource, DeepNestingIsRefusedNotOverflowed) {
  std::string deep(100000, '[');
  EXPECT_THROW(kit::ResourceFile::fromText(deep, "deep.vr"), kit::ResourceError);
}

TEST(KitResource, OpenMissingFileRaisesFileName) {
  // The directory is a setting of the whole process, so it is set back at the end for the tests
  // that follow.
  kit::ResourceFile::setDirectory("/nonexistent-kit-dir");
  EXPECT_THROW(kit::ResourceFile::open("post.vr"), kit::FileName);
  kit::ResourceFile::setDirectory("");
}

// Each test gets its own store, separate from the global one, with defaults from kResource and a
// user file in a new folder.
class KitPrefs : public testing::Test {
 protected:
  void SetUp() override {
    dir = tempDir();
    // The sondrx folder does not exist yet, so the first save has to create it as well as the
    // file.
    file = dir + "/sondrx/preferences.vr";
    prefs.useTestFile(file);
    prefs.addDefaults(kit::ResourceFile::fromText(kResource, "t.vr"));
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string dir, file;
  kit::Prefs prefs;
};

// Widening is allowed: P holds the integer 1 and reads as 1.0, and an array of 1 and 2.5 reads as
// reals.
TEST_F(KitPrefs, TypedReadsOfDefaults) {
  EXPECT_EQ(prefs.getInt("P"), 1);
  EXPECT_DOUBLE_EQ(prefs.getReal("R"), 2.0);
  EXPECT_DOUBLE_EQ(prefs.getReal("P"), 1.0);  // an int reads as a real
  EXPECT_EQ(prefs.getText("T"), "x");
  EXPECT_EQ(prefs.getAtom("A"), "y");
  EXPECT_EQ(prefs.getColor("K"), kit::colors::black);
  EXPECT_EQ(prefs.getRealArray("Arr"), (std::vector<double>{1, 2.5}));
  EXPECT_EQ(prefs.getImage("Img").size(), (kit::Size{2, 3}));
}

// Nothing is narrowed or converted on reading. R holds 2.0 and is still not an integer, and one
// 2.5 is enough to refuse Arr as an array of integers.
TEST_F(KitPrefs, MissingAndMistypedRaiseState) {
  struct Case {
    std::function<void()> read;
    const char* fragment;
  } cases[] = {
      {[&] { prefs.getInt("Nope"); }, "missing"},     {[&] { prefs.getInt("T"); }, "not an integer"},
      {[&] { prefs.getInt("R"); }, "not an integer"}, {[&] { prefs.getText("P"); }, "not a text"},
      {[&] { prefs.getColor("T"); }, "not a colour"}, {[&] { prefs.getIntArray("Arr"); }, "array of integers"},
      {[&] { prefs.getArray("P"); }, "not an array"}, {[&] { prefs.getImage("K"); }, "not an image"},
  };
  for (const auto& c : cases) {
    try {
      c.read();
      ADD_FAILURE() << "no exception for " << c.fragment;
    } catch (const kit::State& e) {
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    }
  }
}

// A "-Name value" pair is taken only if Name is a known preference, and its text is then read as
// the kind already stored: "7" becomes an integer for P, "#ff0000" a colour for K. The program
// name and "-b script.qil" match no preference and are handed back in their order.
TEST_F(KitPrefs, OverridesTakeTheKindOfWhatTheyReplace) {
  auto rest = prefs.takeOverrides({"sondrx", "-P", "7", "-T", "word", "-b", "script.qil", "-K", "#ff0000", "-R", "x"});
  EXPECT_EQ(rest, (std::vector<std::string>{"sondrx", "-b", "script.qil"}));
  EXPECT_EQ(prefs.getInt("P"), 7);
  EXPECT_EQ(prefs.getText("T"), "word");
  EXPECT_EQ(prefs.getColor("K"), kit::colors::red);
  // "-R x" overrides a real with a text: reading it as a real reports it.
  EXPECT_THROW(prefs.getReal("R"), kit::State);
}

TEST_F(KitPrefs, SetIsSeenAtOnceAndSurvivesAReload) {
  prefs.set("P", 42);
  prefs.set("NewColor", kit::Color::rgb(1, 2, 3));
  prefs.set("Ints", kit::Array{kit::Value(1), kit::Value(0)});
  // A picture that came from the defaults is stored as a user value, so it has to be written out
  // in full and read back pixel for pixel.
  prefs.set("Pic", prefs.getImage("Img"));
  EXPECT_EQ(prefs.getInt("P"), 42);
  prefs.save();
  EXPECT_TRUE(fs::exists(file));
  kit::Prefs again;
  // Naming the file also loads it, so the second store sees the saved values with no further call.
  again.useTestFile(file);
  EXPECT_EQ(again.getInt("P"), 42);
  EXPECT_EQ(again.getColor("NewColor"), kit::Color::rgb(1, 2, 3));
  EXPECT_EQ(again.getIntArray("Ints"), (std::vector<std::int64_t>{1, 0}));
  EXPECT_TRUE(again.getImage("Pic").sameAs(prefs.getImage("Img")));
  EXPECT_FALSE(again.contains("T"));  // defaults are not written to the user file
}

// The old content has to survive a save that cannot finish, so a user does not lose settings to a
// failed write.
TEST_F(KitPrefs, FailedSaveRaisesAndKeepsTheOldFile) {
  prefs.set("P", 1);
  prefs.save();
  std::string before = kit::readFile(file);
  // Takes the write permission off the folder and not off the file, so no entry can be created or
  // renamed in it.
  chmod((dir + "/sondrx").c_str(), 0500);
  prefs.set("P", 2);
  // Root writes anywhere: the save runs in a child that gives root up.
  EXPECT_EXIT(
      {
        sondrx::test::dropRoot();
        try {
          prefs.save();
          std::fputs("the save succeeded\n", stderr);
        } catch (const kit::Access&) {
          // _Exit ends the child at once, without running exit handlers or static destructors
          // inherited from the test program. Code 0 is reached only through the Access exception.
          std::_Exit(0);
        } catch (...) {
          std::fputs("the save raised another class than Access\n", stderr);
        }
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(0), "");
  // Needed before the fixture cleans up, since the file cannot be deleted from a folder without
  // write permission.
  chmod((dir + "/sondrx").c_str(), 0700);
  EXPECT_EQ(kit::readFile(file), before);
}

// The value of P is missing, so the text breaks off at a closing brace. The error has to name the
// file so that the user can find it.
TEST_F(KitPrefs, MalformedUserFileIsRefusedWithItsName) {
  std::ofstream(dir + "/bad.vr") << "{\"preferences\": {\"P\": }";
  try {
    prefs.loadUserFile(dir + "/bad.vr");
    FAIL();
  } catch (const kit::ResourceError& e) {
    EXPECT_NE(std::string(e.what()).find("bad.vr"), std::string::npos);
  }
}

TEST(KitPrefsPath, FollowsXdgConfigHome) {
  setenv("XDG_CONFIG_HOME", "/tmp/xdgtest", 1);
  EXPECT_EQ(kit::Prefs::userFilePath(), "/tmp/xdgtest/sondrx/preferences.vr");
  // The environment belongs to the whole process, so the variable is taken out again for later
  // tests.
  unsetenv("XDG_CONFIG_HOME");
}

// Catching the base class shows that each of these errors derives from kit::FileSystem and carries
// the errno and the path along with its class name.
TEST(KitFiles, ErrnoBecomesItsClass) {
  struct Case {
    int err;
    // Says whether the path was meant as a directory. ENOENT gives a different class for each.
    bool dir;
    std::string cls;
  } cases[] = {{ENOENT, false, "File Name"},
               {ENOENT, true, "Directory Name"},
               {EACCES, false, "Access"},
               {ENAMETOOLONG, false, "Maximimum Path Length"},
               {EMFILE, false, "Maximum Files Open"},
               {ELOOP, false, "Maximum Links"},
               {ENOSPC, false, "No Space"},
               {EINTR, false, "Interrupted System Call"},
               {EIO, false, "I/O Error"},
               {EROFS, false, "Read Only"},
               {EEXIST, false, "Already Exists"},
               {ENOTDIR, false, "Arg"},
               {EXDEV, false, "File System"}};
  for (const auto& c : cases) {
    try {
      kit::raiseFileError(c.err, "/p", c.dir);
    } catch (const kit::FileSystem& e) {
      EXPECT_EQ(e.className(), c.cls);
      EXPECT_EQ(e.errorNumber(), c.err);
      EXPECT_EQ(e.path(), "/p");
    }
  }
}

// Goes through the life of one file in order, each step relying on what the one before left in the
// folder.
TEST(KitFiles, OpenWriteAtomicAndRead) {
  std::string dir = tempDir();
  EXPECT_THROW(kit::File::open("", kit::File::Read), kit::ArgNull);
  EXPECT_THROW(kit::File::open(dir + "/missing", kit::File::Read), kit::FileName);
  // Only the last part of a path is created, so a missing parent is an error and not made on the
  // way.
  EXPECT_THROW(kit::createDirectory(dir + "/a/b"), kit::DirectoryName);
  kit::createDirectory(dir + "/a");
  EXPECT_THROW(kit::createDirectory(dir + "/a"), kit::AlreadyExists);
  kit::writeFileAtomic(dir + "/a/f", "one\r\ntwo\n");
  kit::File f = kit::File::open(dir + "/a/f", kit::File::Read);
  std::string line;
  // Both line endings are stripped, "\r\n" and "\n". After the last line the read answers false
  // and does not produce an empty line.
  ASSERT_TRUE(f.readLine(line));
  EXPECT_EQ(line, "one");
  ASSERT_TRUE(f.readLine(line));
  EXPECT_EQ(line, "two");
  EXPECT_FALSE(f.readLine(line));
  kit::writeFileAtomic(dir + "/a/f", "new");
  EXPECT_EQ(kit::readFile(dir + "/a/f"), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/a"), fs::directory_iterator()), 1);  // no temp left
  kit::removeFile(dir + "/a/f");
  EXPECT_THROW(kit::removeFile(dir + "/a/f"), kit::FileName);
  fs::remove_all(dir);
}

// Through symbolic links the file at the end of the chain is replaced and the links stay (a
// preferences file kept elsewhere and linked in); a dangling link gets its file; a loop is
// refused; what an interrupted write left is cleared; the mode stays.
TEST(KitFiles, AtomicWriteThroughLinks) {
  std::string dir = tempDir();
  kit::writeFileAtomic(dir + "/real", "old");
  // Mode 0640, which differs from the 0600 that temporary files commonly get, so a replaced file
  // would show it if the old mode were not carried over.
  fs::permissions(dir + "/real", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(dir + "/real", dir + "/mid");
  // The target "mid" has to be looked up in the folder of the link, not in the working directory
  // of the test. The chain is prefs, mid, real.
  fs::create_symlink("mid", dir + "/prefs");  // relative to its folder
  kit::writeFileAtomic(dir + "/prefs", "new");
  EXPECT_TRUE(fs::is_symlink(dir + "/prefs"));
  EXPECT_TRUE(fs::is_symlink(dir + "/mid"));
  EXPECT_EQ(kit::readFile(dir + "/real"), "new");
  EXPECT_EQ(fs::status(dir + "/real").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // The link points to a file that does not exist. The write has to create that file and leave the
  // link as it is.
  fs::create_symlink(dir + "/later", dir + "/dangling");
  kit::writeFileAtomic(dir + "/dangling", "made");
  EXPECT_TRUE(fs::is_symlink(dir + "/dangling"));
  EXPECT_EQ(kit::readFile(dir + "/later"), "made");

  // Two links that point to each other have no end to write to, so the write has to throw and not
  // follow them forever.
  fs::create_symlink(dir + "/loop2", dir + "/loop1");
  fs::create_symlink(dir + "/loop1", dir + "/loop2");
  EXPECT_ANY_THROW(kit::writeFileAtomic(dir + "/loop1", "x"));
  EXPECT_TRUE(fs::is_symlink(dir + "/loop1"));

  // A leftover has the name of the target, then ".sxtmp-" and a suffix. The next write to the same
  // target clears it.
  std::ofstream(dir + "/real.sxtmp-q1w2e3") << "half written";
  kit::writeFileAtomic(dir + "/real", "again");
  EXPECT_FALSE(fs::exists(dir + "/real.sxtmp-q1w2e3"));
  EXPECT_EQ(kit::readFile(dir + "/real"), "again");
  fs::remove_all(dir);
}

// The order of the calls matters, since the checks at the end look at the first and last entries
// of the whole recording.
TEST(KitRecordingPort, KeepsStateAndCurrentPoint) {
  kit::RecordingPort p;
  p.setColor(kit::colors::red);
  p.save();
  p.setColor(kit::colors::blue);
  p.setDash(kit::Dash{{10, 2}, 0});
  p.restore();
  // The colour set before save() is back, and the dash, set only after it, is solid again.
  EXPECT_EQ(p.color(), kit::colors::red);
  EXPECT_TRUE(p.dash().solid());
  p.restore();  // unbalanced: ignored
  double x, y;
  // Nothing has been drawn yet, so there is no current point, and x and y must not be read.
  EXPECT_FALSE(p.currentPoint(x, y));
  p.newPath();
  p.moveTo(10, 20);
  p.lineTo(15, 25);
  p.stroke();
  // stroke() keeps the current point, here the end of the line at (15, 25).
  ASSERT_TRUE(p.currentPoint(x, y));
  EXPECT_EQ(x, 15);
  EXPECT_EQ(y, 25);
  p.arc(0, 0, 5, 0, 90);
  ASSERT_TRUE(p.currentPoint(x, y));
  // An arc leaves the point at its end: radius 5 at 90 degrees is (0, 5). The cosine of 90 degrees
  // is not exactly zero in floating point, hence the tolerance.
  EXPECT_NEAR(x, 0, 1e-9);
  EXPECT_NEAR(y, 5, 1e-9);
  p.moveTo(1, 1);
  p.lineTo(2, 1);
  p.closePath();
  ASSERT_TRUE(p.currentPoint(x, y));
  // Closing the path brings the point back from (2, 1) to where the subpath began.
  EXPECT_EQ(x, 1);
  std::vector<kit::PointF> pts{{0, 0}, {1, 1}, {2, 0}};
  p.polyline(pts);
  EXPECT_EQ(p.calls().front(), "color #ff0000");
  // A polyline is recorded as its number of points, then the first and the last one. The middle
  // point (1, 1) does not appear.
  EXPECT_EQ(p.calls().back(), "polyline 3 0 0 2 0");
  EXPECT_NE(p.text().find("dash [10 2] 0\n"), std::string::npos);
  EXPECT_NE(p.text().find("arc 0 0 5 0 90\n"), std::string::npos);
  // One from stroke() and one from polyline(), which counts as a stroke of its own.
  EXPECT_EQ(p.strokes(), 2);
}

// consoleWrite puts out its text as it is, while consoleLine adds the newline. The file is read
// only after the log is closed, so buffered text has reached it.
TEST(KitConsole, LinesGoToTheLogFile) {
  std::string dir = tempDir();
  kit::setConsoleLogPath(dir + "/vdebug.log");
  kit::setConsoleToStderr(false);
  kit::consoleWrite("Command Container item not found \n");
  kit::consoleLine("second");
  kit::setConsoleLogPath("");  // closes it
  kit::setConsoleToStderr(true);
  EXPECT_EQ(kit::readFile(dir + "/vdebug.log"), "Command Container item not found \nsecond\n");
  fs::remove_all(dir);
}

// The core alone (this program links no GUI): images are pixels, fonts are
// descriptions with estimated metrics, and nothing is drawn or written as PNG.
TEST(KitCoreAlone, ImagesCopyOnWriteAndCompareTransparentPixelsAlike) {
  // An image with a mask starts out fully transparent, one without a mask opaque white.
  kit::Image a(3, 2, true);
  EXPECT_TRUE(a.hasMask());
  EXPECT_EQ(a.pixel(0, 0).a, 0);
  kit::Image b = a;
  b.setPixel(1, 1, kit::colors::red);
  EXPECT_EQ(b.pixel(1, 1), kit::colors::red);
  EXPECT_EQ(a.pixel(1, 1).a, 0);  // the copy changed alone
  EXPECT_FALSE(a.sameAs(b));
  kit::Image c = a;
  c.setPixel(2, 0, kit::Color::rgb(10, 20, 30, 0));  // transparent whatever its colour
  EXPECT_TRUE(a.sameAs(c));
  kit::Image opaque(2, 2, false);
  EXPECT_EQ(opaque.pixel(1, 1), kit::colors::white);
  opaque.fill(kit::Color::rgb(1, 2, 3, 40));  // no mask: alpha stays 255
  EXPECT_EQ(opaque.pixel(0, 1), kit::Color::rgb(1, 2, 3));
  kit::Image semi(1, 1, true);
  semi.setPixel(0, 0, kit::Color::rgb(200, 100, 50, 100));
  EXPECT_EQ(semi.pixel(0, 0), kit::Color::rgb(200, 100, 50, 100));  // kept exactly
  // Alpha 100 is partial and ends up as 0: after this call the pixel is fully transparent.
  semi.thresholdMask();
  EXPECT_EQ(semi.pixel(0, 0).a, 0);
}

// With no GUI linked, painting answers with a null image and does not run the callback, so callers
// have to expect a null result. Saving answers false and leaves no file behind, and loading gives
// a null image and does not throw.
TEST(KitCoreAlone, NothingIsDrawnOrWrittenWithoutTheGui) {
  bool called = false;
  EXPECT_TRUE(kit::paintImage(kit::Size{4, 4}, true, [&](kit::Port&) { called = true; }).isNull());
  EXPECT_FALSE(called);
  kit::Image img(2, 2, false);
  std::string path = testing::TempDir() + "/core_alone-" + std::to_string(::getpid()) + ".png";
  EXPECT_FALSE(img.savePng(path));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(kit::Image::loadPng(path).isNull());
}

// The metrics are estimates, so the checks compare them with each other and expect no particular
// number of pixels.
TEST(KitCoreAlone, FontsAreDescriptionsWithEstimatedMetrics) {
  kit::Font f("serif", 12, true);
  EXPECT_EQ(f.family(), "serif");
  EXPECT_TRUE(f.bold());
  EXPECT_EQ(f.withSize(10).size(), 10);
  EXPECT_EQ(kit::Font().size(), kit::Font::application().size());
  EXPECT_GT(f.textWidth("abcd"), f.textWidth("ab"));
  EXPECT_GT(f.lineHeight(), f.ascent());
  kit::Size two = f.textSize("ab\nabcd");
  EXPECT_GT(two.height, f.textSize("ab").height);
  // The width of a text with several lines is that of its widest line, here "abcd".
  EXPECT_EQ(two.width, f.textSize("abcd").width);
  EXPECT_EQ(f, kit::Font("serif", 12, true));
  // Bold is part of what makes two fonts equal, not only family and size.
  EXPECT_FALSE(f == kit::Font("serif", 12));
}

}  // namespace
