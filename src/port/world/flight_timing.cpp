/*
 * Keeps the flight's clock: it tells other code how long a frame's step is and whether the
 * reference-rate work is due in it. A frame runs from BeginAdvance through MovementCompleted and
 * AnimationEvent to EndAdvance, and the latter two count only while an advance is open. Native
 * timing makes the reference work due in every advance, while unlocked timing collects ticks until
 * a reference interval is full. The record s_timing holds all of this for snapshots. Starting,
 * ending or resetting also clears the integration, player, camera and reference motion state.
 */
#include "port/world/flight_timing.h"

#include <cstring>

#include "ostrel/platform/log.h"
#include "port/config/profile.h"
#include "port/world/flight_camera.h"
#include "port/world/flight_integration.h"
#include "port/world/flight_world.h"
#include "port/world/player_timing.h"
#include "port/world/reference_motion.h"

static const char* const kCategory = "ks.flight.timing";
enum : uint16_t { kDefaultInterval = 8 };

static KsFlightTimingState s_timing = {0, kDefaultInterval, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, 0};
// Kept outside the record, so a restored snapshot cannot start a session.
static uint8_t s_sessionActive = 0;
// The overdue count at the last warning, used to space the warnings out.
static uint32_t s_reportedPeriods = 0;

// Clears the record but for mode and interval, and everything that
// integrates across frames; the reference motion starts from the world.
static void ClearWorldTiming(void) {
  uint32_t mode = s_timing.mode;
  uint16_t interval = s_timing.reference_interval;
  std::memset(&s_timing, 0, sizeof s_timing);
  s_timing.mode = mode;
  s_timing.reference_interval = interval;
  s_reportedPeriods = 0;
  KsFlightIntegration_ClearAll();
  KsPlayerTiming_Reset();
  KsFlightCamera_ResetChase();
  KsReferenceMotion_SeedWorld();
}

void KsFlightTiming_BeginSession(void) {
  // Mode and interval are set before ClearWorldTiming, which keeps just these two.
  s_timing.mode = (uint32_t)KsProfile_ActiveFlightRate();
  s_timing.reference_interval = KsProfile_ActiveFlight()->reference_interval;
  s_sessionActive = KsProfile_HasActiveFlight() ? 1 : 0;
  ClearWorldTiming();
  Ostrel_LogInfo(kCategory, "flight timing: %s, reference interval %u ticks",
                 KsFlightTiming_IsUnlocked() ? "unlocked" : "native", (unsigned)s_timing.reference_interval);
}

void KsFlightTiming_EndSession(void) {
  std::memset(&s_timing, 0, sizeof s_timing);
  // The interval goes back to 8 rather than 0, because StepTicks and ReferenceTicks still return
  // it without a session.
  s_timing.reference_interval = kDefaultInterval;
  s_sessionActive = 0;
  s_reportedPeriods = 0;
  KsFlightIntegration_ClearAll();
  KsPlayerTiming_Reset();
  KsFlightCamera_ResetChase();
  KsReferenceMotion_Clear();
}

void KsFlightTiming_ResetWorld(void) { ClearWorldTiming(); }

int KsFlightTiming_IsUnlocked(void) { return s_sessionActive && s_timing.mode == 1; }

// Unlocked frames can be as short as one tick; native ones step a whole interval.
uint16_t KsFlightTiming_StepTicks(void) { return KsFlightTiming_IsUnlocked() ? 1 : s_timing.reference_interval; }

uint16_t KsFlightTiming_ReferenceTicks(void) { return s_timing.reference_interval; }

// Leaves period_remainder and advance_serial alone, as both carry over from one advance to the
// next.
static void CloseAdvance(void) {
  s_timing.movement_done = 0;
  s_timing.advance_ticks = 0;
  s_timing.advance_open = 0;
  s_timing.period_due = 0;
}

void KsFlightTiming_BeginAdvance(uint16_t ticks) {
  // Closing first means a frame that never reached EndAdvance leaves no flags behind.
  CloseAdvance();
  // A frame of 0 ticks opens nothing and keeps the serial, so once-per-advance work is not
  // repeated for it.
  if (!s_sessionActive || ticks == 0) return;
  s_timing.advance_serial += 1;
  s_timing.advance_open = 1;
  s_timing.advance_ticks = ticks;
  if (!KsFlightTiming_IsUnlocked()) {
    s_timing.period_due = 1;
    return;
  }
  uint32_t interval = s_timing.reference_interval;
  // With an interval of 8 and 6 ticks held, a frame of 3 makes 9: due, with 1 left over. A frame
  // of 20 makes 26: due once, 2 periods overdue and 2 ticks left.
  uint32_t held = (uint32_t)ticks + s_timing.period_remainder;
  s_timing.period_due = held >= interval;
  s_timing.period_remainder = (uint16_t)(held % interval);
  if (!s_timing.period_due) return;
  // Only one period's reference work runs per frame; the rest are dropped
  // and counted.
  uint64_t overdue = (uint64_t)s_timing.overdue_periods + held / interval - 1;
  s_timing.overdue_periods = overdue > UINT32_MAX ? UINT32_MAX : (uint32_t)overdue;
  // Warns once per 256 or more newly dropped periods; the message gives the total.
  if (s_timing.overdue_periods - s_reportedPeriods > 255) {
    Ostrel_LogWarn(kCategory, "dropped %u overdue reference periods", (unsigned)s_timing.overdue_periods);
    s_reportedPeriods = s_timing.overdue_periods;
  }
}

