// The flight's collisions and damage: once a frame the collision pass finds
// every hit of the frame in the object table (the player's craft against
// other craft and mission objects, projectiles against craft, warheads and
// mission objects, capital ships sweeping through smaller craft) and hands
// each to the damage rules, which take shields, hull, systems and the
// components of large ships, and destroy craft with credit and tallies.
// The same swept tests answer two look-ahead questions: whether a shot fired
// now would hit the player's target, and which capital ship a craft is
// about to fly into.
//
// Every test talks through one set of world-coordinate globals: the moving
// object's path S (start) to P (probe), the target's path TS to TE, and the
// results (the hit point minus S, and a rough distance).
//
// Random numbers come from the game's generator, one 16-bit value a draw;
// the number and order of draws is part of what recordings replay.
#pragma once
#include <cstdint>

#include "port/world/flight_world.h"

enum : uint32_t {
  COLLIDE_FAR = 0x40000,  // the rough distance of objects too far apart to measure
  COLLIDE_MISSION_OBJECT = 0x3800,  // reference of mission object k: 0x3800 + k
  COLLIDE_SURFACE = 0xFFFF,  // the battle-station surface as an attacker
  COLLIDE_LARGE_SIZE = 2800,  // types above this size are tested against their meshes
  COLLIDE_NO_ATTACKER = 255,
};

// Craft states.
enum : uint8_t {
  COLLIDE_STATUS_ALIVE = 0,
  COLLIDE_STATUS_DYING = 3,
  COLLIDE_STATUS_EXPLODING = 4,
};

extern int32_t g_collisionSegmentStartWorldX, g_collisionSegmentStartWorldY, g_collisionSegmentStartWorldZ;
extern int32_t g_collisionProbeWorldX, g_collisionProbeWorldY, g_collisionProbeWorldZ;
extern int32_t g_collisionSweepStartX, g_collisionSweepStartY, g_collisionSweepStartZ;
extern int32_t g_collisionSweepEndX, g_collisionSweepEndY, g_collisionSweepEndZ;
extern int32_t g_collisionHitOffsetX, g_collisionHitOffsetY, g_collisionHitOffsetZ;
extern uint32_t g_collisionApproxDistance;
// The flight's gameplay switches (the preferences write them).
extern uint8_t g_flightInvulnerabilityEnabled;
extern uint8_t g_flightCraftCollisionsEnabled;
// The side of the player's shield hit last (0 front, 1 rear).
extern uint8_t g_lastShieldDamageSide;

// The subsystem tables, by subsystem 0..7.
extern const uint8_t g_subsystemIdToFlag[8];
extern const int16_t g_subsystemRepairDuration[8];
extern const uint16_t g_subsystemMessageArgById[8];
extern const uint8_t g_subsystemFailureHudMaskByRandomSlot[16];

// The largest of the three absolute components plus a quarter (each shifted
// right by 2 on its own) of each of the other two. The first takes signed
// components, the second non-negative ones.
uint32_t collide_roughdistance3d(int32_t dx, int32_t dy, int32_t dz);
uint32_t collide_roughdistance3du(uint32_t a, uint32_t b, uint32_t c);
// The same of differences of two world positions taken in 64 bits (a 32-bit
// difference of far-apart positions wraps and looks near); at most
// 0xFFFFFFFF.
uint32_t collide_roughdistance3d64(int64_t dx, int64_t dy, int64_t dz);

// One collision pass. It stops itself through the collision loop record
// while a course bonus counts up, and the next call goes on where it stopped.
void collide_collisions(void);
// The path S-P against the moving target: 0 no hit, else nonzero (for
// targets tested against their meshes the 1-based mesh hit).
int16_t collide_lasercraftcollide(uint16_t mover, uint16_t target);
// The swept cube test of half size `half`: 1 hit.
int16_t collide_checkboxcollision(int32_t half);
// Whether the player's selected weapon fired now from `gun` of `shooter`
// would hit `target` (a slot, or 0x3800 + k).
int16_t collide_targetinrange(uint16_t shooter, uint16_t target, uint16_t gun);
// The first capital ship the craft would hit within `seconds`, or -1.
int32_t collide_craftstarshipcollision(uint16_t craft, int16_t seconds);

// One hit on a craft: 1 when the caller still plays the hit sound.
int16_t collide_damagecraft(uint16_t victim, uint16_t mesh, uint16_t attacker, uint16_t side);
void collide_laserhitcraft(uint16_t projectile, uint16_t target, uint16_t mesh);
void collide_makeobjectexplosion(uint16_t slot, uint16_t type);
// The object becomes an explosion of `type` (no sound).
void collide_becomeexplosion(uint16_t slot, uint16_t type);
void collide_updatekills(uint16_t killer, uint16_t victim, uint16_t flag);
void collide_updatehits(uint16_t projectile, uint16_t flag);
// The side (0 front, 1 rear) of the player's craft that a motion meets.
uint16_t collide_playerside(int32_t dx, int32_t dy, int32_t dz);
