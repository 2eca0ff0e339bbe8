/*
 * Runs the open, save, delete and unopened-designs dialogs of one PlanUI. Showing a dialog first
 * stores the design's folder through remember; the buttons then journal the matching built-in and
 * judge it by its answer or by the error text. An open that leaves unreachable nodes leads on to
 * the unopened-designs list, whose Apply loads the same plan again. The two callbacks of the save
 * dialog wait in the object until exitSaved or exitQuestionAgain uses them up. planDialogsCreate
 * has to run before the planUiShow functions can do anything.
 */
#include "plan/plandialogs.h"

#include <sys/stat.h>
#include <unistd.h>

#include "design/design.h"
#include "error/error.h"
#include "kit/app.h"
#include "kit/console.h"
#include "kit/resource.h"
#include "kit/window.h"
#include "plan/plan.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "qil/journal/journal.h"
#include "qil/qil.h"

namespace {

constexpr const char* kNoPlans = "No configurations present for this design.";
constexpr const char* kBadStorage = "Error in plan storage for current design.";
constexpr const char* kNoneSelected = "No configuration selected.";

void refuse(const std::string& text) { errPostMessage(text, ErrSeverity::Refusal); }

QILobject* journalWithName(const char* builtin, const std::string& name) {
  return QILcmdApply(QILcmdString(QILcmdString(QILcommand(), builtin), name), QILcmdEnd);
}

bool isT(QILobject* r) { return r && r == QILt(); }

// Empty for a missing item, for no selection (a negative index) and for an index past the end; the
// callers take empty as nothing selected.
std::string choiceText(const kit::ChoiceItem* c) {
  if (!c) return {};
  const int i = c->selected();
  const std::vector<std::string> all = c->choices();
  return i >= 0 && i < static_cast<int>(all.size()) ? all[static_cast<std::size_t>(i)] : std::string();
}

// A missing item is reported on the console and comes back as null, so the rest of the dialog
// still works. Whoever keeps the pointer has to test it.
template <class T>
T* findOrReport(const kit::Dialog& d, const std::string& name) {
  T* item = d.find<T>(name);
  if (!item) kit::consoleWrite("plan.vr: " + d.name() + " has no item " + name + "\n");
  return item;
}

void bind(const kit::Dialog& d, const std::string& name, std::function<void()> f) {
  if (auto* b = findOrReport<kit::Button>(d, name)) b->setHandler([f = std::move(f)](kit::Button&) { f(); });
}

std::unique_ptr<PlanUI> gPlanUI;

}  // namespace

PlanUI::PlanUI(const kit::ResourceFile* res) {
  // Opened only when no resource was passed in. It is a local of the constructor, so the reference
  // r stays valid through all the loads below.
  const kit::ResourceFile own = res ? kit::ResourceFile() : kit::ResourceFile::open("plan.vr");
  const kit::ResourceFile& r = res ? *res : own;
  open_ = kit::Dialog::load(r, "PLAN_openDialog");
  delete_ = kit::Dialog::load(r, "PLAN_deleteDialog");
  save_ = kit::Dialog::load(r, "PLAN_saveDialog");
  unopened_ = kit::Dialog::load(r, "PLAN_unopen_designs");

  openChoose_ = findOrReport<kit::ChoiceItem>(*open_, "choose");
  deleteChoose_ = findOrReport<kit::ChoiceItem>(*delete_, "choose");
  planName_ = findOrReport<kit::TextItem>(*save_, "plan");
  action_ = findOrReport<kit::Label>(*unopened_, "Action");
  designs_ = findOrReport<kit::ListView>(*unopened_, "Designs");
  apply_ = findOrReport<kit::Button>(*unopened_, "OK");
  if (designs_) designs_->setSelectionMode(kit::ListView::Selection::None);

  // The handlers capture this. That holds because the object owns the dialogs and cannot be
  // copied, so no handler is left with another object's address.
  bind(*open_, "open", [this] { openChosen(); });
  bind(*open_, "cancel", [this] { open_->close(); });
  bind(*delete_, "delete", [this] { deleteChosen(); });
  bind(*delete_, "cancel", [this] { delete_->close(); });
  bind(*save_, "save", [this] { saveEntered(); });
  bind(*save_, "cancel", [this] {
    save_->close();
    exitQuestionAgain();
  });
  if (planName_) planName_->onEnter([this](kit::TextItem&) { saveEntered(); });
  if (apply_) apply_->setHandler([this](kit::Button&) { openMissingDesigns(); });
  bind(*unopened_, "Cancel", [this] { unopened_->close(); });
  // The frame's close box of the save dialog is its Cancel: an Exit that led here asks again.
  save_->setCloseHandler([this](kit::Window&) {
    save_->close();
    exitQuestionAgain();
  });
}

