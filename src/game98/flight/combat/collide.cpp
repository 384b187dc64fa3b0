/*
 * Finds what the flight's moving objects strike and applies the damage. collide_collisions tests
 * the player first and then walks the object table. Each test puts the mover's path into the
 * segment and probe globals and the target's into the sweep globals, and collide_lasercraftcollide
 * narrows down from rough distance to a box or mesh test. A hit goes on to collide_damagecraft,
 * which works through shield, systems and hull. The path, distance and hit offset globals are
 * shared by the tests, so results must be read before the next one. A course collision can suspend
 * the pass for a later call to resume.
 */
#include "game98/flight/combat/collide.h"

#include <algorithm>
#include <limits>

#include "game98/flight/ai/pai.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/panel_instruments.h"
#include "game98/flight/cockpit/panel_radar.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/combat/laser.h"
#include "game98/flight/combat/starship.h"
#include "game98/flight/combat/static.h"
#include "game98/flight/course/gate.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/create_table.h"
#include "game98/flight/mission/fediskio_pilot.h"
#include "game98/flight/mission/species.h"
#include "game98/flight/motion/flight_math.h"
#include "game98/flight/station/grimhold.h"
#include "game98/maths/math2.h"
#include "game98/sound/flight_cues.h"
#include "game98/world/dos_engine.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "game98/world/model_types.h"
#include "port/edition/flight_types.h"
#include "port/flight/collision_loop.h"
#include "port/present/render_objects.h"
#include "port/session/port.h"
#include "port/world/flight_integration.h"
#include "sonary/sound/fscript.h"

int32_t g_collisionSegmentStartWorldX, g_collisionSegmentStartWorldY, g_collisionSegmentStartWorldZ;
int32_t g_collisionProbeWorldX, g_collisionProbeWorldY, g_collisionProbeWorldZ;
int32_t g_collisionSweepStartX, g_collisionSweepStartY, g_collisionSweepStartZ;
int32_t g_collisionSweepEndX, g_collisionSweepEndY, g_collisionSweepEndZ;
// Where the box test found contact, relative to the segment start; when that test finds none, the
// old value stays.
int32_t g_collisionHitOffsetX, g_collisionHitOffsetY, g_collisionHitOffsetZ;
// Left at COLLIDE_FAR when a craft test gives up before measuring, so a reader such as Inspect
// sees a distant target.
uint32_t g_collisionApproxDistance;
uint8_t g_flightInvulnerabilityEnabled;
uint8_t g_flightCraftCollisionsEnabled;
uint8_t g_lastShieldDamageSide;

// Each of the eight bits appears once, so knocking out all eight systems leaves ionSystemFlags at
// 0.
const uint8_t g_subsystemIdToFlag[8] = {2, 128, 16, 32, 64, 4, 1, 8};
const int16_t g_subsystemRepairDuration[8] = {180, 44, 45, 25, 100, 30, 50, 60};
const uint16_t g_subsystemMessageArgById[8] = {34, 36, 166, 28, 27, 33, 35, 165};
// The table weights the draw: 2, 8 and 16 fill four slots each, 4 fills three and 1 only slot 13.
const uint8_t g_subsystemFailureHudMaskByRandomSlot[16] = {2, 4, 8, 16, 2, 4, 8, 16, 2, 4, 8, 16, 2, 1, 8, 16};

