/*
 * Lays out and draws a legend as columns side by side, with one row per curve, and turns presses
 * and drags on them into selections and payloads. pnlLegend hands each curve to its columns in the
 * same order, so a row index means the same curve in each of them; the texts are worked out when
 * they are measured or drawn. Calls go in order: open settles which columns show, arrange gives
 * them rectangles, then draw and press use these. The selection itself lives in the pnlCurveList
 * given to the constructor.
 */
#include "panel/legend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "design/design.h"
#include "error/error.h"
#include "general/linestyle.h"
#include "general/plotsym.h"
#include "panel/curve.h"
#include "panel/pane.h"
#include "panel/panelist.h"
#include "panel/pnlnode.h"
#include "panel/sweepvis.h"
#include "panel/ticks.h"

namespace {

// The file of a curve's dependent node ("" for a computed or named node).
std::string fileOf(const pnlCurve* c) {
  if (!c || !c->dependent()) return {};
  gdmNode* n = c->dependent()->source();
  return n ? n->fileName() : std::string();
}

}  // namespace

// ---- the column base ----

pnlLegendColumn::pnlLegendColumn(pnlLegend* legend, std::string title)
    : pnlDragSource(drag::kDragLegendColumn, nullptr), legend_(legend), title_(std::move(title)) {}
pnlLegendColumn::~pnlLegendColumn() { detach(); }

void pnlLegendColumn::addCurve(pnlCurve* c) {
  // Null and repeated curves are ignored, so a curve has at most one row.
  if (!c || std::find(rows_.begin(), rows_.end(), c) != rows_.end()) return;
  rows_.push_back(c);
  // In pnlShowWhenNotEmpty mode contentChanged decides what counts as nothing, as the File column
  // does by comparing files; in the other modes one row is enough.
  if (mode_ != pnlShowWhenNotEmpty) nothing_ = false;
  contentChanged();
  // Must follow contentChanged, which may have just changed nothing_.
  if (mode_ == pnlShowWhenNotEmpty && !nothing_) shown_ = true;
}

void pnlLegendColumn::removeCurve(const pnlCurve* c) {
  auto it = std::find(rows_.begin(), rows_.end(), c);
  if (it == rows_.end()) return;
  rows_.erase(it);
  // The counterpart of addCurve: outside pnlShowWhenNotEmpty mode the column has nothing to show
  // once its last row is gone.
  if (mode_ != pnlShowWhenNotEmpty) nothing_ = rows_.empty();
  contentChanged();
  if (mode_ == pnlShowWhenNotEmpty && nothing_) shown_ = false;
}

void pnlLegendColumn::removeAll() {
  rows_.clear();
  contentChanged();
  if (mode_ == pnlShowWhenNotEmpty) shown_ = false;
}

void pnlLegendColumn::showAlways() {
  mode_ = pnlShowAlways;
  shown_ = true;
}
void pnlLegendColumn::showWhenNotEmpty() {
  mode_ = pnlShowWhenNotEmpty;
  // nothing_ is tracked in the other modes as well, so the switch takes effect at once, without
  // waiting for the next curve.
  shown_ = !nothing_;
}
void pnlLegendColumn::hideAlways() {
  mode_ = pnlHideAlways;
  shown_ = false;
}

std::string pnlLegendColumn::rowText(int) const { return {}; }

kit::Size pnlLegendColumn::naturalSize(const pnlTextMetrics& m) const {
  // The title gets 4 pixels of margin and a row text 8; the height counts one extra line for the
  // title. Three rows at a line height of 12 need 4 * 16 = 64.
  int w = m.textWidth(title_) + 4;
  for (int i = 0; i < rowCount(); ++i) w = std::max(w, m.textWidth(rowText(i)) + 8);
  return kit::Size{w, (rowCount() + 1) * (m.lineHeight() + 4)};
}

