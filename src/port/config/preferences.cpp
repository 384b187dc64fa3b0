/*
 * Moves the game's preferences between the configuration documents, a fixed record and the
 * variables that the game reads. One table of fields drives parsing, range checks and writing
 * back. A save that fails keeps its record pending for a retry, and while it is pending the
 * configuration's values are not copied over the running ones. Changed settings reach the game in
 * two steps: sound and text follow at once through ApplyLive, while the flight options wait for
 * KsPreferences_BeginMission. The hooks must be set before the run-time functions are called, as
 * they are used without a check.
 */
#include "port/config/preferences.h"

#include <cstdio>
#include <cstring>

#include "ostrel/platform/log.h"
#include "port/config/config.h"
#include "port/config/settings.h"
#include "port/edition/flight_types.h"
#include "varnel/xfade.h"

namespace {
// One row ties a configuration key to a member of ShellPreferences by offset and width. Both
// limits are inclusive. A maximum of 1 also marks an on/off field, and a negative minimum marks a
// signed one.
struct PreferenceField {
  const char* key;
  size_t offset;
  int width;
  int64_t minimum;
  int64_t maximum;
  int64_t fallback;
};
}  // namespace

// Offset and width come from the member itself, so a change of its type in ShellPreferences
// carries over to Store and Load, which handle widths of 1, 2 and 4 bytes.
#define FIELD(key, member, min, max, def) \
  {key, offsetof(ShellPreferences, member), (int)sizeof(ShellPreferences::member), min, max, def}

// The size must match the number of rows: a spare row would be zero-filled, and its null key would
// reach the string comparison in InRange.
static const PreferenceField fields[30] = {
    FIELD("game.music_enabled", music_enabled, 0, 1, 1),
    FIELD("game.sfx_enabled", sfx_enabled, 0, 1, 1),
    FIELD("game.music_volume", music_volume, 0, 16, 8),
    FIELD("game.sfx_volume", sfx_volume, 0, 16, 8),
    FIELD("game.spoken_text_enabled", spoken_text_enabled, 0, 1, 1),
    FIELD("game.transitions_enabled", transitions_enabled, 0, 1, 1),
    FIELD("game.digital_sound_enabled", digital_sound_enabled, 0, 1, 1),
    FIELD("game.voice_enabled", voice_enabled, 0, 1, 1),
    FIELD("game.replay_disk_cache_kb", replay_disk_cache_kb, 32, 2048, 256),
    FIELD("game.replay_disk_cache_enabled", replay_disk_cache_enabled, 0, 1, 1),
    FIELD("game.classic_missions", classic_missions, 0, 1, 0),
    FIELD("game.high_detail_starfield", high_detail_starfield, 0, 1, 1),
    FIELD("game.backdrops_enabled", backdrops_enabled, 0, 1, 1),
    FIELD("game.debris_enabled", debris_enabled, 0, 1, 1),
    FIELD("game.compatibility.field_15", field_15, 0, 255, 1),
    FIELD("game.engine_glow_enabled", engine_glow_enabled, 0, 1, 1),
    FIELD("game.starfighter_detail", starfighter_detail, 0, 12, 12),
    FIELD("game.starship_detail", starship_detail, 0, 12, 12),
    FIELD("game.grimhold_detail", grimhold_detail, 0, 12, 12),
    FIELD("game.interlace_enabled", interlace_enabled, 0, 1, 0),
    FIELD("game.resolution_index", resolution_index, 0, 3, 2),
    FIELD("game.engine_sound_enabled", engine_sound_enabled, 0, 1, 1),
    FIELD("game.texture_quality", texture_quality, 0, 2, 1),
    FIELD("game.brightness", brightness, 0, 8, 2),
    FIELD("game.compatibility.field_40", field_40, 0, 4294967295LL, 1),
    FIELD("game.compatibility.field_44", field_44, 0, 4294967295LL, 1),
    FIELD("game.compatibility.field_48", field_48, 0, 4294967295LL, 0),
    FIELD("game.compatibility.field_4c", field_4c, 0, 4294967295LL, 0),
    FIELD("game.compatibility.intro_playback_mode", intro_playback_mode, -2147483648LL, 2147483647LL, 0),
    FIELD("game.compatibility.field_5c", field_5c, 0, 4294967295LL, 0),
};

