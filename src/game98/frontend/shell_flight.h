// The 1998 game program's shell between the front end and the flights: its
// entry, the shell's start-up of the flight input and display state, the
// legacy memory blocks the ported front end is handed with each scene, the
// reset of the framework's per-scene lists before each front-end scene, and
// the shell's exits. The shell-flight task itself (its step and end) is the
// port's; it reaches these routines through its shell-flight hooks.
//
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
  SHELL_FLIGHT_AUX16K_SIZE = 16384,
  SHELL_FLIGHT_AUX32K_SIZE = 32768,
  SHELL_FLIGHT_BLOCK_SIZE = 4194304,         // the main block
  SHELL_FLIGHT_BLOCK_USABLE_SIZE = 3145728,  // what a scene is told it may use
  SHELL_FLIGHT_CONFIG_SLOTS = 13,
  SHELL_FLIGHT_CONFIG_BLOCK_SLOT = 4,  // the main block
  SHELL_FLIGHT_CONFIG_SIZE_SLOT = 8,   // its size, in the slot's first 32 bits
};

// The legacy memory: three zeroed blocks, null while none.
extern uint8_t* g_legacyShellAuxiliary16K;
extern uint8_t* g_legacyShellAuxiliary32K;
extern uint32_t g_legacyShellAuxiliary32KSize;  // 0 while none
extern uint8_t* g_legacyShellBlock;
extern uint32_t g_legacyShellBlockUsableSize;
// The memory configuration handed to the front end with each scene: 13
// pointer-sized slots (slot 4 the main block, the first 32 bits of slot 8
// the block size handed over).
extern uintptr_t g_legacyMemoryConfig[SHELL_FLIGHT_CONFIG_SLOTS];

// The shell's flight state.
extern int16_t g_shellMousePresent;
extern int16_t g_shellJoystickPresent;
extern int16_t g_shellJoystickCalibrating;
// The flight audio modes requested of the shell; the start-up turns them
// into the flight's audio mode (g_flightAudioMode, the flight's own).
extern int16_t g_shellFlightAudioMode1Requested;
extern int16_t g_shellFlightAudioMode2Requested;
// How the next flight is entered: g_flightEntryMode (game98/world/flight.h).

// The game program's entry: pushes the shell-flight task through the port.
void ShellFlight_Run(void);
// Mode 1 allocates the three blocks and returns 1, or 0 when one could not
// be had (what was allocated stays until ShellFlight_Shutdown); any other
// mode allocates nothing and returns the mode.
int32_t ShellFlight_AllocateLegacyMemory(int32_t mode);
// The shell's start-up: the C library's random seed, the input switches,
// the 8-bit flight graphics and the flight audio mode.
void ShellFlight_Initialize(void);
// Before each front-end scene: the framework's per-scene resets, the main
// block bound again, and for the in-flight map scenes 360 to 362 slots 6,
// 7 and 9 of the memory configuration cleared.
void ShellFlight_ResetSceneState(int32_t scene);
// Slot 4 = the main block; with a block, the size handed over = the usable
// size.
void ShellFlight_ResetLegacyBlock(void);
// Frees the blocks and clears the configuration; 0. Harmless when repeated.
int32_t ShellFlight_Shutdown(void);
// The front-end result codes that start a flight.
enum : int {
  SHELL_FLIGHT_TRAINING = 2,
  SHELL_FLIGHT_HISTORIC_COMBAT = 3,
  SHELL_FLIGHT_TOUR_MISSION = 4,
  SHELL_FLIGHT_FILM_PLAYBACK = 350,
  SHELL_FLIGHT_RESUME = 351,
};
// Starts the flight a front-end result asks for. A new mission: the mission
// prepared, the player's slot and the mission's kind set by the flight code,
// its file named. A film ("NAME.clp" of the film room's choice) or the
// checkpoint the in-flight menus leave ("+savegame.rpy"): the recording checked, the mission pinned with the
// recording's settings and prepared. Then the session begun with its entry
// mode. 1 with `flight_code` set (a resume keeps the interrupted flight's);
// 0 with the scene to reopen in `scene` after the player was shown why.
int ShellFlight_BeginFlight(int result, int16_t* flight_code, int* scene);

// The front end cannot go on: logs the message, frees the legacy memory and
// fails the port (the run ends through the normal shutdown with exit code
// 1). Returns; the caller abandons its work.
void ShellFlight_FatalExit(const char* message);