kit::Rect pnlLegendColumn::band(int i) const {
  // Many curves in a short legend still give each row a pixel (never a zero band).
  int h = std::max(1, rect_.height / (rowCount() + 1));
  // Row -1 is the title. With y 0, height 100 and three rows, h is 25: the title starts at 75, row
  // 0 at 50 and row 2 at 0. Pixels left over by the division stay at the bottom.
  int top = rect_.y + rect_.height;  // y grows upwards: the title band is on top
  return kit::Rect{rect_.x, top - (i + 2) * h, rect_.width, h};
}

int pnlLegendColumn::rowAt(int y) const {
  if (rowCount() == 0 || rect_.height <= 0) return -1;
  int h = std::max(1, rect_.height / (rowCount() + 1));
  // The inverse of band(), counted from the top: in a column of height 100 with three rows, y 60
  // is 39 from the top, 39 / 25 - 1 = 0, so row 0. The title, at y 80 say, comes out as -1.
  int fromTop = rect_.y + rect_.height - 1 - y;
  if (fromTop < 0) return -1;
  int b = fromTop / h - 1;
  return b >= 0 && b < rowCount() ? b : -1;
}

kit::Color pnlLegendColumn::rowColour(int i, kit::Color fg, kit::Color bg, bool printing, bool colour) const {
  pnlCurve* c = row(i);
  kit::Color k = c ? c->style().color() : fg;
  if (printing && !colour) k = fg;
  // A curve in the background's colour would vanish, so it takes the foreground instead.
  if (k == bg) k = fg;
  return k;
}

void pnlLegendColumn::draw(kit::Port& port, kit::Color fg, kit::Color bg, bool printing, bool colour) const {
  if (!shown_ || rect_.empty()) return;
  port.save();
  port.clipRect(rect_);
  port.setColor(bg);
  port.fillRect(rect_);
  // A column without rows is only cleared; its title is not drawn.
  if (rowCount() > 0) {
    port.setColor(fg);
    port.drawTextInRect(band(-1), title_, kit::Align::Center);
    for (int i = 0; i < rowCount(); ++i) {
      kit::Rect b = band(i);
      // With more rows than pixels the one-pixel bands run out below the rectangle. Later rows lie
      // lower still, so the loop can end.
      if (b.y + b.height < rect_.y) break;
      drawRow(port, i, b, rowColour(i, fg, bg, printing, colour), printing);
    }
  }
  port.restore();
}

void pnlLegendColumn::drawRow(kit::Port& port, int i, const kit::Rect& b, kit::Color colour, bool) const {
  port.setColor(colour);
  // A band too low for its text (hundreds of curves in a short legend) shows the curve's
  // colour as a bar: text squeezed into two pixels is unreadable and costs the most.
  if (legend_ && 2 * b.height < legend_->metrics().lineHeight()) {
    // The bar fills the middle half of the column: 80 pixels wide at x 0, it runs from 20 to 60.
    port.fillRect(kit::Rect{b.x + b.width / 4, b.y, b.width / 2, b.height});
    return;
  }
  port.drawTextInRect(b, rowText(i), kit::Align::Center);
}

bool pnlLegendColumn::select(const std::string& binding, int y) {
  int i = rowAt(y);
  pnlCurveList* sel = legend_ ? legend_->selection() : nullptr;
  if (i < 0 || !sel) return false;
  int at = -1;
  // The selection list keeps its own order, so the row's curve is looked up there and the row
  // number is not used as an index.
  if (!sel->find(row(i), &at)) return false;
  if (binding == "Adjust") {
    if (sel->isSelectedAt(at))
      sel->unselectAt(at);
    else
      sel->selectAt(at);
  } else if (binding == "Extend") {
    // "Extend" adds to the selection, "Adjust" toggles the one curve, and any other binding makes
    // it the only one selected.
    sel->selectAt(at);
  } else {
    sel->unselectAll();
    sel->selectAt(at);
  }
  return true;
}

std::string pnlLegendColumn::dragText() const {
  pnlCurveList* sel = legend_ ? legend_->selection() : nullptr;
  int n = sel ? sel->selectedCount() : 0;
  // The empty text returned here makes beginDrag refuse the drag.
  if (n == 0) {
    errPostMessage("Please select a curve first.", ErrSeverity::Refusal);
    return {};
  }
  if (n > 1) return "many";
  for (int i = 0; i < sel->count(); ++i)
    if (sel->isSelectedAt(i)) return sel->at(i)->dependent()->name();
  return {};
}

