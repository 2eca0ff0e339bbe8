// Plans: saved displays, one script file per name in the current design's configuration
// folder "<base>.SAV/<name>.cfg". Evaluating a plan reopens its designs and rebuilds the
// panes; the dialogs only journal calls of the built-ins below.
//
//   planOpen(name)    deletes the panes, loads the plan; t, or nil when it is missing
//   planSave(name)    writes the plan (the folder is made when missing); t or nil
//   planDelete(name)  removes it; t or nil
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class PlanWriter;

// The current design's configuration folder; empty without a current design.
std::string planDirectory();
// Names are file names: "/", "\\", "..", NUL and the empty name are refused.
bool planNameValid(std::string_view name);
// The plans of the folder (".cfg" or ".CFG" files, without the extension), in folder order.
std::vector<std::string> planList(const std::string& directory);

// 1 on success; 0 with the error text set (or none without a current design).
int planOpenPlan(const std::string& name);
int planSavePlan(const std::string& name);
int planDeleteConfiguration(const std::string& name);

// The unreachable nodes a plan left, as the rows of the unopened-designs list: "Design: D1"
// then "     analysis:name" per distinct node. With echo the rows also go to standard error.
std::vector<std::string> planCheckNodes(bool echo);

// State that other parts of the shell keep in plans (the expression builder's macros and
// expressions): written after the designs and before the panes, cleared when a plan opens,
// before it is read, and told once it has been read.
struct PlanSection {
  std::function<void(PlanWriter&)> write;
  std::function<void()> clear;
  std::function<void()> opened;
  bool afterPanes = false;  // written after the panes (the file reader's selection comes last)
};
void planAddSection(PlanSection section);

void planDefineBuiltins();
