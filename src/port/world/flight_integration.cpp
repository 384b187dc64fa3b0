/*
 * Turns rates, steering, pushes and speeds into whole steps for one frame, keeping what each
 * division drops in s_state for the next frame. Most quantities go through Integrate, which
 * carries a remainder only while the direction stays the same; movement along the axes keeps a
 * plain signed remainder instead. The Observe functions look at the world under unlocked timing
 * and drop remainders whose input has ended or changed. The resets clear them when an object is
 * replaced or jumps, and pass that on to the reference motion, player timing and camera. Save and
 * Restore copy the whole state, the latter only after checking it.
 */
#include "port/world/flight_integration.h"

#include <cstdio>
#include <cstring>

#include "port/world/flight_camera.h"
#include "port/world/flight_timing.h"
#include "port/world/player_timing.h"
#include "port/world/reference_motion.h"

static KsFlightIntegrationState s_state;

// Rates are per second and a second has 236 ticks, so this is the usual divisor.
static const int64_t kTicksPerSecond = KS_FLIGHT_TICKS_PER_SECOND;
// Compared with the whole part of the 16.16 speed.
static const int32_t kMaxSpeed = 3600;
static const int32_t kPositionLimit = 0xFFFFFF;

static int8_t Sign(int64_t value) { return value > 0 ? 1 : value < 0 ? -1 : 0; }

// Saturates instead of wrapping, so an oversized result keeps its sign.
static int32_t Clamp32(int64_t value) {
  return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : (int32_t)value;
}

// The object's channel, or null where it integrates without a remainder.
static KsIntegrationChannel* Channel(uint32_t object, uint32_t channel) {
  if (object >= KS_FLIGHT_WORLD_OBJECTS || channel >= KS_INTEGRATION_CHANNELS) return nullptr;
  // Channels 0 to 5 exist for every object; 6 to 10 are stored from index 0 in the craft record.
  // Channel 7 of object 3 is craft[3].channels[1], while channel 7 of object 40 is null.
  if (channel < KS_INTEGRATION_OBJECT_CHANNELS) return &s_state.objects[object].channels[channel];
  if (object >= KS_FLIGHT_WORLD_CRAFT) return nullptr;
  return &s_state.craft[object].channels[channel - KS_INTEGRATION_OBJECT_CHANNELS];
}

static void ClearChannel(KsIntegrationChannel* channel) {
  if (channel) std::memset(channel, 0, sizeof *channel);
}

// The sign rule: the remainder joins the new product only while the sign
// stays; then the total is divided and the rest kept.
static int64_t Integrate(KsIntegrationChannel* channel, int8_t sign, int64_t product, int64_t divisor) {
  // At 100 per frame over a divisor of 236 the results are 0, 0 and 1, with remainders 100, 200
  // and 64. Without a channel each frame would give 0 and the motion would be lost.
  if (channel) {
    if (channel->sign == sign)
      product += channel->remainder;
    else
      channel->sign = sign;
    // The remainder takes the sign of the product, so negative amounts carry in the same way.
    channel->remainder = product % divisor;
  }
  return product / divisor;
}

static void ClearRange(uint32_t object, uint32_t first, uint32_t last) {
  for (uint32_t channel = first; channel <= last; ++channel) ClearChannel(Channel(object, channel));
}

// The zeroed record also forgets the observed homing target and tier.
static void ClearObject(uint32_t object) {
  if (object >= KS_FLIGHT_WORLD_OBJECTS) return;
  std::memset(&s_state.objects[object], 0, sizeof s_state.objects[object]);
  if (object < KS_FLIGHT_WORLD_CRAFT) std::memset(&s_state.craft[object], 0, sizeof s_state.craft[object]);
}

void KsFlightIntegration_ClearAll(void) { std::memset(&s_state, 0, sizeof s_state); }

void KsFlightIntegration_Clear(uint32_t object, uint32_t channel) { ClearChannel(Channel(object, channel)); }

