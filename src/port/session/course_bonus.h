// The proving-ground course bonus: when the player passes the last gate, the
// collision pass suspends itself and a task of its own counts the remaining
// course time into bonus points, one second every 4 game ticks, so each step
// shows on screen. When the count-up ends the collision pass resumes and
// takes its saved gate-collision context back once. This module also keeps
// the collision pass's suspension record.
#pragma once
#include <cstdint>

// The gate-collision context the collision pass hands over (28 bytes). Only
// the first two fields are read here.
struct KsGateCollisionContext {
  uint32_t edition;  // overwritten with the active flight edition
  uint16_t object;   // the colliding object
  uint8_t rest[22];
};
static_assert(sizeof(KsGateCollisionContext) == 28, "gate-collision context is 28 bytes");

// The collision pass's suspension record.
struct KsCollisionLoopState {
  uint32_t resume_kind;  // 0 not suspended; 1 and 2 are the pass's own resume points
  uint16_t values[4];
};

// What the bonus reaches in the flight engine and sound. Null pointers are
// skipped; null variables read as the module's own zeroed values.
struct KsCourseBonusServices {
  uint8_t* clock_minutes;  // the course countdown
  uint8_t* clock_seconds;
  uint16_t* bonus_points;
  int32_t* score;
  uint16_t* accumulated_ticks;  // null: the frame loop's accumulated game ticks
  int32_t* message_argument;
  void (*message)(int number);         // in-flight message
  void (*load_next_course)(void);
  void (*trigger_sound)(int effect, int channel);
  void (*show_bonus)(void);            // cockpit display of the bonus points
  // Game clock; null uses the framework's elapsed-period clock.
  uint32_t (*elapsed_ticks)(void);
  uint64_t (*delay_us)(uint32_t ticks);
};
void KsCourseBonus_SetServices(const KsCourseBonusServices* services);  // null: none
const KsCourseBonusServices* KsCourseBonus_Services(void);
// Back to idle without running any task end (tests and a new flight).
void KsCourseBonus_Reset(void);

// 1: the task was started and the caller suspends its pass; 0: the bonus was
// settled at once, the port quit, or the hand-over failed the port.
int KsGateCollision_BeginBonus(const KsGateCollisionContext* context);
// 0 nothing pending or waiting, -1 the count-up still runs, 1 once with the
// saved context copied out.
int KsGateCollision_Resume(uint16_t object, KsGateCollisionContext* out);

const KsCollisionLoopState* KsCollisionLoop_GetState(void);
void KsCollisionLoop_Suspend(const KsCollisionLoopState* state);
void KsCollisionLoop_Complete(void);
int KsCollisionLoop_IsPending(void);
// A frame is abandoned: drops the waiting context and the suspension.
void KsCollisionLoop_Cancel(void);
