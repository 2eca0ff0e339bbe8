// Small pieces the panes and the wave list build on: the base of every pane part that is a
// drag source (its registration with the drag manager, and a text drag image), the pane
// handle (pressing and dragging it drags the whole pane, drag kind 9, which the pane list
// takes to reorder panes), a drag source over a list view whose selected rows are dragged,
// and the rows of the wave list (one per curve, one child row per sweep) with their texts
// and marks.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drag/dnd.h"
#include "drag/dragimages.h"
#include "kit/geometry.h"
#include "kit/image.h"
#include "kit/port.h"

class pnlPane;
class pnlCurve;
namespace kit {
class ListView;
}

// A drag source of the panes: registered with the drag manager at most once while it can be
// dragged, and withdrawn at the latest when it goes.
class pnlDragSource : public drag::DragItem {
 public:
  using drag::DragItem::DragItem;
  ~pnlDragSource() override;

  void addToManager();
  void removeFromManager();
  bool inManager() const { return registered_; }

 protected:
  // A part of a pane drags from the window its pane list is drawn in: that window becomes
  // the item's, then the part is registered. Nothing while the pane is on no list with a
  // window.
  void attachToPane(const pnlPane* pane);

 private:
  bool registered_ = false;
};

// A drag source whose image is a line of text, made as a drag begins and dropped as it ends.
class pnlTextDragSource : public pnlDragSource {
 public:
  using pnlDragSource::pnlDragSource;

  const kit::Image* dragImage(unsigned) const override { return image_ ? image_->drag() : nullptr; }
  const kit::Image* acceptImage(unsigned) const override { return image_ ? image_->accept() : nullptr; }
  const kit::Image* rejectImage(unsigned) const override { return image_ ? image_->reject() : nullptr; }
  void endDrag() override { image_.reset(); }

 protected:
  void setDragText(const std::string& text) { image_ = std::make_unique<drag::TextImage>(text); }

 private:
  std::unique_ptr<drag::TextImage> image_;
};

class pnlHandle : public pnlDragSource {
 public:
  explicit pnlHandle(pnlPane* pane);
  ~pnlHandle() override;

  pnlPane* pane() const { return pane_; }
  // The handle's rectangle in its pane's coordinates; empty while hidden.
  const kit::Rect& rect() const { return rect_; }
  void setRect(const kit::Rect& r) { rect_ = r; }
  bool shown() const { return shown_; }
  // Showing makes the handle a drag source of the manager, hiding takes it off.
  void show();
  void hide();
  // The image, at least that plus 4 pixels each way; 0 by 0 while hidden.
  kit::Size naturalSize() const;
  void setImage(const kit::Image& img) { image_ = img; }
  const kit::Image& image() const { return image_; }
  void draw(kit::Port& port, kit::Color background) const;

  // Screen rectangle of the handle, through the hook the view installs.
  using ScreenRect = kit::Rect (*)(const pnlHandle& h);
  static void setScreenRectHook(ScreenRect f);

  kit::Rect bounds() const override;
  const kit::Image* dragImage(unsigned) const override { return images_ ? images_->drag() : nullptr; }
  const kit::Image* acceptImage(unsigned) const override { return images_ ? images_->accept() : nullptr; }
  const kit::Image* rejectImage(unsigned) const override { return images_ ? images_->reject() : nullptr; }
  bool beginDrag() override;
  void endDrag() override;
  void afterDrop() override;
  // One row whose first cell is the pane.
  const drag::DragPayload* payload() override;

  static int liveCount();

 private:
  pnlPane* pane_;
  kit::Rect rect_;
  bool shown_ = false;
  kit::Image image_;
  std::unique_ptr<drag::ImageImage> images_;
  std::unique_ptr<drag::DragPayload> payload_;
};

// A drag source over a list view: its selected rows are dragged; one row shows its text,
// more show "Multiple".
class pnlListDragItem : public pnlTextDragSource {
 public:
  explicit pnlListDragItem(int kind);

  virtual std::string rowText(int row, int column) const = 0;
  virtual kit::ListView* listView() const = 0;

  // The payload, made when needed; its first row holds this drag item.
  drag::DragPayload& payloadList();
  // The drag image's text of the current drag ("" when none).
  const std::string& imageText() const { return imageText_; }
  // 1 when the target is the dragged item itself; else "Not a Valid Drag.\n" on the console.
  int validDrag(const void* item, const void* target) const;

  kit::Rect bounds() const override;
  bool beginDrag() override;
  void afterDrop() override;
  const drag::DragPayload* payload() override { return &payloadList(); }

 private:
  std::unique_ptr<drag::DragPayload> payload_;
  std::string imageText_;
  std::vector<int> dragged_;
};

// A wave-list row of a curve, with a child row per sweep when the curve has more than one.
class pnlCurveCell {
 public:
  pnlCurveCell(pnlCurve* curve, int value, int sweep = -1);
  virtual ~pnlCurveCell();
  pnlCurveCell(const pnlCurveCell&) = delete;
  pnlCurveCell& operator=(const pnlCurveCell&) = delete;

  pnlCurve* curve() const { return curve_; }
  const std::string& text() const { return text_; }
  int sweep() const { return sweep_; }
  int value() const { return value_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  pnlCurveCell* child(int i) const;
  // Hands out the children one by one; null after the last.
  pnlCurveCell* nextChild();
  void appendChild(std::unique_ptr<pnlCurveCell> c);
  void removeChild(int i);
  // One sweep row per sweep of the curve (also when there is only one).
  void rebuildChildren();
  // The cell's sweep on its curve (no broadcast), and the curve's change broadcast.
  void select();
  void unselect();
  void announce();
  bool sweepShown() const;

  // Text in the rectangle inset 5 left and right, then the curve's colour bar.
  virtual void draw(kit::Port& port, const kit::Rect& r, const kit::Font& font, std::optional<kit::Color> disabledText);

 protected:
  pnlCurve* curve_;
  int value_;
  std::vector<std::unique_ptr<pnlCurveCell>> children_;
  int cursor_ = 0;
  std::string text_;
  kit::Color color_;
  int sweep_;
};

class pnlSweepCell : public pnlCurveCell {
 public:
  pnlSweepCell(pnlCurve* curve, int value, kit::Color color, int sweep);
  // "S<n>" and ",<value %.2e>" for each outer-sweep parameter of the sweep.
  static std::string sweepText(const pnlCurve* curve, int sweep);
  // Black when shown; hidden: the disabled colour when given, else the cross image.
  void draw(kit::Port& port, const kit::Rect& r, const kit::Font& font,
            std::optional<kit::Color> disabledText) override;
};
