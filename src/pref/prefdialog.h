// The preferences dialog: a list of modules ("Application", "Analysis") and
// the pages of the chosen one. Double-clicking a page (or Edit) opens it:
// About (the owner's splash), General (application colours and font) and
// Curves (the curve style editor over the eight curve-style preferences).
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
#include "widgets/colrchsr/colrchsr.h"
#include "widgets/curvedit/curvedit.h"
#include "widgets/fontchsr/fontchsr.h"

namespace sondrx::pref {

struct PrefOwner {
  std::function<void()> about;        // raises or opens the splash window; none: About does nothing
  std::function<void()> childClosed;  // the dialog was closed (re-enable the owner's command)
  // Redraws every window after Apply; none: every kit window is drawn again.
  std::function<void()> redrawAll;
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
  widgets::ColorChooser& colorChooser() { return colorChooser_; }

  // The Curves page: the curve style editor, made on first use. Opening it
  // fills the rows from the curve styles in effect.
  widgets::CurveEditor& curvesPage();

  // "Application Font" is stored as "family,size" with ",bold" and ",italic" when set.
  static std::string fontName(const kit::Font& f);
  static std::optional<kit::Font> fontFromName(const std::string& name);

 private:
  void showModule(int module, bool selectFirst);
  void chooseColor(const std::string& item);
  void redrawAll();

  PrefOwner owner_;
  std::string resourceFile_;
  std::unique_ptr<kit::Dialog> dialog_;
  std::unique_ptr<kit::Dialog> general_;
  kit::ListView* modules_ = nullptr;
  kit::ListView* details_ = nullptr;
  std::vector<std::string> moduleNames_;
  std::vector<std::string> applicationPages_;
  std::vector<std::string> analysisPages_;
  widgets::ColorChooser colorChooser_;
  widgets::FontChooser fontChooser_;
  std::unique_ptr<widgets::CurveEditor> curves_;
  bool shownOnce_ = false;
  int shownModule_ = -1;
};

// The Curves page's handlers. Store: every row's colour, symbol, continuity,
// frequency (a bad one replaced by the curve's default) and line style go to
// the preferences, the file is written once, and every window is drawn again;
// when the file cannot be written the message is queued, the preferences in
// effect stay as they were and 0 is answered. Load: the rows from the stored
// preferences. Both answer 1 on success.
int prefStoreCurveStyles(widgets::CurveEditor& editor, const std::function<void()>& redrawAll = {});
int prefLoadCurveStyles(widgets::CurveEditor& editor);

// The one dialog of the post window: made hidden on first use, then shown.
PrefDialog& prefDialogShow(const PrefOwner& owner);
PrefDialog* prefDialog();
void prefDialogDestroy();

}  // namespace sondrx::pref
