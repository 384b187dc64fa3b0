// The replay screen task: it plays a recording frame by frame under the
// replay panel, runs the screen's keys and camera once per step, shows the
// chase and look-at statuses, the progress number and the message line's
// timeout, and keeps the camera clock that paces the replay camera. It runs
// on the framework's task stack above the film viewer. Main thread only.
#pragma once
#include <cstdint>

enum : uint16_t { KS_REPLAY_STATUS_NONE = 0xFFFF };

// Opens the replay screen above the running tasks. 1, or 0 with a message
// when the task stack is full (nothing was changed).
int KsReplayScreen_Begin(char* message, uint32_t capacity);
// 1 while the screen task is open.
int KsReplayScreen_Open(void);
// The camera clock of the open screen. Saves the frame timing into *saved
// (step scale high, frame ticks low, as KsFlightTiming_RestoreClock takes
// it) and answers 1 when a camera step is due.
int KsReplayScreen_BeginCameraControls(uint32_t* saved);
void KsReplayScreen_ResetCameraClock(void);

// The film viewer: it takes the flight into replay under the replay screen
// and back again. Opened over a live flight (the camera panel: the live
// flight is kept in "+savegame.rpy" and comes back when the screen closes)
// or over a film from the film room (the film panel: the film's start is
// "+start.rpy"; the player may take over the film's flight, and the end of
// that mission brings the film back at its start).
//
// What the replay screen, the film viewer and the film save reach of the
// flight's replay code, display, text, keys and sound, which lie above
// this module: one interface,
// registered once at start. Every entry is filled (the program's binder
// fills them all, checked at start).
struct KsReplayViewerServices {
  // The replay screen. Opening: the replay camera chases the player's craft,
  // no look-at, playback stopped, advance off, the exit request cleared.
  void (*open_screen)(void);
  void (*draw_panel)(void);       // the opening buttons and the clip name
  void (*replay_input)(void);     // the keys, the pending save and the camera
  int (*fast_forward)(void);      // film advance is on
  int (*exit_requested)(void);
  void (*flip)(void);
  void (*show_frame)(void);       // blit the render surface, or clear the 3D frame buffers
  void (*music)(int play);        // 1 resume paused music, 0 pause playing music
  // The status index shown for the chased and the looked-at object, or
  // 0xFFFF when that field shows none.
  uint16_t (*chase_status)(void);
  uint16_t (*look_status)(void);
  void (*draw_status)(int look, uint16_t status);  // colour 71, centred in its field
  void (*draw_progress)(int16_t percent);          // two digits, colour 73 on 64
  void (*clear_message_band)(void);                // colour 25
  uint32_t (*playback_index)(void);
  uint32_t (*capacity_frames)(void);
  // A film that cannot be played on: playback stops and the replay leaves
  // for the film room.
  void (*leave_damaged_film)(void);
  int16_t* progress_percent;      // the number shown, -1 forces a redraw
  uint16_t* message_timer;        // game ticks left for the message line
  // The film save from the replay screen: its messages, name entry and keys.
  void (*replay_message)(int32_t number);  // in the replay message line
  void (*show_clip_name)(void);
  void (*set_font)(uint8_t size);          // 1 large, 2 small
  void (*set_autofill)(int on);
  // The text at (x, y), with a one-character cursor block after it when
  // cursor is 1, then a line end filled in the background colour.
  void (*draw_entry)(int16_t x, int16_t y, const char* text, int cursor, uint8_t background);
  void (*present)(void);                   // unlock, present, flip, lock
  uint16_t (*read_key)(void);              // the controls read; the frame's action key, 0 none
  uint16_t (*next_key)(void);              // a queued key, 0 none
  int (*small_screen)(void);               // the flight shows 320 x 200
  uint8_t* lock_offscreen;                 // the flight locks its offscreen surface
  // Sound and music.
  int (*flight_audio)(void);
  int16_t (*get_master_volume)(void);
  void (*set_master_volume)(int16_t volume);
  void (*pause_music)(void);
  void (*resume_music)(void);
  void (*stop_all_sounds)(void);
  void (*update_engine_loop)(void);  // the player's engine hum
  uint8_t* music_active;   // the music plays (0 while the viewer holds it)
  uint16_t* saved_volume;  // the master volume while the music is held
  // The replay's switches.
  uint8_t* recording;
  uint8_t* return_to_checkpoint;  // leave for the in-flight menus on the live flight
  uint8_t* reenter_simulation;    // the player takes over the film's flight
  uint8_t* playback_active;       // playback runs
  // The display.
  void (*clear_screen)(void);
  // A film's flight after its start checkpoint was applied: its resources
  // and cockpit and the message band (the DOS display first).
  void (*load_film_flight)(void);
  // The replay panel over the flight view: the film panel (film 1) or the
  // camera panel, its palette, view area, viewport, mask and HUD view.
  void (*build_panel)(int film);
  void (*rewind)(void);        // playback back at the recording's start
  void (*show_picture)(void);  // the flight picture shown, blitted, flipped
  int32_t (*resolution_mode)(void);
  void (*restore_resolution)(int32_t mode);  // a 1998 flight's display in that mode again
  void (*restore_dos_display)(void);
  void (*set_return_view)(void);  // the cockpit back after the replay screen
  void (*render_transition)(void);
  // The player takes over: the flight camera on the player's craft, not
  // detached, no saved view and no offsets.
  void (*aim_camera_at_player)(void);
  void (*clear_surfaces)(void);   // back, auxiliary and off-screen cleared, then a flip
  void (*clear_offscreen)(void);
  void (*message_init)(void);
  void (*set_brightness_scale)(int32_t scale);
};
void KsReplayViewer_SetServices(const KsReplayViewerServices* services);  // copied; null: none
const KsReplayViewerServices* KsReplayViewer_Services(void);

// A film whose records cannot be played (a zero-length frame, an invalid
// throttle command, ...) does not end the program: the replay stops at the
// fault, and when the viewer closes the player is shown a box naming the
// file and why, and goes back to the film room. The message of the fault
// the open film met ("" when none).
const char* KsReplayViewer_FilmFault(void);

// Opens the film viewer above the flight; its first step opens the replay
// screen. 1 when it runs; 0 when it could not open (a full task stack, or
// the live flight's checkpoint could not be written): the flight goes on
// and the log says why.
int KsReplayViewer_Begin(void);
// 1 while the viewer task is open.
int KsReplayViewer_Open(void);