// The ten listed bytes fill the first entries; the remaining 22 are 0.
static const uint8_t kDefaultJoystickActions[32] = {156, 157, 114, 46, 101, 105, 91, 8, 13, 93};

// The cache size must also be a multiple of 32: 96 passes, while 100 lies within 32 to 2048 but
// leaves a remainder of 4 and is refused.
static int InRange(const PreferenceField& field, int64_t value) {
  if (value < field.minimum || value > field.maximum) return 0;
  if (std::strcmp(field.key, "game.replay_disk_cache_kb") == 0 && value % 32 != 0) return 0;
  return 1;
}

// "incorrect value type; expected an integer from 0 to 9", "value outside
// the supported range; expected 32 to 4096 in steps of 32".
static int FieldError(const OstrelConfigFile* doc, const PreferenceField& field, const char* problem, char* message,
                      size_t capacity) {
  char text[192];
  std::snprintf(text, sizeof text, "%s; expected %s%lld to %lld%s", problem,
                field.maximum == 1 ? "true or false, or an integer " : "an integer from ", (long long)field.minimum,
                (long long)field.maximum,
                std::strcmp(field.key, "game.replay_disk_cache_kb") == 0 ? " in steps of 32" : "");
  return KsSettings_NodeError(doc, field.key, text, message, capacity);
}

// Does not check the range, so callers pass values that are already valid. A negative value is
// stored as its 32-bit pattern, -1 as 0xFFFFFFFF, and Load turns it back.
static void Store(ShellPreferences* record, const PreferenceField& field, int64_t value) {
  unsigned char* at = (unsigned char*)record + field.offset;
  if (field.width == 1) {
    uint8_t v = (uint8_t)value;
    std::memcpy(at, &v, 1);
  } else if (field.width == 2) {
    uint16_t v = (uint16_t)value;
    std::memcpy(at, &v, 2);
  } else {
    uint32_t v = (uint32_t)value;
    std::memcpy(at, &v, 4);
  }
}

