// Axes lists: the axes of one side of an XY plot. pnlXAxesList is below the drawing area,
// two pnlYAxesList stand left (side 0, Y1) and right (side 1, Y2) of it. A list keeps two
// sets of axes at all times: overlay, one axis per compatible quantity kind, and stacked,
// one axis per node in a band of its own; the layout (setStacked) decides which set is
// shown. The list routes the plot's range, zoom and scale requests to the right axis; a
// request for a kind or node it does not show does nothing and answers 0.
//
// References: the list holds one reference per node it shows (axisNodeRetain), each axis
// one more per node on it; removing a node releases them all.
//
// The plot hooks in through two callbacks: applied(list) after a scale change or a layout
// length change (the plot copies the axes' ranges and ticks to its drawing area), and
// refresh(list) to redraw the plot.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/geometry.h"
#include "panel/axis.h"

namespace kit {
class Container;
class DrawingItem;
class Dialog;
class RadioItem;
class Window;
}  // namespace kit

class pnlScaleDialog;

class pnlAxesList {
 public:
  virtual ~pnlAxesList();
  pnlAxesList(const pnlAxesList&) = delete;
  pnlAxesList& operator=(const pnlAxesList&) = delete;

  int side() const { return side_; }
  bool stacked() const { return stacked_; }

  // ---- nodes ----
  // Adds the node to the overlay axis of its kind (made when missing) and gives it a
  // stacked axis of its own. A node already shown is not added twice.
  virtual void addNode(pnlAxisNode* node);
  // 0 when the node is not listed; else removes it from both axes (deleting an axis left
  // without nodes), releases it and answers 1.
  virtual int removeNode(pnlAxisNode* node);
  virtual void removeAll();
  // The two halves of addNode: the plot puts a node of a right-hand kind on the right
  // list's overlay axis and its stacked axis on the left list.
  void addToOverlayAxis(pnlAxisNode* node);
  void addStackedAxis(pnlAxisNode* node);
  // True when the list has no overlay axis or one of a kind compatible with the node's.
  virtual bool acceptsNode(const pnlAxisNode* node) const;
  // The node's values changed: 1 when an axis showed it (its ranges were recomputed).
  int axesListNodeChanged(pnlAxisNode* node);
  int axesListNodeCount() const { return static_cast<int>(nodes_.size()); }
  pnlAxisNode* nodeAt(int i) const;
  bool showsNode(const pnlAxisNode* node) const;

  // ---- lookups ----
  // The first overlay axis whose kind is compatible (and its index), or null.
  pnlAxis* axesListFindOverlay(int kind, int* index = nullptr) const;
  pnlAxis* overlayAxisOf(const pnlAxisNode* node) const;
  pnlAxis* axesListFindStackedByNode(const pnlAxisNode* node) const;
  // The stacked axis whose band strictly contains y (list coordinates), or -1.
  int axesListStackedIndexAtY(int y) const;
  int overlayCount() const { return static_cast<int>(overlay_.size()); }
  int stackedCount() const { return static_cast<int>(stackedAxes_.size()); }
  pnlAxis* overlayAxis(int i) const;
  pnlAxis* stackedAxis(int i) const;
  // The axes shown in the current layout.
  std::vector<pnlAxis*> shownAxes() const;
  // Band offsets of a node's stacked axis (0 when it has none).
  int stackedLower(const pnlAxisNode* node) const;
  int stackedUpper(const pnlAxisNode* node) const;

  // ---- range operations (0 / nothing for an unknown kind or node) ----
  int axesListSetOverlayRange(int kind, double min, double max);
  int axesListSetStackedRange(const pnlAxisNode* node, double min, double max);
  int axesListZoomOverlay(int kind, double factor);
  int axesListZoomStacked(const pnlAxisNode* node, double factor);
  int axesListResetOverlay(int kind);
  int axesListResetStacked(const pnlAxisNode* node);
  int axesListZoomBackOverlay(int kind);
  int axesListZoomBackStacked(const pnlAxisNode* node);
  double axesListOverlayMin(int kind) const;
  double axesListOverlayMax(int kind) const;
  double axesListOverlayZoom(int kind) const;
  double axesListStackedMin(const pnlAxisNode* node) const;
  double axesListStackedMax(const pnlAxisNode* node) const;
  int axesListOverlayScaleType(int kind) const;
  // The stacked axis' type in stacked layout, else the overlay axis' that shows the node.
  int axesListScaleTypeOfNode(const pnlAxisNode* node) const;
  void axesListPushAll();
  void axesListResetAll();
  void axesListZoomBackAll();
  // Switches an axis of this list between linear and logarithmic, then applies.
  int axesListApplyScale(pnlAxis* axis, int type);
  void axesListSetPrinting(void* context);
  // Gives every shown axis the fixed length along it, then applies.
  virtual void forEachAxisApply(int length);

