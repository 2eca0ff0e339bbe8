/*
 * Connects the rows of the curve style dialog to their choosers and to the owner's handlers. The
 * constructor loads the dialog, finds each row's controls and gives every swatch button a handler
 * that opens the matching chooser. Choosers write straight into the buttons, so the controls
 * themselves hold the values and the getters read them from there. Apply, Revert and Close only
 * call what the owner installed, apart from Close, which falls back to closing the editor.
 */
#include "widgets/curvedit/curvedit.h"

#include <algorithm>
#include <charconv>

#include "general/pref.h"
#include "kit/exception.h"
#include "kit/resource.h"
#include "widgets/colrchsr/colrchsr.h"
#include "widgets/colrchsr/swatch.h"
#include "widgets/stychsr/stychsr.h"
#include "widgets/symchsr/symchsr.h"

namespace sondrx::widgets {

namespace {
constexpr const char* kResource = "curvedit.vr";

template <class T>
T& need(kit::Dialog& d, const std::string& name) {
  T* t = d.find<T>(name);
  if (!t) throw kit::ResourceError("Dialog \"" + d.name() + "\" has no item \"" + name + "\" of its kind.");
  return *t;
}
}  // namespace

std::optional<int> curveEditorParseFrequency(const std::string& text) {
  std::size_t a = text.find_first_not_of(" \t");
  if (a == std::string::npos) return std::nullopt;
  std::size_t b = text.find_last_not_of(" \t") + 1;
  int v = 0;
  // For " 12 " the range runs from index 1 to 3 and gives 12. "12.5" stops at the full stop and is
  // refused, as are "+5", since from_chars takes no plus, and a number too large for int.
  auto r = std::from_chars(text.data() + a, text.data() + b, v);
  if (r.ec != std::errc() || r.ptr != text.data() + b || v < 0) return std::nullopt;
  return v;
}

CurveEditor::CurveEditor(const std::string& resourceFile, ColorChooser* colorChooser) {
  // The resource names the swatch kinds, so they have to be registered before the dialog is
  // loaded.
  SwatchButton::registerKinds();
  std::string file = resourceFile.empty() ? kResource : resourceFile;
  {
    kit::ResourceFile res = kit::ResourceFile::open(file);
    dialog_ = kit::Dialog::load(res, "CurveEditor");
  }
  dialog_->setData(this);
  // A chooser passed in is only borrowed and has to outlive the editor, whose destructor still
  // uses it. colorChooser_ is set in either case, so later code need not ask who owns it.
  if (colorChooser) {
    colorChooser_ = colorChooser;
  } else {
    ownColorChooser_ = std::make_unique<ColorChooser>();
    colorChooser_ = ownColorChooser_.get();
  }
  symbolChooser_ = std::make_unique<SymbolChooser>(file);
  styleChooser_ = std::make_unique<StyleChooser>(file);

  // Items are found by name and row number, "Color-0" to "Color-7" for the colours; one that is
  // missing makes need throw, so no row is left half bound.
  for (int n = 0; n < kRows; ++n) {
    std::string k = std::to_string(n);
    Row& r = rows_[static_cast<std::size_t>(n)];
    r.color = &need<SwatchButton>(*dialog_, "Color-" + k);
    r.style = &need<SwatchButton>(*dialog_, "LineStyle-" + k);
    r.symbol = &need<SwatchButton>(*dialog_, "Symbol-" + k);
    r.cont = &need<kit::CheckItem>(*dialog_, "Cont-" + k);
    r.freq = &need<kit::TextItem>(*dialog_, "Freq-" + k);
    for (SwatchButton* b : {r.color, r.style, r.symbol}) b->setRow(n);
    r.color->setHandler([this](SwatchButton& b) {
      // Attaching comes first because run places the window beside the attached button's dialog.
      colorChooser_->attach(&b);
      colorChooser_->run();
    });
    r.symbol->setHandler([this](SwatchButton& b) {
      symbolChooser_->attach(&b);
      // The button's present picture is selected before the chooser is shown, so it opens on the
      // current choice; the style handler below does the same with its index.
      symbolChooser_->selectImage(b.picture());
      symbolChooser_->show();
    });
    r.style->setHandler([this](SwatchButton& b) {
      styleChooser_->attach(&b);
      styleChooser_->selectIndex(b.lineStyle());
      styleChooser_->show();
    });
  }
  need<kit::Button>(*dialog_, "Apply").setHandler([this](kit::Button&) { apply(); });
  need<kit::Button>(*dialog_, "Revert").setHandler([this](kit::Button&) { revert(); });
  // Shared by the Close button and the dialog's own close event. An installed handler replaces the
  // default entirely, so it has to call close() itself if the editor should go away.
  auto closing = [this] {
    if (close_) {
      auto h = close_;
      h(*this);
    } else {
      close();
    }
  };
  need<kit::Button>(*dialog_, "Close").setHandler([closing](kit::Button&) { closing(); });
  dialog_->setCloseHandler([closing](kit::Window&) { closing(); });
}

CurveEditor::~CurveEditor() {
  // A shared colour chooser must not keep a button of this dialog.
  if (colorChooser_ && colorChooser_->attached() && colorChooser_->attached()->dialog() == dialog_.get()) {
    colorChooser_->hide();
    colorChooser_->attach(nullptr);
  }
}

void CurveEditor::setColor(int n, const std::optional<kit::Color>& c) {
  // An empty optional takes away the slot's own colour, and the button then shows its plain face.
  if (valid(n)) rows_[static_cast<std::size_t>(n)].color->setBackground(c);
}

std::optional<kit::Color> CurveEditor::color(int n) const {
  if (!valid(n)) return std::nullopt;
  return rows_[static_cast<std::size_t>(n)].color->background();
}

void CurveEditor::setSymbol(int n, const kit::Image& symbol) {
  // A null image is ignored, so a symbol once set can be replaced here but not cleared.
  if (valid(n) && !symbol.isNull()) rows_[static_cast<std::size_t>(n)].symbol->setPicture(symbol);
}

kit::Image CurveEditor::symbol(int n) const {
  if (!valid(n)) return kit::Image();
  return rows_[static_cast<std::size_t>(n)].symbol->picture();
}

void CurveEditor::setLineStyle(int n, int index) {
  if (valid(n)) rows_[static_cast<std::size_t>(n)].style->setLineStyle(index);
}

int CurveEditor::lineStyle(int n) const {
  // The answer -1 stands both for a row outside the range and for a button that has had no style
  // set.
  return valid(n) ? rows_[static_cast<std::size_t>(n)].style->lineStyle() : -1;
}

void CurveEditor::setContinuous(int n, bool on) {
  if (valid(n)) rows_[static_cast<std::size_t>(n)].cont->setChecked(on);
}

int CurveEditor::continuous(int n) const {
  return valid(n) && rows_[static_cast<std::size_t>(n)].cont->checked() ? 1 : 0;
}

void CurveEditor::setSymbolFrequency(int n, int value) {
  if (valid(n)) rows_[static_cast<std::size_t>(n)].freq->setText(std::to_string(value));
}

int CurveEditor::symbolFrequency(int n) {
  if (!valid(n)) return 0;
  kit::TextItem& item = *rows_[static_cast<std::size_t>(n)].freq;
  // A text such as "abc" with a preference of 5 answers 5 and leaves "5" in the row, so what the
  // user sees matches what the caller got. This write is why the method is not const.
  if (auto v = curveEditorParseFrequency(item.text())) return *v;
  // A damaged preference file may hold a negative one: no symbols then, as drawing reads it.
  int fallback = std::max(0, prefCurveFreq(n));
  item.setText(std::to_string(fallback));
  return fallback;
}

int CurveEditor::apply() {
  if (!apply_) return 0;
  // The copy lets the handler install another one while it runs; revert does the same. Without a
  // handler the answer is 0.
  auto h = apply_;
  return h(*this);
}

int CurveEditor::revert() {
  if (!revert_) return 0;
  auto h = revert_;
  return h(*this);
}

void CurveEditor::show() {
  if (dialog_->iconified()) dialog_->deiconify();
  if (dialog_->isOpen()) {
    dialog_->raise();
  } else {
    dialog_->open();
  }
}

void CurveEditor::showAt(const kit::Rect& r) {
  // The rectangle is set before show, so a closed editor opens in its new place.
  dialog_->setRect(r);
  show();
}

bool CurveEditor::isShown() const { return dialog_->isOpen(); }

void CurveEditor::closeChoosers() {
  // The colour chooser may be shared, so it is hidden only while it serves a button of this
  // dialog. The other two belong to the editor and are hidden regardless.
  if (colorChooser_->attached() && colorChooser_->attached()->dialog() == dialog_.get()) colorChooser_->hide();
  symbolChooser_->hide();
  styleChooser_->hide();
}

void CurveEditor::close() {
  closeChoosers();
  dialog_->close();
}

void CurveEditor::setTitle(const std::string& t) { dialog_->setTitle(t); }

}  // namespace sondrx::widgets