namespace {

enum : uint16_t {
  kSoundGateHit = 20,
  kSoundWarheadHit = 15,
  kSoundSmallImpact = 17,
  kSoundPlayerHit = 18,
  kSoundHullWarning = 20,
  kSoundSystemFailure = 19,
  kSoundIonHit = 21,
  kSoundShieldHit = 40,
  kSoundFriendlyLost = 38,
  kSoundEnemyLost = 37,
  kSoundDestroyed = 13,
  kSoundComponentOff = 16,
  kVoiceDisabled = 72,
  kVoiceDestroyed = 74,
  kVoiceKill = 61,
  kMessageDisabled = 99,
  kMessageDestroyed = 98,
  kMessageInspected = 171,
  kMessageInoperative = 24,
  kExplosionLarge = 133,
  kExplosionImpact = 137,
  kPlayerShieldTimer = 4,
  kPlayerHullTimer = 5,
  kSurfaceLow = 8191,
};

uint16_t Random() { return static_cast<uint16_t>(math2_getrandom()); }

void Sound(int32_t effect, int32_t object) {
  KsFlightCues_Sound(effect, object);
}

void Voice(int32_t voice) {
  KsFlightCues_Voice(voice);
}

bool Speaker() { return KsFlightCues_SpeakerAvailable() != 0; }

void CraftMessage(uint16_t slot, uint16_t event) {
  const int index = slot < FLIGHTOBJ_SLOTS ? flightobj_craftindex(&g_objectTable[slot]) : -1;
  msg_craftmessage(slot, index >= 0 ? &g_craftTable[index] : nullptr, event);
}

void Message(uint16_t number, uint16_t first, uint16_t second) {
  g_msgArgTable[0] = first;
  g_msgArgTable[1] = second;
  msg_messageprintf(number);
}

template <typename T>
void Count(T& counter, int32_t amount = 1) {
  // Counters stop at the top of their type instead of wrapping, so a uint16_t at 65535 stays
  // there.
  int64_t value = static_cast<int64_t>(counter) + amount;
  constexpr int64_t kMax = std::numeric_limits<T>::max();
  counter = static_cast<T>(value > kMax ? kMax : value);
}

uint32_t Magnitude(int64_t value) {
  int64_t m = value < 0 ? -value : value;
  return m > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(m);
}

// The largest component plus a quarter of each of the other two.
uint64_t Rough(uint64_t a, uint64_t b, uint64_t c) {
  if (a >= b && a >= c) return a + (b >> 2) + (c >> 2);
  if (b >= c) return b + (a >> 2) + (c >> 2);
  return c + (a >> 2) + (b >> 2);
}

KsCraftState* CraftOf(uint32_t slot) {
  if (slot >= FLIGHTOBJ_CRAFT) return nullptr;
  int index = flightobj_craftindex(&g_objectTable[slot]);
  return index < 0 ? nullptr : &g_craftTable[index];
}

uint16_t TypeSize(uint32_t type) { return type < MODEL_TYPES_COUNT ? g_modelTypeTable[type].size : 0; }

// The mission object a reference names, or -1.
int32_t MissionObject(uint32_t reference) {
  // COLLIDE_MISSION_OBJECT + 5 gives 5; references below that base give -1.
  const uint32_t k = reference - COLLIDE_MISSION_OBJECT;
  return reference >= COLLIDE_MISSION_OBJECT && k < FLIGHTOBJ_MISSION_OBJECTS ? static_cast<int32_t>(k) : -1;
}

bool Player(uint32_t slot) { return slot == g_playerFlightState.slot; }

bool Course() { return g_missionRuntimeState.courseActive != 0; }

bool ReplayView() { return g_replayviewmode != 0; }

// Callers that read an object's direction vectors run this first, since pitch, heading or roll may
// have changed since the vectors were worked out.
void Refresh(KsFlightObject& object) {
  if (!object.moveStale && !object.orientStale) return;
  fview_calcrotatemove(object.pitch, object.heading, &object);
  fview_calcrotateorient(object.roll, 0, &object);
}

void SetPath(int32_t sx, int32_t sy, int32_t sz, int32_t px, int32_t py, int32_t pz) {
  g_collisionSegmentStartWorldX = sx, g_collisionSegmentStartWorldY = sy, g_collisionSegmentStartWorldZ = sz;
  g_collisionProbeWorldX = px, g_collisionProbeWorldY = py, g_collisionProbeWorldZ = pz;
}

void SetMoverPath(const KsFlightObject& o) { SetPath(o.prevX, o.prevY, o.prevZ, o.x, o.y, o.z); }

void SetTargetPath(const KsFlightObject& o) {
  g_collisionSweepStartX = o.prevX, g_collisionSweepStartY = o.prevY, g_collisionSweepStartZ = o.prevZ;
  g_collisionSweepEndX = o.x, g_collisionSweepEndY = o.y, g_collisionSweepEndZ = o.z;
}

// Measures without testing for a hit, so that Inspect still has a distance when the player cannot
// collide with the craft.
void MeasureOnly() {
  g_collisionApproxDistance = collide_roughdistance3d64(int64_t{g_collisionProbeWorldX} - g_collisionSweepEndX,
                                                         int64_t{g_collisionProbeWorldY} - g_collisionSweepEndY,
                                                         int64_t{g_collisionProbeWorldZ} - g_collisionSweepEndZ);
}

// Either end of the step counts, so an object that has just climbed away is still tested.
bool SurfaceLow(const KsFlightObject& o) { return o.z <= kSurfaceLow || o.prevZ <= kSurfaceLow; }

int SurfaceHit(uint16_t slot) { return Grimhold_TestSurfaceCollision(slot); }

int16_t StaticCollide(uint16_t mover, uint16_t k) {
  return static_laserstaticcollide(mover, k);
}

// Saves what a later pass needs to go on: phase 1 resumes in the player's course test, phase 2 in
// that of a projectile.
void Suspend(uint32_t phase, uint16_t slot, uint16_t genus, uint16_t side, uint16_t owner) {
  KsCollisionLoopState state = {};
  state.resume_kind = phase;
  state.values[0] = slot, state.values[1] = genus, state.values[2] = side, state.values[3] = owner;
  KsCollisionLoop_Suspend(&state);
}

// The course test of the player's path. 0: go on; 1: the pass stops here.
int PlayerCourse(KsFlightObject& player) {
  const uint16_t slot = g_playerFlightState.slot;
  int result = gate_ProcessCourseCollision(slot);
  if (g_quitRequested) return 1;
  if (result == -1) {
    Suspend(1, slot, player.genus, player.iff, player.owner);
    return 1;
  }
  KsCollisionLoop_Complete();
  if (result == 0) return 0;
  // A player who hit a gate goes back to the oldest recovery position.
  const uint32_t oldest = GATE_RECOVERY_ENTRIES - 1;
  player.speed = 0;
  player.x = g_gatePreviousX[oldest], player.y = g_gatePreviousY[oldest], player.z = g_gatePreviousZ[oldest];
  player.heading = g_gatePreviousYaw[oldest], player.pitch = g_gatePreviousPitch[oldest];
  player.roll = g_gatePreviousRoll[oldest];
  if (KsCraftState* craft = CraftOf(slot)) craft->aiPitch = player.pitch;
  player.moveStale = player.orientStale = 1;
  // The step back of 1/64 of the move vector needs vectors for the restored heading and pitch,
  // hence the refresh before it.
  if (!KsFlightTypes_Dos()) {
    Refresh(player);
    player.x -= player.moveX >> 6, player.y -= player.moveY >> 6, player.z -= player.moveZ >> 6;
  }
  KsFlightIntegration_Reposition(slot);
  KsFlightIntegration_Clear(slot, 10);
  Sound(kSoundGateHit, slot);
  return 0;
}

// Marks the player's current target as inspected once it is close enough. It reads
// g_collisionApproxDistance, so it has to run right after the test or measurement of that same
// craft.
void Inspect(uint16_t i) {
  KsPlayerFlightState& p = g_playerFlightState;
  KsCraftState* craft = CraftOf(i);
  if (p.target != i || !craft || craft->identified != 0) return;
  const KsFlightObject& object = g_objectTable[i];
  // Sizes above 3000 count half before the doubling: size 4000 gives 2000 and then 4000, while
  // size 3000 gives 6000. For types 53 and 49 the factor is 4, and definition 2 in the player's
  // craft doubles the result again.
  uint32_t threshold = TypeSize(object.type);
  if (threshold > 3000) threshold >>= 1;
  const uint16_t canonical = KsFlightTypes_CanonicalType(object.type);
  threshold *= canonical == 53 || canonical == 49 ? 4 : 2;
  if (p.craft && p.craft->definition == 2) threshold *= 2;
  if (g_collisionApproxDistance >= threshold) return;
  craft->identified = 1;
  int32_t category = spec_getstatisticscategory(object.type);
  if (category >= 0 && category < KS_FLIGHT_TYPES_CATEGORIES) Count(g_missionRuntimeState.categoryTallies[category]);
  if (craft->flightGroup < CREATE_FLIGHT_GROUPS) {
    KsFlightGroupState& group = g_missionFlightGroupStates[craft->flightGroup];
    Count(group.craftIdentified);
    if (craft->ordinal == g_missionFlightGroups[craft->flightGroup].specialCraft) group.specialIdentified = 1;
  }
  g_hudCachedTargetObjectIdx = 0xFFFD;  // no craft: the target display draws the inspected one afresh
  CraftMessage(i, kMessageInspected);
}

void PlayerCraft(uint16_t playerSlot) {
  KsCraftState* own = CraftOf(playerSlot);
  const uint8_t ownGroup = own ? own->flightGroup : 255;
  for (uint16_t i = 0; i < FLIGHTOBJ_CRAFT; ++i) {
    KsFlightObject& craft = g_objectTable[i];
    // Genus 13 is what collide_becomeexplosion sets, so explosions are passed over.
    if (craft.type == 0 || i == playerSlot || craft.genus == 13) continue;
    KsCraftState* state = CraftOf(i);
    if (state && state->flightGroup == ownGroup) continue;
    SetTargetPath(craft);
    if (g_flightInvulnerabilityEnabled) {
      MeasureOnly();
    } else if (g_flightCraftCollisionsEnabled || craft.genus == 3 || craft.genus == 4) {
      if (collide_lasercraftcollide(playerSlot, i)) {
        // Both craft take damage from one contact; the side of the player's shield comes from the
        // other craft's motion.
        collide_damagecraft(i, 0, playerSlot, 0);
        uint16_t side = collide_playerside(craft.x - craft.prevX, craft.y - craft.prevY, craft.z - craft.prevZ);
        collide_damagecraft(playerSlot, 0, i, side);
      }
    } else {
      MeasureOnly();
    }
    Inspect(i);
  }
}

void PlayerPart(bool resumeCourse) {
  KsPlayerFlightState& p = g_playerFlightState;
  const uint16_t slot = p.slot;
  if (slot >= FLIGHTOBJ_SLOTS) return;
  KsFlightObject& player = g_objectTable[slot];
  if (player.genus != 0 || player.type == 0) return;
  // The player's path is that of the eye, with its offset at the start and end of the step, rather
  // than that of the object's position.
  SetPath(player.prevX + p.eyeBefore.x, player.prevY + p.eyeBefore.y, player.prevZ + p.eyeBefore.z,
          player.x + p.eyeNow.x, player.y + p.eyeNow.y, player.z + p.eyeNow.z);
  // A resumed pass goes back into the course test it was suspended in; when that test suspends or
  // the flight quits, the tests below are not reached.
  if (resumeCourse || Course()) {
    if (PlayerCourse(player)) return;
  }
  if (g_grimholdSurfaceModeActive && SurfaceLow(player) && SurfaceHit(slot))
    collide_damagecraft(slot, 0, COLLIDE_SURFACE, 1);
  KsCraftState* own = CraftOf(slot);
  // Once all the player's systems are knocked out, no craft is tested here, and so none is
  // inspected either.
  if (own && own->ionSystemFlags != 0) PlayerCraft(slot);
  if (g_flightCraftCollisionsEnabled && !Course() && !g_flightInvulnerabilityEnabled) {
    for (uint16_t k = 0; k < FLIGHTOBJ_MISSION_OBJECTS; ++k) {
      if (g_missionObjects[k].missionType == 0) continue;
      if (StaticCollide(slot, k)) collide_damagecraft(slot, 0, static_cast<uint16_t>(COLLIDE_MISSION_OBJECT + k), 0);
    }
  }
}

bool Avoids(const KsCraftState& craft) {
  const uint8_t plan = craft.aiPlan;
  if (plan == 55 || plan == 56 || plan == 58) return true;
  // A craft on plan 54 shares the exemption of its leader, though only for plans 55 and 56.
  if (plan == 54 && craft.leaderSlot < FLIGHTOBJ_CRAFT) {
    const KsCraftState* leader = CraftOf(craft.leaderSlot);
    if (leader && (leader->aiPlan == 55 || leader->aiPlan == 56)) return true;
  }
  return craft.aiManeuver == 18 || craft.aiManeuver == 21;
}

// The roles are turned round here: each other craft is the mover and the ship the target, so it is
// the ship's shape that gets tested. The player is left out, as PlayerPart deals with that pair.
void Starship(uint16_t ship) {
  const uint16_t playerSlot = g_playerFlightState.slot;
  for (uint16_t i = 0; i < FLIGHTOBJ_CRAFT; ++i) {
    const KsFlightObject& craft = g_objectTable[i];
    if (i == ship || i == playerSlot || craft.type == 0 || craft.genus == 13) continue;
    const KsCraftState* state = CraftOf(i);
    if (state && Avoids(*state)) continue;
    SetTargetPath(g_objectTable[ship]);
    SetMoverPath(craft);
    int16_t mesh = collide_lasercraftcollide(i, ship);
    if (!mesh) continue;
    // The test's return value goes along as the mesh, so that damage can reach the part that was
    // struck; the ramming craft takes its share without one.
    collide_damagecraft(ship, static_cast<uint16_t>(mesh), i, 0);
    collide_damagecraft(i, 0, ship, 0);
  }
}

// The targets of a projectile: 1 when something was hit.
bool ProjectileTargets(uint16_t slot, uint16_t genus, uint16_t side, uint16_t owner) {
  const uint16_t playerSlot = g_playerFlightState.slot;
  // Genus 5 looks past the craft slots up to slot 75 for warheads to shoot down; genus 6 sees
  // craft only.
  const uint16_t end = genus == 5 ? uint16_t{76} : static_cast<uint16_t>(FLIGHTOBJ_CRAFT);
  for (uint16_t t = 0; t < end; ++t) {
    KsFlightObject& target = g_objectTable[t];
    if (target.type == 0 || t == slot || t == owner || target.genus == 13) continue;
    // Past the craft slots a warhead is a target only if another owner fired it.
    if (t >= FLIGHTOBJ_CRAFT && (!KsFlightTypes_IsWarhead(target.type) || target.owner == owner)) continue;
    // Fire from the same side passes through, with two exceptions: the player's shots can hit
    // friends, and the player can be hit by friends.
    if (t == playerSlot) {
      if (g_flightInvulnerabilityEnabled) continue;
    } else if (target.iff == side && owner != playerSlot) {
      continue;
    }
    SetTargetPath(target);
    int16_t mesh = collide_lasercraftcollide(slot, t);
    if (!mesh) continue;
    // Counted before the shot turns into an explosion, since collide_updatehits reads its type.
    collide_updatehits(slot, 1);
    if (t >= FLIGHTOBJ_CRAFT) {
      collide_makeobjectexplosion(t, KsFlightTypes_ObjectType(static_cast<uint16_t>(kExplosionLarge + (Random() & 1))));
    } else {
      collide_laserhitcraft(slot, t, static_cast<uint16_t>(mesh));
    }
    return true;
  }
  return false;
}

// One projectile's tests. 1: the pass stops here (a course count-up).
int Projectile(uint16_t slot, bool resumed) {
  const KsCollisionLoopState* saved = KsCollisionLoop_GetState();
  KsFlightObject& shot = g_objectTable[slot];
  uint16_t genus = shot.genus, side = shot.iff, owner = shot.owner;
  // The genus, side and owner from before the suspension are used, as the slot may have changed in
  // the meantime.
  if (resumed) genus = saved->values[1], side = saved->values[2], owner = saved->values[3];
  SetMoverPath(shot);
  // A resumed shot has had its surface test before the suspension and does not get it twice.
  if (!resumed && g_grimholdSurfaceModeActive && SurfaceLow(shot) && SurfaceHit(slot)) return 0;
  if (resumed || Course()) {
    int result = gate_ProcessCourseCollision(slot);
    if (g_quitRequested) return 1;
    if (result == -1) {
      Suspend(2, slot, genus, side, owner);
      return 1;
    }
    KsCollisionLoop_Complete();
    if (result != 0) return 0;
  }
  if (ProjectileTargets(slot, genus, side, owner) || Course()) return 0;
  for (uint16_t k = 0; k < FLIGHTOBJ_MISSION_OBJECTS; ++k) {
    if (g_missionObjects[k].missionType == 0) continue;
    SetMoverPath(shot);
    if (!StaticCollide(slot, k)) continue;
    static_laserhitstatic(slot, k);
    collide_updatehits(slot, 1);
    break;
  }
  return 0;
}

// Chooses the tests by genus: 3 and 4 look for craft running into them, 5 and 6 are shots, and 10
// is tested against the surface only.
void ObjectLoop(uint16_t first, bool resumed) {
  for (uint16_t slot = first; slot < FLIGHTOBJ_SLOTS; ++slot) {
    KsFlightObject& object = g_objectTable[slot];
    const bool resuming = resumed && slot == first;
    // The slot of a suspended shot is taken up again even if it is free by now, so the course test
    // can be completed.
    if (object.type == 0 && !resuming) continue;
    switch (object.genus) {
      case 3:
      case 4:
        Starship(slot);
        break;
      case 5:
      case 6:
        // Leaves the loop on a suspension; the later slots are reached when the pass resumes from
        // this one.
        if (Projectile(slot, resuming)) return;
        break;
      case 10:
        if (g_grimholdSurfaceModeActive && SurfaceLow(object)) {
          SetMoverPath(object);
          SurfaceHit(slot);
        }
        break;
      default:
        break;
    }
  }
}

int64_t Dot16(const KsFlightObject& o, int32_t dx, int32_t dy, int32_t dz) {
  return int64_t{o.forwardX} * static_cast<int16_t>(dx) + int64_t{o.forwardY} * static_cast<int16_t>(dy) +
         int64_t{o.forwardZ} * static_cast<int16_t>(dz);
}

int32_t Predicted(int32_t start, int16_t steps, uint32_t step, int16_t direction) {
  return static_cast<int32_t>(start + int64_t{steps} * KsFlightMath_PredictionStep(static_cast<int16_t>(step), direction));
}

}  // namespace

