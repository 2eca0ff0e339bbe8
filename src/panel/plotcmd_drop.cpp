// Drops of signals onto a plot: each dropped row is one journalled pnlAddCurve, so a drop
// replays from a recording like any other way of adding a curve.
#include <any>

#include "drag/dnd.h"
#include "gdm/node.h"
#include "panel/curve.h"
#include "panel/panelist.h"
#include "panel/plotcmd.h"
#include "panel/pnlnode.h"
#include "panel/xyplot.h"

namespace {

gdmNode* nodeOf(const drag::DragRow& row, size_t column) {
  if (column >= row.size() || !row[column].has_value()) return nullptr;
  const std::any& a = row[column];
  if (auto* n = std::any_cast<gdmNode*>(&a)) return *n;
  if (auto* n = std::any_cast<gdmNodePtr>(&a)) return n->get();  // the file reader's counted cells
  if (auto* n = std::any_cast<pnlNode*>(&a)) return *n ? (*n)->source() : nullptr;
  if (auto* c = std::any_cast<pnlCurve*>(&a)) return *c && (*c)->dependent() ? (*c)->dependent()->source() : nullptr;
  return nullptr;
}

}  // namespace

bool pnlPlotAcceptsDrag(int kind) {
  return kind == drag::kDragSignals || kind == drag::kDragExprEntry || kind == drag::kDragExprText ||
         kind == drag::kDragCurves;
}

int pnlPlotDrop(XYPlot& plot, drag::DragItem& item) {
  if (!pnlPlotAcceptsDrag(item.kind())) return 0;
  const drag::DragPayload* payload = item.payload();
  pnlPaneList* list = plot.paneList();
  if (!payload || !list) return 0;
  // The rows are copied first: journalling runs scripts, which may change the payload.
  const drag::DragPayload rows = *payload;
  int added = 0;
  for (const drag::DragRow& row : rows) {
    int index = list->indexOf(&plot);
    if (index <= 0) break;  // the pane went while the rows were added
    gdmNode* dependent = nullptr;
    gdmNode* independent = nullptr;
    switch (item.kind()) {
      case drag::kDragSignals:
      case drag::kDragExprText:
        dependent = nodeOf(row, 0);
        independent = nodeOf(row, 1);
        break;
      case drag::kDragExprEntry:
        dependent = nodeOf(row, 1);
        independent = nodeOf(row, 2);
        break;
      case drag::kDragCurves: {
        const int* sweep = row.size() > 1 ? std::any_cast<int>(&row[1]) : nullptr;
        if (sweep && *sweep >= 0) continue;
        dependent = nodeOf(row, 0);
        independent = nodeOf(row, 2);
        break;
      }
      default:
        break;
    }
    if (!dependent) continue;
    if (!independent) independent = dependent->independentNode();
    if (!independent) continue;
    pnlJournalAddCurve(index, dependent, independent);
    plot.redraw(0);
    ++added;
  }
  return added;
}
