/*
 * Carries print settings between setup_ and the dialog and starts the print. show() fills the
 * items from setup_; the OK button runs onPrint(), which reads them back, saves them as
 * preferences and then either prints at once or opens a file chooser whose apply handler prints.
 * Items are looked up by name, and a missing one is skipped or counts as unchecked.
 */
#include "panel/printdialog.h"

#include "kit/resource.h"
#include "kit/window.h"
#include "panel/printsetup.h"
#include "widgets/filechsr/filechsr.h"

namespace {

void showItem(kit::Dialog* d, const char* name, bool on) {
  kit::Item* i = d ? kit::findItemByName(d, name) : nullptr;
  if (!i) return;
  if (on)
    i->show();
  else
    i->hide();
}

void enableItem(kit::Dialog* d, const char* name, bool on) {
  if (kit::Item* i = d ? kit::findItemByName(d, name) : nullptr) i->setEnabled(on);
}

}  // namespace

pnlPrintDialog::pnlPrintDialog(pnlPrintSetup& setup, WinToggleOwner* owner, kit::Window* ownerWindow)
    : WinToggle(owner), setup_(setup) {
  kit::ResourceFile res = kit::ResourceFile::open("panel.vr");
  attachDialog(res, "PrintConfirm", ownerWindow, "postPrintAllPanes");
  kit::Dialog* d = dialog();
  if (!d) return;
  if (auto* ok = d->find<kit::Button>("OK")) ok->setHandler([this](kit::Button&) { onPrint(); });
  if (auto* cancel = d->find<kit::Button>("Cancel")) cancel->setHandler([this](kit::Button&) { close(); });
  // The icons and the printer or format items follow the radios as they change.
  for (const char* n : {"postPrintToPrinter", "postPrintToFile", "postPrintOrientationLandscape",
                        "postPrintOrientationPortrait", "postPrintOnePage", "postPrintManyPages"})
    if (kit::RadioItem* r = radio(n))
      r->onToggle([this](kit::RadioItem& item) {
        // A radio that goes off can report a toggle too; only the checked one needs the update.
        if (item.checked()) updateDependents();
      });
}

pnlPrintDialog::~pnlPrintDialog() = default;

// Null without a dialog, for an unknown name and for an item that is no radio.
kit::RadioItem* pnlPrintDialog::radio(const char* name) const {
  return dialog() ? dynamic_cast<kit::RadioItem*>(kit::findItemByName(dialog(), name)) : nullptr;
}

void pnlPrintDialog::updateDependents() {
  kit::Dialog* d = dialog();
  auto on = [this](const char* n) {
    kit::RadioItem* r = radio(n);
    return r && r->checked();
  };
  // Printer is the fallback when neither radio is checked, by the same test as in readDialog(), so
  // the items shown match what will be stored.
  const bool printer = !on("postPrintToFile");
  enableItem(d, "FormatGroup", !printer);
  showItem(d, "FormatGroup", !printer);
  enableItem(d, "postPrinterNameLabel", printer);
  enableItem(d, "postPrinterNameTextItem", printer);
  showItem(d, "postPrinterNameLabel", printer);
  showItem(d, "postPrinterNameTextItem", printer);
  showItem(d, "postPrinterIcon", printer);
  showItem(d, "postFileIcon", !printer);
  const bool portrait = on("postPrintOrientationPortrait");
  showItem(d, "postPortraitIcon", portrait);
  showItem(d, "postLandscapeIcon", !portrait);
  const bool many = on("postPrintManyPages");
  showItem(d, "postAllManyIcon", many);
  showItem(d, "postAllOneIcon", !many);
}

