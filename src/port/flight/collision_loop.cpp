#include "port/flight/collision_loop.h"

#include "port/flight/gate_collision.h"
#include "port/run/run.h"

namespace {
KsCollisionLoopState g_collisionLoop = {};
}  // namespace

const KsCollisionLoopState* KsCollisionLoop_GetState(void) { return &g_collisionLoop; }

void KsCollisionLoop_Suspend(const KsCollisionLoopState* state) {
  if (state) g_collisionLoop = *state;
}

void KsCollisionLoop_Complete(void) { g_collisionLoop.resume_kind = 0; }

int KsCollisionLoop_IsPending(void) { return g_collisionLoop.resume_kind != 0; }

void KsCollisionLoop_Cancel(void) {
  // Abandoning a frame while the count-up runs breaks the hand-over; fail
  // the port (the bonus task ends with the stack at shutdown).
  if (KsGateCollision_IsCounting()) {
    KsRun_Fail("Course bonus: a frame was abandoned during the count-up");
    return;
  }
  KsGateCollision_Forget();
  g_collisionLoop.resume_kind = 0;
}

void KsCollisionLoop_Reset(void) { g_collisionLoop = {}; }
