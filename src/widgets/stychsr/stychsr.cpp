/*
 * Offers the line styles as rows in which row number, style index and the text "dash-" plus that
 * number all stand for the same thing. The overrides supply a row's text, its sample line and the
 * effect of applying it to a button, while the selection is read and set through the base class.
 */
#include "widgets/stychsr/stychsr.h"

#include "general/linestyle.h"
#include "widgets/colrchsr/swatch.h"

namespace sondrx::widgets {

StyleChooser::StyleChooser(const std::string& resourceFile) : ListChooser(resourceFile, kStyles) {
  build();
  dialog().setTitle("Style Chooser ");
}

void StyleChooser::attach(SwatchButton* item) {
  ListChooser::attach(item);
  dialog().setTitle("Style Chooser ");
}

std::optional<std::string> StyleChooser::selectedEntry() const {
  int row = selectedRow();
  if (row < 0) return std::nullopt;
  return rowText(row);
}

// Compares against the generated row texts, so "dash-5" selects row 5 while "dash-8" matches
// nothing and clears the selection.
void StyleChooser::select(const std::string& text) {
  for (int r = 0; r < kStyles; ++r) {
    if (rowText(r) == text) {
      selectRow(r);
      return;
    }
  }
  selectRow(-1);
}

void StyleChooser::selectIndex(int index) { selectRow(index >= 0 && index < kStyles ? index : -1); }

std::string StyleChooser::rowText(int row) const { return "dash-" + std::to_string(row); }

void StyleChooser::drawRow(kit::Port& port, const kit::Rect& area, int row) const {
  port.save();
  port.setLineWidth(0);
  lineStyleByName(rowText(row)).lineStyleApply(port);
  // The sample covers the middle half of the row at mid-height: an area at x 10 and 80 wide gets a
  // line from 30 to 70.
  double y = area.y + area.height / 2.0;
  port.newPath();
  port.moveTo(area.x + area.width / 4.0, y);
  port.lineTo(area.x + area.width * 3.0 / 4.0, y);
  port.stroke();
  port.restore();
}

// The row's number is the style index: "dash-" followed by it.
void StyleChooser::applyRow(SwatchButton& item, int row) { item.setLineStyle(row); }

}  // namespace sondrx::widgets
