// ListChooser: what the symbol and style choosers share. A small dialog
// ("SymbolEditor" of the editor's resource file) around a one-column list
// ("Symbol List") whose rows draw what they stand for. The chooser serves one
// swatch button at a time: it opens beside the button's window, and OK, Apply
// or a double click on a row give the row to the button (OK and the double
// click also close the chooser).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kit/window.h"

namespace sondrx::widgets {

class SwatchButton;

class ListChooser {
 public:
  virtual ~ListChooser();
  ListChooser(const ListChooser&) = delete;
  ListChooser& operator=(const ListChooser&) = delete;

  // Serves this button from now on (null detaches); the subclass titles the dialog.
  virtual void attach(SwatchButton* item);
  SwatchButton* attached() const { return item_; }
  // Raised when open, else placed beside the attached button's window and opened.
  void show();
  void hide();
  bool isShown() const;
  // Gives the selected row to the attached button, then runs the apply
  // callback; closes the chooser when asked (also when nothing is selected).
  void apply(bool close);
  void setApplyCallback(std::function<void(SwatchButton&)> f) { onApply_ = std::move(f); }

  int rowCount() const { return rows_; }
  int selectedRow() const;  // -1 when none
  void selectRow(int row);  // out of range clears the selection

  kit::Dialog& dialog() { return *dialog_; }
  kit::ListView& list() { return *list_; }

  // The list's geometry: one column of this width, rows of this height.
  static constexpr int kColumnWidth = 50;
  static constexpr int kRowHeight = 17;

 protected:
  ListChooser(const std::string& resourceFile, int rows);
  // Fills the list (the subclass's constructor calls it once).
  void build();
  virtual std::string rowText(int row) const = 0;
  virtual void drawRow(kit::Port& port, const kit::Rect& area, int row) const = 0;
  virtual void applyRow(SwatchButton& item, int row) = 0;

 private:
  std::unique_ptr<kit::Dialog> dialog_;
  kit::ListView* list_ = nullptr;
  int rows_;
  SwatchButton* item_ = nullptr;
  std::function<void(SwatchButton&)> onApply_;
};

}  // namespace sondrx::widgets
