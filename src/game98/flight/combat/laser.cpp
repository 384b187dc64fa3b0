/*
 * Runs the weapons in flight. A regular pass updates the player's warhead lock, recharges shields
 * and guns, counts down firing delays, and lets AI craft, gunners and mines fire. Lasers and
 * warheads alike become objects through laser_createprojectile. The player's trigger has its own
 * entry, which checks the delay and then uses the same system and launcher routines as other
 * shooters. Delays and charges live in the craft state; work tied to the reference rate is
 * bracketed by KsFlightTiming_EnterReference and KsFlightTiming_RestoreClock.
 */
#include "game98/flight/combat/laser.h"

#include <climits>
#include <limits>

#include "game98/flight/ai/pai.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/user_target.h"
#include "game98/flight/combat/starship.h"
#include "game98/flight/combat/static.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/create_table.h"
#include "game98/flight/mission/species.h"
#include "game98/flight/motion/flight_math.h"
#include "game98/maths/math2.h"
#include "game98/maths/trig2.h"
#include "game98/sound/flight_cues.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "port/edition/flight_types.h"
#include "port/world/flight_timing.h"

// These four tables are indexed by KsFlightTypes_ProjectileIndex, not by the raw type. This one is
// the distance ahead of the muzzle at which a projectile appears.
const uint16_t g_projectileLaunchOffsetByType[LASER_PROJECTILE_TYPES] = {2048, 2048, 2048, 2048, 2048, 2048, 512, 512};
// Multiplied by 236 ticks and stored in 16 signed bits, so an entry above 138 would overflow the
// timer; 60 gives 14160.
const uint16_t g_projectileLifetimeSecondsByType[LASER_PROJECTILE_TYPES] = {2, 3, 2, 3, 5, 5, 60, 30};
const uint16_t g_projectileSpeedByType[LASER_PROJECTILE_TYPES] = {1000, 1000, 900, 900, 350, 375, 250, 500};
// The shooter's speed is added to this as well as to the projectile's speed, and the sum must fit
// 16 signed bits.
const int16_t g_projectileBaseDamageByType[LASER_PROJECTILE_TYPES] = {250, 500, 200, 400, 200, 400, 10000, 3000};
// Spares only the player's charge and warhead count. An empty gun or mount still does not fire.
uint8_t g_unlimitedWeaponsEnabled;

namespace {

// An unknown definition yields a row of zeros instead of null, so callers can dereference the
// result unchecked.
const KsCraftTypeDef* Row(uint32_t definition) {
  static const KsCraftTypeDef kNone = {};
  const KsCraftTypeDef* row = spec_definition(static_cast<int32_t>(definition));
  return row ? row : &kNone;
}

// Null for a slot outside the craft range or without a craft entry; callers must check.
KsCraftState* CraftOf(uint16_t slot) {
  if (slot >= FLIGHTOBJ_CRAFT) return nullptr;
  int index = flightobj_craftindex(&g_objectTable[slot]);
  return index < 0 ? nullptr : &g_craftTable[index];
}

// The weapons' messages name up to two text templates as their first
// arguments.
void Message(int32_t number, int32_t a = 0, int32_t b = 0) {
  // Both arguments are written each time, so a message without them does not show those of the one
  // before.
  g_msgArgTable[0] = static_cast<uint16_t>(a);
  g_msgArgTable[1] = static_cast<uint16_t>(b);
  msg_messageprintf(static_cast<uint16_t>(number));
}

void LaserSound(int32_t object) {
  KsFlightCues_Laser(object);
}

// Counters the flight keeps for minutes saturate instead of wrapping.
template <typename T>
void Count(T& counter, int32_t amount) {
  // Only the upper end is limited, so amount must not be negative enough to pass the lower end of
  // T.
  int64_t value = static_cast<int64_t>(counter) + amount;
  constexpr int64_t kMax = std::numeric_limits<T>::max();
  counter = static_cast<T>(value > kMax ? kMax : value);
}

int16_t RunDown(int16_t delay, uint16_t ticks) {
  int32_t value = delay - static_cast<int32_t>(ticks);
  return static_cast<int16_t>(value < 0 ? 0 : value);
}

int32_t Clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : value > high ? high : value; }

