#include "port/record/replay_viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "port/config/profile.h"
#include "port/flight/flight_fixture.h"
#include "port/record/replay_save.h"
#include "port/run/run.h"
#include "varnel/task.h"
#include "varnel/xtimer.h"

using namespace vantis_test;

namespace {

// What the screen did through its services, in order, and the answers the
// test gives it.
std::vector<std::string> g_calls;
int g_playing = 0, g_fastForward = 0, g_exit = 0, g_locks = 0;
uint32_t g_index = 0, g_capacity = 100;
int16_t g_progress = -1;
uint16_t g_timer = 0;
std::vector<int16_t> g_progressDrawn;

VarnelTaskStepResult Idle(void*) { return VARNEL_TASK_WAIT; }
const VarnelTaskOps kIdle = {Idle, nullptr, nullptr, nullptr};

class ReplayScreen : public FlightSessionTest {
 protected:
  void SetUp() override {
    varnel_task_clear_all();
    g_quitRequested = 0;
    g_calls.clear();
    g_progressDrawn.clear();
    g_playing = g_fastForward = g_exit = g_locks = 0;
    g_index = 0;
    g_capacity = 100;
    g_progress = -1;
    g_timer = 0;
    KsReplayScreenServices s = {};
    s.open_screen = [] { g_calls.push_back("open"); };
    s.draw_panel = [] { g_calls.push_back("panel"); };
    s.replay_input = [] { g_calls.push_back("input"); };
    s.playing = [] { return g_playing; };
    s.fast_forward = [] { return g_fastForward; };
    s.exit_requested = [] { return g_exit; };
    s.update_screen = [] { g_calls.push_back("update"); };
    s.lock = [] { ++g_locks; };
    s.unlock = [] { --g_locks; };
    s.flip = [] { g_calls.push_back("flip"); };
    s.show_frame = [] { g_calls.push_back("show"); };
    s.clear_message_band = [] { g_calls.push_back("clear band"); };
    s.cancel_capture_view = [] { g_calls.push_back("cancel view"); };
    s.draw_progress = [](int16_t percent) { g_progressDrawn.push_back(percent); };
    s.playback_index = [] { return g_index; };
    s.capacity_frames = [] { return g_capacity; };
    s.progress_percent = &g_progress;
    s.message_timer = &g_timer;
    KsReplayScreen_SetServices(&s);
    xtimer_Set_Elapsed_Period_Us(1000000);  // a second a tick: a step's frame is one tick
  }
  void TearDown() override {
    KsReplayInput_CancelSave();
    varnel_task_clear_all();
    KsReplayScreen_SetServices(nullptr);
    FlightSessionTest::TearDown();
  }
  void Open() {
    char message[96] = "";
    ASSERT_EQ(KsReplayScreen_Begin(message, sizeof message), 1) << message;
    g_calls.clear();
  }
  FakeFlightWorld world_;
};

// A full stack does not take the screen: nothing is written through, nothing
// of the screen is set up, and the caller gets the reason.
TEST_F(ReplayScreen, AFullTaskStackRefusesTheScreenCleanly) {
  for (int i = 0; i < VARNEL_TASK_CAPACITY; ++i) ASSERT_NE(varnel_task_push(&kIdle), nullptr);
  char message[96] = "";
  EXPECT_EQ(KsReplayScreen_Begin(message, sizeof message), 0);
  EXPECT_STREQ(message, "Cannot open the replay screen: the task stack is full");
  EXPECT_EQ(varnel_task_depth(), VARNEL_TASK_CAPACITY);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(KsReplayScreen_Open(), 0);
  uint32_t saved = 0;
  Begin(KS_EDITION_98, 1);
  EXPECT_EQ(KsReplayScreen_BeginCameraControls(&saved), 0);  // no screen: no camera step
}

TEST_F(ReplayScreen, OpeningSetsUpTheCameraAndDrawsThePanelUnderTheLock) {
  char message[96] = "";
  ASSERT_EQ(KsReplayScreen_Begin(message, sizeof message), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"open", "update", "panel"}));
  EXPECT_EQ(g_locks, 0);
  EXPECT_EQ(varnel_task_depth(), 1);
  EXPECT_EQ(KsReplayScreen_Open(), 1);
}

// Stopped, a step redraws the view from the camera and simulates nothing,
// then sleeps for the edition's reference interval.
TEST_F(ReplayScreen, AStoppedReplayRedrawsTheViewAtTheReferenceInterval) {
  Open();
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_PRESENTED);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"input", "update", "flip", "show"}));
  EXPECT_EQ(g_locks, 0);
  EXPECT_EQ(world_.elapsed_ticks, 1);
  EXPECT_EQ(world_.sim_step_scale, 236);
  const int64_t wake = varnel_task_next_wake_delay_us();
  const int64_t interval = (int64_t)KsProfile_ActiveFlight()->reference_interval * 1000000;
  EXPECT_GT(wake, interval - 1000000);
  EXPECT_LE(wake, interval);
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_WAIT);  // not before the wake time
}

