// The title of a pane: its text above the plot, marked while the pane is selected. A change
// of the text is broadcast (pnlTitleChanged) so the pane renames its row and the dialogs that
// show it re-title themselves.
#pragma once

#include <optional>
#include <string>

#include "brdcast/subscriber.h"
#include "kit/font.h"
#include "kit/geometry.h"
#include "kit/port.h"

constexpr int pnlTitleChanged = 0x100000;

class pnlTitle : public Subscriber {
 public:
  pnlTitle() = default;
  ~pnlTitle() override;

  const std::string& text() const { return text_; }
  void setText(const std::string& t);
  bool selected() const { return selected_; }
  void setSelected(bool on) { selected_ = on; }
  bool shown() const { return shown_; }
  void setShown(bool on) { shown_ = on; }
  void setPrinting(bool on) { printing_ = on; }

  // The text a drag of the title shows: its first 19 characters (never half a character).
  std::string dragImageText() const;
  // A line of text plus a margin.
  static int naturalHeight(int lineHeight) { return lineHeight + 4; }
  const kit::Rect& rect() const { return rect_; }
  void setRect(const kit::Rect& r) { rect_ = r; }
  // The text centred in its rectangle; underlined while selected (not when printing).
  void draw(kit::Port& port, kit::Color fg, kit::Color bg, const kit::Font& font) const;

 private:
  std::string text_;
  bool selected_ = false;
  bool shown_ = true;
  bool printing_ = false;
  kit::Rect rect_;
};

inline int pnlTitleLength(const pnlTitle& t) { return static_cast<int>(t.text().size()); }
