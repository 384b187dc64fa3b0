/*
 * Holds the laser convergence, the collision prediction step and the hyperspace move. The
 * convergence takes the target's distance from pai_distancebetween, builds an aim point on the
 * shooter's forward axis and turns the line to it into angles and a direction. Its helpers return
 * results through shared globals, so each must be read before the next call overwrites it.
 */
#include "game98/flight/motion/flight_math.h"

#include "game98/flight/ai/pai.h"
#include "game98/flight/mission/create.h"
#include "game98/maths/trig2.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "port/config/profile.h"
#include "port/edition/flight_types.h"

namespace {

// Numbers below CREATE_MISSION_OBJECT_BASE are object slots, the rest index the mission objects.
// The range checks come first so that the table is never read out of bounds.
bool ValidTarget(uint16_t target, uint16_t player) {
  const KsFlightProfile* profile = KsProfile_ActiveFlight();
  if (!profile) return false;
  if (target < CREATE_MISSION_OBJECT_BASE)
    return target != player && target < profile->object_slots && target < FLIGHTOBJ_SLOTS &&
           g_objectTable[target].type != 0;
  uint32_t index = target - CREATE_MISSION_OBJECT_BASE;
  return index < profile->mission_object_slots && index < FLIGHTOBJ_MISSION_OBJECTS &&
         g_missionObjects[index].missionType != 0;
}

}  // namespace

int KsFlightMath_ConvergeLaser(uint16_t shooter, int32_t x, int32_t y, int32_t z, KsConvergedBolt* out) {
  if (!out || !KsProfile_HasActiveFlight() || !KsProfile_MissionLaserConvergence()) return 0;
  const KsPlayerFlightState& player = g_playerFlightState;
  if (shooter != player.slot || shooter >= FLIGHTOBJ_CRAFT) return 0;
  if (!ValidTarget(player.target, player.slot)) return 0;
  pai_distancebetween(shooter, player.target);
  int64_t distance = g_trig2PolarDistance;
  if (distance < 4096) distance = 4096;
  if (distance > 65536) distance = 65536;
  const KsFlightObject& object = g_objectTable[shooter];
  // The aim point lies straight ahead of the shooter, not on the target. The forward vector is
  // Q15: at distance 65536 a component of 0x4000 adds 32768.
  int64_t dx = object.x + ((distance * object.forwardX) >> 15) - x;
  int64_t dy = object.y + ((distance * object.forwardY) >> 15) - y;
  int64_t dz = object.z + ((distance * object.forwardZ) >> 15) - z;
  // A zero line has no direction. `out` is left unwritten here, as on the other 0 returns.
  if (dx == 0 && dy == 0 && dz == 0) return 0;
  trig2_ctop(static_cast<int32_t>(dx), static_cast<int32_t>(dy), static_cast<int32_t>(dz));
  out->yaw = g_trig2Yaw;
  out->pitch = g_trig2Pitch;
  fview_calcrotatemove(out->pitch, out->yaw, nullptr);
  out->direction[0] = static_cast<int16_t>(-g_curMatR2_X);
  out->direction[1] = static_cast<int16_t>(-g_curMatR2_Y);
  out->direction[2] = static_cast<int16_t>(-g_curMatR2_Z);
  return 1;
}

int32_t KsFlightMath_PredictionStep(int16_t step, int32_t component) {
  int32_t result = static_cast<int32_t>((static_cast<int64_t>(step) * component) >> 15);
  // Under a DOS flight a large product wraps: step 32767 with component 65536 gives 65534, which
  // becomes -2.
  return KsFlightTypes_Dos() ? static_cast<int16_t>(result) : result;
}

void KsFlightMath_MoveHyperspace(int32_t rate) {
  KsFlightObject* object = g_playerFlightState.object;
  if (!object) return;
  int64_t move = static_cast<int64_t>(rate) * g_elapsedTicks;
  // The sign is taken off before the cut, so -70000 becomes -4464, the mirror of what 70000 gives.
  if (KsFlightTypes_Dos()) move = move < 0 ? -((-move) & 0xffff) : (move & 0xffff);
  object->y = static_cast<int32_t>(object->y + move);
}
