/*
 * Connects the 1998 sound modules and the flight music to the DOS game sound layer, and gives
 * other tables plain calls for pause, resume, stop and master volume. Binding fills two records
 * and installs them; unbinding installs null in their place. The flight music learns about the
 * flight through one reader, which copies the present state into the caller's record. Distances
 * and bearings reach that reader through globals that the measuring routines leave behind, so they
 * are copied right after the call that made them.
 */
#include "app/links/sound_links.h"

#include <cstdint>

#include "app/links/link_install.h"
#include "dos94/sound/gamesnd.h"
#include "game98/flight/ai/pai.h"
#include "game98/flight/mission/create.h"
#include "game98/maths/trig2.h"
#include "game98/sound/hilevel.h"
#include "game98/sound/lolevel.h"
#include "game98/sound/soundext.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "port/config/preferences.h"
#include "port/music/midi_backend.h"
#include "port/music/music_policy.h"
#include "port/storage/storage.h"
#include "port/world/flight_timing.h"
#include "port/world/flight_world.h"
#include "sonary/sound/flight_music.h"
#include "sonary/sound/flight_music_chooser.h"
#include "sonary/sound/fscript.h"

namespace {

// Read at each call, so an instance created or replaced after binding is the one returned.
SonaryInstance* GameSoundInstance(void) { return g_dos94Sonary; }

int32_t UsesSonary(void) { return KsMusicPolicy_UsesSonary(); }

// What the flight music's chooser reads of the flight on this frame: the
// course, the player's target and its bearing, the surface, the craft and
// their rough distances to the player (the AI's measure), and the groups
// still to arrive.
int32_t ReadFlightSituation(KsFlightMusicSituation* out) {
  const KsPlayerFlightState& player = g_playerFlightState;
  // Without a player object, a craft record or a craft slot there is no situation to report: 0 is
  // returned and the caller's record is left untouched.
  if (!player.object || !player.craft || player.slot >= FLIGHTOBJ_CRAFT) return 0;
  const KsFlightObject& self = *player.object;
  out->reference_due = KsFlightTiming_ReferenceDue();
  out->reference_elapsed = KsFlightTiming_ReferenceElapsed();
  out->audio_on = g_flightAudioMode;
  out->music_on = g_flightMusicEnabled;
  out->course_active = g_missionRuntimeState.courseActive;
  out->gates_remaining = g_missionRuntimeState.courseGatesRemaining;
  out->throttle = player.craft->engineThrottle[0];
  out->mission_seconds = g_missionElapsedClock.seconds;
  out->shield_front = player.craft->shield[0];
  out->shield_rear = player.craft->shield[1];
  const uint16_t target = player.target;
  // The range test comes first because the slot indexes the table. Only an occupied slot of
  // another side counts as hostile; otherwise the target fields are not written and keep what the
  // caller put there.
  if (target < FLIGHTOBJ_SLOTS && g_objectTable[target].type != 0 && g_objectTable[target].iff != self.iff) {
    out->target_hostile = 1;
    pai_distancebetween(player.slot, target);
    // Distances above the signed range are held at its top: 3000000000 becomes 2147483647 instead
    // of a negative number.
    out->target_polar_distance = (int32_t)(g_trig2PolarDistance > INT32_MAX ? INT32_MAX : g_trig2PolarDistance);
    out->bearing_yaw = g_trig2Yaw;
    out->bearing_pitch = g_trig2Pitch;
  }
  out->player_heading = self.heading;
  out->player_pitch = self.pitch;
  out->surface_mode = g_grimholdSurfaceModeActive;
  out->goals_complete = g_missionRuntimeState.missionComplete;
  for (uint16_t slot = 0; slot < FLIGHTOBJ_CRAFT; ++slot) {
    const KsFlightObject& o = g_objectTable[slot];
    auto& c = out->craft[slot];
    c.present = o.type != 0;
    // An empty slot gets only its present mark, so the rest of its entry means nothing unless that
    // is set.
    if (!c.present) continue;
    c.other_side = o.iff != self.iff;
    int index = flightobj_craftindex(&o);
    // An object may have no craft record, in which case the index is negative; it is tested before
    // the table is read, and such an object counts as inactive.
    c.active = index >= 0 && g_craftTable[index].ionSystemFlags != 0;
    c.genus = o.genus;
    pai_roughdistancebetween(player.slot, slot);
    // The measure returns its result in this global, which must be copied before the next slot is
    // measured.
    c.rough_distance = g_targetRangeScore;
  }
  out->group_count = g_missionHeader.flightGroupCount;
  // Stops at the smaller of the two array sizes, not at the mission's group count, so entries past
  // that count may be filled too. The braces fill by position and must follow the order of the
  // fields.
  for (uint32_t g = 0; g < KS_FLIGHT_MUSIC_GROUPS && g < CREATE_FLIGHT_GROUPS; ++g) {
    const KsFlightGroupState& state = g_missionFlightGroupStates[g];
    out->groups[g] = {state.created, state.wavesLeft, state.arrivalPending, state.arrivalDelay};
  }
  return 1;
}

// The 1998 sound modules reach the music system through the DOS game sound layer.
void BindSoundModules(void) {
  KsShellSoundLinks shell = {};
  shell.instance = GameSoundInstance;
  shell.start_sound = Dos94_soundext_Start_Resource_Sound;
  shell.start_sfx = Dos94_soundext_Start_Resource_SFX;
  shell.start_voice = Dos94_soundext_Start_Resource_Voice;
  shell.stop_sound = Dos94_soundext_Stop_Resource_Sound;
  shell.count_instances = Dos94_soundext_Count_Resource_Instances;
  shell.get_music_param = [](VarnelSound* sound, int16_t type) { return Dos94_soundext_GetMusicParam(sound, type); };
  shell.set_trigger_context = Dos94_soundext_SetTriggerContext;
  shell.clear_triggers = Dos94_soundext_ClearTriggers;
  shell.jump_midi = Dos94_soundext_JumpMidi;
  shell.scan_midi = Dos94_soundext_ScanMidi;
  shell.set_part_enabled = Dos94_soundext_SetPartEnabled;
  shell.set_hook = Dos94_soundext_SetHook;
  shell.fade_volume = Dos94_soundext_FadeVolume;
  shell.share_parts = Dos94_soundext_ShareParts;
  shell.queue_trigger_command = Dos94_soundext_QueueTriggerCommand;
  shell.action = Dos94_soundext_Action_Sonary;
  // These three go through this module's own calls, the same ones the replay viewer is given, so
  // both pause and resume the music in one way.
  shell.pause = KsSoundLinks_PauseMusic;
  shell.resume = KsSoundLinks_ResumeMusic;
  shell.stop_all = KsSoundLinks_StopAllSounds;
  shell.release_trigger_context = Dos94_soundext_ReleaseTriggerContext;
  // The record is a local variable, so its address is good only until this function returns.
  INSTALL(soundext_Bind, &shell);

  KsFlightMusicHost flight = {};
  flight.read_situation = ReadFlightSituation;
  // Looks in the 1994 edition's installation, whichever edition is being flown.
  flight.open_1994 = [](const char* path) { return KsStorage_OpenInstallation(KS_EDITION_94, path); };
  flight.instance = GameSoundInstance;
  flight.uses_sonary = UsesSonary;
  flight.resource_type = KsMidiBackend_ResourceType;
  flight.start_music = Dos94_hilevel_SnStartMusic;
  INSTALL(KsFlightMusic_Bind, &flight);
}

// Removal goes through INSTALL as well, so these setters are noted in that pass too.
void UnbindSoundModules(void) {
  INSTALL(soundext_Bind, nullptr);
  INSTALL(KsFlightMusic_Bind, nullptr);
}

}  // namespace

void KsSoundLinks_PauseMusic(void) { lolevel_SnPause(); }

void KsSoundLinks_ResumeMusic(void) { lolevel_SnResume(); }

void KsSoundLinks_StopAllSounds(void) { lolevel_SnStopAllSounds(); }

int16_t KsSoundLinks_MasterVolume(void) { return (int16_t)hilevel_SnGetMasterVol(); }

void KsSoundLinks_SetMasterVolume(int16_t volume) { hilevel_SnSetMasterVol(volume); }

// Unlike a table set with BIND, the records are built anew at each bind and not kept for the
// process.
void KsSoundLinks_BindModules(bool bind) {
  if (bind)
    BindSoundModules();
  else
    UnbindSoundModules();
}
