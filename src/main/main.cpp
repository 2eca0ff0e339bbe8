// sondrx: reads the command line, opens the designs and the plan it names, then either runs a
// script in the background (-b: the windows start offscreen, and only once a call needs them) or
// shows the post window and runs the event loop until quit; an -e script runs once the loop has
// started.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

#include "design/design.h"
#include "drag/dndkit.h"
#include "error/error.h"
#include "error/notice/notice.h"
#include "expr/builtins.h"
#include "exprui/exprui.h"
#include "exprui/model.h"
#include "frui/dialog.h"
#include "frui/frui.h"
#include "general/pref.h"
#include "kit/app.h"
#include "kit/event.h"
#include "kit/prefs.h"
#include "main/options.h"
#include "main/splash.h"
#include "panel/label.h"
#include "panel/measure.h"
#include "panel/measure_dialog.h"
#include "panel/panelist.h"
#include "panel/panelwindow.h"
#include "panel/plotcmd.h"
#include "panel/printpanes.h"
#include "panel/sweepchsr.h"
#include "panel/xyplot.h"
#include "plan/plan.h"
#include "plan/plandialogs.h"
#include "post/postprint.h"
#include "post/postwin.h"
#include "post/toplevel.h"
#include "pref/prefdialog.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/journal/journal.h"
#include "qil/qil.h"
#include "qilui/cmdwin.h"
#include "widgets/mbutton/mbutton.h"
#include "widgets/xincell/xincell.h"

namespace {

// The interpreter's error stream, passed on to standard error; whatever is written to it while
// a script runs makes the script a failure in background mode.
class WatchedErrors : public std::streambuf {
 public:
  bool written = false;

 protected:
  int overflow(int c) override {
    if (c == EOF) return 0;
    written = true;
    return std::cerr.rdbuf()->sputc(static_cast<char>(c));
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n > 0) written = true;
    return std::cerr.rdbuf()->sputn(s, n);
  }
  int sync() override { return std::cerr.rdbuf()->pubsync(); }
};

WatchedErrors gErrBuf;
std::ostream gErrStream(&gErrBuf);

// The script log, truncated at start; never through a symbolic link planted in its place. A log
// that cannot be opened is a warning: the program goes on without one.
std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> gLogBuf;
std::ostream gLog(nullptr);

void openLog() {
  const int fd = ::open("QIL.log", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int err = errno;
    std::cerr << "sondrx: "
              << (err == ELOOP ? std::string("QIL.log is a symbolic link: no script log is kept")
                               : "cannot open QIL.log for writing: " + std::string(std::strerror(err)))
              << '\n';
    return;
  }
  gLogBuf = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::out);
  gLog.rdbuf(gLogBuf.get());
}

// The built-ins of the windows, panes, prints, plans and their dialogs carry windowsGate (when
// given): a background run starts its windows on the first call of one of them.
void registerAll(QILgateFn windowsGate) {
  QILinitBuiltins();
  QILregisterJournalBuiltins();
  gdmRegisterBuiltins();
  designRegisterBuiltins();
  exprDefineBuiltins();
  QILbeginGatedBuiltins(windowsGate);
  exprUIDefineBuiltins();
  pnlRegisterWindowBuiltins();
  postDefineBuiltins();
  pnlRegisterPrintBuiltins();
  planDefineBuiltins();
  postDefinePrintBuiltins();
  fruiRegisterBuiltins();
  QILendGatedBuiltins();
  // Built-ins that act on the windows only when they are up: quit asks a started kit to stop,
  // updateAll re-reads the designs' files and refreshes the panes there are.
  QILungateBuiltin("quit");
  QILungateBuiltin("updateAll");
  fruiProgramModel();
  // The system's own item and dialog classes, so that resource files may name them.
  sondrx::widgets::widgetClassesInit();
  sondrx::widgets::TextEntryList::registerClass();
  // A plan ends with the file reader's selection.
  PlanSection reader;
  reader.write = [](PlanWriter& w) {
    if (FruiModel* m = FruiModel::instance()) m->writePlan(w);
  };
  reader.afterPanes = true;
  planAddSection(std::move(reader));
}

