// The sondrx executable on scripts: the demo prints its results, and a script that closes
// a design while it holds signals and computed results ends cleanly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
  EXPECT_EQ(r.status, 0) << r.out;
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