void Lock(void) {
  KsPlayerFlightState& player = g_playerFlightState;
  if (player.warheadsSelected != 1) return;
  KsCraftState* craft = player.craft;
  if (!craft) return;
  if (player.target == KS_FLIGHT_WORLD_NO_OBJECT) {
    player.lockState = 0;
    craft->lockTimer = 0;
    return;
  }
  // The distance comes back in g_trig2PolarDistance and must be picked up before another call
  // overwrites it.
  pai_distancebetween(player.slot, player.target);
  uint32_t distance = g_trig2PolarDistance;
  bool starship = player.target < FLIGHTOBJ_CRAFT &&
                  (g_objectTable[player.target].genus == 3 || g_objectTable[player.target].genus == 4);
  // Genus 3 and 4 craft can be locked from 2.4 times as far as other targets.
  uint32_t range = starship ? 244332 : 101805;
  // The sight window narrows with distance: 72 at 0, 56 at 16384, 12 just below 65536, and 4 from
  // there on.
  int32_t window = distance <= 0xffff ? (18 - static_cast<int32_t>(distance >> 12)) * 4 : 4;
  const uint16_t sights = static_cast<uint16_t>(window < 0 ? 0 : window > 0xffff ? 0xffff : window);
  if (distance <= range && user_targetincross(player.target, sights)) {
    // Time in the sights accumulates. State 1 means that the lock is building, state 2 that it has
    // passed LASER_LOCKED_AFTER.
    Count(craft->lockTimer, g_elapsedTicks);
    player.lockState = craft->lockTimer > LASER_LOCKED_AFTER ? 2 : 1;
    return;
  }
  // Losing the target lets the timer run down at the speed it rose instead of clearing it, so a
  // brief slip costs little. The displayed state drops at once.
  if (craft->lockTimer > 0) craft->lockTimer = RunDown(craft->lockTimer, g_elapsedTicks);
  player.lockState = 0;
}

// Keeps a gun count larger than the hardpoint array from leading loops past its end.
uint32_t Guns(const KsCraftState& craft) {
  return craft.gunCount < FLIGHTOBJ_HARDPOINTS ? uint32_t{craft.gunCount} : uint32_t{FLIGHTOBJ_HARDPOINTS};
}

// Chooses recharge settings for craft other than the player's: the emptier the shields or guns,
// the higher the setting. 2 is neutral, 4 the fastest used here.
void PowerSettings(KsCraftState& craft, const KsCraftTypeDef& row) {
  if (row.frontShield != 0) {
    // Measured against twice the row's value, the cap used in Energy. The limits are a quarter and
    // three quarters of 65536. A negative shield would turn into a large unsigned number, so
    // shield[0] <= 0 is tested separately.
    uint16_t share = math2_percentage(static_cast<uint16_t>(craft.shield[0]), static_cast<uint16_t>(2 * row.frontShield));
    craft.shieldRecharge = craft.shield[0] <= 0 || share < 0x4000 ? 4 : share < 0xC000 ? 3 : 2;
  }
  int32_t sum = 0, count = 0;
  for (uint32_t g = 0; g < Guns(craft); ++g) {
    // Guns worked by a gunner have a nonzero recharge field and stay out of the average.
    if (craft.hardpoint[g].recharge != 0) continue;
    sum += static_cast<int8_t>(craft.hardpoint[g].charge);
    ++count;
  }
  if (count == 0) return;
  int32_t average = sum / count;
  craft.laserRecharge = average <= 31 ? 4 : average < 96 ? 3 : 2;
}

