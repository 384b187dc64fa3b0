/*
 * Moves the flight's objects once a frame. move_moveobjects refreshes the player's eye point, then
 * for each live slot runs down the timer, rolls it and moves it in the way its genus calls for.
 * Travel sets the shared g_moveDelta values, Push adds to them for craft, and move_updatexyz
 * applies them to the position, so the three must run in that order for one object before the next
 * is handled.
 */
#include "game98/flight/motion/move.h"

#include "game98/flight/ai/pai.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/combat/starship.h"
#include "game98/flight/course/gate.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/create_table.h"
#include "game98/flight/mission/species.h"
#include "game98/maths/math2.h"
#include "game98/maths/trig2.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "game98/world/model_types.h"
#include "port/edition/flight_types.h"
#include "port/world/flight_integration.h"
#include "port/world/flight_timing.h"

// Set for every slot in turn, empty ones included.
KsFlightObject* g_movementCurrentObject;
// Angle units per second, 0x10000 being a full turn. Row 0 is for the heavy warhead, row 1 for
// other homing objects; the column is the guidance tier, where 0 means no homing.
const uint16_t g_warheadHomingAngularRateByTier[2][MOVE_HOMING_TIERS] = {
    {0, 512, 1024, 2048, 3072, 4608, 6144},
    {0, 1024, 2048, 3072, 5120, 7168, 9216},
};
const int16_t g_playerCockpitOffsetSideByCraft[3] = {0, 0, 0};
const int16_t g_playerCockpitOffsetUpByCraft[3] = {43, 0, 8};
const int16_t g_playerCockpitOffsetForwardByCraft[3] = {48, 224, 24};

