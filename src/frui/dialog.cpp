/*
 * Connects the file reader's window to its FruiModel. Clicks and typing go to the model, whose
 * change callback runs refresh to fill the lists again from the model's state; updating_ keeps
 * selections made by the code from being handled as the user's. The node list lays one flat
 * sequence of names out in rows and columns, and nodeAt and cellOf convert between the two. A drag
 * item offers the selected nodes, and a drop site on the x axis label takes a node from a drag.
 * The functions at the end manage one shared dialog for the program.
 */
#include "frui/dialog.h"

#include <algorithm>
#include <cmath>

#include "drag/dndkit.h"
#include "error/error.h"
#include "gdm/dataset.h"
#include "gdm/kinds.h"
#include "kit/app.h"
#include "kit/console.h"
#include "kit/exception.h"
#include "kit/prefs.h"
#include "kit/resource.h"
#include "panel/pane.h"

namespace {

// The dialog built last; a dialog being destroyed clears this only if it still points to itself.
FruiDialog* gDialog = nullptr;

// Null both when no item has the name and when the item is of another class, so callers test one
// result for either case.
template <class T>
T* itemOf(kit::Dialog& d, const std::string& name) {
  return dynamic_cast<T*>(kit::findItemByName(&d, name));
}

// A size preference as the percentage text placement reads; "" when missing.
std::string percentText(const std::string& name) {
  const kit::Value* v = kit::Prefs::global().find(name);
  if (!v) return "";
  if (v->isInt()) return std::to_string(v->asInt());
  if (v->isReal()) return placeFormatReal(v->asReal());
  if (v->isText()) return v->asText();
  return "";
}

bool cellHasNode(const drag::DragRow& row, size_t column) {
  return row.size() > column && fruiNodeOfCell(row[column]) != nullptr;
}

}  // namespace

// A cell may hold a counted pointer or a plain one. The pointer form of any_cast answers null on
// another type instead of throwing, so any cell can be passed. The result carries no ownership.
gdmNode* fruiNodeOfCell(const drag::DragCell& cell) {
  if (const auto* p = std::any_cast<gdmNodePtr>(&cell)) return p->get();
  if (const auto* n = std::any_cast<gdmNode*>(&cell)) return *n;
  return nullptr;
}

// ------------------------------------------------------------------ drag item

FruiNodeDragItem::FruiNodeDragItem(FruiDialog& dialog)
    : DragItem(drag::kDragSignals, &dialog.window()), dialog_(dialog) {}

kit::Rect FruiNodeDragItem::bounds() const {
  kit::ListView* l = dialog_.nodeList();
  return l && l->shown() ? l->rectInWindow(true) : kit::Rect{};
}

// An empty selection refuses the drag. One node is shown by its name, several as "Many".
bool FruiNodeDragItem::beginDrag() {
  std::vector<gdmNodePtr> nodes = dialog_.selectedNodes();
  if (nodes.empty()) return false;
  imageText_ = nodes.size() == 1 ? nodes.front()->name() : std::string("Many");
  image_ = std::make_unique<drag::TextImage>(imageText_);
  return true;
}

// Dropping the payload also ends the fallback that defineXAxis takes from firstPayloadNode.
void FruiNodeDragItem::afterDrop() {
  payload_.reset();
  if (kit::ListView* l = dialog_.nodeList()) l->clearSelection();
}

const drag::DragPayload* FruiNodeDragItem::payload() {
  std::vector<gdmNodePtr> nodes = dialog_.selectedNodes();
  // With nothing selected now, the payload built earlier still answers, until afterDrop discards
  // it.
  if (nodes.empty()) return payload_ ? &*payload_ : nullptr;
  gdmNodePtr x(dialog_.model().xAxis());
  drag::DragPayload p;
  p.reserve(nodes.size());
  std::vector<gdmNode*> batch;
  batch.reserve(nodes.size() + 1);
  for (const gdmNodePtr& n : nodes) {
    // Column 0 is the node, column 1 the x axis current at this moment; the second cell holds a
    // null pointer when there is no axis.
    p.push_back(drag::DragRow{drag::DragCell(n), drag::DragCell(x)});
    batch.push_back(n.get());
  }
  if (x) batch.push_back(x.get());
  gdmLoadNodes(batch);  // one pass per file, so a site can use the values at once
  payload_ = std::move(p);
  // The pointer leads into this item's own payload_: a later call with a selection replaces the
  // contents, and afterDrop ends them.
  return &*payload_;
}

