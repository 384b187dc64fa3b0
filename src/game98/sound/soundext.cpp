#include "game98/sound/soundext.h"

#include <cstdlib>
#include <cstring>

#include "game98/sound/frontend_audio.h"
#include "ostrel/platform/log.h"
#include "port/config/preferences.h"
#include "sonary/core/commands.h"
#include "sonary/core/types.h"

namespace {

// The effects by cache index; some names appear twice, each entry caches
// its own sound.
const char* const kSfxNames[KS_SHELL_SFX_COUNT] = {
    "vorappr1", "vorappr2", "vorappr2a", "vorappr4", "flyshots", "explo2",   "explobig", "explofar", "rbotwalk",
    "gunblast", "trpedo2",  "flyby8",    "landing",  "flyby1",   "flyby2",   "flyby5",   "flyby6",   "flyby6a",
    "explo1",   "hoverhum", "tractor",   "ping1",    "crane1",   "torch",    "z4whistl", "z4a",      "z4b",
    "z4c",      "z4d",      "door-1a",   "dr-cls-1", "door-6",   "dr-cls-2", "guard",    "door-1",   "dr-cls-1",
    "text-5",   "target-4", "target-5",  "hydrol-3", "hydrol-1", "shuttle1", "shuttle2", "shuttle3", "shuttle4",
    "shuttle5", "hum1",     "breath",    "paintool", "message",  "eject",    "robot",    "robot4",   "beep4",
    "beep5",    "beep6",    "explobig",  "alarm",    "starfir1", "starfir2", "starfir3", "ramp",     "beep4",
    "beep5",    "beep6",    "en-zp-4",   "logonc",
};

// The interface sounds every screen uses: door-6, dr-cls-2, text-5, target-5.
const int32_t kCommonUiSounds[] = {31, 32, 36, 38};
constexpr int32_t kKeptCommonUiSound = 32;

constexpr VarnelResType kVoiceType = VarnelResTypeOf("VOIC");

KsShellSoundLinks g_links;
bool g_bound = false;

// The bound game sound layer's entry. The program binds the layer before
// the first screen and removes it after the last; a call with nothing bound
// (or an empty entry) is a binding fault: it stops the program here, naming
// the call, rather than leaving the front end silent.
template <typename Fn>
Fn Link(Fn KsShellSoundLinks::*entry, const char* name) {
  if (!g_bound || !(g_links.*entry)) {
    Ostrel_LogError("ks.sound", "The shell sound call '%s' was made with no game sound layer bound", name);
    std::abort();
  }
  return g_links.*entry;
}
#define LINK(entry) Link(&KsShellSoundLinks::entry, #entry)

// Null while the game sound layer has no music-system instance open.
SonaryInstance* Instance() { return LINK(instance)(); }
bool SfxEnabled() { return g_shellPreferences.sfx_enabled != 0; }
SonarySoundId SoundId(VarnelSound* sound) { return (SonarySoundId)(uintptr_t)sound; }
KsShellSfxEntry* Entry(int32_t index) {
  return index >= 0 && index < KS_SHELL_SFX_COUNT ? &g_shellSfxEntries[index] : nullptr;
}

void FillEntryNames() {
  for (int32_t i = 0; i < KS_SHELL_SFX_COUNT; ++i)
    if (!g_shellSfxEntries[i].name[0]) strncpy(g_shellSfxEntries[i].name, kSfxNames[i], 15);
}

// Loads the entry from the effects library when it is not cached yet.
void LoadEntry(KsShellSfxEntry* entry) {
  if (!entry->sound && g_shellSfxResourceFile)
    entry->sound = xsound_Res_Digital_Sound(g_shellSfxResourceFile, entry->name);
}

// The record's spare 16-bit field holds the user value: the framework never
// reads it, and its extra pointer is an allocation it frees itself.
void SetUser(VarnelSound* sound, int32_t value, VarnelSoundUserFunction user_function, int16_t voice) {
  sound->user_function = user_function;
  sound->unused = (int16_t)value;
  sound->play_mode = voice;
}

// Keeps a cached effect over the next screen's teardown: the cache's mark
// and the framework's keep flag together. The mark alone kept the pointer
// while the framework freed the sound, and the next play read freed memory.
void Retain(KsShellSfxEntry* entry) {
  entry->retain = 1;
  if (entry->sound) xsound_Set_Sound_Keep(entry->sound);
}

// The framework tells the cache of every record it frees, and the entries
// holding it forget it. The retain mark and the keep flag agree for one
// teardown only: a kept effect whose second teardown came without a cache
// reset, or an unkept one loaded again before any reset, left the entry on
// a freed record, and the next play read it or the next load wrote into it.
void ForgetFreedSound(VarnelSound* sound) {
  for (KsShellSfxEntry& entry : g_shellSfxEntries)
    if (entry.sound == sound) entry.sound = nullptr;
}

}  // namespace

