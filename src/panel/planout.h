// The pane part of a plan: what the pane list and each plot write through a PlanWriter so
// that loading the plan into an empty pane list (with base = 0) recreates the display. All
// pnlAddPane calls come first, then each pane's curves, visibility and selection, title,
// stacked mode, scale ranges, stacked ranges, measurements and labels.
#pragma once

#include <functional>
#include <string>

class PlanWriter;
class pnlAxesList;
class pnlCurveList;
class pnlPaneList;

// What a pane's plan is made of (the XY plot supplies it).
struct pnlPanePlan {
  const pnlCurveList* curves = nullptr;
  bool hidden = false;
  bool selected = false;
  std::string title;
  bool stacked = false;
  const pnlAxesList* bottom = nullptr;
  const pnlAxesList* left = nullptr;
  const pnlAxesList* right = nullptr;
  // The measure manager's and the label list's own records (absent: nothing).
  std::function<void(PlanWriter&, int)> saveMeasures, saveLabels;
};

// Titles are cut to this many characters in a plan.
inline constexpr std::size_t kPlanTitleLimit = 255;

// The pane's calls, every pane reference written as base+i.
void pnlSavePanePlan(PlanWriter& w, int i, const pnlPanePlan& pane);
// name(base+i, log, min, max); for the list's first overlay axis (nothing without one), in
// the data's own units (powers of ten on a log axis).
void pnlSaveScaleRange(PlanWriter& w, int i, const pnlAxesList& list, const char* name);
// name(base+i, node, log, min, max); for every stacked axis of the list.
void pnlSaveStackedScaleRange(PlanWriter& w, int i, const pnlAxesList& list, const char* name);

// The pane list's part: one pnlAddPane() per pane, then each pane's calls.
void pnlPaneListSavePlan(pnlPaneList& list, PlanWriter& w);
