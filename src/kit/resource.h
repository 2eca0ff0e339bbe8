// Resource files: ".vr" files (JSON, see resources/README.md) loaded by name
// from the executable's directory. A file holds dialogs (item trees), menus,
// string arrays, colours, images and preference defaults.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/geometry.h"
#include "kit/image.h"
#include "kit/value.h"

namespace kit {

// One item of a dialog or one entry of a menu, as the resource describes it.
struct ItemSpec {
  std::string kind;  // "button", "label", "text", "textbox", "check", "radio",
                     // "container", "group", "list", "choice", "menubar",
                     // "menu", "entry", "checkentry", "separator", "drawing",
                     // "spacer"
  std::string name;  // may be empty
  std::string title;
  std::optional<Rect> rect;  // in the owner's kit coordinates (y up), when given
  std::string layout;        // containers: "vbox", "hbox", "grid", "form" or "" (fixed rects)
  Dict options;              // every other key of the item's object
  std::vector<ItemSpec> children;

  // Options by name, with a fallback when absent or of another kind.
  std::string text(const std::string& key, const std::string& dflt = "") const;
  std::int64_t integer(const std::string& key, std::int64_t dflt = 0) const;
  bool flag(const std::string& key, bool dflt = false) const;
};

// Item kinds a resource may name: the built-in ones and those a library
// declared (kit::registerItemKind does, with the factory that builds them).
// The parser refuses any other kind with the file and line.
bool isItemKind(const std::string& kind);
void declareItemKind(const std::string& kind);
// The built-in kinds of dialog items (menus add "menu", "entry" and "checkentry").
const std::vector<std::string>& builtinDialogItemKinds();

struct DialogSpec {
  std::string name;
  std::string title;
  Size size;           // 0 = natural size
  std::string layout;  // as for containers ("vbox" when omitted)
  Dict options;
  std::vector<ItemSpec> items;
};

class ResourceFile {
 public:
  // Opens `name` in the executable's directory, or `name` itself when it
  // holds a "/". Raises FileName when missing, ResourceError when malformed
  // (the message names the file, line and column).
  static ResourceFile open(const std::string& name);
  static ResourceFile fromText(const std::string& text, const std::string& origin = "<text>");
  // The executable's directory (where resources are installed), and an override for tests.
  static std::string directory();
  static void setDirectory(const std::string& dir);

  const std::string& path() const { return path_; }

  // Lookups: null (or nullopt) when absent; the `require` forms raise ResourceError.
  const DialogSpec* dialog(const std::string& name) const;
  const DialogSpec& requireDialog(const std::string& name) const;
  const ItemSpec* menu(const std::string& name) const;  // a "menubar" or "menu" spec
  const std::vector<std::string>* strings(const std::string& name) const;
  const std::vector<std::string>& requireStrings(const std::string& name) const;
  std::optional<Color> color(const std::string& name) const;
  Image image(const std::string& name) const;  // null image when absent
  Image requireImage(const std::string& name) const;
  const Dict& preferences() const { return prefs_; }

  std::vector<std::string> dialogNames() const;

 private:
  std::string path_;
  std::map<std::string, DialogSpec> dialogs_;
  std::map<std::string, ItemSpec> menus_;
  std::map<std::string, std::vector<std::string>> strings_;
  std::map<std::string, Color> colors_;
  std::map<std::string, Image> images_;
  Dict prefs_;
  friend struct ResourceParser;
};

}  // namespace kit
