// The file reader on a result file of 100,000 signals: listing them (reading the names, the
// kind rows and the first fill), one filter keystroke (compile and refill), and a hierarchy
// of 10,000 instances read from its table. Targets: 200 ms, 30 ms and 100 ms. Each figure has
// a reference from the same run: the data manager reading the same signal table alone and the
// same number of names copied into a vector (listing), a plain substring search over the names
// (filter) and the same number of strings put into a std::map (hierarchy).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "frui/dialog.h"
#include "frui/frui.h"
#include "gdm/fakewave.h"
#include "kit/app.h"
#include "kit/resource.h"

using namespace gdmtest;

namespace {

constexpr int kSignals = 100000;
constexpr int kInstances = 10000;

std::vector<std::string> names() {
  std::vector<std::string> n;
  n.reserve(kSignals);
  for (int i = 0; i < kSignals; ++i) n.push_back("v(x" + std::to_string(i % 100) + ".n" + std::to_string(i));
  return n;
}

struct Setup {
  FakeFiles files;
  DesignRecord rec;
  Setup() {
    files->files["/d/big.tr0"] = transient(names(), 1, 2);
    DesignDataRow r;
    r.dataSet = std::make_unique<GdmDataSet>(0, 0);
    r.dataSet->openFile("/d/big.tr0", false);
    r.resultPath = "/d/big.tr0";
    rec.rows.push_back(std::move(r));
  }
};

void BM_ListSignals(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<Setup>();
    FruiModel m;
    state.ResumeTiming();
    m.setDesign(&s->rec, nullptr);
    benchmark::DoNotOptimize(m.shownNodes().size());
    state.PauseTiming();
    m.setDesign(nullptr, nullptr);
    s.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ListSignals)->Unit(benchmark::kMillisecond)->Iterations(5);

// The data manager's part of listing: reading the same signal table into nodes, no file reader.
void BM_RefReadTable(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<Setup>();
    state.ResumeTiming();
    DesignDataRow& r = s->rec.rows[0];
    r.dataSet->readResultFile(r.resultPath);
    benchmark::DoNotOptimize(r.dataSet->nodesOfKind(1).size());
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RefReadTable)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RefListCopyNames(benchmark::State& state) {
  auto n = names();
  for (auto _ : state) {
    std::vector<std::string> copy(n.begin(), n.end());
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_RefListCopyNames)->Unit(benchmark::kMillisecond);

void BM_FilterKeystroke(benchmark::State& state) {
  Setup s;
  FruiModel m;
  m.setDesign(&s.rec, nullptr);
  const char* filters[] = {"v(x1*", "v(x12*", "v(x1*", "*n9*"};
  size_t i = 0;
  for (auto _ : state) {
    m.applyFilter(filters[i++ % 4]);
    benchmark::DoNotOptimize(m.shownNodes().size());
  }
  state.counters["shown"] = static_cast<double>(m.shownNodes().size());
  m.setDesign(nullptr, nullptr);
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);

void BM_FilterKeystrokeRegex(benchmark::State& state) {
  Setup s;
  FruiModel m;
  m.setDesign(&s.rec, nullptr);
  for (auto _ : state) {
    m.applyFilter("v(x1?2.*");  // '?' takes the pattern engine
    benchmark::DoNotOptimize(m.shownNodes().size());
  }
  m.setDesign(nullptr, nullptr);
}
BENCHMARK(BM_FilterKeystrokeRegex)->Unit(benchmark::kMillisecond);

void BM_RefFilterFind(benchmark::State& state) {
  auto n = names();
  for (auto _ : state) {
    std::vector<const std::string*> out;
    for (const auto& s : n)
      if (s.find("x12") != std::string::npos) out.push_back(&s);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_RefFilterFind)->Unit(benchmark::kMillisecond);

// The same with the window: the cells of the node list, the kind and file rows, the column
// layout by the widest name, on the offscreen platform.
void startKit() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  kit::App::ensureStarted();
  kit::ResourceFile::setDirectory(SONDRX_SOURCE_DIR "/resources");
}

void BM_DialogListSignals(benchmark::State& state) {
  startKit();
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<Setup>();
    FruiModel m;
    auto d = std::make_unique<FruiDialog>(m);
    d->window().setRect(kit::Rect{0, 0, 640, 560});
    d->show();
    kit::App::instance().processEvents();
    state.ResumeTiming();
    m.setDesign(&s->rec, nullptr);
    kit::App::instance().processEvents();
    benchmark::DoNotOptimize(d->nodeList()->cells().rows());
    state.PauseTiming();
    d.reset();
    m.setDesign(nullptr, nullptr);
    s.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DialogListSignals)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DialogFilterKeystroke(benchmark::State& state) {
  startKit();
  Setup s;
  FruiModel m;
  FruiDialog d(m);
  d.window().setRect(kit::Rect{0, 0, 640, 560});
  d.show();
  m.setDesign(&s.rec, nullptr);
  kit::App::instance().processEvents();
  const char* filters[] = {"v(x1*", "v(x12*", "v(x1*", "*n9*"};
  size_t i = 0;
  for (auto _ : state) {
    d.filterItem()->setText(filters[i++ % 4]);
    d.applyFilter();
    kit::App::instance().processEvents();
    benchmark::DoNotOptimize(d.nodeList()->cells().rows());
  }
  state.counters["shown"] = static_cast<double>(m.shownNodes().size());
  m.setDesign(nullptr, nullptr);
}
BENCHMARK(BM_DialogFilterKeystroke)->Unit(benchmark::kMillisecond);

std::string tableText() {
  std::string t;
  int number = 1;
  for (int a = 0; a < 100 && number <= kInstances; ++a) {
    t += std::to_string(number++) + " x" + std::to_string(a) + ".\n";
    for (int b = 0; b < 99 && number <= kInstances; ++b)
      t += std::to_string(number++) + " x" + std::to_string(a) + ".y" + std::to_string(b) + ".\n";
  }
  return t;
}

void BM_Hierarchy(benchmark::State& state) {
  std::string t = tableText();
  for (auto _ : state) {
    std::istringstream in(t);
    auto h = FruiHierarchy::readTable(in);
    h->rebuildRows();
    h->toggleRow(0);
    benchmark::DoNotOptimize(h->size());
  }
}
BENCHMARK(BM_Hierarchy)->Unit(benchmark::kMillisecond);

void BM_RefHierarchyMap(benchmark::State& state) {
  std::vector<std::string> keys;
  for (int i = 0; i < kInstances; ++i) keys.push_back("x" + std::to_string(i));
  for (auto _ : state) {
    std::map<std::string, int> m;
    for (size_t i = 0; i < keys.size(); ++i) m.emplace(keys[i], static_cast<int>(i));
    benchmark::DoNotOptimize(m.size());
  }
}
BENCHMARK(BM_RefHierarchyMap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
