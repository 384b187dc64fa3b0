#include "app/game_links.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos93_math.h"
#include "dos94/flight/dos93_order.h"
#include "dos94/flight/dos94_create.h"
#include "dos94/flight/dos94_depth.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_models.h"
#include "dos94/flight/dos94_panel.h"
#include "dos94/flight/dos94_projection.h"
#include "dos94/flight/dos94_raster.h"
#include "dos94/flight/dos94_trace.h"
#include "dos94/flight/dos94_transform.h"
#include "dos94/flight/dos94_vga.h"
#include "dos94/sound/fsfx.h"
#include "dos94/sound/gamesnd.h"
#include "game98/films/cutscene.h"
#include "game98/films/death640.h"
#include "game98/films/intro1.h"
#include "game98/films/intro2.h"
#include "game98/films/klogo.h"
#include "game98/films/leave.h"
#include "game98/films/logo640.h"
#include "game98/films/med640.h"
#include "game98/films/moravek.h"
#include "game98/films/ossht7.h"
#include "game98/films/outpost.h"
#include "game98/films/plans.h"
#include "game98/films/probe.h"
#include "game98/films/rescue64.h"
#include "game98/films/sabotage.h"
#include "game98/films/skarn.h"
#include "game98/films/tort640.h"
#include "game98/films/assault.h"
#include "game98/films/awards640.h"
#include "game98/films/b1b640.h"
#include "game98/films/b2_640.h"
#include "game98/films/b3_640.h"
#include "game98/films/b4_640.h"
#include "game98/films/boom.h"
#include "game98/films/brdg1.h"
#include "game98/films/brdg2.h"
#include "game98/films/credits.h"
#include "game98/films/dintro.h"
#include "game98/films/dock.h"
#include "game98/films/flet640.h"
#include "game98/films/gfire.h"
#include "game98/films/gov1.h"
#include "game98/films/gov2.h"
#include "game98/films/gh_bay.h"
#include "game98/films/gh_boom.h"
#include "game98/films/gh_done.h"
#include "game98/films/gh_land.h"
#include "game98/films/hangar3.h"
#include "game98/films/training_transit.h"
#include "game98/films/sunshot.h"
#include "game98/films/title.h"
#include "game98/films/tolvan.h"
#include "game98/flight/anim.h"
#include "game98/flight/collide.h"
#include "game98/flight/create.h"
#include "game98/flight/dos94_collide.h"
#include "game98/flight/dos94_replay.h"
#include "game98/flight/dynamix.h"
#include "game98/flight/fediskio.h"
#include "game98/flight/feinput.h"
#include "game98/flight/festring.h"
#include "game98/flight/flight.h"
#include "game98/flight/flight_display.h"
#include "game98/flight/flight_input.h"
#include "game98/flight/flight_panel.h"
#include "game98/flight/flightobj.h"
#include "game98/flight/fview.h"
#include "game98/flight/ks.h"
#include "game98/flight/gate.h"
#include "game98/flight/gate_guns.h"
#include "game98/flight/grimhold.h"
#include "game98/flight/grimhold_draw.h"
#include "game98/flight/grimhold_models.h"
#include "game98/flight/hudship.h"
#include "game98/flight/laser.h"
#include "game98/flight/mission.h"
#include "game98/flight/model_types.h"
#include "game98/flight/move.h"
#include "game98/flight/msg.h"
#include "game98/flight/pai.h"
#include "game98/flight/panel_instruments.h"
#include "game98/flight/panel_radar.h"
#include "game98/flight/panel_view.h"
#include "game98/flight/player_controls.h"
#include "game98/flight/shell_flight.h"
#include "game98/flight/species.h"
#include "game98/flight/starship.h"
#include "game98/flight/static.h"
#include "game98/flight/shell_flight.h"
#include "game98/flight/species.h"
#include "game98/flight/user_command.h"
#include "game98/flight/user_target.h"
#include "game98/flight/user_view.h"
#include "game98/frontend/asl.h"
#include "game98/frontend/blueprnt.h"
#include "game98/frontend/brief_room.h"
#include "game98/frontend/combat.h"
#include "game98/frontend/debrief.h"
#include "game98/frontend/filmview.h"
#include "game98/frontend/inflight_map.h"
#include "game98/frontend/mainmenu.h"
#include "game98/frontend/pilotlog.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shelltest.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/uniform.h"
#include "game98/frontend/tourdesk.h"
#include "game98/frontend/train.h"
#include "game98/input/dinput_keyboard.h"
#include "game98/input/joystick.h"
#include "game98/input/win_mouse.h"
#include "game98/opt/model_mesh.h"
#include "game98/opt/opt_model.h"
#include "game98/render/backdrp2.h"
#include "game98/render/flight_hyperspace_streak.h"
#include "game98/render/flight_light.h"
#include "game98/render/flight_palette.h"
#include "game98/render/flight_starfield.h"
#include "game98/render/hud_box.h"
#include "game98/render/image_quantizer.h"
#include "game98/render/math2.h"
#include "game98/render/model_texture.h"
#include "game98/render/render_quad.h"
#include "game98/render/render_scene_damage.h"
#include "game98/render/render_scene_model.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_model.h"
#include "game98/render/render_texture.h"
#include "game98/render/rotscale.h"
#include "game98/render/rtsrgb.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/rtsvga2_draw.h"
#include "game98/render/std3d.h"
#include "game98/render/std3d_execute.h"
#include "game98/render/std3d_texture.h"
#include "game98/render/sw3d_setup.h"
#include "game98/render/sw3d_spanbuffer.h"
#include "game98/render/targeting_box.h"
#include "game98/render/transfm2.h"
#include "game98/render/trig2.h"
#include "game98/sound/cdaudio.h"
#include "game98/sound/frontend_audio.h"
#include "game98/sound/frontend_music.h"
#include "game98/sound/hilevel.h"
#include "game98/sound/lolevel.h"
#include "game98/sound/soundext.h"
#include "ostrel/platform/log.h"
#include "port/config/preferences.h"
#include "port/flight/course_bonus.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_input.h"
#include "port/flight/flight_mode.h"
#include "port/flight/flight_sim.h"
#include "port/flight/flight_timing.h"
#include "port/flight/flight_types.h"
#include "port/flight/flight_world.h"
#include "port/input/flight_controls.h"
#include "port/input/input_bridge.h"
#include "port/input/mouse_flight.h"
#include "port/music/midi_backend.h"
#include "port/flight/time.h"
#include "port/music/music_policy.h"
#include "port/present/capture_source.h"
#include "port/present/display_surfaces.h"
#include "port/present/presentation.h"
#include "port/present/render_capture.h"
#include "port/session/frontend.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "port/session/varnel_host.h"
#include "port/storage/storage.h"
#include "sonary/core/clock.h"
#include "sonary/core/commands.h"
#include "sonary/digital/wave_renderer.h"
#include "sonary/sound/flight_music.h"
#include "sonary/sound/flight_music_chooser.h"
#include "sonary/sound/fscript.h"
#include "varnel/xtimer.h"

