#include "app/game_links.h"

#include <cstdint>

#include "dos94/sound/fsfx.h"
#include "dos94/sound/gamesnd.h"
#include "game98/flight/fediskio.h"
#include "game98/flight/feinput.h"
#include "game98/flight/flight.h"
#include "game98/flight/flight_display.h"
#include "game98/flight/flight_input.h"
#include "game98/flight/shell_flight.h"
#include "game98/input/dinput_keyboard.h"
#include "game98/input/joystick.h"
#include "game98/input/win_mouse.h"
#include "game98/opt/opt_model.h"
#include "game98/render/hud_box.h"
#include "game98/render/math2.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/model_texture.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_texture.h"
#include "game98/render/std3d.h"
#include "game98/render/std3d_execute.h"
#include "game98/render/std3d_texture.h"
#include "game98/render/trig2.h"
#include "game98/sound/cdaudio.h"
#include "game98/sound/frontend_audio.h"
#include "game98/sound/frontend_music.h"
#include "game98/sound/hilevel.h"
#include "game98/sound/lolevel.h"
#include "game98/sound/soundext.h"
#include "port/config/preferences.h"
#include "port/input/mouse_flight.h"
#include "port/input/flight_controls.h"
#include "port/input/input_bridge.h"
#include "port/music/midi_backend.h"
#include "port/music/music_policy.h"
#include "port/present/display_surfaces.h"
#include "port/present/presentation.h"
#include "port/present/render_capture.h"
#include "port/flight/course_bonus.h"
#include "port/flight/flight_input.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_mode.h"
#include "port/flight/flight_sim.h"
#include "port/flight/flight_timing.h"
#include "port/session/frontend.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "port/session/varnel_host.h"
#include "port/storage/storage.h"
#include "sonary/core/clock.h"
#include "sonary/core/commands.h"
#include "sonary/digital/wave_renderer.h"
#include "sonary/sound/flight_music.h"
#include "sonary/sound/fscript.h"
#include "varnel/xtimer.h"