static int64_t Load(const ShellPreferences* record, const PreferenceField& field) {
  const unsigned char* at = (const unsigned char*)record + field.offset;
  if (field.width == 1) return *at;
  if (field.width == 2) {
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
  }
  // The sign has to come from the table, since the bytes do not show it: 0xFFFFFFFF reads as -1
  // where the minimum is negative and as 4294967295 elsewhere.
  if (field.minimum < 0) {
    int32_t v;
    std::memcpy(&v, at, 4);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

// Fills a record from the table's own fallbacks, without a configuration document. Bytes that no
// row covers, gap54 among them, stay 0.
void KsPreferences_Defaults(ShellPreferences* out) {
  if (!out) return;
  std::memset(out, 0, sizeof *out);
  for (const PreferenceField& field : fields) Store(out, field, field.fallback);
  std::memcpy(out->joystick_actions, kDefaultJoystickActions, sizeof out->joystick_actions);
}

// Reads a sequence of exactly `count` bytes; a shorter or longer one is refused, not padded or
// cut. `out` may be partly filled on failure, so KsPreferences_Parse passes its local record.
static int ParseBytes(const OstrelConfigFile* doc, const char* key, uint8_t* out, uint64_t count, char* message,
                      size_t capacity) {
  const OstrelConfigNode* node = OstrelConfigFile_GetNode(doc, key);
  if (OstrelConfigNode_Type(node) != OSTREL_CONFIG_SEQUENCE || OstrelConfigNode_SequenceCount(node) != count)
    return KsSettings_NodeError(doc, key, "expected a fixed-length byte sequence", message, capacity);
  for (uint64_t i = 0; i < count; i++) {
    const OstrelConfigNode* item = OstrelConfigNode_SequenceGet(node, i);
    int64_t value = OstrelConfigNode_Int(item, -1);
    if (OstrelConfigNode_Type(item) != OSTREL_CONFIG_INT || value < 0 || value > 255)
      return KsSettings_NodeErrorAt(item, key, "expected bytes in 0..255", message, capacity);
    out[i] = (uint8_t)value;
  }
  return 1;
}

// Fills a local record and copies it out only at the end, so `out` is unchanged on failure. A null
// `out` merely validates the document. A field absent from the document is an error, so this
// expects the defaults or the merged document rather than the player's overrides alone.
int KsPreferences_Parse(const OstrelConfigFile* doc, ShellPreferences* out, char* message, size_t capacity) {
  ShellPreferences record;
  // Gives bytes that no field covers a fixed value, because KsPreferences_ApplyPending compares
  // whole records with memcmp.
  std::memset(&record, 0, sizeof record);
  for (const PreferenceField& field : fields) {
    const OstrelConfigNode* node = OstrelConfigFile_GetNode(doc, field.key);
    int64_t value = 0;
    if (!node) return KsSettings_NodeError(doc, field.key, "missing required setting", message, capacity);
    // On/off fields accept true and false as well as 0 and 1; a boolean in a wider field, such as
    // a volume, is a type error.
    if (OstrelConfigNode_Type(node) == OSTREL_CONFIG_BOOL && field.maximum == 1) {
      value = OstrelConfigNode_Bool(node, 0);
    } else if (OstrelConfigNode_Type(node) == OSTREL_CONFIG_INT) {
      value = OstrelConfigNode_Int(node, 0);
      if (!InRange(field, value)) return FieldError(doc, field, "value outside the supported range", message, capacity);
    } else {
      return FieldError(doc, field, "incorrect value type", message, capacity);
    }
    Store(&record, field, value);
  }
  if (!ParseBytes(doc, "game.joystick_actions", record.joystick_actions, 32, message, capacity)) return 0;
  if (!ParseBytes(doc, "game.compatibility.gap54", record.gap54, 8, message, capacity)) return 0;
  if (out) *out = record;
  return 1;
}

static int WriteBytes(OstrelConfigFile* user, const char* key, const uint8_t* next, const uint8_t* current,
                      const uint8_t* defaults, uint64_t count, char* message, size_t capacity) {
  OstrelConfigError err;
  // The array is treated as one value: if no byte changed, the player's line stays as written, and
  // if one did, the whole sequence is replaced or removed.
  if (std::memcmp(next, current, count) == 0) return 1;
  if (std::memcmp(next, defaults, count) == 0) {
    if (OstrelConfigFile_Has(user, key) && !OstrelConfigFile_Remove(user, key, &err))
      return KsSettings_FileError(&err, message, capacity);
    return 1;
  }
  // Holds 32 items, so `count` must not exceed that; the callers pass 32 and 8.
  OstrelConfigValue items[32];
  for (uint64_t i = 0; i < count; i++) {
    items[i] = OstrelConfigValue{};
    items[i].type = OSTREL_CONFIG_INT;
    items[i].integer = next[i];
  }
  OstrelConfigValue list = {};
  list.type = OSTREL_CONFIG_SEQUENCE;
  list.items = items;
  list.count = count;
  if (!OstrelConfigFile_SetValue(user, key, &list, &err)) return KsSettings_FileError(&err, message, capacity);
  return 1;
}

// Carries the difference between `current` and `next` into the user document. A failure can come
// after some fields were already changed, so the document should be a clone that the caller
// discards, as KsConfig_Write arranges.
int KsPreferences_WriteDocument(OstrelConfigFile* user, const ShellPreferences* next, const ShellPreferences* current,
                                const ShellPreferences* defaults, char* message, size_t capacity) {
  if (!user || !next || !current || !defaults) {
    if (message && capacity) std::snprintf(message, capacity, "preference outside supported range or replay-cache step");
    return 0;
  }
  OstrelConfigError err;
  for (const PreferenceField& field : fields) {
    int64_t value = Load(next, field);
    // Tested before the comparison with the current value, so a bad value is refused even if it
    // has not changed.
    if (!InRange(field, value))
      return KsSettings_NodeError(user, field.key, "preference outside supported range or replay-cache step", message,
                                  capacity);
    // An unchanged value keeps its line: removing one equal to the default
    // dropped a line the player wrote, and left its comment over the next.
    if (value == Load(current, field)) continue;
    // A change back to the default removes the override. With a default volume of 8, going from 5
    // to 8 drops the key, and going from 8 to 5 writes 5.
    if (value == Load(defaults, field)) {
      if (OstrelConfigFile_Has(user, field.key) && !OstrelConfigFile_Remove(user, field.key, &err))
        return KsSettings_FileError(&err, message, capacity);
      continue;
    }
    // On/off fields are written as true or false even if the player had used 0 or 1.
    int ok = field.maximum == 1 ? OstrelConfigFile_SetBool(user, field.key, (int)value, &err)
                                : OstrelConfigFile_SetInt(user, field.key, value, &err);
    if (!ok) return KsSettings_FileError(&err, message, capacity);
  }
  if (!WriteBytes(user, "game.joystick_actions", next->joystick_actions, current->joystick_actions,
                  defaults->joystick_actions, 32, message, capacity))
    return 0;
  return WriteBytes(user, "game.compatibility.gap54", next->gap54, current->gap54, defaults->gap54, 8, message,
                    capacity);
}

// ---------------------------------------------------------------------------
// Saving

static int g_pendingSave = 0;
// Separate from g_pendingSave: the error is handed out once, while the save stays pending until a
// write succeeds.
static int g_errorRequested = 0;
static ShellPreferences g_pendingPreferences;
static char g_saveError[1024] = "";

static void ClearPending(void) {
  g_pendingSave = 0;
  g_errorRequested = 0;
  std::memset(&g_pendingPreferences, 0, sizeof g_pendingPreferences);
  g_saveError[0] = '\0';
}

// Saves at once and returns 0 on failure, with the record kept for KsPreferences_RetrySave. A
// later successful save of a newer record clears the older pending one.
int KsPreferences_Save(const ShellPreferences* preferences) {
  if (!preferences) return 0;
  // Copied first, as the argument may be the pointer from KsPreferences_Pending, whose record
  // ClearPending wipes.
  ShellPreferences copy = *preferences;
  if (KsConfig_Write(&copy, g_saveError, sizeof g_saveError)) {
    ClearPending();
    return 1;
  }
  g_pendingPreferences = copy;
  g_pendingSave = 1;
  g_errorRequested = 1;
  Ostrel_LogError("ks.config", "%s", g_saveError);
  return 0;
}

int KsPreferences_HasPendingSave(void) { return g_pendingSave; }
const char* KsPreferences_SaveError(void) { return g_saveError; }
const ShellPreferences* KsPreferences_Pending(void) { return g_pendingSave ? &g_pendingPreferences : nullptr; }

// Nothing pending counts as success. A failed retry refreshes the error text but does not request
// the error again, so KsPreferences_ConsumeSaveError stays quiet about it.
int KsPreferences_RetrySave(char* message, size_t capacity) {
  if (!g_pendingSave) return 1;
  ShellPreferences copy = g_pendingPreferences;
  if (KsConfig_Write(&copy, g_saveError, sizeof g_saveError)) {
    ClearPending();
    return 1;
  }
  if (message && capacity) std::snprintf(message, capacity, "%s", g_saveError);
  return 0;
}

// Returns 1 once per failed KsPreferences_Save, then 0 until the next failure; the pending record
// is not affected.
int KsPreferences_ConsumeSaveError(char* message, size_t capacity) {
  if (!g_errorRequested) return 0;
  g_errorRequested = 0;
  if (message && capacity) std::snprintf(message, capacity, "%s", g_saveError);
  return 1;
}

// One last attempt to write a pending record; on failure it is logged and the record stays
// pending.
void KsPreferences_Flush(void) {
  if (!g_pendingSave) return;
  char message[1024];
  if (!KsPreferences_RetrySave(message, sizeof message))
    Ostrel_LogError("ks.config", "Unsaved preferences: %s", message);
}

void KsPreferences_ResetPending(void) { ClearPending(); }

// ---------------------------------------------------------------------------
// The game's live copies

ShellPreferences g_savedShellPreferences;
// The game's working copy. It is refreshed from g_savedShellPreferences, so changes made only here
// are lost at the next refresh.
ShellPreferences g_shellPreferences;

// The record last taken from the configuration, against which KsPreferences_ApplyPending detects a
// change.
static ShellPreferences g_observed;
static KsPreferencesHooks g_hooks;
static int g_appliedFilter = -1;  // the SB16 filter the music system has, -1 before the first

// From here to the engine sound switch the variables are set by ApplyLive and can change at any
// time.
uint8_t g_flightTransitionsEnabled;
uint8_t g_classicMissionsMirror;
uint8_t g_flightMusicEnabled;
uint8_t g_flightMusicVolume;
uint8_t g_flightSfxEnabled;
uint8_t g_flightSfxVolume;
uint8_t g_flightDigitalSoundEnabled;
uint8_t g_flightVoiceEnabled;
uint8_t g_flightEngineSoundEnabled;
// From here on the variables are set by KsPreferences_BeginMission, so a changed preference shows
// in them only at the next mission start.
uint16_t g_flightReplayDiskCacheKB;
uint8_t g_flightReplayDiskCacheEnabled;
uint8_t g_flightHighDetailStarfield;
uint8_t g_flightBackdropsPreference;
uint8_t g_flightDebrisPreference;
uint8_t g_flightMarkingsPreference;
uint8_t g_flightEngineGlowPreference;
uint8_t g_flightStarfighterDetail;
uint8_t g_flightStarshipDetail;
uint8_t g_flightGrimholdDetail;
uint8_t g_flightInterlaceEnabled;
uint8_t g_modelTextureQuality;
uint8_t g_flightBrightnessSetting;
uint8_t g_flightJoystickActions[32];

// Null puts back an empty set. The struct is copied, so the caller's need not outlive the call.
void KsPreferences_SetHooks(const KsPreferencesHooks* hooks) { g_hooks = hooks ? *hooks : KsPreferencesHooks{}; }
const KsPreferencesHooks* KsPreferences_Hooks(void) { return &g_hooks; }

// Members declared after joystick_actions keep the live record's own values, so the member order
// in ShellPreferences decides what is copied.
void KsPreferences_CopyLiveFields(ShellPreferences* live, const ShellPreferences* saved) {
  // The live record takes every field up to and including the joystick actions.
  std::memcpy(live, saved, offsetof(ShellPreferences, joystick_actions) + sizeof saved->joystick_actions);
}

// What the game's sound and text follow at once.
static void ApplyLive(const ShellPreferences* record) {
  g_flightTransitionsEnabled = (uint8_t)record->transitions_enabled;
  g_classicMissionsMirror = record->classic_missions;
  g_flightMusicEnabled = (uint8_t)record->music_enabled;
  g_flightMusicVolume = (uint8_t)record->music_volume;
  g_flightSfxEnabled = (uint8_t)record->sfx_enabled;
  g_flightSfxVolume = (uint8_t)record->sfx_volume;
  g_flightDigitalSoundEnabled = record->digital_sound_enabled;
  g_flightVoiceEnabled = record->voice_enabled;
  g_flightEngineSoundEnabled = record->engine_sound_enabled;
  // Called after the variables above are set, so a hook that reads them finds the new values.
  g_hooks.apply_sound();
  g_hooks.apply_frontend_volume();
  // The engine loops fall silent with the effects or the engine sound.
  if (!record->sfx_enabled || !record->engine_sound_enabled)
    for (int32_t sound = 76; sound <= 78; ++sound) g_hooks.stop_sound(sound);
  // Without sound effects the text is shown even if the preference is off; it is hidden only when
  // the effects are on and the spoken text is off.
  xfade_SetSpeechTextEnabled(record->spoken_text_enabled || !record->sfx_enabled ? 1 : 0);
}

// The configured SB16 filter reaches the music system when it changed, or
// always when forced; without a music system it is tried again later.
static void ApplyFilter(int force) {
  const KsSettings* settings = KsConfig_Settings();
  if (!settings) return;
  int on = settings->sb16_filter ? 1 : 0;
  if (!force && on == g_appliedFilter) return;
  // Recorded only when the hook accepts it. After a refusal g_appliedFilter still differs, or is
  // still -1, and the next KsPreferences_ApplyPending tries again.
  if (g_hooks.set_wave_filter(on)) g_appliedFilter = on;
}

// Brings the three records into step, but applies nothing to the game by itself.
static void Observe(const ShellPreferences* record) {
  g_observed = *record;
  g_savedShellPreferences = *record;
  KsPreferences_CopyLiveFields(&g_shellPreferences, &g_savedShellPreferences);
}

void KsPreferences_InitRuntime(void) {
  ApplyFilter(1);
  const KsSettings* settings = KsConfig_Settings();
  if (!settings) return;
  // Has to precede KsPreferences_BeginMission, which reads g_savedShellPreferences.
  Observe(&settings->preferences);
  KsPreferences_BeginMission();
  ApplyLive(&g_observed);
}

// Returns 1 while a save is pending and 0 otherwise, whether or not something was applied.
int KsPreferences_ApplyPending(void) {
  // Comes before the pending test because the filter is a setting outside the preferences record.
  ApplyFilter(0);
  // While a save is pending, the pending record is what the player chose.
  if (g_pendingSave) return 1;
  const KsSettings* settings = KsConfig_Settings();
  // Unchanged preferences end here, so repeated calls do not run the sound hooks again. Flight
  // options in a changed record wait for the next mission.
  if (!settings || std::memcmp(&settings->preferences, &g_observed, sizeof g_observed) == 0) return 0;
  Observe(&settings->preferences);
  ApplyLive(&g_observed);
  return 0;
}

// Puts the live record back to the saved one and applies it even if nothing changed. With a save
// pending, the configuration still holds the older values, so the saved copy is left as it is.
void KsPreferences_LoadRuntime(void) {
  const KsSettings* settings = KsConfig_Settings();
  if (!g_pendingSave && settings) {
    g_observed = settings->preferences;
    g_savedShellPreferences = settings->preferences;
  }
  KsPreferences_CopyLiveFields(&g_shellPreferences, &g_savedShellPreferences);
  ApplyLive(&g_shellPreferences);
}

// ---------------------------------------------------------------------------
// The flight's side: what a mission takes at its start. The options group of
// a recording and the gameplay switches during a flight are the flight's own
// (port/flight/flight_preferences).

static uint8_t s_appliedRenderer = 2;

// Maps the renderer in force, not the current preference, to the value the resolution hook takes:
// index 2, the starting value, gives 273. The DOS flight types use 19 whatever the index.
static uint16_t ResolutionMode(void) {
  static const uint16_t kModes[4] = {19, 257, 273, 511};
  if (KsFlightTypes_Dos()) return 19;
  return s_appliedRenderer < 4 ? kModes[s_appliedRenderer] : 273;
}

// Takes its options from the saved record, so changes made during a mission wait for the next one.
// Without loaded settings the three gameplay switches keep their values.
void KsPreferences_BeginMission(void) {
  const KsSettings* settings = KsConfig_Settings();
  const ShellPreferences& p = g_savedShellPreferences;
  const int dos = KsFlightTypes_Dos();
  // An index past the modes keeps the renderer in force.
  if (!dos && p.resolution_index < 4) s_appliedRenderer = p.resolution_index;
  if (settings) {
    // The gameplay switches are the flight's own, reached through the binder.
    *g_hooks.craft_collisions = settings->starfighter_collision_damage ? 1 : 0;
    *g_hooks.invulnerable = settings->player_invulnerable ? 1 : 0;
    *g_hooks.unlimited_weapons = settings->unlimited_ammunition ? 1 : 0;
  }
  g_flightReplayDiskCacheKB = p.replay_disk_cache_kb;
  g_flightReplayDiskCacheEnabled = p.replay_disk_cache_enabled;
  g_flightHighDetailStarfield = p.high_detail_starfield;
  g_flightBackdropsPreference = p.backdrops_enabled;
  g_flightDebrisPreference = p.debris_enabled;
  g_flightMarkingsPreference = p.field_15;
  g_flightEngineGlowPreference = p.engine_glow_enabled;
  g_flightStarfighterDetail = p.starfighter_detail;
  g_flightStarshipDetail = p.starship_detail;
  g_flightGrimholdDetail = p.grimhold_detail;
  // The DOS flight types run without interlace, and below with texture quality 0, whatever the
  // preferences say.
  g_flightInterlaceEnabled = dos ? 0 : p.interlace_enabled;
  // Needs s_appliedRenderer already updated above, since ResolutionMode reads it.
  g_hooks.set_flight_resolution(ResolutionMode());
  g_modelTextureQuality = dos ? 0 : p.texture_quality;
  g_flightBrightnessSetting = (uint8_t)p.brightness;
  std::memcpy(g_flightJoystickActions, p.joystick_actions, sizeof g_flightJoystickActions);
  // Comes last, so the hook finds the complete set of options for the mission.
  g_hooks.apply_flight();
}

// Uses the renderer taken at the mission's start, so a preference changed since then does not slip
// in here.
void KsPreferences_RestoreFlightResolution(void) { g_hooks.set_flight_resolution(ResolutionMode()); }

// Tells whether the chosen index differs from the renderer in force, that is, whether the choice
// still waits for a mission start.
int KsPreferences_RendererPending(uint8_t index) { return index != s_appliedRenderer ? 1 : 0; }
