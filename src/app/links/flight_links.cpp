#include "app/links/flight_links.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/links/link_install.h"
#include "app/links/render_links.h"
#include "app/links/sound_links.h"
#include "dos94/flight/dos93_math.h"
#include "dos94/flight/dos93_order.h"
#include "dos94/flight/dos94_anim.h"
#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_create.h"
#include "dos94/flight/dos94_depth.h"
#include "dos94/flight/dos94_draw.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_gate.h"
#include "dos94/flight/dos94_hyperspace.h"
#include "dos94/flight/dos94_models.h"
#include "dos94/flight/dos94_panel.h"
#include "dos94/flight/dos94_projection.h"
#include "dos94/flight/dos94_raster.h"
#include "dos94/flight/dos94_renderer.h"
#include "dos94/flight/dos94_starship.h"
#include "dos94/flight/dos94_trace.h"
#include "dos94/flight/dos94_transform.h"
#include "dos94/flight/dos94_vga.h"
#include "dos94/flight/dos94_world.h"
#include "dos94/sound/fsfx.h"
#include "dos94/sound/gamesnd.h"
#include "game98/flight/ai/pai.h"
#include "game98/flight/cockpit/dos94_replay.h"
#include "game98/flight/cockpit/flight_input.h"
#include "game98/flight/cockpit/flight_panel.h"
#include "game98/flight/cockpit/hudship.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/panel_instruments.h"
#include "game98/flight/cockpit/panel_radar.h"
#include "game98/flight/cockpit/panel_view.h"
#include "game98/flight/cockpit/replay.h"
#include "game98/frontend/shipext.h"
#include "game98/flight/cockpit/user_command.h"
#include "game98/flight/cockpit/user_target.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/combat/dos94_collide.h"
#include "game98/flight/combat/laser.h"
#include "game98/flight/combat/starship.h"
#include "game98/flight/combat/static.h"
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
#include "game98/flight/snapshot/flight_snapshot.h"
#include "game98/flight/station/grimhold.h"
#include "game98/frontend/inflight_map.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/maths/math2.h"
#include "game98/maths/transfm2.h"
#include "game98/maths/trig2.h"
#include "game98/opt/model_mesh.h"
#include "game98/opt/opt_model.h"
#include "game98/render/flight_starfield.h"
#include "game98/render/render_quad.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_model.h"
#include "game98/render/rotscale.h"
#include "game98/render/rtsvga2.h"
#include "game98/sound/cdaudio.h"
#include "game98/sound/hilevel.h"
#include "game98/sound/lolevel.h"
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
#include "port/flight/flight_preferences.h"
#include "port/flight/flight_sim.h"
#include "port/input/flight_controls.h"
#include "port/legacy/startup_settings.h"
#include "port/present/hud.h"
#include "port/present/render_capture.h"
#include "port/music/music_policy.h"
#include "port/world/flight_world.h"
#include "port/world/time.h"
#include "port/record/recording_file.h"
#include "port/record/replay_io.h"
#include "port/record/replay_save.h"
#include "port/record/replay_viewer.h"
#include "sonary/core/commands.h"
#include "sonary/sound/flight_music.h"
#include "sonary/sound/flight_music_chooser.h"
#include "sonary/sound/fscript.h"
#include "varnel/xtimer.h"

