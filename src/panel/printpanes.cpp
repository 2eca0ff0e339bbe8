#include "panel/printpanes.h"

#include "error/error.h"
#include "kit/exception.h"
#include "panel/pane.h"
#include "panel/panelist.h"
#include "panel/printdialog.h"
#include "panel/printsetup.h"
#include "panel/xyplot.h"
#include "qil/qil.h"

namespace {

double luminance(const kit::Color& c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

}  // namespace

// One pane as the print pass sees it. Visibility for the print is the adapter's own: the
// pane itself is neither hidden nor shown (that would relayout the list and journal a
// selection).
class pnlPaneListPrinter::PaneAdapter : public pnlPrintPane {
 public:
  explicit PaneAdapter(pnlPane* p) : pane_(p) {}
  pnlPane* pane() const { return pane_; }
  bool shown() const override { return shown_.value_or(pane_->visible()); }
  bool selected() const override { return pane_->selected(); }
  void setShownForPrint(bool shown) override {
    if (shown == pane_->visible())
      shown_.reset();
    else
      shown_ = shown;
  }
  kit::Rect geometry() const override { return pane_->rect(); }
  void setGeometry(const kit::Rect& r) override {
    // A hidden pane keeps its empty rectangle: it is laid out only to be printed.
    if (!r.empty() || pane_->visible()) pane_->setGeometry(r);
  }
  void preparePrint(bool printing, int mode, const pnlPrintSetup& setup, int& pages, int& legendWidth,
                    int& axisWidth) override {
    pages = 1;
    legendWidth = 0;
    axisWidth = 0;
    pane_->preparePrint(printing, mode, setup, &pages, &legendWidth, &axisWidth);
  }
  void print(kit::PrintJob& job, const pnlPrintSetup& setup, const kit::Rect& r) override {
    pane_->print(job, setup, r);
  }
  bool printing() const override { return pane_->printing(); }

 private:
  pnlPane* pane_;
  std::optional<bool> shown_;
};

pnlPaneListPrinter::pnlPaneListPrinter(pnlPaneList& list) : list_(list) {}
pnlPaneListPrinter::~pnlPaneListPrinter() = default;

std::vector<pnlPrintPane*> pnlPaneListPrinter::printPanes() {
  // The adapters live for one pass; a new pass (or a changed list) makes them again.
  bool same = static_cast<int>(panes_.size()) == list_.paneCount() - 1;
  for (int i = 1; same && i < list_.paneCount(); ++i) same = panes_[i - 1]->pane() == list_.paneAt(i);
  if (!same) {
    panes_.clear();
    for (int i = 1; i < list_.paneCount(); ++i)
      if (pnlPane* p = list_.paneAt(i)) panes_.push_back(std::make_unique<PaneAdapter>(p));
  }
  std::vector<pnlPrintPane*> out;
  for (auto& a : panes_) out.push_back(a.get());
  return out;
}

void pnlPaneListPrinter::setCommonWidths(int legendWidth, int axisWidth) {
  pnlSetCommonLegendWidth(&list_, legendWidth);
  pnlSetCommonAxisWidth(&list_, axisWidth);
}

double pnlPaneListPrinter::fontSize() const {
  pnlPane* p = list_.paneAt(1);
  return p ? p->font().size() : kit::Font::application().size();
}

void pnlPaneListPrinter::setPrintLook(bool reverse, double fontSize) {
  saved_.clear();
  for (int i = 1; i < list_.paneCount(); ++i) {
    pnlPane* p = list_.paneAt(i);
    if (!p) continue;
    saved_.push_back({p, p->ownForeground(), p->ownBackground(), p->ownFont()});
    kit::Color fg = p->foreground(), bg = p->background();
    // Paper is light: a dark screen background is exchanged with its foreground, a light
    // one is kept (exchanging it would print light curves on a black page).
    if (reverse && luminance(bg) < luminance(fg)) std::swap(fg, bg);
    p->setLook(fg, bg, p->font().withSize(fontSize), true);
  }
}

void pnlPaneListPrinter::setTitleFontSize(double size) {
  for (int i = 1; i < list_.paneCount(); ++i)
    if (pnlPane* p = list_.paneAt(i)) p->title().setPrintFont(p->font().withSize(size));
}

void pnlPaneListPrinter::restoreLook(const pnlPrintLook&) {
  for (int i = 1; i < list_.paneCount(); ++i)
    if (pnlPane* p = list_.paneAt(i)) p->title().setPrintFont(std::nullopt);
  for (SavedLook& s : saved_)
    for (int i = 1; i < list_.paneCount(); ++i)
      if (list_.paneAt(i) == s.pane) s.pane->restoreLook(s.fg, s.bg, s.font);
  saved_.clear();
}

void pnlPaneListPrinter::relayout() {
  // Only placed again: relayout() would journal a selection.
  if (list_.sized()) list_.layout(list_.rect());
}

void pnlPaneListPrinter::message(const std::string& text, int severity) {
  errPostMessage(text, static_cast<ErrSeverity>(severity));
}

// ---- the global setup and pnlPrint ------------------------------------------------------------

namespace {

struct GlobalPrint {
  std::unique_ptr<pnlPrintDialog> dialog;
  WinToggleOwner* owner = nullptr;
  kit::Window* ownerWindow = nullptr;
  std::unique_ptr<pnlPrintSetup> setup;
  std::unique_ptr<pnlPaneListPrinter> printer;
  pnlPaneList* list = nullptr;
};

GlobalPrint& global() {
  static GlobalPrint g;
  return g;
}

// The setup bound to the current global pane list.
pnlPrintSetup* boundSetup() {
  GlobalPrint& g = global();
  pnlPaneList* list = pnlPaneListGlobal();
  if (!list) return nullptr;
  if (!g.setup) g.setup = std::make_unique<pnlPrintSetup>(true);
  if (g.list != list || !g.printer) {
    g.printer = std::make_unique<pnlPaneListPrinter>(*list);
    g.list = list;
  }
  g.setup->setPaneList(g.printer.get());
  return g.setup.get();
}

}  // namespace

pnlPrintSetup& pnlPrintSetupGlobal() {
  if (pnlPrintSetup* s = boundSetup()) return *s;
  GlobalPrint& g = global();
  if (!g.setup) g.setup = std::make_unique<pnlPrintSetup>(true);
  return *g.setup;
}

void pnlRegisterPrintBuiltins() {
  pnlPrintDefineBuiltinsFor([] { return boundSetup(); });
}

void pnlBindPrintSetup(WinToggleOwner* owner, kit::Window* ownerWindow) {
  GlobalPrint& g = global();
  g.owner = owner;
  g.ownerWindow = ownerWindow;
  g.dialog.reset();
}

pnlPrintDialog* pnlPrintSetupDialog() {
  GlobalPrint& g = global();
  if (!g.dialog) g.dialog = std::make_unique<pnlPrintDialog>(pnlPrintSetupGlobal(), g.owner, g.ownerWindow);
  return g.dialog.get();
}

void pnlOpenPrintSetup() {
  pnlPrintDialog* d = pnlPrintSetupDialog();
  if (d->window() && d->window()->isOpen())
    d->close();
  else
    d->show();
}

void pnlPrintShutdown() {
  GlobalPrint& g = global();
  g.dialog.reset();
  g.printer.reset();
  g.setup.reset();
  g.list = nullptr;
}
