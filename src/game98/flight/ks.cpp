/*
 * Steps the flight's timers and clocks and chooses the CD track. Ks_updatetime runs the shared
 * timers, the craft countdowns and the target blink on each call, then does the once-a-second work
 * only when the tick accumulator runs out, and not at all while g_hyperspaceflag is set. Time
 * running out can set that flag or write an end request into g_missionRuntimeState.
 * Ks_UpdateDynamicMusicState counts in milliseconds instead and keeps its state in s_cd. Messages,
 * sounds and the CD are reached through s_hooks, so Ks_SetHooks must run before they have an
 * effect.
 */
#include "game98/flight/ks.h"

#include <cstdint>

#include "game98/flight/collide.h"
#include "game98/flight/create.h"
#include "game98/flight/flight.h"
#include "game98/flight/flightobj.h"
#include "game98/flight/model_types.h"
#include "game98/flight/pai.h"
#include "game98/render/trig2.h"
#include "port/config/preferences.h"
#include "port/flight/flight_timing.h"
#include "sonary/sound/flight_music.h"

uint8_t g_playerSubsystemRepairPriority[KS_SUBSYSTEMS] = {0, 1, 2, 3, 4, 5, 6, 7};
int16_t g_targetHighlightBlinkTicks = 0;
uint16_t g_playerHyperspaceElapsedTicks = 0;
// The preferences' application sets it at every mission start and nothing
// clears it, so it starts set: a flight before any application keeps its
// CD music.
uint8_t g_flightMusicPlaybackEnabled = 1;
// Every start point is the loop track's beginning.
const uint8_t g_flightCdStartMinutes[4] = {0, 0, 0, 0};
const uint8_t g_flightCdStartSeconds[4] = {0, 0, 0, 0};
uint32_t g_dynamicMusicElapsedMs = 0;
uint32_t g_dynamicMusicCurrentTick = 0;
uint8_t g_dynamicMusicResumeMinute = 0, g_dynamicMusicResumeSecond = 0;

