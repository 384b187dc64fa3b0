/*
 * Drives the flight camera against a fake world and checks the eye, the angles and the log of view
 * calls it leaves there. In the chase view the target's orientation goes into a 60-entry ring and
 * the view shows an older one: five entries back with native timing, five intervals back by time
 * stamp with unlocked timing. Further tests cover the object view, the view without a target, and
 * saving and restoring the chase state. The camera functions take no handle, so that state
 * outlives a single call and the fixture resets it before each test.
 */
#include "port/world/flight_camera.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "port/config/profile.h"
#include "port/flight/flight_fixture.h"
#include "port/world/flight_integration.h"
#include "port/world/flight_timing.h"

using namespace vantis_test;

namespace {

class FlightCamera : public FlightSessionTest {
 protected:
  void SetUp() override {
    KsFlightCamera_ResetChase();
    world_.camera.target = 4;
    world_.camera.chase = 1;
    world_.camera.chaseDistance = 1024;
    target_ = &world_.Place(4, 1000, 2000, 3000);
  }
  // One advance of `ticks` drawn `draws` times with the target's heading at
  // the completed ticks; returns the view's heading of the last draw.
  int16_t Advance(uint16_t ticks, int draws) {
    KsFlightTiming_BeginAdvance(ticks);
    KsFlightTiming_MovementCompleted();
    // The heading equals the tick it was set at, so the returned view heading names the tick whose
    // orientation is on show: at tick 78 a view of 38 means a lag of 40.
    target_->heading = (uint16_t)KsFlightTiming_CompletedMovementTicks();
    for (int draw = 0; draw < draws; ++draw) KsFlightCamera_Update();
    KsFlightTiming_EndAdvance();
    return world_.camera.heading;
  }