void Energy(void) {
  uint16_t& timer = g_flightGlobalCountdownTimers[LASER_TIMER_ENERGY];
  if (timer != 0 || !KsFlightTiming_ReferenceDue()) return;
  // Rearms the timer for one second, at 236 ticks a second.
  timer = 236;
  for (uint16_t slot = 0; slot < FLIGHTOBJ_CRAFT; ++slot) {
    const KsFlightObject& object = g_objectTable[slot];
    if (object.type == 0 || object.kind != 0 || object.genus > 1) continue;
    KsCraftState* craft = CraftOf(slot);
    if (!craft) continue;
    const KsCraftTypeDef& row = *Row(craft->definition);
    // The player's own settings are left alone.
    if (slot != g_playerFlightState.slot) PowerSettings(*craft, row);
    if ((craft->ionSystemFlags & KS_CRAFT_SYSTEM_SHIELD) && craft->shieldRecharge != 2) {
      // Setting 4 adds 40, 3 adds 20, and anything below 2 drains the shields. Mode 0 applies the
      // change to the front, mode 2 to the rear, and other modes give half to each.
      int32_t change = 20 * craft->shieldRecharge - 40;
      int32_t front = craft->shield[0], rear = craft->shield[1];
      if (craft->shieldMode == 0) front += change;
      else if (craft->shieldMode == 2) rear += change;
      else front += change >> 1, rear += change >> 1;
      craft->shield[0] = static_cast<int16_t>(Clamp(front, 0, 2 * row.frontShield));
      craft->shield[1] = static_cast<int16_t>(Clamp(rear, 0, 2 * row.rearShield));
    }
    if (craft->ionSystemFlags & KS_CRAFT_SYSTEM_LASER) {
      // Setting 4 adds 4 to each gun, 3 adds 2, 2 adds nothing, and lower settings drain. Charge
      // stays within 0 to 127, so reading it as a signed byte is harmless.
      int32_t gain = 2 * craft->laserRecharge - 4;
      for (uint32_t g = 0; g < Guns(*craft); ++g) {
        KsCraftHardpoint& gun = craft->hardpoint[g];
        if (gun.recharge != 0) continue;
        gun.charge = static_cast<uint8_t>(Clamp(static_cast<int8_t>(gun.charge) + gain, 0, 127));
      }
    }
  }
}

void AiLasers(uint16_t slot, KsCraftState& craft) {
  if (!KsFlightTiming_ReferenceDue()) return;
  uint32_t saved = KsFlightTiming_EnterReference();
  // Must be read after entering the reference clock, since the step may differ from the frame's
  // own.
  const uint16_t ticks = g_elapsedTicks;
  for (uint16_t k = 0; k < 4; ++k) {
    // Held at the bottom of its range: a delay left running for minutes
    // would otherwise wrap to a long wait.
    int32_t delay = craft.laserDelay[k] - static_cast<int32_t>(ticks);
    craft.laserDelay[k] = static_cast<int16_t>(delay < INT16_MIN ? INT16_MIN : delay);
    // A system fires when less than one step of its delay is left; fire mode 0 means that it is
    // idle.
    if (craft.laserDelay[k] >= ticks || craft.fireMode[k] == 0) continue;
    // Damaged lasers or a nonzero craftStatus stop the shot, but the burst below is still used up.
    if ((craft.ionSystemFlags & KS_CRAFT_SYSTEM_LASER) && craft.craftStatus == 0) laser_firelasersystem(slot, k);
    // A burst counter already at 0 ends the burst rather than wrapping to 255.
    if (craft.burstCounter[k] > 0) --craft.burstCounter[k];
    // Added on top of the delay that a shot has just set. Without a shot it extends what was left
    // of the old delay.
    craft.laserDelay[k] = static_cast<int16_t>(Clamp(craft.laserDelay[k] + 2 * ticks, INT16_MIN, INT16_MAX));
    // The end of the burst idles the system until a fire mode is set again.
    if (craft.burstCounter[k] == 0) craft.fireMode[k] = 0;
  }
  KsFlightTiming_RestoreClock(saved);
}

