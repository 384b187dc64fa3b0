/*
 * Drives KsFlightFrame_TickState through live and played-back flights and checks what it calls,
 * when it waits and how it ends. A test opens a session, supplies time through the fake host's
 * clock, through g_flightAccumulatedTicks or through recorded input, then ticks and compares the
 * call names noted by the fakes. A return of 1 means the frame is over, also when a quit ended it;
 * 0 means it waits or is suspended, so frame_ must survive from one call to the next. Take empties
 * the list, so a check sees just the calls since the previous Take. The quit flag and the timer
 * period are globals that outlive a test and have to be put back.
 */
#include "port/flight/flight_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "port/config/profile.h"
#include "port/flight/collision_loop.h"
#include "port/flight/flight_frame_fakes.h"
#include "port/present/render_capture.h"
#include "port/session/port.h"
#include "port/world/flight_timing.h"
#include "support/ostrel_fixture.h"
#include "support/varnel_host_fake.h"
#include "varnel/xtimer.h"

using namespace vantis_test;
using Calls = std::vector<std::string>;

namespace {

// A flight with its timing session, the frame's neighbours as recording
// fakes and the game clock driven by the framework host's clock.
class FlightFrame : public FlightSessionTest {
 protected:
  // The host goes in first because the game clock reads its time from it; a failed install stops
  // the test here.
  void SetUp() override {
    ASSERT_EQ(varnel_set_host(host_.Table()), 1);
    KsRenderCapture_Init();
    g_quitRequested = 0;
    // The player sits in slot 0 with the camera on it.
    fakes_.world.Place(0);
    // Slot, object pointer and camera target must name the same occupied slot. A camera on an
    // empty slot makes the input step reset the view, which would add a call to the lists compared
    // below.
    fakes_.world.player.slot = 0;
    fakes_.world.player.object = &fakes_.world.objects[0];
    fakes_.world.camera.target = 0;
  }
  // The session closes while the host is still installed, so the clock it uses stays available
  // until the end. The period is set back to 4000 because a flight of the other edition leaves
  // 4237 behind for the next test.
  void TearDown() override {
    KsRenderCapture_Shutdown();
    FlightSessionTest::TearDown();
    varnel_clear_host();
    g_quitRequested = 0;
    xtimer_Set_Elapsed_Period_Us(4000);
  }
  // A live flight at the native rate of `edition` whose clock starts now.
  void Live(int32_t edition) {
    Begin(edition, 0);
    KsFlightFrame_ResumeClock();
  }
  // The fake clock stands still unless a test moves it here, so waits can be checked to the
  // microsecond.
  void Advance(uint64_t us) { host_.now_us += us; }
  // The fields left at zero form a valid record: no key and no throttle command. Only the length
  // matters to the frame tests.
  static KsFlightInputValues Recorded(uint8_t ticks) {
    KsFlightInputValues values = {};
    values.ticks = ticks;
    return values;
  }
  // Reads the flag from a saved copy of the timing state, which leaves the session itself
  // unchanged.
  static bool AdvanceOpen() {
    KsFlightTimingState state;
    KsFlightTiming_Save(&state);
    return state.advance_open != 0;
  }

