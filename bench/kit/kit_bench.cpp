// Drawing speed of the screen port: long polylines into a plot-sized backing
// image, and a full redraw and repaint of a window.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "kit/kit.h"
#include "kit/testing.h"

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 300;

// A noisy sine over the width: a million points, about a thousand per pixel column.
const std::vector<kit::PointF>& curve(std::size_t n) {
  static std::vector<kit::PointF> pts;
  if (pts.size() != n) {
    pts.resize(n);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < n; ++i) {
      seed = seed * 1664525u + 1013904223u;
      double x = static_cast<double>(i) * (kWidth - 1) / static_cast<double>(n - 1);
      double noise = ((seed >> 8) & 0xffff) / 65535.0 - 0.5;
      pts[i] = {x, kHeight / 2.0 + 100 * std::sin(x / 40.0) + 20 * noise};
    }
  }
  return pts;
}

void polyline(benchmark::State& state, double width) {
  kit::test::app();
  const auto& pts = curve(static_cast<std::size_t>(state.range(0)));
  kit::Image img(kWidth, kHeight, false);
  kit::ImagePort port(img);
  port.setLineWidth(width);
  port.setColor(kit::colors::blue);
  for (auto _ : state) {
    port.polyline(pts);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PolylineHairline(benchmark::State& state) { polyline(state, 0); }
void BM_PolylineWidth2(benchmark::State& state) { polyline(state, 2); }
BENCHMARK(BM_PolylineHairline)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolylineWidth2)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Redraw of a window's drawing item (clear, grid, a 10,000-point curve, text)
// and the copy of every item to the screen.
void BM_FullWindowRepaint(benchmark::State& state) {
  kit::App& app = kit::test::app();
  auto rf = kit::ResourceFile::fromText(R"({"dialogs": {"Plot": {"items": [
        {"kind": "label", "name": "Title", "title": "Transient"},
        {"kind": "drawing", "name": "Area", "width": 1000, "height": 300}]}}})");
  auto dlg = kit::Dialog::load(rf, "Plot");
  auto* area = dlg->find<kit::DrawingItem>("Area");
  const auto& pts = curve(10000);
  area->setDrawHandler([&](kit::DrawingItem&, kit::Port& p) {
    p.setColor(kit::Color::rgb(200, 200, 200));
    for (int x = 0; x < kWidth; x += 50) {
      p.newPath();
      p.moveTo(x, 0);
      p.lineTo(x, kHeight);
      p.stroke();
    }
    p.setColor(kit::colors::red);
    p.polyline(pts);
    p.setColor(kit::colors::black);
    p.drawText(5, 5, "v(out)");
  });
  dlg->open();
  app.processEvents();
  for (auto _ : state) {
    area->redraw();
    benchmark::DoNotOptimize(dlg->render());
  }
}
BENCHMARK(BM_FullWindowRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
