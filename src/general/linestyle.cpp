/*
 * Builds dash styles from a name and hands them to a port. lineStyleLoad resets the style, then
 * takes a built-in pattern for a "dash-" name or reads pattern, offset and colour from the
 * preferences in that order. dash() packs pattern and offset for lineStyleApply; the colour is not
 * part of it, so callers fetch it with color().
 */
#include "general/linestyle.h"

#include <charconv>

#include "error/error.h"
#include "kit/prefs.h"

namespace {

// Wraps n into the table: 7 gives entry 2, {10, 2}, and -1 gives entry 4. Entry 0 is the empty
// pattern.
const std::vector<float>& builtinPattern(int n) {
  static const std::vector<float> table[kBuiltinDashes] = {{}, {2, 2}, {10, 2}, {6, 2, 2, 2}, {6, 2, 2, 2, 2, 2}};
  int m = n % kBuiltinDashes;
  return table[m < 0 ? m + kBuiltinDashes : m];
}

// The number after "dash-"; 0 when there is none.
int dashIndex(std::string_view digits) {
  long long v = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  (void)p;
  if (ec != std::errc()) return 0;
  // Reduced while still a long long, so a large number cannot be cut off by the narrowing to int.
  return static_cast<int>(v % kBuiltinDashes);
}

}  // namespace

LineStyle::LineStyle(std::vector<float> pattern, float offset, float second, std::optional<kit::Color> color)
    : pattern_(std::move(pattern)), offset_(offset), second_(second), color_(color) {}

// name_ is left out on purpose of the initialisers, so the copy starts unnamed; a defaulted
// constructor would carry it over.
LineStyle::LineStyle(const LineStyle& o)
    : pattern_(o.pattern_), offset_(o.offset_), second_(o.second_), color_(o.color_) {}

LineStyle& LineStyle::operator=(const LineStyle& o) {
  // Assigning a style to itself must leave it as it is, name included.
  if (this != &o) {
    pattern_ = o.pattern_;
    offset_ = o.offset_;
    second_ = o.second_;
    color_ = o.color_;
    name_.reset();
  }
  return *this;
}

void LineStyle::lineStyleLoad(const std::string& name) {
  // Everything is cleared first, so a failed load shows none of the previous style's values. The
  // name is set even when the load then fails.
  pattern_.clear();
  offset_ = 0;
  second_ = 0;
  color_.reset();
  name_ = name;

  static constexpr std::string_view kDash = "dash-";
  if (name.compare(0, kDash.size(), kDash) == 0) {
    pattern_ = builtinPattern(dashIndex(std::string_view(name).substr(kDash.size())));
    return;
  }

  const kit::Prefs& prefs = kit::Prefs::global();
  const std::string patternKey = name + "Pattern";
  const kit::Value* p = prefs.find(patternKey);
  if (p == nullptr) {
    errPostMessage("Couldn't load " + patternKey + " line style preference.", ErrSeverity::Loading);
    return;
  }
  if (!p->isArray()) {
    errPostMessage("Couldn't find line dash pattern preference.", ErrSeverity::Loading);
    return;
  }
  for (const kit::Value& e : p->asArray()) {
    if (!e.isNumber()) {
      errPostMessage("Error loading elements of dash pattern.", ErrSeverity::Loading);
      return;
    }
    // Elements are added as they are read, so a bad third element leaves the first two in the
    // pattern.
    pattern_.push_back(static_cast<float>(e.asReal()));
  }

  const std::string offsetKey = name + "Offset";
  const kit::Value* o = prefs.find(offsetKey);
  if (o == nullptr) {
    errPostMessage("Couldn't load " + offsetKey + " line style preference.", ErrSeverity::Loading);
    return;
  }
  if (!o->isNumber()) {
    errPostMessage("Couldn't find line dash offset preference.", ErrSeverity::Loading);
    return;
  }
  offset_ = static_cast<float>(o->asReal());

  const std::string colorKey = name + "Color";
  const kit::Value* c = prefs.find(colorKey);
  // A colour value is taken directly and a text value is parsed; if neither yields a colour, the
  // pattern and offset already read stay in force.
  std::optional<kit::Color> color;
  if (c != nullptr && c->isColor()) color = c->asColor();
  if (c != nullptr && c->isText()) color = kit::Color::parse(c->asText());
  if (!color) {
    errPostMessage("Couldn't load " + colorKey + " line style color preference.", ErrSeverity::Loading);
    return;
  }
  color_ = color;
}

kit::Dash LineStyle::dash() const {
  kit::Dash d;
  d.pattern.assign(pattern_.begin(), pattern_.end());
  d.offset = offset_;
  return d;
}

void LineStyle::lineStyleApply(kit::Port& port) const { port.setDash(dash()); }

void LineStyle::lineStyleSolid(kit::Port& port) { port.setSolid(); }

// A negative n works too: -1 makes "dash--1", which parses as -1 and wraps to the last built-in.
LineStyle lineStyleByIndex(int n) { return lineStyleByName("dash-" + std::to_string(n)); }

// The local is returned by move or in place, so the result keeps its name, unlike one from
// lineStyleCopy.
LineStyle lineStyleByName(const std::string& name) {
  LineStyle s;
  s.lineStyleLoad(name);
  return s;
}

LineStyle lineStyleCopy(const LineStyle& source) { return LineStyle(source); }
