// Runs the built sondrx-qil executable on scripts in a temporary folder.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p)
{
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
    void SetUp() override
    {
        dir_ = fs::path(::testing::TempDir()) /
               ("console-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }

    // args are passed to the shell as they stand (the tests' own fixed words).
    RunResult run(const std::string& args, const std::string& stdinFile = "/dev/null")
    {
        const std::string bin = std::string(SONDRX_BIN_DIR) + "/sondrx-qil";
        const std::string cmd = "cd '" + dir_.string() + "' && '" + bin + "' " + args + " <" + stdinFile +
                                " >out.txt 2>err.txt";
        const int rc = std::system(cmd.c_str());
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(dir_ / "out.txt"), slurp(dir_ / "err.txt"),
                slurp(dir_ / "QIL.log")};
    }

    fs::path dir_;
};

TEST_F(Console, RunsScriptsInOrderAndLogsThem)
{
    write("a.qil",
          "x = 6 * 7;\n"
          "println(\"x is \", x);\n"
          "twice(n) { n + n; }\n");
    write("b.qil", "println(twice(x));\n");
    const RunResult r = run("a.qil b.qil");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(10, ' ') + "\"x is \"42\n84\n");  // the scripts' blanks are echoed
    EXPECT_EQ(r.err, "");
    // The log holds what each outermost evaluation ran.
    EXPECT_NE(r.log.find("setq x"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("twice x"), std::string::npos) << r.log;
}

TEST_F(Console, ReadsStandardInputWithoutArguments)
{
    write("in.qil", "y = 1 + 2;\nprintln(y);\n");
    const RunResult r = run("", "in.qil");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "    3\n");
    EXPECT_NE(r.log.find("setq y"), std::string::npos) << r.log;
}

TEST_F(Console, FailuresAreReportedWithStatusOne)
{
    write("bad.qil", "println(1);\nx = ;\n");
    write("good.qil", "println(2);\n");
    RunResult r = run("bad.qil good.qil");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.qil"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line 2"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "  2\n");  // nothing of the bad script ran (its blanks were echoed); the next one did

    r = run("missing.qil");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot open missing.qil"), std::string::npos) << r.err;
}

}  // namespace
