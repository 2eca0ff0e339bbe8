/*
 * Lets a script print all panes to a PostScript file by borrowing the session's shared print
 * setup. The built-in saves six options, forces its own, prints, and puts the old ones back before
 * it looks at the outcome, so success and failure leave the options alike. Both early checks
 * return before anything is changed.
 */
#include "post/postprint.h"

#include <string>

#include "error/error.h"
#include "panel/panelist.h"
#include "panel/printpanes.h"
#include "panel/printsetup.h"
#include "qil/qil.h"

namespace {

QILobject* biPrintFile(QILobject* a) {
  std::string path;
  if (!QILtextOf(QILarg(a, 0), path) || path.empty()) {
    QILsetError("postPrintFile: a file name is needed");
    return QILnil();
  }
  if (!pnlPaneListGlobal() || pnlPaneCount() == 0) {
    QILsetError("postPrintFile: there are no panes to print");
    return QILnil();
  }
  pnlPrintSetup& s = pnlPrintSetupGlobal();
  const int dest = s.destination(), ps = s.postScript(), eps = s.eps(), panes = s.panes(), pages = s.pages();
  const std::string file = s.fileName();
  s.setDestination(pnlPrintSetup::ToFile);
  s.setPostScript(1);
  s.setEps(0);
  s.setPanes(pnlPrintSetup::AllPanes);
  s.setPages(pnlPrintSetup::SharedPage);
  s.setFileName(path);
  s.setPrintFailed(false);
  // The queue length before printing shows whether the print added a message; if it added none,
  // the general text with the path is reported.
  const std::size_t queued = errQueuedCount();
  s.print();
  const bool failed = s.printFailed();
  s.setDestination(dest);
  s.setPostScript(ps);
  s.setEps(eps);
  s.setPanes(panes);
  s.setPages(pages);
  s.setFileName(file);
  if (failed) {
    // The print queued its reason; it becomes the error text the caller sees.
    std::string why = "postPrintFile: cannot print to " + path;
    if (errQueuedCount() > queued)
      if (auto m = errPopMessage()) why = m->text;
    QILsetError(why);
    return QILnil();
  }
  return QILt();
}

const QILbuiltinDef kPrintBuiltins[] = {
    {"postPrintFile", biPrintFile, "t", 1, 1, 1},
};

}  // namespace

void postDefinePrintBuiltins() { QILdefBuiltins(kPrintBuiltins); }
