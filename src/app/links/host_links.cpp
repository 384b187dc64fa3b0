#include "app/links/host_links.h"

#include <cstdint>

#include "app/links/link_install.h"
#include "app/links/render_links.h"
#include "app/settings/app_ui.h"
#include "app/settings/installation_picker.h"
#include "app/settings/setup_dialogs.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/frontend/dos94_register.h"
#include "dos94/frontend/dos94_scene.h"
#include "dos94/sound/gamesnd.h"
#include "game98/flight/cockpit/replay.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/combat/laser.h"
#include "game98/flight/picture/ks.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/input/dinput_keyboard.h"
#include "game98/input/joystick.h"
#include "game98/input/win_mouse.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/std3d.h"
#include "game98/sound/frontend_audio.h"
#include "game98/sound/frontend_music.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "port/config/preferences.h"
#include "port/config/setup.h"
#include "port/flight/flight_sim.h"
#include "port/input/input.h"
#include "port/input/mouse_flight.h"
#include "port/music/midi_backend.h"
#include "port/present/display.h"
#include "port/present/presentation.h"
#include "port/record/replay_save.h"
#include "port/session/frontend.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "port/session/varnel.h"
#include "port/world/flight_world.h"
#include "sonary/core/clock.h"
#include "sonary/core/commands.h"
#include "sonary/digital/wave_renderer.h"

