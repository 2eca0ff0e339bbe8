// Data for the panel tests: data sets over in-memory result files whose signals, kinds and
// sweeps a test spells out, opened through the data manager as real files are.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gdm/dataset.h"
#include "gdm/fakewave.h"

namespace paneltest {

// A transient file: x 0..points-1 per sweep; each signal (name, type) holds k*100 + point +
// sweep*1000. Type 1 is a voltage, 8 a current.
gdmtest::FakeSpec transientOf(const std::vector<std::pair<std::string, int>>& signals, int sweeps = 1, int points = 4);

// Data sets over fake files; each made with design and analysis numbers of its own.
struct Data {
  gdmtest::FakeFiles files;
  std::vector<std::unique_ptr<GdmDataSet>> sets;
  // Opens a data set of (design, analysis) over the fake file described and reads it.
  GdmDataSet* open(gdmtest::FakeSpec spec, int design = 0, int analysis = 0);
  // A signal of a data set (loaded); null when none.
  gdmNode* node(GdmDataSet* ds, const std::string& name);
  // Replaces the file's contents and re-reads it.
  bool reread(GdmDataSet* ds, gdmtest::FakeSpec spec);
  // Deletes the data set (as closing its design does).
  void close(GdmDataSet* ds);
  std::string pathOf(const GdmDataSet* ds) const;
};

}  // namespace paneltest
