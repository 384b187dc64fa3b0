// The flight's world: the records of the flight object table, the craft
// states, the projectiles' guidance entries, the player's flight state and
// the flight camera, laid out as the 1998 flight code keeps them, and the
// port's view of where they live.
//
// The 1998 flight code owns the storage (the object table of 116 slots, the
// 28 craft states, the 48 guidance entries, the player's record, the camera)
// and includes this header for the layouts. The port's flight modules (frame,
// timing, integration, camera, input) read and write the same records through
// the pointers of one KsFlightWorld, which the program installs when it
// starts: nothing is copied, so a write from the port in the middle of a frame
// (speed and fraction from the dynamics, the camera's eye, angles and history,
// the mission end, the frame's keys) is the simulation's own.
//
// Until a world is installed, and for every pointer left null, the port sees
// an empty world of zeroed values of its own, so none of the timing code
// ever dereferences null.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint16_t {
  KS_FLIGHT_WORLD_OBJECTS = 116,  // object table slots
  KS_FLIGHT_WORLD_CRAFT = 28,     // slots 0..27 carry a craft state
  KS_FLIGHT_WORLD_GUIDANCE = 48,  // projectile slots 28..75 carry a guidance entry
  KS_FLIGHT_WORLD_FIRST_PROJECTILE = 28,
  KS_FLIGHT_WORLD_COMPONENTS = 50,  // per-mesh entries of a craft state
  KS_FLIGHT_WORLD_HARDPOINTS = 12,
  KS_FLIGHT_WORLD_CATEGORIES = 24,  // statistics categories of the kill tallies
  KS_FLIGHT_WORLD_NO_OBJECT = 0xFFFF,
  KS_FLIGHT_TICKS_PER_SECOND = 236,
  KS_CAMERA_HISTORY = 60,
};

// Bits of a craft's ionSystemFlags: the subsystems not knocked out.
enum : uint8_t {
  KS_CRAFT_SYSTEM_SHIELD = 0x01,
  KS_CRAFT_SYSTEM_EJECTION = 0x02,
  KS_CRAFT_SYSTEM_TARGETING = 0x04,
  KS_CRAFT_SYSTEM_LAUNCHER = 0x08,
  KS_CRAFT_SYSTEM_LASER = 0x10,
  KS_CRAFT_SYSTEM_FLIGHT_CONTROL = 0x20,  // the craft steers and rolls
  KS_CRAFT_SYSTEM_ENGINE = 0x40,
};

// One slot of the object table. Slot numbers double as object references
// (0..115); a slot whose type is 0 is free.
struct KsFlightObject {
  uint8_t kind;         // 0 craft, 1 projectile, 3 inert piece, 5 ember or explosion
  uint8_t genus;        // slot-range class
  uint8_t type;         // 0: free slot
  uint8_t effectScale;  // size of an explosion or debris effect
  int32_t x, y, z;      // world position, z up
  int32_t prevX, prevY, prevZ;  // before this frame's move
  uint16_t heading, pitch, roll;
  int16_t rollRate;
  uint16_t speed;  // 0..3,600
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
  int16_t moveX, moveY, moveZ;  // the direction of motion, Q15
  uint8_t orientStale;
  int16_t forwardX, forwardY, forwardZ;  // orientation rows, Q15
  int16_t axis2X, axis2Y, axis2Z;
  int16_t axis3X, axis3Y, axis3Z;
  void* state;  // slots 0..27: the craft state; projectile slots: the guidance entry
};
static_assert(sizeof(KsFlightObject) == 88, "flight object is 88 bytes");
static_assert(offsetof(KsFlightObject, x) == 4, "flight object layout");
static_assert(offsetof(KsFlightObject, prevX) == 16, "flight object layout");
static_assert(offsetof(KsFlightObject, heading) == 28, "flight object layout");
static_assert(offsetof(KsFlightObject, rollRate) == 34, "flight object layout");
static_assert(offsetof(KsFlightObject, speed) == 36, "flight object layout");
static_assert(offsetof(KsFlightObject, timer) == 42, "flight object layout");
static_assert(offsetof(KsFlightObject, owner) == 46, "flight object layout");
static_assert(offsetof(KsFlightObject, ownerType) == 48, "flight object layout");
static_assert(offsetof(KsFlightObject, moveX) == 54, "flight object layout");
static_assert(offsetof(KsFlightObject, orientStale) == 60, "flight object layout");
static_assert(offsetof(KsFlightObject, forwardX) == 62, "flight object layout");
static_assert(offsetof(KsFlightObject, state) == 80, "flight object layout");

