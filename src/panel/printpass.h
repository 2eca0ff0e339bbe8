// The print pass of the pane list: opens a print job for the options, gives the panes their
// print look, lays them out one pane per page (a pane may take several pages) or up to eight
// on a shared page, has each pane draw itself, and gives back the screen look, visibility
// and layout afterwards.
//
// The pass speaks to the pane list and its panes through the two interfaces below, so it
// runs the same on the real panes and on a test's.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/geometry.h"
#include "kit/print.h"

class pnlPrintSetup;

// What the pass needs of one pane.
class pnlPrintPane {
 public:
  virtual ~pnlPrintPane() = default;
  virtual bool shown() const = 0;
  virtual bool selected() const = 0;
  // Shows or hides the pane for the print (not journalled, no selection change).
  virtual void setShownForPrint(bool shown) = 0;
  virtual kit::Rect geometry() const = 0;
  virtual void setGeometry(const kit::Rect& r) = 0;
  // Enters (printing) or leaves print mode; mode 1 for pages of its own, 0 for a shared
  // page. Answers the pages it needs and the widths its legend and left axes take.
  virtual void preparePrint(bool printing, int mode, const pnlPrintSetup& setup, int& pages, int& legendWidth,
                            int& axisWidth) = 0;
  // Draws the pane into the rectangle of the job's current page; may raise.
  virtual void print(kit::PrintJob& job, const pnlPrintSetup& setup, const kit::Rect& r) = 0;
  // Set between the two preparePrint calls.
  virtual bool printing() const = 0;
};

// The look of the pane list view while printing: colours and font of its own (none when it
// has none), as noted when the printer opens and given back when it closes.
struct pnlPrintLook {
  bool ownForeground = false, ownBackground = false, ownFont = false;
  kit::Color foreground, background;
  std::string fontFamily;
  double fontSize = 0;
};

// What the pass needs of the pane list.
class pnlPrintList {
 public:
  virtual ~pnlPrintList() = default;
  virtual std::vector<pnlPrintPane*> printPanes() = 0;
  virtual void setCommonWidths(int legendWidth, int axisWidth) = 0;
  // The view's look: noted, switched for the print (reverse video exchanges foreground and
  // background; the font becomes `fontSize` of its family) and given back; each change
  // re-applies the look to every pane.
  virtual pnlPrintLook look() const = 0;
  virtual double fontSize() const = 0;
  virtual void setPrintLook(bool reverse, double fontSize) = 0;
  // The size pane titles print at (the small print font would make them hard to read).
  virtual void setTitleFontSize(double /*size*/) {}
  virtual void restoreLook(const pnlPrintLook& look) = 0;
  // Lays the panes out again in the view's rectangle.
  virtual void relayout() = 0;
  // Queues a user message (severity 1 to 3).
  virtual void message(const std::string& text, int severity) = 0;
};

// Prints every pane (hidden ones too) or the shown and selected ones, as the pages option
// says; another pages value raises kit::State "Unexpected value for printer pages
// preference." before anything opens. A job that fails raises kit::Return after the look is
// given back; the partial output is dropped.
void pnlPrintPanes(pnlPrintList& list, pnlPrintSetup& setup);
void pnlPrintSelected(pnlPrintList& list, pnlPrintSetup& setup);

// The print font of titles: the screen size plus the font size delta, at least 6 points.
double pnlPrintTitleFontSize(double screenSize, int delta);
// The print font: the family's 6-point size plus the font size delta, at least 1 point.
double pnlPrintFontSize(double screenSize, int delta);

// The job the pass prints into; tests install their own (null restores the options' job).
using pnlPrintJobMaker = std::function<std::unique_ptr<kit::PrintJob>(const pnlPrintSetup& setup)>;
void pnlSetPrintJobMaker(pnlPrintJobMaker maker);
