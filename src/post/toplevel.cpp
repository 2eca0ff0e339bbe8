/*
 * Runs the launcher, the small window from which the post window is opened by a command or by
 * dragging its icon onto the screen. The launcher owns the post window, creates it on first use
 * and closes itself when that window is shown; when the post window is hidden it calls back
 * through postClosed and the launcher returns. Both ways of opening share openPost, so the window
 * is made once and then reused.
 */
#include "post/toplevel.h"

#include <algorithm>
#include <optional>

#include "drag/dnd.h"
#include "drag/dndkit.h"
#include "drag/dragimages.h"
#include "kit/app.h"
#include "kit/resource.h"
#include "kit/window.h"
#include "post/postwin.h"
#include "widgets/wintog/wintog.h"

namespace {
TopLevel* gTop = nullptr;
std::unique_ptr<TopLevel> gOwned;
}  // namespace

// An icon of the launcher as a drag source (kind 4 the post window, 5 the preferences).
class TopLevel::IconDrag final : public drag::DragItem {
 public:
  // The icon may be null if the dialog lacks the item; bounds and endDrag both allow for that.
  IconDrag(int kind, kit::Dialog& dlg, kit::Item* icon) : DragItem(kind, &dlg), icon_(icon) {}
  kit::Rect bounds() const override { return icon_ ? icon_->rectInWindow(true) : kit::Rect{}; }
  const kit::Image* dragImage(unsigned) const override { return drag::dragSharedImage(); }
  const kit::Image* acceptImage(unsigned) const override { return drag::dragSharedAccept(); }
  const kit::Image* rejectImage(unsigned) const override { return drag::dragSharedReject(); }
  bool beginDrag() override { return true; }
  // The button is switched off when the drag ends, so it does not stay pressed.
  void endDrag() override {
    if (auto* b = dynamic_cast<kit::Button*>(icon_)) b->setOn(false);
  }
  void afterDrop() override {}
  // There are no rows to hand over; the screen drop site goes by the kind alone.
  const drag::DragPayload* payload() override { return nullptr; }

 private:
  kit::Item* icon_;
};

// The whole screen outside the program's windows: where the post icon is dropped.
class TopLevel::ScreenDrop final : public drag::DropSite {
 public:
  explicit ScreenDrop(TopLevel& top) : DropSite(nullptr), top_(top) {}
  kit::Rect bounds() const override { return kit::App::instance().screenRect(); }
  bool accepts(drag::DragItem& item, const drag::DndEvent&) override {
    return item.kind() == drag::kDragPostIcon || item.kind() == drag::kDragPrefIcon;
  }
  bool drop(drag::DragItem& item, const drag::DndEvent& ev) override {
    // The preferences icon is accepted while over the screen, but dropping it opens nothing and
    // reports false.
    if (item.kind() != drag::kDragPostIcon) return false;
    return top_.dropPost(ev.pos);
  }

 private:
  TopLevel& top_;
};

TopLevel::TopLevel(const kit::ResourceFile* res) {
  std::optional<kit::ResourceFile> own;
  if (!res) res = &own.emplace(kit::ResourceFile::open("trazl.vr"));
  dialog_ = kit::Dialog::load(*res, "TopLevel");
  dialog_->setData(this);
  auto space = std::make_shared<kit::CommandSpace>();
  space->add(kit::Command{"Postprocessor",
                          [this](const kit::Command&, kit::Context&) {
                            kit::App::instance().issue("Postprocessor", kit::Context::disabled());
                            if (!post_) openPost();
                            showPost();
                            return 1;
                          },
                          [this](const kit::Command&, kit::Context& c) {
                            c.set("State", post_ && post_->dialog().isOpen() ? "Disabled" : "Enabled");
                            return 1;
                          }});
  space->add(kit::Command{"postPreferences",
                          [](const kit::Command&, kit::Context&) {
                            if (const auto& f = postServices().preferences) f();
                            return 1;
                          },
                          {}});
  dialog_->setCommandSpace(space);
  // The frame's close box asks the post window's Exit question, never quits behind it.
  dialog_->setCloseHandler([](kit::Window&) { postWindowClose(); });
  kit::Window* w = dialog_.get();
  dialog_->setEventFilter([w](const kit::Event& ev) { return drag::dndRouteEvent(*w, ev); });
  prefIcon_ = std::make_unique<IconDrag>(drag::kDragPrefIcon, *dialog_, dialog_->findItem("Preferences"));
  postIcon_ = std::make_unique<IconDrag>(drag::kDragPostIcon, *dialog_, dialog_->findItem("Postprocessor"));
  screenDrop_ = std::make_unique<ScreenDrop>(*this);
  if (drag::DndManager* m = drag::dndGetManager()) {
    m->addDragItem(prefIcon_.get());
    m->addDragItem(postIcon_.get());
    m->addDropSite(screenDrop_.get());
  }
  winPlaceFromPrefs(*dialog_, "TopLevel", false);
  // The first launcher made stays the global instance; a further one does not replace it.
  if (!gTop) gTop = this;
}

