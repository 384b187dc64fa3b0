/*
 * Advances the flight's clocks, timers, repairs and CD music, and draws each picture of the
 * flight. Ks_updatetime lowers the countdown timers on each call; when a second's worth of ticks
 * has run out and no hyperspace jump is under way, it also steps the mission clock, the countdown,
 * repairs and object ages, in that order. Ks_updatescreen updates the camera, queues what passes
 * the view test in a linked list, sorts it by depth and draws it entry by entry. View positions
 * travel through shared globals, so a result holds only until the next object is measured.
 */
#include "game98/flight/picture/ks.h"

#include <cstdint>
#include <cstring>

#include "game98/flight/ai/pai.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/panel_view.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/combat/static.h"
#include "game98/flight/course/gate.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/picture/anim.h"
#include "game98/flight/station/grimhold_draw.h"
#include "game98/maths/transfm2.h"
#include "game98/maths/trig2.h"
#include "game98/render/backdrp2.h"
#include "game98/render/flight_hyperspace_streak.h"
#include "game98/render/flight_light.h"
#include "game98/render/flight_starfield.h"
#include "game98/render/flight_view.h"
#include "game98/render/render_flight.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_damage.h"
#include "game98/render/render_scene_model.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/sw3d_spanbuffer.h"
#include "game98/render/targeting_box.h"
#include "game98/sound/cdaudio.h"
#include "game98/sound/flight_cues.h"
#include "game98/world/fediskio.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "game98/world/model_types.h"
#include "port/config/preferences.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_sim.h"
#include "port/present/display.h"
#include "port/present/render_capture.h"
#include "port/music/music_policy.h"
#include "port/present/render_objects.h"
#include "port/session/startup.h"
#include "port/world/flight_camera.h"
#include "port/world/flight_timing.h"
#include "port/world/time.h"
#include "sonary/sound/flight_music.h"
#include "sonary/sound/flight_music_chooser.h"
#include "varnel/xtimer.h"

// Repair walks this from the front and works on the first subsystem whose health is 0, so the
// order decides which damaged subsystem waits for which.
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
// Milliseconds between the last two music steps that merely let the current track run on; starting
// a tune or resuming a track leaves it as it was.
uint32_t g_dynamicMusicElapsedMs = 0;
uint32_t g_dynamicMusicCurrentTick = 0;
uint8_t g_dynamicMusicResumeMinute = 0, g_dynamicMusicResumeSecond = 0;

namespace {

// One record for the whole flight, which Ks_CdMusic also hands out by address, so callers see and
// change the same state the music step uses.
KsFlightCdMusic s_cd = {};

// An in-flight message on the band, with up to two arguments (0 none).
void Message(int32_t number, int32_t a = 0, int32_t b = 0) {
  // Both argument slots are written each time, so an argument left by an earlier message can't
  // show up in this one.
  g_msgArgTable[0] = static_cast<uint16_t>(a);
  g_msgArgTable[1] = static_cast<uint16_t>(b);
  msg_messageprintf(static_cast<uint16_t>(number));
}
void Sound(int32_t effect) {
  KsFlightCues_Sound(effect, -1);
}
// Prepares the recording's camera before an end of flight.
void CheckReplayCamera() { user_checkreplaycamera(); }
uint32_t Now() { return timeGetTime(); }

// Stops at 0 instead of wrapping: 5 less 8 ticks gives 0, where plain 16-bit subtraction would
// give 65533 and restart the timer with a huge value.
uint16_t CountDown(uint16_t value, uint16_t ticks) { return value > ticks ? (uint16_t)(value - ticks) : 0; }

// Ends the flight the way the session reads it: the end state and the
// request, written together.
void EndFlight(uint8_t state) {
  g_missionRuntimeState.flightEndState = state;
  g_missionRuntimeState.flightEndRequested = 1;
}

// Null when the slot is past the craft slots or its object has no craft record, so callers must
// test the result.
KsCraftState* CraftOf(uint32_t slot) {
  if (slot >= FLIGHTOBJ_CRAFT) return nullptr;
  const int index = flightobj_craftindex(&g_objectTable[slot]);
  return index >= 0 ? &g_craftTable[index] : nullptr;
}

// Takes either kind of reference: an object slot, or CREATE_MISSION_OBJECT_BASE plus a mission
// object's index. A reference in neither range leaves type 0, and a type past the table has size
// 0.
uint16_t TypeSize(uint16_t reference) {
  uint16_t type = 0;
  if (reference < FLIGHTOBJ_SLOTS)
    type = g_objectTable[reference].type;
  else if (reference >= CREATE_MISSION_OBJECT_BASE && reference - (uint32_t)CREATE_MISSION_OBJECT_BASE < FLIGHTOBJ_MISSION_OBJECTS)
    type = g_missionObjects[reference - CREATE_MISSION_OBJECT_BASE].missionType;
  return type < MODEL_TYPES_COUNT ? g_modelTypeTable[type].size : 0;
}

// Toggles KS_BLINK_BIT in the highlight word each time the tick count runs below 0. Between
// toggles the word is still rebuilt on each call, so a newly chosen target shows at once while the
// phase carries on.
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
    // With every bit set here, the next run-out while there is still no target computes the bit as
    // 0 and takes the long time.
    word = 0xffff;
    g_targetHighlightBlinkTicks = bit ? KS_BLINK_SHORT_TICKS : KS_BLINK_LONG_TICKS;
    return;
  }
  // Called for its side effect: it leaves the distance in g_trig2PolarDistance, which the next
  // line reads.
  pai_distancebetween(g_playerFlightState.slot, target);
  const uint32_t distance = g_trig2PolarDistance / 32;
  const uint16_t size = TypeSize(target);
  const bool near = distance < size;
  // The two phases swap lengths with range. Near the target the phase with the bit set is long and
  // the clear one short; farther off it is the reverse. A target of size 100 counts as near while
  // the distance is below 3200, since 3199 / 32 is 99 and 3200 / 32 is 100.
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
  // Compares the seconds alone, so a match ends the flight in whichever minute it comes. The
  // seconds were wrapped to at most 59 just above, so a larger exit second never matches.
  if (c.seconds == g_surfaceVictoryExitSecond) {
    CheckReplayCamera();
    EndFlight(3);
  }
}

