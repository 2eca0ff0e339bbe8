// The system's own small item classes, loadable from resource files by kind:
//   "mbutton"                 a button that shows an image above a title band
//   "Tab"                     an index-card tab (a trapezoid with a centred label)
//   "buttonLeft", "buttonRight"  buttons drawn as a filled arrow
// Each is a drawing item that draws itself and runs a handler when clicked
// (a release inside the item that was pressed).
#pragma once

#include <functional>
#include <string>

#include "kit/image.h"
#include "kit/window.h"

namespace sondrx::widgets {

class DrawnButton : public kit::DrawingItem {
 public:
  void setHandler(std::function<void(DrawnButton&)> h) { handler_ = std::move(h); }
  void activate();  // as a click does
  // The size its content needs; the natural size follows it.
  virtual kit::Size contentSize() const = 0;
  void resize();

 protected:
  DrawnButton(const std::string& name, std::string title);
  virtual void paint(kit::Port& port) = 0;
  std::string label_;

 private:
  bool pressed_ = false;
  std::function<void(DrawnButton&)> handler_;
};

// Image and title: the title centred in a band at the bottom (font height plus
// 10 high, inset by the border), the image scaled into the area above it.
class ImageButton : public DrawnButton {
 public:
  ImageButton(const std::string& name, std::string title, kit::Image image = {}, int border = 2);
  kit::Size contentSize() const override;
  void setImage(kit::Image image);
  const kit::Image& buttonImage() const { return image_; }
  int borderWidth() const { return border_; }

 private:
  void paint(kit::Port& port) override;
  kit::Image image_;
  kit::Image scaled_;
  int border_;
};

// A folder tab: label width plus 20 wide, font height plus 10 high.
class TabButton : public DrawnButton {
 public:
  TabButton(const std::string& name, std::string title);
  kit::Size contentSize() const override;
  void setSelected(bool on);
  bool selected() const { return selected_; }

 private:
  void paint(kit::Port& port) override;
  bool selected_ = false;
};

class ArrowButton : public DrawnButton {
 public:
  enum class Direction { Left, Right };
  ArrowButton(const std::string& name, Direction d);
  kit::Size contentSize() const override { return kit::Size{16, 16}; }
  Direction direction() const { return dir_; }

 private:
  void paint(kit::Port& port) override;
  Direction dir_;
};

// Registers the four kinds (once; later calls do nothing).
void registerButtonClasses();

// The start-up's registration of every class of this library (the buttons, "Folder",
// "vcontainerHorizListview", the dialog class "mconfirmCRPass"), and its counterpart at
// shut-down. The kinds' factories hold no resources, so the exits only mark them released.
void mbuttonInit();
void mbuttonExit();
void tabClassInit();
void folderClassInit();  // also "Tab"
void folderClassDone();
void horizListviewClassInit();  // "buttonLeft", "buttonRight" and "vcontainerHorizListview", once
void mconfirmInit();
void mconfirmExit();
void mconfirmModuleInit();
void mconfirmModuleExit();
void widgetClassesInit();  // all of the above, as the program's start-up calls it

}  // namespace sondrx::widgets
