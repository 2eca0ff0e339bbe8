/*
 * Loads resource text into tables of dialogs, menus, string arrays, colours, images and
 * preferences, and converts between JSON and kit values. ResourceFile::open picks a path and hands
 * the file's text to fromText, which parses it into a JSON tree and lets ResourceParser walk that
 * tree into a new ResourceFile. Bad content throws on the way, so a caller never receives a
 * half-filled file. The known item kinds and the directory override are shared by the whole
 * process, so a custom kind has to be declared before a resource that uses it is parsed.
 */
#include "kit/resource.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <set>
#include <vector>

#include "kit/exception.h"
#include "kit/file.h"
#include "kit/json.h"
#include "kit/resource_text.h"

namespace kit {

namespace restext {

namespace {
// Builds messages such as "a.vr:12: bad colour". Because it never returns, callers can use a value
// right after the check that rejects it.
[[noreturn]] void bad(const std::string& origin, const json::Node& n, const std::string& what) {
  throw ResourceError(origin + ":" + std::to_string(n.line) + ": " + what);
}
// Returns -1 for anything but a hex digit, so callers must test the result before combining
// digits.
int hexv(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// Limits each side of an image, which also keeps the index arithmetic on rows and pixels well
// within int.
constexpr int kMaxImageSide = 4096;
}  // namespace

// Reads either of two forms. When "argb" is present it wins and "rows" is ignored; otherwise
// "rows" is drawn through a palette of characters.
Image toImage(const json::Node& n, const std::string& origin) {
  if (!n.isObject()) bad(origin, n, "an image must be an object");
  const json::Node* rows = n.get("rows");
  const json::Node* argb = n.get("argb");
  if (argb) {
    // One string per row, top row first, 8 hex digits (rrggbbaa) per pixel.
    if (!argb->isArray() || argb->items.empty()) bad(origin, n, "\"argb\" must be a list of rows");
    int h = static_cast<int>(argb->items.size());
    std::size_t len = argb->items[0].s.size();
    // The first row fixes the width for all: 32 digits make 4 pixels. Later rows are compared with
    // this length before their digits are indexed.
    if (len == 0 || len % 8 || len / 8 > kMaxImageSide || h > kMaxImageSide) bad(origin, n, "bad \"argb\" size");
    int w = static_cast<int>(len / 8);
    Image img(w, h, true);
    for (int r = 0; r < h; ++r) {
      const json::Node& row = argb->items[r];
      if (!row.isString() || row.s.size() != len) bad(origin, row, "\"argb\" rows must have equal lengths");
      for (int x = 0; x < w; ++x) {
        int v[4];
        for (int k = 0; k < 4; ++k) {
          // Each channel takes two digits. For pixel 1, channel 2, they are at 8 + 4 = 12 and 13,
          // and the digits "80" give 8 * 16 + 0 = 128.
          int hi = hexv(row.s[x * 8 + k * 2]), lo = hexv(row.s[x * 8 + k * 2 + 1]);
          if (hi < 0 || lo < 0) bad(origin, row, "bad hex digit in \"argb\"");
          v[k] = hi * 16 + lo;
        }
        // The text starts with the top row but image y grows upwards, so with h = 3 text row 0
        // lands at y = 2.
        img.setPixel(x, h - 1 - r, Color::rgb(v[0], v[1], v[2], v[3]));
      }
    }
    return img;
  }
  if (!rows || !rows->isArray() || rows->items.empty()) bad(origin, n, "an image needs \"rows\" or \"argb\"");
  std::vector<std::pair<char, std::optional<Color>>> palette;
  // A palette in the file replaces the default one as a whole, so it has to list '#', '.' and
  // space itself if the rows use them.
  if (const json::Node* pal = n.get("palette")) {
    if (!pal->isObject()) bad(origin, *pal, "\"palette\" must be an object");
    for (const auto& [k, v] : pal->members) {
      // The key must be a single byte, so a character that UTF-8 encodes in several bytes is
      // refused.
      if (k.size() != 1) bad(origin, v, "palette keys are single characters");
      if (v.kind == json::Node::Kind::Null) {
        palette.emplace_back(k[0], std::nullopt);
      } else {
        auto c = v.isString() ? Color::parse(v.s) : std::nullopt;
        if (!c) bad(origin, v, "bad palette colour");
        palette.emplace_back(k[0], c);
      }
    }
  } else {
    palette = {{'#', colors::black}, {'.', std::nullopt}, {' ', std::nullopt}};
  }
  std::vector<std::string> lines;
  for (const auto& r : rows->items) {
    if (!r.isString()) bad(origin, r, "image rows must be texts");
    lines.push_back(r.s);
  }
  // The rows list was checked to be non-empty above, so lines[0] exists here.
  if (lines.size() > kMaxImageSide || lines[0].size() > kMaxImageSide || lines[0].empty())
    bad(origin, n, "bad image size");
  for (const auto& l : lines)
    if (l.size() != lines[0].size()) bad(origin, n, "image rows must have equal lengths");
  return Image::fromRows(lines, palette);
}

// Converts recursively. Booleans become the integers 1 and 0, so they are written back as numbers.
// With a null images pointer every image given by name is refused, while an image given as an
// object still works.
Value toValue(const json::Node& n, const std::string& origin, const std::map<std::string, Image>* images) {
  using K = json::Node::Kind;
  switch (n.kind) {
    case K::Null:
      return Value();
    case K::Bool:
      return Value(n.b ? 1 : 0);
    case K::Int:
      return Value(n.i);
    case K::Real:
      return Value(n.r);
    case K::String:
      return Value(n.s);
    case K::Array: {
      Array a;
      a.reserve(n.items.size());
      for (const auto& i : n.items) a.push_back(toValue(i, origin, images));
      return Value(std::move(a));
    }
    case K::Object: {
      // An object with exactly one member named color, atom or image is a tagged value. One more
      // member makes it a plain dictionary: {"color": "#ff0000", "x": 1} becomes a Dict with two
      // entries.
      if (n.members.size() == 1) {
        const auto& [k, v] = n.members[0];
        if (k == "color") {
          auto c = v.isString() ? Color::parse(v.s) : std::nullopt;
          if (!c) bad(origin, v, "bad colour");
          return Value(*c);
        }
        if (k == "atom") {
          if (!v.isString()) bad(origin, v, "an atom must be a text");
          return Value(Atom{v.s});
        }
        if (k == "image") {
          // A text is the name of an image already loaded; anything else has to be an image
          // object, decoded on the spot.
          if (v.isString()) {
            if (images) {
              auto it = images->find(v.s);
              if (it != images->end()) return Value(it->second);
            }
            bad(origin, v, "no image named \"" + v.s + "\"");
          }
          return Value(toImage(v, origin));
        }
      }
      Dict d;
      for (const auto& [k, v] : n.members) d[k] = toValue(v, origin, images);
      return Value(std::move(d));
    }
  }
  return Value();
}

// Writes the notation that toValue reads. The indent is that of the line the value starts on, so
// the opening bracket gets no padding and dictionary entries get two more spaces: at indent 0, a =
// 1 gives "{", then "  "a": 1", then "}" on lines of their own.
std::string fromValue(const Value& v, int indent) {
  std::string pad(static_cast<std::size_t>(indent), ' ');
  switch (v.kind()) {
    case Value::Kind::None:
      return "null";
    case Value::Kind::Int:
      return std::to_string(v.asInt());
    case Value::Kind::Real:
      return json::formatReal(v.asReal());
    case Value::Kind::Text:
      return json::quote(v.asText());
    case Value::Kind::Atom:
      return "{\"atom\": " + json::quote(v.asAtom().name) + "}";
    case Value::Kind::Color:
      return "{\"color\": \"" + v.asColor().name() + "\"}";
    case Value::Kind::Image: {
      const Image& im = v.asImage();
      std::string s = "{\"image\": {\"argb\": [";
      char buf[16];
      // Runs from the highest y down so that the top row is written first, mirroring the flip in
      // toImage. Row 0 therefore comes last and is the one without a comma.
      for (int r = im.height() - 1; r >= 0; --r) {
        s += "\n" + pad + "  \"";
        for (int x = 0; x < im.width(); ++x) {
          Color c = im.pixel(x, r);
          std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
          s += buf;
        }
        s += r ? "\"," : "\"";
      }
      return s + "]}}";
    }
    case Value::Kind::Array: {
      std::string s = "[";
      const auto& a = v.asArray();
      for (std::size_t i = 0; i < a.size(); ++i) s += (i ? ", " : "") + fromValue(a[i], indent + 2);
      return s + "]";
    }
    case Value::Kind::Dict: {
      std::string s = "{";
      bool first = true;
      // Each entry brings its own line break, preceded by a comma after the first. An empty
      // dictionary stays on one line as "{}".
      for (const auto& [k, e] : v.asDict()) {
        s += (first ? "\n" : ",\n") + pad + "  " + json::quote(k) + ": " + fromValue(e, indent + 2);
        first = false;
      }
      return s + (first ? "}" : "\n" + pad + "}");
    }
  }
  return "null";
}

}  // namespace restext

// ---------------------------------------------------------------- specs

std::string ItemSpec::text(const std::string& key, const std::string& dflt) const {
  const Value* v = find(options, key);
  return v && (v->isText() || v->isAtom()) ? v->asText() : dflt;
}

// A JSON true reads as 1 here, since toValue stores booleans as integers. A real number gives the
// default.
std::int64_t ItemSpec::integer(const std::string& key, std::int64_t dflt) const {
  const Value* v = find(options, key);
  return v && v->isInt() ? v->asInt() : dflt;
}

// Any non-zero integer counts as true, which covers both JSON true and 1.
bool ItemSpec::flag(const std::string& key, bool dflt) const {
  const Value* v = find(options, key);
  return v && v->isInt() ? v->asInt() != 0 : dflt;
}

namespace {
std::set<std::string>& declaredKinds() {
  // Built on first use, so a static initializer in another source file can declare a kind without
  // depending on initialization order.
  static std::set<std::string> kinds = [] {
    std::set<std::string> k(builtinDialogItemKinds().begin(), builtinDialogItemKinds().end());
    k.insert({"menu", "entry", "checkentry"});
    return k;
  }();
  return kinds;
}
}  // namespace

// Has to return the same vector every time, because declaredKinds takes begin and end from two
// separate calls.
const std::vector<std::string>& builtinDialogItemKinds() {
  static const std::vector<std::string> kinds = {"button",    "label",  "text",      "textbox", "check",
                                                 "radio",     "choice", "list",      "menubar", "drawing",
                                                 "separator", "spacer", "container", "group"};
  return kinds;
}

bool isItemKind(const std::string& kind) { return declaredKinds().count(kind) != 0; }
void declareItemKind(const std::string& kind) {
  // An empty name is ignored, and declaring a kind twice changes nothing because the kinds form a
  // set.
  if (!kind.empty()) declaredKinds().insert(kind);
}

// Walks the JSON tree and fills the ResourceFile's private tables, to which it has access as a
// friend. It holds only references to the file and the origin, so it must not outlive either.
struct ResourceParser {
  ResourceFile& rf;
  const std::string& origin;