  VarnelHostFake host_;
  FlightFrameFakes fakes_;
  // Zeroed, so state 0: the next tick starts a new frame. Any other state means a frame is
  // part-run and will be resumed.
  KsFlightFrame frame_ = {};
};

TEST_F(FlightFrame, AFrameRunsItsStagesInTheFlightsOrder) {
  Live(KS_EDITION_98);
  fakes_.surface_active = fakes_.course = fakes_.debris_enabled = 1;
  fakes_.sounds_loaded = fakes_.speech_queued = 1;
  // Everything up to the flip is the same for both kinds of display; only the call after it
  // differs.
  const Calls head = {"ui", "control step", "time", "groups", "ai", "surface guns", "course guns",
                      "weapons", "dynamics", "screen", "panel", "debris", "collisions", "move", "animation",
                      "logic", "messages", "music state", "speech", "flyby", "engine loop", "flip"};
  for (int hardware : {0, 1}) {
    SCOPED_TRACE(hardware);
    fakes_.hardware_3d = hardware;
    // Writing the ticks directly makes the frame due without moving the clock; 8 ticks are enough
    // for a step.
    g_flightAccumulatedTicks = 8;
    ASSERT_EQ(KsFlightFrame_TickState(&frame_), 1);
    Calls expected = head;
    expected.push_back(hardware ? "clear buffers" : "blit");
    EXPECT_EQ(fakes_.Take(), expected);
    EXPECT_EQ(frame_.state, 0);
    EXPECT_FALSE(AdvanceOpen());
  }

  // The quiet frame: no surface, course, debris or sounds; the readout on.
  fakes_.surface_active = fakes_.course = fakes_.debris_enabled = fakes_.sounds_loaded = 0;
  // speech_queued is still 1 here, yet "speech" is missing from the list below: queued speech also
  // needs the sounds loaded, as does the flyby. The music state and the engine loop run
  // regardless.
  fakes_.hardware_3d = 0;
  g_showSimStepScale = 1;
  g_flightAccumulatedTicks = 8;
  ASSERT_EQ(KsFlightFrame_TickState(&frame_), 1);
  EXPECT_EQ(fakes_.Take(), (Calls{"step scale 29", "ui", "control step", "time", "groups", "ai",
                                  "weapons", "dynamics", "screen", "panel", "collisions", "move", "animation",
                                  "logic", "messages", "music state", "engine loop", "flip", "blit"}));
}

// The program's lines for the message band are shown by the next world
// step, in the order posted, before the band updates, and once; withdrawn
// lines never show.
TEST_F(FlightFrame, PostedNoticesShowOnceInTheNextWorldStep) {
  Live(KS_EDITION_98);
  KsFlightFrame_PostNotice("first");
  KsFlightFrame_PostNotice("second");
  g_flightAccumulatedTicks = 8;
  ASSERT_EQ(KsFlightFrame_TickState(&frame_), 1);
  Calls calls = fakes_.Take();
  const auto at = std::find(calls.begin(), calls.end(), "notice first");
  ASSERT_NE(at, calls.end());
  // Compares three neighbouring calls, so a call slipping in between the notices and the band's
  // update fails the test too.
  EXPECT_EQ(Calls(at, at + 3), (Calls{"notice first", "notice second", "messages"}));
  g_flightAccumulatedTicks = 8;
  ASSERT_EQ(KsFlightFrame_TickState(&frame_), 1);
  calls = fakes_.Take();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("notice", 0) == 0; }),
            0);
  KsFlightFrame_PostNotice("withdrawn");
  // A null notice withdraws the lines posted and not yet shown.
  KsFlightFrame_PostNotice(nullptr);
  g_flightAccumulatedTicks = 8;
  ASSERT_EQ(KsFlightFrame_TickState(&frame_), 1);
  calls = fakes_.Take();
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "notice withdrawn"), calls.end());
}

// With a 4000 us tick, three missing ticks give a wake delay of 12000 us; after 11999 us the delay
// is 1. The part of a tick already passed therefore counts towards the next one and must not be
// dropped when the clock is sampled.
TEST_F(FlightFrame, AFrameWaitsUntilTheStepsTicksHaveAccumulated) {
  struct Case {
    int32_t edition;
    uint32_t period_us;
  };
  for (const Case& c : {Case{KS_EDITION_98, 4000}, Case{KS_EDITION_93, 4237}}) {
    SCOPED_TRACE(c.edition);
    Live(c.edition);
    ASSERT_EQ(xtimer_Elapsed_Period_Us(), c.period_us);
    uint16_t step = KsFlightTiming_StepTicks();
    ASSERT_GT(step, 3);
    // Three ticks short of a step: the frame waits for exactly those.
    Advance((uint64_t)(step - 3) * c.period_us);
    EXPECT_EQ(KsFlightFrame_TickState(&frame_), 0);
    EXPECT_EQ(frame_.state, 0);
    EXPECT_EQ(g_flightAccumulatedTicks, step - 3);
    EXPECT_EQ(KsFlightFrame_NextWakeDelayUs(&frame_), 3u * c.period_us);
    EXPECT_TRUE(fakes_.Take().empty());
    Advance(3 * c.period_us - 1);
    EXPECT_EQ(KsFlightFrame_TickState(&frame_), 0);
    EXPECT_EQ(KsFlightFrame_NextWakeDelayUs(&frame_), 1u);
    Advance(1);
    EXPECT_EQ(KsFlightFrame_TickState(&frame_), 1);
    EXPECT_EQ(fakes_.world.elapsed_ticks, step);
    EXPECT_EQ(g_previousFrameMeasuredTicks, step);
    EXPECT_EQ(g_flightAccumulatedTicks, 0);
    fakes_.Take();
    // Closes this edition's session before the next Begin. The qualified call skips the fixture's
    // own TearDown, so the host and the capture stay installed; the base version runs once more at
    // the test's end and has to bear that.
    FlightSessionTest::TearDown();
  }
}