namespace {

// The target display draws its target afresh at its next update (an
// inspected or boarded target changed what it shows).
void ForceTargetDisplayRedraw(void) { g_hudCachedTargetObjectIdx = 0xFFFD; }

void RenderTransition(void) {
  if (g_flightRenderTransitionHook) g_flightRenderTransitionHook();
}

void PaletteReset(void) {
  if (g_flightResetPaletteFn) g_flightResetPaletteFn();
}

void TriggerSound(int effect, int object) { fsfx_triggersfx(effect, object); }

int16_t MasterVolume(void) { return (int16_t)hilevel_SnGetMasterVol(); }

void SetMasterVolume(int16_t volume) { hilevel_SnSetMasterVol(volume); }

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
  KsRenderLinks_Flip();
  feinput_setupgraphics(3);
  g_paletteBlankFlags = 0;
  FlightDisplay_ClearBackAndAuxiliarySurfaces();
  FlightDisplay_ClearOffscreenSurface();
  KsRenderLinks_Flip();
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
  s.flip = KsRenderLinks_Flip;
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
  s.engine_sound = EngineSound;
  s.stop_all_sounds = KsSoundLinks_StopAllSounds;
  s.get_master_volume = MasterVolume;
  s.set_master_volume = SetMasterVolume;
  s.pause_music = KsSoundLinks_PauseMusic;
  s.resume_music = KsSoundLinks_ResumeMusic;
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
  s.record_options = KsFlightPreferences_RecordOptions;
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
// The replay screen task's view of the replay code and the flight display.
// A status field is filled in the panel's field colour and the status
// written centred in colour 71; a DOS flight takes the field from the DOS
// replay panel.
void ReplayStatusField(int look, uint16_t status) {
  if (status >= REPLAY_STATUS_TEXTS) return;
  const int saved = KsHud_Push(REPLAY_HUD_PANE_MESSAGE);
  if (KsFlightTypes_Dos()) {
    Dos94Replay_StatusBounds(look);
  } else {
    const ReplayPanelFields& fields = g_replayPanelFields[replay_CameraPanel() ? 0 : 1];
    const ReplayField& f = look ? fields.look_status : fields.chase_status;
    festring_setbound(f.left, f.top, f.right, f.bottom);
    festring_setcursor(f.left, f.top);
  }
  festring_setbackcolor(64);
  if (g_flightFillClipRectFn) g_flightFillClipRectFn();
  festring_settextcolor(71);
  festring_outstringcenter(g_ReplayScreenStatusStrings[status]);
  KsHud_Pop(saved);
}

void ReplayProgress(int16_t percent) {
  const int saved = KsHud_Push(REPLAY_HUD_PANE_MESSAGE);
  if (KsFlightTypes_Dos()) {
    Dos94Replay_ProgressBounds();
  } else {
    const ReplayPanelFields& fields = g_replayPanelFields[replay_CameraPanel() ? 0 : 1];
    festring_setbound(fields.progress.left, fields.progress.top, fields.progress.right, fields.progress.bottom);
    festring_setcursor(fields.progress_cursor_x, fields.progress_cursor_y);
  }
  char digits[8];
  std::snprintf(digits, sizeof digits, "%02d", static_cast<int>(percent));
  festring_setbackcolor(64);
  festring_settextcolor(73);
  festring_outstring(digits);
  KsHud_Pop(saved);
}

KsReplayScreenServices ReplayScreen(void) {
  KsReplayScreenServices s = {};
  s.open_screen = [] {
    replay_ResetCamera();
    g_textureCacheFlushPending = 1;
    g_ReplayFastForward = 0;
    g_ReplayPlaybackActive = 0;
    g_ReplayFastForwardTimer = 0;
    g_ReplayExitRequested = 0;
  };
  s.draw_panel = [] {
    const int32_t buttons[] = {10, 17, 12, 14};
    for (int32_t button : buttons) replay_drawreplaybutton(button);
    replay_outputclipname();
  };
  s.replay_input = replay_replayinput;
  s.playing = [] { return static_cast<int>(g_ReplayPlaybackActive != 0); };
  s.fast_forward = [] { return static_cast<int>(g_ReplayFastForward != 0); };
  s.exit_requested = [] { return static_cast<int>(g_ReplayExitRequested != 0); };
  s.update_screen = [] { KsFlightMode_UpdateScreen(); };
  s.lock = FlightDisplay_LockSurface;
  s.unlock = FlightDisplay_UnlockSurface;
  s.flip = [] { FlightDisplay_Flip(); };
  s.show_frame = [] {
    if (g_useHardware3D && !KsFlightTypes_Dos())
      RenderScene_ClearFrameBuffers();
    else
      FlightDisplay_BlitRenderSurface();
  };
  s.flight_audio = [] { return static_cast<int>(g_flightAudioMode != 0); };
  s.music = [](int play) {
    if (!play) {
      replay_PauseMusic();
    } else if (g_ReplayMusicActive == 0) {
      SetMasterVolume(static_cast<int16_t>(g_ReplaySavedVolume));
      KsSoundLinks_ResumeMusic();
      g_ReplayMusicActive = 1;
    }
  };
  s.chase_status = [] {
    return g_ReplayChaseStatusVisible ? static_cast<uint16_t>(replay_getstatusnum(g_replayCamera.chase_object))
                                      : static_cast<uint16_t>(KS_REPLAY_STATUS_NONE);
  };
  s.look_status = [] {
    return g_trackobject != REPLAY_NO_OBJECT ? static_cast<uint16_t>(replay_getstatusnum(g_trackobject))
                                             : static_cast<uint16_t>(KS_REPLAY_STATUS_NONE);
  };
  s.draw_status = ReplayStatusField;
  s.small_font = [] { festring_setfontsize(2); };
  s.draw_progress = ReplayProgress;
  s.clear_message_band = [] {
    const int saved = KsHud_Push(REPLAY_HUD_PANE_MESSAGE);
    if (g_flightResolutionMode == KS_FLIGHT_MODE_320x200)
      festring_setbound(0, 190, 320, 200);
    else
      festring_setbound(0, 457, 640, 480);
    festring_setbackcolor(25);
    if (g_flightFillClipRectFn) g_flightFillClipRectFn();
    KsHud_Pop(saved);
  };
  s.cancel_capture_view = KsRenderCapture_CancelView;
  s.leave_damaged_film = replay_LeaveDamagedFilm;
  s.playback_index = [] { return g_ReplayPlaybackFrameIndex; };
  s.capacity_frames = [] { return g_ReplayCapacityFrames; };
  s.progress_percent = &g_ReplayProgressPercent;
  s.message_timer = &g_ReplayMessageTimer;
  return s;
}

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
  s.apply_gameplay = KsFlightPreferences_ApplyGameplay;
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
  s.save_start_checkpoint = [] { return KsReplayIo_CopyToSave(g_ReplayStartFilename); };
  s.open_spool_file = [] { KsReplayIo_OpenInputFile(); };
  s.spool_input = KsReplayIo_SpoolInput;
  s.save_replay_buffer = KsReplayIo_SaveBuffer;
  s.flight_available = &g_ReplayRecordedFlightAvailable;
  s.open_viewer = [] { KsReplayViewer_Begin(); };
  s.return_to_checkpoint = &g_ReplayReturnToExistingCheckpoint;
  return s;
}