struct KsCraftHardpoint {
  int16_t recharge;  // -1 for systems of kind 2
  uint8_t charge;    // laser charge 0..127
  uint8_t count;     // warheads or charges left
};
static_assert(sizeof(KsCraftHardpoint) == 4, "hardpoint record is 4 bytes");

// One craft state, of craft slots 0..27. Every field a part of the flight
// reads carries a name; `spareN` are bytes at offset N that only creation
// writes (or nothing does), kept so the layout stays whole.
struct KsCraftState {
  uint8_t definition;  // row of the craft definitions
  // 3 at creation. The sound effects read it as the voice variant: 0 turns
  // the radio voices 42 and 43 into 44 and 45.
  uint8_t identity;
  uint16_t skill;  // AI skill as a fraction, 0xffff best
  uint8_t spare4;
  uint8_t flightGroup;
  uint8_t leaderSlot;  // 255: this craft leads its group
  uint8_t spare7[2];
  uint16_t aiPitch, aiHeading;  // the attitude the AI wants (0x4000 level)
  uint8_t spare14[4];
  int32_t eyeX, eyeY, eyeZ;  // position in eye space at the last picture
  uint8_t spare32;
  uint8_t foldState;  // 2: wing tessfolds closed
  uint8_t aiPlan;
  uint8_t aiOrderPlan;  // the leader plan of the group's order
  uint8_t aiWaypoint;
  uint8_t savedAiPlan;
  int16_t aiWait;  // AI think interval in ticks
  uint16_t aiCountdown;
  uint16_t aiTarget;  // the AI's target reference
  int32_t aiTargetX, aiTargetY, aiTargetZ;
  uint16_t assignedTarget;  // set by the player's wingman commands; 255 none
  uint8_t escortGroup;      // 255 none
  uint16_t orderParameter;
  uint16_t attacker;  // slot of the first craft that hit this one; 255 none
  uint8_t passCounter;
  uint8_t warheadsThisPass;
  uint8_t hitCount;
  // 0 normal, 2 brakes to a stop (no heading steering), 3 dying, 4 exploded,
  // 5 hyperspace maneuver, 6 arriving from hyperspace.
  uint8_t craftStatus;
  uint8_t aiManeuver;
  uint8_t aiManeuverState;
  uint16_t aiManeuverTimer, aiManeuverTimer2;
  int16_t maxSpeed;
  uint16_t spare76;
  // The steering block of the dynamics: per channel a rate per second and
  // two scaling fractions; the second is the AI's rate request (0xffff the
  // fastest the craft can turn).
  uint8_t climbFlag;
  uint8_t pullOutWatch;
  uint16_t pitchRate, pitchFactor1;
  uint8_t pitchState;  // 0 idle, 1 nose up, 2 nose down, 3 reached
  uint8_t pitchContinuous;
  uint16_t pitchTarget;
  uint16_t pitchFactor2;
  uint16_t rollRate, rollFactor1;
  uint8_t rollState;  // 0 idle, 1 and 2 toward the target, 3 continuous, 4 reached
  uint16_t rollTarget;
  uint16_t rollFactor2;
  uint16_t headingRate, headingFactor1;
  uint8_t headingState;  // 0 idle, nonzero turning, 3 reached
  uint16_t headingTarget;
  uint16_t headingFactor2;
  uint8_t formation;
  uint8_t formationSpacing;
  uint8_t ordinal;  // number inside the flight group, 0 first
  int32_t pushX, pushY, pushZ;  // velocity given by collisions
  // 0..3: throttle fraction per engine (0xffff full); 4..7: each engine's
  // condition factor. Full throttle is 0xffff, so the words are unsigned.
  uint16_t engineThrottle[8];
  uint16_t engineOutput[4];
  uint16_t hullDamage;
  uint16_t systemFailureThreshold;
  uint16_t hullStrength;
  uint8_t systemFlags;     // subsystems not lost to hull failures
  uint8_t ionSystemFlags;  // KS_CRAFT_SYSTEM_ bits; 0 disabled
  uint16_t cockpitDamageMask;
  uint16_t spare162;
  uint16_t spare164;
  uint8_t boardedCounted;  // the AI counted the craft's boarding for its group
  uint8_t capturedBy;  // the capturing group OR 0x80
  uint8_t identified;
  // 0 none; 1 a docking craft delivered, 2 a docking operation completed.
  uint8_t boardingState;
  char name[16];  // craft text from the flight group: the cargo a docking exchanges
  int16_t shield[2];
  uint8_t shieldRecharge;  // 0..4, 2 neutral
  uint8_t shieldMode;      // 0 front, 1 split, 2 rear
  uint8_t laserSystemCount;
  uint8_t laserRecharge;  // 0..4, 2 neutral
  uint8_t gunCount;
  alignas(4) uint8_t weaponSystemType[4];
  uint8_t fireMode[4];
  uint8_t burstCounter[4];
  uint8_t nextGun[4];
  int16_t laserDelay[4];
  uint8_t launcherCount;
  uint8_t launcherType[2];
  uint8_t launcherMode[2];  // 1 at creation
  int16_t warheadDelay[2];
  int16_t lockTimer;
  int16_t laserShotsFired;
  uint16_t statLaser[2];
  int16_t ionShotsFired;
  uint16_t statIon[2];
  uint8_t warheadsFired;
  uint8_t statWarhead[2];
  alignas(4) uint8_t killsByCategory[KS_FLIGHT_WORLD_CATEGORIES];
  uint16_t killsNoObject[2];
  KsCraftHardpoint hardpoint[KS_FLIGHT_WORLD_HARDPOINTS];
  uint8_t componentState[KS_FLIGHT_WORLD_COMPONENTS];   // 0 attached, 1 detachable, 2 gone, 4 gone (1993)
  uint8_t componentAngle[KS_FLIGHT_WORLD_COMPONENTS];   // 256ths of a turn
  uint8_t componentHealth[KS_FLIGHT_WORLD_COMPONENTS];  // 255 indestructible
};
static_assert(sizeof(KsCraftState) == 476, "craft state is 476 bytes");
static_assert(offsetof(KsCraftState, identity) == 1, "craft state layout");
static_assert(offsetof(KsCraftState, flightGroup) == 5, "craft state layout");
static_assert(offsetof(KsCraftState, aiPitch) == 10, "craft state layout");
static_assert(offsetof(KsCraftState, eyeX) == 20, "craft state layout");
static_assert(offsetof(KsCraftState, foldState) == 33, "craft state layout");
static_assert(offsetof(KsCraftState, aiWait) == 38, "craft state layout");
static_assert(offsetof(KsCraftState, aiTargetX) == 44, "craft state layout");
static_assert(offsetof(KsCraftState, assignedTarget) == 56, "craft state layout");
static_assert(offsetof(KsCraftState, orderParameter) == 60, "craft state layout");
static_assert(offsetof(KsCraftState, attacker) == 62, "craft state layout");
static_assert(offsetof(KsCraftState, craftStatus) == 67, "craft state layout");
static_assert(offsetof(KsCraftState, aiManeuverTimer) == 70, "craft state layout");
static_assert(offsetof(KsCraftState, maxSpeed) == 74, "craft state layout");
static_assert(offsetof(KsCraftState, climbFlag) == 78, "craft state layout");
static_assert(offsetof(KsCraftState, pitchRate) == 80, "craft state layout");
static_assert(offsetof(KsCraftState, pitchState) == 84, "craft state layout");
static_assert(offsetof(KsCraftState, pitchTarget) == 86, "craft state layout");
static_assert(offsetof(KsCraftState, rollRate) == 90, "craft state layout");
static_assert(offsetof(KsCraftState, rollState) == 94, "craft state layout");
static_assert(offsetof(KsCraftState, rollTarget) == 96, "craft state layout");
static_assert(offsetof(KsCraftState, headingRate) == 100, "craft state layout");
static_assert(offsetof(KsCraftState, headingState) == 104, "craft state layout");
static_assert(offsetof(KsCraftState, headingTarget) == 106, "craft state layout");
static_assert(offsetof(KsCraftState, headingFactor2) == 108, "craft state layout");
static_assert(offsetof(KsCraftState, formation) == 110, "craft state layout");
static_assert(offsetof(KsCraftState, pushX) == 116, "craft state layout");
static_assert(offsetof(KsCraftState, engineThrottle) == 128, "craft state layout");
static_assert(offsetof(KsCraftState, engineOutput) == 144, "craft state layout");
static_assert(offsetof(KsCraftState, hullDamage) == 152, "craft state layout");
static_assert(offsetof(KsCraftState, systemFlags) == 158, "craft state layout");
static_assert(offsetof(KsCraftState, ionSystemFlags) == 159, "craft state layout");
static_assert(offsetof(KsCraftState, cockpitDamageMask) == 160, "craft state layout");
static_assert(offsetof(KsCraftState, capturedBy) == 167, "craft state layout");
static_assert(offsetof(KsCraftState, name) == 170, "craft state layout");
static_assert(offsetof(KsCraftState, shield) == 186, "craft state layout");
static_assert(offsetof(KsCraftState, shieldRecharge) == 190, "craft state layout");
static_assert(offsetof(KsCraftState, gunCount) == 194, "craft state layout");
static_assert(offsetof(KsCraftState, weaponSystemType) == 196, "craft state layout");
static_assert(offsetof(KsCraftState, nextGun) == 208, "craft state layout");
static_assert(offsetof(KsCraftState, laserDelay) == 212, "craft state layout");
static_assert(offsetof(KsCraftState, launcherCount) == 220, "craft state layout");
static_assert(offsetof(KsCraftState, launcherMode) == 223, "craft state layout");
static_assert(offsetof(KsCraftState, warheadDelay) == 226, "craft state layout");
static_assert(offsetof(KsCraftState, lockTimer) == 230, "craft state layout");
static_assert(offsetof(KsCraftState, statLaser) == 234, "craft state layout");
static_assert(offsetof(KsCraftState, statIon) == 240, "craft state layout");
static_assert(offsetof(KsCraftState, statWarhead) == 245, "craft state layout");
static_assert(offsetof(KsCraftState, killsByCategory) == 248, "craft state layout");
static_assert(offsetof(KsCraftState, killsNoObject) == 272, "craft state layout");
static_assert(offsetof(KsCraftState, hardpoint) == 276, "craft state layout");
static_assert(offsetof(KsCraftState, componentState) == 324, "craft state layout");
static_assert(offsetof(KsCraftState, componentAngle) == 374, "craft state layout");
static_assert(offsetof(KsCraftState, componentHealth) == 424, "craft state layout");

