// The abstract pane: one plot area in the pane list's column. It owns the pane's title, its
// handle, its curve list and its sweep visibility records, keeps the selected, printing and
// visible states, draws the selection frame and hides and shows itself. The XY plot is the
// one concrete pane.
//
// Geometry. A pane is a region of its pane list's view: rect() is in the list's coordinates
// (kit coordinates, y up), and a pane lays out and draws its parts in its own coordinates,
// origin at its lower-left corner (the list translates the port). A hidden pane has an empty
// rectangle.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/event.h"
#include "kit/font.h"
#include "kit/geometry.h"
#include "kit/port.h"
#include "panel/curve.h"
#include "panel/sweepvis.h"
#include "panel/title.h"

class pnlPaneList;
class pnlHandle;
class gdmNode;
class pnlPrintSetup;

// A row of the selected-sweep table: a curve selected as a whole (sweep -1) or one sweep.
struct pnlSelectedSweep {
  gdmNode* dependent = nullptr;
  int sweep = -1;
  gdmNode* independent = nullptr;
};

class pnlPane {
 public:
  virtual ~pnlPane();
  pnlPane(const pnlPane&) = delete;
  pnlPane& operator=(const pnlPane&) = delete;

  // ---- curves (the concrete pane) ----
  virtual void clearCurves() = 0;
  // A data node's values changed: 1 when something was re-applied.
  virtual int nodeChanged(gdmNode* data) = 0;
  // Removes every curve that uses the data node: 1 when one was removed.
  virtual int removeNode(gdmNode* data) = 0;
  // Gives back the references the pane holds for its curves (none: the curves hold them).
  virtual void releaseCurveNodes() = 0;
  virtual const std::vector<pnlSelectedSweep>& listSelectedSweeps() = 0;

  // ---- geometry and drawing ----
  // Background, the parts (drawContents), then the selection frame; port in pane coordinates.
  virtual void drawFrame(kit::Port& port);
  virtual kit::Size naturalSize() const = 0;
  virtual kit::Size sizeRequest(int width, int height) const;
  // Takes the rectangle (list coordinates) and lays the parts out.
  virtual void setGeometry(const kit::Rect& r) = 0;
  virtual void hide(bool relayout);
  virtual void show();
  virtual void preparePrint(bool printing, int printMode);
  // Print mode with the print options: the pages the pane needs, and on a shared page
  // (print mode 0) the widths its legend and left axes take. Outs may be null.
  virtual void preparePrint(bool printing, int printMode, const pnlPrintSetup& setup, int* pages, int* legendWidth,
                            int* axisWidth);
  // Lays the pane out in r (the port's page coordinates), draws it there and lays it back;
  // may raise from the port.
  virtual void print(kit::Port& port, const pnlPrintSetup& setup, const kit::Rect& r);
  virtual void refresh();
  // Asks for a repaint: mode 2 erases and repaints the whole pane, 0 repaints.
  virtual void redraw(int mode);
  virtual bool canMeasure() const { return measureLock_ == 0; }
  virtual bool flagClear() const { return secondLock_ == 0; }
  virtual void click(const kit::Event& e) = 0;
  virtual void mouseZoomPan(const kit::Event& e) = 0;

  // ---- state ----
  pnlTitle& title() { return *title_; }
  const pnlTitle& title() const { return *title_; }
  pnlHandle* handle() const { return handle_.get(); }
  pnlCurveList& curves() { return curves_; }
  const pnlCurveList& curves() const { return curves_; }
  pnlAnalysisSelList& analysisSels() { return sels_; }
  pnlAnalysisSel* currentAnalysisSel() const { return currentSel_; }
  int nextCurveIndex() const { return nextIndex_; }
  bool selected() const { return selected_; }
  bool printing() const { return printing_; }
  int printMode() const { return printMode_; }
  bool visible() const { return visible_; }
  const kit::Rect& rect() const { return rect_; }
  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }

  // The list that holds the pane (null while outside one).
  pnlPaneList* paneList() const { return list_; }
  void setPaneList(pnlPaneList* l) { list_ = l; }

  // Look: colours and font (the pane list gives its own).
  void setLook(std::optional<kit::Color> fg, std::optional<kit::Color> bg, std::optional<kit::Font> font, bool force);
  kit::Color foreground() const;
  kit::Color background() const;
  kit::Font font() const;
  // The look's own values (none where the pane takes the default), and setting them back
  // exactly, unset ones included (a print gives the screen look back this way).
  const std::optional<kit::Color>& ownForeground() const { return fg_; }
  const std::optional<kit::Color>& ownBackground() const { return bg_; }
  const std::optional<kit::Font>& ownFont() const { return font_; }
  void restoreLook(std::optional<kit::Color> fg, std::optional<kit::Color> bg, std::optional<kit::Font> font) {
    fg_ = std::move(fg);
    bg_ = std::move(bg);
    font_ = std::move(font);
  }

  // The frame of a selected pane: the colour set for every pane, else white on a dark
  // background and blue on a light one.
  kit::Color selectionColor() const;
  // The selection colour of every pane (unset: see selectionColor).
  static void setSelectionColor(std::optional<kit::Color> c);
  static int liveCount();

 protected:
  pnlPane(int measureLock = 0, int secondLock = 0);
  // The parts, drawn over the background.
  virtual void drawContents(kit::Port& port) = 0;
  void drawSelection(kit::Port& port) const;
  void setRectOnly(const kit::Rect& r) { rect_ = r; }
  void setCurrentAnalysisSel(pnlAnalysisSel* s) { currentSel_ = s; }
  int takeCurveIndex() { return nextIndex_++; }

  int ready_ = 0;

 private:
  friend void pnlPaneSelect(pnlPane* p);
  friend void pnlPaneUnselect(pnlPane* p);
  std::unique_ptr<pnlTitle> title_;
  std::unique_ptr<pnlHandle> handle_;
  pnlCurveList curves_;
  pnlAnalysisSelList sels_;
  pnlAnalysisSel* currentSel_ = nullptr;
  int nextIndex_ = 0;
  bool selected_ = false;
  bool printing_ = false;
  int printMode_ = 1;
  int measureLock_ = 0;
  int secondLock_ = 0;
  bool visible_ = true;
  kit::Rect rect_;
  std::string name_;
  pnlPaneList* list_ = nullptr;
  std::optional<kit::Color> fg_, bg_;
  std::optional<kit::Font> font_;
};

// Selection without journalling (the pane list journals).
void pnlPaneSelect(pnlPane* p);
void pnlPaneUnselect(pnlPane* p);
inline bool pnlPaneSelected(const pnlPane* p) { return p && p->selected(); }
inline int pnlPaneCurveCount(const pnlPane* p) { return p ? p->curves().count() : 0; }
inline bool pnlPaneIsVisible(const pnlPane* p) { return p && p->visible(); }
// Sets the title text (the pane list renames the pane's row from its notification).
void pnlPaneSetTitle(pnlPane* p, const std::string& text);
inline int pnlPaneTitleLength(const pnlPane* p) { return p ? pnlTitleLength(p->title()) : 0; }
