#include "port/flight/gate_collision.h"

#include <cstring>

#include "port/flight/collision_loop.h"
#include "port/flight/course_bonus.h"
#include "port/run/run.h"

namespace {
KsGateCollisionContext g_savedCollision = {};
uint8_t g_bonusPending = 0;
uint8_t g_collisionReady = 0;
}  // namespace

int KsGateCollision_BeginBonus(const KsGateCollisionContext* context) {
  // The collision pass guarantees one bonus at a time; a breach fails the
  // port with a message (instead of ending the process) so the normal
  // shutdown runs.
  if (g_bonusPending || g_collisionReady) {
    KsRun_Fail("Course bonus: a bonus began while another was pending");
    return 0;
  }
  if (!KsCourseBonus_Start()) return 0;
  g_savedCollision = *context;
  g_savedCollision.edition = KsCourseBonus_ActiveEdition();
  g_bonusPending = 1;
  return 1;
}

int KsGateCollision_Resume(uint16_t object, KsGateCollisionContext* out) {
  if (!g_bonusPending && !g_collisionReady) return 0;
  // A resume for another object or edition means the pass lost its place;
  // fail the port rather than end the process.
  if (object != g_savedCollision.object || g_savedCollision.edition != KsCourseBonus_ActiveEdition()) {
    KsRun_Fail("Course bonus: the collision pass resumed with another object or edition");
    return 0;
  }
  if (g_bonusPending) return -1;
  if (!g_collisionReady) return 0;
  g_collisionReady = 0;
  std::memcpy(out, &g_savedCollision, sizeof g_savedCollision);
  return 1;
}

int KsGateCollision_IsCounting(void) { return g_bonusPending != 0; }

uint32_t KsGateCollision_SavedEdition(void) { return g_savedCollision.edition; }

void KsGateCollision_EndCount(int finished) {
  g_bonusPending = 0;
  g_collisionReady = finished ? 1 : 0;
  if (!finished) KsCollisionLoop_Complete();
}

void KsGateCollision_Forget(void) { g_collisionReady = 0; }

void KsGateCollision_Reset(void) {
  g_savedCollision = {};
  g_bonusPending = 0;
  g_collisionReady = 0;
}
