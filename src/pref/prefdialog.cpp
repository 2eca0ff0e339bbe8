/*
 * Runs the preferences window: picking a module lists its pages, and opening a page leads to the
 * owner's About, the General page or the curve editor. The last two are built on first use, kept,
 * and refilled whenever they are opened from here. Edits stay in the page's widgets until Apply
 * puts them in the global store and saves the file. A failed save puts the store back from a copy
 * taken beforehand, and the redraw follows a successful save only. The free functions at the end
 * make, find and delete one shared instance.
 */
#include "pref/prefdialog.h"

#include <charconv>

#include "error/error.h"
#include "general/pref.h"
#include "kit/app.h"
#include "kit/command.h"
#include "kit/prefs.h"
#include "kit/resource.h"
#include "widgets/wintog/wintog.h"

namespace sondrx::pref {

namespace {
// These keys are shared by generalApply() and generalRevert(); renaming one orphans the values
// already saved under it.
constexpr const char* kForeground = "Application Foreground";
constexpr const char* kBackground = "Application Background";
constexpr const char* kFont = "Application Font";

// The list is returned by value, so it outlives the resource file, which is a local of the
// constructor.
std::vector<std::string> listOf(const kit::ResourceFile& res, const std::string& name) {
  const auto* l = res.strings(name);
  if (!l) throw kit::ResourceError("Resource list \"" + name + "\" is missing.");
  return *l;
}

// A colour item shows its colour as its background; its name stays readable on it.
void showColor(kit::Label& label, kit::Color c) {
  label.setBackground(c);
  // The weights add up to 1000, so the limit means a weighted brightness of 128. Pure red (255, 0,
  // 0) gives 76245 and white text; pure green gives 149685 and black text.
  int luma = 299 * c.r + 587 * c.g + 114 * c.b;
  label.setForeground(luma < 128000 ? kit::colors::white : kit::colors::black);
}

// Turns a missing item into an exception naming the dialog and the item, so callers can use the
// reference without a null check.
template <class T>
T& need(kit::Dialog& d, const std::string& name) {
  T* t = d.find<T>(name);
  if (!t) throw kit::ResourceError("Dialog \"" + d.name() + "\" has no item \"" + name + "\".");
  return *t;
}
}  // namespace

PrefDialog::PrefDialog(PrefOwner owner, const std::string& resourceFile)
    : owner_(std::move(owner)), resourceFile_(resourceFile) {
  kit::ResourceFile res = kit::ResourceFile::open(resourceFile_);
  dialog_ = kit::Dialog::load(res, "Preferences Dialog");
  modules_ = &need<kit::ListView>(*dialog_, "ModuleListView");
  details_ = &need<kit::ListView>(*dialog_, "DetailListView");
  moduleNames_ = listOf(res, "Module Names");
  applicationPages_ = listOf(res, "Detail Application Names");
  analysisPages_ = listOf(res, "Detail Analysis Names");
  // The handlers call void methods, so the comma expression supplies the 1 they answer. The page
  // numbers are fixed here and must agree with editApplicationPage() and editAnalysisPage().
  auto space = kit::CommandSpace::fromTable({
      {"prefClose", [this](const kit::Command&, kit::Context&) { return hide(), 1; }, nullptr},
      {"EditSelected", [this](const kit::Command&, kit::Context&) { return editSelected(), 1; }, nullptr},
      {"EditApplicationAbout", [this](const kit::Command&, kit::Context&) { return editApplicationPage(0), 1; },
       nullptr},
      {"EditApplicationGeneral", [this](const kit::Command&, kit::Context&) { return editApplicationPage(1), 1; },
       nullptr},
      {"EditAnalysisCurves", [this](const kit::Command&, kit::Context&) { return editAnalysisPage(0), 1; }, nullptr},
  });
  dialog_->setCommandSpace(space);
  // Closing from the window frame takes the same way as prefClose, so the owner hears of it
  // through childClosed in both cases.
  dialog_->setCloseHandler([this](kit::Window&) { hide(); });
  if (kit::App::started()) winPlaceFromPrefs(*dialog_, "Preferences", true);
  modules_->onSelect([this](kit::ListView& v, const kit::ListView::SelectEvent&) {
    auto rows = v.selectedRows();
    if (!rows.empty()) moduleSelected(rows.front());
  });
  details_->onSelect([this](kit::ListView&, const kit::ListView::SelectEvent& e) {
    // The test is for exactly 2, so a third quick click does not open the page again.
    if (e.clickCount == 2) editSelected();
  });
  fontChooser_.setTitle("Font Preference Chooser");
}

PrefDialog::~PrefDialog() = default;

int PrefDialog::show() {
  if (dialog_->iconified()) dialog_->deiconify();
  // The module list is filled once, so a later show() keeps the module the user had selected.
  if (!shownOnce_) {
    shownOnce_ = true;
    kit::CellList names;
    for (const auto& n : moduleNames_) names.appendRow({n});
    modules_->setCells(std::move(names));
    modules_->setSelectionMode(kit::ListView::Selection::Single);
    if (!moduleNames_.empty()) modules_->selectRows({0});
  }
  if (dialog_->isOpen()) {
    dialog_->raise();
  } else {
    dialog_->open();
  }
  auto rows = modules_->selectedRows();
  if (rows.empty()) return 1;
  // Just modules 0 and 1 have pages; with row 2 selected, the pages of module 0 are listed. The
  // detail selection returns to the first page on each show.
  showModule(rows.front() > 1 ? 0 : rows.front(), true);
  return 1;
}

void PrefDialog::hide() {
  // A second hide() stops here, so childClosed runs once per closing.
  if (!dialog_->isOpen()) return;
  dialog_->close();
  if (owner_.childClosed) owner_.childClosed();
}

void PrefDialog::showModule(int module, bool selectFirst) {
  const auto& pages = module == 0 ? applicationPages_ : analysisPages_;
  kit::CellList cells;
  for (const auto& p : pages) cells.appendRow({p});
  details_->setCells(std::move(cells));
  details_->setSelectionMode(kit::ListView::Selection::Single);
  shownModule_ = module;
  // The second module's single page is listed without being selected.
  int row = selectFirst ? 0 : module;
  // Without selectFirst the module number doubles as the row. Module 0 selects row 0; module 1
  // asks for row 1, which a one-page list does not have, so the selection is cleared. Adding a
  // second Analysis page would make that row exist and be selected.
  if (row < static_cast<int>(pages.size())) {
    details_->selectRows({row});
  } else {
    details_->clearSelection();
  }
}

void PrefDialog::moduleSelected(int row) {
  if (row == 0 || row == 1) showModule(row, false);
}

// Goes by shownModule_, the module whose pages fill the detail list, not by the module list's
// selection. Before the first show() it is -1 and nothing opens.
void PrefDialog::editSelected() {
  auto rows = details_->selectedRows();
  if (rows.empty()) return;
  if (shownModule_ == 0) {
    editApplicationPage(rows.front());
  } else if (shownModule_ == 1) {
    editAnalysisPage(rows.front());
  }
}

void PrefDialog::editApplicationPage(int n) {
  if (n == 0) {
    if (owner_.about) owner_.about();
    return;
  }
  if (n != 1) return;
  kit::Dialog& g = generalPage();
  // Reloading before the page comes up drops edits that were not applied, even when the page is
  // already open.
  generalRevert();
  if (g.isOpen()) {
    g.raise();
  } else {
    g.open();
  }
}

void PrefDialog::editAnalysisPage(int n) {
  if (n != 0) return;
  widgets::CurveEditor& editor = curvesPage();
  // The rows show the styles in effect when the page opens.
  prefMakeBuiltinSymbols();
  for (int i = 0; i < widgets::CurveEditor::kRows; ++i) {
    editor.setColor(i, prefCurveColor(i));
    editor.setSymbol(i, prefCurveSymbolImage(i));
    editor.setContinuous(i, prefCurveCont(i) != 0);
    editor.setSymbolFrequency(i, prefCurveFreq(i));
    editor.setLineStyle(i, prefCurveDash(i));
  }
  editor.show();
}

widgets::CurveEditor& PrefDialog::curvesPage() {
  if (curves_) return *curves_;
  // The editor borrows the chooser that the General page also uses. curves_ is declared after
  // colorChooser_, so the editor is destroyed before the chooser it points to.
  curves_ = std::make_unique<widgets::CurveEditor>("", &colorChooser_);
  curves_->dialog().setOwner(dialog_.get());
  curves_->setApplyHandler(
      [this](widgets::CurveEditor& e) { return prefStoreCurveStyles(e, [this] { redrawAll(); }); });
  curves_->setRevertHandler([](widgets::CurveEditor& e) { return prefLoadCurveStyles(e); });
  return *curves_;
}

void PrefDialog::redrawAll() {
  if (owner_.redrawAll) {
    owner_.redrawAll();
  } else {
    kit::redrawAllWindows();
  }
}

kit::Dialog& PrefDialog::generalPage() {
  if (general_) return *general_;
  general_ = kit::Dialog::load(resourceFile_, "Application General");
  general_->setOwner(dialog_.get());
  need<kit::Button>(*general_, "Apply").setHandler([this](kit::Button&) { generalApply(); });
  need<kit::Button>(*general_, "Revert").setHandler([this](kit::Button&) { generalRevert(); });
  need<kit::Button>(*general_, "Set Foreground").setHandler([this](kit::Button&) { chooseColor("Foreground"); });
  need<kit::Button>(*general_, "Set Background").setHandler([this](kit::Button&) { chooseColor("Background"); });
  need<kit::Button>(*general_, "Set Font").setHandler([this](kit::Button&) {
    // generalApply() reads the font back from this label, so the label is what the chooser is
    // attached to.
    fontChooser_.attach(&need<kit::Label>(*general_, "Font"));
    fontChooser_.show();
  });
  // The results are dropped on purpose: a label missing from the resource throws while the page
  // loads, not at a later click.
  need<kit::Label>(*general_, "Foreground");
  need<kit::Label>(*general_, "Background");
  need<kit::Label>(*general_, "Font");
  return *general_;
}

void PrefDialog::chooseColor(const std::string& item) {
  // The dialog's one colour chooser, beside the page, until the user applies or cancels.
  auto& label = need<kit::Label>(generalPage(), item);
  // The curve editor holds the same chooser, so the target and the callback are set anew for each
  // run. The chosen colour goes to the label alone; the store waits for generalApply().
  colorChooser_.attach(&label);
  colorChooser_.setApplyCallback([](kit::Item& it, const kit::Color& c) {
    if (auto* l = dynamic_cast<kit::Label*>(&it)) showColor(*l, c);
  });
  colorChooser_.run();
}

void PrefDialog::generalApply() {
  kit::Dialog& g = generalPage();
  // Both colours are read from label backgrounds, the foreground too: a label's own text colour is
  // just the black or white that showColor() picked for contrast.
  kit::Color fg = need<kit::Label>(g, "Foreground").determinedBackground();
  kit::Color bg = need<kit::Label>(g, "Background").determinedBackground();
  kit::Font font = need<kit::Label>(g, "Font").determinedFont();
  auto& prefs = kit::Prefs::global();
  // Copied before the first set, so a failed save undoes all three values together.
  const kit::Prefs before = prefs;
  prefs.set(kBackground, bg);
  prefs.set(kForeground, fg);
  prefs.set(kFont, fontName(font));
  try {
    prefs.save();  // the old file stays when this fails
  } catch (const kit::Exception& e) {
    // Not kept for a later save either: the store is as the file is.
    prefs = before;
    errPostMessage("Preferences could not be saved: " + e.message(), ErrSeverity::File);
    return;
  }
  // Reached only after a successful save, and done before the redraw so that windows are drawn
  // with the new font set.
  kit::Font::setApplication(font);
  redrawAll();
}

void PrefDialog::generalRevert() {
  kit::Dialog& g = generalPage();
  const auto& prefs = kit::Prefs::global();
  auto color = [&](const char* name, kit::Color dflt) {
    const kit::Value* v = prefs.find(name);
    // A stored value of another type counts as absent and gives the start-up colour.
    return v && v->isColor() ? prefs.getColor(name) : dflt;
  };
  showColor(need<kit::Label>(g, "Foreground"), color(kForeground, owner_.startForeground));
  showColor(need<kit::Label>(g, "Background"), color(kBackground, owner_.startBackground));
  std::optional<kit::Font> font;
  // Text that fontFromName() rejects leaves the font empty, and the start-up font is shown
  // instead.
  if (const kit::Value* v = prefs.find(kFont); v && v->isText()) font = fontFromName(prefs.getText(kFont));
  need<kit::Label>(g, "Font").setFont(font ? *font : owner_.startFont);
}

std::string PrefDialog::fontName(const kit::Font& f) {
  char buf[32];
  // to_chars ignores the locale; a decimal comma would be taken for a field separator on reading.
  // Bold Sans at 12.5 becomes "Sans,12.5,bold".
  auto r = std::to_chars(buf, buf + sizeof buf, f.size());
  std::string s = f.family() + "," + std::string(buf, r.ptr);
  if (f.bold()) s += ",bold";
  if (f.italic()) s += ",italic";
  return s;
}

std::optional<kit::Font> PrefDialog::fontFromName(const std::string& name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = name.find(',', start);
    // For the last field comma is npos, and substr cuts the oversized count at the end of the
    // text. Empty fields are kept, so "Sans,12," has a third, empty part and is refused below.
    parts.push_back(name.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (parts.size() < 2 || parts[0].empty()) return std::nullopt;
  double size = 0;
  const std::string& sz = parts[1];
  auto r = std::from_chars(sz.data(), sz.data() + sz.size(), size);
  // The whole field must be a number, so "12pt" fails. The range test is negated as a whole so
  // that a NaN, for which both comparisons are false, is refused too.
  if (r.ec != std::errc() || r.ptr != sz.data() + sz.size() || !(size > 0 && size < 1000)) return std::nullopt;
  bool bold = false, italic = false;
  for (std::size_t i = 2; i < parts.size(); ++i) {
    if (parts[i] == "bold") {
      bold = true;
    } else if (parts[i] == "italic") {
      italic = true;
    } else {
      return std::nullopt;
    }
  }
  return kit::Font(parts[0], size, bold, italic);
}

int prefStoreCurveStyles(widgets::CurveEditor& editor, const std::function<void()>& redrawAll) {
  // What is put back when the file cannot be written: the whole store, as it was.
  const kit::Prefs before = kit::Prefs::global();
  std::string reason;
  bool saved = false;
  {
    // The setters run under one deferral, so the file is written once, by commit(). The block ends
    // the deferral before the outcome is handled and the store possibly put back.
    PrefSaveDeferral once;
    for (int n = 0; n < widgets::CurveEditor::kRows; ++n) {
      prefSetCurveColor(n, editor.color(n));
      prefSetCurveSymbol(n, editor.symbol(n));
      prefSetCurveCont(n, editor.continuous(n));
      prefSetCurveFreq(n, editor.symbolFrequency(n));
      // A negative line style is stored as 0.
      prefSetCurveDash(n, std::max(0, editor.lineStyle(n)));
    }
    saved = once.commit(&reason);
  }
  if (!saved) {
    // Nothing half-applied: the panes keep drawing with what the file holds.
    kit::Prefs::global() = before;
    errPostMessage("Preferences could not be saved: " + reason, ErrSeverity::File);
    return 0;
  }
  if (redrawAll) {
    redrawAll();
  } else {
    kit::redrawAllWindows();
  }
  return 1;
}

int prefLoadCurveStyles(widgets::CurveEditor& editor) {
  // Comes before the loop, which asks for the built-in symbol images by index. The loop uses the
  // Lookup getters for the stored styles, where editAnalysisPage() takes those in effect.
  prefMakeBuiltinSymbols();
  for (int n = 0; n < widgets::CurveEditor::kRows; ++n) {
    editor.setColor(n, prefCurveColorLookup(n));
    editor.setSymbol(n, prefBuiltinSymbolImage(prefCurveSymbolIndex(n)));
    editor.setContinuous(n, prefCurveContLookup(n) != 0);
    editor.setSymbolFrequency(n, prefCurveFreqLookup(n));
    editor.setLineStyle(n, prefCurveDashLookup(n));
  }
  return 1;
}

namespace {
std::unique_ptr<PrefDialog>& theDialog() {
  static std::unique_ptr<PrefDialog> d;
  return d;
}
}  // namespace

// The owner is used only when the dialog is made; while one exists, a different owner passed here
// is ignored.
PrefDialog& prefDialogShow(const PrefOwner& owner) {
  auto& d = theDialog();
  if (!d) d = std::make_unique<PrefDialog>(owner);
  d->show();
  return *d;
}

// Null before the first prefDialogShow() and again after prefDialogDestroy().
PrefDialog* prefDialog() { return theDialog().get(); }

// Does nothing when there is no dialog. References from prefDialogShow() are invalid afterwards,
// and the next call there makes a new dialog with its own owner.
void prefDialogDestroy() { theDialog().reset(); }

}  // namespace sondrx::pref