// Defined here because the header only declares kit::Dialog, and unique_ptr needs the full type to
// delete one.
PlanUI::~PlanUI() = default;

void PlanUI::setOwnerWindow(kit::Window* w) {
  for (kit::Dialog* d : {open_.get(), save_.get(), delete_.get(), unopened_.get()}) d->setOwner(w);
}

// The folder is stored even when it does not exist, since a save may still make it. Any failing
// stat counts as Missing, not just an absent folder. The journalled built-ins find their folder
// through designMgrCurrent, so d should be the current design, as the planUiShow functions pass
// it.
PlanUI::Dir PlanUI::remember(Design* d) {
  design_ = d;
  directory_ = d ? d->basePath() + ".SAV" : std::string();
  struct stat st {};
  if (directory_.empty() || ::stat(directory_.c_str(), &st) != 0) return Dir::Missing;
  return S_ISDIR(st.st_mode) ? Dir::Ok : Dir::NotADirectory;
}

// The item may be a text field or a label, and it shows the folder rather than the design's bare
// name.
void PlanUI::setDesignName(kit::Dialog& dlg) {
  if (auto* t = dlg.find<kit::TextItem>("designName"))
    t->setText(directory_);
  else if (auto* l = dlg.find<kit::Label>("designName"))
    l->setText(directory_);
}

bool PlanUI::list(kit::ChoiceItem* choose) {
  // Asked before planList, which answers an unreadable folder with an empty list; without this the
  // user would be told that there are no plans.
  if (::access(directory_.c_str(), R_OK | X_OK) != 0) {
    refuse("Error reading configuration directory");
    return false;
  }
  const std::vector<std::string> plans = planList(directory_);
  if (choose) {
    // Set before the empty check, so choices of an earlier design do not remain. Index -1 selects
    // nothing.
    choose->setChoices(plans);
    choose->setSelected(plans.empty() ? -1 : 0);
  }
  if (plans.empty()) {
    refuse(kNoPlans);
    return false;
  }
  return true;
}

void PlanUI::showOpenDialog(Design* d) {
  switch (remember(d)) {
    case Dir::Missing:
      refuse(kNoPlans);
      return;
    case Dir::NotADirectory:
      refuse(kBadStorage);
      return;
    case Dir::Ok:
      break;
  }
  setDesignName(*open_);
  if (!list(openChoose_)) return;
  // Asked only once there is a plan to choose. Any answer but 0 leaves the dialog shut and the
  // display as it is.
  if (QILcmdDisplayChanged() && kit::noticeBlock("Display has changed.  Discard current display?", "Cancel") != 0)
    return;
  open_->open();
  open_->raise();
}

void PlanUI::showDeleteDialog(Design* d) {
  switch (remember(d)) {
    case Dir::Missing:
      refuse(kNoPlans);
      return;
    case Dir::NotADirectory:
      refuse(kBadStorage);
      return;
    case Dir::Ok:
      break;
  }
  setDesignName(*delete_);
  if (!list(deleteChoose_)) return;
  delete_->open();
  delete_->raise();
}

void PlanUI::showSaveDialog(Design* d, std::function<void()> saved, std::function<void()> cancelled) {
  // Stored before the folder is checked, so the refusal below can already run the cancelled
  // callback. Callbacks left from an earlier showing are replaced.
  exitSaved_ = std::move(saved);
  exitCancelled_ = std::move(cancelled);
  // A missing folder is made by the save.
  if (remember(d) == Dir::NotADirectory) {
    refuse(kBadStorage);
    exitQuestionAgain();
    return;
  }
  setDesignName(*save_);
  // The name is typed at once: the field has the focus when the window comes up.
  if (planName_) {
    planName_->clear();
    save_->setCurrent(planName_);
  }
  save_->open();
  save_->raise();
}

int planJournalOpen(const std::string& name) {
  // Both lists are reset before the call because the load fills them; later, entries of the
  // previous plan would be mixed in.
  gdmUnreachableReset();
  designMgrBeginMissing();
  return isT(journalWithName("planOpen", name)) ? 1 : 0;
}

void PlanUI::openChosen() {
  // Kept in the object because openMissingDesigns loads this plan a second time.
  chosen_ = choiceText(openChoose_);
  if (chosen_.empty()) {
    refuse(kNoneSelected);
    return;
  }
  QILclearError();
  if (!planJournalOpen(chosen_)) {
    // The reason (a bad name, an unreadable file) is the error text; the question is the user's.
    const char* why = QILerrorText();
    refuse(why ? std::string("Error reading plan file.  Permission denied?\n") + why
               : "Error reading plan file.  Permission denied?");
  } else {
    // Closed only on success; after a refusal the dialog stays up for another choice.
    open_->close();
    if (gdmUnreachableCount() > 0) showUnopenedDesigns("Press apply to open designs.", true);
  }
  // Has to follow showUnopenedDesigns, which builds its rows from this list.
  gdmUnreachableClear();
}

