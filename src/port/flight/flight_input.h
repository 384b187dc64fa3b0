// The player's input of one flight frame as it is recorded and played back:
// the 13-byte input record, written once per frame while a recording is made
// and read back in place of the live input during playback.
#pragma once
#include <cstddef>
#include <cstdint>

// One recorded frame, little-endian, no padding. Records follow each other
// without gaps in the input buffer and in recording files.
#pragma pack(push, 1)
struct KsReplayInputRecord {
  uint16_t action_key;      // 0 none
  int16_t yaw;
  int16_t pitch;
  uint8_t buttons;          // low byte of the button bits
  uint8_t duration;         // game ticks of the frame, never 0
  int16_t roll;
  uint8_t throttle_command; // 0 or 1
  uint16_t throttle_value;  // 0 unless the command is 1
};
#pragma pack(pop)
static_assert(sizeof(KsReplayInputRecord) == 13, "an input record is 13 bytes");
static_assert(offsetof(KsReplayInputRecord, action_key) == 0);
static_assert(offsetof(KsReplayInputRecord, yaw) == 2);
static_assert(offsetof(KsReplayInputRecord, pitch) == 4);
static_assert(offsetof(KsReplayInputRecord, buttons) == 6);
static_assert(offsetof(KsReplayInputRecord, duration) == 7);
static_assert(offsetof(KsReplayInputRecord, roll) == 8);
static_assert(offsetof(KsReplayInputRecord, throttle_command) == 10);
static_assert(offsetof(KsReplayInputRecord, throttle_value) == 11);

enum : uint16_t {
  KS_FLIGHT_INPUT_RECORD_SIZE = 13,
  KS_FLIGHT_INPUT_BUFFER_RECORDS = 1024,  // the input buffer's room
  KS_FLIGHT_INPUT_OPTIONS_KEY = 27,  // a gameplay-options group follows
  KS_FLIGHT_INPUT_LAST_KEY = 252,    // flight key codes are 1..252
};

// The values one frame's input consists of.
struct KsFlightInputValues {
  uint16_t action_key;
  int16_t yaw;
  int16_t pitch;
  uint16_t buttons;   // the button bits; only the low byte is recorded
  uint16_t ticks;     // the frame's game ticks; only the low byte is recorded
  int16_t roll;
  uint8_t throttle_command;
  uint16_t throttle_value;
};

// The input buffer in bytes: records follow each other from its start.
enum : size_t { KS_FLIGHT_INPUT_BUFFER_BYTES = (size_t)KS_FLIGHT_INPUT_BUFFER_RECORDS * KS_FLIGHT_INPUT_RECORD_SIZE };

// Writes the frame's record at `out` (13 bytes) when the record fits before
// `end`; returns 1 when written, 0 (nothing written) when it does not. A
// detached camera records zero yaw, pitch, buttons and roll; the action key,
// duration and throttle are always kept.
int KsFlightInput_WriteRecord(const KsFlightInputValues* values, int camera_detached, uint8_t* out,
                              const uint8_t* end);

// Reads the record at `bytes` (13 bytes before `end`) into `values` (ticks
// from the duration byte). Returns 1 when the record can be played; 0 for a
// record out of range or one that would run past `end`, after reporting it
// as a playback fault (below).
int KsFlightInput_ReadRecord(const uint8_t* bytes, const uint8_t* end, KsFlightInputValues* values);

// A recording that cannot be played on. While a handler is set (the film
// viewer sets one for a film: the player's own file, which must not end the
// program) the handler takes the message and playback waits for it to stop
// the replay; without one the run fails with the message.
void KsFlightInput_SetPlaybackFaultHandler(void (*handler)(const char* message));
void KsFlightInput_PlaybackFault(const char* message);

// The player's button state carried from frame to frame.
struct KsFlightInputButtonState {
  uint16_t previous;    // the button bits of the previous frame
  uint16_t hold_ticks;  // how long button 2 alone has been held
};

// What the buttons of one frame ask for.
struct KsFlightInputButtonResult {
  uint16_t buttons;     // the frame's button bits as the craft sees them
  uint16_t action_key;  // a combination's key on its release, else 0
  uint8_t fire;         // the trigger alone among bits 0, 2 and 3
  uint8_t pick_target;  // button 2 released after a short hold
};

