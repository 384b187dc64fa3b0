// The battle station's surface: its cells and damage table, its guns, the
// collisions with the ground, the plates and the placed objects, and the
// destruction of placements.
#include "game98/flight/station/grimhold.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game98/flight/cockpit/band_fixture.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/course/course_models.h"
#include "game98/flight/flight_world_fixture.h"
#include "game98/maths/math2.h"
#include "game98/maths/trig2.h"
#include "game98/sound/flight_cues_log.h"
#include "game98/world/flight.h"

using namespace vantis_test;

namespace {

std::vector<std::string>* g_log = nullptr;

void Note(const std::string& line) {
  if (g_log) g_log->push_back(line);
}

class Station : public FlightWorldTest {
 protected:
  void SetUp() override {
    FlightWorldTest::SetUp();
    g_log = &log_;
    Grimhold_ResetGuns();
    std::memset(g_objectTable, 0, sizeof(KsFlightObject) * FLIGHTOBJ_SLOTS);
    std::memset(g_surfaceCellDamageStates, 0, sizeof(KsSurfaceCellDamage) * CREATE_SURFACE_CELLS);
    g_surfaceSpecialTargetHit = 0;
    g_trenchSpecialCellVoicePlayed = 0;
    saved_victory_ = g_surfaceVictoryExitSecond;
    saved_ticks_ = g_elapsedTicks;
    g_surfaceVictoryExitSecond = 70;
    g_playerFlightState.slot = 0;
    g_objectTable[0].type = 1;
    g_objectTable[0].z = 100000;  // the player far above the station
    g_objectTable[0].prevZ = 100000;
    g_simStepScale = 24;
    cockpit_ = std::make_unique<CockpitBand>();
    ASSERT_TRUE(cockpit_->ok());
  }
  void TearDown() override {
    cockpit_.reset();
    models_.Free();
    Grimhold_ResetGuns();
    g_surfaceSpecialTargetHit = 0;
    g_trenchSpecialCellVoicePlayed = 0;
    g_surfaceVictoryExitSecond = saved_victory_;
    g_elapsedTicks = saved_ticks_;
    g_log = nullptr;
    FlightWorldTest::TearDown();
  }

  // The placement type's model: four meshes, each a box 100 deep along the
  // path of the test's shots (`along`: 0 x, 1 y) and 1,000 across, from
  // 4,000 below to 4,000 above the placement's point; only mesh `only`
  // stands there when it is not negative, the others far off.
  void Model(int type, int along, int only = -1) {
    CourseBoxes boxes;
    for (int mesh = 0; mesh < 4; ++mesh) {
      GateMeshBox box = {{-500, -500, -4000}, {500, 500, 4000}, {0, 0, 0}};
      box.min[along] = -50, box.max[along] = 50;
      if (only >= 0 && mesh != only) box.min[0] += 100000, box.max[0] += 100000;
      boxes[{type, mesh}] = box;
    }
    ASSERT_TRUE(models_.Load(boxes));
  }
  // The collision pass's path of the mover in `slot`, as the pass sets it
  // before it tests the station.
  static int Collide(uint16_t slot) {
    const KsFlightObject& o = g_objectTable[slot];
    g_collisionSegmentStartWorldX = o.prevX, g_collisionSegmentStartWorldY = o.prevY, g_collisionSegmentStartWorldZ = o.prevZ;
    g_collisionProbeWorldX = o.x, g_collisionProbeWorldY = o.y, g_collisionProbeWorldZ = o.z;
    return Grimhold_TestSurfaceCollision(slot);
  }

  // A moving object in `slot` from `from` to `to`.
  static KsFlightObject& Mover(uint16_t slot, uint8_t type, uint8_t side, std::vector<int32_t> from,
                               std::vector<int32_t> to) {
    KsFlightObject& o = g_objectTable[slot];
    o = {};
    o.type = type;
    o.kind = slot < 28 ? 0 : 1;
    o.genus = slot < 28 ? 0 : 5;
    o.iff = side;
    o.owner = 7;
    o.prevX = from[0], o.prevY = from[1], o.prevZ = from[2];
    o.x = to[0], o.y = to[1], o.z = to[2];
    return o;
  }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& l : log_) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  static int Live(uint8_t genus) {
    int n = 0;
    for (const KsFlightObject& o : g_objectTable) n += o.type != 0 && o.genus == genus;
    return n;
  }

