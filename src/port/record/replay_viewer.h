// The replay screen task: it plays a recording frame by frame under the
// replay panel, runs the screen's keys and camera once per step, shows the
// chase and look-at statuses, the progress number and the message line's
// timeout, and keeps the camera clock that paces the replay camera. It runs
// on the framework's task stack above the film viewer. Main thread only.
#pragma once
#include <cstdint>

// What the screen reaches of the flight's replay code and display. An empty
// entry is skipped (a query reads 0, a pointer reads a module default).
struct KsReplayScreenServices {
  // Opening: the replay camera chases the player's craft, no look-at,
  // playback stopped, advance off, the exit request cleared.
  void (*open_screen)(void);
  void (*draw_panel)(void);       // the opening buttons and the clip name
  void (*replay_input)(void);     // the keys, the pending save and the camera
  int (*playing)(void);           // playback runs
  int (*fast_forward)(void);      // film advance is on
  int (*exit_requested)(void);
  void (*update_screen)(void);    // the flight view from the camera, nothing simulated
  void (*lock)(void);
  void (*unlock)(void);
  void (*flip)(void);
  void (*show_frame)(void);       // blit the render surface, or clear the 3D frame buffers
  int (*flight_audio)(void);
  void (*music)(int play);        // 1 resume paused music, 0 pause playing music
  // The status index shown for the chased and the looked-at object, or
  // 0xFFFF when that field shows none.
  uint16_t (*chase_status)(void);
  uint16_t (*look_status)(void);
  void (*draw_status)(int look, uint16_t status);  // colour 71, centred in its field
  void (*small_font)(void);
  void (*draw_progress)(int16_t percent);          // two digits, colour 73 on 64
  void (*clear_message_band)(void);                // colour 25
  void (*cancel_capture_view)(void);
  uint32_t (*playback_index)(void);
  uint32_t (*capacity_frames)(void);
  int16_t* progress_percent;      // the number shown, -1 forces a redraw
  uint16_t* message_timer;        // game ticks left for the message line
};
void KsReplayScreen_SetServices(const KsReplayScreenServices* services);  // copied; null: none
const KsReplayScreenServices* KsReplayScreen_Services(void);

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
