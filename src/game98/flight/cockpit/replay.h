// The replay screen's work inside one of its steps while a recording plays
// back: the playback keys, the replay camera (chase, look-at and free modes)
// and its steering, the panel's buttons and text fields, the object names
// and status texts, the replay message line, rewinding and the refill of
// the input buffer from the spool. The screen task that calls it once per
// frame is the port's (port/record/replay_viewer). Main thread only.
//
// Two panels exist: the camera panel over the recording of a live flight
// (the flight display switch is up) and the film panel over a stored film.
#pragma once
#include <cstdint>

#include "port/record/recording_file.h"

enum : uint32_t {
  REPLAY_BUTTONS = 38,
  REPLAY_STATUS_TEXTS = 8,
  REPLAY_SPRITE_BASE = 111,   // the panel's sprite records 111..148
  REPLAY_HUD_PANE_CLIP = 12,
  REPLAY_HUD_PANE_MESSAGE = 13,
  REPLAY_HUD_PANE_BUTTONS = 14,
  REPLAY_MESSAGE_TICKS = 944,  // four seconds
  REPLAY_CHASE_DISTANCE = 1280,
  REPLAY_CHASE_DISTANCE_MAX = 5120,
  REPLAY_MOVE_SPEED_REST = 64,
  REPLAY_MOVE_SPEED_MAX = 0x6000,
  REPLAY_NO_OBJECT = 0xFFFF,
};

enum : int32_t {
  REPLAY_END_FILM_EXIT = 14,  // "L": leave for another film
  REPLAY_END_EXIT = 15,       // "E"
  REPLAY_END_ESCAPE = 16,     // Escape on the film panel
  REPLAY_MESSAGE_LOADING = 60,
  REPLAY_MESSAGE_AT_END = 62,
  REPLAY_MESSAGE_STARTED = 63,
  REPLAY_MESSAGE_STOPPED = 64,
  REPLAY_MESSAGE_ADVANCE_ON = 65,
  REPLAY_MESSAGE_ADVANCE_OFF = 66,
  REPLAY_MESSAGE_REWOUND = 67,
  REPLAY_MESSAGE_FOLLOW = 68,
  REPLAY_MESSAGE_FREE = 69,
  REPLAY_MESSAGE_NO_TAKEOVER = 164,
};

struct KsReplayCamera {
  int32_t eye[3];            // the free camera's position, also the computed chase position
  uint16_t chase_object;     // a slot, or 0x3800 + k for mission object k
  uint32_t view_angles;      // pitch in the low half, heading in the high half
  int16_t roll;
  int16_t chase_pitch_offset, chase_heading_offset;
  uint16_t free_mode;        // 0 chase, 1 free
  uint16_t move_speed;       // 64 at rest
  int16_t chase_distance;    // 0..5,120
};
extern KsReplayCamera g_replayCamera;
extern uint16_t g_trackobject;  // the look-at object, REPLAY_NO_OBJECT none
extern uint16_t g_replayChaseObjectType, g_replayTrackedObjectType;
extern uint8_t g_ReplayChaseStatusVisible;
extern uint16_t g_ReplayMessageTimer;
extern int16_t g_ReplayProgressPercent;  // -1 forces a redraw
extern uint8_t g_ReplayFastForward;
extern int32_t g_ReplayFastForwardTimer;  // game ticks: 236 while advancing
extern uint8_t g_ReplayExitRequested;
extern uint8_t g_ReplayReturnToExistingCheckpoint;
extern uint8_t g_ReplayReenterSimulation;

// Status texts, 8 characters right-aligned: OK, STOPPED, DISABLED,
// CAPTURED, blank, HOMING, SHLDS DN, HULL DMG.
extern const char g_ReplayScreenStatusStrings[REPLAY_STATUS_TEXTS][9];
extern const int16_t g_replayButtonX[REPLAY_BUTTONS];
extern const int16_t g_replayButtonY[REPLAY_BUTTONS];

// A text field: left, top, right, bottom (right and bottom exclusive).
struct ReplayField {
  int16_t left, top, right, bottom;
};
// The fields of the camera panel (0) and of the film panel (1).
struct ReplayPanelFields {
  ReplayField chase_name, chase_status, look_name, look_status, clip, progress;
  int16_t progress_cursor_x, progress_cursor_y;
};
extern const ReplayPanelFields g_replayPanelFields[2];

// The camera panel is up (a live flight is watched), not the film panel.
int replay_CameraPanel(void);
// The screen opens: chase the player's craft from 1,280, no look-at.
void replay_ResetCamera(void);
// A film that cannot be played on: playback stops and the replay leaves as
// "L" does, for the film room.
void replay_LeaveDamagedFilm(void);

// The chase (1) or look-at (0) field remembers the type it shows, so that
// a slot taken over by another object is noticed.
void replay_RememberType(int chase, uint16_t object);

void replay_replayinput(void);
void replay_drawreplaybutton(int32_t button);
void replay_outputobjectname(uint16_t object);
int replay_getstatusnum(uint16_t object);
void replay_outputclipname(void);
void replay_calcreplayview(void);
void replay_movecambehind(uint16_t object);
void replay_replaymessage(int32_t number);
int replay_loadreplayinput(void);
void replay_rewindreplay(void);
int replay_loadreplay(void);
// The 1998 flight's replay panel, on the locked surface: the panel sprites
// of camerap.PNL as records 111..148 (the craft's own are read again at
// the next view switch), the control panel "camera" (a live flight) or
// "film" (film 1) with its palette, the view area in the reserved colour,
// the panel picture, the flight viewport below it with the panel's mask,
// and the HUD view 18. 0 after a fatal error (the run ends).
int replay_openpanel(int film);
// The cockpit back after the replay screen: the craft's panel sprites read
// again, the pilot view saved in the camera (view 18 when the camera was
// detached or followed another object) switched to afresh, the message
// band reset.
void replay_setreturnview(void);
// The music paused for the film's end, a rewind or a save: the master
// volume kept and set to 0.
void replay_PauseMusic(void);
// The recording files' services as the 1998 flight fills them: the
// flight-state snapshot inside every recording, the flight's counters and
// input buffer, and the input spool's messages on the band.
KsReplayFormatServices replay_RecordingFormat(void);
