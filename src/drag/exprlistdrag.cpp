/*
 * Carries the selected text of a list through a drag. The text is captured when the drag begins,
 * and both images and payload are made from that copy, so a later change of selection does not
 * alter what is dropped.
 */
#include "drag/exprlistdrag.h"

namespace drag {

ExprListDragItem::ExprListDragItem(ExprListSource* source, DndTarget item)
    : DragItem(kDragExprEntry, item), source_(source) {}

ExprListDragItem::ExprListDragItem(DndTarget item) : DragItem(kDragExprEntry, item) {}

ExprListDragItem::ExprListDragItem(DndTarget item, int kind) : DragItem(kind, item) {}

kit::Rect ExprListDragItem::bounds() const { return source_ ? source_->dropTargetItemRect() : kit::Rect{}; }

bool ExprListDragItem::beginDrag() {
  std::optional<std::string> text = source_ ? source_->selectedText() : std::nullopt;
  if (!text) return false;
  text_ = std::move(*text);
  image_ = std::make_unique<TextImage>(text_);
  return true;
}

const DragPayload* ExprListDragItem::payload() {
  payload_.assign(1, DragRow{DragCell(text_), DragCell()});
  return &payload_;
}

}  // namespace drag
