// Working with a plot of 8 curves of 10^7 points each (one shared x), in a pane whose
// drawing area is 1000 by 400 pixels:
//   a tracking tick: the nearest point on every curve to the pointer, the readout texts and
//   the cross-hair moved exclusive-or (erased and drawn) in the pane's image (limit 1 ms),
//   beside the same tick with the naive search over every point;
//   one zoom step: the new ranges and the pane's curves repainted from their summaries
//   (limit 16 ms).
// Pointer positions are random over the area; medians of the runs are printed.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kit/image.h"
#include "kit/image_port.h"
#include "kit/testing.h"
#include "panel/draw.h"
#include "panel/hit.h"
#include "panel/summary.h"

namespace {

constexpr int kW = 1000, kH = 400, kCurves = 8;
constexpr int64_t kN = 10000000;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Pane {
  std::vector<double> x;
  std::vector<std::vector<float>> y;
  std::vector<pnlSweepSummary> sums;
  kit::Image img{kW, kH, false};
  kit::Rect area{5, 5, kW - 10, kH - 10};
  double xlo = 0, xhi = 0;
  int markX = -1, markY = -1;
  gdmValues xs() const { return gdmValues{nullptr, x.data(), static_cast<int64_t>(x.size())}; }
  gdmValues ys(int c) const { return gdmValues{y[c].data(), nullptr, static_cast<int64_t>(y[c].size())}; }
  pnlAxisMap xmap() const { return drawAreaAxisMap(area.x, area.width, xlo, xhi, 0); }
  pnlAxisMap ymap() const { return drawAreaAxisMap(area.y, area.height, -1.6, 1.6, 0); }
};

void build(Pane& p) {
  p.x.resize(kN);
  for (int64_t i = 0; i < kN; ++i) p.x[static_cast<size_t>(i)] = static_cast<double>(i) * 1e-9;
  p.xlo = p.x.front();
  p.xhi = p.x.back();
  std::uint32_t s = 12345;
  for (int c = 0; c < kCurves; ++c) {
    std::vector<float> y(kN);
    for (int64_t i = 0; i < kN; ++i) {
      s = s * 1664525u + 1013904223u;
      y[static_cast<size_t>(i)] = static_cast<float>(std::sin(static_cast<double>(i) * 3e-7 * (1 + c * 0.1) + c) +
                                                     0.3 * ((s >> 8) / 16777216.0 - 0.5));
    }
    p.y.push_back(std::move(y));
  }
  for (int c = 0; c < kCurves; ++c) p.sums.emplace_back(p.xs(), p.ys(c));
}

void crossHair(kit::Port& port, int x, int y) {
  port.newPath();
  port.moveTo(x - 6 + 0.5, y + 0.5);
  port.lineTo(x + 6 + 0.5, y + 0.5);
  port.moveTo(x + 0.5, y - 6 + 0.5);
  port.lineTo(x + 0.5, y + 6 + 0.5);
  port.stroke();
}

// One tick; `fast` picks the search.
void tick(Pane& p, double px, double py, bool fast, std::string& readout) {
  pnlAxisMap xm = p.xmap(), ym = p.ymap();
  pnlHitQuery q;
  q.px = px;
  q.py = py;
  pnlHit best;
  readout.clear();
  for (int c = 0; c < kCurves; ++c) {
    pnlHit h = fast ? pnlNearestInSweep(p.xs(), p.ys(c), &p.sums[static_cast<size_t>(c)], xm, ym, q)
                    : pnlNearestInSweepNaive(p.xs(), p.ys(c), xm, ym, q);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.5g,%.5g ", h.mx, h.my);
    readout += buf;
    if (h.found() && h.dist < best.dist) best = h;
  }
  kit::ImagePort port(p.img);
  port.setFunction(kit::DrawFunction::Xor);
  port.setColor(kit::colors::white);
  if (p.markX >= 0) crossHair(port, p.markX, p.markY);
  p.markX = static_cast<int>(xm.pixel(best.mx));
  p.markY = static_cast<int>(ym.pixel(best.my));
  crossHair(port, p.markX, p.markY);
  port.end();
}

void repaint(Pane& p) {
  kit::ImagePort port(p.img);
  port.setColor(kit::colors::white);
  port.fillRect(0, 0, kW, kH);
  port.clipRect(p.area);
  pnlPolylineParams pp;
  pp.x = p.xmap();
  pp.y = p.ymap();
  pp.clip = p.area;
  pnlCurveStyle style;
  for (int c = 0; c < kCurves; ++c) {
    style.color = kit::Color{static_cast<std::uint8_t>(30 * c), 0, 200, 255};
    drawAreaPolyline(port, p.xs(), p.ys(c), pp, style, &p.sums[static_cast<size_t>(c)]);
  }
  port.end();
  p.markX = p.markY = -1;
}

}  // namespace

int main(int argc, char** argv) {
  // "zoom": only the zoom steps (for a profile of the repaint).
  const bool zoomOnly = argc > 1 && std::string(argv[1]) == "zoom";
  kit::test::app();
  Pane p;
  build(p);
  repaint(p);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> ux(p.area.x, p.area.right()), uy(p.area.y, p.area.top());
  std::string readout;
  std::vector<double> fast, naive, zoom;
  for (int k = 0; k < (zoomOnly ? 0 : 200); ++k) {
    double px = ux(rng), py = uy(rng);
    double t0 = now();
    tick(p, px, py, true, readout);
    fast.push_back(now() - t0);
  }
  for (int k = 0; k < (zoomOnly ? 0 : 7); ++k) {
    double px = ux(rng), py = uy(rng);
    double t0 = now();
    tick(p, px, py, false, readout);
    naive.push_back(now() - t0);
  }
  // Zoom steps: in by 2 about a random point, then out again, alternately.
  for (int k = 0; k < (zoomOnly ? 200 : 20); ++k) {
    double t0 = now();
    double span = p.xhi - p.xlo;
    if (k % 2 == 0) {
      p.xlo += span * 0.25 * (ux(rng) - p.area.x) / p.area.width;
      p.xhi = p.xlo + span / 2;
    } else {
      p.xlo = p.x.front();
      p.xhi = p.x.back();
    }
    repaint(p);
    zoom.push_back(now() - t0);
  }
  // Reference of the same run: one plain pass over the y values of the 8 curves (what any
  // repaint that reads every point would cost at least).
  std::vector<double> plain;
  for (int k = 0; k < 5; ++k) {
    double t0 = now();
    double sum = 0;
    for (int c = 0; c < kCurves; ++c)
      for (float v : p.y[static_cast<size_t>(c)]) sum += v;
    plain.push_back(now() - t0);
    if (sum == 1.2345) std::printf(" ");
  }
  std::printf("Pane of %d curves x %lld points, drawing area %d x %d:\n", kCurves, static_cast<long long>(kN),
              p.area.width, p.area.height);
  if (!zoomOnly)
    std::printf("  tracking tick: %8.3f ms (limit 1)    naive search over every point: %8.1f ms\n", median(fast) * 1e3,
                median(naive) * 1e3);
  std::printf(
      "  zoom step (ranges, repaint of the curves from their summaries): %7.2f ms (limit 16)    one plain pass over "
      "the y values: %7.2f ms\n",
      median(zoom) * 1e3, median(plain) * 1e3);
  return 0;
}