// While the film's name is typed, the screen reads its keys and nothing else
// and keeps the surface locked; its end drops the pending save.
TEST_F(ReplayScreen, APendingSaveHoldsTheScreenAndIsDroppedWhenTheScreenEnds) {
  Open();
  KsReplayInput_WaitForSave();
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_WAIT);
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_WAIT);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"input", "input"}));
  EXPECT_EQ(g_locks, 1);
  g_quitRequested = 1;
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_DONE);
  g_quitRequested = 0;
  EXPECT_EQ(varnel_task_depth(), 0);
  EXPECT_EQ(g_locks, 0);
  EXPECT_EQ(KsReplayInput_IsSavePending(), 0);
  EXPECT_EQ(KsReplayScreen_Open(), 0);
  EXPECT_EQ(g_calls.back(), "cancel view");
}

TEST_F(ReplayScreen, AnExitRequestClosesTheScreenAfterItsStep) {
  Open();
  g_exit = 1;
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_PRESENTED);
  EXPECT_EQ(varnel_task_depth(), 1);
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_DONE);
  EXPECT_EQ(varnel_task_depth(), 0);
  EXPECT_EQ(KsReplayScreen_Open(), 0);
}

// The number shown is the share of the film left, at most 99, drawn only
// when it changes.
TEST_F(ReplayScreen, TheProgressNumberIsTheShareLeftAndIsDrawnOnlyWhenItChanges) {
  struct Case {
    uint32_t index, capacity;
    int16_t shown;
  };
  const Case cases[] = {{0, 100, 99}, {1, 100, 99}, {50, 100, 50}, {1, 3, 67}, {2, 3, 33}, {99, 100, 1}, {100, 100, 0},
                        {120, 100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << " of " << c.capacity);
    varnel_task_clear_all();
    Open();
    g_index = c.index;
    g_capacity = c.capacity;
    g_progress = -1;
    g_progressDrawn.clear();
    EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_PRESENTED);
    EXPECT_EQ(g_progressDrawn, std::vector<int16_t>{c.shown});
    EXPECT_EQ(g_progress, c.shown);
  }
  varnel_task_clear_all();
  Open();
  g_progressDrawn.clear();
  g_progress = 42;
  g_index = 58;
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_PRESENTED);
  EXPECT_TRUE(g_progressDrawn.empty());
}

// The message line counts down by the frame's ticks and is cleared when
// they reach it.
TEST_F(ReplayScreen, TheMessageLineIsClearedWhenItsTicksRunOut) {
  struct Case {
    uint16_t timer, left;
    bool cleared;
  };
  const Case cases[] = {{0, 0, false}, {1, 0, true}, {2, 1, false}, {944, 943, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timer);
    varnel_task_clear_all();
    Open();
    g_timer = c.timer;
    EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_PRESENTED);
    EXPECT_EQ(g_timer, c.left);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "clear band"), c.cleared ? 1 : 0);
  }
}

// Native timing: every call is a camera step and the frame timing is saved.
TEST_F(ReplayScreen, UnderNativeTimingACameraStepIsAlwaysDue) {
  Begin(KS_EDITION_98, 0);
  world_.Frame(8);
  uint32_t saved = 0;
  EXPECT_EQ(KsReplayScreen_BeginCameraControls(&saved), 1);
  EXPECT_EQ(saved, (29u << 16) | 8u);
}

// Unlocked timing: a camera step is due once the reference interval has
// passed on the host clock; it takes the whole periods gone (at most 236)
// and keeps less than one period. A change of playback restarts the clock.
TEST_F(ReplayScreen, UnderUnlockedTimingTheCameraStepsAtTheReferenceInterval) {
  Begin(KS_EDITION_98, 1);
  Open();
  world_.Frame(3);
  uint32_t saved = 0;
  EXPECT_EQ(KsReplayScreen_BeginCameraControls(&saved), 0);  // a second a tick: far from due
  EXPECT_EQ(saved, ((236u / 3) << 16) | 3u);
  EXPECT_EQ(world_.elapsed_ticks, 3);

  xtimer_Set_Elapsed_Period_Us(50);
  const uint16_t interval = KsProfile_ActiveFlight()->reference_interval;
  KsReplayScreen_ResetCameraClock();
  std::this_thread::sleep_for(std::chrono::microseconds(50 * (interval + 2)));
  EXPECT_EQ(KsReplayScreen_BeginCameraControls(&saved), 1);
  EXPECT_GE(world_.elapsed_ticks, interval);
  EXPECT_LE(world_.elapsed_ticks, 236);
  EXPECT_EQ(world_.sim_step_scale, 236 / world_.elapsed_ticks);

  // Playback starting restarts the clock: no step at once.
  xtimer_Set_Elapsed_Period_Us(1000000);
  EXPECT_EQ(KsReplayScreen_BeginCameraControls(&saved), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  g_playing = 1;
  xtimer_Set_Elapsed_Period_Us(50);
  EXPECT_EQ(KsReplayScreen_BeginCameraControls(&saved), 0) << "the 20 ms before the change were dropped";
}

}  // namespace
