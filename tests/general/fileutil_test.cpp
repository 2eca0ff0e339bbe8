/*
 * Checks that a failure to open a file becomes a readable message in the error queue and not an
 * exception for the caller. A table of errno values tests the wording through fileOpenMessage
 * alone, and the fixture's tests run fileOpenChecked on real files in a temporary folder. The
 * queue is shared state: it is emptied around each fixture test, and a test must take each message
 * out before it causes the next failure.
 */
#include "general/fileutil.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "error/error.h"
#include "support/privileges.h"

namespace {

// The message for each errno class the kit raises, with the path text shown.
struct ErrnoCase {
  int err;
  const char* message;  // "" when the failure is not handled here
};

class GeneralFileOpenErrno : public ::testing::TestWithParam<ErrnoCase> {};

// The errno is turned into the kit's exception first, so the test covers both steps: which class
// is raised, and which text that class gets. Returning from the handler means the failure at the
// end is reached only when nothing was raised.
TEST_P(GeneralFileOpenErrno, MessageNamesCauseAndPath) {
  const ErrnoCase& c = GetParam();
  try {
    kit::raiseFileError(c.err, "/d/f");
  } catch (const kit::Exception& e) {
    auto m = fileOpenMessage(e, "/d/f");
    ASSERT_TRUE(m) << e.className();
    EXPECT_EQ(*m, c.message) << e.className();
    return;
  }
  ADD_FAILURE() << "raiseFileError did not raise";
}

// The errno's symbolic name, such as ENOENT, becomes the test's suffix. These suffixes must be
// unique, so an errno can be listed only once, though several may share a message.
INSTANTIATE_TEST_SUITE_P(
    Classes, GeneralFileOpenErrno,
    ::testing::Values(
        ErrnoCase{ENOENT, "The file or directory, /d/f, does not exist"},
        ErrnoCase{EACCES, "Permission denied to access /d/f"}, ErrnoCase{EPERM, "Permission denied to access /d/f"},
        ErrnoCase{ENAMETOOLONG, "The file name or directory, /d/f, has too many characters"},
        ErrnoCase{EMFILE, "There are too many files open"}, ErrnoCase{ENFILE, "There are too many files open"},
        ErrnoCase{ELOOP, "Too many links to the file, /d/f"},
        ErrnoCase{ENOSPC, "Out of disk space, cannot open the file /d/f"},
        ErrnoCase{EINTR, "System call interrupted, try again"}, ErrnoCase{EIO, "System Error: I/O error occurred"},
        // Every other file-system class is reported, never let through.
        ErrnoCase{ENOTDIR, "System Error: Invalid file name, /d/f"},
        ErrnoCase{EISDIR, "System Error: Invalid file name, /d/f"},
        ErrnoCase{EROFS, "System Error: Invalid file name, /d/f"},
        ErrnoCase{EEXIST, "System Error: Invalid file name, /d/f"},
        ErrnoCase{ENXIO, "System Error: Invalid file name, /d/f"}),
    [](const ::testing::TestParamInfo<ErrnoCase>& i) { return std::string(strerrorname_np(i.param.err)); });

class GeneralFileOpen : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    errSetBackgroundMode(false);
    errDiscardMessages();
    dir = std::filesystem::temp_directory_path() / ("sondrx-fileutil-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    errDiscardMessages();
  }
  // Takes the message out of the queue and gives "" when there was none. The queue must be empty
  // afterwards, so a failure that is reported twice does not pass.
  std::string onlyMessage() {
    auto m = errPopMessage();
    if (!m) return "";
    EXPECT_EQ(m->severity, ErrSeverity::Refusal);
    EXPECT_EQ(errQueuedCount(), 0u);
    return m->text;
  }
};

TEST_F(GeneralFileOpen, OpensAnExistingFile) {
  std::string p = (dir / "a.txt").string();
  std::FILE* f = std::fopen(p.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("line\n", f);
  std::fclose(f);
  auto file = fileOpenChecked(p, kit::File::Read);
  ASSERT_TRUE(file);
  std::string line;
  EXPECT_TRUE(file->readLine(line));
  EXPECT_EQ(line, "line");
  // A successful open must leave nothing in the queue.
  EXPECT_EQ(onlyMessage(), "");
}

TEST_F(GeneralFileOpen, FailuresAreQueuedNotRaised) {
  std::string missing = (dir / "missing.txt").string();
  EXPECT_FALSE(fileOpenChecked(missing, kit::File::Read));
  EXPECT_EQ(onlyMessage(), "The file or directory, " + missing + ", does not exist");

  // The optional description goes in parentheses right after the path, inside the sentence.
  EXPECT_FALSE(fileOpenChecked(missing, kit::File::Read, "simulator versions"));
  EXPECT_EQ(onlyMessage(), "The file or directory, " + missing + " (simulator versions), does not exist");

  EXPECT_FALSE(fileOpenChecked("", kit::File::Read));
  EXPECT_EQ(onlyMessage(), "No file name specified");

  // A directory opened for writing, and a path through a plain file.
  EXPECT_FALSE(fileOpenChecked(dir.string(), kit::File::Write));
  EXPECT_EQ(onlyMessage(), "System Error: Invalid file name, " + dir.string());
  // A plain file stands where a folder is needed, so the open fails with ENOTDIR. It gets the same
  // wording as the folder opened for writing, which fails with EISDIR.
  std::string plain = (dir / "plain").string();
  std::fclose(std::fopen(plain.c_str(), "w"));
  EXPECT_FALSE(fileOpenChecked(plain + "/x", kit::File::Read));
  EXPECT_EQ(onlyMessage(), "System Error: Invalid file name, " + plain + "/x");

  // A name of 300 characters is over the 255 bytes that common Linux file systems allow for one
  // path component. The message repeats the whole path, so the expected text is cut at the same
  // limit as the queued one.
  std::string longName = (dir / std::string(300, 'n')).string();
  EXPECT_FALSE(fileOpenChecked(longName, kit::File::Read));
  // A notice keeps the first kErrMessageLimit bytes.
  std::string full = "The file name or directory, " + longName + ", has too many characters";
  EXPECT_EQ(onlyMessage(), full.substr(0, kErrMessageLimit));
}

TEST_F(GeneralFileOpen, PermissionDenied) {
  std::string p = (dir / "secret").string();
  std::fclose(std::fopen(p.c_str(), "w"));
  // With no permission bits set, even the owner is refused, but root is not. The child gives its
  // verdict through the exit code and prints what it saw when the check fails.
  std::filesystem::permissions(p, std::filesystem::perms::none);
  // Root opens anything: the open runs in a child that gives root up.
  EXPECT_EXIT(
      {
        sondrx::test::dropRoot();
        const bool opened = fileOpenChecked(p, kit::File::Read).has_value();
        const std::string m = onlyMessage();
        const bool ok = !opened && m == "Permission denied to access " + p;
        if (!ok) std::fprintf(stderr, "opened: %d, message: \"%s\"\n", opened, m.c_str());
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Exceptions that do not come from the file system give an empty result, so the caller can tell
// them from failures that have a message.
TEST(GeneralFileOpenOther, OtherExceptionsPassThrough) {
  EXPECT_FALSE(fileOpenMessage(kit::State("not a file failure"), "p"));
  EXPECT_FALSE(fileOpenMessage(kit::Arg("bad argument"), "p"));
}

}  // namespace