// The film viewer: the replay panels and the flight's display, music and
// cockpit around the replay screen.
KsReplayViewerServices ReplayViewer(void) {
  KsReplayViewerServices s = {};
  s.flight_audio = [] { return static_cast<int>(g_flightAudioMode != 0); };
  s.get_master_volume = MasterVolume;
  s.set_master_volume = SetMasterVolume;
  s.pause_music = KsSoundLinks_PauseMusic;
  s.resume_music = KsSoundLinks_ResumeMusic;
  s.stop_all_sounds = KsSoundLinks_StopAllSounds;
  s.update_engine_loop = KsPlayerEngine_Update;
  s.music_active = &g_ReplayMusicActive;
  s.saved_volume = &g_ReplaySavedVolume;
  s.recording = &g_ReplayRecording;
  s.return_to_checkpoint = &g_ReplayReturnToExistingCheckpoint;
  s.reenter_simulation = &g_ReplayReenterSimulation;
  s.playback_active = &g_ReplayPlaybackActive;
  s.lock = FlightDisplay_LockSurface;
  s.unlock = FlightDisplay_UnlockSurface;
  s.clear_screen = festring_clearscreen;
  // A film's flight from its start: the DOS display, or the 1998 star field
  // drawn once, around the mission's resources and cockpit.
  s.load_film_flight = [] {
    const bool dos = KsFlightTypes_Dos() != 0;
    if (dos) Dos94Display_Restore();
    KsFlightMode_LoadResources();
    if (!dos) FlightStarfield_RenderOnce();
    KsFlightMode_LoadPanel();
    msg_messageinit();
  };
  s.build_panel = [](int film) {
    if (KsFlightTypes_Dos())
      Dos94Panel_Replay(film);
    else
      replay_openpanel(film);
  };
  s.rewind = replay_rewindreplay;
  s.show_picture = [] {
    festring_showscreen();
    FlightDisplay_BlitRenderSurface();
    KsRenderLinks_Flip();
  };
  s.resolution_mode = [] { return static_cast<int32_t>(g_flightResolutionMode); };
  s.restore_resolution = [](int32_t mode) {
    g_flightResolutionMode = static_cast<uint16_t>(mode);
    FlightDisplay_LockSurface();
    Ks_InitFlightResolution();
    FlightDisplay_UnlockSurface();
    rtsvga2_initgraphVGA();
    feinput_setupgraphics(3);
    festring_setfontsize(1);
  };
  s.restore_dos_display = Dos94Display_Restore;
  s.set_return_view = replay_setreturnview;
  s.render_transition = RenderTransition;
  s.aim_camera_at_player = [] {
    g_flightCamera.target = g_playerFlightState.slot;
    g_flightCamera.manual = 0;
    g_flightCamera.rollOffset = g_flightCamera.pitchOffset = g_flightCamera.headingOffset = 0;
  };
  s.clear_surfaces = [] {
    FlightDisplay_ClearBackAndAuxiliarySurfaces();
    FlightDisplay_ClearOffscreenSurface();
    KsRenderLinks_Flip();
  };
  s.clear_offscreen = FlightDisplay_ClearOffscreenSurface;
  s.message_init = msg_messageinit;
  s.set_brightness_scale = [](int32_t scale) { g_flightBrightnessScaleQ8 = scale; };
  return s;
}