// The player's craft leaves by hyperspace when the mission time is up.
void JumpOut() {
  KsPlayerFlightState& player = g_playerFlightState;
  // A nonzero flag makes Ks_updatetime return before the mission clocks, so from its next call the
  // expired countdown isn't run again during the jump.
  g_hyperspaceflag = 1;
  g_hyperspaceAbortAndCollisionsAllowed = 0;
  KsFlightCameraState& camera = g_flightCamera;
  camera.externalView = 0;
  camera.chase = 0;
  // With the external view off and the player's own slot as the camera target, QueueObjects leaves
  // that craft out of the picture, unless a replay view mode is on.
  camera.target = player.slot;
  panelrts_setnewpilotview(0);
  camera.manual = 0;
  g_playerHyperspaceElapsedTicks = 0;
  Sound(KS_SOUND_HYPERSPACE);
  Message(KS_MESSAGE_TIME_EXPIRED);
}

// Takes one second off the countdown and handles its expiry. The clock passes through 0:00 and
// expires one second later, when the minutes wrap from 0 to 255.
void RunCountdown() {
  KsMissionClock& c = g_missionCountdownClock;
  const uint8_t kind = g_missionRuntimeState.flightKind;
  const bool tour = kind == 3 || kind == 5;
  // Tests the old value and then lowers it, so a minute is borrowed when the seconds were already
  // 0: 2:00 becomes 1:59 and 1:00 becomes 0:59. Those two steps give the two-minute and one-minute
  // warnings.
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
    // Puts the clock back to 0:00 after the wrap. If the flight neither ends nor jumps, the next
    // second wraps again and comes back through this branch.
    c.minutes = 0;
    c.seconds = 0;
    if (g_missionRuntimeState.courseActive) {
      CheckReplayCamera();
      EndFlight(1);
    } else if (kind == 1) {
      const uint8_t group = g_playerFlightState.flightGroup;
      if (group < CREATE_FLIGHT_GROUPS && g_missionFlightGroups[group].departure != 0) {
        if (g_playerFlightState.ejected) {
          // Requests the end without EndFlight, so the end state already stored stays. The return
          // keeps the countdown sound from being played a second time by the last line of this
          // function.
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
      if (!tour) Sound(KS_SOUND_COUNTDOWN);
      return;
    }
  }
  // Sounds for the final seconds, 0:14 down to 0:00. An expiry that ended the flight or began the
  // jump also gets here, with the clock reset to 0:00.
  if (!tour && c.minutes == 0 && c.seconds <= 14) Sound(KS_SOUND_COUNTDOWN);
}

// Runs once per mission second and works on one subsystem at a time, since each path that finds
// work returns. A repair timer therefore counts seconds: a timer of 3 is lowered in three calls
// and the fourth restores the subsystem. Subsystems later in the order keep their timers unchanged
// until then.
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
    // Health alone is not enough: the craft record keeps its own flag for each subsystem, and this
    // sets the repaired one again. The player's slot may have no craft record, in which case that
    // part is skipped.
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
  // Time left and current track are set together with the start, because the music step counts the
  // first down and tests the second to decide what plays next. Callers set last_update_ms
  // themselves.
  CDAudio_PlayTrackFromTime(track, 0, 0);
  cd.remaining_ms = (int32_t)CDAudio_GetTrackEndTimeMs(track);
  cd.dynamic_state = (uint8_t)track;
}

// Narrows a 64-bit sum to 32 bits by holding it at the limits, so an extreme difference keeps its
// sign.
int32_t ClampMs(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return (int32_t)value;
}

}  // namespace

KsFlightCdMusic* Ks_CdMusic(void) { return &s_cd; }

uint16_t Ks_CountdownTimer(int32_t index) {
  return index >= 0 && index < (int32_t)FLIGHT_COUNTDOWN_TIMERS ? g_flightGlobalCountdownTimers[index] : 0;
}