namespace {

SonaryInstance* GameSoundInstance(void) { return g_dos94Sonary; }
int32_t UsesSonary(void) { return KsMusicPolicy_UsesSonary(); }
void Flip(void) { FlightDisplay_Flip(); }
void RenderTransition(void) {
  if (g_flightRenderTransitionHook) g_flightRenderTransitionHook();
}
void PaletteReset(void) {
  if (g_flightResetPaletteFn) g_flightResetPaletteFn();
}
void TriggerSound(int effect, int object) { fsfx_triggersfx(effect, object); }
int16_t MasterVolume(void) { return (int16_t)hilevel_SnGetMasterVol(); }
void SetMasterVolume(int16_t volume) { hilevel_SnSetMasterVol(volume); }
void PauseMusic(void) { lolevel_SnPause(); }
void ResumeMusic(void) { lolevel_SnResume(); }
void StopAllSounds(void) { lolevel_SnStopAllSounds(); }

// The port and the tables of its neighbours that it answers itself.
KsPortServices Port(void) {
  KsPortServices s = {};
  s.flight_active = KsFlightSim_IsActive;
  s.flight_paused = KsFlightSim_IsPaused;
  s.restore_palette_after_activation = FlightDisplay_RestorePaletteAfterActivation;
  s.sound_open = [] { return static_cast<int>(Dos94_gamesnd_Open_Pre_Sonary()); };
  s.sound_close = Dos94_gamesnd_Close_Pre_Sonary;
  s.advance_music = [](uint64_t elapsed_us) {
    // The music system caps each step far below 32 bits of microseconds.
    sonary_advance(g_dos94Sonary, elapsed_us > INT32_MAX ? INT32_MAX : static_cast<int32_t>(elapsed_us));
  };
  return s;
}

// The framework's host: what the port answers, over the emulated 1998
// display, the front end's music loader and its streamed audio.
KsVarnelServices Varnel(void) {
  KsVarnelServices s = {};
  KsPort_FillVarnelServices(&s);
  s.display_set_palette_entries = FlightDisplay_SetPaletteEntries;
  s.display_rebuild_for_mode = FlightDisplay_RebuildForMode;
  s.display_lock_surface = FlightDisplay_LockSurface;
  s.display_unlock_surface = FlightDisplay_UnlockSurface;
  s.display_surface_lock_count = FlightDisplay_GetSurfaceLockCount;
  s.display_flip = Flip;
  s.display_bind_varnel_video = KsDisplay_BindVarnelVideo;
  s.display_lock_back_buffer = KsDisplay_LockBackBuffer;
  s.display_unlock_back_buffer = KsDisplay_UnlockBackBuffer;
  s.music_resource_type = KsMidiBackend_ResourceType;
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
// display, the game sound layer and the front end's streamed audio.
KsFrontendHooks Frontend(void) {
  KsFrontendHooks h = {};
  KsPort_FillFrontendHooks(&h);
  h.transitions_enabled = [] { return static_cast<int>(g_shellPreferences.transitions_enabled); };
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
  h.hardware_3d = [] { return g_useHardware3D; };
  // The flight picture's size is the screen size the flight code draws at.
  h.flight_screen_size = [](int32_t* width, int32_t* height) {
    *width = g_surfaceWidth;
    *height = g_surfaceHeight;
  };
  h.player_control = KsFlightSim_IsPlayerControl;
  h.mouse_flight_marker = KsMouseFlight_GetHudMarker;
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

// The Direct3D layer's teardown, in the order the display needs: the Z
// buffer off the back buffer, the device closed, the layer shut down.
void CloseDirect3D(void) {
  std3D_DetachAndReleaseZBufferSurface();
  std3D_Close();
  std3D_Shutdown();
}

KsStartupHooks Startup(void) {
  KsStartupHooks h = {};
  h.create_main_window = Flight_CreateMainWindow;
  h.open_display = FlightDisplay_Init;
  h.close_display = FlightDisplay_Release;
  h.close_direct3d = CloseDirect3D;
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

// The shell-flight task: the 1998 shell's legacy memory and per-scene
// resets. The mission exit and the flight start wait for the front end.
KsShellFlightHooks ShellFlight(void) {
  KsShellFlightHooks h = {};
  h.allocate_legacy_memory = ShellFlight_AllocateLegacyMemory;
  h.initialize = ShellFlight_Initialize;
  h.reset_scene_state = ShellFlight_ResetSceneState;
  h.reset_legacy_block = ShellFlight_ResetLegacyBlock;
  h.shutdown = [] { ShellFlight_Shutdown(); };
  return h;
}

KsDisplayHost Display(void) {
  KsDisplayHost h = {};
  h.main_window = [] { return g_flightMainWindowHandle; };
  h.depth_surface = [] { return g_std3DZBufferSurface; };
  h.viewport_span = FlightDisplay_SetViewport480ByteSpan;
  h.bind_frame = [](uint8_t* pixels, uint16_t pitch, int32_t rows) {
    FlightDisplay_SetViewportPointers(pixels, pitch, rows);
    rtsvga2_setvgapointers(pixels, pitch, rows);
  };
  return h;
}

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
  shell.pause = PauseMusic;
  shell.resume = ResumeMusic;
  shell.stop_all = StopAllSounds;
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

// The flight session: the 1998 display, the flight's keys, its sound and
// its music, on the flight music or on the CD.
KsFlightSimServices FlightSession(void) {
  KsFlightSimServices s = {};
  s.lock_display = FlightDisplay_LockSurface;
  s.unlock_display = FlightDisplay_UnlockSurface;
  s.set_flight_sound = Dos94_gamesnd_game_Set_Flight_Sound;
  s.setup_graphics = [](int mode) { feinput_setupgraphics(static_cast<uint8_t>(mode)); };
  s.blit = FlightDisplay_BlitRenderSurface;
  s.flip = Flip;
  s.setup_input_devices = feinput_setupinputdevices;
  s.set_brightness_scale = [](int32_t scale) { g_flightBrightnessScaleQ8 = scale; };
  s.palette_reset = PaletteReset;
  s.render_transition = RenderTransition;
  s.next_key = [] { return static_cast<uint16_t>(FlightInput_GetNextKey()); };
  s.rebuild_display = [] { FlightDisplay_RebuildForMode(0x101); };
  s.stop_all_sounds = StopAllSounds;
  s.get_master_volume = MasterVolume;
  s.set_master_volume = SetMasterVolume;
  s.pause_music = PauseMusic;
  s.resume_music = ResumeMusic;
  s.music_uses_sonary = KsMusicPolicy_UsesSonary;
  s.flight_music_start = [] { KsFlightMusic_Start(); };
  s.flight_music_stop = KsFlightMusic_Stop;
  s.cd_open = [] { return CDAudio_Initialize() == 1 ? 1 : 0; };
  s.cd_set_volume = [](uint32_t volume) { CDAudio_SetAuxVolume(volume); };
  s.cd_play = [](int track, int minute, int second) {
    return CDAudio_PlayTrackFromTime(track, minute, second) == 1 ? 1 : 0;
  };
  s.cd_track_end_ms = [](int track) { return CDAudio_GetTrackEndTimeMs(track); };
  s.cd_close = CDAudio_CloseDevice;
  s.random_aux = [] { return static_cast<int>(math2_getrandom__auxiliary()); };
  s.palette_cycling = [](int on) { g_paletteCycleEnabled = on ? 1 : 0; };
  // A fresh flight has its audio on. The other switches of a fresh flight
  // (the player's engine loop, the display surface mode, the course's
  // checkpoint blink, the window-procedure mode) join here once the flight
  // state that holds them exists.
  s.prepare_flight_state = [] { g_flightAudioMode = 1; };
  s.flight_audio = [] { return static_cast<int>(g_flightAudioMode != 0); };
  return s;
}

// The flight frame: the sound effects of the frame and the 1998 display.
KsFlightFrameServices FlightFrame(void) {
  KsFlightFrameServices s = {};
  s.play_speech_queue = Dos94_fsfx_checkblastqueue;
  s.check_flyby = fsfx_checkvorrflyby;
  s.update_engine_loop = KsPlayerEngine_Update;
  s.flip = Flip;
  s.blit_render_surface = FlightDisplay_BlitRenderSurface;
  s.sounds_loaded = [] { return static_cast<int>(g_fsfxLoaded); };
  s.speech_queued = [] { return g_fsfxVoiceQueueCount ? 1 : 0; };
  s.hardware_3d = [] { return g_useHardware3D; };
  s.clear_frame_buffers = RenderScene_ClearFrameBuffers;
  return s;
}

// The flight input: the 1998 input code and the sound and music controls.
KsFlightInputServices FlightInput(void) {
  KsFlightInputServices s = {};
  s.read_input = [] {
    feinput_getrawinput();
    feinput_checkinput();
  };
  s.raw_key = [] {
    feinput_getrawinput();
    return g_actionKey;
  };
  s.render_transition = RenderTransition;
  s.sample_throttle = KsFlightControls_SampleThrottle;
  s.throttle_eligible = KsFlightControls_ThrottleEligible;
  s.trigger_sound = TriggerSound;
  s.get_master_volume = MasterVolume;
  s.set_master_volume = SetMasterVolume;
  s.pause_music = PauseMusic;
  s.resume_music = ResumeMusic;
  s.flight_audio = [] { return static_cast<int>(g_flightAudioMode != 0); };
  return s;
}

// The course bonus: its sound, and the frame loop's ticks and game clock.
KsCourseBonusServices CourseBonus(void) {
  KsCourseBonusServices s = {};
  s.accumulated_ticks = &g_flightAccumulatedTicks;
  s.trigger_sound = TriggerSound;
  s.elapsed_ticks = xtimer_Time_Elapsed;
  s.delay_us = xtimer_Elapsed_Delay_Us;
  return s;
}

// The flight's sound effects: the flight mode loads and forgets their bank,
// the music system reads it through the game sound layer, and each flight
// frame and flight start reach them. They place sounds with the flight
// code's fixed-point arithmetic; the simulation's flight state, objects and
// camera are bound once it exists.
// The software frame's routines are the first seven graphics callbacks of
// all three display-mode rows; the drawing slots wait for the cockpit's 2D
// primitives. The flight palette ranges that convert the palette into 16-bit
// pixels are not in the program yet.
void BindSoftwareFrame(bool bind) {
  for (FlightGraphicsCallbacks& row : g_flightRenderCallbackTables) {
    row.init_graphics = bind ? +[] { rtsvga2_initgraphVGA(); } : nullptr;
    row.blank = bind ? rtsvga2_blankVGA : nullptr;
    row.unblank = bind ? rtsvga2_unblankVGA : nullptr;
    row.build_palette = bind ? rtsvga2_buildpaletteVGA : nullptr;
    row.save_palette = bind ? rtsvga2_savepaletteVGA : nullptr;
    row.restore_palette = bind ? rtsvga2_restorepaletteVGA : nullptr;
    row.calc_position = bind ? +[](int32_t x, int32_t y) { return rtsvga2_calcpositionVGA((uint16_t)x, (uint16_t)y); }
                             : nullptr;
  }
  static const Rtsvga2Hooks kPalette = {};
  rtsvga2_SetHooks(bind ? &kPalette : nullptr);
}

void BindFlight(bool bind) {
  static const Dos94FsfxSimulation kSimulation = [] {
    Dos94FsfxSimulation s = {};
    s.arctan = trig2_arctan;
    s.percentage = math2_percentage;
    return s;
  }();
  static const Dos94GameSoundLinks kLinks = {Dos94_fsfx_SoundData, Dos94_fsfx_SoundSize};
  static const KsFlightSimServices kSession = FlightSession();
  static const KsFlightFrameServices kFrame = FlightFrame();
  static const KsFlightInputServices kInput = FlightInput();
  static const KsCourseBonusServices kBonus = CourseBonus();
  // The flight mode loads the effects from the 1998 flight's resource folder.
  static const KsFlightSoundServices kSounds = [] {
    KsFlightSoundServices s = *Dos94_fsfx_FlightModeSounds();
    s.resource_prefix = [] { return g_flightResourcePrefix; };
    return s;
  }();
  // The 1998 flight's buffers, fonts and resources; the rest of its engine
  // waits for the cockpit, the picture and the animations.
  static const KsFlightModeEngine kSim = [] {
    KsFlightModeEngine e = {};
    e.init_buffers = fediskio_Init_Buffers_and_Fonts;
    e.load_resources = [] { fediskio_InitResources(); };
    e.free_resources = fediskio_FreeFlightHandles;
    return e;
  }();
  // The flight loaders' sound effects.
  static const FeDiskIoLinks kLoaders = [] {
    FeDiskIoLinks l = {};
    l.load_effects = [](const char* path, int32_t type) { fsfx_loadsfx(path, type); };
    l.unload_effects = j_Sound_UnloadAllEffects;
    return l;
  }();
  Dos94_fsfx_BindSimulation(bind ? &kSimulation : nullptr);
  Dos94_gamesnd_Bind(bind ? &kLinks : nullptr);
  KsFlightMode_SetSounds(bind ? &kSounds : nullptr);
  KsFlightMode_Bind(bind ? &kSim : nullptr, nullptr);
  fediskio_Bind(bind ? &kLoaders : nullptr);
  KsFlightSim_SetServices(bind ? &kSession : nullptr);
  KsFlightFrame_SetServices(bind ? &kFrame : nullptr);
  KsFlightInput_SetServices(bind ? &kInput : nullptr);
  KsCourseBonus_SetServices(bind ? &kBonus : nullptr);
  BindSoftwareFrame(bind);
}

void UnbindSoundModules(void) {
  soundext_Bind(nullptr);
  hilevel_Bind(nullptr);
  KsFrontendMusic_Bind(nullptr);
  KsFrontendAudio_Bind(nullptr);
  KsFlightMusic_Bind(nullptr);
}

// The live preferences reach the front end's recorded audio and the game's
// music system.
KsPreferencesHooks Preferences(void) {
  KsPreferencesHooks h = {};
  h.apply_frontend_volume = KsFrontendAudio_ApplyVolume;
  h.stop_sound = [](int32_t sound) {
    if (g_dos94Sonary) sonary_stop_sound(g_dos94Sonary, static_cast<SonarySoundId>(sound));
  };
  h.set_wave_filter = [](int on) -> int {
    return g_dos94Sonary && sonary_set_wave_output_filter(g_dos94Sonary, on) == 0 ? 1 : 0;
  };
  return h;
}

// Each captured view carries the flight timing.
void BindCaptureTiming(bool bind) {
  static const KsRenderCaptureTiming kTiming = {
      KsFlightTiming_IsUnlocked, [] { return (uint32_t)KsFlightTiming_ReferenceTicks(); },
      KsFlightTiming_CompletedMovementTicks, KsFlightTiming_AnimationSerial, KsFlightTiming_AnimationTime};
  KsRenderCapture_SetTiming(bind ? &kTiming : nullptr);
}

// The flight renderer: what the models ask of it, and what it asks of the
// Direct3D layer; the rasteriser and the picture step do not exist yet, so
// their tables stay empty. The flight display brings the Direct3D layer up
// and down for display mode 511.
void BindRenderer(bool bind) {
  static const OptModelRendererLinks kModels = [] {
    OptModelRendererLinks l = {};
    l.raise_capacities = RenderScene_RaiseCapacities;
    l.filter_hardware_palette = ModelTexture_FilterHardwarePalette;
    l.build_paletted_shade_table = ModelTexture_BuildPalettedShadeTable;
    return l;
  }();
  static const RenderSceneDirect3DLinks kDirect3D = [] {
    RenderSceneDirect3DLinks l = {};
    l.device = std3D_DescribeDevice;
    l.start_scene = std3D_StartScene;
    l.end_scene = std3D_EndScene;
    l.lock_execute_buffer = std3D_LockExecuteBuffer;
    l.add_vertices = std3D_AddVertices;
    l.begin_instructions = std3D_BeginInstructions;
    l.add_triangles = std3D_AddTriangles;
    l.execute_buffer = std3D_ExecuteBuffer;
    l.clear_z_buffer = [] { std3D_ClearZBuffer(); };
    l.flush_texture_cache = std3D_FlushTextureCache;
    l.opaque_texture = RenderTexture_GetOrCreateOpaque;
    l.colour_key_texture = RenderTexture_GetOrCreateColorKey;
    return l;
  }();
  static const FlightDisplayDirect3D kDisplay = {Renderer_InitD3DDevice, CloseDirect3D};
  static const HudBoxLinks kHud = {};
  OptModel_BindRenderer(bind ? &kModels : nullptr);
  RenderScene_BindDirect3D(bind ? &kDirect3D : nullptr);
  FlightDisplay_BindDirect3D(bind ? &kDisplay : nullptr);
  Hud_BindLinks(bind ? &kHud : nullptr);
  RenderScene_BindRaster(nullptr);
  RenderScene_BindPicture(nullptr);
}

// What the music policy closes and forgets when CD music fails.
void BindCdMusicHooks(bool bind) {
  static const KsMusicPolicyCdHooks hooks = {CDAudio_CloseDevice, [] { g_musicCdTrackCount = 0; }};
  KsMusicPolicy_BindCdHooks(bind ? &hooks : nullptr);
}

}  // namespace

void KsGameLinks_Install(void) {
  const KsPortServices port = Port();
  KsPort_SetServices(&port);
  const KsVarnelServices varnel = Varnel();
  KsVarnel_SetServices(&varnel);
  const KsInputServices input = Input();
  KsInput_SetServices(&input);
  const KsFrontendHooks frontend = Frontend();
  KsFrontend_SetHooks(&frontend);
  const KsPresentationHost presentation = Presentation();
  KsPresentation_SetHost(&presentation);
  const KsStartupHooks startup = Startup();
  KsStartup_SetHooks(&startup);
  const KsShellFlightHooks shell = ShellFlight();
  KsShellFlight_SetHooks(&shell);
  const KsDisplayHost display = Display();
  KsDisplay_SetHost(&display);
  const KsPreferencesHooks preferences = Preferences();
  KsPreferences_SetHooks(&preferences);
  BindSoundModules();
  BindFlight(true);
  BindCdMusicHooks(true);
  BindCaptureTiming(true);
  BindRenderer(true);
}

void KsGameLinks_Remove(void) {
  KsPort_SetServices(nullptr);
  KsVarnel_SetServices(nullptr);
  KsInput_SetServices(nullptr);
  KsFrontend_SetHooks(nullptr);
  KsPresentation_SetHost(nullptr);
  KsStartup_SetHooks(nullptr);
  KsShellFlight_SetHooks(nullptr);
  KsDisplay_SetHost(nullptr);
  KsPreferences_SetHooks(nullptr);
  UnbindSoundModules();
  BindFlight(false);
  BindCdMusicHooks(false);
  BindCaptureTiming(false);
  BindRenderer(false);
}
