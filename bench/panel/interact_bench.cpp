// Working with a real plot of 8 curves of 10^7 points each (one shared x), in a pane of a pane
// list on an offscreen window, its drawing area about 1000 by 400 pixels:
//   one zoom step as the mouse makes it: the step's ranges set through the plot's zoom code
//   (a box zoom in along X about a random point, or a pop back out), the axes relaid and the
//   whole pane list drawn into its backing image (limit 16 ms), beside one plain pass over
//   the y values of the 8 curves;
//   a tracking tick with the pointer at a random point of the area, as the measure timer
//   makes it: the nearest point over every curve, the readout texts, and the tracking mark
//   moved exclusive-or in the pane's image (limit 1 ms), beside the same search over every
//   point of every curve.
// Medians of the runs are printed, with their ranges.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "error/error.h"
#include "expr/builtins.h"
#include "general/pref.h"
#include "kit/app.h"
#include "kit/resource.h"
#include "kit/testing.h"
#include "kit/window.h"
#include "panel/curve.h"
#include "panel/hit.h"
#include "panel/measure.h"
#include "panel/panelist.h"
#include "panel/panelistview.h"
#include "panel/pnlnode.h"
#include "panel/xyplot.h"
#include "panel/zoom.h"
#include "panel_fixture.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/qil.h"

namespace {

constexpr int kCurves = 8;
constexpr int64_t kN = 10000000;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Stats {
  double median, lo, hi;
};
Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return Stats{v[v.size() / 2] * 1e3, v.front() * 1e3, v.back() * 1e3};
}

gdmtest::FakeSpec bigTransient() {
  gdmtest::FakeSpec s;
  s.x.resize(1);
  s.x[0].resize(static_cast<std::size_t>(kN));
  for (int64_t i = 0; i < kN; ++i) s.x[0][static_cast<std::size_t>(i)] = static_cast<double>(i) * 1e-9;
  std::uint32_t r = 12345;
  for (int c = 0; c < kCurves; ++c) {
    gdmtest::FakeSignal sig;
    sig.name = "v(c" + std::to_string(c);
    sig.re.resize(1);
    std::vector<float>& y = sig.re[0];
    y.resize(static_cast<std::size_t>(kN));
    for (int64_t i = 0; i < kN; ++i) {
      r = r * 1664525u + 1013904223u;
      y[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(static_cast<double>(i) * 3e-7 * (1 + c * 0.1) + c) +
                                                          0.3 * ((r >> 8) / 16777216.0 - 0.5));
    }
    s.signals.push_back(std::move(sig));
  }
  return s;
}

// The reference search: every point of every curve, with the same readout texts.
void naiveTick(XYPlot& p, kit::Point at, std::string& readout) {
  pnlHit best;
  pnlHitQuery q;
  q.px = at.x;
  q.py = at.y;
  for (pnlCurve* c : p.curves().curves()) {
    pnlAxisMap xm, ym;
    if (!p.curveMapping(c, &xm, &ym, nullptr)) continue;
    pnlNodeDataGenerator gy(c->dependent()), gx(c->independent());
    pnlHit h = pnlNearestInSweepNaive(gx.values(0), gy.values(0), xm, ym, q);
    if (h.found() && h.dist < best.dist) best = h;
  }
  readout = pnlMeasureFormat(best.mx, "5") + " " + pnlMeasureFormat(best.my, "5");
}

}  // namespace