  std::vector<std::string> log_;
  // The flight's sounds and voices, in order with the other calls; the
  // voices are loaded.
  FlightCueLog cues_{Note, 1};
  uint8_t saved_victory_ = 0;
  uint16_t saved_ticks_ = 0;
  std::unique_ptr<CockpitBand> cockpit_;
  CourseModels models_;
};

// ---------------------------------------------------------------------------
// Cells and the damage table

TEST_F(Station, CellsHaveTheirClassesKeysAndPlates) {
  struct Case {
    uint16_t x, y;
    uint8_t cell_class;
  } cases[] = {{0, 5, 4}, {0xFFFF, 3, 4}, {1, 0, 1}, {2, 0, 0}, {3, 1, 3}, {2, 1, 2}, {0xFFFE, 0xFFFF, 2}};
  for (const Case& c : cases) EXPECT_EQ(Grimhold_CellClass(c.x, c.y), c.cell_class) << c.x << ", " << c.y;
  EXPECT_EQ(Grimhold_TrenchClass(0), GRIMHOLD_VENT_CLASS);
  EXPECT_EQ(Grimhold_TrenchClass(9), 1);
  EXPECT_EQ(Grimhold_TrenchClass(0xFFFF), 7);
  EXPECT_EQ(Grimhold_CellOf(-1), 0xFFFF);
  EXPECT_EQ(Grimhold_CellOf(0x2FFFF), 2);
  EXPECT_EQ(Grimhold_SurfaceKey(0x12, 0x34), 0xB0A2);
  EXPECT_EQ(Grimhold_TrenchKey(0x34), 0x3404);
  // No key is 0, the mark of a free entry (the low bits of cells 256 apart
  // repeat), and no trench key is a surface key.
  for (uint32_t y = 0; y < 256; ++y) {
    for (uint32_t x = 0; x < 256; ++x) {
      const uint16_t key = Grimhold_SurfaceKey((uint16_t)x, (uint16_t)y);
      ASSERT_NE(key & 0x8000, 0) << x << ", " << y;
    }
    ASSERT_NE(Grimhold_TrenchKey((uint16_t)y), 0) << y;
    ASSERT_EQ(Grimhold_TrenchKey((uint16_t)y) & 0x8000, 0) << y;
  }
  // A plate rises at 45 degrees from 1,768 inside its cell's border.
  EXPECT_EQ(Grimhold_PlateHeight(0x28000, 0x8000), 4096);
  EXPECT_EQ(Grimhold_PlateHeight(0x20000 + 1768, 0x8000), 0);
  EXPECT_EQ(Grimhold_PlateHeight(0x30000 - 2000, 0x8000), 232);
  EXPECT_EQ(Grimhold_PlateHeight(0x28000, 0x10000 + 3000), 1232);
}

TEST_F(Station, TheDamageTableProbesFromTheHomeEntryAndStopsWhenFull) {
  const uint8_t health[] = {3, 11, 22, 33};
  KsSurfaceCellDamage* a = Grimhold_DamageEntry(0x100, 63, 1, health);
  ASSERT_EQ(a, &g_surfaceCellDamageStates[63]);
  EXPECT_EQ(Grimhold_HealthBytes(a)[0], 11);
  EXPECT_EQ(Grimhold_HealthBytes(a)[2], 33);
  EXPECT_EQ(Grimhold_HealthBytes(a)[3], 0);
  KsSurfaceCellDamage* b = Grimhold_DamageEntry(0x200, 63, 1, health);
  EXPECT_EQ(b, &g_surfaceCellDamageStates[0]) << "wraps from 63 to 0";
  EXPECT_EQ(Grimhold_DamageEntry(0x200, 63, 0, health), b);
  EXPECT_EQ(Grimhold_DamageEntry(0x300, 63, 0, health), nullptr) << "looking up makes nothing";
  for (uint16_t k = 0; k < CREATE_SURFACE_CELLS; ++k) Grimhold_DamageEntry((uint16_t)(0x1000 + k), 5, 1, health);
  EXPECT_EQ(Grimhold_DamageEntry(0x4321, 5, 1, health), nullptr) << "a full table makes no entry";
}

// ---------------------------------------------------------------------------
// Ground and plates

