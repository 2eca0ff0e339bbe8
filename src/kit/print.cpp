/*
 * Prints pages through Qt, either to a printer or into a PDF file, by passing the drawing calls to
 * a painter port. A job runs as beginJob(), then beginPage() and endPage() for each page, then
 * endJob(), and state_ checks that order. The painter opens with the first page and stays open
 * until the job ends, while the port is set up afresh for each page. File output goes to a
 * temporary name and is renamed at the end, so an aborted job leaves the earlier document in
 * place.
 */
#include "kit/print.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <cstdio>

#include "kit/exception.h"
#include "kit/print_private.h"
#include "kit/qt_private.h"

namespace kit {

// Portrait sizes in points of 1/72 inch: Letter is 8.5 by 11 inches, so 612 by 792. The small
// variants have the full sheet's size. The last return covers a value outside the enumeration.
Size paperSize(Paper p) {
  switch (p) {
    case Paper::Letter:
      return Size{612, 792};
    case Paper::Legal:
      return Size{612, 1008};
    case Paper::A4:
      return Size{595, 842};
    case Paper::LetterSmall:
      return Size{612, 792};
    case Paper::A4Small:
      return Size{595, 842};
    case Paper::B5:
      return Size{516, 729};
  }
  return Size{612, 792};
}

namespace {

// The small variants are the same physical sheet to the printer.
QPageSize qtPaper(Paper p) {
  switch (p) {
    case Paper::Letter:
    case Paper::LetterSmall:
      return QPageSize(QPageSize::Letter);
    case Paper::Legal:
      return QPageSize(QPageSize::Legal);
    case Paper::A4:
    case Paper::A4Small:
      return QPageSize(QPageSize::A4);
    case Paper::B5:
      return QPageSize(QPageSize::B5);
  }
  return QPageSize(QPageSize::Letter);
}

// Every drawing call goes to the painter port of the current page.
class PrinterJob : public BasicPrintJob {
 public:
  PrinterJob(std::string printer, std::string file) : name_(std::move(printer)), file_(std::move(file)) {}
  ~PrinterJob() override {
    // A job dropped halfway must not leave its temporary file behind. The members are still alive
    // in the destructor's body, so abort() can use them.
    if (state_ != Idle) abort();
  }

