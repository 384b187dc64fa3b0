// The proving-ground course: loading the next course, the plane test, the
// collisions of the player and of shots with gates and targets, the counters
// and the clock, and the drawing of a course object.
#include "game98/flight/course/gate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "game98/flight/cockpit/band_fixture.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/panel_instruments.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/course/course_models.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/flight_world_fixture.h"
#include "game98/maths/transfm2.h"
#include "game98/opt/opt_fixture.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_model.h"
#include "game98/render/sw3d_spanbuffer.h"
#include "game98/sound/flight_cues_log.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/fview.h"
#include "port/flight/collision_loop.h"
#include "port/flight/course_bonus.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "support/ostrel_fixture.h"
#include "support/raster_scene.h"
#include "support/station_scene.h"

using namespace vantis_test;

namespace {

enum : uint16_t {
  kGateListType = 59,    // type 203 in the mission type list
  kFinishListType = 58,  // type 202
  kGate = 203,
  kFinish = 202,
};

// Part i of a gate is a slab across the gate's plane (model z, the plane's
// normal, from -1,000 to 1,000), the three parts side by side along model y:
// part 1 from -6,000 to -2,001, part 2 from -2,000 to 2,000, part 3 from
// 2,001 to 6,000, all 2,000 to either side in model x. Target component 4
// stands outside the gate's window at model x 3,000. The types' models are
// loaded from these boxes.
CourseBoxes g_boxes;
std::vector<std::string>* g_log = nullptr;

void Note(const std::string& line) {
  if (g_log) g_log->push_back(line);
}

GateMeshBox Slab(int32_t y0, int32_t y1, int32_t z0 = -1000, int32_t z1 = 1000) {
  return {{-2000, y0, z0}, {2000, y1, z1}, {0, (y0 + y1) / 2, (z0 + z1) / 2}};
}

void DefaultBoxes() {
  g_boxes.clear();
  for (int type : {(int)kGate, 204, (int)kFinish}) {
    g_boxes[{type, 1}] = Slab(-6000, -2001);
    g_boxes[{type, 2}] = Slab(-2000, 2000);
    g_boxes[{type, 3}] = Slab(2001, 6000);
    g_boxes[{type, 4}] = {{2800, -200, -200}, {3200, 200, 200}, {3000, 0, 0}};
  }
  g_boxes[{kFinish, 1}] = Slab(-2000, 2000);
}

class Course : public FlightWorldTest {
 protected:
  void SetUp() override {
    FlightWorldTest::SetUp();
    g_log = &log_;
    DefaultBoxes();
    ASSERT_TRUE(models_.Load(g_boxes));
    gate_Reset();
    KsCourseBonus_Reset();
    saved_depth_ = g_objectViewZ;
    saved_preset_ = g_flightGraphicsDetailPreset;
    saved_ticks_ = g_elapsedTicks;
    saved_replay_ = g_replayviewmode;
    saved_recording_ = g_ReplayRecording;
    saved_record_percent_ = g_replayHudRecordPercent;
    std::memset(g_missionObjects, 0, sizeof(KsMissionObject) * FLIGHTOBJ_MISSION_OBJECTS);
    std::memset(g_objectTable, 0, sizeof(KsFlightObject) * FLIGHTOBJ_SLOTS);
    g_missionRuntimeState = {};
    KsMissionRuntimeState& c = g_missionRuntimeState;
    c.courseActive = 1;
    c.courseLevel = 2;
    c.courseScore = 1000;
    c.courseGateIndex = 0;
    c.courseGatesRemaining = 100;
    g_missionCountdownClock = {};
    g_missionCountdownClock.minutes = 2;
    g_playerFlightState.slot = 0;
    g_objectTable[0].type = 1;
    g_replayviewmode = 0;
  }
  void TearDown() override {
    models_.Free();
    gate_Reset();
    KsCourseBonus_SetServices(nullptr);
    KsCourseBonus_Reset();
    g_objectViewZ = saved_depth_;
    g_flightGraphicsDetailPreset = saved_preset_;
    g_elapsedTicks = saved_ticks_;
    g_replayviewmode = saved_replay_;
    g_ReplayRecording = saved_recording_;
    g_replayHudRecordPercent = saved_record_percent_;
    g_log = nullptr;
    FlightWorldTest::TearDown();
  }

