// Registration of the library's kit classes at start-up, so that resource files can name them.
#include "widgets/mbutton/folder.h"
#include "widgets/mbutton/horizlist.h"
#include "widgets/mbutton/mbutton.h"
#include "widgets/mbutton/mconfirm.h"

namespace sondrx::widgets {

namespace {
// One flag for each kind or dialog class registered below. It is set before the registration, so
// repeated init calls, direct or through widgetClassesInit(), register once. The exit functions do
// not clear the flags, so an init after an exit registers nothing new.
bool gFolder = false, gHoriz = false, gConfirm = false;
}  // namespace

void mbuttonInit() { registerButtonClasses(); }
void mbuttonExit() {}
void tabClassInit() { registerButtonClasses(); }

void folderClassInit() {
  tabClassInit();
  if (gFolder) return;
  gFolder = true;
  kit::registerContainerKind("Folder", [](kit::Container& c, const kit::ItemSpec&) { folderSetup(c); });
}
void folderClassDone() {}

void horizListviewClassInit() {
  registerButtonClasses();
  if (gHoriz) return;
  gHoriz = true;
  kit::registerContainerKind("vcontainerHorizListview",
                             [](kit::Container& c, const kit::ItemSpec&) { HorizListView::build(c); });
}

void mconfirmInit() {
  if (gConfirm) return;
  gConfirm = true;
  kit::registerDialogClass("mconfirmCRPass", [](kit::Dialog& d) { mconfirmCRPassInstall(d); });
}
void mconfirmExit() {}
void mconfirmModuleInit() { mconfirmInit(); }
void mconfirmModuleExit() { mconfirmExit(); }

// registerButtonClasses() is reached three times from here, through the button, folder and list
// inits, with no flag of this file guarding it, so it has to accept repeated calls.
void widgetClassesInit() {
  mbuttonInit();
  folderClassInit();
  horizListviewClassInit();
  mconfirmModuleInit();
}

}  // namespace sondrx::widgets
