/*
 * Implements the behaviour common to all panes: drawing the background, contents and selection
 * frame, hiding and showing, printing into another rectangle, and look values with defaults.
 * Repaints and layouts aren't done here but asked of the pane list, so a pane outside a list
 * changes its state without either. Selecting and unselecting only set the pane's and title's
 * flags and ask for a repaint; telling listeners is the list's part. The selection colour is
 * shared by all live panes.
 */
#include "panel/pane.h"

#include "panel/handle.h"
#include "panel/panelist.h"

namespace {
int gLivePanes = 0;
std::optional<kit::Color> gSelectionColor;
}  // namespace

pnlPane::pnlPane(int measureLock, int secondLock)
    : title_(std::make_unique<pnlTitle>(this)),
      handle_(std::make_unique<pnlHandle>(this)),
      measureLock_(measureLock),
      secondLock_(secondLock) {
  ++gLivePanes;
  ready_ = 1;
}

pnlPane::~pnlPane() {
  // The handle and the title were built with a pointer to this pane, so they go first, while its
  // other members still exist.
  handle_.reset();
  title_.reset();
  // The shared colour ends with the last pane; panes made later start from the default choice
  // again.
  if (--gLivePanes == 0) gSelectionColor.reset();
}

int pnlPane::liveCount() { return gLivePanes; }
void pnlPane::setSelectionColor(std::optional<kit::Color> c) { gSelectionColor = c; }

kit::Size pnlPane::sizeRequest(int width, int height) const {
  kit::Size n = naturalSize();
  return kit::Size{std::max(width, n.width), std::max(height, n.height)};
}

void pnlPane::drawFrame(kit::Port& port) {
  kit::Rect r{0, 0, rect_.width, rect_.height};
  port.save();
  port.setColor(background());
  port.fillRect(r);
  port.restore();
  drawContents(port);
  if (!printing_) drawSelection(port);
}

void pnlPane::drawSelection(kit::Port& port) const {
  kit::Rect r = kit::Rect{0, 0, rect_.width, rect_.height}.inset(1);
  if (r.empty()) return;
  port.save();
  port.setLineWidth(2);
  port.setSolid();
  // An unselected pane strokes the same frame in its background colour, which covers an earlier
  // selection frame when the repaint doesn't erase.
  port.setColor(selected_ ? selectionColor() : background());
  port.strokeRect(r);
  port.restore();
}

kit::Color pnlPane::selectionColor() const {
  if (gSelectionColor) return *gSelectionColor;
  // White marks a pane on a dark background; on a light one it would not show.
  kit::Color bg = background();
  // Weighted brightness in integers; the weights add up to 1000, so a white background gives 255
  // and a blue frame, a black one 0 and a white frame.
  int light = (bg.r * 299 + bg.g * 587 + bg.b * 114) / 1000;
  return light > 160 ? kit::Color::rgb(40, 110, 210) : kit::Color::rgb(255, 255, 255);
}

void pnlPane::hide(bool relayout) {
  pnlPaneList* list = list_;
  bool wasShown = visible_;
  // Unselecting comes before the relayout, so that relayout sees whether a selected pane is left
  // and can select another.
  pnlPaneUnselect(this);
  visible_ = false;
  title_->setShown(false);
  handle_->hide();
  rect_ = kit::Rect{};
  if (relayout && wasShown && list) list->relayout();
}

void pnlPane::show() {
  pnlPaneList* list = list_;
  bool wasShown = visible_;
  visible_ = true;
  title_->setShown(true);
  if (!wasShown && list) list->relayout();
}

void pnlPane::preparePrint(bool printing, int printMode) {
  printing_ = printing;
  printMode_ = printMode;
  title_->setPrinting(printing);
}

void pnlPane::preparePrint(bool printing, int printMode, const pnlPrintSetup&, int* pages, int* legendWidth,
                           int* axisWidth) {
  preparePrint(printing, printMode);
  if (pages) *pages = 1;
  if (legendWidth) *legendWidth = 0;
  if (axisWidth) *axisWidth = 0;
}

void pnlPane::print(kit::Port& port, const pnlPrintSetup&, const kit::Rect& r) {
  const kit::Rect was = rect_;
  setGeometry(r);
  port.save();
  port.translate(r.x, r.y);
  port.clipRect(0, 0, r.width, r.height);
  // If drawing throws, the port state and the screen rectangle are put back before the exception
  // goes on; otherwise the pane would keep its page geometry on screen.
  try {
    drawFrame(port);
  } catch (...) {
    port.restore();
    setGeometry(was);
    throw;
  }
  port.restore();
  setGeometry(was);
}

void pnlPane::refresh() {
  setGeometry(rect_);
  redraw(2);
}

void pnlPane::redraw(int mode) {
  if (list_) list_->paneNeedsRepaint(this, mode);
}

void pnlPane::setLook(std::optional<kit::Color> fg, std::optional<kit::Color> bg, std::optional<kit::Font> font,
                      bool force) {
  // Without force, only values still unset are taken. An empty argument never clears one;
  // restoreLook does that.
  if (fg && (force || !fg_)) fg_ = fg;
  if (bg && (force || !bg_)) bg_ = bg;
  if (font && (force || !font_)) font_ = font;
}

kit::Color pnlPane::foreground() const { return fg_.value_or(kit::Color::rgb(0, 0, 0)); }
kit::Color pnlPane::background() const { return bg_.value_or(kit::Color::rgb(255, 255, 255)); }
kit::Font pnlPane::font() const { return font_ ? *font_ : kit::Font::application(); }

void pnlPaneSelect(pnlPane* p) {
  if (!p) return;
  p->selected_ = true;
  p->title_->setSelected(true);
  p->redraw(0);
}

void pnlPaneUnselect(pnlPane* p) {
  if (!p) return;
  bool was = p->selected_;
  p->selected_ = false;
  p->title_->setSelected(false);
  if (was) p->redraw(0);
}

void pnlPaneSetTitle(pnlPane* p, const std::string& text) {
  if (p) p->title().setText(text);
}
