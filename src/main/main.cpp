// sondrx: until the application's own start-up exists, the QIL console with every
// subsystem's built-ins registered.
#include <malloc.h>

#include "design/design.h"
#include "error/error.h"
#include "expr/builtins.h"
#include "general/pref.h"
#include "panel/panelwindow.h"
#include "panel/printpanes.h"
#include "qil/console/console.h"
#include "qil/gdm_inte/gdm_inte.h"

namespace {

void registerAll() {
  gdmRegisterBuiltins();
  designRegisterBuiltins();
  exprDefineBuiltins();
  pnlRegisterWindowBuiltins();
  pnlRegisterPrintBuiltins();
}

void shutdown() {
  pnlPrintShutdown();
  pnlWindowShutdown();
  designMgrCloseAll();
  errPrintMessages();
}

}  // namespace

int main(int argc, char** argv) {
  // Signals are arrays of tens of megabytes made and freed over and over: keep freed ones in
  // the heap for reuse instead of unmapping them and faulting every page in again.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  // No windows here: queued messages go to standard error.
  errSetBackgroundMode(true);
  prefLoadDefaults("prefs.vr");
  prefLoadDefaults("design.vr");
  prefLoadDefaults("panel.vr");
  return QILconsoleMain(argc, argv, QILconsoleHooks{"sondrx", registerAll, errPrintMessages, shutdown});
}