gdmNode* FruiNodeDragItem::firstPayloadNode() const {
  if (!payload_ || payload_->empty() || payload_->front().empty()) return nullptr;
  return fruiNodeOfCell(payload_->front().front());
}

// ------------------------------------------------------------------ drop site

FruiDropSite::FruiDropSite(FruiDialog& dialog) : DropSite(&dialog.window()), dialog_(dialog) {}

kit::Rect FruiDropSite::bounds() const {
  kit::Label* l = dialog_.xAxisItem();
  return l && l->shown() ? l->rectInWindow(true) : kit::Rect{};
}

bool FruiDropSite::accepts(drag::DragItem& item, const drag::DndEvent&) {
  int k = item.kind();
  return k == drag::kDragSignals || k == drag::kDragExprEntry || k == drag::kDragCurves;
}

// Finds the one node of a payload that can become the x axis, by the layout of its drag kind. The
// check here guarantees a first row with at least one cell, which the cases rely on when they read
// row[0].
gdmNode* FruiDropSite::xNodeOf(int kind, const drag::DragPayload* payload) {
  if (!payload || payload->empty() || payload->front().empty()) return nullptr;
  const drag::DragRow& row = payload->front();
  switch (kind) {
    case drag::kDragSignals:
    case drag::kDragExprText:
      return fruiNodeOfCell(row[0]);
    case drag::kDragExprEntry:
      // Column 1 holds an expression's node; a function or operator name has none.
      return cellHasNode(row, 1) ? fruiNodeOfCell(row[1]) : nullptr;
    case drag::kDragCurves: {
      // Row 0 holds the wave list's pane, the rows after it (dependent, sweep, x) what it
      // drags; without them, the pane's table of selected curves. The first must be a whole
      // curve (sweep below 0), so a curve's own signal can serve as the x axis.
      pnlPane* pane = nullptr;
      if (const auto* p = std::any_cast<pnlPane*>(&row[0])) pane = *p;
      if (!pane) return nullptr;
      if (payload->size() > 1) {
        const drag::DragRow& first = (*payload)[1];
        const int* sweep = first.size() > 1 ? std::any_cast<int>(&first[1]) : nullptr;
        if (!sweep || *sweep >= 0 || first.empty()) return nullptr;
        return fruiNodeOfCell(first[0]);
      }
      const std::vector<pnlSelectedSweep>& sel = pane->listSelectedSweeps();
      if (sel.empty() || sel.front().sweep >= 0) return nullptr;
      return sel.front().dependent;
    }
    default:
      return nullptr;
  }
}

// True only when an axis node was found and handed to the dialog; a payload without one leaves the
// axis as it was.
bool FruiDropSite::drop(drag::DragItem& item, const drag::DndEvent& ev) {
  if (!accepts(item, ev)) return false;
  gdmNode* n = xNodeOf(item.kind(), item.payload());
  if (!n) return false;
  dialog_.setXAxis(n);
  return true;
}

// ------------------------------------------------------------------ dialog

FruiDialog::FruiDialog(FruiModel& model, WinToggleOwner* owner, kit::Window* ownerWindow, const kit::ResourceFile* res)
    : WinToggle(owner), model_(model) {
  if (res) {
    attachDialog(*res, "FruiMainDialogI", ownerWindow, "postSelectNodes");
    build(*res);
  } else {
    // This resource file lives only to the end of the block, so build has to read what it needs
    // from it before returning.
    const kit::ResourceFile own = kit::ResourceFile::open("frui.vr");
    attachDialog(own, "FruiMainDialogI", ownerWindow, "postSelectNodes");
    build(own);
  }
  // Set after build, which can throw, so a dialog that failed to construct is never published.
  gDialog = this;
}