// For the start-up benchmark: SONDRX_DRAWN_PROBE names a file that gets the milliseconds from
// the start of main to the window drawn with what start-up opened (the first frame on the
// screen, and start-up done with the paints it asked for handled); the process then ends at once.
struct DrawnProbe {
  std::string path;
  std::chrono::steady_clock::time_point start;
  bool drawn = false;
  bool settled = false;
  void check() const {
    if (!drawn || !settled) return;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (std::FILE* f = std::fopen(path.c_str(), "w")) {
      std::fprintf(f, "%.1f\n", ms);
      std::fclose(f);
    }
    std::_Exit(0);
  }
};
std::optional<DrawnProbe> gProbe;

void installDrawnProbe(std::chrono::steady_clock::time_point start) {
  const char* path = std::getenv("SONDRX_DRAWN_PROBE");
  if (!path || !*path) return;
  gProbe = DrawnProbe{path, start};
  kit::App::instance().addWindowDrawnListener([](kit::Window& w) {
    // The post window, not the splash or the launcher.
    TopLevel* top = TopLevel::instance();
    if (!top || !top->post() || &w != &top->post()->dialog()) return;
    gProbe->drawn = true;
    gProbe->check();
  });
}

// Start-up is done: once the paints it queued are handled, the probe may fire.
void settleDrawnProbe() {
  if (!gProbe) return;
  kit::App::instance().postDeferred([] {
    gProbe->settled = true;
    gProbe->check();
  });
}

// defun leaves its note in the error text; that is no failure.
bool isNote(const char* text) {
  const std::string_view t(text);
  return t.starts_with("Function ") && (t.ends_with(" defined\n") || t.ends_with(" redefined\n"));
}

QILobject* journalCall(const char* name, const std::string& arg) {
  return QILcmdApply(QILcmdString(QILcmdString(QILcommand(), name), arg), QILcmdEnd);
}

// While a script runs, each error text it sets is shown on standard error (a refused built-in
// answers nil and would otherwise say nothing) and makes the run a failure.
std::string gScriptPath;
bool gScriptFailed = false;

void scriptError(std::string_view text) {
  if (isNote(std::string(text).c_str())) return;
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::cout.flush();
  const std::string* in = QILloadingFile();
  std::cerr << "sondrx: " << (in ? *in : gScriptPath) << ": " << text << '\n';
  gScriptFailed = true;
}

// Runs the script through a journalled load; false when it could not be read or reported an
// error.
bool runScript(const std::string& path) {
  QILclearError();
  gErrBuf.written = false;
  gScriptPath = path;
  gScriptFailed = false;
  QILsetErrorListener(scriptError);
  QILobject* r = journalCall("load", path);
  QILsetErrorListener(nullptr);
  std::cout.flush();
  return r && r != QILnil() && !gErrBuf.written && !gScriptFailed;
}

// Opens the designs, then the plan; false on the first failure in background mode.
bool openDesignsAndPlan(const MainOptions& o) {
  for (const std::string& path : o.designs) {
    QILclearError();
    QILobject* r = journalCall("designOpen", path);
    if (r && r != QILnil()) continue;
    const std::string why = QILerrorText() ? QILerrorText() : "Cannot open design " + path + ".";
    if (o.background) {
      std::cerr << "sondrx: " << why << '\n' << "Cannot open design " << path << ".\n";
      return false;
    }
    errPostMessage(why, ErrSeverity::Refusal);
  }
  if (!o.plan || !designMgrCurrent()) return true;
  designMgrBeginMissing();
  gdmUnreachableReset();
  QILclearError();
  gErrBuf.written = false;
  QILobject* r = journalCall("planOpen", *o.plan);
  bool ok = true;
  if (!r || r == QILnil()) {
    if (o.background) {
      if (const char* e = QILerrorText()) std::cerr << "sondrx: " << e << '\n';
      std::cerr << "Cannot open plan " << *o.plan << ".\n";
      ok = false;
    } else {
      errPostMessage("Cannot open plan " + *o.plan + ".", ErrSeverity::Refusal);
    }
  } else if (o.background && gErrBuf.written) {
    // The plan read, but a statement in it failed (its error is above): the display is not
    // what the plan holds, so a background run stops as for a plan that does not open.
    std::cerr << "Plan " << *o.plan << " did not open cleanly.\n";
    ok = false;
  } else if (gdmUnreachableCount() > 0) {
    designMgrOpenMissing();
    designMgrBeginMissing();
    gdmUnreachableReset();
    journalCall("planOpen", *o.plan);
    if (gdmUnreachableCount() > 0) {
      if (o.background)
        planCheckNodes(true);
      else if (PlanUI* ui = planDialogs())
        ui->showUnopenedDesigns("", false);
    }
  }
  gdmUnreachableClear();
  designMgrFreeMissing();
  QILcmdClearDisplayChanged();
  return ok;
}

