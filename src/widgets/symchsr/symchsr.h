// SymbolChooser: the list of the nine plot symbols, for the symbol button of
// one row of the curve style editor. Applying sets the button's picture to the
// chosen symbol's.
#pragma once

#include <string>

#include "kit/image.h"
#include "widgets/colrchsr/listchsr.h"

class PlotSymbol;

namespace sondrx::widgets {

class SymbolChooser : public ListChooser {
 public:
  explicit SymbolChooser(const std::string& resourceFile = "curvedit.vr");

  // Titles the dialog "Symbol Chooser - Curve " and the button's row counted from 1.
  void attach(SwatchButton* item) override;
  // The symbol kind of each row, in list order.
  static int kindOfRow(int row);
  int selectedKind() const;  // -1 when none
  // Selects the row of the symbol's kind.
  void select(const PlotSymbol& symbol);
  void selectKind(int kind);
  // Selects the row whose built-in picture is this one (none when no row's is).
  void selectImage(const kit::Image& image);

 protected:
  std::string rowText(int row) const override;
  void drawRow(kit::Port& port, const kit::Rect& area, int row) const override;
  void applyRow(SwatchButton& item, int row) override;
};

}  // namespace sondrx::widgets