kit::Rect pnlLegendColumn::bounds() const {
  pnlPane* p = legend_ ? legend_->pane() : nullptr;
  if (!p || !legend_->shown() || legend_->rect().empty()) return kit::Rect{};
  kit::Rect r = legend_->rect();
  // The title band is taken off, leaving the rows alone: 100 high with three curves becomes 75. As
  // y grows upwards, reducing the height cuts at the top, and r.y stays.
  const int band = r.height / (legend_->curveCount() + 1);
  r.height = std::max(0, r.height - band);
  r.x += p->rect().x;
  r.y += p->rect().y;
  pnlPaneList* l = p->paneList();
  return l ? l->toScreen(r) : r;
}

bool pnlLegendColumn::beginDrag() {
  // Dropped first, so a refused drag does not leave the image of an earlier one.
  image_.reset();
  const std::string t = dragText();
  if (t.empty()) return false;
  image_ = std::make_unique<drag::TextImage>(t);
  return true;
}

const drag::DragPayload* pnlLegendColumn::payload() {
  // Held in a member: the pointer returned is good until the next call builds a new payload. Its
  // first row is the pane, and each selected curve whose dependent node has a source adds one
  // more.
  payload_ = std::make_unique<drag::DragPayload>();
  payload_->push_back(drag::DragRow{drag::DragCell(legend_ ? legend_->pane() : nullptr)});
  pnlCurveList* sel = legend_ ? legend_->selection() : nullptr;
  for (int i = 0; sel && i < sel->count(); ++i) {
    if (!sel->isSelectedAt(i)) continue;
    pnlCurve* c = sel->at(i);
    gdmNode* d = pnlNodeSource(c->dependent());
    if (d)
      payload_->push_back(
          drag::DragRow{drag::DragCell(d), drag::DragCell(-1), drag::DragCell(pnlNodeSource(c->independent()))});
  }
  return payload_.get();
}

void pnlLegendColumn::attach() { attachToPane(legend_ ? legend_->pane() : nullptr); }

// ---- the kinds ----

std::string pnlLegendDesignColumn::rowText(int i) const {
  pnlCurve* c = row(i);
  pnlAnalysisSel* s = c ? c->source() : nullptr;
  Design* d = s ? designMgrDesign(s->design()) : nullptr;
  if (!d) return "<unknown>";
  // The design's name: its path's last part (the folders are the File column's business).
  const std::string& b = d->basePath();
  size_t slash = b.find_last_of('/');
  return slash == std::string::npos ? b : b.substr(slash + 1);
}

const char* pnlLegendAnalysisColumn::kindText(int kind) {
  // Kinds share a text in pairs, 2 and 3 both giving "AC"; a value outside 0 to 7 gives "Other".
  switch (kind) {
    case 0:
    case 1:
      return "Transient";
    case 2:
    case 3:
      return "AC";
    case 4:
    case 5:
      return "DC";
    case 6:
    case 7:
      return "FFT";
    default:
      return "Other";
  }
}

std::string pnlLegendAnalysisColumn::rowText(int i) const {
  pnlCurve* c = row(i);
  std::string file = fileOf(c);
  if (file.empty()) return "Expression";
  // c cannot be null here: fileOf gives an empty name for a null curve, and that has already
  // returned "Expression".
  pnlAnalysisSel* s = c->source();
  Design* d = s ? designMgrDesign(s->design()) : nullptr;
  if (!d) return "<unknown>";
  return kindText(d->fileKind(file));
}

pnlLegendSourceColumn::pnlLegendSourceColumn(pnlLegend* l) : pnlLegendColumn(l, "File") {
  mode_ = pnlShowWhenNotEmpty;
  // Hidden at first, because an empty column cannot hold the two different files that make it
  // worth showing.
  shown_ = false;
}

