#include "game98/flight/cockpit/user_target.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game98/flight/cockpit/msg.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/species.h"
#include "game98/world/flightobj.h"
#include "game98/world/model_types.h"
#include "user_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// The player at the origin looking along +y, its side axis +x and its up
// axis +z; a rough distance below the far range, so that offsets are
// measured in sixteenths.
class Targeting : public vantis_test::UserFlight {
 protected:
  void SetUp() override {
    UserFlight::SetUp();
    Player(1);
    KsFlightObject& self = g_objectTable[0];
    self.orientStale = 0;
    self.forwardY = self.axis2X = self.axis3Z = 32767;
  }
  // An object at (side, ahead, up) sixteenths from the player.
  static void At(uint16_t slot, int32_t side, int32_t ahead, int32_t up, uint8_t type = 2) {
    Craft(slot, 2, type, 1);
    Place(slot, side * 16, ahead * 16, up * 16);
  }
};

}  // namespace

// The sights: 160/256 of the depth sideways is the edge; the vertical is
// weighted by 10/11; nothing behind the player is ever in them.
TEST_F(Targeting, TheSightsReachToTheirEdgeAndNotBehind) {
  struct Case {
    int32_t side, ahead, up;
    uint16_t window;
    int in;
    uint16_t score;  // when in
  };
  const Case cases[] = {
      {0, 1001, 0, 0, 1, 0},        // dead centre
      {626, 1001, 0, 160, 1, 160},  // lateral 625 at depth 1000: the edge
      {626, 1001, 0, 159, 0, 0},
      {-626, 1001, 0, 160, 1, 160},  // either side
      {630, 1001, 0, 1000, 0, 0},   // 161/256: outside whatever the window
      {0, 1001, 392, 90, 1, 90},    // vertical 391: V 100, weighted 90
      {0, 1001, 400, 1000, 0, 0},   // V 102: above the sights
      {0, -1001, 0, 1000, 0, 0},    // behind
      {0, 0, 0, 1000, 0, 0},        // level with the eye
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.side) + " " + std::to_string(c.ahead) + " " + std::to_string(c.up));
    At(5, c.side, c.ahead, c.up);
    g_targetAngleScore = 0xffff;
    EXPECT_EQ(user_targetincross(5, c.window), c.in);
    if (c.in) {
      EXPECT_EQ(g_targetAngleScore, c.score);
    }
  }
  // Far objects (past 0x9ffff, here 1,025,024 + 641,024 / 2) are measured
  // in 256ths: in 16ths the offset would not fit.
  Place(5, 626 * 1024, 1001 * 1024, 0);
  EXPECT_EQ(user_targetincross(5, 160), 1);
  EXPECT_EQ(g_targetAngleScore, 160);
  EXPECT_EQ(g_targetRangeScore, 1345536u);
}

TEST_F(Targeting, MissionObjectsAreMeasuredFromTheirCoarseCoordinates) {
  g_objectTable[0].x = 0x1000;  // 16 in the mission objects' units
  KsMissionObject& mission = g_missionObjects[3];
  mission.missionType = 9;
  mission.missionX = 16 + 626;
  mission.missionY = 1001;
  EXPECT_EQ(user_targetincross(0x3803, 160), 1);
  EXPECT_EQ(g_targetAngleScore, 160);
  mission.missionY = -1001;
  EXPECT_EQ(user_targetincross(0x3803, 1000), 0);
}

TEST_F(Targeting, PickingTakesTheTargetNearestTheCentre) {
  Targetable(2);
  Targetable(9);
  At(4, 300, 1001, 0);  // score 76
  At(7, 100, 1001, 0);  // score 25
  At(9, 10, 1001, 0, 3);  // not targetable
  g_modelTypeTable[3].marks &= static_cast<uint8_t>(~MODEL_TYPES_TARGETABLE);
  At(12, 2000, 1001, 0);  // outside the pick window
  EXPECT_EQ(user_picktarget(), 7);
  // A mission object replaces the choice only when strictly nearer.
  KsMissionObject& mission = g_missionObjects[2];
  mission.missionType = 9;
  mission.missionX = 100;
  mission.missionY = 1001;
  EXPECT_EQ(user_picktarget(), 7);
  mission.missionX = 50;
  EXPECT_EQ(user_picktarget(), 0x3802);
  // Nothing in the sights.
  std::memset(g_missionObjects, 0, sizeof g_missionObjects);
  for (uint16_t slot : {4, 7, 12}) g_objectTable[slot].type = 0;
  EXPECT_EQ(user_picktarget(), -1);
}

