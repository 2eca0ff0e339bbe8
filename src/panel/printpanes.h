// Printing the pane list's panes: the print pass's view of the real pane list, the print
// setup the pane list's print runs with, and the pnlPrint built-in.
//
// Panes print from their models: a pane that is hidden on screen is laid out in its slot
// and drawn into the job all the same, so the print changes no pane's visibility or
// selection and journals nothing.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "kit/font.h"
#include "panel/printpass.h"

class pnlPaneList;
class pnlPane;
class pnlPrintSetup;

class pnlPaneListPrinter : public pnlPrintList {
 public:
  explicit pnlPaneListPrinter(pnlPaneList& list);
  ~pnlPaneListPrinter() override;

  std::vector<pnlPrintPane*> printPanes() override;
  void setCommonWidths(int legendWidth, int axisWidth) override;
  pnlPrintLook look() const override { return {}; }
  double fontSize() const override;
  void setPrintLook(bool reverse, double fontSize) override;
  void setTitleFontSize(double size) override;
  void restoreLook(const pnlPrintLook& look) override;
  void relayout() override;
  void message(const std::string& text, int severity) override;

 private:
  class PaneAdapter;
  struct SavedLook {
    pnlPane* pane;
    std::optional<kit::Color> fg, bg;
    std::optional<kit::Font> font;
  };
  pnlPaneList& list_;
  std::vector<std::unique_ptr<PaneAdapter>> panes_;
  std::vector<SavedLook> saved_;
};

// The print setup of the global pane list (made on first use, with the preferences).
pnlPrintSetup& pnlPrintSetupGlobal();
// Registers pnlPrint, acting on the global pane list with the global print setup.
void pnlRegisterPrintBuiltins();

class WinToggleOwner;
namespace kit {
class Window;
}
class pnlPrintDialog;
// Binds the print dialog of the global setup to its owner (the post window and its
// utilities entry); without this the dialog opens on its own.
void pnlBindPrintSetup(WinToggleOwner* owner, kit::Window* ownerWindow);
// Opens the print dialog, or closes it when it is shown (the post window's print command).
void pnlOpenPrintSetup();
pnlPrintDialog* pnlPrintSetupDialog();
// Drops the dialog and the setup (shut-down).
void pnlPrintShutdown();
