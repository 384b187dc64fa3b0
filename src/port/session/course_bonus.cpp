#include "port/session/course_bonus.h"

#include <cstring>

#include "port/session/flight_loop.h"
#include "port/session/host_clock.h"
#include "port/session/port.h"
#include "port/session/profile.h"
#include "varnel/task.h"
#include "varnel/xtimer.h"

namespace {

enum : uint16_t { kTicksPerStep = 4 };
enum : int { kMessageBonusStart = 48, kMessageBonusTotal = 49, kSoundBonus = 29 };

struct KsGateBonusTask {
  uint8_t finished;
  uint64_t wake_time_us;
};

KsCourseBonusServices g_services = {};
KsCollisionLoopState g_collisionLoop = {};
KsGateCollisionContext g_savedCollision = {};
uint8_t g_bonusPending = 0;
uint8_t g_collisionReady = 0;

// Stand-ins for course variables nobody installed.
uint8_t g_ownMinutes, g_ownSeconds;
uint16_t g_ownBonus;
int32_t g_ownScore, g_ownArgument;

uint8_t& Minutes() { return g_services.clock_minutes ? *g_services.clock_minutes : g_ownMinutes; }
uint8_t& Seconds() { return g_services.clock_seconds ? *g_services.clock_seconds : g_ownSeconds; }
uint16_t& Bonus() { return g_services.bonus_points ? *g_services.bonus_points : g_ownBonus; }
int32_t& Score() { return g_services.score ? *g_services.score : g_ownScore; }
// The frame loop's accumulated ticks unless the services name others.
uint16_t& Accumulated() {
  return g_services.accumulated_ticks ? *g_services.accumulated_ticks : g_flightAccumulatedTicks;
}
int32_t& Argument() { return g_services.message_argument ? *g_services.message_argument : g_ownArgument; }

void Message(int number) {
  if (g_services.message) g_services.message(number);
}
void ShowBonus() {
  if (g_services.show_bonus) g_services.show_bonus();
}
uint32_t ElapsedTicks() { return g_services.elapsed_ticks ? g_services.elapsed_ticks() : xtimer_Time_Elapsed(); }
uint64_t DelayUs(uint32_t ticks) { return g_services.delay_us ? g_services.delay_us(ticks) : xtimer_Elapsed_Delay_Us(ticks); }

uint32_t ActiveEdition() {
  const KsFlightProfile* profile = KsProfile_ActiveFlight();
  return profile ? profile->edition : 0;
}

// The game's stop flag: set by a quit request and by a port failure. The
// port's own quit test also counts an empty task stack and a port that is not
// running, which says nothing about a count-up in progress.
int Quit() { return g_quitRequested != 0; }

int TimeLeft() { return Minutes() != 0 || Seconds() != 0; }

// The count-up's end: the total shows and the next course loads.
void Settle() {
  Argument() = Bonus();
  Message(kMessageBonusTotal);
  if (g_services.load_next_course) g_services.load_next_course();
}

void Step() {
  if (Seconds() == 0) {
    Seconds() = 59;
    --Minutes();
  } else {
    --Seconds();
  }
  Bonus() = (uint16_t)(Bonus() + 10);
  Score() += 10;
  if (Score() % 100 == 0 && g_services.trigger_sound) g_services.trigger_sound(kSoundBonus, -1);
  ShowBonus();
}

// Adds the clock's elapsed ticks while fewer than a step's worth have
// accumulated; returns the host time at which a step is due.
uint64_t Pace() {
  // The sum saturates: a long stall must not wrap the 16-bit count back
  // below a step's worth and stall the count-up.
  if (Accumulated() < kTicksPerStep) {
    uint64_t sum = (uint64_t)Accumulated() + ElapsedTicks();
    Accumulated() = (uint16_t)(sum > 0xFFFF ? 0xFFFF : sum);
  }
  uint16_t have = Accumulated();
  return KsTime_GetElapsedUs() + (have < kTicksPerStep ? DelayUs(kTicksPerStep - have) : 0);
}

VarnelTaskStepResult BonusStep(void* state) {
  KsGateBonusTask* task = (KsGateBonusTask*)state;
  // The hand-over went wrong: fail the port so the normal shutdown runs
  // (the task pops unfinished and the collision pass's suspension drops).
  if (g_savedCollision.edition != ActiveEdition()) {
    KsPort_Fail("Course bonus: the flight edition changed during the count-up");
    return VARNEL_TASK_DONE;
  }
  task->wake_time_us = Pace();
  if (Accumulated() < kTicksPerStep) return VARNEL_TASK_WAIT;
  Accumulated() = 0;
  if (!TimeLeft()) {
    Settle();
    if (!Quit()) task->finished = 1;
    return VARNEL_TASK_DONE;
  }
  Step();
  if (Quit()) return VARNEL_TASK_DONE;
  task->wake_time_us = Pace();
  return VARNEL_TASK_PRESENTED;
}

void BonusEnd(void* state) {
  KsGateBonusTask* task = (KsGateBonusTask*)state;
  g_bonusPending = 0;
  g_collisionReady = task->finished;
  if (!task->finished) g_collisionLoop.resume_kind = 0;
}

int64_t BonusNextWake(void* state) {
  uint64_t wake = ((KsGateBonusTask*)state)->wake_time_us;
  uint64_t now = KsTime_GetElapsedUs();
  return wake > now ? (int64_t)(wake - now) : 0;
}

const VarnelTaskOps kBonusTaskOps = {BonusStep, BonusEnd, nullptr, BonusNextWake};

}  // namespace

