// Size and speed of printed pages and saved plans.
//
// A page with a 10^7-point curve through the PostScript job (merged per column) beside the
// same curve written segment by segment; Ghostscript's 300 dpi render of the merged page
// beside its render of an empty page (its own start-up); a plan of 50 panes with 8 curves
// each through the plan file writer beside the same text written with fprintf.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gdm/dataset.h"
#include "gdm/fakewave.h"
#include "gdm/planwriter.h"
#include "kit/kit.h"
#include "kit/print.h"
#include "kit/testing.h"
#include "panel/panelist.h"
#include "panel/planout.h"
#include "panel/ticks.h"
#include "qil/qil.h"

namespace fs = std::filesystem;

namespace {

// The Ghostscript benchmark picks up the merged page by its path, so both must resolve to the same
// directory within a run.
std::string benchDir() {
  const char* d = std::getenv("SONDRX_BENCH_DIR");
  return d ? d : fs::temp_directory_path().string();
}

// A noisy damped sine across a landscape plot area: ten thousand points per column of 600 dpi.
const std::vector<kit::PointF>& curve() {
  // Filled on the first call and kept. The page benchmarks call curve() once before their loops so
  // that generating the points is not timed.
  static std::vector<kit::PointF> pts;
  if (pts.empty()) {
    const std::size_t n = 10'000'000;
    pts.resize(n);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < n; ++i) {
      seed = seed * 1664525u + 1013904223u;
      // Dividing by n - 1 makes t reach exactly 1 at the last point, so x runs from 72 to 684, the
      // left and right edges of the rectangle in frame().
      double t = static_cast<double>(i) / static_cast<double>(n - 1);
      // Sixteen bits of the seed give -0.5 to 0.5, which is 5 units up or down in y after scaling.
      double noise = ((seed >> 8) & 0xffff) / 65535.0 - 0.5;
      pts[i] = {72 + 612 * t, 300 + 200 * std::sin(t * 60) * std::exp(-2 * t) + 10 * noise};
    }
  }
  return pts;
}

// Shared by the curve pages and the empty page, so their render times differ by the curve alone.
void frame(kit::PrintJob& job) {
  job.setLineWidth(1);
  job.strokeRect(72, 35, 612, 540);
  job.setFont(kit::Font("DejaVu Sans", 9));
  job.drawText(80, 560, "v(out) 10^7 points");
}

// Writes one complete job, from opening the file to endJob, so each timed pass covers the whole
// output. The two variants differ only in how the points reach the job.
void page(const std::string& path, bool everySegment) {
  auto job = kit::openPostScript(path, false);
  job->setLandscape(true);
  job->beginJob();
  job->beginPage();
  frame(*job);
  const auto& pts = curve();
  if (everySegment) {
    // One path with a single stroke at the end: 10^7 points make one moveTo and 9,999,999 lineTo
    // calls.
    job->newPath();
    job->moveTo(pts[0].x, pts[0].y);
    for (std::size_t i = 1; i < pts.size(); ++i) job->lineTo(pts[i].x, pts[i].y);
    job->stroke();
  } else {
    job->polyline(pts);
  }
  job->endPage();
  job->endJob();
}

void BM_PostScriptPage10M_Merged(benchmark::State& state) {
  kit::test::app();
  curve();
  std::string path = benchDir() + "/page_merged.ps";
  for (auto _ : state) page(path, false);
  // Read after the loop, so it is the size of the last page written. The file stays on disk for
  // the Ghostscript benchmark.
  state.counters["file_KB"] = static_cast<double>(fs::file_size(path)) / 1024.0;
  // The limit is a counter shown beside the result; nothing compares the two.
  state.counters["limit_KB"] = 1024;
}

void BM_PostScriptPage10M_EverySegment(benchmark::State& state) {
  kit::test::app();
  curve();
  std::string path = benchDir() + "/page_naive.ps";
  for (auto _ : state) page(path, true);
  state.counters["file_KB"] = static_cast<double>(fs::file_size(path)) / 1024.0;
  fs::remove(path);
}

