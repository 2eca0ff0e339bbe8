// Preferences: typed values in three layers, looked up in this order:
//   1. "-name value" overrides from the command line (not saved),
//   2. the per-user file $XDG_CONFIG_HOME/sondrx/preferences.vr
//      (~/.config/sondrx/ without XDG_CONFIG_HOME), written by save(),
//   3. the shipped defaults, the "preferences" sections of resource files.
// set() writes the user layer, so getters see it at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/exception.h"
#include "kit/geometry.h"
#include "kit/image.h"
#include "kit/value.h"

namespace kit {

class ResourceFile;

class Prefs {
 public:
  Prefs();  // empty store, no user file

  // The process-wide store (made empty on first use).
  static Prefs& global();

  // Adds the resource's "preferences" section to the defaults (later files win).
  void addDefaults(const ResourceFile& res);
  void addDefaults(const Dict& values);
  // Reads the user file (missing file: nothing; malformed: ResourceError, store unchanged).
  void loadUserFile(const std::string& path);
  void loadUserFile();  // the XDG location
  static std::string userFilePath();
  // Points the store at a file of a test (loads it when it exists).
  void useTestFile(const std::string& path);
  // Takes "-name value" pairs out of argv: a pair whose name is a known
  // preference, or any "-name value" when `all` is set. The value takes the
  // kind of the preference it overrides (an int, real, colour "#rrggbb" or
  // text); returns the arguments left over, argv[0] first.
  std::vector<std::string> takeOverrides(const std::vector<std::string>& args, bool all = false);
  void setOverride(const std::string& name, const Value& v);

  // The value in effect; null when missing.
  const Value* find(const std::string& name) const;
  bool contains(const std::string& name) const { return find(name) != nullptr; }
  // The default alone (for "reset to default").
  const Value* findDefault(const std::string& name) const;

  // Typed reads: a missing name raises State("Preference <name> is missing."),
  // a value of another kind State("Preference <name> is not <kind>.").
  std::int64_t getInt(const std::string& name) const;
  double getReal(const std::string& name) const;  // an int reads as a real
  std::string getText(const std::string& name) const;
  std::string getAtom(const std::string& name) const;  // an atom or a text
  Color getColor(const std::string& name) const;
  Image getImage(const std::string& name) const;
  const Array& getArray(const std::string& name) const;
  std::vector<std::int64_t> getIntArray(const std::string& name) const;
  std::vector<double> getRealArray(const std::string& name) const;

  // Writes into the user layer (saved by save()).
  void set(const std::string& name, const Value& v);
  void remove(const std::string& name);  // back to the default
  // Writes the user layer (temporary file and rename); raises the errno
  // class on failure and leaves the old file. No user file: nothing.
  void save() const;
  const std::string& filePath() const { return file_; }
  bool dirty() const { return dirty_; }

 private:
  Dict defaults_;
  Dict user_;
  Dict overrides_;
  std::string file_;
  mutable bool dirty_ = false;
};

// Reads and writes the JSON preference form used by resources and the user file.
std::string prefsToText(const Dict& values);

}  // namespace kit
