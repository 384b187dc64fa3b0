// The craft AI's target choice and weapon use: the orders with which a
// computer-flown craft picks what to attack and when to fire. Choosing a
// target stores its slot in the craft's target field; firing leaves fire
// requests in the craft's weapon block, which the weapons code acts on.
// Every routine runs for the craft in g_curCraft (slot g_paiObjectIndex).
#pragma once
#include <cstdint>

extern const uint16_t g_aiFighterShootMaxRangeBySkill[3];
extern const uint8_t g_aiFighterShootBurstCountBySkill[3];

// 1 when one more attacker may go for the target slot.
int paifight_countattackers(uint16_t target);
// The nearest qualifying craft stored as the target: 1, else 0.
int paifight_findtargetingroup(int32_t group, int alive_only);
int paifight_FindNearestTargetOfGenus(uint8_t genus, int alive_only);
int paifight_findescorterofgroup(int32_t group);
int paifight_HasLiveOpponentsOrPendingGenus(uint8_t genus, int alive_only);
int paiorder_FlightGroupHasRemainingCraft(int32_t group, int alive_only);
// The first live craft of the group that leads it and is not entering a
// hangar, -1 for none.
int32_t paifight_FindEscortableFlightGroupLeader(int32_t group);

// Order routines.
uint16_t paifight_SelectTurretTargets(void);
uint16_t paifight_scanfortargetorder(void);
uint16_t paifight_fightershootorder(void);
uint16_t paifight_coverleaderorder(void);
uint16_t paifight_followleadatkorder(void);
uint16_t paifight_checkescortorder(void);
uint16_t paifight_SelectLowAltitudeTarget(void);
uint16_t paifight_AdvanceWaypointIfProgressComplete(void);
uint16_t paifight_AdvanceWaypoint(void);
uint16_t paifight_escorttargetorder(void);
uint16_t paifight_OrderHasNoRemainingTargets(void);
