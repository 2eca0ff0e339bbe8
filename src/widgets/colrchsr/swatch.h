// SwatchButton: a push button that shows what it stands for rather than a
// text: a colour (its background colour), a picture (a plot symbol) or a
// line-style sample. The curve style editor's rows are made of them and the
// choosers set what they show. Resource kinds: "vstyleButton" (a line-style
// sample) and "vswatchButton" (a colour, or a picture once one is set).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kit/image.h"
#include "kit/window.h"

namespace sondrx::widgets {

class SwatchButton : public kit::DrawingItem {
 public:
  enum class Shows { Swatch, LineStyle };
  SwatchButton(const std::string& name, Shows shows, kit::Size natural);
  // Makes both kinds known to the resource parser (once; later calls do nothing).
  static void registerKinds();

  Shows shows() const { return shows_; }
  // The row (curve slot) the button belongs to; choosers number their titles by it.
  int row() const { return row_; }
  void setRow(int r) { row_ = r; }
  // The picture shown over the background; a null image shows none.
  void setPicture(const kit::Image& img);
  const kit::Image& picture() const { return picture_; }
  // The line style drawn (index of "dash-n"); negative draws none.
  void setLineStyle(int index);
  int lineStyle() const { return lineStyle_; }

  // Runs when the button is pressed (released over it, or Return/space with the focus).
  void setHandler(std::function<void(SwatchButton&)> h) { handler_ = std::move(h); }
  void press();  // as if the user pressed it
  bool pressedDown() const { return down_; }

 private:
  void draw(kit::Port& port);
  bool input(const kit::Event& e);

  Shows shows_;
  int row_ = -1;
  kit::Image picture_;
  int lineStyle_ = -1;
  bool down_ = false;
  std::function<void(SwatchButton&)> handler_;
};

}  // namespace sondrx::widgets
