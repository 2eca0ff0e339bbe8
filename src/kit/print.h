// Print jobs: a Port onto pages. Coordinates are points (1/72 inch) in kit
// orientation: the origin at the lower-left corner of the paper as it lies
// (after the landscape turn), y upward. A job runs
//   beginJob, (beginPage, drawing, endPage)..., endJob
// and failures raise kit::Return, after which the job is abandoned (the
// next job starts clean). The system's printers are one implementation; the
// PostScript and EPS writer is another.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/port.h"

namespace kit {

enum class Paper { Letter, Legal, A4, LetterSmall, A4Small, B5 };
// Width and height in points, portrait.
Size paperSize(Paper p);

class PrintJob : public Port {
 public:
  ~PrintJob() override = default;

  virtual void setPaper(Paper p) = 0;
  virtual Paper paper() const = 0;
  virtual void setLandscape(bool on) = 0;  // before beginJob
  virtual bool landscape() const = 0;
  // The paper as it lies (landscape swaps width and height), in points.
  virtual Size pageSize() const = 0;
  // Option bits of the job (their meaning belongs to the implementation).
  virtual void setOptions(unsigned bits) = 0;
  virtual unsigned options() const = 0;
  virtual void setTitle(const std::string& title) = 0;

  virtual void beginJob() = 0;
  virtual void beginPage() = 0;
  virtual void endPage() = 0;
  virtual void endJob() = 0;
  // Drops the job (after a failure): nothing more is printed.
  virtual void abort() = 0;
  virtual int pagesDone() const = 0;
};

// A job on a printer of the system ("" = the default printer) or, with an
// output file, a PDF file written through a temporary file and a rename.
std::unique_ptr<PrintJob> openPrinter(const std::string& printer, const std::string& outputFile = "");
// A job writing DSC-conforming PostScript level 2, or with `eps` an EPS file of one page, to
// `path`, through a temporary file beside it renamed at endJob. Fonts are embedded and text
// is drawn as glyphs; exclusive-or drawing leaves no marks; long polylines are merged per
// column of postScriptMergeResolution() dots per inch.
std::unique_ptr<PrintJob> openPostScript(const std::string& path, bool eps);
// A PostScript job handed at endJob to the spooler command `argv` (run directly, no shell)
// with the document on its standard input; a failure to run it or a non-zero exit status
// raises Return.
std::unique_ptr<PrintJob> openSpooler(std::vector<std::string> argv);
double postScriptMergeResolution();
// The default printer of the printing system; "" when there is none.
std::string defaultPrinterName();
std::vector<std::string> printerNames();

}  // namespace kit