  FakeFlightWorld world_;
  KsFlightObject* target_ = nullptr;
};

TEST_F(FlightCamera, NativeChaseLagsFiveEntries) {
  std::vector<int16_t> views;
  for (int frame = 1; frame <= 64; ++frame) {
    target_->heading = (uint16_t)(frame * 100);
    KsFlightCamera_Update();
    views.push_back(world_.camera.heading);
  }
  EXPECT_EQ(views[4], 0) << "an empty history at first";
  // Frame 6 is the first to show a recorded heading, the 100 of frame 1; frame 64 shows the 5900
  // of frame 59.
  for (int frame = 6; frame <= 64; ++frame) EXPECT_EQ(views[frame - 1], (frame - 5) * 100) << frame;
  // 64 updates in a ring of 60 entries leave the index at 64 - 60 = 4.
  EXPECT_EQ(world_.camera.historyIndex, 4);
  EXPECT_EQ(world_.calls.back(), "view 0 0 5900 0 0 0 target 4") << "no roll offset in the chase view";
}

TEST_F(FlightCamera, UnlockedChaseLagsFiveIntervalsAndRecordsOncePerAdvance) {
  const struct {
    int32_t edition;
    // Five intervals in ticks: 5 x 8 for the 98 edition, 5 x 4 for the other two.
    uint16_t lag;
  } cases[] = {{KS_EDITION_98, 40}, {KS_EDITION_94, 20}, {KS_EDITION_93, 20}};
  for (const auto& c : cases) {
    KsFlightCamera_ResetChase();
    Begin(c.edition, 1);
    Advance(8, 3);
    uint16_t index = world_.camera.historyIndex;
    // At tick 16 both lags reach back before the first record at tick 8, so the seeded orientation
    // has to fill the gap.
    EXPECT_EQ(Advance(8, 3), 8) << "seeded with the first orientation";
    EXPECT_EQ(world_.camera.historyIndex, (index + 1) % 60) << "three draws, one entry";
    for (int frame = 0; frame < 30; ++frame) Advance(2, 2);
    // The clock now stands at 8 + 8 + 30 x 2 + 2 = 78, so the view shows 38 with a lag of 40 and
    // 58 with a lag of 20.
    int16_t view = Advance(2, 3);
    EXPECT_EQ(view, (int16_t)(KsFlightTiming_CompletedMovementTicks() - c.lag)) << c.edition;
    TearDown();
  }
}

TEST_F(FlightCamera, ANewTargetOrAClockBehindTheStampsReseedsTheHistory) {
  Begin(KS_EDITION_98, 1);
  for (int frame = 0; frame < 20; ++frame) Advance(4, 1);
  EXPECT_EQ(world_.camera.heading, 80 - 40);
  // Switching the target shows the new one as it is: no swing.
  KsFlightObject& other = world_.Place(9);
  other.heading = 12345;
  world_.camera.target = 9;
  KsFlightCamera_Update();
  EXPECT_EQ(world_.camera.heading, 12345);
  // One entry from the middle of the ring stands for the rest: re-seeding fills the history, not
  // just the current entry.
  EXPECT_EQ(world_.camera.historyHeading[37], 12345);
  // Stamps restored ahead of the clock re-seed on the next update.
  KsFlightCameraChase chase;
  KsFlightCamera_SaveTiming(&chase);
  // Stamps and last record move together, because a stamp later than the last record would make
  // the restore refuse the state.
  for (uint64_t& stamp : chase.stamps) stamp += 1000;
  chase.ticks += 1000;
  ASSERT_EQ(KsFlightCamera_RestoreTiming(&chase, nullptr, 0), 1);
  other.heading = 777;
  KsFlightCamera_Update();
  EXPECT_EQ(world_.camera.heading, 777);
  KsFlightCamera_SaveTiming(&chase);
  EXPECT_EQ(chase.stamps[59], KsFlightTiming_CompletedMovementTicks());
  // Resetting the tracked object drops the state; another object does not.
  KsFlightIntegration_Reset(3);
  KsFlightCamera_SaveTiming(&chase);
  EXPECT_EQ(chase.valid, 1);
  // Slot 9 is the tracked object, so its jump makes the history useless; slot 3 above was not
  // tracked and left the state valid.
  KsFlightIntegration_Reposition(9);
  KsFlightCamera_SaveTiming(&chase);
  EXPECT_EQ(chase.valid, 0);
}

TEST_F(FlightCamera, TheChaseEyeSitsBehindTheTargetOrTheOriginInHyperspace) {
  world_.camera_forward[0] = 16384;   // 0.5
  world_.camera_forward[2] = -32768;  // -1
  const struct {
    int32_t edition;
    uint8_t hyperspace;
    bool origin;
  } cases[] = {
      {KS_EDITION_98, 0, false}, {KS_EDITION_98, 4, true},  {KS_EDITION_98, 6, true}, {KS_EDITION_98, 3, false},
      {KS_EDITION_94, 3, true},  {KS_EDITION_93, 5, true},  {KS_EDITION_94, 4, false},
  };
  // The hyperspace states that put the base at the origin depend on the edition: 4 does so for 98
  // but not for 94, and 3 the other way round.
  for (const auto& c : cases) {
    Begin(c.edition, 0);
    world_.hyperspace = c.hyperspace;
    KsFlightCamera_Update();
    int32_t base[3] = {1000, 2000, 3000};
    if (c.origin) base[0] = base[1] = base[2] = 0;
    // The eye is the base minus forward times distance: 0.5 x 1024 = 512 off x, and -1 x 1024
    // taken from z adds 1024.
    EXPECT_EQ(world_.camera.eye[0], base[0] - 512) << c.edition << " " << (int)c.hyperspace;
    EXPECT_EQ(world_.camera.eye[1], base[1]);
    EXPECT_EQ(world_.camera.eye[2], base[2] + 1024);
    TearDown();
  }
}

TEST_F(FlightCamera, TheObjectViewOfThePlayerLooksFromTheCockpitOutsideHyperspaceStates3And5) {
  world_.camera.chase = 0;
  world_.camera.rollOffset = 11;
  world_.camera.pitchOffset = 22;
  world_.camera.headingOffset = 33;
  world_.player.object = target_;
  world_.player.eyeNow.y = 40;
  target_->roll = 1;
  target_->pitch = 2;
  target_->heading = 3;
  // The target is the player's own object here, so the cockpit eye height of 40 is added to 2000
  // except in states 3 and 5.
  for (uint8_t state : {0, 1, 3, 4, 5, 6}) {
    world_.hyperspace = state;
    KsFlightCamera_Update();
    EXPECT_EQ(world_.camera.eye[1], state == 3 || state == 5 ? 2000 : 2040) << (int)state;
  }
  EXPECT_EQ(world_.calls.back(), "view 1 2 3 11 22 33 target 4");
  world_.player.object = &world_.Place(0);
  world_.hyperspace = 0;
  KsFlightCamera_Update();
  EXPECT_EQ(world_.camera.eye[1], 2000) << "another object's view has no cockpit";
}

TEST_F(FlightCamera, WithoutATargetTheCameraLooksAtThePlayer) {
  world_.camera.target = KS_FLIGHT_WORLD_NO_OBJECT;
  world_.player.object = &world_.Place(0, 500, 600, 700);
  // The direction passed on is player minus eye, so x becomes 500 - 100 = 400. The stored roll of
  // 9 must come out as 0.
  world_.camera.eye[0] = 100;
  world_.camera.roll = 9;
  KsFlightCamera_Update();
  EXPECT_EQ(world_.calls, (std::vector<std::string>{"ctop 400 600 700", "view 0 8738 4369 0 0 0 target -1"}));
  // In hyperspace the stored angles stay.
  world_.calls.clear();
  world_.camera.heading = 5;
  // With no conversion call, the pitch from the update before and the heading of 5 set above reach
  // the view unchanged.
  world_.hyperspace = 2;
  KsFlightCamera_Update();
  EXPECT_EQ(world_.calls, (std::vector<std::string>{"view 0 8738 5 0 0 0 target -1"}));
  // The 1993 flights convert with their own routine.
  world_.calls.clear();
  world_.hyperspace = 0;
  Begin(KS_EDITION_93, 0);
  KsFlightCamera_Update();
  EXPECT_EQ(world_.calls, (std::vector<std::string>{"ctop93 400 600 700", "view 0 17476 13107 0 0 0 target -1"}));
  EXPECT_EQ(world_.trig_distance, 444);
  // Replay viewing computes the view elsewhere.
  world_.calls.clear();
  world_.replay_view_mode = 1;
  KsFlightCamera_Update();
  EXPECT_EQ(world_.calls, (std::vector<std::string>{"replay view"}));
}

// Stamps from a snapshot file that the history could not have recorded are
// refused, and the chase state stays as it was.
TEST_F(FlightCamera, ARestoreRefusesChaseStampsTheHistoryCouldNotHaveRecorded) {
  Begin(KS_EDITION_98, 1);
  for (int frame = 0; frame < 3; ++frame) Advance(4, 1);
  KsFlightCameraChase good;
  KsFlightCamera_SaveTiming(&good);
  ASSERT_EQ(good.valid, 1);
  struct Case {
    const char* what;
    // Captureless lambdas convert to this plain function pointer; each one alters a copy of the
    // good state.
    void (*change)(KsFlightCameraChase&);
    int accepted;
  };
  const Case cases[] = {
      {"unchanged", [](KsFlightCameraChase&) {}, 1},
      {"a stamp at the last record", [](KsFlightCameraChase& c) { c.stamps[7] = c.ticks; }, 1},
      {"a stamp after the last record", [](KsFlightCameraChase& c) { c.stamps[7] = c.ticks + 1; }, 0},
      {"a stamp of all ones", [](KsFlightCameraChase& c) { c.stamps[0] = UINT64_MAX; }, 0},
      {"a valid flag of 2", [](KsFlightCameraChase& c) { c.valid = 2; }, 0},
      {"a tracked object beyond the table", [](KsFlightCameraChase& c) { c.tracked = 116; }, 0},
      {"no tracked object while invalid", [](KsFlightCameraChase& c) { c.valid = 0, c.tracked = 0xFFFF; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting again from the good state keeps an accepted change of one case out of the next.
    ASSERT_EQ(KsFlightCamera_RestoreTiming(&good, nullptr, 0), 1);
    KsFlightCameraChase changed = good;
    c.change(changed);
    char message[128] = "";
    EXPECT_EQ(KsFlightCamera_RestoreTiming(&changed, message, sizeof message), c.accepted);
    EXPECT_EQ(message[0] != 0, !c.accepted) << message;
    KsFlightCameraChase now;
    KsFlightCamera_SaveTiming(&now);
    // An accepted state must read back byte for byte, and a refused one must leave the good state
    // in place.
    EXPECT_EQ(std::memcmp(&now, c.accepted ? &changed : &good, sizeof now), 0);
  }
}

}  // namespace
