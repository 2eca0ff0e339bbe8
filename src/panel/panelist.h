// The pane list: the single column of panes. It owns the panes (XY plots), lays them out,
// keeps one check row per pane for the post window's panel list, and registers the pnl*
// built-ins through which every pane operation runs. User actions never change panes
// directly: they journal the text of a built-in call (the pnlJournal* wrappers) and the
// built-in does the work, so recordings and plans replay exactly what the user did.
//
// Panes are numbered from 1: row 0 is a placeholder that holds no pane. The "Panel N" name
// counter is never reused. The list is a model: a view (panelistview.h) draws it into any
// kit window and tells it its size; without a view the list has room for every pane.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/font.h"
#include "kit/geometry.h"

class pnlPane;
class XYPlot;
class pnlModeMachine;
struct pnlZoomStep;
class gdmNode;
class QILobject;
class pnlTextMetrics;
class pnlZoomDialog;
namespace kit {
class Dialog;
class Port;
}  // namespace kit
namespace drag {
class DragItem;
}

// The window's side of the interaction modes.
struct pnlModeHooks {
  std::function<void(const std::string&)> setCursor;  // "" the default cursor
  // The window whose items "TachoXLabel", "TachoXData", "TachoY1Label" and "TachoY1Data"
  // show the point being measured (the post window's; null: no readouts).
  kit::Dialog* readoutWindow = nullptr;
  // The pointer in the pane list's coordinates (y up) for the anchor cursor's ticks.
  std::function<bool(kit::Point*)> pointer;
  // Draws into a pane's image now, outside a repaint (the port in the pane's coordinates),
  // for what is drawn exclusive-or: the anchor cursor's cross-hair.
  std::function<void(pnlPane*, const std::function<void(kit::Port&)>&)> drawOnPane;
};

class pnlPaneList {
 public:
  pnlPaneList();
  ~pnlPaneList();
  pnlPaneList(const pnlPaneList&) = delete;
  pnlPaneList& operator=(const pnlPaneList&) = delete;

  // ---- panes ----
  // Null for the placeholder and past the end.
  pnlPane* paneAt(int i) const;
  XYPlot* plotAt(int i) const;
  // Rows, the placeholder included.
  int paneCount() const { return static_cast<int>(panes_.size()); }
  int indexOf(const pnlPane* p) const;  // -1 when absent
  void setCurrentPane(pnlPane* p) { current_ = p; }
  pnlPane* currentPane() const { return current_; }
  int visibleCount() const;
  bool anySelected() const;
  int firstVisible() const;  // 0 when none
  // The name counter: the number of the next pane's "Panel N".
  int nameCounter() const { return nameCounter_; }

  // ---- rows of the panel list (post window) ----
  struct Row {
    std::string title;
    bool checked = false;
  };
  const std::vector<Row>& rows() const { return rows_; }
  // Called after the rows changed (the post window's list view follows).
  void setRowsChanged(std::function<void()> f) { rowsChanged_ = std::move(f); }
  // The user toggled row i: journals hiding or showing the pane; false (and a beep by the
  // caller) when its visibility did not change.
  bool rowToggled(int i);
  // Widest row title in pixels seen so far (starts at 60), through the view's measurer.
  int widestTitle() const { return widestTitle_; }
  void setTitleMeasurer(std::function<int(const std::string&)> f) { measure_ = std::move(f); }

  // ---- geometry ----
  // The view's rectangle (its own coordinates: origin 0, 0); lays the visible panes out.
  void layout(const kit::Rect& r);
  const kit::Rect& rect() const { return rect_; }
  bool sized() const { return sized_; }
  // inner height / (1 + visible panes) >= 100; a list never sized has room.
  bool hasRoom() const;
  kit::Size naturalSize() const;
  // Lays out again, then journals pnlSelectPane for the first visible pane when none is selected.
  void relayout();

  // On a shared print page every pane's legend and left axes take at least these widths,
  // so the plot areas of the panes line up.
  int commonLegendWidth() const { return commonLegendWidth_; }
  int commonAxisWidth() const { return commonAxisWidth_; }
  void setCommonWidths(int legendWidth, int axisWidth) {
    commonLegendWidth_ = legendWidth;
    commonAxisWidth_ = axisWidth;
  }