FruiDialog::~FruiDialog() {
  if (gDialog == this) gDialog = nullptr;
  // The callback captures this dialog, so the model must let go of it before the members are
  // destroyed.
  model_.setChanged(nullptr);
  // Only what this dialog made goes: the file rows belong to the design's record.
  if (manager_ && drag::dndGetManager() == manager_) {
    manager_->removeDragItem(dragItem_.get());
    if (dropSite_) manager_->removeDropSite(dropSite_.get());
  }
  if (dialog()) dialog()->setEventFilter(nullptr);
}

FruiDialog* FruiDialog::instance() { return gDialog; }

void FruiDialog::build(const kit::ResourceFile& res) {
  kit::Dialog& d = window();
  kit::Prefs& prefs = kit::Prefs::global();
  for (const char* name : {"FileReaderConfirmWidth", "FileReaderConfirmHeight"}) {
    // The resource supplies a size only where no default is registered yet, so an existing default
    // wins.
    if (!prefs.findDefault(name)) {
      if (const kit::Value* v = kit::find(res.preferences(), name)) prefs.addDefaults(kit::Dict{{name, *v}});
    }
  }
  if (kit::App::started()) {
    const kit::Rect screen = kit::App::instance().screenRect();
    winPlaceSize(d, screen, percentText("FileReaderConfirmWidth"), percentText("FileReaderConfirmHeight"));
    winPlace(d, screen, "RIGHT 10", "TOP 15");
  }

  fileList_ = itemOf<kit::ListView>(d, "FileList");
  typeList_ = itemOf<kit::ListView>(d, "TypeList");
  nodeList_ = itemOf<kit::ListView>(d, "NodeList");
  hierList_ = itemOf<kit::ListView>(d, "Hierarchy");
  filter_ = itemOf<kit::TextItem>(d, "filter");
  xLabel_ = itemOf<kit::Label>(d, "XaxisLabelItem");
  designLabel_ = itemOf<kit::Label>(d, "CurrentDesign");
  filterStatus_ = itemOf<kit::Label>(d, "FilterStatus");
  // The file, kind and node lists are used without null checks from here on, so their absence
  // stops construction. The other items are optional and are tested before use.
  if (!fileList_ || !typeList_ || !nodeList_) throw kit::ResourceError("frui.vr: FruiMainDialogI lacks its lists");

  // The file list shows each row's "A<n>:" beside its text, so the two always scroll together.
  const kit::Font font = fileList_->determinedFont();
  fileList_->setColumnWidth(0, static_cast<int>(std::ceil(font.textWidth("A99: "))) + 8);
  fileList_->onSelect([this](kit::ListView&, const kit::ListView::SelectEvent& ev) { fileSelected(ev); });
  typeList_->onSelect([this](kit::ListView&, const kit::ListView::SelectEvent& ev) { kindSelected(ev); });
  nodeList_->onSelect([this](kit::ListView&, const kit::ListView::SelectEvent& ev) { nodeSelected(ev); });
  nodeList_->onResize([this](kit::ListView&) { layoutNodes(); });
  if (hierList_) {
    hierList_->onSelect([this](kit::ListView&, const kit::ListView::SelectEvent& ev) { hierarchySelected(ev); });
  }

  if (auto* b = itemOf<kit::Button>(d, "Cancel")) b->setHandler([this](kit::Button&) { close(); });
  if (auto* b = itemOf<kit::Button>(d, "filterApply")) b->setHandler([this](kit::Button&) { applyFilter(); });
  if (auto* b = itemOf<kit::Button>(d, "filterReset")) b->setHandler([this](kit::Button&) { resetFilter(); });
  if (auto* b = itemOf<kit::Button>(d, "xaxis_define")) b->setHandler([this](kit::Button&) { defineXAxis(); });
  if (auto* b = itemOf<kit::Button>(d, "xaxis_default")) b->setHandler([this](kit::Button&) { defaultXAxis(); });
  if (filter_) {
    // The text goes in before the change handler is attached, so filling the field does not start
    // a filter run.
    filter_->setText(model_.filter().text().empty() ? "*" : model_.filter().text());
    // Typing filters at once; Return applies as the button does.
    filter_->onChange([this](kit::TextItem&) { applyFilter(false); });
    filter_->onEnter([this](kit::TextItem&) { applyFilter(); });
  }

  dragItem_ = std::make_unique<FruiNodeDragItem>(*this);
  if (xLabel_) {
    dropSite_ = std::make_unique<FruiDropSite>(*this);
  } else {
    kit::consoleWrite("xaxisLabelItem null\n");
  }
  manager_ = drag::dndGetManager();
  if (manager_) {
    // The manager receives plain pointers to objects this dialog owns; the destructor takes them
    // off again.
    manager_->addDragItem(dragItem_.get());
    if (dropSite_) manager_->addDropSite(dropSite_.get());
  }
  d.setEventFilter([this](const kit::Event& ev) { return windowInput(ev); });

  const kit::Font nf = nodeList_->determinedFont();
  // Widths are measured for the printable ASCII characters only. Entries left at zero make
  // widestName fall back to the width of "M".
  advance_.assign(128, 0.0);
  for (int c = 32; c < 127; ++c) advance_[static_cast<size_t>(c)] = nf.textWidth(std::string(1, static_cast<char>(c)));

  // The first refresh comes last because laying out the nodes reads the advance table and the
  // lists set up above.
  model_.setChanged([this] { refresh(); });
  refresh();
}