void PlanUI::openMissingDesigns() {
  // Has to come before designMgrBeginMissing, which starts a new list of missing designs. The plan
  // is then loaded again so that its nodes can be found in the designs now open.
  designMgrOpenMissing();
  gdmUnreachableReset();
  designMgrBeginMissing();
  journalWithName("planOpen", chosen_);
  if (gdmUnreachableCount() == 0)
    unopened_->close();
  else
    showUnopenedDesigns("", false);
  gdmUnreachableClear();
}

void PlanUI::showUnopenedDesigns(const std::string& action, bool canApply) {
  const std::vector<std::string> rows = planCheckNodes(false);
  if (designs_) {
    kit::CellList cells;
    for (const std::string& r : rows) cells.appendRow({r});
    designs_->setCells(std::move(cells));
  }
  if (action_) action_->setText(action);
  // openChosen enables the button and openMissingDesigns disables it, so the missing designs are
  // tried once for each opened plan.
  if (apply_) apply_->setEnabled(canApply);
  unopened_->open();
}

bool PlanUI::save(const std::string& name) {
  // Success is read from the error text, so a text left by an earlier call would look like a
  // failed save.
  QILclearError();
  journalWithName("planSave", name);
  if (const char* e = QILerrorText()) {
    refuse(e);
    return false;
  }
  return true;
}

// Both callbacks are emptied before the chosen one runs. So just one of the pair runs, only once,
// and a callback that shows the save dialog again does not have its new callbacks wiped
// afterwards.
void PlanUI::exitSaved() {
  auto saved = std::move(exitSaved_);
  exitSaved_ = nullptr;
  exitCancelled_ = nullptr;
  if (saved) saved();
}

// The counterpart for a cancelled, declined or failed save. From the menu both callbacks are empty
// and nothing happens.
void PlanUI::exitQuestionAgain() {
  auto again = std::move(exitCancelled_);
  exitSaved_ = nullptr;
  exitCancelled_ = nullptr;
  if (again) again();
}

void PlanUI::saveEntered() {
  const std::string name = planName_ ? planName_->text() : std::string();
  if (name.empty()) {
    refuse("No name entered for configuration.");
    return;
  }
  struct stat st {};
  // The name is tested first so that one like "../x" is never looked up outside the folder. It
  // then counts as not existing, and planSave gives the refusal.
  const bool exists = planNameValid(name) && ::stat((directory_ + "/" + name + ".cfg").c_str(), &st) == 0;
  save_->close();
  if (exists && kit::noticeBlock("Plan \"" + name + "\" already exists, overwrite?", "Cancel") != 0) {
    exitQuestionAgain();
    return;
  }
  // Exit with Save quits only once the plan is safely written; a failed save asks again.
  if (save(name))
    exitSaved();
  else
    exitQuestionAgain();
}

void PlanUI::deleteChosen() {
  const std::string name = choiceText(deleteChoose_);
  if (name.empty()) {
    refuse(kNoneSelected);
    return;
  }
  // Closed before the question, so declining does not lead back to the list.
  delete_->close();
  if (kit::noticeBlock("Destroy plan \"" + name + "\"?", "Cancel") != 0) return;
  QILclearError();
  journalWithName("planDelete", name);
  if (const char* e = QILerrorText()) refuse(e);
}

PlanUI* planDialogs() { return gPlanUI.get(); }

void planDialogsCreate(const kit::ResourceFile* res, kit::Window* owner) {
  // When a set already exists, the new one is built completely before the old one is destroyed.
  gPlanUI = std::make_unique<PlanUI>(res);
  gPlanUI->setOwnerWindow(owner);
}

void planDialogsDestroy() {
  if (gPlanUI) gPlanUI->forgetDirectory();
  gPlanUI.reset();
}

namespace {

Design* currentOrRefuse() {
  Design* d = designMgrCurrent();
  if (!d) refuse("No current design");
  return d;
}

}  // namespace

// 1 means the request was passed on; showOpenDialog may still have refused with a message of its
// own. Without created dialogs the answer is 0 and no message is given.
int planUiShowOpen() {
  Design* d = currentOrRefuse();
  if (!d || !gPlanUI) return 0;
  gPlanUI->showOpenDialog(d);
  return 1;
}

// On 0 neither callback runs, so a caller that waits for one has to look at the result.
int planUiShowSave(std::function<void()> saved, std::function<void()> cancelled) {
  Design* d = currentOrRefuse();
  if (!d || !gPlanUI) return 0;
  gPlanUI->showSaveDialog(d, std::move(saved), std::move(cancelled));
  return 1;
}

int planUiShowDelete() {
  Design* d = currentOrRefuse();
  if (!d || !gPlanUI) return 0;
  gPlanUI->showDeleteDialog(d);
  return 1;
}
