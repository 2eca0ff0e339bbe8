// The print setup's dialog, "PrintConfirm" of "panel.vr": a tool window on the post window's
// utilities entry "postPrintAllPanes". Its controls show the options when it opens and are
// read back into them (and the preferences) when Print is pressed; printing to a file asks
// for the file first.
#pragma once

#include <memory>
#include <string>

#include "widgets/wintog/wintog.h"

class pnlPrintSetup;
namespace filechsr {
class FileChooser;
}

class pnlPrintDialog : public WinToggle {
 public:
  // Loads the dialog; `ownerWindow` may be null (no menu entry then).
  pnlPrintDialog(pnlPrintSetup& setup, WinToggleOwner* owner = nullptr, kit::Window* ownerWindow = nullptr);
  ~pnlPrintDialog() override;

  // Sets the controls from the options, then shows the window.
  void show() override;
  void updateDialog();
  // Copies the controls into the options and saves the preferences.
  void readDialog();
  // Print: reads the dialog, then prints to the printer or asks for the file.
  void onPrint();
  filechsr::FileChooser* fileChooser() const { return chooser_.get(); }

 private:
  void updateDependents();
  kit::RadioItem* radio(const char* name) const;
  pnlPrintSetup& setup_;
  std::unique_ptr<filechsr::FileChooser> chooser_;
};
