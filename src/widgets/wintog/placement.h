// Window placement texts: where a window opens, relative to the screen, as the preferences
// "<window>Edge", "<window>Extent", "<window>Width" and "<window>Height" say.
//
// Coordinates are the kit's: y grows upward and a rectangle's y is its bottom edge.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct PlaceRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PlaceRect&) const = default;
};

// Horizontal: "CENTER", or "LEFT"/"RIGHT" and a percentage of the screen width (the gap between the
// screen edge and the window edge). Vertical: "CENTER", or "TOP"/"BOTTOM" and a percentage of the
// screen height. Keywords are upper case. Returns the moved rectangle, or nothing when either text is
// malformed (the window then stays where it is).
std::optional<PlaceRect> placeWindow(const PlaceRect& window, const PlaceRect& screen, std::string_view horizontal,
                                     std::string_view vertical);

// Width and height in percent of the screen's; a missing, malformed or negative one keeps the
// window's own.
PlaceRect placeWindowSize(const PlaceRect& window, const PlaceRect& screen, std::string_view width,
                          std::string_view height);

struct PlaceTexts {
  std::string horizontal, vertical;
};
// The texts that would place the window where it is: the nearer edge of each pair and its gap.
PlaceTexts placeWindowSave(const PlaceRect& window, const PlaceRect& screen);

struct SizeTexts {
  std::string width, height;
};
SizeTexts placeWindowSaveSize(const PlaceRect& window, const PlaceRect& screen);

// A real as placement texts write it: shortest round-trip decimal digits, exponent form only
// below 1e-8 or above 1e8 in magnitude.
std::string placeFormatReal(double v);
// A whole word as a real (no locale, the whole word must be a number).
std::optional<double> placeParseReal(std::string_view word);
