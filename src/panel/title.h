// The title of a pane: its text above the plot, marked while the pane is selected. A change
// of the text is broadcast (pnlTitleChanged) so the pane renames its row and the dialogs that
// show it re-title themselves.
//
// A double click on the title edits it in place: typed text goes in at the caret, Return
// commits (through the journal, as pnlSetTitle), Escape keeps the old text. The title is
// also a drag source of the pane's kind: dragging it drags the whole pane.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "brdcast/subscriber.h"
#include "drag/dnd.h"
#include "drag/dragimages.h"
#include "kit/font.h"
#include "kit/geometry.h"
#include "kit/port.h"
#include "panel/handle.h"

namespace kit {
struct Event;
}
class pnlPane;

constexpr int pnlTitleChanged = 0x100000;

class pnlTitle : public Subscriber, public pnlTextDragSource {
 public:
  explicit pnlTitle(pnlPane* pane = nullptr);
  ~pnlTitle() override;

  pnlPane* pane() const { return pane_; }
  const std::string& text() const { return text_; }
  void setText(const std::string& t);
  bool selected() const { return selected_; }
  void setSelected(bool on) { selected_ = on; }
  bool shown() const { return shown_; }
  void setShown(bool on);
  bool printing() const { return printing_; }
  void setPrinting(bool on) { printing_ = on; }
  // The font a print gives the title (the pane's print font is too small for it); none:
  // the pane's font.
  void setPrintFont(std::optional<kit::Font> f) { printFont_ = std::move(f); }
  const std::optional<kit::Font>& printFont() const { return printFont_; }
  // The font the title draws in with the pane's font.
  kit::Font fontFor(const kit::Font& paneFont) const;

  // The text a drag of the title shows: its first 19 characters (never half a character).
  std::string dragImageText() const;
  // A line of text plus a margin.
  static int naturalHeight(int lineHeight) { return lineHeight + 4; }
  const kit::Rect& rect() const { return rect_; }
  void setRect(const kit::Rect& r) { rect_ = r; }
  // The text centred in its rectangle; underlined while selected (not when printing). While
  // edited, the edited text with its caret.
  void draw(kit::Port& port, kit::Color fg, kit::Color bg, const kit::Font& font) const;

  // ---- editing in place ----
  bool editing() const { return editing_; }
  const std::string& editText() const { return edit_; }
  // Caret position in bytes of the edited text (always on a character boundary).
  int caret() const { return caret_; }
  void beginEdit();
  // Return: the edited text goes to the commit handler (or becomes the text without one).
  void commitEdit();
  void cancelEdit();
  // A key while editing; true when taken.
  bool editKey(const kit::Event& e);
  void setCommitHandler(std::function<void(pnlTitle&, const std::string&)> f) { commit_ = std::move(f); }

  // ---- dragging the pane ----
  // The window the title's pane is drawn in and the mapping of pane rectangles onto the
  // screen; the pane list's view gives them.
  kit::Rect bounds() const override;
  bool beginDrag() override;
  void afterDrop() override;
  // One row whose cell is the pane.
  const drag::DragPayload* payload() override;
  // Registers with the drag manager while shown (none: nothing to do).
  void attach() { attachToPane(pane_); }
  void detach() { removeFromManager(); }

  static int liveCount();

 private:
  pnlPane* pane_;
  std::string text_;
  bool selected_ = false;
  bool shown_ = true;
  bool printing_ = false;
  std::optional<kit::Font> printFont_;
  kit::Rect rect_;
  bool editing_ = false;
  std::string edit_;
  int caret_ = 0;
  std::function<void(pnlTitle&, const std::string&)> commit_;
  std::unique_ptr<drag::DragPayload> payload_;
};

inline int pnlTitleLength(const pnlTitle& t) { return static_cast<int>(t.text().size()); }