void FruiDialog::show() {
  WinToggle::show();
  refresh();
}

// ---- filling the lists ----

void FruiDialog::refresh() {
  // The old value is put back rather than false, because these calls nest: layoutNodes runs inside
  // refresh and must not switch the selection handlers on again halfway through.
  bool was = updating_;
  updating_ = true;
  if (designLabel_) designLabel_->setText(model_.designName());
  refreshFiles();
  refreshKinds();
  refreshHierarchy();
  layoutNodes();
  if (xLabel_) xLabel_->setText(model_.xAxisLabel());
  updating_ = was;
}

void FruiDialog::refreshFiles() {
  kit::CellList cells;
  const int n = model_.fileCount();
  cells.resize(n, 2);
  for (int i = 0; i < n; ++i) {
    cells.setText(i, 0, model_.filePrefix(i));
    cells.setText(i, 1, model_.fileRowText(i));
  }
  fileList_->setCells(std::move(cells));
  fileList_->clearSelection();
  // The model decides the selection; a negative index means no file, and the list then stays
  // unselected.
  if (model_.selectedFile() >= 0) fileList_->select(kit::CellIndex{model_.selectedFile(), 0});
}

void FruiDialog::refreshKinds() {
  kit::CellList cells;
  const auto& cols = model_.columns();
  cells.resize(static_cast<int>(cols.size()), 1);
  for (size_t i = 0; i < cols.size(); ++i) {
    const char* name = gdmKindName(cols[i].kind);
    // A kind without a name is listed by its number.
    cells.setText(static_cast<int>(i), 0, name ? name : std::to_string(cols[i].kind));
  }
  typeList_->setCells(std::move(cells));
  typeList_->clearSelection();
  if (model_.selectedColumn() >= 0) typeList_->select(kit::CellIndex{model_.selectedColumn(), 0});
}

void FruiDialog::refreshHierarchy() {
  if (!hierList_) return;
  FruiHierarchy* h = model_.hierarchy();
  static const std::vector<FruiHierNode*> kNone;
  const std::vector<FruiHierNode*>& rows = h ? h->rows() : kNone;
  std::vector<int> selected;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i]->selected) selected.push_back(static_cast<int>(i));
  }
  // The same rows: only the selection may differ (a reload would lose the scroll position).
  const std::uint64_t tree = h ? h->serial() : 0;
  // The rows are compared as pointers, and a new tree could reuse the addresses of an old one, so
  // the tree's serial must match as well.
  if (tree == hierShownTree_ && rows == hierShown_) {
    if (hierList_->selectedRows() != selected) hierList_->selectRows(selected);
    return;
  }
  kit::CellList cells;
  cells.resize(static_cast<int>(rows.size()), 1);
  for (size_t i = 0; i < rows.size(); ++i) cells.setText(static_cast<int>(i), 0, FruiHierarchy::rowText(*rows[i]));
  hierList_->setCells(std::move(cells));
  hierList_->selectRows(selected);
  hierShown_ = rows;
  hierShownTree_ = tree;
}