  // ---- look and repaint ----
  void setLook(std::optional<kit::Color> fg, std::optional<kit::Color> bg, std::optional<kit::Font> font);
  // Text metrics for new panes (without: each measures its font, which needs the kit).
  void setPaneMetrics(std::shared_ptr<const pnlTextMetrics> m) { metrics_ = std::move(m); }
  // The view asks to be told about repaints: (pane or null for the whole list, mode).
  void setRepaintHandler(std::function<void(pnlPane*, int)> f) { repaint_ = std::move(f); }
  void paneNeedsRepaint(pnlPane* p, int mode);
  // The view's side of drags: the window the panes are drawn in and the mapping of a
  // rectangle of the list onto the screen (without a view: the rectangle itself).
  void setDragWindow(const void* window, std::function<kit::Rect(const kit::Rect&)> toScreen) {
    dragWindow_ = window;
    toScreen_ = std::move(toScreen);
  }
  const void* dragWindow() const { return dragWindow_; }
  kit::Rect toScreen(const kit::Rect& r) const { return toScreen_ ? toScreen_(r) : r; }

  // ---- listeners (told after selections and deletions) ----
  void addSelectionListener(std::function<void()> f) { selectionListeners_.push_back(std::move(f)); }
  void addDeletionListener(std::function<void()> f) { deletionListeners_.push_back(std::move(f)); }

  // ---- the built-ins' work (indices are pane numbers; wrong ones do nothing) ----
  int addPane();
  void movePane(int from, int to);
  void deletePane(int i, int relayoutFlag);
  // 1 when the pane shows the pair afterwards.
  int addCurve(int i, gdmNode* dependent, gdmNode* independent, int index);
  int delCurve(int i, gdmNode* dependent, gdmNode* independent);
  void hidePane(int i, int flag);
  void showPane(int i, int flag);
  void selectPane(int i);
  void unselectPane(int i, int flag);
  void clearPane(int i);
  void clearSelectedPanes();
  void setTitle(int i, const std::string& text);
  void setStacked(int i, int flag);
  // side 0 X, 1 Y1, 2 Y2.
  void setScaleRange(int side, int i, int log, double min, double max);
  void setStackedScaleRange(int i, gdmNode* node, int log, double min, double max);

  // ---- operations on the selected panes (each journals one call per pane) ----
  void addCurveToSelected(gdmNode* dependent, gdmNode* independent);
  void delCurveFromSelected(gdmNode* dependent, gdmNode* independent);
  void deleteSelectedCurves();
  void deleteSelectedPanes();
  void hideSelectedPanes();
  void showAllPanes();
  void unselectAllPanes();
  // For a dragged list of curves: in every pane whose short legend holds it.
  void removeDraggedNodes(drag::DragItem* item);

  // ---- interaction mode and steps on the selected panes (modepanes.cpp) ----
  // The mode machine (made on first use); the post window's zoom, pan, measure and anchor
  // commands go through it.
  pnlModeMachine& modes();
  int interactionMode() const;
  void zoomSelected(int mode);
  // What the machine needs of the window: cursors, readouts, the beep (unset: nothing).
  void setModeHooks(pnlModeHooks hooks);
  pnlModeHooks& modeHooks();
  // SetZoom for the selected panes: the rows whose quantity every selected pane shares,
  // the others empty; refused with a message when no row is shared. Apply sets the ranges
  // of every selected pane.
  void setZoomSelected();
  pnlZoomDialog* zoomDialog() const;
  void panAllX(double fraction, bool pushY, bool push);
  void panAllY(double fraction, bool pushX, bool push);
  void zoomAllByX(double factor);
  void zoomAllByY(double factor);
  void zoomFullXSelected();
  void zoomFullYSelected();
  void popZoomSelected();
  void setYScaleTypeSelected(int log);
  void toggleStackedSelected();
  void refreshSelected();
  void refreshAll();
  // Every selected pane takes the ranges (and is repainted); false when any refused.
  bool setRangesSelected(double x0, double x1, double y10, double y11, double y20, double y21);
  // A mouse step measured on `on` applied to every selected pane (global modes 1-9).
  void applyGlobalStep(int mode, const pnlZoomStep& s);