  // A course object at mission position (x, 0, 0) whose plane is the world's
  // x-z plane: its side axis is world x, its up axis world -y and its
  // forward axis world -z.
  static KsMissionObject& Place(uint16_t index, uint16_t type, int16_t x, uint8_t parts = 0, uint8_t mask = 0) {
    KsMissionObject& o = g_missionObjects[index];
    o = {};
    o.missionGenus = GATE_GENUS;
    o.missionType = (uint8_t)type;
    o.missionX = x;
    o.missionParts = parts;
    o.missionFrame = mask;
    return o;
  }
  // A move of slot's object from (x, y0, z) to (x, y1, z), world units.
  static void Move(uint16_t slot, int32_t x, int32_t y0, int32_t y1, int32_t z = 0) {
    KsFlightObject& o = g_objectTable[slot];
    if (o.type == 0) o.type = 1;
    o.prevX = o.x = x;
    o.prevY = y0, o.y = y1;
    o.prevZ = o.z = z;
  }
  int Count(const std::string& line) const {
    int n = 0;
    for (const std::string& l : log_) n += l == line;
    return n;
  }
  std::vector<std::string> log_;
  CourseModels models_;
  // The flight's sounds, in order with the other calls.
  FlightCueLog cues_{Note};
  int32_t saved_depth_ = 0;
  uint8_t saved_preset_ = 0;
  uint16_t saved_ticks_ = 0, saved_replay_ = 0, saved_record_percent_ = 0;
  uint8_t saved_recording_ = 0;
};

// ---------------------------------------------------------------------------
// The plane test

void Points(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2) {
  g_gateLocalEndX = x1, g_gateLocalEndY = y1, g_gateLocalEndZ = z1;
  g_gateLocalStartX = x2, g_gateLocalStartY = y2, g_gateLocalStartZ = z2;
}

TEST_F(Course, ThePlaneTestFindsTheCrossingOfTheSegment) {
  Points(0, 300, 0, 400, -100, 800);
  ASSERT_EQ(gate_TestGatePlaneCollision(kGate), 1);
  // t = 24,576: three quarters of the way from the positive point.
  EXPECT_EQ(g_gateIntersectionX, 300);
  EXPECT_EQ(g_gateIntersectionZ, 600);

  Points(400, -100, 800, 0, 300, 0);  // the other way round: the same crossing
  ASSERT_EQ(gate_TestGatePlaneCollision(kGate), 1);
  EXPECT_EQ(g_gateIntersectionX, 300);
  EXPECT_EQ(g_gateIntersectionZ, 600);

  Points(111, 0, 222, 999, -5, 999);  // the end lies on the plane
  ASSERT_EQ(gate_TestGatePlaneCollision(kGate), 1);
  EXPECT_EQ(g_gateIntersectionX, 111);
  EXPECT_EQ(g_gateIntersectionZ, 222);

  Points(0, 0, 0, 0, 5, 0);  // 0 counts as positive: no crossing
  EXPECT_EQ(gate_TestGatePlaneCollision(kGate), 0);
  Points(0, -1, 0, 0, -500, 0);
  EXPECT_EQ(gate_TestGatePlaneCollision(kGate), 0);
}

TEST_F(Course, TheWindowOfAGateHasAPointedTopAndTheFinishGateIsSmaller) {
  struct Case {
    uint16_t type;
    int32_t x, z;
    int inside;
  } cases[] = {
      {kGate, 2400, 0, 1},    {kGate, 2401, 0, 0},     {kGate, -2400, 0, 1},   {kGate, 2000, 7600, 1},
      {kGate, 2200, 7700, 0}, {kGate, 0, 8320, 1},     {kGate, 0, 8321, 0},    {kGate, 0, -7600, 0},
      {kGate, 0, -7520, 1},   {kFinish, 1919, 2258, 1}, {kFinish, 1920, 0, 0}, {kFinish, 0, -2259, 0},
  };
  for (const Case& c : cases) {
    Points(c.x, 0, c.z, c.x, -5, c.z);
    EXPECT_EQ(gate_TestGatePlaneCollision(c.type), c.inside) << c.type << " " << c.x << ", " << c.z;
  }
}

// ---------------------------------------------------------------------------
// The player and the gates

TEST_F(Course, FlyingThroughAPartScoresAndResolvesIt) {
  Place(0, kGate, 0, GATE_ALL_ACTIVE);
  Move(0, 0, -300, 300);  // through part 2 at the plane
  EXPECT_EQ(gate_ProcessCourseCollision(0), 0);
  const KsMissionRuntimeState& c = g_missionRuntimeState;
  EXPECT_EQ(c.courseGatesPassed, 1);
  EXPECT_EQ(c.courseGatesRemaining, 99);
  EXPECT_EQ(c.courseScore, 1100);
  EXPECT_EQ(c.courseGateIndex, 0);
  EXPECT_EQ(g_missionObjects[0].missionParts, GATE_ALL_ACTIVE | 0x08) << "part 2 passed, the others active";
  EXPECT_EQ(Count("sound 36 -1"), 1);

  // The same part again: it is resolved and passed over, and the plane
  // test does not set the player back.
  log_.clear();
  EXPECT_EQ(gate_ProcessCourseCollision(0), 1) << "crossing the plane beside an open part sets back";
  EXPECT_EQ(c.courseGatesPassed, 1);
}

// The collision pass: a player whose path the course reports as a hit goes
// back to the oldest of the four recovery positions, stopped, and on a 1998
// flight a step back along its heading.
TEST_F(Course, APlayerWhoHitsAGateGoesBackToTheOldestRecoveryPosition) {
  Place(0, kGate, 0, GATE_ALL_ACTIVE);
  Move(0, 0, -300, 300);
  ASSERT_EQ(gate_ProcessCourseCollision(0), 0) << "through part 2";
  for (uint32_t i = 0; i < GATE_RECOVERY_ENTRIES; ++i) {
    g_gatePreviousX[i] = (int32_t)(1000 * i + 1), g_gatePreviousY[i] = (int32_t)(1000 * i + 2);
    g_gatePreviousZ[i] = (int32_t)(1000 * i + 3);
    g_gatePreviousYaw[i] = (uint16_t)(100 + i), g_gatePreviousPitch[i] = (uint16_t)(200 + i);
    g_gatePreviousRoll[i] = (uint16_t)(300 + i);
  }
  KsFlightObject& player = g_objectTable[0];
  player.speed = 50;
  g_playerFlightState.object = &player;
  KsCollisionLoop_Reset();
  collide_collisions();  // the same crossing again: beside the passed part
  EXPECT_EQ(player.speed, 0);
  EXPECT_EQ(player.heading, 103);
  EXPECT_EQ(player.pitch, 203);
  EXPECT_EQ(player.roll, 303);
  EXPECT_EQ(player.x, 3001 - (player.moveX >> 6));
  EXPECT_EQ(player.y, 3002 - (player.moveY >> 6));
  EXPECT_EQ(player.z, 3003 - (player.moveZ >> 6));
  EXPECT_FALSE(KsCollisionLoop_IsPending());
  g_playerFlightState.object = nullptr;
}

TEST_F(Course, TheLastPartOfAGateMovesTheCourseToTheNextGate) {
  Place(0, kGate, 0, GATE_ALL_ACTIVE | 0x02 | 0x20);
  Place(1, kGate, 300);
  Place(2, kGate, 600);
  Move(0, 0, -300, 300);
  EXPECT_EQ(gate_ProcessCourseCollision(0), 0);
  EXPECT_EQ(g_missionObjects[0].missionParts, GATE_ALL_ACTIVE | GATE_ALL_RESOLVED);
  EXPECT_EQ(g_missionRuntimeState.courseGateIndex, 1);
  EXPECT_EQ(g_missionObjects[1].missionParts, GATE_ALL_ACTIVE);
  EXPECT_EQ(g_missionObjects[2].missionParts, 0);
}

TEST_F(Course, SkippingAGateMissesItsUnresolvedParts) {
  for (uint16_t k = 0; k < 5; ++k) Place(k, kGate, (int16_t)(k * 300), GATE_ALL_ACTIVE | GATE_ALL_RESOLVED);
  Place(3, kGate, 900, GATE_ALL_ACTIVE);  // the current gate, untouched
  Place(4, kGate, 1200);
  g_missionRuntimeState.courseGateIndex = 3;
  Move(0, 1200 * 256, -300, 300);  // through gate 4 instead
  EXPECT_EQ(gate_ProcessCourseCollision(0), 0);
  const KsMissionRuntimeState& c = g_missionRuntimeState;
  EXPECT_EQ(c.courseGatesMissed, 3);
  EXPECT_EQ(c.courseScore, 1000 + 100 - 300);
  EXPECT_EQ(c.courseGatesRemaining, 100 - 1 - 3);
  EXPECT_EQ(g_missionCountdownClock.minutes, 1);
  EXPECT_EQ(g_missionCountdownClock.seconds, 15) << "45 seconds taken";
  EXPECT_EQ(g_missionObjects[3].missionParts, 0x2A) << "all three parts missed";
  EXPECT_EQ(g_missionObjects[4].missionParts, GATE_ALL_ACTIVE | 0x08);
  EXPECT_EQ(c.courseGateIndex, 4);
  EXPECT_EQ(Count("sound 36 -1"), 1) << "one sound a pass";
}

TEST_F(Course, ThePlayerIsSetBackByTheStructureOrTheWindowBesideTheParts) {
  struct Case {
    const char* what;
    GateMeshBox part2;
    int32_t x, y0, y1;
    int result;
    int passed;
  } cases[] = {
      {"a low slab, both ends below its floor", Slab(-2000, 2000), 0, -1100, -1200, 1, 0},
      {"a low slab, one end above its floor", Slab(-2000, 2000), 0, -1100, -900, 0, 1},
      {"a tall slab: its floor is 400", Slab(-2000, 2000, -1000, 1300), 0, 300, -100, 1, 0},
      {"a tall slab, one end above 400", Slab(-2000, 2000, -1000, 1300), 0, 500, -100, 0, 1},
      {"wholly above the slab", Slab(-2000, 2000, -1000, 500), 0, 700, 800, 0, 0},
      {"beside the parts, inside the window", Slab(-2000, 2000), 2200, 300, -300, 1, 0},
      {"beside the window", Slab(-2000, 2000), 2600, 300, -300, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_boxes[{kGate, 2}] = c.part2;
    ASSERT_TRUE(models_.Load(g_boxes));
    Place(0, kGate, 0, GATE_ALL_ACTIVE);
    g_missionRuntimeState.courseGatesPassed = 0;
    // From local y0 to local y1 (local y is world -y).
    Move(0, c.x, -c.y0, -c.y1);
    EXPECT_EQ(gate_ProcessCourseCollision(0), c.result);
    EXPECT_EQ(g_missionRuntimeState.courseGatesPassed, c.passed);
  }
}

TEST_F(Course, TheFinishGateStartsTheCourseAndRefusesAnEarlyPass) {
  Place(0, kGate, 300);
  Place(1, kFinish, 0);
  g_missionRuntimeState.courseGateIndex = GATE_NO_GATE;
  Move(0, 0, -300, 300);
  EXPECT_EQ(gate_ProcessCourseCollision(0), 0);
  EXPECT_EQ(g_missionRuntimeState.courseGateIndex, 0);
  EXPECT_EQ(g_missionObjects[0].missionParts, GATE_ALL_ACTIVE);
  EXPECT_EQ(Count("sound 36 -1"), 2) << "the start and the hand-off";
  EXPECT_EQ(g_missionRuntimeState.courseGatesPassed, 1);

  // Through it again before the first gate: the pass is undone, and the
  // finish gate's window sets the player back.
  Move(0, 0, -300, 300);
  EXPECT_EQ(gate_ProcessCourseCollision(0), 1);
  EXPECT_EQ(g_missionRuntimeState.courseGatesPassed, 1);
  EXPECT_EQ(g_missionRuntimeState.courseScore, 1100);
}

std::vector<std::string>* g_bonusLog = nullptr;

TEST_F(Course, TheFinishGateHandsOverToTheBonus) {
  static uint16_t bonus;
  static int32_t score, argument;
  g_bonusLog = &log_;
  KsCourseBonusServices s = {};
  s.clock_minutes = &g_missionCountdownClock.minutes;
  s.clock_seconds = &g_missionCountdownClock.seconds;
  s.bonus_points = &bonus;
  s.score = &score;
  s.message_argument = &argument;
  // This fixture has no display for the message band: the bonus's messages go to the log.
  s.message = [](int number) {
    g_bonusLog->push_back("message " + std::to_string(number) + " " + std::to_string(argument));
  };
  s.load_next_course = [] { g_bonusLog->push_back("next course"); };
  s.trigger_sound = [](int effect, int channel) {
    g_bonusLog->push_back("bonus sound " + std::to_string(effect) + " " + std::to_string(channel));
  };
  KsCourseBonus_SetServices(&s);
  Place(0, kGate, 300, GATE_ALL_ACTIVE | GATE_ALL_RESOLVED);
  Place(1, kGate, 600, GATE_ALL_ACTIVE | GATE_ALL_RESOLVED);
  Place(2, kFinish, 0);
  g_missionRuntimeState.courseGateIndex = 1;

  // With the time over there is no bonus.
  g_missionRuntimeState.courseTimeOver[0] = g_missionRuntimeState.courseTimeOver[1] = 1;
  Move(0, 0, -300, 300);
  EXPECT_EQ(gate_ProcessCourseCollision(0), 0);
  EXPECT_EQ(Count("next course"), 0);
  EXPECT_EQ(g_missionRuntimeState.courseGatesPassed, 1);

  // With the clock at 0:00 the bonus is settled at once: it loads the next
  // course itself and the pass goes on.
  g_missionRuntimeState.courseTimeOver[0] = g_missionRuntimeState.courseTimeOver[1] = 0;
  g_missionCountdownClock.minutes = 0;
  EXPECT_EQ(gate_ProcessCourseCollision(0), 0);
  EXPECT_EQ(Count("next course"), 1);
  EXPECT_EQ(Count("message 48 0"), 1) << "the bonus start";
  EXPECT_EQ(Count("message 49 0"), 1) << "the total, no bonus";
  g_bonusLog = nullptr;
}

// ---------------------------------------------------------------------------
// Shots

TEST_F(Course, AShotThroughAStandingTargetScoresAndExplodes) {
  Place(0, kGate, 0, GATE_ALL_ACTIVE, 0x01 | GATE_ARMED);
  g_missionCountdownClock.minutes = 0;
  g_missionCountdownClock.seconds = 59;
  KsFlightObject& shot = g_objectTable[40];
  shot.type = 143;
  shot.kind = 1;
  shot.genus = 5;
  shot.speed = 1000;
  shot.timer = 300;
  Move(40, 3000, -100, 100);
  ASSERT_EQ(gate_ProcessCourseCollision(40), 1);
  const KsMissionRuntimeState& c = g_missionRuntimeState;
  EXPECT_EQ(c.courseTargetHits, 1);
  EXPECT_EQ(c.courseScore, 1025);
  EXPECT_EQ(g_missionCountdownClock.minutes, 1);
  EXPECT_EQ(g_missionCountdownClock.seconds, 1);
  EXPECT_EQ(g_missionObjects[0].missionFrame, GATE_ARMED) << "the component's bit cleared";
  EXPECT_TRUE(shot.type == 133 || shot.type == 134) << (int)shot.type;
  EXPECT_EQ(shot.kind, 5);
  EXPECT_EQ(shot.genus, 13);
  EXPECT_EQ(shot.speed, 0);
  EXPECT_EQ(shot.timer, 0);
  EXPECT_EQ(shot.frame, 2);
  EXPECT_EQ(shot.effectScale, 2);
  EXPECT_EQ(shot.x, 2999) << "at the box's centre (rounded by the frame)";
  EXPECT_EQ(Count("sound 15 40"), 1);

  // A second shot through the same spot passes the cleared component (and
  // the spot lies outside the gate's window).
  KsFlightObject second = {};
  second.type = 143;
  second.kind = 1;
  second.genus = 5;
  g_objectTable[41] = second;
  Move(41, 3000, -100, 100);
  EXPECT_EQ(gate_ProcessCourseCollision(41), 0);
  EXPECT_EQ(g_objectTable[41].type, 143);
  EXPECT_EQ(c.courseTargetHits, 1);
}

TEST_F(Course, AShotCrossingTheWindowExplodesOnThePlane) {
  Place(0, kGate, 0, GATE_ALL_ACTIVE);
  KsFlightObject& shot = g_objectTable[40];
  shot.type = 143;
  shot.kind = 1;
  Move(40, 1000, 200, -100);  // local y from -200 to 100
  ASSERT_EQ(gate_ProcessCourseCollision(40), 1);
  EXPECT_EQ(shot.type, 137);
  EXPECT_EQ(shot.effectScale, 0);
  EXPECT_EQ(Count("sound 17 40"), 1);
  EXPECT_EQ(shot.y, 47) << "48 units on the start's side (local -48 is world +48, less the frame's rounding)";

  // A warhead always bursts as the common explosion with sound 15; a course
  // gun's shot (side byte 1) passes gates in the 1998 flight.
  KsFlightObject& warhead = g_objectTable[41];
  warhead.type = 149;
  Move(41, 1000, 200, -100);
  ASSERT_EQ(gate_ProcessCourseCollision(41), 1);
  EXPECT_TRUE(warhead.type == 133 || warhead.type == 134);
  EXPECT_EQ(Count("sound 15 41"), 1);
  KsFlightObject& gun_shot = g_objectTable[42];
  gun_shot.type = 145;
  gun_shot.iff = 1;
  Move(42, 1000, 200, -100);
  EXPECT_EQ(gate_ProcessCourseCollision(42), 0);
  EXPECT_EQ(gun_shot.type, 145);
}

TEST_F(Course, TheRecoveryHistoryKeepsTheLastFourPositionsNewestFirst) {
  InstallPortView(true);
  g_playerFlightState.object = &g_objectTable[0];
  KsFlightObject& player = g_objectTable[0];
  for (int i = 1; i <= 5; ++i) {
    player.prevX = i * 10, player.prevY = i * 20, player.prevZ = i * 30;
    player.heading = (uint16_t)(i * 100), player.pitch = (uint16_t)(i * 200), player.roll = (uint16_t)(i * 300);
    gate_savegatelastpos();
  }
  InstallPortView(false);
  for (int k = 0; k < GATE_RECOVERY_ENTRIES; ++k) {
    int i = 5 - k;
    EXPECT_EQ(g_gatePreviousX[k], i * 10) << k;
    EXPECT_EQ(g_gatePreviousY[k], i * 20) << k;
    EXPECT_EQ(g_gatePreviousZ[k], i * 30) << k;
    EXPECT_EQ(g_gatePreviousYaw[k], i * 100) << k;
    EXPECT_EQ(g_gatePreviousPitch[k], i * 200) << k;
    EXPECT_EQ(g_gatePreviousRoll[k], i * 300) << k;
  }
}

// ---------------------------------------------------------------------------
// The clock

TEST_F(Course, APenaltyTakesFifteenSecondsAndEndsTheTimeAtZero) {
  struct Case {
    uint8_t minutes, seconds;
    int32_t score;
    uint16_t remaining;
    uint8_t want_minutes, want_seconds;
    int32_t want_score;
    uint16_t want_remaining;
    bool over;
  } cases[] = {
      {1, 20, 500, 10, 1, 5, 400, 9, false},
      {1, 10, 500, 10, 0, 55, 400, 9, false},
      {0, 14, 50, 0, 0, 59, 0, 0, true},
  };
  // The recording's stop is said on the message band, drawn on the display.
  vantis_test::CockpitBand band;
  ASSERT_TRUE(band.ok());
  for (const Case& c : cases) {
    log_.clear();
    msg_clearmessagequeue();
    g_missionRuntimeState.courseTimeOver[0] = g_missionRuntimeState.courseTimeOver[1] = 0;
    g_missionCountdownClock.minutes = c.minutes;
    g_missionCountdownClock.seconds = c.seconds;
    g_missionRuntimeState.courseScore = c.score;
    g_missionRuntimeState.courseGatesRemaining = c.remaining;
    g_missionRuntimeState.courseGatesMissed = 0;
    g_ReplayRecording = 1;
    gate_Penalty();
    EXPECT_EQ(g_missionCountdownClock.minutes, c.want_minutes);
    EXPECT_EQ(g_missionCountdownClock.seconds, c.want_seconds);
    EXPECT_EQ(g_missionRuntimeState.courseScore, c.want_score);
    EXPECT_EQ(g_missionRuntimeState.courseGatesRemaining, c.want_remaining);
    EXPECT_EQ(g_missionRuntimeState.courseGatesMissed, 1);
    EXPECT_EQ(g_missionRuntimeState.courseTimeOver[0] != 0, c.over);
    EXPECT_EQ(g_missionRuntimeState.courseTimeOver[1] != 0, c.over);
    // When the clock runs out the recording stops before the flight ends.
    EXPECT_EQ(g_ReplayRecording, c.over ? 0 : 1);
    EXPECT_EQ(g_readyMessagePaneQueue[0].templateIndex, c.over ? uint16_t{USER_MESSAGE_RECORDING_STOPPED} : uint16_t{MSG_EMPTY});
  }
}

// ---------------------------------------------------------------------------
// Loading the next course

std::vector<uint8_t> CourseBytes(uint16_t groups, uint16_t objects) {
  MissionFile m;
  m.groups.push_back(PlayerGroup());
  MissionObjectRecord gate;
  gate.type = kGateListType;
  gate.flags = 0x15;
  gate.count = 2;  // armed
  gate.x = 10, gate.y = 20, gate.z = 30;
  gate.orient[0] = 10, gate.orient[1] = 20, gate.orient[2] = 30;
  m.objects.push_back(gate);
  MissionObjectRecord finish;
  finish.type = kFinishListType;
  finish.count = 1;    // minutes
  finish.flags = 50;   // seconds
  m.objects.push_back(finish);
  m.group_count = groups;
  m.object_count = objects;
  return m.Bytes();
}

TEST_F(Course, TheNextCourseIsTheNextLevelsFile) {
  ASSERT_TRUE(folders_.PutKs98("Kestra Data/MISSION/KTEST4.KSI", [] {
    std::vector<uint8_t> b = CourseBytes(1, 2);
    return std::string(b.begin(), b.end());
  }()));
  std::snprintf(g_currentMissionFile, sizeof g_currentMissionFile, "MISSION\\KTEST3.KSI");
  Place(5, kGate, 99, GATE_ALL_ACTIVE);  // left from the course before
  g_missionCountdownClock.minutes = 2;
  g_missionCountdownClock.seconds = 30;
  g_replayHudRecordPercent = 0;
  gate_LoadNextCourse();
  ASSERT_EQ(g_quitRequested, 0);
  EXPECT_STREQ(g_currentMissionFile, "MISSION\\KTEST4.KSI");
  const KsMissionRuntimeState& c = g_missionRuntimeState;
  EXPECT_EQ(c.courseLevel, 3);
  EXPECT_EQ(c.courseGateIndex, 0);
  EXPECT_EQ(c.courseGatesRemaining, 109);
  EXPECT_EQ(g_missionHeader.objectCount, 2);
  const KsMissionObject& gate = g_missionObjects[0];
  EXPECT_EQ(gate.missionGenus, GATE_GENUS);
  EXPECT_EQ(gate.missionType, kGate);
  EXPECT_EQ(gate.missionX, 10);
  EXPECT_EQ(gate.missionZ, 30);
  EXPECT_EQ(gate.missionFrame, 0x15 | GATE_ARMED);
  EXPECT_EQ(gate.missionParts, GATE_ALL_ACTIVE);
  EXPECT_EQ(gate.missionOrient[0], 138);  // 10 - 128
  EXPECT_EQ(gate.missionOrient[1], 108);  // -(20 + 128)
  EXPECT_EQ(gate.missionOrient[2], 226);  // -30
  EXPECT_EQ(g_missionObjects[1].missionType, kFinish);
  EXPECT_EQ(g_missionObjects[1].missionFrame, 0);
  EXPECT_EQ(g_missionCountdownClock.minutes, 4) << "2:30 + 1:50";
  EXPECT_EQ(g_missionCountdownClock.seconds, 20);
  EXPECT_EQ(g_missionObjects[5].missionType, 0) << "the old course's objects are gone";
  // The cockpit panel is redrawn whole: every instrument marked undrawn.
  EXPECT_EQ(g_replayHudRecordPercent, PANEL_NOT_DRAWN);

  // The eighth level is the last: it is flown again.
  ASSERT_TRUE(folders_.PutKs98("Kestra Data/MISSION/KTEST8.KSI", [] {
    std::vector<uint8_t> b = CourseBytes(1, 2);
    return std::string(b.begin(), b.end());
  }()));
  std::snprintf(g_currentMissionFile, sizeof g_currentMissionFile, "MISSION\\KTEST8.KSI");
  g_replayviewmode = 1;
  g_replayHudRecordPercent = 0;
  gate_LoadNextCourse();
  EXPECT_EQ(g_quitRequested, 0);
  EXPECT_STREQ(g_currentMissionFile, "MISSION\\KTEST8.KSI");
  EXPECT_EQ(c.courseLevel, 4);
  EXPECT_EQ(g_replayHudRecordPercent, 0) << "no panel while a recording plays back";
}

TEST_F(Course, ACourseThatDoesNotFitEndsTheFlightAndChangesNothing) {
  struct Case {
    const char* what;
    uint16_t groups, objects;
    bool write;
    const char* message;
  } cases[] = {
      {"17 flight groups", 17, 2, true, "truncated or oversized proving-ground course"},
      {"65 objects", 1, 65, true, "truncated or oversized proving-ground course"},
      {"objects the file does not hold", 1, 5, true, "truncated or oversized proving-ground course"},
      {"no file", 1, 2, false, "cannot open proving-ground course"},
  };
  int level = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture capture;
    char name[32];
    std::snprintf(name, sizeof name, "KTEST%d.KSI", level + 1);
    if (c.write) {
      std::vector<uint8_t> b = CourseBytes(c.groups, c.objects);
      ASSERT_TRUE(folders_.PutKs98(std::string("Kestra Data/MISSION/") + name, std::string(b.begin(), b.end())));
    }
    std::snprintf(g_currentMissionFile, sizeof g_currentMissionFile, "MISSION\\KTEST%d.KSI", level);
    Place(0, kGate, 77, 0x15);
    g_quitRequested = 0;
    gate_LoadNextCourse();
    EXPECT_EQ(g_quitRequested, 1);
    EXPECT_TRUE(capture.Contains(c.message));
    EXPECT_EQ(g_missionObjects[0].missionX, 77) << "the course in flight is kept";
    EXPECT_EQ(g_missionRuntimeState.courseLevel, 2);
    ++level;
  }
  g_quitRequested = 0;
}

// ---------------------------------------------------------------------------
// Drawing

// A course object drawn into the software rasteriser's picture: its ten
// meshes are boxes in a row across the view, 20,480 ahead of the eye, and
// each mesh's switch variants show colours of their own, so the picture
// tells which meshes were drawn and in which variant.
class CourseObjectPicture : public OptRuntime {
 protected:
  static uint16_t Colour(int mesh, int variant) { return (uint16_t)((mesh * 3 + 1) << 11 | (variant * 15 + 5) << 5 | 16); }
  void SetUp() override {
    OptRuntime::SetUp();
    if (HasFatalFailure()) return;
    saved_mode_ = g_flightResolutionMode;
    g_flightResolutionMode = KS_FLIGHT_MODE_640x480x16;
    saved_depth_ = g_objectViewZ;
    saved_preset_ = g_flightGraphicsDetailPreset;
    saved_ticks_ = g_elapsedTicks;
    frame_ = std::make_unique<FrameSurface>(640, 480, 2);
    scene_ = std::make_unique<StationScene>();
    ASSERT_TRUE(scene_->ok());
    CourseBoxes boxes;
    CourseLooks looks;
    for (int type : {(int)kFinish, (int)kGate, 204})
      for (int mesh = 0; mesh < 10; ++mesh) {
        const int32_t x = (mesh - 5) * 1500 + 750;
        boxes[{type, mesh}] = {{x - 500, -500, -500}, {x + 500, 500, 500}, {x, 0, 0}};
        looks[{type, mesh}] = {{Colour(mesh, 0), Colour(mesh, 1), Colour(mesh, 2), Colour(mesh, 3)}, 0};
      }
    ASSERT_TRUE(models_.Load(boxes, looks));
    // The object's axes are the world's: its view matrix is the camera's.
    int32_t* view[9] = {&g_objViewMat_R0_X, &g_objViewMat_R0_Y, &g_objViewMat_R0_Z, &g_objViewMat_R1_X, &g_objViewMat_R1_Y,
                        &g_objViewMat_R1_Z, &g_objViewMat_R2_X, &g_objViewMat_R2_Y, &g_objViewMat_R2_Z};
    const int32_t camera[9] = {g_camMatR0_X, g_camMatR0_Y, g_camMatR0_Z, g_camMatR1_X, g_camMatR1_Y,
                               g_camMatR1_Z, g_camMatR2_X, g_camMatR2_Y, g_camMatR2_Z};
    for (int i = 0; i < 9; ++i) saved_view_[i] = *view[i], *view[i] = camera[i];
    std::memset(g_missionObjects, 0, sizeof(KsMissionObject) * FLIGHTOBJ_MISSION_OBJECTS);
  }
  void TearDown() override {
    int32_t* view[9] = {&g_objViewMat_R0_X, &g_objViewMat_R0_Y, &g_objViewMat_R0_Z, &g_objViewMat_R1_X, &g_objViewMat_R1_Y,
                        &g_objViewMat_R1_Z, &g_objViewMat_R2_X, &g_objViewMat_R2_Y, &g_objViewMat_R2_Z};
    for (int i = 0; i < 9; ++i) *view[i] = saved_view_[i];
    models_.Free();
    scene_.reset();
    frame_.reset();
    std::memset(g_missionObjects, 0, sizeof(KsMissionObject) * FLIGHTOBJ_MISSION_OBJECTS);
    gate_Reset();
    g_flightResolutionMode = saved_mode_;
    g_objectViewZ = saved_depth_;
    g_flightGraphicsDetailPreset = saved_preset_;
    g_elapsedTicks = saved_ticks_;
    OptRuntime::TearDown();
  }
  // A course object of the type ahead of the eye (which the scene puts at
  // 0, 32,768, 2,000 looking along +y).
  static void Place(uint16_t index, uint16_t type, uint8_t parts, uint8_t mask = 0) {
    KsMissionObject& o = g_missionObjects[index];
    o = {};
    o.missionGenus = GATE_GENUS;
    o.missionType = (uint8_t)type;
    o.missionX = 0, o.missionY = (32768 + 20480) / 256, o.missionZ = 2048 / 256;
    o.missionParts = parts;
    o.missionFrame = mask;
  }
  // Draws the object into a cleared picture: "mesh/variant" of every mesh
  // the picture shows, by mesh.
  std::vector<std::string> Draw(uint16_t index) {
    frame_->Clear(0);
    RenderScene_Initialize(1);
    gate_DrawCourseObject(index);
    sw3d_DrawVisibleFacesToSurface();
    RenderScene_UnlockBuffers();
    const std::vector<uint8_t> bytes = frame_->Read();
    std::set<std::pair<int, int>> shown;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const uint16_t p = (uint16_t)(bytes[i] | bytes[i + 1] << 8);
      for (int mesh = 0; mesh < 10; ++mesh)
        for (int variant = 0; variant < 4; ++variant)
          if (p == Colour(mesh, variant)) shown.insert({mesh, variant});
    }
    std::vector<std::string> out;
    for (const auto& [mesh, variant] : shown) out.push_back(std::to_string(mesh) + "/" + std::to_string(variant));
    return out;
  }

