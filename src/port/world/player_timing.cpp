/*
 * Turns per-frame control amounts into steps for however many ticks a frame lasted, in integers,
 * with the leftover of every division kept per channel in s_timing. BeginControls compares the
 * present control context with the stored one and decides which leftovers survive; the scaling,
 * slewing, roll and camera functions then spend and renew them. A restored or resumed record is
 * shielded from ResetControls by s_restoredControls until BeginControls next runs. A separate
 * record, s_recovery, holds the player's position from the last reference period and is renewed by
 * RecordRecovery. Both records can be saved and put back.
 */
#include "port/world/player_timing.h"

#include <cstdio>
#include <cstring>

#include "port/world/flight_timing.h"
#include "port/world/flight_world.h"

static KsPlayerTimingRecord s_timing;
static KsPlayerRecovery s_recovery;
// Set by a restore or a resume. While it is set ResetControls leaves s_timing alone; BeginControls
// clears it.
static uint8_t s_restoredControls = 0;

static const int64_t kTicksPerSecond = KS_FLIGHT_TICKS_PER_SECOND;

static int8_t Sign(int64_t value) { return value > 0 ? 1 : value < 0 ? -1 : 0; }

static int32_t Clamp32(int64_t value) {
  return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : (int32_t)value;
}

// Also zeroes `valid`, so the next BeginControls sees a new context whatever the slots hold.
static void ClearRecord(void) { std::memset(&s_timing, 0, sizeof s_timing); }

static void ClearChannel(uint32_t channel) {
  s_timing.remainders[channel] = 0;
  s_timing.signs[channel] = 0;
}

// The sign rule: a remainder carries over only while the integrated amount
// keeps its sign. Returns the channel's remainder to add.
static int64_t Carried(uint32_t channel, int8_t sign) {
  // A changed sign is stored here and the old remainder is ignored; Integrate then overwrites it.
  // An amount of 0 counts as a sign of its own, so a centred control drops its fraction.
  if (s_timing.signs[channel] == sign) return s_timing.remainders[channel];
  s_timing.signs[channel] = sign;
  return 0;
}

// amount x ticks + carried remainder, divided with the remainder kept.
static int64_t Integrate(uint32_t channel, int64_t amount, int64_t divisor, uint16_t ticks) {
  // Callers pass amounts of at most 32 bits and ticks has 16, so the product fits 64 bits with
  // ample room. Example: amount 100 over 5 ticks with divisor 236 gives 500, so 2 with 28 kept;
  // the next such frame has 528, so 2 with 56 kept.
  int64_t total = amount * ticks;
  // An unknown channel has nowhere to keep a fraction: the result is truncated and the rest is
  // lost.
  if (channel >= KS_PLAYER_TIMING_CHANNELS) return total / divisor;
  total += Carried(channel, Sign(amount));
  // The remainder takes the sign of the total, so negative amounts mirror positive ones: -500
  // gives -2 and keeps -28.
  s_timing.remainders[channel] = total % divisor;
  return total / divisor;
}

void KsPlayerTiming_Reset(void) {
  ClearRecord();
  std::memset(&s_recovery, 0, sizeof s_recovery);
  s_restoredControls = 0;
}

void KsPlayerTiming_ResetControls(void) {
  if (s_restoredControls || *KsFlightWorld_Get()->replay_view_mode) return;
  ClearRecord();
}

void KsPlayerTiming_ResumeControls(void) { s_restoredControls = 1; }

static KsCraftState* PlayerCraft(void) { return KsFlightWorld_Get()->player->craft; }

// A player without a craft counts as unable to roll.
static int CanRoll(void) {
  const KsCraftState* craft = PlayerCraft();
  return craft && (craft->ionSystemFlags & KS_CRAFT_SYSTEM_FLIGHT_CONTROL);
}

