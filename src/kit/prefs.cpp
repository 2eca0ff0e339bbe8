/*
 * Stores preferences as defaults, user values and overrides, and answers each read from the
 * strongest layer that has the name. Startup code adds defaults and loads the user file before it
 * takes overrides, because an override is converted to the kind of the value already known. The
 * typed getters share one lookup and raise State instead of converting a wrong kind. Changes go to
 * the user layer and reach the disk when save() is called.
 */
#include "kit/prefs.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "kit/file.h"
#include "kit/json.h"
#include "kit/resource.h"
#include "kit/resource_text.h"

namespace kit {

Prefs::Prefs() = default;

Prefs& Prefs::global() {
  // Built on the first call, which C++ does once even with several threads. Later access to the
  // store takes no lock.
  static Prefs p;
  return p;
}

void Prefs::addDefaults(const ResourceFile& res) { addDefaults(res.preferences()); }

void Prefs::addDefaults(const Dict& values) {
  for (const auto& [k, v] : values) defaults_[k] = v;
}

void Prefs::loadUserFile(const std::string& path) {
  // Kept even when there is no such file, so that save() can create it.
  file_ = path;
  user_.clear();
  dirty_ = false;
  if (!isPlainFile(path)) return;
  ResourceFile rf = ResourceFile::fromText(readFile(path), path);
  user_ = rf.preferences();
}

void Prefs::loadUserFile() { loadUserFile(userFilePath()); }

std::string Prefs::userFilePath() {
  std::string base;
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask: "conf" with HOME=/home/u still
  // gives /home/u/.config. Without either variable the current folder is used.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') {
    base = x;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    base = std::string(h) + "/.config";
  } else {
    base = ".";
  }
  return base + "/sondrx/preferences.vr";
}

// Clears the other two layers as well, so that values from an earlier test or the command line
// can't show through.
void Prefs::useTestFile(const std::string& path) {
  defaults_.clear();
  overrides_.clear();
  loadUserFile(path);
}

namespace {
// A command-line text read as the kind of the value it replaces.
Value convertLike(const Value* like, const std::string& text) {
  // The whole text must be used up: "12px", an empty text, "+5" and a number beyond 64 bits all
  // fail.
  auto asInt = [&](Value& out) {
    std::int64_t v;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
    out = Value(v);
    return true;
  };
  auto asReal = [&](Value& out) {
    double v;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
    out = Value(v);
    return true;
  };
  Value out;
  if (like) {
    switch (like->kind()) {
      case Value::Kind::Int:
        // "2.5" given for an integer falls through to the text below, and getInt() then raises.
        if (asInt(out)) return out;
        break;
      case Value::Kind::Real:
        if (asReal(out)) return out;
        break;
      case Value::Kind::Color:
        if (auto c = Color::parse(text)) return Value(*c);
        break;
      case Value::Kind::Atom:
        return Value(Atom{text});
      default:
        break;
    }
    // Of the wrong kind: kept as text, so a typed read reports it.
    return Value(text);
  }
  // With no known value, "3" becomes an integer, "3.5" a real and "on" a text. An integer too
  // large for 64 bits is read as a real.
  if (asInt(out) || asReal(out)) return out;
  return Value(text);
}
}  // namespace

std::vector<std::string> Prefs::takeOverrides(const std::vector<std::string>& args, bool all) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Leaves the program name alone and needs a following argument, so a trailing "-name" is
    // passed on.
    if (i > 0 && a.size() > 1 && a[0] == '-' && i + 1 < args.size()) {
      std::string name = a.substr(1);
      // The kind comes from the value in effect, so a user value decides before the default does.
      const Value* known = find(name);
      if (known || all) {
        // The next argument is taken even when it starts with a dash, which lets "-offset -5"
        // work.
        overrides_[name] = convertLike(known, args[i + 1]);
        ++i;
        continue;
      }
    }
    rest.push_back(a);
  }
  return rest;
}

void Prefs::setOverride(const std::string& name, const Value& v) { overrides_[name] = v; }

const Value* Prefs::find(const std::string& name) const {
  // The kit:: prefix is needed because the member find() hides the free function.
  if (auto v = kit::find(overrides_, name)) return v;
  if (auto v = kit::find(user_, name)) return v;
  return kit::find(defaults_, name);
}