KsShellSfxEntry g_shellSfxEntries[KS_SHELL_SFX_COUNT];
const char g_shellSpeechResourceNames[KS_SHELL_SPEECH_COUNT][10] = {
    "oruun1",   "oruun2",   "oruun3",   "allright", "belcoran", "bording1", "bording2", "bring",    "complete",
    "congrats", "crate",    "engage",   "follow",   "found",    "gothim",   "havunow",  "hesok",    "liftoff",
    "location", "onhim",    "planet",   "pleased",  "prepare",  "envoy",    "concord",  "ambersqd", "ambertwo",
    "register", "shakehim", "shuttlex", "station",  "moravek1", "moravek2", "thatit",   "vorsquad", "korrgrat",
    "welcome",  "youmay",   "sir",      "ourvors",  "exellent", "theatak",  "moveour",  "oncesir",  "amberled",
    "stayclos", "dutyreg",  "goodluck", "dontwory", "tryagain", "notbad",   "stilneed", "excellnt", "redycmbt",
    "wejust",   "sounlik1", "thasrite", "looklike", "relayit",
};
VarnelResFile* g_shellSfxResourceFile = nullptr;
VarnelResFile* g_shellSpeechResourceFile = nullptr;
int32_t g_commonUiSoundState = 0;

void soundext_Bind(const KsShellSoundLinks* links) {
  g_bound = links != nullptr;
  g_links = links ? *links : KsShellSoundLinks{};
}

const KsShellSoundLinks* soundext_Links(void) { return g_bound ? &g_links : nullptr; }

SonaryInstance* soundext_Instance(void) { return Instance(); }

void soundext_Open_Post_Sonary(void) {
  xsound_Set_Sound_Action_Function(soundext_Action_Sonary);
  xsound_Set_Sound_Free_Function(ForgetFreedSound);
  soundext_OpenResourceFiles();
}

// Once the framework stops telling the cache of its frees, the cache
// forgets every sound it holds: none of them may outlive the framework.
void soundext_Close_Post_Sonary(void) {
  soundext_CloseResourceFiles();
  xsound_Set_Sound_Action_Function(nullptr);
  xsound_Set_Sound_Free_Function(nullptr);
  soundext_ResetSfxCache(1);
  j_lolevel_SnStopAllSounds();
}

void soundext_OpenResourceFiles(void) {
  FillEntryNames();
  g_shellSfxResourceFile = xres_Open_Resource("sfx.vrf");
  g_shellSpeechResourceFile = xres_Open_Resource("speech.vrf");
}

void soundext_CloseResourceFiles(void) {
  if (g_shellSfxResourceFile) xres_Close_Resource(g_shellSfxResourceFile);
  if (g_shellSpeechResourceFile) xres_Close_Resource(g_shellSpeechResourceFile);
  g_shellSfxResourceFile = nullptr;
  g_shellSpeechResourceFile = nullptr;
}