// The guidance entry of a projectile slot 28..75.
struct KsWarheadGuidance {
  uint8_t tier;     // homing tier, 0 none
  uint16_t target;  // KS_FLIGHT_WORLD_NO_OBJECT none
};
static_assert(sizeof(KsWarheadGuidance) == 4, "guidance entry layout");
static_assert(offsetof(KsWarheadGuidance, target) == 2, "guidance entry layout");

struct KsEyeOffset {
  int32_t x, y, z;
};

// The player's record of the flight.
struct KsPlayerFlightState {
  KsFlightObject* object;
  KsCraftState* craft;
  uint16_t slot;
  uint8_t flightGroup;      // 255 until the mission names one
  uint8_t ejected;          // 1 after ejecting: the cockpit is detached (the port's suppress flag)
  uint8_t hullDamageLevel;  // quarters, 0..3
  uint8_t craftDefinition;  // selects the cockpit
  uint8_t engineCount;
  uint8_t commandToggle;  // 0 targeting, 1 identification
  uint16_t target;        // KS_FLIGHT_WORLD_NO_OBJECT none
  uint16_t previousTarget;
  uint16_t targetPresets[4];
  uint8_t lockState;  // 0 none, 1 locking, 2 locked
  uint8_t weaponSystem;
  uint8_t warheadsSelected;
  uint8_t pendingQuestion;
  uint16_t inboundWarheadSlot;
  uint16_t slewWords[3];
  uint16_t previousButtons;
  uint16_t targetButtonTicks;
  uint16_t laserShots, laserHits, laserMisses;
  uint16_t ionShots, ionHits, ionMisses;
  uint8_t warheadsFired;
  uint8_t warheadHits, warheadMisses;
  int16_t killsByCategory[KS_FLIGHT_WORLD_CATEGORIES];
  uint16_t spaceObjectKills, surfaceKills;
  uint8_t repairOrder[8];
  uint16_t subsystemHealth[8];
  int16_t repairTimers[8];
  KsEyeOffset eyeNow, eyeBefore;  // the cockpit eye, in world axes
};
static_assert(offsetof(KsPlayerFlightState, slot) == 16, "player state layout");
static_assert(offsetof(KsPlayerFlightState, craftDefinition) == 21, "player state layout");
static_assert(offsetof(KsPlayerFlightState, target) == 24, "player state layout");
static_assert(offsetof(KsPlayerFlightState, lockState) == 36, "player state layout");
static_assert(offsetof(KsPlayerFlightState, laserShots) == 52, "player state layout");
static_assert(offsetof(KsPlayerFlightState, killsByCategory) == 68, "player state layout");
static_assert(offsetof(KsPlayerFlightState, repairOrder) == 120, "player state layout");
static_assert(offsetof(KsPlayerFlightState, eyeNow) == 160, "player state layout");
static_assert(sizeof(KsPlayerFlightState) == 184, "player state is 184 bytes");