uint32_t collide_roughdistance3d(int32_t dx, int32_t dy, int32_t dz) {
  return collide_roughdistance3du(Magnitude(dx), Magnitude(dy), Magnitude(dz));
}

uint32_t collide_roughdistance3d64(int64_t dx, int64_t dy, int64_t dz) {
  const uint64_t d = Rough(Magnitude(dx), Magnitude(dy), Magnitude(dz));
  return d > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(d);
}

// Components up to 2147483648 fit: that one plus two quarters of it makes 3221225472, still inside
// 32 bits.
uint32_t collide_roughdistance3du(uint32_t a, uint32_t b, uint32_t c) { return static_cast<uint32_t>(Rough(a, b, c)); }

// Takes the sign of the given motion along the player's forward vector: 1 when it goes the same
// way, 0 when it comes against it. A shot flying the player's way therefore strikes side 1, and a
// motion squarely across, with sum 0, also counts as 1.
uint16_t collide_playerside(int32_t dx, int32_t dy, int32_t dz) {
  const uint16_t slot = g_playerFlightState.slot;
  if (slot >= FLIGHTOBJ_SLOTS) return 0;
  KsFlightObject& player = g_objectTable[slot];
  Refresh(player);
  int64_t sum = Dot16(player, dx, dy, dz);
  if (sum > 1073741823) return 1;
  if (sum < -1073741823) return 0;
  return (sum >> 15) >= 0 ? 1 : 0;
}