namespace {

enum : uint32_t { kChannelRoll = 0, kChannelHomeYaw = 4, kChannelHomePitch = 5 };

int32_t* Delta(uint32_t axis) { return axis == 0 ? &g_moveDeltaX : axis == 1 ? &g_moveDeltaY : &g_moveDeltaZ; }

void Explode(uint16_t slot, uint16_t type) { collide_makeobjectexplosion(slot, type); }

uint16_t ExplosionType(void) { return KsFlightTypes_ObjectType(MOVE_EXPLOSION_TYPE); }

bool IsWarhead(uint16_t type) {
  return type == KsFlightTypes_ObjectType(MOVE_LIGHT_WARHEAD_TYPE) ||
         type == KsFlightTypes_ObjectType(MOVE_HEAVY_WARHEAD_TYPE);
}

void RefreshEye(void) {
  KsPlayerFlightState& player = g_playerFlightState;
  KsFlightObject* object = player.object;
  if (!object || object->type == 0) return;
  // Craft definitions above 2 have no entry in the offset tables and use this eye point 176 units
  // up.
  int32_t side = 0, up = 176, forward = 0;
  if (player.craftDefinition <= 2) {
    side = g_playerCockpitOffsetSideByCraft[player.craftDefinition];
    up = g_playerCockpitOffsetUpByCraft[player.craftDefinition];
    forward = g_playerCockpitOffsetForwardByCraft[player.craftDefinition];
  }
  pai_calcrotatedpoint(object, side, up, forward);
  // The last eye point is saved before it is replaced. As this runs before the objects move, the
  // new one belongs to the position at the start of the frame.
  player.eyeBefore = player.eyeNow;
  player.eyeNow = {g_rotatedX, g_rotatedY, g_rotatedZ};
}

// Returns 0 when the object was freed.
bool Expire(uint16_t slot, KsFlightObject& object, uint8_t genus) {
  // A timer of 0 means the object has none, so only the frame in which it runs out gets past the
  // checks below.
  if (object.timer == 0) return true;
  int32_t left = object.timer - static_cast<int32_t>(g_elapsedTicks);
  // Ticks beyond the end are dropped: 5 left with 8 elapsed gives 0, not -3, and the object
  // expires now.
  object.timer = static_cast<int16_t>(left < 0 ? 0 : left);
  if (object.timer != 0) return true;
  if (genus <= 4) {
    if (genus == 0) {
      create_blowoffcomponent(slot, 1);
    } else if (!g_grimholdSurfaceModeActive && object.type < MODEL_TYPES_COUNT &&
               g_modelTypeTable[object.type].size > 2800) {
      starship_createstarshipexplo(slot);
    }
    // The random bit picks one of two neighbouring explosion types.
    Explode(slot, static_cast<uint16_t>(ExplosionType() + (math2_getrandom() & 1)));
    return true;
  }
  if (genus == 10 || IsWarhead(object.type)) {
    Explode(slot, ExplosionType());
    return true;
  }
  // Any other object simply vanishes: type 0 frees the slot, and the caller must not move it
  // afterwards.
  object.type = 0;
  return false;
}

void Roll(uint16_t slot, KsFlightObject& object) {
  if (object.rollRate == 0) return;
  object.orientStale = 1;
  int32_t step = KsFlightTiming_IsUnlocked()
                     ? KsFlightIntegration_Rate(slot, kChannelRoll, object.rollRate, g_elapsedTicks, 236)
                     : object.rollRate / static_cast<int32_t>(g_simStepScale ? g_simStepScale : 1);
  // The division comes before the factor of 4, so in native timing a rate of 30 at scale 16 turns
  // by 4, and a rate below the scale does not turn at all.
  object.roll = static_cast<uint16_t>(object.roll + 4 * step);
}

// The frame's movement along the direction of motion into the deltas.
void Travel(uint16_t slot, KsFlightObject& object) {
  // The move vector is rebuilt first when the attitude has changed, since both timing modes follow
  // below.
  if (object.moveStale) fview_calcrotatemove(object.pitch, object.heading, &object);
  if (KsFlightTiming_IsUnlocked()) {
    KsFlightIntegration_Move(slot);
    return;
  }
  int64_t distance = object.speed ? math2_mphconvert(static_cast<int16_t>(object.speed), g_simStepScale) : 0;
  // Assigns rather than adds, which clears the previous object's deltas. The vector is Q15: a
  // distance of 100 with moveX 0x4000 gives 50.
  g_moveDeltaX = static_cast<int32_t>((distance * object.moveX) >> 15);
  g_moveDeltaY = static_cast<int32_t>((distance * object.moveY) >> 15);
  g_moveDeltaZ = static_cast<int32_t>((distance * object.moveZ) >> 15);
}

void Push(uint16_t slot, KsCraftState& craft) {
  if (craft.ionSystemFlags == 0) return;  // a disabled craft takes no push
  const KsCraftTypeDef* row = spec_definition(craft.definition);
  // The most push used up per second on one axis. Without a definition it is 0, and native timing
  // then applies the whole push in one frame.
  int32_t limit = craft.aiManeuver == MOVE_SLOW_PUSH_MANEUVER ? 250 : row ? row->pushDecay : 0;
  int32_t* push[3] = {&craft.pushX, &craft.pushY, &craft.pushZ};
  for (uint32_t axis = 0; axis < 3; ++axis) {
    int32_t& p = *push[axis];
    if (p == 0) continue;
    if (KsFlightTiming_IsUnlocked()) {
      KsFlightIntegration_Push(slot, axis, &p, limit, Delta(axis));
      continue;
    }
    // A push of 1000 with limit 400 at scale 10 moves the craft by 40 and leaves 960 for later
    // frames.
    int32_t clamped = p > limit ? limit : p < -limit ? -limit : p;
    int32_t step = clamped / static_cast<int32_t>(g_simStepScale ? g_simStepScale : 1);
    // A remainder too small to divide, such as 7 at scale 10, is applied whole. Otherwise it would
    // never run out.
    if (step == 0) step = p;
    *Delta(axis) += step;
    p -= step;
  }
}

// Turns the shorter way round and stops at the target. From 0xFF00 to 0x0100 the distance is
// 0x0200, so a step of 0x80 gives 0xFF80.
uint16_t TurnToward(uint16_t current, uint16_t target, uint16_t step) {
  int16_t difference = static_cast<int16_t>(static_cast<uint16_t>(target - current));
  int32_t distance = difference < 0 ? -static_cast<int32_t>(difference) : difference;
  if (step >= distance) return target;
  return static_cast<uint16_t>(difference < 0 ? current - step : current + step);
}

// Returns 0 when the warhead exploded for want of its target.
bool Home(uint16_t slot, KsFlightObject& object) {
  // The guidance table covers only the first FLIGHTOBJ_GUIDANCE projectile slots; objects
  // elsewhere fly straight on.
  if (slot < KS_FLIGHT_WORLD_FIRST_PROJECTILE || slot >= uint32_t{KS_FLIGHT_WORLD_FIRST_PROJECTILE} + FLIGHTOBJ_GUIDANCE)
    return true;
  const KsWarheadGuidance& guidance = g_warheadGuidanceTable[slot - KS_FLIGHT_WORLD_FIRST_PROJECTILE];
  if (guidance.tier == 0 || guidance.target == KS_FLIGHT_WORLD_NO_OBJECT) return true;
  // Only targets in object slots are tested for being gone. Higher target numbers skip this check,
  // which also keeps the index within the table.
  if (guidance.target < FLIGHTOBJ_SLOTS && g_objectTable[guidance.target].type == 0) {
    Explode(slot, ExplosionType());
    return false;
  }
  // Higher tiers use the last column instead of reading past the table.
  uint32_t tier = guidance.tier < MOVE_HOMING_TIERS ? guidance.tier : MOVE_HOMING_TIERS - 1;
  uint16_t rate =
      g_warheadHomingAngularRateByTier[object.type == KsFlightTypes_ObjectType(MOVE_HEAVY_WARHEAD_TYPE) ? 0 : 1][tier];
  // Leaves the direction to the target in g_trig2Yaw and g_trig2Pitch, which are read just below.
  pai_distancebetween(slot, guidance.target);
  if (KsFlightTiming_IsUnlocked()) {
    object.heading = static_cast<uint16_t>(KsFlightIntegration_Home(slot, kChannelHomeYaw, static_cast<int16_t>(object.heading),
                                                                    static_cast<int16_t>(g_trig2Yaw), rate));
    object.pitch = static_cast<uint16_t>(KsFlightIntegration_Home(slot, kChannelHomePitch, static_cast<int16_t>(object.pitch),
                                                                  static_cast<int16_t>(g_trig2Pitch), rate));
  } else {
    uint16_t step = static_cast<uint16_t>(rate / (g_simStepScale ? g_simStepScale : 1));
    object.heading = TurnToward(object.heading, g_trig2Yaw, step);
    object.pitch = TurnToward(object.pitch, g_trig2Pitch, step);
  }
  object.moveStale = 1;
  object.orientStale = 1;
  // Rebuilds the move vector at once, so the Travel that follows already flies the new heading.
  fview_calcrotatemove(object.pitch, object.heading, &object);
  return true;
}

}  // namespace

