// The outermost task of the framework's stack. The start-up task stands in
// for the 1998 edition's program start: it reads the start-up switches,
// finds the game data, takes the host window as the game's main window and
// stays at the bottom of the stack for the whole game. Above it the
// shell-flight task (port/session/shell_flight) alternates between the front
// end and flights.
#pragma once
#include <cstdint>

#include "port/legacy/startup_settings.h"

// What the start-up task opens in the 1998 code and its end operation
// closes again. The program registers every entry from the 1998 flight code
// before the port starts (the start check refuses a missing one); tests
// register their own to watch the order.
struct KsStartupHooks {
  void (*probe_joystick)(void);       // samples joystick 0 once
  void* (*create_main_window)(void);  // the main window handle, null on failure
  int (*open_display)(void);          // 1 when the display was created
  // Releases the display's surfaces, palette and DirectDraw object and
  // forgets the main window handle and render surface.
  void (*close_display)(void);
  // Detaches and releases the Direct3D Z buffer, closes the device and
  // shuts the Direct3D layer down; called before close_display while the
  // 1998 code uses hardware 3D.
  void (*close_direct3d)(void);
  int (*open_input)(void);  // DirectInput, when the switches ask for it
  void (*close_input)(void);
  int (*open_media)(void* main_window);
  void (*close_media)(void);
};
void KsStartup_SetHooks(const KsStartupHooks* hooks);  // null: none
const KsStartupHooks* KsStartup_Hooks(void);

// 1 when the start-up task is on the stack and everything opened, else 0.
int KsStartup_Begin(const char* switches);
// 1 once the start-up task finished normally.
int KsStartup_Result(void);