TEST_F(FlightFrame, TheFramesLengthComesFromTheAccumulatedTicks) {
  Live(KS_EDITION_98);
  struct Case {
    uint16_t accumulated;
    uint8_t measure;  // calcframerate before the frame
    uint16_t ticks, scale;
  };
  // The scale is 236 divided by the frame's ticks, rounded down: 236 / 8 = 29.5 gives 29 and 236 /
  // 20 gives 11. Longer frames are cut to 236 ticks, while the measured count keeps the raw 300 or
  // 237. The rows depend on their order: the last one reuses the 20 ticks of the row before it.
  const Case cases[] = {
      {8, 1, 8, 29},     {236, 1, 236, 1}, {300, 1, 236, 1},  // a stall counts as one second
      {237, 1, 236, 1},  {20, 1, 20, 11},
      {50, 0, 20, 11},   // right after a pause the previous frame's length stands
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accumulated);
    g_flightAccumulatedTicks = c.accumulated;
    calcframerate = c.measure;
    ASSERT_EQ(KsFlightFrame_TickState(&frame_), 1);
    EXPECT_EQ(fakes_.world.elapsed_ticks, c.ticks);
    EXPECT_EQ(fakes_.world.sim_step_scale, c.scale);
    EXPECT_EQ(g_previousFrameMeasuredTicks, c.accumulated);
    EXPECT_EQ(calcframerate, 1);
  }
}

TEST_F(FlightFrame, PlaybackTakesEachFramesLengthFromItsRecord) {
  // The clock is not resumed here, since playback takes its time from the records.
  Begin(KS_EDITION_98, 0);
  fakes_.world.replay_view_mode = 1;
  for (uint8_t ticks : {8, 3, 250}) fakes_.AddRecord(Recorded(ticks));
  EXPECT_EQ(KsFlightFrame_NextWakeDelayUs(&frame_), UINT64_MAX);  // playback sets its own pace
  // 236 / 3 = 78.67 gives 78. 236 / 250 would round to 0 and is raised to 1, and the 250 ticks are
  // not cut to 236 as in a live frame, which would no longer match the recorded flight.
  const uint16_t scales[] = {29, 78, 1};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(KsFlightFrame_TickState(&frame_), 1);
    // Byte 7 of a 13-byte record holds the frame's length.
    EXPECT_EQ(fakes_.world.elapsed_ticks, fakes_.buffer[i * 13 + 7]);
    EXPECT_EQ(fakes_.world.sim_step_scale, scales[i]);
    EXPECT_EQ(fakes_.pointer, fakes_.buffer + (i + 1) * 13);
  }
  Calls calls = fakes_.Take();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "panel"), 0);  // no panel during playback
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "screen"), 3);
  // but the panel's target upkeep, which the recorded flight ran with its
  // panel, at the panel's place in every frame.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "target upkeep"), 3);
  // find stops at the first match, so the order is checked for the first of the three frames; the
  // count above covers the others.
  const auto upkeep = std::find(calls.begin(), calls.end(), "target upkeep");
  EXPECT_LT(std::find(calls.begin(), calls.end(), "dynamics"), upkeep);
  EXPECT_LT(upkeep, std::find(calls.begin(), calls.end(), "collisions"));
  EXPECT_EQ(g_quitRequested, 0);
}