std::string pnlLegendSourceColumn::rowText(int i) const {
  std::string f = fileOf(row(i));
  if (f.empty()) return "None";
  // The length is checked because substr throws when it starts past the end of the string.
  return size_t(prefix_) <= f.size() ? f.substr(size_t(prefix_)) : f;
}

int pnlLegendSourceColumn::commonPrefixOf(const std::vector<std::string>& paths) {
  // A single path has nothing to be told apart from, so it is kept whole.
  if (paths.size() < 2) return 0;
  const std::string& first = paths[0];
  size_t common = first.size();
  for (size_t k = 1; k < paths.size(); ++k) {
    const std::string& p = paths[k];
    // An empty path among the later ones belongs to a curve without a file; comparing it would
    // bring the prefix down to 0.
    if (p.empty()) continue;
    size_t n = 0;
    while (n < common && n < p.size() && p[n] == first[n]) ++n;
    common = n;
  }
  // Cut back to just after a separator: never half a name.
  size_t slash = first.rfind('/', common == 0 ? 0 : common - 1);
  // For "/w/run1/a" and "/w/run2/a" the common part is "/w/run", 6 characters. The last slash in
  // it is at 2, so 3 is returned and the rows read "run1/a" and "run2/a".
  if (common == 0 || slash == std::string::npos) return 0;
  return static_cast<int>(slash + 1);
}

void pnlLegendSourceColumn::contentChanged() {
  std::vector<std::string> paths, distinct;
  for (pnlCurve* c : rows_) {
    std::string f = fileOf(c);
    paths.push_back(f);
    if (!f.empty() && std::find(distinct.begin(), distinct.end(), f) == distinct.end()) distinct.push_back(f);
  }
  // When all curves come from one file, or from none, the column would tell nothing apart. Files
  // are counted once each, however many curves they hold.
  setNothingToShow(distinct.size() <= 1);
  // Uses nothing_, so it has to come after setNothingToShow.
  prefix_ = nothing_ ? 0 : commonPrefixOf(paths);
}

std::string pnlLegendNodeColumn::rowText(int i) const {
  pnlCurve* c = row(i);
  return c && c->dependent() ? c->dependent()->name() : std::string();
}

void pnlLegendSymbolColumn::drawRow(kit::Port& port, int i, const kit::Rect& b, kit::Color colour, bool) const {
  pnlCurve* c = row(i);
  if (!c) return;
  pnlNodePref& s = c->style();
  double cy = b.y + 0.5 * b.height;
  port.save();
  port.setColor(colour);
  port.setLineWidth(0);
  port.setSolid();
  // A curve that draws no plot symbols gets a cross of 10 by 10 pixels in the middle of its band
  // instead.
  if (s.freq() > 0 && s.symbol().plotSymbolKind() != 0) {
    s.symbol().plotSymbolDraw(port, b.x + 0.2 * b.width, cy);
  } else {
    double cx = b.x + 0.5 * b.width;
    port.newPath();
    port.moveTo(cx - 5, cy - 5);
    port.lineTo(cx + 5, cy + 5);
    port.moveTo(cx - 5, cy + 5);
    port.lineTo(cx + 5, cy - 5);
    port.stroke();
  }
  // Set after the symbol, so that the dashes apply to the sample line only; restore keeps them
  // from the next row.
  port.setDash(s.dash().dash());
  port.newPath();
  port.moveTo(b.x + 0.2 * b.width, cy);
  port.lineTo(b.x + 0.8 * b.width, cy);
  port.stroke();
  port.restore();
}

pnlLegendMeasureColumn::pnlLegendMeasureColumn(pnlLegend* l, std::string title) : pnlLegendColumn(l, std::move(title)) {
  // Stays hidden until the mode is changed: open shows only what the mode allows.
  mode_ = pnlHideAlways;
  shown_ = false;
}

