// The port: the bridge between the host's frame loop and the ported game.
// It starts the game's runtime, steps the framework's task stack once per
// host frame (pausing while the settings overlay is open or the window has
// lost focus), owns the game's exit code and quit test, the settings-overlay
// requests with their pending callback, the flight-loading screen state and
// a few hooks that stand in for the 1998 edition's window calls.
#pragma once
#include <cstdint>

struct OstrelInputSnapshot;
struct KsVarnelServices;
struct KsStartupHooks;
struct KsInputServices;

// The game's stop flag and window flags, shared with the 1998 code.
extern int g_quitRequested;
extern int g_windowActive;
extern int g_windowReactivated;

// What the port drives in subsystems that are reached through this record:
// each entry is called when present and skipped when null. The program fills
// an entry when the subsystem behind it exists; tests fill them to watch the
// port's order of work.
struct KsPortServices {
  // What the framework's host reaches in subsystems the port does not know
  // yet (the 1998 display, music); the port adds what exists itself.
  const KsVarnelServices* varnel;
  // What the start-up task opens in the 1998 code.
  const KsStartupHooks* startup;
  // What the input bridge reaches in the 1998 code; the port adds what
  // exists itself.
  const KsInputServices* input;
  // The flight session.
  int (*flight_active)(void);
  int (*flight_paused)(void);
  void (*restore_palette_after_activation)(void);
  // Clears the 1998 display's back and auxiliary surfaces and flips (the
  // front end does this after scene 70).
  void (*clear_display)(void);
  // The game sound layer and its music system: opened at start (0 when it
  // failed, having failed the port itself) and closed at shutdown.
  int (*sound_open)(void);
  void (*sound_close)(void);
  // The game sound layer in front-end mode, and the front end's streamed
  // audio stopped and released (the front end calls both).
  void (*set_front_sound)(void);
  void (*stop_frontend_audio)(void);
};
void KsPort_SetServices(const KsPortServices* services);  // null: none

// Life cycle.
void KsPort_SetSkipIntro(int flag);
int KsPort_SkipIntro(void);
int KsPort_Init(int cd_music_available);
void KsPort_Tick(uint64_t elapsed_us);
int KsPort_ShouldQuit(void);
uint64_t KsPort_NextWakeDelayUs(void);  // all ones: no wake-up time
int KsPort_GetExitCode(void);
// Logs, sets the exit code 1 and the game's stop flag. Returns to the
// caller, which must return at once with its own failure result.
void KsPort_Fail(const char* message);
void KsPort_RebaseClock(void);
void KsPort_Shutdown(void);
int KsPort_Running(void);

// Settings overlay.
void KsPort_RequestSettings(void);
void KsPort_RequestSettingsPage(int page);
int KsPort_ConsumeSettingsRequest(void);
int KsPort_SettingsPage(void);
void KsPort_SetSettingsOpen(int open);
int KsPort_SettingsOpen(void);

typedef void (*KsOptionsCallback)(int completion, void* data);
void KsOptions_RequestSettings(KsOptionsCallback callback, void* data);
void KsOptions_SettingsClosed(void);
int KsOptions_CancelSettings(void);

// Flight-loading screen state.
void KsFlightLoading_Begin(void);
void KsFlightLoading_End(void);
int KsFlightLoading_Active(void);
int KsFlightLoading_ResourcesReady(void);
void KsFlightLoading_SetResourcesReady(int ready);
void KsFlightLoading_ViewCompleted(void);
int KsFlightLoading_Waiting(void);
// While loading, hides the classic frame under one opaque black layer.
void KsFlightLoading_Submit(void);

// Hooks for the 1998 edition's start-up and window code.
void KsPort_WriteStartupDiagnostic(const char* text);
int KsPort_ShowStartupDialog(const void* owner, const char* message, const char* title, int buttons);
int KsPort_WindowQuitRequested(void);
void* KsPort_ActivateMainWindow(void);
