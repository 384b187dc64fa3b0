/*
 * Runs the game's sound through a single Sonary instance and turns the sound calls of the game and
 * its framework into commands for it. A sound is known to the instance by id alone. When it needs
 * the data, it asks back through the host callbacks, and `g_gameSoundMode` decides whether the id
 * is a fixed flight number or the address of a framework record. Opening has to succeed first;
 * without an instance the calls do nothing and return a neutral or negative value. Commands can
 * also be tied to a trigger in a playing piece, using a sound and trigger id set beforehand.
 */
#include "dos94/sound/gamesnd.h"

#include <algorithm>
#include <cstring>

#include "dos94/sound/fsfx.h"
#include "ostrel/platform/log.h"
#include "port/config/config.h"
#include "port/config/preferences.h"
#include "port/config/settings.h"
#include "port/music/midi_backend.h"
#include "port/music/music_policy.h"
#include "port/session/port.h"
#include "sonary/core/commands.h"
#include "sonary/core/instance.h"
#include "sonary/core/kestra_commands.h"
#include "sonary/digital/audio_output.h"
#include "sonary/digital/sonary_host.h"
#include "sonary/sound/flight_music.h"
#include "sonary/sound/fscript.h"
#include "varnel/xmemhdl.h"

SonaryInstance* g_dos94Sonary = nullptr;
int16_t g_gameSoundMode = DOS94_SOUND_MODE_FLIGHT;
// Filled by the pause action with what the master group call returns, and given back by the resume
// action, so a pause has to come before a resume.
int32_t g_soundActionSavedGroupVolume = 0;

namespace {

// A started sound joins group 1, 2 or 3, and the preferences set the volume of those three. The
// master group's volume is changed here only by the pause and resume actions.
enum : int32_t {
  kGroupMaster = 0,
  kGroupSfx = 1,
  kGroupVoice = 2,
  kGroupMusic = 3,
  kStartPriority = 64,
  kParamInstances = 256,
  kParamGroup = 1024,
  kParamPriority = 1280,
  kParamVolume = 1536,
  kParamPan = 1792,
  kParamTranspose = 2304,
  kParamTrack = 2816,
  kParamMeasure = 3072,
  kParamBeat = 3328,
  kParamTick = 3584,
  kParamSpeed = 3840,
  kOutputRate = 44100,
  kDuckingFactor = 128,
};

const char* const kCategory = "ks.sound";
// The sound and trigger id that queued commands are attached to. The record is not owned, so it
// must be released from here before it is freed.
VarnelSound* s_triggerSound = nullptr;
int16_t s_triggerId = 0;

// The id is the record's own address, which keeps it unique while the record lives. A null record
// gives id 0, which StartInGroup refuses.
SonarySoundId IdOf(const VarnelSound* sound) { return static_cast<SonarySoundId>(reinterpret_cast<uintptr_t>(sound)); }

// Front-end ids are framework sound records; a record freed since the id was
// handed out must not be read, so only records still in the framework's
// list are taken as sounds.
VarnelSound* LiveSound(SonarySoundId id) {
  for (VarnelSound* s = xsound_Ask_Sound_List(); s; s = s->next)
    if (IdOf(s) == id) return s;
  return nullptr;
}

const uint8_t* HostSoundAddress(SonarySoundId id) { return Dos94_gamesnd_GetSoundAddr(id); }
// An index outside the flight music table answers 0 instead of reading past it.
int64_t HostCueSize(int32_t cue) {
  if (cue < 0 || cue >= KS_FLIGHT_MUSIC_ENTRIES) return 0;
  return g_flightMusicResources[cue].size;
}
// Answers only in flight mode: in the front end an id is an address, and the effect numbers mean
// nothing there.
int64_t HostGameSoundSize(SonarySoundId id) {
  if (g_gameSoundMode != DOS94_SOUND_MODE_FLIGHT || id < DOS94_FLIGHT_SFX_FIRST_ID || id > DOS94_FLIGHT_SFX_LAST_ID)
    return 0;
  return Dos94_fsfx_SoundSize(static_cast<int32_t>(id));
}
const void* HostFirstSound(void) { return xsound_Ask_Sound_List(); }
// `record` must not be null; the end of the list shows as a null result, as with HostFirstSound.
const void* HostNextSound(const void* record) { return static_cast<const VarnelSound*>(record)->next; }
int32_t HostSoundDataSize(const void* record) {
  return static_cast<int32_t>(static_cast<const VarnelSound*>(record)->size);
}

// Opening binds these before it starts the host and creates the instance, so the callbacks are in
// place by the time sound data is wanted.
void BindHost(void) {
  KsSonaryHostOps ops = {};
  ops.sound_address = HostSoundAddress;
  ops.cue_size = HostCueSize;
  ops.first_sound = HostFirstSound;
  ops.next_sound = HostNextSound;
  ops.sound_data_size = HostSoundDataSize;
  ops.game_sound_size = HostGameSoundSize;
  KsSonaryHost_Bind(&ops);
}

// The group is a parameter of a sound that has been started, so the start comes first. If setting
// the group fails, its negative result is returned although the sound has already started.
int32_t StartInGroup(SonarySoundId id, int32_t group) {
  if (id == 0 || !g_dos94Sonary) return -1;
  if (sonary_start_sound(g_dos94Sonary, id, kStartPriority) < 0) return -1;
  int32_t result = sonary_set_param(g_dos94Sonary, id, kParamGroup, group);
  return result < 0 ? result : 0;
}

// The value is cut to 16 signed bits before it is sent, so 40000 would arrive as -25536.
int32_t SetParam(VarnelSound* sound, int32_t param, int32_t value) {
  if (!g_dos94Sonary || !sound) return -1;
  return sonary_set_param(g_dos94Sonary, IdOf(sound), param, static_cast<int16_t>(value));
}

// Positions count beats four to the measure from 0; the music system counts
// tracks, measures and beats from 1.
struct MidiPosition {
  int32_t track, measure, beat;
};
// Position 9 on track 0 becomes track 1, measure 9 / 4 + 1 = 3, beat 9 % 4 + 1 = 2.
MidiPosition ToMidiPosition(int32_t track, int32_t position) {
  return {track + 1, position / 4 + 1, position % 4 + 1};
}
// Both ends are allowed. Negative positions must be kept out because C++ division rounds toward
// zero: -1 would turn into measure 1, beat 0.
bool PositionValid(int32_t position) { return position >= 0 && position <= DOS94_JUMP_POSITION_LIMIT; }

// The audio output has to be stopped before this runs. Clearing the pointer makes a second call do
// nothing and turns the other calls into no-ops.
void StopAndDestroy(void) {
  if (!g_dos94Sonary) return;
  sonary_stop_all_sounds(g_dos94Sonary);
  sonary_destroy(g_dos94Sonary);
  g_dos94Sonary = nullptr;
}

// Level 1 gives 7 and level 16 gives 127. Level 0 is handled apart, since the formula would give
// -1.
int32_t VolumeFromPreference(uint16_t enabled, uint16_t level) {
  return enabled && level ? level * 8 - 1 : 0;
}

}  // namespace

