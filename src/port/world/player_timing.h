// Player control timing: the 1998 player controls were written for frames
// of one fixed length. Here their per-frame amounts are scaled to the frame's
// ticks (236 a second) and the fractions integer division drops are kept,
// one signed remainder per control channel, so that a reference period sums
// to what native timing gives. It also keeps the player's course position
// once per reference period.
//
// Channels: 0, 1 yaw and pitch rate slewing toward the stick; 2, 3 yaw and
// pitch rate scaled to the frame; 4, 5 manual camera yaw and pitch; 6 manual
// zoom speed; 7 manual zoom (the chase distance); 8 roll slewing toward its
// target; 9 roll scaled to the frame.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t { KS_PLAYER_TIMING_CHANNELS = 10 };

// Saved and restored whole with flight snapshots.
struct KsPlayerTimingRecord {
  int64_t remainders[KS_PLAYER_TIMING_CHANNELS];
  int8_t signs[KS_PLAYER_TIMING_CHANNELS];  // sign of the value last integrated
  uint16_t player_slot;                     // the control context
  uint16_t cockpit_craft;
  uint16_t camera_target;
  uint32_t control_flags;
  uint8_t valid;
  int16_t roll;  // the current roll value
};
static_assert(sizeof(KsPlayerTimingRecord) == 104, "player control record layout");
static_assert(offsetof(KsPlayerTimingRecord, control_flags) == 96, "player control record layout");

// The player's course position, taken once per reference period.
struct KsPlayerRecovery {
  int32_t position[3];
  uint64_t advance_serial;
  uint16_t slot;
  uint8_t valid;
};
static_assert(sizeof(KsPlayerRecovery) == 32, "course position record layout");

// Control flags of the context.
enum : uint32_t {
  KS_PLAYER_CONTROL_MODIFIERS = 0x000F,  // the frame's key modifiers (2, 4, 8 outside the manual camera)
  KS_PLAYER_CONTROL_MANUAL = 0x0010,
  KS_PLAYER_CONTROL_CHASE = 0x0020,
  KS_PLAYER_CONTROL_NO_ROLL = 0x0040,
  KS_PLAYER_CONTROL_HYPERSPACE = 0x0080,
  KS_PLAYER_CONTROL_SUPPRESS = 0x0100,
};

void KsPlayerTiming_Reset(void);
// The flight controls' reset: kept after a restore or a resume, and during
// replay viewing.
void KsPlayerTiming_ResetControls(void);
void KsPlayerTiming_ResumeControls(void);
void KsPlayerTiming_BeginControls(void);

// value x frame ticks / 236 with the channel's remainder, clamped to 32 bits.
int32_t KsPlayerTiming_Scale(uint32_t channel, int32_t value);
int16_t KsPlayerTiming_Slew(uint32_t channel, int16_t current, int16_t target);
int32_t KsPlayerTiming_RollStep(int16_t input);
// Unlocked timing: moves the manual camera and its zoom; returns the zoom.
int16_t KsPlayerTiming_ManualCamera(void);
// The same over `ticks` instead of the frame's ticks. A slewed rate depends
// on how far it still is from its target, so a frame of N ticks agrees with
// N frames of one tick only when it is stepped one tick at a time: the
// player's controls do that under unlocked timing.
int32_t KsPlayerTiming_ScaleTicks(uint32_t channel, int32_t value, uint16_t ticks);
int16_t KsPlayerTiming_SlewTicks(uint32_t channel, int16_t current, int16_t target, uint16_t ticks);
int32_t KsPlayerTiming_RollStepTicks(int16_t input, uint16_t ticks);
int16_t KsPlayerTiming_ManualCameraTicks(uint16_t ticks);

void KsPlayerTiming_ResetRecovery(void);
void KsPlayerTiming_ResetObject(uint16_t slot);
void KsPlayerTiming_RepositionObject(uint16_t slot);
// 1 when a course position is produced in this frame.
int KsPlayerTiming_RecordRecovery(int32_t out_position[3]);

void KsPlayerTiming_Save(KsPlayerTimingRecord* out_record, KsPlayerRecovery* out_recovery);
// The records come from snapshot and recording files: a channel whose
// remainder is not smaller than its divisor (236, or the reference interval
// for the slewing and zoom-speed channels 0, 1, 6 and 8) or whose sign is
// not -1, 0 or 1 refuses them whole. Refused: 0 with the reason in
// `message`, and nothing changes.
int KsPlayerTiming_Restore(const KsPlayerTimingRecord* record, const KsPlayerRecovery* recovery, char* message,
                           size_t capacity);
// From a recording: the roll channels and value only.
int KsPlayerTiming_RestoreRoll(const KsPlayerTimingRecord* record, char* message, size_t capacity);
