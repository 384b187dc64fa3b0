#include "port/world/player_timing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "port/config/profile.h"
#include "port/flight/flight_fixture.h"
#include "port/input/flight_controls.h"
#include "port/world/flight_timing.h"

using namespace vantis_test;

namespace {

class PlayerTiming : public FlightSessionTest {
 protected:
  void SetUp() override {
    KsPlayerTiming_Reset();
    world_.player.slot = 0;
    world_.player.object = &world_.Place(0, 10, 20, 30);
    world_.player.craft = &world_.craft[0];
    world_.craft[0].ionSystemFlags = KS_CRAFT_SYSTEM_FLIGHT_CONTROL;
  }
  static KsPlayerTimingRecord Saved() {
    KsPlayerTimingRecord record;
    KsPlayerTiming_Save(&record, nullptr);
    return record;
  }

  FakeFlightWorld world_;
};

TEST_F(PlayerTiming, ScalingKeepsTheFractionsWhileTheValueKeepsItsSign) {
  struct Step {
    uint16_t ticks;
    int32_t value;
    int32_t expected;
  };
  const struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"59 over 1, 2, 1 ticks", {{1, 59, 0}, {2, 59, 0}, {1, 59, 1}}},
      {"59 over one 4-tick frame", {{4, 59, 1}}},
      {"negative values round toward zero", {{1, -59, 0}, {3, -59, -1}}},
      {"reversal drops the remainder", {{3, 59, 0}, {1, -59, 0}, {3, 59, 0}, {1, 59, 1}}},
      {"zero drops the remainder", {{3, 59, 0}, {1, 0, 0}, {1, 59, 0}}},
      {"clamped to 32 bits", {{65535, INT32_MAX, INT32_MAX}, {65535, INT32_MIN, INT32_MIN}}},
  };
  for (const auto& c : cases) {
    KsPlayerTiming_Reset();
    for (const Step& step : c.steps) {
      world_.Frame(step.ticks);
      EXPECT_EQ(KsPlayerTiming_Scale(2, step.value), step.expected) << c.what;
    }
  }
  // A channel beyond the ten keeps nothing.
  world_.Frame(2);
  EXPECT_EQ(KsPlayerTiming_Scale(10, 59), 0);
  EXPECT_EQ(KsPlayerTiming_Scale(10, 59), 0);
}

TEST_F(PlayerTiming, NativeSlewingStepsByTheFrameScale) {
  const struct {
    uint16_t ticks;
    int16_t current, target, expected;
  } cases[] = {
      {8, 0, 100, 12},      // k / e = 3
      {8, 0, 20, 4},        // below one scale step
      {8, 0, 7, 7},         // snaps
      {8, 10, 3, 3},        // snaps downward
      {8, 0, -100, -12},
      {8, 32000, -32000, 32208},  // the 16-bit difference is 1536 upward: 52 x 4
      {59, 0, 100, 100},    // scale 4: the whole difference at once
  };
  for (const auto& c : cases) {
    world_.Frame(c.ticks);
    EXPECT_EQ(KsPlayerTiming_Slew(0, c.current, c.target), c.expected) << c.current << " -> " << c.target;
  }
}

TEST_F(PlayerTiming, UnlockedSlewingSumsToOneNativeStepPerPeriod) {
  Begin(KS_EDITION_98, 1);
  world_.Frame(1);
  int16_t value = 0;
  for (int frame = 0; frame < 8; ++frame) value = KsPlayerTiming_Slew(0, value, 100);
  EXPECT_EQ(value, 12);
  KsPlayerTiming_Reset();
  world_.Frame(8);
  EXPECT_EQ(KsPlayerTiming_Slew(0, 0, 100), 12);
  // A step that would reach the target ends there and clears the channel.
  world_.Frame(200);
  EXPECT_EQ(KsPlayerTiming_Slew(0, 0, 100), 100);
  EXPECT_EQ(Saved().remainders[0], 0);
  EXPECT_EQ(Saved().signs[0], 0);
}

