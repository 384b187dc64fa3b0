// Craft creation: the formation, the craft state and the player's craft.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game98/flight/ai/pai.h"
#include "game98/flight/combat/laser.h"
#include "game98/flight/combat/starship.h"
#include "game98/flight/flight_world_fixture.h"
#include "game98/opt/ks_opt.h"
#include "game98/opt/model_mesh.h"
#include "game98/world/flight.h"
#include "game98/world/model_types.h"
#include "port/edition/flight_types.h"
#include "port/services/legacy_services.h"
#include "support/opt_writer.h"

using namespace vantis_test;

namespace {

using CraftCreation = FlightWorldTest;

// A mission whose group 1 is `group`, started; the slots of group 1.
std::vector<int> StartWith(CraftCreation* test, const MissionGroup& group) {
  MissionFile mission;
  mission.groups.push_back(PlayerGroup(1));
  mission.groups.push_back(group);
  EXPECT_EQ(test->LoadAndStart(mission), 1);
  return FlightWorldTest::CraftOf(1);
}

TEST_F(CraftCreation, AFormationPlacesItsCraftInSpacingUnits) {
  MissionGroup group;
  group.craft_type = 4;  // a fighter
  group.craft_count = 3;
  group.x[0] = 10, group.y[0] = 20, group.z[0] = 30;
  std::vector<int> slots = StartWith(this, group);
  ASSERT_EQ(slots.size(), 3u);
  const int32_t expected[3][3] = {{0, 0, 0}, {2000, -2000, 500}, {-2000, -2000, 500}};
  for (int i = 0; i < 3; ++i) {
    const KsFlightObject& craft = g_objectTable[slots[i]];
    EXPECT_EQ(craft.x, 10 * 256 + expected[i][0]) << i;
    EXPECT_EQ(craft.y, 20 * 256 + expected[i][1]) << i;
    EXPECT_EQ(craft.z, 30 * 256 + expected[i][2]) << i;
    EXPECT_EQ(craft.prevX, craft.x) << i;
    EXPECT_EQ(g_craftTable[slots[i]].ordinal, i);
  }
  EXPECT_EQ(g_craftTable[slots[0]].leaderSlot, 255) << "the first craft leads";
  EXPECT_EQ(g_craftTable[slots[1]].leaderSlot, slots[0]);
  EXPECT_EQ(g_craftTable[slots[2]].leaderSlot, slots[0]);
}

TEST_F(CraftCreation, AStarshipUsesSpacingFourAndFourTimesTheOffsets) {
  MissionGroup group;
  group.craft_type = 7;  // type 16, a larger craft
  group.craft_count = 2;
  std::vector<int> slots = StartWith(this, group);
  ASSERT_EQ(slots.size(), 2u);
  const KsFlightObject& second = g_objectTable[slots[1]];
  EXPECT_EQ(g_craftTable[slots[1]].formationSpacing, 4);
  EXPECT_EQ(second.x, 4 * 2 * 2600);
  EXPECT_EQ(second.y, 4 * -2 * 2600);
  EXPECT_EQ(second.z, 4 * 2050);
}

// Entries past the formation tables' 64 read as 0: the craft sits at the
// reference point instead of reading past the tables. (A formation past the
// ten is refused when the mission loads.)
TEST_F(CraftCreation, AFormationIndexPastTheTablesPlacesTheCraftAtThePoint) {
  const struct {
    uint16_t formation, count;
  } cases[] = {{9, 11}, {9, 12}};
  for (const auto& c : cases) {
    MissionGroup group;
    group.craft_type = 4;
    group.formation = c.formation;
    group.craft_count = c.count;
    group.x[0] = 100;
    std::vector<int> slots = StartWith(this, group);
    ASSERT_EQ(slots.size(), c.count) << c.formation;
    const KsFlightObject& last = g_objectTable[slots.back()];
    EXPECT_EQ(last.x, 100 * 256) << c.formation;
    EXPECT_EQ(last.y, 0) << c.formation;
    EXPECT_EQ(last.z, 0) << c.formation;
  }
}

TEST_F(CraftCreation, StatusesSetShieldsSystemsAndWarheads) {
  struct Case {
    uint16_t status;
    bool player;
    int16_t front, rear;
    uint8_t ion;
    uint8_t warheads;  // at the first launcher hardpoint
  };
  // The first player craft: shields 2,500 / 2,500, launcher at hardpoints
  // 4 and 5 with 3 warheads each.
  const Case cases[] = {
      {0, true, 2500, 2500, 0xff, 3},  {1, true, 2500, 2500, 0xff, 0}, {2, true, 2500, 2500, 0xff, 1},
      {3, true, 0, 0, 254, 3},         {4, true, 1250, 1250, 254, 3},  {0, false, 5000, 0, 0xff, 3},
      {3, false, 0, 0, 254, 3},        {4, false, 2500, 0, 254, 3},
  };
  for (const Case& c : cases) {
    MissionFile mission;
    MissionGroup player = PlayerGroup(1);
    MissionGroup other;
    other.craft_type = 1;
    (c.player ? player : other).status = c.status;
    mission.groups.push_back(player);
    mission.groups.push_back(other);
    ASSERT_EQ(LoadAndStart(mission), 1);
    int slot = c.player ? g_playerFlightState.slot : CraftOf(1)[0];
    const KsCraftState& craft = g_craftTable[slot];
    EXPECT_EQ(craft.shield[0], c.front) << c.status << " " << c.player;
    EXPECT_EQ(craft.shield[1], c.rear) << c.status << " " << c.player;
    EXPECT_EQ(craft.shieldMode, c.player ? 1 : 0);
    EXPECT_EQ(craft.ionSystemFlags, c.ion) << c.status << " " << c.player;
    EXPECT_EQ(craft.hardpoint[4].count, c.warheads) << c.status << " " << c.player;
    EXPECT_EQ(craft.hardpoint[4].charge, 127);
  }
}

TEST_F(CraftCreation, StatusTenAndAboveSelectsTheVariantType) {
  MissionGroup group;
  group.craft_type = 2;  // type 2
  group.status = 12;     // the variant, half warheads
  std::vector<int> slots = StartWith(this, group);
  ASSERT_EQ(slots.size(), 1u);
  const KsFlightObject& craft = g_objectTable[slots[0]];
  EXPECT_EQ(craft.type, 4);
  EXPECT_EQ(g_craftTable[slots[0]].definition, 3);
  EXPECT_EQ(g_craftTable[slots[0]].hardpoint[6].count, 2) << "4 warheads halved";
}

TEST_F(CraftCreation, ARosteredPilotKeepsTheBetterOfTheTwoSkills) {
  const struct {
    uint16_t roster;
    uint16_t group_level;
    uint16_t expected;
  } cases[] = {{0x1000, 2, 0x8000}, {0xc000, 2, 0xc000}};
  for (const auto& c : cases) {
    std::strcpy(g_PilotSlotNames[3], "Pilot");
    g_pilotSlotFlightGroupIndices[3] = 1;
    g_pilotSlotCraftIndices[3] = 1;
    g_pilotSlotSkillValues[3] = c.roster;
    MissionGroup group;
    group.craft_type = 4;
    group.craft_count = 2;
    group.ai_skill = c.group_level;
    std::vector<int> slots = StartWith(this, group);
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(g_craftTable[slots[1]].skill, c.expected) << c.roster;
    EXPECT_EQ(g_craftTable[slots[0]].skill, 0x8000) << "not rostered";
    EXPECT_EQ(g_PilotObjectRefs[3], slots[1]);
    EXPECT_EQ(g_craftTable[slots[1]].aiWait, 236);
  }
}

TEST_F(CraftCreation, ThePlayersCraftIsMarkedAndArmedForThePlayer) {
  MissionFile mission;
  MissionGroup player = PlayerGroup(1);
  player.craft_count = 2;
  player.player = 2;  // the second craft
  player.craft_text = "Rookie";
  player.special_text = "Ace";
  player.special_craft = 0;
  player.order_parameter = 4;
  mission.groups.push_back(player);
  g_playerFlightState.laserShots = 9;
  ASSERT_EQ(LoadAndStart(mission), 1);
  std::vector<int> slots = CraftOf(0);
  ASSERT_EQ(slots.size(), 2u);
  const int slot = slots[1];
  EXPECT_EQ(g_playerFlightState.slot, slot);
  EXPECT_EQ(g_playerFlightState.object, &g_objectTable[slot]);
  EXPECT_EQ(g_playerFlightState.craft, &g_craftTable[slot]);
  EXPECT_EQ(g_playerFlightState.craftDefinition, 0);
  EXPECT_EQ(g_playerFlightState.engineCount, 4);
  EXPECT_EQ(g_playerFlightState.laserShots, 0);
  EXPECT_EQ(g_flightCamera.target, slot);
  const KsCraftState& craft = g_craftTable[slot];
  EXPECT_STREQ(craft.name, "Rookie");
  EXPECT_STREQ(g_craftTable[slots[0]].name, "Ace") << "the special craft";
  EXPECT_EQ(craft.fireMode[0], 1);
  EXPECT_EQ(g_craftTable[slots[0]].fireMode[0], 0);
  EXPECT_EQ(craft.laserSystemCount, 1);
  EXPECT_EQ(craft.gunCount, 4);
  EXPECT_EQ(craft.launcherCount, 1);
  EXPECT_EQ(craft.aiPlan, 0);
  EXPECT_EQ(craft.shieldRecharge, 2);
  EXPECT_EQ(craft.laserRecharge, 2);
  // Four engines at the preset's 50 per cent, the other four words full.
  for (int e = 0; e < 8; ++e) EXPECT_EQ(craft.engineThrottle[e], e < 4 ? 0x8000 : 0xffff) << e;
  EXPECT_EQ(g_objectTable[slot].speed, 113) << "half the Kestra's top speed of 225, rounded";
  EXPECT_EQ(g_objectTable[slot].owner, slot);
  EXPECT_EQ(craft.identity, 3);
  EXPECT_EQ(craft.identified, 1) << "a fighter";
  EXPECT_EQ(craft.pitchFactor1, 0xffff);
  EXPECT_EQ(craft.spare76, 0xffff);
  EXPECT_EQ(craft.pitchRate, 0x3000);
  EXPECT_EQ(craft.aiTarget, 0x8000) << "the plan start aims the craft at its first waypoint";
  EXPECT_EQ(craft.escortGroup, 255);
}

TEST_F(CraftCreation, AnAiCraftWithoutAnOrderSitsStillWithItsPlan) {
  MissionGroup group;
  group.craft_type = 4;  // one engine
  group.craft_count = 2;
  group.order = 2;       // leader plan 5, follower plan 6
  group.order_parameter = 9;
  std::vector<int> slots = StartWith(this, group);
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ(g_craftTable[slots[0]].aiPlan, 5);
  EXPECT_EQ(g_craftTable[slots[1]].aiPlan, 6);
  EXPECT_EQ(g_craftTable[slots[1]].aiOrderPlan, 5);
  EXPECT_EQ(g_craftTable[slots[0]].engineThrottle[0], 0xffff);
  for (int e = 1; e < 8; ++e) EXPECT_EQ(g_craftTable[slots[0]].engineThrottle[e], 0xffff);
  // Order 0 (plan 0): other craft than the player's stand still.
  group.order = 0;
  slots = StartWith(this, group);
  EXPECT_EQ(g_craftTable[slots[0]].engineThrottle[0], 0);
  EXPECT_EQ(g_objectTable[slots[0]].speed, 0);
  // Every craft's plan was started: the follower's plan set its first
  // maneuver going and its countdown to its wait.
  const KsCraftState& follower = g_craftTable[slots[1]];
  const uint8_t* program = g_planDataPtrs[follower.aiPlan];
  ASSERT_NE(program[1], 255) << "the follower plan names a maneuver";
  EXPECT_EQ(follower.aiManeuver, program[1]);
  EXPECT_EQ(follower.aiCountdown, follower.aiWait);
}

TEST_F(CraftCreation, DetachableMeshesAndTheTwoArmouredTypes) {
  // The fighter's model: four box meshes of types 0, 4, 21 and 3, loaded and
  // cached as the flight's loader does.
  OptModelSpec spec = OptBoxSpec();
  spec.meshes.resize(4, spec.meshes[0]);
  const int32_t kinds[4] = {0, 4, 21, 3};
  for (size_t i = 0; i < 4; ++i) spec.meshes[i].meshType = kinds[i];
  const std::vector<uint8_t> file = OptWriteOptimized(spec);
  int version = 0;
  uint32_t size = 0;
  const uint16_t model = KsOpt_ReadMemory(file.data(), file.size(), "fighter.opt", &version, &size);
  ASSERT_NE(model, 0);
  const uint16_t fighter_type = KsFlightTypes_MissionType(4);
  g_loadedModels[fighter_type] = model;
  g_modelTypeTable[fighter_type].flags |= 1;
  const ModelMeshTypes types = {g_loadedModels, g_modelTypeTable};
  ModelMesh_BindTypes(&types);
  ModelMesh_BuildObjectTypeMeshCache();
  struct Unload {
    uint16_t model, type;
    ~Unload() {
      ModelMesh_ClearCaches();
      ModelMesh_BindTypes(nullptr);
      g_loadedModels[type] = 0;
      Memory_FreeHandle(model);
    }
  } unload{model, fighter_type};
  MissionGroup group;
  group.craft_type = 4;
  std::vector<int> slots = StartWith(this, group);
  ASSERT_EQ(g_objectTable[slots[0]].type, fighter_type);
  const KsCraftState& fighter = g_craftTable[slots[0]];
  EXPECT_EQ(fighter.componentState[1], 1);
  EXPECT_EQ(fighter.componentState[2], 1);
  EXPECT_EQ(fighter.componentState[3], 0);
  EXPECT_EQ(fighter.componentHealth[49], 255);
  group.craft_type = 15;  // type 40: no detachable meshes, two armoured components
  slots = StartWith(this, group);
  const KsCraftState& corvette = g_craftTable[slots[0]];
  EXPECT_EQ(corvette.componentState[1], 0);
  EXPECT_EQ(corvette.componentHealth[0], 80);
  EXPECT_EQ(corvette.componentHealth[2], 80);
  EXPECT_EQ(corvette.componentHealth[1], 255);
}

TEST_F(CraftCreation, NoFreeSlotStopsTheGroup) {
  MissionGroup group;
  group.craft_type = 4;
  group.craft_count = 40;
  std::vector<int> slots = StartWith(this, group);
  EXPECT_EQ(slots.size(), 27u) << "28 craft slots, one the player's";
  EXPECT_EQ(g_missionFlightGroupStates[1].craftCreated, 27);
}

}  // namespace

