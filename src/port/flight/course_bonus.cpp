#include "port/flight/course_bonus.h"

#include "port/config/profile.h"
#include "port/flight/collision_loop.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_mode.h"
#include "port/flight/gate_collision.h"
#include "port/run/run.h"
#include "port/world/time.h"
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

uint8_t& Minutes() { return *g_services.clock_minutes; }
uint8_t& Seconds() { return *g_services.clock_seconds; }
uint16_t& Bonus() { return *g_services.bonus_points; }
int32_t& Score() { return *g_services.score; }
int32_t& Argument() { return *g_services.message_argument; }

void Message(int number) { g_services.message(number); }
void ShowBonus() {
  KsFlightMode_UpdateCourseBonus();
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
  g_services.load_next_course();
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
  if (Score() % 100 == 0) g_services.trigger_sound(kSoundBonus, -1);
  ShowBonus();
}

// Adds the clock's elapsed ticks while fewer than a step's worth have
// accumulated; returns the host time at which a step is due.
uint64_t Pace() {
  // The sum saturates: a long stall must not wrap the 16-bit count back
  // below a step's worth and stall the count-up.
  if (g_flightAccumulatedTicks < kTicksPerStep) {
    uint64_t sum = (uint64_t)g_flightAccumulatedTicks + xtimer_Time_Elapsed();
    g_flightAccumulatedTicks = (uint16_t)(sum > 0xFFFF ? 0xFFFF : sum);
  }
  uint16_t have = g_flightAccumulatedTicks;
  return KsTime_GetElapsedUs() + (have < kTicksPerStep ? xtimer_Elapsed_Delay_Us(kTicksPerStep - have) : 0);
}

VarnelTaskStepResult BonusStep(void* state) {
  KsGateBonusTask* task = (KsGateBonusTask*)state;
  // The hand-over went wrong: fail the port so the normal shutdown runs
  // (the task pops unfinished and the collision pass's suspension drops).
  if (KsGateCollision_SavedEdition() != KsCourseBonus_ActiveEdition()) {
    KsRun_Fail("Course bonus: the flight edition changed during the count-up");
    return VARNEL_TASK_DONE;
  }
  task->wake_time_us = Pace();
  if (g_flightAccumulatedTicks < kTicksPerStep) return VARNEL_TASK_WAIT;
  g_flightAccumulatedTicks = 0;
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
  KsGateCollision_EndCount(task->finished);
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
  KsCollisionLoop_Reset();
  KsGateCollision_Reset();
}

uint32_t KsCourseBonus_ActiveEdition(void) {
  const KsFlightProfile* profile = KsProfile_ActiveFlight();
  return profile ? profile->edition : 0;
}

int KsCourseBonus_Start(void) {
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
    KsRun_Fail("Course bonus: the task stack is full");
    return 0;
  }
  task->finished = 0;
  Step();
  task->wake_time_us = Pace();
  return 1;
}