// The recording files: the flight-state snapshot inside every recording,
// and the flight's counters and input buffer.
KsReplayFormatServices ReplayFormat(void) {
  KsReplayFormatServices s = {};
  s.state_size = KsReplaySnapshot_Size;
  s.capture_state = KsReplaySnapshot_Capture;
  s.check_state = KsReplaySnapshot_Check;
  s.apply_state = KsReplaySnapshot_Apply;
  s.flush_textures = [] { g_textureCacheFlushPending = 1; };
  s.clear_messages = msg_clearmessagequeue;
  s.frame_count = &g_ReplayFrameCount;
  s.playback_index = &g_ReplayPlaybackFrameIndex;
  s.buffer_start = &g_ReplayBufferStart;
  s.spool_enabled = &g_ReplaySpoolEnabled;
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
// The DOS engine's 19 craft definitions: the craft of slots 1 to 17, then
// the expansion craft of slots 118 and 119 (the definition of slot s is row
// s - 1). The DOS editions' own values are not in our data, so each row is
// the 1998 definition of the paired craft (row = 1998 type - 1), its
// projectile and warhead types turned into their DOS slots, with the
// craft's short name as its cockpit name (the DOS cockpit files are named
// after their craft). Built from the 1998 rows as they stand before any DOS
// flight replaces them. The DOS flights keep the speeds the 1998 rows had
// before those were brought down to the 1998 edition's own measures (40/9
// of them, rounded): the DOS battles, their reference work every 4 ticks
// and their read-backs were tuned at those speeds, and no DOS value tells
// otherwise yet.
const uint8_t* DosCraftDefinitions(void) {
  static KsCraftTypeDef rows[KS_FLIGHT_TYPES_DOS_CRAFT_DEFS];
  static const bool built = [] {
    auto dos_type = [](uint8_t type) { return type ? (uint8_t)KsFlightTypes_PairedSlot(type) : (uint8_t)0; };
    for (int row = 0; row < (int)KS_FLIGHT_TYPES_DOS_CRAFT_DEFS; ++row) {
      const uint16_t slot = (uint16_t)(row < 17 ? row + 1 : 118 + (row - 17));
      const uint16_t type = KsFlightTypes_PairedType(slot);
      const KsCraftTypeDef* source = type != KS_FLIGHT_TYPE_NONE ? spec_definition((int32_t)type - 1) : nullptr;
      if (!source) continue;
      KsCraftTypeDef& r = rows[row];
      r = *source;
      r.maxSpeed = (int16_t)((r.maxSpeed * 40 + 4) / 9);
      for (uint8_t& t : r.weaponType) t = dos_type(t);
      for (uint8_t& t : r.launcherType) t = dos_type(t);
      std::memset(r.spare68, 0, sizeof r.spare68);
      std::memcpy(r.spare68, r.name, strnlen(r.name, 8));
    }
    return true;
  }();
  (void)built;
  return reinterpret_cast<const uint8_t*>(rows);
}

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

}  // namespace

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
void KsFlightLinks_Bind(bool bind) {
  static const KsFlightTypesSim kTypes = [] {
    KsFlightTypesSim t = spec_typetables();
    t.clear_model_caches = ModelMesh_ClearCaches;
    t.mesh_count = [](uint16_t type) { return (int)ModelMesh_GetCachedObjectTypeMeshCount(type); };
    return t;
  }();
  // The DOS types come with the engine's battle-station tables.
  static const KsFlightTypesDos kDosTypes = [] {
    KsFlightTypesDos t = Dos94Assets_FlightTypes();
    t.craft_definitions = DosCraftDefinitions();
    t.select_world = [](int dos) { Dos94World_Select(dos); };
    t.reset_ion_exhaustion = Dos94Panel_ResetIonExhaustion;
    return t;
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
  // The instruments' sounds, radar and target displays.
  BIND(panel_SetInstrumentLinks, bind, [] {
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
    l.recording_state = [] { return g_ReplayRecording; };
    l.recorded_frames = [] { return g_ReplayFrameCount; };
    l.recording_capacity = [] { return g_ReplayCapacityFrames; };
    return l;
  });
  // The target box draws under the display's lock.
  BIND(panel_SetRadarLinks, bind, [] {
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
  });
  // The text colours follow the flight display switch: the replay table
  // while the replay screen rather than the cockpit is shown.
  BIND(festring_SetHooks, bind, [] {
    FestringHooks h = {};
    h.display_surface_mode = [] { return static_cast<int>(g_flightDisplaySurfaceMode); };
    h.dos_display_up = [] { return Dos94_display ? 1 : 0; };
    h.dos_set_font_size = [](int size) { Dos94_festring_setfontsize(static_cast<uint8_t>(size)); };
    return h;
  });
  // The cockpit: its view switch and the replay screens' sprites.
  BIND(panel_SetViewLinks, bind, [] { return PanelViewLinks{panel_initpanel}; });
  BIND(Dos94Replay_Bind, bind, [] {
    Dos94ReplayLinks l = {};
    l.sprite = [](int record) -> const void* {
      return record >= 0 && record < (int)FEDISKIO_PANEL_SPRITE_COUNT ? g_hudPanelSpriteDataByIndex[record] : nullptr;
    };
    l.cockpit_shown = [] { return (g_flightDisplaySurfaceMode & 0xFF) != 0 ? 1 : 0; };
    // The replay screen's objects, names, statuses and clip name.
    l.tracked_object = [] { return g_trackobject; };
    l.chase_object = [] { return g_replayCamera.chase_object; };
    l.output_object_name = replay_outputobjectname;
    l.status_number = replay_getstatusnum;
    l.remember_type = replay_RememberType;
    l.clip_name = [] { return static_cast<const char*>(g_ReplayClipName); };
    l.set_chase_status_visible = [](int visible) { g_ReplayChaseStatusVisible = static_cast<uint8_t>(visible != 0); };
    return l;
  });
  // The replay screen: the music it pauses, the picture it keeps while a
  // film's name is typed, a course's level path for the rewind, and the
  // camera clock its task keeps.
  BIND(replay_SetHooks, bind, [] {
    ReplayHooks h = {};
    h.get_master_volume = [] { return static_cast<int32_t>(MasterVolume()); };
    h.set_master_volume = [](int32_t volume) { SetMasterVolume(static_cast<int16_t>(volume)); };
    h.pause_music = KsSoundLinks_PauseMusic;
    h.begin_camera_controls = KsReplayScreen_BeginCameraControls;
    h.reset_camera_clock = KsReplayScreen_ResetCameraClock;
    h.present_picture = [] {
      KsRenderCapture_BeginReplayOverlay();
      FlightDisplay_UnlockSurface();
      FlightDisplay_Flip();
      KsRenderCapture_BeginReplayOverlay();
      FlightDisplay_PresentBackBuffer();
    };
    h.lock_display = FlightDisplay_LockSurface;
    h.unlock_display = FlightDisplay_UnlockSurface;
    h.restore_dos_sprites = Dos94Panel_RestoreCraftSprites;
    h.rebuild_level_path = [] {
      if (!g_missionRuntimeState.courseActive) return;
      char base[16];
      std::snprintf(base, sizeof base, "level%d", static_cast<int>(g_missionRuntimeState.courseLevel));
      shipext_Get_Mission_Path(g_currentMissionFile, sizeof g_currentMissionFile, base, 1);
    };
    return h;
  });
  BIND(KsReplayScreen_SetServices, bind, ReplayScreen);
  BIND(KsReplayViewer_SetServices, bind, ReplayViewer);
  // The film save and its name entry, in the message band.
  BIND(KsReplaySave_SetServices, bind, [] {
    KsReplaySaveServices s = {};
    s.replay_message = replay_replaymessage;
    s.show_clip_name = replay_outputclipname;
    s.set_font = festring_setfontsize;
    s.set_autofill = [](int on) { festring_setautofill(static_cast<uint16_t>(on != 0)); };
    s.draw_entry = [](int16_t x, int16_t y, const char* text, int cursor, uint8_t background) {
      const int saved = KsHud_Push(REPLAY_HUD_PANE_MESSAGE);
      festring_setcursor(x, y);
      festring_setbackcolor(background);
      festring_settextcolor(73);
      festring_outstring(text);
      if (cursor && g_flightDrawCharFn) {
        festring_setbackcolor(67);
        g_flightDrawCharFn(' ');
        festring_setbackcolor(background);
      }
      if (g_flightDrawCharFn) g_flightDrawCharFn('\n');
      KsHud_Pop(saved);
    };
    s.present = [] {
      FlightDisplay_UnlockSurface();
      FlightDisplay_PresentBackBuffer();
      FlightDisplay_Flip();
      FlightDisplay_LockSurface();
    };
    s.lock = FlightDisplay_LockSurface;
    s.unlock = FlightDisplay_UnlockSurface;
    s.read_key = [] {
      feinput_getinput();
      return g_currentActionKey;
    };
    s.next_key = [] { return FlightInput_HasKeyReady() ? static_cast<uint16_t>(FlightInput_GetNextKey()) : uint16_t(0); };
    s.small_screen = [] { return g_flightResolutionMode == KS_FLIGHT_MODE_320x200 ? 1 : 0; };
    s.lock_offscreen = &g_flightLockOffscreenSurface;
    return s;
  });
  BIND(Dos94_fsfx_BindSimulation, bind, FsfxSimulation);
  BIND(Dos94_gamesnd_Bind, bind, [] { return Dos94GameSoundLinks{Dos94_fsfx_SoundData, Dos94_fsfx_SoundSize}; });
  // The flight mode loads the effects from the 1998 flight's resource folder.
  BIND(KsFlightMode_SetSounds, bind, [] {
    KsFlightSoundServices s = *Dos94_fsfx_FlightModeSounds();
    s.resource_prefix = [] { return g_flightResourcePrefix; };
    return s;
  });
  // The DOS engine's buffers, models, display, picture, cockpit, animations
  // and hyperspace streak on the simulation's countdowns, and the course's
  // bonus line.
  static const KsFlightModeEngine kDos = [] {
    KsFlightModeEngine e = {};
    e.update_course_bonus = Dos94_gate_updatebonuspoints;
    e.update_screen = Dos94_Ks_updatescreen;
    e.countdown_timer = [](int i) { return Ks_CountdownTimer(i); };
    e.update_animation = Dos94_anim_updateanimation;
    e.restore_hyperspace = Dos94Hyperspace_Restore;
    e.display_init = Dos94Display_Init;
    e.load_species = Dos94_fediskio_loadspecies;
    e.reset_assets = Dos94Assets_Reset;
    e.invalidate_assets = Dos94Renderer_InvalidateAssets;
    // A DOS flight records its input into the flight mode's own buffer: the
    // simulation's input cursor and buffer start follow it (null once it is
    // freed). Without them the flight recorded nothing, and the in-flight
    // menus never opened from a DOS flight: their checkpoint's input image
    // had no buffer to save, so the flight answered "File Error!" instead.
    e.set_replay_buffer = [](uint8_t* buffer) { g_ReplayInputPointer = g_ReplayBufferStart = buffer; };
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
  // slope for the projection's 1993 face test, and the object drawing the
  // 1993 component order goes through.
  static const Dos94DisplayHooks kDosDisplay = {Dos94Raster_Init};
  static const Dos94ProjectionHooks kDosProjection = {Dos94Trace_ProjectionSlope};
  static const Dos93DrawLinks kDos93Draw = [] {
    Dos93DrawLinks l = {};
    l.object = Dos94Draw_OrderObject;
    l.draw_craft = Dos94_DRAW_drawcraft;
    l.draw_component = Dos94Draw_ComponentAtEye;
    l.set_marking_colours = [](uint8_t colour) { Dos94_DRAWPOL_setmarkingcolors(colour); };
    l.detail_count = &g_shipDetailPolyCount;
    return l;
  }();
  INSTALL(Dos94Display_SetHooks, bind ? &kDosDisplay : nullptr);
  INSTALL(Dos94Projection_SetHooks, bind ? &kDosProjection : nullptr);
  // The flight graphics set-up binds the DOS engine's own drawing routines
  // while its display shows the flight; without this a DOS flight's set-up
  // bound the 1998 routines over the ones the DOS display had just bound.
  static const FlightGraphicsDosDisplay kDosGraphics = {
      [] { return Dos94_display && g_frontendDisplayWndProcMode == 0 ? 1 : 0; }, Dos94Display_BindCallbacks};
  INSTALL(feinput_SetDosDisplay, bind ? &kDosGraphics : nullptr);
  // The depth ordering's plane tests see the flight camera, the objects as
  // drawn and the training gates.
  static const Dos94DepthLinks kDosDepth = [] {
    Dos94DepthLinks l = {};
    l.gate_same_side = Dos94_gate_PointsOnSameSide;
    l.object = Dos94Draw_DepthObject;
    l.eye = [](int32_t out[3]) { std::memcpy(out, g_flightCamera.eye, sizeof g_flightCamera.eye); };
    return l;
  }();
  INSTALL(Dos94Depth_SetLinks, bind ? &kDosDepth : nullptr);
  // A release of the DOS models throws away the picture's cached state.
  static const Dos94AssetHooks kDosAssets = {Dos94Renderer_InvalidateAssets};
  INSTALL(Dos94Assets_SetHooks, bind ? &kDosAssets : nullptr);
  // The object drawing's marking switch is the object's side: the byte
  // beneath the flight-group marking set in the object's flag word, which
  // the modern renderer reads the same way.
  static const Dos94DrawHooks kDosDraw = {
      [](uint16_t index) -> uint8_t { return index < FLIGHTOBJ_SLOTS ? g_objectTable[index].iff : 0; }};
  INSTALL(Dos94Draw_SetHooks, bind ? &kDosDraw : nullptr);
  INSTALL(Dos93Order_SetLinks, bind ? &kDos93Draw : nullptr);
  INSTALL(KsFlightMode_Bind, bind ? &kSim : nullptr, bind ? &kDos : nullptr);
  // The flight loaders' software frame and palette, and their sound effects.
  BIND(fediskio_Bind, bind, [] {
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
  });
  BIND(KsFlightSim_SetServices, bind, FlightSession);
  BIND(KsFlightFrame_SetServices, bind, FlightFrame);
  BIND(KsFlightInput_SetServices, bind, FlightInput);
  BIND(KsReplayFormat_SetServices, bind, ReplayFormat);
  BIND(KsReplayIo_SetServices, bind, [] {
    KsReplayIoServices s = {};
    s.message = [](int32_t number) { msg_messageprintf(static_cast<uint16_t>(number)); };
    s.buffer_index = &g_ReplayBufferIndex;
    s.messages_suppressed = &g_replaySpoolMessagesSuppressed;
    return s;
  });
  BIND(KsCourseBonus_SetServices, bind, CourseBonus);
  // The weapons' sounds, messages, turret gunners and mine guns; the sights
  // wait for their part.
  BIND(laser_SetHooks, bind, [] {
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
  });
  // Movement turns expired objects into explosions and large ships into
  // their last explosion, and keeps the course's recovery positions.
  BIND(move_SetHooks, bind, [] {
    MoveHooks h = {};
    h.make_object_explosion = collide_makeobjectexplosion;
    h.create_starship_explosion = starship_createstarshipexplo;
    h.save_gate_last_pos = gate_savegatelastpos;
    return h;
  });
  // Collisions and damage: their sounds, voices, messages, music events and
  // the pilot record; the course and its recovery positions, the
  // battle-station surface, the cockpit's displays, the recording's stop and
  // the ejection's rescue and camera.
  BIND(collide_SetLinks, bind, [] {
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
    l.ion_exhausted = Dos94Panel_IonExhausted;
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
  });
  // Large ships: their sounds, the DOS hit test, damage and explosions and
  // the DOS corvette's turret component, the detail setting that spaces the
  // partial explosions and the battle station's special-target mode.
  BIND(starship_SetLinks, bind, [] {
    StarshipLinks l = {};
    l.trigger_sound = [](int32_t effect, int32_t object) { fsfx_triggersfx(effect, object); };
    l.trigger_laser_sound = [](int32_t object) { fsfx_triggerlasersfx(object); };
    l.dos_gun_component = Dos94_corvetteguncomponent;
    l.dos_check_hit = Dos94_starship_checkstarshiphit;
    l.dos_damage_component = Dos94_starship_damagecomponent;
    l.dos_partial_explosion = Dos94_starship_createstarshipexplo__partial;
    l.dos_final_explosion = Dos94_starship_createstarshipexplo;
    l.spawn_threshold = [] { return g_craftExplosionSpawnThreshold; };
    l.special_target_mode = [] { return g_surfaceSpecialTargetCollisionMode ? 1 : 0; };
    return l;
  });
  // Mission objects: their sounds, the DOS path test, the bitmap queue and
  // the billboard tables, which are the types' animation scripts.
  BIND(static_SetLinks, bind, [] {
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
  });
  // The DOS shapes' hit tests read the DOS model slots, their components'
  // LOD records (whose shape views are the catalogue's decoded shapes), faces
  // and vertices, and the battle station's special-target mode.
  BIND(Dos94Collide_SetLinks, bind, [] {
    Dos94CollideLinks l = {};
    static_assert(sizeof(Dos94LodRecord) == DOS94_COLLIDE_RECORD_BYTES && offsetof(Dos94LodRecord, shape) == DOS94_COLLIDE_VIEW_OFFSET &&
                      offsetof(Dos94Shape, faceCount) == DOS94_COLLIDE_VIEW_FACES &&
                      offsetof(Dos94Shape, bounds) == DOS94_COLLIDE_VIEW_BOX,
                  "the hit tests read the catalogue's records as they are");
    l.component = [](uint16_t type, int32_t component, uint32_t* count) -> const uint8_t* {
      uint16_t n = 0;
      const Dos94LodRecord* lods = component < 0 ? nullptr : Dos94Models_ComponentLods(type, static_cast<uint32_t>(component), &n);
      if (count) *count = lods ? n : 0;
      return reinterpret_cast<const uint8_t*>(lods);
    };
    l.face = [](const uint8_t* view, uint32_t n, Dos94CollideFace* out) {
      Dos94ShapeFace face = {};
      if (!view || !out || !Dos94Models_Face(reinterpret_cast<const Dos94Shape*>(view), n, &face)) return 0;
      const uint8_t* list = Dos94Assets_Data(face.list);
      *out = {{face.normal[0], face.normal[1], face.normal[2]}, face.vertexCount, list, list ? face.list.size : 0};
      return 1;
    };
    l.vertex = [](const uint8_t* view, uint32_t n, int16_t out[3]) {
      return view ? Dos94Models_Vertex(reinterpret_cast<const Dos94Shape*>(view), n, out) : 0;
    };
    l.component_count = [](uint16_t type) -> int32_t {
      const Dos94ModelSlot* model = Dos94Assets_Model(type);
      return model ? model->damageableComponents : -1;
    };
    l.special_target_mode = [] { return g_surfaceSpecialTargetCollisionMode ? 1 : 0; };
    return l;
  });
  BIND(KsFlightWorld_Install, bind, World);
  INSTALL(KsFlightTypes_Bind, bind ? &kTypes : nullptr, bind ? &kDosTypes : nullptr);
  // A DOS flight's snapshot carries the DOS cockpit's ion-exhaustion values.
  BIND(KsReplaySnapshot_BindDosState, bind,
       [] { return KsSnapshotDosState{&Dos94_ionExhaustedHealth, &Dos94_ionExhaustedRepairTimer}; });
  BIND(create_SetHooks, bind, CreateHooks);
  // The message band draws under the display's lock and speaks through the
  // flight's voices.
  BIND(msg_SetHooks, bind, [] {
    MsgHooks h = {};
    h.trigger_voice = [](int32_t cue) { fsfx_triggervoicesfx(cue); };
    h.can_reveal_identity = user_CanRevealCraftIdentity;
    h.lock_display = FlightDisplay_LockSurface;
    h.unlock_display = FlightDisplay_UnlockSurface;
    return h;
  });
  // The goals announce through the message band and the flight's sounds.
  BIND(Mission_SetHooks, bind, [] {
    return MissionHooks{
        [](int32_t number) { msg_messageprintf(static_cast<uint16_t>(number)); },
        [](uint16_t argument, const char* text) { msg_addmessageptr(argument, text); },
        [](int32_t effect, int32_t object) { fsfx_triggersfx(effect, object); },
    };
  });
  // The clock work's messages name up to two text templates as the
  // message's first arguments; its CD music plays through the CD device
  // unless the music script runs.
  BIND(Ks_SetHooks, bind, [] {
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
  });
  // The animations: the models' meshes, the making of debris, the picture's
  // drawing, the message band, the flight's sounds in the game's music
  // system and the pilots' records.
  BIND(anim_SetHooks, bind, [] {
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
    // A DOS flight's jump: the wing sound and the streak on the DOS mesh,
    // which grows in the jump's third phase (0) and shrinks in its fifth.
    h.dos_tessfold_sound = Dos94Hyperspace_TessfoldSound;
    h.dos_hyperspace_init = Dos94Hyperspace_Init;
    h.dos_hyperspace_streak = [](int32_t phase) { Dos94Hyperspace_Streak(phase == 0 ? 1 : 0); };
    return h;
  });
  // The craft AI's sounds, its look-ahead for starships and the target
  // display's redraw after a boarding.
  BIND(pai_SetHooks, bind, [] {
    PaiHooks h = {};
    h.trigger_sound = [](int32_t effect, int32_t object) { fsfx_triggersfx(effect, object); };
    h.trigger_voice = [](int32_t voice) { fsfx_triggervoicesfx(voice); };
    h.voice_loaded = [] { return static_cast<int>(fsfx_speakeravailable()); };
    h.starship_collision = [](uint16_t slot, int32_t seconds) {
      return collide_craftstarshipcollision(slot, static_cast<int16_t>(seconds));
    };
    h.refresh_target_display = ForceTargetDisplayRedraw;
    return h;
  });
  // The player's views, preferences and recording counters: the messages,
  // the flight's sound groups and the music, the cockpit's pilot views and
  // the collision pass's gameplay switches; the recording's blocks and replay
  // screen; a DOS flight's detail presets go to the DOS engine's own table.
  BIND(user_SetViewHooks, bind, [] {
    UserViewHooks h = {};
    h.message = [](int32_t number) { msg_messageprintf(static_cast<uint16_t>(number)); };
    h.clear_messages = msg_clearmessagequeue;
    h.set_group_volume = [](int32_t group, int32_t volume) { lolevel_SnSetGroupVol(group, volume); };
    h.get_master_volume = [] { return static_cast<int32_t>(MasterVolume()); };
    h.set_master_volume = [](int32_t volume) { SetMasterVolume(static_cast<int16_t>(volume)); };
    h.pause_music = KsSoundLinks_PauseMusic;
    h.set_pilot_view = [](int32_t view) { panelrts_setnewpilotview(view); };
    h.craft_collisions = &g_flightCraftCollisionsEnabled;
    h.invulnerable = &g_flightInvulnerabilityEnabled;
    h.spool_input = KsReplayIo_SpoolInput;
    h.load_replay_input = replay_loadreplayinput;
    h.replay_message = replay_replaymessage;
    h.draw_replay_button = replay_drawreplaybutton;
    h.dos_set_detail_level = Dos94_user_setdetaillevel;
    return h;
  });
  // Targeting: its messages, radio replies and sound, the AI's rough
  // distances and plans, and the DOS engine's sights: how far the offset's
  // projection lies from the sight centre, across plus down.
  BIND(user_SetTargetHooks, bind, [] {
    UserTargetHooks h = {};
    h.message = [](int32_t number) { msg_messageprintf(static_cast<uint16_t>(number)); };
    h.radio = [](const KsCraftState* craft, int32_t reply) { msg_radiomessage(craft, static_cast<uint16_t>(reply)); };
    h.trigger_sound = [](int32_t effect, int32_t object) { fsfx_triggersfx(effect, object); };
    h.rough_distance = [](uint16_t from, uint16_t to) {
      pai_roughdistancebetween(from, to);
      return g_targetRangeScore;
    };
    h.init_plan = [](uint16_t slot) { pai_initplan(slot); };
    // Saturated projections wrap as the engine's 32-bit sums do.
    h.dos_sight_score = [](int32_t lateral, int32_t vertical, int32_t depth) {
      const int64_t score = int64_t{Dos94_TRANSFM2_getscreenx(lateral, depth)} +
                            Dos94_TRANSFM2_getscreeny(vertical, depth) - g_flightVpHeight / 2 - g_projOffsetY -
                            g_flightVpWidth / 2;
      return static_cast<int32_t>(static_cast<uint32_t>(score));
    };
    return h;
  });
  // The command switch: the weapons, the status reports with the AI's status
  // texts, the pilot files, the preferences, the hyperspace sequence and the
  // target display, and the recording's quick save before the in-flight
  // menus.
  BIND(user_SetCommandHooks, bind, [] {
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
    h.copy_to_save = KsReplayIo_CopyToSave;
    h.save_replay_buffer = KsReplayIo_SaveBuffer;
    return h;
  });
  if (bind) {
    flightobj_bindcapture();
    panel_bindcapture();
    festring_bindfontsource();
  } else {
    panel_unbindcapture();
    flightobj_unbindcapture();
    festring_unbindfontsource();
  }
  KsRenderLinks_BindSoftwareFrame(bind);
}
