// The file chooser every dialog uses to ask for a file: a folder listing with named filters in its "Filter" menu
// (and "All Files" when wanted), a directory name filter, filter states that may live in a preference, and an
// apply handler that receives the chosen path.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "widgets/filechsr/filters.h"

namespace kit {
class Button;
class Dialog;
class ListView;
class Menu;
class MenuEntry;
class TextItem;
class Window;
}  // namespace kit

namespace filechsr {

// Filter states in the program's preferences: element i of a flag array (1 when missing).
class PrefsStateStore : public FilterStateStore {
 public:
  bool flag(const std::string& key, int i) override;
  void setFlag(const std::string& key, int i, bool on) override;
};

class FileChooser {
 public:
  // Given the chooser and the chosen path; its result is the confirmation's.
  using ApplyHandler = std::function<int(FileChooser&, const std::string& path)>;

  // Filter names and patterns (two string arrays of a resource); every filter starts enabled.
  static std::unique_ptr<FileChooser> fromLists(const std::vector<std::string>& names,
                                                const std::vector<std::string>& patterns, bool allFiles);
  // Start states from the flag-array preference `prefKey`; toggles are stored there.
  static std::unique_ptr<FileChooser> fromListsPref(const std::vector<std::string>& names,
                                                    const std::vector<std::string>& patterns, bool allFiles,
                                                    const std::string& prefKey);
  // Only filter `index` starts enabled (all when -1).
  static std::unique_ptr<FileChooser> fromListsSelecting(const std::vector<std::string>& names,
                                                         const std::vector<std::string>& patterns, bool allFiles,
                                                         int index);
  FileChooser(std::vector<std::string> names, std::vector<std::string> patterns, bool allFiles,
              FilterStateStore* store = nullptr, const std::string& prefKey = "");
  ~FileChooser();
  FileChooser(const FileChooser&) = delete;
  FileChooser& operator=(const FileChooser&) = delete;

  // Restores, raises or opens the window, then reads the listing again.
  void popup();
  void close();
  bool isOpen() const;
  void setFilterPattern(int i, const std::string& pattern);
  void setNameFilter(const std::optional<std::string>& pattern);

  void setOwner(void* owner) { owner_ = owner; }
  void* owner() const { return owner_; }
  void setMode(int mode) { mode_ = mode; }
  int mode() const { return mode_; }
  void setTitle(const std::string& title);
  void setDirectory(const std::string& path);
  const std::string& directory() const { return dir_; }
  // Presets the file name; a path also moves to its folder.
  void setFileName(const std::string& nameOrPath);
  std::string fileName() const;
  void setApplyHandler(ApplyHandler h) { apply_ = std::move(h); }
  void setSecondHandler(ApplyHandler h) { second_ = std::move(h); }
  void setDialogMode(int modal);
  void setOptionFlag(int flag) { option_ = flag; }
  int optionFlag() const { return option_; }
  void setLeaderDialog(kit::Window* leader);

  bool matchesFilters(const std::string& name, bool directory) const { return filters_.matches(name, directory); }
  // Reads the folder again.
  void reread();
  const std::vector<ListEntry>& entries() const { return entries_; }
  const FilterSet& filters() const { return filters_; }
  // The user checked or unchecked a "Filter" entry (-1: "All Files").
  void toggleFilter(int i, bool checked);
  // The user confirmed a name (relative to the folder) or a path: a folder is entered, a file goes to the apply
  // handler. Answers the handler's result (0 when there is none or nothing was chosen).
  int confirm(const std::string& nameOrPath);

  kit::Dialog& dialog() const { return *dialog_; }
  kit::Menu* filterMenu() const { return filterMenu_; }

 private:
  void build();
  void syncMenu();
  void showListing();
  void choose(int row, int clicks);

  FilterSet filters_;
  std::unique_ptr<PrefsStateStore> ownStore_;
  std::unique_ptr<kit::Dialog> dialog_;
  kit::Menu* filterMenu_ = nullptr;
  std::vector<kit::MenuEntry*> entries_menu_;
  kit::MenuEntry* allEntry_ = nullptr;
  kit::TextItem* dirText_ = nullptr;
  kit::TextItem* nameText_ = nullptr;
  kit::ListView* list_ = nullptr;
  void* owner_ = nullptr;
  int mode_ = 1;
  int option_ = 0;
  std::string dir_;
  std::vector<ListEntry> entries_;
  ApplyHandler apply_;
  ApplyHandler second_;
  bool syncing_ = false;
};

}  // namespace filechsr