void KsFlightIntegration_Reset(uint32_t object) {
  ClearObject(object);
  // Nobody carries a homing fraction across a change of target.
  for (KsFlightIntegrationObject& other : s_state.objects) {
    // Tier 0 means no guidance was observed. Without that test a cleared record, whose target
    // reads 0, would count as homing on object 0.
    if (other.homing_tier != 0 && other.homing_target == object) {
      ClearChannel(&other.channels[4]);
      ClearChannel(&other.channels[5]);
    }
  }
  // The other modules keep their own state for the slot, so they are told as well; otherwise a new
  // object in it would inherit the old one's history.
  KsReferenceMotion_Reset(object);
  KsPlayerTiming_ResetObject((uint16_t)object);
  KsFlightCamera_ResetObject((uint16_t)object);
}

void KsFlightIntegration_ClearPush(uint32_t object) { ClearRange(object, 1, 3); }

// The roll rate and the craft channels 6 to 10 are kept, since a jump in place ends neither
// turning nor a change of speed.
void KsFlightIntegration_Reposition(uint32_t object) {
  // The movement array is indexed directly and needs its own bounds check; ClearRange gets one
  // from Channel.
  if (object < KS_FLIGHT_WORLD_OBJECTS)
    std::memset(s_state.objects[object].movement, 0, sizeof s_state.objects[object].movement);
  ClearRange(object, 1, 5);
  KsReferenceMotion_Reposition(object);
  KsPlayerTiming_RepositionObject((uint16_t)object);
  KsFlightCamera_ResetObject((uint16_t)object);
}

// Keeps the movement remainders, the roll rate, homing and the speed change.
void KsFlightIntegration_ResetManeuver(uint32_t object) {
  ClearRange(object, 1, 3);
  if (object < KS_FLIGHT_WORLD_CRAFT) ClearRange(object, 6, 9);
}

void KsFlightIntegration_Observe(uint32_t object) {
  if (!KsFlightTiming_IsUnlocked() || object >= KS_FLIGHT_WORLD_OBJECTS) return;
  const KsFlightObject* item = KsFlightWorld_Object(object);
  // Type 0 marks an empty slot, so nothing may be left for the next object placed there.
  if (item->type == 0) {
    ClearObject(object);
    KsReferenceMotion_Reset(object);
    return;
  }
  KsFlightIntegrationObject& record = s_state.objects[object];
  if (item->rollRate == 0) ClearChannel(&record.channels[0]);
  if (item->genus == 5 || item->genus == 6) {
    const KsWarheadGuidance* guidance = KsFlightWorld_Guidance(object);
    uint8_t tier = guidance ? guidance->tier : 0;
    uint16_t target = guidance ? guidance->target : (uint16_t)KS_FLIGHT_WORLD_NO_OBJECT;
    // Compares with the guidance seen at the previous call, so a switch from one target straight
    // to another also starts without a fraction.
    if (tier == 0 || target == KS_FLIGHT_WORLD_NO_OBJECT || target != record.homing_target ||
        tier != record.homing_tier) {
      ClearChannel(&record.channels[4]);
      ClearChannel(&record.channels[5]);
    }
    // Kept for the next comparison, and for Reset, which searches these fields for objects homing
    // on the one it clears.
    record.homing_target = target;
    record.homing_tier = tier;
  }
  const KsCraftState* craft = KsFlightWorld_Craft(object);
  if (item->kind == 0 && craft) {
    // A disabled craft (no working subsystem left) gets no push.
    for (uint32_t axis = 0; axis < 3; ++axis)
      if (craft->ionSystemFlags == 0 || KsFlightWorld_Push(craft, axis) == 0) ClearChannel(&record.channels[1 + axis]);
  }
}

void KsFlightIntegration_ObserveCraft(uint32_t slot) {
  if (!KsFlightTiming_IsUnlocked() || slot >= KS_FLIGHT_WORLD_CRAFT) return;
  const KsFlightObject* item = KsFlightWorld_Object(slot);
  const KsCraftState* craft = KsFlightWorld_Craft(slot);
  // Here the speed change, channel 10, goes too; the next case clears only 6 to 9 and keeps it.
  if (item->type == 0 || item->kind != 0 || !craft) {
    ClearRange(slot, 6, 10);
    return;
  }
  if (slot == KsFlightWorld_Get()->player->slot || !(craft->ionSystemFlags & KS_CRAFT_SYSTEM_FLIGHT_CONTROL)) {
    ClearRange(slot, 6, 9);
    return;
  }
  if (craft->rollState < 1 || craft->rollState > 3) ClearChannel(Channel(slot, 6));
  // Not null, as slot is below 28 and 7 is a craft channel.
  int8_t pitch_sign = Channel(slot, 7)->sign;
  // State 1 goes with a sign of 0 or below, state 2 with 0 or above. A fraction left from pitching
  // the other way, such as sign 1 in state 1, is dropped.
  int pitching = (craft->pitchState == 1 && pitch_sign <= 0) || (craft->pitchState == 2 && pitch_sign >= 0);
  if (!pitching) ClearChannel(Channel(slot, 7));
  // A craft braking to a stop (status 2) does not turn its heading.
  int heading = craft->craftStatus != 2 && craft->headingState && item->heading != craft->headingTarget &&
                craft->headingRate != 0 && craft->headingFactor1 != 0 && craft->headingFactor2 != 0;
  if (!heading) ClearChannel(Channel(slot, 8));
  // The bank follows the heading steering only while roll steering leaves
  // the bank to it.
  if (!heading || (craft->rollState != 0 && craft->rollState != 4)) ClearChannel(Channel(slot, 9));
}