namespace {

// Static storage starts every entry null, so until Ks_SetHooks fills it the wrappers below do
// nothing or answer 0.
KsUpdateHooks s_hooks;
KsFlightCdMusic s_cd = {};

void Message(int32_t number, int32_t a = 0, int32_t b = 0) {
  if (s_hooks.message) s_hooks.message(number, a, b);
}
void Sound(int32_t effect) {
  if (s_hooks.trigger_sound) s_hooks.trigger_sound(effect, -1);
}
void CheckReplayCamera() {
  if (s_hooks.check_replay_camera) s_hooks.check_replay_camera();
}
uint32_t Now() { return s_hooks.now_ms ? s_hooks.now_ms() : 0; }

// Stops at 0 because the values are unsigned: 10 less 4 gives 6, while 4 less 10 gives 0 instead
// of wrapping to 65530.
uint16_t CountDown(uint16_t value, uint16_t ticks) { return value > ticks ? (uint16_t)(value - ticks) : 0; }

// Ends the flight the way the session reads it: the end state and the
// request, written together.
void EndFlight(uint8_t state) {
  g_missionRuntimeState.flightEndState = state;
  g_missionRuntimeState.flightEndRequested = 1;
}

// Goes by the object's state pointer, not by the slot number, so the record's index may differ
// from the slot. Null for a slot above 27 or an object without a craft record.
KsCraftState* CraftOf(uint32_t slot) {
  if (slot >= FLIGHTOBJ_CRAFT) return nullptr;
  const int index = flightobj_craftindex(&g_objectTable[slot]);
  return index >= 0 ? &g_craftTable[index] : nullptr;
}

// Takes both kinds of reference: below 116 it is an object slot, and from
// CREATE_MISSION_OBJECT_BASE on a mission object. Anything else keeps type 0 and gets that row's
// size.
uint16_t TypeSize(uint16_t reference) {
  uint16_t type = 0;
  if (reference < FLIGHTOBJ_SLOTS)
    type = g_objectTable[reference].type;
  else if (reference >= CREATE_MISSION_OBJECT_BASE && reference - (uint32_t)CREATE_MISSION_OBJECT_BASE < FLIGHTOBJ_MISSION_OBJECTS)
    type = g_missionObjects[reference - CREATE_MISSION_OBJECT_BASE].missionType;
  return type < MODEL_TYPES_COUNT ? g_modelTypeTable[type].size : 0;
}

// Packs the target reference and the blink phase into one word, with KS_BLINK_BIT as the phase.
// The phase flips only when the timer would fall below 0; until then the current phase is merged
// with the target, so a change of target reaches the word at once.
void Blink(uint16_t frame_ticks) {
  uint16_t& word = g_targetHighlightObjectAndBlinkBits;
  const uint16_t target = g_playerFlightState.target;
  const int32_t ticks = (int32_t)g_targetHighlightBlinkTicks - frame_ticks;
  if (ticks >= 0) {
    g_targetHighlightBlinkTicks = (int16_t)ticks;
    word = (uint16_t)(target | (word & KS_BLINK_BIT));
    return;
  }
  const uint16_t bit = (uint16_t)((word ^ KS_BLINK_BIT) & KS_BLINK_BIT);
  if (target == KS_FLIGHT_WORLD_NO_OBJECT) {
    // All ones leaves the phase bit set, so the next expiry computes 0 for it and, if there is
    // still no target, reloads the long period.
    word = 0xffff;
    g_targetHighlightBlinkTicks = bit ? KS_BLINK_SHORT_TICKS : KS_BLINK_LONG_TICKS;
    return;
  }
  // Leaves its result in g_trig2PolarDistance, so it must run before the next line.
  pai_distancebetween(g_playerFlightState.slot, target);
  const uint32_t distance = g_trig2PolarDistance / 32;
  const uint16_t size = TypeSize(target);
  const bool near = distance < size;
  // A near target has the bit set for 118 ticks and clear for 14; a far one has it the other way
  // round. With a size of 100, a raw distance of 3199 gives 99 and is near, while 3200 gives 100
  // and is far.
  g_targetHighlightBlinkTicks = (bit && near) || (!bit && !near) ? KS_BLINK_LONG_TICKS : KS_BLINK_SHORT_TICKS;
  word = (uint16_t)(target | bit);
}

void AdvanceElapsedClock() {
  KsMissionClock& c = g_missionElapsedClock;
  if (++c.seconds > 59) {
    c.seconds = 0;
    if (++c.minutes > 59) {
      c.minutes = 0;
      if (++c.hours > 23) c.hours = 0;
    }
  }
  // Only the seconds are compared, so the match comes in whichever minute reaches that second
  // first.
  if (c.seconds == g_surfaceVictoryExitSecond) {
    CheckReplayCamera();
    EndFlight(3);
  }
}

// The player's craft leaves by hyperspace when the mission time is up.
void JumpOut() {
  KsPlayerFlightState& player = g_playerFlightState;
  // From the next call on, this flag makes Ks_updatetime return after the blink, which holds both
  // mission clocks and the repairs. The current call still finishes Repair and Age.
  g_hyperspaceflag = 1;
  g_hyperspaceAbortAndCollisionsAllowed = 0;
  KsFlightCameraState& camera = g_flightCamera;
  camera.externalView = 0;
  camera.chase = 0;
  camera.target = player.slot;
  if (s_hooks.set_pilot_view) s_hooks.set_pilot_view(0);
  camera.manual = 0;
  g_playerHyperspaceElapsedTicks = 0;
  Sound(KS_SOUND_HYPERSPACE);
  Message(KS_MESSAGE_TIME_EXPIRED);
}

void RunCountdown() {
  KsMissionClock& c = g_missionCountdownClock;
  const uint8_t kind = g_missionRuntimeState.flightKind;
  const bool tour = kind == 3 || kind == 5;
  // The test sees the seconds before the decrement. From 2:00 the step gives 1:59 and the
  // two-minute message; from 0:00 the minutes wrap to 255, which the check below takes as time up,
  // so 0:00 itself lasts a full second.
  if (c.seconds-- == 0) {
    c.seconds = 59;
    --c.minutes;
    if (kind == 1 && c.minutes == 1) {
      Message(KS_MESSAGE_TWO_MINUTES);
      Sound(KS_SOUND_WARNING);
    } else if (kind == 1 && c.minutes == 0) {
      Message(KS_MESSAGE_ONE_MINUTE);
      Sound(KS_SOUND_WARNING);
    }
  }
  if (c.minutes == 255) {
    c.minutes = 0;
    c.seconds = 0;
    if (g_missionRuntimeState.courseActive) {
      CheckReplayCamera();
      EndFlight(1);
    } else if (kind == 1) {
      const uint8_t group = g_playerFlightState.flightGroup;
      if (group < CREATE_FLIGHT_GROUPS && g_missionFlightGroups[group].departure != 0) {
        if (g_playerFlightState.ejected) {
          // Only the request is written here, so flightEndState keeps the value it had. The return
          // avoids sounding the countdown a second time at the end of the function.
          g_missionRuntimeState.flightEndRequested = 1;
          Sound(KS_SOUND_COUNTDOWN);
          return;
        }
        JumpOut();
      } else {
        CheckReplayCamera();
        EndFlight(3);
      }
    } else {
      // The remaining kinds are not ended here: the clock stands at 0:00, wraps again on the next
      // second and comes back, with the sound unless the kind is 3 or 5.
      if (!tour) Sound(KS_SOUND_COUNTDOWN);
      return;
    }
  }
  // Sounds on each second from 0:14 down to 0:00. A jump out or an ending above has set the clock
  // to 0:00 and reaches this line as well.
  if (!tour && c.minutes == 0 && c.seconds <= 14) Sound(KS_SOUND_COUNTDOWN);
}

// Works on one subsystem a second: the first in priority order whose health is 0. Both the
// countdown and the repair return, so those behind it wait with their timers untouched, and a
// subsystem with some health left is passed over. A timer of 2 goes to 1, then to 0, and the third
// second restores the health to 100.
void Repair() {
  KsPlayerFlightState& player = g_playerFlightState;
  for (uint8_t k : g_playerSubsystemRepairPriority) {
    // The order comes from the status screen or a recording: a number that
    // names no subsystem is passed over.
    if (k >= KS_SUBSYSTEMS || player.subsystemHealth[k] != 0) continue;
    // A timer restored below 0 counts as run out rather than counting down
    // through the whole 16-bit range.
    if (player.repairTimers[k] > 0) {
      --player.repairTimers[k];
      return;
    }
    player.repairTimers[k] = 0;
    player.subsystemHealth[k] = 100;
    // The craft record carries its own flag for the subsystem, which must be set along with the
    // player's health. Without a craft record only the health is restored.
    if (KsCraftState* craft = CraftOf(player.slot)) craft->ionSystemFlags |= g_subsystemIdToFlag[k];
    Message(KS_MESSAGE_REPAIRED, g_subsystemMessageArgById[k], KS_MESSAGE_ARG_REPAIRED);
    Sound(KS_SOUND_REPAIRED);
    return;
  }
}

void Age() {
  for (KsFlightObject& object : g_objectTable) {
    // Held at its largest value: an object that lives for hours keeps the
    // oldest age instead of turning young.
    if (object.type != 0 && object.age < INT16_MAX) ++object.age;
  }
}

// Plays a track from its start as the one the music follows.
void PlayFromStart(KsFlightCdMusic& cd, int32_t track) {
  if (s_hooks.cd_play) s_hooks.cd_play(track, 0, 0);
  // An unknown length counts as 0, so the next countdown finds the track spent and starts the loop
  // track. The caller must keep last_update_ms current, since the time left is measured from it.
  cd.remaining_ms = (int32_t)(s_hooks.cd_track_end_ms ? s_hooks.cd_track_end_ms(track) : 0);
  cd.dynamic_state = (uint8_t)track;
}

int32_t ClampMs(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return (int32_t)value;
}

}  // namespace