// Runs the renderer through the shell and returns wall-clock seconds, process start included, or
// -1 when the command does not end with status 0. The render goes to /dev/null, so no image file
// is written.
double gsSeconds(const std::string& file) {
  // The single quotes keep a path with spaces together as one argument.
  std::string cmd = "gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=ppmraw -r300 -sOutputFile=/dev/null '" + file + "'";
  auto t0 = std::chrono::steady_clock::now();
  int rc = std::system(cmd.c_str());
  auto t1 = std::chrono::steady_clock::now();
  if (rc != 0) return -1;
  return std::chrono::duration<double>(t1 - t0).count();
}

void BM_Ghostscript300dpi_MergedPage(benchmark::State& state) {
  kit::test::app();
  std::string path = benchDir() + "/page_merged.ps";
  // Normally the merged benchmark has already left this file; when a filter skipped it, the page
  // is made here. With manual timing that work stays out of the figure.
  if (!fs::exists(path)) page(path, false);
  for (auto _ : state) state.SetIterationTime(gsSeconds(path));
}

void BM_Ghostscript300dpi_EmptyPage(benchmark::State& state) {
  kit::test::app();
  std::string path = benchDir() + "/page_empty.ps";
  // Written once before the loop: only the render is repeated and timed.
  auto job = kit::openPostScript(path, false);
  job->setLandscape(true);
  job->beginJob();
  job->beginPage();
  frame(*job);
  job->endPage();
  job->endJob();
  for (auto _ : state) state.SetIterationTime(gsSeconds(path));
}

// The calls of a plan of 50 panes with 8 curves each, with node references as plans have them.
template <class W>
void planCalls(W& w) {
  // Makes 750 calls in all: 50 to add panes, 400 for curves and 6 settings for each of 50 panes.
  // All panes are added first, then each gets its curves followed by its settings. W must provide
  // call0, curve and pane.
  const int panes = 50, curves = 8;
  for (int i = 1; i <= panes; ++i) w.call0("pnlAddPane");
  for (int i = 1; i <= panes; ++i) {
    for (int c = 0; c < curves; ++c)
      w.curve(i, "node(D0,\"A1\",\"v(xtop.xamp" + std::to_string(c) + ".out)\")", "node(D0,\"A1\",\"TIME\")", c);
    w.pane(i);
  }
}

// Drives the writer, which it only refers to and which must outlive it. Arguments go in one by one
// between beginCall and endCall, in the order they are to appear in the call.
struct ViaWriter {
  PlanFileWriter& w;
  void call0(const char* n) {
    w.beginCall(n);
    w.endCall();
  }
  void curve(int i, const std::string& dep, const std::string& ind, int c) {
    w.beginCall("pnlAddCurve");
    w.symbolOffset("base", i);
    w.symbol(dep);
    w.symbol(ind);
    w.integer(c);
    w.endCall();
  }
  void pane(int i) {
    w.beginCall("pnlShowPane");
    w.symbolOffset("base", i);
    w.integer(1);
    w.endCall();
    w.beginCall("pnlSetTitle");
    w.symbolOffset("base", i);
    // The quotes are handed over bare here, while ViaPrintf puts the backslashes into its format
    // itself.
    w.string("Panel \"" + std::to_string(i) + "\"");
    w.endCall();
    w.beginCall("pnlStackedMode");
    w.symbolOffset("base", i);
    w.integer(0);
    w.endCall();
    const char* ranges[] = {"pnlSetXScaleRange", "pnlSetY1ScaleRange", "pnlSetY2ScaleRange"};
    for (const char* r : ranges) {
      w.beginCall(r);
      w.symbolOffset("base", i);
      w.integer(0);
      // Thirds have no finite binary or decimal form, so these values exercise the writing of long
      // fractions.
      w.real(1.0 / 3 * i);
      w.real(12.5e-9 * i + 0.1);
      w.endCall();
    }
  }
};