// Holds the target still by subtracting its motion, and clips the remaining path against a cube of
// the given half size around it. Times are in 256ths of the step; contact needs all three axes to
// overlap before any one of them is left.
int16_t collide_checkboxcollision(int32_t half) {
  const int64_t h = half;
  const int64_t start[3] = {int64_t{g_collisionSegmentStartWorldX} - g_collisionSweepStartX,
                            int64_t{g_collisionSegmentStartWorldY} - g_collisionSweepStartY,
                            int64_t{g_collisionSegmentStartWorldZ} - g_collisionSweepStartZ};
  const int64_t path[3] = {int64_t{g_collisionProbeWorldX} - g_collisionSegmentStartWorldX,
                           int64_t{g_collisionProbeWorldY} - g_collisionSegmentStartWorldY,
                           int64_t{g_collisionProbeWorldZ} - g_collisionSegmentStartWorldZ};
  const int64_t targetPath[3] = {int64_t{g_collisionSweepEndX} - g_collisionSweepStartX,
                                 int64_t{g_collisionSweepEndY} - g_collisionSweepStartY,
                                 int64_t{g_collisionSweepEndZ} - g_collisionSweepStartZ};
  int64_t entry = 0, exit = 255;
  int64_t exits[3];
  for (int a = 0; a < 3; ++a) {
    // r0 is the relative start on this axis and r1 the relative end. An axis without motion either
    // returns below or starts inside and keeps 0 to 255, so no division by zero can occur.
    const int64_t r0 = start[a], d = path[a] - targetPath[a], r1 = r0 + d;
    int64_t in = 0, out = 255;
    // With half 100, start -300 and motion 400, the near face is met at 200 * 256 / 400 = 128 and
    // the far face at 256.
    if (r0 < -h) {
      if (d <= 0 || r1 < -h) return 0;
      in = (-h - r0) * 256 / d;
      out = (h - r0) * 256 / d;
    } else if (r0 > h) {
      if (d >= 0 || r1 >= h) return 0;
      in = (h - r0) * 256 / d;
      out = (-h - r0) * 256 / d;
    } else if (r1 > h) {
      out = (h - r0) * 256 / d;
    } else if (r1 < -h) {
      out = (-h - r0) * 256 / d;
    }
    exits[a] = out;
    if (in > entry) entry = in;
    if (out < exit) exit = out;
  }
  // An axis left before the last one was entered means the path passes the cube by.
  for (int64_t out : exits)
    if (out < entry) return 0;
  // Contact at 256 falls on the very end of the path and is not counted.
  if (entry > 255) return 0;
  // The contact time scales the mover's own path, not the relative one: entry 128 and a path of
  // 1000 give 1000 * 16384 >> 15 = 500. Path components are cut to 16 bits first.
  const int64_t k = entry * 128;
  g_collisionHitOffsetX = static_cast<int32_t>((static_cast<int16_t>(path[0]) * k) >> 15);
  g_collisionHitOffsetY = static_cast<int32_t>((static_cast<int16_t>(path[1]) * k) >> 15);
  g_collisionHitOffsetZ = static_cast<int32_t>((static_cast<int16_t>(path[2]) * k) >> 15);
  return 1;
}

// Filters in steps of rising cost: distance per axis, rough distance, reach of both motions, and
// last a box or a mesh. The caller sets both paths first; a measured distance stays behind in
// g_collisionApproxDistance even on a miss.
int16_t collide_lasercraftcollide(uint16_t mover, uint16_t target) {
  g_collisionApproxDistance = COLLIDE_FAR;
  if (target >= FLIGHTOBJ_SLOTS) return 0;
  const int64_t gap[3] = {int64_t{g_collisionProbeWorldX} - g_collisionSweepEndX,
                          int64_t{g_collisionProbeWorldY} - g_collisionSweepEndY,
                          int64_t{g_collisionProbeWorldZ} - g_collisionSweepEndZ};
  // Checked in 64 bits before the cast, so a gap too large for 32 bits cannot come back as a small
  // one.
  for (int64_t g : gap)
    if (Magnitude(g) > COLLIDE_FAR) return 0;
  const uint32_t d = collide_roughdistance3d(static_cast<int32_t>(gap[0]), static_cast<int32_t>(gap[1]),
                                             static_cast<int32_t>(gap[2]));
  g_collisionApproxDistance = d;
  if (d > COLLIDE_FAR) return 0;
  const KsFlightObject& t = g_objectTable[target];
  uint32_t f = TypeSize(t.type);
  const uint16_t canonical = KsFlightTypes_CanonicalType(t.type);
  if (canonical == 53 || canonical == 49) {
    f *= 4;
  } else if (t.genus == 5 || t.genus == 6) {
    // Shots count as smaller targets than their type's size: half of it, or a sixteenth with DOS
    // flight types.
    f >>= KsFlightTypes_Dos() ? 4 : 1;
  }
  // The farthest the two can close in on each axis, both motions and the target's size together;
  // if that falls short of the gap they cannot meet.
  const uint64_t reach[3] = {
      uint64_t{Magnitude(int64_t{g_collisionProbeWorldX} - g_collisionSegmentStartWorldX)} +
          Magnitude(int64_t{g_collisionSweepEndX} - g_collisionSweepStartX) + f,
      uint64_t{Magnitude(int64_t{g_collisionProbeWorldY} - g_collisionSegmentStartWorldY)} +
          Magnitude(int64_t{g_collisionSweepEndY} - g_collisionSweepStartY) + f,
      uint64_t{Magnitude(int64_t{g_collisionProbeWorldZ} - g_collisionSegmentStartWorldZ)} +
          Magnitude(int64_t{g_collisionSweepEndZ} - g_collisionSweepStartZ) + f};
  auto clamp = [](uint64_t v) { return static_cast<uint32_t>(v > 0x3FFFFFFF ? 0x3FFFFFFF : v); };
  if (collide_roughdistance3du(clamp(reach[0]), clamp(reach[1]), clamp(reach[2])) < d) return 0;
  // The box's half size is three eighths of the size: 800 gives 200 + 100 = 300. Large targets
  // away from the surface go to starship_checkstarshiphit instead, whose answer is passed on as
  // the mesh.
  if (g_grimholdSurfaceModeActive || f <= COLLIDE_LARGE_SIZE)
    return collide_checkboxcollision(static_cast<int32_t>((f >> 2) + (f >> 3)));
  return starship_checkstarshiphit(mover, target);
}

