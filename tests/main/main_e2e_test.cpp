// The sondrx executable on scripts: the demo prints its results, and a script that closes
// a design while it holds signals and computed results ends cleanly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/process.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status = -1;
  std::string out;
};

// Runs sondrx in a scratch folder that sees the checkout's examples/ as its own (scripts name
// the demo design relative to the checkout root), so its QIL.log stays out of the checkout.
// Standard error joins the output.
Outcome runSondrx(const std::string& script) {
  const fs::path work = fs::temp_directory_path() / ("sondrx-e2e-" + std::to_string(::getpid()));
  fs::create_directories(work);
  std::error_code ec;
  fs::create_directory_symlink(fs::path(SONDRX_SOURCE_DIR) / "examples", work / "examples", ec);
  sondrx::test::ProcessRun run;
  run.args = {std::string(SONDRX_BIN_DIR) + "/sondrx", "-b", script};
  run.dir = work.string();
  run.out = "out.txt";
  run.err = "";  // joins the output
  Outcome r;
  r.status = sondrx::test::runProcess(run);
  std::ifstream in(work / "out.txt", std::ios::binary);
  r.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  fs::remove_all(work, ec);  // the link goes, never what it points at
  return r;
}

TEST(MainE2e, DemoPrintsItsResults) {
  Outcome r = runSondrx("examples/demo.qil");
  EXPECT_EQ(r.status, 0) << r.out;
  const char* expected[] = {
      "Design D0 is current\n",
      "node(D0,\"A0\",\"v(out\")\n",
      "v(out has 3 sweeps of 201 points\n",
      "v(out at 1us,  rval=1k: 0.6321 V\n",
      "v(out at 2us,  rval=2k: 0.6321 V\n",
      "v(out at 4us,  rval=4k: 0.6321 V\n",
      "2*v(out at 2us, rval=2k: 1.2642 V\n",
      "v(in-v(out at 2us, rval=2k: 0.3679 V\n",
      "trise, rval=1k: 2.197e-06 s\n",
      "trise, rval=4k: 8.789e-06 s\n",
      "gain at 10 Hz:  40.00 dB\n",
      "gain at 1 kHz:  36.99 dB\n",
      "gain at 1 MHz:  -20.00 dB\n",
      "|gain| at 1 kHz: 70.711\n",
      "i(d1 at 1 V: 0.001 A\n",
      "node(D0,\"A0\",\"v(out\",\"S1\")",
      "after designClose: (node(nil) node(nil))\n",
  };
  size_t at = 0;
  for (const char* e : expected) {
    size_t found = r.out.find(e, at);
    EXPECT_NE(found, std::string::npos) << "missing in order: " << e << "\n--- output:\n" << r.out;
    if (found != std::string::npos) at = found;
  }
  // The derivative and the integral come close to the analytic current and charge.
  EXPECT_NE(r.out.find("C dv(out/dt at 5us, rval=1k: 6.7"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("charge after 20us, rval=1k: 9."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
}

TEST(MainE2e, ClosingADesignUnderHeldSignalsAndResults) {
  const fs::path script = fs::temp_directory_path() / ("sondrx-close-" + std::to_string(::getpid()) + ".qil");
  std::ofstream(script) << "designOpen(\"examples/demo/amp.sp\");\n"
                           "designOpen(\"examples/demo/amp.tr0\");\n"
                           "v = node(D0, \"A0\", \"v(out\");\n"
                           "s = node(D0, \"A0\", \"v(out\", \"S2\");\n"
                           "x = node(D0, \"A0\", \"v(out\", \"ALL\", \"v(in\");\n"
                           "w = v * 2; d = derivative(v); g = node(D0, \"A1\", \"vm(out\");\n"
                           "kept = list(v, s, x, w, d, g);\n"
                           "designClose(0);\n"
                           "gc();\n"
                           "println(kept);\n"
                           "println(gdmNodeValue(w, 0));\n"
                           "println(w * 2);\n"
                           "println(node(D0, \"A0\", \"v(out\"));\n"
                           "kept = nil; v = nil; s = nil; x = nil; w = nil; d = nil; g = nil;\n"
                           "gc();\n"
                           "designOpen(\"examples/demo/amp\");\n"
                           "println(node(D0, \"A0\", \"v(out\"));\n";
  Outcome r = runSondrx(script.string());
  fs::remove(script);
  // The calls on gone signals are refused, each said on standard error, so the run fails.
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("the signal is gone"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(node(nil) node(nil) node(nil) node(nil) node(nil) node(nil))"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("node(D0,\"A0\",\"v(out\")\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("AddressSanitizer"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("runtime error"), std::string::npos) << r.out;
}

// A run cut short loads what it holds, and the script's output says so.
TEST(MainE2e, CutFileIsReportedOnStandardError) {
  const fs::path dir = fs::temp_directory_path() / ("sondrx-cut-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ifstream in(fs::path(SONDRX_SOURCE_DIR) / "examples/demo/amp.tr0", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 1000u);
  std::ofstream(dir / "amp.tr0", std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 3);
  std::ofstream(dir / "cut.qil") << "designOpen(\"" + (dir / "amp.tr0").string() +
                                        "\");\n"
                                        "println(gdmNodeValue(node(D0, \"A0\", \"v(out\"), 0));\n";
  Outcome r = runSondrx((dir / "cut.qil").string());
  std::error_code ec;
  fs::remove_all(dir, ec);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("sondrx: Warning: " + (dir / "amp.tr0").string()), std::string::npos) << r.out;
}

}  // namespace

namespace {

// sondrx with arguments in a scratch folder holding a copy of the demo design.
struct Sandbox {
  fs::path dir = fs::temp_directory_path() / ("sondrx-run-" + std::to_string(::getpid()));
  Sandbox() {
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(fs::path(SONDRX_SOURCE_DIR) / "examples/demo", dir / "demo", fs::copy_options::recursive);
  }
  ~Sandbox() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void write(const std::string& name, const std::string& text) const { std::ofstream(dir / name) << text; }
  Outcome operator()(std::vector<std::string> args) const {
    sondrx::test::ProcessRun run;
    args.insert(args.begin(), std::string(SONDRX_BIN_DIR) + "/sondrx");
    run.args = std::move(args);
    run.dir = dir.string();
    run.out = "out.txt";
    run.err = "";
    Outcome r;
    r.status = sondrx::test::runProcess(run);
    std::ifstream in(dir / "out.txt", std::ios::binary);
    r.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return r;
  }
};

TEST(MainBackground, RefusedCallsAreShownAndFailTheRun) {
  Sandbox run;
  run.write("bad.qil",
            "startScript(\"/nonexistent/dir/x.qil\");\n"
            "cprintf(\"%q\\n\", 1);\n"
            "node(D9, \"A0\", \"zz\");\n"
            "t = 3;\n"
            "println(\"went on\");\n");
  Outcome r = run({"-b", "bad.qil"});
  EXPECT_EQ(r.status, 1) << r.out;
  for (const char* e :
       {"sondrx: bad.qil: Could not open script file /nonexistent/dir/x.qil", "sondrx: bad.qil: Error: cprintf",
        "sondrx: bad.qil: Error: symbol D9 unbound", "Global symbol t is write protected", "\"went on\""})
    EXPECT_NE(r.out.find(e), std::string::npos) << e << "\n--- output:\n" << r.out;
}

TEST(MainBackground, ParseErrorIsReportedInTheLoadedFile) {
  Sandbox run;
  run.write("outer.qil", "println(\"outer\");\nload(\"inner.qil\");\n");
  run.write("inner.qil", "println(\"in1\");\n\nx = ;\n");
  Outcome r = run({"-b", "outer.qil"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("sondrx: inner.qil: QIL: Parsing error in line 3"), std::string::npos) << r.out;
}

TEST(MainBackground, DesignOrPlanThatDoesNotOpenEndsWithStatusOne) {
  Sandbox run;
  run.write("ok.qil", "println(\"ran\");\n");
  Outcome r = run({"nosuch.sp", "-b", "ok.qil"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Cannot open design nosuch.sp."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ran"), std::string::npos) << r.out;
  r = run({"demo/amp.sp", "-c", "nosuch", "-b", "ok.qil"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Cannot open plan nosuch."), std::string::npos) << r.out;
  // A plan whose statements fail is a failure too, not a plan that opened.
  {
    std::ifstream in(run.dir / "demo/amp.SAV/overview.cfg");
    std::string plan((std::istreambuf_iterator<char>(in)), {});
    run.write("demo/amp.SAV/broken.cfg", plan + "nosuchfunction(3);\n");
  }
  r = run({"demo/amp.sp", "-c", "broken", "-b", "ok.qil"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("nosuchfunction"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Plan broken did not open cleanly."), std::string::npos) << r.out;
  r = run({"demo/amp.sp", "-c", "overview", "-b", "ok.qil"});
  EXPECT_EQ(r.status, 0) << r.out;
  // Standard error carries only what the run says: no notes of the windowing system (a
  // sanitizer build adds its summary of suppressed reports at exit).
  const std::string said =
      r.out.substr(0, r.out.find("-----------------------------------------------------\nSuppressions used:"));
  EXPECT_EQ(said, "\"ran\"\n");
}

TEST(MainBackground, ShippedPlanShowsThreePanesAndPrints) {
  Sandbox run;
  run.write("p.qil",
            "postPrintFile(\"out.ps\");\n"
            "planSave(\"copy\");\n"
            "cprintf(\"next pane %d\\n\", pnlAddPane());\n");
  Outcome r = run({"demo/amp.sp", "-c", "overview", "-b", "p.qil"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("next pane 4"), std::string::npos) << r.out;
  std::ifstream ps(run.dir / "out.ps");
  std::string head;
  std::getline(ps, head);
  EXPECT_EQ(head, "%!PS-Adobe-3.0");
  std::ifstream a(run.dir / "demo/amp.SAV/overview.cfg"), b(run.dir / "demo/amp.SAV/copy.cfg");
  const std::string ta((std::istreambuf_iterator<char>(a)), {}), tb((std::istreambuf_iterator<char>(b)), {});
  EXPECT_EQ(ta, tb);
}

// The window on the offscreen platform: start-up opens the design and the plan (behind the
// splash, or straight away with -nosplash On), then the -e script runs inside the loop and
// quits; shut-down then ends the process with status 0.
class MainForeground : public ::testing::TestWithParam<bool> {};

TEST_P(MainForeground, StartsInOrderRunsTheScriptAndQuits) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Sandbox run;
  run.write("e.qil",
            "cprintf(\"next pane %d\\n\", pnlAddPane());\n"
            "cprintf(\"design %d\\n\", designGetCurrent());\n"
            "quit();\n");
  std::vector<std::string> args = {"demo/amp.sp", "-c", "overview", "-e", "e.qil"};
  if (!GetParam()) args.insert(args.end(), {"-nosplash", "On"});
  Outcome r = run(args);
  EXPECT_EQ(r.status, 0) << r.out;
  // The plan's three panes were there before the script ran.
  EXPECT_NE(r.out.find("next pane 4"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("design 0"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Splash, MainForeground, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Shown" : "Off"; });

TEST(MainBackground, ScriptLogThatCannotBeOpenedIsAWarning) {
  Sandbox run;
  fs::create_directory(run.dir / "QIL.log");
  run.write("ok.qil", "println(\"ran\");\n");
  Outcome r = run({"-b", "ok.qil"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("sondrx: cannot open QIL.log for writing"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"ran\""), std::string::npos) << r.out;
}

TEST(MainCommandLine, UsageAndHelp) {
  Sandbox run;
  Outcome r = run({"-c"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("usage: sondrx [design [-c config]] [-b script|-e script]"), std::string::npos) << r.out;
  r = run({"-b", "a", "-e", "b"});
  EXPECT_EQ(r.status, 1);
  r = run({"-h"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Sondrx command line arguments:"), std::string::npos) << r.out;
}

}  // namespace