// Timers run on one of two tick counts: the frame's own elapsed ticks or those of the reference
// clock. KS_TIMER_REFERENCE_MASK has a bit for each timer that follows the reference; the craft's
// AI timers follow it too.
void Ks_updatetime(void) {
  const uint16_t a = g_elapsedTicks;
  const uint16_t b = KsFlightTiming_ReferenceElapsed();
  for (uint32_t i = 0; i < FLIGHT_COUNTDOWN_TIMERS; ++i) {
    uint16_t& timer = g_flightGlobalCountdownTimers[i];
    timer = CountDown(timer, (KS_TIMER_REFERENCE_MASK >> i) & 1 ? b : a);
  }

  for (uint32_t slot = 0; slot < FLIGHTOBJ_CRAFT; ++slot) {
    if (g_objectTable[slot].type == 0) continue;
    KsCraftState* craft = CraftOf(slot);
    if (!craft) continue;
    craft->aiCountdown = CountDown(craft->aiCountdown, b);
    craft->aiManeuverTimer = CountDown(craft->aiManeuverTimer, b);
    craft->aiManeuverTimer2 = CountDown(craft->aiManeuverTimer2, b);
    g_curCraft = craft;
  }

  Blink(a);
  // A jump freezes the mission clocks, repairs and ages, while the timers and the target blink
  // above go on.
  if (g_hyperspaceflag) return;

  KsMissionClock& clock = g_missionElapsedClock;
  // The accumulator holds the ticks left in the current second. An overshoot is carried over: 10
  // left and 15 elapsed gives -5, so the next second starts 5 ticks short and no time is lost.
  const int32_t left = (int32_t)clock.tickAccumulator - a;
  if (left > 0) {
    clock.tickAccumulator = (int16_t)left;
    return;
  }
  // One call steps at most one second. After a long frame the value stays at or below 0 and the
  // following calls each step another second until it catches up. The floor is needed because as
  // many as 65535 ticks can be taken off, more than 16 signed bits hold.
  clock.tickAccumulator = (int16_t)(left + KS_FLIGHT_TICKS_PER_SECOND < INT16_MIN ? INT16_MIN
                                                                                  : left + KS_FLIGHT_TICKS_PER_SECOND);
  // The countdown runs after the elapsed clock, so when both end the flight in the same second, an
  // end state written by the countdown replaces the first.
  AdvanceElapsedClock();
  RunCountdown();
  Repair();
  Age();
}

void Ks_UpdateDynamicMusicState(void) {
  // While the interactive music script runs, its own step runs instead of
  // the CD music.
  if (g_musicEventDispatchGate) {
    Dos94_Ks_UpdateDynamicMusicState();
    return;
  }
  KsFlightCdMusic& cd = s_cd;
  const KsMissionRuntimeState& r = g_missionRuntimeState;
  const bool on = g_flightDigitalSoundEnabled && g_flightMusicEnabled && g_flightMusicPlaybackEnabled &&
                  KsMusicPolicy_CdAvailable();
  if (!on) {
    // Both times are zeroed, so when music is allowed again the time left comes out below 1 and
    // the loop track starts from its beginning rather than resuming.
    CDAudio_StopTrack();
    cd.remaining_ms = 0;
    cd.saved_remaining_ms = 0;
    return;
  }
  // Switches from the loop to the end tune once; the latch stops the same outcome from starting it
  // again when the loop has returned. A failure takes precedence over completion.
  if (cd.dynamic_state == KS_TRACK_LOOP && !cd.latch && (r.missionFailedShown || r.missionComplete == 1)) {
    PlayFromStart(cd, r.missionFailedShown ? KS_TRACK_DEFEAT : KS_TRACK_VICTORY);
    cd.latch = 1;
    cd.last_update_ms = Now();
    return;
  }
  const uint32_t now = Now();
  g_dynamicMusicCurrentTick = now;
  // No saved time means normal playing. The time left shrinks by the milliseconds since the last
  // step: 5000 left, last step at 1000 and now 1016 leaves 4984. Below 1 the loop starts over,
  // which is also how an end tune gives way to the loop.
  if (cd.saved_remaining_ms == 0) {
    cd.remaining_ms = ClampMs((int64_t)cd.last_update_ms + cd.remaining_ms - now);
    g_dynamicMusicElapsedMs = now - cd.last_update_ms;
    cd.last_update_ms = now;
    if (cd.remaining_ms < 1) PlayFromStart(cd, KS_TRACK_LOOP);
    return;
  }
  // Back from a suspension: the track goes on where it was.
  const int64_t played = (int64_t)cd.base_duration_ms - cd.saved_remaining_ms;
  // Splits the time played into minutes and seconds, dropping the fraction of a second. With a
  // base of 180000 ms and 115000 ms saved, 65000 ms have played and the track goes on at 1:05. A
  // negative difference gives 0:00.
  const int64_t minute = played >= 60000 ? played / 60000 : 0;
  const int64_t second = played > 0 ? played / 1000 - 60 * minute : 0;
  g_dynamicMusicResumeMinute = (uint8_t)minute;
  g_dynamicMusicResumeSecond = (uint8_t)second;
  cd.remaining_ms = cd.saved_remaining_ms;
  // Cleared so that the next step counts down normally; left set, each step would start the track
  // again at the same place.
  cd.saved_remaining_ms = 0;
  cd.last_update_ms = now;
  CDAudio_PlayTrackFromTime(cd.dynamic_state, (int32_t)minute, (int32_t)second);
}