int32_t KsFlightIntegration_Rate(uint32_t object, uint32_t channel, int32_t rate, int32_t ticks, int32_t divisor) {
  // Also keeps a zero divisor out of the division and leaves the channel untouched.
  if (divisor < 1) return 0;
  // With rate 100, 4 ticks and divisor 236 the first frame gives 400 / 236 = 1, remainder 164, and
  // the second 564 / 236 = 2, remainder 92: 3 in all, the same as one frame of 8 ticks.
  int64_t product = (int64_t)ticks * rate;
  return Clamp32(Integrate(Channel(object, channel), Sign(product), product, divisor));
}

uint16_t KsFlightIntegration_Steer(uint32_t object, uint32_t channel, uint16_t rate, uint16_t fraction_a,
                                   uint16_t fraction_b, int32_t direction) {
  // Makes 0xFFFF exactly 1.0: rate 236 over 2 ticks gives 2 with both fractions full, and 1 with
  // one of them at 0x8000.
  uint64_t a = fraction_a == 0xFFFF ? 65536 : fraction_a;
  uint64_t b = fraction_b == 0xFFFF ? 65536 : fraction_b;
  // rate x ticks stays below 2^32 and a x b at most 2^32, so the product
  // and any remainder (below 236 x 2^32) fit 64 unsigned bits.
  uint64_t product = (uint64_t)rate * KsFlightWorld_Ticks() * (a * b);
  const uint64_t divisor = (uint64_t)kTicksPerSecond << 32;
  // The direction serves only the sign rule. The returned step is a magnitude, so the caller has
  // to apply the direction itself.
  int8_t sign = rate == 0 || a == 0 || b == 0 ? 0 : Sign(direction);
  KsIntegrationChannel* record = Channel(object, channel);
  // Repeats the rule of Integrate in unsigned arithmetic, because the product can exceed the
  // signed 64-bit range.
  if (record) {
    if (record->sign == sign)
      product += (uint64_t)record->remainder;
    else
      record->sign = sign;
    // Below 236 x 2^32, so it fits the signed field.
    record->remainder = (int64_t)(product % divisor);
  }
  uint64_t step = product / divisor;
  return step > 0xFFFF ? 0xFFFF : (uint16_t)step;
}

int32_t KsFlightIntegration_Bank(uint32_t slot, int32_t amount, uint16_t fraction, int32_t direction) {
  // A full fraction takes the amount whole and signed; any other uses its low 16 bits. Amount 3 at
  // 0x8000 gives 98304 / 65536 = 1, remainder 32768, and in the next frame 2, remainder 0.
  int64_t product = fraction == 0xFFFF ? (int64_t)amount * 65536 : (int64_t)(amount & 0xFFFF) * fraction;
  int8_t sign = fraction == 0 ? 0 : Sign(direction);
  KsIntegrationChannel* channel = slot < KS_FLIGHT_WORLD_CRAFT ? Channel(slot, 9) : nullptr;
  return Clamp32(Integrate(channel, sign, product, 65536));
}

