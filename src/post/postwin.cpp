/*
 * Builds and runs the post window: loads its dialogs, attaches the pane list, keeps the panel menu
 * and the pane drop site in step with it, and leads the user through saving before the program
 * ends. Quitting goes through the interpreter as a command, which arrives at the built-in
 * registered at the end. Optional dialogs are reached through the shared services, which must be
 * filled in before construction because the commands are enabled or disabled there. Callbacks that
 * may outlive the window hold a weak pointer and do nothing once it has expired.
 */
#include "post/postwin.h"

#include <any>
#include <climits>
#include <filesystem>
#include <optional>
#include <utility>

#include "design/design.h"
#include "drag/dnd.h"
#include "drag/dndkit.h"
#include "error/error.h"
#include "gdm/dataset.h"
#include "kit/app.h"
#include "kit/console.h"
#include "kit/event.h"
#include "kit/resource.h"
#include "kit/window.h"
#include "panel/pane.h"
#include "panel/panelist.h"
#include "panel/panelistview.h"
#include "panel/plotcmd.h"
#include "panel/printpanes.h"
#include "post/toplevel.h"
#include "qil/journal/journal.h"
#include "qil/qil.h"
#include "qilui/cmdwin.h"

namespace {

PostWindow* gPost = nullptr;

// A function-local static, so a table can be added from any point of start-up. The constructor
// copies the tables, so one added later does not reach a window that already exists.
std::vector<std::vector<kit::CommandEntry>>& extraTables() {
  static std::vector<std::vector<kit::CommandEntry>> t;
  return t;
}

// Builds a command with the given name and no arguments and has the interpreter apply it; the
// result is left to the caller, and the callers here ignore it.
QILobject* journal(const char* name) { return QILcmdApply(QILcmdString(QILcommand(), name), QILcmdEnd); }

}  // namespace

PostServices& postServices() {
  static PostServices s;
  return s;
}

void postAddCommandTable(std::vector<kit::CommandEntry> table) { extraTables().push_back(std::move(table)); }

std::string postVersionBanner() { return "Trazel 97.4  (980105)"; }

std::string postUpdateMessage(int status) {
  switch (status) {
    case 0:
    case 1:
      return "";
    case 3:
      return "Empty data files in design.";
    case 4:
      return "Stale NFS handle.";
    case 5:
      return "Error opening files.";
    case 6:
      return "Error closing file.";
    case 7:
      return "Unknown file error.";
    case 9:
      return "Fatal error.";
    // Every status without its own case lands here, 2 and 8 as well as negative values.
    default:
      return "Bad data files in design.";
  }
}

// ---- the pane-list drop site: a pane dragged by its title (or a panel-list row) moves to
// where it is dropped in the column ----

class PostWindow::PaneDropSite final : public drag::DropSite {
 public:
  explicit PaneDropSite(PostWindow& w) : DropSite(&w.dialog()), w_(w) {}

  // Without the container the bounds are an empty rectangle, which leaves no area to drop on.
  kit::Rect bounds() const override {
    kit::Item* box = w_.dialog().findItem("PaneListContainer");
    return box ? box->rectInWindow(true) : kit::Rect{};
  }
  bool accepts(drag::DragItem& item, const drag::DndEvent&) override {
    return item.kind() == drag::kDragPane || item.kind() == drag::kDragPanelPanes;
  }
  bool drop(drag::DragItem& item, const drag::DndEvent& ev) override {
    const drag::DragPayload* rows = item.payload();
    if (!rows) return false;
    // The first cell of a row holds the pane pointer. The pointer form of any_cast gives null for
    // another type instead of throwing, so such a row is handled like an empty one and gets a new
    // pane.
    for (const drag::DragRow& row : *rows) {
      pnlPane* dragged = nullptr;
      if (!row.empty())
        if (auto* p = std::any_cast<pnlPane*>(&row.front())) dragged = *p;
      if (!dragged) {
        // The panel list's empty row: a new pane, which then moves like a dragged one.
        int index = 0;
        if (!pnlPaneListAddPane(&index) || index <= 0) return true;
        dragged = w_.paneList().paneAt(index);
        if (!dragged) return true;
      }
      movePane(dragged, ev.pos);
    }
    return true;
  }

