/*
 * Builds the Open Design chooser and two list dialogs from a resource and turns what the user
 * confirms in them into QIL calls. A confirmed row is mapped to a design number through
 * designMgrDesigns, and that number goes out as designSelect or designClose; the chooser sends its
 * path as designOpen. The dialogs do not change the designs themselves: the list hook set by
 * designMgrCreateDialogs calls refresh, which refills both lists. The one instance lives in
 * gDialogs, so the designMgrShow functions do nothing until it has been created.
 */
#include "design/dialogs/dialogs.h"

#include <algorithm>
#include <cmath>

#include "design/design.h"
#include "error/error.h"
#include "general/pref.h"
#include "kit/font.h"
#include "kit/port.h"
#include "kit/resource.h"
#include "kit/window.h"
#include "qil/journal/journal.h"
#include "qil/qil.h"

namespace {

// Null before designMgrCreateDialogs and after designMgrDestroyDialogs, so the functions below
// test it before each use.
std::unique_ptr<DesignDialogs> gDialogs;

std::string inputPattern(const std::string& ext) { return "\\." + ext; }
// The listing filter also shows two fixed suffixes: "lis" gives "\.lis|\.pa0|\.st0".
std::string listingPattern(const std::string& ext) { return "\\." + ext + "|\\.pa0|\\.st0"; }

// Shared by the cell drawer and designMgrLabelWidth; if the two used different faces, the measured
// column width would no longer fit the drawn labels.
kit::Font boldFont() {
  kit::Font f = kit::Font::application();
  return kit::Font(f.family(), f.size(), true);
}

// Journals one design call with an integer argument; its error text is queued.
void journalNumber(const char* fn, int n) {
  // The old error text is cleared first, so that a text found after QILcmdEnd belongs to this
  // call; the shared command is emptied for the same reason, before the name and number are added.
  QILclearError();
  QILCommand& j = QILcommand();
  j.clear();
  QILcmdEnd(QILcmdInt(QILcmdString(j, fn), n));
  if (const char* e = QILerrorText()) errPostMessage(e, ErrSeverity::Refusal);
}

// With no open design the dialog stays as it is and a refusal is queued. A dialog already on
// screen is raised, not opened a second time.
void showDialog(kit::Dialog& d) {
  if (designMgrDesigns().empty()) {
    errPostMessage("No open designs", ErrSeverity::Refusal);
    return;
  }
  if (d.isOpen())
    d.raise();
  else
    d.open();
}

// OK confirms and then closes, Apply confirms and leaves the dialog open, and Cancel only closes.
// The handlers hold d by reference, so the dialog must outlive its buttons' handlers. A button
// absent from the resource is skipped.
void wireButtons(kit::Dialog& d, std::function<void()> confirm) {
  if (auto* ok = d.find<kit::Button>("OK"))
    ok->setHandler([&d, confirm](kit::Button&) {
      confirm();
      d.close();
    });
  if (auto* apply = d.find<kit::Button>("Apply")) apply->setHandler([confirm](kit::Button&) { confirm(); });
  if (auto* cancel = d.find<kit::Button>("Cancel")) {
    cancel->setHandler([&d](kit::Button&) { d.close(); });
    d.setCancelButton(cancel);
  }
}

}  // namespace

// ---- the chooser ----------------------------------------------------------------------------

DesignFileChooser::DesignFileChooser(std::vector<std::string> names, std::vector<std::string> patterns)
    : FileChooser(std::move(names), std::move(patterns), true, nullptr, "FileReaderFilters") {
  // Filters 0 and 1 are by position the input and listing filters, so their resource patterns are
  // replaced here. The counts are tested because a resource may supply fewer filters.
  if (filters().count() > 0) setFilterPattern(0, inputPattern(designMgrInputExtension()));
  if (filters().count() > 1) setFilterPattern(1, listingPattern(designMgrListingExtension()));
  if (kit::Menu* m = filterMenu()) {
    m->addSeparator();
    kit::MenuEntry* e = m->addEntry("Options", "Options...", static_cast<int>(m->entries().size()));
    e->onChoose([this](kit::MenuEntry&) { showOptions(); });
  }
  setNameFilter(std::string("\\.sav"));
  setTitle("Open Design");
}

DesignFileChooser::~DesignFileChooser() = default;