const Value* Prefs::findDefault(const std::string& name) const { return kit::find(defaults_, name); }

namespace {
// Common first step of the typed getters, so that a missing name gives the same message in each.
const Value& need(const Prefs& p, const std::string& name) {
  const Value* v = p.find(name);
  if (!v) throw State("Preference " + name + " is missing.");
  return *v;
}
[[noreturn]] void mistyped(const std::string& name, const char* kind) {
  throw State("Preference " + name + " is not " + kind + ".");
}
}  // namespace

std::int64_t Prefs::getInt(const std::string& name) const {
  const Value& v = need(*this, name);
  if (!v.isInt()) mistyped(name, "an integer");
  return v.asInt();
}

double Prefs::getReal(const std::string& name) const {
  const Value& v = need(*this, name);
  // Accepts integers too, whereas getInt() refuses a real, even 2.0.
  if (!v.isNumber()) mistyped(name, "a real");
  return v.asReal();
}

std::string Prefs::getText(const std::string& name) const {
  const Value& v = need(*this, name);
  if (!v.isText()) mistyped(name, "a text");
  return v.asText();
}

std::string Prefs::getAtom(const std::string& name) const {
  const Value& v = need(*this, name);
  if (!v.isAtom() && !v.isText()) mistyped(name, "an atom");
  return v.asText();
}

Color Prefs::getColor(const std::string& name) const {
  const Value& v = need(*this, name);
  if (!v.isColor()) mistyped(name, "a colour");
  return v.asColor();
}

Image Prefs::getImage(const std::string& name) const {
  const Value& v = need(*this, name);
  if (!v.isImage()) mistyped(name, "an image");
  return v.asImage();
}

// Returns a reference, not a copy: don't keep it across a set() or remove() of the same name.
const Array& Prefs::getArray(const std::string& name) const {
  const Value& v = need(*this, name);
  if (!v.isArray()) mistyped(name, "an array");
  return v.asArray();
}

std::vector<std::int64_t> Prefs::getIntArray(const std::string& name) const {
  std::vector<std::int64_t> out;
  // One element of the wrong kind rejects the whole array; an empty array gives an empty result.
  for (const auto& e : getArray(name)) {
    if (!e.isInt()) mistyped(name, "an array of integers");
    out.push_back(e.asInt());
  }
  return out;
}

std::vector<double> Prefs::getRealArray(const std::string& name) const {
  std::vector<double> out;
  for (const auto& e : getArray(name)) {
    if (!e.isNumber()) mistyped(name, "an array of reals");
    out.push_back(e.asReal());
  }
  return out;
}

void Prefs::set(const std::string& name, const Value& v) {
  user_[name] = v;
  // A stored value replaces a command-line override for the rest of the run.
  overrides_.erase(name);
  dirty_ = true;
}

void Prefs::remove(const std::string& name) {
  // The override must go too, or find() would still return it instead of the default.
  user_.erase(name);
  overrides_.erase(name);
  dirty_ = true;
}

std::string prefsToText(const Dict& values) {
  return "{\n  \"format\": \"sondrx preferences 1\",\n  \"preferences\": " + restext::fromValue(Value(values), 2) +
         "\n}\n";
}

// Only user_ is written, so overrides and defaults stay out of the file. dirty_ is mutable because
// this method is const.
void Prefs::save() const {
  if (file_.empty()) return;
  auto slash = file_.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    // Make the folder (and ~/.config) on first save.
    std::string dir = file_.substr(0, slash);
    std::string partial;
    std::size_t pos = 0;
    // For /home/u/.config/sondrx this tries /home, /home/u, /home/u/.config and then the full
    // path. Searching from pos + 1 skips the leading slash, and npos makes substr return the whole
    // folder.
    while (pos != std::string::npos) {
      pos = dir.find('/', pos + 1);
      partial = dir.substr(0, pos);
      if (!partial.empty() && !isDirectory(partial)) {
        try {
          // Mode 0700 gives access to the owner alone. Another process may create the folder after
          // the test above, so AlreadyExists is ignored.
          createDirectory(partial, 0700);
        } catch (const AlreadyExists&) {
        }
      }
    }
  }
  writeFileAtomic(file_, prefsToText(user_));
  // Reached only after a successful write; an exception leaves the store marked as changed.
  dirty_ = false;
}

}  // namespace kit