void Ks_SetHooks(const KsUpdateHooks* hooks) { s_hooks = hooks ? *hooks : KsUpdateHooks{}; }
const KsUpdateHooks* Ks_Hooks(void) { return &s_hooks; }
KsFlightCdMusic* Ks_CdMusic(void) { return &s_cd; }

uint16_t Ks_CountdownTimer(int32_t index) {
  return index >= 0 && index < (int32_t)FLIGHT_COUNTDOWN_TIMERS ? g_flightGlobalCountdownTimers[index] : 0;
}

void Ks_updatetime(void) {
  const uint16_t a = g_elapsedTicks;
  const uint16_t b = KsFlightTiming_ReferenceElapsed();
  for (uint32_t i = 0; i < FLIGHT_COUNTDOWN_TIMERS; ++i) {
    uint16_t& timer = g_flightGlobalCountdownTimers[i];
    // Shifting the mask by the index picks the period: 0x1CC >> 2 is 0x73, which is odd, so timer
    // 2 uses b, while 0x1CC >> 4 is 0x1C, which is even, so timer 4 uses a.
    timer = CountDown(timer, (KS_TIMER_REFERENCE_MASK >> i) & 1 ? b : a);
  }

  for (uint32_t slot = 0; slot < FLIGHTOBJ_CRAFT; ++slot) {
    if (g_objectTable[slot].type == 0) continue;
    KsCraftState* craft = CraftOf(slot);
    if (!craft) continue;
    craft->aiCountdown = CountDown(craft->aiCountdown, b);
    craft->aiManeuverTimer = CountDown(craft->aiManeuverTimer, b);
    craft->aiManeuverTimer2 = CountDown(craft->aiManeuverTimer2, b);
    // After the loop this stays on the record of the last live craft slot; with no live craft it
    // keeps its earlier value.
    g_curCraft = craft;
  }

  // Comes before the hyperspace test so that the highlight keeps blinking during a jump.
  Blink(a);
  if (g_hyperspaceflag) return;

  KsMissionClock& clock = g_missionElapsedClock;
  // The remainder carries over: overshooting by 5 ticks makes the next second 5 ticks shorter. One
  // call does at most one second's work, so after a frame longer than two seconds the following
  // calls catch up, one second each.
  const int32_t left = (int32_t)clock.tickAccumulator - a;
  if (left > 0) {
    clock.tickAccumulator = (int16_t)left;
    return;
  }
  clock.tickAccumulator = (int16_t)(left + KS_FLIGHT_TICKS_PER_SECOND < INT16_MIN ? INT16_MIN
                                                                                  : left + KS_FLIGHT_TICKS_PER_SECOND);
  AdvanceElapsedClock();
  RunCountdown();
  Repair();
  Age();
}