// The result is kept in the column, where a negative width means not measured yet. A column
// without nodes stores 0 and is not measured again.
int FruiDialog::widestName(FruiNodeColumn& column) {
  if (column.widest >= 0) return column.widest;
  // Estimated from per-character advances (one lookup per byte), then the few widest
  // candidates measured exactly: measuring every name would cost more than listing them.
  const kit::Font font = nodeList_->determinedFont();
  std::vector<std::pair<double, const std::string*>> est;
  est.reserve(column.nodes.size());
  const double fallback = advance_['M'];
  for (const gdmNodePtr& n : column.nodes) {
    double w = 0;
    // The count is by bytes, so a character of several UTF-8 bytes adds the fallback width once
    // for each of them.
    for (unsigned char c : n->name()) w += c < 128 && advance_[c] > 0 ? advance_[c] : fallback;
    est.emplace_back(w, &n->name());
  }
  // The partial sort needs a middle position inside the vector, so short columns use fewer than
  // eight candidates.
  const size_t k = std::min<size_t>(8, est.size());
  std::partial_sort(est.begin(), est.begin() + static_cast<std::ptrdiff_t>(k), est.end(),
                    [](const auto& a, const auto& b) { return a.first > b.first; });
  double widest = 0;
  // The estimates take part in the maximum too, so the column is never narrower than its largest
  // estimate.
  for (size_t i = 0; i < k; ++i) widest = std::max({widest, est[i].first, font.textWidth(*est[i].second)});
  column.widest = static_cast<int>(std::ceil(widest));
  return column.widest;
}

void FruiDialog::layoutNodes() {
  bool was = updating_;
  updating_ = true;
  const std::vector<gdmNode*>& shown = model_.shownNodes();
  int widest = 0;
  // The cast lets widestName store its measured width in the model's own column, where it outlives
  // this call.
  auto& cols = const_cast<std::vector<FruiNodeColumn>&>(model_.columns());
  if (model_.selectedColumn() >= 0 && model_.selectedColumn() < static_cast<int>(cols.size()))
    widest = widestName(cols[static_cast<size_t>(model_.selectedColumn())]);
  const int width = nodeList_->viewportWidth();
  std::vector<int> widths = fruiColumnLayout(width, widest);
  const int n = static_cast<int>(widths.size());
  const int count = static_cast<int>(shown.size());
  // Cells are rebuilt only for another column count or a new list generation. A resize that keeps
  // the count changes just the widths, so the selection survives.
  if (n != columns_ || model_.listGeneration() != generation_) {
    columns_ = n;
    generation_ = model_.listGeneration();
    kit::CellList cells;
    // Rounds up, which requires at least one column: 7 names in 3 columns give (7 + 2) / 3 = 3
    // rows, and index 5 lands in row 1, column 2.
    const int rows = (count + n - 1) / n;
    cells.resize(rows, n);
    for (int i = 0; i < count; ++i) cells.setText(i / n, i % n, shown[static_cast<size_t>(i)]->name());
    nodeList_->setCells(std::move(cells));
    nodeList_->clearSelection();
  }
  for (int c = 0; c < n; ++c) nodeList_->setColumnWidth(c, widths[static_cast<size_t>(c)]);
  updating_ = was;
}

// ---- the node list ----

gdmNode* FruiDialog::nodeAt(kit::CellIndex cell) const {
  if (cell.row < 0 || cell.column < 0 || cell.column >= columns_) return nullptr;
  const long i = static_cast<long>(cell.row) * columns_ + cell.column;
  const auto& shown = model_.shownNodes();
  return i < static_cast<long>(shown.size()) ? shown[static_cast<size_t>(i)] : nullptr;
}

// The inverse of nodeAt's arithmetic; an index outside the shown nodes gives a default cell.
kit::CellIndex FruiDialog::cellOf(int index) const {
  if (index < 0 || index >= static_cast<int>(model_.shownNodes().size())) return {};
  return kit::CellIndex{index / columns_, index % columns_};
}