void move_updatexyz(KsFlightObject* object) {
  if (!object) return;
  int32_t* position[3] = {&object->x, &object->y, &object->z};
  for (uint32_t axis = 0; axis < 3; ++axis) {
    // Summed in 64 bits so that it cannot overflow before being held to the world limit.
    int64_t value = static_cast<int64_t>(*position[axis]) + *Delta(axis);
    if (value > MOVE_WORLD_LIMIT) value = MOVE_WORLD_LIMIT;
    if (value < -MOVE_WORLD_LIMIT) value = -MOVE_WORLD_LIMIT;
    *position[axis] = static_cast<int32_t>(value);
  }
  // Only objects inside g_objectTable have a slot number, so the pointer is checked before the
  // subtraction.
  if (KsFlightTiming_IsUnlocked() && object >= g_objectTable && object < g_objectTable + FLIGHTOBJ_SLOTS)
    KsFlightIntegration_ClampPosition(static_cast<uint32_t>(object - g_objectTable));
}

void move_moveobjects(void) {
  RefreshEye();
  for (uint16_t i = 0; i < FLIGHTOBJ_SLOTS; ++i) {
    KsFlightObject& object = g_objectTable[i];
    g_movementCurrentObject = &object;
    KsFlightIntegration_Observe(i);
    if (object.type == 0) continue;
    // An explosion may change the object; it moves on by its old genus.
    const uint8_t genus = object.genus;
    if (!Expire(i, object, genus)) continue;
    if (g_missionRuntimeState.courseActive && i == g_playerFlightState.slot) gate_savegatelastpos();
    // Taken before the movement, so the previous and current positions span this frame's move.
    // Genera without a branch below roll but stay in place.
    object.prevX = object.x, object.prevY = object.y, object.prevZ = object.z;
    Roll(i, object);
    if (genus <= 4) {
      Travel(i, object);
      int index = flightobj_craftindex(&object);
      if (index >= 0) Push(i, g_craftTable[index]);
      move_updatexyz(&object);
    } else if (genus == 5 || genus == 6) {
      // Homing comes before the travel; a warhead that has just exploded is not moved this frame.
      if (!Home(i, object)) continue;
      Travel(i, object);
      move_updatexyz(&object);
    } else if (genus == 10 || genus == 13) {
      Travel(i, object);
      move_updatexyz(&object);
      if (object.owner == MOVE_TUMBLE_OWNER) {
        object.moveStale = 1;
        object.orientStale = 1;
        // A tumbling object tips nose down by 32 units per tick, 320 for 10 ticks, and stops just
        // short of straight down. As it follows the move, the new pitch counts from the next
        // frame.
        uint32_t pitch = object.pitch + 32u * g_elapsedTicks;
        object.pitch = static_cast<uint16_t>(pitch > 0x7fff ? 0x7fff : pitch);
      }
    }
  }
}
