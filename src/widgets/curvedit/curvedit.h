// CurveEditor: the dialog in which a user edits the eight curve styles, one
// row per curve slot: colour, line style, symbol (each a swatch button that
// opens its chooser), continuous line (a toggle) and symbol frequency (a
// number). The editor neither reads nor writes preferences: its owner fills
// the rows, and installs the handlers that Apply and Revert run (the
// preferences dialog's Curves page does).
//
// Ownership: the editor owns its dialog and the symbol and style choosers;
// the colour chooser is the owner's when given (shared with other pages), else
// the editor's own.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/geometry.h"
#include "kit/image.h"
#include "kit/window.h"

namespace sondrx::widgets {

class ColorChooser;
class SymbolChooser;
class StyleChooser;
class SwatchButton;

class CurveEditor {
 public:
  static constexpr int kRows = 8;
  using Handler = std::function<int(CurveEditor&)>;

  // Loads "CurveEditor" from the resource file ("curvedit.vr" beside the program when empty).
  explicit CurveEditor(const std::string& resourceFile = "", ColorChooser* colorChooser = nullptr);
  ~CurveEditor();
  CurveEditor(const CurveEditor&) = delete;
  CurveEditor& operator=(const CurveEditor&) = delete;

  // Row n's values. A row outside 0 to 7 sets nothing and reads as empty.
  void setColor(int n, const std::optional<kit::Color>& c);
  std::optional<kit::Color> color(int n) const;     // none: the slot has no colour of its own
  void setSymbol(int n, const kit::Image& symbol);  // a null image does nothing
  kit::Image symbol(int n) const;                   // null when none
  void setLineStyle(int n, int index);
  int lineStyle(int n) const;  // -1 outside
  void setContinuous(int n, bool on);
  int continuous(int n) const;  // 0 outside
  void setSymbolFrequency(int n, int value);
  // The row's frequency as typed: a text that is not a whole number of 0 or
  // more is replaced by the curve's preference (written back into the row)
  // and that is answered.
  int symbolFrequency(int n);

  // Apply and Revert run these with the editor (nothing when none); Close,
  // Escape and the frame's close box run the close handler, or close the
  // editor when there is none.
  void setApplyHandler(Handler h) { apply_ = std::move(h); }
  void setRevertHandler(Handler h) { revert_ = std::move(h); }
  void setCloseHandler(std::function<void(CurveEditor&)> h) { close_ = std::move(h); }
  int apply();
  int revert();

  void show();  // de-iconified, raised, or opened
  void showAt(const kit::Rect& r);
  bool isShown() const;
  void close();  // closes the editor and its choosers
  void setTitle(const std::string& t);

  kit::Dialog& dialog() { return *dialog_; }
  SwatchButton& colorButton(int n) { return *rows_.at(static_cast<std::size_t>(n)).color; }
  SwatchButton& lineStyleButton(int n) { return *rows_.at(static_cast<std::size_t>(n)).style; }
  SwatchButton& symbolButton(int n) { return *rows_.at(static_cast<std::size_t>(n)).symbol; }
  kit::CheckItem& contToggle(int n) { return *rows_.at(static_cast<std::size_t>(n)).cont; }
  kit::TextItem& freqItem(int n) { return *rows_.at(static_cast<std::size_t>(n)).freq; }
  ColorChooser& colorChooser() { return *colorChooser_; }
  SymbolChooser& symbolChooser() { return *symbolChooser_; }
  StyleChooser& styleChooser() { return *styleChooser_; }

 private:
  struct Row {
    SwatchButton* color = nullptr;
    SwatchButton* style = nullptr;
    SwatchButton* symbol = nullptr;
    kit::CheckItem* cont = nullptr;
    kit::TextItem* freq = nullptr;
  };
  bool valid(int n) const { return n >= 0 && n < kRows; }
  void closeChoosers();

  std::unique_ptr<kit::Dialog> dialog_;
  std::unique_ptr<ColorChooser> ownColorChooser_;
  ColorChooser* colorChooser_ = nullptr;
  std::unique_ptr<SymbolChooser> symbolChooser_;
  std::unique_ptr<StyleChooser> styleChooser_;
  std::array<Row, kRows> rows_{};
  Handler apply_, revert_;
  std::function<void(CurveEditor&)> close_;
};

// Parses a symbol frequency as typed: a whole decimal number of 0 or more
// (blanks around it allowed); nothing otherwise.
std::optional<int> curveEditorParseFrequency(const std::string& text);

}  // namespace sondrx::widgets
