/*
 * Forwards the start-up switches to the session and keeps the handle that window activation
 * returns, null included, for other code.
 */
#include "game98/flight/flight.h"

#include "port/session/port.h"
#include "port/session/startup.h"

void* g_flightMainWindowHandle = nullptr;

int Flight_Main(const char* switches) { return KsStartup_Begin(switches); }

void* Flight_CreateMainWindow(void) {
  g_flightMainWindowHandle = KsPort_ActivateMainWindow();
  return g_flightMainWindowHandle;
}
