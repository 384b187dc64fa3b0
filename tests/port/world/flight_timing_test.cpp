/*
 * Drives the flight timing frame by frame and checks when reference work falls due, what gets
 * counted and which saved records are accepted. In an unlocked session the ticks of successive
 * frames add up until they fill the edition's interval; in a native session a frame lasts one
 * interval and is due at once. The timing state lives behind free functions, not in the fixture,
 * so a test that needs several sessions tears one down before beginning the next. Counters without
 * a getter here are read back through a saved record.
 */
#include "port/world/flight_timing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "port/config/profile.h"
#include "port/flight/flight_fixture.h"
#include "support/ostrel_fixture.h"

using namespace vantis_test;

namespace {

// A flight of one edition at one rate with its timing session begun.
class FlightTiming : public FlightSessionTest {
 protected:
  // One whole frame of `ticks`; returns whether reference work was due.
  int Frame(uint16_t ticks) {
    world_.Frame(ticks);
    KsFlightTiming_BeginAdvance(ticks);
    // Read while the advance is open: a closed record still marked due is one that
    // KsFlightTiming_Check refuses.
    int due = KsFlightTiming_ReferenceDue();
    KsFlightTiming_MovementCompleted();
    KsFlightTiming_EndAdvance();
    return due;
  }
  static KsFlightTimingState Saved() {
    KsFlightTimingState state;
    KsFlightTiming_Save(&state);
    return state;
  }