void DesignFileChooser::showOptions() {
  // The dialog is loaded once and kept, but its fields are refilled on each call, so text typed
  // before a Cancel does not come back the next time.
  if (!options_) {
    options_ = kit::Dialog::load("design.vr", "optionsConfirm");
    options_->setTitle("Filter Options");
    kit::Dialog* d = options_.get();
    if (auto* ok = d->find<kit::Button>("OK"))
      ok->setHandler([this, d](kit::Button&) {
        auto* in = d->find<kit::TextItem>("InputSuffix");
        auto* out = d->find<kit::TextItem>("OutputSuffix");
        // A field the dialog lacks passes the current extension on, which leaves that setting
        // unchanged.
        applyOptions(in ? in->text() : designMgrInputExtension(), out ? out->text() : designMgrListingExtension());
        d->close();
      });
    if (auto* cancel = d->find<kit::Button>("Cancel")) cancel->setHandler([d](kit::Button&) { d->close(); });
  }
  if (auto* in = options_->find<kit::TextItem>("InputSuffix")) in->setText(designMgrInputExtension());
  if (auto* out = options_->find<kit::TextItem>("OutputSuffix")) out->setText(designMgrListingExtension());
  options_->open();
}

// The extensions matter beyond the filters: designIsKnownSuffix reads them, so they also decide
// which endings are cut from a design's path. The filters are recompiled before reread so that the
// listing uses the new patterns.
void DesignFileChooser::applyOptions(const std::string& input, const std::string& listing) {
  designMgrSetInputExtension(input);
  designMgrSetListingExtension(listing);
  prefSave();
  if (filters().count() > 0) setFilterPattern(0, inputPattern(input));
  if (filters().count() > 1) setFilterPattern(1, listingPattern(listing));
  reread();
}

// ---- the dialogs ----------------------------------------------------------------------------

DesignDialogs::DesignDialogs(const kit::ResourceFile* res) {
  if (res) {
    build(*res);
  } else {
    kit::ResourceFile own = kit::ResourceFile::open("design.vr");
    build(own);
  }
}

DesignDialogs::~DesignDialogs() = default;

void DesignDialogs::build(const kit::ResourceFile& res) {
  std::vector<std::string> names, patterns;
  if (auto* n = res.strings("FileReaderTitles")) names = *n;
  if (auto* p = res.strings("FileReaderExpressions")) patterns = *p;
  // Gives every title a pattern: three titles with two patterns get an empty third one, and
  // surplus patterns are dropped.
  patterns.resize(names.size());
  chooser_ = std::make_unique<DesignFileChooser>(names, patterns);
  // The chooser closes before the design is opened; the handler's result is journalOpen's 1 or 0.
  chooser_->setApplyHandler([](filechsr::FileChooser& c, const std::string& path) {
    c.close();
    return journalOpen(path);
  });

  select_ = kit::Dialog::load(res, "currentDialog");
  close_ = kit::Dialog::load(res, "closeDialog");
  // These are plain pointers to items found in the dialogs held by select_ and close_. Each may be
  // null when the resource lacks the item, hence the tests wherever they are used.
  selList_ = select_->find<kit::ListView>("designs");
  closeList_ = close_->find<kit::ListView>("designs");
  selection_ = select_->find<kit::TextItem>("selection");
  if (selection_) selection_->setReadOnly(true);

  const kit::Font bold = boldFont();
  for (kit::ListView* list : {selList_, closeList_}) {
    if (!list) continue;
    list->setSelectionMode(kit::ListView::Selection::Single);
    // The design is looked up again at each drawing and only the font is captured, so no Design
    // pointer outlives a closed design. The range test covers a drawing that comes after a design
    // was closed but before the rows were refilled.
    list->setCellDrawer([bold](kit::Port& port, const kit::Rect& area, kit::CellIndex cell, bool) {
      std::vector<Design*> ds = designMgrDesigns();
      if (cell.row < 0 || static_cast<size_t>(cell.row) >= ds.size()) return;
      port.setFont(bold);
      port.drawTextInRect(area, ds[static_cast<size_t>(cell.row)]->label(), kit::Align::Left | kit::Align::VCenter);
    });
  }
  if (selList_)
    selList_->onSelect([this](kit::ListView&, const kit::ListView::SelectEvent& e) {
      // A double click here acts like OK, except that the dialog closes before the selection is
      // journalled.
      if (e.clickCount >= 2) {
        select_->close();
        confirmSelect();
      }
    });
  if (closeList_)
    closeList_->onSelect([this](kit::ListView&, const kit::ListView::SelectEvent& e) {
      // Unlike the select dialog, this one stays open after a double click, so several designs can
      // be closed in a row.
      if (e.clickCount >= 2) confirmClose();
    });
  wireButtons(*select_, [this] { confirmSelect(); });
  wireButtons(*close_, [this] { confirmClose(); });
  refresh();
}