TEST_F(Station, ObjectsHitTheGroundAndThePlatesButNotTheTrench) {
  struct Case {
    const char* what;
    int32_t x, y, z0, z1;
    int hit;
  } cases[] = {
      {"along the trench floor", 3072, 0x18000, -6000, -6144, 0},
      {"beside the trench below 0", 3073, 0x18000, 10, -10, 1},
      {"below the trench floor", 0, 0x18000, -6000, -6145, 1},
      {"over low ground", 0x18000, 0x8000, 50, 10, 0},          // class 1
      {"into a plate", 0x28000, 0x8000, 5000, 4000, 1},          // class 0, height 4,096
      {"over a plate's slope", 0x20000 + 2000, 0x8000, 300, 250, 0},  // height 232
      {"into a plate's slope", 0x20000 + 2000, 0x8000, 300, 200, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Side 1: the placed objects are not tested.
    KsFlightObject& shot = Mover(40, 143, 1, {c.x, c.y, c.z0}, {c.x, c.y, c.z1});
    EXPECT_EQ(Grimhold_TestSurfaceCollision(40), c.hit);
    EXPECT_EQ(shot.type, c.hit ? 137 : 143);
    if (c.hit) {
      EXPECT_EQ(shot.z, c.z0) << "back at the previous position";
    }
  }
}

TEST_F(Station, WarheadsAndDebrisBurstAndThePlayerIsLeftToTheCaller) {
  KsFlightObject& torpedo = Mover(41, 149, 1, {3073, 0x18000, 10}, {3073, 0x18000, -10});
  EXPECT_EQ(Grimhold_TestSurfaceCollision(41), 1);
  EXPECT_TRUE(torpedo.type == 133 || torpedo.type == 134);
  EXPECT_EQ(torpedo.genus, 13);
  EXPECT_EQ(Count("sound 15 41"), 1);

  KsFlightObject& player = Mover(0, 1, 1, {3073, 0x18000, 10}, {3073, 0x18000, -10});
  EXPECT_EQ(Grimhold_TestSurfaceCollision(0), 1);
  EXPECT_EQ(player.type, 1);
  EXPECT_EQ(player.z, -10);
}

// ---------------------------------------------------------------------------
// Placed objects

// Placement 0 of low-ground class 1 (cell 1, 0): position 3F, type 167, at
// raster (15, 3), health 5.
const int32_t kGunX = 0x10000 + 15 * 4096, kGunY = 3 * 4096;

TEST_F(Station, AShotDestroysAPlacementWhichBurstsAndAgesAway) {
  Model(167, 1);
  KsFlightObject& shot = Mover(40, 143, 0, {kGunX, kGunY - 100, 500}, {kGunX, kGunY + 100, 500});
  shot.impactDamage = 5 << 6;
  shot.owner = 0;  // the player's shot: the tallies the debriefing shows
  Seed(0x1234, 1);
  ASSERT_EQ(Collide(40), 1);
  EXPECT_EQ(Grimhold_Health(1, 0, 0, 0), GRIMHOLD_DESTROYED);
  EXPECT_TRUE(shot.type == 133 || shot.type == 134);
  // At the hit point: the gun's near side 50 on, backed off a tenth of the
  // path toward the start.
  EXPECT_NEAR(shot.y, kGunY - 100 + 50 - 20, 1);
  EXPECT_EQ(Count("sound 13 40"), 1);
  EXPECT_EQ(g_playerFlightState.surfaceKills, 1);
  EXPECT_EQ(g_playerFlightState.laserMisses, 1) << "the shot's tally";
  // Pattern 1: two bursts of four pieces.
  EXPECT_EQ(Live(13), 1 + 2) << "the shot and two embers";
  EXPECT_EQ(Live(10), 8);
  for (const KsFlightObject& o : g_objectTable) {
    if (o.type == 0 || o.genus != 10) continue;
    EXPECT_GE(o.type, 110);
    EXPECT_LE(o.type, 113);
    EXPECT_EQ(o.impactDamage, 250);
    EXPECT_GE(o.speed, 63);
    EXPECT_LE(o.speed, 126);
  }

  // The wreck stops no shot (its mesh still stands in the path) and takes
  // no damage.
  log_.clear();
  KsFlightObject& second = Mover(42, 143, 0, {kGunX, kGunY - 100, 500}, {kGunX, kGunY + 100, 500});
  second.impactDamage = 5 << 6;
  EXPECT_EQ(Collide(42), 0);
  EXPECT_EQ(second.type, 143);
  EXPECT_EQ(second.y, kGunY + 100);
  EXPECT_EQ(g_playerFlightState.surfaceKills, 1);
  EXPECT_EQ(g_playerFlightState.laserMisses, 1);
  // Six wreck steps after its destruction it is gone.
  for (int step = 1; step <= 6; ++step) {
    EXPECT_NE(Grimhold_Health(1, 0, 0, 0), 0) << step;
    Grimhold_AgeWrecks();
  }
  EXPECT_EQ(Grimhold_Health(1, 0, 0, 0), 0);
}

// Cell (0, 0) beside the reactor vent: its placement 0, position 18, type
// 169, at raster (8, 1) on the low ground, health 60.
TEST_F(Station, TheGunsBesideTheVentAreDestroyedAndStayDestroyed) {
  Model(169, 1);
  const int32_t x = 8 * 4096, y = 4096;
  KsFlightObject& shot = Mover(40, 143, 0, {x, y - 100, 500}, {x, y + 100, 500});
  shot.impactDamage = 60 << 6;
  shot.owner = 0;
  Seed(0x1234, 1);
  ASSERT_EQ(Collide(40), 1);
  EXPECT_EQ(Grimhold_Health(0, 0, 0, 0), GRIMHOLD_DESTROYED) << "the cell keeps its damage";
  EXPECT_EQ(Grimhold_Health(0, 0, 0, 1), 60) << "its neighbour is untouched";
  EXPECT_EQ(g_playerFlightState.surfaceKills, 1);
  // The wreck stops no second shot; six wreck steps later it is gone.
  log_.clear();
  KsFlightObject& second = Mover(42, 143, 0, {x, y - 100, 500}, {x, y + 100, 500});
  second.impactDamage = 60 << 6;
  second.owner = 0;
  EXPECT_EQ(Collide(42), 0);
  EXPECT_EQ(g_playerFlightState.surfaceKills, 1) << "no second kill";
  for (int step = 0; step < 6; ++step) Grimhold_AgeWrecks();
  EXPECT_EQ(Grimhold_Health(0, 0, 0, 0), 0);
}

TEST_F(Station, ShotsOfSideOneDoNoDamageButBurst) {
  Model(167, 1);
  // Side 1 shots are not tested against the placed objects at all; a side-0
  // craft's own shot of side 1 would not damage, which the cell test shows.
  KsFlightObject& shot = Mover(40, 143, 1, {kGunX, kGunY - 100, 500}, {kGunX, kGunY + 100, 500});
  shot.impactDamage = 5 << 6;
  g_collisionSegmentStartWorldX = shot.prevX, g_collisionSegmentStartWorldY = shot.prevY, g_collisionSegmentStartWorldZ = shot.prevZ;
  g_collisionProbeWorldX = shot.x, g_collisionProbeWorldY = shot.y, g_collisionProbeWorldZ = shot.z;
  ASSERT_EQ(Grimhold_TestCellObjectCollision(40, 1, 0, 0), 1);
  EXPECT_EQ(Grimhold_Health(1, 0, 0, 0), 5);
  EXPECT_EQ(shot.type, 137);
  EXPECT_EQ(Count("sound 17 40"), 1);
}

TEST_F(Station, ThePlayerHittingAPlacementIsLeftToTheCaller) {
  Model(167, 1);
  KsFlightObject& player = Mover(0, 1, 0, {kGunX, kGunY - 100, 500}, {kGunX, kGunY + 100, 500});
  player.impactDamage = 1 << 6;
  ASSERT_EQ(Collide(0), 1);
  EXPECT_EQ(player.type, 1);
  EXPECT_EQ(player.y, kGunY + 100);
  EXPECT_EQ(Grimhold_Health(1, 0, 0, 0), 4);
}

TEST_F(Station, TheFifteenthTrenchObjectStopsShotsButIsNeverDestroyed) {
  // Trench class 1 (cell y 1), placement 14: position 18 (the wall at
  // x +3,072, raster 6, level 0), type 186. The wall on side 0 uses
  // variant 1: only that mesh stands in the shot's path.
  Model(186, 0, 1);
  const int32_t y = 0x10000 + 6 * 4096;
  KsFlightObject& shot = Mover(40, 143, 0, {3072 - 100, y, -5000}, {3072 + 100, y, -5000});
  shot.impactDamage = 1000 << 6;
  ASSERT_EQ(Collide(40), 1);
  EXPECT_EQ(shot.type, 137);
  // Stopped by the object's near side (a tenth of its path backed off), not
  // set back by the trench's wall behind it.
  EXPECT_NEAR(shot.x, 3072 - 100 + 50 - 20, 1);
  EXPECT_EQ(Grimhold_DamageEntry(Grimhold_TrenchKey(1), 1, 0, nullptr), nullptr) << "no health to keep";
}

TEST_F(Station, OnlyATorpedoScoresTheDirectHitOnTheVent) {
  // The vent segment (trench cell 0): placement 0 at position 3E, type 201,
  // health 240 - the floor at raster 15, level 0. The shots cross the
  // vent's sides, its target faces.
  Model(201, 0);
  g_missionHeader.flags = 4;
  g_missionElapsedClock.seconds = 58;
  const int32_t y = 15 * 4096;
  KsFlightObject& missile = Mover(40, 150, 0, {-100, y, -5000}, {100, y, -5000});
  missile.impactDamage = 1000 << 6;
  ASSERT_EQ(Collide(40), 1);
  EXPECT_EQ(g_surfaceSpecialTargetHit, 0) << "a missile clears the flag again";
  EXPECT_EQ(g_surfaceVictoryExitSecond, 70);
  EXPECT_EQ(Count("voice 68"), 0) << "the player is not in the trench";
  EXPECT_EQ(BandText(), "") << "no direct hit";

  KsFlightObject& torpedo = Mover(41, 149, 0, {-100, y, -5000}, {100, y, -5000});
  torpedo.impactDamage = 1000 << 6;
  ASSERT_EQ(Collide(41), 1);
  EXPECT_EQ(g_surfaceSpecialTargetHit, 1);
  EXPECT_EQ(g_surfaceVictoryExitSecond, 2) << "four seconds on, modulo 60";
  EXPECT_EQ(g_flightGlobalCountdownTimers[2], 708);
  EXPECT_EQ(BandText(), "Direct Hit on the Reactor Vent!!");
  EXPECT_EQ(Count("voice 61"), 1);
  EXPECT_EQ(Grimhold_Health(0, 0, 1, 0), 240) << "the vent takes no damage";
  EXPECT_EQ(g_surfaceSpecialTargetCollisionMode, 0);

  // Without bit 2 of the header flags even a torpedo does not count.
  g_surfaceSpecialTargetHit = 0;
  g_missionHeader.flags = 0;
  Mover(42, 149, 0, {-100, y, -5000}, {100, y, -5000});
  Collide(42);
  EXPECT_EQ(g_surfaceSpecialTargetHit, 0);
}

TEST_F(Station, TheVentAnnouncesItselfOnceWhenThePlayerIsInTheTrench) {
  const int32_t y = 15 * 4096;
  g_objectTable[0].z = -3000;
  Mover(40, 143, 0, {-100, y, -5000}, {100, y, -5000});
  Collide(40);
  Collide(40);
  EXPECT_EQ(Count("voice 68"), 1);
  EXPECT_EQ(g_trenchSpecialCellVoicePlayed, 1);
}

// ---------------------------------------------------------------------------
// Guns

TEST_F(Station, GunCellsAreTheBlocksAroundTheCraftWithTheTrenchFirst) {
  Mover(1, 1, 0, {0x1C000, 0x24000, 0}, {0x1C000, 0x24000, 0});
  Grimhold_RebuildSurfaceGunCells();
  ASSERT_EQ(g_surfaceGunCellCount, 4);
  const uint16_t want[4][3] = {{1, 2, 708}, {2, 2, 708}, {1, 1, 708}, {2, 1, 708}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g_surfaceGunCells[i].x, want[i][0]) << i;
    EXPECT_EQ(g_surfaceGunCells[i].y, want[i][1]) << i;
    EXPECT_EQ(g_surfaceGunCells[i].ticks, want[i][2]) << i;
  }

  Grimhold_ResetGuns();
  Grimhold_AddSurfaceGunCell(0, 7);
  Grimhold_AddSurfaceGunCell(0, 7);
  ASSERT_EQ(g_surfaceGunCellCount, 2);
  EXPECT_EQ(g_surfaceGunCells[0].x, GRIMHOLD_TRENCH_GUN_CELL);
  EXPECT_EQ(g_surfaceGunCells[0].ticks, 236);
  EXPECT_EQ(g_surfaceGunCells[1].x, 0);
  for (uint16_t y = 100; y < 200; ++y) Grimhold_AddSurfaceGunCell(5, y);
  EXPECT_EQ(g_surfaceGunCellCount, GRIMHOLD_GUN_CELLS);

  // A craft above the station's reach adds nothing.
  Grimhold_ResetGuns();
  Mover(1, 1, 0, {0x1C000, 0x24000, 0x10000}, {0x1C000, 0x24000, 0x10000});
  Grimhold_RebuildSurfaceGunCells();
  EXPECT_EQ(g_surfaceGunCellCount, 0);
}

