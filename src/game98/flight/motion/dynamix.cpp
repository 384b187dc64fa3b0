/*
 * Turns and accelerates the craft once a frame. dynamix_planedynamics walks the craft slots,
 * publishes the current craft in g_curCraft and g_dynamicsCraftTypeIndex, steers roll, pitch and
 * heading for AI craft, runs the climb and dive checks, and then sets the speed by craft status.
 * Angles are 16-bit and wrap, a full turn being 0x10000; pitch runs from 0 straight up through
 * 0x4000 level to 0x8000 straight down. Native timing divides per-second rates by g_simStepScale,
 * while unlocked timing hands the same rates to the flight integration.
 */
#include "game98/flight/motion/dynamix.h"

#include "game98/flight/mission/create.h"
#include "game98/flight/mission/species.h"
#include "game98/maths/math2.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "port/world/flight_integration.h"
#include "port/world/flight_timing.h"

// dynamix_adjustvelocity takes its rates from this index and not from the slot it is given, so
// both must refer to the same craft.
uint16_t g_dynamicsCraftTypeIndex;
// Entry 0 is a filler: dynamix_enginefactor returns before the lookup when there are no engines.
const uint16_t g_engineAverageFactorQ16ByCount[5] = {0xffff, 0xffff, 0x8000, 0x5555, 0x4000};

