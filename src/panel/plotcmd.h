// The local commands of an XY plot: the popup menu of its drawing area, with zoom and pan
// modes for that one pane, zoom full, pop zoom, the SetZoom and SetPan dialogs, the measure
// settings, stacked or overlay mode, the sweep filter, the grid and the monotonic drawing.
//
// The commands form one table that the post window joins into its command space. A command
// finds its pane by the pane number under "Pane" in its context (the menu's entries put
// their plot's number there); without a pane it does nothing and answers 1.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kit/command.h"

class XYPlot;
namespace kit {
class Menu;
}

// The 20 commands, in table order.
const std::vector<std::string>& pnlPlotCommandNames();
std::vector<kit::CommandEntry> pnlPlotCommandTable();
// Runs a local command on a plot (null: nothing); answers 1, -1 for an unknown name.
int pnlPlotRunCommand(const std::string& name, XYPlot* plot);

// Attaches the plot to the entries of a menu that hold its commands (found by name, also in
// submenus); names the menu lacks are skipped.
void pnlPlotAttachMenu(XYPlot& plot, kit::Menu& menu);

// What opens a pane's measure settings and its sweep filter instead of the defaults (the
// measure settings: nothing; the sweep filter: the pane's sweep chooser bound to it).
void pnlPlotSetMeasurePrefsOpener(std::function<void(XYPlot&)> f);
void pnlPlotSetSweepFilterOpener(std::function<void(XYPlot&)> f);

// Zoom full of one pane: X, then the stacked axis under the last press in stacked mode (all
// Y axes when none), then a refresh; refused with a message without curves.
void pnlPlotZoomFull(XYPlot& plot);

// ---- drops of signals onto a plot ----
namespace drag {
class DragItem;
}
// The kinds a plot takes: file-reader node names (7), expression-builder entries (8),
// expression texts (12) and wave-list rows (14).
bool pnlPlotAcceptsDrag(int kind);
// Every dropped signal becomes one journalled pnlAddCurve for the plot's pane. Payload rows,
// cells holding gdmNode* (or pnlNode*, or pnlCurve* for its dependent node):
//   7, 12: dependent, independent (empty: the dependent's own independent node);
//   8:     text, dependent, independent;
//   14:    dependent, sweep (int; rows of one sweep, >= 0, are skipped), independent
//          (optional: the dependent's own independent node).
// A row without a dependent node is skipped. Answers the number of rows journalled (0 for
// another kind or an empty payload).
int pnlPlotDrop(XYPlot& plot, drag::DragItem& item);
