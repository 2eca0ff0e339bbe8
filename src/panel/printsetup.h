// The print options of the post window: which panes, one or several per page, printer or
// file, paper, orientation, colours, line style, data portion, reverse video, PostScript or
// EPS and a font size change. Every option is a preference, read at start-up and written
// whenever the options are taken from the dialog. The printable page rectangle comes from
// the paper size; printing itself is the pane list's print pass (printpass.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/geometry.h"
#include "kit/print.h"

class pnlPrintList;

// Value and name of one enumerated option.
using pnlEnumMap = std::vector<std::pair<int, std::string>>;

extern const pnlEnumMap kPrintPanesMap;        // 0 "all", 1 "selected"
extern const pnlEnumMap kPrintPagesMap;        // 0 "one", 1 "multiple"
extern const pnlEnumMap kPrintPaperMap;        // 0 "letter" ... 5 "b5"
extern const pnlEnumMap kPrintOrientationMap;  // 0 "landscape", 1 "portrait"
extern const pnlEnumMap kPrintColorMap;        // 0 "monochrome", 1 "polychrome"
extern const pnlEnumMap kPrintLineStyleMap;    // 0 "primary", 1 "alternate"
extern const pnlEnumMap kPrintPortionMap;      // 0 "entire", 1 "visible"

// The name of a value ("Enum not in map." raised as kit::State otherwise) and the value of a
// name, compared exactly ("String not found in map.").
const std::string& printEnumName(int value, const pnlEnumMap& map);
int printEnumValue(const std::string& name, const pnlEnumMap& map);

// Typed print preferences. A missing preference queues "Couldn't open preference " + key, one
// of the wrong kind "Couldn't load value from " + key + " scrap." (severity 2); both raise
// kit::State. Booleans are "On" / "" texts or integers; a save keeps the kind stored.
int printLoadEnumPref(const std::string& key, const pnlEnumMap& map);
void printSaveEnumPref(const std::string& key, int value, const pnlEnumMap& map);
int printLoadBoolPref(const std::string& key);
void printSaveBoolPref(const std::string& key, int value);
std::string printLoadStringPref(const std::string& key);
void printSaveStringPref(const std::string& key, const std::string& value);
int printLoadIntPref(const std::string& key);
void printSaveIntPref(const std::string& key, int value);

class pnlPrintSetup {
 public:
  enum Panes { AllPanes = 0, SelectedPanes = 1 };
  enum Pages { OnePerPage = 0, SharedPage = 1 };
  enum Destination { ToPrinter = 0, ToFile = 1 };
  enum Orientation { Landscape = 0, Portrait = 1 };

  // Options at their defaults, then the preferences (when `loadPrefs`).
  explicit pnlPrintSetup(bool loadPrefs = true);
  ~pnlPrintSetup();

  // ---- options ----
  int panes() const { return panes_; }
  void setPanes(int v) { panes_ = v; }
  int pages() const { return pages_; }
  void setPages(int v) { pages_ = v; }
  int destination() const { return destination_; }
  void setDestination(int v) { destination_ = v; }
  const std::string& printerName() const { return printer_; }
  void setPrinterName(const std::string& s) { printer_ = s; }
  const std::string& fileName() const { return file_; }
  void setFileName(const std::string& s) { file_ = s; }
  int paper() const { return paper_; }
  void setPaper(int v) { paper_ = v; }
  int orientation() const { return orientation_; }
  void setOrientation(int v) { orientation_ = v; }
  int colorScheme() const { return color_; }
  void setColorScheme(int v) { color_ = v; }
  int lineStyle() const { return lineStyle_; }
  void setLineStyle(int v) { lineStyle_ = v; }
  int dataPortion() const { return portion_; }
  void setDataPortion(int v) { portion_ = v; }
  int reverseVideo() const { return reverse_; }
  void setReverseVideo(int v) { reverse_ = v; }
  int eps() const { return eps_; }
  void setEps(int v) { eps_ = v; }
  int postScript() const { return ps_; }
  void setPostScript(int v) { ps_ = v; }
  int fontSizeDelta() const { return fontDelta_; }
  void setFontSizeDelta(int v) { fontDelta_ = v; }
  bool printFailed() const { return failed_; }
  void setPrintFailed(bool on) { failed_ = on; }

  // Paper size in points, each side 36 less than the paper's.
  kit::Size paperSize() const { return paperSize_; }
  // The printable rectangle for the orientation and destination; raises kit::State
  // "Unexpected value for paper orientation." for another orientation.
  kit::Rect pageRect() const;

  // ---- preferences ----
  void loadPaper();  // from "printpaperdict"; failures are queued, the size kept
  void loadPrefs();
  void savePrefs();

  // ---- printing ----
  void setPaneList(pnlPrintList* list) { list_ = list; }
  pnlPrintList* paneList() const { return list_; }
  // A new print job for the options: PostScript or EPS to the file, or the document handed
  // to the spooler ("PrintSpoolCommand", with the printer and title options).
  std::unique_ptr<kit::PrintJob> openJob(const std::string& title) const;
  // One print from the dialog: failures are queued (severity 2) and end this print only.
  void print();
  // The print-to-file chooser's action: the file must be writable; then print to it.
  int printToFile(const std::string& path);

  // The pnlPrint built-in's work: arguments by first letters; every argument is checked
  // before anything changes. Answers "" or the error text.
  std::string printFromScript(const std::string& panes, const std::string& pages, const std::string& printer,
                              const std::string& size, const std::string& orientation, const std::string& color);

 private:
  int panes_ = AllPanes, pages_ = OnePerPage, destination_ = ToPrinter;
  std::string printer_, file_;
  int paper_ = 0, orientation_ = Landscape, color_ = 1, lineStyle_ = 0, portion_ = 1;
  int reverse_ = 1, eps_ = 0, ps_ = 0, fontDelta_ = 0;
  bool failed_ = false;
  kit::Size paperSize_{576, 756};
  pnlPrintList* list_ = nullptr;
};

// Registers pnlPrint, acting on `setup` (null unregisters its target: the built-in refuses).
void pnlPrintDefineBuiltins(pnlPrintSetup* setup);
// The same, acting on the setup `target` answers at each call (none: it refuses).
void pnlPrintDefineBuiltinsFor(std::function<pnlPrintSetup*()> target);
