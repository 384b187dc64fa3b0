/*
 * Builds the record of calls and shared variables through which the film viewer reaches the
 * flight, its display and its sound, and installs it with the recording format's and the DOS
 * snapshot's tables. Many entries are small lambdas that read or set global flight state when
 * called; others hand out the address of such a global, so the viewer and the flight code work on
 * the same variable. The text drawing here pushes the message pane first, sets bound, cursor and
 * colours, draws, and pops with the value the push returned. Entries that differ for a DOS film
 * test for it at each call.
 */
#include "app/links/replay_links.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/links/link_install.h"
#include "app/links/render_links.h"
#include "app/links/sound_links.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_panel.h"
#include "dos94/sound/fsfx.h"
#include "game98/flight/cockpit/dos94_replay.h"
#include "game98/flight/cockpit/flight_input.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/replay.h"
#include "game98/frontend/shipext.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/picture/ks.h"
#include "game98/flight/snapshot/flight_snapshot.h"
#include "game98/render/flight_starfield.h"
#include "game98/render/render_scene.h"
#include "game98/render/rtsvga2.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_mode.h"
#include "port/flight/flight_sim.h"
#include "port/legacy/startup_settings.h"
#include "port/present/hud.h"
#include "port/present/render_capture.h"
#include "port/world/flight_world.h"
#include "port/record/recording_file.h"
#include "port/record/replay_io.h"
#include "port/record/replay_save.h"
#include "port/record/replay_viewer.h"