// Returns 1 with the instance created and the output running. On failure it undoes what was set
// up, fails the run with a message and returns 0.
int32_t Dos94_gamesnd_Open_Pre_Sonary(void) {
  char message[1024] = "";
  SonaryMidiBackend* backend = KsMidiBackend_Create(message, sizeof message);
  // A missing back end is an error only if the configuration plays MIDI through Sonary. Otherwise
  // the system starts without one and can still play digital sounds.
  int backend_failed = !backend && KsMidiBackend_UsesSonary();
  if (!backend_failed) {
    SonarySettings settings = {};
    settings.output_rate = kOutputRate;
    settings.wave_rate_select = 1;
    settings.wave_mix_count = 4;
    settings.timing_mode = 1;
    const KsSettings* config = KsConfig_Settings();
    settings.sb16_filter = config && config->sb16_filter ? 1 : 0;
    BindHost();
    KsSonaryHost_Start();
    g_dos94Sonary = sonary_create(&g_ksSonaryHost, &settings, backend);
    // The instance is handed to the render callback as its context, so it must exist before the
    // output starts.
    if (g_dos94Sonary && KsAudioOutput_Start(kOutputRate, 2, KsSonaryHost_Render, g_dos94Sonary)) {
      sonary_set_music_ducking_factor(g_dos94Sonary, kDuckingFactor);
      Ostrel_LogInfo(kCategory, "Music system started (%s, output %d Hz)",
                     backend ? "MIDI back end" : "no MIDI back end", kOutputRate);
      return 1;
    }
    message[0] = '\0';
  }
  // Same order as closing: output, instance, MIDI resources. This path is also reached when the
  // output or the instance was never started.
  KsAudioOutput_Stop();
  StopAndDestroy();
  KsMidiBackend_ReleaseResources();
  // The back end's own text is preferred, but only if the back end was what failed and it left a
  // message.
  KsRun_Fail(backend_failed && message[0] ? message : "Cannot initialize Sonary audio output");
  return 0;
}

