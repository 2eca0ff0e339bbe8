#include "widgets/mbutton/mconfirm.h"

#include "kit/event.h"

namespace sondrx::widgets {

namespace {
kit::Item* focusedIn(const std::vector<kit::Item*>& items) {
  for (kit::Item* it : items) {
    if (it->hasFocus()) return it;
    if (auto* c = dynamic_cast<kit::Container*>(it))
      if (kit::Item* inner = focusedIn(c->children())) return inner;
  }
  return nullptr;
}
}  // namespace

kit::Item* focusedItem(const kit::Dialog& dialog) { return focusedIn(dialog.items()); }

void mconfirmCRPassInstall(kit::Dialog& dialog) {
  kit::Dialog* d = &dialog;
  dialog.setEventFilter([d](const kit::Event& e) {
    if (!e.isKey() || (e.keyCode != kit::key::Return && e.keyCode != kit::key::Enter)) return false;
    auto* text = dynamic_cast<kit::TextItem*>(focusedItem(*d));
    if (!text || text->readOnly()) return false;  // the dialog's own Return: its default button
    // The field takes the key: its enter handler when it has one, otherwise Return does
    // nothing in a one-line field (and a multi-line one gets its new line).
    if (text->enter()) return true;
    if (text->multiLine()) return false;
    return true;
  });
}

}  // namespace sondrx::widgets