namespace {

// The port and the tables of its neighbours that it answers itself.
KsPortServices Port(void) {
  KsPortServices s = {};
  s.sound_open = [] { return static_cast<int>(Dos94_gamesnd_Open_Pre_Sonary()); };
  s.sound_close = Dos94_gamesnd_Close_Pre_Sonary;
  s.advance_music = [](uint64_t elapsed_us) {
    // The music system caps each step far below 32 bits of microseconds.
    sonary_advance(g_dos94Sonary, elapsed_us > INT32_MAX ? INT32_MAX : static_cast<int32_t>(elapsed_us));
  };
  s.reset_palette_cycle = Dos94Display_ResetPaletteCycle;
  s.advance_palette_cycle = [](uint64_t elapsed_us) {
    Dos94Display_AdvancePalette(elapsed_us > INT64_MAX ? INT64_MAX : static_cast<int64_t>(elapsed_us));
  };
  return s;
}

// The framework's host: the emulated 1998 display's mode switch, the front
// end's music loader and its streamed audio.
KsVarnelServices Varnel(void) {
  KsVarnelServices s = {};
  s.display_rebuild_for_mode = FlightDisplay_RebuildForMode;
  s.music_load = KsFrontendMusic_Load;
  s.music_release = [](void* data) { KsFrontendMusic_Release(static_cast<VarnelSound*>(data)); };
  // The front end's streamed audio is topped up by the framework's pump.
  s.audio_update_playback = [] { FrontendAudio_UpdatePlayback(); };
  return s;
}

// The input bridge: what the port answers, and the 1998 code's input layer.
KsInputServices Input(void) {
  KsInputServices s = {};
  KsPort_FillInputServices(&s);
  // The registration's name field (either edition's) takes the letters while it is up.
  s.text_entry_active = []() -> int { return register_Is_Text_Entry_Active() || Dos94_register_Is_Text_Entry_Active(); };
  // No renderer shortcut while a film's name is being typed.
  s.film_save_pending = KsReplayInput_IsSavePending;
  s.flush_raw_keyboard = DInput_FlushKeyboard;
  s.reset_legacy_joystick = [] {
    g_joystickCalibrationInitialized = 0;
    g_joystickCachedButtons = 0;
  };
  s.joystick_polling_suppressed = [] { return g_joystickPollingSuppressed != 0 ? 1 : 0; };
  s.legacy_joystick_buttons = [] { return g_joystickCachedButtons; };
  s.set_legacy_joystick_buttons = [](uint32_t buttons) { g_joystickCachedButtons = buttons; };
  s.legacy_mouse_position = [](int32_t x, int32_t y) {
    g_winMousePos = g_winMousePrevPos = g_winMouseCursorPos = {x, y};
  };
  return s;
}

// The front end: the flight mode's mission rules from the port, the 1998
// shell and display, the game sound layer and the front end's streamed audio.
KsFrontendHooks Frontend(void) {
  KsFrontendHooks h = {};
  h.transitions_enabled = [] { return static_cast<int>(shellext_GetTransitionsEnabled()); };
  h.convert_transition = shellext_Convert_Transition;
  h.dos_open_scene = [](int scene, ShellContext* shell) { return static_cast<int>(Dos94_OpenScene(scene, shell)); };
  // The registered pilot's tour, as the registration's copy of the record has it.
  h.tour_available = [] { return static_cast<int>(shipext_IsTourAvailable(g_RegisterPilotData.current_tour)); };
  h.open_shell = [](int argument) { shellext_Open_Varnel(argument); };
  h.close_shell = shellext_Close_Varnel;
  h.open_scene = shellext_Open_Varnel_Scene;
  h.close_scene = shellext_Close_Varnel_Scene;
  h.detect_content = shellext_DetectInstalledContent;
  h.set_display_window_mode = [](int mode) { g_frontendDisplayWndProcMode = mode; };
  h.clear_surfaces = FlightDisplay_ClearBackAndAuxiliarySurfaces;
  h.play_music = [](const char* path) { FrontendAudio_PlayFile(path, 0); };
  h.clear_display = [] {
    FlightDisplay_ClearBackAndAuxiliarySurfaces();
    FlightDisplay_Flip();
  };
  h.set_front_sound = Dos94_gamesnd_game_Set_Front_Sound;
  h.stop_frontend_audio = FrontendAudio_StopAndRelease;
  return h;
}

// The presentation: what the port answers, the 1998 flight's display, the
// flight input and the legacy mouse.
KsPresentationHost Presentation(void) {
  KsPresentationHost h = {};
  KsPort_FillPresentationHost(&h);
  h.frontend_display = [] { return g_frontendDisplayWndProcMode != 0 ? 1 : 0; };
  h.player_control = KsFlightSim_IsPlayerControl;
  // The DOS engine's VGA frame.
  h.dos_request_redraw = Dos94Display_RequestRedraw;
  h.dos_publish = Dos94Display_Publish;
  h.dos_palette = Dos94Display_Palette;
  h.dos_submit = Dos94Display_Submit;
  h.legacy_mouse_extent = [](int32_t width, int32_t height) {
    g_winMouseMinX = g_winMouseMinY = 0;
    g_winMouseMaxX = width - 1;
    g_winMouseMaxY = height - 1;
  };
  h.legacy_mouse_position = [](int32_t x, int32_t y) {
    g_winMousePos = g_winMouseCursorPos = g_winMousePrevPos = WinMousePoint{x, y};
    g_softwareCursorX = x;
    g_softwareCursorY = y;
  };
  return h;
}

KsStartupHooks Startup(void) {
  KsStartupHooks h = {};
  h.create_main_window = Flight_CreateMainWindow;
  h.open_display = FlightDisplay_Init;
  h.close_display = FlightDisplay_Release;
  h.close_direct3d = KsRenderLinks_CloseDirect3D;
  h.probe_joystick = [] {
    int32_t x = 0, y = 0, z = 0;
    uint32_t buttons = 0;
    Joystick_PollRawAxes(0, &x, &y, &z, &buttons);
  };
  h.open_input = DInput_Init;
  h.close_input = DInput_Shutdown;
  h.open_media = [](void* window) -> int { return KsMediaDevice_Init(static_cast<HWND>(window)); };
  h.close_media = KsMediaDevice_Shutdown;
  return h;
}

KsDisplayHost Display(void) {
  KsDisplayHost h = {};
  h.display_surface_mode = [] { return static_cast<int>(g_flightDisplaySurfaceMode); };
  h.main_window = [] { return g_flightMainWindowHandle; };
  h.depth_surface = [] { return g_std3DZBufferSurface; };
  h.viewport_span = FlightDisplay_SetViewport480ByteSpan;
  h.bind_frame = [](uint8_t* pixels, uint16_t pitch, int32_t rows) {
    FlightDisplay_SetViewportPointers(pixels, pitch, rows);
    rtsvga2_setvgapointers(pixels, pitch, rows);
  };
  // Outside its picture step the flight draws into the offscreen surface,
  // which each frame's picture starts from.
  h.lock_offscreen = [] { return g_flightLockOffscreenSurface != 0 ? 1 : 0; };
  // The film viewer's switches: a recording is on screen, or the player has
  // taken over a film's flight.
  h.replay_view = [] { return g_replayviewmode != 0 ? 1 : 0; };
  h.replay_reenter = [] { return g_ReplayReenterSimulation != 0 ? 1 : 0; };
  return h;
}

// The live preferences reach the front end's recorded audio and the game's
// music system.
KsPreferencesHooks Preferences(void) {
  KsPreferencesHooks h = {};
  h.apply_sound = shellext_Set_Prefs_Sound;
  h.apply_frontend_volume = KsFrontendAudio_ApplyVolume;
  h.stop_sound = [](int32_t sound) {
    if (g_dos94Sonary) sonary_stop_sound(g_dos94Sonary, static_cast<SonarySoundId>(sound));
  };
  h.set_wave_filter = [](int on) -> int {
    return g_dos94Sonary && sonary_set_wave_output_filter(g_dos94Sonary, on) == 0 ? 1 : 0;
  };
  // The flight's gameplay switches are the collision pass's, which its
  // preference step and its recording read as well; the flight display takes
  // the mode.
  h.craft_collisions = &g_flightCraftCollisionsEnabled;
  h.invulnerable = &g_flightInvulnerabilityEnabled;
  h.unlimited_weapons = &g_unlimitedWeaponsEnabled;
  h.set_flight_resolution = [](uint16_t mode) { g_flightResolutionMode = mode; };
  h.apply_flight = user_ApplyPreferences;
  h.recording_capacity = &g_ReplayCapacityFrames;
  h.spool_enabled = &g_ReplaySpoolEnabled;
  return h;
}

// The setup's UI: the application's UI context and the two dialogs.
KsSetupUiServices SetupUi(void) {
  KsSetupUiServices s = {};
  s.app_ui_init = KsAppUi_Init;
  s.recover = KsSetupUi_Recover;
  s.run = KsSetupUi_Run;
  return s;
}

}  // namespace