void Dos94_gamesnd_Close_Pre_Sonary(void) {
  // The output thread renders from the instance: it stops before the instance goes.
  KsAudioOutput_Stop();
  if (g_dos94Sonary) Ostrel_LogInfo(kCategory, "Music system stopped");
  StopAndDestroy();
  KsMidiBackend_ReleaseResources();
}

// Finds the data for an id under the current mode, and returns null for an id that the mode does
// not know. The instance reaches this through HostSoundAddress.
const uint8_t* Dos94_gamesnd_GetSoundAddr(SonarySoundId id) {
  if (g_gameSoundMode == DOS94_SOUND_MODE_FLIGHT) {
    // Music ids are turned into a cue index from 0 by taking off the first id; effect ids below
    // are already slot numbers and pass unchanged.
    if (id >= KS_FLIGHT_MUSIC_FIRST_ID && id <= KS_FLIGHT_MUSIC_LAST_ID)
      return Dos94_fmusic_GetPagedSound(static_cast<int32_t>(id - KS_FLIGHT_MUSIC_FIRST_ID));
    if (id >= DOS94_FLIGHT_SFX_FIRST_ID && id <= DOS94_FLIGHT_SFX_LAST_ID)
      return Dos94_fsfx_SoundData(static_cast<int32_t>(id));
    return nullptr;
  }
  // The id is checked before the list is searched, and a record whose data is not loaded also
  // gives null.
  if (g_gameSoundMode != DOS94_SOUND_MODE_FRONT || !SnSound_IsValid(id)) return nullptr;
  VarnelSound* sound = LiveSound(id);
  if (!sound || !sound->data) return nullptr;
  const uint8_t* address = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(sound->data));
  xmemhdl_Unlock_Handle(sound->data);
  return address;
}

// The same number means different things in the two modes, so the mode must be set before sounds
// of that mode are started. It changes even when there is no instance.
static void SetSoundMode(int16_t mode) {
  // The mapping changes only while the instance fetches no data.
  if (g_dos94Sonary) sonary_pause(g_dos94Sonary);
  g_gameSoundMode = mode;
  if (g_dos94Sonary) sonary_resume(g_dos94Sonary);
}

void Dos94_gamesnd_game_Set_Front_Sound(void) { SetSoundMode(DOS94_SOUND_MODE_FRONT); }
void Dos94_gamesnd_game_Set_Flight_Sound(void) { SetSoundMode(DOS94_SOUND_MODE_FLIGHT); }

// Without an instance this returns 0, not the -1 that the start and parameter calls use.
static int32_t SetGroupVolume(uint32_t group, int32_t volume) {
  return g_dos94Sonary ? sonary_set_group_volume(g_dos94Sonary, group, volume) : 0;
}

int32_t Dos94_hilevel_SnSetMusicVol(int32_t volume) { return SetGroupVolume(kGroupMusic, volume); }
int32_t Dos94_hilevel_SnSetSfxVol(int32_t volume) { return SetGroupVolume(kGroupSfx, volume); }
int32_t Dos94_hilevel_SnSetVoiceVol(int32_t volume) { return SetGroupVolume(kGroupVoice, volume); }
int32_t Dos94_hilevel_SnStartSfx(SonarySoundId id) { return StartInGroup(id, kGroupSfx); }
int32_t Dos94_hilevel_SnStartVoice(SonarySoundId id) { return StartInGroup(id, kGroupVoice); }
int32_t Dos94_hilevel_SnStartMusic(SonarySoundId id) { return StartInGroup(id, kGroupMusic); }

// Digital sounds go to the effects group. Other kinds are taken as music, and are refused with -1
// unless the music policy plays music through Sonary.
int32_t Dos94_soundext_Start_Resource_Sound(VarnelSound* sound) {
  if (!sound || !g_dos94Sonary) return -1;
  if (sound->kind == VARNEL_SOUND_KIND_DIGITAL) return Dos94_hilevel_SnStartSfx(IdOf(sound));
  if (!KsMusicPolicy_UsesSonary()) return -1;
  return Dos94_hilevel_SnStartMusic(IdOf(sound));
}

// Looks at neither the sound's kind nor the music policy, unlike
// Dos94_soundext_Start_Resource_Sound; the caller makes that choice.
int32_t Dos94_soundext_Start_Resource_SFX(VarnelSound* sound) {
  return sound ? Dos94_hilevel_SnStartSfx(IdOf(sound)) : -1;
}

