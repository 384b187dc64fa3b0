/*
 * Checks the bonus count-up that turns the time left on a course into points, and the hand-over
 * that lets collision handling go on afterwards. KsGateCollision_BeginBonus takes the first second
 * at once and leaves a task on the stack; the task takes another second, for 10 points, each time
 * four game ticks have gathered, then shows the total, loads the next course and ends.
 * KsGateCollision_Resume then gives the saved context back once. The tick count, the quit flag and
 * the task stack are process-wide, so the fixture clears them around each test, and the tests move
 * a fake host clock.
 */
#include "port/flight/collision_loop.h"
#include "port/flight/course_bonus.h"
#include "port/flight/gate_collision.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "port/config/profile.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_mode.h"
#include "port/session/port.h"
#include "port/world/time.h"
#include "support/ostrel_fixture.h"
#include "support/varnel_host_fake.h"
#include "varnel/task.h"
#include "varnel/xtimer.h"
#include "support/flight_session_stand_in.h"

using namespace vantis_test;

namespace {

// The game clock's period: the framework host's clock moves it on.
constexpr uint32_t kPeriodUs = 4237;

// The course variables and a recording of what the bonus asks of the
// flight engine and sound.
struct Course {
  uint8_t minutes = 0, seconds = 0;
  uint16_t bonus = 0;
  int32_t score = 0, argument = 0;
  std::vector<int> messages;
  std::vector<int> sounds;  // score at each sound
  int courses_loaded = 0;
  int shows = 0;
  int32_t argument_at_49 = -1;
};
// The services are plain function pointers that can't carry a fixture, so their lambdas reach the
// running test's record through this pointer.
Course* g_course = nullptr;

class CourseBonus : public ::testing::Test {
 protected:
  void SetUp() override {
    g_course = &course_;
    KsCourseBonus_Reset();
    varnel_task_clear_all();
    KsTime_Reset();
    g_flightAccumulatedTicks = 0;
    g_quitRequested = 0;
    // The game clock is the framework's elapsed-period clock on the host's
    // clock, which the tests move on.
    ASSERT_EQ(varnel_set_host(host_.Table()), 1);
    xtimer_Set_Elapsed_Period_Us(kPeriodUs);
    KsCourseBonusServices s = {};
    s.clock_minutes = &course_.minutes;
    s.clock_seconds = &course_.seconds;
    s.bonus_points = &course_.bonus;
    s.score = &course_.score;
    s.message_argument = &course_.argument;
    s.message = [](int n) {
      g_course->messages.push_back(n);
      if (n == 49) g_course->argument_at_49 = g_course->argument;
    };
    s.load_next_course = [] { ++g_course->courses_loaded; };
    s.trigger_sound = [](int effect, int channel) {
      EXPECT_EQ(effect, 29);
      EXPECT_EQ(channel, -1);
      g_course->sounds.push_back(g_course->score);
    };
    KsCourseBonus_SetServices(&s);
    // The cockpit shows the bonus through the flight's engine.
    static const KsFlightModeEngine kEngine = [] {
      KsFlightModeEngine engine = vantis_test::QuietFlightEngine();
      engine.update_course_bonus = [] { ++g_course->shows; };
      return engine;
    }();
    KsFlightMode_Bind(&kEngine, &kEngine);
  }
  void TearDown() override {
    // The tasks go first: a leftover count-up must not step once its services and engine have been
    // taken away.
    varnel_task_clear_all();
    KsFlightMode_Bind(nullptr, nullptr);
    KsCourseBonus_SetServices(nullptr);
    g_flightAccumulatedTicks = 0;
    KsCourseBonus_Reset();
    g_quitRequested = 0;
    g_course = nullptr;
    varnel_clear_host();
    xtimer_Set_Elapsed_Period_Us(4000);
  }

  // The host's clock moves on by `ticks` periods of the game clock.
  void Tick(uint64_t ticks) { host_.now_us += ticks * kPeriodUs; }
  uint64_t TicksPassed() const { return host_.now_us / kPeriodUs; }

  static KsGateCollisionContext Context(uint16_t object) {
    KsGateCollisionContext c = {};
    c.edition = 0xDEAD;  // replaced by the active flight edition
    c.object = object;
    // Distinct byte values make a lost or shifted byte show up when the returned context is
    // compared whole.
    for (int i = 0; i < 22; ++i) c.rest[i] = (uint8_t)(i + 1);
    return c;
  }

