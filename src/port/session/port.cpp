#include "port/session/port.h"

#include <cstring>

#include "ostrel/audio/audio_mixer.h"
#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/dialog.h"
#include "ostrel/platform/input.h"
#include "ostrel/platform/log.h"
#include "ostrel/platform/window.h"
#include "port/config/config.h"
#include "port/config/preferences.h"
#include "port/config/profile.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_loading.h"
#include "port/flight/flight_mode.h"
#include "port/flight/flight_sim.h"
#include "port/input/controller_mapping.h"
#include "port/input/dinput.h"
#include "port/input/input.h"
#include "port/input/input_capture.h"
#include "port/legacy/ddraw_present.h"
#include "port/legacy/winmm.h"
#include "port/music/music_policy.h"
#include "port/present/display.h"
#include "port/present/presentation.h"
#include "port/present/render_snapshot.h"
#include "port/record/recording_file.h"
#include "port/session/frontend.h"
#include "port/session/options.h"
#include "port/session/startup.h"
#include "port/session/varnel.h"
#include "port/storage/storage.h"
#include "port/world/time.h"
#include "sonary/digital/audio_output.h"
#include "varnel/task.h"
#include "varnel/xerror.h"

namespace {

const char* const kCategory = "ks.port";
const char* const kStartupSwitches = "dinput sfx music voice fullscreen pageflip softwarecursor";

struct PortState {
  int initialized;
  int skip_intro;
  int settings_requested;
  int settings_page;
  int settings_open;
  int paused;
  int ever_had_focus;
};

PortState s_port;
int s_settingsOverlay = 0;  // the program's, kept across port starts
KsPortServices s_services;
// The 1998 code keeps the address of this byte as its main window handle.
uint8_t s_mainWindowIdentity;

}  // namespace

void KsPort_SetServices(const KsPortServices* services) {
  if (services)
    s_services = *services;
  else
    s_services = KsPortServices{};
}

const KsPortServices* KsPort_Services(void) { return &s_services; }

// One input frame, everything captured or as the flag says; `reset` for the
// first one after the host clock was reset.
static void InputFrame(const OstrelInputSnapshot* snapshot, int capture, int reset, uint64_t elapsed_us) {
  KsInputCapture_BeginFrame(snapshot, capture);
  if (reset) KsInputCapture_ClockReset(snapshot);
  KsInput_BeginFrame(snapshot, capture, (int64_t)elapsed_us);
  // The 1998 code's DirectInput devices: while the overlay holds the input
  // they queue no presses and the mouse is not sampled.
  OstrelCompat_Update(capture);
}


// What the input bridge asks of the rest of the game.
void KsPort_FillInputServices(KsInputServices* input) {
  input->snapshot = Ostrel_InputSnapshot;
  input->flight_active = KsFlightSim_IsActive;
  input->flight_paused = KsFlightSim_IsPaused;
  input->player_control = KsFlightSim_IsPlayerControl;
  input->frontend_active = KsFrontend_IsActive;
  input->mouse_to_scene = KsPresentation_MouseToScene;
  input->request_settings = KsPort_RequestSettingsPage;
  input->settings_overlay = KsPort_SettingsOverlay;
  input->pointer_suppressed = KsPresentation_PointerSuppressed;
  input->frontend_layer_shown = [] { return KsPresentation_BaseSource() == KS_BASE_FRAMEWORK ? 1 : 0; };
  input->warp_scene = KsPresentation_WarpScene;
  input->settings_open = KsPort_SettingsOpen;
}

// What the presentation asks of the game that the port answers.
void KsPort_FillPresentationHost(KsPresentationHost* host) {
  host->frontend_display = KsFrontend_IsActive;
  host->frontend_active = KsFrontend_IsActive;
  host->loading_active = KsFlightLoading_Active;
  host->loading_end = KsFlightLoading_End;
  host->loading_submit = KsFlightLoading_Submit;
}

// DirectDraw's pictures go into the classic rectangle.
static void ConfigureDirectDraw(void) {
  OstrelDx5Config directdraw = {};
  directdraw.presentation_rect = [](OstrelRect* out, void*, int32_t, int32_t) { KsPresentation_ClassicRect(out); };
  OstrelDx5_Configure(&directdraw);
}

// A failure during start: log it, stop the game and take the port down.
static int FailInit(const char* message) {
  Ostrel_LogError(kCategory, "%s", message);
  g_quitRequested = 1;
  KsRun_SetExitCode(1);
  KsPort_Shutdown();
  return 0;
}

void KsPort_SetSkipIntro(int flag) {
  if (!s_port.initialized) s_port.skip_intro = flag != 0;
}

int KsPort_SkipIntro(void) { return s_port.skip_intro; }

int KsPort_Running(void) { return s_port.initialized; }

