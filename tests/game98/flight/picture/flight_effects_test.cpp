// Explosions in a flight made by the flight's own code: a mission loaded and
// started, shots fired by the weapons, hits found by the collision pass, a
// kill's explosion made by the movement step, all stepped by the animation
// step through the program's own scripts over loaded image sets, until they
// end and give their slots back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game98/flight/combat/collide.h"
#include "game98/flight/combat/laser.h"
#include "game98/flight/flight_world_fixture.h"
#include "game98/flight/mission/create_groups.h"
#include "game98/flight/motion/move.h"
#include "game98/flight/picture/anim.h"
#include "game98/world/flight.h"
#include "game98/world/model_types.h"
#include "port/services/legacy_services.h"
#include "support/software_display.h"
#include "support/species_bitmaps.h"

using namespace vantis_test;

namespace {

class FlightEffects : public FlightWorldTest {
 protected:
  void SetUp() override {
    FlightWorldTest::SetUp();
    if (HasFatalFailure()) return;
    // A kill draws the message band, which takes the flight display's lock.
    ASSERT_TRUE(OpenSoftwareFlightDisplay());
    // The craft's sizes, which the species loader would measure.
    g_modelTypeTable[1].size = g_modelTypeTable[5].size = 400;
    // The explosion types' image sets, as the loader leaves them: two
    // images each.
    const std::vector<uint8_t> image = SpeciesBitmapBytes({});
    const std::vector<uint8_t> set = SpeciesBitmapSetBytes({image, image});
    for (uint8_t type : {133, 134, 137}) {
      const uint16_t handle = Memory_AllocHandleInternal(set.size());
      ASSERT_NE(handle, 0);
      handles_.push_back(handle);
      std::memcpy(Memory_LockHandle(handle), set.data(), set.size());
      ModelTypes_SetArtHandle(&g_modelTypeTable[type], handle);
    }
    anim_BuildScripts();
  }
  void TearDown() override {
    anim_ClearScripts();
    for (uint16_t handle : handles_) Memory_FreeHandle(handle);
    CloseSoftwareFlightDisplay();
    FlightWorldTest::TearDown();
  }
  // One animation step, as when its timer has run out.
  static void AnimationStep() {
    g_flightGlobalCountdownTimers[ANIM_TIMER] = 0;
    anim_updateanimation();
  }
  // One second of the group work (the arrival check every five).
  void Second() {
    ++seconds_;
    if (seconds_ % 5 == 0) g_flightGlobalCountdownTimers[FLIGHT_TIMER_ARRIVAL_CHECK] = 0;
    g_flightGlobalCountdownTimers[FLIGHT_TIMER_ARRIVAL_DELAY] = 0;
    g_missionElapsedClock.seconds = 1;
    create_updatefgstatus();
  }
  // The explosions (genus 13) in the object table.
  static std::vector<int> Explosions() {
    std::vector<int> slots;
    for (int slot = 0; slot < (int)FLIGHTOBJ_SLOTS; ++slot)
      if (g_objectTable[slot].type != 0 && g_objectTable[slot].genus == 13) slots.push_back(slot);
    return slots;
  }

