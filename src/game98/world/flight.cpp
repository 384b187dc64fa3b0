/*
 * Defines the flight's shared state, which starts at zero or null, and passes start-up and window
 * binding on to the port.
 */
#include "game98/world/flight.h"

#include "port/legacy/crt_random.h"
#include "port/session/port.h"
#include "port/session/startup.h"

void* g_flightMainWindowHandle = nullptr;

uint16_t g_elapsedTicks = 0;
uint16_t g_simStepScale = 0;
uint8_t g_hyperspaceflag = 0;
uint16_t g_replayviewmode = 0;
uint8_t g_grimholdSurfaceModeActive = 0;
uint8_t g_flightAudioMode = 0;
uint8_t g_playerEngineLoopSuppressed = 0;
uint16_t g_flightGlobalCountdownTimers[FLIGHT_COUNTDOWN_TIMERS] = {};
KsMissionClock g_missionElapsedClock = {};
KsMissionClock g_missionCountdownClock = {};
KsMissionRuntimeState g_missionRuntimeState = {};
uint8_t g_flightRandomPairs[FLIGHT_RANDOM_PAIRS][2] = {};
int16_t g_flightEntryMode = 0;

int Flight_Main(const char* switches) { return KsStartup_Begin(switches); }

void* Flight_CreateMainWindow(void) {
  // Each call replaces the stored handle, so a failed activation also clears an earlier one.
  g_flightMainWindowHandle = KsPort_ActivateMainWindow();
  return g_flightMainWindowHandle;
}

void Flight_FillRandomPairs(void) {
  for (auto& pair : g_flightRandomPairs) {
    // The masks keep the low bits: a draw of 200 gives 8 here. Each pair takes two draws, so a
    // fill advances the generator by 512.
    pair[0] = (uint8_t)(KsCrtRandom_Next() & 63);
    pair[1] = (uint8_t)(KsCrtRandom_Next() & 7);
  }
}
