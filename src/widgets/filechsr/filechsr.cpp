/*
 * Joins a FilterSet to a dialog that lists a folder and hands one chosen path to the apply
 * handler. The constructor settles stored filter states before it builds the dialog, because the
 * menu's check marks are read from them. Accepted folder changes, filter changes and popup() end
 * in reread(), which refills entries_ and the list control together, so a row number is also an
 * index into entries_. A double click on a file, Enter in the name field and the OK button meet in
 * confirm(), which enters a folder or calls the handler.
 */
#include "widgets/filechsr/filechsr.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "general/pref.h"
#include "kit/app.h"
#include "kit/console.h"
#include "kit/exception.h"
#include "kit/resource.h"
#include "kit/window.h"

namespace filechsr {

namespace fs = std::filesystem;

namespace {

// "~" and "~/..." name the home folder, as in a shell.
fs::path expandHome(const std::string& text) {
  // The slash is cut off with the tilde because joining an absolute path would replace the home
  // folder: "~/runs" gives home / "runs", while home / "/runs" would be just "/runs". A form such
  // as "~other" is left as it is.
  if (text == "~" || text.rfind("~/", 0) == 0) {
    // With HOME unset or empty the text falls through and "~" is an ordinary name.
    if (const char* home = std::getenv("HOME"); home && *home)
      return fs::path(home) / text.substr(text.size() > 1 ? 2 : 1);
  }
  return fs::path(text);
}

}  // namespace

bool PrefsStateStore::flag(const std::string& key, int i) { return prefFlagArrayItem(key, i) != 0; }

void PrefsStateStore::setFlag(const std::string& key, int i, bool on) {
  prefSetFlagArrayItemByName(key, i, on ? 1 : 0);
}

std::unique_ptr<FileChooser> FileChooser::fromLists(const std::vector<std::string>& names,
                                                    const std::vector<std::string>& patterns, bool allFiles) {
  return std::make_unique<FileChooser>(names, patterns, allFiles);
}

std::unique_ptr<FileChooser> FileChooser::fromListsPref(const std::vector<std::string>& names,
                                                        const std::vector<std::string>& patterns, bool allFiles,
                                                        const std::string& prefKey) {
  return std::make_unique<FileChooser>(names, patterns, allFiles, nullptr, prefKey);
}

std::unique_ptr<FileChooser> FileChooser::fromListsSelecting(const std::vector<std::string>& names,
                                                             const std::vector<std::string>& patterns, bool allFiles,
                                                             int index) {
  auto c = std::make_unique<FileChooser>(names, patterns, allFiles);
  c->filters_.selectOnly(index);
  // The constructor built the menu while the filters were still enabled, so the check marks have
  // to be brought in line with the new selection.
  c->syncMenu();
  return c;
}

FileChooser::FileChooser(std::vector<std::string> names, std::vector<std::string> patterns, bool allFiles,
                         FilterStateStore* store, const std::string& prefKey)
    : filters_(std::move(names), std::move(patterns), allFiles) {
  // A store counts only together with a key; without a key the states live in memory alone. A
  // store passed in stays the caller's and must outlive the chooser's use of it, while the default
  // one is kept in ownStore_.
  if (!prefKey.empty()) {
    if (!store) {
      ownStore_ = std::make_unique<PrefsStateStore>();
      store = ownStore_.get();
    }
    filters_.useStore(store, prefKey);
  }
  for (int i = 0; i < filters_.count(); ++i)
    if (!filters_.patternError(i).empty()) kit::consoleWrite(filters_.patternError(i) + "\n");
  std::error_code ec;
  // No folder is read yet: entries_ stays empty until popup(), reread() or another call that
  // rereads. If the current folder cannot be determined, dir_ is empty and FilterSet::list() reads
  // "." instead.
  dir_ = fs::current_path(ec).string();
  build();
}

// Defined here because the header only forward-declares kit::Dialog, and destroying its unique_ptr
// needs the complete type.
FileChooser::~FileChooser() = default;

void FileChooser::build() {
  dialog_ = kit::Dialog::load("filechsr.vr", "FileChooser");
  kit::Dialog& d = *dialog_;
  dirText_ = d.find<kit::TextItem>("Directory");
  nameText_ = d.find<kit::TextItem>("FileName");
  list_ = d.find<kit::ListView>("Files");
  if (!dirText_ || !nameText_ || !list_) throw kit::ResourceError("filechsr.vr: the chooser's items are missing");

  if (filters_.count() > 0) {
    if (kit::MenuBar* bar = d.menuBar()) {
      auto menu = std::make_unique<kit::Menu>("Filter", "Filter");
      menu->setData(this);
      for (int i = 0; i < filters_.count(); ++i) {
        kit::MenuEntry* e =
            menu->addCheckEntry("Filter-" + std::to_string(i), filters_.name(i), filters_.enabled(i), i);
        e->onChoose([this](kit::MenuEntry& me) { toggleFilter(me.index(), me.checked()); });
        // Entry i must stay at position i, since syncMenu() pairs this vector with the filters by
        // index. The pointers are borrowed: the menu that owns the entries is moved into the menu
        // bar below.
        entries_menu_.push_back(e);
      }
      if (filters_.allFilesWanted()) {
        menu->addSeparator();
        allEntry_ = menu->addCheckEntry("AllFiles", "All Files", false, -1);
        allEntry_->onChoose([this](kit::MenuEntry& me) { toggleFilter(-1, me.checked()); });
      }
      filterMenu_ = bar->addMenu(std::move(menu));
    }
  }

  list_->setSelectionMode(kit::ListView::Selection::Single);
  list_->onSelect([this](kit::ListView&, const kit::ListView::SelectEvent& ev) { choose(ev.cell.row, ev.clickCount); });
  dirText_->onEnter([this](kit::TextItem& t) { setDirectory(t.text()); });
  nameText_->onEnter([this](kit::TextItem& t) { confirm(t.text()); });
  if (auto* up = d.find<kit::Button>("Up")) {
    up->setHandler([this](kit::Button&) { setDirectory(fs::path(dir_).parent_path().string()); });
  }
  if (auto* ok = d.find<kit::Button>("OK")) {
    ok->setHandler([this](kit::Button&) { confirm(nameText_->text()); });
  }
  if (auto* cancel = d.find<kit::Button>("Cancel")) {
    cancel->setHandler([this](kit::Button&) { close(); });
    d.setCancelButton(cancel);
  }
  d.setCloseHandler([this](kit::Window&) { close(); });
  d.setData(this);
  dirText_->setText(dir_);
}

void FileChooser::syncMenu() {
  // Should setChecked() run an entry's choose handler, that call reaches toggleFilter() and stops
  // at this flag, so updating the marks cannot change or store filter states.
  syncing_ = true;
  for (int i = 0; i < static_cast<int>(entries_menu_.size()); ++i) entries_menu_[i]->setChecked(filters_.enabled(i));
  if (allEntry_) allEntry_->setChecked(filters_.allFilesEnabled());
  syncing_ = false;
}

void FileChooser::toggleFilter(int i, bool checked) {
  if (syncing_) return;
  filters_.toggle(i, checked);
  // One toggle can change several states, as "All Files" clears the named filters, so the whole
  // menu is refreshed.
  syncMenu();
  reread();
}

void FileChooser::popup() {
  kit::Dialog& d = *dialog_;
  if (d.isOpen() && d.iconified())
    d.deiconify();
  else if (d.isOpen())
    d.raise();
  else
    d.open();
  reread();
}

void FileChooser::close() {
  if (dialog_->isOpen()) dialog_->close();
}

bool FileChooser::isOpen() const { return dialog_->isOpen(); }

void FileChooser::setFilterPattern(int i, const std::string& pattern) {
  filters_.setFilterPattern(i, pattern);
  // FilterSet ignores an index out of range, but patternError() uses at() and would throw, hence
  // the range check before asking for the error.
  if (i >= 0 && i < filters_.count() && !filters_.patternError(i).empty())
    kit::consoleWrite(filters_.patternError(i) + "\n");
  reread();
}

void FileChooser::setNameFilter(const std::optional<std::string>& pattern) {
  filters_.setNameFilter(pattern);
  if (!filters_.nameFilterError().empty()) kit::consoleWrite(filters_.nameFilterError() + "\n");
  reread();
}

void FileChooser::setTitle(const std::string& title) { dialog_->setTitle(title); }

void FileChooser::setDirectory(const std::string& path) {
  std::error_code ec;
  // A relative path is resolved against the process's working folder, not dir_, so callers that
  // mean the shown folder join dir_ first. An empty path means the root.
  fs::path p = path.empty() ? fs::path("/") : expandHome(path);
  // Links and ".." are resolved where possible; if that fails, the path is tried as given.
  if (fs::path c = fs::weakly_canonical(fs::absolute(p, ec), ec); !ec) p = c;
  if (!fs::is_directory(p, ec)) {
    if (kit::App::started()) kit::App::instance().beep();
    // A refused folder leaves dir_ and the listing alone, and the field goes back to the folder
    // still shown.
    dirText_->setText(dir_);
    return;
  }
  dir_ = p.string();
  dirText_->setText(dir_);
  reread();
}

void FileChooser::setFileName(const std::string& nameOrPath) {
  const fs::path p(nameOrPath);
  // With dir_ "/data", "sub/a.tr0" moves to "/data/sub" and presets "a.tr0"; a bare "a.tr0" has no
  // parent path and keeps the folder.
  if (p.has_parent_path())
    setDirectory(p.is_relative() ? (fs::path(dir_) / p.parent_path()).string() : p.parent_path().string());
  nameText_->setText(p.filename().string());
}

std::string FileChooser::fileName() const { return nameText_->text(); }

void FileChooser::setDialogMode(int modal) { dialog_->setModal(modal != 0); }

void FileChooser::setLeaderDialog(kit::Window* leader) { dialog_->setOwner(leader); }

void FileChooser::reread() {
  std::string error;
  // On failure the result is empty, so the list is cleared rather than left showing the previous
  // folder.
  entries_ = filters_.list(dir_, &error);
  if (!error.empty()) kit::consoleWrite("Cannot read the folder " + dir_ + ": " + error + "\n");
  showListing();
}

namespace {

std::string sizeText(const ListEntry& e) {
  if (e.directory) return "";
  static const char* const kUnits[] = {"bytes", "KB", "MB", "GB", "TB"};
  double v = static_cast<double>(e.size);
  int u = 0;
  // Divides by 1024 until the value fits its unit: 1023 stays "1023 bytes", 1536 becomes "1.5 KB".
  // TB is the last unit, so larger values just keep growing there.
  while (v >= 1024 && u < 4) {
    v /= 1024;
    ++u;
  }
  char buf[32];
  if (u == 0)
    std::snprintf(buf, sizeof buf, "%ju %s", static_cast<std::uintmax_t>(e.size), kUnits[0]);
  else
    std::snprintf(buf, sizeof buf, "%.1f %s", v, kUnits[u]);
  return buf;
}

std::string dateText(const ListEntry& e) {
  if (e.modified == 0) return "";
  const std::time_t t = static_cast<std::time_t>(e.modified);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return "";
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

}  // namespace

void FileChooser::showListing() {
  kit::CellList cells;
  for (const ListEntry& e : entries_) cells.appendRow({e.directory ? e.name + "/" : e.name, sizeText(e), dateText(e)});
  list_->setCells(std::move(cells));
}

void FileChooser::choose(int row, int clicks) {
  if (row < 0 || row >= static_cast<int>(entries_.size())) return;
  // A copy, not a reference: entering a folder rereads it and replaces entries_ while this entry
  // is still in use.
  const ListEntry e = entries_[row];
  if (!e.directory) nameText_->setText(e.name);
  // One click on a file only fills in its name, and one click on a folder does nothing; a second
  // click enters or confirms.
  if (clicks >= 2) {
    if (e.directory)
      setDirectory((fs::path(dir_) / e.name).string());
    else
      confirm(e.name);
  }
}

int FileChooser::confirm(const std::string& nameOrPath) {
  if (nameOrPath.empty()) {
    if (kit::App::started()) kit::App::instance().beep();
    return 0;
  }
  // The tilde is expanded first because "~/a" would otherwise count as relative and be joined to
  // dir_. With dir_ "/data", "a.tr0" becomes "/data/a.tr0".
  fs::path p = expandHome(nameOrPath);
  if (p.is_relative()) p = fs::path(dir_) / p;
  std::error_code ec;
  if (fs::is_directory(p, ec)) {
    nameText_->clear();
    setDirectory(p.string());
    return 0;
  }
  // The file need not exist: weakly_canonical() resolves the existing part and keeps the rest, so
  // a new name can be confirmed. Filters are not consulted, and the window is not closed here.
  if (fs::path c = fs::weakly_canonical(p, ec); !ec) p = c;
  if (!apply_) return 0;
  return apply_(*this, p.string());
}

}  // namespace filechsr