TEST_F(FlightFrame, PlaybackFailsThePortOnAZeroLengthFrameOrAnEndedRecording) {
  Begin(KS_EDITION_98, 0);
  fakes_.world.replay_view_mode = 1;
  {
    SCOPED_TRACE("zero-length frame");
    fakes_.AddRecord(Recorded(0));
    LogCapture log;
    EXPECT_EQ(KsFlightFrame_TickState(&frame_), 1);
    EXPECT_EQ(g_quitRequested, 1);
    EXPECT_TRUE(log.Contains("Flight recording contains a zero-duration frame"));
    EXPECT_TRUE(fakes_.Take().empty());  // no input, no world step
    EXPECT_EQ(frame_.state, 0);
    // The flag has to be cleared between blocks, because with a quit pending a tick returns 1
    // without running anything.
    g_quitRequested = 0;
  }
  {
    SCOPED_TRACE("the input buffer's end");
    fakes_.pointer = fakes_.buffer + sizeof fakes_.buffer - 12;  // no whole record left
    LogCapture log;
    EXPECT_EQ(KsFlightFrame_TickState(&frame_), 1);
    EXPECT_EQ(g_quitRequested, 1);
    EXPECT_TRUE(log.Contains("Flight recording reads past its input buffer"));
    EXPECT_TRUE(fakes_.Take().empty());
    g_quitRequested = 0;
  }
  {
    SCOPED_TRACE("no record left");
    // The text expected in the log is the fakes' replay_error, so the recording's own reason is
    // what gets reported.
    fakes_.records_available = 0;
    LogCapture log;
    EXPECT_EQ(KsFlightFrame_TickState(&frame_), 1);
    EXPECT_EQ(g_quitRequested, 1);
    EXPECT_TRUE(log.Contains("the recording is truncated"));
    EXPECT_TRUE(fakes_.Take().empty());
  }
}

// Two suspensions make three ticks for one frame: 0, 0, then 1. The ticks are supplied once, as
// resuming needs no new time, and the wake delay is UINT64_MAX because the clock does not decide
// when a part-run frame goes on. The advance stays open until the last call; repeating an earlier
// stage would move the world twice.
TEST_F(FlightFrame, ASuspendedCollisionPassResumesWithoutRepeatingTheEarlierStages) {
  Live(KS_EDITION_98);
  fakes_.collision_suspensions = 2;
  g_flightAccumulatedTicks = 8;
  EXPECT_EQ(KsFlightFrame_TickState(&frame_), 0);
  EXPECT_EQ(frame_.state, 3);
  Calls first = fakes_.Take();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.back(), "collisions");
  EXPECT_EQ(std::count(first.begin(), first.end(), "time"), 1);
  EXPECT_EQ(KsFlightFrame_NextWakeDelayUs(&frame_), UINT64_MAX);  // part-run

  EXPECT_EQ(KsFlightFrame_TickState(&frame_), 0);
  EXPECT_EQ(fakes_.Take(), Calls{"collisions"});
  EXPECT_TRUE(AdvanceOpen());

  EXPECT_EQ(KsFlightFrame_TickState(&frame_), 1);
  Calls last = fakes_.Take();
  ASSERT_GE(last.size(), 2u);
  EXPECT_EQ(last[0], "collisions");
  EXPECT_EQ(last[1], "move");
  EXPECT_EQ(std::count(last.begin(), last.end(), "time"), 0);
  EXPECT_EQ(frame_.state, 0);
  EXPECT_FALSE(AdvanceOpen());
}

TEST_F(FlightFrame, CancellingAPartRunFrameDropsTheSuspensionAndClosesTheAdvance) {
  Live(KS_EDITION_98);
  fakes_.collision_suspensions = 1;
  g_flightAccumulatedTicks = 8;
  ASSERT_EQ(KsFlightFrame_TickState(&frame_), 0);
  ASSERT_TRUE(KsCollisionLoop_IsPending());
  KsFlightFrame_CancelState(&frame_);
  EXPECT_FALSE(KsCollisionLoop_IsPending());
  EXPECT_FALSE(AdvanceOpen());
  EXPECT_EQ(frame_.state, 0);
  EXPECT_EQ(frame_.captured, 0);
  EXPECT_EQ(g_quitRequested, 0);
  // The next call starts a new frame.
  fakes_.Take();
  g_flightAccumulatedTicks = 8;
  EXPECT_EQ(KsFlightFrame_TickState(&frame_), 1);
  // A frame still part-run would start with "collisions" instead.
  EXPECT_EQ(fakes_.Take().front(), "ui");
}