  void beginJob() override {
    // Beginning again discards an unfinished job instead of mixing the two.
    if (state_ != Idle) abort();
    ensureGui();
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!file_.empty()) {
      // In the same folder as the target, so that the final rename stays within one file system.
      tmp_ = file_ + ".part";
      printer_->setOutputFormat(QPrinter::PdfFormat);
      printer_->setOutputFileName(qs(tmp_));
    } else {
      printer_->setOutputFormat(QPrinter::NativeFormat);
      if (!name_.empty()) printer_->setPrinterName(qs(name_));
    }
    printer_->setDocName(qs(title_.empty() ? std::string("sondrx") : title_));
    // Together with the zero margins this puts the origin at the corner of the sheet, where the
    // kit's page coordinates expect it.
    printer_->setFullPage(true);
    printer_->setPageLayout(QPageLayout(qtPaper(paper_), landscape_ ? QPageLayout::Landscape : QPageLayout::Portrait,
                                        QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    state_ = InJob;
    pages_ = 0;
  }

  void beginPage() override {
    if (state_ != InJob) fail("A page was begun outside a print job.");
    // pages_ counts ended pages, so 0 means the first. QPainter::begin() opens that page itself;
    // newPage() is for the later ones.
    if (pages_ == 0) {
      if (!painter_.begin(printer_.get())) fail("Couldn't open the printer.");
    } else if (!printer_->newPage()) {
      fail("Couldn't start a new page.");
    }
    // Points on the page: the device's resolution scaled down to 72 per inch.
    Size s = pageSize();
    // At 1200 dots per inch the scale is about 16.67, so 72 units make one inch.
    double scale = printer_->resolution() / 72.0;
    port_.rebind(&painter_, s.width, s.height);
    port_.setBase(QTransform::fromScale(scale, scale));
    port_.setPrinting(true);
    port_.setAntialias(true);
    // rebind() has already reset the port, but with the old settings. This second reset puts the
    // new base transform and the print pen on the painter and starts the page with the default
    // state.
    port_.reset();
    state_ = InPage;
  }

  void endPage() override {
    if (state_ != InPage) fail("A page was ended outside a page.");
    // The sheet is not ejected here. The next beginPage() asks for a new page, so the last page
    // isn't followed by a blank one.
    ++pages_;
    state_ = InJob;
  }

  void endJob() override {
    // A page left open is ended first, so that it is counted below.
    if (state_ == InPage) endPage();
    if (state_ != InJob) fail("A print job was ended that was not begun.");
    // Detached before the painter ends, so later drawing calls find no painter and draw nothing.
    port_.rebind(nullptr, 0, 0);
    bool ok = pages_ == 0 || painter_.end();
    if (pages_ == 0 && !file_.empty()) {
      // An empty job still leaves a document with no pages behind.
      ok = painter_.begin(printer_.get()) && painter_.end();
    }
    printer_.reset();
    // Set before the checks below, so a failure leaves the object ready for another beginJob().
    state_ = Idle;
    if (!ok) fail("The print job could not be completed.");
    // Renaming replaces an existing file in one step on POSIX systems.
    if (!file_.empty() && std::rename(tmp_.c_str(), file_.c_str()) != 0) {
      // Saved first because the remove() call may change errno.
      int err = errno;
      std::remove(tmp_.c_str());
      raiseFileError(err, file_);
    }
  }

  // Can be called in any state: each step checks whether there is something to undo. The painter
  // ends before the printer is destroyed, since a paint device must outlive its active painter.
  void abort() override {
    port_.rebind(nullptr, 0, 0);
    if (printer_) printer_->abort();
    if (painter_.isActive()) painter_.end();
    printer_.reset();
    if (!tmp_.empty()) std::remove(tmp_.c_str());
    state_ = Idle;
  }

  // The port.
  void save() override { port_.save(); }
  void restore() override { port_.restore(); }
  void setColor(Color c) override { port_.setColor(c); }
  Color color() const override { return port_.color(); }
  // Settings made before a page or between pages don't carry over, because beginPage() resets the
  // port. The same goes for the other state calls.
  void setLineWidth(double w) override { port_.setLineWidth(w); }
  double lineWidth() const override { return port_.lineWidth(); }
  void setDash(const Dash& d) override { port_.setDash(d); }
  Dash dash() const override { return port_.dash(); }
  void setFont(const Font& f) override { port_.setFont(f); }
  Font font() const override { return port_.font(); }
  void setFunction(DrawFunction f) override { port_.setFunction(f); }
  DrawFunction function() const override { return port_.function(); }
  void translate(double dx, double dy) override { port_.translate(dx, dy); }
  void rotate(double degrees) override { port_.rotate(degrees); }
  void newPath() override { port_.newPath(); }
  void moveTo(double x, double y) override { port_.moveTo(x, y); }
  void lineTo(double x, double y) override { port_.lineTo(x, y); }
  void arc(double cx, double cy, double r, double a0, double a1) override { port_.arc(cx, cy, r, a0, a1); }
  void closePath() override { port_.closePath(); }
  void stroke() override { port_.stroke(); }
  void fill() override { port_.fill(); }
  bool currentPoint(double& x, double& y) const override { return port_.currentPoint(x, y); }
  void strokeRect(double x, double y, double w, double h) override { port_.strokeRect(x, y, w, h); }
  void fillRect(double x, double y, double w, double h) override { port_.fillRect(x, y, w, h); }
  void clipRect(double x, double y, double w, double h) override { port_.clipRect(x, y, w, h); }
  void showText(const std::string& t) override { port_.showText(t); }
  void drawText(double x, double y, const std::string& t) override { port_.drawText(x, y, t); }
  void drawTextInRect(const Rect& r, const std::string& t, Align a) override { port_.drawTextInRect(r, t, a); }
  void drawTextRotated(double x, double y, double deg, const std::string& t) override {
    port_.drawTextRotated(x, y, deg, t);
  }
  void drawImage(const Image& img, double x, double y) override { port_.drawImage(img, x, y); }
  void polyline(const PointF* pts, std::size_t n) override { port_.polyline(pts, n); }
  Rect bounds() const override {
    Size s = pageSize();
    // In points, and from the same pageSize() that gives the port its height for the flip.
    return Rect{0, 0, s.width, s.height};
  }

 private:
  std::string name_, file_, tmp_;
  // Declared before painter_, so it is destroyed after it.
  std::unique_ptr<QPrinter> printer_;
  QPainter painter_;
  // Without a painter until the first beginPage(), so earlier drawing calls do nothing.
  PainterPort port_{nullptr, 0, 0};
};

}  // namespace

// Opens nothing yet: the printer or file is first touched by beginJob() and beginPage(). A
// non-empty outputFile wins over the printer name.
std::unique_ptr<PrintJob> openPrinter(const std::string& printer, const std::string& outputFile) {
  return std::make_unique<PrinterJob>(printer, outputFile);
}

std::string defaultPrinterName() {
  // Qt's printer queries need the application object, so it is set up first.
  ensureGui();
  return ss(QPrinterInfo::defaultPrinterName());
}

std::vector<std::string> printerNames() {
  ensureGui();
  std::vector<std::string> out;
  for (const QString& n : QPrinterInfo::availablePrinterNames()) out.push_back(ss(n));
  return out;
}

}  // namespace kit