 private:
  // Dropped on the upper half of a pane the dragged one goes before it, on the lower half
  // after it (so any place in the column can be reached, the top included).
  void movePane(pnlPane* dragged, kit::Point screen) const {
    kit::DrawingItem* view = w_.paneListView().item();
    if (!view) return;
    // The drop position is made relative to the view's origin, because pane rectangles are
    // compared in that frame.
    const kit::Rect r = view->rectInWindow(true);
    const kit::Point local{screen.x - r.x, screen.y - r.y};
    pnlPaneList& list = w_.paneList();
    const int from = list.indexOf(dragged);
    // Index 0 is not a real pane: panes are numbered from 1, and an unknown pane is turned away
    // here too.
    if (from <= 0) return;
    for (int i = 1; i < list.paneCount(); ++i) {
      pnlPane* p = list.paneAt(i);
      // Hidden panes are passed over, and so is the dragged pane itself, so dropping a pane on
      // itself moves nothing.
      if (!p || !p->visible() || !p->rect().contains(local) || p == dragged) continue;
      // y grows upward: the upper half is above the middle.
      const bool upper = local.y >= p->rect().y + p->rect().height / 2;
      // The target is the index the pane goes after. With pane 3 dropped on pane 1, the upper half
      // passes (3, 0) and the lower half (3, 1). For a rectangle with y 100 and height 50 the
      // middle is 125, so y 130 counts as upper and 110 as lower.
      pnlJournalMovePane(from, upper ? i - 1 : i);
      return;
    }
  }
  PostWindow& w_;
};

// ---- construction ----

PostWindow::PostWindow(const kit::ResourceFile* res, TopLevel* owner) : owner_(owner) {
  // Keeps a resource opened here alive to the end of the constructor, since res then points into
  // it and is used again for the exit notice.
  std::optional<kit::ResourceFile> own;
  if (!res) res = &own.emplace(kit::ResourceFile::open("post.vr"));
  dialog_ = kit::Dialog::load(*res, "Postprocessor");
  dialog_->setData(this);
  dialog_->setTitle(postVersionBanner());
  // The post table, the axes-list table and the plot's local commands (its popup menu).
  std::vector<std::vector<kit::CommandEntry>> tables{postCommandTable(), postAxesCommandTable(), pnlPlotCommandTable()};
  for (const auto& t : extraTables()) tables.push_back(t);
  dialog_->setCommandSpace(kit::CommandSpace::fromTables(tables));
  winPlaceFromPrefs(*dialog_, "Postprocessor", true);
  // The close box enters the Exit flow instead of just closing the window.
  dialog_->setCloseHandler([this](kit::Window&) { close(); });
  // Presses, drags and releases go to the drag-and-drop manager first (pane titles, lists).
  kit::Window* w = dialog_.get();
  dialog_->setEventFilter([w](const kit::Event& ev) { return drag::dndRouteEvent(*w, ev); });

  cmdwin_ = std::make_unique<QILCommandWindow>();

  kit::Item* box = dialog_->findItem("PaneListContainer");
  auto* container = dynamic_cast<kit::Container*>(box);
  if (!container) throw kit::ResourceError("post.vr: the dialog Postprocessor has no container PaneListContainer");
  list_ = pnlPaneListGlobal();
  // A global pane list is shared and not owned; only a list made here is kept in ownList_. The
  // destructor therefore has to take its hooks out of a list that may live on.
  if (!list_) {
    ownList_ = std::make_unique<pnlPaneList>();
    list_ = ownList_.get();
  }
  view_ = std::make_unique<pnlPaneListView>(*list_, *container, "PaneList");
  // Measuring and the anchor cursor show their readouts in this window's row of them.
  list_->modeHooks().readoutWindow = dialog_.get();
  pnlBindPrintSetup(this, dialog_.get());
  // The list and the application's deferred calls can hold these callbacks longer than the window
  // lives; the weak pointer expires with the window and turns them into no-ops.
  std::weak_ptr<bool> alive = alive_;
  list_->setRowsChanged([this, alive] {
    if (alive.expired()) return;
    rebuildPanelsMenu();
  });
  // A count of 1 means no pane yet, as index 0 is not one; this gives the window its first pane.
  if (list_->paneCount() <= 1) pnlPaneListAddPane(nullptr);

  exit_ = kit::Dialog::load(*res, "PostExitNotice");
  exit_->setOwner(dialog_.get());
  exit_->setModal(true);
  if (auto* b = exit_->find<kit::Button>("Save")) b->setHandler([this](kit::Button&) { exitSave(); });
  if (auto* b = exit_->find<kit::Button>("Exit")) b->setHandler([this](kit::Button&) { exitQuit(); });
  exit_->setCloseHandler([](kit::Window& n) { n.close(); });

  if (kit::MenuBar* bar = dialog_->menuBar())
    if (kit::Menu* util = bar->findMenu("postUtilitiesMenu"))
      if (kit::MenuEntry* run = util->findEntry("postRunCORVASIM")) util->removeEntry(run);
  rebuildPanelsMenu();
  disableMissingServices();
  // Set last, so that a constructor that throws leaves no pointer to a half-built window behind.
  gPost = this;
}

