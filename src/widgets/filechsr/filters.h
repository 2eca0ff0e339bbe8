// The named filters of the file chooser: which directory entries the listing shows. Each filter is a name and a
// regular expression matched against the end of a file name; "All Files" (when wanted) excludes the named filters
// and they exclude it. The states can live in a flag-array preference so that they survive a restart.
#pragma once

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace filechsr {

// Element i of a named flag array (true when missing), and storing one element.
class FilterStateStore {
 public:
  virtual ~FilterStateStore() = default;
  virtual bool flag(const std::string& key, int i) = 0;
  virtual void setFlag(const std::string& key, int i, bool on) = 0;
};

// One entry of a listing.
struct ListEntry {
  std::string name;
  bool directory = false;
  std::uintmax_t size = 0;    // bytes, files only
  std::int64_t modified = 0;  // seconds since the epoch, 0 when unknown
  friend bool operator==(const ListEntry& a, const ListEntry& b) {
    return a.name == b.name && a.directory == b.directory;
  }
};

class FilterSet {
 public:
  // Every filter enabled; names and patterns pair up by index.
  FilterSet(std::vector<std::string> names, std::vector<std::string> patterns, bool allFilesWanted);

  // Start states from element i of the preference `key` (missing = enabled); later toggles store there too.
  void useStore(FilterStateStore* store, std::string key);
  // Only filter `index` enabled (all when -1).
  void selectOnly(int index);

  int count() const { return static_cast<int>(filters_.size()); }
  const std::string& name(int i) const { return filters_.at(i).name; }
  const std::string& pattern(int i) const { return filters_.at(i).pattern; }
  bool enabled(int i) const { return filters_.at(i).enabled; }
  bool allFilesWanted() const { return allWanted_; }
  bool allFilesEnabled() const { return allEnabled_; }
  // A pattern that does not compile matches nothing; its error is here (empty when it compiled).
  const std::string& patternError(int i) const { return filters_.at(i).error; }

  // The user checked or unchecked filter i (-1: "All Files").
  void toggle(int i, bool checked);
  void setFilterPattern(int i, const std::string& pattern);
  // Directories whose names match are not listed; none: every directory is.
  void setNameFilter(const std::optional<std::string>& pattern);
  const std::string& nameFilterError() const { return nameError_; }

  bool matches(const std::string& name, bool directory) const;
  // The entries of a directory that pass, directories first, each group by name; "." and ".." are not listed.
  // An unreadable directory lists nothing and sets `error`.
  std::vector<ListEntry> list(const std::string& dir, std::string* error = nullptr) const;

 private:
  struct Filter {
    std::string name;
    std::string pattern;
    std::optional<std::regex> re;
    std::string error;
    bool enabled = true;
  };
  static void compile(Filter& f);
  void store(int i);

  std::vector<Filter> filters_;
  bool allWanted_;
  bool allEnabled_ = false;
  std::optional<std::regex> nameRe_;
  std::string nameError_;
  FilterStateStore* store_ = nullptr;
  std::string key_;
  bool toggling_ = false;
};

}  // namespace filechsr
