// The flight's object records: the object table of 116 slots, the craft
// records of craft slots 0..27 and the 64 mission objects. The simulation
// owns and fills them; the frame capture reads them through the read
// functions this module installs in the capture's source table.
//
// Slot ranges by genus: 0..27 craft and starships, 28..43 the player's
// projectiles, 44..75 other projectiles, 76..91 loose components, 92..107
// embers, 108..115 debris. A slot whose type is 0 is free.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
  FLIGHTOBJ_SLOTS = 116,
  FLIGHTOBJ_CRAFT = 28,
  FLIGHTOBJ_MISSION_OBJECTS = 64,
  FLIGHTOBJ_COMPONENTS = 50,
  FLIGHTOBJ_HARDPOINTS = 12,
};

struct KsCraftState;

struct KsFlightObject {
  uint8_t kind;         // 0 craft, 1 projectile, 3 inert piece, 5 ember or explosion
  uint8_t genus;        // slot-range class
  uint8_t type;         // 0: free slot
  uint8_t effectScale;  // size of an explosion or debris effect
  int32_t x, y, z;
  int32_t prevX, prevY, prevZ;
  uint16_t heading, pitch, roll;
  int16_t rollRate;
  uint16_t speed;
  uint16_t speedFraction;
  int16_t impactDamage;
  int16_t timer;
  int16_t age;
  uint16_t owner;     // creator's slot; a craft its own slot
  uint8_t ownerType;  // creator's type
  uint8_t iff;
  uint8_t markings;   // craft: the group's marking set; animated pieces: frame index
  uint8_t frame;
  uint8_t frame2;
  uint8_t moveStale;
  int16_t moveX, moveY, moveZ;  // Q15
  uint8_t orientStale;
  int16_t forwardX, forwardY, forwardZ;  // orientation rows, Q15
  int16_t axis2X, axis2Y, axis2Z;
  int16_t axis3X, axis3Y, axis3Z;
  void* state;  // slots 0..27: the craft record; projectile slots: the guidance entry
};
static_assert(sizeof(KsFlightObject) == 88, "flight object is 88 bytes");
static_assert(offsetof(KsFlightObject, x) == 4, "flight object layout");
static_assert(offsetof(KsFlightObject, heading) == 28, "flight object layout");
static_assert(offsetof(KsFlightObject, owner) == 46, "flight object layout");
static_assert(offsetof(KsFlightObject, ownerType) == 48, "flight object layout");
static_assert(offsetof(KsFlightObject, moveX) == 54, "flight object layout");
static_assert(offsetof(KsFlightObject, orientStale) == 60, "flight object layout");
static_assert(offsetof(KsFlightObject, forwardX) == 62, "flight object layout");
static_assert(offsetof(KsFlightObject, state) == 80, "flight object layout");

struct KsCraftHardpoint {
  int16_t recharge;
  uint8_t charge;
  uint8_t count;
};

