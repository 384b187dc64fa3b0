// The port: the bridge between the host's frame loop and the ported game.
// It starts the game's runtime, steps the framework's task stack once per
// host frame (pausing while the settings overlay is open or the window has
// lost focus), starts and ends the game's run (port/run), owns the quit
// test and the settings-overlay requests (the 1998 code's own request with
// its callback is port/session/options), and answers a few hooks that stand
// in for the 1998 edition's window calls.
#pragma once
#include <cstdint>

#include "port/run/run.h"

struct OstrelInputSnapshot;
struct KsStartupHooks;
struct KsInputServices;
struct KsInputServices;
struct KsPresentationHost;

// What the port drives above itself: the game sound layer with its music
// system, and the DOS display's palette cycle. The application registers
// every entry once before the port starts (the start check refuses a
// missing one); tests register their own to watch the port's order of work.
struct KsPortServices {
  // The game sound layer and its music system: opened at start (0 when it
  // failed, having failed the port itself) and closed at shutdown.
  int (*sound_open)(void);
  void (*sound_close)(void);
  // Advances the game's music system by a running tick's elapsed time.
  void (*advance_music)(uint64_t elapsed_us);
  // The DOS display's engine-glow palette cycle: cleared once at start,
  // advanced by a running tick's elapsed time (not while paused, nor on the
  // first tick after a pause).
  void (*reset_palette_cycle)(void);
  void (*advance_palette_cycle)(uint64_t elapsed_us);
};
void KsPort_SetServices(const KsPortServices* services);  // null: none
const KsPortServices* KsPort_Services(void);

// The entries that the port itself answers in its neighbours' tables: the
// input bridge's view of the game, the front end's mission rules and the
// presentation's view of the game. Each sets only its own entries; whoever
// binds the tables adds the rest and installs them before KsPort_Init.
void KsPort_FillInputServices(KsInputServices* out);
void KsPort_FillPresentationHost(KsPresentationHost* out);

// Life cycle.
void KsPort_SetSkipIntro(int flag);
int KsPort_SkipIntro(void);
// `cd_music_available` says whether the 1998 installation's soundtrack can
// play; the music policy asks it when a flight or the audio options first
// need to know (null: no CD music).
int KsPort_Init(int (*cd_music_available)(void));
void KsPort_Tick(uint64_t elapsed_us);
int KsPort_ShouldQuit(void);
uint64_t KsPort_NextWakeDelayUs(void);  // all ones: no wake-up time
int KsPort_GetExitCode(void);
void KsPort_Shutdown(void);
int KsPort_Running(void);

// Settings overlay.
// Whether the program has a settings overlay to open (it declares so once
// its overlay has started; 0 until then). Without one, Escape in a flight is
// the flight's own: its options request.
void KsPort_SetSettingsOverlay(int available);
int KsPort_SettingsOverlay(void);
void KsPort_RequestSettings(void);
void KsPort_RequestSettingsPage(int page);
int KsPort_ConsumeSettingsRequest(void);
int KsPort_SettingsPage(void);
void KsPort_SetSettingsOpen(int open);
int KsPort_SettingsOpen(void);

// Hooks for the 1998 edition's start-up and window code.
void KsPort_WriteStartupDiagnostic(const char* text);
int KsPort_ShowStartupDialog(const void* owner, const char* message, const char* title, int buttons);
int KsPort_WindowQuitRequested(void);
void* KsPort_ActivateMainWindow(void);
