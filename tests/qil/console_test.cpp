// Runs the built sondrx-qil executable on scripts in a temporary folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct RunResult {
  int status;
  std::string out, err, log;
};

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::path(::testing::TempDir()) / ("console-" + std::to_string(::getpid()) + "-" +
                                          std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }

  // Runs sondrx-qil in the test's folder with the given arguments and standard input file.
  RunResult run(const std::vector<std::string>& args, const std::string& stdinFile = "/dev/null") {
    std::vector<std::string> argv{std::string(SONDRX_BIN_DIR) + "/sondrx-qil"};
    argv.insert(argv.end(), args.begin(), args.end());
    const int status = sondrx::test::runProcess({argv, dir_.string(), stdinFile, "out.txt", "err.txt"});
    return {status, slurp(dir_ / "out.txt"), slurp(dir_ / "err.txt"), slurp(dir_ / "QIL.log")};
  }

  fs::path dir_;
};

TEST_F(Console, RunsScriptsInOrderAndLogsThem) {
  write("a.qil",
        "x = 6 * 7;\n"
        "println(\"x is \", x);\n"
        "twice(n) { n + n; }\n");
  write("b.qil", "println(twice(x));\n");
  const RunResult r = run({"a.qil", "b.qil"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\"x is \"42\n84\n");
  EXPECT_EQ(r.err, "");
  // The log holds what each outermost evaluation ran.
  EXPECT_NE(r.log.find("setq x"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("twice x"), std::string::npos) << r.log;
}

TEST_F(Console, ReadsStandardInputWithoutArguments) {
  write("in.qil", "y = 1 + 2;\nprintln(y);\n");
  const RunResult r = run({}, "in.qil");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "3\n");
  EXPECT_NE(r.log.find("setq y"), std::string::npos) << r.log;
}

// Names are passed as they are: no shell sees them.
TEST_F(Console, NamesWithShellCharactersRunAsGiven) {
  const std::string name = "it's $HOME; `x` \"y\".qil";
  write(name, "println(5);\n");
  const RunResult r = run({name});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "5\n");
}

TEST_F(Console, FailuresAreReportedWithStatusOne) {
  write("bad.qil", "println(1);\nx = ;\n");
  write("good.qil", "println(2);\n");
  RunResult r = run({"bad.qil", "good.qil"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bad.qil"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("line 2"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "2\n");  // nothing of the bad script ran; the next one did

  r = run({"missing.qil"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot open missing.qil"), std::string::npos) << r.err;
}

// A "QIL.log" planted as a symbolic link is not followed: the file it names stays as it was,
// the run goes on without a log and says so.
TEST_F(Console, LogThatIsASymbolicLinkIsNotFollowed) {
  write("victim", "precious");
  fs::create_symlink(dir_ / "victim", dir_ / "QIL.log");
  write("a.qil", "println(1 + 1);\n");
  const RunResult r = run({"a.qil"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2\n");
  EXPECT_NE(r.err.find("QIL.log is a symbolic link"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(dir_ / "victim"), "precious");
  EXPECT_TRUE(fs::is_symlink(dir_ / "QIL.log"));
}

}  // namespace
