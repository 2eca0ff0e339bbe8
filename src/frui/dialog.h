// The file-reader window: the view of a FruiModel. It shows the file rows (with their
// "A<n>:" prefixes), the kind rows, the circuit hierarchy and the signal names of the chosen
// kind laid out in as many columns as the list's width holds; double-clicking names adds
// them as curves to every selected pane, and dragging them (the "Drag" binding) carries them
// to panes, the Expression Builder or the x-axis field.
//
// Every list is a kit list view over cells: no widget per name. The node list is rebuilt
// from the model's shown nodes, row by row, whenever the model says its lists changed.
//
// Drag payloads of kind 7 (file-reader signals): row i holds the i-th selected signal in
// column 0 and the x-axis signal in column 1, both as gdmNodePtr (column 1 null when there
// is no x axis). The counted references keep the nodes valid for whoever holds the payload.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drag/dnd.h"
#include "drag/dragimages.h"
#include "frui/frui.h"
#include "kit/window.h"
#include "widgets/wintog/wintog.h"

class FruiDialog;

// The node of a payload cell: a gdmNodePtr or a plain gdmNode*; null for anything else.
gdmNode* fruiNodeOfCell(const drag::DragCell& cell);

// The node list as a drag source (kind 7).
class FruiNodeDragItem : public drag::DragItem {
 public:
  explicit FruiNodeDragItem(FruiDialog& dialog);

  kit::Rect bounds() const override;
  const kit::Image* dragImage(unsigned) const override { return image_ ? image_->drag() : nullptr; }
  const kit::Image* acceptImage(unsigned) const override { return image_ ? image_->accept() : nullptr; }
  const kit::Image* rejectImage(unsigned) const override { return image_ ? image_->reject() : nullptr; }
  // Nothing selected: no drag. One name shows that name, several show "Many".
  bool beginDrag() override;
  void endDrag() override { image_.reset(); }
  // The payload is dropped and the node list deselected.
  void afterDrop() override;
  // Built from the selection (values loaded in one batch, so a site can use them at once);
  // with nothing selected, the payload of the drag under way, if any.
  const drag::DragPayload* payload() override;

  const std::string& imageText() const { return imageText_; }
  // The first node of the current payload (xaxis_define's node when nothing is selected).
  gdmNode* firstPayloadNode() const;

 private:
  FruiDialog& dialog_;
  std::unique_ptr<drag::TextImage> image_;
  std::string imageText_;
  std::optional<drag::DragPayload> payload_;  // cleared after a drop: never used once gone
};

// The x-axis field as a drop site: signals from the file reader (7), an expression of the
// Expression Builder (8) and a whole curve of a wave list (14) become the x axis.
class FruiDropSite : public drag::DropSite {
 public:
  explicit FruiDropSite(FruiDialog& dialog);
  kit::Rect bounds() const override;
  bool accepts(drag::DragItem& item, const drag::DndEvent& ev) override;
  bool drop(drag::DragItem& item, const drag::DndEvent& ev) override;
  // The node a payload of that kind would make the x axis; null when it is refused.
  static gdmNode* xNodeOf(int kind, const drag::DragPayload* payload);

 private:
  FruiDialog& dialog_;
};

class FruiDialog : public WinToggle {
 public:
  // Loads "FruiMainDialogI" from `res` (null: "frui.vr" beside the program), binds it to the
  // owner's utilities entry "postSelectNodes" when there is an owner, and shows `model`.
  // The drag item and the drop site join the program's drag manager when there is one.
  explicit FruiDialog(FruiModel& model, WinToggleOwner* owner = nullptr, kit::Window* ownerWindow = nullptr,
                      const kit::ResourceFile* res = nullptr);
  ~FruiDialog() override;

  void show() override;

  FruiModel& model() const { return model_; }
  kit::Dialog& window() const { return *dialog(); }
  kit::ListView* fileList() const { return fileList_; }
  kit::ListView* typeList() const { return typeList_; }
  kit::ListView* nodeList() const { return nodeList_; }
  kit::ListView* hierarchyList() const { return hierList_; }
  kit::TextItem* filterItem() const { return filter_; }
  kit::Label* xAxisItem() const { return xLabel_; }
  FruiNodeDragItem& dragItem() const { return *dragItem_; }
  FruiDropSite* dropSite() const { return dropSite_.get(); }

  // ---- node list layout ----
  int nodeColumns() const { return columns_; }
  // The shown node at a cell of the node list; null for an empty cell.
  gdmNode* nodeAt(kit::CellIndex cell) const;
  kit::CellIndex cellOf(int index) const;
  // Indexes into the model's shown nodes of the selected cells, in list order.
  std::vector<int> selectedIndexes() const;
  std::vector<gdmNodePtr> selectedNodes() const;

  // ---- actions (the buttons and the filter field call these) ----
  // Applies the filter field; a pattern that does not compile is refused with a message
  // (while typing, only with a note beside the field), and the previous filter stays.
  bool applyFilter(bool report = true);
  void resetFilter();
  // The first selected name (or the last payload) becomes the x axis.
  void defineXAxis();
  void defaultXAxis();
  // Sets the x axis and its field; a null node changes nothing.
  void setXAxis(gdmNode* node);

  // Shows the model's lists again.
  void refresh();
  // Builds the node list for the list's width (after a resize or a fill).
  void layoutNodes();

  // The program's file reader (the last one made), null when none.
  static FruiDialog* instance();

 private:
  void build(const kit::ResourceFile& res);
  void refreshFiles();
  void refreshKinds();
  void refreshHierarchy();
  void fileSelected(const kit::ListView::SelectEvent& ev);
  void kindSelected(const kit::ListView::SelectEvent& ev);
  void nodeSelected(const kit::ListView::SelectEvent& ev);
  void hierarchySelected(const kit::ListView::SelectEvent& ev);
  bool windowInput(const kit::Event& ev);
  int widestName(FruiNodeColumn& column);

  FruiModel& model_;
  kit::ListView* fileList_ = nullptr;
  kit::ListView* typeList_ = nullptr;
  kit::ListView* nodeList_ = nullptr;
  kit::ListView* hierList_ = nullptr;
  kit::TextItem* filter_ = nullptr;
  kit::Label* xLabel_ = nullptr;
  kit::Label* designLabel_ = nullptr;
  kit::Label* filterStatus_ = nullptr;
  std::unique_ptr<FruiNodeDragItem> dragItem_;
  std::unique_ptr<FruiDropSite> dropSite_;
  drag::DndManager* manager_ = nullptr;  // the manager the two were added to
  int columns_ = 1;
  long generation_ = -1;   // of the model's shown list that the node list holds
  bool updating_ = false;  // the view is being filled: selection echoes are not user actions
  bool hierClickHandled_ = false;
  std::vector<FruiHierNode*> hierShown_;  // the rows the hierarchy list holds
  std::uint64_t hierShownTree_ = 0;       // its tree's serial
  std::vector<double> advance_;           // per ASCII character, for estimating name widths
};

// The program's file reader, made on first use over the program's model and bound to the
// owner's utilities entry "postSelectNodes" (the post window), and shown; Toggle closes it
// when it is open. Null in background mode or when "frui.vr" cannot be read.
FruiDialog* fruiDialogShow(WinToggleOwner* owner = nullptr, kit::Window* ownerWindow = nullptr);
FruiDialog* fruiDialogToggle(WinToggleOwner* owner = nullptr, kit::Window* ownerWindow = nullptr);
// Destroys the program's file reader (shut-down); its model stays.
void fruiDialogDestroy();