// The reference for ViaWriter: the same calls with the same arguments in the same order. A change
// to one must be made in the other, or the two times no longer compare the same work. The file
// must be open.
struct ViaPrintf {
  std::FILE* f;
  void call0(const char* n) { std::fprintf(f, "%s();\n", n); }
  void curve(int i, const std::string& dep, const std::string& ind, int c) {
    std::fprintf(f, "pnlAddCurve(base+%d, %s, %s, %d);\n", i, dep.c_str(), ind.c_str(), c);
  }
  void pane(int i) {
    std::fprintf(f, "pnlShowPane(base+%d, 1);\n", i);
    std::fprintf(f, "pnlSetTitle(base+%d, \"Panel \\\"%d\\\"\");\n", i, i);
    std::fprintf(f, "pnlStackedMode(base+%d, 0);\n", i);
    const char* ranges[] = {"pnlSetXScaleRange", "pnlSetY1ScaleRange", "pnlSetY2ScaleRange"};
    // %.17e gives 18 significant digits, more than the 17 a double needs to be read back exactly.
    for (const char* r : ranges)
      std::fprintf(f, "%s(base+%d, 0, %.17e, %.17e);\n", r, i, 1.0 / 3 * i, 12.5e-9 * i + 0.1);
  }
};

void BM_PlanSave50x8_PlanFileWriter(benchmark::State& state) {
  std::string path = benchDir() + "/bench.plan";
  for (auto _ : state) {
    PlanFileWriter w(path);
    ViaWriter v{w};
    planCalls(v);
    // Closing inside the loop makes finishing the file part of the measured time, and its result
    // tells whether the plan was written.
    if (!w.close()) state.SkipWithError("plan not written");
  }
  state.counters["limit_ms"] = 20;
  state.counters["bytes"] = static_cast<double>(fs::file_size(path));
}

void BM_PlanSave50x8_Fprintf(benchmark::State& state) {
  std::string path = benchDir() + "/bench_ref.plan";
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ViaPrintf v{f};
    planCalls(v);
    // fclose flushes the stream's buffer, so the reference also pays for handing over its last
    // bytes.
    std::fclose(f);
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(path));
}

// The real thing: a pane list of 50 plots with 8 curves each over one data set.
void BM_PlanSave50x8_PaneList(benchmark::State& state) {
  gdmtest::FakeFiles files;
  std::vector<std::string> names;
  for (int c = 0; c < 8; ++c) names.push_back("v(xtop.xamp" + std::to_string(c) + ".out)");
  // The entry must exist before openFile asks for this name.
  files->files["/fake/bench.tr0"] = gdmtest::transient(names, 1, 1000);
  GdmDataSet ds(0, 0);
  ds.openFile("/fake/bench.tr0", false);
  pnlPaneList list;
  list.setPaneMetrics(pnlFixedMetrics(7, 14));
  // Pane numbers start at 1, so i is also the number of the pane just added. All of this is set up
  // once; the loop below times only the saving.
  for (int i = 1; i <= 50; ++i) {
    list.addPane();
    for (int c = 0; c < 8; ++c) list.addCurve(i, gdmFindNode("D0", "A0", names[c].c_str()), ds.independentNode(), c);
  }
  std::string path = benchDir() + "/bench_panes.plan";
  for (auto _ : state) {
    PlanFileWriter w(path);
    pnlPaneListSavePlan(list, w);
    if (!w.close()) state.SkipWithError("plan not written");
  }
  state.counters["limit_ms"] = 20;
  state.counters["bytes"] = static_cast<double>(fs::file_size(path));
}

}  // namespace

BENCHMARK(BM_PlanSave50x8_PaneList)->Unit(benchmark::kMillisecond);
// Benchmarks run in the order they are registered, so the merged page exists by the time the
// Ghostscript benchmark needs it.
BENCHMARK(BM_PostScriptPage10M_Merged)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PostScriptPage10M_EverySegment)->Unit(benchmark::kMillisecond)->Iterations(1);
// Manual time makes the report use gsSeconds' own measurement instead of the library's timer.
BENCHMARK(BM_Ghostscript300dpi_MergedPage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Ghostscript300dpi_EmptyPage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_PlanSave50x8_PlanFileWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanSave50x8_Fprintf)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
