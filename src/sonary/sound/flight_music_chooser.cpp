/*
 * Turns a snapshot of the flight into a script state and an intensity, at most once per cooldown.
 * The update counts the cooldown down, asks the chooser, stores the answer, and passes it to the
 * script as an event, an attribute and a refresh. The stored last state, intensity and combat flag
 * feed the next choice, widening some limits once a state is reached so that the music does not
 * flicker at a boundary.
 */
#include "sonary/sound/flight_music_chooser.h"

#include <cstdint>
#include <cstdlib>

#include "sonary/sound/flight_music.h"
#include "sonary/sound/fscript.h"

int16_t g_dos94MusicChangeCooldownTicks = 0;
int32_t g_dos94DynamicMusicState = 0;
int32_t g_dos94DynamicMusicLastState = 0;
int32_t g_dos94DynamicMusicIntensity = 0;
int32_t g_dos94DynamicMusicCombatEntered = 0;

namespace {

constexpr int16_t kCooldown = 59;

// Subtracting in 16 bits takes the short way round the circle: 100 and 65436 are 200 apart, not
// 65336.
int32_t AngleDistance(uint16_t a, uint16_t b) { return std::abs((int32_t)(int16_t)(uint16_t)(a - b)); }

bool FacesTarget(const KsFlightMusicSituation* s) {
  // Once state 2 is chosen the target may drift five times as far off the nose before it is given
  // up.
  const int32_t tolerance = g_dos94DynamicMusicLastState == 2 ? 10240 : 2048;
  return s->target_polar_distance <= 16383 && AngleDistance(s->bearing_yaw, s->player_heading) < tolerance &&
         AngleDistance(s->bearing_pitch, s->player_pitch) < tolerance;
}

int32_t KeptIntensity() { return g_dos94DynamicMusicIntensity < 5 ? g_dos94DynamicMusicIntensity : 5; }

void ChooseByEnemies(const KsFlightMusicSituation* s, int32_t* state, int32_t* intensity) {
  bool enemy = false;
  uint32_t nearest = 0;
  for (const auto& c : s->craft) {
    if (!c.present || !c.other_side || !c.active) continue;
    uint32_t score = c.rough_distance;
    // Dividing the distance makes these craft count as nearer: genus 4 at 0x40000 scores 0x10000,
    // the same as an ordinary craft at 0x10000.
    if (c.genus == 4)
      score /= 4;
    else if (c.genus == 3)
      score /= 2;
    if (!enemy || score < nearest) nearest = score;
    enemy = true;
  }
  bool pending = false;
  // Stays at 65535 when no group is waiting, which gives intensity 3 below. A shortest wait of 75
  // gives 75 / 30 = 2.
  uint32_t wait = 65535;
  const int32_t groups = s->group_count < KS_FLIGHT_MUSIC_GROUPS ? s->group_count : KS_FLIGHT_MUSIC_GROUPS;
  for (int32_t g = 0; g < groups; ++g) {
    const auto& group = s->groups[g];
    if (!group.first_flag || group.second_flag) pending = true;
    if (group.wait_flag && group.wait_count < wait) wait = group.wait_count;
  }
  if (enemy) {
    // The wider limit applies from the first close enemy until the chooser is reset.
    const uint32_t threshold = g_dos94DynamicMusicCombatEntered ? 0x40000u : 0x10000u;
    if (nearest <= threshold) {
      *state = 1;
      *intensity = 5;
      g_dos94DynamicMusicCombatEntered = 1;
    } else {
      // Each full 32768 beyond the threshold costs one step: an excess of 100000 gives 5 - 3 = 2.
      // The signed type lets far enemies go below zero and be clamped.
      const int64_t level = 5 - (int64_t)((nearest - threshold) >> 15);
      *state = 0;
      *intensity = level < 0 ? 0 : (int32_t)level;
    }
  } else if (pending) {
    *state = 4;
    *intensity = wait > 119 ? 3 : (int32_t)(wait / 30);
  } else {
    *state = s->goals_complete ? 6 : 0;
    *intensity = 5;
  }
}

}  // namespace

void KsFlightMusicChooser_Reset(void) {
  g_dos94DynamicMusicIntensity = 0;
  g_dos94DynamicMusicCombatEntered = 0;
  g_dos94DynamicMusicLastState = 0;
  g_dos94MusicChangeCooldownTicks = 0;
}

void KsFlightMusicChooser_Choose(const KsFlightMusicSituation* s, int32_t* state, int32_t* intensity) {
  // A course outranks every other test. The shift maps the throttle to 0..3, so 40000 gives 2.
  if (s->course_active) {
    *state = s->gates_remaining < 15 ? 8 : 7;
    *intensity = s->throttle >> 14;
    return;
  }
  const bool hostile = s->target_hostile != 0;
  const bool early_unshielded = s->mission_seconds >= 0 && s->mission_seconds <= 14 &&
                                s->shield_front + s->shield_rear == 0;
  if (early_unshielded || (hostile && FacesTarget(s))) {
    *state = hostile && FacesTarget(s) ? 2 : 3;
    *intensity = KeptIntensity();
    return;
  }
  if (s->surface_mode) {
    *state = s->goals_complete ? 6 : 5;
    *intensity = KeptIntensity();
    return;
  }
  ChooseByEnemies(s, state, intensity);
}

void Dos94_Ks_UpdateDynamicMusicState(void) {
  const KsFlightMusicHost* host = KsFlightMusic_Host();
  if (!g_musicEventDispatchGate || !host) return;
  KsFlightMusicSituation s = {};
  if (!host->read_situation(&s) || !s.reference_due) return;
  // The count saturates rather than wrapping: with music off it keeps
  // falling every period, and a wrap would make it positive again.
  int64_t left = (int64_t)g_dos94MusicChangeCooldownTicks - s.reference_elapsed;
  g_dos94MusicChangeCooldownTicks = (int16_t)(left < INT16_MIN ? INT16_MIN : left > INT16_MAX ? INT16_MAX : left);
  if (g_dos94MusicChangeCooldownTicks > 0) return;
  // With music off the cooldown stays spent, so the chooser runs on the
  // first due period after it is switched on again.
  if (!s.audio_on || !s.music_on) return;
  // With 20 ticks per period the count runs 59, 39, 19, -1, so the next choice falls on the third
  // period.
  g_dos94MusicChangeCooldownTicks = kCooldown;
  int32_t state = 0, intensity = 0;
  KsFlightMusicChooser_Choose(&s, &state, &intensity);
  g_dos94DynamicMusicState = state;
  g_dos94DynamicMusicLastState = state;
  g_dos94DynamicMusicIntensity = intensity;
  // The event goes first because it may queue a new cue, the intensity is then applied to the
  // current and queued cues, and the refresh picks a follower only if none is queued.
  Dos94_fscript_DispatchMusicEvent(state);
  Dos94_fscript_SetAttributeValue(0, intensity);
  Dos94_fscript_MsRefreshScript();
}
