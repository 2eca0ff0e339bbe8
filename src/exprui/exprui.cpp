/*
 * Runs the expression builder window: fields for a result name and an expression, lists of
 * functions, operators, macros and expressions, and dialogs that edit macros or confirm deletions
 * and replacements. Double clicks on the first three lists and drops both reach a text field
 * through ExprTextEntry::insert. Buttons, Return and named commands lead to the model, which holds
 * the data; its change callback runs refresh, which refills the macro and expression lists. The
 * free functions at the end keep the program's builder and connect it to the post window.
 */
#include "exprui/exprui.h"

#include <sys/stat.h>

#include <algorithm>

#include "drag/dndkit.h"
#include "error/error.h"
#include "exprui/model.h"
#include "exprui/text.h"
#include "general/pref.h"
#include "kit/app.h"
#include "kit/command.h"
#include "kit/exception.h"
#include "panel/pane.h"
#include "post/postwin.h"
#include "qil/gdm_inte/gdm_inte.h"
#include "widgets/filechsr/filechsr.h"

namespace {

void refuse(const std::string& text) { errPostMessage(text, ErrSeverity::Refusal); }

// Turns a missing item into a ResourceError that names it, so the constructor fails at once
// instead of leaving a null pointer for a later click to use.
template <class T>
T& need(kit::Dialog& d, const std::string& name) {
  T* t = d.find<T>(name);
  if (!t) throw kit::ResourceError("Dialog \"" + d.name() + "\" has no item \"" + name + "\".");
  return *t;
}

std::vector<std::string> stringsOf(const kit::ResourceFile& res, const std::string& name) {
  const auto* l = res.strings(name);
  return l ? *l : std::vector<std::string>{};
}

// The character position of a byte offset of UTF-8 text (the field counts characters).
int charOffset(const std::string& text, size_t bytes) {
  // Counts the bytes that start a character; continuation bytes have the top bits 10. In "é+",
  // bytes C3 A9 2B, the byte offset 2 gives 1, since A9 is skipped. An offset past the end counts
  // the whole text.
  int n = 0;
  for (size_t i = 0; i < bytes && i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
  return n;
}

// A signal cell may hold a plain or a counted pointer. The pointer form of any_cast answers null
// for another type, so an empty or foreign cell ends as null. The result is not counted: the cell
// must outlive its use.
gdmNode* nodeCell(const std::any& a) {
  if (const auto* n = std::any_cast<gdmNode*>(&a)) return *n;
  if (const auto* p = std::any_cast<gdmNodePtr>(&a)) return p->get();
  return nullptr;
}

int firstSelectedRow(const kit::ListView& l) {
  auto rows = l.selectedRows();
  return rows.empty() ? -1 : rows.front();
}

ExprUI* gProgramBuilder = nullptr;

}  // namespace

// ---- text entries and drop sites ------------------------------------------------------------

kit::Rect ExprTextEntry::rect() const { return item_->rectInWindow(true); }

void ExprTextEntry::selectBytes(size_t from, size_t to) {
  const std::string t = item_->text();
  item_->select(charOffset(t, from), charOffset(t, to));
}

bool ExprTextEntry::insert(const std::string& text) {
  if (text.empty()) return false;
  // A refused insertion leaves the field untouched. On success the text is set before the
  // selection, because selectBytes converts its byte offsets against the field's current text.
  ExprInsertion r = exprInsertText(item_->text(), text);
  if (!r.ok) {
    refuse(r.message);
    return false;
  }
  item_->setText(r.text);
  selectBytes(r.selFrom, r.selTo);
  item_->focus();
  return true;
}

// For "f()" with both offsets at 2, the text becomes "f( )" and bytes 2 to 3, the new blank, are
// selected. Text without an empty argument keeps its selection.
void ExprTextEntry::selectFirstEmptyArgument() {
  std::string t = item_->text();
  auto at = exprFirstEmptyArgument(t);
  if (!at) return;
  if (at->first == at->second) {
    // f(): a placeholder blank goes in, so that the next operand has its place.
    t.insert(at->first, " ");
    item_->setText(t);
    at->second = at->first + 1;
  }
  selectBytes(at->first, at->second);
}

bool ExprTextDropSite::accepts(drag::DragItem& item, const drag::DndEvent&) {
  const int k = item.kind();
  return k == drag::kDragSignals || k == drag::kDragExprEntry || k == drag::kDragCurves;
}

// Reads the payload by kind. A listed entry has its text in cell 0 of a row; a signal row has the
// signal and perhaps its x signal; a curve payload starts with a row that holds the pane, and all
// its curves together form one text. Rows whose first cell has another type add nothing.
std::vector<std::string> ExprTextDropSite::payloadTexts(int kind, const drag::DragPayload& payload) {
  std::vector<std::string> out;
  for (const drag::DragRow& row : payload) {
    if (row.empty()) continue;
    if (kind == drag::kDragExprEntry) {
      if (const auto* s = std::any_cast<std::string>(&row[0]); s && !s->empty()) out.push_back(*s);
    } else if (kind == drag::kDragSignals) {
      gdmNode* n = nodeCell(row[0]);
      gdmNode* x = row.size() > 1 ? nodeCell(row[1]) : nullptr;
      if (n && !n->orphaned()) out.push_back(gdmReferenceText(n, x));
    } else if (kind == drag::kDragCurves) {
      const auto* pane = std::any_cast<pnlPane*>(&row[0]);
      if (!pane || !*pane) continue;
      // The rows after the pane's are the dragged curves (signal, sweep or -1, x signal); without
      // them, the pane's selected curves and sweeps.
      std::vector<pnlSelectedSweep> rows;
      for (size_t r = 1; r < payload.size(); ++r) {
        const drag::DragRow& c = payload[r];
        gdmNode* d = c.empty() ? nullptr : nodeCell(c[0]);
        if (!d) continue;
        const int* sweep = c.size() > 1 ? std::any_cast<int>(&c[1]) : nullptr;
        rows.push_back({d, sweep ? *sweep : -1, c.size() > 2 ? nodeCell(c[2]) : nullptr});
      }
      if (rows.empty()) rows = (*pane)->listSelectedSweeps();
      if (rows.empty() || !rows[0].dependent) break;
      // The first curve as a whole, then each further curve or sweep, all against the first x axis.
      gdmNode* x = rows[0].independent;
      std::string text = gdmReferenceText(rows[0].dependent, x);
      for (size_t i = 1; i < rows.size(); ++i) {
        // Curves a and b against x give the reference of a, "_" and the reference of b. A sweep
        // number of 0 or more picks that slice of the signal, and one that yields no node is left
        // out.
        gdmNode* d = rows[i].dependent;
        if (d && rows[i].sweep >= 0) d = d->sweepNode(rows[i].sweep);
        if (d) text += "_" + gdmReferenceText(d, x);
      }
      if (!text.empty()) out.push_back(std::move(text));
      break;  // the rows after the pane's belong to it
    }
  }
  return out;
}

bool ExprTextDropSite::drop(drag::DragItem& item, const drag::DndEvent& ev) {
  if (!accepts(item, ev)) return false;
  // Each text is inserted by itself, so one refusal does not stop the rest. The first empty
  // argument is selected last, when the text is complete. An accepted kind answers true even if
  // nothing went in.
  const drag::DragPayload* payload = item.payload();
  if (payload)
    for (const std::string& t : payloadTexts(item.kind(), *payload)) entry_->insert(t);
  entry_->selectFirstEmptyArgument();
  if (kit::Dialog* d = entry_->item()->dialog()) d->setCurrent(entry_->item());
  return true;
}

// ---- drag sources ----------------------------------------------------------------------------

struct ExprUI::ListSource : drag::ExprListSource {
  explicit ListSource(kit::ListView* l) : list(l) {}
  kit::ListView* list;
  // Gives column 0 of the first selected row, which for the expression list is the name; no
  // selection or an empty cell gives no text.
  std::optional<std::string> selectedText() const override {
    auto sel = list->selection();
    if (sel.empty()) return std::nullopt;
    const std::string t = list->cells().text(sel.front().row, 0);
    if (t.empty()) return std::nullopt;
    return t;
  }
  kit::Rect dropTargetItemRect() const override { return list->rectInWindow(true); }
};

// An expression is dragged as its name, with its signal and x signal.
class ExprUI::ExprDragItem : public drag::ExprListDragItem {
 public:
  ExprDragItem(drag::ExprListSource* source, drag::DndTarget item, ExprUIModel& model, kit::ListView* list)
      : ExprListDragItem(source, item), model_(model), list_(list) {}
  // The signals are read from the row selected at the time of the call, so the selection that
  // filterEvent makes on the press must come first. Without a selected row, cells 1 and 2 stay
  // empty. The pointer returned leads to payload_, which the next call overwrites.
  const drag::DragPayload* payload() override {
    drag::DragRow row{drag::DragCell(text_), drag::DragCell(), drag::DragCell()};
    int r = firstSelectedRow(*list_);
    if (r >= 0 && r < model_.expressions().rows()) {
      // Counted, so the signals stay whole for as long as the site keeps the payload.
      row[1] = drag::DragCell(gdmNodePtr(model_.expressions().entry(r).result()));
      row[2] = drag::DragCell(gdmNodePtr(model_.expressions().entry(r).independent()));
    }
    payload_.assign(1, std::move(row));
    return &payload_;
  }