// The count is both the next free entry of the list's storage and the bound for the sort passes,
// so it must change together with the head.
int32_t g_renderObjectListCount = 0;
KsRenderListEntry* g_renderListHead = nullptr;
uint16_t g_renderSphereRadius = 0;

int32_t g_flightScreenWidth = 640, g_flightScreenHeight = 480;
int32_t g_hudClearHeight = 455;
int32_t g_swFramebufferClearChunkSize = 0;
int32_t g_flightLowResolutionState = 0;
int32_t g_flightResolutionScale = 2;
uint16_t g_flightDefaultResolutionMode = KS_FLIGHT_MODE_640x480;
// Exactly seven characters and the terminator. Ks_InitFlightResolution rewrites just characters 3
// and 4, turning 640 into 320 and back.
char g_hudCockpitResolutionDirectory[8] = ";CP640\\";
uint8_t g_flightLockOffscreenSurface = 0;

static_assert(sizeof(KsRenderListEntry) * KS_RENDER_LIST_CAPACITY <= FEDISKIO_RENDER_LIST_BYTES,
              "the flight's render-list buffer holds the whole list");

namespace {

enum : uint8_t {
  kGenusLastCraft = 4,
  kGenusProjectile = 5,
  kGenusWarhead = 6,
  kGenusStaticFirst = 7,
  kGenusStaticLast = 10,
  // The same number as kGenusStaticLast. The table an object sits in settles the meaning: 10 is
  // drawn as a simple object from an object slot and as a static one from the mission objects.
  kGenusSimple = 10,
  kGenusEmber = 13,
  kGenusCourse = 14,
  kTypeSurfaceTarget = 83,
  kTypeFirstAsteroid = 100,
  kTypeLastAsteroid = 105,
};

// The index the sky is drawn under: neither an object slot nor a mission object.
constexpr uint16_t kSkyObjectIndex = 0x3000;

// In these two states of the jump the starfield is not drawn, and the mission objects serve as
// star places instead of being drawn as themselves.
bool HyperspaceStreaking(void) { return g_hyperspaceflag == 3 || g_hyperspaceflag == 5; }

uint16_t TypeSize(uint8_t type) { return type < MODEL_TYPES_COUNT ? g_modelTypeTable[type].size : 0; }

// a - b as the 32-bit registers had it.
int32_t Offset(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }

// Widened to 64 bits because the most negative 32-bit value has no positive counterpart in 32
// bits.
int64_t Magnitude(int32_t v) { return v < 0 ? -(int64_t)v : (int64_t)v; }

void SetCameraRelative(int32_t x, int32_t y, int32_t z) {
  g_camRelWorldX = Offset(x, g_flightCamera.eye[0]);
  g_camRelWorldY = Offset(y, g_flightCamera.eye[1]);
  g_camRelWorldZ = Offset(z, g_flightCamera.eye[2]);
}

// The eye-space test of a sphere at the camera-relative offset already set.
uint16_t CheckEye(uint16_t radius) {
  g_renderSphereRadius = radius;
  const int32_t x = g_camRelWorldX, y = g_camRelWorldY, z = g_camRelWorldZ;
  g_objectViewZ = transfm2_geteyez(x, y, z);
  const int64_t r = radius;
  const int64_t h = (int64_t)g_objectViewZ + r;
  // h is the depth of the sphere's far side. Below 0 the whole sphere is behind the eye; the
  // second test drops objects too far away for their size. For radius 100, h passes up to 25855,
  // since 25856 >> 8 is 101.
  if (h < 0 || (h >> 8) > r) return 0;
  g_objectViewX = transfm2_geteyex(x, y, z);
  // The view is taken to widen by one unit sideways per unit of depth, with the radius as margin.
  // With radius 100 and view z 1000, h is 1100 and a view x of up to 1200 either way passes.
  if (h < Magnitude(g_objectViewX) - r) return 0;
  g_objectViewY = transfm2_geteyey(x, y, z);
  return h >= Magnitude(g_objectViewY) - r ? 1 : 0;
}

void SetEyeResults(void) {
  const int32_t x = g_camRelWorldX, y = g_camRelWorldY, z = g_camRelWorldZ;
  g_objectViewX = transfm2_geteyex(x, y, z);
  g_objectViewY = transfm2_geteyey(x, y, z);
  g_objectViewZ = transfm2_geteyez(x, y, z);
}

KsCraftState* CraftOf(const KsFlightObject* object) {
  const int index = flightobj_craftindex(object);
  return index >= 0 ? &g_craftTable[index] : nullptr;
}

// Can be null before the buffer exists, which Ks_QueueRenderListEntry checks for.
KsRenderListEntry* ListStorage(void) { return reinterpret_cast<KsRenderListEntry*>(g_renderObjectListEntries); }

void ResetPointLights(void) { g_objectPointLightCount = 0; }

// A mission object's rotation from its three orientation bytes (heading,
// pitch, roll in 256ths of a turn).
void RotateMissionObject(const KsMissionObject& m) {
  // The shift turns 256ths of a turn into 16-bit angles: 64 becomes 16384, a quarter turn.
  fview_newcalcrotate((uint16_t)(m.missionOrient[2] << 8), (uint16_t)(m.missionOrient[1] << 8),
                      (uint16_t)(m.missionOrient[0] << 8), 0, nullptr);
}

void RotateObject(KsFlightObject* object) {
  fview_newcalcrotate(object->roll, object->pitch, object->heading, 0, object);
}

void SkyPass(void) {
  g_billboardObjectOrTypeIndex = kSkyObjectIndex;
  backdrp2_backdrop();
  FlightDisplay_LockSurface();
  if (!HyperspaceStreaking()) FlightStarfield_Render();
  FlightDisplay_UnlockSurface();
}

// Asteroids tumble by the ticks of their pose; the further down the
// mission's list, the faster about each axis.
void TumbleAsteroid(KsMissionObject& m, uint32_t k) {
  if (KsFlightTiming_MissionPoseElapsed(k) == 0) return;
  const uint32_t saved = KsFlightTiming_EnterReference();
  // Read after the switch to the reference clock, and the clock is restored below so later code
  // sees the frame's own ticks again.
  const uint32_t e = g_elapsedTicks;
  // Byte arithmetic wraps at a full turn. For object 16 and 32 ticks, roll gains 2, heading 6 and
  // pitch 2. The heading's factor falls as k grows, so that axis slows down along the list while
  // the other two speed up.
  m.missionOrient[2] = (uint8_t)(m.missionOrient[2] + (((k >> 4) * e) >> 4));
  m.missionOrient[0] = (uint8_t)(m.missionOrient[0] + (((4 - (k >> 4)) * e) >> 4));
  m.missionOrient[1] = (uint8_t)(m.missionOrient[1] + ((e * (k >> 3)) >> 5));
  KsFlightTiming_RestoreClock(saved);
}

void QueueObjects(void) {
  const bool debris = g_debrisEnabled != 0 && !g_missionRuntimeState.courseActive;
  const bool show_followed = g_flightCamera.externalView != 0 || g_replayviewmode != 0;
  for (uint16_t i = 0; i < KS_OBJECT_SLOT_END; ++i) {
    // The debris slots come last, so leaving the loop here skips them all at once.
    if (i == KS_FIRST_DEBRIS_SLOT && !debris) break;
    if (i == g_flightCamera.target && !show_followed) continue;
    KsFlightObject& o = g_objectTable[i];
    if (o.type == 0) continue;
    const uint16_t radius = TypeSize(o.type);
    g_renderSphereRadius = radius;
    const uint8_t genus = o.genus;
    if (genus <= kGenusLastCraft)
      g_curCraft = CraftOf(&o);
    else if (genus != kGenusProjectile && genus != kGenusWarhead && genus != kGenusSimple && genus != kGenusEmber)
      continue;
    if (Ks_checkobjecteyexyz(i, radius) == 1) Ks_QueueRenderListEntry(g_objectViewZ, i);
  }
}

void QueueMissionObjects(void) {
  for (uint32_t k = 0; k < KS_MISSION_OBJECTS; ++k) {
    KsMissionObject& m = g_missionObjects[k];
    if (m.missionType == 0) continue;
    const uint16_t radius = TypeSize(m.missionType);
    g_renderSphereRadius = radius;
    const uint8_t genus = m.missionGenus;
    if (!((genus >= kGenusStaticFirst && genus <= kGenusStaticLast) || genus == kGenusCourse)) continue;
    // Tested before the tumble, so an asteroid outside the view doesn't turn.
    if (Ks_checkstaticobjecteyexyz(m.missionX, m.missionY, m.missionZ, radius) != 1) continue;
    if (m.missionType >= kTypeFirstAsteroid && m.missionType <= kTypeLastAsteroid) TumbleAsteroid(m, k);
    KsRenderObjects_MissionPose(k);
    RotateMissionObject(m);
    // The added base sets mission objects apart from object slots in the one list; Ks_updatescreen
    // takes it off again.
    Ks_QueueRenderListEntry(g_objectViewZ, (uint16_t)(KS_RENDER_LIST_MISSION_BASE + k));
    ResetPointLights();
  }
}

// During the streaking part of a jump the mission objects' positions stand
// for stars: each is drawn at its place and mirrored, and the first half of
// them twice more nearer the middle.
void DrawHyperspaceStars(void) {
  // Stars are drawn here directly and don't enter the depth-sorted list.
  const int count = (int)g_hyperspaceEffectObjectCount;
  for (int k = 0; k < count && k < (int)KS_MISSION_OBJECTS; ++k) {
    KsMissionObject& m = g_missionObjects[k];
    const int16_t x = m.missionX, y = m.missionY, z = m.missionZ;
    const int16_t nx = (int16_t)-x, nz = (int16_t)-z;
    const int16_t half_x = (int16_t)(nx >> 1), half_z = (int16_t)(nz >> 1);
    struct Place {
      int16_t x, z;
    };
    // For x 400 and z 800 the places are (400, 800), (400, -800), (-200, -400) and (-100, 200).
    // Height stays the same.
    const Place places[4] = {{x, z},
                             {x, (int16_t)-z},
                             {half_x, half_z},
                             {(int16_t)(nx >> 2), (int16_t)((int16_t)-half_z >> 1)}};
    const int drawn = k < count / 2 ? 4 : 2;
    uint16_t radius = 0xFFFF;
    for (int p = 0; p < drawn; ++p) {
      // The draw call receives just the index, so the place has to be written into the record. The
      // true position is put back after the last place, or the object would stay displaced once
      // the streaking ends.
      m.missionX = places[p].x;
      m.missionZ = places[p].z;
      // The verdict is ignored; the call is made for the camera offset and view position it leaves
      // in the globals. The largest radius loosens its tests, so it seldom stops before x and y
      // are computed.
      Ks_checkstaticobjecteyexyz(m.missionX, y, m.missionZ, radius);
      radius = g_renderSphereRadius;
      FlightHyperspace_DrawTransitionEffectObject(k);
    }
    m.missionX = x;
    m.missionZ = z;
  }
}

void DrawMissionObject(uint16_t index) {
  if (index >= KS_MISSION_OBJECTS) return;
  const KsMissionObject& m = g_missionObjects[index];
  const uint8_t genus = m.missionGenus;
  const bool is_static = genus >= kGenusStaticFirst && genus <= kGenusStaticLast;
  if (is_static || genus == kGenusCourse) {
    // Queuing the later objects overwrote the shared view position, so it is worked out again just
    // before the draw.
    Ks_GetMissionObjectEyeXYZ(index);
    RotateMissionObject(m);
    if (is_static)
      static_drawstaticobject(index);
    else
      gate_DrawCourseObject(index);
  }
  ResetPointLights();
}

void DrawSlot(uint16_t slot) {
  KsFlightObject& o = g_objectTable[slot];
  const uint8_t genus = o.genus;
  if (genus <= kGenusLastCraft) {
    g_curCraft = CraftOf(&o);
    Ks_getobjecteyexyz(slot);
    RotateObject(&o);
    // Lights belong to this one craft: they are gathered before its model is drawn, and the count
    // is cleared after it so the next model isn't lit by them.
    if (g_localLightsLevel) Ks_MakeLocalLights(&o);
    RenderScene_QueueCraftDamageBillboards(slot);
    RenderScene_DrawObjectModel(&o);
    ResetPointLights();
    g_transformLightDirectionToObjectSpace = 1;
  } else if (genus == kGenusProjectile || genus == kGenusWarhead) {
    Ks_getobjecteyexyz(slot);
    RotateObject(&o);
    RenderScene_DrawRollAlignedObjectModel(slot);
  } else if (genus == kGenusSimple || genus == kGenusEmber) {
    Ks_getobjecteyexyz(slot);
    RotateObject(&o);
    if (genus != kGenusSimple || o.type != kTypeSurfaceTarget)
      anim_drawverysimpleobject(slot);
    else
      RenderScene_DrawAllObjectRootMeshes(slot);
  }
}

void AddElapsedTicks(void) {
  // Summed in 32 bits and held at 65535, so a very long frame can't wrap the 16-bit total to a
  // small number.
  const uint32_t sum = (uint32_t)g_flightAccumulatedTicks + xtimer_Time_Elapsed();
  g_flightAccumulatedTicks = (uint16_t)(sum > 0xFFFF ? 0xFFFF : sum);
}

// Of two neighbouring sorted runs starting at *left (of `size` entries) and
// after it, one sorted run in their place; returns the link after it.
KsRenderListEntry** MergeRuns(KsRenderListEntry** left, int32_t size) {
  // Working through the address of a link rather than an entry lets the first run start at the
  // list head itself, so the head is updated without a special case.
  KsRenderListEntry** cursor = left;
  int32_t left_count = 0;
  KsRenderListEntry** split = left;
  while (*split && left_count < size) split = &(*split)->next, ++left_count;
  int32_t right_count = 0;
  KsRenderListEntry** end = split;
  while (*end && right_count < size) end = &(*end)->next, ++right_count;
  // The link to the rest must be read before the run is cut off here. Both runs end in null so the
  // merge loop knows where each stops, and the rest is joined on again at the end.
  KsRenderListEntry* rest = *end;
  *end = nullptr;
  KsRenderListEntry* a = *left;
  KsRenderListEntry* b = *split;
  *split = nullptr;
  while (a && b) {
    // A right entry goes before the first left entry deeper than itself.
    if (b->depth < a->depth) {
      *cursor = b, b = b->next;
    } else {
      *cursor = a, a = a->next;
    }
    cursor = &(*cursor)->next;
  }
  *cursor = a ? a : b;
  while (*cursor) cursor = &(*cursor)->next;
  *cursor = rest;
  return cursor;
}

}  // namespace