// The flight camera record.
struct KsFlightCameraState {
  int32_t eye[3];   // world position x, y, z
  uint16_t target;  // the object followed; KS_FLIGHT_WORLD_NO_OBJECT none
  int16_t pitch, heading, roll;
  int16_t rollOffset, pitchOffset, headingOffset;
  uint8_t panelView;
  uint8_t manual;  // the manual camera
  uint8_t viewBytes[3];
  int16_t chase;          // the chase view
  int16_t chaseDistance;  // 768..5120
  // The three words after the chase distance are cleared at mission start.
  uint16_t externalView;  // nonzero: the followed object is seen from outside
  int16_t zoomSpeed;
  int16_t viewWords[2];
  int16_t historyRoll[KS_CAMERA_HISTORY];
  int16_t historyPitch[KS_CAMERA_HISTORY];
  int16_t historyHeading[KS_CAMERA_HISTORY];
  uint16_t historyIndex;  // 0..59
};
static_assert(offsetof(KsFlightCameraState, target) == 12, "camera record layout");
static_assert(offsetof(KsFlightCameraState, panelView) == 26, "camera record layout");
static_assert(offsetof(KsFlightCameraState, chase) == 32, "camera record layout");
static_assert(offsetof(KsFlightCameraState, historyRoll) == 44, "camera record layout");
static_assert(offsetof(KsFlightCameraState, historyIndex) == 404, "camera record layout");
static_assert(sizeof(KsFlightCameraState) == 408, "camera record is 408 bytes");

