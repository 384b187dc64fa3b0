// The hand-over between the collision pass and the course bonus: when the
// player passes the last gate the pass hands its gate-collision context over,
// suspends itself while the bonus counts up, and takes the context back once
// when the count-up has ended.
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

// 1: the task was started and the caller suspends its pass; 0: the bonus was
// settled at once, the port quit, or the hand-over failed the port.
int KsGateCollision_BeginBonus(const KsGateCollisionContext* context);
// 0 nothing pending or waiting, -1 the count-up still runs, 1 once with the
// saved context copied out.
int KsGateCollision_Resume(uint16_t object, KsGateCollisionContext* out);

// For the course bonus and the collision loop: whether a count-up runs, the
// edition saved with the context, the end of the count-up (finished: the
// context waits for the pass), and dropping a waiting context.
int KsGateCollision_IsCounting(void);
uint32_t KsGateCollision_SavedEdition(void);
void KsGateCollision_EndCount(int finished);
void KsGateCollision_Forget(void);
// Back to idle without any check (tests and a new flight).
void KsGateCollision_Reset(void);