  [[noreturn]] void bad(const json::Node& n, const std::string& what) {
    throw ResourceError(origin + ":" + std::to_string(n.line) + ": " + what);
  }
  // Returns the node it checked, so a loop can test and iterate in one expression.
  const json::Node& object(const json::Node& n, const char* what) {
    if (!n.isObject()) bad(n, std::string(what) + " must be an object");
    return n;
  }
  // Either returns a rectangle or throws. The range is tested before the cast to int, so no value
  // is cut off, and x + width stays at or below 65534.
  std::optional<Rect> rect(const json::Node& n) {
    if (!n.isArray() || n.items.size() != 4) bad(n, "\"rect\" must be [x, y, width, height]");
    int v[4];
    for (int k = 0; k < 4; ++k) {
      const auto& e = n.items[k];
      if (e.kind != json::Node::Kind::Int || e.i < -32768 || e.i > 32767) bad(e, "\"rect\" values are integers");
      v[k] = static_cast<int>(e.i);
    }
    if (v[2] < 0 || v[3] < 0) bad(n, "\"rect\" size must not be negative");
    return Rect{v[0], v[1], v[2], v[3]};
  }
  // Builds one item and, recursively, its children. The kind is validated before the loop over the
  // members, which can then copy its text without another check.
  ItemSpec item(const json::Node& n, int depth) {
    object(n, "an item");
    // Top-level items and menus start at depth 1, so 64 levels are accepted and the 65th is
    // refused. This bounds the recursion on deeply nested input.
    if (depth > 64) bad(n, "items nested too deeply");
    ItemSpec s;
    const json::Node* kind = n.get("kind");
    if (!kind || !kind->isString() || kind->s.empty()) bad(n, "an item needs a \"kind\"");
    if (!isItemKind(kind->s)) bad(*kind, "unknown item kind \"" + kind->s + "\"");
    for (const auto& [k, v] : n.members) {
      if (k == "kind") {
        s.kind = v.s;
      } else if (k == "name" || k == "title" || k == "layout") {
        if (!v.isString()) bad(v, "\"" + k + "\" must be a text");
        (k == "name" ? s.name : k == "title" ? s.title : s.layout) = v.s;
      } else if (k == "rect") {
        s.rect = rect(v);
      } else if (k == "items") {
        if (!v.isArray()) bad(v, "\"items\" must be a list");
        for (const auto& c : v.items) s.children.push_back(item(c, depth + 1));
      } else {
        // Any other key becomes an option, so a misspelt key raises no error and ends up here.
        // Image names resolve against the images that run has already loaded.
        s.options[k] = restext::toValue(v, origin, &rf.images_);
      }
    }
    return s;
  }
  void dialogs(const json::Node& n) {
    for (const auto& [name, d] : object(n, "\"dialogs\"").members) {
      object(d, "a dialog");
      DialogSpec s;
      s.name = name;
      // Set before the members are read, so "vbox" applies only when the key is absent; an
      // explicit "" stays empty.
      s.layout = "vbox";
      for (const auto& [k, v] : d.members) {
        if (k == "title" || k == "layout") {
          if (!v.isString()) bad(v, "\"" + k + "\" must be a text");
          (k == "title" ? s.title : s.layout) = v.s;
        } else if (k == "size") {
          // The list type and count are tested first, since the later conditions index both
          // elements.
          if (!v.isArray() || v.items.size() != 2 || v.items[0].kind != json::Node::Kind::Int ||
              v.items[1].kind != json::Node::Kind::Int || v.items[0].i < 0 || v.items[1].i < 0 ||
              v.items[0].i > 16384 || v.items[1].i > 16384)
            bad(v, "\"size\" must be [width, height]");
          s.size = Size{static_cast<int>(v.items[0].i), static_cast<int>(v.items[1].i)};
        } else if (k == "items") {
          if (!v.isArray()) bad(v, "\"items\" must be a list");
          for (const auto& c : v.items) s.items.push_back(item(c, 1));
        } else {
          s.options[k] = restext::toValue(v, origin, &rf.images_);
        }
      }
      // Stored only once the dialog is complete; s is moved from and not used again.
      rf.dialogs_[name] = std::move(s);
    }
  }
  void run(const json::Node& root) {
    object(root, "a resource file");
    // Images first: dialogs and preferences may name them.
    if (const json::Node* im = root.get("images"))
      for (const auto& [name, v] : object(*im, "\"images\"").members) rf.images_[name] = restext::toImage(v, origin);
    // The other sections are taken in the order the tree gives them, which works because the only
    // names they look up are those of images.
    for (const auto& [k, v] : root.members) {
      if (k == "images") continue;
      if (k == "dialogs") {
        dialogs(v);
      } else if (k == "menus") {
        for (const auto& [name, m] : object(v, "\"menus\"").members) {
          ItemSpec s = item(m, 1);
          // A menu without a name of its own takes its key. When both exist they may differ:
          // lookup goes by the key, while the spec keeps its own name.
          if (s.name.empty()) s.name = name;
          rf.menus_[name] = std::move(s);
        }
      } else if (k == "strings") {
        for (const auto& [name, a] : object(v, "\"strings\"").members) {
          if (!a.isArray()) bad(a, "a string array must be a list");
          std::vector<std::string> out;
          for (const auto& e : a.items) {
            if (!e.isString()) bad(e, "string arrays hold texts");
            out.push_back(e.s);
          }
          rf.strings_[name] = std::move(out);
        }
      } else if (k == "colors") {
        for (const auto& [name, c] : object(v, "\"colors\"").members) {
          auto col = c.isString() ? Color::parse(c.s) : std::nullopt;
          if (!col) bad(c, "bad colour");
          rf.colors_[name] = *col;
        }
      } else if (k == "preferences") {
        for (const auto& [name, p] : object(v, "\"preferences\"").members)
          rf.prefs_[name] = restext::toValue(p, origin, &rf.images_);
      } else if (k == "format" || k == "comment") {
        // Documentation keys.
      } else {
        // Unlike an unknown key in an item or dialog, an unknown section rejects the whole
        // resource.
        bad(v, "unknown section \"" + k + "\"");
      }
    }
  }
};

namespace {
// An empty text means that no override is set.
std::string& resourceDirOverride() {
  static std::string dir;
  return dir;
}
}  // namespace

// Uses the override if there is one, otherwise the folder of the running program, found through
// Linux's /proc. "/opt/app/bin/tool" gives "/opt/app/bin", and "/tool" gives an empty text, from
// which open still builds "/name". If the link can't be read, the result is ".".
std::string ResourceFile::directory() {
  if (!resourceDirOverride().empty()) return resourceDirOverride();
  std::vector<char> buf(PATH_MAX + 1);
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return ".";
  // readlink adds no terminating zero, so the returned length has to delimit the text.
  std::string p(buf.data(), static_cast<std::size_t>(n));
  auto slash = p.rfind('/');
  return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

// Passing an empty text removes the override, and directory goes back to the program's own folder.
void ResourceFile::setDirectory(const std::string& dir) { resourceDirOverride() = dir; }

ResourceFile ResourceFile::open(const std::string& name) {
  // Without this check an empty name would produce the path of the directory itself.
  if (name.empty()) throw ArgNull("No resource file name specified");
  std::string path = name.find('/') != std::string::npos ? name : directory() + "/" + name;
  ResourceFile rf = fromText(readFile(path), path);
  return rf;
}

// The origin is kept as the path, so it appears both in errors raised while parsing and in those
// the require lookups raise later.
ResourceFile ResourceFile::fromText(const std::string& text, const std::string& origin) {
  ResourceFile rf;
  rf.path_ = origin;
  json::Node root = json::parse(text, origin);
  ResourceParser{rf, origin}.run(root);
  return rf;
}

// The pointer refers into this object's own map, so it must not be used after the ResourceFile is
// gone. The same holds for menu and strings, and for the references from requireDialog and
// requireStrings.
const DialogSpec* ResourceFile::dialog(const std::string& name) const {
  auto it = dialogs_.find(name);
  return it == dialogs_.end() ? nullptr : &it->second;
}

const DialogSpec& ResourceFile::requireDialog(const std::string& name) const {
  if (auto d = dialog(name)) return *d;
  throw ResourceError(path_ + ": no dialog \"" + name + "\"");
}

const ItemSpec* ResourceFile::menu(const std::string& name) const {
  auto it = menus_.find(name);
  return it == menus_.end() ? nullptr : &it->second;
}

const std::vector<std::string>* ResourceFile::strings(const std::string& name) const {
  auto it = strings_.find(name);
  return it == strings_.end() ? nullptr : &it->second;
}

const std::vector<std::string>& ResourceFile::requireStrings(const std::string& name) const {
  if (auto s = strings(name)) return *s;
  throw ResourceError(path_ + ": no string array \"" + name + "\"");
}

std::optional<Color> ResourceFile::color(const std::string& name) const {
  auto it = colors_.find(name);
  if (it == colors_.end()) return std::nullopt;
  return it->second;
}

Image ResourceFile::image(const std::string& name) const {
  auto it = images_.find(name);
  return it == images_.end() ? Image() : it->second;
}

Image ResourceFile::requireImage(const std::string& name) const {
  // Searches the map itself, because image returns an Image even for an absent name and so gives
  // no direct sign that it is missing.
  auto it = images_.find(name);
  if (it == images_.end()) throw ResourceError(path_ + ": no image \"" + name + "\"");
  return it->second;
}

// The names come out sorted, as the map keeps them, not in the order of the resource text.
std::vector<std::string> ResourceFile::dialogNames() const {
  std::vector<std::string> out;
  for (const auto& [k, v] : dialogs_) out.push_back(k);
  return out;
}

}  // namespace kit