// Where the port finds the flight's state. Every pointer names the engine's
// own variable; a null pointer reads the empty world's.
struct KsFlightWorld {
  uint16_t* elapsed_ticks;   // the frame's game ticks
  uint16_t* sim_step_scale;  // 236 / the frame's ticks
  KsFlightObject* objects;   // KS_FLIGHT_WORLD_OBJECTS slots
  KsCraftState* craft;       // KS_FLIGHT_WORLD_CRAFT records
  KsWarheadGuidance* guidance;  // KS_FLIGHT_WORLD_GUIDANCE entries
  KsPlayerFlightState* player;
  KsFlightCameraState* camera;
  uint8_t* hyperspace;  // hyperspace state, 0 none
  uint16_t* replay_view_mode;
  uint16_t* flight_key_mods;  // low 4 bits 1 and 2 drive the manual zoom
  int16_t* scaled_input_yaw;  // manual camera inputs of the frame
  int16_t* scaled_input_pitch;
  int32_t* move_delta_x;      // the movement of the object being moved
  int32_t* move_delta_y;
  int32_t* move_delta_z;
  uint16_t* divide_fraction;   // the math module's 16-bit fraction result
  int32_t* camera_forward_x;   // third row of the camera matrix, Q15
  int32_t* camera_forward_y;
  int32_t* camera_forward_z;
  uint16_t* trig_yaw;          // polar conversion results
  uint16_t* trig_pitch;
  uint32_t* trig_distance;
  // The mission's end and the frame's keys, read by the frame loop, the
  // flight input and the flight session.
  uint8_t* mission_result;       // 10..13: left for the in-flight menus; 3: a completed course
  uint8_t* mission_end;          // 0 running, 1 ended, 2 ended counting as result 3
  uint16_t* current_action_key;  // the frame's action key, 0 none
  uint16_t* action_key;          // the craft code's pending action key
  // Engine routines, always installed by the program; one left null stops
  // the program naming it when the port calls it.
  int32_t (*percentage)(int32_t value, uint16_t fraction);
  int32_t (*framerate_adjust)(int16_t amount);
  void (*calc_view)(int16_t roll, int16_t pitch, int16_t heading, int16_t roll_offset, int16_t pitch_offset,
                    int16_t heading_offset, KsFlightObject* target);
  void (*ctop)(int32_t x, int32_t y, int32_t z);        // fills trig_yaw, trig_pitch, trig_distance
  uint64_t (*ctop93)(int32_t x, int32_t y, int32_t z);  // heading, pitch, distance packed 16/16/32
  void (*replay_view)(void);
};

