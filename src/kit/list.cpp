// List views over cell lists: the table widget, its model and the cell drawing through a port.
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <algorithm>

#include "kit/exception.h"
#include "kit/window.h"
#include "kit/window_private.h"

namespace kit {

// Reads straight from d_->cells and keeps no copy, so the table learns of changed cells only after
// reload() has reset the model.
class CellModel : public QAbstractTableModel {
 public:
  explicit CellModel(Item::Impl* d) : d_(d) {}
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : d_->cells.rows(); }
  int columnCount(const QModelIndex& parent) const override {
    // Headers can outnumber the cell columns: an empty list with three titles still has three
    // columns, and data() gives empty text for the cells that do not exist.
    return parent.isValid() ? 0 : std::max(d_->cells.columns(), static_cast<int>(headers.size()));
  }
  QVariant data(const QModelIndex& i, int role) const override {
    if (role == Qt::DisplayRole) return qs(d_->cells.text(i.row(), i.column()));
    return QVariant();
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section < static_cast<int>(headers.size()))
      return qs(headers[static_cast<std::size_t>(section)]);
    return QAbstractTableModel::headerData(section, o, role);
  }
  void reload() {
    beginResetModel();
    endResetModel();
  }
  std::vector<std::string> headers;

 private:
  Item::Impl* d_;
};

namespace {

// Without a drawer the standard delegate paints the cell text. With one, the drawer gets a port
// already clipped, filled and set to the colours and font that match the selection state.
class CellDelegate : public QStyledItemDelegate {
 public:
  explicit CellDelegate(Item::Impl* d, QObject* parent) : QStyledItemDelegate(parent), d_(d) {}
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& i) const override {
    if (!d_->drawer) {
      QStyledItemDelegate::paint(p, opt, i);
      return;
    }
    bool selected = opt.state & QStyle::State_Selected;
    p->save();
    p->setClipRect(opt.rect);
    p->fillRect(opt.rect, selected ? opt.palette.highlight() : opt.palette.base());
    PainterPort port(p, opt.rect.width(), opt.rect.height());
    // The shift is applied before the painter's own transform, so a cell at 40, 60 is moved by
    // that much and the drawer can work in a rectangle that starts at 0, 0.
    port.setBase(QTransform::fromTranslate(opt.rect.x(), opt.rect.y()) * p->transform());
    port.reset();
    port.setColor(kc(selected ? opt.palette.color(QPalette::HighlightedText) : opt.palette.color(QPalette::Text)));
    port.setFont(fromQFont(opt.font));
    d_->drawer(port, Rect{0, 0, opt.rect.width(), opt.rect.height()}, CellIndex{i.row(), i.column()}, selected);
    p->restore();
  }

 private:
  Item::Impl* d_;
};

// Reports mouse clicks itself, after Qt has handled them, while the ListView constructor reports
// other selection changes. The shared inMouse flag keeps one click from being reported by both.
class ListTable : public QTableView {
 public:
  ListTable(ListView* view, Item::Impl* d) : lv(view), d_(d) {
    setShowGrid(false);
    setWordWrap(false);
    setAlternatingRowColors(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setHighlightSections(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    int rowH = QFontMetrics(font()).height() + 4;
    verticalHeader()->setDefaultSectionSize(rowH);
    verticalHeader()->setMinimumSectionSize(4);
  }
  void fire(QPoint pos, int clicks) {
    if (!d_->onSelect) return;
    // A click outside the cells is reported too, with a default CellIndex.
    QModelIndex i = indexAt(pos);
    ListView::SelectEvent ev;
    ev.cell = i.isValid() ? CellIndex{i.row(), i.column()} : CellIndex{};
    ev.clickCount = clicks;
    // Calls a copy, so a handler that installs another one through onSelect() does not destroy the
    // function it is running in.
    auto f = d_->onSelect;
    if (lv) f(*lv, ev);
  }
  ListView* lv;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    // Silences the selectionChanged handler during Qt's own processing. fire() runs afterwards, so
    // its handler already sees the new selection, and clicking a row that is already selected
    // still sends an event.
    d_->inMouse = true;
    QTableView::mousePressEvent(e);
    d_->inMouse = false;
    if (e->button() == Qt::LeftButton) fire(e->position().toPoint(), 1);
  }
  // Qt sends a plain press first, so a double click reaches the handler twice, with clickCount 1
  // and then 2.
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    d_->inMouse = true;
    QTableView::mouseDoubleClickEvent(e);
    d_->inMouse = false;
    if (e->button() == Qt::LeftButton) fire(e->position().toPoint(), 2);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    d_->inMouse = true;
    QTableView::mouseMoveEvent(e);
    d_->inMouse = false;
  }
  void resizeEvent(QResizeEvent* e) override {
    QTableView::resizeEvent(e);
    // lv is still null while buildList() sets the table up, before the ListView exists.
    if (d_->onListResize && lv) {
      auto f = d_->onListResize;
      f(*lv);
    }
  }

