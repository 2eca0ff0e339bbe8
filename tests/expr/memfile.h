// Test fixture: result files held in memory, opened by data sets through a test opener, so a
// test shows its signals' x and y values in place.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gdm/gdm.h"

namespace exprtest {

struct MemSignal {
  std::string name;
  std::vector<std::vector<float>> sweeps;  // one array per sweep
};

struct MemSpec {
  std::vector<std::vector<double>> x;  // x values per sweep
  std::vector<MemSignal> signals;
  std::vector<double> params;  // one outer-sweep value per sweep (several sweeps)
};

// Registers files by path for the test opener (installed on first use).
void memRegister(const std::string& path, MemSpec spec);
void memClear();

// A data set (design 0 unless given) over one in-memory file, read at once.
std::unique_ptr<GdmDataSet> memDataSet(int analysis, MemSpec spec, int design = 0);

// The node of that name in a data set (loaded), or null.
gdmNode* memNode(GdmDataSet& ds, const std::string& name);

// Handy values.
std::vector<double> ramp(size_t n, double step = 1.0, double start = 0.0);
std::vector<float> values(size_t n, float (*f)(double), double step = 1.0);

}  // namespace exprtest