void Systems(void) {
  for (uint16_t slot = 0; slot < FLIGHTOBJ_CRAFT; ++slot) {
    const KsFlightObject& object = g_objectTable[slot];
    if (object.type == 0 || object.kind != 0) continue;
    KsCraftState* craft = CraftOf(slot);
    if (!craft) continue;
    if (slot == g_playerFlightState.slot) {
      // The player's delays shrink by the frame's ticks and stop at 0; firing waits for
      // laser_fireplayerweapon. AI delays run on reference steps in AiLasers.
      for (int16_t& delay : craft->laserDelay)
        if (delay > 0) delay = RunDown(delay, g_elapsedTicks);
    } else {
      AiLasers(slot, *craft);
    }
    for (uint16_t g = 0; g < Guns(*craft); ++g) {
      // The field holds the gunner's number plus one, so 0 means that the gun has no gunner and 1
      // stands for gunner 0.
      int16_t gunner = craft->hardpoint[g].recharge;
      if (gunner <= 0 || !KsFlightTiming_ReferenceDue()) continue;
      uint32_t saved = KsFlightTiming_EnterReference();
      starship_firelasergunner(slot, g, static_cast<int16_t>(gunner - 1));
      KsFlightTiming_RestoreClock(saved);
    }
    for (uint32_t k = 0; k < 2 && k < craft->launcherCount; ++k)
      if (craft->warheadDelay[k] > 0) craft->warheadDelay[k] = RunDown(craft->warheadDelay[k], g_elapsedTicks);
  }
}

void Mines(void) {
  for (uint16_t n = 0; n < FLIGHTOBJ_MISSION_OBJECTS; ++n) {
    const KsMissionObject& object = g_missionObjects[n];
    if (object.missionType == 0 || object.missionGenus != 7 || !KsFlightTiming_ReferenceDue()) continue;
    uint32_t saved = KsFlightTiming_EnterReference();
    static_updatemineguns(n);
    KsFlightTiming_RestoreClock(saved);
  }
}

bool IonType(uint16_t type) {
  // Comparing the index instead of the type keeps this independent of how types are numbered; an
  // unknown type is not ion.
  int index = KsFlightTypes_ProjectileIndex(type);
  return index == 4 || index == 5;
}

}  // namespace


// Energy runs before Systems so that guns firing in this pass already have the new charge.
void laser_weaponsfire(void) {
  Lock();
  Energy();
  Systems();
  Mines();
}