  static int liveCount();

 private:
  // Lays the panes out in r (layout() also marks the list as sized by its view).
  void place(const kit::Rect& r);
  void insertAt(int a, std::unique_ptr<pnlPane> p);
  void renameRow(pnlPane* p);
  void notifyRows();
  void tellSelection();
  void tellDeletion();
  gdmNode* independentFor(gdmNode* dependent, gdmNode* independent) const;

  std::vector<std::unique_ptr<pnlPane>> panes_;  // [0] is the placeholder (null)
  std::vector<Row> rows_;
  pnlPane* current_ = nullptr;
  kit::Rect rect_;
  bool sized_ = false;
  int nameCounter_ = 1;
  int widestTitle_ = 60;
  int commonLegendWidth_ = 0, commonAxisWidth_ = 0;
  std::function<int(const std::string&)> measure_;
  std::function<void()> rowsChanged_;
  std::function<void(pnlPane*, int)> repaint_;
  const void* dragWindow_ = nullptr;
  std::function<kit::Rect(const kit::Rect&)> toScreen_;
  std::vector<std::function<void()>> selectionListeners_, deletionListeners_;
  std::optional<kit::Color> fg_, bg_;
  std::optional<kit::Font> font_;
  std::shared_ptr<const pnlTextMetrics> metrics_;
  class TitleWatch;
  std::vector<std::unique_ptr<TitleWatch>> watches_;
  // The mode machine with its host and timer (modepanes.cpp).
  struct ModeState;
  struct ModeStateDeleter {
    void operator()(ModeState* s) const;
  };
  std::unique_ptr<ModeState, ModeStateDeleter> modeState_;
};

inline int pnlCommonLegendWidth(const pnlPaneList* l) { return l ? l->commonLegendWidth() : 0; }
inline int pnlCommonAxisWidth(const pnlPaneList* l) { return l ? l->commonAxisWidth() : 0; }
inline void pnlSetCommonLegendWidth(pnlPaneList* l, int w) {
  if (l) l->setCommonWidths(w, l->commonAxisWidth());
}
inline void pnlSetCommonAxisWidth(pnlPaneList* l, int w) {
  if (l) l->setCommonWidths(l->commonLegendWidth(), w);
}

// The first pane list made while none is (the one the built-ins act on); null when none.
pnlPaneList* pnlPaneListGlobal();
// Registers the pnl* built-ins of the panes (the pane list does on construction; again after
// the interpreter was reset). pnlPrint is the print setup's (panel/printsetup.h).
void pnlRegisterBuiltins();

// ---- journal wrappers: build one call, mark the display changed, run it ----
// Answers 1 and the new pane's number when the pane count leaves room for another.
int pnlPaneListAddPane(int* index);
void pnlPaneListDeletePane(int i, int flag);
void pnlPaneListDeleteDropped(drag::DragItem* item);
void pnlJournalMovePane(int from, int to);
void pnlPaneListMovePane(pnlPane* pane, pnlPane* target);
void pnlJournalHidePane(int i, int flag);
void pnlPaneListHidePane(pnlPane* pane, int flag);
void pnlJournalShowPane(int i, int flag);
void pnlPaneListShowPane(pnlPane* pane, int flag);
void pnlJournalSelectPane(int i);
void pnlJournalSetTitle(int i, const std::string& text);
void pnlJournalUnselectPane(int i, int flag);
// Refused with a queued message unless both nodes can be read.
void pnlJournalAddCurve(int i, gdmNode* dependent, gdmNode* independent);
void pnlJournalDelCurve(int i, gdmNode* dependent, gdmNode* independent);
void pnlJournalClearPane(int i);
void pnlJournalClearSelected();

inline pnlPane* pnlPaneAt(int i) { return pnlPaneListGlobal() ? pnlPaneListGlobal()->paneAt(i) : nullptr; }
inline int pnlPaneCount() { return pnlPaneListGlobal() ? pnlPaneListGlobal()->paneCount() : 0; }
inline int pnlPaneIndexOf(const pnlPane* p) { return pnlPaneListGlobal() ? pnlPaneListGlobal()->indexOf(p) : -1; }