TEST_F(PlayerTiming, AChangeOfContextDropsTheFractionsAndAModifierKeepsTheRoll) {
  world_.Frame(1);
  KsPlayerTiming_BeginControls();
  KsPlayerTiming_Scale(0, 100);
  KsPlayerTiming_Scale(8, 100);
  // Same context: nothing cleared.
  KsPlayerTiming_BeginControls();
  EXPECT_EQ(Saved().remainders[0], 100);
  // A modifier (4) changes: stick and camera channels clear, roll stays.
  world_.flight_key_mods = 4;
  KsPlayerTiming_BeginControls();
  EXPECT_EQ(Saved().remainders[0], 0);
  EXPECT_EQ(Saved().remainders[8], 100);
  EXPECT_EQ(Saved().control_flags, 4u);
  // Modifier 1 counts only with the manual camera; here it changes nothing.
  world_.flight_key_mods = 5;
  KsPlayerTiming_Scale(0, 100);
  KsPlayerTiming_BeginControls();
  EXPECT_EQ(Saved().remainders[0], 100);
  // The chase camera comes on: everything clears.
  world_.camera.chase = 1;
  KsPlayerTiming_BeginControls();
  EXPECT_EQ(Saved().remainders[8], 0);
  EXPECT_EQ(Saved().control_flags, (uint32_t)(KS_PLAYER_CONTROL_CHASE | 4));
  // So does a craft that cannot roll, and a new cockpit.
  KsPlayerTiming_Scale(8, 100);
  world_.craft[0].ionSystemFlags = 0;
  KsPlayerTiming_BeginControls();
  EXPECT_EQ(Saved().remainders[8], 0);
  EXPECT_EQ(Saved().control_flags & KS_PLAYER_CONTROL_NO_ROLL, (uint32_t)KS_PLAYER_CONTROL_NO_ROLL);
  KsPlayerTiming_Scale(8, 100);
  world_.player.craftDefinition = 3;
  KsPlayerTiming_BeginControls();
  EXPECT_EQ(Saved().remainders[8], 0);
}

TEST_F(PlayerTiming, TheFlightControlsResetSparesRestoredControlsAndReplayViewing) {
  world_.Frame(1);
  KsPlayerTiming_Scale(3, 50);
  KsPlayerTiming_ResumeControls();
  KsPlayerTiming_ResetControls();
  EXPECT_EQ(Saved().remainders[3], 50);
  KsPlayerTiming_BeginControls();  // ends the resumed state
  KsPlayerTiming_Scale(3, 50);
  world_.replay_view_mode = 1;
  KsPlayerTiming_ResetControls();
  EXPECT_EQ(Saved().remainders[3], 50);
  world_.replay_view_mode = 0;
  KsPlayerTiming_ResetControls();
  EXPECT_EQ(Saved().remainders[3], 0);
  KsPlayerTiming_Scale(3, 50);
  KsFlightControls_Reset();
  EXPECT_EQ(Saved().remainders[3], 0) << "the flight controls' reset reaches the control timing";
}

TEST_F(PlayerTiming, RollSlewsTowardTheCraftsRateAndScalesToTheFrame) {
  world_.craft[0].rollRate = 0x4000;  // percentage with 0x3000: 3072
  world_.Frame(8);
  world_.sim_step_scale = 29;
  // Native: target (32767 x 1536) >> 15 = 1535, step 1535 / 29 x 4 = 208,
  // adjusted to the frame: 208 x 8 / 236 = 7.
  EXPECT_EQ(KsPlayerTiming_RollStep(32767), 7);
  EXPECT_EQ(Saved().roll, 208);
  world_.craft[0].ionSystemFlags = 0;
  EXPECT_EQ(KsPlayerTiming_RollStep(32767), 0) << "a craft that cannot roll";
  // Unlocked: a frame of one interval moves as far as a native frame; a
  // one-tick frame moves an eighth of the (new, smaller) step, 180 / 8 = 22
  // with 4 kept, and the roll's scaling carries channel 9's fraction:
  // 230 + (1664 mod 236 = 12) = 242 gives 1.
  world_.craft[0].ionSystemFlags = KS_CRAFT_SYSTEM_FLIGHT_CONTROL;
  Begin(KS_EDITION_98, 1);
  world_.Frame(8);
  EXPECT_EQ(KsPlayerTiming_RollStep(32767), 7);
  EXPECT_EQ(Saved().roll, 208);
  world_.Frame(1);
  EXPECT_EQ(KsPlayerTiming_RollStep(32767), 1);
  EXPECT_EQ(Saved().roll, 230);
  EXPECT_EQ(Saved().remainders[8], 4);
  EXPECT_EQ(Saved().remainders[9], 6);
}

