/*
 * Draws a pane's title, edits it in place and lets the pane be dragged by it. Typing changes a
 * separate copy of the text; committing hands that copy to the commit hook when there is one, else
 * to setText, which broadcasts the change. The caret is a byte offset that each editing step keeps
 * on a UTF-8 character boundary. For a drag, the title supplies the image text and a payload
 * naming the pane.
 */
#include "panel/title.h"

#include <algorithm>

#include "kit/event.h"
#include "panel/pane.h"
#include "panel/panelist.h"

namespace {
int gLiveTitles = 0;

// True for the second and later bytes of a UTF-8 character: in C3 A9 it holds for A9 but not for
// C3.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

pnlTitle::pnlTitle(pnlPane* pane) : pnlTextDragSource(drag::kDragPane, nullptr), pane_(pane) { ++gLiveTitles; }

pnlTitle::~pnlTitle() {
  detach();
  subscriberDestroy();
  --gLiveTitles;
}

int pnlTitle::liveCount() { return gLiveTitles; }

void pnlTitle::setText(const std::string& t) {
  // An unchanged text is not broadcast, so subscribers hear of real changes only.
  if (t == text_) return;
  text_ = t;
  broadcast(pnlTitleChanged);
}

void pnlTitle::setShown(bool on) {
  shown_ = on;
  if (!on) {
    // Hiding the title throws away an open edit without committing it.
    if (editing_) cancelEdit();
    detach();
  }
}

kit::Font pnlTitle::fontFor(const kit::Font& paneFont) const {
  return printing_ && printFont_ ? *printFont_ : paneFont;
}

// Cuts after 19 characters, not bytes, so no character is split: nineteen two-byte letters give 38
// bytes.
std::string pnlTitle::dragImageText() const {
  size_t i = 0;
  for (int chars = 0; i < text_.size() && chars < 19; ++chars) {
    ++i;
    while (i < text_.size() && continuation(text_[i])) ++i;
  }
  return text_.substr(0, i);
}

void pnlTitle::draw(kit::Port& port, kit::Color fg, kit::Color bg, const kit::Font& paneFont) const {
  if (!shown_ || rect_.empty()) return;
  const kit::Font font = fontFor(paneFont);
  port.save();
  port.setColor(bg);
  port.fillRect(rect_);
  port.setColor(fg);
  port.setFont(font);
  port.clipRect(rect_);
  if (editing_ && !printing_) {
    // The edited text from the left, so the caret stays where the typing is.
    double tw = font.textWidth(edit_.substr(0, static_cast<size_t>(caret_)));
    double x = rect_.x + 6, room = rect_.width - 12;
    // Text wider than the room slides left until the caret sits at the right end: 150 wide in a
    // room of 100 shifts by 50, and the clip hides what sticks out.
    if (tw > room) x -= tw - room;
    double descent = font.lineHeight() - font.ascent();
    // The y axis points up. With height 20, line height 14 and ascent 11 the line starts 3 above
    // the bottom and the baseline lies at 6.
    double base = rect_.y + (rect_.height - font.lineHeight()) / 2.0 + descent;
    port.drawText(x, base, edit_);
    port.setLineWidth(1);
    port.newPath();
    port.moveTo(x + tw + 0.5, base - descent);
    port.lineTo(x + tw + 0.5, base - descent + font.lineHeight());
    port.stroke();
    port.setLineWidth(0);
    port.strokeRect(kit::Rect{rect_.x + 2, rect_.y + 1, std::max(rect_.width - 4, 0), std::max(rect_.height - 2, 0)});
  } else {
    port.drawTextInRect(rect_, text_, kit::Align::Center);
  }
  if (selected_ && !printing_ && !editing_) {
    // A bar under the text marks the selected pane even where its frame is hidden.
    double w = std::min<double>(rect_.width - 8, font.textWidth(text_) + 8);
    double x = rect_.x + (rect_.width - w) / 2;
    port.setLineWidth(2);
    port.newPath();
    port.moveTo(x, rect_.y + 2);
    port.lineTo(x + w, rect_.y + 2);
    port.stroke();
  }
  port.restore();
}

// ---- editing ----

void pnlTitle::beginEdit() {
  editing_ = true;
  edit_ = text_;
  caret_ = static_cast<int>(edit_.size());
}

void pnlTitle::cancelEdit() {
  editing_ = false;
  edit_.clear();
  caret_ = 0;
}

void pnlTitle::commitEdit() {
  if (!editing_) return;
  // The edit is closed before the hook runs, so the hook may begin a new one without having it
  // wiped here.
  std::string t = std::move(edit_);
  cancelEdit();
  if (commit_)
    commit_(*this, t);
  else
    setText(t);
}

bool pnlTitle::editKey(const kit::Event& e) {
  if (!editing_ || !e.isKey()) return false;
  // Key releases are claimed too; while editing, each key event answers true, even when it changes
  // nothing.
  if (e.kind != kit::event::KeyDown) return true;
  const size_t c = static_cast<size_t>(caret_);
  switch (e.keyCode) {
    case kit::key::Return:
    case kit::key::Enter:
      commitEdit();
      return true;
    case kit::key::Escape:
      cancelEdit();
      return true;
    case kit::key::Backspace:
      if (c > 0) {
        // Steps back over a whole character: in 61 C3 A9 with the caret at 3, from ends at 1 and
        // two bytes go.
        size_t from = c - 1;
        while (from > 0 && continuation(edit_[from])) --from;
        edit_.erase(from, c - from);
        caret_ = static_cast<int>(from);
      }
      return true;
    case kit::key::Delete:
      if (c < edit_.size()) {
        size_t to = c + 1;
        while (to < edit_.size() && continuation(edit_[to])) ++to;
        edit_.erase(c, to - c);
      }
      return true;
    case kit::key::Left:
      if (c > 0) {
        size_t to = c - 1;
        while (to > 0 && continuation(edit_[to])) --to;
        caret_ = static_cast<int>(to);
      }
      return true;
    case kit::key::Right:
      if (c < edit_.size()) {
        size_t to = c + 1;
        while (to < edit_.size() && continuation(edit_[to])) ++to;
        caret_ = static_cast<int>(to);
      }
      return true;
    case kit::key::Home:
      caret_ = 0;
      return true;
    case kit::key::End:
      caret_ = static_cast<int>(edit_.size());
      return true;
    default:
      break;
  }
  // Printable text goes in as typed; control characters (and the tab) are not part of a title.
  std::string t;
  // The cast matters where char is signed: bytes from 0x80 up would be negative and UTF-8 letters
  // would be lost.
  for (char ch : e.text)
    if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F) t += ch;
  if (!t.empty()) {
    edit_.insert(c, t);
    caret_ += static_cast<int>(t.size());
  }
  return true;
}

// ---- dragging the pane ----

kit::Rect pnlTitle::bounds() const {
  if (!pane_ || !shown_ || rect_.empty()) return kit::Rect{};
  kit::Rect r = rect_;
  // The title's rectangle is relative to the pane, so the pane's origin is added before the list
  // converts to screen coordinates.
  r.x += pane_->rect().x;
  r.y += pane_->rect().y;
  pnlPaneList* l = pane_->paneList();
  return l ? l->toScreen(r) : r;
}

bool pnlTitle::beginDrag() {
  if (editing_) return false;
  setDragText(dragImageText());
  return true;
}

void pnlTitle::afterDrop() { payload_.reset(); }

// The title owns the payload; the pointer is good until the next call here or afterDrop.
const drag::DragPayload* pnlTitle::payload() {
  payload_ = std::make_unique<drag::DragPayload>();
  payload_->push_back(drag::DragRow{drag::DragCell(pane_)});
  return payload_.get();
}
