// The preferences dialog: a list of modules ("Application", "Analysis") and
// the pages of the chosen one. Double-clicking a page (or Edit) opens it:
// About (the owner's splash), General (application colours and font) and
// Curves (the curve styles, through the owner's hook).
//
// The post window opens it with prefDialogShow() and destroys it with
// prefDialogDestroy() when it goes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/font.h"
#include "kit/geometry.h"
#include "kit/window.h"
#include "widgets/fontchsr/fontchsr.h"

namespace sondrx::pref {

struct PrefOwner {
  std::function<void()> about;        // raises or opens the splash window; none: About does nothing
  std::function<void()> curves;       // opens the curve style editor; none: Curves does nothing
  std::function<void()> childClosed;  // the dialog was closed (re-enable the owner's command)
  std::function<void()> redrawAll;    // redraw every open window after Apply
  // The application's values at start-up: what Revert falls back to when nothing is stored.
  kit::Color startForeground = kit::colors::black;
  kit::Color startBackground = kit::colors::white;
  kit::Font startFont = kit::Font::application();
};

class PrefDialog {
 public:
  explicit PrefDialog(PrefOwner owner, const std::string& resourceFile = "pref.vr");
  ~PrefDialog();

  int show();
  void hide();
  kit::Dialog& dialog() { return *dialog_; }
  kit::ListView& modules() { return *modules_; }
  kit::ListView& details() { return *details_; }
  int shownModule() const { return shownModule_; }

  void moduleSelected(int row);
  void editSelected();
  void editApplicationPage(int n);  // 0 About, 1 General
  void editAnalysisPage(int n);     // 0 Curves

  // The General page (loaded on first use).
  kit::Dialog& generalPage();
  void generalApply();
  void generalRevert();
  widgets::FontChooser& fontChooser() { return fontChooser_; }

  // "Application Font" is stored as "family,size" with ",bold" and ",italic" when set.
  static std::string fontName(const kit::Font& f);
  static std::optional<kit::Font> fontFromName(const std::string& name);

 private:
  void showModule(int module, bool selectFirst);
  void chooseColor(const std::string& item);

  PrefOwner owner_;
  std::string resourceFile_;
  std::unique_ptr<kit::Dialog> dialog_;
  std::unique_ptr<kit::Dialog> general_;
  kit::ListView* modules_ = nullptr;
  kit::ListView* details_ = nullptr;
  std::vector<std::string> moduleNames_;
  std::vector<std::string> applicationPages_;
  std::vector<std::string> analysisPages_;
  widgets::FontChooser fontChooser_;
  bool shownOnce_ = false;
  int shownModule_ = -1;
};

// The one dialog of the post window: made hidden on first use, then shown.
PrefDialog& prefDialogShow(const PrefOwner& owner);
PrefDialog* prefDialog();
void prefDialogDestroy();

}  // namespace sondrx::pref