namespace {

// The live shots of `shooter` in the projectile slots, by type.
std::vector<int> ShotsOf(uint16_t shooter) {
  std::vector<int> types;
  for (uint32_t slot = FLIGHTOBJ_CRAFT; slot < FLIGHTOBJ_CRAFT + FLIGHTOBJ_GUIDANCE; ++slot)
    if (g_objectTable[slot].type != 0 && g_objectTable[slot].owner == shooter) types.push_back(g_objectTable[slot].type);
  return types;
}
void ClearShots() {
  for (uint32_t slot = FLIGHTOBJ_CRAFT; slot < FLIGHTOBJ_CRAFT + FLIGHTOBJ_GUIDANCE; ++slot) g_objectTable[slot].type = 0;
}

// Puts `target` `distance` units from turret gun `gun` of `ship` along the
// middle of the gun's arc (or straight opposite), in the ship's axes.
void PlaceOnArc(uint16_t ship, const KsCraftHardpointDef& gun, uint16_t target, int32_t distance) {
  const uint8_t yaw = gun.capacity & 3, pitch = (gun.capacity >> 4) & 3;
  int32_t side = 0, up = 0, forward = 0;
  if (pitch == 0) up = distance;
  else if (pitch == 2) up = -distance;
  else if (yaw == 0) forward = distance;
  else if (yaw == 1) side = distance;
  else if (yaw == 2) forward = -distance;
  else side = -distance;
  KsFlightObject& t = g_objectTable[target];
  pai_calcrotatedpoint(&g_objectTable[ship], gun.x + side, gun.y + up, gun.z + forward);
  t.x = t.prevX = g_objectTable[ship].x + g_rotatedX;
  t.y = t.prevY = g_objectTable[ship].y + g_rotatedY;
  t.z = t.prevZ = g_objectTable[ship].z + g_rotatedZ;
}

}  // namespace