int32_t soundext_Action_Sonary(int32_t action, VarnelSound* sound, int32_t value, int32_t time) {
  if (action == VARNEL_SOUND_PAUSE) FrontendAudio_Pause();
  if (action == VARNEL_SOUND_RESUME) FrontendAudio_Resume();
  return LINK(action)(action, sound, value, time);
}

void soundext_compact_Sound(int32_t resume) {
  if (resume)
    j_lolevel_SnResume();
  else
    j_lolevel_SnPause();
}

int32_t soundext_RecheckSfxPreference(void) { return SfxEnabled() ? 1 : 0; }

int32_t soundext_LoadCommonUiSounds(void) {
  if (!SfxEnabled()) return 0;
  FillEntryNames();
  for (int32_t index : kCommonUiSounds) {
    KsShellSfxEntry* entry = &g_shellSfxEntries[index];
    entry->retain = 0;
    LoadEntry(entry);
    if (entry->sound) SetUser(entry->sound, 0, nullptr, entry->sound->play_mode);
  }
  Retain(&g_shellSfxEntries[kKeptCommonUiSound]);
  g_commonUiSoundState = 0;
  return 1;
}

int32_t soundext_ResetEnabledSfxCache(void) {
  if (!SfxEnabled()) return 0;
  for (KsShellSfxEntry& entry : g_shellSfxEntries) entry.sound = nullptr;  // the framework still holds them
  return 1;
}

void soundext_ResetSfxCache(int32_t all) {
  for (KsShellSfxEntry& entry : g_shellSfxEntries) {
    if (all || !entry.retain)
      entry.sound = nullptr;
    else
      entry.retain = 0;
  }
}

void soundext_LoadSfx(int32_t index, int32_t value, VarnelSoundUserFunction user_function, int32_t keep) {
  KsShellSfxEntry* entry = Entry(index);
  if (!entry) return;
  FillEntryNames();
  entry->retain = 0;
  LoadEntry(entry);
  if (!entry->sound) return;  // a missing resource stays uncached
  SetUser(entry->sound, value, user_function, 0);
  if (keep) Retain(entry);
}

VarnelSound* soundext_LoadSpeech(int32_t index, int32_t value, VarnelSoundUserFunction user_function) {
  if (index < 0 || index >= KS_SHELL_SPEECH_COUNT || !g_shellSpeechResourceFile) return nullptr;
  VarnelSound* sound = xsound_Res_Digital_Sound(g_shellSpeechResourceFile, g_shellSpeechResourceNames[index]);
  if (sound) SetUser(sound, value, user_function, 1);
  return sound;
}

void soundext_PlayCached(int32_t index) {
  KsShellSfxEntry* entry = Entry(index);
  if (!entry || !entry->sound || entry->sound->type != kVoiceType) return;
  if (entry->sound->play_mode == 1)
    soundext_Start_Resource_Voice(entry->sound);
  else
    soundext_Start_Resource_SFX(entry->sound);
}

void soundext_Play_SFX(int32_t index) { soundext_PlayCached(index); }
void soundext_PlaySfxMode1(int32_t index) { soundext_PlayCached(index); }

void soundext_Fade_SFX(int32_t index, int32_t target, int32_t time) {
  KsShellSfxEntry* entry = Entry(index);
  if (entry && entry->sound) soundext_FadeVolume(entry->sound, target, time);
}

void soundext_Stop_SFX(int32_t index) {
  KsShellSfxEntry* entry = Entry(index);
  if (entry && entry->sound) soundext_Stop_Resource_Sound(entry->sound);
}

// --- Forwarders -------------------------------------------------------------