// One craft record. Bytes named `ai...` or `reserved...` are AI and
// bookkeeping state whose meaning belongs to the modules that use them.
struct KsCraftState {
  uint8_t definition;
  uint8_t reserved0;
  uint16_t skill;
  uint8_t reserved1;
  uint8_t flightGroup;
  uint8_t leaderSlot;
  uint8_t ai0[3];
  int16_t aiPitch, aiHeading;
  uint8_t ai1[6];
  int32_t eyeX, eyeY, eyeZ;
  uint8_t reserved2;
  uint8_t foldState;
  uint8_t aiPlan;
  uint8_t aiOrderPlan;
  uint8_t aiWaypoint;
  uint8_t savedAiPlan;
  int16_t aiWait;
  uint16_t aiCountdown;
  uint16_t aiTarget;
  int32_t aiTargetX, aiTargetY, aiTargetZ;
  uint8_t reserved3[3];
  uint16_t orderParameter;
  uint16_t attacker;
  uint8_t reserved4;
  uint8_t ai2;
  uint8_t hitCount;
  uint8_t craftStatus;
  uint8_t aiManeuver;
  uint8_t aiManeuverState;
  uint16_t aiManeuverTimer, aiManeuverTimer2;
  int16_t maxSpeed;
  uint32_t reservedWord0;
  int16_t reservedWord1;
  uint32_t reservedWord2;
  uint8_t ai3[4];
  int16_t reservedWord3, reservedWord4;
  uint8_t reservedByte5;
  uint8_t ai4[5];
  int16_t reservedWord6, reservedWord7;
  uint8_t reservedByte8;
  uint8_t ai5[5];
  uint8_t formation;
  uint8_t formationSpacing;
  uint8_t ordinal;
  uint8_t reserved6[3];
  int32_t pushX, pushY, pushZ;
  int16_t engineThrottle[8];
  uint16_t engineOutput[4];
  uint16_t hullDamage;
  uint16_t systemFailureThreshold;
  uint16_t hullStrength;
  uint8_t systemFlags;
  uint8_t ionSystemFlags;
  uint16_t cockpitDamageMask;
  uint16_t reserved7[2];
  uint8_t reserved8;
  uint8_t capturedBy;
  uint8_t identified;
  uint8_t reserved9;
  char name[16];
  int16_t shield[2];
  uint8_t shieldRecharge;
  uint8_t shieldMode;
  uint8_t laserSystemCount;
  uint8_t laserRecharge;
  uint8_t gunCount;
  uint8_t reserved10;
  uint8_t weaponSystemType[4];
  uint8_t fireMode[4];
  uint8_t burstCounter[4];
  uint8_t nextGun[4];
  int16_t laserDelay[4];
  uint8_t launcherCount;
  uint8_t launcherType[2];
  uint8_t reserved11[3];
  int16_t reserved12[2];
  uint8_t reserved13[4];
  uint16_t statLaser[2];
  uint8_t reserved14[2];
  uint16_t statIon[2];
  uint8_t reserved15;
  uint8_t statWarhead[2];
  uint8_t reserved16;
  uint8_t killsByCategory[24];
  uint16_t killsNoObject[2];
  KsCraftHardpoint hardpoint[FLIGHTOBJ_HARDPOINTS];
  uint8_t componentState[FLIGHTOBJ_COMPONENTS];   // per mesh: 0 attached .. 2 destroyed
  uint8_t componentAngle[FLIGHTOBJ_COMPONENTS];   // per mesh angle in 256ths of a turn
  uint8_t componentHealth[FLIGHTOBJ_COMPONENTS];  // per mesh health
  // The damage-smoke counter lives in componentState just past the model's
  // last mesh; a model with all 50 meshes keeps it here instead, where it
  // cannot overwrite componentAngle[0].
  uint8_t damageSmokeCounterFull;
  uint8_t reserved17;
};
static_assert(offsetof(KsCraftState, eyeX) == 20, "craft state layout");
static_assert(offsetof(KsCraftState, aiTargetX) == 44, "craft state layout");
static_assert(offsetof(KsCraftState, pushX) == 120, "craft state layout");
static_assert(offsetof(KsCraftState, systemFlags) == 162, "craft state layout");
static_assert(offsetof(KsCraftState, hardpoint) == 280, "craft state layout");
static_assert(offsetof(KsCraftState, componentState) == 328, "craft state layout");
static_assert(offsetof(KsCraftState, componentAngle) == 378, "craft state layout");
static_assert(offsetof(KsCraftState, damageSmokeCounterFull) == 478, "craft state layout");
static_assert(sizeof(KsCraftState) == 480, "craft state is 480 bytes");

struct KsMissionObject {
  uint8_t missionState;
  uint8_t missionGenus;
  uint8_t missionType;  // 0: no object
  uint8_t reserved0;
  int16_t missionX, missionY, missionZ;  // world = value << 8
  uint8_t missionOrient[3];              // heading, pitch, roll in 256ths of a turn
  uint8_t missionFlags;
  uint8_t missionFrame;
  uint8_t reserved1;
};
static_assert(sizeof(KsMissionObject) == 16, "mission object is 16 bytes");
static_assert(offsetof(KsMissionObject, missionX) == 4, "mission object layout");
static_assert(offsetof(KsMissionObject, missionFrame) == 14, "mission object layout");

extern KsFlightObject g_objectTable[FLIGHTOBJ_SLOTS];
extern KsCraftState g_craftTable[FLIGHTOBJ_CRAFT];
extern KsMissionObject g_missionObjects[FLIGHTOBJ_MISSION_OBJECTS];

// Installs the readers of the three tables in the capture's source table,
// leaving its other parts as they are.
void flightobj_bindcapture(void);
// The craft record an object points at, 0..27, or -1 for none or a pointer
// outside the craft table.
int flightobj_craftindex(const KsFlightObject* object);
// A craft's damage-smoke counter for a model of `mesh_count` meshes (0..50).
uint8_t* flightobj_damagesmokecounter(KsCraftState* craft, uint32_t mesh_count);