// The order matters: first everything outside that points at this window is detached (list hooks,
// drop site, print setup), then the parts go. The view refers to the pane list and so goes before
// it, and the main dialog goes last because the others use it as owner or container.
PostWindow::~PostWindow() {
  *alive_ = false;
  if (gPost == this) gPost = nullptr;
  if (list_) {
    list_->setRowsChanged(nullptr);
    if (list_->modeHooks().readoutWindow == dialog_.get()) list_->modeHooks().readoutWindow = nullptr;
  }
  if (dropSite_) {
    if (drag::DndManager* m = drag::dndGetManager()) m->removeDropSite(dropSite_.get());
    dropSite_.reset();
  }
  pnlPrintShutdown();
  if (exit_) exit_->close();
  planSave_.reset();
  exit_.reset();
  cmdwin_.reset();
  view_.reset();
  ownList_.reset();
  dialog_.reset();
}

PostWindow* PostWindow::instance() { return gPost; }

// Each command is enabled only if its service is set at this moment. Saving a plan is not in the
// list because it has the built-in fallback dialog.
void PostWindow::disableMissingServices() {
  const PostServices& s = postServices();
  kit::App& app = kit::App::instance();
  auto state = [&](const char* command, bool on) { app.setCommandEnabled(command, on); };
  state("postPlanOpen", static_cast<bool>(s.planOpenDialog));
  state("postPlanDelete", static_cast<bool>(s.planDeleteDialog));
  state("postSelectNodes", static_cast<bool>(s.fileReaderToggle));
  state("postOpenExpressions", static_cast<bool>(s.expressionsToggle));
  state("postMeasureDelete", static_cast<bool>(s.measureDeleteSelected));
  state("postMeasureDeleteAll", static_cast<bool>(s.measureDeleteAll));
  state("postMeasureLabel", static_cast<bool>(s.measureLabelDialog));
  state("postMeasurePrefs", static_cast<bool>(s.measurePrefsDialog));
  state("postPreferences", static_cast<bool>(s.preferences));
  // The panel list dialog is not part of this program: its entry stays greyed.
  state("postOpenPaneList", false);
}

// One check entry per pane, checked while the pane is shown; choosing one shows or hides it.
void PostWindow::rebuildPanelsMenu() {
  kit::MenuBar* bar = dialog_->menuBar();
  kit::Menu* menu = bar ? bar->findMenu("postPanels") : nullptr;
  if (!menu) return;
  const auto& rows = list_->rows();
  // Row 0 is not a pane, so four rows make three menu entries; an empty list gives 0 rather than
  // wrapping below zero.
  const size_t wanted = rows.size() > 1 ? rows.size() - 1 : 0;
  // With an unchanged count the entries are updated in place. Toggling a pane from its own entry
  // takes this path, so the entry whose handler is running is not destroyed.
  if (menu->entries().size() == wanted) {
    for (size_t i = 0; i < wanted; ++i) {
      kit::MenuEntry* e = menu->entries()[i].get();
      e->setTitle(rows[i + 1].title);
      e->setChecked(rows[i + 1].checked);
    }
    return;
  }
  // Entries are replaced from the loop, never under the entry being chosen.
  std::weak_ptr<bool> alive = alive_;
  auto rebuild = [this, alive] {
    if (alive.expired()) return;
    kit::MenuBar* b = dialog_->menuBar();
    kit::Menu* m = b ? b->findMenu("postPanels") : nullptr;
    if (!m) return;
    while (!m->entries().empty()) m->removeEntry(m->entries().back().get());
    // The rows are read again here, because a deferred rebuild may run after further changes to
    // the list.
    const auto& r = list_->rows();
    for (size_t i = 1; i < r.size(); ++i) {
      kit::MenuEntry* e =
          m->addCheckEntry("postPanel" + std::to_string(i), r[i].title, r[i].checked, static_cast<int>(i));
      e->onChoose([this, alive](kit::MenuEntry& entry) {
        if (alive.expired()) return;
        const int row = entry.index();
        if (!list_->rowToggled(row)) kit::App::instance().beep();
        // The entry shows the pane's state, whatever the toggle did.
        if (pnlPane* p = list_->paneAt(row)) entry.setChecked(p->visible());
      });
    }
  };
  // Rebuilding at once is only done while the menu is empty and the window not yet open, when no
  // entry can be in use.
  if (menu->entries().empty() && !dialog_->isOpen())
    rebuild();
  else
    kit::App::instance().postDeferred(rebuild);
}