void KsPlayerTiming_BeginControls(void) {
  const KsFlightWorld* world = KsFlightWorld_Get();
  const KsFlightCameraState* camera = world->camera;
  uint32_t flags = 0;
  if (camera->chase) flags |= KS_PLAYER_CONTROL_CHASE;
  if (camera->manual) flags |= KS_PLAYER_CONTROL_MANUAL;
  if (*world->hyperspace) flags |= KS_PLAYER_CONTROL_HYPERSPACE;
  if (world->player->ejected) flags |= KS_PLAYER_CONTROL_SUPPRESS;
  if (!CanRoll()) flags |= KS_PLAYER_CONTROL_NO_ROLL;
  // Bit 0 is a zoom key, read only by the manual camera. Outside that camera it is masked off, so
  // pressing it does not disturb the stick fractions.
  flags |= *world->flight_key_mods & (camera->manual ? 0x0F : 0x0E);

  s_restoredControls = 0;
  // Bits 1 to 3 are left out of the comparison, so a change in those alone is handled below as a
  // modifier change. A change in any other flag, the player's slot, the craft or the camera target
  // starts a new record, roll value included.
  int same = s_timing.valid && s_timing.player_slot == world->player->slot &&
             s_timing.cockpit_craft == world->player->craftDefinition && s_timing.camera_target == camera->target &&
             ((s_timing.control_flags ^ flags) & ~(uint32_t)0x0E) == 0;
  if (!same) {
    ClearRecord();
  } else if (s_timing.control_flags != flags) {
    // A modifier changed: the stick and camera channels start afresh, the
    // roll channels keep their fractions.
    for (uint32_t channel = 0; channel < 8; ++channel) ClearChannel(channel);
  }
  // Stored after the clearing above, which would otherwise wipe the new context.
  s_timing.player_slot = world->player->slot;
  s_timing.cockpit_craft = world->player->craftDefinition;
  s_timing.camera_target = camera->target;
  s_timing.control_flags = flags;
  s_timing.valid = 1;
}

int32_t KsPlayerTiming_Scale(uint32_t channel, int32_t value) {
  return KsPlayerTiming_ScaleTicks(channel, value, KsFlightWorld_Ticks());
}

int32_t KsPlayerTiming_ScaleTicks(uint32_t channel, int32_t value, uint16_t ticks) {
  return Clamp32(Integrate(channel, value, kTicksPerSecond, ticks));
}

int16_t KsPlayerTiming_Slew(uint32_t channel, int16_t current, int16_t target) {
  return KsPlayerTiming_SlewTicks(channel, current, target, KsFlightWorld_Ticks());
}

int16_t KsPlayerTiming_SlewTicks(uint32_t channel, int16_t current, int16_t target, uint16_t ticks) {
  // The cast wraps, so the way to the target is the short one around the 16-bit range: from 32000
  // to -32000 the difference is 1536, not -64000. The distance is held in 32 bits because -32768
  // has no positive 16-bit counterpart.
  int16_t difference = (int16_t)(target - current);
  int32_t distance = difference < 0 ? -(int32_t)difference : difference;
  int known = channel < KS_PLAYER_TIMING_CHANNELS;
  // Close enough to land at once. The fraction goes too, or it would leak into the next slew.
  if (distance <= 7) {
    if (known) ClearChannel(channel);
    return target;
  }
  int unlocked = KsFlightTiming_IsUnlocked();
  uint16_t interval = KsFlightTiming_ReferenceTicks();
  // Steps per second: from the reference interval under unlocked timing, from the world's own
  // scale otherwise. The interval is a divisor here and in Integrate, so it must not be 0.
  int32_t scale = unlocked ? kTicksPerSecond / interval : *KsFlightWorld_Get()->sim_step_scale;
  // The step for one reference period. A scale of 4 or less covers the whole distance; otherwise
  // it is about 4/scale of it, and at least 4 so that the slew cannot stall. With scale 8 and
  // distance 100 the step is 100 / 8 * 4 = 48.
  int32_t step = scale <= 4 ? distance : distance < scale ? 4 : distance / scale * 4;
  if (difference < 0) step = -step;
  int64_t moved = step;
  // Only unlocked timing spreads the step over ticks: a step of 48 with an interval of 29 moves 1
  // in a one-tick frame and keeps 19. Native timing applies the whole step.
  if (unlocked) moved = Integrate(channel, step, interval, ticks);
  // A long frame can integrate past the target: 48 over 87 ticks with interval 29 is 144 for a
  // distance of 100. Such a move ends exactly on the target below instead of overshooting.
  if (unlocked ? (moved > -distance && moved < distance) : (step < 0 ? -step : step) < distance)
    return (int16_t)(current + moved);
  if (known) ClearChannel(channel);
  return target;
}

int32_t KsPlayerTiming_RollStep(int16_t input) { return KsPlayerTiming_RollStepTicks(input, KsFlightWorld_Ticks()); }

