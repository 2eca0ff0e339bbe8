// The post commands: each menu entry of the post window issues one of these by name. A
// command either calls one operation of the pane list, the designs or a tool window, or
// journals a script call; zoom and pan act on the panes directly and are not journalled.
#include <functional>

#include "design/design.h"
#include "design/dialogs/dialogs.h"
#include "error/error.h"
#include "kit/app.h"
#include "kit/console.h"
#include "kit/window.h"
#include "panel/axislist.h"
#include "panel/label.h"
#include "panel/mode.h"
#include "panel/pane.h"
#include "panel/panelist.h"
#include "panel/printpanes.h"
#include "panel/xyplot.h"
#include "post/postwin.h"
#include "qil/journal/journal.h"
#include "qilui/cmdwin.h"

namespace {

using Handler = std::function<int(PostWindow&)>;

// A row whose handler finds its post window in the context; without one it refuses.
kit::CommandEntry row(const char* name, Handler h) {
  // The empty last member is the state query; of the entries here only postPreferences supplies
  // one.
  return kit::CommandEntry{name,
                           [h](const kit::Command&, kit::Context& c) {
                             // Looked up each time the command is issued, so one table can serve
                             // whichever window the context leads to, and no entry holds a window
                             // pointer.
                             PostWindow* w = postWindowOf(c);
                             return w ? h(*w) : 0;
                           },
                           {}};
}

// Does nothing, but still goes through row: it answers 1 with a post window and 0 without one.
kit::CommandEntry nothing(const char* name) {
  return row(name, [](PostWindow&) { return 1; });
}

// Commands on the selected panes say so when none is selected; the pane list's own walks
// would silently do nothing.
bool anySelected(PostWindow& w) {
  if (w.paneList().anySelected()) return true;
  errPostMessage("No selected panels.", ErrSeverity::Select);
  return false;
}

// The selection is tested before f runs, so f can count on at least one selected pane.
// changesDisplay sets the mark after f; an entry whose own function sets the mark leaves it false.
kit::CommandEntry onSelected(const char* name, std::function<void(pnlPaneList&)> f, bool changesDisplay = false) {
  return row(name, [f, changesDisplay](PostWindow& w) {
    if (!anySelected(w)) return 0;
    f(w.paneList());
    // Not journalled, but what a plan saves changed.
    if (changesDisplay) QILcmdSetDisplayChanged();
    return 1;
  });
}

kit::CommandEntry zoomMode(const char* name, int mode) {
  // There is no selection test or message here, unlike onSelected, and the display is not marked
  // as changed. The mode goes to zoomSelected as given. The numbers do not follow the order of the
  // table: postZoomInBox is 3 and postZoomOutX is 4, so a new entry cannot just count on from its
  // neighbour.
  return row(name, [mode](PostWindow& w) {
    w.paneList().zoomSelected(mode);
    return 1;
  });
}

// A service of a dialog above this window; a command whose service is missing is disabled,
// so reaching here without it changes nothing.
kit::CommandEntry service(const char* name, std::function<void()> PostServices::*member) {
  // The entry keeps a pointer to member, not the function itself, so a service that is set or
  // replaced after the table was built is still found.
  return row(name, [member](PostWindow&) {
    const auto& f = postServices().*member;
    if (!f) return 0;
    f();
    return 1;
  });
}

// which picks the dialog: 0 opens, 1 saves, 2 deletes. The design is checked here because each of
// these calls is handed one.
kit::CommandEntry planCommand(const char* name, int which) {
  return row(name, [which](PostWindow&) {
    Design* d = designMgrCurrent();
    if (!d) {
      errPostMessage("No current design", ErrSeverity::Refusal);
      return 0;
    }
    PostServices& s = postServices();
    if (which == 0 && s.planOpenDialog) s.planOpenDialog(d);
    if (which == 1) {
      // Only saving has a substitute when its service is not set; opening and deleting have none.
      if (s.planSaveDialog)
        s.planSaveDialog(d, nullptr);
      else
        postPlanSaveFallback(d);
    }
    if (which == 2 && s.planDeleteDialog) s.planDeleteDialog(d);
    return 1;
  });
}

// A current pane with an index above 0 decides alone: if it is not an XYPlot the result is null,
// even when other plots are selected. Otherwise the first selected plot from index 1 on is taken.
// With pane 0 current and plots 2 and 3 selected, that is plot 2.
XYPlot* actedOnPlot(pnlPaneList& list) {
  if (pnlPane* p = list.currentPane(); p && list.indexOf(p) > 0) return dynamic_cast<XYPlot*>(p);
  for (int i = 1; i < list.paneCount(); ++i)
    if (XYPlot* p = list.plotAt(i); p && p->selected()) return p;
  return nullptr;
}

// The names are what the menu entries issue, so renaming a row here means changing its menu entry
// as well. The functions capture no window and get it, or its pane list, as their argument.
std::vector<kit::CommandEntry> makePostTable() {
  return {
      row("postOpenFile",
          [](PostWindow&) {
            designMgrShowOpen();
            return 1;
          }),
      row("postCloseFile",
          [](PostWindow&) {
            designMgrShowClose();
            return 1;
          }),
      row("postCurrentFile",
          [](PostWindow&) {
            designMgrShowSelect();
            return 1;
          }),
      kit::CommandEntry{"postPreferences",
                        [](const kit::Command&, kit::Context& c) {
                          // Written out instead of using row because it also needs a state query,
                          // so it has to test for its window itself.
                          if (!postWindowOf(c)) return 0;
                          // Issued before the service is called, and whether or not one is set.
                          kit::App::instance().issue("Preferences", kit::Context::disabled());
                          if (const auto& f = postServices().preferences) f();
                          return 1;
                        },
                        // The state query only finds its window.
                        [](const kit::Command&, kit::Context& c) { return postWindowOf(c) ? 1 : 0; }},
      row("postExit",
          [](PostWindow& w) {
            w.close();
            return 1;
          }),
      row("postClose",
          [](PostWindow& w) {
            // Only hides the window; postExit is the entry that closes it.
            w.hide();
            return 1;
          }),
      nothing("postDataViewAdd"),
      nothing("postDataViewDelete"),
      nothing("postDataViewPrint"),
      nothing("postDataViewHistory"),
      nothing("postDataViewClose"),
      row("postAddPane",
          [](PostWindow&) {
            // Marked before the pane is added, so the mark stands whatever the pane list answers.
            // That answer becomes the command's result.
            QILcmdSetDisplayChanged();
            return pnlPaneListAddPane(nullptr);
          }),
      onSelected("postDeletePane",
                 [](pnlPaneList& l) {
                   // Sets the mark itself, before the panes go, and so leaves the changesDisplay
                   // argument of onSelected at false. The next two entries do the same.
                   QILcmdSetDisplayChanged();
                   l.deleteSelectedPanes();
                 }),
      onSelected("postDelCurve",
                 [](pnlPaneList& l) {
                   QILcmdSetDisplayChanged();
                   l.deleteSelectedCurves();
                 }),
      onSelected("postHidePane",
                 [](pnlPaneList& l) {
                   QILcmdSetDisplayChanged();
                   l.hideSelectedPanes();
                 }),
      service("postOpenExpressions", &PostServices::expressionsToggle),
      nothing("postOpenPaneList"),
      service("postSelectNodes", &PostServices::fileReaderToggle),
      row("postQILDialog",
          [](PostWindow& w) {
            // Without a command window there is nothing to open, and the command answers 0.
            if (!w.commandWindow()) return 0;
            QILcommandWindowOpen(w.commandWindow());
            return 1;
          }),
      zoomMode("postZoomInX", 1),
      zoomMode("postZoomInY", 2),
      zoomMode("postZoomOutX", 4),
      zoomMode("postZoomOutY", 5),
      zoomMode("postZoomInBox", 3),
      zoomMode("postZoomOutBox", 6),
      zoomMode("postPanX", 7),
      zoomMode("postPanY", 8),
      zoomMode("postPanXY", 9),
      onSelected("postPopZoom",
                 [](pnlPaneList& l) {
                   l.popZoomSelected();
                   l.refreshSelected();
                 }),
      row("postSetZoom",
          [](PostWindow& w) {
            // Not wrapped in onSelected, so no message about a missing selection comes from here.
            w.paneList().setZoomSelected();
            return 1;
          }),
      onSelected("postZoomFull",
                 [](pnlPaneList& l) {
                   // Both axes are changed first, and one refresh then covers the two.
                   l.zoomFullXSelected();
                   l.zoomFullYSelected();
                   l.refreshSelected();
                 }),
      onSelected(
          "GlobalStackOverlay", [](pnlPaneList& l) { l.toggleStackedSelected(); }, true),
      onSelected(
          "postYPlotModeLinear",
          [](pnlPaneList& l) {
            // The linear and log entries differ only in this number, 0 here and 1 for log. The
            // true at the end has onSelected mark the display, since the scale type is set without
            // the journal.
            l.setYScaleTypeSelected(0);
            l.refreshSelected();
          },
          true),
      onSelected(
          "postYPlotModeLog",
          [](pnlPaneList& l) {
            l.setYScaleTypeSelected(1);
            l.refreshSelected();
          },
          true),
      row("postPrintAllPanes",
          [](PostWindow&) {
            pnlOpenPrintSetup();
            return 1;
          }),
      planCommand("postPlanOpen", 0),
      planCommand("postPlanSave", 1),
      planCommand("postPlanDelete", 2),
      row("postPlanImport",
          [](PostWindow&) {
            kit::consoleWrite("Import plan\n");
            return 1;
          }),
      row("postPlanPlan",
          [](PostWindow&) {
            kit::consoleWrite("Plan plan\n");
            return 1;
          }),
      row("postMeasurePt",
          [](PostWindow& w) {
            // The two measuring entries differ only in this number: 19 here, 20 for
            // postMeasurePtToPt.
            w.paneList().modes().measureSelected(19);
            return 1;
          }),
      row("postMeasurePtToPt",
          [](PostWindow& w) {
            w.paneList().modes().measureSelected(20);
            return 1;
          }),
      service("postMeasureDelete", &PostServices::measureDeleteSelected),
      service("postMeasureDeleteAll", &PostServices::measureDeleteAll),
      service("postMeasureLabel", &PostServices::measureLabelDialog),
      service("postMeasurePrefs", &PostServices::measurePrefsDialog),
      row("postAnchorCursor",
          [](PostWindow& w) {
            w.paneList().modes().startAnchorCursor();
            return 1;
          }),
      row("postRemoveAnchors",
          [](PostWindow& w) {
            w.paneList().modes().removeAnchors();
            return 1;
          }),
      row("postUpdateAll",
          [](PostWindow&) {
            // Lives until the handler returns, so the busy cursor covers the whole update.
            kit::BusyCursor busy;
            // Goes through the journal as a script call, unlike most entries here, which call the
            // pane list or a service directly.
            QILcmdApply(QILcmdString(QILcommand(), "updateAll"), QILcmdEnd);
            return 1;
          }),
      nothing("postUpdatePanel"),
      row("postLabelAdd",
          [](PostWindow&) {
            pnlLabelOpenDialog();
            return 1;
          }),
      row("postLabelDelete",
          [](PostWindow&) {
            pnlLabelDeleteSelected();
            return 1;
          }),
      nothing("postRunCORVASIM"),
  };
}

std::vector<kit::CommandEntry> makeAxesTable() {
  return {row("postOpenScaleDialog", [](PostWindow& w) {
    // Just one plot is acted on, even when several are selected; the dialog opened is that of its
    // left axes.
    XYPlot* p = actedOnPlot(w.paneList());
    if (!p) {
      errPostMessage("No selected panels.", ErrSeverity::Select);
      return 0;
    }
    p->leftAxes().axisOpenScaleDialog(nullptr);
    return 1;
  })};
}

}  // namespace

const std::vector<kit::CommandEntry>& PostWindow::postCommandTable() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const std::vector<kit::CommandEntry> t = makePostTable();
  return t;
}

const std::vector<kit::CommandEntry>& postAxesCommandTable() {
  static const std::vector<kit::CommandEntry> t = makeAxesTable();
  return t;
}
