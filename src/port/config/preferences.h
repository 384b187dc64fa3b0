// The 1998 edition's game preferences record and its configuration keys
// under game.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/config/config_file.h"

struct ShellPreferences {
  uint16_t music_enabled;
  uint16_t sfx_enabled;
  uint16_t music_volume;
  uint16_t sfx_volume;
  uint16_t spoken_text_enabled;
  uint16_t transitions_enabled;
  uint8_t digital_sound_enabled;
  uint8_t voice_enabled;
  uint16_t replay_disk_cache_kb;
  uint8_t replay_disk_cache_enabled;
  uint8_t classic_missions;
  uint8_t high_detail_starfield;
  uint8_t backdrops_enabled;
  uint8_t debris_enabled;
  uint8_t field_15;  // the flight's markings preference
  uint8_t engine_glow_enabled;
  uint8_t starfighter_detail;
  uint8_t starship_detail;
  uint8_t grimhold_detail;
  uint8_t interlace_enabled;
  uint8_t resolution_index;
  uint8_t engine_sound_enabled;
  uint8_t texture_quality;
  uint16_t brightness;
  uint8_t joystick_actions[32];
  uint32_t field_40;
  uint32_t field_44;
  uint32_t field_48;
  uint32_t field_4c;
  int32_t intro_playback_mode;
  uint8_t gap54[8];
  uint32_t field_5c;
};
static_assert(sizeof(ShellPreferences) == 96, "preferences record is 96 bytes");
static_assert(offsetof(ShellPreferences, field_15) == 0x15, "field_15 sits at byte 0x15");
static_assert(offsetof(ShellPreferences, brightness) == 30, "brightness sits at byte 30");
static_assert(offsetof(ShellPreferences, joystick_actions) == 32, "joystick actions start at byte 32");
static_assert(offsetof(ShellPreferences, field_40) == 0x40, "field_40 sits at byte 0x40");
static_assert(offsetof(ShellPreferences, field_4c) == 0x4c, "field_4c sits at byte 0x4c");
static_assert(offsetof(ShellPreferences, gap54) == 0x54, "gap54 sits at byte 0x54");
static_assert(offsetof(ShellPreferences, field_5c) == 0x5c, "field_5c sits at byte 0x5c");

void KsPreferences_Defaults(ShellPreferences* out);
// Reads every game. key; the record is written only when all passed.
int KsPreferences_Parse(const OstrelConfigFile* doc, ShellPreferences* out, char* message, size_t capacity);
// Writes the values that changed from `current`: a key whose value equals
// the default is removed, any other is set. A key whose value did not change
// is left as the player's file has it, even where it equals the default
// (the player may have written it there, with a comment of their own).
int KsPreferences_WriteDocument(OstrelConfigFile* user, const ShellPreferences* next, const ShellPreferences* current,
                                const ShellPreferences* defaults, char* message, size_t capacity);

// Saving through the configuration, with a failed save kept and retried so
// that the player's choice is never lost.
int KsPreferences_Save(const ShellPreferences* preferences);
int KsPreferences_HasPendingSave(void);
const char* KsPreferences_SaveError(void);
int KsPreferences_RetrySave(char* message, size_t capacity);
// 1 and the error text once per failed save, then 0.
int KsPreferences_ConsumeSaveError(char* message, size_t capacity);
// The retry at exit; logs what stays unsaved.
void KsPreferences_Flush(void);
void KsPreferences_ResetPending(void);
// The record a pending save holds, or null.
const ShellPreferences* KsPreferences_Pending(void);

// The game's copies: the whole record as configured, and the front end's
// live record, of which the fields up to the joystick actions follow it.
extern ShellPreferences g_savedShellPreferences;
extern ShellPreferences g_shellPreferences;
void KsPreferences_CopyLiveFields(ShellPreferences* live, const ShellPreferences* saved);
// The 1998 game's live switches, copied from the live record whenever it is
// applied.
extern uint8_t g_flightTransitionsEnabled;
extern uint8_t g_classicMissionsMirror;
extern uint8_t g_flightMusicEnabled;
extern uint8_t g_flightMusicVolume;
extern uint8_t g_flightSfxEnabled;
extern uint8_t g_flightSfxVolume;
extern uint8_t g_flightDigitalSoundEnabled;
extern uint8_t g_flightVoiceEnabled;
extern uint8_t g_flightEngineSoundEnabled;
// The 1998 flight's copies of the other preferences, which the flight reads
// when a mission begins.
extern uint16_t g_flightReplayDiskCacheKB;
extern uint8_t g_flightReplayDiskCacheEnabled;
extern uint8_t g_flightHighDetailStarfield;
extern uint8_t g_flightBackdropsPreference;
extern uint8_t g_flightDebrisPreference;
extern uint8_t g_flightMarkingsPreference;
extern uint8_t g_flightEngineGlowPreference;
extern uint8_t g_flightStarfighterDetail;
extern uint8_t g_flightStarshipDetail;
extern uint8_t g_flightGrimholdDetail;
extern uint8_t g_flightInterlaceEnabled;
extern uint8_t g_modelTextureQuality;
extern uint8_t g_flightBrightnessSetting;
extern uint8_t g_flightJoystickActions[32];

// What applying the live record reaches in the game's sound and flight,
// registered once by the program (the start's link check sees every entry
// filled). Every entry is called as it stands; a front end shown without
// the game's sound registers entries that do nothing (the tests' quiet
// preferences).
struct KsPreferencesHooks {
  void (*apply_sound)(void);            // the front end's sound preferences
  void (*apply_frontend_volume)(void);  // the front end's recorded audio
  void (*stop_sound)(int32_t sound);    // a sound of the game's music system
  // The music system's SB16 output filter; 1 when a music system took it.
  int (*set_wave_filter)(int on);
  // The flight's gameplay switches, its display mode and the step that
  // turns the flight preferences into the flight's own state.
  uint8_t* craft_collisions;
  uint8_t* invulnerable;
  uint8_t* unlimited_weapons;
  void (*set_flight_resolution)(uint16_t mode);
  void (*apply_flight)(void);
  // The recording's limit in input records and whether it spools to disk.
  uint32_t* recording_capacity;
  uint8_t* spool_enabled;
};
void KsPreferences_SetHooks(const KsPreferencesHooks* hooks);  // null: none
const KsPreferencesHooks* KsPreferences_Hooks(void);

// Port start: the settings' record becomes the game's and is applied.
void KsPreferences_InitRuntime(void);
// Every tick: a changed settings record reaches the game; 1 while a save is pending.
int KsPreferences_ApplyPending(void);
// Front-end start: the configured record unless a save is pending.
void KsPreferences_LoadRuntime(void);

// Mission start: the flight's copies of the preferences and gameplay
// switches, the display mode of the renderer chosen for 1998 flights, then
// the flight applies them.
void KsPreferences_BeginMission(void);
// The flight display mode again by the renderer in force.
void KsPreferences_RestoreFlightResolution(void);
// 1 when a 1998 flight would now use another renderer than the one in force.
int KsPreferences_RendererPending(uint8_t index);