int32_t KsPlayerTiming_RollStepTicks(int16_t input, uint16_t ticks) {
  const KsFlightWorld* world = KsFlightWorld_Get();
  const KsCraftState* craft = PlayerCraft();
  // Without roll control the stored roll value is left as it is; BeginControls clears it when the
  // no-roll flag changes.
  if (!craft || !CanRoll()) return 0;
  int32_t rate = world->percentage(craft->rollRate, 0x3000);
  // Full stick deflection asks for about half the rate: input 16384 with rate 1000 gives 16384 *
  // 500 >> 15 = 250.
  int16_t target = (int16_t)(((int32_t)input * (rate / 2)) >> 15);
  // Two stages with separate fractions: channel 8 moves the roll value toward its target, then
  // channel 9 turns that value into this frame's share. The slew comes first so that the step uses
  // the new value.
  s_timing.roll = KsPlayerTiming_SlewTicks(8, s_timing.roll, target, ticks);
  if (KsFlightTiming_IsUnlocked()) return KsPlayerTiming_ScaleTicks(9, s_timing.roll, ticks);
  return world->framerate_adjust(s_timing.roll);
}

// A camera turn scaled to the frame; a quotient beyond 32 bits gives its
// sign's fill (0 or -1), as the camera code always did.
static int32_t CameraTurn(uint32_t channel, int32_t value, uint16_t ticks) {
  int64_t turn = Integrate(channel, value, kTicksPerSecond, ticks);
  if (turn > INT32_MAX || turn < INT32_MIN) return turn < 0 ? -1 : 0;
  return (int32_t)turn;
}

int16_t KsPlayerTiming_ManualCamera(void) { return KsPlayerTiming_ManualCameraTicks(KsFlightWorld_Ticks()); }

int16_t KsPlayerTiming_ManualCameraTicks(uint16_t ticks) {
  const KsFlightWorld* world = KsFlightWorld_Get();
  KsFlightCameraState* camera = world->camera;
  // The casts let both offsets wrap around the 16-bit range instead of stopping at its ends.
  camera->headingOffset = (int16_t)(camera->headingOffset + CameraTurn(4, *world->scaled_input_yaw, ticks));
  camera->pitchOffset = (int16_t)(camera->pitchOffset + CameraTurn(5, *world->scaled_input_pitch, ticks));

  uint16_t zoom_keys = *world->flight_key_mods & 0x0F;
  // Zoom runs only with exactly one of the two keys and no other modifier. Anything else puts the
  // speed back to its starting 32 and drops both zoom fractions, so the next press starts slowly
  // again.
  if (zoom_keys != 1 && zoom_keys != 2) {
    camera->zoomSpeed = 32;
    ClearChannel(6);
    ClearChannel(7);
    return camera->chaseDistance;
  }
  // The speed grows by 32 per reference period, from 32 to the cap of 1024 in 31 periods.
  int32_t speed = camera->zoomSpeed + (int32_t)Integrate(6, 32, KsFlightTiming_ReferenceTicks(), ticks);
  if (speed > 1023) {
    speed = 1024;
    ClearChannel(6);
  }
  camera->zoomSpeed = (int16_t)speed;
  // Key 1 shortens the distance and key 2 lengthens it, by `speed` units per second.
  int32_t zoom = camera->chaseDistance + KsPlayerTiming_ScaleTicks(7, zoom_keys == 1 ? -speed : speed, ticks);
  // The distance stays within 768 to 5120. At either end the fraction is dropped, so it cannot
  // carry over into the next move.
  if (zoom < 769 || zoom > 5119) {
    zoom = zoom < 769 ? 768 : 5120;
    ClearChannel(7);
  }
  camera->chaseDistance = (int16_t)zoom;
  return camera->chaseDistance;
}

static int LivePlayer(void) {
  const KsPlayerFlightState* player = KsFlightWorld_Get()->player;
  return player->object && player->object->type != 0;
}

// Needs a player object; callers check for one first. Storing the advance serial stops
// RecordRecovery from producing a position again within the same advance.
static void SeedRecovery(void) {
  const KsPlayerFlightState* player = KsFlightWorld_Get()->player;
  for (uint32_t axis = 0; axis < 3; ++axis) s_recovery.position[axis] = KsFlightWorld_Position(player->object, axis);
  s_recovery.slot = player->slot;
  s_recovery.advance_serial = KsFlightTiming_AdvanceSerial();
  s_recovery.valid = 1;
}

void KsPlayerTiming_ResetRecovery(void) {
  std::memset(&s_recovery, 0, sizeof s_recovery);
  // Native timing needs no seed, since RecordRecovery then reads the object's previous position.
  if (!KsFlightTiming_IsUnlocked() || !LivePlayer()) return;
  ClearRecord();
  s_restoredControls = 0;
  SeedRecovery();
}

void KsPlayerTiming_ResetObject(uint16_t slot) {
  const KsFlightWorld* world = KsFlightWorld_Get();
  // The fractions belong to the player and the camera target, so a reset of any other object
  // leaves them alone.
  if (slot == world->player->slot || slot == world->camera->target || (s_timing.valid && slot == s_timing.player_slot))
    ClearRecord();
  // Only `valid` is dropped. The serial stays, so this advance still yields no second position,
  // and the next one due falls back to the object's previous position.
  if (s_recovery.valid && s_recovery.slot == slot) s_recovery.valid = 0;
}

