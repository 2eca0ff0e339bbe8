/*
 * Converts between window rectangles and texts that describe them as percentages of a screen. For
 * placing, each text is split into words, parsed into an anchor and a percentage, and turned into
 * a coordinate; for saving, the gaps to the screen edges are measured and the smaller of each pair
 * is written out. The functions work on plain values and touch no window, and malformed text is
 * reported as an empty optional or leaves a size unchanged.
 */
#include "widgets/wintog/placement.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace {

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

// Low is the edge with the smaller coordinate (left or bottom), High the opposite one.
enum class Anchor { Low, High, Center };

struct Axis {
  Anchor anchor;
  double percent;
};

// "CENTER" | low-word number | high-word number.
std::optional<Axis> parseAxis(std::string_view text, std::string_view low, std::string_view high) {
  auto w = words(text);
  if (w.empty()) return std::nullopt;
  // CENTER needs no number, and further words are ignored.
  if (w[0] == "CENTER") return Axis{Anchor::Center, 0};
  Anchor a;
  if (w[0] == low) {
    a = Anchor::Low;
  } else if (w[0] == high) {
    a = Anchor::High;
  } else {
    return std::nullopt;
  }
  if (w.size() < 2) return std::nullopt;
  auto p = placeParseReal(w[1]);
  if (!p) return std::nullopt;
  return Axis{a, *p};
}

// percent of extent, truncated toward zero. The tiny nudge keeps a saved gap from coming back one
// pixel short after its round trip through a decimal text.
std::optional<int> scaled(double percent, int extent) {
  double v = percent * 0.01 * extent;
  // The nudge follows the sign, so both directions move away from zero: 28.99999999 becomes
  // 29.00000009 and truncates to 29.
  v += std::copysign(1e-7, v);
  // Checked before the cast, because converting a double that does not fit into int is undefined.
  if (!std::isfinite(v) || std::fabs(v) > 1e9) return std::nullopt;
  return static_cast<int>(std::trunc(v));
}

// On a screen 1920 wide starting at 0, a window 400 wide goes to 760 for CENTER, 192 for LEFT 10
// and 1920 - 400 - 192 = 1328 for RIGHT 10.
std::optional<int> place(const Axis& a, int screenPos, int screenExtent, int windowExtent) {
  if (a.anchor == Anchor::Center) return screenPos + screenExtent / 2 - windowExtent / 2;
  auto d = scaled(a.percent, screenExtent);
  if (!d) return std::nullopt;
  long long v = a.anchor == Anchor::Low ? static_cast<long long>(screenPos) + *d
                                        : static_cast<long long>(screenPos) + screenExtent - windowExtent - *d;
  return static_cast<int>(v);
}

std::string gapText(const char* nearWord, const char* farWord, int nearGap, int farGap, int extent) {
  if (extent <= 0) return "CENTER";
  // Equal gaps choose the far word. A window partly off the screen has a negative gap, which
  // counts as the smaller: -96 of 1920 is saved as "LEFT -5".
  bool useNear = nearGap < farGap;
  int gap = useNear ? nearGap : farGap;
  std::string s = useNear ? nearWord : farWord;
  s.push_back(' ');
  s += placeFormatReal(static_cast<double>(gap) / extent * 100.0);
  return s;
}

}  // namespace

std::optional<double> placeParseReal(std::string_view word) {
  // from_chars does not accept a leading plus sign, so one is removed first.
  if (!word.empty() && word[0] == '+') word.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (ec != std::errc() || end != word.data() + word.size() || word.empty()) return std::nullopt;
  // from_chars also reads "inf" and "nan", which are no use as percentages.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::string placeFormatReal(double v) {
  char buf[64];
  double m = std::fabs(v);
  // Zero is excluded from the magnitude test so that it is written in fixed form.
  auto fmt = (m != 0 && (m < 1e-8 || m > 1e8)) ? std::chars_format::scientific : std::chars_format::fixed;
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, fmt);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

std::optional<PlaceRect> placeWindow(const PlaceRect& window, const PlaceRect& screen, std::string_view horizontal,
                                     std::string_view vertical) {
  auto h = parseAxis(horizontal, "LEFT", "RIGHT");
  // BOTTOM is the low word because y grows upward.
  auto v = parseAxis(vertical, "BOTTOM", "TOP");
  if (!h || !v) return std::nullopt;
  auto x = place(*h, screen.x, screen.width, window.width);
  auto y = place(*v, screen.y, screen.height, window.height);
  // Both axes must succeed, so a window is never moved along one axis only.
  if (!x || !y) return std::nullopt;
  return PlaceRect{*x, *y, window.width, window.height};
}

PlaceRect placeWindowSize(const PlaceRect& window, const PlaceRect& screen, std::string_view width,
                          std::string_view height) {
  auto percent = [](std::string_view t) {
    auto w = words(t);
    // -1 stands for missing or malformed, so the tests below treat those like a negative
    // percentage. Width and height are decided independently.
    if (w.empty()) return -1.0;
    return placeParseReal(w[0]).value_or(-1.0);
  };
  PlaceRect r = window;
  double pw = percent(width), ph = percent(height);
  if (pw >= 0) {
    if (auto v = scaled(pw, screen.width)) r.width = *v;
  }
  if (ph >= 0) {
    if (auto v = scaled(ph, screen.height)) r.height = *v;
  }
  return r;
}

PlaceTexts placeWindowSave(const PlaceRect& window, const PlaceRect& screen) {
  int left = window.x - screen.x;
  int right = screen.x + screen.width - window.width - window.x;
  int top = screen.y + screen.height - window.height - window.y;
  int bottom = window.y - screen.y;
  return PlaceTexts{gapText("LEFT", "RIGHT", left, right, screen.width),
                    gapText("TOP", "BOTTOM", top, bottom, screen.height)};
}

SizeTexts placeWindowSaveSize(const PlaceRect& window, const PlaceRect& screen) {
  auto pct = [](int v, int extent) {
    // A screen without extent gives "-1", which placeWindowSize reads as keeping the window's own
    // size.
    return extent <= 0 ? std::string("-1") : placeFormatReal(static_cast<double>(v) / extent * 100.0);
  };
  return SizeTexts{pct(window.width, screen.width), pct(window.height, screen.height)};
}
