/*
 * Runs one print of a pane list, from opening the job to giving the screen look back. The two
 * entry points check the pages option and choose between a page per pane and a shared page. Both
 * layouts open a PrintSession, put panes into print mode to learn how many pages they need, draw,
 * and leave print mode again. The session owns the job, and its close() is the one place where the
 * job is ended or aborted and the look restored. A drawing error reaches the caller as
 * kit::Return, after the session is closed.
 */
#include "panel/printpass.h"

#include <algorithm>

#include "kit/exception.h"
#include "panel/printsetup.h"

namespace {

constexpr int kMaxPanesPerPage = 8;

// A function-local static exists by its first use, whatever the order of static initialisation. An
// empty maker sends makeJob() to the setup's own job.
pnlPrintJobMaker& jobMaker() {
  static pnlPrintJobMaker maker;
  return maker;
}

std::unique_ptr<kit::PrintJob> makeJob(const pnlPrintSetup& setup) {
  if (jobMaker()) return jobMaker()(setup);
  return setup.openJob("sondrx");
}

// One open printer: the job, the look noted when it opened. Closing gives the look back;
// a session left by an exception gives it back too and drops the job.
class PrintSession {
 public:
  PrintSession(pnlPrintList& list, pnlPrintSetup& setup) : list_(list), setup_(setup) {}
  ~PrintSession() {
    if (job_) close(false);
  }

  void open() {
    job_ = makeJob(setup_);
    const bool postScript = setup_.eps() == 1 || setup_.postScript() == 1 || setup_.destination() == 1;
    // Only the printer's own job turns its pages; a file's landscape page is rotated by the
    // page transform.
    if (!postScript && setup_.orientation() == pnlPrintSetup::Landscape) job_->setLandscape(true);
    // Only the bit of value 4 is changed; the job's other option bits stay as they came.
    unsigned bits = job_->options();
    bits = setup_.eps() == 1 ? (bits & ~4u) : (bits | 4u);
    job_->setOptions(bits);
    job_->beginJob();
    look_ = list_.look();
    // Title size is taken from the screen font, so it must be set before setPrintLook() changes
    // the panes' fonts. With a 12-point screen font and a delta of 2, titles get 14 points and
    // other text 8.
    list_.setTitleFontSize(pnlPrintTitleFontSize(list_.fontSize(), setup_.fontSizeDelta()));
    list_.setPrintLook(setup_.reverseVideo() == 1, pnlPrintFontSize(list_.fontSize(), setup_.fontSizeDelta()));
    job_->save();
  }

  // Ends the job when `finish` and something was printed; a job with no page is dropped, so
  // an empty print never replaces a file or reaches the printer.
  void close(bool finish) {
    // Moving the job out leaves job_ null, so the destructor does not close the session a second
    // time.
    std::unique_ptr<kit::PrintJob> job = std::move(job_);
    if (job) job->restore();
    list_.restoreLook(look_);
    list_.relayout();
    if (!job) return;
    if (finish && job->pagesDone() > 0)
      job->endJob();
    else
      job->abort();
  }

  kit::PrintJob& job() { return *job_; }

  void beginPage() {
    job_->beginPage();
    job_->save();
    // The transform follows save(), so the restore() in endPage() undoes it and each page starts
    // unturned. page_ must have been set by then; for landscape its sides are already swapped, so
    // its height runs across the unturned sheet.
    if (setup_.orientation() == pnlPrintSetup::Landscape && setup_.destination() == pnlPrintSetup::ToFile) {
      job_->translate(page_.height, 20);
      job_->rotate(90);
    }
  }
  void endPage() {
    job_->restore();
    job_->endPage();
  }
  void setPage(const kit::Rect& p) { page_ = p; }

  // A pane's drawing failed: the print ends here, nothing of it is kept.
  [[noreturn]] void failed(const std::exception& e) {
    setup_.setPrintFailed(true);
    std::string why = e.what();
    close(false);
    throw kit::Return(why.empty() ? std::string("A pane could not be printed.") : why);
  }