TEST_F(Targeting, TheNextTargetWrapsThroughSlotsAndMissionObjects) {
  Targetable(1);
  Targetable(2);
  Targetable(9);
  At(3, 0, 10, 0);
  g_objectTable[115].type = 2;  // debris
  g_objectTable[115].kind = 3;
  KsCraftState& dying = Craft(5, 2, 2, 1);
  dying.craftStatus = 3;
  g_missionObjects[0].missionType = 9;
  g_missionObjects[63].missionType = 9;
  EXPECT_EQ(user_picknexttarget(0, 1), 3);           // the player's slot 0 is stepped over
  EXPECT_EQ(user_picknexttarget(3, 1), 115);         // the dying craft at 5 is skipped
  EXPECT_EQ(user_picknexttarget(115, 1), 0x3800);    // forward from the last slot
  EXPECT_EQ(user_picknexttarget(0x3800, 1), 0x383f);
  EXPECT_EQ(user_picknexttarget(0x383f, 1), 3);      // round to slot 0 again
  EXPECT_EQ(user_picknexttarget(3, -1), 0x383f);     // back from slot 0
  EXPECT_EQ(user_picknexttarget(0x3800, -1), 115);
  EXPECT_EQ(user_picknexttarget(0xffff, 1), 3);      // no target yet
  // A dying craft that is no longer of kind 0 may be targeted.
  g_objectTable[5].kind = 1;
  EXPECT_EQ(user_picknexttarget(3, 1), 5);
  // Nothing to find.
  std::memset(g_missionObjects, 0, sizeof g_missionObjects);
  for (uint16_t slot : {3, 5, 115}) g_objectTable[slot].type = 0;
  EXPECT_EQ(user_picknexttarget(0, 1), -1);
}

TEST_F(Targeting, ANewTargetIsAnnouncedOnlyInTheViewWithoutCockpit) {
  KsCraftState& craft = *g_playerFlightState.craft;
  craft.lockTimer = 300;
  g_playerFlightState.lockState = 2;
  KsCraftState& other = Craft(6, 2, 2, 1);
  other.flightGroup = 4;
  other.ordinal = 2;
  std::strcpy(g_missionFlightGroups[4].name, "Kilo");
  g_missionFlightGroups[4].craftCount = 3;

  user_setnewtarget(6);
  EXPECT_EQ(g_playerFlightState.target, 6);
  EXPECT_EQ(g_playerFlightState.lockState, 0);
  EXPECT_EQ(craft.lockTimer, 0);
  EXPECT_EQ(calls, (Strings{"sound 33"}));  // pilot view 0: no announcement
  EXPECT_TRUE(Said().empty());

  // Re-selecting the current target does nothing at all.
  calls.clear();
  g_flightCamera.panelView = 19;
  user_setnewtarget(6);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(Said().empty());

  // In view 19: the numbered form; an unidentified craft of genus 0 is known.
  g_playerFlightState.target = KS_FLIGHT_WORLD_NO_OBJECT;
  user_setnewtarget(6);
  EXPECT_EQ(calls, (Strings{"sound 33"}));
  EXPECT_EQ(BandTexts(), (Strings{" ROW2 3 from flight group Kilo has been targeted"}));
  EXPECT_EQ(Said(), (Strings{"message 104"}));
  EXPECT_EQ(g_msgArgTable[1], 3);
  EXPECT_EQ(g_msgArgTable[2] & MSG_DYNAMIC, MSG_DYNAMIC);
  EXPECT_STREQ(g_messageDynamicStrings[g_msgArgTable[2] & 3], "Kilo");
  EXPECT_EQ(g_msgArgTable[3], USER_TEMPLATE_HAS_BEEN_TARGETED);

  // A lone craft of genus 3, not identified: the short form, group unknown.
  calls.clear();
  g_missionFlightGroups[4].craftCount = 1;
  g_objectTable[6].genus = 3;
  g_playerFlightState.target = KS_FLIGHT_WORLD_NO_OBJECT;
  user_setnewtarget(6);
  EXPECT_EQ(calls, (Strings{"sound 33"}));
  EXPECT_EQ(Said(), (Strings{"message 105"}));
  EXPECT_EQ(g_msgArgTable[1], USER_TEMPLATE_UNKNOWN_GROUP);
  EXPECT_EQ(g_msgArgTable[2], USER_TEMPLATE_HAS_BEEN_TARGETED);

  // Without the targeting computer: the broken reply and nothing else.
  calls.clear();
  craft.ionSystemFlags &= static_cast<uint8_t>(~KS_CRAFT_SYSTEM_TARGETING);
  user_setnewtarget(7);
  EXPECT_EQ(g_playerFlightState.target, 6);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(Said(), (Strings{"message 24"}));
  EXPECT_EQ(g_msgArgTable[0], USER_TEMPLATE_TARGETING_COMPUTER);
  EXPECT_EQ(g_msgArgTable[1], USER_TEMPLATE_BROKEN);
}

