#include "app/links/flight_links.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/links/dos_flight_links.h"
#include "app/links/link_install.h"
#include "app/links/render_links.h"
#include "app/links/sound_links.h"
#include "dos94/flight/dos93_math.h"
#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_create.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_models.h"
#include "dos94/flight/dos94_transform.h"
#include "dos94/sound/fsfx.h"
#include "dos94/sound/gamesnd.h"
#include "game98/flight/ai/pai.h"
#include "game98/flight/cockpit/flight_input.h"
#include "game98/flight/cockpit/hudship.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/panel_instruments.h"
#include "game98/flight/cockpit/panel_view.h"
#include "game98/flight/cockpit/replay.h"
#include "game98/flight/cockpit/user_command.h"
#include "game98/flight/cockpit/user_target.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/combat/laser.h"
#include "game98/flight/course/gate.h"
#include "game98/flight/course/gate_guns.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/create_groups.h"
#include "game98/flight/mission/create_mission.h"
#include "game98/flight/mission/create_table.h"
#include "game98/flight/mission/fediskio_pilot.h"
#include "game98/flight/mission/fediskio_resources.h"
#include "game98/flight/mission/mission.h"
#include "game98/flight/mission/species.h"
#include "game98/flight/motion/dynamix.h"
#include "game98/flight/motion/move.h"
#include "game98/flight/picture/anim.h"
#include "game98/flight/picture/ks.h"
#include "game98/flight/station/grimhold.h"
#include "game98/frontend/inflight_map.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/maths/math2.h"
#include "game98/maths/transfm2.h"
#include "game98/maths/trig2.h"
#include "game98/render/flight_starfield.h"
#include "game98/render/render_scene.h"
#include "game98/render/rtsvga2.h"
#include "game98/sound/cdaudio.h"
#include "game98/sound/hilevel.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "port/config/preferences.h"
#include "port/edition/flight_types.h"
#include "port/flight/course_bonus.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_input.h"
#include "port/flight/flight_mode.h"
#include "port/flight/flight_sim.h"
#include "port/legacy/startup_settings.h"
#include "port/world/flight_world.h"
#include "port/record/recording_file.h"
#include "port/record/replay_io.h"
#include "port/record/replay_viewer.h"
#include "sonary/sound/fscript.h"

