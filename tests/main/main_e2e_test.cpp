// The sondrx executable on scripts: the demo prints its results, a script that closes a design
// while it holds signals and computed results ends cleanly, and a background run starts its
// windows only when a call needs them.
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
  Outcome operator()(std::vector<std::string> args) const { return run(std::move(args), {}); }
  // The run, and the dynamic loader's record of every file it mapped (LD_DEBUG=files): the Qt
  // platform plugin is mapped when the kit starts, and only then.
  Outcome traced(std::vector<std::string> args, std::string& mapped) const {
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().starts_with("ld.")) fs::remove(e.path());
    Outcome r = run(std::move(args), {"env", "LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + (dir / "ld").string()});
    mapped.clear();
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().starts_with("ld.")) {
        std::ifstream in(e.path(), std::ios::binary);
        mapped.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
    return r;
  }

 private:
  Outcome run(std::vector<std::string> args, std::vector<std::string> prefix) const {
    sondrx::test::ProcessRun run;
    args.insert(args.begin(), std::string(SONDRX_BIN_DIR) + "/sondrx");
    args.insert(args.begin(), prefix.begin(), prefix.end());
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

// A background run starts the kit and its windows only when a call needs them: a script that
// reads and computes values never maps the windowing system's platform plugin.
constexpr const char* kPlatformPlugin = "libqoffscreen.so";

TEST(MainBackground, ScriptThatOnlyReadsValuesNeverStartsTheWindows) {
  Sandbox run;
  run.write("values.qil",
            "designOpen(\"demo/amp.sp\");\n"
            "v = node(D0, \"A0\", \"v(out\");\n"
            "w = v * 2;\n"
            "updateAll();\n"
            "cprintf(\"value %g\\n\", gdmNodeValue(v, 10));\n"
            "cprintf(\"twice %g\\n\", gdmNodeValue(w, 10));\n"
            "designClose(0);\n"
            "quit();\n");
  std::string mapped;
  Outcome r = run.traced({"-b", "values.qil"}, mapped);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("value 0.63212\ntwice 1.26424\n"), std::string::npos) << r.out;
  ASSERT_NE(mapped.find("libQt6Core"), std::string::npos) << "no loader record";
  EXPECT_EQ(mapped.find(kPlatformPlugin), std::string::npos);
  // Errors of such a run still reach standard error and fail it.
  run.write("bad.qil", "designOpen(\"nosuch.sp\");\nprintln(\"went on\");\n");
  r = run.traced({"-b", "bad.qil"}, mapped);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("sondrx: bad.qil: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"went on\""), std::string::npos) << r.out;
  EXPECT_EQ(mapped.find(kPlatformPlugin), std::string::npos);
}

// Values first, then a pane, a print and a plan: the windows start in the middle of the script,
// after the design opened, and the pane, the print and the plan are what they always were.
TEST(MainBackground, ScriptThatReadsValuesThenAddsAPaneAndPrints) {
  Sandbox run;
  run.write("late.qil",
            "designOpen(\"demo/amp.sp\");\n"
            "v = node(D0, \"A0\", \"v(out\");\n"
            "cprintf(\"value %g\\n\", gdmNodeValue(v, 10));\n"
            "p = pnlAddPane();\n"
            "cprintf(\"pane %d\\n\", p);\n"
            "pnlAddCurve(p, v, node(D0, \"A0\", \"TIME\"), 0);\n"
            "pnlSetTitle(p, \"late pane\");\n"
            "postPrintFile(\"late.ps\");\n"
            "planSave(\"late\");\n");
  std::string mapped;
  Outcome r = run.traced({"-b", "late.qil"}, mapped);
  EXPECT_EQ(r.status, 0) << r.out;
  // The post window opens with its first pane, as on screen: the script's pane is the second.
  EXPECT_EQ(r.out.find("pane 2"), r.out.find("value 0.63212\n") + 14) << r.out;
  EXPECT_NE(mapped.find(kPlatformPlugin), std::string::npos);
  std::ifstream ps(run.dir / "late.ps");
  const std::string print((std::istreambuf_iterator<char>(ps)), {});
  EXPECT_TRUE(print.starts_with("%!PS-Adobe-3.0")) << print.substr(0, 100);
  EXPECT_NE(print.find("late pane"), std::string::npos);
  std::ifstream in(run.dir / "demo/amp.SAV/late.cfg");
  const std::string plan((std::istreambuf_iterator<char>(in)), {});
  EXPECT_TRUE(plan.starts_with("designFind(D0, \"\");\npnlAddPane();\npnlAddPane();\n")) << plan;
  EXPECT_NE(plan.find("pnlAddCurve(base+2, node(D0,\"A0\",\"v(out\"), node(D0,\"A0\",\"TIME\"), 0);"),
            std::string::npos)
      << plan;
  EXPECT_NE(plan.find("pnlSetTitle(base+2, \"late pane\");"), std::string::npos) << plan;
}

// A plan on the command line opens its panes in a background run: the windows start for it,
// after the design, before the script.
TEST(MainBackground, PlanOfTheCommandLineStartsTheWindowsForItsPanes) {
  Sandbox run;
  run.write("count.qil",
            "cprintf(\"next pane %d\\n\", pnlAddPane());\n"
            "pnlWindowPng(\"panes.png\");\n");
  std::string mapped;
  Outcome r = run.traced({"demo/amp.sp", "-c", "overview", "-b", "count.qil"}, mapped);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("next pane 4"), std::string::npos) << r.out;
  EXPECT_NE(mapped.find(kPlatformPlugin), std::string::npos);
  EXPECT_GT(fs::file_size(run.dir / "panes.png"), 1000u);
  // The design alone starts nothing.
  run.write("none.qil", "println(designGetCurrent());\n");
  r = run.traced({"demo/amp.sp", "-b", "none.qil"}, mapped);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("0"), std::string::npos) << r.out;
  EXPECT_EQ(mapped.find(kPlatformPlugin), std::string::npos);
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