void Ks_UpdateDynamicMusicState(void) {
  if (g_musicEventDispatchGate) {
    if (s_hooks.script_music_step) s_hooks.script_music_step();
    return;
  }
  KsFlightCdMusic& cd = s_cd;
  const KsMissionRuntimeState& r = g_missionRuntimeState;
  const bool on = g_flightDigitalSoundEnabled && g_flightMusicEnabled && g_flightMusicPlaybackEnabled &&
                  s_hooks.cd_available && s_hooks.cd_available();
  if (!on) {
    // Clearing both counts leaves nothing to resume, so once the music is switched on again a
    // track starts from its beginning.
    if (s_hooks.cd_stop) s_hooks.cd_stop();
    cd.remaining_ms = 0;
    cd.saved_remaining_ms = 0;
    return;
  }
  // The latch lets the result track start only once; when it runs out, the loop track returns and
  // the latch keeps this branch shut. A failure wins if both results are set.
  if (cd.dynamic_state == KS_TRACK_LOOP && !cd.latch && (r.missionFailedShown || r.missionComplete == 1)) {
    PlayFromStart(cd, r.missionFailedShown ? KS_TRACK_DEFEAT : KS_TRACK_VICTORY);
    cd.latch = 1;
    // Without a fresh stamp the next update would charge the new track with time from before it
    // began.
    cd.last_update_ms = Now();
    return;
  }
  const uint32_t now = Now();
  g_dynamicMusicCurrentTick = now;
  if (cd.saved_remaining_ms == 0) {
    // Takes the time since the last update off what is left: 5000 ms left and 16 ms passed gives
    // 4984. The sum is made in 64 bits and clamped so that it cannot overflow the field.
    cd.remaining_ms = ClampMs((int64_t)cd.last_update_ms + cd.remaining_ms - now);
    g_dynamicMusicElapsedMs = now - cd.last_update_ms;
    cd.last_update_ms = now;
    if (cd.remaining_ms < 1) PlayFromStart(cd, KS_TRACK_LOOP);
    return;
  }
  // Back from a suspension: the track goes on where it was.
  const int64_t played = (int64_t)cd.base_duration_ms - cd.saved_remaining_ms;
  // With a base of 200000 ms and 75000 saved, 125000 have played, which resumes at minute 2,
  // second 5. A saved time above the base gives a negative result and resumes at 0:00.
  const int64_t minute = played >= 60000 ? played / 60000 : 0;
  const int64_t second = played > 0 ? played / 1000 - 60 * minute : 0;
  g_dynamicMusicResumeMinute = (uint8_t)minute;
  g_dynamicMusicResumeSecond = (uint8_t)second;
  cd.remaining_ms = cd.saved_remaining_ms;
  // Must be cleared, or each later call would resume the track again instead of counting it down.
  cd.saved_remaining_ms = 0;
  cd.last_update_ms = now;
  if (s_hooks.cd_play) s_hooks.cd_play(cd.dynamic_state, (int32_t)minute, (int32_t)second);
}
