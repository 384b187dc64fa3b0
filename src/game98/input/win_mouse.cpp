/*
 * Turns the port's pointer and button readings into a virtual mouse position and button records.
 * Both readers first check for a quit request, then call Refresh, copy out the results they were
 * given pointers for, and clear the press and release records. The shared position globals carry
 * the movement from one refresh to the next, so WinMouse_SetPosition has to move them together
 * with the system pointer.
 */
#include "game98/input/win_mouse.h"

#include <cstring>

#include "port/input/input.h"
#include "port/input/system_cursor.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "varnel/xerror.h"

WinMousePoint g_winMousePos = {0, 0};
WinMousePoint g_winMousePrevPos = {0, 0};
WinMousePoint g_winMouseCursorPos = {0, 0};
uint8_t g_winMouseDown[3] = {0, 0, 0};
uint8_t g_winMousePressed[3] = {0, 0, 0};
uint8_t g_winMouseReleased[3] = {0, 0, 0};
// Both ends can be reached, and the limits apply to the virtual position before scaling.
int32_t g_winMouseMinX = 0, g_winMouseMinY = 0, g_winMouseMaxX = 640, g_winMouseMaxY = 480;
int32_t g_winMouseScaleX = 1, g_winMouseScaleY = 1;
int32_t g_softwareCursorX = 0, g_softwareCursorY = 0;

namespace {

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

// Takes the window's close request; true when the game was asked to quit.
bool QuitRequested() {
  if (!KsPort_WindowQuitRequested()) return false;
  g_quitRequested = 1;
  xerror_Set_Varnel_Exit(0);
  return true;
}

// Buttons and pointer from the port; the virtual position follows the
// pointer's movement since the refresh before.
void Refresh() {
  KsSystemCursor_UpdateMouseButtons();
  int32_t x = 0, y = 0;
  KsSystemCursor_GetPosition(&x, &y);
  uint16_t buttons = 0;
  KsInput_MousePosition(&buttons, nullptr, nullptr);
  // Edges come from comparing with the state of the last refresh; a button that reads the same at
  // both leaves no record.
  for (int i = 0; i < 3; ++i) {
    const uint8_t down = (buttons >> i) & 1;
    if (down && !g_winMouseDown[i]) g_winMousePressed[i] = 1;
    if (!down && g_winMouseDown[i]) g_winMouseReleased[i] = 1;
    g_winMouseDown[i] = down;
  }
  // The old pointer must be saved before it is overwritten, as the movement is measured from it. A
  // virtual x of 630 with the pointer going from 100 to 120 stops at 640; moving back 5 then gives
  // 635 at once, because the overshoot is not kept.
  g_winMousePrevPos = g_winMouseCursorPos;
  g_winMouseCursorPos = {x, y};
  g_winMousePos.x = Clamp(g_winMousePos.x + x - g_winMousePrevPos.x, g_winMouseMinX, g_winMouseMaxX);
  g_winMousePos.y = Clamp(g_winMousePos.y + y - g_winMousePrevPos.y, g_winMouseMinY, g_winMouseMaxY);
}

void ClearEdges() {
  std::memset(g_winMousePressed, 0, sizeof g_winMousePressed);
  std::memset(g_winMouseReleased, 0, sizeof g_winMouseReleased);
}

}  // namespace

void WinMouse_HideSystemCursor(void) {
  if (!g_SoftwareCursor) KsSystemCursor_SetDisplayCount(-1);
}

void WinMouse_GetPositionAndButtons(int32_t* buttons, int32_t* x, int32_t* y) {
  if (QuitRequested()) return;
  Refresh();
  if (x) *x = g_winMousePos.x * g_winMouseScaleX;
  if (y) *y = g_winMousePos.y * g_winMouseScaleY;
  if (buttons) *buttons = g_winMouseDown[0] | g_winMouseDown[1] << 1 | g_winMouseDown[2] << 2;
  // Clears the records although this call does not report them, so a press first seen here is
  // missing from the next WinMouse_PollState.
  ClearEdges();
}

void WinMouse_PollState(int32_t* x, int32_t* y, int32_t* dx, int32_t* dy, uint8_t* down, uint8_t* pressed,
                        uint8_t* released) {
  if (QuitRequested()) return;
  Refresh();
  if (x) *x = g_winMousePos.x * g_winMouseScaleX;
  if (y) *y = g_winMousePos.y * g_winMouseScaleY;
  // The movement is the pointer's own and is not clamped, so it can be nonzero while the position
  // rests at a limit.
  if (dx) *dx = (g_winMouseCursorPos.x - g_winMousePrevPos.x) * g_winMouseScaleX;
  if (dy) *dy = (g_winMouseCursorPos.y - g_winMousePrevPos.y) * g_winMouseScaleY;
  if (down) std::memcpy(down, g_winMouseDown, sizeof g_winMouseDown);
  if (pressed) std::memcpy(pressed, g_winMousePressed, sizeof g_winMousePressed);
  if (released) std::memcpy(released, g_winMouseReleased, sizeof g_winMouseReleased);
  ClearEdges();
}

void WinMouse_SetPosition(int32_t x, int32_t y) {
  // Setting all three alike keeps the jump from counting as movement at the next refresh. The
  // values are unscaled, and are clamped only at that refresh.
  g_winMousePos = g_winMousePrevPos = g_winMouseCursorPos = {x, y};
  KsSystemCursor_SetPosition(x, y);
}