int32_t Dos94_soundext_Start_Resource_Voice(VarnelSound* sound) {
  return sound ? Dos94_hilevel_SnStartVoice(IdOf(sound)) : -1;
}

// The returned pointer says only that the stop was sent, not that the sound was playing.
VarnelSound* Dos94_soundext_Stop_Resource_Sound(VarnelSound* sound) {
  if (!g_dos94Sonary || !sound) return nullptr;
  sonary_stop_sound(g_dos94Sonary, IdOf(sound));
  return sound;
}

int32_t Dos94_soundext_Count_Resource_Instances(VarnelSound* sound) {
  if (!g_dos94Sonary || !sound) return 0;
  return sonary_get_param(g_dos94Sonary, IdOf(sound), kParamInstances);
}

// Returns -1 for a sound with no playing instance and for an unknown type. The count is 0 without
// an instance or a sound, so the reads below need no check of their own.
int32_t Dos94_soundext_GetMusicParam(VarnelSound* sound, int32_t type) {
  if (Dos94_soundext_Count_Resource_Instances(sound) <= 0) return -1;
  SonarySoundId id = IdOf(sound);
  switch (type) {
    case 1:
      return sonary_get_param(g_dos94Sonary, id, kParamVolume);
    case 6:
      return sonary_get_param(g_dos94Sonary, id, kParamTrack) - 1;
    case 7:
      // Undoes ToMidiPosition: measure 3, beat 2 gives 3 * 4 + 2 - 5 = 9. The 5 takes off one
      // measure of four beats and the one beat, both counted from 1.
      return sonary_get_param(g_dos94Sonary, id, kParamMeasure) * 4 + sonary_get_param(g_dos94Sonary, id, kParamBeat) -
             5;
    case 8:
      return sonary_get_param(g_dos94Sonary, id, kParamTick);
    default:
      return -1;
  }
}

int32_t Dos94_soundext_SetPriority(VarnelSound* sound, int32_t priority) {
  return SetParam(sound, kParamPriority, priority);
}
int32_t Dos94_soundext_SetVolume(VarnelSound* sound, int32_t volume) { return SetParam(sound, kParamVolume, volume); }
int32_t Dos94_soundext_SetGroup(VarnelSound* sound, int32_t group) { return SetParam(sound, kParamGroup, group); }

// With `relative` 0 the transpose is put back to 0 before the value is sent; otherwise the value
// goes out without that reset. It is not cut to 16 bits as in SetParam.
int32_t Dos94_soundext_SetTranspose(VarnelSound* sound, int32_t relative, int32_t value) {
  if (!g_dos94Sonary || !sound) return -1;
  if (relative == 0) sonary_set_param(g_dos94Sonary, IdOf(sound), kParamTranspose, 0);
  return sonary_set_param(g_dos94Sonary, IdOf(sound), kParamTranspose, value);
}

int32_t Dos94_soundext_JumpMidi(VarnelSound* sound, int32_t track, int32_t position, int32_t tick) {
  if (!g_dos94Sonary || !sound || !PositionValid(position)) return -1;
  MidiPosition p = ToMidiPosition(track, position);
  return sonary_midi_jump(g_dos94Sonary, IdOf(sound), p.track, p.measure, p.beat, tick, 1);
}

int32_t Dos94_soundext_ScanMidi(VarnelSound* sound, int32_t track, int32_t position, int32_t tick) {
  if (!g_dos94Sonary || !sound || !PositionValid(position)) return -1;
  MidiPosition p = ToMidiPosition(track, position);
  return sonary_midi_scan(g_dos94Sonary, IdOf(sound), p.track, p.measure, p.beat, tick);
}

// Switching on sets the part to 127, so a volume it had before being switched off is not brought
// back.
int32_t Dos94_soundext_SetPartEnabled(VarnelSound* sound, int32_t part, int32_t on) {
  if (!g_dos94Sonary || !sound) return -1;
  return sonary_kestra_set_part_volume(g_dos94Sonary, IdOf(sound), part, on ? 127 : 0);
}

// Only hook classes 0 and 2 are accepted, and `extra` counts for class 2 alone; class 0 sends 0 in
// its place.
int32_t Dos94_soundext_SetHook(VarnelSound* sound, int32_t hook_class, int32_t value, int32_t extra) {
  if (!g_dos94Sonary || !sound || (hook_class != 0 && hook_class != 2)) return -1;
  return sonary_kestra_set_hook(g_dos94Sonary, IdOf(sound), hook_class, value, hook_class == 2 ? extra : 0);
}

