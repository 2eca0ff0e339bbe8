// Repaint of one pane's curve from the per-node min/max summary, beside the same curve drawn
// segment by segment and one plain pass over its values, in the same run:
//   10^7 points over the whole range (target <= 10 ms), 10^8 points (<= 16 ms), and either
//   zoomed to 1 % of the range (<= 5 ms);
// and the summary's cost beside the load of the values through the data manager from a
// binary result file of 10^7 points (target: build <= 20 % of the load, memory <= 1/8 of
// the values'). Medians of the runs are printed at the end.
//
// The pane's drawing area is 1000 by 400 pixels, drawn into an image through the kit's
// image port (the screen's backing image). SONDRX_BENCH_PANEL_BIG=0 skips the 10^8 curve.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gdm/gdm.h"
#include "kit/image.h"
#include "kit/image_port.h"
#include "kit/testing.h"
#include "panel/draw.h"
#include "panel/summary.h"
#include "support/gdlframing.h"
#include "support/gdlpostwriter.h"

namespace {

// repaint insets the clip rectangle by 5 pixels on each side, so the curve itself covers 990 by
// 390 of these pixels.
constexpr int kW = 1000, kH = 400;

// A gdmValues carries either a float pointer or a double pointer with a count; here x goes out as
// doubles and y as floats. The views point into the vectors' storage, so the vectors must not be
// resized while a view is in use.
struct Curve {
  std::vector<double> x;
  std::vector<float> y;
  pnlSweepSummary summary;
  gdmValues xs() const { return gdmValues{nullptr, x.data(), static_cast<int64_t>(x.size())}; }
  gdmValues ys() const { return gdmValues{y.data(), nullptr, static_cast<int64_t>(y.size())}; }
};

// Each size is generated once and kept until exit. At 12 bytes a point the 10^8 curve holds 1.2 GB
// before its summary. The unique_ptr keeps a Curve in place, so references from curve() stay valid
// when another size is added.
std::map<int64_t, std::unique_ptr<Curve>> gCurves;
// The benchmarks store under a text label and main reads back under the same label, so the two
// spellings must agree exactly. Entries with "bytes" in the label hold one size instead of times.
std::map<std::string, std::vector<double>> gTimes;  // seconds per run

// The steady clock cannot jump when the system time is set, so differences between two readings
// stay meaningful.
double wall() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// A transient of n points: a sine with noise, so every pixel column spans many values.
Curve& curve(int64_t n) {
  // operator[] inserts a null pointer for a new size, and that null is the signal to build the
  // curve. The benchmarks fetch their curve before entering timed(), which keeps this work out of
  // the figures.
  auto& c = gCurves[n];
  if (!c) {
    c = std::make_unique<Curve>();
    c->x.resize(static_cast<std::size_t>(n));
    c->y.resize(static_cast<std::size_t>(n));
    // The fixed seed gives the same noise in every run; the unsigned arithmetic below wraps modulo
    // 2^32.
    std::uint32_t s = 12345;
    for (int64_t i = 0; i < n; ++i) {
      s = s * 1664525u + 1013904223u;
      c->x[static_cast<std::size_t>(i)] = static_cast<double>(i) * 1e-9;
      // The phase reduces to 3 * i / n, so it runs from 0 to about 3 radians whatever n is. The
      // noise takes 24 bits of s, giving -0.15 to 0.15, so y stays well inside the axis range of
      // -1.6 to 1.6.
      c->y[static_cast<std::size_t>(i)] = static_cast<float>(
          std::sin(static_cast<double>(i) * 3e-7 * 1e7 / static_cast<double>(n)) + 0.3 * ((s >> 8) / 16777216.0 - 0.5));
    }
    // Built only after both vectors are filled, because the views take their pointers and sizes at
    // this moment.
    c->summary.build(c->xs(), c->ys());
  }
  return *c;
}

// Draws the curve into a fresh pane image: the visible share [from, to] of its x range.
void repaint(Curve& c, double from, double to, bool summary) {
  // Allocated on the first call and reused afterwards; the white fill below wipes the previous
  // run's curve and is part of the measured time.
  static kit::Image img(kW, kH, false);
  kit::ImagePort port(img);
  port.setColor(kit::colors::white);
  port.fillRect(0, 0, kW, kH);
  kit::Rect area{5, 5, kW - 10, kH - 10};
  port.clipRect(area);
  // Taking the range from the first and last x needs a non-empty curve with ascending x, which
  // curve() produces.
  double lo = c.x.front(), hi = c.x.back(), span = hi - lo;
  pnlPolylineParams p;
  // At 10^7 points x spans about 0.01 s, so the zoom from 0.4 to 0.41 maps 0.004 s to 0.0041 s
  // onto the full width.
  p.x = drawAreaAxisMap(area.x, area.width, lo + from * span, lo + to * span, 0);
  p.y = drawAreaAxisMap(area.y, area.height, -1.6, 1.6, 0);
  p.clip = area;
  // This flag and the null summary passed below go together: a run either uses the summary or
  // draws every segment without one.
  p.everySegment = !summary;
  pnlCurveStyle style;
  style.color = kit::colors::blue;
  pnlPolylineStats st = drawAreaPolyline(port, c.xs(), c.ys(), p, style, summary ? &c.summary : nullptr);
  benchmark::DoNotOptimize(st);
  port.end();
}

// What any drawing without a summary pays at least: one pass over x and y.
void plainPass(const Curve& c) {
  // The start values lie outside the data, so the first point replaces all four.
  double xl = 1e300, xh = -1e300;
  float yl = 1e30f, yh = -1e30f;
  const std::size_t n = c.x.size();
  const double* x = c.x.data();
  const float* y = c.y.data();
  for (std::size_t i = 0; i < n; ++i) {
    xl = x[i] < xl ? x[i] : xl;
    xh = x[i] > xh ? x[i] : xh;
    yl = y[i] < yl ? y[i] : yl;
    yh = y[i] > yh ? y[i] : yh;
  }
  // Using all four extremes in one result keeps the compiler from dropping the loop.
  benchmark::DoNotOptimize(xl + xh + yl + yh);
}

// Times f itself and hands the same figure to both gTimes and the library, so the closing table
// and the library's report rest on the same samples. The benchmark must be registered with
// UseManualTime for SetIterationTime to count.
void timed(benchmark::State& state, const std::string& name, auto&& f) {
  for (auto _ : state) {
    double t0 = wall();
    f();
    double t = wall() - t0;
    gTimes[name].push_back(t);
    state.SetIterationTime(t);
  }
}

void BM_Repaint(benchmark::State& state) {
  int64_t n = state.range(0);
  bool summary = state.range(1) != 0;
  double share = state.range(2) / 100.0;  // visible share in %
  Curve& c = curve(n);
  // Builds the label main looks up, such as "summary 1e7 zoom 1%". Adding 0.5 before the cast
  // rounds the logarithm, so a result slightly below 7 still gives 7.
  std::string name = std::string(summary ? "summary" : "every segment") + " 1e" +
                     std::to_string(static_cast<int>(std::log10(static_cast<double>(n)) + 0.5)) +
                     (share < 1 ? " zoom 1%" : " whole");
  // The zoomed window starts at 40 % of the range, away from both ends of the curve.
  double from = share < 1 ? 0.4 : 0, to = share < 1 ? 0.4 + share : 1;
  timed(state, name, [&] { repaint(c, from, to, summary); });
}

void BM_PlainPass(benchmark::State& state) {
  int64_t n = state.range(0);
  Curve& c = curve(n);
  std::string name = "plain pass 1e" + std::to_string(static_cast<int>(std::log10(static_cast<double>(n)) + 0.5));
  timed(state, name, [&] { plainPass(c); });
}

// ---- the summary beside the load of the values ----

std::string gDir, gPath;
constexpr int64_t kLoadPoints = 10000000;

void writeFile() {
  gdltest::PostSpec s;
  s.version = "9601";
  s.a = 2;
  s.codes.assign(2, 1);
  // BM_LoadAndSummary looks the signal up in exactly this spelling, so both places must change
  // together.
  s.names = {"TIME", "v(out"};
  gdltest::RecordWriter header(gdltest::Framing::PlainLE, 4);
  header.record(gdltest::postHeader(s));
  std::ofstream out(gPath, std::ios::binary);
  out << header.bytes();
  std::vector<float> body;
  auto flush = [&]() {
    if (body.empty()) return;
    int32_t bytes = static_cast<int32_t>(body.size() * 4);
    // A block is framed by four 32-bit words, its data, and its byte count again. A full one
    // starts 4, 2048, 4, 8192 and carries 8192 bytes.
    int32_t head[4] = {4, bytes / 4, 4, bytes};
    out.write(reinterpret_cast<const char*>(head), 16);
    out.write(reinterpret_cast<const char*>(body.data()), bytes);
    out.write(reinterpret_cast<const char*>(&bytes), 4);
    body.clear();
  };
  for (int64_t p = 0; p < kLoadPoints; ++p) {
    body.push_back(static_cast<float>(p * 1e-9));
    body.push_back(static_cast<float>(std::sin(p * 1e-5)));
    // Two values are added per point and 2048 is even, so a point is never split between blocks.
    // 10^7 points fill 9765 blocks and leave 1280 values, which share the last block with the 1e31
    // pushed after the loop.
    if (body.size() >= 2048) flush();
  }
  body.push_back(1e31f);
  flush();
}

void BM_LoadAndSummary(benchmark::State& state) {
  for (auto _ : state) {
    double t0 = wall();
    // A new data set for each iteration makes every run load the file again; its destruction falls
    // after the last time stamp. The 9 is what the lookup calls D9.
    GdmDataSet ds(9, 0);
    ds.openFile(gPath, false);
    gdmNode* n = gdmFindNode("D9", "A0", "v(out");
    double t1 = wall();
    if (!n || !n->loaded()) {
      state.SkipWithError("load failed");
      break;
    }
    gdmValues y = n->values(0), x = n->xValues(0);
    pnlSweepSummary sum(x, y);
    double t2 = wall();
    benchmark::DoNotOptimize(sum.xOrder());
    gTimes["load 1e7"].push_back(t1 - t0);
    gTimes["summary build 1e7"].push_back(t2 - t1);
    // Assigned, not appended: the sizes keep one element, and median then simply returns it.
    gTimes["summary bytes 1e7"] = {static_cast<double>(sum.bytes())};
    gTimes["value bytes 1e7"] = {static_cast<double>(y.n) * sizeof(float) + static_cast<double>(x.n) * sizeof(double)};
    gTimes["y bytes 1e7"] = {static_cast<double>(y.n) * sizeof(float)};
    // The library sees load and build together; only gTimes keeps them apart.
    state.SetIterationTime(t2 - t0);
  }
}

// Takes a copy, so sorting leaves the stored samples in run order. For an even count it returns
// the upper middle value: of 1, 2, 3, 4 it gives 3. No samples give 0.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  kit::test::app();
  const char* big = std::getenv("SONDRX_BENCH_PANEL_BIG");
  // Only the exact text "0" turns the 10^8 curve off; an unset variable or any other value keeps
  // it.
  const bool withBig = !big || std::string(big) != "0";
  const char* dir = std::getenv("SONDRX_BENCH_DIR");
  // A directory made here carries the process id and is removed whole at the end. One given
  // through the environment stays, and only the result file in it is deleted.
  bool own = !dir || !*dir;
  gDir = own ? (std::filesystem::temp_directory_path() / ("panel-bench-" + std::to_string(::getpid()))).string() : dir;
  std::filesystem::create_directories(gDir);
  gPath = gDir + "/panel_bench.tr0";
  writeFile();