std::vector<int> FruiDialog::selectedIndexes() const {
  std::vector<int> out;
  for (const kit::CellIndex& c : nodeList_->selection()) {
    // Empty cells are skipped, so the model receives only indexes that exist in its shown nodes.
    if (nodeAt(c)) out.push_back(c.row * columns_ + c.column);
  }
  return out;
}

std::vector<gdmNodePtr> FruiDialog::selectedNodes() const { return model_.nodesAt(selectedIndexes()); }

void FruiDialog::nodeSelected(const kit::ListView::SelectEvent& ev) {
  // Selections made by the code itself must not reach the model as clicks.
  if (updating_) return;
  std::vector<kit::CellIndex> sel = nodeList_->selection();
  // The empty cells after the last name never stay selected.
  if (std::any_of(sel.begin(), sel.end(), [this](const kit::CellIndex& c) { return !nodeAt(c); })) {
    updating_ = true;
    nodeList_->clearSelection();
    for (const kit::CellIndex& c : sel) {
      if (nodeAt(c)) nodeList_->select(c, true);
    }
    // Plain false is right here: the handler returns at the top when the flag is already set.
    updating_ = false;
  }
  // The first click of a double click toggles its name; the double click always adds it.
  if (ev.clickCount >= 2 && nodeAt(ev.cell) && std::find(sel.begin(), sel.end(), ev.cell) == sel.end()) {
    updating_ = true;
    nodeList_->select(ev.cell, true);
    updating_ = false;
  }
  // The selection is read again because the steps above may have changed it since sel was taken.
  model_.nodeSelection(selectedIndexes(), ev.clickCount);
}

bool FruiDialog::windowInput(const kit::Event& ev) {
  // Returns before any item or the drag manager is used for a window that is going away.
  if (ev.kind == kit::event::WindowGone) return false;
  // A "Drag" press on a name that is not selected makes it the selection, so the press
  // drags that name; on a selected one the whole selection goes.
  if (ev.isPress() && ev.binding == "Drag" && ev.item == nodeList_) {
    // The event position is relative to the window, while cellAt expects the list's own
    // coordinates.
    kit::CellIndex c = nodeList_->cellAt(nodeList_->fromWindow(ev.pos));
    if (nodeAt(c)) {
      std::vector<kit::CellIndex> sel = nodeList_->selection();
      if (std::find(sel.begin(), sel.end(), c) == sel.end()) {
        updating_ = true;
        nodeList_->clearSelection();
        nodeList_->select(c);
        updating_ = false;
        // The flag kept nodeSelected from acting on this change, so the model is told here, as for
        // a single click.
        model_.nodeSelection(selectedIndexes(), 1);
      }
    }
  }
  // Routing follows the selection change because the drag item takes its nodes from the current
  // selection; the other way round, the press would drag the previous names.
  if (drag::dndRouteEvent(window(), ev)) return true;
  // Middle presses the manager left alone (no name under them) do nothing to the lists.
  return ev.isPress() && ev.binding == "Drag" && ev.item == nodeList_;
}

// ---- file, kind and hierarchy rows ----

void FruiDialog::fileSelected(const kit::ListView::SelectEvent&) {
  if (updating_) return;
  std::vector<int> rows = fileList_->selectedRows();
  // Choosing the current file again does nothing, and neither does an empty selection, so the
  // model keeps its file.
  if (rows.empty() || rows.front() == model_.selectedFile()) return;
  model_.selectFile(rows.front());
}

void FruiDialog::kindSelected(const kit::ListView::SelectEvent&) {
  if (updating_) return;
  std::vector<int> rows = typeList_->selectedRows();
  // As with files, only a different column reaches the model.
  if (rows.empty() || rows.front() == model_.selectedColumn()) return;
  model_.selectColumn(rows.front());
}