 private:
  Item::Impl* d_;
};

}  // namespace

std::unique_ptr<Item> buildList(const ItemSpec& s, QWidget* parent) {
  auto d = std::make_unique<Item::Impl>();
  // Moving d into the ListView later does not move the Impl itself, so the table, model and
  // delegate can keep this pointer.
  Item::Impl* raw = d.get();
  auto* t = new ListTable(nullptr, raw);
  t->setParent(parent);
  raw->table = t;
  raw->model = new CellModel(raw);
  raw->model->setParent(t);
  // The model must be set before the ListView is made, because the ListView constructor connects
  // to the table's selection model.
  t->setModel(raw->model);
  t->setItemDelegate(new CellDelegate(raw, t));
  if (const Value* v = find(s.options, "rows"); v && v->isArray()) {
    for (const auto& row : v->asArray()) {
      std::vector<std::string> texts;
      // An array supplies one text per column and any other value makes a row with a single text:
      // [["a", "b"], "c"] gives the rows "a", "b" and "c", "".
      if (row.isArray()) {
        for (const auto& c : row.asArray()) texts.push_back(c.isText() ? c.asText() : c.describe());
      } else {
        texts.push_back(row.isText() ? row.asText() : row.describe());
      }
      raw->cells.appendRow(std::move(texts));
    }
  }
  // With rows of 19 pixels, a frame of 1 and visibleRows 5 the minimum is 19 * 5 + 2 = 97, plus
  // the header's height when the spec has headers.
  if (int vis = static_cast<int>(s.integer("visibleRows", 0)); vis > 0)
    t->setMinimumHeight(t->verticalHeader()->defaultSectionSize() * vis + 2 * t->frameWidth() +
                        (find(s.options, "headers") ? t->horizontalHeader()->sizeHint().height() : 0));
  d->w = t;
  auto lv = std::make_unique<ListView>(std::move(d));
  t->lv = lv.get();
  if (const Value* v = find(s.options, "headers"); v && v->isArray()) {
    std::vector<std::string> hs;
    for (const auto& h : v->asArray()) hs.push_back(h.isText() ? h.asText() : h.describe());
    lv->setHeaders(hs);
  }
  std::string sel = s.text("selection", "single");
  lv->setSelectionMode(sel == "none"       ? ListView::Selection::None
                       : sel == "multiple" ? ListView::Selection::Multiple
                       : sel == "extended" ? ListView::Selection::Extended
                                           : ListView::Selection::Single);
  if (s.text("select") == "cells") lv->setRowSelection(false);
  if (const Value* v = find(s.options, "columnWidths"); v && v->isArray()) {
    int i = 0;
    for (const auto& cw : v->asArray()) {
      if (cw.isInt()) lv->setColumnWidth(i, static_cast<int>(cw.asInt()));
      // Counts entries that are not integers too, so they leave their column alone: [80, "x", 40]
      // sets columns 0 and 2.
      ++i;
    }
  }
  return lv;
}

// ---------------------------------------------------------------- cell lists

void CellList::resize(int rows, int columns) {
  rows = std::max(0, rows);
  columns = std::max(0, columns);
  rows_.resize(static_cast<std::size_t>(rows));
  // Keeps each row exactly columns_ cells long. get() and at() check the column against columns_
  // alone before they index a row.
  for (auto& r : rows_) r.resize(static_cast<std::size_t>(columns));
  columns_ = columns;
}

