#include "app/game_links.h"

#include "dos94/sound/fsfx.h"
#include "dos94/sound/gamesnd.h"
#include "game98/flight/feinput.h"
#include "game98/flight/flight.h"
#include "game98/flight/flight_display.h"
#include "game98/input/dinput_keyboard.h"
#include "game98/input/joystick.h"
#include "game98/input/win_mouse.h"
#include "game98/render/math2.h"
#include "game98/render/trig2.h"
#include "game98/sound/cdaudio.h"
#include "game98/sound/frontend_audio.h"
#include "game98/sound/frontend_music.h"
#include "game98/sound/hilevel.h"
#include "game98/sound/lolevel.h"
#include "game98/sound/soundext.h"
#include "port/config/preferences.h"
#include "port/input/mouse_flight.h"
#include "port/input/input_bridge.h"
#include "port/music/midi_backend.h"
#include "port/music/music_policy.h"
#include "port/present/display_surfaces.h"
#include "port/present/presentation.h"
#include "port/present/render_capture.h"
#include "port/session/flight_loop.h"
#include "port/session/flight_session.h"
#include "port/session/flight_timing.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "port/session/varnel_host.h"
#include "port/storage/storage.h"
#include "sonary/sound/flight_music.h"
#include "sonary/sound/fscript.h"