// Rows are filled in the order of designMgrDesigns, and selectedDesign relies on that to turn a
// row back into a design. The 8 added to the width leaves room beside the widest label.
void DesignDialogs::refresh() {
  const std::vector<Design*> ds = designMgrDesigns();
  const int width = designMgrLabelWidth() + 8;
  for (kit::ListView* list : {selList_, closeList_}) {
    if (!list) continue;
    kit::CellList cells;
    for (Design* d : ds) cells.appendRow({d->label()});
    list->setCells(std::move(cells));
    list->setColumnWidth(0, width);
    list->refresh();
  }
  if (selection_) {
    Design* cur = designMgrCurrent();
    selection_->setText(cur ? cur->basePath() : std::string());
  }
}

// Success is judged by the call's result and not by the error text: a non-nil result gives 1 even
// when a message was queued.
int DesignDialogs::journalOpen(const std::string& path) {
  QILclearError();
  QILCommand& j = QILcommand();
  j.clear();
  QILobject* r = QILcmdEnd(QILcmdString(QILcmdString(j, "designOpen"), path));
  // "No data in design" accompanies a design that opened: it is shown all the same.
  if (const char* e = QILerrorText()) errPostMessage(e, ErrSeverity::Refusal);
  return r && !QILisNil(r) ? 1 : 0;
}

// Maps the first selected row to a design number, as the two differ once a design has been closed:
// with only D1 and D2 open, row 0 gives 1. The answer is -1 when nothing is selected or the row is
// past the open designs.
int DesignDialogs::selectedDesign(kit::ListView* list) const {
  if (!list) return -1;
  std::vector<int> rows = list->selectedRows();
  std::vector<Design*> ds = designMgrDesigns();
  if (rows.empty() || rows[0] < 0 || static_cast<size_t>(rows[0]) >= ds.size()) return -1;
  return ds[static_cast<size_t>(rows[0])]->number();
}

// Without a selected row nothing is journalled, so OK then merely closes the dialog.
void DesignDialogs::confirmSelect() {
  const int n = selectedDesign(selList_);
  if (n >= 0) journalNumber("designSelect", n);
}

void DesignDialogs::confirmClose() {
  const int n = selectedDesign(closeList_);
  if (n >= 0) journalNumber("designClose", n);
}

void DesignDialogs::showOpen() { chooser_->popup(); }
void DesignDialogs::showSelect() { showDialog(*select_); }
void DesignDialogs::showClose() { showDialog(*close_); }

// ---- the manager's side ---------------------------------------------------------------------

int designMgrLabelWidth() {
  const kit::Font bold = boldFont();
  double w = 0;
  for (Design* d : designMgrDesigns()) w = std::max(w, bold.textWidth(d->label()));
  // Rounded up so that a fraction of a pixel is not cut off: 57.2 gives 58. With no open designs
  // the result is 0.
  return static_cast<int>(std::ceil(w));
}

DesignDialogs* designMgrDialogs() { return gDialogs.get(); }

// The constructor fills the lists itself, so the hook only has to cover later changes. It reads
// gDialogs when called and holds no pointer to the instance.
void designMgrCreateDialogs(const kit::ResourceFile* res) {
  gDialogs = std::make_unique<DesignDialogs>(res);
  designMgrSetListHook([] {
    if (gDialogs) gDialogs->refresh();
  });
}

void designMgrDestroyDialogs() {
  // The hook is removed before the dialogs go, so no list change reaches them while they are being
  // destroyed.
  designMgrSetListHook(nullptr);
  gDialogs.reset();
}

void designMgrShowOpen() {
  if (gDialogs) gDialogs->showOpen();
}

void designMgrShowSelect() {
  if (gDialogs) gDialogs->showSelect();
}

void designMgrShowClose() {
  if (gDialogs) gDialogs->showClose();
}