void Ks_ClearRenderList(void) {
  g_renderObjectListCount = 0;
  g_renderListHead = nullptr;
}

// Pushes at the front, so the unsorted list runs from newest to oldest. Returns 0 without queuing
// when the storage is missing or full; the callers here ignore that, and the object is simply not
// drawn.
int Ks_QueueRenderListEntry(int32_t depth, uint16_t reference) {
  KsRenderListEntry* entries = ListStorage();
  if (!entries || g_renderObjectListCount < 0 || g_renderObjectListCount >= (int32_t)KS_RENDER_LIST_CAPACITY) return 0;
  KsRenderListEntry* e = &entries[g_renderObjectListCount++];
  e->depth = depth;
  e->reference = reference;
  e->next = g_renderListHead;
  g_renderListHead = e;
  return 1;
}

// A merge sort that relinks entries in place, from runs of 1 upwards, doubling each pass: 5
// entries take passes of 1, 2 and 4. The nearest comes first, and since equal depths keep their
// order, the one queued later precedes.
void Ks_SortRenderListDepthAscending(void) {
  for (int32_t size = 1; size < g_renderObjectListCount; size *= 2) {
    KsRenderListEntry** link = &g_renderListHead;
    while (*link) link = MergeRuns(link, size);
  }
}

void Ks_getobjecteyexyz(uint16_t slot) {
  if (slot >= KS_OBJECT_SLOT_END) return;
  const KsFlightObject& o = g_objectTable[slot];
  SetCameraRelative(o.x, o.y, o.z);
  SetEyeResults();
  // Craft also keep the result in their own record, where it outlasts the shared globals.
  if (slot < KS_CRAFT_SLOT_END) {
    if (KsCraftState* craft = CraftOf(&o)) {
      craft->eyeX = g_objectViewX;
      craft->eyeY = g_objectViewY;
      craft->eyeZ = g_objectViewZ;
    }
  }
}