std::unique_ptr<drag::DndManager> gDnd;

// The drag-and-drop manager, the launcher and the post window with its first pane; the post
// window is shown (offscreen in background mode).
void openWindows(bool background) {
  gDnd = drag::dndCreateManager();
  // The plan dialogs, for the post window's Plan menu and its Exit question (never shown in
  // background mode, so not made there).
  if (!background) {
    planDialogsCreate();
    PostServices& s = postServices();
    s.planOpenDialog = [](Design* d) {
      if (PlanUI* ui = planDialogs()) ui->showOpenDialog(d);
    };
    s.planSaveDialog = [](Design* d, const PostPendingExit* pending) {
      if (PlanUI* ui = planDialogs())
        ui->showSaveDialog(d, pending ? pending->saved : nullptr, pending ? pending->cancelled : nullptr);
    };
    s.planDeleteDialog = [](Design* d) {
      if (PlanUI* ui = planDialogs()) ui->showDeleteDialog(d);
    };
  }
  sondrx::pref::PrefOwner pref;
  pref.childClosed = [] { kit::App::instance().issue("Preferences", kit::Context::enabled()); };
  postServices().preferences = [pref] { sondrx::pref::prefDialogShow(pref); };
  postServices().fileReaderToggle = [] {
    PostWindow* post = PostWindow::instance();
    fruiDialogToggle(post, post ? &post->dialog() : nullptr);
  };
  exprUIInstallPostServices();
  pnlPlotSetSweepFilterOpener([](XYPlot& p) { p.sweepChooser().toggle(&p); });
  // The Measure menu acts on every pane of the post window's pane list.
  postServices().pruneMeasurements = [] { pnlPruneMeasurements(pnlPaneListGlobal()); };
  postServices().measureDeleteSelected = [] { pnlDeleteMeasureSelected(pnlPaneListGlobal()); };
  postServices().measureDeleteAll = [] { pnlDeleteMeasureAll(pnlPaneListGlobal()); };
  postServices().measureLabelDialog = [] { pnlMeasureOpenLabelDialog(pnlPaneListGlobal()); };
  postServices().measurePrefsDialog = [] { pnlMeasureOpenPrefsDialog(pnlPaneListGlobal()); };
  TopLevel* top = topLevelCreate();
  top->openPost();
  if (PlanUI* ui = planDialogs(); ui && top->post()) ui->setOwnerWindow(&top->post()->dialog());
  top->showPost();
}

// A background run starts the kit and its windows when a call first needs them: a script that
// only reads and computes values never pays for them.
int gArgc = 0;
char** gArgv = nullptr;

void startBackgroundWindows() {
  if (kit::App::started()) return;
  // The same panes as on screen, drawn offscreen: plans and scripts act on them, prints and
  // pictures show them.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  kit::App::start(gArgc, gArgv, kit::Mode::Background);
  openWindows(true);
}