  std::vector<uint16_t> handles_;
  int seconds_ = -1;
};

// Sixteen of the player's shots hit a well-shielded opponent, each found by
// the collision pass and turned into an impact in its own slot: while the
// impacts last the player's sixteen shot slots are taken and no further shot
// can be fired; the impacts step through their images and end, and the
// player can fire again.
TEST_F(FlightEffects, ImpactsEndAndGiveThePlayersShotSlotsBack) {
  ASSERT_EQ(LoadAndStart(SmallMission()), 1);
  const uint16_t player = g_playerFlightState.slot;
  ASSERT_LT(player, (uint16_t)FLIGHTOBJ_CRAFT);
  const std::vector<int> opponents = CraftOf(1);
  ASSERT_FALSE(opponents.empty());
  KsFlightObject& target = g_objectTable[opponents[0]];
  KsCraftState& shielded = g_craftTable[opponents[0]];
  for (int shot = 0; shot < 16; ++shot) {
    const int32_t slot = laser_createprojectile(player, 0, 143);
    ASSERT_GE(slot, 28) << "shot " << shot;
    // The opponent waits at the shot's end point, its shields up.
    const KsFlightObject& bolt = g_objectTable[slot];
    target.x = target.prevX = bolt.x;
    target.y = target.prevY = bolt.y;
    target.z = target.prevZ = bolt.z;
    target.speed = 0;
    shielded.shield[0] = 30000;
    collide_collisions();
    ASSERT_EQ(g_objectTable[slot].type, 137) << "shot " << shot << " became an impact";
    EXPECT_EQ(g_objectTable[slot].genus, 13);
  }
  EXPECT_EQ(shielded.hitCount, 16);
  EXPECT_EQ(Explosions().size(), 16u);
  EXPECT_EQ(laser_createprojectile(player, 0, 143), -1) << "every shot slot is taken";

  // Four steps show the impacts' images (their two images held over the
  // impact's four steps); the next ends them.
  for (int step = 0; step < 3; ++step) {
    AnimationStep();
    EXPECT_EQ(Explosions().size(), 16u) << "step " << step;
  }
  AnimationStep();
  EXPECT_TRUE(Explosions().empty());
  const int32_t again = laser_createprojectile(player, 0, 143);
  EXPECT_GE(again, 28) << "the player fires again";
  EXPECT_LT(again, 44);
}

// The player's kill of a whole wave: each opponent, destroyed where it
// stands, explodes in its own slot when the movement step runs out its
// timer, and counts as present while its explosion lasts; once the
// explosions end the group's slots are free, its craft count as destroyed,
// and the next wave arrives.
TEST_F(FlightEffects, AKilledWavesExplosionsEndAndTheNextWaveComes) {
  MissionFile mission = SmallMission();
  mission.groups[1].waves = 1;
  mission.groups[1].hyperspace = 1;  // the next wave jumps in
  ASSERT_EQ(LoadAndStart(mission), 1);
  const uint16_t player = g_playerFlightState.slot;
  const std::vector<int> wave = CraftOf(1);
  ASSERT_EQ(wave.size(), 3u);
  for (int slot : wave) {
    KsCraftState& craft = g_craftTable[slot];
    g_objectTable[slot].speed = 0;  // a craft standing still explodes at once
    craft.shield[0] = craft.shield[1] = 0;
    craft.hullDamage = (uint16_t)(craft.hullStrength - 1);
    g_objectTable[player].impactDamage = 100;
    collide_damagecraft((uint16_t)slot, 0, player, 0);
    EXPECT_EQ(craft.craftStatus, 4) << "slot " << slot << " destroyed";
  }
  EXPECT_EQ(g_missionFlightGroupStates[1].craftDestroyed, 3);
  g_elapsedTicks = 4;
  g_simStepScale = 59;
  move_moveobjects();
  for (int slot : wave) {
    EXPECT_TRUE(g_objectTable[slot].type == 133 || g_objectTable[slot].type == 134) << "slot " << slot;
    EXPECT_EQ(g_objectTable[slot].genus, 13);
  }
  for (int s = 0; s < 10; ++s) Second();
  EXPECT_EQ(g_missionFlightGroupStates[1].wavesLeft, 1) << "the wave is still there while it explodes";

  // An explosion lasts ten steps.
  for (int step = 0; step < 9; ++step) AnimationStep();
  for (int slot : wave) EXPECT_NE(g_objectTable[slot].type, 0) << "slot " << slot;
  AnimationStep();
  for (int slot : wave) EXPECT_EQ(g_objectTable[slot].type, 0) << "slot " << slot;
  for (int s = 0; s < 5; ++s) Second();
  EXPECT_EQ(g_missionFlightGroupStates[1].wavesLeft, 0);
  EXPECT_EQ(CraftOf(1).size(), 3u) << "the second wave";
}

}  // namespace
