#include "panel/title.h"

#include <algorithm>

pnlTitle::~pnlTitle() { subscriberDestroy(); }

void pnlTitle::setText(const std::string& t) {
  if (t == text_) return;
  text_ = t;
  broadcast(pnlTitleChanged);
}

std::string pnlTitle::dragImageText() const {
  size_t i = 0;
  for (int chars = 0; i < text_.size() && chars < 19; ++chars) {
    ++i;
    while (i < text_.size() && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) ++i;
  }
  return text_.substr(0, i);
}

void pnlTitle::draw(kit::Port& port, kit::Color fg, kit::Color bg, const kit::Font& font) const {
  if (!shown_ || rect_.empty()) return;
  port.save();
  port.setColor(bg);
  port.fillRect(rect_);
  port.setColor(fg);
  port.setFont(font);
  port.clipRect(rect_);
  port.drawTextInRect(rect_, text_, kit::Align::Center);
  if (selected_ && !printing_) {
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