namespace {

enum : uint32_t {
  kChannelRoll = 6,
  kChannelPitch = 7,
  kChannelHeading = 8,
  kChannelSpeed = 10,
};

KsFlightObject* Object(uint32_t slot) { return slot < FLIGHTOBJ_SLOTS ? &g_objectTable[slot] : nullptr; }

// An unknown definition yields an all-zero row, so callers can read fields without a null check.
// Such a craft has no engines and an engine factor of 0.
const KsCraftTypeDef* Definition(uint32_t definition) {
  static const KsCraftTypeDef kNone = {};
  const KsCraftTypeDef* row = spec_definition(static_cast<int32_t>(definition));
  return row ? row : &kNone;
}

// Length of the shorter way round the circle: from 0xF000 to 0x1000 the wrapped difference is
// 0x2000. Negating in 32 bits lets the half turn, -0x8000, come out as 0x8000.
uint16_t Distance(uint16_t from, uint16_t to) {
  int16_t d = static_cast<int16_t>(static_cast<uint16_t>(to - from));
  return static_cast<uint16_t>(d < 0 ? -static_cast<int32_t>(d) : d);
}

// Sign of the shorter way round. An exact half turn counts as -1, equal angles as 1.
int32_t Direction(uint16_t from, uint16_t to) {
  return static_cast<int16_t>(static_cast<uint16_t>(to - from)) < 0 ? -1 : 1;
}

// The surface run triples speeds while the player flies below the surface.
bool SurfaceBoost(void) {
  // The test looks at the player's height alone, so once the player is below zero the boost holds
  // for every craft processed.
  if (!g_grimholdSurfaceModeActive) return false;
  const KsFlightObject* player = Object(g_playerFlightState.slot);
  return player && player->z < 0;
}

// Gives the size of this frame's turn without its sign. The direction matters only to the
// integration; in native timing the caller applies it. A step scale of 0 counts as 1 to avoid a
// division by zero.
uint16_t SteeringStep(uint32_t slot, uint32_t channel, uint16_t rate, uint16_t factor1, uint16_t factor2,
                      int32_t direction) {
  if (KsFlightTiming_IsUnlocked()) return KsFlightIntegration_Steer(slot, channel, rate, factor1, factor2, direction);
  uint16_t scale = g_simStepScale ? g_simStepScale : 1;
  return math2_fraction(math2_fraction(static_cast<uint16_t>(rate / scale), factor1), factor2);
}

void SteerRoll(uint32_t slot, KsFlightObject& object, KsCraftState& craft) {
  if (craft.rollState < 1 || craft.rollState > 3) return;
  // State 3 rolls without end and uses rollTarget only for its sign. States 1 and 2 take the
  // shorter way to the target angle.
  int32_t direction = craft.rollState == 3 ? (static_cast<int16_t>(craft.rollTarget) < 0 ? -1 : 1)
                                           : Direction(object.roll, craft.rollTarget);
  uint16_t step = SteeringStep(slot, kChannelRoll, craft.rollRate, craft.rollFactor1, craft.rollFactor2, direction);
  // A step that would reach or pass the target lands on it instead, so the craft does not swing
  // back and forth around it. State 4 marks the finished roll, which lets SteerHeading bank again.
  if (craft.rollState != 3 && step >= Distance(object.roll, craft.rollTarget)) {
    object.roll = craft.rollTarget;
    craft.rollState = 4;
    return;
  }
  object.roll = static_cast<uint16_t>(object.roll + direction * step);
}

// Pitch covers only the half circle from straight up to straight down. Going over either end is
// therefore written as the mirrored pitch with heading and roll turned by 0x8000.
void TurnOver(KsFlightObject& object) {
  object.heading = static_cast<uint16_t>(object.heading + 0x8000);
  object.roll = static_cast<uint16_t>(object.roll + 0x8000);
}

void SteerPitch(uint32_t slot, KsFlightObject& object, KsCraftState& craft) {
  if (craft.pitchState != 1 && craft.pitchState != 2) return;
  int32_t direction = craft.pitchState == 1 ? -1 : 1;
  uint16_t step =
      SteeringStep(slot, kChannelPitch, craft.pitchRate, craft.pitchFactor1, craft.pitchFactor2, direction);
  // A continuous turn passes its target without stopping. It can end only after going over the top
  // or bottom, where the flag is cleared.
  if (step >= Distance(object.pitch, craft.pitchTarget) && !craft.pitchContinuous) {
    object.pitch = craft.pitchTarget;
    craft.pitchState = 3;
    return;
  }
  if (craft.pitchState == 1) {
    uint16_t pitch = static_cast<uint16_t>(object.pitch - step);
    // A value above 0xDFFF means the subtraction went below 0. Pitch 0x0100 with step 0x0300 gives
    // 0xFE00, so the craft passed straight up and the new pitch is 0x0300 - 0x0100 = 0x0200.
    if (pitch <= 0xDFFF) {
      object.pitch = pitch;
      return;
    }
    // Past straight up: the nose comes down on the other side.
    object.pitch = static_cast<uint16_t>(step - object.pitch);
    TurnOver(object);
    // The same physical turn now increases the pitch value, so the state flips. With the flag
    // cleared, the turn stops at pitchTarget on this side.
    craft.pitchState = 2;
    craft.pitchContinuous = 0;
    return;
  }
  // The sum is kept in 32 bits so that it cannot wrap. Pitch 0x7F00 plus 0x0300 is 0x8200, which
  // mirrors to 0x10000 - 0x8200 = 0x7E00.
  uint32_t pitch = static_cast<uint32_t>(object.pitch) + step;
  if (pitch < 0x8000) {
    object.pitch = static_cast<uint16_t>(pitch);
    return;
  }
  // Past straight down.
  object.pitch = static_cast<uint16_t>(0x10000u - pitch);
  TurnOver(object);
  craft.pitchState = 1;
  craft.pitchContinuous = 0;
}

void SteerHeading(uint32_t slot, KsFlightObject& object, KsCraftState& craft) {
  if (craft.craftStatus == 2 || craft.headingState == 0 || craft.headingTarget == object.heading) return;
  int32_t direction = Direction(object.heading, craft.headingTarget);
  uint16_t step =
      SteeringStep(slot, kChannelHeading, craft.headingRate, craft.headingFactor1, craft.headingFactor2, direction);
  if (step >= Distance(object.heading, craft.headingTarget)) {
    object.heading = craft.headingTarget;
    craft.headingState = 3;
    // The frame that lands on the target adds no bank of its own, as the bank below is derived
    // from this step.
    step = 0;
  } else {
    object.heading = static_cast<uint16_t>(object.heading + direction * step);
  }
  // Banking writes to the same roll angle as SteerRoll, so it waits until no roll order is
  // running: state 0 is idle, 4 finished.
  if (craft.rollState != 0 && craft.rollState != 4) return;
  uint16_t factor = Definition(craft.definition)->bankFactor;
  int32_t bank = KsFlightTiming_IsUnlocked() ? KsFlightIntegration_Bank(slot, step, factor, direction)
                                             : math2_fraction(step, factor);
  object.roll = static_cast<uint16_t>(object.roll - direction * bank);
}

// Runs the altitude checks of AI craft, only when the timing says a reference step is due. The
// clock value returned on entry has to be given back at the end, so no return may be added in
// between.
void ReferenceWork(uint32_t slot, KsFlightObject& object, KsCraftState& craft) {
  if (!KsFlightTiming_ReferenceDue()) return;
  uint32_t saved = KsFlightTiming_EnterReference();
  bool control = (craft.ionSystemFlags & KS_CRAFT_SYSTEM_FLIGHT_CONTROL) != 0;
  // The climb has reached its altitude. aiPitch is set level and Speed copies it to the object in
  // the same frame when the status is 0.
  if (craft.climbFlag == 1 && control && object.z >= craft.aiTargetZ) {
    craft.climbFlag = 0;
    craft.aiPitch = DYNAMIX_LEVEL_PITCH;
  }
  if (craft.pullOutWatch == 1 && control) dynamix_pulloutdive(static_cast<uint16_t>(slot));
  KsFlightTiming_RestoreClock(saved);
}

void Speed(uint32_t slot, KsFlightObject& object, KsCraftState& craft, uint16_t engineFactor) {
  switch (craft.craftStatus) {
    case 0: {
      // This holds for the player's craft too, which skips the steering: its pitch comes from
      // aiPitch.
      object.pitch = craft.aiPitch;
      bool boost = SurfaceBoost();
      uint16_t top = static_cast<uint16_t>(craft.maxSpeed);
      if (boost) top = static_cast<uint16_t>(top * 3);
      int32_t power = craft.shieldRecharge + craft.laserRecharge;
      uint16_t share = math2_fraction(top, object.type == 2 ? 0x1000 : 0x2000);
      // Recharge settings that add up to 4 leave the top speed as it is; each point below or above
      // adds or takes one share. With a top of 1000 and a share of one eighth (125), a sum of 2
      // gives 1250 and a sum of 6 gives 750. Type 2 uses a sixteenth.
      uint16_t adjusted = static_cast<uint16_t>(top + (4 - power) * share);
      uint16_t commanded = math2_fraction(adjusted, engineFactor);
      // A craft above its commanded speed loses a flat amount per second, whatever its type's
      // deceleration. With the engines out the commanded speed is 0, so it coasts down to a stop.
      if (commanded < object.speed)
        dynamix_subvelocity(static_cast<uint16_t>(slot), boost ? 60 : 20);
      else
        dynamix_adjustvelocity(static_cast<uint16_t>(slot), commanded, 1, engineFactor);
      if (object.speed == commanded) KsFlightIntegration_Clear(slot, kChannelSpeed);
      break;
    }
    case 2:
      if (object.speed != 0) dynamix_subvelocity(static_cast<uint16_t>(slot), 20);
      // Tested again after the change above, so the channel is cleared in the very frame the craft
      // comes to rest.
      if (object.speed == 0) KsFlightIntegration_Clear(slot, kChannelSpeed);
      break;
    case 5:
      dynamix_addvelocity(static_cast<uint16_t>(slot),
                          craft.aiManeuverTimer2 ? 50 : craft.aiManeuverTimer ? 200 : 500);
      break;
    case 1:
    case 3:
    case 4:
    case 6:
      // These statuses keep the current speed and drop a running climb, dive watch, roll and pitch
      // turn. The heading order stays.
      KsFlightIntegration_Clear(slot, kChannelSpeed);
      craft.climbFlag = 0;
      craft.pullOutWatch = 0;
      craft.rollState = 0;
      craft.pitchState = 0;
      break;
    default:
      break;
  }
}

}  // namespace