std::string pnlLegendMeasureColumn::rowText(int i) const {
  // A row with no stored value reads as 0, as before the first setMeasureFraction.
  double v = i >= 0 && size_t(i) < values_.size() ? values_[size_t(i)] : 0.0;
  char buf[64];
  double a = std::fabs(v);
  std::snprintf(buf, sizeof buf, a != 0 && (a < 1e-8 || a > 1e8) ? "%g" : "%.6g", v);
  return buf;
}

void pnlLegendMeasureColumn::setMeasureFraction(double f) {
  values_.assign(rows_.size(), 0.0);
  for (size_t i = 0; i < rows_.size(); ++i) {
    pnlNode* n = independent() ? rows_[i]->independent() : rows_[i]->dependent();
    // Linear between the node's extremes: from 2 to 10, a fraction of 0.25 gives 4. A curve
    // lacking the node keeps 0.
    if (n) values_[i] = n->minValue() + (n->maxValue() - n->minValue()) * f;
  }
}

// ---- the legend ----

pnlLegend::pnlLegend(pnlCurveList* selection, const pnlTextMetrics* metrics)
    : selection_(selection), metrics_(metrics) {
  // Each column keeps a pointer to this legend, so the legend must stay at its address while they
  // live.
  columns_[Design] = std::make_unique<pnlLegendDesignColumn>(this);
  columns_[Analysis] = std::make_unique<pnlLegendAnalysisColumn>(this);
  columns_[Source] = std::make_unique<pnlLegendSourceColumn>(this);
  columns_[Node] = std::make_unique<pnlLegendNodeColumn>(this);
  columns_[Symbol] = std::make_unique<pnlLegendSymbolColumn>(this);
  columns_[YMeasure] = std::make_unique<pnlLegendYMeasureColumn>(this);
  columns_[XMeasure] = std::make_unique<pnlLegendXMeasureColumn>(this);
}

pnlLegend::~pnlLegend() { removeAll(); }

namespace {
// Adding and removing go through this list; a column left out of it would never get a row.
constexpr pnlLegend::Column kFeedOrder[] = {pnlLegend::Node,    pnlLegend::Design, pnlLegend::Analysis,
                                            pnlLegend::Source,  pnlLegend::Symbol, pnlLegend::YMeasure,
                                            pnlLegend::XMeasure};
// Left to right on screen. open, arrange and draw go through it, so a new column has to be entered
// here too.
constexpr pnlLegend::Column kPlaceOrder[] = {pnlLegend::Design,  pnlLegend::Analysis, pnlLegend::Source,
                                             pnlLegend::Node,    pnlLegend::Symbol,   pnlLegend::XMeasure,
                                             pnlLegend::YMeasure};
}  // namespace

void pnlLegend::addCurve(pnlCurve* c) {
  // The same test as in the columns, which keeps curves_ and their rows in step.
  if (!c || std::find(curves_.begin(), curves_.end(), c) != curves_.end()) return;
  curves_.push_back(c);
  for (Column k : kFeedOrder) columns_[k]->addCurve(c);
}

void pnlLegend::removeCurve(const pnlCurve* c) {
  auto it = std::find(curves_.begin(), curves_.end(), c);
  if (it == curves_.end()) return;
  curves_.erase(it);
  for (Column k : kFeedOrder) columns_[k]->removeCurve(c);
}

void pnlLegend::removeAll() {
  while (!curves_.empty()) removeCurve(curves_.front());
}

void pnlLegend::open() {
  // A print that is not full is reduced to the Node and Symbol columns, and even these show only
  // if their mode allows it.
  bool all = !printing_ || full_;
  for (Column k : kPlaceOrder) {
    bool always = k == Node || k == Symbol;
    columns_[k]->setShown((always || all) && columns_[k]->shownByMode());
    // Only shown columns are attached to the pane as drag sources.
    if (columns_[k]->shown())
      columns_[k]->attach();
    else
      columns_[k]->detach();
  }
  shown_ = true;
}

void pnlLegend::close() {
  for (auto& c : columns_) {
    // Not lasting: the next open settles each column afresh from its mode.
    c->setShown(false);
    c->detach();
  }
  shown_ = false;
}