void Ks_GetMissionObjectEyeXYZ(uint16_t index) {
  if (index >= KS_MISSION_OBJECTS) return;
  const KsMissionObject& m = g_missionObjects[index];
  // Mission positions are 16-bit numbers in steps of 256 world units; the product still fits 32
  // bits.
  SetCameraRelative(m.missionX * 256, m.missionY * 256, m.missionZ * 256);
  SetEyeResults();
}

uint16_t Ks_checkobjecteyexyz(uint16_t slot, uint16_t radius) {
  if (slot >= KS_OBJECT_SLOT_END) return 0;
  const KsFlightObject& o = g_objectTable[slot];
  SetCameraRelative(o.x, o.y, o.z);
  return CheckEye(radius);
}

uint16_t Ks_checkstaticobjecteyexyz(int16_t x, int16_t y, int16_t z, uint16_t radius) {
  SetCameraRelative(x * 256, y * 256, z * 256);
  return CheckEye(radius);
}

// Brightness follows the animation frame: the first group of types peaks at 3840 in frame 4, the
// second at 768 in frame 3.
int32_t Ks_LocalLightIntensity(uint8_t type, uint8_t frame) {
  if (type >= 133 && type <= 136) {
    switch (frame) {
      case 0:
      case 1:
        return 128;
      case 2:
      case 9:
        return 1536;
      case 4:
        return 3840;
      case 10:
        return 768;
      case 11:
        return 384;
      default:
        return frame > 11 ? 128 : 2560;  // 3 and 5 to 8
    }
  }
  if (type == 137 || type == 138) {
    switch (frame) {
      case 2:
        return 384;
      case 3:
        return 768;
      case 4:
        return 512;
      case 5:
        return 256;
      default:
        return 128;
    }
  }
  // Other types depend on the brightness setting alone: 256 gives 0, 320 gives 512, and a setting
  // below 256 gives a negative intensity.
  return 8 * g_flightBrightnessScaleQ8 - 2048;
}

