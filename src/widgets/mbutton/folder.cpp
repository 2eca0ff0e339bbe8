/*
 * Builds index cards inside a container and shows one page at a time. folderSetup() first gives
 * the container its frame and handlers; the Folder constructor later adds pages and tabs and
 * stores itself as the container's data, where the handlers look it up. A tab press runs
 * selectCard(), which swaps the pages and redraws the frame so that its gap moves to the new tab.
 * Heights are measured from the bottom, so the tabs sit at the largest y.
 */
#include "widgets/mbutton/folder.h"

#include <algorithm>

#include "kit/exception.h"
#include "kit/port.h"

namespace sondrx::widgets {

namespace {
const char* const kFrame = "folderFrame";
const kit::Color kLight{0xb0, 0xb0, 0xb0};
const kit::Color kDark{0x50, 0x50, 0x50};

// The folder's border with its top edge at the tabs' height, open under the selected tab
// so that the tab joins its page.
void drawFrame(kit::Container& box, kit::DrawingItem& frame, kit::Port& port) {
  kit::Rect r = frame.rect();
  port.setColor(frame.determinedBackground());
  port.fillRect(kit::Rect{0, 0, r.width, r.height});
  auto* folder = static_cast<Folder*>(box.data());
  // With height 200 and tabs 24 high, the line is at y 175, just above the pages, which layout()
  // places at 1 to 174.
  int top = r.height - 1 - (folder ? folder->tabHeight() : 0);
  double w = r.width - 1;
  int gapFrom = -1, gapTo = -1;
  if (folder && folder->selected() >= 0) {
    // The tab's rectangle can be used directly because layout() makes the frame cover the
    // container from 0, 0. A tab at x 60 with width 50 opens the line from 60 to 109.
    kit::Rect t = folder->card(folder->selected()).tab.item->rect();
    gapFrom = t.x;
    gapTo = t.x + t.width - 1;
  }
  port.setColor(kLight);
  port.newPath();
  port.moveTo(0, 0);
  port.lineTo(0, top);
  if (gapFrom >= 0) {
    port.lineTo(gapFrom, top);
    port.moveTo(gapTo, top);
  }
  port.lineTo(w, top);
  port.stroke();
  port.setColor(kDark);
  port.newPath();
  port.moveTo(w, top);
  port.lineTo(w, 0);
  port.lineTo(0, 0);
  port.stroke();
}
}  // namespace

void folderSetup(kit::Container& box) {
  auto frame = kit::DrawingItem::create(kFrame, kit::Size{20, 20});
  // The Folder is looked up at drawing time because none exists yet during set-up; until then the
  // frame is drawn closed.
  frame->setDrawHandler([&box](kit::DrawingItem& d, kit::Port& p) { drawFrame(box, d, p); });
  box.add(std::move(frame));
  box.onResize([](kit::Container& c) {
    // The container's data must be a Folder or null, as the cast is unchecked.
    if (auto* f = static_cast<Folder*>(c.data())) {
      f->layout();
    } else if (auto* frame = dynamic_cast<kit::DrawingItem*>(c.findChild(kFrame))) {
      kit::Rect r = c.rect();
      frame->setRect(kit::Rect{0, 0, r.width, r.height});
    }
  });
}

Folder::Folder(kit::Container& item, const kit::ResourceFile& res) : item_(item) {
  const std::vector<std::string>& names = res.requireStrings("Card Names");
  const std::vector<std::string>& tags = res.requireStrings("Card Tags");
  if (names.size() != tags.size())
    throw kit::ResourceError(res.path() + ": \"Card Names\" and \"Card Tags\" differ in length");
  for (size_t j = 0; j < tags.size(); ++j) {
    // Cards are held by pointer so that their addresses stay fixed; the tabs keep pointers into
    // them.
    auto card = std::make_unique<indexCardPage>();
    card->folder = this;
    card->tab.card = card.get();
    card->tab.index = static_cast<int>(j);
    cards_.push_back(std::move(card));
  }
  // Pages, then tabs, each in reverse order, so that the first card is the last added.
  for (size_t j = tags.size(); j-- > 0;)
    cards_[j]->page = item_.addFromSpec(res.requireDialog(tags[j]), "card" + std::to_string(j));
  for (size_t j = names.size(); j-- > 0;) {
    auto tab = std::make_unique<TabButton>("tab" + std::to_string(j), names[j]);
    tab->setData(&cards_[j]->tab);
    int n = static_cast<int>(j);
    // The handler and the container's data hold this Folder's address, so it must outlive their
    // use.
    tab->setHandler([this, n](DrawnButton&) { selectCard(n); });
    cards_[j]->tab.item = static_cast<TabButton*>(item_.add(std::move(tab)));
  }
  item_.setData(this);
  layout();
  // selected_ is still -1, so this call does its full work and hides the other pages. With no
  // cards it returns at once and selected_ stays -1.
  selectCard(0);
}

int Folder::tabHeight() const {
  int h = 0;
  for (const auto& c : cards_) h = std::max(h, c->tab.item->naturalSize().height);
  return h;
}

void Folder::layout() {
  kit::Rect r = item_.rect();
  int th = tabHeight();
  // Tabs side by side along the top edge, each against its left neighbour.
  int x = 0;
  // Tabs of natural widths 40 and 60 start at x 0 and 40; they share the height of the tallest.
  for (const auto& c : cards_) {
    kit::Size n = c->tab.item->naturalSize();
    c->tab.item->setRect(kit::Rect{x, r.height - th, n.width, th});
    x += n.width;
  }
  // Every page below them, filling the folder inside its frame.
  for (const auto& c : cards_)
    c->page->setRect(kit::Rect{1, 1, std::max(1, r.width - 2), std::max(1, r.height - th - 2)});
  if (auto* frame = dynamic_cast<kit::DrawingItem*>(item_.findChild(kFrame))) {
    frame->setRect(kit::Rect{0, 0, r.width, r.height});
    frame->redraw();
  }
}

void Folder::selectCard(int n) {
  if (n == selected_ || n < 0 || n >= cardCount()) return;
  item_.invalidate();
  // Set before the redraw below, since drawFrame() reads it to place the gap.
  selected_ = n;
  for (int j = 0; j < cardCount(); ++j) {
    indexCardPage& c = *cards_[static_cast<size_t>(j)];
    if (j == n) {
      c.page->show();
      c.page->setEnabled(true);
    } else {
      c.page->hide();
      // A hidden page is also disabled, so only the selected one is left enabled.
      c.page->setEnabled(false);
    }
    c.tab.item->setSelected(j == n);
  }
  if (auto* frame = dynamic_cast<kit::DrawingItem*>(item_.findChild(kFrame))) frame->redraw();
}

}  // namespace sondrx::widgets
