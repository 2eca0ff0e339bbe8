// The plan dialogs: open, save and delete the plans of a design, and the list of designs a plan
// needs that are not open. Every action journals planOpen, planSave or planDelete, so it is
// recorded like any other user action; the dialogs only choose the name and ask the questions.
//
// The post window's menus call the entry functions at the end (they check for a current design).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Design;

namespace kit {
class Button;
class ChoiceItem;
class Dialog;
class ListView;
class Label;
class ResourceFile;
class TextItem;
class Window;
}  // namespace kit

class PlanUI {
 public:
  // Loads "plan.vr" (from beside the executable) unless a resource is given.
  explicit PlanUI(const kit::ResourceFile* res = nullptr);
  ~PlanUI();
  PlanUI(const PlanUI&) = delete;
  PlanUI& operator=(const PlanUI&) = delete;

  // The window the open, save and delete dialogs stay in front of (null: none).
  void setOwnerWindow(kit::Window* w);

  // The plans of the design: "No configurations present for this design." when it has none.
  // Opening asks first when the display has changed since it was last shown or saved.
  void showOpenDialog(Design* d);
  // From the Exit question: `saved` runs once a plan was written (the program quits), `cancelled`
  // when the dialog or its overwrite question was cancelled or the save failed (the question
  // comes back). Both empty from the menu.
  void showSaveDialog(Design* d, std::function<void()> saved = {}, std::function<void()> cancelled = {});
  void showDeleteDialog(Design* d);

  // The buttons' actions (the dialogs call them; tests may too).
  void openChosen();          // "open"
  void saveEntered();         // "save"
  void deleteChosen();        // "delete"
  void openMissingDesigns();  // "Apply" of the unopened-designs dialog

  // The unreachable nodes of the last plan opened, into the unopened-designs list, and that
  // dialog shown; action is the text above the list ("" when Apply can do nothing more).
  void showUnopenedDesigns(const std::string& action, bool canApply);

  void forgetDirectory() { directory_.clear(); }
  const std::string& directory() const { return directory_; }
  const std::string& chosenPlan() const { return chosen_; }

  kit::Dialog& openDialog() const { return *open_; }
  kit::Dialog& saveDialog() const { return *save_; }
  kit::Dialog& deleteDialog() const { return *delete_; }
  kit::Dialog& unopenedDialog() const { return *unopened_; }

 private:
  enum class Dir { Missing, NotADirectory, Ok };
  Dir remember(Design* d);
  // Fills a "choose" item with the directory's plans; false (with the message) when none.
  bool list(kit::ChoiceItem* choose);
  void setDesignName(kit::Dialog& dlg);
  bool save(const std::string& name);  // journals planSave; true when it left no error
  void exitSaved();
  void exitQuestionAgain();

  std::unique_ptr<kit::Dialog> open_, save_, delete_, unopened_;
  kit::ChoiceItem* openChoose_ = nullptr;
  kit::ChoiceItem* deleteChoose_ = nullptr;
  kit::TextItem* planName_ = nullptr;
  kit::Label* action_ = nullptr;
  kit::ListView* designs_ = nullptr;
  kit::Button* apply_ = nullptr;
  std::string directory_;
  Design* design_ = nullptr;
  std::string chosen_;
  std::function<void()> exitSaved_, exitCancelled_;
};

// The one set of plan dialogs (made at start-up; needs a started kit); null before.
PlanUI* planDialogs();
void planDialogsCreate(const kit::ResourceFile* res = nullptr, kit::Window* owner = nullptr);
void planDialogsDestroy();

// The Plan menu's entries: the dialog for the current design, or "No current design" queued and
// 0. saved and cancelled as for PlanUI::showSaveDialog.
int planUiShowOpen();
int planUiShowSave(std::function<void()> saved = {}, std::function<void()> cancelled = {});
int planUiShowDelete();

// Journals planOpen(name) the way the open dialog and start-up do: fresh lists of missing
// designs and unreachable nodes, then the call. 1 when it answered t.
int planJournalOpen(const std::string& name);