void FruiDialog::hierarchySelected(const kit::ListView::SelectEvent& ev) {
  if (updating_) return;
  FruiHierarchy* h = model_.hierarchy();
  if (!h) return;
  std::vector<int> rows = hierList_->selectedRows();
  // The tree learns the selection before any row opens or closes, since a toggle can shift the row
  // numbers these indexes refer to.
  h->setSelectedRows(std::vector<size_t>(rows.begin(), rows.end()));
  // Once per click sequence: the second click opens or closes the first selected row.
  if (ev.clickCount <= 1) {
    // A click count of 1 arms the toggle, 2 performs it, and 3 or more in the same sequence finds
    // it already done.
    hierClickHandled_ = false;
  } else if (!hierClickHandled_ && !rows.empty()) {
    hierClickHandled_ = true;
    // The row double-clicked opens or closes (the first selected one when the event has none).
    int row = ev.cell.row >= 0 && static_cast<size_t>(ev.cell.row) < h->rows().size() ? ev.cell.row : rows.front();
    h->toggleRow(static_cast<size_t>(row));
  }
  model_.refill();  // the filter applies at once; refresh shows the rows again
}

// ---- actions ----

bool FruiDialog::applyFilter(bool report) {
  if (!filter_) return false;
  const std::string text = filter_->text();
  std::string why;
  // A pattern half typed ("a{" on the way to "a{2}") is no error yet: a note, no notice.
  const bool ok = text == model_.filter().text() || model_.applyFilter(text, &why);
  if (filterStatus_) filterStatus_->setText(ok ? "" : "invalid pattern");
  if (!ok && report) errPostMessage(why, ErrSeverity::Refusal);
  return ok;
}

void FruiDialog::resetFilter() {
  if (filter_) {
    bool was = updating_;
    updating_ = true;
    filter_->setText("*");
    updating_ = was;
  }
  if (filterStatus_) filterStatus_->setText("");
  // Goes to the model directly, so the reset works even without a filter field.
  model_.applyFilter("*");
}

void FruiDialog::defineXAxis() {
  std::vector<gdmNodePtr> nodes = selectedNodes();
  // The first selected node wins. With no selection, the first node of the drag payload still held
  // is taken, and when that is gone too, setXAxis ignores the null.
  gdmNode* n = !nodes.empty() ? nodes.front().get() : dragItem_->firstPayloadNode();
  setXAxis(n);
}

void FruiDialog::defaultXAxis() { model_.xAxisDefault(); }

void FruiDialog::setXAxis(gdmNode* node) {
  // Null means no node was found, not a request to clear the axis; defaultXAxis is the way back to
  // the default.
  if (!node) return;
  model_.setXAxis(node);
}

// ------------------------------------------------------------------ the program's file reader

namespace {

std::unique_ptr<FruiDialog> gProgramDialog;

// Makes the dialog on first use. The owner and window arguments count only then; later calls
// return the existing dialog whatever they pass. Null when the application has not started, runs
// in the background or the dialog cannot be built.
FruiDialog* programDialog(WinToggleOwner* owner, kit::Window* ownerWindow) {
  if (!kit::App::started() || kit::App::instance().background()) return nullptr;
  if (!gProgramDialog) {
    try {
      gProgramDialog = std::make_unique<FruiDialog>(fruiProgramModel(), owner, ownerWindow);
    } catch (const kit::Exception& e) {
      // The failed construction left gProgramDialog empty, so the next call tries again.
      errPostMessage(std::string("Cannot open the file reader: ") + e.what(), ErrSeverity::Refusal);
      return nullptr;
    }
  }
  return gProgramDialog.get();
}

}  // namespace

FruiDialog* fruiDialogShow(WinToggleOwner* owner, kit::Window* ownerWindow) {
  FruiDialog* d = programDialog(owner, ownerWindow);
  if (d) d->show();
  return d;
}

// Closing keeps the object, so opening it again shows the same dialog; null only when there is no
// dialog to toggle.
FruiDialog* fruiDialogToggle(WinToggleOwner* owner, kit::Window* ownerWindow) {
  FruiDialog* d = programDialog(owner, ownerWindow);
  if (!d) return nullptr;
  if (d->window().isOpen()) {
    d->close();
  } else {
    d->show();
  }
  return d;
}

// Pointers returned earlier by the show and toggle functions end here; showing the dialog
// afterwards builds a new one.
void fruiDialogDestroy() { gProgramDialog.reset(); }
