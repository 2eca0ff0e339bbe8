// "Folder": index cards in a container, one page shown at a time, chosen by the "Tab"
// buttons along its top edge. The cards are dialogs of a resource file, named by its
// string lists "Card Names" (the tabs' labels) and "Card Tags" (the dialogs).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/resource.h"
#include "kit/window.h"
#include "widgets/mbutton/mbutton.h"

namespace sondrx::widgets {

class Folder;

struct FolderTab {
  struct indexCardPage* card = nullptr;
  TabButton* item = nullptr;
  int index = 0;
};

struct indexCardPage {
  kit::Container* page = nullptr;
  Folder* folder = nullptr;
  FolderTab tab;
};

class Folder {
 public:
  // Builds the cards into the folder item (a container of kind "Folder"), then selects
  // card 0. ResourceError when the lists are missing or differ in length, or a tag names
  // no dialog.
  Folder(kit::Container& folderItem, const kit::ResourceFile& res);
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  void selectCard(int n);
  int selected() const { return selected_; }
  int cardCount() const { return static_cast<int>(cards_.size()); }
  const indexCardPage& card(int n) const { return *cards_.at(static_cast<size_t>(n)); }
  int tabHeight() const;
  // Places the tabs and the pages in the folder's current size.
  void layout();

 private:
  kit::Container& item_;
  int selected_ = -1;
  std::vector<std::unique_ptr<indexCardPage>> cards_;
};

// The set-up of the "Folder" kind: the frame drawn behind the cards.
void folderSetup(kit::Container& folderItem);

}  // namespace sondrx::widgets