namespace {

// The framework's music resources load and free through the front end's music loader.
void AddMusic(KsVarnelServices* s) {
  s->music_resource_type = KsMidiBackend_ResourceType;
  s->music_load = KsFrontendMusic_Load;
  s->music_release = [](void* data) { KsFrontendMusic_Release(static_cast<VarnelSound*>(data)); };
}

SonaryInstance* GameSoundInstance(void) { return g_dos94Sonary; }
int32_t UsesSonary(void) { return KsMusicPolicy_UsesSonary(); }

// The 1998 sound modules reach the music system through the DOS game sound layer.
void BindSoundModules(void) {
  KsShellSoundLinks shell = {};
  shell.instance = GameSoundInstance;
  shell.sfx_enabled = [] { return static_cast<int32_t>(g_shellPreferences.sfx_enabled); };
  shell.start_sound = Dos94_soundext_Start_Resource_Sound;
  shell.start_sfx = Dos94_soundext_Start_Resource_SFX;
  shell.start_voice = Dos94_soundext_Start_Resource_Voice;
  shell.stop_sound = Dos94_soundext_Stop_Resource_Sound;
  shell.count_instances = Dos94_soundext_Count_Resource_Instances;
  shell.get_music_param = [](VarnelSound* sound, int16_t type) { return Dos94_soundext_GetMusicParam(sound, type); };
  shell.set_trigger_context = Dos94_soundext_SetTriggerContext;
  shell.clear_triggers = Dos94_soundext_ClearTriggers;
  shell.jump_midi = Dos94_soundext_JumpMidi;
  shell.scan_midi = Dos94_soundext_ScanMidi;
  shell.set_part_enabled = Dos94_soundext_SetPartEnabled;
  shell.set_hook = Dos94_soundext_SetHook;
  shell.fade_volume = Dos94_soundext_FadeVolume;
  shell.share_parts = Dos94_soundext_ShareParts;
  shell.queue_trigger_command = Dos94_soundext_QueueTriggerCommand;
  shell.action = Dos94_soundext_Action_Sonary;
  shell.pause_stream = FrontendAudio_Pause;
  shell.resume_stream = FrontendAudio_Resume;
  shell.pause = [] { lolevel_SnPause(); };
  shell.resume = [] { lolevel_SnResume(); };
  shell.stop_all = [] { lolevel_SnStopAllSounds(); };
  soundext_Bind(&shell);

  KsSoundLevelLinks levels = {};
  levels.instance = GameSoundInstance;
  hilevel_Bind(&levels);

  KsFrontendMusicLinks music = {};
  music.instance = GameSoundInstance;
  music.uses_sonary = UsesSonary;
  music.resource_type = KsMidiBackend_ResourceType;
  music.release_trigger_context = Dos94_soundext_ReleaseTriggerContext;
  KsFrontendMusic_Bind(&music);

  KsFrontendAudioLinks audio = {};
  audio.uses_sonary = UsesSonary;
  audio.preferences = [] { return static_cast<const ShellPreferences*>(&g_shellPreferences); };
  KsFrontendAudio_Bind(&audio);

  // The flight's situation is not reached from here yet (the simulation
  // does not exist): the flight music chooses no cue.
  KsFlightMusicHost flight = {};
  flight.open_1994 = [](const char* path) { return KsStorage_OpenInstallation(KS_EDITION_94, path); };
  flight.instance = GameSoundInstance;
  flight.uses_sonary = UsesSonary;
  flight.resource_type = KsMidiBackend_ResourceType;
  flight.start_music = Dos94_hilevel_SnStartMusic;
  flight.music_marker = [](int64_t, const int64_t*) { Dos94_fcallbk_CbDoCallback(); };
  KsFlightMusic_Bind(&flight);
}

// The flight's sound effects: the flight mode loads and forgets their bank,
// the music system reads it through the game sound layer, and each flight
// frame and flight start reach them. They place sounds with the flight
// code's fixed-point arithmetic; the simulation's flight state, objects and
// camera are bound once it exists.
void BindFlightSounds(bool bind) {
  static const Dos94FsfxSimulation kSimulation = [] {
    Dos94FsfxSimulation s = {};
    s.arctan = trig2_arctan;
    s.percentage = math2_percentage;
    return s;
  }();
  Dos94_fsfx_BindSimulation(bind ? &kSimulation : nullptr);
  static const Dos94GameSoundLinks kLinks = {Dos94_fsfx_SoundData, Dos94_fsfx_SoundSize};
  Dos94_gamesnd_Bind(bind ? &kLinks : nullptr);
  Dos94_fsfx_BindFlightMode(bind ? 1 : 0);
  static const KsFlightLoopServices kFrame = [] {
    KsFlightLoopServices s = {};
    s.sounds_loaded = [] { return static_cast<int>(g_fsfxLoaded); };
    s.speech_queued = [] { return g_fsfxVoiceQueueCount ? 1 : 0; };
    s.play_speech_queue = Dos94_fsfx_checkblastqueue;
    s.check_flyby = fsfx_checkvorrflyby;
    s.update_engine_loop = KsPlayerEngine_Update;
    return s;
  }();
  KsFlightFrame_SetServices(bind ? &kFrame : nullptr);
  static const KsFlightSimServices kSession = [] {
    KsFlightSimServices s = {};
    s.set_flight_sound = Dos94_gamesnd_game_Set_Flight_Sound;
    return s;
  }();
  KsFlightSim_SetServices(bind ? &kSession : nullptr);
}

void UnbindSoundModules(void) {
  soundext_Bind(nullptr);
  hilevel_Bind(nullptr);
  KsFrontendMusic_Bind(nullptr);
  KsFrontendAudio_Bind(nullptr);
  KsFlightMusic_Bind(nullptr);
}

// The emulated 1998 display as the framework's host reaches it.
KsVarnelServices Display(void) {
  KsVarnelServices s = {};
  s.display_set_palette_entries = FlightDisplay_SetPaletteEntries;
  s.display_rebuild_for_mode = FlightDisplay_RebuildForMode;
  s.display_lock_surface = FlightDisplay_LockSurface;
  s.display_unlock_surface = FlightDisplay_UnlockSurface;
  s.display_surface_lock_count = FlightDisplay_GetSurfaceLockCount;
  s.display_flip = [] { FlightDisplay_Flip(); };
  s.display_bind_varnel_video = KsDisplay_BindVarnelVideo;
  s.display_lock_back_buffer = KsDisplay_LockBackBuffer;
  s.display_unlock_back_buffer = KsDisplay_UnlockBackBuffer;
  // The front end's streamed audio is topped up by the framework's pump.
  s.audio_update_playback = [] { FrontendAudio_UpdatePlayback(); };
  AddMusic(&s);
  return s;
}

KsStartupHooks Startup(void) {
  KsStartupHooks h = {};
  h.create_main_window = Flight_CreateMainWindow;
  h.open_display = FlightDisplay_Init;
  h.close_display = FlightDisplay_Release;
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

// What the presentation asks of the 1998 flight and the flight input; the
// port fills the rest of its host when it starts.
void BindPresentation(bool bind) {
  KsPresentationHost host = *KsPresentation_Host();
  host.hardware_3d = bind ? +[] { return g_useHardware3D; } : nullptr;
  // The flight picture's size is the screen size the flight code draws at.
  host.flight_screen_size = bind ? +[](int32_t* width, int32_t* height) {
    *width = g_surfaceWidth;
    *height = g_surfaceHeight;
  } : nullptr;
  host.player_control = bind ? KsFlightSim_IsPlayerControl : nullptr;
  host.mouse_flight_marker = bind ? KsMouseFlight_GetHudMarker : nullptr;
  host.legacy_mouse_extent = bind ? +[](int32_t width, int32_t height) {
    g_winMouseMinX = g_winMouseMinY = 0;
    g_winMouseMaxX = width - 1;
    g_winMouseMaxY = height - 1;
  } : nullptr;
  host.legacy_mouse_position = bind ? +[](int32_t x, int32_t y) {
    g_winMousePos = g_winMouseCursorPos = g_winMousePrevPos = WinMousePoint{x, y};
    g_softwareCursorX = x;
    g_softwareCursorY = y;
  } : nullptr;
  KsPresentation_SetHost(&host);
}

// Each captured view carries the flight timing.
void BindCaptureTiming(bool bind) {
  static const KsRenderCaptureTiming kTiming = {
      KsFlightTiming_IsUnlocked, [] { return (uint32_t)KsFlightTiming_ReferenceTicks(); },
      KsFlightTiming_CompletedMovementTicks, KsFlightTiming_AnimationSerial, KsFlightTiming_AnimationTime};
  KsRenderCapture_SetTiming(bind ? &kTiming : nullptr);
}

// What the input bridge reaches in the 1998 code's input layer.
KsInputServices Input(void) {
  KsInputServices s = {};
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

// What the music policy closes and forgets when CD music fails.
void BindCdMusicHooks(bool bind) {
  static const KsMusicPolicyCdHooks hooks = {CDAudio_CloseDevice, [] { g_musicCdTrackCount = 0; }};
  KsMusicPolicy_BindCdHooks(bind ? &hooks : nullptr);
}

const KsVarnelServices kDisplay = Display();
const KsStartupHooks kStartup = Startup();
const KsInputServices kInput = Input();

}  // namespace

void KsGameLinks_Install(void) {
  KsPortServices services = {};
  services.varnel = &kDisplay;
  services.startup = &kStartup;
  services.input = &kInput;
  services.restore_palette_after_activation = FlightDisplay_RestorePaletteAfterActivation;
  services.set_front_sound = Dos94_gamesnd_game_Set_Front_Sound;
  services.stop_frontend_audio = FrontendAudio_StopAndRelease;
  services.clear_display = [] {
    FlightDisplay_ClearBackAndAuxiliarySurfaces();
    FlightDisplay_Flip();
  };
  services.sound_open = [] { return static_cast<int>(Dos94_gamesnd_Open_Pre_Sonary()); };
  services.sound_close = Dos94_gamesnd_Close_Pre_Sonary;
  KsPort_SetServices(&services);
  BindSoundModules();
  BindFlightSounds(true);

  KsDisplayHost display = {};
  display.main_window = [] { return g_flightMainWindowHandle; };
  display.viewport_span = FlightDisplay_SetViewport480ByteSpan;
  display.bind_frame = FlightDisplay_SetViewportPointers;
  KsDisplay_SetHost(&display);
  BindCdMusicHooks(true);
  BindPresentation(true);
  BindCaptureTiming(true);
}

void KsGameLinks_Remove(void) {
  KsPort_SetServices(nullptr);
  UnbindSoundModules();
  BindFlightSounds(false);
  KsDisplay_SetHost(nullptr);
  BindCdMusicHooks(false);
  BindPresentation(false);
  BindCaptureTiming(false);
}