int main(int argc, char** argv) {
  // "zoom" or "tick": only those steps (for a profile).
  const std::string only = argc > 1 ? argv[1] : "";
  const bool doZoom = only != "tick", doTick = only != "zoom";
  kit::test::app();
  kit::ResourceFile::setDirectory(SONDRX_BIN_DIR);
  prefLoadDefaults("prefs.vr");
  QILresetMachine();
  gdmRegisterBuiltins();
  errDiscardMessages();
  QILsetVarFixnum("D0", 0);

  paneltest::Data data;
  data.open(bigTransient(), 0, 0);
  auto list = std::make_unique<pnlPaneList>();
  auto window = pnlPaneListView::makeWindow(1220, 520);
  auto view = std::make_unique<pnlPaneListView>(*list, window->root());
  window->open();
  QILevalString("pnlAddPane();");
  for (int c = 0; c < kCurves; ++c)
    QILevalString("pnlAddCurve(1, node(D0, \"A0\", \"v(c" + std::to_string(c) + "\"), node(D0, \"A0\", \"TIME\"));");
  kit::App::instance().processEvents();
  view->flush();  // the first repaint builds the curves' summaries
  XYPlot* p = list->plotAt(1);
  if (!p || p->curves().count() != kCurves || p->drawingArea().empty()) {
    std::fprintf(stderr, "the plot was not made\n");
    return 1;
  }
  list->setCurrentPane(p);
  if (!p->selected()) QILevalString("pnlSelectPane(1);");
  const kit::Rect area = p->drawingArea();
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> ux(area.x + 1, area.right() - 2), uy(area.y + 1, area.top() - 2);

  std::vector<double> zoom, ranges, repaint, fast, naive;
  if (doZoom) {
    // In by 2 along X about a random point, then popped back out, alternately.
    for (int k = 0; k < (only == "zoom" ? 200 : 40); ++k) {
      double t0 = now();
      if (k % 2 == 0) {
        int x0 = area.x + static_cast<int>((ux(rng) - area.x) * 0.5);
        pnlZoomStep s = pnlZoomStepOf(10, area, kit::Point{x0, area.y}, kit::Point{x0 + area.width / 2, area.top()});
        p->applyLocalStep(10, s, -1);
      } else {
        p->popZoom();
      }
      // The repaint the step asks for is made at the next event, as on screen.
      p->refresh();
      double t1 = now();
      kit::App::instance().processEvents();
      double t2 = now();
      zoom.push_back(t2 - t0);
      ranges.push_back(t1 - t0);
      repaint.push_back(t2 - t1);
      if (view->pending()) {
        std::fprintf(stderr, "the step's repaint was not made\n");
        return 1;
      }
    }
  }
  std::string readout;
  if (doTick) {
    kit::App::instance().processEvents();
    view->flush();
    for (int k = 0; k < (only == "tick" ? 20000 : 300); ++k) {
      kit::Point at{ux(rng), uy(rng)};
      kit::Point listAt{p->rect().x + at.x, p->rect().y + at.y};
      double t0 = now();
      p->measure().trackAt(listAt);
      fast.push_back(now() - t0);
    }
    for (int k = 0; k < (only.empty() ? 5 : 0); ++k) {
      kit::Point at{ux(rng), uy(rng)};
      double t0 = now();
      naiveTick(*p, at, readout);
      naive.push_back(now() - t0);
    }
  }
  // One plain pass over the y values of the 8 curves: what a repaint that reads every point
  // costs at least.
  std::vector<double> plain;
  for (int k = 0; k < 5; ++k) {
    double t0 = now();
    double sum = 0;
    for (pnlCurve* c : p->curves().curves()) {
      pnlNodeDataGenerator gy(c->dependent());
      gdmValues v = gy.values(0);
      for (int64_t i = 0; i < v.n; ++i) sum += v.f[i];
    }
    plain.push_back(now() - t0);
    if (sum == 1.2345) std::printf(" ");
  }
  std::printf("Plot of %d curves x %lld points, drawing area %d x %d:\n", kCurves, static_cast<long long>(kN),
              area.width, area.height);
  Stats pl = stats(plain);
  if (doZoom) {
    Stats z = stats(zoom);
    std::printf(
        "  zoom step (ranges, axes, the pane drawn): %7.2f ms [%.2f-%.2f] (limit 16)    one plain pass over the y "
        "values: %7.2f ms\n",
        z.median, z.lo, z.hi, pl.median);
    std::printf("    of which the ranges and axes: %.2f ms, the repaint: %.2f ms\n", stats(ranges).median,
                stats(repaint).median);
  }
  if (doTick) {
    Stats f = stats(fast);
    std::printf("  tracking tick: %8.3f ms [%.3f-%.3f] (limit 1)", f.median, f.lo, f.hi);
    if (!naive.empty()) std::printf("    search over every point: %8.1f ms", stats(naive).median);
    std::printf("\n");
  }
  view.reset();
  list.reset();
  window.reset();
  return 0;
}
