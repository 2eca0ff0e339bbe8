// "xincell": an editable list. A click on a cell opens an in-place text editor
// over that cell; committing the editor writes the text into the list's cells.
// Rows run top down, columns left to right, in cells of a fixed size.
//
// Starting an edit: a release within 5 pixels (both ways) of its press begins
// editing the cell under it. While editing, a press inside the editor stays in
// the editor; a press anywhere else commits. Return commits, Escape ends the
// edit and keeps the old text.
#pragma once

#include <string>

#include "kit/window.h"

namespace sondrx::widgets {

class TextEntryList : public kit::DrawingItem {
 public:
  explicit TextEntryList(const std::string& name, kit::Size natural = kit::Size{240, 120});
  // Registers "xincell" for resource files (once; later calls do nothing).
  static void registerClass();

  kit::CellList& cells() { return cells_; }
  const kit::CellList& cells() const { return cells_; }
  void setCells(kit::CellList c);

  void setRowHeight(int h);
  int rowHeight() const { return rowHeight_; }
  void setColumnWidth(int w);
  int columnWidth() const { return columnWidth_; }
  // Item coordinates (y up); {-1, -1} outside every cell.
  kit::CellIndex cellAt(kit::Point p) const;
  kit::Rect cellRect(kit::CellIndex c) const;

  bool editable() const { return editable_; }
  void setEditable(bool on);  // off ends an edit in progress
  bool editing() const { return editing_; }
  kit::CellIndex editedCell() const { return edited_; }
  // Only when not editing and editable, and the cell exists.
  bool beginEdit(kit::CellIndex c);
  void commit();   // writes the editor's text into the edited cell
  void endEdit();  // drops the editor's text
  std::string editorText() const { return editor_; }
  void setEditorText(std::string t);

 private:
  bool input(const kit::Event& e);
  bool key(const kit::Event& e);
  void draw(kit::Port& port);

  kit::CellList cells_;
  int rowHeight_ = 20;
  int columnWidth_ = 80;
  bool editable_ = true;
  bool editing_ = false;
  bool selectedAll_ = false;  // typing replaces the whole text
  kit::CellIndex edited_;
  kit::Point press_{-1, -1};
  bool pressed_ = false;
  std::string editor_;
};

}  // namespace sondrx::widgets