  // ---- layout ----
  void axesListSetStacked(bool stacked);
  void axesListLayout();
  // The list's rectangle (its view's, in the plot's coordinates); places the axes.
  virtual void setRect(const kit::Rect& r);
  const kit::Rect& rect() const { return rect_; }
  virtual kit::Size naturalSize() const = 0;
  // Draws the list's background, or its empty look when it has no axis.
  virtual void draw(kit::Port& port);

  // Moves the last overlay axis to `other` when this list has at least two more.
  // 1 when one moved.
  int axesListBalance(pnlAxesList& other);
  // Colours and font of the list, given to its axes that have none of their own (or to
  // all when forced).
  void setLook(std::optional<kit::Color> fg, std::optional<kit::Color> bg, std::optional<kit::Font> font);
  void applyLook(bool force);
  void setMetrics(std::shared_ptr<const pnlTextMetrics> m);
  const std::shared_ptr<const pnlTextMetrics>& metrics() const { return metrics_; }
  void axesListDump(bool zoom, bool min, bool max) const;

  // ---- view ----
  // Gives the list a container item (its axes' views go inside); items it already holds
  // are removed.
  void attachView(kit::Container* container);
  kit::Container* view() const { return view_; }

  // ---- plot hooks ----
  void setAppliedHandler(std::function<void(pnlAxesList&)> f) { applied_ = std::move(f); }
  void setRefreshHandler(std::function<void(pnlAxesList&)> f) { refresh_ = std::move(f); }
  void applyToCurves();

  // ---- scale dialog ----
  // Shows the scale dialog for an axis (or the first overlay axis); "Please plot a node
  // first." in a notice when the list has none.
  void axisOpenScaleDialog(pnlAxis* axis = nullptr);
  pnlScaleDialog* scaleDialog() const { return scaleDialog_.get(); }
  // The kit command "postOpenScaleDialog" in the window's command space.
  void installCommand(kit::Window& window);

  static int liveCount();

 protected:
  pnlAxesList(int side, std::string name);
  virtual std::unique_ptr<pnlAxis> newAxis(pnlAxisNode* node) = 0;
  virtual void placeAxes() = 0;
  virtual const char* emptyText() const = 0;
  void listNode(pnlAxisNode* node);
  void retire(std::unique_ptr<pnlAxis>& axis);

  int side_;
  std::string name_;
  bool stacked_ = false;
  kit::Rect rect_;
  std::vector<std::unique_ptr<pnlAxis>> overlay_;
  std::vector<std::unique_ptr<pnlAxis>> stackedAxes_;
  std::vector<pnlAxisNode*> nodes_;
  void* printContext_ = nullptr;
  std::optional<kit::Color> fg_, bg_;
  std::optional<kit::Font> font_;
  std::shared_ptr<const pnlTextMetrics> metrics_;
  kit::Container* view_ = nullptr;
  std::unique_ptr<pnlScaleDialog> scaleDialog_;
  std::function<void(pnlAxesList&)> applied_, refresh_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class pnlXAxesList : public pnlAxesList {
 public:
  explicit pnlXAxesList(std::string name = "XAxesList");
  ~pnlXAxesList() override;
  kit::Size naturalSize() const override;

 protected:
  std::unique_ptr<pnlAxis> newAxis(pnlAxisNode* node) override;
  void placeAxes() override;
  const char* emptyText() const override { return "X Axis"; }
};

class pnlYAxesList : public pnlAxesList {
 public:
  explicit pnlYAxesList(int side, std::string name = "YAxesList");
  ~pnlYAxesList() override;
  kit::Size naturalSize() const override;

 protected:
  std::unique_ptr<pnlAxis> newAxis(pnlAxisNode* node) override;
  void placeAxes() override;
  const char* emptyText() const override { return "Y Axis"; }
};

// The "ScaleConfirm" dialog of "panel.vr": a radio pair "postScaleLinear" and
// "postScaleLogarithmic" in "postScaleXGroup". Apply switches the axis it was shown for;
// an axis that went away meanwhile is not touched.
class pnlScaleDialog {
 public:
  explicit pnlScaleDialog(pnlAxesList& list);
  ~pnlScaleDialog();
  // Selects the axis' scale and opens (or raises) the dialog.
  void show(pnlAxis* axis);
  void showFirst();
  // 1 applied, 0 nothing to apply.
  int apply();
  void reset();
  pnlAxis* axis() const;
  kit::Dialog* dialog() const { return dialog_.get(); }
  // Selects a radio by its name (tests and the dialog's own buttons).
  void select(const std::string& radioName);

 private:
  pnlAxesList& list_;
  std::unique_ptr<kit::Dialog> dialog_;
  kit::RadioItem* linear_ = nullptr;
  kit::RadioItem* logarithmic_ = nullptr;
  pnlAxis* axis_ = nullptr;
  uint64_t axisSerial_ = 0;
};
