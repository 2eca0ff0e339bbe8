// Kit events: input delivered to windows and items, and events posted to the
// application's queue. Positions are kit coordinates (y up).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "kit/geometry.h"

namespace kit {

class Window;
class Item;

namespace event {
inline constexpr int ButtonDown = 1;
inline constexpr int ButtonUp = 2;
inline constexpr int Motion = 3;  // pointer moved (with or without a button down)
inline constexpr int KeyDown = 4;
inline constexpr int KeyUp = 5;
inline constexpr int Enter = 6;  // reserved: not sent yet
inline constexpr int Leave = 7;  // reserved: not sent yet
inline constexpr int Wheel = 8;
inline constexpr int Timer = 10;       // hooks see one per timer tick
inline constexpr int WindowGone = 12;  // detail 1: the window is being destroyed; 0: it is drawn on the screen
inline constexpr int Close = 13;       // the user asked to close a window
inline constexpr int Wake = 0x45;      // posted only to wake the loop (runs the hooks)
inline constexpr int Deferred = 127;   // posted; runs its call
}  // namespace event

// Modifier bits.
namespace mod {
inline constexpr unsigned Shift = 1;
inline constexpr unsigned Control = 2;
inline constexpr unsigned Alt = 4;
inline constexpr unsigned Meta = 8;
}  // namespace mod

// Key codes: printable keys are their Unicode code point; others below.
namespace key {
inline constexpr int Escape = 0xFC1B;
inline constexpr int Return = 0xFC0D;
inline constexpr int Enter = 0xFC8D;  // keypad
inline constexpr int Tab = 0xFC09;
inline constexpr int Backspace = 0xFC08;
inline constexpr int Delete = 0xFC7F;
inline constexpr int Left = 0xFC51;
inline constexpr int Up = 0xFC52;
inline constexpr int Right = 0xFC53;
inline constexpr int Down = 0xFC54;
inline constexpr int PageUp = 0xFC55;
inline constexpr int PageDown = 0xFC56;
inline constexpr int Home = 0xFC50;
inline constexpr int End = 0xFC57;
inline constexpr int F1 = 0xFCBE;  // F1..F12 follow
}  // namespace key

struct Event {
  int kind = 0;
  int detail = 0;
  // Where: position in the receiving item (or window) and on the screen.
  Point pos;
  Point screen;
  Window* window = nullptr;  // the window that received it
  Item* item = nullptr;      // the item that received it (null: the window itself)

  // Buttons: 1 left, 2 middle, 3 right. The binding name: "Select" (left),
  // "Extend" (shift-left), "Adjust" (control-left), "Drag" (middle), "Menu" (right).
  int button = 0;
  std::string binding;
  int clickCount = 0;  // 1 single, 2 double press
  unsigned modifiers = 0;
  bool buttonsDown = false;  // any button held (motion)

  int keyCode = 0;
  std::string text;  // the key's text

  double wheelDelta = 0;  // wheel steps, positive away from the user

  // Posted events: the call to run (kind Deferred) and its data.
  std::function<void()> call;
  void* data = nullptr;
  std::int64_t serial = 0;

  bool isPress() const { return kind == event::ButtonDown; }
  bool isRelease() const { return kind == event::ButtonUp; }
  bool isMotion() const { return kind == event::Motion; }
  bool isKey() const { return kind == event::KeyDown; }
};

// The binding of a button and modifier word (the mapping above).
std::string bindingFor(int button, unsigned modifiers);

}  // namespace kit