int32_t soundext_Start_Resource_Sound(VarnelSound* sound) {
  return LINK(start_sound)(sound);
}
int32_t soundext_Start_Resource_SFX(VarnelSound* sound) {
  return LINK(start_sfx)(sound);
}
int32_t soundext_Start_Resource_Voice(VarnelSound* sound) {
  return LINK(start_voice)(sound);
}
VarnelSound* soundext_Stop_Resource_Sound(VarnelSound* sound) {
  return LINK(stop_sound)(sound);
}
int32_t soundext_Count_Resource_Instances(VarnelSound* sound) {
  return LINK(count_instances)(sound);
}
int32_t soundext_GetMusicParam(VarnelSound* sound, int32_t type) {
  return LINK(get_music_param)(sound, (int16_t)type);
}
void soundext_SetTriggerContext(VarnelSound* sound, int16_t id) {
  LINK(set_trigger_context)(sound, id);
}
int32_t soundext_ClearTriggers(void) {
  LINK(clear_triggers)();
  return 0;
}
void soundext_ReleaseTriggerContext(VarnelSound* sound) { LINK(release_trigger_context)(sound); }

void j_lolevel_SnPause(void) {
  LINK(pause)();
}
void j_lolevel_SnResume(void) {
  LINK(resume)();
}
void j_lolevel_SnStopAllSounds(void) {
  LINK(stop_all)();
}

int32_t soundext_SetPriority(VarnelSound* sound, int32_t priority) {
  SonaryInstance* instance = Instance();
  return instance ? sonary_set_param(instance, SoundId(sound), SONARY_PARAM_PRIORITY, (int16_t)priority) : -1;
}

int32_t soundext_SetVolume(VarnelSound* sound, int32_t volume) {
  SonaryInstance* instance = Instance();
  return instance ? sonary_set_param(instance, SoundId(sound), SONARY_PARAM_VOLUME, (int16_t)volume) : -1;
}

int32_t soundext_SetTranspose(VarnelSound* sound, int32_t relative, int32_t value) {
  SonaryInstance* instance = Instance();
  if (!instance) return -1;
  if (relative == 0) sonary_set_param(instance, SoundId(sound), SONARY_PARAM_TRANSPOSE, 0);
  return sonary_set_param(instance, SoundId(sound), SONARY_PARAM_TRANSPOSE, value);
}

int32_t soundext_SetGroup(VarnelSound* sound, int32_t group) {
  SonaryInstance* instance = Instance();
  return instance ? sonary_set_param(instance, SoundId(sound), SONARY_PARAM_GROUP, (int16_t)group) : -1;
}

// Unlike the game sound layer's own calls, these answer 0 (or null) without
// an instance: the front end's screens treat a negative answer as a fault.
int32_t soundext_JumpMidi(VarnelSound* sound, int32_t track, int32_t position, int32_t tick) {
  return Instance() ? LINK(jump_midi)(sound, track, position, tick) : 0;
}

int32_t soundext_ScanMidi(VarnelSound* sound, int32_t track, int32_t position, int32_t tick) {
  return Instance() ? LINK(scan_midi)(sound, track, position, tick) : 0;
}

int32_t soundext_SetPartEnabled(VarnelSound* sound, int32_t part, int32_t on) {
  return Instance() ? LINK(set_part_enabled)(sound, part, on) : 0;
}

int32_t soundext_SetHook(VarnelSound* sound, int32_t hook_class, int32_t value, int32_t extra) {
  if (Instance()) return LINK(set_hook)(sound, hook_class, value, extra);
  return hook_class == 0 || hook_class == 2 ? 0 : -1;
}

int32_t soundext_FadeVolume(VarnelSound* sound, int32_t target, int32_t time) {
  return Instance() ? LINK(fade_volume)(sound, target, time) : 0;
}

VarnelSound* soundext_ShareParts(VarnelSound* sound, VarnelSound* other) {
  return Instance() ? LINK(share_parts)(sound, other) : nullptr;
}

int32_t soundext_QueueTriggerCommand(int32_t type, VarnelSound* data, int32_t a, int32_t b, int32_t value) {
  if (Instance())
    LINK(queue_trigger_command)(type, data, a, b, value);
  else if (type == -1)
    soundext_SetTriggerContext(nullptr, 0);
  return 0;
}
