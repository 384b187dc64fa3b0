// The 1998 flight code's entry and its hold on the host window: the port
// starts the game through Flight_Main, and the flight display hands
// g_flightMainWindowHandle to DirectDraw.
#pragma once

// The host window as the flight code knows it; null until bound.
extern void* g_flightMainWindowHandle;

// Pushes the 1998 start-up task with the start-up switches; its result.
int Flight_Main(const char* switches);
// Binds the host window: the main window handle when it was raised and its
// size could be read, else null (and the handle is null).
void* Flight_CreateMainWindow(void);
