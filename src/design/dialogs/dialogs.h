// The design dialogs: the Open Design chooser (with its filter options), the dialog that
// makes a design current and the one that closes a design. Every action journals the
// design built-in that does the work, so it is recorded like any other user action.
#pragma once

#include <memory>
#include <string>

#include "widgets/filechsr/filechsr.h"

namespace kit {
class Dialog;
class ListView;
class ResourceFile;
class TextItem;
}  // namespace kit

// The chooser of the command that opens a design: "Options..." sets the input and listing
// extensions, which also pick the first two filters.
class DesignFileChooser : public filechsr::FileChooser {
 public:
  DesignFileChooser(std::vector<std::string> names, std::vector<std::string> patterns);
  ~DesignFileChooser();
  // Fills and opens the options dialog.
  void showOptions();
  // Stores both extensions and recompiles the first two filters.
  void applyOptions(const std::string& input, const std::string& listing);
  kit::Dialog* optionsDialog() const { return options_.get(); }

 private:
  std::unique_ptr<kit::Dialog> options_;
};

class DesignDialogs {
 public:
  // Loads "design.vr" (from beside the executable) unless a resource is given.
  explicit DesignDialogs(const kit::ResourceFile* res = nullptr);
  ~DesignDialogs();
  DesignDialogs(const DesignDialogs&) = delete;
  DesignDialogs& operator=(const DesignDialogs&) = delete;

  void showOpen();
  // "No open designs" (queued) when there is nothing to select or close.
  void showSelect();
  void showClose();
  // The lists show the open designs again (after an open, a close or a selection).
  void refresh();

  // Journals designOpen of a path; an error text it leaves is queued (ErrSeverity::Refusal).
  static int journalOpen(const std::string& path);
  // Journals designSelect or designClose of the design in the dialog's selected row.
  void confirmSelect();
  void confirmClose();

  DesignFileChooser& chooser() const { return *chooser_; }
  kit::Dialog& selectDialog() const { return *select_; }
  kit::Dialog& closeDialog() const { return *close_; }
  kit::ListView* selectList() const { return selList_; }
  kit::ListView* closeList() const { return closeList_; }
  kit::TextItem* selectionText() const { return selection_; }

 private:
  void build(const kit::ResourceFile& res);
  int selectedDesign(kit::ListView* list) const;

  std::unique_ptr<DesignFileChooser> chooser_;
  std::unique_ptr<kit::Dialog> select_, close_;
  kit::ListView* selList_ = nullptr;
  kit::ListView* closeList_ = nullptr;
  kit::TextItem* selection_ = nullptr;
};

// The width of the widest design label in the lists' bold face, in pixels.
int designMgrLabelWidth();
// The manager's dialogs, made on first use (needs a started kit); null before.
DesignDialogs* designMgrDialogs();
void designMgrCreateDialogs(const kit::ResourceFile* res = nullptr);
void designMgrDestroyDialogs();
void designMgrShowOpen();
void designMgrShowSelect();
void designMgrShowClose();