  FakeFlightWorld world_;
};

TEST_F(FlightTiming, UnlockedFramesCompleteAPeriodOnlyWhenTheirTicksReachTheInterval) {
  struct Case {
    std::vector<uint16_t> frames;
    // One entry per frame, while the two counters below are the values left after the last frame.
    std::vector<int> due;
    uint16_t remainder;
    uint32_t overdue;
  };
  // With an interval of 8, a 20-tick frame holds two periods and 4 ticks over: one period is due,
  // the other counts as overdue. Frames of 1 and 24 ticks make 25, which is three periods, so two
  // are overdue and 1 tick remains. Reaching the interval exactly, as 7 + 1 does, completes the
  // period.
  const Case cases[] = {
      {{3, 3, 3}, {0, 0, 1}, 1, 0},
      {{20}, {1}, 4, 1},
      {{8, 8}, {1, 1}, 0, 0},
      {{7, 1, 1}, {0, 1, 0}, 1, 0},
      {{1, 24}, {0, 1}, 1, 2},
  };
  for (const Case& c : cases) {
    Begin(KS_EDITION_98, 1);
    std::vector<int> due;
    for (uint16_t ticks : c.frames) due.push_back(Frame(ticks));
    KsFlightTimingState state = Saved();
    EXPECT_EQ(due, c.due) << "frames from " << c.frames[0];
    EXPECT_EQ(state.period_remainder, c.remainder) << "frames from " << c.frames[0];
    EXPECT_EQ(state.overdue_periods, c.overdue) << "frames from " << c.frames[0];
    // Frames that complete no period still count as advances.
    EXPECT_EQ(state.advance_serial, c.frames.size());
    // Ends this case's session so the next starts from zero. GoogleTest calls TearDown again after
    // the body, so it has to stand a second call.
    TearDown();
  }
}

TEST_F(FlightTiming, NativeFramesLastOneIntervalOfTheEditionAndAlwaysRunReferenceWork) {
  const struct {
    int32_t edition;
    uint16_t interval;
  } cases[] = {{KS_EDITION_98, 8}, {KS_EDITION_94, 4}, {KS_EDITION_93, 4}};
  for (const auto& c : cases) {
    Begin(c.edition, 0);
    EXPECT_EQ(KsFlightTiming_IsUnlocked(), 0);
    EXPECT_EQ(KsFlightTiming_StepTicks(), c.interval);
    EXPECT_EQ(KsFlightTiming_ReferenceTicks(), c.interval);
    for (int frame = 0; frame < 3; ++frame) {
      world_.Frame(c.interval);
      KsFlightTiming_BeginAdvance(c.interval);
      EXPECT_EQ(KsFlightTiming_ReferenceDue(), 1);
      EXPECT_EQ(KsFlightTiming_ReferenceElapsed(), c.interval);
      EXPECT_EQ(KsFlightTiming_MissionPoseElapsed(5), c.interval);
      EXPECT_EQ(KsFlightTiming_MissionPoseElapsed(5), c.interval) << "native poses advance on every call";
      KsFlightTiming_EndAdvance();
    }
    KsFlightTimingState state = Saved();
    // Native poses are not tracked per advance, so the serial stays 0; a native record with a
    // served slot would fail the check below.
    EXPECT_EQ(state.pose_serials[5], 0u);
    EXPECT_EQ(KsFlightTiming_Check(&state, c.edition, 0), 1);
    TearDown();
  }
  Begin(KS_EDITION_94, 1);
  EXPECT_EQ(KsFlightTiming_StepTicks(), 1) << "unlocked frames may be one tick";
}

TEST_F(FlightTiming, WithoutASessionTimingIsNativeAtEightTicksAndCountsNothing) {
  world_.Frame(3);
  KsFlightTiming_BeginAdvance(3);
  EXPECT_EQ(KsFlightTiming_IsUnlocked(), 0);
  EXPECT_EQ(KsFlightTiming_ReferenceTicks(), 8);
  EXPECT_EQ(KsFlightTiming_ReferenceDue(), 1);
  EXPECT_EQ(KsFlightTiming_ReferenceElapsed(), 3) << "the frame's own ticks";
  EXPECT_EQ(KsFlightTiming_AdvanceSerial(), 0u);
  // A session of a DOS flight ends with the interval back at 8.
  Begin(KS_EDITION_94, 1);
  EXPECT_EQ(KsFlightTiming_ReferenceTicks(), 4);
  Frame(3);
  KsFlightTiming_EndSession();
  EXPECT_EQ(KsFlightTiming_ReferenceTicks(), 8);
  EXPECT_EQ(KsFlightTiming_AdvanceSerial(), 0u);
  EXPECT_EQ(KsFlightTiming_IsUnlocked(), 0);
}

TEST_F(FlightTiming, AnUnlockedPoseSlotIsServedOncePerAdvanceAndOnlyWhenAPeriodIsDue) {
  Begin(KS_EDITION_98, 1);
  world_.Frame(4);
  KsFlightTiming_BeginAdvance(4);
  EXPECT_EQ(KsFlightTiming_MissionPoseElapsed(3), 0) << "no period completes";
  EXPECT_EQ(KsFlightTiming_ReferenceElapsed(), 0);
  KsFlightTiming_EndAdvance();
  // 4 + 4 ticks fill the interval of 8, so this second advance is due and a pose gets the whole
  // interval, not the frame's 4 ticks.
  KsFlightTiming_BeginAdvance(4);
  EXPECT_EQ(KsFlightTiming_MissionPoseElapsed(3), 8);
  EXPECT_EQ(KsFlightTiming_MissionPoseElapsed(3), 0) << "served once in this advance";
  EXPECT_EQ(KsFlightTiming_MissionPoseElapsed(63), 8) << "other slots keep their own service";
  // Slots run from 0 to 63; one past the end gets 0 even while a period is due.
  EXPECT_EQ(KsFlightTiming_MissionPoseElapsed(64), 0);
  EXPECT_EQ(KsFlightTiming_ReferenceElapsed(), 8);
  KsFlightTiming_EndAdvance();
  EXPECT_EQ(KsFlightTiming_MissionPoseElapsed(3), 0) << "no advance open";
  KsFlightTiming_BeginAdvance(8);
  EXPECT_EQ(KsFlightTiming_MissionPoseElapsed(3), 8) << "the next period serves it again";
  KsFlightTiming_EndAdvance();
  // A slot stores the serial of the advance that last served it, here the third. Comparing it with
  // the current serial is enough to refuse a second service.
  EXPECT_EQ(Saved().pose_serials[3], 3u);
}

TEST_F(FlightTiming, MovementCountsOncePerAdvanceAndAnimationEventsFollowIt) {
  Begin(KS_EDITION_98, 1);
  KsFlightTiming_BeginAdvance(5);
  KsFlightTiming_AnimationEvent();
  EXPECT_EQ(KsFlightTiming_AnimationSerial(), 0u) << "movement not done yet";
  KsFlightTiming_MovementCompleted();
  KsFlightTiming_MovementCompleted();
  EXPECT_EQ(KsFlightTiming_CompletedMovementTicks(), 5u);
  KsFlightTiming_AnimationEvent();
  KsFlightTiming_EndAdvance();
  // With the advance closed, neither this completion nor the event after it may change the counts.
  KsFlightTiming_MovementCompleted();
  KsFlightTiming_AnimationEvent();
  EXPECT_EQ(KsFlightTiming_CompletedMovementTicks(), 5u);
  EXPECT_EQ(KsFlightTiming_AnimationSerial(), 1u);
  EXPECT_EQ(KsFlightTiming_AnimationTime(), 5u);
  KsFlightTiming_BeginAdvance(0);
  EXPECT_EQ(KsFlightTiming_AdvanceSerial(), 1u) << "a frame of no ticks opens no advance";
}

TEST_F(FlightTiming, ReferenceWorkRunsOnAClockOfOneIntervalAndGetsTheFrameClockBack) {
  Begin(KS_EDITION_98, 1);
  world_.Frame(3);
  uint32_t saved = KsFlightTiming_EnterReference();
  // The saved clock packs the step scale into the high 16 bits and the ticks into the low 16. The
  // scales here match 236 divided by the ticks, rounded down: 78 for 3, 29 for 8 and 59 for 4.
  EXPECT_EQ(saved, (78u << 16) | 3u);
  EXPECT_EQ(world_.elapsed_ticks, 8);
  EXPECT_EQ(world_.sim_step_scale, 29);
  KsFlightTiming_RestoreClock(saved);
  EXPECT_EQ(world_.elapsed_ticks, 3);
  EXPECT_EQ(world_.sim_step_scale, 78);
  TearDown();
  Begin(KS_EDITION_94, 0);
  world_.Frame(4);
  KsFlightTiming_RestoreClock(KsFlightTiming_EnterReference());
  EXPECT_EQ(world_.elapsed_ticks, 4) << "native frames keep their clock";
  EXPECT_EQ(world_.sim_step_scale, 59);
}

TEST_F(FlightTiming, DroppedPeriodsAreReportedEvery256) {
  Begin(KS_EDITION_98, 1);
  LogCapture log;
  Frame(8 * 256);  // 255 dropped
  EXPECT_EQ(log.Count("dropped"), 0);
  // Two periods, one of them dropped: 255 + 1 reaches 256 and logs. The next long frame brings the
  // total to 511, which stays quiet until one more makes 512.
  Frame(16);
  EXPECT_EQ(log.Count("ks.flight.timing: dropped 256 overdue reference periods"), 1);
  Frame(8 * 256);
  EXPECT_EQ(log.Count("dropped"), 1);
  Frame(16);
  EXPECT_EQ(log.Count("ks.flight.timing: dropped 512 overdue reference periods"), 1);
  // The count saturates.
  KsFlightTimingState state = Saved();
  state.overdue_periods = UINT32_MAX - 1;
  ASSERT_EQ(KsFlightTiming_Restore(&state), 1);
  // Five periods drop four, which would wrap the 32-bit count round to 2 if it were not held at
  // the maximum.
  Frame(8 * 5);
  EXPECT_EQ(Saved().overdue_periods, UINT32_MAX);
}

TEST_F(FlightTiming, SessionStartLogsTheModeAndAWorldResetKeepsIt) {
  LogCapture log;
  Begin(KS_EDITION_94, 1);
  EXPECT_EQ(log.Count("ks.flight.timing: flight timing: unlocked, reference interval 4 ticks"), 1);
  Frame(3);
  Frame(3);
  KsFlightTiming_ResetWorld();
  KsFlightTimingState state = Saved();
  KsFlightTimingState expected;
  // Clears any padding as well, since memcmp compares every byte of the record.
  std::memset(&expected, 0, sizeof expected);
  expected.mode = 1;
  expected.reference_interval = 4;
  EXPECT_EQ(std::memcmp(&state, &expected, sizeof state), 0);
  TearDown();
  Begin(KS_EDITION_98, 0);
  EXPECT_EQ(log.Count("ks.flight.timing: flight timing: native, reference interval 8 ticks"), 1);
}

TEST_F(FlightTiming, ASnapshotRecordIsCheckedAgainstTheFlightBeforeItIsInstalled) {
  Begin(KS_EDITION_98, 1);
  Frame(3);
  Frame(20);
  world_.Frame(8);
  // Carries on from remainder 7 (3 + 20 = 23 ticks): 7 + 6 = 13 completes a period and leaves 5.
  // The record is therefore saved open and due, at serial 3, with movement, animation and slot 2
  // all marked.
  KsFlightTiming_BeginAdvance(6);
  KsFlightTiming_MovementCompleted();
  KsFlightTiming_AnimationEvent();
  KsFlightTiming_MissionPoseElapsed(2);
  const KsFlightTimingState good = Saved();
  ASSERT_EQ(KsFlightTiming_Check(&good, KS_EDITION_98, 1), 1);
  struct Case {
    const char* what;
    void (*mend)(KsFlightTimingState*);
    int32_t edition;
    uint32_t rate;
  };
  // Each case breaks one rule of the good record. Where a change would trip a second rule, the
  // related fields change too: mode 2 is paired with rate 2 so that the two agree, and serial 0
  // also resets the animation and pose serials that would otherwise be ahead.
  const Case cases[] = {
      {"other rate", [](KsFlightTimingState*) {}, KS_EDITION_98, 0},
      {"other edition's interval", [](KsFlightTimingState*) {}, KS_EDITION_94, 1},
      {"unknown edition", [](KsFlightTimingState*) {}, 7, 1},
      {"mode 2", [](KsFlightTimingState* r) { r->mode = 2; }, KS_EDITION_98, 2},
      {"remainder at interval", [](KsFlightTimingState* r) { r->period_remainder = 8; }, KS_EDITION_98, 1},
      {"open without ticks", [](KsFlightTimingState* r) { r->advance_ticks = 0; }, KS_EDITION_98, 1},
      {"ticks while closed", [](KsFlightTimingState* r) { r->advance_open = 0; }, KS_EDITION_98, 1},
      {"open at serial 0",
       [](KsFlightTimingState* r) { r->advance_serial = r->animation_serial = 0, r->pose_serials[2] = 0; },
       KS_EDITION_98, 1},
      {"closed but due",
       [](KsFlightTimingState* r) { r->advance_open = 0, r->advance_ticks = 0, r->movement_done = 0; },
       KS_EDITION_98, 1},
      {"animation ahead of advances", [](KsFlightTimingState* r) { r->animation_serial = r->advance_serial + 1; },
       KS_EDITION_98, 1},
      {"animation ahead of movement", [](KsFlightTimingState* r) { r->animation_time = r->movement_ticks + 1; },
       KS_EDITION_98, 1},
      {"pose ahead", [](KsFlightTimingState* r) { r->pose_serials[63] = r->advance_serial + 1; }, KS_EDITION_98, 1},
  };
  for (const Case& c : cases) {
    KsFlightTimingState bad = good;
    c.mend(&bad);
    EXPECT_EQ(KsFlightTiming_Check(&bad, c.edition, c.rate), 0) << c.what;
  }
  // Native records hold no unlocked state.
  KsFlightTimingState native = {};
  // The interval must match the edition even in a native record, so a zeroed record alone would
  // not do as the valid base.
  native.reference_interval = 8;
  ASSERT_EQ(KsFlightTiming_Check(&native, KS_EDITION_98, 0), 1);
  const Case natives[] = {
      {"remainder", [](KsFlightTimingState* r) { r->period_remainder = 1; }, KS_EDITION_98, 0},
      {"overdue", [](KsFlightTimingState* r) { r->overdue_periods = 1; }, KS_EDITION_98, 0},
      {"open, not due",
       [](KsFlightTimingState* r) { r->advance_open = 1, r->advance_ticks = 8, r->advance_serial = 1; },
       KS_EDITION_98, 0},
      {"pose served",
       [](KsFlightTimingState* r) { r->advance_serial = 1, r->pose_serials[0] = 1; }, KS_EDITION_98, 0},
  };
  for (const Case& c : natives) {
    KsFlightTimingState bad = native;
    c.mend(&bad);
    EXPECT_EQ(KsFlightTiming_Check(&bad, c.edition, c.rate), 0) << c.what;
  }

  // Restore installs only a consistent record, and only in a session.
  KsFlightTiming_EndAdvance();
  KsFlightTimingState bad = good;
  // One beyond the interval of 8; a valid remainder is at most 7.
  bad.period_remainder = 9;
  EXPECT_EQ(KsFlightTiming_Restore(&bad), 0);
  EXPECT_EQ(KsFlightTiming_AdvanceSerial(), 3u) << "a refused record changes nothing";
  EXPECT_EQ(KsFlightTiming_Restore(&good), 1);
  KsFlightTimingState back = Saved();
  // The advance was ended before the restore, so matching bytes also show that it is open again.
  EXPECT_EQ(std::memcmp(&back, &good, sizeof back), 0);
  // The period is still due, but the restored serial of slot 2 equals the advance serial, 3, so
  // the pose is not advanced twice.
  EXPECT_EQ(KsFlightTiming_MissionPoseElapsed(2), 0) << "slot 2 was served in the restored advance";
  KsFlightTiming_EndSession();
  EXPECT_EQ(KsFlightTiming_Restore(&good), 0) << "no session";
}

}  // namespace