TEST_F(Targeting, TheClosestAttackerAmongEnemiesAimingAtThePlayer) {
  EXPECT_EQ(user_findclosestattacker(), KS_FLIGHT_WORLD_NO_OBJECT);
  Craft(4, 2, 2, 1).aiTarget = 0;
  Craft(6, 2, 2, 1).aiTarget = 0;
  Craft(8, 2, 2, 0).aiTarget = 0;  // a friend
  Craft(9, 2, 2, 1).aiTarget = 4;  // aiming at someone else
  KsCraftState& disabled = Craft(10, 2, 2, 1);
  disabled.aiTarget = 0;
  disabled.ionSystemFlags = 0;
  // Of equal distances the first found wins.
  EXPECT_EQ(user_findclosestattacker(), 4);
}

TEST_F(Targeting, GroupOrdersReachTheWingmenOfThePlayersGroup) {
  g_playerFlightState.flightGroup = 2;
  KsCraftState& waiting = Craft(3, 2, 2, 0);
  waiting.flightGroup = 2;
  waiting.aiPlan = USER_PLAN_WAITING;
  waiting.savedAiPlan = 12;
  waiting.aiWait = 77;  // counted down anew when its plan starts again
  KsCraftState& flying = Craft(4, 2, 2, 0);
  flying.flightGroup = 2;
  flying.aiPlan = 20;
  flying.ordinal = 1;  // the group's second craft
  std::strcpy(g_missionFlightGroups[2].name, "Red");
  g_missionFlightGroups[2].craftCount = 2;
  KsCraftState& other_group = Craft(5, 2, 2, 0);
  other_group.flightGroup = 3;
  Craft(7, 2, 2, 1);  // the enemy

  // A friendly craft as target is refused silently.
  user_assigntarget(4, 117);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(Said().empty());
  EXPECT_EQ(flying.assignedTarget, 255);
  // Mission objects only under the DOS engine; 255 means "ignore".
  user_assigntarget(0x3801, 117);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(Said().empty());

  // Each wingman acknowledges in its voice; the band keeps the last one's
  // acknowledgement, as an ordinary message replaces the one shown.
  user_assigntarget(7, 117);
  EXPECT_EQ(calls, (Strings{"voice 46", "voice 52", "voice 46", "voice 52"}));
  EXPECT_EQ(BandTexts(), (Strings{"Message acknowledged: ROW2 Red 2 using designated target"}));
  EXPECT_EQ(Said(), (Strings{"message 110"}));
  EXPECT_EQ(waiting.aiPlan, 12);
  EXPECT_EQ(waiting.aiCountdown, 77);
  EXPECT_EQ(flying.aiCountdown, 0);
  EXPECT_EQ(waiting.assignedTarget, 7);
  EXPECT_EQ(flying.assignedTarget, 7);
  EXPECT_EQ(flying.aiPlan, 20);
  EXPECT_EQ(other_group.assignedTarget, 255);

  calls.clear();
  user_assigntarget(USER_IGNORE_TARGET, 118);
  EXPECT_EQ(calls, (Strings{"voice 46", "voice 53", "voice 46", "voice 53"}));
  EXPECT_EQ(BandTexts(), (Strings{"Message acknowledged: ROW2 Red 2 ignoring target"}));
  EXPECT_EQ(flying.assignedTarget, USER_IGNORE_TARGET);
}

TEST_F(Targeting, IdentityIsShownForIdentifiedCraftAndFighters) {
  KsCraftState& craft = Craft(5, 2, 2, 1, 3);
  EXPECT_EQ(user_CanRevealCraftIdentity(5, &craft), 0);
  craft.identified = 1;
  EXPECT_EQ(user_CanRevealCraftIdentity(5, &craft), 1);
  craft.identified = 0;
  g_objectTable[5].genus = 0;
  EXPECT_EQ(user_CanRevealCraftIdentity(5, &craft), 1);
}