// The drag items and the drop site are unregistered before the dialog goes, because the manager
// holds plain pointers to them and the items point at icons inside the dialog. The post window
// goes before the launcher's dialog.
TopLevel::~TopLevel() {
  if (drag::DndManager* m = drag::dndGetManager()) {
    m->removeDragItem(postIcon_.get());
    m->removeDragItem(prefIcon_.get());
    m->removeDropSite(screenDrop_.get());
  }
  post_.reset();
  dialog_.reset();
  if (gTop == this) gTop = nullptr;
}

TopLevel* TopLevel::instance() { return gTop; }

// Returns 1 only when it creates the window; the pointer it gets is owned by post_ from then on.
int TopLevel::openPost() {
  if (post_) return 0;
  post_.reset(postWindowCreate(nullptr, this));
  return 1;
}

int TopLevel::showPost() {
  if (!post_) return 0;
  post_->show();
  // The counterpart is in postClosed, which issues the same command with the enabled context.
  kit::App::instance().issue("Postprocessor", kit::Context::disabled());
  if (dialog_->isOpen()) dialog_->close();
  return 1;
}

void TopLevel::postClosed() {
  kit::App::instance().issue("Postprocessor", kit::Context::enabled());
  // In a background run the launcher is not brought back.
  if (!kit::App::instance().background()) windowOpenOrRaise(*dialog_);
}

// Centres the window on the drop point and cuts off what lies outside the screen, so it shrinks
// rather than shifts. A size of 800 by 600 dropped at (100, 100) on a 1280 by 1024 screen starts
// at (-300, -200) and becomes (0, 0) with 500 by 400. With no overlap, width or height is 0, not
// negative.
kit::Rect TopLevel::dropRect(kit::Size size, kit::Point at, const kit::Rect& screen) {
  const kit::Rect r{at.x - size.width / 2, at.y - size.height / 2, size.width, size.height};
  const int x0 = std::max(r.x, screen.x), y0 = std::max(r.y, screen.y);
  const int x1 = std::min(r.x + r.width, screen.x + screen.width);
  const int y1 = std::min(r.y + r.height, screen.y + screen.height);
  return kit::Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

bool TopLevel::dropPost(kit::Point at) {
  if (!post_) openPost();
  kit::App::instance().issue("Postprocessor", kit::Context::disabled());
  // The size is taken from the dialog as it stands, so a window cut by an earlier drop keeps its
  // smaller size.
  const kit::Rect r = dropRect(post_->dialog().size(), at, kit::App::instance().screenRect());
  post_->showAt(r.x, r.y, r.width, r.height);
  if (dialog_->isOpen()) dialog_->close();
  return true;
}

TopLevel* topLevelCreate(const kit::ResourceFile* res) {
  // Later calls return the same launcher and ignore the resource.
  if (!gOwned) gOwned = std::make_unique<TopLevel>(res);
  return gOwned.get();
}

// Destroys the launcher and, through it, the post window; calling it with none made does nothing.
void topLevelDestroy() { gOwned.reset(); }
