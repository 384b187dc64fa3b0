// The craft AI's orders: the conditions of a plan program. Each order
// routine runs for the craft in g_curCraft (slot g_paiObjectIndex), may act
// on it (its maneuver, target, throttles, push, timers, or free its slot)
// and returns nonzero to switch the craft to the pair's next plan.
//
// Many orders act only while the craft still flies the maneuver its plan
// prescribes (g_paiInitialManeuverId): they return 0 at once otherwise.
#pragma once
#include <cstdint>

enum : uint32_t { PAIORDER_CODES = 72 };

typedef uint16_t (*PaiOrderFn)(void);
// Codes 0..69; 70 and 71 are empty (null) and no plan names them.
extern PaiOrderFn const g_orderTable[PAIORDER_CODES];

extern const uint16_t g_aiWarheadThreatRangeBySkill[3];
extern const uint16_t g_aiAttackerSearchRangeBySkill[3];
extern const uint16_t g_aiStillAttackLastAttackerRangeBySkill[3];
extern const uint8_t g_aiThreatBearingClassByOctant[8];
extern const uint8_t g_aiUnderAttackFrontManeuverChoices[4];
extern const uint8_t g_aiUnderAttackSideRearManeuverChoices[8];

uint16_t Shared_ReturnZero(void);
uint16_t Shared_ReturnOne(void);
uint16_t paiorder_updatecourseorder(void);
uint16_t paiorder_underattackorder(void);
uint16_t paiorder_stillattackorder(void);
uint16_t paiorder_IsAimDistanceAbove131072(void);
uint16_t paiorder_flyhomeorder(void);
uint16_t paiorder_CheckDamageOrTargetSentinel(void);
uint16_t paiorder_waitrunorder(void);
uint16_t paiorder_breakofforder(void);
uint16_t paiorder_leaderdeadorder(void);
uint16_t paiorder_abortatkorder(void);
uint16_t paiorder_ontailorder(void);
uint16_t paiorder_IsObjectKind4(void);
uint16_t paiorder_leadergohomeorder(void);
uint16_t paiorder_hyperspaceorder(void);
uint16_t paiorder_enterhangarorder(void);
uint16_t paiorder_mothershiporder(void);
uint16_t paiorder_lookforcrafttoboardorder(void);
uint16_t paiorder_abortboardorder(void);
uint16_t paiorder_returnboardorder(void);
uint16_t paiorder_awaitboardorder(void);
uint16_t paiorder_makedisabledorder(void);
uint16_t paiorder_returnboardorder_2(void);
uint16_t paiorder_rocketsonboardorder(void);
uint16_t paiorder_avoidhitorder(void);
uint16_t paiorder_waitforallreturnorder(void);
uint16_t paiorder_waitforallcreateorder(void);
uint16_t paiorder_TargetGroupsBoardingAndArrivalComplete(void);
uint16_t paiorder_TargetGroupsAreExhausted(void);
uint16_t paiorder_evasiveorder(void);
uint16_t paiorder_targetfromplayerorder(void);
uint16_t paiorder_avoidstarshiporder(void);
uint16_t paiorder_IsFinalWaypointTarget(void);
uint16_t paiorder_checkhyperorder(void);
uint16_t paiorder_TargetGroupsHaveArrived(void);
// A flight group counts as out: present, and no waves still to come.
int paiorder_groupisout(int32_t group);
// The first live craft of the group that leads it, -1 none.
int32_t paiorder_groupleader(int32_t group);
