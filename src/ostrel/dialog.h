// Blocking dialogs go through one seam: tests script it, and without a
// display the box is skipped and its text logged.
#pragma once
#include <cstdint>

// Replaces the native box; returns what the native box would (true when shown).
typedef bool (*OstrelMessageBoxHook)(uint32_t sdl_flags, const char* title, const char* text, void* user);

void Ostrel_SetMessageBoxHook(OstrelMessageBoxHook hook, void* user);

// 1 when a native dialog can be shown on this machine.
int Ostrel_DisplayAvailable(void);

// A simple modal box parented to the library's window (when there is one).
bool Ostrel_ShowSimpleMessageBox(uint32_t sdl_flags, const char* title, const char* text);
