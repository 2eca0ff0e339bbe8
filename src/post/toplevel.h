// The launcher: a small window with the post-processor and preferences icons. It makes, shows
// and finally deletes the post window. It is shown only while the post window is closed
// (Close Window), so the user can bring the post window back: choosing Post, or dragging the
// Post icon anywhere on the screen, opens it there. Closing the launcher runs the post
// window's Exit question.
#pragma once

#include <memory>

#include "kit/geometry.h"

namespace kit {
class Dialog;
class ResourceFile;
}  // namespace kit

class PostWindow;

class TopLevel {
 public:
  // Loads "TopLevel" of the resource (none: "trazl.vr" beside the program). Hidden.
  explicit TopLevel(const kit::ResourceFile* res = nullptr);
  ~TopLevel();
  TopLevel(const TopLevel&) = delete;
  TopLevel& operator=(const TopLevel&) = delete;

  // Makes the post window when there is none: 1, else 0. It stays hidden.
  int openPost();
  // Shows the post window (and closes the launcher): 0 without one.
  int showPost();
  // The post window was closed: the launcher comes up with its Post command enabled.
  void postClosed();
  // The post icon dropped at a screen point: the post window opens centred there, cut to the screen.
  bool dropPost(kit::Point at);
  // The rectangle of that size centred on the point and cut to the screen.
  static kit::Rect dropRect(kit::Size size, kit::Point at, const kit::Rect& screen);

  PostWindow* post() const { return post_.get(); }
  kit::Dialog& dialog() { return *dialog_; }
  static TopLevel* instance();

 private:
  std::unique_ptr<kit::Dialog> dialog_;
  std::unique_ptr<PostWindow> post_;
  class IconDrag;
  class ScreenDrop;
  std::unique_ptr<IconDrag> postIcon_, prefIcon_;
  std::unique_ptr<ScreenDrop> screenDrop_;
};

// The program's one launcher (start-up makes it, shut-down deletes it).
TopLevel* topLevelCreate(const kit::ResourceFile* res = nullptr);
void topLevelDestroy();