// In order: the designs, the windows (the post window with all it owns), the drag-and-drop
// manager, the messages never shown, the plan dialogs.
void shutdown() {
  designMgrCloseAll();
  sondrx::pref::prefDialogDestroy();
  fruiDialogDestroy();  // before the post window it is bound to
  exprUIDestroy();      // its window belongs to the post window's menu entry
  topLevelDestroy();
  gDnd.reset();
  pnlPrintShutdown();
  pnlWindowShutdown();
  errDiscardMessages();
  planDialogsDestroy();
  std::cout.flush();
  QILsetLogStream(nullptr);
  QILrecordingFinish();  // a recording left on is completed, not lost
  QILsetErrorStream(&std::cerr);
  QILclearError();
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  // Signals are arrays of tens of megabytes made and freed over and over: keep freed ones in
  // the heap for reuse instead of unmapping them and faulting every page in again.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);

  std::vector<std::string> args(argv + 1, argv + argc);
  const MainParse parsed = parseMainOptions(args);
  if (parsed.outcome == MainParse::Outcome::Help) {
    std::cout << mainHelpText();
    return 0;
  }
  if (parsed.outcome == MainParse::Outcome::Usage) {
    std::cerr << kUsageLine;
    return 1;
  }
  const MainOptions& o = parsed.options;

  errSetBackgroundMode(o.background);
  prefLoadDefaults("prefs.vr");
  prefLoadDefaults("design.vr");
  prefLoadDefaults("panel.vr");
  {
    std::vector<std::string> all(argv, argv + argc);
    kit::Prefs::global().takeOverrides(all);
  }

  openLog();
  gArgc = argc;
  gArgv = argv;
  registerAll(o.background ? startBackgroundWindows : nullptr);
  if (gLogBuf) QILsetLogStream(&gLog);
  QILsetOutputStream(&std::cout);
  QILsetErrorStream(&gErrStream);

  if (o.background) {
    // The windows start on first need (startBackgroundWindows); shut-down copes with either.
    bool ok = openDesignsAndPlan(o);
    if (ok && o.script) ok = runScript(*o.script);
    errPrintMessages();
    shutdown();
    return ok ? 0 : 1;
  }

  // Foreground: the kit on the display (or offscreen when there is none), notices for queued
  // messages from the first event on.
  kit::App::start(argc, argv, kit::Mode::Foreground);
  installDrawnProbe(started);
  errInstallEventHook();
  // Ctrl+Q is Exit (with its question when the display changed), run from the loop, never
  // inside its own key event.
  {
    kit::App& app = kit::App::instance();
    auto previous = std::make_shared<kit::EventHook>();
    *previous = app.setEventHook([previous](const kit::Event& e) {
      if (e.isKey() && (e.modifiers & kit::mod::Control) && (e.keyCode == 'q' || e.keyCode == 'Q'))
        kit::App::instance().postDeferred([] { postWindowClose(); });
      if (*previous) (*previous)(e);
    });
  }
  // The start-up body: the windows, the designs and the plan of the command line, the splash
  // closed, the command window with -q, the display unchanged; the -e script then runs from
  // the loop.
  std::unique_ptr<Splash> splash;
  auto startup = [&o, &splash] {
    openWindows(false);
    openDesignsAndPlan(o);
    if (splash) splash->close();
    if (o.commandWindow)
      if (TopLevel* top = TopLevel::instance(); top && top->post()) QILcommandWindowOpen(top->post()->commandWindow());
    QILcmdClearDisplayChanged();
    settleDrawnProbe();
    if (o.script) {
      const std::string script = *o.script;
      kit::App::instance().postDeferred([script] { runScript(script); });
    }
  };
  // The splash unless the preference nosplash is exactly "On"; start-up runs once it is drawn.
  const kit::Value* nosplash = kit::Prefs::global().find("nosplash");
  if (!(nosplash && nosplash->isText() && nosplash->asText() == "On")) splash = Splash::open(postVersionBanner());
  if (splash)
    splash->run(startup);
  else
    startup();
  kit::App::instance().processEvents();  // the -e script, and what start-up queued
  if (!kit::App::instance().quitting()) kit::App::instance().run();
  splash.reset();
  shutdown();
  return 0;
}
