// The images a drag shows at the pointer: over no site, over a site that accepts, over one that refuses.
// Shared fixed images come from "drag.vr"; TextImage draws the three from the name of what is dragged and
// ImageImage from a picture.
#pragma once

#include <string>

#include "kit/font.h"
#include "kit/geometry.h"
#include "kit/image.h"

namespace kit {
class ResourceFile;
}

namespace drag {

// Loads "Drag", "Accept" and "Reject" from the resource (none: "drag.vr" beside the program).
void dragImagesLoad(const kit::ResourceFile* res = nullptr);
void dragImagesFree();
// The shared images; null while not loaded.
const kit::Image* dragSharedImage();
const kit::Image* dragSharedAccept();
const kit::Image* dragSharedReject();

// Where TextImage puts things for a text of the given measured size.
struct TextImageLayout {
  kit::Size canvas;
  kit::Rect box;  // the framed text box, centred on the canvas
};
TextImageLayout textImageLayout(kit::Size text);

// Where ImageImage puts things for a picture of the given size.
struct ImageImageLayout {
  int d = 0;  // three quarters of the picture's smaller side: the reject circle's radius plus 2
  kit::Size canvas;
  kit::Point origin;  // the picture's lower-left corner, centred
};
ImageImageLayout imageImageLayout(kit::Size picture);

class TextImage {
 public:
  explicit TextImage(const std::string& text);  // in the application's font
  TextImage(const std::string& text, const kit::Font& font);
  const kit::Image* drag() const { return &drag_; }
  const kit::Image* accept() const { return &accept_; }
  const kit::Image* reject() const { return &reject_; }

 private:
  kit::Image drag_, accept_, reject_;
};

class ImageImage {
 public:
  // A null picture raises kit::ArgNull. The picture is not kept.
  explicit ImageImage(const kit::Image* picture);
  const kit::Image* drag() const { return &drag_; }
  const kit::Image* accept() const { return &accept_; }
  const kit::Image* reject() const { return &reject_; }

 private:
  kit::Image drag_, accept_, reject_;
};

}  // namespace drag
