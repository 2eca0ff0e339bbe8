/*
 * Supplies the panel tests with data sets read from specs held in a map instead of real simulation
 * output. Opening stores a spec under the path derived from the design and analysis numbers, then
 * has the data set read that path; rereading swaps the spec under the same path. The data sets
 * belong to the fixture, and callers get plain pointers.
 */
#include <algorithm>

#include "panel_fixture.h"

namespace paneltest {

gdmtest::FakeSpec transientOf(const std::vector<std::pair<std::string, int>>& signals, int sweeps, int points) {
  std::vector<std::string> names;
  for (const auto& s : signals) names.push_back(s.first);
  gdmtest::FakeSpec spec = gdmtest::transient(names, sweeps, points);
  for (size_t i = 0; i < signals.size(); ++i) spec.signals[i].type = signals[i].second;
  if (sweeps > 1) {
    spec.outerNames = {"R"};
    // Three sweeps get the outer values 0.25, 0.5 and 0.75; a single sweep gets no outer
    // parameter.
    for (int w = 0; w < sweeps; ++w) spec.params.push_back({0.25 * (w + 1)});
  }
  return spec;
}

std::string Data::pathOf(const GdmDataSet* ds) const {
  return "/fake/d" + std::to_string(ds->designNumber()) + "a" + std::to_string(ds->analysisNumber()) + ".tr0";
}

GdmDataSet* Data::open(gdmtest::FakeSpec spec, int design, int analysis) {
  auto ds = std::make_unique<GdmDataSet>(design, analysis);
  std::string path = pathOf(ds.get());
  files->files[path] = std::move(spec);
  ds->openFile(path, false);
  ds->readPending();
  sets.push_back(std::move(ds));
  return sets.back().get();
}

gdmNode* Data::node(GdmDataSet* ds, const std::string& name) {
  gdmNode* n = ds->findByName(name);
  if (n && !n->loaded()) n->load();
  return n;
}

bool Data::reread(GdmDataSet* ds, gdmtest::FakeSpec spec) {
  files->files[pathOf(ds)] = std::move(spec);
  return ds->readFile(ds->entries()[0]) != 0;
}

void Data::close(GdmDataSet* ds) {
  auto it = std::find_if(sets.begin(), sets.end(), [&](const auto& p) { return p.get() == ds; });
  // Erasing destroys the data set, so pointers to it dangle afterwards.
  if (it != sets.end()) sets.erase(it);
}

}  // namespace paneltest
