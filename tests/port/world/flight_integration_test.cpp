/*
 * Checks the integration that turns rates into whole steps per frame and carries what the division
 * leaves over, so that the result does not depend on how ticks are split into frames. Remainders
 * live in module state by object slot and channel, with extra channels for the craft slots, and
 * the tests read them through a saved copy. Observing, resetting or repositioning an object drops
 * remainders whose input has ended. The last tests cover the reference motion, which scales
 * movement to one interval, and the checks a restored state must pass. Since that state outlives a
 * test, the fixture clears it first.
 */
#include "port/world/flight_integration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "port/config/profile.h"
#include "port/flight/flight_fixture.h"
#include "port/world/flight_timing.h"
#include "port/world/reference_motion.h"

using namespace vantis_test;

namespace {

class FlightIntegration : public FlightSessionTest {
 protected:
  void SetUp() override {
    KsFlightIntegration_ClearAll();
    KsReferenceMotion_Clear();
  }
  static std::unique_ptr<KsFlightIntegrationState> Saved() {
    auto state = std::make_unique<KsFlightIntegrationState>();
    KsFlightIntegration_Save(state.get());
    return state;
  }
  // Channels 0 to 5 exist for each object and 6 to 10 for craft alone, stored from index 0 in a
  // separate table. A caller asking for channel 6 or above must therefore pass a craft slot, below
  // 28.
  static const KsIntegrationChannel& ObjectChannel(const KsFlightIntegrationState& state, uint32_t object,
                                                   uint32_t channel) {
    return channel < 6 ? state.objects[object].channels[channel] : state.craft[object].channels[channel - 6];
  }

