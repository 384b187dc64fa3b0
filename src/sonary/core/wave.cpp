/*
 * Forwards each digital sound call through a table of functions, so that the rest of the music
 * system does not depend on how digital sound is made. SnWave_Bind installs a table; until then,
 * or after binding null, Digital() picks a built-in table that plays nothing. The choice is made
 * again at each call and applies to all instances. Results come back unchanged from the table in
 * use.
 */
#include "sonary/core/wave.h"

#include "sonary/core/debug.h"
#include "sonary/core/instance.h"

namespace {

// The music system without a digital side (an instance that plays music
// only): no digital sound plays, starts and parameters are refused.
int32_t NoDigital(SonaryInstance*) { return 0; }
void NoDigitalStep(SonaryInstance*) {}
// The initialisers are positional, so their order has to follow the members of SnWaveOps. Queries
// for playing sounds answer 0, starts and parameters get negative codes, and setup, pause and
// resume succeed so that an instance can run with music alone.
const SnWaveOps kNoDigitalSide = {
    NoDigital,
    NoDigital,
    NoDigital,
    NoDigital,
    NoDigitalStep,
    [](SonaryInstance*, SonarySoundId, int32_t, int32_t) -> int32_t { return -1; },
    [](SonaryInstance*, SonarySoundId) -> int32_t { return -1; },
    NoDigital,
    [](SonaryInstance*, SonarySoundId) -> int32_t { return 0; },
    [](SonaryInstance*, SonarySoundId) -> SonarySoundId { return 0; },
    [](SonaryInstance*, SonarySoundId, int32_t, int32_t) -> int32_t { return -4; },
    [](SonaryInstance*, SonarySoundId, int32_t) -> int32_t { return -4; },
    NoDigitalStep,
    [](SonaryInstance*, SonarySoundId, int32_t, int64_t) -> int32_t { return -2; },
    [](SonaryInstance*, SonarySoundId, SonarySoundId, void*, int32_t, int32_t) -> int32_t { return -2; },
    [](SonaryInstance*) -> int32_t { return -2; },
    [](SonaryInstance*, SonarySoundId, int32_t*, int32_t*, int32_t*) -> SonarySoundId { return 0; },
};

// Shared by every instance in the process; binding changes the side for all of them.
SnWaveOps g_waveOps = {};
bool g_waveBound = false;

// The bound digital side, or without one the table for none.
const SnWaveOps& Digital() { return g_waveBound ? g_waveOps : kNoDigitalSide; }

}  // namespace

// The table is copied, so the caller's may go away afterwards. Null unbinds and zeroes the copy.
// Neither table's init or deinit is called here.
void SnWave_Bind(const SnWaveOps* ops) {
  g_waveBound = ops != nullptr;
  g_waveOps = ops ? *ops : SnWaveOps{};
}
// Gives the bound copy itself, whose functions are null while nothing is bound.
// SnWave_NoDigitalSide gives a table that can be called in that state.
const SnWaveOps* SnWave_Ops(void) { return &g_waveOps; }
const SnWaveOps* SnWave_NoDigitalSide(void) { return &kNoDigitalSide; }

int32_t SnWave_Init(SonaryInstance* instance) {
  // The count is brought into 1..16 before init is called, so the digital side finds a usable
  // value in the settings: 0 or 17 becomes 4, 16 stays.
  int32_t count = instance->settings.wave_mix_count;
  if (count < 1 || count > 16) {
    SnDebug_LogMsg(instance, "TR: waveMixCount out of range, defaulting to 4...");
    instance->settings.wave_mix_count = 4;
  }
  return Digital().init(instance);
}

int32_t SnWave_Deinit(SonaryInstance* instance) { return Digital().deinit(instance); }
int32_t SnWave_Pause(SonaryInstance* instance) { return Digital().pause(instance); }
int32_t SnWave_Resume(SonaryInstance* instance) { return Digital().resume(instance); }

void SnWave_Tick(SonaryInstance* instance) {
  Digital().tick(instance);
}

int32_t SnWave_StartSound(SonaryInstance* instance, SonarySoundId sound, int32_t priority, int32_t flags) {
  return Digital().start(instance, sound, priority, flags);
}

int32_t SnWave_StopSound(SonaryInstance* instance, SonarySoundId sound) {
  return Digital().stop(instance, sound);
}

int32_t SnWave_StopAllSounds(SonaryInstance* instance) { return Digital().stop_all(instance); }

// SnSounds_Type takes any nonzero result to mean that the digital side plays the sound.
int32_t SnWave_IsPlaying(SonaryInstance* instance, SonarySoundId sound) {
  return Digital().is_playing(instance, sound);
}

// SnSounds_Next compares this with the players' id, so a bound side has to return the lowest id
// above `after`, and 0 for none.
SonarySoundId SnWave_FindNextSound(SonaryInstance* instance, SonarySoundId after) {
  return Digital().next_sound(instance, after);
}

int32_t SnWave_SetParam(SonaryInstance* instance, SonarySoundId sound, int32_t id, int32_t value) {
  return Digital().set_param(instance, sound, id, value);
}

// Gives -4 without a digital side, the code for a sound that is not playing.
int32_t SnWave_GetParam(SonaryInstance* instance, SonarySoundId sound, int32_t id) {
  return Digital().get_param(instance, sound, id);
}

void SnWave_ApplyGroupVol(SonaryInstance* instance) {
  Digital().apply_group_volume(instance);
}

// Streaming calls that start, switch or process give -2, unsupported, without a digital side.
int32_t SnWave_StreamStart(SonaryInstance* instance, SonarySoundId sound, int32_t priority, int64_t buffer_id) {
  return Digital().stream_start(instance, sound, priority, buffer_id);
}

int32_t SnWave_StreamSwitch(SonaryInstance* instance, SonarySoundId sound, SonarySoundId next, void* save_buffer,
                            int32_t save_length, int32_t keep_offset) {
  return Digital().stream_switch(instance, sound, next, save_buffer, save_length, keep_offset);
}

int32_t SnWave_StreamProcess(SonaryInstance* instance) {
  return Digital().stream_process(instance);
}

// Without a digital side this returns 0 and leaves the three outputs unwritten, so the result has
// to be tested before they are read.
SonarySoundId SnWave_StreamNext(SonaryInstance* instance, SonarySoundId after, int32_t* buffer_size, int32_t* low_water,
                                int32_t* available) {
  return Digital().stream_next(instance, after, buffer_size, low_water, available);
}