void KsHostLinks_BindSetup(bool bind) {
  const KsSetupUiServices setup = SetupUi();
  INSTALL(KsSetup_SetUiServices, bind ? &setup : nullptr);
  // Folder pickers ask the system's folder dialog first where there is one.
  KsInstallation_SetSystemFolderDialog(bind ? Ostrel_ShowOpenFolderDialog : nullptr);
}

void KsHostLinks_Bind(bool bind) {
  KsHostLinks_BindSetup(bind);
  if (!bind) {
    INSTALL(KsPort_SetServices, nullptr);
    INSTALL(KsVarnel_SetServices, nullptr);
    INSTALL(KsInput_SetServices, nullptr);
    INSTALL(KsFrontend_SetHooks, nullptr);
    INSTALL(KsPresentation_SetHost, nullptr);
    INSTALL(KsStartup_SetHooks, nullptr);
    INSTALL(KsDisplay_SetHost, nullptr);
    INSTALL(KsPreferences_SetHooks, nullptr);
    return;
  }
  // These setters copy their table: each is built afresh at every install.
  const KsPortServices port = Port();
  INSTALL(KsPort_SetServices, &port);
  const KsVarnelServices varnel = Varnel();
  INSTALL(KsVarnel_SetServices, &varnel);
  const KsInputServices input = Input();
  INSTALL(KsInput_SetServices, &input);
  const KsFrontendHooks frontend = Frontend();
  INSTALL(KsFrontend_SetHooks, &frontend);
  const KsPresentationHost presentation = Presentation();
  INSTALL(KsPresentation_SetHost, &presentation);
  const KsStartupHooks startup = Startup();
  INSTALL(KsStartup_SetHooks, &startup);
  const KsDisplayHost display = Display();
  INSTALL(KsDisplay_SetHost, &display);
  const KsPreferencesHooks preferences = Preferences();
  INSTALL(KsPreferences_SetHooks, &preferences);
}
