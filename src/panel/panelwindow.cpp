/*
 * Gives scripts one window with a pane list in it, through built-ins that share the single gWin.
 * Opening starts the kit when needed and builds window, list and view in that order; resizing,
 * writing a picture and running return nil while gWin is empty. Shutting down takes the parts down
 * from the view back, so that a later open builds everything anew.
 */
#include "panel/panelwindow.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "kit/app.h"
#include "kit/prefs.h"
#include "kit/window.h"
#include "panel/panelist.h"
#include "panel/panelistview.h"
#include "qil/qil.h"

namespace {

struct ReviewWindow {
  std::unique_ptr<kit::Dialog> window;
  std::unique_ptr<pnlPaneList> own;  // made here when no pane list exists
  // Declared last, hence destroyed first: it holds references to the list and to the window's
  // container.
  std::unique_ptr<pnlPaneListView> view;
};
std::unique_ptr<ReviewWindow> gWin;

// QT_QPA_PLATFORM=offscreen gives false even with DISPLAY set; otherwise DISPLAY decides, and an
// empty value counts as set.
bool onDisplay() {
  const char* p = std::getenv("QT_QPA_PLATFORM");
  return (!p || std::string(p) != "offscreen") && std::getenv("DISPLAY");
}

void startKit() {
  if (kit::App::started()) return;
  if (onDisplay()) {
    // Static, so that the argument count and strings outlive this call.
    static int argc = 1;
    static char name[] = "sondrx";
    static char* argv[] = {name, nullptr};
    kit::App::start(argc, argv, kit::Mode::Foreground);
  } else {
    kit::App::ensureStarted();
  }
}

QILobject* biOpen(QILobject* a) {
  int w = QILintValue(QILarg(a, 0)), h = QILintValue(QILarg(a, 1));
  if (w <= 0 || h <= 0 || w > 10000 || h > 10000) {
    QILsetError("pnlWindowOpen: width and height must be 1 to 10000 pixels");
    return QILnil();
  }
  startKit();
  // A second open keeps the window and its list, and only resizes and opens it again.
  if (!gWin) {
    gWin = std::make_unique<ReviewWindow>();
    gWin->window = pnlPaneListView::makeWindow(w, h);
    pnlPaneList* list = pnlPaneListGlobal();
    // An existing global list is only borrowed; own stays null, so closing the window does not
    // delete it.
    if (!list) {
      gWin->own = std::make_unique<pnlPaneList>();
      list = gWin->own.get();
    }
    gWin->view = std::make_unique<pnlPaneListView>(*list, gWin->window->root());
  }
  gWin->window->resize(kit::Size{w, h});
  gWin->window->open();
  kit::App::instance().processEvents();
  return QILt();
}

QILobject* biResize(QILobject* a) {
  int w = QILintValue(QILarg(a, 0)), h = QILintValue(QILarg(a, 1));
  if (!gWin || w <= 0 || h <= 0 || w > 10000 || h > 10000) return QILnil();
  gWin->window->resize(kit::Size{w, h});
  kit::App::instance().processEvents();
  return QILt();
}

QILobject* biPng(QILobject* a) {
  std::string path;
  if (!gWin || !QILtextOf(QILarg(a, 0), path) || path.empty()) return QILnil();
  // Events first, then the gathered repaints: the picture would otherwise miss changes still
  // waiting.
  kit::App::instance().processEvents();
  gWin->view->flush();
  if (!gWin->window->renderToPng(path)) {
    QILsetError("pnlWindowPng: cannot write " + path);
    return QILnil();
  }
  return QILt();
}

QILobject* biRun(QILobject*) {
  if (!gWin) return QILnil();
  // The condition tests gWin afresh, as an event may close and delete the window meanwhile. The
  // limit is 86,400,000 ms, one day.
  if (onDisplay())
    kit::App::instance().processEventsUntil([] { return !gWin || !gWin->window->isOpen(); }, 24 * 3600 * 1000);
  return QILt();
}

QILobject* biClose(QILobject*) {
  pnlWindowShutdown();
  return QILt();
}

// Symbols on every n-th point of every curve slot for this session (nothing is saved): the
// review of the curve styles shows their symbols.
QILobject* biSymbols(QILobject* a) {
  int n = QILintValue(QILarg(a, 0));
  if (n < 0) return QILnil();
  kit::Prefs::global().setOverride("FreqArray", kit::Value(kit::Array(8, kit::Value(n))));
  if (gWin) gWin->view->flush();
  return QILt();
}

const QILbuiltinDef kWindowBuiltins[] = {
    {"pnlWindowSymbols", biSymbols, "i", 1, 1, 1}, {"pnlWindowOpen", biOpen, "ii", 2, 2, 1},
    {"pnlWindowResize", biResize, "ii", 2, 2, 1},  {"pnlWindowPng", biPng, "t", 1, 1, 1},
    {"pnlWindowRun", biRun, "", 0, 0, 1},          {"pnlWindowClose", biClose, "", 0, 0, 1},
};

}  // namespace

void pnlRegisterWindowBuiltins() {
  pnlRegisterBuiltins();
  QILdefBuiltins(kWindowBuiltins);
}

void pnlWindowShutdown() {
  if (!gWin) return;
  gWin->view.reset();
  if (gWin->window) gWin->window->close();
  gWin->window.reset();
  gWin->own.reset();
  gWin.reset();
}
