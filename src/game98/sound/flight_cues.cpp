/*
 * Forwards each flight cue to a table of function pointers registered at run time. Every
 * forwarding call goes through Cues, which demands the complete table before it hands it over, so
 * registration has to come before the first cue.
 */
#include "game98/sound/flight_cues.h"

#include <cstdlib>

#include "ostrel/platform/log.h"

namespace {

// Points at the caller's own table, which therefore has to outlive its use here.
const KsFlightCues* s_cues = nullptr;

// The registered cues, every entry filled; anything less stops the program
// here, naming the cue, rather than leaving a flight silent.
const KsFlightCues& Cues(const char* cue) {
  // The null test comes first so the entries are read only from a real table. One empty entry
  // fails the check for every cue, not just for its own.
  const bool filled = s_cues && s_cues->sound && s_cues->laser && s_cues->voice && s_cues->speaker_available &&
                      s_cues->gunsight && s_cues->load_effects && s_cues->unload_effects && s_cues->stop &&
                      s_cues->playing;
  if (!filled) {
    Ostrel_LogError("ks.sound", "The flight's sound cue '%s' was started with no sound cues registered", cue);
    std::abort();
  }
  return *s_cues;
}

}  // namespace

void KsFlightCues_Register(const KsFlightCues* cues) { s_cues = cues; }
const KsFlightCues* KsFlightCues_Registered(void) { return s_cues; }

void KsFlightCues_Sound(int32_t effect, int32_t object) { Cues("sound").sound(effect, object); }
void KsFlightCues_Laser(int32_t object) { Cues("laser").laser(object); }
void KsFlightCues_Voice(int32_t voice) { Cues("voice").voice(voice); }
int KsFlightCues_SpeakerAvailable(void) { return Cues("speaker_available").speaker_available(); }
void KsFlightCues_Gunsight(int32_t state) { Cues("gunsight").gunsight(state); }
void KsFlightCues_LoadEffects(const char* path, int32_t type) { Cues("load_effects").load_effects(path, type); }
void KsFlightCues_UnloadEffects(void) { Cues("unload_effects").unload_effects(); }
void KsFlightCues_Stop(int32_t effect) { Cues("stop").stop(effect); }
int32_t KsFlightCues_Playing(int32_t effect) { return Cues("playing").playing(effect); }