int32_t Ks_MakeLocalLights(void* record) {
  g_objectPointLightCount = 0;
  // Only records of the object table carry the orientation rows the
  // lights are turned by; a mission object or any other record is unlit.
  const uintptr_t address = reinterpret_cast<uintptr_t>(record);
  // Plain addresses are compared because the pointer may come from outside the table. It must also
  // fall on the start of a record, so a pointer into the middle of one is refused.
  const uintptr_t first = reinterpret_cast<uintptr_t>(&g_objectTable[0]);
  if (address < first || address >= first + sizeof g_objectTable || (address - first) % sizeof(KsFlightObject))
    return 0;
  if (g_localLightsLevel == 0) return 0;
  const KsFlightObject& object = *static_cast<const KsFlightObject*>(record);
  // A light counts within 16384 units beyond the object's size: for size 500, one at a rough
  // distance of 16884 or more is passed over.
  const uint32_t reach = (uint32_t)TypeSize(object.type) + 0x4000;
  int32_t count = 0;
  // Lights are taken in slot order until the array is full, so with many embers about it is the
  // lowest slots that count, not the nearest.
  for (uint32_t i = 0; i < KS_OBJECT_SLOT_END && count < (int32_t)FLIGHT_POINT_LIGHTS; ++i) {
    const KsFlightObject& light = g_objectTable[i];
    if (light.genus != kGenusEmber || light.type == 0) continue;
    const int32_t dx = Offset(light.x, object.x), dy = Offset(light.y, object.y), dz = Offset(light.z, object.z);
    if (collide_roughdistance3d(dx, dy, dz) >= reach) continue;
    auto dot = [&](int16_t rx, int16_t ry, int16_t rz) {
      return fview_saturate((int64_t)rx * dx + (int64_t)ry * dy + (int64_t)rz * dz);
    };
    FlightPointLight& p = g_objectPointLights[count++];
    // Projects the offset onto the object's own axes, which puts the light in the model's space.
    // The sums are made in 64 bits and then saturated.
    p.x = dot(object.axis2X, object.axis2Y, object.axis2Z);
    p.y = -dot(object.forwardX, object.forwardY, object.forwardZ);
    p.z = dot(object.axis3X, object.axis3Y, object.axis3Z);
    p.intensity = Ks_LocalLightIntensity(light.type, light.frame);
  }
  g_objectPointLightCount = count;
  return count;
}

