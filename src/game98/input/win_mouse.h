// The 1998 code's Windows mouse: a virtual position moved by the pointer's
// movement and kept inside limits, read scaled, with the three buttons (left,
// right, middle) as held, pressed and released records; presses and releases
// collect until the next read. The pointer and its buttons come from the
// port's system cursor. Main thread only.
#pragma once
#include <cstdint>

struct WinMousePoint {
  int32_t x, y;
};

extern WinMousePoint g_winMousePos;        // virtual position
extern WinMousePoint g_winMousePrevPos;    // pointer at the refresh before
extern WinMousePoint g_winMouseCursorPos;  // pointer at the last refresh
extern uint8_t g_winMouseDown[3], g_winMousePressed[3], g_winMouseReleased[3];
extern int32_t g_winMouseMinX, g_winMouseMinY, g_winMouseMaxX, g_winMouseMaxY;
extern int32_t g_winMouseScaleX, g_winMouseScaleY;
extern int32_t g_softwareCursorX, g_softwareCursorY;  // where the program draws the pointer
// g_SoftwareCursor: port/session/startup.h.

void WinMouse_HideSystemCursor(void);
// Buttons as bits 0 (left), 1 (right), 2 (middle). After a window close
// request only the quit is recorded and nothing is written.
void WinMouse_GetPositionAndButtons(int32_t* buttons, int32_t* x, int32_t* y);
// down, pressed and released receive three bytes each.
void WinMouse_PollState(int32_t* x, int32_t* y, int32_t* dx, int32_t* dy, uint8_t* down, uint8_t* pressed,
                        uint8_t* released);
void WinMouse_SetPosition(int32_t x, int32_t y);
