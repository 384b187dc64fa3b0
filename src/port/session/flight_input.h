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

// Writes the frame's record at `out` (13 bytes). A detached camera records
// zero yaw, pitch, buttons and roll; the action key, duration and throttle
// are always kept.
void KsFlightInput_WriteRecord(const KsFlightInputValues* values, int camera_detached, uint8_t* out);

// Reads the record at `bytes` (13 bytes) into `values` (ticks from the
// duration byte). Returns 1 when the record can be played; 0 for a record
// out of range, after failing the port with its message.
int KsFlightInput_ReadRecord(const uint8_t* bytes, KsFlightInputValues* values);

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