// Returns the object slot, or -1 with no object changed. The shooter may be any object slot, not
// only a craft.
int32_t laser_createprojectile(uint16_t shooter, uint16_t gun, uint16_t type) {
  if (shooter >= FLIGHTOBJ_SLOTS || gun >= FLIGHTOBJ_HARDPOINTS) return -1;
  int index = KsFlightTypes_ProjectileIndex(type);
  if (index < 0 || index >= LASER_PROJECTILE_TYPES) return -1;
  const bool player = shooter == g_playerFlightState.slot;
  // The player's projectiles and those of others use separate slot groups, 5 and 6, and carry the
  // same number as their genus.
  int32_t slot = create_findslot(player ? 5 : 6);
  if (slot < 0) return -1;
  KsFlightObject& source = g_objectTable[shooter];
  // The shooter's rows, rebuilt when stale, turn the gun's offset.
  const KsCraftHardpointDef& mount = Row(static_cast<uint32_t>(spec_getspecnum(source.type)))->hardpoint[gun];
  pai_calcrotatedpoint(&source, mount.x, mount.y, mount.z);
  const int32_t muzzle[3] = {source.x + g_rotatedX, source.y + g_rotatedY, source.z + g_rotatedZ};

  KsFlightObject& bolt = g_objectTable[slot];
  bolt.kind = 1;
  bolt.genus = player ? 5 : 6;
  bolt.type = static_cast<uint8_t>(type);
  bolt.age = 1;
  bolt.owner = shooter;
  bolt.ownerType = source.type;
  bolt.iff = source.iff;
  bolt.heading = source.heading, bolt.pitch = source.pitch, bolt.roll = source.roll;
  bolt.moveX = source.moveX, bolt.moveY = source.moveY, bolt.moveZ = source.moveZ;
  bolt.forwardX = source.forwardX, bolt.forwardY = source.forwardY, bolt.forwardZ = source.forwardZ;
  bolt.axis2X = source.axis2X, bolt.axis2Y = source.axis2Y, bolt.axis2Z = source.axis2Z;
  bolt.axis3X = source.axis3X, bolt.axis3Y = source.axis3Y, bolt.axis3Z = source.axis3Z;
  // The copied rows match the copied angles, so nothing needs rebuilding yet.
  bolt.moveStale = 0;
  bolt.orientStale = 0;
  // Projectiles inherit the shooter's speed: index 0 fired at speed 100 leaves at 1100 and does
  // 350 damage.
  bolt.speed = static_cast<uint16_t>(g_projectileSpeedByType[index] + source.speed);
  bolt.impactDamage = static_cast<int16_t>(g_projectileBaseDamageByType[index] + source.speed);
  bolt.timer = static_cast<int16_t>(g_projectileLifetimeSecondsByType[index] * 236);
  // The previous position is the muzzle itself, although the projectile starts further ahead, so
  // the first stretch is part of its path.
  bolt.prevX = muzzle[0], bolt.prevY = muzzle[1], bolt.prevZ = muzzle[2];
  const int64_t reach = g_projectileLaunchOffsetByType[index];
  int64_t axis[3] = {source.forwardX, source.forwardY, source.forwardZ};
  KsConvergedBolt converged = {};
  // Warheads keep the shooter's heading; other projectiles may be turned toward a convergence
  // point.
  if (!KsFlightTypes_IsWarhead(type) && KsFlightMath_ConvergeLaser(shooter, muzzle[0], muzzle[1], muzzle[2], &converged)) {
    bolt.heading = converged.yaw;
    bolt.pitch = converged.pitch;
    bolt.roll = 0;
    bolt.moveX = converged.direction[0], bolt.moveY = converged.direction[1], bolt.moveZ = converged.direction[2];
    // The angles have changed, so the rows copied from the shooter no longer fit and must be
    // rebuilt.
    bolt.moveStale = 1;
    bolt.orientStale = 1;
    for (int a = 0; a < 3; ++a) axis[a] = converged.direction[a];
  }
  bolt.x = static_cast<int32_t>(muzzle[0] + ((reach * axis[0]) >> 15));
  bolt.y = static_cast<int32_t>(muzzle[1] + ((reach * axis[1]) >> 15));
  bolt.z = static_cast<int32_t>(muzzle[2] + ((reach * axis[2]) >> 15));
  bolt.state = nullptr;
  // Guidance entries run parallel to the first projectile slots. The entry is reset because the
  // slot may have been used before; laser_firemissile then fills in tier and target.
  if (slot >= KS_FLIGHT_WORLD_FIRST_PROJECTILE && slot < KS_FLIGHT_WORLD_FIRST_PROJECTILE + int32_t{FLIGHTOBJ_GUIDANCE}) {
    KsWarheadGuidance& guidance = g_warheadGuidanceTable[slot - KS_FLIGHT_WORLD_FIRST_PROJECTILE];
    guidance.tier = 0;
    guidance.target = KS_FLIGHT_WORLD_NO_OBJECT;
    bolt.state = &guidance;
  }
  return slot;
}