void Ks_updatescreen(void) {
  const bool hardware = g_useHardware3D != 0;
  // Comes first because the view tests and the drawing below measure from the camera's eye.
  KsFlightCamera_Update();
  KsRenderCapture_CaptureWorld();
  g_flightLockOffscreenSurface = 0;
  if (g_textureCacheFlushPending) {
    if (hardware) j_std3D_FlushTextureCache();
    g_textureCacheFlushPending = 0;
  }
  RenderScene_Initialize(1);
  KS_RENDER_FLIGHT(clear_bitmap_queue)();
  // Hardware draws the sky before the objects, software after they have been handed over but
  // before its faces reach the surface.
  if (hardware) SkyPass();
  if (g_grimholdSurfaceModeActive && (g_camMatR2_Z < 0x6000 || g_flightCamera.eye[2] < 0))
    Grimhold_DrawSurfaceAndTrench();

  Ks_ClearRenderList();
  QueueObjects();
  if (HyperspaceStreaking())
    DrawHyperspaceStars();
  else
    QueueMissionObjects();
  Ks_SortRenderListDepthAscending();
  for (const KsRenderListEntry* e = g_renderListHead; e; e = e->next) {
    if (e->reference >= KS_OBJECT_SLOT_END)
      DrawMissionObject((uint16_t)(e->reference - KS_RENDER_LIST_MISSION_BASE));
    else
      DrawSlot(e->reference);
  }

  if (!hardware) SkyPass();
  // Raised just for the flush and lowered straight after it, so no other drawing sees it set.
  g_sceneFlushDrawTargetMarkers = 1;
  sw3d_DrawVisibleFacesToSurface();
  g_sceneFlushDrawTargetMarkers = 0;
  if (!hardware) {
    // Queued bitmaps and the target box go on top of the finished faces, so they have to follow
    // the flush.
    KS_RENDER_FLIGHT(draw_bitmaps)();
    Targeting_w_DrawObjectBox();
  }
  AddElapsedTicks();
  RenderScene_UnlockBuffers();
  if (hardware) FlightView_CompositeMaskedSoftwareSurface();
  AddElapsedTicks();
  g_flightLockOffscreenSurface = 1;
}

const char* Ks_InitFlightResolution(void) {
  const uint16_t mode = g_flightResolutionMode;
  if (mode != g_flightDefaultResolutionMode) {
    // The rebuild sets the bytes a pixel of the mode it applies; one that
    // does not happen (the mode is already applied, or there is no display)
    // leaves them as they were rather than at one byte for a 16-bit surface.
    const int32_t bytes = g_flightBytesPerPixel;
    g_flightBytesPerPixel = 1;
    FlightDisplay_UnlockSurface();
    FlightDisplay_RebuildForMode(mode);
    FlightDisplay_LockSurface();
    if (g_appliedDisplayMode != mode) g_flightBytesPerPixel = bytes;
  }
  const bool large = mode == KS_FLIGHT_MODE_640x480 || mode == KS_FLIGHT_MODE_640x480x16 ||
                     mode == KS_FLIGHT_MODE_DIRECT3D;
  if (large) {
    g_flightScreenWidth = 640, g_flightScreenHeight = 480;
    g_hudClearHeight = 455;
    // The pitch is left to the display's lock, which sets the surface's own
    // at every first lock: a fixed 1,024 overstated an 8-bit 640-wide
    // surface's rows, and whatever clears the picture by pitch times rows
    // before the next lock wrote past its end.
    g_projScaleInt = 512, g_projScaleHalfInt = 256;
    g_projPerspectiveShift = 9;
    g_projAspectY = 0;
    g_flightResolutionScale = 2;
    g_hudCockpitResolutionDirectory[3] = '6', g_hudCockpitResolutionDirectory[4] = '4';
  } else {
    g_flightScreenWidth = 320, g_flightScreenHeight = 200;
    g_hudClearHeight = 189;
    g_swFramebufferClearChunkSize = 0x10000;
    g_flightLowResolutionState = 1;
    g_projScaleInt = 256, g_projScaleHalfInt = 128;
    g_projPerspectiveShift = 8;
    g_projAspectY = 59578;
    g_flightResolutionScale = 1;
    g_hudCockpitResolutionDirectory[3] = '3', g_hudCockpitResolutionDirectory[4] = '2';
  }
  // Points at the shared buffer, so a later call with another mode changes the text a caller has
  // kept.
  return g_hudCockpitResolutionDirectory;
}

void Ks_simulator(int entry) { KsFlightSim_Begin(entry); }