  for (int64_t n : {10000000LL, 100000000LL}) {
    if (n > 10000000 && !withBig) continue;
    int slowIters = n > 10000000 ? 3 : 9;
    // Registration has to come before RunSpecifiedBenchmarks. Both sizes share these names and are
    // told apart by their arguments.
    benchmark::RegisterBenchmark("Repaint/summary/whole", BM_Repaint)
        ->Args({n, 1, 100})
        ->Iterations(25)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Repaint/summary/zoom1%", BM_Repaint)
        ->Args({n, 1, 1})
        ->Iterations(25)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Repaint/every-segment/whole", BM_Repaint)
        ->Args({n, 0, 100})
        ->Iterations(slowIters)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Repaint/every-segment/zoom1%", BM_Repaint)
        ->Args({n, 0, 1})
        ->Iterations(slowIters)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PlainPass", BM_PlainPass)
        ->Args({n})
        ->Iterations(9)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("LoadAndSummary/1e7", BM_LoadAndSummary)
      ->Iterations(5)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();

  std::printf("\nMedians (wall clock), pane %d x %d pixels:\n", kW, kH);
  // A benchmark left out by a command-line filter has no samples, so its figure prints as 0.
  auto ms = [](const std::string& k) { return median(gTimes[k]) * 1e3; };
  for (const char* e : {"1e7", "1e8"}) {
    if (std::string(e) == "1e8" && !withBig) continue;
    std::string x(e);
    // The limits are only printed beside the medians; exceeding one does not change the exit code.
    double limitWhole = x == "1e7" ? 10 : 16;
    std::printf(
        "  %s points, whole range: summary %7.2f ms (limit %.0f)   every segment %8.1f ms   plain pass %7.1f ms\n", e,
        ms("summary " + x + " whole"), limitWhole, ms("every segment " + x + " whole"), ms("plain pass " + x));
    std::printf(
        "  %s points, zoom 1%%:     summary %7.2f ms (limit 5)    every segment %8.1f ms   plain pass %7.1f ms\n", e,
        ms("summary " + x + " zoom 1%"), ms("every segment " + x + " zoom 1%"), ms("plain pass " + x));
  }
  double load = ms("load 1e7"), build = ms("summary build 1e7");
  double sb = median(gTimes["summary bytes 1e7"]), vb = median(gTimes["value bytes 1e7"]),
         yb = median(gTimes["y bytes 1e7"]);
  std::printf("  summary of 1e7 points: build %.1f ms beside the load's %.1f ms (%.1f %%, limit 20 %%)\n", build, load,
              load > 0 ? 100 * build / load : 0.0);
  // The share is printed as a divisor over x and y together: 120 MB of values beside a 12 MB
  // summary would read 1/10.
  std::printf(
      "  summary memory %.2f MB beside the values' %.1f MB (x and y; y alone %.1f MB): 1/%.0f of them (limit 1/8)\n",
      sb / 1e6, vb / 1e6, yb / 1e6, sb > 0 ? vb / sb : 0.0);
  std::filesystem::remove(gPath);
  if (own) std::filesystem::remove_all(gDir);
  benchmark::Shutdown();
  return 0;
}