// Every craft kind a mission can create, made by the mission start and made
// to use each of its arms through the weapons code: each laser system fires
// one bolt of its type a gun (the next type from a charged gun of side 0),
// each launcher a warhead of its type, and each turret gun, whose gunner
// waits for a target from its creation, fires at a target in the middle of
// its arc and not at one straight opposite. A craft of the other side keeps
// both shields in its front word.
TEST_F(CraftCreation, EveryKindFiresEachOfItsArms) {
  for (uint16_t kind = 1; kind <= 17; ++kind) {
    MissionGroup group;
    group.craft_type = kind;
    group.craft_count = 1;
    group.y[0] = 50;
    std::vector<int> slots = StartWith(this, group);
    ASSERT_EQ(slots.size(), 1u) << "mission craft type " << kind;
    const uint16_t ship = (uint16_t)slots[0], player = g_playerFlightState.slot;
    KsCraftState& craft = g_craftTable[ship];
    const KsCraftTypeDef& row = g_craftTypeDefs[craft.definition];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(craft.shield[0], row.frontShield + row.rearShield);
    EXPECT_EQ(craft.hullStrength, row.hullStrength);
    int guns = 0, lasers = 0;
    for (int k = 0; k < 4; ++k) {
      if (!row.weaponType[k]) continue;
      guns += row.weaponLinks[k];
      if (row.weaponKind[k] != 2) ++lasers;
    }
    EXPECT_EQ(craft.gunCount, guns);
    EXPECT_EQ(craft.laserSystemCount, lasers);
    const uint8_t side = g_objectTable[ship].iff;
    for (uint16_t k = 0; k < 4; ++k) {
      if (!row.weaponType[k]) continue;
      if (row.weaponKind[k] == 2) {
        for (int g = row.weaponFirst[k]; g <= row.weaponLast[k]; ++g) {
          EXPECT_EQ(craft.hardpoint[g].recharge, -1) << "turret " << g << " waits for a target";
          g_elapsedTicks = 1000;  // the gun's timer has run out
          PlaceOnArc(ship, row.hardpoint[g], player, 20000);
          ClearShots();
          starship_firelasergunner(ship, (uint16_t)g, (int16_t)player);
          EXPECT_EQ(ShotsOf(ship).size(), 1u) << "turret " << g << " fires along its arc";
          PlaceOnArc(ship, row.hardpoint[g], player, -20000);
          ClearShots();
          starship_firelasergunner(ship, (uint16_t)g, (int16_t)player);
          EXPECT_TRUE(ShotsOf(ship).empty()) << "turret " << g << " holds fire outside its arc";
        }
        continue;
      }
      ClearShots();
      craft.fireMode[k] = 3;
      laser_firelasersystem(ship, k);
      const std::vector<int> bolts = ShotsOf(ship);
      EXPECT_EQ(bolts.size(), row.weaponLinks[k]) << "system " << k;
      for (int type : bolts) EXPECT_EQ(type, row.weaponType[k] + (side == 0 ? 1 : 0)) << "system " << k;
    }
    for (uint16_t k = 0; k < 2; ++k) {
      if (!row.launcherType[k]) continue;
      ClearShots();
      laser_firerocketsystem(ship, k);
      EXPECT_EQ(ShotsOf(ship), std::vector<int>{row.launcherType[k]}) << "launcher " << k;
    }
    ClearShots();
  }
  g_elapsedTicks = 0;
}
