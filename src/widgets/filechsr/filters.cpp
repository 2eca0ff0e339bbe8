/*
 * Holds the filter states and decides which entries of a folder are listed. Patterns are compiled
 * when they are set, and a failed one is kept as an error text instead of an exception. list()
 * passes each entry it reads through matches(), which treats folders and files by different rules,
 * and then sorts what is left. State changes made through toggle() are written to the store, if
 * there is one.
 */
#include "widgets/filechsr/filters.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace filechsr {

namespace {
// File names are compared the way users see them; suffixes written in upper case on other systems match too.
constexpr auto kSyntax = std::regex::ECMAScript | std::regex::icase;
}  // namespace

FilterSet::FilterSet(std::vector<std::string> names, std::vector<std::string> patterns, bool allFilesWanted)
    : allWanted_(allFilesWanted) {
  // Surplus names or patterns are dropped: three names with two patterns make two filters.
  const size_t n = std::min(names.size(), patterns.size());
  filters_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    filters_[i].name = std::move(names[i]);
    filters_[i].pattern = std::move(patterns[i]);
    compile(filters_[i]);
  }
}

void FilterSet::compile(Filter& f) {
  f.re.reset();
  f.error.clear();
  // The group makes "$" apply to the whole pattern. Without it, "\.tr0|\.ac0" would tie only
  // ".ac0" to the end and accept "x.tr0.bak". If compiling throws, re stays empty and matches()
  // skips the filter.
  try {
    // A stretch of the name that ends at the name's end.
    f.re.emplace("(?:" + f.pattern + ")$", kSyntax);
  } catch (const std::regex_error& e) {
    f.error = "bad filter pattern \"" + f.pattern + "\": " + e.what();
  }
}

void FilterSet::useStore(FilterStateStore* store, std::string key) {
  store_ = store;
  key_ = std::move(key);
  if (!store_) return;
  for (int i = 0; i < count(); ++i) filters_[i].enabled = store_->flag(key_, i);
}

void FilterSet::selectOnly(int index) {
  // An index that names no filter, other than -1, disables them all. Nothing is written to the
  // store here.
  for (int i = 0; i < count(); ++i) filters_[i].enabled = index == -1 || i == index;
}

void FilterSet::store(int i) {
  if (store_) store_->setFlag(key_, i, filters_[i].enabled);
}

void FilterSet::toggle(int i, bool checked) {
  // Ignores a nested call, for instance one caused by setFlag() while a change is being stored.
  if (toggling_) return;
  toggling_ = true;
  if (i == -1) {
    if (allWanted_) {
      allEnabled_ = checked;
      // With filters 0 and 2 on, checking "All Files" turns both off and stores that; checking
      // filter 1 afterwards brings back only filter 1. Unchecking "All Files" restores none, so
      // only folders are listed.
      if (checked) {
        for (int k = 0; k < count(); ++k) {
          filters_[k].enabled = false;
          store(k);
        }
      }
    }
  } else if (i >= 0 && i < count()) {
    if (checked) allEnabled_ = false;
    filters_[i].enabled = checked;
    store(i);
  }
  toggling_ = false;
}

void FilterSet::setFilterPattern(int i, const std::string& pattern) {
  if (i < 0 || i >= count()) return;
  filters_[i].pattern = pattern;
  compile(filters_[i]);
}

void FilterSet::setNameFilter(const std::optional<std::string>& pattern) {
  nameRe_.reset();
  nameError_.clear();
  if (!pattern) return;
  try {
    // Not tied to the end as file patterns are: "raw" hides the folders "raw" and "drawer". A bad
    // pattern leaves no name filter, so folders stay visible.
    nameRe_.emplace(*pattern, kSyntax);
  } catch (const std::regex_error& e) {
    nameError_ = "bad name pattern \"" + *pattern + "\": " + e.what();
  }
}

bool FilterSet::matches(const std::string& name, bool directory) const {
  if (directory) return !(nameRe_ && std::regex_search(name, *nameRe_));
  if (allEnabled_) return true;
  // Keeps begin() + 1 below from stepping past the end of an empty name.
  if (name.size() < 2) return false;
  // The search starts at the second character: a name that is all suffix (".tr0") is not a result file.
  for (const Filter& f : filters_) {
    // Since the search range begins at the second character, a "^" in a pattern matches there, not
    // at the start of the name.
    if (f.enabled && f.re && std::regex_search(name.begin() + 1, name.end(), *f.re)) return true;
  }
  return false;
}

std::vector<ListEntry> FilterSet::list(const std::string& dir, std::string* error) const {
  namespace fs = std::filesystem;
  std::vector<ListEntry> out;
  std::error_code ec;
  fs::directory_iterator it(dir.empty() ? "." : dir, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    if (error) *error = ec.message();
    return out;
  }
  if (error) error->clear();
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code tec;
    const bool isDir = it->is_directory(tec);  // follows links: a link to a folder is a folder
    ListEntry e{it->path().filename().string(), isDir};
    if (!matches(e.name, e.directory)) continue;
    struct stat st {};
    // If stat() fails, as for a dangling link, the entry is still listed with size and time 0.
    if (::stat(it->path().c_str(), &st) == 0) {
      if (!isDir) e.size = static_cast<std::uintmax_t>(st.st_size);
      e.modified = static_cast<std::int64_t>(st.st_mtime);
    }
    out.push_back(std::move(e));
  }
  // Names compare by character code, so "B" comes before "a".
  std::sort(out.begin(), out.end(), [](const ListEntry& a, const ListEntry& b) {
    if (a.directory != b.directory) return a.directory;
    return a.name < b.name;
  });
  return out;
}

}  // namespace filechsr
