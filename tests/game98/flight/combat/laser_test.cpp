#include "game98/flight/combat/laser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game98/flight/cockpit/msg.h"
#include "game98/flight/flight_drawing.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/species.h"
#include "game98/sound/flight_cues_log.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "support/flight_types_stand_in.h"
#include "support/ostrel_fixture.h"
#include "support/software_display.h"

namespace {

std::vector<std::string> g_calls;

// A cleared flight at 8-tick frames with the player's craft of definition
// `definition` in slot 0, armed as its row arms it, over the flight display
// the message band draws on; the flight's cues are recorded.
class Weapons : public ::testing::Test {
 protected:
  vantis_test::QuietFlightTypesBound flight_types_;  // no flight engines: the object types answer as empty
  static void SetUpTestSuite() {
    vantis_test::ResetOstrelState();
    ASSERT_TRUE(vantis_test::OpenSoftwareFlightDisplay());
  }
  static void TearDownTestSuite() {
    vantis_test::CloseSoftwareFlightDisplay();
    vantis_test::ResetOstrelState();
  }
  void SetUp() override {
    Clear();
    g_elapsedTicks = 8;
    g_simStepScale = 29;
  }
  void TearDown() override { Clear(); }
  static void Clear() {
    std::memset(g_objectTable, 0, sizeof g_objectTable);
    std::memset(g_craftTable, 0, sizeof g_craftTable);
    std::memset(g_warheadGuidanceTable, 0, sizeof g_warheadGuidanceTable);
    std::memset(g_missionObjects, 0, sizeof g_missionObjects);
    std::memset(&g_playerFlightState, 0, sizeof g_playerFlightState);
    std::memset(g_flightGlobalCountdownTimers, 0, sizeof g_flightGlobalCountdownTimers);
    g_playerFlightState.target = KS_FLIGHT_WORLD_NO_OBJECT;
    g_unlimitedWeaponsEnabled = 0;
    g_elapsedTicks = 0;
    g_simStepScale = 0;
    g_curCraft = nullptr;
    g_calls.clear();
    msg_clearmessagequeue();
  }
  // The message the band shows.
  static std::string Band() {
    const KsFlightMessage& m = g_readyMessagePaneQueue[0];
    return m.templateIndex == MSG_EMPTY ? "" : std::string(m.text, strnlen(m.text, MSG_TEXT));
  }
  // A craft armed from its definition row, every gun charged, every system
  // working.
  static KsCraftState& Craft(uint16_t slot, uint8_t definition, uint8_t type, uint8_t iff = 0) {
    KsFlightObject& object = g_objectTable[slot];
    KsCraftState& craft = g_craftTable[slot];
    const KsCraftTypeDef& row = g_craftTypeDefs[definition];
    object.type = type;
    object.genus = 0;
    object.iff = iff;
    object.pitch = 0x4000;
    object.orientStale = 1;
    object.state = &craft;
    craft.definition = definition;
    craft.ionSystemFlags = 0xff;
    craft.shieldRecharge = craft.laserRecharge = 2;
    uint32_t guns = 0;
    for (int k = 0; k < 4; ++k) {
      craft.weaponSystemType[k] = row.weaponType[k];
      craft.nextGun[k] = row.weaponFirst[k];
      if (row.weaponType[k]) guns += row.weaponLast[k] - row.weaponFirst[k] + 1;
    }
    craft.gunCount = static_cast<uint8_t>(guns);
    for (auto& gun : craft.hardpoint) gun = {0, 127, 0};
    for (int k = 0; k < 2; ++k) {
      craft.launcherType[k] = row.launcherType[k];
      craft.launcherMode[k] = 1;
      if (row.launcherType[k]) {
        ++craft.launcherCount;
        craft.hardpoint[row.launcherFirst[k]].count = craft.hardpoint[row.launcherFirst[k] + 1].count = 3;
      }
    }
    return craft;
  }
  static KsCraftState& Player(uint8_t definition) {
    g_playerFlightState.slot = 0;
    g_playerFlightState.object = &g_objectTable[0];
    g_playerFlightState.craft = &g_craftTable[0];
    g_playerFlightState.craftDefinition = definition;
    return Craft(0, definition, 1);
  }
  // The types of the live projectiles, in slot order.
  static std::vector<int> Projectiles() {
    std::vector<int> types;
    for (uint32_t slot = 28; slot < 76; ++slot)
      if (g_objectTable[slot].type) types.push_back(g_objectTable[slot].type);
    return types;
  }
  static void ClearProjectiles() {
    for (uint32_t slot = 28; slot < 76; ++slot) g_objectTable[slot].type = 0;
  }
  // What a hit draws: the message band.
  vantis_test::FlightDrawing drawing_;
  // The flight's sounds and voices, in order with the other calls; the
  // voices are loaded.
  vantis_test::FlightCueLog cues_{[](const std::string& line) { g_calls.push_back(line); }, 1};
};

// The four player craft rows: each laser and ion system in linked fire
// sends one bolt per gun (the stronger type from a gun charged above 63),
// and each launcher a warhead of its type.
TEST_F(Weapons, PlayerCraftRowsArmTheirSystems) {
  struct Case {
    uint8_t definition;
    std::vector<int> lasers, ions;
    int warhead;
    const char* launched;
  } cases[] = {
      {0, {144, 144, 144, 144}, {}, 149, "\x05Krell torpedo fired"},
      {1, {144, 144}, {148, 148}, 149, "\x05Krell torpedo fired"},
      {2, {144, 144}, {}, 150, "\x05Shockfall missile fired"},
      {3, {144, 144, 144}, {148, 148, 148}, 149, "\x05Krell torpedo fired"},
  };
  for (const Case& c : cases) {
    SetUp();
    KsCraftState& craft = Player(c.definition);
    craft.fireMode[0] = craft.fireMode[1] = 3;
    laser_firelasersystem(0, 0);
    EXPECT_EQ(Projectiles(), c.lasers) << int(c.definition);
    EXPECT_EQ(craft.laserDelay[0], static_cast<int16_t>(78 * c.lasers.size() + 2));
    EXPECT_EQ(g_playerFlightState.laserShots, c.lasers.size());
    ClearProjectiles();
    laser_firelasersystem(0, 1);
    EXPECT_EQ(Projectiles(), c.ions) << int(c.definition);
    EXPECT_EQ(g_playerFlightState.ionShots, c.ions.size());
    ClearProjectiles();
    g_calls.clear();
    laser_firerocketsystem(0, 0);
    EXPECT_EQ(Projectiles(), std::vector<int>{c.warhead}) << int(c.definition);
    EXPECT_EQ(craft.warheadDelay[0], 472);
    // The launch sounds from the warhead's slot; the band names the warhead.
    EXPECT_EQ(g_calls, std::vector<std::string>{"laser 28"});
    EXPECT_EQ(Band(), c.launched) << int(c.definition);
  }
}

// A bolt leaves from the muzzle ahead of the shooter along its axis, with
// the shooter's speed added to the table's speed and damage.
TEST_F(Weapons, BoltsLeaveAlongTheShootersAxis) {
  KsCraftState& craft = Player(0);
  g_objectTable[0].speed = 100;
  g_objectTable[0].x = 5000;
  craft.fireMode[0] = 1;
  laser_firelasersystem(0, 0);
  const KsFlightObject& bolt = g_objectTable[28];
  ASSERT_EQ(bolt.type, 144);
  EXPECT_EQ(bolt.genus, 5);
  EXPECT_EQ(bolt.owner, 0);
  EXPECT_EQ(bolt.speed, 1100);
  EXPECT_EQ(bolt.impactDamage, 600);
  EXPECT_EQ(bolt.timer, 3 * 236);
  EXPECT_EQ(bolt.prevX, 5000);
  EXPECT_NEAR(bolt.y, 2048, 1);
  EXPECT_NEAR(bolt.x, 5000, 1);
  EXPECT_EQ(bolt.state, &g_warheadGuidanceTable[0]);
  EXPECT_EQ(g_warheadGuidanceTable[0].target, KS_FLIGHT_WORLD_NO_OBJECT);
  EXPECT_EQ(craft.hardpoint[0].charge, 123) << "the player's gun pays 4";
}

// Fire modes: single walks the guns, dual fires pairs alternately, and a
// system whose first gun is odd keeps its next gun among its own guns.
TEST_F(Weapons, FireModesCycleTheGuns) {
  struct Case {
    uint8_t definition, system, mode;
    std::vector<std::vector<int>> volleys;  // the guns that fire, volley by volley
  } cases[] = {
      {0, 0, 1, {{0}, {1}, {2}, {3}, {0}}},
      {0, 0, 2, {{0, 2}, {1, 3}, {0, 2}}},
      {0, 0, 3, {{0, 1, 2, 3}, {0, 1, 2, 3}}},
      {3, 1, 2, {{3}, {3}}},  // three guns from gun 3: one per volley, never gun 2
      {3, 1, 1, {{3}, {4}, {5}, {3}}},
  };
  for (const Case& c : cases) {
    SetUp();
    KsCraftState& craft = Player(c.definition);
    craft.fireMode[c.system] = c.mode;
    for (const std::vector<int>& volley : c.volleys) {
      for (auto& gun : craft.hardpoint) gun.charge = 100;
      laser_firelasersystem(0, c.system);
      std::vector<int> fired;
      for (int g = 0; g < 12; ++g)
        if (craft.hardpoint[g].charge != 100) fired.push_back(g);
      EXPECT_EQ(fired, volley) << int(c.definition) << " mode " << int(c.mode);
      ClearProjectiles();
    }
  }
}

// A gun at charge 0 is skipped; an IFF-0 gun at 64 fires the stronger
// bolt, at 63 the normal one; an AI gun pays 1.
TEST_F(Weapons, ChargeSelectsAndLimitsTheBolts) {
  KsCraftState& craft = Player(0);
  craft.fireMode[0] = 3;
  craft.hardpoint[0].charge = 0;
  craft.hardpoint[1].charge = 64;
  craft.hardpoint[2].charge = 63;
  craft.hardpoint[3].charge = 2;
  laser_firelasersystem(0, 0);
  EXPECT_EQ(Projectiles(), (std::vector<int>{144, 143, 143}));
  EXPECT_EQ(craft.laserDelay[0], 236);
  EXPECT_EQ(craft.hardpoint[3].charge, 0) << "held at 0";
  ClearProjectiles();
  KsCraftState& ai = Craft(4, 4, 5, 1);
  ai.fireMode[0] = 3;
  laser_firelasersystem(4, 0);
  // The VORR fighter's row arms the other side's laser, 145 (the rows arm
  // lasers with 143 or 145; it once named 144, the charged bolt of side 0).
  EXPECT_EQ(Projectiles(), (std::vector<int>{145, 145})) << "IFF 1 keeps the row's type";
  EXPECT_EQ(ai.hardpoint[0].charge, 126);
  EXPECT_EQ(g_objectTable[44].genus, 6);
}

// The once-a-second energy step: shields and laser charge move by the
// power settings and stay in their ranges.
TEST_F(Weapons, EnergyExchangeHoldsTheRanges) {
  struct Case {
    uint8_t shieldSetting, mode;
    int16_t front, rear;
    int16_t expectFront, expectRear;
    uint8_t laserSetting, charge, expectCharge;
  } cases[] = {
      {4, 1, 1000, 1000, 1020, 1020, 4, 126, 127},  {2, 1, 1000, 1000, 1000, 1000, 2, 50, 50},
      {0, 0, 10, 1000, 0, 1000, 0, 2, 0},           {3, 2, 1000, 4990, 1000, 5000, 3, 100, 102},
  };
  for (const Case& c : cases) {
    SetUp();
    KsCraftState& craft = Player(0);  // shields 2,500 each, held at 5,000
    craft.shieldRecharge = c.shieldSetting;
    craft.shieldMode = c.mode;
    craft.shield[0] = c.front;
    craft.shield[1] = c.rear;
    craft.laserRecharge = c.laserSetting;
    for (auto& gun : craft.hardpoint) gun.charge = c.charge;
    laser_weaponsfire();
    EXPECT_EQ(craft.shield[0], c.expectFront);
    EXPECT_EQ(craft.shield[1], c.expectRear);
    EXPECT_EQ(craft.hardpoint[0].charge, c.expectCharge);
    EXPECT_EQ(g_flightGlobalCountdownTimers[LASER_TIMER_ENERGY], 236);
    laser_weaponsfire();
    EXPECT_EQ(craft.shield[0], c.expectFront) << "once a second";
  }
}

// AI craft choose their power settings by their state.
TEST_F(Weapons, AiPowerSettingsFollowShieldsAndCharge) {
  Player(0);
  KsCraftState& ai = Craft(4, 0, 5);
  ai.shield[0] = 1000;  // below a quarter of twice the strength
  for (auto& gun : ai.hardpoint) gun.charge = 20;
  laser_weaponsfire();
  EXPECT_EQ(ai.shieldRecharge, 4);
  EXPECT_EQ(ai.laserRecharge, 4);
  EXPECT_EQ(ai.shield[0], 1040) << "mode 0 sends the whole gain to the front";
  SetUp();
  Player(0);
  KsCraftState& full = Craft(4, 0, 5);
  full.shield[0] = 4000;
  for (auto& gun : full.hardpoint) gun.charge = 100;
  laser_weaponsfire();
  EXPECT_EQ(full.shieldRecharge, 2);
  EXPECT_EQ(full.laserRecharge, 2);
}

// Warhead lock: the lock timer runs while the target is in range and in the
// sights; beyond 1,179 ticks the lock is made. The tier of a warhead is the
// seconds of lock, at most 6.
TEST_F(Weapons, LockTiersAndRanges) {
  struct Case {
    uint8_t genus;
    int32_t distance;
    uint16_t ticks;
    uint8_t expectState;
  } cases[] = {
      {0, 50000, 1179, 1}, {0, 50000, 1180, 2}, {0, 101806, 1180, 0}, {3, 200000, 1180, 2}, {0, 101000, 8, 1},
  };
  for (const Case& c : cases) {
    SetUp();
    Player(0);
    g_playerFlightState.warheadsSelected = 1;
    g_playerFlightState.target = 5;
    Craft(5, 4, 5);
    g_objectTable[5].genus = c.genus;
    g_objectTable[5].y = c.distance;
    g_elapsedTicks = c.ticks;
    laser_weaponsfire();
    EXPECT_EQ(g_playerFlightState.lockState, c.expectState) << c.distance << " after " << c.ticks;
  }
  // Behind the player: out of the sights, the lock is lost.
  g_objectTable[5].y = -50000;
  g_elapsedTicks = 8;
  laser_weaponsfire();
  EXPECT_EQ(g_playerFlightState.lockState, 0);
  EXPECT_EQ(g_craftTable[0].lockTimer, 0);

  struct Tier {
    int16_t lock;
    uint8_t tier;
  } tiers[] = {{0, 0}, {235, 0}, {708, 3}, {2360, 6}, {30000, 6}};
  for (const Tier& t : tiers) {
    g_craftTable[0].lockTimer = t.lock;
    g_craftTable[0].hardpoint[4].count = 3;
    ClearProjectiles();
    int32_t index = laser_firemissile(0, 4, 149, 0);
    ASSERT_GE(index, 0);
    EXPECT_EQ(g_warheadGuidanceTable[index].tier, t.tier) << t.lock;
    EXPECT_EQ(g_warheadGuidanceTable[index].target, 5);
  }
}

// A warhead launched at the player warns and asks whether to target it.
TEST_F(Weapons, WarheadAtThePlayerRaisesTheQuestion) {
  Player(0);
  KsCraftState& ai = Craft(4, 0, 5);
  ai.aiTarget = 0;
  ai.lockTimer = 500;
  int32_t index = laser_firemissile(4, 4, 149, 0);
  ASSERT_GE(index, 0);
  EXPECT_EQ(index + 28, 44);
  EXPECT_EQ(g_warheadGuidanceTable[index].tier, 2);
  EXPECT_EQ(ai.hardpoint[4].count, 2);
  EXPECT_EQ(g_playerFlightState.pendingQuestion, 1);
  EXPECT_EQ(g_playerFlightState.inboundWarheadSlot, 44);
  EXPECT_EQ(g_flightGlobalCountdownTimers[LASER_TIMER_QUESTION], 2832);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"laser 44", "sound 39 -1", "voice 43", "voice 67"}));
  EXPECT_EQ(Band(), "\x0bWarning! A missile has been launched at us, \x07should it be targeted?");
  ai.hardpoint[4].count = 0;
  EXPECT_EQ(laser_firemissile(4, 4, 149, 0), -1) << "an empty hardpoint";
}

