// The post window: the main window of sondrx. Its menu bar issues the post commands
// (postcmds.cpp) by name, its body holds the pane list, and it owns the tool windows (command
// window, print setup, and through the services below the file reader, the Expression
// Builder and the preferences). The Exit flow asks to save the display as a plan when it
// changed since the last save or open.
//
// Built-ins (postDefineBuiltins):
//   quit()       ends the event loop (and so the program); answers the interpreter's exit value
//   updateAll()  re-reads the changed data files of every design; t
//   pnlWindowOpen/Resize/Png/Run/Close  act on the post window once it exists (review pictures)
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/command.h"
#include "widgets/wintog/wintog.h"

namespace kit {
class Dialog;
class Menu;
class ResourceFile;
}  // namespace kit

class Design;
class PostWindow;
class TopLevel;
class pnlPaneList;
class pnlPaneListView;
class QILCommandWindow;

// The Exit flow's side of a plan save dialog opened from the Exit question: saved() once a
// plan was written (the program then quits), cancelled() when the user gave up (the question
// comes back).
struct PostPendingExit {
  std::function<void()> saved;
  std::function<void()> cancelled;
};

// What the post window asks of the dialogs built above it (plans, preferences, file reader,
// Expression Builder, measurements). The program fills these in at start-up; a
// command whose service is missing is disabled.
struct PostServices {
  std::function<void(Design*)> planOpenDialog;
  // pending: null from the menu; the Exit flow's otherwise.
  std::function<void(Design*, const PostPendingExit* pending)> planSaveDialog;
  std::function<void(Design*)> planDeleteDialog;
  std::function<void()> preferences;           // shows or raises the preferences dialog
  std::function<void()> fileReaderToggle;      // postSelectNodes
  std::function<void()> expressionsToggle;     // postOpenExpressions
  std::function<void()> recomputeExpressions;  // updateAll, after the re-read
  std::function<void()> pruneMeasurements;     // updateAll: measurements whose curves are gone
  std::function<void()> measureDeleteSelected, measureDeleteAll, measureLabelDialog, measurePrefsDialog;
};
PostServices& postServices();

// Further command tables of the window's space (the plot's local commands of its popup menu):
// added before the first post window is made; a name given twice keeps the later handler.
void postAddCommandTable(std::vector<kit::CommandEntry> table);

class PostWindow : public WinToggleOwner {
 public:
  // Loads "Postprocessor" of the resource (none: "post.vr" beside the program), builds the
  // pane list with its first pane, the command window and the print setup. Hidden.
  PostWindow(const kit::ResourceFile* res, TopLevel* owner);
  ~PostWindow() override;
  PostWindow(const PostWindow&) = delete;
  PostWindow& operator=(const PostWindow&) = delete;

  kit::Dialog& dialog() { return *dialog_; }
  kit::Dialog* winToggleOwnerDialog() override { return dialog_.get(); }
  pnlPaneList& paneList() { return *list_; }
  pnlPaneListView& paneListView() { return *view_; }
  QILCommandWindow* commandWindow() { return cmdwin_.get(); }
  kit::Dialog& exitNotice() { return *exit_; }
  // The plain plan-name dialog (until the plan dialogs take its place); with `pending` the
  // Exit flow goes on from it.
  kit::Dialog& planSaveFallback();
  void openPlanSaveFallback(Design* design, bool pending);

  // Opens or raises the window; 1.
  int show();
  void showAt(int x, int y, int width, int height);
  // Closes it; the owner then offers to bring it back.
  void hide();
  // The Exit flow: quits at once while the display is unchanged, else asks.
  void close();
  // The Exit question's buttons.
  void exitSave();
  void exitQuit();

  // Re-reads the designs' files and reports trouble as one queued message.
  void updateAll();

  // The one post window (null before it is made and after it goes).
  static PostWindow* instance();
  // Commands bound by name: for tests and the launcher.
  static const std::vector<kit::CommandEntry>& postCommandTable();
  bool savingForExit() const { return savingForExit_; }

 private:
  void buildMenus();
  void rebuildPanelsMenu();
  void disableMissingServices();
  void installDropSite();

  TopLevel* owner_;
  std::unique_ptr<kit::Dialog> dialog_;
  std::unique_ptr<kit::Dialog> exit_;
  std::unique_ptr<kit::Dialog> planSave_;
  std::unique_ptr<pnlPaneList> ownList_;  // when no pane list existed
  pnlPaneList* list_ = nullptr;
  std::unique_ptr<pnlPaneListView> view_;
  std::unique_ptr<QILCommandWindow> cmdwin_;
  class PaneDropSite;
  std::unique_ptr<PaneDropSite> dropSite_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  PostPendingExit pendingExit_;
  bool savingForExit_ = false;
};

// The program's post window operations (start-up and shut-down call these).
PostWindow* postWindowCreate(const kit::ResourceFile* res, TopLevel* owner);
int postWindowShow();
void postWindowHide();
void postWindowClose();
PostWindow* postWindowOf(const kit::Context& context);
// The menu's Save Plan without the plan dialogs.
void postPlanSaveFallback(Design* design);
// The axes-list table of the command space (the scale dialog of the acted-on pane).
const std::vector<kit::CommandEntry>& postAxesCommandTable();
// The title of the post window.
std::string postVersionBanner();

void postDefineBuiltins();
// Texts of updateAll's messages by status (empty for 0 and 1).
std::string postUpdateMessage(int status);