void laser_firelasersystem(uint16_t shooter, uint16_t system) {
  KsCraftState* craft = CraftOf(shooter);
  if (!craft || system >= 4) return;
  g_curCraft = craft;
  // A craft with a nonzero foldState cannot fire, and its delay stays as it was.
  if (craft->foldState != 0) return;
  const KsCraftTypeDef& row = *Row(craft->definition);
  const uint32_t first = row.weaponFirst[system], last = row.weaponLast[system];
  uint32_t guns[FLIGHTOBJ_HARDPOINTS];
  uint32_t count = 0;
  uint8_t& next = craft->nextGun[system];
  switch (craft->fireMode[system]) {
    case 1:
      // One gun at a time, in turn: with guns 0 to 3 the order is 0, 1, 2, 3, 0.
      guns[count++] = next;
      if (++next > last) next = static_cast<uint8_t>(first);
      break;
    case 2: {
      // Every second gun together, then the others: guns 0 to 3 fire as 0 and 2, then as 1 and 3.
      uint32_t pairs = last >= first ? (last - first + 1) / 2 : 0;
      for (uint32_t n = 0; n < pairs && count < FLIGHTOBJ_HARDPOINTS; ++n) guns[count++] = next + 2 * n;
      next ^= 1;
      // An odd first gun would toggle below the system's guns onto another
      // system's; such a gun wraps to the first as one past the last does.
      if (next > last || next < first) next = static_cast<uint8_t>(first);
      break;
    }
    case 3:
      for (uint32_t g = first; g <= last && count < FLIGHTOBJ_HARDPOINTS; ++g) guns[count++] = g;
      break;
    default:
      if (KsFlightTypes_Dos()) craft->laserDelay[system] = 2;
      return;
  }
  const bool player = shooter == g_playerFlightState.slot;
  const uint16_t type = row.weaponType[system];
  int32_t bolts = 0;
  for (uint32_t n = 0; n < count; ++n) {
    // Stepping by two from next can pass the end of the array, so each number is checked before
    // use.
    if (guns[n] >= FLIGHTOBJ_HARDPOINTS) continue;
    KsCraftHardpoint& gun = craft->hardpoint[guns[n]];
    int32_t charge = static_cast<int8_t>(gun.charge);
    if (gun.recharge != 0 || charge <= 0) continue;
    // A shooter of iff 0 fires the next type up while the gun's charge is above 63.
    uint16_t boltType = static_cast<uint16_t>(type + (g_objectTable[shooter].iff == 0 && charge > 63 ? 1 : 0));
    int32_t slot = laser_createprojectile(shooter, static_cast<uint16_t>(guns[n]), boltType);
    if (slot < 0) continue;
    ++bolts;
    // A bolt costs the player 4 and others 1. A gun with 3 left still fires for the player and
    // ends at 0.
    charge -= player ? (g_unlimitedWeaponsEnabled ? 0 : 4) : 1;
    gun.charge = static_cast<uint8_t>(charge < 0 ? 0 : charge);
    // Only the first two bolts of a salvo are heard.
    if (bolts <= 2) LaserSound(slot);
  }
  // The wait grows with the salvo: 2 bolts give 158 ticks, and a trigger pull that produced none
  // gives 2.
  craft->laserDelay[system] = static_cast<int16_t>(78 * bolts + 2);
  if (IonType(type)) {
    Count(craft->ionShotsFired, bolts);
    if (player) Count(g_playerFlightState.ionShots, bolts);
  } else {
    Count(craft->laserShotsFired, bolts);
    if (player) Count(g_playerFlightState.laserShots, bolts);
  }
}

// Returns the index of the guidance entry, not the object slot, or -1 if nothing was launched.
int32_t laser_firemissile(uint16_t shooter, uint16_t hardpoint, uint16_t type, uint16_t launcher) {
  KsCraftState* craft = CraftOf(shooter);
  if (!craft || hardpoint >= FLIGHTOBJ_HARDPOINTS || launcher >= 2) return -1;
  KsCraftHardpoint& mount = craft->hardpoint[hardpoint];
  if (mount.recharge != 0 || mount.count == 0) return -1;
  int32_t slot = laser_createprojectile(shooter, hardpoint, type);
  if (slot < KS_FLIGHT_WORLD_FIRST_PROJECTILE || slot >= KS_FLIGHT_WORLD_FIRST_PROJECTILE + int32_t{FLIGHTOBJ_GUIDANCE}) {
    if (slot >= 0) g_objectTable[slot].type = 0;  // no guidance entry to fly by
    return -1;
  }
  KsPlayerFlightState& player = g_playerFlightState;
  const bool isPlayer = shooter == player.slot;
  // Bit 7 selects the mount for the next single launch. It flips only after a success, so a failed
  // launch does not change sides.
  craft->launcherMode[launcher] ^= 0x80;
  Count(craft->warheadsFired, 1);
  if (isPlayer) Count(player.warheadsFired, 1);
  LaserSound(slot);
  KsWarheadGuidance& guidance = g_warheadGuidanceTable[slot - KS_FLIGHT_WORLD_FIRST_PROJECTILE];
  // One tier for each full 236 ticks of lock, at most 6: a timer of 700 gives tier 2.
  int32_t tier = craft->lockTimer > 0 ? craft->lockTimer / 236 : 0;
  guidance.tier = static_cast<uint8_t>(tier > 6 ? 6 : tier);
  if (!(isPlayer && g_unlimitedWeaponsEnabled)) --mount.count;
  guidance.target = isPlayer ? player.target : craft->aiTarget;
  // Another craft has launched at the player: warn him, open the question and start its time
  // limit.
  if (guidance.target == player.slot && !isPlayer) {
    Message(LASER_MESSAGE_INBOUND_WARHEAD);
    KsFlightCues_Sound(LASER_SOUND_INBOUND_WARHEAD, -1);
    if (KsFlightCues_SpeakerAvailable()) {
      KsFlightCues_Voice(43);
      KsFlightCues_Voice(67);
    }
    player.pendingQuestion = 1;
    player.inboundWarheadSlot = static_cast<uint16_t>(slot);
    g_flightGlobalCountdownTimers[LASER_TIMER_QUESTION] = LASER_QUESTION_TICKS;
  }
  return slot - KS_FLIGHT_WORLD_FIRST_PROJECTILE;
}