TEST_F(PlayerTiming, ManualZoomSpeedsUpAndStaysWithinItsRange) {
  Begin(KS_EDITION_98, 1);
  world_.camera.manual = 1;
  world_.camera.chaseDistance = 1000;
  world_.camera.zoomSpeed = 500;
  world_.Frame(8);
  world_.flight_key_mods = 0;
  EXPECT_EQ(KsPlayerTiming_ManualCamera(), 1000);
  EXPECT_EQ(world_.camera.zoomSpeed, 32) << "no zoom key: the speed starts over";
  world_.flight_key_mods = 2;  // out
  EXPECT_EQ(KsPlayerTiming_ManualCamera(), 1000 + 64 * 8 / 236);
  EXPECT_EQ(world_.camera.zoomSpeed, 64);
  world_.Frame(236);
  for (int frame = 0; frame < 40; ++frame) {
    int16_t zoom = KsPlayerTiming_ManualCamera();
    EXPECT_GE(zoom, 768);
    EXPECT_LE(zoom, 5120);
    EXPECT_LE(world_.camera.zoomSpeed, 1024);
  }
  EXPECT_EQ(world_.camera.chaseDistance, 5120);
  EXPECT_EQ(world_.camera.zoomSpeed, 1024);
  world_.flight_key_mods = 1;  // in
  for (int frame = 0; frame < 40; ++frame) KsPlayerTiming_ManualCamera();
  EXPECT_EQ(world_.camera.chaseDistance, 768);
  // The offsets turn by the scaled inputs.
  world_.flight_key_mods = 0;
  world_.scaled_input_yaw = 236;
  world_.scaled_input_pitch = -472;
  world_.Frame(2);
  KsPlayerTiming_ManualCamera();
  EXPECT_EQ(world_.camera.headingOffset, 2);
  EXPECT_EQ(world_.camera.pitchOffset, -4);
}

TEST_F(PlayerTiming, TheCoursePositionIsTakenOncePerReferencePeriod) {
  world_.objects[0].prevX = 7;
  int32_t position[3] = {};
  // Native: the previous position at every call.
  EXPECT_EQ(KsPlayerTiming_RecordRecovery(position), 1);
  EXPECT_EQ(position[0], 7);

  Begin(KS_EDITION_98, 1);
  world_.Frame(4);
  KsFlightTiming_BeginAdvance(4);
  EXPECT_EQ(KsPlayerTiming_RecordRecovery(position), 0) << "no period due";
  KsFlightTiming_EndAdvance();
  KsFlightTiming_BeginAdvance(4);
  position[0] = 0;
  EXPECT_EQ(KsPlayerTiming_RecordRecovery(position), 1);
  EXPECT_EQ(position[0], 7) << "nothing recorded yet: the previous position";
  EXPECT_EQ(KsPlayerTiming_RecordRecovery(position), 0) << "once per advance";
  KsFlightTiming_EndAdvance();
  world_.objects[0].x = 99;
  KsFlightTiming_BeginAdvance(8);
  EXPECT_EQ(KsPlayerTiming_RecordRecovery(position), 1);
  EXPECT_EQ(position[0], 10) << "the position recorded one period earlier";
  KsFlightTiming_EndAdvance();
  // Moving the player re-seeds it; resetting the slot drops it.
  world_.objects[0].x = 500;
  KsPlayerTiming_RepositionObject(0);
  KsFlightTiming_BeginAdvance(8);
  KsPlayerTiming_RecordRecovery(position);
  EXPECT_EQ(position[0], 500);
  KsFlightTiming_EndAdvance();
  KsPlayerTiming_ResetObject(0);
  KsFlightTiming_BeginAdvance(8);
  KsPlayerTiming_RecordRecovery(position);
  EXPECT_EQ(position[0], 7);
  KsFlightTiming_EndAdvance();
}

// The channels kept per reference period rather than per second.
bool PerPeriod(uint32_t channel) { return channel == 0 || channel == 1 || channel == 6 || channel == 8; }