// One call is one pass. A pass suspended in a shot goes straight on from that slot, because the
// player and the earlier slots are done; one suspended in the player's course test goes through
// PlayerPart again and then takes the whole table.
void collide_collisions(void) {
  const KsCollisionLoopState* state = KsCollisionLoop_GetState();
  if (state->resume_kind == 2) {
    const uint16_t slot = state->values[0];
    if (slot < FLIGHTOBJ_SLOTS) ObjectLoop(slot, true);
    return;
  }
  const bool resumeCourse = state->resume_kind == 1;
  if (!resumeCourse) {
    // Only a fresh pass is held back by these; a resumed one has already begun and has to finish.
    if (g_surfaceSpecialTargetHit) return;
    if (g_hyperspaceflag && !g_hyperspaceAbortAndCollisionsAllowed) return;
  }
  PlayerPart(resumeCourse);
  // While the player's course test is pending, the table waits for the resumed pass.
  if (g_quitRequested || KsCollisionLoop_IsPending()) return;
  ObjectLoop(0, false);
}

// Tries out a shot of the player's selected weapon: it predicts the shot's path and the target's
// over the shot's lifetime and runs the ordinary hit test on them. The shared path globals are
// overwritten.
int16_t collide_targetinrange(uint16_t shooter, uint16_t target, uint16_t gun) {
  if (shooter >= FLIGHTOBJ_SLOTS || gun >= FLIGHTOBJ_HARDPOINTS) return 0;
  const KsPlayerFlightState& p = g_playerFlightState;
  const KsCraftTypeDef* row = spec_definition(p.craftDefinition);
  if (!row || p.weaponSystem >= 4) return 0;
  const uint16_t type = row->weaponType[p.weaponSystem];
  const int index = KsFlightTypes_ProjectileIndex(type);
  if (index < 0 || index >= LASER_PROJECTILE_TYPES) return 0;
  const bool dos = KsFlightTypes_Dos() != 0;
  // The lifetime is turned into simulation steps; outside DOS type 143 gets half as much again, so
  // 30 steps become 45.
  int32_t frames = g_simStepScale * (dos ? 3 : g_projectileLifetimeSecondsByType[index]);
  if (!dos && KsFlightTypes_CanonicalType(type) == 143) frames += frames / 2;
  const int16_t n = static_cast<int16_t>(frames);
  KsFlightObject& source = g_objectTable[shooter];
  const KsCraftState* craft = CraftOf(shooter);
  const KsCraftTypeDef* own = spec_definition(craft ? craft->definition : p.craftDefinition);
  const KsCraftHardpointDef mount = own ? own->hardpoint[gun] : KsCraftHardpointDef{};
  pai_calcrotatedpoint(&source, mount.x, mount.y, mount.z);
  const int32_t start[3] = {source.x + g_rotatedX, source.y + g_rotatedY, source.z + g_rotatedZ};
  Refresh(source);
  const uint32_t step = math2_mphconvert(static_cast<int16_t>(g_projectileSpeedByType[index] + source.speed), g_simStepScale);
  int16_t direction[3] = {source.moveX, source.moveY, source.moveZ};
  KsConvergedBolt converged = {};
  // A laser follows the converged direction if there is one; warheads keep the shooter's own
  // direction.
  if (!KsFlightTypes_IsWarhead(type) && KsFlightMath_ConvergeLaser(shooter, start[0], start[1], start[2], &converged))
    for (int a = 0; a < 3; ++a) direction[a] = converged.direction[a];
  SetPath(start[0], start[1], start[2], Predicted(start[0], n, step, direction[0]), Predicted(start[1], n, step, direction[1]),
          Predicted(start[2], n, step, direction[2]));
  if (MissionObject(target) >= 0) return StaticCollide(shooter, static_cast<uint16_t>(MissionObject(target)));
  if (target >= FLIGHTOBJ_SLOTS) return 0;
  KsFlightObject& t = g_objectTable[target];
  Refresh(t);
  const uint32_t own_step = math2_mphconvert(static_cast<int16_t>(t.speed), g_simStepScale);
  g_collisionSweepStartX = t.x, g_collisionSweepStartY = t.y, g_collisionSweepStartZ = t.z;
  g_collisionSweepEndX = Predicted(t.x, n, own_step, t.moveX);
  g_collisionSweepEndY = Predicted(t.y, n, own_step, t.moveY);
  g_collisionSweepEndZ = Predicted(t.z, n, own_step, t.moveZ);
  return collide_lasercraftcollide(shooter, target);
}