namespace {

void PaletteReset(void) {
  g_flightResetPaletteFn();
}

void TriggerSound(int effect, int object) { fsfx_triggersfx(effect, object); }

// The player's engine hum, held off or let go, and the loop updated at once.
void EngineSound(int suppressed) {
  g_playerEngineLoopSuppressed = suppressed ? 1 : 0;
  KsPlayerEngine_Update();
}

// A framed box with a line of shadowed text in it.
void DrawPrompt(const KsFlightPromptLayout* layout) {
  const int16_t* boxes[2] = {layout->outer, layout->inner};
  const uint8_t colours[2] = {layout->outer_colour, layout->inner_colour};
  for (int i = 0; i < 2; ++i) {
    festring_setbound(boxes[i][0], boxes[i][1], boxes[i][2], boxes[i][3]);
    festring_setbackcolor(colours[i]);
    g_flightFillClipRectFn();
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
  KsRenderLinks_Flip();
  feinput_setupgraphics(3);
  g_paletteBlankFlags = 0;
  FlightDisplay_ClearBackAndAuxiliarySurfaces();
  FlightDisplay_ClearOffscreenSurface();
  KsRenderLinks_Flip();
}

// The flight session: the 1998 display, the flight's keys, its sound and
// its music, on the flight music or on the CD.
void FlightSessionDisplay(KsFlightSimServices& s) {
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
  s.flip = KsRenderLinks_Flip;
  s.setup_input_devices = feinput_setupinputdevices;
  s.set_brightness_scale = [](int32_t scale) { g_flightBrightnessScaleQ8 = scale; };
  s.palette_reset = PaletteReset;
  s.render_transition = festring_hidescreen;
  s.next_key = [] { return static_cast<uint16_t>(FlightInput_GetNextKey()); };
  s.rebuild_display = [] { FlightDisplay_RebuildForMode(0x101); };
}

void FlightSessionWorld(KsFlightSimServices& s) {
  // The flight's world: its making at the start, its random numbers.
  s.seed_random = math2_SeedFromClock;
  s.fill_random_pairs = Flight_FillRandomPairs;
  s.load_mission = [](char* reason, size_t capacity) {
    int loaded = create_loadmission(g_currentMissionFile);
    if (!loaded && capacity) std::snprintf(reason, capacity, "%s", create_loaderror());
    return loaded;
  };
  s.create_mission = create_createmission;
  s.recording = [] { return static_cast<int>(g_ReplayRecording != 0); };
  // A new mission works out its star colours from its own palette, loads
  // its own craft's cockpit and has no recording to view yet.
  s.new_mission_state = [] {
    g_ReplayRecordedFlightAvailable = 0;
    g_starfieldColorCacheReusable = 0;
    g_hudCockpitResourcesLoaded = 0;
  };
  s.arrives_by_hyperspace = create_playerarrivesbyhyperspace;
  s.create_hyperspace_arrival = create_createhyperin;
  s.store_condition_grade = flightobj_storeconditiongrade;
  s.pilot_object = [](int index) -> uint8_t {
    return index >= 0 && index < (int)CREATE_ROSTER ? g_PilotObjectRefs[index] : (uint8_t)255;
  };
}

// The engine's sound, the music and the CD.
void FlightSessionSound(KsFlightSimServices& s) {
  s.engine_sound = EngineSound;
  s.stop_all_sounds = KsSoundLinks_StopAllSounds;
  s.get_master_volume = KsSoundLinks_MasterVolume;
  s.set_master_volume = KsSoundLinks_SetMasterVolume;
  s.pause_music = KsSoundLinks_PauseMusic;
  s.resume_music = KsSoundLinks_ResumeMusic;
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
}

// The flight's switches and its pilots.
void FlightSessionState(KsFlightSimServices& s) {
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
}

// The film prompt, the messages and the player's preferences.
void FlightSessionScreen(KsFlightSimServices& s) {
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
}

void FlightSessionRecording(KsFlightSimServices& s) {
  // The recording across the in-flight menus: the capacity a new mission
  // announces, the checkpoint and input buffer written on the way out and
  // read back on resume.
  // The spool follows the player's replay disk cache switch: without it a
  // recording holds what the input buffer holds.
  s.set_recording_capacity = [](uint32_t frames) {
    g_ReplayCapacityFrames = frames;
    g_ReplaySpoolEnabled = g_shellPreferences.replay_disk_cache_enabled ? 1 : 0;
  };
  // The recorded input back at the buffer's start; a new mission has no
  // recording at all.
  s.rewind_recording = [](int clear) {
    g_ReplayInputPointer = g_ReplayBufferStart;
    if (!clear) return;
    g_ReplayFrameCount = 0;
    g_ReplayBufferIndex = 0;
    g_ReplayRecordedFlightAvailable = 0;
    g_ReplayRecording = 0;
  };
  // A film plays with the battle station's victory exit at its start value.
  s.begin_film_playback = [] { g_surfaceVictoryExitSecond = 70; };
  s.return_to_checkpoint = [] { return g_ReplayReturnToExistingCheckpoint ? 1 : 0; };
  s.open_viewer = [] { KsReplayViewer_Begin(); };
  // Back from the in-flight menus: cleared surfaces and the cockpit view
  // the player left.
  s.restore_scene = [](int) {
    KsRenderLinks_Flip();
    FlightDisplay_ClearBackAndAuxiliarySurfaces();
    FlightDisplay_ClearOffscreenSurface();
    KsRenderLinks_Flip();
    replay_setreturnview();
  };
  s.save_replay_buffer = KsReplayIo_SaveBuffer;
  s.restore_checkpoint = [] { return KsReplayIo_CopyFromSave(g_ReplaySaveGameFilename); };
  s.restore_replay_input = KsReplayIo_RestoreBuffer;
  s.flight_available = [] { return g_ReplayRecordedFlightAvailable ? 1 : 0; };
}

// The flight session, from its parts above, in their order.
KsFlightSimServices FlightSession(void) {
  KsFlightSimServices s = {};
  FlightSessionDisplay(s);
  FlightSessionWorld(s);
  FlightSessionSound(s);
  FlightSessionState(s);
  FlightSessionScreen(s);
  FlightSessionRecording(s);
  return s;
}

// The flight frame: the sound effects of the frame and the 1998 display.
KsFlightFrameServices FlightFrame(void) {
  KsFlightFrameServices s = {};
  s.play_speech_queue = Dos94_fsfx_checkblastqueue;
  s.check_flyby = fsfx_checkvorrflyby;
  s.update_engine_loop = KsPlayerEngine_Update;
  s.flip = KsRenderLinks_Flip;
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
  // The program's notice as a lasting message of the band's own: the
  // template that shows one string argument alone.
  s.show_notice = [](const char* text) {
    msg_addmessageptr(0, text);
    msg_messageprintf(MISSION_MESSAGE_TEXT_LINE);
  };
  s.mission_logic = Mission_UpdateLogic;
  // Playback reads its records through the recording files' checks.
  s.require_records = KsReplayFormat_RequireInputRecords;
  s.replay_error = KsReplayFormat_Error;
  s.update_time = Ks_updatetime;
  s.update_music_state = Ks_UpdateDynamicMusicState;
  // The cockpit panel under the display lock. Drawn without it, the panel
  // wrote through the pixel pointer of whichever surface was locked last,
  // while the cockpit capture took the draws for the surface a lock would
  // have chosen: after the replay view's return the target display went
  // into a surface the classic picture never showed, and only the modern
  // cockpit drew it.
  s.update_panel = [] {
    FlightDisplay_LockSurface();
    panel_updatepanel();
    FlightDisplay_UnlockSurface();
  };
  s.target_upkeep = panel_droplosttarget;
  s.draw_step_scale = panel_drawstepscale;
  s.course = gate_CourseActive;
  s.update_course_guns = gate_updategateguns;
  s.surface_active = Grimhold_SurfaceActive;
  s.update_surface_guns = Grimhold_UpdateSurfaceGuns;
  // The player's side of the frame: its input, and the debris switch of
  // the preferences.
  s.user_interface = user_userinterface;
  s.replay_event_consumed = &g_replayUiEventConsumed;
  // The replay screen's advance: one picture a second of the film.
  s.fast_forward = &g_ReplayFastForward;
  s.fast_forward_timer = &g_ReplayFastForwardTimer;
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
  s.render_transition = festring_hidescreen;
  // The cockpit command switch: the frame's command, then the player's
  // continuous controls.
  s.control_step = user_inputforplane;
  s.reset_view = user_resetview;
  s.camera_detached = [] { return g_flightCamera.manual ? 1 : 0; };
  s.camera_view = &g_flightCamera.viewBytes[USER_CAMERA_SAVED_VIEW];
  s.fire_weapon = laser_fireplayerweapon;
  s.pick_target = user_picktarget;
  s.set_target = [](int32_t target) { user_setnewtarget(static_cast<uint16_t>(target)); };
  s.player_out = [] { return g_playerFlightState.ejected ? 1 : 0; };
  s.display_active = [] { return g_flightDisplaySurfaceMode & 0xFF; };
  s.engine_sound = EngineSound;
  s.trigger_sound = TriggerSound;
  s.get_master_volume = KsSoundLinks_MasterVolume;
  s.set_master_volume = KsSoundLinks_SetMasterVolume;
  s.pause_music = KsSoundLinks_PauseMusic;
  s.resume_music = KsSoundLinks_ResumeMusic;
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
  s.recording = &g_ReplayRecording;
  s.recorded_frames = &g_ReplayFrameCount;
  s.buffer_index = &g_ReplayBufferIndex;
  s.replay_input_pointer = &g_ReplayInputPointer;
  s.replay_buffer_start = &g_ReplayBufferStart;
  s.replay_seed = &g_ReplayRandomSeed;
  s.game_seed = &g_gameRandomSeed;
  s.spooling = [] { return static_cast<int>(g_ReplaySpoolEnabled != 0); };
  // Starting a recording checkpoints the flight (refused while no edition
  // has a flight-state snapshot: the camera then fails to start) and clears
  // the spool; a full block and the stop go to the spool.
  s.save_start_checkpoint = KsReplayIo_SaveStartCheckpoint;
  s.open_spool_file = [] { KsReplayIo_OpenInputFile(); };
  s.spool_input = KsReplayIo_SpoolInput;
  s.save_replay_buffer = KsReplayIo_SaveBuffer;
  s.flight_available = &g_ReplayRecordedFlightAvailable;
  s.open_viewer = [] { KsReplayViewer_Begin(); };
  s.return_to_checkpoint = &g_ReplayReturnToExistingCheckpoint;
  return s;
}

// The course bonus: its sound, messages and the course's counters.
KsCourseBonusServices CourseBonus(void) {
  KsCourseBonusServices s = {};
  s.trigger_sound = TriggerSound;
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
  w.replay_view = replay_calcreplayview;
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
  w.calc_view = fview_worldcalcview;
  // A per-second amount for the frame.
  w.framerate_adjust = [](int16_t amount) { return math2_ABoverC32(amount, g_elapsedTicks, 236); };
  return w;
}

}  // namespace

// The flight: the session, frame, input and course bonus; the port's view
// of the 1998 code's object table and variables, the object-type tables,
// the making of the flight's world, the flight mode's engines and sound
// bank. (The replay's, the DOS engine's and the flight code's own tables
// follow it from the game's binder.)
void KsFlightLinks_Bind(bool bind) {
  static const KsFlightTypesSim kTypes = spec_typetables();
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
    // A view change draws the panel and its instruments under the display
    // lock, as the frame's panel update does (see there why).
    e.apply_panel_view = [](int view, int) {
      FlightDisplay_LockSurface();
      panel_dosetnewpilotview(view);
      FlightDisplay_UnlockSurface();
    };
    e.update_screen = Ks_updatescreen;
    e.training_course = gate_CourseActive;
    e.update_course_bonus = gate_updatebonuspoints;
    e.surface_active = Grimhold_SurfaceActive;
    return e;
  }();
  // The flight mode loads the effects from the 1998 flight's resource folder.
  BIND(KsFlightMode_SetSounds, bind, [] {
    KsFlightSoundServices s = *Dos94_fsfx_FlightModeSounds();
    s.resource_prefix = [] { return g_flightResourcePrefix; };
    return s;
  });
  INSTALL(KsFlightMode_Bind, bind ? &kSim : nullptr, bind ? KsDosFlightLinks_Engine() : nullptr);
  BIND(KsFlightSim_SetServices, bind, FlightSession);
  BIND(KsFlightFrame_SetServices, bind, FlightFrame);
  BIND(KsFlightInput_SetServices, bind, FlightInput);
  BIND(KsCourseBonus_SetServices, bind, CourseBonus);
  BIND(KsFlightWorld_Install, bind, World);
  INSTALL(KsFlightTypes_Bind, bind ? &kTypes : nullptr, bind ? KsDosFlightLinks_Types() : nullptr);
}
