// Input as the platform reports it to the program's window: keys, typed
// text, the pointer and the left button, at points of the 640 x 480
// picture as the window shows it.
#pragma once
#include <SDL3/SDL.h>

#include <algorithm>

#include "ostrel/platform/core.h"

namespace vantis_test {

// A key of the keyboard going down or up, with the modifier keys held
// meanwhile as the platform reports them on the event.
inline void PushKeyEvent(SDL_Scancode scancode, bool down, SDL_Keymod held = SDL_KMOD_NONE) {
  SDL_Event event = {};
  event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
  event.key.key = SDL_GetKeyFromScancode(scancode, SDL_KMOD_NONE, false);
  event.key.scancode = scancode;
  event.key.mod = held;
  event.key.down = down;
  event.key.windowID = SDL_GetWindowID(g_ostrel.window.window);
  SDL_PushEvent(&event);
}

// A key pressed and let go.
inline void PressKey(SDL_Keycode key, SDL_Scancode scancode) {
  for (bool down : {true, false}) {
    SDL_Event event = {};
    event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    event.key.key = key;
    event.key.scancode = scancode;
    event.key.down = down;
    event.key.windowID = SDL_GetWindowID(g_ostrel.window.window);
    SDL_PushEvent(&event);
  }
}

// Typed text arrives as text input, as the platform reports a keyboard's letters.
inline void TypeText(const char* text) {
  SDL_Event event = {};
  event.type = SDL_EVENT_TEXT_INPUT;
  event.text.text = text;
  event.text.windowID = SDL_GetWindowID(g_ostrel.window.window);
  SDL_PushEvent(&event);
}

// Lower-case letters typed on the keyboard as a player types them: for each,
// its key goes down, the platform reports the letter as text, and the key
// goes up. Pushed at once, they all reach the program within one frame.
inline void TypeOnKeyboard(const char* letters) {
  static const char* const kLetters[26] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                           "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
  for (const char* c = letters; *c; ++c) {
    if (*c < 'a' || *c > 'z') continue;
    const SDL_Scancode scancode = (SDL_Scancode)(SDL_SCANCODE_A + (*c - 'a'));
    PushKeyEvent(scancode, true);
    TypeText(kLetters[*c - 'a']);
    PushKeyEvent(scancode, false);
  }
}

// Where framework point (x, y) of the 640 x 480 picture lies in the window:
// the picture fills the window's height or width and is centred.
inline void WindowPointOf(int x, int y, float* wx, float* wy) {
  int w = 640, h = 480;
  SDL_GetWindowSize(g_ostrel.window.window, &w, &h);
  const float scale = std::min(w / 640.0f, h / 480.0f);
  *wx = (w - 640 * scale) / 2 + (x + 0.5f) * scale;
  *wy = (h - 480 * scale) / 2 + (y + 0.5f) * scale;
}

// The mouse moved to framework point (x, y): the platform reads the
// pointer's place from the display server, so the pointer itself is moved.
inline void MoveMouse(int x, int y) {
  float wx = 0, wy = 0;
  WindowPointOf(x, y, &wx, &wy);
  SDL_WarpMouseInWindow(g_ostrel.window.window, wx, wy);
}

// The left button pressed (or let go) at window point (x, y).
inline void PushLeftButtonAtWindowPoint(float x, float y, bool down) {
  SDL_Event event = {};
  event.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
  event.button.x = x;
  event.button.y = y;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.down = down;
  event.button.clicks = 1;
  event.button.windowID = SDL_GetWindowID(g_ostrel.window.window);
  SDL_PushEvent(&event);
}

// The left button pressed (or let go) at framework point (x, y).
inline void PushLeftButton(int x, int y, bool down) {
  float wx = 0, wy = 0;
  WindowPointOf(x, y, &wx, &wy);
  PushLeftButtonAtWindowPoint(wx, wy, down);
}

}  // namespace vantis_test
