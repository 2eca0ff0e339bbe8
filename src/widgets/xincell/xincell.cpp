/*
 * Draws a grid of text cells and lets the user edit one of them in place. A press and its release
 * are turned into a cell index by cellAt, beginEdit copies that cell's text into editor_, key
 * changes only this copy, and commit writes it back to cells_. Commit, cancel, new cells and
 * switching editing off all leave an edit through endEdit, which resets the shared edit state.
 * Coordinates have y running up, so row 0 lies at the item's top edge.
 */
#include "widgets/xincell/xincell.h"

#include <cstdlib>

#include "kit/event.h"
#include "kit/port.h"
#include "kit/resource.h"

namespace sondrx::widgets {

namespace {
constexpr int kClickSlop = 5;  // pixels a release may stray from its press and still click
}

// Both handlers capture this, so they are valid only while the object stays at its address.
TextEntryList::TextEntryList(const std::string& name, kit::Size natural) : DrawingItem(name, natural) {
  setDrawHandler([this](kit::DrawingItem&, kit::Port& p) { draw(p); });
  setInputHandler([this](kit::DrawingItem&, const kit::Event& e) { return input(e); });
  setBorder(true);
}

void TextEntryList::registerClass() {
  static bool done = false;
  if (done) return;
  done = true;
  kit::registerItemKind("xincell", [](const kit::ItemSpec& s) -> std::unique_ptr<kit::Item> {
    auto list = std::make_unique<TextEntryList>(s.name);
    // Going through the setters means a zero or negative size in the resource becomes 1.
    list->setRowHeight(static_cast<int>(s.integer("rowHeight", 20)));
    list->setColumnWidth(static_cast<int>(s.integer("columnWidth", 80)));
    return list;
  });
}

void TextEntryList::setCells(kit::CellList c) {
  // edited_ indexes the old cells, so a running edit is dropped, not committed, before they are
  // replaced.
  endEdit();
  cells_ = std::move(c);
  redraw();
}

void TextEntryList::setRowHeight(int h) {
  // At least 1, because cellAt divides by it.
  rowHeight_ = h > 0 ? h : 1;
  redraw();
}

void TextEntryList::setColumnWidth(int w) {
  columnWidth_ = w > 0 ? w : 1;
  redraw();
}

// Rows are counted down from the top edge: with height 120 and rows of 20, y 119 to 100 gives row
// 0 and y 99 gives (119 - 99) / 20 = 1. Negative x is refused first, since -5 / 80 would truncate
// to column 0.
kit::CellIndex TextEntryList::cellAt(kit::Point p) const {
  int height = rect().height;
  if (p.x < 0 || p.y < 0 || p.y >= height) return {};
  int row = (height - 1 - p.y) / rowHeight_;
  int column = p.x / columnWidth_;
  if (row >= cells_.rows() || column >= cells_.columns()) return {};
  return {row, column};
}

// The inverse of cellAt: with height 120 and rows of 20, row 0 starts at y 100. Only negative
// indexes give an empty rectangle; one past the last row still gets a position.
kit::Rect TextEntryList::cellRect(kit::CellIndex c) const {
  if (c.row < 0 || c.column < 0) return {};
  int height = rect().height;
  return kit::Rect{c.column * columnWidth_, height - (c.row + 1) * rowHeight_, columnWidth_, rowHeight_};
}

void TextEntryList::setEditable(bool on) {
  editable_ = on;
  if (!on) endEdit();
}

bool TextEntryList::beginEdit(kit::CellIndex c) {
  if (editing_ || !editable_ || !cells_.get(c.row, c.column)) return false;
  edited_ = c;
  editor_ = cells_.text(c.row, c.column);
  // The first typed character or Backspace then replaces the old text as a whole.
  selectedAll_ = true;
  editing_ = true;
  focus();
  redraw();
  return true;
}

void TextEntryList::commit() {
  if (!editing_) return;
  // Must come before endEdit, which clears both editor_ and edited_.
  cells_.setText(edited_.row, edited_.column, editor_);
  endEdit();
}

void TextEntryList::endEdit() {
  if (!editing_) return;
  editing_ = false;
  selectedAll_ = false;
  edited_ = {};
  editor_.clear();
  redraw();
}

void TextEntryList::setEditorText(std::string t) {
  editor_ = std::move(t);
  selectedAll_ = false;
  if (editing_) redraw();
}

bool TextEntryList::input(const kit::Event& e) {
  if (e.isKey()) return editing_ && key(e);
  if (e.isPress()) {
    if (editing_) {
      kit::Rect r = cellRect(edited_);
      bool inside = e.pos.x >= r.x && e.pos.x < r.x + r.width && e.pos.y >= r.y && e.pos.y < r.y + r.height;
      if (inside) {
        selectedAll_ = false;  // a press in the editor places the caret at the end
        return true;
      }
      // No return after this: the same press is recorded below, so one click commits this cell and
      // can open another.
      commit();
    }
    press_ = e.pos;
    pressed_ = true;
    return true;
  }
  if (e.isRelease()) {
    // A press inside the editor never sets pressed_, so its release ends here and is consumed.
    if (!pressed_) return editing_;
    pressed_ = false;
    if (editing_) return true;
    // Strictly less: a drift of 4 pixels is a click, 5 is not. The cell is taken from the press,
    // not from the release.
    if (std::abs(e.pos.x - press_.x) < kClickSlop && std::abs(e.pos.y - press_.y) < kClickSlop)
      beginEdit(cellAt(press_));
    press_ = {-1, -1};
    return true;
  }
  return editing_;
}

bool TextEntryList::key(const kit::Event& e) {
  switch (e.keyCode) {
    case kit::key::Return:
    case kit::key::Enter:
      commit();
      return true;
    case kit::key::Escape:
      endEdit();
      return true;
    case kit::key::Backspace:
      if (selectedAll_) {
        editor_.clear();
      } else if (!editor_.empty()) {
        // Drop one whole UTF-8 character.
        std::size_t n = editor_.size() - 1;
        while (n > 0 && (static_cast<unsigned char>(editor_[n]) & 0xC0) == 0x80) --n;
        // For "é" (C3 A9) the loop steps back over the continuation byte A9 to C3, and both bytes
        // go.
        editor_.erase(n);
      }
      selectedAll_ = false;
      redraw();
      return true;
    default:
      break;
  }
  // Control characters and DEL add nothing but are still consumed. The cast keeps UTF-8 bytes from
  // 0x80 up from comparing as negative where char is signed.
  if (!e.text.empty() && static_cast<unsigned char>(e.text[0]) >= 0x20 && e.text[0] != 0x7f) {
    if (selectedAll_) editor_.clear();
    selectedAll_ = false;
    editor_ += e.text;
    redraw();
  }
  return true;
}

void TextEntryList::draw(kit::Port& port) {
  kit::Rect all = rect();
  port.setColor(determinedBackground());
  port.fillRect(kit::Rect{0, 0, all.width, all.height});
  port.setFont(determinedFont());
  for (int r = 0; r < cells_.rows(); ++r) {
    for (int c = 0; c < cells_.columns(); ++c) {
      kit::Rect cell = cellRect({r, c});
      // Skips rows wholly below the item: with height 120 and rows of 20, row 7 has y -40 and ends
      // at -20.
      if (cell.y + cell.height < 0) break;
      bool edited = editing_ && edited_ == kit::CellIndex{r, c};
      if (edited) {
        // The editor: a framed field, its text highlighted while all of it is selected.
        port.setColor(selectedAll_ ? kit::Color{0xc0, 0xd8, 0xff} : kit::colors::white);
        port.fillRect(cell);
        port.setColor(determinedForeground());
        port.strokeRect(cell);
        port.drawTextInRect(kit::Rect{cell.x + 3, cell.y, cell.width - 6, cell.height}, editor_,
                            kit::Align::Left | kit::Align::VCenter);
        continue;
      }
      port.setColor(determinedForeground());
      port.drawTextInRect(kit::Rect{cell.x + 3, cell.y, cell.width - 6, cell.height}, cells_.text(r, c),
                          kit::Align::Left | kit::Align::VCenter);
    }
  }
}

}  // namespace sondrx::widgets