  std::unique_ptr<FrameSurface> frame_;
  std::unique_ptr<StationScene> scene_;
  CourseModels models_;
  uint16_t saved_mode_ = 0;
  int32_t saved_depth_ = 0;
  uint8_t saved_preset_ = 0;
  uint16_t saved_ticks_ = 0;
  int32_t saved_view_[9] = {};
};

TEST_F(CourseObjectPicture, ACourseObjectDrawsItsListWithTheBlinkingStates) {
  // Part 1 passed (3), part 2 active (1), part 3 missed (2); components 4
  // and 9 stand.
  Place(3, kGate, 0x03 | 0x04 | 0x20, 0x01 | 0x20);
  g_objectViewZ = 0x8000;
  g_flightGraphicsDetailPreset = 3;
  g_elapsedTicks = 100;
  const std::vector<std::string> lit = Draw(3);
  EXPECT_EQ(g_billboardObjectOrTypeIndex, 0x4003);
  // The list: 0, 1, A=5, B=4, 2, C=7, D=6, 3, E=9, F=8.
  const uint8_t order[GATE_DRAW_LIST] = {0, 1, 5, 4, 2, 7, 6, 3, 9, 8, 0xFF};
  EXPECT_EQ(std::memcmp(g_provingGroundsMeshDrawOrder, order, sizeof order), 0);
  EXPECT_EQ(lit, (std::vector<std::string>{"0/0", "1/3", "2/1", "3/2", "4/0", "9/0"}));
  EXPECT_EQ(g_provingGroundsCheckpointBlinkTicks, 600);

  // Past 999 ticks every mesh shows variant 0; past 2,000 the counter
  // starts again.
  g_provingGroundsCheckpointBlinkTicks = 900;
  EXPECT_EQ(Draw(3), (std::vector<std::string>{"0/0", "1/0", "2/0", "3/0", "4/0", "9/0"}));
  EXPECT_EQ(g_provingGroundsCheckpointBlinkTicks, 1500);
  g_provingGroundsCheckpointBlinkTicks = 1950;
  EXPECT_EQ(Draw(3), lit);
}

TEST_F(CourseObjectPicture, TheDrawDependsOnTypeAndDistance) {
  struct Case {
    const char* what;
    uint16_t type;
    uint8_t preset;
    int32_t depth;
    std::vector<std::string> shown;
  } cases[] = {
      {"type 204 swaps its first and third parts", 204, 3, 0x100, {"0/0", "1/2", "2/1", "3/3"}},
      {"far: the frame only", kGate, 3, 0x10001, {"0/0"}},
      {"the finish gate", kFinish, 3, 0x100, {"0/0", "1/0"}},
      {"preset 0 beyond its range", kGate, 0, 0x20001, {}},
      {"preset 1 within its range", kGate, 1, 0x20001, {"0/0"}},
      {"preset 1 beyond its range", kGate, 1, 0x30001, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Place(0, c.type, 0x03 | 0x04 | 0x20);
    g_provingGroundsCheckpointBlinkTicks = 0;
    g_elapsedTicks = 1;
    g_objectViewZ = c.depth;
    g_flightGraphicsDetailPreset = c.preset;
    EXPECT_EQ(Draw(0), c.shown);
  }
}

}  // namespace