void PostWindow::installDropSite() {
  drag::DndManager* m = drag::dndGetManager();
  // Without a drag-and-drop manager nothing is registered; the next show tries again.
  if (!m) return;
  if (!dropSite_) dropSite_ = std::make_unique<PaneDropSite>(*this);
  // Removing first keeps exactly one registration however often the window is shown.
  m->removeDropSite(dropSite_.get());
  m->addDropSite(dropSite_.get());
}

int PostWindow::show() {
  if (dialog_->isOpen())
    dialog_->raise();
  else
    dialog_->open();
  installDropSite();
  return 1;
}

void PostWindow::showAt(int x, int y, int width, int height) {
  dialog_->setRect(kit::Rect{x, y, width, height});
  show();
}

void PostWindow::hide() {
  // The early return means the owner is told only when an open window is really closed.
  if (!dialog_->isOpen()) return;
  dialog_->close();
  if (owner_) owner_->postClosed();
}

void PostWindow::close() {
  if (!QILcmdDisplayChanged()) {
    journal("quit");
    return;
  }
  // A background run has nobody to answer the question, so it quits even if the display changed.
  if (kit::App::instance().background()) {
    journal("quit");
    return;
  }
  exit_->open();
  exit_->raise();
}

void PostWindow::exitSave() {
  Design* d = designMgrCurrent();
  if (!d) {
    errPostMessage("No current design", ErrSeverity::Refusal);
    return;
  }
  exit_->close();
  std::weak_ptr<bool> alive = alive_;
  // The saved callback captures nothing, so it does not depend on the window; the cancelled one
  // touches the exit dialog and therefore checks first that the window still exists.
  pendingExit_.saved = [] { journal("quit"); };
  pendingExit_.cancelled = [this, alive] {
    if (alive.expired()) return;
    exit_->open();
    exit_->raise();
  };
  // The service receives a pointer to a member, which stays valid only as long as this window.
  if (const auto& f = postServices().planSaveDialog) {
    f(d, &pendingExit_);
    return;
  }
  openPlanSaveFallback(d, true);
}

void PostWindow::openPlanSaveFallback(Design* d, bool pending) {
  // Set on every opening, because the dialog is built once and reused: its handlers read this flag
  // when pressed, so a save from the menu after an abandoned Exit does not quit the program.
  savingForExit_ = pending;
  kit::Dialog& dlg = planSaveFallback();
  if (auto* l = dlg.find<kit::Label>("designName")) l->setText(d->basePath() + ".SAV");
  if (auto* t = dlg.find<kit::TextItem>("plan")) {
    t->setText("");
    dlg.setCurrent(t);
  }
  dlg.open();
  dlg.raise();
}

void postPlanSaveFallback(Design* design) {
  if (gPost && design) gPost->openPlanSaveFallback(design, false);
}