void KsFlightTiming_MovementCompleted(void) {
  // A second call in the same advance is ignored, or its ticks would be counted twice.
  if (!s_timing.advance_open || s_timing.movement_done) return;
  s_timing.movement_ticks += s_timing.advance_ticks;
  s_timing.movement_done = 1;
}

void KsFlightTiming_EndAdvance(void) { CloseAdvance(); }

int KsFlightTiming_ReferenceDue(void) {
  if (!KsFlightTiming_IsUnlocked()) return 1;
  return s_timing.advance_open && s_timing.period_due;
}

// Native frames (and frames without a session) last what the game clock says.
uint16_t KsFlightTiming_ReferenceElapsed(void) {
  if (!KsFlightTiming_IsUnlocked()) return KsFlightWorld_Ticks();
  // One interval even when several periods passed, since the others were dropped.
  return s_timing.advance_open && s_timing.period_due ? s_timing.reference_interval : 0;
}

uint16_t KsFlightTiming_MissionPoseElapsed(uint32_t slot) {
  if (slot >= KS_FLIGHT_POSE_SLOTS) return 0;
  if (!KsFlightTiming_IsUnlocked()) return KsFlightWorld_Ticks();
  if (!s_timing.advance_open || !s_timing.period_due) return 0;
  // Each slot gets the interval once per advance, and later calls get 0. Serials start at 1, so a
  // cleared 0 means not yet served.
  if (s_timing.pose_serials[slot] == s_timing.advance_serial) return 0;
  s_timing.pose_serials[slot] = s_timing.advance_serial;
  return s_timing.reference_interval;
}

uint64_t KsFlightTiming_AdvanceSerial(void) { return s_timing.advance_serial; }
uint64_t KsFlightTiming_CompletedMovementTicks(void) { return s_timing.movement_ticks; }
uint64_t KsFlightTiming_AnimationSerial(void) { return s_timing.animation_serial; }
uint64_t KsFlightTiming_AnimationTime(void) { return s_timing.animation_time; }

void KsFlightTiming_AnimationEvent(void) {
  // Waiting for the movement keeps animation_time from running ahead of movement_ticks, which
  // Check requires.
  if (!s_timing.advance_open || !s_timing.movement_done) return;
  s_timing.animation_serial += 1;
  s_timing.animation_time = s_timing.movement_ticks;
}

// Lets reference-rate code see a whole interval on the game clock: an interval of 8 sets 8 ticks
// and a scale of 236 / 8 = 29. The old values come back packed, scale in the upper half, and must
// be handed to RestoreClock. Native timing changes nothing but still returns them.
uint32_t KsFlightTiming_EnterReference(void) {
  const KsFlightWorld* world = KsFlightWorld_Get();
  uint32_t saved = ((uint32_t)*world->sim_step_scale << 16) | *world->elapsed_ticks;
  if (KsFlightTiming_IsUnlocked()) {
    *world->elapsed_ticks = s_timing.reference_interval;
    *world->sim_step_scale = (uint16_t)(KS_FLIGHT_TICKS_PER_SECOND / s_timing.reference_interval);
  }
  return saved;
}

void KsFlightTiming_RestoreClock(uint32_t saved) {
  const KsFlightWorld* world = KsFlightWorld_Get();
  *world->elapsed_ticks = (uint16_t)(saved & 0xFFFF);
  *world->sim_step_scale = (uint16_t)(saved >> 16);
}

void KsFlightTiming_Save(KsFlightTimingState* out) {
  if (out) std::memcpy(out, &s_timing, sizeof *out);
}

// Tests a record against an edition and rate without touching the running state. It mirrors what
// the functions above can leave behind, so a new rule there needs its match here.
int KsFlightTiming_Check(const KsFlightTimingState* r, int32_t edition, uint32_t rate) {
  const KsFlightProfile* profile = KsProfile_Flight(edition);
  if (!r || !profile) return 0;
  if (r->mode != rate || r->mode > 1) return 0;
  // A zero interval would also divide by zero in BeginAdvance.
  if (r->reference_interval != profile->reference_interval || r->reference_interval == 0) return 0;
  if (r->period_remainder >= r->reference_interval) return 0;
  if (r->advance_open != (r->advance_ticks != 0 ? 1 : 0)) return 0;
  if (r->advance_open && r->advance_serial == 0) return 0;
  if (!r->advance_open && (r->period_due || r->movement_done)) return 0;
  // Animation is stamped from the movement clock, so neither of its values can be ahead.
  if (r->advance_serial < r->animation_serial || r->movement_ticks < r->animation_time) return 0;
  for (uint64_t serial : r->pose_serials)
    if (serial > r->advance_serial || (r->mode == 0 && serial != 0)) return 0;
  // Native advances are due as soon as they open and hold no ticks back, so these fields have
  // fixed values.
  if (r->mode == 0 && (r->period_remainder || r->overdue_periods || r->period_due != r->advance_open)) return 0;
  return 1;
}

int KsFlightTiming_Restore(const KsFlightTimingState* record) {
  // The record is checked against the active flight, so a session must have begun.
  if (!s_sessionActive || !KsProfile_HasActiveFlight()) return 0;
  if (!KsFlightTiming_Check(record, (int32_t)KsProfile_ActiveFlight()->edition,
                            (uint32_t)KsProfile_ActiveFlightRate()))
    return 0;
  std::memcpy(&s_timing, record, sizeof s_timing);
  // Periods dropped before the snapshot are not reported again, and the unsigned difference in
  // BeginAdvance stays at 0 or above.
  s_reportedPeriods = s_timing.overdue_periods;
  return 1;
}