TEST_F(Station, TheCellClosestToFiringFiresWhenNoneRanOut) {
  g_surfaceGunCellRefreshTicks = 5000;
  g_surfaceGunCellCount = 2;
  g_surfaceGunCells[0] = {9, 9, 500};
  g_surfaceGunCells[1] = {9, 11, 300};
  g_elapsedTicks = 100;
  Grimhold_UpdateSurfaceGuns();
  EXPECT_EQ(g_surfaceGunCells[0].ticks, 400);
  EXPECT_EQ(g_surfaceGunCells[1].ticks, 708) << "200 left, below 354: fires now";
  EXPECT_EQ(g_surfaceGunCellRefreshTicks, 4900);

  // In the trench the volleys come every second.
  g_objectTable[0].z = -100;
  g_surfaceGunCells[0].ticks = 50;
  Grimhold_UpdateSurfaceGuns();
  EXPECT_EQ(g_surfaceGunCells[0].ticks, 236);
  EXPECT_EQ(g_surfaceGunCells[1].ticks, 608);

  // The list is rebuilt when its countdown runs out.
  g_surfaceGunCellRefreshTicks = 50;
  Grimhold_UpdateSurfaceGuns();
  EXPECT_EQ(g_surfaceGunCellRefreshTicks, 236);
  // Rebuilt around the player at the origin: its cell, the neighbours
  // toward the nearer borders (0xFFFF in x and y) and the diagonal, with a
  // trench cell ahead of each cell of column 0.
  EXPECT_EQ(g_surfaceGunCellCount, 6);
  EXPECT_EQ(g_surfaceGunCells[0].x, GRIMHOLD_TRENCH_GUN_CELL);
  EXPECT_EQ(g_surfaceGunCells[2].x, 0xFFFF);
}

