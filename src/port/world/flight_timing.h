// Flight timing: how a flight's simulation time advances. Both engines count
// game ticks, 236 a second, and advance one frame at a time by some ticks.
// Reference-period work (craft AI, group status, guns, debris, mission
// logic, music state) ran once per reference interval in the editions: 8
// ticks for the 1998 flight, 4 for the DOS flights.
//
// Native mode (0): every frame lasts one interval and reference work runs in
// every frame. Unlocked mode (1): a frame lasts any whole number of ticks;
// reference work runs only in frames that complete a period, with the game
// clock set to one interval around it; motion, controls and the chase camera
// integrate across frames with remainders.
//
// Without a session (no flight owns the profile) timing behaves natively
// with an interval of 8 and reference work always due.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t { KS_FLIGHT_POSE_SLOTS = 64 };

// The record saved with flight snapshots: 71 64-bit words.
struct KsFlightTimingState {
  uint32_t mode;                 // 0 native, 1 unlocked
  uint16_t reference_interval;   // ticks per reference period
  uint16_t period_remainder;     // ticks into the current period (unlocked)
  uint16_t advance_ticks;        // ticks of the open advance
  uint8_t advance_open;
  uint8_t period_due;            // the open advance completes a period
  uint8_t movement_done;         // movement of the open advance has completed
  uint64_t advance_serial;       // advances begun
  uint64_t movement_ticks;       // ticks of completed movement
  uint64_t animation_serial;
  uint64_t animation_time;       // movement ticks at the last animation event
  uint64_t pose_serials[KS_FLIGHT_POSE_SLOTS];  // advance serial of each pose slot's last service
  uint32_t overdue_periods;      // periods dropped by frames spanning several
};
static_assert(sizeof(KsFlightTimingState) == 71 * 8, "flight timing record is 71 words");
static_assert(offsetof(KsFlightTimingState, advance_serial) == 16, "flight timing layout");
static_assert(offsetof(KsFlightTimingState, pose_serials) == 48, "flight timing layout");
static_assert(offsetof(KsFlightTimingState, overdue_periods) == 560, "flight timing layout");

// Session: begin when the flight mode activates a flight (or a snapshot is
// applied), end when it deactivates; a new world in the same session clears
// everything but mode and interval.
void KsFlightTiming_BeginSession(void);
void KsFlightTiming_EndSession(void);
void KsFlightTiming_ResetWorld(void);

int KsFlightTiming_IsUnlocked(void);
uint16_t KsFlightTiming_StepTicks(void);  // 1 unlocked, else the interval
uint16_t KsFlightTiming_ReferenceTicks(void);

// One simulation frame is one advance.
void KsFlightTiming_BeginAdvance(uint16_t ticks);
void KsFlightTiming_MovementCompleted(void);
void KsFlightTiming_EndAdvance(void);

int KsFlightTiming_ReferenceDue(void);
uint16_t KsFlightTiming_ReferenceElapsed(void);
// Ticks to advance a mission object's pose (slot 0..63) in this frame; under
// unlocked timing a slot is served once per advance.
uint16_t KsFlightTiming_MissionPoseElapsed(uint32_t slot);

uint64_t KsFlightTiming_AdvanceSerial(void);
uint64_t KsFlightTiming_CompletedMovementTicks(void);
uint64_t KsFlightTiming_AnimationSerial(void);
uint64_t KsFlightTiming_AnimationTime(void);
void KsFlightTiming_AnimationEvent(void);

// Around reference work: the saved game clock is the step scale in the high
// 16 bits and the frame ticks in the low 16 bits.
uint32_t KsFlightTiming_EnterReference(void);
void KsFlightTiming_RestoreClock(uint32_t saved);

void KsFlightTiming_Save(KsFlightTimingState* out);
int KsFlightTiming_Check(const KsFlightTimingState* record, int32_t edition, uint32_t rate);
int KsFlightTiming_Restore(const KsFlightTimingState* record);