int32_t Dos94_soundext_FadeVolume(VarnelSound* sound, int32_t target, int32_t time) {
  if (!g_dos94Sonary || !sound) return 0;
  return sonary_fade_param(g_dos94Sonary, IdOf(sound), kParamVolume, target, time);
}

// `other` may be null and is then sent as id 0; the result reports only on `sound`.
VarnelSound* Dos94_soundext_ShareParts(VarnelSound* sound, VarnelSound* other) {
  if (!g_dos94Sonary || !sound) return nullptr;
  sonary_share_parts(g_dos94Sonary, IdOf(sound), IdOf(other));
  return sound;
}

// Must be called before commands are queued. The context stays for the following commands until it
// is replaced, released or ended by command type -1.
void Dos94_soundext_SetTriggerContext(VarnelSound* sound, int16_t id) {
  s_triggerSound = sound;
  s_triggerId = id;
}

// Clears the context only if it belongs to this sound, so letting go of one record does not
// disturb triggers being set up for another.
void Dos94_soundext_ReleaseTriggerContext(VarnelSound* sound) {
  if (sound && s_triggerSound == sound) Dos94_soundext_SetTriggerContext(nullptr, 0);
}

// Translates a numeric command type into a Sonary command and attaches it to the trigger of the
// current context. The meaning of `a`, `b` and `value` depends on the type. The result is 0 in
// every case, so a caller cannot tell whether something was queued.
int32_t Dos94_soundext_QueueTriggerCommand(int32_t type, VarnelSound* data, int32_t a, int32_t b, int32_t value) {
  if (type == -1) {
    Dos94_soundext_SetTriggerContext(nullptr, 0);
    return 0;
  }
  if (!g_dos94Sonary || !s_triggerSound || !KsMusicPolicy_UsesSonary()) return 0;
  // Every command acts on its sound. A piece the installation lacks (the
  // opening's hangar film hands over to "trofight", whose library an
  // installation may not hold) queues nothing: queued, it started sound 0
  // at the trigger and logged an error.
  if (!data) return 0;
  // One zeroed command is shared by both helpers below. They fill it by reference, so arguments a
  // case does not set stay 0 or keep what an earlier queue call left.
  SonaryCommand command = {};
  command.kind = SONARY_COMMAND_OPCODE;
  command.args[0] = static_cast<int64_t>(IdOf(data));
  auto queue = [&](int32_t opcode) {
    command.opcode = opcode;
    sonary_set_trigger(g_dos94Sonary, IdOf(s_triggerSound), s_triggerId, &command);
  };
  auto queue_param = [&](int32_t param, int32_t param_value) {
    command.args[1] = param;
    command.args[2] = param_value;
    queue(SONARY_OP_SET_PARAM);
  };
  switch (type) {
    case 8:
      // Queues two commands, the start and then the group, in the same order as StartInGroup. The
      // second overwrites args[1], which held the priority.
      command.args[1] = kStartPriority;
      queue(SONARY_OP_START_SOUND);
      queue_param(kParamGroup, kGroupMusic);
      break;
    case 9:
      queue(SONARY_OP_STOP_SOUND);
      break;
    case 258:
      queue_param(kParamVolume, static_cast<int16_t>(a));
      break;
    case 262:
      queue_param(kParamSpeed, static_cast<int16_t>(a));
      break;
    case 263: {
      // Here `a` is the track, `b` the beat position and `value` the tick: 0 and 9 give track 1,
      // measure 3, beat 2. The final 1 matches the last argument in Dos94_soundext_JumpMidi.
      MidiPosition p = ToMidiPosition(a, b);
      command.args[1] = p.track;
      command.args[2] = p.measure;
      command.args[3] = p.beat;
      command.args[4] = value;
      command.args[5] = 1;
      queue(SONARY_OP_MIDI_JUMP);
      break;
    }
    case 268:
      command.args[1] = static_cast<int16_t>(b);
      queue(SONARY_OP_SET_HOOK);
      break;
    case 269:
      // `a` is the volume to reach and `b` the fade time, both cut to 16 bits.
      command.args[1] = kParamVolume;
      command.args[2] = static_cast<int16_t>(a);
      command.args[3] = static_cast<int16_t>(b);
      queue(SONARY_OP_FADE_PARAM);
      break;
    case 281:
      command.args[1] = a;
      queue(SONARY_OP_SHARE_PARTS);
      break;
    default:
      break;
  }
  return 0;
}

