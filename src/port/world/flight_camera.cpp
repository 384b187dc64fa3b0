/*
 * Works out the camera's angles and eye point for a drawn frame and hands the angles to the
 * engine's calc_view. Replay viewing is passed on first; otherwise the target and chase flag
 * choose between a lagged chase view, the target's own view and a view turned toward the player's
 * craft. Past orientations sit in a ring in the engine's camera record, while s_chase holds the
 * matching stamps for unlocked timing. The stamps follow the flight timing's movement ticks, so
 * that lag is measured in game time, not in frames drawn.
 */
#include "port/world/flight_camera.h"

#include <cstdio>
#include <cstring>

#include "port/config/profile.h"
#include "port/world/flight_timing.h"
#include "port/world/flight_world.h"

// stamps[i] belongs to historyRoll, historyPitch and historyHeading [i] of the camera record, so
// the two must be written together.
static KsFlightCameraChase s_chase;

enum : uint32_t { kLagEntries = 5, kLagIntervals = 5 };

struct Orientation {
  int16_t roll, pitch, heading;
};

// With valid at 0 the next unlocked chase refills the whole ring from the target instead of
// reading old entries.
void KsFlightCamera_ResetChase(void) { std::memset(&s_chase, 0, sizeof s_chase); }

// The tracked object can differ from the camera's target until the next update, so both are
// compared.
void KsFlightCamera_ResetObject(uint16_t object) {
  if (object == KsFlightWorld_Get()->camera->target || (s_chase.valid && object == s_chase.tracked))
    KsFlightCamera_ResetChase();
}

void KsFlightCamera_SaveTiming(KsFlightCameraChase* out) {
  if (out) std::memcpy(out, &s_chase, sizeof s_chase);
}

// What the chase history could have recorded: every entry stamped at or
// before the last record.
static const char* ChaseFault(const KsFlightCameraChase* chase) {
  if (chase->valid > 1) return "its valid flag is not 0 or 1";
  // The tracked slot counts only while valid is set, so a cleared record passes.
  if (chase->valid && chase->tracked >= KS_FLIGHT_WORLD_OBJECTS) return "its tracked object is beyond the object table";
  for (uint64_t stamp : chase->stamps)
    if (stamp > chase->ticks) return "a history stamp lies after its last record";
  return nullptr;
}

int KsFlightCamera_RestoreTiming(const KsFlightCameraChase* chase, char* message, size_t capacity) {
  // A null record counts as success and leaves the present stamps alone.
  if (!chase) return 1;
  if (const char* fault = ChaseFault(chase)) {
    if (message && capacity) std::snprintf(message, capacity, "Chase camera record: %s", fault);
    return 0;
  }
  // Only the timing is put back here; the orientations it describes live in the camera record.
  std::memcpy(&s_chase, chase, sizeof s_chase);
  return 1;
}

void KsFlightCamera_CartesianToPolar(int32_t x, int32_t y, int32_t z) {
  const KsFlightWorld* world = KsFlightWorld_Get();
  if (KsProfile_ActiveFlight()->edition == KS_EDITION_93) {  // the 1993 flights convert their own way
    // Yaw is in bits 0 to 15, pitch in 16 to 31 and distance in the upper half: 0x0000006440008000
    // gives yaw 0x8000, pitch 0x4000 and distance 100.
    uint64_t packed = world->ctop93(x, y, z);
    *world->trig_yaw = (uint16_t)(packed & 0xFFFF);
    *world->trig_pitch = (uint16_t)((packed >> 16) & 0xFFFF);
    *world->trig_distance = (uint32_t)(packed >> 32);
    return;
  }
  world->ctop(x, y, z);
}

static Orientation Entry(const KsFlightCameraState* camera, uint32_t index) {
  return {camera->historyRoll[index], camera->historyPitch[index], camera->historyHeading[index]};
}

static void Store(KsFlightCameraState* camera, uint32_t index, const KsFlightObject* target) {
  camera->historyRoll[index] = (int16_t)target->roll;
  camera->historyPitch[index] = (int16_t)target->pitch;
  camera->historyHeading[index] = (int16_t)target->heading;
}

// The camera record's index comes from the engine; one beyond the history
// is taken modulo its length rather than trusted as an index.
static uint32_t HistoryIndex(const KsFlightCameraState* camera) { return camera->historyIndex % KS_CAMERA_HISTORY; }

// Reads the orientation stored five calls ago, then overwrites the oldest entry. With index 2 it
// reads (2 + 60 - 5) % 60 = 57; adding the length first keeps the unsigned subtraction from
// wrapping.
static Orientation NativeChase(KsFlightCameraState* camera, const KsFlightObject* target) {
  uint32_t index = HistoryIndex(camera);
  Orientation view = Entry(camera, (index + KS_CAMERA_HISTORY - kLagEntries) % KS_CAMERA_HISTORY);
  Store(camera, index, target);
  camera->historyIndex = (uint16_t)((index + 1) % KS_CAMERA_HISTORY);
  return view;
}