// The player's trigger waits out the delay; a knocked-out system says so.
TEST_F(Weapons, PlayerTriggerHonoursDelayAndDamage) {
  KsCraftState& craft = Player(0);
  craft.fireMode[0] = 1;
  craft.laserDelay[0] = 20;
  laser_fireplayerweapon();
  EXPECT_TRUE(Projectiles().empty());
  EXPECT_EQ(craft.laserDelay[0], 20);
  craft.laserDelay[0] = 15;
  laser_fireplayerweapon();
  EXPECT_EQ(Projectiles().size(), 1u);
  EXPECT_EQ(craft.laserDelay[0], 78 + 2 + 8);
  craft.ionSystemFlags &= static_cast<uint8_t>(~KS_CRAFT_SYSTEM_LASER);
  craft.laserDelay[0] = 0;
  laser_fireplayerweapon();
  EXPECT_EQ(g_calls, std::vector<std::string>{"laser 28"});
  EXPECT_EQ(Band(), "\x07Laser \x01system is damaged and inoperative");
  g_calls.clear();
  g_playerFlightState.warheadsSelected = 1;
  craft.ionSystemFlags &= static_cast<uint8_t>(~KS_CRAFT_SYSTEM_LAUNCHER);
  laser_fireplayerweapon();
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(Band(), "\x07Krell Torpedo Launcher \x01system is damaged and inoperative");
}

