// StyleChooser: the list of the eight line styles "dash-0" to "dash-7", for
// the line-style button of one row of the curve style editor. Applying sets
// the button's line style to the chosen one and redraws its sample.
#pragma once

#include <optional>
#include <string>

#include "widgets/colrchsr/listchsr.h"

namespace sondrx::widgets {

class StyleChooser : public ListChooser {
 public:
  static constexpr int kStyles = 8;
  explicit StyleChooser(const std::string& resourceFile = "curvedit.vr");

  // Titles the dialog "Style Chooser ".
  void attach(SwatchButton* item) override;
  // A copy of the selected row's text ("dash-5"), or nothing.
  std::optional<std::string> selectedEntry() const;
  // Selects the row with exactly this text; any other text clears the selection.
  void select(const std::string& text);
  void selectIndex(int index);

 protected:
  std::string rowText(int row) const override;
  void drawRow(kit::Port& port, const kit::Rect& area, int row) const override;
  void applyRow(SwatchButton& item, int row) override;
};

}  // namespace sondrx::widgets