uint16_t dynamix_enginefactor(KsCraftState* craft, uint8_t engineCount) {
  // On this early return the engineOutput words keep their old values.
  if (!(craft->ionSystemFlags & KS_CRAFT_SYSTEM_ENGINE) || engineCount == 0) return 0;
  uint32_t count = engineCount > 4 ? 4 : engineCount;
  uint32_t sum = 0;
  for (uint32_t j = 0; j < count; ++j) {
    // Each engine has two throttle words, four apart, and its output is their product. That layout
    // is why the count is capped at 4. Two engines, one at full and one at half output, average to
    // about three quarters, 0xC000.
    craft->engineOutput[j] = math2_fraction(craft->engineThrottle[j], craft->engineThrottle[j + 4]);
    sum += math2_fraction(craft->engineOutput[j], g_engineAverageFactorQ16ByCount[count]);
    if (sum > 0xffff) sum = 0xffff;
  }
  return static_cast<uint16_t>(sum);
}

void dynamix_addvelocity(uint16_t slot, uint16_t amount) {
  KsFlightObject* object = Object(slot);
  if (!object) return;
  if (KsFlightTiming_IsUnlocked()) {
    KsFlightIntegration_ChangeVelocity(slot, amount, 1);
    return;
  }
  // The divide leaves its remainder in g_mathDivideFractionQ16, which must be read before another
  // divide. An amount of 20 at scale 8 is 2.5 a frame: the speed rises by 2, then by 3 as the two
  // halves carry.
  uint32_t quotient = static_cast<uint32_t>(math2_divide(amount, g_simStepScale)) & 0xffff;
  uint32_t fraction = static_cast<uint32_t>(object->speedFraction) + g_mathDivideFractionQ16;
  uint32_t speed = object->speed + quotient + (fraction >> 16);
  object->speedFraction = static_cast<uint16_t>(fraction);
  object->speed = static_cast<uint16_t>(speed > uint32_t{DYNAMIX_MAX_SPEED} ? uint32_t{DYNAMIX_MAX_SPEED} : speed);
}

