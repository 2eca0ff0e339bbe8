// The Expression Builder's window: four lists (system functions, operators, macros and the
// named expressions), the result-name and expression fields, and the macro editor. Entries are
// put into the expression by double click or by dragging them (and signals from the file reader,
// curves from a wave list) onto the field; Apply lists the expression, asking first when its
// name is taken. The work is the model's (exprui/model.h); the window shows it and journals the
// user's actions through it.
//
// One builder per program: the post window makes it (exprUIShow) and it lives until
// exprUIDestroy; its window toggles with the post window's utilities entry "postOpenExpressions".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drag/dnd.h"
#include "drag/exprlistdrag.h"
#include "kit/resource.h"
#include "kit/window.h"
#include "widgets/wintog/wintog.h"

class ExprUIModel;
namespace filechsr {
class FileChooser;
}

// A text field with the rule of inserting entries and signals (exprui/text.h).
class ExprTextEntry {
 public:
  explicit ExprTextEntry(kit::TextItem* item) : item_(item) {}
  kit::TextItem* item() const { return item_; }
  // The field on the screen.
  kit::Rect rect() const;
  // Inserts by the template rules; false (message queued) when refused.
  bool insert(const std::string& text);
  // After a drop: selects the first empty argument (a place holder blank is put into f()).
  void selectFirstEmptyArgument();
  // Byte offsets of the text as the field's character positions.
  void selectBytes(size_t from, size_t to);

 private:
  kit::TextItem* item_;
};

// Drops on the expression field and the macro body: builder entries (kind 8), file-reader
// signals (kind 7: rows of signal and x signal) and wave-list curves (kind 14: the pane whose
// selected curves and sweeps are dropped).
class ExprTextDropSite : public drag::DropSite {
 public:
  ExprTextDropSite(kit::Window* window, ExprTextEntry* entry) : DropSite(window), entry_(entry) {}
  kit::Rect bounds() const override { return entry_->rect(); }
  bool accepts(drag::DragItem& item, const drag::DndEvent& ev) override;
  bool drop(drag::DragItem& item, const drag::DndEvent& ev) override;
  // The texts a payload of that kind inserts, in order.
  static std::vector<std::string> payloadTexts(int kind, const drag::DragPayload& payload);

 private:
  ExprTextEntry* entry_;
};

class ExprUI : public WinToggle {
 public:
  // Loads the dialogs of `resourceFile` ("exprui.vr" beside the program).
  explicit ExprUI(WinToggleOwner* owner = nullptr, kit::Window* ownerWindow = nullptr,
                  const std::string& resourceFile = "exprui.vr");
  ~ExprUI() override;

  void show() override;
  ExprUIModel& model() const { return model_; }

  kit::Dialog& dialog() const { return *main_; }
  kit::Dialog& editor() const { return *editor_; }
  kit::Dialog& duplicatesDialog() const { return *duplicates_; }
  kit::Dialog& deleteDialog() const { return *delete_; }
  kit::ListView& functionList() const { return *funcs_; }
  kit::ListView& operatorList() const { return *ops_; }
  kit::ListView& macroList() const { return *macros_; }
  kit::ListView& expressionList() const { return *exprs_; }
  kit::TextItem& resultField() const { return *result_; }
  kit::TextItem& expressionField() const { return *text_; }
  // The line under the lists: the chosen entry's description, or the last refusal.
  kit::Label* statusLine() const { return description_; }
  ExprTextEntry& expressionEntry() { return *textEntry_; }
  ExprTextEntry& bodyEntry() { return *bodyEntry_; }
  filechsr::FileChooser* macroFileChooser() const { return chooser_.get(); }
  // The editor is adding a macro (else editing one).
  bool addMode() const { return addMode_; }

  // ---- actions (the commands and buttons) ----
  void apply();
  void clearFields();
  void addMacro();
  void editMacro();
  void deleteMacro();
  // The editor's OK: add or edit; the editor closes when the definition took.
  bool editorApply();
  void retrieveExpression();
  void deleteExpression();
  // The delete dialog's confirmation: the dependents go too.
  void confirmDelete();
  void openMacroFile(bool save);
  // What the chooser's apply runs after its callback returned.
  void saveMacroFile(const std::string& path);
  void loadMacroFile(const std::string& path);
  // The duplicates dialog's apply: the selected names are replaced.
  void confirmDuplicates();
  // A selection event of one of the four lists (0 functions, 1 operators, 2 macros, 3 expressions).
  void listClicked(int list, int clickCount);
  // Refills the macro and expression lists from the model.
  void refresh();

 private:
  struct ListSource;
  class ExprDragItem;
  void choose(int list, int row);
  void showDescription(int list);
  void showStatus();
  bool filterEvent(kit::Window& w, const kit::Event& ev);

  ExprUIModel& model_;
  std::unique_ptr<kit::Dialog> editor_, duplicates_, delete_;
  kit::Dialog* main_ = nullptr;
  kit::ListView *funcs_ = nullptr, *ops_ = nullptr, *macros_ = nullptr, *exprs_ = nullptr;
  kit::ListView *dupList_ = nullptr, *delList_ = nullptr;
  kit::TextItem *result_ = nullptr, *text_ = nullptr, *head_ = nullptr, *body_ = nullptr, *notes_ = nullptr;
  kit::Label* description_ = nullptr;
  std::unique_ptr<ExprTextEntry> textEntry_, bodyEntry_;
  std::unique_ptr<ExprTextDropSite> textSite_, bodySite_;
  std::vector<std::unique_ptr<ListSource>> sources_;
  std::vector<std::unique_ptr<drag::ExprListDragItem>> dragItems_;
  std::unique_ptr<filechsr::FileChooser> chooser_;
  std::vector<std::string> functionNotes_, operatorNotes_, fileTypes_, fileExtensions_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<int> deleting_;
  bool addMode_ = true;
  // The double-click rule: the list, row and column acted on last.
  int lastList_ = -1, lastRow_ = -1, lastColumn_ = -1;
};

// The program's builder: made hidden on first use, then shown (nothing is shown in background
// mode). The post window's entry calls it; exprUIDestroy releases it at shut-down.
ExprUI& exprUIShow(WinToggleOwner* owner = nullptr, kit::Window* ownerWindow = nullptr);
// The menu entry: shows the builder, or closes it when it is shown.
void exprUIToggle(WinToggleOwner* owner = nullptr, kit::Window* ownerWindow = nullptr);
ExprUI* exprUI();
void exprUIDestroy();
// Gives the post window its entry "postOpenExpressions" (the builder, owned by the post window's
// menu) and the recomputation of every expression after its files were re-read.
void exprUIInstallPostServices();