int KsPort_Init(int (*cd_music_available)(void)) {
  if (s_port.initialized) return 1;
  KsRun_Begin();

  int32_t width = 0, height = 0;
  if (!KsConfig_Settings() || !KsStorage_Vfs() || !Ostrel_GetLogicalSize(&width, &height) || width != 640 ||
      height != 480) {
    Ostrel_LogError(kCategory, "Game runtime requires a configured 640x480 Ostrel host");
    KsRun_SetExitCode(1);
    g_quitRequested = 1;
    return 0;
  }

  const OstrelInputSnapshot* snapshot = Ostrel_InputSnapshot();
  s_port.initialized = 1;
  s_port.settings_requested = 0;
  s_port.settings_open = 0;
  s_port.paused = 0;
  s_port.ever_had_focus = 0;
  KsRun_RebaseClock();
  g_quitRequested = 0;
  g_windowActive = snapshot && snapshot->focused ? 1 : 0;
  g_windowReactivated = 0;

  KsTime_Reset();
  s_services.reset_palette_cycle();

  char message[1024] = "";
  if (!KsProfile_Init(message, sizeof message)) return FailInit(message);
  // The sound layer reports its own failure through KsRun_Fail.
  if (!s_services.sound_open()) {
    KsPort_Shutdown();
    return 0;
  }

  KsMusicPolicy_Init(cd_music_available);
  ConfigureDirectDraw();
  KsPresentation_Init();

  if (!KsVarnel_Init()) return FailInit("Cannot initialize Varnel host");

  message[0] = '\0';
  if (!KsConfig_Apply(&g_savedShellPreferences, message, sizeof message)) return FailInit(message);
  KsPreferences_CopyLiveFields(&g_shellPreferences, &g_savedShellPreferences);
  g_joystickCalibrationInitialized = 0;
  g_flightPageFlip = 1;
  g_flightFullscreen = 1;

  KsPresentation_SetPointerSuppressed(0);
  KsInput_Init();
  InputFrame(snapshot, 1, 0, 0);
  KsRenderSnapshot_BeginTick();

  // The 1998 entry point only forwards its switch string to the start-up task.
  if (!KsStartup_Begin(kStartupSwitches)) return FailInit("Game startup failed");

  KsRenderSnapshot_Commit(g_windowActive, 0);
  KsPreferences_InitRuntime();
  Ostrel_LogInfo(kCategory, "Runtime initialized");
  return 1;
}

static int Stopped(void) {
  return !s_port.initialized || g_quitRequested || Ostrel_QuitRequested() || Ostrel_FatalErrorRequested() ||
         varnel_task_stack_empty();
}

void KsPort_Tick(uint64_t elapsed_us) {
  if (Stopped()) return;
  KsRenderSnapshot_BeginTick();

  const OstrelInputSnapshot* snapshot = Ostrel_InputSnapshot();
  KsInput_ApplySettings(snapshot);
  KsPreferences_ApplyPending();

  // Focus. Before the window ever had focus the game runs, but the pointer
  // stays suppressed and the snapshot says unfocused.
  int focused = snapshot && snapshot->focused;
  int lost_focus = 0;
  int suppress_pointer = 0;
  if (focused) {
    s_port.ever_had_focus = 1;
    if (!g_windowActive) g_windowReactivated = 1;
    g_windowActive = 1;
  } else if (!s_port.ever_had_focus) {
    g_windowActive = 1;
    suppress_pointer = 1;
  } else {
    g_windowActive = 0;
    lost_focus = 1;
  }

  char message[1024];
  if (KsPreferences_ConsumeSaveError(message, sizeof message)) KsPort_RequestSettingsPage(0);

  if (lost_focus || s_port.settings_open || s_port.settings_requested) {
    if (!s_port.paused) {
      s_port.paused = 1;
      Ostrel_AudioSetPaused(1);
    }
    KsRun_RebaseClock();
    KsPresentation_SetPointerSuppressed(1);
    InputFrame(snapshot, 1, 0, 0);
    KsPresentation_EndFrame();
    KsRenderSnapshot_Commit(focused, 1);
    return;
  }

  if (s_port.paused) {
    s_port.paused = 0;
    Ostrel_AudioSetPaused(0);
  }
  KsPresentation_SetPointerSuppressed(suppress_pointer);

  // A clock reset does not capture the input: the keys pressed in its frame
  // are the game's (the reset withholds only those held across it).
  int flight_active = KsFlightSim_IsActive();
  const int reset = KsRun_RebasePending();
  int capture;
  if (!focused || KsFlightLoading_Active())
    capture = 1;
  else if (KsFrontend_IsActive())
    capture = 0;
  else
    capture = flight_active ? 0 : 1;
  InputFrame(snapshot, capture, reset, reset ? 0 : elapsed_us);

  if (KsRun_RebasePending()) {
    KsRun_ClearRebase();
  } else {
    KsTime_AdvanceHostClock((int64_t)elapsed_us);
    // Every MIDI event, fade, trigger and digital sound of the music system
    // runs from this clock.
    s_services.advance_music(elapsed_us);
    s_services.advance_palette_cycle(elapsed_us);
  }

  if (g_windowReactivated) {
    KsDisplay_RestorePalette();
    g_windowReactivated = 0;
  }

  if (KsFrontend_IsActive()) KsVarnel_ServiceAudio();

  varnel_task_service_wait();
  varnel_task_run_frame();

  if (xerror_Is_Varnel_Error()) {
    Ostrel_LogError(kCategory, "Varnel reported a runtime error");
    g_quitRequested = 1;
    KsRun_SetExitCode(1);
  }
  // An empty stack after a completed start-up is the normal end of the game.
  if (varnel_task_stack_empty() && !g_quitRequested && !KsStartup_Result()) {
    Ostrel_LogError(kCategory, "Game startup did not complete");
    g_quitRequested = 1;
    KsRun_SetExitCode(1);
  }

  KsPresentation_EndFrame();
  KsRenderSnapshot_Commit(focused, KsFlightSim_IsPaused());
}