enum : uint16_t { KS_FLIGHT_INPUT_HOLD_TICKS = 77 };

// Button combinations, hold to target and the trigger for a frame of
// `ticks` with button bits `buttons` (outside hyperspace).
KsFlightInputButtonResult KsFlightInput_Buttons(KsFlightInputButtonState* state, uint16_t buttons, uint16_t ticks,
                                                int camera_detached);

// While paused: 1 when the raw key `key` keeps the pause (no key, and the
// codes of modifier and lock keys), 0 when it ends it.
int KsFlightInput_KeepsPause(uint16_t key);

// The flight input of one frame, kept inside the frame loop's frame.
struct KsFlightInputState {
  int32_t state;                // 0 read input, 1 paused, 2 in the recording viewer, 3 record and finish
  int16_t saved_master_volume;  // the music's master volume during a pause
  uint8_t throttle_command;     // 0 none, 1 set the throttle
  uint16_t throttle_value;
};

// What the flight input reaches in the craft code, the recording, sound and
// music: registered once by the program, every entry filled (the start's
// link check sees to it).
struct KsFlightInputServices {
  // The craft code.
  void (*read_input)(void);       // raw input and keys; sets the world's current action key
  uint16_t (*raw_key)(void);      // the raw key while paused
  void (*control_step)(void);     // the craft's control step for the frame
  void (*reset_view)(void);       // the camera back on the player
  void (*fire_weapon)(void);
  int32_t (*pick_target)(void);   // -1 none
  void (*set_target)(int32_t target);
  void (*message)(int number);    // in-flight message
  void (*message_init)(void);
  void (*set_pilot_view)(int view);
  void (*render_transition)(void);
  int (*display_active)(void);    // the display surface mode's low byte
  int (*player_out)(void);        // the player is out of the fight
  int (*camera_detached)(void);
  // Sound and music.
  int (*flight_audio)(void);      // flight audio is on
  void (*trigger_sound)(int effect, int channel);
  void (*engine_sound)(int suppressed);  // 1: update once with the loop suppressed
  int16_t (*get_master_volume)(void);
  void (*set_master_volume)(int16_t volume);
  void (*pause_music)(void);
  void (*resume_music)(void);
  // The recording.
  void (*next_replay_count)(void);
  void (*next_replay_store)(void);
  int (*spool_input)(void);            // 1 when the buffered records were written
  int (*save_start_checkpoint)(void);  // 1 when saved
  int (*spooling)(void);
  void (*open_spool_file)(void);
  void (*open_viewer)(void);
  int (*save_replay_buffer)(void);     // 1 when saved
  uint8_t** replay_input_pointer;  // the next record
  uint8_t** replay_buffer_start;   // KS_FLIGHT_INPUT_BUFFER_BYTES from here
  uint8_t* recording;
  uint8_t* flight_available;       // a recorded flight can be viewed
  uint8_t* return_to_checkpoint;   // the viewer asked to go back to the checkpoint
  uint32_t* recorded_frames;
  uint32_t* buffer_index;
  uint32_t* replay_seed;
  uint16_t* game_seed;  // the game's 16-bit random seed
  // The camera's remembered view and the cockpit view the HUD has loaded.
  uint8_t* camera_view;
  int16_t* hud_cockpit_view;
};
void KsFlightInput_SetServices(const KsFlightInputServices* services);  // null: unregistered
const KsFlightInputServices* KsFlightInput_Services(void);

// 1 when this frame's input is complete, 0 when the frame must wait (pause,
// recording viewer).
int KsFlightInput_Tick(KsFlightInputState* in);
// Ends a pause properly (music back, engine sound back) and zeroes the state.
void KsFlightInput_Cancel(KsFlightInputState* in);
// The record at the input pointer (null when there is none, or when the
// pointer has no whole record left inside the input buffer).
const uint8_t* KsFlightInput_NextRecord(void);
// Appends the repair-priority record (eight bytes, pairs swapped) at the
// input pointer and advances it; 0 (nothing written) when the input buffer
// has no room for it.
int KsFlightInput_WriteRepairRecord(const uint8_t priorities[8]);