  FakeFlightWorld world_;
};

// Each quantity integrated over N one-tick frames ends where one N-tick frame
// ends; `run` performs one frame and returns the running result.
TEST_F(FlightIntegration, NOneTickFramesEqualOneFrameOfNTicks) {
  struct Quantity {
    const char* what;
    std::function<int64_t()> run;
  };
  // The lambdas below hold these by reference, so resetting them before each run restarts the
  // quantities as well.
  int32_t remaining = 0, accumulator = 0;
  int64_t rate_total = 0, steer_total = 0, home = 0;
  const Quantity quantities[] = {
      {"speed",
       [&] {
         KsFlightIntegration_ChangeVelocity(3, 100, 1);
         // Speed and its 16-bit fraction form one fixed-point number, so a difference in the
         // fraction alone also fails the comparison.
         return ((int64_t)world_.objects[3].speed << 16) | world_.objects[3].speedFraction;
       }},
      {"rate", [&] { return rate_total += KsFlightIntegration_Rate(3, 0, 500, world_.elapsed_ticks, 236); }},
      {"steer", [&] { return steer_total += KsFlightIntegration_Steer(3, 8, 3000, 0x9000, 0xFFFF, 1); }},
      {"push",
       [&] {
         KsFlightIntegration_Push(3, 1, &remaining, 500, &accumulator);
         return (int64_t)accumulator;
       }},
      {"home", [&] { return home = KsFlightIntegration_Home(3, 4, (int16_t)home, 30000, 900); }},
  };
  for (uint16_t n : {2, 8, 59, 236}) {
    for (const Quantity& quantity : quantities) {
      int64_t results[2];
      // The first pass runs n frames of one tick, the second a single frame of n ticks, both from
      // cleared channels and the same start values.
      for (int whole = 0; whole < 2; ++whole) {
        KsFlightIntegration_ClearAll();
        world_.objects[3] = {};
        // The push starts with far more than the frames can use up, so its limit decides the step
        // and not the amount remaining.
        remaining = 1000000, accumulator = 0, rate_total = 0, steer_total = 0, home = 0;
        world_.Frame(whole ? n : 1);
        for (int frame = 0; frame < (whole ? 1 : n); ++frame) results[whole] = quantity.run();
      }
      EXPECT_EQ(results[0], results[1]) << quantity.what << " over " << n << " ticks";
      // Guards against both runs agreeing merely because nothing moved.
      EXPECT_NE(results[1], 0) << quantity.what << " over " << n << " ticks";
    }
  }
}

TEST_F(FlightIntegration, RateKeepsItsFractionUntilItAddsUp) {
  world_.Frame(1);
  // Each call adds 1/236, so 235 calls return 0 and the 236th completes a whole unit.
  for (int frame = 1; frame < 236; ++frame) ASSERT_EQ(KsFlightIntegration_Rate(5, 0, 1, 1, 236), 0) << frame;
  EXPECT_EQ(KsFlightIntegration_Rate(5, 0, 1, 1, 236), 1);
  // Slot 200 has no record, so no case inherits a remainder from the one before. A divisor of zero
  // or below gives 0, -30 / 7 is cut toward zero to -4, and results outside 32 bits saturate.
  const struct {
    int32_t rate, ticks, divisor, expected;
  } cases[] = {
      {5, 3, 0, 0},
      {5, 3, -4, 0},
      {-10, 3, 7, -4},
      {INT32_MAX, 65535, 1, INT32_MAX},
      {INT32_MIN, 65535, 1, INT32_MIN},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KsFlightIntegration_Rate(200, 0, c.rate, c.ticks, c.divisor), c.expected) << c.rate << " " << c.divisor;
}

TEST_F(FlightIntegration, SpeedStopsAtItsCapAndAtZero) {
  KsFlightObject& craft = world_.Place(2);
  craft.speed = 3500;
  world_.Frame(236);
  EXPECT_EQ(KsFlightIntegration_ChangeVelocity(2, 65535, 1), 3600) << "no overflow at the largest rate";
  EXPECT_EQ(craft.speedFraction, 0);
  // A remainder kept at the cap would leak into the first step after the speed drops again.
  EXPECT_EQ(ObjectChannel(*Saved(), 2, 10).remainder, 0) << "the cap clears the channel";
  craft.speed = 3600;
  EXPECT_EQ(KsFlightIntegration_ChangeVelocity(2, 65535, 1), 3600);
  craft.speed = 10;
  // One second at rate 300 would take 10 to -290; the speed stops at 0 and its fraction goes too.
  EXPECT_EQ(KsFlightIntegration_ChangeVelocity(2, 300, -1), 0);
  EXPECT_EQ(craft.speedFraction, 0);
  // 1 tick at rate 1: 65536 / 236 = 277 with 164 kept; the fraction is left
  // for the math module.
  world_.Frame(1);
  EXPECT_EQ(KsFlightIntegration_ChangeVelocity(2, 1, 1), 0);
  EXPECT_EQ(craft.speedFraction, 277);
  EXPECT_EQ(world_.divide_fraction, 277);
  EXPECT_EQ(ObjectChannel(*Saved(), 2, 10).remainder, 164);
  // A slot beyond the craft keeps no remainder and so falls short.
  KsFlightObject& mine = world_.Place(40);
  // Each step is 6553600 / 236 = 27769 with the rest lost. After 236 steps that makes 6553484, 116
  // short of the 6553600 that would be speed 100.
  for (int frame = 0; frame < 236; ++frame) KsFlightIntegration_ChangeVelocity(40, 100, 1);
  EXPECT_EQ(mine.speed, 99);
}

TEST_F(FlightIntegration, ASignChangeDropsTheRemainderBeforeTheNewStep) {
  world_.Frame(1);
  // 1000 x 1 x 0.5 x 0.5 / 236 per tick: 1.059..., remainder kept.
  EXPECT_EQ(KsFlightIntegration_Steer(4, 7, 1000, 0x8000, 0x8000, 1), 1);
  int64_t kept = ObjectChannel(*Saved(), 4, 7).remainder;
  EXPECT_GT(kept, 0);
  // The result is a magnitude and the direction sits in the channel's sign, so the reversed step
  // also returns 1.
  EXPECT_EQ(KsFlightIntegration_Steer(4, 7, 1000, 0x8000, 0x8000, -1), 1);
  // Each step is 250 / 236, which is 1 with 14 left over. Had the old 14 been carried across the
  // sign change, 28 would be stored here.
  EXPECT_EQ(ObjectChannel(*Saved(), 4, 7).remainder, kept) << "the old remainder went, the new step's stays";
  EXPECT_EQ(ObjectChannel(*Saved(), 4, 7).sign, -1);
  EXPECT_EQ(KsFlightIntegration_Steer(4, 7, 0, 0x8000, 0x8000, -1), 0);
  EXPECT_EQ(ObjectChannel(*Saved(), 4, 7).sign, 0) << "a zero rate steers with sign 0";
  // The largest step saturates without overflowing.
  world_.Frame(65535);
  // 65535 x 65535 / 236 is far above 16 bits, so the step is held at 0xFFFF.
  EXPECT_EQ(KsFlightIntegration_Steer(4, 8, 0xFFFF, 0xFFFF, 0xFFFF, 1), 0xFFFF);
}

TEST_F(FlightIntegration, BankPushAndHomeFollowTheirRules) {
  // Bank: whole amounts at 1.0, the low 16 bits at a fraction.
  EXPECT_EQ(KsFlightIntegration_Bank(1, -70000, 0xFFFF, -1), -70000);
  EXPECT_EQ(KsFlightIntegration_Bank(1, 3, 0x8000, 1), 1);  // 1.5, half kept
  // The half kept from the first call joins the new 1.5 to make exactly 2.
  EXPECT_EQ(KsFlightIntegration_Bank(1, 3, 0x8000, 1), 2);
  EXPECT_EQ(KsFlightIntegration_Bank(30, 3, 0x8000, 1), 1) << "not a craft: no remainder";
  EXPECT_EQ(KsFlightIntegration_Bank(30, 3, 0x8000, 1), 1);
  // Push never goes beyond what remains and clears the channel at 0.
  world_.Frame(236);
  int32_t remaining = -300, accumulator = 5;
  // A full second allows 1000, more than the 300 left, so all of it moves: the accumulator goes
  // from 5 to -295.
  KsFlightIntegration_Push(6, 2, &remaining, 1000, &accumulator);
  EXPECT_EQ(remaining, 0);
  EXPECT_EQ(accumulator, -295);
  remaining = 3000;
  KsFlightIntegration_Push(6, 2, &remaining, 1000, &accumulator);
  EXPECT_EQ(remaining, 2000) << "one second of the limit";
  // Home: 16-bit difference, the target once reached.
  world_.Frame(8);
  // The step is 5900 x 8 / 236 = 200. The difference -64000 wraps to +1536 in 16 bits, so the
  // value climbs from 32000 instead of going back through zero.
  EXPECT_EQ(KsFlightIntegration_Home(6, 5, 32000, -32000, 5900), 32200) << "1536 upward across the wrap";
  // The 10 still to go is less than the step of 200, so the target itself is returned without
  // overshoot.
  EXPECT_EQ(KsFlightIntegration_Home(6, 5, 100, 90, 5900), 90);
}

TEST_F(FlightIntegration, MovementCarriesItsFractionPerAxis) {
  KsFlightObject& object = world_.Place(9);
  object.speed = 1;  // (4660 + 128) >> 8 = 18 per tick
  object.moveX = 32767;
  object.moveY = -16384;
  object.forwardX = 1000;  // the orientation does not move the object
  int32_t total[3] = {};
  world_.Frame(1);
  for (int frame = 0; frame < 236 * 4; ++frame) {
    KsFlightIntegration_Move(9);
    for (int axis = 0; axis < 3; ++axis) total[axis] += world_.move_delta[axis];
  }
  // The same 944 ticks in a single frame, from cleared fractions, must give the sums collected
  // above.
  world_.Frame(236 * 4);
  KsFlightIntegration_ClearAll();
  KsFlightIntegration_Move(9);
  for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(total[axis], world_.move_delta[axis]) << axis;
  // 18 x 944 x -0.5 / 236 = -36, which divides evenly.
  EXPECT_EQ(world_.move_delta[1], -36);
  // Out of range positions lose their fractions.
  world_.Frame(1);
  KsFlightIntegration_Move(9);
  // Just y leaves the valid range, so x has to keep its fraction while y loses it.
  object.y = -0x1000000;
  KsFlightIntegration_ClampPosition(9);
  EXPECT_NE(Saved()->objects[9].movement[0], 0);
  EXPECT_EQ(Saved()->objects[9].movement[1], 0);
}

TEST_F(FlightIntegration, SlotsWithoutRecordsAreNeverWritten) {
  world_.Frame(3);
  KsFlightObject& far = world_.Place(100);
  far.speed = 5;
  // The whole state is compared with this copy at the end, so a stray write to a neighbouring
  // record shows up as well.
  auto before = Saved();
  int32_t remaining = 50, accumulator = 0;
  KsFlightIntegration_Rate(116, 0, 5, 3, 236);
  // The slot is valid here, but channel 11 is one past the last.
  KsFlightIntegration_Rate(3, 11, 5, 3, 236);
  // Slot 28 is the first one without craft channels, though it does have the object channels.
  KsFlightIntegration_Steer(28, 6, 1000, 0x8000, 0x8000, 1);
  KsFlightIntegration_Home(200, 4, 0, 100, 50);
  // Push counts axes from 0, held in channels 1 to 3, so axis 3 would run into the homing channel
  // 4.
  KsFlightIntegration_Push(3, 3, &remaining, 10, &accumulator);
  KsFlightIntegration_ChangeVelocity(100, 50, 1);
  KsFlightIntegration_ChangeVelocity(300, 50, 1);
  KsFlightIntegration_Clear(60, 9);
  KsFlightIntegration_Move(116);
  EXPECT_EQ(std::memcmp(before.get(), Saved().get(), sizeof *before), 0);
  EXPECT_EQ(world_.move_delta[0], 0);
}

TEST_F(FlightIntegration, ObservingDropsRemaindersWhoseInputEnded) {
  Begin(KS_EDITION_98, 1);
  world_.Frame(1);
  // A rate of 7 for one tick over 236 leaves a remainder of 7, which marks a channel as in use
  // whatever it normally holds.
  auto seed = [&](uint32_t object, uint32_t first, uint32_t last) {
    for (uint32_t channel = first; channel <= last; ++channel) KsFlightIntegration_Rate(object, channel, 7, 1, 236);
  };
  auto kept = [&](uint32_t object, uint32_t channel) { return ObjectChannel(*Saved(), object, channel).remainder != 0; };
  // A guided projectile: a new target drops the homing fractions.
  KsFlightObject& missile = world_.Place(40);
  missile.genus = 5;
  missile.rollRate = 3;
  world_.Guidance(40) = {2, 7};
  // This first call makes target 7 known, so that the next one sees no change and keeps the seeded
  // fractions.
  KsFlightIntegration_Observe(40);
  seed(40, 0, 5);
  KsFlightIntegration_Observe(40);
  EXPECT_TRUE(kept(40, 4));
  EXPECT_TRUE(kept(40, 0));
  // Homing, in channels 4 and 5, belongs to the old target and is dropped; the push channels do
  // not depend on it.
  world_.Guidance(40).target = 8;
  KsFlightIntegration_Observe(40);
  EXPECT_FALSE(kept(40, 4));
  EXPECT_FALSE(kept(40, 5));
  EXPECT_TRUE(kept(40, 1));
  missile.rollRate = 0;
  KsFlightIntegration_Observe(40);
  EXPECT_FALSE(kept(40, 0));
  // A craft run by dynamics keeps push only on axes still pushed.
  KsFlightObject& craft = world_.Place(5);
  world_.craft[5].ionSystemFlags = 1;
  // The three push axes use channels 1 to 3, so a push on y alone keeps channel 2.
  world_.craft[5].pushY = 4;
  seed(5, 1, 3);
  KsFlightIntegration_Observe(5);
  EXPECT_FALSE(kept(5, 1));
  EXPECT_TRUE(kept(5, 2));
  EXPECT_FALSE(kept(5, 3));
  // Resetting the homing target clears the homing of everyone on it.
  world_.Guidance(40) = {1, 5};
  // The new target must be observed before seeding, or the change itself would clear channels 4
  // and 5 and the reset would prove nothing.
  KsFlightIntegration_Observe(40);
  seed(40, 4, 5);
  KsFlightIntegration_Reset(5);
  EXPECT_FALSE(kept(40, 4));
  EXPECT_FALSE(kept(5, 2));
  // A freed slot loses everything.
  seed(40, 0, 3);
  craft.type = 0;
  missile.type = 0;
  KsFlightIntegration_Observe(40);
  EXPECT_FALSE(kept(40, 1));
  // Native timing observes nothing.
  TearDown();
  Begin(KS_EDITION_98, 0);
  missile.type = 1;
  // The roll rate is still 0, which cleared this channel under unlocked timing above; here it has
  // to survive.
  seed(40, 0, 0);
  KsFlightIntegration_Observe(40);
  EXPECT_TRUE(kept(40, 0));
}

TEST_F(FlightIntegration, ObservingACraftDropsSteeringThatEndedOrTurned) {
  struct Case {
    const char* what;
    void (*set)(KsFlightObject*, KsCraftState*);
    // In order: roll, pitch and heading steering, then bank and speed change.
    bool kept[5];  // channels 6..10
  };
  // Each case changes one thing in the craft set up below. Bank follows heading steering, so
  // whatever ends the heading also clears channel 9, while active roll steering clears the bank by
  // itself.
  const Case cases[] = {
      {"no roll steering, the bank on", [](KsFlightObject*, KsCraftState*) {},
       {false, true, true, true, true}},
      {"freed slot", [](KsFlightObject* o, KsCraftState*) { o->type = 0; }, {0, 0, 0, 0, 0}},
      {"not run by dynamics", [](KsFlightObject* o, KsCraftState*) { o->kind = 1; }, {0, 0, 0, 0, 0}},
      {"not steered", [](KsFlightObject*, KsCraftState* c) { c->ionSystemFlags = 0; }, {0, 0, 0, 0, true}},
      {"roll steering done", [](KsFlightObject*, KsCraftState* c) { c->rollState = 4; },
       {false, true, true, true, true}},
      {"roll steering active keeps the bank off", [](KsFlightObject*, KsCraftState* c) { c->rollState = 2; },
       {true, true, true, false, true}},
      {"pitch turned", [](KsFlightObject*, KsCraftState* c) { c->pitchState = 1; },
       {false, false, true, true, true}},
      {"pitch done", [](KsFlightObject*, KsCraftState* c) { c->pitchState = 3; },
       {false, false, true, true, true}},
      {"heading reached", [](KsFlightObject* o, KsCraftState* c) { c->headingTarget = o->heading; },
       {false, true, false, false, true}},
      {"braking to a stop", [](KsFlightObject*, KsCraftState* c) { c->craftStatus = 2; },
       {false, true, false, false, true}},
      {"heading fraction 0", [](KsFlightObject*, KsCraftState* c) { c->headingFactor2 = 0; },
       {false, true, false, false, true}},
  };
  Begin(KS_EDITION_98, 1);
  world_.Frame(1);
  world_.player.slot = 0;
  for (const Case& c : cases) {
    KsFlightObject& object = world_.Place(3);
    object.kind = 0;
    object.heading = 100;
    world_.craft[3] = {};
    world_.craft[3].ionSystemFlags = KS_CRAFT_SYSTEM_FLIGHT_CONTROL;
    world_.craft[3].rollState = 0;
    // The seeded remainders are positive, which fits pitch state 2; state 1 steers the other way,
    // so the pitch case drops channel 7.
    world_.craft[3].pitchState = 2;
    world_.craft[3].headingState = 1;
    // A target away from the heading of 100, with nonzero rate and factors, keeps heading and bank
    // in use until a case removes one of these.
    world_.craft[3].headingTarget = 900;
    world_.craft[3].headingRate = 5;
    world_.craft[3].headingFactor1 = world_.craft[3].headingFactor2 = 0x100;
    for (uint32_t channel = 6; channel <= 10; ++channel) KsFlightIntegration_Rate(3, channel, 7, 1, 236);
    c.set(&object, &world_.craft[3]);
    KsFlightIntegration_ObserveCraft(3);
    for (uint32_t channel = 6; channel <= 10; ++channel)
      EXPECT_EQ(ObjectChannel(*Saved(), 3, channel).remainder != 0, c.kept[channel - 6])
          << c.what << ", channel " << channel;
    // Otherwise channels that were kept would add their 7 to the seed of the next case.
    KsFlightIntegration_ClearAll();
  }
}

TEST_F(FlightIntegration, ReferenceMotionIsOneIntervalsWorthOfMovement) {
  KsFlightObject& object = world_.Place(7, 1000, 0, 0);
  object.prevX = 960;
  // Without unlocked timing the motion is the current position less the previous one: 1000 - 960.
  EXPECT_EQ(KsReferenceMotion_Axis(7, 0), 40) << "native: the last frame";
  EXPECT_EQ(KsReferenceMotion_Axis(7, 3), 0);
  EXPECT_EQ(KsReferenceMotion_Axis(116, 0), 0);

  Begin(KS_EDITION_98, 1);  // seeds every object in use at 1000
  auto frame = [&](uint16_t ticks, int32_t x) {
    KsFlightTiming_BeginAdvance(ticks);
    object.x = x;
    KsFlightTiming_MovementCompleted();
    // The motion is read before the commit, since the commit may move the boundary up to the
    // current position and leave no distance to measure.
    int32_t axis = KsReferenceMotion_Axis(7, 0);
    KsReferenceMotion_CommitBoundary();
    KsFlightTiming_EndAdvance();
    return axis;
  };
  // An interval is 8 ticks in this edition, so 20 units in 2 ticks scale to 20 x 8 / 2 = 80.
  EXPECT_EQ(frame(2, 1020), 80) << "20 in 2 ticks: 80 per interval";
  EXPECT_EQ(frame(2, 1040), 80);
  EXPECT_EQ(frame(4, 1080), 80) << "the period completes here";
  EXPECT_EQ(frame(1, 1090), 80) << "from the boundary: 10 in 1 tick";
  // A jump re-records the object; a freed slot has none.
  object.x = 50000;
  // Without the new record the 48920 units between the boundary at 1080 and 50000 would count as
  // travel.
  KsFlightIntegration_Reposition(7);
  EXPECT_EQ(KsReferenceMotion_Axis(7, 0), 0);
  object.type = 0;
  EXPECT_EQ(KsReferenceMotion_Axis(7, 0), 0);
  KsReferenceMotionEntry entries[KS_FLIGHT_WORLD_OBJECTS];
  KsReferenceMotion_Save(entries);
  EXPECT_EQ(entries[7].valid, 0);
}

// A snapshot's state comes back whole; one remainder or sign that the
// integration could not have left (INT64_MAX would overflow the next carry)
// refuses it whole and leaves the state as it was.
TEST_F(FlightIntegration, ARestoreTakesOnlyRemaindersInsideTheirDivisors) {
  world_.Frame(5);
  world_.Place(3);
  KsFlightIntegration_Rate(3, 0, 7, 5, 236);
  KsFlightIntegration_Steer(3, 7, 3000, 0x9000, 0xFFFF, -1);
  auto good = Saved();
  // Clearing first proves that the values compared below come from the restore and were not simply
  // left in place.
  KsFlightIntegration_ClearAll();
  char message[160] = "";
  ASSERT_EQ(KsFlightIntegration_Restore(good.get(), message, sizeof message), 1) << message;
  EXPECT_EQ(std::memcmp(good.get(), Saved().get(), sizeof *good), 0);

  struct Case {
    const char* what;
    // A std::function and not a plain pointer, because two of the lambdas capture the steering
    // divisor.
    std::function<void(KsFlightIntegrationState&)> change;
    int accepted;
  };
  // Steering multiplies by two 16-bit fractions, so its divisor is 236 shifted up by 32 bits. Its
  // remainder is a magnitude with a separate sign, which is why -1 is refused there while push,
  // bank and speed change may go negative.
  const int64_t steer = (int64_t)236 << 32;
  // A remainder has to stay below its divisor in size. For movement that is 236 x 32768 =
  // 0x760000, for the rate channels 236 and for bank 65536.
  const Case cases[] = {
      {"movement inside", [](auto& s) { s.objects[115].movement[2] = -(0x760000 - 1); }, 1},
      {"movement at the divisor", [](auto& s) { s.objects[115].movement[2] = 0x760000; }, 0},
      {"roll rate at 235", [](auto& s) { s.objects[3].channels[0] = {235, 1}; }, 1},
      {"roll rate at 236", [](auto& s) { s.objects[3].channels[0] = {236, 1}; }, 0},
      {"homing at INT64_MAX", [](auto& s) { s.objects[3].channels[4] = {INT64_MAX, 1}; }, 0},
      {"push at INT64_MIN", [](auto& s) { s.objects[3].channels[1] = {INT64_MIN, -1}; }, 0},
      {"a sign of 2", [](auto& s) { s.objects[3].channels[5].sign = 2; }, 0},
      {"steering below its divisor", [steer](auto& s) { s.craft[27].channels[1] = {steer - 1, 1}; }, 1},
      {"steering at its divisor", [steer](auto& s) { s.craft[27].channels[1] = {steer, 1}; }, 0},
      {"steering negative", [](auto& s) { s.craft[27].channels[2] = {-1, -1}; }, 0},
      {"bank below 65,536", [](auto& s) { s.craft[0].channels[3] = {-65535, -1}; }, 1},
      {"bank at 65,536", [](auto& s) { s.craft[0].channels[3] = {65536, 1}; }, 0},
      {"speed change at 236", [](auto& s) { s.craft[0].channels[4] = {-236, -1}; }, 0},
      {"speed change sign -128", [](auto& s) { s.craft[0].channels[4].sign = -128; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KsFlightIntegration_ClearAll();
    ASSERT_EQ(KsFlightIntegration_Restore(good.get(), nullptr, 0), 1);
    auto changed = std::make_unique<KsFlightIntegrationState>(*good);
    c.change(*changed);
    // Emptied for each case, since the text of an earlier refusal would look like a message from
    // this one.
    message[0] = 0;
    EXPECT_EQ(KsFlightIntegration_Restore(changed.get(), message, sizeof message), c.accepted);
    EXPECT_EQ(message[0] != 0, !c.accepted) << message;
    auto now = Saved();
    EXPECT_EQ(std::memcmp(now.get(), c.accepted ? changed.get() : good.get(), sizeof *now), 0);
  }
  // From the largest remainder a channel can hold the next step carries it.
  KsFlightIntegration_ClearAll();
  auto edge = std::make_unique<KsFlightIntegrationState>(*good);
  edge->objects[3].channels[0] = {235, 1};
  ASSERT_EQ(KsFlightIntegration_Restore(edge.get(), nullptr, 0), 1);
  // 235 + 1 reaches 236 exactly, so the largest remainder accepted turns into one whole unit.
  EXPECT_EQ(KsFlightIntegration_Rate(3, 0, 1, 1, 236), 1);
}

}  // namespace
