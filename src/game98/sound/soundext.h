// The 1998 front end's sound layer: it opens the front end's effects and
// speech libraries, installs the framework's sound action function, keeps a
// cache of the 67 named shell effects, loads speech by number, and forwards
// the framework's sound calls to the game sound layer over the music
// system, answering harmlessly while no music-system instance exists.
#pragma once
#include <cstdint>

#include "varnel/xres.h"
#include "varnel/xsound.h"

struct SonaryInstance;

enum : int32_t { KS_SHELL_SFX_COUNT = 67, KS_SHELL_SPEECH_COUNT = 59 };

struct KsShellSfxEntry {
  char name[16];
  VarnelSound* sound;  // null while not loaded
  uint16_t retain;
};

extern KsShellSfxEntry g_shellSfxEntries[KS_SHELL_SFX_COUNT];
extern const char g_shellSpeechResourceNames[KS_SHELL_SPEECH_COUNT][10];
extern VarnelResFile* g_shellSfxResourceFile;
extern VarnelResFile* g_shellSpeechResourceFile;
extern int32_t g_commonUiSoundState;

// What this layer reaches above it: the game sound layer over the music
// system (its framework sound calls and its instance) and the 1998 pause
// and stop controls. Every slot must be filled. The front end's effects
// switch (the live preferences) and the front-end audio stream it calls
// directly.
struct KsShellSoundLinks {
  SonaryInstance* (*instance)(void);
  // Game sound layer.
  int32_t (*start_sound)(VarnelSound* sound);
  int32_t (*start_sfx)(VarnelSound* sound);
  int32_t (*start_voice)(VarnelSound* sound);
  VarnelSound* (*stop_sound)(VarnelSound* sound);
  int32_t (*count_instances)(VarnelSound* sound);
  int32_t (*get_music_param)(VarnelSound* sound, int16_t type);
  void (*set_trigger_context)(VarnelSound* sound, int16_t id);
  int32_t (*clear_triggers)(void);
  int32_t (*jump_midi)(VarnelSound* sound, int32_t track, int32_t position, int32_t tick);
  int32_t (*scan_midi)(VarnelSound* sound, int32_t track, int32_t position, int32_t tick);
  int32_t (*set_part_enabled)(VarnelSound* sound, int32_t part, int32_t on);
  int32_t (*set_hook)(VarnelSound* sound, int32_t hook_class, int32_t value, int32_t extra);
  int32_t (*fade_volume)(VarnelSound* sound, int32_t target, int32_t time);
  VarnelSound* (*share_parts)(VarnelSound* sound, VarnelSound* other);
  int32_t (*queue_trigger_command)(int32_t type, VarnelSound* data, int32_t a, int32_t b, int32_t value);
  int32_t (*action)(int32_t action, VarnelSound* sound, int32_t value, int32_t time);
  // The 1998 pause and stop controls.
  void (*pause)(void);
  void (*resume)(void);
  void (*stop_all)(void);
  // Clears the game sound layer's trigger context when it names `sound`
  // (the front end's music as it is released).
  void (*release_trigger_context)(VarnelSound* sound);
};

// Installs the table (copied) once at start; null removes it. A call with
// nothing bound stops the program, naming the call: the binder binds the
// layer before the first screen, and tests bind QuietShellSound() or the
// real layer.
void soundext_Bind(const KsShellSoundLinks* links);
const KsShellSoundLinks* soundext_Links(void);  // null while unbound
// The game's music-system instance; null while the game sound layer is not
// open. The volume controls (hilevel) and the front end's music loader
// reach the instance through it.
SonaryInstance* soundext_Instance(void);

void soundext_Open_Post_Sonary(void);
void soundext_Close_Post_Sonary(void);
void soundext_OpenResourceFiles(void);
void soundext_CloseResourceFiles(void);
int32_t soundext_Action_Sonary(int32_t action, VarnelSound* sound, int32_t value, int32_t time);
void soundext_compact_Sound(int32_t resume);
int32_t soundext_RecheckSfxPreference(void);
int32_t soundext_LoadCommonUiSounds(void);
int32_t soundext_ResetEnabledSfxCache(void);
void soundext_ResetSfxCache(int32_t all);
void soundext_LoadSfx(int32_t index, int32_t value, VarnelSoundUserFunction user_function, int32_t keep);
VarnelSound* soundext_LoadSpeech(int32_t index, int32_t value, VarnelSoundUserFunction user_function);
void soundext_Play_SFX(int32_t index);
void soundext_PlaySfxMode1(int32_t index);
void soundext_PlayCached(int32_t index);
void soundext_Fade_SFX(int32_t index, int32_t target, int32_t time);
void soundext_Stop_SFX(int32_t index);

// Forwarded to the game sound layer.
int32_t soundext_Start_Resource_Sound(VarnelSound* sound);
int32_t soundext_Start_Resource_SFX(VarnelSound* sound);
int32_t soundext_Start_Resource_Voice(VarnelSound* sound);
VarnelSound* soundext_Stop_Resource_Sound(VarnelSound* sound);
int32_t soundext_Count_Resource_Instances(VarnelSound* sound);
int32_t soundext_GetMusicParam(VarnelSound* sound, int32_t type);
void soundext_SetTriggerContext(VarnelSound* sound, int16_t id);
int32_t soundext_ClearTriggers(void);
// Clears the game sound layer's trigger context when it names `sound`.
void soundext_ReleaseTriggerContext(VarnelSound* sound);
// Forwarded to the 1998 controls.
void j_lolevel_SnPause(void);
void j_lolevel_SnResume(void);
void j_lolevel_SnStopAllSounds(void);
// Parameters of the music system (-1 without an instance).
int32_t soundext_SetPriority(VarnelSound* sound, int32_t priority);
int32_t soundext_SetVolume(VarnelSound* sound, int32_t volume);
int32_t soundext_SetTranspose(VarnelSound* sound, int32_t relative, int32_t value);
int32_t soundext_SetGroup(VarnelSound* sound, int32_t group);
// Forwarded with an instance; without one they answer harmlessly.
int32_t soundext_JumpMidi(VarnelSound* sound, int32_t track, int32_t position, int32_t tick);
int32_t soundext_ScanMidi(VarnelSound* sound, int32_t track, int32_t position, int32_t tick);
int32_t soundext_SetPartEnabled(VarnelSound* sound, int32_t part, int32_t on);
int32_t soundext_SetHook(VarnelSound* sound, int32_t hook_class, int32_t value, int32_t extra);
int32_t soundext_FadeVolume(VarnelSound* sound, int32_t target, int32_t time);
VarnelSound* soundext_ShareParts(VarnelSound* sound, VarnelSound* other);
int32_t soundext_QueueTriggerCommand(int32_t type, VarnelSound* data, int32_t a, int32_t b, int32_t value);