namespace {

// The replay screen task's view of the replay code and the flight display.
// A status field is filled in the panel's field colour and the status
// written centred in colour 71; a DOS flight takes the field from the DOS
// replay panel.
void ReplayStatusField(int look, uint16_t status) {
  // A status beyond the text table draws nothing; leaving before the push means there is no pane
  // to pop.
  if (status >= REPLAY_STATUS_TEXTS) return;
  const int saved = KsHud_Push(REPLAY_HUD_PANE_MESSAGE);
  if (KsFlightTypes_Dos()) {
    Dos94Replay_StatusBounds(look);
  } else {
    // The first row of fields is for the camera panel and the second for the other one. Within the
    // row, a nonzero look picks the tracked object's field, zero the chased object's.
    const ReplayPanelFields& fields = g_replayPanelFields[replay_CameraPanel() ? 0 : 1];
    const ReplayField& f = look ? fields.look_status : fields.chase_status;
    festring_setbound(f.left, f.top, f.right, f.bottom);
    festring_setcursor(f.left, f.top);
  }
  // The fill takes no arguments, so bound and back colour must be set before it. The text comes
  // after it, or the fill would cover the words.
  festring_setbackcolor(64);
  g_flightFillClipRectFn();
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
  // Two digits at least, so 7 is written as 07 and 100 as 100. The longest 16-bit value, -32768,
  // needs seven bytes with its terminator and fits the buffer.
  std::snprintf(digits, sizeof digits, "%02d", static_cast<int>(percent));
  festring_setbackcolor(64);
  festring_settextcolor(73);
  festring_outstring(digits);
  KsHud_Pop(saved);
}

// The film save from the replay screen and its name entry, in the message
// band.
void FilmSave(KsReplayViewerServices* s) {
  // Adds the save's entries to the record that ReplayViewer has begun; the pointer is used only
  // during this call.
  s->replay_message = replay_replaymessage;
  s->show_clip_name = replay_outputclipname;
  s->set_font = festring_setfontsize;
  // The test comes before the narrowing: a value such as 65536 would be cut to 0 by the cast
  // alone, but here turns autofill on.
  s->set_autofill = [](int on) { festring_setautofill(static_cast<uint16_t>(on != 0)); };
  s->draw_entry = [](int16_t x, int16_t y, const char* text, int cursor, uint8_t background) {
    const int saved = KsHud_Push(REPLAY_HUD_PANE_MESSAGE);
    festring_setcursor(x, y);
    festring_setbackcolor(background);
    festring_settextcolor(73);
    festring_outstring(text);
    // The cursor is a space in back colour 67, drawn where the text ended. The entry's own
    // background is put back before the newline character, so that is not drawn in the cursor's
    // colour.
    if (cursor) {
      festring_setbackcolor(67);
      g_flightDrawCharFn(' ');
      festring_setbackcolor(background);
    }
    g_flightDrawCharFn('\n');
    KsHud_Pop(saved);
  };
  // Expects the surface to be locked on entry and leaves it locked again. The lock is given up
  // only for the present and the flip.
  s->present = [] {
    FlightDisplay_UnlockSurface();
    FlightDisplay_PresentBackBuffer();
    FlightDisplay_Flip();
    FlightDisplay_LockSurface();
  };
  // The key comes from a shared global, so the input is polled first; without the poll the caller
  // would get the key of an earlier one.
  s->read_key = [] {
    feinput_getinput();
    return g_currentActionKey;
  };
  // Zero stands for no key waiting, and the queue is asked before a key is taken from it.
  s->next_key = [] { return FlightInput_HasKeyReady() ? static_cast<uint16_t>(FlightInput_GetNextKey()) : uint16_t(0); };
  s->small_screen = [] { return g_flightResolutionMode == KS_FLIGHT_MODE_320x200 ? 1 : 0; };
  s->lock_offscreen = &g_flightLockOffscreenSurface;
}

// The film viewer and its replay screen: the replay code, the replay panels
// and the flight's display, music and cockpit around them.
KsReplayViewerServices ReplayViewer(void) {
  // The record starts zeroed, so an entry that neither this function nor FilmSave sets is null.
  KsReplayViewerServices s = {};
  // Clears the fast-forward, playback and exit flags, so that a request left from an earlier
  // replay screen cannot act on this one.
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
  s.fast_forward = [] { return static_cast<int>(g_ReplayFastForward != 0); };
  s.exit_requested = [] { return static_cast<int>(g_ReplayExitRequested != 0); };
  s.flip = [] { FlightDisplay_Flip(); };
  // A DOS film takes the blit even when hardware 3D is on; only a 1998 film on hardware clears the
  // frame buffers instead.
  s.show_frame = [] {
    if (g_useHardware3D && !KsFlightTypes_Dos())
      RenderScene_ClearFrameBuffers();
    else
      FlightDisplay_BlitRenderSurface();
  };
  // Playing does nothing if the music is already active, so repeated calls do not set the volume
  // again. When it does resume, the saved volume is restored first, so the music does not start at
  // another level.
  s.music = [](int play) {
    if (!play) {
      replay_PauseMusic();
    } else if (g_ReplayMusicActive == 0) {
      KsSoundLinks_SetMasterVolume(static_cast<int16_t>(g_ReplaySavedVolume));
      KsSoundLinks_ResumeMusic();
      g_ReplayMusicActive = 1;
    }
  };
  // The chased object's status is looked up only while its field is shown; otherwise the none
  // status is returned.
  s.chase_status = [] {
    return g_ReplayChaseStatusVisible ? static_cast<uint16_t>(replay_getstatusnum(g_replayCamera.chase_object))
                                      : static_cast<uint16_t>(KS_REPLAY_STATUS_NONE);
  };
  // The tracked object can be absent, so its marker is tested before the lookup.
  s.look_status = [] {
    return g_trackobject != REPLAY_NO_OBJECT ? static_cast<uint16_t>(replay_getstatusnum(g_trackobject))
                                             : static_cast<uint16_t>(KS_REPLAY_STATUS_NONE);
  };
  s.draw_status = ReplayStatusField;
  s.draw_progress = ReplayProgress;
  // The band spans the full width at the foot of the screen: 190 to 200 in the 320x200 mode, 457
  // to 480 in the others. As with the status field, bound and colour are set before the fill.
  s.clear_message_band = [] {
    const int saved = KsHud_Push(REPLAY_HUD_PANE_MESSAGE);
    if (g_flightResolutionMode == KS_FLIGHT_MODE_320x200)
      festring_setbound(0, 190, 320, 200);
    else
      festring_setbound(0, 457, 640, 480);
    festring_setbackcolor(25);
    g_flightFillClipRectFn();
    KsHud_Pop(saved);
  };
  s.leave_damaged_film = replay_LeaveDamagedFilm;
  s.playback_index = [] { return g_ReplayPlaybackFrameIndex; };
  s.capacity_frames = [] { return g_ReplayCapacityFrames; };
  s.progress_percent = &g_ReplayProgressPercent;
  s.message_timer = &g_ReplayMessageTimer;
  FilmSave(&s);
  s.flight_audio = [] { return static_cast<int>(g_flightAudioMode != 0); };
  s.get_master_volume = KsSoundLinks_MasterVolume;
  s.set_master_volume = KsSoundLinks_SetMasterVolume;
  s.pause_music = KsSoundLinks_PauseMusic;
  s.resume_music = KsSoundLinks_ResumeMusic;
  s.stop_all_sounds = KsSoundLinks_StopAllSounds;
  s.update_engine_loop = KsPlayerEngine_Update;
  // These two are the variables the music entry above tests and reads, so what the viewer writes
  // here decides whether the next play call resumes and at what volume.
  s.music_active = &g_ReplayMusicActive;
  s.saved_volume = &g_ReplaySavedVolume;
  s.recording = &g_ReplayRecording;
  s.return_to_checkpoint = &g_ReplayReturnToExistingCheckpoint;
  s.reenter_simulation = &g_ReplayReenterSimulation;
  s.playback_active = &g_ReplayPlaybackActive;
  s.clear_screen = festring_clearscreen;
  // A film's flight from its start: the DOS display, or the 1998 star field
  // drawn once, around the mission's resources and cockpit.
  s.load_film_flight = [] {
    // The order matters to both kinds of film: the DOS display is restored before the resources
    // load, the star field is drawn after them, and the messages are reset last, once the panel is
    // loaded.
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
  // Takes back the value that resolution_mode gave out. The mode is stored first because the
  // set-up calls after it are not passed it. The flight resolution is set up under the surface
  // lock, which is released before the palette and graphics calls.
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
  s.render_transition = festring_hidescreen;
  // Points the camera at the player's slot, takes it off manual control and drops the three angle
  // offsets, so no turn from an earlier view remains.
  s.aim_camera_at_player = [] {
    g_flightCamera.target = g_playerFlightState.slot;
    g_flightCamera.manual = 0;
    g_flightCamera.rollOffset = g_flightCamera.pitchOffset = g_flightCamera.headingOffset = 0;
  };
  // The flip comes last, to bring the cleared back buffer to the screen.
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

}  // namespace

// The replay: its screen and viewer, the film save, the recording files'
// snapshot and input spooling, and the DOS replay panels.
void KsReplayLinks_Bind(bool bind) {
  // ReplayViewer runs once for the process, so it may store only what holds for every film.
  // Anything that changes between films, such as DOS or 1998, has to be asked inside an entry when
  // it is called.
  BIND(KsReplayViewer_SetServices, bind, ReplayViewer);
  BIND(KsReplayFormat_SetServices, bind, replay_RecordingFormat);
  // A DOS flight's snapshot carries the DOS cockpit's ion-exhaustion values.
  BIND(KsReplaySnapshot_BindDosState, bind,
       [] { return KsSnapshotDosState{&Dos94_ionExhaustedHealth, &Dos94_ionExhaustedRepairTimer}; });
}