// Save writes the plan through planSave; the program quits only once it was written. Cancel
// (or a failed save) brings the Exit question back.
kit::Dialog& PostWindow::planSaveFallback() {
  // Built on first use and kept; later calls return the same dialog with its handlers already
  // attached.
  if (planSave_) return *planSave_;
  planSave_ = kit::Dialog::load(kit::ResourceFile::open("post.vr"), "PostPlanSave");
  planSave_->setOwner(dialog_.get());
  planSave_->setModal(true);
  kit::Dialog* dlg = planSave_.get();
  auto cancel = [this, dlg] {
    dlg->close();
    if (savingForExit_ && pendingExit_.cancelled) pendingExit_.cancelled();
  };
  if (auto* b = dlg->find<kit::Button>("cancel")) b->setHandler([cancel](kit::Button&) { cancel(); });
  dlg->setCloseHandler([cancel](kit::Window&) { cancel(); });
  auto save = [this, dlg] {
    auto* t = dlg->find<kit::TextItem>("plan");
    const std::string name = t ? t->text() : "";
    if (name.empty()) {
      errPostMessage("No name entered for configuration.", ErrSeverity::Refusal);
      return;
    }
    // For base path /d/run1 and name a, the file looked for is /d/run1.SAV/a.cfg. The error_code
    // form does not throw, and a failed lookup counts as no such file. Any answer but 0 to the
    // overwrite question leaves the dialog open so another name can be typed.
    if (Design* d = designMgrCurrent()) {
      std::error_code ec;
      const std::filesystem::path file = std::filesystem::path(d->basePath() + ".SAV") / (name + ".cfg");
      if (std::filesystem::exists(file, ec) &&
          kit::noticeBlock("Plan \"" + name + "\" already exists, overwrite?", "Cancel") != 0)
        return;
    }
    dlg->close();
    // Clears old error text, so that what is read after the command belongs to this save.
    QILclearError();
    QILobject* r = QILcmdApply(QILcmdString(QILcmdString(QILcommand(), "planSave"), name), QILcmdEnd);
    const char* err = QILerrorText();
    // Either sign of failure is enough: a nil result or an error text left behind.
    if (QILisNil(r) || err) {
      // A plan that was not written must not lose the display: the question comes back.
      errPostMessage(err ? std::string(err) : "Error creating plan file.", ErrSeverity::Refusal);
      if (savingForExit_ && pendingExit_.cancelled) pendingExit_.cancelled();
      return;
    }
    if (savingForExit_ && pendingExit_.saved) pendingExit_.saved();
  };
  if (auto* b = dlg->find<kit::Button>("save")) b->setHandler([save](kit::Button&) { save(); });
  if (auto* t = dlg->find<kit::TextItem>("plan")) t->onEnter([save](kit::TextItem&) { save(); });
  return *planSave_;
}

void PostWindow::exitQuit() {
  exit_->close();
  journal("quit");
}

// The files are read again before expressions are recomputed and measurements pruned, since both
// depend on the new data; the panes are refreshed last to show the result. The status starts at 1,
// which has no message, so a status left untouched stays silent.
void PostWindow::updateAll() {
  designMgrRefresh();
  int status = 1;
  gdmUpdateAll(&status);
  const std::string text = postUpdateMessage(status);
  if (!text.empty()) errPostMessage(text, ErrSeverity::Refusal);
  if (const auto& f = postServices().recomputeExpressions) f();
  if (const auto& f = postServices().pruneMeasurements) f();
  list_->refreshAll();
}

// ---- program-wide operations ----

PostWindow* postWindowCreate(const kit::ResourceFile* res, TopLevel* owner) {
  // A second call returns the existing window and ignores both arguments.
  if (gPost) return gPost;
  return new PostWindow(res, owner);
}

int postWindowShow() { return gPost ? gPost->show() : 0; }
void postWindowHide() {
  if (gPost) gPost->hide();
}
void postWindowClose() {
  if (gPost) gPost->close();
}

PostWindow* postWindowOf(const kit::Context& context) {
  // The cast relies on the dialog's data being the pointer the constructor stored, so the context
  // must carry the post window's dialog or none.
  return context.dialog ? static_cast<PostWindow*>(context.dialog->data()) : gPost;
}

// ---- built-ins ----