void KsPlayerTiming_RepositionObject(uint16_t slot) {
  // The reset must come before the seed, or it would invalidate the position just taken.
  KsPlayerTiming_ResetObject(slot);
  if (KsFlightTiming_IsUnlocked() && slot == KsFlightWorld_Get()->player->slot && LivePlayer()) SeedRecovery();
}

int KsPlayerTiming_RecordRecovery(int32_t out_position[3]) {
  const KsPlayerFlightState* player = KsFlightWorld_Get()->player;
  if (!player->object) return 0;
  if (!KsFlightTiming_IsUnlocked()) {
    for (uint32_t axis = 0; axis < 3; ++axis) out_position[axis] = KsFlightWorld_Previous(player->object, axis);
    return 1;
  }
  // Under unlocked timing a position comes out only when reference work is due, and once per
  // advance however often this is called.
  if (!KsFlightTiming_ReferenceDue() || KsFlightTiming_AdvanceSerial() == s_recovery.advance_serial) return 0;
  int recorded = s_recovery.valid && s_recovery.slot == player->slot;
  // The caller gets the position of the period before; it has to be copied out before SeedRecovery
  // overwrites it with the current one.
  for (uint32_t axis = 0; axis < 3; ++axis)
    out_position[axis] = recorded ? s_recovery.position[axis] : KsFlightWorld_Previous(player->object, axis);
  SeedRecovery();
  return 1;
}

void KsPlayerTiming_Save(KsPlayerTimingRecord* out_record, KsPlayerRecovery* out_recovery) {
  if (out_record) std::memcpy(out_record, &s_timing, sizeof s_timing);
  if (out_recovery) std::memcpy(out_recovery, &s_recovery, sizeof s_recovery);
}

// The divisor a channel's remainder is kept under: the slewing channels and
// the zoom speed integrate per reference period, the others per second.
static int64_t ChannelDivisor(uint32_t channel) {
  return channel == 0 || channel == 1 || channel == 6 || channel == 8 ? (int64_t)KsFlightTiming_ReferenceTicks()
                                                                      : kTicksPerSecond;
}

// Channels first..last of a record from a file: every remainder inside its
// divisor and every sign -1, 0 or 1, so that carrying a remainder into the
// next product can never overflow.
static int ChannelsInRange(const KsPlayerTimingRecord* record, uint32_t first, uint32_t last, char* message,
                           size_t capacity) {
  for (uint32_t channel = first; channel <= last; ++channel) {
    int64_t remainder = record->remainders[channel], divisor = ChannelDivisor(channel);
    int8_t sign = record->signs[channel];
    if (remainder > -divisor && remainder < divisor && sign >= -1 && sign <= 1) continue;
    if (message && capacity)
      std::snprintf(message, capacity, "Player control record: channel %u is out of range", (unsigned)channel);
    return 0;
  }
  return 1;
}

int KsPlayerTiming_Restore(const KsPlayerTimingRecord* record, const KsPlayerRecovery* recovery, char* message,
                           size_t capacity) {
  // Checked before anything is copied, so a refusal leaves both records untouched.
  if (record && !ChannelsInRange(record, 0, KS_PLAYER_TIMING_CHANNELS - 1, message, capacity)) return 0;
  if (record) std::memcpy(&s_timing, record, sizeof s_timing);
  if (recovery) std::memcpy(&s_recovery, recovery, sizeof s_recovery);
  // Shields the restored fractions from the next ResetControls. BeginControls still compares the
  // restored context with the live one and clears the record if they differ.
  s_restoredControls = 1;
  return 1;
}

int KsPlayerTiming_RestoreRoll(const KsPlayerTimingRecord* record, char* message, size_t capacity) {
  if (record && !ChannelsInRange(record, 8, KS_PLAYER_TIMING_CHANNELS - 1, message, capacity)) return 0;
  // A roll put into a record without a context would be wiped by the next BeginControls, so the
  // context is set up first. This must precede setting the flag, which BeginControls clears.
  if (!s_timing.valid) KsPlayerTiming_BeginControls();
  s_restoredControls = 1;
  if (!record) return 1;
  s_timing.roll = record->roll;
  for (uint32_t channel = 8; channel < KS_PLAYER_TIMING_CHANNELS; ++channel) {
    s_timing.remainders[channel] = record->remainders[channel];
    s_timing.signs[channel] = record->signs[channel];
  }
  return 1;
}