// Copies the record; null pointers (or a null record) fall back to the
// empty world's own zeroed values, and null routines to ones that stop the
// program.
void KsFlightWorld_Install(const KsFlightWorld* world);
const KsFlightWorld* KsFlightWorld_Get(void);
// The record as installed, null pointers left null (what the program filled).
const KsFlightWorld* KsFlightWorld_Installed(void);
uint16_t KsFlightWorld_Ticks(void);
// Null above slot 115.
KsFlightObject* KsFlightWorld_Object(uint32_t slot);
// The slot holds an object (type nonzero).
int KsFlightWorld_InUse(uint32_t slot);
// The craft state of slot 0..27 or the guidance entry of slot 28..75 that
// the object's state points at; null for other slots, or when the pointer
// does not name a whole record of the world's table.
KsCraftState* KsFlightWorld_Craft(uint32_t slot);
KsWarheadGuidance* KsFlightWorld_Guidance(uint32_t slot);

// The axes of the records, 0 x, 1 y, 2 z.
int32_t KsFlightWorld_Position(const KsFlightObject* object, uint32_t axis);
int32_t KsFlightWorld_Previous(const KsFlightObject* object, uint32_t axis);
int16_t KsFlightWorld_Direction(const KsFlightObject* object, uint32_t axis);  // moveX, moveY, moveZ
int32_t KsFlightWorld_Push(const KsCraftState* craft, uint32_t axis);
int32_t KsFlightWorld_EyeOffset(const KsPlayerFlightState* player, uint32_t axis);  // eyeNow
int32_t* KsFlightWorld_MoveDelta(uint32_t axis);
// 1 when the player's throttle may be set now: the mission runs, no
// hyperspace, the player has not ejected, and the player's slot (0..27)
// holds a live craft run by the dynamics whose object and craft state are
// the player's own; the slot and the craft state a throttle baseline belongs
// to go to `slot` and `craft` (-1 and null otherwise).
int KsFlightWorld_ThrottleOwner(int16_t* slot, const void** craft);
int32_t KsFlightWorld_CameraForward(uint32_t axis);
