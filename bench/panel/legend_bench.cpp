// What stands around a pane's curves, for a Monte Carlo family of 200 curves:
//   the legend laid out and drawn, and the wave list drawn (target <= 5 ms together), beside
//   one plain pass drawing 200 lines of text into the same image;
//   expanding a curve of 1,000 sweeps in the wave list and collapsing it again (<= 10 ms),
//   beside building its 1,000 sweep cells (what adding such a curve costs once).
// Medians of the runs are printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/font.h"
#include "kit/image.h"
#include "kit/image_port.h"
#include "kit/testing.h"
#include "panel/curve.h"
#include "panel/handle.h"
#include "panel/legend.h"
#include "panel/ticks.h"
#include "panel/wavelist.h"
#include "panel_fixture.h"

namespace {

// Seconds of each iteration, under the name given to timed(). main() looks the medians up by the
// same strings, so a name changed in one place only prints as 0.000 ms.
std::map<std::string, std::vector<double>> gTimes;
double wall() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
// Takes its own copy, so sorting leaves the recorded order alone. With an even count it picks the
// upper middle: 4 samples give index 2, the third smallest.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
// Only f() lies between the two clock readings, so setup in the callers costs nothing.
// SetIterationTime counts only for benchmarks registered with UseManualTime. The library may call
// a benchmark several times while it settles on an iteration count, and the samples of those trial
// calls are kept too.
void timed(benchmark::State& state, const std::string& name, auto&& f) {
  for (auto _ : state) {
    double t0 = wall();
    f();
    double t = wall() - t0;
    gTimes[name].push_back(t);
    state.SetIterationTime(t);
  }
}

// The order of the members matters: they are destroyed in reverse, so the list goes before the
// curves whose raw pointers it was given, and the curves go before the data their nodes came from.
struct Family {
  paneltest::Data data;
  std::vector<std::unique_ptr<pnlCurve>> curves;
  std::unique_ptr<pnlCurve> big;
  pnlCurveList list;
  std::shared_ptr<const pnlTextMetrics> metrics = pnlFixedMetrics(7, 14);
  Family() {
    std::vector<std::pair<std::string, int>> sigs;
    for (int i = 0; i < 200; ++i) sigs.push_back({"v(out_mc" + std::to_string(i), 1});
    GdmDataSet* ds = data.open(paneltest::transientOf(sigs, 1, 8), 0, 0);
    for (int i = 0; i < 200; ++i) {
      curves.push_back(std::make_unique<pnlCurve>(data.node(ds, sigs[size_t(i)].first), ds->independentNode(), i));
      list.add(curves.back().get());
    }
    GdmDataSet* fam = data.open(paneltest::transientOf({{"v(sweep", 1}}, 1000, 4), 0, 1);
    // Kept out of the list, so the legend built on that list is measured with the 200 plain curves
    // alone.
    big = std::make_unique<pnlCurve>(data.node(fam, "v(sweep"), fam->independentNode(), 0);
  }
};

// Built at the first call, which each benchmark makes before its timing starts, and then shared by
// them all.
Family& family() {
  static Family f;
  return f;
}

void BM_LegendAndWaveList(benchmark::State& state) {
  Family& f = family();
  pnlLegend legend(&f.list, f.metrics.get());
  WaveList waves(nullptr);
  waves.setMetrics(f.metrics.get());
  for (auto& c : f.curves) {
    legend.addCurve(c.get());
    waves.addCurve(c.get());
  }
  legend.open();
  kit::Image img(1000, 600, false);
  kit::ImagePort port(img);
  kit::Font font;
  // Layout is inside the timed part, so each iteration pays for arranging as well as drawing. The
  // two areas sit side by side: the legend takes x from 0 to 799, the wave list 800 to 999.
  timed(state, "legend and wave list", [&] {
    legend.arrange(kit::Rect{0, 0, 800, 600});
    legend.draw(port, kit::colors::black, kit::colors::white);
    waves.draw(port, kit::Rect{800, 0, 200, 600}, font, 14);
  });
  legend.removeAll();
}

void BM_PlainText(benchmark::State& state) {
  kit::Image img(1000, 600, false);
  kit::ImagePort port(img);
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) names.push_back("v(out_mc" + std::to_string(i));
  timed(state, "plain text", [&] {
    port.setColor(kit::colors::white);
    port.fillRect(0, 0, 1000, 600);
    port.setColor(kit::colors::black);
    // A step of 3 keeps all the lines in the image: y runs from 600 down to 600 - 3 * 199 = 3.
    for (int i = 0; i < 200; ++i) port.drawText(10, 600 - 3 * i, names[size_t(i)]);
  });
}

void BM_Expand(benchmark::State& state) {
  Family& f = family();
  WaveList waves(nullptr);
  waves.setMetrics(f.metrics.get());
  for (auto& c : f.curves) waves.addCurve(c.get());
  waves.addCurve(f.big.get(), 100);
  timed(state, "expand 1000 sweeps", [&] {
    // The second double click undoes the first, so each iteration starts from the collapsed list.
    waves.doubleClick(100);
    benchmark::DoNotOptimize(waves.rowCount());
    waves.doubleClick(100);
  });
}

void BM_BuildSweepCells(benchmark::State& state) {
  Family& f = family();
  // The cell is local to the lambda, so its destruction is timed along with its building.
  timed(state, "build 1000 sweep cells", [&] {
    pnlCurveCell cell(f.big.get(), 0);
    benchmark::DoNotOptimize(cell.childCount());
  });
}

}  // namespace

int main(int argc, char** argv) {
  kit::test::app();
  BENCHMARK(BM_LegendAndWaveList)->UseManualTime()->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_PlainText)->UseManualTime()->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_Expand)->UseManualTime()->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_BuildSweepCells)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // A benchmark left out by a command line filter has no samples, and its median prints as 0.
  auto ms = [](const std::string& k) { return median(gTimes[k]) * 1e3; };
  std::printf("\nMedians (wall clock), 200 curves:\n");
  std::printf("  legend laid out and drawn + wave list drawn %.3f ms (limit 5) beside 200 plain text lines %.3f ms\n",
              ms("legend and wave list"), ms("plain text"));
  std::printf("  expand and collapse a curve of 1000 sweeps %.3f ms (limit 10) beside building its cells %.3f ms\n",
              ms("expand 1000 sweeps"), ms("build 1000 sweep cells"));
  benchmark::Shutdown();
  return 0;
}