int KsPort_ShouldQuit(void) { return Stopped(); }

uint64_t KsPort_NextWakeDelayUs(void) {
  if (!s_port.initialized || s_port.paused || s_port.settings_open || s_port.settings_requested) return UINT64_MAX;
  // The stack's -1 (no wish) becomes all ones.
  return (uint64_t)varnel_task_next_wake_delay_us();
}

int KsPort_GetExitCode(void) { return Ostrel_FatalErrorRequested() ? 1 : KsRun_ExitCode(); }

void KsPort_Shutdown(void) {
  if (!s_port.initialized) return;
  g_quitRequested = 1;
  KsAudioOutput_Stop();
  KsRenderSnapshot_CancelTick();
  KsPreferences_Flush();
  KsOptions_CancelSettings();
  KsFlightMode_DiscardSuspended();
  varnel_task_clear_all();
  KsFlightFrame_Cancel();
  // The game has ended: the user folder keeps the pilots, films and
  // settings, not the work files of its last flight.
  KsReplayFormat_RemoveWorkFiles();
  s_services.sound_close();
  KsVarnel_Shutdown();
  KsInput_Shutdown();
  OstrelWinmm_Shutdown();
  OstrelDx5_Shutdown();
  KsPresentation_Shutdown();
  Ostrel_SetRelativeMouseMode(0);
  KsPresentation_SetPointerSuppressed(1);
  Ostrel_AudioSetPaused(0);
  KsInput_Reset();
  KsTime_Reset();
  s_port.settings_requested = 0;
  s_port.settings_open = 0;
  KsRun_ClearRebase();
  s_port.paused = 0;
  s_port.initialized = 0;
  s_port.ever_had_focus = 0;
  Ostrel_LogInfo(kCategory, "Runtime stopped (exit %d)", Ostrel_FatalErrorRequested() ? 1 : KsRun_ExitCode());
}

// Settings overlay.

void KsPort_SetSettingsOverlay(int available) { s_settingsOverlay = available ? 1 : 0; }
int KsPort_SettingsOverlay(void) { return s_settingsOverlay; }

void KsPort_RequestSettingsPage(int page) {
  s_port.settings_page = page;
  s_port.settings_requested = 1;
  // No key held now may reach the game once the overlay closes.
  InputFrame(Ostrel_InputSnapshot(), 1, 0, 0);
}

void KsPort_RequestSettings(void) { KsPort_RequestSettingsPage(0); }

int KsPort_ConsumeSettingsRequest(void) {
  int requested = s_port.settings_requested;
  s_port.settings_requested = 0;
  return requested;
}

int KsPort_SettingsPage(void) { return s_port.settings_page; }

void KsPort_SetSettingsOpen(int open) {
  if (s_port.settings_open && !open) {
    s_port.settings_open = 0;
    KsOptions_SettingsClosed();
    return;
  }
  s_port.settings_open = open != 0;
}

int KsPort_SettingsOpen(void) { return s_port.settings_open; }

// Hooks for the 1998 edition's start-up and window code.

void KsPort_WriteStartupDiagnostic(const char* text) {
  Ostrel_LogMessage(OSTREL_LOG_DEBUG, "startup", "%s", text ? text : "");
}

int KsPort_ShowStartupDialog(const void* owner, const char* message, const char* title, int buttons) {
  if (owner || buttons > 1) return 0;
  OstrelMessageBoxButton choices[2] = {{1, "OK", 1, buttons == 0}, {2, "Cancel", 0, 1}};
  OstrelMessageBoxOptions options = {OSTREL_MESSAGEBOX_INFO, title, message, choices, buttons == 1 ? 2 : 1};
  int32_t pressed = -1;
  if (!Ostrel_ShowMessageBox(&options, &pressed)) return 0;
  // Closing the box without a button is Cancel with two buttons, OK with one.
  if (pressed == -1) return buttons == 1 ? 2 : 1;
  return pressed;
}

int KsPort_WindowQuitRequested(void) { return Ostrel_QuitRequested(); }

void* KsPort_ActivateMainWindow(void) {
  int32_t width = 0, height = 0;
  if (!Ostrel_GetWindowSize(&width, &height)) return nullptr;
  Ostrel_RaiseWindow();
  return &s_mainWindowIdentity;
}