void dynamix_subvelocity(uint16_t slot, uint16_t amount) {
  KsFlightObject* object = Object(slot);
  if (!object) return;
  if (KsFlightTiming_IsUnlocked()) {
    KsFlightIntegration_ChangeVelocity(slot, amount, -1);
    return;
  }
  int32_t quotient = math2_divide(amount, g_simStepScale) & 0xffff;
  // The borrow has to be worked out before speedFraction is overwritten on the next line.
  int32_t borrow = object->speedFraction < g_mathDivideFractionQ16 ? 1 : 0;
  object->speedFraction = static_cast<uint16_t>(object->speedFraction - g_mathDivideFractionQ16);
  int32_t speed = static_cast<int32_t>(object->speed) - quotient - borrow;
  object->speed = static_cast<uint16_t>(speed < 0 ? 0 : speed);
}

void dynamix_adjustvelocity(uint16_t slot, uint16_t target, uint16_t mode, uint16_t engineFactor) {
  KsFlightObject* object = Object(slot);
  if (!object) return;
  if (target == object->speed) {
    KsFlightIntegration_Clear(slot, kChannelSpeed);
    return;
  }
  const KsCraftTypeDef* row = Definition(g_dynamicsCraftTypeIndex);
  if (target < object->speed) {
    if (mode != 1) {
      KsFlightIntegration_Clear(slot, kChannelSpeed);
      return;
    }
    // The drop is a share of the remaining gap, so braking eases off near the target. The minimum
    // of 1 keeps a small gap closing.
    uint16_t drop = math2_fraction(static_cast<uint16_t>(object->speed - target), row->deceleration);
    dynamix_subvelocity(slot, drop ? drop : 1);
    return;
  }
  // Dead engines still accelerate at a quarter of the type's rate.
  uint16_t base = math2_fraction(row->acceleration, 0x4000);
  if (base == 0) base = 1;
  // The engine factor scales only the part above the base. An acceleration of 80 has base 20, and
  // half engine power adds half of the other 60, giving 50.
  uint16_t step = static_cast<uint16_t>(
      base + math2_fraction(static_cast<uint16_t>(row->acceleration - base), engineFactor));
  if (SurfaceBoost()) step = static_cast<uint16_t>(step * 3);
  uint16_t gap = static_cast<uint16_t>(target - object->speed);
  // The per-second amount is held to the remaining gap, so the speed closes in gently and does not
  // shoot past the target.
  dynamix_addvelocity(slot, step < gap ? step : gap);
}