void KsCourseBonus_SetServices(const KsCourseBonusServices* services) {
  g_services = services ? *services : KsCourseBonusServices{};
}

const KsCourseBonusServices* KsCourseBonus_Services(void) { return &g_services; }

void KsCourseBonus_Reset(void) {
  g_collisionLoop = {};
  g_savedCollision = {};
  g_bonusPending = 0;
  g_collisionReady = 0;
  g_ownMinutes = g_ownSeconds = 0;
  g_ownBonus = 0;
  g_ownScore = g_ownArgument = 0;
}

int KsGateCollision_BeginBonus(const KsGateCollisionContext* context) {
  // The collision pass guarantees one bonus at a time; a breach fails the
  // port with a message (instead of ending the process) so the normal
  // shutdown runs.
  if (g_bonusPending || g_collisionReady) {
    KsPort_Fail("Course bonus: a bonus began while another was pending");
    return 0;
  }
  Message(kMessageBonusStart);
  Bonus() = 0;
  ShowBonus();
  if (Quit()) return 0;
  if (!TimeLeft()) {
    Settle();
    return 0;
  }
  KsGateBonusTask* task = (KsGateBonusTask*)varnel_task_push(&kBonusTaskOps);
  if (!task) {
    KsPort_Fail("Course bonus: the task stack is full");
    return 0;
  }
  task->finished = 0;
  g_savedCollision = *context;
  g_savedCollision.edition = ActiveEdition();
  g_bonusPending = 1;
  Step();
  task->wake_time_us = Pace();
  return 1;
}

int KsGateCollision_Resume(uint16_t object, KsGateCollisionContext* out) {
  if (!g_bonusPending && !g_collisionReady) return 0;
  // A resume for another object or edition means the pass lost its place;
  // fail the port rather than end the process.
  if (object != g_savedCollision.object || g_savedCollision.edition != ActiveEdition()) {
    KsPort_Fail("Course bonus: the collision pass resumed with another object or edition");
    return 0;
  }
  if (g_bonusPending) return -1;
  if (!g_collisionReady) return 0;
  g_collisionReady = 0;
  std::memcpy(out, &g_savedCollision, sizeof g_savedCollision);
  return 1;
}

const KsCollisionLoopState* KsCollisionLoop_GetState(void) { return &g_collisionLoop; }

void KsCollisionLoop_Suspend(const KsCollisionLoopState* state) {
  if (state) g_collisionLoop = *state;
}

void KsCollisionLoop_Complete(void) { g_collisionLoop.resume_kind = 0; }

int KsCollisionLoop_IsPending(void) { return g_collisionLoop.resume_kind != 0; }

void KsCollisionLoop_Cancel(void) {
  // Abandoning a frame while the count-up runs breaks the hand-over; fail
  // the port (the bonus task ends with the stack at shutdown).
  if (g_bonusPending) {
    KsPort_Fail("Course bonus: a frame was abandoned during the count-up");
    return;
  }
  g_collisionReady = 0;
  g_collisionLoop.resume_kind = 0;
}