  // Steps the bonus task until it pops, the clock moving on by
  // `ticks_per_step` before each step; returns the steps that counted.
  int RunToEnd(uint64_t ticks_per_step) {
    int steps = 0;
    // The guard ends the loop if the task never pops. The final step returns DONE, not PRESENTED,
    // so the step that closes the bonus isn't counted.
    for (int guard = 0; guard < 10000 && varnel_task_depth() > 0; ++guard) {
      Tick(ticks_per_step);
      VarnelTaskStepResult r = varnel_task_step_once();
      if (r == VARNEL_TASK_PRESENTED) ++steps;
    }
    return steps;
  }

  Course course_;
  VarnelHostFake host_;
};

TEST_F(CourseBonus, OneMinuteTwoSecondsCountsSixtyTwoStepsOverTwoHundredFortyEightTicks) {
  course_.minutes = 1;
  course_.seconds = 2;
  KsGateCollisionContext context = Context(7);
  ASSERT_EQ(KsGateCollision_BeginBonus(&context), 1);
  EXPECT_EQ(varnel_task_depth(), 1);
  int task_steps = RunToEnd(1);
  EXPECT_EQ(1 + task_steps, 62);  // the first step runs at the start
  EXPECT_EQ(course_.bonus, 620);
  EXPECT_EQ(course_.score, 620);
  EXPECT_EQ(course_.minutes, 0);
  EXPECT_EQ(course_.seconds, 0);
  // The first of the 62 steps runs at tick 0. The other 61 take 4 ticks each, 244 in all, and the
  // closing step waits 4 more, which makes 248.
  EXPECT_EQ(TicksPassed(), 248u);
  EXPECT_EQ(course_.courses_loaded, 1);
  EXPECT_EQ(course_.messages, (std::vector<int>{48, 49}));
  EXPECT_EQ(course_.argument_at_49, 620);
  EXPECT_EQ(course_.shows, 1 + 62);  // the reset to 0, then each step
  EXPECT_EQ(g_quitRequested, 0);
}

// A stall of 65,536 ticks or more counts as (at least) a step's worth.
TEST_F(CourseBonus, AStallOfWholeMultiplesOf65536TicksStillSteps) {
  course_.seconds = 3;
  // 65536 is 0 in its low 16 bits, so a count cut to 16 bits would see no time pass and the task
  // would go on waiting.
  Tick(65536);
  KsGateCollisionContext context = Context(7);
  ASSERT_EQ(KsGateCollision_BeginBonus(&context), 1);
  EXPECT_EQ(RunToEnd(65536), 2);
  EXPECT_EQ(course_.bonus, 30);
  EXPECT_EQ(course_.courses_loaded, 1);
}

TEST_F(CourseBonus, SecondsWrapIntoMinutes) {
  course_.minutes = 2;
  course_.seconds = 0;
  KsGateCollisionContext context = Context(7);
  ASSERT_EQ(KsGateCollision_BeginBonus(&context), 1);
  EXPECT_EQ(course_.minutes, 1);
  EXPECT_EQ(course_.seconds, 59);
}

TEST_F(CourseBonus, NoTimeLeftSettlesAtOnceWithoutATask) {
  course_.bonus = 55;  // cleared before the total shows
  KsGateCollisionContext context = Context(7);
  // With 0:00 on the clock there is nothing to wait for: the total of 0 is shown and the next
  // course loaded within the call. The result 0 means that no context is kept for a resume.
  EXPECT_EQ(KsGateCollision_BeginBonus(&context), 0);
  EXPECT_EQ(varnel_task_depth(), 0);
  EXPECT_EQ(course_.messages, (std::vector<int>{48, 49}));
  EXPECT_EQ(course_.argument_at_49, 0);
  EXPECT_EQ(course_.courses_loaded, 1);
  KsGateCollisionContext out = {};
  EXPECT_EQ(KsGateCollision_Resume(7, &out), 0);
}

TEST_F(CourseBonus, SoundPlaysOnlyWhenTheScoreReachesAMultipleOfOneHundred) {
  struct Case {
    int32_t score_before;
    bool sound;
  } cases[] = {{90, true}, {100, false}, {190, true}, {95, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score_before);
    // The count-up of the case before was cut off and is still pending; without this reset the
    // next begin would be refused.
    KsCourseBonus_Reset();
    course_.sounds.clear();
    course_.minutes = 0;
    course_.seconds = 5;
    course_.score = c.score_before;
    KsGateCollisionContext context = Context(7);
    ASSERT_EQ(KsGateCollision_BeginBonus(&context), 1);
    // One step adds 10, so 90 reaches 100 and sounds, 100 goes to 110 in silence, and 95 passes to
    // 105 without landing on a multiple.
    EXPECT_EQ(course_.score, c.score_before + 10);
    EXPECT_EQ(course_.sounds.size(), c.sound ? 1u : 0u);
    varnel_task_clear_all();
  }
}

TEST_F(CourseBonus, ResumeWaitsDuringTheCountUpThenHandsTheContextBackOnce) {
  course_.seconds = 3;
  KsGateCollisionContext context = Context(9);
  KsGateCollisionContext out = {};
  EXPECT_EQ(KsGateCollision_Resume(9, &out), 0);  // nothing yet
  ASSERT_EQ(KsGateCollision_BeginBonus(&context), 1);
  for (int i = 0; i < 3 && varnel_task_depth() > 0; ++i) {
    // Three seconds leave 2 after the start, then 1, then 0 after the second pass. The third pass
    // still gets -1, because the context is held until the closing step ends the task.
    EXPECT_EQ(KsGateCollision_Resume(9, &out), -1);
    Tick(4);
    varnel_task_step_once();
  }
  RunToEnd(4);
  ASSERT_EQ(KsGateCollision_Resume(9, &out), 1);
  KsGateCollisionContext expected = context;
  expected.edition = KsProfile_ActiveFlight()->edition;
  EXPECT_EQ(std::memcmp(&out, &expected, sizeof out), 0);
  EXPECT_EQ(KsGateCollision_Resume(9, &out), 0);
  EXPECT_EQ(KsGateCollision_Resume(9, &out), 0);
  EXPECT_EQ(g_quitRequested, 0);
}

TEST_F(CourseBonus, StepsWaitForFourTicksAndWakeWhenTheMissingTicksArrive) {
  course_.seconds = 10;
  Tick(1);
  KsGateCollisionContext context = Context(7);
  ASSERT_EQ(KsGateCollision_BeginBonus(&context), 1);  // one tick accumulated
  // The tick already gathered counts towards the next step, so 3 of 4 are missing: 3 times 4237 is
  // 12711 microseconds.
  EXPECT_EQ(varnel_task_next_wake_delay_us(), 3 * 4237);
  Tick(1);
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_WAIT);  // 2
  EXPECT_EQ(varnel_task_next_wake_delay_us(), 2 * 4237);
  // 10000 microseconds is more than the 8474 still to wait, so the delay stops at 0 instead of
  // going negative. This call moves the wake clock, not the ticks: the next step finds just 3 and
  // waits.
  KsTime_AdvanceHostClock(10000);
  EXPECT_EQ(varnel_task_next_wake_delay_us(), 0);  // the wake time has passed
  Tick(1);
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_WAIT);  // 3
  Tick(1);
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_PRESENTED);  // 4: one step
  EXPECT_EQ(course_.seconds, 8);
  // The next count has begun at the step: a whole step's wait lies ahead.
  EXPECT_EQ(g_flightAccumulatedTicks, 0);
  EXPECT_EQ(varnel_task_next_wake_delay_us(), 4 * 4237);
}