namespace {

// Every table goes in (and out) through INSTALL, which notes its setter. A
// table set twice in one pass means the second record silently replaced the
// first, entries and all; the pass counts those and logs each one.
struct InstallPass {
  void (*setters[160])();
  int count;
  int twice;
};
InstallPass s_pass;

template <typename Result, typename... Parameters, typename... Arguments>
void Install(const char* name, Result (*set)(Parameters...), Arguments... arguments) {
  const auto key = reinterpret_cast<void (*)()>(set);
  for (int i = 0; i < s_pass.count; ++i)
    if (s_pass.setters[i] == key) {
      ++s_pass.twice;
      Ostrel_LogError("ks.links", "%s is set twice: its second table replaces the first", name);
    }
  if (s_pass.count < (int)(sizeof s_pass.setters / sizeof s_pass.setters[0])) s_pass.setters[s_pass.count++] = key;
  set(arguments...);
}
#define INSTALL(set, ...) Install(#set, set, __VA_ARGS__)

// The target display draws its target afresh at its next update (an
// inspected or boarded target changed what it shows).
void ForceTargetDisplayRedraw(void) { g_hudCachedTargetObjectIdx = 0xFFFD; }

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
// The player's engine hum, held off or let go, and the loop updated at once.
void EngineSound(int suppressed) {
  g_playerEngineLoopSuppressed = suppressed ? 1 : 0;
  KsPlayerEngine_Update();
}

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
  s.reset_palette_cycle = Dos94Display_ResetPaletteCycle;
  s.advance_palette_cycle = [](uint64_t elapsed_us) {
    Dos94Display_AdvancePalette(elapsed_us > INT64_MAX ? INT64_MAX : static_cast<int64_t>(elapsed_us));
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
  s.throttle_owner = KsFlightWorld_ThrottleOwner;
  // The registration's name field takes the letters while it is up.
  s.text_entry_active = register_Is_Text_Entry_Active;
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
  KsPort_FillFrontendHooks(&h);
  h.transitions_enabled = [] { return static_cast<int>(shellext_GetTransitionsEnabled()); };
  h.convert_transition = shellext_Convert_Transition;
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
  h.hardware_3d = [] { return g_useHardware3D; };
  // The flight picture's size is the screen size the flight code draws at.
  h.flight_screen_size = [](int32_t* width, int32_t* height) {
    *width = g_surfaceWidth;
    *height = g_surfaceHeight;
  };
  h.player_control = KsFlightSim_IsPlayerControl;
  h.mouse_flight_marker = KsMouseFlight_GetHudMarker;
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
// resets, the flight start, and the front end that says where a finished
// flight leads.
KsShellFlightHooks ShellFlight(void) {
  KsShellFlightHooks h = {};
  h.mission_exit = shipext_Flight_Exit;
  h.begin_flight = ShellFlight_BeginFlight;
  h.allocate_legacy_memory = ShellFlight_AllocateLegacyMemory;
  h.initialize = ShellFlight_Initialize;
  h.reset_scene_state = ShellFlight_ResetSceneState;
  h.reset_legacy_block = ShellFlight_ResetLegacyBlock;
  h.shutdown = [] { ShellFlight_Shutdown(); };
  return h;
}

// What a flown object's pilot brings home: the course or the mission it
// flew, how it ended, and its craft's tallies with the mission's counts by
// category, taken from the second of the runtime record's two category
// arrays when the player flies for side 0 and from the first otherwise.
int ReadPilotFlight(uint16_t object, FediskioFlightState* out) {
  if (object >= FLIGHTOBJ_SLOTS) return 0;
  const KsMissionRuntimeState& r = g_missionRuntimeState;
  *out = {};
  out->course_mode = r.courseActive;
  out->course_craft = r.courseCraft;
  out->course_level = r.courseLevel;
  out->mission_score = static_cast<uint32_t>(r.courseScore);
  out->mission_kind = r.flightKind;
  out->fate = r.flightEndState;
  out->outcome = r.missionComplete;
  out->surface_mode = g_grimholdSurfaceModeActive;
  out->cheats_used = g_missionCheatOptionsUsed & 1;
  out->player = object == g_playerFlightState.slot;
  const uint8_t player_side = g_playerFlightState.object ? g_playerFlightState.object->iff : 0;
  const uint8_t* counts = player_side == 0 ? r.tallyBlocks : r.categoryTallies;
  PilotTallies& t = out->tallies;
  std::memcpy(t.counts, counts, sizeof t.counts);
  // An object that is gone keeps its craft record until the slot is reused.
  const int index = flightobj_craftindex(&g_objectTable[object]);
  if (index < 0) return 1;
  const KsCraftState& c = g_craftTable[index];
  t.lasers_fired = static_cast<uint16_t>(c.laserShotsFired);
  t.laser_hits = c.statLaser[0];
  t.laser_surface_hits = c.statLaser[1];
  t.warheads_fired = c.warheadsFired;
  t.warhead_hits = c.statWarhead[0];
  t.warhead_surface_hits = c.statWarhead[1];
  static_assert(sizeof t.kills == sizeof c.killsByCategory, "a kill tally per category");
  std::memcpy(t.kills, c.killsByCategory, sizeof t.kills);
  t.static_destroyed = c.killsNoObject[0];
  t.surface_destroyed = c.killsNoObject[1];
  return 1;
}

// The 1998 front end's shell: the framework's video from the port, the DOS
// game sound layer's volumes, and the entries of the scene test shell and
// the screens; the shell reads the flight's end from the mission runtime
// record and the pilot records its announcements and the flight their pilot
// flew.
void BindShell(bool bind) {
  static const KsAslLinks kAsl = {KsVarnel_OpenVideo, KsVarnel_CloseVideo};
  static const KsShellLinks kShell = [] {
    KsShellLinks l = {};
    l.set_music_volumes = Dos94_shellext_Set_Prefs_Sound;
    return l;
  }();
  // The flight's end as the mission runtime record holds it: the end code,
  // then the medal and the tour film to announce.
  static const KsShipextLinks kShipext = {[](uint8_t* outcome, uint8_t* medal, uint8_t* film) {
    *outcome = g_missionRuntimeState.flightEndState;
    *medal = g_missionRuntimeState.exitByte0;
    *film = g_missionRuntimeState.exitByte1;
    return 1;
  }};
  // The pilot slots' objects are the mission's roster.
  static const FediskioPilotLinks kPilots = [] {
    FediskioPilotLinks l = {};
    // A pilot's record takes a flight only while the flight display is up
    // and the flight is flown, not viewed from a recording.
    l.update_allowed = [] { return g_replayviewmode == 0 && (g_flightDisplaySurfaceMode & 0xFF) != 0 ? 1 : 0; };
    l.pilot_objects = [] { return g_PilotObjectRefs; };
    // The names the briefing's launch roster gave the pilot slots.
    l.pilot_name = [](int slot) -> const char* {
      return slot >= 0 && slot < (int)CREATE_ROSTER ? g_PilotSlotNames[slot] : "";
    };
    l.read_flight = ReadPilotFlight;
    l.read_news = Mission_ReadNews;
    l.write_news = Mission_WriteNews;
    return l;
  }();
  // The in-flight screen reads the suspended flight: the first 28 object
  // slots with their craft, and the player's subsystems and repair order.
  static const InflightMapLinks kInflight = [] {
    InflightMapLinks l = {};
    l.read_object = [](int slot, InflightObjectView* out) -> int {
      if (slot < 0 || slot >= INFLIGHT_SLOTS || g_objectTable[slot].type == 0) return 0;
      const KsFlightObject& o = g_objectTable[slot];
      out->mapClass = o.type < SPECIES_TYPES ? g_objectTypeHudShipIds[o.type] : 0;
      out->iff = o.iff;
      out->x = o.x, out->y = o.y;
      if (const KsCraftState* craft = static_cast<const KsCraftState*>(o.state)) {
        out->destroyed = craft->craftStatus == 3 || craft->craftStatus == 4;  // dying or exploded
        out->flightGroup = craft->flightGroup;
        out->craftNumber = craft->ordinal;
        out->identified = craft->identified;
        std::memcpy(out->cargo, craft->name, sizeof out->cargo);
        out->cargo[sizeof out->cargo - 1] = '\0';
      }
      out->statisticsCategory = (int16_t)spec_getstatisticscategory(o.type);
      out->distance = g_missionRuntimeState.craftDistance[slot];
      out->status = g_missionRuntimeState.craftStatusByte[slot];
      return 1;
    };
    l.player_slot = [] { return (int)g_playerFlightState.slot; };
    l.subsystems = [](uint16_t health[8], int16_t seconds[8]) {
      std::memcpy(health, g_playerFlightState.subsystemHealth, sizeof g_playerFlightState.subsystemHealth);
      std::memcpy(seconds, g_playerFlightState.repairTimers, sizeof g_playerFlightState.repairTimers);
    };
    l.repair_order = [](uint8_t order[8]) {
      std::memcpy(order, g_playerFlightState.repairOrder, sizeof g_playerFlightState.repairOrder);
    };
    return l;
  }();
  INSTALL(asl_Bind, bind ? &kAsl : nullptr);
  INSTALL(shellext_Bind, bind ? &kShell : nullptr);
  INSTALL(shipext_Bind, bind ? &kShipext : nullptr);
  INSTALL(fediskio_BindPilotLinks, bind ? &kPilots : nullptr);
  INSTALL(InflightMap_Bind, bind ? &kInflight : nullptr);
  const KsShellFlightHooks flight = ShellFlight();
  INSTALL(KsShellFlight_SetHooks, bind ? &flight : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_SHELL_TEST, bind ? ShellTest_Show : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_REGISTER, bind ? register_Register : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_MAIN_MENU, bind ? mainmenu_Main_Menu : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_PILOT_LOG, bind ? PilotLog_Show : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_UNIFORM, bind ? Uniform_Uniform : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_AWARD_BOX, bind ? AwardBox_AwardBox : nullptr);
  // The title reads the registered pilot's tour.
  static const KsFilmLinks kFilms = {[] { return static_cast<int>(g_RegisterShellPilot.current_tour); }};
  KsFrontend_SetSceneEntry(KS_SCENE_BRIEF, bind ? BriefRoom_Brief : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_INFLIGHT_UI, bind ? InflightUI_Show : nullptr);
  INSTALL(Cutscene_Bind, bind ? &kFilms : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, bind ? Logo640_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_TITLE, bind ? title_Title : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_INTRO1, bind ? Intro1_Opening : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_INTRO2, bind ? Intro2_Attack : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_OSSHT7, bind ? Ossht7_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_SUNSHOT, bind ? SunShot_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_HANGAR3, bind ? Hangar3_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_B1B640, bind ? B1b640_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_B2_640, bind ? B2_640_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_B3_640, bind ? B3_640_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_B4_640, bind ? B4_640_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_BRDG1, bind ? Brdg1_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_BRDG2, bind ? Brdg2_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_CREDITS, bind ? credits_Credits : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_AWARDS640, bind ? Awards640_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_DEATH640, bind ? Death640_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_GFIRE, bind ? GFire_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_GHDONE, bind ? GhDone_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_GHBAY, bind ? GhBay_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_GHLAND, bind ? GhLand_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_GHBOOM, bind ? GhBoom_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_FLET640, bind ? Flet640_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_DOCK, bind ? Dock_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_GOV1, bind ? Gov1_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_GOV2, bind ? Gov2_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_BOOM, bind ? Boom_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_ASSAULT, bind ? Assault_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_DINTRO, bind ? DIntro_DorvanArrival : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_RESCUE64, bind ? Rescue64_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_TORT640, bind ? Tort640_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_MED640, bind ? Med640_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_OUTPOST, bind ? Outpost_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_PLANS, bind ? Plans_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_PROBE, bind ? Probe_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_SABOTAGE, bind ? Sabotage_Sabotage : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_SABOTAGE_MIDDLE, bind ? Sabotage_MiddleScene : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_MORAVEK, bind ? Moravek_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_TOLVAN1, bind ? Tolvan1_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_TOLVAN2, bind ? Tolvan2_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_TOLVAN3, bind ? Tolvan3_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_LEAVE1, bind ? Leave1_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_LEAVE2, bind ? Leave2_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_SKARN, bind ? Skarn_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_TRAINING_DEPARTURE, bind ? TrainingTransit_PlayDeparture : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_TRAINING_FACILITY_FLIGHT, bind ? TrainingTransit_PlayFacilityFlight : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_KLOGO, bind ? KLogo_KLogo : nullptr);
}

// The rooms after a flight: the debriefing reads what the flight's records
// hold of the flight just ended. The losses are the tally of the side the
// player flew for, the kills the other two sides' tallies. The flight keeps
// no battle-patch or flight-badge mark and no surface-hit counts of its own
// yet: those read 0 until it does.
int ReadDebriefResults(DebriefFlightResults* out) {
  const KsMissionRuntimeState& r = g_missionRuntimeState;
  const KsPlayerFlightState& p = g_playerFlightState;
  *out = {};
  out->score = (uint32_t)r.courseScore;
  out->success = r.missionComplete;
  out->new_rank = r.announcedRank;
  out->last_level = r.courseLevel;
  out->gates_passed = r.courseGatesPassed;
  out->gates_missed = r.courseGatesMissed;
  out->gates_remaining = r.courseGatesRemaining;
  out->target_hits = r.courseTargetHits;
  std::memcpy(out->goal_result, r.groupGoalResult, sizeof out->goal_result);
  const uint8_t objects[6] = {r.protectOtherResult, r.destroyOtherResult, r.protect70Result,
                              r.destroy70Result,    r.protect80Result,    r.destroy80Result};
  std::memcpy(out->object_goal, objects, sizeof objects);
  const int side = p.object && p.object->iff < 3 ? p.object->iff : 0;
  for (int block = 0, other = 0; block < 3; ++block) {
    const uint8_t* tally = r.tallyBlocks + block * KS_FLIGHT_TYPES_CATEGORIES;
    if (block == side) std::memcpy(out->craft_lost, tally, sizeof out->craft_lost);
    else std::memcpy(out->destroyed[other++], tally, sizeof out->destroyed[0]);
  }
  std::memcpy(out->player_kills, p.killsByCategory, sizeof out->player_kills);
  out->lasers_fired = p.laserShots;
  out->laser_hits = p.laserHits;
  out->ions_fired = p.ionShots;
  out->ion_hits = p.ionHits;
  out->warheads_fired = p.warheadsFired;
  out->warhead_hits = p.warheadHits;
  out->space_objects = p.spaceObjectKills;
  out->station_buildings = p.surfaceKills;
  return 1;
}

void BindRooms(bool bind) {
  static const DebriefLinks kDebrief = {ReadDebriefResults};
  debrief_Bind(bind ? &kDebrief : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_DEBRIEF, bind ? debrief_Debrief : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_TOUR_DESK, bind ? tourdesk_TourDesk : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_COMBAT, bind ? combat_Combat : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_TRAIN, bind ? train_Train : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_BLUEPRINT, bind ? blueprnt_Blueprint : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_FILM_VIEW, bind ? filmview_FilmView : nullptr);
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
  h.display_surface_mode = [] { return static_cast<int>(g_flightDisplaySurfaceMode); };
  // Outside its picture step the flight draws into the offscreen surface,
  // which each frame's picture starts from.
  h.lock_offscreen = [] { return g_flightLockOffscreenSurface != 0 ? 1 : 0; };
  return h;
}

// What the flight music's chooser reads of the flight on this frame: the
// course, the player's target and its bearing, the surface, the craft and
// their rough distances to the player (the AI's measure), and the groups
// still to arrive.
int32_t ReadFlightSituation(KsFlightMusicSituation* out) {
  const KsPlayerFlightState& player = g_playerFlightState;
  if (!player.object || !player.craft || player.slot >= FLIGHTOBJ_CRAFT) return 0;
  const KsFlightObject& self = *player.object;
  out->reference_due = KsFlightTiming_ReferenceDue();
  out->reference_elapsed = KsFlightTiming_ReferenceElapsed();
  out->audio_on = g_flightAudioMode;
  out->music_on = g_flightMusicEnabled;
  out->course_active = g_missionRuntimeState.courseActive;
  out->gates_remaining = g_missionRuntimeState.courseGatesRemaining;
  out->throttle = player.craft->engineThrottle[0];
  out->mission_seconds = g_missionElapsedClock.seconds;
  out->shield_front = player.craft->shield[0];
  out->shield_rear = player.craft->shield[1];
  const uint16_t target = player.target;
  if (target < FLIGHTOBJ_SLOTS && g_objectTable[target].type != 0 && g_objectTable[target].iff != self.iff) {
    out->target_hostile = 1;
    pai_distancebetween(player.slot, target);
    out->target_polar_distance = (int32_t)(g_trig2PolarDistance > INT32_MAX ? INT32_MAX : g_trig2PolarDistance);
    out->bearing_yaw = g_trig2Yaw;
    out->bearing_pitch = g_trig2Pitch;
  }
  out->player_heading = self.heading;
  out->player_pitch = self.pitch;
  out->surface_mode = g_grimholdSurfaceModeActive;
  out->goals_complete = g_missionRuntimeState.missionComplete;
  for (uint16_t slot = 0; slot < FLIGHTOBJ_CRAFT; ++slot) {
    const KsFlightObject& o = g_objectTable[slot];
    auto& c = out->craft[slot];
    c.present = o.type != 0;
    if (!c.present) continue;
    c.other_side = o.iff != self.iff;
    int index = flightobj_craftindex(&o);
    c.active = index >= 0 && g_craftTable[index].ionSystemFlags != 0;
    c.genus = o.genus;
    pai_roughdistancebetween(player.slot, slot);
    c.rough_distance = g_targetRangeScore;
  }
  out->group_count = g_missionHeader.flightGroupCount;
  for (uint32_t g = 0; g < KS_FLIGHT_MUSIC_GROUPS && g < CREATE_FLIGHT_GROUPS; ++g) {
    const KsFlightGroupState& state = g_missionFlightGroupStates[g];
    out->groups[g] = {state.created, state.wavesLeft, state.arrivalPending, state.arrivalDelay};
  }
  return 1;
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
  INSTALL(soundext_Bind, &shell);

  KsSoundLevelLinks levels = {};
  levels.instance = GameSoundInstance;
  INSTALL(hilevel_Bind, &levels);

  KsFrontendMusicLinks music = {};
  music.instance = GameSoundInstance;
  music.uses_sonary = UsesSonary;
  music.resource_type = KsMidiBackend_ResourceType;
  music.release_trigger_context = Dos94_soundext_ReleaseTriggerContext;
  INSTALL(KsFrontendMusic_Bind, &music);

  KsFrontendAudioLinks audio = {};
  audio.uses_sonary = UsesSonary;
  audio.preferences = [] { return static_cast<const ShellPreferences*>(&g_shellPreferences); };
  INSTALL(KsFrontendAudio_Bind, &audio);

  KsFlightMusicHost flight = {};
  flight.read_situation = ReadFlightSituation;
  flight.open_1994 = [](const char* path) { return KsStorage_OpenInstallation(KS_EDITION_94, path); };
  flight.instance = GameSoundInstance;
  flight.uses_sonary = UsesSonary;
  flight.resource_type = KsMidiBackend_ResourceType;
  flight.start_music = Dos94_hilevel_SnStartMusic;
  flight.music_marker = [](int64_t, const int64_t*) { Dos94_fcallbk_CbDoCallback(); };
  INSTALL(KsFlightMusic_Bind, &flight);
}

// A framed box with a line of shadowed text in it.
void DrawPrompt(const KsFlightPromptLayout* layout) {
  const int16_t* boxes[2] = {layout->outer, layout->inner};
  const uint8_t colours[2] = {layout->outer_colour, layout->inner_colour};
  for (int i = 0; i < 2; ++i) {
    festring_setbound(boxes[i][0], boxes[i][1], boxes[i][2], boxes[i][3]);
    festring_setbackcolor(colours[i]);
    if (g_flightFillClipRectFn) g_flightFillClipRectFn();
  }
  festring_setcursor(layout->cursor_x, layout->cursor_y);
  festring_settextcolor(layout->text_colour);
  festring_setdropcolor(layout->drop_colour);
  g_flightTextShadowEnabled = 1;
  festring_outstring(layout->text);
  g_flightTextShadowEnabled = 0;
}

// The 1998 flight's display at the start of a flight: the resolution the
// player chose (the mode of the preference's resolution index), its
// constants under the display lock, a blanked and rebuilt palette, the
// flight graphics, and cleared surfaces.
void Setup1998Display(void) {
  if (uint16_t mode = ShellPreferences_ResolutionMode(g_shellPreferences.resolution_index))
    g_flightResolutionMode = mode;
  FlightDisplay_LockSurface();
  Ks_InitFlightResolution();
  FlightDisplay_UnlockSurface();
  rtsvga2_blankVGA();
  rtsvga2_initgraphVGA();
  Flip();
  feinput_setupgraphics(3);
  g_paletteBlankFlags = 0;
  FlightDisplay_ClearBackAndAuxiliarySurfaces();
  FlightDisplay_ClearOffscreenSurface();
  Flip();
}

// The flight session: the 1998 display, the flight's keys, its sound and
// its music, on the flight music or on the CD.
KsFlightSimServices FlightSession(void) {
  KsFlightSimServices s = {};
  s.lock_display = FlightDisplay_LockSurface;
  s.unlimited_weapons = &g_unlimitedWeaponsEnabled;
  s.invulnerable = &g_flightInvulnerabilityEnabled;
  s.craft_collisions = &g_flightCraftCollisionsEnabled;
  s.unlock_display = FlightDisplay_UnlockSurface;
  s.set_flight_sound = Dos94_gamesnd_game_Set_Flight_Sound;
  s.setup_1998_display = Setup1998Display;
  s.setup_dos_display = Dos94Display_SetModeGlobals;
  s.restore_dos_display = Dos94Display_Restore;
  s.setup_graphics = [](int mode) { feinput_setupgraphics(static_cast<uint8_t>(mode)); };
  s.blit = FlightDisplay_BlitRenderSurface;
  s.flip = Flip;
  s.setup_input_devices = feinput_setupinputdevices;
  s.set_brightness_scale = [](int32_t scale) { g_flightBrightnessScaleQ8 = scale; };
  s.palette_reset = PaletteReset;
  s.render_transition = RenderTransition;
  s.next_key = [] { return static_cast<uint16_t>(FlightInput_GetNextKey()); };
  s.rebuild_display = [] { FlightDisplay_RebuildForMode(0x101); };
  // The flight's world: its making at the start, its random numbers.
  s.seed_random = math2_SeedFromClock;
  s.fill_random_pairs = Flight_FillRandomPairs;
  s.load_mission = [](char* reason, size_t capacity) {
    int loaded = create_loadmission(g_currentMissionFile);
    if (!loaded && capacity) std::snprintf(reason, capacity, "%s", create_loaderror());
    return loaded;
  };
  s.create_mission = create_createmission;
  // A new mission works out its star colours from its own palette and
  // loads its own craft's cockpit. (The recording's flight-available flag
  // is not kept by anything yet.)
  s.new_mission_state = [] {
    g_starfieldColorCacheReusable = 0;
    g_hudCockpitResourcesLoaded = 0;
  };
  s.arrives_by_hyperspace = create_playerarrivesbyhyperspace;
  s.create_hyperspace_arrival = create_createhyperin;
  s.store_condition_grade = flightobj_storeconditiongrade;
  s.pilot_object = [](int index) -> uint8_t {
    return index >= 0 && index < (int)CREATE_ROSTER ? g_PilotObjectRefs[index] : (uint8_t)255;
  };
  s.engine_sound = EngineSound;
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
  // The CD music's state is the flight's own, which its music step follows.
  s.cd = Ks_CdMusic();
  s.start_hyperspace_animation = anim_dohyperspace;
  s.assign_hud_ship_id = hudship_assign;
  s.cd_start_minutes = g_flightCdStartMinutes;
  s.cd_start_seconds = g_flightCdStartSeconds;
  // The order chosen in the in-flight menus becomes the player's.
  s.repair_priorities = [](uint8_t out[8]) { std::memcpy(out, g_inflightRepairOrder, sizeof g_inflightRepairOrder); };
  s.set_player_repair_priorities = [](const uint8_t priorities[8]) {
    std::memcpy(g_playerFlightState.repairOrder, priorities, sizeof g_playerFlightState.repairOrder);
  };
  s.random_aux = [] { return static_cast<int>(math2_getrandom__auxiliary()); };
  s.render_starfield_once = FlightStarfield_RenderOnce;
  s.palette_cycling = [](int on) { g_paletteCycleEnabled = on ? 1 : 0; };
  // A fresh flight has its audio on, the player's engine hum let go, the
  // course's checkpoint lights at the start of their blink and the 1998
  // display in the flight's window mode (the presentation shows the
  // flight's picture, not the front end's); a kept flight comes back to the
  // same window mode and hum, and the end of a flight gives the display
  // back to the front end.
  s.prepare_flight_state = [] {
    g_flightAudioMode = 1;
    g_playerEngineLoopSuppressed = 0;
    g_provingGroundsCheckpointBlinkTicks = 0;
    g_frontendDisplayWndProcMode = 0;
    // What the flight draws before its first picture (the cockpit) goes
    // where each picture starts from, as it does after every picture: left
    // at its start-up value the first flight's cockpit went into the back
    // buffer and was gone with the first frame.
    g_flightLockOffscreenSurface = 1;
  };
  s.resume_display = [] {
    g_frontendDisplayWndProcMode = 0;
    g_flightLockOffscreenSurface = 1;
    g_playerEngineLoopSuppressed = 0;
  };
  s.leave_flight_display = [] { g_frontendDisplayWndProcMode = 1; };
  s.flight_audio = [] { return static_cast<int>(g_flightAudioMode != 0); };
  s.pilot_object = [](int index) { return fediskio_pilotobject(index); };
  s.update_pilot_record = [](uint16_t object, int status, int lost) {
    fediskio_updatepilotrecord(object, status, lost);
  };
  // The film prompt is drawn with the cockpit text layer.
  s.screen_size = [](int32_t* width, int32_t* height, int32_t* line) {
    *width = festring_screenwidth();
    *height = festring_screenheight();
    *line = g_flightFontLineHeight;
  };
  s.clear_screen = festring_clearscreen;
  s.draw_prompt = DrawPrompt;
  s.message = [](int number, int32_t argument) {
    g_msgArgTable[0] = static_cast<uint16_t>(argument);
    msg_messageprintf(static_cast<uint16_t>(number));
  };
  s.message_init = msg_messageinit;
  s.course_number = gate_CourseNumber;
  s.apply_preferences = user_ApplyPreferences;
  s.next_replay_store = user_nextreplaystore;
  s.preferences_begin_mission = KsPreferences_BeginMission;
  s.record_options = KsPreferences_RecordReplayOptions;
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
  s.update_flight_groups = create_updatefgstatus;
  s.check_debris = create_checkdebris;
  s.speech_queued = [] { return g_fsfxVoiceQueueCount ? 1 : 0; };
  s.hardware_3d = [] { return g_useHardware3D; };
  s.clear_frame_buffers = RenderScene_ClearFrameBuffers;
  s.craft_dynamics = dynamix_planedynamics;
  s.update_craft_ai = pai_updateplaneai;
  s.move_objects = move_moveobjects;
  s.weapons_fire = laser_weaponsfire;
  s.collisions = collide_collisions;
  s.update_messages = msg_messageupdate;
  s.mission_logic = Mission_UpdateLogic;
  s.update_time = Ks_updatetime;
  s.update_music_state = Ks_UpdateDynamicMusicState;
  s.update_panel = panel_updatepanel;
  s.draw_step_scale = panel_drawstepscale;
  s.course = gate_CourseActive;
  s.update_course_guns = gate_updategateguns;
  s.surface_active = Grimhold_SurfaceActive;
  s.update_surface_guns = Grimhold_UpdateSurfaceGuns;
  // The player's side of the frame: its input, and the debris switch of
  // the preferences.
  s.user_interface = user_userinterface;
  s.replay_event_consumed = &g_replayUiEventConsumed;
  s.debris_enabled = [] { return g_debrisEnabled ? 1 : 0; };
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
  // The cockpit command switch: the frame's command, then the player's
  // continuous controls.
  s.control_step = user_inputforplane;
  s.reset_view = user_resetview;
  s.camera_detached = [] { return g_flightCamera.manual ? 1 : 0; };
  s.camera_view = &g_flightCamera.viewBytes[USER_CAMERA_SAVED_VIEW];
  s.fire_weapon = laser_fireplayerweapon;
  s.pick_target = user_picktarget;
  s.set_target = [](int32_t target) { user_setnewtarget(static_cast<uint16_t>(target)); };
  s.sample_throttle = KsFlightControls_SampleThrottle;
  s.throttle_eligible = KsFlightControls_ThrottleEligible;
  s.apply_throttle = KsFlightControls_ApplyThrottle;
  s.player_out = [] { return g_playerFlightState.ejected ? 1 : 0; };
  s.display_active = [] { return g_flightDisplaySurfaceMode & 0xFF; };
  s.engine_sound = EngineSound;
  s.trigger_sound = TriggerSound;
  s.get_master_volume = MasterVolume;
  s.set_master_volume = SetMasterVolume;
  s.pause_music = PauseMusic;
  s.resume_music = ResumeMusic;
  s.flight_audio = [] { return static_cast<int>(g_flightAudioMode != 0); };
  s.message = [](int number) { msg_messageprintf(static_cast<uint16_t>(number)); };
  s.message_init = msg_messageinit;
  s.set_pilot_view = panelrts_setnewpilotview;
  // The view switch forgets the loaded view by storing -1 in it.
  s.hud_cockpit_view = reinterpret_cast<int16_t*>(&g_hudLoadedCockpitView);
  // The recording's counters and input buffer: the port's input reads and
  // writes the same ones as the flight's counters.
  s.next_replay_count = user_nextreplaycount;
  s.next_replay_store = user_nextreplaystore;
  s.apply_gameplay = KsPreferences_ApplyGameplay;
  s.recording = &g_ReplayRecording;
  s.recorded_frames = &g_ReplayFrameCount;
  s.buffer_index = &g_ReplayBufferIndex;
  s.replay_input_pointer = &g_ReplayInputPointer;
  s.replay_buffer_start = &g_ReplayBufferStart;
  return s;
}

// The course bonus: its sound, and the frame loop's ticks and game clock.
KsCourseBonusServices CourseBonus(void) {
  KsCourseBonusServices s = {};
  s.accumulated_ticks = &g_flightAccumulatedTicks;
  s.trigger_sound = TriggerSound;
  s.elapsed_ticks = xtimer_Time_Elapsed;
  s.delay_us = xtimer_Elapsed_Delay_Us;
  // The bonus message's number argument is staged here and handed to the
  // message band's first argument.
  static int32_t s_argument = 0;
  s.clock_minutes = &g_missionCountdownClock.minutes;
  s.clock_seconds = &g_missionCountdownClock.seconds;
  s.message_argument = &s_argument;
  s.message = [](int number) {
    g_msgArgTable[0] = static_cast<uint16_t>(s_argument);
    msg_messageprintf(static_cast<uint16_t>(number));
  };
  // The course's own counters, and its next level.
  s.bonus_points = &g_missionRuntimeState.courseBonus;
  s.score = &g_missionRuntimeState.courseScore;
  s.load_next_course = gate_LoadNextCourse;
  s.show_bonus = KsFlightMode_UpdateCourseBonus;
  return s;
}

// The port's view of the flight: the 1998 code's own tables and variables.
KsFlightWorld World(void) {
  KsFlightWorld w = {};
  w.elapsed_ticks = &g_elapsedTicks;
  w.sim_step_scale = &g_simStepScale;
  w.objects = g_objectTable;
  w.craft = g_craftTable;
  w.guidance = g_warheadGuidanceTable;
  w.player = &g_playerFlightState;
  w.camera = &g_flightCamera;
  w.hyperspace = &g_hyperspaceflag;
  w.replay_view_mode = &g_replayviewmode;
  w.flight_key_mods = &g_flightKeyMods;
  w.scaled_input_yaw = &g_scaledInputYaw;
  w.scaled_input_pitch = &g_scaledInputPitch;
  w.move_delta_x = &g_moveDeltaX;
  w.move_delta_y = &g_moveDeltaY;
  w.move_delta_z = &g_moveDeltaZ;
  w.divide_fraction = &g_mathDivideFractionQ16;
  w.camera_forward_x = &g_camMatR2_X;
  w.camera_forward_y = &g_camMatR2_Y;
  w.camera_forward_z = &g_camMatR2_Z;
  w.trig_yaw = &g_trig2Yaw;
  w.trig_pitch = &g_trig2Pitch;
  w.trig_distance = &g_trig2PolarDistance;
  w.mission_result = &g_missionRuntimeState.flightEndState;
  w.mission_end = &g_missionRuntimeState.flightEndRequested;
  w.current_action_key = &g_currentActionKey;
  w.action_key = &g_actionKey;
  w.percentage = [](int32_t value, uint16_t fraction) -> int32_t {
    return math2_percentage(static_cast<uint16_t>(value), fraction);
  };
  w.ctop = [](int32_t x, int32_t y, int32_t z) { trig2_ctop(x, y, z); };
  w.ctop93 = Dos93_trig2_ctop;
  // The offsets turn the view about its own roll, side and up axes.
  w.calc_view = [](int16_t roll, int16_t pitch, int16_t heading, int16_t roll_offset, int16_t pitch_offset,
                   int16_t heading_offset, KsFlightObject* target) {
    fview_newcalcview((uint16_t)roll, (uint16_t)pitch, (uint16_t)heading, (uint16_t)roll_offset,
                      (uint16_t)pitch_offset, (uint16_t)heading_offset, target);
  };
  // A per-second amount for the frame.
  w.framerate_adjust = [](int16_t amount) { return math2_ABoverC32(amount, g_elapsedTicks, 236); };
  return w;
}

// What the making of the flight reaches that exists: the flight music and
// the DOS engine's craft set-up.
KsCreateHooks CreateHooks(void) {
  KsCreateHooks h = {};
  h.dispatch_music_event = fscript_DispatchMusicEvent;
  h.rebuild_orientation = [](uint16_t slot) {
    if (slot >= FLIGHTOBJ_SLOTS) return;
    KsFlightObject* o = &g_objectTable[slot];
    fview_calcrotatemove(o->pitch, o->heading, o);
    fview_calcrotateorient(o->roll, 0, o);
  };
  h.mesh_count = [](uint16_t type) { return ModelMesh_GetCachedObjectTypeMeshCount(type); };
  h.mesh_type = [](uint16_t type, int32_t mesh) { return ModelMesh_GetCachedObjectTypeMeshType(type, mesh); };
  h.rotated_point = [](uint16_t slot, int32_t x, int32_t y, int32_t z, int32_t out[3]) {
    pai_calcrotatedpoint(slot < FLIGHTOBJ_SLOTS ? &g_objectTable[slot] : nullptr, x, y, z);
    out[0] = g_rotatedX, out[1] = g_rotatedY, out[2] = g_rotatedZ;
  };
  h.report_arrival = [](uint16_t group, int32_t definition) { msg_reportfgcreation(group, definition); };
  h.init_plan = [](uint16_t slot) { pai_initplan(slot); };
  h.rough_range = [](uint16_t from, uint16_t to) {
    pai_roughdistancebetween(from, to);
    return g_targetRangeScore;
  };
  h.dos_init_components = Dos94_create_initcomponents;
  h.dos_init_closed_folds = Dos94_create_initclosedfolds;
  h.dos_component_end = [](uint16_t dos_type) -> int32_t {
    const Dos94ModelSlot* model = Dos94Assets_Model(dos_type);
    return model ? model->componentStates : -1;
  };
  h.dos_assets_1993 = [] { return Dos94Assets_Version() == 2 ? 1 : 0; };
  h.dos_model_ensure = [](uint16_t type, char* message, size_t capacity) -> int32_t {
    return Dos94Models_Ensure(type, message, capacity);
  };
  h.cockpit_loaded = [] { return static_cast<int>(g_hudCockpitResourcesLoaded); };
  h.set_detail_level = user_setdetaillevel;
  h.apply_preferences = user_ApplyPreferences;
  return h;
}

// The flight's sound effects read the flight's switches, its objects and
// the world positions of references from the one object table.
Dos94FsfxSimulation FsfxSimulation(void) {
  Dos94FsfxSimulation s = {};
  s.flight = [](Dos94FsfxFlight* out) {
    out->sfx_enabled = g_flightSfxEnabled;
    out->voice_enabled = g_flightVoiceEnabled;
    out->engine_sound_enabled = g_flightEngineSoundEnabled;
    out->engine_loop_suppressed = g_playerEngineLoopSuppressed;
    out->surface_mode = g_grimholdSurfaceModeActive;
    out->panel_suppress = g_playerFlightState.ejected;
    uint16_t slot = g_playerFlightState.slot;
    out->player_slot = slot < KS_FLIGHT_WORLD_OBJECTS ? slot : (uint16_t)0xFFFF;
    out->sfx_volume = g_flightSfxVolume;
    return 1;
  };
  s.object = [](int32_t slot, Dos94FsfxObject* out) {
    if (slot < 0 || slot >= (int32_t)FLIGHTOBJ_SLOTS) return 0;
    const KsFlightObject& o = g_objectTable[slot];
    *out = {};
    out->type = o.type;
    out->x = o.x, out->y = o.y, out->z = o.z;
    out->prev_x = o.prevX, out->prev_y = o.prevY, out->prev_z = o.prevZ;
    out->owner = o.owner;
    out->speed = o.speed;
    out->side = o.iff;
    int index = slot < (int32_t)FLIGHTOBJ_CRAFT ? flightobj_craftindex(&o) : -1;
    if (index >= 0) {
      const KsCraftState& c = g_craftTable[index];
      out->has_craft = 1;
      out->craft_mode = c.craftStatus;
      out->craft_status = c.ionSystemFlags;
      out->voice_variant = c.identity;
      out->throttle = c.engineThrottle[0];
    }
    return 1;
  };
  s.world_position = [](int32_t reference, int32_t* x, int32_t* y, int32_t* z) {
    if (reference < 0 || reference > 0xFFFF) return 0;
    create_getworldposition(static_cast<uint16_t>(reference), g_playerFlightState.flightGroup);
    *x = g_resolvedWorldX, *y = g_resolvedWorldY, *z = g_resolvedWorldZ;
    return 1;
  };
  // The listener is the flight camera: its eye and the view matrix's rows.
  s.camera = [](Dos94FsfxCamera* out) {
    const int32_t* eye = g_flightCamera.eye;
    *out = {eye[0], eye[1], eye[2], {{g_camMatR0_X, g_camMatR0_Y, g_camMatR0_Z},
                                     {g_camMatR1_X, g_camMatR1_Y, g_camMatR1_Z},
                                     {g_camMatR2_X, g_camMatR2_Y, g_camMatR2_Z}}};
    return 1;
  };
  s.arctan = trig2_arctan;
  s.percentage = math2_percentage;
  return s;
}

// The software frame's routines are the first seven graphics callbacks of
// all three display-mode rows (the drawing slots are the cockpit's 2D
// primitives, BindFlightDrawing); its 16-bit colours come from the flight
// palette ranges.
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
  static const Rtsvga2Hooks kPalette = {FlightPalette_Build16BppRange};
  INSTALL(rtsvga2_SetHooks, bind ? &kPalette : nullptr);
  // The shell's start of the flight graphics.
  static const ShellFlightLinks kShell = [] {
    ShellFlightLinks l = {};
    l.init_flight_graphics = [] { rtsvga2_initgraphVGA(); };
    l.release_flight_graphics = FlightStarfield_Release;
    l.prepare_mission = KsFlightMode_PrepareMission;
    l.report_error = KsFlightMode_ReportError;
    l.release_mission = KsFlightMode_ReleaseMission;
    l.begin_session = Ks_simulator;
    return l;
  }();
  INSTALL(ShellFlight_Bind, bind ? &kShell : nullptr);
}

// The flight's sound effects: the flight mode loads and forgets their bank,
// the music system reads it through the game sound layer, and each flight
// frame and flight start reach them. They place sounds with the flight
// code's fixed-point arithmetic; the simulation's flight state, objects and
// camera are bound once it exists.
// The flight: the sound effects' bank (loaded and forgotten by the flight
// mode, read by the music system through the game sound layer) and what they
// read of the flight; the session, frame, input and course bonus; the port's
// view of the 1998 code's object table and variables, the object-type
// tables, the making of the flight's world and the frame capture's readers;
// the 1998 flight's buffers and resources and the software frame.
void BindFlight(bool bind) {
  static const Dos94FsfxSimulation kSimulation = FsfxSimulation();
  static const KsFlightWorld kWorld = World();
  static const KsFlightTypesSim kTypes = [] {
    KsFlightTypesSim t = spec_typetables();
    t.clear_model_caches = ModelMesh_ClearCaches;
    t.mesh_count = [](uint16_t type) { return (int)ModelMesh_GetCachedObjectTypeMeshCount(type); };
    return t;
  }();
  static const KsFlightTypesDos kDosTypes = Dos94Assets_FlightTypes();
  static const KsCreateHooks kCreate = CreateHooks();
  static const Dos94GameSoundLinks kLinks = {Dos94_fsfx_SoundData, Dos94_fsfx_SoundSize};
  static const KsFlightSimServices kSession = FlightSession();
  static const KsFlightFrameServices kFrame = FlightFrame();
  static const KsFlightInputServices kInput = FlightInput();
  static const KsCourseBonusServices kBonus = CourseBonus();
  // The weapons' sounds, messages, turret gunners and mine guns; the sights
  // wait for their part.
  // The weapons' sounds, messages and sights; turret gunners and mine guns
  // wait for their parts.
  static const LaserHooks kLaser = [] {
    LaserHooks h = {};
    h.fire_laser_gunner = starship_firelasergunner;
    h.update_mine_guns = static_updatemineguns;
    h.trigger_sound = [](int32_t effect, int32_t object) { fsfx_triggersfx(effect, object); };
    h.trigger_laser_sound = [](int32_t object) { fsfx_triggerlasersfx(object); };
    h.trigger_voice = [](int32_t voice) { fsfx_triggervoicesfx(voice); };
    h.target_in_cross = [](uint16_t target, int32_t window) {
      return user_targetincross(target, static_cast<uint16_t>(window < 0 ? 0 : window > 0xffff ? 0xffff : window));
    };
    h.speaker_available = [] { return static_cast<int>(fsfx_speakeravailable()); };
    // The weapons' messages name up to two text templates as the message's
    // first arguments.
    h.message = [](int32_t number, int32_t first, int32_t second) {
      g_msgArgTable[0] = static_cast<uint16_t>(first);
      g_msgArgTable[1] = static_cast<uint16_t>(second);
      msg_messageprintf(static_cast<uint16_t>(number));
    };
    return h;
  }();
  // The flight mode loads the effects from the 1998 flight's resource folder.
  static const KsFlightSoundServices kSounds = [] {
    KsFlightSoundServices s = *Dos94_fsfx_FlightModeSounds();
    s.resource_prefix = [] { return g_flightResourcePrefix; };
    return s;
  }();
  // The 1998 flight's buffers, fonts, resources and picture; the rest of
  // its engine waits for the cockpit and the animations.
  static const KsFlightModeEngine kSim = [] {
    KsFlightModeEngine e = {};
    e.init_buffers = fediskio_Init_Buffers_and_Fonts;
    e.load_resources = [] { fediskio_InitResources(); };
    e.free_resources = fediskio_FreeFlightHandles;
    e.countdown_timer = [](int i) { return Ks_CountdownTimer(i); };
    e.update_animation = anim_updateanimation;
    e.load_panel = panel_loadpaneldata;
    e.set_panel_view = panel_forcenewviewdir;
    e.apply_panel_view = [](int view, int) { panel_dosetnewpilotview(view); };
    e.update_screen = Ks_updatescreen;
    e.training_course = gate_CourseActive;
    e.update_course_bonus = gate_updatebonuspoints;
    e.surface_active = Grimhold_SurfaceActive;
    return e;
  }();
  // The flight loaders' software frame and palette, and their sound effects.
  static const FeDiskIoLinks kLoaders = [] {
    FeDiskIoLinks l = {};
    l.convert_palettes_8bpp = [](void* set, uint32_t size) {
      rtsvga2_Convert24BppPalettesTo8Bpp(static_cast<uint8_t*>(set), size);
    };
    l.convert_palettes_16bpp = [](void* set, uint32_t size) {
      rtsvga2_Convert24BppPalettesTo16Bpp(static_cast<uint8_t*>(set), size);
    };
    l.software_palette = [] { return g_swPalette; };
    l.text_palette = [] { return g_flightTextPalette; };
    l.unblank = rtsvga2_unblankVGA;
    l.build_palette_lut = [](uint8_t* table, int first, int end) {
      rtsvga2_BuildRgb565ToPaletteIndexLut(table, first, end);
    };
    l.nearest_palette_index = [](const uint8_t* triple, const uint8_t* palette, int first, int end) {
      return (int)rtsvga2_FindNearestRgbTripletIndex(triple, palette, first, end);
    };
    l.load_model = OptModel_LoadHandle;
    l.model_max_extent = ModelMesh_GetModelMaxExtent;
    l.model_size_x = ModelMesh_GetModelSizeX;
    l.model_size_y = ModelMesh_GetModelSizeY;
    l.model_size_z = ModelMesh_GetModelSizeZ;
    l.build_mesh_cache = ModelMesh_BuildObjectTypeMeshCache;
    // The models raise the renderer's pools from zero while they load.
    l.reset_pool_capacities = [] { g_vertexRemapCapacity = g_sceneEdgeFlagsCapacity = 0; };
    l.allocate_render_buffers = RenderScene_AllocateBuffers;
    l.free_render_buffers = RenderScene_FreeBuffers;
    l.set_rotated_sprite_buffer = [](void* buffer, size_t bytes) {
      rotscale_SetRotatedSpriteDestBuffer(static_cast<uint8_t*>(buffer), bytes);
    };
    l.load_effects = [](const char* path, int32_t type) { fsfx_loadsfx(path, type); };
    l.unload_effects = j_Sound_UnloadAllEffects;
    // The loading screen's text goes through the cockpit text layer.
    l.set_back_color = [](int colour) { festring_setbackcolor(static_cast<uint16_t>(colour)); };
    l.set_font_size = [](int size) { festring_setfontsize(static_cast<uint8_t>(size)); };
    l.set_bound = [](int left, int top, int right, int bottom) { festring_setbound(left, top, right, bottom); };
    l.set_text_color = [](int colour) { festring_settextcolor(static_cast<uint16_t>(colour)); };
    l.set_drop_shadow = [](int colour, int on) {
      festring_setdropcolor(static_cast<uint16_t>(colour));
      g_flightTextShadowEnabled = on ? 1 : 0;
    };
    l.set_cursor = [](int x, int y) { festring_setcursor(x, y); };
    l.out_string_center = festring_outstringcenter;
    l.line_height = [] { return static_cast<int>(g_flightFontLineHeight); };
    l.course_active = [] { return g_missionRuntimeState.courseActive ? 1 : 0; };
    l.free_cockpit_resources = panel_freepanelresources;
    l.surface_mode = Grimhold_SurfaceActive;
    return l;
  }();
  // The cockpit: its view switch and the replay screens' sprites.
  static const PanelViewLinks kPanelView = {panel_initpanel};
  // The instruments' sounds, radar and target displays.
  static const PanelInstrumentLinks kInstruments = [] {
    PanelInstrumentLinks l = {};
    l.trigger_sound = [](int32_t effect, int32_t object) { fsfx_triggersfx(effect, object); };
    l.gunsight_sound = fsfx_triggergunsightsfx;
    l.dos_display_up = [] { return Dos94_display ? 1 : 0; };
    l.dos_draw_dot = Dos94_rtsvga2_drawdotVGA;
    l.update_radar = panel_updateradar;
    l.update_target_display = panel_updatecmd;
    l.reset_target_displays = panel_resettargetdisplays;
    l.panel_layout = [] { return static_cast<const int16_t*>(KsFlightPanel_Layout()->entry); };
    l.shield_hit_side = [] { return static_cast<int>(g_lastShieldDamageSide); };
    l.target_in_range = [](uint16_t player, uint16_t target, int gun) {
      return static_cast<int>(collide_targetinrange(player, target, static_cast<uint16_t>(gun)));
    };
    return l;
  }();
  // The target box draws under the display's lock.
  static const PanelRadarLinks kRadar = [] {
    PanelRadarLinks l = {};
    l.lock_display = FlightDisplay_LockSurface;
    l.unlock_display = FlightDisplay_UnlockSurface;
    l.rough_distance = [](uint16_t from, uint16_t to) {
      pai_roughdistancebetween(from, to);
      return g_targetRangeScore;
    };
    l.panel_layout = [] { return static_cast<const int16_t*>(KsFlightPanel_Layout()->entry); };
    // While a course runs: its current gate on the scopes, its readouts in
    // place of the combat display.
    l.course_target = [] {
      const uint16_t gate = g_missionRuntimeState.courseGateIndex;
      return gate == GATE_NO_GATE ? -1 : static_cast<int32_t>(gate);
    };
    l.draw_course_box = [](int16_t x, int16_t y) { gate_trainingupdatecrt(x, y); };
    return l;
  }();
  INSTALL(panel_SetInstrumentLinks, bind ? &kInstruments : nullptr);
  INSTALL(panel_SetRadarLinks, bind ? &kRadar : nullptr);
  static const Dos94ReplayLinks kReplayPieces = [] {
    Dos94ReplayLinks l = {};
    l.sprite = [](int record) -> const void* {
      return record >= 0 && record < (int)FEDISKIO_PANEL_SPRITE_COUNT ? g_hudPanelSpriteDataByIndex[record] : nullptr;
    };
    l.cockpit_shown = [] { return (g_flightDisplaySurfaceMode & 0xFF) != 0 ? 1 : 0; };
    return l;
  }();
  // The text colours follow the flight display switch: the replay table
  // while the replay screen rather than the cockpit is shown.
  static const FestringHooks kText = [] {
    FestringHooks h = {};
    h.display_surface_mode = [] { return static_cast<int>(g_flightDisplaySurfaceMode); };
    h.dos_display_up = [] { return Dos94_display ? 1 : 0; };
    h.dos_set_font_size = [](int size) { Dos94_festring_setfontsize(static_cast<uint8_t>(size)); };
    return h;
  }();
  INSTALL(festring_SetHooks, bind ? &kText : nullptr);
  INSTALL(panel_SetViewLinks, bind ? &kPanelView : nullptr);
  INSTALL(Dos94Replay_Bind, bind ? &kReplayPieces : nullptr);
  INSTALL(Dos94_fsfx_BindSimulation, bind ? &kSimulation : nullptr);
  INSTALL(Dos94_gamesnd_Bind, bind ? &kLinks : nullptr);
  INSTALL(KsFlightMode_SetSounds, bind ? &kSounds : nullptr);
  // The DOS engine's buffers, models, display and cockpit; its picture,
  // animations and course wait for their parts.
  static const KsFlightModeEngine kDos = [] {
    KsFlightModeEngine e = {};
    e.display_init = Dos94Display_Init;
    e.load_species = Dos94_fediskio_loadspecies;
    e.reset_assets = Dos94Assets_Reset;
    e.free_resources = [] {
      Dos94Panel_Free();
      Dos94Display_Free();
      Dos94Assets_ReleaseModels();
    };
    e.load_panel = [] { Dos94_panel_loadpaneldata(); };
    e.set_panel_view = Dos94_panel_forcenewviewdir;
    e.apply_panel_view = [](int view, int) { Dos94_panel_dosetnewpilotview(view); };
    return e;
  }();
  // The cockpit's view of the simulation: the player's craft names its
  // cockpit (the 8 characters at byte 68 of its definition).
  static const Dos94PanelLinks kDosPanel = [] {
    Dos94PanelLinks l = {};
    l.cockpit_name = []() -> const char* {
      const KsCraftTypeDef* craft = spec_definition(g_playerFlightState.craftDefinition);
      return craft ? reinterpret_cast<const char*>(craft->spare68) : nullptr;
    };
    l.cockpit_craft = [] { return static_cast<int>(g_playerFlightState.craftDefinition); };
    l.player_object_type = [] {
      const KsFlightObject* player = g_playerFlightState.object;
      return player ? static_cast<int>(player->type) : -1;
    };
    l.message_init = msg_messageinit;
    l.forget_camera_view = [] { g_flightCamera.panelView = 0xFF; };
    l.set_pilot_view = panelrts_setnewpilotview;
    l.init_instruments = panel_initpanel;
    l.out_string_center = festring_outstringcenter;
    return l;
  }();
  // The radar's markers in a DOS flight.
  static const RtsvgaDosMarkers kDosMarkers = {
      [](FlightRadarBlip* blips, uint16_t count) { Dos94_rtsvga2_drawblips(blips, count); },
      [](FlightRadarBlip* blips, uint16_t count) { Dos94_rtsvga2_removeblips(blips, count); },
      Dos94_rtsvga2_drawbracket,
      Dos94_rtsvga2_removebracket,
      [](uint16_t x, uint16_t y, uint8_t colour) { Dos94_rtsvga2_drawcross(x, y, colour); },
      [](uint16_t x, uint16_t y) { Dos94_rtsvga2_removecross(x, y); },
  };
  INSTALL(rtsvga2_BindDosMarkers, bind ? &kDosMarkers : nullptr);
  // The view transforms' DOS twins and the 1993 radar's divide and arctangent.
  static const FviewDosLinks kDosViews = {Dos94_fview_calcrotatemove, Dos94_fview_transformaxes,
                                          Dos94_fview_newcalcview, Dos94_fview_newcalcrotate};
  static const PanelRadarDos93 kRadar93 = {
      Dos93_math2_divide32u,
      [](int32_t a, int32_t b, uint16_t* angle) {
        Dos93_trig2_calcarctan(static_cast<uint32_t>(a), static_cast<uint32_t>(b), angle, nullptr);
      },
  };
  INSTALL(fview_BindDos, bind ? &kDosViews : nullptr);
  INSTALL(panel_SetRadarDos93, bind ? &kRadar93 : nullptr);
  INSTALL(Dos94Panel_SetLinks, bind ? &kDosPanel : nullptr);
  // The rasteriser's regions of the display workspace, the tracers' edge
  // slope for the projection's 1993 face test, and the marking colours the
  // 1993 component order chooses; its object drawing waits.
  static const Dos94DisplayHooks kDosDisplay = {Dos94Raster_Init};
  static const Dos94ProjectionHooks kDosProjection = {Dos94Trace_ProjectionSlope};
  static const Dos93DrawLinks kDos93Draw = [] {
    Dos93DrawLinks l = {};
    l.set_marking_colours = [](uint8_t colour) { Dos94_DRAWPOL_setmarkingcolors(colour); };
    return l;
  }();
  INSTALL(Dos94Display_SetHooks, bind ? &kDosDisplay : nullptr);
  INSTALL(Dos94Projection_SetHooks, bind ? &kDosProjection : nullptr);
  // The depth ordering's plane tests see the flight camera; the objects'
  // facts and the training gates wait for their drawing and course.
  static const Dos94DepthLinks kDosDepth = [] {
    Dos94DepthLinks l = {};
    l.eye = [](int32_t out[3]) { std::memcpy(out, g_flightCamera.eye, sizeof g_flightCamera.eye); };
    return l;
  }();
  INSTALL(Dos94Depth_SetLinks, bind ? &kDosDepth : nullptr);
  INSTALL(Dos93Order_SetLinks, bind ? &kDos93Draw : nullptr);
  INSTALL(KsFlightMode_Bind, bind ? &kSim : nullptr, bind ? &kDos : nullptr);
  INSTALL(fediskio_Bind, bind ? &kLoaders : nullptr);
  INSTALL(KsFlightSim_SetServices, bind ? &kSession : nullptr);
  INSTALL(KsFlightFrame_SetServices, bind ? &kFrame : nullptr);
  INSTALL(KsFlightInput_SetServices, bind ? &kInput : nullptr);
  INSTALL(KsCourseBonus_SetServices, bind ? &kBonus : nullptr);
  INSTALL(laser_SetHooks, bind ? &kLaser : nullptr);
  // Movement turns expired objects into explosions and large ships into
  // their last explosion, and keeps the course's recovery positions.
  static const MoveHooks kMove = [] {
    MoveHooks h = {};
    h.make_object_explosion = collide_makeobjectexplosion;
    h.create_starship_explosion = starship_createstarshipexplo;
    h.save_gate_last_pos = gate_savegatelastpos;
    return h;
  }();
  INSTALL(move_SetHooks, bind ? &kMove : nullptr);
  // Collisions and damage: their sounds, voices, messages, music events and
  // the pilot record; the course and its recovery positions, the
  // battle-station surface, the cockpit's displays, the recording's stop and
  // the ejection's rescue and camera.
  static const CollideLinks kCollide = [] {
    CollideLinks l = {};
    l.trigger_sound = [](int32_t effect, int32_t object) { fsfx_triggersfx(effect, object); };
    l.trigger_voice = [](int32_t voice) { fsfx_triggervoicesfx(voice); };
    l.speaker_available = [] { return static_cast<int>(fsfx_speakeravailable()); };
    l.craft_message = [](uint16_t slot, uint16_t event) {
      const int index = slot < FLIGHTOBJ_SLOTS ? flightobj_craftindex(&g_objectTable[slot]) : -1;
      msg_craftmessage(slot, index >= 0 ? &g_craftTable[index] : nullptr, event);
    };
    l.message = [](int32_t number, int32_t first, int32_t second) {
      g_msgArgTable[0] = static_cast<uint16_t>(first);
      g_msgArgTable[1] = static_cast<uint16_t>(second);
      msg_messageprintf(static_cast<uint16_t>(number));
    };
    l.update_pilot_record = [](uint16_t slot, int status, int lost) { fediskio_updatepilotrecord(slot, status, lost); };
    l.music_event = fscript_DispatchMusicEvent;
    l.starship_hit = starship_checkstarshiphit;
    l.static_collide = static_laserstaticcollide;
    l.static_hit = static_laserhitstatic;
    l.damage_component = starship_damagecomponent;
    l.dos_component_count = [](uint16_t type) -> int32_t {
      const Dos94ModelSlot* model = Dos94Assets_Model(type);
      return model ? model->damageableComponents : 0;
    };
    l.target_inspected = ForceTargetDisplayRedraw;
    l.cockpit_damage = panel_updatecockpitdamage;
    l.system_indicators = panel_UpdateCraftSystemStatusIndicators;
    l.course_collision = gate_ProcessCourseCollision;
    // A player who hit a gate goes back to the oldest recovery position.
    l.course_recovery = [](int32_t position[3], uint16_t angles[3]) {
      const uint32_t oldest = GATE_RECOVERY_ENTRIES - 1;
      position[0] = g_gatePreviousX[oldest], position[1] = g_gatePreviousY[oldest], position[2] = g_gatePreviousZ[oldest];
      angles[0] = g_gatePreviousYaw[oldest], angles[1] = g_gatePreviousPitch[oldest], angles[2] = g_gatePreviousRoll[oldest];
    };
    l.surface_collision = Grimhold_TestSurfaceCollision;
    l.replay_camera = user_checkreplaycamera;
    l.is_rescued = user_isrescued;
    l.eject_camera = user_ejectcamera;
    return l;
  }();
  INSTALL(collide_SetLinks, bind ? &kCollide : nullptr);
  // Large ships: their sounds, the DOS hit test and the DOS corvette's turret
  // component, the detail setting that spaces the partial explosions and the
  // battle station's special-target mode; the DOS twins of the damage and the
  // explosions wait for their parts.
  static const StarshipLinks kStarship = [] {
    StarshipLinks l = {};
    l.trigger_sound = [](int32_t effect, int32_t object) { fsfx_triggersfx(effect, object); };
    l.trigger_laser_sound = [](int32_t object) { fsfx_triggerlasersfx(object); };
    l.dos_gun_component = Dos94_corvetteguncomponent;
    l.dos_check_hit = Dos94_starship_checkstarshiphit;
    l.spawn_threshold = [] { return g_craftExplosionSpawnThreshold; };
    l.special_target_mode = [] { return g_surfaceSpecialTargetCollisionMode ? 1 : 0; };
    return l;
  }();
  INSTALL(starship_SetLinks, bind ? &kStarship : nullptr);
  // Mission objects: their sounds, the DOS path test, the bitmap queue and
  // the billboard tables, which are the types' animation scripts.
  static const StaticLinks kStatic = [] {
    StaticLinks l = {};
    l.bitmap_table = anim_typescript;
    l.trigger_sound = [](int32_t effect, int32_t object) { fsfx_triggersfx(effect, object); };
    l.trigger_laser_sound = [](int32_t object) { fsfx_triggerlasersfx(object); };
    l.dos_collide = Dos94_static_laserstaticcollide;
    l.add_bitmap_draw = [](uint16_t reference, int16_t code, uint16_t scale, int16_t x, int16_t y, int32_t depth,
                           int16_t angle) {
      anim_add_bitmap_draw(static_cast<int16_t>(reference), static_cast<uint16_t>(code), scale, x, y, depth,
                           static_cast<uint16_t>(angle));
    };
    return l;
  }();
  INSTALL(static_SetLinks, bind ? &kStatic : nullptr);
  // The DOS shapes' hit tests read the DOS model slots and the battle
  // station's special-target mode; the components' records, faces and
  // vertices wait for their parts.
  static const Dos94CollideLinks kDosCollide = [] {
    Dos94CollideLinks l = {};
    l.component_count = [](uint16_t type) -> int32_t {
      const Dos94ModelSlot* model = Dos94Assets_Model(type);
      return model ? model->damageableComponents : -1;
    };
    l.special_target_mode = [] { return g_surfaceSpecialTargetCollisionMode ? 1 : 0; };
    return l;
  }();
  INSTALL(Dos94Collide_SetLinks, bind ? &kDosCollide : nullptr);
  INSTALL(KsFlightWorld_Install, bind ? &kWorld : nullptr);
  INSTALL(KsFlightTypes_Bind, bind ? &kTypes : nullptr, bind ? &kDosTypes : nullptr);
  INSTALL(create_SetHooks, bind ? &kCreate : nullptr);
  // The message band draws under the display's lock and speaks through the
  // flight's voices.
  static const MsgHooks kMessages = [] {
    MsgHooks h = {};
    h.trigger_voice = [](int32_t cue) { fsfx_triggervoicesfx(cue); };
    h.can_reveal_identity = user_CanRevealCraftIdentity;
    h.lock_display = FlightDisplay_LockSurface;
    h.unlock_display = FlightDisplay_UnlockSurface;
    return h;
  }();
  INSTALL(msg_SetHooks, bind ? &kMessages : nullptr);
  // The goals announce through the message band and the flight's sounds.
  static const MissionHooks kMission = {
      [](int32_t number) { msg_messageprintf(static_cast<uint16_t>(number)); },
      [](uint16_t argument, const char* text) { msg_addmessageptr(argument, text); },
      [](int32_t effect, int32_t object) { fsfx_triggersfx(effect, object); },
  };
  INSTALL(Mission_SetHooks, bind ? &kMission : nullptr);
  // The clock work's messages name up to two text templates as the
  // message's first arguments; its CD music plays through the CD device
  // unless the music script runs.
  static const KsUpdateHooks kClock = [] {
    KsUpdateHooks h = {};
    h.message = [](int32_t number, int32_t first, int32_t second) {
      g_msgArgTable[0] = static_cast<uint16_t>(first);
      g_msgArgTable[1] = static_cast<uint16_t>(second);
      msg_messageprintf(static_cast<uint16_t>(number));
    };
    h.trigger_sound = [](int32_t effect, int32_t object) { fsfx_triggersfx(effect, object); };
    h.cd_available = KsMusicPolicy_CdAvailable;
    h.cd_play = [](int32_t track, int32_t minute, int32_t second) {
      return CDAudio_PlayTrackFromTime(track, minute, second) == 1 ? 1 : 0;
    };
    h.cd_track_end_ms = CDAudio_GetTrackEndTimeMs;
    h.cd_stop = [] { CDAudio_StopTrack(); };
    h.now_ms = timeGetTime;
    h.script_music_step = Dos94_Ks_UpdateDynamicMusicState;
    h.set_pilot_view = [](int32_t view) { panelrts_setnewpilotview(view); };
    h.check_replay_camera = user_checkreplaycamera;
    return h;
  }();
  INSTALL(Ks_SetHooks, bind ? &kClock : nullptr);
  // The animations: the models' meshes, the making of debris, the picture's
  // drawing, the message band, the flight's sounds in the game's music
  // system and the pilots' records.
  static const AnimHooks kAnim = [] {
    AnimHooks h = {};
    h.mesh_count = [](uint16_t type) { return ModelMesh_GetCachedObjectTypeMeshCount(type); };
    h.mesh_type = [](uint16_t type, int32_t mesh) { return ModelMesh_GetCachedObjectTypeMeshType(type, mesh); };
    h.mesh_center_z = [](uint16_t type, int32_t mesh) { return ModelMesh_GetCenterZ(type, mesh); };
    h.blow_off_component = [](uint16_t slot) { create_blowoffcomponent(slot, 0); };
    h.create_ember = [](uint16_t slot) { create_createember(slot); };
    h.draw_model = [](KsFlightObject* object, int32_t model) { RenderScene_DrawNoAssetSourceModel(object, model); };
    h.draw_rotated_sprite = RenderQuad_DrawRotatedSprite;
    h.message = [](int32_t number, int32_t argument) {
      g_msgArgTable[0] = static_cast<uint16_t>(argument);
      msg_messageprintf(static_cast<uint16_t>(number));
    };
    h.trigger_sound = [](int32_t effect, int32_t object) { fsfx_triggersfx(effect, object); };
    h.stop_sound = [](int32_t effect) {
      if (g_dos94Sonary) sonary_stop_sound(g_dos94Sonary, static_cast<SonarySoundId>(effect));
    };
    h.sound_playing = [](int32_t effect) -> int32_t {
      return g_dos94Sonary ? sonary_get_param(g_dos94Sonary, static_cast<SonarySoundId>(effect), SONARY_PARAM_INSTANCES)
                           : 0;
    };
    h.update_pilot_record = [](uint16_t slot, int32_t status, int32_t lost) {
      fediskio_updatepilotrecord(slot, status, lost);
    };
    h.starship_explosion = starship_createstarshipexplo__partial;
    h.set_pilot_view = [](int32_t view) { panelrts_setnewpilotview(view); };
    h.check_replay_camera = user_checkreplaycamera;
    // The jump switches off the preferences' debris flag and gives it back.
    h.debris_enabled = &g_debrisEnabled;
    return h;
  }();
  INSTALL(anim_SetHooks, bind ? &kAnim : nullptr);
  // The craft AI's sounds, its look-ahead for starships and the target
  // display's redraw after a boarding.
  static const PaiHooks kAi = [] {
    PaiHooks h = {};
    h.trigger_sound = [](int32_t effect, int32_t object) { fsfx_triggersfx(effect, object); };
    h.trigger_voice = [](int32_t voice) { fsfx_triggervoicesfx(voice); };
    h.voice_loaded = [] { return static_cast<int>(fsfx_speakeravailable()); };
    h.starship_collision = [](uint16_t slot, int32_t seconds) {
      return collide_craftstarshipcollision(slot, static_cast<int16_t>(seconds));
    };
    h.refresh_target_display = ForceTargetDisplayRedraw;
    return h;
  }();
  INSTALL(pai_SetHooks, bind ? &kAi : nullptr);
  // The player's views, preferences and recording counters: the messages,
  // the flight's sound groups and the music, the cockpit's pilot views and
  // the collision pass's gameplay switches; the recording's blocks and replay
  // screen, and the DOS engine's presets wait for their parts.
  static const UserViewHooks kView = [] {
    UserViewHooks h = {};
    h.message = [](int32_t number) { msg_messageprintf(static_cast<uint16_t>(number)); };
    h.clear_messages = msg_clearmessagequeue;
    h.set_group_volume = [](int32_t group, int32_t volume) { lolevel_SnSetGroupVol(group, volume); };
    h.get_master_volume = [] { return static_cast<int32_t>(MasterVolume()); };
    h.set_master_volume = [](int32_t volume) { SetMasterVolume(static_cast<int16_t>(volume)); };
    h.pause_music = PauseMusic;
    h.set_pilot_view = [](int32_t view) { panelrts_setnewpilotview(view); };
    h.craft_collisions = &g_flightCraftCollisionsEnabled;
    h.invulnerable = &g_flightInvulnerabilityEnabled;
    return h;
  }();
  INSTALL(user_SetViewHooks, bind ? &kView : nullptr);
  // Targeting: its messages, radio replies and sound, the AI's rough
  // distances and plans; the DOS engine's sights wait for their part.
  static const UserTargetHooks kTarget = [] {
    UserTargetHooks h = {};
    h.message = [](int32_t number) { msg_messageprintf(static_cast<uint16_t>(number)); };
    h.radio = [](const KsCraftState* craft, int32_t reply) { msg_radiomessage(craft, static_cast<uint16_t>(reply)); };
    h.trigger_sound = [](int32_t effect, int32_t object) { fsfx_triggersfx(effect, object); };
    h.rough_distance = [](uint16_t from, uint16_t to) {
      pai_roughdistancebetween(from, to);
      return g_targetRangeScore;
    };
    h.init_plan = [](uint16_t slot) { pai_initplan(slot); };
    return h;
  }();
  INSTALL(user_SetTargetHooks, bind ? &kTarget : nullptr);
  // The command switch: the weapons, the status reports with the AI's status
  // texts, the pilot files, the preferences, the hyperspace sequence and the
  // target display; the recording's quick save waits for its part.
  static const UserCommandHooks kCommand = [] {
    UserCommandHooks h = {};
    h.fire_weapon = laser_fireplayerweapon;
    h.report = [](const KsCraftState* craft, uint16_t text) { msg_reportmessage(craft, text); };
    h.update_pilot_record = [](uint16_t object, int status, int lost) { fediskio_updatepilotrecord(object, status, lost); };
    h.save_preferences = [] { ShellPreferences_Save(); };
    h.do_hyperspace = anim_dohyperspace;
    h.hyperspace_elapsed = &g_playerHyperspaceElapsedTicks;
    h.plan_status_text = [](uint8_t plan) -> uint16_t { return plan < PAI_PLANS ? g_aiPlanStatusMessageIds[plan] : 0; };
    // The target display draws afresh: a value that names no object.
    h.forget_hud_target = [] { g_hudCachedTargetObjectIdx = 0xFFFE; };
    return h;
  }();
  INSTALL(user_SetCommandHooks, bind ? &kCommand : nullptr);
  if (bind) {
    flightobj_bindcapture();
    panel_bindcapture();
    festring_bindfontsource();
  } else {
    panel_unbindcapture();
    flightobj_unbindcapture();
    festring_unbindfontsource();
  }
  BindSoftwareFrame(bind);
}

void UnbindSoundModules(void) {
  INSTALL(soundext_Bind, nullptr);
  INSTALL(hilevel_Bind, nullptr);
  INSTALL(KsFrontendMusic_Bind, nullptr);
  INSTALL(KsFrontendAudio_Bind, nullptr);
  INSTALL(KsFlightMusic_Bind, nullptr);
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

// The proving-ground course and the battle station: the course's recovery
// positions recorded by the movement, its sounds, its drawing, its guns, the
// cockpit panel and the recording's stop; the station's model boxes, swept
// mesh test, hit and kill tallies, messages and sounds, and the renderer's
// polygon budget. The station's built-in models and the DOS engine's twins
// wait for their parts.
void BindCourse(bool bind) {
  static const GateLinks kGate = [] {
    GateLinks l = {};
    l.dos_model_ensure = [](uint16_t type, char* message, size_t capacity) {
      return Dos94Models_Ensure(type, message, capacity);
    };
    l.trigger_sound = [](int32_t effect, int32_t object) { fsfx_triggersfx(effect, object); };
    l.draw_mesh = [](void* record, int32_t mesh, int32_t variant) {
      RenderScene_DrawObjectRootMeshWithSwitch(record, mesh, variant);
    };
    l.mesh_box = [](uint16_t type, int32_t mesh, GateMeshBox* out) {
      if (!ModelMesh_GetDescriptor(type, mesh)) return 0;
      *out = {{ModelMesh_GetBoundsMinX(type, mesh), ModelMesh_GetBoundsMinY(type, mesh),
               ModelMesh_GetBoundsMinZ(type, mesh)},
              {ModelMesh_GetBoundsMaxX(type, mesh), ModelMesh_GetBoundsMaxY(type, mesh),
               ModelMesh_GetBoundsMaxZ(type, mesh)},
              {ModelMesh_GetCenterX(type, mesh), ModelMesh_GetCenterY(type, mesh), ModelMesh_GetCenterZ(type, mesh)}};
      return 1;
    };
    l.init_panel = panel_initpanel;
    l.check_replay_camera = user_checkreplaycamera;
    return l;
  }();
  static const GateGunLinks kGuns = [] {
    GateGunLinks l = {};
    l.trigger_laser_sound = [](int32_t object) { fsfx_triggerlasersfx(object); };
    l.lock_display = FlightDisplay_LockSurface;
    l.unlock_display = FlightDisplay_UnlockSurface;
    l.blit = FlightDisplay_BlitRenderSurface;
    l.flip = [] { FlightDisplay_Flip(); };
    l.full_redraw = [] { return g_hudFullRedrawInProgress ? 1 : 0; };
    l.update_panel = panel_updatepanel;
    return l;
  }();
  static const GrimholdLinks kStation = [] {
    GrimholdLinks l = {};
    l.mesh_box = [](uint16_t type, int32_t variant, GrimholdBox* out) {
      if (!ModelMesh_GetDescriptor(type, variant)) return 0;
      *out = {{ModelMesh_GetBoundsMinX(type, variant), ModelMesh_GetBoundsMinY(type, variant),
               ModelMesh_GetBoundsMinZ(type, variant)},
              {ModelMesh_GetBoundsMaxX(type, variant), ModelMesh_GetBoundsMaxY(type, variant),
               ModelMesh_GetBoundsMaxZ(type, variant)}};
      return 1;
    };
    l.mesh_count = [](uint16_t type) { return ModelMesh_GetObjectTypeMeshCount(type); };
    l.message = [](int32_t number) { msg_messageprintf(static_cast<uint16_t>(number)); };
    l.trigger_sound = [](int32_t effect, int32_t object) { fsfx_triggersfx(effect, object); };
    l.trigger_laser_sound = [](int32_t object) { fsfx_triggerlasersfx(object); };
    l.trigger_voice = [](int32_t voice) { fsfx_triggervoicesfx(voice); };
    l.speaker_available = [] { return static_cast<int>(fsfx_speakeravailable()); };
    // The large ships' mesh test, on the path the collision pass set; the
    // hit point is where its offset leads from the start.
    l.swept_mesh_hit = [](uint16_t type, int32_t variant, const int32_t probe[3], const int32_t start[3],
                          int32_t offset[3]) {
      if (!starship_CheckSweptMeshCollision(type, variant, probe[0], probe[1], probe[2], start[0], start[1], start[2]))
        return 0;
      offset[0] = g_collisionHitOffsetX, offset[1] = g_collisionHitOffsetY, offset[2] = g_collisionHitOffsetZ;
      return 1;
    };
    l.update_hits = [](uint16_t slot, int32_t flag) { collide_updatehits(slot, flag ? 1 : 0); };
    l.update_kills = [](uint16_t killer, uint16_t victim, int32_t flag) {
      collide_updatekills(killer, victim, flag ? 1 : 0);
    };
    return l;
  }();
  // The station's objects go through the renderer's model entry points.
  static const GrimholdDrawLinks kStationDraw = [] {
    GrimholdDrawLinks l = {};
    l.draw_model = RenderScene_DrawObjectModel;
    l.draw_mesh = RenderScene_DrawNoAssetSourceModel;
    l.ship_detail_polygons = &g_shipDetailPolyCount;
    l.draw_built_in = Grimhold_DrawBuiltInModel;
    return l;
  }();
  INSTALL(Grimhold_SetLinks, bind ? &kStation : nullptr);
  INSTALL(Grimhold_SetDrawLinks, bind ? &kStationDraw : nullptr);
  INSTALL(gate_SetLinks, bind ? &kGate : nullptr);
  INSTALL(gate_SetGunLinks, bind ? &kGuns : nullptr);
}

// What the frame capture reads of the 1998 flight: its display and scene
// values (among them the flight font in use, which every captured glyph
// needs), its camera, player and course state, and its lighting and detail
// switches, with the object types, the damage animation, the battle
// station's layout and the cockpit's 16-bit colours.
void ReadCaptureDisplay(KsCaptureDisplay* out) {
  *out = {};
  out->screen_width = static_cast<uint16_t>(g_flightScreenWidth);
  out->screen_height = static_cast<uint16_t>(g_flightScreenHeight);
  out->hardware_3d = g_useHardware3D ? 1 : 0;
  out->bytes_per_pixel = g_flightBytesPerPixel == 2 ? 2 : 1;
  out->format_555 = g_pixelFormatCode == 555 ? 1 : 0;
  out->viewport_x = g_flightVpX, out->viewport_y = g_flightVpY;
  out->viewport_width = g_flightVpWidth, out->viewport_height = g_flightVpHeight;
  out->centre_x = g_flightVpCenterX, out->centre_y = g_flightVpCenterY;
  out->projection_offset_y = g_projOffsetY;
  out->projection_scale = g_projScaleInt;
  out->aspect = g_projAspectY;
  const int32_t rows[9] = {g_camMatR0_X, g_camMatR0_Y, g_camMatR0_Z, g_camMatR1_X, g_camMatR1_Y,
                           g_camMatR1_Z, g_camMatR2_X, g_camMatR2_Y, g_camMatR2_Z};
  for (int i = 0; i < 9; ++i) out->view_matrix[i] = static_cast<int16_t>(rows[i]);
  out->clip_left = g_flightClipLeft, out->clip_top = g_flightClipTop;
  out->clip_right = g_flightClipRight, out->clip_bottom = g_flightClipBottom;
  out->brightness_q8 = g_flightBrightnessScaleQ8;
  out->software_palette = g_swPalette;
  out->text_palette = g_flightTextPalette;
  out->cursor_x = g_flightCursorX, out->cursor_y = g_flightCursorY;
  out->font_tier = g_flightFontTier;
  out->text_colour = g_flightTextColorIndex;
  out->background_colour = g_flightTextBgColor;
  out->shadow_colour = g_flightTextShadowColor;
  out->shadow_enabled = g_flightTextShadowEnabled ? 1 : 0;
  out->bracket_offset_count = static_cast<uint8_t>(g_flightBracketOffsetCount > 255 ? 255 : g_flightBracketOffsetCount);
  out->star_density = g_starDensity;
  const uint16_t counts[6] = {g_backdropPositiveYCount, g_backdropNegativeYCount, g_backdropPositiveXCount,
                              g_backdropNegativeXCount, g_backdropPositiveZCount, g_backdropNegativeZCount};
  std::memcpy(out->backdrop_counts, counts, sizeof counts);
  out->backdrop_types = g_backdropModelTypes;
  out->backdrop_directions = g_backdropPackedDirections;
  out->random_pairs = &g_flightRandomPairs[0][0];
  out->oscillator = static_cast<uint8_t>(g_flightOscillator.value);
}

void ReadCaptureFlightState(KsCaptureFlightState* out) {
  const KsFlightCameraState& camera = g_flightCamera;
  std::memcpy(out->eye, camera.eye, sizeof out->eye);
  out->camera_target = camera.target;
  out->panel_view = camera.panelView;
  out->chase = camera.chase != 0 ? 1 : 0;
  out->replay_view_mode = g_replayviewmode;
  const uint16_t player = g_playerFlightState.slot;
  out->player_slot = g_playerFlightState.object && player < FLIGHTOBJ_SLOTS ? player : (uint16_t)0xFFFF;
  // The cockpit is shown while the player has not ejected.
  out->player_view = g_playerFlightState.ejected;
  out->hyperspace = g_hyperspaceflag;
  out->hyperspace_elapsed = g_playerHyperspaceElapsedTicks;
  out->streak_length = g_hyperspaceStreakLength;
  out->surface_mode = g_grimholdSurfaceModeActive ? 1 : 0;
  out->mission_running = g_missionRuntimeState.flightEndState == 3 ? 1 : 0;
  out->debris_start = KS_FIRST_DEBRIS_SLOT, out->debris_end = KS_OBJECT_SLOT_END;
  out->resolved[0] = g_resolvedWorldX, out->resolved[1] = g_resolvedWorldY, out->resolved[2] = g_resolvedWorldZ;
  out->checkpoint_blink = g_provingGroundsCheckpointBlinkTicks;
}

void ReadCaptureLook(KsCaptureLook* out) {
  *out = {};
  out->light[0] = g_modelLightDirectionX, out->light[1] = g_modelLightDirectionY, out->light[2] = g_modelLightDirectionZ;
  out->local_lights_level = g_localLightsLevel;
  out->ship_detail = static_cast<uint16_t>(g_shipDetailValue);
  out->ship_detail_polygons = g_shipDetailPolyCount;
  out->starship_detail = g_starshipDetail;
  out->station_detail = g_grimholdDetailLevel;
  out->surface_detail_limit = g_surfaceObjectDetailLimit;
  out->trench_detail_limit = g_trenchObjectDetailLimit;
  out->target_highlight = g_targetHighlightObjectAndBlinkBits;
  out->detail_preset = g_flightGraphicsDetailPreset;
  out->gouraud_mask = static_cast<uint8_t>(g_gouraudEnableMask);
  out->markings = g_drawMarkingsFlag ? 1 : 0;
  out->engine_glow = g_engineGlowEnabled ? 1 : 0;
  out->debris = g_debrisEnabled ? 1 : 0;
  out->backdrops = g_backdropsEnabled ? 1 : 0;
  out->directional_lighting = g_dirLightingEnabled ? 1 : 0;
  out->light_to_object_space = g_transformLightDirectionToObjectSpace ? 1 : 0;
}

// The battle station as the capture lays it out: its placement and health
// lists, the built-in models' faces and tables, its detail sizes and its
// damage table.
KsCaptureStation Station(void) {
  static_assert((uint32_t)GRIMHOLD_SURFACE_CLASSES == (uint32_t)KS_CAPTURE_SURFACE_PLACEMENTS &&
                    (uint32_t)GRIMHOLD_TRENCH_CLASSES == (uint32_t)KS_CAPTURE_TRENCH_PLACEMENTS,
                "a placement list per class");
  static_assert(sizeof g_grimholdDetailScreenSizeScale == 16 && sizeof g_surfaceCellDamageStates == 64 * 16,
                "the capture's sizes");
  KsCaptureStation station = {};
  for (uint32_t i = 0; i < GRIMHOLD_SURFACE_CLASSES; ++i)
    station.placements[i] = g_surfacePlacementLists[i], station.health[i] = g_surfaceHealthLists[i];
  for (uint32_t i = 0; i < GRIMHOLD_TRENCH_CLASSES; ++i) {
    station.placements[GRIMHOLD_SURFACE_CLASSES + i] = g_trenchPlacementLists[i];
    station.health[GRIMHOLD_SURFACE_CLASSES + i] = g_trenchHealthLists[i];
  }
  station.surface_face = g_grimholdSurfaceFace;
  station.trench_face = g_grimholdTrenchFaces;
  station.vertices = g_grimholdBuiltInVertices;
  station.vertex_count = GRIMHOLD_BUILT_IN_VERTICES;
  station.coordinates = g_grimholdBuiltInCoordinates;
  station.coordinate_count = GRIMHOLD_BUILT_IN_COORDINATES;
  station.detail_scales = reinterpret_cast<const uint8_t*>(g_grimholdDetailScreenSizeScale);
  station.surface_min_size = g_surfaceDetailMinProjectedSize;
  station.special_min_size = g_surfaceSpecialDetailMinProjectedSize;
  station.cells = reinterpret_cast<const uint8_t*>(g_surfaceCellDamageStates);
  return station;
}

// The readers join the capture's record beside the object readers the
// flight's modules bind themselves; taking them out leaves those alone.
void BindCaptureReaders(bool bind) {
  static const KsCaptureStation kStation = Station();
  KsCaptureSource source = *KsCaptureSource_Get();
  if (bind) {
    source.station = &kStation;
    source.build_palette16 = FlightPalette_Build16BppRange;
    source.display = ReadCaptureDisplay;
    source.flight_state = ReadCaptureFlightState;
    source.look = ReadCaptureLook;
    source.model_types = g_modelTypeTable;
    source.damage_frames = reinterpret_cast<const uint16_t*>(g_componentDamageAnimationFrames);
  } else {
    if (source.display == ReadCaptureDisplay) source.display = nullptr;
    if (source.flight_state == ReadCaptureFlightState) source.flight_state = nullptr;
    if (source.look == ReadCaptureLook) source.look = nullptr;
    if (source.station == &kStation) source.station = nullptr;
    if (source.build_palette16 == FlightPalette_Build16BppRange) source.build_palette16 = nullptr;
    if (source.model_types == g_modelTypeTable) source.model_types = nullptr;
    if (source.damage_frames == reinterpret_cast<const uint16_t*>(g_componentDamageAnimationFrames))
      source.damage_frames = nullptr;
  }
  KsCaptureSource_Bind(&source);
}

// Each captured view carries the flight timing.
void BindCaptureTiming(bool bind) {
  static const KsRenderCaptureTiming kTiming = {
      KsFlightTiming_IsUnlocked, [] { return (uint32_t)KsFlightTiming_ReferenceTicks(); },
      KsFlightTiming_CompletedMovementTicks, KsFlightTiming_AnimationSerial, KsFlightTiming_AnimationTime};
  INSTALL(KsRenderCapture_SetTiming, bind ? &kTiming : nullptr);
}

// The drawing slots of the flight's graphics callback rows: the 8-bit
// routines for the 320x200 and 640x480 rows (the larger glyphs in the
// second), the 16-bit ones for the third.
void BindFlightDrawing(bool bind) {
  for (int row = 0; row < 3; ++row) {
    FlightGraphicsCallbacks& r = g_flightRenderCallbackTables[row];
    const bool rgb = row == 2;
    r.draw_shape = !bind ? nullptr : rgb ? rtsrgb_drawshapeRGB : rtsvga2_drawshapeVGA;
    r.draw_char = !bind ? nullptr : rgb ? rtsrgb_outcharRGB : row == 1 ? rtsvga2_outchar32VGA : rtsvga2_outcharVGA;
    r.clear_window = !bind ? nullptr : rgb ? rtsrgb_clearwindowRGB : rtsvga2_clearwindowVGA;
    r.fill_box = !bind ? nullptr : rgb ? rtsrgb_fillboxRGB : rtsvga2_fillboxVGA;
    r.save_box = !bind ? nullptr : rgb ? rtsrgb_saveboxRGB : rtsvga2_saveboxVGA;
    r.restore_box = !bind ? nullptr : rgb ? rtsrgb_restoreboxRGB : rtsvga2_restoreboxVGA;
  }
  static const RtsvgaPaletteLinks kPalette = {g_flightTextPalette, g_swPalette, rtsvga2_FindNearestRgbTripletIndex,
                                              &g_flightBracketOffsets, &g_flightBracketOffsetCount};
  INSTALL(rtsvga2_BindPalette, bind ? &kPalette : nullptr);
}

// The flight renderer: what the models ask of it, where the mesh queries
// find the object types' models (the species loader's tables), and what it
// asks of the software rasteriser and frame, the Direct3D layer and the
// picture step (its bitmap queue waits for the animations), and what the
// picture step asks of them. The flight display brings the Direct3D layer up
// and down for display mode 511.
void BindRenderer(bool bind) {
  static const ModelMeshTypes kTypes = {g_loadedModels, g_modelTypeTable};
  static const OptModelRendererLinks kModels = [] {
    OptModelRendererLinks l = {};
    l.raise_capacities = RenderScene_RaiseCapacities;
    l.software_palette = [] { return static_cast<const uint8_t*>(g_swPalette); };
    l.build_16bpp_range = FlightPalette_Build16BppRange;
    l.filter_hardware_palette = ModelTexture_FilterHardwarePalette;
    l.classify_indexed_16bpp_image = ImageQuantizer_ClassifyIndexed16BppImage;
    l.build_paletted_shade_table = ModelTexture_BuildPalettedShadeTable;
    l.rgb565_to_palette_index = [] { return static_cast<const uint8_t*>(g_rgb565ToPaletteIndexLut); };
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
  static const HudBoxLinks kHud = {sw3d_BlitOccludedSpan};
  static const RenderSceneRasterLinks kRaster = [] {
    RenderSceneRasterLinks l = {};
    l.project_mesh_vertices = sw3d_ProjectMeshVertices;
    l.rasterize_mesh_faces = sw3d_RasterizeMeshFaces;
    l.background_pixel = [] { return g_flightTextPalette[g_flightBackgroundPaletteIndex]; };
    l.software_palette = [] { return static_cast<const uint8_t*>(g_swPalette); };
    return l;
  }();
  static const RenderScenePictureLinks kPicture = [] {
    RenderScenePictureLinks l = {};
    l.draw_target_box = Targeting_w_DrawObjectBox;
    l.draw_bitmaps = anim_sort_and_draw_bitmaps;
    l.clear_bitmap_queue = anim_clearbitmapqueue;
    l.make_local_lights = Ks_MakeLocalLights;
    return l;
  }();
  // The damaged craft's smoke joins the picture's bitmap queue.
  static const RenderSceneDamageLinks kDamage = {[](uint16_t reference, int16_t code, uint16_t scale, int16_t x,
                                                    int16_t y, int32_t depth, int16_t angle) {
    anim_add_bitmap_draw(static_cast<int16_t>(reference), static_cast<uint16_t>(code), scale, x, y, depth,
                         static_cast<uint16_t>(angle));
  }};
  // The picture step: the renderer, the capture, the display and the
  // camera, the battle station's surface, the mission and course objects,
  // the animations and the preferences' detail settings with the local
  // lights' option.
  static const KsPictureLinks kPictureStep = [] {
    KsPictureLinks l = Ks_StandardPictureLinks();
    l.draw_very_simple_object = anim_drawverysimpleobject;
    l.draw_static_object = static_drawstaticobject;
    l.draw_surface_and_trench = Grimhold_DrawSurfaceAndTrench;
    l.draw_course_object = gate_DrawCourseObject;
    l.debris_enabled = [] { return g_debrisEnabled ? 1 : 0; };
    l.hyperspace_effect_objects = [] { return static_cast<int>(g_hyperspaceEffectObjectCount); };
    l.local_lights_level = [] { return static_cast<int>(g_localLightsLevel); };
    return l;
  }();
  // The blitter copies its sprites into the frame behind nearer faces.
  static const RotscaleLinks kRotscale = {sw3d_BlitOccludedSpan};
  // The backdrops read the mission's lists; on the Direct3D path they are
  // rotated sprite quads.
  static const Backdrp2Links kBackdrops = {
      [](Backdrp2Lists* out) {
        const uint16_t counts[6] = {g_backdropPositiveYCount, g_backdropNegativeYCount, g_backdropPositiveXCount,
                                    g_backdropNegativeXCount, g_backdropPositiveZCount, g_backdropNegativeZCount};
        std::memcpy(out->counts, counts, sizeof counts);
        std::memcpy(out->directions, g_backdropPackedDirections, sizeof out->directions);
        std::memcpy(out->modelTypes, g_backdropModelTypes, sizeof out->modelTypes);
      },
      [](uint16_t angle, int16_t x, int16_t y, uint16_t scale, const uint8_t* bitmap) {
        // The quad only reads the bitmap.
        RenderQuad_DrawRotatedSprite(angle, x, y, scale, const_cast<uint8_t*>(bitmap));
      }};
  // The target box: the player's target placed through the mission's
  // resolved point, seen from the flight camera, boxed by the HUD box.
  static const TargetingBoxLinks kTargeting = [] {
    TargetingBoxLinks l = {};
    l.player_target = [] { return g_playerFlightState.target; };
    l.ui_event_consumed = [] { return g_replayUiEventConsumed ? 1 : 0; };
    l.world_position = [](uint16_t reference, int32_t position[3]) {
      create_getworldposition(reference, 0);
      position[0] = g_resolvedWorldX, position[1] = g_resolvedWorldY, position[2] = g_resolvedWorldZ;
    };
    l.set_resolved_position = [](const int32_t position[3]) {
      g_resolvedWorldX = position[0], g_resolvedWorldY = position[1], g_resolvedWorldZ = position[2];
    };
    l.camera_position = [](int32_t eye[3]) { std::memcpy(eye, g_flightCamera.eye, sizeof g_flightCamera.eye); };
    l.rotate_local_to_world = [](uint16_t slot, const int32_t local[3], int32_t world[3]) {
      pai_RotateLocalVectorToWorldScratch(slot < FLIGHTOBJ_SLOTS ? &g_objectTable[slot] : nullptr, local[0], local[1],
                                          local[2]);
      world[0] = g_rotatedX, world[1] = g_rotatedY, world[2] = g_rotatedZ;
    };
    l.definition_max_speed = [](int definition) -> int32_t {
      const KsCraftTypeDef* row = spec_definition(definition);
      return row ? row->maxSpeed : 0;
    };
    l.craft_model_bounds = [](int definition) -> const int16_t* {
      if (definition < 0 || definition >= (int)MODEL_TYPES_BOUNDS) return nullptr;
      return reinterpret_cast<const int16_t*>(&g_craftModelBounds[definition]);
    };
    l.draw_box = Hud_DrawBoxInXTrans;
    l.draw_corners = panel_DrawObjectBoxCorners;
    return l;
  }();
  INSTALL(backdrp2_BindLinks, bind ? &kBackdrops : nullptr);
  // The radar's edge follows the display mode the flight runs in.
  INSTALL(math2_BindDisplayMode, bind ? +[] { return static_cast<int32_t>(g_flightResolutionMode); } : nullptr);
  INSTALL(Targeting_BindBoxLinks, bind ? &kTargeting : nullptr);
  INSTALL(OptModel_BindRenderer, bind ? &kModels : nullptr);
  INSTALL(ModelMesh_BindTypes, bind ? &kTypes : nullptr);
  INSTALL(rotscale_BindLinks, bind ? &kRotscale : nullptr);
  INSTALL(RenderScene_BindDirect3D, bind ? &kDirect3D : nullptr);
  INSTALL(FlightDisplay_BindDirect3D, bind ? &kDisplay : nullptr);
  INSTALL(Hud_BindLinks, bind ? &kHud : nullptr);
  INSTALL(RenderScene_BindRaster, bind ? &kRaster : nullptr);
  INSTALL(RenderScene_BindPicture, bind ? &kPicture : nullptr);
  INSTALL(RenderScene_BindDamageLinks, bind ? &kDamage : nullptr);
  INSTALL(Ks_BindPictureLinks, bind ? &kPictureStep : nullptr);
}

// What the music policy closes and forgets when CD music fails.
void BindCdMusicHooks(bool bind) {
  static const KsMusicPolicyCdHooks hooks = {CDAudio_CloseDevice, [] { g_musicCdTrackCount = 0; }};
  INSTALL(KsMusicPolicy_BindCdHooks, bind ? &hooks : nullptr);
}

}  // namespace

void KsGameLinks_Install(void) {
  s_pass = {};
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
  BindSoundModules();
  BindFlight(true);
  BindCourse(true);
  BindCdMusicHooks(true);
  BindCaptureTiming(true);
  BindCaptureReaders(true);
  BindFlightDrawing(true);
  BindRenderer(true);
  BindShell(true);
  BindRooms(true);
}

int KsGameLinks_TablesSetTwice(void) { return s_pass.twice; }

void KsGameLinks_Remove(void) {
  s_pass = {};
  INSTALL(KsPort_SetServices, nullptr);
  INSTALL(KsVarnel_SetServices, nullptr);
  INSTALL(KsInput_SetServices, nullptr);
  INSTALL(KsFrontend_SetHooks, nullptr);
  INSTALL(KsPresentation_SetHost, nullptr);
  INSTALL(KsStartup_SetHooks, nullptr);
  INSTALL(KsDisplay_SetHost, nullptr);
  INSTALL(KsPreferences_SetHooks, nullptr);
  UnbindSoundModules();
  BindFlight(false);
  BindCourse(false);
  BindCdMusicHooks(false);
  BindCaptureTiming(false);
  BindCaptureReaders(false);
  BindFlightDrawing(false);
  BindRenderer(false);
  BindShell(false);
  BindRooms(false);
}