static Orientation UnlockedChase(KsFlightCameraState* camera, uint16_t target_slot,
                                 const KsFlightObject* target) {
  uint64_t ticks = KsFlightTiming_CompletedMovementTicks();
  uint64_t serial = KsFlightTiming_AdvanceSerial();
  uint32_t index = HistoryIndex(camera);
  // A new target, a fresh state or a clock behind the history (a restored
  // snapshot's stamps ahead): the whole history shows the target as it is.
  if (!s_chase.valid || s_chase.tracked != target_slot || ticks < s_chase.ticks) {
    for (uint32_t entry = 0; entry < KS_CAMERA_HISTORY; ++entry) {
      s_chase.stamps[entry] = ticks;
      Store(camera, entry, target);
    }
    index = 0;
    s_chase.tracked = target_slot;
    // Taking the current serial here keeps this same call from recording the target a second time
    // below.
    s_chase.advance_serial = serial;
    s_chase.ticks = ticks;
    s_chase.valid = 1;
  }
  // With an interval of 8 the lag is 40 ticks: at tick 100 the cutoff is 60, and of entries
  // stamped 56 and 64 the view takes 56. Early in a flight the cutoff stops at 0, as the unsigned
  // difference would wrap.
  uint64_t lag = (uint64_t)kLagIntervals * KsFlightTiming_ReferenceTicks();
  uint64_t cutoff = ticks > lag ? ticks - lag : 0;
  uint32_t chosen = index;  // the oldest when none is old enough
  // Walks from the newest entry back to the one at index, which is the next to be overwritten, so
  // the first match is the newest that is old enough.
  for (uint32_t back = 1; back <= KS_CAMERA_HISTORY; ++back) {
    uint32_t entry = (index + KS_CAMERA_HISTORY - back) % KS_CAMERA_HISTORY;
    if (s_chase.stamps[entry] <= cutoff) {
      chosen = entry;
      break;
    }
  }
  Orientation view = Entry(camera, chosen);
  // One entry per advance, however often the frame is drawn.
  if (serial != s_chase.advance_serial) {
    // The entry and its stamp change together, and only after the view was copied out. Redrawing
    // within one advance therefore leaves the history as it is.
    Store(camera, index, target);
    s_chase.stamps[index] = ticks;
    s_chase.advance_serial = serial;
    s_chase.ticks = ticks;
    index = (index + 1) % KS_CAMERA_HISTORY;
  }
  camera->historyIndex = (uint16_t)index;
  return view;
}

// The roll offset is a parameter because only the target's own view applies the camera's
// rollOffset; the other views pass 0.
static void CalcView(const Orientation& view, int16_t roll_offset, KsFlightObject* target) {
  const KsFlightWorld* world = KsFlightWorld_Get();
  const KsFlightCameraState* camera = world->camera;
  world->calc_view(view.roll, view.pitch, view.heading, roll_offset, camera->pitchOffset, camera->headingOffset, target);
}

void KsFlightCamera_Update(void) {
  const KsFlightWorld* world = KsFlightWorld_Get();
  KsFlightCameraState* camera = world->camera;
  if (*world->replay_view_mode) {
    world->replay_view();
    return;
  }
  uint8_t hyperspace = *world->hyperspace;
  // A target beyond the object table is no target: the look-at view.
  KsFlightObject* target = KsFlightWorld_Object(camera->target);
  if (target && camera->chase) {
    Orientation view = KsFlightTiming_IsUnlocked() ? UnlockedChase(camera, camera->target, target)
                                                   : NativeChase(camera, target);
    camera->roll = view.roll;
    camera->pitch = view.pitch;
    camera->heading = view.heading;
    CalcView(view, 0, target);
    // The editions number their hyperspace stages differently; in the listed stages the eye is
    // placed relative to the origin instead of the target's position.
    int dos = KsProfile_ActiveFlight()->edition != KS_EDITION_98;
    int origin = dos ? hyperspace == 3 || hyperspace == 5 : hyperspace == 4 || hyperspace == 6;
    for (uint32_t axis = 0; axis < 3; ++axis) {
      int32_t at = origin ? 0 : KsFlightWorld_Position(target, axis);
      // The forward component is a fraction of 32768: a distance of 1000 and a component of 16384
      // put the eye 500 behind on that axis.
      camera->eye[axis] = at - (((int32_t)camera->chaseDistance * KsFlightWorld_CameraForward(axis)) >> 15);
    }
    return;
  }
  // Leaving the chase view ends its history, so coming back starts from the target's orientation
  // at that time.
  s_chase.valid = 0;
  if (target) {
    Orientation view = {(int16_t)target->roll, (int16_t)target->pitch, (int16_t)target->heading};
    camera->roll = view.roll;
    camera->pitch = view.pitch;
    camera->heading = view.heading;
    CalcView(view, camera->rollOffset, target);
    const KsPlayerFlightState* player = world->player;
    // The eye offset applies only when looking from the player's own craft, and not in hyperspace
    // stages 3 and 5.
    int cockpit = target == player->object && hyperspace != 3 && hyperspace != 5;
    for (uint32_t axis = 0; axis < 3; ++axis)
      camera->eye[axis] = KsFlightWorld_Position(target, axis) + (cockpit ? KsFlightWorld_EyeOffset(player, axis) : 0);
    return;
  }
  const KsFlightObject* craft = world->player->object;
  // The eye stays where it is and only the angles turn. In hyperspace or without a craft the last
  // angles are kept.
  if (hyperspace == 0 && craft) {
    KsFlightCamera_CartesianToPolar(craft->x - camera->eye[0], craft->y - camera->eye[1], craft->z - camera->eye[2]);
    camera->heading = (int16_t)*world->trig_yaw;
    camera->pitch = (int16_t)*world->trig_pitch;
    camera->roll = 0;
  }
  CalcView({camera->roll, camera->pitch, camera->heading}, 0, nullptr);
}