TEST_F(CourseBonus, AQuitEndsTheCountUpUnfinishedAndDropsTheSuspension) {
  course_.seconds = 5;
  KsCollisionLoopState suspended = {2, {1, 2, 3, 4}};
  KsCollisionLoop_Suspend(&suspended);
  KsGateCollisionContext context = Context(7);
  ASSERT_EQ(KsGateCollision_BeginBonus(&context), 1);
  // The quit is noticed at the next step, which ends the task without counting. The suspended loop
  // and the saved context go with it, so nothing is left to resume.
  g_quitRequested = 1;
  Tick(4);
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_DONE);
  EXPECT_EQ(varnel_task_depth(), 0);
  EXPECT_FALSE(KsCollisionLoop_IsPending());
  KsGateCollisionContext out = {};
  EXPECT_EQ(KsGateCollision_Resume(7, &out), 0);
}

TEST_F(CourseBonus, AFinishedCountUpKeepsTheSuspensionForTheResume) {
  // The start uses up the single second, so the task has just the closing step left. Finishing
  // leaves the loop state alone; it stays pending until Complete is called.
  course_.seconds = 1;
  KsCollisionLoopState suspended = {1, {5, 6, 7, 8}};
  KsCollisionLoop_Suspend(&suspended);
  KsGateCollisionContext context = Context(7);
  ASSERT_EQ(KsGateCollision_BeginBonus(&context), 1);
  RunToEnd(4);
  EXPECT_TRUE(KsCollisionLoop_IsPending());
  const KsCollisionLoopState* state = KsCollisionLoop_GetState();
  EXPECT_EQ(state->resume_kind, 1u);
  EXPECT_EQ(state->values[3], 8);
  KsCollisionLoop_Complete();
  EXPECT_FALSE(KsCollisionLoop_IsPending());
}