void pnlLegend::preparePrint(bool printing, bool full, bool colour) {
  printing_ = printing;
  full_ = full;
  colour_ = colour;
  // Only hides. Columns hidden for a reduced print come back when open runs with the flags set
  // anew.
  if (printing && !full)
    for (Column k : {Design, Analysis, Source, YMeasure, XMeasure}) columns_[k]->setShown(false);
}

kit::Size pnlLegend::naturalSize() const {
  if (!shown_ || !metrics_) return kit::Size{0, 0};
  kit::Size s{0, 0};
  for (const auto& c : columns_) {
    if (!c->shown()) continue;
    kit::Size n = c->naturalSize(*metrics_);
    // Columns stand side by side, so widths add up while the tallest sets the height.
    s.width += n.width;
    s.height = std::max(s.height, n.height);
  }
  return s;
}

void pnlLegend::arrange(const kit::Rect& r) {
  rect_ = r;
  int shown = 0, natural = 0;
  // Each column's rows are measured once.
  std::array<int, kColumns> widths{};
  for (size_t k = 0; k < columns_.size(); ++k)
    if (columns_[k]->shown()) {
      ++shown;
      widths[k] = columns_[k]->naturalSize(*metrics_).width;
      natural += widths[k];
    }
  if (shown == 0) return;
  kit::Rect inner{r.x + 2, r.y + 2, std::max(0, r.width - 4), std::max(0, r.height - 4)};
  // Spare width is shared between the columns: 200 inside, 140 needed and three shown give gaps of
  // 60 / 2 = 30. If the columns need more than there is, they keep their widths and run on to the
  // right without gaps.
  int gap = shown > 1 && natural < inner.width ? (inner.width - natural) / (shown - 1) : 0;
  int x = inner.x;
  for (Column k : kPlaceOrder) {
    pnlLegendColumn& c = *columns_[k];
    if (!c.shown()) {
      // An empty rectangle keeps a hidden column from holding on to its earlier place.
      c.setRect(kit::Rect{});
      continue;
    }
    int w = widths[size_t(k)];
    c.setRect(kit::Rect{x, inner.y, w, inner.height});
    x += w + gap;
  }
}

void pnlLegend::draw(kit::Port& port, kit::Color fg, kit::Color bg) const {
  if (!shown_ || rect_.empty()) return;
  port.save();
  port.setColor(bg);
  port.fillRect(rect_);
  for (Column k : kPlaceOrder) columns_[k]->draw(port, fg, bg, printing_, colour_);
  if (printing_) {
    port.setColor(fg);
    port.setLineWidth(0);
    port.strokeRect(rect_);
    if (!curves_.empty()) {
      // The rule under the titles, one pixel above the lower edge of the title band: y 0, height
      // 100 and three curves give 100 - 25 + 1 = 76.
      double y = rect_.y + rect_.height - double(rect_.height) / double(curves_.size() + 1) + 1;
      port.newPath();
      port.moveTo(rect_.x + 2, y);
      port.lineTo(rect_.x + rect_.width - 2, y);
      port.stroke();
    } else {
      port.drawTextInRect(rect_, "Legend", kit::Align::Center);
    }
  }
  // The rows of curves selected as a whole are outlined across the legend.
  if (!printing_ && selection_) {
    // The Node column's bands stand for the rows of the whole legend; only y and height are taken
    // from them.
    const pnlLegendColumn& n = *columns_[Node];
    port.setLineWidth(0);
    port.setColor(fg);
    for (int i = 0; i < n.rowCount(); ++i) {
      int at = -1;
      // find must succeed first, as it is what sets the index that isSelectedAt is asked about.
      if (!selection_->find(n.row(i), &at) || !selection_->isSelectedAt(at)) continue;
      kit::Rect b = n.band(i);
      port.strokeRect(kit::Rect{rect_.x, b.y, rect_.width, b.height});
    }
  }
  port.restore();
}

bool pnlLegend::press(const std::string& binding, kit::Point p) {
  for (auto& c : columns_)
    if (c->shown() && c->rect().contains(p)) return c->select(binding, p.y);
  return false;
}
