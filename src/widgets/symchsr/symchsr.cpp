/*
 * Offers the plot symbols in a list order that differs from their kind numbers. The table of kinds
 * translates between the two: rows become kinds for text, drawing and applying, and a kind or
 * picture is searched back to its row for selecting. Row -1 means no selection.
 */
#include "widgets/symchsr/symchsr.h"

#include <array>
#include <cmath>

#include "general/plotsym.h"
#include "general/pref.h"
#include "widgets/colrchsr/swatch.h"

namespace sondrx::widgets {

namespace {
// x, plus, square, circle, diamond, triangle, asterisk, hourglass, the 2 by 2 dot.
constexpr std::array<int, kPlotSymbolKinds> kRowKinds{0, 6, 3, 1, 7, 2, 5, 4, 8};
}  // namespace

SymbolChooser::SymbolChooser(const std::string& resourceFile) : ListChooser(resourceFile, kPlotSymbolKinds) {
  prefMakeBuiltinSymbols();
  build();
  dialog().setTitle("Symbol Chooser - Curve ");
}

// Row 1 gives kind 6. Rows outside the table, including the -1 of an empty selection, give -1,
// which selectedKind passes on.
int SymbolChooser::kindOfRow(int row) {
  return row >= 0 && row < kPlotSymbolKinds ? kRowKinds[static_cast<std::size_t>(row)] : -1;
}

void SymbolChooser::attach(SwatchButton* item) {
  ListChooser::attach(item);
  if (item) dialog().setTitle("Symbol Chooser - Curve " + std::to_string(item->row() + 1));
}

int SymbolChooser::selectedKind() const { return kindOfRow(selectedRow()); }

void SymbolChooser::select(const PlotSymbol& symbol) { selectKind(symbol.plotSymbolKind()); }

// The reverse of kindOfRow, found by search: kind 3 is at row 2. An unknown kind clears the
// selection.
void SymbolChooser::selectKind(int kind) {
  for (int r = 0; r < kPlotSymbolKinds; ++r) {
    if (kRowKinds[static_cast<std::size_t>(r)] == kind) {
      selectRow(r);
      return;
    }
  }
  selectRow(-1);
}

void SymbolChooser::selectImage(const kit::Image& image) {
  // This loop runs over kinds, not rows, so the match must go through selectKind to reach the
  // right row. A null image matches nothing.
  for (int k = 0; k < kPlotSymbolKinds; ++k) {
    if (!image.isNull() && prefBuiltinSymbolImage(k).sameAs(image)) {
      selectKind(k);
      return;
    }
  }
  selectRow(-1);
}

std::string SymbolChooser::rowText(int row) const { return plotSymbolName(kindOfRow(row)); }

void SymbolChooser::drawRow(kit::Port& port, const kit::Rect& area, int row) const {
  auto symbol = plotSymbolMake(kindOfRow(row));
  // The symbol size follows the row height: a row 20 high gives size 8.
  symbol->plotSymbolSetSize(static_cast<int>(std::lround(0.4 * area.height)));
  port.save();
  port.setSolid();
  port.setLineWidth(0);
  port.newPath();
  symbol->plotSymbolDraw(port, area.x + area.width / 2.0, area.y + area.height / 2.0);
  port.restore();
}

void SymbolChooser::applyRow(SwatchButton& item, int row) { item.setPicture(prefBuiltinSymbolImage(kindOfRow(row))); }

}  // namespace sondrx::widgets
