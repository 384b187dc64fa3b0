// The two outermost tasks of the framework's stack. The start-up task stands
// in for the 1998 edition's program start: it reads the start-up switches,
// finds the game data, takes the host window as the game's main window and
// stays at the bottom of the stack for the whole game. Above it the
// shell-flight task alternates between the front end and flights.
#pragma once
#include <cstdint>

// The 1998 code's start-up settings, set from the switch string.
extern int g_flightTrainCourseRequested;
extern int g_flightConfDirectInput;
extern int g_flightConfSfxEnabled;
extern int g_flightConfMusicEnabled;
extern int g_flightConfVoiceEnabled;
extern int g_flightConfFlicker;
extern int g_flightFullscreen;
extern int g_flightPageFlip;
extern int g_SoftwareCursor;
extern int g_useHardware3D;
extern int g_joystickCalibrationInitialized;
extern char g_installDriveLetter;
extern char g_currentMissionFile[260];
extern void* g_flightMainWindow;
extern uint32_t g_flightStartupTimeMs;  // host clock in milliseconds at start-up

// What the start-up task opens in the 1998 code and its end operation
// closes again. Each entry is called when present; the program fills them
// from the 1998 flight code, tests fill them to watch the order. Without
// create_main_window the host window is taken directly.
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

// Allocates the shell's legacy memory and pushes the shell-flight task; a
// failure of either fails the port.
void KsShellFlight_Begin(void);

// What the shell-flight task needs of the flight side: the front end's
// mission exit after a flight, starting a flight for a front-end result, and
// the 1998 shell's legacy memory and per-scene resets. Without begin_flight a
// front end that asks for a flight ends the game with an error; the other
// entries are skipped when empty.
struct KsShellFlightHooks {
  int16_t (*mission_exit)(int16_t flight_code);
  // 1 when the flight started (flight_code updated); 0 with the scene to
  // reopen in *scene.
  int (*begin_flight)(int result, int16_t* flight_code, int* scene);
  int32_t (*allocate_legacy_memory)(int32_t mode);  // mode 1: 1 when allocated
  void (*initialize)(void);                         // the shell's start-up state
  void (*reset_scene_state)(int32_t scene);         // before each front-end scene
  void (*reset_legacy_block)(void);                 // before each flight
  void (*shutdown)(void);                           // frees the legacy memory
};
void KsShellFlight_SetHooks(const KsShellFlightHooks* hooks);  // null: none
const KsShellFlightHooks* KsShellFlight_Hooks(void);
