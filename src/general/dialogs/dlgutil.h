// Dialog-item lookup and small helpers over kit objects.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "kit/app.h"
#include "kit/font.h"
#include "kit/geometry.h"
#include "kit/window.h"

// findItemByName (the kit's): the item of that name, a dialog's items in order, a container searched
// depth first before the items after it. Null when absent; a null dialog or container, or an empty
// name, raises kit::ArgNull.
using kit::findItemByName;
// The container itself when its name matches, else its first match depth first; null for a null
// container.
kit::Item* findItemByTag(const kit::Container* container, const std::string& name);
// Typed lookup: null when absent or of another kind.
template <class T>
T* findItemAs(const kit::Dialog* dialog, const std::string& name) {
  return dynamic_cast<T*>(findItemByName(dialog, name));
}

// The nearest owning container that satisfies `isClass` (any container when empty); null at the
// dialog (the item's dialog() is then the owner).
kit::Container* findOwnerOfClass(const kit::Item* item, const std::function<bool(const kit::Container&)>& isClass = {});
// Makes the item current in each owning container (each container current in the next) and gives
// it its dialog's keyboard focus.
void itemPropagateToOwners(kit::Item* item);
// Takes the item out of its owner and destroys it; an item without an owner is left alone.
void delItemFromOwner(kit::Item* item);

// Item coordinates to window coordinates (screen coordinates with `screen`), and back.
kit::Point itemPointToWindow(const kit::Item& item, kit::Point p, bool screen);
kit::Point itemPointFromWindow(const kit::Item& item, kit::Point p, bool screen);
kit::Rect itemRectInWindow(const kit::Item& item, bool screen);
kit::Rect itemRectInWindowFrom(const kit::Item& item, const kit::Rect& r, bool screen);

// Red, green and blue equal.
bool colorEqual(const kit::Color& a, const kit::Color& b);
// Runs `call` from the event loop after the current callback has returned.
void eventPostDeferred(void* data, std::function<void(void* data)> call);
// Another size of the font's family: the one whose rounded size is the font's rounded size plus
// delta, else the nearest (the first on a tie); nothing when the family has no other size.
std::optional<kit::Font> fontNearestSize(const kit::Font& font, int delta);
// The size fontNearestSize picks from a list of sizes (the font's own size skipped once).
std::optional<double> nearestSize(const std::vector<double>& sizes, double own, int delta);

// Re-lays the cells: read row by row (readOrder != 1) or column by column (readOrder 1), then
// written n to a column (writeOrder 1) or n to a row.
kit::CellList listRelayout(const kit::CellList& list, int readOrder, int writeOrder, int n);

// Reads the item's text as a number. -1 when the text does not begin (after blanks) with a
// number; 0 otherwise, with `out` unchanged for an empty or blank text.
int txtItemGetInt(int& out, const kit::TextItem& item);
int txtItemGetReal(double& out, const kit::TextItem& item);
int txtGetInt(int& out, const std::string& text);
int txtGetReal(double& out, const std::string& text);
// The next line of a text (without its newline); false at the end. The cursor moves past it.
bool txtReadLine(std::string_view& cursor, std::string& line);