uint16_t KsFlightIntegration_ChangeVelocity(uint32_t object, uint16_t rate, int32_t direction) {
  KsFlightObject* item = KsFlightWorld_Object(object);
  if (!item) return 0;
  const KsFlightWorld* world = KsFlightWorld_Get();
  // Scaled by 65536 to give a 16.16 increment: rate 100 over 8 ticks is 52428800 / 236 = 222155,
  // about 3.39 speed units, with remainder 220.
  int64_t product = (int64_t)KsFlightWorld_Ticks() * rate * 65536;
  int8_t sign = rate == 0 ? 0 : Sign(direction);
  KsIntegrationChannel* channel = object < KS_FLIGHT_WORLD_CRAFT ? Channel(object, 10) : nullptr;
  int64_t increment = Integrate(channel, sign, product, kTicksPerSecond);  // 16.16
  *world->divide_fraction = (uint16_t)(increment & 0xFFFF);
  // Joins the whole and fractional fields so that a carry between them needs no extra step.
  int64_t speed = ((int64_t)item->speed << 16) | item->speedFraction;
  int ended = 0;
  if (direction >= 1) {
    speed += increment;
    if (speed >= (int64_t)kMaxSpeed << 16) speed = (int64_t)kMaxSpeed << 16, ended = 1;
  } else {
    speed -= increment;
    // Only a negative direction stops at 0; direction 0 also subtracts, but without this floor.
    if (direction < 0 && speed <= 0) speed = 0;
    ended = speed == 0;
  }
  // At the cap or at rest the leftover is dropped, so it cannot add to a later change.
  if (ended) ClearChannel(channel);
  uint32_t packed = (uint32_t)speed;  // a borrow without a floor wraps as the 16-bit fields did
  item->speed = (uint16_t)(packed >> 16);
  item->speedFraction = (uint16_t)(packed & 0xFFFF);
  return item->speed;
}

void KsFlightIntegration_Move(uint32_t object) {
  const KsFlightObject* item = KsFlightWorld_Object(object);
  if (!item) {
    // The deltas are shared by all objects, so they are zeroed to keep the previous object's from
    // being applied again.
    for (uint32_t axis = 0; axis < 3; ++axis) *KsFlightWorld_MoveDelta(axis) = 0;
    return;
  }
  // Speed is scaled by 4660 / 256, about 18.2, and rounded to nearest: speed 100 becomes 1820
  // units per second.
  int64_t distance = (int64_t)KsFlightWorld_Ticks() * (((int64_t)item->speed * 4660 + 128) >> 8);
  const int64_t divisor = kTicksPerSecond * 32768;  // 0x760000
  for (uint32_t axis = 0; axis < 3; ++axis) {
    // The direction of motion (moveX, moveY, moveZ), not the orientation's
    // first row: the object moves where it heads, whatever way it faces.
    int64_t total = KsFlightWorld_Direction(item, axis) * distance + s_state.objects[object].movement[axis];
    // No sign rule here: the remainder is signed and simply joins the next total, even when the
    // direction turns round.
    s_state.objects[object].movement[axis] = total % divisor;
    *KsFlightWorld_MoveDelta(axis) = (int32_t)(total / divisor);
  }
}

// Does not move the object. It drops the movement fraction on an axis where the position lies
// beyond 16,777,215 either way.
void KsFlightIntegration_ClampPosition(uint32_t object) {
  const KsFlightObject* item = KsFlightWorld_Object(object);
  if (!item) return;
  for (uint32_t axis = 0; axis < 3; ++axis)
    if (KsFlightWorld_Position(item, axis) < -kPositionLimit || KsFlightWorld_Position(item, axis) > kPositionLimit)
      s_state.objects[object].movement[axis] = 0;
}

void KsFlightIntegration_Push(uint32_t object, uint32_t axis, int32_t* remaining, int32_t limit,
                              int32_t* accumulator) {
  if (!remaining || !accumulator) return;
  int64_t push = *remaining;
  // Limits the push applied per second, not per frame, as the step is still scaled by ticks / 236.
  int64_t step = push > limit ? limit : push < -(int64_t)limit ? -(int64_t)limit : push;
  KsIntegrationChannel* channel = axis < 3 ? Channel(object, axis + 1) : nullptr;
  // With 1000 remaining, a limit of 500 and 8 ticks, 4000 / 236 moves 16 and carries 224; 984 of
  // the push is left.
  int64_t moved = Integrate(channel, Sign(step), (int64_t)KsFlightWorld_Ticks() * step, kTicksPerSecond);
  // Never beyond what is left of the push.
  if (moved > INT32_MAX || moved < INT32_MIN) moved = push;
  // A frame longer than a second could overshoot: a push of 1 over 472 ticks comes to 2 and is cut
  // back to 1.
  if (push > 0 && moved > push) moved = push;
  if (push < 0 && moved < push) moved = push;
  if (push == 0) moved = 0;
  *remaining = (int32_t)(push - moved);
  *accumulator = (int32_t)((int64_t)*accumulator + moved);
  // A used-up push leaves no fraction for the next one.
  if (*remaining == 0) ClearChannel(channel);
}

