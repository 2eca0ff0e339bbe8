// The drag source of a list entry: the selected text of a list, dragged as a text image. The Expression
// Builder's lists share it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "drag/dnd.h"
#include "drag/dragimages.h"

namespace drag {

// What the drag needs of its list: the selected text (none when nothing is selected) and the list's rectangle on
// the screen.
class ExprListSource {
 public:
  virtual ~ExprListSource() = default;
  virtual std::optional<std::string> selectedText() const = 0;
  virtual kit::Rect dropTargetItemRect() const = 0;
};

class ExprListDragItem : public DragItem {
 public:
  ExprListDragItem(ExprListSource* source, DndTarget item);
  explicit ExprListDragItem(DndTarget item);
  // Subclasses that bring their own bounds.
  ExprListDragItem(DndTarget item, int kind);

  kit::Rect bounds() const override;
  const kit::Image* dragImage(unsigned) const override { return image_ ? image_->drag() : nullptr; }
  const kit::Image* acceptImage(unsigned) const override { return image_ ? image_->accept() : nullptr; }
  const kit::Image* rejectImage(unsigned) const override { return image_ ? image_->reject() : nullptr; }
  bool beginDrag() override;
  void endDrag() override { image_.reset(); }
  void afterDrop() override {}
  // Row 0: the selected text, then an empty cell.
  const DragPayload* payload() override;
  // What to do to the source entry when a site discards it; nothing here.
  virtual void removeSource() {}

  ExprListSource* source() const { return source_; }
  const std::string& text() const { return text_; }

 protected:
  ExprListSource* source_ = nullptr;
  std::unique_ptr<TextImage> image_;
  std::string text_;
  DragPayload payload_{DragRow{}};
};

}  // namespace drag
