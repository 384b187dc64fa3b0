// The collision pass's suspension record: while a proving-ground course bonus
// counts up, the collision pass stores where it stopped here and the flight
// frame yields until the pass can go on.
#pragma once
#include <cstdint>

struct KsCollisionLoopState {
  uint32_t resume_kind;  // 0 not suspended; 1 and 2 are the pass's own resume points
  uint16_t values[4];
};

const KsCollisionLoopState* KsCollisionLoop_GetState(void);
void KsCollisionLoop_Suspend(const KsCollisionLoopState* state);
void KsCollisionLoop_Complete(void);
int KsCollisionLoop_IsPending(void);
// A frame is abandoned: drops the waiting context and the suspension.
void KsCollisionLoop_Cancel(void);
// Forgets the suspension without any check (tests and a new flight).
void KsCollisionLoop_Reset(void);