TEST_F(FlightFrame, AFrameEndsWithoutAWorldStepWhenTheMissionEndsOrTheViewerTookAnEvent) {
  Live(KS_EDITION_98);
  for (int viewer : {0, 1}) {
    SCOPED_TRACE(viewer);
    // One cause at a time: the first pass ends the mission, the second has only the viewer's
    // event.
    fakes_.world.mission_end = viewer ? 0 : 1;
    fakes_.viewer_event_in_ui = viewer;
    g_flightAccumulatedTicks = 8;
    ASSERT_EQ(KsFlightFrame_TickState(&frame_), 1);
    EXPECT_EQ(fakes_.Take(), (Calls{"ui", "control step"}));
    EXPECT_EQ(frame_.state, 0);
    EXPECT_FALSE(AdvanceOpen());
  }
  // A flag left from an earlier frame is cleared when the next one starts.
  fakes_.world.mission_end = 0;
  fakes_.viewer_event_in_ui = 0;
  fakes_.event_consumed = 1;
  g_flightAccumulatedTicks = 8;
  ASSERT_EQ(KsFlightFrame_TickState(&frame_), 1);
  Calls calls = fakes_.Take();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "time"), 1);
}

TEST_F(FlightFrame, AQuitEndsTheFrameAndItsAdvanceAfterTheStageItHappenedIn) {
  Live(KS_EDITION_98);
  struct Case {
    const char* failing;
    const char* next_stage;  // the first call of the stage that must not run
  };
  // Calls of the failing stage itself may still follow, such as the control step after "ui", so
  // only the next stage's first call is ruled out. The flip belongs to the last stage; its empty
  // name matches no call.
  for (const Case& c : {Case{"ui", "time"}, Case{"dynamics", "collisions"}, Case{"collisions", "move"},
                        Case{"flip", ""}}) {
    SCOPED_TRACE(c.failing);
    fakes_.fail_at = c.failing;
    g_flightAccumulatedTicks = 8;
    EXPECT_EQ(KsFlightFrame_TickState(&frame_), 1);
    Calls calls = fakes_.Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), c.failing), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), c.next_stage), 0);
    EXPECT_FALSE(AdvanceOpen());
    // A second call after the quit runs nothing.
    EXPECT_EQ(KsFlightFrame_TickState(&frame_), 1);
    EXPECT_TRUE(fakes_.Take().empty());
    // The frame is reset while the quit still stands, so the next case begins with a new frame.
    KsFlightFrame_CancelState(&frame_);
    g_quitRequested = 0;
  }
}

// The first frame draws and 236 ticks are then due. Frames 1 to 29 use 232 of them, and the 4 left
// are less than a frame, so frame 29 draws. The remainder carries over: 4 + 236 = 240 ticks are 30
// frames, hence 59. A timer restarted at 236 would draw at 58.
TEST_F(FlightFrame, FastForwardDrawsOnePicturePerSecondOfGameTime) {
  Begin(KS_EDITION_98, 0);
  fakes_.world.replay_view_mode = 1;
  fakes_.fast_forward = 1;
  for (int i = 0; i < 60; ++i) fakes_.AddRecord(Recorded(8));
  std::vector<int> drawn;
  for (int i = 0; i < 60; ++i) {
    ASSERT_EQ(KsFlightFrame_TickState(&frame_), 1);
    Calls calls = fakes_.Take();
    // Frames that draw nothing still keep the player's target.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "target upkeep"), 1);
    if (std::count(calls.begin(), calls.end(), "screen")) {
      drawn.push_back(i);
      EXPECT_EQ(calls.back(), "blit");  // a drawn picture is flipped
    } else {
      EXPECT_EQ(std::count(calls.begin(), calls.end(), "flip"), 0);
    }
  }
  // 236 ticks of 8-tick frames: the first frame, then every frame that takes
  // the timer below a frame's length.
  EXPECT_EQ(drawn, (std::vector<int>{0, 29, 59}));
}

TEST_F(FlightFrame, TheOscillatorStepsEveryTenthReferencePeriodBetweenZeroAndFour) {
  Live(KS_EDITION_98);
  std::vector<int> values;
  for (int frame = 1; frame <= 60; ++frame) {
    g_flightAccumulatedTicks = 8;
    ASSERT_EQ(KsFlightFrame_TickState(&frame_), 1);
    // Ten frames of 8 ticks lie between samples, so each sample is one step on. The value turns at
    // 0 without staying there for a second step.
    if (frame % 10 == 0) values.push_back(g_flightOscillator.value);
  }
  EXPECT_EQ(values, (std::vector<int>{3, 2, 1, 0, 1, 2}));
}

}  // namespace