 private:
  pnlPrintList& list_;
  pnlPrintSetup& setup_;
  std::unique_ptr<kit::PrintJob> job_;
  pnlPrintLook look_;
  kit::Rect page_;
};

void checkPages(const pnlPrintSetup& setup) {
  if (setup.pages() != 0 && setup.pages() != 1) throw kit::State("Unexpected value for printer pages preference.");
}

void printPane(PrintSession& s, pnlPrintPane* p, pnlPrintSetup& setup, const kit::Rect& r) {
  try {
    p->print(s.job(), setup, r);
  } catch (const std::exception& e) {
    s.failed(e);
  }
}

// Every page count pages of the panes in print mode, stacked from the top of the page.
void printSharedPage(PrintSession& s, pnlPrintList& list, pnlPrintSetup& setup, const kit::Rect& P, int pageCount,
                     int n) {
  // Both refusals return before a page begins, so close() later finds no page done and drops the
  // job.
  if (n == 0) {
    list.message("Couldn't find panel to print.", 2);
    return;
  }
  if (n > kMaxPanesPerPage) {
    list.message("Please print no more than " + std::to_string(kMaxPanesPerPage) + " panels per page.", 2);
    return;
  }
  // The division is whole, and slots are filled from the top downwards. A height of 700 from y 0
  // with three panes gives slots of 233 at y 467, 234 and 1.
  kit::Rect S{P.x, P.y, P.width, P.height / n};
  for (int page = 0; page < pageCount; ++page) {
    S.y = P.y + P.height - S.height;
    s.beginPage();
    for (pnlPrintPane* p : list.printPanes()) {
      if (!p->printing()) continue;
      printPane(s, p, setup, S);
      S.y -= S.height;
    }
    s.endPage();
  }
}

// The session opens before the panes are prepared, so they count their pages with the print font
// already set.
void onePerPage(pnlPrintList& list, pnlPrintSetup& setup, bool selectedOnly) {
  PrintSession s(list, setup);
  s.open();
  const kit::Rect P = setup.pageRect();
  s.setPage(P);
  std::vector<pnlPrintPane*> panes;
  for (pnlPrintPane* p : list.printPanes())
    if (!selectedOnly || (p->shown() && p->selected())) panes.push_back(p);
  int pageCount = 0;
  for (pnlPrintPane* p : panes) {
    int pages = 1, lw = 0, aw = 0;
    p->preparePrint(true, 1, setup, pages, lw, aw);
    // The largest count drives the page loop for all chosen panes: two panes asking for 1 and 3
    // pages give six pages.
    pageCount = std::max(pageCount, pages);
  }
  auto leavePrintMode = [&] {
    for (pnlPrintPane* p : list.printPanes()) {
      int pages = 0, lw = 0, aw = 0;
      p->preparePrint(false, 1, setup, pages, lw, aw);
    }
  };
  try {
    // Page j of every pane, then page j + 1 of every pane.
    for (int page = 0; page < pageCount; ++page) {
      for (pnlPrintPane* p : panes) {
        const bool hidden = !p->shown();
        if (hidden) p->setShownForPrint(true);
        s.beginPage();
        try {
          p->print(s.job(), setup, P);
        } catch (const std::exception& e) {
          // failed() does not return, so a pane shown only for the print must be hidden again
          // first.
          if (hidden) p->setShownForPrint(false);
          s.failed(e);
        }
        s.endPage();
        if (hidden) p->setShownForPrint(false);
      }
    }
  } catch (...) {
    leavePrintMode();
    throw;
  }
  s.close(true);
  leavePrintMode();
  if (selectedOnly && panes.empty()) list.message("No panels are selected.", 2);
}

void sharedPage(pnlPrintList& list, pnlPrintSetup& setup, bool selectedOnly) {
  const kit::Rect P = setup.pageRect();
  std::vector<pnlPrintPane*> all = list.printPanes();
  int n = 0;
  for (pnlPrintPane* p : all)
    if (!selectedOnly || (p->shown() && p->selected())) ++n;
  // With no pane to share the page there is no slot to compute.
  const kit::Rect S{P.x, P.y, P.width, n > 0 ? P.height / n : 0};
  // The meaning depends on the mode: when printing all panes, 1 marks a pane that was already
  // shown; when printing the selected ones, 1 marks a pane hidden here that must be shown again.
  std::vector<int> record(all.size(), 0);
  list.setCommonWidths(0, 0);
  PrintSession s(list, setup);
  s.open();
  s.setPage(P);
  int pageCount = 0, legend = 0, axis = 0;
  auto prepare = [&](pnlPrintPane* p) {
    // The pane takes the slot's rectangle only while it is measured, then gets its screen
    // rectangle back.
    kit::Rect was = p->geometry();
    p->setGeometry(S);
    int pages = 1, lw = 0, aw = 0;
    p->preparePrint(true, 0, setup, pages, lw, aw);
    legend = std::max(legend, lw);
    axis = std::max(axis, aw);
    pageCount = std::max(pageCount, pages);
    p->setGeometry(was);
  };
  for (std::size_t i = 0; i < all.size(); ++i) {
    pnlPrintPane* p = all[i];
    if (!selectedOnly) {
      record[i] = p->shown() ? 1 : 0;
      p->setShownForPrint(true);
      prepare(p);
    } else if (!p->shown()) {
      record[i] = 0;
    } else if (p->selected()) {
      record[i] = 0;
      prepare(p);
    } else {
      p->setShownForPrint(false);
      record[i] = 1;
    }
  }
  // Every pane gets the widest legend and axis found, so the plots line up: legends of 40 and 65
  // both become 65.
  list.setCommonWidths(legend, axis);
  auto restore = [&] {
    for (std::size_t i = 0; i < all.size(); ++i) {
      pnlPrintPane* p = all[i];
      int pages = 0, lw = 0, aw = 0;
      p->preparePrint(false, 0, setup, pages, lw, aw);
      if (!selectedOnly && record[i] == 0) p->setShownForPrint(false);
      if (selectedOnly && record[i] == 1 && !p->shown()) p->setShownForPrint(true);
    }
    list.setCommonWidths(0, 0);
  };
  try {
    printSharedPage(s, list, setup, P, std::max(pageCount, 1), n);
  } catch (...) {
    restore();
    throw;
  }
  // Visibility and common widths go back before close(), because close() lays the list out again.
  restore();
  s.close(true);
  if (selectedOnly && n == 0) list.message("No panels are selected.", 2);
}

}  // namespace

double pnlPrintTitleFontSize(double screenSize, int delta) { return std::max(6.0, screenSize + delta); }

// The screen size plays no part here: a delta of 2 gives 8 points, and a delta of -7 is held at 1.
double pnlPrintFontSize(double /*screenSize*/, int delta) { return std::max(1.0, 6.0 + delta); }

void pnlSetPrintJobMaker(pnlPrintJobMaker maker) { jobMaker() = std::move(maker); }

void pnlPrintPanes(pnlPrintList& list, pnlPrintSetup& setup) {
  checkPages(setup);
  if (setup.pages() == 0)
    onePerPage(list, setup, false);
  else
    sharedPage(list, setup, false);
}

void pnlPrintSelected(pnlPrintList& list, pnlPrintSetup& setup) {
  checkPages(setup);
  if (setup.pages() == 0)
    onePerPage(list, setup, true);
  else
    sharedPage(list, setup, true);
}