TEST_F(Station, TheTrenchColumnsGunsNeverMissASlowCraft) {
  // Class-4 cell (0, 0): placement 0 at position 18, type 169, raster (8, 1),
  // its muzzle 2,048 up; it turns every way.
  const int32_t gun[3] = {8 * 4096, 4096, 2048};
  KsFlightObject& craft = Mover(1, 1, 0, {gun[0], gun[1] + 20000, gun[2] + 5000}, {gun[0], gun[1] + 20000, gun[2] + 5000});
  craft.speed = 1000;
  KsSurfaceGunCell cell = {0, 0, 0};
  Seed(0x4321, 1);
  Grimhold_FireSurfaceGunCell(&cell);
  trig2_ctop(0, 20000, 5000);
  const KsFlightObject* shot = nullptr;
  for (int s = 44; s < 76; ++s)
    if (g_objectTable[s].type && g_objectTable[s].prevX == gun[0] && g_objectTable[s].prevY == gun[1]) shot = &g_objectTable[s];
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->heading, g_trig2Yaw);
  EXPECT_EQ(shot->pitch, g_trig2Pitch);
  EXPECT_EQ(shot->type, 146) << "class-4 cells fire the heavier bolt";
  EXPECT_EQ(shot->impactDamage, 1600) << "four times its damage";
  EXPECT_EQ(shot->iff, 1);
  EXPECT_EQ(shot->owner, 0x2000);
  EXPECT_EQ(shot->timer, 3 * 236);
  EXPECT_GE(Count("laser "), 1);

  // A craft too far below the guns' arc draws no fire.
  for (int s = 28; s < 116; ++s) g_objectTable[s] = {};
  log_.clear();
  Mover(1, 1, 0, {gun[0], gun[1] + 20000, gun[2] - 15000}, {gun[0], gun[1] + 20000, gun[2] - 15000});
  Grimhold_FireSurfaceGunCell(&cell);
  EXPECT_EQ(Count("laser "), 0);
}

}  // namespace
