// The settings record and the schema of config.yaml: parsing a merged
// document into the record, and writing a changed record back so that the
// user's file keeps only what differs from the shipped defaults.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/config/config_file.h"
#include "port/bindings/controller_options.h"
#include "port/bindings/keyboard_mapping.h"
#include "port/config/preferences.h"
#include "port/config/render_settings.h"

// The scene renderer's defaults, read once from its own document.
struct KsSceneDefaults {
  OstrelSceneSsaoSettings ssao;
  OstrelSceneShadowSettings shadows;
  OstrelSceneTonemapSettings tonemap;
};

struct KsSettings {
  char music_arrangement[16];
  char music_backend[16];
  char music_soundfont[1024];
  char music_sc55_rom_directory[1024];
  char music_mt32_control[1024];
  char music_mt32_pcm[1024];
  char frontend_version[8];
  char inflight_version[9];
  char flight_version[8];
  int32_t flight_update_rate;  // 1 unlocked, 0 native
  int32_t skip_intro;
  int32_t window_mode;  // 0 windowed, 1 fullscreen
  int32_t sb16_filter;
  int32_t player_engine_sound_volume;
  int32_t starfighter_collision_damage;
  int32_t player_invulnerable;
  int32_t unlimited_ammunition;
  int32_t laser_convergence;
  char installation_ks93[1024];
  char installation_ks94[1024];
  char installation_ks98[1024];
  char ui_font[1024];
  int32_t mouse_flight;
  int32_t mouse_sensitivity;
  int32_t mouse_invert_y;
  int32_t mouse_mode;  // 0 virtual stick, 1 classic
  KsControllerOptions controllers;
  KsControllerProfile gamepad_defaults;
  KsKeyboardMapping keyboard;
  int32_t vsync_divisor;
  int32_t hdr_output;
  float sdr_gamma;  // -1 auto, 0 sRGB, 2.2 or 2.4
  float paper_white_nits;  // 0 auto
  KsRenderSettings render;
  ShellPreferences preferences;
};

enum : int { KS_SETTINGS_FIELD_COUNT = 88 };

int KsSettings_Parse(const OstrelConfigFile* doc, const KsSceneDefaults* scene, KsSettings* out, char* message,
                     size_t capacity);
int KsSettings_WriteDocument(OstrelConfigFile* user, const KsSettings* next, const KsSettings* current,
                             const KsSettings* defaults, char* message, size_t capacity);

// "%s/%s:%d:%d: %s" (root name, path, line, column, message); returns 0.
// Names in the log, with file, line and column, every key of the user
// document that no setting reads (a misspelt or misplaced key), suggesting
// the known key of the same name when there is one; returns their number.
// Such keys are not errors: the file still loads.
int KsSettings_WarnUnknownKeys(const OstrelConfigFile* user, const OstrelConfigFile* defaults);
// Writes input.keyboard with only the actions whose bindings differ from the
// defaults (none at all when the mapping equals them).
int KsSettings_WriteKeyboard(OstrelConfigFile* user, const KsKeyboardMapping* mapping,
                             const KsKeyboardMapping* defaults, char* message, size_t capacity);
int KsSettings_FileError(const OstrelConfigError* err, char* message, size_t capacity);
// "%s/%s:%d:%d: %s: %s" for the node at key (or the document's root when the
// key is absent); returns 0.
int KsSettings_NodeError(const OstrelConfigFile* doc, const char* key, const char* text, char* message,
                         size_t capacity);
// The same for a node already at hand.
int KsSettings_NodeErrorAt(const OstrelConfigNode* node, const char* key, const char* text, char* message,
                           size_t capacity);
// "USER", "TEMP", "RESOURCE", else "ASSET".
const char* KsSettings_RootName(uint32_t root);

// The double closest in text to a stored float: the shortest decimal that
// reads back as the same float, so that files show 2.2 rather than
// 2.2000000476837158.
double KsSettings_FloatForDocument(float value);

// 1 when the path normalises as a relative path inside its root.
int KsSettings_PathIsRelative(const char* path);