namespace {

QILobject* biQuit(QILobject*) {
  // The interpreter can run without an application; then there is no event loop to end and only
  // the exit value is returned.
  if (kit::App::started()) kit::App::instance().quit(0);
  return QILexitValue();
}

QILobject* biUpdateAll(QILobject*) {
  if (gPost) {
    gPost->updateAll();
  } else {
    // The same steps as the window's own update, without the pane refresh.
    designMgrRefresh();
    int status = 1;
    gdmUpdateAll(&status);
    const std::string text = postUpdateMessage(status);
    if (!text.empty()) errPostMessage(text, ErrSeverity::Refusal);
    if (const auto& f = postServices().recomputeExpressions) f();
    if (const auto& f = postServices().pruneMeasurements) f();
  }
  return QILt();
}

// The review built-ins of scripts act on the post window once it exists; before, on the
// plain window of the panel library.
struct Previous {
  // A member stays null if no built-in of that name was found, and the matching function below
  // then answers nil.
  QILbuiltinFn open = nullptr, resize = nullptr, png = nullptr, run = nullptr, close = nullptr;
};
Previous gPrevious;

// Gives null when the symbol has no function or one that is not a built-in of this kind.
QILbuiltinFn lookup(const char* name) {
  auto* b = dynamic_cast<QILbinary*>(QILsymbolIntern(name)->function());
  return b ? b->fn : nullptr;
}

// Both sides must lie in 1 to 10000, so 10000 passes while 0 and 10001 do not.
bool sizeOk(int w, int h) { return w > 0 && h > 0 && w <= 10000 && h <= 10000; }

QILobject* biWindowOpen(QILobject* a) {
  if (!gPost) return gPrevious.open ? gPrevious.open(a) : QILnil();
  const int w = QILintValue(QILarg(a, 0)), h = QILintValue(QILarg(a, 1));
  if (!sizeOk(w, h)) {
    QILsetError("pnlWindowOpen: width and height must be 1 to 10000 pixels");
    return QILnil();
  }
  gPost->dialog().resize(kit::Size{w, h});
  gPost->show();
  kit::App::instance().processEvents();
  return QILt();
}

QILobject* biWindowResize(QILobject* a) {
  if (!gPost) return gPrevious.resize ? gPrevious.resize(a) : QILnil();
  const int w = QILintValue(QILarg(a, 0)), h = QILintValue(QILarg(a, 1));
  if (!sizeOk(w, h)) return QILnil();
  gPost->dialog().resize(kit::Size{w, h});
  kit::App::instance().processEvents();
  return QILt();
}

QILobject* biWindowPng(QILobject* a) {
  if (!gPost) return gPrevious.png ? gPrevious.png(a) : QILnil();
  std::string path;
  if (!QILtextOf(QILarg(a, 0), path) || path.empty()) return QILnil();
  // Pending events and drawing are finished first, so the picture shows the current state of the
  // panes.
  kit::App::instance().processEvents();
  gPost->paneListView().flush();
  if (!gPost->dialog().renderToPng(path)) {
    QILsetError("pnlWindowPng: cannot write " + path);
    return QILnil();
  }
  return QILt();
}

// The post window runs in the program's own loop: nothing to wait for here.
QILobject* biWindowRun(QILobject* a) {
  if (!gPost) return gPrevious.run ? gPrevious.run(a) : QILnil();
  return QILt();
}

// Answers t without closing the post window, which outlasts a script's call.
QILobject* biWindowClose(QILobject* a) {
  if (!gPost) return gPrevious.close ? gPrevious.close(a) : QILnil();
  return QILt();
}

const QILbuiltinDef kBuiltins[] = {
    {"quit", biQuit, "", 0, 0, 1},
    {"updateAll", biUpdateAll, "", 0, 0, 1},
};

const QILbuiltinDef kWindowBuiltins[] = {
    {"pnlWindowOpen", biWindowOpen, "ii", 2, 2, 1}, {"pnlWindowResize", biWindowResize, "ii", 2, 2, 1},
    {"pnlWindowPng", biWindowPng, "t", 1, 1, 1},    {"pnlWindowRun", biWindowRun, "", 0, 0, 1},
    {"pnlWindowClose", biWindowClose, "", 0, 0, 1},
};

}  // namespace

void postDefineBuiltins() {
  QILdefBuiltins(kBuiltins);
  // The present functions must be looked up before the registration below replaces them. The check
  // on the open function stands for all five, as they are registered together.
  Previous p{lookup("pnlWindowOpen"), lookup("pnlWindowResize"), lookup("pnlWindowPng"), lookup("pnlWindowRun"),
             lookup("pnlWindowClose")};
  // Registering twice must not make the post window's versions their own fallbacks.
  if (p.open != biWindowOpen) gPrevious = p;
  QILdefBuiltins(kWindowBuiltins);
}