void pnlPrintDialog::updateDialog() {
  if (!dialog()) return;
  auto set = [this](const char* n, bool v) {
    if (kit::RadioItem* r = radio(n)) r->setChecked(v);
  };
  set(setup_.panes() == 0 ? "postPrintAllPanes" : "postPrintSelectedPanes", true);
  set(setup_.pages() == 0 ? "postPrintOnePage" : "postPrintManyPages", true);
  set(setup_.destination() == 0 ? "postPrintToPrinter" : "postPrintToFile", true);
  // An empty name is shown as a placeholder text, which readDialog() turns back into an empty
  // name.
  if (auto* t = dialog()->find<kit::TextItem>("postPrinterNameTextItem"))
    t->setText(setup_.printerName().empty() ? std::string("<default>") : setup_.printerName());
  // The three small papers have no button: none is selected then.
  const char* sizes[] = {"postPrintLetterSize", "postPrintLegalSize", "postPrintA4Size"};
  // Sizes that do not match are cleared one by one: with paper 4 all three get false, so no button
  // stays on from an earlier showing.
  for (int i = 0; i < 3; ++i) set(sizes[i], setup_.paper() == i);
  set(setup_.orientation() == 0 ? "postPrintOrientationLandscape" : "postPrintOrientationPortrait", true);
  set(setup_.colorScheme() == 0 ? "postPrintMonochrome" : "postPrintColor", true);
  set(setup_.eps() == 1 ? "epsFormat" : (setup_.postScript() == 1 ? "psFormat" : "printerFormat"), true);
  // Inverted: a data portion of 0 is the checked state, as in readDialog().
  if (auto* c = dialog()->find<kit::CheckItem>("postPrintPortionToggle")) c->setChecked(setup_.dataPortion() == 0);
  updateDependents();
}

// Refilling on each showing drops edits left by a cancelled dialog, as Cancel closes without
// reading them.
void pnlPrintDialog::show() {
  updateDialog();
  WinToggle::show();
}

void pnlPrintDialog::readDialog() {
  if (!dialog()) return;
  auto on = [this](const char* n) {
    kit::RadioItem* r = radio(n);
    return r && r->checked();
  };
  setup_.setPanes(on("postPrintSelectedPanes") ? 1 : 0);
  setup_.setPages(on("postPrintManyPages") ? 1 : 0);
  if (!on("postPrintToFile")) {
    setup_.setDestination(pnlPrintSetup::ToPrinter);
    std::string name;
    if (auto* t = dialog()->find<kit::TextItem>("postPrinterNameTextItem")) name = t->text();
    setup_.setPrinterName(name == "<default>" ? std::string() : name);
    // Clears both file formats, so that the next showing selects the printer format.
    setup_.setEps(0);
    setup_.setPostScript(0);
  } else {
    setup_.setDestination(pnlPrintSetup::ToFile);
    // At most one of the two flags is set; with neither, updateDialog() selects the printer
    // format.
    if (on("epsFormat")) {
      setup_.setEps(1);
      setup_.setPostScript(0);
    } else {
      setup_.setEps(0);
      setup_.setPostScript(on("psFormat") ? 1 : 0);
    }
  }
  if (on("postPrintLetterSize"))
    setup_.setPaper(0);
  else if (on("postPrintLegalSize"))
    setup_.setPaper(1);
  else if (on("postPrintA4Size"))
    setup_.setPaper(2);
  // Runs after the size is settled; with no size checked the stored paper, such as 4, is kept.
  setup_.loadPaper();
  setup_.setOrientation(on("postPrintOrientationPortrait") ? pnlPrintSetup::Portrait : pnlPrintSetup::Landscape);
  // Either colour choice prints in reverse video: the screen's dark background never reaches paper.
  if (on("postPrintMonochrome")) {
    setup_.setColorScheme(0);
    setup_.setReverseVideo(1);
  } else if (on("postPrintColor")) {
    setup_.setColorScheme(1);
    setup_.setReverseVideo(1);
  }
  auto* portion = dialog()->find<kit::CheckItem>("postPrintPortionToggle");
  setup_.setDataPortion(portion && portion->checked() ? 0 : 1);
  // Comes last so that the preferences get every value read above, before any printing starts.
  setup_.savePrefs();
}

void pnlPrintDialog::onPrint() {
  readDialog();
  if (setup_.destination() == pnlPrintSetup::ToPrinter) {
    setup_.print();
    return;
  }
  // Made on the first print to a file and reused later.
  if (!chooser_) {
    kit::ResourceFile res = kit::ResourceFile::open("panel.vr");
    chooser_ = filechsr::FileChooser::fromLists(res.requireStrings("PrintSpoolTitles"),
                                                res.requireStrings("PrintSpoolExtensions"), true);
    chooser_->setOwner(this);
    chooser_->setTitle("Print to File");
    // Printing to a file happens here, once a path is applied. readDialog() has already saved the
    // settings by then, so giving up the chooser keeps them.
    chooser_->setApplyHandler(
        [this](filechsr::FileChooser&, const std::string& path) { return setup_.printToFile(path); });
  }
  if (!setup_.fileName().empty()) chooser_->setFileName(setup_.fileName());
  chooser_->popup();
}