 private:
  ExprUIModel& model_;
  kit::ListView* list_;
};

// ---- the builder -----------------------------------------------------------------------------

ExprUI::ExprUI(WinToggleOwner* owner, kit::Window* ownerWindow, const std::string& resourceFile)
    : WinToggle(owner), model_(exprUIModel()) {
  prefLoadDefaults(resourceFile);
  kit::ResourceFile res = kit::ResourceFile::open(resourceFile);

  duplicates_ = kit::Dialog::load(res, "DuplicateMacros");
  dupList_ = &need<kit::ListView>(*duplicates_, "MacroList");
  dupList_->setSelectionMode(kit::ListView::Selection::Multiple);
  need<kit::Button>(*duplicates_, "Apply").setHandler([this](kit::Button&) { confirmDuplicates(); });
  need<kit::Button>(*duplicates_, "Cancel").setHandler([this](kit::Button&) { duplicates_->close(); });
  delete_ = kit::Dialog::load(res, "ConfirmDelete");
  delList_ = &need<kit::ListView>(*delete_, "Expressions");
  delList_->setSelectionMode(kit::ListView::Selection::None);
  need<kit::Button>(*delete_, "Apply").setHandler([this](kit::Button&) { confirmDelete(); });
  need<kit::Button>(*delete_, "Cancel").setHandler([this](kit::Button&) {
    deleting_.clear();
    delete_->close();
  });

  attachDialog(res, "Expressions", ownerWindow, "postOpenExpressions");
  // The owner links below need this pointer, so they can be made only after attachDialog.
  main_ = WinToggle::dialog();
  editor_ = kit::Dialog::load(res, "Confirm");
  editor_->setOwner(main_);
  duplicates_->setOwner(main_);
  delete_->setOwner(main_);

  funcs_ = &need<kit::ListView>(*main_, "exprSysFuncs");
  ops_ = &need<kit::ListView>(*main_, "exprSysOps");
  macros_ = &need<kit::ListView>(*main_, "exprMacros");
  exprs_ = &need<kit::ListView>(*main_, "exprExprs");
  result_ = &need<kit::TextItem>(*main_, "exprTextItemResult");
  text_ = &need<kit::TextItem>(*main_, "exprTextItem");
  description_ = main_->find<kit::Label>("exprDescription");
  head_ = &need<kit::TextItem>(*editor_, "exprMacroNamehead");
  body_ = &need<kit::TextItem>(*editor_, "exprMacroBody");
  notes_ = &need<kit::TextItem>(*editor_, "exprMacroNotes");
  need<kit::Button>(*main_, "Clear").setHandler([this](kit::Button&) { clearFields(); });
  need<kit::Button>(*main_, "Apply").setHandler([this](kit::Button&) { apply(); });
  need<kit::Button>(*editor_, "OK").setHandler([this](kit::Button&) { editorApply(); });
  need<kit::Button>(*editor_, "Cancel").setHandler([this](kit::Button&) { editor_->close(); });
  // Return in the name moves on to the expression; in the expression it applies.
  result_->onEnter([this](kit::TextItem&) { main_->setCurrent(text_); });
  text_->onEnter([this](kit::TextItem&) { apply(); });
  head_->onEnter([this](kit::TextItem&) { editor_->setCurrent(body_); });

  auto cmd = [this](void (ExprUI::*f)()) {
    return [this, f](const kit::Command&, kit::Context&) {
      (this->*f)();
      return 1;
    };
  };
  main_->setCommandSpace(kit::CommandSpace::fromTable({
      {"ExprUIClose", [this](const kit::Command&, kit::Context&) { return close(), 1; }, nullptr},
      {"exprAddMacro", cmd(&ExprUI::addMacro), nullptr},
      {"exprEditMacro", cmd(&ExprUI::editMacro), nullptr},
      {"exprDeleteMacro", cmd(&ExprUI::deleteMacro), nullptr},
      {"exprLoadMacro", [this](const kit::Command&, kit::Context&) { return openMacroFile(false), 1; }, nullptr},
      {"exprSaveMacro", [this](const kit::Command&, kit::Context&) { return openMacroFile(true), 1; }, nullptr},
      {"exprRetrieveExpression", cmd(&ExprUI::retrieveExpression), nullptr},
      {"exprDeleteExpression", cmd(&ExprUI::deleteExpression), nullptr},
  }));

  fileTypes_ = stringsOf(res, "ExprFileTypes");
  fileExtensions_ = stringsOf(res, "ExprFileExtensions");
  model_.setFunctions(stringsOf(res, "Functions1"));
  // showDescription pairs these notes with the lists by row number: row i of the functions goes
  // with functionNotes_[i], and likewise for the operators. Each pair must keep the same order.
  functionNotes_ = stringsOf(res, "Functions");
  operatorNotes_ = stringsOf(res, "Operators");
  kit::CellList fl, ol;
  for (const std::string& f : model_.functions()) fl.appendRow({f});
  for (const std::string& o : ExprUIModel::operators()) ol.appendRow({o});
  funcs_->setCells(std::move(fl));
  ops_->setCells(std::move(ol));
  // The position in this array is the list number that listClicked, choose and showDescription
  // test: 0 functions, 1 operators, 2 macros, 3 expressions. sources_ follows the same order,
  // which is why the expression drag item takes sources_[3].
  kit::ListView* lists[4] = {funcs_, ops_, macros_, exprs_};
  for (int i = 0; i < 4; ++i) {
    lists[i]->setSelectionMode(kit::ListView::Selection::Single);
    lists[i]->onSelect(
        [this, i](kit::ListView&, const kit::ListView::SelectEvent& e) { listClicked(i, e.clickCount); });
  }

  textEntry_ = std::make_unique<ExprTextEntry>(text_);
  bodyEntry_ = std::make_unique<ExprTextEntry>(body_);
  textSite_ = std::make_unique<ExprTextDropSite>(main_, textEntry_.get());
  bodySite_ = std::make_unique<ExprTextDropSite>(editor_.get(), bodyEntry_.get());
  for (kit::ListView* l : lists) sources_.push_back(std::make_unique<ListSource>(l));
  for (int i = 0; i < 3; ++i) dragItems_.push_back(std::make_unique<drag::ExprListDragItem>(sources_[i].get(), main_));
  dragItems_.push_back(std::make_unique<ExprDragItem>(sources_[3].get(), main_, model_, exprs_));
  // The manager gets plain pointers, so the destructor must take the same items and sites out
  // again.
  if (drag::DndManager* m = drag::dndGetManager()) {
    for (auto& d : dragItems_) m->addDragItem(d.get());
    m->addDropSite(textSite_.get());
    m->addDropSite(bodySite_.get());
  }
  for (kit::Dialog* d : {main_, editor_.get()})
    d->setEventFilter([this, d](const kit::Event& ev) { return filterEvent(*d, ev); });

  if (kit::App::started()) winPlaceFromPrefs(*main_, "Expressions", true);
  model_.setChanged([this] { refresh(); });
  refresh();
  if (!gProgramBuilder) gProgramBuilder = this;
}

ExprUI::~ExprUI() {
  *alive_ = false;
  // Cleared only by the builder it names, so destroying a second one leaves the first reachable
  // through exprUI().
  if (gProgramBuilder == this) gProgramBuilder = nullptr;
  // The model is only referenced and can outlive the builder; a callback left in it would run
  // refresh on a destroyed object.
  model_.setChanged(nullptr);
  if (drag::DndManager* m = drag::dndGetManager()) {
    for (auto& d : dragItems_) m->removeDragItem(d.get());
    m->removeDropSite(textSite_.get());
    m->removeDropSite(bodySite_.get());
  }
  // A window tells its filter that it goes: the filters must not reach a builder half destroyed.
  if (main_) main_->setEventFilter(nullptr);
  editor_->setEventFilter(nullptr);
  chooser_.reset();
  editor_.reset();
}

bool ExprUI::filterEvent(kit::Window& w, const kit::Event& ev) {
  // A drag press picks the entry under the pointer first, so the entry dragged is the one pressed.
  if (ev.isPress() && ev.binding == "Drag") {
    for (kit::ListView* l : {funcs_, ops_, macros_, exprs_}) {
      if (l->dialog() != &w) continue;
      // The position is converted from window to list coordinates before the lookup; a row below 0
      // means this list was not hit and the next one is tried.
      kit::CellIndex c = l->cellAt(l->fromWindow(ev.pos));
      if (c.row >= 0) {
        l->selectRows({c.row});
        break;
      }
    }
  }
  return drag::dndRouteEvent(w, ev);
}

void ExprUI::show() {
  WinToggle::show();
  refresh();
}

// The function and operator lists are set once in the constructor and need no refill. Expression
// rows go in by model order with none skipped, because retrieveExpression and deleteExpression use
// the selected row as the model's row number.
void ExprUI::refresh() {
  kit::CellList ml;
  for (const std::string& t : model_.macros().templates()) ml.appendRow({t});
  macros_->setCells(std::move(ml));
  kit::CellList el;
  const ExprExprList& list = model_.expressions();
  for (int r = 0; r < list.rows(); ++r) el.appendRow({list.entry(r).name(), list.entry(r).text()});
  exprs_->setCells(std::move(el));
}

void ExprUI::clearFields() {
  result_->clear();
  text_->clear();
}

// The fields are cleared only when the expression was listed or replaced, so a refused or
// cancelled text stays for correction. For AskReplace, the answer 0 from the notice is the
// go-ahead, and replace can still fail.
void ExprUI::apply() {
  const std::string name = result_->text(), text = text_->text();
  switch (model_.apply(name, text)) {
    case ExprUIModel::Apply::Listed:
      clearFields();
      break;
    case ExprUIModel::Apply::AskReplace:
      if (kit::noticeBlock("Expression \"" + name + "\" already exists.  Replace and recompute dependent nodes?",
                           "Cancel") == 0 &&
          model_.replace(name, text))
        clearFields();
      break;
    case ExprUIModel::Apply::Refused:
      break;
  }
  showStatus();
}

void ExprUI::showStatus() {
  // A refusal stays readable in the window after its notice is gone.
  if (description_) description_->setText(model_.lastMessage().empty() ? " " : model_.lastMessage());
}

void ExprUI::addMacro() {
  head_->clear();
  body_->clear();
  notes_->clear();
  head_->setReadOnly(false);
  // Both modes share one editor dialog; this flag tells editorApply whether to add or to change.
  addMode_ = true;
  editor_->setTitle("Add Macro");
  windowOpenOrRaise(*editor_);
  editor_->setCurrent(head_);
}

void ExprUI::editMacro() {
  int row = firstSelectedRow(*macros_);
  const ExprMacro* m = row >= 0 ? model_.macros().findMacro(exprNameOfHead(macros_->cells().text(row, 0))) : nullptr;
  if (!m) {
    refuse("No macro selected");
    return;
  }
  head_->setText(m->head);
  body_->setText(m->body);
  notes_->setText(m->notes);
  // The head stays locked because editorApply passes it to editMacro along with the new body and
  // notes; addMacro unlocks it for a new one.
  head_->setReadOnly(true);
  addMode_ = false;
  editor_->setTitle("Edit Macro");
  windowOpenOrRaise(*editor_);
  editor_->setCurrent(body_);
}

void ExprUI::deleteMacro() {
  int row = firstSelectedRow(*macros_);
  if (row < 0) {
    refuse("No macro selected");
    return;
  }
  model_.deleteMacro(exprNameOfHead(macros_->cells().text(row, 0)));
  // Dropping the selection makes a repeated delete ask for a new choice instead of taking the
  // macro that now stands in that row.
  macros_->clearSelection();
}

bool ExprUI::editorApply() {
  const std::string head = head_->text(), body = body_->text(), notes = notes_->text();
  const bool ok = addMode_ ? model_.addMacro(head, body, notes) : model_.editMacro(head, body, notes);
  // A refused macro leaves the editor open with its text, so it can be corrected and applied
  // again.
  if (ok) editor_->close();
  showStatus();
  return ok;
}

void ExprUI::retrieveExpression() {
  int row = firstSelectedRow(*exprs_);
  if (row < 0 || row >= model_.expressions().rows()) {
    refuse("No expression selected");
    return;
  }
  result_->setText(model_.expressions().entry(row).name());
  text_->setText(model_.expressions().entry(row).text());
  main_->setCurrent(text_);
}

void ExprUI::deleteExpression() {
  int row = firstSelectedRow(*exprs_);
  if (row < 0 || row >= model_.expressions().rows()) {
    refuse("No expression selected");
    return;
  }
  // The row itself comes first and its dependents after it. Alone, it is deleted at once;
  // otherwise the rows wait in deleting_ for confirmDelete, and the dialog lists the dependents,
  // from index 1 on.
  std::vector<int> rows = model_.deletion(row);
  if (rows.size() <= 1) {
    model_.deleteRows(rows);
    return;
  }
  deleting_ = rows;
  kit::CellList names;
  for (size_t i = 1; i < rows.size(); ++i) names.appendRow({model_.expressions().entry(rows[i]).name()});
  delList_->setCells(std::move(names));
  windowOpenOrRaise(*delete_);
}

void ExprUI::confirmDelete() {
  delete_->close();
  std::vector<int> rows;
  // The swap empties deleting_ before the model changes, so another press of Apply cannot pass the
  // same rows on again.
  rows.swap(deleting_);
  model_.deleteRows(rows);
}

void ExprUI::openMacroFile(bool save) {
  // One chooser serves both loading and saving, so its title and its apply handler, which captures
  // save, are set anew on each call.
  if (!chooser_) {
    chooser_ = filechsr::FileChooser::fromLists(fileTypes_, fileExtensions_, true);
    chooser_->setDialogMode(1);
    chooser_->setOptionFlag(0);
    chooser_->setLeaderDialog(main_);
  }
  chooser_->setOwner(this);
  chooser_->setMode(1);
  chooser_->setTitle(save ? "Save Macros" : "Load Macros");
  // The job posted below can run after the builder is gone, so it needs a sign of life besides
  // this: lock fails once alive_ is destroyed, and the flag is already false while the destructor
  // runs.
  std::weak_ptr<bool> alive = alive_;
  chooser_->setApplyHandler([this, save, alive](filechsr::FileChooser& c, const std::string& path) {
    c.close();
    // The file work runs after the chooser's callback has returned.
    kit::App::instance().postDeferred([this, save, alive, path] {
      auto a = alive.lock();
      if (!a || !*a) return;
      if (save) {
        saveMacroFile(path);
      } else {
        loadMacroFile(path);
      }
    });
    return 1;
  });
  if (!chooser_->isOpen()) chooser_->popup();
}

void ExprUI::saveMacroFile(const std::string& path) {
  struct stat st;
  // stat answers 0 when the path exists, and only then is the question asked; an answer other than
  // 0 leaves the file as it is.
  if (::stat(path.c_str(), &st) == 0 && kit::noticeBlock("Overwrite file \"" + path + "\"?", "Cancel") != 0) return;
  model_.saveMacroFile(path);
}

void ExprUI::loadMacroFile(const std::string& path) {
  if (!model_.readMacroFile(path)) return;
  // Without a name clash the macros read are defined at once, and the empty list says that none is
  // to be replaced. Otherwise that step waits for confirmDuplicates; Cancel closes the dialog
  // without taking it.
  if (model_.duplicates().empty()) {
    model_.defineCollected({});
    return;
  }
  kit::CellList names;
  for (const std::string& n : model_.duplicates()) names.appendRow({n});
  dupList_->setCells(std::move(names));
  windowOpenOrRaise(*duplicates_);
}

void ExprUI::confirmDuplicates() {
  std::vector<std::string> replace;
  // The selected rows are the macros to replace, and their names are read before the dialog
  // closes. With nothing selected, defineCollected still runs, with an empty list.
  for (int r : dupList_->selectedRows()) replace.push_back(dupList_->cells().text(r, 0));
  duplicates_->close();
  model_.defineCollected(replace);
}

void ExprUI::listClicked(int list, int clickCount) {
  if (clickCount < 2) {
    // A single click starts a new click sequence: the next double click acts again.
    lastList_ = lastRow_ = lastColumn_ = -1;
    showDescription(list);
    return;
  }
  kit::ListView* l = list == 0 ? funcs_ : list == 1 ? ops_ : list == 2 ? macros_ : exprs_;
  auto sel = l->selection();
  if (sel.empty()) return;
  // A further click on the cell just acted on is swallowed. For counts 1, 2, 3, 4 on one cell, 1
  // resets, 2 acts, 3 matches the remembered cell and only clears lastList_, and 4 acts again.
  if (list == lastList_ && sel.front().row == lastRow_ && sel.front().column == lastColumn_) {
    lastList_ = -1;
    return;
  }
  lastList_ = list;
  lastRow_ = sel.front().row;
  lastColumn_ = sel.front().column;
  choose(list, sel.front().row);
}

void ExprUI::choose(int list, int row) {
  if (list == 3) {
    retrieveExpression();
    return;
  }
  kit::ListView* l = list == 0 ? funcs_ : list == 1 ? ops_ : macros_;
  // This takes the same path as a drop, so the insertion can be refused; the text field becomes
  // current either way.
  textEntry_->insert(l->cells().text(row, 0));
  main_->setCurrent(text_);
}

void ExprUI::showDescription(int list) {
  // The label is the one item the constructor does not insist on. The bounds checks below cover
  // notes shorter than their list and rows the model does not have; the label then shows a blank.
  if (!description_) return;
  kit::ListView* l = list == 0 ? funcs_ : list == 1 ? ops_ : list == 2 ? macros_ : exprs_;
  int row = firstSelectedRow(*l);
  std::string text;
  if (row >= 0) {
    const std::string entry = l->cells().text(row, 0);
    if (list == 0 && row < static_cast<int>(functionNotes_.size())) {
      text = entry + "  " + functionNotes_[static_cast<size_t>(row)];
    } else if (list == 1 && row < static_cast<int>(operatorNotes_.size())) {
      text = entry + "  " + operatorNotes_[static_cast<size_t>(row)];
    } else if (list == 2) {
      if (const ExprMacro* m = model_.macros().findMacro(exprNameOfHead(entry)))
        text = m->head + " { " + m->body + " }" + (m->notes.empty() ? "" : "  " + m->notes);
    } else if (list == 3 && row < model_.expressions().rows()) {
      text = entry + " = " + model_.expressions().entry(row).text();
    }
  }
  description_->setText(text.empty() ? " " : text);
}

// ---- the program's builder -------------------------------------------------------------------

namespace {
// The builder is made on the first show and lasts until exprUIDestroy resets the pointer, after
// which another show makes a new one.
std::unique_ptr<ExprUI>& programBuilder() {
  static std::unique_ptr<ExprUI> b;
  return b;
}
}  // namespace

// owner and ownerWindow count only when the builder is made; later calls show the existing one
// with its first owner.
ExprUI& exprUIShow(WinToggleOwner* owner, kit::Window* ownerWindow) {
  auto& b = programBuilder();
  if (!b) b = std::make_unique<ExprUI>(owner, ownerWindow);
  b->show();
  return *b;
}

void exprUIToggle(WinToggleOwner* owner, kit::Window* ownerWindow) {
  auto& b = programBuilder();
  if (b && b->window() && b->window()->isOpen()) {
    b->close();
    return;
  }
  exprUIShow(owner, ownerWindow);
}

ExprUI* exprUI() { return gProgramBuilder; }

void exprUIDestroy() { programBuilder().reset(); }

// The post window is looked up at each toggle, so it need not exist at installation; without one
// the builder gets null owners. Recomputing goes straight to the shared model and needs no
// builder.
void exprUIInstallPostServices() {
  postServices().expressionsToggle = [] {
    PostWindow* post = PostWindow::instance();
    exprUIToggle(post, post ? &post->dialog() : nullptr);
  };
  postServices().recomputeExpressions = [] { exprUIModel().expressions().recomputeAll(); };
}