// Triggers are kept per sound, so the framework's list is walked and each music record cleared in
// turn; digital sounds are passed over.
int32_t Dos94_soundext_ClearTriggers(void) {
  if (!g_dos94Sonary) return 0;
  for (VarnelSound* s = xsound_Ask_Sound_List(); s; s = s->next)
    if (s->kind == VARNEL_SOUND_KIND_MUSIC) sonary_clear_trigger(g_dos94Sonary, IdOf(s), -1, -1);
  return 0;
}

// Returns 1 at the first music record for which a trigger is reported, and 0 if there is none.
int32_t Dos94_soundext_CheckTriggers(void) {
  if (!g_dos94Sonary) return 0;
  for (VarnelSound* s = xsound_Ask_Sound_List(); s; s = s->next)
    if (s->kind == VARNEL_SOUND_KIND_MUSIC && sonary_check_trigger(g_dos94Sonary, IdOf(s), -1, -1) != 0) return 1;
  return 0;
}

// Carries out a framework sound action. It returns 0 whatever happens, so a failed start is not
// reported to the caller.
int32_t Dos94_soundext_Action_Sonary(int32_t action, VarnelSound* sound, int32_t value, int32_t time) {
  if (!g_dos94Sonary) return 0;
  // Actions from VARNEL_SOUND_START_MUSIC upward work on a sound and need one; a sound that is not
  // digital also needs the policy to play music through Sonary.
  if (action >= VARNEL_SOUND_START_MUSIC &&
      (!sound || (sound->kind != VARNEL_SOUND_KIND_DIGITAL && !KsMusicPolicy_UsesSonary())))
    return 0;
  int16_t signed_value = static_cast<int16_t>(value);
  // Volumes are capped at 127 but have no lower limit here, while pan uses the uncapped number:
  // 200 is sent as 127 for a volume and as 200 for a pan.
  int32_t v = std::min<int32_t>(signed_value, 127);
  switch (action) {
    case VARNEL_SOUND_PAUSE:
      sonary_pause(g_dos94Sonary);
      // The returned volume is kept for the resume action, which puts it back before the instance
      // runs again, the reverse of the order here.
      g_soundActionSavedGroupVolume = sonary_set_group_volume(g_dos94Sonary, kGroupMaster, 0);
      break;
    case VARNEL_SOUND_RESUME:
      sonary_set_group_volume(g_dos94Sonary, kGroupMaster, g_soundActionSavedGroupVolume);
      sonary_resume(g_dos94Sonary);
      break;
    case VARNEL_SOUND_START_MUSIC:
      Dos94_hilevel_SnStartMusic(IdOf(sound));
      break;
    case VARNEL_SOUND_START_SFX:
      Dos94_hilevel_SnStartSfx(IdOf(sound));
      break;
    case VARNEL_SOUND_START_SPEECH:
      Dos94_hilevel_SnStartVoice(IdOf(sound));
      break;
    case VARNEL_SOUND_STOP:
      sonary_stop_sound(g_dos94Sonary, IdOf(sound));
      break;
    case VARNEL_SOUND_VOLUME:
      sonary_set_param(g_dos94Sonary, IdOf(sound), kParamVolume, v);
      break;
    case VARNEL_SOUND_FADE:
      sonary_fade_param(g_dos94Sonary, IdOf(sound), kParamVolume, v, time);
      break;
    case VARNEL_SOUND_PAN:
      sonary_set_param(g_dos94Sonary, IdOf(sound), kParamPan, signed_value);
      break;
    case VARNEL_SOUND_PAN_FADE:
      sonary_fade_param(g_dos94Sonary, IdOf(sound), kParamPan, signed_value, time);
      break;
    default:
      break;
  }
  return 0;
}

// Voices follow the effects setting, as they have none of their own here. Without an instance the
// volumes go nowhere, so this has to be called after the music system is opened.
void Dos94_shellext_Set_Prefs_Sound(void) {
  int32_t music = VolumeFromPreference(g_shellPreferences.music_enabled, g_shellPreferences.music_volume);
  int32_t effects = VolumeFromPreference(g_shellPreferences.sfx_enabled, g_shellPreferences.sfx_volume);
  Dos94_hilevel_SnSetMusicVol(music);
  Dos94_hilevel_SnSetSfxVol(effects);
  Dos94_hilevel_SnSetVoiceVol(effects);
}