TEST_F(CourseBonus, CancelDropsTheWaitingContextAndTheSuspension) {
  course_.seconds = 1;
  KsCollisionLoopState suspended = {1, {}};
  KsCollisionLoop_Suspend(&suspended);
  KsGateCollisionContext context = Context(7);
  ASSERT_EQ(KsGateCollision_BeginBonus(&context), 1);
  RunToEnd(4);
  // The count-up has ended but nobody has resumed, so a cancel is in order here: it drops the
  // context and the suspension without asking to quit.
  KsCollisionLoop_Cancel();
  EXPECT_FALSE(KsCollisionLoop_IsPending());
  KsGateCollisionContext out = {};
  EXPECT_EQ(KsGateCollision_Resume(7, &out), 0);
  EXPECT_EQ(g_quitRequested, 0);
}

// Breaches of the hand-over fail the port with a message and the process
// goes on to its normal shutdown.
TEST_F(CourseBonus, HandOverBreachesFailThePortInsteadOfEndingTheProcess) {
  course_.seconds = 5;
  KsGateCollisionContext context = Context(7);
  KsGateCollisionContext out = {};
  {
    SCOPED_TRACE("a second bonus while one runs");
    // This count-up keeps running through the next two blocks, which depend on it.
    ASSERT_EQ(KsGateCollision_BeginBonus(&context), 1);
    LogCapture log;
    EXPECT_EQ(KsGateCollision_BeginBonus(&context), 0);
    EXPECT_EQ(g_quitRequested, 1);
    EXPECT_EQ(KsPort_GetExitCode(), 1);
    EXPECT_TRUE(log.Contains("Course bonus: a bonus began while another was pending"));
    EXPECT_EQ(varnel_task_depth(), 1);
    g_quitRequested = 0;
  }
  {
    SCOPED_TRACE("a resume for another object");
    LogCapture log;
    EXPECT_EQ(KsGateCollision_Resume(8, &out), 0);
    EXPECT_EQ(g_quitRequested, 1);
    EXPECT_TRUE(log.Contains("resumed with another object"));
    g_quitRequested = 0;
  }
  {
    SCOPED_TRACE("a frame abandoned during the count-up");
    KsCollisionLoopState suspended = {1, {}};
    KsCollisionLoop_Suspend(&suspended);
    LogCapture log;
    // Unlike a cancel after the count-up, this one comes while the task is still on the stack, so
    // it is a breach: the port is asked to quit and the suspension stays.
    KsCollisionLoop_Cancel();
    EXPECT_EQ(g_quitRequested, 1);
    EXPECT_TRUE(KsCollisionLoop_IsPending());  // left for the shutdown
    EXPECT_TRUE(log.Contains("abandoned during the count-up"));
    g_quitRequested = 0;
  }
  {
    SCOPED_TRACE("a full task stack");
    varnel_task_clear_all();
    KsCourseBonus_Reset();
    static const VarnelTaskOps kIdle = {[](void*) -> VarnelTaskStepResult { return VARNEL_TASK_WAIT; }, nullptr,
                                        nullptr, nullptr};
    // Tasks that do nothing but wait never pop, so the stack stays full and the bonus can't push
    // its own.
    for (int i = 0; i < VARNEL_TASK_CAPACITY; ++i) ASSERT_NE(varnel_task_push(&kIdle), nullptr);
    LogCapture log;
    EXPECT_EQ(KsGateCollision_BeginBonus(&context), 0);
    EXPECT_EQ(g_quitRequested, 1);
    EXPECT_TRUE(log.Contains("the task stack is full"));
    EXPECT_EQ(KsGateCollision_Resume(7, &out), 0);  // nothing was left pending
    g_quitRequested = 0;
  }
}

}  // namespace

namespace {

// The count-up and the frame loop share one tick count: ticks the frame loop
// gathered make a step without the clock handing out more.
TEST_F(CourseBonus, StepsArePacedByTheFrameLoopsTicks) {
  course_.seconds = 5;
  KsGateCollisionContext context = Context(7);
  ASSERT_EQ(KsGateCollision_BeginBonus(&context), 1);
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_WAIT);
  g_flightAccumulatedTicks = 4;  // the frame loop gathered a step's ticks
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_PRESENTED);
  // 5 became 4 at the start and 3 with this step, which used up the 4 ticks written in above.
  EXPECT_EQ(course_.seconds, 3);
  EXPECT_EQ(g_flightAccumulatedTicks, 0);
}

}  // namespace