// Looks ahead the given number of seconds along the craft's present course and returns the first
// ship of genus 3 or 4 in its way, in slot order and not by nearness, or -1.
int32_t collide_craftstarshipcollision(uint16_t craft, int16_t seconds) {
  if (craft >= FLIGHTOBJ_SLOTS) return -1;
  KsFlightObject& mover = g_objectTable[craft];
  Refresh(mover);
  const int16_t n = static_cast<int16_t>(seconds * g_simStepScale);
  const uint32_t step = math2_mphconvert(static_cast<int16_t>(mover.speed), g_simStepScale);
  SetPath(mover.x, mover.y, mover.z, Predicted(mover.x, n, step, mover.moveX), Predicted(mover.y, n, step, mover.moveY),
          Predicted(mover.z, n, step, mover.moveZ));
  const int32_t probe[3] = {g_collisionProbeWorldX, g_collisionProbeWorldY, g_collisionProbeWorldZ};
  for (uint16_t slot = 0; slot < FLIGHTOBJ_CRAFT; ++slot) {
    KsFlightObject& ship = g_objectTable[slot];
    if (ship.type == 0 || (ship.genus != 3 && ship.genus != 4)) continue;
    Refresh(ship);
    const uint32_t own = math2_mphconvert(static_cast<int16_t>(ship.speed), g_simStepScale);
    g_collisionSweepStartX = ship.x, g_collisionSweepStartY = ship.y, g_collisionSweepStartZ = ship.z;
    g_collisionSweepEndX = Predicted(ship.x, n, own, ship.moveX);
    g_collisionSweepEndY = Predicted(ship.y, n, own, ship.moveY);
    g_collisionSweepEndZ = Predicted(ship.z, n, own, ship.moveZ);
    // The mover's path is set again for each ship, so nothing a previous test left in the globals
    // carries over.
    SetPath(mover.x, mover.y, mover.z, probe[0], probe[1], probe[2]);
    if (collide_lasercraftcollide(craft, slot)) return slot;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Damage.

namespace {

// A craft other than the player just loses the flag, while the player's system also drops to
// health 0 and starts its repair time.
void KnockOut(KsCraftState& craft, bool player, uint32_t k) {
  craft.ionSystemFlags = static_cast<uint8_t>(craft.ionSystemFlags & ~g_subsystemIdToFlag[k]);
  if (!player) return;
  g_playerFlightState.subsystemHealth[k] = 0;
  g_playerFlightState.repairTimers[k] = g_subsystemRepairDuration[k];
}

// Held at 65535, so repeated hits cannot wrap the timer to a short one.
uint16_t RaiseTimer(uint16_t timer) { return static_cast<uint16_t>(timer > 0xFFFF - 59 ? 0xFFFF : timer + 59); }

// Halved until it does not exceed the craft's largest death spin.
uint16_t Spin(const KsCraftState& craft) {
  const KsCraftTypeDef* row = spec_definition(craft.definition);
  const uint16_t limit = row ? row->maxRollRate : 0;
  // The draw lies between 8192 and 24575; 20000 with a limit of 6000 is halved to 10000 and then
  // 5000, and a limit of 0 ends at 0.
  uint16_t v = static_cast<uint16_t>(8192 + (Random() & 16383));
  while (v > limit && v != 0) v >>= 1;
  return v;
}

void UpdateKills(uint16_t killer, uint16_t victim, uint16_t flag) {
  KsCraftState* craft = CraftOf(killer);
  KsPlayerFlightState& p = g_playerFlightState;
  const bool player = Player(killer);
  // Kills without an object in the table are kept by flag alone: entry 0 and space objects when
  // set, entry 1 and surface when not.
  if (victim == KS_FLIGHT_WORLD_NO_OBJECT) {
    if (craft) Count(craft->killsNoObject[flag ? 0 : 1]);
    if (player) Count(flag ? p.spaceObjectKills : p.surfaceKills);
    return;
  }
  if (victim >= FLIGHTOBJ_SLOTS) return;
  const KsFlightObject& v = g_objectTable[victim];
  const int32_t c = spec_getstatisticscategory(v.type);
  if (c < 0 || c >= KS_FLIGHT_TYPES_CATEGORIES) return;
  if (craft) Count(craft->killsByCategory[c]);
  if (player) {
    if (Random() <= 16383 && Speaker()) Voice(kVoiceKill);
    Count(p.killsByCategory[c]);
  }
  if (v.iff < 3) Count(g_missionRuntimeState.tallyBlocks[v.iff * KS_FLIGHT_TYPES_CATEGORIES + c]);
}

// The tumble of a small craft's death; the result stays unless a component
// is blown off.
int16_t Tumble(uint16_t slot, KsFlightObject& v, KsCraftState& craft, int16_t result) {
  const int32_t n = KsFlightTypes_ComponentCount(v.type);
  const uint16_t canonical = KsFlightTypes_CanonicalType(v.type);
  int32_t blown = -1;
  uint16_t h = 0;
  bool flag = false;
  if (n >= 2) {
    const uint16_t r = Random();
    int32_t index;
    if (n == 3) {
      index = (r & 1) + 1;
      flag = index == 1;
    } else if (n == 4) {
      // Three parts share four draws, so 0 to 3 give 1, 2, 3, 1.
      index = (r & 3) == 3 ? 1 : (r & 3) + 1;
      flag = index == 1;
    } else if (canonical == 4 && n == 6) {
      index = (r & 3) == 3 ? 3 : (r & 3) + 3;
      flag = (r & 3) != 3 && index == 4;
    } else {
      index = (r & 3) + 1;
      flag = index <= 3;
    }
    // State 0 alone is eligible, so a part marked 2 does not come off again.
    if (index < int32_t{FLIGHTOBJ_COMPONENTS} && craft.componentState[index] == 0) {
      int32_t piece = create_createcomponent(slot, static_cast<uint16_t>(index));
      if (piece >= 0) {
        KsFlightObject& part = g_objectTable[piece];
        const uint16_t a = Random() & 16383, b = Random() & 2047;
        h = static_cast<uint16_t>(2048 + b);
        const int16_t roll = static_cast<int16_t>(16384 + a);
        part.heading = static_cast<uint16_t>(flag ? part.heading - h : part.heading + h);
        part.rollRate = static_cast<int16_t>(flag ? -roll : roll);
        part.orientStale = part.moveStale = 1;
        part.frame2 = 2;
        craft.componentState[index] = 2;
        Sound(kSoundComponentOff, slot);
        // The sound has been played here, so the caller is told not to add its own.
        result = 0;
        blown = piece;
      }
    }
  }
  const uint16_t spin = Spin(craft);
  if (blown >= 0) {
    // The craft rolls against the part and turns half as far as the part did.
    v.rollRate = static_cast<int16_t>(g_objectTable[blown].rollRate < 0 ? spin : -spin);
    v.heading = static_cast<uint16_t>(v.heading - h / 2);
    v.orientStale = v.moveStale = 1;
  } else {
    v.rollRate = static_cast<int16_t>(-spin);
  }
  craft.craftStatus = COLLIDE_STATUS_DYING;
  v.timer = static_cast<int16_t>(((Random() & 15) + 1) * KS_FLIGHT_TICKS_PER_SECOND);
  // The player's tumble lasts 3 to 6 seconds, that of others 1 to 16.
  if (Player(slot)) v.timer = static_cast<int16_t>(((Random() & 3) + 3) * KS_FLIGHT_TICKS_PER_SECOND);
  int32_t count = n;
  // A type with no DOS model counts no damageable components.
  if (KsFlightTypes_Dos()) count = std::max(KS_DOS(component_count)(v.type), int32_t{0});
  if (count >= 0 && count < int32_t{FLIGHTOBJ_COMPONENTS}) craft.componentState[count] = 2;
  return result;
}

// The damage a hit of `attacker` does before the victim's genus and
// components take their share, and the attacker's type.
uint16_t ImpactDamage(uint16_t attacker, uint16_t& attackerType) {
  if (attacker == COLLIDE_SURFACE) {
    attackerType = KsFlightTypes_ObjectType(53);
    return 32767;
  }
  if (MissionObject(attacker) >= 0) {
    attackerType = g_missionObjects[MissionObject(attacker)].missionType;
    const uint16_t size = TypeSize(attackerType);
    return size > 8191 ? 32767 : static_cast<uint16_t>(4 * size);
  }
  if (attacker < FLIGHTOBJ_SLOTS) {
    attackerType = g_objectTable[attacker].type;
    return static_cast<uint16_t>(g_objectTable[attacker].impactDamage);
  }
  attackerType = 0;
  return 0;
}

// Ion fire past the shield knocks out systems and never adds hull damage;
// true when a system went.
bool IonHit(uint16_t victim, KsFlightObject& v, KsCraftState& craft, bool player, int32_t rest) {
  bool systemsChanged = false;
  if (craft.ionSystemFlags != 0) {
    // Each started 200 points takes one system: a rest of 1 or 200 takes one, 201 takes two.
    for (int32_t n = (rest + 199) / 200; n > 0; --n) {
      uint32_t k = 0;
      while (k < 8 && !(craft.ionSystemFlags & g_subsystemIdToFlag[k])) ++k;
      if (k < 8) {
        KnockOut(craft, player, k);
        systemsChanged = true;
      } else if (KsFlightTypes_Dos() && player) {
        KS_DOS(ion_exhausted)();
      }
    }
    // This sits inside the test for working systems, so a craft is reported disabled at the hit
    // that takes the last one and not at the hits that follow.
    if (craft.ionSystemFlags == 0) {
      CraftMessage(victim, kMessageDisabled);
      const uint16_t playerSlot = g_playerFlightState.slot;
      if (playerSlot < FLIGHTOBJ_SLOTS && v.iff == g_objectTable[playerSlot].iff) Sound(kSoundFriendlyLost, -1);
      else if (Speaker()) Voice(kVoiceDisabled);
      else Sound(kSoundEnemyLost, victim);
      const uint16_t canonical = KsFlightTypes_CanonicalType(v.type);
      if (canonical >= 5 && canonical <= 7) v.timer = 60;
    }
  }
  if (player) Sound(kSoundIonHit, victim);
  return systemsChanged;
}

// Other fire past the shield adds hull damage; on the player it marks
// cockpit displays and may knock out a system.
void HullHit(KsCraftState& craft, bool player, int32_t rest) {
  const uint32_t hull = uint32_t{craft.hullDamage} + static_cast<uint32_t>(rest);
  craft.hullDamage = static_cast<uint16_t>(hull > 0xFFFF ? 0xFFFF : hull);
  if (!player) return;
  g_flightGlobalCountdownTimers[kPlayerHullTimer] = RaiseTimer(g_flightGlobalCountdownTimers[kPlayerHullTimer]);
  // Both draws stay, in their order. The mask names damaged cockpit
  // displays (set bits are drawn as damage) and starts at 0, so the
  // hull hit marks a display when its bit is clear in both values:
  // each display is marked with a chance of one in four a hit. (Taken
  // literally, ANDing the mask with the draws could never mark one.)
  const uint16_t r1 = Random(), r2 = Random();
  craft.cockpitDamageMask = static_cast<uint16_t>(craft.cockpitDamageMask | ~(r1 | r2));
  if (!ReplayView()) panel_updatecockpitdamage();
  if (Random() <= 16383) {
    const uint32_t k = Random() & 7;
    // A system that is already out is not knocked out again, which would restart its repair time.
    if (craft.ionSystemFlags & g_subsystemIdToFlag[k]) {
      KnockOut(craft, true, k);
      Message(kMessageInoperative, g_subsystemMessageArgById[k], 25);
    }
  }
}

// The system failures of hull damage past the threshold, or the player's
// hull warning below it. 0 when the hit's own sound was played.
int16_t HullFailures(uint16_t victim, KsCraftState& craft, bool player, bool systemsChanged) {
  int16_t result = 1;
  bool failed = false;
  if (craft.hullDamage >= craft.systemFailureThreshold) {
    const uint8_t mask = g_subsystemFailureHudMaskByRandomSlot[Random() & 15];
    if (!(Course() && mask == 1)) {
      craft.systemFlags = static_cast<uint8_t>(craft.systemFlags & ~mask);
      failed = true;
      if (player) {
        Sound(kSoundSystemFailure, victim);
        result = 0;
      }
    }
  } else if (player) {
    // Returning 0 keeps collide_laserhitcraft from playing its impact sound over the warning.
    Sound(kSoundHullWarning, victim);
    result = 0;
  }
  if (player && !ReplayView() && (failed || systemsChanged)) panel_UpdateCraftSystemStatusIndicators();
  return result;
}

// The hit on the shield of `side` and what passes it. 0 when the hit's own
// sound was played.
int16_t ShieldAndHull(uint16_t victim, KsFlightObject& v, KsCraftState& craft, uint16_t side, uint16_t damage,
                      uint16_t attackerType) {
  const bool player = Player(victim);
  const int32_t shield = craft.shield[side];
  // Damage equal to the shield empties it but passes nothing on. A shield of 100 hit for 250
  // passes 150 to the systems or the hull.
  if (shield > damage) {
    craft.shield[side] = static_cast<int16_t>(shield - damage);
    if (player) {
      g_flightGlobalCountdownTimers[kPlayerShieldTimer] = RaiseTimer(g_flightGlobalCountdownTimers[kPlayerShieldTimer]);
      g_lastShieldDamageSide = static_cast<uint8_t>(side);
    }
    return 1;
  }
  if (player && side == 0 && Random() <= 8191) Sound(kSoundShieldHit, victim);
  const int32_t rest = damage - shield;
  craft.shield[side] = 0;
  if (rest == 0) return 1;
  const uint16_t attackerCanonical = KsFlightTypes_CanonicalType(attackerType);
  bool systemsChanged = false;
  if (attackerCanonical == 147 || attackerCanonical == 148)
    systemsChanged = IonHit(victim, v, craft, player, rest);
  else
    HullHit(craft, player, rest);
  return HullFailures(victim, craft, player, systemsChanged);
}

// A destroyed craft: the shooter's credit, the pilot's fate (a course
// death ends the flight), the group's tally, and the message, sounds and
// music that tell of it.
void RecordDestruction(uint16_t victim, const KsFlightObject& v, const KsCraftState& craft, uint16_t attacker) {
  const KsPlayerFlightState& p = g_playerFlightState;
  if (attacker < FLIGHTOBJ_SLOTS) {
    const KsFlightObject& a = g_objectTable[attacker];
    // An attacker of kind 0 is credited itself; for other kinds, such as a shot, the kill goes to
    // the owner.
    const uint16_t credited = a.kind == 0 ? attacker : a.owner;
    if (credited < FLIGHTOBJ_CRAFT) UpdateKills(credited, victim, 1);
  }
  if (Course()) {
    user_checkreplaycamera();
    g_missionRuntimeState.flightEndState = 3;
    g_missionRuntimeState.flightEndRequested = 1;
  } else {
    const bool ejection = (craft.ionSystemFlags & KS_CRAFT_SYSTEM_EJECTION) != 0;
    // Status is 0 for rescued, 1 for ejected without rescue and 2 for no ejection; the flight end
    // state runs the other way, from 2 down to 0.
    int status = 2;
    if (ejection) status = user_isrescued(victim) ? 0 : 1;
    if (Player(victim) && !ReplayView()) {
      g_missionRuntimeState.flightEndState = static_cast<uint8_t>(2 - status);
      user_ejectcamera();
    }
    fediskio_updatepilotrecord(victim, status, 1);
  }
  if (craft.flightGroup < CREATE_FLIGHT_GROUPS) {
    KsFlightGroupState& group = g_missionFlightGroupStates[craft.flightGroup];
    Count(group.craftDestroyed);
    if (craft.ordinal == g_missionFlightGroups[craft.flightGroup].specialCraft) group.specialDestroyed = 1;
  }
  CraftMessage(victim, kMessageDestroyed);
  const uint16_t playerSlot = p.slot;
  const bool friendly = playerSlot < FLIGHTOBJ_SLOTS && v.iff == g_objectTable[playerSlot].iff;
  if (friendly) Sound(kSoundFriendlyLost, -1);
  else if (v.genus != 0) {
    if (Speaker()) Voice(kVoiceDestroyed);
    else Sound(kSoundEnemyLost, victim);
  }
  if (g_flightAudioMode) {
    const KsCraftState* own = p.craft;
    if (v.iff == 0 && own && craft.flightGroup == own->flightGroup) fscript_DispatchMusicEvent(11);
    else if (attacker < FLIGHTOBJ_SLOTS && g_objectTable[attacker].owner == playerSlot)
      fscript_DispatchMusicEvent(friendly ? 12 : 9);
  }
}

// How a destroyed craft goes: a large ship and most craft tumble for a
// while, the player without ejection and a craft rammed or standing still
// explode at once.
int16_t Fall(uint16_t victim, KsFlightObject& v, KsCraftState& craft, uint16_t attackerType, int16_t result) {
  const bool player = Player(victim);
  // Large ships take 8 to 15 seconds to go, and nothing below applies to them.
  if (TypeSize(v.type) > COLLIDE_LARGE_SIZE) {
    v.rollRate = static_cast<int16_t>(-Spin(craft));
    craft.craftStatus = COLLIDE_STATUS_DYING;
    v.timer = static_cast<int16_t>(((Random() & 7) + 8) * KS_FLIGHT_TICKS_PER_SECOND);
    return result;
  }
  if (player && !(craft.ionSystemFlags & KS_CRAFT_SYSTEM_EJECTION)) {
    collide_becomeexplosion(victim, KsFlightTypes_ObjectType(static_cast<uint16_t>(kExplosionLarge + (Random() & 1))));
    v.effectScale = 24;
    Sound(kSoundDestroyed, victim);
    craft.craftStatus = COLLIDE_STATUS_EXPLODING;
    return 0;
  }
  bool instant = TypeSize(attackerType) > COLLIDE_LARGE_SIZE || v.speed == 0;
  // The draw spares the player, whose craft goes this way only when struck by something large or
  // standing still.
  if (!instant) instant = Random() <= 16383 && !player;
  if (instant) {
    v.timer = 1;
    Sound(kSoundDestroyed, victim);
    craft.craftStatus = COLLIDE_STATUS_EXPLODING;
    return 0;
  }
  return Tumble(victim, v, craft, result);
}

}  // namespace

// Applies one hit and, if it was the last the craft could take, its destruction. Returns 1 when
// the caller should play the ordinary impact sound and 0 when a more telling one has been played.
int16_t collide_damagecraft(uint16_t victim, uint16_t mesh, uint16_t attacker, uint16_t side) {
  KsCraftState* cs = CraftOf(victim);
  if (!cs || side > 1) return 1;
  KsCraftState& craft = *cs;
  g_curCraft = cs;
  KsFlightObject& v = g_objectTable[victim];
  uint16_t attackerType = 0;
  uint16_t damage = ImpactDamage(attacker, attackerType);
  // Genus 4 feels a sixteenth of the damage and genus 3 a quarter, so 32767 becomes 2047 or 8191.
  if (v.genus == 4) damage >>= 4;
  else if (v.genus == 3) damage >>= 2;
  const uint16_t canonical = KsFlightTypes_CanonicalType(v.type);
  // For these types the component struck takes its share first, and the ship gets what is handed
  // back.
  if (canonical == 53 || canonical == 40) damage = starship_damagecomponent(victim, mesh, damage);
  const int16_t result = ShieldAndHull(victim, v, craft, side, damage, attackerType);
  // The status test lets a craft be destroyed once; hits on one that is already dying still wear
  // shield and hull but earn no further kill.
  if (craft.craftStatus != COLLIDE_STATUS_ALIVE || craft.hullDamage < craft.hullStrength) return result;
  // Recorded before Fall, which may turn the object into an explosion and overwrite the type and
  // genus read here.
  RecordDestruction(victim, v, craft, attacker);
  return Fall(victim, v, craft, attackerType, result);
}

// Reuses the slot: the position, heading and owner stay, while speed and roll go to 0. A caller
// that wants the blast to drift sets the speed afterwards.
void collide_becomeexplosion(uint16_t slot, uint16_t type) {
  if (slot >= FLIGHTOBJ_SLOTS) return;
  KsFlightObject& o = g_objectTable[slot];
  KsFlightIntegration_Reset(slot);
  KsRenderObjects_ReplaceMobile(slot);
  o.type = static_cast<uint8_t>(type);
  o.kind = 5;
  o.genus = 13;
  o.frame = 2;
  o.effectScale = 0;
  o.timer = 0;
  o.age = 0;
  o.roll = 0;
  o.rollRate = 0;
  o.orientStale = 1;
  o.speed = 0;
}

void collide_makeobjectexplosion(uint16_t slot, uint16_t type) {
  if (slot >= FLIGHTOBJ_SLOTS) return;
  collide_becomeexplosion(slot, type);
  Sound(kSoundWarheadHit, slot);
}

void collide_laserhitcraft(uint16_t projectile, uint16_t target, uint16_t mesh) {
  if (projectile >= FLIGHTOBJ_SLOTS || target >= FLIGHTOBJ_SLOTS) return;
  KsFlightObject& shot = g_objectTable[projectile];
  if (target == shot.owner) return;
  // Copied at once, because the calls below may overwrite these globals before the blast is
  // placed.
  const int32_t offset[3] = {g_collisionHitOffsetX, g_collisionHitOffsetY, g_collisionHitOffsetZ};
  const int32_t start[3] = {g_collisionSegmentStartWorldX, g_collisionSegmentStartWorldY, g_collisionSegmentStartWorldZ};
  if (KsCraftState* craft = CraftOf(target)) {
    // The first attacker is kept; later ones do not replace it.
    if (craft->attacker == COLLIDE_NO_ATTACKER && shot.owner < FLIGHTOBJ_CRAFT) craft->attacker = shot.owner;
    Count(craft->hitCount);
  }
  uint16_t side = 0;
  if (Player(target))
    side = collide_playerside(shot.x - shot.prevX, shot.y - shot.prevY, shot.z - shot.prevZ);
  const int16_t sound = collide_damagecraft(target, mesh, projectile, side);
  const KsFlightObject& t = g_objectTable[target];
  // The blast takes over the target's motion, so it stays with the craft it struck.
  const uint16_t speed = t.speed, heading = t.heading, pitch = t.pitch;
  const int16_t rollRate = shot.rollRate;
  // Chosen from the shot's type while it still has one, as the next call replaces it.
  const uint16_t type = KsFlightTypes_IsWarhead(shot.type)
                            ? KsFlightTypes_ObjectType(static_cast<uint16_t>(kExplosionLarge + (Random() & 1)))
                            : KsFlightTypes_ObjectType(kExplosionImpact);
  collide_becomeexplosion(projectile, type);
  shot.x = start[0] + offset[0], shot.y = start[1] + offset[1], shot.z = start[2] + offset[2];
  shot.speed = speed, shot.heading = heading, shot.pitch = pitch;
  shot.rollRate = rollRate;
  shot.moveStale = 1;
  if (KsFlightTypes_Dos()) shot.state = nullptr;
  // Anything but 1 means the damage code has already made its sound.
  if (sound != 1) return;
  if (Player(target)) Sound(kSoundPlayerHit, projectile);
  else Sound(KsFlightTypes_CanonicalType(type) == kExplosionImpact ? kSoundSmallImpact : kSoundWarheadHit, projectile);
}

void collide_updatekills(uint16_t killer, uint16_t victim, uint16_t flag) {
  if (killer >= FLIGHTOBJ_CRAFT) return;
  UpdateKills(killer, victim, flag);
}

// Books one shot of a craft as a hit when flag is set and as a miss otherwise, by weapon kind. It
// must run while the projectile still has its own type.
void collide_updatehits(uint16_t projectile, uint16_t flag) {
  if (projectile >= FLIGHTOBJ_SLOTS) return;
  const KsFlightObject& shot = g_objectTable[projectile];
  const uint16_t owner = shot.owner;
  KsCraftState* craft = CraftOf(owner);
  if (owner >= FLIGHTOBJ_CRAFT) return;
  const uint16_t canonical = KsFlightTypes_CanonicalType(shot.type);
  const int entry = flag ? 0 : 1;
  KsPlayerFlightState& p = g_playerFlightState;
  const bool player = Player(owner);
  if (canonical >= 143 && canonical <= 146) {
    if (craft) Count(craft->statLaser[entry]);
    if (player) Count(flag ? p.laserHits : p.laserMisses);
  } else if (canonical == 147 || canonical == 148) {
    if (craft) Count(craft->statIon[entry]);
    if (player) Count(flag ? p.ionHits : p.ionMisses);
  } else if (canonical == 149 || canonical == 150) {
    if (craft) Count(craft->statWarhead[entry]);
    if (player) Count(flag ? p.warheadHits : p.warheadMisses);
  }
}