// Reads the craft from g_curCraft and the object from `slot`; the caller must have set both to the
// same craft.
void dynamix_pulloutdive(uint16_t slot) {
  KsFlightObject* object = Object(slot);
  KsCraftState* craft = g_curCraft;
  if (!object || !craft) return;
  int32_t height = object->z - craft->aiTargetZ;
  if (height <= 256) {
    craft->aiPitch = DYNAMIX_LEVEL_PITCH;
    craft->pitchState = 0;
    // ReferenceWork calls this only while the watch is 1, so 2 ends the checks for this dive.
    craft->pullOutWatch = 2;
    return;
  }
  // moveZ is read just below and must match the current attitude.
  if (object->moveStale) fview_calcrotatemove(object->pitch, object->heading, object);
  int32_t reach = -(object->genus == 0 ? 3 : 2) * static_cast<int32_t>(g_simStepScale) * object->moveZ;
  // In a dive moveZ is negative, which makes reach positive. With genus 0, scale 10 and moveZ -100
  // it is 3000: at height 5000 the dive goes on, at 2000 the pull-out starts. A climbing craft has
  // a negative reach and returns here.
  if (reach < height) return;
  if (craft->aiPitch > DYNAMIX_LEVEL_PITCH) {
    craft->pitchState = 1;
    // Aims halfway back to level: 0x6000 gives 0x5000. Later checks halve what is left as aiPitch
    // comes down.
    craft->pitchTarget = static_cast<uint16_t>((craft->aiPitch - DYNAMIX_LEVEL_PITCH) / 2 + DYNAMIX_LEVEL_PITCH);
  }
}

void dynamix_planedynamics(void) {
  for (uint32_t i = 0; i < FLIGHTOBJ_CRAFT; ++i) {
    KsFlightIntegration_ObserveCraft(i);
    KsFlightObject& object = g_objectTable[i];
    if (object.type == 0 || object.kind != 0) continue;
    int index = flightobj_craftindex(&object);
    if (index < 0) continue;
    KsCraftState& craft = g_craftTable[index];
    // The attitude before any step, compared at the end to see whether the direction vectors need
    // rebuilding.
    uint16_t heading = object.heading, pitch = object.pitch, roll = object.roll;
    // Both globals must be set before ReferenceWork and Speed, whose helpers read them.
    g_curCraft = &craft;
    g_dynamicsCraftTypeIndex = craft.definition;
    uint16_t engineFactor = dynamix_enginefactor(&craft, Definition(craft.definition)->engineCount);
    bool player = i == g_playerFlightState.slot;
    if (!player && (craft.ionSystemFlags & KS_CRAFT_SYSTEM_FLIGHT_CONTROL)) {
      SteerRoll(i, object, craft);
      // Noted before SteerPitch, which changes the state to 3 on arrival. Read afterwards, the
      // final landing on the target would not reach aiPitch.
      bool pitching = craft.pitchState == 1 || craft.pitchState == 2;
      SteerPitch(i, object, craft);
      // Mended: craft status 0 below copies aiPitch over the object's pitch,
      // and on its own that undid every pitch turn made here, so AI craft
      // never climbed or dived and a split-S never finished. While a pitch
      // turn runs, the integrated pitch stands: aiPitch follows it (the AI
      // reads aiPitch as the craft's pitch). Station keeping, the pull-out
      // and the level-off still set aiPitch with the pitch turn idle, and
      // the copy below takes their pitch over as before.
      if (pitching) craft.aiPitch = object.pitch;
      SteerHeading(i, object, craft);
    }
    // Comes before Speed, so that a pitch levelled here is already in aiPitch when status 0 copies
    // it.
    if (!player) ReferenceWork(i, object, craft);
    Speed(i, object, craft, engineFactor);
    KsFlightIntegration_ObserveCraft(i);
    craft.aiHeading = object.heading;
    if (object.heading != heading || object.pitch != pitch || object.roll != roll) {
      object.moveStale = 1;
      object.orientStale = 1;
    }
  }
}