void laser_firerocketsystem(uint16_t shooter, uint16_t launcher) {
  KsCraftState* craft = CraftOf(shooter);
  if (!craft || launcher >= 2) return;
  const KsCraftTypeDef& row = *Row(craft->definition);
  const uint16_t type = row.launcherType[launcher];
  const uint16_t first = row.launcherFirst[launcher];
  int32_t launched = 0;
  // Mode 3 launches from both mounts. Two successes flip bit 7 twice and leave it as it was.
  if ((craft->launcherMode[launcher] & 0x7f) == 3) {
    launched += laser_firemissile(shooter, first, type, launcher) >= 0;
    launched += laser_firemissile(shooter, static_cast<uint16_t>(first + 1), type, launcher) >= 0;
  } else {
    // Bit 7 picks the first mount or the one after it.
    launched += laser_firemissile(shooter, static_cast<uint16_t>(first + (craft->launcherMode[launcher] >> 7)), type,
                                  launcher) >= 0;
  }
  // The delay applies even when nothing was launched.
  craft->warheadDelay[launcher] = LASER_WARHEAD_DELAY;
  if (shooter == g_playerFlightState.slot)
    Message(LASER_MESSAGE_LAUNCHER_EMPTY + launched,
            static_cast<int32_t>(KsFlightTypes_CanonicalType(type)) - 141);
}

void laser_fireplayerweapon(void) {
  KsPlayerFlightState& player = g_playerFlightState;
  KsCraftState* craft = CraftOf(player.slot);
  const uint16_t ticks = g_elapsedTicks;
  if (!craft || ticks == 0) return;
  const bool warheads = player.warheadsSelected == 1;
  const uint32_t system = player.weaponSystem;
  // The same selection number indexes 2 launchers or 4 laser systems, so the limit depends on the
  // weapon chosen.
  if (warheads ? system >= 2 : system >= 4) return;
  int16_t& delay = warheads ? craft->warheadDelay[system] : craft->laserDelay[system];
  // Fires when less than one step would be left: with 8 ticks a delay of 15 leaves 7 and fires,
  // while 16 leaves 8 and waits, with the stored delay unchanged.
  int32_t left = delay == 0 ? 0 : delay - static_cast<int32_t>(ticks);
  if (left < 0) left = 0;
  if (left >= ticks) return;
  delay = static_cast<int16_t>(left);
  const uint8_t bit = warheads ? KS_CRAFT_SYSTEM_LAUNCHER : KS_CRAFT_SYSTEM_LASER;
  if (craft->ionSystemFlags & bit) {
    if (warheads)
      laser_firerocketsystem(player.slot, static_cast<uint16_t>(system));
    else
      laser_firelasersystem(player.slot, static_cast<uint16_t>(system));
    // delay refers to the craft's own field, which the firing routine has just set, so this step's
    // ticks go on top of the new wait.
    delay = static_cast<int16_t>(Clamp(delay + ticks, INT16_MIN, INT16_MAX));
    return;
  }
  int32_t name;
  if (warheads)
    name = KsFlightTypes_CanonicalType(craft->launcherType[system]) == 150 ? 32 : 31;
  else
    name = IonType(craft->weaponSystemType[system]) ? 30 : 29;
  Message(LASER_MESSAGE_INOPERATIVE, name, 25);
}