// Grows the list to reach the cell: at(4, 1) on a list of 2 by 2 makes it 5 by 2. Negative indexes
// raise Range. A later call that grows the list can invalidate the returned reference.
Cell& CellList::at(int row, int column) {
  if (row < 0 || column < 0) throw Range("cell index out of range");
  if (row >= rows() || column >= columns_) resize(std::max(rows(), row + 1), std::max(columns_, column + 1));
  return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

// Unlike at(), this never grows the list. Outside it the result is null, which text() turns into
// an empty string.
const Cell* CellList::get(int row, int column) const {
  if (row < 0 || column < 0 || row >= rows() || column >= columns_) return nullptr;
  return &rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

std::string CellList::text(int row, int column) const {
  const Cell* c = get(row, column);
  return c ? c->text : std::string();
}

void CellList::insertRow(int row) {
  // An index outside the list is moved to the nearest end, so insertRow(99) on three rows appends
  // a blank row.
  row = std::clamp(row, 0, rows());
  rows_.insert(rows_.begin() + row, std::vector<Cell>(static_cast<std::size_t>(columns_)));
}

void CellList::removeRow(int row) {
  if (row >= 0 && row < rows()) rows_.erase(rows_.begin() + row);
}

void CellList::appendRow(std::vector<std::string> texts) {
  int r = rows();
  // Widens the existing rows before the new one is added, so all rows stay equally long. Three
  // texts added to a list of two columns give the older rows a blank third cell, while a shorter
  // row is padded with blanks.
  if (static_cast<int>(texts.size()) > columns_) resize(r, static_cast<int>(texts.size()));
  rows_.emplace_back(static_cast<std::size_t>(columns_));
  for (std::size_t c = 0; c < texts.size(); ++c) rows_.back()[c].text = std::move(texts[c]);
}

// ---------------------------------------------------------------- list views

ListView::ListView(std::unique_ptr<Impl> d) : Item(Kind::List, std::move(d)) {
  Impl* im = impl();
  QObject::connect(im->table->selectionModel(), &QItemSelectionModel::selectionChanged, [this, im]() {
    // Lets through changes made by the keyboard or by code such as select(). Mouse events report
    // through ListTable::fire(), and refresh() raises the same flag to stay silent.
    if (im->inMouse || !im->onSelect) return;
    SelectEvent ev;
    QModelIndex c = im->table->currentIndex();
    ev.cell = c.isValid() ? CellIndex{c.row(), c.column()} : CellIndex{};
    auto f = im->onSelect;
    f(*this, ev);
  });
}

void ListView::setCells(CellList cells) {
  impl()->cells = std::move(cells);
  refresh();
}
const CellList& ListView::cells() const { return impl()->cells; }
// Edits made through this reference send no signal to the table, so call refresh() when they are
// done.
CellList& ListView::editCells() { return impl()->cells; }

void ListView::refresh() {
  // Keep the selection across a reload when the rows still exist.
  std::vector<CellIndex> sel = selection();
  // The earlier value is put back at the end instead of false, so a refresh made while the flag is
  // already up leaves it up.
  bool was = impl()->inMouse;
  impl()->inMouse = true;
  impl()->model->reload();
  // The reset has emptied the selection, so it is rebuilt cell by cell. With rows 1 and 6 selected
  // and four rows left, only row 1 comes back.
  for (const auto& c : sel)
    if (c.row < impl()->cells.rows()) select(c, true);
  impl()->inMouse = was;
}

void ListView::setSelectionMode(Selection s) {
  impl()->selection = s;
  QAbstractItemView::SelectionMode m = QAbstractItemView::SingleSelection;
  switch (s) {
    case Selection::None:
      m = QAbstractItemView::NoSelection;
      break;
    case Selection::Single:
      m = QAbstractItemView::SingleSelection;
      break;
    case Selection::Multiple:
      m = QAbstractItemView::MultiSelection;
      break;
    case Selection::Extended:
      m = QAbstractItemView::ExtendedSelection;
      break;
  }
  impl()->table->setSelectionMode(m);
}
ListView::Selection ListView::selectionMode() const { return impl()->selection; }

void ListView::setRowSelection(bool rows) {
  // Stored as well as passed to Qt, because selection() and select() choose between rows and cells
  // by this flag.
  impl()->rowSelection = rows;
  impl()->table->setSelectionBehavior(rows ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

std::vector<CellIndex> ListView::selection() const {
  std::vector<CellIndex> out;
  auto* sm = impl()->table->selectionModel();
  if (!sm) return out;
  if (impl()->rowSelection) {
    for (const QModelIndex& i : sm->selectedRows()) out.push_back(CellIndex{i.row(), 0});
  } else {
    for (const QModelIndex& i : sm->selectedIndexes()) out.push_back(CellIndex{i.row(), i.column()});
  }
  // Qt gives no useful order here. Sorting by row and then column also puts the cells of one row
  // side by side, which selectedRows() depends on.
  std::sort(out.begin(), out.end(), [](const CellIndex& a, const CellIndex& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  return out;
}

std::vector<int> ListView::selectedRows() const {
  std::vector<int> out;
  // Comparing with the last row is enough on sorted input: the cells (1, 0), (1, 2) and (3, 1)
  // give 1 and 3.
  for (const auto& c : selection())
    if (out.empty() || out.back() != c.row) out.push_back(c.row);
  return out;
}

void ListView::select(CellIndex c, bool extend) {
  auto* t = impl()->table;
  QModelIndex i = impl()->model->index(c.row, std::max(0, c.column));
  // For a cell that does not exist nothing changes, and the old selection stays even when extend
  // is false.
  if (!i.isValid()) return;
  auto flags =
      QItemSelectionModel::Select | (impl()->rowSelection ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate);
  // The selection model does not enforce the table's selection mode, so single selection has to
  // clear the old cells here, whatever extend says.
  if (!extend || impl()->selection == Selection::Single) flags |= QItemSelectionModel::Clear;
  t->selectionModel()->setCurrentIndex(i, flags);
}

// In single mode each select() replaces the one before, so {2, 5} ends with row 5 alone. Each step
// that changes the selection can call the onSelect handler.
void ListView::selectRows(const std::vector<int>& rows) {
  clearSelection();
  for (int r : rows) select(CellIndex{r, 0}, true);
}

void ListView::clearSelection() { impl()->table->clearSelection(); }

void ListView::onSelect(std::function<void(ListView&, const SelectEvent&)> f) { impl()->onSelect = std::move(f); }

void ListView::setHeaders(const std::vector<std::string>& titles) {
  impl()->model->headers = titles;
  // The number of titles can change the column count, so the whole model is reset, not just the
  // header.
  impl()->model->reload();
  if (titles.empty())
    impl()->table->horizontalHeader()->hide();
  else
    impl()->table->horizontalHeader()->show();
}

void ListView::setColumnWidth(int column, int width) { impl()->table->setColumnWidth(column, width); }
int ListView::columnWidth(int column) const { return impl()->table->columnWidth(column); }
void ListView::setRowHeight(int height) { impl()->table->verticalHeader()->setDefaultSectionSize(height); }
int ListView::rowHeight() const { return impl()->table->verticalHeader()->defaultSectionSize(); }
void ListView::setCellDrawer(CellDrawer d) {
  impl()->drawer = std::move(d);
  impl()->table->viewport()->update();
}
void ListView::scrollTo(int row) { impl()->table->scrollTo(impl()->model->index(row, 0)); }

void ListView::scrollToColumn(int column) {
  auto* t = impl()->table;
  int last = impl()->cells.columns() - 1;
  column = std::clamp(column, 0, std::max(0, last));
  QScrollBar* bar = t->horizontalScrollBar();
  // A section's position can serve as the scroll value because the table scrolls per pixel. With
  // widths 100, 60 and 80, column 2 scrolls to 160, or to the bar's maximum if that is less.
  bar->setValue(std::min(bar->maximum(), t->horizontalHeader()->sectionPosition(column)));
}

void ListView::setScrollBarsShown(bool on) {
  auto* t = impl()->table;
  t->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  t->setVerticalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

int ListView::firstVisibleColumn() const {
  auto* t = impl()->table;
  // Gives -1 when no column lies at the left edge, as in a list without columns; that is reported
  // as 0.
  int c = t->horizontalHeader()->logicalIndexAt(0);
  return c < 0 ? 0 : c;
}

std::unique_ptr<ListView> ListView::create(const std::string& name) {
  ensureGui();
  ItemSpec s;
  s.kind = "list";
  s.name = name;
  std::unique_ptr<Item> item = buildList(s, nullptr);
  item->setName(name);
  // The cast holds because buildList() makes nothing but a ListView. release() hands the ownership
  // over to the new pointer.
  return std::unique_ptr<ListView>(static_cast<ListView*>(item.release()));
}

int ListView::viewportWidth() const { return impl()->table->viewport()->width(); }
void ListView::onResize(std::function<void(ListView&)> f) { impl()->onListResize = std::move(f); }

CellIndex ListView::cellAt(Point p) const {
  QWidget* w = impl()->w;
  QWidget* vp = impl()->table->viewport();
  // Flips y into Qt's direction using the widget's height, then maps to the viewport, which sits
  // inside the frame and below the header and is what indexAt() expects.
  QPoint q = vp->mapFrom(w, QPoint(p.x, Flip{w->height()}.pixel(p.y)));
  QModelIndex i = impl()->table->indexAt(q);
  return i.isValid() ? CellIndex{i.row(), i.column()} : CellIndex{};
}

Rect ListView::cellRect(CellIndex c) const {
  QWidget* w = impl()->w;
  QRect r = impl()->table->visualRect(impl()->model->index(c.row, c.column));
  if (!r.isValid()) return Rect{};
  // The reverse of cellAt(): from the viewport to the widget, then to the kit's coordinates. A
  // cell that does not exist has already returned an empty Rect.
  r.moveTopLeft(impl()->table->viewport()->mapTo(w, r.topLeft()));
  return fromDevice(r, w->height());
}

}  // namespace kit