TEST_F(PlayerTiming, ARestoredRecordComesBackWholeAndARecordingRestoresOnlyTheRoll) {
  world_.Frame(3);
  KsPlayerTiming_BeginControls();
  for (uint32_t channel = 0; channel < KS_PLAYER_TIMING_CHANNELS; ++channel)
    if (!PerPeriod(channel)) KsPlayerTiming_Scale(channel, 100);
  KsPlayerTimingRecord record;
  KsPlayerRecovery recovery;
  KsPlayerTiming_Save(&record, &recovery);
  record.remainders[8] = 5;  // the roll's slewing, kept per reference period
  record.signs[8] = 1;
  KsPlayerTiming_Reset();
  char message[128] = "";
  ASSERT_EQ(KsPlayerTiming_Restore(&record, &recovery, message, sizeof message), 1) << message;
  KsPlayerTiming_ResetControls();
  KsPlayerTimingRecord kept = Saved();
  EXPECT_EQ(std::memcmp(&record, &kept, sizeof record), 0)
      << "kept through the next controls reset";
  record.roll = 321;
  KsPlayerTiming_Reset();
  ASSERT_EQ(KsPlayerTiming_RestoreRoll(&record, message, sizeof message), 1) << message;
  KsPlayerTimingRecord now = Saved();
  EXPECT_EQ(now.roll, 321);
  EXPECT_EQ(now.remainders[8], 5);
  EXPECT_EQ(now.remainders[9], 300 % 236);
  EXPECT_EQ(now.remainders[2], 0);
  EXPECT_EQ(now.valid, 1);
  // A flight session start clears it all.
  KsFlightTiming_BeginSession();
  EXPECT_EQ(Saved().valid, 0);
  EXPECT_EQ(Saved().remainders[8], 0);
}

// Records from files: a remainder at or beyond its channel's divisor (one
// of INT64_MAX would overflow the next carry) or a sign outside -1..1 is
// refused whole, and the controls stay as they were.
TEST_F(PlayerTiming, RestoresRefuseRemaindersAndSignsOutOfRange) {
  struct Case {
    uint32_t channel;
    int64_t remainder;
    int8_t sign;
    int accepted;
  };
  const int64_t interval = KsFlightTiming_ReferenceTicks();
  const Case cases[] = {
      {2, 235, 1, 1},         {2, -235, -1, 1},       {2, 236, 1, 0},
      {2, -236, -1, 0},       {9, INT64_MAX, 1, 0},   {9, INT64_MIN, -1, 0},
      {0, interval - 1, 1, 1}, {0, interval, 1, 0},   {6, 100, 1, 0},
      {8, -(interval - 1), -1, 1}, {3, 0, 2, 0},      {9, 0, -2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "channel " << c.channel << " remainder " << c.remainder << " sign "
                                    << int(c.sign));
    world_.Frame(3);
    KsPlayerTiming_Reset();
    KsPlayerTiming_BeginControls();
    KsPlayerTimingRecord before = Saved();
    KsPlayerTimingRecord record = before;
    record.remainders[c.channel] = c.remainder;
    record.signs[c.channel] = c.sign;
    record.roll = 99;
    char message[128] = "";
    EXPECT_EQ(KsPlayerTiming_Restore(&record, nullptr, message, sizeof message), c.accepted);
    KsPlayerTimingRecord now = Saved();
    EXPECT_EQ(std::memcmp(&now, c.accepted ? &record : &before, sizeof now), 0);
    EXPECT_EQ(message[0] != 0, !c.accepted) << message;
    // The recording's roll restore checks the roll channels alone.
    KsPlayerTiming_Reset();
    KsPlayerTiming_BeginControls();
    message[0] = 0;
    int roll_checked = c.channel >= 8;
    EXPECT_EQ(KsPlayerTiming_RestoreRoll(&record, message, sizeof message), roll_checked ? c.accepted : 1);
    EXPECT_EQ(Saved().roll, roll_checked && !c.accepted ? 0 : 99);
  }
  // The scaling goes on from an accepted remainder without overflow.
  KsPlayerTiming_Reset();
  KsPlayerTiming_BeginControls();
  KsPlayerTimingRecord record = Saved();
  record.remainders[2] = 235;
  record.signs[2] = 1;
  ASSERT_EQ(KsPlayerTiming_Restore(&record, nullptr, nullptr, 0), 1);
  world_.Frame(1);
  EXPECT_EQ(KsPlayerTiming_Scale(2, 1), 1);
}

}  // namespace