int16_t KsFlightIntegration_Home(uint32_t object, uint32_t channel, int16_t current, int16_t target, uint16_t rate) {
  // Angles wrap at 16 bits, so the turn goes the short way: from 28672 to -28672 the difference of
  // -57344 becomes 8192.
  int16_t difference = (int16_t)(target - current);
  int8_t sign = Sign(difference);
  KsIntegrationChannel* record = Channel(object, channel);
  int64_t step = Integrate(record, sign, (int64_t)rate * KsFlightWorld_Ticks() * sign, kTicksPerSecond);
  // Widened first, because -32768 has no positive counterpart in 16 bits.
  int64_t distance = difference < 0 ? -(int64_t)difference : difference;
  // A step that reaches or passes the target ends exactly on it, and so does a difference of 0;
  // the fraction is then cleared.
  if ((step < 0 ? -step : step) < distance) return (int16_t)(current + step);
  ClearChannel(record);
  return target;
}

void KsFlightIntegration_Save(KsFlightIntegrationState* out) {
  if (out) std::memcpy(out, &s_state, sizeof s_state);
}

// A remainder and sign that the integration could have left: carrying such
// a remainder into the next product cannot overflow.
static bool InRange(const KsIntegrationChannel& channel, int64_t divisor, bool never_negative) {
  // For unsigned quantities the lower bound is -1, so 0 is the smallest remainder accepted.
  return channel.remainder < divisor && channel.remainder > (never_negative ? -1 : -divisor) && channel.sign >= -1 &&
         channel.sign <= 1;
}

// Returns 0 so that Restore can return its result directly.
static int Refuse(char* message, size_t capacity, const char* what, uint32_t object, uint32_t channel) {
  if (message && capacity)
    std::snprintf(message, capacity, "Motion integration record: %s %u of object %u is out of range", what,
                  (unsigned)channel, (unsigned)object);
  return 0;
}

int KsFlightIntegration_Restore(const KsFlightIntegrationState* state, char* message, size_t capacity) {
  // No record counts as success and keeps the present state.
  if (!state) return 1;
  const int64_t kMoveDivisor = kTicksPerSecond * 32768;
  const int64_t kSteerDivisor = kTicksPerSecond << 32;
  for (uint32_t object = 0; object < KS_FLIGHT_WORLD_OBJECTS; ++object) {
    const KsFlightIntegrationObject& record = state->objects[object];
    for (uint32_t axis = 0; axis < 3; ++axis)
      if (record.movement[axis] >= kMoveDivisor || record.movement[axis] <= -kMoveDivisor)
        return Refuse(message, capacity, "movement axis", object, axis);
    for (uint32_t channel = 0; channel < KS_INTEGRATION_OBJECT_CHANNELS; ++channel)
      if (!InRange(record.channels[channel], kTicksPerSecond, false))
        return Refuse(message, capacity, "channel", object, channel);
  }
  for (uint32_t slot = 0; slot < KS_FLIGHT_WORLD_CRAFT; ++slot) {
    for (uint32_t i = 0; i < KS_INTEGRATION_CRAFT_CHANNELS; ++i) {
      uint32_t channel = KS_INTEGRATION_OBJECT_CHANNELS + i;
      // 6..8 steering (unsigned products), 9 the bank, 10 the speed change.
      bool steering = channel <= 8;
      // Each limit must match the divisor used by the function that writes the channel; a change
      // there has to be made here too.
      int64_t divisor = steering ? kSteerDivisor : channel == 9 ? 65536 : kTicksPerSecond;
      if (!InRange(state->craft[slot].channels[i], divisor, steering))
        return Refuse(message, capacity, "channel", slot, channel);
    }
  }
  // Reached only after every record passed, so a refusal leaves no half-restored state.
  std::memcpy(&s_state, state, sizeof s_state);
  return 1;
}