// AI craft fire their armed systems on the reference period, burst by
// burst; turret gunners and mine guns run there too.
TEST_F(Weapons, AiBurstsGunnersAndMines) {
  Player(0);
  KsCraftState& ai = Craft(4, 4, 5, 1);
  ai.fireMode[0] = 1;
  ai.burstCounter[0] = 2;
  ai.hardpoint[1].recharge = 3;  // a turret gunner
  g_missionObjects[7] = {};
  g_missionObjects[7].missionType = 9;
  g_missionObjects[7].missionGenus = 7;
  g_missionObjects[7].missionParts = 100;  // the mine gun's reload timer
  laser_weaponsfire();
  EXPECT_EQ(Projectiles().size(), 1u);
  EXPECT_EQ(ai.burstCounter[0], 1);
  EXPECT_EQ(ai.laserDelay[0], 78 + 2 + 16);
  EXPECT_EQ(g_calls, std::vector<std::string>{"laser 44"});
  // The turret's gunner and the mine's gun ran their reload timers down
  // (a turret gun by an eighth-tick frame over six at the lowest skill, a
  // mine gun by half the frame).
  EXPECT_EQ(ai.hardpoint[1].charge, 126);
  EXPECT_EQ(g_missionObjects[7].missionParts, 96);
  for (int i = 0; i < 13; ++i) laser_weaponsfire();
  EXPECT_EQ(Projectiles().size(), 1u) << "the next gun is the turret's, which its system does not fire";
  EXPECT_EQ(ai.burstCounter[0], 0);
  EXPECT_EQ(ai.fireMode[0], 0) << "the burst is over";
}

}  // namespace
