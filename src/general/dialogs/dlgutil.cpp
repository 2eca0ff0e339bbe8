/*
 * Walks the kit's ownership tree up and down and adds small conversions for coordinates, fonts,
 * list cells and text. Lookups descend through a container's children, while the owner functions
 * climb by owner() until it gives null; the dialog is then reached through dialog(). Nothing here
 * keeps state between calls: txtReadLine, for one, stores its position in the caller's cursor.
 */
#include "general/dialogs/dlgutil.h"

#include <charconv>
#include <cmath>

#include "kit/exception.h"

kit::Item* findItemByTag(const kit::Container* container, const std::string& name) {
  // Tested before the container, so an empty name raises even when the container is null.
  if (name.empty()) throw kit::ArgNull("findItemByTag: no name");
  if (container == nullptr) return nullptr;
  if (container->name() == name) return const_cast<kit::Container*>(container);
  for (kit::Item* child : container->children()) {
    if (child->name() == name) return child;
    if (child->isContainer()) {
      if (kit::Item* found = findItemByTag(static_cast<const kit::Container*>(child), name)) return found;
    }
  }
  return nullptr;
}

kit::Container* findOwnerOfClass(const kit::Item* item, const std::function<bool(const kit::Container&)>& isClass) {
  if (item == nullptr) throw kit::ArgNull("findOwnerOfClass: no item");
  // The climb starts at the owner, so an item that is itself a matching container is not its own
  // answer.
  for (kit::Container* c = item->owner(); c != nullptr; c = c->owner()) {
    if (!isClass || isClass(*c)) return c;
  }
  return nullptr;
}

void itemPropagateToOwners(kit::Item* item) {
  if (item == nullptr) throw kit::ArgNull("itemPropagateToOwners: no item");
  // For an item in B, itself in A, B gets the item as current and then A gets B.
  kit::Item* below = item;
  for (kit::Container* c = item->owner(); c != nullptr; c = c->owner()) {
    c->setCurrent(below);
    below = c;
  }
  // Our dialogs give the keyboard focus to their current item itself (no delegation through
  // containers), so the item, not its topmost container, becomes the dialog's current item.
  if (kit::Dialog* d = item->dialog()) d->setCurrent(item);
}

void delItemFromOwner(kit::Item* item) {
  if (item == nullptr) return;
  if (kit::Container* c = item->owner()) {
    c->remove(item);
  } else if (kit::Dialog* d = item->dialog()) {
    d->remove(item);
  }
}

kit::Point itemPointToWindow(const kit::Item& item, kit::Point p, bool screen) { return item.toWindow(p, screen); }

kit::Point itemPointFromWindow(const kit::Item& item, kit::Point p, bool screen) { return item.fromWindow(p, screen); }

kit::Rect itemRectInWindow(const kit::Item& item, bool screen) { return item.rectInWindow(screen); }

kit::Rect itemRectInWindowFrom(const kit::Item& item, const kit::Rect& r, bool screen) {
  // Just the corner is converted; width and height pass through unchanged.
  kit::Point corner = item.toWindow(kit::Point{r.x, r.y}, screen);
  return kit::Rect{corner.x, corner.y, r.width, r.height};
}

bool colorEqual(const kit::Color& a, const kit::Color& b) { return a.sameRgb(b); }

void eventPostDeferred(void* data, std::function<void(void*)> call) {
  // The closure owns `call` but holds `data` as a bare pointer, so anything the call reads through
  // it must still exist when the event loop gets there.
  kit::App::instance().postDeferred([data, call = std::move(call)] { call(data); }, data);
}

std::optional<double> nearestSize(const std::vector<double>& sizes, double own, int delta) {
  // Sizes are compared as whole numbers, halves rounding up. With sizes 9, 10, 12, 14, own size 10
  // and delta 1 the target is 11: 10 is skipped, 9 is 2 away, 12 is 1 away and wins.
  const long target = std::lround(std::floor(own + 0.5)) + delta;
  bool skipped = false;
  std::optional<double> best;
  long bestDistance = 0;
  for (double s : sizes) {
    if (!skipped && s == own) {
      skipped = true;
      continue;
    }
    long rounded = std::lround(std::floor(s + 0.5));
    if (rounded == target) return s;
    long distance = std::labs(rounded - target);
    // The strict comparison keeps the earlier size on a tie.
    if (!best || distance < bestDistance) {
      best = s;
      bestDistance = distance;
    }
  }
  return best;
}

std::optional<kit::Font> fontNearestSize(const kit::Font& font, int delta) {
  auto s = nearestSize(font.availableSizes(), font.size(), delta);
  if (!s) return std::nullopt;
  return font.withSize(*s);
}

kit::CellList listRelayout(const kit::CellList& list, int readOrder, int writeOrder, int n) {
  // Keeps the division and remainder below defined for a zero or negative n.
  if (n < 1) n = 1;
  std::vector<const kit::Cell*> cells;
  if (readOrder == 1) {
    for (int c = 0; c < list.columns(); ++c)
      for (int r = 0; r < list.rows(); ++r) cells.push_back(list.get(r, c));
  } else {
    for (int r = 0; r < list.rows(); ++r)
      for (int c = 0; c < list.columns(); ++c) cells.push_back(list.get(r, c));
  }
  kit::CellList out;
  int i = 0;
  for (const kit::Cell* cell : cells) {
    // Cells a b c / d e f read by rows and written with writeOrder 1 and n 2 become a c e / b d f.
    int row = writeOrder == 1 ? i % n : i / n;
    int col = writeOrder == 1 ? i / n : i % n;
    kit::Cell& dst = out.at(row, col);
    // A missing cell still uses up its position, so the cells after it do not shift.
    if (cell != nullptr) dst = *cell;
    ++i;
  }
  return out;
}

namespace {

std::string_view skipBlanks(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
  return t.substr(i);
}

// Trailing text is ignored, so "12abc" gives 12. A number too large for T gives -1, like text
// without a number, and leaves `out` alone.
template <class T>
int leadingNumber(T& out, const std::string& text) {
  std::string_view t = skipBlanks(text);
  if (t.empty()) return 0;
  // std::from_chars accepts a minus sign but no plus sign.
  if (t[0] == '+') t.remove_prefix(1);
  T v{};
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  (void)p;
  if (ec != std::errc()) return -1;
  out = v;
  return 0;
}

}  // namespace

int txtGetInt(int& out, const std::string& text) { return leadingNumber(out, text); }
int txtGetReal(double& out, const std::string& text) { return leadingNumber(out, text); }
int txtItemGetInt(int& out, const kit::TextItem& item) { return txtGetInt(out, item.text()); }
int txtItemGetReal(double& out, const kit::TextItem& item) { return txtGetReal(out, item.text()); }

// "a\n\nb" yields "a", "" and "b"; a final newline adds no empty line. The cursor is a view, so
// the text behind it must outlive the loop.
bool txtReadLine(std::string_view& cursor, std::string& line) {
  if (cursor.empty()) return false;
  std::size_t nl = cursor.find('\n');
  if (nl == std::string_view::npos) {
    line.assign(cursor);
    cursor = {};
  } else {
    line.assign(cursor.substr(0, nl));
    cursor.remove_prefix(nl + 1);
  }
  return true;
}
